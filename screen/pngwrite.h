// Saving the adapter's graphics frame as a PNG image, so that what a program draws in mode 0x13
// can be looked at.
//
// The image is 320 x 200, colour-mapped with 8 bits a pixel: each pixel keeps its colour number,
// and the image's palette is the DAC's 256 colours at the moment of saving, each 6-bit component
// v widened to 8 bits as round(v * 255 / 63) (0 -> 0, 32 -> 130, 63 -> 255). libpng encodes it.
//
// The file appears complete or not at all: the image is written to a new temporary file in the
// same directory (path + ".XXXXXX"), flushed to disk and renamed to `path`, replacing a file of
// that name; on any failure the temporary file is removed and an existing file at `path` is left
// as it was. Failures are results, never exceptions.
#pragma once

#include "screen/vga.h"

#include <cstdint>
#include <span>

namespace incpack {

enum class pngresult : uint8_t {
    ok,
    notgraphics,   // the adapter is not in mode 0x13, so there is no frame: nothing was written
    createfailed,  // the temporary file could not be made (no such directory, no permission...)
    writefailed,   // encoding, writing or flushing failed (disk full, file size limit...)
    renamefailed,  // the finished image could not be moved to `path` (e.g. it is a directory)
};

// A short English description of a result, for messages.
const char* pngresultname(pngresult r);

// The 8-bit value a 6-bit DAC component is saved as; components above 63 are taken modulo 64,
// as the DAC would have stored them.
uint8_t widencomponent(uint8_t v);

// Saves the current frame of `adapter` with its palette to `path` (not null). Returns ok only
// when the whole image is in place under `path`.
pngresult saveframepng(const vgaadapter& adapter, const char* path);

// Saves a mode 0x13 frame a DOS program wrote out (FRAMESIZE bytes) with the DAC it read back
// (3 * DACCOLOURS components, red, green, blue of each colour) to `path`, through an adapter of
// its own; notgraphics when a size is wrong.
pngresult savedospng(std::span<const uint8_t> frame, std::span<const uint8_t> dac, const char* path);

}  // namespace incpack
