// comp.inc is the old file or the whole new one, never a part.
#include "io/outfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratchdir.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;

using tempdir = testing::scratchdir;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ReplaceFile, CreatesTheFileWithTheUsualPermissions) {
    tempdir t;
    const fs::path p = t.dir / "comp.inc";
    const mode_t mask = ::umask(022);
    EXPECT_TRUE(replacefile(p.string(), "dw 1\ndb 2"));
    ::umask(mask);
    EXPECT_EQ(slurp(p), "dw 1\ndb 2");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(t.entries(), 1u);
}

TEST(ReplaceFile, ReplacesAnOldFileWhole) {
    tempdir t;
    const fs::path p = t.dir / "comp.inc";
    std::ofstream(p) << std::string(100000, 'x');
    EXPECT_TRUE(replacefile(p.string(), "short"));
    EXPECT_EQ(slurp(p), "short");
    EXPECT_EQ(t.entries(), 1u);
}

TEST(ReplaceFile, ReplacesALinkInsteadOfWritingThroughIt) {
    tempdir t;
    const fs::path target = t.dir / "elsewhere";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, t.dir / "comp.inc");
    EXPECT_TRUE(replacefile((t.dir / "comp.inc").string(), "new"));
    EXPECT_EQ(slurp(target), "keep");
    EXPECT_FALSE(fs::is_symlink(t.dir / "comp.inc"));
    EXPECT_EQ(slurp(t.dir / "comp.inc"), "new");
}

TEST(ReplaceFile, FailuresLeaveTheOldStateAndNoTemporaryFile) {
    {
        tempdir t;  // the target is a directory
        fs::create_directory(t.dir / "comp.inc");
        EXPECT_FALSE(replacefile((t.dir / "comp.inc").string(), "x"));
        EXPECT_TRUE(fs::is_directory(t.dir / "comp.inc"));
        EXPECT_EQ(t.entries(), 1u);
    }
    {
        tempdir t;  // the directory does not exist
        EXPECT_FALSE(replacefile((t.dir / "missing" / "comp.inc").string(), "x"));
        EXPECT_EQ(t.entries(), 0u);
    }
    if (::geteuid() != 0) {
        tempdir t;  // the directory is not writable
        std::ofstream(t.dir / "comp.inc") << "old";
        fs::permissions(t.dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(replacefile((t.dir / "comp.inc").string(), "new"));
        fs::permissions(t.dir, fs::perms::owner_all);
        EXPECT_EQ(slurp(t.dir / "comp.inc"), "old");
        EXPECT_EQ(t.entries(), 1u);
    }
}

TEST(ReplaceFile, AFullDiskIsAFailure) {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(savefd(fd, std::string(100000, 'x')));
    tempdir t;
    const int ok = ::open((t.dir / "f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(ok, 0);
    EXPECT_TRUE(savefd(ok, "fine"));
    EXPECT_EQ(slurp(t.dir / "f"), "fine");
}

}  // namespace
}  // namespace incpack
