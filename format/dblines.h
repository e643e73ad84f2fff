// dblines: the "db" lines both include-file formats carry their data in: 16 decimal values a
// line, separated by commas, each line ended by a single line feed, except that a last line of
// fewer than 16 values has neither a trailing comma nor a line feed (the text then ends with
// the last digit). No bytes give no lines.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace incpack {

inline void appenddblines(std::string& out, const uint8_t* bytes, uint32_t n) {
    out.reserve(out.size() + static_cast<size_t>(n) * 4 + (n / 16 + 1) * 4);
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
}

}  // namespace incpack
