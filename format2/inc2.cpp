#include "format2/inc2.h"

#include "format/dblines.h"

namespace incpack {

std::string formatinc2(const uint8_t* bytes, uint32_t n) {
    std::string out;
    out += F2HEADER;
    out += '\n';
    appenddblines(out, bytes, n);
    return out;
}

}  // namespace incpack
