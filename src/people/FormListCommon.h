#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitWindowWork.h"

class QBoxLayout;
class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TAdvStringGrid;

// What the horse, ability-test and hill-training lists share: their grids, footers and
// the horse profile opened from a row.

struct TListColumn
{
    const char* Title;
    int Width; // 0: hidden
};

// Header row only, one fixed row, no fixed column, rows 21 pixels high, whole rows
// selected; the titles and widths given.
void InitListGrid(TAdvStringGrid* grid, const std::vector<TListColumn>& columns);
QStringList ToQStringList(const std::vector<std::string>& cells);
// Puts the rows below the header row, replacing what was there.
void PutListRows(TAdvStringGrid* grid, const std::vector<QStringList>& rows);
// The footer: the current row ("0" without data rows) and the number of data rows.
void ShowListCounts(const TAdvStringGrid* grid, QLabel* lblSelectRow, QLabel* lblKensu);

// The footer of a list: the current row, "/" and the number of rows, right-aligned,
// then "閉じる".
struct TListFooter
{
    QLabel* lblSelectRow;
    QLabel* lblSlash;
    QLabel* lblKensu;
    QPushButton* btnClose;
};
TListFooter AddListFooter(QWidget* form, QBoxLayout* root);
// A drop-down box in bold text followed by its label.
QComboBox* AddBoldBox(QWidget* form, QBoxLayout* row, const char* name, const char* label);
// Opens the horse profile of a data row with its number and birth year columns; the
// header row opens nothing. An exception is logged and shown.
void OpenListProfile(const TAdvStringGrid* grid, int row, int kettoCol, int birthYearCol, int preference);
// A typed character that is not a digit (control keys such as backspace pass).
bool IsNonDigitKey(const QKeyEvent* event);
// Closes the list, with its frame when it lives in the main window's area.
void CloseListForm(QWidget* form);

// Filling a list: the main window's input blocked, the hourglass, the progress
// dialog's message without bar or cancel button, the grid hidden; all undone however
// the scope is left.
class TListFillScope
{
public:
    explicit TListFillScope(TAdvStringGrid* grid);
    ~TListFillScope();
    TListFillScope(const TListFillScope&) = delete;
    TListFillScope& operator=(const TListFillScope&) = delete;

private:
    TMainBusyScope FBusy;
    TWindowWork FWork; // a close meanwhile waits for the fill
    TAdvStringGrid* FGrid;
};

// A list of one grid (the ability tests, the hill training): the grid and the footer
// below what the subclass lays out on top, the counters, the function keys left blank.
class TfrmGridListBase : public QWidget
{
    Q_OBJECT

public:
    TAdvStringGrid* grdMain = nullptr;
    QLabel* lblSelectRow = nullptr;
    QLabel* lblSlash = nullptr;
    QLabel* lblKensu = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void btnCloseClick();

protected:
    using TAddRow = std::function<void(const std::vector<std::string>&)>;

    TfrmGridListBase(QWidget* parent, const char* name, const char* caption);
    bool event(QEvent* event) override;
    // Lays out the grid and the footer below what Root holds so far.
    void AddGridAndFooter();
    // Refills the grid: the columns with their header centred, then the rows that fill
    // hands out, inside the fill scope; an exception is logged under the process.
    void FillGrid(const std::vector<TListColumn>& columns, const std::function<void(const TAddRow&)>& fill,
                  const char* process, const char* area);
    void ShowCounts();

    QVBoxLayout* Root = nullptr;
};
