#include "decoders/info2.h"

namespace incpack {

std::string format2info(const unpacked& u) {
    return "format 2, R = " + std::to_string(u.decoded2.r) + ": " + std::to_string(u.databytes) +
           " data bytes, " + std::to_string(u.data.size()) + " bytes decoded (" +
           std::to_string(u.decoded2.tokens) + " tokens, " + std::to_string(u.decoded2.rep) +
           " of them repeats; " + std::to_string(u.decoded2.bits) + " code bits read)\n";
}

}  // namespace incpack
