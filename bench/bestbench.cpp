// incpack_bestbench: the greedy parse against the best parse (bestplan) of format 1, on the
// files named and on generated audio and an image (datagen, fixed seeds). It is a program of
// its own and not a test: scripts/best.sh runs it and prints bench/BEST.md's table.
//
// Every input is measured in a child process, so that the child's peak resident memory is the
// one of that input alone (the "base" child does nothing). The greedy column is the default
// run's code (pack(): the greedy parse, steered where the coder cannot take a symbol of it),
// the best column packbest's result, the code the command line's --best writes. Sizes are what a consumer gets: the merged bytes plus the
// 2-byte start word; when the coder takes no plan (an empty interval late in a long stream),
// the size is the adaptive model's ideal length of the plan (greedy or smallest), marked with a
// star.
// Times are wall-clock seconds from the data in memory to the merged bytes (parse, coding and
// self-check; the best parse's greedy parse included), the fastest of --runs runs.
//
// Usage: incpack_bestbench [--runs N] [--dump DIR] FILE...
//        incpack_bestbench --repeats [--runs N] FILE...
// Output: a header line, then per input one tab-separated line: name, bytes, greedy bytes,
// greedy seconds, best bytes, best seconds, the best parse's child's peak above the base
// child's in MiB and in bytes per input byte, the default run's child's peak above the base
// child's in MiB, and what the best parse's peak adds to the default run's, in bytes per
// input byte. --dump writes each input to DIR/NAME and ends.
// --repeats measures long repeats instead: the best parse's time per input byte on 512 KiB and
// 4 MiB of period-7 data with 0.2% noise and on a 4 MiB Fibonacci word, against its time per
// byte on 512 KiB of text (the FILEs joined, and again from the start, to 512 KiB): a Markdown
// table, then one line with the largest ratio.
// A progress line goes to standard error while the best parse runs, when it is a terminal.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "driver/pack.h"
#include "driver/packplan.h"
#include "driver/progress.h"
#include "lz/bestparse.h"
#include "lz/greedyplan.h"

namespace incpack::bench {
namespace {

using clock = std::chrono::steady_clock;

using input = datagen::dataset;

constexpr uint32_t SEED = 20240611;

// The files named, each under its file name.
std::vector<input> readfiles(const std::vector<std::string>& files, bool& ok) {
    std::vector<input> all;
    ok = true;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "incpack_bestbench: cannot read %s\n", f.c_str());
            ok = false;
            return all;
        }
        all.push_back({std::filesystem::path(f).filename().string(),
                       {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    return all;
}

// The files named, then the generated audio and image.
std::vector<input> inputs(const std::vector<std::string>& files, bool& ok) {
    std::vector<input> all = readfiles(files, ok);
    if (!ok)
        return all;
    all.push_back({"audio.wav", datagen::audiobytes(32768, SEED)});
    all.push_back({"image.pgm", datagen::imagebytes(256, 256, SEED)});
    return all;
}

// The size of a coded result as a consumer gets it (the merged bytes and the start word); when
// the coder refused, the ideal size of the plan, with a star.
template <class F>
std::string sizeof_(const input& in, const packresult& r, F&& plan) {
    if (r.status == packstatus::clean)
        return std::to_string(r.merged.size() + 2);
    const plansize s = measureplan(in.bytes.data(), static_cast<uint32_t>(in.bytes.size()), plan());
    return std::to_string(static_cast<long>(std::ceil(s.bits / 8)) + 2) + "*";
}

template <class F>
double fastest(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
    }
    return best;
}

// Runs f in a child and returns its peak resident memory in KiB (0 on failure); the child's
// standard output is the parent's.
template <class F>
long inchild(F&& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    if (pid < 0)
        return 0;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return ru.ru_maxrss;
}

bestoptions options() {
    bestoptions o;
    o.progress = terminalprogress();
    return o;
}

// The long repeats' table (--repeats): text first, the ratio of each time per byte to its.
int repeats(const std::vector<std::string>& files, int runs) {
    constexpr size_t TEXT = 512 * 1024, LONG = 4 * 1024 * 1024;
    bool ok = false;
    std::vector<uint8_t> text;
    for (const input& in : readfiles(files, ok))
        text.insert(text.end(), in.bytes.begin(), in.bytes.end());
    if (!ok || text.empty())
        return 1;
    for (size_t i = 0; text.size() < TEXT; ++i)
        text.push_back(text[i]);
    text.resize(TEXT);
    const std::vector<input> all = {
        {"text (corpus)", text},
        {"period-7, 0.2% noise", datagen::periodic(TEXT, 7, 2000, SEED)},
        {"period-7, 0.2% noise", datagen::periodic(LONG, 7, 2000, SEED)},
        {"Fibonacci word", datagen::fibonacciword(LONG)},
    };
    std::printf("| input | bytes | greedy | --best | --best s | us per byte | per byte / text's |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    double textper = 0, worst = 0;
    for (const input& in : all) {
        const uint8_t* d = in.bytes.data();
        const uint32_t n = static_cast<uint32_t>(in.bytes.size());
        std::ostringstream console;
        const packresult greedy = pack(d, n, console);
        packresult best;
        const double secs = fastest(runs, [&] { best = packbest(d, n, options()); });
        clearprogress();
        const double per = secs / n * 1e6;
        if (textper == 0)
            textper = per;
        else
            worst = std::max(worst, per / textper);
        std::printf("| %s | %u | %s | %s | %.2f | %.2f | %.2f |\n", in.name.c_str(), n,
                    sizeof_(in, greedy, [&] { return greedyplan(d, n); }).c_str(),
                    sizeof_(in, best, [&] { return bestplan(d, n); }).c_str(), secs, per, per / textper);
        std::fflush(stdout);
    }
    std::printf("\n- long repeats: --best's time per byte at most %.2f times its time per byte on text\n", worst);
    return 0;
}

}  // namespace
}  // namespace incpack::bench

int main(int argc, char** argv) {
    using namespace incpack;
    using namespace incpack::bench;
    int runs = 1;
    bool longrepeats = false;
    std::string dump;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dump" && i + 1 < argc) {
            dump = argv[++i];
        } else if (a == "--repeats") {
            longrepeats = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "usage: incpack_bestbench [--runs N] [--dump DIR | --repeats] FILE...\n");
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (longrepeats)
        return repeats(files, runs);
    bool ok = false;
    const std::vector<input> all = inputs(files, ok);
    if (!ok)
        return 1;
    if (!dump.empty()) {
        for (const input& in : all) {
            std::ofstream out(std::filesystem::path(dump) / in.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(in.bytes.data()),
                      static_cast<std::streamsize>(in.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "incpack_bestbench: cannot write %s/%s\n", dump.c_str(), in.name.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::printf("name\tbytes\tgreedy\tgreedy_s\tbest\tbest_s\tmemory_MiB\tbytes_per_byte\tdefault_MiB"
                "\tadded_per_byte\n");
    for (const input& in : all) {
        const uint8_t* d = in.bytes.data();
        const uint32_t n = static_cast<uint32_t>(in.bytes.size());
        const long base = inchild([] {});
        // The default run and the best parse each in a child of its own, so that each peak is
        // the one of that run alone.
        const long defaultpeak = inchild([&] {
            packresult greedy;
            const double gs = fastest(runs, [&] {
                std::ostringstream console;
                greedy = pack(d, n, console);
            });
            std::printf("%s\t%u\t%s\t%.3f", in.name.c_str(), n,
                        sizeof_(in, greedy, [&] { return greedyplan(d, n); }).c_str(), gs);
        });
        const long peak = inchild([&] {
            packresult best;
            const double bs = fastest(runs, [&] { best = packbest(d, n, options()); });
            clearprogress();
            std::printf("\t%s\t%.3f", sizeof_(in, best, [&] { return bestplan(d, n); }).c_str(), bs);
        });
        const double per = n ? 1024.0 / n : 0.0;
        std::printf("\t%.1f\t%.1f\t%.1f\t%.1f\n", (peak - base) / 1024.0, (peak - base) * per,
                    (defaultpeak - base) / 1024.0, (peak - defaultpeak) * per);
    }
    return 0;
}
