#include "decoders/unpack.h"

#include "decoders/inctext.h"

namespace incpack {

unpacked unpacktext(std::string_view text, uint32_t limit) {
    unpacked u;
    const inctext t = parseinc(text);
    if (!t.ok) {
        u.textfault = true;
        u.message = describe(t);
        return u;
    }
    // A count beyond MAXCODEBYTES is refused by the decoder before it reads anything.
    const size_t n = t.bytes.size() > MAXCODEBYTES ? size_t{MAXCODEBYTES} + 1 : t.bytes.size();
    u.decoded = decodeinc(t.start, t.bytes.data(), static_cast<uint32_t>(n), limit);
    if (u.decoded.status != decodestatus::ok) {
        u.message = u.decoded.message;
        return u;
    }
    u.ok = true;
    u.data = std::move(u.decoded.data);
    u.decoded.data.clear();
    return u;
}

}  // namespace incpack
