/*
 * Checks how a result row is turned into grid texts and how rows are grouped into totals. The
 * grouping takes a tab number, the rows and, for the inbreeding tab, a callback that supplies each
 * row's lines; the tab number decides which cells form the key.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/ClassSankuTotals.h"

namespace {

using TCells = std::array<std::string, 32>;

// Fills just the cells the totals are grouped by and averaged from; the others stay empty, which
// the market tab below relies on.
TCells Row(const std::string& owner, const std::string& trainer, const std::string& prize, const std::string& ketto)
{
    TCells c;
    c[17] = owner;
    c[18] = trainer;
    c[11] = prize;
    c[30] = ketto;
    return c;
}

} // namespace

// Amounts are padded on the left to ten places, a kanji counting as two: "500円" takes five and
// gets five blanks. Ages get their unit here, except column 19, which arrives with it.
TEST(SankuTotals, RowTextsAreAlignedAsTheGridShowsThem)
{
    TCells c;
    c[5] = "500円";
    c[6] = "1";
    c[7] = "3";
    c[19] = "12歳";
    c[11] = "1,234千円";
    const TCells f = FormatSankuRow(c);
    EXPECT_EQ(f[5], "     500円");
    EXPECT_EQ(f[6], "1歳");
    EXPECT_EQ(f[7], "3歳");
    EXPECT_EQ(f[19], "12歳");
    EXPECT_EQ(f[11], " 1,234千円");
    c[6] = "";
    EXPECT_EQ(FormatSankuRow(c)[6], "   ") << "a blank age gets no unit";
}

TEST(SankuTotals, GroupsAverageAndOrder)
{
    const std::vector<TCells> rows = {
        Row("Owner A", "Trainer", "1,234千円", "1"),
        Row("Owner A", "", "500円", "2"),
        Row("", "", "10千円", "3"),
        Row("Owner B", "Trainer", "2,000千円", "4"),
    };
    const auto owners = MakeSankuTotals(4, rows, {});
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[0].Key, "Owner B");
    EXPECT_EQ(owners[1].Key, "Owner A");
    // Despite its name the field holds the average: (1,234,000 + 500) / 2 = 617,250.
    EXPECT_EQ(owners[1].Sum, 617250);
    EXPECT_EQ(owners[1].Count, 2);
    const auto cells = SankuTotalCells(owners[1]);
    // The text is padded on the left, so only its end is compared: three digits and two kanji of
    // three bytes each in UTF-8 make nine bytes.
    EXPECT_EQ(cells[1].substr(cells[1].size() - 9), "617千円");
    EXPECT_EQ(cells[2], "   2頭");
    EXPECT_EQ(owners[2].Key, "-") << "an empty key";

    const auto pairs = MakeSankuTotals(7, rows, {});
    std::vector<std::string> keys;
    for (const auto& t : pairs)
        keys.push_back(t.Key);
    // Groups stand in descending order of average: 2,000,000, 1,234,000, 10,000 and 500. If only
    // one half of a pair is blank it gets a placeholder, while a pair blank in both halves becomes
    // "-".
    EXPECT_EQ(keys, (std::vector<std::string>{"Owner B  +  Trainer", "Owner A  +  Trainer", "-",
                                              "Owner A  +  (調教師不明)"}));

    // Every key column empty: one group "-" with every horse.
    const auto markets = MakeSankuTotals(8, rows, {});
    ASSERT_EQ(markets.size(), 1u);
    EXPECT_EQ(markets[0].Key, "-");
    EXPECT_EQ(markets[0].Count, 4);
}

// A row counts once in each of its lines' groups, so horse A adds to both X and Y. X averages (100
// + 300) / 2 = 200, and the row without lines goes to the outbreed group.
TEST(SankuTotals, PartialInbreedingTabUsesEachRowsOwnLines)
{
    const std::vector<TCells> rows = {Row("", "", "100円", "A"), Row("", "", "300円", "B"), Row("", "", "50円", "C")};
    // The rows in the order the grid shows them after a re-sort; each finds its own lines.
    const auto lines = [&](std::size_t r) -> std::vector<std::string> {
        if (rows[r][30] == "A") return {"X  2×2", "Y  4×4"};
        if (rows[r][30] == "B") return {"X  2×2"};
        return {};
    };
    const auto totals = MakeSankuTotals(16, rows, lines);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].Key, "X  2×2");
    EXPECT_EQ(totals[0].Sum, 200);
    EXPECT_EQ(totals[0].Count, 2);
    EXPECT_EQ(totals[1].Key, "Y  4×4");
    EXPECT_EQ(totals[2].Key, "アウトブリード");
    EXPECT_EQ(totals[2].Count, 1);
}
