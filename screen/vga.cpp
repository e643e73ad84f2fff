#include "screen/vga.h"

namespace incpack {

namespace {

// The 16 colours of the text modes, in the DAC's 6-bit range.
constexpr std::array<daccolour, 16> TEXTCOLOURS = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   // black, blue, green, cyan
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},  // red, magenta, brown, light grey
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  // dark grey, light blue, green, cyan
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // light red, magenta, yellow, white
}};

}  // namespace

void vgaadapter::reset() {
    currentmode = MODE_TEXT;
    frame.fill(0);
    loaddefaultpalette();
    events = nullptr;
}

void vgaadapter::loaddefaultpalette() {
    palette.fill(daccolour{});
    for (size_t i = 0; i < TEXTCOLOURS.size(); ++i)
        palette[i] = TEXTCOLOURS[i];
    writeindex = 0;
    phase = 0;
    pending.fill(0);
}

bool vgaadapter::setvideomode(int mode) {
    if (events)
        events->push_back({vgaevent::modeset, 0, mode});
    if (mode != MODE_TEXT && mode != MODE_GRAPHICS)
        return false;
    currentmode = mode;
    frame.fill(0);
    loaddefaultpalette();
    return true;
}

void vgaadapter::outbyte(uint16_t port, uint8_t value) {
    if (events)
        events->push_back({vgaevent::portout, port, value});
    if (port == PORT_DACINDEX) {
        writeindex = value;
        phase = 0;
    } else if (port == PORT_DACDATA) {
        pending[static_cast<size_t>(phase)] = static_cast<uint8_t>(value & DACMAX);
        if (++phase == 3) {
            palette[writeindex] = {pending[0], pending[1], pending[2]};
            ++writeindex;  // uint8_t: 255 wraps to 0
            phase = 0;
        }
    }
}

std::span<uint8_t> vgaadapter::framebuffer() {
    if (currentmode != MODE_GRAPHICS)
        return {};
    return frame;
}

std::span<const uint8_t> vgaadapter::framebuffer() const {
    if (currentmode != MODE_GRAPHICS)
        return {};
    return frame;
}

vgaadapter& vga() {
    static vgaadapter adapter;
    return adapter;
}

}  // namespace incpack
