#include "huffman/hufftable.h"

#include <new>

namespace incpack {

void huffcodes(huffentry* entries) {
    uint32_t code = 0;
    for (int32_t len = 1; len <= HUFFMAXCODE; ++len) {
        code <<= 1;
        for (int i = 0; i < huffsymbols; ++i)
            if (entries[i].length == len)
                entries[i].code = code++;
    }
}

hufftable::hufftable(int n) {
    // Value-initialised, so the code words start at 0 rather than indeterminate.
    entries = new (std::nothrow) huffentry[n > 0 ? static_cast<size_t>(n) : 0]();
    size = entries && n > 0 ? n : 0;
    for (cursor = 0; cursor < size; ++cursor) {
        entries[cursor].count = 0;
        entries[cursor].length = 0;
    }
    tree = nullptr;
    nodecount = 0;
}

hufftable::~hufftable() {
    delete[] entries;
    delete[] tree;
}

void hufftable::countused(int value) {
    setting = value;
    if (!entries)
        return;
    usedcount = 0;
    for (cursor = 0; cursor < size; ++cursor)
        if (entries[cursor].count != 0)
            ++usedcount;
}

namespace {

// Whether the non-zero lengths of entries[0 .. n-1], all 1 to HUFFMAXCODE, have a Kraft sum of
// at most 1: each length L stands for 2^(HUFFMAXCODE - L) of the 2^HUFFMAXCODE codes of the
// greatest length. The sum stops as soon as it is over, so it cannot overflow.
bool kraftfits(const huffentry* entries, int n) {
    constexpr uint64_t whole = uint64_t{1} << HUFFMAXCODE;
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i)
        if (entries[i].length > 0) {
            sum += uint64_t{1} << (HUFFMAXCODE - entries[i].length);
            if (sum > whole)
                return false;
        }
    return true;
}

// How many nodes the descents of entries[0 .. n-1] can create at most, root included: each
// entry adds at most one node per bit (1 + the sum of the lengths), and no tree of depth
// `longest` has more than 2^(longest + 1) - 1 nodes. Both hold whether or not the codes
// collide, so the array is never outrun. Lengths are 0 to HUFFMAXCODE.
size_t nodebound(const huffentry* entries, int n) {
    uint64_t sum = 1;
    int32_t longest = 0;
    for (int i = 0; i < n; ++i) {
        sum += static_cast<uint64_t>(entries[i].length);
        if (entries[i].length > longest)
            longest = entries[i].length;
    }
    const uint64_t full = (uint64_t{1} << (longest + 1)) - 1;
    return static_cast<size_t>(sum < full ? sum : full);
}

}  // namespace

void hufftable::droptree() {
    delete[] tree;
    tree = nullptr;
    nodecount = 0;
}

hufftreenode* hufftable::newnode() {
    hufftreenode* node = &tree[nodecount++];
    *node = {nullptr, nullptr, -1};
    return node;
}

// Walks the code of one entry down from the root, creating what is missing. False when the
// path runs through a node that carries a symbol (an earlier code is a prefix of this one) or
// ends on a node that carries a symbol or has children (this code equals, or is a prefix of,
// an earlier one).
bool hufftable::insert(const huffentry& e, int symbol) {
    hufftreenode* node = &tree[0];
    for (int32_t k = 0; k < e.length; ++k) {
        if (node->symbol >= 0)
            return false;
        const bool bit = (e.code >> (e.length - 1 - k)) & 1u;
        hufftreenode*& child = bit ? node->one : node->zero;
        if (!child)
            child = newnode();
        node = child;
    }
    if (node->symbol >= 0 || node->one || node->zero)
        return false;
    node->symbol = symbol;
    return true;
}

huffstatus hufftable::buildtree() {
    droptree();
    for (cursor = 0; cursor < size; ++cursor)
        if (entries[cursor].length < 0 || entries[cursor].length > HUFFMAXCODE)
            return huffstatus::badlength;
    if (!kraftfits(entries, size))
        return huffstatus::notprefix;

    // An empty table, or one whose lengths are all 0, still gets its root.
    tree = new (std::nothrow) hufftreenode[nodebound(entries, size)];
    if (!tree)
        return huffstatus::nomemory;
    newnode();
    for (cursor = 0; cursor < size; ++cursor) {
        const huffentry& e = entries[cursor];
        if (e.length == 0)
            continue;
        if (!insert(e, cursor)) {
            droptree();
            return huffstatus::collision;
        }
    }
    return huffstatus::ok;
}

huffstatus hufftable::build(int maxlen, int report) {
    if (!entries)
        return huffstatus::nomemory;
    huffsymbols = size;
    for (int i = 0; i < size; ++i)
        entries[i].length = 0;
    droptree();
    if (!huffbuild(entries, maxlen, report))
        return huffstatus::nomemory;
    for (int i = 0; i < size; ++i)
        if (entries[i].length > HUFFMAXCODE)
            return huffstatus::toolong;
    huffcodes(entries);
    return buildtree();
}

int hufftable::getsymbol(bitstream& in) const {
    if (!tree)
        return -1;
    const hufftreenode* node = &tree[0];
    while (node->symbol < 0) {
        node = in.getbit() ? node->one : node->zero;
        if (!node)
            return -1;
    }
    return node->symbol;
}

}  // namespace incpack
