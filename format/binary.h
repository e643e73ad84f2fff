// binary: format 1's data as one run of bytes, the form `--binary` writes and every consumer of
// such a file reads: the start word S little-endian, then the merged bytes. (Format 2's data
// is its bytes as they are: R, then the code.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace incpack {

inline constexpr size_t BINARYSTART = 2;  // the bytes of the start word

inline std::vector<uint8_t> binary1(uint16_t start, const std::vector<uint8_t>& merged) {
    std::vector<uint8_t> b;
    b.reserve(BINARYSTART + merged.size());
    b.push_back(static_cast<uint8_t>(start & 0xFF));
    b.push_back(static_cast<uint8_t>(start >> 8));
    b.insert(b.end(), merged.begin(), merged.end());
    return b;
}

// The start word of binary data of at least BINARYSTART bytes.
inline uint16_t binarystart(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace incpack
