#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "races/ClassDenma.h"
#include "races/UnitUmaSign.h"
#include "races/UnitFetchGuard.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QMenu;
class TAdvStringGrid;

// The entry table of one race: header, five runner grids and the silks strip, with
// the odds and flash-news fetches, the previous/next race of its list and the race
// video. What it shows comes from TDenmaData.
class TfrmDenma : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmDenma(QWidget* parent = nullptr);
    ~TfrmDenma() override;

    // A race by key; 0, or the read layer's code (-902 not in RA) leaving the window as it was.
    int OpenRace(const std::string& raceDate, const std::string& courseCode, const std::string& raceNo);
    void SetRaceCount(int count);
    void SetRaceItem(int index, const std::string& raRecord);
    void ShowRace(int index);
    int SetRaceRecord(const std::string& raRecord);
    void EnableSeisekiKey();

    TDenmaData& Data() { return FData; }
    TFetchGuard& Guard() { return FGuard; }

    // Controls, named as the window's design names them.
    QWidget* pnlHeader;
    QPushButton* btnOddsGet;
    QPushButton* btnSokuhoGet;
    QPushButton* btnFormOdds;
    QPushButton* btnFormKaimeIchiran;
    QPushButton* btnHVValue;
    QLabel* txtHVValue;
    QPushButton* btnRacingViewer;
    QWidget* pnlRaceHeader;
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
    QLabel* lblHonsyokin;
    QWidget* pnlDenma;
    QTabWidget* pagDenma;
    TAdvStringGrid* grdKihon;
    TAdvStringGrid* grdHoseiTime;
    TAdvStringGrid* grdClassBetsu;
    TAdvStringGrid* grdKetto;
    TAdvStringGrid* grdZen5SouA;
    TAdvStringGrid* grdKisyuFuku;
    QMenu* popSelectUmaSign;
    // Items mnuUmaSignNo1 to 11 of the popup, each on its action actUmaSignNo1 to 11;
    // the raw caption (the mark) is the action's data.
    QAction* actUmaSignNo[UmaSignCaptionCount + 1] = {};
    QAction* actCallFormSeiseki;
    QAction* actCallFormOdds;
    QAction* actCallFormKaimeIchiran;

    bool TabLoaded[5] = {};

    // The grid of a tab (0 to 4).
    TAdvStringGrid* TabGrid(int tab) const;
    void InitGrids();
    void ShowTanshoOdds();
    void ShowBataiju();
    void InitUmaSignMenu();
    // Puts the marks as stored into the grid's mark cells (empty where the race has none).
    void ShowUmaSign(TAdvStringGrid* grid);
    // The stored marks into every loaded tab: the window shows what is kept, whichever
    // window gave them. Moves no cell and writes nothing.
    void RefreshUmaSign();
    // Sets or clears (empty text) the mark of the selected runner and writes the day file.
    void SetUmaSign(const std::string& mark);
    void SaveUmaSign(int slot, const std::string& mark);

public slots:
    // Reloads the shown race from the store and the realtime files.
    void ReloadRace();
    void pagDenmaChange();
    void btnOddsGetClick();
    void btnSokuhoGetClick();
    void btnPriorClick();
    void btnNextClick();
    void btnRacingViewerClick();
    void btnHVValueClick();
    void CallFormSeiseki();
    void CallFormOdds();
    void CallFormKaimeIchiran();
    void OpenSeisekiRecord(const std::string& raRecord);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void ShowPanels(bool show);
    void ShowHeader();
    void ShowRaceName();
    void ShowJokenInfo();
    void ShowTrackKyori();
    void ShowKisyuFuku();
    void FitKisyuFukuHeight();
    void EnableRacingViewer();
    void EnableActions();
    void InitBaseColumns(TAdvStringGrid* grid, int cols);
    void InitHoseiTimeGrid(TAdvStringGrid* grid);
    void FillBasicCells(TAdvStringGrid* grid);
    void FillKihonCells();
    void FillKettoCells();
    void FillPastRunCells(TAdvStringGrid* grid, bool timeIndex);
    void FillZen5SouAGrid();
    void ApplyCellStyles(TAdvStringGrid* grid, int tab);
    void LoadTab(int tab);
    void GridDblClickCell(int tab, int col, int row);
    void OpenKyosoba(const std::string& pedigreeNo, const std::string& birthYear);
    bool FetchAllowed(bool local);
    void GetOdds(bool local);
    void GetSokuho(bool local);
    void PlayRacingViewerJRA();
    void OpenRaceMovieNAR();
    void FormActivate();

    TDenmaData FData;
    TFetchGuard FGuard;
};

// The one entry table; null while none is open.
extern TfrmDenma* frmDenma;
// The entry table, made when none is open (an MDI child at the main area's top left).
TfrmDenma* FindOrCreateDenma();
