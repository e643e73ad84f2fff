// incpack_f2lab: format 2's experiment bench. It packs the 40 cells of the size-coders' table
// (the first 1, 2, 4, 8 and 16 KB of eight files of bench/corpus, the whole file where it is
// shorter) under variants of format 2's binarisation and of the parse, codes every plan with
// the real coder, decodes it again with a decoder of the same variant, and prints the sizes
// beside upkr's (external figures, upkr 0.2.3 -9, measured 2026-12-31, as issue 20 quotes
// them), with their geometric mean.
//
//   incpack_f2lab [--threads N] [--cells all|4k|...] VARIANT...
//
// A variant is a list of words joined by '+': the format and the parse. "base" is format 2 in
// its first form (the R byte holds R, 4 or 5; every probability starts at 0x8000; numbers as
// gamma codes, value bits most significant first behind continue bits of 1), from which the
// experiments started; the other format words change one thing each (see variant below), and
// "final" is the format as the packer writes it now: lsb+stop+rless1+pall6800+rates456. The
// parse: "static" (the passes priced from the last plan's counts, as pack2), "adapt" (priced
// with the adaptive state along each path), "wW", "mM" (the adaptive pass's beam width and
// margin in bits), and the words of parseopts below.
//
// For looking closer, the environment: F2LAB_SCALE the adaptive pass's price of a bit (16),
// F2LAB_DEBUG each plan's price replayed and each adaptive plan's size and tokens on stderr,
// F2LAB_EDGES how many of the static plan's matches the candidate lists hold.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "format2/coder2.h"
#include "lz/candidates.h"
#include "lz/optparse.h"
#include "lz/token.h"

namespace incpack::lab {
namespace {

// upkr 0.2.3 -9 on the same cells (data bytes), as issue 20 quotes them (measured 2026-12-31
// outside the project).
struct cellref {
    const char* file;
    uint32_t kb;
    uint32_t upkr;
};
constexpr cellref UPKR[] = {
    {"cat.elf", 1, 302},      {"cat.elf", 2, 398},      {"cat.elf", 4, 1054},     {"cat.elf", 8, 1286},
    {"cat.elf", 16, 5717},    {"grep.elf", 1, 336},     {"grep.elf", 2, 448},     {"grep.elf", 4, 626},
    {"grep.elf", 8, 1915},    {"grep.elf", 16, 2675},   {"sed.elf", 1, 293},      {"sed.elf", 2, 469},
    {"sed.elf", 4, 641},      {"sed.elf", 8, 1941},     {"sed.elf", 16, 4169},    {"apache2.txt", 1, 482},
    {"apache2.txt", 2, 885},  {"apache2.txt", 4, 1486}, {"apache2.txt", 8, 2698}, {"apache2.txt", 16, 3804},
    {"gpl3.txt", 1, 493},     {"gpl3.txt", 2, 885},     {"gpl3.txt", 4, 1729},    {"gpl3.txt", 8, 3225},
    {"gpl3.txt", 16, 5808},   {"lgpl21.txt", 1, 524},   {"lgpl21.txt", 2, 931},   {"lgpl21.txt", 4, 1682},
    {"lgpl21.txt", 8, 3134},  {"lgpl21.txt", 16, 5560}, {"licenses.txt", 1, 508}, {"licenses.txt", 2, 904},
    {"licenses.txt", 4, 1722}, {"licenses.txt", 8, 3042}, {"licenses.txt", 16, 5880}, {"headers.h", 1, 571},
    {"headers.h", 2, 869},    {"headers.h", 4, 1635},   {"headers.h", 8, 2634},   {"headers.h", 16, 4026},
};

// The whole files of bench/corpus, against format 2's sizes on main before the format changed
// (bench/FORMATS.md of 2026-12-25): the whole-file target is to stay within them.
constexpr cellref WHOLE[] = {
    {"apache2.txt", 0, 3741}, {"lgpl21.txt", 0, 8769}, {"gpl3.txt", 0, 11364}, {"licenses.txt", 0, 40640},
    {"headers.h", 0, 37002},  {"cat.elf", 0, 15089},   {"sed.elf", 0, 53355},  {"grep.elf", 0, 83082},
};

// ---------------------------------------------------------------------------------------------
// The variants of the format.

enum cls : uint32_t { CFLAG, CLIT, CREP, CDIST, CLEN, NCLS };

struct variant {
    bool lsb = false;        // gamma value bits least significant first
    bool stop = false;       // gamma: each value bit behind a 0, a 1 ends the code (else 1 goes on)
    bool split = false;      // gamma: all continue bits first, then the value bits by (size, bit)
    bool oneflag = false;    // one match-flag context instead of two
    bool lit2 = false;       // a literal tree of its own right after a match
    bool matchlit = false;   // right after a match, the literal's bits by the byte at the last
                             // distance while they agree with it
    uint32_t xorlit = 0;     // right after a match the literal is coded XOR the byte at the last
                             // distance: 1 through a tree of its own, 2 through the one tree
    bool mlitall = false;    // the matched literal's contexts for all 8 bits, agreeing or not
    bool len2all = false;    // every match is 2 bytes or more, its length coded less 1
    bool len2 = false;       // a match at a new distance is 2 bytes or more: its length coded less 1
    bool distv = false;      // the distance coded as itself (the end's code left aside: measure only)
    bool dist2 = false;      // the distance's gamma by the previous token (literal or match)
    bool rep0 = false;       // a repeat flag after a match too (a context of its own)
    bool replen = false;     // lengths after a repeat with contexts of their own
    bool noheader = false;   // no R byte: R is fixed
    bool rless1 = false;     // the header byte holds R - 1
    uint32_t rfix = 0;       // R when fixed (noheader)
    uint32_t rate[NCLS] = {};  // R per class; 0: the data's R
    uint16_t first[NCLS] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    uint32_t dlow = 0;       // the distance's lowest bits coded apart (a tree of 2^dlow), 0 none
    std::vector<uint32_t> rates = {4, 5};  // the R the data may hold
    uint32_t prate = 0;      // the rate while p is within pband of one half
    uint32_t pband = 0x1000;
    uint32_t boost = 0;      // while a context's shift register (from the fill value, shifted right
                             // once a use) is not empty, its step is multiplied by this
    uint16_t fill = 0x8000;  // the shift registers' start
    uint32_t young = 0;      // the first `young` updates of a probability use rate youngrate
    uint32_t youngrate = 2;
    uint32_t firstrate = 0;  // the rate of a probability's first update (while it is 0x8000)
    uint32_t ramp = 0;       // the rate of a probability's k-th update is min(R, ramp + k / rampstep)
    uint32_t rampstep = 1;
    uint32_t counts = 0;     // probabilities from two counts per context (this much per use),
    uint32_t climit = 30;    // both halved when their sum passes this
    uint32_t gramp = 0;      // the rate of the k-th decision of the stream is min(R, gramp + k / gstep)
    uint32_t gstep = 64;
};

struct layout {
    uint32_t flag = 0, lit = 0, lit2 = 0, mlit = 0, rep = 0, dcont = 0, dval = 0, lcont = 0, lval = 0,
             rlcont = 0, rlval = 0, dlow = 0, rep0 = 0, dcont2 = 0, dval2 = 0, n = 0;
};

constexpr uint32_t GAMMAPOS = 26;  // positions of a gamma (values below 2^26)
constexpr uint32_t SPLITVAL = GAMMAPOS * (GAMMAPOS - 1) / 2;

class vformat {
public:
    vformat(const variant& v_, uint32_t r) : v(v_) {
        auto take = [&](uint32_t k, cls c) {
            const uint32_t at = L.n;
            L.n += k;
            for (uint32_t i = at; i < L.n; ++i) {
                rate[i] = static_cast<uint8_t>(v.rate[c] ? v.rate[c] : r);
                first[i] = v.first[c];
                kind[i] = static_cast<uint8_t>(c);
            }
            return at;
        };
        L.flag = take(2, CFLAG);
        L.lit = take(256, CLIT);
        if (v.lit2 || v.xorlit == 1)
            L.lit2 = take(256, CLIT);
        if (v.matchlit)
            L.mlit = take(512, CLIT);
        L.rep = take(1, CREP);
        if (v.rep0)
            L.rep0 = take(1, CREP);
        L.dcont = take(GAMMAPOS, CDIST);
        L.dval = take(v.split ? SPLITVAL : GAMMAPOS, CDIST);
        if (v.dist2) {
            L.dcont2 = take(GAMMAPOS, CDIST);
            L.dval2 = take(v.split ? SPLITVAL : GAMMAPOS, CDIST);
        }
        if (v.dlow)
            L.dlow = take(1u << v.dlow, CDIST);
        L.lcont = take(GAMMAPOS, CLEN);
        L.lval = take(v.split ? SPLITVAL : GAMMAPOS, CLEN);
        if (v.replen) {
            L.rlcont = take(GAMMAPOS, CLEN);
            L.rlval = take(v.split ? SPLITVAL : GAMMAPOS, CLEN);
        }
    }

    // The probabilities, and with a ramp their update counts behind them.
    uint32_t entries() const { return v.ramp || v.counts || v.boost ? 2 * L.n : v.gramp ? L.n + 2 : L.n; }
    void fresh(uint16_t* t) const {
        for (uint32_t i = 0; i < L.n; ++i)
            t[i] = first[i];
        if (v.ramp)
            for (uint32_t i = 0; i < L.n; ++i)
                t[L.n + i] = 0;
        if (v.gramp)
            t[L.n] = t[L.n + 1] = 0;
        if (v.counts)
            for (uint32_t i = 0; i < 2 * L.n; ++i)
                t[i] = 1;
        if (v.boost)
            for (uint32_t i = 0; i < L.n; ++i)
                t[L.n + i] = v.fill;
    }
    uint32_t prob(const uint16_t* t, uint32_t c) const {
        if (!v.counts)
            return t[c];
        const uint32_t c0 = t[c], c1 = t[L.n + c];
        return std::clamp<uint32_t>((c1 << 16) / (c0 + c1), 1, 0xFFFF);
    }
    void update(uint16_t* t, uint32_t c, uint32_t b) const {
        if (v.boost) {
            const uint32_t r = rate[c];
            const int32_t delta = static_cast<int32_t>(t[c]) - (b ? 0x10000 : 0);
            int32_t step = delta >> r;  // arithmetic
            t[L.n + c] = static_cast<uint16_t>(t[L.n + c] >> 1);
            if (t[L.n + c] != 0)
                step *= static_cast<int32_t>(v.boost);
            t[c] = static_cast<uint16_t>(static_cast<int32_t>(t[c]) - step - static_cast<int32_t>(b));
            return;
        }
        if (v.counts) {
            t[b ? L.n + c : c] = static_cast<uint16_t>(t[b ? L.n + c : c] + v.counts);
            if (t[c] + t[L.n + c] > v.climit) {
                t[c] = static_cast<uint16_t>((t[c] + 1) / 2);
                t[L.n + c] = static_cast<uint16_t>((t[L.n + c] + 1) / 2);
            }
            return;
        }
        f2update(t[c], b, rateof(t, c));
    }
    uint32_t rateof(uint16_t* t, uint32_t c) const {
        if (v.gramp) {
            const uint32_t k = t[L.n] | uint32_t{t[L.n + 1]} << 16;
            if (k < (1u << 30)) {
                t[L.n] = static_cast<uint16_t>(k + 1);
                t[L.n + 1] = static_cast<uint16_t>((k + 1) >> 16);
            }
            return std::min<uint32_t>(rate[c], v.gramp + k / v.gstep);
        }
        if (v.prate && t[c] >= 0x8000 - v.pband && t[c] < 0x8000 + v.pband)
            return v.prate;
        if (v.firstrate && t[c] == 0x8000)
            return v.firstrate;
        if (!v.ramp)
            return rate[c];
        const uint32_t k = t[L.n + c];
        if (v.young) {
            if (k < 64)
                t[L.n + c] = static_cast<uint16_t>(k + 1);
            return k < v.young ? v.youngrate : rate[c];
        }
        if (k < 64)
            t[L.n + c] = static_cast<uint16_t>(k + 1);
        return std::min<uint32_t>(rate[c], v.ramp + k / v.rampstep);
    }

    uint32_t flagctx(const parsestate& s) const { return L.flag + (v.oneflag ? 0 : s.afterliteral ? 1 : 0); }

    template <class Sink>
    void gamma(uint32_t cont, uint32_t val, uint64_t v_, Sink&& sink) const {
        const int top = std::bit_width(v_) - 1;
        if (v.split) {
            for (int k = 0; k < top; ++k)
                sink(cont + k, 1u);
            sink(cont + top, 0u);
            const uint32_t row = val + static_cast<uint32_t>(top * (top - 1) / 2);
            for (int i = top - 1, k = 0; i >= 0; --i, ++k)
                sink(row + k, static_cast<uint32_t>((v_ >> i) & 1));
            return;
        }
        const uint32_t go = v.stop ? 0u : 1u;
        if (v.lsb) {
            for (int k = 0; k < top; ++k) {
                sink(cont + k, go);
                sink(val + k, static_cast<uint32_t>((v_ >> k) & 1));
            }
        } else {
            for (int i = top - 1, k = 0; i >= 0; --i, ++k) {
                sink(cont + k, go);
                sink(val + k, static_cast<uint32_t>((v_ >> i) & 1));
            }
        }
        sink(cont + top, 1u - go);
    }

    // The distance: with dlow, the gamma of (dist >> dlow) + 1 (v = 1 the end) and the low bits
    // through a tree; else the gamma of dist + 1.
    uint32_t dcont(bool afterliteral) const { return v.dist2 && afterliteral ? L.dcont2 : L.dcont; }
    uint32_t dval(bool afterliteral) const { return v.dist2 && afterliteral ? L.dval2 : L.dval; }
    bool repflag(const parsestate& s) const { return s.afterliteral || v.rep0; }
    uint32_t repctx(const parsestate& s) const { return s.afterliteral ? L.rep : L.rep0; }
    template <class Sink>
    void distance(uint64_t d, bool afterliteral, Sink&& sink) const {
        if (!v.dlow) {
            gamma(dcont(afterliteral), dval(afterliteral), v.distv ? d : d + 1, sink);
            return;
        }
        const uint64_t x = d - 1;  // distances from 1
        gamma(dcont(afterliteral), dval(afterliteral), (x >> v.dlow) + 2, sink);
        uint32_t node = 1;
        for (int i = static_cast<int>(v.dlow) - 1; i >= 0; --i) {
            const uint32_t b = static_cast<uint32_t>((x >> i) & 1);
            sink(L.dlow + node, b);
            node = 2 * node + b;
        }
    }
    template <class Sink>
    void endcode(bool afterliteral, Sink&& sink) const {
        gamma(dcont(afterliteral), dval(afterliteral), 1, sink);
    }

    template <class Sink>
    void literal(const uint8_t* data, uint32_t pos, const parsestate& s, Sink&& sink) const {
        const uint32_t byte = data[pos];
        uint32_t node = 1;
        if (v.matchlit && !s.afterliteral && s.dist != 0 && s.dist <= pos) {
            const uint32_t mb = data[pos - s.dist];
            int i = 7;
            for (; i >= 0; --i) {
                const uint32_t b = (byte >> i) & 1, m = (mb >> i) & 1;
                sink(L.mlit + m * 256 + node, b);
                node = 2 * node + b;
                if (b != m && !v.mlitall) {
                    --i;
                    break;
                }
            }
            for (; i >= 0; --i) {
                const uint32_t b = (byte >> i) & 1;
                sink(L.lit + node, b);
                node = 2 * node + b;
            }
            return;
        }
        const bool after = !s.afterliteral && s.dist != 0 && s.dist <= pos;
        const uint32_t x = v.xorlit && after ? byte ^ data[pos - s.dist] : byte;
        const uint32_t base = (v.lit2 && !s.afterliteral) || (v.xorlit == 1 && after) ? L.lit2 : L.lit;
        for (int i = 7; i >= 0; --i) {
            const uint32_t b = (x >> i) & 1;
            sink(base + node, b);
            node = 2 * node + b;
        }
    }

    template <class Sink>
    void tokencode(const uint8_t* data, uint32_t pos, const token& t, const parsestate& s, Sink&& sink) const {
        sink(flagctx(s), t.literal() ? 0u : 1u);
        if (t.literal()) {
            literal(data, pos, s, sink);
            return;
        }
        const bool rep = repflag(s) && t.dist == s.dist;
        if (repflag(s))
            sink(repctx(s), rep ? 1u : 0u);
        if (!rep)
            distance(t.dist, s.afterliteral, sink);
        if (rep && v.replen)
            gamma(L.rlcont, L.rlval, t.len, sink);
        else
            gamma(L.lcont, L.lval, (v.len2 && !rep) || v.len2all ? t.len - 1 : t.len, sink);
    }
    template <class Sink>
    void endof(const parsestate& s, Sink&& sink) const {
        sink(flagctx(s), 1u);
        if (repflag(s))
            sink(repctx(s), 0u);
        endcode(s.afterliteral, sink);
    }

    variant v;
    layout L;
    std::array<uint8_t, 2048> rate{};
    std::array<uint16_t, 2048> first{};
    std::array<uint8_t, 2048> kind{};
};

// ---------------------------------------------------------------------------------------------
// Prices.

uint32_t ADAPTSCALE = 16;  // the adaptive pass's price of a bit (F2LAB_SCALE)
struct costtable {
    std::array<std::array<price, 4096>, 2> c{};
    costtable() {
        if (const char* e = std::getenv("F2LAB_SCALE"))
            ADAPTSCALE = static_cast<uint32_t>(std::atoi(e));
        for (uint32_t i = 0; i < 4096; ++i) {
            const double p1 = (i * 16 + 8) / 65536.0;
            c[1][i] = static_cast<price>(std::lround(-double(ADAPTSCALE) * std::log2(p1)));
            c[0][i] = static_cast<price>(std::lround(-double(ADAPTSCALE) * std::log2(1 - p1)));
        }
    }
    price operator()(uint32_t p, uint32_t bit) const { return c[bit][p >> 4]; }
};
const costtable COST;

template <size_t N>
struct adaptmodel {
    const vformat& f;
    using table = std::array<uint16_t, N>;

    void start(table& t) const {
        t.fill(0x8000);
        f.fresh(t.data());
    }
    parsestate startstate() const { return {0, false}; }
    uint32_t minmatch() const { return 1; }
    bool hasrep(const parsestate& s) const { return f.repflag(s) && s.dist != 0; }
    price literal(const table& t, const uint8_t* data, uint32_t pos, const parsestate& s) const {
        price sum = COST(f.prob(t.data(), f.flagctx(s)), 0);
        f.literal(data, pos, s, [&](uint32_t c, uint32_t b) { sum += COST(f.prob(t.data(), c), b); });
        return sum;
    }
    price head(const table& t, const parsestate& s, bool rep) const {
        lastafter = s.afterliteral;
        price sum = COST(f.prob(t.data(), f.flagctx(s)), 1);
        if (f.repflag(s))
            sum += COST(f.prob(t.data(), f.repctx(s)), rep ? 1 : 0);
        return sum;
    }
    // The distance priced with the contexts of the state the pass last asked head() for.
    mutable bool lastafter = false;
    price dist(const table& t, uint32_t d) const {
        price sum = 0;
        f.distance(d, lastafter, [&](uint32_t c, uint32_t b) { sum += COST(f.prob(t.data(), c), b); });
        return sum;
    }
    price len(const table& t, bool rep, uint32_t l) const {
        price sum = 0;
        const bool own = rep && f.v.replen;
        const bool less = (f.v.len2 && !rep) || f.v.len2all;
        if (less && l < 2)
            return 100000;
        f.gamma(own ? f.L.rlcont : f.L.lcont, own ? f.L.rlval : f.L.lval, less ? l - 1 : l,
                [&](uint32_t c, uint32_t b) { sum += COST(f.prob(t.data(), c), b); });
        return sum;
    }
    void lens(const table& t, bool rep, uint32_t upto, price* out) const {
        for (uint32_t l = 1; l <= upto; ++l)
            out[l] = len(t, rep, l);
    }
    price end(const table& t, const parsestate& s) const {
        price sum = 0;
        f.endof(s, [&](uint32_t c, uint32_t b) { sum += COST(f.prob(t.data(), c), b); });
        return sum;
    }
    void update(table& t, const uint8_t* data, uint32_t pos, const token& tk, const parsestate& s) const {
        f.tokencode(data, pos, tk, s, [&](uint32_t c, uint32_t b) { f.update(t.data(), c, b); });
    }
};

// The static prices of one pass: each decision priced from how often its probability saw a 0
// and a 1 in the plan before (pack2's model, for any variant; the literal after a match is
// priced as a plain literal).
struct staticmodel {
    static constexpr bool tracksliteral = true;
    const vformat* f = nullptr;
    std::vector<std::array<price, 2>> bitp;
    std::array<price, 256> lit{}, lit2{};
    std::vector<price> lenp, rlenp, distp;

    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 1; }
    price bits(uint32_t cont, uint32_t val, uint64_t v) const {
        price s = 0;
        f->gamma(cont, val, v, [&](uint32_t c, uint32_t b) { s += bitp[c][b]; });
        return s;
    }
    price dist(uint32_t d, bool after) const {
        if (d < distp.size() && !f->v.dist2)
            return distp[d];
        price s = 0;
        f->distance(d, after, [&](uint32_t c, uint32_t b) { s += bitp[c][b]; });
        return s;
    }
    price len(uint32_t l, bool rep) const {
        if ((f->v.len2 && !rep) || f->v.len2all)
            return l < 2 ? 100000 : l - 1 < lenp.size() ? lenp[l - 1] : bits(f->L.lcont, f->L.lval, l - 1);
        const bool own = rep && f->v.replen;
        const std::vector<price>& t = own ? rlenp : lenp;
        return l < t.size() ? t[l] : bits(own ? f->L.rlcont : f->L.lcont, own ? f->L.rlval : f->L.lval, l);
    }
    price literal(uint8_t byte, const parsestate& s) const {
        return bitp[f->flagctx(s)][0] + (f->v.lit2 && !s.afterliteral ? lit2[byte] : lit[byte]);
    }
    price rep(uint32_t l, const parsestate& s) const { return match(l, s.dist, s); }
    price match(uint32_t l, uint32_t d, const parsestate& s) const {
        if (f->repflag(s)) {
            const price head = bitp[f->flagctx(s)][1];
            if (d == s.dist)
                return head + bitp[f->repctx(s)][1] + len(l, true);
            return head + bitp[f->repctx(s)][0] + dist(d, s.afterliteral) + len(l, false);
        }
        return bitp[f->flagctx(s)][1] + dist(d, s.afterliteral) + len(l, false);
    }
    price end(const parsestate& s) const {
        price sum = 0;
        f->endof(s, [&](uint32_t c, uint32_t b) { sum += bitp[c][b]; });
        return sum;
    }
};

using bitcounts = std::vector<std::array<uint32_t, 2>>;

template <class Sink>
void walk(const vformat& f, const uint8_t* data, const std::vector<token>& plan, Sink&& sink) {
    parsestate s{0, false};
    uint32_t pos = 0;
    for (const token& t : plan) {
        f.tokencode(data, pos, t, s, sink);
        if (t.literal()) {
            s.afterliteral = true;
            ++pos;
        } else {
            s = {t.dist, false};
            pos += t.len;
        }
    }
    f.endof(s, sink);
}

staticmodel pricesfrom(const vformat& f, const bitcounts& c, uint32_t maxlen, uint32_t n) {
    staticmodel m;
    m.f = &f;
    m.bitp.resize(f.L.n);
    for (uint32_t i = 0; i < f.L.n; ++i) {
        const double total = c[i][0] + c[i][1] + 1.0;
        m.bitp[i][0] = priceof(c[i][0] + 0.5, total);
        m.bitp[i][1] = priceof(c[i][1] + 0.5, total);
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (const bool after : {false, true}) {
            price s = 0;
            uint32_t node = 1;
            const uint32_t base = after && f.v.lit2 ? f.L.lit2 : f.L.lit;
            for (int i = 7; i >= 0; --i) {
                const uint32_t bit = (b >> i) & 1;
                s += m.bitp[base + node][bit];
                node = 2 * node + bit;
            }
            (after ? m.lit2 : m.lit)[b] = s;
        }
    }
    m.lenp.assign(static_cast<size_t>(maxlen) + 1, 0);
    m.rlenp.assign(static_cast<size_t>(maxlen) + 1, 0);
    for (uint32_t l = 1; l <= maxlen; ++l) {
        m.lenp[l] = m.bits(f.L.lcont, f.L.lval, l);
        m.rlenp[l] = f.v.replen ? m.bits(f.L.rlcont, f.L.rlval, l) : m.lenp[l];
    }
    m.distp.assign(std::min<size_t>(size_t{n} + 1, size_t{1} << 20), 0);
    for (uint32_t d = 1; d < m.distp.size(); ++d) {
        price s = 0;
        f.distance(d, false, [&](uint32_t cc, uint32_t b) { s += m.bitp[cc][b]; });
        m.distp[d] = s;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Coding and decoding a variant.

size_t headerbytes(const variant& v) { return v.noheader ? 0 : 1; }

std::vector<uint8_t> code(const vformat& f, const uint8_t* data, const std::vector<token>& plan) {
    f2bitencoder enc;
    std::vector<uint16_t> p(f.entries());
    f.fresh(p.data());
    walk(f, data, plan, [&](uint32_t c, uint32_t b) {
        enc.code(f.prob(p.data(), c), b);
        f.update(p.data(), c, b);
    });
    return enc.finish();
}

// The decoder of a variant: the payload again, or empty with ok false.
bool decodes(const vformat& f, const std::vector<uint8_t>& bytes, const uint8_t* want, uint32_t n) {
    for (const uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
        f2bitdecoder in(bytes.data(), static_cast<uint32_t>(bytes.size()), pad);
        std::vector<uint16_t> p(f.entries());
        f.fresh(p.data());
        auto bit = [&](uint32_t c) {
            const uint32_t b = in.decide(f.prob(p.data(), c));
            f.update(p.data(), c, b);
            return b;
        };
        auto gamma = [&](uint32_t cont, uint32_t val) -> uint64_t {
            if (f.v.split) {
                uint32_t top = 0;
                while (top < GAMMAPOS - 1 && bit(cont + top))
                    ++top;
                uint64_t v = 1;
                const uint32_t row = val + top * (top - 1) / 2;
                for (uint32_t k = 0; k < top; ++k)
                    v = 2 * v + bit(row + k);
                return v;
            }
            uint64_t v = 0;
            uint32_t k = 0;
            const uint32_t go = f.v.stop ? 0u : 1u;
            if (f.v.lsb) {
                for (; k < GAMMAPOS - 1 && bit(cont + k) == go; ++k)
                    v |= uint64_t{bit(val + k)} << k;
                return v | uint64_t{1} << k;
            }
            v = 1;
            for (; k < GAMMAPOS - 1 && bit(cont + k) == go; ++k)
                v = 2 * v + bit(val + k);
            return v;
        };
        std::vector<uint8_t> out;
        parsestate s{0, false};
        for (;;) {
            if (in.over() || out.size() > n)
                return false;
            if (!bit(f.flagctx(s))) {
                uint32_t node = 1;
                const uint32_t pos = static_cast<uint32_t>(out.size());
                if (f.v.matchlit && !s.afterliteral && s.dist != 0 && s.dist <= pos) {
                    const uint32_t mb = out[pos - s.dist];
                    bool agree = true;
                    for (int i = 7; i >= 0; --i) {
                        const uint32_t m = (mb >> i) & 1;
                        const uint32_t b = agree ? bit(f.L.mlit + m * 256 + node) : bit(f.L.lit + node);
                        agree = agree && (b == m || f.v.mlitall);
                        node = 2 * node + b;
                    }
                } else {
                    const bool after = !s.afterliteral && s.dist != 0 && s.dist <= pos;
                    const uint32_t base =
                        (f.v.lit2 && !s.afterliteral) || (f.v.xorlit == 1 && after) ? f.L.lit2 : f.L.lit;
                    while (node < 256)
                        node = 2 * node + bit(base + node);
                    if (f.v.xorlit && after)
                        node ^= out[pos - s.dist];
                }
                out.push_back(static_cast<uint8_t>(node - 256));
                s.afterliteral = true;
                continue;
            }
            const bool rep = f.repflag(s) && bit(f.repctx(s));
            uint64_t d = s.dist;
            if (!rep) {
                const uint64_t v = gamma(f.dcont(s.afterliteral), f.dval(s.afterliteral));
                if (f.v.dlow) {
                    if (v == 1)
                        break;
                    uint32_t node = 1;
                    for (uint32_t i = 0; i < f.v.dlow; ++i)
                        node = 2 * node + bit(f.L.dlow + node);
                    d = ((v - 2) << f.v.dlow) + (node - (1u << f.v.dlow)) + 1;
                } else {
                    if (v == 1)
                        break;
                    d = v - 1;
                }
            }
            const bool own = rep && f.v.replen;
            const uint64_t len = gamma(own ? f.L.rlcont : f.L.lcont, own ? f.L.rlval : f.L.lval) + ((f.v.len2 && !rep) || f.v.len2all);
            if (d == 0 || d > out.size() || len > n - out.size())
                return false;
            for (uint64_t i = 0; i < len; ++i)
                out.push_back(out[out.size() - d]);
            s = {static_cast<uint32_t>(d), false};
        }
        if (out.size() != n || !std::equal(out.begin(), out.end(), want))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parses.

struct parseopts {
    bool stat = true;      // the static passes
    bool adapt = false;    // the adaptive pass (under every R of the variant)
    uint32_t width = 16;
    uint32_t margin = 16;  // bits
    uint32_t passes = 12;
    uint32_t depth = 48, nice = 192;
    uint32_t adepth = 48, anice = 192;  // the adaptive pass's finder
    uint32_t every = 64;
    uint32_t maxlen = 4096;
    uint32_t rounds = 1;
    bool seed = false;  // the adaptive pass starts from the smallest static plan, never dropping it
    uint32_t chain = 0, chaindepth = 16;  // candidateruns: this many distances per length
    uint32_t brute = 0;  // the adaptive pass takes this many distances per length, by brute force
};

// The candidates of every position by brute force: for every length, the `k` nearest distances
// that match at least that far, as k runs of rising lengths (the first run is the tree's list).
struct bruteforce {
    std::vector<std::vector<token>> lists;
    bruteforce(const uint8_t* data, uint32_t n, uint32_t maxlen, uint32_t k) : lists(n) {
        std::vector<uint32_t> len(maxlen + 2);
        for (uint32_t p = 0; p < n; ++p) {
            const uint32_t cap = std::min(maxlen, n - p);
            // found[j][l]: the j-th nearest distance with at least l bytes
            std::vector<std::vector<uint32_t>> found(k, std::vector<uint32_t>(cap + 1, 0));
            std::vector<uint32_t> count(cap + 1, 0);
            uint32_t full = 0;  // lengths 1..full have k distances already
            for (uint32_t d = 1; d <= p && full < cap; ++d) {
                const uint32_t L = matchlength(data + p, data + p - d, 0, cap);
                for (uint32_t l = full + 1; l <= L; ++l)
                    if (count[l] < k)
                        found[count[l]++][l] = d;
                while (full < cap && count[full + 1] == k)
                    ++full;
            }
            for (uint32_t j = 0; j < k; ++j) {
                std::vector<token>& out = lists[p];
                for (uint32_t l = 1; l <= cap; ++l) {
                    if (count[l] <= j)
                        break;
                    const uint32_t d = found[j][l];
                    if (l > 1 && !out.empty() && out.back().dist == d && out.back().len == l - 1 &&
                        (j == 0 || out.size() > 0))
                        out.back().len = l;
                    else
                        out.push_back({l, d});
                }
            }
        }
    }
    std::span<const token> at(uint32_t p) const { return lists[p]; }
};

// The price of a plan under the adaptive model, token by token as the pass prices its edges.
template <class M>
uint64_t replayprice(const M& m, const uint8_t* data, const std::vector<token>& plan) {
    typename M::table t;
    m.start(t);
    parsestate s = m.startstate();
    uint64_t sum = 0;
    uint32_t pos = 0;
    for (const token& tk : plan) {
        if (tk.literal()) {
            sum += m.literal(t, data, pos, s);
        } else {
            const bool rep = m.hasrep(s) && tk.dist == s.dist;
            sum += m.head(t, s, rep) + (rep ? 0 : m.dist(t, tk.dist)) + m.len(t, rep, tk.len);
        }
        m.update(t, data, pos, tk, s);
        if (tk.literal()) {
            s.afterliteral = true;
            ++pos;
        } else {
            s = {tk.dist, false};
            pos += tk.len;
        }
    }
    return sum + m.end(t, s);
}

struct outcome {
    std::vector<uint8_t> data;  // the smallest code, header included
    size_t bytes = 0;  // data bytes, header included
    uint32_t r = 0;
    std::string how;
    bool ok = true;
    double secs = 0;
};

std::vector<uint32_t> ratesof(const variant& v) {
    if (v.noheader)
        return {v.rfix};
    return v.rates;
}

outcome pack(const variant& v, const parseopts& o, const uint8_t* data, uint32_t n) {
    const auto t0 = std::chrono::steady_clock::now();
    outcome best;
    best.bytes = SIZE_MAX;
    const std::vector<uint32_t> rates = ratesof(v);
    std::vector<vformat> formats;
    for (uint32_t r : rates)
        formats.emplace_back(v, r);
    std::vector<token> bestplan;
    auto consider = [&](const std::vector<token>& plan, const std::string& how) {
        if (std::getenv("F2LAB_DEBUG") && formats[0].entries() <= 1100)
            for (size_t i = 0; i < rates.size(); ++i)
                std::fprintf(stderr, "  n %u %s R%u: replayed %.1f bytes\n", n, how.c_str(), rates[i],
                             replayprice(adaptmodel<1100>{formats[i]}, data, plan) / 128.0);
        for (size_t i = 0; i < rates.size(); ++i) {
            const std::vector<uint8_t> b = code(formats[i], data, plan);
            const size_t size = b.size() + headerbytes(v);
            if (size < best.bytes) {
                best.bytes = size;
                best.data = b;
                if (!v.noheader)
                    best.data.insert(best.data.begin(), static_cast<uint8_t>(rates[i] - (v.rless1 ? 1 : 0)));
                best.r = rates[i];
                best.how = how;
                best.ok = decodes(formats[i], b, data, n);
                bestplan = plan;
            }
        }
    };
    std::vector<token> plan(n);
    consider(plan, "literals");
    const uint32_t maxlen = std::min(o.maxlen, n);
    if (n >= 3 && o.stat) {
        const bintreelimits finder = {n, maxlen, o.depth, std::clamp(o.nice, 2u, maxlen), false};
        candidatelists cands;
        cands.gather(data, n, finder);
        bitcounts counts(formats[0].L.n, {0, 0});
        for (uint32_t pass = 0; pass < o.passes; ++pass) {
            const staticmodel model = pricesfrom(formats[0], counts, maxlen, n);
            std::vector<token> next = optimalpass(data, n, cands, model, {maxlen, 64});
            if (next == plan)
                break;
            plan = std::move(next);
            if (std::getenv("F2LAB_EDGES")) {
                uint32_t pos = 0, missing = 0, reps = 0;
                parsestate st{0, false};
                for (const token& t : plan) {
                    if (!t.literal()) {
                        const bool rep = st.afterliteral && t.dist == st.dist;
                        bool found = rep;
                        reps += rep;
                        uint32_t lo = 1;
                        for (const token& c : cands.at(pos)) {
                            if (c.dist == t.dist && t.len >= lo && (t.len <= c.len))
                                found = true;
                            lo = c.len + 1;
                        }
                        if (!found && missing++ < 5)
                            std::fprintf(stderr, "edge missing at %u: (%u,%u) after %s\n", pos, t.len, t.dist,
                                         st.afterliteral ? "literal" : "match");
                    }
                    pos += cover(t);
                    st = t.literal() ? parsestate{st.dist, true} : parsestate{t.dist, false};
                }
                std::fprintf(stderr, "static plan: %zu tokens, %u reps, %u edges missing\n", plan.size(), reps, missing);
            }
            consider(plan, "static");
            counts.assign(formats[0].L.n, {0, 0});
            walk(formats[0], data, plan, [&](uint32_t c, uint32_t b) { ++counts[c][b]; });
        }
    }
    if (n >= 3 && o.adapt) {
        const bintreelimits finder = {n, maxlen, o.adepth, std::clamp(o.anice, 2u, maxlen), false};
        candidatelists tree;
        tree.gather(data, n, finder);
        std::unique_ptr<bruteforce> brute;
        if (o.brute)
            brute = std::make_unique<bruteforce>(data, n, std::min(maxlen, 273u), o.brute);
        for (uint32_t round = 0; round < o.rounds; ++round)
        for (size_t i = 0; i < rates.size(); ++i) {
            const adaptlimits lim = {maxlen, o.every, o.width, o.margin * ADAPTSCALE};
            passresult r;
            const std::vector<token> seedplan = bestplan;
            const std::vector<token>* seedp = o.seed ? &seedplan : nullptr;
            auto run = [&](auto& cands) {
                if (formats[i].entries() <= 400)
                    r = adaptivepass(data, n, cands, adaptmodel<400>{formats[i]}, lim, seedp);
                else if (formats[i].entries() <= 1100)
                    r = adaptivepass(data, n, cands, adaptmodel<1100>{formats[i]}, lim, seedp);
                else if (formats[i].entries() <= 2100)
                    r = adaptivepass(data, n, cands, adaptmodel<2100>{formats[i]}, lim, seedp);
                else
                    r = adaptivepass(data, n, cands, adaptmodel<4200>{formats[i]}, lim, seedp);
            };
            if (brute) {
                run(*brute);
            } else if (o.chain) {
                candidateruns c;
                c.setup(data, n, finder, o.chain, o.chaindepth, std::min(o.every, maxlen));
                run(c);
            } else {
                run(tree);
            }
            if (r.status == passstatus::ok) {
                if (std::getenv("F2LAB_DEBUG")) {
                    const std::vector<uint8_t> b = code(formats[i], data, r.plan);
                    size_t lits = 0;
                    for (const token& t : r.plan)
                        lits += t.literal();
                    std::fprintf(stderr, "n %u total %.1f bytes coded %zu tokens %zu literals %zu\n", n,
                                 r.total / 16.0 / 8, b.size(), r.plan.size(), lits);
                }
                consider(r.plan, "adapt" + std::to_string(rates[i]));
            }
        }
    }
    best.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return best;
}

// The x86 call transform: the 32-bit (or 16-bit) target of every E8 (call) and E9 (jmp) made
// absolute (target + the position after the instruction), as a packer would do before packing.
std::vector<uint8_t> callsabsolute(std::vector<uint8_t> d, uint32_t width) {
    const size_t w = width / 8;
    for (size_t i = 0; i + w < d.size(); ++i) {
        if (d[i] != 0xE8 && d[i] != 0xE9)
            continue;
        uint32_t rel = 0;
        for (size_t k = 0; k < w; ++k)
            rel |= uint32_t{d[i + 1 + k]} << (8 * k);
        const uint32_t abs = rel + static_cast<uint32_t>(i + 1 + w);
        for (size_t k = 0; k < w; ++k)
            d[i + 1 + k] = static_cast<uint8_t>(abs >> (8 * k));
        i += w;
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// The command line.

bool parsevariant(const std::string& words, variant& v, parseopts& o) {
    std::stringstream ss(words);
    for (std::string w; std::getline(ss, w, '+');) {
        auto num = [&](size_t from) { return static_cast<uint32_t>(std::stoul(w.substr(from))); };
        if (w == "base") {
        } else if (w == "final") {
            v.lsb = v.stop = v.rless1 = true;
            for (auto& x : v.first)
                x = 0x6800;
            v.rates = {4, 5, 6};
        } else if (w == "lsb") {
            v.lsb = true;
        } else if (w == "rless1") {
            v.rless1 = true;
        } else if (w == "stop") {
            v.stop = true;
        } else if (w == "split") {
            v.split = true;
        } else if (w == "oneflag") {
            v.oneflag = true;
        } else if (w == "lit2") {
            v.lit2 = true;
        } else if (w == "mlit") {
            v.matchlit = true;
        } else if (w.starts_with("xorlit")) {
            v.xorlit = num(6);
        } else if (w == "mlitall") {
            v.matchlit = v.mlitall = true;
        } else if (w == "len2all") {
            v.len2all = true;
        } else if (w == "len2") {
            v.len2 = true;
        } else if (w == "distv") {
            v.distv = true;
        } else if (w.starts_with("pall")) {
            for (auto& x : v.first)
                x = static_cast<uint16_t>(std::stoul(w.substr(4), nullptr, 16));
        } else if (w == "dist2") {
            v.dist2 = true;
        } else if (w == "rep0") {
            v.rep0 = true;
        } else if (w == "replen") {
            v.replen = true;
        } else if (w.starts_with("rfix")) {
            v.noheader = true;
            v.rfix = num(4);
        } else if (w.starts_with("rflag")) {
            v.rate[CFLAG] = num(5);
        } else if (w.starts_with("rlit")) {
            v.rate[CLIT] = num(4);
        } else if (w.starts_with("rrep")) {
            v.rate[CREP] = num(4);
        } else if (w.starts_with("rdist")) {
            v.rate[CDIST] = num(5);
        } else if (w.starts_with("rlen")) {
            v.rate[CLEN] = num(4);
        } else if (w.starts_with("pflag")) {
            v.first[CFLAG] = static_cast<uint16_t>(std::stoul(w.substr(5), nullptr, 16));
        } else if (w.starts_with("pdist")) {
            v.first[CDIST] = static_cast<uint16_t>(std::stoul(w.substr(5), nullptr, 16));
        } else if (w.starts_with("plen")) {
            v.first[CLEN] = static_cast<uint16_t>(std::stoul(w.substr(4), nullptr, 16));
        } else if (w.starts_with("prep")) {
            v.first[CREP] = static_cast<uint16_t>(std::stoul(w.substr(4), nullptr, 16));
        } else if (w.starts_with("rates")) {
            v.rates.clear();
            for (char ch : w.substr(5))
                v.rates.push_back(static_cast<uint32_t>(ch - '0'));
        } else if (w.starts_with("counts")) {
            v.counts = num(6);
        } else if (w.starts_with("climit")) {
            v.climit = num(6);
        } else if (w.starts_with("gramp")) {
            v.gramp = num(5);
        } else if (w.starts_with("gstep")) {
            v.gstep = num(5);
        } else if (w.starts_with("prate")) {
            v.prate = num(5);
        } else if (w.starts_with("pband")) {
            v.pband = static_cast<uint32_t>(std::stoul(w.substr(5), nullptr, 16));
        } else if (w.starts_with("boost")) {
            v.boost = num(5);
        } else if (w.starts_with("sfill")) {
            v.fill = static_cast<uint16_t>(std::stoul(w.substr(5), nullptr, 16));
        } else if (w.starts_with("youngrate")) {
            v.youngrate = num(9);
        } else if (w.starts_with("young")) {
            v.young = num(5);
            v.ramp = 1;
        } else if (w.starts_with("first")) {
            v.firstrate = num(5);
        } else if (w.starts_with("rampstep")) {
            v.rampstep = num(8);
        } else if (w.starts_with("ramp")) {
            v.ramp = num(4);
        } else if (w.starts_with("plit")) {
            v.first[CLIT] = static_cast<uint16_t>(std::stoul(w.substr(4), nullptr, 16));
        } else if (w.starts_with("dlow")) {
            v.dlow = num(4);
        } else if (w == "static") {
            o.stat = true;
            o.adapt = false;
        } else if (w == "adapt") {
            o.stat = false;
            o.adapt = true;
        } else if (w == "both") {
            o.stat = true;
            o.adapt = true;
        } else if (w.starts_with("w")) {
            o.width = num(1);
        } else if (w.starts_with("m")) {
            o.margin = num(1);
        } else if (w.starts_with("rounds")) {
            o.rounds = num(6);
        } else if (w == "seed") {
            o.seed = true;
        } else if (w.starts_with("chaindepth")) {
            o.chaindepth = num(10);
        } else if (w.starts_with("chain")) {
            o.chain = num(5);
        } else if (w.starts_with("brute")) {
            o.brute = num(5);
        } else if (w.starts_with("depth")) {
            o.adepth = num(5);
        } else if (w.starts_with("nice")) {
            o.anice = num(4);
        } else if (w.starts_with("every")) {
            o.every = num(5);
        } else if (w.starts_with("maxlen")) {
            o.maxlen = num(6);
        } else if (w.starts_with("passes")) {
            o.passes = num(6);
        } else {
            std::fprintf(stderr, "f2lab: unknown word %s\n", w.c_str());
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int run(int argc, char** argv) {
    uint32_t threads = 6;
    std::vector<std::string> variants;
    std::string only, dumpdir;
    uint32_t calls = 0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc)
            threads = static_cast<uint32_t>(std::stoul(argv[++i]));
        else if (a == "--cells" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--dump" && i + 1 < argc)
            dumpdir = argv[++i];
        else if (a == "--calls" && i + 1 < argc)
            calls = static_cast<uint32_t>(std::stoul(argv[++i]));
        else if (a == "--whole")
            only = "whole";
        else if (a == "-v")
            verbose = true;
        else
            variants.push_back(a);
    }
    if (variants.empty()) {
        std::fprintf(stderr, "usage: incpack_f2lab [--threads N] [--cells KB[,KB...]] [-v] VARIANT...\n");
        return 2;
    }
    std::map<std::string, std::vector<uint8_t>> files;
    struct cell {
        const cellref* ref;
        std::vector<uint8_t> data;
    };
    std::vector<cell> cells;
    for (const cellref& c : only == "whole" ? std::span<const cellref>(WHOLE) : std::span<const cellref>(UPKR)) {
        if (!only.empty() && only != "whole" && ("," + only + ",").find("," + std::to_string(c.kb) + ",") == std::string::npos)
            continue;
        auto& f = files[c.file];
        if (f.empty())
            f = readfile(std::string(INCPACK_CORPUS_DIR) + "/" + c.file);
        const size_t k = c.kb ? std::min<size_t>(f.size(), size_t{c.kb} * 1024) : f.size();
        cells.push_back({&c, {f.begin(), f.begin() + static_cast<std::ptrdiff_t>(k)}});
        if (calls)
            cells.back().data = callsabsolute(cells.back().data, calls);
    }
    for (const std::string& words : variants) {
        variant v;
        parseopts o;
        if (!parsevariant(words, v, o))
            return 2;
        std::vector<outcome> out(cells.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (uint32_t t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < cells.size();)
                    out[i] = pack(v, o, cells[i].data.data(), static_cast<uint32_t>(cells[i].data.size()));
            });
        for (auto& t : pool)
            t.join();
        if (!dumpdir.empty())
            for (size_t i = 0; i < cells.size(); ++i) {
                const std::string base = dumpdir + "/" + std::string(cells[i].ref->file).substr(0, 3) +
                                         std::to_string(cells[i].ref->kb);
                std::ofstream(base + ".f2", std::ios::binary)
                    .write(reinterpret_cast<const char*>(out[i].data.data()), static_cast<std::streamsize>(out[i].data.size()));
                std::ofstream(base + ".raw", std::ios::binary)
                    .write(reinterpret_cast<const char*>(cells[i].data.data()),
                           static_cast<std::streamsize>(cells[i].data.size()));
            }
        double logsum = 0, secs = 0, slowest = 0;
        uint32_t over = 0, bad = 0;
        size_t total = 0;
        std::string row;
        for (size_t i = 0; i < cells.size(); ++i) {
            logsum += std::log(static_cast<double>(out[i].bytes) / cells[i].ref->upkr);
            over += out[i].bytes > cells[i].ref->upkr ? 1 : 0;
            bad += out[i].ok ? 0 : 1;
            total += out[i].bytes;
            secs += out[i].secs;
            slowest = std::max(slowest, out[i].secs);
            if (verbose)
                std::printf("  %-13s %2uK %6zu (%u %s)%s upkr %u\n", cells[i].ref->file, cells[i].ref->kb,
                            out[i].bytes, out[i].r, out[i].how.c_str(), out[i].ok ? "" : " BAD",
                            cells[i].ref->upkr);
            row += " " + std::to_string(out[i].bytes);
        }
        std::printf("%-40s geo %.4f  over %2u  total %7zu  bad %u  cpu %.1fs max %.2fs\n", words.c_str(),
                    std::exp(logsum / static_cast<double>(cells.size())), over, total, bad, secs, slowest);
        if (verbose)
            std::printf("  sizes:%s\n", row.c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace incpack::lab

int main(int argc, char** argv) { return incpack::lab::run(argc, argv); }
