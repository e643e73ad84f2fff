// comp.inc is the old file or the whole new one, never a part; a file the user may not write
// is not replaced, and every failure says why.
#include "io/outfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scratchdir.h"
#include "unprivileged.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;

using tempdir = testing::scratchdir;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

mode_t modeof(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ReplaceFile, CreatesTheFileWithTheUsualPermissions) {
    tempdir t;
    const fs::path p = t.dir / "comp.inc";
    const mode_t mask = ::umask(022);
    EXPECT_TRUE(replacefile(p.string(), "dw 1\ndb 2").ok());
    ::umask(mask);
    EXPECT_EQ(slurp(p), "dw 1\ndb 2");
    EXPECT_EQ(modeof(p), 0644u);
    EXPECT_EQ(t.entries(), 1u);
}

TEST(ReplaceFile, ReplacesAnOldFileWholeAndKeepsItsMode) {
    for (const mode_t mode : {0600u, 0640u, 0755u, 0666u}) {
        SCOPED_TRACE(mode);
        tempdir t;
        const fs::path p = t.dir / "comp.inc";
        std::ofstream(p) << std::string(100000, 'x');
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        EXPECT_TRUE(replacefile(p.string(), "short").ok());
        EXPECT_EQ(slurp(p), "short");
        EXPECT_EQ(modeof(p), mode);
        EXPECT_EQ(t.entries(), 1u);
    }
}

// A symbolic link is written through: the file it ends at is replaced in its own directory (no
// temporary file is left in either), the links stay links; a dangling link gets its file.
TEST(ReplaceFile, WritesThroughSymbolicLinks) {
    tempdir t;
    fs::create_directory(t.dir / "sub");
    std::ofstream(t.dir / "sub" / "target") << "old";
    const struct {
        const char* name;
        std::function<void()> make;
        fs::path target;
    } cases[] = {
        {"absolute", [&] { fs::create_symlink(t.dir / "sub" / "target", t.dir / "link"); }, t.dir / "sub" / "target"},
        {"relative to the link's directory", [&] { fs::create_symlink("sub/target", t.dir / "link"); },
         t.dir / "sub" / "target"},
        {"a chain of two",
         [&] {
             fs::create_symlink("target", t.dir / "sub" / "inner");
             fs::create_symlink("sub/inner", t.dir / "link");
         },
         t.dir / "sub" / "target"},
        {"dangling", [&] { fs::create_symlink("sub/new", t.dir / "link"); }, t.dir / "sub" / "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_TRUE(replacefile((t.dir / "link").string(), c.name).ok());
        EXPECT_TRUE(fs::is_symlink(t.dir / "link"));
        EXPECT_EQ(slurp(c.target), c.name);
        EXPECT_EQ(slurp(t.dir / "link"), c.name);
        size_t insub = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.dir / "sub"))
            ++insub;
        EXPECT_EQ(t.entries(), 2u);                                   // sub and link
        EXPECT_EQ(insub, fs::exists(t.dir / "sub" / "inner") ? 2u : 1u + fs::exists(t.dir / "sub" / "new"));
        fs::remove(t.dir / "link");
        fs::remove(t.dir / "sub" / "inner");
        fs::remove(t.dir / "sub" / "new");
    }
    // A loop of links writes nothing.
    fs::create_symlink("b", t.dir / "a");
    fs::create_symlink("a", t.dir / "b");
    EXPECT_EQ(replacefile((t.dir / "a").string(), "x").error, ELOOP);
    EXPECT_TRUE(fs::is_symlink(t.dir / "a"));
}

// A file with another hard link is split: the name written gets the new file, the other name
// keeps the old content.
TEST(ReplaceFile, SplitsAHardLink) {
    tempdir t;
    std::ofstream(t.dir / "one") << "old";
    fs::create_hard_link(t.dir / "one", t.dir / "two");
    EXPECT_TRUE(replacefile((t.dir / "two").string(), "new").ok());
    EXPECT_EQ(slurp(t.dir / "two"), "new");
    EXPECT_EQ(slurp(t.dir / "one"), "old");
    EXPECT_EQ(fs::hard_link_count(t.dir / "one"), 1u);
    EXPECT_FALSE(samefile(idof((t.dir / "one").string()), idof((t.dir / "two").string())));
}

TEST(SameFile, ThroughSymbolicAndHardLinksAndDescriptors) {
    tempdir t;
    std::ofstream(t.dir / "f") << "x";
    std::ofstream(t.dir / "g") << "x";
    fs::create_hard_link(t.dir / "f", t.dir / "hard");
    fs::create_symlink("f", t.dir / "soft");
    const auto id = [&](const char* n) { return idof((t.dir / n).string()); };
    EXPECT_TRUE(samefile(id("f"), id("f")));
    EXPECT_TRUE(samefile(id("f"), id("hard")));
    EXPECT_TRUE(samefile(id("soft"), id("hard")));
    EXPECT_FALSE(samefile(id("f"), id("g")));
    EXPECT_FALSE(samefile(id("f"), id("missing")));
    EXPECT_FALSE(samefile(id("missing"), id("missing")));
    const int fd = ::open((t.dir / "soft").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(samefile(idof(fd), id("f")));
    ::close(fd);
    EXPECT_FALSE(idof(-1).known);
}

TEST(ReplaceFile, NamesUpToTheLimitFitTheirTemporaryName) {
    // The temporary name is the target's plus a suffix: a name of NAME_MAX bytes still works.
    for (const size_t len : {size_t{1}, size_t{200}, size_t{NAME_MAX - 7}, size_t{NAME_MAX - 1}, size_t{NAME_MAX}}) {
        SCOPED_TRACE(len);
        tempdir t;
        const fs::path p = t.dir / std::string(len, 'n');
        const writeresult w = replacefile(p.string(), "long");
        ASSERT_TRUE(w.ok()) << std::strerror(w.error);
        EXPECT_EQ(slurp(p), "long");
        EXPECT_EQ(t.entries(), 1u);
        EXPECT_TRUE(replacefile(p.string(), "again").ok());  // and over an old file of that name
        EXPECT_EQ(slurp(p), "again");
        EXPECT_EQ(t.entries(), 1u);
    }
    tempdir t;  // one byte past the limit is the system's refusal, not a stray file
    const writeresult w = replacefile((t.dir / std::string(NAME_MAX + 1, 'n')).string(), "x");
    EXPECT_EQ(w.error, ENAMETOOLONG);
    EXPECT_EQ(t.entries(), 0u);
}

// Failures: the reason, the old state kept, no temporary file left.
TEST(ReplaceFile, FailuresKeepTheOldStateAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(const tempdir&)> prepare;
        const char* target;     // relative to the directory
        int error;
        bool unprivileged;      // root's rights would hide the fault
        const char* old;        // what the target holds afterwards (nullptr: not a file)
    };
    auto oldfile = [](mode_t mode) {
        return [mode](const tempdir& t) {
            std::ofstream(t.dir / "comp.inc") << "old";
            ::chmod((t.dir / "comp.inc").c_str(), mode);
        };
    };
    const Case cases[] = {
        {"the target is a directory", [](const tempdir& t) { fs::create_directory(t.dir / "comp.inc"); },
         "comp.inc", EISDIR, false, nullptr},
        {"the directory does not exist", [](const tempdir&) {}, "missing/comp.inc", ENOENT, false, nullptr},
        {"the directory is not writable",
         [](const tempdir& t) {
             std::ofstream(t.dir / "comp.inc") << "old";
             fs::permissions(t.dir, fs::perms::owner_read | fs::perms::owner_exec);
         },
         "comp.inc", EACCES, true, "old"},
        {"a read-only old file of another owner", oldfile(0444), "comp.inc", EACCES, true, "old"},
        {"an old file nobody may write", oldfile(0), "comp.inc", EACCES, true, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tempdir t;
        if (c.unprivileged) {
            // The cases that need it come last: a skip here leaves no other case unrun.
            if (const std::string why = testing::unprivilegedready(t.dir); !why.empty())
                GTEST_SKIP() << why;
        }
        c.prepare(t);
        const std::string target = (t.dir / c.target).string();
        const size_t before = t.entries();
        const int error = c.unprivileged ? testing::rununprivileged([&] { return replacefile(target, "new").error; })
                                         : replacefile(target, "new").error;
        fs::permissions(t.dir, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        if (c.old) {
            EXPECT_EQ(slurp(target), c.old);
        }
        EXPECT_EQ(t.entries(), before) << "a temporary file was left";
    }
}

TEST(WriteOut, DevicesAreWrittenAsTheyAreAndDirectoriesRefused) {
    const writeresult null = writeout("/dev/null", "anything");
    EXPECT_TRUE(null.ok());
    EXPECT_TRUE(null.direct);
    const writeresult full = writeout("/dev/full", std::string(10000, 'x'));
    EXPECT_EQ(full.error, ENOSPC);
    tempdir t;
    EXPECT_EQ(writeout(t.dir.string(), "x").error, EISDIR);
    EXPECT_TRUE(writeout((t.dir / "f").string(), "plain").ok());
    EXPECT_EQ(slurp(t.dir / "f"), "plain");
}

TEST(ReplaceFile, AFullDiskIsAFailure) {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(savefd(fd, std::string(100000, 'x')).error, ENOSPC);
    tempdir t;
    const int ok = ::open((t.dir / "f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(ok, 0);
    EXPECT_TRUE(savefd(ok, "fine").ok());
    EXPECT_EQ(slurp(t.dir / "f"), "fine");
}

}  // namespace
}  // namespace incpack
