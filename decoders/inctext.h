// inctext: reads the text of a comp.inc back into the start value and the data bytes.
//
// The text is untrusted, so it must be exactly what the writer produces (formatinc):
//
//   line 1:  "dw S"              S decimal, 0 <= S < 32768
//   then:    "db v,v,...,v"      1 to 16 values 0..255, decimal, comma-separated, no blanks;
//                                every db line but the last holds exactly 16 values
//
// With --label NAME the writer puts two lines before the "dw" line (format 2: after its first
// line), "NAME_size equ N" and "NAME:" (format/label.h); they are read as they are written (the
// same name in both, N without leading zeros), and only by the shape of the first: a line that
// holds " equ ".
//
// Numbers have no sign and no leading zeros ("0" itself excepted). Lines end in a line feed;
// the last line of the writer's text has none when it holds fewer than 16 values. Two
// changes that an editor may make are tolerated: any line feed may be a carriage return and
// line feed, and a final line end may be added where the writer left none. Anything else (an
// empty line, a blank, a missing "dw", a value out of range, a stray character) is refused with
// the line and column of the first offending character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format2/inc2.h"

namespace incpack {

struct inctext {
    bool ok = false;
    uint16_t start = 0;           // S
    std::vector<uint8_t> bytes;   // the db values in order
    std::string label;            // NAME of the label lines, empty when the text has none
    uint64_t labelsize = 0;       // N of "NAME_size equ N": the decoded size the text claims
    // When not ok: where the text goes wrong (1-based, columns count bytes) and why.
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;
};

// Parses a whole comp.inc text. Never fails other than by returning ok = false.
inctext parseinc(std::string_view text);

// Format 2's text: its first line F2HEADER ("; incpack format 2"), then db lines as above (no
// "dw" line; start stays 0). The same tolerances, the same line and column on a refusal.
inctext parseinc2(std::string_view text);
// True when the text is meant as format 2: it starts with an assembler comment ("; "), where a
// format 1 text starts with "dw". A text that is neither is parsed (and refused) as format 1.
bool isformat2text(std::string_view text);

// "LINE:COLUMN: message" for a failed parse; empty for a good one.
std::string describe(const inctext& t);

}  // namespace incpack
