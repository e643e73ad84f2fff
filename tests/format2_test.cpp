// Format 2: round trips of the packer through the decoder on every kind of data and at both R,
// hand-made plans of every kind of token, the shortest flush, the decoder's refusals of data no
// writer makes, and the include text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bits/bitstream.h"
#include "datagen/datagen.h"
#include "format2/decode2.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "verify/incfile.h"

namespace incpack {
namespace {

std::vector<uint8_t> decodes(const std::vector<uint8_t>& bytes, uint32_t limit, uint8_t pad) {
    const f2decoded d = decode2(bytes.data(), static_cast<uint32_t>(bytes.size()), limit, pad);
    EXPECT_EQ(d.status, f2status::ok) << describe2(d);
    return d.data;
}

// Every payload decodes back with zeros and with ones after the data, and the last byte is
// needed: without it the code runs out under one of the two fillings.
void roundtrip(const std::vector<uint8_t>& data, const std::string& what, const pack2options& o = {}) {
    const pack2result r = pack2(data.data(), static_cast<uint32_t>(data.size()), o);
    ASSERT_TRUE(r.ok) << what << ": " << r.error;
    ASSERT_GE(r.bytes.size(), 2u) << what;
    EXPECT_EQ(r.bytes[0], r.r) << what;
    for (uint8_t pad : {uint8_t{0}, uint8_t{0xFF}})
        EXPECT_EQ(decodes(r.bytes, static_cast<uint32_t>(data.size()), pad), data)
            << what << " pad " << int{pad};
    std::vector<uint8_t> cut(r.bytes.begin(), r.bytes.end() - 1);
    bool allgood = true;
    for (uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
        const f2decoded d =
            decode2(cut.data(), static_cast<uint32_t>(cut.size()), static_cast<uint32_t>(data.size()), pad);
        allgood = allgood && d.status == f2status::ok && d.data == data;
    }
    EXPECT_FALSE(allgood) << what << ": the last byte was not needed";
}

TEST(Format2, RoundTripsEveryKindOfData) {
    using datagen::kind;
    struct named {
        std::string what;
        std::vector<uint8_t> data;
    };
    std::vector<named> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"two bytes", {7, 7}},
        {"three equal", {0, 0, 0}},
        {"text 5000", datagen::textbytes(5000, 1)},
        {"random 3000", datagen::randombytes(3000, 2)},
        {"runs 20000", datagen::runsbytes(20000, 3)},
        {"audio", datagen::audiobytes(4000, 4)},
        {"image", datagen::imagebytes(64, 64, 5)},
        {"letter words", datagen::letterwords(8000, 6)},
        {"all equal 70000", datagen::make(kind::equal, 70000, 7)},
        {"period 3", datagen::make(kind::period3, 20000, 8)},
        {"two letters", datagen::make(kind::twoletter, 10000, 9)},
    };
    for (const auto& c : cases)
        roundtrip(c.data, c.what);
}

TEST(Format2, BothRatesDecodeAndTheSmallerIsChosen) {
    const std::vector<uint8_t> data = datagen::textbytes(6000, 11);
    size_t sizes[2] = {};
    for (uint32_t r : {4u, 5u}) {
        pack2options o;
        o.r = r;
        const pack2result p = pack2(data.data(), static_cast<uint32_t>(data.size()), o);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.r, r);
        EXPECT_EQ(decodes(p.bytes, 6000, 0), data);
        sizes[r - 4] = p.bytes.size();
    }
    const pack2result both = pack2(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(both.ok);
    EXPECT_LE(both.bytes.size(), std::min(sizes[0], sizes[1]));
    EXPECT_EQ(both.r, sizes[1] < sizes[0] ? 5u : 4u);
}

TEST(Format2, EmptyPayloadIsTwoBitsOfCode) {
    // The match flag 1 (code below 0x4000) and the distance's first continue bit 0 (code at or
    // above 0x4000 after one more bit): the bits 0, 1.
    const pack2result r = pack2(nullptr, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{4, 0x02}));
}

TEST(Format2, HandMadePlansOfEveryTokenKindDecode) {
    // data: "abcabcabcx" then runs; plans with length-1 matches, a repeat after a literal, a
    // match after a match at the same distance, overlapping copies and long lengths.
    std::vector<uint8_t> data = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'x', 'x', 'x'};
    data.insert(data.end(), 3000, 'y');
    struct plancase {
        const char* what;
        std::vector<token> plan;
    };
    std::vector<token> tail = {{0, 0}, {2999, 1}};
    auto with = [&](std::vector<token> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<plancase> plans = {
        {"literals", std::vector<token>(data.size())},
        {"long overlapping copy", with({{}, {}, {}, {6, 3}, {}, {2, 1}})},
        {"length-1 matches", with({{}, {}, {}, {1, 3}, {1, 3}, {1, 3}, {3, 3}, {}, {1, 1}, {1, 1}})},
        {"repeat after a literal", with({{}, {}, {}, {2, 3}, {}, {3, 3}, {}, {}, {}})},
        {"same distance after a match", with({{}, {}, {}, {3, 3}, {3, 3}, {}, {2, 1}})},
    };
    for (const auto& pc : plans) {
        uint32_t covered = 0;
        for (const token& t : pc.plan)
            covered += t.literal() ? 1 : t.len;
        ASSERT_EQ(covered, data.size()) << pc.what;
        for (uint32_t r : {4u, 5u}) {
            const std::vector<uint8_t> b = code2(data.data(), static_cast<uint32_t>(data.size()), pc.plan, r);
            for (uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
                const f2decoded d = decode2(b.data(), static_cast<uint32_t>(b.size()), 1u << 20, pad);
                ASSERT_EQ(d.status, f2status::ok) << pc.what << " R " << r << ": " << describe2(d);
                EXPECT_EQ(d.data, data) << pc.what << " R " << r;
                EXPECT_EQ(d.tokens, pc.plan.size()) << pc.what;
            }
        }
    }
}

// Bytes chosen against the model: at every node of the literal tree the branch that is the less
// likely one at that moment, for the all-literal code with rate r.
std::vector<uint8_t> againstthemodel(uint32_t n, uint32_t r) {
    f2table p = f2fresh();
    std::vector<uint8_t> out(n);
    for (uint8_t& byte : out) {
        uint32_t node = 1;
        while (node < 256) {
            uint16_t& q = p[F2LIT + node];
            const uint32_t bit = q < 0x8000 ? 1 : 0;  // q is the chance of a 1
            f2update(q, bit, r);
            node = 2 * node + bit;
        }
        byte = static_cast<uint8_t>(node - 256);
    }
    return out;
}

TEST(Format2, NoPayloadPassesTheDataBoundTheConsumersHold) {
    // The all-literal code is one the packer always weighs; data that fight the model cost it
    // about a bit a decision, within f2maxdata, which incunpack's size limit stands on.
#ifdef INCPACK_SANITIZED
    constexpr uint32_t n = 20000;
#else
    constexpr uint32_t n = 200000;
#endif
    for (const uint32_t r : {4u, 5u}) {
        const std::vector<uint8_t> d = againstthemodel(n, r);
        const std::vector<uint8_t> literal = code2(d.data(), n, std::vector<token>(n), r);
        EXPECT_GT(literal.size(), n + n / 64) << "R " << r << ": the data do fight the model";
        EXPECT_LE(literal.size(), f2maxdata(n)) << "R " << r;
        const pack2result packed = pack2(d.data(), n);
        ASSERT_TRUE(packed.ok) << packed.error;
        EXPECT_LE(packed.bytes.size(), literal.size() + 1);
    }
}

TEST(Format2, CoderRefusesPlansThatDoNotFitTheData) {
    const std::vector<uint8_t> d = {'a', 'b', 'a', 'b'};
    const struct {
        const char* what;
        std::vector<token> plan;
        uint32_t r;
    } cases[] = {
        {"too short", {{}, {}, {}}, 4},
        {"too long", {{}, {}, {3, 2}}, 4},
        {"a distance before the start", {{}, {3, 2}}, 4},
        {"a distance of 0", {{}, {}, {2, 0}}, 5},
        {"R of 6", {{}, {}, {2, 2}}, 6},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(code2(d.data(), 4, c.plan, c.r).empty()) << c.what;
    EXPECT_FALSE(code2(d.data(), 4, {{}, {}, {2, 2}}, 5).empty());
}

TEST(Format2, DecoderRefusesDataNoWriterMakes) {
    const std::vector<uint8_t> text = datagen::textbytes(2000, 3);
    const pack2result good = pack2(text.data(), 2000);
    ASSERT_TRUE(good.ok);
    std::vector<uint8_t> trailing = good.bytes;
    trailing.insert(trailing.end(), 3, 0);  // the decoder may read up to 2 bytes past the code
    std::vector<uint8_t> badr = good.bytes;
    badr[0] = 6;
    // A code whose first match reaches before the start: the coder writes none, so take the
    // first of the two-byte codes that decodes so.
    std::vector<uint8_t> before;
    for (uint32_t i = 0; i < 65536 && before.empty(); ++i) {
        const std::vector<uint8_t> b = {4, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        if (decode2(b.data(), 3, 100, 0).status == f2status::distance &&
            decode2(b.data(), 3, 100, 0xFF).status == f2status::distance)
            before = b;
    }
    ASSERT_FALSE(before.empty());
    struct refusal {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t limit;
        f2status status;
    };
    const std::vector<refusal> cases = {
        {"no bytes", {}, 100, f2status::empty},
        {"R of 3", {3, 2}, 100, f2status::badr},
        {"R of 6", badr, 100000, f2status::badr},
        {"three bytes after the end", trailing, 100000, f2status::trailing},
        {"the output passes the limit", good.bytes, 1999, f2status::limit},
        {"a distance before the start", before, 100, f2status::distance},
        {"only the R byte", {4}, 100, f2status::overread},
        {"the code cut short", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 100), 100000,
         f2status::overread},
    };
    for (const auto& c : cases) {
        for (uint8_t pad : {uint8_t{0}, uint8_t{0xFF}}) {
            const f2decoded d = decode2(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.limit, pad);
            if (c.status == f2status::overread && d.status != f2status::overread) {
                // Read as ones or zeros, a cut code may also end in another fault, never well.
                EXPECT_NE(d.status, f2status::ok) << c.what << " pad " << int{pad};
                continue;
            }
            EXPECT_EQ(d.status, c.status) << c.what << " pad " << int{pad} << ": " << describe2(d);
            EXPECT_FALSE(describe2(d).empty());
            EXPECT_LE(d.data.size(), c.limit);
        }
    }
}

// A code written decision by decision, for codes no plan makes. It holds while every decision
// is the first of its context: with the probability at its start, one half, and the range a
// power of two, each decision takes exactly one bit of the code, a 1 being the bit 0 (the lower
// half). `decisions` are in the decoder's order; the bytes after them are `rest`.
std::vector<uint8_t> freshcode(uint8_t r, const std::vector<uint32_t>& decisions, uint32_t bytes, uint8_t rest) {
    static_assert(F2PSTART == 0x8000 && F2TOP == 0x8000, "a fresh decision is one bit of the code");
    std::vector<uint8_t> b(1 + bytes, rest);
    b[0] = r;
    bitstream out(b.data() + 1, bytes);
    for (uint32_t d : decisions)
        out.putbit(d ? 0 : 1);
    EXPECT_FALSE(out.overrun());
    return b;
}

// The decisions of a literal's 8 bits, most significant first, each at a fresh node of the tree.
std::vector<uint32_t> literalbits(uint8_t byte) {
    std::vector<uint32_t> bits;
    for (int i = 7; i >= 0; --i)
        bits.push_back((byte >> i) & 1u);
    return bits;
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The first copy may reach back to the first output byte and no further: a distance of the
// output's size is taken, one more is refused (it would read the byte before the output).
TEST(Format2, ACopyReachesBackToTheFirstByteAndNotOnePastIt) {
    // Each case's decisions, in the order the decoder takes them (comments name each field).
    const uint32_t MATCH = 1, LITERAL = 0, NOREPEAT = 0, REPEAT = 1, MORE = 1, STOP = 0;
    const struct {
        const char* what;
        std::vector<uint32_t> decisions;
        std::vector<uint8_t> before;  // the output before the fault
    } cases[] = {
        // a match first; its distance's gamma v = 2: distance 1 at output byte 0
        {"distance 1 at the start", {MATCH, MORE, 0, STOP, STOP}, {}},
        // 'A'; a match, not a repeat; v = 3: distance 2 at output byte 1
        {"distance 2 after one byte", join({{LITERAL}, literalbits('A'), {MATCH, NOREPEAT, MORE, 1, STOP, STOP}}),
         {'A'}},
        // 'A'; a repeat of the last distance, when no match came before
        {"a repeat before any match", join({{LITERAL}, literalbits('A'), {MATCH, REPEAT, STOP}}), {'A'}},
    };
    for (const auto& c : cases)
        for (const uint8_t rest : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
            const std::vector<uint8_t> b = freshcode(4, c.decisions, 8, rest);
            for (const uint8_t pad : {uint8_t{0x00}, uint8_t{0xFF}}) {
                const f2decoded d = decode2(b.data(), static_cast<uint32_t>(b.size()), 100, pad);
                EXPECT_EQ(d.status, f2status::distance) << c.what << ", rest " << int{rest} << ": " << describe2(d);
                EXPECT_EQ(d.data, c.before) << c.what;
                EXPECT_EQ(describe2(d).rfind("a match reaches before the start of the output", 0), 0u) << c.what;
            }
        }

    // The other side of the edge, through the coder: the first match at a distance of the
    // output so far, after 1 to 5 literals.
    const std::vector<uint8_t> data = {'a', 'b', 'c', 'd', 'e', 'a', 'b', 'c', 'd', 'e'};
    for (uint32_t n = 1; n <= 5; ++n) {
        std::vector<token> plan(n);
        plan.push_back({n, n});
        const std::vector<uint8_t> b = code2(data.data(), 2 * n, plan, 4);
        ASSERT_FALSE(b.empty()) << n;
        const f2decoded d = decode2(b.data(), static_cast<uint32_t>(b.size()), 100, 0);
        ASSERT_EQ(d.status, f2status::ok) << n << ": " << describe2(d);
        std::vector<uint8_t> want(data.begin(), data.begin() + n);
        want.insert(want.end(), data.begin(), data.begin() + n);
        EXPECT_EQ(d.data, want) << n;
    }
}

// Every writer's code is read to within its last byte and at most 2 bytes past it (16 bits),
// which the routines' callers reserve; the decoder holds any data to the same. A code and the
// same code with copies of its last byte added or taken away present the same bits when the
// decoder reads that byte after the data, so they decide alike and read the same b bits: each
// must decode while the data has m code bytes with 8(m - 1) < b <= 8m + 16, be refused for
// reading too far (b past 8m + 16) or for whole bytes left over (b <= 8(m - 1)).
TEST(Format2, TheDecoderReadsAtMostTwoBytesPastTheDataAndNeedsTheLastByte) {
    constexpr int64_t PAST = 16;  // the bits the routines may read past the data
    // Enough codes that their bits read fall at every place within a byte.
    std::vector<std::vector<uint8_t>> payloads = {{}, {42}, {7, 7}, {0, 0, 0}};
    for (uint32_t i = 0; i < 160; ++i) {
        const uint32_t n = 3 + i * 37 % 700;
        payloads.push_back(i % 2 ? datagen::textbytes(n, i)
                                 : datagen::make(datagen::ALLKINDS[i / 2 % std::size(datagen::ALLKINDS)], n, i));
    }
    bool edgeok = false, edgeover = false, edgetrailing = false, edgeneeded = false;
    for (const std::vector<uint8_t>& data : payloads) {
        const uint32_t size = static_cast<uint32_t>(data.size());
        const pack2result p = pack2(data.data(), size);
        ASSERT_TRUE(p.ok) << p.error;
        const uint8_t v = p.bytes.back();
        std::vector<uint8_t> base = p.bytes;
        while (base.size() > 1 && base.back() == v)
            base.pop_back();
        const f2decoded whole = decode2(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), size, v);
        ASSERT_EQ(whole.status, f2status::ok) << size << " bytes: " << describe2(whole);
        ASSERT_EQ(whole.data, data);
        const int64_t b = static_cast<int64_t>(whole.bits);
        const int64_t whole_m = static_cast<int64_t>(p.bytes.size()) - 1;
        EXPECT_GT(b, 8 * (whole_m - 1)) << size << " bytes: the writer left its last byte unread";
        EXPECT_LE(b, 8 * whole_m + PAST) << size << " bytes: the writer's code needs more than 2 bytes after it";
        for (std::vector<uint8_t> variant = base; static_cast<int64_t>(variant.size()) - 1 <= b / 8 + 2;
             variant.push_back(v)) {
            const int64_t m = static_cast<int64_t>(variant.size()) - 1;
            const f2decoded d = decode2(variant.data(), static_cast<uint32_t>(variant.size()), size, v);
            const std::string what = std::to_string(size) + " bytes, " + std::to_string(b) + " bits read from " +
                                     std::to_string(m) + " code bytes: " + describe2(d);
            if (b > 8 * m + PAST) {
                EXPECT_EQ(d.status, f2status::overread) << what;
                edgeover = edgeover || b <= 8 * m + PAST + 8;
            } else if (b <= 8 * (m - 1)) {
                EXPECT_EQ(d.status, f2status::trailing) << what;
                edgetrailing = edgetrailing || b == 8 * (m - 1);
            } else {
                ASSERT_EQ(d.status, f2status::ok) << what;
                EXPECT_EQ(d.data, data) << what;
                EXPECT_EQ(static_cast<int64_t>(d.bits), b) << what;
                edgeok = edgeok || b == 8 * m + PAST;
                edgeneeded = edgeneeded || b == 8 * (m - 1) + 1;
            }
        }
    }
    // The cases must reach each edge exactly; add payloads if a change of the format moved them.
    EXPECT_TRUE(edgeok) << "no code read exactly 2 bytes past its data";
    EXPECT_TRUE(edgeover) << "no code read 17 to 24 bits past its data";
    EXPECT_TRUE(edgetrailing) << "no code ended exactly one byte before its data";
    EXPECT_TRUE(edgeneeded) << "no code needed exactly one bit of its last byte";
}

TEST(Format2, IncludeTextIsTheCommentLineAndFormatOnesDbLines) {
    std::vector<uint8_t> b(40);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 37);
    for (uint32_t n : {1u, 15u, 16u, 17u, 32u, 40u}) {
        const std::string one = formatinc(0, b.data(), n);
        const std::string two = formatinc2(b.data(), n);
        EXPECT_EQ(two, std::string(F2HEADER) + "\n" + one.substr(one.find('\n') + 1)) << "n = " << n;
    }
    EXPECT_EQ(formatinc2(b.data(), 3), "; incpack format 2\ndb 0,37,74");
}

}  // namespace
}  // namespace incpack
