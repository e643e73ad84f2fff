#include "datagen/datagen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace incpack::datagen {

// The alphabet must not be 0, as it is the divisor; above 256 the cast keeps just the low 8 bits
// of the remainder.
std::vector<uint8_t> randombytes(size_t n, uint32_t seed, uint32_t alphabet) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng() % alphabet);
    return v;
}

std::vector<uint8_t> textbytes(size_t n, uint32_t seed) {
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
        // One draw picks the separator: 1 in 20 ends a line, 1 in 20 is a comma, the other 18 give
        // a blank.
        const uint32_t r = rng() % 20;
        s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    // The loop can overshoot, so the last word or separator may be cut short.
    s.resize(n);
    return {s.begin(), s.end()};
}

std::vector<uint8_t> audiobytes(size_t samples, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    // WAV fields are little-endian, so the lowest byte goes first whatever the host's byte order.
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    const uint32_t bytes = static_cast<uint32_t>(samples * 2);
    for (char c : std::string("RIFF"))
        v.push_back(static_cast<uint8_t>(c));
    // The RIFF size leaves out its own 8 leading bytes: the header is 44 bytes, hence 36 plus the
    // samples. 100000 samples give 200000 data bytes and a size of 200036.
    put32(36 + bytes);
    for (char c : std::string("WAVEfmt "))
        v.push_back(static_cast<uint8_t>(c));
    put32(16);
    // Two 16-bit fields in one call; the low half is written first.
    put32(0x00010001);  // PCM, one channel
    put32(22050);
    // Byte rate: 22050 samples of 2 bytes each.
    put32(44100);
    put32(0x00100002);  // block align 2, 16 bits
    for (char c : std::string("data"))
        v.push_back(static_cast<uint8_t>(c));
    put32(bytes);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 22050.0;
        // The peak is at most 9000 + 3000 + 32 = 12032, so the cast to 16 bits cannot overflow.
        const double x = 9000.0 * std::sin(2 * 3.14159265 * 440.0 * t) +
                         3000.0 * std::sin(2 * 3.14159265 * 660.0 * t) + static_cast<double>(rng() % 64) - 32.0;
        const int16_t sample = static_cast<int16_t>(x);
        v.push_back(static_cast<uint8_t>(sample & 0xFF));
        v.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
    return v;
}

std::vector<uint8_t> imagebytes(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> v(head.begin(), head.end());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const int dx = static_cast<int>(x) - static_cast<int>(width / 2);
            const int dy = static_cast<int>(y) - static_cast<int>(height / 2);
            int g = static_cast<int>((x + y) * 255 / (width + height));
            // The disc's radius is a quarter of the width, whatever the height: for width 448 the
            // limit is 12544, or 112 squared.
            if (dx * dx + dy * dy < static_cast<int>(width * width / 16))
                g = 230;
            // Noise of -2 to 2 can leave the byte range at the dark corner, where 0 - 2 would wrap
            // to 254 without the clamp.
            g += static_cast<int>(rng() % 5) - 2;
            v.push_back(static_cast<uint8_t>(std::clamp(g, 0, 255)));
        }
    return v;
}

std::vector<uint8_t> letterwords(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        // Words are 2 to 8 letters long, each letter a draw of its own.
        const uint32_t k = 2 + rng() % 7;
        for (uint32_t i = 0; i < k; ++i)
            s += static_cast<char>('a' + rng() % 26);
        const uint32_t r = rng() % 12;
        s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    s.resize(n);
    return {s.begin(), s.end()};
}

std::vector<uint8_t> runsbytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        // The value is drawn before the length, in a separate statement, which fixes the order of
        // the two draws. Neighbouring runs may draw the same value and so join into a longer one.
        const uint8_t b = static_cast<uint8_t>(rng());
        v.insert(v.end(), 1 + rng() % 700, b);
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> periodic(size_t n, uint32_t period, uint32_t noise, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> pattern(std::max(period, 1u));
    for (auto& b : pattern)
        b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = pattern[i % pattern.size()];
        if (rng() % 1000000 < noise)
            v[i] = static_cast<uint8_t>(rng());
    }
    return v;
}

std::vector<uint8_t> fibonacciword(size_t n) {
    // Word k + 1 is word k followed by word k - 1, so word k + 1 starts with word k: the first
    // n bytes of any long enough word are the answer. The substitution a -> ab, b -> a makes
    // each word from the one before.
    std::vector<uint8_t> w = {'a'};
    while (w.size() < n) {
        std::vector<uint8_t> next;
        next.reserve(w.size() * 2);
        for (uint8_t c : w) {
            next.push_back('a');
            if (c == 'a')
                next.push_back('b');
        }
        w.swap(next);
    }
    w.resize(n);
    return w;
}

const char* name(kind k) {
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
    // Reached just for a value outside the enumeration.
    return "?";
}

std::vector<uint8_t> make(kind k, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(n);
    auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
    switch (k) {
    // Gives the same bytes as randombytes with its default alphabet and the same seed.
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
    // The letter comes from the index, so a replaced byte does not shift the phase: index 4 is 'b'
    // whatever came before. A hit costs a second draw for the new byte.
    case kind::period3:
        for (size_t i = 0; i < n; ++i)
            d[i] = rng() % 100 == 0 ? byte() : static_cast<uint8_t>("abc"[i % 3]);
        break;
    // Draws nothing, so the seed has no effect here.
    case kind::equal:
        for (auto& b : d)
            b = 0x55;
        break;
    case kind::nearrun:
        for (auto& b : d)
            b = rng() % 300 == 0 ? byte() : static_cast<uint8_t>('a');
        break;
    // A different vocabulary and separator rate from textbytes, so the two give different data for
    // one seed.
    case kind::text: {
        static const char* const words[] = {
            "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with",
            "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
            "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
            "can", "her", "has", "there", "been", "if", "more", "when", "will", "would", "who",
            "so", "no", "window", "distance", "length", "token", "literal", "match", "symbol",
            "stream", "decoder", "model", "coder", "counts", "program", "license", "software"};
        std::string s;
        // The last append overshoots n by less than 16 bytes, so the string never has to grow
        // again.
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
    // Bare samples without a header, at 44100 per second.
    case kind::audio: {
        // The noise is drawn from the generator directly, so the bytes do not depend on the
        // standard library's distributions.
        for (size_t i = 0; i + 1 < n; i += 2) {
            const double t = static_cast<double>(i / 2) / 44100.0;
            const double v = 8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * t) +
                             3000.0 * std::sin(2 * 3.14159265358979 * 660.0 * t);
            const int noise = static_cast<int>(rng() % 601) - 300;
            // The sum stays within 11300 either way, inside the 16-bit range.
            const auto sample = static_cast<int16_t>(std::lround(v) + noise);
            const auto u = static_cast<uint16_t>(sample);
            d[i] = static_cast<uint8_t>(u & 0xFF);
            d[i + 1] = static_cast<uint8_t>(u >> 8);
        }
        // The loop writes whole samples: n = 5 fills bytes 0 to 3 and leaves byte 4 as the zero
        // pad.
        if (n % 2)
            d[n - 1] = 0;
        break;
    }
    }
    return d;
}

std::vector<dataset> datasets(std::span<const kind> kinds, size_t n, uint32_t seed) {
    std::vector<dataset> all;
    for (const kind k : kinds)
        all.push_back({name(k), make(k, n, seed)});
    return all;
}

}  // namespace incpack::datagen
