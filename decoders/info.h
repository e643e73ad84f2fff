// info: what `incunpack --info` says of a file that decoded, in either format, and the x86
// routines we ship with the limits each is documented to take. --info names a routine only
// for a file of its format that is within every one of its limits.
#pragma once

#include <cstdint>
#include <string>

#include "decoders/unpack.h"
#include "format/alphabet.h"
#include "format/limits.h"
#include "format2/model2.h"

namespace incpack {

struct routine {
    const char* name;
    uint32_t format;    // the format it decodes
    uint64_t maxsize;   // the most bytes it writes
    uint32_t maxtotal;  // format 1: the largest model total its arithmetic takes (format 2: 0)
    uint64_t maxmatch;  // the longest match it copies
};

inline constexpr routine ROUTINES[] = {
    // 32-bit: every code of the format.
    {"incdecode", 1, MAXPAYLOAD, MAXTOTAL, MAXMATCH},
    // 16-bit mul and div, the output within a segment.
    {"incdecode16", 1, 65536, 65535, MAXMATCH},
    // The distance's gamma code in 25 positions of its table, the length's in 17.
    {"incdecode2", 2, F2MAXPAYLOAD, 0, 131071},
    // Gamma codes of 16-bit values, the output within a segment less one byte.
    {"incdecode2_16", 2, 65535, 0, 65535},
};

// What a decoded file asks of a routine: its format, its size, the model total of its last
// symbol (format 1; 0 for format 2) and its longest match (format 1: the format's longest,
// which every routine of it takes).
struct demands {
    uint32_t format = 1;
    uint64_t size = 0;
    uint32_t total = 0;
    uint64_t longest = 0;
};

demands demandsof(const unpacked& u);
bool takes(const routine& r, const demands& d);

// The --info lines of a file that decoded (u.ok), one "name: value" each: the format, for
// format 2 its R, the data bytes (the db values), the decoded size; for format 1 the symbols,
// the largest total and the bits read; for format 2 the tokens and repeats, the longest match
// and the code bits read; last the routines that decode it ("none" when no routine does).
std::string describeinfo(const unpacked& u);

}  // namespace incpack
