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

bool hufftable::buildtree() {
    // A complete code over `size` symbols needs at most 2 * size - 1 nodes; an empty table
    // still needs its root.
    size_t capacity = size > 0 ? 2 * static_cast<size_t>(size) : 1;
    tree = new (std::nothrow) hufftreenode[capacity];
    if (!tree)
        return false;
    tree[0] = {nullptr, nullptr, -1};
    ++nodecount;
    for (cursor = 0; cursor < size; ++cursor) {
        const huffentry& e = entries[cursor];
        if (e.length == 0)
            continue;
        hufftreenode* node = &tree[0];
        for (int32_t k = 0; k < e.length; ++k) {
            bool bit = (e.code >> (e.length - 1 - k)) & 1u;
            hufftreenode*& child = bit ? node->one : node->zero;
            if (!child) {
                child = &tree[nodecount++];
                *child = {nullptr, nullptr, -1};
            }
            node = child;
        }
        node->symbol = cursor;
    }
    return true;
}

huffstatus hufftable::build(int maxlen, int report) {
    if (!entries)
        return huffstatus::nomemory;
    huffsymbols = size;
    for (int i = 0; i < size; ++i)
        entries[i].length = 0;
    delete[] tree;
    tree = nullptr;
    nodecount = 0;
    if (!huffbuild(entries, maxlen, report))
        return huffstatus::nomemory;
    for (int i = 0; i < size; ++i)
        if (entries[i].length > HUFFMAXCODE)
            return huffstatus::toolong;
    huffcodes(entries);
    return buildtree() ? huffstatus::ok : huffstatus::nomemory;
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
