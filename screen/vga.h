// vgaadapter: a small model of the VGA adapter and of the video BIOS mode-set call, standing in
// for the hardware where the BIOS and the I/O ports cannot be reached.
//
// What is modelled: the current video mode (0x03, 80 x 25 colour text, or 0x13, 320 x 200 with
// one byte a pixel), the framebuffer of mode 0x13, and the colour registers (DAC): 256 colours of
// three 6-bit components, loaded through the write-index port 0x3C8 and the data port 0x3C9.
// Everything else (the text buffer, the other ports, reading back through ports) is not: a write
// to any other port is accepted and has no effect.
//
// The DAC behaves as the hardware does:
//   - a write to 0x3C8 sets the write index and restarts the red, green, blue sequence (a colour
//     whose three components were not all written is dropped);
//   - writes to 0x3C9 are taken as red, green, blue in turn; the colour is stored when its third
//     component arrives, and the index then moves on, from 255 back to 0;
//   - only the low 6 bits of a component are kept (64 is stored as 0, 0xFF as 63).
//
// A mode set (setvideomode) does what the BIOS does: it clears the framebuffer to colour 0, loads
// the default palette (the 16 text colours in colours 0 to 15, black elsewhere) and leaves the
// DAC index at 0. A palette written before a mode set is therefore lost, which is why the grey
// palette is loaded after the switch. An unknown mode number changes nothing.
//
// One process-wide adapter, vga(), is what the screen routines drive; tests inspect it and
// reset() it. Single-threaded, like the rest of the system.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace incpack {

inline constexpr int MODE_TEXT = 0x03;      // 80 x 25 colour text
inline constexpr int MODE_GRAPHICS = 0x13;  // 320 x 200, 256 colours, one byte a pixel

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr int FRAMESIZE = SCREEN_WIDTH * SCREEN_HEIGHT;

inline constexpr uint16_t PORT_DACINDEX = 0x3C8;  // DAC write index
inline constexpr uint16_t PORT_DACDATA = 0x3C9;   // DAC data: red, green, blue in turn

inline constexpr int DACCOLOURS = 256;
inline constexpr uint8_t DACMAX = 63;  // components are 6 bits wide

static_assert(FRAMESIZE == 64000);
static_assert(DACCOLOURS == 256, "the 8-bit write index must wrap at the last colour");

// One colour register: three components of 0..DACMAX.
struct daccolour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const daccolour&, const daccolour&) = default;
};

// One access to the adapter, as recorded in a log (see setlog).
struct vgaevent {
    enum kind : uint8_t { modeset, portout };
    kind what = portout;
    uint16_t port = 0;  // portout only
    int value = 0;      // the mode number, or the byte written to the port
    friend bool operator==(const vgaevent&, const vgaevent&) = default;
};

class vgaadapter {
public:
    // Power-on state: mode 0x03, cleared framebuffer, default palette, DAC index 0, no log.
    vgaadapter() { reset(); }

    vgaadapter(const vgaadapter&) = delete;
    vgaadapter& operator=(const vgaadapter&) = delete;

    // Back to the power-on state. The log is detached.
    void reset();

    // The video BIOS "set video mode" call. Modes MODE_TEXT and MODE_GRAPHICS are known: the
    // mode is set, the framebuffer cleared, the default palette loaded, the DAC index set to 0,
    // and true returned. Any other number (also 0x93, the BIOS's "keep memory" form of 0x13)
    // leaves the adapter as it was and returns false.
    bool setvideomode(int mode);

    // One byte to one I/O port: 0x3C8 and 0x3C9 reach the DAC as described above; any other
    // port is accepted and ignored.
    void outbyte(uint16_t port, uint8_t value);

    int mode() const { return currentmode; }

    // The frame of mode 0x13, FRAMESIZE bytes, row by row from the top left, one colour number
    // a pixel. Empty in any other mode.
    std::span<uint8_t> framebuffer();
    std::span<const uint8_t> framebuffer() const;

    // The DAC as it stands; colour i of 0..255.
    daccolour colour(uint8_t i) const { return palette[i]; }
    const std::array<daccolour, DACCOLOURS>& colours() const { return palette; }

    // The colour the next complete red, green, blue triple goes to.
    uint8_t dacindex() const { return writeindex; }
    // How many components of the current triple have arrived: 0 (red is next), 1 or 2.
    int dacphase() const { return phase; }

    // When `log` is not null, every later mode set and port write, known or not, is appended to
    // it (the caller keeps it alive; null detaches). For tests that check how the screen
    // routines reach the adapter.
    void setlog(std::vector<vgaevent>* log) { events = log; }

private:
    void loaddefaultpalette();

    int currentmode = MODE_TEXT;
    std::array<uint8_t, FRAMESIZE> frame{};
    std::array<daccolour, DACCOLOURS> palette{};
    uint8_t writeindex = 0;
    int phase = 0;
    std::array<uint8_t, 3> pending{};  // the components of the triple in progress
    std::vector<vgaevent>* events = nullptr;
};

// The process-wide adapter that the screen routines drive.
vgaadapter& vga();

}  // namespace incpack
