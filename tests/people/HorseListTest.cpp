/*
 * Tests the horse, ability-test and hill-training lists without windows, by calling the functions
 * that fill them and collecting the rows they hand to a callback. Most tests use the fixed store
 * and compare whole columns, so missing rows, extra rows and a wrong order all show. One test
 * builds a large random store and compares the list with cells made directly from the records.
 * Small helpers run a search and pick out a column. Several tests also check that the files are
 * closed again after a normal end, a cancel or an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "people/ClassHanroIchiran.h"
#include "people/ClassKyosobaIchiran.h"
#include "people/ClassNosiIchiran.h"
#include "foundation/UnitGeneralFormat.h"
#include "people/HorseListFixture.h"

namespace
{
using Rows = std::vector<TIchiranRow>;

// What one search produced: its rows, its return value and the progress range it announced. The -1
// values remain if the start callback is never called.
struct TKyosobaRun
{
    Rows rows;
    int result = 0;
    std::int64_t max = -1, start = -1;
};

// Runs one search as of 2024 and gathers its output. The callbacks hold a reference to the local
// run, which is sound because they are called before it is returned. An empty affiliation means no
// filter, and default hooks mean no cancelling.
TKyosobaRun Search(TPeopleStore& store, TIchiranTab tab, const char* from, const char* to,
                   const std::string& syozoku = "", const TRunHooks& hooks = {})
{
    TKyosobaSearch search;
    search.Tab = tab;
    search.Year = 2024;
    ReadAgeBounds(from, to, search.AgeFrom, search.AgeTo);
    search.Syozoku = syozoku;
    TKyosobaRun run;
    TKyosobaProgress progress;
    progress.SliceMs = 0;
    progress.Start = [&run](std::int64_t max, std::int64_t start) {
        run.max = max;
        run.start = start;
    };
    run.result = FillKyosobaIchiran(*store.Rs, search, hooks, progress,
                                    [&run](const TIchiranRow& row) { run.rows.push_back(row); });
    return run;
}

// Takes one cell from each row in list order, so a single comparison covers the number of rows,
// their order and their values.
std::vector<std::string> Column(const Rows& rows, int col)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row[static_cast<std::size_t>(col)]);
    return out;
}

using V = std::vector<std::string>;
} // namespace

TEST(KyosobaIchiranTest, AgeRangeWalksTheBirthYearsOfEachTab)
{
    THorseListStore store;
    using namespace KyosobaIchiranCol;
    struct Case
    {
        TIchiranTab tab;
        const char* from;
        const char* to;
        V kettoNums;
    };
    // Ages 2 to 11 in 2024 mean birth years 2013 to 2022, which leaves out 2012100001 and
    // 2023100005. For 5 to 3 the upper bound is raised to 5, so just 2019 remains: one local horse
    // and no central one. Up to age 20 the birth year 2010 joins the Banei tab, but 2100000003 has
    // no readable year and stays out.
    const Case cases[] = {
        // 2013 to 2022: the horse numbered like the start key "2013000000" is listed.
        {TIchiranTab::JRA, "2", "11", {"2013000000", "2013100002", "2016100003", "2020100007", "2022100004"}},
        {TIchiranTab::JRA, "5", "3", {}},
        {TIchiranTab::JRA, "", "", {"2022100004"}}, // empty edits read 2
        {TIchiranTab::Chiho, "2", "11", {"2016100003", "2019100006"}},
        {TIchiranTab::Chiho, "5", "3", {"2019100006"}},
        {TIchiranTab::Banei, "2", "11", {"2100000001"}},
        {TIchiranTab::Banei, "2", "20", {"2100000001", "2100000002"}},
    };
    for (const Case& c : cases) {
        const TKyosobaRun run = Search(store, c.tab, c.from, c.to);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(Column(run.rows, KettoNum), c.kettoNums) << static_cast<int>(c.tab) << " " << c.from << "-" << c.to;
    }
    // The key is the birth year of the oldest age, 2024 - 11, followed by six zeros: the lowest
    // number a horse of that year can have.
    EXPECT_EQ(KyosobaStartKey(2024, 11), "2013000000");
    int a1 = 0, a2 = 0;
    // Text that is no number reads as 2, like an empty edit.
    ReadAgeBounds("x", "", a1, a2);
    EXPECT_EQ(a1, 2);
    EXPECT_EQ(a2, 2);
    ReadAgeBounds("5", "3", a1, a2);
    EXPECT_EQ(a2, 5);
}

TEST(KyosobaIchiranTest, CellsStatusAndAffiliationFromBothMasters)
{
    THorseListStore store;
    using namespace KyosobaIchiranCol;
    const TKyosobaRun central = Search(store, TIchiranTab::JRA, "2", "11");
    ASSERT_EQ(central.rows.size(), 5u);
    // A deletion date wins over the in-stable flag; the local master's region wins
    // over the central master's "地方".
    EXPECT_EQ(Column(central.rows, Status), (V{"抹消", "在厩", "不在", "不在", "不在"}));
    // The third horse has code 3 in the central master, and 浦和 comes from its local record. The
    // others follow their own code: 1 is 美浦, 2 is 栗東 and 4 is 外国.
    EXPECT_EQ(Column(central.rows, Syozoku), (V{"美浦", "栗東", "浦和", "栗東", "外国"}));
    const TIchiranRow& r = central.rows[1];
    EXPECT_EQ(r[Name], "リットウ");
    // The age is the difference of the years, 2024 - 2013, whether or not the birthday has passed.
    EXPECT_EQ(r[SexAge], "牝11");
    EXPECT_EQ(r[Trainer], "調教師  ");
    // The first three counts stand alone and the last three are added: 4 + 5 + 6 = 15.
    EXPECT_EQ(r[Chakudosu], " 1- 2- 3- 15");
    // 12345 hundreds of yen are 1,234,500 yen, rounded up to 1,235 thousand.
    EXPECT_EQ(r[Syutoku], "   1,235千円");
    EXPECT_EQ(r[Honsyokin], "     900円");
    EXPECT_EQ(r[Keiro], "鹿毛");
    EXPECT_EQ(r[Father], "チチ");
    EXPECT_EQ(r[Mother], "ハハ");
    EXPECT_EQ(r[Banusi], "馬主");
    EXPECT_EQ(r[Breeder], "生産牧場");
    EXPECT_EQ(r[Birthday], " 5月15日");
    EXPECT_EQ(r[BirthYear], "2013");
    // No valid birth date: the sex-age and birthday cells stay empty.
    EXPECT_EQ(central.rows[2][SexAge], "");
    EXPECT_EQ(central.rows[2][Birthday], "");
    EXPECT_EQ(central.rows[2][BirthYear], "2016");

    const TKyosobaRun local = Search(store, TIchiranTab::Chiho, "2", "11");
    EXPECT_EQ(Column(local.rows, Syozoku), (V{"浦和", "大井"}));
    // The status is a matter of the central tab; local rows leave the cell empty.
    EXPECT_EQ(Column(local.rows, Status), (V{"", ""}));
    EXPECT_EQ(local.rows[1][Syutoku], "   1,235千円");
    EXPECT_EQ(local.rows[1][Chakudosu], " 1- 2- 3- 15");
    const TKyosobaRun banei = Search(store, TIchiranTab::Banei, "2", "11");
    ASSERT_EQ(banei.rows.size(), 1u);
    EXPECT_EQ(banei.rows[0][Syozoku], "");
    // The number 2100000001 says nothing about the age. The birth date 20200101 gives 4.
    EXPECT_EQ(banei.rows[0][SexAge], "牝 4");
}

TEST(KyosobaIchiranTest, AffiliationFilterComparesTheChosenText)
{
    THorseListStore store;
    struct Case
    {
        TIchiranTab tab;
        const char* syozoku;
        V kettoNums;
    };
    // The filter works on the text shown in the cell, not on the stored code. The horse with code
    // 3 is therefore found under 浦和, and 地方 finds none.
    const Case cases[] = {
        {TIchiranTab::JRA, "美浦", {"2013000000"}},
        {TIchiranTab::JRA, "浦和", {"2016100003"}},
        {TIchiranTab::JRA, "地方", {}},
        {TIchiranTab::Chiho, "大井", {"2019100006"}},
        {TIchiranTab::Chiho, "", {"2016100003", "2019100006"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(Search(store, c.tab, "2", "11", c.syozoku).rows, KyosobaIchiranCol::KettoNum), c.kettoNums)
            << c.syozoku;
}

TEST(KyosobaIchiranTest, ProgressStartsAtTheFirstKeyAndACancelKeepsTheRowsFound)
{
    THorseListStore store;
    TKyosobaRun run = Search(store, TIchiranTab::JRA, "2", "11");
    // The range is given in positions of the master's index, counted from 0, so its end is the
    // count less one.
    EXPECT_EQ(run.max, store.Rs->fsUMIdx.Count() - 1);
    EXPECT_EQ(run.start, 1); // after 2012100001
    run = Search(store, TIchiranTab::Banei, "2", "11");
    EXPECT_EQ(run.start, 2); // after the two local horses

    int polls = 0;
    TRunHooks hooks;
    // The first three polls let the search go on and the fourth stops it. The three rows found
    // until then stay listed, and the result is -901.
    hooks.cancelled = [&polls] { return ++polls > 3; };
    run = Search(store, TIchiranTab::JRA, "2", "11", "", hooks);
    EXPECT_EQ(run.result, -901);
    EXPECT_EQ(Column(run.rows, KyosobaIchiranCol::KettoNum), (V{"2013000000", "2013100002", "2016100003"}));
    // The masters are closed again.
    EXPECT_FALSE(store.Rs->fsUM.IsOpen());
    EXPECT_FALSE(store.Rs->fsNU.IsOpen());
}

TEST(KyosobaIchiranTest, MissingMasterGivesNoRows)
{
    THorseListStore store;
    // Without the central master the central search fails before it hands out a row. The local tab
    // needs that master just for additional text, so it goes on.
    std::filesystem::remove(GetUMDatPath());
    const TKyosobaRun run = Search(store, TIchiranTab::JRA, "2", "11");
    EXPECT_NE(run.result, 0);
    EXPECT_TRUE(run.rows.empty());
    // The other tab still lists its horses, without the central text.
    EXPECT_EQ(Column(Search(store, TIchiranTab::Chiho, "2", "11").rows, KyosobaIchiranCol::Syozoku),
              (V{"浦和", "大井"}));
}

// The list keeps a compact record of each horse and reads the masters in the order of
// their files: every cell must read as the cells made from the whole records did, on a
// store whose rows lie in no order of numbers.
TEST(KyosobaIchiranTest, ListedCellsReadAsTheWholeRecordsCells)
{
    TPeopleStore store;
    // The fixed seed repeats the same data in each run of a given build, so a failure can be
    // reproduced.
    std::mt19937 rnd(53);
    // Gives a number from 0 to n - 1.
    auto pick = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    const char* names[] = {"", "ア", "サクラ　", "　ハルウララ", "ディープインパクトディープインパク", "ｷｬﾛｯﾄ"};
    const char* regions[] = {"", "浦和", "大井", "名古屋", "北海道"};
    // Overwrites the fields the list shows with valid, blank and damaged values. Each replacement
    // has the width of its field, so the record keeps its length and the later offsets still fit.
    auto vary = [&](std::string rec, bool local) {
        // Padding first and cutting afterwards gives 36 bytes for any name, the empty one
        // included.
        rec.replace(46, 36, (Sj(names[pick(6)]) + std::string(36, ' ')).substr(0, 36));
        if (pick(4) == 0) rec.replace(30, 8, pick(2) ? "20210315" : "2021xx15");
        rec[178] = "01 "[pick(3)];
        rec[200] = "0129"[pick(4)];
        rec.replace(202, 2, pick(5) == 0 ? "  " : (pick(2) ? "01" : "11"));
        char digits[32];
        std::snprintf(digits, sizeof digits, "%09d", pick(2) ? pick(1000000000) : 0);
        rec.replace(1052, 9, digits);
        std::snprintf(digits, sizeof digits, "%09d", pick(100000));
        // About one record in seven gets earnings that are no number. The list must treat them
        // just as the whole record's cells do.
        rec.replace(local ? 1070 : 1088, 9, pick(7) == 0 ? "  x      " : digits);
        std::string counts;
        // Adding 1000 and dropping the first digit pads to three digits: 1007 becomes 007 and 1119
        // becomes 119. Six of them fill the 18 bytes.
        for (int i = 0; i < 6; ++i)
            counts += (std::to_string(1000 + pick(120))).substr(1);
        rec.replace(local ? 1079 : 1106, 18, counts);
        return rec;
    };
    std::map<std::string, std::string> um, nu;
    for (int i = 0; i < 1500; ++i) {
        char number[16], birth[16];
        const int year = 1995 + pick(30);
        // Year, the digit 1 and the loop counter make ten digits. The counter keeps the numbers
        // distinct, even within one birth year.
        std::snprintf(number, sizeof number, "%04d1%05d", year, i);
        // About one date in nine has xx for its month. That format takes two of the three values,
        // the year and the first random one; snprintf ignores the last.
        std::snprintf(birth, sizeof birth, pick(9) ? "%04d%02d%02d" : "%04dxx%02d", year, 1 + pick(12), 1 + pick(28));
        um[number] = vary(
            THorseListStore::Horse('U', number, birth, "", std::string(1, "12345"[pick(5)]), regions[pick(5)]), false);
        // About a quarter of the central horses also get a local record under the same number, so
        // that both masters contribute to the affiliation.
        if (pick(4) == 0)
            nu[number] = vary(THorseListStore::Horse('N', number, birth, "", "3", regions[pick(5)]), true);
    }
    for (int i = 0; i < 600; ++i) {
        char number[16], birth[16];
        const int year = 1995 + pick(30);
        // These horses are in the local master alone: the digit 3 after the year keeps them apart
        // from the numbers above. The remaining third get Banei numbers from 2100000000 on, with
        // the year in the birth date alone.
        if (pick(3))
            std::snprintf(number, sizeof number, "%04d3%05d", year, i);
        else
            std::snprintf(number, sizeof number, "21%08d", i);
        std::snprintf(birth, sizeof birth, "%04d%02d%02d", year, 1 + pick(12), 1 + pick(28));
        nu[number] = vary(THorseListStore::Horse('N', number, birth, "", "3", regions[pick(5)]), true);
    }
    // Written in a shuffled order, so the rows lie in no order of numbers.
    for (auto* master : {&um, &nu}) {
        std::vector<std::string> recs;
        for (const auto& [number, rec] : *master)
            recs.push_back(rec);
        // The maps are sorted by number, so the records are copied out and shuffled before they
        // are written.
        std::shuffle(recs.begin(), recs.end(), rnd);
        for (const std::string& rec : recs)
            ASSERT_EQ(master == &um ? store.Write(rec) : store.WriteNV(rec), 0);
    }
    store.FinishAll();

    struct Case
    {
        TIchiranTab tab;
        const char* from;
        const char* to;
        std::string syozoku;
    };
    // The cases cover the three tabs with and without a filter, and a range of a single year: 7 to
    // 7 is 2017.
    const Case cases[] = {{TIchiranTab::JRA, "2", "11", ""},   {TIchiranTab::JRA, "2", "30", "美浦"},
                          {TIchiranTab::JRA, "7", "7", ""},    {TIchiranTab::JRA, "2", "30", "大井"},
                          {TIchiranTab::Chiho, "2", "30", ""}, {TIchiranTab::Chiho, "3", "12", "浦和"},
                          {TIchiranTab::Banei, "2", "11", ""}, {TIchiranTab::Banei, "2", "40", ""}};
    for (const Case& c : cases) {
        int from = 0, to = 0;
        ReadAgeBounds(c.from, c.to, from, to);
        Rows expected;
        const bool central = c.tab == TIchiranTab::JRA;
        // Both maps run in ascending number order, which is the order the list has to give,
        // whatever the order in the files.
        for (const auto& [number, rec] : central ? um : nu) {
            const int year = std::stoi(number.substr(0, 4));
            std::string syozoku;
            if (c.tab == TIchiranTab::Banei) {
                // A birth year that cannot be read becomes 9999. That lies above the upper limit,
                // so the horse is left out.
                const int birth = StrToIntDef(rec.substr(38, 4), 9999);
                if (number < BaneiStartKey || birth < 2024 - to || birth > 2024 - from) continue;
            } else {
                // All numbers have ten digits, so comparing them as text is the same as comparing
                // their values. Here the year comes from the number, not from the birth date,
                // which may be damaged.
                if (number >= BaneiStartKey || year < 2024 - to || year > 2024 - from) continue;
                const auto& others = central ? nu : um;
                const auto found = others.find(number);
                const std::string other = found == others.end() ? std::string() : found->second;
                // The central record goes first and the local one second, whichever tab is listed.
                // A horse missing from the other master passes an empty string.
                syozoku = central ? GetHorseSyozoku(rec, other) : GetHorseSyozoku(other, rec);
                if (!c.syozoku.empty() && syozoku != c.syozoku) continue;
            }
            TIchiranRow row(KyosobaIchiranCol::Count);
            SetKyosobaCells(row, rec, central ? KyosobaFieldsUM : KyosobaFieldsNU, 2024);
            // Set for the central tab alone, so that local rows expect the empty status cell.
            if (central) SetStatusCell(row, rec.substr(178, 1), rec.substr(30, 8));
            row[KyosobaIchiranCol::Syozoku] = syozoku;
            expected.push_back(row);
        }
        const TKyosobaRun run = Search(store, c.tab, c.from, c.to, c.syozoku);
        EXPECT_EQ(run.result, 0);
        // Two empty lists would be equal and prove nothing, so each case must expect at least one
        // row.
        EXPECT_GT(expected.size(), 0u) << c.from << "-" << c.to << " " << c.syozoku;
        EXPECT_EQ(run.rows, expected) << static_cast<int>(c.tab) << " " << c.from << "-" << c.to << " " << c.syozoku;
    }
}

// ---------------------------------------------------------------------------------------

namespace
{
// Lists the runners for a year and a month, where an empty text means no restriction. A failed
// fill is reported here, so callers look at the rows alone.
Rows Nosi(THorseListStore& store, const char* year, const char* month)
{
    Rows rows;
    EXPECT_EQ(FillNosiIchiran(*store.Rs, year, month, {}, [&rows](const TIchiranRow& row) { rows.push_back(row); }),
              0);
    return rows;
}
} // namespace

TEST(NosiIchiranTest, YearsAndFiltersInHeatOrder)
{
    THorseListStore store;
    // The store has two heats in 2024 and one in 2023; each year appears once, the newest first.
    EXPECT_EQ(ReadNosiYears(*store.Rs, {}), (V{"2024", "2023"}));
    using namespace NosiIchiranCol;
    struct Case
    {
        const char* year;
        const char* month;
        V kettoNums;
    };
    // Months are two characters wide with a leading blank, so January is " 1". The year and month
    // filters work together: January 2023 has no heat.
    const Case cases[] = {
        {"", "", {"2022100011", "2022100012", "2022100013", "2022100014", "2022100015", "2021100016"}},
        {"2023", "", {"2021100016"}},
        {"", "12", {"2021100016"}},
        {"", " 1", {"2022100011", "2022100012", "2022100013", "2022100014", "2022100015"}},
        {"2023", " 1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(Nosi(store, c.year, c.month), KettoNum), c.kettoNums) << c.year << "/" << c.month;
    EXPECT_FALSE(store.Rs->fsNR.IsOpen());
    EXPECT_FALSE(store.Rs->fsNS.IsOpen());
}

TEST(NosiIchiranTest, CellsOfEveryResult)
{
    THorseListStore store;
    using namespace NosiIchiranCol;
    const Rows rows = Nosi(store, "", "");
    ASSERT_EQ(rows.size(), 6u);
    const TIchiranRow& r = rows[0];
    EXPECT_EQ(r[Date], "2024.01.10(水)");
    EXPECT_EQ(r[Course], "門別");
    EXPECT_EQ(r[Heat], " 2");
    EXPECT_EQ(r[Track], "ダ");
    EXPECT_EQ(r[Distance], " 800");
    EXPECT_EQ(r[Umaban], " 1");
    EXPECT_EQ(r[Name], "ノウリョク");
    EXPECT_EQ(r[SexAge], "牡 2");
    EXPECT_EQ(r[Jockey], "騎手Ｂ  ");
    EXPECT_EQ(r[Trainer], "調教師Ａ");
    EXPECT_EQ(r[Time], "51.2");
    // The runner record is given no birth date in this store; the year agrees with the start of
    // its horse number, 2022100011.
    EXPECT_EQ(r[BirthYear], "2022");
    // Weight (hexadecimal under a kind from "A" to "I"), order, result and reason.
    EXPECT_EQ(Column(rows, Weight), (V{"450", "-", "448", "1000", "455", "470"}));
    // Order 00 is shown as a dash, as is weight 000 above.
    EXPECT_EQ(Column(rows, Order), (V{" 1", "-", " 3", " 2", "-", " 1"}));
    EXPECT_EQ(Column(rows, Result), (V{"合格", "不合格", "合格", "不合格", "不参加", "不合格"}));
    // The third and fifth runners have a stored reason too, but their results are 合格 and 不参加, so
    // the cell stays empty.
    EXPECT_EQ(Column(rows, Reason), (V{"", "発走調教不良", "", "タイムオーバー", "", "競走調教不良"}));
    EXPECT_EQ(rows[3][Course], "帯広");
}

TEST(NosiIchiranTest, MissingRunnerFileGivesNoRows)
{
    THorseListStore store;
    // The heat file is still there and can be opened, so this also shows that it is closed again
    // when the runner file fails.
    std::filesystem::remove(GetNSDatPath());
    int rows = 0;
    EXPECT_NE(FillNosiIchiran(*store.Rs, "", "", {}, [&rows](const TIchiranRow&) { ++rows; }), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(store.Rs->fsNR.IsOpen());
    std::filesystem::remove(GetNRDatPath());
    EXPECT_TRUE(ReadNosiYears(*store.Rs, {}).empty());
}

// ---------------------------------------------------------------------------------------

TEST(HanroIchiranTest, FoldersAndDayWalk)
{
    THorseListStore store;
    // Names that are not days, and a year folder without days, are left out.
    THorseListStore::WriteFile(store.Folder / "Data/HD/2024/notes.DAT", "x");
    // The extension is accepted in lower case, and an empty file counts as a day, since the
    // calendar goes by names.
    THorseListStore::WriteFile(store.Folder / "Data/HD/2024/0107.dat", "");
    // A folder name of five digits is not a year, so this day must not appear.
    THorseListStore::WriteFile(store.Folder / "Data/HD/20245/0101.DAT", "");
    // The folders are scanned here, once, so the files above have to be written first.
    THanroCalendar cal(ScanHanroFolders());
    ASSERT_EQ(cal.Years().size(), 2u);
    EXPECT_EQ(cal.Years()[0].Year, "2023");
    EXPECT_EQ(cal.Years()[1].Days, (V{"0105", "0106", "0107"}));
    // The years are kept in ascending order but offered with the newest first.
    EXPECT_EQ(cal.YearItems(), (V{"2024", "2023"}));
    EXPECT_EQ(cal.MonthItems("2024"), (V{"", " 1"}));
    EXPECT_EQ(cal.DayItems("2024", " 1"), (V{"", " 5", " 6", " 7"}));
    // Without a month there are no days to offer, just the blank entry.
    EXPECT_EQ(cal.DayItems("2024", ""), (V{""}));

    // The newest day first; "翌日" does nothing there, "前日" crosses the year end.
    EXPECT_EQ(cal.DayKey(), "20240107");
    EXPECT_FALSE(cal.Next());
    EXPECT_TRUE(cal.Prior());
    // The walk goes from 7 to 6 and then 5 January. One more step back leads to 29 December, and
    // at the oldest day a further step returns false and stays there.
    EXPECT_TRUE(cal.Prior());
    EXPECT_EQ(cal.DayKey(), "20240105");
    EXPECT_TRUE(cal.Prior());
    EXPECT_EQ(cal.DayKey(), "20231229");
    EXPECT_FALSE(cal.Prior());
    EXPECT_EQ(cal.DayKey(), "20231229");
    EXPECT_TRUE(cal.Next());
    EXPECT_EQ(cal.DayKey(), "20240105");

    // Starts as true so that a call which left the flag alone would be noticed. Choosing a day
    // that does not exist fails and keeps the current one; choosing the current day succeeds
    // without a change.
    bool changed = true;
    EXPECT_FALSE(cal.Choose("2024", " 1", " 9", changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(cal.DayKey(), "20240105");
    EXPECT_TRUE(cal.Choose("2024", " 1", " 5", changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(cal.Choose("2023", "12", "29", changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(cal.DayKey(), "20231229");
}

TEST(HanroIchiranTest, DayListWithUnknownHorses)
{
    THorseListStore store;
    using namespace HanroIchiranCol;
    Rows rows;
    ASSERT_EQ(FillHanroIchiran(*store.Rs, "20240105", {}, [&rows](const TIchiranRow& row) { rows.push_back(row); }),
              0);
    ASSERT_EQ(rows.size(), 2u);
    // The age is the one on the training day: born on 15 May 2013, the horse is still 10 on 5
    // January 2024, while the horse list shows 11 for that year.
    EXPECT_EQ(rows[0], (V{"栗東", "2024.01.05(金)", "07:00", "リットウ", "牝10", "   1,235千円", "(栗)調教師  ",
                          " 52.3-38.6-25.6-12.5", "13.7", "12.8", "13.1", "12.5", "2013100002", "2013"}));
    // A horse in no master keeps its row, with 未登録 in place of the earnings. Zero times and laps
    // read 不明, and the year is taken from the number.
    EXPECT_EQ(rows[1], (V{"美浦", "2024.01.05(金)", "07:15", "", "", "未登録", "", "不明-不明-不明-不明", "12.3",
                          "不明", "不明", "不明", "2099999999", "2099"}));
    EXPECT_EQ(HanroTitle("20240105"), "2024年01月05日(金)の坂路調教一覧");
    EXPECT_FALSE(store.Rs->fsHD.IsOpen());
    EXPECT_FALSE(store.Rs->fsUM.IsOpen());
    // A day without a file lists nothing.
    EXPECT_NE(FillHanroIchiran(*store.Rs, "20240104", {}, [&rows](const TIchiranRow& row) { rows.push_back(row); }),
              0);
    // The rows are still the two from before, so the failed call added none.
    EXPECT_EQ(rows.size(), 2u);
}

TEST(HanroIchiranTest, FourFurlongsAndAgeOnTheTrainingDay)
{
    using namespace HanroIchiranCol;
    const std::string times = "0523137038612802561311250";
    const std::string um = THorseListStore::Horse('U', "2020100007", "20200229", "ウルウ", "2", "");
    struct Case
    {
        char centre;
        const char* date;
        const char* times;
        const char* sexAge;
    };
    // For centre 0 the four-furlong time is blank up to 29 November 2004 and shown from the next
    // day; centre 1 shows it on the earlier date too. A horse born on 29 February turns 3 on 1
    // March 2023, but 4 on 29 February 2024 itself.
    const Case cases[] = {
        {'0', "20041129", "      38.6-25.6-12.5", nullptr},
        {'1', "20041129", " 52.3-38.6-25.6-12.5", nullptr},
        {'0', "20041130", " 52.3-38.6-25.6-12.5", nullptr},
        {'0', "20230228", " 52.3-38.6-25.6-12.5", "牝2"},
        {'0', "20230301", " 52.3-38.6-25.6-12.5", "牝3"},
        {'0', "20240228", " 52.3-38.6-25.6-12.5", "牝3"},
        {'0', "20240229", " 52.3-38.6-25.6-12.5", "牝4"},
    };
    // One row serves all cases, so a cell that a call left alone would still show the case before
    // it.
    TIchiranRow row;
    for (const Case& c : cases) {
        SetHanroCells(row, THorseListStore::HD(c.centre, c.date, "0600", "2020100007", times), um);
        EXPECT_EQ(row[Times], c.times) << c.centre << c.date;
        // The cases of 2004 lie before the horse's birth in 2020, so they check the times and not
        // the age.
        if (c.sexAge) {
            EXPECT_EQ(row[SexAge], c.sexAge) << c.date;
        }
    }
}
