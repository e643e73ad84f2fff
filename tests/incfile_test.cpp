// The text of comp.inc.
#include "verify/incfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace incpack {
namespace {

// Gives "db from,...,to-1" without a line end, so a table row adds that itself. It needs from <
// to; equal bounds would give a bare "db ".
std::string dbline(uint32_t from, uint32_t to) {
    std::string s = "db ";
    for (uint32_t i = from; i < to; ++i) {
        s += std::to_string(i);
        if (i + 1 < to)
            s += ',';
    }
    return s;
}

TEST(IncFile, Layouts) {
    // Values equal to their index, so every line can be written out by hand.
    const struct {
        // The sizes lie on both sides of multiples of 16. A line end follows the sixteenth value
        // even when nothing comes after it, so 16 and 32 end in one while 15, 17 and 33 do not; n
        // = 0 leaves the "dw" line alone.
        uint32_t n;
        std::string text;
    } cases[] = {
        {0, "dw 7\n"},
        {1, "dw 7\ndb 0"},
        {15, "dw 7\n" + dbline(0, 15)},
        {16, "dw 7\n" + dbline(0, 16) + "\n"},
        {17, "dw 7\n" + dbline(0, 16) + "\n" + dbline(16, 17)},
        {32, "dw 7\n" + dbline(0, 16) + "\n" + dbline(16, 32) + "\n"},
        {33, "dw 7\n" + dbline(0, 16) + "\n" + dbline(16, 32) + "\n" + dbline(32, 33)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b(c.n);
        for (uint32_t i = 0; i < c.n; ++i)
            b[i] = static_cast<uint8_t>(i);
        EXPECT_EQ(formatinc(7, b.data(), c.n), c.text) << "n = " << c.n;
    }
}

TEST(IncFile, WorkedExample) {
    const uint8_t b[] = {227, 121, 142, 0};
    EXPECT_EQ(formatinc(111, b, 4), "dw 111\ndb 227,121,142,0");
}

TEST(IncFile, NumbersHaveNoSignNoPaddingNoBlanks) {
    const uint8_t b[] = {0, 255, 10, 9};
    EXPECT_EQ(formatinc(0, b, 4), "dw 0\ndb 0,255,10,9");
    EXPECT_EQ(formatinc(32767, b, 1), "dw 32767\ndb 0");
}

TEST(IncFile, NoLineIsEmptyAndNoDbStandsAlone) {
    for (uint32_t n : {16u, 32u, 48u, 100u}) {
        std::vector<uint8_t> b(n, 1);
        const std::string t = formatinc(1, b.data(), n);
        EXPECT_EQ(t.find("\n\n"), std::string::npos);
        EXPECT_EQ(t.find("db \n"), std::string::npos);
        EXPECT_EQ(t.find("db ,"), std::string::npos);
        EXPECT_EQ(t.find(",\n"), std::string::npos);
        // The search for ",\n" cannot see a comma that ends the whole text, which matters for n =
        // 100: six full lines, then four values.
        EXPECT_NE(t.back(), ',');
        EXPECT_EQ(t.find('\r'), std::string::npos);
    }
}

}  // namespace
}  // namespace incpack
