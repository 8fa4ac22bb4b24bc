// The central import through the whole road (simulated JV-Link, record writer, realtime
// sweep, sort, index rebuild, pedigree write-back, market merge), each beside its
// references on the same records:
// - a week of new races, and the same week delivered again, imported as an accumulated
//   difference into a store of several years built once outside the timed part, beside
//   SQLite upserting the same records into a database of the same years;
// - the accumulated import of a two-year feed and the set-up import of a longer one,
//   beside SQLite loading the same and the floor (the records appended raw to one
//   buffered file per kind, the SD and HD copies included).
// SQLite keeps one table per kind keyed like our indexes (SD and HD as tables of their
// own), upserts keeping the newer record in one transaction with prepared statements,
// a 256 MB cache and its default synchronous commit (fsync, as our commit points).
//
// HOOF_BENCH_YEARS sets the years of the large feed (default 10); a quick run takes 2.
// The machine may be shared: compare the CPU column as well as the real time.
//
// The feeds are generated once per run below one temporary folder, which is removed at
// exit and on the usual interrupting signals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "SqliteBench.h"
#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "import/ClassJVImport.h"
#include "store/UnitRecordTeigi.h"
#include "platform/EventPump.h"
#include "services/JVLinkControl.h"
#include "services/SimulatedFeed.h"
#include "store/ClassReadStructure.h"
#include "store/StoreFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* FeedDate = "20240106";
constexpr const char* WeekDate = "20240113";
// The data specifications of an import with the default ticks.
constexpr const char* SpecFolders[] = {"TOKU", "RACE", "DIFN", "BLDN", "MING", "SLOP", "YSCH", "HOSN", "HOYU", "COMM"};

std::string ExeFolder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The one temporary folder of this run: feeds and program folders lie below it.
class TScratch
{
public:
    static TScratch& Get()
    {
        static TScratch scratch;
        return scratch;
    }
    const fs::path& Root() const { return FRoot; }
    ~TScratch() { Remove(); }

    void Remove()
    {
        if (FRoot.empty()) return;
        std::error_code ec;
        fs::remove_all(FRoot, ec);
    }

private:
    TScratch()
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-importbench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        FRoot = templ;
        // A feed of ten years is 1.7 GB: an interrupted run must not leave it behind.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT})
            std::signal(sig, [](int s) {
                Get().Remove();
                std::signal(s, SIG_DFL);
                std::raise(s);
            });
    }
    fs::path FRoot;
};

// The years of the large feed: HOOF_BENCH_YEARS, 10 when unset or out of range.
int BenchYears()
{
    const char* v = std::getenv("HOOF_BENCH_YEARS");
    const int years = v ? std::atoi(v) : 0;
    return years >= 1 && years <= 30 ? years : 10;
}

// The generator's JV feed ending at date and reaching back span ("--years N" or
// "--days N"), made once per run; empty when it cannot be made.
const std::string& GeneratedFeed(const std::string& date, const std::string& span)
{
    static std::map<std::string, std::string> feeds;
    const std::string name = date + span;
    auto [it, added] = feeds.try_emplace(name);
    if (!added) return it->second;
    std::string folder = "feed-" + name;
    std::replace(folder.begin(), folder.end(), ' ', '-');
    const fs::path root = TScratch::Get().Root() / folder;
    const std::string tool = ExeFolder() + "/../tools/hoofgen";
    const std::string cmd =
        "'" + tool + "' --date " + date + " " + span + " --out '" + root.string() + "' > /dev/null";
    if (fs::exists(tool) && std::system(cmd.c_str()) == 0) {
        // Only the central feed is read here.
        std::error_code ec;
        fs::remove_all(root / "NV", ec);
        it->second = (root / "JV").string();
    }
    return it->second;
}

// The feed of the given years before the feed date.
const std::string& FeedFolder(int years)
{
    return GeneratedFeed(FeedDate, "--years " + std::to_string(years));
}

// A week of new races a week after the feed date (its first days repeat the last of
// the long feed, as a delivery does).
const std::string& WeekFeedFolder()
{
    return GeneratedFeed(WeekDate, "--days 7");
}

// Puts the files and folders below root on disk. A store copied just before a run
// would otherwise be all dirty pages, and the run's first syncs would write out the
// copy's bytes: a user's store lies at rest on disk between imports.
void SyncTree(const fs::path& root)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() || e.is_directory()) SyncFile(e.path().string());
    SyncFile(root.string());
}

// A fresh program folder with its settings, for one run.
class TRunFolder
{
public:
    // from: a store folder whose copy the run starts with.
    explicit TRunFolder(const std::string& from = {}) : FPrevious(GetProgramFolder())
    {
        std::string templ = (TScratch::Get().Root() / "run-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        FPath = templ;
        if (!from.empty()) {
            fs::copy(from, FPath, fs::copy_options::recursive);
            SyncTree(FPath);
        }
        SetProgramFolder(FPath);
        SetSimulatorFolder("");
        FConfig.InstallFolder = FPath;
        FConfig.JVLinkSoftwareId = "SA914207/SD583912/Hoofline/Ver.1.7.1";
        FConfig.JVLinkInstalled = true;
        Config = &FConfig;
    }
    ~TRunFolder()
    {
        Config = nullptr;
        SetProgramFolder(FPrevious);
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPrevious;
    std::string FPath;
    TConfig FConfig;
};

struct TFeedTotals
{
    std::int64_t Records = 0;
    std::int64_t Bytes = 0;
};

// The files the import reads and writes: every data file of the specifications whose
// kind passes the default ticks (the votes H1 and H6 are skipped). Sorted by name, the
// order the control serves them in.
std::vector<fs::path> StoredFeedFiles(const std::string& feed, TFeedTotals& totals)
{
    std::vector<fs::path> files;
    for (const char* spec : SpecFolders) {
        const fs::path folder = fs::path(feed) / spec;
        if (!fs::exists(folder)) continue;
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string kind = e.path().filename().string().substr(0, 2);
            if (kind == "H1" || kind == "H6" || FeedRecordLength(kind) == 0) continue;
            names.push_back(e.path());
            totals.Bytes += static_cast<std::int64_t>(e.file_size());
            totals.Records += static_cast<std::int64_t>(e.file_size() / FeedRecordLength(kind));
        }
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return files;
}

// The stored files of the feed of the benchmark's years; false after skipping when
// there is no feed.
bool FeedFiles(benchmark::State& state, std::vector<fs::path>& files, TFeedTotals& totals)
{
    const std::string& feed = FeedFolder(static_cast<int>(state.range(0)));
    if (feed.empty()) {
        state.SkipWithError("hoofgen is not built or failed");
        return false;
    }
    files = StoredFeedFiles(feed, totals);
    return true;
}

// The two feeds, one run each: the imports take seconds.
void BothFeeds(benchmark::internal::Benchmark* b)
{
    b->ArgName("years")->Arg(2);
    if (BenchYears() != 2) b->Arg(BenchYears());
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

void SetRates(benchmark::State& state, const TFeedTotals& t)
{
    state.counters["records"] = benchmark::Counter(static_cast<double>(t.Records), benchmark::Counter::kIsRate);
    state.counters["MB"] = benchmark::Counter(static_cast<double>(t.Bytes) / 1e6, benchmark::Counter::kIsRate);
}

// A log sink that sets complete when the import reports all its files saved.
std::function<void(const std::string&)> CompletionWatch(bool& complete)
{
    return [&complete](const std::string& line) {
        if (line == "全件ファイルに保存されました") complete = true;
    };
}

QDate Today()
{
    return QDate(2024, 1, 6);
}

// One import of a feed into the store of the current program folder: 0 accumulated
// difference, 2 set-up. Prepared on construction, the road itself in Run.
class TImportRun
{
public:
    TImportRun(const std::string& feed, int shoriKubun) : FShoriKubun(shoriKubun)
    {
        TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
        s.FeedFolder = feed;
        s.DownloadPolls = 0;
        s.Save(TFeedService::JV);
        FStructure = std::make_unique<TReadStructure>();
    }

    // True when the import reported all its files saved.
    bool Run()
    {
        bool complete = false;
        FStructure->OpenIndexFiles();
        {
            TJVImport import(FStructure.get(), [] { return std::make_unique<TSimulatedJVLink>(); });
            import.SetYield(MakeYieldHook());
            import.SetPollPauseMs(0);
            import.SetToday(Today);
            import.Tables().Sokuho().SetPauseMs(0);
            import.SetLogSink(CompletionWatch(complete));
            import.ShoriKubun = FShoriKubun;
            import.LatestDate = "19860101";
            import.LatestTime = "000000";
            import.ExecDownload();
        }
        FStructure->CloseIndexFiles();
        return complete;
    }

private:
    int FShoriKubun;
    std::unique_ptr<TReadStructure> FStructure;
};

// One import of the feed of the benchmark's years through the road: 0 accumulated
// difference, 2 set-up.
void RunImport(benchmark::State& state, int shoriKubun)
{
    TFeedTotals totals;
    std::vector<fs::path> files;
    if (!FeedFiles(state, files, totals)) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        auto run = std::make_unique<TImportRun>(FeedFolder(static_cast<int>(state.range(0))), shoriKubun);
        state.ResumeTiming();
        const bool complete = run->Run();
        state.PauseTiming();
        if (!complete) state.SkipWithError("the import did not complete");
        run.reset();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}

// The store the weekly imports start from: the set-up import of the large feed, made
// once per run. Empty when it failed.
const std::string& BaseStore()
{
    static const std::string path = [] {
        const std::string& feed = FeedFolder(BenchYears());
        if (feed.empty()) return std::string();
        const std::string base = (TScratch::Get().Root() / "base-store").string();
        {
            TRunFolder folder;
            if (!TImportRun(feed, 2).Run()) return std::string();
            // The simulator's settings and save folders name this folder: each run
            // starts with its own.
            std::error_code ec;
            fs::remove_all(fs::path(folder.Path()) / "Simulator", ec);
            fs::rename(folder.Path(), base, ec);
            fs::create_directories(folder.Path(), ec);
            if (ec) return std::string();
        }
        return base;
    }();
    return path;
}

// The week of new races imported into a copy of the base store; deliveries > 1 imports
// it that many times and times the last.
void BM_ImportWeek(benchmark::State& state, int deliveries)
{
    const std::string& week = WeekFeedFolder();
    TFeedTotals totals;
    if (week.empty() || BaseStore().empty()) {
        state.SkipWithError("the feeds or the base store could not be made");
        return;
    }
    StoredFeedFiles(week, totals);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>(BaseStore());
        bool complete = true;
        for (int i = 1; i < deliveries; ++i)
            complete = TImportRun(week, 0).Run() && complete;
        auto run = std::make_unique<TImportRun>(week, 0);
        state.ResumeTiming();
        complete = run->Run() && complete;
        state.PauseTiming();
        if (!complete) state.SkipWithError("the import did not complete");
        run.reset();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}

void StoreYears(benchmark::internal::Benchmark* b)
{
    b->ArgName("years")->Arg(BenchYears())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK_CAPTURE(BM_ImportWeek, first, 1)->Apply(StoreYears);
BENCHMARK_CAPTURE(BM_ImportWeek, again, 2)->Apply(StoreYears);

void BM_ImportSabun(benchmark::State& state)
{
    RunImport(state, 0);
}
BENCHMARK(BM_ImportSabun)->ArgName("years")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ImportSetup(benchmark::State& state)
{
    RunImport(state, 2);
}
BENCHMARK(BM_ImportSetup)->Apply(StoreYears);

// The floor: the same records read from the feed and appended raw, one buffered data
// file per kind, runners and training written twice as the store keeps them.
void BM_ImportRawFloor(benchmark::State& state)
{
    TFeedTotals totals;
    std::vector<fs::path> files;
    if (!FeedFiles(state, files, totals)) return;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        fs::create_directories(folder->Path() + "/Data");
        state.ResumeTiming();
        std::map<std::string, std::FILE*> outs;
        auto output = [&](const std::string& kind) {
            std::FILE*& out = outs[kind];
            if (!out) {
                out = std::fopen((folder->Path() + "/Data/" + kind + ".DAT").c_str(), "ab");
                std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
            }
            return out;
        };
        for (const fs::path& p : files) {
            const std::string kind = p.filename().string().substr(0, 2);
            std::FILE* out = output(kind);
            // The store keeps runners a second time by race and training by date.
            std::FILE* copy = kind == "SE" ? output("SD") : kind == "HC" ? output("HD") : nullptr;
            std::FILE* in = std::fopen(p.c_str(), "rb");
            std::size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
                std::fwrite(buffer.data(), 1, n, out);
                if (copy) std::fwrite(buffer.data(), 1, n, copy);
            }
            std::fclose(in);
        }
        for (auto& [kind, out] : outs)
            std::fclose(out);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}
BENCHMARK(BM_ImportRawFloor)->Apply(BothFeeds);

// ---------------------------------------------------------------------------------------
// SQLite reference

// When a record replaces the stored one of its key, as our writers decide it.
enum class TNewer
{
    MakeDate, // equal or later creation date
    OddsTime, // later creation date, or the same and a later announcement time
    Always,   // market records
};

struct TSqlKind
{
    const char* Kind;
    std::vector<TRecordField> Keys;
    TNewer Rule = TNewer::MakeDate;
    const char* Source = nullptr; // the feed kind of a second copy (SD, HD)
};

// The key fields our indexes and sorted files use, one table per kind.
const std::vector<TSqlKind>& SqlKinds()
{
    static const std::vector<TSqlKind> kinds = [] {
        const std::vector<TRecordField> race{RecRace::Year, RecRace::MonthDay, RecRace::JyoCD, RecRace::RaceNum};
        std::vector<TSqlKind> k = {
            {"RA", race},
            {"SE",
             {RecSE::KettoNum, RecRace::Year, RecRace::MonthDay, RecRace::JyoCD, RecRace::RaceNum, RecSE::Umaban}},
            {"HR", race},
            {"UM", {RecUM::KettoNum}},
            {"HN", {RecHN::BreedingNum}},
            {"SK", {RecSK::KettoNum}},
            {"KS", {{11, 5}}},
            {"CH", {{11, 5}}},
            {"BN", {{11, 6}, {81, 64}}},
            {"BR", {{11, 8}, {91, 72}}},
            {"BT", {{11, 10}}},
            {"HY", {{11, 10}}},
            {"TK", race},
            {"YS", {{11, 4}, {15, 4}, {19, 2}, {21, 2}, {23, 2}}},
            {"CS", {{11, 2}, {13, 4}, {17, 2}, {19, 8}}},
            {"WF", {{11, 8}}},
            {"JG", {{11, 4}, {15, 4}, {19, 2}, {25, 2}, {27, 10}, {73, 3}}},
            {"RC", {{12, 4}, {16, 4}, {20, 2}, {26, 2}}},
            {"HC", {{24, 10}, {12, 8}, {20, 4}}},
            {"HD", {{12, 8}, {20, 4}, {24, 10}}, TNewer::MakeDate, "HC"},
            {"SD",
             {RecRace::Year, RecRace::MonthDay, RecRace::JyoCD, RecRace::RaceNum, RecSE::Umaban},
             TNewer::MakeDate,
             "SE"},
            {"HS", {RecHS::MarketCode}, TNewer::Always},
            {"DM", {RecRace::Date, {19, 2}, RecRace::RaceNum}},
            {"TM", {RecRace::Date, {19, 2}, RecRace::RaceNum}},
        };
        for (const char* odds : {"O1", "O2", "O3", "O4", "O5", "O6"})
            k.push_back({odds, race, TNewer::OddsTime});
        return k;
    }();
    return kinds;
}

using SqliteBench::Check;
using SqliteBench::Exec;

struct TSqlTable
{
    const TSqlKind* Kind = nullptr;
    sqlite3_stmt* Upsert = nullptr;
};

// Creates the table of a kind and prepares its upsert: key columns k0.., the version
// the replace rule compares (creation date, with the announcement time for odds) and
// the whole record.
TSqlTable PrepareTable(sqlite3* db, const TSqlKind& kind, bool create)
{
    std::string cols, keys, params;
    for (std::size_t i = 0; i < kind.Keys.size(); ++i) {
        const std::string k = "k" + std::to_string(i);
        cols += k + " BLOB NOT NULL, ";
        keys += (i ? ", " : "") + k;
        params += "?, ";
    }
    const std::string table = std::string("rec_") + kind.Kind;
    if (create)
        Exec(db,
             "CREATE TABLE " + table + " (" + cols + "ver BLOB NOT NULL, rec BLOB NOT NULL, PRIMARY KEY (" + keys + "))");
    std::string sql = "INSERT INTO " + table + " VALUES (" + params + "?, ?) ON CONFLICT (" + keys +
                      ") DO UPDATE SET ver = excluded.ver, rec = excluded.rec";
    if (kind.Rule == TNewer::MakeDate) sql += " WHERE excluded.ver >= ver";
    if (kind.Rule == TNewer::OddsTime) sql += " WHERE excluded.ver > ver";
    TSqlTable t{&kind, nullptr};
    Check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t.Upsert, nullptr), db, sql.c_str());
    return t;
}

void Upsert(sqlite3* db, const TSqlTable& t, std::string_view rec, std::string& version)
{
    int col = 1;
    for (const TRecordField& f : t.Kind->Keys) {
        const std::string_view v = f.Of(rec);
        sqlite3_bind_blob(t.Upsert, col++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    version.assign(RecHeader::MakeDate.Of(rec));
    if (t.Kind->Rule == TNewer::OddsTime) version.append(RecOdds::HappyoTime.Of(rec));
    sqlite3_bind_blob(t.Upsert, col++, version.data(), static_cast<int>(version.size()), SQLITE_STATIC);
    sqlite3_bind_blob(t.Upsert, col, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
    Check(sqlite3_step(t.Upsert), db, "upsert");
    sqlite3_reset(t.Upsert);
}

// A database of the store's tables with their upserts prepared, keyed by the feed kind
// that fills them.
class TSqlStore
{
public:
    // create: make the tables (a new database) rather than find them.
    TSqlStore(const std::string& path, bool create)
    {
        Check(sqlite3_open(path.c_str(), &FDb), FDb, "open");
        Exec(FDb, "PRAGMA cache_size = -262144");
        for (const TSqlKind& k : SqlKinds())
            FTables.emplace(k.Source ? k.Source : k.Kind, PrepareTable(FDb, k, create));
    }
    ~TSqlStore()
    {
        for (auto& [kind, t] : FTables)
            sqlite3_finalize(t.Upsert);
        Check(sqlite3_close(FDb), FDb, "close");
    }

    // Upserts every record of the files in one transaction.
    void Load(const std::vector<fs::path>& files)
    {
        Exec(FDb, "BEGIN");
        for (const fs::path& p : files) {
            const std::string kind = p.filename().string().substr(0, 2);
            const auto [first, last] = FTables.equal_range(kind);
            if (first == last) continue;
            const std::size_t width = FeedRecordLength(kind);
            std::FILE* in = std::fopen(p.c_str(), "rb");
            FBuffer.resize(width * 1024);
            std::size_t n;
            while ((n = std::fread(FBuffer.data(), 1, FBuffer.size(), in)) >= width)
                for (std::size_t at = 0; at + width <= n; at += width)
                    for (auto t = first; t != last; ++t)
                        Upsert(FDb, t->second, std::string_view(FBuffer.data() + at, width - 2), FVersion);
            std::fclose(in);
        }
        Exec(FDb, "COMMIT");
    }

private:
    sqlite3* FDb = nullptr;
    std::multimap<std::string, TSqlTable, std::less<>> FTables;
    std::vector<char> FBuffer;
    std::string FVersion;
};

void BM_ImportSQLite(benchmark::State& state)
{
    TFeedTotals totals;
    std::vector<fs::path> files;
    if (!FeedFiles(state, files, totals)) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        state.ResumeTiming();
        TSqlStore(folder->Path() + "/store.db", true).Load(files);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}
BENCHMARK(BM_ImportSQLite)->Apply(BothFeeds);

// The database of the large feed the weekly upserts start from, made once per run.
const std::string& BaseDatabase()
{
    static const std::string path = [] {
        const std::string& feed = FeedFolder(BenchYears());
        if (feed.empty()) return std::string();
        TFeedTotals totals;
        const std::string db = (TScratch::Get().Root() / "base.db").string();
        TSqlStore(db, true).Load(StoredFeedFiles(feed, totals));
        return db;
    }();
    return path;
}

// The week of new races upserted into a copy of the base database; deliveries > 1
// upserts it that many times and times the last.
void BM_ImportWeekSQLite(benchmark::State& state, int deliveries)
{
    const std::string& week = WeekFeedFolder();
    if (week.empty() || BaseDatabase().empty()) {
        state.SkipWithError("the feeds could not be made");
        return;
    }
    TFeedTotals totals;
    const std::vector<fs::path> files = StoredFeedFiles(week, totals);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        const std::string db = folder->Path() + "/store.db";
        fs::copy_file(BaseDatabase(), db);
        SyncTree(folder->Path());
        for (int i = 1; i < deliveries; ++i)
            TSqlStore(db, false).Load(files);
        state.ResumeTiming();
        TSqlStore(db, false).Load(files);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}

BENCHMARK_CAPTURE(BM_ImportWeekSQLite, first, 1)->Apply(StoreYears);
BENCHMARK_CAPTURE(BM_ImportWeekSQLite, again, 2)->Apply(StoreYears);

} // namespace
