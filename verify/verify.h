// The self-check: the compressed code is decoded exactly as a consumer will decode it, every
// decoded byte is compared with the input, and in the same pass every bit consumed after the
// first 15 code bits (code bits while the coder renormalises, then the symbol's extra bits) is
// appended to `merged`. The first 15 code bits travel separately as the start value.
//
// Console (out, flushed after every insertion): "done." completes the compression line, then
// " \xFE Decompress, check, merge bit streams...", any break messages, "done.", the decoded size
// and the compressed size (bytes the merged bits occupy).
//
// A differing literal ends decoding ("Symbol break! - pos: P"); a differing byte of a copy ends
// only that copy ("Copy break! - pos: P(leng,dist): L,D") and decoding goes on at the same
// position. Beyond the byte comparison the check guards what it must not trust, each ending
// decoding with its own break line: a distance of 0 or reaching before the first byte
// ("Distance break!"), a literal or copy past the last byte ("Length break!"), and a stream
// read or written past its buffer or a symbol no encoder can have coded ("Stream break!").
// Any break makes the result unclean.
#pragma once

#include <cstdint>
#include <ostream>

#include "arith/freq.h"
#include "bits/bitstream.h"

namespace incpack {

struct verifyresult {
    bool clean = false;    // no break of any kind
    uint32_t decoded = 0;  // bytes decoded and verified (the position reached)
    uint16_t start = 0;    // the first 15 code bits, most significant first
};

// data: the n input bytes; decoded: room for n bytes. model: the encoder's object, its stream
// `code`. code and extra: the streams the compressor wrote (rewound here); merged: a stream
// with its buffer attached (its position is set to 0 here).
verifyresult verify(const uint8_t* data, uint32_t n, _freq& model, bitstream& code, bitstream& extra,
                    bitstream& merged, uint8_t* decoded, std::ostream& out);

// The report's last two lines: the decoded size and the compressed size in bytes.
void reportsizes(std::ostream& out, uint64_t decoded, uint64_t bytes);

}  // namespace incpack
