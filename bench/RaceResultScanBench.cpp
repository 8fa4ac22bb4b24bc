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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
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
std::uint32_t Digest(std::uint32_t hash, std::string_view bytes)
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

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
        TRaceResultSearchBoxes boxes;
        TKensakuJoken kensaku(ThisYear);
        kensaku.ClearHaito();
        TFukusuJoSet courses = TFukusuJoSet::AllCourses();
        setup(boxes, courses);
        for (TRaceSearchCombo* c : {&boxes.Tozai, &boxes.Sex, &boxes.Keiro})
            c->Index = 0;
        CheckRaceResultBoxes(boxes, ThisYear, &combo, kensaku);
        _RaceResultJoken joken;
        SetDefaultConditions(joken, ThisYear);
        std::vector<std::string> lines;
        ReadConditions(boxes, &combo, courses, joken, lines);
        TRaceResultRows rows(RaceResultColCount);
        TRaceResultScan scan(*store->Rs, kensaku, joken, boxes, courses);
        digest = 2166136261u;
        int hit = 0;
        // The rows in batches, as the result window takes them.
        if (full)
            scan.SetRowsSink([&](std::span<const TRaceResultRecordRefs> refs) { rows.AppendRecordsMany(refs); });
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
BENCHMARK(BM_StatsRunnerScanPopular1To3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsRunnerScanTokyo(benchmark::State& state)
{
    RunQuestion(state, qTokyo, true);
}
BENCHMARK(BM_StatsRunnerScanTokyo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsHorseScanOneSire(benchmark::State& state)
{
    RunQuestion(state, qSire, true);
}
BENCHMARK(BM_StatsHorseScanOneSire)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsPayoutScanTrifecta100k(benchmark::State& state)
{
    RunQuestion(state, qTrifecta, true);
}
BENCHMARK(BM_StatsPayoutScanTrifecta100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsScanOnly(benchmark::State& state, TQuestion question)
{
    RunQuestion(state, question, false);
}
BENCHMARK_CAPTURE(BM_StatsScanOnly, Popular1To3, qPopular)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsScanOnly, Tokyo, qTokyo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsScanOnly, OneSire, qSire)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsScanOnly, Trifecta100k, qTrifecta)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The windows -------------------------------------------------------------------------

// The frame as the windows meet it: children shown at the size they ask for and freed
// when closed; whatever is still open at the end is freed.
class TWindowFrame : public TFrameServices
{
public:
    ~TWindowFrame() override
    {
        for (QPointer<QWidget>& w : FChildren)
            delete w.data();
    }
    QWidget* MainWidget() override { return &FMain; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override
    {
        // A closed child is freed, as the main window's frame of it is.
        form->setAttribute(Qt::WA_DeleteOnClose);
        FChildren.emplace_back(form);
        form->show();
    }
    void PlaceChildForm(QWidget* form, const TChildFormPlacement& placement) override
    {
        const QSize size = placement.Saved.isEmpty() ? placement.Design : placement.Saved;
        if (!size.isEmpty()) form->resize(size);
        ShowChildForm(form);
    }
    void SetMainInputBlocked(bool) override {}
    std::vector<std::string> GetUmaSignList() override { return {}; }

private:
    QWidget FMain;
    std::vector<QPointer<QWidget>> FChildren;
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
// been painted once. Opening the form and closing the result window are not timed.
void BM_StatsWindow(benchmark::State& state, TQuestion question)
{
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return;
    }
    if (!TStatsStore::Get()) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    const TQuestionSet set = QuestionSet(question);
    TRaceResultSearchBoxes boxes;
    TFukusuJoSet courses = TFukusuJoSet::AllCourses();
    set.Setup(boxes, courses);

    // The lists of the form's boxes, as the main window makes them at start.
    TComboMaster combo;
    TComboMaster* savedCombo = ComboMaster;
    ComboMaster = &combo;
    TWindowFrame frame;
    TScopedFrameServices services(&frame);
    std::string message;
    TScopedMessageBoxInterceptor messages([&message](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        message = text.toStdString();
        return QMessageBox::Ok;
    });
    ClearFormMakers();
    RegisterRaceResultSearch();
    int hits = 0, gridRows = 0, scanKind = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = qobject_cast<TfrmRaceResultSearch*>(ShowSingleForm(QStringLiteral("frmRaceResultSearch")));
        if (!form) {
            state.ResumeTiming();
            state.SkipWithError("the form did not open");
            break;
        }
        form->SetThisYearProvider([] { return ThisYear; });
        PutConditions(*form, boxes, courses);
        QApplication::processEvents();
        state.ResumeTiming();

        form->btnSearch->click();
        QApplication::processEvents();
        TfrmRaceResultData* result = form->ResultWindow();
        if (result) benchmark::DoNotOptimize(result->grdRaceResultData->viewport()->grab());

        state.PauseTiming();
        hits = form->HitCount;
        scanKind = form->ScanKind;
        gridRows = result ? result->RowCount() - 1 : 0;
        CloseChildForm(result);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        state.ResumeTiming();
        if (!message.empty() || !result) {
            state.SkipWithError(message.empty() ? "no result window" : message.c_str());
            break;
        }
        if (gridRows != hits) {
            state.SkipWithError("the grid does not hold the rows found");
            break;
        }
    }
    while (QWidget* w = FindOpenForm(QStringLiteral("frmRaceResultSearch")))
        delete w;
    ClearFormMakers();
    TFukusuJoSet::AllCourses().Save(3, Config);
    ComboMaster = savedCombo;
    state.counters["rows"] = static_cast<double>(hits);
    state.counters["scan_kind"] = static_cast<double>(scanKind);
}
BENCHMARK_CAPTURE(BM_StatsWindow, Popular1To3, qPopular)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsWindow, Tokyo, qTokyo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsWindow, OneSire, qSire)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsWindow, Trifecta100k, qTrifecta)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- SQLite ------------------------------------------------------------------------------

using SqliteBench::Check;
using SqliteBench::Exec;

// Races and payouts are keyed by date, course and race number.
std::string RaceKey(std::string_view rec)
{
    return std::string(RecRace::Date.Of(rec)).append(RecRace::JyoCD.Of(rec)).append(RecRace::RaceNum.Of(rec));
}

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
        const std::string path = store.Root() + "/stats.sqlite";
        std::error_code ec;
        fs::remove(path, ec);
        Check(sqlite3_open(path.c_str(), &Db), Db, "open");
        Exec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1048576;");
        Exec(Db, "CREATE TABLE ra(racekey BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;"
                 "CREATE TABLE hr(racekey BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID;"
                 "CREATE TABLE um(ketto BLOB PRIMARY KEY, father BLOB, rec BLOB) WITHOUT ROWID;"
                 "CREATE TABLE nu(ketto BLOB PRIMARY KEY, father BLOB, rec BLOB) WITHOUT ROWID;"
                 "CREATE TABLE se(racekey BLOB, ketto BLOB, jyo BLOB, kubun BLOB, ninki INTEGER, odds INTEGER, "
                 "rec BLOB);");
        Exec(Db, "BEGIN");
        TReadStructure& rs = *store.Rs;
        std::string rec;
        auto blob = [](sqlite3_stmt* st, int col, std::string_view v) {
            sqlite3_bind_blob(st, col, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        };
        auto step = [this](sqlite3_stmt* st) {
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) Check(rc, Db, "insert");
            sqlite3_reset(st);
        };
        auto prepare = [this](const char* sql) {
            sqlite3_stmt* st = nullptr;
            Check(sqlite3_prepare_v2(Db, sql, -1, &st, nullptr), Db, sql);
            return st;
        };
        // Races, payouts and the horses of both masters, each kind in the order of its index.
        struct TKind
        {
            const char* Insert;
            int (TReadStructure::*Open)();
            int (TReadStructure::*Close)();
            int (TReadStructure::*Read)(std::int64_t, std::string&);
            TIndexFile TReadStructure::*Index;
            bool Horse;
        };
        const TKind kinds[] = {
            {"INSERT OR REPLACE INTO ra VALUES(?1, ?2)", &TReadStructure::OpenRA, &TReadStructure::CloseRA,
             &TReadStructure::ReadRA, &TReadStructure::fsRAIdx, false},
            {"INSERT OR REPLACE INTO hr VALUES(?1, ?2)", &TReadStructure::OpenHR, &TReadStructure::CloseHR,
             &TReadStructure::ReadHR, &TReadStructure::fsHRIdx, false},
            {"INSERT OR REPLACE INTO um VALUES(?1, ?2, ?3)", &TReadStructure::OpenUM, &TReadStructure::CloseUM,
             &TReadStructure::ReadUM, &TReadStructure::fsUMIdx, true},
            {"INSERT OR REPLACE INTO nu VALUES(?1, ?2, ?3)", &TReadStructure::OpenNU, &TReadStructure::CloseNU,
             &TReadStructure::ReadNU, &TReadStructure::fsNUIdx, true},
        };
        for (const TKind& k : kinds) {
            sqlite3_stmt* st = prepare(k.Insert);
            (rs.*k.Open)();
            TIndexFile& idx = rs.*k.Index;
            const TIndexLayout& layout = k.Horse ? IdxLayout::UM : IdxLayout::RA;
            for (std::int64_t i = 0; i < idx.Count(); ++i) {
                const char* e = idx.Entry(i);
                if (!e || (rs.*k.Read)(EntryRow(e, layout), rec) != 0) continue;
                if (k.Horse) {
                    blob(st, 1, RecUM::KettoNum.Of(rec));
                    blob(st, 2, RecUM::FatherName.Of(rec));
                    blob(st, 3, rec);
                } else {
                    blob(st, 1, RaceKey(rec));
                    blob(st, 2, rec);
                }
                step(st);
            }
            (rs.*k.Close)();
            sqlite3_finalize(st);
        }
        // Runners, in the order of SD.IDX.
        sqlite3_stmt* st = prepare("INSERT INTO se VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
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
            blob(st, 1, RaceKey(rec));
            blob(st, 2, RecSE::KettoNum.Of(rec));
            blob(st, 3, RecSE::JyoCD.Of(rec));
            blob(st, 4, RecSE::DataKubun.Of(rec));
            sqlite3_bind_int(st, 5, StrToIntDef(RecSE::Ninki.Of(rec), 0));
            sqlite3_bind_int(st, 6, StrToIntDef(RecSE::Odds.Of(rec), 0));
            blob(st, 7, rec);
            step(st);
        }
        rs.CloseSD();
        sqlite3_finalize(st);
        Exec(Db, "CREATE INDEX se_race ON se(racekey); CREATE INDEX se_horse ON se(ketto);");
        Exec(Db, "COMMIT; ANALYZE;");
    }
};

// The row of a runner: its records, the race and a horse of either master required.
const char* const RunnerRows = "SELECT s.rec, r.rec, h.rec, u.rec, n.rec FROM se s JOIN ra r ON r.racekey = s.racekey "
                               "LEFT JOIN hr h ON h.racekey = s.racekey LEFT JOIN um u ON u.ketto = s.ketto "
                               "LEFT JOIN nu n ON n.ketto = s.ketto "
                               "WHERE s.kubun NOT IN (x'31', x'32') AND (u.ketto IS NOT NULL OR n.ketto IS NOT NULL) ";

std::string TrifectaTest()
{
    std::string sql;
    for (std::size_t i = 0; i < TrifectaEntries; ++i) {
        const std::size_t at = TrifectaFirst + TrifectaWidth * i + 1; // SQLite counts from 1
        if (i > 0) sql += " OR ";
        sql += "(CAST(CAST(substr(h.rec, " + std::to_string(at) + ", " + std::to_string(TrifectaCombination) +
               ") AS TEXT) AS INTEGER) <> 0 AND CAST(CAST(substr(h.rec, " + std::to_string(at + TrifectaCombination) +
               ", 9) AS TEXT) AS INTEGER) >= 100000)";
    }
    return sql;
}

void RunSql(benchmark::State& state, const std::string& sql, const std::string& bind = {})
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    TStatsSql* db = TStatsSql::Get(*store);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db->Db, sql.c_str(), -1, &st, nullptr), db->Db, sql.c_str());
    std::int64_t rows = 0;
    for (auto _ : state) {
        if (!bind.empty()) sqlite3_bind_blob(st, 1, bind.data(), static_cast<int>(bind.size()), SQLITE_STATIC);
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
}

void BM_StatsSQLite(benchmark::State& state, int question)
{
    switch (question) {
    case 0:
        RunSql(state, std::string(RunnerRows) + "AND s.ninki BETWEEN 1 AND 3 AND s.odds > 0");
        break;
    case 1:
        RunSql(state, std::string(RunnerRows) + "AND s.jyo = x'3035'");
        break;
    case 2: {
        TStatsStore* store = TStatsStore::Get();
        RunSql(
            state,
            "SELECT s.rec, r.rec, h.rec, x.rec FROM (SELECT ketto, rec FROM um WHERE father = ?1 UNION ALL "
            "SELECT ketto, rec FROM nu WHERE father = ?1 AND ketto NOT IN (SELECT ketto FROM um WHERE father = ?1)) x "
            "JOIN se s ON s.ketto = x.ketto JOIN ra r ON r.racekey = s.racekey LEFT JOIN hr h ON h.racekey = s.racekey "
            "WHERE s.kubun NOT IN (x'31', x'32')",
            store ? FirstSire(*store) : std::string("-"));
        break;
    }
    default:
        RunSql(state, "SELECT s.rec, r.rec, h.rec, u.rec, n.rec FROM hr h JOIN se s ON s.racekey = h.racekey "
                      "JOIN ra r ON r.racekey = h.racekey LEFT JOIN um u ON u.ketto = s.ketto "
                      "LEFT JOIN nu n ON n.ketto = s.ketto WHERE s.kubun NOT IN (x'31', x'32') "
                      "AND (u.ketto IS NOT NULL OR n.ketto IS NOT NULL) AND (" +
                          TrifectaTest() + ")");
        break;
    }
}
BENCHMARK_CAPTURE(BM_StatsSQLite, Popular1To3, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsSQLite, Tokyo, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsSQLite, OneSire, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StatsSQLite, Trifecta100k, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
