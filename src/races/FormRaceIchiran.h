#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

#include "races/ClassRaceIchiran.h"
#include "races/FormRaceSearch.h"

class QLabel;
class QPushButton;
class TAdvStringGrid;
class TRightEdit;

// The race list "レース一覧": one row per RA record, the races of a day (mode 0 entry
// tables, 1 results, filled by the racing-day choice) or the hits of the race search
// (mode 2). A race opens the entry table or the results view with the whole list, so
// that those step to the previous and next race. The records stay beside the grid as
// bytes; rows are added in blocks and sorted through the grid's sort index. An MDI
// child at the top left of the main window's area; one at most.
class TfrmRaceIchiran : public QWidget, public TRaceSearchResultList
{
    Q_OBJECT

public:
    explicit TfrmRaceIchiran(QWidget* parent = nullptr);
    ~TfrmRaceIchiran() override;

    int ListMode() const { return FListMode; }
    // The races of a day (4-, 2- and 2-digit texts), in index order.
    void FillDayRaces(const std::string& year, const std::string& month, const std::string& day);
    // The user's sort keys, then the default keys; also after every header click.
    void SortList() override;
    // The records of the listed races in the rows' order.
    std::vector<std::string> ListRecords();
    // Brings the list to the front of the main window's area.
    void ShowList();

    // What the race search fills the list through.
    QWidget* Window() override { return this; }
    void SetMode(int mode) override;
    void AddRaceRecord(const std::string& ra) override;
    void SetRaceCount(std::int64_t count) override;
    void SetCloseEnabled(bool enabled) override;
    void SetGridVisible(bool visible) override;
    void ClickCurrentCell() override;
    void CloseList() override;

    TRaceIchiranSort& Sort() { return FSort; }

    QLabel* lblRaceCount;
    TRightEdit* edtRaceCount;
    TAdvStringGrid* grdList;
    QPushButton* btnFormDenma;
    QPushButton* btnFormSeiseki;
    QPushButton* btnClose;
    // The status line: races of the day the store could not give.
    QLabel* lblNotice;

public slots:
    void OpenDenma();
    void OpenSeiseki();
    void grdListClickCell(int row);
    void grdListDblClickCell(int row);
    void btnCloseClick();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Puts the records not yet shown into rows, in one block.
    void FlushRows();
    void SetRow(int row, std::int64_t recordIndex);
    void SetWinnerNames(const std::string& raceKey, int row);
    void ShowNotice(int unreadable);
    void grdListCanSort(int col, Qt::KeyboardModifiers modifiers);
    void OpenRace(TRaceOpen kind);
    void SaveConfig();

    int FListMode = RaceIchiranDenmaMode;
    TRaceIchiranSort FSort;
    TRaceIchiranRecords FRecords;
    TRaceIchiranTexts FTexts;
    bool FCloseEnabled = true;
    bool FSaved = false;
};

// The open race list; null when none is open.
TfrmRaceIchiran* CurrentRaceIchiran();
// The race list, made when none is open (an MDI child at the top left of the main
// window's area, its size from the settings).
TfrmRaceIchiran* FindOrCreateRaceIchiran();
