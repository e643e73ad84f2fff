// prices2: format 2's price models for lz/optparse.h, both built on decisions2.h so that every
// price is that of the decisions the encoder codes.
//
// f2static (optimalpass): every decision priced from how often its probability saw a 0 and a 1
// in the previous pass's plan (f2counts), the same price wherever it is taken.
// f2adaptive (adaptivepass): every decision priced from the probability as the coder holds it
// at that point of that path; each path carries its table (coder2's f2table) and applies its
// tokens' decisions to it with R.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "format2/coder2.h"
#include "format2/decisions2.h"
#include "lz/optparse.h"
#include "lz/token.h"

namespace incpack {

constexpr f2state f2of(const parsestate& s) { return {s.dist, s.afterliteral}; }

// How often each probability saw a 0 and a 1.
using f2counts = std::array<std::array<uint32_t, 2>, F2PROBS>;

struct f2static {
    static constexpr bool tracksliteral = true;
    std::array<std::array<price, 2>, F2PROBS> bitp{};
    std::array<price, 256> lit{};
    std::vector<price> lenp;   // lengths 0..maxlen (0 unused)
    std::vector<price> distp;  // distances below distp.size()

    // The prices for counts c, with tables for lengths up to maxlen and distances up to n (at
    // most 2^20 of them; beyond, a distance is priced bit by bit).
    f2static(const f2counts& c, uint32_t maxlen, uint32_t n);

    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 1; }
    price number(uint32_t stop, uint32_t val, uint64_t v) const {
        price s = 0;
        f2number(stop, val, v, [&](uint32_t i, uint32_t b) { s += bitp[i][b]; });
        return s;
    }
    price dist(uint32_t d) const { return d < distp.size() ? distp[d] : number(F2DSTOP, F2DVAL, uint64_t{d} + 1); }
    price len(uint32_t l) const { return l < lenp.size() ? lenp[l] : number(F2LSTOP, F2LVAL, l); }
    price literal(uint8_t byte, const parsestate& s) const {
        return bitp[F2FLAG + (s.afterliteral ? 1 : 0)][0] + lit[byte];
    }
    price rep(uint32_t l, const parsestate& s) const { return match(l, s.dist, s); }
    price match(uint32_t l, uint32_t d, const parsestate& s) const {
        const price head = bitp[F2FLAG + (s.afterliteral ? 1 : 0)][1];
        if (!s.afterliteral)
            return head + dist(d) + len(l);
        if (d == s.dist)
            return head + bitp[F2REP][1] + len(l);
        return head + bitp[F2REP][0] + dist(d) + len(l);
    }
    price end(const parsestate& s) const {
        price sum = 0;
        f2end(f2of(s), [&](uint32_t i, uint32_t b) { sum += bitp[i][b]; });
        return sum;
    }
};

// The price of a decision of probability p: costs[bit][p >> 4].
using f2costs = std::array<std::array<price, 4096>, 2>;
const f2costs& f2costtable();

struct f2adaptive {
    using table = f2table;
    uint32_t r = F2RMIN;
    const f2costs& cost = f2costtable();

    price c(const table& t, uint32_t i, uint32_t bit) const { return cost[bit][t[i] >> 4]; }

    void start(table& t) const { t = f2fresh(); }
    parsestate startstate() const { return {0, false}; }
    uint32_t minmatch() const { return 1; }
    bool hasrep(const parsestate& s) const { return s.afterliteral; }
    price literal(const table& t, const uint8_t* data, uint32_t pos, const parsestate& s) const {
        price sum = 0;
        f2literal(data[pos], f2of(s), [&](uint32_t i, uint32_t b) { sum += c(t, i, b); });
        return sum;
    }
    price head(const table& t, const parsestate& s, bool rep) const {
        const uint32_t flag = F2FLAG + (s.afterliteral ? 1 : 0);
        return c(t, flag, 1) + (s.afterliteral ? c(t, F2REP, rep ? 1 : 0) : 0);
    }
    price dist(const table& t, uint32_t d) const {
        price sum = 0;
        f2number(F2DSTOP, F2DVAL, uint64_t{d} + 1, [&](uint32_t i, uint32_t b) { sum += c(t, i, b); });
        return sum;
    }
    price len(const table& t, bool, uint32_t l) const {
        price sum = 0;
        f2number(F2LSTOP, F2LVAL, l, [&](uint32_t i, uint32_t b) { sum += c(t, i, b); });
        return sum;
    }
    // out[l] for l = 1..upto. A length of K value bits costs S(K), its stop bits (the same for
    // all of that size), plus its value bits; those of l are those of l', l without its top
    // value bit (K - 1 value bits), and the top one.
    void lens(const table& t, bool, uint32_t upto, price* out) const {
        price zeros = 0, below = 0;  // the stop bits of 0 before position K; S(K - 1)
        for (uint32_t k = 0, v = 1; v <= upto; ++k) {
            const price stops = zeros + c(t, F2LSTOP + k, 1);
            if (k == 0) {
                out[v++] = stops;
            } else {
                for (const uint32_t end = std::min(2 * v - 1, upto); v <= end; ++v) {
                    const uint32_t top = (v >> (k - 1)) & 1, shorter = (v & ((1u << (k - 1)) - 1)) | 1u << (k - 1);
                    out[v] = stops + (out[shorter] - below) + c(t, F2LVAL + k - 1, top);
                }
            }
            below = stops;
            zeros += c(t, F2LSTOP + k, 0);
        }
    }
    price end(const table& t, const parsestate& s) const {
        price sum = 0;
        f2end(f2of(s), [&](uint32_t i, uint32_t b) { sum += c(t, i, b); });
        return sum;
    }
    void update(table& t, const uint8_t* data, uint32_t pos, const token& tk, const parsestate& s) const {
        auto apply = [&](uint32_t i, uint32_t b) { f2update(t[i], b, r); };
        if (tk.literal())
            f2literal(data[pos], f2of(s), apply);
        else
            f2match(tk.len, tk.dist, f2of(s), apply);
    }
};

// Adds the decisions of token t at pos (in state s) to counts.
void f2count(f2counts& counts, const uint8_t* data, uint32_t pos, const token& t, const f2state& s);

}  // namespace incpack
