// bestparse: the smallest format-1 parse (comp.inc, unchanged format) by the optimal-parse
// unit of optparse.h with format 1's prices.
//
// Prices come from the adaptive model's own arithmetic: its total code length depends only on
// the final count of every symbol, not on their order, so a symbol costs about
// log2(T / count) bits with the counts the previous pass's plan gives the model (every count
// starting at one, as the model does), plus one bit per extra bit. The first pass prices from
// the greedy parse's plan; each further pass from the plan before it. Passes go on while the
// plan still shrinks (at most `passes`; on data of more than 64 KiB until a pass gains less
// than 1/20000 of the size). A second descent then starts again from the smallest plan with
// its literals priced 10% cheaper for one pass, which leaves a plan that no pass of its own
// prices improves. The smallest plan is kept, and the greedy plan when that one is no larger.
// A pass tries every length of every edge except inside long repeats (BESTLIMITS), so long
// repeats cost it about as much per byte as text does.
//
// Memory: the plans (8 bytes per token, a few of them), the pass's ring of states (8192 rows,
// about 0.6 MiB with its marks) and the finder's ring; the match candidates are searched again
// in every pass instead of kept.
//
// The plan may use SYM_REP2, the length-2 repeat, at any last distance (the greedy parse does so
// only within 255): the format and every decoder take it anywhere. Every token is codable after
// its predecessor (codable() in lz/tokencode.h). Whether the coder takes the whole plan is
// another matter (beyond about 16000 symbols it may meet an empty interval): bestplan does not
// ask, bestparse also names the smallest plan of the search that the coder takes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lz/optparse.h"
#include "lz/token.h"

namespace incpack {

// The lengths its passes try: every length of every edge, but where an edge out of a position
// is 64 bytes or more (inside a long repeat, where only the end of the match is a choice)
// those up to 8 and each edge's longest. So a pass costs about as much per byte on long
// repeats as on text (bench/bestbench.cpp, --repeats), and every length where matches are short.
inline constexpr optlimits BESTLIMITS = {MAXMATCH, MAXMATCH, 64, 8};

struct bestoptions {
    uint32_t passes = 20;  // the most pricing passes of each descent
    // Called, when set, after the greedy parse (step 0) and after each pass (step 1, 2, ...),
    // with the step and the most steps there can be.
    std::function<void(uint32_t step, uint32_t steps)> progress;
};

// The smallest plan found for the n bytes at data (n <= MAXPAYLOAD). Deterministic. Gives the
// greedy plan when the optimal parse cannot run (out of memory, or n > 16 MiB).
std::vector<token> bestplan(const uint8_t* data, uint32_t n, const bestoptions& options = {});

// The same search, with what the coder makes of it: whether it takes the smallest plan as it
// stands and, when not, the smallest plan of the search that it does take (the greedy plan
// among them; empty when it takes none). smallest is bestplan's plan.
struct bestplans {
    std::vector<token> smallest;
    bool smallestcodes = false;
    std::vector<token> smallestcoded;  // empty when smallestcodes (then it is smallest)
};
bestplans bestparse(const uint8_t* data, uint32_t n, const bestoptions& options = {});

// The size of a plan in bits of comp.inc data (code bits after the first 15 plus extra bits).
struct plansize {
    bool coded = false;     // the coder took every symbol: bits is the real size
    double bits = 0;        // real when coded, otherwise the adaptive model's ideal length
};
plansize measureplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan);

}  // namespace incpack
