#include "screen/pngwrite.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace incpack {

namespace {

// The permissions a plain newly created file would get; mkstemp makes its file 0600. Reading
// the mask means setting it for a moment, which is safe in this single-threaded program.
mode_t newfilemode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Encodes the frame into `f`; true when libpng reports success and the bytes are on disk.
bool writeimage(std::FILE* f, std::span<const uint8_t> frame,
                const std::array<uint8_t, 3 * DACCOLOURS>& colormap) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SCREEN_WIDTH;
    image.height = SCREEN_HEIGHT;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = DACCOLOURS;
    bool good = png_image_write_to_stdio(&image, f, 0, frame.data(), SCREEN_WIDTH,
                                         colormap.data()) != 0;
    png_image_free(&image);
    return good && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
}

}  // namespace

const char* pngresultname(pngresult r) {
    switch (r) {
    case pngresult::ok:
        return "saved";
    case pngresult::notgraphics:
        return "not in graphics mode";
    case pngresult::createfailed:
        return "cannot create the file";
    case pngresult::writefailed:
        return "cannot write the file";
    case pngresult::renamefailed:
        return "cannot put the file in place";
    }
    return "unknown result";
}

uint8_t widencomponent(uint8_t v) {
    unsigned level = v & DACMAX;
    return static_cast<uint8_t>((level * 255 + DACMAX / 2) / DACMAX);
}

pngresult saveframepng(const vgaadapter& adapter, const char* path) {
    std::span<const uint8_t> frame = adapter.framebuffer();
    if (frame.size() != FRAMESIZE)
        return pngresult::notgraphics;

    std::array<uint8_t, 3 * DACCOLOURS> colormap{};
    for (int i = 0; i < DACCOLOURS; ++i) {
        daccolour c = adapter.colour(static_cast<uint8_t>(i));
        colormap[3 * i] = widencomponent(c.red);
        colormap[3 * i + 1] = widencomponent(c.green);
        colormap[3 * i + 2] = widencomponent(c.blue);
    }

    std::string temp;
    try {
        temp = std::string(path) + ".XXXXXX";
    } catch (...) {  // out of memory for the name: report it like any other failure to create
        return pngresult::createfailed;
    }
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return pngresult::createfailed;
    (void)::fchmod(fd, newfilemode());  // a failure leaves 0600, and the image is still good

    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return pngresult::writefailed;
    }
    bool good = writeimage(f, frame, colormap);
    if (std::fclose(f) != 0)
        good = false;
    if (!good) {
        ::unlink(temp.c_str());
        return pngresult::writefailed;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        ::unlink(temp.c_str());
        return pngresult::renamefailed;
    }
    return pngresult::ok;
}

pngresult savedospng(std::span<const uint8_t> frame, std::span<const uint8_t> dac, const char* path) {
    if (frame.size() != FRAMESIZE || dac.size() != 3u * DACCOLOURS)
        return pngresult::notgraphics;
    vgaadapter a;
    a.setvideomode(MODE_GRAPHICS);
    std::copy(frame.begin(), frame.end(), a.framebuffer().begin());
    a.outbyte(PORT_DACINDEX, 0);
    for (uint8_t c : dac)
        a.outbyte(PORT_DACDATA, c);
    return saveframepng(a, path);
}

}  // namespace incpack
