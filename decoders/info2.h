// info2: what `incunpack --info` says of a format 2 file that decoded.
#pragma once

#include <cstdint>
#include <string>

#include "decoders/unpack.h"

namespace incpack {

// The lines of --info for a format 2 file that decoded, in the style of format 1's: "format: 2",
// "R: 4", the data bytes, the decoded size, the tokens and repeats, the code bits read, and the
// routines that decode it (incdecode2 takes every file incpack writes, incdecode2_16 those of
// at most F2MAX16 bytes of output).
std::string format2info(const unpacked& u);

// The most bytes the 16-bit routine writes: one segment less one byte (its number codes hold
// 16-bit values, distances below 65535).
inline constexpr uint64_t F2MAX16 = 65535;

}  // namespace incpack
