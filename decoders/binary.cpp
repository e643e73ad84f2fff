#include "decoders/binary.h"

#include <string_view>

#include "decoders/unpack.h"

namespace incpack {

binarydecoded decodebinary(const uint8_t* bytes, size_t n, uint32_t format, uint32_t limit) {
    binarydecoded b;
    if (format != 1 && format != 2) {
        b.status = binarystatus::badformat;
        b.message = "format " + std::to_string(format) + " is neither 1 nor 2";
        return b;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes), bytes ? n : 0);
    unpacked u = unpackbinary(text, format, limit);
    b.message = std::move(u.message);
    if (u.ok) {
        b.status = binarystatus::ok;
        b.data = std::move(u.data);
        return b;
    }
    // An output past the limit: only too large for a limit below the format's bound, else damaged.
    const bool passed = format == 1 ? u.decoded.status == decodestatus::limit
                                    : u.decoded2.status == f2status::limit;
    const uint32_t bound = format == 1 ? MAXPAYLOAD : F2MAXPAYLOAD;
    b.status = passed && limit < bound ? binarystatus::limit : binarystatus::damaged;
    return b;
}

}  // namespace incpack
