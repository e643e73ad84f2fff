// steer: the encoder that codes a parse and, where the coder cannot code a symbol, steers
// around it with a nearby parse of the same data.
//
// Why. The model's counts start at one and only grow, so once the total T is above the range
// (16385..32768) a symbol of count one (the end symbol always, a byte value or a match symbol
// the first time it is used) has an empty interval with a chance of about 1 - range / T. Any
// other parse of the tokens before it leaves the coder in another state (range, cumulative
// count, total), in which the same symbol has its own, independent chance. The decoders accept
// any valid token sequence, so such a parse is as good an output as the first.
//
// What. A source gives the token at each position:
//   - the greedy rule over a match finder: the finder's longest, then nearest, match at the
//     position, a length-2 match only at distances up to MAXNEAR2 (SYM_REP2 included), else a
//     literal; with no refusal on the way the output is bit for bit the greedy parse's;
//   - a fixed plan, a token sequence given by the caller (an optimal parse, say), whose length-2
//     matches may also repeat the last distance at any distance (SYM_REP2).
// The encoder codes the source's tokens one after another. When a symbol cannot be coded, it
// backs up: it takes back the tokens after a chosen one, with the coder's exact state (counts,
// low, range, pending bits, bit count, the positions of the code and the extra stream, the last
// distance), codes an alternative for that token (a literal for a match, the match one to three
// bytes shorter, a match at the last distance for a literal), and goes on with the source's
// tokens. It tries the token that failed and then the tokens before it, nearest first, one
// change at a time before two, two before three; the first parse that codes past the refused
// symbol is kept, so as few tokens as it can find are changed.
//
// Where the source's tokens come from once the parse has left them. Every position the parse
// has passed has a known match: the finder's answer where the parse searched (positions are
// searched once, in increasing order, so the finder's state never has to be undone and both
// finders give the same answers), and elsewhere the rest of the token that covered it when it
// was passed (len - offset at the same distance), which is a valid match at that position. The
// greedy rule applies to these known matches; at the start of one of the tokens of the parse
// as it was before the search, that token is taken again, so the parse rejoins its old tokens
// (an earlier search's changes included) as soon as their positions line up.
//
// Bounds. A search changes only tokens that start at most `backbytes` before the refused
// symbol and are at most `backtokens` back; it tries at most `attempts` alternatives and changes
// at most `depth` tokens; all searches together code at most `workpertoken` * min(n + 1,
// MAXSYMBOLS) + `workbase` tokens again (no code holds more than MAXSYMBOLS symbols). So no
// input makes it run long: the work is linear in the input, and bounded for any input.
//
// Refusals. It refuses only when the total would pass MAXTOTAL (the token budget: no other
// choice of tokens the source offers has fewer tokens), or when the bounded search finds no
// parse that codes the symbol. `describe` gives the one wording of both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "format/alphabet.h"
#include "lz/matchfinder.h"
#include "lz/token.h"

namespace incpack {

// Where the parse comes from: the greedy rule over a finder, or a fixed plan.
struct steersource {
    // Greedy: the finder's answer at pos, for positions asked in increasing order (each once).
    std::function<token(uint32_t pos)> search;
    // A fixed plan: literals (len 0) and matches covering the n bytes exactly, in order. Not
    // owned; it must live while the encoder runs.
    const std::vector<token>* plan = nullptr;
};

// The greedy source over a finder set up empty over the same n bytes: before the search at
// pos every position below it is inserted, the position itself after it, as the greedy parse
// does; so the answers are the greedy parse's at every position the parse searches.
template <class Finder>
steersource greedysource(Finder& finder, uint32_t n) {
    return {[&finder, n, next = uint32_t{0}](uint32_t pos) mutable {
                while (next < pos)
                    finder.chaininsert(next++);
                const token m = finder.findmatch(pos, std::min(MAXMATCH, n - pos));
                finder.chaininsert(pos);
                next = pos + 1;
                return m;
            },
            nullptr};
}

// A plan source; the plan is checked before anything is coded.
inline steersource plansource(const std::vector<token>& plan) { return {{}, &plan}; }

struct steerlimits {
    uint32_t backtokens = 2048;    // the farthest token back a search may change
    uint32_t backbytes = 32768;    // ... and the farthest start before the refused symbol
    uint32_t attempts = 256;       // alternatives tried per refusal
    uint32_t depth = 3;            // tokens changed per refusal
    uint32_t workpertoken = 16;    // tokens coded again by all searches: at most workpertoken
    uint32_t workbase = 1u << 21;  //   * min(n + 1, MAXSYMBOLS) + workbase
};

enum class steercause {
    none,           // coded
    emptyinterval,  // a symbol's interval is empty and the bounded search found no parse
    tokenbudget,    // the total count would pass MAXTOTAL
    badplan,        // the plan does not cover the data with valid, codable tokens
};

struct steerresult {
    bool ok = false;
    steercause cause = steercause::none;
    uint32_t pos = 0;       // refused: the byte position of the symbol (n for SYM_END)
    uint32_t symbol = 0;    // refused: the symbol that could not be coded
    uint32_t total = 0;     // refused: the model's total when it could not
    uint32_t symbols = 0;   // symbols coded, SYM_END included when ok
    uint32_t refusals = 0;  // symbols the source's parse could not code and the search avoided
    uint32_t attempts = 0;  // alternatives tried in all
    uint64_t work = 0;      // tokens coded again and taken back by the searches
    bool fellback = false;  // steerplan: no parse near the plan codes, the greedy one was coded
};

// Codes the n bytes at data with the source's parse, steering around symbols the coder cannot
// code, then SYM_END and the flush. model: n = NSYMBOLS, reset, its stream (the code stream)
// attached and positioned; extra: the extra-bit stream. On refusal the streams hold a code
// that must not be used.
steerresult steerencode(const uint8_t* data, uint32_t n, const steersource& source, _freq& model,
                        bitstream& extra, const steerlimits& limits = {});

// A fixed plan, steered; where no parse near the plan codes every symbol, the steered greedy
// parse over finder (set up empty) is coded from the start instead, so a plan never refuses an
// input that the default run codes. A plan that is not a parse of the data is refused as such.
template <class Finder>
steerresult steerplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan,
                      Finder& finder, _freq& model, bitstream& extra,
                      const steerlimits& limits = {}) {
    bitstream* code = model.stream;
    const uint32_t codestart = code ? code->pos() : 0;
    const uint32_t extrastart = extra.pos();
    const steerresult r = steerencode(data, n, plansource(plan), model, extra, limits);
    if (r.ok || r.cause == steercause::badplan || !code)
        return r;
    model.resetmodel();
    model.resetcoder();
    code->setpos(codestart);
    extra.setpos(extrastart);
    steerresult g = steerencode(data, n, greedysource(finder, n), model, extra, limits);
    g.fellback = true;
    return g;
}

// The refusal in words, without the program's name: which symbol, where and at which total,
// the token budget, or a plan that is not a parse of the data. Empty for a result that is not
// a refusal.
std::string describe(const steerresult& r, uint32_t n);

}  // namespace incpack
