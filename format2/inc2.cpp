/*
 * Puts the format 2 header line ahead of the shared db-line text.
 */
#include "format2/inc2.h"

#include <new>

#include "format/dblines.h"

namespace incpack {

std::string formatinc2(const uint8_t* bytes, uint32_t n) {
    try {
        std::string out;
        out += F2HEADER;
        out += '\n';
        appenddblines(out, bytes, n);
        return out;
    } catch (const std::bad_alloc&) {
        // Unambiguous as a failure, since even n = 0 yields the header line.
        return {};
    }
}

}  // namespace incpack
