// decode2: the decoder of format 2 data, for untrusted input (header only, so that consumers
// need nothing of the encoder).
//
// The data: byte 0 = R (4 or 5), then the code bits, bit j of the code being bit j mod 8 of byte
// 1 + j / 8. The decoder keeps a 16-bit range (start 1) and a 16-bit code (start 0); before each
// decision it doubles range and shifts one code bit into code while range < 0x8000 (so the first
// decision reads 15 bits). split = range * p >> 16; code < split is a 1 (range = split), else a 0
// (code -= split, range -= split).
//
// Tokens: the match flag (context: the previous token was a literal or a match; the stream
// starts after a match, with no last distance); 0 is a literal, its 8 bits most significant
// first through the bit tree; 1 is a match: after a literal the repeat flag (1: at the last
// distance), then, unless a repeat, the distance's gamma (v = distance + 1; v = 1 ends the
// stream), then the length's gamma.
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

#include "format2/model2.h"

namespace incpack {

enum class f2status {
    ok,
    empty,     // no bytes at all: not even R
    badr,      // R is not 4 or 5
    overread,  // more than F2OVERREAD bits past the data were needed
    distance,  // a copy from before the start, or a repeat before any match
    limit,     // the output would pass the limit
    trailing,  // the code ended before its last byte
    nomemory,
};

struct f2decoded {
    f2status status = f2status::nomemory;
    std::vector<uint8_t> data;  // the output; on an error the bytes before it
    uint32_t r = 0;
    uint32_t limit = 0;
    uint64_t bits = 0;    // code bits read
    uint32_t tokens = 0;  // literals and matches, the end not counted
    uint32_t rep = 0;     // repeats among them
    uint64_t longest = 0; // the longest match
};

namespace f2detail {

class bitdecoder {
public:
    bitdecoder(const uint8_t* b, uint32_t n, uint32_t r_, uint8_t pad_)
        : bytes(b), nbits(uint64_t{n} * 8), r(r_), pad(pad_) {}

    uint32_t bit(uint16_t& p) {
        while (range < F2TOP) {
            range <<= 1;
            code = (code << 1) | next();
        }
        const uint32_t split = f2split(range, p);
        uint32_t b;
        if (code < split) {
            b = 1;
            range = split;
        } else {
            b = 0;
            code -= split;
            range -= split;
        }
        f2update(p, b, r);
        return b;
    }
    bool over() const { return pos > nbits + F2OVERREAD; }
    uint64_t read() const { return pos; }

private:
    uint32_t next() {
        const uint64_t j = pos++;
        if (j < nbits)
            return (bytes[j / 8] >> (j % 8)) & 1;
        return (pad >> (j % 8)) & 1;
    }
    const uint8_t* bytes;
    uint64_t nbits;
    uint64_t pos = 0;
    uint32_t range = 1, code = 0;
    uint32_t r;
    uint8_t pad;
};

// A gamma code through the arrays at cont and val; 0 when it passes `most` (then the caller
// fails) or runs past the arrays.
inline uint64_t gamma(bitdecoder& in, uint16_t* cont, uint16_t* val, uint64_t most) {
    uint64_t v = 1;
    for (uint32_t i = 0; in.bit(cont[i]); ++i) {
        v = 2 * v + in.bit(val[i]);
        if (v > most || i + 1 == F2GAMMA || in.over())
            return 0;
    }
    return v;
}

}  // namespace f2detail

// Decodes the n bytes at `bytes` (R, then the code), producing at most `limit` bytes.
inline f2decoded decode2(const uint8_t* bytes, uint32_t n, uint32_t limit, uint8_t pad = 0) {
    f2decoded d;
    d.limit = limit;
    if (n == 0) {
        d.status = f2status::empty;
        return d;
    }
    d.r = bytes[0];
    if (d.r < F2RMIN || d.r > F2RMAX) {
        d.status = f2status::badr;
        return d;
    }
    f2detail::bitdecoder in(bytes + 1, n - 1, d.r, pad);
    f2table p = f2fresh();
    std::vector<uint8_t>& out = d.data;
    try {
        out.reserve(std::min<uint32_t>(limit, 1u << 16));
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
        if (!in.bit(p[F2FLAG + (afterliteral ? 1 : 0)])) {
            uint32_t node = 1;
            while (node < 256)
                node = 2 * node + in.bit(p[F2LIT + node]);
            if (in.over())
                return fail(f2status::overread);
            if (out.size() >= limit)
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
        const bool rep = afterliteral && in.bit(p[F2REP]);
        if (!rep) {
            const uint64_t v = f2detail::gamma(in, &p[F2DCONT], &p[F2DVAL], uint64_t{out.size()} + 1);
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
        const uint64_t room = limit - out.size();
        const uint64_t len = f2detail::gamma(in, &p[F2LCONT], &p[F2LVAL], room);
        if (in.over())
            return fail(f2status::overread);
        if (len == 0 || len > room)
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
        return "the first byte (R) is " + std::to_string(d.r) + ", not 4 or 5";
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
