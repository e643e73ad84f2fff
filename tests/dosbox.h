// dosbox: runs DOS programs in DOSBox, headless, for the tests of the real-mode routines.
//
// A test puts its .COM programs (assembled with assemblecom, or with assembledostest for a
// comp.inc decoded by a 16-bit routine, or made any other way) in a scratch directory and calls
// rundos once with the command lines to run: one DOSBox start runs them all (it takes about a
// second), with the directory mounted as C:. The session marks the end of each command (a file
// in the directory's ~DONE folder), so each command has a time of its own, near what it takes:
// a program that hangs is killed in seconds and named. What the programs wrote comes back as
// the files that were not in the directory before.
//
// DOSBox is started as `dosbox -conf <dir>/DOSBOX.CNF -noconsole` with SDL_VIDEODRIVER and
// SDL_AUDIODRIVER set to "dummy": no window, no sound device. Its own output goes to
// <dir>/dosbox.log, quoted in the error of a failed run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace incpack::testing {

// The DOSBox program found when the build was configured, or "" (then havedosbox() is false).
std::string dosboxpath();
// True when that program can be run; the tests skip with whynodosbox() otherwise.
bool havedosbox();
const char* whynodosbox();
// Why the DOS programs cannot be assembled and run here, or "" when they can: `nasm` is the
// assembler's path found when the build was configured ("" when none was found).
std::string whynodos(const std::string& nasm);

struct dosresult {
    bool ran = false;     // DOSBox started and ended by itself within the timeout
    std::string error;    // why not, with the end of DOSBox's log
    std::map<std::string, std::vector<uint8_t>> files;  // new files, by name as DOS wrote it
};

// Runs `commands` (DOS command lines, such as "T01.COM") one after the other in one DOSBox
// session in `dir` (mounted as C:, the current drive), then exits DOSBox. Each command gets
// `eachseconds` to end (the first also the time DOSBox takes to start): a command that hangs
// fails the run then, named in the error.
dosresult rundos(const std::filesystem::path& dir, const std::vector<std::string>& commands,
                 int eachseconds = 10);

// Assembles `source` with nasm -f bin into dir/<name> (a .COM): `includes` are the include
// directories, `defines` the -D settings ("NAME" or "NAME=value"). Returns "" or nasm's
// messages. `nasm` is the assembler's path.
std::string assemblecom(const std::string& nasm, const std::filesystem::path& source,
                        const std::filesystem::path& dir, const std::string& name,
                        const std::vector<std::filesystem::path>& includes,
                        const std::vector<std::string>& defines);

// Puts `inc` (a comp.inc text) in dir/c<base>/comp.inc and assembles the DOS test program
// dostest.asm of `x86dir` (decoders/x86) with it into dir/<base>.COM, which writes the decoded
// bytes to <base>.OUT: `pad` bytes before the data label, and `defines` as further settings
// (ROUTINE and ENTRY for a routine other than incdecode16). Returns "" or nasm's messages.
std::string assembledostest(const std::string& nasm, const std::filesystem::path& x86dir,
                            const std::filesystem::path& dir, const std::string& base, const std::string& inc,
                            int pad = 0, const std::vector<std::string>& defines = {});

}  // namespace incpack::testing
