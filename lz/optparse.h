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
// on long matches; where the longest of these edges out of a position reaches `longfrom`,
// lengths above `longevery` are: on long repeats every position is inside a long match, and
// the end of a long match is what there is to choose. The search (the candidates) is apart
// from the prices: a format supplies only the model.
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
// A candidate may lie at the state's own distance: where the format codes that match as the
// repeat, match() can say NOPRICE there, since the repeat's edge is taken anyway.
// The result is deterministic: ties keep the state found first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "lz/candidates.h"
#include "lz/matchlength.h"
#include "lz/token.h"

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
    uint32_t maxlen = 0;     // the longest match
    uint32_t every = 0;      // lengths up to this are all tried
    uint32_t longfrom = 0;   // at a position with an edge this long (0: at none) ...
    uint32_t longevery = 0;  // ... only those up to this
};

// The longest data a pass takes: its prices stay within 32 bits.
inline constexpr uint32_t OPTMAXBYTES = 1u << 24;
// About the positions whose states a pass keeps at a time.
inline constexpr uint32_t OPTCHUNK = 1u << 12;

namespace optdetail {

inline constexpr uint32_t STATES = 4;
// A state dearer than the cheapest of its position by more than this (64 bits) may be dropped
// when the pass frees its rows: no later token can make up for it.
inline constexpr price DROPPRICE = 64 * BITPRICE;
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
//
// Memory stays bounded: the states live in a ring of rows for about OPTCHUNK positions (and the
// longest match after them). When the ring is full, the tokens up to the last node that every
// live state descends from are final (no later choice can change them) and leave the ring.
// Only when no such node lies inside the ring (parses that stay apart for OPTCHUNK positions)
// is the cheapest state at the current position taken as final, and the others dropped.
//
// cands: a candidatelists (kept lists), or a candidatestream set up afresh for this pass (its
// lists are searched as the pass goes: at() is asked for every position once, in order).
template <class Model, class Cands>
std::vector<token> optimalpass(const uint8_t* data, uint32_t n, Cands& cands, const Model& model,
                               const optlimits& lim, uint64_t* total = nullptr) {
    using namespace optdetail;
    constexpr bool T = Model::tracksliteral;
    const uint32_t reach = std::min(lim.maxlen, n);  // the farthest an edge goes ahead
    uint32_t ring = 1;
    while (ring <= std::min(n, OPTCHUNK) + reach)
        ring *= 2;
    const uint32_t mask = ring - 1;
    std::vector<slot> st;
    std::vector<uint32_t> stamp, meets;  // per node: the search that saw it, where it meets
    std::vector<token> plan, piece;
    std::vector<uint32_t> walked, frontier;  // a walk's nodes; the meeting row of live states
    try {
        st.assign(static_cast<size_t>(ring) * STATES, slot{});
        stamp.assign(static_cast<size_t>(ring) * STATES, 0);
        meets.assign(static_cast<size_t>(ring) * STATES, 0);
        walked.reserve(static_cast<size_t>(ring) * STATES);  // a walk sees each node once
        frontier.reserve(static_cast<size_t>(reach + 1) * STATES);
    } catch (const std::bad_alloc&) {
        return plan;
    }
    auto row = [&](uint32_t p) { return &st[static_cast<size_t>(p & mask) * STATES]; };
    auto node = [&](uint32_t p, uint32_t k) { return static_cast<size_t>(p & mask) * STATES + k; };
    auto from = [&](uint32_t& p, uint32_t& k) {  // one token back along the links
        const slot& s = row(p)[k];
        const uint32_t len = s.link & LENMASK;
        p -= len == 0 ? 1 : len;
        k = (s.link >> LENBITS) & 7;
    };
    const uint32_t minlen = model.minmatch();
    uint64_t sum = 0;
    uint32_t base = 0, epoch = 0;  // the tokens before base are final; its node is the root
    row(0)[0] = {0, model.startdist(), uint32_t{1} << 27};

    // Makes the tokens from base to node (to, k) final and that node the root.
    auto commit = [&](uint32_t to, uint32_t k) -> bool {
        try {
            piece.clear();
            for (uint32_t p = to, j = k; p > base;) {
                const slot& s = row(p)[j];
                const uint32_t len = s.link & LENMASK;
                piece.push_back(len == 0 ? token{} : token{len, s.dist});
                from(p, j);
            }
            plan.insert(plan.end(), piece.rbegin(), piece.rend());
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (uint32_t p = base; p < to; ++p)
            std::fill_n(row(p), STATES, slot{});
        base = to;
        return true;
    };
    // Frees rows before processing p. Every live state (rows p .. p + reach - 1) is followed back
    // until it meets the path of the cheapest state at p; the latest node that all of them
    // meet, leaving out states dearer than their row's cheapest by more than DROPPRICE, becomes
    // the root (and those dearer ones that do not descend from it are dropped). When that node
    // is still too far back, the cheapest state at p becomes the root alone.
    auto advance = [&](uint32_t p) -> bool {
        if (row(p)[0].cost == NOPRICE)
            return false;  // nothing reaches p (a model that prices no literal there)
        ++epoch;
        uint32_t ka = 0;
        for (uint32_t k = 1; k < STATES && row(p)[k].cost != NOPRICE; ++k)
            if (row(p)[k].cost < row(p)[ka].cost)
                ka = k;
        for (uint32_t rr = p, kk = ka;;) {
            const size_t at = node(rr, kk);
            stamp[at] = epoch;
            meets[at] = rr;
            if (rr == base)
                break;
            from(rr, kk);
        }
        // Rows up to p + reach - 1 can hold states now (row p + reach is still an old row).
        const uint32_t last = std::min(p + reach - 1, n);
        frontier.assign(static_cast<size_t>(last - p + 1) * STATES, 0);  // within its room
        uint32_t q = p;
        for (uint32_t r = p; r <= last; ++r) {
            price cheapest = NOPRICE;
            for (uint32_t k = 0; k < STATES && row(r)[k].cost != NOPRICE; ++k)
                cheapest = std::min(cheapest, row(r)[k].cost);
            for (uint32_t k = 0; k < STATES && row(r)[k].cost != NOPRICE; ++k) {
                uint32_t rr = r, kk = k, meet = 0;
                walked.clear();
                for (;;) {
                    const size_t at = node(rr, kk);
                    if (stamp[at] == epoch) {
                        meet = meets[at];
                        break;
                    }
                    stamp[at] = epoch;
                    walked.push_back(static_cast<uint32_t>(at));
                    from(rr, kk);
                }
                for (const uint32_t at : walked)
                    meets[at] = meet;
                frontier[static_cast<size_t>(r - p) * STATES + k] = meet;
                if (row(r)[k].cost - cheapest <= DROPPRICE)
                    q = std::min(q, meet);
            }
        }
        if (q > base) {
            uint32_t qk = ka;  // the cheapest path's node at row q
            for (uint32_t pr = p; pr > q;)
                from(pr, qk);
            const price c = row(q)[qk].cost;
            if (!commit(q, qk))
                return false;
            sum += c;
            for (uint32_t r = p; r <= last; ++r) {
                slot* w = row(r);
                uint32_t kept = 0;
                for (uint32_t k = 0; k < STATES && w[k].cost != NOPRICE; ++k)
                    if (frontier[static_cast<size_t>(r - p) * STATES + k] >= q) {
                        w[kept] = w[k];
                        w[kept++].cost -= c;
                    }
                std::fill(w + kept, w + STATES, slot{});
            }
        }
        if (p + reach < base + ring)
            return true;
        // No common node near enough: the cheapest state at p becomes the root alone.
        uint32_t kc = 0;
        for (uint32_t k = 1; k < STATES && row(p)[k].cost != NOPRICE; ++k)
            if (row(p)[k].cost < row(p)[kc].cost)
                kc = k;
        const slot keep = row(p)[kc];
        if (!commit(p, kc))
            return false;
        sum += keep.cost;
        for (uint32_t r = p; r <= last; ++r)
            std::fill_n(row(r), STATES, slot{});
        row(p)[0] = {0, keep.dist, keep.link & (uint32_t{1} << 27)};
        return true;
    };

    for (uint32_t p = 0; p < n; ++p) {
        if (p + reach >= base + ring && !advance(p))
            return {};
        slot* here_row = row(p);
        const uint32_t cap = std::min(lim.maxlen, n - p);
        // The longest edge out of p, of the states' repeats and the candidates, says up to which
        // length all are tried.
        const auto list = cands.at(p);
        uint32_t replen[STATES] = {};
        uint32_t longest = list.empty() ? 0 : std::min(list.back().len, cap);
        for (uint32_t k = 0; k < STATES && here_row[k].cost != NOPRICE; ++k) {
            const uint32_t d = here_row[k].dist;
            if (d != 0 && d <= p)
                longest = std::max(longest, replen[k] = matchlength(data + p, data + p - d, 0, cap));
        }
        const uint32_t every = lim.longfrom != 0 && longest >= lim.longfrom ? lim.longevery : lim.every;
        uint32_t bestk[2] = {STATES, STATES};  // the cheapest state after a match, a literal
        for (uint32_t k = 0; k < STATES && here_row[k].cost != NOPRICE; ++k) {
            const slot here = here_row[k];
            const parsestate s = here.state();
            const uint32_t b = T && s.afterliteral ? 1 : 0;
            if (bestk[b] == STATES || here.cost < here_row[bestk[b]].cost)
                bestk[b] = k;
            const price lit = model.literal(data[p], s);
            if (lit != NOPRICE)
                relax<T>(row(p + 1), here.cost + lit, s.dist, true, 0, k);
            const uint32_t d = s.dist;
            const uint32_t L = replen[k];
            for (uint32_t l = minlen; l <= L; ++l) {
                if (l > every && l != L)
                    l = L;
                const price pr = model.rep(l, s);
                if (pr == NOPRICE)
                    break;
                relax<T>(row(p + l), here.cost + pr, d, false, l, k);
            }
        }
        if (list.empty())
            continue;
        for (uint32_t k : bestk) {
            if (k == STATES)
                continue;
            const slot here = here_row[k];
            const parsestate s = here.state();
            uint32_t lo = minlen;
            for (const token& c : list) {
                const uint32_t top = std::min(c.len, cap);
                for (uint32_t l = lo; l <= top; ++l) {
                    if (l > every && l != top)
                        l = top;
                    const price pr = model.match(l, c.dist, s);
                    if (pr != NOPRICE)
                        relax<T>(row(p + l), here.cost + pr, c.dist, false, l, k);
                }
                lo = std::max(lo, top + 1);
            }
        }
    }

    // The cheapest state at the end, with the end's price.
    const slot* last = row(n);
    uint32_t k = 0;
    uint64_t best = UINT64_MAX;
    for (uint32_t i = 0; i < STATES && last[i].cost != NOPRICE; ++i) {
        const uint64_t c = uint64_t{last[i].cost} + model.end(last[i].state());
        if (c < best) {
            best = c;
            k = i;
        }
    }
    if (best == UINT64_MAX || !commit(n, k))
        return {};  // no way through (a model that prices nothing there), or no memory
    if (total)
        *total = sum + best;
    return plan;
}

}  // namespace incpack
