// bestparse: the smallest format-1 parse (comp.inc, unchanged format) by the optimal-parse
// unit of optparse.h with format 1's prices.
//
// Prices come from the adaptive model's own arithmetic: its total code length depends only on
// the final count of every symbol, not on their order, so a symbol costs about
// log2(T / count) bits with the counts the previous pass's plan gives the model (every count
// starting at one, as the model does), plus one bit per extra bit. The first pass prices from
// the greedy parse's plan; each further pass from the plan before it. Passes go on while the
// plan still shrinks (at most `passes`); the smallest plan is kept, and the greedy plan when
// that one is no larger.
//
// The plan may use SYM_REP2, the length-2 repeat, at any last distance (the greedy parse does so
// only within 255): the format and every decoder take it anywhere. Every token is codable after
// its predecessor (codable() in lz/tokens.h). Whether the coder can code the whole plan is not
// checked here (beyond about 16000 symbols it may meet an empty interval).
#pragma once

#include <cstdint>
#include <vector>

#include "lz/tokens.h"

namespace incpack {

struct bestoptions {
    uint32_t passes = 12;  // the most pricing passes after the greedy plan
};

// The smallest plan found for the n bytes at data (n <= MAXPAYLOAD). Deterministic. Gives the
// greedy plan when the optimal parse cannot run (out of memory, or n > 16 MiB).
std::vector<token> bestplan(const uint8_t* data, uint32_t n, const bestoptions& options = {});

// The greedy parse's plan: the tokens lz/parse.h codes, with the same finder.
std::vector<token> greedyplan(const uint8_t* data, uint32_t n);

// The size of a plan in bits of comp.inc data (code bits after the first 15 plus extra bits).
struct plansize {
    bool coded = false;     // the coder took every symbol: bits is the real size
    double bits = 0;        // real when coded, otherwise the adaptive model's ideal length
};
plansize measureplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan);

}  // namespace incpack
