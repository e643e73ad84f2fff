// Both match finders, one typed test: the worked edge cases (first and last position, the
// nearest of equal candidates, a cap of two, a run capped at the longest match, the window's
// edge, tiny inputs) and their answers against a brute-force search over every distance.
//
// The calls are the parse's: a search at a position, then its insertion, positions in
// increasing order. The tree finder's search inserts its position as well, and its insertion
// of a position already in is a no-op, so the same calls fit both.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "datagen/datagen.h"
#include "findertest.h"
#include "lz/bintree.h"
#include "lz/matchfinder.h"

namespace incpack {
namespace {

using datagen::kind;
using testing::bruteforce;
using testing::onlyoccurrence;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

uint32_t size32(const std::vector<uint8_t>& d) { return static_cast<uint32_t>(d.size()); }

// Inserts from .. to, one by one (positions already in are skipped by the tree finder).
template <class Finder>
void insert(Finder& f, uint32_t from, uint32_t to) {
    for (uint32_t p = from; p <= to; ++p)
        f.chaininsert(p);
}

template <class Finder>
class Finders : public ::testing::Test {
protected:
    // The chain walk visits every earlier occurrence of the key: it gets smaller inputs where
    // chains run through the whole window.
    static constexpr bool walksthechain = std::is_same_v<Finder, chainfinder>;
};

using FinderTypes = ::testing::Types<chainfinder, bintreefinder>;
class FinderNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, chainfinder> ? "chain" : "tree";
    }
};
TYPED_TEST_SUITE(Finders, FinderTypes, FinderNames);

TYPED_TEST(Finders, WorkedEdgeCases) {
    // The first position has no match. x y A x y B x y D: at 3 length 2 at distance 3; at 6
    // both candidates give 2 and the nearer one wins; at the last position (cap 1) there is no
    // match and no key is formed.
    EXPECT_EQ(testing::searcheverywhere<TypeParam>(bytes("aaaa"))[0], token{});
    const auto m = testing::searcheverywhere<TypeParam>(bytes("xyAxyBxyD"));
    EXPECT_EQ(m[0], token{});
    EXPECT_EQ(m[3], (token{2, 3}));
    EXPECT_EQ(m[6], (token{2, 3}));
    EXPECT_EQ(m[8], token{});
}

TYPED_TEST(Finders, CapTwoGivesTheNearestCandidateWithoutAComparison) {
    // Two bytes left: every candidate gives 2 and the nearest is returned; cap 1 gives none.
    const struct {
        uint32_t cap;
        token want;
    } cases[] = {{2, {2, 3}}, {1, {}}};
    for (auto c : cases) {
        std::vector<uint8_t> d = bytes("abXabYab");
        TypeParam f;
        ASSERT_TRUE(f.setup(d.data(), 8));
        insert(f, 0, 5);
        EXPECT_EQ(f.findmatch(6, c.cap), c.want) << c.cap;
    }
}

TYPED_TEST(Finders, RunOfEqualBytesIsCappedAtTheLongestMatch) {
    // 300 equal bytes: at 1 the match is 271 at distance 1; the next token starts at 272 with
    // cap 28, where it is 28 at distance 1.
    std::vector<uint8_t> d(300, 'z');
    TypeParam f;
    ASSERT_TRUE(f.setup(d.data(), 300));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, MAXMATCH), (token{271, 1}));
    insert(f, 1, 271);
    EXPECT_EQ(f.findmatch(272, 28), (token{28, 1}));
}

TYPED_TEST(Finders, WindowEdge) {
    // 32767 back is found; 32768 back is the node the insertion of the position evicts, and is
    // not.
    const struct {
        uint32_t back;
        bool found;
    } cases[] = {{32767, true}, {32768, false}};
    for (auto c : cases) {
        std::vector<uint8_t> d = onlyoccurrence(c.back);
        TypeParam f;
        ASSERT_TRUE(f.setup(d.data(), size32(d)));
        insert(f, 0, c.back - 1);
        const token m = f.findmatch(c.back, 4);
        if (c.found)
            EXPECT_EQ(m, (token{4, c.back}));
        else
            EXPECT_EQ(m, bruteforce(d, c.back, 4));
        EXPECT_NE(m.dist, 32768u);
    }
    // A key at 0 and next at 32768: no match there, and once 32768 is in, the key's next
    // occurrence finds it alone.
    std::vector<uint8_t> d = onlyoccurrence(32768);
    d.push_back(1);
    d.push_back(2);
    d.push_back(9);
    TypeParam f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    insert(f, 0, 32767);
    EXPECT_EQ(f.findmatch(32768, 4), token{});
    insert(f, 32768, size32(d) - 4);
    EXPECT_EQ(f.findmatch(size32(d) - 3, 3), (token{2, size32(d) - 3 - 32768}));
}

TYPED_TEST(Finders, TinyInputs) {
    // n = 0, 1, 2, 3: only the last position of each is ever without a key.
    for (uint32_t n = 0; n <= 3; ++n) {
        std::vector<uint8_t> d(n, 'q');
        TypeParam f;
        ASSERT_TRUE(f.setup(d.data(), n));
        for (uint32_t p = 0; p < n; ++p) {
            const token want = (p >= 1 && n - p >= 2) ? token{n - p, 1} : token{};
            EXPECT_EQ(f.findmatch(p, n - p), want) << n << " " << p;
            f.chaininsert(p);
        }
        // The tree finder has taken every position, the last one (no key, in no tree) too.
        if constexpr (!TestFixture::walksthechain) {
            EXPECT_EQ(f.inserted(), n) << n;
        }
    }
}

TYPED_TEST(Finders, AgreesWithBruteForceUnderRandomCaps) {
    // Small alphabets, short periods and long runs put many candidates of equal length under
    // one key. A search at every position, a quarter of them with a random cap up to
    // min(MAXMATCH, n - pos), checked against brute force at a sample of positions and at the
    // end of the data.
    const uint32_t small = TestFixture::walksthechain ? 6000 : 40000;
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"binary", datagen::randombytes(40000, 11, 2)},
        {"four", datagen::randombytes(40000, 11, 4)},
        {"bytes", datagen::randombytes(40000, 11, 256)},
        {"two-letter", datagen::make(kind::twoletter, small, 5)},
        {"four-letter", datagen::make(kind::fourletter, small, 5)},
        {"period-3", datagen::make(kind::period3, small, 5)},
        {"near-runs", datagen::make(kind::nearrun, small, 5)},
        {"random", datagen::make(kind::random, 40000, 5)},
        {"text", datagen::make(kind::text, small, 5)},
        {"all-equal", datagen::make(kind::equal, 1200, 5)},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t>& d = c.data;
        const uint32_t n = size32(d);
        std::mt19937 rng(9);
        TypeParam f;
        ASSERT_TRUE(f.setup(d.data(), n));
        for (uint32_t p = 0; p < n; ++p) {
            const uint32_t full = std::min(MAXMATCH, n - p);
            const uint32_t cap = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % (full + 1)) : full;
            const token m = f.findmatch(p, cap);
            f.chaininsert(p);
            if (p % 199 == 0 || p + 40 > n) {
                ASSERT_EQ(m, bruteforce(d, p, cap)) << c.name << " at " << p;
            }
        }
    }
}

}  // namespace
}  // namespace incpack
