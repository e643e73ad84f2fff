// matchlength: how far two byte ranges agree, eight bytes at a time (the first differing byte
// found by counting the zero bits of the difference), for every match finder and parser.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace incpack {

// The first i in len..limit - 1 where a[i] != b[i], or limit if they agree up to there.
// Reads a[len .. limit - 1] and b[len .. limit - 1] only; the two ranges may overlap.
inline uint32_t matchlength(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t limit) {
    while (limit - len >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const uint64_t diff = x ^ y) {
            // The first differing byte is the lowest one in memory order.
            if constexpr (std::endian::native == std::endian::little)
                return len + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
            else
                return len + static_cast<uint32_t>(std::countl_zero(diff)) / 8;
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

}  // namespace incpack
