#include "lz/bestparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "lz/candidates.h"
#include "lz/fastfinder.h"
#include "lz/optparse.h"

namespace incpack {

namespace {

// Format 1's prices: one price per symbol, extra bits at one bit each.
struct f1model {
    static constexpr bool tracksliteral = false;
    std::array<price, NSYMBOLS> sym{};

    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 2; }
    price literal(uint8_t byte, const parsestate&) const { return sym[byte]; }
    price coded(const token& t, uint32_t prevdist) const {
        return sym[tokensymbol(t, 0, prevdist)] + BITPRICE * fieldbits(t, prevdist);
    }
    price rep(uint32_t len, const parsestate& s) const { return coded({len, s.dist}, s.dist); }
    price match(uint32_t len, uint32_t dist, const parsestate& s) const {
        const token t{len, dist};
        return codable(t, s.dist) ? coded(t, s.dist) : NOPRICE;
    }
    price end(const parsestate&) const { return sym[SYM_END]; }
};

// How often the model codes each symbol for the plan (SYM_END included), and the extra bits.
struct histogram {
    std::array<uint32_t, NSYMBOLS> count{};
    uint64_t extrabits = 0;
    uint64_t symbols = 0;
};

histogram counts(const uint8_t* data, const std::vector<token>& plan) {
    histogram h;
    uint32_t prevdist = 0, pos = 0;
    for (const token& t : plan) {
        ++h.count[tokensymbol(t, data[pos], prevdist)];
        h.extrabits += fieldbits(t, prevdist);
        if (!t.literal())
            prevdist = t.dist;
        pos += t.literal() ? 1 : t.len;
    }
    ++h.count[SYM_END];
    h.symbols = plan.size() + 1;
    return h;
}

f1model pricesfrom(const histogram& h) {
    f1model m;
    const double total = static_cast<double>(NSYMBOLS + h.symbols);
    for (uint32_t s = 0; s < NSYMBOLS; ++s)
        m.sym[s] = priceof(1.0 + h.count[s], total);
    return m;
}

// The adaptive model's code length for these counts: the k-th symbol is coded with total
// NSYMBOLS + k and the j-th use of a symbol with count j, whatever the order.
double idealbits(const histogram& h) {
    double ln = std::lgamma(static_cast<double>(NSYMBOLS + h.symbols)) - std::lgamma(double{NSYMBOLS});
    for (uint32_t c : h.count)
        ln -= std::lgamma(c + 1.0);
    return ln / std::log(2.0) + static_cast<double>(h.extrabits);
}

constexpr bintreelimits FINDER = {WINDOW - 1, MAXMATCH, 64, MAXMATCH, false};
constexpr optlimits LIMITS = {MAXMATCH, MAXMATCH};

}  // namespace

std::vector<token> greedyplan(const uint8_t* data, uint32_t n) {
    std::vector<token> plan;
    fastfinder finder;
    if (!finder.setup(data, n))
        return plan;
    for (uint32_t pos = 0; pos < n;) {
        const match m = finder.findmatch(pos, std::min(MAXMATCH, n - pos));
        token t;
        if (m.len != 0 && !(m.len == 2 && m.dist > MAXNEAR2))
            t = {m.len, m.dist};
        plan.push_back(t);
        const uint32_t covered = t.literal() ? 1 : t.len;
        for (uint32_t i = 0; i < covered; ++i)
            finder.chaininsert(pos + i);
        pos += covered;
    }
    return plan;
}

plansize measureplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan) {
    plansize r;
    const histogram h = counts(data, plan);
    r.bits = idealbits(h);
    const uint64_t symbols = plan.size() + 1;
    if (symbols > MAXSYMBOLS)
        return r;
    std::vector<uint8_t> code, extra;
    try {
        code.assign(static_cast<size_t>(symbols) * 2 + 8, 0);
        extra.assign(static_cast<size_t>(h.extrabits / 8) + 8, 0);
    } catch (const std::bad_alloc&) {
        return r;
    }
    bitstream cs(code.data(), static_cast<uint32_t>(code.size()));
    bitstream es(extra.data(), static_cast<uint32_t>(extra.size()));
    _freq model(NSYMBOLS);
    if (!model.hastable())
        return r;
    model.setstream(cs);
    model.resetmodel();
    model.resetcoder();
    uint32_t prevdist = 0, pos = 0;
    for (const token& t : plan) {
        if (!codetoken(model, es, t, data[pos], prevdist))
            return r;
        pos += t.literal() ? 1 : t.len;
    }
    if (pos != n || !model.put(SYM_END))
        return r;
    model.flush();
    r.coded = true;
    r.bits = static_cast<double>(cs.pos()) - 15 + es.pos();
    return r;
}

std::vector<token> bestplan(const uint8_t* data, uint32_t n, const bestoptions& options) {
    std::vector<token> greedy = greedyplan(data, n);
    if (n > OPTMAXBYTES || n < 3)
        return greedy;
    candidatelists cands;
    if (!cands.gather(data, n, FINDER))
        return greedy;

    std::vector<token> best = greedy;
    plansize bestsize = measureplan(data, n, greedy);
    std::vector<token> plan = greedy;
    uint32_t stale = 0;
    for (uint32_t pass = 0; pass < options.passes && stale < 2; ++pass) {
        const f1model model = pricesfrom(counts(data, plan));
        std::vector<token> next = optimalpass(data, n, cands, model, LIMITS);
        if (next.empty() || next == plan)
            break;
        plan = std::move(next);
        const plansize size = measureplan(data, n, plan);
        // Compare like with like: real sizes when both were coded, ideal ones otherwise.
        const bool better = size.coded && bestsize.coded
                                ? size.bits < bestsize.bits
                                : idealbits(counts(data, plan)) < idealbits(counts(data, best));
        if (better) {
            best = plan;
            bestsize = size;
            stale = 0;
        } else {
            ++stale;
        }
    }
    return best;
}

}  // namespace incpack
