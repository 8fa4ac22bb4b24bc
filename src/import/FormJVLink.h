#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QDialog>
#include <QString>

#include "import/ClassJVImport.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TAdvStringGrid;
class TReadStructure;

// "JRA-VAN Data Labからのデータ取得": the central import window, and the program's only
// holder of JV-Link, through which every other window reaches the control (realtime
// data, flash news, silks, race video, code texts). The logic lives in TJVImport; the
// window shows it and forwards its buttons. Created hidden; the import action shows it
// modally.
class TfrmJVLink : public QDialog
{
    Q_OBJECT

public:
    // readStructure: the store's read layer, by default the main window's.
    explicit TfrmJVLink(QWidget* owner = nullptr, TReadStructure* readStructure = nullptr,
                        const TJVImport::TLinkCreator& createLink = {});
    ~TfrmJVLink() override;

    TJVImport& Import() { return *FImport; }

    // --- Window operations ------------------------------------------------------------
    std::string GetVersionText() const { return FImport->GetVersionText(); }
    void ShowLatestTime();
    void ShowShoriKubun();
    void InitTorokuTaisho();
    // Panels count from 0.
    QString PanelText(int panel) const;

    // --- Gateway services (UTF-8 texts; silks descriptions and records CP932) ----------
    static std::string GetErrorText(int code) { return TJVImport::GetErrorText(code); }
    bool IsCancelled() const { return FImport->IsCancelled(); }
    bool IsSetupMode() const;
    int GetState() const { return FImport->GetState(); }
    int CheckJVOpen() { return FImport->CheckJVOpen(); }
    int ImportJVRTData(const std::string& dataSpec, const std::string& key);
    int GetSokuhoKaisaiInfo(const std::string& raceDate);
    void PrepareSimpleSetup();
    void PrepareFullSetup();
    std::string GetSavePath() { return FImport->GetSavePath(); }
    int PlayRacingViewer(const std::string& courseCode, int raceNum, int kind, const std::string& raceDate);
    bool CheckRacingViewer(const std::string& courseCode, int raceNum, const std::string& raceDate);
    // Callable while no gateway exists: creates frmJVLink (hidden) only when the
    // control must be asked.
    static int GetFukuBitmap(std::string_view silksText, std::string& path);

    // --- Controls -----------------------------------------------------------------------
    QLabel* txtShoriKubun;
    QTabWidget* pagJVImport;
    QWidget* tabLog;
    QWidget* tabSettei;
    QWidget* tabSimpleSetup;
    QWidget* tabFullSetup;
    QPlainTextEdit* memLog;
    QProgressBar* barDL;
    QProgressBar* barRead;
    QLabel* txtTotalReadCount;
    QLabel* txtReadingCount;
    QLineEdit* edtLatestDate;
    QLineEdit* edtLatestTime;
    QCheckBox* chkMakeFile;
    QGroupBox* rgrShoriKubun;
    QButtonGroup* FShoriKubunButtons;
    QListWidget* lstTorokuTaisho;
    QPushButton* btnCheckAll;
    QPushButton* btnClearAll;
    QLabel* lblSimpleSetupOutlineTop;
    TAdvStringGrid* grdSimpleSetupOutline;
    QLabel* lblSimpleSetupOutlineBottom;
    QLabel* lblFullSetupOutlineTop;
    QLabel* lblFullSetupOutlineBottom;
    QPushButton* btnExecDownload;
    QPushButton* btnStop;
    QPushButton* btnClose;
    QStatusBar* staBar;

public slots:
    void btnExecDownloadClick();
    void btnStopClick();
    void btnCloseClick();
    void rgrShoriKubunClick();
    void btnCheckAllClick();
    void btnClearAllClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildLogPage();
    void BuildSetteiPage();
    void BuildSetupPages();
    void ConnectImport();
    void SetPanel(int panel, const QString& text);
    void AddLog(const std::string& line);
    // The window's edits, ticks and import type into the logic before a run.
    void TakeSettings();
    void SetRunning(bool running);

    std::unique_ptr<TJVImport> FImport;
    QLabel* FPanels[3];
    bool FRunning = false;
};

// The one central gateway; null while none exists.
extern TfrmJVLink* frmJVLink;

// The gateway's lifetime, for the main window:
// - CreateJVLinkGateway: creates frmJVLink hidden (owned by the main window) unless it
//   exists; returns it.
// - FreeJVLinkGateway: frees it (shutdown, and after an import action).
// - ProbeJVLinkGateway: the start-up test: creates a gateway, reads its state and frees
//   it; -999 means the control did not start ("エラーを特定できません").
// - ExecuteJVLinkImport: the action "中央データ登録": shows the gateway modally and frees
//   it when it closes.
TfrmJVLink* CreateJVLinkGateway(QWidget* owner = nullptr);
void FreeJVLinkGateway();
int ProbeJVLinkGateway(QWidget* owner = nullptr);
void ExecuteJVLinkImport(QWidget* owner = nullptr);
