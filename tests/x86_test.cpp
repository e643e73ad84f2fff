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

TEST(X86Decoder, SizeIsWithinTheLimitAndTheOneTheReadmeStates) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const std::string measured = readfile(INCPACK_X86_SIZE);
    ASSERT_FALSE(measured.empty()) << "the build writes " << INCPACK_X86_SIZE;
    const int size = std::stoi(measured);
    EXPECT_GT(size, 0);
    EXPECT_LE(size, INCPACK_X86_LIMIT);

    const std::string readme = readfile(std::string(INCPACK_SOURCE_DIR) + "/decoders/README.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(readme, m, std::regex("takes \\*\\*([0-9]+) bytes\\*\\*")))
        << "decoders/README.md states the size as \"takes **N bytes**\"";
    EXPECT_EQ(std::stoi(m[1].str()), size) << "decoders/README.md states an old size";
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
