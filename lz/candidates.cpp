#include "lz/candidates.h"

#include <new>

namespace incpack {

// Two searches of the whole data: the first counts the pairs, so the second fills a list of
// exactly that size (the search is cheap beside a pass; a growing list would need up to twice
// the memory).
bool candidatelists::gather(const uint8_t* data, uint32_t n, const bintreelimits& limits) {
    bintreefinder finder;
    try {
        first.assign(static_cast<size_t>(n) + 1, 0);
        pairs.clear();
        if (!finder.setup(data, n, limits))
            return false;
        std::vector<token> scratch;
        scratch.reserve(finder.maxpairs() + 1);
        size_t count = 0;
        for (uint32_t p = 0; p < n; ++p) {
            scratch.clear();
            finder.search(p, scratch);
            count += scratch.size();
        }
        if (count > UINT32_MAX || !finder.setup(data, n, limits))
            return false;
        pairs.reserve(count);
        for (uint32_t p = 0; p < n; ++p) {
            first[p] = static_cast<uint32_t>(pairs.size());
            finder.search(p, pairs);
        }
        first[n] = static_cast<uint32_t>(pairs.size());
    } catch (const std::bad_alloc&) {
        first.clear();
        pairs.clear();
        return false;
    }
    return true;
}

bool candidatestream::setup(const uint8_t* d, uint32_t size, const bintreelimits& limits) {
    try {
        list.clear();
        if (!finder.setup(d, size, limits))
            return false;
        list.reserve(finder.maxpairs() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::span<const token> candidatestream::at(uint32_t pos) {
    list.clear();
    finder.search(pos, list);  // never grows beyond the room reserved
    return {list.data(), list.size()};
}

}  // namespace incpack
