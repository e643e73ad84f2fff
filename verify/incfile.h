// The text of comp.inc: the start value as one "dw" word, then the merged bytes as "db" lines
// of 16 decimal values separated by commas. Every line ends in a single line feed, except
// that a last line of fewer than 16 values has neither a trailing comma nor a line feed: the
// file then ends with the last digit. With no bytes at all the text is the "dw" line alone.
#pragma once

#include <cstdint>
#include <string>

namespace incpack {

// Empty (never a text) when memory runs out.
std::string formatinc(uint16_t start, const uint8_t* bytes, uint32_t n);

}  // namespace incpack
