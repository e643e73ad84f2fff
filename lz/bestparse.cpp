#include "lz/bestparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "lz/candidates.h"
#include "lz/greedyplan.h"
#include "lz/optparse.h"
#include "lz/parse.h"
#include "lz/tokencode.h"

namespace incpack {

namespace {

// Format 1's prices: one price per symbol, extra bits at one bit each. A match at the state's
// own distance is the repeat, whose edge the pass takes anyway (at the same price): match()
// leaves it out, so the pass does not relax it twice.
struct f1model {
    static constexpr bool tracksliteral = false;
    std::array<price, NSYMBOLS> sym{};
    // Lengths 3 and more: the length's symbol, its class bits and the 4-bit distance field.
    std::array<price, MAXMATCH + 1> longer{};

    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 2; }
    price literal(uint8_t byte, const parsestate&) const { return sym[byte]; }
    price rep(uint32_t len, const parsestate&) const {
        return len == 2 ? sym[SYM_REP2] : len <= MAXMATCH ? longer[len] : NOPRICE;
    }
    price match(uint32_t len, uint32_t dist, const parsestate& s) const {
        if (dist == s.dist || dist == 0 || dist >= WINDOW || len < 2 || len > MAXMATCH)
            return NOPRICE;
        const uint32_t c = static_cast<uint32_t>(ilog2(dist));
        if (len == 2)
            return dist <= MAXNEAR2 ? sym[SYM_NEAR2 + c] + BITPRICE * c : NOPRICE;
        return longer[len] + BITPRICE * c;
    }
    price end(const parsestate&) const { return sym[SYM_END]; }
};

// How often the model codes each symbol for the plan (SYM_END included), and the extra bits.
struct histogram {
    std::array<uint32_t, NSYMBOLS> count{};
    uint64_t extrabits = 0;
    uint64_t symbols = 0;
    bool operator==(const histogram&) const = default;
};

histogram counts(const uint8_t* data, const std::vector<token>& plan) {
    histogram h;
    uint32_t prevdist = 0, pos = 0;
    for (const token& t : plan) {
        ++h.count[tokensymbol(t, data[pos], prevdist)];
        h.extrabits += fieldbits(t, prevdist);
        if (!t.literal())
            prevdist = t.dist;
        pos += cover(t);
    }
    ++h.count[SYM_END];
    h.symbols = plan.size() + 1;
    return h;
}

// The prices of the plan's counts; literals' prices times litscale.
f1model pricesfrom(const histogram& h, double litscale = 1) {
    f1model m;
    const double total = static_cast<double>(NSYMBOLS + h.symbols);
    for (uint32_t s = 0; s < NSYMBOLS; ++s) {
        const price p = priceof(1.0 + h.count[s], total);
        m.sym[s] = s < 256 ? static_cast<price>(std::lround(p * litscale)) : p;
    }
    for (uint32_t len = 3; len <= MAXMATCH; ++len) {
        const token t{len, 1};  // distance 1 (after none): the 4-bit field and no class bits
        m.longer[len] = m.sym[tokensymbol(t, 0, 0)] + BITPRICE * fieldbits(t, 0);
    }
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
// Each descent's first pass prices literals times its scale: the first from the greedy plan's
// counts as they are, the second from the best plan so far with literals 10% cheaper, which
// moves it out of a plan no single change of prices improves.
constexpr double DESCENTS[] = {1.0, 0.9};
// A descent ends after this many passes in a row that find no smaller plan, or, on data longer
// than MINGAINBYTES, after one that gains less than MINGAIN of the size (there the last passes
// gain a byte or two and cost as much as the first; on short data every pass is cheap).
constexpr uint32_t STALEPASSES = 2;
constexpr double MINGAIN = 1.0 / 20000;
constexpr uint32_t MINGAINBYTES = 65536;

}  // namespace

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
    if (!codeplan(data, n, plan, model, es).ok)
        return r;
    r.coded = true;
    r.bits = static_cast<double>(cs.pos()) - 15 + es.pos();
    return r;
}

namespace {

// The search of bestparse; r holds its results so far when memory runs out (bad_alloc).
// r.smallestcoded is the smallest coded plan while the search runs; bestparse drops it when
// the smallest plan codes.
void search(const uint8_t* data, uint32_t n, const bestoptions& options, bestplans& r) {
    r.smallest = greedyplan(data, n);
    if (r.smallest.empty() && n > 0)
        return;
    const plansize greedysize = measureplan(data, n, r.smallest);
    r.smallestcodes = greedysize.coded;
    if (n > OPTMAXBYTES || n < 3)
        return;
    // The candidates are searched again in every pass rather than kept: the search costs
    // little beside the pass, and memory stays at the finder's ring and the pass's chunk.
    candidatestream cands;
    if (!cands.setup(data, n, FINDER))
        return;
    if (greedysize.coded)
        r.smallestcoded = r.smallest;
    const uint32_t steps = options.passes * static_cast<uint32_t>(std::size(DESCENTS));
    if (options.progress)
        options.progress(0, steps);

    plansize bestsize = greedysize;
    double bestideal = idealbits(counts(data, r.smallest));
    double codedbits = greedysize.coded ? greedysize.bits : 0;
    uint32_t step = 0;
    for (const double scale : DESCENTS) {
        // Only the counts of the plan before are needed: they give the prices, and equal
        // counts give the same pass again. (The plan itself is not kept, to save its memory.)
        histogram h = counts(data, r.smallest);
        uint32_t stale = 0;
        for (uint32_t pass = 0; pass < options.passes && stale < STALEPASSES; ++pass) {
            const f1model model = pricesfrom(h, pass == 0 ? scale : 1.0);
            if (!cands.setup(data, n, FINDER))
                break;
            std::vector<token> next = optimalpass(data, n, cands, model, BESTLIMITS);
            if (options.progress)
                options.progress(++step, steps);
            if (next.empty() || (pass == 0 && next == r.smallest))
                break;
            const histogram hn = counts(data, next);
            const plansize size = measureplan(data, n, next);
            const double ideal = idealbits(hn);
            if (size.coded && (r.smallestcoded.empty() || size.bits < codedbits)) {
                r.smallestcoded = next;
                codedbits = size.bits;
            }
            // Compare like with like: real sizes when both were coded, ideal ones otherwise.
            if (size.coded && bestsize.coded ? size.bits < bestsize.bits : ideal < bestideal) {
                // On long data a pass that gains less than MINGAIN of the size ends the descent.
                stale = n > MINGAINBYTES && bestideal - ideal < bestideal * MINGAIN ? STALEPASSES : 0;
                r.smallest = std::move(next);
                r.smallestcodes = size.coded;
                bestsize = size;
                bestideal = ideal;
            } else {
                ++stale;
            }
            if (pass > 0 && hn == h)
                break;  // the same prices again: the same plan
            h = hn;
        }
    }
}

}  // namespace

bestplans bestparse(const uint8_t* data, uint32_t n, const bestoptions& options) {
    bestplans r;
    try {
        search(data, n, options, r);
    } catch (const std::bad_alloc&) {
        // The smallest plan so far stands (a copy that failed left the old one).
    }
    if (r.smallestcodes)
        r.smallestcoded.clear();
    return r;
}

std::vector<token> bestplan(const uint8_t* data, uint32_t n, const bestoptions& options) {
    return bestparse(data, n, options).smallest;
}

}  // namespace incpack
