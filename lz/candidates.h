// candidates: the match candidates of every position of the data, gathered once by the
// bintree finder and kept for all passes of the optimal parse (the search does not depend on
// prices, so every pass sees the same lists).
//
// at(p) lists the pairs (length, distance) of position p with rising length, each distance the
// nearest for every length from the previous pair's length + 1 up to its own (see bintree.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lz/bintree.h"

namespace incpack {

class candidatelists {
public:
    // Searches every position of the n bytes at data. Returns false when memory runs out.
    bool gather(const uint8_t* data, uint32_t n, const bintreelimits& limits);

    std::span<const token> at(uint32_t pos) const {
        return {pairs.data() + first[pos], pairs.data() + first[pos + 1]};
    }
    // The pairs kept in all (for the memory figures of the benchmark).
    size_t size() const { return pairs.size(); }

private:
    std::vector<uint32_t> first;  // n + 1 offsets into pairs
    std::vector<token> pairs;
};

// candidatestream: the same lists as candidatelists gives, searched as a pass asks for them
// instead of kept: memory for one position's list and the finder's ring, a search of the whole
// data per pass. at() must be asked for positions 0, 1, 2, ... in turn, each once; setup
// starts again from 0. The list stays valid until the next call.
class candidatestream {
public:
    bool setup(const uint8_t* data, uint32_t n, const bintreelimits& limits);
    std::span<const token> at(uint32_t pos);

private:
    bintreefinder finder;
    std::vector<token> list;
};

}  // namespace incpack
