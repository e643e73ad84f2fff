#include "driver/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "format/alphabet.h"

namespace incpack {

namespace {

constexpr size_t CHUNK = size_t{1} << 16;

struct descriptor {
    int fd;
    ~descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads n bytes at offset `at` (pread) or, for at < 0, at the descriptor's position; got
// counts what came. False on an error (errno) or at an early end (errno 0).
bool readblock(int fd, uint8_t* p, size_t n, off_t at, size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = at >= 0 ? ::pread(fd, p + got, n - got, at + static_cast<off_t>(got))
                                  : ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = 0;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// Drops the first `skip` bytes of a stream; false at an error or at its end (errno 0), with
// `dropped` the bytes it had.
bool dropbytes(int fd, uint64_t skip, uint64_t& dropped) {
    uint8_t buf[CHUNK];
    dropped = 0;
    while (dropped < skip) {
        size_t got = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(skip - dropped, CHUNK));
        const bool full = readblock(fd, buf, want, -1, got);
        dropped += got;
        if (!full)
            return false;
    }
    return true;
}

// Reads to the end of the stream into in.data, stopping one byte past the format's limit;
// returns the bytes read. Room reserved beforehand is filled first, so a file whose size is
// known (room for it and the byte that finds its end) is read without growing the buffer.
size_t readtoend(int fd, input& in) {
    constexpr size_t LIMIT = size_t{MAXPAYLOAD} + 1;
    for (;;) {
        const size_t have = in.data.size();
        const size_t spare = in.data.capacity() - have;
        const size_t want = std::min({spare != 0 ? spare : CHUNK, CHUNK, LIMIT - have});
        try {
            in.data.resize(have + want);
        } catch (const std::bad_alloc&) {
            in.data = {};
            in.status = inputstatus::nomemory;
            return have;
        }
        size_t got = 0;
        const bool full = readblock(fd, in.data.data() + have, want, -1, got);
        const int error = errno;
        in.data.resize(have + got);
        if (!full && error != 0) {
            in.status = inputstatus::readfailed;
            in.error = error;
            in.got = static_cast<int64_t>(in.data.size());
            return in.data.size();
        }
        if (in.data.size() >= LIMIT) {
            in.data = {};
            in.status = inputstatus::beyondformat;
            in.whole = false;
            return LIMIT;
        }
        if (!full) {
            in.status = inputstatus::ok;
            return in.data.size();
        }
    }
}

// A regular file read from its current position: refused at once when it is too short for
// `skip` or too long for the format, else positioned after the skipped bytes.
bool sizeregular(int fd, const struct stat& st, uint64_t skip, input& in) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const uint64_t avail = static_cast<uint64_t>(st.st_size - std::min<off_t>(std::max<off_t>(at, 0), st.st_size));
    in.filesize = static_cast<int64_t>(avail);
    if (skip > avail) {
        in.status = inputstatus::skippast;
        return false;
    }
    if (avail - skip > MAXPAYLOAD) {
        in.status = inputstatus::beyondformat;
        return false;
    }
    try {
        in.data.reserve(static_cast<size_t>(avail - skip) + 1);  // and the read that finds the end
    } catch (const std::bad_alloc&) {
        in.status = inputstatus::nomemory;
        return false;
    }
    return at < 0 || ::lseek(fd, at + static_cast<off_t>(skip), SEEK_SET) >= 0;
}

}  // namespace

input loadinput(const char* path) {
    input in;
    // O_NONBLOCK: a FIFO with no writer, or a device, opens at once and is then refused.
    descriptor fh{::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (fh.fd < 0) {
        in.error = errno;
        return in;
    }
    struct stat st {};
    if (::fstat(fh.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return in;  // a directory, a FIFO or a device opens, but it is not a data file
    const off_t size = st.st_size;
    in.filesize = size;
    if (size < static_cast<off_t>(HEADERSIZE)) {
        in.status = inputstatus::tooshort;
        return in;
    }
    if (size > std::numeric_limits<int32_t>::max()) {
        in.status = inputstatus::toolarge;
        return in;
    }
    const uint32_t n = static_cast<uint32_t>(size - HEADERSIZE);
    if (n > MAXPAYLOAD) {
        in.status = inputstatus::beyondformat;
        return in;
    }
    try {
        in.data.resize(n);
    } catch (const std::bad_alloc&) {
        in.status = inputstatus::nomemory;
        return in;
    }
    const int flags = ::fcntl(fh.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fh.fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t got = 0;
    const bool full = readblock(fh.fd, in.data.data(), n, HEADERSIZE, got);
    in.got = static_cast<int64_t>(got);
    if (!full) {
        in.error = errno;
        in.status = inputstatus::readfailed;
        return in;
    }
    in.status = inputstatus::ok;
    return in;
}

input readinput(int fd, uint64_t skip) {
    input in;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        in.error = errno;  // EBADF: started without that descriptor
        return in;
    }
    uint64_t dropped = 0;
    if (S_ISREG(st.st_mode)) {
        if (!sizeregular(fd, st, skip, in))
            return in;
    } else if (!dropbytes(fd, skip, dropped)) {
        in.filesize = static_cast<int64_t>(dropped);
        in.error = errno;
        in.status = errno == 0 ? inputstatus::skippast : inputstatus::readfailed;
        return in;
    }
    in.filesize = static_cast<int64_t>(skip + readtoend(fd, in));
    return in;
}

input readinput(const std::string& path, uint64_t skip) {
    descriptor fh{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)};
    if (fh.fd < 0) {
        input in;
        in.error = errno;
        return in;
    }
    return readinput(fh.fd, skip);
}

std::string describe(const input& in, const char* path) {
    const std::string p = path;
    const std::string size = std::to_string(in.filesize);
    switch (in.status) {
    case inputstatus::ok:
    case inputstatus::openfailed:
    case inputstatus::skippast:
        return {};
    case inputstatus::tooshort:
        return p + " is " + size + " bytes, shorter than its " + std::to_string(HEADERSIZE) +
               "-byte header";
    case inputstatus::toolarge:
        return p + " is " + size + " bytes, too large to hold (at most " +
               std::to_string(std::numeric_limits<int32_t>::max()) + ")";
    case inputstatus::beyondformat:
        return p + " holds " + std::to_string(in.filesize - HEADERSIZE) +
               " bytes after its header; the format can code at most " + std::to_string(MAXPAYLOAD);
    case inputstatus::nomemory:
        return "out of memory for the " + std::to_string(in.filesize - HEADERSIZE) + " bytes of " + p;
    case inputstatus::readfailed:
        return p + ": read failed after " + std::to_string(in.got) + " of " +
               std::to_string(in.filesize - HEADERSIZE) + " bytes";
    }
    return {};
}

std::string inputreason(const input& in, uint64_t skip) {
    const std::string most = std::to_string(MAXPAYLOAD);
    switch (in.status) {
    case inputstatus::ok:
        return {};
    case inputstatus::openfailed:
        return in.error ? std::strerror(in.error) : "not a readable file";
    case inputstatus::readfailed:
        return in.got > 0 ? "read failed after " + std::to_string(in.got) + " bytes: " + std::strerror(in.error)
                          : std::string(std::strerror(in.error));
    case inputstatus::skippast:
        return "--skip " + std::to_string(skip) + " is past its end (" + std::to_string(in.filesize) + " bytes)";
    case inputstatus::beyondformat:
        if (!in.whole)
            return "more than " + most + " bytes to pack; the format can code at most " + most;
        return std::to_string(static_cast<uint64_t>(in.filesize) - skip) +
               " bytes to pack; the format can code at most " + most;
    case inputstatus::nomemory:
        return "out of memory for its " + std::to_string(static_cast<uint64_t>(in.filesize) - skip) + " bytes";
    case inputstatus::tooshort:
    case inputstatus::toolarge:
        break;  // the classic run's header rules only
    }
    return {};
}

}  // namespace incpack
