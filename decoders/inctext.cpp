#include "decoders/inctext.h"

#include <algorithm>
#include <cstdio>

#include "format/label.h"

namespace incpack {

namespace {

constexpr uint32_t MAXSTART = 32767;
constexpr uint32_t MAXVALUE = 255;
constexpr uint32_t LINEVALUES = 16;

// A cursor over the text that knows its line and column; the first error sticks.
class scanner {
public:
    explicit scanner(std::string_view t) : text(t) {}

    bool atend() const { return pos >= text.size(); }
    char peek() const { return atend() ? '\0' : text[pos]; }
    bool isdigit() const { return !atend() && text[pos] >= '0' && text[pos] <= '9'; }
    bool failed() const { return !result.message.empty(); }

    // Consumes `word` if the text goes on with it; otherwise fails at the first character that
    // differs, saying what was expected there.
    bool expect(std::string_view word, const char* what) {
        size_t i = 0;
        while (i < word.size() && pos + i < text.size() && text[pos + i] == word[i])
            ++i;
        if (i == word.size()) {
            pos += i;
            return true;
        }
        pos += i;
        fail(std::string("expected ") + what + ", found " + found());
        return false;
    }
    void skip() { ++pos; }

    bool at(std::string_view word) const { return text.substr(std::min(pos, text.size()), word.size()) == word; }

    // True when the rest of the current line holds `word`.
    bool lineholds(std::string_view word) const {
        const size_t end = std::min(text.find('\n', pos), text.size());
        return text.substr(pos, end - pos).find(word) != std::string_view::npos;
    }

    // The longest run of letters, digits and "_" at the position (the caller checks the first).
    std::string_view identifier() {
        const size_t first = pos;
        while (!atend() && (isdigit() || (peek() >= 'A' && peek() <= 'Z') || (peek() >= 'a' && peek() <= 'z') ||
                            peek() == '_'))
            ++pos;
        return text.substr(first, pos - first);
    }

    // A line feed or a carriage return and line feed.
    bool atlineend() const { return peek() == '\n' || peek() == '\r'; }
    void takelineend() {
        if (peek() == '\r') {
            if (pos + 1 >= text.size() || text[pos + 1] != '\n') {
                fail("a carriage return must be followed by a line feed");
                return;
            }
            ++pos;
        }
        ++pos;
        ++line;
        linestart = pos;
    }

    // A decimal number of at most `max`, written as the writer writes it. `what` and `name`
    // name it in messages: "expected the start value ...", "start value 05 has ...".
    uint32_t number(const char* what, const char* name, uint32_t max) {
        return static_cast<uint32_t>(number64(what, name, max));
    }
    uint64_t number64(const char* what, const char* name, uint64_t max) {
        if (!isdigit()) {
            fail(std::string("expected ") + what + " (0.." + std::to_string(max) + "), found " + found());
            return 0;
        }
        const size_t first = pos;
        const uint32_t col = column();
        uint64_t value = 0;
        while (isdigit()) {
            if (value <= max)  // beyond max the exact value no longer matters
                value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
            ++pos;
        }
        const std::string digits = shorten(text.substr(first, pos - first));
        if (pos - first > 1 && text[first] == '0') {
            failat(col, std::string(name) + " " + digits + " has a leading zero");
            return 0;
        }
        if (value > max) {
            failat(col, std::string(name) + " " + digits + " is out of range 0.." + std::to_string(max));
            return 0;
        }
        return value;
    }

    // What stands at the position, for a message.
    std::string found() const {
        if (atend())
            return "the end of the text";
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '\n')
            return "a line end";
        if (c == '\r')
            return "a carriage return";
        if (c == ' ')
            return "a blank";
        if (c == '\t')
            return "a tab";
        char buf[16];
        if (c > ' ' && c < 0x7F)
            std::snprintf(buf, sizeof buf, "'%c'", c);
        else
            std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
        return buf;
    }

    void fail(const std::string& message) { failat(line, column(), message); }
    // Fails at a position of the current line, or one remembered earlier.
    void failat(uint32_t col, const std::string& message) { failat(line, col, message); }
    void failat(uint32_t atline, uint32_t col, const std::string& message) {
        if (failed())
            return;
        result.line = atline;
        result.column = col;
        result.message = message;
    }

    uint32_t column() const { return static_cast<uint32_t>(pos - linestart + 1); }
    uint32_t lineno() const { return line; }

    inctext result;

private:
    static std::string shorten(std::string_view digits) {
        if (digits.size() <= 12)
            return std::string(digits);
        return std::string(digits.substr(0, 12)) + "...";
    }

    std::string_view text;
    size_t pos = 0;
    uint32_t line = 1;
    size_t linestart = 0;
};

// The "db" lines from the scanner's position to the end of the text.
std::vector<uint8_t> dblines(scanner& in) {
    // A short line must be the last; remember where it ended.
    std::vector<uint8_t> bytes;
    uint32_t shortline = 0, shortcol = 0, shortcount = 0;
    while (!in.failed() && !in.atend()) {
        if (!in.expect("db ", "\"db \" and a value"))
            break;
        if (shortline) {
            in.failat(shortline, shortcol,
                      "only the last db line may hold fewer than 16 values, this one holds " +
                          std::to_string(shortcount));
            break;
        }
        uint32_t count = 0;
        for (;;) {
            const uint32_t v = in.number("a value", "value", MAXVALUE);
            if (in.failed())
                break;
            bytes.push_back(static_cast<uint8_t>(v));
            ++count;
            if (in.peek() == ',' && !in.atend()) {
                if (count == LINEVALUES) {
                    in.fail("a db line holds at most 16 values");
                    break;
                }
                in.skip();
                continue;
            }
            if (in.atlineend()) {
                if (count < LINEVALUES) {
                    shortline = in.lineno();
                    shortcol = in.column();
                    shortcount = count;
                }
                in.takelineend();
                break;
            }
            if (in.atend()) {
                if (count == LINEVALUES)
                    in.fail("a db line of 16 values must end with a line end, found the end of the text");
                break;
            }
            in.fail("expected \",\" or a line end after the value, found " + in.found());
            break;
        }
        if (in.atend())
            break;
    }
    return bytes;
}

// The largest size a label line may claim: more than any payload of either format.
constexpr uint64_t MAXLABELSIZE = 0xFFFFFFFF;

// The label's two lines, "NAME_size equ N" and "NAME:", where the text has them: at a line
// that holds " equ " (any other line is left to what follows). Sets label and labelsize.
void labellinesat(scanner& in) {
    if (!in.lineholds(" equ "))
        return;
    const size_t suffix = LABELSIZE.find(' ');  // "_size"
    const uint32_t col = in.column();
    const std::string_view word = in.identifier();
    const std::string_view name = word.substr(0, word.size() >= suffix ? word.size() - suffix : 0);
    if (word.size() <= suffix || word.substr(name.size()) != LABELSIZE.substr(0, suffix) || !validlabel(name)) {
        in.failat(col, "expected NAME_size, NAME a label (a letter or _, then letters, digits and _, at most " +
                           std::to_string(MAXLABEL) + "), before \" equ \"");
        return;
    }
    if (!in.expect(LABELSIZE.substr(suffix), "\" equ \" and the decoded size"))
        return;
    const uint64_t size = in.number64("the decoded size", "decoded size", MAXLABELSIZE);
    if (in.failed())
        return;
    if (!in.atlineend()) {
        in.fail("expected a line end after the decoded size, found " + in.found());
        return;
    }
    in.takelineend();
    if (!in.expect(std::string(name) + ":", ("the label line \"" + std::string(name) + ":\"").c_str()))
        return;
    if (!in.atlineend()) {
        in.fail("expected a line end after the label, found " + in.found());
        return;
    }
    in.takelineend();
    in.result.label = std::string(name);
    in.result.labelsize = size;
}

// What follows the first line's content: its line end, then the db lines.
// withlabel: the label's lines may stand after the first line (format 2).
inctext afterfirstline(scanner& in, const char* what, uint16_t start, bool withlabel) {
    if (!in.atlineend()) {
        in.fail(std::string("expected a line end after ") + what + ", found " + in.found());
        return std::move(in.result);
    }
    in.takelineend();
    if (withlabel)
        labellinesat(in);
    std::vector<uint8_t> bytes = in.failed() ? std::vector<uint8_t>{} : dblines(in);
    if (in.failed())
        return std::move(in.result);
    inctext ok;
    ok.ok = true;
    ok.start = start;
    ok.bytes = std::move(bytes);
    ok.label = std::move(in.result.label);
    ok.labelsize = in.result.labelsize;
    return ok;
}

}  // namespace

inctext parseinc(std::string_view text) {
    scanner in(text);

    // The label's lines, then "dw S" and its line end. A text that starts with the data lacks
    // the whole line.
    labellinesat(in);
    if (in.failed())
        return std::move(in.result);
    if (in.at("db ")) {
        in.fail("the \"dw\" line with the start value is missing");
        return std::move(in.result);
    }
    if (!in.expect("dw ", "\"dw \" and the start value"))
        return std::move(in.result);
    const uint32_t start = in.number("the start value", "start value", MAXSTART);
    if (in.failed())
        return std::move(in.result);
    return afterfirstline(in, "the start value", static_cast<uint16_t>(start), false);
}

std::string describe(const inctext& t) {
    if (t.ok)
        return {};
    return std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + t.message;
}

bool isformat2text(std::string_view text) {
    return text.substr(0, 2) == "; ";
}

inctext parseinc2(std::string_view text) {
    scanner in(text);
    if (!in.expect(F2HEADER, "the line \"; incpack format 2\""))
        return std::move(in.result);
    return afterfirstline(in, "\"; incpack format 2\"", 0, true);
}

}  // namespace incpack
