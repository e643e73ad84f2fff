// Fuzz target for the decoding tree on lengths and codes a caller set directly, complete or
// not, valid or not. buildtree's answer is checked against one worked out from the entries
// alone: badlength at the first length outside 0 .. HUFFMAXCODE; otherwise notprefix when the
// Kraft sum exceeds 1; otherwise ok for codes from huffcodes, and for the input's own codes
// collision at the first entry whose code and an earlier one's are a prefix of each other.
// A refusal leaves no tree. An accepted tree has exactly one node per distinct code prefix
// (root included), every child inside the used part of the array, every code decoding to its
// symbol, and bit strings the input picks decoding as the entries say (a symbol, or -1 after
// the first bit that starts no code). A second buildtree gives the same answer.
//
// Input layout: byte 0 picks where the codes come from (bit 0: 1 for the input's own) and the
// length shape (bits 1-2); then per symbol one length byte, followed by two code bytes when
// the codes are the input's, up to 288 symbols. The bytes after the last whole symbol, two at
// a time, are the bit strings to read.
#include "huffman/hufftable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace incpack;

void check(bool ok) {
    if (!ok)
        std::abort();
}

int32_t lengthof(uint8_t v, unsigned shape) {
    switch (shape) {
    case 0:  // raw signed byte: mostly out of range
        return static_cast<int8_t>(v);
    case 1:  // 0 .. 16, the one length just past the longest code included
        return v % 17;
    case 2:  // 0 .. 15
        return v % 16;
    default:  // mostly absent, so the Kraft sum often stays within 1
        return (v & 0xF0) == 0 ? v & 0xF : 0;
    }
}

uint32_t codeof(const huffentry& e) {
    return e.code & ((uint32_t{1} << e.length) - 1);
}

// Whether one of the two codes (lengths 1 .. HUFFMAXCODE) starts the other.
bool overlap(const huffentry& a, const huffentry& b) {
    const int32_t shorter = std::min(a.length, b.length);
    return codeof(a) >> (a.length - shorter) == codeof(b) >> (b.length - shorter);
}

struct expected {
    huffstatus status;
    int cursor;
};

expected expect(const std::vector<huffentry>& e, bool owncodes) {
    const int n = static_cast<int>(e.size());
    for (int i = 0; i < n; ++i)
        if (e[i].length < 0 || e[i].length > HUFFMAXCODE)
            return {huffstatus::badlength, i};
    // Kraft sum in units of 2^-HUFFMAXCODE.
    uint64_t kraft = 0;
    for (const huffentry& x : e)
        if (x.length > 0)
            kraft += uint64_t{1} << (HUFFMAXCODE - x.length);
    if (kraft > (uint64_t{1} << HUFFMAXCODE))
        return {huffstatus::notprefix, n};
    if (owncodes)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j && e[j].length > 0; ++i)
                if (e[i].length > 0 && overlap(e[i], e[j]))
                    return {huffstatus::collision, j};
    return {huffstatus::ok, n};
}

// Reads `width` bits of v (most significant first) through the tree and compares with the
// entries' answer. The tree is a prefix code here, so at most one code starts v.
void checkread(const hufftable& t, uint32_t v, uint32_t width) {
    int want = -1;
    uint32_t consumed = 0;
    for (int i = 0; i < t.size && want < 0; ++i) {
        const huffentry& x = t.entries[i];
        if (x.length > 0 && static_cast<uint32_t>(x.length) <= width &&
            codeof(x) == v >> (width - static_cast<uint32_t>(x.length))) {
            want = i;
            consumed = static_cast<uint32_t>(x.length);
        }
    }
    for (uint32_t k = 1; want < 0 && consumed == 0 && k <= width; ++k) {
        bool starts = false;
        for (int i = 0; i < t.size && !starts; ++i) {
            const huffentry& x = t.entries[i];
            starts = static_cast<uint32_t>(x.length) >= k &&
                     codeof(x) >> (static_cast<uint32_t>(x.length) - k) == v >> (width - k);
        }
        if (!starts)
            consumed = k;
    }
    if (want < 0 && consumed == 0)
        return;  // v is a proper prefix of a longer code: the read would go past width
    uint8_t buf[4] = {};
    bitstream s(buf, sizeof buf);
    s.putbits(v, width);
    s.setpos(0);
    check(t.getsymbol(s) == want);
    check(s.pos() == consumed);
}

void checktree(const hufftable& t, const uint8_t* strings, size_t count) {
    std::set<std::pair<int32_t, uint32_t>> prefixes;
    for (int i = 0; i < t.size; ++i)
        for (int32_t k = 1; k <= t.entries[i].length; ++k)
            prefixes.insert({k, codeof(t.entries[i]) >> (t.entries[i].length - k)});
    check(t.nodecount == static_cast<int>(prefixes.size()) + 1);
    const hufftreenode* first = t.tree + 1;
    const hufftreenode* end = t.tree + t.nodecount;
    for (int k = 0; k < t.nodecount; ++k)
        for (const hufftreenode* c : {t.tree[k].zero, t.tree[k].one})
            check(!c || (c >= first && c < end));

    for (int i = 0; i < t.size; ++i)
        if (t.entries[i].length > 0)
            checkread(t, codeof(t.entries[i]), static_cast<uint32_t>(t.entries[i].length));
    for (size_t k = 0; k < count; ++k) {
        const uint32_t v = strings[2 * k] | (uint32_t{strings[2 * k + 1]} << 8);
        checkread(t, v, 16);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool owncodes = data[0] & 1;
    const unsigned shape = (data[0] >> 1) % 4;
    const size_t stride = owncodes ? 3 : 1;
    const size_t n = std::min<size_t>((size - 1) / stride, 288);

    hufftable t(static_cast<int>(n));
    check(t.ok());
    for (size_t i = 0; i < n; ++i)
        t.entries[i].length = lengthof(data[1 + stride * i], shape);
    huffsymbols = t.size;
    huffcodes(t.entries);
    if (owncodes)
        for (size_t i = 0; i < n; ++i)
            t.entries[i].code = data[2 + 3 * i] | (uint32_t{data[3 + 3 * i]} << 8);

    const expected want = expect(std::vector<huffentry>(t.entries, t.entries + n), owncodes);
    for (int round = 0; round < 2; ++round) {
        check(t.buildtree() == want.status);
        check(t.cursor == want.cursor);
        if (want.status != huffstatus::ok) {
            check(t.tree == nullptr && t.nodecount == 0);
            continue;
        }
        const size_t rest = size - 1 - stride * n;
        checktree(t, data + 1 + stride * n, std::min<size_t>(rest / 2, 64));
    }
    return 0;
}
