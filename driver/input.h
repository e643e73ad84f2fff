// The data to pack, read whole into memory: "s.s" of the classic run (loadinput), or any file
// or stream named on the command line (readinput).
//
// loadinput: "s.s" must be a regular file of 8192 bytes or more; the bytes after its first 8192
// are the data (a file of exactly 8192 bytes gives none). It is opened without blocking (a FIFO
// or a device must not stop the run: only its type is looked at), checked to be a regular file
// on the open descriptor, sized, and read from offset 8192. A file whose size does not fit a
// signed 32-bit number, or whose payload is larger than the format can ever code, is refused
// before anything is allocated.
//
// readinput: any readable descriptor or name (a regular file, a pipe, a FIFO, a device): its
// first `skip` bytes are dropped and the rest is read to its end, but never more than one byte
// past what the format can code. A regular file is sized first, so a file too large or too
// short for `skip` is refused unread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace incpack {

inline constexpr uint32_t HEADERSIZE = 8192;

enum class inputstatus {
    ok,
    openfailed,    // missing, unreadable, or (s.s) not a regular file
    tooshort,      // s.s shorter than its header
    toolarge,      // s.s: its size does not fit a signed 32-bit number
    beyondformat,  // more payload than the format can code
    nomemory,
    readfailed,    // a short read or a read error
    skippast,      // readinput: the input ends before `skip` bytes
};

struct input {
    inputstatus status = inputstatus::openfailed;
    int error = 0;              // openfailed, readfailed: the error number (0: not a regular file)
    int64_t filesize = 0;       // bytes in the file or stream, as far as they were counted
    bool whole = true;          // false: a stream cut off one byte past the format's limit
    std::vector<uint8_t> data;  // the payload
    int64_t got = 0;            // readfailed: payload bytes read
};

input loadinput(const char* path);

// fd is read and left open; `path` opens the name (blocking, like any reader of a FIFO).
input readinput(int fd, uint64_t skip);
input readinput(const std::string& path, uint64_t skip);

// The one-line message for a failed load (without the program name), e.g.
// "s.s is 100 bytes, shorter than its 8192-byte header". Empty for ok and openfailed.
std::string describe(const input& in, const char* path);

// The reason of a failed readinput for "incpack: NAME: reason", e.g. "No such file or
// directory" or "--skip 100 is past its end (10 bytes)".
std::string inputreason(const input& in, uint64_t skip);

}  // namespace incpack
