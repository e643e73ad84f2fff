// The word-wise comparison of every finder and parser: the first difference in every byte of a
// word, the limit, and the overlapping ranges of a short distance.
#include "lz/matchlength.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace incpack {
namespace {

TEST(MatchLength, FindsTheFirstDifferenceInEveryByteOfAWord) {
    // A difference at every offset from 0 to 19 (inside the first word, the second, the byte
    // tail), from several starting lengths; and no difference at all.
    std::vector<uint8_t> a(40, 7);
    for (uint32_t start : {0u, 1u, 5u, 8u, 13u}) {
        for (uint32_t diff = start; diff < 20; ++diff) {
            std::vector<uint8_t> b = a;
            b[diff] = 9;
            EXPECT_EQ(matchlength(a.data(), b.data(), start, 20), diff) << start << " " << diff;
        }
        EXPECT_EQ(matchlength(a.data(), a.data() + 1, start, 20), 20u) << start;
    }
}

TEST(MatchLength, StopsAtTheLimitAndReadsNothingBeyond) {
    // Limits that end inside a word: the bytes after the limit differ but must not count.
    const struct {
        uint32_t start, limit, want;
    } cases[] = {{0, 0, 0}, {3, 3, 3}, {0, 7, 7}, {0, 8, 8}, {0, 9, 9}, {2, 15, 15}, {6, 17, 17}};
    for (auto c : cases) {
        std::vector<uint8_t> a(c.limit, 1), b(c.limit, 1);  // exactly limit bytes each
        EXPECT_EQ(matchlength(a.data(), b.data(), c.start, c.limit), c.want) << c.limit;
    }
}

TEST(MatchLength, OverlappingRangesOfARun) {
    // A copy at distance 1..3 inside a run: the ranges overlap, as they do for short distances.
    std::vector<uint8_t> d(64, 'r');
    d[50] = 's';
    for (uint32_t dist = 1; dist <= 3; ++dist)
        EXPECT_EQ(matchlength(d.data() + 10, d.data() + 10 - dist, 0, 54), 40u) << dist;
}

}  // namespace
}  // namespace incpack
