#pragma once

#include "foundation/UnitFrameServices.h"
#include "platform/AdvStringGrid.h"

// A grid of a race's runners: its size hint shows every column and a whole field of rows
// under its title rows, so that a window laid out around it opens at the size that shows
// every runner whole (as far as its room allows).
class TFieldGrid : public TAdvStringGrid
{
    Q_OBJECT

public:
    explicit TFieldGrid(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

// How a window of a whole field opens: at the main window's area's corner, at the size that
// shows every runner.
inline TChildFormPlacement WholeFieldPlacement()
{
    return {.AtOrigin = true, .SizedToContent = true};
}
