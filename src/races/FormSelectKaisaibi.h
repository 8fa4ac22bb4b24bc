#pragma once

#include <QDialog>

class QPushButton;
class TAdvStringGrid;

// The racing-day choice of "出馬表" and "成績": the racing days of the race store,
// newest first, with their racecourses and graded races; a day opens its race list.
// While it is open the main window takes no input (the window is modal to it).
class TfrmSelectKaisaibi : public QDialog
{
    Q_OBJECT

public:
    // owner: the main window, over which the choice opens centred.
    explicit TfrmSelectKaisaibi(QWidget* owner = nullptr);
    ~TfrmSelectKaisaibi() override;

    int Mode() const { return FMode; }
    void FillKaisaibi();
    // Opens the race list of the selected day and closes the choice; nothing without
    // a selected day.
    void OpenRaceList();

    TAdvStringGrid* grdKaisaibi;
    QPushButton* btnRaceIchiran;
    QPushButton* btnClose;

public slots:
    // 0 entry tables, 1 results: sets the caption and fills the list again.
    void SetMode(int mode);

protected:
    bool event(QEvent* event) override;

private:
    void grdKaisaibiDblClickCell(int col, int row);

    int FMode = 0;
};
