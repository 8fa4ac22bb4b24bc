#include <filesystem>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "frame/FormMain.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "store/StoreLayout.h"
#include "support/FileBytes.h"
#include "support/PlantedTemporaries.h"
#include "support/RecordBuilder.h"
#include "support/SealedJournal.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace fs = std::filesystem;

namespace {

// The file's content replaced, its folder made first.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

struct StoreRepairNoticeTest : testing::Test
{
    TTempProgramFolder folder;
    TBoxRecorder recorder;
    TMainWindowFixture fixture{TDataServicePresence::Present, TDataServicePresence::Present};

    // Two races committed, then a third appended that no commit took.
    void MakeStore()
    {
        const std::string ra1 = MakeRA("202405050501").substr(0, StoreWidth::RA);
        const std::string ra2 = MakeRA("202405050502").substr(0, StoreWidth::RA);
        WriteBytes(GetRADatPath(), ra1 + ra2 + MakeRA("202405050503").substr(0, StoreWidth::RA));
        WriteBytes(GetRAIdxPath(), "20240505050100000000\r\n"
                                   "20240505050200000001\r\n");
        WriteBytes(GetProgramFolder() + "/Data/IndexCounts.lst", "RA 2\n");
    }
};

} // namespace

// HOOFVIEW's start-up finishes a commit its journal names and says what it repaired in
// one box; the repair is in the log file at once.
TEST_F(StoreRepairNoticeTest, StartUpTellsTheRepairsOfTheJournalInOneBox)
{
    MakeStore();
    WriteBytes(TCommitJournal::DefaultPath(),
               SealedJournal(fs::path(GetProgramFolder()) / "Data",
                             "L\tRA/RA.DAT\t" + std::to_string(2 * StoreWidth::RA) + "\n"));
    {
        TfrmMain window;
        ASSERT_EQ(recorder.Boxes.size(), 1u);
        EXPECT_TRUE(recorder.Boxes[0].contains(QStringLiteral("修復")));
        EXPECT_TRUE(recorder.Boxes[0].contains(QString::fromStdString(GetRADatPath() + " cut back")));
        ASSERT_NE(ErrorLog, nullptr);
        EXPECT_TRUE(fs::exists(ErrorLog->GetLogFileName()));
        EXPECT_EQ(window.ReadStructure->FindRA("202405050502"), 1);
        window.close();
    }
    EXPECT_EQ(fs::file_size(GetRADatPath()), 2 * StoreWidth::RA);
    EXPECT_FALSE(fs::exists(TCommitJournal::DefaultPath()));
}

// A journal that is not obeyed: the start-up says so naming it, the store is left and
// the close writes nothing of it. Among them lines of the commit's own form that name
// one store file for another, or a file a commit never cuts.
TEST_F(StoreRepairNoticeTest, StartUpShowsAJournalNotObeyedAndTheCloseWritesNothing)
{
    const std::string runner = MakeSE("202405050501", "01", "2019104321").substr(0, StoreWidth::SE);
    const std::string journals[] = {
        "L\tRA/RA.DAT\tabc\nE\n", "R\tSE/201.DAT\tRA/RA.DAT\nE\n", "R\tRA/RA.DAT\tRA/RA.IDX\nE\n",
        "L\tRA/RA.IDX\t0\nE\n",   "L\tSE/201.DAT\t0\nE\n",
    };
    for (const std::string& text : journals) {
        SCOPED_TRACE(text);
        fs::remove_all(fs::path(GetProgramFolder()) / "Data");
        MakeStore();
        const std::string counter = GetSEMaxRowIdxPath();
        WriteBytes(counter, "20100000001\r\n");
        WriteBytes(GetSEDatPath("2019104321"), runner);
        // Indexed and counted as a commit leaves it.
        WriteBytes(GetSEIdxPath(), "201910432120240505050101"
                                   "201"
                                   "00000000\r\n");
        WriteBytes(GetProgramFolder() + "/Data/IndexCounts.lst", "RA 2\nSE 1\n");
        const std::string journal = TCommitJournal::DefaultPath();
        const std::string sealed = SealedIfWhole(fs::path(GetProgramFolder()) / "Data", text);
        WriteBytes(journal, sealed);
        recorder.Boxes.clear();
        {
            TfrmMain window;
            ASSERT_EQ(recorder.Boxes.size(), 1u);
            EXPECT_TRUE(recorder.Boxes[0].contains(QString::fromStdString(journal)));
            EXPECT_TRUE(recorder.Boxes[0].contains(QStringLiteral("not obeyed"))) << recorder.Boxes[0].toStdString();
            EXPECT_FALSE(window.ReadStructure->OpenFailure().empty());
            window.close();
        }
        EXPECT_EQ(fs::file_size(GetRADatPath()), 3 * StoreWidth::RA);
        EXPECT_EQ(fs::file_size(GetRAIdxPath()), 2 * IdxLayout::RA.Width);
        EXPECT_EQ(ReadFileBytes(GetSEDatPath("2019104321")), runner);
        EXPECT_EQ(ReadFileBytes(counter), "20100000001\r\n");
        EXPECT_EQ(ReadFileBytes(journal + ".rejected"), sealed);
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A length the committed sources cannot vouch for (here the race index gone, the counts
// still naming its races) is no licence to cut: the start-up keeps every race, says so,
// and leaves the races to the rebuild.
TEST_F(StoreRepairNoticeTest, StartUpCutsNothingALengthNoIndexVouchesFor)
{
    MakeStore();
    fs::remove(GetRAIdxPath());
    WriteBytes(TCommitJournal::DefaultPath(),
               SealedJournal(fs::path(GetProgramFolder()) / "Data", "L\tRA/RA.DAT\t0\n"));
    {
        TfrmMain window;
        ASSERT_EQ(recorder.Boxes.size(), 1u);
        EXPECT_TRUE(recorder.Boxes[0].contains(QStringLiteral("not cut to 0 bytes")))
            << recorder.Boxes[0].toStdString();
        EXPECT_TRUE(window.ReadStructure->OpenFailure().empty());
        EXPECT_TRUE(GetImportFlag("RA"));
        window.close();
    }
    EXPECT_EQ(fs::file_size(GetRADatPath()), 3 * StoreWidth::RA);
    EXPECT_FALSE(fs::exists(TCommitJournal::DefaultPath()));
}

// What stands at a temporary's name when the program starts never came into force: a
// plain file goes, anything else is set aside whole (never removed, nor what a link leads
// to), and the start's box says which; the store opens as it was.
TEST_F(StoreRepairNoticeTest, StartUpSetsAsideWhatStandsAtATemporarysName)
{
    namespace pt = PlantedTemporaries;
    const fs::path program = GetProgramFolder();
    QTemporaryDir user;
    const fs::path outside = fs::path(user.path().toStdString()) / "own";
    for (const pt::TCase& c : pt::Cases()) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(program / "Data");
        fs::remove_all(outside);
        pt::MakeStore(program, outside);
        const auto store = pt::Tree(program / "Data");
        c.Plant(program / pt::Temporary, outside);
        recorder.Boxes.clear();
        std::string told;
        {
            TfrmMain window;
            ASSERT_EQ(recorder.Boxes.size(), 1u);
            told = recorder.Boxes[0].toStdString();
            EXPECT_TRUE(recorder.Boxes[0].contains(QStringLiteral("修復"))) << told;
            EXPECT_TRUE(window.ReadStructure->OpenFailure().empty()) << window.ReadStructure->OpenFailure();
            window.close();
        }
        pt::ExpectSetAsideAndTold(c, program / pt::Temporary, program, outside, store, told);
    }
}
