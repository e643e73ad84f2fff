// info2: what `incunpack --info` says of a format 2 file that decoded.
#pragma once

#include <string>

#include "decoders/unpack.h"

namespace incpack {

// "format 2, R = 5: 1234 data bytes, 5000 bytes decoded (2 tokens, 1 of them repeats)\n" etc.
std::string format2info(const unpacked& u);

}  // namespace incpack
