#include "lz/fastfinder.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace incpack {

namespace {

constexpr uint32_t MASK = WINDOW - 1;
// How far ahead the root of a coming position's key is prefetched: the roots are 256 KiB of
// random accesses, and on data without long matches every position needs one.
constexpr uint32_t AHEAD = 8;
// The shortest match with the old root for which a walk is cached (see insert).
constexpr uint32_t CACHEMIN = 6;

// Multiplicative hashing: the few keys of a short period land in different slots.
uint32_t cacheslot(uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - fastfinder::CACHEBITS);
}

}  // namespace

bool fastfinder::setup(const uint8_t* d, uint32_t size) {
    release();
    data = d;
    n = size;
    next = 0;
    lastpos = UINT32_MAX;
    ring = new (std::nothrow) treenode[WINDOW]();
    roots = new (std::nothrow) uint32_t[65536]();
    cache = new (std::nothrow) walkcache[1u << CACHEBITS];
    if (!ring || !roots || !cache) {
        release();
        return false;
    }
    for (uint32_t i = 0; i < (1u << CACHEBITS); ++i) {
        cache[i].root = 0;  // no position: every entry is stale
        cache[i].count[0] = cache[i].count[1] = 0;
    }
    return true;
}

void fastfinder::release() {
    delete[] ring;
    delete[] roots;
    delete[] cache;
    ring = nullptr;
    roots = nullptr;
    cache = nullptr;
}

template <bool keep>
match fastfinder::insert(uint32_t pos, uint32_t cap) {
    ++next;
    if (pos + 1 >= n)
        return {};  // the last position: no key, and no search ever follows it

    // Positions are stored as pos + WINDOW: the distance to a stored link s is cur - s, and a
    // distance of WINDOW or more means an empty link or a node that has left the window.
    const uint32_t cur = pos + WINDOW;
    const uint32_t limit = std::min(MAXMATCH, n - pos);
    const uint8_t* const here = data + pos;
    if (pos + AHEAD + 1 < n)
        __builtin_prefetch(&roots[here[AHEAD] + 256u * here[AHEAD + 1]]);
    const uint32_t key = here[0] + 256u * here[1];
    const uint32_t root = roots[key];
    roots[key] = cur;

    match best;
    uint32_t bestlen = 1;
    auto consider = [&](uint32_t len, uint32_t dist) {
        if constexpr (keep) {
            const uint32_t got = std::min(len, cap);
            if (got > bestlen) {
                bestlen = got;
                best = {got, dist};
            }
        }
    };
    // T(pos) is above the node's suffix that matched len bytes; one that ends within the
    // node's bytes (len == limit < MAXMATCH) sorts first.
    auto above = [&](const uint8_t* there, uint32_t len) {
        return len < limit && there[len] < here[len];
    };

    treenode& self = ring[pos & MASK];
    uint32_t dist = cur - root;
    if (dist >= WINDOW) {
        self.child[0] = self.child[1] = 0;
        return best;
    }

    // The old root, met first by every walk. When the position before matched its own root at
    // the same distance in k bytes, this one matches in at least k - 1: in a run or a short
    // period the comparison has only its last bytes to do.
    treenode& top = ring[root & MASK];
    const uint32_t known =
        (pos == lastpos + 1 && dist == lastdist && lastlen > 2) ? std::min(lastlen - 1, limit) : 2;
    const uint32_t m = matchlength(here, here - dist, known, limit);
    lastpos = pos;
    lastdist = dist;
    lastlen = m;
    consider(m, dist);
    if (m == MAXMATCH) {
        // pos takes the root's place and subtrees; the chains below are the same, with the
        // same matched lengths, so a cached walk of the old root stays good.
        self = top;
        walkcache& wc = cache[cacheslot(key)];
        if (wc.root == root)
            wc.root = cur;
        return best;
    }
    // The walk goes on below the old root, on the side of T(pos): into its upper subtree if
    // the root is below T(pos), else into its lower one.
    uint32_t* lowerlink = &self.child[0];
    uint32_t* higherlink = &self.child[1];
    uint32_t lowerlen = 2;
    uint32_t higherlen = 2;
    const bool rootbelow = above(here - dist, m);
    uint32_t s;
    if (rootbelow) {
        *lowerlink = root;
        lowerlink = &top.child[1];
        lowerlen = m;
        s = top.child[1];
    } else {
        *higherlink = root;
        higherlink = &top.child[0];
        higherlen = m;
        s = top.child[0];
    }
    if (cur - s >= WINDOW) {
        *lowerlink = 0;
        *higherlink = 0;
        return best;  // a walk of one node is not worth caching
    }

    // The rest of the walk; with record, every node met is noted in the cache as well.
    auto descend = [&](auto record, walkcache* wc, uint32_t* count) {
        for (;;) {
            dist = cur - s;
            if (dist >= WINDOW) {
                *lowerlink = 0;
                *higherlink = 0;
                break;
            }
            treenode& node = ring[s & MASK];
            const uint8_t* const there = here - dist;
            const uint32_t len = matchlength(here, there, std::min(lowerlen, higherlen), limit);
            consider(len, dist);
            if (len == MAXMATCH) {
                // T(pos) = T(node): pos takes the node's place and subtrees, the node drops out.
                *lowerlink = node.child[0];
                *higherlink = node.child[1];
                break;
            }
            const unsigned nodeside = above(there, len) ? 0 : 1;
            if constexpr (decltype(record)::value) {
                if (count[nodeside] < CACHEDNODES) {
                    wc->node[nodeside][count[nodeside]] = s;
                    wc->len[nodeside][count[nodeside]++] = static_cast<uint16_t>(len);
                }
            }
            if (nodeside == 0) {
                *lowerlink = s;
                lowerlink = &node.child[1];
                lowerlen = len;
                s = node.child[1];
            } else {
                *higherlink = s;
                higherlink = &node.child[0];
                higherlen = len;
                s = node.child[0];
            }
        }
    };

    // A walk whose root matched in few bytes would have little to skip next time: it is not
    // cached, and runs without noting its nodes.
    if (m < CACHEMIN) {
        descend(std::false_type{}, nullptr, nullptr);
        return best;
    }
    walkcache& wc = cache[cacheslot(key)];
    uint32_t count[2] = {0, 0};
    const unsigned side = rootbelow ? 0 : 1;  // the old root's side of T(pos)
    const unsigned far = side ^ 1;            // the root's subtree that the walk enters
    if (wc.root == root) {
        // The old root's chain on the far side, as its walk left it. Its nodes that matched the
        // root in fewer than m bytes are on the far side of T(pos) too, with the same lengths,
        // all below m: the walk would pass them without a change.
        uint32_t t = 0;
        while (t < wc.count[far] && wc.len[far][t] < m && cur - wc.node[far][t] < WINDOW)
            ++t;
        if (t > 0) {
            treenode& last = ring[wc.node[far][t - 1] & MASK];
            count[far] = t;
            if (rootbelow) {
                *higherlink = wc.node[1][0];
                higherlink = &last.child[0];
                higherlen = wc.len[1][t - 1];
                s = last.child[0];
            } else {
                *lowerlink = wc.node[0][0];
                lowerlink = &last.child[1];
                lowerlen = wc.len[0][t - 1];
                s = last.child[1];
            }
        }
    }
    wc.root = cur;
    wc.node[side][0] = root;
    wc.len[side][0] = static_cast<uint16_t>(m);
    count[side] = 1;
    descend(std::true_type{}, &wc, count);
    wc.count[0] = count[0];
    wc.count[1] = count[1];
    return best;
}

match fastfinder::findmatch(uint32_t pos, uint32_t cap) {
    if (pos < next)
        return {};
    while (next < pos)
        insert<false>(next, 0);
    if (cap <= 1) {
        insert<false>(pos, 0);
        return {};
    }
    return insert<true>(pos, std::min(std::min(cap, MAXMATCH), n - pos));
}

void fastfinder::chaininsert(uint32_t pos) {
    while (next <= pos && next < n)
        insert<false>(next, 0);
}

}  // namespace incpack
