// The tree match finder on its own: the word-wise comparison and its calling contract (the
// search inserts, skipped positions go in first, set-up starts afresh). Its answers and edge
// cases are held, with the chain walk's, in finder_edge_test.
#include "lz/fastfinder.h"
#include "lz/matchlength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


namespace incpack {
namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

uint32_t size32(const std::vector<uint8_t>& d) { return static_cast<uint32_t>(d.size()); }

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

TEST(FastFinder, TheSearchInsertsItsPosition) {
    std::vector<uint8_t> d = bytes("abcabcabcabc");
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    f.chaininsert(2);
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 9), (token{9, 3}));
    EXPECT_EQ(f.inserted(), 4u);
    f.chaininsert(3);  // already in: nothing happens
    EXPECT_EQ(f.inserted(), 4u);
    EXPECT_EQ(f.findmatch(3, 9), token{});  // a second search at an inserted position
    // Positions skipped over are inserted before the search, so the answer is as if the caller
    // had inserted them: at 9 the nearest copy is 3 back, at position 6.
    EXPECT_EQ(f.findmatch(9, 3), (token{3, 3}));
    EXPECT_EQ(f.inserted(), 10u);
}

TEST(FastFinder, CapsBelowTwoAndAboveTheDataStillInsert) {
    std::vector<uint8_t> d = bytes("aaaaaaaa");
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), 8));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, 1), token{});  // cap 1: no match, but 1 goes in
    EXPECT_EQ(f.findmatch(2, 0), token{});
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 1000), (token{5, 1}));  // cut to n - pos
}

TEST(FastFinder, SetupStartsAfreshAndReleaseIsRepeatable) {
    std::vector<uint8_t> a = bytes("xyxyxyxy"), b = bytes("pqrstuvw");
    fastfinder f;
    ASSERT_TRUE(f.setup(a.data(), 8));
    f.chaininsert(5);
    ASSERT_TRUE(f.setup(b.data(), 8));  // nothing of a remains
    EXPECT_EQ(f.inserted(), 0u);
    for (uint32_t p = 0; p < 8; ++p)
        EXPECT_EQ(f.findmatch(p, 8 - p), token{}) << p;
    f.release();
    f.release();
}

}  // namespace
}  // namespace incpack
