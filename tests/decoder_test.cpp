// The reference decoder: the worked example, round trips through the whole compressor, and
// codes that must be refused (truncated, foreign, copying from before the start, too long).
#include "decoders/refdecoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "decoders/unpack.h"
#include "driver/pack.h"
#include "verify/incfile.h"

namespace incpack {
namespace {

using testing::code;
using testing::encodetokens;
using testing::token;

// The text passes through both the parser and the decoder. In symbol 284 the four length bits 0111
// stand for 16 + 7 = 23 above a base of 16, so the match has length 39, and distance field 1 means
// distance 1. One literal zero and 39 copies of it make the 40 bytes.
TEST(RefDecoder, WorkedExampleGivesFortyZeros) {
    const unpacked u = unpacktext("dw 111\ndb 227,121,142,0");
    ASSERT_TRUE(u.ok) << u.message;
    EXPECT_EQ(u.data, std::vector<uint8_t>(40, 0));
    EXPECT_EQ(u.decoded.symbols, 3u);  // literal 0, SYM_LONG 284, SYM_END
    EXPECT_EQ(u.decoded.bits, 32u);    // M = 32: every merged bit, no more
    EXPECT_TRUE(u.message.empty());
}

// Pins encodetokens to known bytes, since later tests build their codes with it and an error in
// its merge order would look like a decoder error there.
TEST(RefDecoder, WorkedExampleSymbolBySymbol) {
    // The same three symbols built by the test's own merge: literal 0, then 284 with the
    // length bits 0111 and the distance field 0001, then the end.
    const code c = encodetokens({{0}, {284, {{7, 4}, {1, 4}}}, {SYM_END}});
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.start, 111);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{227, 121, 142, 0}));
    const decoderesult r = decodeinc(c.start, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    ASSERT_EQ(r.status, decodestatus::ok) << r.message;
    EXPECT_EQ(r.data, std::vector<uint8_t>(40, 0));
}

// The payloads of the round trips; shared with the program round trips.
struct payload {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<payload> payloads() {
    return {
        {"empty", {}},
        {"one", {'A'}},
        {"two", {'A', 'B'}},
        {"zeros40", std::vector<uint8_t>(40, 0)},
        {"text", datagen::textbytes(6000, 3)},
        {"random3000", datagen::randombytes(3000, 4)},
        {"audio", datagen::audiobytes(8000, 5)},
        {"image", datagen::imagebytes(96, 64, 6)},
        {"runs", datagen::runsbytes(50000, 7)},
        {"longtext", datagen::letterwords(60000, 8)},  // far more than 16097 tokens
    };
}

// A payload goes through pack, formatinc and unpacktext, so a failure can lie in any of the three.
// The code is taken from r.merged, not from the streams handed to pack.
TEST(RefDecoder, RoundTripsThroughTheCompressor) {
    for (const payload& p : payloads()) {
        std::ostringstream console;
        bitstream code, extra, merged;
        const packresult r = pack(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), console,
                                  {code, extra, merged});
        ASSERT_EQ(r.status, packstatus::clean) << p.name;
        const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
        const unpacked u = unpacktext(text);
        ASSERT_TRUE(u.ok) << p.name << ": " << u.message;
        EXPECT_EQ(u.data, p.bytes) << p.name;
        // Equal bytes are not enough: the decoder must also have read exactly as many bits as pack
        // merged and counted the same symbols, so reading too far shows up even when the data
        // matches.
        EXPECT_EQ(u.decoded.bits, r.mergedbits) << p.name;
        EXPECT_EQ(u.decoded.symbols, r.symbols) << p.name;
        // Guards the payload, not the decoder: if the generator or the parse came to yield fewer
        // symbols, the round trip would still pass but no longer reach the large totals it is
        // there for.
        if (std::string(p.name) == "longtext") {
            EXPECT_GT(u.decoded.symbols, 16098u) << "the total count must pass 16385";
        }
    }
}

TEST(RefDecoder, EveryProperPrefixOfACodeIsTruncated) {
    const std::vector<uint8_t> data = datagen::textbytes(3000, 11);
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r = pack(data.data(), static_cast<uint32_t>(data.size()), console, {code, extra, merged});
    ASSERT_EQ(r.status, packstatus::clean);
    for (uint32_t n = 0; n < r.merged.size(); ++n) {
        const decoderesult d = decodeinc(r.start, r.merged.data(), n);
        ASSERT_EQ(d.status, decodestatus::truncated) << "prefix of " << n << " bytes";
        EXPECT_NE(d.message.find("the data ends before the end symbol"), std::string::npos);
        EXPECT_LE(d.data.size(), data.size());
        // A truncated result still carries the bytes decoded before the data ran out. They must be
        // a prefix of the input; a decoder that made up bits past the end could add wrong ones.
        EXPECT_TRUE(std::equal(d.data.begin(), d.data.end(), data.begin())) << "what came out before is right";
    }
}

// encodetokens checks that the symbols can be coded, not that a distance makes sense, so these
// codes are built without complaint and the refusal has to come from decodeinc.
TEST(RefDecoder, RefusesCodesThatNoWriterMakes) {
    const auto lit = [](uint32_t b) { return token{b}; };
    const token end{SYM_END};
    const token rep2{SYM_REP2};
    const token near1{SYM_NEAR2};                      // length 2, distance 1
    // Symbol 266 is length 3. Distance field 15 names class 14, whose 14 low bits 0x3FFF go on top
    // of 1 << 14: 16384 + 16383 = 32767.
    const token len3far{266, {{15, 4}, {0x3FFF, 14}}}; // length 3, distance 32767
    const struct {
        const char* name;
        std::vector<token> tokens;
        decodestatus status;
        std::string message;  // the start of the message
        // Entries without a limit get MAXPAYLOAD, so the distance or the missing data is what
        // stops them. With the limit of 100, a literal and a match of 16 + 255 = 271 bytes would
        // give 272, and the error names byte 1, where the match begins.
        uint32_t limit = MAXPAYLOAD;
    } cases[] = {
        {"repeated distance before any match", {rep2, end}, decodestatus::distance,
         "a match repeats the last distance before any match at output byte 0"},
        {"distance field 0 before any match", {lit('a'), {266, {{0, 4}}}, end}, decodestatus::distance,
         "a match repeats the last distance before any match at output byte 1"},
        {"distance 1 at the start", {near1, end}, decodestatus::distance,
         "a match copies from distance 1, before the start of the output at output byte 0"},
        {"distance 2 after one byte", {lit('a'), {259, {{0, 1}}}, end}, decodestatus::distance,
         "a match copies from distance 2, before the start of the output at output byte 1"},
        {"distance 32767 after two bytes", {lit('a'), lit('b'), len3far, end}, decodestatus::distance,
         "a match copies from distance 32767"},
        {"a literal past the limit", {lit(1), lit(2), lit(3), end}, decodestatus::limit,
         "the output passes the limit of 2 bytes at output byte 2", 2},
        {"a copy past the limit", {lit(1), {287, {{127, 7}, {1, 4}}}, end}, decodestatus::limit,
         "the output passes the limit of 100 bytes at output byte 1", 100},
        {"no end symbol", {lit(1), lit(2)}, decodestatus::truncated, "the data ends before the end symbol"},
        {"fields cut off", {lit(1), {287, {{1, 3}}}}, decodestatus::truncated,
         "the data ends before the end symbol"},
    };
    for (const auto& c : cases) {
        const code k = encodetokens(c.tokens);
        ASSERT_TRUE(k.ok) << c.name;
        const decoderesult r = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()), c.limit);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.message;
        EXPECT_EQ(r.message.substr(0, c.message.size()), c.message) << c.name;
        EXPECT_LE(r.data.size(), c.limit) << c.name;
    }
}

// The limit is inclusive. Symbol 258 copies 2 bytes from distance 1 and so sets the last distance,
// which field 0 of the next match repeats; that match is 16 + 128 + 127 = 271 bytes long. In all
// 274 bytes come out: a limit of 274 passes and 273 does not.
TEST(RefDecoder, ALimitEqualToTheSizeIsEnough) {
    const code k = encodetokens({{'x'}, {258}, {287, {{127, 7}, {0, 4}}}, {SYM_END}});
    ASSERT_TRUE(k.ok);
    const uint32_t n = 1 + 2 + 271;
    const decoderesult exact = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()), n);
    ASSERT_EQ(exact.status, decodestatus::ok) << exact.message;
    EXPECT_EQ(exact.data, std::vector<uint8_t>(n, 'x'));
    const decoderesult less = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()), n - 1);
    EXPECT_EQ(less.status, decodestatus::limit);
}

TEST(RefDecoder, BytesAfterTheEndSymbolAreRefused) {
    code k = encodetokens({{'a'}, {'b'}, {SYM_END}});
    ASSERT_TRUE(k.ok);
    ASSERT_EQ(decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size())).status, decodestatus::ok);
    k.bytes.push_back(0);
    const decoderesult one = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()));
    EXPECT_EQ(one.status, decodestatus::trailing);
    EXPECT_NE(one.message.find("but 1 more byte follows it"), std::string::npos) << one.message;
    k.bytes.push_back(0);
    const decoderesult two = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()));
    EXPECT_NE(two.message.find("but 2 more bytes follow it"), std::string::npos) << two.message;
}

TEST(RefDecoder, TheUnusedTopBitsOfTheLastByteAreNotRead) {
    // The first of a few short codes whose last byte is only partly used.
    code k;
    // k.bits starts at 0, so the loop runs at least once, and it ends at the first code whose bit
    // count is no multiple of 8.
    for (uint32_t b = 'a'; b <= 'z' && k.bits % 8 == 0; ++b)
        k = encodetokens({{'a'}, {b}, {SYM_END}});
    ASSERT_TRUE(k.ok);
    ASSERT_NE(k.bits % 8, 0u) << "the case needs a partly used last byte";
    // Bits fill a byte from the bottom. With 3 bits used, 0xFF << 3 cut to a byte is 0xF8, which
    // sets the five unused bits and leaves the three coded ones alone.
    k.bytes.back() = static_cast<uint8_t>(k.bytes.back() | (0xFF << (k.bits % 8)));
    const decoderesult r = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()));
    ASSERT_EQ(r.status, decodestatus::ok) << r.message;
    EXPECT_EQ(r.bits, k.bits);
}

TEST(RefDecoder, TheModelTakesNoSymbolBeyondItsBound) {
    // MAXSYMBOLS literals fill the model to its largest total; the code is fine up to there,
    // and the symbol after them cannot be decoded at all.
    const std::vector<token> tokens(MAXSYMBOLS, token{0});
    const code k = encodetokens(tokens);
    ASSERT_TRUE(k.ok);
    const decoderesult r = decodeinc(k.start, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()));
    EXPECT_EQ(r.status, decodestatus::symbols) << r.message;
    EXPECT_EQ(r.symbols, MAXSYMBOLS);
    EXPECT_EQ(r.data.size(), MAXSYMBOLS);
    EXPECT_EQ(r.message, "no end symbol within 130784 symbols, the most a code holds");
}

// A direct caller skips the text parser, which refuses a start above 32767, so decodeinc must
// check its own arguments.
TEST(RefDecoder, RefusesArgumentsNoTextCanGive) {
    const uint8_t b[] = {0};
    const decoderesult start = decodeinc(32768, b, 1);
    EXPECT_EQ(start.status, decodestatus::badstart);
    EXPECT_EQ(start.message, "start value 32768 is not below 32768");
    const std::vector<uint8_t> big(MAXCODEBYTES + 1);
    const decoderesult many = decodeinc(0, big.data(), MAXCODEBYTES + 1);
    EXPECT_EQ(many.status, decodestatus::toomany);
    // A null pointer is acceptable with length 0, as nothing may be read from it. Having no data
    // is still an error: even an empty payload needs its coded end symbol.
    const decoderesult none = decodeinc(0, nullptr, 0);
    EXPECT_EQ(none.status, decodestatus::truncated);
}

TEST(RefDecoder, ArbitraryBytesNeverBreakIt) {
    // Random codes of random lengths: whatever comes out, the decoder stays within its data
    // and its limit (the sanitizer build checks the reads) and says what went wrong.
    std::mt19937 rng(2024);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b(rng() % 64);
        for (auto& x : b)
            x = static_cast<uint8_t>(rng());
        // Kept below 32768 so that the start check does not turn the input away before any
        // decoding.
        const uint16_t start = static_cast<uint16_t>(rng() % 32768);
        const uint32_t limit = rng() % 2 ? 1000 : MAXPAYLOAD;
        const decoderesult r = decodeinc(start, b.data(), static_cast<uint32_t>(b.size()), limit);
        EXPECT_LE(r.data.size(), limit);
        EXPECT_LE(r.bits, b.size() * 8);
        EXPECT_EQ(r.status == decodestatus::ok, r.message.empty());
    }
}

// unpacktext fails in two ways, which textfault tells apart. 256 is no byte value, so the text is
// refused at column 16, where that number starts. Leaving out the last byte gives well-formed text
// whose code is cut short, and decoded then holds the decoder's status.
TEST(Unpack, TextFaultsAndDataFaultsAreTold) {
    const unpacked text = unpacktext("dw 111\ndb 227,121,142,256");
    EXPECT_FALSE(text.ok);
    EXPECT_TRUE(text.textfault);
    EXPECT_EQ(text.message, "2:16: value 256 is out of range 0..255");
    const unpacked data = unpacktext("dw 111\ndb 227,121,142");
    EXPECT_FALSE(data.ok);
    EXPECT_FALSE(data.textfault);
    EXPECT_EQ(data.decoded.status, decodestatus::truncated);
    // decodeinc returns what it decoded before the data ended; unpacktext drops it.
    EXPECT_TRUE(data.data.empty()) << "no partial data is handed out";
}

}  // namespace
}  // namespace incpack
