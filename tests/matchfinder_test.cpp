// The reference match finder: longest, then nearest, within the window; chains and eviction.
#include "lz/matchfinder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "findertest.h"

namespace incpack {
namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

using testing::bruteforce;
using testing::onlyoccurrence;

std::vector<match> searcheverywhere(const std::vector<uint8_t>& data) {
    return testing::searcheverywhere<chainfinder>(data);
}

TEST(Ilog2, Classes) {
    const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {255, 7},
                                              {256, 8}, {32767, 14}, {0xFFFFFFFFu, 31}};
    for (auto [v, want] : cases)
        EXPECT_EQ(ilog2(v), want) << v;
}

TEST(ChainFinder, FirstPositionHasNoMatch) {
    auto m = searcheverywhere(bytes("aaaa"));
    EXPECT_EQ(m[0], match{});
}

TEST(ChainFinder, TheNearestOfEquallyLongCandidatesWins) {
    // x y A x y B x y D: at 3 length 2 at distance 3; at 6 both candidates give 2, the nearer wins.
    auto m = searcheverywhere(bytes("xyAxyBxyD"));
    EXPECT_EQ(m[3], (match{2, 3}));
    EXPECT_EQ(m[6], (match{2, 3}));
    EXPECT_EQ(m[8], match{});  // the last position: cap 1, no key formed
}

TEST(ChainFinder, CapTwoNeedsNoComparison) {
    // Two bytes left: every candidate gives 2, the nearest is returned.
    std::vector<uint8_t> d = bytes("abXabYab");
    chainfinder f;
    ASSERT_TRUE(f.setup(d.data(), 8));
    for (uint32_t p = 0; p < 6; ++p)
        f.chaininsert(p);
    EXPECT_EQ(f.findmatch(6, 2), (match{2, 3}));
    EXPECT_EQ(f.findmatch(6, 1), match{});
}

TEST(ChainFinder, RunOfEqualBytesIsCappedAtTheLongestMatch) {
    std::vector<uint8_t> d(300, 'z');
    chainfinder f;
    ASSERT_TRUE(f.setup(d.data(), 300));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, MAXMATCH), (match{271, 1}));
    for (uint32_t p = 1; p < 272; ++p)
        f.chaininsert(p);
    EXPECT_EQ(f.findmatch(272, 28), (match{28, 1}));
}

TEST(ChainFinder, WindowEdge) {
    const struct {
        uint32_t back;
        bool found;
    } cases[] = {{32767, true}, {32768, false}};
    for (auto c : cases) {
        std::vector<uint8_t> d = onlyoccurrence(c.back);
        chainfinder f;
        ASSERT_TRUE(f.setup(d.data(), static_cast<uint32_t>(d.size())));
        for (uint32_t p = 0; p < c.back; ++p)
            f.chaininsert(p);
        match m = f.findmatch(c.back, 4);
        if (c.found) {
            EXPECT_EQ(m, (match{4, c.back}));
        } else {
            EXPECT_EQ(m.dist == c.back, false);
            EXPECT_EQ(m, bruteforce(d, c.back, 4));
        }
    }
}

TEST(ChainFinder, AKeyExactlyOneWindowBackIsEvictedOnInsert) {
    std::vector<uint8_t> d = onlyoccurrence(32768);
    const uint32_t n = static_cast<uint32_t>(d.size());
    chainfinder f;
    ASSERT_TRUE(f.setup(d.data(), n));
    for (uint32_t p = 0; p < 32768; ++p)
        f.chaininsert(p);
    const uint32_t key = 1 + 256 * 2;
    EXPECT_EQ(f.findmatch(32768, 4), match{});
    f.chaininsert(32768);
    const chainnode* h = f.head(key);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->pos, 32768);
    EXPECT_EQ(h->older, nullptr);
    EXPECT_EQ(h->newer, nullptr);
}

TEST(ChainFinder, ChainsHoldOnlyTheWindowOnceItIsFull) {
    std::mt19937 rng(3);
    std::vector<uint8_t> d(70000);
    for (auto& b : d)
        b = static_cast<uint8_t>(rng() % 4);  // 16 keys: long chains
    chainfinder f;
    const uint32_t n = static_cast<uint32_t>(d.size());
    ASSERT_TRUE(f.setup(d.data(), n));
    for (uint32_t p = 0; p < n; ++p)
        f.chaininsert(p);
    // Every chain runs newest first, holds only positions of the last WINDOW, links both ways,
    // and together the chains hold exactly WINDOW nodes.
    uint32_t total = 0;
    for (uint32_t key = 0; key < 65536; ++key) {
        const chainnode* prev = nullptr;
        for (const chainnode* c = f.head(key); c; prev = c, c = c->older) {
            EXPECT_EQ(c->newer, prev);
            EXPECT_GE(c->pos, static_cast<int32_t>(n - WINDOW));
            if (prev) {
                EXPECT_LT(c->pos, prev->pos);
            }
            const uint32_t p = static_cast<uint32_t>(c->pos);
            EXPECT_EQ(d[p] + (p + 1 < n ? 256u * d[p + 1] : 0u), key);
            ++total;
        }
    }
    EXPECT_EQ(total, WINDOW);
}

TEST(ChainFinder, AgreesWithBruteForce) {
    // Small alphabets and long runs put many candidates of equal length in each chain.
    const struct {
        const char* name;
        uint32_t size;
        uint32_t alphabet;
    } cases[] = {{"binary", 40000, 2}, {"four", 40000, 4}, {"bytes", 40000, 256}};
    for (auto c : cases) {
        std::mt19937 rng(11);
        std::vector<uint8_t> d(c.size);
        for (auto& b : d)
            b = static_cast<uint8_t>(rng() % c.alphabet);
        auto found = searcheverywhere(d);
        const uint32_t n = c.size;
        for (uint32_t p = 0; p < n; p += 97)
            ASSERT_EQ(found[p], bruteforce(d, p, std::min(MAXMATCH, n - p))) << c.name << " at " << p;
    }
}

}  // namespace
}  // namespace incpack
