// The adapter model: the DAC's index, component order, 6-bit width and wrap; what a mode set
// does to the frame and the palette; that other ports and unknown modes change nothing.
#include "screen/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace incpack {
namespace {

// Components run from 0 to 63, so 42 is two thirds of full strength and 21 one third.
constexpr daccolour BLACK{0, 0, 0};
constexpr daccolour BLUE{0, 0, 42};
constexpr daccolour BROWN{42, 21, 0};
constexpr daccolour WHITE{63, 63, 63};

// Selecting the index first also returns the DAC to its red component, so this works even while
// another colour is half written. Afterwards the index stands one past i (255 wraps to 0) and the
// phase is 0, so a caller that needs another index must set it again.
void writecolour(vgaadapter& a, uint8_t i, daccolour c) {
    a.outbyte(PORT_DACINDEX, i);
    a.outbyte(PORT_DACDATA, c.red);
    a.outbyte(PORT_DACDATA, c.green);
    a.outbyte(PORT_DACDATA, c.blue);
}

// Everything a test can see of an adapter, to check that an operation changed nothing.
struct snapshot {
    int mode;
    // A copy rather than a view, so later drawing on the adapter cannot alter the snapshot. It is
    // empty in text mode.
    std::vector<uint8_t> frame;
    std::array<daccolour, DACCOLOURS> colours;
    uint8_t index;
    // How many components of the current colour have arrived: 0, 1 or 2.
    int phase;
    explicit snapshot(const vgaadapter& a)
        : mode(a.mode()),
          frame(a.framebuffer().begin(), a.framebuffer().end()),
          colours(a.colours()),
          index(a.dacindex()),
          phase(a.dacphase()) {}
    // Compares member by member. The frame's length counts too, so an empty text mode frame
    // differs from a cleared graphics one.
    friend bool operator==(const snapshot&, const snapshot&) = default;
    // GoogleTest finds this by argument-dependent lookup when a comparison fails. The frame is
    // folded into one unsigned sum, which may wrap, instead of being dumped byte by byte. Colour
    // 200 is shown because makebusy changes it, and the int casts print numbers instead of
    // characters.
    friend void PrintTo(const snapshot& s, std::ostream* os) {
        unsigned sum = 0;
        for (uint8_t p : s.frame)
            sum = sum * 31 + p;
        *os << "mode " << s.mode << ", frame of " << s.frame.size() << " bytes (sum " << sum
            << "), DAC index " << int(s.index) << " phase " << s.phase << ", colour 200 "
            << int(s.colours[200].red) << "," << int(s.colours[200].green) << ","
            << int(s.colours[200].blue);
    }
};

// Puts an adapter in mode 0x13 with a drawn frame, a changed colour and a half-written triple.
void makebusy(vgaadapter& a) {
    // The mode set has to come first: it provides the frame, and it would wipe the palette, index
    // and phase set below. ASSERT_TRUE needs a function returning void, and on failure it leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(a.setvideomode(MODE_GRAPHICS));
    std::span<uint8_t> frame = a.framebuffer();
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    writecolour(a, 200, {1, 2, 3});
    // Leaves index 17 and phase 1, both different from their power-on zeros, so a change to either
    // one shows in a snapshot.
    a.outbyte(PORT_DACINDEX, 17);
    a.outbyte(PORT_DACDATA, 9);
}

// An empty frame counts as clear, so this is also true in text mode.
bool frameisclear(const vgaadapter& a) {
    for (uint8_t p : a.framebuffer())
        if (p != 0)
            return false;
    return true;
}

TEST(vgapoweron, TextModeWithDefaultPalette) {
    vgaadapter a;
    EXPECT_EQ(a.mode(), MODE_TEXT);
    EXPECT_TRUE(a.framebuffer().empty());
    EXPECT_EQ(a.dacindex(), 0);
    EXPECT_EQ(a.dacphase(), 0);
    EXPECT_EQ(a.colour(0), BLACK);
    EXPECT_EQ(a.colour(1), BLUE);
    EXPECT_EQ(a.colour(6), BROWN);
    EXPECT_EQ(a.colour(15), WHITE);
    // The counter is an int because a uint8_t would wrap before reaching 256.
    for (int i = 16; i < DACCOLOURS; ++i)
        EXPECT_EQ(a.colour(static_cast<uint8_t>(i)), BLACK) << "colour " << i;
}

TEST(vgapoweron, ResetUndoesEverything) {
    vgaadapter fresh;
    vgaadapter a;
    std::vector<vgaevent> log;
    a.setlog(&log);
    makebusy(a);
    a.reset();
    EXPECT_EQ(snapshot(a), snapshot(fresh));
    // Counted after the reset, so only the write that follows decides whether the log is still
    // attached.
    size_t logged = log.size();
    a.outbyte(PORT_DACINDEX, 3);
    EXPECT_EQ(log.size(), logged) << "reset detaches the log";
}

// The other tests build their own adapters, so no state passes between them through the shared
// one.
TEST(vgapoweron, OneProcessWideAdapter) {
    EXPECT_EQ(&vga(), &vga());
}

TEST(vgadac, ComponentsGoRedGreenBlueThenIndexMovesOn) {
    vgaadapter a;
    a.outbyte(PORT_DACINDEX, 20);
    EXPECT_EQ(a.dacindex(), 20);
    EXPECT_EQ(a.dacphase(), 0);
    a.outbyte(PORT_DACDATA, 11);
    EXPECT_EQ(a.dacphase(), 1);
    a.outbyte(PORT_DACDATA, 22);
    EXPECT_EQ(a.dacphase(), 2);
    EXPECT_EQ(a.dacindex(), 20);
    a.outbyte(PORT_DACDATA, 33);
    EXPECT_EQ(a.dacphase(), 0);
    EXPECT_EQ(a.dacindex(), 21);
    EXPECT_EQ(a.colour(20), (daccolour{11, 22, 33}));
    // The next three writes go to colour 21 without a new index.
    a.outbyte(PORT_DACDATA, 1);
    a.outbyte(PORT_DACDATA, 2);
    a.outbyte(PORT_DACDATA, 3);
    EXPECT_EQ(a.colour(21), (daccolour{1, 2, 3}));
    // The colours on either side of the two written must still hold their defaults.
    EXPECT_EQ(a.colour(19), BLACK);
    EXPECT_EQ(a.colour(22), BLACK);
}

TEST(vgadac, ColourIsStoredOnlyWhenItsThirdComponentArrives) {
    vgaadapter a;
    a.outbyte(PORT_DACINDEX, 1);
    a.outbyte(PORT_DACDATA, 50);
    a.outbyte(PORT_DACDATA, 51);
    // Storing each component as it arrives would give 50,51,42 here.
    EXPECT_EQ(a.colour(1), BLUE) << "two of three components do not change the colour";
    // A new index drops the half-written colour and starts again with red.
    a.outbyte(PORT_DACINDEX, 1);
    EXPECT_EQ(a.dacphase(), 0);
    a.outbyte(PORT_DACDATA, 5);
    a.outbyte(PORT_DACDATA, 6);
    a.outbyte(PORT_DACDATA, 7);
    EXPECT_EQ(a.colour(1), (daccolour{5, 6, 7}));
    EXPECT_EQ(a.dacindex(), 2);
}

TEST(vgadac, IndexWrapsFromLastColourToFirst) {
    vgaadapter a;
    writecolour(a, 255, {4, 5, 6});
    EXPECT_EQ(a.colour(255), (daccolour{4, 5, 6}));
    // The index is 8 bits wide, so the step after 255 gives 0, and the next three writes replace
    // colour 0.
    EXPECT_EQ(a.dacindex(), 0);
    a.outbyte(PORT_DACDATA, 7);
    a.outbyte(PORT_DACDATA, 8);
    a.outbyte(PORT_DACDATA, 9);
    EXPECT_EQ(a.colour(0), (daccolour{7, 8, 9}));
    EXPECT_EQ(a.dacindex(), 1);
}

TEST(vgadac, FullLoadOf256ColoursEndsBackAtIndexZero) {
    vgaadapter a;
    a.outbyte(PORT_DACINDEX, 0);
    for (int i = 0; i < DACCOLOURS; ++i) {
        // The three components of a colour always differ, so a swapped order would show. Colour
        // 63, for example, gets 63, 0, 1.
        a.outbyte(PORT_DACDATA, static_cast<uint8_t>(i % 64));
        a.outbyte(PORT_DACDATA, static_cast<uint8_t>((i + 1) % 64));
        a.outbyte(PORT_DACDATA, static_cast<uint8_t>((i + 2) % 64));
    }
    EXPECT_EQ(a.dacindex(), 0);
    EXPECT_EQ(a.dacphase(), 0);
    // Read back only after the whole load, so a late write that landed on an earlier colour is
    // caught.
    for (int i = 0; i < DACCOLOURS; ++i) {
        daccolour want{static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i + 1) % 64),
                       static_cast<uint8_t>((i + 2) % 64)};
        EXPECT_EQ(a.colour(static_cast<uint8_t>(i)), want) << "colour " << i;
    }
}

// The DAC keeps the low 6 bits of what it is sent.
struct WidthCase {
    uint8_t sent;
    uint8_t kept;
};

class vgadacwidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(vgadacwidth, KeepsLowSixBits) {
    vgaadapter a;
    const WidthCase& c = GetParam();
    // Values are masked, not clamped or scaled: 64 becomes 0 rather than 63, and 0xC5, which is 3
    // * 64 + 5, becomes 5.
    writecolour(a, 40, {c.sent, c.sent, c.sent});
    EXPECT_EQ(a.colour(40), (daccolour{c.kept, c.kept, c.kept}));
    EXPECT_EQ(a.dacindex(), 41) << "an out-of-range component still counts as a write";
}

INSTANTIATE_TEST_SUITE_P(Values, vgadacwidth,
                         ::testing::Values(WidthCase{0, 0}, WidthCase{1, 1}, WidthCase{63, 63},
                                           WidthCase{64, 0}, WidthCase{65, 1},
                                           WidthCase{127, 63}, WidthCase{128, 0},
                                           WidthCase{0xC5, 5}, WidthCase{255, 63}));

// 0x13C8 and 0x13C9 match the standard DAC ports 0x3C8 and 0x3C9 in their low 12 bits, so they
// check that the whole 16-bit port number is compared.
class vgaotherport : public ::testing::TestWithParam<uint16_t> {};

TEST_P(vgaotherport, IsAcceptedAndChangesNothing) {
    vgaadapter a;
    makebusy(a);
    // The adapter stands at index 17, phase 1. If the port were taken for the data port, the five
    // writes would finish colours 17 and 18 and leave the index at 19.
    snapshot before(a);
    for (int v : {0, 1, 0x3F, 0x80, 0xFF})
        a.outbyte(GetParam(), static_cast<uint8_t>(v));
    EXPECT_EQ(snapshot(a), before);
}

// Neighbours of the DAC ports (mask, read index, the CRT and misc ports) and the extremes.
INSTANTIATE_TEST_SUITE_P(Ports, vgaotherport,
                         ::testing::Values(0x0000, 0x0060, 0x03C6, 0x03C7, 0x03CA, 0x03C0,
                                           0x03D4, 0x03D5, 0x13C8, 0x13C9, 0xFFFF));

class vgaknownmode : public ::testing::TestWithParam<int> {};

// The adapter is already in graphics mode here, so the MODE_GRAPHICS case shows that setting the
// current mode again still clears everything.
TEST_P(vgaknownmode, SetClearsFrameAndLoadsDefaultPalette) {
    vgaadapter fresh;
    vgaadapter a;
    makebusy(a);
    EXPECT_TRUE(a.setvideomode(GetParam()));
    EXPECT_EQ(a.mode(), GetParam());
    EXPECT_TRUE(frameisclear(a));
    EXPECT_EQ(a.colours(), fresh.colours()) << "the palette written before is gone";
    EXPECT_EQ(a.dacindex(), 0);
    EXPECT_EQ(a.dacphase(), 0) << "the half-written triple is dropped";
}

INSTANTIATE_TEST_SUITE_P(Modes, vgaknownmode, ::testing::Values(MODE_TEXT, MODE_GRAPHICS));

TEST(vgamode, FramebufferExistsOnlyInGraphicsMode) {
    vgaadapter a;
    // Calls through the const reference pick the const overload of framebuffer(), which must show
    // the same storage as the other one.
    const vgaadapter& view = a;
    EXPECT_TRUE(a.framebuffer().empty());
    EXPECT_TRUE(view.framebuffer().empty());
    ASSERT_TRUE(a.setvideomode(MODE_GRAPHICS));
    ASSERT_EQ(a.framebuffer().size(), static_cast<size_t>(FRAMESIZE));
    EXPECT_EQ(view.framebuffer().size(), static_cast<size_t>(FRAMESIZE));
    EXPECT_EQ(view.framebuffer().data(), a.framebuffer().data());
    EXPECT_TRUE(frameisclear(a));
    a.framebuffer()[FRAMESIZE - 1] = 9;
    EXPECT_EQ(view.framebuffer()[FRAMESIZE - 1], 9);
    ASSERT_TRUE(a.setvideomode(MODE_TEXT));
    // The frame is asked for again after each mode set, since a span taken earlier keeps its old
    // size.
    EXPECT_TRUE(a.framebuffer().empty());
    ASSERT_TRUE(a.setvideomode(MODE_GRAPHICS));
    EXPECT_TRUE(frameisclear(a)) << "a drawing does not survive a trip through text mode";
}

class vgaunknownmode : public ::testing::TestWithParam<int> {};

TEST_P(vgaunknownmode, IsRefusedAndChangesNothing) {
    // From power-on, a wrongly accepted mode shows as a changed mode; from the busy state, a
    // refused call that still cleared the frame or reloaded the palette shows too.
    for (bool busy : {false, true}) {
        vgaadapter a;
        if (busy)
            makebusy(a);
        snapshot before(a);
        EXPECT_FALSE(a.setvideomode(GetParam()));
        EXPECT_EQ(snapshot(a), before) << (busy ? "after drawing" : "at power-on");
    }
}

// Other BIOS modes, the "keep memory" forms of the two known modes (bit 7 set), numbers whose
// low byte is a known mode, and out-of-range numbers.
INSTANTIATE_TEST_SUITE_P(Modes, vgaunknownmode,
                         ::testing::Values(0x00, 0x01, 0x02, 0x07, 0x12, 0x14, 0x83, 0x93, 0xFF,
                                           0x103, 0x113, -1, -0x13));

TEST(vgalog, RecordsModeSetsAndPortWritesInOrder) {
    vgaadapter a;
    std::vector<vgaevent> log;
    a.setlog(&log);
    a.setvideomode(MODE_GRAPHICS);
    a.outbyte(PORT_DACINDEX, 4);
    a.outbyte(0x3D4, 0x11);
    // The log keeps requests, not effects: this refused mode, the write to the ignored port 0x3D4,
    // and the full 0xFF of which the DAC keeps only 63 are all recorded as sent. Mode sets carry
    // port 0.
    a.setvideomode(0x42);
    a.outbyte(PORT_DACDATA, 0xFF);
    std::vector<vgaevent> want = {
        {vgaevent::modeset, 0, MODE_GRAPHICS}, {vgaevent::portout, PORT_DACINDEX, 4},
        {vgaevent::portout, 0x3D4, 0x11},      {vgaevent::modeset, 0, 0x42},
        {vgaevent::portout, PORT_DACDATA, 0xFF},
    };
    EXPECT_EQ(log, want);
    // A null pointer detaches the log, so the next write must leave its length unchanged.
    a.setlog(nullptr);
    a.outbyte(PORT_DACINDEX, 5);
    EXPECT_EQ(log.size(), want.size());
}

}  // namespace
}  // namespace incpack
