// incpack_f2limits: format 2's packer on large inputs of the kinds that stress its search,
// each packed by pack2 in a child process of its own that reads its own peak resident memory
// (VmHWM), so the figure is the packing's alone. Prints a Markdown table: the data bytes, the
// time, the time over the text's of the same size, the peak in MiB and in bytes per input
// byte (the whole process, the input included), and what the packing added to the process at
// rest with its input.
//
//   incpack_f2limits [SIZE...]      sizes in bytes (default 4194304)
//   incpack_f2limits --dump DIR N   writes each input of N bytes to DIR (for scripts/format2.sh)
//
// The inputs: random 'a' and 'b' (datagen's two-letter), random bytes, 7 random bytes repeated
// with 0.2% of the bytes replaced by random ones, and bench/corpus's texts and C headers one
// after the other, repeated.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/benchinputs.h"
#include "bench/childrun.h"
#include "datagen/datagen.h"
#include "format2/pack2.h"


namespace incpack::bench {
namespace {

const char* const KINDS[] = {"text repeated", "random a/b", "random bytes", "period-7+0.2%"};
const char* const FILES[] = {"text-repeated", "random-ab", "random-bytes", "period-7"};  // of --dump

std::vector<uint8_t> makeinput(const std::string& kind, size_t n) {
    if (kind == "random a/b")
        return datagen::make(datagen::kind::twoletter, n, 21);
    if (kind == "random bytes")
        return datagen::randombytes(n, 22);
    if (kind == "period-7+0.2%") {
        std::mt19937 rng(23);
        uint8_t pattern[7];
        for (uint8_t& b : pattern)
            b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> d(n);
        for (size_t i = 0; i < n; ++i)
            d[i] = rng() % 500 == 0 ? static_cast<uint8_t>(rng()) : pattern[i % 7];
        return d;
    }
    // The text input of the benchmarks (the corpus's texts and headers), repeated.
    const std::vector<uint8_t> once = load(0, size_t{1} << 30);
    std::vector<uint8_t> d;
    d.reserve(n);
    while (d.size() < n)
        d.insert(d.end(), once.begin(), once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), n - d.size())));
    return d;
}

// The child: packs one input and prints "bytes seconds peakkib restkib".
int child(const std::string& kind, size_t n) {
    const std::vector<uint8_t> d = makeinput(kind, n);
    const long rest = residentkib();
    const auto t0 = std::chrono::steady_clock::now();
    const pack2result r = pack2(d.data(), static_cast<uint32_t>(d.size()));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok) {
        std::fprintf(stderr, "incpack_f2limits: %s: %s\n", kind.c_str(), r.error.c_str());
        return 1;
    }
    std::printf("%zu %.3f %ld %ld\n", r.bytes.size(), secs, peakkib(), rest);
    return 0;
}

struct result {
    bool ok = false;
    size_t bytes = 0;
    double secs = 0;
    long peak = 0, rest = 0;
};

result spawn(const std::string& kind, size_t n) {
    result res;
    std::string out;
    res.ok = runself({"incpack_f2limits", "--child", kind, std::to_string(n)}, out) &&
             std::sscanf(out.c_str(), "%zu %lf %ld %ld", &res.bytes, &res.secs, &res.peak, &res.rest) == 4;
    return res;
}

}  // namespace
}  // namespace incpack::bench

int main(int argc, char** argv) {
    using namespace incpack::bench;
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc == 4 && std::string(argv[1]) == "--dump") {
        for (size_t i = 0; i < std::size(KINDS); ++i) {
            const std::vector<uint8_t> d = makeinput(KINDS[i], std::strtoull(argv[3], nullptr, 10));
            const std::string name = FILES[i];
            std::ofstream f(std::string(argv[2]) + "/" + name, std::ios::binary);
            f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
            if (!f) {
                std::fprintf(stderr, "incpack_f2limits: cannot write %s/%s\n", argv[2], name.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes.push_back(size_t{4} << 20);
    std::printf("| input | bytes | data bytes | seconds | s over text's | peak MiB | peak B/byte | added B/byte |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    int failed = 0;
    for (const size_t n : sizes) {
        double text = 0;
        for (const char* kind : KINDS) {
            const result r = spawn(kind, n);
            if (!r.ok) {
                std::printf("| %s | %zu | failed | | | | | |\n", kind, n);
                ++failed;
                continue;
            }
            if (text == 0)
                text = r.secs;  // the text comes first
            const double nn = static_cast<double>(n);
            std::printf("| %s | %zu | %zu | %.2f | %.2f | %.1f | %.1f | %.1f |\n", kind, n, r.bytes, r.secs,
                        r.secs / text, r.peak / 1024.0, r.peak * 1024.0 / nn, (r.peak - r.rest) * 1024.0 / nn);
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
