// The adaptive model, the arithmetic encoder and decoder, and the symbol bound.
#include "arith/freq.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitstring.h"

namespace incpack {
namespace {

using testing::bitsof;
using testing::packbits;

// Checks _freq, a table of cumulative counts joined to the registers of an arithmetic coder, first
// as a model, then as encoder, decoder and both together. A symbol's interval is range scaled by
// its counts over the total. put and get code a symbol and then raise its count, so both sides
// agree only while their tables start equal and take the same updates. Encoding needs setstream
// and resetmodel before it and flush after it; decoding needs setstream, then startdecode and
// resetmodel. The expected registers follow from integer arithmetic with a 15-bit low and a range
// above QUARTER and at most HALF.
std::vector<uint32_t> table(const _freq& f) { return std::vector<uint32_t>(f.cum, f.cum + f.nsym + 1); }

// A model of n symbols, reset, writing into its own buffer.
struct Coder {
    // The order of these members matters: they are built in the order declared, and bs takes its
    // pointer from buf.
    std::vector<uint8_t> buf;
    bitstream bs;
    _freq f;
    // f keeps the address of bs, so a copied Coder would go on writing through the stream of the
    // one it was copied from; the tests build each one in place.
    explicit Coder(uint32_t n, size_t bytes = 64) : buf(bytes), bs(buf.data(), static_cast<uint32_t>(bytes)), f(n) {
        f.setstream(bs);
        f.resetmodel();
        f.resetcoder();
    }
    // Shows only the bits that have reached the stream. Held bits, counted by pending, stay out of
    // sight until a carry, a later bit or the flush settles them.
    std::string written() const { return bitsof(buf, 0, bs.pos()); }
};

// ---- model ---------------------------------------------------------------------------------

TEST(FreqModel, FreshModelOf288) {
    _freq f(288);
    ASSERT_TRUE(f.hastable());
    EXPECT_EQ(table(f), std::vector<uint32_t>(289, 0));  // zero until resetmodel
    f.resetmodel();
    // After a reset each symbol owns one count, so symbol i covers i to i + 1 and the total is the
    // number of symbols.
    for (uint32_t i = 0; i <= 288; ++i)
        ASSERT_EQ(f.cum[i], i);
    EXPECT_EQ(f.total(), 288u);
    EXPECT_EQ(f.range, 32768u);
    EXPECT_EQ(f.low, 0u);
    EXPECT_EQ(f.pending, 0u);
    EXPECT_EQ(f.bitcount, 0u);
    EXPECT_EQ(f.target, 0u);
    EXPECT_EQ(f.stream, nullptr);
}

TEST(FreqModel, UpdateGrowsOneCountAndTheTotal) {
    _freq f(288);
    f.resetmodel();
    // An update adds one to each entry above the symbol's own lower bound. For the last symbol
    // that is cum[288] alone; for symbol 0 below it is all but cum[0], which is why 287 and 289
    // become 288 and 290.
    f.update(287);
    EXPECT_EQ(f.cum[287], 287u);
    EXPECT_EQ(f.cum[288], 289u);
    f.update(0);
    EXPECT_EQ(f.cum[0], 0u);
    EXPECT_EQ(f.cum[1], 2u);
    EXPECT_EQ(f.cum[287], 288u);
    EXPECT_EQ(f.cum[288], 290u);
    f.update(288);  // out of range: nothing
    EXPECT_EQ(f.cum[288], 290u);
}

TEST(FreqModel, AllocReplacesTheTableAndKeepsRegisters) {
    _freq f(4);
    f.resetmodel();
    // Values that no reset would leave, so a register that alloc touched would show.
    f.low = 123;
    f.range = 20000;
    f.pending = 2;
    f.bitcount = 7;
    f.target = 9;
    ASSERT_TRUE(f.alloc(6));
    EXPECT_EQ(f.nsym, 6u);
    EXPECT_EQ(table(f), std::vector<uint32_t>(7, 0));
    // target is cleared with the old table, since it is a position among counts that no longer
    // exist.
    EXPECT_EQ(f.target, 0u);
    EXPECT_EQ(f.low, 123u);
    EXPECT_EQ(f.range, 20000u);
    EXPECT_EQ(f.pending, 2u);
    EXPECT_EQ(f.bitcount, 7u);
}

TEST(FreqModel, ResetsTouchOnlyTheirOwnHalf) {
    _freq f(3);
    f.resetmodel();
    // An uneven count, so that the later reset to 0, 1, 2, 3 is visible.
    f.update(1);
    f.low = 5;
    f.range = 17000;
    f.pending = 1;
    f.bitcount = 3;
    f.resetmodel();
    EXPECT_EQ(table(f), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(f.low, 5u);
    EXPECT_EQ(f.range, 17000u);
    EXPECT_EQ(f.pending, 1u);
    EXPECT_EQ(f.bitcount, 3u);
    f.update(2);
    // The other half: the registers return to their start while the count just added to symbol 2
    // stays, as the 4 at the end of the table shows.
    f.resetcoder();
    EXPECT_EQ(table(f), (std::vector<uint32_t>{0, 1, 2, 4}));
    EXPECT_EQ(f.low, 0u);
    EXPECT_EQ(f.range, HALF);
    EXPECT_EQ(f.pending, 0u);
    EXPECT_EQ(f.bitcount, 0u);
}

TEST(FreqModel, DefaultConstructedHasNothing) {
    _freq f;
    EXPECT_EQ(f.nsym, 0u);
    EXPECT_FALSE(f.hastable());
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_EQ(f.range, HALF);
    EXPECT_EQ(f.total(), 0u);
    // Without a table each call must return quietly, and decode answers -1, which cannot be a
    // symbol.
    f.resetmodel();  // no table: nothing happens
    f.update(0);
    EXPECT_FALSE(f.cancode(0));
    EXPECT_EQ(f.decode(), -1);
}

TEST(FreqModel, SetstreamLeavesThePosition) {
    std::vector<uint8_t> buf(4);
    bitstream bs(buf.data(), 4);
    // A position inside the second byte, so either a rewind or a rounding to a byte would be
    // noticed.
    bs.setpos(9);
    _freq f(2);
    f.setstream(bs);
    EXPECT_EQ(f.stream, &bs);
    EXPECT_EQ(bs.pos(), 9u);
}

TEST(FreqModel, TheSymbolOfTotal16385StillCodes) {
    // With n = 288 the 16098th symbol after a reset is coded with T = 16385, for any symbol and
    // any register state within the invariants.
    _freq f(288);
    f.resetmodel();
    std::vector<uint8_t> buf(8);
    bitstream bs(buf.data(), 8);
    f.setstream(bs);
    // The loop runs 16097 times, one update for each symbol before the 16098th, and 288 + 16097 =
    // 16385. All go to symbol 0, which leaves the others with the smallest count there is, 1.
    for (int k = 1; k < 16098; ++k)
        f.update(0);
    ASSERT_EQ(f.total(), 16385u);
    // The smallest range allowed is 16385, and there a count of 1 in 16385 is still exactly one
    // unit wide. With a larger total some interval could round to nothing.
    for (uint32_t r = QUARTER + 1; r <= HALF; r += 97) {
        f.range = r;
        for (uint32_t s = 1; s < 288; ++s)
            ASSERT_TRUE(f.cancode(s)) << "range " << r << " symbol " << s;
    }
}

// ---- encoder -------------------------------------------------------------------------------

TEST(FreqEncoder, WorkedExampleStepByStep) {
    Coder c(4);
    struct Step {
        uint32_t s, low, range;
        const char* written;
        uint32_t pending;
    };
    // First step: symbol 2 of 4 takes 16384 to 24576, so range is 8192 and doubles twice. The 1
    // shifted out is written at once because no carry can reach it; the 0 after it is held. Third
    // step: 26214 + 26214 * 5 / 6 = 48059 passes 32768, so the held 0 becomes a written 1 and low
    // goes on from 15291.
    const Step steps[] = {
        {2, 0, 32768, "1", 1},          // held: 0
        {2, 26214, 26214, "10", 1},     // held: 0
        {3, 28396, 17476, "101", 2},    // held: 01
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(c.f.put(st.s));
        EXPECT_EQ(c.f.low, st.low);
        EXPECT_EQ(c.f.range, st.range);
        EXPECT_EQ(c.written(), st.written);
        EXPECT_EQ(c.f.pending, st.pending);
    }
    EXPECT_EQ(table(c.f), (std::vector<uint32_t>{0, 1, 2, 5, 7}));
    // The flush writes the held 01 and then all 15 bits of low, 28396 or 110111011101100, which
    // makes 3 + 2 + 15 = 20 bits.
    c.f.flush();
    EXPECT_EQ(c.written(), "10101110111011101100");
    EXPECT_EQ(c.f.bitcount, 20u);
    // The stream fills bytes from the lowest bit up: 10101110 is stored as 0x75.
    EXPECT_EQ(c.buf[0], 0x75);
    EXPECT_EQ(c.buf[1], 0x77);
    EXPECT_EQ(c.buf[2], 0x03);
}

TEST(FreqEncoder, EndSymbolAloneOfAFresh288Model) {
    Coder c(288);
    // The interval runs from 32768 * 256 / 288 = 29127 to 29240, a range of 113, which takes eight
    // doublings to pass QUARTER. The eight bits shifted out are 11100011, of which the last three
    // are still held.
    ASSERT_TRUE(c.f.encode(256));
    EXPECT_EQ(c.written(), "11100");
    EXPECT_EQ(c.f.pending, 3u);  // held: 011
    EXPECT_EQ(c.f.low, 18176u);
    c.f.flush();
    EXPECT_EQ(c.written(), "11100011100011100000000");
    EXPECT_EQ(c.f.bitcount, 23u);
    bitstream r(c.buf.data(), 64);
    // The first 15 bits are the decoder's starting value, here the very bottom of the symbol's
    // interval, because the flush wrote low unchanged.
    EXPECT_EQ(r.getbits(15), 29127);
}

TEST(FreqEncoder, CarryReleasesTheHeldBits) {
    // Two symbols, T = 2, low at QUARTER: coding symbol 1 adds 16384 and carries.
    for (uint32_t k : {1u, 2u, 5u}) {
        // Held bits are a 0 followed by k - 1 ones. A carry turns them into a 1 followed by k - 1
        // zeros, so for k = 5 the held 01111 is written as 10000.
        Coder c(2);
        c.f.low = QUARTER;
        c.f.pending = k;
        ASSERT_TRUE(c.f.encode(1));
        EXPECT_EQ(c.written(), std::string("1").append(k - 1, '0')) << "pending " << k;
        EXPECT_EQ(c.f.bitcount, k);
        EXPECT_EQ(c.f.pending, 1u);  // the renormalisation after the carry holds a new 0
        EXPECT_EQ(c.f.low, 0u);
        EXPECT_EQ(c.f.range, HALF);
    }
}

TEST(FreqEncoder, FlushWritesHeldBitsThenFifteen) {
    for (uint32_t k : {0u, 1u, 3u}) {
        Coder c(2);
        // Pending is set by hand so the held part and the 15 register bits can be checked apart;
        // with k = 3 the held part is 011.
        c.f.pending = k;
        c.f.low = 0x4ABC & 0x7FFF;
        c.f.flush();
        std::string held = k ? std::string("0").append(k - 1, '1') : "";
        EXPECT_EQ(c.written(), held + "100101010111100") << "pending " << k;
        EXPECT_EQ(c.f.bitcount, k + 15);
    }
}

TEST(FreqEncoder, OneSymbolAlphabetWritesOnlyTheFlush) {
    Coder c(1);
    // A lone symbol owns the whole range at any total, so nothing is narrowed or shifted out,
    // however many are coded.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(c.f.put(0));
    EXPECT_EQ(c.bs.pos(), 0u);
    EXPECT_EQ(c.f.range, HALF);
    c.f.flush();
    EXPECT_EQ(c.written(), std::string(15, '0'));
}

TEST(FreqEncoder, RenormalisesAtQuarterButNotAbove) {
    struct Case {
        uint32_t range;
        uint32_t steps;  // renormalisation steps: each holds an outgoing 0 here
        uint32_t rangeafter;
    };
    // Table 0,2,3 (T = 3), symbol 0: hi = range * 2 / 3.
    const Case cases[] = {{24576, 1, 32768}, {24578, 0, 16385}};
    for (const Case& cs : cases) {
        Coder c(2);
        c.f.cum[1] = 2;
        c.f.cum[2] = 3;
        c.f.range = cs.range;
        ASSERT_TRUE(c.f.encode(0));
        EXPECT_EQ(c.f.pending, cs.steps) << "range " << cs.range;
        // bitcount counts bits written, so the held 0 is not in it yet.
        EXPECT_EQ(c.f.bitcount, 0u);
        EXPECT_EQ(c.f.range, cs.rangeafter);
    }
}

TEST(FreqEncoder, BitcountMatchesTheBitsWritten) {
    // The default 64 bytes hold 512 bits, far too few for 1000 symbols of about eight bits each.
    Coder c(288, 4096);
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(c.f.put(rng() % 288));
    c.f.flush();
    EXPECT_EQ(c.f.bitcount, c.bs.pos());
}

// ---- decoder -------------------------------------------------------------------------------

TEST(FreqDecoder, WorkedExampleStepByStep) {
    std::vector<uint8_t> code = packbits("10101110111011101100");
    // The same code is read by get and by getcopy, which must agree on each register and differ
    // only in the bits passed on.
    for (bool copying : {false, true}) {
        bitstream bs(code.data(), static_cast<uint32_t>(code.size()));
        std::vector<uint8_t> copybuf(4);
        bitstream copy(copybuf.data(), 4);
        _freq f(4);
        f.setstream(bs);
        f.startdecode();
        f.resetmodel();
        // The first 15 bits, 101011101110111, read as a number. In the decoder low is the distance
        // of the code from the bottom of the current interval, not the bottom itself.
        EXPECT_EQ(f.low, 22391u);
        const struct {
            uint32_t target;
            int symbol;
            uint32_t pos;
        } steps[] = {{2, 2, 17}, {3, 2, 18}, {5, 3, 20}};
        for (auto st : steps) {
            int s = copying ? f.getcopy(copy) : f.get();
            EXPECT_EQ(f.target, st.target);
            EXPECT_EQ(s, st.symbol);
            EXPECT_EQ(bs.pos(), st.pos);
        }
        // The flush wrote the encoder's low exactly, so once the last symbol is taken off no
        // distance remains.
        EXPECT_EQ(f.low, 0u);
        if (copying) {
            // The copy holds just the bits shifted in after the starting 15.
            EXPECT_EQ(bitsof(copybuf, 0, copy.pos()), "01100");
        }
    }
}

TEST(FreqDecoder, EndSymbolOfAFresh288Model) {
    std::vector<uint8_t> code = packbits("11100011100011100000000");
    bitstream bs(code.data(), static_cast<uint32_t>(code.size()));
    // Filled with ones, so the eight zeros expected below must really have been written and cannot
    // be left over.
    std::vector<uint8_t> copybuf(4, 0xFF);
    bitstream copy(copybuf.data(), 4);
    _freq f(288);
    f.setstream(bs);
    f.startdecode();
    f.resetmodel();
    EXPECT_EQ(f.low, 29127u);
    EXPECT_EQ(f.getcopy(copy), 256);
    EXPECT_EQ(f.target, 256u);
    // The 15 starting bits and eight doublings of the range 113 end exactly at the end of the
    // code.
    EXPECT_EQ(bs.pos(), 23u);
    EXPECT_EQ(bitsof(copybuf, 0, copy.pos()), "00000000");
}

// 32768 * 2 / 5 is 13107.2 and is rounded down when the interval is made. Going back with a plain
// 13107 * 5 / 32768 would give 1 and pick the symbol below, so the decoder's rounding has to make
// up for it.
TEST(FreqDecoder, TheBottomOfAnIntervalDecodesAsItsSymbol) {
    // Counts 0,1,2,4,5 and range 32768: symbol 2's interval starts at 13107.
    const struct {
        uint16_t low;
        uint32_t target;
        int symbol;
    } cases[] = {{13107, 2, 2}, {13106, 1, 1}};
    for (auto cs : cases) {
        std::vector<uint8_t> zeros(8);
        bitstream bs(zeros.data(), 8);
        _freq f(4);
        f.setstream(bs);
        f.cum[1] = 1;
        f.cum[2] = 2;
        f.cum[3] = 4;
        f.cum[4] = 5;
        f.low = cs.low;
        f.range = HALF;
        EXPECT_EQ(f.decode(), cs.symbol) << "low " << cs.low;
        EXPECT_EQ(f.target, cs.target);
    }
}

TEST(FreqDecoder, StartValueIsReadMostSignificantFirst) {
    // A single 1 in front is worth 16384 when read from the top bit down; read the other way it
    // would be 1.
    std::vector<uint8_t> code = packbits("100000000000000");
    bitstream bs(code.data(), static_cast<uint32_t>(code.size()));
    _freq f(2);
    f.resetmodel();
    // An uneven table and an odd bitcount are set first, to show that startdecode resets the
    // registers but leaves both of these alone.
    f.update(1);
    f.bitcount = 42;
    f.setstream(bs);
    f.startdecode();
    EXPECT_EQ(f.low, 16384u);
    EXPECT_EQ(f.range, HALF);
    EXPECT_EQ(f.pending, 0u);
    EXPECT_EQ(f.bitcount, 42u);
    EXPECT_EQ(table(f), (std::vector<uint32_t>{0, 1, 3}));
}

TEST(FreqDecoder, SharedModelDecodesLikeItsOwn) {
    Coder enc(6, 256);
    const uint32_t seq[] = {1, 5, 5, 0, 3, 5, 2, 5};
    for (uint32_t s : seq)
        ASSERT_TRUE(enc.f.put(s));
    enc.f.flush();

    // Two streams over one buffer, since each decoder moves the position of its own.
    bitstream a(enc.buf.data(), 256), b(enc.buf.data(), 256);
    _freq own(6), regs(6), model(6);
    own.setstream(a);
    regs.setstream(b);
    own.startdecode();
    regs.startdecode();
    own.resetmodel();
    regs.resetmodel();
    model.resetmodel();
    // regs lends only its registers to getwith. This copy of its table shows at the end that the
    // updates went to the model.
    const std::vector<uint32_t> untouched = table(regs);
    for (uint32_t s : seq) {
        ASSERT_EQ(own.get(), static_cast<int>(s));
        ASSERT_EQ(regs.getwith(model), static_cast<int>(s));
        EXPECT_EQ(regs.low, own.low);
        EXPECT_EQ(regs.range, own.range);
        EXPECT_EQ(regs.target, own.target);
    }
    EXPECT_EQ(table(model), table(own));
    EXPECT_EQ(table(regs), untouched);  // only the model's counts move
    // A decoder starts 15 bits ahead and the flush adds 15 bits, so after the last symbol the
    // position equals the number of bits written, with nothing over.
    EXPECT_EQ(a.pos(), enc.f.bitcount);
    EXPECT_EQ(b.pos(), enc.f.bitcount);
}

TEST(FreqDecoder, RefusesWhatNoEncoderCanHaveLeft) {
    std::vector<uint8_t> buf(8);
    bitstream bs(buf.data(), 8);
    _freq f(2);
    f.setstream(bs);
    f.resetmodel();
    // A distance equal to the range lies just outside the interval, so no count position can
    // belong to it.
    f.low = 20000;
    f.range = 20000;  // low must stay below range
    EXPECT_EQ(f.decode(), -1);
    f.low = 0;
    f.cum[2] = MAXTOTAL + 1;
    EXPECT_EQ(f.decode(), -1);
    // The limit itself is still accepted; only the sign is checked, as the point is the refusal
    // one above it.
    f.cum[2] = MAXTOTAL;
    EXPECT_GE(f.decode(), 0);
}

// ---- the bound and round trips --------------------------------------------------------------

TEST(FreqBound, AnEmptyIntervalIsRefusedBeforeAnyBitIsWritten) {
    Coder c(2);
    c.f.cum[1] = 1;
    // 20000 * 1 / 40000 rounds down to 0, so symbol 0 would begin and end at the same value and
    // could not be told apart by a decoder.
    c.f.cum[2] = 40000;  // symbol 0 owns 1 of 40000 counts: an empty interval at range 20000
    c.f.range = 20000;
    c.f.low = 777;
    c.f.pending = 2;
    // Odd starting values for position, low and pending make any partial work by the refused call
    // visible.
    c.bs.setpos(5);
    EXPECT_FALSE(c.f.cancode(0));
    EXPECT_FALSE(c.f.put(0));
    EXPECT_EQ(c.bs.pos(), 5u);
    EXPECT_EQ(c.f.bitcount, 0u);
    EXPECT_EQ(c.f.low, 777u);
    EXPECT_EQ(c.f.range, 20000u);
    EXPECT_EQ(c.f.pending, 2u);
    EXPECT_EQ(table(c.f), (std::vector<uint32_t>{0, 1, 40000}));
    // A refusal leaves the coder as it was, so a caller may go on with another symbol;
    // encoderandom below depends on that.
    EXPECT_TRUE(c.f.put(1));  // the other symbol still codes
}

TEST(FreqBound, TotalsAboveTheExactProductAreRefused) {
    const struct {
        uint32_t total;
        bool codes;
    } cases[] = {{MAXTOTAL, true}, {MAXTOTAL + 1, false}};
    for (auto cs : cases) {
        Coder c(2);
        // The counts are split in the middle, so both intervals are wide and only the total can be
        // the reason for a refusal.
        c.f.cum[1] = cs.total / 2;
        c.f.cum[2] = cs.total;
        EXPECT_EQ(c.f.put(1), cs.codes) << "total " << cs.total;
        // Any one of the three shows that coding took place. They are needed together: an exact
        // upper half would bring low and range back to their start and leave only a written bit as
        // a trace.
        EXPECT_EQ(c.bs.pos() > 0 || c.f.range != HALF || c.f.low != 0, cs.codes);
    }
}

TEST(FreqBound, OutOfRangeSymbolsAndMissingPiecesAreRefused) {
    Coder c(3);
    EXPECT_FALSE(c.f.put(3));
    _freq nostream(3);
    nostream.resetmodel();
    EXPECT_FALSE(nostream.put(0));
    _freq reset_missing(3);
    std::vector<uint8_t> buf(4);
    bitstream bs(buf.data(), 4);
    reset_missing.setstream(bs);
    // resetmodel was left out on purpose: the table exists but its counts are all zero.
    EXPECT_FALSE(reset_missing.put(0));  // T = 0 before resetmodel
    _freq small(2);
    small.resetmodel();
    // Symbol 0 exists in both models, so it is the difference in size alone that is refused.
    EXPECT_FALSE(c.f.putwith(0, small));  // the other model has fewer symbols
    EXPECT_EQ(c.f.getwith(small), -1);
}

// Codes a random sequence, skipping symbols the coder refuses (coding the model's most
// frequent symbol instead, which always has room), and returns what was coded.
struct Coded {
    // Holds what was coded, not what was drawn: a refused symbol appears here as its replacement.
    std::vector<uint32_t> symbols;
    std::vector<uint8_t> code;
    uint32_t bits = 0;
    uint32_t maxtotal = 0;
    uint32_t refused = 0;
};

// With shared set, f supplies the registers and other the counts; otherwise f does both. The
// result is the same code for the same symbols, so one decoder test fits both.
Coded encoderandom(uint32_t n, size_t length, bool skewed, uint32_t seed, bool shared) {
    std::mt19937 rng(seed);
    std::geometric_distribution<uint32_t> geo(skewed ? 0.2 : 0.0001);
    Coded out;
    // Room for 16 bits a symbol and 64 bytes over; the overrun check after the flush confirms that
    // it was enough.
    out.code.assign(length * 2 + 64, 0);
    bitstream bs(out.code.data(), static_cast<uint32_t>(out.code.size()));
    _freq f(n), other(n);
    f.setstream(bs);
    f.resetmodel();
    f.resetcoder();
    other.resetmodel();
    _freq& counts = shared ? other : f;
    std::vector<uint32_t> seen(n, 0);
    // The symbol coded most often so far. Its count is at least the average, so with up to 288
    // symbols its interval stays many units wide when rare ones have shrunk to nothing.
    uint32_t top = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t s = skewed ? geo(rng) % n : rng() % n;
        bool ok = shared ? f.putwith(s, other) : f.put(s);
        if (!ok) {
            ++out.refused;
            s = top;
            ok = shared ? f.putwith(s, other) : f.put(s);
            // ADD_FAILURE is used because an ASSERT cannot return from a function that yields a
            // value.
            if (!ok)
                ADD_FAILURE() << "most frequent symbol refused at " << i;
        }
        out.symbols.push_back(s);
        if (++seen[s] > seen[top])
            top = s;
        // The total only grows, by one for each symbol coded, so the last value is the largest: n
        // + length.
        out.maxtotal = counts.total();
    }
    f.flush();
    EXPECT_FALSE(bs.overrun());
    EXPECT_EQ(f.bitcount, bs.pos());
    out.bits = bs.pos();
    return out;
}

TEST(FreqRoundTrip, RandomSequencesDecodeBackEveryWay) {
    struct Case {
        uint32_t n;
        size_t length;
        bool skewed;
    };
    // The sizes include an alphabet of one, where only the flush is written, and 288 symbols with
    // a length of 16097, which ends at a total of exactly 16385. The longer runs go well past it.
    const Case cases[] = {{1, 500, false},    {2, 3000, true},      {3, 20000, false},
                          {17, 5000, true},   {255, 16000, false},  {288, 16097, false},
                          {288, 100000, true}, {288, 100000, false}, {64, 130000, true}};
    uint32_t seed = 1;
    for (const Case& cs : cases) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE("n " + std::to_string(cs.n) + " length " + std::to_string(cs.length) +
                         (cs.skewed ? " skewed" : " flat") + (shared ? " shared" : ""));
            // The seed moves on with each run, so the shared and unshared runs of a case code
            // different sequences.
            Coded c = encoderandom(cs.n, cs.length, cs.skewed, seed++, shared);

            // get
            {
                bitstream bs(c.code.data(), static_cast<uint32_t>(c.code.size()));
                _freq f(cs.n);
                f.setstream(bs);
                f.startdecode();
                f.resetmodel();
                for (size_t i = 0; i < c.symbols.size(); ++i)
                    ASSERT_EQ(f.get(), static_cast<int>(c.symbols[i])) << "at " << i;
                // Stopping at the last written bit shows that a further stream could follow
                // directly.
                EXPECT_EQ(bs.pos(), c.bits);
                EXPECT_EQ(f.low, 0u);
            }
            // getcopy: the copy target holds exactly the bits after the first 15
            {
                bitstream bs(c.code.data(), static_cast<uint32_t>(c.code.size()));
                std::vector<uint8_t> copybuf(c.code.size());
                bitstream copy(copybuf.data(), static_cast<uint32_t>(copybuf.size()));
                _freq f(cs.n);
                f.setstream(bs);
                f.startdecode();
                f.resetmodel();
                for (size_t i = 0; i < c.symbols.size(); ++i)
                    ASSERT_EQ(f.getcopy(copy), static_cast<int>(c.symbols[i])) << "at " << i;
                // The subtraction cannot wrap, since the flush alone writes 15 bits.
                ASSERT_EQ(copy.pos(), c.bits - 15);
                EXPECT_EQ(bitsof(copybuf, 0, copy.pos()), bitsof(c.code, 15, c.bits));
            }
            // getwith
            {
                bitstream bs(c.code.data(), static_cast<uint32_t>(c.code.size()));
                _freq regs(cs.n), model(cs.n);
                regs.setstream(bs);
                regs.startdecode();
                model.resetmodel();
                // This table has the right size but is never updated here, so decoding works only
                // if getwith takes its counts from model.
                regs.resetmodel();
                for (size_t i = 0; i < c.symbols.size(); ++i)
                    ASSERT_EQ(regs.getwith(model), static_cast<int>(c.symbols[i])) << "at " << i;
                EXPECT_EQ(bs.pos(), c.bits);
            }
        }
    }
}

TEST(FreqRoundTrip, TotalsPastTheGuaranteeStillDecodeExactly) {
    // 100000 skewed symbols drive the total far past 16385; rare symbols meet empty intervals
    // and are refused, and everything that was coded decodes back.
    Coded c = encoderandom(288, 100000, true, 99, false);
    EXPECT_GT(c.maxtotal, 16385u);
    // Guards the test itself: without a refusal the run would never have met an empty interval.
    EXPECT_GT(c.refused, 0u);
    bitstream bs(c.code.data(), static_cast<uint32_t>(c.code.size()));
    _freq f(288);
    f.setstream(bs);
    f.startdecode();
    f.resetmodel();
    for (size_t i = 0; i < c.symbols.size(); ++i)
        ASSERT_EQ(f.get(), static_cast<int>(c.symbols[i])) << "at " << i;
}

TEST(FreqRoundTrip, ArbitraryBitsAlwaysDecodeToSomeSymbol) {
    // Whatever the bits after a 15-bit start, the decoder never leaves its invariants.
    std::mt19937 rng(5);
    std::vector<uint8_t> junk(20000);
    for (auto& b : junk)
        b = static_cast<uint8_t>(rng());
    bitstream bs(junk.data(), static_cast<uint32_t>(junk.size()));
    _freq f(288);
    f.setstream(bs);
    f.startdecode();
    f.resetmodel();
    // The total climbs from 288 to 20288, past the 16385 up to which no interval is empty, and
    // each value must still fall on a symbol with some width.
    for (int i = 0; i < 20000; ++i) {
        int s = f.get();
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 288);
        // These two are what the next decode relies on: the distance lies inside the interval, and
        // the range has been doubled back above QUARTER.
        ASSERT_LT(f.low, f.range);
        ASSERT_GT(f.range, QUARTER);
    }
}

}  // namespace
}  // namespace incpack
