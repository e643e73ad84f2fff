// decode2: the decoder of format 2 data, for untrusted input (header only, so that consumers
// need nothing of the encoder). The coder and the layout of the probabilities are coder2's.
//
// The data: byte 0 = R - 1 (R 4, 5 or 6), then the code. Tokens: the match flag (context: the
// previous token was a literal or a match; the stream starts after a match, with no last
// distance); 0 is a literal, its 8 bits most significant first through the bit tree; 1 is a
// match: after a literal the repeat flag (1: at the last distance), then, unless a repeat, the
// distance's code (v = distance + 1; v = 1 ends the stream), then the length's code.
//
// Bounds: bits past the data read as the bits of `pad` (a decoder may read up to F2OVERREAD
// bits there; one needing more fails); no copy reaches before the first output byte; no more
// than `limit` bytes come out; a code that ends before reaching its last byte leaves whole bytes
// unused, which the writer never does, and is refused as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "format2/coder2.h"

namespace incpack {

enum class f2status {
    ok,
    empty,     // no bytes at all: not even the R byte
    badr,      // the first byte is not R - 1 for an R of 4 to 6
    overread,  // more than F2OVERREAD bits past the data were needed
    distance,  // a copy from before the start, or a repeat before any match
    limit,     // the output would pass the limit
    trailing,  // the code ended before its last byte
    nomemory,
};

struct f2decoded {
    f2status status = f2status::nomemory;
    std::vector<uint8_t> data;  // the output; on an error the bytes before it
    uint32_t r = 0;             // R (not the byte that holds it)
    uint8_t rbyte = 0;          // the first byte
    uint32_t limit = 0;
    uint64_t bits = 0;    // code bits read
    uint32_t tokens = 0;  // literals and matches, the end not counted
    uint32_t rep = 0;     // repeats among them
    uint64_t longest = 0; // the longest match
};

namespace f2detail {

// A number's code through the arrays at stop and val; 0 when it passes `most` (then the caller
// fails) or the data runs out. Once v with a leading one at k passes `most`, so does every code
// that goes on, and `most` is below 2^(F2NUMBITS - 1): the loop stays within the arrays.
inline uint64_t number(f2bitdecoder& in, uint16_t* stop, uint16_t* val, uint32_t r, uint64_t most) {
    uint64_t v = 0;
    for (uint32_t k = 0;; ++k) {
        if ((v | uint64_t{1} << k) > most || in.over())
            return 0;
        if (in.bit(stop[k], r))
            return v | uint64_t{1} << k;
        v |= uint64_t{in.bit(val[k], r)} << k;
    }
}

}  // namespace f2detail

static_assert(uint64_t{F2MAXPAYLOAD} + 1 < uint64_t{1} << (F2NUMBITS - 1),
              "the value bound keeps every code within its arrays");

// Decodes the n bytes at `bytes` (the R byte, then the code), producing at most `limit` bytes
// (no more than F2MAXPAYLOAD whatever the limit).
inline f2decoded decode2(const uint8_t* bytes, uint32_t n, uint32_t limit, uint8_t pad = 0) {
    f2decoded d;
    d.limit = std::min(limit, F2MAXPAYLOAD);
    if (n == 0) {
        d.status = f2status::empty;
        return d;
    }
    d.rbyte = bytes[0];
    d.r = f2rate(bytes[0]);
    if (d.r == 0) {
        d.status = f2status::badr;
        return d;
    }
    const uint32_t r = d.r;
    f2bitdecoder in(bytes + 1, n - 1, pad);
    f2table p = f2fresh();
    std::vector<uint8_t>& out = d.data;
    try {
        out.reserve(std::min<uint32_t>(d.limit, 1u << 16));
    } catch (const std::bad_alloc&) {
        return d;
    }
    auto fail = [&](f2status s) {
        d.status = s;
        d.bits = in.read();
        return d;
    };
    bool afterliteral = false;
    uint64_t last = 0;
    for (;;) {
        if (in.over())
            return fail(f2status::overread);
        if (!in.bit(p[F2FLAG + (afterliteral ? 1 : 0)], r)) {
            uint32_t node = 1;
            while (node < 256)
                node = 2 * node + in.bit(p[F2LIT + node], r);
            if (in.over())
                return fail(f2status::overread);
            if (out.size() >= d.limit)
                return fail(f2status::limit);
            try {
                out.push_back(static_cast<uint8_t>(node - 256));
            } catch (const std::bad_alloc&) {
                return fail(f2status::nomemory);
            }
            afterliteral = true;
            ++d.tokens;
            continue;
        }
        uint64_t dist = last;
        const bool rep = afterliteral && in.bit(p[F2REP], r);
        if (!rep) {
            const uint64_t v = f2detail::number(in, &p[F2DSTOP], &p[F2DVAL], r, uint64_t{out.size()} + 1);
            if (in.over())
                return fail(f2status::overread);
            if (v == 0)
                return fail(f2status::distance);
            if (v == 1)
                break;
            dist = v - 1;
        } else if (dist == 0) {
            return fail(f2status::distance);
        }
        const uint64_t room = d.limit - out.size();
        const uint64_t len = f2detail::number(in, &p[F2LSTOP], &p[F2LVAL], r, room);
        if (in.over())
            return fail(f2status::overread);
        if (len == 0)
            return fail(f2status::limit);
        try {
            for (uint64_t i = 0; i < len; ++i)
                out.push_back(out[out.size() - dist]);
        } catch (const std::bad_alloc&) {
            return fail(f2status::nomemory);
        }
        last = dist;
        afterliteral = false;
        d.longest = std::max(d.longest, len);
        ++d.tokens;
        d.rep += rep ? 1 : 0;
    }
    d.bits = in.read();
    if (n >= 2 && d.bits <= uint64_t{n - 2} * 8)
        return fail(f2status::trailing);
    d.status = f2status::ok;
    return d;
}

// One line saying what went wrong, for a status other than ok.
inline std::string describe2(const f2decoded& d) {
    const std::string at =
        " (output byte " + std::to_string(d.data.size()) + ", code bit " + std::to_string(d.bits) + ")";
    switch (d.status) {
    case f2status::ok:
        return {};
    case f2status::empty:
        return "no data: format 2 data begins with its R byte";
    case f2status::badr:
        return "the first byte is " + std::to_string(d.rbyte) + ", not R - 1 for an R of " +
               std::to_string(F2RMIN) + " to " + std::to_string(F2RMAX);
    case f2status::overread:
        return "the code ends before the end of the stream: more than " + std::to_string(F2OVERREAD) +
               " bits past the data were needed" + at;
    case f2status::distance:
        return "a match reaches before the start of the output" + at;
    case f2status::limit:
        if (d.limit == F2MAXPAYLOAD)
            return "the output passes " + std::to_string(d.limit) + " bytes, the most a format 2 file holds" + at;
        return "the output passes the limit of " + std::to_string(d.limit) + " bytes" + at;
    case f2status::trailing:
        return "whole bytes follow the end of the stream" + at;
    case f2status::nomemory:
        return "out of memory";
    }
    return "unknown error";
}

}  // namespace incpack
