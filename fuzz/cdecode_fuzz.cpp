// Fuzz target of the portable C decoder (decoders/c/). The input is a control byte, a second
// byte and a 16-bit capacity (little-endian), then the bytes:
// - the bytes are decoded with that capacity (into a block of exactly that size, so that the
//   sanitizers see any write past it), as format 1 or 2 by the control byte's low bit, or with
//   the second byte as the format argument when its top bit is set; the result must be
//   incunpack's decoders' own: the same code, the same bytes where both accept;
// - when the control byte's bit 6 is set, the bytes (up to 512 of them) are also packed as a
//   payload by the default run and by format 2's packer (two pricing passes: its own fuzz
//   target covers the rest), and each code must decode back with exactly enough room and be
//   refused with one byte less. Packing is slow; the other inputs keep decoding alone fast.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "decoders/binary.h"
#include "decoders/c/incpack_decode.h"
#include "driver/pack.h"
#include "format/binary.h"
#include "format2/pack2.h"

namespace {

using namespace incpack;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The C decoder on data with room for `capacity` bytes, both in blocks of exactly their size.
long cdecode(const std::vector<uint8_t>& data, int format, size_t capacity, std::vector<uint8_t>& out) {
    std::unique_ptr<unsigned char[]> in(new unsigned char[data.size()]);
    if (!data.empty())
        std::memcpy(in.get(), data.data(), data.size());
    std::unique_ptr<unsigned char[]> room(new unsigned char[capacity]);
    const long n = incpack_decode(in.get(), data.size(), format, room.get(), capacity);
    check(n <= static_cast<long>(capacity));
    out.assign(room.get(), room.get() + (n > 0 ? n : 0));
    return n;
}

// The same bytes through incunpack's decoders, as the C decoder's result.
long refdecode(const std::vector<uint8_t>& data, int format, size_t capacity, std::vector<uint8_t>& out) {
    const uint32_t f = format == 1 || format == 2 ? static_cast<uint32_t>(format) : 0;
    binarydecoded b = decodebinary(data.data(), data.size(), f, static_cast<uint32_t>(capacity));
    out.clear();
    switch (b.status) {
    case binarystatus::ok:
        out = std::move(b.data);
        return static_cast<long>(out.size());
    case binarystatus::limit:
        return INCPACK_TOOSMALL;
    case binarystatus::badformat:
        return INCPACK_BADFORMAT;
    case binarystatus::damaged:
        break;
    }
    return INCPACK_DAMAGED;
}

void decodesback(const std::vector<uint8_t>& data, int format, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    check(cdecode(data, format, payload.size(), out) == static_cast<long>(payload.size()) && out == payload);
    if (!payload.empty())
        check(cdecode(data, format, payload.size() - 1, out) == INCPACK_TOOSMALL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 4 || size > (1u << 16))
        return 0;
    const int format = input[0] & 0x80 ? static_cast<int8_t>(input[1]) : 1 + (input[0] & 1);
    const size_t capacity = input[2] | size_t{input[3]} << 8;
    const std::vector<uint8_t> data(input + 4, input + size);

    std::vector<uint8_t> c, ref;
    const long got = cdecode(data, format, capacity, c);
    check(got == refdecode(data, format, capacity, ref));
    check(got < 0 || c == ref);

    if (!(input[0] & 0x40) || data.size() > 512)
        return 0;
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r = pack(data.data(), static_cast<uint32_t>(data.size()), console, {code, extra, merged});
    check(r.status == packstatus::clean);
    decodesback(binary1(r.start, r.merged), 1, data);
    pack2options quick;
    quick.passes = 2;
    const pack2result r2 = pack2(data.data(), static_cast<uint32_t>(data.size()), quick);
    check(r2.ok);
    decodesback(r2.bytes, 2, data);
    return 0;
}
