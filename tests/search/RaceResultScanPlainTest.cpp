// The statistics scans against a plain walk of the same store: every record read by
// itself through the read layer, in the order of the indexes, and tested field by field
// for the few conditions asked here. The scans read in blocks, look at mapped records,
// follow the indexes and keep verdicts; none of that may change a row or its place.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultScan.h"
#include "search/RaceResultScanFixture.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassReadStructure.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "support/SampleStore.h"
#include "support/SealedJournal.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int ThisYear = 2024;

struct TRow
{
    int Hit;
    std::string Runner, NC, HR, NU, UM, RA;
    bool operator==(const TRow&) const = default;
    auto operator<=>(const TRow&) const = default;
};

// The conditions of a question: empty or zero for none.
struct TQuestion
{
    const char* Name;
    int Kind;
    int PopularFrom = 0, PopularTo = 0;
    std::string Course = {}; // one course chosen
    std::string Sire = {};   // the father's name (CP932), horse scan
    int TrifectaFrom = 0;    // ３連単 paying at least this
};

std::string Zeros(std::size_t n)
{
    return std::string(n, '\0');
}

// The plain walk.
class TPlainWalk
{
public:
    explicit TPlainWalk(TReadStructure& rs) : Rs(rs)
    {
        Rs.OpenRA();
        Rs.OpenHR();
        Rs.OpenUM();
        Rs.OpenNU();
        FNCOpen = Rs.OpenNC() == 0;
    }
    ~TPlainWalk()
    {
        Rs.CloseSD();
        Rs.CloseSE();
        Rs.CloseRA();
        Rs.CloseHR();
        Rs.CloseUM();
        Rs.CloseNU();
        Rs.CloseNC();
    }

    std::vector<TRow> Rows(const TQuestion& q)
    {
        Out.clear();
        if (q.Kind == rskHorse)
            WalkHorses(q);
        else
            WalkRunners(q);
        return Out;
    }

private:
    static int Field(std::string_view rec, std::size_t at, std::size_t width)
    {
        return StrToIntDef(rec.substr(at, width), -1);
    }
    static std::string Key(std::string_view rec) // date, course, race number of a record
    {
        return std::string(rec.substr(11, 8)).append(rec.substr(19, 2)).append(rec.substr(25, 2));
    }
    std::string Record(std::int64_t row, int (TReadStructure::*read)(std::int64_t, std::string&))
    {
        std::string rec;
        return row >= 0 && (Rs.*read)(row, rec) == 0 ? rec : std::string();
    }
    bool Trifecta(const std::string& hr, int from) const
    {
        for (std::size_t i = 0; i < 6; ++i) {
            const std::size_t at = 603 + 19 * i;
            if (StrToIntDef(AnsiTrimView(std::string_view(hr).substr(at, 6)), 0) == 0) break;
            if (StrToIntDef(std::string_view(hr).substr(at + 6, 9), 0) >= from) return true;
        }
        return false;
    }
    // The runner's row when the runner, its race and its payouts pass; the horse
    // records are the caller's.
    bool Passes(const TQuestion& q, const std::string& se, std::string& ra, std::string& hr)
    {
        if (se.size() < StoreWidth::SE || se[2] == '1' || se[2] == '2') return false;
        if (!q.Course.empty() && se.substr(19, 2) != q.Course) return false;
        if (q.PopularTo > 0) {
            const int pop = Field(se, 363, 2);
            if (Field(se, 359, 4) == 0 || pop < q.PopularFrom || pop > q.PopularTo) return false;
        }
        ra = Record(Rs.FindRA(Key(se)), &TReadStructure::ReadRA);
        hr = Record(Rs.FindHR(Key(se)), &TReadStructure::ReadHR);
        if (ra.empty() || hr.empty()) return false;
        return q.TrifectaFrom == 0 || Trifecta(hr, q.TrifectaFrom);
    }
    void Add(const std::string& se, const std::string& ra, const std::string& hr, const std::string& nu,
             const std::string& um)
    {
        std::string nc = Zeros(StoreWidth::NC);
        if (se[84] == '3' && FNCOpen) {
            Rs.SearchNC(se.substr(85, 5), nc);
            nc.resize(StoreWidth::NC, '\0');
        }
        Out.push_back(TRow{static_cast<int>(Out.size()) + 1, se, nc, hr, nu.empty() ? Zeros(StoreWidth::NU) : nu,
                           um.empty() ? Zeros(StoreWidth::UM) : um, ra});
    }
    // Runner, race and payout scans: every runner in race order; the local horse file
    // first for a local race, the other when it has no record.
    void WalkRunners(const TQuestion& q)
    {
        std::string tag, se, ra, hr;
        for (std::int64_t i = 0; i < Rs.fsSDIdx.Count(); ++i) {
            const std::string entry(Rs.fsSDIdx.Entry(i), IdxLayout::SD.Width);
            if (entry.substr(24, 3) != tag) {
                Rs.CloseSD();
                tag = entry.substr(24, 3);
                Rs.OpenSD(tag);
            }
            if (Rs.ReadSD(EntryRow(entry.data(), IdxLayout::SD), se) != 0 || !Passes(q, se, ra, hr)) continue;
            const std::string ketto = se.substr(30, 10);
            const bool local = Field(se, 19, 2) > 10;
            const std::string um = Record(Rs.FindUM(ketto), &TReadStructure::ReadUM);
            const std::string nu = Record(Rs.FindNU(ketto), &TReadStructure::ReadNU);
            if (local ? !nu.empty() : um.empty() && !nu.empty())
                Add(se, ra, hr, nu, {});
            else if (!um.empty())
                Add(se, ra, hr, {}, um);
        }
    }
    // Horse scan: the horses of the central file, then those of the local file that
    // gave no row from their central record; each horse's runs in date order.
    void WalkHorses(const TQuestion& q)
    {
        std::vector<std::string> done;
        for (const bool local : {false, true}) {
            TIndexFile& index = local ? Rs.fsNUIdx : Rs.fsUMIdx;
            for (std::int64_t i = 0; i < index.Count(); ++i) {
                const std::string entry(index.Entry(i), IdxLayout::UM.Width);
                const std::string ketto = entry.substr(0, 10);
                if (local && std::find(done.begin(), done.end(), ketto) != done.end()) continue;
                const std::string horse = Record(EntryRow(entry.data(), IdxLayout::UM),
                                                 local ? &TReadStructure::ReadNU : &TReadStructure::ReadUM);
                if (TRaceResultScan::ToMatchName(std::string_view(horse).substr(214, 36)) != q.Sire) continue;
                const std::size_t before = Out.size();
                WalkRuns(q, ketto, local ? horse : std::string(), local ? std::string() : horse);
                if (!local && Out.size() > before) done.push_back(ketto);
            }
        }
    }
    void WalkRuns(const TQuestion& q, const std::string& ketto, const std::string& nu, const std::string& um)
    {
        std::string tag, se, ra, hr;
        for (std::int64_t i = Rs.LowerBoundIndex(Rs.fsSEIdx, 10, ketto); i < Rs.fsSEIdx.Count(); ++i) {
            const std::string entry(Rs.fsSEIdx.Entry(i), IdxLayout::SE.Width);
            if (entry.substr(0, 10) != ketto) break;
            if (entry.substr(24, 3) != tag) {
                Rs.CloseSE();
                tag = entry.substr(24, 3);
                Rs.OpenSE(tag);
            }
            if (Rs.ReadSE(EntryRow(entry.data(), IdxLayout::SE), se) == 0 && Passes(q, se, ra, hr))
                Add(se, ra, hr, nu, um);
        }
    }

    TReadStructure& Rs;
    bool FNCOpen = false;
    std::vector<TRow> Out;
};

std::vector<TRow> PlainRows(TReadStructure& rs, const TQuestion& q)
{
    TPlainWalk walk(rs);
    return walk.Rows(q);
}

// The scan of the question run as the statistics window runs it.
struct TScanRun
{
    int Result = 0;
    int CancelCalls = 0;
    std::vector<TRow> Rows;
    std::vector<std::string> Messages;
    std::int64_t Steps = 0; // the progress bar's steps
    int Hits = 0;           // the scan's count of rows
    // The rows made ready by the scan threads and appended as the result window does.
    std::shared_ptr<TRaceResultRows> Made;
};

// How the scan splits its walk: threads and the fewest entries of a piece (0: its own
// choice); each row may be made to take a while; the rows taken one by one or in batches.
struct TSplit
{
    unsigned Threads = 0;
    std::int64_t PieceEntries = 0;
    std::chrono::milliseconds RowDelay{0};
    bool Batches = false;
    bool Made = false; // the rows made ready on the scan threads (a batch sink)
    std::function<void()> OnRow; // told of every row handed on, on the calling thread
};

TScanRun RunScan(TReadStructure& rs, const TComboMaster& combo, const TQuestion& q, const TRunHooks& hooks = {},
                 const TSplit& split = {})
{
    TRaceResultSearchBoxes boxes;
    TFukusuJoSet courses = TFukusuJoSet::AllCourses();
    if (q.PopularTo > 0) boxes.Popular = {std::to_string(q.PopularFrom), std::to_string(q.PopularTo), true};
    if (!q.Course.empty()) {
        courses.Flags.fill(false);
        const int course = FukusuJoIndex(q.Course);
        EXPECT_GE(course, 0) << q.Name;
        if (course >= 0) courses.Flags[static_cast<std::size_t>(course)] = true;
    }
    boxes.Father = q.Sire;
    if (q.TrifectaFrom > 0) boxes.Haito[7] = {std::to_string(q.TrifectaFrom), "", true};
    for (TRaceSearchCombo* c : {&boxes.Tozai, &boxes.Sex, &boxes.Keiro})
        c->Index = 0;
    TKensakuJoken kensaku(ThisYear);
    kensaku.ClearHaito();
    EXPECT_EQ(CheckRaceResultBoxes(boxes, ThisYear, &combo, kensaku).Code, 0) << q.Name;
    _RaceResultJoken joken;
    SetDefaultConditions(joken, ThisYear);
    std::vector<std::string> lines;
    ReadConditions(boxes, &combo, courses, joken, lines);

    TScanRun run;
    TRaceResultScan scan(rs, kensaku, joken, boxes, courses);
    TRaceResultScanView view;
    view.Cancelled = [&run] { ++run.CancelCalls; };
    view.Information = [&run](const std::string& text) { run.Messages.push_back(text); };
    view.StepCount = [&run](std::int64_t step) { run.Steps += step; };
    view.SetCount = [&run](std::int64_t count) { run.Steps = count; };
    scan.SetView(view);
    scan.SetRunHooks(hooks);
    scan.SetThreads(split.Threads, split.PieceEntries);
    scan.SetRowSink([&run, &split](int hit, std::string_view se, std::string_view nc, std::string_view hr,
                                   std::string_view nu, std::string_view um, std::string_view ra) {
        run.Rows.push_back(TRow{hit, std::string(se), std::string(nc), std::string(hr), std::string(nu),
                                std::string(um), std::string(ra)});
        if (split.OnRow) split.OnRow();
        if (split.RowDelay.count() > 0) std::this_thread::sleep_for(split.RowDelay);
    });
    if (split.Batches)
        scan.SetRowsSink([&run](std::span<const TRaceResultRecordRefs> rows) {
            EXPECT_FALSE(rows.empty());
            for (const TRaceResultRecordRefs& r : rows)
                run.Rows.push_back(TRow{static_cast<int>(run.Rows.size()) + 1, std::string(r.Se), std::string(r.Nc),
                                        std::string(r.Hr), std::string(r.Nu), std::string(r.Um), std::string(r.Ra)});
        });
    if (split.Made) {
        run.Made = std::make_shared<TRaceResultRows>(RaceResultColCount);
        scan.SetBatchSink([&run](const TRaceResultRowBatch& rows) {
            EXPECT_GT(rows.Size(), 0u);
            run.Made->AppendBatch(rows);
        });
    }
    run.Result = scan.OpenStatisticsFiles();
    if (run.Result == 0) run.Result = scan.Run(q.Kind);
    scan.CloseStatisticsFiles();
    run.Hits = scan.HitCount();
    return run;
}

// The same rows, first as a multiset (nothing missing or doubled), then in order.
void ExpectSameRows(const std::vector<TRow>& scanned, const std::vector<TRow>& plain, const std::string& name)
{
    auto sorted = [](std::vector<TRow> rows) {
        for (TRow& r : rows)
            r.Hit = 0;
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(scanned.size(), plain.size()) << name;
    EXPECT_TRUE(sorted(scanned) == sorted(plain)) << name << ": other rows";
    EXPECT_TRUE(scanned == plain) << name << ": other order or numbers";
}

// Rows made ready by a scan are the rows of the records taken one by one: the same
// cells in the same order.
void ExpectSameCells(const TRaceResultRows& made, const std::vector<TRow>& rows, const std::string& name)
{
    TRaceResultRows expected(RaceResultColCount);
    for (const TRow& r : rows)
        expected.AppendRecords(r.Runner, r.NC, r.HR, r.NU, r.UM, r.RA);
    ASSERT_EQ(made.RowCount(), expected.RowCount()) << name;
    for (int row = 0; row < expected.RowCount(); ++row) {
        ASSERT_EQ(made.Banei(row), expected.Banei(row)) << name << ", row " << row;
        for (int col = 0; col < RaceResultColCount; ++col)
            ASSERT_EQ(made.Cell(row, col), expected.Cell(row, col)) << name << ", row " << row << ", column " << col;
    }
}

// The questions on a store: each scan kind, a course of every kind the store has
// (central, local, Banei), horses of both files, payouts.
std::vector<TQuestion> Questions(TReadStructure& rs)
{
    std::vector<TQuestion> q = {
        {"popularity 1-3 by runner", rskRunner, 1, 3},
        {"popularity 1-3 by race", rskRace, 1, 3},
        {"every runner", rskRunner},
        {"３連単 from 10,000 yen", rskPayout, 0, 0, "", "", 10000},
    };
    // The first course of each kind in the runner index.
    std::string central, local, banei;
    for (std::int64_t i = 0; i < rs.fsSDIdx.Count(); ++i) {
        const std::string course(rs.fsSDIdx.Entry(i) + 8, 2);
        const int code = StrToIntDef(course, 0);
        std::string& first = code <= 10 ? central : code >= 81 && code <= 83 ? banei : local;
        if (first.empty()) first = course;
    }
    for (const auto& [name, course] : {std::pair{"a central course", central}, std::pair{"a local course", local},
                                       std::pair{"a Banei course", banei}})
        if (!course.empty()) q.push_back({name, rskRunner, 0, 0, course});
    // A sire of the store with several offspring: the father of the first central horse
    // and of the first local horse.
    rs.OpenUM();
    rs.OpenNU();
    std::string horse;
    if (rs.fsUMIdx.Count() > 0 && rs.ReadUM(EntryRow(rs.fsUMIdx.Entry(0), IdxLayout::UM), horse) == 0)
        q.push_back({"the first central horse's sire", rskHorse, 0, 0, "",
                     TRaceResultScan::ToMatchName(std::string_view(horse).substr(214, 36))});
    if (rs.fsNUIdx.Count() > 0 && rs.ReadNU(EntryRow(rs.fsNUIdx.Entry(0), IdxLayout::NU), horse) == 0)
        q.push_back({"the first local horse's sire", rskHorse, 0, 0, "",
                     TRaceResultScan::ToMatchName(std::string_view(horse).substr(214, 36))});
    rs.CloseUM();
    rs.CloseNU();
    return q;
}

void CompareEveryQuestion(TReadStructure& rs, const TComboMaster& combo, std::size_t& rowsSeen)
{
    for (const TQuestion& q : Questions(rs)) {
        const TScanRun run = RunScan(rs, combo, q);
        EXPECT_EQ(run.Result, 0) << q.Name;
        std::vector<TRow> plain;
        {
            TPlainWalk walk(rs);
            plain = walk.Rows(q);
        }
        ExpectSameRows(run.Rows, plain, q.Name);
        rowsSeen += plain.size();
    }
}

// The generated week-end of both services (a Banei day, a race abroad), copied into a
// program folder of the test and opened as the program opens it.
struct TSampleCopy
{
    TSampleCopy()
    {
        Settings.LoadConfig();
        FSavedConfig = Config;
        Config = &Settings;
        fs::copy(SampleStore::Sample().Root + "/app/Data", Root / "Data", fs::copy_options::recursive);
        Rs.OpenIndexFiles();
    }
    ~TSampleCopy()
    {
        Rs.CloseIndexFiles();
        Config = FSavedConfig;
    }
    TTempProgramFolder Root;
    TConfig Settings;
    TReadStructure Rs;
    TComboMaster Combo;

private:
    TConfig* FSavedConfig = nullptr;
};

#define REQUIRE_SAMPLE()                                                                                               \
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";                                         \
    ASSERT_TRUE(SampleStore::Sample().Ready) << "generating or importing the sample feed failed"

} // namespace

TEST(RaceResultScanPlain, TheScansGiveThePlainWalksRows)
{
    // The small store: an entry list, a race without payouts, a horse in neither file,
    // local horses in both files and a local trainer; here also a runner of a race
    // without its race record.
    TStatsStore store;
    const std::string noRace = "202401070611";
    store.Write(TStatsStore::Runner(noRace, 1, TStatsStore::H1, 1));
    store.Write(TStatsStore::Payout(noRace, 500000));
    store.Finish();
    store.Rs->FlushIndexFiles();
    std::size_t rows = 0;
    CompareEveryQuestion(*store.Rs, store.Combo, rows);
    EXPECT_GT(rows, 10u);
}

TEST(RaceResultScanPlain, TheScansGiveThePlainWalksRowsOnAGeneratedStore)
{
    REQUIRE_SAMPLE();
    TSampleCopy sample;
    std::size_t rows = 0;
    CompareEveryQuestion(sample.Rs, sample.Combo, rows);
    EXPECT_GT(rows, 1000u) << "a week-end of both services";
}

TEST(RaceResultScanPlain, ACancelKeepsTheRowsFoundSoFarInOrder)
{
    REQUIRE_SAMPLE();
    TSampleCopy sample;
    const TQuestion q{"every runner", rskRunner};
    std::vector<TRow> plain;
    {
        TPlainWalk walk(sample.Rs);
        plain = walk.Rows(q);
    }
    // The scan looks at the cancel button once a time slice has passed: each look lets
    // a slice pass, and the third one finds the button pressed.
    int looks = 0, yields = 0;
    TRunHooks hooks;
    hooks.yield = [&yields] {
        ++yields;
        std::this_thread::sleep_for(std::chrono::milliseconds(45));
    };
    hooks.cancelled = [&looks] { return ++looks >= 3; };
    const TScanRun run = RunScan(sample.Rs, sample.Combo, q, hooks);
    EXPECT_EQ(run.Result, -901);
    EXPECT_EQ(run.CancelCalls, 1);
    EXPECT_EQ(looks, 3);
    ASSERT_GT(run.Rows.size(), 0u);
    ASSERT_LT(run.Rows.size(), plain.size());
    EXPECT_TRUE(std::equal(run.Rows.begin(), run.Rows.end(), plain.begin())) << "the first rows of the plain walk";
}

// The walk split over threads in pieces of a few entries (a race's entries kept
// together, the copies of records read rather than mapped, the trainer records of each
// thread), the rows taken one by one, in batches or made ready on the threads: the rows,
// their numbers and their order are those of one thread taking them one by one.
TEST(RaceResultScanPlain, ThreadsGiveTheRowsOfOneThreadInOrder)
{
    const TSplit splits[] = {
        {2, 1}, {3, 5}, {4, 40}, {1, 1, {}, true}, {3, 5, {}, true}, {1, 1, {}, false, true}, {3, 5, {}, false, true}};
    auto compare = [&splits](TReadStructure& rs, const TComboMaster& combo) {
        std::size_t rows = 0;
        for (const TQuestion& q : Questions(rs)) {
            const TScanRun one = RunScan(rs, combo, q, {}, {1, 1});
            const std::vector<TRow> plain = PlainRows(rs, q);
            ExpectSameRows(one.Rows, plain, q.Name);
            for (const TSplit& split : splits) {
                const std::string name = std::string(q.Name) + ", " + std::to_string(split.Threads) +
                                         " threads, pieces of " + std::to_string(split.PieceEntries) +
                                         (split.Batches ? ", in batches" : "") +
                                         (split.Made ? ", rows made ready" : "");
                const TScanRun run = RunScan(rs, combo, q, {}, split);
                EXPECT_EQ(run.Result, 0) << name;
                if (!split.Made) {
                    ExpectSameRows(run.Rows, one.Rows, name);
                    continue;
                }
                EXPECT_TRUE(run.Rows.empty()) << name << ": the row sink is not called";
                EXPECT_EQ(run.Hits, static_cast<int>(one.Rows.size())) << name;
                ExpectSameCells(*run.Made, one.Rows, name);
            }
            rows += plain.size();
        }
        return rows;
    };
    {
        TStatsStore store;
        store.Write(TStatsStore::Runner("202401070611", 1, TStatsStore::H1, 1)); // a race without its record
        store.Write(TStatsStore::Payout("202401070611", 500000));
        store.Finish();
        store.Rs->FlushIndexFiles();
        EXPECT_GT(compare(*store.Rs, store.Combo), 10u);
    }
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SampleStore::Sample().Ready) << "generating or importing the sample feed failed";
    TSampleCopy sample;
    EXPECT_GT(compare(sample.Rs, sample.Combo), 1000u);
}

TEST(RaceResultScanPlain, ACancelStopsTheThreadsAndKeepsTheRowsSoFarInOrder)
{
    REQUIRE_SAMPLE();
    TSampleCopy sample;
    const TQuestion q{"every runner", rskRunner};
    const std::vector<TRow> plain = PlainRows(sample.Rs, q);
    // The rows are handed on slowly; the third look at the button once rows came finds it
    // pressed. Looks before the first row (a slow machine's first pieces) do not count.
    int looks = 0;
    std::size_t handed = 0;
    TRunHooks hooks;
    hooks.cancelled = [&looks, &handed] { return handed > 0 && ++looks >= 3; };
    TSplit split{4, 16, std::chrono::milliseconds(1)};
    split.OnRow = [&handed] { ++handed; };
    const TScanRun run = RunScan(sample.Rs, sample.Combo, q, hooks, split);
    EXPECT_EQ(run.Result, -901);
    EXPECT_EQ(run.CancelCalls, 1);
    EXPECT_EQ(looks, 3);
    EXPECT_TRUE(run.Messages.empty());
    ASSERT_GT(run.Rows.size(), 0u);
    ASSERT_LT(run.Rows.size(), plain.size());
    EXPECT_TRUE(std::equal(run.Rows.begin(), run.Rows.end(), plain.begin())) << "the first rows of the plain walk";
    // The threads walk only a few pieces ahead of the rows handed on, and stop.
    EXPECT_LT(run.Steps, sample.Rs.fsSDIdx.Count());
}

// A file shorter than its index says (cut by a failing copy, say): the run stops at the
// first record not wholly there and fails with a message; the rows before it stay, in
// order. On one thread and on several. A run over the whole file just before leaves the
// memory the next run reads into holding the very records since cut: none of them may
// pass for what the file holds now.
TEST(RaceResultScanPlain, AFileShorterThanItsIndexFailsTheRun)
{
    REQUIRE_SAMPLE();
    struct TCase
    {
        const char* Name;
        const char* Folder; // the data files below Data cut to half their length
        TQuestion Question;
    };
    const TCase cases[] = {
        {"runner file, runner scan", "SD", {"every runner", rskRunner}},
        {"runner file, payout scan", "SD", {"３連単 from 10,000 yen", rskPayout, 0, 0, "", "", 10000}},
        {"race file, runner scan", "RA", {"every runner", rskRunner}},
        {"race file, race scan", "RA", {"popularity 1-3 by race", rskRace, 1, 3}},
        {"payout file, runner scan", "HR", {"every runner", rskRunner}},
        {"horse file, runner scan", "UM1", {"every runner", rskRunner}},
    };
    for (const TCase& c : cases) {
        for (const TSplit split : {TSplit{1, 1}, TSplit{3, 8}}) {
            const std::string name = std::string(c.Name) + ", " + std::to_string(split.Threads) + " threads";
            TSampleCopy sample;
            ASSERT_EQ(RunScan(sample.Rs, sample.Combo, c.Question, {}, split).Result, 0) << name << ": uncut";
            for (const auto& f : fs::directory_iterator(sample.Root / (std::string("Data/") + c.Folder)))
                if (f.path().extension() == ".DAT") fs::resize_file(f.path(), fs::file_size(f.path()) / 2);
            const std::vector<TRow> plain = PlainRows(sample.Rs, c.Question);
            const TScanRun run = RunScan(sample.Rs, sample.Combo, c.Question, {}, split);
            EXPECT_EQ(run.Result, -902) << name;
            EXPECT_EQ(run.Messages, std::vector<std::string>{"データファイルを読めません"}) << name;
            // The first runners' horses may lie anywhere in the horse file; the runner and
            // race files are written in the order walked, so rows come before their cut.
            if (std::string_view(c.Folder) != "UM1")
                EXPECT_GT(run.Rows.size(), 0u) << name << ": the rows before the cut";
            ASSERT_LE(run.Rows.size(), plain.size()) << name;
            EXPECT_TRUE(std::equal(run.Rows.begin(), run.Rows.end(), plain.begin()))
                << name << ": the plain walk's first rows";
        }
    }
}

// The horse scan keeps the tested fields of a horse file between runs while the file
// stays as it was, and passes over the horses they turn down unread; a horse changed in
// place since (given the father asked for) is tested anew.
TEST(RaceResultScanPlain, AHorseChangedSinceTheLastScanIsTestedAnew)
{
    struct TCase
    {
        const char* Name;
        bool SetBack; // the time of change put back as it was (a copy that keeps times does so)
    };
    for (const TCase& c : {TCase{"the time of change as written", false}, TCase{"the time of change set back", true}}) {
        SCOPED_TRACE(c.Name);
        const bool setBack = c.SetBack;
        TStatsStore store;
        store.Finish();
        store.Rs->FlushIndexFiles();
        const std::string path = GetUMDatPath();
        // A file last changed an hour ago: its fields may be kept.
        const fs::file_time_type hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(path, hourAgo);
        const TQuestion q{"the sire 父A", rskHorse, 0, 0, "", TRaceResultScan::ToMatchName(TStatsStore::S("父A"))};
        const TScanRun before = RunScan(*store.Rs, store.Combo, q);
        ExpectSameRows(before.Rows, PlainRows(*store.Rs, q), "before the change");
        ASSERT_FALSE(before.Rows.empty());

        // The first horse of another father gets 父A, written over in place.
        std::string file;
        {
            std::ifstream in(path, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::size_t width = StoreWidth::UM;
        std::size_t changed = std::string::npos, other = std::string::npos;
        for (std::size_t at = 0; at + width <= file.size(); at += width) {
            const std::string sire = TRaceResultScan::ToMatchName(std::string_view(file).substr(at + 214, 36));
            if (sire == q.Sire && changed == std::string::npos) changed = at;
            if (sire != q.Sire && other == std::string::npos) other = at;
        }
        ASSERT_NE(changed, std::string::npos);
        ASSERT_NE(other, std::string::npos);
        {
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>(other + 214));
            out.write(file.data() + changed + 214, 36);
        }
        if (setBack) fs::last_write_time(path, hourAgo);
        const TScanRun after = RunScan(*store.Rs, store.Combo, q);
        const std::vector<TRow> plain = PlainRows(*store.Rs, q);
        ExpectSameRows(after.Rows, plain, "after the change");
        EXPECT_GT(plain.size(), before.Rows.size());
    }
}

// The race file stays mapped from run to run while it is as it was; one written anew
// beside it and renamed over it (as a rebuild does) is read anew by the next run: every
// row carries the new race record.
TEST(RaceResultScanPlain, ARaceFileReplacedSinceTheLastScanIsReadAnew)
{
    TStatsStore store;
    store.Finish();
    store.Rs->FlushIndexFiles();
    const TQuestion q{"popularity 1-3 by runner", rskRunner, 1, 3};
    const TScanRun before = RunScan(*store.Rs, store.Combo, q);
    ExpectSameRows(before.Rows, PlainRows(*store.Rs, q), "before the change");
    ASSERT_FALSE(before.Rows.empty());

    // Every race's short name changed (no condition reads it), the file replaced whole.
    const std::string path = GetRADatPath();
    std::string file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t at = 0; at + StoreWidth::RA <= file.size(); at += StoreWidth::RA)
        file[at + 572] = file[at + 572] == 'Z' ? 'Y' : 'Z';
    {
        std::ofstream out(path + ".new", std::ios::binary);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    fs::rename(path + ".new", path);
    const TScanRun after = RunScan(*store.Rs, store.Combo, q);
    ExpectSameRows(after.Rows, PlainRows(*store.Rs, q), "after the change");
    ASSERT_EQ(after.Rows.size(), before.Rows.size());
}

namespace {

// What the process maps of a file (by its device and inode, so a file renamed over it
// or removed is still found): the address ranges, read from /proc/self/maps.
struct TFileId
{
    dev_t Dev = 0;
    ino_t Ino = 0;
};

TFileId IdOf(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

std::vector<std::pair<std::uintptr_t, std::uintptr_t>> MappingsOf(const TFileId& id)
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long from = 0, to = 0, offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu", &from, &to, perms, &offset, &major, &minor,
                        &inode) != 7)
            continue;
        if (inode == id.Ino && major == ::major(id.Dev) && minor == ::minor(id.Dev))
            out.emplace_back(static_cast<std::uintptr_t>(from), static_cast<std::uintptr_t>(to));
    }
    return out;
}

// Reads a byte of every page the process maps of the file, in a child process: its
// status (0 when every page could be read; a page past the end of a file that was cut
// kills it with SIGBUS).
int ReadEveryMappedPage(const TFileId& id)
{
    const auto ranges = MappingsOf(id);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [from, to] : ranges)
            for (std::uintptr_t at = from; at < to; at += page)
                static_cast<void>(*reinterpret_cast<const volatile char*>(at));
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

std::string DescribeStatus(int status)
{
    if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

} // namespace

// A mapping kept from search to search never meets a cut: the searches keep the race,
// payout and horse files mapped while they stand as they are, and the store cuts such a
// file back in place (the check at an import's start cuts a tail that never committed;
// the commit journal's roll-forward cuts to the committed length) or puts another in its
// place. Before it does, what is kept of that file is let go: every page the process
// still maps of it can be read (a page past the end of a cut file kills the process with
// SIGBUS), no mapping of a replaced file stays, and the next search reads the file anew.
TEST(RaceResultScanPlain, AKeptMappingNeverMeetsACut)
{
    struct TCase
    {
        const char* Name;
        // Brings the race file back to its committed length, or replaces it.
        std::function<void(TStatsStore&, const std::string& path, std::int64_t committed)> Cut;
    };
    const TCase cases[] = {
        {"the store check cuts a tail that never committed",
         [](TStatsStore& store, const std::string&, std::int64_t committed) {
             // The count of the last commit, as a commit leaves it.
             WriteFileDurably(GetProgramFolder() + "/Data/IndexCounts.lst",
                              "RA " + std::to_string(committed / static_cast<std::int64_t>(StoreWidth::RA)) + "\n");
             store.Rs->CloseIndexFiles();
             store.Rs->OpenIndexFiles();
             const TStoreCheck::TResult r = TStoreCheck::Run(*store.Rs, {});
             EXPECT_TRUE(r.Flagged.empty());
             store.Rs->OpenIndexFiles();
         }},
        {"the journal's roll-forward cuts to the committed length",
         [](TStatsStore&, const std::string& path, std::int64_t committed) {
             // The count of the last commit, which the journal's length must agree with.
             WriteFileDurably(GetProgramFolder() + "/Data/IndexCounts.lst",
                              "RA " + std::to_string(committed / static_cast<std::int64_t>(StoreWidth::RA)) + "\n");
             const std::string journal = TCommitJournal::DefaultPath();
             const std::string counts = GetProgramFolder() + "/Data/IndexCounts.lst";
             TCommitJournal::Write(journal, {{counts, NextCountsTemporary(GetProgramFolder() + "/Data")}},
                                   {{path, committed}});
             EXPECT_FALSE(TCommitJournal::RollForward(journal).empty());
         }},
        {"a commit puts another file in its place",
         [](TStatsStore&, const std::string& path, std::int64_t committed) {
             std::string bytes;
             {
                 std::ifstream in(path, std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             bytes.resize(static_cast<std::size_t>(committed));
             WriteFileDurably(path, bytes);
         }},
    };
    const TQuestion q{"popularity 1-3 by runner", rskRunner, 1, 3};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStatsStore store;
        store.Finish();
        store.Rs->FlushIndexFiles();
        const std::string path = GetRADatPath();
        const std::int64_t committed = static_cast<std::int64_t>(fs::file_size(path));
        // A killed import left records it never committed: many pages of them.
        {
            std::string tail;
            for (int i = 0; i < 64; ++i)
                tail += std::string(StoreWidth::RA, static_cast<char>('0' + i % 10));
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        }
        const TScanRun before = RunScan(*store.Rs, store.Combo, q);
        ExpectSameRows(before.Rows, PlainRows(*store.Rs, q), "before the cut");
        ASSERT_FALSE(before.Rows.empty());
        const TFileId id = IdOf(path);
        EXPECT_FALSE(MappingsOf(id).empty()) << "the search kept nothing mapped";

        c.Cut(store, path, committed);
        if (static_cast<std::int64_t>(fs::file_size(path)) != committed) {
            ADD_FAILURE() << "the file was not cut back to " << committed << " bytes";
            continue;
        }
        const int status = ReadEveryMappedPage(id);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "reading what stays mapped of the file: " << DescribeStatus(status);
        if (IdOf(path).Ino != id.Ino) EXPECT_TRUE(MappingsOf(id).empty()) << "the replaced file stays mapped";

        const TScanRun after = RunScan(*store.Rs, store.Combo, q);
        ExpectSameRows(after.Rows, PlainRows(*store.Rs, q), "after the cut");
        EXPECT_EQ(after.Rows.size(), before.Rows.size());
    }
}
