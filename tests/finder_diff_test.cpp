// The tree finder against the plain chain walk: the same answer at every search, on random data
// and on the inputs that make chains long, and byte for byte the same compressor output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bits/bitstream.h"
#include "driver/pack.h"
#include "datagen/datagen.h"
#include "lz/bintree.h"
#include "lz/matchfinder.h"
#include "verify/incfile.h"

namespace incpack {
namespace {

using datagen::kind;

uint32_t size32(const std::vector<uint8_t>& d) { return static_cast<uint32_t>(d.size()); }

// Both finders behind the parse's two calls: every search is put to both and the answers
// compared; the parse goes on with the reference's answer.
struct pairfinder {
    chainfinder reference;
    bintreefinder fast;
    uint32_t searches = 0;
    uint32_t mismatches = 0;
    std::string first;  // the first mismatch, for the failure message

    bool setup(const uint8_t* data, uint32_t n) {
        return reference.setup(data, n) && fast.setup(data, n);
    }
    token findmatch(uint32_t pos, uint32_t cap) {
        const token want = reference.findmatch(pos, cap);
        const token got = fast.findmatch(pos, cap);
        ++searches;
        if (!(got == want) && mismatches++ == 0) {
            first = "at " + std::to_string(pos) + " cap " + std::to_string(cap) + ": reference (" +
                    std::to_string(want.len) + ", " + std::to_string(want.dist) + "), fast (" +
                    std::to_string(got.len) + ", " + std::to_string(got.dist) + ")";
        }
        return want;
    }
    void chaininsert(uint32_t pos) {
        reference.chaininsert(pos);
        fast.chaininsert(pos);
    }
};

// The parse's calls without the coder: a search at each token start, then every position the
// token covers inserted in order. As in parse(), a match is a token unless it has length 2 and
// lies farther back than MAXNEAR2, which makes the token a literal.
void parseorder(pairfinder& f, const std::vector<uint8_t>& d) {
    const uint32_t n = size32(d);
    uint32_t pos = 0;
    while (pos < n) {
        const token m = f.findmatch(pos, std::min(MAXMATCH, n - pos));
        const uint32_t len = (m.len == 0 || (m.len == 2 && m.dist > MAXNEAR2)) ? 1 : m.len;
        for (uint32_t i = 0; i < len; ++i)
            f.chaininsert(pos + i);
        pos += len;
    }
}

struct hardcase {
    kind k;
    uint32_t size;
    uint32_t seed;
};

// Every case runs past the window, so that eviction and cached walks that leave the window
// both happen; the sizes of the long-chain cases keep the chain walk's work (about a window's
// worth of comparisons per byte) within reach of the sanitizer build.
TEST(FinderDiff, SameAnswerAtEverySearchInTheParseOrder) {
    const hardcase cases[] = {
        {kind::random, 100000, 1},  {kind::twoletter, 100000, 2}, {kind::fourletter, 100000, 3},
        {kind::period3, 70000, 4},  {kind::nearrun, 40000, 5},    {kind::text, 100000, 6},
        {kind::audio, 100000, 7},   {kind::equal, 34000, 8},
    };
    for (const hardcase& c : cases) {
        SCOPED_TRACE(datagen::name(c.k));
        const std::vector<uint8_t> d = datagen::make(c.k, c.size, c.seed);
        pairfinder f;
        ASSERT_TRUE(f.setup(d.data(), size32(d)));
        parseorder(f, d);
        EXPECT_GT(f.searches, 0u);
        EXPECT_EQ(f.mismatches, 0u) << f.first;
    }
}

// Inputs built to change character, so that a key's tree and its cached walk go from one shape
// to another: long runs broken by noise, periods of 1 to 6 bytes that shift, two alphabets
// taking turns, and data that ends in the middle of a long run (the last MAXMATCH positions
// compare suffixes shorter than MAXMATCH, which sort before the longer ones they start).
TEST(FinderDiff, SameAnswerWhenTheDataChangesCharacter) {
    std::mt19937 rng(31);
    std::vector<uint8_t> d;
    auto add = [&](kind k, uint32_t size) {
        for (uint8_t b : datagen::make(k, size, static_cast<uint32_t>(rng())))
            d.push_back(b);
    };
    add(kind::equal, 1000);
    add(kind::nearrun, 12000);
    add(kind::period3, 12000);
    add(kind::twoletter, 8000);
    add(kind::equal, 3000);
    for (int i = 0; i < 160; ++i) {
        const uint32_t period = 1 + rng() % 6, len = 50 + rng() % 350;
        uint8_t pat[6];
        for (auto& b : pat)
            b = static_cast<uint8_t>('a' + rng() % 3);
        for (uint32_t j = 0; j < len; ++j)
            d.push_back(pat[j % period]);
        d.push_back(static_cast<uint8_t>(rng()));
    }
    add(kind::text, 8000);
    add(kind::nearrun, 4000);
    d.resize(d.size() + 700, 'a');
    pairfinder f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    parseorder(f, d);
    EXPECT_EQ(f.mismatches, 0u) << f.first;
}

// Searches at positions drawn at random, with the full cap or a smaller one; the positions in
// between are only inserted. The tree finder must cut its lengths exactly as the chain walk
// does, and its trees must stay right whatever the searches' caps were.
TEST(FinderDiff, SameAnswerUnderRandomCaps) {
    const struct {
        kind k;
        uint32_t size;
        uint32_t every;  // one search in this many positions, on average
    } cases[] = {
        {kind::random, 60000, 1},  {kind::text, 50000, 2},     {kind::twoletter, 45000, 8},
        {kind::period3, 45000, 96}, {kind::nearrun, 36000, 256}, {kind::equal, 34000, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(datagen::name(c.k));
        std::vector<uint8_t> d = datagen::make(c.k, c.size, 12);
        const uint8_t fill = d[0];
        d.resize(d.size() + 400, fill);  // a run at the end: the last caps shrink to 1
        const uint32_t n = size32(d);
        pairfinder f;
        ASSERT_TRUE(f.setup(d.data(), n));
        std::mt19937 rng(21);
        for (uint32_t p = 0; p < n; ++p) {
            if (rng() % c.every == 0 || p + 40 > n) {
                const uint32_t full = std::min(MAXMATCH, n - p);
                const uint32_t cap = rng() % 2 ? static_cast<uint32_t>(rng() % (full + 1)) : full;
                f.findmatch(p, cap);
            }
            f.chaininsert(p);
        }
        EXPECT_GT(f.searches, 0u);
        EXPECT_EQ(f.mismatches, 0u) << f.first;
    }
}

struct packed {
    packresult r;
    std::string console;
    std::string inc;
};

packed packwith(const std::vector<uint8_t>& d, finderkind finder) {
    bitstream c, e, m;
    std::ostringstream out;
    packed p{pack(d.data(), size32(d), out, {c, e, m}, {}, finder), "", ""};
    p.console = out.str();
    if (p.r.status == packstatus::clean)
        p.inc = formatinc(p.r.start, p.r.merged.data(), static_cast<uint32_t>(p.r.merged.size()));
    return p;
}

// The whole compressor with either finder: the same status, counts, start value, merged bytes
// and comp.inc text, also where the encoder steers around a symbol it cannot code.
TEST(FinderDiff, PackOutputIsByteIdentical) {
    const struct {
        kind k;
        uint32_t size;
        uint32_t seed;
        std::optional<packstatus> status;  // what both must give, if it is known
    } cases[] = {
        {kind::twoletter, 70000, 41, packstatus::clean},
        {kind::period3, 50000, 42, packstatus::clean},
        {kind::nearrun, 36000, 43, packstatus::clean},
        {kind::text, 70000, 44, packstatus::clean},
        {kind::audio, 30000, 45, std::nullopt},  // its samples go through floating point
        {kind::equal, 34000, 46, packstatus::clean},
        {kind::random, 20000, 47, packstatus::clean},
        // The greedy parse meets an empty interval at SYM_END: with a total this large its single
        // count can round to nothing. The steered parse's search takes the finder's answers.
        {kind::random, 70000, 47, packstatus::clean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(datagen::name(c.k)) + " " + std::to_string(c.size));
        const std::vector<uint8_t> d = datagen::make(c.k, c.size, c.seed);
        const packed want = packwith(d, finderkind::reference);
        const packed got = packwith(d, finderkind::fast);
        EXPECT_EQ(got.r.status, want.r.status);
        EXPECT_EQ(got.r.refusedat, want.r.refusedat);
        EXPECT_EQ(got.r.symbols, want.r.symbols);
        EXPECT_EQ(got.r.decoded, want.r.decoded);
        EXPECT_EQ(got.r.start, want.r.start);
        EXPECT_EQ(got.r.codebits, want.r.codebits);
        EXPECT_EQ(got.r.extrabits, want.r.extrabits);
        EXPECT_EQ(got.r.mergedbits, want.r.mergedbits);
        EXPECT_TRUE(got.r.merged == want.r.merged);
        EXPECT_EQ(got.console, want.console);
        EXPECT_EQ(got.inc, want.inc);
        if (c.status) {
            EXPECT_EQ(want.r.status, *c.status);
        }
    }
}

}  // namespace
}  // namespace incpack
