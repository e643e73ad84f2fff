/*
 * Turns decision counts into one pass's fixed prices, tabulates prices by probability for the
 * adaptive model, and tallies a token's decisions.
 */
#include "format2/prices2.h"

#include <cmath>

namespace incpack {

f2static::f2static(const f2counts& c, uint32_t maxlen, uint32_t n) {
    for (uint32_t i = 0; i < F2PROBS; ++i) {
        // The added halves keep an unseen decision's price finite: counts 3 and 0 give shares
        // 3.5/4 and 0.5/4, counts 0 and 0 give 1/2 each.
        const double total = c[i][0] + c[i][1] + 1.0;
        bitp[i][0] = priceof(c[i][0] + 0.5, total);
        bitp[i][1] = priceof(c[i][1] + 0.5, total);
    }
    for (uint32_t b = 0; b < 256; ++b) {
        price s = 0;
        // The flag's price depends on the parse state, so literal() adds it; only indices from
        // F2LIT up are summed here.
        f2literal(static_cast<uint8_t>(b), {}, [&](uint32_t i, uint32_t bit) {
            if (i >= F2LIT)
                s += bitp[i][bit];
        });
        lit[b] = s;
    }
    lenp.assign(static_cast<size_t>(maxlen) + 1, 0);
    for (uint32_t l = 1; l <= maxlen; ++l)
        lenp[l] = number(F2LSTOP, F2LVAL, l);
    // Distances past the table's end are priced by number() in dist().
    distp.assign(std::min<size_t>(size_t{n} + 1, size_t{1} << 20), 0);
    for (uint32_t d = 1; d < distp.size(); ++d)
        distp[d] = number(F2DSTOP, F2DVAL, uint64_t{d} + 1);
}

const f2costs& f2costtable() {
    static const f2costs table = [] {
        f2costs t{};
        // Midpoints run from 8/65536 to 65528/65536, so neither logarithm meets zero.
        for (uint32_t i = 0; i < 4096; ++i) {
            // The middle of the 16 probabilities that share the entry.
            const double p1 = (i * 16 + 8) / 65536.0;
            t[1][i] = static_cast<price>(std::lround(-double{BITPRICE} * std::log2(p1)));
            t[0][i] = static_cast<price>(std::lround(-double{BITPRICE} * std::log2(1 - p1)));
        }
        return t;
    }();
    return table;
}

// Adds to counts without clearing them; s is the state before t.
void f2count(f2counts& counts, const uint8_t* data, uint32_t pos, const token& t, const f2state& s) {
    auto add = [&](uint32_t i, uint32_t b) { ++counts[i][b]; };
    if (t.literal())
        f2literal(data[pos], s, add);
    else
        f2match(t.len, t.dist, s, add);
}

}  // namespace incpack
