// huffbuild: length-limited Huffman code lengths for a table of per-symbol counts, with the
// facility's console report.
//
// A build merges the two lightest nodes of the class-wide node list until one is left, each
// pick a linear scan that takes the last node of least count, so at equal weight a merged node
// goes before any leaf, a later merged node before an earlier one and a higher symbol before a
// lower one. A symbol's length is its depth in the merge tree. Where a length exceeds the
// caller's maximum, hufflimit moves one of the deepest leaves up beside the deepest shallow
// leaf, pass after pass; the code stays complete throughout. The coded size (sum of count x
// length, modulo 2^32) ends the build.
//
// Promises: the lengths of a build with two or more counted symbols form a complete prefix code
// (Kraft sum exactly 1); with exactly one counted symbol its length is 0; entries whose count
// is 0 are never written. When the limit check passes (hufflimitfits) every length is at most
// maxlen afterwards.
//
// Storage: a build releases every merged node it made before it returns and leaves the node
// list empty; its leaf array stays alive (through `huffleaves`) until the next build. Memory
// exhaustion is reported by a false result, never by an exception or an exit.
//
// All state is module-wide and single-threaded: one build at a time.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "huffman/huffnode.h"

namespace incpack {

// One record per symbol, indexed by symbol number.
struct huffentry {
    uint32_t count;  // occurrences; 0 keeps the symbol out of the code
    int32_t length;  // code length in bits; 0 means no code
    uint32_t code;   // canonical codeword in the low `length` bits (huffcodes writes it)
};
static_assert(sizeof(huffentry) == 12, "huffentry is three 32-bit words");

// Module state; all 0 at program start.
extern int huffsymbols;       // entries that huffbuild and huffcodes scan
extern uint32_t lastsymbol;   // highest counted symbol + 1, 0 for none (set by each build)
extern uint32_t used;         // number of counted symbols (set by each build)
extern uint32_t huffbits;     // coded size in bits of the latest build, modulo 2^32
extern huffnode* huffleaves;  // the latest build's `used` leaves, in ascending symbol order

// Where the report lines and the limit error line go: standard output unless a caller (a test)
// points it elsewhere. Every line ends with std::endl, so it is flushed at once. Never null.
extern std::ostream* huffout;

// Observers for tests and tracing; null (the default) means none is called.
// After each merge: the first and second pick and the node they were merged into.
using huffmergefn = void (*)(const huffnode& first, const huffnode& second, const huffnode& merged);
extern huffmergefn huffmergehook;
// After each limiting pass: the symbol numbers of the deep, partner and shallow entries, with
// the lengths already moved.
using hufflimitfn = void (*)(const huffentry* entries, uint32_t deep, uint32_t partner,
                             uint32_t shallow);
extern hufflimitfn hufflimithook;

// The limit check: true when 2^maxlen >= n, compared exactly (no overflow for any maxlen).
// So maxlen >= 32 always passes, and a negative maxlen passes only for n = 0.
bool hufflimitfits(int maxlen, uint32_t n);

// Builds the lengths of entries[0 .. huffsymbols-1] from their counts; sets lastsymbol, used,
// huffbits and huffleaves; then limits the lengths to maxlen (hufflimit).
// With report != 0 writes "Huffman entry info (lastsymbol,used) : <lastsymbol>   <used>" and
// "Huffman coded size : <huffbits / 8 + 1>"; the limit error line is written either way.
// Preconditions: entries of count 0 have length 0; the counts sum to at most 2^31 - 1; no other
// huffnode is in the list. huffsymbols 0 (or less) sees no symbol and writes no entry.
// Returns false only when memory ran out: the size line is then not written, huffbits is 0, and
// the lengths are either untouched or not yet limited; the node list is empty either way.
bool huffbuild(huffentry* entries, int maxlen, int report);

// Limits entries[0 .. lastsymbol-1] to maxlen, keeping the code complete. When the limit
// check fails (2^maxlen < lastsymbol), or some length exceeds maxlen and the lengths are not a
// complete prefix code, writes "Error while limiting tree 0 !" and changes nothing. Lengths
// that are all within maxlen are left alone without any check.
// Returns false only when memory ran out (lengths unchanged).
bool hufflimit(huffentry* entries, int maxlen);

}  // namespace incpack
