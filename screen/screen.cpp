#include "screen/screen.h"

#include "screen/vga.h"

#include <cstdint>

namespace incpack {

void portwrite(int port, int value) {
    vga().outbyte(static_cast<uint16_t>(port & 0xFFFF), static_cast<uint8_t>(value & 0xFF));
}

void greyscreen() {
    vga().setvideomode(MODE_GRAPHICS);
    // The mode set loads the BIOS's default palette, so the grey one must come after it.
    portwrite(PORT_DACINDEX, 0);
    for (int i = 0; i < DACCOLOURS; ++i) {
        portwrite(PORT_DACDATA, i / 4);  // red
        portwrite(PORT_DACDATA, i / 4);  // green
        portwrite(PORT_DACDATA, i / 4);  // blue; the DAC moves on to colour i + 1
    }
}

void textscreen() {
    vga().setvideomode(MODE_TEXT);
}

}  // namespace incpack
