// The numbers of the format that encoder, self-check and every consumer share: the coder's
// constants and the bounds of a code.
//
// The coder keeps a 32-bit range in QUARTER + 1 .. HALF between symbols, and every product
// range * cum[...] and (low + 1) * T must fit 32 bits, so the total count T may reach
// MAXTOTAL. A model starts with 288 counts and gains one per symbol, which gives the most
// symbols a code can hold, and so the most bytes (every token but the end covers at most
// MAXMATCH of them) and the most bits.
#pragma once

#include <cstdint>

namespace incpack {

inline constexpr uint32_t HALF = 0x8000;
inline constexpr uint32_t QUARTER = 0x4000;
// The largest total count for which range * cum[...] and (low + 1) * T fit in 32 bits.
inline constexpr uint32_t MAXTOTAL = 131071;
static_assert(static_cast<uint64_t>(HALF) * MAXTOTAL < (uint64_t{1} << 32));
static_assert(static_cast<uint64_t>(HALF) * (MAXTOTAL + 1) >= (uint64_t{1} << 32));

}  // namespace incpack
