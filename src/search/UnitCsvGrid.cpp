#include "search/UnitCsvGrid.h"

#include <memory>

#include <QFileDialog>
#include <QFileInfo>

#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitWindowWork.h"
#include "platform/AdvStringGrid.h"
#include "search/ClassRaceResultCsv.h"
#include "search/RaceResultGrid.h"

namespace {

TCsvFileChooser& Chooser()
{
    static TCsvFileChooser chooser;
    return chooser;
}

QString AskFileName(QWidget* owner, const QString& defaultName)
{
    QFileDialog dialog(owner, QString(), defaultName, QStringLiteral("CSVファイル (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(defaultName);
    if (ExecDialogOver(dialog, owner) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

} // namespace

TCsvSource CsvSourceOf(const TAdvStringGrid& grid)
{
    TCsvSource s;
    s.RowCount = grid.RowCount();
    s.ColCount = grid.ColCount();
    s.ColVisible = [&grid](int col) { return grid.ColWidths(col) > 0 && !grid.IsHiddenColumn(col); };
    s.Cell = [&grid](int col, int row) { return grid.Cells(col, row).toStdString(); };
    return s;
}

TCsvSource CsvSourceOf(const TRaceResultGrid& grid)
{
    TCsvSource s;
    s.RowCount = grid.RowCount();
    s.ColCount = grid.ColCount();
    s.ColVisible = [&grid](int col) { return grid.ColWidths(col) > 0; };
    // Data cells are read from the store as they stand, without a QString on the way.
    s.Cell = [&grid](int col, int row) {
        return row == 0 ? grid.ColTitle(col).toStdString() : grid.Rows().Cell(row - 1, col);
    };
    s.CellId = [&grid](int col, int row) { return row == 0 ? TCsvSource::NoId : grid.Rows().CellId(row - 1, col); };
    s.IdText = [&grid](int col, unsigned id) -> const std::string& { return grid.Rows().IdText(col, id); };
    // Data rows straight from the records, each distinct cell converted once.
    auto cells = std::make_shared<TRaceResultCsvCells>(grid.Rows());
    s.AppendCells = [&grid, cells](int row, const std::vector<int>& cols, std::string& out) {
        if (row == 0) return false;
        cells->Append(row - 1, cols, out);
        return true;
    };
    return s;
}

void SetCsvFileChooser(TCsvFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

bool SaveCSVWithDialog(QWidget* owner, const TCsvSource& source, const QString& defaultName)
{
    const QString path = Chooser() ? Chooser()(owner, defaultName) : AskFileName(owner, defaultName);
    if (path.isEmpty()) return false;
    std::string error;
    if (ExportCSV(source, QFileInfo(path).absoluteFilePath().toStdString(), &error) == 0) return true;
    if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "CSV出力", "CSVファイルの書き込み", error);
    ShowErrorBox(QStringLiteral("CSVファイルを書き込めませんでした。\r\n%1").arg(path), owner);
    return false;
}
