/*
 * Turns an include text, or the data bytes alone, into the bytes they hold, in either of the two
 * formats. A text is parsed first, its bytes then go through decode1 or decode2bytes, and
 * checklabel comes last because it compares the decoded size and can still turn a success into a
 * refusal. Each step reports into the same unpacked, where ok becomes true once the decoder has
 * accepted the data and message otherwise says what was wrong.
 */
#include "decoders/unpack.h"

#include <algorithm>
#include <cstdint>

#include "decoders/inctext.h"
#include "format/binary.h"

namespace incpack {

namespace {

// A text's label line claims the decoded size: data of another size are refused.
void checklabel(const inctext& t, unpacked& u) {
    if (!u.ok || t.label.empty() || t.labelsize == u.data.size())
        return;
    u.ok = false;
    // Built before the clear below, which would make the reported size 0.
    u.message = "the label line says " + t.label + "_size equ " + std::to_string(t.labelsize) +
                ", but the data decode to " + std::to_string(u.data.size()) + " bytes";
    u.data.clear();
}

// Format 1's start word and bytes to the data they hold.
void decode1(uint16_t start, const uint8_t* bytes, size_t size, uint32_t limit, unpacked& u) {
    // A count beyond MAXCODEBYTES is refused by the decoder before it reads anything.
    const size_t n = size > MAXCODEBYTES ? size_t{MAXCODEBYTES} + 1 : size;
    // The clipping above keeps the cast from wrapping: a size of 2^32 + 5 would otherwise reach
    // the decoder as 5 bytes. The extra one in MAXCODEBYTES + 1 keeps the count over the decoder's
    // bound.
    u.decoded = decodeinc(start, bytes, static_cast<uint32_t>(n), std::min(limit, MAXPAYLOAD));
    if (u.decoded.status != decodestatus::ok) {
        u.message = u.decoded.message;
        return;
    }
    u.ok = true;
    u.databytes = static_cast<uint32_t>(n);
    u.data = std::move(u.decoded.data);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    u.decoded.data.clear();
}

// Format 2's data bytes to the data they hold.
void decode2bytes(const uint8_t* bytes, size_t size, uint32_t limit, unpacked& u) {
    u.format = 2;
    // A clamped count would drop the tail unnoticed, so unpackbinary refuses larger input before
    // it comes here.
    u.databytes = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    u.decoded2 = decode2(bytes, u.databytes, std::min(limit, F2MAXPAYLOAD));
    if (u.decoded2.status != f2status::ok) {
        u.message = describe2(u.decoded2);
        return;
    }
    u.ok = true;
    u.data = std::move(u.decoded2.data);
    u.decoded2.data.clear();
}

}  // namespace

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
    decode1(t.start, t.bytes.data(), t.bytes.size(), limit, u);
    if (u.ok)
        u.databytes = static_cast<uint32_t>(t.bytes.size());
    checklabel(t, u);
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
    decode2bytes(t.bytes.data(), t.bytes.size(), limit, u);
    checklabel(t, u);
    return u;
}

unpacked unpackbinary(std::string_view bytes, uint32_t format, uint32_t limit) {
    unpacked u;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    if (format == 2) {
        if (bytes.size() > UINT32_MAX) {  // the decoder counts its bytes in 32 bits
            u.format = 2;
            u.message = std::to_string(bytes.size()) + " bytes are more than any format 2 data holds";
            return u;
        }
        decode2bytes(b, bytes.size(), limit, u);
        return u;
    }
    // Tested before the start word is read; it also keeps the subtraction below from wrapping. 10
    // bytes of input leave 8 for databytes.
    if (bytes.size() < BINARYSTART) {
        u.message = "the data end before the 2 bytes of the start word";
        return u;
    }
    const uint16_t start = binarystart(b);
    if (start > 32767) {
        u.message = "the start word " + std::to_string(start) + " is above 32767: these are not format 1 data";
        return u;
    }
    decode1(start, b + BINARYSTART, bytes.size() - BINARYSTART, limit, u);
    return u;
}

}  // namespace incpack
