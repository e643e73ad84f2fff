/*
 * Decodes one format 1 code in a single loop: the model and the match fields draw their bits from
 * one shared reader, so a symbol's fields must be read before the next symbol is asked for.
 * Literals append a byte, matches copy earlier output, and the end symbol leaves the loop for the
 * check on leftover bytes. Failures come back as a status and a message along with the output so
 * far, but an allocation that throws loses that output.
 */
#include "decoders/refdecoder.h"

#include <new>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "format/fields.h"

namespace incpack {

namespace {

// " at output byte P (symbol K, bit X)": where a symbol stands, for messages.
std::string where(size_t output, uint32_t symbol, uint32_t bit) {
    return " at output byte " + std::to_string(output) + " (symbol " + std::to_string(symbol) + ", bit " +
           std::to_string(bit) + ")";
}

decoderesult run(uint16_t start, const uint8_t* bytes, uint32_t n, uint32_t limit) {
    decoderesult r;
    // Hands r itself over, so nothing may use it after a call; the message, which often reads
    // r.data.size(), is built before the move.
    auto fail = [&](decodestatus s, std::string message) {
        r.status = s;
        r.message = std::move(message);
        return std::move(r);
    };
    if (start >= HALF)
        return fail(decodestatus::badstart, "start value " + std::to_string(start) + " is not below 32768");
    if (n > MAXCODEBYTES)
        return fail(decodestatus::toomany, std::to_string(n) + " bytes are more than any code holds (at most " +
                                               std::to_string(MAXCODEBYTES) + ")");
    _freq model(NSYMBOLS);
    if (!model.hastable())
        return fail(decodestatus::nomemory, "out of memory");

    // One reader for code bits and extra bits. It only reads, so the caller's bytes stay as
    // they are; a read beyond them yields 0 and sets the overrun flag, checked after each step.
    bitstream in(bytes, n);
    model.setstream(in);
    model.resetmodel();
    model.low = start;
    model.range = HALF;
    model.pending = 0;

    const uint64_t databits = uint64_t{n} * 8;
    auto truncated = [&](uint32_t symbol, uint32_t bit) {
        return fail(decodestatus::truncated, "the data ends before the end symbol: its " +
                                                 std::to_string(databits) + " bits run out" +
                                                 where(r.data.size(), symbol, bit));
    };

    uint32_t prevdist = 0;
    for (;;) {
        // Taken before the model reads anything, so a message points to where the symbol starts
        // even when the fault shows up in its fields.
        const uint32_t bit = in.pos();
        const uint32_t number = r.symbols + 1;
        const int s = model.get();
        if (s < 0)
            return fail(decodestatus::symbols, "no end symbol within " + std::to_string(MAXSYMBOLS) +
                                                   " symbols, the most a code holds");
        // Zeros read past the end can still form a plausible symbol, so this test comes before the
        // symbol is counted or used.
        if (in.overrun())
            return truncated(number, bit);
        r.symbols = number;
        const uint32_t symbol = static_cast<uint32_t>(s);
        if (symbol == SYM_END)
            break;
        if (symbol < SYM_END) {
            if (r.data.size() >= limit)
                return fail(decodestatus::limit, "the output passes the limit of " + std::to_string(limit) +
                                                     " bytes" + where(r.data.size(), number, bit));
            r.data.push_back(static_cast<uint8_t>(symbol));
            continue;
        }

        const matchfields m = readmatchfields(symbol, prevdist, [&](uint32_t k) {
            return static_cast<uint32_t>(in.getbits(static_cast<int>(k)));
        });
        // Must precede the distance tests: fields filled up with zeros could otherwise be reported
        // as a bad distance, or copied.
        if (in.overrun())
            return truncated(number, bit);
        if (m.distance == 0)
            return fail(decodestatus::distance,
                        "a match repeats the last distance before any match" + where(r.data.size(), number, bit));
        // Together with the test for 0 this keeps the copy's index, size minus distance, inside
        // the output: with 3 bytes out, distances 1 to 3 pass.
        if (m.distance > r.data.size())
            return fail(decodestatus::distance, "a match copies from distance " + std::to_string(m.distance) +
                                                    ", before the start of the output" +
                                                    where(r.data.size(), number, bit));
        // The subtraction cannot wrap, since the output never grows past the limit: with limit 10
        // and 8 bytes out, length 2 passes and 3 fails.
        if (m.length > limit - r.data.size())
            return fail(decodestatus::limit, "the output passes the limit of " + std::to_string(limit) +
                                                 " bytes" + where(r.data.size(), number, bit));
        prevdist = m.distance;
        // Byte by byte: a distance below the length repeats the bytes just written.
        for (uint32_t i = 0; i < m.length; ++i)
            r.data.push_back(r.data[r.data.size() - m.distance]);
    }

    r.bits = in.pos();
    // Rounds up to whole bytes: 17 bits use 3, so n = 3 is accepted and n = 4 reports one more
    // byte.
    const uint32_t used = (r.bits + 7) / 8;
    if (used < n)
        return fail(decodestatus::trailing, "the end symbol ends at bit " + std::to_string(r.bits) + ", but " +
                                                std::to_string(n - used) +
                                                (n - used == 1 ? " more byte follows it" : " more bytes follow it"));
    r.status = decodestatus::ok;
    return r;
}

}  // namespace

decoderesult decodeinc(uint16_t start, const uint8_t* bytes, uint32_t n, uint32_t limit) {
    try {
        return run(start, bytes, n, limit);
    } catch (const std::bad_alloc&) {
        decoderesult r;
        r.status = decodestatus::nomemory;
        r.message = "out of memory";
        return r;
    }
}

}  // namespace incpack
