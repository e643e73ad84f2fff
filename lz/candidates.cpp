/*
 * Searches every position in rising order, as the finder requires, and packs the pairs into one
 * flat array that offsets divide by position.
 */
#include "lz/candidates.h"

#include <new>

namespace incpack {

bool candidatelists::gather(const uint8_t* data, uint32_t n, const bintreelimits& limits) {
    bintreefinder finder;
    if (!finder.setup(data, n, limits))
        return false;
    try {
        first.assign(static_cast<size_t>(n) + 1, 0);
        pairs.clear();
        pairs.reserve(n);
        for (uint32_t p = 0; p < n; ++p) {
            first[p] = static_cast<uint32_t>(pairs.size());
            finder.search(p, pairs);
        }
        // The extra offset ends the last position's list; a position without pairs has two equal
        // offsets.
        first[n] = static_cast<uint32_t>(pairs.size());
        pairs.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        first.clear();
        pairs.clear();
        return false;
    }
    return true;
}

}  // namespace incpack
