#include "bench/benchinputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "datagen/datagen.h"

namespace incpack::bench {

namespace {

namespace fs = std::filesystem;
using datagen::kind;

constexpr const char* LICENSES = "/usr/share/common-licenses";
constexpr const char* SHELL = "/usr/bin/bash";
constexpr uint32_t SEED = 20240611;

// Appends up to max - out.size() bytes of the file at path.
void appendfile(std::vector<uint8_t>& out, const fs::path& path, size_t max) {
    std::ifstream f(path, std::ios::binary);
    char buf[65536];
    while (out.size() < max && f) {
        f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, max - out.size())));
        out.insert(out.end(), buf, buf + f.gcount());
    }
}

// The licence texts in name order, each once (the short names are links to versions).
std::vector<fs::path> licensefiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(LICENSES, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool havelicenses() { return !licensefiles().empty(); }
bool haveshell() {
    std::error_code ec;
    return fs::is_regular_file(SHELL, ec);
}

struct entry {
    inputinfo info;
    std::vector<uint8_t> (*make)(size_t max);
};

std::vector<uint8_t> text(size_t max) {
    std::vector<uint8_t> out;
    for (const fs::path& p : licensefiles())
        appendfile(out, p, max);
    if (out.empty())
        return datagen::make(kind::text, max, SEED);
    return out;
}

std::vector<uint8_t> executable(size_t max) {
    std::vector<uint8_t> out;
    appendfile(out, haveshell() ? fs::path(SHELL) : fs::path("/proc/self/exe"), max);
    return out;
}

template <kind k>
std::vector<uint8_t> generated(size_t max) {
    return datagen::make(k, max, SEED);
}

const std::vector<entry>& entries() {
    static const std::vector<entry> all = {
        {{"text", havelicenses() ? std::string(LICENSES) + "/*" : "generated words"}, text},
        {{"executable", haveshell() ? SHELL : "this program"}, executable},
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
    if (index >= entries().size())
        return {};
    return entries()[index].make(max);
}

}  // namespace incpack::bench
