// Shared by the finder tests: the brute-force answer, a search at every position, and data whose
// one repeated sequence lies a chosen distance back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "lz/matchfinder.h"

namespace incpack::testing {

// The answer by brute force: every distance from 1 to WINDOW - 1, the nearest of the longest.
inline token bruteforce(const std::vector<uint8_t>& data, uint32_t pos, uint32_t cap) {
    token best;
    if (cap <= 1)
        return best;
    for (uint32_t d = 1; d < WINDOW && d <= pos; ++d) {
        uint32_t len = 0;
        while (len < cap && data[pos + len] == data[pos - d + len])
            ++len;
        if (len >= 2 && len > best.len)
            best = {len, d};
    }
    return best;
}

// Searches at every position with the full cap and inserts it, like a parse that takes no match.
template <class Finder>
std::vector<token> searcheverywhere(const std::vector<uint8_t>& data) {
    Finder f;
    const uint32_t n = static_cast<uint32_t>(data.size());
    EXPECT_TRUE(f.setup(data.data(), n));
    std::vector<token> out;
    for (uint32_t p = 0; p < n; ++p) {
        out.push_back(f.findmatch(p, std::min(MAXMATCH, n - p)));
        f.chaininsert(p);
    }
    return out;
}

// The bytes 1, 2, 3, 4 at 0 and again `back` positions later; the filler between shares no
// pair of bytes with them.
inline std::vector<uint8_t> onlyoccurrence(uint32_t back) {
    std::vector<uint8_t> d(back + 8);
    for (uint32_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(0x80 + (i * 7 + i / 128) % 0x7F);
    const uint8_t pat[] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        d[i] = pat[i];
        d[back + i] = pat[i];
    }
    return d;
}

}  // namespace incpack::testing
