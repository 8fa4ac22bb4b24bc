#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QDialog>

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
class INVLink;
class TNVImport;
class TReadStructure;

// "地方競馬DATAからのデータ取得": the import of the local data service, and the one
// holder of its control, so also the gateway through which the rest of the program
// reaches it (realtime data, silks, Rakuten betting). Created hidden at start-up;
// the import action shows it modally.
class TfrmNVLink : public QDialog
{
    Q_OBJECT

public:
    // link: the control; none creates it through the data-service factory.
    TfrmNVLink(QWidget* owner, TReadStructure* readStructure, std::unique_ptr<INVLink> link = nullptr);
    ~TfrmNVLink() override;

    // The import action "地方データ登録": shows the gateway modally, then frees it and
    // creates it again hidden, as every other user expects to find it.
    static void ExecuteImport(QWidget* owner, TReadStructure* readStructure);
    // The gateway, created hidden (owner: the main window) when missing; null when the
    // control cannot be created.
    static TfrmNVLink* Gateway();

    // --- Gateway services ---------------------------------------------------------------
    static void GetErrorText(int code, std::string& text);
    bool IsCancelled() const;
    bool IsSetupMode() const;
    int ImportNVRTData(const std::string& dataSpec, const std::string& key);
    int GetSokuhoKaisaiInfo(const std::string& raceDate);
    void PrepareSimpleSetup();
    void PrepareFullSetup();
    // Callable while the gateway does not exist: creates it when it must ask the control.
    static int GetFukuBitmap(std::string_view silksText, std::string& path);
    void GetSavePath(std::string& path) const;
    void GetVersionText(std::string& text) const;
    // The Rakuten account item of the main window is shown only for a control whose
    // major version is above 2.
    bool ShowsRakutenAccount() const;
    int RakutenLogin();
    int RakutenLoginAs(const std::string& id, const std::string& password);
    int RakutenLogout();
    int RakutenVote(const std::string& betLines, std::int64_t& purchase, std::int32_t& purchasableCount,
                    std::int64_t& limit, std::string& text);
    int RakutenNyukin();

    // The logic behind the window; null when the control could not be created.
    TNVImport* Import() const { return FImport.get(); }
    QString PanelText(int panel) const;

    // --- Controls -------------------------------------------------------------------------
    QLabel* txtShoriKubun;
    QTabWidget* pagNVImport;
    QWidget* tabLog;
    QWidget* tabSettei;
    QWidget* tabSimpleSetup;
    QWidget* tabFullSetup;
    QPlainTextEdit* memLog;
    QProgressBar* barDL;
    QProgressBar* barRead;
    QLabel* txtTotalReadCount;
    QLabel* txtReadingCount;
    QLabel* lblLatestDateTime;
    QLineEdit* edtLatestDate;
    QLineEdit* edtLatestTime;
    QLabel* LblLatestDateTimeCHAN;
    QLineEdit* edtLatestDateCHAN;
    QLineEdit* edtLatestTimeCHAN;
    QCheckBox* chkMakeFile;
    QGroupBox* rgrShoriKubun;
    QRadioButton* rbtSabun;
    QRadioButton* rbtSetup;
    QListWidget* lstTorokuTaisho;
    QPushButton* btnCheckAll;
    QPushButton* btnClearAll;
    QLabel* lblSimpleSetupOutline;
    QLabel* lblFullSetupOutline;
    QPushButton* btnExecDownload;
    QPushButton* btnStop;
    QPushButton* btnClose;
    QStatusBar* staBar;

public slots:
    void btnExecDownloadClick();
    void btnExecDownloadClickSabun();
    void btnExecDownloadClickSetup();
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
    void FormCreate(TReadStructure* readStructure, std::unique_ptr<INVLink> link);
    void SetPanel(int panel, const QString& text);
    void ShowLatestTime();
    void ShowShoriKubun();
    void InitTorokuTaisho();
    // Edits, choice and ticks into the logic before a run, and back after it.
    void ControlsToImport();
    void ImportToControls();
    void SetRunning(bool running);

    std::unique_ptr<TNVImport> FImport;
    QLabel* FPanels[3];
    bool FRunning = false;
};

extern TfrmNVLink* frmNVLink;
