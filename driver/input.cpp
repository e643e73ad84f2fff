#include "driver/input.h"

#include <cstdio>
#include <limits>
#include <new>
#include <sys/stat.h>

#include "format/alphabet.h"

namespace incpack {

namespace {

struct file {
    std::FILE* f;
    ~file() {
        if (f)
            std::fclose(f);
    }
};

}  // namespace

input loadinput(const char* path) {
    input in;
    file fh{std::fopen(path, "rb")};
    if (!fh.f)
        return in;
    struct stat st {};
    if (::fstat(::fileno(fh.f), &st) != 0 || !S_ISREG(st.st_mode))
        return in;  // a directory or a device opens, but it is not a data file
    if (::fseeko(fh.f, 0, SEEK_END) != 0)
        return in;
    const off_t size = ::ftello(fh.f);
    if (size < 0)
        return in;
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
    if (::fseeko(fh.f, HEADERSIZE, SEEK_SET) != 0) {
        in.status = inputstatus::readfailed;
        return in;
    }
    in.got = static_cast<int64_t>(std::fread(in.data.data(), 1, n, fh.f));
    if (in.got != n) {
        in.status = inputstatus::readfailed;
        return in;
    }
    in.status = inputstatus::ok;
    return in;
}

std::string describe(const input& in, const char* path) {
    const std::string p = path;
    const std::string size = std::to_string(in.filesize);
    switch (in.status) {
    case inputstatus::ok:
    case inputstatus::openfailed:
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

}  // namespace incpack
