/*
 * Lets the user pick a racing day from a grid and opens the race list for that day. The
 * constructor leaves the grid with its header row alone; SetMode then stores the mode, sets the
 * title and has the days read from the store, so it has to be called before there is anything to
 * pick. The button and a double click both end in OpenRaceList, which takes the date from hidden
 * cells of the current row, passes it on with the mode and closes the dialog.
 */
#include "races/FormSelectKaisaibi.h"

#include <vector>

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassSelectKaisaibi.h"
#include "races/FormRaceIchiran.h"
#include "races/UnitRaceTexts.h"
#include "store/ClassReadStructure.h"

namespace
{

// The order here is the order of the header texts, the widths and the row texts, so a new column
// must be added in all of them. Columns from colYear on are hidden.
enum
{
    colDate,
    colCourses,
    colRaces,
    colYear,
    colMonth,
    colDay,
    colCount
};

} // namespace

TfrmSelectKaisaibi::TfrmSelectKaisaibi(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelectKaisaibi"));
    // Closing deletes the dialog, so it must be made with new and not be used after close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window is blocked by modality, so that dialogs opened meanwhile stay usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("開催日選択"));
    resize(900, 520);

    grdKaisaibi = new TAdvStringGrid(this);
    grdKaisaibi->setObjectName(QStringLiteral("grdKaisaibi"));
    grdKaisaibi->SetColCount(colCount);
    grdKaisaibi->SetFixedRows(1);
    grdKaisaibi->SetRowCount(1);
    grdKaisaibi->SetRowSelect(true);
    grdKaisaibi->SetSortOnHeaderClick(false);
    grdKaisaibi->SetRowTexts(0, {QStringLiteral("日付"), QStringLiteral("場所"), QStringLiteral("主なレース"),
                                 QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")});
    const int widths[colCount] = {170, 350, 350, 0, 0, 0};
    for (int c = 0; c < colCount; ++c)
        grdKaisaibi->SetColWidths(c, widths[c]);
    for (int c = colYear; c < colCount; ++c)
        grdKaisaibi->HideColumn(c);
    grdKaisaibi->SetColAlignment(colDate, Qt::AlignCenter);

    btnRaceIchiran = new QPushButton(QStringLiteral("レース一覧"), this);
    btnRaceIchiran->setObjectName(QStringLiteral("btnRaceIchiran"));
    btnRaceIchiran->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRaceIchiran);
    buttons->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addWidget(grdKaisaibi, 1);
    root->addLayout(buttons);

    connect(btnRaceIchiran, &QPushButton::clicked, this, &TfrmSelectKaisaibi::OpenRaceList);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(grdKaisaibi, &TAdvStringGrid::cellDoubleClicked, this, &TfrmSelectKaisaibi::grdKaisaibiDblClickCell);
}

TfrmSelectKaisaibi::~TfrmSelectKaisaibi() = default;

// A mode other than 0 or 1 keeps the title it had, but the days are still read for it.
void TfrmSelectKaisaibi::SetMode(int mode)
{
    FMode = mode;
    if (mode == 0)
        setWindowTitle(QStringLiteral("出馬表 開催日選択"));
    else if (mode == 1)
        setWindowTitle(QStringLiteral("成績 開催日選択"));
    FillKaisaibi();
}

void TfrmSelectKaisaibi::FillKaisaibi()
{
    // Emptied first, so that the days of an earlier mode do not stay when there is no store or no
    // day.
    grdKaisaibi->SetRowCount(1);
    TReadStructure* rs = GetReadStructure();
    std::vector<TKaisaibiRow> rows;
    if (rs) ReadKaisaibiList(*rs, FMode, rows);
    if (rows.empty()) return;

    grdKaisaibi->BeginUpdate();
    grdKaisaibi->SetRowCount(static_cast<int>(rows.size()) + 1);
    // Row 0 is the header, so rows[0] goes to row 1. The date is cut by position: "20240506" gives
    // "2024", "05" and "06"; one under six characters would make substr throw.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TKaisaibiRow& r = rows[i];
        grdKaisaibi->SetRowTexts(
            static_cast<int>(i) + 1,
            {QString::fromStdString(FormatKaisaibi(r.Date)), QString::fromStdString(r.Courses),
             QString::fromStdString(r.Races), QString::fromStdString(r.Date.substr(0, 4)),
             QString::fromStdString(r.Date.substr(4, 2)), QString::fromStdString(r.Date.substr(6, 2))});
    }
    grdKaisaibi->EndUpdate();
    grdKaisaibi->SetCurrentCell(colDate, 1);
}

void TfrmSelectKaisaibi::OpenRaceList()
{
    const int row = grdKaisaibi->Row();
    // Without a racing day there is nothing to list (never the header's texts).
    if (row < 1 || row >= grdKaisaibi->RowCount()) return;

    // The button and the cursor come back however the opening ends.
    struct TRestore
    {
        // Becomes null if the dialog, the button's parent, is deleted during the opening.
        QPointer<QPushButton> Button;
        THourGlassCursor Cursor;
        ~TRestore()
        {
            if (Button) Button->setEnabled(true);
        }
    };
    QPointer<TfrmSelectKaisaibi> self(this);
    {
        // The inner block ends before close, so the button and cursor are restored while the
        // dialog still exists.
        TRestore restore{btnRaceIchiran, {}};
        btnRaceIchiran->setEnabled(false);
        TfrmRaceIchiran* list = FindOrCreateRaceIchiran();
        list->SetMode(FMode);
        list->FillDayRaces(grdKaisaibi->Cells(colYear, row).toStdString(),
                           grdKaisaibi->Cells(colMonth, row).toStdString(),
                           grdKaisaibi->Cells(colDay, row).toStdString());
        list->ShowList();
    }
    if (self) close();
}

void TfrmSelectKaisaibi::grdKaisaibiDblClickCell(int, int row)
{
    // The row clicked just rules out the header; OpenRaceList reads the grid's current row.
    if (row > 0) OpenRaceList();
}

bool TfrmSelectKaisaibi::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) InitFunctionKeys();
    return QDialog::event(e);
}
