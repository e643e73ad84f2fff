// coder2: format 2's binary coder, the one both directions share: the adaptive probabilities,
// their update, the split of the range, the encoder and the decoder (header only, so that
// consumers need nothing of the packer).
//
// Every decision is one bit coded with its own 16-bit probability of a 1. After a bit,
// p -= p >> R, and on a 1 also p += 2^(16-R) - 1, so p stays within 15..0xFFFF and both sides of
// a split stay non-empty.
//
// The coder keeps a 16-bit range (start 1) and, in the decoder, a 16-bit code (start 0): before
// each decision range is doubled and one code bit shifted into code while range < 0x8000 (so
// the first decision reads 15 bits); split = range * p >> 16; code < split is a 1 (range =
// split), else a 0 (code -= split, range -= split). Code bit j is bit j mod 8 of byte j / 8.
//
// The encoder writes the fewest bits that leave the decoder inside the final interval whatever
// follows them (the spare top bits of the last byte 0). Its memory is constant: a carry out of
// its 16-bit window is held in the last byte not yet final and a count of the 0xFF bytes after
// it, as range coders do, so only whole final bytes leave it.
#pragma once

#include <cstdint>
#include <vector>

namespace incpack {

inline constexpr uint16_t F2TOP = 0x8000;  // range is renormalised up to at least this
// A decoder may read this many bits past the data (of any value) before its last decision.
inline constexpr uint32_t F2OVERREAD = 16;

inline void f2update(uint16_t& p, uint32_t bit, uint32_t r) {
    p = static_cast<uint16_t>(p - (p >> r));
    if (bit)
        p = static_cast<uint16_t>(p + ((1u << (16 - r)) - 1));
}

// The split of a range (0x8000..0xFFFF) by p: code below it is a 1.
constexpr uint32_t f2split(uint32_t range, uint32_t p) { return (range * p) >> 16; }

class f2bitencoder {
public:
    // Codes bit b with the probability p and updates p with rate r.
    void bit(uint16_t& p, uint32_t b, uint32_t r) {
        code(p, b);
        f2update(p, b, r);
    }
    // Codes bit b with the probability p (1..0xFFFF).
    void code(uint32_t p, uint32_t b) {
        while (range < F2TOP)
            shift();
        const uint32_t split = f2split(range, p);
        if (b) {
            range = split;
        } else {
            low += split;
            range -= split;
        }
    }

    // Ends the code and hands out its bytes (the encoder is spent).
    std::vector<uint8_t> finish() {
        // The largest aligned block of 2^m inside [low, low + range) at the current scale: its
        // start, with the bits below m left out, is the shortest code that stays inside.
        uint32_t m = 15;
        uint32_t a = 0;
        for (;; --m) {
            const uint32_t mask = (1u << m) - 1;
            a = (0u - low) & mask;
            if (a + (1u << m) <= range || m == 0)
                break;
        }
        low += a;
        const uint64_t total = shifts > m ? shifts - m : 0;  // the code bits
        while (shifts < total + 16 || pending != 0)
            shift();  // the window's bits, then zeros up to a whole byte
        flush(0, 0);
        out.resize(static_cast<size_t>((total + 7) / 8));
        for (uint8_t& b : out)
            b = reversed(b);
        return std::move(out);
    }

private:
    // low: the 16-bit window at bits 0..15, above it the `pending` bits shifted out of it that
    // do not fill a byte yet, and above those a carry into the bytes before them.
    void shift() {
        low <<= 1;
        range <<= 1;
        ++shifts;
        if (++pending == 8) {
            flush(static_cast<uint8_t>(low >> 16), low >> 24);
            low &= 0xFFFF;
            pending = 0;
        }
    }
    // A byte leaves the window (most significant bit first, as shifted), with the carry that
    // reached the bytes before it. A byte of 0xFF waits: a later carry would run through it.
    void flush(uint8_t byte, uint32_t carry) {
        if (byte == 0xFF && carry == 0) {
            ++ffs;
            return;
        }
        if (held)
            emit(static_cast<uint8_t>(cache + carry));
        for (; ffs > 0; --ffs)
            emit(static_cast<uint8_t>(0xFF + carry));
        cache = byte;
        held = true;
    }
    void emit(uint8_t b) {
        if (skip > 0)
            --skip;  // the first 16 bits are the window's start, never part of the code
        else
            out.push_back(b);
    }
    static uint8_t reversed(uint8_t b) {
        b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
        b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
        return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    }

    std::vector<uint8_t> out;
    uint32_t low = 0, range = 1;
    uint32_t pending = 0;  // bits above the window, below a whole byte
    uint64_t shifts = 0;
    uint64_t ffs = 0;  // 0xFF bytes after the held one
    uint8_t cache = 0;
    bool held = false;
    uint32_t skip = 2;
};

// The decoder of the same bits, for untrusted data: bits past the data read as the bits of
// `pad`; over() tells when more than F2OVERREAD of them were needed.
class f2bitdecoder {
public:
    f2bitdecoder(const uint8_t* b, uint32_t n, uint8_t pad_) : bytes(b), nbits(uint64_t{n} * 8), pad(pad_) {}

    uint32_t bit(uint16_t& p, uint32_t r) {
        const uint32_t b = decide(p);
        f2update(p, b, r);
        return b;
    }
    uint32_t decide(uint32_t p) {
        while (range < F2TOP) {
            range <<= 1;
            code = (code << 1) | next();
        }
        const uint32_t split = f2split(range, p);
        uint32_t b;
        if (code < split) {
            b = 1;
            range = split;
        } else {
            b = 0;
            code -= split;
            range -= split;
        }
        return b;
    }
    bool over() const { return pos > nbits + F2OVERREAD; }
    uint64_t read() const { return pos; }

private:
    uint32_t next() {
        const uint64_t j = pos++;
        if (j < nbits)
            return (bytes[j / 8] >> (j % 8)) & 1;
        return (pad >> (j % 8)) & 1;
    }
    const uint8_t* bytes;
    uint64_t nbits;
    uint64_t pos = 0;
    uint32_t range = 1, code = 0;
    uint8_t pad;
};

}  // namespace incpack
