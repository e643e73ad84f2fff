#include "decoders/binary.h"

#include <algorithm>

#include "decoders/refdecoder.h"
#include "format/binary.h"
#include "format2/decode2.h"

namespace incpack {

namespace {

// An output past the limit: only too large for a limit below the format's bound, else damaged.
binarystatus status(bool ok, bool passed, uint32_t limit, uint32_t bound) {
    if (ok)
        return binarystatus::ok;
    return passed && limit < bound ? binarystatus::limit : binarystatus::damaged;
}

binarydecoded decodeformat1(const uint8_t* bytes, size_t n, uint32_t limit) {
    binarydecoded b;
    if (n < BINARYSTART) {
        b.message = "format 1 data begins with its 2-byte start word";
        return b;
    }
    // A count beyond MAXCODEBYTES is refused by the decoder before it reads anything.
    const size_t code = n - BINARYSTART > MAXCODEBYTES ? size_t{MAXCODEBYTES} + 1 : n - BINARYSTART;
    decoderesult r = decodeinc(binarystart(bytes), bytes + BINARYSTART, static_cast<uint32_t>(code),
                               std::min(limit, MAXPAYLOAD));
    b.status = status(r.status == decodestatus::ok, r.status == decodestatus::limit, limit, MAXPAYLOAD);
    b.data = std::move(r.data);
    b.message = std::move(r.message);
    return b;
}

binarydecoded decodeformat2(const uint8_t* bytes, size_t n, uint32_t limit) {
    binarydecoded b;
    if (n > UINT32_MAX) {
        b.message = std::to_string(n) + " bytes are more than any format 2 data holds";
        return b;
    }
    f2decoded d = decode2(bytes, static_cast<uint32_t>(n), std::min(limit, F2MAXPAYLOAD));
    b.status = status(d.status == f2status::ok, d.status == f2status::limit, limit, F2MAXPAYLOAD);
    b.message = describe2(d);
    b.data = std::move(d.data);
    return b;
}

}  // namespace

binarydecoded decodebinary(const uint8_t* bytes, size_t n, uint32_t format, uint32_t limit) {
    if (format == 1)
        return decodeformat1(bytes, n, limit);
    if (format == 2)
        return decodeformat2(bytes, n, limit);
    binarydecoded b;
    b.status = binarystatus::badformat;
    b.message = "format " + std::to_string(format) + " is neither 1 nor 2";
    return b;
}

}  // namespace incpack
