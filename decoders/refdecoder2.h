// refdecoder2: the reference consumer of format 2 data (the db bytes of a format 2 include
// file: the R byte, then the code). It decodes with format 2's own decoder
// (format2/decode2.h), reading zeros past the data as incunpack promises, and checks it as
// untrusted input: R must be 4 to 6; no more than 16 bits are read past the data; no copy
// reaches before the first output byte and no repeat comes before a match; no more than `limit`
// bytes come out; and a code that ends before its last byte is refused (the writer never leaves
// a whole byte unread).
#pragma once

#include <cstdint>

#include "format2/decode2.h"

namespace incpack {

inline f2decoded decodeinc2(const uint8_t* bytes, uint32_t n, uint32_t limit) {
    return decode2(bytes, n, limit, 0);
}

}  // namespace incpack
