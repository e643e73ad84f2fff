/*
 * Runs the incunpack command in fixed stages: the arguments are parsed, OUT is compared with the
 * input, the input is read whole under a size limit, decoded, and then described or written. A
 * stage that fails ends the run with its exit status, so OUT is not written before the decoding
 * has succeeded. The helpers print nothing themselves: they hand an error string back to
 * incunpack, which puts the command's name before it.
 */
#include "decoders/unpackcli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decoders/info.h"
#include "decoders/unpack.h"
#include "io/outfile.h"

#ifndef INCPACK_VERSION
#error "INCPACK_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace incpack {

namespace {

constexpr const char* USAGE =
    "Usage: incunpack [--format N] [FILE] [-o OUT]\n"
    "       incunpack --info [--format N] [FILE]\n"
    "Decodes the data held by a comp.inc that incpack wrote (format 1, or format 2: a file whose\n"
    "first line is \"; incpack format 2\").\n"
    "\n"
    "  FILE        the comp.inc to read (default: comp.inc; - reads standard input)\n"
    "  -o OUT      write the data to OUT, whole or not at all (default: standard output); OUT\n"
    "              may not be FILE\n"
    "  --format N  FILE holds the data bytes alone, as incpack --binary writes them, of format\n"
    "              N (1 or 2); without it FILE is an include text of either format\n"
    "  --info      decode FILE and describe it instead (its format, data bytes, decoded\n"
    "              size, what decided them, the routines that can decode it); no data is\n"
    "              written\n"
    "  -h, --help  show this text\n"
    "  --version   show the version number\n"
    "\n"
    "Exit status: 0 decoded; 1 FILE cannot be read, is not the text incpack writes or does not\n"
    "decode, or OUT cannot be written (nothing is written then); 2 wrong arguments.\n";

// The second line of a usage error.
constexpr const char* USAGEHINT = "Try 'incunpack --help' for more information.";

constexpr int USAGEERROR = 2;
constexpr int FAILURE = 1;

struct arguments {
    bool help = false;
    bool version = false;
    bool info = false;
    std::string input = "comp.inc";
    std::string output;  // empty: standard output
    uint32_t format = 0; // --format N: FILE holds format N's data bytes alone; 0: a text
    std::string error;   // a usage error
};

// Scans left to right and stops at the first error, which is the one reported. --help does not end
// the scan, so a wrong argument after it is still a usage error. The default input name is already
// set, hence haveinput to tell a given name from it. After -- each argument is taken as FILE, a
// second -- included.
arguments parseargs(const std::vector<std::string>& args) {
    arguments a;
    bool haveinput = false, haveoutput = false, options = true;
    for (size_t i = 0; i < args.size() && a.error.empty(); ++i) {
        const std::string& s = args[i];
        if (options && (s == "--help" || s == "-h")) {
            a.help = true;
        } else if (options && s == "--version") {
            a.version = true;
        } else if (options && s == "--info") {
            a.info = true;
        } else if (options && s == "--") {
            options = false;
        } else if (options && (s == "--format" || s.rfind("--format=", 0) == 0)) {
            // --format has 8 characters, so a longer string is the joined form and its value
            // starts at index 9. --format= alone yields an empty value, which is refused below. A
            // repeated --format replaces the earlier one.
            const bool joined = s.size() > 8;
            if (!joined && i + 1 >= args.size()) {
                a.error = "--format needs a value, 1 or 2";
            } else {
                const std::string v = joined ? s.substr(9) : args[++i];
                if (v == "1" || v == "2")
                    a.format = static_cast<uint32_t>(v[0] - '0');
                else
                    a.error = "--format takes 1 or 2, not '" + v + "'";
            }
        } else if (options && s == "-o") {
            if (haveoutput) {
                a.error = "-o is given more than once";
            } else if (i + 1 >= args.size() || args[i + 1].empty()) {
                // An empty name has to be refused because an empty output stands for standard
                // output.
                a.error = "-o needs a file name";
            } else {
                a.output = args[++i];
                haveoutput = true;
            }
        } else if (options && s.size() > 1 && s[0] == '-') {
            // A lone - does not get here: its size is 1, so it falls through and is taken as FILE.
            a.error = "unknown option " + s;
        } else if (haveinput) {
            a.error = "more than one input file: " + a.input + ", " + s;
        } else if (s.empty()) {
            a.error = "the input file name is empty";
        } else {
            a.input = s;
            haveinput = true;
        }
    }
    // Checked after the loop so that --info and -o clash in either order.
    if (a.error.empty() && a.info && haveoutput)
        a.error = "--info writes no data: -o cannot go with it";
    return a;
}

// The most a file that begins with `text` can hold: a format 2 file's limit until its first
// line shows it is not one.
uint64_t textlimit(const std::string& text) {
    // Just the length both have is compared: with 3 bytes read, 3 characters of F2HEADER decide,
    // and a mismatch in a later byte switches to MAXINCTEXT.
    const size_t k = std::min(text.size(), F2HEADER.size());
    return text.compare(0, k, F2HEADER, 0, k) == 0 ? MAXINC2TEXT : MAXINCTEXT;
}

// Reads the whole file, up to one byte more than a file of its format can hold: a text's by
// its first line, or with --format N (binary) the most data bytes of format N.
// "-" is standard input.
bool readtext(const std::string& name, uint32_t binary, std::string& text, std::string& error) {
    const bool fromstdin = name == "-";
    const std::string path = fromstdin ? std::string("standard input") : name;
    // Standard input is duplicated so that the close calls below can treat both cases alike and
    // leave descriptor 0 open.
    const int fd = fromstdin ? ::dup(STDIN_FILENO) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buf[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The message is built before close, which may change errno.
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buf, static_cast<size_t>(got));
        // Worked out again after each read, since a pipe may deliver the first line in pieces. The
        // 2 added for format 1 are the start word's bytes. The check follows the append, so text
        // can pass the limit by up to one buffer, 65536 bytes, before it is refused.
        const uint64_t limit = binary == 1 ? MAXCODEBYTES + uint64_t{2} : binary == 2 ? F2MAXDATA : textlimit(text);
        if (text.size() > limit) {
            error = path + (binary ? ": more bytes than any format " + std::to_string(binary) + " data (at most "
                            : limit == MAXINCTEXT ? ": larger than any comp.inc (at most "
                                                  : ": larger than any format 2 file (at most ") +
                    std::to_string(limit) + " bytes)";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// A regular file (or a new one) is replaced whole; a device or pipe is written as it is. The
// error names the file and the system's reason.
bool writeoutput(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    const writeresult w = writeout(path, std::string(data.begin(), data.end()));
    if (w.ok())
        return true;
    // With w.direct set, bytes may already have gone out to the device or pipe, so the message
    // does not say that nothing was written.
    error = "cannot write " + path + ": " + std::strerror(w.error) + (w.direct ? "" : " (nothing written)");
    return false;
}

}  // namespace

int incunpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const arguments a = parseargs(args);
    if (!a.error.empty()) {
        err << "incunpack: " << a.error << "\n" << USAGEHINT << std::endl;
        return USAGEERROR;
    }
    if (a.help || a.version) {
        // --help wins when --version is given too; the flush makes a failed write show in the
        // stream state tested next.
        out << (a.help ? USAGE : "incunpack " INCPACK_VERSION "\n") << std::flush;
        return out ? 0 : FAILURE;
    }

    // For - the identity comes from descriptor 0, so a file redirected into standard input is
    // compared too. Without this test the include file could be replaced by its own decoded data.
    if (!a.output.empty() && overwrites(a.output, a.input == "-" ? idof(STDIN_FILENO) : idof(a.input))) {
        err << "incunpack: " << a.output << ": the same file as FILE " << (a.input == "-" ? "standard input" : a.input)
            << "; nothing written" << std::endl;
        return FAILURE;
    }
    std::string text, error;
    if (!readtext(a.input, a.format, text, error)) {
        err << "incunpack: " << error << std::endl;
        return FAILURE;
    }
    const unpacked u = a.format ? unpackbinary(text, a.format) : unpacktext(text);
    if (!u.ok) {
        // A text fault reads "FILE:LINE:COLUMN: ...", a decoding fault "FILE: ...".
        err << "incunpack: " << a.input << (u.textfault ? ":" : ": ") << u.message << std::endl;
        return FAILURE;
    }
    text.clear();

    if (a.info) {
        out << describeinfo(u) << std::flush;
        if (!out) {
            err << "incunpack: cannot write standard output" << std::endl;
            return FAILURE;
        }
        return 0;
    }
    if (a.output.empty()) {
        out.write(reinterpret_cast<const char*>(u.data.data()), static_cast<std::streamsize>(u.data.size()));
        // Buffered bytes may fail to go out as late as here, so the state is tested after the
        // flush. Part of the data may already be written by then.
        out.flush();
        if (!out) {
            err << "incunpack: cannot write standard output" << std::endl;
            return FAILURE;
        }
        return 0;
    }
    if (!writeoutput(a.output, u.data, error)) {
        err << "incunpack: " << error << std::endl;
        return FAILURE;
    }
    return 0;
}

}  // namespace incpack
