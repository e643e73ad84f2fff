// huffbuild and hufflimit: the picks and their tie-breaks, the lengths, the limiting passes,
// the coded size and the exact report text.
#include "huffman/huffbuild.h"

#include "tests/huffman_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace incpack {
namespace {

using hufftest::capture;
using hufftest::entriesof;
using hufftest::fibonacci;
using hufftest::kraftvs1;
using hufftest::lengthsof;
using hufftest::listempty;

const std::string ERRLINE = "Error while limiting tree 0 !\n";

std::string entryline(uint32_t last, uint32_t nused) {
    return "Huffman entry info (lastsymbol,used) : " + std::to_string(last) + "   " +
           std::to_string(nused) + "\n";
}
std::string sizeline(uint32_t shown) {
    return "Huffman coded size : " + std::to_string(shown) + "\n";
}

class huffbuildtest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listempty()); }
    void TearDown() override {
        EXPECT_TRUE(listempty());
        huffmergehook = nullptr;
        hufflimithook = nullptr;
    }
};

// ---- Whole builds: lengths, counters, coded size and every byte of output ----

struct BuildCase {
    const char* name;
    std::vector<uint32_t> counts;
    int maxlen;
    int report;
    std::vector<int32_t> lengths;
    uint32_t last, nused, bits;
    std::string output;
};
void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.name;
}

class huffbuildcases : public huffbuildtest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(huffbuildcases, LengthsCountersAndReport) {
    const BuildCase& c = GetParam();
    auto e = entriesof(c.counts);
    huffsymbols = static_cast<int>(e.size());
    capture out;
    ASSERT_TRUE(huffbuild(e.data(), c.maxlen, c.report));
    EXPECT_EQ(lengthsof(e), c.lengths);
    EXPECT_EQ(lastsymbol, c.last);
    EXPECT_EQ(used, c.nused);
    EXPECT_EQ(huffbits, c.bits);
    EXPECT_EQ(out.text(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, huffbuildcases,
    ::testing::Values(
        BuildCase{"FiveOneOneTwo", {5, 1, 1, 2}, 15, 1, {1, 3, 3, 2}, 4, 4, 15,
                  entryline(4, 4) + sizeline(2)},
        BuildCase{"FourOnes", {1, 1, 1, 1}, 15, 1, {2, 2, 2, 2}, 4, 4, 8,
                  entryline(4, 4) + sizeline(2)},
        // A lone symbol is its own root: length 0 and nothing to code.
        BuildCase{"LoneSymbol", {0, 7, 0}, 15, 1, {0, 0, 0}, 2, 1, 0,
                  entryline(2, 1) + sizeline(1)},
        // Merged (7,7,6,5,4,3,2,1), then three limiting passes.
        BuildCase{"FibonacciLimitedToFour", {1, 1, 2, 3, 5, 8, 13, 21}, 4, 1,
                  {4, 4, 4, 4, 4, 4, 3, 1}, 8, 8, 140, entryline(8, 8) + sizeline(18)},
        BuildCase{"FibonacciUnlimited", {1, 1, 2, 3, 5, 8, 13, 21}, 15, 1,
                  {7, 7, 6, 5, 4, 3, 2, 1}, 8, 8, 132,
                  entryline(8, 8) + sizeline(17)},
        // 2^2 < 5 symbols: the error line, and the size of the unlimited lengths.
        BuildCase{"FiveOnesMaxTwo", {1, 1, 1, 1, 1}, 2, 1, {2, 3, 3, 2, 2}, 5, 5, 12,
                  entryline(5, 5) + ERRLINE + sizeline(2)},
        // The check counts symbols up to the last one, not the used ones.
        BuildCase{"GapMakesTheCheckFail", {3, 0, 0, 0, 9}, 2, 1, {1, 0, 0, 0, 1}, 5, 2, 12,
                  entryline(5, 2) + ERRLINE + sizeline(2)},
        BuildCase{"SilentWithoutReport", {5, 1, 1, 2}, 15, 0, {1, 3, 3, 2}, 4, 4, 15, ""},
        BuildCase{"OnlyTheErrorWithoutReport", {1, 1, 1, 1, 1}, 2, 0, {2, 3, 3, 2, 2}, 5, 5, 12,
                  ERRLINE},
        BuildCase{"NoCountedSymbol", {0, 0, 0}, 15, 1, {0, 0, 0}, 0, 0, 0,
                  entryline(0, 0) + sizeline(1)},
        // A whole number of bytes is still shown one larger: 24 bits show 4, 16 bits 3.
        BuildCase{"EightOnes", {1, 1, 1, 1, 1, 1, 1, 1}, 15, 1,
                  {3, 3, 3, 3, 3, 3, 3, 3}, 8, 8, 24, entryline(8, 8) + sizeline(4)},
        BuildCase{"TwoSymbolsSixteenBits", {8, 8}, 15, 1, {1, 1}, 2, 2, 16,
                  entryline(2, 2) + sizeline(3)},
        // maxlen 0 and 1 pass the check exactly when lastsymbol fits.
        BuildCase{"MaxlenZeroLone", {4}, 0, 0, {0}, 1, 1, 0, ""},
        BuildCase{"MaxlenOnePair", {4, 1}, 1, 0, {1, 1}, 2, 2, 5, ""},
        BuildCase{"MaxlenZeroPair", {4, 1}, 0, 0, {1, 1}, 2, 2, 5, ERRLINE},
        // A negative maxlen cannot be honoured by any symbol.
        BuildCase{"NegativeMaxlen", {0, 3}, -1, 0, {0, 0}, 2, 1, 0, ERRLINE},
        // The counts may reach 2^31 - 1 together, which the picks still see.
        BuildCase{"HeaviestAllowedTotal", {0x3FFFFFFF, 0x3FFFFFFF, 1}, 15, 0, {1, 2, 2}, 3, 3,
                  0x3FFFFFFFu + 2 * 0x3FFFFFFFu + 2, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(huffbuildtest, HuffsymbolsZeroSeesNothingAndLeavesEntriesAlone) {
    std::vector<huffentry> e = {{5, 9, 77}, {1, 8, 66}};
    huffsymbols = 0;
    capture out;
    ASSERT_TRUE(huffbuild(e.data(), 15, 1));
    EXPECT_EQ(out.text(), entryline(0, 0) + sizeline(1));
    EXPECT_EQ(lastsymbol, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(huffbits, 0u);
    EXPECT_EQ(e[0].count, 5u);
    EXPECT_EQ(e[0].length, 9);
    EXPECT_EQ(e[0].code, 77u);
    EXPECT_EQ(e[1].length, 8);
    EXPECT_EQ(e[1].code, 66u);
}

TEST_F(huffbuildtest, ScansOnlyHuffsymbolsEntries) {
    auto e = entriesof({1, 1, 1, 5});
    huffsymbols = 3;
    ASSERT_TRUE(huffbuild(e.data(), 15, 0));
    EXPECT_EQ(lengthsof(e), (std::vector<int32_t>{1, 2, 2, 0}));
    EXPECT_EQ(lastsymbol, 3u);
    EXPECT_EQ(used, 3u);
}

TEST_F(huffbuildtest, CodeWordsAreNotTouched) {
    std::vector<huffentry> e = {{5, 0, 11}, {1, 0, 22}, {0, 0, 33}};
    huffsymbols = 3;
    ASSERT_TRUE(huffbuild(e.data(), 15, 0));
    EXPECT_EQ(e[0].code, 11u);
    EXPECT_EQ(e[1].code, 22u);
    EXPECT_EQ(e[2].code, 33u);
}

// ---- The merge order ----

// Each merge as "first+second", leaves named by symbol ("s2") and merged nodes by the order of
// their making ("m1").
std::vector<std::string> merges;
std::vector<const huffnode*> mergednodes;

std::string nodename(const huffnode& n) {
    if (&n >= huffleaves && &n < huffleaves + used)
        return std::string("s").append(std::to_string(n.symbol));
    for (size_t k = 0; k < mergednodes.size(); ++k)
        if (mergednodes[k] == &n)
            return std::string("m").append(std::to_string(k + 1));
    return "?";
}

void recordmerge(const huffnode& first, const huffnode& second, const huffnode& merged) {
    merges.push_back(nodename(first) + "+" + nodename(second) + "=" +
                     std::to_string(merged.count));
    mergednodes.push_back(&merged);
    EXPECT_EQ(first.parent, &merged);
    EXPECT_EQ(second.parent, &merged);
    EXPECT_FALSE(first.linked);
    EXPECT_FALSE(second.linked);
    EXPECT_EQ(huffnode::listtail, &merged);  // merged nodes join at the tail
}

struct MergeCase {
    const char* name;
    std::vector<uint32_t> counts;
    std::vector<std::string> merges;
};
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class huffbuildmerges : public huffbuildtest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(huffbuildmerges, PicksAndTieBreaks) {
    const MergeCase& c = GetParam();
    merges.clear();
    mergednodes.clear();
    auto e = entriesof(c.counts);
    huffsymbols = static_cast<int>(e.size());
    huffmergehook = recordmerge;
    ASSERT_TRUE(huffbuild(e.data(), 15, 0));
    EXPECT_EQ(merges, c.merges);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, huffbuildmerges,
    ::testing::Values(
        // The later of the two 1s goes first; then the merged node beats symbol 3 at weight 2.
        MergeCase{"FiveOneOneTwo", {5, 1, 1, 2}, {"s2+s1=2", "m1+s3=4", "m2+s0=9"}},
        MergeCase{"FourOnes", {1, 1, 1, 1}, {"s3+s2=2", "s1+s0=2", "m2+m1=4"}},
        // At equal weight a later merged node before an earlier one, both before a leaf.
        MergeCase{"FiveOnes", {1, 1, 1, 1, 1}, {"s4+s3=2", "s2+s1=2", "s0+m2=3", "m1+m3=5"}},
        // Uncounted symbols take no part.
        MergeCase{"GapsAreSkipped", {0, 2, 0, 2, 0}, {"s3+s1=4"}},
        MergeCase{"LoneSymbolNoMerge", {0, 7, 0}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The leaves after a build ----

TEST_F(huffbuildtest, LeavesStayInAscendingSymbolOrderOutOfTheList) {
    auto e = entriesof({0, 4, 0, 1, 6});
    huffsymbols = 5;
    ASSERT_TRUE(huffbuild(e.data(), 15, 0));
    ASSERT_NE(huffleaves, nullptr);
    const int symbols[] = {1, 3, 4};
    const uint32_t counts[] = {4, 1, 6};
    for (uint32_t j = 0; j < used; ++j) {
        EXPECT_EQ(huffleaves[j].symbol, symbols[j]);
        EXPECT_EQ(huffleaves[j].count, counts[j]);
        EXPECT_FALSE(huffleaves[j].linked);
        EXPECT_EQ(huffleaves[j].parent, nullptr);  // the merged nodes are gone
    }
}

// A second build releases the first one's leaves (the sanitizer build checks that nothing of
// either leaks or is used after release) and starts from a clean list.
TEST_F(huffbuildtest, BuildsAreIndependent) {
    auto a = entriesof({5, 1, 1, 2});
    huffsymbols = 4;
    ASSERT_TRUE(huffbuild(a.data(), 15, 0));
    auto b = entriesof({1, 1, 1, 1, 1});
    huffsymbols = 5;
    ASSERT_TRUE(huffbuild(b.data(), 15, 0));
    EXPECT_EQ(lengthsof(b), (std::vector<int32_t>{2, 3, 3, 2, 2}));
    auto c = entriesof({0, 9});
    huffsymbols = 2;
    ASSERT_TRUE(huffbuild(c.data(), 15, 0));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(huffleaves[0].symbol, 1);
    a = entriesof({5, 1, 1, 2});
    huffsymbols = 4;
    ASSERT_TRUE(huffbuild(a.data(), 15, 0));
    EXPECT_EQ(lengthsof(a), (std::vector<int32_t>{1, 3, 3, 2}));
    EXPECT_EQ(huffbits, 15u);
}

// ---- The limiting passes ----

struct Pass {
    uint32_t deep, partner, shallow;
    std::vector<int32_t> lengths;
    bool operator==(const Pass&) const = default;
};
std::vector<Pass> passes;
uint32_t passsymbols = 0;

void recordpass(const huffentry* entries, uint32_t deep, uint32_t partner, uint32_t shallow) {
    passes.push_back({deep, partner, shallow, lengthsof(entries, passsymbols)});
}

void PrintTo(const Pass& p, std::ostream* os) {
    *os << "deep " << p.deep << " partner " << p.partner << " shallow " << p.shallow << " -> "
        << ::testing::PrintToString(p.lengths);
}

TEST_F(huffbuildtest, FibonacciLimitingPasses) {
    passes.clear();
    auto e = entriesof({1, 1, 2, 3, 5, 8, 13, 21});
    huffsymbols = passsymbols = 8;
    hufflimithook = recordpass;
    ASSERT_TRUE(huffbuild(e.data(), 4, 0));
    const std::vector<Pass> want = {
        {1, 0, 5, {6, 4, 6, 5, 4, 4, 2, 1}},
        {2, 0, 6, {5, 4, 3, 5, 4, 4, 3, 1}},
        // Symbols 2 and 6 both have length 3; symbol 2 has the smaller count.
        {3, 0, 2, {4, 4, 4, 4, 4, 4, 3, 1}},
    };
    EXPECT_EQ(passes, want);
    EXPECT_EQ(huffbits, 140u);
}

// One limiting pass on complete codes: which entries it picks and what it leaves.
struct PassCase {
    const char* name;
    std::vector<huffentry> entries;  // count, length
    int maxlen;
    Pass first;
};
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class hufflimitpasses : public huffbuildtest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(hufflimitpasses, FirstPassPicks) {
    const PassCase& c = GetParam();
    passes.clear();
    auto e = c.entries;
    lastsymbol = passsymbols = static_cast<uint32_t>(e.size());
    hufflimithook = recordpass;
    ASSERT_TRUE(hufflimit(e.data(), c.maxlen));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes[0], c.first);
    EXPECT_EQ(kraftvs1(lengthsof(e)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    TieBreaks, hufflimitpasses,
    ::testing::Values(
        // Shallow: the greatest length below maxlen wins over a smaller count.
        PassCase{"ShallowGreatestLength",
                 {{1, 1, 0}, {100, 2, 0}, {5, 3, 0}, {7, 4, 0}, {7, 4, 0}},
                 3,
                 {4, 3, 1, {1, 3, 3, 3, 3}}},
        // Shallow: among equal lengths the least count.
        PassCase{"ShallowLeastCount",
                 {{9, 2, 0}, {4, 2, 0}, {6, 2, 0}, {1, 4, 0}, {1, 4, 0}, {1, 3, 0}},
                 3,
                 {4, 3, 1, {2, 3, 2, 3, 3, 3}}},
        // Shallow: among equal counts the highest symbol.
        PassCase{"ShallowHighestSymbol",
                 {{4, 2, 0}, {9, 2, 0}, {4, 2, 0}, {1, 4, 0}, {1, 4, 0}, {1, 3, 0}},
                 3,
                 {4, 3, 2, {2, 2, 3, 3, 3, 3}}},
        // Deep: the last of the greatest length; partner: the one before it of that length,
        // even with shorter over-long entries after them.
        PassCase{"DeepAndPartner",
                 {{9, 1, 0}, {5, 2, 0}, {1, 4, 0}, {1, 5, 0}, {1, 5, 0}, {1, 4, 0}, {1, 4, 0}},
                 3,
                 {4, 3, 1, {1, 3, 4, 4, 3, 4, 4}}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The limit check ----

struct FitsCase {
    int maxlen;
    uint32_t n;
    bool fits;
};

TEST(hufflimitcheck, ComparesExactly) {
    const FitsCase cases[] = {
        {0, 0, true},          {0, 1, true},         {0, 2, false},
        {2, 4, true},          {2, 5, false},        {9, 288, true},
        {8, 288, false},       {30, 1u << 30, true}, {30, (1u << 30) + 1, false},
        {31, 0x80000000u, true}, {31, 0x80000001u, false}, {32, 0xFFFFFFFFu, true},
        {INT_MAX, 0xFFFFFFFFu, true}, {-1, 0, true}, {-1, 1, false},
        {INT_MIN, 0, true},    {INT_MIN, 5, false},
    };
    for (const FitsCase& c : cases)
        EXPECT_EQ(hufflimitfits(c.maxlen, c.n), c.fits) << "maxlen " << c.maxlen << " n " << c.n;
}

// ---- hufflimit on its own ----

struct LimitCase {
    const char* name;
    std::vector<int32_t> lengths;
    uint32_t last;
    int maxlen;
    std::vector<int32_t> result;
    bool errorline;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class hufflimitcases : public huffbuildtest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(hufflimitcases, ResultAndErrorLine) {
    const LimitCase& c = GetParam();
    std::vector<huffentry> e(c.lengths.size());
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = {static_cast<uint32_t>(i + 1), c.lengths[i], 0};
    lastsymbol = c.last;
    capture out;
    ASSERT_TRUE(hufflimit(e.data(), c.maxlen));
    EXPECT_EQ(lengthsof(e), c.result);
    EXPECT_EQ(out.text(), c.errorline ? ERRLINE : "");
}

INSTANTIATE_TEST_SUITE_P(
    Standalone, hufflimitcases,
    ::testing::Values(
        LimitCase{"ChainToFlat", {1, 2, 3, 4, 5, 6, 7, 7}, 8, 3, {3, 3, 3, 3, 3, 3, 3, 3}, false},
        LimitCase{"NothingTooLong", {1, 2, 3, 3}, 4, 3, {1, 2, 3, 3}, false},
        // Within maxlen nothing is checked or moved, complete or not.
        LimitCase{"IncompleteButShortEnough", {1, 3}, 2, 3, {1, 3}, false},
        // Entries from lastsymbol on are neither limited nor counted by the check.
        LimitCase{"OnlyBelowLastsymbol", {1, 2, 3, 3, 9}, 4, 2, {2, 2, 2, 2, 9}, false},
        LimitCase{"CheckFails", {2, 3, 3, 2, 2}, 5, 2, {2, 3, 3, 2, 2}, true},
        // Not complete: moving leaves about would never end (a lone code has no partner, an
        // incomplete one may have no shallow leaf), so the lengths are refused.
        LimitCase{"LoneCodeTooLong", {1}, 1, 0, {1}, true},
        LimitCase{"IncompleteTooLong", {1, 3}, 2, 2, {1, 3}, true},
        LimitCase{"IncompleteDeep", {1, 2, 4, 4, 4}, 5, 3, {1, 2, 4, 4, 4}, true},
        LimitCase{"OversubscribedTooLong", {1, 1, 3, 3}, 4, 2, {1, 1, 3, 3}, true},
        LimitCase{"NegativeLength", {1, 2, 4, 4, 3, -1}, 6, 3, {1, 2, 4, 4, 3, -1}, true},
        LimitCase{"NegativeMaxlen", {1, 1}, 2, -3, {1, 1}, true},
        LimitCase{"NegativeMaxlenNoSymbols", {}, 0, -3, {}, false},
        // Far beyond 30 the check passes and ordinary limiting still applies.
        LimitCase{"HugeMaxlen", {1, 2, 3, 3}, 4, INT_MAX, {1, 2, 3, 3}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Deep trees: Fibonacci counts up to the heaviest allowed total ----

// F(1) .. F(44) sum to F(46) - 1 < 2^31 and merge into a chain 43 deep: symbols 0 and 1 get 43,
// symbol k >= 1 gets 44 - k.
std::vector<int32_t> chainlengths(size_t n) {
    std::vector<int32_t> l(n);
    for (size_t k = 0; k < n; ++k)
        l[k] = static_cast<int32_t>(k == 0 ? n - 1 : n - k);
    return l;
}

TEST_F(huffbuildtest, DeepestChainAndWrappingSize) {
    auto counts = fibonacci(44);
    auto e = entriesof(counts);
    huffsymbols = 44;
    capture out;
    ASSERT_TRUE(huffbuild(e.data(), 64, 0));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(lengthsof(e), chainlengths(44));
    uint64_t bits = 0;
    for (size_t k = 0; k < counts.size(); ++k)
        bits += uint64_t{counts[k]} * static_cast<uint64_t>(e[k].length);
    ASSERT_GT(bits, 0xFFFFFFFFull);  // the size wraps
    EXPECT_EQ(huffbits, static_cast<uint32_t>(bits));
}

// Lengths above 30 occur, so a maxlen above 30 must still limit.
TEST_F(huffbuildtest, MaxlenAboveThirtyStillLimits) {
    for (int maxlen : {31, 35, 42}) {
        auto e = entriesof(fibonacci(44));
        huffsymbols = 44;
        capture out;
        ASSERT_TRUE(huffbuild(e.data(), maxlen, 0));
        EXPECT_EQ(out.text(), "") << maxlen;
        auto l = lengthsof(e);
        for (int32_t len : l)
            EXPECT_LE(len, maxlen);
        EXPECT_EQ(*std::max_element(l.begin(), l.end()), maxlen);
        EXPECT_EQ(kraftvs1(l), 0) << maxlen;
    }
    for (int maxlen : {43, 100, INT_MAX}) {
        auto e = entriesof(fibonacci(44));
        huffsymbols = 44;
        ASSERT_TRUE(huffbuild(e.data(), maxlen, 0));
        EXPECT_EQ(lengthsof(e), chainlengths(44)) << maxlen;
    }
}

}  // namespace
}  // namespace incpack
