/*
 * Links nodes through the class-wide head and tail pointers, with destruction and chain deletion
 * both leaving through `unlink`.
 */
#include "huffman/huffnode.h"

namespace incpack {

huffnode::huffnode() {
    ++listcount;
    if (listcount == 1)
        listhead = this;
    prev = listtail;
    listtail = this;
    next = nullptr;
    if (prev)
        prev->next = this;
    parent = nullptr;
    linked = true;
}

huffnode::~huffnode() {
    unlink();
}

void huffnode::unlink() {
    if (!linked)
        return;
    linked = false;
    --listcount;
    if (listcount == 0)
        listhead = nullptr;
    if (next)
        next->prev = prev;
    if (prev)
        prev->next = next;
    if (listhead == this)
        listhead = next;
    // For a sole node `prev` is null, so the tail empties too.
    if (listtail == this)
        listtail = prev;
}

void huffnode::destroychain() {
    // Recurses first because `parent` is unreadable after `delete this`.
    if (parent)
        parent->destroychain();
    delete this;
}

}  // namespace incpack
