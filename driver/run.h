// run: the program's whole flow in the current directory. It loads "s.s" without its first
// 8192 bytes, packs it (both phases, with their console lines), writes "comp.inc" whole or not
// at all, waits for one key and returns the exit status.
//
// Exit status 0 only for a clean run whose comp.inc was written. Status 1 when:
// - "s.s" cannot be opened (" File error !" on the error stream), is too short or too large, or
//   cannot be read or held: one line on the error stream, no comp.inc, no key wait;
// - the coder cannot code a symbol of the input: one line naming the position, no comp.inc;
// - the self-check found a difference: its break lines, comp.inc still written, then the key;
// - comp.inc cannot be written: " File error !", the old comp.inc left as it was, then the key.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace incpack {

struct runio {
    std::ostream& out;                // the console: progress and reports
    std::ostream& err;                // error messages
    std::function<void()> keywait;    // the final key wait
    // Test hook: runs between the phases with the input bytes.
    std::function<void(uint8_t* data, uint32_t n)> between = {};
    // Writes comp.inc whole or not at all; a test can put a failing writer here.
    std::function<bool(const std::string& path, const std::string& text)> write = {};
};

int run(runio& io);

}  // namespace incpack
