// chainfinder: the plain match finder over hash chains keyed on two bytes.
//
// For every value of the two bytes at a position (key = data[p] + 256 * data[p + 1], no
// hashing) a chain links the positions where that pair occurred, newest first, through a ring
// of WINDOW nodes that is also the sliding window: position p always uses node p & (WINDOW - 1),
// and inserting p evicts p - WINDOW, the tail of its chain.
//
// findmatch walks the whole chain and returns the longest match, the nearest among equally
// long ones (only a strictly longer candidate replaces the best), at distances 1..WINDOW - 1,
// never longer than cap. There is no limit on the walk: this is the reference answer that any
// faster finder must reproduce exactly.
//
// The key of the last position (p = n - 1) takes 0 as its high byte; that node is never
// searched (no search follows the last insertion), so the choice never reaches the output and
// the finder reads no byte at or beyond n.
#pragma once

#include <cstdint>

#include "format/alphabet.h"
#include "lz/token.h"

namespace incpack {

struct chainnode {
    chainnode* newer;  // the next later position with the same key; null at the head
    chainnode* older;  // the next earlier one; null at the tail
    int32_t pos;
};

class chainfinder {
public:
    chainfinder() = default;
    ~chainfinder() { release(); }
    chainfinder(const chainfinder&) = delete;
    chainfinder& operator=(const chainfinder&) = delete;

    // Allocates the ring and the 65536 chain heads (all empty) for the n bytes at data, which
    // must stay unchanged while the finder is used. Returns false when memory runs out.
    bool setup(const uint8_t* data, uint32_t n);
    void release();

    // The longest, then nearest, earlier match at pos of at most cap bytes (cap <= n - pos):
    // len 2..cap and dist 1..WINDOW - 1, or len 0 for none. cap <= 1 gives no match without
    // reading anything.
    token findmatch(uint32_t pos, uint32_t cap) const;
    // Inserts pos; positions go in one by one in increasing order from 0, each once.
    void chaininsert(uint32_t pos);

    // Read access for tests.
    const chainnode* head(uint32_t key) const { return chainheads[key]; }
    const chainnode* node(uint32_t pos) const { return &chainring[pos & (WINDOW - 1)]; }

private:
    uint32_t key(uint32_t pos) const {
        return data[pos] + (pos + 1 < n ? 256u * data[pos + 1] : 0u);
    }

    const uint8_t* data = nullptr;
    uint32_t n = 0;
    chainnode* chainring = nullptr;
    chainnode** chainheads = nullptr;
};

}  // namespace incpack
