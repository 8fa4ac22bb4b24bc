#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QMdiSubWindow;
class TActionButton;
class TfrmMain;

// "スタートメニュー": the MDI child that stays open for the whole run and offers the
// main commands as large buttons and a download menu. It refuses every close; the
// main window frees it at shutdown.
class TfrmMainManu : public QWidget
{
    Q_OBJECT

public:
    // Makes the start menu inside the main window's MDI area and shows it.
    explicit TfrmMainManu(TfrmMain* main);
    ~TfrmMainManu() override;

    // The MDI frame around the menu.
    QMdiSubWindow* SubWindow() const { return FSubWindow; }
    // Lets the next close through (shutdown).
    void AllowClose() { FCloseAllowed = true; }

    TActionButton* btnDenma;
    TActionButton* btnSeiseki;
    TActionButton* btnKyosoba;
    TActionButton* btnKisyu;
    TActionButton* btnChokyosi;
    TActionButton* btnRaceSearch;
    TActionButton* btnRaceResultSearch;
    TActionButton* btnSeisansya;
    TActionButton* btnBanusi;
    TActionButton* btnGetJVData;
    TActionButton* btnGetNVData;
    TActionButton* btnPopupDownload;
    TActionButton* btnNosiIchiran;
    TActionButton* btnHanroIchiran;
    TActionButton* btnSankuSearch;
    TActionButton* btnCheckUma;

    QMenu* popDownload;
    QAction* mnuGetJVData;
    QAction* mnuJVSimpleSetup;
    QAction* mnuJVFullSetup;
    QAction* mnuJVSetUIProperties;
    QAction* mnuGetNVData;
    QAction* mnuNVSimpleSetup;
    QAction* mnuNVFullSetup;
    QAction* mnuNVSetUIProperties;
    QAction* mnuKijunTimeDownload;
    QAction* mnuRemakeIndex;

    void FormCreate();
    void FormActivate();
    void btnPopupDownloadClick();
    // Where the download menu opens: the top right corner of its button, on the screen.
    QPoint PopupPosition() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TActionButton* MakeButton(const char* name, QAction* action, int left, int top, int width, int height, bool large);

    TfrmMain* FMain;
    QMdiSubWindow* FSubWindow = nullptr;
    bool FCloseAllowed = false;
};

extern TfrmMainManu* frmMainManu;
