/*
 * Builds the text in one string and turns an allocation failure into an empty result.
 */
#include "verify/incfile.h"

#include <charconv>
#include <new>

#include "format/dblines.h"

namespace incpack {

std::string formatinc(uint16_t start, const uint8_t* bytes, uint32_t n) {
    try {
        std::string out = "dw ";
        // A uint16_t has at most five decimal digits, so to_chars always has room.
        char digits[8];
        const auto res = std::to_chars(digits, digits + sizeof digits, unsigned{start});
        out.append(digits, res.ptr);
        out += '\n';
        appenddblines(out, bytes, n);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace incpack
