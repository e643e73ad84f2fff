// The incunpack command: arguments, where the data goes, exit statuses, and the errors for
// comp.inc files that are not the writer's or do not decode; nothing is written on an error.
#include "decoders/unpackcli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_testutil.h"
#include "decoders/info.h"
#include "format/alphabet.h"
#include "format/fields.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "datagen/datagen.h"
#include "verify/incfile.h"
#include "scratchdir.h"
#include "unprivileged.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::inprocess;
using testing::readfile;
using testing::runprogram;
using testing::scratchdir;

// The worked example: start value 111 and four data bytes. They hold three symbols in 32 bits; the
// first two produce the 40 zero bytes and the third is the end symbol.
const std::string EXAMPLE = "dw 111\ndb 227,121,142,0";
// Built with the count constructor because a string made from a literal of zero bytes would end at
// the first of them.
const std::string FORTYZEROS(40, '\0');
// Second line of every argument error, with its line end included, so expected stderr is the
// message line followed directly by this string.
const std::string HINT = "Try 'incunpack --help' for more information.\n";

// Binary mode keeps "\n" and "\r\n" exactly as the tests spell them. An existing file is
// truncated, and the stream closes on return, so the bytes are on disk before the command reads
// them.
void writetext(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

TEST(IncUnpack, HelpAndVersionGoToStandardOutput) {
    for (const char* flag : {"--help", "-h"}) {
        const inprocess r = call({flag});
        EXPECT_EQ(r.status, 0) << flag;
        // rfind with position 0 can match at index 0 alone, so a result of 0 means "starts with".
        // The other prefix checks below use the same idiom.
        EXPECT_EQ(r.out.rfind("Usage: incunpack [--format N] [FILE] [-o OUT]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const inprocess v = call({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("incunpack ") + INCPACK_VERSION + "\n");
    EXPECT_TRUE(v.err.empty()) << v.err;
    // Read as a file name after "--".
    EXPECT_EQ(call({"--", "--version"}).err, "incunpack: cannot open --version: No such file or directory\n");
}

// Status 2 is for a wrong command line, status 1 for files and data that fail. None of the named
// files is created here, so getting the argument message instead of an open error also shows that
// the arguments are judged before any file is touched. The "12" case shows that the whole value is
// compared and not just its first digit.
TEST(IncUnpack, WrongArgumentsExitWithStatusTwo) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"--output=a"}, "unknown option --output=a"},
        {{"-o"}, "-o needs a file name"},
        {{"a.inc", "-o", ""}, "-o needs a file name"},
        {{"-o", "a", "-o", "b"}, "-o is given more than once"},
        {{"a.inc", "b.inc"}, "more than one input file: a.inc, b.inc"},
        {{""}, "the input file name is empty"},
        {{"--info", "a.inc", "-o", "b"}, "--info writes no data: -o cannot go with it"},
        {{"-o", "b", "--info"}, "--info writes no data: -o cannot go with it"},
        {{"--info", "a.inc", "b.inc"}, "more than one input file: a.inc, b.inc"},
        {{"a.inc", "--format"}, "--format needs a value, 1 or 2"},
        {{"--format", "3", "a.inc"}, "--format takes 1 or 2, not '3'"},
        {{"--format=", "a.inc"}, "--format takes 1 or 2, not ''"},
        {{"--format=12", "a.inc"}, "--format takes 1 or 2, not '12'"},
    };
    for (const auto& c : cases) {
        const inprocess r = call(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.out.empty());
        // Compares the whole of stderr: one message line, then the hint, and no further text.
        EXPECT_EQ(r.err, "incunpack: " + c.message + "\n" + HINT);
    }
    // decoders/README.md's table of exit statuses quotes the hint.
    const std::string readme = readfile(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "README.md");
    // The README quotes the hint between backquotes on one line, so its final line end is cut off
    // before the search.
    EXPECT_NE(readme.find("`" + HINT.substr(0, HINT.size() - 1) + "`"), std::string::npos);
}

// The token streams of the --info test: n literals 'a'..'d' drawn with `seed`, then `copies`
// copies of 271 bytes at distance 1.
testing::tokenstream one(size_t n, size_t copies, uint32_t seed) {
    testing::tokenstream t;
    // A linear congruential generator in wrapping 32-bit arithmetic, so a given seed yields the
    // same tokens on every platform.
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 and 17 of the state, a value 0..3. The lowest bits of such a generator
        // repeat after a few steps and would give a regular pattern instead of a random-looking
        // one.
        const uint8_t b = static_cast<uint8_t>('a' + ((x >> 16) & 3));
        t.tokens.push_back({b});
        // data grows in step with tokens and is the output the decoder should reproduce; the
        // --info test takes its decoded size from it.
        t.data.push_back(b);
    }
    for (size_t i = 0; i < copies; ++i) {  // length 271 at distance 1: class 7, 127 + 1 bits
        t.tokens.push_back({SYM_LONG + 7, {{127, 7}, {1, DISTFIELDBITS}}});
        // A copy at distance 1 repeats the last byte, so the expected output gains 271 of it. This
        // needs at least one literal before it: with n = 0 there would be no last byte to take.
        t.data.insert(t.data.end(), 271, t.data.back());
    }
    // The end symbol is a token too, so the stream has n + copies + 1 tokens although it adds
    // nothing to data.
    t.tokens.push_back({SYM_END});
    return t;
}

// n literals 'a'..'d' at random, then long copies: a seed whose end symbol lands on an empty
// interval at these totals is passed over.
testing::tokenstream literals(size_t n, size_t copies) {
    testing::tokenstream t;
    // Takes the first seed from 1 to 49 whose stream can be encoded. If none can, the last stream
    // is returned as it is, and the caller has to check the encoder's ok itself.
    for (uint32_t seed = 1; seed < 50; ++seed) {
        t = one(n, copies, seed);
        if (testing::encodetokens(t.tokens).ok)
            break;
    }
    return t;
}

// --info on codes at the edges of the 16-bit routine's reach: the worked example, a code whose
// end symbol is coded at a total of 65535 (the largest the 16-bit arithmetic takes) and one of
// a symbol more; and codes below that total whose data fills a 64 KB segment or overflows it.
TEST(IncUnpack, InfoDescribesTheCodeAndTheRoutinesThatDecodeIt) {
    // The total is NSYMBOLS (288) for the first symbol and grows by one with each. 65247 literals
    // and the end symbol make 65248 symbols, so the last is coded at 288 + 65248 - 1 = 65535; one
    // literal more gives 65536 and loses incdecode16. The other two stay at small totals and test
    // the output size: 100 + 242 * 271 = 65682 bytes is too much for a segment, while 225 + 241 *
    // 271 = 65536 fills it exactly.
    const struct {
        const char* name;
        testing::tokenstream t;
        std::string routines;
    } cases[] = {
        {"65247 tokens", literals(65247, 0), "incdecode, incdecode16"},
        {"65248 tokens", literals(65248, 0), "incdecode"},
        {"a larger output than a segment", literals(100, 242), "incdecode"},
        {"65536 bytes", literals(65536 - 241 * 271, 241), "incdecode, incdecode16"},
    };
    for (const auto& c : cases) {
        const testing::code code = testing::encodetokens(c.t.tokens);
        // Also catches the case in which literals() ran out of seeds; going on would compare the
        // report with a code that was not made.
        ASSERT_TRUE(code.ok) << c.name;
        // A fresh directory for each case, so that the entry count below can be exactly one,
        // comp.inc itself.
        scratchdir d;
        writetext(d.dir / "comp.inc", formatinc(code.start, code.bytes.data(), static_cast<uint32_t>(code.bytes.size())));
        const inprocess r = call({"--info", (d.dir / "comp.inc").string()});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const size_t symbols = c.t.tokens.size();
        // The expected report comes from the token stream and the encoder's results, not from a
        // decoder, so a counting error in --info cannot hide by agreeing with itself.
        EXPECT_EQ(r.out, "format: 1\ndata bytes: " + std::to_string(code.bytes.size()) + "\n" +
                             "decoded size: " + std::to_string(c.t.data.size()) + "\n" +
                             "symbols: " + std::to_string(symbols) + "\n" +
                             "largest total: " + std::to_string(NSYMBOLS + symbols - 1) + "\n" +
                             "bits read: " + std::to_string(code.bits) + "\n" +
                             "routines: " + c.routines + "\n")
            << c.name;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(d.entries(), 1u) << c.name << ": --info writes nothing";
    }

    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    const inprocess ex = call({"--info", (d.dir / "comp.inc").string()});
    EXPECT_EQ(ex.status, 0);
    // The same arithmetic on the small example: 288 + 3 - 1 = 290 for the largest total, and 4
    // data bytes are 32 bits.
    EXPECT_EQ(ex.out, "format: 1\ndata bytes: 4\ndecoded size: 40\nsymbols: 3\nlargest total: 290\n"
                      "bits read: 32\nroutines: incdecode, incdecode16\n");
    // A bad file is refused as in decoding: the same line, status 1, nothing on stdout.
    writetext(d.dir / "bad.inc", "dw 111\ndb 227,121");
    const inprocess bad = call({"--info", (d.dir / "bad.inc").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
    EXPECT_EQ(bad.err.rfind("incunpack: " + (d.dir / "bad.inc").string() + ": the data ends before the end symbol", 0), 0u)
        << bad.err;
    // A file that cannot be opened is a file error with --info too, hence 1 and not the 2 of a
    // wrong command line.
    EXPECT_EQ(call({"--info", (d.dir / "none.inc").string()}).status, 1);
}

// decoders/README.md states the limits --info holds each routine to.
TEST(IncUnpack, TheReadmeStatesTheRoutinesLimits) {
    // The rows are built from the ROUTINES table and searched for in the README, so changing a
    // limit in the code without its row there fails this test.
    const std::string readme = readfile(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "README.md");
    for (const routine& r : ROUTINES) {
        // The spacing must match the README's table to the character. A maxtotal of 0 stands for
        // no limit on the total and must appear as an empty cell, "| | ", where a number N gives
        // "| N | ".
        const std::string row = "| `" + std::string(r.name) + "` | " + std::to_string(r.format) + " | " +
                                std::to_string(r.maxsize) + " bytes | " +
                                (r.maxtotal ? std::to_string(r.maxtotal) + " " : "") + "| " +
                                std::to_string(r.maxmatch) + " |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
}

// Goes through the places data can come from and go to: a file or standard input, and standard
// output, a new file, an old file or a device.
TEST(IncUnpack, DecodesToStandardOutputOrToAFile) {
    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    const std::string in = (d.dir / "comp.inc").string();

    const inprocess toout = call({in});
    EXPECT_EQ(toout.status, 0) << toout.err;
    EXPECT_EQ(toout.out, FORTYZEROS);
    EXPECT_TRUE(toout.err.empty());

    const std::string out = (d.dir / "data.bin").string();
    // The option stands before the input name here and after it further down; both orders must
    // work.
    const inprocess tofile = call({"-o", out, in});
    EXPECT_EQ(tofile.status, 0) << tofile.err;
    EXPECT_TRUE(tofile.out.empty());
    EXPECT_EQ(readfile(out), FORTYZEROS);

    // Longer than the 40 bytes that replace it, so an output written over the old bytes without
    // cutting the file would leave a tail and fail the comparison.
    writetext(out, "old content that is longer than forty bytes, to be replaced whole");
    EXPECT_EQ(call({in, "-o", out}).status, 0);
    EXPECT_EQ(readfile(out), FORTYZEROS);

    // "--" ends the options, so a file may be named like one.
    writetext(d.dir / "-o", EXAMPLE);
    EXPECT_EQ(call({"--", (d.dir / "-o").string()}).out, FORTYZEROS);

    // "-" reads standard input, of either format.
    for (const std::string& text : {EXAMPLE, std::string("; incpack format 2\ndb 4,2")}) {
        writetext(d.dir / "stdin.inc", text);
        const inprocess piped = testing::callwithinput({"-"}, d.dir / "stdin.inc");
        EXPECT_EQ(piped.status, 0) << piped.err;
        // The format 2 text holds an empty payload, so success with no output is the right result
        // for it, while the format 1 text gives the forty zeros.
        EXPECT_EQ(piped.out, text == EXAMPLE ? FORTYZEROS : std::string()) << text;
    }

    // A device is written as it is, not replaced.
    EXPECT_EQ(call({in, "-o", "/dev/null"}).status, 0);
    // Putting a finished temporary file in the place of OUT would turn the device into a regular
    // file when the test runs with enough rights.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(IncUnpack, TheWriterKeepsAnOldFileTheUserMayNotWriteAndTakesLongNames) {
    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    const std::string in = (d.dir / "comp.inc").string();

    // A name of NAME_MAX bytes: its temporary name is cut to fit.
    const std::string longname = (d.dir / std::string(NAME_MAX, 'o')).string();
    const inprocess tolong = call({in, "-o", longname});
    EXPECT_EQ(tolong.status, 0) << tolong.err;
    EXPECT_EQ(readfile(longname), FORTYZEROS);
    // comp.inc and the output: the temporary file is gone.
    EXPECT_EQ(d.entries(), 2u);

    // A read-only old file of another owner is kept and the reason given.
    if (const std::string why = testing::unprivilegedready(d.dir); !why.empty())
        GTEST_SKIP() << why;
    // The long name is tested before this part because the skip above ends the whole test where
    // the user cannot be switched.
    const fs::path old = d.dir / "old.bin";
    writetext(old, "old");
    fs::permissions(old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Just the lambda's number comes back, so its three checks (status, empty stdout, exact
    // message) are folded into 0 for success and 1 for failure.
    const int status = testing::rununprivileged([&] {
        const inprocess r = call({in, "-o", old.string()});
        return r.status == 1 && r.out.empty() &&
                       r.err == "incunpack: cannot write " + old.string() + ": Permission denied (nothing written)\n"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0) << "the read-only file was written, or the message is not the expected one";
    EXPECT_EQ(readfile(old), "old");
    // comp.inc, the long-named output and old.bin; the refused write left no temporary file
    // behind.
    EXPECT_EQ(d.entries(), 3u);
}

// -o OUT is never FILE, also through links (nothing changed); a symbolic link as OUT is written
// through, a hard link split.
TEST(IncUnpack, OutIsNeverFileAndLinksAreWrittenThrough) {
    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    // The relative target is resolved from the link's own directory, so the link works whatever
    // the current directory is.
    fs::create_symlink("comp.inc", d.dir / "soft");
    // A hard link has a path of its own and nothing to resolve, so comparing names, even with
    // links followed, would not reveal that it is the input file.
    fs::create_hard_link(d.dir / "comp.inc", d.dir / "hard");
    const std::string in = (d.dir / "comp.inc").string();
    for (const char* name : {"comp.inc", "soft", "hard"}) {
        const std::string out = (d.dir / name).string();
        const inprocess r = call({in, "-o", out});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "incunpack: " + out + ": the same file as FILE " + in + "; nothing written\n");
        // Read again after each attempt, because opening OUT for writing before the comparison
        // would already have emptied the input.
        EXPECT_EQ(readfile(in), EXAMPLE);
    }
    // The reverse case: FILE is the link and OUT the file it points to.
    const inprocess back = call({(d.dir / "soft").string(), "-o", in});
    EXPECT_EQ(back.status, 1);
    EXPECT_EQ(readfile(in), EXAMPLE);

    writetext(d.dir / "old.bin", "old");
    fs::create_symlink("old.bin", d.dir / "out.link");
    // old.hard shares the content of old.bin until one of the two names gets a new file. That
    // makes it visible whether an output is rewritten in place or replaced.
    fs::create_hard_link(d.dir / "old.bin", d.dir / "old.hard");
    EXPECT_EQ(call({in, "-o", (d.dir / "out.link").string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(d.dir / "out.link"));
    EXPECT_EQ(readfile(d.dir / "old.bin"), FORTYZEROS);
    // The write through out.link gave the name old.bin a new file, so the other name still has the
    // old content. An in-place write would have changed both.
    EXPECT_EQ(readfile(d.dir / "old.hard"), "old");
    EXPECT_EQ(call({in, "-o", (d.dir / "old.hard").string()}).status, 0);
    EXPECT_EQ(readfile(d.dir / "old.hard"), FORTYZEROS);
    // comp.inc, soft, hard, old.bin, out.link and old.hard.
    EXPECT_EQ(d.entries(), 6u) << "no temporary file is left";

    // Standard input from OUT.
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(in.c_str(), O_RDONLY);
    ASSERT_GE(saved, 0);
    ASSERT_GE(fd, 0);
    // The command runs inside the test process, so descriptor 0 itself has to point at comp.inc
    // for the call. The original is put back before the result is checked, so that later tests get
    // their own standard input.
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
    // "hard" is still a link to comp.inc because the attempts above were refused. Standard input
    // has no name to compare, so the match has to be found from the open descriptor.
    const inprocess piped = call({"-", "-o", (d.dir / "hard").string()});
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "incunpack: " + (d.dir / "hard").string() +
                             ": the same file as FILE standard input; nothing written\n");
    EXPECT_EQ(readfile(in), EXAMPLE);
}

TEST(IncUnpack, FilesThatCannotBeReadOrWritten) {
    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    const std::string in = (d.dir / "comp.inc").string();
    const std::string missing = (d.dir / "missing.inc").string();

    const inprocess nofile = call({missing});
    EXPECT_EQ(nofile.status, 1);
    EXPECT_EQ(nofile.err, "incunpack: cannot open " + missing + ": No such file or directory\n");

    const inprocess dir = call({d.dir.string()});
    EXPECT_EQ(dir.status, 1);
    // A directory can be opened for reading and fails at the first read, hence "cannot read" where
    // the missing file gives "cannot open".
    EXPECT_EQ(dir.err, "incunpack: cannot read " + d.dir.string() + ": Is a directory\n");

    const inprocess todir = call({in, "-o", d.dir.string()});
    EXPECT_EQ(todir.status, 1);
    EXPECT_EQ(todir.err, "incunpack: cannot write " + d.dir.string() + ": Is a directory (nothing written)\n");

    const std::string nowhere = (d.dir / "no" / "such" / "dir").string();
    const inprocess tonowhere = call({in, "-o", nowhere});
    EXPECT_EQ(tonowhere.status, 1);
    EXPECT_EQ(tonowhere.err, "incunpack: cannot write " + nowhere + ": No such file or directory (nothing written)\n");

    // Larger than any comp.inc: refused without reading it all.
    const fs::path big = d.dir / "big.inc";
    writetext(big, "");
    // Growing the empty file fills it with zero bytes up to one past the limit, without writing
    // megabytes. Zeros are not a valid comp.inc either, so the message also shows that the size is
    // judged before the text.
    fs::resize_file(big, MAXINCTEXT + 1);
    const inprocess toobig = call({big.string()});
    EXPECT_EQ(toobig.status, 1);
    EXPECT_EQ(toobig.err, "incunpack: " + big.string() + ": larger than any comp.inc (at most " +
                              std::to_string(MAXINCTEXT) + " bytes)\n");

    // A format 2 file may be larger than any comp.inc: it is read up to its own limit.
    const fs::path big2 = d.dir / "big2.inc";
    // The format 2 first line must be there: it is what selects the larger limit. Growing the file
    // keeps it at the start.
    writetext(big2, std::string(F2HEADER) + "\n");
    fs::resize_file(big2, MAXINC2TEXT + 1);
    const inprocess toobig2 = call({big2.string()});
    EXPECT_EQ(toobig2.status, 1);
    EXPECT_EQ(toobig2.err, "incunpack: " + big2.string() + ": larger than any format 2 file (at most " +
                               std::to_string(MAXINC2TEXT) + " bytes)\n");

    // Standard output that cannot take the data.
    std::ostringstream err;
    // A stream without a buffer is in a failed state from the start, so every write to it fails.
    // incunpack is called directly here to hand it this stream.
    std::ostream broken(nullptr);
    EXPECT_EQ(incunpack({in}, broken, err), 1);
    EXPECT_EQ(err.str(), "incunpack: cannot write standard output\n");
}

// The malformed files of the issue, each with the line incunpack must print.
struct badfile {
    const char* name;
    std::string text;
    // Errors in the text start with ":line:column:", both counted from 1; errors in the data start
    // with ": ". An empty string means that the wording is left open, and just the status and,
    // where stderr is compared, its beginning are checked.
    std::string error;  // after "incunpack: comp.inc"
    // The default lets most cases leave the options out.
    std::vector<std::string> options = {};  // before the file's name
};

// Shared by the in-process test and the one that runs the program, so both must refuse the same
// files. As a column example, in "db 227,121,142,256" the last value starts at character 16, hence
// ":2:16:".
std::vector<badfile> badfiles() {
    // "\x7F" and "ELF" are separate literals because a hex escape would swallow the E as another
    // digit. Texts with zero bytes carry an explicit length, or they would end at the first one.
    // The start word has its low byte first: 6F 00 is 111, and 00 80 is 32768, just out of range.
    // The letters "dw" read that way give 30564, a valid start word, so that text is refused
    // later, by its data.
    return {
        {"empty", "", ":1:1: expected \"dw \" and the start value, found the end of the text"},
        {"missing dw", "db 227,121,142,0", ":1:1: the \"dw\" line with the start value is missing"},
        {"start not a number", "dw abc\ndb 227,121,142,0", ":1:4: expected the start value (0..32767), found 'a'"},
        {"start too large", "dw 32768\ndb 227,121,142,0", ":1:4: start value 32768 is out of range 0..32767"},
        {"start negative", "dw -111\ndb 227,121,142,0", ":1:4: expected the start value (0..32767), found '-'"},
        {"leading zero", "dw 0111\ndb 227,121,142,0", ":1:4: start value 0111 has a leading zero"},
        {"hex value", "dw 111\ndb 0xE3,121,142,0", ":2:5: expected \",\" or a line end after the value, found 'x'"},
        {"value 256", "dw 111\ndb 227,121,142,256", ":2:16: value 256 is out of range 0..255"},
        {"blank after comma", "dw 111\ndb 227, 121,142,0", ":2:8: expected a value (0..255), found a blank"},
        {"trailing comma", "dw 111\ndb 227,121,142,0,", ":2:18: expected a value (0..255), found the end of the text"},
        {"empty line", "dw 111\n\ndb 227,121,142,0", ":2:1: expected \"db \" and a value, found a line end"},
        {"two final line ends", "dw 111\ndb 227,121,142,0\n\n", ":3:1: expected \"db \" and a value, found a line end"},
        {"garbage", "\x7F" "ELF\x01\x01\x01", ":1:1: expected \"dw \" and the start value, found byte 0x7F"},
        {"garbage after the data", "dw 111\ndb 227,121,142,0\n; the end",
         ":3:1: expected \"db \" and a value, found ';'"},
        {"truncated data", "dw 111\ndb 227,121,142",
         ": the data ends before the end symbol: its 24 bits run out at output byte 40 (symbol 3, bit 24)"},
        {"cut number", "dw 111\ndb 227,121,14",  // 142 cut to 14: the second symbol turns into a match
         ": a match repeats the last distance before any match at output byte 1 (symbol 2, bit 8)"},
        {"a byte too many", "dw 111\ndb 227,121,142,0,0", ": the end symbol ends at bit 32, but 1 more byte follows it"},
        {"wrong start value", "dw 110\ndb 227,121,142,0", ""},  // some error; its text depends on the bits
        // The label's lines (incpack --label).
        {"a label of another size", "x_size equ 41\nx:\ndw 111\ndb 227,121,142,0",
         ": the label line says x_size equ 41, but the data decode to 40 bytes"},
        {"a label size line without _size", "x equ 40\nx:\ndw 111\ndb 227,121,142,0",
         ":1:1: expected NAME_size, NAME a label (a letter or _, then letters, digits and _, at most 255), before \" equ \""},
        {"a label that is no name", "1x_size equ 40\n1x:\ndw 111\ndb 227,121,142,0",
         ":1:1: expected NAME_size, NAME a label (a letter or _, then letters, digits and _, at most 255), before \" equ \""},
        {"two blanks before equ", "x_size  equ 40\nx:\ndw 111\ndb 227,121,142,0",
         ":1:8: expected \" equ \" and the decoded size, found a blank"},
        {"a size with a leading zero", "x_size equ 040\nx:\ndw 111\ndb 227,121,142,0",
         ":1:12: decoded size 040 has a leading zero"},
        {"the label line of another name", "x_size equ 40\ny:\ndw 111\ndb 227,121,142,0",
         ":2:1: expected the label line \"x:\", found 'y'"},
        {"no label line", "x_size equ 40\ndw 111\ndb 227,121,142,0", ":2:1: expected the label line \"x:\", found 'd'"},
        {"the label after the dw line", "dw 111\nx_size equ 40\nx:\ndb 227,121,142,0",
         ":2:1: expected \"db \" and a value, found 'x'"},
        {"format 2: the label before its first line", "x_size equ 3\nx:\n; incpack format 2\ndb 4,2",
         ":3:1: expected \"dw \" and the start value, found ';'"},
        {"format 2: a label of another size", "; incpack format 2\nx_size equ 1\nx:\ndb 4,2",
         ": the label line says x_size equ 1, but the data decode to 0 bytes"},
        // The data bytes alone (incpack --binary), with --format N.
        {"format 1 data without the start word", "\x6F", ": the data end before the 2 bytes of the start word",
         {"--format", "1"}},
        {"format 1 data with a start word above 32767", std::string("\x00\x80\xE3\x79\x8E\x00", 6),
         ": the start word 32768 is above 32767: these are not format 1 data", {"--format", "1"}},
        {"a comp.inc text as format 1 data", "dw 111\ndb 227,121,142,0", "", {"--format", "1"}},
        {"format 2 data of no bytes", "", ": no data: format 2 data begins with its R byte", {"--format=2"}},
        {"the worked example's data as format 2", std::string("\x6F\x00\xE3\x79\x8E\x00", 6),
         ": the first byte (R) is 111, not 4 or 5", {"--format=2"}},
    };
}

TEST(IncUnpack, DecodesAFormatTwoFileLargerThanAnyCompInc) {
    // Random bytes, all literals: about as many data bytes as payload bytes, whose text passes
    // the largest comp.inc.
    scratchdir d;
    const uint32_t n = 800000;
    const std::vector<uint8_t> payload = datagen::randombytes(n, 5);
    const std::vector<uint8_t> data = code2(payload.data(), n, std::vector<token>(n), 4);
    const std::string text = formatinc2(data.data(), static_cast<uint32_t>(data.size()));
    // Guards the premise of the test: were the comp.inc limit raised above this text, the decoding
    // would succeed without showing anything about the larger limit. Random bytes average about
    // 3.6 characters each as decimal text with a separator, so 800000 of them make close to 2.9
    // million.
    ASSERT_GT(text.size(), MAXINCTEXT);
    const std::string in = (d.dir / "big.inc").string(), out = (d.dir / "big.bin").string();
    writetext(in, text);
    const inprocess r = call({in, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(out), std::string(payload.begin(), payload.end()));
}

TEST(IncUnpack, MalformedFilesGetTheirErrorAndNothingIsWritten) {
    for (const badfile& b : badfiles()) {
        scratchdir d;
        writetext(d.dir / "comp.inc", b.text);
        // An existing output with known content, so that truncating or replacing it before the
        // decoding has succeeded would show.
        writetext(d.dir / "out.bin", "kept");
        const std::string in = (d.dir / "comp.inc").string();
        std::vector<std::string> args = b.options;
        // The options have to come before the input name, so the rest is appended to them. "-o" is
        // wrapped in std::string because the elements of the braced list must share one type.
        for (const std::string& a : {in, std::string("-o"), (d.dir / "out.bin").string()})
            args.push_back(a);
        const inprocess r = call(args);
        EXPECT_EQ(r.status, 1) << b.name;
        EXPECT_TRUE(r.out.empty()) << b.name;
        if (!b.error.empty()) {
            EXPECT_EQ(r.err, "incunpack: " + in + b.error + "\n") << b.name;
        } else {
            EXPECT_EQ(r.err.rfind("incunpack: " + in + ": ", 0), 0u) << b.name << ": " << r.err;
        }
        EXPECT_EQ(readfile(d.dir / "out.bin"), "kept") << b.name;
        // comp.inc and the old out.bin.
        EXPECT_EQ(d.entries(), 2u) << b.name << ": no temporary file is left";
    }
}

// The program itself, run as a user runs it.

TEST(IncUnpackProgram, DecodesCompIncOfTheCurrentDirectoryToStandardOutput) {
    scratchdir d;
    writetext(d.dir / "comp.inc", EXAMPLE);
    // Without a FILE argument the program reads comp.inc in its current directory, which
    // runprogram sets to the scratch directory.
    const auto r = runprogram({INCUNPACK_BIN}, d.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, FORTYZEROS);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(d.entries(), 1u);

    const auto tofile = runprogram({INCUNPACK_BIN, "-o", "out.bin"}, d.dir);
    EXPECT_EQ(tofile.status, 0) << tofile.err;
    EXPECT_TRUE(tofile.out.empty());
    EXPECT_EQ(readfile(d.dir / "out.bin"), FORTYZEROS);

    const auto help = runprogram({INCUNPACK_BIN, "--help"}, d.dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: incunpack", 0), 0u);
}

TEST(IncUnpackProgram, ExitStatusesAndNothingOnStandardOutputOnError) {
    for (const badfile& b : badfiles()) {
        scratchdir d;
        writetext(d.dir / "comp.inc", b.text);
        std::vector<std::string> args = {INCUNPACK_BIN};
        args.insert(args.end(), b.options.begin(), b.options.end());
        // No FILE is given, so the default name, without a directory, appears in the message:
        // "incunpack: comp.inc" and then the case's error.
        const auto r = runprogram(args, d.dir);
        EXPECT_EQ(r.status, 1) << b.name;
        EXPECT_TRUE(r.out.empty()) << b.name;
        if (!b.error.empty()) {
            EXPECT_EQ(r.err, "incunpack: comp.inc" + b.error + "\n") << b.name;
        }
        // The same run again with an output name. Here out.bin does not exist beforehand, which
        // complements the in-process test: a failed run must not create it either.
        args.push_back("-o");
        args.push_back("out.bin");
        const auto o = runprogram(args, d.dir);
        EXPECT_EQ(o.status, 1) << b.name;
        EXPECT_FALSE(fs::exists(d.dir / "out.bin")) << b.name;
        EXPECT_EQ(d.entries(), 1u) << b.name;
    }
    scratchdir empty;
    const auto none = runprogram({INCUNPACK_BIN}, empty.dir);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "incunpack: cannot open comp.inc: No such file or directory\n");
    // The directory has no comp.inc, yet the status is 2 and not 1: the unknown option is reported
    // before the default file is looked for.
    EXPECT_EQ(runprogram({INCUNPACK_BIN, "-q"}, empty.dir).status, 2);
}

TEST(IncUnpackProgram, ToleratesWhatAnEditorDoesToTheText) {
    scratchdir d;
    // Line ends of "\r\n", one final line end, and both together. A second final line end is too
    // much and is among the malformed files above.
    for (const std::string& text : {std::string("dw 111\r\ndb 227,121,142,0"), std::string("dw 111\ndb 227,121,142,0\n"),
                                    std::string("dw 111\r\ndb 227,121,142,0\r\n")}) {
        writetext(d.dir / "comp.inc", text);
        const auto r = runprogram({INCUNPACK_BIN}, d.dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, FORTYZEROS);
    }
}

}  // namespace
}  // namespace incpack
