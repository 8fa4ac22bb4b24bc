// The statistics runs over the store of both services (StatsStoreBench.h), each from the
// condition set to the rows filled into the result window's row store, beside SQLite
// answering the same question over the same records and beside the floor.
//   BM_StatsRunnerScanPopular1To3  runner scan, popularity 1 to 3, every year
//   BM_StatsRunnerScanTokyo        runner scan, the 東京 course alone, every year
//   BM_StatsHorseScanOneSire       horse scan, one sire
//   BM_StatsPayoutScanTrifecta100k payout scan, ３連単 from 100,000 yen
// BM_StatsScanOnly/<same name>: the same runs handing each row to a sink that only
// counts its bytes, so the scan's own time shows apart from the row fill. With
// HOOF_BENCH_DIGEST=1 the sink digests the rows instead (the digest counter: the same
// rows in the same order give the same number; read it from --benchmark_format=json).
// BM_StatsWindow/<same name>: the same questions the way a user asks them, from the
// search button of the statistics form to the result window's grid painted once.
// SQLite (BM_StatsSQLite/<same name>): the runner, race, payout and horse records loaded
// once, outside the timing, into tables keyed and indexed as our indexes are (runners by
// race and by horse, races and payouts by race, horses by number), the fields the
// question tests as columns; the query returns the same rows with their records.
// The floor (BM_StatsFloorReadSD): SD.IDX read once in order and every runner record
// it names read once, in large blocks.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "search/ClassRaceResultScan.h"
#include "search/FormRaceResultData.h"
#include "search/FormRaceResultSearch.h"
#include "search/RaceResultGrid.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

#include "BenchApplication.h"
#include "SqliteBench.h"
#include "StatsStoreBench.h"

namespace fs = std::filesystem;

namespace {

constexpr int ThisYear = 2024;
constexpr std::size_t SDFileTag = 24; // the three characters of the data file in an SD.IDX entry
constexpr std::size_t TrifectaFirst = 603, TrifectaWidth = 19, TrifectaEntries = 6, TrifectaCombination = 6;

using StatsBench::TStatsStore;
using TSetup = std::function<void(TRaceResultSearchBoxes&, TFukusuJoSet&)>;

// The sire of the first central horse of the store: a popular stallion of the feed.
std::string FirstSire(TStatsStore& store)
{
    std::string um, sire;
    if (store.Rs->OpenUM() == 0 && store.Rs->ReadUM(0, um) == 0) sire = std::string(RecUM::FatherName.Of(um));
    store.Rs->CloseUM();
    return sire;
}

// FNV-1a over the bytes: the rows a scan hands over, in order, as one number.
constexpr std::uint32_t DigestStart = 2166136261u;
std::uint32_t Digest(std::uint32_t hash, std::string_view bytes)
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// The conditions of a question as the form reads them from its boxes.
struct TConditions
{
    TConditions(const TSetup& setup, TComboMaster& combo) : Kensaku(ThisYear), Courses(TFukusuJoSet::AllCourses())
    {
        Kensaku.ClearHaito();
        setup(Boxes, Courses);
        for (TRaceSearchCombo* c : {&Boxes.Tozai, &Boxes.Sex, &Boxes.Keiro})
            c->Index = 0;
        CheckRaceResultBoxes(Boxes, ThisYear, &combo, Kensaku);
        SetDefaultConditions(Joken, ThisYear);
        std::vector<std::string> lines;
        ReadConditions(Boxes, &combo, Courses, Joken, lines);
    }
    TRaceResultSearchBoxes Boxes;
    TKensakuJoken Kensaku;
    TFukusuJoSet Courses;
    _RaceResultJoken Joken;
};

// full: the rows filled into the row store; otherwise digested only.
void RunScan(benchmark::State& state, int kind, const TSetup& setup, bool full)
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    TComboMaster combo;
    std::int64_t hits = 0;
    std::size_t held = 0;
    std::uint32_t digest = 0;
    const char* digestEnv = std::getenv("HOOF_BENCH_DIGEST");
    const bool digesting = digestEnv && std::string_view(digestEnv) == "1";
    for (auto _ : state) {
        TConditions c(setup, combo);
        TRaceResultRows rows(RaceResultColCount);
        TRaceResultScan scan(*store->Rs, c.Kensaku, c.Joken, c.Boxes, c.Courses);
        digest = DigestStart;
        int hit = 0;
        // The rows made ready on the scan threads, as the result window takes them.
        if (full)
            scan.SetBatchSink([&](const TRaceResultRowBatch& made) { rows.AppendBatch(made); });
        else
            scan.SetRowsSink([&](std::span<const TRaceResultRecordRefs> refs) {
                for (const TRaceResultRecordRefs& r : refs) {
                    ++hit;
                    if (!digesting) {
                        digest += static_cast<std::uint32_t>(r.Se.size() + r.Nc.size() + r.Hr.size() + r.Nu.size() +
                                                             r.Um.size() + r.Ra.size());
                        continue;
                    }
                    digest =
                        Digest(Digest(digest, std::string_view(reinterpret_cast<const char*>(&hit), sizeof hit)), r.Se);
                    for (std::string_view record : {r.Nc, r.Hr, r.Nu, r.Um, r.Ra})
                        digest = Digest(digest, record);
                }
            });
        scan.OpenStatisticsFiles();
        scan.Run(kind);
        scan.CloseStatisticsFiles();
        hits = scan.HitCount();
        held = rows.MemoryBytes();
        benchmark::DoNotOptimize(rows.RowCount());
    }
    const double runners = static_cast<double>(store->Rs->fsSDIdx.Count());
    state.counters["rows"] = static_cast<double>(hits);
    if (full)
        state.counters["held_B/row"] = hits > 0 ? static_cast<double>(held) / static_cast<double>(hits) : 0.0;
    else
        state.counters["digest"] = digesting ? static_cast<double>(digest) : 0.0;
    state.counters["runners/s"] =
        benchmark::Counter(runners * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The four questions of the set: popularity 1 to 3, 東京 alone, one sire, ３連単 from
// 100,000 yen.
enum TQuestion
{
    qPopular,
    qTokyo,
    qSire,
    qTrifecta
};

// The scan and the condition set of a question, as the user would type them.
struct TQuestionSet
{
    int Kind;
    TSetup Setup;
};

TQuestionSet QuestionSet(TQuestion question)
{
    switch (question) {
    case qPopular:
        return {rskRunner, [](TRaceResultSearchBoxes& b, TFukusuJoSet&) { b.Popular = {"1", "3", true}; }};
    case qTokyo:
        return {rskRunner, [](TRaceResultSearchBoxes&, TFukusuJoSet& courses) {
                    courses.Flags.fill(false);
                    courses.Flags[static_cast<std::size_t>(FukusuJoIndex("05"))] = true;
                }};
    case qSire: {
        TStatsStore* store = TStatsStore::Get();
        const std::string sire = store ? TrimSjis(FirstSire(*store)) : std::string();
        return {rskHorse, [sire](TRaceResultSearchBoxes& b, TFukusuJoSet&) { b.Father = sire; }};
    }
    case qTrifecta:
        return {rskPayout, [](TRaceResultSearchBoxes& b, TFukusuJoSet&) { b.Haito[7] = {"100000", "", true}; }};
    }
    return {rskRunner, {}};
}

void RunQuestion(benchmark::State& state, TQuestion question, bool full)
{
    const TQuestionSet set = QuestionSet(question);
    RunScan(state, set.Kind, set.Setup, full);
}

void BM_StatsRunnerScanPopular1To3(benchmark::State& state)
{
    RunQuestion(state, qPopular, true);
}
BENCHMARK(BM_StatsRunnerScanPopular1To3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StatsRunnerScanTokyo(benchmark::State& state)
{
    RunQuestion(state, qTokyo, true);
}
BENCHMARK(BM_StatsRunnerScanTokyo)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StatsHorseScanOneSire(benchmark::State& state)
{
    RunQuestion(state, qSire, true);
}
BENCHMARK(BM_StatsHorseScanOneSire)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StatsPayoutScanTrifecta100k(benchmark::State& state)
{
    RunQuestion(state, qTrifecta, true);
}
BENCHMARK(BM_StatsPayoutScanTrifecta100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StatsScanOnly(benchmark::State& state, TQuestion question)
{
    RunQuestion(state, question, false);
}

// A benchmark of the four questions, as <name>/<question>: real time, and the processor
// time of the whole process (the scans work on many threads).
int RegisterQuestions(const char* name, void (*run)(benchmark::State&, TQuestion))
{
    const std::pair<TQuestion, const char*> questions[] = {
        {qPopular, "Popular1To3"}, {qTokyo, "Tokyo"}, {qSire, "OneSire"}, {qTrifecta, "Trifecta100k"}};
    for (const auto& [question, label] : questions)
        benchmark::RegisterBenchmark((std::string(name) + "/" + label).c_str(), run, question)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    return 0;
}
const int ScanOnlyRegistered = RegisterQuestions("BM_StatsScanOnly", BM_StatsScanOnly);

// ---- The windows -------------------------------------------------------------------------

// The frame as the windows meet it in the program: a main window of a laptop's screen
// whose area shows the children in frames of their own, at the size they ask for, freed
// when closed, and the progress dialog the runs show; whatever is still open at the end
// is freed.
class TWindowFrame : public TFrameServices
{
public:
    TWindowFrame()
    {
        FMain.resize(1366, 740);
        FMain.show();
        if (!frmProgress) {
            frmProgress = new TfrmProgress(&FMain);
            FProgress = frmProgress;
        }
    }
    ~TWindowFrame() override
    {
        for (QPointer<QWidget>& w : FChildren)
            delete w.data();
        if (FProgress && frmProgress == FProgress) {
            delete frmProgress;
            frmProgress = nullptr;
        }
    }
    QWidget* MainWidget() override { return &FMain; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override
    {
        // A closed child is freed with its frame, as the main window's frame of it is.
        form->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow* frame = FMain.addSubWindow(form);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(form, &QObject::destroyed, frame, &QObject::deleteLater);
        FChildren.emplace_back(frame);
        frame->show();
        form->show();
    }
    void PlaceChildForm(QWidget* form, const TChildFormPlacement& placement) override
    {
        const QSize size = placement.Saved.isEmpty() ? placement.Design : placement.Saved;
        ShowChildForm(form);
        if (!size.isEmpty() && form->parentWidget()) form->parentWidget()->resize(size.boundedTo(FMain.size()));
    }
    void SetMainInputBlocked(bool) override {}
    std::vector<std::string> GetUmaSignList() override { return {}; }

private:
    QMdiArea FMain;
    std::vector<QPointer<QWidget>> FChildren;
    TfrmProgress* FProgress = nullptr;
};

void PutRange(const TRangeBoxes& r, QCheckBox* check, QLineEdit* from, QLineEdit* to)
{
    check->setChecked(r.Range);
    from->setText(QString::fromStdString(SjisToUtf8(r.From)));
    to->setText(QString::fromStdString(SjisToUtf8(r.To)));
}

// The condition set of a question typed into the form: the boxes the questions use, and
// the course choice where the choice dialog leaves it.
void PutConditions(TfrmRaceResultSearch& form, const TRaceResultSearchBoxes& b, const TFukusuJoSet& courses)
{
    form.ClearConditions();
    if (!b.Popular.From.empty()) PutRange(b.Popular, form.chkPopular, form.edtPopular1, form.edtPopular2);
    for (std::size_t t = 0; t < b.Haito.size(); ++t)
        if (!b.Haito[t].From.empty()) PutRange(b.Haito[t], form.chkHaito[t], form.edtHaito1[t], form.edtHaito2[t]);
    form.cmbFatherName->setEditText(QString::fromStdString(SjisToUtf8(b.Father)));
    courses.Save(3, Config);
}

// The whole road of a user: the statistics form shown with the question's conditions,
// its search button clicked, until the result window stands filled and its grid has
// been painted once. Opening the form and closing the result window are left to the
// caller, outside its timing.
class TWindowSearch
{
public:
    explicit TWindowSearch(TQuestion question)
        : FSavedCombo(ComboMaster), FServices(&FFrame),
          FMessages([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              Error = text.toStdString();
              return QMessageBox::Ok;
          })
    {
        const TQuestionSet set = QuestionSet(question);
        FCourses = TFukusuJoSet::AllCourses();
        set.Setup(FBoxes, FCourses);
        // The lists of the form's boxes, as the main window makes them at start.
        ComboMaster = &FCombo;
        ClearFormMakers();
        RegisterRaceResultSearch();
    }
    ~TWindowSearch()
    {
        while (QWidget* w = FindOpenForm(QStringLiteral("frmRaceResultSearch")))
            delete w;
        ClearFormMakers();
        TFukusuJoSet::AllCourses().Save(3, Config);
        ComboMaster = FSavedCombo;
    }

    // The form shown with the conditions typed in.
    bool Open()
    {
        FForm = qobject_cast<TfrmRaceResultSearch*>(ShowSingleForm(QStringLiteral("frmRaceResultSearch")));
        if (!FForm) {
            Error = "the form did not open";
            return false;
        }
        FForm->SetThisYearProvider([] { return ThisYear; });
        PutConditions(*FForm, FBoxes, FCourses);
        QApplication::processEvents();
        return true;
    }
    // The search button clicked, the result window filled and painted.
    void Search()
    {
        FForm->btnSearch->click();
        QApplication::processEvents();
        FResult = FForm->ResultWindow();
        if (FResult) benchmark::DoNotOptimize(FResult->grdRaceResultData->viewport()->grab());
    }
    // The result window closed; false when the search failed.
    bool Close()
    {
        Hits = FForm->HitCount;
        ScanKind = FForm->ScanKind;
        const int gridRows = FResult ? FResult->RowCount() - 1 : 0;
        CloseChildForm(FResult);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (!Error.empty() || !FResult) {
            if (Error.empty()) Error = "no result window";
            return false;
        }
        if (gridRows != Hits) {
            Error = "the grid does not hold the rows found";
            return false;
        }
        return true;
    }

    std::string Error;
    int Hits = 0, ScanKind = -1;

private:
    TRaceResultSearchBoxes FBoxes;
    TFukusuJoSet FCourses;
    TComboMaster FCombo;
    TComboMaster* FSavedCombo;
    TWindowFrame FFrame;
    TScopedFrameServices FServices;
    TScopedMessageBoxInterceptor FMessages;
    TfrmRaceResultSearch* FForm = nullptr;
    TfrmRaceResultData* FResult = nullptr;
};

bool CanSearch(benchmark::State& state)
{
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return false;
    }
    if (!TStatsStore::Get()) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return false;
    }
    return true;
}

void BM_StatsWindow(benchmark::State& state, TQuestion question)
{
    if (!CanSearch(state)) return;
    TWindowSearch search(question);
    for (auto _ : state) {
        state.PauseTiming();
        const bool open = search.Open();
        state.ResumeTiming();
        if (!open) break;
        search.Search();
        state.PauseTiming();
        const bool done = search.Close();
        state.ResumeTiming();
        if (!done) break;
    }
    if (!search.Error.empty()) state.SkipWithError(search.Error.c_str());
    state.counters["rows"] = static_cast<double>(search.Hits);
    state.counters["scan_kind"] = static_cast<double>(search.ScanKind);
}
const int WindowRegistered = RegisterQuestions("BM_StatsWindow", BM_StatsWindow);

// The same with a screen reader's bridge active: every window, widget and change is
// then told to the accessibility layer as it happens, as it is at a user's who runs one.
void BM_StatsWindowAccessible(benchmark::State& state, TQuestion question)
{
    QAccessible::setActive(true);
    BM_StatsWindow(state, question);
    QAccessible::setActive(false);
}
const int WindowAccessibleRegistered = RegisterQuestions("BM_StatsWindowAccessible", BM_StatsWindowAccessible);

// The first searches of a program run: meant to run alone in a fresh process (its filter
// naming one), with the store in the system's cache. The argument is the number of
// searches made (0 to 3), so that whole runs of the process can be timed against each
// other from outside; inside, first_ms is the first search's time and later_ms the
// fastest of the ones after it, each from the button to the painted result window. The
// store is opened as the main window opens it at start; nothing else is made ahead.
void BM_StatsFreshProcess(benchmark::State& state, TQuestion question)
{
    if (!CanSearch(state)) return;
    TWindowSearch search(question);
    const auto searches = static_cast<int>(state.range(0));
    double first = 0, later = 0, firstCpu = 0, laterCpu = 0;
    // The process's processor time, every thread's (the scans work on many).
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        for (int n = 0; n < searches; ++n) {
            if (!search.Open()) break;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpu();
            search.Search();
            const double cpuMs = cpu() - cpuStart;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!search.Close()) break;
            if (n == 0) {
                first = ms;
                firstCpu = cpuMs;
            } else if (later == 0 || ms < later) {
                later = ms;
                laterCpu = cpuMs;
            }
        }
    }
    if (!search.Error.empty()) state.SkipWithError(search.Error.c_str());
    state.counters["first_ms"] = first;
    state.counters["later_ms"] = later;
    state.counters["first_cpu_ms"] = firstCpu;
    state.counters["later_cpu_ms"] = laterCpu;
    state.counters["rows"] = static_cast<double>(search.Hits);
}
BENCHMARK_CAPTURE(BM_StatsFreshProcess, Popular1To3, qPopular)->DenseRange(0, 3)->Iterations(1);
BENCHMARK_CAPTURE(BM_StatsFreshProcess, Tokyo, qTokyo)->DenseRange(0, 3)->Iterations(1);
BENCHMARK_CAPTURE(BM_StatsFreshProcess, OneSire, qSire)->DenseRange(0, 3)->Iterations(1);
BENCHMARK_CAPTURE(BM_StatsFreshProcess, Trifecta100k, qTrifecta)->DenseRange(0, 3)->Iterations(1);

// ---- SQLite ------------------------------------------------------------------------------

using SqliteBench::Check;
using SqliteBench::Exec;

// The plain SQLite a user of it would make of the same store: one table per record kind,
// keyed by the store's key bytes of the kind (the index entry's key: runners by race,
// horse number and pedigree number; races and payouts by date, course and race number;
// horses by pedigree number), the raw record as the one other column, and the one more
// index the store has, runners by horse. Nothing is extracted: the queries read the
// fields they test with substr() of the record, as the statistics tests read them, and
// apply the window's default conditions as ours does.
class TStatsSql
{
public:
    static TStatsSql* Get(TStatsStore& store)
    {
        static std::unique_ptr<TStatsSql> sql;
        if (!sql) {
            sql = std::make_unique<TStatsSql>();
            sql->Load(store);
        }
        return sql.get();
    }
    ~TStatsSql()
    {
        if (Db) sqlite3_close(Db);
    }

    sqlite3* Db = nullptr;

private:
    void Load(TStatsStore& store)
    {
        const std::string path = store.Root() + "/plain.sqlite";
        std::error_code ec;
        fs::remove(path, ec);
        Check(sqlite3_open(path.c_str(), &Db), Db, "open");
        // Loading needs no journal; the queries read through a cache as large as the
        // tables and straight from the mapped file.
        Exec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-2097152; "
                 "PRAGMA mmap_size=4294967296;");
        // Columns of no declared type: the keys are compared as stored (text), so that the
        // index of runners by horse serves a join on the horse's key.
        Exec(Db, "CREATE TABLE se(key PRIMARY KEY, rec);"
                 "CREATE TABLE ra(key PRIMARY KEY, rec);"
                 "CREATE TABLE hr(key PRIMARY KEY, rec);"
                 "CREATE TABLE um(key PRIMARY KEY, rec);"
                 "CREATE TABLE nu(key PRIMARY KEY, rec);");
        Exec(Db, "BEGIN");
        TReadStructure& rs = *store.Rs;
        std::string rec;
        auto prepare = [this](const char* sql) {
            sqlite3_stmt* st = nullptr;
            Check(sqlite3_prepare_v2(Db, sql, -1, &st, nullptr), Db, sql);
            return st;
        };
        // Each record under the key of its index entry.
        auto insert = [this](sqlite3_stmt* st, std::string_view key, std::string_view record) {
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
            Check(sqlite3_step(st), Db, "insert");
            sqlite3_reset(st);
        };
        struct TKind
        {
            const char* Insert;
            int (TReadStructure::*Open)();
            int (TReadStructure::*Close)();
            int (TReadStructure::*Read)(std::int64_t, std::string&);
            TIndexFile TReadStructure::*Index;
            const TIndexLayout& Layout;
        };
        const TKind kinds[] = {
            {"INSERT INTO ra VALUES(?1, ?2)", &TReadStructure::OpenRA, &TReadStructure::CloseRA,
             &TReadStructure::ReadRA, &TReadStructure::fsRAIdx, IdxLayout::RA},
            {"INSERT INTO hr VALUES(?1, ?2)", &TReadStructure::OpenHR, &TReadStructure::CloseHR,
             &TReadStructure::ReadHR, &TReadStructure::fsHRIdx, IdxLayout::HR},
            {"INSERT INTO um VALUES(?1, ?2)", &TReadStructure::OpenUM, &TReadStructure::CloseUM,
             &TReadStructure::ReadUM, &TReadStructure::fsUMIdx, IdxLayout::UM},
            {"INSERT INTO nu VALUES(?1, ?2)", &TReadStructure::OpenNU, &TReadStructure::CloseNU,
             &TReadStructure::ReadNU, &TReadStructure::fsNUIdx, IdxLayout::NU},
        };
        for (const TKind& k : kinds) {
            sqlite3_stmt* st = prepare(k.Insert);
            (rs.*k.Open)();
            TIndexFile& idx = rs.*k.Index;
            for (std::int64_t i = 0; i < idx.Count(); ++i) {
                const char* e = idx.Entry(i);
                if (!e || (rs.*k.Read)(EntryRow(e, k.Layout), rec) != 0) continue;
                insert(st, std::string_view(e, k.Layout.KeyLength), rec);
            }
            (rs.*k.Close)();
            sqlite3_finalize(st);
        }
        // Runners, in the order of SD.IDX.
        sqlite3_stmt* st = prepare("INSERT INTO se VALUES(?1, ?2)");
        std::string tag;
        for (std::int64_t i = 0; i < rs.fsSDIdx.Count(); ++i) {
            const char* e = rs.fsSDIdx.Entry(i);
            if (!e) break;
            if (tag != std::string_view(e + SDFileTag, 3)) {
                rs.CloseSD();
                tag.assign(e + SDFileTag, 3);
                if (rs.OpenSD(tag) != 0) continue;
            }
            if (rs.ReadSD(EntryRow(e, IdxLayout::SD), rec) != 0) continue;
            insert(st, std::string_view(e, IdxLayout::SD.KeyLength), rec);
        }
        rs.CloseSD();
        sqlite3_finalize(st);
        // Runners by horse: the pedigree number of the runner's key.
        Exec(Db, "CREATE INDEX se_horse ON se(substr(key, 15, 10));");
        Exec(Db, "COMMIT; ANALYZE;");
    }
};

// The number in a field of a record (offset from 0, as the record layouts count).
std::string Field(const char* table, std::size_t offset, std::size_t width)
{
    return "CAST(substr(" + std::string(table) + ".rec, " + std::to_string(offset + 1) + ", " + std::to_string(width) +
           ") AS INTEGER)";
}

// What the statistics ask of every runner with the window's default conditions: the
// dates from 1986 to the end of this year, a result (not an entry list), the default
// ranges of odds, finish, frame, horse number, time, 3 furlongs and corners; its race
// and its payout record there.
std::string RunnerDefaults()
{
    std::string sql = "substr(s.key, 1, 8) BETWEEN '19860101' AND '" + std::to_string(ThisYear) +
                      "1231' AND substr(s.rec, 3, 1) NOT IN (x'31', x'32') AND " + Field("s", 359, 4) + " >= 0 AND " +
                      Field("s", 334, 2) + " >= 0 AND " + Field("s", 27, 1) + " >= 1 AND " + Field("s", 28, 2) +
                      " >= 1 AND " + Field("s", 338, 4) + " >= 0 AND " + Field("s", 390, 3) + " >= 0";
    for (std::size_t c = 0; c < 4; ++c)
        sql += " AND " + Field("s", 351 + 2 * c, 2) + " >= 0";
    return sql;
}

// A runner's row: its race and payout records required, a horse record of either service
// required (the horse tests pass every horse by default). from names the runner s, its
// race r and its payout record h.
const char* const ByRunner = "se s JOIN ra r ON r.key = substr(s.key, 1, 12) JOIN hr h ON h.key = r.key";
// The runners of a race by the range of their keys that begins with the race's.
const char* const ByRace = "ra r JOIN hr h ON h.key = r.key JOIN se s ON s.key > r.key AND s.key < r.key || '~'";
const char* const ByPayout = "hr h JOIN ra r ON r.key = h.key JOIN se s ON s.key > h.key AND s.key < h.key || '~'";

std::string RunnerRows(const std::string& from)
{
    return "SELECT s.rec, r.rec, h.rec, u.rec, n.rec FROM " + from +
           " LEFT JOIN um u ON u.key = substr(s.key, 15, 10) LEFT JOIN nu n ON n.key = substr(s.key, 15, 10) "
           "WHERE (u.key IS NOT NULL OR n.key IS NOT NULL) AND " +
           RunnerDefaults();
}

// ３連単 from 100,000 yen as the payout matcher reads the list: the entries in order up to
// the first without a combination, one of them paying 100,000 to 99,999,999 yen.
std::string TrifectaTest()
{
    std::string sql, close;
    for (std::size_t i = 0; i < TrifectaEntries; ++i) {
        const std::size_t at = TrifectaFirst + TrifectaWidth * i;
        if (i > 0) sql += " OR (";
        sql += Field("h", at, TrifectaCombination) + " <> 0 AND (" + Field("h", at + TrifectaCombination, 9) +
               " BETWEEN 100000 AND 99999999";
        close += i > 0 ? "))" : ")";
    }
    return sql + close;
}

// The question in SQL; ?1 the sire's name as its horses' records hold it.
std::string QuestionSql(TQuestion question)
{
    switch (question) {
    case qPopular:
        return RunnerRows(ByRunner) + " AND " + Field("s", 359, 4) + " <> 0 AND " + Field("s", 363, 2) +
               " BETWEEN 1 AND 3";
    case qTokyo:
        return RunnerRows(ByRace) + " AND substr(r.key, 9, 2) = '05'";
    case qSire: {
        // The horses of the sire in the central master, then those of the local master
        // that the central one did not give.
        const std::string runs = " JOIN se s ON substr(s.key, 15, 10) = x.key JOIN ra r ON r.key = "
                                 "substr(s.key, 1, 12) JOIN hr h ON h.key = substr(s.key, 1, 12) WHERE x.key >= "
                                 "'1900000000' AND substr(x.rec, 215, 36) = ?1 AND " +
                                 RunnerDefaults();
        return "SELECT s.rec, r.rec, h.rec, x.rec, NULL FROM um x" + runs +
               " UNION ALL SELECT s.rec, r.rec, h.rec, NULL, x.rec FROM nu x" + runs +
               " AND NOT EXISTS (SELECT 1 FROM um u WHERE u.key = x.key AND u.key >= '1900000000' AND "
               "substr(u.rec, 215, 36) = ?1)";
    }
    case qTrifecta:
        return RunnerRows(ByPayout) + " AND (" + TrifectaTest() + ")";
    }
    return {};
}

// The runner records of a question's rows as a multiset: how many, and the sum of their
// hashes (the same rows in any order give the same sum; a row doubled or missing does not).
struct TRowSet
{
    std::int64_t Rows = 0;
    std::uint64_t Sum = 0;

    void Add(std::string_view runner)
    {
        ++Rows;
        Sum += Digest(DigestStart, runner);
    }
    bool operator==(const TRowSet&) const = default;
};

// Our rows of the question: the scan run once.
const TRowSet& OurRows(TQuestion question)
{
    static TRowSet rows[4];
    static bool made[4] = {};
    TRowSet& r = rows[question];
    if (!made[question]) {
        made[question] = true;
        TStatsStore* store = TStatsStore::Get();
        const TQuestionSet set = QuestionSet(question);
        TComboMaster combo;
        TConditions c(set.Setup, combo);
        TRaceResultScan scan(*store->Rs, c.Kensaku, c.Joken, c.Boxes, c.Courses);
        scan.SetRowsSink([&r](std::span<const TRaceResultRecordRefs> refs) {
            for (const TRaceResultRecordRefs& row : refs)
                r.Add(row.Se);
        });
        scan.OpenStatisticsFiles();
        scan.Run(set.Kind);
        scan.CloseStatisticsFiles();
    }
    return r;
}

// The question answered by SQLite, every row's records fetched; it must give the same
// runners as ours (checked once, outside the timing).
void BM_StatsSQLite(benchmark::State& state, TQuestion question)
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    const TRowSet& ours = OurRows(question);
    TStatsSql* db = TStatsSql::Get(*store);
    const std::string sql = QuestionSql(question), sire = question == qSire ? FirstSire(*store) : std::string();
    sqlite3_stmt* st = nullptr;
    if (std::getenv("HOOF_BENCH_SQL_PLAN")) {
        const std::string plan = "EXPLAIN QUERY PLAN " + sql;
        Check(sqlite3_prepare_v2(db->Db, plan.c_str(), -1, &st, nullptr), db->Db, plan.c_str());
        while (sqlite3_step(st) == SQLITE_ROW)
            std::fprintf(stderr, "%s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
    }
    Check(sqlite3_prepare_v2(db->Db, sql.c_str(), -1, &st, nullptr), db->Db, sql.c_str());
    TRowSet theirs;
    if (!sire.empty()) sqlite3_bind_blob(st, 1, sire.data(), static_cast<int>(sire.size()), SQLITE_STATIC);
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW)
        theirs.Add(std::string_view(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
    Check(step, db->Db, "query");
    sqlite3_reset(st);
    std::int64_t rows = 0;
    for (auto _ : state) {
        if (!sire.empty()) sqlite3_bind_blob(st, 1, sire.data(), static_cast<int>(sire.size()), SQLITE_STATIC);
        rows = 0;
        std::size_t bytes = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                sqlite3_column_blob(st, c);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            }
        }
        Check(rc, db->Db, "query");
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(rows);
    if (theirs != ours) {
        const std::string message = "SQLite gives " + std::to_string(theirs.Rows) + " rows, ours " +
                                    std::to_string(ours.Rows) + (theirs.Rows == ours.Rows ? ", other runners" : "");
        state.SkipWithError(message.c_str());
    }
}
const int SQLiteRegistered = RegisterQuestions("BM_StatsSQLite", BM_StatsSQLite);

// The floor: every SD.IDX entry once in order, and every runner record it names once,
// in file order, in large blocks.
void BM_StatsFloorReadSD(benchmark::State& state)
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    TReadStructure& rs = *store->Rs;
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::int64_t entries = 0, bytes = 0;
        TStoreFile& idx = rs.fsSDIdx.Stream();
        for (std::int64_t at = 0;; at += static_cast<std::int64_t>(block.size())) {
            const std::size_t got = idx.ReadAt(at, block.data(), block.size());
            entries += static_cast<std::int64_t>(got / IdxLayout::SD.Width);
            if (got < block.size()) break;
        }
        for (const auto& e : fs::directory_iterator(GetProgramFolder() + "/Data/SD")) {
            TStoreFile f;
            if (!f.Open(e.path().string(), false)) continue;
            for (std::int64_t at = 0;; at += static_cast<std::int64_t>(block.size())) {
                const std::size_t got = f.ReadAt(at, block.data(), block.size());
                bytes += static_cast<std::int64_t>(got);
                if (got < block.size()) break;
            }
        }
        benchmark::DoNotOptimize(entries + bytes);
    }
    state.counters["runners/s"] = benchmark::Counter(
        static_cast<double>(rs.fsSDIdx.Count()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatsFloorReadSD)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
