// hufftable: the per-symbol table of the Huffman facility, its canonical codes and the
// decoding tree built from them.
//
// The table owns the very entries that huffbuild fills: the caller writes the counts, huffbuild
// the lengths, huffcodes the codes, and buildtree turns lengths and codes into a binary tree in
// one node array (root at element 0, the other nodes in order of creation). `build` runs the
// whole chain for the table in one call.
//
// buildtree takes whatever lengths and codes stand in the entries, so it checks them first: a
// length outside 0 to HUFFMAXCODE, lengths that cannot form a prefix code (Kraft sum above 1)
// and codes that collide on the way down are refused with their own status, and no tree is
// left. An incomplete prefix code is fine: its tree simply has paths that lead nowhere. The
// node array is sized from the lengths, so no descent can run past it.
//
// Codes are canonical in the manner of DEFLATE: shorter codes come first, codes of one length
// are consecutive in ascending symbol order, and a code is read from its most significant bit.
// Only lengths 1 to 15 get codes.
//
// Storage: nothing is allocated outside the constructor and buildtree; allocation never
// throws. A constructor that runs out of memory leaves a table of size 0 with no entries
// (`ok()` is false).
#pragma once

#include <cstdint>

#include "bits/bitstream.h"
#include "huffman/huffbuild.h"

namespace incpack {

// Longest code that huffcodes assigns and the tree can hold.
constexpr int HUFFMAXCODE = 15;

// Assigns canonical codes to entries[0 .. huffsymbols-1] by their lengths. Entries of length 0,
// or longer than HUFFMAXCODE, keep the code word they had.
void huffcodes(huffentry* entries);

struct hufftreenode {
    hufftreenode* one;   // child reached by a 1 bit; null if none
    hufftreenode* zero;  // child reached by a 0 bit; null if none
    int symbol;          // symbol whose code ends here; -1 at every other node
};

// Outcome of hufftable::build and hufftable::buildtree.
enum class huffstatus {
    ok,         // lengths, codes and tree are ready
    nomemory,   // memory ran out; nothing of the build is usable
    toolong,    // (build) lengths and huffbits stand, but some length exceeds HUFFMAXCODE: no
                // codes, no tree
    badlength,  // (buildtree) a length below 0 or above HUFFMAXCODE: no tree
    notprefix,  // (buildtree) the lengths' Kraft sum exceeds 1, so no prefix code has them: no tree
    collision,  // (buildtree) a code runs through, or ends on, the path of an earlier code: no tree
};

class hufftable {
public:
    int cursor = 0;                // index of the table's own passes; equals size after each
    int usedcount = 0;             // entries whose count is not 0 (set by countused)
    int size = 0;                  // number of entries
    int nodecount = 0;             // tree nodes in use: 0 before buildtree, 1 once the root exists
    int setting = 0;               // whatever the caller hands to countused; nothing reads it
    huffentry* entries = nullptr;  // `size` records, owned
    hufftreenode* tree = nullptr;  // the tree's node array, owned; null until buildtree, and
                                   // after a refused one

    // A table of n entries with every count and length 0 and code words 0. n < 0 is taken as 0.
    explicit hufftable(int n);
    ~hufftable();
    hufftable(const hufftable&) = delete;
    hufftable& operator=(const hufftable&) = delete;

    // False when the constructor could not allocate the entries.
    bool ok() const { return entries != nullptr; }

    // Stores value in `setting`; then, if there are entries, counts those whose count is not 0
    // (over the whole table, whatever their lengths) into `usedcount`.
    void countused(int value);

    // Builds the decoding tree from the lengths and the low `length` bits of the codes, first
    // releasing any tree built before. Entries of length 0 get no node. The lengths need not
    // be complete: a path that leads nowhere ends a read with -1 (getsymbol).
    // Refuses, in this order of checks, with tree null and nodecount 0:
    //  - badlength when some length is below 0 or above HUFFMAXCODE (cursor: that entry);
    //  - notprefix when the lengths' Kraft sum exceeds 1 (cursor: size);
    //  - collision when an entry's code passes through the leaf of an earlier entry, or ends on
    //    a node that already has a symbol or children (cursor: the later entry). Codes from
    //    huffcodes never collide once the first two checks pass; codes a caller set may.
    // Returns nomemory when memory ran out (tree null, nodecount 0), otherwise ok.
    huffstatus buildtree();

    // The one call from counts to a usable code: sets huffsymbols to `size`, clears every
    // length (so symbols whose count went to 0 since an earlier build drop out), runs huffbuild
    // with maxlen and report, then huffcodes, then builds the tree afresh. Lengths exceed
    // maxlen only where huffbuild wrote its limit error line.
    huffstatus build(int maxlen, int report);

    // Reads one code from in, walking from the root: returns its symbol, or -1 when there is
    // no tree or a bit leads off it (that bit is consumed). A table with a lone symbol of
    // length 0 has a root without children, so every read gives -1. Bits read past the end of
    // the stream are 0, as always; the caller checks in.overrun().
    int getsymbol(bitstream& in) const;

private:
    void droptree();                                 // releases the tree; nodecount 0
    hufftreenode* newnode();                         // the next array element, made childless
    bool insert(const huffentry& e, int symbol);     // one code's descent; false on a collision
};

}  // namespace incpack
