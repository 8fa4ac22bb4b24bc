#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "betting/ClassOdds.h"
#include "races/UnitFetchGuard.h"
#include "races/UnitUmaSign.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;
class TfrmKaimeIchiran;

// "オッズ": the odds of one race for all eight bet types, the picks made on them and
// their transfer to the bet list, the runners' marks, the paid combinations and the
// realtime fetches. What it shows comes from TOddsData.
class TfrmOdds : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmOdds(QWidget* parent = nullptr);
    ~TfrmOdds() override;

    int SetRace(const std::string& raRecord);
    void RefreshAll();
    void UpdateF9Button();
    void ReloadRace();
    // The grid of a tab's sheet.
    TAdvStringGrid* Grid(TOddsGrid grid) const { return FGrids[grid]; }
    TOddsData& Data() { return FData; }
    TFetchGuard& Guard() { return FGuard; }

    // Controls, named as the window's design names them.
    QWidget* pnlHeader;
    QPushButton* btnOddsGet;
    QPushButton* btnSokuhoGet;
    QPushButton* btnFormKaimeIchiran;
    QWidget* pnlOdds;
    QTabWidget* pagOdds;
    QWidget* tabO1;
    QWidget* tabO2;
    QWidget* tabO3;
    QWidget* tabO4;
    QWidget* tabO5;
    QWidget* tabO6;
    TAdvStringGrid* grdTanpuku;
    TAdvStringGrid* grdWakuren;
    TAdvStringGrid* grdUmaren;
    TAdvStringGrid* grdWide;
    TAdvStringGrid* grdUmatan;
    QWidget* pnlSanrenpukuHeader;
    QComboBox* cmbSanrenpuku;
    QWidget* pnlSanrenpukuClient;
    TAdvStringGrid* grdSanrenpuku;
    QWidget* pnlSanrentanHeader;
    QComboBox* cmbSanrentan;
    QWidget* pnlSanrentanClient;
    TAdvStringGrid* grdSanrentan;
    QWidget* pnlKaimeList;
    QFrame* shpKaimeListTitle;
    QLabel* lblKaimeListTitle;
    QLabel* lblKaimeList;
    TAdvStringGrid* grdKaimeList;
    QWidget* pnlKaimeTransfer;
    QPushButton* btnKaimeTransfer;
    QPushButton* btnClearAll;
    QPushButton* btnClearInDisplay;
    QPushButton* btnMarkAll;
    QLabel* lblInDisplay;
    QLabel* lblKaimeCountTotal;
    QLabel* lblTensu;
    QMenu* popSelectUmaSign;
    // Items mnuUmaSignNo1 to 11, each on its action actUmaSignNo1 to 11; the raw
    // caption (the mark) is the action's data.
    QAction* actUmaSignNo[UmaSignCaptionCount + 1] = {};
    QMenu* popO1Clear;
    QAction* actTansyoClear;
    QAction* actFukusyoClear;
    QAction* actWakurenClear;
    QAction* actO1AllClear;
    QAction* actCallFormSeiseki;
    QAction* actCallFormKaimeIchiran;

public slots:
    void btnOddsGetClick();
    void btnSokuhoGetClick();
    void btnKaimeTransferClick();
    void btnClearAllClick();
    void btnClearInDisplayClick();
    void btnF9Click();
    void btnF11Click();
    void btnF12Click();
    void actTansyoClearExecute();
    void actFukusyoClearExecute();
    void actWakurenClearExecute();
    void actO1ClearExecute();
    void cmbSanrenpukuChange(int index);
    void cmbSanrentanChange(int index);
    void GridClickCell(TOddsGrid grid, int col, int row);
    // A click on a cell, or Space on the keyboard's cell: its pick, the cell kept current.
    void PickCell(TOddsGrid grid, int col, int row);
    void grdTanpukuDblClickCell(int col, int row);
    void SetUmaSign(const std::string& mark);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildKaimeListPanel();
    TAdvStringGrid* MakeGrid(QWidget* parent, const char* name, TOddsGrid grid);
    void FormActivate();
    void InitUmaSignMenu();
    // The stored marks into the win grid: the view shows what is kept, whichever window
    // gave them. Moves no cell and writes nothing.
    void RefreshUmaSign();
    void ShowSheet(TOddsGrid grid);
    // The grid each tab shows first: the keyboard's sheet of the tab.
    static constexpr TOddsGrid TabGrids[6] = {ogTanpuku, ogUmaren, ogWide, ogUmatan, ogSanrenpuku, ogSanrentan};
    // Wraps the names of the header row to their columns; gives the height it added.
    int ShowNamesWhole(TOddsGrid grid);
    void ShowAll();
    void ShowAxisLists();
    void RefreshKaimeList();
    TfrmKaimeIchiran* OpenKaimeIchiran();
    void OpenKyosoba(const std::string& pedigreeNo, const std::string& birthYear);
    // The checks before a fetch: nothing under the hourglass, a box without the
    // service's control or while another fetch of this view runs.
    bool FetchAllowed(bool local, bool sokuho);
    void GetOdds(bool local);
    void GetSokuho(bool local);

    TOddsData FData;
    TFetchGuard FGuard;
    TAdvStringGrid* FGrids[ogCount] = {};
};

extern TfrmOdds* frmOdds;

// Shows the odds view at the origin of the main window's area (made when none is open)
// and gives it the race.
TfrmOdds* ShowOddsView(const std::string& raRecord);
