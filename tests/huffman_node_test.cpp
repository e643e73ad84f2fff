// The class-wide node list of huffnode: joining at the tail, unlinking, destruction, and
// destroychain.
#include "huffman/huffnode.h"

#include "tests/huffman_testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace incpack {
namespace {

using hufftest::listempty;

// The list read from head to tail, checking every back link on the way.
std::vector<const huffnode*> listorder() {
    std::vector<const huffnode*> out;
    const huffnode* prev = nullptr;
    for (const huffnode* n = huffnode::listhead; n; n = n->next) {
        EXPECT_EQ(n->prev, prev);
        EXPECT_TRUE(n->linked);
        out.push_back(n);
        prev = n;
    }
    EXPECT_EQ(huffnode::listtail, prev);
    EXPECT_EQ(huffnode::listcount, out.size());
    return out;
}

class huffnodelist : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listempty()); }
    void TearDown() override { EXPECT_TRUE(listempty()); }
};

TEST_F(huffnodelist, ConstructionJoinsAtTheTail) {
    huffnode a;
    EXPECT_EQ(huffnode::listhead, &a);
    EXPECT_EQ(huffnode::listtail, &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(a.prev, nullptr);
    huffnode b;
    huffnode c;
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{&a, &b, &c}));
    for (const huffnode* n : {&a, &b, &c})
        EXPECT_EQ(n->parent, nullptr);
}

TEST_F(huffnodelist, ArrayElementsJoinInIndexOrder) {
    auto nodes = std::make_unique<huffnode[]>(4);
    EXPECT_EQ(listorder(),
              (std::vector<const huffnode*>{&nodes[0], &nodes[1], &nodes[2], &nodes[3]}));
}

// Unlinking one node of three: the others keep their order; the unlinked node keeps its own
// links as they were.
struct UnlinkCase {
    const char* name;
    int which;
    std::vector<int> left;
};
void PrintTo(const UnlinkCase& c, std::ostream* os) {
    *os << c.name;
}

class huffnodeunlink : public huffnodelist, public ::testing::WithParamInterface<UnlinkCase> {};

TEST_P(huffnodeunlink, KeepsTheOrderOfTheOthers) {
    const UnlinkCase& c = GetParam();
    huffnode n[3];
    huffnode* oldnext = n[c.which].next;
    huffnode* oldprev = n[c.which].prev;
    n[c.which].unlink();
    EXPECT_FALSE(n[c.which].linked);
    EXPECT_EQ(n[c.which].next, oldnext);
    EXPECT_EQ(n[c.which].prev, oldprev);
    std::vector<const huffnode*> want;
    for (int i : c.left)
        want.push_back(&n[i]);
    EXPECT_EQ(listorder(), want);
}

INSTANTIATE_TEST_SUITE_P(Positions, huffnodeunlink,
                         ::testing::Values(UnlinkCase{"head", 0, {1, 2}},
                                           UnlinkCase{"middle", 1, {0, 2}},
                                           UnlinkCase{"tail", 2, {0, 1}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(huffnodelist, UnlinkingTheOnlyNodeEmptiesTheList) {
    huffnode a;
    a.unlink();
    EXPECT_TRUE(listempty());
}

TEST_F(huffnodelist, NodesJoinAfterAnUnlinkAtTheNewTail) {
    huffnode a, b;
    b.unlink();
    huffnode c;
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{&a, &c}));
}

TEST_F(huffnodelist, UnlinkingTwiceChangesNothing) {
    huffnode a, b, c;
    b.unlink();
    b.unlink();
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{&a, &c}));
}

TEST_F(huffnodelist, DestructorTakesALinkedNodeOut) {
    huffnode a;
    {
        huffnode b;
        huffnode c;
        EXPECT_EQ(huffnode::listcount, 3u);
    }
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{&a}));
}

// The merge unlinks its picks long before their storage goes. Destroying them then must not
// count them out a second time nor write through their stale links: here b's stale `next`
// still points at c, which has been unlinked and replaced by m.
TEST_F(huffnodelist, DestroyingAnUnlinkedNodeLeavesTheListAlone) {
    auto* a = new huffnode;
    auto* b = new huffnode;
    auto* c = new huffnode;
    b->unlink();
    c->unlink();
    huffnode m;
    delete b;
    delete c;
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{a, &m}));
    delete a;
}

TEST_F(huffnodelist, DestroychainDeletesTheWholeChain) {
    huffnode bystander;
    auto* leaf = new huffnode;
    auto* mid = new huffnode;
    auto* root = new huffnode;
    leaf->parent = mid;
    mid->parent = root;
    leaf->destroychain();  // the sanitizer build catches a double or missing delete
    EXPECT_EQ(listorder(), (std::vector<const huffnode*>{&bystander}));
}

// After a merge the lower nodes of a chain are out of the list; destroychain still works.
TEST_F(huffnodelist, DestroychainAfterAMerge) {
    auto* x = new huffnode;
    auto* y = new huffnode;
    x->unlink();
    y->unlink();
    auto* root = new huffnode;
    x->parent = root;
    y->parent = root;
    x->destroychain();
    EXPECT_TRUE(listempty());
    delete y;  // its parent is gone; y itself was never linked again
}

}  // namespace
}  // namespace incpack
