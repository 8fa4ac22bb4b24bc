/*
 * Checks the red-black tree base through a small derived tree whose blocks can be written as text.
 * The tests fill it by Insert, Merge or MergeAll, then read it back through Search and a Walk that
 * gathers the blocks in ascending order. After the larger fills, a recursive check of colours,
 * black height and total height confirms the shape. Bulk filling is held against merging the same
 * blocks singly, so both paths must leave the same blocks in the same order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/Rbtree.h"

namespace {

// Blocks of 8 bytes: a 4-digit key, then a 4-digit date.
class TKeyDateTree : public TRbtree
{
public:
    // The blank character 5 fills the sentinel's block, which ExpectBalanced expects to find
    // unchanged after the insertions.
    TKeyDateTree() : TRbtree(8, '5') {}
    // Only the first 4 bytes decide equality, so 00100001 and 00100002 share the key 0010.
    int Compare(const char* a, const char* b) const override { return CompareBytes(a, b, 4); }
    int CompareDate(const char* stored, const char* cand) const override
    {
        return CompareBytes(stored + 4, cand + 4, 4);
    }

    std::vector<std::string> Items()
    {
        FItems.clear();
        Walk(Root(), static_cast<TWalkCallback>(&TKeyDateTree::Collect));
        return FItems;
    }

private:
    void Collect(TNode* n) { FItems.emplace_back(n->Data, 8); }
    std::vector<std::string> FItems;
};

// Black height of a subtree, or -1 when a red-black rule is broken.
int BlackHeight(const TRbtree& t, const TNode* n)
{
    // The sentinel counts as one black level, so an empty tree gives 1 and a lone black node 2.
    if (t.IsSentinel(n)) return 1;
    if (n->Red && (n->Left->Red || n->Right->Red)) return -1;
    int l = BlackHeight(t, n->Left), r = BlackHeight(t, n->Right);
    // A broken subtree's -1 is passed up to the root, so one check there covers the whole tree.
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (n->Red ? 0 : 1);
}

int Height(const TRbtree& t, const TNode* n)
{
    return t.IsSentinel(n) ? 0 : 1 + std::max(Height(t, n->Left), Height(t, n->Right));
}

std::string Block(int key, int date)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%04d%04d", key, date);
    return buf;
}

void ExpectBalanced(const TKeyDateTree& t)
{
    ASSERT_FALSE(t.Root()->Red);
    ASSERT_GT(BlackHeight(t, t.Root()), 0);
    // A red-black tree of n nodes is at most 2*log2(n+1) high: for 3000 nodes about 23.1, so 23
    // levels pass and 24 fail. The small addend absorbs rounding.
    ASSERT_LE(Height(t, t.Root()), 2 * std::log2(double(t.Count()) + 1) + 1e-9);
    ASSERT_FALSE(t.Sentinel()->Red);
    EXPECT_EQ(std::string(t.Sentinel()->Data, 8), "55555555");
}

} // namespace

TEST(TreeBase, EmptyTree)
{
    TKeyDateTree t;
    EXPECT_TRUE(t.IsSentinel(t.Search(Block(1, 1).data())));
    EXPECT_TRUE(t.Items().empty());
    EXPECT_EQ(t.CountNodes(t.Root()), 0u);
}

TEST(TreeBase, InsertionOrdersKeepTheTreeBalancedAndWalkAscending)
{
    std::mt19937 rng(7);
    for (const char* order : {"ascending", "descending", "random"}) {
        SCOPED_TRACE(order);
        std::vector<int> keys(3000);
        // Multiples of 3 up to 8997 keep to four digits, so byte order equals numeric order; 300
        // is present and 301 falls in a gap.
        for (int i = 0; i < 3000; ++i)
            keys[i] = i * 3;
        if (std::string(order) == "descending") std::reverse(keys.begin(), keys.end());
        if (std::string(order) == "random") std::shuffle(keys.begin(), keys.end(), rng);
        TKeyDateTree t;
        for (int k : keys) {
            TNode* n = t.NewNode();
            std::memcpy(n->Data, Block(k, 0).data(), 8);
            t.Insert(n);
        }
        ExpectBalanced(t);
        EXPECT_EQ(t.CountNodes(t.Root()), 3000u);
        auto items = t.Items();
        ASSERT_EQ(items.size(), 3000u);
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
        EXPECT_FALSE(t.IsSentinel(t.Search(Block(300, 0).data())));
        EXPECT_TRUE(t.IsSentinel(t.Search(Block(301, 0).data())));
    }
}

TEST(TreeBase, KeysBelowTheBlankBlockAreKept)
{
    // The blank block is "5555": keys below it must still be found and walked.
    TKeyDateTree t;
    // 5555 has the same key bytes as the blank block, and the other keys lie on both sides of it.
    for (int k : {9, 1, 5555, 3, 7000})
        t.Merge(Block(k, 0).data());
    auto items = t.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items.front(), Block(1, 0));
    EXPECT_FALSE(t.IsSentinel(t.Search(Block(3, 0).data())));
}

TEST(TreeBase, InsertWithoutSearchKeepsBothEqualKeys)
{
    TKeyDateTree t;
    for (int d : {1, 2}) {
        TNode* n = t.NewNode();
        std::memcpy(n->Data, Block(10, d).data(), 8);
        t.Insert(n);
    }
    EXPECT_EQ(t.Items(), (std::vector<std::string>{Block(10, 1), Block(10, 2)}));
}

TEST(TreeBase, MergeKeepsNewestAndFirstOnTies)
{
    // Dates d1 < d2 = d3 in that order: the record of d2 stays.
    TKeyDateTree t;
    t.Merge("00071000");
    t.Merge("00072000");
    t.Merge("0007200X");
    t.Merge("00072000");
    EXPECT_EQ(t.Items(), (std::vector<std::string>{"0007200X"}));
}

TEST(TreeBase, BulkMergeMatchesMergeStepOneByOne)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<char> blocks;
        int n = 1 + rng() % 500;
        for (int i = 0; i < n; ++i) {
            // With only 60 possible keys, a round of more than 60 blocks must hold duplicates.
            std::string b = Block(rng() % 60, rng() % 4);
            if (rng() % 3 == 0) b[7] = 'a' + rng() % 3; // tells equal dates apart
            blocks.insert(blocks.end(), b.begin(), b.end());
        }
        TKeyDateTree one, bulk;
        for (int i = 0; i < n; ++i)
            one.Merge(blocks.data() + i * 8);
        bulk.MergeAll(std::vector<char>(blocks));
        ASSERT_EQ(bulk.Items(), one.Items());
        ExpectBalanced(bulk);
        // A tree built in bulk takes further insertions correctly.
        for (int k = 100; k < 400; ++k)
            bulk.Merge(Block(k, 0).data());
        // Keys 100 to 399 lie above the bulk keys 0 to 59 and arrive ascending, so all growth is
        // at the right edge and needs rebalancing.
        ExpectBalanced(bulk);
        auto items = bulk.Items();
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    }
}

TEST(TreeBase, BulkMergeReportsWhetherTheInputWasInOrder)
{
    TKeyDateTree sorted, unsorted, dup;
    std::string a = Block(1, 0) + Block(2, 0) + Block(3, 0);
    std::string b = Block(2, 0) + Block(1, 0);
    std::string c = Block(1, 0) + Block(1, 1);
    sorted.MergeAll(std::vector<char>(a.begin(), a.end()));
    unsorted.MergeAll(std::vector<char>(b.begin(), b.end()));
    dup.MergeAll(std::vector<char>(c.begin(), c.end()));
    EXPECT_TRUE(sorted.MergedInOrder());
    EXPECT_FALSE(unsorted.MergedInOrder());
    // In order means strictly rising keys: 1 followed by 1 already counts as out of order, even
    // with rising dates.
    EXPECT_FALSE(dup.MergedInOrder());
    EXPECT_EQ(dup.Items(), (std::vector<std::string>{Block(1, 1)}));
}
