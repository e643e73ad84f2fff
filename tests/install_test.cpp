// The installation as a user gets it: cmake --install into a temporary prefix, and the Debian
// package unpacked with dpkg -x; in both, the programs run (they pack a file and decode it
// back), share/incpack holds every decoder routine with its README (which names only installed
// files, and every page it names links only installed ones), and the man pages, the
// copyright file (the LICENSE) and the changelog are in place. The package is stripped and, where
// lintian is installed, has neither an error nor a warning of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// What share/incpack must hold: the README, every .asm of decoders/x86 (the routines and their
// test programs) in x86/, the DOS viewer example in examples/dos/, and the C decoder's two files
// and its README in c/.
std::set<std::string> expectedshare() {
    std::set<std::string> names{"README.md", "examples/dos/viewer.asm", "examples/dos/viewer.png",
                                "c/README.md", "c/incpack_decode.c", "c/incpack_decode.h"};
    for (const auto& e : fs::directory_iterator(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "x86"))
        if (e.path().extension() == ".asm")
            names.insert("x86/" + e.path().filename().string());
    return names;
}

// Whether w names one of our files: a relative path that is a folder, or a name with one of the
// extensions below (a comp.inc or any other .inc is the user's file, not one of ours).
bool oursname(std::string w) {
    w = w.substr(0, w.find('#'));
    if (w.size() < 2 || w[0] == '/' || w[0] == '-' || w.rfind("./", 0) == 0 || w.find("://") != std::string::npos)
        return false;
    if (w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-") != std::string::npos)
        return false;
    const std::string ext = fs::path(w).extension().string();
    const bool folder = w.back() == '/' && w.find('/') == w.size() - 1;
    return folder || ext == ".asm" || ext == ".md" || ext == ".png" || ext == ".h" || ext == ".cpp" || ext == ".c" ||
           ext == ".sh" || ext == ".cmake" || ext == ".txt" || (w.find('/') != std::string::npos && ext.empty());
}

// The targets of a page's links that name one of our files, without their anchors.
std::set<std::string> linkedfiles(const std::string& text) {
    std::set<std::string> names;
    for (size_t at = 0; (at = text.find("](", at)) != std::string::npos; at += 2) {
        const std::string w = text.substr(at + 2, text.find(')', at) - at - 2);
        if (oursname(w))
            names.insert(w.substr(0, w.find('#')));
    }
    return names;
}

// The names of files in a README: every word in code quotes, and every link target, that names
// one of our files.
std::set<std::string> namedfiles(const std::string& text) {
    std::set<std::string> names;
    const auto consider = [&](std::string w) {
        if (oursname(w))
            names.insert(w.substr(0, w.find('#')));
    };
    // The words of fenced blocks (commands to run, programs), then the rest's code quotes.
    std::string prose;
    std::istringstream lines(text);
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("```") != std::string::npos) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) {
            prose += line + "\n";
            continue;
        }
        std::istringstream words(line);
        for (std::string w; words >> w;)
            consider(w);
    }
    for (size_t at = 0; (at = prose.find('`', at)) != std::string::npos;) {
        const size_t end = prose.find('`', at + 1);
        if (end == std::string::npos)
            break;
        std::istringstream words(prose.substr(at + 1, end - at - 1));
        for (std::string w; words >> w;)
            consider(w);
        at = end + 1;
    }
    const std::set<std::string> links = linkedfiles(text);
    names.insert(links.begin(), links.end());
    return names;
}

TEST(Install, NamedFilesAreFoundWhereTheyAre) {
    EXPECT_EQ(namedfiles("`x86/incdecode.asm`, `nasm -f elf32 x86/a.asm`, [b](examples/v.png#x), `comp.inc`, "
                         "`-I<dir>/`, `es:[bp+di]`, `s.s`, [c](#anchor), `x86/`, `oracle/consumer.h`, `./x86test`\n"
                         "```sh\nnasm -f bin x86/dostest.asm\n```\n"),
              (std::set<std::string>{"x86/incdecode.asm", "x86/a.asm", "examples/v.png", "x86/", "oracle/consumer.h",
                                     "x86/dostest.asm"}));
    EXPECT_EQ(linkedfiles("[a](../docs/format2.md), [b](c/README.md#x), `d.h`, [e](#f), ```c\n#include \"p.h\"\n```\n"),
              (std::set<std::string>{"../docs/format2.md", "c/README.md"}));
}

// Checks what is installed under root (a prefix or an unpacked package's /usr) and runs it.
void checkinstalled(const fs::path& root, const fs::path& work) {
    const fs::path bin = root / "bin";
    ASSERT_TRUE(fs::exists(bin / "incpack"));
    ASSERT_TRUE(fs::exists(bin / "incunpack"));
    const fs::path share = root / "share" / "incpack";
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(share))
        if (e.is_regular_file())
            files.insert(fs::relative(e.path(), share).string());
    EXPECT_EQ(files, expectedshare());
    const std::string readme = testing::readfile(share / "README.md");
    EXPECT_EQ(readme, testing::readfile(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "README.md"));
    const std::set<std::string> named = namedfiles(readme);
    EXPECT_TRUE(named.count("examples/dos/viewer.asm")) << "the README names the viewer";
    EXPECT_TRUE(named.count("c/README.md")) << "the README links the C decoder's";
    for (const std::string& name : named)
        EXPECT_TRUE(fs::exists(share / name)) << "the installed README names " << name << ", which is not installed";
    // A page the README names links only installed files too, relative to its own folder (its
    // code may name the user's files: the programs it shows, what their commands write).
    for (const std::string& name : named) {
        if (fs::path(name).extension() != ".md" || name == "README.md")
            continue;
        const fs::path page = share / name;
        for (const std::string& inner : linkedfiles(testing::readfile(page)))
            EXPECT_TRUE(fs::exists(page.parent_path() / inner))
                << "the installed " << name << " links " << inner << ", which is not installed";
    }

    for (const char* page : {"incpack.1", "incunpack.1"})
        EXPECT_TRUE(fs::exists(root / "share" / "man" / "man1" / (std::string(page) + ".gz")) ||
                    fs::exists(root / "share" / "man" / "man1" / page))
            << page;
    const std::string copyright = testing::readfile(root / "share" / "doc" / "incpack" / "copyright");
    const std::string licence = testing::readfile(fs::path(INCPACK_SOURCE_DIR) / "LICENSE");
    ASSERT_FALSE(licence.empty());
    EXPECT_NE(copyright.find(licence), std::string::npos) << "the copyright file holds the LICENSE";
    // The C decoder's files as they are in the source.
    for (const char* f : {"README.md", "incpack_decode.c", "incpack_decode.h"})
        EXPECT_EQ(testing::readfile(share / "c" / f), testing::readfile(fs::path(INCPACK_SOURCE_DIR) / "decoders" / "c" / f))
            << f;

    const outcome v = testing::runto(work, {(bin / "incpack").string(), {"--version"}});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("incpack ") + INCPACK_VERSION + "\n");
    const outcome uv = testing::runto(work, {(bin / "incunpack").string(), {"--version"}});
    EXPECT_EQ(uv.status, 0);
    EXPECT_EQ(uv.out, std::string("incunpack ") + INCPACK_VERSION + "\n");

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
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "doc" / "incpack" / "changelog.gz"));
    for (const char* program : {"incpack", "incunpack"}) {
        const std::string elf = testing::readfile(root / "usr" / "bin" / program);
        EXPECT_EQ(elf.find(std::string("\0.symtab\0", 9)), std::string::npos) << program << " is not stripped";
    }

    const std::string lintian = findtool("lintian");
    if (lintian.empty())
        GTEST_SKIP() << "lintian is not installed (scripts/deps.sh installs it): the package is not checked by it";
    const outcome l = testing::runto(t.dir, {lintian, {"--tag-display-limit", "0", deb}});
    std::string findings;
    std::istringstream lines(l.out + l.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
            findings += line + "\n";
    EXPECT_EQ(findings, "") << "lintian's errors and warnings";
}

// The packer alone builds from the sources with neither GoogleTest nor libpng (the tests and the
// PNG writer left out), and runs.
TEST(Install, ThePackerBuildsWithoutGoogleTestAndLibpng) {
    testing::scratchdir t;
    const fs::path build = t.dir / "build";
    const outcome c = testing::runto(
        t.dir, {INCPACK_CMAKE,
                {"-S", INCPACK_SOURCE_DIR, "-B", build.string(), "-G", INCPACK_GENERATOR, "-DCMAKE_BUILD_TYPE=Debug",
                 "-DINCPACK_TESTS=OFF", "-DINCPACK_BENCH=OFF", "-DINCPACK_X86=OFF", "-DINCPACK_FUZZ=OFF",
                 "-DINCPACK_SANITIZE=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON",
                 "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"}});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("libpng not found"), std::string::npos) << c.out;
    const outcome b = testing::runto(t.dir, {INCPACK_CMAKE, {"--build", build.string(), "-j", "4", "--target",
                                                             "incpack", "incunpack"}});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    const outcome v = testing::runto(t.dir, {(build / "driver" / "incpack").string(), {"--version"}});
    EXPECT_EQ(v.out, std::string("incpack ") + INCPACK_VERSION + "\n");
}

// Each man page names every option its program's --help lists.
TEST(Install, TheManPagesNameEveryOption) {
    for (const auto& [program, page] : {std::pair{INCPACK_BIN, "incpack.1"}, std::pair{INCUNPACK_BIN, "incunpack.1"}}) {
        const outcome help = testing::runto(INCPACK_BINARY_DIR, {program, {"--help"}});
        ASSERT_EQ(help.status, 0);
        const std::string man = testing::readfile(fs::path(INCPACK_SOURCE_DIR) / "packaging" / page);
        ASSERT_FALSE(man.empty()) << page;
        std::istringstream words(help.out);
        int options = 0;
        for (std::string w; words >> w;) {
            if (w.rfind("--", 0) != 0 || w.size() < 3)
                continue;
            w = w.substr(0, w.find_first_of(",]"));
            std::string roff;
            for (char c : w)
                roff += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(man.find(roff), std::string::npos) << page << " does not name " << w;
            ++options;
        }
        EXPECT_GT(options, 2) << program;
    }
}

}  // namespace
}  // namespace incpack
