/*
 * Tests how detail rows become totals, and the row store and text order beneath them. Each totals
 * test fills a TRaceResultRows through Add, lets MakeTotals group it by the key columns of a tab,
 * or MakeTotalsRank by finishing position, and reads the groups directly or as formatted texts.
 * Grouping goes by key while sorting goes by caption, so two groups may show the same name. The
 * expected figures are worked out by hand from the few rows given. The last tests compare and sort
 * texts without any totals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "search/ClassRaceResultTotals.h"

using namespace RaceResult;

namespace {

using namespace RaceResultCol;

// A detail row with the cells a total reads.
struct TFakeRow
{
    // The defaults describe a counted winner at 5.0 without payout or prize, so a case names just
    // the leading fields it needs. The texts keep the padding of real cells because grouping and
    // sorting work on them as they stand.
    std::string rank = "   1", odds = "   5.0", place = "", main = "", added = "", ijo = "0";
    std::vector<std::pair<int, std::string>> cells;
};

// Appends one row and fills it. The extra cells are written last, so they win over a fixed cell of
// the same column.
void Add(TRaceResultRows& rows, const TFakeRow& f)
{
    const int r = rows.AppendRow();
    rows.SetCell(r, Rank, f.rank);
    rows.SetCell(r, Odds, f.odds);
    rows.SetCell(r, FukuOdds, f.place);
    rows.SetCell(r, Honsyokin, f.main);
    rows.SetCell(r, Fukasyokin, f.added);
    rows.SetCell(r, CountedIjo, f.ijo);
    for (const auto& [col, text] : f.cells)
        rows.SetCell(r, col, text);
}

std::vector<std::string> Captions(const std::vector<_TotalInfo>& totals)
{
    std::vector<std::string> out;
    for (const _TotalInfo& t : totals)
        out.push_back(t.Caption);
    return out;
}

} // namespace

// Three counted runs placed 1, 2 and 4. Wins are 1/3 = 33.3%, first two 2/3 = 66.7%, and two place
// payouts give 66.7%. Prizes are 7,650 + 1,100 = 8,750, on average 2,917 thousand yen. The win
// return is 5.0/3 = 166.7% and the place return (1.5 + 2.0)/3 = 116.7%.
TEST(RaceResultTotalsTest, AGroupCountsPlacesRatesAndReturns)
{
    TRaceResultRows rows(RaceResultColCount);
    const std::vector<std::pair<int, std::string>> kisyu = {{Kisyu, "騎手一郎"}, {KisyuCode, "05339"}};
    Add(rows, {"   1", "   5.0", "  1.5", "   7,650千円", "", "0", kisyu});
    Add(rows, {"   2", "   3.0", "  2.0", "   1,100千円", "", "0", kisyu});
    Add(rows, {"   4", "  10.0", "", "", "", "0", kisyu});
    Add(rows, {"取消", "", "", "", "", "1", kisyu}); // did not start: never counted
    const auto totals = MakeTotals(rows, TabKeyColInfo(TabKisyu, 0));
    ASSERT_EQ(totals.size(), 1u);
    const auto texts = FormatTotalRow(totals[0]);
    const std::vector<std::string> expected = {
        "騎手一郎", "       3件", "    1",  "    1",       "    0",       "    1",    "    0",    "    0",
        " 33.3%",   " 66.7%",    " 66.7%", "   8,750千円", "   2,917千円", "   166.7%", "   116.7%", "05339"};
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), expected);

    // Without any place payout the place rate is 0 although the runs finished first and third: it
    // counts payouts, not positions. The average prize is 8,750/2 = 4,375.
    TRaceResultRows two(RaceResultColCount);
    Add(two, {"   1", "", "", "   7,650千円", "", "0", kisyu});
    Add(two, {"   3", "", "", "   1,100千円", "", "0", kisyu});
    const auto t2 = FormatTotalRow(MakeTotals(two, TabKeyColInfo(TabKisyu, 0))[0]);
    EXPECT_EQ(t2[11], "   8,750千円");
    EXPECT_EQ(t2[12], "   4,375千円");
    EXPECT_EQ(t2[10], "  0.0%") << "a third place without a place payout is no place-paid row";
}

// One prize of 2,000,000 thousand yen still fits a 32-bit integer when held in yen, but the sum of
// three, 6,000,000,000, does not. Cells are in thousands and Syokin is in yen.
TEST(RaceResultTotalsTest, SumsOfPrizesDoNotOverflow)
{
    TRaceResultRows rows(RaceResultColCount);
    for (int i = 0; i < 3; ++i)
        Add(rows, {"   1", "", "", "2,000,000千円", "", "0", {{Kisyu, "A"}, {KisyuCode, "00001"}}});
    const _TotalInfo t = MakeTotals(rows, TabKeyColInfo(TabKisyu, 0))[0];
    EXPECT_EQ(t.Syokin, 6'000'000'000LL);
    EXPECT_EQ(FormatTotalRow(t)[12], "2,000,000千円");
}

// Covers equal captions under different keys, blank keys and keys made of several columns.
TEST(RaceResultTotalsTest, GroupsFollowKeysAndSortByCaptionStably)
{
    TRaceResultRows rows(RaceResultColCount);
    // Two jockeys of one short name, a third before them in caption order.
    Add(rows, {"   1", "", "", "", "", "0", {{Kisyu, "田中"}, {KisyuCode, "00002"}}});
    // Same name with a lower code, placed second on purpose: sorting by code would put it ahead of
    // 00002, while a stable sort by caption leaves it behind.
    Add(rows, {"   2", "", "", "", "", "0", {{Kisyu, "田中"}, {KisyuCode, "00001"}}});
    Add(rows, {"   3", "", "", "", "", "0", {{Kisyu, "佐藤"}, {KisyuCode, "00003"}}});
    Add(rows, {"   4", "", "", "", "", "0", {{Kisyu, "田中"}, {KisyuCode, "00002"}}});
    const auto totals = MakeTotals(rows, TabKeyColInfo(TabKisyu, 0));
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(Captions(totals), (std::vector<std::string>{"佐藤", "田中", "田中"}));
    EXPECT_EQ(totals[1].Key, "00002") << "ties keep their first appearance";
    EXPECT_EQ(totals[1].DataKensu, 2);
    EXPECT_EQ(totals[2].Key, "00001");

    // Blank cells form one group with the empty key, sorting first.
    TRaceResultRows corners(RaceResultColCount);
    // Three rows give two groups: " 3" alone, and the two blank cells together, since blanks and
    // an empty text make the same key.
    Add(corners, {"   1", "", "", "", "", "0", {{46, " 3"}}});
    Add(corners, {"   2", "", "", "", "", "0", {{46, "  "}}});
    Add(corners, {"   3", "", "", "", "", "0", {{46, ""}}});
    const auto c = MakeTotals(corners, TabKeyColInfo(40, 0));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].Key, "");
    EXPECT_EQ(c[0].DataKensu, 2);
    std::string key;
    // Row 1 holds two blanks. Its key must equal the group's own key, or choosing that group would
    // find no rows.
    RowKey(corners, 1, TabKeyColInfo(40, 0).KeyCols, key);
    EXPECT_EQ(key, "") << "a drill-down key of blanks is the empty key";

    // Several key columns are joined with "  +  ", skipping empty cells.
    TRaceResultRows course(RaceResultColCount);
    // The row without a surface gives "東京  +  1600" with a single separator. It sorts first
    // because a digit comes before a kanji.
    Add(course, {"   1", "", "", "", "", "0", {{3, "東京"}, {6, "芝"}, {12, "1600"}}});
    Add(course, {"   1", "", "", "", "", "0", {{3, "東京"}, {6, ""}, {12, "1600"}}});
    EXPECT_EQ(Captions(MakeTotals(course, TabKeyColInfo(TabCourse, 0))),
              (std::vector<std::string>{"東京  +  1600", "東京  +  芝  +  1600"}));
}

// Ten rows make seven groups. Codes 1 and 2 (取消, 発除) get no group but stay in the total that
// appearance is measured against, while 4 and 5 (中止, 失格) are listed by their texts.
TEST(RaceResultTotalsTest, TheFinishingTabRatesAppearanceOverAllRows)
{
    TRaceResultRows rows(RaceResultColCount);
    Add(rows, {"   1", "   4.0"});
    Add(rows, {"   1", "   6.0"});
    Add(rows, {"失格", "", "", "", "", "5"});
    Add(rows, {"中止", "", "", "", "", "4"});
    Add(rows, {"  10", ""});
    Add(rows, {"   2", ""});
    Add(rows, {"   3", ""});
    Add(rows, {"   4", ""});
    Add(rows, {"取消", "", "", "", "", "1"});
    Add(rows, {"発除", "", "", "", "", "2"});
    const auto totals = MakeTotalsRank(rows);
    // The texts follow in the store's character order: 失 is 0x8EB8 in CP932, 中 0x9286.
    EXPECT_EQ(Captions(totals), (std::vector<std::string>{"   1", "   2", "   3", "   4", "  10", "失格", "中止"}));
    const auto first = FormatTotalRankRow(totals[0]);
    EXPECT_EQ(first[1], "       2件");
    EXPECT_EQ(first[8], "20.0%") << "2 of all 10 rows, the scratched ones included";
    // The return is taken over the group's own two rows, (4.0 + 6.0)/2 = 500%, unlike the
    // appearance rate beside it, which divides by all ten.
    EXPECT_EQ(first[13], "500.0%");
    // These two columns stay blank in a finishing position row.
    EXPECT_EQ(first[2], "");
    EXPECT_EQ(first[12], "");
}

// The second argument is the view's level: from level 1 the finishing tab groups by the previous
// run's rank column, while level 0 uses the rank of the run itself.
TEST(RaceResultTotalsTest, APreviousRunViewGroupsTheFinishingTabByThePreviousRun)
{
    EXPECT_EQ(TabKeyColInfo(TabRank, 1).KeyCols, std::vector<int32_t>{RankZenso});
    EXPECT_EQ(TabKeyColInfo(TabRank, 0).KeyCols, std::vector<int32_t>{Rank});
    EXPECT_EQ(TabKeyColInfo(19, 0).CaptionCols, (std::vector<int32_t>{Kisyu, Chokyosi}));
}

TEST(RaceResultTotalsTest, RatesRoundHalvesAwayFromZero)
{
    EXPECT_EQ(FormatFixed1(RoundRate(1.0L / 8 * 100), 5), " 12.5");
    EXPECT_EQ(FormatFixed1(RoundRate(2.0L / 3 * 100), 5), " 66.7");
    // 0.25 is exact in binary, so this is a true tie; rounding halves to even would give 0.2.
    EXPECT_EQ(FormatFixed1(RoundRate(0.25L), 3), "0.3");
}

// A group's rates and returns that fall on half a tenth round up as a reader rounds them
// by hand: 47 winners of 80, each paying 1.0, win 58.75 % and return as much.
TEST(RaceResultTotalsTest, RatesAndReturnsOnHalfATenthRoundUp)
{
    // Apart from the last return, all results are ties: 21/80 = 26.25% becomes 26.3%. A fraction
    // such as 47/80 = 0.5875 has no exact binary form, so careless arithmetic can fall just below
    // the half and round down. In the last case 7 × 3.5/80 = 30.625% is no tie and gives 30.6%.
    const struct
    {
        int Runners, Winners;
        const char* Odds;
        const char* Rate;   // 勝率
        const char* Return; // 単勝回収率
    } cases[] = {
        {80, 47, "   1.0", " 58.8%", "    58.8%"},
        {80, 21, "   1.0", " 26.3%", "    26.3%"},
        {400, 53, "   1.0", " 13.3%", "    13.3%"},
        {400, 201, "   1.0", " 50.3%", "    50.3%"},
        {80, 7, "   3.5", "  8.8%", "    30.6%"},
    };
    for (const auto& c : cases) {
        TRaceResultRows rows(RaceResultColCount);
        // Winners come first and the rest finish fifth at 20.0, odds that must not enter the
        // return. No jockey is set, so the rows form one group with the empty key and [0] is the
        // whole set.
        for (int k = 0; k < c.Runners; ++k)
            Add(rows, {k < c.Winners ? "   1" : "   5", k < c.Winners ? c.Odds : "  20.0"});
        const auto texts = FormatTotalRow(MakeTotals(rows, TabKeyColInfo(TabKisyu, 0))[0]);
        EXPECT_EQ(texts[8], c.Rate) << c.Winners << " of " << c.Runners;
        EXPECT_EQ(texts[13], c.Return) << c.Winners << " of " << c.Runners << " at " << c.Odds;
    }
    // The same ratio on the finishing tab. Element 0 is the group of winners because "   1" sorts
    // before "   2".
    const auto rank = [](int rows, int first) {
        TRaceResultRows r(RaceResultColCount);
        for (int k = 0; k < rows; ++k)
            Add(r, {k < first ? "   1" : "   2", "   1.0"});
        return FormatTotalRankRow(MakeTotalsRank(r)[0]);
    };
    EXPECT_EQ(rank(80, 47)[8], "58.8%") << "47 of 80 rows finished first";
}

TEST(RaceResultRowsTest, CaptionsCompareInUtf16Order)
{
    // U+FF21 sorts after a supplementary character in code points, before it in UTF-16.
    EXPECT_LT(CompareUtf16Order("\xF0\xA0\x80\x8B", "\xEF\xBC\xA1"), 0);
    // In UTF-16 a supplementary character starts with a surrogate between D800 and DBFF, which is
    // below FF21. Asking both ways round shows that the sign flips with the arguments.
    EXPECT_GT(CompareUtf16Order("\xEF\xBC\xA1", "\xF0\xA0\x80\x8B"), 0);
    EXPECT_LT(CompareUtf16Order("", "a"), 0);
    EXPECT_LT(CompareUtf16Order("   1", "  10"), 0) << "a blank before a digit";
    EXPECT_EQ(CompareUtf16Order("東京", "東京"), 0);
}

// The second column tags each row with a letter, so the order after a sort can be read as one
// word.
TEST(RaceResultRowsTest, SortingOrdersNumbersThenTextsAndKeepsTies)
{
    TRaceResultRows rows(3);
    const char* values[][2] = {{"  10", "a"}, {"計不", "b"}, {"   9", "c"}, {"1,000", "d"}, {"  10", "e"}, {"", "f"}};
    for (const auto& v : values) {
        const int r = rows.AppendRow();
        rows.SetCell(r, 0, v[0]);
        rows.SetCell(r, 1, v[1]);
    }
    // Ascending gives 9, 10, 10, 1,000 and then the texts, the empty one before 計不. The comma does
    // not stop 1,000 from being a number, and a stays before e as they were appended.
    rows.Sort({{0, true}});
    std::string order;
    for (int r = 0; r < rows.RowCount(); ++r)
        order += rows.Cell(r, 1);
    EXPECT_EQ(order, "caedfb");
    // Descending reverses the kinds too, so texts come before numbers. The second key now settles
    // the tie and puts e before a.
    rows.Sort({{0, false}, {1, false}});
    order.clear();
    for (int r = 0; r < rows.RowCount(); ++r)
        order += rows.Cell(r, 1);
    EXPECT_EQ(order, "bfdeac");
    // Cells keep one id per distinct text.
    EXPECT_EQ(rows.CellId(3, 0), rows.CellId(4, 0));
}
