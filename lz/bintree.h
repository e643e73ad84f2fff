// bintree: the match finder, a binary tree of suffixes per two-byte key, with two queries over
// the same walk:
//   - findmatch(pos, cap), for the greedy parse: the longest earlier match of at most cap
//     bytes, the nearest among equally long ones, or none. With EXACTFINDER (the default) it
//     is at every search exactly the answer of chainfinder, the plain chain walk, at distances
//     1..WINDOW - 1; only the cost differs.
//   - search(pos, out), for the optimal parses: the candidate list, pairs (length, distance)
//     with rising length, each distance the nearest one at which the data matches at least
//     that many bytes, for every length between the previous pair's length (exclusive) and its
//     own. So for any length L up to the longest found, the nearest distance that gives L bytes
//     is the distance of the first pair whose length is at least L. With `singles` a length-1
//     pair, the nearest earlier equal byte, comes first.
// Both insert the position they search; the walk is the same, and only what it keeps differs.
//
// Algorithm
//
// For each key (data[p] + 256 * data[p + 1], the same key as the chains) the positions of the
// window with that key form one binary tree, all of them in one ring of nodes (position p uses
// node p & mask; the ring is the power of two above the window, or, but for EXACTFINDER's
// WINDOW nodes, the one at or above the data's length when that is smaller). The tree is
//   - a search tree of the positions' suffixes, each cut to T(p) = the bytes p .. p + m - 1,
//     m = min(maxlen, n - p), ordered lexicographically (a string before any longer string it
//     starts); smaller suffixes in child[0], larger ones in child[1]; and
//   - a heap by position: every node is newer than the nodes below it, the newest is the root.
// Inserting a position p makes it the new root: one walk down from the old root splits the
// tree into the suffixes below T(p) and those above it, which become p's two subtrees. The same
// walk is the search at p.
//
// Why the answer is exact. The walk to T(q)'s place visits exactly the nodes v that are newer
// than every node whose suffix lies between T(v) and T(q) in the order. For any length L, the
// suffixes that share their first L bytes with T(q) form one unbroken stretch of the order
// around T(q)'s place, so the newest of them, the nearest position that matches at least L
// bytes, is newer than everything between it and T(q) and is on the walk. The walk meets its
// nodes newest first, so taking a node only when its length is strictly longer than the best
// so far yields the longest match and the nearest among equals (findmatch, its lengths cut to
// cap) or every pair of the list (search). The comparison with a node starts at the smaller of
// the matched lengths of the nearest nodes already passed on the lower and upper side:
// everything below lies between them in the order and shares that many bytes with T(q).
//
// Ties and the window. When T(q) matches a node's suffix in `nice` bytes or in all of its own
// (T(q) ends within the node's bytes), q replaces the node (q takes its subtrees and the walk
// ends): q is nearer, and matches as far as the node for as far as the search could tell. With
// nice = maxlen no later search can tell the two apart, so the node can never be an answer
// again; this keeps the order strict and makes a long run of one byte cost one comparison per
// position. A node more than `window` positions back (including the node in q's own ring slot,
// which q's insertion overwrites) ends the walk: everything below it is older still, so the
// subtree is cut off, and no link to it is ever followed again. Links hold positions, not
// slots, so a slot reused by a newer position is never mistaken for the old one.
//
// Bounds, for the optimal parses on periodic or repetitive data: a walk visits at most `depth`
// nodes (the rest of the tree is cut off: those older positions are lost to later searches),
// and a node that matches `nice` bytes ends it. Within these bounds the list is exact.
// EXACTFINDER has neither bound.
//
// Reusing the last walk of a key. The nodes a walk for q passes below T(q) hang, in the order
// met, as the chain child[0] -> child[1] -> child[1] ... under q, and those above T(q) as
// child[1] -> child[0] -> ...; q's matched length with each rises along each chain. Nothing
// changes the tree of a key between two of its insertions, so when the next position q' of the
// same key meets q at the root with matched length m and turns to, say, q's lower side, every
// node of that chain that matched q in fewer than m bytes lies on the same side of T(q') as of
// T(q), with the same matched length below m: the walk would pass through all of them without
// changing a link or the answer (none is longer than the root). So a small cache keeps, for
// the latest walk of a few keys, both chains with their lengths (and its root, which tells that
// the tree is still the one the walk left); the next walk links past that prefix at once
// (counting its nodes against `depth`, so the bounded walk cuts where it would have cut) and
// goes on comparing from the first node that matched q in m bytes or more. On data with a short
// period and sparse noise most of a walk is such a prefix. A walk that ends at the root, or
// whose root matched in only a few bytes (so that the next one could skip little), is not
// cached: noting its nodes would cost more than it saves, and the stale entry is simply not
// used. With nice < maxlen there is no cache: a node replaced at nice bytes leaves subtrees
// ordered by its own suffix, which the new one shares only for nice bytes, and a walk below
// them is repeated exactly only by visiting every node.
//
// Optimizations
//
// - Each comparison is skipped up to the length known from the two sides (see above) and
//   extended eight bytes at a time (matchlength). The root comparison starts one byte short of
//   the previous position's, when that one was at the same distance: bytes p .. p + k - 1
//   equal to p - d .. p - d + k - 1 give k - 1 equal bytes from p + 1.
// - Links are 32-bit positions stored as p + off, off the first multiple of the ring's size
//   above the window: 0 is "none", one unsigned test of the distance rejects both an empty
//   link and a node outside the window, and a link's node is the link & mask.
// - The root of the key a few positions ahead is prefetched.
// - Fixed memory after setup: 8 bytes per ring node, 256 KiB of roots, 1 KiB of last bytes
//   with singles and the walk cache (about 48 KiB, with nice = maxlen); no allocation while the
//   finder runs, and search appends at most maxpairs() pairs.
//
// Cost: one walk per position, its length the depth of the walk in the key's tree, which
// depends on how the window's suffixes are ordered rather than on how often the key occurs:
// one comparison per position for a run, about twice the logarithm of the tree's size for
// random data, and for a short period broken by sparse noise about one node per period up to
// the next break, most of them skipped with the cached walk. The chain walk instead visits
// every earlier occurrence of the key, at every search.
//
// The last position (p = n - 1) has no two-byte key and goes into no tree: no match starts at
// it, and the search at it finds none (but its length-1 pair). No byte at or beyond n is read.
#pragma once

#include <cstdint>
#include <vector>

#include "format/alphabet.h"
#include "lz/token.h"

namespace incpack {

struct bintreelimits {
    uint32_t window = 0;   // the farthest distance (1 or more)
    uint32_t maxlen = 0;   // the longest length compared and listed (2..65535)
    uint32_t depth = 0;    // the most nodes one walk visits (1 or more; UNBOUNDED: no bound)
    uint32_t nice = 0;     // a match of this many bytes ends the walk (2..maxlen)
    bool singles = false;  // search also lists the nearest earlier equal byte as a length-1 pair
};

inline constexpr uint32_t UNBOUNDED = UINT32_MAX;
// The default run's finder: every node of the window, every length of the format.
inline constexpr bintreelimits EXACTFINDER = {WINDOW - 1, MAXMATCH, UNBOUNDED, MAXMATCH, false};

class bintreefinder {
public:
    bintreefinder() = default;
    ~bintreefinder() { release(); }
    bintreefinder(const bintreefinder&) = delete;
    bintreefinder& operator=(const bintreefinder&) = delete;

    // Allocates the tree (all of it empty) for the n bytes at data, which must stay unchanged
    // while the finder is used. Returns false when memory runs out or the limits are out of
    // range (window + n must stay below 2^32).
    bool setup(const uint8_t* data, uint32_t n, const bintreelimits& limits = EXACTFINDER);
    // Frees the memory; setup starts again.
    void release();

    // The longest, then nearest, match at pos of at most cap bytes within the window, or len 0
    // for none; cap <= 1 gives no match. Precondition: cap <= n - pos (a larger cap is cut to
    // min(maxlen, n - pos)). The search also inserts pos, so a chaininsert(pos) that follows is
    // a no-op; a search at an already inserted position returns no match; positions skipped
    // over are inserted first.
    token findmatch(uint32_t pos, uint32_t cap);
    // Inserts pos, unless a search at pos already did; positions go in increasing order from
    // 0. A position skipped over is inserted first, so the trees always hold 0 .. pos.
    void chaininsert(uint32_t pos);

    // The candidate list at pos, appended to out (length rising), inserting pos as findmatch
    // does (skipped positions first); nothing at an already inserted position.
    void search(uint32_t pos, std::vector<token>& out);
    // The most pairs one search appends.
    uint32_t maxpairs() const;

    // The number of positions inserted so far (for tests).
    uint32_t inserted() const { return next; }

    // What a walk keeps: nothing (an insertion), the longest match, or the list; and whether
    // the finder has the limits of EXACTFINDER, whose walk needs no counting, no length-1 pair
    // and whose window, ring and link offset are constants.
    enum class keep { none, longest, list };
    struct walkmode {
        keep what;
        bool exact;
    };
    // Walks cached per slot, and nodes per chain kept of each.
    static constexpr uint32_t CACHEBITS = 4;
    static constexpr uint32_t CACHEDNODES = 256;

private:
    struct treenode {
        uint32_t child[2];  // [0]: smaller suffixes, [1]: larger; a position + off, 0 none
    };
    // The latest walk of one key: the nodes it left below ([0]) and above ([1]) T(root), in
    // the order met, with root's matched length with each (below nice, so 16 bits).
    struct walkcache {
        uint32_t root;  // the position + off that the walk inserted; the entry is current
                        // exactly while that position is still the root of its key
        uint32_t count[2];
        uint32_t node[2][CACHEDNODES];
        uint16_t len[2][CACHEDNODES];
    };

    template <walkmode M>
    struct walk;
    // Inserts the positions before pos that are not in yet, then pos with the walk that keeps
    // K (E: the finder is exact).
    template <keep K, bool E>
    token upto(uint32_t pos, uint32_t cap, std::vector<token>* out);
    // Inserts pos (== next) as the root of its key's tree; keeps what M says. Its steps: the
    // root comparison, the skip over the cached prefix of the old root's walk, and the descent,
    // all hanging nodes through walk::link.
    template <walkmode M>
    token insert(uint32_t pos, uint32_t cap, std::vector<token>* out);
    struct rootresult {
        bool more;      // the walk goes on below the root
        uint32_t m;     // the root's matched length
        unsigned side;  // the root's side of T(pos): 0 below
    };
    template <walkmode M>
    rootresult rootstep(walk<M>& w, uint32_t key, uint32_t root, treenode& self);
    template <walkmode M>
    void skipcached(walk<M>& w, const walkcache& wc, unsigned far, uint32_t m, uint32_t* count);
    template <walkmode M>
    void descend(walk<M>& w, walkcache* wc, uint32_t* count);
    template <walkmode M>
    uint32_t offset() const {
        if constexpr (M.exact)
            return WINDOW;
        return off;
    }
    template <walkmode M>
    treenode& node(uint32_t link) {
        if constexpr (M.exact)
            return ring[link & (WINDOW - 1)];
        return ring[link & mask];
    }

    const uint8_t* data = nullptr;
    uint32_t n = 0;
    bintreelimits lim;
    uint32_t off = 0;   // links are position + off, a multiple of the ring above the window
    uint32_t mask = 0;  // a position's node is position & mask
    bool exact = false;  // the limits are EXACTFINDER's: off = WINDOW, mask = WINDOW - 1
    uint32_t next = 0;  // the next position to insert
    // The last root comparison: position, distance, matched length.
    uint32_t lastpos = UINT32_MAX;
    uint32_t lastdist = 0;
    uint32_t lastlen = 0;
    treenode* ring = nullptr;
    uint32_t* roots = nullptr;     // each key's root, a position + off, 0 for an empty tree
    uint32_t* lastbyte = nullptr;  // singles: position + 1 of each byte value's latest
    walkcache* cache = nullptr;    // none with nice < maxlen
};

}  // namespace incpack
