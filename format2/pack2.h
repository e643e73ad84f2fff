// pack2: the format 2 packer.
//
// The parse has two steps. First the optimal parse of lz/optparse.h with static prices
// (f2static, from the previous pass's bit counts), up to `passes` passes: fewer when the plan
// settles. On payloads of more than `adaptmax` bytes they also stop once a pass makes the code
// smaller by less than 1/1000, and at a position with an edge of `longfrom` bytes or more they
// price lengths above `longevery` only at each edge's longest. Their candidates are searched
// again in every pass, and each pass's plan is coded as the pass hands out its tokens, so no
// plan is kept. Then the adaptive pass (f2adaptive: every edge priced with the coder's
// probabilities as they stand on that path), seeded with the smallest plan so far (which it
// never drops): on payloads of at most `adaptmax` bytes once priced with R = 4 and once with
// R = 5, given `runs` distances per length; up to `adaptbig` bytes once, priced with the R of
// the smallest code so far, given the tree's distances. Every plan is coded with each R (4, 5
// and 6) and the smallest code wins, the first found on a tie. The result is decoded again and
// compared byte for byte, with 0x00 and with 0xFF after the data, before it is handed out.
//
// Limits: payloads of 0 to F2MAXPAYLOAD bytes; matches of 1 to F2MAXMATCH bytes at any distance
// back to the payload's first byte (the search looks back at most F2WINDOW bytes).
//
// Memory: the codes of a pass (one per R) and the smallest code so far, the tree finder's ring
// (8 bytes for each position of the window, at most 2^21 of them), the optimal pass's ring of
// states (about 0.6 MiB) and, for the adaptive pass, its plans, chains (4 bytes per position)
// and tables; the self-check's output. At most 16 bytes per payload byte on every payload of
// a few MiB (bench/f2limits measures it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format2/coder2.h"
#include "lz/optparse.h"
#include "lz/token.h"

namespace incpack {

static_assert(F2MAXPAYLOAD <= OPTMAXBYTES, "the optimal pass takes every format 2 payload");
inline constexpr uint32_t F2MAXMATCH = 4096;
inline constexpr uint32_t F2WINDOW = (1u << 21) - 1;

struct pack2options {
    uint32_t passes = 12;       // static passes (fewer when the plan settles)
    uint32_t r = 0;             // 4, 5 or 6 to force R; 0 tries each
    uint32_t depth = 48;        // the tree finder's bound (nodes per walk)
    uint32_t nice = 192;        // a match this long ends its walk
    uint32_t adaptmax = 1u << 16;  // up to this many bytes: the adaptive pass with R = 4 and 5
    uint32_t adaptbig = 1u << 18;  // up to this many: one adaptive pass, the tree's distances only
    uint32_t width = 16;        // the arrivals it keeps per position (0: no adaptive pass)
    uint32_t margin = 16;       // and how far above the cheapest, in bits
    uint32_t runs = 8;          // the distances per length it is given (up to adaptmax bytes)
    uint32_t chain = 32;        // the positions walked to find them
    uint32_t runslen = 64;      // and the longest length they are given for
    uint32_t every = 64;        // lengths up to this all tried (above, the longest of a match)
    uint32_t longfrom = 128;    // above adaptmax bytes, where a static pass has an edge this long
    uint32_t longevery = 16;    // ... lengths up to this only (0 for longfrom: no such bound)
    uint32_t fanout = 8;        // new distances from this many of the cheapest arrivals
};

struct pack2result {
    bool ok = false;
    std::vector<uint8_t> bytes;  // the data of the include file: the R byte, then the code
    uint32_t r = 0;
    uint32_t tokens = 0;  // literals and matches of the plan
    std::string error;    // when not ok: one line
};

pack2result pack2(const uint8_t* data, uint32_t n, const pack2options& options = {});

// The bytes of a plan coded with R (4, 5 or 6): the R byte, then the code. Empty when R is out
// of range or the plan does not cover exactly the n bytes at data with literals and matches of
// 1 or more bytes at distances within the data so far.
std::vector<uint8_t> code2(const uint8_t* data, uint32_t n, const std::vector<token>& plan, uint32_t r);

}  // namespace incpack
