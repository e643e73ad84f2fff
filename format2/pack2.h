// pack2: the format 2 packer. The optimal parse of lz/optparse.h runs with format 2's prices
// (from the previous pass's bit counts per context), about ten passes; the smallest plan is
// coded with R = 4 and R = 5 (the smaller wins, 4 on a tie), and the result is decoded again
// and compared byte for byte, with 0x00 and with 0xFF bytes after the data, before it is
// handed out.
//
// Limits: payloads of 0 to F2MAXPAYLOAD bytes (the optimal pass's bound); matches of 1 to
// F2MAXMATCH bytes at any distance back to the payload's first byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format2/model2.h"
#include "lz/optparse.h"
#include "lz/token.h"

namespace incpack {

static_assert(F2MAXPAYLOAD <= OPTMAXBYTES, "the optimal pass takes every format 2 payload");
inline constexpr uint32_t F2MAXMATCH = 4096;

struct pack2options {
    uint32_t passes = 12;  // pricing passes of the optimal parse (fewer when the plan settles)
    uint32_t r = 0;        // 4 or 5 to force R; 0 tries both
    uint32_t depth = 48;   // the match search's bound (nodes per walk)
    uint32_t nice = 192;   // a match this long ends the search
};

struct pack2result {
    bool ok = false;
    std::vector<uint8_t> bytes;  // R, then the code: the data of the include file
    uint32_t r = 0;
    uint32_t tokens = 0;  // literals and matches of the plan
    std::string error;    // when not ok: one line
};

pack2result pack2(const uint8_t* data, uint32_t n, const pack2options& options = {});

// The bytes of a plan coded with R (4 or 5): R, then the code. Empty when R is not 4 or 5 or the
// plan does not cover exactly the n bytes at data with literals and matches of 1 or more bytes
// at distances within the data so far.
std::vector<uint8_t> code2(const uint8_t* data, uint32_t n, const std::vector<token>& plan, uint32_t r);

}  // namespace incpack
