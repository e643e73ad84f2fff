// Consumers of format 2 files: the text reader (the writer's text back, a table of refusals with
// line and column), unpacktext telling the formats apart, incunpack decoding and --info, and
// NASM, YASM and FASM assembling a format 2 file to its data bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/inctext.h"
#include "decoders/unpack.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "scratchdir.h"

namespace incpack {
namespace {

using testing::call;
using testing::inprocess;
using testing::scratchdir;

// One payload in its three forms. `bytes` is the coded stream that the db lines of `text` spell
// out, and its first byte is R, which the tests below overwrite to make a stream that reads well
// but does not decode.
struct packed2 {
    std::vector<uint8_t> data;
    std::vector<uint8_t> bytes;
    std::string text;
};

// Gives the same text payload for the same size and seed, so a test can compare what it decodes
// with `data`. The check on pack2 is an EXPECT because an ASSERT cannot stand in a function that
// returns a value: a failed pack is reported, but the caller goes on.
packed2 packtext(size_t n, uint32_t seed) {
    packed2 p;
    p.data = datagen::textbytes(n, seed);
    const pack2result r = pack2(p.data.data(), static_cast<uint32_t>(p.data.size()));
    EXPECT_TRUE(r.ok) << r.error;
    p.bytes = r.bytes;
    p.text = formatinc2(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    return p;
}

// The writer's first line, for no data as well, is the format's own comment line, and the
// reader takes the text as format 2 by it.
TEST(Format2Text, TheHeaderLineIsTheWritersOwn) {
    const std::vector<uint8_t> b(20, 7);
    // The sizes sit around the 16 values of a full db line: no db line at all, one short line,
    // exactly one full line, and a full line followed by one of 4 values.
    for (uint32_t n : {0u, 1u, 16u, 20u}) {
        const std::string text = formatinc2(b.data(), n);
        // The + 1 keeps the line feed in the comparison, so the header must end its line even when
        // no data follows. Were there no line feed, npos + 1 would wrap to 0 and the empty string
        // would fail the comparison.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), "; incpack format 2\n") << "n = " << n;
        EXPECT_TRUE(isformat2text(text)) << "n = " << n;
        const inctext t = parseinc2(text);
        ASSERT_TRUE(t.ok) << "n = " << n << ": " << describe(t);
        EXPECT_EQ(t.bytes.size(), n);
    }
}

// Two changes an editor may make must not alter the bytes read: line feeds turned into CR LF
// pairs, and a line end added after the last line.
TEST(Format2Text, WriterTextsReadBackWithTheEditorsTolerances) {
    std::vector<uint8_t> b(40);
    // Steps of 7 down from 255 give values of three, two and one digits (255 at 0, 94 at 23, 3 at
    // 36). At 37 the value wraps round to 252. 7 shares no factor with 256, so all 40 bytes differ
    // and a swapped or dropped value shows.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(255 - i * 7);
    for (uint32_t n : {1u, 2u, 16u, 17u, 40u}) {
        const std::string text = formatinc2(b.data(), n);
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // A line end may be added where the writer left none (after a short last line).
        const bool open = text.back() != '\n';
        // Four variants while the last line is open. When the writer has already ended the line,
        // as after 16 values, the last two just repeat the first two, so a blank line at the end
        // is not put to the reader here.
        for (const std::string& t : {text, crlf, open ? text + "\n" : text, open ? crlf + "\r\n" : crlf}) {
            const inctext r = parseinc2(t);
            ASSERT_TRUE(r.ok) << "n = " << n << ": " << describe(r);
            EXPECT_EQ(r.bytes, std::vector<uint8_t>(b.begin(), b.begin() + n));
        }
    }
}

// Columns count from 1, and the header is 18 characters long. A wrong digit is thus at 1:18 and
// whatever follows the header at 1:19. The line of 15 values has 38 characters and is faulted at
// column 39, just past its end; it is a fault only because another db line follows.
TEST(Format2Text, TextsThatAreNotTheWritersAreRefusedWithLineAndColumn) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"; incpack format 3\ndb 4,2", "1:18: expected the line \"; incpack format 2\", found '3'"},
        {"; incpack format 2",
         "1:19: expected a line end after \"; incpack format 2\", found the end of the text"},
        {"; incpack format 2 \ndb 4,2",
         "1:19: expected a line end after \"; incpack format 2\", found a blank"},
        {"; incpack format 2\n\ndb 4,2", "2:1: expected \"db \" and a value, found a line end"},
        {"; incpack format 2\ndb 4,256", "2:6: value 256 is out of range 0..255"},
        {"; incpack format 2\ndw 4", "2:2: expected \"db \" and a value, found 'w'"},
        {"; incpack format 2\rdb 4", "1:19: a carriage return must be followed by a line feed"},
        {"; incpack format 2\ndb 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\ndb 1",
         "2:39: only the last db line may hold fewer than 16 values, this one holds 15"},
    };
    for (const auto& c : cases) {
        const inctext r = parseinc2(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(describe(r), c.message) << c.text;
        // The same texts through unpacktext: each counts as format 2, even the one whose header
        // says 3, so the user gets the format 2 reader's message and not one about format 1.
        const unpacked u = unpacktext(c.text);
        EXPECT_FALSE(u.ok);
        EXPECT_TRUE(u.textfault);
        EXPECT_EQ(u.format, 2u);
    }
}

TEST(Format2Unpack, TellsTheFormatsApartByTheFirstLine) {
    const unpacked one = unpacktext("dw 111\ndb 227,121,142,0");
    ASSERT_TRUE(one.ok) << one.message;
    EXPECT_EQ(one.format, 1u);
    EXPECT_EQ(one.data, std::vector<uint8_t>(40, 0));

    // 5000 bytes of data, so that the limit of 4999 further down is passed by exactly one byte.
    const packed2 p = packtext(5000, 3);
    const unpacked two = unpacktext(p.text);
    ASSERT_TRUE(two.ok) << two.message;
    EXPECT_EQ(two.format, 2u);
    EXPECT_EQ(two.data, p.data);
    EXPECT_EQ(two.decoded2.r, p.bytes[0]);
    // The count of data bytes includes R, the first of them.
    EXPECT_EQ(two.databytes, p.bytes.size());

    // A bad R and a code cut short: decoding faults, not text faults.
    std::vector<uint8_t> badr = p.bytes;
    badr[0] = 7;
    // The changed bytes go through the writer again, so the text is well formed and the fault can
    // only come from decoding. That is what textfault being false tells the caller.
    const unpacked r7 = unpacktext(formatinc2(badr.data(), static_cast<uint32_t>(badr.size())));
    EXPECT_FALSE(r7.ok);
    EXPECT_FALSE(r7.textfault);
    EXPECT_EQ(r7.message, "the first byte (R) is 7, not 4 or 5");
    // The first 100 bytes make a valid text of six full lines and one of 4 values, but the stream
    // stops before its end. What was decoded up to there is not handed out: `data` stays empty.
    const unpacked cut = unpacktext(formatinc2(p.bytes.data(), 100));
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.data.empty());
    EXPECT_NE(cut.message.find("ends before the end of the stream"), std::string::npos) << cut.message;
    const unpacked limited = unpacktext(p.text, 4999);
    EXPECT_FALSE(limited.ok);
    EXPECT_NE(limited.message.find("passes the limit of 4999 bytes"), std::string::npos) << limited.message;
}

// The data of `literals` bytes 0xFF as literals, then matches of the given lengths at distance
// 1: the payload and its format 2 text, coded by the coder itself.
struct runfile {
    // The decoded size, kept beside the text so that a test can compare it with what --info
    // prints.
    uint64_t size = 0;
    std::string text;
};

// `literals` must be at least 1 when there are matches, as distance 1 needs a byte before it. With
// every byte 0xFF, any split into literals and matches describes the same data, so only the
// lengths asked for matter.
runfile runof(uint32_t literals, const std::vector<uint32_t>& matches) {
    std::vector<token> plan(literals);
    uint64_t size = literals;
    for (uint32_t len : matches) {
        plan.push_back({len, 1});
        size += len;
    }
    const std::vector<uint8_t> data(size, 0xFF);
    // The plan goes straight to the coder, not through pack2, so the token lengths are the test's
    // choice and not the packer's. An empty result means that the coder refused the plan.
    const std::vector<uint8_t> b = code2(data.data(), static_cast<uint32_t>(size), plan, 4);
    EXPECT_FALSE(b.empty()) << "the coder refused the plan";
    return {size, formatinc2(b.data(), static_cast<uint32_t>(b.size()))};
}

// A file that decodes to more than format 2 holds is refused (a routine would write past its
// table for it), read from a file or from standard input alike; one that holds exactly that
// much decodes.
TEST(Format2IncUnpack, RefusesAFileThatDecodesPastTheLargestPayload) {
    scratchdir d;
    // 1000 literals 0xFF and one match of 2^25 bytes (26 data bytes).
    const runfile big = runof(1000, {1u << 25});
    // The two sides of the limit: one literal and a match of F2MAXPAYLOAD come to one byte too
    // many, while a match one byte shorter fills the payload exactly.
    const runfile over = runof(1, {F2MAXPAYLOAD});
    const runfile most = runof(1, {F2MAXPAYLOAD - 1});
    for (const runfile* f : {&big, &over}) {
        const unpacked u = unpacktext(f->text);
        EXPECT_FALSE(u.ok) << f->size;
        EXPECT_FALSE(u.textfault);
        EXPECT_TRUE(u.data.empty());
        const std::string why = "the output passes 16777216 bytes, the most a format 2 file holds";
        // rfind from position 0 tests for a prefix only. The rest of the message is left open
        // here, but the command line checks below compare it whole.
        EXPECT_EQ(u.message.rfind(why, 0), 0u) << u.message;

        d.write("big.inc", {f->text.begin(), f->text.end()});
        const std::string in = (d.dir / "big.inc").string();
        const inprocess fromfile = call({in, "-o", (d.dir / "out").string()});
        EXPECT_EQ(fromfile.status, 1);
        EXPECT_EQ(fromfile.err, "incunpack: " + in + ": " + u.message + "\n");
        // --info has to decode the file to describe it, so it meets the same fault, and it prints
        // none of its lines before that.
        const inprocess info = call({"--info", in});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.out, "");
        EXPECT_EQ(info.err, fromfile.err);
        // Standard input appears in the error as "-", in the place of the path. Both ways of using
        // it are tried, writing to a file and --info.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-", "-o", (d.dir / "out").string()}, {"--info", "-"}}) {
            const inprocess fromstdin = testing::callwithinput(args, d.dir / "big.inc");
            EXPECT_EQ(fromstdin.status, 1) << args[0];
            EXPECT_EQ(fromstdin.out, "");
            EXPECT_EQ(fromstdin.err, "incunpack: -: " + u.message + "\n") << args[0];
        }
        // Neither of the two calls with -o may leave an output file behind, not even an empty or
        // partial one.
        EXPECT_FALSE(d.exists("out"));
    }

    const unpacked u = unpacktext(most.text);
    ASSERT_TRUE(u.ok) << u.message;
    EXPECT_EQ(u.data.size(), F2MAXPAYLOAD);
}

// --info names a routine only for files within its limits: the 16-bit one for outputs of at
// most one segment less one byte, the 32-bit one for matches of at most 131071 bytes (and every
// output the format holds); no routine for a longer match.
TEST(Format2IncUnpack, InfoNamesTheRoutinesWhoseLimitsTheFileIsWithin) {
    // Here the packer itself chooses the tokens for n equal bytes, unlike runof, where the test
    // dictates them.
    const auto packed = [](size_t n) {
        const std::vector<uint8_t> data = datagen::make(datagen::kind::equal, n, 3);
        const pack2result r = pack2(data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_TRUE(r.ok) << r.error;
        return runfile{n, formatinc2(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()))};
    };
    // The whole payload in matches of 131071 bytes after one literal.
    std::vector<uint32_t> longest(F2MAXPAYLOAD / 131071, 131071);
    // 16777216 / 131071 gives 128 matches, which cover 16777088 bytes. With the one literal, 127
    // bytes remain for this last match. The size is read before the push, so it is still 128.
    longest.push_back(F2MAXPAYLOAD - 1 - static_cast<uint32_t>(longest.size()) * 131071);
    // The pairs lie on either side of a limit. One literal and a match of 65534 make 65535 bytes,
    // the most for incdecode2_16; a match of 65535 makes 65536. In the "late" case the match that
    // is too long comes last, after two allowed ones, so looking at the first matches alone would
    // give the wrong answer.
    const struct {
        const char* what;
        runfile file;
        const char* routines;
    } cases[] = {
        {"65535 bytes, packed", packed(65535), "incdecode2, incdecode2_16"},
        {"65536 bytes, packed", packed(65536), "incdecode2"},
        {"a match of 65534 bytes", runof(1, {65534}), "incdecode2, incdecode2_16"},
        {"a match of 65535 bytes", runof(1, {65535}), "incdecode2"},
        {"a match of 131071 bytes", runof(1, {131071}), "incdecode2"},
        {"a match of 131072 bytes", runof(1, {131072}), "none"},
        {"a match of 131072 bytes late", runof(3, {100, 131071, 131072}), "none"},
        {"the largest payload", runof(1, longest), "incdecode2"},
    };
    for (const auto& c : cases) {
        scratchdir d;
        d.write("c.inc", {c.file.text.begin(), c.file.text.end()});
        const inprocess info = call({"--info", (d.dir / "c.inc").string()});
        EXPECT_EQ(info.status, 0) << c.what << ": " << info.err;
        EXPECT_NE(info.out.find("\ndecoded size: " + std::to_string(c.file.size) + "\n"), std::string::npos)
            << c.what << ": " << info.out;
        // The line feeds at both ends make this a test of the whole line. Without the last one,
        // "incdecode2" would also be found in "incdecode2, incdecode2_16".
        EXPECT_NE(info.out.find("\nroutines: " + std::string(c.routines) + "\n"), std::string::npos)
            << c.what << ": " << info.out;
    }
}

TEST(Format2IncUnpack, DecodesAFormat2FileAndNamesItsFormatAndR) {
    scratchdir d;
    const packed2 p = packtext(3000, 5);
    d.write("two.inc", {p.text.begin(), p.text.end()});
    const std::string in = (d.dir / "two.inc").string();

    const inprocess toout = call({in});
    EXPECT_EQ(toout.status, 0) << toout.err;
    EXPECT_EQ(toout.out, std::string(p.data.begin(), p.data.end()));

    const inprocess tofile = call({in, "-o", (d.dir / "data").string()});
    EXPECT_EQ(tofile.status, 0) << tofile.err;
    EXPECT_EQ(d.read("data"), std::string(p.data.begin(), p.data.end()));

    const inprocess info = call({"--info", in});
    EXPECT_EQ(info.status, 0) << info.err;
    // The prefix stops at "tokens: " because the number of tokens is the packer's affair, and a
    // better parse may change it.
    EXPECT_EQ(info.out.rfind("format: 2\nR: " + std::to_string(p.bytes[0]) + "\ndata bytes: " +
                                 std::to_string(p.bytes.size()) + "\ndecoded size: 3000\ntokens: ",
                             0),
              0u)
        << info.out;
    EXPECT_NE(info.out.find("\nlongest match: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nroutines: incdecode2, incdecode2_16\n"), std::string::npos) << info.out;

    // The format 1 text of the test above, which decodes to 40 bytes. Its four db values are the
    // data bytes counted below; the dw value is not among them.
    d.write("one.inc", {'d', 'w', ' ', '1', '1', '1', '\n', 'd', 'b', ' ', '2', '2', '7', ',', '1', '2',
                        '1', ',', '1', '4', '2', ',', '0'});
    const inprocess info1 = call({"--info", (d.dir / "one.inc").string()});
    EXPECT_EQ(info1.status, 0) << info1.err;
    EXPECT_EQ(info1.out.rfind("format: 1\ndata bytes: 4\n", 0), 0u) << info1.out;
    EXPECT_NE(info1.out.find("decoded size: 40\n"), std::string::npos) << info1.out;

    // Contradictory options end with status 2, which sets them apart from a file that cannot be
    // decoded, with status 1.
    const inprocess both = call({"--info", in, "-o", "x"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--info writes no data"), std::string::npos) << both.err;

    // A format 2 file that does not decode: one line, nothing written.
    std::vector<uint8_t> bad = p.bytes;
    bad[0] = 9;
    const std::string badtext = formatinc2(bad.data(), static_cast<uint32_t>(bad.size()));
    d.write("bad.inc", {badtext.begin(), badtext.end()});
    const inprocess r = call({(d.dir / "bad.inc").string(), "-o", (d.dir / "nothing").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "incunpack: " + (d.dir / "bad.inc").string() + ": the first byte (R) is 9, not 4 or 5\n");
    EXPECT_FALSE(d.exists("nothing"));
}

// The full path of a program on PATH, or empty.
std::string onpath(const std::string& name) {
    // PATH may be unset. The empty string then yields no directories, and the program counts as
    // not found.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        // An empty entry in PATH is passed over, so a program in the current directory is not
        // picked up by it. The first directory that has the program wins, as in a shell.
        if (!dir.empty() && ::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return {};
}

TEST(Format2Text, NasmYasmAndFasmAssembleItToTheDataBytes) {
    const packed2 p = packtext(1000, 9);
    scratchdir d;
    d.write("comp.inc", {p.text.begin(), p.text.end()});
    const std::string want(p.bytes.begin(), p.bytes.end());
    std::string missing;
    struct tool {
        const char* name;
        std::vector<std::string> args;  // after the program
    };
    // The file names are relative, so each tool has to run in the scratch directory. Each output
    // is named after its tool, which is how the comparison below finds it. fasm needs no format
    // option, since flat binary is its default.
    const tool tools[] = {
        {"nasm", {"-f", "bin", "-o", "nasm.bin", "comp.inc"}},
        {"yasm", {"-f", "bin", "-o", "yasm.bin", "comp.inc"}},
        {"fasm", {"comp.inc", "fasm.bin"}},
    };
    for (const tool& t : tools) {
        const std::string prog = onpath(t.name);
        if (prog.empty()) {
            // A tool that is not installed is noted and passed over, so the others are still
            // checked. Only at the end is the test marked as skipped, with the names of those
            // missing.
            missing += std::string(" ") + t.name;
            continue;
        }
        std::vector<std::string> argv = {prog};
        argv.insert(argv.end(), t.args.begin(), t.args.end());
        const testing::runresult r = testing::runprogram(argv, d.dir);
        ASSERT_EQ(r.status, 0) << t.name << ": " << r.out << r.err;
        EXPECT_EQ(d.read(std::string(t.name) + ".bin"), want) << t.name;
    }
    if (!missing.empty())
        GTEST_SKIP() << "not installed (apt-get install nasm yasm fasm):" << missing;
}

}  // namespace
}  // namespace incpack
