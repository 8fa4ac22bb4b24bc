/*
 * Checks a race result search end to end, from the boxes of the search form to the rows handed to
 * the result window. Table-driven tests first cover turning boxes into condition fields and
 * display lines, choosing a scan kind and rejecting reversed ranges. Store-backed tests then go
 * through TRun, which fills the conditions, opens the files, runs one scan, closes it and keeps
 * copies of the rows and messages for comparison. The last test skips the scan loop and calls the
 * record predicates directly on hand-edited records, so it has to set the scan kind, the records
 * and the current race itself.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneralCodes.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultScan.h"
#include "search/RaceResultScanFixture.h"

namespace {

// Fixed instead of read from the clock, so that default date ranges and the expected results do
// not change from year to year.
constexpr int ThisYear = 2024;

// One row as the result window gets it.
struct TRow
{
    int Hit;
    // Declared in the order of the sink's arguments, because the sink fills a row by position. A
    // reordering here has to be repeated there.
    std::string Runner, NC, HR, NU, UM, RA;
    // Ten characters from offset 30 of the runner record. substr throws std::out_of_range if the
    // record is shorter than 30 bytes.
    std::string Ketto() const { return Runner.substr(30, 10); }
    // Builds a 12-character race key from offsets 11-18, 19-20 and 25-26. Offsets 21-24 are left
    // out, so two keys can be equal although those four bytes differ.
    std::string Race() const { return Runner.substr(11, 8) + Runner.substr(19, 2) + Runner.substr(25, 2); }
};

// The condition set as the form fills it: every setter, the boxes' codes through the
// condition-box tables (a box left alone on its first item).
void FillSet(TRaceResultSearchBoxes boxes, TKensakuJoken& kensaku)
{
    // Static, so the tables are built once for the many calls that the case loops make.
    static const TComboMaster combo;
    // The boxes came in by value, so moving an unset index to 0 stays in this copy. The caller's
    // boxes, which ReadConditions gets, keep their negative index.
    for (TRaceSearchCombo* c : {&boxes.Tozai, &boxes.Sex, &boxes.Keiro})
        if (c->Index < 0) c->Index = 0;
    kensaku.ClearHaito();
    // A non-fatal check: boxes that are refused mark the test as failed, but the caller still goes
    // on to its scan.
    EXPECT_EQ(CheckRaceResultBoxes(boxes, ThisYear, &combo, kensaku).Code, 0);
}

bool IsZero(const std::string& s)
{
    // The emptiness test is needed because find_first_not_of returns npos for an empty string too.
    // A zero record here means bytes are present and each of them is NUL.
    return !s.empty() && s.find_first_not_of('\0') == std::string::npos;
}

// A run over the fixture's store with the boxes, the condition set and the course choice given.
struct TRun
{
    // The store is borrowed and must outlive the run. Several runs can share one store, each with
    // its own conditions and results.
    explicit TRun(TStatsStore& store) : Store(store), Kensaku(ThisYear)
    {
        Kensaku.ClearHaito();
        SetDefaultConditions(Joken, ThisYear);
    }

    // Returns the code of the opening if that fails, otherwise the code of the scan. The kind is
    // taken as given and not derived from the boxes, so a test can force a scan. Rows and Infos
    // are appended to and not cleared, which is why the tests use a new TRun for each search.
    int Go(int kind)
    {
        FillSet(Boxes, Kensaku);
        // Conditions are complete before the scan is constructed from them. Lines is filled as
        // well, but the scan does not receive it.
        ReadConditions(Boxes, &Store.Combo, Courses, Joken, Lines);
        TRaceResultScan scan(*Store.Rs, Kensaku, Joken, Boxes, Courses);
        TRaceResultScanView view;
        // The callbacks capture this. That holds because the scan is local to Go and ends before
        // the TRun does.
        view.Information = [this](const std::string& text) { Infos.push_back(text); };
        view.Cancelled = [this] { ++CancelCalls; };
        scan.SetView(view);
        scan.SetRunHooks(Hooks);
        // The arguments are views that own no bytes, so each is copied into a string. Rows are
        // examined after the scan object is gone.
        scan.SetRowSink([this](int hit, std::string_view se, std::string_view nc, std::string_view hr,
                               std::string_view nu, std::string_view um, std::string_view ra) {
            Rows.push_back(TRow{hit, std::string(se), std::string(nc), std::string(hr), std::string(nu),
                                std::string(um), std::string(ra)});
        });
        int r = scan.OpenStatisticsFiles();
        if (r == 0) r = scan.Run(kind);
        // Reached after a failed opening as well, so files opened before the failure are also
        // given to the close call.
        scan.CloseStatisticsFiles();
        return r;
    }
    // Keeps the order in which the rows arrived, so comparing with an expected list checks order
    // and duplicates as well as membership.
    std::vector<std::string> Kettos() const
    {
        std::vector<std::string> k;
        for (const TRow& r : Rows)
            k.push_back(r.Ketto());
        return k;
    }

    TStatsStore& Store;
    TKensakuJoken Kensaku;
    TRaceResultSearchBoxes Boxes;
    // Starts with every course chosen, which counts as no course condition: the table below
    // expects no display line for it.
    TFukusuJoSet Courses = TFukusuJoSet::AllCourses();
    _RaceResultJoken Joken;
    std::vector<std::string> Lines;
    // Has to be set before Go, which passes it to the scan.
    TRunHooks Hooks;
    std::vector<TRow> Rows;
    std::vector<std::string> Infos;
    int CancelCalls = 0;
};

// Sets both halves of a chosen item. For index 3 with the caption 重, the going cases expect the
// code "3" in the fields and 重 in the display line.
TRaceSearchCombo Item(int index, const char* caption)
{
    TRaceSearchCombo c;
    c.Index = index;
    c.Caption = caption;
    return c;
}

} // namespace

// Each case edits fresh boxes, and both results of ReadConditions are compared: the numeric or
// coded fields and the text lines. The lines must match exactly in number and order.
TEST(RaceResultConditions, ConditionLinesAndFields)
{
    TComboMaster combo;
    struct
    {
        const char* Name;
        std::function<void(TRaceResultSearchBoxes&, TFukusuJoSet&)> Edit;
        std::function<void(const _RaceResultJoken&)> Check;
        // Display lines are expected in UTF-8, while typed text and the race name field are in
        // Shift-JIS. That is why the edits convert their literals and these do not.
        std::vector<std::string> Lines;
    } cases[] = {
        {"a year alone",
         [](auto& b, auto&) { b.Year1 = "2015"; },
         [](const _RaceResultJoken& j) {
             // One year without a range covers that whole year, from 1 January to 31 December.
             EXPECT_EQ(j.StartDate(), "20150101");
             EXPECT_EQ(j.EndDate(), "20151231");
         },
         {"日付:2015年"}},
        {"only the end year",
         [](auto& b, auto&) { b.Year2 = "2010", b.DateRange = true; },
         [](const _RaceResultJoken& j) {
             // With the range switched on and no start year, the lower end is 19860101 and the
             // given year is the upper bound.
             EXPECT_EQ(j.StartDate(), "19860101");
             EXPECT_EQ(j.EndDate(), "20101231");
         },
         {"日付:～2010年"}},
        {"a race number range open upwards",
         [](auto& b, auto&) { b.RaceNum = {"3", "", true}; },
         [](const _RaceResultJoken& j) {
             EXPECT_EQ(j.RaceNoFrom, 3);
             // An empty upper end becomes 99, the largest two-digit race number.
             EXPECT_EQ(j.RaceNoTo, 99);
         },
         {"レース番号:3R～"}},
        {"win odds of the integer alone",
         [](auto& b, auto&) { b.Odds1 = "5"; },
         [](const _RaceResultJoken& j) {
             // Odds are held in tenths. A missing decimal stands for any decimal, so 5 becomes 50
             // to 59, that is 5.0 to 5.9.
             EXPECT_EQ(j.OddsFrom, 50);
             EXPECT_EQ(j.OddsTo, 59);
         },
         {"単勝オッズ:5.0倍"}},
        {"a time of the minutes alone",
         [](auto& b, auto&) { b.Time1_m = "1"; },
         [](const _RaceResultJoken& j) {
             // Times are held as digits, minutes * 1000 + seconds * 10 + tenths, and not as a
             // count of tenths. Missing parts become 0 at the lower end and 9s at the upper end:
             // 1.00.0 gives 1000 and 1.99.9 gives 1999.
             EXPECT_EQ(j.TimeFrom, 1000);
             EXPECT_EQ(j.TimeTo, 1999);
         },
         {"タイム:1.00.0"}},
        {"an upper time of the minutes alone",
         [](auto& b, auto&) { b.Time2_m = "1", b.TimeRange = true; },
         [](const _RaceResultJoken& j) {
             EXPECT_EQ(j.TimeFrom, 0);
             EXPECT_EQ(j.TimeTo, 1999);
         },
         {"タイム:～1.99.9"}},
        {"a time of seconds and tenths",
         [](auto& b, auto&) { b.Time1_s = "59", b.Time1_mm = "5"; },
         [](const _RaceResultJoken& j) {
             EXPECT_EQ(j.TimeFrom, 595);
             // The missing minutes count as 0 at the lower end and as 9 at the upper end, so 59.5
             // gives 595 and 9 * 1000 + 595 = 9595.
             EXPECT_EQ(j.TimeTo, 9595);
         },
         {"タイム:0.59.5"}},
        {"3 furlongs of the seconds alone select the whole second",
         [](auto& b, auto&) { b.F3_1_s = "35"; },
         [](const _RaceResultJoken& j) {
             EXPECT_EQ(j.Haron3From, 350);
             EXPECT_EQ(j.Haron3To, 359);
         },
         {"3ハロン:35.0"}},
        {"popularity range",
         [](auto& b, auto&) { b.Popular = {"1", "3", true}; },
         [](const _RaceResultJoken& j) {
             EXPECT_EQ(j.NinkiFrom, 1);
             EXPECT_EQ(j.NinkiTo, 3);
         },
         {"人気:1位～3位"}},
        {"the second going box alone",
         [](auto& b, auto&) { b.Ground1 = Item(0, ""), b.Ground2 = Item(3, "重"); },
         [](const _RaceResultJoken& j) { EXPECT_EQ(j.BabaFrom, "0") << "no going condition"; },
         {"～重"}},
        {"the first going box alone selects that going",
         [](auto& b, auto&) { b.Ground1 = Item(3, "重"), b.Ground2 = Item(0, ""); },
         [](const _RaceResultJoken& j) {
             // A first box without a second sets both ends to the same code. The case before shows
             // the reverse is not symmetrical: the second box alone gives a display line but no
             // condition.
             EXPECT_EQ(j.BabaFrom, "3");
             EXPECT_EQ(j.BabaTo, "3");
         },
         {"馬場状態:重"}},
        {"race symbols from the second box only",
         [](auto& b, auto&) { b.RaceCode1 = Item(0, ""), b.RaceCode2 = Item(1, "指定"); },
         [](const _RaceResultJoken& j) { EXPECT_TRUE(j.RaceCode1.empty()); },
         {"競走記号:指定"}},
        {"Kyushu with one course",
         [](auto&, auto& c) {
             // The area is set along with a single flag, and the display line is expected to name
             // the course, not the area.
             c.Area = Utf8ToSjis("九州");
             c.Flags.fill(false);
             c.Flags[static_cast<size_t>(FukusuJoIndex("55"))] = true;
         },
         [](const _RaceResultJoken&) {},
         {"競馬場:" + [] {
              // The expected name is looked up from the course code while the table is being
              // built, so the test does not depend on how the name is spelled.
              std::string n;
              CourseCodeToName("55", n);
              return n;
          }()}},
        {"every course and no area", [](auto&, auto&) {}, [](const _RaceResultJoken&) {}, {}},
        {"the typed race name is normalised",
         [](auto& b, auto&) { b.RaceName = Utf8ToSjis("ﾀﾞｰﾋﾞｰ"); },
         [](const _RaceResultJoken& j) { EXPECT_EQ(j.RaceName, Utf8ToSjis("ダービー")); },
         {"競走名:ﾀﾞｰﾋﾞｰ(部分一致)"}},
        {"payout range and a sire",
         [](auto& b, auto&) {
             // Element 7 is the 3連単 payout, as the expected line shows. The sire is set after it
             // here but comes first in the lines, so their order does not follow the edits.
             b.Haito[7] = {"100000", "", true};
             b.Father = Utf8ToSjis("父Ａ");
         },
         [](const _RaceResultJoken&) {},
         {"父:父Ａ", "３連単:100000円～"}},
    };
    for (const auto& c : cases) {
        TRaceResultSearchBoxes boxes;
        TFukusuJoSet courses = TFukusuJoSet::AllCourses();
        c.Edit(boxes, courses);
        _RaceResultJoken joken;
        // Defaults go in before the boxes are read, the same order as in TRun.
        SetDefaultConditions(joken, ThisYear);
        std::vector<std::string> lines;
        ReadConditions(boxes, &combo, courses, joken, lines);
        EXPECT_EQ(lines, c.Lines) << c.Name;
        c.Check(joken);
    }
}

// Covers which scan is picked when several kinds of condition are present: dates win over runner
// conditions, and payouts win over horse conditions. A race number by itself is not enough to
// start a search.
TEST(RaceResultConditions, ScanChoiceAndRunnerRanges)
{
    struct
    {
        const char* Name;
        std::function<void(TRaceResultSearchBoxes&, TFukusuJoSet&)> Edit;
        // The expected scan kind, or -900 when no scan can be chosen. The loop reads a negative
        // value as a request for the prompt message and expects an empty message otherwise.
        int Kind;
    } cases[] = {
        {"a race number alone", [](auto& b, auto&) { b.RaceNum.From = "5"; }, -900},
        {"runner conditions", [](auto& b, auto&) { b.Popular.From = "1"; }, rskRunner},
        {"dates with runner conditions", [](auto& b, auto&) { b.Year1 = "2024", b.Popular.From = "1"; }, rskRace},
        {"a 3連単 upper bound alone", [](auto& b, auto&) { b.Haito[7].To = "5000"; }, rskPayout},
        {"payouts with horse conditions", [](auto& b, auto&) { b.Haito[0].From = "500", b.Father = "x"; }, rskPayout},
        {"horse conditions", [](auto& b, auto&) { b.Father = "x", b.Kisyu = "y"; }, rskHorse},
        {"a course left out",
         [](auto&, auto& c) { c.Flags[0] = false; }, rskRace},
    };
    for (const auto& c : cases) {
        TRaceResultSearchBoxes boxes;
        TFukusuJoSet courses = TFukusuJoSet::AllCourses();
        c.Edit(boxes, courses);
        TRaceSearchCheck check;
        EXPECT_EQ(ChooseScanKind(boxes, courses, check), c.Kind) << c.Name;
        EXPECT_EQ(check.Message, c.Kind < 0 ? "検索条件を入力して下さい。" : "") << c.Name;
    }

    _RaceResultJoken j;
    SetDefaultConditions(j, ThisYear);
    // The defaults must pass the range check themselves, or a search with few boxes filled would
    // be refused.
    EXPECT_EQ(CheckRunnerRanges(j).Code, 0);
    // Two ranges are reversed at once, 5 to 3 and 9 to 2, to show that a single message comes back
    // and that the focus goes to the field it belongs to.
    j.ChakuFrom = 5, j.ChakuTo = 3;
    j.CornerFrom[3] = 9, j.CornerTo[3] = 2;
    const TRaceSearchCheck check = CheckRunnerRanges(j);
    EXPECT_EQ(check.Message, "不正な着順範囲指定です") << "the first in order";
    EXPECT_EQ(check.Focus, "edtRank1");
}

// Two scans that reach the runners by different routes must give the same horses in the same
// order.
TEST(RaceResultScan, RunnerAndRaceScansFindTheSameRunners)
{
    TStatsStore store;
    TRun runner(store);
    runner.Boxes.Popular = {"1", "3", true};
    EXPECT_EQ(runner.Go(rskRunner), 0);
    // No row from entries (data kind 2), from a race without payouts or from a horse
    // that neither horse file holds; rows numbered from 1.
    const std::vector<std::string> expected = {TStatsStore::H1, TStatsStore::H2, TStatsStore::H3, TStatsStore::H5,
                                               TStatsStore::H6};
    EXPECT_EQ(runner.Kettos(), expected);
    for (size_t i = 0; i < runner.Rows.size(); ++i) {
        const TRow& r = runner.Rows[i];
        EXPECT_EQ(r.Hit, static_cast<int>(i) + 1);
        // The race record and the payout record keep the race key at the same offsets as the
        // runner record. Equal keys show that the records joined into a row belong to one race.
        EXPECT_EQ(r.RA.substr(11, 8) + r.RA.substr(19, 2) + r.RA.substr(25, 2), r.Race());
        EXPECT_EQ(r.HR.substr(11, 8) + r.HR.substr(19, 2) + r.HR.substr(25, 2), r.Race());
    }
    EXPECT_TRUE(runner.Infos.empty());
    // The local trainer's record goes with the local runners only.
    EXPECT_TRUE(IsZero(runner.Rows[0].NC));
    // Row 3 is H5, a local runner, so its trainer record is present with the code at offset 11.
    // Row 0 is a central runner and has that record zeroed.
    EXPECT_EQ(runner.Rows[3].NC.substr(11, 5), "30001");

    TRun race(store);
    race.Boxes.Popular = {"1", "3", true};
    // The year is what makes this a race scan: the choice test pairs dates and popularity with
    // rskRace.
    race.Boxes.Year1 = "2024";
    EXPECT_EQ(race.Go(rskRace), 0);
    EXPECT_EQ(race.Kettos(), expected);

    TRun none(store);
    none.Boxes.Year1 = "2020";
    // Finding nothing is not an error. The code is still 0, and the message is the sign that there
    // were no rows.
    EXPECT_EQ(none.Go(rskRace), 0);
    EXPECT_TRUE(none.Rows.empty());
    EXPECT_EQ(none.Infos, std::vector<std::string>{"該当データがありません"});
}

// Adds a sire condition to the popularity search, so a horse record must be read and tested for
// each candidate. H2 drops out compared with the search without a sire.
TEST(RaceResultScan, LocalRacesTryTheLocalHorseFirst)
{
    TStatsStore store;
    TRun run(store);
    run.Boxes.Popular = {"1", "3", true};
    run.Boxes.Father = TStatsStore::S("父A");
    run.Go(rskRunner);
    const std::vector<std::string> expected = {TStatsStore::H1, TStatsStore::H3, TStatsStore::H5, TStatsStore::H6};
    // Fatal on a mismatch, because the lines below index up to Rows[3] and a shorter list would be
    // read past its end.
    ASSERT_EQ(run.Kettos(), expected);
    // h5: the local record passes, the central one is not read.
    EXPECT_EQ(run.Rows[2].NU.substr(11, 10), TStatsStore::H5);
    EXPECT_TRUE(IsZero(run.Rows[2].UM));
    // h6: the local record fails, the central one passes; the row carries both.
    EXPECT_EQ(run.Rows[3].NU.substr(11, 10), TStatsStore::H6);
    EXPECT_EQ(run.Rows[3].UM.substr(11, 10), TStatsStore::H6);
    // A central race takes the central record.
    EXPECT_EQ(run.Rows[0].UM.substr(11, 10), TStatsStore::H1);
    EXPECT_TRUE(IsZero(run.Rows[0].NU));
}

// The horse scan makes a central pass and then a local pass. A horse that already gave rows is
// left out of the second, which keeps H6 from appearing twice.
TEST(RaceResultScan, HorseScanTriesAgainOnlyHorsesWithoutRows)
{
    TStatsStore store;
    TRun run(store);
    run.Boxes.Father = TStatsStore::S("父A");
    EXPECT_EQ(run.Go(rskHorse), 0);
    // The central pass gives h6, h1 and h3 (in pedigree order); h5 fails there and passes
    // the local pass; h6 is not tried again.
    const std::vector<std::string> expected = {TStatsStore::H6, TStatsStore::H1, TStatsStore::H3, TStatsStore::H5};
    ASSERT_EQ(run.Kettos(), expected);
    EXPECT_EQ(run.Rows[0].UM.substr(11, 10), TStatsStore::H6);
    // H6 was accepted in the central pass, so its local record stays zeroed. In the runner scan
    // above, the same horse carries both records because the local one was tried first.
    EXPECT_TRUE(IsZero(run.Rows[0].NU));
    EXPECT_EQ(run.Rows[3].NU.substr(11, 10), TStatsStore::H5);
    EXPECT_TRUE(IsZero(run.Rows[3].UM));
}

TEST(RaceResultScan, PayoutScanTakesRacesPayingInRange)
{
    TStatsStore store;
    TRun run(store);
    // A lower bound of 100000 with an empty upper end: any 3連単 payout from that amount up
    // qualifies.
    run.Boxes.Haito[7] = {"100000", "", true};
    EXPECT_EQ(run.Go(rskPayout), 0);
    const std::vector<std::string> expected = {TStatsStore::H1, TStatsStore::H2, TStatsStore::H3};
    EXPECT_EQ(run.Kettos(), expected) << "the older race lists entries only, the local one pays too little";
}

TEST(RaceResultScan, CancelKeepsQuietAndMissingFilesAreReported)
{
    TStatsStore store;
    TRun run(store);
    // Asks for a cancel at the first query, so the scan stops with -901, a code distinct from the
    // -900 of a failed condition.
    run.Hooks.cancelled = [] { return true; };
    run.Boxes.Popular.From = "1";
    EXPECT_EQ(run.Go(rskRunner), -901);
    // The view is told of the cancel once, however often the hook is asked.
    EXPECT_EQ(run.CancelCalls, 1);
    EXPECT_TRUE(run.Infos.empty()) << "no no-data message after a cancel";

    // A plain fixture without the statistics files, so the opening itself has to fail and report.
    TStoreFixture empty;
    TKensakuJoken kensaku(ThisYear);
    // Left without defaults because this part tests the opening alone and never calls Run.
    _RaceResultJoken joken;
    TRaceResultSearchBoxes boxes;
    TRaceResultScan scan(*empty.Rs, kensaku, joken, boxes, TFukusuJoSet::AllCourses());
    std::vector<std::string> infos;
    TRaceResultScanView view;
    view.Information = [&](const std::string& text) { infos.push_back(text); };
    scan.SetView(view);
    EXPECT_NE(scan.OpenStatisticsFiles(), 0);
    scan.CloseStatisticsFiles();
    EXPECT_EQ(infos, std::vector<std::string>{"レース詳細ファイルがありません"});
}

// Built without local data. The missing local files must not stop the opening or the scan, and the
// trainer record comes back zeroed.
TEST(RaceResultScan, CentralDataAloneStillRuns)
{
    TStatsStore store(false);
    TRun run(store);
    run.Boxes.Popular = {"1", "1", true};
    EXPECT_EQ(run.Go(rskRunner), 0);
    ASSERT_EQ(run.Kettos(), std::vector<std::string>{TStatsStore::H1});
    EXPECT_TRUE(IsZero(run.Rows[0].NC));
}

// Calls the three record predicates one at a time, with a single detail of the records or
// conditions changed per case. ReadConditions is not used here, so an edit has to set the box and
// the matching condition field itself.
TEST(RaceResultScan, RecordTests)
{
    TStoreFixture store;
    using TEdit = std::function<void(TRaceResultSearchBoxes&, _RaceResultJoken&, TFukusuJoSet&)>;
    using TRecords = std::function<void(std::string& runner, std::string& ra)>;
    auto none = [](auto&, auto&, auto&) {};
    auto same = [](std::string&, std::string&) {};
    // Writes the course code into both records, so the runner and its race still agree on the race
    // key.
    auto course = [](const char* code) {
        return [code](std::string& runner, std::string& ra) {
            runner.replace(19, 2, code);
            ra.replace(19, 2, code);
        };
    };
    // Puts the runner twelfth at all four corners, two digits each, so it cannot count as a front
    // runner.
    auto corners = [](std::string& runner, std::string&) { runner.replace(351, 8, "12121212"); };
    // Gives the race a grade of S, which is among the accepted grade codes below. The grade
    // therefore passes in each case, and the course and the symbol byte decide: 44 with '1'
    // passes, 44 with '0' and 06 with '1' do not.
    auto grade = [](const char* code, char kigo3) {
        return [code, kigo3](std::string& runner, std::string& ra) {
            runner.replace(19, 2, code);
            ra.replace(19, 2, code);
            ra[614] = 'S';
            ra[620] = kigo3;
        };
    };
    const TEdit jraExchange = [](auto& b, auto& j, auto&) {
        b.Grade = Item(16, "地方重賞（JRA交流レースのみ）");
        j.GradeCodes = "ABCDPQRS";
    };
    const TEdit nige = [](auto& b, auto&, auto&) { b.Kyakusitu = Item(1, "逃げ"); };
    using TTest = int (TRaceResultScan::*)();
    // Member pointers let one table drive three predicates of the same signature.
    const TTest runnerTest = &TRaceResultScan::TestRunner, raceTest = &TRaceResultScan::TestRace,
                keyTest = &TRaceResultScan::TestRaceKey;
    struct
    {
        const char* Name;
        TEdit Edit;
        TRecords Records;
        // Matters for the running style, which is tested in a different predicate per scan. The
        // runner scan checks it in TestRace, the race scan in TestRunner, and the other predicate
        // must let the runner through.
        int Kind;
        TTest Test;
        int Expected;
    } cases[] = {
        {"an entry list never passes", none, [](auto& r, auto&) { r[2] = '2'; }, rskRunner, runnerTest, -900},
        {"nor a preliminary one", none, [](auto& r, auto&) { r[2] = '1'; }, rskRunner, runnerTest, -900},
        {"a result passes", none, same, rskRunner, runnerTest, 0},
        {"zero odds under a popularity range",
         [](auto& b, auto& j, auto&) {
             // The box says that a range was asked for, and the field holds its limit. Zero odds
             // fail only under such a range; without one, the same record passes.
             b.Popular = {"1", "3", true};
             j.NinkiTo = 3;
         },
         [](auto& r, auto&) { r.replace(359, 4, "0000"); }, rskRunner, runnerTest, -900},
        {"zero odds without one", none, [](auto& r, auto&) { r.replace(359, 4, "0000"); }, rskRunner, runnerTest, 0},
        {"a Banei body weight in hexadecimal",
         [](auto& b, auto& j, auto&) {
             b.Batai = {"500", "500", true};
             j.BataiFrom = j.BataiTo = 500;
         },
         [](auto& r, auto&) {
             // This breed byte makes the weight hexadecimal: 1F4 is 1 * 256 + 15 * 16 + 4 = 500,
             // inside the range 500 to 500. The next case leaves the byte alone, and the same
             // digits fail.
             r[79] = 'A';
             r.replace(324, 3, "1F4");
         },
         rskRunner, runnerTest, 0},
        {"the same digits of another breed are no weight",
         [](auto& b, auto& j, auto&) {
             b.Batai = {"500", "500", true};
             j.BataiFrom = j.BataiTo = 500;
         },
         [](auto& r, auto&) { r.replace(324, 3, "1F4"); }, rskRunner, runnerTest, -900},
        {"the second race number alone passes every race",
         [](auto& b, auto&, auto&) { b.RaceNum = {"", "5", false}; }, same, rskRunner, keyTest, 0},
        {"the first race number alone must match",
         [](auto& b, auto& j, auto&) {
             b.RaceNum = {"12", "", false};
             j.RaceNoFrom = 12;
         },
         same, rskRunner, keyTest, -900},
        {"a course that is no number is not central",
         [](auto&, auto&, auto& c) { c.Area = Utf8ToSjis("中央"); }, course("ab"), rskRunner, keyTest, -900},
        {"nor local", [](auto&, auto&, auto& c) { c.Area = Utf8ToSjis("地方"); }, course("ab"), rskRunner, keyTest,
         -900},
        {"a left-out course", [](auto&, auto&, auto& c) { c.Flags[5] = false; }, same, rskRunner, keyTest, -900},
        {"every course chosen passes a run abroad", none, course("A4"), rskRunner, keyTest, 0},
        {"and one in another country", none, course("C2"), rskRunner, keyTest, 0},
        {"a run abroad is no chosen course", [](auto&, auto&, auto& c) { c.Flags[5] = false; }, course("A4"),
         rskRunner, keyTest, -900},
        {"a local graded race open to central horses", jraExchange, grade("44", '1'), rskRunner, raceTest, 0},
        {"a local graded race of local horses", jraExchange, grade("44", '0'), rskRunner, raceTest, -900},
        {"a central graded race", jraExchange, grade("06", '1'), rskRunner, raceTest, -900},
        {"running style of the runner scan in the race test", nige, corners, rskRunner, raceTest, -900},
        {"and not in the runner test", nige, corners, rskRunner, runnerTest, 0},
        {"running style of the race scan in the runner test", nige, corners, rskRace, runnerTest, -900},
        {"and not in the race test", nige, corners, rskRace, raceTest, 0},
        {"a front runner passes", nige, same, rskHorse, raceTest, 0},
    };
    for (const auto& c : cases) {
        TRaceResultSearchBoxes boxes;
        _RaceResultJoken joken;
        SetDefaultConditions(joken, ThisYear);
        TFukusuJoSet courses = TFukusuJoSet::AllCourses();
        c.Edit(boxes, joken, courses);
        std::string runner = TStatsStore::Runner(TStatsStore::Main, 1, TStatsStore::H1, 1);
        std::string ra = RaceFixture::RaceRA(TStatsStore::Main, 16, '7').Str();
        // Edits come before the records are given to the scan and before the key is taken, so both
        // see the changed course code.
        c.Records(runner, ra);
        TKensakuJoken kensaku(ThisYear);
        FillSet(boxes, kensaku);
        TRaceResultScan scan(*store.Rs, kensaku, joken, boxes, courses);
        // Run is not called here, so the kind it would be given has to be set by hand.
        scan.SetScanKind(c.Kind);
        scan.Runner = runner;
        scan.RA = ra;
        // The current race is the 16 bytes from offset 11, including the four that TRow::Race
        // leaves out. It is cut from the edited runner and so carries the case's course.
        scan.SetCurrentRace(std::string_view(runner).substr(11, 16));
        EXPECT_EQ((scan.*c.Test)(), c.Expected) << c.Name;
    }
    // Names are matched in one normal form: lower-case full-width letters become capitals,
    // half-width kana become full-width with the mark joined (ﾌﾟ to プ), and both the full-width
    // space inside and the plain space at the end disappear.
    EXPECT_EQ(TRaceResultScan::ToMatchName(Utf8ToSjis("ｔｅｓｔ　ｶｯﾌﾟ ")), Utf8ToSjis("ＴＥＳＴカップ"));
}
