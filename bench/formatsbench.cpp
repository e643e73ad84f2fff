// incpack_formats: the sizes of format 1 (the default greedy parse and --best) and format 2 for
// the files named, one line each: "NAME BYTES FORMAT1 BEST FORMAT2 R SECONDS BESTSECONDS"
// (FORMAT1 is the data a consumer gets from the default run, the merged bytes plus the 2-byte
// start word, or "refused" when the coder cannot take the input; BEST the same for packbest,
// the code the command line's --best writes; FORMAT2 the data bytes, R included; SECONDS the
// time format 2 took to pack, BESTSECONDS the time of packbest).
//
//   incpack_formats FILE...
//   incpack_formats --dump DIR     writes the generated payloads (audio, image, random, and 1 MB
//                                  of equal bytes and of period-3 data with 1% noise) to DIR
//
// scripts/formats.sh runs it with the other compressors and prints bench/FORMATS.md's tables.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "driver/pack.h"
#include "driver/packplan.h"
#include "format2/pack2.h"

namespace {

bool dump(const std::string& dir) {
    struct gen {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::vector<gen> gens = {
        {"audio.wav", incpack::datagen::audiobytes(100000, 1)},
        {"image.pgm", incpack::datagen::imagebytes(448, 448, 2)},
        {"random.bin", incpack::datagen::randombytes(200000, 3)},
        {"equal.bin", incpack::datagen::make(incpack::datagen::kind::equal, 1u << 20, 4)},
        {"period3.bin", incpack::datagen::make(incpack::datagen::kind::period3, 1u << 20, 5)},
    };
    for (const gen& g : gens) {
        std::ofstream f(dir + "/" + g.name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(g.data.data()), static_cast<std::streamsize>(g.data.size()));
        if (!f) {
            std::cerr << "incpack_formats: cannot write " << dir << "/" << g.name << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--dump")
        return dump(args[1]) ? 0 : 1;
    if (args.empty() || args[0].starts_with("-")) {
        std::cerr << "usage: incpack_formats FILE... | --dump DIR\n";
        return 2;
    }
    for (const std::string& path : args) {
        std::ifstream f(path, std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        if (!f.good() && !f.eof()) {
            std::cerr << "incpack_formats: cannot read " << path << "\n";
            return 1;
        }
        const uint32_t n = static_cast<uint32_t>(data.size());
        std::ostringstream console;
        const incpack::packresult one = incpack::pack(data.data(), n, console);
        const auto b0 = std::chrono::steady_clock::now();
        const incpack::packresult best = incpack::packbest(data.data(), n);
        const double bestsecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
        const auto t0 = std::chrono::steady_clock::now();
        const incpack::pack2result two = incpack::pack2(data.data(), n);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!two.ok) {
            std::cerr << "incpack_formats: " << path << ": " << two.error << "\n";
            return 1;
        }
        const auto size1 = [](const incpack::packresult& r) {
            return r.status == incpack::packstatus::clean ? std::to_string(r.merged.size() + 2) : "refused";
        };
        std::printf("%s %u %s %s %zu %u %.3f %.3f\n", path.c_str(), n, size1(one).c_str(), size1(best).c_str(),
                    two.bytes.size(), two.r, secs, bestsecs);
    }
    return 0;
}
