#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "platform/SingleInstance.h"
#include "store/StoreLock.h"
#include "StoreSnapshot.h"
#include "store/ClassReadStructure.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "support/FileBytes.h"
#include "support/PlantedTemporaries.h"
#include "support/RecordBuilder.h"
#include "support/SealedJournal.h"
#include "support/SideFileShapes.h"
#include "support/TempProgramFolder.h"
#include "updater/FormGetDirectory.h"
#include "updater/FormMain.h"
#include "updater/UnitUpdater.h"

namespace fs = std::filesystem;
using namespace Updater;

namespace {

void Put(const fs::path& path, const std::string& bytes, int mode = 0644)
{
    fs::create_directories(path.parent_path());
    WriteFileBytes(path.string(), bytes);
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

struct TBox
{
    TMsgDlgType Type;
    std::string Text;
};

// A shipment beside the updater, an installation (which is also the program folder,
// so the store can be opened) and the install record, with the boxes recorded.
struct UpdaterTest : testing::Test
{
    QTemporaryDir sourceDir, recordDir;
    TTempProgramFolder installFolder;
    fs::path source = sourceDir.path().toStdString();
    fs::path install = installFolder.Path();
    std::string record = recordDir.path().toStdString() + "/install.ini";
    std::vector<TBox> boxes;
    TScopedMessageBoxInterceptor interceptor{
        [this](TMsgDlgType type, const QString& text, QMessageBox::StandardButtons) {
            boxes.push_back({type, text.toStdString()});
            return QMessageBox::Ok;
        }};
    bool running = false;

    void WriteRecord(const std::string& name, const std::string& location)
    {
        Put(record, std::string("[") + ProductCode + "]\nDisplayName=" + name + "\nInstallLocation=" + location + "\n");
    }
    TfrmMain::THooks Hooks()
    {
        TfrmMain::THooks h;
        h.SourceFolder = source.string();
        h.InstallRecordPath = record;
        h.IsRunning = [this](const std::string&) { return running; };
        return h;
    }
    bool Boxed(const std::string& part) const
    {
        for (const TBox& b : boxes)
            if (b.Text.find(part) != std::string::npos) return true;
        return false;
    }
    // Horse masters and breeding horses below a folder as the store writes them: the
    // records, their indexes (the masters' by dam too) and, in an installation, the
    // committed entry counts (with another kind's, which stays).
    static void Horses(const fs::path& root, int masters, const std::string& first, int breeders, bool counts)
    {
        std::string um, hn;
        std::vector<std::string> byNumber, byDam, breeding;
        for (int i = 0; i < masters; ++i) {
            const std::string number = std::to_string(std::stoll(first) + i);
            const std::string rec = MakeUM(number, "1990000001");
            um += rec;
            byNumber.push_back(MakeIndexEntry(number, i));
            byDam.push_back(MakeIndexEntry(std::string(RecUM::DamBreedingNum.Of(rec)) + number, i));
        }
        for (int i = 0; i < breeders; ++i) {
            const std::string number = std::to_string(1980000001 + i);
            hn += TRecordBuilder("HN").Set(RecHN::BreedingNum, number).Str();
            breeding.push_back(MakeIndexEntry(number, i));
        }
        auto index = [](std::vector<std::string> entries) {
            std::sort(entries.begin(), entries.end());
            std::string bytes;
            for (const std::string& e : entries)
                bytes += e;
            return bytes;
        };
        Put(root / "Data/UM1/UM.DAT", um);
        Put(root / "Data/UM1/UM.IDX", index(byNumber));
        Put(root / "Data/UM1/UM2.IDX", index(byDam));
        if (breeders) {
            Put(root / "Data/HN1/HN.DAT", hn);
            Put(root / "Data/HN1/HN.IDX", index(breeding));
        }
        if (counts)
            Put(root / "Data/IndexCounts.lst",
                "UM " + std::to_string(masters) + "\nRA 0\nHN " + std::to_string(breeders) + "\n");
    }
    // An installed store of five horses and two breeding horses, and a shipment of a new
    // program and three horses (no breeding horses: those files are reset to the blank).
    void OldStoreAndPackage()
    {
        std::error_code ec;
        for (const fs::path& root : {install, source})
            for (const auto& e : fs::directory_iterator(root))
                fs::remove_all(e.path(), ec);
        Put(install / "HOOFVIEW", "old program", 0755);
        Horses(install, 5, "2015100001", 2, true);
        Put(source / "HOOFVIEW", "new program", 0755);
        Horses(source, 3, "2020100001", 0, false);
        WriteRecord("Hoofline", install.string());
    }
    // What the store's check finds wrong, leaving out the blank lines a reset writes on
    // purpose (the store reads them as empty files).
    std::vector<std::string> Problems(TStoreSnapshot* out = nullptr) const
    {
        TStoreSnapshot snap = TakeSnapshot(install.string());
        std::vector<std::string> problems;
        for (const std::string& p : snap.Problems) {
            const std::size_t cut = p.find(" ends in a cut record of 3 bytes");
            if (cut == std::string::npos || ReadFileBytes(p.substr(0, cut)) != BlankLine) problems.push_back(p);
        }
        if (out) *out = std::move(snap);
        return problems;
    }
    // Temporaries, journals and the like left in the installation.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(install)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp") != std::string::npos || name.find(".jnl") != std::string::npos)
                found.push_back(e.path().string());
        }
        return found;
    }
    // The store holds the shipment whole: its three horses, indexed by the check's
    // count, no breeding horse, and no count left of the kinds replaced.
    void ExpectNewStore()
    {
        TStoreSnapshot snap;
        EXPECT_EQ(Problems(&snap), std::vector<std::string>());
        EXPECT_EQ(snap.Items["entries UM"], "3");
        EXPECT_NE(snap.Items["records Data/UM1/UM.DAT"].find(" in 3"), std::string::npos);
        EXPECT_EQ(snap.Items["entries HN"], "0");
        EXPECT_EQ(ReadFileBytes((install / "Data/UM1/UM.DAT").string()),
                  ReadFileBytes((source / "Data/UM1/UM.DAT").string()));
        for (const char* f : {"Data/HN1/HN.DAT", "Data/HN1/HN.IDX", "Data/KijunTime/2000.DAT"})
            EXPECT_EQ(ReadFileBytes((install / f).string()), BlankLine) << f;
        // The old counts are gone; a commit of the store since counts the files anew.
        // The update is a commit of the store: it raises the generation.
        std::string counts = ReadFileBytes((install / "Data/IndexCounts.lst").string());
        EXPECT_EQ(counts.rfind("Commit ", 0), 0u) << counts;
        counts.erase(0, counts.find('\n') + 1);
        EXPECT_TRUE(counts == "RA 0\n" || counts.rfind("UM 3\nUM2 3\nRA 0\n", 0) == 0) << counts;
        EXPECT_EQ(counts.find("HN 2"), std::string::npos) << counts;
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
    // The store as it was before the update: five horses, two breeding horses.
    void ExpectOldStore(const TStoreSnapshot& before)
    {
        TStoreSnapshot snap;
        EXPECT_EQ(Problems(&snap), std::vector<std::string>());
        EXPECT_EQ(snap.Items, before.Items);
        EXPECT_EQ(snap.Items["entries UM"], "5");
        EXPECT_EQ(snap.Items["entries HN"], "2");
        EXPECT_FALSE(fs::exists(install / "Data/KijunTime/2000.DAT"));
    }
    void ClickUpdate(TfrmMain& form)
    {
        form.show();
        ASSERT_TRUE(form.btnUpdate->isEnabled());
        QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    }

    // An installation with its program, library and store, all of the old version.
    void OldInstallation()
    {
        Put(install / "HOOFVIEW", "old program", 0755);
        Put(install / "wagex.dll", "old library");
        for (const char* f : {"Data/UM1/UM.DAT", "Data/UM1/UM.IDX", "Data/UM1/UM2.IDX", "Data/SK1/2000.DAT"})
            Put(install / f, "old store data\r\n");
        Put(install / "Data/RA1/RA.DAT", "kept\r\n");
    }
};

} // namespace

TEST_F(UpdaterTest, NoUpdateFileGivesTheErrorAndADisabledButton)
{
    WriteRecord("Hoofline", install.string());
    TfrmMain form(Hooks());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Hooflineのアップデート"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(boxes[0].Text, "Hoofline アップデータ・エラー\r\n\r\nアップデート・ファイルが存在しません");
    EXPECT_FALSE(form.btnUpdate->isEnabled());
    EXPECT_FALSE(form.chkPg->isEnabled());
    EXPECT_FALSE(form.chkDll->isEnabled());
}

TEST_F(UpdaterTest, OnlyAHooflineRecordWithAnExistingFolderFixesTheInstallFolder)
{
    Put(source / "HOOFVIEW", "new program", 0755);
    struct
    {
        const char* name;
        std::string location;
        std::string shown;
        bool fixed;
    } cases[] = {
        {"Hoofline", install.string() + "/", install.string(), true},
        {"Hoofline", install.string(), install.string(), true},
        {"Hoofline Trial", install.string(), "", false},
        {"Hoofline", (install / "gone").string(), (install / "gone").string(), false},
        {nullptr, "", "", false}, // no record at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location + " " + (c.name ? c.name : "(none)"));
        fs::remove(record);
        if (c.name) WriteRecord(c.name, c.location);
        TfrmMain form(Hooks());
        EXPECT_EQ(form.edtInstallDir->text().toStdString(), c.shown);
        EXPECT_EQ(form.edtInstallDir->isReadOnly(), c.fixed);
        EXPECT_EQ(form.btnInstallDir->isEnabled(), !c.fixed);
        EXPECT_EQ(form.btnUpdate->isEnabled(), c.fixed);
        EXPECT_TRUE(form.chkPg->isChecked());
        EXPECT_FALSE(form.chkDll->isEnabled()); // no library shipped
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdaterTest, ARunningMainProgramIsWarnedOfAndNothingIsCopied)
{
    OldInstallation();
    Put(source / "HOOFVIEW", "new program", 0755);
    WriteRecord("Hoofline", install.string());
    TfrmMain::THooks hooks = Hooks();
    hooks.IsRunning = nullptr; // the real locks
    // The main program of that folder holds its store lock.
    TStoreLock store(install.string());
    ASSERT_EQ(store.TryAcquire(), TLockFile::TResult::Acquired);
    TfrmMain form(hooks);
    EXPECT_TRUE(Boxed("「Hoofline」が起動中です。\r\nアップデートは「Hoofline」を終了させてから行って下さい。"));
    boxes.clear();
    form.btnUpdate->setEnabled(true);
    form.btnUpdateClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtWarning);
    // The click's box names the program's file, as the window's opening box names the product.
    EXPECT_EQ(boxes[0].Text, "「Hoofline」が起動中です。\r\nアップデートは「HOOFVIEW」を終了させてから行って下さい。");
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
    EXPECT_EQ(ReadFileBytes((install / "Data/UM1/UM.DAT").string()), "old store data\r\n");
}

TEST_F(UpdaterTest, AnUpdateReplacesTheProgramAndResetsTheStore)
{
    OldInstallation();
    Put(source / "HOOFVIEW", "new program", 0755);
    const std::string horses = MakeUM("2020100001", "1990000001");
    Put(source / "Data/UM1/UM.DAT", horses);
    WriteRecord("Hoofline", install.string());
    TfrmMain form(Hooks());
    form.show();
    form.btnUpdateClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "ソフトウェアの更新が完了しました");
    EXPECT_FALSE(form.isVisible()); // closed after success
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "new program");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((install / "HOOFVIEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);                                       // still a program
    EXPECT_EQ(ReadFileBytes((install / "wagex.dll").string()), "old library"); // not checked
    for (const std::string& f : ResetList())
        EXPECT_EQ(ReadFileBytes((install / f).string()), f == "Data/UM1/UM.DAT" ? horses : " \r\n") << f;
    EXPECT_EQ(ReadFileBytes((install / "Data/RA1/RA.DAT").string()), "kept\r\n"); // not in the list
    for (const std::string& folder : DataFolders())
        EXPECT_TRUE(fs::is_directory(install / folder)) << folder;
    // No temporary file is left beside the targets.
    for (const auto& e : fs::recursive_directory_iterator(install))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(UpdaterTest, OnlyTheLibraryShippedLeavesTheProgramAndStillResets)
{
    OldInstallation();
    Put(source / "wagex.dll", "new library");
    WriteRecord("Hoofline", install.string());
    TfrmMain form(Hooks());
    EXPECT_FALSE(form.chkPg->isChecked());
    EXPECT_FALSE(form.chkPg->isEnabled());
    EXPECT_TRUE(form.chkDll->isChecked());
    form.btnUpdateClick();
    EXPECT_TRUE(Boxed("ソフトウェアの更新が完了しました"));
    EXPECT_EQ(ReadFileBytes((install / "wagex.dll").string()), "new library");
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
    EXPECT_EQ(ReadFileBytes((install / "Data/UM1/UM2.IDX").string()), " \r\n");
}

TEST_F(UpdaterTest, MissingTargetsAndFailedCopiesAreReported)
{
    Put(source / "HOOFVIEW", "new program", 0755);
    WriteRecord("Hoofline", install.string());
    {
        // The install folder has no program to replace.
        TfrmMain form(Hooks());
        form.btnUpdateClick();
        EXPECT_TRUE(Boxed("指定されたインストールフォルダに以下のファイルが存在しません\r\n\r\nHOOFVIEW"));
        EXPECT_FALSE(form.btnUpdate->isEnabled());
        EXPECT_FALSE(fs::exists(install / "Data/UM1/UM.DAT"));
    }
    boxes.clear();
    OldInstallation();
    // A shipped replacement that cannot be read is a failure, not a completion.
    fs::create_directories(source / "Data/HN1/HN.DAT");
    TfrmMain form(Hooks());
    form.show();
    form.btnUpdateClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(boxes[0].Text.rfind("ソフトウェアの更新に失敗しました\r\n\r\ncannot read ", 0), 0u) << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("Data/HN1/HN.DAT"), std::string::npos) << boxes[0].Text;
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.btnUpdate->isEnabled());
    EXPECT_TRUE(form.UpdateFailed());
    // Checked before anything was touched.
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
}

TEST_F(UpdaterTest, OffspringYearsBeyondTheListAreResetWithTheirIndex)
{
    OldInstallation();
    for (const char* f : {"Data/SK1/2023.DAT", "Data/SK1/2024.DAT", "Data/SK1/SK.IDX", "Data/SK1/notes.txt",
                          "Data/SK1/20245.DAT", "Data/KijunTime/2024.DAT"})
        Put(install / f, "old store data\r\n");
    const std::string foals = MakeSanku("2024100001", "2024");
    Put(source / "Data/SK1/2024.DAT", foals);
    std::string message;
    ASSERT_EQ(RunUpdate(source.string(), install.string(), false, false, &message), TUpdateResult::Done) << message;
    const struct
    {
        const char* File;
        std::string Bytes;
    } expected[] = {
        {"Data/SK1/2000.DAT", " \r\n"},
        {"Data/SK1/2023.DAT", " \r\n"},
        {"Data/SK1/2024.DAT", foals},
        {"Data/SK1/SK.IDX", " \r\n"},
        // Not a year file of the store, and a kind without an index: as they were.
        {"Data/SK1/notes.txt", "old store data\r\n"},
        {"Data/SK1/20245.DAT", "old store data\r\n"},
        {"Data/KijunTime/2024.DAT", "old store data\r\n"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ReadFileBytes((install / e.File).string()), e.Bytes) << e.File;
}

// A shipment that fails its check is refused before the installation is touched: the
// reason names the file, and the store is the one before, by the store's own check.
TEST_F(UpdaterTest, AShipmentFailingItsCheckLeavesTheInstallationAsItWas)
{
    const struct
    {
        const char* Name;
        std::function<void(const fs::path& source, const fs::path& install)> Damage;
        const char* Reason;
    } cases[] = {
        {"a data file not whole records",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/UM1/UM.DAT", ReadFileBytes((s / "Data/UM1/UM.DAT").string()) + "cut");
         },
         "Data/UM1/UM.DAT holds 4830 bytes, not whole records of 1609 bytes"},
        {"an index with a cut entry",
         [](const fs::path& s, const fs::path&) {
             std::string idx = ReadFileBytes((s / "Data/UM1/UM2.IDX").string());
             idx.pop_back();
             Put(s / "Data/UM1/UM2.IDX", idx);
         },
         "Data/UM1/UM2.IDX holds 89 bytes, not whole records of 30 bytes"},
        {"a standard-time year not whole records",
         [](const fs::path& s, const fs::path&) { Put(s / "Data/KijunTime/2000.DAT", std::string(20, '0')); },
         "Data/KijunTime/2000.DAT holds 20 bytes"},
        {"a folder shipped in place of a file",
         [](const fs::path& s, const fs::path&) { fs::create_directories(s / "Data/HN1/HN.DAT"); },
         "Data/HN1/HN.DAT: not a file"},
        // A link is not followed, wherever it leads: what it names may change meanwhile.
        {"a link leading nowhere",
         [](const fs::path& s, const fs::path&) {
             fs::create_directories(s / "Data/BR1");
             fs::create_symlink(s / "gone", s / "Data/BR1/BR.DAT");
         },
         "Data/BR1/BR.DAT: a link"},
        {"a link to a good data file",
         [](const fs::path& s, const fs::path&) {
             fs::rename(s / "Data/UM1/UM.DAT", s / "horses.DAT");
             fs::create_symlink(s / "horses.DAT", s / "Data/UM1/UM.DAT");
         },
         "Data/UM1/UM.DAT: a link"},
        // Shipped indexes and counters that do not agree with the data shipped beside them.
        {"an index naming more horses than the data holds",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/UM1/UM.DAT", ReadFileBytes((s / "Data/UM1/UM.DAT").string()).substr(0, StoreWidth::UM));
         },
         "the shipment's index does not agree with its data: Data/UM1/UM.IDX entry 2 (2020100002) names row 1 of "
         "Data/UM1/UM.DAT, which holds 1 records"},
        {"an index entry leading to another horse's record",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/UM1/UM.IDX",
                 MakeIndexEntry("2020100001", 1) + MakeIndexEntry("2020100002", 0) + MakeIndexEntry("2020100003", 2));
         },
         "Data/UM1/UM.IDX entry 1 (2020100001) names row 1 of Data/UM1/UM.DAT, which holds 2020100002"},
        {"an index out of key order",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/UM1/UM.IDX",
                 MakeIndexEntry("2020100002", 1) + MakeIndexEntry("2020100001", 0) + MakeIndexEntry("2020100003", 2));
         },
         "Data/UM1/UM.IDX entry 2 (2020100001) is out of key order"},
        {"an index leaving a record unreached",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/UM1/UM.IDX", MakeIndexEntry("2020100001", 0) + MakeIndexEntry("2020100003", 2));
         },
         "Data/UM1/UM.IDX holds 2 entries for the 3 records of its data"},
        {"an index shipped without its data",
         [](const fs::path& s, const fs::path&) { Put(s / "Data/HN1/HN.IDX", MakeIndexEntry("1980000001", 0)); },
         "Data/HN1/HN.IDX entry 1 (1980000001) names row 0 of Data/HN1/HN.DAT, which holds 0 records"},
        {"an offspring counter not counting its year file",
         [](const fs::path& s, const fs::path&) {
             Put(s / "Data/SK1/2000.DAT", MakeSanku("2000100001", "2000"));
             Put(s / "Data/SK1/SK.IDX", MakeIndexEntry("20001000012000", 0));
             Put(s / "Data/SK1/SKMaxRow.IDX", "200000000002\r\n");
         },
         "Data/SK1/SKMaxRow.IDX counts 2 records of Data/SK1/2000.DAT, which holds 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OldStoreAndPackage();
        c.Damage(source, install);
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        boxes.clear();
        TfrmMain form(Hooks());
        ClickUpdate(form);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(boxes[0].Text.rfind("ソフトウェアの更新に失敗しました\r\n\r\n", 0), 0u) << boxes[0].Text;
        EXPECT_NE(boxes[0].Text.find(c.Reason), std::string::npos) << boxes[0].Text;
        EXPECT_EQ(boxes[0].Text.find("完了"), std::string::npos) << boxes[0].Text;
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.UpdateFailed());
        EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
        ExpectOldStore(before);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

// Files not shipped are reset to the blank line, shipped ones copied whole, and the
// kinds replaced keep no count of their old files: the store's check before an import
// finds nothing to rebuild and no repair to tell.
TEST_F(UpdaterTest, AnUpdateLeavesAStoreThatChecksClean)
{
    OldStoreAndPackage();
    TfrmMain form(Hooks());
    ClickUpdate(form);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "ソフトウェアの更新が完了しました");
    EXPECT_FALSE(form.UpdateFailed());
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "new program");
    ExpectNewStore();
    TReadStructure store;
    ASSERT_EQ(store.OpenIndexFiles(), 0);
    const TStoreCheck::TResult check = TStoreCheck::Run(store, {});
    EXPECT_EQ(check.Flagged, std::vector<std::string>());
    EXPECT_EQ(check.Log, std::vector<std::string>()) << "the blank lines are no repair to tell";
    EXPECT_GE(store.FindUM("2020100003"), 0);
    EXPECT_EQ(store.FindUM("2015100001"), -1);
    EXPECT_EQ(store.CloseIndexFiles(), 0);
}

namespace {

// The fault a test puts at one step of the update, for the target whose path ends so.
struct TScopedFault
{
    TScopedFault(std::string step, std::string target, TUpdateFault fault)
    {
        SetUpdateFaultForTesting([=](const std::string& s, const std::string& t) {
            const bool hit = s == step && t.size() >= target.size() &&
                             t.compare(t.size() - target.size(), target.size(), target) == 0;
            return hit ? fault : TUpdateFault::None;
        });
    }
    ~TScopedFault() { SetUpdateFaultForTesting(nullptr); }
};

} // namespace

// The next start after a cut-off update: the updater's own (its window opening on the
// installation) or the main program's (the store opened).
enum class TNextStart
{
    Updater,
    Store
};

void NextStart(UpdaterTest& t, TNextStart start)
{
    if (start == TNextStart::Store) {
        TReadStructure store;
        EXPECT_EQ(store.OpenIndexFiles(), 0);
        EXPECT_EQ(store.CloseIndexFiles(), 0);
        return;
    }
    t.boxes.clear();
    TfrmMain form(t.Hooks());
    ASSERT_EQ(t.boxes.size(), 1u);
    EXPECT_EQ(t.boxes[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(t.boxes[0].Text.rfind("前回中断された更新を処理しました", 0), 0u) << t.boxes[0].Text;
    EXPECT_TRUE(form.btnUpdate->isEnabled());
}

// A kill anywhere in the replacement leaves, at the next start, the old store whole
// (killed before the journal: its temporaries go) or the new one
// whole (the journal rolled forward), by the store's own check.
TEST_F(UpdaterTest, AKilledUpdateIsUndoneOrFinishedAtTheNextStart)
{
    const struct
    {
        const char* Step;
        const char* Target;
        TNextStart Start;
        bool New;
    } cases[] = {
        {"write", "Data/HN1/HN.DAT", TNextStart::Updater, false},
        {"write", "Data/IndexCounts.lst", TNextStart::Updater, false},
        {"rename", "Data/HN1/HN.DAT", TNextStart::Store, true},
        {"rename", "Data/UM1/UM.IDX", TNextStart::Updater, true},
        {"rename", "Data/IndexCounts.lst", TNextStart::Store, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + " " + c.Target);
        OldStoreAndPackage();
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        {
            TScopedFault kill(c.Step, c.Target, TUpdateFault::Kill);
            EXPECT_EQ(RunUpdate(source.string(), install.string(), false, false), TUpdateResult::Failed);
        }
        EXPECT_EQ(fs::exists(install / "Data/Commit.jnl"), c.New);
        EXPECT_FALSE(Leftovers().empty());
        // A program copy cut off before its rename.
        if (c.Start == TNextStart::Updater) Put(install / "HOOFVIEW.tmp", "half a program");
        if (std::string(c.Target) == "Data/UM1/UM.IDX")
            EXPECT_FALSE(Problems().empty()); // half replaced until the journal is rolled forward
        NextStart(*this, c.Start);
        if (c.New) {
            ExpectNewStore();
        } else {
            ExpectOldStore(before);
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
        }
    }
}

// A rename or a sync that fails stops the update with its reason shown: before the
// journal nothing of the store is replaced; after it the next start finishes the
// replacement. Never a completion.
TEST_F(UpdaterTest, AFailedReplacementIsReportedAndNeverLeftHalfDone)
{
    const struct
    {
        const char* Step;
        const char* Target;
        TNextStart Start;
        bool New;
        const char* Reason;
    } cases[] = {
        {"rename", "Data/UM1/UM.IDX", TNextStart::Updater, true, "cannot replace "},
        {"rename", "Data/HN1/HN.DAT", TNextStart::Store, true, "cannot replace "},
        {"sync", "Data/UM1/UM.IDX.tmp", TNextStart::Updater, false, "cannot "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + " " + c.Target);
        OldStoreAndPackage();
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        boxes.clear();
        {
            TfrmMain form(Hooks());
            const std::string target = (install / c.Target).string();
            TScopedFault fault(c.Step, c.Target, TUpdateFault::Fail);
            SetSyncFailureForTesting(
                [&](const std::string& name) { return c.Step == std::string("sync") && name == target; });
            ClickUpdate(form);
            SetSyncFailureForTesting(nullptr);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_EQ(boxes[0].Text.rfind("ソフトウェアの更新に失敗しました\r\n\r\n" + std::string(c.Reason), 0), 0u)
                << boxes[0].Text;
            EXPECT_NE(boxes[0].Text.find(target), std::string::npos) << boxes[0].Text;
            EXPECT_NE(boxes[0].Text.find(c.New ? "次にアップデータまたは" : "更新前のまま"), std::string::npos)
                << boxes[0].Text;
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(form.UpdateFailed());
        }
        if (!c.New) {
            ExpectOldStore(before);
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
            continue;
        }
        if (std::string(c.Target) == "Data/UM1/UM.IDX") EXPECT_FALSE(Problems().empty());
        NextStart(*this, c.Start);
        ExpectNewStore();
    }
}

TEST_F(UpdaterTest, StartedFromTheInstallFolderItCopiesNothing)
{
    // The shipment is the installation, named through a link and a trailing separator.
    Put(source / "HOOFVIEW", "the program", 0755);
    Put(source / "Data/UM1/UM.DAT", "horses\r\n");
    const fs::path link = fs::path(recordDir.path().toStdString()) / "link";
    fs::create_directory_symlink(source, link);
    for (const std::string& location : {source.string() + "/", link.string()}) {
        SCOPED_TRACE(location);
        boxes.clear();
        WriteRecord("Hoofline", location);
        TfrmMain form(Hooks());
        form.show();
        form.btnUpdateClick();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "ソフトウェアの更新が完了しました");
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ReadFileBytes((source / "Data/UM1/UM.DAT").string()), "horses\r\n");
        EXPECT_EQ(ReadFileBytes((source / "HOOFVIEW").string()), "the program");
    }
}

TEST_F(UpdaterTest, TheMainProgramOpensTheResetStoreAsEmpty)
{
    OldInstallation();
    Put(source / "HOOFVIEW", "new program", 0755);
    ASSERT_EQ(RunUpdate(source.string(), install.string(), true, false), TUpdateResult::Done);
    TReadStructure store; // the program folder is the installation
    EXPECT_EQ(store.OpenIndexFiles(), 0);
    EXPECT_EQ(store.FindUM("2019100001"), -1);
    EXPECT_EQ(store.LocateUM("2019100001"), 0); // nothing before it
    EXPECT_EQ(store.OpenUM(), 0);
    std::string buffer;
    EXPECT_NE(store.ReadUM(0, buffer), 0);
    store.CloseUM();
    EXPECT_EQ(store.CloseIndexFiles(), 0);
}

TEST_F(UpdaterTest, TheFolderIsPickedOrRefused)
{
    Put(source / "HOOFVIEW", "new program", 0755);
    TfrmMain::THooks hooks = Hooks();
    QString offered;
    std::string pick = install.string();
    hooks.PickFolder = [&](const QString& initial, QString& chosen) {
        offered = initial;
        chosen = QString::fromStdString(pick);
        return true;
    };
    TfrmMain form(hooks);
    EXPECT_FALSE(form.btnUpdate->isEnabled());
    form.edtInstallDir->setText(QStringLiteral("/start"));
    form.btnInstallDirClick();
    EXPECT_EQ(offered, QStringLiteral("/start"));
    EXPECT_EQ(form.edtInstallDir->text().toStdString(), install.string());
    EXPECT_TRUE(form.btnUpdate->isEnabled());
    EXPECT_TRUE(boxes.empty());
    pick = (install / "gone").string();
    form.btnInstallDirClick();
    EXPECT_TRUE(Boxed("指定されたHooflineインストールフォルダは存在しません"));
    EXPECT_FALSE(form.btnUpdate->isEnabled());
}

TEST_F(UpdaterTest, ThePickerJoinsChecksAndGivesTheFolder)
{
    struct
    {
        const char* folder;
        const char* suffix;
        const char* joined;
    } joins[] = {{" /opt/hoof/ ", "", "/opt/hoof"}, {"/opt/hoof", " Data ", "/opt/hoof/Data"}, {"/", "x", "/x"}};
    for (const auto& j : joins)
        EXPECT_EQ(TfrmGetDirectory::JoinPath(QString::fromUtf8(j.folder), QString::fromUtf8(j.suffix)),
                  QString::fromUtf8(j.joined));

    TfrmGetDirectory picker;
    picker.Prepare(QStringLiteral("Hoofline既存インストールフォルダの指定"), QString::fromStdString(install.string()),
                   QString());
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Hoofline既存インストールフォルダの指定"));
    EXPECT_EQ(picker.edtFullPath->text().toStdString(), install.string());
    picker.show();
    picker.edtFullPath->setText(QString::fromStdString((install / "gone").string()));
    picker.btnOK->click();
    EXPECT_TRUE(Boxed("指定されたフォルダは存在しません"));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_NE(picker.result(), QDialog::Accepted);
    picker.edtFullPath->setText(QString::fromStdString(install.string() + "/"));
    picker.btnOK->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.GetPath().toStdString(), install.string());
}

// What an earlier run (or anyone) left at a temporary's name never came into force: when
// the window opens a plain file goes, anything else is set aside whole (never removed,
// nor what a link leads to), and the box says which; the update then runs, writing only
// files it made itself, and the store holds the shipment. Names of both kinds: a file a
// commit replaces too, and one only an update replaces.
TEST_F(UpdaterTest, WhatStandsAtATemporarysNameIsSetAsideNotRemoved)
{
    namespace pt = PlantedTemporaries;
    const fs::path outside = fs::path(recordDir.path().toStdString()) / "own";
    for (const pt::TCase& c : pt::Cases()) {
        for (const char* file : {pt::Temporary, "Data/KijunTime/2020.DAT.tmp"}) {
            SCOPED_TRACE(std::string(c.Name) + " at " + file);
            OldStoreAndPackage();
            // A file the update leaves.
            Put(install / "Data/RA1/RA.DAT", "kept\r\n");
            fs::remove_all(outside);
            fs::create_directories(outside);
            Put(outside / "own", "the user's own file");
            const fs::path at = install / file;
            fs::create_directories(at.parent_path());
            c.Plant(at, outside);
            boxes.clear();
            TfrmMain form(Hooks());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text.rfind("前回中断された更新を処理しました", 0), 0u) << boxes[0].Text;
            ClickUpdate(form);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].Text, "ソフトウェアの更新が完了しました");
            pt::ExpectSetAsideAndTold(c, at, install, outside, {{"RA1/RA.DAT", "kept\r\n"}}, boxes[0].Text);
            fs::remove_all(at.string() + ".rejected");
            ExpectNewStore();
        }
    }
}

// A link put at a temporary's name while the update runs is not written through either:
// the temporary is made new in its place, as every rewrite of the store makes it, and
// the file outside is as it was.
TEST_F(UpdaterTest, ALinkMadeAtATemporarysNameMeanwhileIsNotWrittenThrough)
{
    OldStoreAndPackage();
    const fs::path outside = fs::path(recordDir.path().toStdString()) / "outside.DAT";
    Put(outside, "the user's own file");
    const fs::path temp = install / "Data/UM1/UM.DAT.tmp";
    SetUpdateFaultForTesting([&](const std::string& step, const std::string& target) {
        if (step == "write" && target == (install / "Data/HN1/HN.DAT").string()) fs::create_symlink(outside, temp);
        return TUpdateFault::None;
    });
    std::string message;
    EXPECT_EQ(RunUpdate(source.string(), install.string(), false, false, &message), TUpdateResult::Done) << message;
    SetUpdateFaultForTesting(nullptr);
    EXPECT_EQ(ReadFileBytes(outside.string()), "the user's own file");
    EXPECT_FALSE(fs::is_symlink(install / "Data/UM1/UM.DAT"));
    ExpectNewStore();
}

// The updater runs from its package, not from the installation: it reads the store's
// journal against the store's own folder, with the store's reader. A line the store
// refuses is refused (nothing it names done, the journal kept aside and told); the
// commit's own is finished.
TEST_F(UpdaterTest, TheUpdaterReadsTheStoresJournalAsTheStoreDoes)
{
    const struct
    {
        const char* Journal;
        bool Obeyed;
    } cases[] = {
        {"L\tRA/RA.DAT\t1272\nE\n", false},
        {"R\tSE/201.DAT\tRA/RA.DAT\nE\n", false},
        {"L\tRA/RA.IDX\t0\nE\n", false},
        {"L\tRA/RA.DAT\t5088\nE\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Journal);
        OldStoreAndPackage();
        // Four races committed, a fifth appended after the commit.
        std::string races, index;
        for (int i = 1; i <= 5; ++i) {
            const std::string race = "2024050505" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            races += MakeRA(race).substr(0, StoreWidth::RA);
            if (i <= 4) index += MakeIndexEntry(race, i - 1);
        }
        Put(install / "Data/RA/RA.DAT", races);
        Put(install / "Data/RA/RA.IDX", index);
        // The counts agree with the four races committed.
        std::string counts = ReadFileBytes((install / "Data/IndexCounts.lst").string());
        counts.replace(counts.find("RA 0"), 4, "RA 4");
        Put(install / "Data/IndexCounts.lst", counts);
        const std::string runner = MakeSE("202405050501", "01", "2019104321").substr(0, StoreWidth::SE);
        Put(install / "Data/SE/201.DAT", runner);
        const fs::path journal = install / "Data/Commit.jnl";
        Put(journal, SealedIfWhole(install / "Data", c.Journal));
        boxes.clear();
        SetProgramFolder(source.string());
        {
            TfrmMain form(Hooks());
            ASSERT_EQ(boxes.size(), 1u);
            if (c.Obeyed) {
                EXPECT_EQ(boxes[0].Text.rfind("前回中断された更新を処理しました", 0), 0u) << boxes[0].Text;
                EXPECT_NE(boxes[0].Text.find("cut back from 6360 to 5088 bytes"), std::string::npos) << boxes[0].Text;
                EXPECT_TRUE(form.btnUpdate->isEnabled());
                EXPECT_FALSE(form.UpdateFailed());
            } else {
                EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
                EXPECT_NE(boxes[0].Text.find("前回中断された更新を完了できません"), std::string::npos) << boxes[0].Text;
                EXPECT_NE(boxes[0].Text.find(journal.string() + " not obeyed"), std::string::npos) << boxes[0].Text;
                // Kept aside, the journal stands in the way of nothing: the update runs.
                ClickUpdate(form);
                ASSERT_EQ(boxes.size(), 2u);
                EXPECT_EQ(boxes[1].Text, "ソフトウェアの更新が完了しました");
            }
        }
        SetProgramFolder(install.string());
        EXPECT_EQ(ReadFileBytes((install / "Data/RA/RA.DAT").string()),
                  c.Obeyed ? races.substr(0, 4 * StoreWidth::RA) : races);
        EXPECT_EQ(ReadFileBytes((install / "Data/RA/RA.IDX").string()), index);
        EXPECT_EQ(ReadFileBytes((install / "Data/SE/201.DAT").string()), runner);
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(fs::exists(journal.string() + ".rejected"), !c.Obeyed);
    }
}

// An update's journal is obeyed only as the update writes it, for the store as it stands
// (its state and checksum hold here: written by one who knows the form): it replaces
// only the files of the kinds an update resets, appends nothing, leaves every other
// kind's count, and each file it puts in place passes the store's check of its kind, the
// dam index naming every horse as the main index does. Else nothing it names is done,
// it is set aside and the user told.
TEST_F(UpdaterTest, AnUpdatesJournalIsObeyedOnlyAsAnUpdateWritesIt)
{
    const fs::path data = install / "Data";
    const struct
    {
        const char* Name;
        std::function<std::string()> Body; // made once the store is in place
        const char* Why;
    } cases[] = {
        {"the horses replaced by one, their indexes left",
         [&] {
             Put(data / "UM1/UM.DAT.tmp", ReadFileBytes((data / "UM1/UM.DAT").string()).substr(0, StoreWidth::UM));
             return std::string("R\tUM1/UM.DAT.tmp\tUM1/UM.DAT\n");
         },
         "does not agree"},
        {"the dam index cut to two of the five horses",
         [&] {
             Put(data / "UM1/UM2.IDX.tmp",
                 ReadFileBytes((data / "UM1/UM2.IDX").string()).substr(0, 2 * IdxLayout::UM2.Width));
             return std::string("R\tUM1/UM2.IDX.tmp\tUM1/UM2.IDX\n");
         },
         "holds 2 entries for the 5 records"},
        {"the races' index, which no update replaces",
         [&] {
             Put(data / "RA/RA.IDX.tmp", "");
             return std::string("R\tRA/RA.IDX.tmp\tRA/RA.IDX\n");
         },
         "not a file an update replaces"},
        {"a length, which no update writes", [] { return std::string("L\tRA/RA.DAT\t0\n"); },
         "a length in an update's journal"},
        {"the count of the races dropped",
         [&] {
             const std::string counts = ReadFileBytes(NextCountsTemporary(data));
             Put(data / "IndexCounts.lst.tmp",
                 counts.substr(0, counts.find("RA 0\n")) + counts.substr(counts.find("RA 0\n") + 5));
             return std::string("R\tIndexCounts.lst.tmp\tIndexCounts.lst\n");
         },
         "would leave the count of RA at none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OldStoreAndPackage();
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        const std::string journal = (data / "Commit.jnl").string();
        Put(journal, SealedJournal(data, c.Body(), true));
        boxes.clear();
        {
            TfrmMain form(Hooks());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_NE(boxes[0].Text.find(journal + " not obeyed"), std::string::npos) << boxes[0].Text;
            EXPECT_NE(boxes[0].Text.find(c.Why), std::string::npos) << boxes[0].Text;
        }
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_TRUE(fs::exists(journal + ".rejected"));
        // Every horse, entry and count where it was; the journal's files kept aside.
        std::vector<fs::path> aside;
        for (const auto& e : fs::recursive_directory_iterator(data))
            if (e.path().string().ends_with(".rejected")) aside.push_back(e.path());
        for (const fs::path& p : aside)
            fs::remove(p);
        ExpectOldStore(before);
    }
}

namespace {

// Everything below a folder as it stands, nothing followed, but the store lock's file,
// which stays where any holder made it, naming the last holder.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree = PlantedTemporaries::Tree(root);
    tree.erase("HOOFVIEW.lock");
    return tree;
}

} // namespace

namespace {

// The update (the program included) with a FIFO at fifo, which it may neither wait on, read
// nor write.
std::pair<TUpdateResult, std::string> RunUpdateNotWaitingOn(const fs::path& fifo, const fs::path& source,
                                                            const fs::path& install)
{
    SideFileShapes::TFifoWatch watch(fifo.string());
    std::string message;
    const TUpdateResult result = RunUpdate(source.string(), install.string(), true, false, &message);
    EXPECT_EQ(watch.Touched(), "") << fifo;
    return {result, message};
}

} // namespace

// The installation's counts file is the store's own side file: something else in its
// place (a FIFO nobody writes, a folder, a link leading out) is neither waited on, read
// nor written through. It is set aside and told, and the update goes on without it.
TEST_F(UpdaterTest, WhatStandsInTheCountsFilesPlaceIsSetAsideNotWaitedOn)
{
    const fs::path outside = fs::path(recordDir.path().toStdString()) / "outside.lst";
    const std::string outsideText = "UM 5\nRA 0\nHN 2\n";
    const fs::path counts = install / "Data/IndexCounts.lst";
    const struct
    {
        const char* What;
        std::function<void()> Plant;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(counts.c_str(), 0644), 0); }},
        {"a folder", [&] { Put(counts / "inside", "UM 5\n"); }},
        {"a symbolic link", [&] { fs::create_symlink(outside, counts); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (std::string(c.What) == "a FIFO" && !SideFileShapes::FifoWaitsUnseen().empty()) continue;
        OldStoreAndPackage();
        Put(outside, outsideText);
        fs::remove(counts);
        c.Plant();
        const auto [result, message] = RunUpdateNotWaitingOn(counts, source, install);
        EXPECT_EQ(result, TUpdateResult::Done) << message;
        EXPECT_NE(message.find(counts.string() + " is " + c.What + ", not a file; set aside as " + counts.string() +
                               ".rejected"),
                  std::string::npos)
            << message;
        EXPECT_TRUE(fs::exists(fs::symlink_status(counts.string() + ".rejected")));
        EXPECT_EQ(ReadFileBytes(outside.string()), outsideText);
        EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "new program");
        // Without counts the kinds are judged by their files: the shipment whole.
        TStoreSnapshot snap;
        EXPECT_EQ(Problems(&snap), std::vector<std::string>());
        EXPECT_EQ(snap.Items["entries UM"], "3");
        EXPECT_EQ(snap.Items["entries HN"], "0");
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// A FIFO shipped in place of the program or a store file is refused, never waited on.
TEST_F(UpdaterTest, AFifoShippedIsRefusedNotWaitedOn)
{
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
    for (const char* file : {"HOOFVIEW", "Data/UM1/UM.IDX"}) {
        SCOPED_TRACE(file);
        OldStoreAndPackage();
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        const fs::path fifo = source / file;
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const auto [result, message] = RunUpdateNotWaitingOn(fifo, source, install);
        EXPECT_EQ(result, TUpdateResult::Failed);
        EXPECT_EQ(message, "cannot read " + fifo.string() + ": not a file");
        EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
        ExpectOldStore(before);
    }
}

// The bytes checked are the bytes put in place: a shipped file renamed over, or rewritten
// in place with the same size, after the update opened it is never installed unchecked.
TEST_F(UpdaterTest, TheBytesCheckedAreTheBytesInstalled)
{
    // The shipped horses' index with two entries swapped: the same size, out of key order.
    const std::string swapped =
        MakeIndexEntry("2020100002", 1) + MakeIndexEntry("2020100001", 0) + MakeIndexEntry("2020100003", 2);
    const struct
    {
        const char* Name;
        std::function<void(const fs::path& file, const std::string& bytes)> Change;
        bool Done;
    } cases[] = {
        {"renamed over",
         [](const fs::path& file, const std::string& bytes) {
             Put(file.string() + ".new", bytes);
             fs::rename(file.string() + ".new", file);
         },
         true},
        {"rewritten in place",
         [](const fs::path& file, const std::string& bytes) {
             const int fd = ::open(file.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OldStoreAndPackage();
        TStoreSnapshot before;
        ASSERT_EQ(Problems(&before), std::vector<std::string>());
        const fs::path index = source / "Data/UM1/UM.IDX";
        const std::string shipped = ReadFileBytes(index.string());
        ASSERT_EQ(swapped.size(), shipped.size());
        // Once the update has opened (and, before, checked) the shipment.
        bool changed = false;
        SetUpdateFaultForTesting([&](const std::string& step, const std::string&) {
            if (step == "write" && !changed) {
                changed = true;
                c.Change(index, swapped);
                c.Change(source / "HOOFVIEW", "bad program");
            }
            return TUpdateFault::None;
        });
        std::string message;
        const TUpdateResult result = RunUpdate(source.string(), install.string(), true, false, &message);
        SetUpdateFaultForTesting(nullptr);
        ASSERT_TRUE(changed);
        if (c.Done) {
            EXPECT_EQ(result, TUpdateResult::Done) << message;
            EXPECT_EQ(ReadFileBytes((install / "Data/UM1/UM.IDX").string()), shipped);
            EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "new program");
            ExpectNewStore();
        } else {
            EXPECT_EQ(result, TUpdateResult::Failed);
            EXPECT_NE(message.find("Data/UM1/UM.IDX entry 2 (2020100001) is out of key order"), std::string::npos)
                << message;
            EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
            ExpectOldStore(before);
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
        }
    }
}

// A link or a second name among the store's folders and files of the update, or what is
// no folder or no file there, is refused before anything is written, saying why: the
// update would write through it, and after a cut its own roll-forward would refuse the
// journal and leave the store half new.
TEST_F(UpdaterTest, ALinkAmongTheStoresFoldersIsRefusedBeforeAnythingIsWritten)
{
    const fs::path outside = fs::path(recordDir.path().toStdString()) / "elsewhere";
    const struct
    {
        const char* Name;
        std::function<void(const fs::path& install, const fs::path& outside)> Plant;
        const char* Reason;
    } cases[] = {
        {"the horses' folder a link",
         [](const fs::path& i, const fs::path& o) {
             fs::rename(i / "Data/UM1", o / "UM1");
             fs::create_directory_symlink(o / "UM1", i / "Data/UM1");
         },
         "Data/UM1 is a link"},
        {"the offspring folder a link leading nowhere",
         [](const fs::path& i, const fs::path& o) { fs::create_directory_symlink(o / "gone", i / "Data/SK1"); },
         "Data/SK1 is a link"},
        {"a file where the breeding horses' folder goes",
         [](const fs::path& i, const fs::path&) { Put(i / "Data/BR1", "x"); }, "Data/BR1 is no folder"},
        {"the horses' data a link",
         [](const fs::path& i, const fs::path& o) {
             fs::rename(i / "Data/UM1/UM.DAT", o / "UM.DAT");
             fs::create_symlink(o / "UM.DAT", i / "Data/UM1/UM.DAT");
         },
         "Data/UM1/UM.DAT is a link"},
        {"the horses' index with a second name",
         [](const fs::path& i, const fs::path& o) { fs::create_hard_link(i / "Data/UM1/UM.IDX", o / "UM.IDX"); },
         "Data/UM1/UM.IDX has another name (a hard link)"},
        {"the counts file with a second name",
         [](const fs::path& i, const fs::path& o) {
             fs::create_hard_link(i / "Data/IndexCounts.lst", o / "IndexCounts.lst");
         },
         "Data/IndexCounts.lst has another name (a hard link)"},
        {"a folder where a standard-time file goes",
         [](const fs::path& i, const fs::path&) { Put(i / "Data/KijunTime/2023.DAT/keep", "x"); },
         "Data/KijunTime/2023.DAT is no file"},
        {"a FIFO where an offspring year file goes",
         [](const fs::path& i, const fs::path&) {
             fs::create_directories(i / "Data/SK1");
             ASSERT_EQ(::mkfifo((i / "Data/SK1/1990.DAT").c_str(), 0644), 0);
         },
         "Data/SK1/1990.DAT is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool fifo = std::string(c.Name).find("FIFO") != std::string::npos;
        if (fifo && !SideFileShapes::FifoWaitsUnseen().empty()) continue;
        OldStoreAndPackage();
        fs::remove_all(outside);
        fs::create_directories(outside);
        c.Plant(install, outside);
        const auto inside = Tree(install), elsewhere = Tree(outside);
        boxes.clear();
        // Inert where no FIFO stands there.
        SideFileShapes::TFifoWatch watch((install / "Data/SK1/1990.DAT").string());
        {
            TfrmMain form(Hooks());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_NE(boxes[0].Text.find("インストールフォルダのデータファイルを更新できません"), std::string::npos)
                << boxes[0].Text;
            EXPECT_NE(boxes[0].Text.find((install / c.Reason).string()), std::string::npos) << boxes[0].Text;
            // The click looks again, and refuses again.
            ClickUpdate(form);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].Text, boxes[0].Text);
            EXPECT_TRUE(form.UpdateFailed());
        }
        std::string message;
        EXPECT_EQ(RunUpdate(source.string(), install.string(), true, false, &message), TUpdateResult::Failed);
        EXPECT_NE(message.find((install / c.Reason).string()), std::string::npos) << message;
        std::vector<std::string> done;
        std::string error;
        EXPECT_FALSE(FinishInterruptedUpdate(install.string(), done, &error));
        EXPECT_EQ(Tree(install), inside);
        EXPECT_EQ(Tree(outside), elsewhere);
        EXPECT_EQ(watch.Touched(), "") << "the FIFO is never waited on, read or written";
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// The update holds the installation's store lock while it works, as the main program
// does: while another holds it nothing is done, and while the update runs neither the
// main program nor an import can take the store.
TEST_F(UpdaterTest, TheUpdateHoldsTheStoreLock)
{
    OldStoreAndPackage();
    const std::string folder = install.string();
    {
        TStoreLock other(folder);
        ASSERT_EQ(other.TryAcquire(), TLockFile::TResult::Acquired);
        const auto before = Tree(install);
        std::string message;
        const TUpdateResult result = RunUpdate(source.string(), install.string(), true, false, &message);
        EXPECT_NE(result, TUpdateResult::Done);
        EXPECT_EQ(result, TUpdateResult::InUse) << message;
        std::vector<std::string> done;
        std::string error;
        EXPECT_FALSE(FinishInterruptedUpdate(install.string(), done, &error));
        EXPECT_EQ(Tree(install), before);
    }
    bool heldMeanwhile = true;
    SetUpdateFaultForTesting([&](const std::string&, const std::string&) {
        heldMeanwhile = heldMeanwhile && TStoreLock::IsHeld(folder);
        return TUpdateFault::None;
    });
    std::string message;
    EXPECT_EQ(RunUpdate(source.string(), install.string(), true, false, &message), TUpdateResult::Done) << message;
    SetUpdateFaultForTesting(nullptr);
    EXPECT_TRUE(heldMeanwhile);
    EXPECT_FALSE(TStoreLock::IsHeld(folder));
    ExpectNewStore();
}

// A FIFO at the store lock's name is never waited on: the update does nothing and says
// what stands there; once it is gone, the update runs.
TEST_F(UpdaterTest, AFifoAtTheStoreLocksNameIsToldNotWaitedOn)
{
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
    OldStoreAndPackage();
    const std::string lock = TStoreLock::LockPathFor(install.string());
    ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
    const auto before = Tree(install);
    std::string message;
    {
        SideFileShapes::TFifoWatch watch(lock);
        EXPECT_EQ(RunUpdate(source.string(), install.string(), true, false, &message), TUpdateResult::Failed);
        EXPECT_EQ(watch.Touched(), "");
    }
    EXPECT_NE(message.find(lock + " はファイルではありません（FIFO）"), std::string::npos) << message;
    EXPECT_EQ(Tree(install), before);
    fs::remove(lock);
    EXPECT_EQ(RunUpdate(source.string(), install.string(), true, false, &message), TUpdateResult::Done) << message;
    ExpectNewStore();
}
