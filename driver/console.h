// The program's console: the three standard descriptors made safe at start-up, and output
// streams on descriptors that write every insertion at once and remember the first error.
//
// holdstandardfds() runs first in main: a standard descriptor (0, 1, 2) that the program was
// started without is taken by /dev/null, so that no file the program opens lands on it (a
// comp.inc opened as descriptor 1 would receive the report), and is marked closed: reading a
// closed standard input or writing a closed standard output then fails with EBADF as it would
// have, and the key wait still ends at once.
//
// A consolestream sends each insertion straight to its descriptor with write(2) (no buffer of
// its own, so every text shows at once). After the first failed write it writes nothing more,
// its stream state is bad and error() gives that write's error number, so a lost report can be
// told at the end of the run.
#pragma once

#include <ostream>
#include <streambuf>

namespace incpack {

struct standardfds {
    bool closed[3] = {false, false, false};  // started without descriptor 0, 1, 2
};

standardfds holdstandardfds();

class consolebuf : public std::streambuf {
public:
    // fd < 0: every write fails with EBADF.
    explicit consolebuf(int fd) : fd_(fd) {}
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    bool send(const char* s, std::streamsize n);
    int fd_;
    int error_ = 0;
};

class consolestream : public std::ostream {
public:
    explicit consolestream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }
    int error() const { return buf_.error(); }

private:
    consolebuf buf_;
};

// The error number behind a failed stream: a consolestream's first write error, EIO for any
// other stream in a failed state, 0 for a good stream.
int streamerror(const std::ostream& s);

}  // namespace incpack
