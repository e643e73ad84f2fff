// tokencode: how format 1 codes a token (lz/token.h): its symbol of the 288-symbol alphabet
// and its extra-bit fields, which depend on the distance of the match before it (prevdist).
// Every format-1 parse (the greedy one, a steered or an optimal one) codes its tokens through
// these functions, so they all write the same format.
//
// A match of format 1 is len 2..MAXMATCH at dist 1..WINDOW - 1; a match of length 2 is coded
// either as SYM_REP2 (dist == prevdist, any distance) or as SYM_NEAR2 (dist <= MAXNEAR2). A
// length-2 match at another distance has no code: `codable` says false and `codetoken` refuses
// it.
#pragma once

#include <cstdint>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "format/alphabet.h"
#include "lz/token.h"

namespace incpack {

// True when the token has a code after a match at prevdist.
constexpr bool codable(const token& t, uint32_t prevdist) {
    if (t.literal())
        return true;
    if (t.len < 2 || t.len > MAXMATCH || t.dist == 0 || t.dist >= WINDOW)
        return false;
    return t.len > 2 || t.dist == prevdist || t.dist <= MAXNEAR2;
}

// The symbol of a codable token; byte is the data byte a literal stands for.
constexpr uint32_t tokensymbol(const token& t, uint8_t byte, uint32_t prevdist) {
    if (t.literal())
        return byte;
    if (t.len == 2)
        return t.dist == prevdist ? SYM_REP2 : SYM_NEAR2 + static_cast<uint32_t>(ilog2(t.dist));
    if (t.len <= LONGBASE)
        return t.len + (SYM_LEN - 3);
    return SYM_LONG + static_cast<uint32_t>(ilog2(t.len - LONGBASE));
}

// The number of extra bits of a codable token.
constexpr uint32_t fieldbits(const token& t, uint32_t prevdist) {
    if (t.literal())
        return 0;
    if (t.len == 2)
        return t.dist == prevdist ? 0 : static_cast<uint32_t>(ilog2(t.dist));
    const uint32_t lenbits = t.len <= LONGBASE ? 0 : static_cast<uint32_t>(ilog2(t.len - LONGBASE));
    const uint32_t distbits = t.dist == prevdist ? 0 : static_cast<uint32_t>(ilog2(t.dist));
    return lenbits + DISTFIELDBITS + distbits;
}

// Writes the extra fields of a codable token in the order a decoder reads them: a length-2
// match's distance bits; or the length's class bits, the 4-bit field f, then the distance's
// class bits. The class's top bit is implied by the symbol or by f and never written.
inline void puttokenfields(bitstream& extra, const token& t, uint32_t prevdist) {
    if (t.literal())
        return;
    if (t.len == 2) {
        if (t.dist != prevdist)
            extra.putbits(t.dist, static_cast<uint32_t>(ilog2(t.dist)));
        return;
    }
    if (t.len > LONGBASE)
        extra.putbits(t.len - LONGBASE, static_cast<uint32_t>(ilog2(t.len - LONGBASE)));
    if (t.dist == prevdist) {
        extra.putbits(0, DISTFIELDBITS);
    } else {
        const uint32_t c = static_cast<uint32_t>(ilog2(t.dist));
        extra.putbits(c + 1, DISTFIELDBITS);
        extra.putbits(t.dist, c);
    }
}

// Codes the token's symbol through the model (put: coded, then counted) and writes its fields;
// a match sets prevdist to its distance. Returns false, with nothing written and nothing
// changed, when the token has no code or the coder cannot code its symbol now (see _freq).
inline bool codetoken(_freq& model, bitstream& extra, const token& t, uint8_t byte, uint32_t& prevdist) {
    if (!codable(t, prevdist) || !model.put(tokensymbol(t, byte, prevdist)))
        return false;
    puttokenfields(extra, t, prevdist);
    if (!t.literal())
        prevdist = t.dist;
    return true;
}

}  // namespace incpack
