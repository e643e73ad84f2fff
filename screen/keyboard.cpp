#include "screen/keyboard.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace incpack {

namespace {

int readonebyte(int fd) {
    unsigned char c = 0;
    for (;;) {
        ssize_t got = ::read(fd, &c, 1);
        if (got == 1)
            return c;
        if (got < 0 && errno == EINTR)
            continue;
        return -1;  // end of file or an error
    }
}

}  // namespace

int readkeybyte(int fd) {
    termios saved{};
    if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0)
        return readonebyte(fd);

    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0)
        return readonebyte(fd);
    int key = readonebyte(fd);
    ::tcsetattr(fd, TCSANOW, &saved);
    return key;
}

}  // namespace incpack
