#include "decoders/binary.h"

#include "decoders/refdecoder.h"
#include "decoders/refdecoder2.h"
#include "format/binary.h"

namespace incpack {

namespace {

binarydecoded decode1(const uint8_t* bytes, size_t n, uint32_t limit) {
    binarydecoded b;
    if (n < BINARYSTART) {
        b.message = "format 1 data begins with its 2-byte start word";
        return b;
    }
    // A count beyond MAXCODEBYTES is refused by the decoder before it reads anything.
    const size_t code = n - BINARYSTART > MAXCODEBYTES ? size_t{MAXCODEBYTES} + 1 : n - BINARYSTART;
    decoderesult r = decodeinc(binarystart(bytes), bytes + BINARYSTART, static_cast<uint32_t>(code), limit);
    b.status = r.status == decodestatus::ok      ? binarystatus::ok
               : r.status == decodestatus::limit ? binarystatus::limit
                                                 : binarystatus::damaged;
    b.data = std::move(r.data);
    b.message = std::move(r.message);
    return b;
}

binarydecoded decode2(const uint8_t* bytes, size_t n, uint32_t limit) {
    binarydecoded b;
    if (n > UINT32_MAX) {
        b.message = std::to_string(n) + " bytes are more than any format 2 data holds";
        return b;
    }
    f2decoded d = decodeinc2(bytes, static_cast<uint32_t>(n), limit);
    b.status = d.status == f2status::ok      ? binarystatus::ok
               : d.status == f2status::limit ? binarystatus::limit
                                             : binarystatus::damaged;
    b.message = describe2(d);
    b.data = std::move(d.data);
    return b;
}

}  // namespace

binarydecoded decodebinary(const uint8_t* bytes, size_t n, uint32_t format, uint32_t limit) {
    if (format == 1)
        return decode1(bytes, n, limit);
    if (format == 2)
        return decode2(bytes, n, limit);
    binarydecoded b;
    b.status = binarystatus::badformat;
    b.message = "format " + std::to_string(format) + " is neither 1 nor 2";
    return b;
}

}  // namespace incpack
