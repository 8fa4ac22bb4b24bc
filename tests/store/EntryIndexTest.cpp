#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/RbtreeEntryIndex.h"
#include "store/RbtreeFileIO.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;

namespace {

// Writes the entries in key order as the entry-by-entry merge step leaves them.
struct TWalked : TRbtreeEntryIndex
{
    using TRbtreeEntryIndex::TRbtreeEntryIndex;
    std::string Out;
    void VisitNode(TNode* node) override { Out.append(node->Data, BlockSize()); }
};

// Index rows drawn from a few keys that share long heads (so bytes past the sixteenth
// decide too) with random rows, so keys repeat and the fold has work.
std::string RandomRows(std::mt19937& rng, std::size_t width, std::size_t count)
{
    const char alphabet[] = "0129\x82";
    std::string base(width, '0');
    for (char& c : base)
        c = alphabet[rng() % 5];
    std::vector<std::string> keys(12, base);
    for (std::string& k : keys)
        for (std::size_t i = 0; i + 10 < width; ++i)
            if (rng() % 6 == 0) k[i] = alphabet[rng() % 5];
    std::string rows;
    for (std::size_t i = 0; i < count; ++i) {
        std::string r = keys[rng() % keys.size()];
        for (std::size_t d = width - 10; d < width - 2; ++d)
            r[d] = static_cast<char>('0' + rng() % 10);
        r[width - 2] = '\r';
        r[width - 1] = '\n';
        rows += r;
    }
    return rows;
}

} // namespace

// The rebuild writes its index rows sorted without building the tree; the file must
// hold what the tree filled entry by entry writes: keys longer than one sort key (the
// rest decides), the first row of a key kept, or the lower row.
TEST(EntryIndex, RowsSortedWithoutTheTreeMatchTheMergeStep)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/X.IDX";
    struct TShape
    {
        std::size_t Width, Key;
        bool LowerRowWins;
    };
    const TShape shapes[] = {{37, 24, false}, {30, 20, true}, {24, 10, false}, {22, 12, false}};
    std::mt19937 rng(5);
    TSortBuffer work, output;
    for (const TShape& s : shapes)
        for (int round = 0; round < 10; ++round) {
            std::string rows = RandomRows(rng, s.Width, 1 + rng() % 600);
            TWalked oneByOne("T", s.Width, s.Key, s.LowerRowWins, s.Key);
            for (std::size_t i = 0; i < rows.size(); i += s.Width)
                oneByOne.Merge(rows.data() + i);
            oneByOne.VisitAll();

            TRbtreeEntryIndex flat("T", s.Width, s.Key, s.LowerRowWins, s.Key);
            const std::size_t count = flat.SortBlocks(rows.data(), rows.size(), work);
            flat.SaveBlocks(path, TRbtree::Items(work), count, round % 2 ? &output : nullptr);
            ASSERT_EQ(ReadFile(path), oneByOne.Out) << s.Width << " round " << round;
            EXPECT_EQ(count, oneByOne.Count());
        }
}

TEST(EntryIndex, AKeptBufferGrowsWithoutLosingItsBytes)
{
    TSortBuffer buffer;
    std::string expect;
    for (int i = 0; i < 3000; ++i) {
        std::string piece(1000, static_cast<char>('a' + i % 26));
        std::memcpy(buffer.Append(piece.size()), piece.data(), piece.size());
        expect += piece;
    }
    ASSERT_EQ(buffer.Size(), expect.size());
    EXPECT_EQ(std::string(buffer.Data(), buffer.Size()), expect);
}
