// The generators' exact bytes: tests pin outcomes on them and the benchmarks quote figures
// measured on them, so each one's output at a fixed size and seed is held to a checksum taken
// when it was written. A failure here means a generator changed, not that a test is wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datagen/datagen.h"

namespace incpack {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& v) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : v) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

struct pinned {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    uint64_t sum;
};

TEST(Datagen, EveryGeneratorKeepsItsBytes) {
    using datagen::kind;
    const pinned cases[] = {
        {"randombytes", [] { return datagen::randombytes(5000, 7); }, 0x847c6d0281a42a05},
        {"randombytes, 4 values", [] { return datagen::randombytes(5000, 7, 4); }, 0xb7ce70a8170d02d5},
        {"textbytes", [] { return datagen::textbytes(5000, 7); }, 0x4c1b13377a33634e},
        {"audiobytes", [] { return datagen::audiobytes(3000, 7); }, 0x0126c32aee535c64},
        {"imagebytes", [] { return datagen::imagebytes(64, 48, 7); }, 0x012fa5984b920ebc},
        {"letterwords", [] { return datagen::letterwords(5000, 7); }, 0x1050c11fecb91b02},
        {"runsbytes", [] { return datagen::runsbytes(5000, 7); }, 0x89e6bda6d8403f34},
        {"periodic", [] { return datagen::periodic(5000, 7, 2000, 7); }, 0xdffdc8454940c9b1},
        {"fibonacciword", [] { return datagen::fibonacciword(5000); }, 0x78d34b1ab5c06aa3},
        {"random", [] { return datagen::make(kind::random, 5001, 7); }, 0xc397ec4249f48ac3},
        {"two-letter", [] { return datagen::make(kind::twoletter, 5001, 7); }, 0x183671de30058ab4},
        {"four-letter", [] { return datagen::make(kind::fourletter, 5001, 7); }, 0x07ad78eea3608ddb},
        {"period-3", [] { return datagen::make(kind::period3, 5001, 7); }, 0xb40cad2244f7d188},
        {"all-equal", [] { return datagen::make(kind::equal, 5001, 7); }, 0x822bd81afc46625a},
        {"near-runs", [] { return datagen::make(kind::nearrun, 5001, 7); }, 0x77bfb0c53be2ad07},
        {"text", [] { return datagen::make(kind::text, 5001, 7); }, 0x2a3b84d8fdc73b61},
        {"audio", [] { return datagen::make(kind::audio, 5001, 7); }, 0xaf40e17665afac01},
        {"planned",
         [] {
             datagen::planned p(7);
             p.fresh(100).run(30).copy(50, 40).fresh(20).copy(3, 10);
             return p.data;
         },
         0x774cbe2f4d8feba3},
    };
    for (const pinned& c : cases)
        EXPECT_EQ(fnv1a(c.make()), c.sum) << c.name << " no longer gives the bytes it gave";
}

}  // namespace
}  // namespace incpack
