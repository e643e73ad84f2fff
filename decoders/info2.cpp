/*
 * Builds the format 2 lines of --info from a decoding report; the output size comes from u.data
 * because decoded2.data has been moved there, and beyond 65535 bytes only incdecode2 is named.
 */
#include "decoders/info2.h"

namespace incpack {

std::string format2info(const unpacked& u) {
    return "format: 2\n"
           "R: " + std::to_string(u.decoded2.r) + "\n"
           "data bytes: " + std::to_string(u.databytes) + "\n"
           "decoded size: " + std::to_string(u.data.size()) + "\n"
           "tokens: " + std::to_string(u.decoded2.tokens) + " (" + std::to_string(u.decoded2.rep) +
           " repeats)\n"
           "bits read: " + std::to_string(u.decoded2.bits) + "\n"
           "routines: incdecode2" + std::string(u.data.size() <= F2MAX16 ? ", incdecode2_16" : "") + "\n";
}

}  // namespace incpack
