// greyscreen, textscreen and portwrite, seen through the process-wide adapter: the grey
// palette, the modes, the port writes they make and the bits portwrite keeps.
#include "screen/screen.h"
#include "screen/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace incpack {
namespace {

class screen : public ::testing::Test {
protected:
    void SetUp() override { vga().reset(); }
    void TearDown() override { vga().reset(); }
};

// The palette after greyscreen, by ranges of colours that share one grey level.
struct GreyCase {
    int first;
    int last;
    uint8_t level;
};

class greyscreenpalette : public screen, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(greyscreenpalette, RangeHasItsLevel) {
    greyscreen();
    const GreyCase& c = GetParam();
    for (int i = c.first; i <= c.last; ++i)
        EXPECT_EQ(vga().colour(static_cast<uint8_t>(i)), (daccolour{c.level, c.level, c.level}))
            << "colour " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, greyscreenpalette,
                         ::testing::Values(GreyCase{0, 3, 0}, GreyCase{4, 7, 1},
                                           GreyCase{128, 128, 32}, GreyCase{252, 255, 63}));

TEST_F(screen, GreyscreenGivesEveryColourLevelIOverFour) {
    greyscreen();
    for (int i = 0; i < DACCOLOURS; ++i) {
        auto level = static_cast<uint8_t>(i / 4);
        EXPECT_EQ(vga().colour(static_cast<uint8_t>(i)), (daccolour{level, level, level}))
            << "colour " << i;
    }
}

TEST_F(screen, GreyscreenSetsGraphicsModeAndLeavesDacIndexAtZero) {
    greyscreen();
    EXPECT_EQ(vga().mode(), MODE_GRAPHICS);
    EXPECT_EQ(vga().framebuffer().size(), static_cast<size_t>(FRAMESIZE));
    // 256 x 3 data writes from index 0 run through every colour and wrap back to 0.
    EXPECT_EQ(vga().dacindex(), 0);
    EXPECT_EQ(vga().dacphase(), 0);
}

TEST_F(screen, TextscreenSetsTextMode) {
    greyscreen();
    textscreen();
    EXPECT_EQ(vga().mode(), MODE_TEXT);
    EXPECT_TRUE(vga().framebuffer().empty());
    textscreen();
    EXPECT_EQ(vga().mode(), MODE_TEXT) << "setting the mode it is already in";
}

TEST_F(screen, GreyscreenAgainClearsTheFrameAndKeepsTheGreys) {
    greyscreen();
    for (uint8_t& p : vga().framebuffer())
        p = 0xAB;
    portwrite(PORT_DACINDEX, 9);
    portwrite(PORT_DACDATA, 60);  // a triple left half-written
    greyscreen();
    EXPECT_EQ(vga().mode(), MODE_GRAPHICS);
    for (uint8_t p : vga().framebuffer())
        ASSERT_EQ(p, 0);
    EXPECT_EQ(vga().colour(9), (daccolour{2, 2, 2}));
    EXPECT_EQ(vga().colour(255), (daccolour{63, 63, 63}));
}

TEST_F(screen, GreyscreenOverwritesAPaletteLoadedBefore) {
    // In text mode colour 1 is blue; loaded by hand it is something else. Either way greyscreen
    // leaves its grey, whatever the DAC held and wherever its index stood.
    portwrite(PORT_DACINDEX, 1);
    for (int v : {10, 20, 30, 40})
        portwrite(PORT_DACDATA, v);
    greyscreen();
    EXPECT_EQ(vga().colour(1), (daccolour{0, 0, 0}));
    EXPECT_EQ(vga().colour(2), (daccolour{0, 0, 0}));
    EXPECT_EQ(vga().colour(5), (daccolour{1, 1, 1}));
}

// The routines reach the adapter through the mode call and the ports, in the order of the
// algorithm, and through nothing else.
TEST_F(screen, GreyscreenIsOneModeSetThenIndexThen768DataWrites) {
    std::vector<vgaevent> log;
    vga().setlog(&log);
    greyscreen();
    vga().setlog(nullptr);
    std::vector<vgaevent> want = {{vgaevent::modeset, 0, MODE_GRAPHICS},
                                  {vgaevent::portout, PORT_DACINDEX, 0}};
    for (int i = 0; i < DACCOLOURS; ++i)
        for (int component = 0; component < 3; ++component)
            want.push_back({vgaevent::portout, PORT_DACDATA, i / 4});
    EXPECT_EQ(log, want);
}

TEST_F(screen, TextscreenIsOneModeSet) {
    std::vector<vgaevent> log;
    vga().setlog(&log);
    textscreen();
    vga().setlog(nullptr);
    EXPECT_EQ(log, (std::vector<vgaevent>{{vgaevent::modeset, 0, MODE_TEXT}}));
}

// portwrite passes the low 8 bits of the value and the low 16 bits of the port.
struct PortCase {
    int port;
    int value;
    uint16_t wantport;
    int wantvalue;
};

class screenportwrite : public screen, public ::testing::WithParamInterface<PortCase> {};

TEST_P(screenportwrite, KeepsLowBits) {
    const PortCase& c = GetParam();
    std::vector<vgaevent> log;
    vga().setlog(&log);
    portwrite(c.port, c.value);
    vga().setlog(nullptr);
    EXPECT_EQ(log, (std::vector<vgaevent>{{vgaevent::portout, c.wantport, c.wantvalue}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, screenportwrite,
    ::testing::Values(PortCase{0x3C9, 0x00, 0x3C9, 0x00}, PortCase{0x3C9, 0xFF, 0x3C9, 0xFF},
                      PortCase{0x3C9, 0x100, 0x3C9, 0x00}, PortCase{0x3C9, 0x13F, 0x3C9, 0x3F},
                      PortCase{0x3C9, 0x1234, 0x3C9, 0x34}, PortCase{0x3C9, -1, 0x3C9, 0xFF},
                      PortCase{0x3C9, -256, 0x3C9, 0x00}, PortCase{0x3C8, 0x7FFFFF05, 0x3C8, 0x05},
                      PortCase{0x103C8, 7, 0x3C8, 7}, PortCase{-1, 1, 0xFFFF, 1},
                      PortCase{0x3D4, 0x111, 0x3D4, 0x11}));

TEST_F(screen, PortwriteReachesTheDacWithTheLowByte) {
    portwrite(PORT_DACINDEX, 0x100 + 70);  // index 70
    portwrite(PORT_DACDATA, 0x200 + 10);   // 10
    portwrite(PORT_DACDATA, 0x40 + 20);    // the byte 0x54; the DAC keeps 20
    portwrite(PORT_DACDATA, -1);           // the byte 0xFF; the DAC keeps 63
    EXPECT_EQ(vga().colour(70), (daccolour{10, 20, 63}));
    EXPECT_EQ(vga().dacindex(), 71);
}

TEST_F(screen, PortwriteToOtherPortsChangesNothing) {
    greyscreen();
    auto colours = vga().colours();
    for (int port : {0x3C6, 0x3C7, 0x3CA, 0x3D4, 0x60, 0})
        portwrite(port, 0x2A);
    EXPECT_EQ(vga().colours(), colours);
    EXPECT_EQ(vga().dacindex(), 0);
    EXPECT_EQ(vga().dacphase(), 0);
    EXPECT_EQ(vga().mode(), MODE_GRAPHICS);
}

}  // namespace
}  // namespace incpack
