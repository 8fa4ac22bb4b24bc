#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "foundation/UnitGeneral.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"
#include "support/SideFileShapes.h"

namespace fs = std::filesystem;
using namespace SideFileShapes;

// A side file of the store that is not a regular file (a folder, a FIFO, a device, a
// link) is never read, waited on or written through: it is set aside, told, and the
// store goes on as without it, every record kept.

namespace {

const std::string Races[] = {"202405050501", "202405050502", "202405050503"};
const std::string Ketto = "2019104321";
const std::string Outside = "the user's own file";

std::string Ra(const std::string& race)
{
    return MakeRA(race).substr(0, StoreWidth::RA);
}

std::string Se(const std::string& race)
{
    return MakeSE(race, "07", Ketto).substr(0, StoreWidth::SE);
}

// Adds a race and its runner and commits.
int AddRace(TReadStructure& rs, const std::string& race)
{
    TDataFileWriter& dat = rs.DataFiles.Get(GetRADatPath(), StoreWidth::RA);
    if (rs.SetIndexRA(Ra(race), dat.Count()) != 1) return -1;
    dat.Append(Ra(race).data(), StoreWidth::RA);
    if (rs.SetIndexSE(Se(race)) != 1) return -1;
    rs.DataFiles.Get(GetSEDatPath(Ketto), StoreWidth::SE).Append(Se(race).data(), StoreWidth::SE);
    return rs.Commit();
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(SideFileShape, ASideFileThatIsNoFileIsSetAsideUnreadAndTheOpenGoesOn)
{
    struct TCase
    {
        const char* Name;
        std::string (*Path)();
        bool OpenFails; // a journal not obeyed fails the open, as a foreign one does
    } files[] = {
        {"the commit journal", [] { return TCommitJournal::DefaultPath(); }, true},
        {"the counts file", [] { return GetProgramFolder() + "/Data/IndexCounts.lst"; }, false},
        {"the runners' row counters", [] { return GetSEMaxRowIdxPath(); }, false},
    };
    for (const TCase& file : files) {
        for (const TShape& shape : Shapes()) {
            SCOPED_TRACE(std::string(file.Name) + " as " + shape.Name);
            TStoreFixture fx;
            ASSERT_EQ(AddRace(*fx.Rs, Races[0]), 0);
            ASSERT_EQ(AddRace(*fx.Rs, Races[1]), 0);
            fx.Rs->CloseIndexFiles();
            fx.Rs.reset();
            const std::string path = file.Path();
            const std::string outside = fx.Folder / "outside.txt";
            TStoreFixture::WriteFile(outside, Outside);
            fs::remove(path);
            shape.Make(path, outside);
            ASSERT_TRUE(Exists(path));

            {
                TFifoWatch watch(path);
                TReadStructure rs;
                const int opened = rs.OpenIndexFiles();
                EXPECT_EQ(opened, file.OpenFails ? -999 : 0);
                const std::string told = file.OpenFails ? rs.OpenFailure() : TStoreCheck::RepairNotice(rs.Repairs());
                EXPECT_NE(told.find(path + (file.OpenFails ? " not obeyed" : " is")), std::string::npos) << told;
                EXPECT_NE(told.find("not a file"), std::string::npos) << told;
                EXPECT_NE(told.find(path + ".rejected"), std::string::npos) << "told where it was put: " << told;
                EXPECT_TRUE(fx.LogContains(path)) << "an error block names it";
                EXPECT_TRUE(fs::exists(ErrorLog->GetLogFileName())) << "it reached the log file at once";
                // The run goes on: a commit of a new race is made whole.
                if (opened == 0) {
                    EXPECT_EQ(AddRace(rs, Races[2]), 0);
                }
                rs.CloseIndexFiles();
                EXPECT_EQ(watch.Touched(), "") << "the FIFO is never waited on, read or written";
            }
            EXPECT_TRUE(Exists(path + ".rejected")) << "set aside as it was";
            EXPECT_FALSE(Exists(path) && !IsRegular(path)) << "nothing but a file of the store in its place";
            EXPECT_EQ(TStoreFixture::ReadFile(outside), Outside) << "nothing written through a link";

            // The next start finds a store with every record, told nothing more.
            fx.Open();
            EXPECT_EQ(fx.Rs->OpenFailure(), "");
            EXPECT_TRUE(fx.Rs->Repairs().empty()) << TStoreCheck::RepairNotice(fx.Rs->Repairs());
            const std::size_t races = file.OpenFails ? 2 : 3;
            std::vector<std::string> ra, se;
            for (std::size_t i = 0; i < races; ++i) {
                ra.push_back(Ra(Races[i]));
                se.push_back(Se(Races[i]));
                EXPECT_GE(fx.Rs->FindRA(Races[i]), 0) << Races[i];
            }
            EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), Sorted(ra));
            EXPECT_EQ(TStoreFixture::SortedRecords(GetSEDatPath(Ketto), StoreWidth::SE), Sorted(se));
            EXPECT_EQ(fx.Rs->fsRAIdx.Count(), static_cast<std::int64_t>(races));
            EXPECT_EQ(fx.Rs->fsSEIdx.Count(), static_cast<std::int64_t>(races));
            EXPECT_TRUE(TStoreCheck::Run(*fx.Rs, {}).Log.empty()) << "the check before an import finds nothing";
        }
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// A rewrite's temporary file is created new: what a cut-off run (or anyone) left at its
// name is never written through, and a folder in the target's place is set aside
// rather than failing every commit.
TEST(SideFileShape, ARewriteNeverWritesThroughWhatStandsAtItsTemporaryName)
{
    for (const TShape& shape : Shapes()) {
        SCOPED_TRACE(shape.Name);
        TStoreFixture fx;
        const std::string outside = fx.Folder / "outside.txt";
        TStoreFixture::WriteFile(outside, Outside);
        const std::string target = GetProgramFolder() + "/Temp/Some.dat";
        for (const std::string& in : {target + ".tmp", target}) {
            SCOPED_TRACE(in == target ? "at the target" : "at the temporary");
            fs::remove_all(target + ".tmp");
            fs::remove_all(target);
            shape.Make(in, outside);
            TFifoWatch watch(in);
            EXPECT_NO_THROW(WriteFileDurably(target, "new bytes"));
            EXPECT_TRUE(IsRegular(target));
            EXPECT_EQ(TStoreFixture::ReadFile(target), "new bytes");
            EXPECT_FALSE(Exists(target + ".tmp"));
            EXPECT_EQ(TStoreFixture::ReadFile(outside), Outside);
            EXPECT_EQ(watch.Touched(), "");
        }
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

namespace {

std::string WaitChannelZero(const std::string&)
{
    return "0";
}
std::string WaitChannelUnreadable(const std::string&)
{
    return {};
}

// The kernel's way of telling wait channels, put in while in scope.
struct TKernelWaitChannels
{
    explicit TKernelWaitChannels(TWaitChannelReader reader) : Saved(WaitChannelReader())
    {
        WaitChannelReader() = reader;
    }
    ~TKernelWaitChannels() { WaitChannelReader() = Saved; }
    TWaitChannelReader Saved;
};

bool HasFifo(const std::vector<TShape>& shapes)
{
    return std::any_of(shapes.begin(), shapes.end(), [](const TShape& s) { return s.Make == MakeFifo; });
}

} // namespace

// The watch sees an open that waits on its FIFO, frees it and says so. On a kernel that tells
// no wait channel (one that reads "0", one that cannot be read) it says it cannot see: no
// FIFO is among the shapes tried, and a watch made anyway fails its test with the reason
// rather than let the code wait.
TEST(FifoWatch, SeesAnOpenThatWaitsOrSaysItCannot)
{
    const struct
    {
        const char* Kernel;
        TWaitChannelReader Reader;
    } kernels[] = {{"this one", ReadWaitChannel},
                   {"wait channels read 0", WaitChannelZero},
                   {"wait channels unreadable", WaitChannelUnreadable}};
    for (const auto& k : kernels) {
        SCOPED_TRACE(k.Kernel);
        TKernelWaitChannels kernel(k.Reader);
        TStoreFixture fx;
        const std::string fifo = fx.Folder / "watched";
        MakeFifo(fifo, "");
        TFifoWatch watch(fifo);
        if (k.Reader != ReadWaitChannel) {
            EXPECT_NE(FifoWaitsUnseen(), "");
            EXPECT_EQ(watch.Unseen(), FifoWaitsUnseen());
            EXPECT_EQ(watch.Touched(), FifoWaitsUnseen());
            EXPECT_FALSE(HasFifo(Shapes()));
            continue;
        }
        if (!watch.Unseen().empty()) continue; // this kernel is itself one of the others
        EXPECT_TRUE(HasFifo(Shapes()));
        EXPECT_EQ(watch.Touched(), "");
        std::thread waiter([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
        waiter.join(); // freed by the watch
        EXPECT_EQ(watch.Touched(), "a thread waited to open it");
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// An open the watch cannot see (in a process it was not told of) is freed by its watchdog
// once the watch has been on for its time, and the test is told.
TEST(FifoWatch, AWaitItCannotSeeIsFreedByItsWatchdog)
{
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
    const int saved = TFifoWatch::WatchdogSeconds();
    TFifoWatch::WatchdogSeconds() = 1;
    TStoreFixture fx;
    const std::string fifo = fx.Folder / "watched";
    MakeFifo(fifo, "");
    {
        TFifoWatch watch(fifo);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the open went on";
        EXPECT_NE(watch.Touched().find("its watchdog opened the FIFO's other end"), std::string::npos)
            << watch.Touched();
    }
    TFifoWatch::WatchdogSeconds() = saved;
}
