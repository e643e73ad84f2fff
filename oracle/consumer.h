// oracle: a small consumer of comp.inc data written from the format alone. It shares no code
// with the library (its own bit reader, model and arithmetic decoder), so a fault that the
// encoder and the library's own decoder share still shows up here. The tests and the fuzz
// targets hold every output against it.
//
// consume(start, bytes, limit) decodes until the end symbol; ok only when it is reached with
// every read inside the data, every distance within the output and at most limit bytes out.
#pragma once

#include <cstdint>
#include <vector>

namespace incpack::oracle {

struct consumed {
    bool ok = false;            // SYM_END reached with every read inside the data
    std::vector<uint8_t> data;  // the decoded bytes
    uint64_t bits = 0;          // merged bits read
    std::vector<uint32_t> symbols;
};

inline consumed consume(uint16_t start, const std::vector<uint8_t>& bytes, size_t limit = 1u << 26) {
    consumed out;
    uint64_t bitpos = 0;
    bool over = false;
    auto bit = [&]() -> uint32_t {
        if (bitpos >= bytes.size() * 8) {
            over = true;
            return 0;
        }
        uint32_t b = (bytes[bitpos >> 3] >> (bitpos & 7)) & 1u;
        ++bitpos;
        return b;
    };
    auto field = [&](uint32_t k) {
        uint32_t v = 0;
        while (k--)
            v = v * 2 + bit();
        return v;
    };

    std::vector<uint32_t> cum(289);
    for (uint32_t i = 0; i <= 288; ++i)
        cum[i] = i;
    uint32_t low = start, range = 0x8000, prevdist = 0;
    for (;;) {
        const uint32_t t = cum[288];
        if (t > 131071 || low >= range)
            return out;
        const uint32_t target = ((low + 1) * t - 1) / range;
        uint32_t s = 0;
        while (s < 287 && cum[s + 1] <= target)
            ++s;
        const uint32_t lo = range * cum[s] / t, hi = range * cum[s + 1] / t;
        low = (low - lo) & 0xFFFF;
        range = hi - lo;
        while (range <= 0x4000) {
            range *= 2;
            low = ((low << 1) + bit()) & 0xFFFF;
        }
        for (uint32_t i = s + 1; i <= 288; ++i)
            ++cum[i];
        out.symbols.push_back(s);
        if (over)
            return out;
        if (s == 256) {
            out.ok = true;
            out.bits = bitpos;
            return out;
        }
        if (s < 256) {
            if (out.data.size() >= limit)
                return out;
            out.data.push_back(static_cast<uint8_t>(s));
            continue;
        }
        uint32_t len, dist;
        if (s == 257) {
            len = 2;
            dist = prevdist;
        } else if (s < 266) {
            len = 2;
            dist = (1u << (s - 258)) + field(s - 258);
        } else {
            if (s < 280) {
                len = s - 263;
            } else {
                len = (1u << (s - 280)) + field(s - 280) + 16;
            }
            const uint32_t f = field(4);
            dist = f == 0 ? prevdist : (1u << (f - 1)) + field(f - 1);
        }
        if (over || dist == 0 || dist > out.data.size() || out.data.size() + len > limit)
            return out;
        prevdist = dist;
        for (uint32_t i = 0; i < len; ++i)
            out.data.push_back(out.data[out.data.size() - dist]);
    }
}

}  // namespace incpack::oracle
