// Seeded generators of test data: no fixture files, the same bytes on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace incpack::testing {

inline std::vector<uint8_t> randombytes(size_t n, uint32_t seed, uint32_t alphabet = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng() % alphabet);
    return v;
}

// Text-like bytes: words of a small vocabulary, spaces, punctuation and line breaks.
inline std::vector<uint8_t> textbytes(size_t n, uint32_t seed) {
    static const char* const words[] = {
        "the", "data", "file", "is", "packed", "into", "an", "include", "for", "small", "programs",
        "each", "token", "a", "literal", "or", "match", "of", "bytes", "that", "came", "before",
        "window", "distance", "length", "coder", "model", "counts", "grow", "with", "every",
        "symbol", "and", "bits", "stream", "merged", "decoder", "reads", "them", "back", "in",
        "order", "compression", "verify", "output", "header", "dropped", "assembler", "label"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % (sizeof words / sizeof *words)];
        const uint32_t r = rng() % 20;
        s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    s.resize(n);
    return {s.begin(), s.end()};
}

// 16-bit mono PCM behind a WAV header: two sines and a little noise.
inline std::vector<uint8_t> audiobytes(size_t samples, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    const uint32_t bytes = static_cast<uint32_t>(samples * 2);
    for (char c : std::string("RIFF"))
        v.push_back(static_cast<uint8_t>(c));
    put32(36 + bytes);
    for (char c : std::string("WAVEfmt "))
        v.push_back(static_cast<uint8_t>(c));
    put32(16);
    put32(0x00010001);  // PCM, one channel
    put32(22050);
    put32(44100);
    put32(0x00100002);  // block align 2, 16 bits
    for (char c : std::string("data"))
        v.push_back(static_cast<uint8_t>(c));
    put32(bytes);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 22050.0;
        const double x = 9000.0 * std::sin(2 * 3.14159265 * 440.0 * t) +
                         3000.0 * std::sin(2 * 3.14159265 * 660.0 * t) + static_cast<double>(rng() % 64) - 32.0;
        const int16_t sample = static_cast<int16_t>(x);
        v.push_back(static_cast<uint8_t>(sample & 0xFF));
        v.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
    return v;
}

// An 8-bit grey PGM image: a diagonal gradient, a bright disc and a little noise.
inline std::vector<uint8_t> imagebytes(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> v(head.begin(), head.end());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const int dx = static_cast<int>(x) - static_cast<int>(width / 2);
            const int dy = static_cast<int>(y) - static_cast<int>(height / 2);
            int g = static_cast<int>((x + y) * 255 / (width + height));
            if (dx * dx + dy * dy < static_cast<int>(width * width / 16))
                g = 230;
            g += static_cast<int>(rng() % 5) - 2;
            v.push_back(static_cast<uint8_t>(std::clamp(g, 0, 255)));
        }
    return v;
}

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

}  // namespace incpack::testing
