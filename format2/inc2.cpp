#include "format2/inc2.h"

#include <charconv>

namespace incpack {

std::string formatinc2(const uint8_t* bytes, uint32_t n) {
    std::string out;
    out.reserve(F2HEADER.size() + 1 + static_cast<size_t>(n) * 4 + (n / 16 + 1) * 4);
    out += F2HEADER;
    out += '\n';
    for (uint32_t i = 0; i < n; ++i) {
        if (i % 16 == 0)
            out += "db ";
        char digits[4];
        const auto res = std::to_chars(digits, digits + sizeof digits, unsigned{bytes[i]});
        out.append(digits, res.ptr);
        if (i % 16 != 15 && i != n - 1)
            out += ',';
        if (i % 16 == 15)
            out += '\n';
    }
    return out;
}

}  // namespace incpack
