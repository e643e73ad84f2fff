// Format 2's binary coder: the encoder, which holds a carry in one byte and a count of 0xFF
// bytes, writes exactly the bits of a plain encoder that keeps every settled bit and runs each
// carry back through them; the decoder reads the decisions back, with zeros and with ones after
// the code; on streams made to carry far (probabilities near their ends, long runs of one bit).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "format2/coder2.h"

namespace incpack {
namespace {

// The plain encoder: low's bits as they settle, one element each, a carry run back through them.
class plainencoder {
public:
    void bit(uint32_t p, uint32_t b) {
        while (range < F2TOP)
            shift();
        const uint32_t split = f2split(range, p);
        if (b) {
            range = split;
            return;
        }
        add(split);
        range -= split;
    }
    std::vector<uint8_t> finish() {
        uint32_t m = 15, a = 0;
        for (;; --m) {
            a = (0u - low) & ((1u << m) - 1);
            if (a + (1u << m) <= range || m == 0)
                break;
        }
        add(a);
        const uint64_t total = shifts > m ? shifts - m : 0;
        for (int i = 0; i < 16; ++i)
            shift();
        std::vector<uint8_t> out((total + 7) / 8, 0);
        for (uint64_t j = 0; j < total; ++j)
            out[j / 8] = static_cast<uint8_t>(out[j / 8] | settled[j] << (j % 8));
        return out;
    }

private:
    void add(uint32_t v) {
        low += v;
        if (low >= 0x10000) {
            low -= 0x10000;
            size_t j = settled.size();
            while (j > 0 && settled[j - 1])
                settled[--j] = 0;
            if (j > 0)
                settled[j - 1] = 1;
        }
    }
    void shift() {
        if (shifts >= 16)
            settled.push_back(static_cast<uint8_t>((low >> 15) & 1));
        low = (low << 1) & 0xFFFF;
        range <<= 1;
        ++shifts;
    }
    std::vector<uint8_t> settled;
    uint32_t low = 0, range = 1;
    uint64_t shifts = 0;
};

struct decision {
    uint32_t p;
    uint32_t bit;
};

// Streams of every sort: fair and skewed probabilities (within PMIN..0xFFFF, where the format
// keeps them), the likely and the unlikely bit, and runs of zeros at probabilities near 0xFFFF,
// which add nearly the whole range to low each time and so carry through long runs of 1 bits
// (0xFF bytes).
constexpr uint32_t PMIN = (1u << F2RMIN) - 1;
std::vector<std::vector<decision>> streams() {
    std::vector<std::vector<decision>> all;
    std::mt19937 rng(20261231);
    for (int s = 0; s < 300; ++s) {
        std::vector<decision> d;
        const uint32_t n = 1 + rng() % 3000;
        const int kind = s % 5;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t p = 0, b = 0;
            switch (kind) {
            case 0:  // any probability, any bit
                p = PMIN + rng() % (0x10000 - PMIN);
                b = rng() & 1;
                break;
            case 1:  // near the ends, mostly the likely bit
                p = rng() & 1 ? PMIN + rng() % 64 : 0xFFFF - rng() % 64;
                b = (rng() % 16 == 0) == (p > 0x8000) ? 0 : 1;
                break;
            case 2:  // zeros at a probability of a 1 near 1.0: long carries
                p = 0xFFFF - rng() % 8;
                b = rng() % 64 == 0 ? 1 : 0;
                break;
            case 3:  // runs of one bit at one probability
                p = PMIN + (i / 97 * 7919) % (0x10000 - PMIN);
                b = (i / 13) & 1;
                break;
            default:  // the adaptive updates of one probability per context, as the format does
                p = 0;
                break;
            }
            d.push_back({p, b});
        }
        if (kind == 4) {
            std::vector<uint16_t> q(8, 0x6800);
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t& c = q[i % 8];
                d[i] = {c, (rng() % 10 < (i % 8)) ? 1u : 0u};
                f2update(c, d[i].bit, 4 + i % 3);
            }
        }
        all.push_back(std::move(d));
    }
    all.push_back({});  // no decisions at all
    return all;
}

TEST(Coder2, TheEncoderWritesThePlainEncodersBitsAndTheDecoderReadsThemBack) {
    size_t carriesmet = 0;
    for (const std::vector<decision>& d : streams()) {
        f2bitencoder enc;
        plainencoder plain;
        for (const decision& x : d) {
            enc.code(x.p, x.bit);
            plain.bit(x.p, x.bit);
        }
        const std::vector<uint8_t> bytes = enc.finish();
        const std::vector<uint8_t> ref = plain.finish();
        ASSERT_EQ(bytes, ref) << d.size() << " decisions";
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            carriesmet += bytes[i] == 0xFF;
        for (const uint8_t pad : {uint8_t{0x00}, uint8_t{0xFF}}) {
            f2bitdecoder dec(bytes.data(), static_cast<uint32_t>(bytes.size()), pad);
            for (size_t i = 0; i < d.size(); ++i)
                ASSERT_EQ(dec.decide(d[i].p), d[i].bit) << "decision " << i << " of " << d.size();
            EXPECT_FALSE(dec.over());
        }
    }
    EXPECT_GT(carriesmet, 100u) << "the streams should hold runs of 0xFF bytes, through which carries run";
}

TEST(Coder2, TheCodeGoesBehindTheHeadBytes) {
    f2bitencoder bare, headed({3, 7});
    for (uint32_t i = 0; i < 500; ++i) {
        bare.code(0x6800, i % 3 == 0);
        headed.code(0x6800, i % 3 == 0);
    }
    std::vector<uint8_t> want = bare.finish();
    want.insert(want.begin(), {3, 7});
    EXPECT_EQ(headed.finish(), want);
}

}  // namespace
}  // namespace incpack
