// Every nasm example of README.md, decoders/README.md and docs/*.md assembles as it stands, around an
// include file made by the real incpack with the command the example's own comment names
// ("%include "comp.inc"  ; incpack --label packed data.bin comp.inc"): an example with
// "org 0x100" as a .COM (nasm -f bin), any other as a 32-bit object linked with the routines it
// declares extern. The "..." lines, where a program puts its own code, are left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datagen/datagen.h"
#include "decoder_testutil.h"
#include "docpages.h"
#include "scratchdir.h"

namespace incpack {
namespace {

namespace fs = std::filesystem;
using testing::readfile;
using testing::runprogram;
using testing::scratchdir;

struct example {
    std::string where;  // README and line
    std::string text;
};

std::vector<example> nasmexamples(const std::string& readme) {
    std::vector<example> all;
    std::istringstream in(readfile(fs::path(INCPACK_SOURCE_DIR) / readme));
    std::string line;
    int number = 0, start = 0;
    bool inside = false;
    std::string text;
    while (std::getline(in, line)) {
        ++number;
        if (!inside && line == "```nasm") {
            inside = true;
            start = number;
            text.clear();
        } else if (inside && line == "```") {
            inside = false;
            all.push_back({readme + ":" + std::to_string(start), text});
        } else if (inside && line.find_first_not_of(' ') != std::string::npos &&
                   line.substr(line.find_first_not_of(' ')) != "...") {
            text += line + "\n";
        }
    }
    return all;
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// Makes the example's include files in dir with the commands its comments name; "" or why not.
std::string makeincludes(const example& e, const fs::path& dir) {
    std::istringstream in(e.text);
    int made = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t inc = line.find("%include \"");
        if (inc == std::string::npos || line.find(".inc\"") == std::string::npos)
            continue;
        const std::string name = line.substr(inc + 10, line.find('"', inc + 10) - inc - 10);
        const size_t cmd = line.find("; incpack ");
        if (cmd == std::string::npos)
            return "the line including " + name + " names no incpack command that writes it";
        std::vector<std::string> args = words(line.substr(cmd + 10));
        if (args.size() < 2 || args.back() != name)
            return "the command for " + name + " does not end with INPUT " + name;
        const std::vector<uint8_t> payload = datagen::textbytes(3000, 7);
        std::ofstream(dir / args[args.size() - 2], std::ios::binary)
            .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
        args.insert(args.begin(), INCPACK_BIN);
        const auto r = runprogram(args, dir);
        if (r.status != 0)
            return "incpack failed: " + r.err;
        ++made;
    }
    return made > 0 ? "" : "the example includes no file incpack writes";
}

// The pages whose examples are assembled: the two READMEs, which must hold at least one, and
// every page of docs/.
std::vector<std::pair<std::string, bool>> pages() {
    std::vector<std::pair<std::string, bool>> all{{"README.md", true}, {"decoders/README.md", true}};
    for (const std::string& d : testing::docspages(INCPACK_SOURCE_DIR))
        all.emplace_back(d, false);
    return all;
}

TEST(ReadmeExamples, EveryNasmExampleAssembles) {
    const auto all = pages();
    EXPECT_GT(all.size(), 2u) << "docs/ holds the reference pages";
    for (const auto& [readme, holdsone] : all) {
        const std::vector<example> examples = nasmexamples(readme);
        if (holdsone) {
            EXPECT_FALSE(examples.empty()) << readme;
        }
        for (const example& e : examples) {
            SCOPED_TRACE(e.where + "\n" + e.text);
            scratchdir d;
            ASSERT_EQ(makeincludes(e, d.dir), "");
            d.write("example.asm", {e.text.begin(), e.text.end()});
            const std::string includes = "-I" + d.dir.string() + "/";
            const std::string routines = std::string("-I") + INCPACK_X86_DIR + "/";
            if (e.text.find("org     0x100") != std::string::npos || e.text.find("org 0x100") != std::string::npos) {
                const auto a = runprogram({INCPACK_NASM, "-f", "bin", includes, routines, "-o", "example.com",
                                           "example.asm"},
                                          d.dir);
                EXPECT_EQ(a.status, 0) << a.out << a.err;
                continue;
            }
            const auto a = runprogram({INCPACK_NASM, "-f", "elf32", includes, "-o", "example.o", "example.asm"}, d.dir);
            ASSERT_EQ(a.status, 0) << a.out << a.err;
            std::vector<std::string> link = {INCPACK_LD, "-m", "elf_i386", "-e", "0", "-o", "example", "example.o"};
            const std::vector<std::string> w = words(e.text);
            for (size_t i = 0; i + 1 < w.size(); ++i)
                if (w[i] == "extern")
                    link.push_back(std::string(INCPACK_X86_OBJDIR) + "/" + w[i + 1] + ".o");
            EXPECT_GT(link.size(), 8u) << "a 32-bit example declares its routine extern";
            const auto l = runprogram(link, d.dir);
            EXPECT_EQ(l.status, 0) << l.out << l.err;
        }
    }
}

}  // namespace
}  // namespace incpack
