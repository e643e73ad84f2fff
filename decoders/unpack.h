// unpack: a whole comp.inc text to the data it holds: the text is read back (inctext) and its
// start value and bytes decoded (refdecoder). This is the entry point of the incunpack command
// and of the decoder's fuzz target; it accepts any bytes as text and fails cleanly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/refdecoder.h"

namespace incpack {

struct unpacked {
    bool ok = false;
    std::vector<uint8_t> data;  // the decoded bytes; empty unless ok
    // When not ok: "LINE:COLUMN: ..." for a text that is not the writer's, or the decoder's
    // message for data that does not decode.
    std::string message;
    bool textfault = false;     // the text itself was refused (message has line and column)
    decoderesult decoded;       // the decoder's report (status, symbols, bits); data moved out
};

unpacked unpacktext(std::string_view text, uint32_t limit = MAXPAYLOAD);

}  // namespace incpack
