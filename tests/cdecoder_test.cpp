// The portable C decoder (decoders/c/): what every packer writes, of every kind of data, decodes
// to the payload with exactly enough room and is refused with less; damaged and crafted data is
// refused as incunpack's decoders refuse it, with the same bytes out wherever both accept; bad
// arguments get their own codes; the header's version is the project's; the README's example
// program builds and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/binary.h"
#include "decoders/c/incpack_decode.h"
#include "decoders/inctext.h"
#include "driver/pack.h"
#include "driver/packplan.h"
#include "format/binary.h"
#include "format2/decode2.h"
#include "format2/pack2.h"
#include "launch.h"
#include "scratchdir.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = INCPACK_SOURCE_DIR;
constexpr size_t GUARD = 64;

struct cdecoded {
    long code = 0;
    std::vector<uint8_t> data;
};

// The C decoder on `bytes` in a heap block of exactly their size (a read past them shows in
// the sanitizer build), writing into `room` bytes followed by guard bytes that must stay as
// they were (a write past the room shows in every build). `capacity` is what the decoder is
// told; it is the room unless a test says more.
cdecoded cdecode(const std::vector<uint8_t>& bytes, int format, size_t capacity, size_t room) {
    std::unique_ptr<unsigned char[]> in(new unsigned char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), in.get());
    std::vector<unsigned char> out(room + GUARD, 0xA5);
    cdecoded r;
    r.code = incpack_decode(in.get(), bytes.size(), format, out.data(), capacity);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<ptrdiff_t>(room), out.end(), [](unsigned char c) {
        return c == 0xA5;
    })) << "a write past the room of " << room << " bytes";
    if (r.code > 0) {
        EXPECT_LE(static_cast<size_t>(r.code), room);
        r.data.assign(out.begin(), out.begin() + std::min<ptrdiff_t>(r.code, static_cast<ptrdiff_t>(room)));
    }
    return r;
}
cdecoded cdecode(const std::vector<uint8_t>& bytes, int format, size_t capacity) {
    return cdecode(bytes, format, capacity, capacity);
}

// What incunpack's decoders make of the same bytes and room, in the C decoder's terms.
struct reference {
    long code = 0;
    binarystatus status = binarystatus::damaged;
    std::vector<uint8_t> data;
    std::string message;
};

reference refdecode(const std::vector<uint8_t>& bytes, int format, size_t capacity) {
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(capacity, UINT32_MAX));
    binarydecoded b = decodebinary(bytes.data(), bytes.size(), static_cast<uint32_t>(format), limit);
    reference r;
    r.status = b.status;
    r.message = b.message;
    switch (b.status) {
    case binarystatus::ok:
        r.code = static_cast<long>(b.data.size());
        r.data = std::move(b.data);
        break;
    case binarystatus::damaged:
        r.code = INCPACK_DAMAGED;
        break;
    case binarystatus::limit:
        r.code = INCPACK_TOOSMALL;
        break;
    case binarystatus::badformat:
        r.code = INCPACK_BADFORMAT;
        break;
    }
    return r;
}

// The C decoder gives what incunpack's decoder gives: the same code, and the same bytes when
// both accept. Returns the reference's message, for the caller's account of what was met.
std::string agrees(const std::vector<uint8_t>& bytes, int format, size_t capacity, const std::string& what) {
    const reference ref = refdecode(bytes, format, capacity);
    const cdecoded c = cdecode(bytes, format, capacity);
    EXPECT_EQ(c.code, ref.code) << what << ", capacity " << capacity << ": incunpack says " << ref.message;
    if (ref.code >= 0 && c.code == ref.code) {
        EXPECT_EQ(c.data, ref.data) << what;
    }
    return ref.message;
}

struct coded {
    std::string what;
    int format;
    std::vector<uint8_t> bytes;  // the --binary data
};

// The default run on a payload, with streams of its own.
packresult packdefault(const std::vector<uint8_t>& d) {
    std::ostringstream console;
    bitstream code, extra, merged;
    return pack(d.data(), static_cast<uint32_t>(d.size()), console, {code, extra, merged});
}

// The payload's data from the default run, --best's parse and format 2's packer.
std::vector<coded> everypacker(const std::string& name, const std::vector<uint8_t>& d) {
    const uint32_t n = static_cast<uint32_t>(d.size());
    std::vector<coded> all;
    const packresult def = packdefault(d);
    EXPECT_EQ(def.status, packstatus::clean) << name;
    all.push_back({name + ", the default run", 1, binary1(def.start, def.merged)});
    const packresult best = packbest(d.data(), n);
    EXPECT_EQ(best.status, packstatus::clean) << name;
    all.push_back({name + ", --best", 1, binary1(best.start, best.merged)});
    const pack2result f2 = pack2(d.data(), n);
    EXPECT_TRUE(f2.ok) << name << ": " << f2.error;
    all.push_back({name + ", format 2", 2, f2.bytes});
    return all;
}

// The payload comes back with exactly enough room, at any capacity beyond it too, and none
// with one byte less or none at all.
void decodeswithexactroom(const coded& c, const std::vector<uint8_t>& payload) {
    const size_t n = payload.size();
    const cdecoded exact = cdecode(c.bytes, c.format, n);
    ASSERT_EQ(exact.code, static_cast<long>(n)) << c.what;
    EXPECT_EQ(exact.data, payload) << c.what;
    const cdecoded told = cdecode(c.bytes, c.format, SIZE_MAX, n);
    EXPECT_EQ(told.code, static_cast<long>(n)) << c.what << ": told of more room than any output";
    EXPECT_EQ(told.data, payload) << c.what;
    for (const size_t capacity : {n - 1, size_t{0}}) {
        if (capacity >= n)
            continue;
        EXPECT_EQ(cdecode(c.bytes, c.format, capacity).code, INCPACK_TOOSMALL) << c.what << ", capacity " << capacity;
        agrees(c.bytes, c.format, capacity, c.what);
    }
    agrees(c.bytes, c.format, n, c.what);
}

TEST(CDecoder, DecodesWhatEveryPackerWritesOfEveryKind) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> payloads;
    uint32_t seed = 40;
    for (datagen::kind k : datagen::ALLKINDS)
        payloads.push_back({datagen::name(k), datagen::make(k, 6000, seed++)});
    payloads.push_back({"no bytes", {}});
    payloads.push_back({"one byte", {0xFF}});
    payloads.push_back({"an image", datagen::imagebytes(64, 64, seed++)});
    for (const auto& [name, d] : payloads)
        for (const coded& c : everypacker(name, d))
            decodeswithexactroom(c, d);
}

TEST(CDecoder, DecodesPastTheTotalWhereEveryIntervalIsWide) {
    // 60000 bytes of words that repeat little: some 25000 tokens, past the total of 16385 up
    // to which every interval is sure to be wide enough.
    const std::vector<uint8_t> d = datagen::letterwords(60000, 9);
    const packresult r = packdefault(d);
    ASSERT_EQ(r.status, packstatus::clean);
    EXPECT_GT(r.symbols, 16098u);
    decodeswithexactroom({"letter words, the default run", 1, binary1(r.start, r.merged)}, d);
    const pack2result f2 = pack2(d.data(), static_cast<uint32_t>(d.size()));
    ASSERT_TRUE(f2.ok) << f2.error;
    decodeswithexactroom({"letter words, format 2", 2, f2.bytes}, d);
}

TEST(CDecoder, DecodesTheWorkedExamples) {
    const std::string sstext = testing::readfile(SOURCE / "examples" / "s.s");
    ASSERT_GT(sstext.size(), 8192u);
    const struct {
        const char* what;
        std::string inc;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"the example of the format", "dw 111\ndb 227,121,142,0", std::vector<uint8_t>(40, 0)},
        {"examples/s.s", testing::readfile(SOURCE / "tests" / "expected" / "s.s.comp.inc"),
         std::vector<uint8_t>(sstext.begin() + 8192, sstext.end())},
    };
    for (const auto& c : cases) {
        const inctext t = parseinc(c.inc);
        ASSERT_TRUE(t.ok) << c.what << ": " << describe(t);
        decodeswithexactroom({c.what, 1, binary1(t.start, t.bytes)}, c.payload);
    }
}

// Every proper prefix, every single flipped bit and a few bytes more of a code, each with the
// payload's room and with half of it: the C decoder must refuse what incunpack refuses, with
// the same code, and give the same bytes where both accept. Returns the messages of what was
// refused, one per kind of fault (their text up to the first digit).
std::set<std::string> damaged(const coded& c, size_t n) {
    std::vector<std::vector<uint8_t>> variants;
    for (size_t k = 0; k < c.bytes.size(); ++k)
        variants.emplace_back(c.bytes.begin(), c.bytes.begin() + static_cast<ptrdiff_t>(k));
    for (size_t bit = 0; bit < c.bytes.size() * 8; ++bit) {
        std::vector<uint8_t> v = c.bytes;
        v[bit / 8] = static_cast<uint8_t>(v[bit / 8] ^ (1u << (bit % 8)));
        variants.push_back(v);
    }
    for (const uint8_t more : {uint8_t{0x00}, uint8_t{0xFF}})
        for (size_t k = 1; k <= 3; ++k) {
            std::vector<uint8_t> v = c.bytes;
            v.insert(v.end(), k, more);
            variants.push_back(v);
        }
    std::set<std::string> faults;
    for (const auto& v : variants)
        for (const size_t capacity : {n, n / 2}) {
            const std::string m = agrees(v, c.format, capacity, c.what + ", damaged");
            if (!m.empty())
                faults.insert(m.substr(0, m.find_first_of("0123456789")));
        }
    return faults;
}

TEST(CDecoder, RefusesDamagedDataAsIncunpackDoes) {
    const std::vector<uint8_t> text = datagen::textbytes(300, 5);
    const std::vector<uint8_t> random = datagen::randombytes(60, 6);
    std::set<std::string> faults1, faults2;
    for (const auto* d : {&text, &random})
        for (const coded& c : everypacker(d == &text ? "text" : "random", *d))
            for (const std::string& f : damaged(c, d->size()))
                (c.format == 1 ? faults1 : faults2).insert(f);
    // Each fault the decoders know is met on the way (the messages' beginnings).
    for (const char* f : {"the start word ", "the data ends before the end symbol: its ",
                          "a match copies from distance ", "the output passes the limit of ",
                          "the end symbol ends at bit ", "the data end before the "})
        EXPECT_EQ(faults1.count(f), 1u) << "format 1: " << f;
    for (const char* f : {"the code ends before the end of the stream: more than ",
                          "a match reaches before the start of the output (output byte ",
                          "the output passes the limit of ", "whole bytes follow the end of the stream (output byte ",
                          "the first byte (R) is ", "no data: format "})
        EXPECT_EQ(faults2.count(f), 1u) << "format 2: " << f;
}

// Format 2 data of any decisions, also ones no packer makes: each decision is the place of
// its probability in the table and the bit. The code holds every bit of the final low end, so
// the decoder reads exactly what it holds, and zeros after it leave it inside the last
// interval.
class f2writer {
public:
    explicit f2writer(uint32_t r_) : r(r_) { p.fill(F2PSTART); }

    f2writer& bit(uint32_t at, uint32_t b) {
        while (range < F2TOP)
            shift();
        const uint32_t split = f2split(range, p[at]);
        if (b) {
            range = split;
        } else {
            low += split;
            range -= split;
            if (low > 0xFFFF) {  // the carry runs back to the first 0 of the settled bits
                low &= 0xFFFF;
                size_t j = settled.size();
                while (j > 0 && settled[j - 1])
                    settled[--j] = 0;
                if (j > 0)
                    settled[j - 1] = 1;
            }
        }
        f2update(p[at], b, r);
        return *this;
    }
    f2writer& literal(uint8_t v, bool afterliteral) {
        bit(F2FLAG + (afterliteral ? 1 : 0), 0);
        for (uint32_t node = 1, i = 8; i-- > 0; node = 2 * node + ((v >> i) & 1))
            bit(F2LIT + node, (v >> i) & 1);
        return *this;
    }
    f2writer& gamma(uint32_t cont, uint32_t val, uint64_t v) {
        const int top = std::bit_width(v) - 1;
        for (int i = top - 1, k = 0; i >= 0; --i, ++k)
            bit(cont + static_cast<uint32_t>(k), 1).bit(val + static_cast<uint32_t>(k), (v >> i) & 1);
        return bit(cont + static_cast<uint32_t>(top), 0);
    }
    // A match after a literal, not a repeat, then the end.
    f2writer& match(uint64_t dist, uint64_t len) {
        bit(F2FLAG + 1, 1).bit(F2REP, 0).gamma(F2DCONT, F2DVAL, dist + 1);
        return gamma(F2LCONT, F2LVAL, len);
    }
    f2writer& end(bool afterliteral) {
        bit(F2FLAG + (afterliteral ? 1 : 0), 1);
        if (afterliteral)
            bit(F2REP, 0);
        return bit(F2DCONT, 0);
    }
    std::vector<uint8_t> bytes() {
        f2writer w = *this;
        const uint64_t total = w.shifts;
        for (int i = 0; i < 16; ++i)
            w.shift();
        std::vector<uint8_t> out((total + 7) / 8 + 1, 0);
        out[0] = static_cast<uint8_t>(r);
        for (uint64_t j = 0; j < total; ++j)
            out[1 + j / 8] = static_cast<uint8_t>(out[1 + j / 8] | (w.settled[j] << (j % 8)));
        return out;
    }

private:
    void shift() {
        if (shifts >= 16)
            settled.push_back(static_cast<uint8_t>(low >> 15));
        low = (low << 1) & 0xFFFF;
        range <<= 1;
        ++shifts;
    }
    uint32_t r;
    f2table p;
    uint32_t low = 0, range = 1;
    uint64_t shifts = 0;
    std::vector<uint8_t> settled;
};

TEST(CDecoder, RefusesCodesNoWriterMakes) {
    using testing::encodetokens;
    using testing::token;
    const std::vector<uint8_t> ab = {'a', 'b'};
    std::vector<uint8_t> text = datagen::textbytes(500, 8);
    const pack2result good2 = pack2(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_TRUE(good2.ok);
    auto f1 = [](const std::vector<token>& tokens) {
        const testing::code k = encodetokens(tokens);
        EXPECT_TRUE(k.ok);
        return binary1(k.start, k.bytes);
    };
    const std::vector<uint8_t> good1 = f1({{'a'}, {'b'}, {SYM_END}});
    auto with = [](std::vector<uint8_t> b, std::vector<uint8_t> more) {
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    std::vector<uint8_t> badstart = good1;
    const std::vector<token> full(MAXSYMBOLS, token{'x'});
    auto lit = [](bool after) { return f2writer(4).literal('a', after); };
    badstart[1] = static_cast<uint8_t>(badstart[1] | 0x80);
    const struct {
        const char* what;
        int format;
        std::vector<uint8_t> bytes;
        size_t capacity;
        long code;
    } cases[] = {
        {"a good code", 1, good1, 2, 2},
        {"no bytes", 1, {}, 10, INCPACK_DAMAGED},
        {"half a start word", 1, {0}, 10, INCPACK_DAMAGED},
        {"a start word of 32768 or more", 1, badstart, 10, INCPACK_DAMAGED},
        {"a distance before the start", 1,
         f1({{'a'}, {SYM_LEN, {{2, DISTFIELDBITS}, {0, 1}}}, {SYM_END}}), 10, INCPACK_DAMAGED},
        {"a near distance before the start", 1, f1({{'a'}, {SYM_NEAR2 + 1, {{0, 1}}}, {SYM_END}}), 10,
         INCPACK_DAMAGED},
        {"a repeated distance before any match", 1, f1({{'a'}, {SYM_REP2}, {SYM_END}}), 10, INCPACK_DAMAGED},
        {"a repeated distance field before any match", 1, f1({{'a'}, {SYM_LEN, {{0, DISTFIELDBITS}}}, {SYM_END}}),
         10, INCPACK_DAMAGED},
        {"no end symbol", 1, f1({{'a'}, {'b'}}), 10, INCPACK_DAMAGED},
        {"a byte after the end", 1, with(good1, {0}), 10, INCPACK_DAMAGED},
        {"more symbols than a model holds", 1, f1(full), MAXSYMBOLS + 10, INCPACK_DAMAGED},
        {"more symbols than a model holds, and more bytes", 1, with(f1(full), std::vector<uint8_t>(64, 0x55)),
         MAXSYMBOLS, INCPACK_DAMAGED},
        {"a start word of 32768 or more, no room", 1, badstart, 0, INCPACK_DAMAGED},
        {"a good code, one byte short of room", 1, good1, 1, INCPACK_TOOSMALL},
        {"a good code", 2, good2.bytes, text.size(), static_cast<long>(text.size())},
        {"no bytes", 2, {}, 10, INCPACK_DAMAGED},
        {"only R", 2, {4}, 10, INCPACK_DAMAGED},
        {"R of 3", 2, {3, 2}, 10, INCPACK_DAMAGED},
        {"R of 6", 2, with({6}, {good2.bytes.begin() + 1, good2.bytes.end()}), text.size(), INCPACK_DAMAGED},
        {"a good code of the test's own", 2, lit(false).literal('b', true).match(2, 3).end(false).bytes(), 5, 5},
        {"a distance before the start", 2, lit(false).match(2, 1).end(false).bytes(), 100, INCPACK_DAMAGED},
        {"a repeat before any match", 2, lit(false).bit(F2FLAG + 1, 1).bit(F2REP, 1).gamma(F2LCONT, F2LVAL, 1)
         .end(false).bytes(), 100, INCPACK_DAMAGED},
        {"no end", 2, lit(false).literal('b', true).bytes(), 100, INCPACK_DAMAGED},
        {"a match of one byte with no room left", 2, lit(false).match(1, 1).end(false).bytes(), 1,
         INCPACK_TOOSMALL},
        {"a match one byte longer than the room", 2, lit(false).match(1, 9).end(false).bytes(), 9,
         INCPACK_TOOSMALL},
        {"a length past the room that a damaged code gives", 2, lit(false).match(1, uint64_t{1} << 31).bytes(),
         1000, INCPACK_TOOSMALL},
        {"the code cut short", 2, {good2.bytes.begin(), good2.bytes.begin() + 100}, text.size(), INCPACK_DAMAGED},
        {"three bytes after the end", 2, with(good2.bytes, {0, 0, 0}), text.size(), INCPACK_DAMAGED},
        {"a good code, one byte short of room", 2, good2.bytes, text.size() - 1, INCPACK_TOOSMALL},
    };
    for (const auto& c : cases) {
        const std::string what = std::string("format ") + std::to_string(c.format) + ": " + c.what;
        EXPECT_EQ(cdecode(c.bytes, c.format, c.capacity).code, c.code) << what;
        agrees(c.bytes, c.format, c.capacity, what);
    }
}

TEST(CDecoder, HoldsFormat2ToItsLargestPayload) {
    // A literal and a match that make exactly the most format 2 holds, and one byte more: the
    // first decodes, the second is damaged however much room there is, and only too large for
    // a room below the bound. Nothing of the match is written before it is refused.
    const size_t most = F2MAXPAYLOAD;
    const std::vector<uint8_t> full = f2writer(4).literal('a', false).match(1, most - 1).end(false).bytes();
    const std::vector<uint8_t> over = f2writer(4).literal('a', false).match(1, most).end(false).bytes();
    const cdecoded ok = cdecode(full, 2, most);
    EXPECT_EQ(ok.code, static_cast<long>(most));
    EXPECT_EQ(ok.data, std::vector<uint8_t>(most, 'a'));
    EXPECT_EQ(cdecode(full, 2, SIZE_MAX, most).code, static_cast<long>(most));
    for (const size_t capacity : {most, most + 1, size_t{UINT32_MAX}, SIZE_MAX})
        EXPECT_EQ(cdecode(over, 2, capacity, 16).code, INCPACK_DAMAGED) << capacity;
    EXPECT_EQ(cdecode(over, 2, most - 1, 16).code, INCPACK_TOOSMALL);
    for (const size_t capacity : {most - 1, most, most + 1, size_t{UINT32_MAX}})
        EXPECT_EQ(refdecode(over, 2, capacity).code, cdecode(over, 2, capacity, 16).code) << capacity;
    agrees(full, 2, most, "exactly the most");
}

TEST(CDecoder, NamesABadFormatArgumentAndTakesNullBuffers) {
    const std::vector<uint8_t> d = {'x', 'y', 'x', 'y'};
    const pack2result f2 = pack2(d.data(), 4);
    ASSERT_TRUE(f2.ok);
    for (const int format : {0, 3, -1, -2, 12, INT_MAX, INT_MIN}) {
        EXPECT_EQ(cdecode(f2.bytes, format, 100).code, INCPACK_BADFORMAT) << format;
        EXPECT_EQ(incpack_decode(nullptr, 0, format, nullptr, 0), INCPACK_BADFORMAT) << format;
    }
    unsigned char out[16];
    for (const int format : {1, 2}) {
        // No data: nothing is read, however large the size is said to be.
        EXPECT_EQ(incpack_decode(nullptr, 1000, format, out, sizeof out), INCPACK_DAMAGED) << format;
        EXPECT_EQ(incpack_decode(nullptr, 0, format, out, sizeof out), INCPACK_DAMAGED) << format;
    }
    // No room: nothing is written, whatever the capacity is said to be.
    EXPECT_EQ(incpack_decode(f2.bytes.data(), f2.bytes.size(), 2, nullptr, 100), INCPACK_TOOSMALL);
    const pack2result empty = pack2(nullptr, 0);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(incpack_decode(empty.bytes.data(), empty.bytes.size(), 2, nullptr, 100), 0);
    const std::vector<uint8_t> example1 = {111, 0, 227, 121, 142, 0};
    EXPECT_EQ(incpack_decode(example1.data(), example1.size(), 1, nullptr, 100), INCPACK_TOOSMALL);
}

TEST(CDecoder, CarriesTheProjectsVersion) {
    EXPECT_EQ(std::string(INCPACK_VERSION), std::to_string(INCPACK_VERSION_MAJOR) + "." +
                                                std::to_string(INCPACK_VERSION_MINOR) + "." +
                                                std::to_string(INCPACK_VERSION_PATCH));
    EXPECT_EQ(std::string(INCPACK_VERSION), INCPACK_PROJECT_VERSION);
}

TEST(CDecoder, NeedsNoLibraryBeyondThreeHeaders) {
    const std::set<std::string> allowed = {"<stddef.h>", "<stdint.h>", "<limits.h>", "\"incpack_decode.h\""};
    const std::regex include(R"(^\s*#\s*include\s*(\S+))");
    for (const char* file : {"incpack_decode.h", "incpack_decode.c"}) {
        std::istringstream lines(testing::readfile(SOURCE / "decoders" / "c" / file));
        std::string line;
        size_t includes = 0;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            ++includes;
            EXPECT_EQ(allowed.count(m[1].str()), 1u) << file << ": " << line;
        }
        EXPECT_GT(includes, 0u) << file;
    }
}

// The ```c blocks of decoders/c/README.md, in order.
std::vector<std::string> readmeprograms() {
    const std::string readme = testing::readfile(SOURCE / "decoders" / "c" / "README.md");
    std::vector<std::string> blocks;
    for (size_t at = readme.find("```c\n"); at != std::string::npos; at = readme.find("```c\n", at)) {
        const size_t end = readme.find("\n```", at + 5);
        if (end == std::string::npos)
            break;
        blocks.push_back(readme.substr(at + 5, end + 1 - (at + 5)));
        at = end + 4;
    }
    return blocks;
}

// picture.h as xxd -i writes it for a file picture.bin.
std::string xxdheader(const std::vector<uint8_t>& bytes) {
    std::string h = "unsigned char picture_bin[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        h += i % 12 == 0 ? "\n  " : " ";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x%s", bytes[i], i + 1 < bytes.size() ? "," : "");
        h += hex;
    }
    return h + "\n};\nunsigned int picture_bin_len = " + std::to_string(bytes.size()) + ";\n";
}

// Builds a program of the README as C99 with every warning an error, next to the decoder
// (`more` adds options, such as a target).
testing::outcome build(const testing::scratchdir& dir, const std::string& name, const std::string& source,
                       const std::vector<std::string>& more = {}) {
    dir.write(name + ".c", {source.begin(), source.end()});
    const fs::path c = SOURCE / "decoders" / "c";
    std::vector<std::string> args = {"-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-O1",
                                     "-I" + c.string(), "-I."};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"-o", name, name + ".c", (c / "incpack_decode.c").string()});
    return testing::runto(dir.dir, {INCPACK_CC, args});
}

TEST(CDecoder, TheReadmeProgramsBuildAndDecode) {
    const std::vector<std::string> programs = readmeprograms();
    ASSERT_EQ(programs.size(), 3u) << "the prototype, the file decoder and the program with its data";
    ASSERT_EQ(programs[1].rfind("/* unpack:", 0), 0u);
    ASSERT_EQ(programs[2].rfind("/* show:", 0), 0u);
    testing::scratchdir dir;

    const testing::outcome unpack = build(dir, "unpack", programs[1]);
    ASSERT_EQ(unpack.status, 0) << unpack.out << unpack.err;
    const std::vector<uint8_t> text = datagen::textbytes(6000, 31);
    for (const coded& c : everypacker("text", text)) {
        dir.write("data.bin", c.bytes);
        const testing::outcome r =
            testing::runto(dir.dir, {(dir.dir / "unpack").string(), {std::to_string(c.format), "data.bin"}});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, std::string(text.begin(), text.end())) << c.what;
        std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.end() - 3);
        dir.write("cut.bin", cut);
        const testing::outcome bad =
            testing::runto(dir.dir, {(dir.dir / "unpack").string(), {std::to_string(c.format), "cut.bin"}});
        EXPECT_EQ(bad.status, 1) << c.what;
        EXPECT_EQ(bad.out, "") << c.what;
        EXPECT_EQ(bad.err, "unpack: cut.bin: damaged, or not data of this format\n") << c.what;
    }
    const testing::outcome usage = testing::runto(dir.dir, {(dir.dir / "unpack").string(), {"3", "data.bin"}});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: unpack 1|2 FILE\n");

    const std::vector<uint8_t> picture = datagen::imagebytes(320, 200, 32);
    const std::vector<uint8_t> screen(picture.end() - 320 * 200, picture.end());  // the pixels
    const pack2result packed = pack2(screen.data(), static_cast<uint32_t>(screen.size()));
    ASSERT_TRUE(packed.ok) << packed.error;
    const std::string header = xxdheader(packed.bytes);
    dir.write("picture.h", {header.begin(), header.end()});
    const testing::outcome show = build(dir, "show", programs[2]);
    ASSERT_EQ(show.status, 0) << show.out << show.err;
    const testing::outcome shown = testing::runto(dir.dir, {(dir.dir / "show").string(), {}});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, std::string(screen.begin(), screen.end()));
}

TEST(CDecoder, DecodesTheSameWith32BitLongAndSize) {
    // The README's file decoder built for 32-bit x86, where long and size_t have 32 bits, run
    // on every packer's output of every kind and on damaged data: it must accept what the
    // reference accepts, with the same bytes, and refuse the rest with the same reason.
    testing::scratchdir dir;
    const std::string probe = "int main(void) { return 0; }\n";
    if (build(dir, "probe", probe, {"-m32"}).status != 0)
        GTEST_SKIP() << "no 32-bit C library for " << INCPACK_CC << " -m32 (Debian's gcc-multilib)";
    const testing::outcome made = build(dir, "unpack32", readmeprograms().at(1), {"-m32"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const size_t room = 35442193;  // the program's
    auto run = [&](const coded& c, const std::string& what) {
        dir.write("data.bin", c.bytes);
        const testing::outcome r =
            testing::runto(dir.dir, {(dir.dir / "unpack32").string(), {std::to_string(c.format), "data.bin"}});
        const reference ref = refdecode(c.bytes, c.format, room);
        if (ref.code >= 0) {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(r.out, std::string(ref.data.begin(), ref.data.end())) << what;
        } else {
            EXPECT_EQ(r.status, 1) << what << ": incunpack says " << ref.message;
            EXPECT_EQ(r.err, std::string("unpack: data.bin: ") +
                                 (ref.code == INCPACK_TOOSMALL ? "decodes to more bytes than there is room for\n"
                                                               : "damaged, or not data of this format\n"))
                << what;
        }
    };
    uint32_t seed = 60;
    for (datagen::kind k : datagen::ALLKINDS) {
        const std::vector<coded> codes = everypacker(datagen::name(k), datagen::make(k, 3000, seed++));
        for (const coded& c : codes)
            run(c, c.what);
        for (const coded& c : codes)
            for (size_t bit = 0; bit < c.bytes.size() * 8; bit += 389) {
                coded flipped = c;
                flipped.bytes[bit / 8] = static_cast<uint8_t>(flipped.bytes[bit / 8] ^ (1u << (bit % 8)));
                run(flipped, c.what + ", bit " + std::to_string(bit) + " flipped");
            }
    }
}

}  // namespace
}  // namespace incpack
