// Seeded inputs that are hard (or plain) for a match finder, the same bytes on every machine:
// the finder tests and the benchmark draw their generated data from here.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace incpack::finderdata {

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

inline const char* name(kind k) {
    switch (k) {
    case kind::random: return "random";
    case kind::twoletter: return "two-letter";
    case kind::fourletter: return "four-letter";
    case kind::period3: return "period-3+1%";
    case kind::equal: return "all-equal";
    case kind::nearrun: return "near-runs";
    case kind::text: return "text";
    case kind::audio: return "audio";
    }
    return "?";
}

inline std::vector<uint8_t> make(kind k, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(n);
    auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
    switch (k) {
    case kind::random:
        for (auto& b : d)
            b = byte();
        break;
    case kind::twoletter:
        for (auto& b : d)
            b = static_cast<uint8_t>('a' + (rng() & 1));
        break;
    case kind::fourletter:
        for (auto& b : d)
            b = static_cast<uint8_t>("acgt"[rng() & 3]);
        break;
    case kind::period3:
        for (size_t i = 0; i < n; ++i)
            d[i] = rng() % 100 == 0 ? byte() : static_cast<uint8_t>("abc"[i % 3]);
        break;
    case kind::equal:
        for (auto& b : d)
            b = 0x55;
        break;
    case kind::nearrun:
        for (auto& b : d)
            b = rng() % 300 == 0 ? byte() : static_cast<uint8_t>('a');
        break;
    case kind::text: {
        static const char* const words[] = {
            "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with",
            "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
            "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
            "can", "her", "has", "there", "been", "if", "more", "when", "will", "would", "who",
            "so", "no", "window", "distance", "length", "token", "literal", "match", "symbol",
            "stream", "decoder", "model", "coder", "counts", "program", "license", "software"};
        std::string s;
        s.reserve(n + 16);
        while (s.size() < n) {
            s += words[rng() % (sizeof words / sizeof *words)];
            const uint32_t r = rng() % 24;
            s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
        }
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(s[i]);
        break;
    }
    case kind::audio: {
        // The noise is drawn from the generator directly, so the bytes do not depend on the
        // standard library's distributions.
        for (size_t i = 0; i + 1 < n; i += 2) {
            const double t = static_cast<double>(i / 2) / 44100.0;
            const double v = 8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * t) +
                             3000.0 * std::sin(2 * 3.14159265358979 * 660.0 * t);
            const int noise = static_cast<int>(rng() % 601) - 300;
            const auto sample = static_cast<int16_t>(std::lround(v) + noise);
            const auto u = static_cast<uint16_t>(sample);
            d[i] = static_cast<uint8_t>(u & 0xFF);
            d[i + 1] = static_cast<uint8_t>(u >> 8);
        }
        if (n % 2)
            d[n - 1] = 0;
        break;
    }
    }
    return d;
}

}  // namespace incpack::finderdata
