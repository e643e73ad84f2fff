#include "driver/run.h"

#include <cstring>
#include <new>
#include <sstream>

#include "com/comfile.h"
#include "driver/console.h"
#include "driver/input.h"
#include "driver/pack.h"
#include "driver/packplan.h"
#include "driver/progress.h"
#include "format/binary.h"
#include "format/label.h"
#include "format2/inc2.h"
#include "format2/pack2.h"
#include "io/outfile.h"
#include "verify/incfile.h"
#include "verify/verify.h"

namespace incpack {

namespace {

constexpr const char* INPUTNAME = "s.s";
constexpr const char* OUTPUTNAME = "comp.inc";
constexpr const char* STDINNAME = "standard input";
constexpr const char* STDOUTNAME = "standard output";

// Why a pack that did not finish wrote nothing (without the program's name).
std::string notpacked(const packresult& r, uint32_t n) {
    if (r.status == packstatus::nomemory)
        return "out of memory while packing " + std::to_string(n) + " bytes";
    return describe(r.steer, n) + "; nothing written";
}

// The packing step of format 1, with what the options ask of it: the greedy parse, or with
// --best the optimal one, both steered around symbols the coder cannot code. While the best
// parse runs, its progress line is on standard error when that is a terminal (not with --quiet),
// and the report waits until the line is gone. `hook` is the run's test hook.
packresult packjob(std::vector<uint8_t>& data, const packoptions& o, std::ostream& console,
                   const std::function<void(uint8_t*, uint32_t)>& hook) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    if (o.best) {
        bestoptions b;
        if (!o.quiet)
            b.progress = terminalprogress();
        if (!b.progress)
            return packbest(data.data(), n, b, &console);
        std::ostringstream report;
        packresult r = packbest(data.data(), n, b, &report);
        clearprogress();
        console << report.str() << std::flush;
        return r;
    }
    std::function<void()> between;
    if (hook)
        between = [&] { hook(data.data(), n); };
    return pack(data.data(), n, console, {codestream, extrastream, mergedstream}, between);
}

constexpr const char* NOTEXT = "out of memory while writing the include text";

// What OUTPUT gets of format 1's code: the include text, the label's lines before it with
// --label; or with --binary the bytes alone, the start word little-endian, then the merged bytes.
// Empty when memory runs out. n is the decoded size.
std::string output1(const packoptions& o, uint16_t start, const std::vector<uint8_t>& merged, uint32_t n) {
    try {
        if (o.binary) {
            const std::vector<uint8_t> b = binary1(start, merged);
            return std::string(b.begin(), b.end());
        }
        const std::string text = formatinc(start, merged.data(), static_cast<uint32_t>(merged.size()));
        return o.label.empty() || text.empty() ? text : labellines(o.label, n) + text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The same for format 2's data: the include text, the label's lines after its first line; or the
// data bytes alone.
std::string output2(const packoptions& o, const std::vector<uint8_t>& bytes, uint32_t n) {
    try {
        if (o.binary)
            return std::string(bytes.begin(), bytes.end());
        std::string text = formatinc2(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!o.label.empty() && !text.empty())
            text.insert(F2HEADER.size() + 1, labellines(o.label, n));
        return text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The packing step of format 2: what OUTPUT gets (output2), or an empty text with `error` saying
// why. The report has the lines of format 1's, the check line without the merge (format 2 has one
// stream); the packer checks its output by decoding it before it hands it out.
std::string pack2report(const std::vector<uint8_t>& data, const packoptions& o, std::ostream& console,
                        std::string& error) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    reportstart(console, n);
    if (n > F2MAXPAYLOAD) {
        console << "failed." << std::endl;
        error = "format 2 packs at most " + std::to_string(F2MAXPAYLOAD) + " bytes, not " + std::to_string(n);
        return {};
    }
    const pack2result r = pack2(data.data(), n);
    if (!r.ok) {
        console << "failed." << std::endl;
        error = r.error.empty() ? std::string("format 2 could not pack it") : r.error;
        return {};
    }
    console << "done." << std::endl;
    console << " \xFE Decompress and check...done." << std::endl;
    reportsizes(console, n, r.bytes.size());
    std::string text = output2(o, r.bytes, n);
    if (text.empty())
        error = NOTEXT;
    return text;
}

// --com: the packed program's bytes, or an empty text with `error` saying why. The report: the
// lines of format 2's, then the stub's and the program's sizes; none for an image refused before
// it is packed.
std::string comreport(const std::vector<uint8_t>& image, std::ostream& console, std::string& error) {
    const uint32_t n = static_cast<uint32_t>(image.size());
    const comstatus before = comrefusal(image.data(), n);
    if (before == comstatus::ok)
        reportstart(console, n);
    const comresult r = makecom(image.data(), n);
    switch (r.status) {
    case comstatus::ok:
        break;
    case comstatus::empty:
        error = "empty: a .COM program has one byte at least";
        break;
    case comstatus::exe:
        error = "an .EXE, not a .COM (it begins with \"" + std::string(image.begin(), image.begin() + 2) + "\")";
        break;
    case comstatus::toolarge:
        error = "too large for --com: " + std::to_string(n) + " bytes" +
                (r.datasize ? " and their " + std::to_string(r.datasize) + " bytes of packed data" : std::string()) +
                " do not fit the segment beside the stub (image + data at most " +
                std::to_string(COMROOM) + " bytes)";
        break;
    case comstatus::failed:
        error = r.error;
        break;
    }
    if (r.status != comstatus::ok) {
        if (before == comstatus::ok)
            console << "failed." << std::endl;
        return {};
    }
    console << "done." << std::endl;
    console << " \xFE Decompress and check...done." << std::endl;
    reportsizes(console, n, r.datasize);
    console << "   Stub size: " << r.stubsize << std::endl;
    console << "   Output size: " << r.program.size() << std::endl;
    return std::string(r.program.begin(), r.program.end());
}

// A format 2 job (`job` writes its report to the stream it is given) with the progress line of a
// terminal's standard error (not with --quiet) while the packer runs; the report waits until the
// line is gone.
template <class job>
std::string withprogress(const packoptions& o, std::ostream& console, job&& run) {
    if (o.quiet || !progressshown())
        return run(console);
    std::ostringstream report;
    std::string text;
    {
        ticker progress(" Format 2: optimal parse");
        text = run(report);
    }
    console << report.str() << std::flush;
    return text;
}

std::string packjob2(const std::vector<uint8_t>& data, const packoptions& o, std::ostream& console,
                     std::string& error) {
    return withprogress(o, console, [&](std::ostream& c) { return pack2report(data, o, c, error); });
}

std::string packjobcom(const std::vector<uint8_t>& image, const packoptions& o, std::ostream& console,
                       std::string& error) {
    return withprogress(o, console, [&](std::ostream& c) { return comreport(image, c, error); });
}

// A stream that takes every text and shows none: the report of --quiet.
class nullbuf : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int run(runio& io) {
    input in = loadinput(INPUTNAME);
    if (in.status == inputstatus::openfailed) {
        io.err << " File error !" << std::endl;
        return 1;
    }
    if (in.status != inputstatus::ok) {
        io.err << "incpack: " << describe(in, INPUTNAME) << std::endl;
        return 1;
    }

    const uint32_t n = static_cast<uint32_t>(in.data.size());
    // The header is dropped already: loadinput kept the bytes after it.
    const packresult r = packjob(in.data, packoptions{}, io.out, io.between);
    if (r.status == packstatus::nomemory || r.status == packstatus::refused) {
        io.err << "incpack: " << notpacked(r, n) << std::endl;
        return 1;
    }

    in.data = {};  // the input is no longer needed
    const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    if (text.empty()) {
        io.err << "incpack: " << NOTEXT << std::endl;
        return 1;
    }
    const writeresult w = io.write ? io.write(OUTPUTNAME, text) : replacefile(OUTPUTNAME, text);
    if (!w.ok()) {
        io.err << " File error !" << std::endl;
        io.err << "incpack: " << OUTPUTNAME << ": " << std::strerror(w.error) << std::endl;
    }

    if (io.keywait)
        io.keywait();
    if (const int lost = streamerror(io.out); lost != 0) {
        io.err << "incpack: the report could not be written: " << std::strerror(lost) << std::endl;
        return 1;
    }
    return (w.ok() && r.status == packstatus::clean) ? 0 : 1;
}

int runcommand(const options& o, commandio& io) {
    switch (o.what) {
    case command::classic:
    case command::pack:
        break;
    case command::help:
    case command::version:
        io.out << (o.what == command::help ? usagetext() : versiontext()) << std::flush;
        if (const int lost = streamerror(io.out); lost != 0) {
            io.err << "incpack: " << STDOUTNAME << ": " << std::strerror(lost) << std::endl;
            return EXIT_FAILED;
        }
        return EXIT_PACKED;
    case command::usageerror:
        io.err << "incpack: " << o.error << "\n" << USAGEHINT << std::endl;
        return EXIT_USAGE;
    }

    const bool fromstdin = o.input == "-";
    const bool tostdout = o.output == "-";
    const std::string inname = fromstdin ? std::string(STDINNAME) : o.input;
    const std::string outname = tostdout ? std::string(STDOUTNAME) : o.output;

    if (!tostdout && overwrites(o.output, fromstdin ? idof(io.in) : idof(o.input))) {
        io.err << "incpack: " << outname << ": the same file as INPUT " << inname << "; nothing written" << std::endl;
        return EXIT_FAILED;
    }
    input in = fromstdin ? readinput(io.in, o.pack.skip) : readinput(o.input, o.pack.skip);
    if (in.status == inputstatus::skippast) {
        io.err << "incpack: " << inname << ": " << inputreason(in, o.pack.skip) << "\n" << USAGEHINT << std::endl;
        return EXIT_USAGE;
    }
    if (in.status != inputstatus::ok) {
        io.err << "incpack: " << inname << ": " << inputreason(in, o.pack.skip) << std::endl;
        return EXIT_FAILED;
    }

    nullbuf none;
    std::ostream silent(&none);
    std::ostream& console = o.pack.quiet ? silent : tostdout ? io.err : io.out;
    const uint32_t n = static_cast<uint32_t>(in.data.size());
    std::string text;
    if (o.pack.com) {
        std::string why;
        text = packjobcom(in.data, o.pack, console, why);
        if (text.empty()) {
            io.err << "incpack: " << inname << ": " << why << "; nothing written" << std::endl;
            return EXIT_FAILED;
        }
        if (text.size() >= n)
            io.err << "incpack: " << outname << ": the packed program (" << text.size()
                   << " bytes) is not smaller than " << inname << " (" << n << (n == 1 ? " byte" : " bytes")
                   << "); written all the same" << std::endl;
    } else if (o.pack.format == 2) {
        std::string why;
        text = packjob2(in.data, o.pack, console, why);
        if (text.empty()) {
            io.err << "incpack: " << inname << ": " << why << "; nothing written" << std::endl;
            return EXIT_FAILED;
        }
    } else {
        const packresult r = packjob(in.data, o.pack, console, io.between);
        if (r.status == packstatus::nomemory || r.status == packstatus::refused) {
            const bool two = r.status == packstatus::refused && r.steer.cause == steercause::tokenbudget &&
                             n <= F2MAXPAYLOAD;
            io.err << "incpack: " << inname << ": " << notpacked(r, n) << (two ? " (--format 2 packs such input)" : "")
                   << std::endl;
            return EXIT_FAILED;
        }
        if (r.status == packstatus::broken) {
            io.err << "incpack: " << inname << ": the self-check found a difference; nothing written" << std::endl;
            return EXIT_FAILED;
        }
        in.data = {};
        text = output1(o.pack, r.start, r.merged, n);
        if (text.empty()) {
            io.err << "incpack: " << inname << ": " << NOTEXT << "; nothing written" << std::endl;
            return EXIT_FAILED;
        }
    }
    int failed = 0;
    if (tostdout) {
        io.out << text << std::flush;
        failed = streamerror(io.out);
    } else {
        failed = writeout(o.output, text).error;
    }
    if (failed != 0) {
        io.err << "incpack: " << outname << ": " << std::strerror(failed) << std::endl;
        return EXIT_FAILED;
    }
    if (const int lost = streamerror(console); lost != 0) {
        io.err << "incpack: the report could not be written: " << std::strerror(lost) << std::endl;
        return EXIT_FAILED;
    }
    return EXIT_PACKED;
}

}  // namespace incpack
