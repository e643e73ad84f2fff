// decisions2: the decisions of format 2's tokens, in the order its decoder takes them (see
// decode2.h), each handed to sink(index, bit), index being the probability's place in coder2's
// table. The encoder codes them, the parse's price models price and count them: one
// description of the format for all of the packer.
#pragma once

#include <bit>
#include <cstdint>

#include "format2/coder2.h"

namespace incpack {

// The state a token's decisions depend on: the last distance (0: none yet) and whether the
// token before was a literal. The stream starts after a match, with no last distance.
struct f2state {
    uint32_t dist = 0;
    bool afterliteral = false;
};

// The code of a number v >= 1 through the arrays at stop and val: value bits least significant
// first, each behind a stop bit of 0, then a stop bit of 1.
template <class Sink>
void f2number(uint32_t stop, uint32_t val, uint64_t v, Sink&& sink) {
    const uint32_t top = static_cast<uint32_t>(std::bit_width(v)) - 1;
    for (uint32_t k = 0; k < top; ++k) {
        sink(stop + k, 0u);
        sink(val + k, static_cast<uint32_t>((v >> k) & 1));
    }
    sink(stop + top, 1u);
}

template <class Sink>
void f2literal(uint8_t byte, const f2state& s, Sink&& sink) {
    sink(F2FLAG + (s.afterliteral ? 1 : 0), 0u);
    uint32_t node = 1;
    for (int i = 7; i >= 0; --i) {
        const uint32_t b = (byte >> i) & 1;
        sink(F2LIT + node, b);
        node = 2 * node + b;
    }
}

// A match of len bytes at dist; after a literal at the last distance it is coded as a repeat.
template <class Sink>
void f2match(uint32_t len, uint32_t dist, const f2state& s, Sink&& sink) {
    sink(F2FLAG + (s.afterliteral ? 1 : 0), 1u);
    const bool rep = s.afterliteral && dist == s.dist;
    if (s.afterliteral)
        sink(F2REP, rep ? 1u : 0u);
    if (!rep)
        f2number(F2DSTOP, F2DVAL, uint64_t{dist} + 1, sink);
    f2number(F2LSTOP, F2LVAL, len, sink);
}

template <class Sink>
void f2end(const f2state& s, Sink&& sink) {
    sink(F2FLAG + (s.afterliteral ? 1 : 0), 1u);
    if (s.afterliteral)
        sink(F2REP, 0u);
    sink(F2DSTOP, 1u);
}

// The state after a literal or after a match at dist.
constexpr f2state f2afterliteral(const f2state& s) { return {s.dist, true}; }
constexpr f2state f2aftermatch(uint32_t dist) { return {dist, false}; }

}  // namespace incpack
