#include "io/outfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace incpack {

namespace {

constexpr const char* TEMPSUFFIX = ".XXXXXX";
constexpr size_t TEMPSUFFIXLEN = 7;

mode_t createmode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The temporary name next to path: its directory, then as much of its last component as fits
// the directory's name limit with the suffix.
std::string temppattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const size_t room = static_cast<size_t>(limit) > TEMPSUFFIXLEN ? static_cast<size_t>(limit) - TEMPSUFFIXLEN : 1;
    const std::string head = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return head + base.substr(0, room) + TEMPSUFFIX;
}

// What the new file takes over from the old one, if there is an old regular file.
struct oldfile {
    bool exists = false;
    struct stat st {};
};

// The old target as a plain write would see it: 0, or the reason it may not be written.
int checkold(const std::string& path, oldfile& old) {
    if (::lstat(path.c_str(), &old.st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(old.st.st_mode))
        return 0;  // a directory fails at the rename
    old.exists = true;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

// Gives the new file the old file's owner and group where the user may, then its permission bits.
int takeover(int fd, const oldfile& old) {
    if (!old.exists)
        return ::fchmod(fd, createmode()) == 0 ? 0 : errno;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st.st_uid || now.st_gid != old.st.st_gid)) {
        if (::fchown(fd, old.st.st_uid, old.st.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), old.st.st_gid);  // the group alone, if allowed
    }
    return ::fchmod(fd, old.st.st_mode & 0777) == 0 ? 0 : errno;
}

// Writes to an existing device or pipe as it is.
writeresult writedirect(const std::string& path, const std::string& text) {
    writeresult r;
    r.direct = true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    if (!writeall(fd, text.data(), text.size()))
        r.error = errno;
    if (::close(fd) != 0 && r.error == 0)
        r.error = errno;
    return r;
}

}  // namespace

bool writeall(int fd, const void* p, size_t n) {
    const char* at = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, at, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            errno = ENOSPC;
        if (w <= 0)
            return false;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

writeresult savefd(int fd, const std::string& text) {
    writeresult r;
    if (!writeall(fd, text.data(), text.size()) || ::fsync(fd) != 0)
        r.error = errno;
    if (::close(fd) != 0 && r.error == 0)
        r.error = errno;
    return r;
}

std::string throughlinks(const std::string& path, int& error) {
    constexpr int MAXLINKS = 40;
    std::string at = path;
    for (int links = 0; links <= MAXLINKS; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;  // no such file yet, or not a link: written here
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t len = ::readlink(at.c_str(), buf.data(), buf.size());
        if (len <= 0 || static_cast<size_t>(len) >= buf.size()) {
            error = len < 0 ? errno : len == 0 ? ENOENT : ENAMETOOLONG;
            return {};
        }
        const std::string target(buf.data(), static_cast<size_t>(len));
        const size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
    error = ELOOP;
    return {};
}

fileid idof(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

fileid idof(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

bool overwrites(const std::string& output, const fileid& input) {
    struct stat st {};
    return ::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && samefile(fileid{true, st.st_dev, st.st_ino}, input);
}

writeresult replacefile(const std::string& given, const std::string& text) {
    writeresult r;
    const std::string path = throughlinks(given, r.error);
    if (r.error != 0)
        return r;
    oldfile old;
    if ((r.error = checkold(path, old)) != 0)
        return r;
    const std::string pattern = temppattern(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    const int owned = takeover(fd, old);
    r = savefd(fd, text);
    if (r.ok() && owned != 0)
        r.error = owned;
    if (r.ok() && std::rename(name.data(), path.c_str()) != 0)
        r.error = errno;
    if (!r.ok())
        ::unlink(name.data());
    return r;
}

writeresult writeout(const std::string& path, const std::string& text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return {EISDIR, false};
        return writedirect(path, text);
    }
    return replacefile(path, text);
}

}  // namespace incpack
