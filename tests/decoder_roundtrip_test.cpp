// Whole programs, as a user runs them: incpack packs s.s in a scratch directory, then incunpack
// and the assembled x86 test program must each give back the data byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/unpack.h"
#include "driver/pack.h"
#include "scratchdir.h"
#include "steer_data.h"
#include "x86_program.h"

namespace incpack {
namespace {

using testing::readfile;
using testing::runprogram;
using testing::scratchdir;

// The largest prefix of this test's own executable, among a few sizes, that the coder takes.
std::vector<uint8_t> executablebytes() {
    std::ifstream f("/proc/self/exe", std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (size_t n : {262144u, 131072u, 65536u, 32768u, 16000u}) {
        if (n > all.size())
            continue;
        std::ostringstream console;
        bitstream code, extra, merged;
        if (pack(all.data(), static_cast<uint32_t>(n), console, {code, extra, merged}).status == packstatus::clean)
            return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(all.size(), 16000))};
}

struct input {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
};

const input inputs[] = {
    {"text", [] { return datagen::textbytes(20000, 1); }},
    {"executable", executablebytes},
    {"audio", [] { return datagen::audiobytes(8000, 2); }},
    {"image", [] { return datagen::imagebytes(160, 120, 3); }},
    {"runs", [] { return datagen::runsbytes(60000, 4); }},
    {"random3000", [] { return datagen::randombytes(3000, 5); }},
    {"n0", [] { return std::vector<uint8_t>{}; }},
    {"n1", [] { return std::vector<uint8_t>{'x'}; }},
    {"n2", [] { return std::vector<uint8_t>{'x', 'y'}; }},
    {"zeros40", [] { return std::vector<uint8_t>(40, 0); }},
    {"manytokens", [] { return datagen::letterwords(60000, 6); }},
    // Inputs the greedy parse cannot code (a new match symbol at byte 32306; the first 0xFF at
    // 92000; the end symbol): the encoder steers around the empty interval.
    {"steeredrandom64k", [] { return datagen::randombytes(65536, 2024); }},
    {"steeredlatebyte", testing::latebyte92000},
    {"steeredend", [] { return datagen::make(datagen::kind::random, 70000, 47); }},
};

// Packs the payload behind an 8192-byte header in d with the incpack program; returns the
// payload.
std::vector<uint8_t> packindir(const scratchdir& d, const input& in) {
    const std::vector<uint8_t> payload = in.make();
    std::vector<uint8_t> file = datagen::randombytes(8192, 77);  // dropped by incpack
    file.insert(file.end(), payload.begin(), payload.end());
    d.write("s.s", file);
    const auto r = runprogram({INCPACK_BIN}, d.dir);
    EXPECT_EQ(r.status, 0) << in.name << ": " << r.err << r.out;
    EXPECT_TRUE(d.exists("comp.inc")) << in.name;
    return payload;
}

class RoundTrip : public ::testing::TestWithParam<input> {};

TEST_P(RoundTrip, IncUnpackGivesTheDataBack) {
    scratchdir d;
    const std::vector<uint8_t> payload = packindir(d, GetParam());
    ASSERT_TRUE(d.exists("comp.inc"));
    const auto r = runprogram({INCUNPACK_BIN}, d.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, std::string(payload.begin(), payload.end()));

    // What the input set is for: the 40 zeros are the worked example, and one payload takes the
    // model's total past 16385.
    const unpacked u = unpacktext(d.read("comp.inc"));
    ASSERT_TRUE(u.ok) << u.message;
    if (std::string(GetParam().name) == "zeros40") {
        EXPECT_EQ(d.read("comp.inc"), "dw 111\ndb 227,121,142,0");
    }
    if (std::string(GetParam().name) == "manytokens") {
        EXPECT_GT(u.decoded.symbols, 16098u);
    }
}

#if INCPACK_X86_TESTS
TEST_P(RoundTrip, TheX86DecoderGivesTheDataBack) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    scratchdir d;
    const std::vector<uint8_t> payload = packindir(d, GetParam());
    ASSERT_TRUE(d.exists("comp.inc"));
    const auto r = testing::runx86(d.dir, payload.size());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(payload.begin(), payload.end()));
}
#endif

#if INCPACK_X86_TESTS
// A comp.inc written with --label is all a program includes: the label and NAME_size come from
// it (the test program's destination is exactly NAME_size bytes), in both formats.
TEST(LabelledInclude, TheRoutinesDecodeItAtItsLabel) {
    if (!testing::havenasm())
        GTEST_SKIP() << testing::nonasm();
    const std::vector<uint8_t> payload = datagen::textbytes(7000, 9);
    for (const bool two : {false, true}) {
        SCOPED_TRACE(two ? "format 2" : "format 1");
        scratchdir d;
        d.write("data.txt", payload);
        const auto p = runprogram({INCPACK_BIN, "-q", "--format", two ? "2" : "1", "--label", "picture", "data.txt",
                                   "comp.inc"},
                                  d.dir);
        ASSERT_EQ(p.status, 0) << p.err;
        testing::x86routine routine = two ? testing::format2routine() : testing::x86routine{};
        routine.label = "picture";
        const auto r = testing::runx86(d.dir, 0, 0, routine);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(payload.begin(), payload.end()));
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTrip, ::testing::ValuesIn(inputs),
                         [](const ::testing::TestParamInfo<input>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace incpack
