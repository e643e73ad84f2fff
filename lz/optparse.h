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

enum class passstatus {
    ok,
    noway,     // the model prices no way through the data
    nomemory,  // memory ran out
};

struct passresult {
    passstatus status = passstatus::nomemory;
    std::vector<token> plan;  // when ok: covers the data exactly
    uint64_t total = 0;       // its price, the end included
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
// under the model, covering the data exactly, handed to sink(const token&) in order as its
// tokens become final (so no plan need be kept). `total`, when given, receives its price (end
// included). On noway or nomemory the tokens handed out so far are no plan; a sink that throws
// std::bad_alloc ends the pass with nomemory.
//
// Memory stays bounded: the states live in a ring of rows for about OPTCHUNK positions (and the
// longest match after them). When the ring is full, the tokens up to the last node that every
// live state descends from are final (no later choice can change them) and leave the ring.
// Only when no such node lies inside the ring (parses that stay apart for OPTCHUNK positions)
// is the cheapest state at the current position taken as final, and the others dropped.
//
// cands: a candidatelists (kept lists), or a candidatestream set up afresh for this pass (its
// lists are searched as the pass goes: at() is asked for every position once, in order).
template <class Model, class Cands, class Sink>
passstatus optimalpass(const uint8_t* data, uint32_t n, Cands& cands, const Model& model, const optlimits& lim,
                       Sink&& sink, uint64_t* total = nullptr) {
    using namespace optdetail;
    constexpr bool T = Model::tracksliteral;
    const uint32_t reach = std::min(lim.maxlen, n);  // the farthest an edge goes ahead
    uint32_t ring = 1;
    while (ring <= std::min(n, OPTCHUNK) + reach)
        ring *= 2;
    const uint32_t mask = ring - 1;
    std::vector<slot> st;
    std::vector<uint32_t> stamp, meets;  // per node: the search that saw it, where it meets
    std::vector<token> piece;
    std::vector<uint32_t> walked, frontier;  // a walk's nodes; the meeting row of live states
    try {
        st.assign(static_cast<size_t>(ring) * STATES, slot{});
        stamp.assign(static_cast<size_t>(ring) * STATES, 0);
        meets.assign(static_cast<size_t>(ring) * STATES, 0);
        walked.reserve(static_cast<size_t>(ring) * STATES);  // a walk sees each node once
        frontier.reserve(static_cast<size_t>(reach + 1) * STATES);
    } catch (const std::bad_alloc&) {
        return passstatus::nomemory;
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
            for (auto t = piece.rbegin(); t != piece.rend(); ++t)
                sink(*t);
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
    auto advance = [&](uint32_t p, bool& none) -> bool {
        none = row(p)[0].cost == NOPRICE;  // nothing reaches p (a model that prices no literal there)
        if (none)
            return false;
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

    bool stuck = false;  // advance() failed because nothing reaches p, not for memory
    for (uint32_t p = 0; p < n; ++p) {
        if (p + reach >= base + ring && !advance(p, stuck))
            return stuck ? passstatus::noway : passstatus::nomemory;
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
    if (best == UINT64_MAX)
        return passstatus::noway;  // a model that prices nothing there
    if (!commit(n, k))
        return passstatus::nomemory;
    if (total)
        *total = sum + best;
    return passstatus::ok;
}

// The same pass keeping its plan: empty, for n > 0, when there is no way through or memory runs
// out (the passes of format 1's best parse need no more than that).
template <class Model, class Cands>
std::vector<token> optimalpass(const uint8_t* data, uint32_t n, Cands& cands, const Model& model,
                               const optlimits& lim, uint64_t* total = nullptr) {
    std::vector<token> plan;
    const passstatus st =
        optimalpass(data, n, cands, model, lim, [&](const token& t) { plan.push_back(t); }, total);
    if (st != passstatus::ok)
        plan.clear();
    return plan;
}


// adaptivepass: the parse priced with the adaptive coder's own state along each path, for a
// coder whose probabilities move with every decision (format 2). Where optimalpass prices every
// token from one table of prices for the whole pass, here every kept way to reach a position (an
// arrival) carries the model's table as the coder would hold it at that point of that path, and
// each edge out of it is priced from that table.
//
// Arrivals: each position keeps up to `width` of them, one per key (the last distance and
// whether the last token was a literal), the cheapest found for each; when it is processed,
// those dearer than its cheapest by more than `margin` are dropped, and every one left gets its
// table: the table of its token's source with the token's decisions applied. Within one token
// no probability is used twice, so an edge's price is read straight from its source's table.
// Edges from every arrival: the literal; the repeat at every length (where the model codes one);
// every length of every candidate at the candidate's distance. Lengths above `every` are tried
// only at the longest of a candidate or of the repeat.
//
// Model, the interface a format implements (prices in units of 1/16 bit):
//   using table = ...;                         the coder's state along a path (copyable)
//   void start(table&) const;                  the state before the first token
//   parsestate startstate() const;
//   uint32_t minmatch() const;                 the shortest match length
//   bool hasrep(const parsestate&) const;      a match at the state's distance has a code of
//                                              its own here (then a candidate there is skipped)
//   price literal(const table&, const uint8_t* data, uint32_t pos, const parsestate&) const;
//   price head(const table&, const parsestate&, bool rep) const;   what a match codes before
//                                              its distance (rep: at the state's distance)
//   price dist(const table&, uint32_t dist) const;                  a new distance
//   void lens(const table&, bool rep, uint32_t upto, price* out) const;  out[l], l = 1..upto
//   price len(const table&, bool rep, uint32_t len) const;         one length
//   price end(const table&, const parsestate&) const;
//   void update(table&, const uint8_t* data, uint32_t pos, const token&, const parsestate&) const;
//                                              the decisions of the token at pos, applied
// The result is deterministic: ties keep the arrival found first.

inline constexpr uint32_t ADAPTMAXWIDTH = 64;

struct adaptlimits {
    uint32_t maxlen = 0;  // the longest match
    uint32_t every = 0;   // lengths up to this are all tried
    uint32_t width = 0;   // the arrivals a position keeps (1..ADAPTMAXWIDTH)
    price margin = 0;     // arrivals dearer than their position's cheapest by more are dropped
    uint32_t fanout = ADAPTMAXWIDTH + 1;  // new distances from this many of the cheapest arrivals
};

namespace adaptdetail {

struct arrival {
    uint64_t cost;
    uint32_t from;  // the node the token starts at
    uint32_t len;   // the token: 0 a literal
    uint32_t dist;  // the last distance after the token
};

struct node {
    uint64_t cost;
    uint32_t from;   // the node before (none for the root)
    uint32_t len;    // the token that led here
    uint32_t dist;   // the last distance after it
    uint32_t pos;    // the position it reaches
    uint32_t table;  // its table in the pool while a pending arrival needs it, else NOTABLE
    uint32_t refs;   // pending arrivals that start here
    bool lit;        // the token was a literal (for the root: the model's start state)
    parsestate state() const { return {dist, lit}; }
};

inline constexpr uint32_t NOTABLE = UINT32_MAX;
// Tokens are made final in pieces: when the pass has gone this far past the last final node,
// the latest node that every pending arrival descends from becomes final (nothing after can
// change the tokens before it); if that node is still the last final one after this many more
// positions, the cheapest arrival at the position is taken as final alone.
inline constexpr uint32_t CHUNK = 1u << 12;

}  // namespace adaptdetail

// One pass over the n bytes (n <= OPTMAXBYTES, lim.maxlen < 2^24, 1 <= lim.width <=
// ADAPTMAXWIDTH). Memory: the arrivals of the next maxlen positions, the nodes of the last
// chunk or so of positions, and a table for each node that a pending arrival starts from.
template <class Model, class Cands>
passresult adaptivepass(const uint8_t* data, uint32_t n, Cands& cands, const Model& model, const adaptlimits& lim,
                        const std::vector<token>* seed = nullptr) {
    using namespace adaptdetail;
    using table = typename Model::table;
    passresult res;
    const uint32_t width = std::clamp(lim.width, 1u, ADAPTMAXWIDTH);
    const uint32_t reach = std::min(lim.maxlen, n);
    const uint32_t every = std::min(lim.every, reach);
    uint32_t ring = 1;
    while (ring <= reach)
        ring *= 2;
    const uint32_t mask = ring - 1;
    const uint32_t minlen = model.minmatch();

    std::vector<arrival> slots, seedslots;
    std::vector<uint32_t> keys;    // per slot: its last distance << 1, and 1 after a literal
    std::vector<uint8_t> seeded;   // per row: seedslots holds the seed's arrival
    std::vector<uint32_t> counts;  // arrivals per row
    std::vector<node> nodes;       // nodes from number `first` on
    std::vector<table> tables;
    std::vector<uint32_t> freetables, heap, seen;
    std::vector<price> lenp;    // per arrival of the position: lengths 0..every
    std::vector<price> replen;  // the repeat's lengths 0..every, of one arrival
    std::vector<uint64_t> bestl;      // per length: the cheapest way to it from the position
    std::vector<uint32_t> sourcel;    // and the arrival it starts from
    std::vector<token> piece;
    try {
        slots.resize(static_cast<size_t>(ring) * width);
        keys.resize(static_cast<size_t>(ring) * width);
        seedslots.resize(ring);
        seeded.assign(ring, 0);
        counts.assign(ring, 0);
        lenp.resize(static_cast<size_t>(width + 1) * (every + 1));
        replen.resize(static_cast<size_t>(every) + 1);
        bestl.resize(static_cast<size_t>(every) + 1);
        sourcel.resize(static_cast<size_t>(every) + 1);
        nodes.reserve(4 * static_cast<size_t>(CHUNK) * width);
        tables.reserve(1024);
    } catch (const std::bad_alloc&) {
        return res;
    }
    uint32_t first = 0;  // the number of nodes[0]: the last final node
    auto at = [&](uint32_t id) -> node& { return nodes[id - first]; };
    auto release = [&](node& x) {
        if (x.table != NOTABLE) {
            freetables.push_back(x.table);
            x.table = NOTABLE;
        }
    };
    auto unref = [&](uint32_t id, uint32_t p) {
        node& x = at(id);
        if (--x.refs == 0 && x.pos < p)
            release(x);
    };
    // An arrival at row q: the cheapest per key, at most `width` in all (the dearest goes).
    auto relax = [&](uint32_t q, uint64_t cost, uint32_t from, uint32_t len, uint32_t dist, uint32_t p) {
        const size_t row = static_cast<size_t>(q & mask) * width;
        uint32_t& count = counts[q & mask];
        const uint32_t key = dist << 1 | (len == 0 ? 1u : 0u);
        for (uint32_t k = 0; k < count; ++k)
            if (keys[row + k] == key) {
                arrival& a = slots[row + k];
                if (cost < a.cost) {
                    ++at(from).refs;
                    unref(a.from, p);
                    a = {cost, from, len, dist};
                }
                return;
            }
        uint32_t k = count;
        if (count < width) {
            ++count;
        } else {
            for (uint32_t j = 1, worst = 0; j <= width; ++j) {  // the dearest goes, if dearer
                if (j == width) {
                    k = worst;
                    break;
                }
                if (slots[row + j].cost > slots[row + worst].cost)
                    worst = j;
            }
            if (cost >= slots[row + k].cost)
                return;
            unref(slots[row + k].from, p);
        }
        ++at(from).refs;
        slots[row + k] = {cost, from, len, dist};
        keys[row + k] = key;
    };
    // Makes the tokens from the last final node to node `to` final, and `to` the last final node.
    auto commit = [&](uint32_t to) {
        piece.clear();
        for (uint32_t id = to; id != first; id = at(id).from) {
            const node& x = at(id);
            piece.push_back(x.len == 0 ? token{} : token{x.len, x.dist});
        }
        res.plan.insert(res.plan.end(), piece.rbegin(), piece.rend());
        nodes.erase(nodes.begin(), nodes.begin() + (to - first));
        first = to;
    };
    // The latest node that every pending arrival (rows p .. p + reach) descends from.
    auto common = [&](uint32_t p) -> uint32_t {
        heap.clear();
        seen.assign(nodes.size(), 0);
        for (uint32_t q = p; q <= std::min(p + reach, n); ++q) {
            const arrival* row = &slots[static_cast<size_t>(q & mask) * width];
            for (uint32_t k = 0; k < counts[q & mask]; ++k)
                if (!seen[row[k].from - first]) {
                    seen[row[k].from - first] = 1;
                    heap.push_back(row[k].from);
                }
            if (seeded[q & mask] && !seen[seedslots[q & mask].from - first]) {
                seen[seedslots[q & mask].from - first] = 1;
                heap.push_back(seedslots[q & mask].from);
            }
        }
        std::make_heap(heap.begin(), heap.end());
        while (heap.size() > 1) {
            std::pop_heap(heap.begin(), heap.end());
            const uint32_t id = heap.back();
            heap.pop_back();
            const uint32_t up = at(id).from;
            if (!seen[up - first]) {
                seen[up - first] = 1;
                heap.push_back(up);
                std::push_heap(heap.begin(), heap.end());
            }
        }
        return heap.empty() ? first : heap.front();
    };
    auto newtable = [&]() -> uint32_t {
        if (!freetables.empty()) {
            const uint32_t t = freetables.back();
            freetables.pop_back();
            return t;
        }
        tables.emplace_back();
        return static_cast<uint32_t>(tables.size() - 1);
    };

    try {
        const parsestate s0 = model.startstate();
        nodes.push_back({0, 0, 0, s0.dist, 0, newtable(), 0, s0.afterliteral});
        model.start(tables[nodes[0].table]);
        std::vector<uint32_t> here;  // the nodes of position p
        here.reserve(width + 1);
        uint32_t lastcut = 0;
        uint32_t seednode = 0;  // the seed's node at the start of its next token
        size_t seedat = 0;      // that token
        for (uint32_t p = 0;; ++p) {
            here.clear();
            if (p == 0) {
                here.push_back(0);
            } else {
                if (p % CHUNK == 0 && p - lastcut >= 2 * CHUNK) {
                    const uint32_t c = common(p);
                    if (c != first) {
                        commit(c);
                        lastcut = at(c).pos;
                    }
                    if (p - lastcut >= 3 * CHUNK) {
                        // Parses that stay apart this long: the cheapest arrival here goes on alone.
                        arrival* row = &slots[static_cast<size_t>(p & mask) * width];
                        uint32_t best = 0;
                        for (uint32_t k = 1; k < counts[p & mask]; ++k)
                            if (row[k].cost < row[best].cost)
                                best = k;
                        for (uint32_t q = p; q <= std::min(p + reach, n); ++q) {
                            arrival* r = &slots[static_cast<size_t>(q & mask) * width];
                            for (uint32_t k = 0; k < counts[q & mask]; ++k)
                                if (q != p || k != best)
                                    unref(r[k].from, p);
                            if (q != p)
                                counts[q & mask] = 0;
                            if (seeded[q & mask]) {
                                unref(seedslots[q & mask].from, p);
                                seeded[q & mask] = 0;
                            }
                        }
                        seed = nullptr;
                        row[0] = row[best];
                        keys[static_cast<size_t>(p & mask) * width] = keys[static_cast<size_t>(p & mask) * width + best];
                        counts[p & mask] = 1;
                        commit(row[0].from);
                        lastcut = p;
                    }
                }
                arrival* row = &slots[static_cast<size_t>(p & mask) * width];
                uint32_t& count = counts[p & mask];
                // A node for an arrival: its table is its source's with the token applied.
                auto make = [&](const arrival& a) {
                    const node& src = at(a.from);
                    const parsestate s = src.state();
                    const uint32_t id = first + static_cast<uint32_t>(nodes.size());
                    const uint32_t t = newtable();
                    tables[t] = tables[src.table];
                    const uint32_t start = p - (a.len == 0 ? 1 : a.len);
                    model.update(tables[t], data, start, a.len == 0 ? token{} : token{a.len, a.dist}, s);
                    nodes.push_back({a.cost, a.from, a.len, a.dist, p, t, 0, a.len == 0});
                    unref(a.from, p + 1);
                    here.push_back(id);
                    return id;
                };
                std::stable_sort(row, row + count, [](const arrival& a, const arrival& b) { return a.cost < b.cost; });
                const uint64_t cheapest = count ? row[0].cost : UINT64_MAX;
                for (uint32_t k = 0; k < count; ++k) {
                    if (row[k].cost - cheapest > lim.margin)
                        unref(row[k].from, p + 1);
                    else
                        make(row[k]);
                }
                count = 0;
                if (seeded[p & mask]) {
                    const arrival& a = seedslots[p & mask];
                    seednode = UINT32_MAX;
                    for (const uint32_t id : here) {
                        const node& x = at(id);
                        if (x.from == a.from && x.len == a.len && x.dist == a.dist) {
                            seednode = id;
                            unref(a.from, p + 1);
                        }
                    }
                    if (seednode == UINT32_MAX)
                        seednode = make(a);
                    seeded[p & mask] = 0;
                }
                if (here.empty()) {
                    res.status = passstatus::noway;
                    return res;
                }
            }
            // The seed's next token, kept apart from the others so that no arrival replaces it.
            if (seed && seedat < seed->size() && at(seednode).pos == p) {
                const token t = (*seed)[seedat++];
                const node& x = at(seednode);
                const parsestate s = x.state();
                const table& tb = tables[x.table];
                uint64_t c = x.cost;
                if (t.literal()) {
                    c += model.literal(tb, data, p, s);
                } else {
                    const bool rep = model.hasrep(s) && t.dist == s.dist;
                    c += model.head(tb, s, rep) + (rep ? 0 : model.dist(tb, t.dist)) + model.len(tb, rep, t.len);
                }
                const uint32_t q = p + cover(t);
                if (q <= n && (!t.literal() ? t.dist <= p : true)) {
                    seedslots[q & mask] = {c, seednode, t.len, t.literal() ? s.dist : t.dist};
                    seeded[q & mask] = 1;
                    ++at(seednode).refs;
                }
            }
            if (p == n)
                break;
            // The edges out of every node of p.
            const uint32_t cap = std::min(lim.maxlen, n - p);
            const auto list = cands.at(p);
            uint32_t need = 0;  // the longest length priced from the tables of lengths
            for (const token& c : list)
                need = std::max(need, std::min(c.len, cap));
            need = std::min(need, every);
            const size_t fan = std::min<size_t>(here.size(), std::max(lim.fanout, 1u));  // sources of new distances
            for (size_t i = 0; i < here.size(); ++i) {
                const node& x = at(here[i]);
                const parsestate s = x.state();
                const table& tb = tables[x.table];
                relax(p + 1, x.cost + model.literal(tb, data, p, s), here[i], 0, x.dist, p);
                if (need >= minlen && i < fan)
                    model.lens(tb, false, need, &lenp[i * (every + 1)]);
                const uint32_t d = s.dist;
                if (!model.hasrep(s) || d == 0 || d > p)
                    continue;
                const uint32_t L = matchlength(data + p, data + p - d, 0, cap);
                if (L < minlen)
                    continue;
                const uint64_t head = x.cost + model.head(tb, s, true);
                model.lens(tb, true, std::min(L, every), replen.data());
                for (uint32_t l = minlen; l <= L; ++l) {
                    if (l > every && l != L)
                        l = L;
                    relax(p + l, head + (l <= every ? replen[l] : model.len(tb, true, l)), here[i], l, d, p);
                }
            }
            uint32_t lo = minlen, last = 0;
            uint64_t base[ADAPTMAXWIDTH + 1];
            for (const token& c : list) {
                if (c.len <= last)
                    lo = minlen;  // a run of other distances: from the shortest length again
                last = c.len;
                const uint32_t top = std::min(c.len, cap);
                if (top < lo)
                    continue;
                for (size_t i = 0; i < fan; ++i) {
                    const node& x = at(here[i]);
                    const parsestate s = x.state();
                    if (model.hasrep(s) && c.dist == s.dist) {
                        base[i] = UINT64_MAX;
                        continue;
                    }
                    const table& tb = tables[x.table];
                    base[i] = x.cost + model.head(tb, s, false) + model.dist(tb, c.dist);
                }
                // Lengths up to every from the tables of lengths, the cheapest source of each
                // (the first on a tie); above, only the longest.
                const uint32_t hi = std::min(top, every);
                for (uint32_t l = lo; l <= hi; ++l)
                    bestl[l] = UINT64_MAX;
                for (size_t i = 0; i < fan; ++i) {
                    if (base[i] == UINT64_MAX)
                        continue;
                    const price* lp = &lenp[i * (every + 1)];
                    for (uint32_t l = lo; l <= hi; ++l)
                        if (base[i] + lp[l] < bestl[l]) {
                            bestl[l] = base[i] + lp[l];
                            sourcel[l] = here[i];
                        }
                }
                for (uint32_t l = lo; l <= hi; ++l)
                    if (bestl[l] != UINT64_MAX)
                        relax(p + l, bestl[l], sourcel[l], l, c.dist, p);
                if (top > every) {
                    uint64_t best = UINT64_MAX;
                    uint32_t source = 0;
                    for (size_t i = 0; i < fan; ++i)
                        if (base[i] != UINT64_MAX) {
                            const uint64_t v = base[i] + model.len(tables[at(here[i]).table], false, top);
                            if (v < best) {
                                best = v;
                                source = here[i];
                            }
                        }
                    if (best != UINT64_MAX)
                        relax(p + top, best, source, top, c.dist, p);
                }
                lo = top + 1;
            }
            for (const uint32_t id : here)
                if (at(id).refs == 0)
                    release(at(id));
        }
        // The cheapest node at the end, with the end's price.
        uint64_t best = UINT64_MAX;
        uint32_t end = 0;
        for (const uint32_t id : here) {
            const node& x = at(id);
            const parsestate s = x.state();
            const uint64_t c = x.cost + model.end(tables[x.table], s);
            if (c < best) {
                best = c;
                end = id;
            }
        }
        if (here.empty()) {
            res.status = passstatus::noway;
            return res;
        }
        commit(end);
        res.total = best;
        res.status = passstatus::ok;
    } catch (const std::bad_alloc&) {
        res = {};
    }
    return res;
}

}  // namespace incpack
