// packplan: codes a given plan of tokens (any parse: the greedy one, the best one) into
// comp.inc data, with the same coder, self-check and merge as pack(); with a console, also the
// same report lines (from the size line to the compressed size, "failed." on a refusal). The
// plan must cover the n bytes exactly; a token that has no code after its predecessor, one
// that runs past the data or copies from before its start, or a symbol the coder cannot code
// makes the result `refused` at that token's position (n for the end symbol, or where a plan
// that stops short ends), with nothing in `merged`. A match that copies other bytes than the
// data's is coded, and the self-check finds it: `broken`.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "driver/pack.h"
#include "lz/bestparse.h"
#include "lz/token.h"

namespace incpack {

packresult packplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan,
                    std::ostream* console = nullptr);

// The best plan coded through pack(): the smallest plan of the best parse, steered around any
// symbol the coder cannot code (lz/steer.h), so this refuses only what the default run refuses.
// Where the coder does not take the smallest plan as it stands, the smaller of its steered code
// and the code of the smallest plan of the search that the coder takes is kept. The console
// gets pack()'s report lines once the search is over (a progress line of options on standard
// error must be ended before they reach the terminal: see driver/progress.h).
packresult packbest(const uint8_t* data, uint32_t n, const bestoptions& options = {},
                    std::ostream* console = nullptr);

}  // namespace incpack
