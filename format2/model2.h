// model2: the adaptive binary model of format 2, shared by its encoder and every decoder.
//
// Every decision of the code is one bit coded with its own 16-bit probability of a 1 (all start
// at 0x8000). After a bit, p -= p >> R, and on a 1 also p += 2^(16-R) - 1, so p stays within
// 15..0xFFFF and both sides of a split stay non-empty. R (4 or 5) is the first byte of the data.
//
// The probabilities form one table of F2PROBS 16-bit entries, in this order:
//   F2FLAG    2    the match flag: after a literal (index 1) or after a match (index 0)
//   F2LIT   256    the literal's bit tree, nodes 1..255 (entry 0 unused)
//   F2REP     1    the repeat flag, after a literal only
//   F2DCONT  32    the distance's gamma: continue bit i
//   F2DVAL   32    the distance's gamma: value bit i
//   F2LCONT  32    the length's gamma: continue bit i
//   F2LVAL   32    the length's gamma: value bit i
// A gamma code of v >= 1: for i = 0, 1, ...: a continue bit (1: one more value bit), then a value
// bit; v starts at 1 and each value bit makes v = 2v + bit. The distance is coded as v = distance
// + 1, and v = 1 (a first continue bit of 0) ends the stream; the length (1 or more) is v itself.
// 32 positions hold any v below 2^32.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace incpack {

inline constexpr uint32_t F2GAMMA = 32;  // positions of each gamma array
inline constexpr uint32_t F2FLAG = 0;
inline constexpr uint32_t F2LIT = F2FLAG + 2;
inline constexpr uint32_t F2REP = F2LIT + 256;
inline constexpr uint32_t F2DCONT = F2REP + 1;
inline constexpr uint32_t F2DVAL = F2DCONT + F2GAMMA;
inline constexpr uint32_t F2LCONT = F2DVAL + F2GAMMA;
inline constexpr uint32_t F2LVAL = F2LCONT + F2GAMMA;
inline constexpr uint32_t F2PROBS = F2LVAL + F2GAMMA;

// The largest payload of a format 2 file, and a bound on its data bytes for a payload of n bytes
// that the packer holds to: every payload has the all-literal code, 9 decisions a byte, whose
// adaptive probabilities cost at most about 1.06 bits a decision on average whatever the data.
inline constexpr uint32_t F2MAXPAYLOAD = 1u << 24;
inline constexpr uint64_t f2maxdata(uint64_t n) { return n + n / 2 + 1024; }
inline constexpr uint64_t F2MAXDATA = f2maxdata(F2MAXPAYLOAD);

inline constexpr uint16_t F2PSTART = 0x8000;
inline constexpr uint8_t F2RMIN = 4;
inline constexpr uint8_t F2RMAX = 5;
inline constexpr uint16_t F2TOP = 0x8000;  // range is renormalised up to at least this
// A decoder may read this many bits past the data (of any value) before its last decision.
inline constexpr uint32_t F2OVERREAD = 16;

using f2table = std::array<uint16_t, F2PROBS>;

inline f2table f2fresh() {
    f2table t;
    t.fill(F2PSTART);
    return t;
}

inline void f2update(uint16_t& p, uint32_t bit, uint32_t r) {
    p = static_cast<uint16_t>(p - (p >> r));
    if (bit)
        p = static_cast<uint16_t>(p + ((1u << (16 - r)) - 1));
}

// The split of a range (0x8000..0xFFFF) by p: code below it is a 1.
constexpr uint32_t f2split(uint32_t range, uint32_t p) { return (range * p) >> 16; }

}  // namespace incpack
