// Fuzz target for the Huffman facility: arbitrary bytes become a count table and a maxlen,
// which go through the one-call table build. Checked on every input: the node list is empty
// afterwards, uncounted symbols have no length, the counters and the coded size match the
// table; and where the limit check passes, every length is within maxlen and two or more
// counted symbols form a complete code. Where a tree was built, a message made of the input's
// own symbols is encoded with the codes and must decode back.
//
// Input layout: byte 0 picks maxlen (-2 .. 45), byte 1 the report flag (bit 0) and the count
// shape (the rest); then two bytes per symbol, up to 288 symbols. Counts are brought under the
// facility's total of 2^31 - 1 by halving, as a caller must.
#include "huffman/hufftable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

using namespace incpack;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Exact: pairs off the codes level by level from the deepest, as a complete code must allow.
bool complete(const std::vector<int32_t>& lengths) {
    int32_t longest = 0;
    for (int32_t l : lengths)
        longest = l > longest ? l : longest;
    if (longest == 0)
        return false;
    std::vector<uint64_t> perlength(static_cast<size_t>(longest) + 1, 0);
    for (int32_t l : lengths)
        if (l > 0)
            ++perlength[static_cast<size_t>(l)];
    uint64_t carry = 0;
    for (int32_t l = longest; l >= 1; --l) {
        uint64_t nodes = perlength[static_cast<size_t>(l)] + carry;
        if (nodes & 1)
            return false;
        carry = nodes / 2;
    }
    return carry == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const int maxlen = static_cast<int>(data[0] % 48) - 2;
    const int report = data[1] & 1;
    const unsigned shape = (data[1] >> 1) % 4;
    const size_t n = std::min<size_t>((size - 2) / 2, 288);

    std::vector<uint32_t> counts(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = data[2 + 2 * i] | (uint32_t{data[3 + 2 * i]} << 8);
        switch (shape) {
        case 0:  // small counts, many ties
            counts[i] = v & 0x1F;
            break;
        case 1:  // mantissa and exponent: counts spread over 30 binary orders
            counts[i] = v == 0 ? 0 : ((v & 0x3F) + 1) << ((v >> 6) % 25);
            break;
        case 2:  // mostly absent
            counts[i] = (v & 0xF000) == 0 ? v & 0xFFF : 0;
            break;
        default:  // raw 16-bit
            counts[i] = v;
            break;
        }
    }
    for (;;) {
        uint64_t total = 0;
        for (uint32_t c : counts)
            total += c;
        if (total <= 0x7FFFFFFF)
            break;
        for (uint32_t& c : counts)
            if (c > 1)
                c /= 2;
    }

    std::ostream nowhere(nullptr);  // report lines are formatted and dropped
    std::ostream* saved = huffout;
    huffout = &nowhere;
    hufftable t(static_cast<int>(n));
    check(t.ok());
    for (size_t i = 0; i < n; ++i)
        t.entries[i].count = counts[i];
    const huffstatus st = t.build(maxlen, report);
    huffout = saved;
    check(st != huffstatus::nomemory);
    check(huffnode::listcount == 0 && !huffnode::listhead && !huffnode::listtail);

    uint32_t nused = 0, last = 0, bits = 0;
    std::vector<int32_t> lengths(n);
    int32_t longest = 0;
    for (size_t i = 0; i < n; ++i) {
        const huffentry& e = t.entries[i];
        lengths[i] = e.length;
        if (e.count) {
            ++nused;
            last = static_cast<uint32_t>(i) + 1;
            bits += e.count * static_cast<uint32_t>(e.length);
        } else {
            check(e.length == 0);
        }
        check(e.length >= 0);
        longest = e.length > longest ? e.length : longest;
    }
    check(used == nused && lastsymbol == last && huffbits == bits);
    check((st == huffstatus::toolong) == (longest > HUFFMAXCODE));
    if (nused == 1)
        check(longest == 0);
    if (nused >= 2)
        check(complete(lengths));  // limited or not, the code is complete

    // The limit check, computed independently: 2^maxlen >= lastsymbol.
    const bool fits = maxlen >= 0 && (maxlen >= 32 || (uint64_t{1} << maxlen) >= last);
    if (fits)
        check(longest <= maxlen);

    if (st != huffstatus::ok || nused < 2)
        return 0;
    // The input's own bytes pick the symbols of a message; it must come back through the tree.
    std::vector<int> symbols;
    for (size_t i = 0; i < n; ++i)
        if (counts[i])
            symbols.push_back(static_cast<int>(i));
    std::vector<int> message;
    for (size_t k = 0; k < size && message.size() < 256; ++k)
        message.push_back(symbols[data[k] % symbols.size()]);
    std::vector<uint8_t> buf(message.size() * 2 + 1);
    bitstream out(buf.data(), static_cast<uint32_t>(buf.size()));
    for (int m : message)
        out.putbits(t.entries[m].code, static_cast<uint32_t>(t.entries[m].length));
    check(!out.overrun());
    bitstream in(buf.data(), static_cast<uint32_t>(buf.size()));
    for (int m : message)
        check(t.getsymbol(in) == m);
    check(in.pos() == out.pos() && !in.overrun());
    return 0;
}
