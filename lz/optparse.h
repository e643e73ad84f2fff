// optparse: one pass of the optimal parse, for any format. Given the match candidates of every
// position and a price model (the prices of a format's tokens, usually taken from the
// statistics of the previous pass), it finds the token sequence of least total price by a
// forward pass over the positions.
//
// States: each position keeps up to STATES states, the cheapest ways found to reach it, one per
// key: the distance of the last match and, when the model asks for it (tracksliteral), whether
// the last token was a literal. A repeated distance is nearly free in the formats, so keeping
// several recent distances alive lets a later repeat find its distance.
//
// Edges out of every state at p: the literal; the repeat at the state's distance at every
// length the data allows; and from the cheapest state (per literal flag, when it is tracked)
// the candidate pairs at every length, each with its nearest distance. Lengths above `every`
// are tried only at the longest length of a candidate or of the repeat, which bounds the work
// on long matches. The search (the candidates) is apart from the prices: a format supplies only
// the model.
//
// Model, the interface a format implements (prices in units of 1/16 bit, NOPRICE for a token
// the format cannot code there):
//   static constexpr bool tracksliteral;
//   uint32_t startdist() const;              the last distance before the first token
//   uint32_t minmatch() const;               the shortest match length
//   price literal(uint8_t byte, const parsestate&) const;
//   price rep(uint32_t len, const parsestate&) const;          a match at the state's distance
//   price match(uint32_t len, uint32_t dist, const parsestate&) const;
//   price end(const parsestate&) const;      the end of the data after this state
// The result is deterministic: ties keep the state found first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "lz/candidates.h"
#include "lz/fastfinder.h"
#include "lz/tokens.h"

namespace incpack {

using price = uint32_t;
inline constexpr price NOPRICE = UINT32_MAX;
inline constexpr price BITPRICE = 16;  // the price of one bit

// The price of an event of probability count / total (both at least 1).
inline price priceof(double count, double total) {
    return static_cast<price>(std::lround(BITPRICE * std::log2(total / count)));
}

struct parsestate {
    uint32_t dist = 0;          // the distance of the last match (the model's start value first)
    bool afterliteral = false;  // the last token was a literal (only when tracksliteral)
};

struct optlimits {
    uint32_t maxlen = 0;  // the longest match
    uint32_t every = 0;   // lengths up to this are all tried
};

// The longest data a pass takes: its prices stay within 32 bits.
inline constexpr uint32_t OPTMAXBYTES = 1u << 24;

namespace optdetail {

inline constexpr uint32_t STATES = 4;
inline constexpr uint32_t LENBITS = 24;
inline constexpr uint32_t LENMASK = (1u << LENBITS) - 1;

struct slot {
    price cost = NOPRICE;
    uint32_t dist = 0;
    uint32_t link = 0;  // token length (0: literal) | source slot << 24 | after-literal << 27
    parsestate state() const { return {dist, ((link >> 27) & 1) != 0}; }
};

template <bool tracksliteral>
inline void relax(slot* row, price cost, uint32_t dist, bool lit, uint32_t len, uint32_t from) {
    const bool key = tracksliteral && lit;
    uint32_t worst = 0;
    for (uint32_t k = 0; k < STATES; ++k) {
        slot& s = row[k];
        if (s.cost == NOPRICE) {
            s = {cost, dist, len | from << LENBITS | uint32_t{lit} << 27};
            return;
        }
        if (s.dist == dist && (!tracksliteral || (((s.link >> 27) & 1) != 0) == key)) {
            if (cost < s.cost)
                s = {cost, dist, len | from << LENBITS | uint32_t{lit} << 27};
            return;
        }
        if (s.cost > row[worst].cost)
            worst = k;
    }
    if (cost < row[worst].cost)
        row[worst] = {cost, dist, len | from << LENBITS | uint32_t{lit} << 27};
}

}  // namespace optdetail

// One pass over the n bytes (n <= OPTMAXBYTES, lim.maxlen < 2^24): the cheapest token sequence
// under the model, covering the data exactly. `total`, when given, receives its price (end
// included). Returns an empty plan, for n > 0, when memory runs out.
template <class Model>
std::vector<token> optimalpass(const uint8_t* data, uint32_t n, const candidatelists& cands,
                               const Model& model, const optlimits& lim, uint64_t* total = nullptr) {
    using namespace optdetail;
    constexpr bool T = Model::tracksliteral;
    std::vector<slot> st;
    std::vector<token> plan;
    try {
        st.assign((static_cast<size_t>(n) + 1) * STATES, slot{});
    } catch (const std::bad_alloc&) {
        return plan;
    }
    st[0] = {0, model.startdist(), uint32_t{1} << 27};
    const uint32_t minlen = model.minmatch();
    for (uint32_t p = 0; p < n; ++p) {
        slot* row = &st[static_cast<size_t>(p) * STATES];
        const uint32_t cap = std::min(lim.maxlen, n - p);
        uint32_t bestk[2] = {STATES, STATES};  // the cheapest state after a match, a literal
        for (uint32_t k = 0; k < STATES && row[k].cost != NOPRICE; ++k) {
            const slot here = row[k];
            const parsestate s = here.state();
            const uint32_t b = T && s.afterliteral ? 1 : 0;
            if (bestk[b] == STATES || here.cost < row[bestk[b]].cost)
                bestk[b] = k;
            relax<T>(row + STATES, here.cost + model.literal(data[p], s), s.dist, true, 0, k);
            const uint32_t d = s.dist;
            if (d == 0 || d > p)
                continue;
            const uint32_t L = matchlength(data + p, data + p - d, 0, cap);
            for (uint32_t l = minlen; l <= L; ++l) {
                if (l > lim.every && l != L)
                    l = L;
                const price pr = model.rep(l, s);
                if (pr == NOPRICE)
                    break;
                relax<T>(row + static_cast<size_t>(l) * STATES, here.cost + pr, d, false, l, k);
            }
        }
        const auto list = cands.at(p);
        if (list.empty())
            continue;
        for (uint32_t k : bestk) {
            if (k == STATES)
                continue;
            const slot here = row[k];
            const parsestate s = here.state();
            uint32_t from = minlen;
            for (const candidate& c : list) {
                const uint32_t top = std::min(c.len, cap);
                for (uint32_t l = from; l <= top; ++l) {
                    if (l > lim.every && l != top)
                        l = top;
                    const price pr = model.match(l, c.dist, s);
                    if (pr != NOPRICE)
                        relax<T>(row + static_cast<size_t>(l) * STATES, here.cost + pr, c.dist, false,
                                 l, k);
                }
                from = std::max(from, top + 1);
            }
        }
    }

    const slot* last = &st[static_cast<size_t>(n) * STATES];
    uint32_t k = 0;
    uint64_t best = UINT64_MAX;
    for (uint32_t i = 0; i < STATES && last[i].cost != NOPRICE; ++i) {
        const uint64_t c = uint64_t{last[i].cost} + model.end(last[i].state());
        if (c < best) {
            best = c;
            k = i;
        }
    }
    if (total)
        *total = best;
    try {
        for (uint32_t p = n; p > 0;) {
            const slot& s = st[static_cast<size_t>(p) * STATES + k];
            const uint32_t len = s.link & LENMASK;
            plan.push_back(len == 0 ? token{} : token{len, s.dist});
            p -= len == 0 ? 1 : len;
            k = (s.link >> LENBITS) & 7;
        }
    } catch (const std::bad_alloc&) {
        plan.clear();
        return plan;
    }
    std::reverse(plan.begin(), plan.end());
    return plan;
}

}  // namespace incpack
