// pack: the compressor's whole job on data held in memory, with no file and no key: the
// console lines from the size line to the compressed size, phase 1 (the greedy parse, steered
// around symbols the coder cannot code (lz/steer.h), through
// the model into the code and extra streams), phase 2 (the self-check and the merge), and the
// start value and merged bytes that comp.inc is written from.
//
// Buffers are sized from the worst case, so no stream can outgrow its buffer (see bounds()).
// Nothing here opens a file; the driver does that and writes comp.inc from the result.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "lz/steer.h"
#include "lz/token.h"

namespace incpack {

enum class packstatus {
    clean,     // verified: comp.inc may be written and the run succeeds
    broken,    // the self-check found a difference: comp.inc is still written, the run fails
    refused,   // no parse the encoder found codes every symbol: nothing may be written
    nomemory,  // a buffer could not be allocated: nothing may be written
};

struct packresult {
    packstatus status = packstatus::nomemory;
    uint32_t refusedat = 0;        // refused: the position of the symbol that could not be coded
    steerresult steer;             // the encoder's account: symbols steered around; the refusal
    uint32_t symbols = 0;          // symbols coded (refused: before the refused one)
    uint32_t decoded = 0;          // bytes the self-check decoded and verified
    uint16_t start = 0;            // the first 15 code bits
    uint32_t codebits = 0;         // bits the encoder wrote
    uint32_t extrabits = 0;        // extra bits the parser wrote
    uint32_t mergedbits = 0;       // bits of the merged stream
    std::vector<uint8_t> merged;   // (mergedbits + 7) / 8 bytes; unused top bits are 0
};

// The worst case of each stream for n data bytes, in bytes.
struct streambounds {
    uint32_t code = 0;
    uint32_t extra = 0;
    uint32_t merged = 0;
};
streambounds bounds(uint32_t n);

// The three streams a run uses; the driver passes the program's global ones.
struct packstreams {
    bitstream& code;
    bitstream& extra;
    bitstream& merged;
};

// The match finder of phase 1. Both give the same match at every search, so the same output
// bytes: fast is the tree finder the program runs, reference the plain chain walk that the
// differential tests and the benchmark hold it against.
enum class finderkind { fast, reference };

// Runs both phases on the n bytes at data (n <= MAXPAYLOAD). Phase 1 codes the greedy parse, or
// with `plan` that token sequence (a parse of the data, such as an optimal one), both steered
// around symbols the coder cannot code; where no parse near the plan codes, the greedy one is
// coded instead (steerplan), so a plan never refuses what the default codes. `between`, when
// given, runs after phase 1 and before phase 2 (a test changes an input byte there, through
// its own pointer, to provoke a break). The streams are detached again before pack returns.
packresult pack(const uint8_t* data, uint32_t n, std::ostream& console, packstreams streams,
                const std::function<void()>& between = {},
                finderkind finder = finderkind::fast, const std::vector<token>* plan = nullptr);
// The same with the program's global streams.
packresult pack(const uint8_t* data, uint32_t n, std::ostream& console);

// The pieces of a run that codeplan (driver/packplan.cpp) shares with pack():
// the report's first two lines (the size, and the compression line without its end);
void reportstart(std::ostream& console, uint32_t n);
// a zeroed buffer of at least one byte, or null when memory runs out;
std::vector<uint8_t>* newbuffer(std::vector<uint8_t>& v, uint32_t size);
// phase 2 after the code and extra streams are written: the self-check and the merge into
// r.merged (through streams.merged), setting r's start, decoded, mergedbits and status (clean or
// broken; nomemory, with r.merged empty, when a buffer cannot be had).
void checkandmerge(const uint8_t* data, uint32_t n, _freq& model, packstreams streams, std::ostream& console,
                   packresult& r);

}  // namespace incpack
