// The x86 decoder: its measured size (within the limit, and the one the README states), the
// worked example, data at any alignment, and the same output as the reference decoder on
// token streams of every kind, far past a total of 16385.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/refdecoder.h"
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

TEST(X86Decoder, SizesAreWithinTheirLimitsAndTheOnesBothReadmesState) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const std::string readmes[] = {"README.md", "decoders/README.md"};
    for (const routine& r : ROUTINES) {
        const std::string measured = readfile(r.sizefile);
        ASSERT_FALSE(measured.empty()) << "the build writes " << r.sizefile;
        const int size = std::stoi(measured);
        EXPECT_GT(size, 0) << r.name;
        EXPECT_LE(size, r.limit) << r.name;
        for (const std::string& readme : readmes) {
            const std::string text = readfile(std::string(INCPACK_SOURCE_DIR) + "/" + readme);
            const std::vector<int> stated = statedsizes(text, r.name);
            EXPECT_FALSE(stated.empty()) << readme << " states the size of " << r.name << " as \"`" << r.name
                                         << "` ... **N bytes**\"";
            for (int n : stated)
                EXPECT_EQ(n, size) << readme << " states an old size of " << r.name;
        }
    }
}

// The pattern finds what it should, and a wrong figure fails.
TEST(X86Decoder, StatedSizesAreFoundWhereTheyAre) {
    EXPECT_EQ(statedsizes("- `incdecode`, a routine: **153 bytes** of code\n", "incdecode"), std::vector<int>{153});
    EXPECT_EQ(statedsizes("| `incdecode16` | 16-bit | **150 bytes** | 160 |\n", "incdecode16"), std::vector<int>{150});
    EXPECT_TRUE(statedsizes("| `incdecode16` | 16-bit | **150 bytes** |\n", "incdecode").empty());
    EXPECT_TRUE(statedsizes("`incdecode` and `incdecode16`: **150 bytes**\n", "incdecode").empty());
    EXPECT_TRUE(statedsizes("`incdecode`\n**153 bytes**\n", "incdecode").empty());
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

}  // namespace
}  // namespace incpack
