#include "driver/options.h"

#include <getopt.h>

#include <limits>
#include <vector>

#include "format/label.h"

#ifndef INCPACK_VERSION
#error "INCPACK_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace incpack {

namespace {

struct parsestate {
    options o;
    bool help = false;
    bool version = false;
    bool formatgiven = false;  // --format stood on the command line
};

// One option: its long name, its letter (0: none), the name of its value (nullptr: it takes
// none), its help line, and what it does with the value (false with s.o.error set: a bad value).
struct optiondef {
    const char* name;
    char letter;
    const char* value;
    const char* help;
    bool (*apply)(const char* value, parsestate& s);
};

// The ceiling is the largest int64_t because input.cpp converts skip to signed offsets and sizes.
// On failure `to` keeps its old value.
bool setnumber(const char* value, const char* name, uint64_t& to, parsestate& s) {
    if (readnumber(value, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), to))
        return true;
    s.o.error = std::string("--") + name + " needs a number of bytes, not '" + value + "'";
    return false;
}

// The option table: getopt_long's table, the short options and the help lines come from it.
const optiondef OPTIONS[] = {
    {"skip", 0, "N", "drop the first N bytes of INPUT (default 0)",
     [](const char* v, parsestate& s) { return setnumber(v, "skip", s.o.pack.skip, s); }},
    {"best", 0, nullptr, "the smallest output of the format (an optimal parse; slower)",
     [](const char*, parsestate& s) { return s.o.pack.best = true; }},
    {"format", 0, "N", "1: the format of comp.inc (default); 2: the denser second format",
     [](const char* v, parsestate& s) {
         if ((v[0] == '1' || v[0] == '2') && v[1] == 0) {
             s.o.pack.format = static_cast<uint32_t>(v[0] - '0');
             return s.formatgiven = true;
         }
         s.o.error = std::string("--format takes 1 or 2, not '") + v + "'";
         return false;
     }},
    {"binary", 0, nullptr, "the data bytes alone, for incbin (default OUTPUT: INPUT.bin)",
     [](const char*, parsestate& s) { return s.o.pack.binary = true; }},
    {"label", 0, "NAME", "the text defines NAME_size (the decoded size) and the label NAME",
     [](const char* v, parsestate& s) {
         if (validlabel(v)) {
             s.o.pack.label = v;
             return true;
         }
         s.o.error = std::string("--label needs an assembler name (a letter or _, then letters, digits, _), not '") +
                     v + "'";
         return false;
     }},
    {"com", 0, nullptr, "a DOS .COM program to a smaller one that unpacks itself (OUTPUT required)",
     [](const char*, parsestate& s) { return s.o.pack.com = true; }},
    {"quiet", 'q', nullptr, "print no report lines",
     [](const char*, parsestate& s) { return s.o.pack.quiet = true; }},
    {"help", 'h', nullptr, "show this text", [](const char*, parsestate& s) { return s.help = true; }},
    {"version", 0, nullptr, "show the version number",
     [](const char*, parsestate& s) { return s.version = true; }},
};

constexpr int NOPTIONS = static_cast<int>(sizeof OPTIONS / sizeof OPTIONS[0]);

// getopt_long returns an option's letter, or for an option without one, 256 + its row.
int idof(int row) {
    // Letters lie below 256, so the two ranges cannot meet: --best, row 1 without a letter, is
    // 257, while --quiet is 'q'.
    return OPTIONS[row].letter ? OPTIONS[row].letter : 256 + row;
}

// Gives -1 for an id without a row, which includes the '?' and ':' that getopt_long returns for
// errors.
int rowof(int id) {
    for (int row = 0; row < NOPTIONS; ++row)
        if (idof(row) == id)
            return row;
    return -1;
}

std::vector<option> longoptions() {
    std::vector<option> l;
    for (int row = 0; row < NOPTIONS; ++row)
        l.push_back({OPTIONS[row].name, OPTIONS[row].value ? required_argument : no_argument, nullptr, idof(row)});
    // getopt_long finds the end of the table by this zeroed entry.
    l.push_back({nullptr, 0, nullptr, 0});
    return l;
}

// The leading ':' makes getopt_long tell a missing value (':') from an unknown option ('?').
std::string shortoptions() {
    std::string s = ":";
    for (const optiondef& d : OPTIONS)
        if (d.letter) {
            s += d.letter;
            if (d.value)
                s += ':';
        }
    return s;
}

// The text of what getopt_long refused: '?' (unknown, or a value given to an option that takes
// none) or ':' (a missing value). `arg` is the argument just passed.
std::string refusal(int c, const char* arg) {
    // optopt holds the id of the option at fault, so a bare --skip at the end gives 256, row 0 and
    // "option --skip needs a value".
    const int row = rowof(optopt);
    if (c == ':') {
        return std::string("option ") +
               (row >= 0 ? std::string("--") + OPTIONS[row].name : std::string("-") + char(optopt)) +
               " needs a value";
    }
    if (optopt == 0) {  // an unknown long option: optind has passed it
        const std::string text = arg ? arg : "";
        // Cuts off an attached value: --frob=3 is reported as --frob.
        return "unknown option " + text.substr(0, text.find('='));
    }
    // A known row here means a value was attached to a long option that takes none, as in
    // --quiet=1; an unknown letter has no row and falls through.
    if (row >= 0 && arg && arg[0] == '-' && arg[1] == '-')
        return std::string("option --") + OPTIONS[row].name + " takes no value";
    return std::string("unknown option -") + static_cast<char>(optopt);
}

// Options that cannot go together: the text of the usage error, or empty. --com writes a
// program, not an include file: an include file's settings do not go with it.
std::string conflict(const parsestate& s) {
    const packoptions& p = s.o.pack;
    if (p.binary && !p.label.empty())
        return "--binary writes the data alone: --label cannot go with it";
    if (p.com && s.formatgiven && p.format == 1)
        return "--com writes format 2 data: --format 1 does not go with it";
    if (p.com && p.binary)
        return "--com writes a program: --binary does not go with it";
    if (p.com && !p.label.empty())
        return "--com writes a program: --label does not go with it";
    return {};
}

void takeoperands(int first, int argc, char* const argv[], options& o) {
    const int n = argc - first;
    if (n == 0) {
        o.error = "no INPUT given";
        return;
    }
    if (n > 2) {
        o.error = std::string("too many operands: ") + argv[first + 2] + " (INPUT and OUTPUT at most)";
        return;
    }
    o.input = argv[first];
    const char* suffix = o.pack.binary ? ".bin" : ".inc";
    o.output = n == 2 ? argv[first + 1] : (o.input == "-" ? std::string("-") : o.input + suffix);
    if (o.input.empty() || o.output.empty())
        o.error = "a file name is empty";
}

}  // namespace

bool readnumber(const char* text, uint64_t max, uint64_t& value) {
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so v never overflows. With max 255 and v 25, digit 5 passes as
        // (255 - 5) / 10 is 25, but digit 6 gives 24 and is refused. max must be at least 9, or
        // the unsigned subtraction could wrap.
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // Stored only after the whole text has passed, so a refused number leaves the caller's value
    // alone.
    value = v;
    return true;
}

options parseoptions(int argc, char* const argv[]) {
    parsestate s;
    if (argc <= 1)
        return s.o;
    // getopt_long reorders the array it is given, so it gets a copy; optind = 0 restarts it.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    const std::vector<option> table = longoptions();
    const std::string letters = shortoptions();
    optind = 0;
    opterr = 0;
    int c;
    while ((c = ::getopt_long(argc, args.data(), letters.c_str(), table.data(), nullptr)) != -1) {
        const int row = rowof(c);
        if (c == '?' || c == ':' || row < 0) {
            s.o.error = refusal(c, args[static_cast<size_t>(optind - 1)]);
            break;
        }
        if (!OPTIONS[row].apply(optarg, s))
            break;
    }
    if (s.o.error.empty() && !s.help && !s.version)
        s.o.error = conflict(s);
    if (s.o.error.empty()) {
        if (s.help)
            s.o.what = command::help;
        else if (s.version)
            s.o.what = command::version;
        else
            takeoperands(optind, argc, args.data(), s.o);
    }
    // A .COM gets no name of its own.
    if (s.o.error.empty() && s.o.pack.com && s.o.what == command::classic && argc - optind == 1)
        s.o.error = "--com needs OUTPUT: the packed program has no default name";
    if (s.o.what == command::classic)
        s.o.what = s.o.error.empty() ? command::pack : command::usageerror;
    return s.o;
}

std::string usagetext() {
    std::string t =
        "Usage: incpack [OPTIONS] INPUT [OUTPUT]\n"
        "       incpack --com [-q] INPUT.COM OUTPUT.COM\n"
        "       incpack\n"
        "Packs INPUT into an assembler include file: a \"dw\" line with the start value and \"db\"\n"
        "lines with the packed bytes (format 2: a first line \"; incpack format 2\" and \"db\" lines),\n"
        "checked by decoding them back before anything is written. With --com, INPUT is a DOS .COM\n"
        "program and OUTPUT a .COM that unpacks it to cs:0100 and runs it as DOS would have.\n"
        "\n"
        "  INPUT          the file to pack, or - for standard input; read to its end\n"
        "  OUTPUT         the include file (default: INPUT with .inc appended, or standard output\n"
        "                 when INPUT is -); - writes to standard output. A file is written whole or\n"
        "                 not at all; OUTPUT may not be INPUT.\n";
    for (const optiondef& d : OPTIONS) {
        std::string names = d.letter ? std::string("-") + d.letter + ", --" + d.name : std::string("--") + d.name;
        if (d.value)
            names += std::string(" ") + d.value;
        t += "  " + names + std::string(names.size() < 13 ? 13 - names.size() : 1, ' ') + "  " + d.help + "\n";
    }
    t += "\n"
         "The report lines go to standard output, or to standard error when OUTPUT is standard\n"
         "output.\n"
         "\n"
         "Without any argument incpack runs its classic job: it packs s.s of the current directory,\n"
         "less its first 8192 bytes, into comp.inc and waits for a key.\n"
         "\n"
         "Exit status: 0 packed and verified; 1 a failure, said on standard error (INPUT cannot be\n"
         "read, holds more than the format can code or does not pack, with --com is an .EXE, empty\n"
         "or too large for the segment, OUTPUT is INPUT or cannot be written, or the report could\n"
         "not be written); 2 a usage error (an unknown option, a missing or bad value, options that\n"
         "do not go together, --skip past the end of INPUT, a missing INPUT, no OUTPUT with --com\n"
         "or too many operands).\n";
    return t;
}

std::string versiontext() {
    return std::string("incpack ") + INCPACK_VERSION + "\n";
}

}  // namespace incpack
