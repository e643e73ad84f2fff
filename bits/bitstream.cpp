/*
 * Multi-bit fields are moved one bit at a time through the header's single-bit calls, so bounds
 * checks and position advance apply per bit.
 */
#include "bits/bitstream.h"

namespace incpack {

bitstream codestream;
bitstream extrastream;
bitstream mergedstream;

void bitstream::putbits(uint32_t value, uint32_t n) {
    // Top bit first: putbits(6, 3) writes 1, 1, 0.
    for (uint32_t i = 0; i < n; ++i)
        putbit(static_cast<int>((value >> (n - 1 - i)) & 1u));
}

int bitstream::getbits(int n) {
    uint32_t result = 0;
    for (int i = 0; i < n; ++i)
        result = result * 2 + static_cast<uint32_t>(getbit());
    return static_cast<int>(result);
}

int bitstream::copybits(int n, bitstream& dst) {
    uint32_t result = 0;
    for (int i = 0; i < n; ++i)
        result = result * 2 + static_cast<uint32_t>(copybit(dst));
    return static_cast<int>(result);
}

}  // namespace incpack
