#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Updater {

// The updater's window "Hooflineのアップデート" (unit FormMain): it replaces the main
// program and the betting library of an installation and resets a fixed list of store
// files. The source folder is the updater's own.
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    // What the window takes from outside; tests point it at folders of their own.
    struct THooks
    {
        std::string SourceFolder;      // empty: the folder of the running updater
        std::string InstallRecordPath; // empty: DefaultInstallRecordPath()
        // Whether the main program of that install folder runs; empty: its locks.
        std::function<bool(const std::string& installFolder)> IsRunning;
        // Opens the folder picker on the initial folder; gives the chosen folder, or
        // nothing when it was cancelled. Empty: TfrmGetDirectory.
        std::function<bool(const QString& initial, QString& chosen)> PickFolder;
    };

    explicit TfrmMain(THooks hooks = {}, QWidget* parent = nullptr);

    void FormCreate();
    std::string ReadInstallLocation() const;
    bool CheckUpdateFiles();
    bool IsMainProgramRunning() const;
    void btnInstallDirClick();
    void btnUpdateClick();
    void btnCancelClick();

    const std::string& SourceFolder() const { return FSourceFolder; }
    // An update of this window failed: the program ends reporting it.
    bool UpdateFailed() const { return FUpdateFailed; }

    QLineEdit* edtInstallDir;
    QPushButton* btnInstallDir;
    QCheckBox* chkPg;
    QCheckBox* chkDll;
    QPushButton* btnUpdate;
    QPushButton* btnCancel;

private:
    void SetFolderFixed(bool fixed);
    bool InstallFolderExists() const;
    // Finishes or removes what an interrupted update left in the install folder, and
    // tells the user what was done or why it could not be; false when it failed.
    bool FinishInterruptedUpdate();

    THooks FHooks;
    std::string FSourceFolder;
    bool FUpdateFailed = false;
};

} // namespace Updater
