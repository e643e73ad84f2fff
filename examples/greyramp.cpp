// Draws the grey palette as a ramp in mode 0x13 and saves the frame as greyramp.png (or the
// file named by the first argument), then goes back to text mode.
#include "screen/pngwrite.h"
#include "screen/screen.h"
#include "screen/vga.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace incpack;
    const char* path = argc > 1 ? argv[1] : "greyramp.png";

    greyscreen();
    std::span<uint8_t> frame = vga().framebuffer();
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            frame[static_cast<size_t>(y * SCREEN_WIDTH + x)] =
                static_cast<uint8_t>(x * DACCOLOURS / SCREEN_WIDTH);
    pngresult r = saveframepng(vga(), path);
    textscreen();

    std::printf("%s: %s\n", path, pngresultname(r));
    return r == pngresult::ok ? 0 : 1;
}
