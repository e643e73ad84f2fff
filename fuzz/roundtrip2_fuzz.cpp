// Round trip of format 2: arbitrary payload bytes through pack2 (the optimal parse, both R, the
// self-check) and the include text, then unpacktext and the decoder with zeros and with ones
// after the data, must give the payload back; and the data must need its last byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoders/unpack.h"
#include "format2/decode2.h"
#include "format2/inc2.h"
#include "format2/pack2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace incpack;
    if (size > (1u << 12))
        return 0;  // small payloads keep every run fast
    const uint32_t n = static_cast<uint32_t>(size);
    const pack2result r = pack2(data, n);
    if (!r.ok || r.bytes.size() < 2 || r.r < F2RMIN || r.r > F2RMAX || r.bytes[0] != f2rbyte(r.r))
        std::abort();
    const std::vector<uint8_t> want(data, data + size);
    for (const uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
        const f2decoded d = decode2(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), n, pad);
        if (d.status != f2status::ok || d.data != want)
            std::abort();
    }
    const std::string text = formatinc2(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    const unpacked u = unpacktext(text, n);
    if (!u.ok || u.format != 2 || u.data != want)
        std::abort();
    // One byte less does not decode to the payload under both fillings.
    const uint32_t cut = static_cast<uint32_t>(r.bytes.size() - 1);
    const f2decoded z = decode2(r.bytes.data(), cut, n, 0x00), o = decode2(r.bytes.data(), cut, n, 0xFF);
    if (z.status == f2status::ok && z.data == want && o.status == f2status::ok && o.data == want)
        std::abort();
    return 0;
}
