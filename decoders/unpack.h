// unpack: a whole comp.inc text to the data it holds: the text is read back (inctext) and its
// start value and bytes decoded (refdecoder). A format 2 text (its first line
// "; incpack format 2") is read by parseinc2 and its bytes decoded by format 2's own decoder
// (format2/decode2.h) as untrusted input, the bits past the data read as zeros. This is the
// entry point of the incunpack command and of the decoder's fuzz target; it accepts any bytes
// as text and fails cleanly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/refdecoder.h"
#include "format2/decode2.h"

namespace incpack {

struct unpacked {
    bool ok = false;
    std::vector<uint8_t> data;  // the decoded bytes; empty unless ok
    // When not ok: "LINE:COLUMN: ..." for a text that is not the writer's, or the decoder's
    // message for data that does not decode.
    std::string message;
    bool textfault = false;     // the text itself was refused (message has line and column)
    decoderesult decoded;       // format 1: the decoder's report (status, symbols, bits),
                                // its data moved out
    uint32_t format = 1;        // the format the text is in (1 or 2)
    f2decoded decoded2;         // format 2: the decoder's report (R, bits, tokens), its data
                                // moved out
    uint32_t databytes = 0;     // the db bytes the text holds
};

// No bound on the output but the format's own.
inline constexpr uint32_t FORMATLIMIT = UINT32_MAX;

// Decodes at most `limit` bytes, and never more than the text's format holds: MAXPAYLOAD bytes
// for format 1, F2MAXPAYLOAD for format 2, whatever `limit` says. A text with the label's lines
// (inctext.h) is refused when its data decode to another size than its NAME_size line claims.
unpacked unpacktext(std::string_view text, uint32_t limit = FORMATLIMIT);
// The same for a text taken as format 2 whatever its first line (unpacktext picks this one
// for a text that starts with "; ").
unpacked unpacktext2(std::string_view text, uint32_t limit = FORMATLIMIT);

// The data bytes alone, as incpack --binary writes them: format 1 (the start word, little-endian,
// then the merged bytes) or format 2 (its data bytes, R first), decoded under the same checks
// and bounds.
unpacked unpackbinary(std::string_view bytes, uint32_t format, uint32_t limit = FORMATLIMIT);

}  // namespace incpack
