// Inputs for the steered parse's tests: data whose parse is forced (no pair of bytes repeats, so
// every token is a literal and no other parse exists), and the first length of it at which the
// coder cannot code the end symbol, found by searching.
#pragma once

#include <cstdint>
#include <vector>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "datagen/datagen.h"
#include "format/alphabet.h"
#include "lz/bintree.h"
#include "lz/greedyplan.h"
#include "lz/parse.h"

namespace incpack::testing {

// The first n (at most 65537) bytes of the de Bruijn sequence of order 2 over 256 symbols (the
// Lyndon words of length 1 and 2 in order, then its first byte again): every pair of adjacent
// bytes occurs at most once, so no position has an earlier match.
inline std::vector<uint8_t> nopairrepeats(size_t n) {
    std::vector<uint8_t> d;
    d.reserve(65537);
    for (uint32_t a = 0; a < 256; ++a) {
        d.push_back(static_cast<uint8_t>(a));
        for (uint32_t b = a + 1; b < 256; ++b) {
            d.push_back(static_cast<uint8_t>(a));
            d.push_back(static_cast<uint8_t>(b));
        }
    }
    d.push_back(0);
    d.resize(n < d.size() ? n : d.size());
    return d;
}

// The greedy parse of data: ok, or the position where the coder refused (n for SYM_END).
inline parseresult greedyparse(const std::vector<uint8_t>& data) {
    return incpack::greedyparse(data.data(), static_cast<uint32_t>(data.size()));
}

// The shortest prefix of nopairrepeats, from `from` bytes on, whose one parse (all literals)
// cannot code the end symbol: no encoder can code it.
inline std::vector<uint8_t> uncodable(size_t from = 33000) {
    const std::vector<uint8_t> all = nopairrepeats(65537);
    for (size_t n = from; n < all.size(); ++n) {
        std::vector<uint8_t> d(all.begin(), all.begin() + static_cast<long>(n));
        const parseresult r = greedyparse(d);
        if (!r.ok && r.pos == n)
            return d;
    }
    return {};
}

// Seeded random bytes of the first length from `from` on (in steps of 7) whose greedy parse
// codes every literal and match but not the end symbol: all literals but a few, so the total
// at the end is about the length. Empty if none is found below `to`.
inline std::vector<uint8_t> refusedattheend(size_t from, size_t to, uint32_t seed) {
    for (size_t n = from; n < to; n += 7) {
        std::vector<uint8_t> d = datagen::randombytes(n, seed);
        const parseresult r = greedyparse(d);
        if (!r.ok && r.pos == n)
            return d;
    }
    return {};
}

// Letter words of n bytes with the byte 0xFF put in at `at`, for the first seed from 1 on whose
// greedy parse codes the words but meets an empty interval at that first 0xFF.
inline std::vector<uint8_t> latebyte(size_t n, size_t at) {
    for (uint32_t seed = 1; seed < 200; ++seed) {
        std::vector<uint8_t> d = datagen::letterwords(n, seed);
        if (!greedyparse(d).ok)
            continue;
        d[at] = 0xFF;
        const parseresult r = greedyparse(d);
        if (!r.ok && r.pos == at)
            return d;
    }
    return {};
}

// A fixed input of latebyte's kind: letter words (100000 bytes, seed 8) whose greedy parse
// codes, with the byte 0xFF put in at 92000, where its first literal meets an empty interval.
inline std::vector<uint8_t> latebyte92000() {
    std::vector<uint8_t> d = datagen::letterwords(100000, 8);
    d[92000] = 0xFF;
    return d;
}

}  // namespace incpack::testing
