// Test helpers: bit strings of '0' and '1' in stream order, read from or written to buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace incpack::testing {

// Bits [from, to) of a buffer in stream order (bit n = bit n % 8 of byte n / 8).
inline std::string bitsof(const uint8_t* buf, uint32_t from, uint32_t to) {
    std::string out;
    for (uint32_t n = from; n < to; ++n)
        out += static_cast<char>('0' + ((buf[n >> 3] >> (n & 7)) & 1));
    return out;
}

inline std::string bitsof(const std::vector<uint8_t>& buf, uint32_t from, uint32_t to) {
    return bitsof(buf.data(), from, to);
}

// Packs a string of '0' and '1' into bytes in stream order; '|' and ' ' are skipped.
inline std::vector<uint8_t> packbits(const std::string& bits, size_t minbytes = 0) {
    std::vector<uint8_t> out(minbytes);
    uint32_t n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        if ((n >> 3) >= out.size())
            out.push_back(0);
        if (c == '1')
            out[n >> 3] = static_cast<uint8_t>(out[n >> 3] | (1u << (n & 7)));
        ++n;
    }
    return out;
}

}  // namespace incpack::testing
