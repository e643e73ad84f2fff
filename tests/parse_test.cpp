// The greedy parse: which token each position becomes, and the extra bits of each token.
#include "lz/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstring.h"
#include "datagen/datagen.h"

namespace incpack {
namespace {

using testing::bitsof;
using datagen::planned;

// One token as the tests see it: its symbol and its extra bits, fields split by '|'.
struct codedtoken {
    uint32_t symbol;
    std::string extra;
    bool operator==(const codedtoken&) const = default;
};

std::ostream& operator<<(std::ostream& os, const codedtoken& t) {
    return os << "{" << t.symbol << ", \"" << t.extra << "\"}";
}

struct parsed {
    parseresult result;
    std::vector<codedtoken> tokens;
    std::vector<uint8_t> extrabuf;
    uint32_t extrabits = 0;
};

// Parses data, then reads the symbols back from the code and splits the extra bits by the
// field widths of each symbol.
parsed parsedata(const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    parsed out;
    std::vector<uint8_t> code(2 * data.size() + 64);
    out.extrabuf.assign(data.size() + 64, 0);
    bitstream cs(code.data(), static_cast<uint32_t>(code.size()));
    bitstream es(out.extrabuf.data(), static_cast<uint32_t>(out.extrabuf.size()));
    chainfinder finder;
    EXPECT_TRUE(finder.setup(data.data(), n));
    _freq model(NSYMBOLS);
    model.setstream(cs);
    model.resetmodel();
    model.resetcoder();
    out.result = parse(data.data(), n, finder, model, es);
    out.extrabits = es.pos();
    EXPECT_FALSE(cs.overrun());
    EXPECT_FALSE(es.overrun());
    if (!out.result.ok)
        return out;

    cs.setpos(0);
    _freq dec(NSYMBOLS);
    dec.setstream(cs);
    dec.startdecode();
    dec.resetmodel();
    uint32_t e = 0;
    auto field = [&](uint32_t k, std::string& s) {
        if (k == 0)
            return;  // a class without bits stores nothing
        if (!s.empty())
            s += '|';
        s += bitsof(out.extrabuf, e, e + k);
        e += k;
    };
    for (;;) {
        const int sym = dec.get();
        EXPECT_GE(sym, 0);
        if (sym < 0)
            break;
        codedtoken t{static_cast<uint32_t>(sym), ""};
        if (t.symbol >= SYM_NEAR2 && t.symbol < SYM_LEN) {
            field(t.symbol - SYM_NEAR2, t.extra);
        } else if (t.symbol >= SYM_LEN) {
            if (t.symbol >= SYM_LONG)
                field(t.symbol - SYM_LONG, t.extra);
            const std::string fbits = bitsof(out.extrabuf, e, e + 4);
            field(4, t.extra);
            const uint32_t fv = static_cast<uint32_t>(std::stoul(fbits, nullptr, 2));
            if (fv)
                field(fv - 1, t.extra);
        }
        out.tokens.push_back(t);
        if (t.symbol == SYM_END)
            break;
    }
    EXPECT_EQ(e, out.extrabits) << "extra bits left over";
    return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<codedtoken> literals(const std::string& s) {
    std::vector<codedtoken> t;
    for (unsigned char c : s)
        t.push_back({c, ""});
    return t;
}

std::vector<codedtoken> cat(std::vector<codedtoken> a, const std::vector<codedtoken>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const codedtoken END{SYM_END, ""};

TEST(Parse, WorkedParses) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<codedtoken> tokens;
    } cases[] = {
        {"abcabcabcd", bytes("abcabcabcd"),
         cat(cat(literals("abc"), {{269, "0010|1"}}), cat(literals("d"), {END}))},
        {"xyAxyBxyD", bytes("xyAxyBxyD"),
         cat(cat(cat(literals("xyA"), {{259, "1"}}), cat(literals("B"), {{257, ""}})),
             cat(literals("D"), {END}))},
        {"21 a", bytes(std::string(21, 'a')), cat(literals("a"), {{282, "00|0001"}, END})},
        {"ab x 16", bytes(std::string("abababababababababababababababab")),
         cat(literals("ab"), {{283, "110|0010|0"}, END})},
        {"empty", {}, {END}},
        {"one byte", bytes("Q"), {{'Q', ""}, END}},
        {"two bytes", bytes("QQ"), {{'Q', ""}, {'Q', ""}, END}},
    };
    for (const auto& c : cases) {
        parsed p = parsedata(c.data);
        ASSERT_TRUE(p.result.ok) << c.name;
        EXPECT_EQ(p.tokens, c.tokens) << c.name;
        EXPECT_EQ(p.result.symbols, c.tokens.size()) << c.name;
    }
}

TEST(Parse, FirstExtraByteOfAbcabcabcd) {
    parsed p = parsedata(bytes("abcabcabcd"));
    EXPECT_EQ(p.extrabits, 5u);
    EXPECT_EQ(p.extrabuf[0], 0x14);
}

TEST(Parse, NoDataCodesEndAlone) {
    parsed p = parsedata({});
    EXPECT_EQ(p.extrabits, 0u);
    EXPECT_EQ(p.tokens, std::vector<codedtoken>{END});
}

// Single tokens: a planned copy of length len at distance dist, after a first match that sets
// prevdist (or none), coded as the symbol and extra bits of the table.
TEST(Parse, WorkedEncodingsOfSingleTokens) {
    const struct {
        uint32_t len, dist;
        bool repeat;  // an earlier match at the same distance makes it prevdist
        uint32_t symbol;
        const char* extra;
    } cases[] = {
        {2, 1, true, 257, ""},
        {2, 1, false, 258, ""},
        {2, 5, false, 260, "01"},
        {2, 255, false, 265, "1111111"},
        {3, 1, false, 266, "0001"},
        {10, 600, false, 273, "1010|001011000"},
        {16, 32767, false, 279, "1111|11111111111111"},
        {17, 40, true, 280, "0000"},
        {18, 2, false, 281, "0|0010|0"},
        {100, 3, true, 286, "010100|0000"},
        {271, 1, false, 287, "1111111|0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.len) + " distance " + std::to_string(c.dist));
        planned d(c.len * 7 + c.dist);
        // Far distances are bridged by a run, so the data stays a few tokens long.
        if (c.dist > 1000)
            d.fresh(c.len).run(c.dist - c.len);
        else
            d.fresh(std::max<uint32_t>(c.dist, 4));
        if (c.repeat)
            d.copy(c.dist, 3).fresh(c.dist > 3 ? c.dist + 1 : 4);
        // A run of one byte repeats itself: a distance smaller than the length.
        d.copy(c.dist, c.len).fresh(3);
        parsed p = parsedata(d.data);
        ASSERT_TRUE(p.result.ok);
        // Find the token of the planned copy: the last match of the parse.
        const codedtoken* last = nullptr;
        for (const codedtoken& t : p.tokens)
            if (t.symbol > SYM_END)
                last = &t;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(*last, (codedtoken{c.symbol, c.extra}));
    }
}

TEST(Parse, LengthTwoBeyond255IsALiteral) {
    for (uint32_t dist : {255u, 256u, 600u}) {
        planned d(dist);
        d.fresh(dist).copy(dist, 2).fresh(3);
        parsed p = parsedata(d.data);
        ASSERT_TRUE(p.result.ok);
        size_t matches = 0;
        for (const codedtoken& t : p.tokens)
            matches += t.symbol > SYM_END;
        EXPECT_EQ(matches, dist <= 255 ? 1u : 0u) << "distance " << dist;
        EXPECT_EQ(p.tokens.size(), d.data.size() + 1 - (dist <= 255 ? 1 : 0));
    }
}

TEST(Parse, LengthTwoAtTheDistanceOfALongMatchBeyond255IsStillALiteral) {
    // A match at distance 600 sets prevdist; a later length-2 match at 600 is a literal, and
    // prevdist stays 600 for the match after it (f = 0).
    planned d(9);
    d.fresh(600).copy(600, 5).fresh(650).copy(600, 2).fresh(50).copy(600, 4).fresh(3);
    parsed p = parsedata(d.data);
    ASSERT_TRUE(p.result.ok);
    std::vector<codedtoken> matches;
    for (const codedtoken& t : p.tokens)
        if (t.symbol > SYM_END)
            matches.push_back(t);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (codedtoken{268, "1010|001011000"}));
    EXPECT_EQ(matches[1], (codedtoken{267, "0000"}));
}

TEST(Parse, ALiteralBetweenMatchesKeepsPrevdist) {
    planned d(4);
    d.fresh(40).copy(7, 3).fresh(9).copy(7, 2).fresh(9).copy(7, 5).fresh(3);
    parsed p = parsedata(d.data);
    std::vector<codedtoken> matches;
    for (const codedtoken& t : p.tokens)
        if (t.symbol > SYM_END)
            matches.push_back(t);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0], (codedtoken{266, "0011|11"}));
    EXPECT_EQ(matches[1], (codedtoken{257, ""}));
    EXPECT_EQ(matches[2], (codedtoken{268, "0000"}));
}

TEST(Parse, NoMatchRunsPastTheData) {
    // 300 equal bytes: literal, 271 at distance 1, then the last 28 at distance 1 (f = 0).
    parsed p = parsedata(std::vector<uint8_t>(300, 7));
    EXPECT_EQ(p.tokens, (std::vector<codedtoken>{{7, ""}, {287, "1111111|0001"}, {283, "100|0000"}, END}));
}

TEST(Parse, EveryPositionIsInsertedInOrder) {
    // A finder that records insertions and never matches.
    struct recorder {
        std::vector<uint32_t> inserted;
        std::vector<uint32_t> searched;
        chainfinder real;
        token findmatch(uint32_t pos, uint32_t cap) {
            searched.push_back(pos);
            return real.findmatch(pos, cap);
        }
        void chaininsert(uint32_t pos) {
            inserted.push_back(pos);
            real.chaininsert(pos);
        }
    };
    std::vector<uint8_t> data = datagen::textbytes(5000, 1);
    const uint32_t n = static_cast<uint32_t>(data.size());
    recorder r;
    ASSERT_TRUE(r.real.setup(data.data(), n));
    std::vector<uint8_t> code(20000), extra(20000);
    bitstream cs(code.data(), 20000), es(extra.data(), 20000);
    _freq model(NSYMBOLS);
    model.setstream(cs);
    model.resetmodel();
    ASSERT_TRUE(parse(data.data(), n, r, model, es).ok);
    ASSERT_EQ(r.inserted.size(), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(r.inserted[i], i);
    EXPECT_LT(r.searched.size(), n / 2);  // text compresses: most positions lie inside matches
}

TEST(Parse, ARefusedSymbolStopsTheParseAndNamesItsPosition) {
    // A model whose total is at the bound codes one more symbol, 'a' (the total is checked before
    // the symbol is counted), and refuses the next: the literal 'b' at 1, or SYM_END after "a".
    const struct {
        const char* data;
        uint32_t pos, symbols;
    } cases[] = {{"ab", 1, 1}, {"a", 1, 1}};
    for (auto c : cases) {
        std::vector<uint8_t> data = bytes(c.data);
        const uint32_t n = static_cast<uint32_t>(data.size());
        std::vector<uint8_t> code(64), extra(64);
        bitstream cs(code.data(), 64), es(extra.data(), 64);
        chainfinder finder;
        ASSERT_TRUE(finder.setup(data.data(), n));
        _freq model(NSYMBOLS);
        model.setstream(cs);
        model.resetmodel();
        for (uint32_t i = model.total(); i < MAXTOTAL; ++i)
            model.update('a');
        parseresult r = parse(data.data(), n, finder, model, es);
        EXPECT_FALSE(r.ok) << c.data;
        EXPECT_EQ(r.pos, c.pos) << c.data;
        EXPECT_EQ(r.symbols, c.symbols) << c.data;
    }
}

}  // namespace
}  // namespace incpack
