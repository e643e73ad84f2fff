// The x86 decoder: its measured size (within the limit, and the one the pages state), the
// worked example, data at any alignment, and the same output as the reference decoder on
// token streams of every kind, far past a total of 16385.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "docpages.h"
#include "decoders/refdecoder.h"
#include "format2/decode2.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "scratchdir.h"
#include "verify/incfile.h"
#include "x86_program.h"

namespace incpack {
namespace {

using testing::readfile;
using testing::scratchdir;

// The routines the build measures: name, limit, the file the size is written to.
struct routine {
    const char* name;
    int limit;
    const char* sizefile;
};
constexpr routine ROUTINES[] = {
#include INCPACK_ROUTINES_INC
};

// Every size a README states for the routine, as "`name` ... **N bytes**" on one line (no other
// name in code quotes between them).
std::vector<int> statedsizes(const std::string& text, const std::string& name) {
    std::vector<int> sizes;
    const std::regex re("`" + name + "`[^`\\n]*\\*\\*([0-9]+) bytes\\*\\*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        sizes.push_back(std::stoi((*it)[1].str()));
    return sizes;
}

// The pages that state the routines' sizes: both READMEs state every one; a page of docs/ that
// states one states the measured size too.
struct sizepage {
    std::string name;
    bool stateseach;
};
std::vector<sizepage> sizepages() {
    std::vector<sizepage> pages{{"README.md", true}, {"decoders/README.md", true}};
    for (const std::string& d : testing::docspages(INCPACK_SOURCE_DIR))
        pages.push_back({d, false});
    return pages;
}

// Holds what each page states of name to size.
void checkstated(const std::string& name, int size) {
    for (const sizepage& page : sizepages()) {
        const std::vector<int> stated = statedsizes(readfile(std::string(INCPACK_SOURCE_DIR) + "/" + page.name), name);
        if (page.stateseach) {
            EXPECT_FALSE(stated.empty()) << page.name << " states the size of " << name << " as \"`" << name
                                         << "` ... **N bytes**\"";
        }
        for (int n : stated)
            EXPECT_EQ(n, size) << page.name << " states an old size of " << name;
    }
}

TEST(X86Decoder, SizesAreWithinTheirLimitsAndTheOnesThePagesState) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    for (const routine& r : ROUTINES) {
        const std::string measured = readfile(r.sizefile);
        ASSERT_FALSE(measured.empty()) << "the build writes " << r.sizefile;
        const int size = std::stoi(measured);
        EXPECT_GT(size, 0) << r.name;
        EXPECT_LE(size, r.limit) << r.name;
        checkstated(r.name, size);
    }
}

// The --com stub (decoders/x86/comstub.asm, built into incpack) is measured by the build as well,
// head and tail, and the pages state its size the same way.
TEST(X86Decoder, TheStubsSizeIsWithinItsLimitAndTheOneThePagesState) {
    const std::string measured = readfile(INCPACK_STUB_SIZE);
    ASSERT_FALSE(measured.empty()) << "the build writes " << INCPACK_STUB_SIZE;
    const int size = std::stoi(measured);
    EXPECT_GT(size, 0);
    EXPECT_LE(size, INCPACK_STUB_LIMIT);
    checkstated("comstub", size);
}

// The pattern finds what it should, and a wrong figure fails.
TEST(X86Decoder, StatedSizesAreFoundWhereTheyAre) {
    EXPECT_EQ(statedsizes("- `incdecode`, a routine: **153 bytes** of code\n", "incdecode"), std::vector<int>{153});
    EXPECT_EQ(statedsizes("| `incdecode16` | 16-bit | **150 bytes** | 160 |\n", "incdecode16"), std::vector<int>{150});
    EXPECT_TRUE(statedsizes("| `incdecode16` | 16-bit | **150 bytes** |\n", "incdecode").empty());
    EXPECT_TRUE(statedsizes("`incdecode` and `incdecode16`: **150 bytes**\n", "incdecode").empty());
    EXPECT_TRUE(statedsizes("`incdecode`\n**153 bytes**\n", "incdecode").empty());
}

// A routine included in another program gives it back its bits and section and sets no cpu
// level: a 186 instruction after an 8086 routine assembles, and bits and section are the
// program's again.
TEST(X86Decoder, AnIncludedRoutineLeavesBitsSectionAndCpuAsTheyWere) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const std::string x86dir = std::filesystem::path(INCPACK_X86_MAIN).parent_path().string();
    for (const routine& r : ROUTINES) {
        SCOPED_TRACE(r.name);
        scratchdir d;
        const std::string program = std::string("bits 16\norg 0x100\nsection .data\n    db 1\n%include \"") + r.name +
                                    ".asm\"\n"
                                    "%if __?BITS?__ != 16\n%error the routine left bits at __?BITS?__\n%endif\n"
                                    "%ifnidn __?SECT?__, [section .data]\n%error the routine left __?SECT?__\n%endif\n"
                                    "    push 0xA000\n";
        d.write("p.asm", {program.begin(), program.end()});
        const auto a = testing::runprogram({INCPACK_NASM, "-f", "bin", "-I" + x86dir + "/", "-o", "p.bin", "p.asm"}, d.dir);
        EXPECT_EQ(a.status, 0) << a.out << a.err;
    }
}

TEST(X86Decoder, WorkedExampleGivesFortyZeros) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    scratchdir d;
    d.write("comp.inc", {'d', 'w', ' ', '1', '1', '1', '\n'});
    std::ofstream(d.dir / "comp.inc", std::ios::app) << "db 227,121,142,0";
    const auto r = testing::runx86(d.dir, 40);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(40, '\0'));
}

TEST(X86Decoder, DataNeedNotBeAligned) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const testing::tokenstream t = testing::randomtokens(3000, 17);
    const testing::code c = testing::encodetokens(t.tokens);
    ASSERT_TRUE(c.ok);
    for (int pad = 0; pad < 4; ++pad) {
        scratchdir d;
        const std::string text = formatinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        d.write("comp.inc", {text.begin(), text.end()});
        const auto r = testing::runx86(d.dir, t.data.size(), pad);
        ASSERT_EQ(r.status, 0) << "pad " << pad << ": " << r.err;
        EXPECT_EQ(r.out, std::string(t.data.begin(), t.data.end())) << "pad " << pad;
    }
}

// With its table dword aligned the routine's bit reads are aligned dwords that each hold a byte of
// the data, so none reaches into a page the data does not touch: the data copied next to a page
// without access, its last byte 0 to 3 bytes before one or its first byte 0 to 3 bytes after one,
// decodes (the worked example, 6 bytes, and 3000 random tokens).
TEST(X86Decoder, ReadsNothingBeyondTheDwordsOfTheDataWhenTheTableIsAligned) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const testing::tokenstream t = testing::randomtokens(3000, 17);
    const testing::code c = testing::encodetokens(t.tokens);
    ASSERT_TRUE(c.ok);
    const uint8_t example[] = {227, 121, 142, 0};
    struct data {
        std::string text;
        std::string decoded;
    };
    const data cases[] = {
        {formatinc(111, example, 4), std::string(40, '\0')},
        {formatinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), {t.data.begin(), t.data.end()}},
    };
    for (const data& x : cases) {
        scratchdir d;
        d.write("comp.inc", {x.text.begin(), x.text.end()});
        for (const char* where : {"-DGUARDEND=", "-DGUARDSTART="})
            for (int gap = 0; gap < 4; ++gap) {
                const std::string define = where + std::to_string(gap);
                const auto r = testing::runx86(d.dir, x.decoded.size(), 0, {}, {define});
                ASSERT_EQ(r.status, 0) << define << ", " << x.decoded.size() << " bytes: " << r.err;
                EXPECT_EQ(r.out, x.decoded) << define;
            }
    }
}

TEST(X86Decoder, AgreesWithTheReferenceDecoderOnEveryKindOfToken) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    // Short streams, one of the 16098 symbols whose last is coded at a total of 16385, long
    // ones far beyond, and one of MAXSYMBOLS, whose end symbol is coded at the largest total,
    // 131071 (a seed whose stream the coder cannot take is passed over).
    const size_t counts[] = {2, 50, 1000, 16098, 30000, 60000, MAXSYMBOLS};
    for (size_t count : counts) {
        testing::tokenstream t;
        testing::code c;
        for (uint32_t seed = 1; seed < 50 && !c.ok; ++seed) {
            t = testing::randomtokens(count, static_cast<uint32_t>(count) * 100 + seed);
            c = testing::encodetokens(t.tokens);
        }
        ASSERT_TRUE(c.ok) << count << " tokens";
        const decoderesult ref = decodeinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        ASSERT_EQ(ref.status, decodestatus::ok) << ref.message;
        ASSERT_EQ(ref.data, t.data) << "the reference decoder, " << count << " tokens";
        EXPECT_EQ(ref.symbols, count);

        scratchdir d;
        const std::string text = formatinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        d.write("comp.inc", {text.begin(), text.end()});
        const auto r = testing::runx86(d.dir, t.data.size());
        ASSERT_EQ(r.status, 0) << count << " tokens: " << r.err;
        EXPECT_EQ(r.out, std::string(t.data.begin(), t.data.end())) << count << " tokens";
    }
}

// The format 2 routine (its size is checked with the others above): every payload of the corpus
// and of the generators decoded byte for byte, with zeros and with ones after the data, the
// longest matches, the data at any alignment.
// Writes the include file of the format 2 bytes and runs the routine on it, with zeros and with
// ones after the data: it must give `data`.
void decodesbytes2(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& data, const std::string& what,
                   int pad = 0) {
    scratchdir d;
    const std::string text = formatinc2(bytes.data(), static_cast<uint32_t>(bytes.size()));
    d.write("comp.inc", {text.begin(), text.end()});
    for (int after : {0x00, 0xFF}) {
        const auto r = testing::runx86(d.dir, data.size() + 1, pad, testing::format2routine(after));
        ASSERT_EQ(r.status, 0) << what << ", bytes after the data " << after << ": " << r.err;
        EXPECT_TRUE(r.out == std::string(data.begin(), data.end()))
            << what << ", bytes after the data " << after << ": " << r.out.size() << " bytes out of "
            << data.size();
    }
}

// Packs the payload and decodes it with the routine.
void decodes2(const std::vector<uint8_t>& data, const std::string& what, int pad = 0) {
    const pack2result p = pack2(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(p.ok) << what << ": " << p.error;
    decodesbytes2(p.bytes, data, what, pad);
}

TEST(X86Decoder2, DecodesEveryCorpusFile) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    for (const auto& e : std::filesystem::directory_iterator(std::string(INCPACK_SOURCE_DIR) + "/bench/corpus")) {
        if (e.path().extension() == ".md")
            continue;
        std::string bytes = readfile(e.path().string());
#ifdef INCPACK_SANITIZED
        bytes.resize(std::min<size_t>(bytes.size(), 8192));  // the sanitizer build keeps inputs small
#endif
        decodes2({bytes.begin(), bytes.end()}, e.path().filename().string());
    }
}

TEST(X86Decoder2, DecodesGeneratedDataOfEveryKind) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    using datagen::kind;
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"no bytes", {}},
        {"one byte", {0xFF}},
        {"text", datagen::textbytes(20000, 1)},
        {"random", datagen::randombytes(5000, 2)},
        {"runs", datagen::runsbytes(30000, 3)},
        {"audio", datagen::audiobytes(6000, 4)},
        {"image", datagen::imagebytes(96, 96, 5)},
        {"letter words", datagen::letterwords(20000, 6)},
        {"all equal", datagen::make(kind::equal, 140000, 7)},
        {"period 3", datagen::make(kind::period3, 20000, 8)},
        {"two letters", datagen::make(kind::twoletter, 20000, 9)},
    };
    for (const auto& c : cases)
        decodes2(c.data, c.what);
}

TEST(X86Decoder2, DecodesTheLongestMatchesItPromises) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    // Plans incpack does not make: a match of 131071 bytes (the length's 17 code positions), one
    // at the same distance right after it, and repeats after literals.
    std::vector<uint8_t> data(1 + 131071 + 70000, 'z');
    data.insert(data.end(), 6, 'y');  // a literal, then a repeat of 5
    const std::vector<token> plan = {{}, {131071, 1}, {70000, 1}, {}, {5, 1}};
    for (uint32_t r = F2RMIN; r <= F2RMAX; ++r) {
        const std::vector<uint8_t> bytes = code2(data.data(), static_cast<uint32_t>(data.size()), plan, r);
        ASSERT_FALSE(bytes.empty());
        const f2decoded ref = decode2(bytes.data(), static_cast<uint32_t>(bytes.size()), 1u << 20);
        ASSERT_EQ(ref.status, f2status::ok) << describe2(ref);
        ASSERT_EQ(ref.data, data);
        EXPECT_EQ(ref.rep, 1u);
        decodesbytes2(bytes, data, "R " + std::to_string(r));
    }
}

TEST(X86Decoder2, DataNeedNotBeAligned) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const std::vector<uint8_t> data = datagen::textbytes(3000, 17);
    for (int pad = 1; pad < 4; ++pad)
        decodes2(data, "pad " + std::to_string(pad), pad);
}

}  // namespace
}  // namespace incpack
