#include "lz/matchfinder.h"

#include <new>

namespace incpack {

bool chainfinder::setup(const uint8_t* d, uint32_t size) {
    release();
    data = d;
    n = size;
    chainring = new (std::nothrow) chainnode[WINDOW]();
    chainheads = new (std::nothrow) chainnode*[65536]();
    if (!chainring || !chainheads) {
        release();
        return false;
    }
    return true;
}

void chainfinder::release() {
    delete[] chainring;
    delete[] chainheads;
    chainring = nullptr;
    chainheads = nullptr;
}

token chainfinder::findmatch(uint32_t pos, uint32_t cap) const {
    if (cap <= 1)
        return {};
    uint32_t bestlen = 1;
    const chainnode* best = nullptr;
    for (const chainnode* c = chainheads[key(pos)]; c; c = c->older) {
        const uint32_t from = static_cast<uint32_t>(c->pos);
        if (pos - from == WINDOW)
            continue;  // the node in pos's own slot, about to be evicted
        uint32_t len = 2;  // the keys agree, so do the first two bytes
        while (len < cap && data[pos + len] == data[from + len])
            ++len;
        if (len > bestlen) {
            bestlen = len;
            best = c;
        }
    }
    if (!best)
        return {};
    return {bestlen, pos - static_cast<uint32_t>(best->pos)};
}

void chainfinder::chaininsert(uint32_t pos) {
    const uint32_t k = key(pos);
    chainnode* node = &chainring[pos & (WINDOW - 1)];
    if (pos >= WINDOW) {
        // The node still stands for pos - WINDOW, the tail of its chain.
        if (node->newer)
            node->newer->older = nullptr;
        else
            chainheads[key(static_cast<uint32_t>(node->pos))] = nullptr;
    }
    chainnode* h = chainheads[k];
    node->older = h;
    if (h)
        h->newer = node;
    node->newer = nullptr;
    node->pos = static_cast<int32_t>(pos);
    chainheads[k] = node;
}

}  // namespace incpack
