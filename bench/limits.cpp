// incpack_limits: which inputs the coder can code, with the plain greedy parse and with the
// steered one (lz/steer.h), per kind of data. Every steered output is decoded again by the
// library's decoder and compared with the input.
//
// The set (all of it fixed: seeded generators and slices of the committed corpus):
//   - random bytes of 40, 64, 100, 125 and 130 KB (1 KB = 1000 bytes), 12 seeds each;
//   - text prefixes of 100 to 500 KB: the corpus's text files joined in a fixed order and
//     repeated, cut at 10 offsets for each of 4 lengths;
//   - executable prefixes likewise, from the corpus's ELF files;
//   - inputs the greedy parse refuses at the end symbol: random bytes of 33000 to 36000 bytes
//     (all literals but a few) whose greedy parse fails at SYM_END, the first 12 found
//     (every size tried in steps of 7 bytes).
//
// Usage: incpack_limits CORPUSDIR [--quick]   (--quick: 3 inputs per row)
// Prints one Markdown table row per kind: inputs, how many the greedy parse codes, how many the
// steered parse codes, the steered refusals by cause (no parse found by the bounded search; more
// tokens than the total can count), the searches (symbols steered around) in all, the most
// alternatives one input tried, and the slowest whole pack (both phases) in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bits/bitstream.h"
#include "datagen/datagen.h"
#include "decoders/refdecoder.h"
#include "driver/pack.h"
#include "format/alphabet.h"
#include "lz/greedyplan.h"
#include "lz/parse.h"
#include "lz/steer.h"

namespace {

using namespace incpack;

struct outcome {
    parseresult greedy;
    bool steered = false;
    bool exact = false;
    steerresult s;
    double seconds = 0;
};

// The greedy parse alone, then the whole compressor (steered parse and self-check), whose
// output the reference decoder must turn back into the input.
outcome measure(const std::vector<uint8_t>& d) {
    outcome o;
    o.greedy = greedyparse(d.data(), static_cast<uint32_t>(d.size()));
    const uint32_t n = static_cast<uint32_t>(d.size());
    std::ostringstream console;
    bitstream code, extra, merged;
    const auto t0 = std::chrono::steady_clock::now();
    const packresult p = pack(d.data(), n, console, {code, extra, merged});
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.s = p.steer;
    o.steered = p.status == packstatus::clean;
    if (p.status == packstatus::refused)
        std::fprintf(stderr, "refused (%u bytes): %s\n", n, describe(p.steer, n).c_str());
    if (o.steered) {
        const decoderesult r = decodeinc(p.start, p.merged.data(), static_cast<uint32_t>(p.merged.size()));
        o.exact = r.status == decodestatus::ok && r.data == d;
    }
    return o;
}

std::vector<uint8_t> readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The files joined in order and repeated until `size` bytes from `offset` exist.
std::vector<uint8_t> slice(const std::vector<uint8_t>& joined, size_t offset, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    size_t i = offset % joined.size();
    while (out.size() < size) {
        out.push_back(joined[i]);
        i = (i + 1) % joined.size();
    }
    return out;
}

struct row {
    std::string kind;
    uint32_t inputs = 0, greedy = 0, steered = 0, exact = 0, searches = 0, attempts = 0;
    uint32_t noparse = 0, budget = 0;  // refusals by cause
    double slowest = 0;
    void add(const outcome& o) {
        ++inputs;
        greedy += o.greedy.ok;
        steered += o.steered;
        exact += o.exact;
        searches += o.s.refusals;
        noparse += o.s.cause == steercause::emptyinterval;
        budget += o.s.cause == steercause::tokenbudget;
        attempts = std::max(attempts, o.s.attempts);
        slowest = std::max(slowest, o.seconds);
    }
    void print() const {
        std::printf("| %s | %u | %u | %u | %u | %u | %u | %u | %.3f |\n", kind.c_str(), inputs, greedy,
                    steered, noparse, budget, searches, attempts, slowest);
        if (exact != steered)
            std::printf("| %s: %u steered outputs did not decode exactly |\n", kind.c_str(), steered - exact);
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: incpack_limits CORPUSDIR [--quick]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    const uint32_t seeds = quick ? 3 : 12;

    std::printf("| kind | inputs | greedy codes | steered codes | refused: no parse found | refused: token "
                "budget | searches | most alternatives | slowest run s |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool bad = false;
    for (uint32_t kb : {40u, 64u, 100u, 125u, 130u}) {
        row r{"random " + std::to_string(kb) + " KB"};
        for (uint32_t seed = 1; seed <= seeds; ++seed)
            r.add(measure(datagen::randombytes(size_t{kb} * 1000, seed)));
        r.print();
        bad |= r.exact != r.inputs;
    }
    const struct {
        const char* kind;
        std::vector<const char*> files;
    } sets[] = {
        {"text 100-500 KB", {"licenses.txt", "gpl3.txt", "headers.h", "lgpl21.txt", "apache2.txt"}},
        {"executable 100-500 KB", {"grep.elf", "sed.elf", "cat.elf"}},
    };
    for (const auto& s : sets) {
        std::vector<uint8_t> joined;
        for (const char* f : s.files) {
            const std::vector<uint8_t> b = readfile(dir + "/" + f);
            if (b.empty()) {
                std::fprintf(stderr, "incpack_limits: cannot read %s/%s\n", dir.c_str(), f);
                return 1;
            }
            joined.insert(joined.end(), b.begin(), b.end());
        }
        row r{s.kind};
        const uint32_t offsets = quick ? 1 : 10;
        for (uint32_t size : {100000u, 200000u, 350000u, 500000u})
            for (uint32_t k = 0; k < offsets; ++k)
                r.add(measure(slice(joined, size_t{k} * 37813, size)));
        r.print();
    }
    {
        row r{"greedy refused at the end"};
        for (uint32_t n = 33000; r.inputs < seeds && n < 36000; n += 7) {
            const std::vector<uint8_t> d = datagen::randombytes(n, 5);
            const parseresult g = greedyparse(d.data(), static_cast<uint32_t>(d.size()));
            if (g.ok || g.pos != n)  // coded, or refused before the end symbol
                continue;
            r.add(measure(d));
        }
        r.print();
        bad |= r.exact != r.inputs;
    }
    return bad ? 1 : 0;
}
