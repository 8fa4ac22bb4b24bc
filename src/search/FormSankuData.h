#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/ColumnWishes.h"
#include "search/ClassSankuScan.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;

// "産駒検索結果": the hits of the offspring search in the tab "産駒" and 17 aggregate
// tabs built from them when first opened. Every run reuses the open window.
class TfrmSankuData : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TabCount = 18;

    explicit TfrmSankuData(QWidget* owner = nullptr);
    ~TfrmSankuData() override;

    void ClearGrids();
    // Adds a result row at the end of grdSankuData, the row keeping its own
    // inbreeding entries.
    void AddSankuRow(const _DispSanku& row);
    // Puts a run's hits below the title row, replacing what was there: the grid keeps
    // them and formats a cell only when it shows, sorts or reads it.
    void SetSankuHits(TSankuHits hits);
    void SetSankuRows(const std::vector<_DispSanku>& rows);
    // Widths of columns 21 to 24 for this run (0 hides a column without a condition).
    void SetRelativeColumnWidths(const int widths[4]);
    void pagSankuChange(int tab);
    void grdSankuDataDblClickCell(int col, int row);
    // Writes the active tab's grid; the dialog is skipped when path is given (tests).
    bool ExportCSV(const QString& path = QString());
    // The texts of a grid's rows (title row included).
    std::vector<std::vector<QString>> GridTexts(int tab) const;

    QTabWidget* pagSanku;
    std::array<TAdvStringGrid*, TabCount> Grids{};
    TAdvStringGrid* grdSankuData = nullptr;
    QLabel *lblSelectRow, *lblSlash, *lblTosu;
    QPushButton *btnCSVExport, *btnClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void ShowSelectRow();
    void FitColumnsToTexts();

    std::array<bool, TabCount> FDone{};
    std::map<QString, std::vector<std::string>> FInbreeds; // rows written: pedigree number -> its entries
    std::shared_ptr<const TSankuHits> FHits;               // rows kept
    // Of columns 0 to 28: the widths the user gave, apart from a run's long texts.
    TColumnWishes FWidths{29};
};

extern TfrmSankuData* frmSankuData;
