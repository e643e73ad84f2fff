#include "com/comfile.h"

#include <algorithm>
#include <new>

#include "comstub.h"
#include "format2/pack2.h"

namespace incpack {

namespace {

constexpr uint32_t ORIGIN = 0x100;  // where DOS loads a .COM and where the image goes
constexpr uint32_t HEADLEN = sizeof comstub::HEAD;
constexpr uint32_t TAILLEN = sizeof comstub::TAIL;
// The smallest data pack2 writes: R - 1 and one byte of code.
constexpr uint32_t LEASTDATA = 2;

static_assert(comstub::SRCENDAT + 2 <= HEADLEN && comstub::DATAAT + 2 <= HEADLEN && comstub::COUNTAT + 2 <= HEADLEN &&
                  comstub::JUMPAT + 2 <= HEADLEN && comstub::ENTRY < TAILLEN && comstub::SHIFTAT < TAILLEN && comstub::RETURNAT + 2 <= TAILLEN,
              "the stub's fields lie within it");
// The tail, the data and the gap end at DSTEND.
constexpr uint32_t ROOMEND = comstub::DSTEND + 1;
static_assert(ROOMEND > ORIGIN + HEADLEN + TAILLEN + LEASTDATA + comstub::GAP, "the stub leaves room for an image");

// Where the tail runs for d bytes of data.
uint32_t tailaddr(uint32_t d) { return ROOMEND - comstub::GAP - d - TAILLEN; }

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

const uint32_t COMROOM = ROOMEND - ORIGIN - TAILLEN - comstub::GAP;
const uint32_t COMMAXIMAGE = COMROOM - LEASTDATA;

uint32_t comstubsize() { return HEADLEN + TAILLEN; }
uint32_t comheadsize() { return HEADLEN; }

bool comfits(uint32_t n, uint32_t d) {
    return uint64_t{std::max(n, HEADLEN)} + d <= COMROOM;
}

comstatus comrefusal(const uint8_t* image, uint32_t n) {
    if (n == 0)
        return comstatus::empty;
    if (n >= 2 && ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M')))
        return comstatus::exe;
    return n > COMMAXIMAGE ? comstatus::toolarge : comstatus::ok;
}

comresult makecom(const uint8_t* image, uint32_t n) {
    comresult r;
    r.stubsize = comstubsize();
    r.status = comrefusal(image, n);
    if (r.status != comstatus::ok) {
        return r;
    }
    r.status = comstatus::failed;
    // The stub decodes from the image's last byte down: the data is that of the image reversed.
    // An image shorter than the head gets zeros after it up to the head's length: the move,
    // which ends at the last byte decoded, then stays above the head it runs in.
    const uint32_t m = std::max(n, HEADLEN);
    std::vector<uint8_t> reversed;
    try {
        reversed.assign(m, 0);
    } catch (const std::bad_alloc&) {
        r.error = "out of memory";
        return r;
    }
    std::reverse_copy(image, image + n, reversed.begin() + (m - n));
    const pack2result p = pack2(reversed.data(), m);
    if (!p.ok) {
        r.error = p.error.empty() ? std::string("format 2 could not pack it") : p.error;
        return r;
    }
    const uint32_t d = static_cast<uint32_t>(p.bytes.size());
    r.datasize = d;
    if (!comfits(n, d)) {
        r.status = comstatus::toolarge;
        return r;
    }
    const uint32_t size = HEADLEN + d + TAILLEN;
    try {
        r.program.reserve(size);
    } catch (const std::bad_alloc&) {
        r.error = "out of memory";
        return r;
    }
    r.program.assign(comstub::HEAD, comstub::HEAD + HEADLEN);
    r.program.insert(r.program.end(), comstub::TAIL, comstub::TAIL + TAILLEN);
    r.program.insert(r.program.end(), p.bytes.begin(), p.bytes.end());
    // Jumps are relative to the end of their displacement.
    const uint32_t tail = tailaddr(d);
    put16(r.program, comstub::SRCENDAT, ORIGIN + size - 1 + comstub::GAP);
    put16(r.program, comstub::DATAAT, tail + TAILLEN);
    put16(r.program, comstub::COUNTAT, comstub::DSTEND - (ORIGIN + m - 1));
    put16(r.program, comstub::JUMPAT, (tail + comstub::ENTRY - (ORIGIN + comstub::JUMPAT + 2)) & 0xFFFF);
    // The data's first byte, R - 1, goes into the shift; in its place a 1, the data byte the
    // stub starts from: no bits left in it.
    r.program[HEADLEN + comstub::SHIFTAT] = p.bytes[0];
    r.program[HEADLEN + TAILLEN] = 1;
    put16(r.program, HEADLEN + comstub::RETURNAT, (ORIGIN - (tail + comstub::RETURNAT + 2)) & 0xFFFF);
    r.status = comstatus::ok;
    return r;
}

}  // namespace incpack
