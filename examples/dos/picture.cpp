// Draws the viewer's picture (see picture.h).
#include "examples/dos/picture.h"

#include <array>
#include <cstdlib>

namespace incpack {

namespace {

// 5 x 7 glyphs of the letters the name needs, one row a byte, bit 4 the leftmost pixel.
struct glyph {
    char c;
    std::array<uint8_t, 7> rows;
};
constexpr glyph FONT[] = {
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
};

const glyph* find(char c) {
    for (const glyph& g : FONT)
        if (g.c == c)
            return &g;
    return nullptr;
}

}  // namespace

std::vector<uint8_t> dospicture() {
    constexpr int W = PICTURE_WIDTH, H = PICTURE_HEIGHT;
    std::vector<uint8_t> p(static_cast<size_t>(W * H));
    auto at = [&](int x, int y) -> uint8_t& { return p[static_cast<size_t>(y * W + x)]; };

    // A diagonal gradient from dark at the top left to mid grey at the bottom right.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            at(x, y) = static_cast<uint8_t>(16 + (x + 2 * y) * 112 / (W + 2 * H));

    // A disc lit from the top left, and a thin ring around it.
    const int cx = 264, cy = 62, r = 40;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            if (d2 <= r * r) {
                const int lx = x - (cx - 16), ly = y - (cy - 16);
                const int l2 = lx * lx + ly * ly;  // distance from the highlight
                at(x, y) = static_cast<uint8_t>(255 - std::min(200, l2 / 18));
            } else if (d2 >= (r + 6) * (r + 6) && d2 <= (r + 9) * (r + 9)) {
                at(x, y) = 230;
            }
        }

    // Eight bars of rising grey, each a vertical gradient of its own.
    for (int b = 0; b < 8; ++b)
        for (int y = 130; y < 190; ++y)
            for (int x = 16 + b * 26; x < 36 + b * 26; ++x)
                at(x, y) = static_cast<uint8_t>(32 + b * 28 + (y - 130) / 3);

    // The name, 5 pixels a font pixel, white with a black shadow.
    const char* name = "incpack";
    const int scale = 5, x0 = 12, y0 = 40;
    for (int pass = 0; pass < 2; ++pass) {
        const int off = pass == 0 ? 3 : 0;
        const uint8_t colour = pass == 0 ? 0 : 255;
        for (int i = 0; name[i] != '\0'; ++i) {
            const glyph* g = find(name[i]);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (!(g->rows[static_cast<size_t>(row)] & (0x10 >> col)))
                        continue;
                    for (int yy = 0; yy < scale; ++yy)
                        for (int xx = 0; xx < scale; ++xx) {
                            const int x = x0 + i * 6 * scale + col * scale + xx + off;
                            const int y = y0 + row * scale + yy + off;
                            if (x < W && y < H)
                                at(x, y) = colour;
                        }
                }
        }
    }
    return p;
}

}  // namespace incpack
