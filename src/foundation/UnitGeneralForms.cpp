#include "foundation/UnitGeneralForms.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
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

void SetProgressBar(QProgressBar* bar, std::int64_t maximum, std::int64_t position)
{
    while (maximum > 0x3FFFFFFF) {
        maximum /= 1024;
        position /= 1024;
    }
    if (maximum <= 0) {
        bar->setRange(0, 1);
        bar->setValue(0);
        return;
    }
    bar->setRange(0, static_cast<int>(maximum));
    bar->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, maximum)));
}

void SetPanelText(QLabel* panel, const QString& text)
{
    const int room = std::max(0, panel->width() - 2 * panel->margin() - 4);
    panel->setText(panel->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    panel->setToolTip(text);
}
