// binary: the data `--binary` writes, of either format, decoded by incunpack's own path
// (unpackbinary in unpack.h) and its outcome sorted the way a caller with a buffer of its own
// sees it (the C decoder's results). The same checks as for an include file's data: at most
// `limit` bytes come out, and never more than the format holds (MAXPAYLOAD bytes for format 1,
// F2MAXPAYLOAD for format 2); data that decodes past the format's bound is damaged, past a
// smaller limit only too large for it. And two more: format 1 data shorter than its start word
// is refused, and so is format 2 data of more than 4294967295 bytes (its decoder counts them
// in 32 bits; incpack writes at most 25166848).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace incpack {

enum class binarystatus {
    ok,
    damaged,    // not data a writer makes (the decoder's message says what and where)
    limit,      // the output would pass a limit below the format's bound
    badformat,  // the format is neither 1 nor 2
};

struct binarydecoded {
    binarystatus status = binarystatus::damaged;
    std::vector<uint8_t> data;  // the decoded bytes; empty on an error
    std::string message;        // empty when ok; otherwise one line
};

binarydecoded decodebinary(const uint8_t* bytes, size_t n, uint32_t format, uint32_t limit);

}  // namespace incpack
