// The DOS viewer's picture maker.
//
//   dospicture comp.inc            draws the picture and writes it packed, as incpack would
//   dospicture --png FRAME DAC OUT saves a framebuffer (64000 bytes) and a DAC (768 bytes) as a PNG
//
// Exit status 0 on success, 1 on a failure (with a line on stderr).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/pack.h"
#include "examples/dos/picture.h"
#include "io/outfile.h"
#include "screen/pngwrite.h"
#include "verify/incfile.h"

namespace {

// Replaces out with the file's bytes. An empty file counts as success, so callers that need a
// certain size must test it themselves.
bool readall(const char* path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace incpack;
    if (argc == 5 && std::string(argv[1]) == "--png") {
        std::vector<uint8_t> frame, dac;
        if (!readall(argv[2], frame) || frame.size() != static_cast<size_t>(FRAMESIZE) ||
            !readall(argv[3], dac) || dac.size() != 3u * DACCOLOURS) {
            std::fprintf(stderr, "dospicture: %s must hold %d bytes and %s %d\n", argv[2], FRAMESIZE, argv[3],
                         3 * DACCOLOURS);
            return 1;
        }
        const pngresult r = savedospng(frame, dac, argv[4]);
        if (r != pngresult::ok) {
            std::fprintf(stderr, "dospicture: %s: %s\n", argv[4], pngresultname(r));
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: dospicture comp.inc | dospicture --png FRAME DAC OUT\n");
        return 1;
    }
    const std::vector<uint8_t> picture = dospicture();
    std::ostringstream console;
    const packresult r = pack(picture.data(), static_cast<uint32_t>(picture.size()), console);
    if (r.status != packstatus::clean) {
        std::fprintf(stderr, "dospicture: the picture could not be packed\n");
        return 1;
    }
    const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    const writeresult w = replacefile(argv[1], text);
    if (!w.ok()) {
        std::fprintf(stderr, "dospicture: %s cannot be written: %s\n", argv[1], std::strerror(w.error));
        return 1;
    }
    std::printf("%s: %zu picture bytes, %zu packed bytes and the 2-byte start word\n", argv[1], picture.size(),
                r.merged.size());
    return 0;
}
