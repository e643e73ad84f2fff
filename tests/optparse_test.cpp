// The pass over positions of the optimal parse, with price models of its own (no format): on a
// model whose prices do not depend on the state it finds the least total price (a brute-force
// shortest path says which), also where it frees rows of its ring of states; on a model with state
// (a repeat only after a literal, a match dearer after a match) every token it takes has a price
// in the state it is taken in, and the prices add up to the total it reports; lengths above
// `every`, and above `longevery` where an edge reaches `longfrom`, are only the longest at
// their distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "format/alphabet.h"
#include "lz/candidates.h"
#include "lz/optparse.h"

namespace incpack {
namespace {

constexpr uint32_t WIN = 300;
constexpr uint32_t MAXLEN = 40;

// Prices of a match depend on its length class and distance class only.
price flatmatch(uint32_t len, uint32_t dist) {
    if (dist == 0 || dist > WIN || len < 2 || len > MAXLEN)
        return NOPRICE;
    return BITPRICE * (6 + static_cast<uint32_t>(ilog2(dist)) + static_cast<uint32_t>(ilog2(len))) + len % 3;
}

struct flatmodel {
    static constexpr bool tracksliteral = false;
    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 2; }
    price literal(uint8_t b, const parsestate&) const { return BITPRICE * 8 + b % 5; }
    price rep(uint32_t len, const parsestate& s) const { return flatmatch(len, s.dist); }
    price match(uint32_t len, uint32_t dist, const parsestate&) const { return flatmatch(len, dist); }
    price end(const parsestate&) const { return 3; }
};

// A repeat only right after a literal, and cheap; a new distance dearer right after a match.
struct statemodel {
    static constexpr bool tracksliteral = true;
    uint32_t startdist() const { return 1; }
    uint32_t minmatch() const { return 1; }
    price literal(uint8_t, const parsestate& s) const { return BITPRICE * 9 - (s.afterliteral ? 4 : 0); }
    price rep(uint32_t len, const parsestate& s) const {
        return s.afterliteral && len <= MAXLEN ? BITPRICE * 2 + len : NOPRICE;
    }
    price match(uint32_t len, uint32_t dist, const parsestate& s) const {
        if (dist == s.dist)
            return rep(len, s);
        const price p = flatmatch(std::max(len, 2u), dist);
        return p == NOPRICE ? NOPRICE : p + (s.afterliteral ? 0 : BITPRICE * 3);
    }
    price end(const parsestate& s) const { return s.afterliteral ? 1 : 2; }
};

uint32_t common(const std::vector<uint8_t>& d, uint32_t pos, uint32_t dist, uint32_t cap) {
    uint32_t len = 0;
    while (len < cap && d[pos + len] == d[pos - dist + len])
        ++len;
    return len;
}

// The least total price under flatmodel: a shortest path over positions, every distance in the
// window and every length tried.
uint64_t shortest(const std::vector<uint8_t>& d) {
    const flatmodel m;
    const uint32_t n = static_cast<uint32_t>(d.size());
    std::vector<uint64_t> cost(n + 1, UINT64_MAX);
    cost[0] = 0;
    for (uint32_t p = 0; p < n; ++p) {
        cost[p + 1] = std::min(cost[p + 1], cost[p] + m.literal(d[p], {}));
        const uint32_t cap = std::min(MAXLEN, n - p);
        for (uint32_t dist = 1; dist <= p && dist <= WIN; ++dist) {
            const uint32_t len = common(d, p, dist, cap);
            for (uint32_t l = 2; l <= len; ++l)
                cost[p + l] = std::min(cost[p + l], cost[p] + flatmatch(l, dist));
        }
    }
    return cost[n] + m.end({});
}

// Replays a plan through a model: false when it leaves the data, copies a wrong byte or takes
// a token the model cannot price; otherwise its total price.
template <class Model>
bool replay(const std::vector<uint8_t>& d, const std::vector<token>& plan, const Model& m, uint64_t& sum,
            std::string& why) {
    parsestate s{m.startdist(), true};
    uint32_t pos = 0;
    sum = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const token t = plan[i];
        const std::string at = "token " + std::to_string(i) + " at " + std::to_string(pos);
        if (pos >= d.size()) {
            why = at + ": past the data";
            return false;
        }
        price p;
        if (t.literal()) {
            p = m.literal(d[pos], s);
            s.afterliteral = Model::tracksliteral;
            ++pos;
        } else {
            if (t.dist > pos || t.len > d.size() - pos || common(d, pos, t.dist, t.len) != t.len) {
                why = at + ": not a match";
                return false;
            }
            p = t.dist == s.dist ? m.rep(t.len, s) : m.match(t.len, t.dist, s);
            s = {t.dist, false};
            pos += t.len;
        }
        if (p == NOPRICE) {
            why = at + ": no price";
            return false;
        }
        sum += p;
    }
    if (pos != d.size()) {
        why = "the plan ends at " + std::to_string(pos);
        return false;
    }
    sum += m.end(s);
    return true;
}

using datagen::dataset;
using datagen::kind;
// The kinds of the short data, every kind but four-letter, and of the longer data, four.
const std::vector<kind> ALLBUTFOURLETTER = {kind::random, kind::twoletter, kind::period3, kind::equal,
                                            kind::nearrun, kind::text, kind::audio};
const std::vector<kind> SOMEKINDS = {kind::random, kind::period3, kind::text, kind::equal};
const std::string EQUAL = datagen::name(kind::equal);

std::vector<dataset> datasets(size_t n, const std::vector<kind>& kinds = ALLBUTFOURLETTER) {
    return datagen::datasets(kinds, n, 5);
}

constexpr bintreelimits EXACT = {WIN, MAXLEN, 1u << 20, MAXLEN, false};

TEST(OptimalPass, FindsTheLeastTotalPriceOnAStatelessModel) {
    // Short data (the ring of states never fills) and data of several rings' worth (the pass
    // frees rows at the node every state descends from, which loses nothing), then the empty
    // and the one-byte data. On all-equal bytes, parses at distances of one class cost the same
    // and never meet: there the pass cuts at a position once per ring, which may cost a token
    // that would have spanned it.
    struct size { size_t n; const std::vector<kind>& kinds; };
    for (const size s : {size{1500, ALLBUTFOURLETTER}, size{4 * OPTCHUNK + 700, SOMEKINDS}})
        for (const dataset& ds : datasets(s.n, s.kinds)) {
            const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
            candidatelists c;
            ASSERT_TRUE(c.gather(ds.bytes.data(), n, EXACT));
            uint64_t total = 0, replayed = 0;
            const std::vector<token> plan =
                optimalpass(ds.bytes.data(), n, c, flatmodel{}, {MAXLEN, MAXLEN}, &total);
            std::string why;
            ASSERT_TRUE(replay(ds.bytes, plan, flatmodel{}, replayed, why)) << ds.name << ": " << why;
            EXPECT_EQ(replayed, total) << ds.name;
            const uint64_t least = shortest(ds.bytes);
            if (ds.name != EQUAL || n < OPTCHUNK) {
                EXPECT_EQ(total, least) << ds.name << ", " << n << " bytes";
            } else {
                const uint64_t cuts = n / OPTCHUNK;
                EXPECT_GE(total, least) << ds.name;
                EXPECT_LE(total, least + cuts * MAXLEN * (BITPRICE * 8 + 5)) << ds.name;
            }
        }
    for (const std::vector<uint8_t>& d : {std::vector<uint8_t>{}, std::vector<uint8_t>{7}}) {
        candidatelists c;
        ASSERT_TRUE(c.gather(d.data(), static_cast<uint32_t>(d.size()), EXACT));
        uint64_t total = 0;
        const auto plan = optimalpass(d.data(), static_cast<uint32_t>(d.size()), c, flatmodel{},
                                      {MAXLEN, MAXLEN}, &total);
        EXPECT_EQ(plan.size(), d.size());
        EXPECT_EQ(total, shortest(d));
    }
}

TEST(OptimalPass, TakesOnlyTokensTheStateAllowsAndReportsTheirSum) {
    for (const dataset& ds : datasets(4 * OPTCHUNK + 1000, SOMEKINDS)) {
        const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
        candidatelists c;
        ASSERT_TRUE(c.gather(ds.bytes.data(), n, {WIN, MAXLEN, 32, MAXLEN, true}));
        uint64_t total = 0, replayed = 0;
        const std::vector<token> plan =
            optimalpass(ds.bytes.data(), n, c, statemodel{}, {MAXLEN, MAXLEN}, &total);
        std::string why;
        ASSERT_TRUE(replay(ds.bytes, plan, statemodel{}, replayed, why)) << ds.name << ": " << why;
        EXPECT_EQ(replayed, total) << ds.name;
        // The same data and model give the same plan, also with the lists searched as it goes.
        EXPECT_EQ(optimalpass(ds.bytes.data(), n, c, statemodel{}, {MAXLEN, MAXLEN}), plan) << ds.name;
        candidatestream stream;
        ASSERT_TRUE(stream.setup(ds.bytes.data(), n, {WIN, MAXLEN, 32, MAXLEN, true}));
        EXPECT_EQ(optimalpass(ds.bytes.data(), n, stream, statemodel{}, {MAXLEN, MAXLEN}), plan) << ds.name;
    }
}

TEST(OptimalPass, LengthsAboveEveryAreTheLongestAtTheirDistance) {
    // Above `every` everywhere; and above `longevery` only at positions with an edge of
    // `longfrom` bytes or more (the lists are exact, so their longest pair is the longest edge),
    // while other positions try every length.
    struct bound {
        optlimits lim;
        uint32_t every;  // the length above which a token must be the longest at its distance
        bool longonly;   // ... only at positions with an edge of lim.longfrom bytes or more
    };
    const bound table[] = {{{MAXLEN, 6}, 6, false}, {{MAXLEN, MAXLEN, 12, 3}, 3, true}};
    for (const bound& b : table) {
        uint32_t bounded = 0;  // tokens the bound applies to
        for (const dataset& ds : datasets(3000)) {
            const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
            candidatelists c;
            ASSERT_TRUE(c.gather(ds.bytes.data(), n, EXACT));
            const std::vector<token> plan = optimalpass(ds.bytes.data(), n, c, flatmodel{}, b.lim);
            uint64_t sum = 0;
            std::string why;
            ASSERT_TRUE(replay(ds.bytes, plan, flatmodel{}, sum, why)) << ds.name << ": " << why;
            uint32_t pos = 0;
            for (const token& t : plan) {
                const auto list = c.at(pos);
                const bool longedge = !list.empty() && std::min(list.back().len, n - pos) >= b.lim.longfrom;
                if (t.len > b.every && (!b.longonly || longedge)) {
                    ++bounded;
                    ASSERT_EQ(t.len, common(ds.bytes, pos, t.dist, std::min(MAXLEN, n - pos)))
                        << ds.name << ", position " << pos;
                }
                pos += t.literal() ? 1 : t.len;
            }
        }
        EXPECT_GT(bounded, 0u) << "every " << b.lim.every << ", longevery " << b.lim.longevery;
    }
}

}  // namespace
}  // namespace incpack
