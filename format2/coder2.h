// coder2: format 2's binary coder, the one unit its encoder and every decoder share: the
// adaptive probabilities and their layout, their update, the split of the range, the encoder
// and the decoder (header only, so that consumers need nothing of the packer).
//
// Every decision is one bit coded with its own 16-bit probability p of a 1; all start at
// F2PSTART. After a bit, p -= p >> R, and on a 1 also p += 2^(16-R) - 1, so p stays within
// 2^R - 1 .. 0xFFFF and both sides of a split stay non-empty. R (4, 5 or 6) is chosen by the
// packer; the first byte of the data holds R - 1.
//
// The coder keeps a 16-bit range (start 1) and, in the decoder, a 16-bit code (start 0): before
// each decision range is doubled and one code bit shifted into code while range < 0x8000 (so
// the first decision reads 15 bits); split = range * p >> 16; code < split is a 1 (range =
// split), else a 0 (code -= split, range -= split). Code bit j is bit j mod 8 of byte j / 8 of
// the code (the data from its second byte on).
//
// The encoder writes the fewest bits that leave the decoder inside the final interval whatever
// follows them (the spare top bits of the last byte 0). Its memory is constant: a carry out of
// its 16-bit window is held in the last byte not yet final and a count of the 0xFF bytes after
// it, as range coders do, so only final bytes leave it.
//
// The probabilities form one table of F2PROBS entries, in this order:
//   F2FLAG    2    the match flag: after a match (index 0) or after a literal (index 1)
//   F2LIT   256    the literal's bit tree, nodes 1..255 (entry 0 unused)
//   F2REP     1    the repeat flag, after a literal only
//   F2DSTOP  32    the distance's code: stop bit k
//   F2DVAL   32    the distance's code: value bit k
//   F2LSTOP  32    the length's code: stop bit k
//   F2LVAL   32    the length's code: value bit k
// A number v >= 1 is coded by its bits below the leading one, least significant first: for
// k = 0, 1, ..., a stop bit (1: no more value bits), then, when it is 0, value bit k (of
// significance k); v = 2^K + the value bits, K being their number. The distance is coded as
// v = distance + 1, and v = 1 (a first stop bit of 1) ends the stream; the length is v itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace incpack {

inline constexpr uint32_t F2NUMBITS = 32;  // positions of each code's arrays: values below 2^31
inline constexpr uint32_t F2FLAG = 0;
inline constexpr uint32_t F2LIT = F2FLAG + 2;
inline constexpr uint32_t F2REP = F2LIT + 256;
inline constexpr uint32_t F2DSTOP = F2REP + 1;
inline constexpr uint32_t F2DVAL = F2DSTOP + F2NUMBITS;
inline constexpr uint32_t F2LSTOP = F2DVAL + F2NUMBITS;
inline constexpr uint32_t F2LVAL = F2LSTOP + F2NUMBITS;
inline constexpr uint32_t F2PROBS = F2LVAL + F2NUMBITS;

// The largest payload of a format 2 file, and a bound on its data bytes for a payload of n bytes
// that the packer holds to: every payload has the all-literal code, 9 decisions a byte, whose
// adaptive probabilities cost at most about 1.06 bits a decision on average whatever the data.
inline constexpr uint32_t F2MAXPAYLOAD = 1u << 24;
inline constexpr uint64_t f2maxdata(uint64_t n) { return n + n / 2 + 1024; }
inline constexpr uint64_t F2MAXDATA = f2maxdata(F2MAXPAYLOAD);

inline constexpr uint16_t F2PSTART = 0x6800;
inline constexpr uint32_t F2RMIN = 4;
inline constexpr uint32_t F2RMAX = 6;
inline constexpr uint16_t F2TOP = 0x8000;  // range is renormalised up to at least this
// A decoder may read this many bits past the data (of any value) before its last decision.
inline constexpr uint32_t F2OVERREAD = 16;

// The first byte of the data for R, and R for a first byte (0 when it holds none).
constexpr uint8_t f2rbyte(uint32_t r) { return static_cast<uint8_t>(r - 1); }
constexpr uint32_t f2rate(uint8_t b) { return b + 1u >= F2RMIN && b + 1u <= F2RMAX ? b + 1u : 0; }

using f2table = std::array<uint16_t, F2PROBS>;

inline f2table f2fresh() {
    f2table t;
    t.fill(F2PSTART);
    return t;
}

inline void f2update(uint16_t& p, uint32_t bit, uint32_t r) {
    p = static_cast<uint16_t>(p - (p >> r));
    if (bit)
        p = static_cast<uint16_t>(p + ((1u << (16 - r)) - 1));
}

// The split of a range (0x8000..0xFFFF) by p: code below it is a 1.
constexpr uint32_t f2split(uint32_t range, uint32_t p) { return (range * p) >> 16; }

class f2bitencoder {
public:
    // The code goes behind the bytes of head in the vector finish() hands out.
    explicit f2bitencoder(std::vector<uint8_t> head = {}) : out(std::move(head)), first(out.size()) {}

    // Codes bit b with the probability p, then updates p with rate r.
    void bit(uint16_t& p, uint32_t b, uint32_t r) {
        code(p, b);
        f2update(p, b, r);
    }
    // Codes bit b with the probability p (1..0xFFFF), leaving p as it is.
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

    // Ends the code and hands out its bytes; the encoder is spent. Throws std::bad_alloc when
    // memory runs out (as every byte it writes may).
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
        out.resize(first + static_cast<size_t>((total + 7) / 8));
        for (size_t i = first; i < out.size(); ++i)
            out[i] = reversed(out[i]);
        return std::move(out);
    }

private:
    // low: the 16-bit window at bits 0..15, above it the `pending` bits shifted out of it that
    // do not fill a byte yet, and above those a carry into the bytes before them. The interval
    // never passes 1.0, so at most one carry is held at a time.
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
    size_t first;  // where the code begins in out
    uint32_t low = 0, range = 1;
    uint32_t pending = 0;  // bits above the window, below a whole byte
    uint64_t shifts = 0;
    uint64_t ffs = 0;  // 0xFF bytes after the held one
    uint8_t cache = 0;
    bool held = false;
    uint32_t skip = 2;
};

// The decoder of the same bits, for untrusted data: bits past the n bytes read as the bits of
// `pad`; over() tells when more than F2OVERREAD of them were needed.
class f2bitdecoder {
public:
    f2bitdecoder(const uint8_t* b, uint32_t n, uint8_t pad_) : bytes(b), nbits(uint64_t{n} * 8), pad(pad_) {}

    uint32_t bit(uint16_t& p, uint32_t r) {
        const uint32_t b = decide(p);
        f2update(p, b, r);
        return b;
    }
    // The bit of probability p (1..0xFFFF), leaving p as it is.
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
