// greedyplan: the greedy parse as plain data, for what starts from it or measures against it
// (the best parse's first prices, the benchmarks, the tests): its tokens, and whether the coder
// takes it as it stands. The compressor itself codes the greedy parse through lz/steer.h.
#pragma once

#include <cstdint>
#include <vector>

#include "lz/parse.h"
#include "lz/token.h"

namespace incpack {

// The greedy parse's plan: the tokens lz/parse.h codes, with the same finder. Empty, for n > 0,
// when memory runs out.
std::vector<token> greedyplan(const uint8_t* data, uint32_t n);

// The greedy parse as the coder takes it, not steered: ok, or the position where the coder
// refused a symbol (n for the end symbol). Not ok at 0 when memory runs out.
parseresult greedyparse(const uint8_t* data, uint32_t n);

}  // namespace incpack
