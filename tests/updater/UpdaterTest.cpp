#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "platform/SingleInstance.h"
#include "store/ClassReadStructure.h"
#include "support/FileBytes.h"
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
    TScopedMessageBoxInterceptor interceptor{[this](TMsgDlgType type, const QString& text, QMessageBox::StandardButtons) {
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
    TStoreLock store(QString::fromStdString(install.string()));
    ASSERT_EQ(store.TryAcquire(), TSingleInstance::TAcquireResult::Acquired);
    TfrmMain form(hooks);
    EXPECT_TRUE(Boxed("「Hoofline」が起動中です。\r\nアップデートは「Hoofline」を終了させてから行って下さい。"));
    boxes.clear();
    form.btnUpdate->setEnabled(true);
    form.btnUpdateClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, TMsgDlgType::mtWarning);
    EXPECT_NE(boxes[0].Text.find("起動中"), std::string::npos);
    EXPECT_EQ(ReadFileBytes((install / "HOOFVIEW").string()), "old program");
    EXPECT_EQ(ReadFileBytes((install / "Data/UM1/UM.DAT").string()), "old store data\r\n");
}

TEST_F(UpdaterTest, AnUpdateReplacesTheProgramAndResetsTheStore)
{
    OldInstallation();
    Put(source / "HOOFVIEW", "new program", 0755);
    Put(source / "Data/UM1/UM.DAT", "shipped horses\r\n");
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
    EXPECT_EQ(st.st_mode & 0777, 0755u); // still a program
    EXPECT_EQ(ReadFileBytes((install / "wagex.dll").string()), "old library"); // not checked
    for (const std::string& f : ResetList())
        EXPECT_EQ(ReadFileBytes((install / f).string()), f == "Data/UM1/UM.DAT" ? "shipped horses\r\n" : " \r\n")
            << f;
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
    EXPECT_EQ(boxes[0].Text, "ソフトウェアの更新に失敗しました");
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.btnUpdate->isEnabled());
}

TEST_F(UpdaterTest, OffspringYearsBeyondTheListAreResetWithTheirIndex)
{
    OldInstallation();
    for (const char* f : {"Data/SK1/2023.DAT", "Data/SK1/2024.DAT", "Data/SK1/SK.IDX", "Data/SK1/notes.txt",
                          "Data/SK1/20245.DAT", "Data/KijunTime/2024.DAT"})
        Put(install / f, "old store data\r\n");
    Put(source / "Data/SK1/2024.DAT", "shipped foals\r\n");
    ASSERT_EQ(RunUpdate(source.string(), install.string(), false, false), TUpdateResult::Done);
    const struct
    {
        const char* File;
        const char* Bytes;
    } expected[] = {
        {"Data/SK1/2000.DAT", " \r\n"},
        {"Data/SK1/2023.DAT", " \r\n"},
        {"Data/SK1/2024.DAT", "shipped foals\r\n"},
        {"Data/SK1/SK.IDX", " \r\n"},
        // Not a year file of the store, and a kind without an index: as they were.
        {"Data/SK1/notes.txt", "old store data\r\n"},
        {"Data/SK1/20245.DAT", "old store data\r\n"},
        {"Data/KijunTime/2024.DAT", "old store data\r\n"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ReadFileBytes((install / e.File).string()), e.Bytes) << e.File;
}

TEST_F(UpdaterTest, AFailedCopyLeavesEveryKindWhole)
{
    OldInstallation();
    Put(install / "Data/NU1/NU.DAT", "old local horses\r\n");
    Put(source / "Data/NU1/NU.IDX", "shipped local index\r\n");
    // The horse master's data file cannot be read; its index could be.
    fs::create_directories(source / "Data/UM1/UM.DAT");
    Put(source / "Data/UM1/UM.IDX", "shipped index\r\n");
    std::string message;
    ASSERT_EQ(RunUpdate(source.string(), install.string(), false, false, &message), TUpdateResult::Failed);
    EXPECT_NE(message.find("UM.DAT"), std::string::npos) << message;
    // The kinds before were reset whole; the failing kind and those after are as before.
    EXPECT_EQ(ReadFileBytes((install / "Data/NU1/NU.DAT").string()), " \r\n");
    EXPECT_EQ(ReadFileBytes((install / "Data/NU1/NU.IDX").string()), "shipped local index\r\n");
    for (const char* f : {"Data/UM1/UM.DAT", "Data/UM1/UM.IDX", "Data/UM1/UM2.IDX"})
        EXPECT_EQ(ReadFileBytes((install / f).string()), "old store data\r\n") << f;
    EXPECT_FALSE(fs::exists(install / "Data/KijunTime/1986.DAT"));
    for (const auto& e : fs::recursive_directory_iterator(install))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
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
