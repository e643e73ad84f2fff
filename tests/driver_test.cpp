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
#include "launch.h"
#include "scratchdir.h"
#include "steer_data.h"
#include "unprivileged.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;

// The scratch directory of one run, with the names in it other than the ones given.
struct scratch : testing::scratchdir {
    // Only the top level is listed, and a directory counts as an entry too. The order is whatever
    // the directory iterator gives, so callers should test for emptiness and not compare the list
    // as a sequence.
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
    // Built once and shared by reference, so the generator's work is not repeated. Expected
    // messages take their numbers from forced().size(), not from the 60000 asked for here.
    static const std::vector<uint8_t> d = testing::uncodable(60000);
    return d;
}

// The header is 8192 bytes of fill with the payload straight after it: 40 payload bytes give a
// file of 8232. An empty payload gives exactly 8192 bytes, the shortest file that is accepted.
std::vector<uint8_t> withheader(const std::vector<uint8_t>& payload, uint8_t fill = 0x5A) {
    std::vector<uint8_t> f(8192 + payload.size(), fill);
    for (size_t i = 0; i < payload.size(); ++i)
        f[8192 + i] = payload[i];
    return f;
}

using testing::outcome;
using testing::stdinmode;
using testing::stdoutmode;

// Standard input defaults to /dev/null because the program waits for a key at the end of its job;
// end of file ends that wait, so a test that does not care about keys cannot hang.
testing::launch incpackrun(stdinmode in = stdinmode::devnull) {
    testing::launch l;
    l.program = INCPACK_BIN;
    l.in = in;
    return l;
}

outcome runin(const scratch& s, stdinmode in = stdinmode::devnull) {
    return testing::runto(s.dir, incpackrun(in));
}

// The blank after each \xFE is needed twice over: it is part of the output, and it ends the hex
// escape. Without it the F of Filesize or the C of Compression would be read as a further hex
// digit.
const std::string SIZE10 = " \xFE Filesize: 10\n \xFE Compression in progress...";

TEST(Incpack, WorkedExampleEndToEnd) {
    scratch s;
    s.write("s.s", withheader(std::vector<uint8_t>(40, 0)));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The console text is compared byte for byte, spelling included. The compressed size of 4
    // agrees with the four db values checked below; the start value in the dw line is not counted
    // in it.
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
    // Only the opening is compared: SIZE10 stops before the word that ends the compression line,
    // and the sizes after it are left open. If the output is shorter, substr returns what there is
    // and the comparison fails normally.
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
    // 0 is a file that is all header, 1 and 2 are the shortest real payloads, and 3000 is long
    // enough for an ordinary run. The seed n + 1 gives each size its own bytes.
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
        // Reading the start value leaves the newline of the dw line in the stream. This getline
        // takes it, so that the loop below begins at the first db line and not at an empty string,
        // which would fail the prefix check.
        std::getline(text, line);
        while (std::getline(text, line)) {
            ASSERT_EQ(line.substr(0, 3), "db ");
            std::istringstream vals(line.substr(3));
            std::string v;
            while (std::getline(vals, v, ','))
                bytes.push_back(static_cast<uint8_t>(std::stoi(v)));
        }
        // The start value and the db bytes are all the decoder gets, so a match with the payload
        // shows that comp.inc alone is enough to restore it.
        auto back = oracle::consume(static_cast<uint16_t>(start), bytes);
        ASSERT_TRUE(back.ok) << "n = " << n;
        EXPECT_EQ(back.data, payload) << "n = " << n;
    }
}

// ---- bad situations: message, status, and the files afterwards ---------------------------------

TEST(Incpack, BadSituations) {
    // Stands for the result of an earlier run. It has to differ from anything the cases really
    // produce, since the checks below tell "left alone" from "rewritten" by comparing with it.
    const std::string oldinc = "dw 1\ndb 2";
    const std::string fileerror = " File error !\n";
    auto writeerror = [&](const char* reason) { return fileerror + "incpack: comp.inc: " + reason + "\n"; };
    // A sound input for the cases whose fault lies on the output side, so that the run gets as far
    // as writing.
    auto payload = [](const scratch& s) { s.write("s.s", withheader(datagen::textbytes(3000, 9))); };
    struct Case {
        const char* name;
        std::function<void(const scratch&)> prepare;
        int status;
        std::string err;
        bool oldincstays;           // a comp.inc put there before the run is unchanged
        stdinmode in = stdinmode::devnull;
        stdoutmode out = stdoutmode::pipe;
        long fsize = -1;            // a cap on the size of written files: a full disk
        bool unprivileged = false;  // root's rights would hide the fault
    };
    // Two expected messages rest on the same count: the model's total is 288 plus one for each
    // token. Its ceiling of 131071 therefore allows 131071 - 288 = 130783 tokens, and forced(),
    // being all literals, meets its end symbol at a total of size + 288.
    const Case cases[] = {
        {"no s.s", [](const scratch&) {}, 1, fileerror, true},
        {"s.s a directory", [](const scratch& s) { fs::create_directory(s.dir / "s.s"); }, 1, fileerror, true},
        {"s.s a FIFO without a writer",  // must not wait for one
         [](const scratch& s) { ASSERT_EQ(::mkfifo((s.dir / "s.s").c_str(), 0644), 0); }, 1, fileerror, true},
        {"s.s a character device", [](const scratch& s) { fs::create_symlink("/dev/zero", s.dir / "s.s"); }, 1,
         fileerror, true},
        {"empty s.s", [](const scratch& s) { s.write("s.s", {}); }, 1,
         "incpack: s.s is 0 bytes, shorter than its 8192-byte header\n", true},
        {"8191 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8191, 1)); }, 1,
         "incpack: s.s is 8191 bytes, shorter than its 8192-byte header\n", true},
        {"a sparse s.s over 2 GiB",
         [](const scratch& s) {
             // The file is created empty and then stretched, so no 2 GiB of data is written. The
             // size is 2^31 + 100 = 2147483748, just past the limit of 2^31 - 1; the shift is done
             // in 64 bits because it would overflow an int.
             s.write("s.s", {});
             fs::resize_file(s.dir / "s.s", (uint64_t{1} << 31) + 100);
         },
         1, "incpack: s.s is 2147483748 bytes, too large to hold (at most 2147483647)\n", true},
        {"more payload than the format codes",
         [](const scratch& s) {
             s.write("s.s", {});
             // One payload byte more than the 35442193 the format can code. The whole file is
             // 35450386 bytes, far below the 2 GiB limit, so it is the format's limit that refuses
             // it.
             fs::resize_file(s.dir / "s.s", 8192 + 35442194);
         },
         1, "incpack: s.s holds 35442194 bytes after its header; the format can code at most 35442193\n", true},
        {"a symbol no parse can code",
         [](const scratch& s) { s.write("s.s", withheader(forced())); }, 1,
         "incpack: symbol 256 (the end) at byte " + std::to_string(forced().size()) + " of " +
             std::to_string(forced().size()) + " has an empty interval at total " +
             std::to_string(forced().size() + 288) + ", and no nearby parse avoids it; nothing written\n",
         true},
        {"more tokens than the total can count",
         [](const scratch& s) { s.write("s.s", withheader(datagen::randombytes(134000, 3))); }, 1,
         "incpack: the input needs more than 130783 tokens: at byte 131734 of 134000 the model's total "
         "would pass 131071; nothing written\n",
         true},
        {"comp.inc a directory",
         [](const scratch& s) {
             s.write("s.s", withheader({1, 2, 3}));
             fs::create_directory(s.dir / "comp.inc");
         },
         1, writeerror("Is a directory"), false},
        {"comp.inc on a full disk", payload, 1, writeerror("File too large"), true, stdinmode::devnull,
         stdoutmode::pipe, 1000},
        {"the report to a full disk", payload, 1,
         "incpack: the report could not be written: No space left on device\n", false, stdinmode::devnull,
         stdoutmode::devfull},
        {"no standard output", payload, 1, "incpack: the report could not be written: Bad file descriptor\n",
         false, stdinmode::devnull, stdoutmode::closed},
        {"8192 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8192, 1)); }, 0, "", false,
         stdinmode::closed},
        {"8193 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8193, 1)); }, 0, "", false,
         stdinmode::closed},
        {"8194 bytes", [](const scratch& s) { s.write("s.s", std::vector<uint8_t>(8194, 1)); }, 0, "", false,
         stdinmode::closed},
        // Last: they skip the rest of the test where no unprivileged user can run them.
        {"s.s unreadable",
         [](const scratch& s) {
             s.write("s.s", withheader({1, 2, 3}));
             fs::permissions(s.dir / "s.s", fs::perms::none);
         },
         1, fileerror, true, stdinmode::devnull, stdoutmode::pipe, -1, true},
        {"the directory not writable",
         [&](const scratch& s) {
             payload(s);
             // The old comp.inc must be put here, before the directory loses its write permission;
             // the loop's own write comes after prepare and could no longer create the file.
             s.write("comp.inc", {oldinc.begin(), oldinc.end()});
             fs::permissions(s.dir, fs::perms::owner_read | fs::perms::owner_exec);
         },
         1, writeerror("Permission denied"), true, stdinmode::devnull, stdoutmode::pipe, -1, true},
        {"a read-only comp.inc of another owner",
         [&](const scratch& s) {
             payload(s);
             s.write("comp.inc", {oldinc.begin(), oldinc.end()});
             fs::permissions(s.dir / "comp.inc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         1, writeerror("Permission denied"), true, stdinmode::devnull, stdoutmode::pipe, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch s;
        // A copy for each case, because unprivilegedready gets a pointer to it and may change
        // which path is launched.
        std::string program = INCPACK_BIN;
        if (c.unprivileged) {
            // An empty reason means the case can run. GTEST_SKIP returns from the whole test and
            // not just from this turn of the loop, so any case placed after an unprivileged one
            // could be lost with it.
            if (const std::string why = testing::unprivilegedready(s.dir, &program); !why.empty())
                GTEST_SKIP() << why;
        }
        c.prepare(s);
        // True when prepare left no comp.inc, in which case the old text is put there now. A file
        // or directory that prepare made under that name is kept as it is.
        const bool hadinc = !s.exists("comp.inc");
        if (hadinc)
            s.write("comp.inc", {oldinc.begin(), oldinc.end()});
        testing::launch l = incpackrun(c.in);
        l.program = program;
        l.out = c.out;
        l.fsize = c.fsize;
        l.unprivileged = c.unprivileged;
        const outcome r = testing::runto(s.dir, l);
        // Gives back the owner's rights that a case may have taken from the directory; without
        // write permission its entries could not be removed afterwards.
        fs::permissions(s.dir, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.oldincstays) {
            EXPECT_EQ(s.read("comp.inc"), oldinc);
        }
        // Covers successful runs and those where only the report failed: comp.inc is replaced
        // although the status is 1. The case with a directory named comp.inc meets neither this
        // condition nor the one above, so its content is not read.
        if (c.status == 0 || c.out != stdoutmode::pipe) {
            EXPECT_NE(s.read("comp.inc"), oldinc) << "comp.inc is written all the same";
        }
        EXPECT_TRUE(s.others({"s.s", "comp.inc"}).empty()) << "a temporary file was left";
    }
}

TEST(Incpack, ARefusedInputEndsTheCompressionLine) {
    scratch s;
    s.write("s.s", withheader(forced()));
    outcome r = runin(s);
    EXPECT_EQ(r.status, 1);
    // The console line is already open when the input is refused, so it must be closed with
    // "failed." on standard output; the reason goes to standard error.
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
    // start() returns while the program is still running, with p.keyfd as the writing end of its
    // standard input. Nothing is written to it yet, so a read there blocks.
    testing::running p = testing::start(s.dir, incpackrun(stdinmode::pipe));
    // The job is done long before the key comes; the program must still be waiting.
    for (int i = 0; i < 100 && !s.exists("comp.inc"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above waits at most 100 * 20 ms = 2 s for comp.inc to appear. This further pause
    // gives a program that does not wait for a key the time to exit, so that the check below would
    // catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int st = 0;
    // With WNOHANG, waitpid returns 0 as long as the child is running and its pid once it has
    // ended.
    EXPECT_EQ(::waitpid(p.pid, &st, WNOHANG), 0) << "ended without a key";
    ASSERT_EQ(::write(p.keyfd, "x", 1), 1);
    outcome r = testing::finish(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(s.exists("comp.inc"));
}

TEST(Incpack, NoKeyToComeEndsAtOnce) {
    // The two ways a key can fail to come: /dev/null reports end of file at once, and reading a
    // closed descriptor is an error. Neither may block or change the status.
    for (stdinmode in : {stdinmode::devnull, stdinmode::closed}) {
        scratch s;
        s.write("s.s", withheader(datagen::textbytes(100, 6)));
        outcome r = runin(s, in);  // would hang here if the wait blocked
        EXPECT_EQ(r.status, 0);
    }
}

// ---- the run, reached between the phases --------------------------------------------------------

struct inscratch {
    // run() takes no directory and works on s.s and comp.inc in the current one, so the whole
    // process moves there. The order matters: was is read before the constructor's body changes
    // directory, and the destructor's body moves back before s is destroyed.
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
    // The third member stands in for the key wait. Counting the calls shows whether run() would
    // have waited, without blocking the test.
    runio io{out, err, [&] { ++keys; }};
    // Flips the top bit of payload byte 20 after the streams are coded and before they are
    // checked. The decoder still yields the original byte, so the comparison fails at position 20,
    // with the 20 bytes 0 to 19 counted as decoded.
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
    // This writer touches nothing and reports a full disk, so the old file can only change if
    // run() itself alters it outside the writer.
    io.write = [](const std::string&, const std::string&) { return writeresult{ENOSPC, false}; };
    EXPECT_EQ(run(io), 1);
    EXPECT_EQ(err.str(), " File error !\nincpack: comp.inc: No space left on device\n");
    // The key wait also follows a failed write, since the job had begun by then.
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(w.s.read("comp.inc"), "old");
}

TEST(Run, ErrorsBeforeTheJobDoNotWaitForAKey) {
    inscratch w;
    std::ostringstream out, err;
    int keys = 0;
    runio io{out, err, [&] { ++keys; }};
    // The directory is empty, so the run fails on opening s.s: it ends before the first console
    // line and before the key wait.
    EXPECT_EQ(run(io), 1);
    EXPECT_EQ(err.str(), " File error !\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(keys, 0);
}

}  // namespace
}  // namespace incpack
