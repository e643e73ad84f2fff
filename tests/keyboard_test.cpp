// The key read and the key words: the US scan-code table, readkeybyte and waitkey on pipes,
// /dev/null, closed descriptors and a pseudo-terminal of the test's own (raw mode without Enter,
// no echo, settings restored).
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <future>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace incpack {
namespace {

using namespace std::chrono_literals;

// Generous bound for things that must happen; reaching it means the code under test hangs.
constexpr auto HANGGUARD = 20s;

// ---- the table ----

struct KeyCase {
    const char* name;
    uint8_t byte;
    int word;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name << ": byte " << int(c.byte) << " -> 0x" << std::hex << c.word << std::dec;
}

class keyword : public ::testing::TestWithParam<KeyCase> {};

TEST_P(keyword, ByteGivesItsKeyWord) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(keywordof(c.byte), c.word);
    EXPECT_EQ(scancodeof(c.byte), c.word >> 8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, keyword,
    ::testing::Values(
        // Letters, both cases on one key.
        KeyCase{"a", 'a', 0x1E61}, KeyCase{"A", 'A', 0x1E41}, KeyCase{"q", 'q', 0x1071},
        KeyCase{"p", 'p', 0x1970}, KeyCase{"l", 'l', 0x266C}, KeyCase{"z", 'z', 0x2C7A},
        KeyCase{"M", 'M', 0x324D},
        // Digits and their shifted characters.
        KeyCase{"1", '1', 0x0231}, KeyCase{"exclam", '!', 0x0221}, KeyCase{"9", '9', 0x0A39},
        KeyCase{"0", '0', 0x0B30}, KeyCase{"rparen", ')', 0x0B29},
        KeyCase{"at", '@', 0x0340}, KeyCase{"caret", '^', 0x075E},
        // Punctuation.
        KeyCase{"minus", '-', 0x0C2D}, KeyCase{"underscore", '_', 0x0C5F},
        KeyCase{"equals", '=', 0x0D3D}, KeyCase{"plus", '+', 0x0D2B},
        KeyCase{"lbracket", '[', 0x1A5B}, KeyCase{"rbrace", '}', 0x1B7D},
        KeyCase{"semicolon", ';', 0x273B}, KeyCase{"colon", ':', 0x273A},
        KeyCase{"quote", '\'', 0x2827}, KeyCase{"dquote", '"', 0x2822},
        KeyCase{"backquote", '`', 0x2960}, KeyCase{"tilde", '~', 0x297E},
        KeyCase{"backslash", '\\', 0x2B5C}, KeyCase{"bar", '|', 0x2B7C},
        KeyCase{"comma", ',', 0x332C}, KeyCase{"less", '<', 0x333C},
        KeyCase{"period", '.', 0x342E}, KeyCase{"slash", '/', 0x352F},
        KeyCase{"question", '?', 0x353F},
        // Named keys.
        KeyCase{"enter", 0x0D, 0x1C0D}, KeyCase{"esc", 0x1B, 0x011B},
        KeyCase{"backspace", 0x08, 0x0E08}, KeyCase{"del", 0x7F, 0x0E7F},
        KeyCase{"tab", 0x09, 0x0F09}, KeyCase{"space", ' ', 0x3920},
        // Control characters: the letter's key.
        KeyCase{"ctrl_a", 0x01, 0x1E01}, KeyCase{"ctrl_c", 0x03, 0x2E03},
        KeyCase{"ctrl_g", 0x07, 0x2207}, KeyCase{"ctrl_j_newline", 0x0A, 0x240A},
        KeyCase{"ctrl_l", 0x0C, 0x260C}, KeyCase{"ctrl_n", 0x0E, 0x310E},
        KeyCase{"ctrl_z", 0x1A, 0x2C1A},
        KeyCase{"ctrl_at_nul", 0x00, 0x0300},
        // No key.
        KeyCase{"fs", 0x1C, 0x001C}, KeyCase{"us", 0x1F, 0x001F}, KeyCase{"x80", 0x80, 0x0080},
        KeyCase{"xC3", 0xC3, 0x00C3}, KeyCase{"xFF", 0xFF, 0x00FF}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

TEST(keytable, EveryByteKeepsItsCharacterInTheLowByte) {
    for (int c = 0; c < 256; ++c) {
        uint16_t word = keywordof(static_cast<uint8_t>(c));
        EXPECT_EQ(word & 0xFF, c);
        EXPECT_EQ(word >> 8, scancodeof(static_cast<uint8_t>(c))) << "byte " << c;
    }
}

TEST(keytable, EveryPrintableCharacterHasAKeyAndOnlyTheyAndControlsDo) {
    for (int c = 0; c < 256; ++c) {
        bool haskey = (c >= 0x20 && c <= 0x7F) || c <= 0x1B;
        EXPECT_EQ(scancodeof(static_cast<uint8_t>(c)) != 0, haskey) << "byte " << c;
    }
}

TEST(keytable, ShiftedCharacterSharesItsKey) {
    const std::string plain = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
    const std::string shifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
    ASSERT_EQ(plain.size(), shifted.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(scancodeof(static_cast<uint8_t>(plain[i])),
                  scancodeof(static_cast<uint8_t>(shifted[i])))
            << plain[i] << " and " << shifted[i];
}

TEST(keytable, DifferentKeysHaveDifferentScanCodes) {
    const std::string keys = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./ \r\x1b\t\b";
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(scancodeof(static_cast<uint8_t>(keys[i])),
                      scancodeof(static_cast<uint8_t>(keys[j])))
                << "keys " << i << " and " << j;
}

TEST(keytable, ControlLetterSharesItsLettersKey) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        auto control = static_cast<uint8_t>(letter - 'a' + 1);
        if (control == 0x08 || control == 0x09 || control == 0x0D)
            continue;  // Backspace, Tab and Enter have keys of their own
        EXPECT_EQ(scancodeof(control), scancodeof(static_cast<uint8_t>(letter))) << letter;
    }
}

// Moves a new descriptor above the standard ones. When the test runs with stdin closed, a new
// descriptor would otherwise be 0, and the tests that put something on stdin would clobber it.
int abovestdio(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// ---- reading from descriptors that are not terminals ----

struct pipepair {
    int fds[2] = {-1, -1};
    pipepair() {
        EXPECT_EQ(::pipe(fds), 0);
        fds[0] = abovestdio(fds[0]);
        fds[1] = abovestdio(fds[1]);
    }
    ~pipepair() {
        closeread();
        closewrite();
    }
    int readend() const { return fds[0]; }
    int writeend() const { return fds[1]; }
    void closeread() {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void closewrite() {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
};

TEST(keyread, BlocksOnAPipeUntilAByteArrives) {
    pipepair p;
    std::atomic<bool> returned{false};
    auto result = std::async(std::launch::async, [&] {
        int c = readkeybyte(p.readend());
        returned = true;
        return c;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned) << "returned before anything was written";
    p.send("\xE9");
    if (result.wait_for(HANGGUARD) != std::future_status::ready) {
        ADD_FAILURE() << "the byte was not delivered";
        p.closewrite();  // end of input lets the reader go
    }
    EXPECT_EQ(result.get(), 0xE9) << "bytes above 0x7F come back as 0..255";
}

TEST(keyread, TakesOneByteAtATimeThenEndOfInput) {
    pipepair p;
    p.send(std::string("a\0\xFF", 3));
    p.closewrite();
    EXPECT_EQ(readkeybyte(p.readend()), 'a');
    EXPECT_EQ(readkeybyte(p.readend()), 0x00);
    EXPECT_EQ(readkeybyte(p.readend()), 0xFF);
    EXPECT_EQ(readkeybyte(p.readend()), -1);
    EXPECT_EQ(readkeybyte(p.readend()), -1) << "and stays at the end";
}

TEST(keyread, DevNullAndBadDescriptorsGiveMinusOneAtOnce) {
    int null = abovestdio(::open("/dev/null", O_RDONLY));
    ASSERT_GE(null, 0);
    EXPECT_EQ(readkeybyte(null), -1);
    ::close(null);

    int closed = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_EQ(readkeybyte(closed), -1);
    EXPECT_EQ(readkeybyte(-1), -1);

    int writeonly = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(writeonly, 0);
    EXPECT_EQ(readkeybyte(writeonly), -1);
    ::close(writeonly);
}

TEST(keywait, KeyWordsFromAPipeThenNoKey) {
    pipepair p;
    p.send("a\rA\x1b" "1\n");
    p.closewrite();
    for (int want : {0x1E61, 0x1C0D, 0x1E41, 0x011B, 0x0231, 0x240A})
        EXPECT_EQ(waitkey(p.readend()), want);
    EXPECT_EQ(waitkey(p.readend()), NOKEY);
    EXPECT_EQ(waitkey(p.readend()), NOKEY);
}

TEST(keywait, NoKeyOnDevNullAndBadDescriptors) {
    int null = abovestdio(::open("/dev/null", O_RDONLY));
    ASSERT_GE(null, 0);
    EXPECT_EQ(waitkey(null), NOKEY);
    ::close(null);
    EXPECT_EQ(waitkey(-1), NOKEY);
}

TEST(keywait, NulByteIsAKeyNotTheEnd) {
    pipepair p;
    p.send(std::string(1, '\0'));
    p.closewrite();
    EXPECT_EQ(waitkey(p.readend()), 0x0300);
    EXPECT_NE(0x0300, NOKEY);
    EXPECT_EQ(waitkey(p.readend()), NOKEY);
}

// Puts `fd` on the standard input for the life of the object, whatever stdin was (closed,
// /dev/null, a terminal), and puts back what was there.
class stdinfrom {
public:
    explicit stdinfrom(int fd) {
        saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);  // -1 when stdin was closed
        EXPECT_EQ(::dup2(fd, 0), 0);
    }
    ~stdinfrom() {
        if (saved >= 0) {
            ::dup2(saved, 0);
            ::close(saved);
        } else {
            ::close(0);
        }
    }
    stdinfrom(const stdinfrom&) = delete;
    stdinfrom& operator=(const stdinfrom&) = delete;

private:
    int saved = -1;
};

TEST(keywait, ReadsTheStandardInput) {
    pipepair p;
    p.send("a\r");
    p.closewrite();
    stdinfrom in(p.readend());
    EXPECT_EQ(waitkey(), 0x1E61);
    EXPECT_EQ(waitkey(), 0x1C0D);
    EXPECT_EQ(waitkey(), NOKEY);
}

TEST(keywait, StandardInputOnDevNullGivesNoKey) {
    int null = abovestdio(::open("/dev/null", O_RDONLY));
    ASSERT_GE(null, 0);
    {
        stdinfrom in(null);
        EXPECT_EQ(waitkey(), NOKEY);
        EXPECT_EQ(readkeybyte(0), -1);
    }
    ::close(null);
}

// ---- a pseudo-terminal ----

// A pseudo-terminal whose terminal side starts in the ordinary line mode: line buffering, echo,
// signal keys and CR-to-NL translation on. The test plays the keyboard on the master side.
class keypty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        master = abovestdio(master);
        slave = abovestdio(slave);
        ASSERT_GE(master, 3);
        ASSERT_GE(slave, 3);
        ASSERT_TRUE(::isatty(slave));
        termios t{};
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        t.c_iflag |= ICRNL;
        t.c_oflag |= OPOST;
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
        ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    }
    void TearDown() override {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }

    void type(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Waits until the terminal is out of line mode: the reader has switched it and waits.
    // Typing earlier would let the line discipline echo and translate the byte.
    bool waitforraw() const {
        auto until = std::chrono::steady_clock::now() + HANGGUARD;
        while (std::chrono::steady_clock::now() < until) {
            termios t{};
            if (::tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Runs read(slave) on a thread, types `bytes` once the terminal is raw, and returns what
    // read gave, while checking the settings in force during the read.
    template <class Read>
    int typeandread(Read read, const std::string& bytes) {
        auto result = std::async(std::launch::async, [&] { return read(slave); });
        bool raw = waitforraw();
        EXPECT_TRUE(raw) << "the terminal never left line mode";
        termios during{};
        EXPECT_EQ(::tcgetattr(master, &during), 0);
        EXPECT_FALSE(during.c_lflag & ECHO);
        EXPECT_FALSE(during.c_lflag & ISIG);
        EXPECT_FALSE(during.c_lflag & IEXTEN);
        EXPECT_FALSE(during.c_iflag & ICRNL);
        EXPECT_EQ(during.c_cc[VMIN], 1);
        EXPECT_EQ(during.c_cc[VTIME], 0);
        type(bytes);
        if (result.wait_for(HANGGUARD) != std::future_status::ready) {
            ADD_FAILURE() << "no return without Enter";
            hangup();
        }
        return result.get();
    }

    // Closes the keyboard side, which ends a read that is still waiting (with -1), so that a
    // failing test does not hang.
    void hangup() {
        ::close(master);
        master = -1;
    }

    // What the terminal side wrote back to the keyboard side up to now: puts a marker on the
    // output and collects what comes before it.
    std::string echoed() const {
        if (master < 0)
            return "(hung up)";
        EXPECT_EQ(::write(slave, "#", 1), 1);
        std::string out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(HANGGUARD / 1ms)) != 1) {
                ADD_FAILURE() << "the marker never came through";
                return out;
            }
            char c = 0;
            if (::read(master, &c, 1) != 1 || c == '#')
                return out;
            out += c;
        }
    }

    void expectrestored() const {
        termios now{};
        ASSERT_EQ(::tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_lflag, cooked.c_lflag);
        EXPECT_EQ(now.c_iflag, cooked.c_iflag);
        EXPECT_EQ(now.c_oflag, cooked.c_oflag);
        EXPECT_EQ(now.c_cflag, cooked.c_cflag);
        EXPECT_EQ(std::memcmp(now.c_cc, cooked.c_cc, sizeof now.c_cc), 0);
    }

    int master = -1;
    int slave = -1;
    termios cooked{};
};

TEST_F(keypty, ReadKeyByteNeedsNoEnterDoesNotEchoAndRestores) {
    EXPECT_EQ(typeandread(readkeybyte, "a"), 'a');
    EXPECT_EQ(echoed(), "");
    expectrestored();
}

TEST_F(keypty, EnterArrivesAsCarriageReturn) {
    EXPECT_EQ(typeandread(readkeybyte, "\r"), 0x0D);
    EXPECT_EQ(echoed(), "");
    expectrestored();
}

TEST_F(keypty, OneByteIsTakenAndTheRestWaits) {
    EXPECT_EQ(typeandread(readkeybyte, "xy"), 'x');
    expectrestored();
    // The 'y' is already there, so this read returns at once, in raw mode again.
    auto second = std::async(std::launch::async, [&] { return readkeybyte(slave); });
    if (second.wait_for(HANGGUARD) != std::future_status::ready) {
        ADD_FAILURE() << "the waiting byte was not delivered";
        hangup();
    }
    EXPECT_EQ(second.get(), 'y');
    EXPECT_EQ(echoed(), "");
    expectrestored();
}

struct PtyKeyCase {
    const char* name;
    const char* typed;
    int word;
};

void PrintTo(const PtyKeyCase& c, std::ostream* os) {
    *os << c.name << " -> 0x" << std::hex << c.word << std::dec;
}

class keyptywait : public keypty, public ::testing::WithParamInterface<PtyKeyCase> {};

TEST_P(keyptywait, GivesTheKeyWordWithoutEchoAndRestores) {
    const PtyKeyCase& c = GetParam();
    EXPECT_EQ(typeandread([](int fd) { return waitkey(fd); }, c.typed), c.word);
    EXPECT_EQ(echoed(), "");
    expectrestored();
}

// Ctrl-C, Ctrl-Z and Ctrl-\ would be signal keys and Ctrl-V a quoting key in line mode; here
// they are keys like any other.
INSTANTIATE_TEST_SUITE_P(
    Table, keyptywait,
    ::testing::Values(PtyKeyCase{"a", "a", 0x1E61}, PtyKeyCase{"enter", "\r", 0x1C0D},
                      PtyKeyCase{"esc", "\x1b", 0x011B}, PtyKeyCase{"del", "\x7f", 0x0E7F},
                      PtyKeyCase{"ctrl_c", "\x03", 0x2E03}, PtyKeyCase{"ctrl_z", "\x1a", 0x2C1A},
                      PtyKeyCase{"ctrl_backslash", "\x1c", 0x001C},
                      PtyKeyCase{"ctrl_v", "\x16", 0x2F16}),
    [](const ::testing::TestParamInfo<PtyKeyCase>& p) { return std::string(p.param.name); });

// A signal that ends the program during the wait leaves the terminal as it was, and still ends
// the program by that signal.
TEST_F(keypty, ASignalDuringTheWaitRestoresTheTerminal) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(readkeybyte(slave) == -1 ? 1 : 0);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitforraw()) << "the terminal never left line mode";
        ::kill(pid, sig);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "status " << st;
        expectrestored();
    }
}

TEST_F(keypty, WaitKeyOnStandardInputThatIsATerminal) {
    stdinfrom in(slave);
    EXPECT_EQ(typeandread([](int) { return waitkey(); }, "a"), 0x1E61);
    EXPECT_EQ(echoed(), "");
    expectrestored();
}

}  // namespace
}  // namespace incpack
