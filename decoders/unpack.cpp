#include "decoders/unpack.h"

#include <algorithm>

#include "decoders/inctext.h"

namespace incpack {

unpacked unpacktext(std::string_view text, uint32_t limit) {
    unpacked u;
    if (isformat2text(text))
        return unpacktext2(text, limit);
    const inctext t = parseinc(text);
    if (!t.ok) {
        u.textfault = true;
        u.message = describe(t);
        return u;
    }
    // A count beyond MAXCODEBYTES is refused by the decoder before it reads anything.
    const size_t n = t.bytes.size() > MAXCODEBYTES ? size_t{MAXCODEBYTES} + 1 : t.bytes.size();
    u.decoded = decodeinc(t.start, t.bytes.data(), static_cast<uint32_t>(n), std::min(limit, MAXPAYLOAD));
    if (u.decoded.status != decodestatus::ok) {
        u.message = u.decoded.message;
        return u;
    }
    u.ok = true;
    u.databytes = static_cast<uint32_t>(t.bytes.size());
    u.data = std::move(u.decoded.data);
    u.decoded.data.clear();
    return u;
}

unpacked unpacktext2(std::string_view text, uint32_t limit) {
    unpacked u;
    u.format = 2;
    const inctext t = parseinc2(text);
    if (!t.ok) {
        u.textfault = true;
        u.message = describe(t);
        return u;
    }
    u.databytes = static_cast<uint32_t>(t.bytes.size());
    u.decoded2 = decode2(t.bytes.data(), u.databytes, std::min(limit, F2MAXPAYLOAD));
    if (u.decoded2.status != f2status::ok) {
        u.message = describe2(u.decoded2);
        return u;
    }
    u.ok = true;
    u.data = std::move(u.decoded2.data);
    u.decoded2.data.clear();
    return u;
}

}  // namespace incpack
