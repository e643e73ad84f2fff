// The command line of incpack, read in one place into plain data.
//
//   incpack                              the classic run: s.s (its first 8192 bytes dropped) to
//                                        comp.inc, then a key wait
//   incpack [OPTIONS] INPUT [OUTPUT]     INPUT ("-": standard input) to OUTPUT (by default INPUT
//                                        with ".inc" appended, ".bin" with --binary, or standard
//                                        output for "-")
//   incpack --com [-q] INPUT OUTPUT      a DOS .COM program to a smaller one that unpacks itself
//                                        (format 2 data); OUTPUT has no default, and --format 1,
//                                        --binary and --label go with it no more than they would
//                                        with an include file
//
// parseoptions reads the arguments with getopt_long (options may stand before, between or
// after the operands; "--" ends them; long options take "--name=value" or "--name value" and
// may be abbreviated). Every problem is a usage error with one line saying what is wrong.
//
// What the options set for the packing itself is the plain record packoptions, which the
// driver hands to the packing step. Adding an option is one row of the option table in
// options.cpp (its names, its value, its help line and what it sets) and, when it sets a new
// thing, a field here.
#pragma once

#include <cstdint>
#include <string>

namespace incpack {

// What a run packs and how: the options that reach the packing step.
struct packoptions {
    uint64_t skip = 0;   // --skip N: input bytes dropped before packing
    bool quiet = false;  // -q, --quiet: no report lines
    bool best = false;   // --best: the optimal parse of format 1 (format 2 always takes its own)
    uint32_t format = 1; // --format N: 1 (comp.inc's format, the default) or 2 (the denser one)
    bool binary = false; // --binary: OUTPUT holds the data bytes alone (for incbin), no text
    std::string label;   // --label NAME: the text defines NAME_size and the label NAME (empty: none)
    bool com = false;    // --com: INPUT is a DOS .COM program, OUTPUT the self-extracting one
};

enum class command {
    classic,     // no arguments at all
    pack,        // INPUT [OUTPUT]
    help,        // --help: the usage on standard output
    version,     // --version
    usageerror,  // error says what is wrong
};

struct options {
    command what = command::classic;
    packoptions pack;
    std::string input;   // a file name, or "-" for standard input
    std::string output;  // the include file, or "-" for standard output
    std::string error;   // usageerror: e.g. "unknown option --frob"
};

// argv[0] is the program's name; argc <= 1 is the classic run.
options parseoptions(int argc, char* const argv[]);

// The text of --help and of --version (ending in a line feed).
std::string usagetext();
std::string versiontext();

// The line after a usage error that points to the help.
inline constexpr const char* USAGEHINT = "Try 'incpack --help' for more information.";

// Reads a decimal number without sign, blanks or leading "+", of at most `max`.
bool readnumber(const char* text, uint64_t max, uint64_t& value);

// The exit statuses of the command-line form.
inline constexpr int EXIT_PACKED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

}  // namespace incpack
