// The 16-bit decoder and the picture viewer in DOSBox: every case is a .COM that decodes its
// comp.inc into a segment of its own (the stack in another) and writes the bytes through DOS;
// all of them run in one DOSBox session. The viewer's test build leaves the framebuffer and the
// DAC as it read them back, which must be the picture and the grey palette of the VGA model.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/refdecoder.h"
#include "dosbox.h"
#include "driver/pack.h"
#include "examples/dos/picture.h"
#include "format/alphabet.h"
#include "scratchdir.h"
#include "steer_data.h"
#include "screen/pngwrite.h"
#include "screen/screen.h"
#include "screen/vga.h"
#include "verify/incfile.h"

namespace incpack {
namespace {

using testing::scratchdir;
namespace fs = std::filesystem;

// comp.inc of the data, made by the packer core.
std::string packed(const std::vector<uint8_t>& data) {
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r = pack(data.data(), static_cast<uint32_t>(data.size()), console, {code, extra, merged});
    if (r.status != packstatus::clean)
        return "";
    return formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
}

std::string inctext(const testing::code& c) {
    return c.ok ? formatinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())) : "";
}

std::vector<uint8_t> fileslice(const std::string& path, size_t from, size_t n) {
    const std::string all = testing::readfile(path);
    if (from >= all.size())
        return {};
    n = std::min(n, all.size() - from);
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

// A code of 65247 tokens, so that its end symbol is coded at a total of 65535, the largest the
// 16-bit arithmetic takes: literals of four letters (about two bits each, so the data fits in
// the program's segment) and now and then a pair at distance 1. About 65 KB of output.
testing::tokenstream toptotal() {
    testing::tokenstream t;
    uint32_t x = 12345;
    while (t.tokens.size() < 65247) {
        x = x * 1103515245u + 12345u;
        if (t.tokens.size() % 1000 == 999) {
            t.tokens.push_back({SYM_NEAR2});
            t.data.push_back(t.data.back());
            t.data.push_back(t.data.back());
        } else {
            const uint8_t b = static_cast<uint8_t>('a' + ((x >> 16) & 3));
            t.tokens.push_back({b});
            t.data.push_back(b);
        }
    }
    t.tokens.push_back({SYM_END});
    return t;
}

// The DOS name of the i-th case's program and output: T00, T01, ...
std::string casename(size_t i) { return "T" + std::to_string(i / 10) + std::to_string(i % 10); }

struct doscase {
    std::string name;
    std::vector<uint8_t> data;
    std::string inc;  // the comp.inc text
    int pad = 0;      // bytes before the data label
    int tablepad = 0; // bytes after a word boundary before the table (1: an odd address)
};

TEST(DosDecoder, EveryCaseDecodesInDosbox) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    std::vector<doscase> cases;
    auto add = [&](const std::string& name, std::vector<uint8_t> data, int pad = 0) {
        const std::string inc = packed(data);
        cases.push_back({name, std::move(data), inc, pad});
    };
    cases.push_back({"the worked example", std::vector<uint8_t>(40, 0), "dw 111\ndb 227,121,142,0", 0});
    add("text", datagen::textbytes(30000, 3));
    add("an executable slice", fileslice(std::string(INCPACK_SOURCE_DIR) + "/bench/corpus/cat.elf", 4096, 24000));
    add("image data", datagen::imagebytes(256, 160, 5));
    add("runs", datagen::runsbytes(40000, 7));
    add("random data", datagen::randombytes(3000, 9));
    add("unaligned data, 1 byte", datagen::textbytes(5000, 13), 1);
    add("unaligned data, 3 bytes", datagen::textbytes(5000, 13), 3);
    cases.push_back({"the table at an odd address", datagen::textbytes(5000, 14), packed(datagen::textbytes(5000, 14)),
                     0, 1});
    {
        const testing::tokenstream t = testing::randomtokens(1200, 21);
        cases.push_back({"every kind of token", t.data, inctext(testing::encodetokens(t.tokens)), 0});
    }
    {
        const testing::tokenstream t = toptotal();
        const testing::code c = testing::encodetokens(t.tokens);
        ASSERT_TRUE(c.ok);
        const decoderesult ref = decodeinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        ASSERT_EQ(ref.status, decodestatus::ok) << ref.message;
        ASSERT_EQ(ref.data, t.data);
        ASSERT_EQ(NSYMBOLS + ref.symbols - 1, 65535u) << "the end symbol is coded at a total of 65535";
        cases.push_back({"a total just below 65536", t.data, inctext(c), 0});
    }
    // Inputs the greedy parse cannot code, steered: at the end symbol, and at a late first byte
    // value (totals below 65536, and data that fits the program's segment).
    {
        std::vector<uint8_t> atend = testing::refusedattheend(33000, 36000, 5);
        std::vector<uint8_t> late = testing::latebyte(60000, 58000);
        ASSERT_FALSE(atend.empty() || late.empty()) << "no such input found";
        add("steered at the end symbol", std::move(atend));
        add("steered at a late new byte", std::move(late));
    }

    scratchdir d;
    std::vector<std::string> commands;
    for (size_t i = 0; i < cases.size(); ++i) {
        const doscase& k = cases[i];
        ASSERT_FALSE(k.inc.empty()) << k.name << ": the packer core did not take it";
        ASSERT_LT(k.data.size(), 65536u) << k.name;
        const std::string base = casename(i);
        const std::string err = testing::assembledostest(INCPACK_NASM, INCPACK_X86_DIR, d.dir, base, k.inc, k.pad,
                                                         {"TABLEPAD=" + std::to_string(k.tablepad)});
        ASSERT_EQ(err, "") << k.name;
        // The program, its data and the decoder's table share one segment with the PSP.
        EXPECT_LT(0x100 + std::filesystem::file_size(d.dir / (base + ".COM")) + 580 + 16, 65536u)
            << k.name << ": the data must fit in the program's segment";
        commands.push_back(base + ".COM");
    }
    const testing::dosresult r = testing::rundos(d.dir, commands);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string out = casename(i) + ".OUT";
        const auto f = r.files.find(out);
        ASSERT_NE(f, r.files.end()) << cases[i].name << ": no " << out
                                    << " (the program stops before writing when bx, sp or a segment register changed)";
        EXPECT_EQ(f->second.size(), cases[i].data.size()) << cases[i].name;
        EXPECT_TRUE(f->second == cases[i].data) << cases[i].name << ": the decoded bytes differ";
    }
}

TEST(DosViewer, ShowsThePictureThroughTheGreyPalette) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    const std::vector<uint8_t> picture = dospicture();
    ASSERT_EQ(picture.size(), static_cast<size_t>(FRAMESIZE));
    scratchdir d;
    std::ofstream(d.dir / "comp.inc", std::ios::binary) << packed(picture);
    const std::string err = testing::assemblecom(INCPACK_NASM, std::string(INCPACK_SOURCE_DIR) + "/examples/dos/viewer.asm",
                                                 d.dir, "VIEWTEST.COM", {d.dir, INCPACK_X86_DIR}, {"TESTBUILD"});
    ASSERT_EQ(err, "");
    const testing::dosresult r = testing::rundos(d.dir, {"VIEWTEST.COM"});
    ASSERT_TRUE(r.ran) << r.error;
    ASSERT_TRUE(r.files.count("FRAME.BIN") && r.files.count("DAC.BIN")) << "the viewer wrote no files";
    const std::vector<uint8_t>& frame = r.files.at("FRAME.BIN");
    const std::vector<uint8_t>& dac = r.files.at("DAC.BIN");
    EXPECT_TRUE(frame == picture) << "the framebuffer is not the picture";

    // The grey palette as the C++ screen routines load it into the VGA model.
    vga().reset();
    greyscreen();
    ASSERT_EQ(dac.size(), 3u * DACCOLOURS);
    for (int i = 0; i < DACCOLOURS; ++i) {
        const daccolour c = vga().colour(static_cast<uint8_t>(i));
        const size_t at = static_cast<size_t>(3 * i);
        EXPECT_EQ((daccolour{dac[at], dac[at + 1], dac[at + 2]}), c) << "colour " << i;
    }

    // What DOSBox showed, as a PNG next to the test's other output, for a person to look at.
    const std::string png = std::string(INCPACK_BINARY_DIR) + "/dosviewer.png";
    EXPECT_EQ(savedospng(frame, dac, png.c_str()), pngresult::ok) << png;
    vga().reset();
}

// make dosdemo (scripts/dosdemo.sh) headless: the viewer's test build runs in DOSBox, unpacked and
// packed with --com, the two framebuffers and DACs are the same and the packed one's become
// viewer.png; with a DOSBox that runs nothing (it exits at once with status 0), with or without a
// display, the script fails and says so.
TEST(DosDemo, SucceedsOnlyWhenDosboxRanTheViewer) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    scratchdir d;
    const std::string script = std::string(INCPACK_SOURCE_DIR) + "/scripts/dosdemo.sh";
    const auto demo = [&](const std::string& env) {
        return testing::runprogram({"/bin/sh", "-c",
                                    "unset DISPLAY WAYLAND_DISPLAY; " + env + " DOSPICTURE='" INCPACK_DOSPICTURE
                                    "' INCPACK='" INCPACK_BIN "' DOSDEMO_OUT='" + (d.dir / "out").string() + "' '" + script + "' </dev/null"},
                                   d.dir);
    };
    const auto good = demo("DOSBOX='" INCPACK_DOSBOX "'");
    ASSERT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("the same framebuffer and DAC; "), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("viewer.png is drawn from the packed one's"), std::string::npos) << good.out;
    EXPECT_TRUE(fs::exists(d.dir / "out" / "viewer.png"));

    std::ofstream(d.dir / "nodosbox") << "#!/bin/sh\nexit 0\n";
    fs::permissions(d.dir / "nodosbox", fs::perms::owner_all);
    const std::string fake = "DOSBOX='" + (d.dir / "nodosbox").string() + "'";
    for (const std::string& display : {std::string(), std::string("DISPLAY=:97")}) {
        const auto bad = demo(display + " " + fake);
        EXPECT_EQ(bad.status, 1) << display << bad.out << bad.err;
        EXPECT_NE(bad.err.find("DOSBox did not run the viewer to its end"), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(d.dir / "out" / "viewer.png"));
    }
}

// The harness itself: a program that never ends is killed when its own time is up, after one
// that ended, and named; a run that ends hands back exactly the files written in it.
TEST(DosboxHarness, KillsARunThatHangsAndHandsBackNewFiles) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    scratchdir d;
    std::ofstream(d.dir / "hang.asm") << "org 0x100\n jmp $\n";
    std::ofstream(d.dir / "write.asm") << "org 0x100\n"
                                          " mov ah, 0x3C\n xor cx, cx\n mov dx, name\n int 0x21\n"
                                          " mov bx, ax\n mov ah, 0x40\n mov cx, 3\n mov dx, text\n int 0x21\n"
                                          " mov ah, 0x3E\n int 0x21\n mov ax, 0x4C00\n int 0x21\n"
                                          "name: db 'NEW.TXT', 0\ntext: db 'abc'\n";
    ASSERT_EQ(testing::assemblecom(INCPACK_NASM, d.dir / "hang.asm", d.dir, "HANG.COM", {}, {}), "");
    ASSERT_EQ(testing::assemblecom(INCPACK_NASM, d.dir / "write.asm", d.dir, "WRITE.COM", {}, {}), "");

    const testing::dosresult hung = testing::rundos(d.dir, {"WRITE.COM", "HANG.COM"}, 3);
    EXPECT_FALSE(hung.ran);
    EXPECT_EQ(hung.error.rfind("HANG.COM (command 2 of 2) did not end within 3 s, and DOSBox was killed", 0), 0u)
        << hung.error;
    std::filesystem::remove(d.dir / "NEW.TXT");

    const testing::dosresult r = testing::rundos(d.dir, {"WRITE.COM"});
    ASSERT_TRUE(r.ran) << r.error;
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files.begin()->first, "NEW.TXT");
    EXPECT_EQ(r.files.begin()->second, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace incpack
