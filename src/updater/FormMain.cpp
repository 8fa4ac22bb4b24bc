/*
 * Runs the updater's window, which copies the program, the library or both from the source folder
 * into an installation. On opening it looks for the update files, reads the recorded install
 * folder and finishes an update that was cut short. A click on the update button passes a chain of
 * checks, finishes such leftovers again, then calls RunUpdate and turns its result into a message.
 * The install folder is held only in the edit's text, which the checks read afresh. Hooks can
 * stand in for the source folder, install record, running test and folder picker.
 */
#include "updater/FormMain.h"

#include <filesystem>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/MessageBoxes.h"
#include "platform/SingleInstance.h"
#include "store/StoreLock.h"
#include "updater/FormGetDirectory.h"
#include "updater/UnitUpdater.h"

namespace fs = std::filesystem;

namespace Updater {

namespace {

const char* const ErrorTitle = "Hoofline アップデータ・エラー\r\n\r\n";
const char* const DoneText = "ソフトウェアの更新が完了しました";
const char* const NoFolderText = "指定されたHooflineインストールフォルダは存在しません";
const char* const FailedText = "ソフトウェアの更新に失敗しました";
// At the window's opening the product is named; at the click, the program's file.
const char* const RunningAtOpenText =
    "「Hoofline」が起動中です。\r\nアップデートは「Hoofline」を終了させてから行って下さい。";

// The texts above are UTF-8 bytes and must be decoded as such to show the Japanese correctly.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

QString RunningText()
{
    return QStringLiteral("「Hoofline」が起動中です。\r\nアップデートは「") + U(ProgramFileName) +
           QStringLiteral("」を終了させてから行って下さい。");
}

} // namespace

TfrmMain::TfrmMain(THooks hooks, QWidget* parent) : QWidget(parent), FHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("アップデート"));
    setFixedSize(426, 264);

    auto* intro = new QLabel(QStringLiteral("以下の要件でソフトウェアを更新します"), this);
    intro->move(16, 12);

    auto* folderGroup = new QGroupBox(QStringLiteral("インストール先フォルダ"), this);
    folderGroup->setGeometry(8, 36, 410, 64);
    edtInstallDir = new QLineEdit(folderGroup);
    edtInstallDir->setObjectName(QStringLiteral("edtInstallDir"));
    edtInstallDir->setGeometry(12, 26, 300, 26);
    btnInstallDir = new QPushButton(QStringLiteral("参照"), folderGroup);
    btnInstallDir->setObjectName(QStringLiteral("btnInstallDir"));
    btnInstallDir->setGeometry(320, 24, 78, 30);

    auto* targetGroup = new QGroupBox(QStringLiteral("アップデート対象"), this);
    targetGroup->setGeometry(8, 108, 410, 94);
    chkPg = new QCheckBox(QStringLiteral("アプリケーション本体"), targetGroup);
    chkPg->setObjectName(QStringLiteral("chkPg"));
    chkPg->setGeometry(16, 28, 300, 24);
    chkDll = new QCheckBox(QStringLiteral("IPAT連携DLL"), targetGroup);
    chkDll->setObjectName(QStringLiteral("chkDll"));
    chkDll->setGeometry(16, 58, 300, 24);

    btnUpdate = new QPushButton(QStringLiteral("アップデート"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setGeometry(222, 220, 96, 32);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(322, 220, 96, 32);

    connect(btnInstallDir, &QPushButton::clicked, this, &TfrmMain::btnInstallDirClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmMain::btnUpdateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);

    // Comes last because it fills and switches the widgets made above, and may already open
    // message boxes.
    FormCreate();
}

void TfrmMain::FormCreate()
{
    setWindowTitle(QStringLiteral("Hooflineのアップデート"));
    // Must be set before CheckUpdateFiles, which looks for the update files in it.
    FSourceFolder = WithoutTrailingSeparator(
        FHooks.SourceFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : FHooks.SourceFolder);
    // With neither file present there is nothing to install, so the recorded folder is not even
    // read.
    if (!CheckUpdateFiles()) {
        ShowErrorBox(U(ErrorTitle) + QStringLiteral("アップデート・ファイルが存在しません"), this);
        btnUpdate->setEnabled(false);
        return;
    }
    edtInstallDir->setText(QString::fromStdString(ReadInstallLocation()));
    // A recorded folder that exists is locked against editing. Leftovers of an earlier update are
    // dealt with only when the program is not running, as they concern files it may be using.
    if (InstallFolderExists()) {
        SetFolderFixed(true);
        if (IsMainProgramRunning())
            ShowWarningBox(U(ErrorTitle) + U(RunningAtOpenText), this);
        else if (FinishInterruptedUpdate())
            btnUpdate->setEnabled(true);
        return;
    }
    // Without a usable record the user has to name the folder; btnInstallDirClick enables the
    // update button once it exists.
    SetFolderFixed(false);
    btnUpdate->setEnabled(false);
}

void TfrmMain::SetFolderFixed(bool fixed)
{
    edtInstallDir->setReadOnly(fixed);
    btnInstallDir->setEnabled(!fixed);
}

bool TfrmMain::InstallFolderExists() const
{
    const std::string folder = edtInstallDir->text().toStdString();
    std::error_code ec;
    // The error code form makes a path that cannot be examined count as missing instead of
    // throwing.
    return !folder.empty() && fs::is_directory(folder, ec);
}

std::string TfrmMain::ReadInstallLocation() const
{
    // The namespace is spelled out to reach the free function; the bare name would find this
    // method.
    return Updater::ReadInstallLocation(FHooks.InstallRecordPath.empty() ? DefaultInstallRecordPath()
                                                                         : FHooks.InstallRecordPath);
}

// Ticks and enables each target by whether its file is in the source folder. A missing file leaves
// its box unticked and disabled, so btnUpdateClick needs to read only the ticks. Returns false
// when both are missing.
bool TfrmMain::CheckUpdateFiles()
{
    std::error_code ec;
    const bool program = fs::is_regular_file(fs::path(FSourceFolder) / ProgramFileName, ec);
    const bool library = fs::is_regular_file(fs::path(FSourceFolder) / LibraryFileName, ec);
    chkPg->setChecked(program);
    chkPg->setEnabled(program);
    chkDll->setChecked(library);
    chkDll->setEnabled(library);
    return program || library;
}

bool TfrmMain::IsMainProgramRunning() const
{
    const std::string folder = edtInstallDir->text().toStdString();
    // A hook that is set decides alone; neither lock is then looked at.
    if (FHooks.IsRunning) return FHooks.IsRunning(folder);
    // The lock of the user's running copy, or the store lock of that installation.
    return TSingleInstance::IsRunning() || (!folder.empty() && TStoreLock::IsHeld(folder));
}

// Asks for a folder through the hook or the picker dialog. A cancelled choice leaves the edit
// alone, but the folder in it is still tested afterwards, so cancelling with an empty edit also
// brings the warning.
void TfrmMain::btnInstallDirClick()
{
    QString chosen;
    bool picked = false;
    if (FHooks.PickFolder) {
        picked = FHooks.PickFolder(edtInstallDir->text(), chosen);
    } else {
        TfrmGetDirectory picker(this);
        picked = picker.Execute(QStringLiteral("Hoofline既存インストールフォルダの指定"), edtInstallDir->text(),
                                QString()) == QDialog::Accepted;
        // Read after the dialog has closed, while the picker still exists; the value is used only
        // if the choice was accepted.
        chosen = picker.GetPath();
    }
    if (picked) edtInstallDir->setText(chosen);
    if (InstallFolderExists()) {
        btnUpdate->setEnabled(true);
    } else {
        ShowWarningBox(U(NoFolderText), this);
        btnUpdate->setEnabled(false);
    }
}

// The checks run from the cheapest way out to the real work, and each one that stops the update
// returns with its own message. Only when all pass is the button disabled and the installation
// changed.
void TfrmMain::btnUpdateClick()
{
    const std::string install = edtInstallDir->text().toStdString();
    // Started from the installation itself: nothing to copy onto itself.
    if (IsSameFolder(install, FSourceFolder)) {
        ShowInformationBox(U(DoneText), this);
        close();
        return;
    }
    if (IsMainProgramRunning()) {
        ShowWarningBox(RunningText(), this);
        return;
    }
    // The folder may have vanished or been edited since it was last tested. An empty name and a
    // missing folder get different texts.
    if (install.empty() || !InstallFolderExists()) {
        ShowWarningBox(install.empty() ? QStringLiteral("既存のHooflineインストールフォルダが指定されていません")
                                       : U(NoFolderText),
                       this);
        // The edit may still be locked from FormCreate; unlocking it lets the user pick another
        // folder, which enables the button again.
        SetFolderFixed(false);
        btnUpdate->setEnabled(false);
        return;
    }
    if (!chkPg->isChecked() && !chkDll->isChecked()) {
        ShowWarningBox(QStringLiteral("アップデート対象が指定されていません"), this);
        return;
    }
    // Stays off from here on except after InUse, the one outcome that enables it again for another
    // try.
    btnUpdate->setEnabled(false);
    // A folder picked by hand was not looked at when the window opened.
    if (!FinishInterruptedUpdate()) {
        FUpdateFailed = true;
        return;
    }
    TUpdateResult result;
    std::string message;
    {
        // The inner block ends the cursor object's life before any of the message boxes below
        // opens.
        THourGlassCursor cursor;
        result = RunUpdate(FSourceFolder, install, chkPg->isChecked(), chkDll->isChecked(), &message);
    }
    const QString missing = QStringLiteral("指定されたインストールフォルダに以下のファイルが存在しません\r\n\r\n");
    switch (result) {
    case TUpdateResult::InUse:
        // Started since the check above: nothing was done.
        btnUpdate->setEnabled(true);
        ShowWarningBox(RunningText(), this);
        return;
    // A missing file in the install folder suggests the wrong folder was named, so the message
    // gives the file's name; FUpdateFailed is not set.
    case TUpdateResult::ProgramMissing:
        ShowWarningBox(missing + QString::fromUtf8(ProgramFileName), this);
        return;
    case TUpdateResult::LibraryMissing:
        ShowWarningBox(missing + QString::fromUtf8(LibraryFileName), this);
        return;
    case TUpdateResult::Failed:
    // Both count as a failed update and show RunUpdate's message. They differ in the last
    // sentence: Unfinished says the data files will be completed at the next start, Failed that
    // they are as before the update.
    case TUpdateResult::Unfinished:
        // What failed, and where the store files stand.
        FUpdateFailed = true;
        ShowErrorBox(U(FailedText) + QStringLiteral("\r\n\r\n") + QString::fromStdString(message) +
                         QStringLiteral("\r\n\r\n") +
                         (result == TUpdateResult::Unfinished
                              ? QStringLiteral("データファイルの置き換えは、次にアップデータまたは"
                                               "「Hoofline」を起動した時に完了します。")
                              : QStringLiteral("データファイルは更新前のままです。")),
                     this);
        return;
    case TUpdateResult::Done:
        // What was found in the way and set aside is told with the completion.
        ShowInformationBox(message.empty() ? U(DoneText)
                                           : U(DoneText) + QStringLiteral("\r\n\r\n") + QString::fromStdString(message),
                           this);
        close();
        return;
    }
}

// Called at the window's opening and again before each update. Returns true when the update may go
// on, also when there was nothing to finish; on false the user has already been told why.
bool TfrmMain::FinishInterruptedUpdate()
{
    const std::string install = edtInstallDir->text().toStdString();
    // A link among the store's folders: nothing is done there, and the user is told why.
    if (const std::string why = StoreFoldersRefusal(install); !why.empty()) {
        ShowErrorBox(U(ErrorTitle) + QStringLiteral("インストールフォルダのデータファイルを更新できません\r\n\r\n") +
                         QString::fromStdString(why),
                     this);
        return false;
    }
    std::vector<std::string> done;
    std::string error;
    // The namespace is needed here as well, since the free function shares this method's name.
    if (!Updater::FinishInterruptedUpdate(install, done, &error)) {
        ShowErrorBox(U(ErrorTitle) + QStringLiteral("前回中断された更新を完了できません\r\n\r\n") +
                         QString::fromStdString(error),
                     this);
        return false;
    }
    // Each line of done goes on its own row of one message; an empty list shows nothing.
    if (!done.empty()) {
        QString lines;
        for (const std::string& line : done)
            lines += QStringLiteral("\r\n") + QString::fromStdString(line);
        ShowInformationBox(QStringLiteral("前回中断された更新を処理しました\r\n") + lines, this);
    }
    return true;
}

void TfrmMain::btnCancelClick()
{
    close();
}

} // namespace Updater
