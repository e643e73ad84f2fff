// The tree match finder on its own: the word-wise comparison, the finder's worked edge cases,
// its calling contract, and its answers against a brute-force search over every distance.
#include "lz/fastfinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "findertest.h"

namespace incpack {
namespace {

using datagen::kind;
using testing::bruteforce;
using testing::onlyoccurrence;

std::vector<match> searcheverywhere(const std::vector<uint8_t>& data) {
    return testing::searcheverywhere<fastfinder>(data);
}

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

TEST(FastFinder, WorkedEdgeCases) {
    // First position: no match. x y A x y B x y D: at 3 length 2 at distance 3; at 6 both
    // candidates give 2 and the nearer one wins; at the last position (cap 1) there is none.
    auto m = searcheverywhere(bytes("xyAxyBxyD"));
    EXPECT_EQ(m[0], match{});
    EXPECT_EQ(m[3], (match{2, 3}));
    EXPECT_EQ(m[6], (match{2, 3}));
    EXPECT_EQ(m[8], match{});
}

TEST(FastFinder, CapTwoGivesTheNearestCandidate) {
    std::vector<uint8_t> d = bytes("abXabYab");
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), 8));
    f.chaininsert(5);  // inserts 0..5
    EXPECT_EQ(f.findmatch(6, 2), (match{2, 3}));
}

TEST(FastFinder, RunOfEqualBytesIsCappedAtTheLongestMatch) {
    // 300 equal bytes: at 1 the match is 271 at distance 1; the next token starts at 272 with
    // cap 28, where it is 28 at distance 1.
    std::vector<uint8_t> d(300, 'z');
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), 300));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, MAXMATCH), (match{271, 1}));
    f.chaininsert(271);
    EXPECT_EQ(f.findmatch(272, 28), (match{28, 1}));
}

TEST(FastFinder, WindowEdge) {
    // 32767 back is found; 32768 back is the node the insertion of the position evicts, and is
    // not; after that insertion the key's tree holds the new position alone.
    const struct {
        uint32_t back;
        bool found;
    } cases[] = {{32767, true}, {32768, false}};
    for (auto c : cases) {
        std::vector<uint8_t> d = onlyoccurrence(c.back);
        fastfinder f;
        ASSERT_TRUE(f.setup(d.data(), size32(d)));
        f.chaininsert(c.back - 1);
        const match m = f.findmatch(c.back, 4);
        if (c.found)
            EXPECT_EQ(m, (match{4, c.back}));
        else
            EXPECT_EQ(m, bruteforce(d, c.back, 4));
        EXPECT_NE(m.dist, 32768u);
    }
    std::vector<uint8_t> d = onlyoccurrence(32768);
    d.push_back(1);
    d.push_back(2);  // one more occurrence of the key right after the window edge
    d.push_back(9);
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    f.chaininsert(32767);
    EXPECT_EQ(f.findmatch(32768, 4), match{});
    f.chaininsert(size32(d) - 4);
    EXPECT_EQ(f.findmatch(size32(d) - 3, 3), (match{2, size32(d) - 3 - 32768}));
}

TEST(FastFinder, TheSearchInsertsItsPosition) {
    std::vector<uint8_t> d = bytes("abcabcabcabc");
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    f.chaininsert(2);
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 9), (match{9, 3}));
    EXPECT_EQ(f.inserted(), 4u);
    f.chaininsert(3);  // already in: nothing happens
    EXPECT_EQ(f.inserted(), 4u);
    EXPECT_EQ(f.findmatch(3, 9), match{});  // a second search at an inserted position
    // Positions skipped over are inserted before the search, so the answer is as if the caller
    // had inserted them: at 9 the nearest copy is 3 back, at position 6.
    EXPECT_EQ(f.findmatch(9, 3), (match{3, 3}));
    EXPECT_EQ(f.inserted(), 10u);
}

TEST(FastFinder, CapsBelowTwoAndAboveTheDataStillInsert) {
    std::vector<uint8_t> d = bytes("aaaaaaaa");
    fastfinder f;
    ASSERT_TRUE(f.setup(d.data(), 8));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, 1), match{});  // cap 1: no match, but 1 goes in
    EXPECT_EQ(f.findmatch(2, 0), match{});
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 1000), (match{5, 1}));  // cut to n - pos
}

TEST(FastFinder, TinyInputs) {
    // n = 0, 1, 2, 3: only the last position of each is ever without a key.
    for (uint32_t n = 0; n <= 3; ++n) {
        std::vector<uint8_t> d(n, 'q');
        fastfinder f;
        ASSERT_TRUE(f.setup(d.data(), n));
        for (uint32_t p = 0; p < n; ++p) {
            const match m = f.findmatch(p, n - p);
            const match want = (p >= 1 && n - p >= 2) ? match{n - p, 1} : match{};
            EXPECT_EQ(m, want) << n << " " << p;
            f.chaininsert(p);
        }
        EXPECT_EQ(f.inserted(), n);
    }
}

TEST(FastFinder, SetupStartsAfreshAndReleaseIsRepeatable) {
    std::vector<uint8_t> a = bytes("xyxyxyxy"), b = bytes("pqrstuvw");
    fastfinder f;
    ASSERT_TRUE(f.setup(a.data(), 8));
    f.chaininsert(5);
    ASSERT_TRUE(f.setup(b.data(), 8));  // nothing of a remains
    EXPECT_EQ(f.inserted(), 0u);
    for (uint32_t p = 0; p < 8; ++p)
        EXPECT_EQ(f.findmatch(p, 8 - p), match{}) << p;
    f.release();
    f.release();
}

// Searches at every position with caps drawn at random up to min(MAXMATCH, n - pos), against
// brute force at a sample of positions.
TEST(FastFinder, AgreesWithBruteForceUnderRandomCaps) {
    const struct {
        kind k;
        uint32_t size;
    } cases[] = {{kind::twoletter, 40000}, {kind::fourletter, 40000}, {kind::period3, 40000},
                 {kind::nearrun, 40000},   {kind::random, 40000},     {kind::text, 40000},
                 {kind::equal, 1200}};
    for (auto c : cases) {
        const std::vector<uint8_t> d = datagen::make(c.k, c.size, 5);
        const uint32_t n = c.size;
        std::mt19937 rng(9);
        fastfinder f;
        ASSERT_TRUE(f.setup(d.data(), n));
        for (uint32_t p = 0; p < n; ++p) {
            const uint32_t full = std::min(MAXMATCH, n - p);
            const uint32_t cap = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % (full + 1)) : full;
            const match m = f.findmatch(p, cap);
            if (p % 499 == 0 || p + 40 > n) {
                ASSERT_EQ(m, bruteforce(d, p, cap)) << datagen::name(c.k) << " at " << p;
            }
        }
    }
}

}  // namespace
}  // namespace incpack
