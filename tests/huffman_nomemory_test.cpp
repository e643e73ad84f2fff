// Running out of memory in the Huffman facility: every nothrow allocation is made to fail in
// turn. The facility must report it by its result, release what it had, leave the node list
// empty and stay usable for the next build.
//
// This program replaces the nothrow allocation functions, forwarding to the ordinary ones (so
// the sanitizer build still pairs every allocation with its release) unless a failure is due.
#include "huffman/hufftable.h"

#include "tests/huffman_testutil.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

long failat = -1;  // index of the nothrow allocation that fails; -1 for none
long seen = 0;     // nothrow allocations since the last arm()

bool failnow() {
    return failat >= 0 && seen++ == failat;
}

}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (failnow())
        return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (failnow())
        return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace incpack {
namespace {

using hufftest::capture;
using hufftest::entriesof;
using hufftest::lengthsof;
using hufftest::listempty;

// Makes allocation number k from now fail (counting nothrow allocations only).
struct failure {
    explicit failure(long k) {
        failat = k;
        seen = 0;
    }
    ~failure() { failat = -1; }
    failure(const failure&) = delete;
    failure& operator=(const failure&) = delete;
};

const std::vector<uint32_t> FIB8 = {1, 1, 2, 3, 5, 8, 13, 21};

// A build that limits allocates the leaves, the merged-node block, the completeness count and
// the work list, in that order.
TEST(huffmannomemory, HuffbuildReportsEveryFailure) {
    const std::vector<int32_t> unlimited = {7, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<int32_t> untouched(8, 0);
    for (long k = 0; k < 4; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k));
        auto e = entriesof(FIB8);
        huffsymbols = 8;
        capture out;
        bool ok;
        {
            failure f(k);
            ok = huffbuild(e.data(), 4, 1);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(listempty());
        EXPECT_EQ(huffbits, 0u);
        EXPECT_EQ(lengthsof(e), k < 2 ? untouched : unlimited);
        if (k < 2) {
            EXPECT_EQ(huffleaves, nullptr);
        }
        // The entry line came before the failure; the size line never comes.
        EXPECT_EQ(out.text(), "Huffman entry info (lastsymbol,used) : 8   8\n");
    }
    auto e = entriesof(FIB8);
    {
        failure f(4);
        ASSERT_TRUE(huffbuild(e.data(), 4, 0));
    }
    EXPECT_EQ(lengthsof(e), (std::vector<int32_t>{4, 4, 4, 4, 4, 4, 3, 1}));
    EXPECT_EQ(huffbits, 140u);
}

TEST(huffmannomemory, HufflimitLeavesTheLengthsAsTheyWere) {
    for (long k = 0; k < 2; ++k) {
        std::vector<huffentry> e = entriesof(FIB8);
        const std::vector<int32_t> before = {7, 7, 6, 5, 4, 3, 2, 1};
        for (size_t i = 0; i < e.size(); ++i)
            e[i].length = before[i];
        lastsymbol = 8;
        capture out;
        bool ok;
        {
            failure f(k);
            ok = hufflimit(e.data(), 4);
        }
        EXPECT_FALSE(ok) << k;
        EXPECT_EQ(lengthsof(e), before) << k;
        EXPECT_EQ(out.text(), "") << k;
    }
}

TEST(huffmannomemory, TableWithoutEntries) {
    hufftable* t;
    {
        failure f(0);
        t = new hufftable(10);
    }
    EXPECT_FALSE(t->ok());
    EXPECT_EQ(t->size, 0);
    EXPECT_EQ(t->entries, nullptr);
    t->usedcount = 5;
    t->countused(8);
    EXPECT_EQ(t->setting, 8);
    EXPECT_EQ(t->usedcount, 5);  // no entries, no counting
    EXPECT_EQ(t->build(15, 0), huffstatus::nomemory);
    EXPECT_TRUE(listempty());
    delete t;
}

TEST(huffmannomemory, BuildtreeWithoutNodes) {
    hufftable t(4);
    for (int i = 0; i < 4; ++i)
        t.entries[i].length = 2;
    huffsymbols = 4;
    huffcodes(t.entries);
    huffstatus st;
    {
        failure f(0);
        st = t.buildtree();
    }
    EXPECT_EQ(st, huffstatus::nomemory);
    EXPECT_EQ(t.tree, nullptr);
    EXPECT_EQ(t.nodecount, 0);
}

// The one-call build fails cleanly at each of its allocations, and the same table builds
// correctly afterwards.
TEST(huffmannomemory, TableBuildAtEveryAllocation) {
    hufftable t(8);
    for (size_t i = 0; i < FIB8.size(); ++i)
        t.entries[i].count = FIB8[i];
    long k = 0;
    for (;; ++k) {
        huffstatus st;
        {
            failure f(k);
            st = t.build(4, 0);
        }
        EXPECT_TRUE(listempty());
        if (st == huffstatus::ok)
            break;
        EXPECT_EQ(st, huffstatus::nomemory) << k;
        EXPECT_EQ(t.tree, nullptr) << k;
        ASSERT_LT(k, 10);
    }
    EXPECT_EQ(k, 5);  // leaves, block, completeness, work list, tree
    EXPECT_EQ(t.nodecount, 15);
    EXPECT_EQ(lengthsof(t.entries, 8), (std::vector<int32_t>{4, 4, 4, 4, 4, 4, 3, 1}));
}

}  // namespace
}  // namespace incpack
