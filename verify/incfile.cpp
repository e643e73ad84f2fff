#include "verify/incfile.h"

#include <charconv>

namespace incpack {

namespace {

void appendnumber(std::string& out, unsigned value) {
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // a 16-bit value always fits
    out.append(digits, end);
}

}  // namespace

std::string formatinc(uint16_t start, const uint8_t* bytes, uint32_t n) {
    std::string out;
    out.reserve(16 + static_cast<size_t>(n) * 4 + (n / 16 + 1) * 4);
    out += "dw ";
    appendnumber(out, start);
    out += '\n';
    for (uint32_t i = 0; i < n; ++i) {
        if (i % 16 == 0)
            out += "db ";
        appendnumber(out, bytes[i]);
        if (i % 16 != 15 && i != n - 1)
            out += ',';
        if (i % 16 == 15)
            out += '\n';
    }
    return out;
}

}  // namespace incpack
