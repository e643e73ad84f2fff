/*
 * Fills the gaps among descriptors 0 to 2 and routes both ways a stream hands over text, single
 * characters and blocks, through send(). There the first failure is kept in error_, which blocks
 * all later writes. streamerror() recovers that number from a plain ostream reference by a dynamic
 * cast.
 */
#include "driver/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "io/outfile.h"

namespace incpack {

standardfds holdstandardfds() {
    standardfds s;
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        s.closed[fd] = true;
        // The lowest free descriptor is fd itself: the ones below it are open or held by now.
        const int held = ::open("/dev/null", O_RDWR);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return s;
}

bool consolebuf::send(const char* s, std::streamsize n) {
    if (error_ != 0)
        return false;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (!writeall(fd_, s, static_cast<size_t>(n))) {
        // errno may be 0 here; EIO replaces it because a zero error_ means no failure yet.
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

consolebuf::int_type consolebuf::overflow(int_type c) {
    // An eof argument carries no character to write, and returning eof would signal failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return send(&ch, 1) ? c : traits_type::eof();
}

std::streamsize consolebuf::xsputn(const char* s, std::streamsize n) {
    return send(s, n) ? n : 0;
}

int streamerror(const std::ostream& s) {
    if (const auto* c = dynamic_cast<const consolestream*>(&s); c && c->error() != 0)
        return c->error();
    return s ? 0 : EIO;
}

}  // namespace incpack
