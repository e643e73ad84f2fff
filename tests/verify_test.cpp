// The self-check and the merge: console lines, breaks, guards, and merged bits that a consumer
// reads back exactly.
#include "verify/verify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oracle/consumer.h"
#include "datagen/datagen.h"
#include "driver/pack.h"
#include "format/alphabet.h"

namespace incpack {
namespace {

using oracle::consume;

const std::string COMPRESSING = " \xFE Compression in progress...";
const std::string CHECKING = " \xFE Decompress, check, merge bit streams...";

std::string report(uint32_t n, uint32_t decoded, uint32_t bytes, const std::string& breaks = "") {
    return " \xFE Filesize: " + std::to_string(n) + "\n" + COMPRESSING + "done.\n" + CHECKING + breaks +
           "done.\n   Decoded size: " + std::to_string(decoded) + "\n   Copmressed data size: " +
           std::to_string(bytes) + "\n";
}

struct packed {
    packresult r;
    std::string console;
};

packed packbytes(std::vector<uint8_t> data, const std::function<void(std::vector<uint8_t>&)>& between = {}) {
    std::ostringstream out;
    std::function<void()> hook;
    if (between)
        hook = [&] { between(data); };
    bitstream c, e, m;
    packed p{pack(data.data(), static_cast<uint32_t>(data.size()), out, {c, e, m}, hook), ""};
    p.console = out.str();
    return p;
}

TEST(Pack, WorkedExampleOfFortyZeros) {
    packed p = packbytes(std::vector<uint8_t>(40, 0));
    ASSERT_EQ(p.r.status, packstatus::clean);
    EXPECT_EQ(p.console, report(40, 40, 4));
    EXPECT_EQ(p.r.start, 111);
    EXPECT_EQ(p.r.merged, (std::vector<uint8_t>{227, 121, 142, 0}));
    EXPECT_EQ(p.r.mergedbits, 32u);
    EXPECT_EQ(p.r.codebits, 39u);
    EXPECT_EQ(p.r.extrabits, 8u);
    EXPECT_EQ(p.r.symbols, 3u);
}

TEST(Pack, TheGlobalStreamsServeAndAreLeftDetached) {
    std::vector<uint8_t> d(40, 0);
    std::ostringstream out;
    packresult r = pack(d.data(), 40, out);
    EXPECT_EQ(r.status, packstatus::clean);
    EXPECT_EQ(r.start, 111);
    for (bitstream* s : {&codestream, &extrastream, &mergedstream})
        EXPECT_EQ(s->getbuffer(), nullptr);
}

// Inputs whose merged stream is longer than the data itself, and ordinary ones: every one packs,
// verifies, and a consumer reading only the start value and the bytes gets the data back after
// reading exactly the merged bits.
TEST(Pack, RoundTripsThroughAnIndependentConsumer) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x41, 0x42}},
        {"3000 random", datagen::randombytes(3000, 1)},
        {"text", datagen::textbytes(20000, 2)},
        {"binary alphabet", datagen::randombytes(20000, 3, 2)},
        {"runs", std::vector<uint8_t>(5000, 0xAA)},
        {"audio", datagen::audiobytes(8000, 5)},
        {"image", datagen::imagebytes(160, 100, 6)},
        {"period 3 with noise", [] {
             auto d = datagen::randombytes(30000, 4, 100);
             for (size_t i = 0; i < d.size(); ++i)
                 if (d[i] != 0)
                     d[i] = static_cast<uint8_t>("abc"[i % 3]);
             return d;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        packed p = packbytes(c.data);
        ASSERT_EQ(p.r.status, packstatus::clean);
        const uint32_t n = static_cast<uint32_t>(c.data.size());
        EXPECT_EQ(p.console, report(n, n, static_cast<uint32_t>(p.r.merged.size())));
        EXPECT_EQ(p.r.mergedbits, p.r.codebits - 15 + p.r.extrabits);
        ASSERT_EQ(p.r.merged.size(), (p.r.mergedbits + 7) / 8);
        if (p.r.mergedbits % 8) {
            EXPECT_EQ(p.r.merged.back() >> (p.r.mergedbits % 8), 0) << "unused top bits are 0";
        }
        auto back = consume(p.r.start, p.r.merged);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.data, c.data);
        EXPECT_EQ(back.bits, p.r.mergedbits);
    }
}

TEST(Pack, TinyAndIncompressibleInputsOutgrowTheirSize) {
    for (uint32_t n : {0u, 1u, 2u}) {
        packed p = packbytes(std::vector<uint8_t>(n, 0x33));
        EXPECT_GT(p.r.merged.size(), n);
    }
    packed p = packbytes(datagen::randombytes(3000, 9));
    EXPECT_GT(p.r.merged.size(), 3000u);
    EXPECT_LE(p.r.merged.size(), bounds(3000).merged);
}

TEST(Pack, BoundsCoverEveryStream) {
    // The worst cases hold for inputs of every kind; check the ones near the limits.
    for (const auto& d : {datagen::randombytes(4000, 5), datagen::randombytes(4000, 6, 3)}) {
        packed p = packbytes(d);
        const streambounds b = bounds(static_cast<uint32_t>(d.size()));
        EXPECT_LE((p.r.codebits + 7) / 8, b.code);
        EXPECT_LE((p.r.extrabits + 7) / 8, b.extra);
        EXPECT_LE(p.r.merged.size(), b.merged);
    }
    EXPECT_EQ(bounds(0).code, 4u);  // SYM_END alone: at most 15 + 15 bits
}

TEST(Pack, InputsPastTheSixteenThousandSymbolGuarantee) {
    // Text packs with far more symbols than 16098 and still verifies exactly.
    std::vector<uint8_t> text = datagen::textbytes(500000, 13);  // 46586 symbols
    packed p = packbytes(text);
    ASSERT_EQ(p.r.status, packstatus::clean);
    EXPECT_GT(p.r.symbols, 40000u);
    auto back = consume(p.r.start, p.r.merged);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.data, text);
}

TEST(Pack, ExecutablesPackExactlyOrAreRefusedNeverBroken) {
    // This build's own executable, at sizes on both sides of the symbol guarantee. Which sizes
    // the coder refuses depends on the bytes (a symbol first seen late, SYM_END at the latest,
    // can meet an empty interval), but every outcome is exact or a clean refusal.
    std::ifstream f("/proc/self/exe", std::ios::binary);
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(exe.size(), 100000u);
    for (size_t size : {10000u, 60000u, 200000u, 600000u}) {
        std::vector<uint8_t> part(exe.begin(), exe.begin() + static_cast<long>(std::min(size, exe.size())));
        packed p = packbytes(part);
        SCOPED_TRACE("size " + std::to_string(part.size()) + ", symbols " + std::to_string(p.r.symbols));
        if (p.r.status == packstatus::refused) {
            EXPECT_GE(p.r.symbols, 16098u) << "refused within the 16098 symbols every model codes";
            EXPECT_FALSE(describe(p.r.steer, static_cast<uint32_t>(part.size())).empty());
            EXPECT_TRUE(p.r.merged.empty());
            continue;
        }
        ASSERT_EQ(p.r.status, packstatus::clean);
        auto back = consume(p.r.start, p.r.merged);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.data, part);
    }
}

TEST(Pack, SixtyFourKilobytesOfRandomBytesAreSteeredAndVerified) {
    // About 65000 literals over 256 values: the total passes 16385 early, and the greedy parse
    // meets a symbol never seen before (a match symbol) with an empty interval at byte 32306.
    // The encoder codes a nearby parse instead; the self-check and the consumer agree.
    const std::vector<uint8_t> d = datagen::randombytes(65536, 2024);
    packed p = packbytes(d);
    ASSERT_EQ(p.r.status, packstatus::clean);
    EXPECT_GE(p.r.steer.refusals, 1u);
    EXPECT_EQ(p.console, report(65536, 65536, static_cast<uint32_t>(p.r.merged.size())));
    auto back = consume(p.r.start, p.r.merged);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.data, d);
}

// ---- breaks -----------------------------------------------------------------------------------

TEST(VerifyBreak, ADifferingLiteralEndsDecoding) {
    packed p = packbytes(datagen::randombytes(50, 3), [](std::vector<uint8_t>& d) { d[17] ^= 1; });
    EXPECT_EQ(p.r.status, packstatus::broken);
    EXPECT_EQ(p.r.decoded, 17u);
    EXPECT_EQ(p.console, report(50, 17, static_cast<uint32_t>(p.r.merged.size()), "Symbol break! - pos: 17\n"));
    EXPECT_FALSE(p.r.merged.empty());  // what was merged is still there to write
}

TEST(VerifyBreak, ADifferingCopyByteEndsOnlyThatCopy) {
    // abcabcabcd: the match at 3 covers 3..8; byte 5 differs, then the literal d meets it too.
    std::vector<uint8_t> d{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd'};
    packed p = packbytes(d, [](std::vector<uint8_t>& x) { x[5] = 'X'; });
    EXPECT_EQ(p.r.status, packstatus::broken);
    EXPECT_EQ(p.console,
              report(10, 5, static_cast<uint32_t>(p.r.merged.size()),
                     "Copy break! - pos: 5(leng,dist): 6,3\nSymbol break! - pos: 5\n"));
}

TEST(VerifyBreak, DecodingGoesOnAfterACopyBreakToTheEnd) {
    // Ten a's: literal, then length 9 at distance 1; the last byte differs.
    packed p = packbytes(std::vector<uint8_t>(10, 'a'), [](std::vector<uint8_t>& x) { x[9] = 'b'; });
    EXPECT_EQ(p.r.status, packstatus::broken);
    EXPECT_EQ(p.console, report(10, 9, static_cast<uint32_t>(p.r.merged.size()),
                                "Copy break! - pos: 9(leng,dist): 9,1\n"));
    // SYM_END was still decoded and merged: the merged bits are complete.
    EXPECT_EQ(p.r.mergedbits, p.r.codebits - 15 + p.r.extrabits);
}

// ---- guards: codes no encoder writes, fed to the check directly -------------------------------

// Writes a code of chosen symbols and fields, then runs the check over data.
struct handmade {
    std::vector<uint8_t> code = std::vector<uint8_t>(256), extra = std::vector<uint8_t>(256);
    bitstream cs{code.data(), 256}, es{extra.data(), 256};
    _freq model{NSYMBOLS};
    handmade() {
        model.setstream(cs);
        model.resetmodel();
        model.resetcoder();
    }
    handmade& sym(uint32_t s) {
        EXPECT_TRUE(model.put(s));
        return *this;
    }
    handmade& bits(uint32_t v, uint32_t n) {
        es.putbits(v, n);
        return *this;
    }
    std::string check(const std::vector<uint8_t>& data, uint32_t mergedsize = 256, uint32_t codesize = 256,
                      verifyresult* out = nullptr) {
        EXPECT_TRUE(model.put(SYM_END));
        model.flush();
        cs.attach(code.data(), codesize);
        std::vector<uint8_t> merged(mergedsize + 1), decoded(data.size() + 1);
        bitstream ms(merged.data(), mergedsize);
        std::ostringstream console;
        verifyresult r = verify(data.data(), static_cast<uint32_t>(data.size()), model, cs, es, ms,
                                decoded.data(), console);
        if (out)
            *out = r;
        EXPECT_FALSE(r.clean);
        std::string s = console.str();
        // Only the break lines: between the progress line and the final "done.".
        const size_t from = s.find(CHECKING) + CHECKING.size();
        return s.substr(from, s.find("done.\n   Decoded") - from);
    }
};

TEST(VerifyGuard, CodesNoEncoderWritesEndWithABreakLine) {
    const std::vector<uint8_t> aaa{'a', 'a', 'a'};
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string lines;
    };
    const Case cases[] = {
        {"repeat before any match", [&] { return handmade().sym(SYM_REP2).check(aaa); },
         "Distance break! - pos: 0(leng,dist): 2,0\n"},
        {"distance beyond the bytes decoded",
         [&] { return handmade().sym('a').sym(SYM_NEAR2 + 1).bits(0, 1).check(aaa); },
         "Distance break! - pos: 1(leng,dist): 2,2\n"},
        {"f = 0 before any match",
         [&] { return handmade().sym('a').sym(SYM_LEN).bits(0, 4).check(aaa); },
         "Distance break! - pos: 1(leng,dist): 3,0\n"},
        {"copy past the last byte",
         [&] { return handmade().sym('a').sym(SYM_LEN).bits(1, 4).check(aaa); },
         "Length break! - pos: 1(leng,dist): 3,1\n"},
        {"literal past the last byte",
         [&] { return handmade().sym('a').sym('a').check({'a'}); }, "Length break! - pos: 1\n"},
        {"merged stream outgrows its buffer",
         [&] {
             handmade h;
             for (int i = 0; i < 40; ++i)
                 h.sym('a');
             return h.check(std::vector<uint8_t>(40, 'a'), 2);
         },
         "Stream break! - pos: "},
        {"code read past its buffer",
         [&] {
             handmade h;
             for (int i = 0; i < 40; ++i)
                 h.sym('a');
             return h.check(std::vector<uint8_t>(40, 'a'), 256, 3);
         },
         "Stream break! - pos: "},
    };
    for (const Case& c : cases) {
        const std::string got = c.run();
        EXPECT_EQ(got.substr(0, c.lines.size()), c.lines) << c.name;
        EXPECT_EQ(got.back(), '\n') << c.name;
    }
}

TEST(VerifyGuard, ExtraBitsPastTheirBufferAreAStreamBreak) {
    handmade h;
    h.sym('a').sym(SYM_LONG + 7).bits(0, 7);  // the distance field is missing
    h.es.attach(h.extra.data(), 1);           // one byte: the field reads past it
    verifyresult r;
    const std::string got = h.check({'a'}, 256, 256, &r);
    EXPECT_EQ(got, "Stream break! - pos: 1\n");
    EXPECT_EQ(r.decoded, 1u);
}

}  // namespace
}  // namespace incpack
