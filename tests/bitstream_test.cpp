// Bit order, field order and the bounds of bitstream.
#include "bits/bitstream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace incpack {
namespace {

// Reads bits [from, to) of a stream back as a string of '0' and '1'.
std::string bitsof(bitstream& s, uint32_t from, uint32_t to) {
    // getbitat takes an absolute bit index and leaves the stream's own position alone, so a test
    // can inspect bits before, between or after sequential reads without disturbing them.
    std::string out;
    for (uint32_t n = from; n < to; ++n)
        out += static_cast<char>('0' + s.getbitat(n));
    return out;
}

TEST(Bitstream, ConstructedEmpty) {
    bitstream s;
    EXPECT_EQ(s.getbuffer(), nullptr);
    EXPECT_EQ(s.pos(), 0u);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_FALSE(s.overrun());
}

TEST(Bitstream, GlobalsStartEmpty) {
    // These are process-wide objects, so the check holds only while no test that ran earlier in
    // the same process has left a buffer or a position in them.
    for (bitstream* s : {&codestream, &extrastream, &mergedstream}) {
        EXPECT_EQ(s->getbuffer(), nullptr);
        EXPECT_EQ(s->pos(), 0u);
    }
}

// Sequences of putbits over a zeroed buffer: the bytes they leave and the final position.
struct PutbitsCase {
    // Becomes the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> fields;  // (value, width)
    // Only the leading bytes listed here are compared; the rest of the eight-byte buffer is not
    // looked at.
    std::vector<uint8_t> bytes;
    uint32_t pos;
};

class PutbitsTable : public ::testing::TestWithParam<PutbitsCase> {};

TEST_P(PutbitsTable, LeavesBytesAndPosition) {
    const PutbitsCase& c = GetParam();
    // Zeroed because bytes and position are judged from an empty start; 64 bits leave room for the
    // widest row, so no row may set the overrun flag.
    std::array<uint8_t, 8> buf{};
    bitstream s(buf.data(), buf.size());
    for (auto [value, width] : c.fields)
        s.putbits(value, width);
    EXPECT_EQ(s.pos(), c.pos);
    for (size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(buf[i], c.bytes[i]) << "byte " << i;
    EXPECT_FALSE(s.overrun());
}

// The lowest bit of a byte is filled first, but a field's highest bit is written first. So 6 in
// three bits (110) sets bits 0 and 1 and gives 0x03; then 1 in two bits (01) leaves bit 3 clear
// and sets bit 4, giving 0x13. In the last row the four ones take bits 6 to 9: two end byte 0
// (0xC0) and two start byte 1 (0x03).
INSTANTIATE_TEST_SUITE_P(
    Fields, PutbitsTable,
    ::testing::Values(
        PutbitsCase{"six_in_three", {{6, 3}}, {0x03}, 3},
        PutbitsCase{"then_one_in_two", {{6, 3}, {1, 2}}, {0x13}, 5},
        PutbitsCase{"high_value_bits_ignored", {{0x1F, 3}}, {0x07}, 3},
        PutbitsCase{"width_zero_writes_nothing", {{0xFFFFFFFF, 0}}, {0x00}, 0},
        PutbitsCase{"ninth_bit_in_byte_one", {{0, 8}, {1, 1}}, {0x00, 0x01}, 9},
        PutbitsCase{"full_32_bits", {{0x80000001u, 32}}, {0x01, 0x00, 0x00, 0x80}, 32},
        PutbitsCase{"across_byte_boundary", {{0, 6}, {0xF, 4}}, {0xC0, 0x03}, 10}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Bitstream, SingleBitWritesTouchOnlyTheirBit) {
    std::array<uint8_t, 2> buf{0xFF, 0x00};
    bitstream s(buf.data(), buf.size());
    s.putbitat(2, 0);
    EXPECT_EQ(buf[0], 0xFB);
    // Bit 15 is bit 7 of byte 1, hence 0x80.
    s.putbitat(15, 1);
    EXPECT_EQ(buf[1], 0x80);
    EXPECT_EQ(s.pos(), 0u);  // putbitat does not move
    s.putbitat(2, 1);
    EXPECT_EQ(buf[0], 0xFF);
}

TEST(Bitstream, AnyNonZeroBitIsOne) {
    std::array<uint8_t, 1> buf{};
    bitstream s(buf.data(), buf.size());
    // The value 2 has a clear lowest bit, so an implementation that masked with 1 instead of
    // testing for non-zero would store 0 here.
    s.putbit(2);
    s.putbit(-1);
    s.putone();
    s.putzero();
    EXPECT_EQ(buf[0], 0x07);
    EXPECT_EQ(s.pos(), 4u);
}

TEST(Bitstream, ReadsAreZeroOrOneAndAdvance) {
    std::array<uint8_t, 1> buf{0xA5};  // 1010 0101: bits 0..7 read 1,0,1,0,0,1,0,1
    bitstream s(buf.data(), buf.size());
    // Runs before the getbit loop on purpose: it must leave the position at 0, or the loop would
    // not start at the first bit.
    EXPECT_EQ(bitsof(s, 0, 8), "10100101");
    std::string seq;
    for (int i = 0; i < 8; ++i)
        seq += static_cast<char>('0' + s.getbit());
    EXPECT_EQ(seq, "10100101");
    EXPECT_EQ(s.pos(), 8u);
}

TEST(Bitstream, GetbitsReadsBackPutbitsModuloWidth) {
    // Where the value is wider than the field, the high bits are lost: 32767 in 14 bits comes back
    // as 16383, and 0xDEADBEEF in 31 bits as 0x5EADBEEF.
    const struct {
        uint32_t value, width;
    } cases[] = {{0, 0}, {1, 1}, {6, 3}, {0x1F, 3}, {32767, 14}, {0xDEADBEEF, 32}, {0xDEADBEEF, 31}};
    for (auto c : cases) {
        std::array<uint8_t, 8> buf{};
        bitstream s(buf.data(), buf.size());
        s.putbits(c.value, c.width);
        s.setpos(0);
        // Shifting a 32-bit value by 32 is undefined, so the full width has its own mask. Width 0
        // gives mask 0.
        uint32_t mask = c.width == 32 ? 0xFFFFFFFFu : ((1u << c.width) - 1);
        EXPECT_EQ(static_cast<uint32_t>(s.getbits(static_cast<int>(c.width))), c.value & mask)
            << "value " << c.value << " width " << c.width;
        EXPECT_EQ(s.pos(), c.width);
    }
}

TEST(Bitstream, CopybitsEqualsGetbitsAndAppendsTheBits) {
    std::array<uint8_t, 4> src{0x5A, 0xC3, 0x0F, 0xF0};
    for (int width : {0, 1, 5, 13, 32}) {
        bitstream reader(src.data(), src.size());
        reader.setpos(3);
        // A separate stream supplies the expected value, so the stream under test still stands at
        // bit 3 when it copies.
        int expected = reader.getbits(width);

        std::array<uint8_t, 8> dstbuf{};
        bitstream from(src.data(), src.size());
        // At width 32 the source runs from bit 3 to bit 34, three bits past its four bytes. The
        // comparisons then rely on every kind of read giving zero there.
        from.setpos(3);
        bitstream to(dstbuf.data(), dstbuf.size());
        to.setpos(7);
        EXPECT_EQ(from.copybits(width, to), expected) << "width " << width;
        EXPECT_EQ(from.pos(), 3u + width);
        EXPECT_EQ(to.pos(), 7u + width);
        EXPECT_EQ(bitsof(to, 7, 7 + width), bitsof(from, 3, 3 + width));
    }
}

TEST(Bitstream, CopybitReturnsTheBitItMoves) {
    std::array<uint8_t, 1> src{0x02};
    std::array<uint8_t, 1> dst{0xFF};
    bitstream from(src.data(), 1);
    bitstream to(dst.data(), 1);
    EXPECT_EQ(from.copybit(to), 0);
    EXPECT_EQ(from.copybit(to), 1);
    EXPECT_EQ(dst[0], 0xFE);  // bit 0 cleared, bit 1 set, the rest untouched
}

TEST(Bitstream, AttachKeepsThePosition) {
    std::array<uint8_t, 4> a{}, b{};
    bitstream s(a.data(), a.size());
    // Bit 10 is bit 2 of byte 1, so the write after the attach must show as 0x04 in b[1].
    s.setpos(10);
    s.attach(b.data(), b.size());
    EXPECT_EQ(s.pos(), 10u);
    EXPECT_EQ(s.getbuffer(), b.data());
    s.putone();
    EXPECT_EQ(b[1], 0x04);
    EXPECT_EQ(a[1], 0x00);
}

TEST(Bitstream, WritesBeyondTheEndAreDroppedAndFlagged) {
    std::array<uint8_t, 3> buf{0, 0, 0x5A};  // the stream is told only of the first two bytes
    bitstream s(buf.data(), 2);
    s.putbits(0xFFFF, 16);
    EXPECT_FALSE(s.overrun());
    // A stray write would land in buf[2], which belongs to the array, so it shows as a changed
    // byte. The position still counts the dropped bits: 16 + 8 = 24.
    s.putbits(0xFF, 8);
    EXPECT_TRUE(s.overrun());
    EXPECT_EQ(s.pos(), 24u);
    EXPECT_EQ(buf[2], 0x5A);
}

TEST(Bitstream, ReadsBeyondTheEndYieldZeroAndFlag) {
    std::array<uint8_t, 2> buf{0xFF, 0xFF};
    bitstream s(buf.data(), 1);
    EXPECT_EQ(s.getbits(8), 0xFF);
    EXPECT_FALSE(s.overrun());
    // The byte after the stream's end is 0xFF, so a read that ignored the bound would return 15
    // instead of 0.
    EXPECT_EQ(s.getbits(4), 0);
    EXPECT_TRUE(s.overrun());
    EXPECT_EQ(s.pos(), 12u);
    s.attach(buf.data(), 1);
    EXPECT_FALSE(s.overrun());  // a new attach starts clean
}

TEST(Bitstream, AReadOnlyBufferIsReadButNeverWritten) {
    const std::array<uint8_t, 2> buf{0x0F, 0xF0};
    bitstream s(buf.data(), 2);
    EXPECT_EQ(s.getbits(8), 0xF0);  // bits 0..7 of 0x0F, first bit most significant
    EXPECT_FALSE(s.overrun());
    // The position is 8, inside the two bytes, so it is the const buffer and not the bound that
    // makes this write fail.
    s.putone();
    EXPECT_TRUE(s.overrun());
    EXPECT_EQ(buf[1], 0xF0);
    uint8_t w = 0;
    s.attach(&w, 1);  // a writable attach lifts it
    // Attach keeps the position, which is already past the eight bits of w.
    s.setpos(0);
    s.putone();
    EXPECT_FALSE(s.overrun());
    EXPECT_EQ(w, 1);
}

TEST(Bitstream, NoBufferMeansEveryAccessOverruns) {
    bitstream s;
    s.putone();
    EXPECT_TRUE(s.overrun());
    // A second stream, so that the flag set by the write cannot stand in for the one the read must
    // set.
    bitstream r;
    EXPECT_EQ(r.getbit(), 0);
    EXPECT_TRUE(r.overrun());
}

TEST(Bitstream, CopyIntoAFullDestinationFlagsTheDestinationOnly) {
    std::array<uint8_t, 1> src{0xFF};
    bitstream from(src.data(), 1);
    bitstream to(nullptr, 0);
    // The return value comes from the source, so it is complete even though the destination can
    // store none of the bits.
    EXPECT_EQ(from.copybits(8, to), 0xFF);
    EXPECT_FALSE(from.overrun());
    EXPECT_TRUE(to.overrun());
}

}  // namespace
}  // namespace incpack
