#include "lz/bintree.h"

#include <algorithm>
#include <new>

#include "lz/matchlength.h"

namespace incpack {

bool bintreefinder::setup(const uint8_t* d, uint32_t size, const bintreelimits& limits) {
    if (limits.window == 0 || limits.maxlen < 2 || limits.depth == 0 || limits.nice < 2 ||
        limits.nice > limits.maxlen)
        return false;
    data = d;
    n = size;
    lim = limits;
    // A node is only read within the window, so positions share a ring of nodes once the data
    // is longer than a power of two above the window.
    uint32_t ring = 1;
    while (ring <= limits.window && ring < size)
        ring *= 2;
    mask = ring - 1;
    try {
        child.assign(2 * static_cast<size_t>(ring), 0);
        roots.assign(65536, 0);
        lastbyte.assign(256, 0);
    } catch (const std::bad_alloc&) {
        child.clear();
        return false;
    }
    return true;
}

void bintreefinder::search(uint32_t pos, std::vector<token>& out) {
    if (lim.singles) {
        const uint32_t last = lastbyte[data[pos]];
        if (last != 0 && pos - (last - 1) <= lim.window)
            out.push_back({1, pos - (last - 1)});
        lastbyte[data[pos]] = pos + 1;
    }
    if (pos + 1 >= n)
        return;  // no key: the last position is never a source of a match
    const uint32_t limit = std::min(lim.maxlen, n - pos);
    const uint32_t key = data[pos] + 256u * data[pos + 1];
    uint32_t cur = roots[key];
    roots[key] = pos + 1;
    uint32_t* lo = &child[2 * static_cast<size_t>(pos & mask)];      // where the next smaller node hangs
    uint32_t* hi = &child[2 * static_cast<size_t>(pos & mask) + 1];  // where the next larger node hangs
    uint32_t lenlo = 2, lenhi = 2, best = 0;  // every node shares the key: 2 bytes at least
    for (uint32_t visits = 0;; ++visits) {
        if (cur == 0 || visits == lim.depth || pos - (cur - 1) > lim.window) {
            *lo = 0;
            *hi = 0;
            return;
        }
        const uint32_t v = cur - 1;
        const uint32_t len = matchlength(data + pos, data + v, std::min(lenlo, lenhi), limit);
        if (len > best) {
            best = len;
            out.push_back({len, pos - v});
        }
        uint32_t* sub = &child[2 * static_cast<size_t>(v & mask)];
        if (len >= lim.nice || len == limit) {
            // pos replaces v: it matches as far as any later search can tell, and is nearer.
            *lo = sub[0];
            *hi = sub[1];
            return;
        }
        if (data[v + len] < data[pos + len]) {
            *lo = cur;  // v is smaller: it and its smaller subtree go below pos
            lo = &sub[1];
            lenlo = len;
            cur = sub[1];
        } else {
            *hi = cur;
            hi = &sub[0];
            lenhi = len;
            cur = sub[0];
        }
    }
}

}  // namespace incpack
