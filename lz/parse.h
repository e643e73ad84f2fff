// The greedy parse: the data becomes tokens of the 288-symbol alphabet, each symbol coded
// through the adaptive model into its stream and each token's extra bits written to `extra`.
//
// At every position the finder's match (longest, then nearest) is taken, except that a match of
// length 2 farther than 255 back is a literal. A repeated distance costs no distance bits
// (SYM_REP2, or f = 0 in the distance field). Every position is inserted into the finder once,
// in increasing order, after the search made at it. After the last token SYM_END is coded and
// the coder flushed.
//
// Within `extra`, a token's fields follow in the order the decoder reads them: the length's
// class bits, then f, then the distance's class bits.
//
// The parse stops early only when the coder refuses a symbol (see _freq): the result then
// names the position of the token that could not be coded (n for SYM_END), and the streams hold
// a code that must not be used. The compressor codes through lz/steer.h instead, which gives
// these same bits wherever this parse codes every symbol and steers around the symbols where it
// stops; this loop is the plain rule that the steered encoder is held against.
//
// codeplan codes a given plan of tokens (any parse) the same way, unsteered: the one loop of
// everything that codes a plan as it stands (the sizes of the best parse's plans, packplan).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "format/alphabet.h"
#include "lz/matchfinder.h"
#include "lz/tokencode.h"

namespace incpack {

struct parseresult {
    bool ok = false;       // false: the coder refused a symbol
    uint32_t pos = 0;      // the position reached; on refusal, the refused token's position
    uint32_t symbols = 0;  // symbols coded, SYM_END included when ok
};

// Finder: set up empty over the same data; provides findmatch(pos, cap) and chaininsert(pos).
// model: n = NSYMBOLS, reset, its stream attached. extra: the extra-bit stream.
template <class Finder>
parseresult parse(const uint8_t* data, uint32_t n, Finder& finder, _freq& model, bitstream& extra) {
    parseresult r;
    uint32_t prevdist = 0;
    uint32_t pos = 0;
    auto code = [&](uint32_t symbol) {
        if (!model.put(symbol))
            return false;
        ++r.symbols;
        return true;
    };
    auto refused = [&](uint32_t at) {
        r.ok = false;
        r.pos = at;
        return r;
    };

    while (pos < n) {
        const uint32_t cap = std::min(MAXMATCH, n - pos);
        const token m = finder.findmatch(pos, cap);
        token t;
        if (m.len != 0 && !(m.len == 2 && m.dist > MAXNEAR2))
            t = {m.len, m.dist};
        if (!codetoken(model, extra, t, data[pos], prevdist))
            return refused(pos);
        ++r.symbols;
        const uint32_t covered = cover(t);
        for (uint32_t i = 0; i < covered; ++i)
            finder.chaininsert(pos + i);
        pos += covered;
    }
    if (!code(SYM_END))
        return refused(n);
    model.flush();
    r.ok = true;
    r.pos = n;
    return r;
}

// The plan's tokens in turn, then SYM_END and the flush; model and extra as for parse. A token
// that has no code after its predecessor, runs past the data or copies from before its start,
// or whose symbol the coder cannot code stops the coding at its position (n for SYM_END, or
// where a plan that stops short ends), with the streams holding a code that must not be used.
// The bytes a match copies are not compared with the data: the self-check does that.
inline parseresult codeplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan, _freq& model,
                            bitstream& extra) {
    parseresult r;
    uint32_t prevdist = 0;
    for (const token& t : plan) {
        if (r.pos >= n || (!t.literal() && (t.len > n - r.pos || t.dist > r.pos)) ||
            !codetoken(model, extra, t, data[r.pos], prevdist))
            return r;
        ++r.symbols;
        r.pos += cover(t);
    }
    if (r.pos != n || !model.put(SYM_END))
        return r;
    ++r.symbols;
    model.flush();
    r.ok = true;
    return r;
}

}  // namespace incpack
