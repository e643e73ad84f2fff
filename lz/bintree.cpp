#include "lz/bintree.h"

#include <algorithm>
#include <new>

#include "lz/matchlength.h"

namespace incpack {

namespace {

// How far ahead the root of a coming position's key is prefetched: the roots are 256 KiB of
// random accesses, and on data without long matches every position needs one.
constexpr uint32_t AHEAD = 8;
// The shortest match with the old root for which a walk is cached (see insert).
constexpr uint32_t CACHEMIN = 6;

// Multiplicative hashing: the few keys of a short period land in different slots.
uint32_t cacheslot(uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - bintreefinder::CACHEBITS);
}

}  // namespace

bool bintreefinder::setup(const uint8_t* d, uint32_t size, const bintreelimits& limits) {
    release();
    if (limits.window == 0 || limits.maxlen < 2 || limits.maxlen > 65535 || limits.depth == 0 ||
        limits.nice < 2 || limits.nice > limits.maxlen)
        return false;
    // A node is only read within the window, so positions share a ring of nodes once the data
    // is longer than a power of two above the window. The default run's walk, the most frequent
    // by far, works with constants: a ring of WINDOW nodes, links stored as position + WINDOW.
    exact = limits.window == EXACTFINDER.window && limits.maxlen == EXACTFINDER.maxlen &&
            limits.depth == EXACTFINDER.depth && limits.nice == EXACTFINDER.nice && !limits.singles;
    uint32_t nodes = 1;
    while (nodes <= limits.window && (nodes < size || exact))
        nodes *= 2;
    // Links are stored as position + off, a multiple of the ring's size, so a link's node is
    // link & mask, and 0 (no link) lies more than a window back from every position.
    const uint64_t offset = (uint64_t{limits.window} + nodes) / nodes * nodes;
    if (offset + size >= (uint64_t{1} << 32))
        return false;
    data = d;
    n = size;
    lim = limits;
    off = static_cast<uint32_t>(offset);
    mask = nodes - 1;
    next = 0;
    lastpos = UINT32_MAX;
    ring = new (std::nothrow) treenode[nodes]();
    roots = new (std::nothrow) uint32_t[65536]();
    if (limits.singles)
        lastbyte = new (std::nothrow) uint32_t[256]();
    if (limits.nice == limits.maxlen)
        cache = new (std::nothrow) walkcache[size_t{1} << CACHEBITS];
    if (!ring || !roots || (limits.singles && !lastbyte) || (limits.nice == limits.maxlen && !cache)) {
        release();
        return false;
    }
    for (uint32_t i = 0; cache && i < (1u << CACHEBITS); ++i) {
        cache[i].root = 0;  // no position: every entry is stale
        cache[i].count[0] = cache[i].count[1] = 0;
    }
    return true;
}

void bintreefinder::release() {
    delete[] ring;
    delete[] roots;
    delete[] lastbyte;
    delete[] cache;
    ring = nullptr;
    roots = nullptr;
    lastbyte = nullptr;
    cache = nullptr;
}

uint32_t bintreefinder::maxpairs() const {
    // One pair per node visited, lengths strictly rising from 2; and the length-1 pair.
    return std::min(lim.depth, lim.maxlen - 1) + (lim.singles ? 1 : 0);
}

// One walk down a key's tree, inserting pos: the two open links where the next node below and
// above T(pos) hang, the matched lengths of the nearest nodes passed on each side, the next
// node to visit and what the walk keeps.
template <bintreefinder::walkmode M>
struct bintreefinder::walk {
    uint32_t cur;            // pos + off: the distance to a stored link s is cur - s
    uint32_t limit;          // the bytes T(pos) has: min(maxlen, n - pos)
    uint32_t window;         // not exact: the farthest distance,
    uint32_t nice;           //   the length that replaces a node,
    uint32_t depth;          //   the most nodes visited
    uint32_t visits;         //   and the nodes visited so far
    uint32_t cap = 0;        // longest: the longest match the caller takes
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
    std::vector<token>* out;  // list: where the pairs go

    void consider(uint32_t l, uint32_t dist) {
        if constexpr (M.what == keep::longest) {
            const uint32_t got = std::min(l, cap);
            if (got > bestlen) {
                bestlen = got;
                best = {got, dist};
            }
        } else if constexpr (M.what == keep::list) {
            if (l > bestlen) {
                bestlen = l;
                out->push_back({l, dist});
            }
        }
    }
    // A link that is empty or leads out of the window.
    bool gone(uint32_t link) const {
        if constexpr (M.exact)
            return cur - link >= WINDOW;
        return cur - link > window;
    }
    // The node matched in l bytes takes pos's place: nice bytes, or all that T(pos) has (with
    // nice = maxlen the same thing).
    bool replaces(uint32_t l) const {
        if constexpr (M.exact)
            return l == limit;
        return l >= nice || l == limit;
    }
    // A link that is gone, or a walk that has visited its nodes.
    bool ends(uint32_t link) const {
        if constexpr (M.exact)
            return gone(link);
        return gone(link) || visits == depth;
    }
    void visit(uint32_t count) {
        if constexpr (!M.exact)
            visits += count;
    }
    // T(pos) is above the node's suffix that matched l bytes (l < limit).
    bool above(const uint8_t* there, uint32_t l) const { return there[l] < here[l]; }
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
template <bintreefinder::walkmode M>
[[gnu::always_inline]] inline bintreefinder::rootresult
bintreefinder::rootstep(walk<M>& w, uint32_t key, uint32_t root, treenode& self) {
    const uint32_t pos = w.cur - offset<M>();
    const uint32_t dist = w.cur - root;
    treenode& top = node<M>(root);
    const uint32_t known =
        pos == lastpos + 1 && dist == lastdist && lastlen > 2 ? std::min(lastlen - 1, w.limit) : 2;
    const uint32_t m = matchlength(w.here, w.here - dist, known, w.limit);
    lastpos = pos;
    lastdist = dist;
    lastlen = m;
    w.consider(m, dist);
    w.visit(1);
    if (w.replaces(m)) {
        // pos takes the root's place and subtrees. With the cache on (nice = maxlen) pos then
        // matches the root in all its bytes: the chains below are the same, with the same
        // matched lengths, so a cached walk of the old root stays good.
        self = top;
        if (M.exact || cache) {
            walkcache& wc = cache[cacheslot(key)];
            if (wc.root == root)
                wc.root = w.cur;
        }
        return {false, m, 0};
    }
    // The walk goes on below the old root, on the side of T(pos): into its upper subtree if
    // the root is below T(pos), else into its lower one.
    const unsigned side = w.above(w.here - dist, m) ? 0 : 1;
    w.link(side, root, top, m);
    if (w.ends(w.s)) {
        w.close();
        return {false, m, side};  // a walk of one node is not worth caching
    }
    return {true, m, side};
}

// The old root's chain on the far side, as its walk left it. Its nodes that matched the root in
// fewer than m bytes are on the far side of T(pos) too, with the same lengths, all below m: the
// walk would pass them without a change, so they hang there at once, and count as visited.
// The walk that left them visited them too, with its root on the other side, so there are at
// most depth - 1 of them: the skip never passes the depth.
template <bintreefinder::walkmode M>
[[gnu::always_inline]] inline void
bintreefinder::skipcached(walk<M>& w, const walkcache& wc, unsigned far, uint32_t m,
                          uint32_t* count) {
    uint32_t t = 0;
    while (t < wc.count[far] && wc.len[far][t] < m && !w.gone(wc.node[far][t]))
        ++t;
    if (t == 0)
        return;
    count[far] = t;
    w.visit(t);
    w.link(far, wc.node[far][0], node<M>(wc.node[far][t - 1]), wc.len[far][t - 1]);
}

// The rest of the walk, one node at a time; with wc, every node met is noted in the cache too.
template <bintreefinder::walkmode M>
[[gnu::always_inline]] inline void
bintreefinder::descend(walk<M>& w, walkcache* wc, uint32_t* count) {
    for (;;) {
        if (w.ends(w.s)) {
            w.close();
            return;
        }
        w.visit(1);
        const uint32_t dist = w.cur - w.s;
        treenode& v = node<M>(w.s);
        const uint8_t* const there = w.here - dist;
        const uint32_t len = matchlength(w.here, there, std::min(w.lowerlen, w.upperlen), w.limit);
        w.consider(len, dist);
        if (w.replaces(len)) {
            // pos takes the node's place and subtrees, the node drops out.
            *w.lower = v.child[0];
            *w.upper = v.child[1];
            return;
        }
        const unsigned side = w.above(there, len) ? 0 : 1;
        if (wc && count[side] < CACHEDNODES) {
            wc->node[side][count[side]] = w.s;
            wc->len[side][count[side]++] = static_cast<uint16_t>(len);
        }
        w.link(side, w.s, v, len);
    }
}

template <bintreefinder::walkmode M>
token bintreefinder::insert(uint32_t pos, uint32_t cap, std::vector<token>* out) {
    ++next;
    if (!M.exact && lim.singles) {
        const uint32_t last = lastbyte[data[pos]];
        if constexpr (M.what == keep::list)
            if (last != 0 && pos - (last - 1) <= lim.window)
                out->push_back({1, pos - (last - 1)});
        lastbyte[data[pos]] = pos + 1;
    }
    if (pos + 1 >= n)
        return {};  // the last position: no key, and no match starts at it

    treenode& self = node<M>(pos);
    walk<M> w;
    w.cur = pos + offset<M>();
    w.limit = std::min(M.exact ? MAXMATCH : lim.maxlen, n - pos);
    if constexpr (!M.exact) {
        w.window = lim.window;
        w.nice = lim.nice;
        w.depth = lim.depth;
        w.visits = 0;
    }
    w.cap = cap;
    w.here = data + pos;
    w.lower = &self.child[0];
    w.upper = &self.child[1];
    if constexpr (M.what == keep::list)
        w.out = out;
    if (pos + AHEAD + 1 < n)
        __builtin_prefetch(&roots[w.here[AHEAD] + 256u * w.here[AHEAD + 1]]);
    const uint32_t key = w.here[0] + 256u * w.here[1];
    const uint32_t root = roots[key];
    roots[key] = w.cur;
    if (w.gone(root)) {
        w.close();
        return w.best;
    }

    const rootresult r = rootstep(w, key, root, self);
    if (!r.more)
        return w.best;
    // A walk whose root matched in few bytes would have little to skip next time: it is not
    // cached, and runs without noting its nodes. Nor is a walk whose nodes a nice match may
    // have replaced (nice < maxlen): below such a node the order holds only for nice bytes.
    if (r.m < CACHEMIN || (!M.exact && !cache)) {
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

template <bintreefinder::keep K, bool E>
token bintreefinder::upto(uint32_t pos, uint32_t cap, std::vector<token>* out) {
    while (next < pos)
        insert<walkmode{keep::none, E}>(next, 0, nullptr);
    return insert<walkmode{K, E}>(pos, cap, out);
}

token bintreefinder::findmatch(uint32_t pos, uint32_t cap) {
    if (pos < next)
        return {};
    if (cap <= 1) {
        exact ? upto<keep::none, true>(pos, 0, nullptr) : upto<keep::none, false>(pos, 0, nullptr);
        return {};
    }
    // The lengths stay within maxlen and n - pos: cap needs no cut.
    return exact ? upto<keep::longest, true>(pos, cap, nullptr) : upto<keep::longest, false>(pos, cap, nullptr);
}

void bintreefinder::chaininsert(uint32_t pos) {
    if (exact) {
        while (next <= pos && next < n)
            insert<walkmode{keep::none, true}>(next, 0, nullptr);
    } else {
        while (next <= pos && next < n)
            insert<walkmode{keep::none, false}>(next, 0, nullptr);
    }
}

void bintreefinder::search(uint32_t pos, std::vector<token>& out) {
    if (pos < next)
        return;
    exact ? upto<keep::list, true>(pos, 0, &out) : upto<keep::list, false>(pos, 0, &out);
}

}  // namespace incpack
