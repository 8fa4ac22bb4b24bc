#include "races/FieldGrid.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>

#include "races/ClassDenma.h"

TFieldGrid::TFieldGrid(QWidget* parent) : TAdvStringGrid(parent) {}

QSize TFieldGrid::sizeHint() const
{
    // A page of a tab not shown asks for no width: the window is as wide as the tab it shows.
    const bool page = !isHidden() && !(parentWidget() && parentWidget()->isHidden());
    int width = 2 * frameWidth();
    if (page)
        for (int c = 0; c < horizontalHeader()->count(); ++c)
            if (!isColumnHidden(c)) width += columnWidth(c);
    // A whole field whatever race the grid holds now (the window keeps its size from race to
    // race), and room for the bar of a window narrower than the columns.
    int height = 2 * frameWidth() + DenmaMaxSlot * verticalHeader()->defaultSectionSize() +
                 horizontalScrollBar()->sizeHint().height();
    // The title row takes its height once its titles are set (as a race shows): room for it
    // as high as a runner's row, the most a title of one line takes.
    if (const QHeaderView* title = horizontalHeader(); !title->isHidden())
        height += std::max(std::clamp(title->sizeHint().height(), title->minimumHeight(), title->maximumHeight()),
                           verticalHeader()->defaultSectionSize());
    return {width, height};
}
