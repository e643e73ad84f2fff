// The installation as a user gets it: cmake --install into a temporary prefix, and the Debian
// package unpacked with dpkg -x; in both, the programs run (they pack a file and decode it
// back) and share/incpack holds every decoder routine with its README.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "launch.h"
#include "scratchdir.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;
using testing::outcome;

// The full name of a Debian tool, or empty when it is not installed.
std::string findtool(const std::string& name) {
    for (const char* d : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
        if (::access((std::string(d) + name).c_str(), X_OK) == 0)
            return std::string(d) + name;
    return {};
}

// The routines the installation must hold: every .asm of decoders/x86 but the test programs and
// the .COM stub.
std::set<std::string> expectedshare() {
    std::set<std::string> names{"README.md"};
    for (const auto& e : fs::directory_iterator(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "x86")) {
        const std::string n = e.path().filename().string();
        // Not the test programs, nor the .COM stub, which is built into incpack.
        if (e.path().extension() == ".asm" && n.find("test") == std::string::npos && n != "comstub.asm")
            names.insert(n);
    }
    return names;
}

// Checks what is installed under root (a prefix or an unpacked package's /usr) and runs it.
void checkinstalled(const fs::path& root, const fs::path& work) {
    const fs::path bin = root / "bin";
    ASSERT_TRUE(fs::exists(bin / "incpack"));
    ASSERT_TRUE(fs::exists(bin / "incunpack"));
    std::set<std::string> share;
    for (const auto& e : fs::directory_iterator(root / "share" / "incpack"))
        share.insert(e.path().filename().string());
    EXPECT_EQ(share, expectedshare());
    EXPECT_EQ(fs::file_size(root / "share" / "incpack" / "README.md"),
              fs::file_size(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "README.md"));

    const outcome v = testing::runto(work, {(bin / "incpack").string(), {"--version"}});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("incpack ") + INCPACK_VERSION + "\n");

    const std::vector<uint8_t> data = datagen::textbytes(5000, 12);
    std::ofstream(work / "data.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    const outcome packed = testing::runto(work, {(bin / "incpack").string(), {"-q", "data.txt"}});
    ASSERT_EQ(packed.status, 0) << packed.err;
    const outcome back = testing::runto(work, {(bin / "incunpack").string(), {"data.txt.inc"}});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, std::string(data.begin(), data.end()));
}

TEST(Install, CmakeInstallIntoAPrefix) {
    testing::scratchdir t;
    const fs::path prefix = t.dir / "prefix";
    const outcome r =
        testing::runto(t.dir, {INCPACK_CMAKE, {"--install", INCPACK_BINARY_DIR, "--prefix", prefix.string()}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    checkinstalled(prefix, t.dir);
}

TEST(Install, TheDebianPackage) {
    const std::string dpkgdeb = findtool("dpkg-deb"), dpkg = findtool("dpkg");
    if (dpkgdeb.empty() || dpkg.empty())
        GTEST_SKIP() << "dpkg-deb is not installed: the package cannot be made or unpacked here";
    testing::scratchdir t;
    const fs::path out = t.dir / "pkg";
    const std::string config = std::string(INCPACK_BINARY_DIR) + "/CPackConfig.cmake";
    const outcome made = testing::runto(t.dir, {INCPACK_CPACK, {"--config", config, "-B", out.string()}});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::vector<fs::path> debs;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            debs.push_back(e.path());
    ASSERT_EQ(debs.size(), 1u);
    const std::string deb = debs[0].string();

    const outcome fields = testing::runto(t.dir, {dpkgdeb, {"-f", deb, "Package", "Version"}});
    EXPECT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(fields.out, std::string("Package: incpack\nVersion: ") + INCPACK_VERSION + "\n");

    const fs::path root = t.dir / "root";
    const outcome x = testing::runto(t.dir, {dpkg, {"-x", deb, root.string()}});
    ASSERT_EQ(x.status, 0) << x.err;
    checkinstalled(root / "usr", t.dir);
}

}  // namespace
}  // namespace incpack
