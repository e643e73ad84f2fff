// huffnode: a node of the Huffman merge tree, and the one class-wide node list that the merge
// works on.
//
// Every constructed node joins the list at its tail, so the list stands in order of
// construction; taking a node out leaves the order of the others unchanged. The merge picks
// its two lightest nodes by scanning this list, which is why the list must hold exactly the
// nodes of the build in progress.
//
// Invariants: `listcount` is the number of linked nodes, `listhead` / `listtail` are null
// exactly when it is 0, and a node's `linked` flag says whether it is one of them. A node that
// has been taken out of the list is never touched by the list again: unlinking it twice, or
// destroying it after `unlink`, leaves the list alone. (The merge unlinks the nodes it merges
// and they are destroyed much later, when their storage goes; without the flag that second
// removal would drive `listcount` below zero and write through stale links.)
//
// A node never owns storage: its creator decides where it lives and when it is released.
#pragma once

#include <cstdint>

namespace incpack {

class huffnode {
public:
    huffnode* next;      // the following node in the list; null at the tail
    huffnode* prev;      // the preceding node in the list; null at the head
    huffnode* parent;    // the node this one was merged into; null while it is a root
    int symbol = -1;     // symbol number of a leaf; merged nodes keep -1
    uint32_t count = 0;  // weight: a leaf's count, or the sum of the two merged children
    bool linked;         // true while the node stands in the class-wide list

    static inline uint32_t listcount = 0;
    static inline huffnode* listhead = nullptr;
    static inline huffnode* listtail = nullptr;

    // Joins the list at its tail; `parent` is null. `symbol` and `count` are the creator's.
    huffnode();
    // Takes the node out of the list if it is still in it; otherwise touches nothing.
    // Releases no storage.
    ~huffnode();

    // A copy would claim a place in the list that the list knows nothing of.
    huffnode(const huffnode&) = delete;
    huffnode& operator=(const huffnode&) = delete;

    // Takes the node out of the list without destroying it. Its own `next` and `prev` keep
    // their values (the merge scan never looks at them again). Does nothing when the node is
    // not in the list.
    void unlink();

    // Deletes the node's parent chain, root first, and then the node itself. For chains
    // whose every node was created on its own with `new` (the build never creates such
    // nodes; its nodes live in arrays it releases itself). Nodes of the chain still in the
    // list leave it as they are deleted.
    void destroychain();
};

}  // namespace incpack
