// token: the one (length, distance) record of the parsers and the match finders, and nothing
// else: no coder, no format.
//
// In a parse a token is a literal (len 0: it stands for the data byte at its position) or a
// match (len bytes copied from dist back). A match finder answers with the same record, len 0
// meaning no match; the optimal parse's token lists hold matches of rising length, where
// len 1 (the nearest earlier equal byte) occurs only when a finder is asked for it. Which
// lengths and distances a format can code is the format's business (format 1: lz/tokencode.h).
#pragma once

#include <cstdint>

namespace incpack {

struct token {
    uint32_t len = 0;   // 0: a literal, or no match; otherwise the match length
    uint32_t dist = 0;  // the match distance
    bool operator==(const token&) const = default;
    constexpr bool literal() const { return len == 0; }
};

// The bytes the token covers in a parse: one for a literal, len for a match.
constexpr uint32_t cover(const token& t) { return t.literal() ? 1 : t.len; }

}  // namespace incpack
