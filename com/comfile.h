// comfile: a self-extracting DOS .COM from a .COM program's image: the stub's head (it saves
// the registers and the flags and moves what follows out of the way), the stub's tail (it
// decodes the data to cs:0100, from the image's last byte down, puts the registers and the
// flags back and jumps there) and the format 2 data of the image reversed. The stub is decoders/x86/comstub.asm, assembled by the build.
//
// The room in the 64 KB segment: the image from 0100, then the tail, the data and two bytes the
// decoder may read past it, then the table and the stack. An image of n bytes whose data takes
// d bytes fits when max(n, head) + d <= COMROOM; images of more than COMMAXIMAGE bytes are
// refused before they are packed. The data is pack2's, verified by it before it is handed out
// (an image shorter than the head is packed with zeros after it up to the head's length).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace incpack {

enum class comstatus {
    ok,
    empty,     // no bytes: a .COM needs one at least
    exe,       // it begins with "MZ" or "ZM": DOS would run it as an .EXE
    toolarge,  // the image and its data do not fit the segment beside the stub
    failed,    // pack2 could not pack it (error says why)
};

struct comresult {
    comstatus status = comstatus::failed;
    std::vector<uint8_t> program;  // ok: the packed .COM
    uint32_t datasize = 0;         // the format 2 data's bytes (ok, toolarge)
    uint32_t stubsize = 0;         // the head's and the tail's bytes
    std::string error;             // failed: one line
};

// The stub's size (its head and its tail), its head's, and the numbers of the bound.
uint32_t comstubsize();
uint32_t comheadsize();
extern const uint32_t COMROOM;      // bytes for the image (at least the head's size) and the data
extern const uint32_t COMMAXIMAGE;  // the largest image that may fit (with the smallest data)

// What is wrong with an image before it is packed: empty, exe, toolarge (more than COMMAXIMAGE
// bytes), or ok.
comstatus comrefusal(const uint8_t* image, uint32_t n);

// Packs the n bytes of a .COM program's image (comrefusal first, then pack2 and the bound).
comresult makecom(const uint8_t* image, uint32_t n);

// Whether an image of n bytes with d data bytes fits beside the stub.
bool comfits(uint32_t n, uint32_t d);

}  // namespace incpack
