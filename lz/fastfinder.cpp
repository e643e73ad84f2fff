#include "lz/fastfinder.h"

#include <algorithm>
#include <new>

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

// One walk down a key's tree, inserting pos: the two open links where the next node below and
// above T(pos) hang, the matched lengths of the nearest nodes passed on each side, the next
// node to visit and the best match so far.
template <bool keep>
struct fastfinder::walk {
    uint32_t cur = 0;        // pos + WINDOW: the distance to a stored link s is cur - s
    uint32_t limit = 0;      // the bytes T(pos) has: min(MAXMATCH, n - pos)
    uint32_t cap = 0;        // keep: the longest match the caller takes
    const uint8_t* here = nullptr;  // data + pos
    // Where the next node below / above T(pos) hangs, and the matched length of the nearest
    // node passed on that side. Named, not an array indexed by the side: they stay in
    // registers, apart from the tree's links they point to.
    uint32_t* lower = nullptr;
    uint32_t* upper = nullptr;
    uint32_t lowerlen = 2;
    uint32_t upperlen = 2;
    uint32_t s = 0;          // the next node to visit
    token best;
    uint32_t bestlen = 1;

    void consider(uint32_t l, uint32_t dist) {
        if constexpr (keep) {
            const uint32_t got = std::min(l, cap);
            if (got > bestlen) {
                bestlen = got;
                best = {got, dist};
            }
        }
    }
    // T(pos) is above the node's suffix that matched l bytes; one that ends within the node's
    // bytes (l == limit < MAXMATCH) sorts first.
    bool above(const uint8_t* there, uint32_t l) const { return l < limit && there[l] < here[l]; }
    // The link step: the nodes first .. last (already one chain, last matched in l bytes) hang
    // on `side` of T(pos) (0: below), and the walk goes on into last's child towards T(pos).
    void link(unsigned side, uint32_t first, treenode& last, uint32_t l) {
        if (side == 0) {
            *lower = first;
            lower = &last.child[1];
            lowerlen = l;
            s = last.child[1];
        } else {
            *upper = first;
            upper = &last.child[0];
            upperlen = l;
            s = last.child[0];
        }
    }
    // Nothing more hangs below either link: the walk ends.
    void close() {
        *lower = 0;
        *upper = 0;
    }
};

// The old root, met first by every walk. When the position before matched its own root at the
// same distance in k bytes, this one matches in at least k - 1: in a run or a short period the
// comparison has only its last bytes to do.
template <bool keep>
[[gnu::always_inline]] inline fastfinder::rootresult fastfinder::rootstep(walk<keep>& w, uint32_t key,
                                                                         uint32_t root, treenode& self) {
    const uint32_t pos = w.cur - WINDOW;
    const uint32_t dist = w.cur - root;
    treenode& top = ring[root & MASK];
    const uint32_t known =
        pos == lastpos + 1 && dist == lastdist && lastlen > 2 ? std::min(lastlen - 1, w.limit) : 2;
    const uint32_t m = matchlength(w.here, w.here - dist, known, w.limit);
    lastpos = pos;
    lastdist = dist;
    lastlen = m;
    w.consider(m, dist);
    if (m == MAXMATCH) {
        // pos takes the root's place and subtrees; the chains below are the same, with the
        // same matched lengths, so a cached walk of the old root stays good.
        self = top;
        walkcache& wc = cache[cacheslot(key)];
        if (wc.root == root)
            wc.root = w.cur;
        return {false, m, 0};
    }
    // The walk goes on below the old root, on the side of T(pos): into its upper subtree if
    // the root is below T(pos), else into its lower one.
    const unsigned side = w.above(w.here - dist, m) ? 0 : 1;
    w.link(side, root, top, m);
    if (w.cur - w.s >= WINDOW) {
        w.close();
        return {false, m, side};  // a walk of one node is not worth caching
    }
    return {true, m, side};
}

// The old root's chain on the far side, as its walk left it. Its nodes that matched the root in
// fewer than m bytes are on the far side of T(pos) too, with the same lengths, all below m: the
// walk would pass them without a change, so they hang there at once.
template <bool keep>
[[gnu::always_inline]] inline void fastfinder::skipcached(walk<keep>& w, const walkcache& wc, unsigned far,
                                                          uint32_t m, uint32_t* count) {
    uint32_t t = 0;
    while (t < wc.count[far] && wc.len[far][t] < m && w.cur - wc.node[far][t] < WINDOW)
        ++t;
    if (t == 0)
        return;
    count[far] = t;
    w.link(far, wc.node[far][0], ring[wc.node[far][t - 1] & MASK], wc.len[far][t - 1]);
}

// The rest of the walk, one node at a time; with wc, every node met is noted in the cache too.
template <bool keep>
[[gnu::always_inline]] inline void fastfinder::descend(walk<keep>& w, walkcache* wc,
                                                       uint32_t* count) {
    for (;;) {
        const uint32_t dist = w.cur - w.s;
        if (dist >= WINDOW) {
            w.close();
            return;
        }
        treenode& node = ring[w.s & MASK];
        const uint8_t* const there = w.here - dist;
        const uint32_t len = matchlength(w.here, there, std::min(w.lowerlen, w.upperlen), w.limit);
        w.consider(len, dist);
        if (len == MAXMATCH) {
            // T(pos) = T(node): pos takes the node's place and subtrees, the node drops out.
            *w.lower = node.child[0];
            *w.upper = node.child[1];
            return;
        }
        const unsigned side = w.above(there, len) ? 0 : 1;
        if (wc && count[side] < CACHEDNODES) {
            wc->node[side][count[side]] = w.s;
            wc->len[side][count[side]++] = static_cast<uint16_t>(len);
        }
        w.link(side, w.s, node, len);
    }
}

template <bool keep>
token fastfinder::insert(uint32_t pos, uint32_t cap) {
    ++next;
    if (pos + 1 >= n)
        return {};  // the last position: no key, and no search ever follows it

    // Positions are stored as pos + WINDOW: a distance of WINDOW or more means an empty link
    // or a node that has left the window.
    treenode& self = ring[pos & MASK];
    walk<keep> w;
    w.cur = pos + WINDOW;
    w.limit = std::min(MAXMATCH, n - pos);
    w.cap = cap;
    w.here = data + pos;
    w.lower = &self.child[0];
    w.upper = &self.child[1];
    if (pos + AHEAD + 1 < n)
        __builtin_prefetch(&roots[w.here[AHEAD] + 256u * w.here[AHEAD + 1]]);
    const uint32_t key = w.here[0] + 256u * w.here[1];
    const uint32_t root = roots[key];
    roots[key] = w.cur;
    if (w.cur - root >= WINDOW) {
        w.close();
        return w.best;
    }

    const rootresult r = rootstep(w, key, root, self);
    if (!r.more)
        return w.best;
    // A walk whose root matched in few bytes would have little to skip next time: it is not
    // cached, and runs without noting its nodes.
    if (r.m < CACHEMIN) {
        descend(w, nullptr, nullptr);
        return w.best;
    }
    walkcache& wc = cache[cacheslot(key)];
    uint32_t count[2] = {0, 0};
    if (wc.root == root)
        skipcached(w, wc, r.side ^ 1, r.m, count);
    wc.root = w.cur;
    wc.node[r.side][0] = root;
    wc.len[r.side][0] = static_cast<uint16_t>(r.m);
    count[r.side] = 1;
    descend(w, &wc, count);
    wc.count[0] = count[0];
    wc.count[1] = count[1];
    return w.best;
}

token fastfinder::findmatch(uint32_t pos, uint32_t cap) {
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
