/*
 * Serves the benchmark inputs from one table that pairs each description with a function making
 * the bytes. inputs() copies out the descriptions and load() calls the function, both by table
 * position, so an index into inputs() is the index load() expects. Both tables are built on first
 * use and then kept.
 */
#include "bench/benchinputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "datagen/datagen.h"

namespace incpack::bench {

namespace {

namespace fs = std::filesystem;
using datagen::kind;

// Shared by the generated inputs; another value changes their bytes and makes earlier measurements
// incomparable.
constexpr uint32_t SEED = 20240611;

// Appends up to max - out.size() bytes of the file at path.
void appendfile(std::vector<uint8_t>& out, const fs::path& path, size_t max) {
    std::ifstream f(path, std::ios::binary);
    char buf[65536];
    while (out.size() < max && f) {
        // The cap stops exactly at max: 100000 bytes from a large file take reads of 65536 and
        // 34464. A short read at the end of the file ends the loop, and gcount() still counts its
        // bytes.
        f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, max - out.size())));
        out.insert(out.end(), buf, buf + f.gcount());
    }
}

// The committed corpus's files of one kind, one after the other, up to max bytes in all.
std::vector<uint8_t> corpus(std::initializer_list<const char*> names, size_t max) {
    std::vector<uint8_t> out;
    for (const char* name : names)
        appendfile(out, fs::path(INCPACK_CORPUS_DIR) / name, max);
    return out;
}

struct entry {
    inputinfo info;
    std::vector<uint8_t> (*make)(size_t max);
};

std::vector<uint8_t> text(size_t max) {
    return corpus({"licenses.txt", "gpl3.txt", "lgpl21.txt", "apache2.txt", "headers.h"}, max);
}

std::vector<uint8_t> executable(size_t max) { return corpus({"grep.elf", "sed.elf", "cat.elf"}, max); }

// The kind is a template argument because make is a plain function pointer, which has no room for
// a captured value.
template <kind k>
std::vector<uint8_t> generated(size_t max) {
    return datagen::make(k, max, SEED);
}

const std::vector<entry>& entries() {
    static const std::vector<entry> all = {
        {{"text", "bench/corpus: the licence texts, then the C headers"}, text},
        {{"executable", "bench/corpus: grep, sed and cat"}, executable},
        {{"audio", "16-bit PCM, two sines and noise"}, generated<kind::audio>},
        {{"random", "uniform bytes"}, generated<kind::random>},
        {{"all-equal", "one byte value"}, generated<kind::equal>},
        {{"two-letter", "'a' and 'b' at random"}, generated<kind::twoletter>},
        {{"period-3", "\"abc\" repeated, 1% random bytes"}, generated<kind::period3>},
        {{"near-runs", "runs of 'a', a random byte in 300"}, generated<kind::nearrun>},
    };
    return all;
}

}  // namespace

const std::vector<inputinfo>& inputs() {
    static const std::vector<inputinfo> all = [] {
        std::vector<inputinfo> v;
        for (const entry& e : entries())
            v.push_back(e.info);
        return v;
    }();
    return all;
}

std::vector<uint8_t> load(size_t index, size_t max) {
    // Covers an index past the table; the result is then empty, the same as for max = 0 with a
    // corpus input.
    if (index >= entries().size())
        return {};
    return entries()[index].make(max);
}

}  // namespace incpack::bench
