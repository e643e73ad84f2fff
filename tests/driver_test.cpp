// The program as a user runs it: the real incpack binary in a scratch directory, and the run
// itself (driver/run.h) where a test must reach between the phases or fail the writer.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "oracle/consumer.h"
#include "datagen/datagen.h"
#include "scratchdir.h"
#include "steer_data.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;

// The scratch directory of one run, with the names in it other than the ones given.
struct scratch : testing::scratchdir {
    std::vector<std::string> others(std::initializer_list<std::string> known) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (std::find(known.begin(), known.end(), n) == known.end())
                out.push_back(n);
        }
        return out;
    }
};

// A payload whose one parse (no pair of bytes repeats, so all literals) cannot code the end
// symbol: no encoder can code it.
const std::vector<uint8_t>& forced() {
    static const std::vector<uint8_t> d = testing::uncodable(60000);
    return d;
}

std::vector<uint8_t> withheader(const std::vector<uint8_t>& payload, uint8_t fill = 0x5A) {
    std::vector<uint8_t> f(8192 + payload.size(), fill);
    for (size_t i = 0; i < payload.size(); ++i)
        f[8192 + i] = payload[i];
    return f;
}

enum class stdinmode { devnull, closed, pipe };

struct outcome {
    int status = -1;
    std::string out, err;
};

std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(got));
    return s;
}

// Starts incpack in dir; with stdinmode::pipe the caller gets the write end in *keyfd.
// fsize, when not negative, caps the size of any file the program writes (RLIMIT_FSIZE): a
// write past it fails as on a full disk.
pid_t start(const fs::path& dir, stdinmode in, int* outfd, int* errfd, int* keyfd,
            const std::vector<std::string>& args = {}, long fsize = -1) {
    int o[2], e[2], k[2] = {-1, -1};
    EXPECT_EQ(::pipe(o), 0);
    EXPECT_EQ(::pipe(e), 0);
    if (in == stdinmode::pipe) {
        EXPECT_EQ(::pipe(k), 0);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::dup2(o[1], 1);
        ::dup2(e[1], 2);
        if (in == stdinmode::devnull) {
            int nul = ::open("/dev/null", O_RDONLY);
            ::dup2(nul, 0);
        } else if (in == stdinmode::closed) {
            ::close(0);
        } else {
            ::dup2(k[0], 0);
        }
        for (int fd = 3; fd < 64; ++fd)
            ::close(fd);
        if (fsize >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the cap then fails with EFBIG
            const rlimit lim{static_cast<rlim_t>(fsize), static_cast<rlim_t>(fsize)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv{const_cast<char*>(INCPACK_BIN)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(INCPACK_BIN, argv.data());
        ::_exit(127);
    }
    ::close(o[1]);
    ::close(e[1]);
    *outfd = o[0];
    *errfd = e[0];
    if (in == stdinmode::pipe) {
        ::close(k[0]);
        *keyfd = k[1];
    }
    return pid;
}

outcome finish(pid_t pid, int outfd, int errfd) {
    outcome r;
    std::string err;
    std::thread t([&] { err = drain(errfd); });
    r.out = drain(outfd);
    t.join();
    r.err = err;
    ::close(outfd);
    ::close(errfd);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

outcome runin(const scratch& s, stdinmode in = stdinmode::devnull, const std::vector<std::string>& args = {},
              long fsize = -1) {
    int o, e, k;
    pid_t pid = start(s.dir, in, &o, &e, &k, args, fsize);
    return finish(pid, o, e);
}

const std::string SIZE10 = " \xFE Filesize: 10\n \xFE Compression in progress...";

TEST(Incpack, WorkedExampleEndToEnd) {
    scratch s;
    s.write("s.s", withheader(std::vector<uint8_t>(40, 0)));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              " \xFE Filesize: 40\n \xFE Compression in progress...done.\n"
              " \xFE Decompress, check, merge bit streams...done.\n"
              "   Decoded size: 40\n   Copmressed data size: 4\n");
    EXPECT_EQ(s.read("comp.inc"), "dw 111\ndb 227,121,142,0");
    EXPECT_TRUE(s.others({"s.s", "comp.inc"}).empty());
}

TEST(Incpack, TenBytesShowTheSizeAndTheCompressionLine) {
    scratch s;
    s.write("s.s", withheader(datagen::textbytes(10, 1)));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, SIZE10.size()), SIZE10);
}

TEST(Incpack, OnlyThePayloadReachesTheOutput) {
    // Two files that differ only in their header give the same console and the same comp.inc.
    const std::vector<uint8_t> payload = datagen::textbytes(5000, 3);
    scratch a, b;
    a.write("s.s", withheader(payload, 0x00));
    b.write("s.s", withheader(payload, 0xFF));
    outcome ra = runin(a), rb = runin(b);
    EXPECT_EQ(ra.status, 0);
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_EQ(a.read("comp.inc"), b.read("comp.inc"));
}

TEST(Incpack, SmallPayloadsAreDecodedBack) {
    for (uint32_t n : {0u, 1u, 2u, 3000u}) {
        scratch s;
        const std::vector<uint8_t> payload = datagen::randombytes(n, n + 1);
        s.write("s.s", withheader(payload));
        outcome r = runin(s);
        ASSERT_EQ(r.status, 0) << r.err;
        // Parse the file back: "dw S\n" then the db values.
        std::istringstream text(s.read("comp.inc"));
        std::string dw;
        unsigned start = 0;
        text >> dw >> start;
        std::vector<uint8_t> bytes;
        std::string line;
        std::getline(text, line);
        while (std::getline(text, line)) {
            ASSERT_EQ(line.substr(0, 3), "db ");
            std::istringstream vals(line.substr(3));
            std::string v;
            while (std::getline(vals, v, ','))
                bytes.push_back(static_cast<uint8_t>(std::stoi(v)));
        }
        auto back = oracle::consume(static_cast<uint16_t>(start), bytes);
        ASSERT_TRUE(back.ok) << "n = " << n;
        EXPECT_EQ(back.data, payload) << "n = " << n;
    }
}

TEST(Incpack, ArgumentsHaveNoEffect) {
    scratch a, b;
    a.write("s.s", withheader(datagen::textbytes(2000, 4)));
    b.write("s.s", withheader(datagen::textbytes(2000, 4)));
    outcome ra = runin(a), rb = runin(b, stdinmode::devnull, {"-o", "other.inc", "--help", "x.s"});
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_EQ(ra.err, rb.err);
    EXPECT_EQ(a.read("comp.inc"), b.read("comp.inc"));
    EXPECT_TRUE(b.others({"s.s", "comp.inc"}).empty());
}

// ---- bad situations: message, status, and the files afterwards ---------------------------------

TEST(Incpack, BadSituations) {
    const std::string oldinc = "dw 1\ndb 2";
    struct Case {
        const char* name;
        std::function<void(const scratch&)> prepare;
        stdinmode in;
        int status;
        std::string err;
        bool oldincstays;      // a comp.inc put there before the run is unchanged
        long fsize = -1;       // a cap on the size of written files: a full disk
    };
    const Case cases[] = {
        {"no s.s", [](const scratch&) {}, stdinmode::devnull, 1, " File error !\n", true},
        {"s.s a directory", [](const scratch& s) { fs::create_directory(s.dir / "s.s"); },
         stdinmode::devnull, 1, " File error !\n", true},
        {"s.s unreadable",
         [](const scratch& s) {
             s.write("s.s", withheader({1, 2, 3}));
             fs::permissions(s.dir / "s.s", fs::perms::none);
         },
         stdinmode::devnull, -1, "", true},
        {"empty s.s", [](const scratch& s) { s.write("s.s", {}); }, stdinmode::devnull, 1,
         "incpack: s.s is 0 bytes, shorter than its 8192-byte header\n", true},
        {"8191 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8191, 1)); },
         stdinmode::devnull, 1, "incpack: s.s is 8191 bytes, shorter than its 8192-byte header\n", true},
        {"a sparse s.s over 2 GiB",
         [](const scratch& s) {
             s.write("s.s", {});
             fs::resize_file(s.dir / "s.s", (uint64_t{1} << 31) + 100);
         },
         stdinmode::devnull, 1, "incpack: s.s is 2147483748 bytes, too large to hold (at most 2147483647)\n",
         true},
        {"more payload than the format codes",
         [](const scratch& s) {
             s.write("s.s", {});
             fs::resize_file(s.dir / "s.s", 8192 + 35442194);
         },
         stdinmode::devnull, 1,
         "incpack: s.s holds 35442194 bytes after its header; the format can code at most 35442193\n", true},
        {"a symbol no parse can code",
         [](const scratch& s) { s.write("s.s", withheader(forced())); },
         stdinmode::devnull, 1,
         "incpack: symbol 256 (the end) at byte " + std::to_string(forced().size()) + " of " +
             std::to_string(forced().size()) + " has an empty interval at total " +
             std::to_string(forced().size() + 288) + ", and no nearby parse avoids it; nothing written\n",
         true},
        {"more tokens than the total can count",
         [](const scratch& s) { s.write("s.s", withheader(datagen::randombytes(134000, 3))); },
         stdinmode::devnull, 1,
         "incpack: the input needs more than 130783 tokens: at byte 131734 of 134000 the model's total "
         "would pass 131071; nothing written\n",
         true},
        {"comp.inc a directory", [](const scratch& s) {
             s.write("s.s", withheader({1, 2, 3}));
             fs::create_directory(s.dir / "comp.inc");
         },
         stdinmode::devnull, 1, " File error !\n", false},
        {"comp.inc on a full disk",
         [](const scratch& s) { s.write("s.s", withheader(datagen::textbytes(20000, 9))); },
         stdinmode::devnull, 1, " File error !\n", true, 1000},
        {"8192 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8192, 1)); },
         stdinmode::closed, 0, "", false},
        {"8193 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8193, 1)); },
         stdinmode::closed, 0, "", false},
        {"8194 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8194, 1)); },
         stdinmode::closed, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch s;
        c.prepare(s);
        const bool hadinc = !s.exists("comp.inc");
        if (hadinc)
            s.write("comp.inc", {oldinc.begin(), oldinc.end()});
        if (c.status == -1) {
            if (::geteuid() == 0)
                continue;  // root reads any file
            outcome r = runin(s, c.in);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, " File error !\n");
            continue;
        }
        outcome r = runin(s, c.in, {}, c.fsize);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.oldincstays && hadinc) {
            EXPECT_EQ(s.read("comp.inc"), oldinc);
        }
        if (c.status == 0) {
            EXPECT_NE(s.read("comp.inc"), oldinc);
        }
        EXPECT_TRUE(s.others({"s.s", "comp.inc"}).empty()) << "a temporary file was left";
    }
}

TEST(Incpack, ARefusedInputEndsTheCompressionLine) {
    scratch s;
    s.write("s.s", withheader(forced()));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " \xFE Filesize: " + std::to_string(forced().size()) +
                         "\n \xFE Compression in progress...failed.\n");
    EXPECT_FALSE(s.exists("comp.inc"));
}

TEST(Incpack, AnInputTheGreedyParseCannotCodeIsPackedExactly) {
    // Random bytes whose greedy parse meets an empty interval at byte 32306: a nearby parse is
    // coded, verified and written as for any run.
    scratch s;
    const std::vector<uint8_t> payload = datagen::randombytes(65536, 2024);
    s.write("s.s", withheader(payload));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    ASSERT_TRUE(s.exists("comp.inc"));
    EXPECT_NE(r.out.find("   Decoded size: 65536\n"), std::string::npos) << r.out;
}

// ---- the key wait -----------------------------------------------------------------------------

TEST(Incpack, WaitsForAKeyOnAPipe) {
    scratch s;
    s.write("s.s", withheader(datagen::textbytes(100, 5)));
    int o, e, k;
    pid_t pid = start(s.dir, stdinmode::pipe, &o, &e, &k);
    // The job is done long before the key comes; the program must still be waiting.
    for (int i = 0; i < 100 && !s.exists("comp.inc"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int st = 0;
    EXPECT_EQ(::waitpid(pid, &st, WNOHANG), 0) << "ended without a key";
    ASSERT_EQ(::write(k, "x", 1), 1);
    ::close(k);
    outcome r = finish(pid, o, e);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(s.exists("comp.inc"));
}

TEST(Incpack, NoKeyToComeEndsAtOnce) {
    for (stdinmode in : {stdinmode::devnull, stdinmode::closed}) {
        scratch s;
        s.write("s.s", withheader(datagen::textbytes(100, 6)));
        outcome r = runin(s, in);  // would hang here if the wait blocked
        EXPECT_EQ(r.status, 0);
    }
}

// ---- the run, reached between the phases --------------------------------------------------------

struct inscratch {
    scratch s;
    fs::path was = fs::current_path();
    inscratch() { fs::current_path(s.dir); }
    ~inscratch() { fs::current_path(was); }
};

TEST(Run, ABreakStillWritesCompIncWaitsAndFails) {
    inscratch w;
    w.s.write("s.s", withheader(datagen::randombytes(64, 7)));
    std::ostringstream out, err;
    int keys = 0;
    runio io{out, err, [&] { ++keys; }};
    io.between = [](uint8_t* data, uint32_t) { data[20] ^= 0x80; };
    EXPECT_EQ(run(io), 1);
    EXPECT_EQ(keys, 1);
    EXPECT_NE(out.str().find("merge bit streams...Symbol break! - pos: 20\ndone.\n   Decoded size: 20\n"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(w.s.exists("comp.inc"));
    EXPECT_EQ(err.str(), "");
}

TEST(Run, AFailedWriteIsAFileErrorAndKeepsTheOldFile) {
    inscratch w;
    w.s.write("s.s", withheader(datagen::randombytes(64, 8)));
    w.s.write("comp.inc", {'o', 'l', 'd'});
    std::ostringstream out, err;
    int keys = 0;
    runio io{out, err, [&] { ++keys; }};
    io.write = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(run(io), 1);
    EXPECT_EQ(err.str(), " File error !\n");
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(w.s.read("comp.inc"), "old");
}

TEST(Run, ErrorsBeforeTheJobDoNotWaitForAKey) {
    inscratch w;
    std::ostringstream out, err;
    int keys = 0;
    runio io{out, err, [&] { ++keys; }};
    EXPECT_EQ(run(io), 1);
    EXPECT_EQ(err.str(), " File error !\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(keys, 0);
}

}  // namespace
}  // namespace incpack
