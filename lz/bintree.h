// bintree: the match finder of the optimal parse. At every position it lists the match
// candidates an optimal parse needs: pairs (length, distance) with rising length, each distance
// the nearest one at which the data matches at least that many bytes, for every length between
// the previous pair's length (exclusive) and its own. So for any length L up to the longest
// found, the nearest distance that gives L bytes is the distance of the first pair whose
// length is at least L.
//
// Algorithm: the positions of each two-byte key form one binary tree of their suffixes that is
// also a heap by position (the newest at the root), as in fastfinder. The search at a position
// inserts it as the new root with one walk down from the old root, splitting the tree into the
// suffixes below and above its own; the walk meets the candidates newest first, and every node
// that matches strictly longer than all before it is a pair of the list.
//
// Bounds, so that periodic or repetitive data stays fast: a walk visits at most `depth` nodes
// (the rest of the tree is cut off: those older positions are lost to later searches), and a
// node that matches `nice` bytes or more ends the walk (the new position takes its place and
// its subtrees, since it is nearer and matches the same). Within these bounds the list is
// exact. Distances go up to `window`, lengths up to `maxlen`; with `singles` a length-1 pair,
// the nearest earlier equal byte, comes first.
//
// Every position is searched once, in increasing order from 0 (search does the insertion). No
// byte at or beyond n is read. Memory: 8 bytes per position of a ring of nodes (the smaller of
// the data's length and the power of two above the window; a position's node is reused once
// it is out of reach), 256 KiB of roots.
#pragma once

#include <cstdint>
#include <vector>

#include "lz/token.h"

namespace incpack {

struct bintreelimits {
    uint32_t window = 0;   // the farthest distance (1 or more)
    uint32_t maxlen = 0;   // the longest length listed (2 or more)
    uint32_t depth = 0;    // the most nodes one walk visits (1 or more)
    uint32_t nice = 0;     // a match of this many bytes ends the walk (2..maxlen)
    bool singles = false;  // also list the nearest earlier equal byte as a length-1 pair
};

class bintreefinder {
public:
    // Allocates the tree for the n bytes at data, which must stay unchanged while the finder is
    // used. Returns false when memory runs out or the limits are out of range.
    bool setup(const uint8_t* data, uint32_t n, const bintreelimits& limits);

    // The candidates at pos, appended to out (length rising). pos must be the next position
    // not yet searched.
    void search(uint32_t pos, std::vector<token>& out);

    // The most pairs one search appends.
    uint32_t maxpairs() const { return lim.depth + 1; }

private:
    const uint8_t* data = nullptr;
    uint32_t n = 0;
    bintreelimits lim;
    uint32_t mask = 0;             // a position's node is position & mask
    std::vector<uint32_t> child;   // 2 per node: position + 1 of the smaller, larger subtree
    std::vector<uint32_t> roots;   // position + 1 of each key's root, 0 for an empty tree
    std::vector<uint32_t> lastbyte;  // position + 1 of each byte value's latest occurrence
};

}  // namespace incpack
