#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "foundation/UnitRefusingClose.h"
#include "races/ClassSeiseki.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;

// The results view of one race: header, the runners' result, payouts, laps, corners
// and the standard time the user may change. What it shows comes from TSeisekiData.
class TfrmSeiseki : public QWidget, public TRefusingClose
{
    Q_OBJECT

public:
    explicit TfrmSeiseki(QWidget* parent = nullptr);
    ~TfrmSeiseki() override;

    int OpenRace(const std::string& raceDate, const std::string& courseCode, const std::string& raceNo);
    int SetRaceRecord(const std::string& raRecord);
    void SetRaceCount(int count);
    void SetRaceItem(int index, const std::string& raRecord);
    int ShowRace(int index);
    // Offers a standard time the user changed for saving; 0, or -900 when saving failed.
    // A time that is no time is never offered: KijunTimeRefused has told the user.
    int ConfirmSaveKijunTime();
    // Refuses a changed standard time that is no time, once, saying why and the form it
    // needs: true when the user mends it (the keyboard back in the field, the window
    // staying), false when it may go unstored (no time, refused before, or the user's No).
    bool KijunTimeRefused();
    bool WouldRefuseClose() const override;

    TSeisekiData& Data() { return FData; }

    QWidget* pnlHeader;
    QPushButton* btnPrior;
    QPushButton* btnNext;
    QLabel* lblKaisaibi;
    QLabel* txtJyoKaijiNichiji;
    QLabel* txtTosu;
    QLabel* txtHassoTime;
    QLabel* txtWeather;
    QLabel* txtRaceNo;
    QLabel* txtRaceName;
    QLabel* lblJokenInfo;
    QLabel* txtTrackKyori;
    QLabel* lblBabaJotai;
    QLabel* txtBabaJotai;
    QWidget* pnlSeiseki;
    QTabWidget* pagDenma;
    TAdvStringGrid* grdSeiseki;
    TAdvStringGrid* grdKetto;
    TAdvStringGrid* grdZenso;
    TAdvStringGrid* grdJiso;
    // The runner grids in tab order, and whether each is filled for the race shown.
    TAdvStringGrid* Grids[SeisekiTabCount] = {};
    bool TabFilled[SeisekiTabCount] = {};
    TAdvStringGrid* grdHaito1;
    TAdvStringGrid* grdHaito2;
    QPlainTextEdit* memLap;
    QPlainTextEdit* memJun;
    QLineEdit* edtKijunTime;
    QWidget* pnlPayInfo;
    QWidget* pnlFooter;
    QPushButton* btnRacingViewer;
    QPushButton* btnClose;
    // The status line: what the race shown needs but the store could not give.
    QLabel* lblNotice;

public slots:
    void RepaintSeisekiGrid();
    void btnPriorClick();
    void btnNextClick();
    void btnRacingViewerClick();
    // Fills the selected tab's grid unless it is filled for this race.
    void pagDenmaChange(int index);
    // F1 to F11 of the main window are blank while this window is active.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void ShowHeader();
    void ShowHaito();
    void FitPayInfo();
    // The standard time's digits as the field shows them, without its dots.
    std::string KijunDigits() const;
    void InitGrids();
    void ClearUmaSign();
    // The marks of the race as stored, by horse number less one; a read error is logged.
    std::vector<std::string> StoredUmaSigns(int count) const;
    // The stored marks into the filled grids: marks given in another window show here.
    void RefreshUmaSign();
    void FillGrid(int tab);
    void GridDblClickCell(int tab, int row);
    // The horse profile; the box when it cannot be loaded.
    void OpenKyosoba(const std::string& kettoNum, const std::string& birthYear);
    void EnableRacingViewer();

    TSeisekiData FData;
    bool FTextHeightsSet = false;
    bool FClosing = false;
};

// The results view the openers reuse; null when none is open (a closed window is never
// called).
TfrmSeiseki* CurrentSeiseki();
// The reused results view, made when none is open.
TfrmSeiseki* FindOrCreateSeiseki();
