// Randomised properties of the whole Huffman chain, from seeded count tables (flat, skewed,
// sparse, near the heaviest allowed total): limited lengths stay within maxlen and form a
// complete code, the unlimited merge is optimal, and whatever is encoded with the codes
// decodes back through the tree.
#include "huffman/hufftable.h"

#include "tests/huffman_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace incpack {
namespace {

using hufftest::kraftvs1;
using hufftest::lengthsof;
using hufftest::listempty;

constexpr uint32_t MAXTOTAL = 0x7FFFFFFF;

// Halves the counts (keeping counted symbols counted) until they sum to at most 2^31 - 1.
void fittotal(std::vector<uint32_t>& counts) {
    for (;;) {
        uint64_t total = 0;
        for (uint32_t c : counts)
            total += c;
        if (total <= MAXTOTAL)
            return;
        for (uint32_t& c : counts)
            if (c > 1)
                c /= 2;
    }
}

enum class shape { flat, skewed, sparse, deep, heavy };
const char* shapename(shape s) {
    switch (s) {
    case shape::flat: return "flat";
    case shape::skewed: return "skewed";
    case shape::sparse: return "sparse";
    case shape::deep: return "deep";
    case shape::heavy: return "heavy";
    }
    return "?";
}

std::vector<uint32_t> makecounts(std::mt19937& rng, shape s, size_t n) {
    std::vector<uint32_t> counts(n);
    std::uniform_int_distribution<uint32_t> small(1, 20);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    switch (s) {
    case shape::flat:  // near-equal counts: long runs of ties
        for (auto& c : counts)
            c = small(rng) > 10 ? 7 : small(rng);
        break;
    case shape::skewed:  // magnitudes spread over 2^0 .. 2^24
        for (auto& c : counts)
            c = static_cast<uint32_t>(std::exp2(unit(rng) * 24.0));
        break;
    case shape::sparse:  // most symbols absent
        for (auto& c : counts)
            c = small(rng) <= 3 ? small(rng) : 0;
        break;
    case shape::deep: {  // shuffled near-Fibonacci counts: trees far deeper than 15
        uint32_t a = 1, b = 1;
        for (auto& c : counts) {
            c = a + (small(rng) == 1 ? 1 : 0);
            uint32_t next = a + b;
            a = b;
            b = next > (1u << 26) ? 1 : next;
        }
        std::shuffle(counts.begin(), counts.end(), rng);
        break;
    }
    case shape::heavy:  // large counts summing to nearly 2^31 - 1
        for (auto& c : counts)
            c = static_cast<uint32_t>(unit(rng) * (MAXTOTAL / n)) + 1;
        break;
    }
    fittotal(counts);
    return counts;
}

// The least possible sum of count x length, from the textbook priority-queue merge.
uint64_t optimalcost(const std::vector<uint32_t>& counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
    for (uint32_t c : counts)
        if (c)
            q.push(c);
    uint64_t cost = 0;
    while (q.size() > 1) {
        uint64_t a = q.top();
        q.pop();
        uint64_t b = q.top();
        q.pop();
        cost += a + b;
        q.push(a + b);
    }
    return cost;
}

uint64_t costof(const std::vector<uint32_t>& counts, const huffentry* e) {
    uint64_t cost = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        cost += uint64_t{counts[i]} * static_cast<uint64_t>(e[i].length);
    return cost;
}

void PrintTo(shape s, std::ostream* os) {
    *os << shapename(s);
}

class huffmanproperties : public ::testing::TestWithParam<shape> {};

TEST_P(huffmanproperties, LimitedCodesAreCompleteAndRoundTrip) {
    const shape s = GetParam();
    std::mt19937 rng(20240601u + static_cast<unsigned>(s));
    std::uniform_int_distribution<size_t> sizes(1, 288);
    std::uniform_int_distribution<int> maxlens(9, 15);
    std::ostringstream sink;
    std::ostream* saved = huffout;
    huffout = &sink;
    for (int round = 0; round < 150; ++round) {
        const size_t n = round < 4 ? size_t{1} + static_cast<size_t>(round) * 95 : sizes(rng);
        const int maxlen = maxlens(rng);
        const auto counts = makecounts(rng, s, n);
        SCOPED_TRACE(std::string(shapename(s)) + " round " + std::to_string(round) + " n " +
                     std::to_string(n) + " maxlen " + std::to_string(maxlen));

        hufftable t(static_cast<int>(n));
        ASSERT_TRUE(t.ok());
        for (size_t i = 0; i < n; ++i)
            t.entries[i].count = counts[i];

        // Unlimited first: the merge must reach the optimum whatever its tie-breaks.
        ASSERT_NE(t.build(64, 1), huffstatus::nomemory);
        ASSERT_TRUE(listempty());
        const uint64_t best = optimalcost(counts);
        EXPECT_EQ(costof(counts, t.entries), best);

        const huffstatus st = t.build(maxlen, 1);
        ASSERT_TRUE(listempty());
        ASSERT_TRUE(hufflimitfits(maxlen, lastsymbol));  // 2^9 > 288
        ASSERT_EQ(st, huffstatus::ok);

        uint32_t nused = 0, last = 0;
        uint64_t bits = 0;
        for (size_t i = 0; i < n; ++i) {
            const huffentry& e = t.entries[i];
            if (e.count) {
                ++nused;
                last = static_cast<uint32_t>(i) + 1;
            } else {
                EXPECT_EQ(e.length, 0) << "uncounted symbol " << i;
            }
            EXPECT_LE(e.length, maxlen) << "symbol " << i;
            bits += uint64_t{e.count} * static_cast<uint64_t>(e.length);
        }
        EXPECT_EQ(used, nused);
        EXPECT_EQ(lastsymbol, last);
        EXPECT_EQ(huffbits, static_cast<uint32_t>(bits));
        EXPECT_GE(bits, best);

        const auto lengths = lengthsof(t.entries, n);
        if (nused >= 2) {
            EXPECT_EQ(kraftvs1(lengths), 0);
            for (size_t i = 0; i < n; ++i) {
                if (counts[i]) {
                    EXPECT_GE(lengths[i], 1) << "symbol " << i;
                }
            }
        } else {
            if (nused == 1) {
                EXPECT_EQ(lengths[last - 1], 0);
            }
            EXPECT_EQ(t.nodecount, 1);
            continue;  // nothing to code
        }
        // A complete code over nused symbols has exactly 2 * nused - 1 nodes.
        EXPECT_EQ(t.nodecount, static_cast<int>(2 * nused - 1));

        // A random string of counted symbols, encoded with the codes, decodes back.
        std::vector<int> symbols;
        for (size_t i = 0; i < n; ++i)
            if (counts[i])
                symbols.push_back(static_cast<int>(i));
        std::uniform_int_distribution<size_t> pick(0, symbols.size() - 1);
        std::vector<int> message(1 + round * 7 % 500);
        for (int& m : message)
            m = symbols[pick(rng)];
        std::vector<uint8_t> buf(message.size() * 2 + 1);  // at most 15 bits a symbol
        bitstream out(buf.data(), static_cast<uint32_t>(buf.size()));
        for (int m : message)
            out.putbits(t.entries[m].code, static_cast<uint32_t>(t.entries[m].length));
        ASSERT_FALSE(out.overrun());
        const uint32_t end = out.pos();
        bitstream in(buf.data(), static_cast<uint32_t>(buf.size()));
        for (size_t k = 0; k < message.size(); ++k)
            ASSERT_EQ(t.getsymbol(in), message[k]) << "symbol number " << k;
        EXPECT_EQ(in.pos(), end);
        EXPECT_FALSE(in.overrun());
    }
    huffout = saved;
    // Two report lines per build; the limit check never fails here.
    EXPECT_EQ(sink.str().find("Error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, huffmanproperties,
                         ::testing::Values(shape::flat, shape::skewed, shape::sparse, shape::deep,
                                           shape::heavy),
                         [](const auto& p) { return std::string(shapename(p.param)); });

// hufflimit alone on random complete codes (random full binary trees), with every maxlen that
// passes the check: within maxlen, still complete, and the code words untouched.
TEST(hufflimitproperties, RandomCompleteCodes) {
    std::mt19937 rng(777);
    std::ostringstream sink;
    std::ostream* saved = huffout;
    huffout = &sink;
    for (int round = 0; round < 300; ++round) {
        // Grow a random full tree by splitting random leaves.
        std::uniform_int_distribution<size_t> sizes(2, 300);
        const size_t n = sizes(rng);
        std::vector<int32_t> depth = {1, 1};
        while (depth.size() < n) {
            std::uniform_int_distribution<size_t> leaf(0, depth.size() - 1);
            // Favour the deepest leaves now and then to make long chains.
            size_t k = leaf(rng);
            if (rng() % 3 == 0)
                k = depth.size() - 1;
            if (depth[k] >= 40)  // the oracle counts in 64 bits
                continue;
            ++depth[k];
            depth.push_back(depth[k]);
        }
        std::shuffle(depth.begin(), depth.end(), rng);
        ASSERT_EQ(kraftvs1(depth), 0);
        int minlen = 0;
        while ((size_t{1} << minlen) < n)
            ++minlen;
        for (int maxlen = minlen; maxlen <= minlen + 3; ++maxlen) {
            std::vector<huffentry> e(n);
            for (size_t i = 0; i < n; ++i)
                e[i] = {static_cast<uint32_t>(rng() % 1000), depth[i], 0xC0DEu};
            lastsymbol = static_cast<uint32_t>(n);
            ASSERT_TRUE(hufflimit(e.data(), maxlen));
            auto l = lengthsof(e);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_LE(l[i], maxlen);
                ASSERT_GE(l[i], 1);
                ASSERT_EQ(e[i].code, 0xC0DEu);
            }
            ASSERT_EQ(kraftvs1(l), 0) << "round " << round << " maxlen " << maxlen;
        }
    }
    huffout = saved;
    EXPECT_EQ(sink.str(), "");
}

}  // namespace
}  // namespace incpack
