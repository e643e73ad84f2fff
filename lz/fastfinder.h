// fastfinder: the match finder the compressor runs, a binary tree of suffixes per two-byte key.
// It gives at every search exactly the answer of chainfinder, the plain chain walk: the longest
// earlier match of at most cap bytes, the nearest among equally long ones, at distances
// 1..WINDOW - 1, or none; only the cost differs.
//
// Algorithm
//
// For each key (data[p] + 256 * data[p + 1], the same key as the chains) the positions of the
// window with that key form one binary tree, all of them in one ring of WINDOW nodes (position
// p uses node p & (WINDOW - 1), like the chain ring). The tree is
//   - a search tree of the positions' suffixes, each cut to T(p) = the bytes p .. p + m - 1,
//     m = min(MAXMATCH, n - p), ordered lexicographically (a string before any longer string it
//     starts); smaller suffixes in child[0], larger ones in child[1]; and
//   - a heap by position: every node is newer than the nodes below it, the newest is the root.
// Inserting a position p makes it the new root: one walk down from the old root splits the
// tree into the suffixes below T(p) and those above it, which become p's two subtrees. The same
// walk is the search at p, so findmatch(pos) searches and inserts pos in one walk, and
// chaininsert(pos) does the walk without keeping a result.
//
// Why the answer is exact. The walk to T(q)'s place visits exactly the nodes v that are newer
// than every node whose suffix lies between T(v) and T(q) in the order. For any length L, the
// suffixes that share their first L bytes with T(q) form one unbroken stretch of the order
// around T(q)'s place, so the newest of them, the nearest position that matches at least L
// bytes, is newer than everything between it and T(q) and is on the walk. The walk meets its
// nodes newest first, so taking a node only when its length (cut to cap) is strictly longer
// than the best so far yields, as the chain walk does, the longest match and the nearest among
// equals. The comparison with a node starts at the smaller of the matched lengths of the
// nearest nodes already passed on the lower and upper side: everything below lies between them
// in the order and shares that many bytes with T(q).
//
// Ties and the window. When T(q) equals a node's T(v) in all MAXMATCH bytes, q replaces v
// (q takes v's subtrees and the walk ends): no later search, whose cap is at most MAXMATCH,
// can tell the two apart, and q is nearer, so v can never be an answer again. This keeps the
// order strict and makes a long run of one byte cost one comparison per position. A node
// WINDOW or more positions back (including the node in q's own ring slot, 32768 back, which
// q's insertion overwrites) ends the walk: everything below it is older still, so the subtree
// is cut off, and no link to it is ever followed again. Links hold positions, not slots, so a
// slot reused by a newer position is never mistaken for the old one.
//
// Reusing the last walk of a key. The nodes a walk for q passes below T(q) hang, in the order
// met, as the chain child[0] -> child[1] -> child[1] ... under q, and those above T(q) as
// child[1] -> child[0] -> ...; q's matched length with each rises along each chain. Nothing
// changes the tree of a key between two of its insertions, so when the next position q' of the
// same key meets q at the root with matched length m and turns to, say, q's lower side, every
// node of that chain that matched q in fewer than m bytes lies on the same side of T(q') as of
// T(q), with the same matched length below m: the walk would pass through all of them without
// changing a link or the best match. So a small cache keeps, for the latest walk of a few keys,
// both chains with their lengths (and its root, which tells that the tree is still the one the
// walk left); the next walk links past that prefix at once and goes on comparing from the
// first node that matched q in m bytes or more. On data with a short period and sparse noise
// most of a walk is such a prefix. A walk that ends at the root, or whose root matched in only
// a few bytes (so that the next one could skip little), is not cached: noting its nodes would
// cost more than it saves, and the stale entry is simply not used.
//
// Optimizations
//
// - Each comparison is skipped up to the length known from the two sides (see above) and
//   extended eight bytes at a time (matchlength). The root comparison starts one byte short of
//   the previous position's, when that one was at the same distance: bytes p .. p + k - 1
//   equal to p - d .. p - d + k - 1 give k - 1 equal bytes from p + 1.
// - Links are 32-bit positions stored as p + WINDOW, so 0 is "none" and one unsigned test of
//   the distance rejects both an empty link and a node outside the window.
// - The root of the key a few positions ahead is prefetched.
// - Fixed memory after setup: 8 bytes per ring node, 4 per key and the walk cache (about
//   560 KiB in all); no allocation while the finder runs.
//
// Cost: one walk per position, its length the depth of the walk in the key's tree, which
// depends on how the window's suffixes are ordered rather than on how often the key occurs:
// one comparison per position for a run, about twice the logarithm of the tree's size for
// random data, and for a short period broken by sparse noise about one node per period up to
// the next break, most of them skipped with the cached walk. The chain walk instead visits
// every earlier occurrence of the key, at every search.
//
// The last position (p = n - 1) has no two-byte key and is never inserted: no search follows
// it, and the search at it has cap 1. The finder reads no byte at or beyond n.
#pragma once

#include <cstdint>

#include "format/alphabet.h"
#include "lz/matchlength.h"
#include "lz/token.h"

namespace incpack {

class fastfinder {
public:
    fastfinder() = default;
    ~fastfinder() { release(); }
    fastfinder(const fastfinder&) = delete;
    fastfinder& operator=(const fastfinder&) = delete;

    // Allocates the ring, the 65536 roots (all trees empty) and the walk cache for the n bytes
    // at data, which must stay unchanged while the finder is used. Returns false when memory
    // runs out.
    bool setup(const uint8_t* data, uint32_t n);
    void release();

    // The longest, then nearest, match at pos of at most cap bytes among positions
    // pos - (WINDOW - 1) .. pos - 1, exactly as chainfinder::findmatch gives it; cap <= 1 gives
    // no match. Precondition: positions 0 .. pos - 1 have been inserted and pos has not, which
    // is the parse's order; cap <= n - pos (a larger cap is cut to min(MAXMATCH, n - pos)).
    // Unlike the chain finder, the search also inserts pos: the chaininsert(pos) that follows
    // it is then a no-op. A search at an already inserted position returns no match; positions
    // skipped over are inserted first.
    token findmatch(uint32_t pos, uint32_t cap);
    // Inserts pos, unless the search at pos already did; positions go in increasing order from
    // 0. A position skipped over is inserted first, so the trees always hold 0 .. pos.
    void chaininsert(uint32_t pos);

    // The number of positions inserted so far (for tests).
    uint32_t inserted() const { return next; }

    // Walks cached per slot, and nodes per chain kept of each.
    static constexpr uint32_t CACHEBITS = 4;
    static constexpr uint32_t CACHEDNODES = 256;

private:
    struct treenode {
        uint32_t child[2];  // [0]: smaller suffixes, [1]: larger; a position + WINDOW, 0 none
    };
    // The latest walk of one key: the nodes it left below ([0]) and above ([1]) T(root), in
    // the order met, with root's matched length with each (at most MAXMATCH, so 16 bits).
    struct walkcache {
        uint32_t root;  // the position + WINDOW that the walk inserted; the entry is current
                        // exactly while that position is still the root of its key
        uint32_t count[2];
        uint32_t node[2][CACHEDNODES];
        uint16_t len[2][CACHEDNODES];
    };

    // Inserts pos (== next) as the root of its key's tree; with keep, returns the best match
    // cut to cap. Its steps: the root comparison, the skip over the cached prefix of the old
    // root's walk, and the descent, all hanging nodes through walk::link.
    template <bool keep>
    token insert(uint32_t pos, uint32_t cap);
    template <bool keep>
    struct walk;
    struct rootresult {
        bool more;      // the walk goes on below the root
        uint32_t m;     // the root's matched length
        unsigned side;  // the root's side of T(pos): 0 below
    };
    template <bool keep>
    rootresult rootstep(walk<keep>& w, uint32_t key, uint32_t root, treenode& self);
    template <bool keep>
    void skipcached(walk<keep>& w, const walkcache& wc, unsigned far, uint32_t m, uint32_t* count);
    template <bool keep>
    void descend(walk<keep>& w, walkcache* wc, uint32_t* count);

    const uint8_t* data = nullptr;
    uint32_t n = 0;
    uint32_t next = 0;  // the next position to insert
    // The last root comparison: position, distance, matched length.
    uint32_t lastpos = UINT32_MAX;
    uint32_t lastdist = 0;
    uint32_t lastlen = 0;
    treenode* ring = nullptr;
    uint32_t* roots = nullptr;
    walkcache* cache = nullptr;
};

}  // namespace incpack
