#include "io/outfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace incpack {

namespace {

mode_t createmode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool writeall(int fd, const void* p, size_t n) {
    const char* at = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, at, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool savefd(int fd, const std::string& text) {
    bool ok = writeall(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

bool replacefile(const std::string& path, const std::string& text) {
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    const bool modeset = ::fchmod(fd, createmode()) == 0;
    bool ok = savefd(fd, text) && modeset;
    ok = ok && std::rename(name.data(), path.c_str()) == 0;
    if (!ok)
        ::unlink(name.data());
    return ok;
}

}  // namespace incpack
