#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassSortFileName.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"
#include "support/SealedJournal.h"
#include "SortTestSupport.h"

namespace fs = std::filesystem;

// The store's side files (the commit journal, the counts file) are input: damaged,
// foreign or missing, they never cost a committed record nor reach outside the store.

namespace {

const std::string Races[] = {"202405050501", "202405050502", "202405050503", "202405050504"};
const std::string Ketto = "2019104321";

std::string DataPath(const std::string& rel)
{
    return GetProgramFolder() + "/Data/" + rel;
}

// Every file below the folder but the log, and its bytes: what a failed run must leave
// as it found it.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string path = e.path().string();
        if (e.is_regular_file() && !e.is_symlink() && path.find("/Log/") == std::string::npos)
            files[path] = TStoreFixture::ReadFile(path);
    }
    return files;
}

std::vector<std::string> RaceRecords(std::initializer_list<std::string> dates = {})
{
    std::vector<std::string> out;
    std::size_t i = 0;
    for (const std::string& race : Races) {
        const std::string date = i < dates.size() ? *(dates.begin() + i) : "20240101";
        out.push_back(MakeRA(race, '1', date).substr(0, StoreWidth::RA));
        ++i;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a snapshot holds but the temporaries (set aside with a journal not obeyed).
std::map<std::string, std::string> WithoutTemporaries(std::map<std::string, std::string> snap)
{
    std::erase_if(snap, [](const auto& item) { return item.first.find(".tmp") != std::string::npos; });
    return snap;
}

// A store of four races and one runner, committed and shut down.
void MakeStore(TStoreFixture& fx)
{
    for (const std::string& race : Races) {
        const std::string ra = MakeRA(race).substr(0, StoreWidth::RA);
        TDataFileWriter& dat = fx.Rs->DataFiles.Get(GetRADatPath(), StoreWidth::RA);
        ASSERT_EQ(fx.Rs->SetIndexRA(ra, dat.Count()), 1);
        dat.Append(ra.data(), StoreWidth::RA);
    }
    const std::string se = MakeSE(Races[0], "07", Ketto).substr(0, StoreWidth::SE);
    ASSERT_EQ(fx.Rs->SetIndexSE(se), 1);
    fx.Rs->DataFiles.Get(GetSEDatPath(Ketto), StoreWidth::SE).Append(se.data(), StoreWidth::SE);
    ASSERT_EQ(fx.Rs->Commit(), 0);
    fx.Rs->CloseIndexFiles();
    fx.Rs.reset();
}

} // namespace

// A journal the commit could not have written is not obeyed: the open fails naming it,
// nothing of the store changes (not at the open, not at the close that follows), the
// journal is kept aside, and the next open finds the store whole.
TEST(StoreSideFiles, ADamagedOrForeignJournalIsSetAsideAndNotObeyed)
{
    struct TCase
    {
        const char* Name;
        std::function<std::string(const std::string& outside)> Journal;
    } cases[] = {
        {"a length that is not digits", [](const std::string&) { return "L\tRA/RA.DAT\tabc\nE\n"; }},
        {"a length beyond 2^63", [](const std::string&) { return "L\tRA/RA.DAT\t99999999999999999999\nE\n"; }},
        {"a length short of the records the index names",
         [](const std::string&) { return "L\tRA/RA.DAT\t" + std::to_string(StoreWidth::RA) + "\nE\n"; }},
        {"a length short of a row counter", [](const std::string&) { return "L\tSE/201.DAT\t0\nE\n"; }},
        {"a length cutting a record in two",
         [](const std::string&) { return "L\tRA/RA.DAT\t" + std::to_string(4 * StoreWidth::RA - 1) + "\nE\n"; }},
        {"an absolute path", [](const std::string& outside) { return "L\t" + outside + "\t0\nE\n"; }},
        {"an absolute rename", [](const std::string& outside) { return "R\t" + outside + "\tRA/RA.IDX\nE\n"; }},
        {"a path through ..", [](const std::string&) { return "L\t../outside.txt\t0\nE\n"; }},
        {"a rename out through ..", [](const std::string&) { return "R\tRA/RA.IDX\t../../stolen.txt\nE\n"; }},
        {"a link leading out",
         [](const std::string& outside) {
             fs::create_symlink(outside, DataPath("RA/LINK.DAT"));
             return "L\tRA/LINK.DAT\t0\nE\n";
         }},
        {"a folder link leading out",
         [](const std::string& outside) {
             fs::create_directory_symlink(fs::path(outside).parent_path(), DataPath("away"));
             return "L\taway/outside.txt\t0\nE\n";
         }},
        // Lines of the commit's own form that name one store file for another.
        {"the runners' file renamed onto the races",
         [](const std::string&) { return "R\tSE/201.DAT\tRA/RA.DAT\nE\n"; }},
        {"a day's runners renamed onto the local horses",
         [](const std::string&) {
             TStoreFixture::WriteFile(DataPath("NU1/NU.DAT"), std::string(StoreWidth::NU, 'n'));
             TStoreFixture::WriteFile(DataPath("SD/202.DAT"), std::string(StoreWidth::SE, 's'));
             return "R\tSD/202.DAT\tNU1/NU.DAT\nE\n";
         }},
        {"the races renamed onto their index", [](const std::string&) { return "R\tRA/RA.DAT\tRA/RA.IDX\nE\n"; }},
        {"the counts renamed onto an index, then a cut it would allow",
         [](const std::string&) {
             return "R\tIndexCounts.lst\tRA/RA.IDX\nL\tRA/RA.DAT\t" + std::to_string(2 * StoreWidth::RA) + "\nE\n";
         }},
        {"a temporary of a file no commit replaces",
         [](const std::string&) {
             TStoreFixture::WriteFile(DataPath("RA/RA.DAT.tmp"), MakeRA(Races[0]).substr(0, StoreWidth::RA));
             return "R\tRA/RA.DAT.tmp\tRA/RA.DAT\nE\n";
         }},
        // Lengths of files a commit never cuts.
        {"a day's odds emptied",
         [](const std::string&) {
             TStoreFixture::WriteFile(DataPath("O1/2024/0217.DAT"), std::string(36 * StoreWidth::O1, 'o'));
             return "L\tO1/2024/0217.DAT\t0\nE\n";
         }},
        {"a master cut inside its first record",
         [](const std::string&) {
             TStoreFixture::WriteFile(DataPath("BR1/BR.DAT"), std::string(3 * StoreWidth::BR, 'b'));
             return "L\tBR1/BR.DAT\t100\nE\n";
         }},
        {"an index emptied", [](const std::string&) { return "L\tRA/RA.IDX\t0\nE\n"; }},
        // Links below the store's folder, judged on what is opened.
        {"a folder linked beside its real name",
         [](const std::string&) {
             fs::create_directory_symlink("SE", DataPath("SEL"));
             return "L\tSEL/201.DAT\t0\nE\n";
         }},
        // A cut the index would allow, of a runner appended after the commit: done through
        // a link it would reach what the link leads to.
        {"a runners' folder that is a link",
         [](const std::string&) {
             fs::rename(DataPath("SE"), DataPath("SE.real"));
             fs::create_directory_symlink("SE.real", DataPath("SE"));
             TStoreFixture::AppendRecord(GetSEDatPath(Ketto), MakeSE(Races[1], "01", Ketto).substr(0, StoreWidth::SE));
             return "L\tSE/201.DAT\t" + std::to_string(StoreWidth::SE) + "\nE\n";
         }},
        {"the races' folder a link leading out",
         [](const std::string& outside) {
             const fs::path moved = fs::path(outside).parent_path() / "RA.moved";
             fs::rename(DataPath("RA"), moved);
             fs::create_directory_symlink(moved, DataPath("RA"));
             return "L\tRA/RA.DAT\t0\nE\n";
         }},
        {"the runners a second name of a file outside",
         [](const std::string& outside) {
             TStoreFixture::AppendRecord(GetSEDatPath(Ketto), MakeSE(Races[1], "01", Ketto).substr(0, StoreWidth::SE));
             fs::create_hard_link(GetSEDatPath(Ketto), fs::path(outside).parent_path() / "201.DAT.backup");
             return "L\tSE/201.DAT\t" + std::to_string(StoreWidth::SE) + "\nE\n";
         }},
        {"an index temporary that is a link leading out",
         [](const std::string& outside) {
             fs::create_symlink(outside, DataPath("RA/RA.IDX.tmp"));
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nE\n";
         }},
        {"an index temporary that is a FIFO",
         [](const std::string&) {
             ::mkfifo(DataPath("RA/RA.IDX.tmp").c_str(), 0644);
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nE\n";
         }},
        {"an index in force that is a link to an empty file",
         [](const std::string& outside) {
             const fs::path empty = fs::path(outside).parent_path() / "empty.IDX";
             TStoreFixture::WriteFile(empty.string(), "");
             fs::create_symlink(empty, DataPath("RA/RA.IDX.tmp"));
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nL\tRA/RA.DAT\t0\nE\n";
         }},
        {"an unknown line form", [](const std::string&) { return "X\tRA/RA.DAT\t0\nE\n"; }},
        {"a line of two fields", [](const std::string&) { return "L\tRA/RA.DAT\nE\n"; }},
        {"an empty line", [](const std::string&) { return "\nL\tRA/RA.DAT\t0\nE\n"; }},
        {"no end line", [](const std::string&) { return "L\tRA/RA.DAT\t0\n"; }},
        {"an empty journal", [](const std::string&) { return ""; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStoreFixture fx;
        MakeStore(fx);
        const std::string outside = fx.Folder / "outside.txt";
        TStoreFixture::WriteFile(outside, "the user's own file");
        const std::string journal = TCommitJournal::DefaultPath();
        // Sealed over the store as it stands: refused for what its lines say.
        const std::string text = SealedIfWhole(DataPath(""), c.Journal(outside));
        TStoreFixture::WriteFile(journal, text);
        std::map<std::string, std::string> before = WithoutTemporaries(Snapshot(fx.Folder.Path()));
        before.erase(journal);

        TReadStructure rs;
        EXPECT_EQ(rs.OpenIndexFiles(), -999);
        EXPECT_NE(rs.OpenFailure().find(journal), std::string::npos) << rs.OpenFailure();
        EXPECT_TRUE(fx.LogContains(journal)) << "an error block names the journal";
        EXPECT_EQ(rs.Commit(), -999) << "nothing is committed over a failed open";
        rs.CloseIndexFiles();

        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(TStoreFixture::ReadFile(journal + ".rejected"), text) << "kept aside for inspection";
        std::map<std::string, std::string> after = WithoutTemporaries(Snapshot(fx.Folder.Path()));
        after.erase(journal + ".rejected");
        EXPECT_EQ(after, before) << "the store, its counters and the user's file are as they were";

        fx.Open();
        EXPECT_TRUE(fx.Rs->OpenFailure().empty());
        EXPECT_EQ(fx.Rs->fsRAIdx.Count(), 4);
        EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), RaceRecords());
        EXPECT_GE(fx.Rs->FindRA(Races[3]), 0);
    }
}

// What the commit writes is still obeyed, and its repair is logged at once and listed
// for the one notice: records appended after the commit's sync are cut back to it.
TEST(StoreSideFiles, TheCommitsOwnJournalIsObeyedAndItsRepairTold)
{
    TStoreFixture fx;
    MakeStore(fx);
    const std::string tmp = GetRAIdxPath() + ".tmp";
    TStoreFixture::WriteFile(tmp, TStoreFixture::ReadFile(GetRAIdxPath()));
    TStoreFixture::AppendRecord(GetRADatPath(), MakeRA("202405050505").substr(0, StoreWidth::RA));
    const std::string counts = DataPath("IndexCounts.lst");
    TCommitJournal::Write(TCommitJournal::DefaultPath(),
                          {{GetRAIdxPath(), tmp}, {counts, NextCountsTemporary(DataPath(""))}},
                          {{GetRADatPath(), static_cast<std::int64_t>(4 * StoreWidth::RA)}});
    // The writer names only files of the store.
    EXPECT_THROW(TCommitJournal::Write(TCommitJournal::DefaultPath(), {}, {{fx.Folder / "outside.txt", 0}}),
                 std::invalid_argument);

    TReadStructure rs;
    EXPECT_EQ(rs.OpenIndexFiles(), 0);
    EXPECT_FALSE(fs::exists(TCommitJournal::DefaultPath()));
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), RaceRecords());
    ASSERT_EQ(rs.Repairs().size(), 3u);
    const std::string notice = TStoreCheck::RepairNotice(rs.Repairs());
    for (const std::string& line : rs.Repairs())
        EXPECT_NE(notice.find(line), std::string::npos);
    EXPECT_TRUE(fs::exists(ErrorLog->GetLogFileName())) << "the repair reached the log file at once";
    EXPECT_NE(TStoreFixture::ReadFile(ErrorLog->GetLogFileName()).find("cut back"), std::string::npos);
    rs.CloseIndexFiles();
}

// A journal whose step fails (its rename cannot be made durable) stops the open and
// stays for the next one: the close that follows neither writes the counters and counts
// empty nor puts its own commit's journal over it.
TEST(StoreSideFiles, ACloseAfterAFailedOpenWritesNothing)
{
    TStoreFixture fx;
    MakeStore(fx);
    const std::string journal = TCommitJournal::DefaultPath();
    const std::string tmp = GetRAIdxPath() + ".tmp";
    TStoreFixture::WriteFile(tmp, TStoreFixture::ReadFile(GetRAIdxPath()));
    const std::string text = SealedJournal(DataPath(""), "R\tRA/RA.IDX.tmp\tRA/RA.IDX\n");
    TStoreFixture::WriteFile(journal, text);
    // The renames are done when their folders' sync fails: the store stands as the journal
    // leaves it, and the journal stays to make it durable.
    std::map<std::string, std::string> before = Snapshot(fx.Folder.Path());
    before.erase(tmp);
    before[DataPath("IndexCounts.lst")] = before[DataPath("IndexCounts.lst.tmp")];
    before.erase(DataPath("IndexCounts.lst.tmp"));

    TReadStructure rs;
    {
        const std::string folder = fs::path(GetRAIdxPath()).parent_path().string();
        TScopedSyncFailure failure([&](const std::string& name) { return name == folder; });
        EXPECT_EQ(rs.OpenIndexFiles(), -999);
    }
    EXPECT_FALSE(rs.OpenFailure().empty());
    EXPECT_EQ(rs.CloseIndexFiles(), 0);
    EXPECT_EQ(Snapshot(fx.Folder.Path()), before);
    EXPECT_EQ(TStoreFixture::ReadFile(journal), text);
    for (const std::string& counter : {GetSEMaxRowIdxPath(), DataPath("IndexCounts.lst")})
        EXPECT_FALSE(TStoreFixture::ReadFile(counter).empty()) << counter;
}

// Before an import: without a readable counts file nothing is cut; a kind whose index
// and data disagree is rebuilt from its data, one record per key, the newer kept. The
// records are compared as multisets against the store's own.
TEST(StoreSideFiles, WithoutReadableCountsTheCheckRebuildsAndCutsNothing)
{
    struct TCase
    {
        const char* Name;
        std::string Counts;  // empty: no counts file
        bool Appended;       // an uncommitted append of a known race, newer
        std::size_t Repairs; // lines the open lists
    } cases[] = {
        {"no counts file and the index cut to half", {}, false, 0},
        {"a count beyond 2^63 and the index cut to half", "UM 0\nRA 99999999999999999999\n", false, 1},
        {"a count that is not a number", "RA 4x\n", false, 1},
        {"a line naming no index", "RA 4\nXX 1\n", false, 1},
        {"no counts file and an uncommitted newer append", {}, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStoreFixture fx;
        TConfig config;
        Config = &config;
        MakeStore(fx);
        const std::string counts = DataPath("IndexCounts.lst");
        if (c.Counts.empty())
            fs::remove(counts);
        else
            TStoreFixture::WriteFile(counts, c.Counts);
        std::vector<std::string> expected = RaceRecords();
        if (c.Appended) {
            TStoreFixture::AppendRecord(GetRADatPath(), MakeRA(Races[1], '1', "20240301").substr(0, StoreWidth::RA));
            expected = RaceRecords({"20240101", "20240301"});
        } else {
            const std::string idx = TStoreFixture::ReadFile(GetRAIdxPath());
            TStoreFixture::WriteFile(GetRAIdxPath(), idx.substr(0, 2 * IdxLayout::RA.Width));
        }

        fx.Open();
        EXPECT_EQ(fx.Rs->Repairs().size(), c.Repairs);
        const TStoreCheck::TResult r = TStoreCheck::Run(*fx.Rs, {});
        EXPECT_EQ(r.Flagged, std::vector<std::string>{"RA"});
        EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA).size(), c.Appended ? 5u : 4u)
            << "nothing cut";
        EXPECT_TRUE(fs::exists(ErrorLog->GetLogFileName())) << "the flag reached the log file at once";

        sorttest::TTestHooks h;
        TMakeIndex mi(fx.Rs.get());
        EXPECT_EQ(mi.RebuildIndexes(h.hooks, TSortView(), true), 0);
        EXPECT_FALSE(config.RAImportFlg);
        EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), expected);
        EXPECT_EQ(fx.Rs->fsRAIdx.Count(), 4);
        for (const std::string& race : Races)
            EXPECT_GE(fx.Rs->FindRA(race), 0) << race;
        fx.Rs->CloseIndexFiles();
        fx.Rs.reset();
        Config = nullptr;
    }
}

// What a rename puts in place is the file the roll-forward judged: a temporary swapped
// for another after the judgement stops the roll-forward before the rename, the journal
// kept; the next open judges what stands there now, and refuses it.
TEST(StoreSideFiles, ATemporarySwappedAfterItWasJudgedIsNeverPutInPlace)
{
    TStoreFixture fx;
    MakeStore(fx);
    const std::string index = GetRAIdxPath(), tmp = index + ".tmp";
    const std::string entries = TStoreFixture::ReadFile(index);
    std::string reversed;
    for (std::size_t at = entries.size(); at >= IdxLayout::RA.Width; at -= IdxLayout::RA.Width)
        reversed += entries.substr(at - IdxLayout::RA.Width, IdxLayout::RA.Width);
    TStoreFixture::WriteFile(tmp, entries);
    const std::string journal = TCommitJournal::DefaultPath();
    const std::string text = SealedJournal(DataPath(""), "R\tRA/RA.IDX.tmp\tRA/RA.IDX\n");
    TStoreFixture::WriteFile(journal, text);
    int swaps = 0;
    TCommitJournal::SetBeforeRenameForTesting([&](const std::string& file) {
        if (file != index) return;
        ++swaps;
        TStoreFixture::WriteFile(tmp + ".other", reversed);
        fs::rename(tmp + ".other", tmp);
    });
    {
        TReadStructure rs;
        EXPECT_EQ(rs.OpenIndexFiles(), -999);
        EXPECT_NE(rs.OpenFailure().find("not the file judged"), std::string::npos) << rs.OpenFailure();
        EXPECT_NE(rs.OpenFailure().find("journal kept"), std::string::npos) << rs.OpenFailure();
        rs.CloseIndexFiles();
    }
    TCommitJournal::SetBeforeRenameForTesting({});
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(TStoreFixture::ReadFile(index), entries) << "the swapped file is not in place";
    EXPECT_EQ(TStoreFixture::ReadFile(journal), text);

    fx.Open();
    EXPECT_NE(fx.Rs->OpenFailure().find("is out of key order"), std::string::npos) << fx.Rs->OpenFailure();
    EXPECT_TRUE(fs::exists(tmp + ".rejected"));
    EXPECT_FALSE(fs::exists(DataPath("IndexCounts.lst.tmp")));
    fx.Open();
    EXPECT_TRUE(fx.Rs->OpenFailure().empty()) << fx.Rs->OpenFailure();
    EXPECT_EQ(TStoreFixture::ReadFile(index), entries);
    for (const std::string& race : Races)
        EXPECT_GE(fx.Rs->FindRA(race), 0) << race;
}

// The check before an import looks at the order of every index's keys and at the dam
// indexes' counts: an index changed behind the store's back is rebuilt, never trusted.
TEST(StoreSideFiles, TheCheckRebuildsAnIndexOutOfKeyOrder)
{
    TStoreFixture fx;
    TConfig config;
    Config = &config;
    MakeStore(fx);
    std::string entries = TStoreFixture::ReadFile(GetRAIdxPath());
    // The second and third races' entries swapped: every entry still names its row.
    const std::size_t w = IdxLayout::RA.Width;
    std::swap_ranges(entries.begin() + w, entries.begin() + 2 * w, entries.begin() + 2 * w);
    TStoreFixture::WriteFile(GetRAIdxPath(), entries);
    fx.Open();
    const TStoreCheck::TResult r = TStoreCheck::Run(*fx.Rs, {});
    EXPECT_EQ(r.Flagged, std::vector<std::string>{"RA"});
    ASSERT_FALSE(r.Log.empty());
    EXPECT_NE(r.Log[0].find("entry 3 (" + Races[1] + ") is out of key order"), std::string::npos) << r.Log[0];
    sorttest::TTestHooks h;
    TMakeIndex mi(fx.Rs.get());
    EXPECT_EQ(mi.RebuildIndexes(h.hooks, TSortView(), true), 0);
    for (const std::string& race : Races)
        EXPECT_GE(fx.Rs->FindRA(race), 0) << race;
    EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), RaceRecords());
    fx.Rs->CloseIndexFiles();
    fx.Rs.reset();
    Config = nullptr;
}
