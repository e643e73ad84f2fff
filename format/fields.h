// readmatchfields: the length and distance of a match symbol (SYM_REP2 .. 287), with its extra
// bits taken in the order the format stores them: for SYM_NEAR2 the distance bits; for SYM_LONG
// the length bits; for SYM_LEN and SYM_LONG then the 4-bit field f and, when f is not 0, the
// f - 1 distance bits of its class. `bits(k)` returns the next k bits, first bit most
// significant (k = 0 reads nothing and gives 0).
//
// The self-check and the reference decoder both read matches through this one definition. A
// distance equal to prevdist comes from SYM_REP2 or f = 0; it is 0 when no match came before,
// which the caller must treat as invalid.
#pragma once

#include <cstdint>

#include "format/alphabet.h"

namespace incpack {

struct matchfields {
    uint32_t length = 0;
    uint32_t distance = 0;
};

template <class Bits>
matchfields readmatchfields(uint32_t symbol, uint32_t prevdist, Bits&& bits) {
    matchfields m;
    if (symbol == SYM_REP2) {
        m.length = 2;
        m.distance = prevdist;
        return m;
    }
    if (symbol < SYM_LEN) {
        const uint32_t c = symbol - SYM_NEAR2;
        m.length = 2;
        m.distance = (1u << c) + bits(c);
        return m;
    }
    if (symbol < SYM_LONG) {
        m.length = symbol - (SYM_LEN - 3);
    } else {
        const uint32_t c = symbol - SYM_LONG;
        m.length = LONGBASE + (1u << c) + bits(c);
    }
    const uint32_t f = bits(DISTFIELDBITS);
    if (f == 0) {
        m.distance = prevdist;
    } else {
        const uint32_t c = f - 1;
        m.distance = (1u << c) + bits(c);
    }
    return m;
}

}  // namespace incpack
