// datagen: seeded generators of data, the same bytes on every machine, for the tests, the
// benchmarks and the fuzz targets (no fixture files for generated kinds of data).
//
// Every generator is a pure function of its arguments; a shorter n gives a different stream
// only where noted. Tests pin outcomes on these bytes and benchmarks quote figures measured on
// them, so a checksum test holds each generator's exact output fixed: change none of them.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace incpack::datagen {

// n bytes drawn uniformly from 0 .. alphabet - 1.
std::vector<uint8_t> randombytes(size_t n, uint32_t seed, uint32_t alphabet = 256);
// Text-like bytes: words of a small vocabulary, spaces, punctuation and line breaks.
std::vector<uint8_t> textbytes(size_t n, uint32_t seed);
// 16-bit mono PCM behind a WAV header: two sines and a little noise.
std::vector<uint8_t> audiobytes(size_t samples, uint32_t seed);
// An 8-bit grey PGM image: a diagonal gradient, a bright disc and a little noise.
std::vector<uint8_t> imagebytes(uint32_t width, uint32_t height, uint32_t seed);
// Text that repeats little: words of random letters, blanks, commas and line ends. 60000
// bytes of it parse into some 25000 tokens, well past the 16098 symbols after which the
// model's total passes 16385.
std::vector<uint8_t> letterwords(size_t n, uint32_t seed);
// Runs of equal bytes, 1 to 700 long.
std::vector<uint8_t> runsbytes(size_t n, uint32_t seed);
// A pattern of `period` random bytes repeated, each byte then replaced by a random one with a
// chance of noise / 1000000: every position has a match as long as the next noise allows.
std::vector<uint8_t> periodic(size_t n, uint32_t period, uint32_t noise, uint32_t seed);
// The first n bytes of the Fibonacci word over 'a' and 'b' (a, ab, aba, abaab, ..., each the
// one before followed by the one before that): not periodic, yet at almost every position
// repeating in long matches at many distances.
std::vector<uint8_t> fibonacciword(size_t n);

// Inputs that are hard (or plain) for a match finder.
enum class kind {
    random,      // uniform bytes: short chains, almost every token a literal
    twoletter,   // 'a' and 'b' at random: four keys, chains of a quarter of the window
    fourletter,  // four letters at random
    period3,     // "abc" repeated, 1% of the bytes replaced by a random byte
    equal,       // one byte value throughout: one chain of the whole window
    nearrun,     // runs of 'a' with a random byte in about every 300
    text,        // words of a small vocabulary with spaces, punctuation and line breaks
    audio,       // 16-bit little-endian PCM: a sine tone with a little noise
};
// Every kind, in the order above.
inline constexpr kind ALLKINDS[] = {kind::random, kind::twoletter, kind::fourletter, kind::period3,
                                    kind::equal, kind::nearrun, kind::text, kind::audio};

// The row name of a kind ("two-letter", "period-3+1%", ...).
const char* name(kind k);
// n bytes of kind k.
std::vector<uint8_t> make(kind k, size_t n, uint32_t seed);

// An input with its name, one row of a table of test cases.
struct dataset {
    std::string name;
    std::vector<uint8_t> bytes;
};
// n bytes of each kind listed (all with the same seed), named after their kinds, in order.
std::vector<dataset> datasets(std::span<const kind> kinds, size_t n, uint32_t seed);

// Builds data piece by piece where no pair of adjacent bytes repeats except inside the copies
// asked for, so the greedy parse finds exactly the matches planned.
class planned {
public:
    explicit planned(uint32_t seed) : rng(seed) {}
    // n fresh bytes, each making a pair not seen before.
    planned& fresh(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            for (;;) {
                const uint8_t b = static_cast<uint8_t>(rng());
                if (!data.empty() && pairs.count(key(data.back(), b)))
                    continue;
                push(b);
                break;
            }
        }
        return *this;
    }
    // n equal bytes: a run costs few tokens, and its byte makes a new pair with the one before.
    planned& run(size_t n) {
        fresh(1);
        for (size_t i = 1; i < n; ++i)
            push(data.back());
        return *this;
    }
    // len bytes copied from dist back (dist <= bytes so far). The byte before the copy is
    // chosen again if its pair with the copy's first byte was seen, and the fresh bytes that
    // follow cannot extend the copy (their pair with its last byte was seen at the source).
    planned& copy(uint32_t dist, size_t len) {
        const size_t src = data.size() - dist;
        if (data.size() >= 2 && pairs.count(key(data.back(), data[src]))) {
            pairs.erase(key(data[data.size() - 2], data.back()));
            for (;;) {
                const uint8_t b = static_cast<uint8_t>(rng());
                const uint8_t first = src == data.size() - 1 ? b : data[src];
                if (pairs.count(key(data[data.size() - 2], b)) || pairs.count(key(b, first)))
                    continue;
                data.back() = b;
                pairs.insert(key(data[data.size() - 2], b));
                break;
            }
        }
        for (size_t i = 0; i < len; ++i)
            push(data[data.size() - dist]);
        return *this;
    }
    std::vector<uint8_t> data;

private:
    static uint32_t key(uint8_t a, uint8_t b) { return a * 256u + b; }
    void push(uint8_t b) {
        if (!data.empty())
            pairs.insert(key(data.back(), b));
        data.push_back(b);
    }
    std::mt19937 rng;
    std::set<uint32_t> pairs;
};

}  // namespace incpack::datagen
