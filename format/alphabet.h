// The 288-symbol token alphabet, its extra-bit fields and the limits shared by the encoder,
// the self-check and every consumer of comp.inc.
//
//   0..255   literal byte
//   256      SYM_END    end of the data
//   257      SYM_REP2   length 2 at distance prevdist
//   258..265 SYM_NEAR2  length 2, distance class c = symbol - 258, then c distance bits
//   266..279 SYM_LEN    length symbol - 263 (3..16), then the distance field
//   280..287 SYM_LONG   length class c = symbol - 280, c length bits (16 + 2^c + e), then the
//                       distance field
//
// The distance field is 4 bits f: f = 0 means prevdist; otherwise the class is f - 1 and its
// bits follow. A class c value v is 2^c + e with e stored in c bits, most significant first;
// the top bit is implied by the symbol or by f and never stored. prevdist starts at 0 and every
// match sets it to its own distance.
#pragma once

#include <bit>
#include <cstdint>

#include "format/limits.h"

namespace incpack {

inline constexpr uint32_t NSYMBOLS = 288;
inline constexpr uint32_t SYM_END = 256;
inline constexpr uint32_t SYM_REP2 = 257;
inline constexpr uint32_t SYM_NEAR2 = 258;
inline constexpr uint32_t SYM_LEN = 266;
inline constexpr uint32_t SYM_LONG = 280;

inline constexpr uint32_t WINDOW = 32768;    // distances 1..WINDOW - 1
inline constexpr uint32_t MAXMATCH = 271;    // lengths 2..MAXMATCH
inline constexpr uint32_t MAXNEAR2 = 255;    // the farthest distance of a length-2 match
inline constexpr uint32_t DISTFIELDBITS = 4;
inline constexpr uint32_t LONGBASE = 16;     // SYM_LONG lengths are LONGBASE + a class value

// The number of the highest set bit of v; 0 for both 0 and 1.
constexpr int ilog2(uint32_t v) { return v ? std::bit_width(v) - 1 : 0; }

static_assert((WINDOW & (WINDOW - 1)) == 0, "a position's ring node is found by masking");
static_assert(SYM_NEAR2 + 8 == SYM_LEN && SYM_LEN + 14 == SYM_LONG && SYM_LONG + 8 == NSYMBOLS);
static_assert(MAXMATCH == LONGBASE + (1u << 7) + 127, "the largest SYM_LONG class value");
static_assert(SYM_LEN - 263 == 3 && SYM_LONG - 1 - 263 == LONGBASE);
static_assert(ilog2(WINDOW - 1) + 1 == 15, "distance classes 0..14 fit f = 1..15");
static_assert(ilog2(MAXNEAR2) == 7 && ilog2(1) == 0 && ilog2(0) == 0 && ilog2(256) == 8);

// The most symbols one model can code after a reset: the k-th is coded with total NSYMBOLS +
// k - 1, which must stay within MAXTOTAL. One of them is SYM_END.
inline constexpr uint32_t MAXSYMBOLS = MAXTOTAL - NSYMBOLS + 1;
// The most data bytes the format can carry: every token but SYM_END covers at most MAXMATCH.
inline constexpr uint32_t MAXPAYLOAD = (MAXSYMBOLS - 1) * MAXMATCH;
static_assert(MAXSYMBOLS == 130784 && MAXPAYLOAD == 35442193);

// Each symbol takes at most 15 renormalisation bits and 7 + 4 + 14 extra bits, so no code of
// MAXSYMBOLS symbols holds more than this many bits of merged data.
inline constexpr uint32_t MAXCODEBITS = 40 * MAXSYMBOLS;
inline constexpr uint32_t MAXCODEBYTES = (MAXCODEBITS + 7) / 8;

}  // namespace incpack
