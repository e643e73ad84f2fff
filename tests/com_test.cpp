// incpack --com in DOSBox: test programs (tests/com/, assembled with nasm, and C programs
// compiled with bcc -Md) are packed with the real incpack and run beside their originals in one
// DOSBox session, the originals in C:\O and the packed ones, under the same names, in C:\P,
// each packed program right after its original.
// Each packed program must write exactly what its original writes: the registers, flags,
// segments and PSP it found at its first instruction, text on standard output and the exit
// code, a mode 13h picture with its DAC, its own image. Also the 1-byte program, and the
// largest image the segment takes beside the stub (and one byte more refused).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "com/comfile.h"
#include "dosbox.h"
#include "launch.h"
#include "scratchdir.h"
#include "screen/pngwrite.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;
using testing::readfile;
using testing::scratchdir;

const fs::path SOURCES = fs::path(INCPACK_SOURCE_DIR) / "tests" / "com";

// A test program: its DOS name, how it is made, how it is run and what it writes.
struct program {
    std::string name;                  // NAME.COM
    std::string source;                // in tests/com/: .asm (nasm) or .c (bcc -Md); "" for `bytes`
    std::vector<std::string> defines;  // nasm -D
    std::string command;               // the DOS command line, without the program's name
    std::vector<std::string> writes;   // the files it writes, by DOS name
    std::vector<uint8_t> bytes = {};   // a program given as its bytes
};

std::string makeprogram(const program& p, const fs::path& dir) {
    const fs::path out = dir / (p.name + ".COM");
    if (p.source.empty()) {
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(p.bytes.data()),
                                                   static_cast<std::streamsize>(p.bytes.size()));
        return "";
    }
    if (fs::path(p.source).extension() == ".asm")
        return testing::assemblecom(INCPACK_NASM, SOURCES / p.source, dir, p.name + ".COM", {}, p.defines);
    testing::launch l;
    l.program = INCPACK_BCC;
    l.args = {"-Md", "-o", out.string(), (SOURCES / p.source).string()};
    const testing::outcome r = testing::runto(dir, l);
    return r.status == 0 ? "" : "bcc failed: " + r.err + r.out;
}

// Packs dir/O/NAME.COM into dir/P/NAME.COM with the real incpack.
testing::outcome pack(const fs::path& dir, const std::string& name) {
    testing::launch l;
    l.program = INCPACK_BIN;
    l.args = {"--com", "-q", (dir / "O" / (name + ".COM")).string(), (dir / "P" / (name + ".COM")).string()};
    return testing::runto(dir, l);
}

// The DOS commands that run each program in C:\O, then in C:\P, before the next program, so
// that both see DOS as the one before left it (a redirection changes the handle table).
std::vector<std::string> commands(const std::vector<program>& all) {
    std::vector<std::string> c;
    for (const program& p : all)
        for (const char* sub : {"O", "P"}) {
            c.push_back(std::string("CD \\") + sub);
            c.push_back(p.name + p.command);
        }
    c.push_back("CD \\");
    return c;
}

// The register dump's fields, for a message that names the one that differs.
void expectsamedump(const std::string& o, const std::string& p) {
    ASSERT_EQ(o.size(), 28u + 256u) << "the original's dump";
    ASSERT_EQ(p.size(), o.size()) << "the packed program's dump";
    const char* names[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "flags", "ds", "es", "ss", "cs", "[ss:sp]"};
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(o.substr(2 * i, 2), p.substr(2 * i, 2)) << names[i] << " differs";
    const uint16_t flags = static_cast<uint16_t>(static_cast<uint8_t>(o[16]) | static_cast<uint8_t>(o[17]) << 8);
    EXPECT_EQ(flags & 0x0200, 0x0200) << "DOS starts a program with IF set";
    for (size_t i = 0; i < 256; ++i)
        if (o[28 + i] != p[28 + i]) {
            ADD_FAILURE() << "PSP byte " << i << " differs";
            break;
        }
}

TEST(Com, EveryPackedProgramWritesWhatItsOriginalWrites) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    std::vector<program> all = {
        {"REGDUMP", "regdump.asm", {}, " one two", {"REGS.OUT"}},
        {"HELLO", "hello.asm", {}, " > HELLO.TXT", {"HELLO.TXT"}},
        {"MODE13", "mode13.asm", {}, "", {"FRAME.BIN", "DAC.BIN"}},
        {"IMAGE", "image.asm", {"PAD=3000"}, "", {"IMAGE.OUT"}},
        {"ONE", "", {}, "", {}, {0xC3}},  // ret: back to the PSP's int 20h at once
    };
    if (std::string(INCPACK_BCC).empty()) {
        std::cout << "bcc was not found when the build was configured (apt-get install bcc elks-libc, or "
                     "scripts/deps.sh): the C programs are not run\n";
    } else {
        all.push_back({"ARGS", "args.c", {}, " first second > ARGS.TXT", {"ARGS.TXT"}});
        all.push_back({"PRIMES", "primes.c", {}, " > PRIMES.TXT", {"PRIMES.TXT"}});
    }
    scratchdir d;
    fs::create_directory(d.dir / "O");
    fs::create_directory(d.dir / "P");
    for (const program& p : all) {
        ASSERT_EQ(makeprogram(p, d.dir / "O"), "") << p.name;
        const testing::outcome r = pack(d.dir, p.name);
        ASSERT_EQ(r.status, 0) << p.name << ": " << r.err;
    }
    // HELLO ends with exit code 7 (int 21h function 4Ch): the shell sees it after both.
    std::vector<std::string> c = commands(all);
    for (const char* sub : {"O", "P"}) {
        c.push_back(std::string("CD \\") + sub);
        c.push_back("HELLO > NUL");
        c.push_back("IF ERRORLEVEL 7 ECHO seven> EXIT.TXT");
    }
    const testing::dosresult r = testing::rundos(d.dir, c, 10);
    ASSERT_TRUE(r.ran) << r.error;
    for (const program& p : all) {
        for (const std::string& f : p.writes) {
            SCOPED_TRACE(p.name + " writes " + f);
            const std::string o = readfile(d.dir / "O" / f), q = readfile(d.dir / "P" / f);
            EXPECT_FALSE(o.empty()) << "the original wrote nothing";
            if (f == "REGS.OUT")
                expectsamedump(o, q);
            EXPECT_TRUE(o == q) << "the packed program wrote " << q.size() << " bytes, the original " << o.size();
        }
    }
    EXPECT_EQ(readfile(d.dir / "O" / "EXIT.TXT"), "seven\r\n");
    EXPECT_EQ(readfile(d.dir / "P" / "EXIT.TXT"), "seven\r\n");
    EXPECT_EQ(readfile(d.dir / "P" / "IMAGE.OUT"), readfile(d.dir / "O" / "IMAGE.COM"))
        << "the image in memory is the original file";
    EXPECT_NE(readfile(d.dir / "P" / "HELLO.TXT").find("this line is the same"), std::string::npos);
    if (!std::string(INCPACK_BCC).empty()) {
        EXPECT_NE(readfile(d.dir / "P" / "ARGS.TXT").find("argument 2: second"), std::string::npos)
            << "the command tail reached the C program";
    }

    // The picture as the packed program drew it, for a person to look at.
    const std::string frame = readfile(d.dir / "P" / "FRAME.BIN"), dac = readfile(d.dir / "P" / "DAC.BIN");
    const std::string png = std::string(INCPACK_BINARY_DIR) + "/commode13.png";
    EXPECT_EQ(savedospng({reinterpret_cast<const uint8_t*>(frame.data()), frame.size()},
                         {reinterpret_cast<const uint8_t*>(dac.data()), dac.size()}, png.c_str()),
              pngresult::ok)
        << png;
}

// The image program with PAD bytes of padding, assembled into dir/O/IMAGE.COM.
std::string imagewith(const fs::path& dir, uint32_t pad) {
    const std::string err = testing::assemblecom(INCPACK_NASM, SOURCES / "image.asm", dir / "O", "IMAGE.COM", {},
                                                 {"PAD=" + std::to_string(pad)});
    return err.empty() ? readfile(dir / "O" / "IMAGE.COM") : "";
}

// The data size a report or a refusal names ("Copmressed data size: D", "their D bytes").
uint32_t datasizein(const std::string& text) {
    for (const std::string key : {"Copmressed data size: ", " and their "}) {
        const size_t at = text.find(key);
        if (at != std::string::npos)
            return static_cast<uint32_t>(std::stoul(text.substr(at + key.size())));
    }
    return 0;
}

TEST(Com, TheLargestImageTheSegmentTakesRunsAndOneByteMoreIsRefused) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    scratchdir d;
    fs::create_directory(d.dir / "O");
    fs::create_directory(d.dir / "P");
    // The padding is zeros, so the data hardly grows with the image: the refusal of the largest
    // image incpack tries names its data size, which gives the edge; incpack's own answers on
    // both sides of it settle it (each packs 64 KB, slow in the sanitizer build).
    const uint32_t code = static_cast<uint32_t>(imagewith(d.dir, 0).size());
    ASSERT_GT(code, 0u);
    auto packsize = [&](uint32_t size, std::string& report) {
        EXPECT_EQ(imagewith(d.dir, size - code).size(), size);
        testing::launch l;
        l.program = INCPACK_BIN;
        l.args = {"--com", (d.dir / "O" / "IMAGE.COM").string(), (d.dir / "P" / "IMAGE.COM").string()};
        const testing::outcome r = testing::runto(d.dir, l);
        report = r.out + r.err;
        return r.status;
    };
    std::string report;
    ASSERT_EQ(packsize(COMMAXIMAGE, report), 1) << report;
    ASSERT_NE(report.find("too large for --com"), std::string::npos) << report;
    uint32_t n = COMROOM - datasizein(report);
    for (int tries = 0;; ++tries) {
        ASSERT_LT(tries, 8) << "no edge found";
        if (packsize(n + 1, report) == 0) {
            ++n;
            continue;
        }
        ASSERT_NE(report.find("too large for --com"), std::string::npos) << report;
        EXPECT_FALSE(fs::exists(d.dir / "P" / "IMAGE.COM")) << "a refused program was written";
        if (packsize(n, report) != 0) {
            --n;
            continue;
        }
        break;
    }
    std::cout << "the largest image of this program: " << n << " bytes, with " << datasizein(report)
              << " bytes of data\n";
    EXPECT_LE(n + datasizein(report), COMROOM);
    EXPECT_GE(n + datasizein(report) + 1, COMROOM) << "the image and its data fill the room (one more byte of data "
                                                     "at the next size at most)";

    const std::string image = readfile(d.dir / "O" / "IMAGE.COM");
    ASSERT_EQ(image.size(), n);
    const testing::dosresult run = testing::rundos(d.dir, commands({{"IMAGE", "", {}, "", {}}}), 10);
    ASSERT_TRUE(run.ran) << run.error;
    EXPECT_TRUE(readfile(d.dir / "O" / "IMAGE.OUT") == image) << "the original";
    EXPECT_TRUE(readfile(d.dir / "P" / "IMAGE.OUT") == image) << "the packed program's image differs";
}

}  // namespace
}  // namespace incpack
