// refdecoder: the reference consumer of comp.inc data. From the start value and the bytes
// alone it decodes the data the way a program assembled with comp.inc does: a fresh 288-symbol
// model, the decoder's registers set to low = S and range = 0x8000 instead of reading the first
// 15 code bits, and one bit reader over the bytes that serves the code bits and the extra bits
// alike, in the order they were merged (a symbol's renormalisation bits, then its fields).
//
// The data is untrusted. Decoding stops with an error, never reading a bit beyond the bytes,
// copying from before the first output byte or producing more than `limit` bytes, when:
// - the bits run out before the end symbol (a truncated or foreign code);
// - a match has a distance of 0 (a repeated distance before any match) or one that reaches
//   before the start of the output;
// - the output would pass the limit;
// - the model can take no further symbol (more symbols than any code holds);
// - whole bytes follow the end symbol (the writer never leaves any).
// The unused top bits of the last byte are not looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/alphabet.h"

namespace incpack {

enum class decodestatus {
    ok,
    badstart,   // S is not below 32768
    toomany,    // more bytes than any code holds (MAXCODEBYTES)
    truncated,  // a bit beyond the data was needed: the code ends before the end symbol
    distance,   // a copy from before the start of the output
    limit,      // the output would pass the limit
    symbols,    // the model can take no further symbol
    trailing,   // whole bytes follow the end symbol
    nomemory,
};

struct decoderesult {
    decodestatus status = decodestatus::nomemory;
    std::vector<uint8_t> data;  // the decoded bytes; on an error the ones before it
    uint32_t symbols = 0;       // symbols decoded, the end symbol included
    uint32_t bits = 0;          // bits read; for a good code exactly its length M
    std::string message;        // empty when ok; otherwise one line saying what and where
};

// Decodes the n bytes at `bytes` (may be null when n is 0) with start value `start`, producing
// at most `limit` bytes (MAXPAYLOAD, the most any code holds, by default).
decoderesult decodeinc(uint16_t start, const uint8_t* bytes, uint32_t n, uint32_t limit = MAXPAYLOAD);

}  // namespace incpack
