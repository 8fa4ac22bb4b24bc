#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "foundation/UnitWindowWork.h"
#include "platform/ColumnWishes.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRowMaker.h"
#include "search/ClassRaceResultRows.h"
#include "search/ClassRaceResultTotals.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;
class TRaceResultGrid;

// "条件別集計結果": the result of one statistics run, one row per runner found, and 43
// tabs of totals over those rows. A new window is made for every run and for every
// view derived from a window (previous runs, selected rows, a total's rows); derived
// windows belong to the window they came from and close with it.
//
// A run fills a window so:
//     TfrmRaceResultData* w = CreateRaceResultData(nullptr);   // shown, empty
//     w->InitDspIchiran(0);
//     w->SetSearchJoken({"2024年", "東京"});
//     w->BeginFill();                                          // grid hidden, no closing
//     for each runner: w->AddRaceResultData(w->RowCount(), se, nc, hr, nu, um, ra);
//                      w->SetKensu(n);
//     (or for rows made ready on the scan threads: w->AddRaceResultBatch(batch);)
//     w->EndFill();
// and closes it (w->close()) when no row was found.
class TfrmRaceResultData : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmRaceResultData(QWidget* parent = nullptr);
    ~TfrmRaceResultData() override;

    // --- What a run calls ------------------------------------------------------------
    // Empties the window for a statistics result (level 0) or the level-th previous-run view.
    void InitDspIchiran(int level);
    // Joins the condition texts (UTF-8) with ", " into the condition line and caption.
    void SetSearchJoken(const std::vector<std::string>& texts);
    // Appends a row and fills grid row `row` (the row count before the call) from the
    // records (CP932 as stored; empty or zero bytes for a record not found).
    void AddRaceResultData(int row, std::string_view se, std::string_view nc, std::string_view hr,
                           std::string_view nu, std::string_view um, std::string_view ra);
    // Appends the rows of a batch, in order: the rows of its records.
    void AddRaceResultBatch(const TRaceResultRowBatch& batch);
    // Rows of the detail grid, the header row included (1 while empty).
    int RowCount() const;
    // Shows the number of rows in the footer.
    void SetKensu(int count);
    // While a run fills the window: the grid is hidden and unpainted and the window
    // cannot be closed. EndFill shows the grid again.
    void BeginFill();
    void EndFill();
    // A close asked for while a run reads or fills this window: the run stops at its
    // next row and the window closes once it has ended.
    bool CloseAsked() const { return TWindowWork::CloseAsked(this); }

    // --- The window's state ----------------------------------------------------------
    int ZensoLevel = 0;
    QString TitlePrefix;
    std::array<bool, RaceResult::RaceResultTabCount> TotalDone{};
    std::array<RaceResult::_TabKeyColInfo, RaceResult::RaceResultTabCount> TabKeyCols;
    std::vector<RaceResult::_TotalInfo> TotalList;
    // The first line of the condition memo.
    QString SearchJoken() const;

    // --- Tabs, totals, drill-down, export ----------------------------------------------
    void MakeTotal(int tab, TAdvStringGrid* grid);
    void MakeTotalRank();
    // A new window with the rows whose key (of the active tab) is key; null when none.
    TfrmRaceResultData* ExtractTotalRows(const std::string& key, const std::string& condition);
    // The grid of the active tab: the detail grid for tab 0, else the tab's grid.
    QWidget* GetActiveGrid();
    // Writes the active tab's grid through the save dialog, with progress and cancel
    // (SaveCSVWithDialog).
    void ExportCSV();
    // Name offered by the save dialog: the active tab's caption and "データ.csv".
    QString DefaultCsvName() const;

    // --- Derived views -----------------------------------------------------------------
    // Each gives the new window, or null when it was closed for want of rows.
    TfrmRaceResultData* ShowZenso();
    TfrmRaceResultData* ExtractSelectRow();
    // A double-click on a detail row (grid numbering).
    void OpenFromDetail(int col, int row);
    // A double-click on a total row of an aggregate tab.
    TfrmRaceResultData* DrillDown(int tab, int row);

    // Lets pending messages run during the derived views (tests replace it).
    void SetYieldHook(std::function<void()> hook) { FYield = std::move(hook); }

    // Controls, named as the form names them.
    QPlainTextEdit* memSearchJoken = nullptr;
    QPushButton* btnShowZenso = nullptr;
    QPushButton* btnExtractSelectRow = nullptr;
    QTabWidget* pagRaceResult = nullptr;
    TRaceResultGrid* grdRaceResultData = nullptr;
    // The aggregate grid of tab 1..RaceResultTabCount-1 (tab 0, the detail tab, is
    // grdRaceResultData above). A grid is made the first time it is asked for.
    TAdvStringGrid* GridList(int tab);
    QLabel* lblSelectRow = nullptr;
    QLabel* lblKensu = nullptr;
    QPushButton* btnCSVExport = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void pagRaceResultChange(int tab);
    void btnShowZensoClick();
    void btnExtractSelectRowClick();
    void btnCSVExportClick();
    void btnCloseClick();
    void grdRaceResultDataClickCell(int col, int row);
    void grdRaceResultDataDblClickCell(int col, int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FormActivate();
    void SetupDetailGrid();
    void SetupTotalGrid(int tab);
    // The previous-run title and colour, for a grid made before or after the view was set.
    void ApplyZensoLook(int tab);
    // The going or the moisture column and its tab, for a row of a Banei course or another.
    void ShowGoingOf(bool banei);
    // A derived window with this window's level and prefix, its grid hidden.
    TfrmRaceResultData* NewDerived(int level);
    void SetCaptionFrom(const QString& condition);
    using TTotalFormatter = std::array<std::string, RaceResult::TotalColCount> (*)(const RaceResult::_TotalInfo&);
    // Fills a tab once: compute sets TotalList and gives how its rows are written.
    void ComputeTab(int tab, TAdvStringGrid* grid, const std::function<TTotalFormatter()>& compute);
    void Yield();

    std::unique_ptr<TRaceResultRowMaker> FRowMaker; // made with the first row
    // Most tabs are never opened, and a grid costs far more to make than its page; the
    // pages hold the tabs' places and each grid goes into its page when first needed.
    std::array<QWidget*, RaceResult::RaceResultTabCount> FPages{};
    std::array<TAdvStringGrid*, RaceResult::RaceResultTabCount> FGrids{};
    // The column widths configured when the window was made, tab by tab, and the detail
    // grid's. Only a width the user changed from them is stored at close.
    std::vector<int32_t> FGridWidths;
    std::vector<int32_t> FDetailWidths;
    // The widths the user gave, apart from those the window shows by itself: the detail
    // grid's and each tab's.
    TColumnWishes FDetailWishes{RaceResultColCount};
    std::vector<TColumnWishes> FPageWishes;
    // The title prefix of a previous-run view, empty otherwise.
    QString FZensoPrefix;
    std::function<void()> FYield;
    std::unique_ptr<TWindowWork> FFill; // while a run fills the window
    bool FClosed = false;
};

// Makes a window and shows it among the main window's children (top level without a
// main window). With an owner the window closes when the owner goes.
TfrmRaceResultData* CreateRaceResultData(QWidget* owner);

// Closes a window shown among the main window's children together with its frame.
void CloseChildForm(QWidget* form);
