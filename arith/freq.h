// _freq: an adaptive order-0 frequency model over n symbols together with the registers of the
// arithmetic coder that codes symbols with it into single bits of a bitstream.
//
// Model: every symbol starts with a count of one (resetmodel) and gains one each time it is
// coded (update); counts are never halved or rescaled. `cum` is the cumulative table: the count
// of symbol i is cum[i+1] - cum[i], the total is T = cum[n]. Encoder and decoder stay in step
// only by making the same updates in the same order, so the update rule is part of the format.
//
// Coder: a 16-bit `low` register (bit 15 is the carry between the addition of a symbol's lower
// bound and the carry test) and a 32-bit `range` kept in QUARTER + 1 .. HALF between symbols.
// Every product is a 32-bit product, every quotient the unsigned 32-bit quotient; bits that a
// later carry may still change are held back and counted in `pending`.
//
// Bound: a symbol can be coded when the total is 1..MAXTOTAL (so every 32-bit product is exact)
// and its interval is not empty (hi > lo). The encoding calls check this before they write
// anything and return false when the symbol cannot be coded; the caller then stops. Under this
// rule the decoder reproduces every code the encoder writes, far beyond the 16385 total at which
// every interval is guaranteed non-empty.
#pragma once

#include <cstdint>

#include "bits/bitstream.h"
#include "format/limits.h"

namespace incpack {

class _freq {
public:
    // No table, no stream, n = 0; the registers reset. Needs alloc before use.
    _freq();
    // No stream; alloc(n) (all counts zero: resetmodel before coding); the registers reset.
    // On a failed allocation the object has no table: check hastable().
    explicit _freq(uint32_t n);
    ~_freq();
    _freq(const _freq&) = delete;
    _freq& operator=(const _freq&) = delete;

    // Frees the current table, sets nsym = n and target = 0, allocates n + 1 zeroed entries.
    // Returns false (and leaves no table, nsym 0) when the allocation fails. Registers untouched.
    bool alloc(uint32_t n);
    bool hastable() const { return cum != nullptr; }
    // cum[i] = i for i = 0..n: every symbol counts one. Registers untouched.
    void resetmodel();
    // Adds one to the count of s (and to the total). A symbol s >= n changes nothing.
    void update(uint32_t s);
    // Takes back one update(s): subtracts one from the count of s (and from the total). Only
    // for an update that was made; a symbol s >= n changes nothing.
    void downdate(uint32_t s);
    // low = 0, pending = 0, range = HALF, bitcount = 0.
    void resetcoder();
    // Attaches the stream the coder writes or reads; its position is left alone.
    void setstream(bitstream& bs) { stream = &bs; }
    // The total count T of this object's table (0 without a table).
    uint32_t total() const { return cum ? cum[nsym] : 0; }

    // --- encoding -------------------------------------------------------------------------
    // True when s can be coded now with this object's table (s < n, T in 1..MAXTOTAL, hi > lo).
    bool cancode(uint32_t s) const { return cancodewith(s, *this); }
    // The same with model's table.
    bool cancodewith(uint32_t s, const _freq& model) const;
    // Narrows the interval to s, resolves a carry, renormalises and writes the bits; the counts
    // are not changed. Returns false, with nothing written and no register changed, when s
    // cannot be coded.
    [[nodiscard]] bool encode(uint32_t s) { return codestep(s, cum); }
    // encode(s), then update(s). Returns false, changing nothing, when s cannot be coded.
    [[nodiscard]] bool put(uint32_t s);
    // Writes the held-back bits and the 15 bits of low: the code ends. Resets no register.
    void flush();
    // Codes s with this object's registers and stream and model's count table (model must have
    // the same n). The mirror of decodewith.
    [[nodiscard]] bool encodewith(uint32_t s, const _freq& model);
    // encodewith(s, model), then model.update(s); this object's table is not changed.
    [[nodiscard]] bool putwith(uint32_t s, _freq& model);

    // --- decoding -------------------------------------------------------------------------
    // Reads the first 15 code bits into low (first bit read ends up as bit 14); range = HALF;
    // pending = 0. The table and bitcount are left alone.
    void startdecode();
    // Decodes one symbol (0..n-1) with the current counts; the counts are not changed.
    // Returns -1 when no symbol can be decoded: no table, T outside 1..MAXTOTAL, or a code
    // register that no encoder can have left (low >= range). For any code that starts with a
    // 15-bit value and goes on with arbitrary bits this cannot happen within the bound, so -1
    // means the model itself is out of its range.
    int decode() { return decodestep(cum, nullptr); }
    // decode(), then update with the symbol.
    int get();
    // As decode, but every bit read is also appended to dst.
    int decodecopy(bitstream& dst) { return decodestep(cum, &dst); }
    // decodecopy(dst), then update with the symbol.
    int getcopy(bitstream& dst);
    // As decode, with this object's registers, stream and n and model's count table.
    int decodewith(const _freq& model) {
        return model.nsym < nsym ? -1 : decodestep(model.cum, nullptr);
    }
    // decodewith(model), then model.update with the symbol; this object's table is unchanged.
    int getwith(_freq& model);

    // The record, in declaration order. Plain data: tests and consumers read it directly.
    uint32_t range = HALF;       // width of the interval
    uint32_t pending = 0;        // encoder: held-back bits, one 0 then pending - 1 ones
    uint32_t bitcount = 0;       // encoder: bits written since resetcoder
    bitstream* stream = nullptr; // not owned
    uint16_t low = 0;            // encoder: low end of the interval; decoder: code - low end
    uint32_t nsym = 0;           // n
    uint32_t target = 0;         // decoder scratch: the scaled count of the last step
    uint32_t* cum = nullptr;     // owned, n + 1 entries

private:
    bool codestep(uint32_t s, const uint32_t* table);
    int decodestep(const uint32_t* table, bitstream* copy);
    void emit(int bit);
    void emitrun(int first, uint32_t k);  // first, then k - 1 of its complement (k >= 1)
};

}  // namespace incpack
