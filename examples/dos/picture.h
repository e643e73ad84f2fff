// The picture of the DOS viewer: 320 x 200 pixels of one byte each, a colour number that the
// grey palette of mode 0x13 shows as grey i / 4. Drawn here from nothing but arithmetic: a
// diagonal gradient, a shaded disc, a ring, a row of bars and the name "incpack" in a built-in
// 5 x 7 font.
#pragma once

#include <cstdint>
#include <vector>

namespace incpack {

inline constexpr int PICTURE_WIDTH = 320;
inline constexpr int PICTURE_HEIGHT = 200;

// The 64000 bytes, row by row from the top left. Always the same.
std::vector<uint8_t> dospicture();

}  // namespace incpack
