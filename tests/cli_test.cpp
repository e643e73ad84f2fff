// incpack's command line through the real binary: every form, "-" both ways, pipes and FIFOs as
// INPUT, --skip at its edges, missing and unwritable files, usage errors, and the classic run
// unchanged on the bundled example. In process: the option parser, and a self-check
// difference, which in this form writes nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com/comfile.h"
#include "datagen/datagen.h"
#include "decoders/inctext.h"
#include "decoders/unpack.h"
#include "driver/options.h"
#include "driver/run.h"
#include "launch.h"
#include "scratchdir.h"
#include "steer_data.h"
#include "unprivileged.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;
using testing::outcome;
using testing::readfile;
using testing::stdinmode;
using testing::stdoutmode;

// Each char is converted to uint8_t by value modulo 256, so "\xFE" becomes 254 even where char is
// signed. The length comes from the iterators, so zero bytes inside the string are kept.
std::vector<uint8_t> bytesof(const std::string& s) {
    return {s.begin(), s.end()};
}

// The bundled example, and what the classic run made of it before the command line existed.
const std::string EXAMPLE = readfile(fs::path(INCPACK_SOURCE_DIR) / "examples" / "s.s");
// The classic run packs what follows the first 8192 bytes of s.s, so "--skip 8192 s.s" and a plain
// data.bin holding PAYLOAD must give the same output. An EXAMPLE shorter than 8192 bytes would
// make substr throw before any test starts.
const std::string PAYLOAD = EXAMPLE.substr(8192);
const std::string CLASSICINC = readfile(fs::path(INCPACK_SOURCE_DIR) / "tests" / "expected" / "s.s.comp.inc");
const std::string CLASSICREPORT = readfile(fs::path(INCPACK_SOURCE_DIR) / "tests" / "expected" / "s.s.console");
const std::string HINT = "Try 'incpack --help' for more information.\n";
// The size line alone. The cases append "*" to it, so the rest of an empty input's report is not
// compared.
const std::string EMPTYREPORT = " \xFE Filesize: 0\n";
const std::string EMPTYINC = "dw 29127\ndb 0";  // SYM_END alone

// Checks the fixtures themselves, since most cases below compare against them: the expected
// include text must decode to PAYLOAD, and the expected console text must begin with PAYLOAD's
// size. The prefix is 20 bytes long: 18 up to and including the first line end, then a blank and
// \xFE.
TEST(Cli, TheExpectedFilesAreTheExample) {
    ASSERT_EQ(PAYLOAD.size(), 2155u);
    const unpacked u = unpacktext(CLASSICINC);
    ASSERT_TRUE(u.ok) << u.message;
    EXPECT_EQ(std::string(u.data.begin(), u.data.end()), PAYLOAD);
    EXPECT_EQ(CLASSICREPORT.substr(0, 20), " \xFE Filesize: 2155\n \xFE");
}

// One run of the program and what must hold afterwards. It is an aggregate filled by position: a
// row may stop after err and take the defaults, but a row that sets a late field has to spell out
// the ones before it with {}. A field inserted in the middle therefore shifts every longer row.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // The cases whose standard output is a full device or closed leave this unset and judge the
    // run by its status and standard error.
    std::optional<std::string> out;  // nullopt: not checked here
    // An empty string demands that nothing was written; a lone "*" accepts anything, nothing
    // included.
    std::string err;                 // exact; a trailing '*' matches any rest
    // Each name must exist with exactly this content, and it also counts as allowed in the
    // directory listing. Naming an input file here checks that the run left it alone.
    std::vector<std::pair<std::string, std::string>> files = {};  // name, content afterwards
    // An empty string cannot ask for an empty pipe: it selects /dev/null.
    std::string input = {};          // fed through a pipe as standard input (else /dev/null)
    // Runs after s.s and data.bin are in place and before the directory is listed, so it can link
    // to or change those files, and what it creates is not taken for the program's output.
    std::function<void(const testing::scratchdir&)> prepare = {};
    stdoutmode out2 = stdoutmode::pipe;
    bool unprivileged = false;       // root's rights would hide the fault
    // Names that must not exist after the run, so that a failure says which output a refused run
    // left behind.
    std::vector<std::string> absent = {};
};

// A trailing '*' turns the comparison into a prefix test. With EMPTYREPORT + "*" the first 15
// characters are compared and the rest is ignored. If got is shorter than the prefix, substr
// returns all of it and the test fails as it should. No exact expectation can end in '*'.
void expectmatch(const std::string& got, const std::string& want) {
    if (!want.empty() && want.back() == '*')
        EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << got;
    else
        EXPECT_EQ(got, want);
}

// Lists the top level only, with directories as plain names; a file inside "sub" has to be checked
// through Case::files. A set is used because directory_iterator gives no fixed order.
std::set<std::string> names(const testing::scratchdir& s) {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(s.dir))
        n.insert(e.path().filename().string());
    return n;
}

// Runs each case in a scratch directory of its own, so no case sees another's files. The order is:
// set up, list the directory, run, compare, list again. The second listing may differ from the
// first only by the names in Case::files, which catches leftover temporary files without knowing
// what they are called.
void runcases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The loop shares its EXPECT lines among all cases, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(c.name);
        testing::scratchdir s;
        std::string program = INCPACK_BIN;
        if (c.unprivileged) {
            // The check gets the address of program and may change it, so l.program must be set
            // after this point. A non-empty answer is the reason to skip, and GTEST_SKIP returns
            // from runcases, dropping the cases that follow as well. In FailuresSayWhichFileAndWhy
            // the two unprivileged cases stand last, so a skip loses only them.
            if (const std::string why = testing::unprivilegedready(s.dir, &program); !why.empty())
                GTEST_SKIP() << why;
        }
        s.write("s.s", bytesof(EXAMPLE));
        s.write("data.bin", bytesof(PAYLOAD));
        // A row without a prepare step holds an empty std::function, and calling that would throw.
        if (c.prepare)
            c.prepare(s);
        // Has to come after prepare; otherwise the links and directories made there would count as
        // files the program left.
        const std::set<std::string> before = names(s);
        testing::launch l;
        l.program = program;
        l.args = c.args;
        l.in = c.input.empty() ? stdinmode::devnull : stdinmode::pipe;
        l.out = c.out2;
        l.unprivileged = c.unprivileged;
        const outcome r = testing::runto(s.dir, l, c.input);
        EXPECT_EQ(r.status, c.status);
        if (c.out) {
            expectmatch(r.out, *c.out);
        }
        expectmatch(r.err, c.err);
        for (const auto& [name, content] : c.files) {
            EXPECT_TRUE(s.exists(name)) << name;
            EXPECT_EQ(s.read(name), content) << name;
        }
        for (const std::string& name : c.absent)
            EXPECT_FALSE(s.exists(name)) << name << " was written";
        std::set<std::string> expected = before;
        // Only the first part of the path is added, because names() does not look into
        // directories: "sub/x.inc" gives "sub", "x.inc" gives itself. A name that was there before
        // changes nothing in the set.
        for (const auto& [name, content] : c.files)
            expected.insert(fs::path(name).begin()->string());
        // Equality works both ways: a run that removed an input or a link fails here too.
        EXPECT_EQ(names(s), expected) << "a file too many (a temporary one?)";
    }
}

// With no arguments the program finds s.s in its working directory, where runcases put it, and
// writes comp.inc. The second row asks for the same work by explicit arguments, so the bytes must
// match but comp.inc must not appear.
TEST(Cli, TheClassicRunIsUnchanged) {
    runcases({
        {"no arguments", {}, 0, CLASSICREPORT, "", {{"comp.inc", CLASSICINC}}},
        {"--skip 8192 s.s out.inc is the classic run without the key wait", {"--skip", "8192", "s.s", "out.inc"}, 0,
         CLASSICREPORT, "", {{"out.inc", CLASSICINC}}, {}, {}, stdoutmode::pipe, false, {"comp.inc"}},
    });
}

// Nearly every row packs the same 2155 bytes, so the expected text stays the same while the route
// in and out changes. What moves is the report: it goes to standard output when OUTPUT is a file,
// and to standard error when standard output carries the include text, so that the two never mix.
TEST(Cli, InputAndOutputForms) {
    // ASSERT_EQ leaves only this lambda, not the test: after a failed mkfifo the case still runs,
    // with the failure already recorded.
    auto fifo = [](const testing::scratchdir& s) { ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0600), 0); };
    runcases({
        {"INPUT: the output is INPUT.inc", {"data.bin"}, 0, CLASSICREPORT, "", {{"data.bin.inc", CLASSICINC}}},
        {"INPUT OUTPUT", {"data.bin", "x.inc"}, 0, CLASSICREPORT, "", {{"x.inc", CLASSICINC}}},
        {"options after the operands", {"data.bin", "x.inc", "-q"}, 0, "", "", {{"x.inc", CLASSICINC}}},
        {"-- ends the options", {"-q", "--", "data.bin", "x.inc"}, 0, "", "", {{"x.inc", CLASSICINC}}},
        {"OUTPUT in another directory",
         {"data.bin", "sub/x.inc"},
         0,
         CLASSICREPORT,
         "",
         {{"sub/x.inc", CLASSICINC}},
         {},
         [](const testing::scratchdir& s) { fs::create_directory(s.dir / "sub"); }},
        {"a long OUTPUT name", {"data.bin", std::string(NAME_MAX, 'o')}, 0, CLASSICREPORT, "",
         {{std::string(NAME_MAX, 'o'), CLASSICINC}}},
        {"an old OUTPUT is replaced", {"data.bin", "x.inc"}, 0, CLASSICREPORT, "", {{"x.inc", CLASSICINC}}, {},
         [](const testing::scratchdir& s) { s.write("x.inc", bytesof("dw 1\ndb 2")); }},
        {"- reads standard input and writes standard output, the report on standard error", {"-"}, 0,
         CLASSICINC, CLASSICREPORT, {}, PAYLOAD},
        {"- - is the same", {"-", "-"}, 0, CLASSICINC, CLASSICREPORT, {}, PAYLOAD},
        {"INPUT -", {"data.bin", "-"}, 0, CLASSICINC, CLASSICREPORT},
        {"- OUTPUT", {"-", "x.inc"}, 0, CLASSICREPORT, "", {{"x.inc", CLASSICINC}}, PAYLOAD},
        {"--skip on a pipe", {"--skip", "8192", "-"}, 0, CLASSICINC, CLASSICREPORT, {}, EXAMPLE},
        {"a pipe named as a file", {"--skip=8192", "/dev/stdin", "x.inc"}, 0, CLASSICREPORT, "",
         {{"x.inc", CLASSICINC}}, EXAMPLE},
        {"-q prints no report", {"-q", "data.bin"}, 0, "", "", {{"data.bin.inc", CLASSICINC}}},
        {"--quiet with standard output", {"--quiet", "data.bin", "-"}, 0, CLASSICINC, ""},
        {"a FIFO as INPUT, its writer coming later",
         {"fifo", "x.inc"},
         0,
         CLASSICREPORT,
         "",
         {{"x.inc", CLASSICINC}},
         {},
         [fifo](const testing::scratchdir& s) {
             // The FIFO has to exist before the writer opens the name; an ofstream that came first
             // would create an ordinary file there.
             fifo(s);
             // Opening a FIFO for writing blocks until a reader opens it, and the reader is the
             // program that runcases starts only after this function returns. The write therefore
             // needs its own thread, detached so that nothing here waits for it. The path is
             // captured by value, as the thread outlives this call.
             std::thread([p = s.dir / "fifo"] { std::ofstream(p, std::ios::binary) << PAYLOAD; }).detach();
         }},
    });
}

// OUTPUT is never INPUT, also through a symbolic or a hard link: refused, nothing changed. A
// symbolic link as OUTPUT is written through (its target replaced, the link kept); a hard link
// is split (OUTPUT gets a new file, the other name keeps the old one).
TEST(Cli, OutputIsNeverInputAndLinksAreWrittenThrough) {
    // Gives back a prepare step. The target is stored in the link as written and resolved from the
    // link's own directory, so "data.bin" means the one in the scratch directory. It need not
    // exist, which the dangling case relies on.
    const auto symlink = [](const char* target, const char* name) {
        return [=](const testing::scratchdir& s) { fs::create_symlink(target, s.dir / name); };
    };
    // Unlike a symbolic link, a hard link is resolved at once and needs an existing file, so the
    // target is given with its directory.
    const auto hardlink = [](const char* target, const char* name) {
        return [=](const testing::scratchdir& s) { fs::create_hard_link(s.dir / target, s.dir / name); };
    };
    const std::string refused = "incpack: OUT: the same file as INPUT data.bin; nothing written\n";
    // Puts the case's OUTPUT name into the pattern. "incpack: OUT" is 12 characters long, so
    // substr(12) starts at the colon: refusal("link") gives "incpack: link: the same file as INPUT
    // data.bin; nothing written".
    const auto refusal = [&](const std::string& out) { return "incpack: " + out + refused.substr(12); };
    // The refusals expect an empty standard output: the check comes before any report line, not
    // after the packing. The last row names one device twice; it is the same node, but the run is
    // expected to succeed with 0 bytes read.
    runcases({
        {"OUTPUT is INPUT", {"data.bin", "data.bin"}, 1, "", refusal("data.bin"), {{"data.bin", PAYLOAD}}},
        {"OUTPUT a symbolic link to INPUT", {"data.bin", "link"}, 1, "", refusal("link"), {{"data.bin", PAYLOAD}}, {},
         symlink("data.bin", "link")},
        {"the default OUTPUT a symbolic link to INPUT", {"data.bin"}, 1, "", refusal("data.bin.inc"),
         {{"data.bin", PAYLOAD}}, {}, symlink("data.bin", "data.bin.inc")},
        {"OUTPUT a hard link of INPUT", {"--binary", "data.bin", "hard"}, 1, "", refusal("hard"),
         {{"data.bin", PAYLOAD}, {"hard", PAYLOAD}}, {}, hardlink("data.bin", "hard")},
        {"INPUT a symbolic link to OUTPUT", {"link", "data.bin"}, 1, "",
         "incpack: data.bin: the same file as INPUT link; nothing written\n", {{"data.bin", PAYLOAD}}, {},
         symlink("data.bin", "link")},
        {"a symbolic link as OUTPUT is written through", {"data.bin", "link"}, 0, CLASSICREPORT, "",
         {{"sub/x.inc", CLASSICINC}, {"link", CLASSICINC}}, {},
         [](const testing::scratchdir& s) {
             // The link leads into another directory and to a file with old content. If the
             // program replaced the link instead of writing through it, "link" would read
             // correctly but sub/x.inc would still say "old", so both names are checked.
             fs::create_directory(s.dir / "sub");
             s.write("sub/x.inc", bytesof("old"));
             fs::create_symlink("sub/x.inc", s.dir / "link");
         }},
        {"a dangling symbolic link as OUTPUT gets its file", {"data.bin", "link"}, 0, CLASSICREPORT, "",
         {{"new.inc", CLASSICINC}, {"link", CLASSICINC}}, {}, symlink("new.inc", "link")},
        {"a hard link as OUTPUT is split", {"data.bin", "x.inc"}, 0, CLASSICREPORT, "",
         {{"x.inc", CLASSICINC}, {"y.inc", "old"}}, {},
         [](const testing::scratchdir& s) {
             // After the run y.inc must still hold "old". That tells replacing the name x.inc from
             // overwriting the shared file in place, which would change both names.
             s.write("x.inc", bytesof("old"));
             fs::create_hard_link(s.dir / "x.inc", s.dir / "y.inc");
         }},
        {"a device twice is no refusal", {"/dev/null", "/dev/null"}, 0, EMPTYREPORT + "*", ""},
    });
}

// The input has 2155 bytes, and a skip of exactly that many is allowed: it leaves 0 bytes, which
// pack to the end symbol alone. One more, 2156, is a usage error with status 2 and no output file.
// The same edge is tried on a pipe, whose length is not known until it has been read.
TEST(Cli, SkipAtItsEdges) {
    runcases({
        {"--skip 0 packs the whole input", {"--skip", "0", "data.bin", "x.inc"}, 0, CLASSICREPORT, "",
         {{"x.inc", CLASSICINC}}},
        {"--skip at the input's size packs nothing", {"--skip", "2155", "data.bin", "x.inc"}, 0, EMPTYREPORT + "*",
         "", {{"x.inc", EMPTYINC}}},
        {"--skip at a pipe's size", {"--skip", "2155", "-", "x.inc"}, 0, EMPTYREPORT + "*", "",
         {{"x.inc", EMPTYINC}}, PAYLOAD},
        {"--skip past the end is a usage error", {"--skip", "2156", "data.bin", "x.inc"}, 2, "",
         "incpack: data.bin: --skip 2156 is past its end (2155 bytes)\n" + HINT, {}, {}, {}, stdoutmode::pipe,
         false, {"x.inc"}},
        {"--skip past a pipe's end", {"--skip", "3000", "-", "x.inc"}, 2, "",
         "incpack: standard input: --skip 3000 is past its end (2155 bytes)\n" + HINT, {}, PAYLOAD, {},
         stdoutmode::pipe, false, {"x.inc"}},
    });
}

// Status 1 stands for a failed run, 2 for wrong usage. Standard output shows when each fault is
// found: a bad INPUT fails before the report starts, while a bad OUTPUT is met only after packing,
// so the whole classic report comes first.
TEST(Cli, FailuresSayWhichFileAndWhy) {
    // The words after each file name are the system's error texts, so these rows depend on the C
    // library's wording. /dev/zero never ends, so that row can finish only if reading stops once
    // the limit is passed. When only the report cannot be written, x.inc is still complete, yet
    // the status is 1.
    runcases({
        {"a missing INPUT", {"nosuch"}, 1, "", "incpack: nosuch: No such file or directory\n", {}, {}, {},
         stdoutmode::pipe, false, {"nosuch.inc"}},
        {"an endless stream is cut off past the format's limit", {"/dev/zero", "x.inc"}, 1, "",
         "incpack: /dev/zero: more than 35442193 bytes to pack; the format can code at most 35442193\n", {}, {}, {},
         stdoutmode::pipe, false, {"x.inc"}},
        {"INPUT a directory", {"sub", "x.inc"}, 1, "", "incpack: sub: Is a directory\n", {}, {},
         [](const testing::scratchdir& s) { fs::create_directory(s.dir / "sub"); }, stdoutmode::pipe, false,
         {"x.inc"}},
        {"OUTPUT a directory", {"data.bin", "sub"}, 1, CLASSICREPORT, "incpack: sub: Is a directory\n", {}, {},
         [](const testing::scratchdir& s) { fs::create_directory(s.dir / "sub"); }},
        {"OUTPUT in a missing directory", {"data.bin", "no/x.inc"}, 1, CLASSICREPORT,
         "incpack: no/x.inc: No such file or directory\n"},
        {"standard output full", {"data.bin", "-"}, 1, std::nullopt,
         CLASSICREPORT + "incpack: standard output: No space left on device\n", {}, {}, {}, stdoutmode::devfull},
        {"no standard output", {"data.bin", "-"}, 1, std::nullopt,
         CLASSICREPORT + "incpack: standard output: Bad file descriptor\n", {}, {}, {}, stdoutmode::closed},
        {"the report to a full disk", {"data.bin", "x.inc"}, 1, std::nullopt,
         "incpack: the report could not be written: No space left on device\n", {{"x.inc", CLASSICINC}}, {}, {},
         stdoutmode::devfull},
        {"a read-only old OUTPUT of another owner",
         {"data.bin", "x.inc"},
         1,
         CLASSICREPORT,
         "incpack: x.inc: Permission denied\n",
         {{"x.inc", "old"}},
         {},
         [](const testing::scratchdir& s) {
             // The content is written before the write permission goes. The run happens under
             // other rights than this process, so it must fail with "Permission denied" and leave
             // "old" in place; a program that swapped in a new file without asking would change
             // it.
             s.write("x.inc", bytesof("old"));
             fs::permissions(s.dir / "x.inc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         stdoutmode::pipe,
         true},
        {"an unreadable INPUT", {"data.bin", "x.inc"}, 1, "", "incpack: data.bin: Permission denied\n", {}, {},
         [](const testing::scratchdir& s) { fs::permissions(s.dir / "data.bin", fs::perms::none); },
         stdoutmode::pipe, true, {"x.inc"}},
    });
}

TEST(Cli, UsageErrorsAndInformation) {
    // The trailing '*' limits the check to the first line, so the option list can grow without
    // touching these rows.
    const std::string usage = "Usage: incpack [OPTIONS] INPUT [OUTPUT]\n*";
    // Each usage error must leave standard output empty, print one line of its own plus HINT on
    // standard error, and end with status 2. In the row with "-1" the value starts with a dash,
    // but --skip still takes it as its value, and it is then refused as a number. -h gives the
    // help even after an INPUT.
    runcases({
        {"--help", {"--help"}, 0, usage, ""},
        {"-h among other arguments", {"data.bin", "-h"}, 0, usage, ""},
        {"--version", {"--version"}, 0, std::string("incpack ") + INCPACK_VERSION + "\n", ""},
        {"an unknown long option", {"--frob", "data.bin"}, 2, "", "incpack: unknown option --frob\n" + HINT},
        {"an unknown long option with a value", {"--frob=1", "data.bin"}, 2, "",
         "incpack: unknown option --frob\n" + HINT},
        {"an unknown short option", {"-x", "data.bin"}, 2, "", "incpack: unknown option -x\n" + HINT},
        {"--skip without its value", {"data.bin", "--skip"}, 2, "", "incpack: option --skip needs a value\n" + HINT},
        {"--skip with a bad value", {"--skip", "-1", "data.bin"}, 2, "",
         "incpack: --skip needs a number of bytes, not '-1'\n" + HINT},
        {"--skip beyond any file", {"--skip", "99999999999999999999", "data.bin"}, 2, "",
         "incpack: --skip needs a number of bytes, not '99999999999999999999'\n" + HINT},
        {"a value for an option that takes none", {"--quiet=yes", "data.bin"}, 2, "",
         "incpack: option --quiet takes no value\n" + HINT},
        {"no INPUT", {"-q"}, 2, "", "incpack: no INPUT given\n" + HINT},
        {"too many operands", {"data.bin", "x.inc", "y.inc"}, 2, "",
         "incpack: too many operands: y.inc (INPUT and OUTPUT at most)\n" + HINT},
        {"an empty name", {"data.bin", ""}, 2, "", "incpack: a file name is empty\n" + HINT},
        {"--binary with --label", {"--binary", "--label", "x", "data.bin"}, 2, "",
         "incpack: --binary writes the data alone: --label cannot go with it\n" + HINT, {}, {}, {},
         stdoutmode::pipe, false, {"data.bin.inc", "data.bin.bin"}},
        {"--label without its value", {"data.bin", "--label"}, 2, "", "incpack: option --label needs a value\n" + HINT},
    });
    // The message up to the opening quote; the loop adds the refused name, the closing quote and
    // HINT.
    const std::string needs = "incpack: --label needs an assembler name (a letter or _, then letters, digits, _), not '";
    // This local vector hides the function names() for the rest of the test.
    std::vector<Case> names;
    // Each name breaks the rule in its own way: empty, a digit first, a character that is not
    // allowed inside or at the start, a letter outside ASCII, and 256 letters, which only their
    // number can make wrong.
    for (const std::string& bad : std::vector<std::string>{"", "1x", "a-b", "a b", "x:", ".local", "$x", "\xC3\xA4", std::string(256, 'a')})
        names.push_back({"a bad --label", {"--label", bad, "data.bin"}, 2, "", needs + bad + "'\n" + HINT, {}, {}, {},
                         stdoutmode::pipe, false, {"data.bin.inc"}});
    runcases(names);
}

// What --binary and --label write, through the real programs: the data bytes alone (format 1:
// the start word little-endian, then the merged bytes; format 2: its data bytes), and the
// include text with the label's lines; incunpack takes each back, from a file and from a pipe.
TEST(Cli, BinaryAndLabelRoundTrips) {
    const std::string text = readfile(fs::path(INCPACK_SOURCE_DIR) / "bench" / "corpus" / "gpl3.txt").substr(0, 5000);
    const std::string size = std::to_string(text.size());
    for (const char* format : {"1", "2"}) {
        SCOPED_TRACE(std::string("format ") + format);
        testing::scratchdir s;
        s.write("t.txt", bytesof(text));
        // Runs one program in the shared scratch directory and returns its standard output, so
        // files from one call are there for the next. EXPECT is used because gtest's ASSERT macros
        // return without a value and would not compile in a lambda that returns a string.
        const auto run = [&](const std::string& program, std::vector<std::string> args, const std::string& in = {}) {
            testing::launch l;
            l.program = program;
            l.args = std::move(args);
            l.in = in.empty() ? stdinmode::devnull : stdinmode::pipe;
            const outcome r = testing::runto(s.dir, l, in);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            return r.out;
        };
        // Three packings of the same text: plain include text, the bytes alone, and the text with
        // a label. The second names no OUTPUT and so must land in t.txt.bin, which is read back
        // below.
        run(INCPACK_BIN, {"-q", "--format", format, "t.txt", "plain.inc"});
        run(INCPACK_BIN, {"-q", "--format", format, "--binary", "t.txt"});
        run(INCPACK_BIN, {"-q", "--format", format, "--label", "pic_1", "t.txt", "label.inc"});
        const std::string plain = s.read("plain.inc"), binary = s.read("t.txt.bin"), label = s.read("label.inc");

        const unpacked u = unpacktext(plain);
        ASSERT_TRUE(u.ok) << u.message;
        // The parser is chosen by the format that unpacktext found in the text. The two layouts
        // differ: format 1 keeps a start word apart from its bytes, format 2 has none to add.
        const inctext t = u.format == 2 ? parseinc2(plain) : parseinc(plain);
        std::string bytes(t.bytes.begin(), t.bytes.end());
        // Low byte first: a start word of 29127 is 0x71C7 and becomes C7, then 71. The braces
        // build a string of these two characters; with parentheses they would be read as a count
        // and a fill character.
        if (u.format == 1)
            bytes.insert(0, std::string{static_cast<char>(t.start & 0xFF), static_cast<char>(t.start >> 8)});
        EXPECT_EQ(binary, bytes) << "the bytes the include text holds";
        const std::string lines = "pic_1_size equ " + size + "\npic_1:\n";
        // Where the label's lines go in. Format 2 text starts with the comment line "; incpack
        // format 2", 18 characters and a line end, so they go in at 19, behind it. In format 1
        // they come first, at 0.
        const size_t at = u.format == 2 ? plain.find('\n') + 1 : 0;
        EXPECT_EQ(label, plain.substr(0, at) + lines + plain.substr(at));

        // The bytes alone carry no comment line or dw to tell the format by, so incunpack is told
        // with --format, once as two arguments and once with "=". The include text is given
        // without it.
        EXPECT_EQ(run(INCUNPACK_BIN, {"--format", format, "t.txt.bin"}), text);
        EXPECT_EQ(run(INCUNPACK_BIN, {std::string("--format=") + format, "-"}, binary), text);
        EXPECT_EQ(run(INCUNPACK_BIN, {"label.inc"}), text);
        EXPECT_EQ(run(INCUNPACK_BIN, {"-"}, label), text);
    }
}

// --best and --format 2 through the real binary: each output decodes to the input (format 1
// through incunpack's decoder, format 2 through its own), --best is no larger than the default,
// format 2 starts with its comment line, and --best changes nothing of format 2 (it always takes
// its best parse).
TEST(Cli, BestAndTheSecondFormat) {
    const std::string text = readfile(fs::path(INCPACK_SOURCE_DIR) / "bench" / "corpus" / "gpl3.txt").substr(0, 12000);
    // Packs the same 12000 bytes with the given options in a fresh directory and returns the
    // include text. The operands are appended here, so callers pass options only. A missing x.inc
    // gives an empty string, which then fails the caller's checks.
    const auto packwith = [&](std::vector<std::string> args) {
        testing::scratchdir s;
        s.write("t.txt", bytesof(text));
        args.push_back("t.txt");
        args.push_back("x.inc");
        testing::launch l;
        l.program = INCPACK_BIN;
        l.args = args;
        l.in = stdinmode::devnull;
        const outcome r = testing::runto(s.dir, l);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(r.out.rfind(" \xFE Filesize: 12000\n \xFE Compression in progress...done.\n", 0), 0u) << r.out;
        // Compared letter for letter with what the program prints; a change of wording there has
        // to be made here too.
        EXPECT_NE(r.out.find("   Decoded size: 12000\n   Copmressed data size: "), std::string::npos) << r.out;
        return s.exists("x.inc") ? s.read("x.inc") : std::string();
    };
    const std::string plain = packwith({});
    const std::string best = packwith({"--best"});
    const std::string two = packwith({"--format", "2"});
    const std::string twobest = packwith({"--format=2", "--best"});
    const unpacked a = unpacktext(plain), b = unpacktext(best), c = unpacktext(two);
    ASSERT_TRUE(a.ok && b.ok && c.ok) << a.message << b.message << c.message;
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), text);
    EXPECT_EQ(std::string(b.data.begin(), b.data.end()), text);
    EXPECT_EQ(std::string(c.data.begin(), c.data.end()), text);
    // Strictly smaller on this text: equal sizes would pass for an option that had no effect.
    EXPECT_LT(best.size(), plain.size()) << "--best is smaller on text";
    // The data starts with db straight after the comment line, with no dw in between as in format
    // 1.
    EXPECT_EQ(two.rfind("; incpack format 2\ndb ", 0), 0u);
    EXPECT_EQ(twobest, two);
    EXPECT_LT(two.size(), plain.size());
}

// --com through the real binary: what it writes (the program makecom makes in process), the
// report, "-" both ways, --skip, and every refusal with its line and its exit status.
TEST(Cli, ComProgramsAndRefusals) {
    // The expected program comes from the same library call in this process, so the rows check the
    // command line around it and not the packing itself. The sizes in the report are taken from
    // the result and need no edit when the stub changes.
    const comresult packed = makecom(reinterpret_cast<const uint8_t*>(PAYLOAD.data()), static_cast<uint32_t>(PAYLOAD.size()));
    ASSERT_EQ(packed.status, comstatus::ok);
    const std::string program(packed.program.begin(), packed.program.end());
    // The rows with an empty standard error need this: a program that did not shrink would add the
    // "is not smaller" line there.
    ASSERT_LT(program.size(), PAYLOAD.size());
    const std::string report = " \xFE Filesize: 2155\n \xFE Compression in progress...done.\n"
                               " \xFE Decompress and check...done.\n   Decoded size: 2155\n   Copmressed data size: " +
                               std::to_string(packed.datasize) + "\n   Stub size: " + std::to_string(comstubsize()) +
                               "\n   Output size: " + std::to_string(program.size()) + "\n";
    // One byte cannot get smaller once a stub is put in front of it, so this gives the case where
    // the result is written along with a notice. The notice also has to say "1 byte", not "1
    // bytes".
    const comresult one = makecom(reinterpret_cast<const uint8_t*>("\xC3"), 1);
    ASSERT_EQ(one.status, comstatus::ok);
    const std::string oneprogram(one.program.begin(), one.program.end());
    // One byte past the largest image. The refusal names no size for the packed data and no report
    // line is printed, so it falls before any packing.
    const std::string large(COMMAXIMAGE + 1, 'x');
    // Random bytes hardly pack, so image and data together come to around 80000 bytes, more than
    // the 65536 of a segment, though the image alone would fit. The fixed seed, 21, keeps the size
    // of the data the same here and in the program's run.
    const std::string random = [] {
        const std::vector<uint8_t> r = datagen::randombytes(40000, 21);
        return std::string(r.begin(), r.end());
    }();
    const comresult toolarge = makecom(reinterpret_cast<const uint8_t*>(random.data()), 40000);
    // The result must carry datasize even for this refusal, because the expected message quotes
    // it.
    ASSERT_EQ(toolarge.status, comstatus::toolarge);
    // Makes a prepare step that writes one file. Name and content are copied into the step, so it
    // can run at any later time. A literal passed as the content ends at its first zero byte.
    auto with = [](const std::string& name, const std::string& bytes) {
        return [name, bytes](const testing::scratchdir& s) { s.write(name, bytesof(bytes)); };
    };
    const std::string room = std::to_string(COMROOM);
    // Options that do not go together end with status 2, and an INPUT that cannot become a program
    // ends with 1. The refusals list INPUT in files and x.com in absent, so they show both that
    // the source is untouched and that nothing was written. In the row too large with its data,
    // standard output is "*" since packing has begun and part of the report may be out.
    runcases({
        {"--com INPUT OUTPUT", {"--com", "data.bin", "x.com"}, 0, report, "", {{"x.com", program}}},
        {"-q prints no report", {"-q", "--com", "data.bin", "x.com"}, 0, "", "", {{"x.com", program}}},
        {"--format 2 changes nothing", {"--com", "--format=2", "data.bin", "x.com"}, 0, report, "",
         {{"x.com", program}}},
        {"- - reads standard input, writes standard output, reports on standard error", {"--com", "-", "-"}, 0,
         program, report, {}, PAYLOAD},
        {"--skip applies to INPUT", {"--com", "--skip", "8192", "s.s", "x.com"}, 0, report, "", {{"x.com", program}}},
        {"a program that does not get smaller is written, and stderr says so", {"--com", "one.com", "x.com"}, 0,
         std::nullopt,
         "incpack: x.com: the packed program (" + std::to_string(oneprogram.size()) +
             " bytes) is not smaller than one.com (1 byte); written all the same\n",
         {{"one.com", "\xC3"}, {"x.com", oneprogram}}, {}, with("one.com", "\xC3")},
        {"no OUTPUT", {"--com", "data.bin"}, 2, "", "incpack: --com needs OUTPUT: the packed program has no default name\n" + HINT,
         {}, {}, {}, stdoutmode::pipe, false, {"data.bin.inc"}},
        {"--format 1", {"--com", "--format", "1", "data.bin", "x.com"}, 2, "",
         "incpack: --com writes format 2 data: --format 1 does not go with it\n" + HINT, {}, {}, {}, stdoutmode::pipe,
         false, {"x.com"}},
        {"--binary", {"--com", "--binary", "data.bin", "x.com"}, 2, "",
         "incpack: --com writes a program: --binary does not go with it\n" + HINT, {}, {}, {}, stdoutmode::pipe,
         false, {"x.com"}},
        {"--label", {"data.bin", "--label=intro", "x.com", "--com"}, 2, "",
         "incpack: --com writes a program: --label does not go with it\n" + HINT, {}, {}, {}, stdoutmode::pipe,
         false, {"x.com"}},
        {"an .EXE", {"--com", "a.exe", "x.com"}, 1, "",
         "incpack: a.exe: an .EXE, not a .COM (it begins with \"MZ\"); nothing written\n", {{"a.exe", "MZ\x90\x01"}}, {},
         with("a.exe", "MZ\x90\x01"), stdoutmode::pipe, false, {"x.com"}},
        {"an .EXE with the other signature", {"--com", "a.exe", "x.com"}, 1, "",
         "incpack: a.exe: an .EXE, not a .COM (it begins with \"ZM\"); nothing written\n", {{"a.exe", "ZM"}}, {},
         with("a.exe", "ZM"), stdoutmode::pipe, false, {"x.com"}},
        {"an empty INPUT", {"--com", "e.com", "x.com"}, 1, "",
         "incpack: e.com: empty: a .COM program has one byte at least; nothing written\n", {{"e.com", ""}}, {},
         with("e.com", ""), stdoutmode::pipe, false, {"x.com"}},
        {"--skip to the end leaves nothing", {"--com", "--skip", "2155", "data.bin", "x.com"}, 1, "",
         "incpack: data.bin: empty: a .COM program has one byte at least; nothing written\n", {}, {}, {},
         stdoutmode::pipe, false, {"x.com"}},
        {"too large to try", {"--com", "big.com", "x.com"}, 1, "",
         "incpack: big.com: too large for --com: " + std::to_string(large.size()) +
             " bytes do not fit the segment beside the stub (image + data at most " + room + " bytes); nothing written\n",
         {{"big.com", large}}, {}, with("big.com", large), stdoutmode::pipe, false, {"x.com"}},
        {"too large with its data", {"--com", "r.com", "x.com"}, 1, "*",
         "incpack: r.com: too large for --com: 40000 bytes and their " + std::to_string(toolarge.datasize) +
             " bytes of packed data do not fit the segment beside the stub (image + data at most " + room +
             " bytes); nothing written\n",
         {{"r.com", random}}, {}, with("r.com", random), stdoutmode::pipe, false, {"x.com"}},
        {"OUTPUT that is INPUT", {"--com", "data.bin", "data.bin"}, 1, "",
         "incpack: data.bin: the same file as INPUT data.bin; nothing written\n", {{"data.bin", PAYLOAD}}},
        {"OUTPUT a hard link to INPUT", {"--com", "data.bin", "link.com"}, 1, "",
         "incpack: link.com: the same file as INPUT data.bin; nothing written\n",
         {{"data.bin", PAYLOAD}, {"link.com", PAYLOAD}}, {},
         [](const testing::scratchdir& s) {
             ASSERT_EQ(::link((s.dir / "data.bin").c_str(), (s.dir / "link.com").c_str()), 0);
         }},
    });
}

// The text of a page with every run of blanks and line ends as one blank, so that a quoted
// phrase is found wherever the page's lines break.
std::string flowed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        // A blank is dropped at the start and after another blank: " a \n b" becomes "a b". One
        // blank at the end stays. Tabs are not counted as blanks.
        if (!blank || (!out.empty() && out.back() != ' '))
            out += blank ? ' ' : c;
    }
    return out;
}

// docs/cli.md states the bound of --com as the stub gives it.
TEST(Cli, TheDocsStateTheBoundOfCom) {
    const std::string page = flowed(readfile(fs::path(INCPACK_SOURCE_DIR) / "docs" / "cli.md"));
    // The sentence is built from the values the code uses, so a change of either number fails here
    // until the page is edited. The closing semicolon keeps a longer number on the page from
    // matching.
    const std::string bound =
        "fits when max(n, " + std::to_string(comheadsize()) + ") + d <= " + std::to_string(COMROOM) + ";";
    EXPECT_NE(page.find(bound), std::string::npos) << "docs/cli.md states: " << bound;
}

// "22" starts with a valid value, so it shows that the whole argument is compared and not just its
// first character.
TEST(Cli, FormatValues) {
    runcases({
        {"--format 1 is the default", {"--format", "1", "data.bin", "x.inc"}, 0, CLASSICREPORT, "",
         {{"x.inc", CLASSICINC}}},
        {"--format 3", {"--format", "3", "data.bin"}, 2, "", "incpack: --format takes 1 or 2, not '3'\n" + HINT,
         {}, {}, {}, stdoutmode::pipe, false, {"data.bin.inc"}},
        {"--format without its value", {"data.bin", "--format"}, 2, "",
         "incpack: option --format needs a value\n" + HINT},
        {"--format 22", {"--format=22", "data.bin"}, 2, "", "incpack: --format takes 1 or 2, not '22'\n" + HINT},
    });
}

// ---- on a terminal --------------------------------------------------------------------------

// Runs incpack in dir with standard output and standard error on one pseudo-terminal, as in a
// shell, and gives back the status and all it wrote there, line ends as the terminal sent them.
outcome onterminal(const fs::path& dir, const std::vector<std::string>& args) {
    int master = -1;
    // forkpty forks and gives the child the terminal's other end as standard input, output and
    // error. The null pointers leave the terminal's name unasked and its settings and window size
    // at the defaults.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Runs in the child only. The directory changes before execv, so a relative INCPACK_BIN
        // would be looked up in dir. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which would otherwise run or be printed twice.
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        // execv wants pointers to non-const char but does not write through them, hence the casts.
        // The strings stay alive in args until the new program replaces this one.
        std::vector<char*> argv{const_cast<char*>(INCPACK_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(INCPACK_BIN, argv.data());
        ::_exit(127);
    }
    outcome o;
    if (pid < 0)
        return o;
    char buf[4096];
    ssize_t got;
    // Ends when the child's side is closed, which Linux reports as an error (EIO) and not as end
    // of file; an interrupted read is tried again. The output must be drained before waitpid: a
    // child that fills the terminal's buffer blocks in write and would never exit.
    while ((got = ::read(master, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            o.out.append(buf, static_cast<size_t>(got));
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child ended by a signal has no exit status and gets -1, which matches none of the expected
    // values.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

// What a terminal shows of raw output: lines, with a carriage return going back to the line's
// start, ESC [ K erasing the rest of the line and every other byte written over what was there.
std::string screenof(const std::string& raw) {
    std::vector<std::string> lines{""};
    size_t col = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Fetched anew for each byte, since emplace_back below may move the lines and leave an
        // older reference dangling.
        std::string& line = lines.back();
        if (raw[i] == '\r') {
            // Only the column goes back; the text stays until it is written over. That is how
            // "abcdef\rxy" ends as "xycdef".
            col = 0;
        } else if (raw[i] == '\n') {
            lines.emplace_back();
            col = 0;
        } else if (raw.compare(i, 3, "\033[K") == 0) {
            // Cuts the line at the column. col never exceeds the line's length, as it starts at 0
            // and moves on only past a byte just written, so resize never pads.
            line.resize(col);
            // The sequence has three bytes; the loop's own step takes the third.
            i += 2;
        } else {
            if (col < line.size())
                line[col] = raw[i];
            else
                line += raw[i];
            ++col;
        }
    }
    std::string screen;
    // Line ends go between lines only. "report\r\n" leaves the lines "report" and "", which join
    // to "report\n".
    for (size_t k = 0; k < lines.size(); ++k)
        screen += lines[k] + (k + 1 < lines.size() ? "\n" : "");
    return screen;
}

TEST(Terminal, TheScreenOfRawOutput) {
    EXPECT_EQ(screenof("abc\r\ndef"), "abc\ndef");
    // Two progress texts, each drawn from column 0 with the rest erased, then a return and an
    // erase that empty the line before the report. The next check draws the contrast: an erase
    // without a return removes nothing, and the old text stays in front.
    EXPECT_EQ(screenof("\r progress 1\033[K\r p2\033[K\r\033[Kreport\r\n"), "report\n");
    EXPECT_EQ(screenof("\r progress\033[K report\r\n"), " progress report\n");
    EXPECT_EQ(screenof("abcdef\rxy"), "xycdef");
}

// --best and --format 2 show a progress line on a terminal's standard error while they pack;
// it is erased before the report, whose lines then stand on the screen as they would in a pipe,
// and before an error line. -q shows nothing at all.
TEST(Terminal, TheProgressLineIsErasedBeforeTheReportAndSilencedByQuiet) {
    testing::scratchdir s;
    const std::string text = readfile(fs::path(INCPACK_SOURCE_DIR) / "bench" / "corpus" / "gpl3.txt").substr(0, 12000);
    s.write("t.txt", bytesof(text));
    // The refusal checked at the end quotes the byte where the limit is reached, and that depends
    // on these very bytes: another length or seed needs another expected message.
    s.write("random.bin", datagen::randombytes(134000, 3));
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* progress;
    } cases[] = {
        {"--best", {"--best", "t.txt", "x.inc"}, " Best parse: "},
        {"--format 2", {"--format", "2", "t.txt", "x.inc"}, " Format 2: optimal parse, "},
        {"--best to standard output, the report on standard error", {"--best", "t.txt", "-"}, " Best parse: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> piped = c.args;
        // The piped run comes first as the reference and writes to y.inc, so that its file can be
        // compared with the x.inc of the terminal run. A "-" has to stay, or the case would lose
        // its point.
        if (piped.back() != "-")
            piped.back() = "y.inc";
        testing::launch l;
        l.program = INCPACK_BIN;
        l.args = piped;
        const outcome p = testing::runto(s.dir, l);
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.err.find(c.progress), std::string::npos) << "no progress line into a pipe";

        const outcome t = onterminal(s.dir, c.args);
        ASSERT_EQ(t.status, 0) << t.out;
        EXPECT_NE(t.out.find(c.progress), std::string::npos) << "a progress line on the terminal:\n" << t.out;
        // With "-" as OUTPUT the report is on standard error, since standard output carries the
        // include text.
        const std::string report = c.args.back() == "-" ? p.err : p.out;
        const std::string screen = screenof(t.out);
        // On the terminal both streams land on one screen. With "-" the include text follows the
        // report, so only the beginning is compared; with a file as OUTPUT the report must be all
        // there is.
        EXPECT_EQ(screen.substr(0, report.size()), report) << t.out;
        if (c.args.back() != "-") {
            EXPECT_EQ(screen, report);
            EXPECT_EQ(s.read("x.inc"), s.read("y.inc"));
        }

        std::vector<std::string> quiet = c.args;
        quiet.insert(quiet.begin(), "-q");
        // With "-" even a quiet run prints the include text to the terminal, so it cannot be
        // expected to show nothing.
        if (quiet.back() == "-")
            continue;
        const outcome q = onterminal(s.dir, quiet);
        EXPECT_EQ(q.status, 0);
        EXPECT_EQ(q.out, "") << "-q prints nothing, no progress line either";
    }

    // A refusal's line comes after the progress line is gone; the token budget points to format 2.
    const outcome r = onterminal(s.dir, {"--best", "random.bin", "x.inc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Best parse: "), std::string::npos);
    // The screen keeps the lines of the report up to "failed." and then the error line, with no
    // trace of the progress text. The numbers fit together: 130783 tokens plus 288 make 131071,
    // the largest total.
    EXPECT_EQ(screenof(r.out), std::string(" \xFE Filesize: 134000\n \xFE Compression in progress...failed.\n") +
                                   "incpack: random.bin: the input needs more than 130783 tokens: at byte 131734 of "
                                   "134000 the model's total would pass 131071; nothing written (--format 2 packs "
                                   "such input)\n");
}

// ---- in process ---------------------------------------------------------------------------

options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "incpack");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseoptions(static_cast<int>(args.size()), argv.data());
}

TEST(ParseOptions, WhatReachesThePackingStep) {
    // 9223372036854775807 is the largest signed 64-bit number and the last skip accepted; one more
    // is a usage error, with skip still 0. "--" makes "-q" a file name, and the default OUTPUT
    // follows from it as "-q.inc". --help wins over a --version in front of it.
    const struct {
        std::vector<std::string> args;
        command what;
        uint64_t skip;
        bool quiet;
        const char* input;
        const char* output;
    } cases[] = {
        {{}, command::classic, 0, false, "", ""},
        {{"a"}, command::pack, 0, false, "a", "a.inc"},
        {{"-"}, command::pack, 0, false, "-", "-"},
        {{"-", "b"}, command::pack, 0, false, "-", "b"},
        {{"--sk=12", "a", "-q"}, command::pack, 12, true, "a", "a.inc"},  // abbreviated, permuted
        {{"--skip", "9223372036854775807", "a"}, command::pack, 9223372036854775807u, false, "a", "a.inc"},
        {{"--", "-q"}, command::pack, 0, false, "-q", "-q.inc"},
        {{"--binary", "a"}, command::pack, 0, false, "a", "a.bin"},
        {{"--bin", "-"}, command::pack, 0, false, "-", "-"},
        {{"--label=_x9", "a"}, command::pack, 0, false, "a", "a.inc"},
        {{"--version", "--help"}, command::help, 0, false, "", ""},
        {{"--skip", "9223372036854775808", "a"}, command::usageerror, 0, false, "", ""},
    };
    for (const auto& c : cases) {
        const options o = parse(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(o.what, c.what) << o.error;
        EXPECT_EQ(o.pack.skip, c.skip);
        EXPECT_EQ(o.pack.quiet, c.quiet);
        EXPECT_EQ(o.input, c.input);
        EXPECT_EQ(o.output, c.output);
    }
}

TEST(ParseOptions, TheHelpListsEveryOption) {
    const std::string help = usagetext();
    for (const char* o : {"--skip N", "--best", "--format N", "--binary", "--label NAME", "-q, --quiet", "-h, --help",
                          "--version", "Exit status"})
        EXPECT_NE(help.find(o), std::string::npos) << o;
}

TEST(RunCommand, ASelfCheckDifferenceWritesNothing) {
    testing::scratchdir s;
    s.write("data.bin", bytesof(PAYLOAD));
    // The run takes place in the test's own working directory, so both files are named with the
    // scratch directory's path.
    const options o = parse({(s.dir / "data.bin").string(), (s.dir / "x.inc").string()});
    std::ostringstream out, err;
    // The first member is the descriptor to read as standard input; -1 will do here, since INPUT
    // is a named file.
    commandio io{-1, out, err};
    // Flips one bit of byte 20 in the middle of the run. XOR with 0x80 changes the byte whatever
    // it held, so the self-check must find a difference, and exactly at position 20.
    io.between = [](uint8_t* data, uint32_t) { data[20] ^= 0x80; };
    EXPECT_EQ(runcommand(o, io), EXIT_FAILED);
    EXPECT_NE(out.str().find("Symbol break! - pos: 20"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "incpack: " + (s.dir / "data.bin").string() +
                             ": the self-check found a difference; nothing written\n");
    EXPECT_FALSE(s.exists("x.inc"));
}

TEST(RunCommand, AnInputNoParseCodesWritesNothingAndSaysWhy) {
    // No pair of bytes repeats, so every token is a literal, and at this length the end symbol
    // has an empty interval: the refusal names the symbol, the byte and the total.
    const std::vector<uint8_t> d = testing::uncodable(60000);
    // An empty vector would be an input that packs without trouble, so the rest of the test would
    // have nothing to refuse.
    ASSERT_FALSE(d.empty());
    const std::string n = std::to_string(d.size());
    testing::scratchdir s;
    s.write("data.bin", d);
    const options o = parse({(s.dir / "data.bin").string(), (s.dir / "x.inc").string()});
    std::ostringstream out, err;
    commandio io{-1, out, err};
    EXPECT_EQ(runcommand(o, io), EXIT_FAILED);
    // The end symbol comes after the last byte, so its position equals the input's size: "at byte
    // n of n". With each byte a token of its own, the total is the number of bytes plus 288.
    EXPECT_EQ(err.str(), "incpack: " + (s.dir / "data.bin").string() + ": symbol 256 (the end) at byte " + n +
                             " of " + n + " has an empty interval at total " + std::to_string(d.size() + 288) +
                             ", and no nearby parse avoids it; nothing written\n");
    EXPECT_FALSE(s.exists("x.inc"));
}

TEST(RunCommand, StandardInputFromOutputIsRefused) {
    testing::scratchdir s;
    s.write("data.bin", bytesof(PAYLOAD));
    const std::string name = (s.dir / "data.bin").string();
    // Stands in for the shell's "incpack - data.bin < data.bin": the input arrives as a bare
    // descriptor, so only the file behind it, not a name, can show that OUTPUT is the same file.
    const int fd = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::ostringstream out, err;
    commandio io{fd, out, err};
    EXPECT_EQ(runcommand(parse({"-", name}), io), EXIT_FAILED);
    ::close(fd);
    EXPECT_EQ(err.str(), "incpack: " + name + ": the same file as INPUT standard input; nothing written\n");
    EXPECT_EQ(out.str(), "");
    // The content is still there, so the refusal came before OUTPUT was opened for writing or
    // replaced.
    EXPECT_EQ(s.read("data.bin"), PAYLOAD);
}

TEST(RunCommand, NoStandardInputIsAFailure) {
    const options o = parse({"-", "-"});
    std::ostringstream out, err;
    // Descriptor -1 is never open, as when a shell starts the program with its standard input
    // closed. The failed read must be reported, not taken for an empty input.
    commandio io{-1, out, err};
    EXPECT_EQ(runcommand(o, io), EXIT_FAILED);
    EXPECT_EQ(err.str(), "incpack: standard input: Bad file descriptor\n");
    EXPECT_EQ(out.str(), "");
}

// docs/cli.md's table of exit statuses quotes the hint a usage error ends with.
TEST(Cli, TheDocsQuoteTheUsageHint) {
    const std::string page = readfile(fs::path(INCPACK_SOURCE_DIR) / "docs" / "cli.md");
    // The page quotes the hint between backquotes and without the line end that HINT carries.
    EXPECT_NE(page.find("`" + HINT.substr(0, HINT.size() - 1) + "`"), std::string::npos);
}

// The block of a page that quotes `command` ("$ incpack --help" on its first line), without that
// line: what the page says the command prints. Empty when the page quotes no such block.
std::string quotedoutput(const std::string& page, const std::string& command) {
    // The line end belongs to the pattern, so the command must fill its line: a block for "incpack
    // --help" with further arguments is not taken for this one.
    const std::string open = "```\n$ " + command + "\n";
    const size_t at = page.find(open);
    if (at == std::string::npos)
        return {};
    const size_t from = at + open.size();
    const size_t end = page.find("\n```\n", from);
    // The match starts at the last line's own line end, and the + 1 keeps it, so the result ends
    // as the program's output does. In the first example below the match lies 13 bytes in and 14
    // are returned.
    return end == std::string::npos ? std::string() : page.substr(from, end + 1 - from);
}

// docs/cli.md quotes each program's --help as the program prints it, byte for byte.
TEST(Cli, TheDocsQuoteEachProgramsHelpAsItPrintsIt) {
    const std::string page = readfile(fs::path(INCPACK_SOURCE_DIR) / "docs" / "cli.md");
    for (const auto& [program, command] : {std::pair{INCPACK_BIN, "incpack --help"},
                                           std::pair{INCUNPACK_BIN, "incunpack --help"}}) {
        SCOPED_TRACE(command);
        // --help writes no file, so this runs without a scratch directory.
        const outcome help = testing::runto(INCPACK_BINARY_DIR, {program, {"--help"}});
        ASSERT_EQ(help.status, 0);
        const std::string quoted = quotedoutput(page, command);
        ASSERT_FALSE(quoted.empty()) << "docs/cli.md quotes \"$ " << command << "\" in a block of its own";
        EXPECT_EQ(quoted, help.out);
    }
}

// The quoted block is found where it stands, and only there.
TEST(Cli, QuotedOutputIsFoundWhereItIs) {
    // The blank line inside the output must not end the block; only the closing fence does. The
    // other two checks expect nothing: one block belongs to another program's name, the other is
    // never closed.
    EXPECT_EQ(quotedoutput("text\n```\n$ incpack --help\nUsage: x\n\n  y\n```\nmore\n", "incpack --help"),
              "Usage: x\n\n  y\n");
    EXPECT_EQ(quotedoutput("```\n$ incpack --help\nUsage: x\n```\n", "incunpack --help"), "");
    EXPECT_EQ(quotedoutput("```\n$ incpack --help\nUsage: x\n", "incpack --help"), "");
}

}  // namespace
}  // namespace incpack
