// loadinput: reads "s.s" (or another path) whole and keeps the bytes after its 8192-byte header.
//
// The file is opened for reading as bytes, sized with a seek to its end, and read in one block
// from offset 8192. It must be a regular file of 8192 bytes or more; a file of exactly 8192
// bytes gives no data. A file whose size does not fit a signed 32-bit number, or whose payload
// is larger than the format can ever code, is refused before anything is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace incpack {

inline constexpr uint32_t HEADERSIZE = 8192;

enum class inputstatus {
    ok,
    openfailed,  // missing, unreadable, or not a regular file: " File error !"
    tooshort,    // shorter than the header
    toolarge,    // its size does not fit a signed 32-bit number
    beyondformat,  // more payload than the format can code
    nomemory,
    readfailed,  // a short read or a read error
};

struct input {
    inputstatus status = inputstatus::openfailed;
    int64_t filesize = 0;
    std::vector<uint8_t> data;  // the payload: file bytes 8192 .. filesize - 1
    int64_t got = 0;            // readfailed: payload bytes read
};

input loadinput(const char* path);

// The one-line message for a failed load (without the program name), e.g.
// "s.s is 100 bytes, shorter than its 8192-byte header". Empty for ok and openfailed.
std::string describe(const input& in, const char* path);

}  // namespace incpack
