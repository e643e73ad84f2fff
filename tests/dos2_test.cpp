// The format 2 routine for 16-bit real mode (incdecode2_16) in DOSBox: every payload of the
// corpus (slices of at most 65535 bytes) and of the generators, packed by pack2, each decoded
// by a .COM with zeros and with ones after its data. The programs decode into a segment of
// their own (the stack in another), write the bytes through DOS and all run in one DOSBox
// session; a program that finds bx, sp or a segment register changed writes nothing. (x86_test
// holds the routine's measured size to its limit and to the READMEs, as for every routine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "dosbox.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "scratchdir.h"

namespace incpack {
namespace {

using testing::scratchdir;

// The routine's table in ds, in bytes (as its source states).
constexpr size_t TABLEBYTES = 1028;
// The largest output the routine takes: one segment less one byte.
constexpr size_t MAXOUT = 65535;

struct doscase {
    std::string name;
    std::vector<uint8_t> data;
    int pad = 0;       // bytes before the data label
    int tablepad = 0;  // bytes after a word boundary before the table (1: an odd address)
};

std::vector<doscase> cases() {
    // The sanitizer build packs smaller slices: pack2 runs slower there.
#ifdef INCPACK_SANITIZED
    const size_t slice = 8192;
#else
    const size_t slice = MAXOUT;
#endif
    std::vector<doscase> all;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(INCPACK_SOURCE_DIR) + "/bench/corpus"))
        if (e.path().extension() != ".md")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const std::string bytes = testing::readfile(f);
        const size_t n = std::min(bytes.size(), slice);
        all.push_back({f.filename().string() + ", first " + std::to_string(n) + " bytes",
                       {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}});
    }
    using datagen::kind;
    const size_t big = std::min<size_t>(slice, 30000);
    all.push_back({"no bytes", {}});
    all.push_back({"one byte", {0xFF}});
    all.push_back({"text", datagen::textbytes(big, 1)});
    all.push_back({"random", datagen::randombytes(5000, 2)});
    all.push_back({"runs", datagen::runsbytes(big, 3)});
    all.push_back({"audio", datagen::audiobytes(6000, 4)});
    all.push_back({"image", datagen::imagebytes(96, 96, 5)});
    all.push_back({"letter words", datagen::letterwords(big, 6)});
    // Every kind of the match finder's inputs; one byte value throughout at the largest output.
    uint32_t seed = 7;
    for (kind k : datagen::ALLKINDS) {
        const size_t n = k == kind::equal ? MAXOUT : k == kind::random ? std::min<size_t>(big, 20000) : big;
        all.push_back({std::string(datagen::name(k)) + ", " + std::to_string(n) + " bytes", datagen::make(k, n, seed++)});
    }
    for (int pad = 1; pad < 4; ++pad)
        all.push_back({"text after " + std::to_string(pad) + " bytes", datagen::textbytes(3000, 17), pad});
    all.push_back({"the table at an odd address", datagen::textbytes(3000, 18), 0, 1});
    return all;
}

// The DOS name of the i-th program and its output: P00, P01, ...
std::string progname(size_t i) { return "P" + std::to_string(i / 10) + std::to_string(i % 10); }

TEST(Dos2Decoder, EveryCaseDecodesInDosboxWithZerosAndOnesAfterTheData) {
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    struct program {
        std::string what;
        const std::vector<uint8_t>* data;
    };
    const std::vector<doscase> all = cases();
    std::vector<program> programs;
    std::vector<std::string> commands;
    scratchdir d;
    for (const doscase& c : all) {
        ASSERT_LE(c.data.size(), MAXOUT) << c.name;
        const pack2result p = pack2(c.data.data(), static_cast<uint32_t>(c.data.size()));
        ASSERT_TRUE(p.ok) << c.name << ": " << p.error;
        const std::string text = formatinc2(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        for (int after : {0x00, 0xFF}) {
            const size_t i = programs.size();
            const std::string base = progname(i);
            // The routine may read two bytes past the data: here they are the test's.
            const std::string inc = text + "\ndb " + std::to_string(after) + "," + std::to_string(after) + "\n";
            const std::string err =
                testing::assembledostest(INCPACK_NASM, INCPACK_X86_DIR, d.dir, base, inc, c.pad,
                                         {"ROUTINE=\"incdecode2_16.asm\"", "ENTRY=incdecode2_16",
                                          "TABLEPAD=" + std::to_string(c.tablepad)});
            ASSERT_EQ(err, "") << c.name;
            // The PSP, the program with its data and the routine's table share one segment.
            ASSERT_LE(0x100 + std::filesystem::file_size(d.dir / (base + ".COM")) + 1 + TABLEBYTES, 65536u)
                << c.name << ": the data must fit beside the program in its segment";
            programs.push_back({c.name + ", bytes after the data " + std::to_string(after), &c.data});
            commands.push_back(base + ".COM");
        }
    }
    const testing::dosresult r = testing::rundos(d.dir, commands);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string out = progname(i) + ".OUT";
        const auto f = r.files.find(out);
        ASSERT_NE(f, r.files.end()) << programs[i].what << ": no " << out
                                    << " (the program stops before writing when bx, sp or a segment register changed)";
        EXPECT_EQ(f->second.size(), programs[i].data->size()) << programs[i].what;
        EXPECT_TRUE(f->second == *programs[i].data) << programs[i].what << ": the decoded bytes differ";
    }
}

}  // namespace
}  // namespace incpack
