// info2: what `incunpack --info` says of a format 2 file that decoded.
#pragma once

#include <string>

#include "decoders/unpack.h"

namespace incpack {

// The lines of --info for a format 2 file that decoded, in the style of format 1's: "format: 2",
// "R: 4", the data bytes, the decoded size, the tokens and repeats, the code bits read, and the
// routines that decode it (incdecode2 takes every file incpack writes).
std::string format2info(const unpacked& u);

}  // namespace incpack
