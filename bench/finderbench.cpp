// incpack_bench: the match finders and the whole compressor, side by side, on the benchmark
// inputs (bench/benchinputs.h). It is a program of its own and not a test: a full run takes
// a few minutes.
//
// For every input it
//   1. cuts the input to the largest length the format accepts, at most --max bytes (the coder
//      refuses inputs that need too many symbols, and refuses SYM_END itself once the model's
//      total has outgrown the coder's range, so the accepted length is found by one parse that
//      asks at every token start whether SYM_END could be coded there);
//   2. times the finders alone on the parse's own calls (a search at every token start, every
//      position inserted): the tree finder on all of it, the reference on the searches of the
//      first --refbytes bytes (a fixed amount of work, so the ratio is a property of the data
//      and not of a time budget), and the tree finder again on exactly those searches, for the
//      ratio; each timing is the fastest of at least three runs;
//   3. times the whole compressor (both phases, pack(); the fastest of up to three runs) with
//      each finder in a child process and takes the child's peak resident memory; the
//      reference compresses the largest accepted prefix of the bytes it searched in step 2.
// The speeds are megabytes (10^6 bytes) of input per second; memory is in MiB, and the last
// column is the fast child's peak above that of a child that packs nothing, per input byte.
//
// Usage: incpack_bench [--max BYTES] [--refbytes BYTES] [--only NAME]
//        incpack_bench --dump DIR [--max BYTES]   writes each input's accepted payload to
//                                                 DIR/NAME.bin (for scripts/compare.sh)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arith/freq.h"
#include "bench/benchinputs.h"
#include "bench/childrun.h"
#include "bits/bitstream.h"
#include "driver/pack.h"
#include "format/alphabet.h"
#include "lz/bintree.h"
#include "lz/matchfinder.h"
#include "lz/parse.h"


namespace incpack::bench {
namespace {

using clock = std::chrono::steady_clock;

double seconds(clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- the accepted length ---------------------------------------------------------------------

// The tree finder behind the parse, noting every token start and whether SYM_END could be
// coded there: a prefix that ends at such a start is accepted, since its tokens are the same.
struct recorder {
    bintreefinder finder;
    const _freq* model = nullptr;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> endable;

    token findmatch(uint32_t pos, uint32_t cap) {
        starts.push_back(pos);
        if (model->cancode(SYM_END))
            endable.push_back(pos);
        return finder.findmatch(pos, cap);
    }
    void chaininsert(uint32_t pos) { finder.chaininsert(pos); }
};

struct acceptance {
    bool ok = false;               // false: out of memory
    uint32_t size = 0;             // the largest accepted length <= the data's
    std::vector<uint32_t> starts;  // the token starts below size
    std::vector<uint32_t> endable; // the accepted prefix lengths below size
};

acceptance accept(const std::vector<uint8_t>& d) {
    acceptance a;
    const uint32_t n = static_cast<uint32_t>(d.size());
    const streambounds b = bounds(n);
    std::vector<uint8_t> code(b.code), extra(b.extra);
    bitstream cs(code.data(), b.code), es(extra.data(), b.extra);
    _freq model(NSYMBOLS);
    recorder rec;
    if (!model.hastable() || !rec.finder.setup(d.data(), n))
        return a;
    model.setstream(cs);
    model.resetmodel();
    model.resetcoder();
    rec.model = &model;
    const parseresult r = parse(d.data(), n, rec, model, es);
    a.ok = true;
    a.size = r.ok ? n : rec.endable.back();  // the start of the data is always endable
    for (uint32_t s : rec.starts)
        if (s < a.size)
            a.starts.push_back(s);
    for (uint32_t s : rec.endable)
        if (s < a.size)
            a.endable.push_back(s);
    return a;
}

// --- the finders alone -----------------------------------------------------------------------

struct replayed {
    size_t searches = 0;  // searches made
    double time = 0;
};

// The parse's calls on the first size bytes for the first `count` token starts: the positions
// before each start inserted, then the search with the parse's cap.
template <class Finder>
replayed replay(const std::vector<uint8_t>& d, uint32_t size, const std::vector<uint32_t>& starts,
                size_t count) {
    Finder f;
    replayed r;
    if (!f.setup(d.data(), size))
        return r;
    const auto t0 = clock::now();
    uint32_t next = 0;
    uint64_t sink = 0;
    for (; r.searches < count; ++r.searches) {
        const uint32_t s = starts[r.searches];
        for (; next < s; ++next)
            f.chaininsert(next);
        const token m = f.findmatch(s, std::min(MAXMATCH, size - s));
        sink += m.len + m.dist;
    }
    if (r.searches == starts.size())
        for (; next < size; ++next)
            f.chaininsert(next);
    r.time = seconds(clock::now() - t0);
    if (sink == 1)
        std::cerr << "";  // keeps the searches from being optimized away
    return r;
}

// The fastest of at least three runs, and of as many more as fit in half a second: short runs
// are at the mercy of whatever else the machine does.
template <class Finder>
replayed bestof(const std::vector<uint8_t>& d, uint32_t size, const std::vector<uint32_t>& starts,
                size_t count) {
    replayed best;
    double total = 0;
    for (int i = 0; i < 100 && (i < 3 || total < 0.5); ++i) {
        const replayed r = replay<Finder>(d, size, starts, count);
        total += r.time;
        if (i == 0 || r.time < best.time)
            best = r;
    }
    return best;
}

// --- the whole compressor, in a child ------------------------------------------------------

struct childrun {
    bool ok = false;
    double time = 0;      // the pack() call, as the child measured it
    double peakmib = 0;   // the child's peak resident memory
    std::string status;
};

// Runs "this program --child INDEX FINDER SIZE" and reads back what it prints.
childrun spawnchild(size_t index, finderkind finder, uint32_t size) {
    childrun c;
    const char* kindname = finder == finderkind::fast ? "fast" : "reference";
    std::string out;
    if (!runself({"incpack_bench", "--child", std::to_string(index), kindname, std::to_string(size)}, out))
        return c;
    std::istringstream in(out);
    long kib = -1;
    in >> c.time >> c.status >> kib;
    c.ok = static_cast<bool>(in) && kib >= 0;
    c.peakmib = static_cast<double>(kib) / 1024.0;
    return c;
}

int childmain(size_t index, const std::string& kindname, uint32_t size) {
    const finderkind finder = kindname == "reference" ? finderkind::reference : finderkind::fast;
    const std::vector<uint8_t> d = load(index, size);
    // The fastest of up to three runs, as long as they are short.
    double best = 0;
    packstatus status = packstatus::nomemory;
    for (int i = 0; i < 3 && (i == 0 || best < 1.0); ++i) {
        std::ostringstream console;
        bitstream c, e, m;
        const auto t0 = clock::now();
        const packresult r =
            pack(d.data(), static_cast<uint32_t>(d.size()), console, {c, e, m}, {}, finder);
        const double t = seconds(clock::now() - t0);
        if (i == 0 || t < best)
            best = t;
        status = r.status;
    }
    const char* names[] = {"clean", "broken", "refused", "nomemory"};
    std::printf("%.6f %s %ld\n", best, names[static_cast<int>(status)], peakkib());
    return 0;
}

// --- the report ---------------------------------------------------------------------------

std::string cpumodel() {
    std::ifstream f("/proc/cpuinfo");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

double mbps(uint64_t bytes, double t) { return t > 0 ? static_cast<double>(bytes) / t / 1e6 : 0; }

struct options {
    size_t max = 4u << 20;
    size_t refbytes = 256u << 10;
    std::string only;
    std::string dump;
};

int dumpmain(const options& o) {
    for (size_t i = 0; i < inputs().size(); ++i) {
        if (!o.only.empty() && o.only != inputs()[i].name)
            continue;
        std::vector<uint8_t> d = load(i, o.max);
        const acceptance a = accept(d);
        if (!a.ok) {
            std::cerr << "incpack_bench: out of memory for " << inputs()[i].name << "\n";
            return 1;
        }
        d.resize(a.size);
        const std::string path = o.dump + "/" + inputs()[i].name + ".bin";
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        if (!f.flush()) {
            std::cerr << "incpack_bench: cannot write " << path << "\n";
            return 1;
        }
        std::cout << path << " " << d.size() << "\n";
    }
    return 0;
}

int benchmain(const options& o) {
    std::cout << "# incpack_bench\n\n"
              << "CPU: " << cpumodel() << ", " << std::thread::hardware_concurrency()
              << " hardware threads. Inputs cut to at most " << o.max
              << " bytes and to the largest length the format accepts; the reference finder "
                 "makes the searches of the first "
              << o.refbytes << " bytes of each.\n\n";
    const childrun basefast = spawnchild(0, finderkind::fast, 0);
    const childrun baseref = spawnchild(0, finderkind::reference, 0);
    std::cout << "Peak memory of a child that packs nothing: fast " << fixed(basefast.peakmib, 1)
              << " MiB, reference " << fixed(baseref.peakmib, 1) << " MiB.\n\n";
    std::cout << "| input | bytes | tokens | finder MB/s reference | finder MB/s fast | fast / "
                 "reference | pack MB/s reference | pack MB/s fast | peak MiB reference | peak "
                 "MiB fast | fast peak above base per input byte |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
              << std::flush;
    std::vector<std::string> notes;
    for (size_t i = 0; i < inputs().size(); ++i) {
        const inputinfo& in = inputs()[i];
        if (!o.only.empty() && o.only != in.name)
            continue;
        const std::vector<uint8_t> d = load(i, o.max);
        const acceptance a = accept(d);
        if (!a.ok) {
            std::cout << "| " << in.name << " | out of memory |\n";
            continue;
        }
        const size_t all = a.starts.size();
        const replayed fastall = bestof<bintreefinder>(d, a.size, a.starts, all);
        // The reference's work is fixed: the searches at the token starts below refbytes.
        size_t refcount = 0;
        while (refcount < all && a.starts[refcount] < o.refbytes)
            ++refcount;
        const replayed ref = bestof<chainfinder>(d, a.size, a.starts, refcount);
        const replayed fastpart =
            refcount == all ? fastall : bestof<bintreefinder>(d, a.size, a.starts, refcount);
        const uint32_t covered = refcount < all ? a.starts[refcount] : a.size;

        // The reference compresses the longest accepted prefix of what it got through.
        uint32_t refsize = a.size;
        if (refcount < all) {
            refsize = 0;
            for (uint32_t s : a.endable)
                if (s <= covered)
                    refsize = s;
        }
        const childrun pf = spawnchild(i, finderkind::fast, a.size);
        const childrun pr = spawnchild(i, finderkind::reference, refsize);

        std::string refnote, note = in.name + ": " + in.source + ".";
        if (covered < a.size) {
            refnote = " *";
            note += " * The reference finder made the searches of the first " + std::to_string(covered) +
                    " bytes: the ratio compares both finders on those searches, and the "
                    "reference compressor ran on the first " + std::to_string(refsize) + " bytes.";
        }
        const double ratio = fastpart.time > 0 ? ref.time / fastpart.time : 0;
        std::cout << "| " << in.name << " | " << a.size << " | " << all << " | "
                  << fixed(mbps(covered, ref.time), 2) << refnote << " | "
                  << fixed(mbps(a.size, fastall.time), 2) << " | " << fixed(ratio, 1) << " | "
                  << (pr.ok ? fixed(mbps(refsize, pr.time), 2) + refnote : std::string("failed"))
                  << " | " << (pf.ok ? fixed(mbps(a.size, pf.time), 2) : std::string("failed"))
                  << " | " << fixed(pr.peakmib, 1) << " | " << fixed(pf.peakmib, 1) << " | "
                  << (a.size ? fixed((pf.peakmib - basefast.peakmib) * 1048576.0 /
                                         static_cast<double>(a.size), 2)
                             : std::string("-"))
                  << " |\n"
                  << std::flush;
        if (pf.ok && pf.status != "clean")
            note += " The fast compressor's run was " + pf.status + ".";
        if (pr.ok && pr.status != "clean")
            note += " The reference compressor's run was " + pr.status + ".";
        notes.push_back(note);
    }
    std::cout << "\n";
    for (const std::string& n : notes)
        std::cout << "- " << n << "\n";
    return 0;
}

}  // namespace
}  // namespace incpack::bench

int main(int argc, char** argv) {
    using namespace incpack::bench;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child")
        return childmain(std::strtoul(args[1].c_str(), nullptr, 10), args[2],
                         static_cast<uint32_t>(std::strtoul(args[3].c_str(), nullptr, 10)));
    options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasvalue = i + 1 < args.size();
        if (args[i] == "--max" && hasvalue)
            o.max = std::strtoull(args[++i].c_str(), nullptr, 10);
        else if (args[i] == "--refbytes" && hasvalue)
            o.refbytes = std::strtoull(args[++i].c_str(), nullptr, 10);
        else if (args[i] == "--only" && hasvalue)
            o.only = args[++i];
        else if (args[i] == "--dump" && hasvalue)
            o.dump = args[++i];
        else {
            std::cerr << "usage: incpack_bench [--max BYTES] [--refbytes BYTES] [--only NAME]\n"
                         "       incpack_bench --dump DIR [--max BYTES] [--only NAME]\n";
            return 2;
        }
    }
    o.max = std::min<size_t>(o.max, incpack::MAXPAYLOAD);
    return o.dump.empty() ? benchmain(o) : dumpmain(o);
}
