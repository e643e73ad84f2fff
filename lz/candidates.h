// candidates: the match candidates of every position of the data for the optimal parses.
//
// at(p) lists the pairs (length, distance) of position p with rising length, each distance the
// nearest for every length from the previous pair's length + 1 up to its own (see bintree.h).
// candidatelists gathers them once and keeps them for all passes (the search does not depend on
// prices, so every pass sees the same lists); candidatestream searches as a pass asks, in a
// fixed amount of memory; candidateruns adds further distances for every length.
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

// candidateruns: the tree's list of each position, then runs of the second to k-th nearest
// distances of every length from 2 up to `most`: run j gives, for each length, the j-th nearest
// distance at which the data matches at least that far, as pairs of rising length. A run starts
// where the length does not rise. A farther distance is never cheaper to code, but it may be
// the distance a later repeat needs. They come from a walk of at most `depth` earlier positions
// with the same two bytes, nearest first, over chains of 4 bytes per position. at() is asked
// for positions 0, 1, 2, ... in turn, as with candidatestream.
class candidateruns {
public:
    bool setup(const uint8_t* data, uint32_t n, const bintreelimits& limits, uint32_t k, uint32_t depth,
               uint32_t most);
    std::span<const token> at(uint32_t pos);

private:
    candidatestream tree;
    const uint8_t* data = nullptr;
    uint32_t n = 0, k = 0, depth = 0, most = 0;
    std::vector<uint32_t> prev;   // per position: position + 1 of the one before with its key
    std::vector<uint32_t> heads;  // per key: position + 1 of its latest position
    std::vector<uint32_t> count, found;  // per length: distances found, and k of them
    std::vector<token> list;
};

}  // namespace incpack
