#include "format2/pack2.h"

#include <algorithm>
#include <new>

#include "format2/decisions2.h"
#include "format2/decode2.h"
#include "format2/prices2.h"
#include "lz/candidates.h"

namespace incpack {

namespace {

// Codes a plan with one R as its tokens come, in order.
class f2writer {
public:
    explicit f2writer(uint32_t r_) : enc({f2rbyte(r_)}), r(r_), p(f2fresh()) {}

    void put(const uint8_t* data, const token& t) {
        auto code = [&](uint32_t i, uint32_t b) { enc.bit(p[i], b, r); };
        if (t.literal()) {
            f2literal(data[pos], s, code);
            s = f2afterliteral(s);
            ++pos;
        } else {
            f2match(t.len, t.dist, s, code);
            s = f2aftermatch(t.dist);
            pos += t.len;
        }
    }
    // The R byte and the code, the end included.
    std::vector<uint8_t> finish() {
        f2end(s, [&](uint32_t i, uint32_t b) { enc.bit(p[i], b, r); });
        return enc.finish();
    }

private:
    f2bitencoder enc;
    uint32_t r;
    f2table p;
    f2state s;
    uint32_t pos = 0;
};

// A pass's plan as it goes by: coded with every R, counted for the next pass's prices, hashed to
// tell a plan that repeats, and kept when asked.
struct f2consumer {
    const uint8_t* data;
    std::vector<f2writer> writers;
    f2counts counts{};
    f2state s;
    uint32_t pos = 0, tokens = 0;
    uint64_t hash = 1469598103934665603u;
    std::vector<token>* plan = nullptr;

    f2consumer(const uint8_t* d, const std::vector<uint32_t>& rates, std::vector<token>* keep)
        : data(d), plan(keep) {
        for (const uint32_t r : rates)
            writers.emplace_back(r);
        if (plan)
            plan->clear();
    }
    void operator()(const token& t) {
        for (f2writer& w : writers)
            w.put(data, t);
        f2count(counts, data, pos, t, s);
        s = t.literal() ? f2afterliteral(s) : f2aftermatch(t.dist);
        pos += cover(t);
        ++tokens;
        hash = (hash ^ (uint64_t{t.len} << 32 | t.dist)) * 1099511628211u;
        if (plan)
            plan->push_back(t);
    }
};

// The smallest code so far, and the plan it came from when that is kept.
struct f2best {
    std::vector<uint8_t> bytes;
    uint32_t r = 0, tokens = 0;
    std::vector<token> plan;
    bool keep = false;  // keep the plan of a smaller code (the adaptive pass's seed)

    // Takes the codes of one plan (one per R in rates); true when one of them is the smallest.
    bool consider(std::vector<std::vector<uint8_t>>& codes, const std::vector<uint32_t>& rates, uint32_t count,
                  const std::vector<token>& from) {
        bool better = false;
        for (size_t i = 0; i < codes.size(); ++i)
            if (bytes.empty() || codes[i].size() < bytes.size()) {
                bytes = std::move(codes[i]);
                r = rates[i];
                tokens = count;
                better = true;
            }
        if (better && keep)
            plan = from;
        return better;
    }
};

std::string failure(passstatus st) {
    return st == passstatus::nomemory ? "out of memory"
                                      : "the parse found no way through the data (a price model that prices nothing)";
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
    f2writer w(r);
    for (const token& t : plan)
        w.put(data, t);
    return w.finish();
}

pack2result pack2(const uint8_t* data, uint32_t n, const pack2options& options) {
    pack2result res;
    if (n > F2MAXPAYLOAD) {
        res.error = "the payload of " + std::to_string(n) + " bytes is larger than format 2 takes (" +
                    std::to_string(F2MAXPAYLOAD) + " bytes)";
        return res;
    }
    if (options.r != 0 && (options.r < F2RMIN || options.r > F2RMAX)) {
        res.error = "R must be " + std::to_string(F2RMIN) + " to " + std::to_string(F2RMAX);
        return res;
    }
    std::vector<uint32_t> rates;
    for (uint32_t r = F2RMIN; r <= F2RMAX; ++r)
        if (options.r == 0 || options.r == r)
            rates.push_back(r);
    try {
        f2best best;
        best.keep = n <= std::max(options.adaptmax, options.adaptbig) && options.width > 0;
        std::vector<token> plan;  // the plan of the pass that runs, when kept
        // Codes the plan's end with every R and takes the smallest code; returns its size.
        auto finish = [&](f2consumer& c) {
            std::vector<std::vector<uint8_t>> codes;
            size_t smallest = SIZE_MAX;
            for (f2writer& w : c.writers) {
                codes.push_back(w.finish());
                smallest = std::min(smallest, codes.back().size());
            }
            best.consider(codes, rates, c.tokens, plan);
            return smallest;
        };
        {
            f2consumer all(data, rates, best.keep ? &plan : nullptr);  // all literals: the plan every payload has
            for (uint32_t p = 0; p < n; ++p)
                all(token{});
            finish(all);
        }
        if (n >= 3) {
            const uint32_t maxlen = std::min(F2MAXMATCH, n);
            const bintreelimits finder = {std::min(n, F2WINDOW), maxlen, std::max(1u, options.depth),
                                          std::clamp(options.nice, 2u, maxlen), false};
            candidatestream cands;
            f2counts counts{};  // the first pass prices every decision at one bit
            uint64_t last = 0;
            size_t before = SIZE_MAX;  // the smallest code of the pass before
            for (uint32_t pass = 0; pass < options.passes; ++pass) {
                const f2static model(counts, maxlen, n);
                if (!cands.setup(data, n, finder)) {
                    res.error = "out of memory";
                    return res;
                }
                f2consumer next(data, rates, best.keep ? &plan : nullptr);
                const optlimits plim = {maxlen, std::clamp(options.every, 1u, maxlen),
                                        n > options.adaptmax ? options.longfrom : 0, options.longevery};
                const passstatus st = optimalpass(data, n, cands, model, plim, next);
                if (st != passstatus::ok) {
                    res.error = failure(st);
                    return res;
                }
                const size_t smallest = finish(next);
                if (pass > 0 && next.hash == last)
                    break;  // the same plan again: the same prices and plans from here on
                if (n > options.adaptmax && before != SIZE_MAX && smallest + before / 1000 >= before)
                    break;  // on long data the last passes gain little and cost as much as the first
                before = smallest;
                last = next.hash;
                counts = next.counts;
            }
            // The adaptive pass, seeded with the smallest plan so far: on payloads up to adaptmax
            // priced with R = 4 and 5, given further distances; beyond, once with the best R.
            const uint32_t every = std::clamp(options.every, 1u, maxlen);
            const adaptlimits lim = {maxlen, every, options.width, options.margin * BITPRICE, options.fanout};
            std::vector<uint32_t> pricing;
            if (best.keep && n <= options.adaptmax)
                pricing = {F2RMIN, F2RMIN + 1};
            else if (best.keep)
                pricing = {std::min(best.r, F2RMAX)};
            for (const uint32_t r : pricing) {
                if (options.r != 0 && options.r != r)
                    continue;
                const std::vector<token> seed = best.plan;
                passresult pr;
                if (n <= options.adaptmax) {
                    candidateruns runs;
                    if (!runs.setup(data, n, finder, options.runs, options.chain, std::min(options.runslen, every))) {
                        res.error = "out of memory";
                        return res;
                    }
                    pr = adaptivepass(data, n, runs, f2adaptive{r}, lim, &seed);
                } else {
                    if (!cands.setup(data, n, finder)) {
                        res.error = "out of memory";
                        return res;
                    }
                    pr = adaptivepass(data, n, cands, f2adaptive{r}, lim, &seed);
                }
                if (pr.status != passstatus::ok) {
                    res.error = failure(pr.status);
                    return res;
                }
                plan = std::move(pr.plan);
                f2consumer coded(data, rates, nullptr);
                for (const token& t : plan)
                    coded(t);
                finish(coded);
            }
        }
        // The self-check: decode what goes out, with zeros and with ones after it.
        for (const uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
            const f2decoded d = decode2(best.bytes.data(), static_cast<uint32_t>(best.bytes.size()), n, pad);
            if (d.status != f2status::ok || d.data.size() != n ||
                !std::equal(d.data.begin(), d.data.end(), data)) {
                res.error = "the self-check failed: " +
                            (d.status != f2status::ok ? describe2(d) : "the decoded data differ");
                return res;
            }
        }
        if (best.bytes.size() > f2maxdata(n)) {  // no data does this: the consumers' bound holds
            res.error = "the code of " + std::to_string(best.bytes.size()) + " bytes passes format 2's bound of " +
                        std::to_string(f2maxdata(n)) + " bytes for the payload";
            return res;
        }
        res.ok = true;
        res.bytes = std::move(best.bytes);
        res.r = best.r;
        res.tokens = best.tokens;
    } catch (const std::bad_alloc&) {
        res = {};
        res.error = "out of memory";
    }
    return res;
}

}  // namespace incpack
