// The screen routines: a port write, the grey-scale graphics mode and the text mode.
//
// They keep no state of their own: the video mode and the palette are the adapter's (vga()),
// and they reach it only through the mode-set call and port writes, as a program on the PC
// does through the video BIOS and the VGA ports.
#pragma once

namespace incpack {

// Writes the low 8 bits of `value` to the I/O port given by the low 16 bits of `port`.
// Only the DAC ports 0x3C8 and 0x3C9 have an effect (see screen/vga.h).
void portwrite(int port, int value);

// Sets mode 0x13 (320 x 200, 256 colours), then loads the grey palette: colour i gets red,
// green and blue i / 4, so the 64 grey levels 0 (black) to 63 (white) are four colours each.
// Afterwards the framebuffer is clear (all colour 0) and the DAC index is back at 0.
void greyscreen();

// Sets mode 0x03 (80 x 25 colour text).
void textscreen();

}  // namespace incpack
