/*
 * Checks the odds view's data object without a window: its grids, colours, picks, payout hits and
 * horse marks. Each test first has the fixture write sample records to a store, then hands the
 * race's RA record to SetRace, which fills the grids from that store. Clicks and axis changes then
 * go through the same object, and the tests read back sheet cells, paint events and the pick list.
 * The store must be filled before SetRace. The mark test also reads the day's mark file from disk.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/ClassOdds.h"
#include "betting/OddsTestSupport.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "races/ClassRace.h"
#include "races/UnitUmaSign.h"

using namespace RaceFixture;
using namespace OddsFixture;

namespace {

// Bases are built before members, so Rs, which the base constructor already uses, exists when Data
// receives its raw pointer. Data is also destroyed before the bases, so it does not outlive the
// structure it points to.
class OddsTest : public ::testing::Test, public TOddsStoreFixture
{
protected:
    OddsTest() { Data->SetReadStructure(Rs.get()); }

    // Returns a reference, so a sheet held across a click or an axis change shows the new state.
    const TOddsSheet& Sheet(TOddsGrid g) const { return Data->Sheets[g]; }
    std::string Text(TOddsGrid g, int col, int row) const { return Data->Sheets[g].Text(col, row); }
    // Keeps the order of KaimeList, so comparing the result with a vector checks the sorting as
    // well as the content.
    std::vector<std::string> ListTexts() const
    {
        std::vector<std::string> out;
        for (const TKaimeListRow& r : Data->KaimeList)
            out.push_back(r.Kaime);
        return out;
    }

    std::unique_ptr<TOddsData> Data = std::make_unique<TOddsData>();
};

} // namespace

TEST_F(OddsTest, LayoutsOfAFullField)
{
    BuildOddsSample();
    Data->SetRace(RA(BigKey));
    ASSERT_EQ(Data->N(), 18);
    EXPECT_EQ(Data->Caption(), "オッズ・中山11R テスト記念[発走 15：40]");

    // Quinella: horse 10 in the tenth triple, then horse 11 folded back below it.
    for (int r = 1; r <= 8; ++r) {
        // Horse h of the upper half owns columns 3(h-1) to 3(h-1)+2: first number, second number,
        // odds. For horse 10 that is 27 to 29, and row r pairs it with horse 10+r.
        EXPECT_EQ(Text(ogUmaren, 27, r), "10");
        EXPECT_EQ(Text(ogUmaren, 28, r), std::to_string(10 + r));
        // The sample odds spell the pair in tenths, first number times 100 plus second: 10-11
        // gives 1011, shown as 101.1. A wrong cell therefore shows a wrong pair.
        EXPECT_EQ(Text(ogUmaren, 29, r), Tenths(1000 + 10 + r)) << r;
    }
    EXPECT_EQ(Text(ogUmaren, 29, 0), "10番");
    EXPECT_EQ(Text(ogUmaren, 29, 10), "11番");
    EXPECT_EQ(Text(ogUmaren, 29, 9), "");
    // Horse 11 has its caption in row 10, so its partners 12 to 18 fill rows 11 to 17 and the
    // partner is row + 1.
    for (int r = 11; r <= 17; ++r) {
        EXPECT_EQ(Text(ogUmaren, 27, r), "11");
        EXPECT_EQ(Text(ogUmaren, 28, r), std::to_string(r + 1));
    }
    EXPECT_EQ(Text(ogUmaren, 2, 0), "１番");
    // Horse 17 has only 18 left as a partner, so its caption sits one row above the last row, 17.
    EXPECT_EQ(Text(ogUmaren, 11, 16), "17番") << "horse 17 in the fourth triple";
    EXPECT_EQ(Text(ogUmaren, 10, 17), "18");

    // Wide: horse 9 in the ninth triple, "10番" in row 11, horse 10 from row 12.
    for (int r = 1; r <= 9; ++r)
        EXPECT_EQ(Text(ogWide, 25, r), std::to_string(9 + r));
    EXPECT_EQ(Text(ogWide, 26, 11), "10番");
    EXPECT_EQ(Text(ogWide, 26, 10), "");
    // Wide folds one horse earlier than the quinella: horse 10 is already below horse 9. Its
    // caption takes row 11, so partner 11 stands in row 12 and the partner is row - 1.
    for (int r = 12; r <= 19; ++r) {
        EXPECT_EQ(Text(ogWide, 24, r), "10");
        EXPECT_EQ(Text(ogWide, 25, r), std::to_string(r - 1));
    }
    EXPECT_EQ(Text(ogWide, 2, 1), " 10.2～ 11.2") << "oddsLow～oddsHigh, 90 px";
    EXPECT_EQ(Sheet(ogWide).ColWidths[26], 90);
    // The first-number column is filled but has width 0, so its text can be read here although it
    // is hidden on screen.
    EXPECT_EQ(Sheet(ogWide).ColWidths[24], 0);

    // Exacta, trio and trifecta grids: labels, names, hidden rows.
    const TOddsSheet& umatan = Sheet(ogUmatan);
    // Three heading rows, the "総" row and 18 horses make 22, so a horse's row is its number + 3.
    // The column is the first horse and the row the second.
    EXPECT_EQ(umatan.RowCount(), 22);
    EXPECT_EQ(umatan.ColCount(), 19);
    EXPECT_EQ(Text(ogUmatan, 0, 3), "総");
    EXPECT_EQ(Text(ogUmatan, 0, 4), "１");
    EXPECT_EQ(Text(ogUmatan, 0, 21), "18");
    EXPECT_EQ(Text(ogUmatan, 18, 0), "18↓");
    EXPECT_EQ(Text(ogUmatan, 1, 1), "テストホース01");
    EXPECT_EQ(Text(ogUmatan, 3, 4 + 1), "  30.2") << "exacta 3 then 2";
    EXPECT_EQ(Text(ogUmatan, 3, 3 + 3), "") << "no horse with itself";
    EXPECT_EQ(umatan.RowHeights[2], 0);
    EXPECT_EQ(umatan.RowHeights[3], 0);
    EXPECT_EQ(Text(ogSanrenpuku, 0, 3), "流");
    EXPECT_EQ(Text(ogSanrenpuku, 5, 0), "５番");
    // One row fewer than the exacta grid: here a horse's row is its number + 2.
    EXPECT_EQ(Sheet(ogSanrentan).RowCount(), 21);
    EXPECT_EQ(Text(ogSanrentan, 12, 0), "↓12番");
    EXPECT_EQ(Sheet(ogSanrentan).RowHeights[2], 0);

    // The win grid and the odds texts; an odds of 0 leaves the cell empty.
    EXPECT_EQ(Text(ogTanpuku, 3, 0), "馬名");
    EXPECT_EQ(Text(ogTanpuku, 0, 18), "8");
    EXPECT_EQ(Text(ogTanpuku, 1, 18), "18");
    EXPECT_EQ(Text(ogTanpuku, 4, 1), "牡3");
    EXPECT_EQ(Text(ogTanpuku, 10, 1), "2021100001");
    EXPECT_EQ(Text(ogTanpuku, 11, 1), "2021");
    EXPECT_EQ(Text(ogTanpuku, 7, 1), "  1.3");
    EXPECT_EQ(Text(ogTanpuku, 9, 1), "  1.1～  2.1");
    // The sample sets the win popularity only for horses 1 to 17, so this cell has nothing to
    // show.
    EXPECT_EQ(Text(ogTanpuku, 6, 18), "");
    EXPECT_EQ(Text(ogTanpuku, 7, 18), "") << "horse 18 has no win odds: empty, never 0.0";
    EXPECT_EQ(Text(ogWakuren, 1, 2), "   1.1");
    EXPECT_EQ(Text(ogWakuren, 0, 12), "8-8");

    // The axis lists: one item per runner in fixed-width fields.
    ASSERT_EQ(Data->TrioItems.size(), 18u);
    EXPECT_EQ(Data->TrioItems[0], "１枠１番　　　テストホース01    　　　騎手    　 1番人気");
    EXPECT_EQ(Data->TrifectaItems[9], "５枠10番　　　テストホース10    　　　騎手    　　10番人気");
    // Without a popularity the item ends after the jockey field.
    EXPECT_EQ(Data->TrioItems[17], "８枠18番　　　テストホース18    　　　騎手    ");
    // The axis indexes count from 0, so 0 means the first runner is the axis after loading.
    EXPECT_EQ(Data->TrioIndex, 0);
}

TEST_F(OddsTest, SmallAndUndrawnFieldsAndBounds)
{
    BuildOddsSample();
    // Five runners before the draw: frames and numbers read "未" "確"; the bracket
    // labels are all there.
    Data->SetRace(RA(SmallKey));
    ASSERT_EQ(Data->N(), 5);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(Text(ogTanpuku, 0, r), "未");
        EXPECT_EQ(Text(ogTanpuku, 1, r), "確");
        EXPECT_EQ(Text(ogTanpuku, 3, r), "ミドリ" + Num(r, 2)) << "rows in index order";
    }
    EXPECT_EQ(Text(ogWakuren, 0, 2), "1-1");
    EXPECT_EQ(Text(ogWakuren, 1, 1), "１枠");
    // The bracket grid folds too: frame 5 sits under frame 4 in columns 6 and 7, 7 under 2 and 8
    // under 1. The folded blocks end together in row 12.
    EXPECT_EQ(Text(ogWakuren, 7, 8), "５枠");
    EXPECT_EQ(Text(ogWakuren, 0, 12), "8-8");
    EXPECT_EQ(Text(ogWakuren, 2, 12), "7-8");
    EXPECT_EQ(Text(ogUmaren, 5, 0), "２番");
    EXPECT_EQ(Text(ogUmaren, 8, 0), "３番");
    // Column 14 is the odds column of horse 5. Pairs are listed under their lower number, so the
    // last of five runners has no partner left.
    EXPECT_EQ(Text(ogUmaren, 14, 0), "") << "no caption for a horse without pairs";
    EXPECT_EQ(Data->TrioIndex, -1) << "no trio on sale: the list is empty";

    // A remembered axis past the new race's runners falls back to the first runner.
    Data->SetRace(RA(BigKey));
    // Index 15 is horse 16, which a field of twelve does not have; index 2 is horse 3, which it
    // does.
    Data->SetTrioIndex(15);
    Data->SetTrifectaIndex(2);
    Data->SetRace(RA(TwelveKey));
    EXPECT_EQ(Data->TrioIndex, 0);
    EXPECT_EQ(Data->TrifectaIndex, 2) << "an axis the new race has stays";

    // 22 registered and runners numbered past 18: nothing goes beyond 18.
    Data->SetRace(RA(OverKey));
    EXPECT_EQ(Data->N(), 18);
    EXPECT_EQ(Sheet(ogTanpuku).RowCount(), 19);
    // This runner's record carries number 25. Rows here follow the runners' order, so it takes row
    // 18, and the one numbered 26 would be the nineteenth and is left out.
    EXPECT_EQ(Text(ogTanpuku, 3, 18), "オーバー18");
    EXPECT_TRUE(Data->RunnerRecord[18].size() > 0);
    for (int r = 1; r <= 18; ++r)
        EXPECT_FALSE(Text(ogTanpuku, 3, r).empty()) << r;
}

TEST_F(OddsTest, ColoursByOddsValue)
{
    struct TCase
    {
        const char* Text;
        std::int32_t Color;
        std::int32_t Font;
    };
    // The cases sit on the band edges: 9.9 against 10.0, 99.9 against 100.0. In a range the figure
    // before "～" decides, so 12.0～25.0 gets the colours of 10.0. An empty text and 0.0 stay plain
    // instead of falling into the lowest band.
    const TCase cases[] = {
        {"  9.9", 0xFFFF80, OddsWindowText},     {"  10.0", 0x40FFFF, OddsWindowText},
        {"  20.0", OddsWindow, 0xFF4000},        {"  50.0", OddsWindow, OddsWindowText},
        {"  99.9", OddsWindow, OddsWindowText},  {" 100.0", OddsWindow, 0x0000FF},
        {"1000.0", OddsWindow, OddsWindowText},  {"  3.1～  5.6", 0xFFFF80, OddsWindowText},
        {" 12.0～ 25.0", 0x40FFFF, OddsWindowText}, {"", OddsWindow, OddsWindowText},
        {"  0.0", OddsWindow, OddsWindowText},
    };
    for (const TCase& c : cases) {
        std::int32_t color = 0, font = 0;
        TOddsData::ColorByOdds(c.Text, color, font);
        EXPECT_EQ(color, c.Color) << c.Text;
        EXPECT_EQ(font, c.Font) << c.Text;
    }

    // The events on top: frame colours, captions, hidden rows, the 7-point names.
    BuildOddsSample();
    Data->SetRace(RA(BigKey));
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 0, 3).Color, 0x000000) << "frame 2 black";
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 0, 3).FontColor, 0xFFFFFF);
    // Frame18 gives two horses each to frames 1 to 6, so 13 is the first horse of frame 7.
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 0, 13).Color, 0xFF9900) << "horse 13 in frame 7";
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 0, 1).Color, 0xFFFFFF);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 5, 0).Color, 0xC0C0C0);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 6, 1).Color, 0xFFFF00) << "most popular";
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 6, 2).Color, 0x40FFFF);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 6, 3).Color, 0x00FF00);
    // Only the first three in popularity get a colour of their own. In the sample the popularity
    // equals the horse number, so rows 1 to 4 test ranks 1 to 4.
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 6, 4).Color, OddsNoColor);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 7, 1).Color, 0xFFFF80) << "1.3 in the first band";
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 7, 1).Align, TOddsAlign::Right);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 3, 1).Align, TOddsAlign::Left);
    EXPECT_EQ(Data->PaintEvent(ogTanpuku, 9, 12).Color, 0xFFFF80) << "place 2.2～3.2 by its low odds";
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 2, 1).Color, 0x40FFFF) << "quinella 1-2: 10.2";
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 5, 1).FontColor, 0xFF4000) << "2-3: 20.3";
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 29, 1).FontColor, 0x0000FF) << "10-11: 101.1";
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 1, 1).Color, 0xC0C0C0) << "second-number cell";
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 2, 0).Color, 0x00FF00) << "caption";
    EXPECT_EQ(Data->PaintEvent(ogWakuren, 0, 2).Color, 0xC0C0C0);
    EXPECT_EQ(Data->PaintEvent(ogWakuren, 1, 1).Color, 0x00FF00);
    EXPECT_EQ(Data->PaintEvent(ogUmatan, 0, 5).Color, 0x00FFFF);
    EXPECT_TRUE(Data->PaintEvent(ogUmatan, 1, 1).SmallFont);
    EXPECT_FALSE(Data->PaintEvent(ogUmatan, 0, 1).SmallFont);
    EXPECT_EQ(Data->PaintEvent(ogSanrenpuku, 3, 3).Color, 0xFFFF00);
    EXPECT_EQ(Data->PaintEvent(ogSanrentan, 3, 2).Color, 0x00FF00);
}

TEST_F(OddsTest, PicksToggleAndFillTheList)
{
    BuildOddsSample();
    Data->SetRace(RA(BigKey));
    EXPECT_FALSE(Data->ClickCell(ogTanpuku, 7, 18)) << "an empty cell picks nothing";
    EXPECT_FALSE(Data->ClickCell(ogTanpuku, 7, 0));
    EXPECT_FALSE(Data->ClickCell(ogUmaren, 1, 1)) << "a label cell picks nothing";

    // A second click unpicks and recolours by the odds.
    ASSERT_TRUE(Data->ClickCell(ogTanpuku, 7, 7));
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).Color, OddsSelectedColor);
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).FontColor, OddsWindow);
    ASSERT_TRUE(Data->ClickCell(ogTanpuku, 7, 7));
    // 7.3 is below 10, so the cell goes back to the first band's colour.
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).Color, 0xFFFF80);
    EXPECT_TRUE(Data->KaimeList.empty());

    // Trio with axis 5: the two mirror cells stand for one combination.
    Data->SetTrioIndex(4);
    // Column 3 and row 10 stand for horses 3 and 7, as rows are number + 3. With axis 5 the list
    // sorts them into 03-05-07; the mirror cell is column 7, row 6.
    ASSERT_TRUE(Data->ClickCell(ogSanrenpuku, 3, 10));
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"３連複 03-05-07"});
    EXPECT_EQ(Sheet(ogSanrenpuku).Cell(7, 6).Color, OddsSelectedColor) << "the mirror follows";
    ASSERT_TRUE(Data->ClickCell(ogSanrenpuku, 7, 6));
    EXPECT_TRUE(Data->KaimeList.empty());
    // The odds of 3-5-7 are far above 1000, where no band applies, so the plain background
    // returns.
    EXPECT_EQ(Sheet(ogSanrenpuku).Cell(3, 10).Color, OddsWindow);

    // The list in bet-type order with its texts, odds and numbers.
    Data->ClickCell(ogSanrentan, 2, 5);                            // axis 1: 1-2-3
    // The trifecta was clicked first but must be listed last, which shows that the order comes
    // from the bet type and not from the clicks.
    Data->ClickCell(ogTanpuku, 7, 7);                              // win 7
    Data->ClickCell(ogTanpuku, 9, 2);                              // place 2
    Data->ClickCell(ogWakuren, 3, 8);                              // frames 2-8
    // UmarenPairCell gives the start of the pair's triple; adding 2 reaches the odds cell, the one
    // that can be picked.
    Data->ClickCell(ogUmaren, UmarenPairCell(3, 12).Col + 2, UmarenPairCell(3, 12).Row);
    Data->ClickCell(ogWide, WidePairCell(12, 15).Col + 2, WidePairCell(12, 15).Row);
    // Exacta keeps the order of finish: column 4 is the winner, row 3 + 1 the second horse, hence
    // 04-01 and not 01-04.
    Data->ClickCell(ogUmatan, 4, 3 + 1);                           // 4 then 1
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"単勝  7", "複勝  2", "枠連  2-8", "馬連  03-12", "ワイド  12-15",
                                                     "馬単  04-01", "３連単 01-02-03"}));
    const TKaimeListRow& win = Data->KaimeList[0];
    EXPECT_EQ(win.Odds, "  7.3");
    EXPECT_EQ(Data->KaimeList[1].Odds, "  1.2") << "place: oddsLow";
    EXPECT_EQ(Data->KaimeList[4].Odds, "121.5") << "wide: oddsLow %5.1f";
    const TKaimeListRow& tri = Data->KaimeList[6];
    EXPECT_EQ(tri.Odds, "1020.3");
    EXPECT_EQ((std::vector<int>{tri.BetType, tri.First, tri.Second, tri.Third}), (std::vector<int>{8, 1, 2, 3}));
    EXPECT_EQ(Data->KaimeList[3].Second, 12);
    // Numbers a bet type does not use are 0.
    EXPECT_EQ(Data->KaimeList[0].Second, 0);

    // A rebuild drops every pick.
    Data->RefreshAll();
    EXPECT_TRUE(Data->KaimeList.empty());
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).Color, 0xFFFF80);
}

TEST_F(OddsTest, AxisSwitchShowsEveryCombinationTwiceAndKeepsPicks)
{
    BuildOddsSample();
    Data->SetRace(RA(BigKey));
    Data->SetTrioIndex(1); // axis 2
    Data->ClickCell(ogSanrenpuku, 4, 3 + 6); // 2-4-6
    Data->ClickCell(ogSanrenpuku, 5, 3 + 7); // 2-5-7
    Data->SetTrioIndex(3);                   // axis 4
    const TOddsSheet& s = Sheet(ogSanrenpuku);
    // The axis horse cannot be its own partner, so its column 4 and row 4 + 3 are hidden, while
    // those of the former axis 2 get their size back.
    EXPECT_EQ(s.ColWidths[4], 0);
    EXPECT_EQ(s.RowHeights[7], 0);
    EXPECT_EQ(s.ColWidths[2], 56);
    EXPECT_EQ(s.RowHeights[5], 21);
    for (int q = 1; q <= 18; ++q)
        for (int r = 1; r <= 18; ++r) {
            // Cells of the axis horse and the diagonal would name one horse twice, so they must be
            // empty.
            if (q == 4 || r == 4 || q == r) {
                EXPECT_EQ(s.Text(q, r + 3), "") << q << "," << r;
                continue;
            }
            EXPECT_EQ(s.Text(q, r + 3), s.Text(r, q + 3));
            EXPECT_EQ(s.Cell(q, r + 3).Color, s.Cell(r, q + 3).Color);
            EXPECT_EQ(s.Cell(q, r + 3).FontColor, s.Cell(r, q + 3).FontColor);
        }
    // Trio odds in the sample spell the combination as well: 2-4-6 is 20406 tenths. Cell 2 and 6
    // under axis 4 must therefore show 2040.6.
    EXPECT_EQ(s.Text(2, 6 + 3), Tenths(20406));
    EXPECT_EQ(s.Cell(2, 6 + 3).Color, OddsSelectedColor) << "the pick 2-4-6 shows under axis 4";

    // "全クリア" with axis 4 removes only the picks holding horse 4.
    Data->ClearInDisplay(4);
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"３連複 02-05-07"});
    EXPECT_EQ(Data->TrioIndex, 3) << "the axis stays";

    Data->ClickCell(ogUmaren, 2, 1);
    Data->ClickCell(ogWide, 2, 1);
    // The argument selects a bet type's display, not a horse: 1 clears the quinella 1-2, while the
    // wide pick 1-2 stays although it holds the same horses.
    Data->ClearInDisplay(1);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"ワイド  01-02", "３連複 02-05-07"}));
    EXPECT_EQ(Sheet(ogUmaren).Cell(2, 1).Color, 0x40FFFF);
    Data->ClickCell(ogTanpuku, 7, 1);
    Data->ClickCell(ogTanpuku, 9, 1);
    Data->ClickCell(ogWakuren, 1, 2);
    Data->ClearTansho();
    // Only the win pick goes; the place pick on the same horse and grid stays.
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"複勝  1", "枠連  1-1", "ワイド  01-02", "３連複 02-05-07"}));
    EXPECT_EQ(Text(ogTanpuku, 7, 1), "  1.3") << "the win odds come back";
    Data->ClearO1All();
    // This call takes the place and bracket picks as well, and leaves wide and trio alone.
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"ワイド  01-02", "３連複 02-05-07"}));
}

TEST_F(OddsTest, HitsFromThePayoutRecord)
{
    BuildOddsSample(true);
    Data->SetRace(RA(BigKey));
    const _KaimeFlags& h = *Data->Hit;
    EXPECT_TRUE(h.Tansho[7]);
    for (int p : {1, 2, 3, 4})
        EXPECT_TRUE(h.Fukusho[p]) << "dead heat: every listed place horse";
    EXPECT_FALSE(h.Fukusho[5]);
    EXPECT_TRUE(h.Wakuren[1][2]);
    EXPECT_TRUE(h.Umaren[1][2]);
    EXPECT_TRUE(h.Wide[1][2] && h.Wide[1][3] && h.Wide[2][3]);
    // Exacta and trifecta flags are indexed in finishing order, the other combinations in
    // ascending order. The sample pays 2-1-3, so the trio is found under 1-2-3 but the trifecta
    // only under 2-1-3.
    EXPECT_TRUE(h.Umatan[2][1]);
    EXPECT_TRUE(h.Sanrenpuku[1][2][3]);
    EXPECT_TRUE(h.Sanrentan[2][1][3]);
    EXPECT_FALSE(h.Sanrentan[1][2][3]);

    // A paid win cell shows the hit colour, picked or not.
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).Color, OddsHitColor);
    Data->ClickCell(ogTanpuku, 7, 7);
    EXPECT_EQ(Sheet(ogTanpuku).Cell(7, 7).Color, OddsHitColor);
    EXPECT_EQ(Data->KaimeList.size(), 1u) << "a paid combination can be picked";
    // A paid quinella: the number cell in the hit colour, the picked odds cell blue.
    Data->ClickCell(ogUmaren, 2, 1);
    EXPECT_EQ(Sheet(ogUmaren).Cell(1, 1).Color, OddsHitColor);
    EXPECT_EQ(Sheet(ogUmaren).Cell(2, 1).Color, OddsSelectedColor);
    // Without a payout record the event paints this same cell grey as a second-number cell, so it
    // has to give way to the hit colour.
    EXPECT_EQ(Data->PaintEvent(ogUmaren, 1, 1).Color, OddsHitColor) << "the event keeps the hit colour";
    EXPECT_EQ(Sheet(ogWakuren).Cell(0, 3).Color, OddsHitColor) << "frames 1-2 on their label";

    // No payout record: nothing marked.
    Data->SetRace(RA(TwelveKey));
    // The previous race had win 7 and place 1 flagged. Loading a race without a payout record must
    // also clear those flags, or old hits would show on the new race.
    EXPECT_EQ(Data->LoadHits(), -902);
    EXPECT_FALSE(Data->Hit->Tansho[7]);
    EXPECT_FALSE(Data->Hit->Fukusho[1]);
}

TEST_F(OddsTest, ResultsKeyByDataKubun)
{
    BuildOddsSample();
    Data->SetRace(RA(BigKey));
    const std::pair<const char*, bool> cases[] = {{"1", false}, {"2", false}, {"3", true},
                                                  {"7", true},  {"9", false}, {"A", true}};
    for (const auto& [kubun, enabled] : cases) {
        // The kubun is changed on the loaded race without another SetRace, so SeisekiEnabled has
        // to read it at each call.
        Data->Race->DataKubun = kubun;
        EXPECT_EQ(Data->SeisekiEnabled(), enabled) << kubun;
    }
}

TEST_F(OddsTest, MarksShareTheDayFileWithTheEntryTable)
{
    BuildOddsSample();
    Data->SetRace(RA(TwelveKey));
    std::string error;
    ASSERT_TRUE(Data->SetUmaSign(5, "◎", error)) << error;
    // Rows run from 1 to the number of runners, here twelve, so 13 and 0 are both refused.
    EXPECT_FALSE(Data->SetUmaSign(13, "○", error)) << "no runner row";
    EXPECT_FALSE(Data->SetUmaSign(0, "○", error));

    const std::string path = GetUmaSignDatPath(Day);
    std::string bytes = ReadFile(path);
    // A race's line has 4 bytes of course and race number and 18 slots of 5 bytes, which is 94;
    // two more bytes follow it.
    ASSERT_EQ(bytes.size(), 96u);
    const std::string line = bytes.substr(0, 94);
    EXPECT_EQ(line.substr(0, 4), "0602");
    // A slot is three digits and a two-byte Shift-JIS mark. Slots count from 0, so row 5 starts at
    // byte 4 + 5 * 4 = 24.
    EXPECT_EQ(SjisToUtf8(line.substr(4 + 5 * 4, 5)), "505◎") << "row 5 in slot 4";
    // A field of twelve still writes all 18 slots; the rest hold zeros and a full-width space,
    // which keeps the line length fixed.
    for (int k = 12; k < 18; ++k)
        EXPECT_EQ(SjisToUtf8(line.substr(4 + 5 * static_cast<std::size_t>(k), 5)), "000　") << k;

    // The entry table marks another race of the day meanwhile: both lines stay.
    ASSERT_TRUE(SaveUmaSign(Day, "06", 11, 0, "▲", {{"1", "1", ""}}, 18, error)) << error;
    // This save must start from the file as it is now. Writing back the content of the first save
    // would lose the line just added for race 11.
    ASSERT_TRUE(Data->SetUmaSign(6, "△", error)) << error;
    EXPECT_EQ(ReadUmaSigns(Day, "06", 11, 18)[0], "▲");
    // ReadUmaSigns counts from 0 while SetUmaSign takes the row from 1, so row 5 comes back as
    // element 4.
    EXPECT_EQ(ReadUmaSigns(Day, "06", 2, 12)[4], "◎");
    EXPECT_EQ(ReadUmaSigns(Day, "06", 2, 12)[5], "△");

    // The view reads its marks at each rebuild; Delete (an empty mark) removes one.
    Data->RefreshAll();
    EXPECT_EQ(Text(ogTanpuku, 2, 5), "◎");
    ASSERT_TRUE(Data->SetUmaSign(5, "", error));
    // A removed mark is stored as a full-width space, so the slot keeps its width and row 6 keeps
    // its mark.
    EXPECT_EQ(ReadUmaSigns(Day, "06", 2, 12)[4], "　");
    EXPECT_EQ(ReadUmaSigns(Day, "06", 2, 12)[5], "△");
}
