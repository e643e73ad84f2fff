// hufftable, huffcodes and the decoding tree: construction, countused, canonical codes, the
// exact node order of buildtree, the one-call build and the decoder walk.
#include "huffman/hufftable.h"

#include "tests/huffman_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace incpack {
namespace {

using hufftest::capture;
using hufftest::fibonacci;
using hufftest::lengthsof;
using hufftest::listempty;

// The code of an entry as the string of its bits, first bit first.
std::string bitsof(const huffentry& e) {
    std::string s;
    for (int32_t k = e.length - 1; k >= 0; --k)
        s += static_cast<char>('0' + ((e.code >> k) & 1u));
    return s;
}

void setlengths(hufftable& t, const std::vector<int32_t>& lengths) {
    for (size_t i = 0; i < lengths.size(); ++i)
        t.entries[i].length = lengths[i];
}

void setcounts(hufftable& t, const std::vector<uint32_t>& counts) {
    for (size_t i = 0; i < counts.size(); ++i)
        t.entries[i].count = counts[i];
}

class hufftabletest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(listempty()); }
};

// ---- Construction and countused ----

TEST_F(hufftabletest, ConstructedEmpty) {
    for (int n : {1, 4, 288}) {
        hufftable t(n);
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(t.size, n);
        EXPECT_EQ(t.cursor, n);
        EXPECT_EQ(t.nodecount, 0);
        EXPECT_EQ(t.tree, nullptr);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(t.entries[i].count, 0u);
            EXPECT_EQ(t.entries[i].length, 0);
        }
    }
}

TEST_F(hufftabletest, ZeroAndNegativeSizesGiveAnEmptyTable) {
    for (int n : {0, -5}) {
        hufftable t(n);
        EXPECT_TRUE(t.ok());
        EXPECT_EQ(t.size, 0);
        t.countused(3);
        EXPECT_EQ(t.usedcount, 0);
    }
}

TEST_F(hufftabletest, CountusedCountsCountsWhateverTheLengths) {
    hufftable t(6);
    setcounts(t, {3, 0, 1, 0, 0, 7});
    setlengths(t, {0, 4, 1, 0, 0, 2});  // a counted symbol with length 0 still counts
    t.countused(42);
    EXPECT_EQ(t.usedcount, 3);
    EXPECT_EQ(t.setting, 42);
    EXPECT_EQ(t.cursor, 6);
    t.entries[5].count = 0;
    t.countused(-1);
    EXPECT_EQ(t.usedcount, 2);
    EXPECT_EQ(t.setting, -1);
}

// ---- huffcodes ----

struct CodesCase {
    const char* name;
    std::vector<int32_t> lengths;
    std::vector<std::string> codes;
};
void PrintTo(const CodesCase& c, std::ostream* os) {
    *os << c.name;
}

class huffcodescases : public hufftabletest, public ::testing::WithParamInterface<CodesCase> {};

TEST_P(huffcodescases, CanonicalCodes) {
    const CodesCase& c = GetParam();
    hufftable t(static_cast<int>(c.lengths.size()));
    setlengths(t, c.lengths);
    huffsymbols = t.size;
    huffcodes(t.entries);
    for (size_t i = 0; i < c.codes.size(); ++i)
        EXPECT_EQ(bitsof(t.entries[i]), c.codes[i]) << "symbol " << i;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, huffcodescases,
    ::testing::Values(
        CodesCase{"OneThreeThreeTwo", {1, 3, 3, 2}, {"0", "110", "111", "10"}},
        CodesCase{"LimitedFibonacci",
                  {4, 4, 4, 4, 4, 4, 3, 1},
                  {"1010", "1011", "1100", "1101", "1110", "1111", "100", "0"}},
        CodesCase{"FourTwos", {2, 2, 2, 2}, {"00", "01", "10", "11"}},
        // Uncounted symbols in between do not take a code.
        CodesCase{"GapsBetween", {0, 2, 0, 1, 2}, {"", "10", "", "0", "11"}},
        CodesCase{"FifteenBits",
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
                  {"0", "10", "110", "1110", "11110", "111110", "1111110", "11111110",
                   "111111110", "1111111110", "11111111110", "111111111110",
                   "1111111111110", "11111111111110", "111111111111110",
                   "111111111111111"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(hufftabletest, HuffcodesLeavesLengthZeroAndOverlongCodesAlone) {
    std::vector<huffentry> e = {{0, 0, 111}, {0, 1, 222}, {0, 16, 333}, {0, 1, 444}, {0, 40, 5}};
    huffsymbols = 5;
    huffcodes(e.data());
    EXPECT_EQ(e[0].code, 111u);
    EXPECT_EQ(e[1].code, 0u);
    EXPECT_EQ(e[2].code, 333u);
    EXPECT_EQ(e[3].code, 1u);
    EXPECT_EQ(e[4].code, 5u);
}

TEST_F(hufftabletest, HuffcodesScansOnlyHuffsymbolsEntries) {
    std::vector<huffentry> e = {{0, 1, 9}, {0, 1, 9}, {0, 1, 9}};
    huffsymbols = 2;
    huffcodes(e.data());
    EXPECT_EQ(e[0].code, 0u);
    EXPECT_EQ(e[1].code, 1u);
    EXPECT_EQ(e[2].code, 9u);
}

// ---- buildtree ----

TEST_F(hufftabletest, BuildtreeNodeOrder) {
    hufftable t(4);
    setlengths(t, {1, 3, 3, 2});
    huffsymbols = 4;
    huffcodes(t.entries);
    ASSERT_EQ(t.buildtree(), huffstatus::ok);
    EXPECT_EQ(t.nodecount, 7);
    EXPECT_EQ(t.cursor, 4);
    const hufftreenode* n = t.tree;
    auto expectnode = [&](int k, const hufftreenode* zero, const hufftreenode* one, int sym) {
        EXPECT_EQ(n[k].zero, zero) << "element " << k;
        EXPECT_EQ(n[k].one, one) << "element " << k;
        EXPECT_EQ(n[k].symbol, sym) << "element " << k;
    };
    expectnode(0, &n[1], &n[2], -1);        // root
    expectnode(1, nullptr, nullptr, 0);     // 0
    expectnode(2, &n[6], &n[3], -1);        // 1
    expectnode(3, &n[4], &n[5], -1);        // 11
    expectnode(4, nullptr, nullptr, 1);     // 110
    expectnode(5, nullptr, nullptr, 2);     // 111
    expectnode(6, nullptr, nullptr, 3);     // 10
}

TEST_F(hufftabletest, LoneSymbolTreeIsTheRootAlone) {
    hufftable t(3);
    setcounts(t, {0, 7, 0});
    ASSERT_EQ(t.build(15, 0), huffstatus::ok);
    EXPECT_EQ(t.nodecount, 1);
    EXPECT_EQ(t.tree[0].symbol, -1);
    EXPECT_EQ(t.tree[0].zero, nullptr);
    EXPECT_EQ(t.tree[0].one, nullptr);
    std::array<uint8_t, 1> buf{0xFF};
    bitstream in(buf.data(), buf.size());
    EXPECT_EQ(t.getsymbol(in), -1);
}

// An empty table still gets its root (a node array of 2 x 0 elements would have no room).
TEST_F(hufftabletest, EmptyTableTreeIsTheRootAlone) {
    hufftable t(0);
    ASSERT_EQ(t.buildtree(), huffstatus::ok);
    EXPECT_EQ(t.nodecount, 1);
    EXPECT_EQ(t.tree[0].symbol, -1);
}

// ---- buildtree on lengths and codes a caller set ----

// The lengths, and the codes where the caller sets them as well (none: huffcodes assigns
// them), with buildtree's answer and where it leaves cursor and nodecount.
struct TreeCase {
    const char* name;
    std::vector<int32_t> lengths;
    std::vector<uint32_t> codes;
    huffstatus status;
    int cursor;
    int nodes;
};
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

// Reads every bit string as long as the longest code through the tree and compares with an
// answer worked out from the entries alone: the symbol whose code starts the string, with its
// length consumed; or -1, with the bits consumed up to the first one after which the string
// starts no code.
void expectwalk(const hufftable& t) {
    int32_t longest = 0;
    for (int i = 0; i < t.size; ++i)
        longest = std::max(longest, t.entries[i].length);
    const auto codeof = [&](int i) { return t.entries[i].code & ((1u << t.entries[i].length) - 1); };
    const uint32_t width = longest > 0 ? static_cast<uint32_t>(longest) : 1;
    for (uint32_t v = 0; v < (1u << width); ++v) {
        int want = -1;
        uint32_t consumed = 0;
        for (int i = 0; i < t.size && want < 0; ++i) {
            const int32_t len = t.entries[i].length;
            if (len > 0 && codeof(i) == v >> (width - static_cast<uint32_t>(len))) {
                want = i;
                consumed = static_cast<uint32_t>(len);
            }
        }
        for (uint32_t k = 1; want < 0 && consumed == 0; ++k) {
            bool starts = false;
            for (int i = 0; i < t.size && !starts; ++i) {
                const int32_t len = t.entries[i].length;
                starts = static_cast<uint32_t>(len) >= k &&
                         codeof(i) >> (static_cast<uint32_t>(len) - k) == v >> (width - k);
            }
            if (!starts)
                consumed = k;
        }
        std::array<uint8_t, 2> buf{};
        bitstream s(buf.data(), buf.size());
        s.putbits(v, width);
        s.setpos(0);
        EXPECT_EQ(t.getsymbol(s), want) << "bits " << v << " of " << width;
        EXPECT_EQ(s.pos(), consumed) << "bits " << v << " of " << width;
    }
}

class hufftreecases : public hufftabletest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(hufftreecases, BuildtreeOnCallerLengths) {
    const TreeCase& c = GetParam();
    hufftable t(static_cast<int>(c.lengths.size()));
    setlengths(t, c.lengths);
    huffsymbols = t.size;
    huffcodes(t.entries);
    for (size_t i = 0; i < c.codes.size(); ++i)
        t.entries[i].code = c.codes[i];
    EXPECT_EQ(t.buildtree(), c.status);
    EXPECT_EQ(t.cursor, c.cursor);
    EXPECT_EQ(t.nodecount, c.nodes);
    if (c.status == huffstatus::ok)
        expectwalk(t);
    else
        EXPECT_EQ(t.tree, nullptr);
}

// The incomplete codes need more nodes than 2 x size: the array is sized from the lengths.
INSTANTIATE_TEST_SUITE_P(
    Accepted, hufftreecases,
    ::testing::Values(
        TreeCase{"OneFour", {1, 4}, {}, huffstatus::ok, 2, 6},  // 0 and 1000
        TreeCase{"LoneTwo", {2}, {}, huffstatus::ok, 1, 3},
        TreeCase{"LoneFifteen", {15}, {}, huffstatus::ok, 1, 16},
        TreeCase{"GapsIncomplete", {0, 3, 0, 3, 5}, {}, huffstatus::ok, 5, 9},
        // Kraft sum 1 - 2^-15: one 15-bit path hangs below 111.
        TreeCase{"JustUnderOne", {1, 2, 3, 15}, {}, huffstatus::ok, 4, 19},
        TreeCase{"Complete", {1, 3, 3, 2}, {}, huffstatus::ok, 4, 7},
        TreeCase{"AllLengthsZero", {0, 0, 0}, {}, huffstatus::ok, 3, 1},
        TreeCase{"CallerCodesNotCanonical", {2, 2, 1}, {0b11, 0b10, 0b0}, huffstatus::ok, 3, 5},
        TreeCase{"OnlyTheLowBitsCount", {1, 2}, {0x10, 0x7}, huffstatus::ok, 2, 4}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, hufftreecases,
    ::testing::Values(
        TreeCase{"NegativeLength", {1, -1}, {}, huffstatus::badlength, 1, 0},
        TreeCase{"SixteenBits", {16, 1}, {}, huffstatus::badlength, 0, 0},
        TreeCase{"FortyBits", {1, 1, 40}, {}, huffstatus::badlength, 2, 0},
        TreeCase{"RangeBeforeKraft", {1, 1, 1, 16}, {}, huffstatus::badlength, 3, 0},
        TreeCase{"ThreeOnes", {1, 1, 1}, {}, huffstatus::notprefix, 3, 0},
        // Kraft sum 1 + 2^-15.
        TreeCase{"JustOverOne", {1, 2, 3, 3, 15}, {}, huffstatus::notprefix, 5, 0},
        // Stale codes: the lengths pass the Kraft test, the codes do not fit them.
        TreeCase{"EqualCodes", {1, 1}, {0, 0}, huffstatus::collision, 1, 0},
        TreeCase{"EqualLongerCodes", {2, 2, 2}, {0b01, 0b10, 0b01}, huffstatus::collision, 2, 0},
        TreeCase{"ThroughALeaf", {1, 3}, {0b1, 0b101}, huffstatus::collision, 1, 0},
        TreeCase{"OntoAnInnerNode", {3, 1}, {0b101, 0b1}, huffstatus::collision, 1, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A second buildtree releases the first tree (the sanitizer build would report the leak) and
// numbers from the root again; a refused one leaves no tree, old or new.
TEST_F(hufftabletest, BuildtreeAgainStartsAfresh) {
    hufftable t(4);
    setlengths(t, {1, 3, 3, 2});
    huffsymbols = 4;
    huffcodes(t.entries);
    ASSERT_EQ(t.buildtree(), huffstatus::ok);
    setlengths(t, {0, 1, 0, 1});
    huffcodes(t.entries);
    ASSERT_EQ(t.buildtree(), huffstatus::ok);
    EXPECT_EQ(t.nodecount, 3);
    EXPECT_EQ(t.tree[1].symbol, 1);
    EXPECT_EQ(t.tree[2].symbol, 3);
    t.entries[3].code = 0;
    EXPECT_EQ(t.buildtree(), huffstatus::collision);
    EXPECT_EQ(t.tree, nullptr);
    EXPECT_EQ(t.nodecount, 0);
}

// ---- The one-call build ----

TEST_F(hufftabletest, BuildRunsTheWholeChain) {
    hufftable t(4);
    setcounts(t, {5, 1, 1, 2});
    huffsymbols = 99;  // whatever it was, build sets it
    capture out;
    ASSERT_EQ(t.build(15, 1), huffstatus::ok);
    EXPECT_EQ(out.text(),
              "Huffman entry info (lastsymbol,used) : 4   4\nHuffman coded size : 2\n");
    EXPECT_EQ(huffsymbols, 4);
    EXPECT_EQ(huffbits, 15u);
    EXPECT_EQ(lengthsof(t.entries, 4), (std::vector<int32_t>{1, 3, 3, 2}));
    EXPECT_EQ(bitsof(t.entries[1]), "110");
    EXPECT_EQ(t.nodecount, 7);
    EXPECT_EQ(t.tree[5].symbol, 2);
}

// Counts change between builds: a symbol that dropped out loses its length and code path, and
// the tree is rebuilt from nothing.
TEST_F(hufftabletest, RebuildAfterCountsChange) {
    hufftable t(4);
    setcounts(t, {5, 1, 1, 2});
    ASSERT_EQ(t.build(15, 0), huffstatus::ok);
    t.entries[1].count = 0;
    ASSERT_EQ(t.build(15, 0), huffstatus::ok);
    EXPECT_EQ(lengthsof(t.entries, 4), (std::vector<int32_t>{1, 0, 2, 2}));
    EXPECT_EQ(bitsof(t.entries[0]), "0");
    EXPECT_EQ(bitsof(t.entries[2]), "10");
    EXPECT_EQ(bitsof(t.entries[3]), "11");
    EXPECT_EQ(t.nodecount, 5);
    std::array<uint8_t, 1> buf{};
    bitstream s(buf.data(), buf.size());
    s.putbits(0b01011, 5);  // 0 10 11
    s.setpos(0);
    EXPECT_EQ(t.getsymbol(s), 0);
    EXPECT_EQ(t.getsymbol(s), 2);
    EXPECT_EQ(t.getsymbol(s), 3);
    EXPECT_EQ(s.pos(), 5u);
}

// The limit error leaves longer codes than asked for, but still a valid code and tree.
TEST_F(hufftabletest, BuildAfterTheLimitErrorStillDecodes) {
    hufftable t(5);
    setcounts(t, {1, 1, 1, 1, 1});
    capture out;
    ASSERT_EQ(t.build(2, 0), huffstatus::ok);
    EXPECT_EQ(out.text(), "Error while limiting tree 0 !\n");
    EXPECT_EQ(lengthsof(t.entries, 5), (std::vector<int32_t>{2, 3, 3, 2, 2}));
    EXPECT_EQ(t.nodecount, 9);
}

// Codes of more than 15 bits have no canonical code here, so no tree is made for them.
TEST_F(hufftabletest, BuildRefusesCodesLongerThanFifteen) {
    hufftable t(20);
    setcounts(t, fibonacci(20));
    ASSERT_EQ(t.build(30, 0), huffstatus::toolong);
    EXPECT_EQ(t.tree, nullptr);
    EXPECT_EQ(t.nodecount, 0);
    EXPECT_EQ(t.entries[0].length, 19);
    // The same counts limited to 15 bits are fine.
    ASSERT_EQ(t.build(15, 0), huffstatus::ok);
    auto l = lengthsof(t.entries, 20);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 15);
    ASSERT_NE(t.tree, nullptr);
}

// ---- The decoder walk ----

TEST_F(hufftabletest, GetsymbolDecodesWhatTheCodesEncode) {
    hufftable t(8);
    setcounts(t, {1, 1, 2, 3, 5, 8, 13, 21});
    ASSERT_EQ(t.build(4, 0), huffstatus::ok);
    const std::vector<int> message = {7, 6, 0, 5, 1, 4, 2, 3, 7, 7, 0};
    std::array<uint8_t, 16> buf{};
    bitstream out(buf.data(), buf.size());
    for (int sym : message)
        out.putbits(t.entries[sym].code, static_cast<uint32_t>(t.entries[sym].length));
    const uint32_t end = out.pos();
    bitstream in(buf.data(), buf.size());
    for (int sym : message)
        EXPECT_EQ(t.getsymbol(in), sym);
    EXPECT_EQ(in.pos(), end);
    EXPECT_FALSE(in.overrun());
}

TEST_F(hufftabletest, GetsymbolOffTheTreeGivesMinusOne) {
    hufftable t(2);
    setlengths(t, {1, 2});  // codes 0 and 10: 11 leads nowhere
    huffsymbols = 2;
    huffcodes(t.entries);
    ASSERT_EQ(t.buildtree(), huffstatus::ok);
    std::array<uint8_t, 1> buf{};
    bitstream s(buf.data(), buf.size());
    s.putbits(0b11, 2);
    s.setpos(0);
    EXPECT_EQ(t.getsymbol(s), -1);
    EXPECT_EQ(s.pos(), 2u);  // the bit that led off the tree is consumed
}

TEST_F(hufftabletest, GetsymbolWithoutATree) {
    hufftable t(4);
    std::array<uint8_t, 1> buf{};
    bitstream s(buf.data(), buf.size());
    EXPECT_EQ(t.getsymbol(s), -1);
    EXPECT_EQ(s.pos(), 0u);
}

TEST_F(hufftabletest, GetsymbolPastTheEndReadsZerosAndFlagsOverrun) {
    hufftable t(4);
    setcounts(t, {5, 1, 1, 2});
    ASSERT_EQ(t.build(15, 0), huffstatus::ok);
    bitstream s(nullptr, 0);
    EXPECT_EQ(t.getsymbol(s), 0);  // symbol 0 has the all-zero code "0"
    EXPECT_TRUE(s.overrun());
}

}  // namespace
}  // namespace incpack
