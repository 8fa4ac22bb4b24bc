/*
 * Builds person records by hand, puts them through the store's two writers, and checks what the
 * texts, pages, lists and windows for jockeys, trainers, breeders and owners make of them. Person
 * and Owner lay out the raw records, TPersonStore writes a fixed set of them, and every test that
 * needs a store makes its own, so no data passes between tests. The text, jockey page and list
 * tests work with a fixed date, while the window test needs records of the real current year. That
 * last test also sets the process-wide openers and read structure, and resets them at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "people/ClassPersonIchiran.h"
#include "people/ClassPersonProfile.h"
#include "people/FormKisyuIchiran.h"
#include "people/FormKisyuInfo.h"
#include "people/FormSeisansyaIchiran.h"
#include "people/PeopleTestSupport.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

namespace
{
// A fixed day keeps the expected ages and licence years from drifting: someone born 19900415 is
// 34, and a licence of 2010 is in its 2024 - 2010 + 1 = 15th year.
const std::chrono::year_month_day Today{std::chrono::year(2024), std::chrono::month(6), std::chrono::day(15)};

// Gives one count group as the records store it: six numbers of six digits, 36 characters, the
// width of the fields it is written to. Counts(3, 2, 1, 1, 1, 1) starts with 000003000002. A
// number must lie between 0 and 999999, or the digits after it shift.
std::string Counts(int a, int b, int c, int d, int e, int f)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%06d%06d%06d%06d%06d%06d", a, b, c, d, e, f);
    return buf;
}

// A person record: code, dates, names, affiliation, and the current-year and career
// count groups (flat races).
std::string Person(const char* kind, const std::string& code, const std::string& name, char syozoku,
                   const std::string& region, const std::string& year, const std::string& current,
                   const std::string& career, const std::string& deletion = "00000000")
{
    // KS and NK are jockeys, CH and NC trainers, and a leading N marks a local record. The two
    // flags together pick the positions used below.
    const bool jockey = kind[0] == 'K' || (kind[0] == 'N' && kind[1] == 'K');
    const bool local = kind[0] == 'N';
    TRecordBuilder b(kind);
    // From the kana on, a jockey's fields lie 34 or 36 positions after a trainer's (109 against
    // 75, 230 against 194). The name also goes into an 8-byte field, so test names stay within
    // four full-width characters. For trainers the "2" goes to 999, clear of every other field set
    // here.
    b.MakeDate("20240610")
        .Set(TRecordField{11, 5}, code)
        .Set(TRecordField{17, 8}, "20100301")
        .Set(TRecordField{25, 8}, deletion)
        .Set(TRecordField{33, 8}, "19900415")
        .Set(TRecordField{41, 34}, Sj(name))
        .Set(TRecordField{jockey ? 109u : 75u, 15}, Sj("ｷｼｭ"))
        .Set(TRecordField{jockey ? 124u : 90u, 15}, Sj("ﾀﾛｳ"))
        .Set(TRecordField{jockey ? 139u : 105u, 8}, Sj(name))
        .Set(TRecordField{jockey ? 228u : 999u, 1}, "2")
        .Set(TRecordField{jockey ? 230u : 194u, 1}, std::string(1, syozoku))
        .Set(TRecordField{jockey ? 231u : 195u, 20}, Sj(region));
    // cur and car are the starts of the current-year and career blocks, and the counts sit group
    // positions into each. For a central jockey they go to 1015 + 44 = 1059 and 3119 + 44 = 3163,
    // for a local one to 1135 + 24 = 1159 and 4063 + 24 = 4087.
    std::size_t cur, car, group, carGroup;
    if (jockey) {
        cur = local ? 1135 : 1015;
        car = local ? 4063 : 3119;
    } else {
        cur = 704;
        car = local ? 3632 : 2808;
    }
    group = local ? 24 : 44;
    carGroup = group;
    b.Set(TRecordField{cur, 4}, year).Set(TRecordField{cur + group, 36}, current);
    b.Set(TRecordField{car + carGroup, 36}, career);
    // The second career group directly follows the first, 44 + 36 = 80 into the block, and is the
    // same in every central record.
    if (!local) b.Set(TRecordField{car + 80, 36}, Counts(1, 0, 0, 0, 0, 2));
    return b.Str();
}

// Owners and breeders: code, name, and the current-year and career blocks.
std::string Owner(const char* kind, const std::string& code, const std::string& name, const std::string& year,
                  const std::string& current, const std::string& career, const std::string& baneiCareer = "")
{
    // BR and NB are breeders, BN and NN owners. Breeders have codes of 8 digits and names of 72
    // bytes, owners 6 and 64.
    const bool breeder = kind[1] == 'R' || kind[1] == 'B';
    const bool local = kind[0] == 'N';
    TRecordBuilder b(kind);
    b.MakeDate("20240610").Set(TRecordField{11, breeder ? 8u : 6u}, code);
    b.Set(TRecordField{breeder ? 91u : 81u, breeder ? 72u : 64u}, Sj(name));
    // The name with 株式会社 in front fills the field just before the plain one (19 + 72 = 91, 17 + 64
    // = 81), so a caption read from the wrong field would show the prefix.
    b.Set(TRecordField{breeder ? 19u : 17u, breeder ? 72u : 64u}, Sj("株式会社") + Sj(name));
    // The career block starts where the current-year block ends: a BR record has its career counts
    // at 423 + 60 + 24 = 507, an NB record at 423 + 116 + 44 = 583. Here the local layout has the
    // wider offset of 44, the reverse of Person.
    const std::size_t block = breeder ? 423 : (local ? 475 : 355), length = local ? 116 : 60;
    const std::size_t group = local ? 44 : 24;
    b.Set(TRecordField{block, 4}, year).Set(TRecordField{block + 4, 10}, "0001234567");
    b.Set(TRecordField{block + group, 36}, current);
    b.Set(TRecordField{block + length + group, 36}, career);
    // This group ends at 80 + 36 = 116, exactly the length of a local block but past the 60 of a
    // central one, so pass it for NB and NN only.
    if (!baneiCareer.empty()) b.Set(TRecordField{block + length + 80, 36}, baneiCareer);
    return b.Str();
}

// Central records go in through Write and are closed by Finish before the local ones follow
// through WriteNV and FinishAll. Code 01001 is a central jockey, a central trainer and a local
// jockey, and breeder 00000001 is in both masters, so a lookup in the wrong master finds different
// data. Each write is expected to return 0, so a rejected record shows up here and not only as a
// missing row later.
class TPersonStore : public TPeopleStore
{
public:
    // year: the year of the current-year blocks (the lists compare it with today's).
    explicit TPersonStore(const std::string& y = "2024")
    {
        // Central jockeys: two tied, one behind, one deleted, one of last year.
        EXPECT_EQ(Write(Person("KS", "01001", "騎手Ａ", '1', "", y, Counts(10, 5, 3, 5, 5, 10), Counts(3, 2, 1, 1, 1, 1))), 0);
        EXPECT_EQ(Write(Person("KS", "01002", "騎手Ｂ", '2', "", y, Counts(10, 5, 3, 5, 5, 10), Counts(0, 0, 0, 0, 0, 0))), 0);
        EXPECT_EQ(Write(Person("KS", "01003", "騎手Ｃ", '1', "", y, Counts(9, 9, 9, 3, 3, 3), Counts(0, 0, 0, 0, 0, 0))), 0);
        // Has the most wins, 20, together with a deletion date, so the lists can show that a
        // deleted jockey sorts by its wins but takes no rank.
        EXPECT_EQ(Write(Person("KS", "01004", "騎手Ｄ", '1', "", y, Counts(20, 0, 0, 0, 0, 0), Counts(0, 0, 0, 0, 0, 0),
                               "20240301")),
                  0);
        // The year stays 2023 whatever y is, so these 30 rides are not counted as this year's.
        EXPECT_EQ(Write(Person("KS", "01005", "騎手Ｅ", '4', "", "2023", Counts(5, 5, 5, 5, 5, 5), Counts(0, 0, 0, 0, 0, 0),
                               "20240301")),
                  0);
        EXPECT_EQ(Write(Person("CH", "01001", "調教師", '1', "", y, Counts(1, 0, 0, 0, 0, 0), Counts(1, 0, 0, 0, 0, 0))), 0);
        EXPECT_EQ(Write(Owner("BR", "00000001", "北牧場", y, Counts(1, 1, 0, 0, 0, 1), Counts(2, 2, 2, 2, 2, 2))), 0);
        EXPECT_EQ(Write(Owner("BN", "000001", "馬主Ａ", y, Counts(0, 0, 0, 0, 0, 0), Counts(0, 0, 0, 0, 0, 0))), 0);
        Finish();
        // Local jockeys: one in both masters, one of 船橋, one of ばんえい.
        EXPECT_EQ(WriteNV(Person("NK", "01001", "地方Ａ", '3', "大井", y, Counts(1, 0, 0, 0, 0, 1), Counts(1, 0, 0, 0, 0, 1))), 0);
        EXPECT_EQ(WriteNV(Person("NK", "31002", "地方Ｂ", '3', "船橋", y, Counts(2, 0, 0, 0, 0, 1), Counts(2, 0, 0, 0, 0, 1))), 0);
        EXPECT_EQ(WriteNV(Person("NK", "31003", "地方Ｃ", '3', "ばんえい", y, Counts(3, 0, 0, 0, 0, 1), Counts(3, 0, 0, 0, 0, 1))), 0);
        // 20584 is a code the trainer list leaves out; 20586 below must remain.
        EXPECT_EQ(WriteNV(Person("NC", "20584", "指定なし", '3', "大井", y, Counts(0, 0, 0, 0, 0, 0), Counts(0, 0, 0, 0, 0, 0))), 0);
        EXPECT_EQ(WriteNV(Person("NC", "20586", "調教師Ｌ", '3', "大井", y, Counts(0, 0, 0, 0, 0, 0), Counts(0, 0, 0, 0, 0, 0))), 0);
        // The one second place in the career ばんえい group is what brings this breeder onto the ばんえい
        // tab; 00000002 has no such group.
        EXPECT_EQ(WriteNV(Owner("NB", "00000001", "北牧場", y, Counts(1, 0, 0, 0, 0, 0), Counts(1, 0, 0, 0, 0, 0),
                                Counts(0, 1, 0, 0, 0, 0))),
                  0);
        EXPECT_EQ(WriteNV(Owner("NB", "00000002", "南牧場", y, Counts(1, 0, 0, 0, 0, 0), Counts(1, 0, 0, 0, 0, 0))), 0);
        std::string nn = Owner("NN", "000002", "馬主Ｂ", y, Counts(0, 0, 0, 0, 0, 0), Counts(0, 0, 0, 0, 0, 0));
        // Puts colours into the second field of the finished record. The text replaces as many
        // spaces as it has bytes, so the piece stays 60 long and the fields behind it, such as the
        // block at 475, keep their positions.
        nn.replace(355, 60, std::string(60, ' ').replace(0, Sj("赤，白袖").size(), Sj("赤，白袖")));
        EXPECT_EQ(WriteNV(nn), 0);
        FinishAll();
    }
};

// Takes one column from top to bottom, so that a single comparison checks both the contents and
// the order of the rows.
std::vector<std::string> Column(const std::vector<TIchiranRow>& rows, int col)
{
    std::vector<std::string> out;
    for (const TIchiranRow& r : rows)
        out.push_back(r[static_cast<std::size_t>(col)]);
    return out;
}
} // namespace

TEST(PersonTextTest, LinesRatesPrizesAndDates)
{
    // Three firsts, two seconds and one third, then 1 + 1 + 1 = 3 others, of 9 rides. The rates
    // add up the places: 3/9, 5/9 and 6/9.
    EXPECT_EQ(PersonText::FormatChakuKaisu(Counts(3, 2, 1, 1, 1, 1)), "   3-   2-   1-    3/    9( 33.3%/ 55.6%/ 66.7%)");
    // No rides must give 0.0%, not a division by zero.
    EXPECT_EQ(PersonText::FormatChakuKaisu(Counts(0, 0, 0, 0, 0, 0)), "   0-   0-   0-    0/    0(  0.0%/  0.0%/  0.0%)");
    EXPECT_EQ(PersonText::FormatChakuKaisu6(Counts(1, 0, 0, 0, 0, 1)),
              "    1-    0-    0-    0-    0-    1/    2( 50.0%/ 50.0%/ 50.0%)");
    // The last two digits are cut off without rounding: 1234567 becomes 12345.
    EXPECT_EQ(PersonText::FormatManYen("0001234567"), "   12345万円");
    EXPECT_EQ(PersonText::FormatManYen("9999999999"), "99999999万円") << "beyond 32 bits";
    EXPECT_EQ(PersonText::BirthDateText("19900415", Today), "1990年04月15日(34歳)");
    // Month 13 makes this no date at all.
    EXPECT_EQ(PersonText::BirthDateText("19901315", Today), "不明");
    EXPECT_EQ(PersonText::IssueYearText("20100301", "00000000", Today), "2010年(15年目)");
    // Blanks count as not deleted, just as zeros do, and the year of issue is itself the first
    // year.
    EXPECT_EQ(PersonText::IssueYearText("20240301", "        ", Today), "2024年(1年目)");
    // A real deletion date drops the running year count.
    EXPECT_EQ(PersonText::IssueYearText("20100301", "20200101", Today), "2010年");
    EXPECT_EQ(PersonText::IssueYearText("        ", "00000000", Today), "不明");
}

TEST(PersonProfileTest, JockeyPagesFromBothMasters)
{
    TPersonStore fx;
    TKisyuInfoPage jra, nar;
    // The flag chooses the master: false reads the central record, true the local one, so code
    // 01001 gives two different names.
    ASSERT_EQ(LoadKisyuInfoPage(KisyuInfoKind, *fx.Rs, "01001", false, Today, jra), 0);
    EXPECT_EQ(jra.Caption, "騎手：騎手Ａ");
    EXPECT_EQ(jra.NameKana, "ｷｼｭ　　ﾀﾛｳ");
    // Both masters know the jockey and differ: the local affiliation wins.
    EXPECT_EQ(jra.Syozoku, "大井：フリー");
    EXPECT_EQ(jra.Sikaku, "[平地]");
    // The year comes from the current-year block and the day from the record's make date,
    // 20240610. Person writes no previous-year block, so the next heading has spaces in place of a
    // year.
    EXPECT_EQ(jra.HonnenHeading, "2024年成績(06月10日現在)");
    EXPECT_EQ(jra.ZennenHeading, "    年全成績");
    EXPECT_EQ(jra.HeichiRuikei, "   3-   2-   1-    3/    9( 33.3%/ 55.6%/ 66.7%)");
    // The central page has three rows before its first racecourse, 札幌, and the local page two
    // before 門別.
    ASSERT_EQ(jra.HonnenJyo.size(), 13u);
    EXPECT_EQ(jra.HonnenJyo[0][0], PersonText::Blue("平地"));
    EXPECT_EQ(jra.HonnenJyo[3][0], "札幌");
    ASSERT_EQ(LoadKisyuInfoPage(KisyuInfoKind, *fx.Rs, "01001", true, Today, nar), 0);
    EXPECT_EQ(nar.Caption, "騎手：地方Ａ");
    EXPECT_EQ(nar.SyogaiRuikei, "");
    EXPECT_EQ(nar.HonnenJyo.size(), 35u);
    EXPECT_EQ(nar.HonnenJyo[2][0], "門別");

    TKisyuInfoPage deleted, gone;
    ASSERT_EQ(LoadKisyuInfoPage(KisyuInfoKind, *fx.Rs, "01004", false, Today, deleted), 0);
    EXPECT_EQ(deleted.IssueYear, "2010年");
    // 01001 and 01004 both have "2" at 228; the deletion date is what turns [平地] into [抹消].
    EXPECT_EQ(deleted.Sikaku, "[抹消]");
    EXPECT_EQ(deleted.Syozoku, "美浦：フリー");
    // Loads into the page that still holds 01004, so a field the load failed to replace would show
    // the old affiliation.
    ASSERT_EQ(LoadKisyuInfoPage(KisyuInfoKind, *fx.Rs, "01005", false, Today, deleted), 0);
    EXPECT_EQ(deleted.Syozoku, "外国：フリー");
    EXPECT_NE(LoadKisyuInfoPage(KisyuInfoKind, *fx.Rs, "31002", false, Today, gone), 0) << "local only";
    TKisyuInfoPage trainer;
    // The trainer shares the jockey's code; only the kind passed in tells the two apart.
    ASSERT_EQ(LoadKisyuInfoPage(ChokyosiInfoKind, *fx.Rs, "01001", false, Today, trainer), 0);
    EXPECT_EQ(trainer.Caption, "調教師：調教師");
    EXPECT_EQ(trainer.Syozoku, "美浦") << "no trainer part for trainers";
}

TEST(PersonProfileTest, OwnerAndBreederPages)
{
    TPersonStore fx;
    // Builds the key that the owner and breeder pages are looked up by: the code, then the CP932
    // name padded with spaces to its full stored width. 北牧場 takes 6 bytes, so 66 spaces follow.
    auto key = [](const std::string& code, const std::string& name, std::size_t width) {
        std::string k = Sj(name);
        k.resize(width, ' ');
        return code + k;
    };
    TBanusiInfoPage page;
    std::array<std::string, 2> fuku;
    ASSERT_EQ(LoadBanusiInfoPage(SeisansyaInfoKind, *fx.Rs, key("00000001", "北牧場", 72), false, page), 0);
    EXPECT_EQ(page.Caption, "生産者データ【北牧場】");
    ASSERT_EQ(page.Rows.size(), 3u);
    EXPECT_EQ(page.Rows[2][0], "2024年");
    EXPECT_EQ(page.Rows[2][2], "   12345万円");
    ASSERT_EQ(LoadBanusiInfoPage(SeisansyaInfoKind, *fx.Rs, key("00000001", "北牧場", 72), true, page), 0);
    // The local page has two rows more, and 全成績(ばんえい) now stands at index 2, where the central
    // page has the current year.
    ASSERT_EQ(page.Rows.size(), 5u);
    EXPECT_EQ(page.Rows[2][0], "全成績(ばんえい)");
    EXPECT_NE(LoadBanusiInfoPage(SeisansyaInfoKind, *fx.Rs, key("00000001", "北牧場 ", 71), false, page), 0)
        << "a key padded differently finds nothing";
    ASSERT_EQ(LoadBanusiInfoPage(BanusiInfoKind, *fx.Rs, key("000002", "馬主Ｂ", 64), true, page, &fuku), 0);
    EXPECT_EQ(SjisToUtf8(TrimSjis(fuku[0])), "赤，白袖") << "the second colours move up to slot 1";
    EXPECT_EQ(fuku[1], "");
}

TEST(PersonIchiranTest, JockeyRowsRanksAndFilters)
{
    TPersonStore fx;
    std::vector<TIchiranRow> rows;
    ASSERT_EQ(FillKisyuIchiran(KisyuIchiranKind, *fx.Rs, TIchiranTab::JRA, Today, rows), 0);
    RankRows(rows, KisyuRankKeys);
    using namespace KisyuIchiranCol;
    // 01004 leads with 20 wins but is passed over in the ranking, so the tied 01001 and 01002 are
    // both first and 01003 is third, not second.
    EXPECT_EQ(Column(rows, Code), (std::vector<std::string>{"01004", "01001", "01002", "01003", "01005"}));
    EXPECT_EQ(Column(rows, Rank), (std::vector<std::string>{"抹消", "   1位", "   1位", "   3位", ""}))
        << "the deleted jockey takes no rank; last year's counts are none";
    // 01005 has the issue date 20100301 like the others, yet no year is shown for it.
    EXPECT_EQ(rows[4][Career], "(不明)") << "affiliation 4 on the central tab";
    EXPECT_EQ(rows[4][Total], "  0");
    EXPECT_EQ(rows[0][Career], "(2010年)");
    EXPECT_EQ(rows[1][Career], " 15年目");
    EXPECT_EQ(rows[1][Age], "(34歳)");
    EXPECT_EQ(rows[1][Syozoku], "大井");
    // 10 wins in 10 + 5 + 3 + 5 + 5 + 10 = 38 rides.
    EXPECT_EQ(rows[1][WinRate], " 26.3%");

    // Two versions of the deleted 01004: one with its 20 rides this year, one with the total set
    // to the text the list shows for no rides.
    TIchiranRow deletedRode = rows[0], deletedIdle = rows[0];
    deletedIdle[Total] = "  0";
    struct
    {
        // True means the filter hides the row. GenekiPlus hides a deleted jockey only when there
        // are no rides this year, Geneki hides both versions, Massyo hides the active one, and All
        // hides none.
        TGentei Gentei;
        bool Rode, Idle, Active;
    } cases[] = {{TGentei::GenekiPlus, false, true, false},
                 {TGentei::Geneki, true, true, false},
                 {TGentei::Massyo, false, false, true},
                 {TGentei::All, false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FailsGentei(deletedRode, c.Gentei), c.Rode);
        EXPECT_EQ(FailsGentei(deletedIdle, c.Gentei), c.Idle);
        EXPECT_EQ(FailsGentei(rows[1], c.Gentei), c.Active);
    }

    std::vector<TIchiranRow> chiho, banei;
    ASSERT_EQ(FillKisyuIchiran(KisyuIchiranKind, *fx.Rs, TIchiranTab::Chiho, Today, chiho), 0);
    ASSERT_EQ(FillKisyuIchiran(KisyuIchiranKind, *fx.Rs, TIchiranTab::Banei, Today, banei), 0);
    // 31003 belongs to ばんえい and is therefore missing here, while 01001 appears on this tab as well
    // as on the central one.
    EXPECT_EQ(Column(chiho, Code), (std::vector<std::string>{"01001", "31002"}));
    EXPECT_EQ(Column(banei, Code), (std::vector<std::string>{"31003"}));
    std::vector<TIchiranRow> trainers;
    ASSERT_EQ(FillKisyuIchiran(ChokyosiIchiranKind, *fx.Rs, TIchiranTab::Chiho, Today, trainers), 0);
    EXPECT_EQ(Column(trainers, Code), (std::vector<std::string>{"20586"})) << "the excluded pair is left out";
}

TEST(PersonIchiranTest, AffiliationButtons)
{
    const auto& buttons = SyozokuButtons();
    ASSERT_EQ(buttons.size(), 25u);
    // Returns -1 for an unknown caption. The results are cast and used as subscripts, so a caption
    // given here has to match the button table exactly.
    auto index = [&](const char* caption) {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (std::string(buttons[i].Caption) == caption) return static_cast<int>(i);
        return -1;
    };
    std::vector<bool> down(25, false);
    down[static_cast<std::size_t>(index("中央"))] = true;
    down[static_cast<std::size_t>(index("船橋"))] = true;
    // 中央 lets both 美浦 and 栗東 through, and buttons that are down add up, so 船橋 passes too.
    for (const char* text : {"美浦", "栗東", "船橋"})
        EXPECT_FALSE(FailsSyozoku(text, down)) << text;
    for (const char* text : {"大井", "外国", "不明"})
        EXPECT_TRUE(FailsSyozoku(text, down)) << text;
    // ExclusiveButtons gives the buttons to release when one is pressed. The general 地方 releases
    // 20, with 船橋 among them, 美浦 releases just 中央, and 海外 releases none.
    const std::vector<int> released = ExclusiveButtons(index("地方"));
    EXPECT_EQ(released.size(), 20u);
    EXPECT_NE(std::find(released.begin(), released.end(), index("船橋")), released.end());
    EXPECT_EQ(ExclusiveButtons(index("美浦")), std::vector<int>{index("中央")});
    EXPECT_EQ(ExclusiveButtons(index("海外")), std::vector<int>{});
    EXPECT_FALSE(FailsSyozoku("ばんえい", std::vector<bool>(25, false))) << "no button down lets all through";
}

TEST(PersonIchiranTest, BreederRowsKeepTheStoredNameForTheKey)
{
    TPersonStore fx;
    std::vector<TIchiranRow> jra, chiho, banei;
    ASSERT_EQ(FillBanusiIchiran(SeisansyaIchiranKind, *fx.Rs, TIchiranTab::JRA, Today, jra), 0);
    ASSERT_EQ(jra.size(), 1u);
    // Breeder and owner lists place their columns differently, so positions are asked for by kind.
    const TBanusiIchiranCols c = BanusiIchiranCols(SeisansyaIchiranKind);
    EXPECT_EQ(jra[0][static_cast<std::size_t>(c.Code)], "00000001");
    std::string name = Sj("北牧場");
    name.resize(72, ' ');
    // The last cell of the row carries the whole profile key, because the name as shown has lost
    // the padding that the lookup needs.
    EXPECT_EQ(jra[0].back(), "00000001" + name);
    EXPECT_EQ(jra[0][static_cast<std::size_t>(c.Name)], "北牧場") << "the name is shown without its padding";
    ASSERT_EQ(FillBanusiIchiran(SeisansyaIchiranKind, *fx.Rs, TIchiranTab::Chiho, Today, chiho), 0);
    ASSERT_EQ(FillBanusiIchiran(SeisansyaIchiranKind, *fx.Rs, TIchiranTab::Banei, Today, banei), 0);
    EXPECT_EQ(chiho.size(), 2u);
    ASSERT_EQ(banei.size(), 1u) << "only the breeder with ばんえい finishes";
    // The breeder is listed for its career finish alone; the store writes no ばんえい counts for this
    // year, so the cell shows 0.
    EXPECT_EQ(banei[0][static_cast<std::size_t>(c.First) + 1], "  0") << "this year's ばんえい counts";
    const TBanusiIchiranCols o = BanusiIchiranCols(BanusiIchiranKind);
    EXPECT_EQ(o.First, 3);
    EXPECT_EQ(o.Code, 19);
}

TEST(PersonIchiranWindowTest, ListsFilterAndOpenProfiles)
{
    // The windows are given no date, so the current-year blocks must carry the year in which the
    // test runs; otherwise the rides would count as none.
    TPersonStore fx(std::to_string(static_cast<int>(PersonText::Today().year())));
    // Declared after the store, so that the frame and its windows are destroyed before it.
    TMdiFrame frame;
    TScopedFrameServices services(&frame);
    SetReadStructure(fx.Rs.get());
    Openers::ClearOpeners();
    RegisterPeopleWindows();
    std::vector<std::string> opened;
    // Replaces the opener set by RegisterPeopleWindows, so it must come after that call. It
    // records code and tab in the form 31002/1.
    Openers::SetPersonProfileOpener(Openers::TPerson::Kisyu, [&](const std::string& code, int tab) {
        opened.push_back(code + "/" + std::to_string(tab));
    });
    auto* list = dynamic_cast<TfrmKisyuIchiran*>(ShowSingleForm(QStringLiteral("frmKisyuIchiran")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ShowSingleForm(QStringLiteral("frmKisyuIchiran")), list) << "one list at a time";
    // Blocks goes up when input is blocked and down when it is released, so 0 shows that opening
    // the list left no block in force.
    EXPECT_EQ(frame.Blocks, 0);
    TAdvStringGrid* jra = list->Grids[0];
    EXPECT_TRUE(list->Filled(0));
    // "現役+" keeps the deleted jockey who rode this year.
    EXPECT_EQ(jra->VisibleRowCount(), 5);
    list->btnGenteiGeneki->click();
    EXPECT_EQ(jra->VisibleRowCount(), 4) << "the deleted jockey hidden";
    EXPECT_EQ(list->lblKensu->text(), QStringLiteral("4"));
    // Grid row 1 is the hidden 01004, which makes row 2 the first one shown.
    EXPECT_EQ(jra->Cells(0, 2), QStringLiteral("1")) << "shown rows are numbered again";
    // A tab is filled when it is selected, not when the window opens.
    EXPECT_FALSE(list->Filled(1));
    list->btnGenteiMassyo->click();
    EXPECT_EQ(jra->VisibleRowCount(), 1);
    list->btnGenteiAll->click();
    EXPECT_EQ(jra->VisibleRowCount(), 5);

    // Positions in the button table: 0 is 中央, 1 is 地方 and 12 is 船橋.
    QToolButton* chuo = list->SyozokuButtons[0];
    QToolButton* funabashi = list->SyozokuButtons[12];
    QToolButton* chiho = list->SyozokuButtons[1];
    chuo->click();
    funabashi->click();
    EXPECT_TRUE(chuo->isChecked());
    EXPECT_TRUE(funabashi->isChecked());
    chiho->click();
    EXPECT_FALSE(funabashi->isChecked()) << "地方 releases the local buttons";
    EXPECT_TRUE(chuo->isChecked());
    list->pagMain->setCurrentIndex(1);
    EXPECT_TRUE(list->Filled(1));
    // 大井 and 船橋 both pass through the 地方 button.
    EXPECT_EQ(list->Grids[1]->VisibleRowCount(), 2);
    list->pagMain->setCurrentIndex(2);
    EXPECT_FALSE(list->findChild<QGroupBox*>(QStringLiteral("grpSyozoku"))->isVisibleTo(list));
    // The header and 31003.
    EXPECT_EQ(list->Grids[2]->RowCount(), 2);

    // Double clicks: the header opens nothing; a local row opens the 地方 page.
    emit list->Grids[1]->cellDoubleClicked(1, 0);
    emit list->Grids[1]->cellDoubleClicked(1, 1);
    emit jra->cellDoubleClicked(1, 1);
    // Three double clicks give two openings. A code has 5 characters, so substr(5) leaves the
    // slash and the tab.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].substr(5), "/1");
    EXPECT_EQ(opened[1].substr(5), "/0");

    // The real profile opener on its page.
    Openers::ClearOpeners();
    // Registering again puts the real openers back in place of the recording one.
    RegisterPeopleWindows();
    Openers::OpenPersonProfile(Openers::TPerson::Kisyu, "31002", 1);
    auto* profile = dynamic_cast<TfrmKisyuInfo*>(frame.Area.subWindowList().back()->widget());
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->PageControl->isTabVisible(0)) << "local only";
    EXPECT_TRUE(profile->PageControl->isTabVisible(1));
    EXPECT_EQ(profile->windowTitle(), QStringLiteral("騎手：地方Ｂ"));
    EXPECT_EQ(profile->NAR.Syozoku->text(), QStringLiteral("船橋：フリー"));

    auto* breeders = dynamic_cast<TfrmSeisansyaIchiran*>(ShowSingleForm(QStringLiteral("frmSeisansyaIchiran")));
    ASSERT_NE(breeders, nullptr);
    EXPECT_EQ(breeders->Grids[0]->RowCount(), 2);
    emit breeders->Grids[0]->cellDoubleClicked(1, 1);
    auto* breeder = frame.Area.subWindowList().back()->widget();
    EXPECT_EQ(breeder->windowTitle(), QStringLiteral("生産者データ【北牧場】")) << "found by code and untrimmed name";

    Openers::ClearOpeners();
    // The read structure was set from a bare pointer into fx, which is destroyed when this test
    // ends.
    SetReadStructure(nullptr);
}
