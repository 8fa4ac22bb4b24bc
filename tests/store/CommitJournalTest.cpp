#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassSortFileName.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreTestSupport.h"
#include "store/UnitFolders.h"
#include "support/RecordBuilder.h"
#include "support/SealedJournal.h"

namespace fs = std::filesystem;

namespace {

// One more race and one more runner of it, indexed and appended as an import does.
void AddRun(TReadStructure& rs, const std::string& race, const std::string& ketto)
{
    const std::string ra = MakeRA(race);
    ASSERT_EQ(rs.SetIndexRA(ra, rs.DataFiles.Get(GetRADatPath(), StoreWidth::RA).Count()), 1);
    rs.DataFiles.Get(GetRADatPath(), StoreWidth::RA).Append(ra.data(), StoreWidth::RA);
    const std::string se = MakeSE(race, "07", ketto);
    ASSERT_EQ(rs.SetIndexSE(se), 1);
    rs.DataFiles.Get(GetSEDatPath(ketto), StoreWidth::SE).Append(se.data(), StoreWidth::SE);
    ASSERT_EQ(rs.SetIndexSD(se), 1);
    rs.DataFiles.Get(GetSDDatPath(race), StoreWidth::SE).Append(se.data(), StoreWidth::SE);
}

std::int64_t Records(const std::string& path, std::size_t width)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size / width);
}

std::int64_t CounterSum(const TMaxRowList& list)
{
    std::int64_t sum = 0;
    for (const std::string& line : list.Lines())
        sum += std::stoll(line.substr(3));
    return sum;
}

// The store as the next run sees it: races, runners by horse and by race, each counted
// in its data file, its index and (runners) its row counters.
struct TCounts
{
    std::int64_t Races, RaceEntries, Runners, RunnerEntries, RunnerCounters, Daily, DailyEntries, DailyCounters;
};

TCounts Count(TReadStructure& rs, const std::string& ketto, const std::string& race)
{
    return {Records(GetRADatPath(), StoreWidth::RA),
            rs.fsRAIdx.Count(),
            Records(GetSEDatPath(ketto), StoreWidth::SE),
            rs.fsSEIdx.Count(),
            CounterSum(rs.SEMaxRowList),
            Records(GetSDDatPath(race), StoreWidth::SE),
            rs.fsSDIdx.Count(),
            CounterSum(rs.SDMaxRowList)};
}

const std::string First = "202405050511", Second = "202405050512", Ketto = "2019104321", Ketto2 = "2020104322";

} // namespace

// A commit killed at any of its steps leaves, once the store is opened again (the
// journal rolled forward) and checked before an import, the commit before or the new
// one whole: as many races as race entries, as many runners as entries and counted rows.
TEST(CommitJournal, ACommitKilledAtAnyStepIsSeenWholeOrNotAtAll)
{
    struct TCase
    {
        const char* Name; // the sync at which the process dies
        std::function<std::string()> Sync;
        int Occurrence; // the how-many-th sync of that name
        bool New;       // the new commit is in force afterwards
    } cases[] = {
        {"the data file", [] { return GetRADatPath(); }, 1, false},
        {"an index written beside its file", [] { return GetSEIdxPath() + ".tmp"; }, 1, false},
        {"a counter written beside its file", [] { return GetSEMaxRowIdxPath() + ".tmp"; }, 1, false},
        {"the journal written beside its place", [] { return TCommitJournal::DefaultPath() + ".tmp"; }, 1, false},
        {"the journal's folder, before any rename", [] { return GetProgramFolder() + "/Data"; }, 1, true},
        {"a folder after the renames", [] { return fs::path(GetRAIdxPath()).parent_path().string(); }, 2, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStoreFixture fx;
        AddRun(*fx.Rs, First, Ketto);
        ASSERT_EQ(fx.Rs->Commit(), 0);
        AddRun(*fx.Rs, Second, Ketto2);
        const std::string at = c.Sync();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<int> seen{0};
            SetSyncFailureForTesting([&](const std::string& name) {
                if (name == at && ++seen == c.Occurrence) ::_exit(0); // the power goes here
                return false;
            });
            fx.Rs->Commit();
            ::_exit(3); // the sync never came
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

        fx.Reload();
        EXPECT_FALSE(fs::exists(TCommitJournal::DefaultPath()));
        TConfig config;
        Config = &config;
        const TStoreCheck::TResult check = TStoreCheck::Run(*fx.Rs, {});
        Config = nullptr;
        EXPECT_TRUE(check.Flagged.empty()) << check.Flagged.front();
        const std::int64_t n = c.New ? 2 : 1;
        const TCounts k = Count(*fx.Rs, Ketto, First);
        EXPECT_EQ(k.Races, n);
        EXPECT_EQ(k.RaceEntries, n);
        EXPECT_EQ(k.RunnerEntries, n);
        EXPECT_EQ(k.RunnerCounters, n);
        EXPECT_EQ(k.Runners + Records(GetSEDatPath(Ketto2), StoreWidth::SE), n);
        EXPECT_EQ(k.Daily, n);
        EXPECT_EQ(k.DailyEntries, n);
        EXPECT_EQ(k.DailyCounters, n);
        EXPECT_EQ(fx.Rs->FindRA(Second) >= 0, c.New);
    }
}

// A failed sync of a file or a folder anywhere in a commit: nothing after it is written
// or renamed, later commits of the run are refused, and a shutdown writes nothing of
// the run: the store stays the committed one.
TEST(CommitJournal, AFailedSyncStopsTheCommitAndEveryLaterOne)
{
    const std::function<std::string()> failing[] = {
        [] { return GetRADatPath(); },
        [] { return fs::path(GetRADatPath()).parent_path().string(); },
        [] { return GetRAIdxPath() + ".tmp"; },
        [] { return GetSDMaxRowIdxPath() + ".tmp"; },
        [] { return TCommitJournal::DefaultPath() + ".tmp"; },
        [] { return GetProgramFolder() + "/Data"; },
    };
    for (const auto& name : failing) {
        TStoreFixture fx;
        SCOPED_TRACE(name());
        AddRun(*fx.Rs, First, Ketto);
        ASSERT_EQ(fx.Rs->Commit(), 0);
        const std::string idx = fx.ReadFile(GetRAIdxPath()), sd = fx.ReadFile(GetSDMaxRowIdxPath());
        AddRun(*fx.Rs, Second, Ketto2);
        bool refuges = false;
        {
            TScopedSyncFailure failure([&](const std::string& n) { return n == name(); });
            EXPECT_EQ(fx.Rs->Commit([&] { refuges = true; }), -999);
        }
        EXPECT_FALSE(refuges);
        EXPECT_TRUE(fx.Rs->CommitFailed());
        EXPECT_EQ(fx.Rs->Commit(), -999) << "a later commit of the run";
        fx.Rs->CloseIndexFiles();
        EXPECT_EQ(fx.ReadFile(GetRAIdxPath()), idx);
        EXPECT_EQ(fx.ReadFile(GetSDMaxRowIdxPath()), sd);
        EXPECT_FALSE(fs::exists(GetRAIdxPath() + ".tmp"));
        fx.Open();
        EXPECT_EQ(fx.Rs->fsRAIdx.Count(), 1);
        EXPECT_LT(fx.Rs->FindRA(Second), 0);
    }
}

// Before an import writes: cut tails go, records beyond the committed count go, and an
// index that does not match its data is flagged for the rebuild with nothing cut.
TEST(StoreCheck, CutsWhatNeverCommittedAndFlagsWhatDoesNotMatch)
{
    struct TCase
    {
        const char* Name;
        std::function<void()> Damage;
        std::vector<std::string> Flagged;
        std::int64_t Races, Daily; // records left in RA.DAT and the SD file
    } cases[] = {
        {"records appended by a run that never committed",
         [] {
             TStoreFixture::AppendRecord(GetRADatPath(), MakeRA(Second).substr(0, StoreWidth::RA));
             TStoreFixture::AppendRecord(GetSDDatPath(First), MakeSE(Second, "01", Ketto2).substr(0, StoreWidth::SE));
         },
         {},
         1,
         1},
        {"a cut record at the end of RA.DAT",
         [] { TStoreFixture::WriteFile(GetRADatPath(), TStoreFixture::ReadFile(GetRADatPath()) + "2405"); },
         {},
         1,
         1},
        {"the last race cut in half",
         [] {
             const std::string ra = TStoreFixture::ReadFile(GetRADatPath());
             TStoreFixture::WriteFile(GetRADatPath(), ra.substr(0, ra.size() - 100));
         },
         {"RA"},
         0,
         1},
        {"the last runner of a day file cut in half",
         [] {
             const std::string sd = TStoreFixture::ReadFile(GetSDDatPath(First));
             TStoreFixture::WriteFile(GetSDDatPath(First), sd.substr(0, sd.size() - 7));
         },
         {"SD"},
         1,
         0},
        {"an emptied index", [] { TStoreFixture::WriteFile(GetRAIdxPath(), ""); }, {"RA"}, 1, 1},
        {"a row counter lost", [] { TStoreFixture::WriteFile(GetSDMaxRowIdxPath(), ""); }, {"SD"}, 1, 1},
        // A store whose commits left no counts (an older one, or the counts lost at a power
        // cut): an empty index is no reason to cut its records away.
        {"an emptied index and no counts",
         [] {
             fs::remove(GetProgramFolder() + "/Data/IndexCounts.lst");
             TStoreFixture::WriteFile(GetRAIdxPath(), "");
         },
         {"RA"},
         1,
         1},
        {"a day index and its counters lost with no counts",
         [] {
             fs::remove(GetProgramFolder() + "/Data/IndexCounts.lst");
             TStoreFixture::WriteFile(GetSDIdxPath(), "");
             TStoreFixture::WriteFile(GetSDMaxRowIdxPath(), "");
         },
         {"SD"},
         1,
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStoreFixture fx;
        TConfig config;
        Config = &config;
        AddRun(*fx.Rs, First, Ketto);
        ASSERT_EQ(fx.Rs->Commit(), 0);
        fx.Rs->CloseIndexFiles();
        c.Damage();
        fx.Open();
        const TStoreCheck::TResult r = TStoreCheck::Run(*fx.Rs, {});
        EXPECT_EQ(r.Flagged, c.Flagged);
        for (const std::string& kind : c.Flagged)
            EXPECT_TRUE(GetImportFlag(kind)) << kind;
        EXPECT_EQ(fx.ReadFile(GetRADatPath()).size(), c.Races * StoreWidth::RA);
        EXPECT_EQ(fx.ReadFile(GetSDDatPath(First)).size(), c.Daily * StoreWidth::SE);
        EXPECT_FALSE(r.Log.empty());
        Config = nullptr;
    }
}

// Records appended to a file waiting in the sort list are a set-up's: they stay.
TEST(StoreCheck, LeavesFilesWaitingForTheSortAlone)
{
    TStoreFixture fx;
    TConfig config;
    Config = &config;
    TStoreFixture::AppendRecord(GetRADatPath(), MakeRA(Second).substr(0, StoreWidth::RA));
    const TStoreCheck::TResult r =
        TStoreCheck::Run(*fx.Rs, [](const std::string& path) { return path == GetRADatPath(); });
    EXPECT_TRUE(r.Log.empty());
    EXPECT_EQ(fx.ReadFile(GetRADatPath()).size(), StoreWidth::RA);
    Config = nullptr;
}

// A new folder's name lives in its parent: every parent of a new folder is synced, or a
// file made durable in it would be lost with the folder at a power cut.
TEST(CommitJournal, NewFoldersAreSyncedIntoTheirParents)
{
    TStoreFixture fx;
    std::vector<std::string> synced;
    std::mutex mutex;
    const std::string top = GetProgramFolder() + "/Data/O1";
    {
        TScopedSyncFailure record([&](const std::string& name) {
            std::lock_guard<std::mutex> lock(mutex);
            synced.push_back(name);
            return false;
        });
        CreateFoldersDurably(top + "/2024");
    }
    EXPECT_TRUE(fs::is_directory(top + "/2024"));
    for (const std::string& parent : {GetProgramFolder() + "/Data", top})
        EXPECT_NE(std::find(synced.begin(), synced.end(), parent), synced.end()) << parent;
}

// The roll-forward keeps no descriptor per line: a journal of many harmless lines, well
// within what it reads, is obeyed under a small limit of open files, and the store
// opens (the journal once stuck every later open with "Too many open files").
TEST(CommitJournal, ALongJournalHoldsNoDescriptorPerLine)
{
    TStoreFixture fx;
    std::string text;
    for (int i = 100; i < 400; ++i) {
        const std::string name = "SE/" + std::to_string(i) + ".DAT";
        fs::create_directories(fs::path(GetProgramFolder()) / "Data/SE");
        std::ofstream(GetProgramFolder() + "/Data/" + name);
        text += "L\t" + name + "\t0\n";
    }
    std::ofstream(TCommitJournal::DefaultPath()) << SealedJournal(GetProgramFolder() + "/Data", text);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        try {
            TCommitJournal::RollForward(TCommitJournal::DefaultPath());
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(fs::exists(TCommitJournal::DefaultPath()) ? 2 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
