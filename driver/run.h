// run: the classic run, the program's whole flow in the current directory. It loads "s.s"
// without its first 8192 bytes, packs it (both phases, with their console lines), writes
// "comp.inc" whole or not at all, waits for one key and returns the exit status.
//
// Exit status 0 only for a clean run whose comp.inc was written. Status 1 when:
// - "s.s" cannot be opened (" File error !" on the error stream), is too short or too large, or
//   cannot be read or held: one line on the error stream, no comp.inc, no key wait;
// - no parse the encoder finds codes the input (lz/steer.h): one line naming the cause, no
//   comp.inc;
// - the self-check found a difference: its break lines, comp.inc still written, then the key;
// - comp.inc cannot be written: " File error !" and a second line with the reason
//   ("incpack: comp.inc: Permission denied"), the old comp.inc left as it was, then the key;
// - the report could not be written to the console (a full disk, a closed standard output):
//   one line on the error stream at the end, comp.inc written all the same.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "driver/options.h"
#include "io/outfile.h"

namespace incpack {

struct runio {
    std::ostream& out;                // the console: progress and reports
    std::ostream& err;                // error messages
    std::function<void()> keywait;    // the final key wait
    // Test hook: runs between the phases with the input bytes.
    std::function<void(uint8_t* data, uint32_t n)> between = {};
    // Writes comp.inc whole or not at all; a test can put a failing writer here.
    std::function<writeresult(const std::string& path, const std::string& text)> write = {};
};

int run(runio& io);

// The command-line form (and --help, --version and usage errors; not the classic run): reads
// INPUT whole (its first --skip bytes dropped), packs it, and writes OUTPUT only when the
// self-check found no difference. The report goes to `out`, or to `err` when OUTPUT is
// standard output; --quiet drops it. Failures are one line "incpack: NAME: reason" on `err`.
// Returns EXIT_PACKED, EXIT_FAILED or EXIT_USAGE (a usage error, with a hint to --help).
struct commandio {
    int in;             // the standard input descriptor (-1: the program was started without it)
    std::ostream& out;  // standard output: the report, or the include file for OUTPUT "-"
    std::ostream& err;  // error messages, and the report when OUTPUT is "-"
    // Test hook, as in runio.
    std::function<void(uint8_t* data, uint32_t n)> between = {};
};

int runcommand(const options& o, commandio& io);

}  // namespace incpack
