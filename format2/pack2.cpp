#include "format2/pack2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "format2/decode2.h"
#include "format2/model2.h"
#include "lz/candidates.h"

namespace incpack {

namespace {

// The carry-propagating binary coder that matches decode2's decoder. low is kept as the bits
// settled so far (one per element, stream order) and a 16-bit window of the newest ones; a carry
// out of the window runs back through the settled bits (it always meets a 0: low + range never
// passes 1.0).
class f2encoder {
public:
    explicit f2encoder(uint32_t r_) : r(r_) {}

    void bit(uint16_t& p, uint32_t b) {
        while (range < F2TOP)
            shift();
        const uint32_t split = f2split(range, p);
        if (b) {
            range = split;
        } else {
            add(split);
            range -= split;
        }
        f2update(p, b, r);
    }

    // The fewest bits that leave the decoder inside the final interval whatever follows them,
    // as bytes (the spare top bits of the last byte 0).
    std::vector<uint8_t> finish() {
        // The largest aligned block of 2^m inside [low, low + range) at the current scale.
        uint32_t m = 15;
        uint32_t a = 0;
        for (;; --m) {
            const uint32_t mask = (1u << m) - 1;
            a = (0u - low) & mask;
            if (a + (1u << m) <= range || m == 0)
                break;
        }
        add(a);
        const uint64_t total = shifts > m ? shifts - m : 0;  // the bits written
        // Move the window's bits into the settled ones, then cut.
        for (uint32_t i = 0; i < 16; ++i)
            shift();
        std::vector<uint8_t> out((total + 7) / 8, 0);
        for (uint64_t j = 0; j < total; ++j)
            if (settled[j])
                out[j / 8] = static_cast<uint8_t>(out[j / 8] | (1u << (j % 8)));
        return out;
    }

private:
    void shift() {
        if (shifts >= 16)
            settled.push_back(static_cast<uint8_t>((low >> 15) & 1));
        low = (low << 1) & 0xFFFF;
        range <<= 1;
        ++shifts;
    }
    void add(uint32_t v) {
        low += v;
        if (low >= 0x10000) {
            low -= 0x10000;
            size_t j = settled.size();
            while (j > 0 && settled[j - 1]) {
                settled[j - 1] = 0;
                --j;
            }
            if (j > 0)
                settled[j - 1] = 1;
        }
    }

    std::vector<uint8_t> settled;
    uint32_t low = 0, range = 1;
    uint64_t shifts = 0;
    uint32_t r;
};

// Walks the decisions of a plan in the decoder's order and hands each to sink(index, bit),
// index being the probability's place in the table.
template <class Sink>
void walk(const uint8_t* data, const std::vector<token>& plan, Sink&& sink) {
    bool afterliteral = false;
    uint32_t last = 0, pos = 0;
    auto gamma = [&](uint32_t cont, uint32_t val, uint64_t v) {
        const int top = std::bit_width(v) - 1;
        for (int i = top - 1, k = 0; i >= 0; --i, ++k) {
            sink(cont + k, 1u);
            sink(val + k, static_cast<uint32_t>((v >> i) & 1));
        }
        sink(cont + top, 0u);
    };
    for (const token& t : plan) {
        sink(F2FLAG + (afterliteral ? 1 : 0), t.literal() ? 0u : 1u);
        if (t.literal()) {
            uint32_t node = 1;
            for (int i = 7; i >= 0; --i) {
                const uint32_t b = (data[pos] >> i) & 1;
                sink(F2LIT + node, b);
                node = 2 * node + b;
            }
            afterliteral = true;
            ++pos;
            continue;
        }
        const bool rep = afterliteral && t.dist == last;
        if (afterliteral)
            sink(F2REP, rep ? 1u : 0u);
        if (!rep)
            gamma(F2DCONT, F2DVAL, uint64_t{t.dist} + 1);
        gamma(F2LCONT, F2LVAL, t.len);
        last = t.dist;
        afterliteral = false;
        pos += t.len;
    }
    sink(F2FLAG + (afterliteral ? 1 : 0), 1u);
    if (afterliteral)
        sink(F2REP, 0u);
    sink(F2DCONT, 0u);
}

// Format 2's prices for the optimal pass: each decision priced from how often its probability
// saw a 0 and a 1 in the previous plan.
struct f2model {
    static constexpr bool tracksliteral = true;
    std::array<std::array<price, 2>, F2PROBS> bitp{};
    std::array<price, 256> lit{};
    std::vector<price> lenp;   // lengths 0..maxlen (0 unused)
    std::vector<price> distp;  // distances below distp.size()

    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 1; }

    price gammaprice(uint32_t cont, uint32_t val, uint64_t v) const {
        const int top = std::bit_width(v) - 1;
        price s = bitp[cont + top][0];
        for (int i = top - 1, k = 0; i >= 0; --i, ++k)
            s += bitp[cont + k][1] + bitp[val + k][(v >> i) & 1];
        return s;
    }
    price dist(uint32_t d) const {
        return d < distp.size() ? distp[d] : gammaprice(F2DCONT, F2DVAL, uint64_t{d} + 1);
    }
    price len(uint32_t l) const { return l < lenp.size() ? lenp[l] : gammaprice(F2LCONT, F2LVAL, l); }

    price literal(uint8_t byte, const parsestate& s) const {
        return bitp[F2FLAG + (s.afterliteral ? 1 : 0)][0] + lit[byte];
    }
    price rep(uint32_t l, const parsestate& s) const { return match(l, s.dist, s); }
    price match(uint32_t l, uint32_t d, const parsestate& s) const {
        if (s.afterliteral) {
            const price head = bitp[F2FLAG + 1][1];
            if (d == s.dist)
                return head + bitp[F2REP][1] + len(l);
            return head + bitp[F2REP][0] + dist(d) + len(l);
        }
        return bitp[F2FLAG][1] + dist(d) + len(l);
    }
    price end(const parsestate& s) const {
        return s.afterliteral ? bitp[F2FLAG + 1][1] + bitp[F2REP][0] + bitp[F2DCONT][0]
                              : bitp[F2FLAG][1] + bitp[F2DCONT][0];
    }
};

using bitcounts = std::array<std::array<uint32_t, 2>, F2PROBS>;

bitcounts countbits(const uint8_t* data, const std::vector<token>& plan) {
    bitcounts c{};
    walk(data, plan, [&](uint32_t i, uint32_t b) { ++c[i][b]; });
    return c;
}

void pricetables(f2model& m, const bitcounts& c, uint32_t maxlen, uint32_t n) {
    for (uint32_t i = 0; i < F2PROBS; ++i) {
        const double total = c[i][0] + c[i][1] + 1.0;
        m.bitp[i][0] = priceof(c[i][0] + 0.5, total);
        m.bitp[i][1] = priceof(c[i][1] + 0.5, total);
    }
    for (uint32_t b = 0; b < 256; ++b) {
        price s = 0;
        uint32_t node = 1;
        for (int i = 7; i >= 0; --i) {
            const uint32_t bit = (b >> i) & 1;
            s += m.bitp[F2LIT + node][bit];
            node = 2 * node + bit;
        }
        m.lit[b] = s;
    }
    m.lenp.assign(static_cast<size_t>(maxlen) + 1, 0);
    for (uint32_t l = 1; l <= maxlen; ++l)
        m.lenp[l] = m.gammaprice(F2LCONT, F2LVAL, l);
    m.distp.assign(std::min<size_t>(size_t{n} + 1, size_t{1} << 20), 0);
    for (uint32_t d = 1; d < m.distp.size(); ++d)
        m.distp[d] = m.gammaprice(F2DCONT, F2DVAL, uint64_t{d} + 1);
}

}  // namespace

std::vector<uint8_t> code2(const uint8_t* data, uint32_t n, const std::vector<token>& plan, uint32_t r) {
    if (r < F2RMIN || r > F2RMAX)
        return {};
    uint64_t pos = 0;
    for (const token& t : plan) {
        if (!t.literal() && (t.dist == 0 || t.dist > pos))
            return {};
        pos += cover(t);
    }
    if (pos != n)
        return {};
    f2encoder enc(r);
    f2table p = f2fresh();
    walk(data, plan, [&](uint32_t i, uint32_t b) { enc.bit(p[i], b); });
    std::vector<uint8_t> out = enc.finish();
    out.insert(out.begin(), static_cast<uint8_t>(r));
    return out;
}

pack2result pack2(const uint8_t* data, uint32_t n, const pack2options& options) {
    pack2result res;
    if (n > F2MAXPAYLOAD) {
        res.error = "the payload of " + std::to_string(n) + " bytes is larger than format 2 takes (" +
                    std::to_string(F2MAXPAYLOAD) + " bytes)";
        return res;
    }
    const uint32_t rfirst = options.r ? options.r : F2RMIN, rlast = options.r ? options.r : F2RMAX;
    if (rfirst < F2RMIN || rlast > F2RMAX) {
        res.error = "R must be 4 or 5";
        return res;
    }
    try {
        std::vector<token> plan(n);  // all literals: the plan every payload has
        std::vector<uint8_t> best;
        uint32_t bestr = 0, besttokens = 0;  // of the smallest code: its R and its plan's tokens
        auto consider = [&](const std::vector<token>& pl) {
            for (uint32_t r = rfirst; r <= rlast; ++r) {
                std::vector<uint8_t> b = code2(data, n, pl, r);
                if (best.empty() || b.size() < best.size()) {
                    best = std::move(b);
                    bestr = r;
                    besttokens = static_cast<uint32_t>(pl.size());
                }
            }
        };
        consider(plan);
        if (n >= 3) {
            const uint32_t maxlen = std::min(F2MAXMATCH, n);
            const bintreelimits finder = {n, maxlen, std::max(1u, options.depth),
                                          std::clamp(options.nice, 2u, maxlen), false};
            const optlimits lim = {maxlen, 64};
            candidatelists cands;
            if (!cands.gather(data, n, finder)) {
                res.error = "out of memory";
                return res;
            }
            // The first pass prices every bit at one bit: the literal costs 9, a match by its
            // gamma codes.
            bitcounts counts{};
            for (uint32_t pass = 0; pass < options.passes; ++pass) {
                f2model model;
                pricetables(model, counts, maxlen, n);
                std::vector<token> next = optimalpass(data, n, cands, model, lim);
                if (next.empty()) {
                    res.error = "out of memory";
                    return res;
                }
                if (next == plan)
                    break;
                plan = std::move(next);
                consider(plan);
                counts = countbits(data, plan);
            }
        }
        // The self-check: decode what goes out, with zeros and with ones after it.
        for (const uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
            const f2decoded d = decode2(best.data(), static_cast<uint32_t>(best.size()), n, pad);
            if (d.status != f2status::ok || d.data.size() != n ||
                !std::equal(d.data.begin(), d.data.end(), data)) {
                res.error = "the self-check failed: " +
                            (d.status != f2status::ok ? describe2(d) : "the decoded data differ");
                return res;
            }
        }
        if (best.size() > f2maxdata(n)) {  // no data does this: the consumers' bound holds
            res.error = "the code of " + std::to_string(best.size()) + " bytes passes format 2's bound of " +
                        std::to_string(f2maxdata(n)) + " bytes for the payload";
            return res;
        }
        res.ok = true;
        res.bytes = std::move(best);
        res.r = bestr;
        res.tokens = besttokens;
    } catch (const std::bad_alloc&) {
        res = {};
        res.error = "out of memory";
    }
    return res;
}

}  // namespace incpack
