// The x86 decoder's Linux test program, assembled around a comp.inc and run: the tools and
// files come from the build (INCPACK_NASM empty when nasm was not found at configure time).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "decoder_testutil.h"

namespace incpack::testing {

inline bool havenasm() { return std::string(INCPACK_NASM).size() > 0; }

inline const char* nonasm() {
    return "nasm (or ld, nm) was not found when the build was configured: install nasm and binutils "
           "(apt-get install nasm binutils) and configure again to run the x86 decoder";
}

// The routine a test program calls: its label and its object, and the value of the bytes after
// the data (a format 2 routine may read 2 of them).
struct x86routine {
    std::string name = "incdecode";
    std::string obj = INCPACK_X86_OBJ;
    int after = 0;
    std::string label = {};  // the comp.inc was written with --label this: its label and size are used
};

// The format 2 routine with the given bytes after the data.
inline x86routine format2routine(int after = 0) { return {"incdecode2", INCPACK_X86_OBJ2, after}; }

// Builds the test program from dir/comp.inc with room for destsize bytes and `pad` bytes
// before the data label (and the program's further -D options in `defines`), and runs it in dir.
// A failed build gives status -2 and the tool's messages in err.
inline runresult runx86(const std::filesystem::path& dir, size_t destsize, int pad = 0,
                        const x86routine& routine = {}, const std::vector<std::string>& defines = {}) {
    const std::string obj = (dir / "x86test.o").string(), exe = (dir / "x86test").string();
    std::vector<std::string> args = {INCPACK_NASM, "-f", "elf32", "-I" + dir.string() + "/",
                                     "-DDESTSIZE=" + std::to_string(destsize), "-DDATAPAD=" + std::to_string(pad),
                                     "-DROUTINE=" + routine.name, "-DAFTER=" + std::to_string(routine.after),
                                     "-o", obj, INCPACK_X86_MAIN};
    if (!routine.label.empty())
        args.push_back("-DLABEL=" + routine.label);
    args.insert(args.end(), defines.begin(), defines.end());
    runresult as = runprogram(args, dir);
    if (as.status != 0) {
        as.status = -2;
        return as;
    }
    runresult ld = runprogram({INCPACK_LD, "-m", "elf_i386", "-o", exe, obj, routine.obj}, dir);
    if (ld.status != 0) {
        ld.status = -2;
        return ld;
    }
    return runprogram({exe}, dir);
}

}  // namespace incpack::testing
