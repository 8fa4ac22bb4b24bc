#include "foundation/UnitGeneralForms.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QWidget>

#include "platform/AdvStringGrid.h"

bool IsFormOpen(std::string_view name)
{
    if (name.empty()) return false;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Forms are top-level windows or MDI children (whose window is the sub-window
    // frame); hidden forms exist too, as the gateway forms do.
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() != wanted) continue;
        const bool form = w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()) != nullptr;
        if (form) return true;
    }
    return false;
}

void InsertGridCols(TAdvStringGrid& grid, int col, int count)
{
    if (count <= 0 || col < 0) return;
    const int oldCount = grid.ColCount();
    grid.BeginUpdate();
    grid.SetColCount(oldCount + count);
    for (int row = 0; row < grid.RowCount(); ++row) {
        // From the right end backwards, so no text is overwritten before it moves.
        for (int c = oldCount - 1; c >= col; --c)
            grid.SetCells(c + count, row, grid.Cells(c, row));
        for (int c = col; c < col + count && c < grid.ColCount(); ++c)
            grid.SetCells(c, row, QString());
    }
    grid.EndUpdate();
}

void DeleteGridRow(TAdvStringGrid& grid, int row)
{
    if (grid.RowCount() <= 0) return;
    // Moving every later row up one and dropping the last is removing this row; the
    // grid does that without copying the texts of a long list.
    if (row >= 0 && row < grid.RowCount())
        grid.RemoveRows(row, 1);
    else
        grid.SetRowCount(grid.RowCount() - 1);
}
