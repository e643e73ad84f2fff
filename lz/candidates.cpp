#include "lz/candidates.h"

#include <algorithm>
#include <new>

#include "lz/matchlength.h"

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

bool candidateruns::setup(const uint8_t* d, uint32_t size, const bintreelimits& limits, uint32_t runs,
                          uint32_t walk, uint32_t longest) {
    data = d;
    n = size;
    k = std::max(runs, 1u);
    depth = walk;
    most = std::max(longest, 2u);
    try {
        list.clear();
        if (!tree.setup(d, size, limits))
            return false;
        prev.assign(size, 0);
        heads.assign(65536, 0);
        count.assign(static_cast<size_t>(most) + 1, 0);
        found.assign(static_cast<size_t>(most + 1) * k, 0);
        list.reserve(static_cast<size_t>(limits.depth) + 1 + static_cast<size_t>(most) * k);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::span<const token> candidateruns::at(uint32_t pos) {
    const std::span<const token> own = tree.at(pos);
    list.assign(own.begin(), own.end());
    if (pos + 1 >= n)
        return list;
    const uint32_t key = data[pos] + 256u * data[pos + 1];
    const uint32_t cap = std::min(most, n - pos);
    uint32_t longest = 1, full = 1;  // lengths 2..full have k distances
    uint32_t steps = 0;
    for (uint32_t q = heads[key]; q != 0 && steps < depth && full < cap; q = prev[q - 1], ++steps) {
        const uint32_t from = q - 1;
        const uint32_t len = matchlength(data + pos, data + from, 2, cap);
        for (uint32_t l = full + 1; l <= len; ++l)
            if (count[l] < k)
                found[static_cast<size_t>(l) * k + count[l]++] = pos - from;
        longest = std::max(longest, len);
        while (full < cap && count[full + 1] == k)
            ++full;
    }
    prev[pos] = heads[key];
    heads[key] = pos + 1;
    for (uint32_t j = 1; j < k; ++j) {
        const size_t start = list.size();
        for (uint32_t l = 2; l <= longest && count[l] > j; ++l) {
            const uint32_t d = found[static_cast<size_t>(l) * k + j];
            if (list.size() > start && list.back().dist == d && list.back().len == l - 1)
                list.back().len = l;
            else
                list.push_back({l, d});
        }
    }
    std::fill(count.begin() + 2, count.begin() + longest + 1, 0);
    return list;
}

}  // namespace incpack
