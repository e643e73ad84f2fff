/*
 * Builds the greedy parse in two forms: one function lists its tokens, taking the finder's match
 * at each position, while the other runs parse() into scratch buffers that are dropped on return,
 * so only its result survives.
 */
#include "lz/greedyplan.h"

#include <algorithm>
#include <new>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "lz/bintree.h"

namespace incpack {

std::vector<token> greedyplan(const uint8_t* data, uint32_t n) {
    std::vector<token> plan;
    bintreefinder finder;
    if (!finder.setup(data, n))
        return plan;
    for (uint32_t pos = 0; pos < n;) {
        const token m = finder.findmatch(pos, std::min(MAXMATCH, n - pos));
        token t;
        // Otherwise t stays the default token, a literal: a two-byte match farther back than
        // MAXNEAR2 is passed over.
        if (m.len != 0 && !(m.len == 2 && m.dist > MAXNEAR2))
            t = m;
        try {
            plan.push_back(t);
        } catch (const std::bad_alloc&) {
            return {};
        }
        const uint32_t covered = cover(t);
        // Positions inside the token go in too, so later matches can start there: with covered = 5
        // at pos 10, 10 to 14 are inserted and the next search is at 15.
        for (uint32_t i = 0; i < covered; ++i)
            finder.chaininsert(pos + i);
        pos += covered;
    }
    return plan;
}

parseresult greedyparse(const uint8_t* data, uint32_t n) {
    // Room for the worst case: at most 15 code bits per symbol and 6 extra bits per byte.
    std::vector<uint8_t> code, extra;
    try {
        code.assign(2 * size_t{n} + 64, 0);
        extra.assign(size_t{n} + 64, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    bitstream cs(code.data(), static_cast<uint32_t>(code.size()));
    bitstream es(extra.data(), static_cast<uint32_t>(extra.size()));
    bintreefinder f;
    _freq model(NSYMBOLS);
    if (!f.setup(data, n) || !model.hastable())
        return {};
    model.setstream(cs);
    model.resetmodel();
    model.resetcoder();
    return parse(data, n, f, model, es);
}

}  // namespace incpack
