// Saving the frame as PNG: what a real decoder (libpng) reads back, the widening of the DAC's
// 6-bit components, and that a failed save leaves no file behind and the old file untouched.
#include "screen/pngwrite.h"
#include "screen/screen.h"
#include "screen/vga.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace incpack {
namespace {

// A fresh empty directory for one test, removed with what is in it afterwards.
class pngsave : public ::testing::Test {
protected:
    void SetUp() override {
        vga().reset();
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/incpack-png-XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override {
        vga().reset();
        for (const std::string& name : entries())
            std::remove((dir + "/" + name).c_str());
        ::rmdir((dir + "/sub").c_str());
        ::rmdir(dir.c_str());
    }

    std::string at(const char* name) const { return dir + "/" + name; }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.insert(e->d_name);
            ::closedir(d);
        }
        return names;
    }

    std::string dir;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// What libpng decodes from a file.
struct decoded {
    bool good = false;
    std::string message;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;            // as the file stores it
    uint32_t colormap_entries = 0;  // of the file's palette
    std::vector<uint8_t> rgb;       // 3 bytes a pixel
};

decoded decode(const std::string& path) {
    decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        d.message = image.message;
        return d;
    }
    d.width = image.width;
    d.height = image.height;
    d.format = image.format;
    d.colormap_entries = image.colormap_entries;
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.good = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    d.message = image.message;
    png_image_free(&image);
    return d;
}

// The 8-bit value nearest to level * 255 / 63, worked out in floating point.
uint8_t nearest(uint8_t level) {
    return static_cast<uint8_t>(std::lround(level * 255.0 / 63.0));
}

// The grey ramp: colours 0 to 255 across the width, the same on every row.
uint8_t rampcolour(int x) {
    return static_cast<uint8_t>(x * DACCOLOURS / SCREEN_WIDTH);
}

void drawramp() {
    std::span<uint8_t> frame = vga().framebuffer();
    ASSERT_EQ(frame.size(), static_cast<size_t>(FRAMESIZE));
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            frame[static_cast<size_t>(y * SCREEN_WIDTH + x)] = rampcolour(x);
}

TEST_F(pngsave, GreyRampDecodesWithItsSizeAndGreys) {
    greyscreen();
    drawramp();
    std::string path = at("ramp.png");
    ASSERT_EQ(saveframepng(vga(), path.c_str()), pngresult::ok);
    EXPECT_EQ(entries(), (std::set<std::string>{"ramp.png"})) << "no temporary file left";

    decoded d = decode(path);
    ASSERT_TRUE(d.good) << d.message;
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 200u);
    EXPECT_TRUE(d.format & PNG_FORMAT_FLAG_COLORMAP) << "stored with a palette";
    EXPECT_EQ(d.colormap_entries, 256u);
    ASSERT_EQ(d.rgb.size(), 320u * 200u * 3u);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint8_t grey = nearest(static_cast<uint8_t>(rampcolour(x) / 4));
            const uint8_t* px = &d.rgb[static_cast<size_t>(3 * (y * SCREEN_WIDTH + x))];
            ASSERT_EQ(px[0], grey) << "red at " << x << "," << y;
            ASSERT_EQ(px[1], grey) << "green at " << x << "," << y;
            ASSERT_EQ(px[2], grey) << "blue at " << x << "," << y;
        }
    // The two ends of the ramp: black at the left edge, white at the right.
    EXPECT_EQ(d.rgb[0], 0);
    EXPECT_EQ(d.rgb[3 * 319], 255);
}

TEST_F(pngsave, ColoursComeFromTheDacAtTheTimeOfSaving) {
    greyscreen();
    std::span<uint8_t> frame = vga().framebuffer();
    frame[0] = 1;                         // top left
    frame[FRAMESIZE - 1] = 2;             // bottom right
    frame[SCREEN_WIDTH] = 128;            // start of the second row
    portwrite(PORT_DACINDEX, 1);
    for (int v : {63, 0, 32, 1, 62, 16})  // colours 1 and 2
        portwrite(PORT_DACDATA, v);
    std::string path = at("colours.png");
    ASSERT_EQ(saveframepng(vga(), path.c_str()), pngresult::ok);
    decoded d = decode(path);
    ASSERT_TRUE(d.good) << d.message;
    auto pixel = [&](size_t i) {
        return std::vector<int>{d.rgb[3 * i], d.rgb[3 * i + 1], d.rgb[3 * i + 2]};
    };
    EXPECT_EQ(pixel(0), (std::vector<int>{255, 0, 130}));
    EXPECT_EQ(pixel(FRAMESIZE - 1), (std::vector<int>{4, 251, 65}));
    EXPECT_EQ(pixel(SCREEN_WIDTH), (std::vector<int>{130, 130, 130}));
    EXPECT_EQ(pixel(1), (std::vector<int>{0, 0, 0}));
}

TEST_F(pngsave, DefaultPaletteOfAFreshGraphicsModeIsSavedToo) {
    ASSERT_TRUE(vga().setvideomode(MODE_GRAPHICS));
    vga().framebuffer()[0] = 1;  // blue in the default palette
    std::string path = at("default.png");
    ASSERT_EQ(saveframepng(vga(), path.c_str()), pngresult::ok);
    decoded d = decode(path);
    ASSERT_TRUE(d.good) << d.message;
    EXPECT_EQ((std::vector<int>{d.rgb[0], d.rgb[1], d.rgb[2]}), (std::vector<int>{0, 0, 170}));
    EXPECT_EQ((std::vector<int>{d.rgb[3], d.rgb[4], d.rgb[5]}), (std::vector<int>{0, 0, 0}));
}

TEST(pngwiden, SixBitLevelsSpreadOverEightBits) {
    struct {
        uint8_t level, wide;
    } table[] = {{0, 0}, {1, 4}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
    for (auto c : table)
        EXPECT_EQ(widencomponent(c.level), c.wide) << "level " << int(c.level);
    for (int level = 0; level <= 63; ++level)
        EXPECT_EQ(widencomponent(static_cast<uint8_t>(level)),
                  nearest(static_cast<uint8_t>(level)))
            << "level " << level;
    // Above 63 only the low 6 bits count, as in the DAC.
    EXPECT_EQ(widencomponent(64), 0);
    EXPECT_EQ(widencomponent(0x7F), 255);
    EXPECT_EQ(widencomponent(0xFF), 255);
}

TEST_F(pngsave, TextModeIsRefusedAndWritesNothing) {
    std::string path = at("text.png");
    for (int step = 0; step < 2; ++step) {
        if (step == 1) {  // graphics mode and back: still text, still no frame
            greyscreen();
            textscreen();
        }
        EXPECT_EQ(saveframepng(vga(), path.c_str()), pngresult::notgraphics);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(pngsave, MissingDirectoryFailsToCreate) {
    greyscreen();
    std::string path = at("nowhere/shot.png");
    EXPECT_EQ(saveframepng(vga(), path.c_str()), pngresult::createfailed);
    EXPECT_TRUE(entries().empty());
}

TEST_F(pngsave, DirectoryInTheWayFailsToRenameAndLeavesNoTemporary) {
    greyscreen();
    std::string sub = at("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(saveframepng(vga(), sub.c_str()), pngresult::renamefailed);
    EXPECT_EQ(entries(), (std::set<std::string>{"sub"}));
    struct stat st {};
    ASSERT_EQ(::stat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A file size limit makes the writes fail part-way, as a full disk would. It is set in a child
// process, so that this test program keeps its own limits.
TEST_F(pngsave, FailedWriteRemovesTheTemporaryAndKeepsTheOldFile) {
    greyscreen();
    drawramp();
    std::string path = at("shot.png");
    writefile(path, "the old picture");
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 200;  // less than the palette alone
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(saveframepng(vga(), path.c_str())));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(pngresult::writefailed));
    EXPECT_EQ(entries(), (std::set<std::string>{"shot.png"}));
    EXPECT_EQ(contents(path), "the old picture");
}

TEST_F(pngsave, ReplacesAnExistingFileWhole) {
    std::string path = at("shot.png");
    writefile(path, std::string(100000, 'x'));  // longer than the image
    greyscreen();
    drawramp();
    ASSERT_EQ(saveframepng(vga(), path.c_str()), pngresult::ok);
    EXPECT_EQ(entries(), (std::set<std::string>{"shot.png"}));
    decoded d = decode(path);
    ASSERT_TRUE(d.good) << d.message;
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(contents(path).substr(1, 3), "PNG");
}

TEST_F(pngsave, FileGetsThePermissionsOfANewFile) {
    greyscreen();
    std::string path = at("shot.png");
    mode_t old = ::umask(022);
    pngresult r = saveframepng(vga(), path.c_str());
    ::umask(old);
    ASSERT_EQ(r, pngresult::ok);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(pngresults, EveryResultHasItsOwnName) {
    std::set<std::string> names;
    for (pngresult r : {pngresult::ok, pngresult::notgraphics, pngresult::createfailed,
                        pngresult::writefailed, pngresult::renamefailed}) {
        std::string name = pngresultname(r);
        EXPECT_FALSE(name.empty());
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 5u);
}

}  // namespace
}  // namespace incpack
