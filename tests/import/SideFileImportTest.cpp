#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include "foundation/ClassConfig.h"
#include "import/ClassGatewayCommon.h"
#include "import/JVLinkTestSupport.h"
#include "platform/IniFile.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"
#include "support/SideFileShapes.h"

namespace fs = std::filesystem;
using namespace SideFileShapes;
using SampleStore::Tool;

// The side files an import reads back (journal, counts, counters, refuges, the list
// stamp), met damaged or not as files, through the import tool as a user runs it: the
// import neither stops for good nor hangs, the user is told, and no record is lost.

namespace {

// A day of both services set up, made once per test program; empty when the tools
// are not built or a step failed.
struct TBaseStore
{
    TBaseStore()
    {
        if (!SampleStore::ToolsBuilt()) return;
        Root = fs::temp_directory_path() / ("hoof-side-files-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(Root);
        const QString feed = QString::fromStdString((Root / "feed").string());
        const QString store = QString::fromStdString((Root / "store").string());
        Ready = SampleStore::RunTool("hoofgen", {"--date", "20240106", "--days", "1", "--out", feed});
        for (const char* service : {"central", "local"})
            Ready = Ready && SampleStore::RunTool("hoofimport", {"--program-folder", store, "--feed", feed, "--service",
                                                                 service, "--setup"});
    }
    ~TBaseStore()
    {
        std::error_code ec;
        if (!Root.empty()) fs::remove_all(Root, ec);
    }
    fs::path Root;
    bool Ready = false;
};

const TBaseStore& Base()
{
    static const TBaseStore base;
    return base;
}

struct TRun
{
    bool Ended = false; // ended by itself within the time (not hung)
    int Exit = -1;
    std::string Err;
};

// The import tool over a copy of the base store, again with the base's feed; a FIFO watch
// given watches the tool's threads too.
TRun Import(const fs::path& store, const char* service, TFifoWatch* watch = nullptr)
{
    QProcess p;
    p.start(QString::fromStdString(Tool("hoofimport")),
            {"--program-folder", QString::fromStdString(store.string()), "--feed",
             QString::fromStdString((Base().Root / "feed").string()), "--service", service});
    if (watch && p.processId() > 0) watch->Include(static_cast<pid_t>(p.processId()));
    TRun run;
    run.Ended = p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit;
    if (!run.Ended) {
        p.kill();
        p.waitForFinished();
    }
    run.Exit = p.exitCode();
    run.Err = p.readAllStandardError().toStdString();
    return run;
}

// Every record of the store's data files, sorted: the store as a multiset of records.
std::vector<std::string> Records(const fs::path& store)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(store / "Data")) {
        if (!e.is_regular_file() || e.is_symlink() || e.path().extension() != ".DAT") continue;
        const std::string kind = e.path().parent_path().filename().string();
        const std::size_t width = kind == "SK1" ? SankuRecordLength : FeedRecordLength(kind.substr(0, 2));
        if (width == 0) continue;
        const std::string bytes = TStoreFixture::ReadFile(e.path().string());
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            out.push_back(e.path().filename().string() + ":" + bytes.substr(at, width));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string LogText(const fs::path& store)
{
    std::string text;
    if (fs::exists(store / "Log"))
        for (const auto& e : fs::directory_iterator(store / "Log"))
            text += TStoreFixture::ReadFile(e.path().string());
    return text;
}

struct TCase
{
    fs::path Store;
    TCase(const std::string& name)
    {
        Store = Base().Root / ("case-" + name);
        fs::remove_all(Store);
        fs::copy(Base().Root / "store", Store, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(Store / "Log");
    }
    ~TCase()
    {
        std::error_code ec;
        fs::remove_all(Store, ec);
    }
};

} // namespace

// Each side file an import reads, in each shape that is no file: set aside (never read,
// waited on or written through), told on standard error (the boxes of the windows) and
// in Log/, the import goes on as without it (a journal fails its run, as a foreign
// journal does, and the next run goes on), and every record of the store stays.
TEST(SideFileImport, NoSideFileInTheShapeOfAnotherThingStopsOrHangsAnImport)
{
    if (!Base().Ready) GTEST_SKIP() << "the tools are not built";
    const struct
    {
        const char* Rel;
        const char* Service;
        bool Fails; // this run fails (told), the next goes on
    } files[] = {
        {"Data/Commit.jnl", "central", true},        {"Data/IndexCounts.lst", "central", false},
        {"Data/SE/SEMaxRow.IDX", "central", false},  {"Temp/KettoRefuge.dat", "central", false},
        {"Temp/SaleRefuge.dat", "central", false},   {"Temp/SortRefuge.dat", "central", false},
        {"Temp/ComboLists.stamp", "central", false}, {"Temp/NURefuge.dat", "local", false},
    };
    std::vector<TShape> shapes = Shapes();
    shapes.erase(
        std::remove_if(shapes.begin(), shapes.end(), [](const TShape& s) { return std::string(s.Name) == "a device"; }),
        shapes.end());
    // Each case's store is a copy of the base: the records of one are those of all.
    const std::vector<std::string> before = Records(Base().Root / "store");
    ASSERT_FALSE(before.empty());
    int n = 0;
    for (const auto& file : files) {
        for (const TShape& shape : shapes) {
            SCOPED_TRACE(std::string(file.Rel) + " as " + shape.Name);
            TCase c(std::to_string(++n));
            const std::string path = (c.Store / file.Rel).string();
            const std::string outside = (c.Store.parent_path() / ("outside-" + std::to_string(n))).string();
            TStoreFixture::WriteFile(outside, "the user's own file");
            fs::remove(path);
            shape.Make(path, outside);

            TFifoWatch watch(path);
            const TRun run = Import(c.Store, file.Service, &watch);
            ASSERT_TRUE(run.Ended) << "the import hung";
            EXPECT_EQ(watch.Touched(), "") << "the FIFO is never waited on, read or written";
            EXPECT_EQ(run.Exit, file.Fails ? 1 : 0) << run.Err;
            EXPECT_NE(run.Err.find(path + (file.Fails ? " not obeyed" : " is")), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("not a file"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find(path + ".rejected"), std::string::npos) << run.Err;
            EXPECT_NE(LogText(c.Store).find(path), std::string::npos) << "an error block in Log/";
            EXPECT_TRUE(Exists(path + ".rejected")) << "set aside";
            EXPECT_FALSE(Exists(path) && !IsRegular(path));
            EXPECT_EQ(TStoreFixture::ReadFile(outside), "the user's own file");
            EXPECT_EQ(Records(c.Store), before) << "every record stays";
            if (file.Fails) {
                const TRun next = Import(c.Store, file.Service);
                EXPECT_TRUE(next.Ended);
                EXPECT_EQ(next.Exit, 0) << next.Err;
                EXPECT_EQ(Records(c.Store), before);
            }
        }
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// Refuge lines are checked as feed records are before they are used: a sale line with a
// real pedigree number and garbled content, lines of the wrong length or with control
// characters, a pedigree number with more after it. Each is dropped, told in the notice
// and in Log/, and the offspring records stay as they were.
TEST(SideFileImport, DamagedRefugeLinesAreDroppedToldAndNeverWritten)
{
    if (!Base().Ready) GTEST_SKIP() << "the tools are not built";
    TCase c("lines");
    // A pedigree number of the store: the first record of an offspring year file.
    std::string ketto;
    for (const auto& e : fs::directory_iterator(c.Store / "Data/SK1"))
        if (e.path().extension() == ".DAT" && ketto.empty())
            ketto = TStoreFixture::ReadFile(e.path().string()).substr(0, 10);
    ASSERT_EQ(ketto.size(), 10u);
    std::string garbled(SankuLayout::MarketLength, '#');
    garbled.replace(0, 2, "HS");
    garbled.replace(11, 10, ketto);
    std::string control = garbled;
    control.replace(21, 177, std::string(177, '0'));
    control.replace(3, 8, "20240106");
    control.replace(41, 4, ketto.substr(0, 4));
    control[60] = '\t';
    TStoreFixture::WriteFile((c.Store / "Temp/SaleRefuge.dat").string(),
                             garbled + "\r\n" + control + "\r\n" + "HS short\r\n");
    TStoreFixture::WriteFile((c.Store / "Temp/KettoRefuge.dat").string(),
                             ketto + "####\r\n" + "12345\r\n" + "abcdefghij\r\n");
    std::string nu(1490, '#');
    nu.replace(0, 2, "NU");
    nu.replace(11, 10, "2120000001");
    TStoreFixture::WriteFile((c.Store / "Temp/NURefuge.dat").string(), nu + "\r\n");
    const std::vector<std::string> before = Records(c.Store);

    const TRun central = Import(c.Store, "central");
    ASSERT_TRUE(central.Ended);
    EXPECT_EQ(central.Exit, 0) << central.Err;
    EXPECT_NE(central.Err.find("3 lines that are no market sale record dropped"), std::string::npos) << central.Err;
    EXPECT_NE(central.Err.find("3 lines that are no pedigree number dropped"), std::string::npos) << central.Err;
    const TRun local = Import(c.Store, "local");
    ASSERT_TRUE(local.Ended);
    EXPECT_EQ(local.Exit, 0) << local.Err;
    EXPECT_NE(local.Err.find("1 line that is no NU record dropped"), std::string::npos) << local.Err;
    const std::string log = LogText(c.Store);
    EXPECT_NE(log.find("damaged line dropped"), std::string::npos);
    EXPECT_NE(log.find("is not an NU record"), std::string::npos);

    EXPECT_EQ(Records(c.Store), before) << "no offspring record took a byte of a dropped line";
    for (const auto& e : fs::directory_iterator(c.Store / "Data/SK1"))
        if (e.path().extension() == ".DAT")
            EXPECT_EQ(TStoreFixture::ReadFile(e.path().string()).find("####"), std::string::npos) << e.path();
    for (const char* refuge : {"Temp/SaleRefuge.dat", "Temp/KettoRefuge.dat", "Temp/NURefuge.dat"})
        EXPECT_FALSE(fs::exists(c.Store / refuge)) << refuge << ": nothing left to redo";
}

// A settings file whose save fails at the end of an import (its sync) makes the run a
// failed one: the log says so, an error block reaches Log/, and the from-time on disk
// stays, so the next import fetches again what it covers.
TEST(SideFileImport, AnImportWhoseSettingsSaveFailsSaysSo)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    TJVLinkFixture fx;
    SetAtomicWriteSyncFailureForTesting(
        [](const std::string& name) { return name.find("hoofview.ini") != std::string::npos; });
    fx.RunSabun();
    SetAtomicWriteSyncFailureForTesting({});
    EXPECT_TRUE(fx.Logged(SettingsNotSavedLine));
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました")) << "the records themselves were saved";
    EXPECT_TRUE(fs::exists(ErrorLog->GetLogFileName()));
    EXPECT_NE(TStoreFixture::ReadFile(ErrorLog->GetLogFileName()).find("設定ファイル"), std::string::npos);
    TConfig saved;
    saved.InstallFolder = fx.Folder.Path();
    saved.LoadConfig();
    EXPECT_NE(saved.strJvFromTime, fx.Cfg.strJvFromTime) << "the from-time was not saved";
    EXPECT_GT(Records(fx.Folder.Path()).size(), 0u);
}

// What a run's refuges needed is told once: a sort refuge that is no file is set aside
// and named in the run's log by one line, not by the refuge's reader and again by the
// import.
TEST(SideFileImport, ARefugeSetAsideIsLoggedOnce)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    TJVLinkFixture fx;
    fs::create_directories(fx.Folder / "Temp/SortRefuge.dat");
    fx.RunSabun();
    const auto told = std::count_if(fx.Lines.begin(), fx.Lines.end(), [](const std::string& line) {
        return line.find("SortRefuge.dat is a folder") != std::string::npos;
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(fx.Warnings.size(), 1u);
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
}
