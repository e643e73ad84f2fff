// The benchmark's inputs: text, an executable, audio, random bytes, all-equal bytes, a
// two-letter alphabet, a period-3 pattern with 1% noise and long near-runs. Text and the
// executable are the committed corpus's files (bench/corpus/), joined in a fixed order; the
// others are generated from a fixed seed. So every machine compresses the same bytes.
//
// load(i, max) gives the first min(max, available) bytes of input i, and a shorter max always
// gives a prefix of a longer one: a child process can rebuild exactly the bytes its parent
// measured from the name and the length alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace incpack::bench {

struct inputinfo {
    std::string name;    // the row's name, also the file name of --dump
    std::string source;  // where the bytes come from, for the report
};

// The inputs in report order.
const std::vector<inputinfo>& inputs();

// The first bytes of input index (at most max of them); empty for an unknown index.
std::vector<uint8_t> load(size_t index, size_t max);

}  // namespace incpack::bench
