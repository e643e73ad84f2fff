// inc2: the text of a format 2 include file: the comment line "; incpack format 2", then the
// data as "db" lines of 16 decimal values separated by commas, each line ended by a line feed
// except a last line of fewer than 16 values, which has neither a trailing comma nor a line
// feed (as format 1's db lines). NASM, YASM and FASM read it alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace incpack {

inline constexpr std::string_view F2HEADER = "; incpack format 2";

// Empty (never a text) when memory runs out.
std::string formatinc2(const uint8_t* bytes, uint32_t n);

}  // namespace incpack
