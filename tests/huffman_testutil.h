// Helpers shared by the Huffman tests: capturing the report lines, tables of entries from
// counts or lengths, and an independent completeness check.
#pragma once

#include "huffman/huffbuild.h"
#include "huffman/huffnode.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace incpack::hufftest {

// Sends huffout to a string for the guard's lifetime.
class capture {
public:
    capture() : saved(huffout) { huffout = &out; }
    ~capture() { huffout = saved; }
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;
    std::string text() const { return out.str(); }

private:
    std::ostringstream out;
    std::ostream* saved;
};

inline std::vector<huffentry> entriesof(const std::vector<uint32_t>& counts) {
    std::vector<huffentry> e(counts.size(), huffentry{0, 0, 0});
    for (size_t i = 0; i < counts.size(); ++i)
        e[i].count = counts[i];
    return e;
}

inline std::vector<int32_t> lengthsof(const huffentry* e, size_t n) {
    std::vector<int32_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = e[i].length;
    return out;
}
inline std::vector<int32_t> lengthsof(const std::vector<huffentry>& e) {
    return lengthsof(e.data(), e.size());
}

// Kraft sum of the non-zero lengths compared with 1: -1 below, 0 exactly 1, +1 above.
// Lengths up to 62 only (the tests never need more).
inline int kraftvs1(const std::vector<int32_t>& lengths) {
    int32_t longest = 0;
    for (int32_t l : lengths)
        if (l > longest)
            longest = l;
    const uint64_t one = uint64_t{1} << longest;
    uint64_t sum = 0;
    for (int32_t l : lengths)
        if (l > 0) {
            sum += uint64_t{1} << (longest - l);
            if (sum > one)
                return 1;
        }
    return sum < one ? -1 : (sum == one ? 0 : 1);
}

// The Fibonacci numbers F(1) .. F(n) as counts: each one is just lighter than all the
// earlier ones together, so the merge makes a chain of the greatest possible depth.
inline std::vector<uint32_t> fibonacci(size_t n) {
    std::vector<uint32_t> f;
    uint32_t a = 1, b = 1;
    for (size_t i = 0; i < n; ++i) {
        f.push_back(a);
        uint32_t c = a + b;
        a = b;
        b = c;
    }
    return f;
}

// True when the class-wide node list is empty and consistent.
inline bool listempty() {
    return huffnode::listcount == 0 && huffnode::listhead == nullptr &&
           huffnode::listtail == nullptr;
}

}  // namespace incpack::hufftest
