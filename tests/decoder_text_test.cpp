// Reading comp.inc text back: exactly the writer's text is taken, with CR LF line ends and an
// added final line end; everything else is refused at the right line and column.
#include "decoders/inctext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/label.h"
#include "format2/inc2.h"
#include "verify/incfile.h"

namespace incpack {
namespace {

// The bytes depend on n and seed alone, each the low eight bits of one generator draw, so a
// failing size can be rebuilt exactly. With n = 0 the result is empty.
std::vector<uint8_t> somebytes(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Puts a CR before each LF. Callers pass text with LF line ends only, since an existing CR LF
// would become CR CR LF, which the parser refuses. A last line without a line end gets none here,
// so "a\nb" becomes "a\r\nb".
std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// "db 1,2,...,16": a full line of sixteen values.
std::string fullline(uint32_t first = 1) {
    // The values run from first to first + 15, so first may be at most 240 for the line to stay in
    // the range of a byte. No line end is added: callers append the one they want to test, or
    // leave it off.
    std::string s = "db ";
    for (uint32_t i = 0; i < 16; ++i)
        s += std::to_string(first + i) + (i < 15 ? "," : "");
    return s;
}

TEST(IncText, ReadsBackEveryLayoutTheWriterMakes) {
    // Around the line borders, and the start values at both ends of their range.
    const uint32_t sizes[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 100, 1000, 4096};
    // 32767 is the largest start value the parser takes; the refusal table below holds 32768 as
    // the first one out of range.
    const uint16_t starts[] = {0, 1, 111, 32767};
    for (uint32_t n : sizes)
        for (uint16_t start : starts) {
            const std::vector<uint8_t> b = somebytes(n, n * 7 + start);
            const std::string text = formatinc(start, b.data(), n);
            // Four spellings of one text: as written, with CR LF, and each of these with a final
            // line end. The line end is added only where the text lacks one. At n = 16 the full db
            // line already ends in a line end, and a second would be an empty line, which is
            // refused; at n = 17 the last line holds one value and may take it.
            const std::string variants[] = {
                text,
                crlf(text),
                text.empty() || text.back() == '\n' ? text : text + "\n",
                text.empty() || text.back() == '\n' ? crlf(text) : crlf(text) + "\r\n",
            };
            for (const std::string& v : variants) {
                const inctext t = parseinc(v);
                // Stops the test at the first refusal, because the start and bytes compared next
                // have meaning only for an accepted text.
                ASSERT_TRUE(t.ok) << describe(t) << " for n = " << n;
                EXPECT_EQ(t.start, start);
                EXPECT_EQ(t.bytes, b) << "n = " << n;
            }
        }
}

// The text is spelled out here and not made by formatinc, so a mistake shared by the writer and
// the reader would still show.
TEST(IncText, WorkedExample) {
    const inctext t = parseinc("dw 111\ndb 227,121,142,0");
    ASSERT_TRUE(t.ok) << describe(t);
    EXPECT_EQ(t.start, 111);
    EXPECT_EQ(t.bytes, (std::vector<uint8_t>{227, 121, 142, 0}));
}

TEST(IncText, MixedLineEndsAreEachTolerated) {
    const std::string text = "dw 5\r\n" + fullline() + "\n" + fullline(100) + "\r\ndb 0,255\r\n";
    const inctext t = parseinc(text);
    ASSERT_TRUE(t.ok) << describe(t);
    // 16 + 16 + 2 values: a line's ending has no bearing on which ending the next may use.
    EXPECT_EQ(t.bytes.size(), 34u);
    EXPECT_EQ(t.bytes.back(), 255);
}

// The label's lines of --label, before the dw line (format 1) or after the first line (format
// 2): the name and the size read back, with LF or CR LF line ends; a text without them has none.
TEST(IncText, ReadsTheLabelLinesBack) {
    // 40 bytes make two full db lines and one of eight values.
    const std::vector<uint8_t> b = somebytes(40, 3);
    const std::string one = formatinc(111, b.data(), 40), two = formatinc2(b.data(), 40);
    for (const std::string& name : std::vector<std::string>{"x", "_", "pic_1", std::string(MAXLABEL, 'L')})
        for (const uint64_t size : {uint64_t{0}, uint64_t{9}, uint64_t{4294967295}}) {
            // The names include the shortest and one of exactly MAXLABEL characters; the sizes go
            // up to 4294967295, the last one accepted.
            const std::string lines = labellines(name, size);
            // The third text cuts the format 2 output just after its first LF and puts the label's
            // lines in the gap. Format 1 takes them in front of everything.
            const std::string texts[] = {lines + one, crlf(lines + one),
                                         two.substr(0, two.find('\n') + 1) + lines + two.substr(two.find('\n') + 1)};
            for (const std::string& text : texts) {
                const inctext t = isformat2text(text) ? parseinc2(text) : parseinc(text);
                ASSERT_TRUE(t.ok) << describe(t) << "\n" << text;
                EXPECT_EQ(t.label, name);
                EXPECT_EQ(t.labelsize, size);
                EXPECT_EQ(t.bytes, b);
            }
        }
    EXPECT_EQ(parseinc(one).label, "");
    EXPECT_EQ(parseinc2(two).label, "");
    // One past the largest size. "x_size equ " is 11 characters long, so the number, and with it
    // the reported position, starts at column 12.
    const inctext toolarge = parseinc("x_size equ 4294967296\nx:\n" + one);
    EXPECT_EQ(describe(toolarge), "1:12: decoded size 4294967296 is out of range 0..4294967295");
}

TEST(IncText, RefusesAnythingElseWithLineAndColumn) {
    const std::string full = fullline();
    // Cuts ",16" off the 41 characters of the full line. That leaves 38, so an error at its line
    // end is expected in column 39.
    const std::string fifteen = full.substr(0, full.rfind(','));  // one value short of a full line
    const struct {
        // A std::string and not a char pointer, so that a case can hold a zero byte by giving its
        // length.
        std::string text;
        // Both count from 1, and columns count bytes. A bad number is reported at its first digit,
        // a wrong character at itself: in "db 1,256" the value 256 starts at column 6.
        uint32_t line, column;
        std::string message;
    } cases[] = {
        // the dw line
        {"", 1, 1, "expected \"dw \" and the start value, found the end of the text"},
        {"db 1,2", 1, 1, "the \"dw\" line with the start value is missing"},
        {"d", 1, 2, "expected \"dw \" and the start value, found the end of the text"},
        {"DW 5\n", 1, 1, "expected \"dw \" and the start value, found 'D'"},
        {"dw\t5\n", 1, 3, "expected \"dw \" and the start value, found a tab"},
        {"\xEF\xBB\xBF" "dw 5\n", 1, 1, "expected \"dw \" and the start value, found byte 0xEF"},
        {" dw 5\n", 1, 1, "expected \"dw \" and the start value, found a blank"},
        {"dw  5\n", 1, 4, "expected the start value (0..32767), found a blank"},
        {"dw -5\n", 1, 4, "expected the start value (0..32767), found '-'"},
        {"dw +5\n", 1, 4, "expected the start value (0..32767), found '+'"},
        {"dw \n", 1, 4, "expected the start value (0..32767), found a line end"},
        {"dw 05\n", 1, 4, "start value 05 has a leading zero"},
        {"dw 32768\n", 1, 4, "start value 32768 is out of range 0..32767"},
        {"dw 65535\n", 1, 4, "start value 65535 is out of range 0..32767"},
        {"dw 123456789012345678901234\n", 1, 4, "start value 123456789012... is out of range 0..32767"},
        {"dw 0x10\n", 1, 5, "expected a line end after the start value, found 'x'"},
        {"dw 5 \n", 1, 5, "expected a line end after the start value, found a blank"},
        {"dw 5", 1, 5, "expected a line end after the start value, found the end of the text"},
        {"dw 5\r", 1, 5, "a carriage return must be followed by a line feed"},
        {"dw 5\rdb 1", 1, 5, "a carriage return must be followed by a line feed"},
        {"dw 5\n\n", 2, 1, "expected \"db \" and a value, found a line end"},
        {"dw 5\ndw 6\n", 2, 2, "expected \"db \" and a value, found 'w'"},
        // db lines
        {"dw 5\ndb 1,256", 2, 6, "value 256 is out of range 0..255"},
        {"dw 5\ndb 1000", 2, 4, "value 1000 is out of range 0..255"},
        {"dw 5\ndb 007", 2, 4, "value 007 has a leading zero"},
        {"dw 5\ndb 1,,2", 2, 6, "expected a value (0..255), found ','"},
        {"dw 5\ndb ,1", 2, 4, "expected a value (0..255), found ','"},
        {"dw 5\ndb 1,", 2, 6, "expected a value (0..255), found the end of the text"},
        {"dw 5\ndb 1,\n", 2, 6, "expected a value (0..255), found a line end"},
        {"dw 5\ndb 1, 2", 2, 6, "expected a value (0..255), found a blank"},
        {"dw 5\ndb \n", 2, 4, "expected a value (0..255), found a line end"},
        {"dw 5\ndb", 2, 3, "expected \"db \" and a value, found the end of the text"},
        {"dw 5\ndb 1;2", 2, 5, "expected \",\" or a line end after the value, found ';'"},
        {"dw 5\ndb 1 ", 2, 5, "expected \",\" or a line end after the value, found a blank"},
        {std::string("dw 5\ndb 1\0", 10), 2, 5, "expected \",\" or a line end after the value, found byte 0x00"},
        {"dw 5\ndb 12a", 2, 6, "expected \",\" or a line end after the value, found 'a'"},
        {"dw 5\ndb 1\r\r\n", 2, 5, "a carriage return must be followed by a line feed"},
        // the line layout
        {"dw 5\ndb 1\ndb 2", 2, 5, "only the last db line may hold fewer than 16 values, this one holds 1"},
        {"dw 5\ndb 1,2,3\r\n" + full, 2, 9, "only the last db line may hold fewer than 16 values, this one holds 3"},
        {"dw 5\n" + fifteen + "\n" + full, 2, static_cast<uint32_t>(fifteen.size() + 1),
         "only the last db line may hold fewer than 16 values, this one holds 15"},
        {"dw 5\n" + full + "\n" + fifteen + "\r\n" + fifteen, 3, static_cast<uint32_t>(fifteen.size() + 1),
         "only the last db line may hold fewer than 16 values, this one holds 15"},
        {"dw 5\n" + full + ",17", 2, static_cast<uint32_t>(full.size() + 1), "a db line holds at most 16 values"},
        {"dw 5\n" + full, 2, static_cast<uint32_t>(full.size() + 1),
         "a db line of 16 values must end with a line end, found the end of the text"},
        {"dw 5\n" + full + "\n\n", 3, 1, "expected \"db \" and a value, found a line end"},
        {"dw 5\ndb 1\n\n", 3, 1, "expected \"db \" and a value, found a line end"},
        {"dw 5\ndb 1\r\n\r\n", 3, 1, "expected \"db \" and a value, found a carriage return"},
        {"dw 5\n" + full + "\ndb 1\ngarbage", 4, 1, "expected \"db \" and a value, found 'g'"},
    };
    for (const auto& c : cases) {
        const inctext t = parseinc(c.text);
        EXPECT_FALSE(t.ok) << c.text;
        EXPECT_EQ(t.line, c.line) << c.text;
        EXPECT_EQ(t.column, c.column) << c.text;
        EXPECT_EQ(t.message, c.message) << c.text;
        // A refused text gives no bytes at all, even when good values came before the error, as
        // the 1 does in "db 1,256".
        EXPECT_TRUE(t.bytes.empty()) << c.text;
        EXPECT_EQ(describe(t), std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.message);
    }
}

TEST(IncText, GarbageIsRefusedNotCrashedOn) {
    // Random bytes, and random edits of a good text: never accepted unless they happen to be a
    // text the writer makes, which the writer's own output then confirms.
    std::mt19937 rng(99);
    const std::vector<uint8_t> b = somebytes(40, 1);
    const std::string good = formatinc(1234, b.data(), 40);
    for (int i = 0; i < 2000; ++i) {
        // Each round starts again from the good text, so edits never pile up beyond three.
        std::string s = good;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position may be one past the end. That is a valid place to insert, but not to
            // erase or overwrite, so those two do nothing there and the text can stay as it was.
            const size_t at = rng() % (s.size() + 1);
            switch (rng() % 3) {
            case 0:
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(rng()));
                break;
            case 1:
                if (at < s.size())
                    s.erase(at, 1);
                break;
            default:
                if (at < s.size())
                    s[at] = static_cast<char>(rng());
            }
        }
        const inctext t = parseinc(s);
        // Some edits leave a valid text, such as another digit in the start value or a line end
        // added after the last line.
        if (t.ok) {
            // Only a CR directly before an LF is dropped. A stray one stays in and would make the
            // comparison below fail.
            std::string lf;  // the text with CR LF line ends made LF
            for (size_t k = 0; k < s.size(); ++k)
                if (!(s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n'))
                    lf += s[k];
            std::string again = formatinc(t.start, t.bytes.data(), static_cast<uint32_t>(t.bytes.size()));
            // The writer ends a short last line without a line end, while the reader takes one
            // there. That is the one difference evened out before comparing.
            if (again.back() != '\n' && lf.back() == '\n')
                again += '\n';
            // Had the parser let through a leading zero, a blank or a short line in the middle,
            // the rewritten text would differ from the input here.
            EXPECT_EQ(lf, again);
        } else {
            // The place of a random error is not known beforehand, so this checks only that a
            // position and a message were set.
            EXPECT_GE(t.line, 1u);
            EXPECT_GE(t.column, 1u);
            EXPECT_FALSE(t.message.empty());
        }
    }
}

}  // namespace
}  // namespace incpack
