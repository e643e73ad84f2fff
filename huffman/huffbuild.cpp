#include "huffman/huffbuild.h"

#include <iostream>
#include <new>

namespace incpack {

int huffsymbols = 0;
uint32_t lastsymbol = 0;
uint32_t used = 0;
uint32_t huffbits = 0;
huffnode* huffleaves = nullptr;

std::ostream* huffout = &std::cout;
huffmergefn huffmergehook = nullptr;
hufflimitfn hufflimithook = nullptr;

namespace {

// Both picks and the shallow-leaf scan start from this weight; it is also why the counts
// may sum to at most 2^31 - 1.
constexpr uint32_t PICKSTART = 0x7FFFFFFF;

void limiterror() {
    *huffout << "Error while limiting tree 0 !" << std::endl;
}

// The node of least count, the one nearest the tail among equals (<= keeps taking later ones).
huffnode* lightest() {
    uint32_t least = PICKSTART;
    huffnode* pick = nullptr;
    for (huffnode* n = huffnode::listhead; n; n = n->next)
        if (n->count <= least) {
            least = n->count;
            pick = n;
        }
    return pick;
}

enum class kraft { complete, incomplete, nomemory };

// Whether the non-zero lengths of entries[0 .. n-1] have a Kraft sum of exactly 1, decided
// without fractions: count the codes of each length, then pair them off level by level from
// the deepest up; a complete code leaves an even number at every level and one root at the top.
kraft completeness(const huffentry* entries, uint32_t n) {
    uint32_t codes = 0;
    int32_t longest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t len = entries[i].length;
        if (len == 0)
            continue;
        if (len < 0)
            return kraft::incomplete;
        ++codes;
        if (len > longest)
            longest = len;
    }
    // One code of length >= 1 covers only half the space; and a complete code of `codes`
    // words is at most codes - 1 deep, which also bounds the table below.
    if (codes < 2 || static_cast<uint32_t>(longest) > codes - 1)
        return kraft::incomplete;
    uint32_t* perlength = new (std::nothrow) uint32_t[static_cast<size_t>(longest) + 1]();
    if (!perlength)
        return kraft::nomemory;
    for (uint32_t i = 0; i < n; ++i)
        if (entries[i].length > 0)
            ++perlength[entries[i].length];
    uint64_t carry = 0;
    kraft result = kraft::complete;
    for (int32_t len = longest; len >= 1; --len) {
        uint64_t nodes = perlength[len] + carry;
        if (nodes & 1) {
            result = kraft::incomplete;
            break;
        }
        carry = nodes / 2;
    }
    delete[] perlength;
    if (result == kraft::complete && carry != 1)
        result = kraft::incomplete;
    return result;
}

}  // namespace

bool hufflimitfits(int maxlen, uint32_t n) {
    if (maxlen < 0)
        return n == 0;  // 2^maxlen is below 1
    if (maxlen >= 32)
        return true;    // 2^maxlen exceeds every 32-bit n
    return (uint64_t{1} << maxlen) >= n;
}

bool huffbuild(huffentry* entries, int maxlen, int report) {
    used = 0;
    lastsymbol = 0;
    for (int i = 0; i < huffsymbols; ++i)
        if (entries[i].count != 0) {
            lastsymbol = static_cast<uint32_t>(i) + 1;
            ++used;
        }
    if (report)
        *huffout << "Huffman entry info (lastsymbol,used) : " << lastsymbol << "   " << used
                 << std::endl;

    // The previous build's leaves are all out of the list, so destroying them touches nothing.
    delete[] huffleaves;
    huffleaves = nullptr;
    huffbits = 0;

    // Constructed in index order, the leaves join the list in ascending symbol order.
    huffnode* leaves = nullptr;
    if (used > 0) {
        leaves = new (std::nothrow) huffnode[used];
        if (!leaves)
            return false;
        uint32_t j = 0;
        for (uint32_t i = 0; i < lastsymbol; ++i)
            if (entries[i].count != 0) {
                leaves[j].symbol = static_cast<int>(i);
                leaves[j].count = entries[i].count;
                leaves[j].parent = nullptr;
                ++j;
            }
    }

    // Each merge takes two nodes out and puts one in, so the list's length at this point
    // fixes how many merged nodes there will be. They are carved out of one block (constructed
    // one by one as the merge needs them, so each joins the tail at its moment), which makes
    // the only allocation failure possible before anything has been merged.
    const uint32_t merges = huffnode::listcount > 1 ? huffnode::listcount - 1 : 0;
    void* block = nullptr;
    if (merges > 0) {
        block = ::operator new(sizeof(huffnode) * merges, std::nothrow);
        if (!block) {
            delete[] leaves;  // the leaves take themselves out of the list
            return false;
        }
    }
    huffleaves = leaves;
    huffnode* const merged = static_cast<huffnode*>(block);
    uint32_t made = 0;
    while (huffnode::listcount > 1) {
        huffnode* first = lightest();
        first->unlink();
        huffnode* second = lightest();
        second->unlink();
        huffnode* node = new (merged + made) huffnode;
        ++made;
        first->parent = node;
        second->parent = node;
        node->count = first->count + second->count;
        if (huffmergehook)
            huffmergehook(*first, *second, *node);
    }

    // A lone counted symbol is its own root and so gets length 0.
    for (uint32_t j = 0; j < used; ++j) {
        int32_t len = 0;
        for (const huffnode* p = leaves[j].parent; p; p = p->parent)
            ++len;
        entries[leaves[j].symbol].length = len;
    }

    // The tree has served its purpose: empty the list (the root, or a lone leaf, is all that
    // is left in it), destroy the merged nodes and release their block. The leaves stay for
    // `huffleaves`, cut loose from the parents that no longer exist.
    while (huffnode::listhead)
        huffnode::listhead->unlink();
    for (uint32_t k = 0; k < made; ++k)
        merged[k].~huffnode();
    ::operator delete(block);
    for (uint32_t j = 0; j < used; ++j)
        leaves[j].parent = nullptr;

    if (!hufflimit(entries, maxlen))
        return false;

    uint32_t bits = 0;  // wraps modulo 2^32
    for (uint32_t i = 0; i < lastsymbol; ++i)
        if (entries[i].count != 0)
            bits += entries[i].count * static_cast<uint32_t>(entries[i].length);
    huffbits = bits;
    if (report)
        *huffout << "Huffman coded size : " << huffbits / 8 + 1 << std::endl;
    return true;
}

bool hufflimit(huffentry* entries, int maxlen) {
    const uint32_t n = lastsymbol;
    if (!hufflimitfits(maxlen, n)) {
        limiterror();
        return true;
    }
    bool over = false;
    for (uint32_t i = 0; i < n && !over; ++i)
        over = entries[i].length > maxlen;
    if (!over)
        return true;

    // The passes below keep the Kraft sum as it is and rely on it being 1: only then do a
    // shallow leaf and a partner of the deep leaf's length always exist. On any other code
    // they could go on for ever.
    switch (completeness(entries, n)) {
    case kraft::complete:
        break;
    case kraft::incomplete:
        limiterror();
        return true;
    case kraft::nomemory:
        return false;
    }

    huffentry** work = new (std::nothrow) huffentry*[n];
    if (!work)
        return false;
    for (;;) {
        uint32_t overlong = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (entries[i].length > maxlen)
                work[overlong++] = &entries[i];
        if (overlong == 0)
            break;

        // deep: the last over-long entry of the greatest length; partner: the one that held
        // the deep position just before it (the second-last of that length).
        int64_t best = int64_t{maxlen} + 1;
        huffentry* deep = work[0];
        huffentry* partner = work[0];
        for (uint32_t j = 0; j < overlong; ++j)
            if (work[j]->length >= best) {
                best = work[j]->length;
                partner = deep;
                deep = work[j];
            }

        // shallow: the greatest length below maxlen, then the least count, then the highest
        // symbol (the <= keeps taking later symbols). Counts compare as signed numbers.
        uint32_t shallow = 0;
        int32_t shallowlen = 1;
        int32_t shallowcount = static_cast<int32_t>(PICKSTART);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t len = entries[i].length;
            if (len < 1 || len > maxlen - 1)
                continue;
            int32_t count = static_cast<int32_t>(entries[i].count);
            if (len > shallowlen || (len == shallowlen && count <= shallowcount)) {
                shallow = i;
                shallowlen = len;
                shallowcount = count;
            }
        }

        // The shallow leaf and the deep leaf become siblings where the shallow leaf stood;
        // the partner moves up into the place of the deep leaf's old parent.
        entries[shallow].length += 1;
        deep->length = entries[shallow].length;
        partner->length -= 1;
        if (hufflimithook)
            hufflimithook(entries, static_cast<uint32_t>(deep - entries),
                          static_cast<uint32_t>(partner - entries), shallow);
    }
    delete[] work;
    return true;
}

}  // namespace incpack
