// The reference match finder's own structure: its chains and their eviction. Its answers and
// edge cases are held, with the tree finder's, in finder_edge_test.
#include "lz/matchfinder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "findertest.h"

namespace incpack {
namespace {

using testing::onlyoccurrence;

TEST(Ilog2, Classes) {
    const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {255, 7},
                                              {256, 8}, {32767, 14}, {0xFFFFFFFFu, 31}};
    for (auto [v, want] : cases)
        EXPECT_EQ(ilog2(v), want) << v;
}

TEST(ChainFinder, AKeyExactlyOneWindowBackIsEvictedOnInsert) {
    std::vector<uint8_t> d = onlyoccurrence(32768);
    const uint32_t n = static_cast<uint32_t>(d.size());
    chainfinder f;
    ASSERT_TRUE(f.setup(d.data(), n));
    for (uint32_t p = 0; p < 32768; ++p)
        f.chaininsert(p);
    const uint32_t key = 1 + 256 * 2;
    EXPECT_EQ(f.findmatch(32768, 4), token{});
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

}  // namespace
}  // namespace incpack
