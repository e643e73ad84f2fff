#include "screen/keyboard.h"

#include <array>
#include <cerrno>
#include <csignal>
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

// One key of the US layout that types a character: its scan code, its character and its
// character with Shift.
struct keycap {
    uint8_t scan;
    char plain;
    char shifted;
};

constexpr keycap USKEYS[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'},  {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'},  {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'},  {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'},  {0x16, 'u', 'U'}, {0x17, 'i', 'I'},  {0x18, 'o', 'O'}, {0x19, 'p', 'P'},
    {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'},
    {0x23, 'h', 'H'},  {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'},  {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},
    {0x39, ' ', ' '},
};

constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_2 = 0x03;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;

constexpr std::array<uint8_t, 256> makescancodes() {
    std::array<uint8_t, 256> scan{};
    for (const keycap& k : USKEYS) {
        auto plain = static_cast<uint8_t>(k.plain);
        scan[plain] = k.scan;
        scan[static_cast<uint8_t>(k.shifted)] = k.scan;
        if (plain >= 'a' && plain <= 'z')
            scan[plain & 0x1F] = k.scan;  // Ctrl-A .. Ctrl-Z are 0x01 .. 0x1A
    }
    // Keys of their own whose bytes are also Ctrl-letters, and the rest of the control bytes
    // that a terminal sends for a key.
    scan[0x08] = SCAN_BACKSPACE;
    scan[0x7F] = SCAN_BACKSPACE;
    scan[0x09] = SCAN_TAB;
    scan[0x0D] = SCAN_ENTER;
    scan[0x1B] = SCAN_ESC;
    scan[0x00] = SCAN_2;
    return scan;
}

constexpr std::array<uint8_t, 256> SCANCODES = makescancodes();

static_assert(SCANCODES['a'] == 0x1E && SCANCODES['A'] == 0x1E && SCANCODES[0x01] == 0x1E);
static_assert(SCANCODES['\r'] == SCAN_ENTER && SCANCODES['\n'] == 0x24);
static_assert(SCANCODES[0x80] == 0 && SCANCODES[0x1C] == 0);

// The terminal in raw mode during a key wait, and its settings from before, for the signal
// handler: a signal that ends the program must not leave the terminal raw.
volatile std::sig_atomic_t rawfd = -1;
termios rawsaved{};

constexpr int ENDSIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int NENDSIGNALS = sizeof ENDSIGNALS / sizeof ENDSIGNALS[0];
struct sigaction previous[NENDSIGNALS];
bool installed[NENDSIGNALS];

// Restores the terminal, gives the signal back its previous action and sends it again: it is
// blocked while this runs, so it arrives as soon as the handler returns. Every call here is
// async-signal-safe.
extern "C" void restoreterminal(int sig) {
    const int saved = errno;
    if (rawfd >= 0)
        ::tcsetattr(rawfd, TCSANOW, &rawsaved);
    for (int i = 0; i < NENDSIGNALS; ++i)
        if (ENDSIGNALS[i] == sig && installed[i]) {
            ::sigaction(sig, &previous[i], nullptr);
            installed[i] = false;
        }
    ::raise(sig);
    errno = saved;
}

// Catches the ending signals for the time of the raw mode; a signal the program ignores stays
// ignored.
void catchendsignals(int fd, const termios& saved) {
    rawsaved = saved;
    rawfd = fd;
    for (int i = 0; i < NENDSIGNALS; ++i) {
        struct sigaction now {};
        installed[i] = false;
        if (::sigaction(ENDSIGNALS[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        now.sa_handler = restoreterminal;
        ::sigemptyset(&now.sa_mask);
        for (int sig : ENDSIGNALS)
            ::sigaddset(&now.sa_mask, sig);  // one restore at a time
        installed[i] = ::sigaction(ENDSIGNALS[i], &now, nullptr) == 0;
    }
}

void releaseendsignals() {
    for (int i = 0; i < NENDSIGNALS; ++i)
        if (installed[i]) {
            ::sigaction(ENDSIGNALS[i], &previous[i], nullptr);
            installed[i] = false;
        }
    rawfd = -1;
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
    catchendsignals(fd, saved);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        releaseendsignals();
        return readonebyte(fd);
    }
    int key = readonebyte(fd);
    ::tcsetattr(fd, TCSANOW, &saved);
    releaseendsignals();
    return key;
}

uint8_t scancodeof(uint8_t c) {
    return SCANCODES[c];
}

uint16_t keywordof(uint8_t c) {
    return static_cast<uint16_t>(SCANCODES[c] << 8 | c);
}

int waitkey(int fd) {
    int c = readkeybyte(fd);
    if (c < 0)
        return NOKEY;
    return keywordof(static_cast<uint8_t>(c));
}

int waitkey() {
    return waitkey(0);
}

}  // namespace incpack
