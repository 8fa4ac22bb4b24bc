/*
 * Builds and runs the common parts of list windows: a grid under one title row, a "selected /
 * total" footer, and a close button. A fill goes from InitListGrid, which sets the columns,
 * through a callback that hands over rows as strings, to PutListRows, which writes them in one go,
 * and ends with the counts. TListFillScope hides the grid and shows the progress window meanwhile.
 * TfrmGridListBase joins these steps; its AddGridAndFooter must run before FillGrid or ShowCounts,
 * since it creates the grid and labels they use.
 */
#include "people/FormListCommon.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitWindowWork.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

void InitListGrid(TAdvStringGrid* grid, const std::vector<TListColumn>& columns)
{
    grid->SetColCount(static_cast<int>(columns.size()));
    // Leaves the title row alone: the counts and the row checks below rely on row 0 being the
    // title and data starting at row 1.
    grid->SetRowCount(1);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetDefaultRowHeight(21);
    grid->SetRowSelect(true);
    // A new list comes in its own order: the sort marks of the last one go.
    if (!grid->SortIndexes().empty()) grid->SortByColumns({});
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int col = static_cast<int>(c);
        grid->SetCells(col, 0, QString::fromUtf8(columns[c].Title));
        grid->SetColWidths(col, columns[c].Width);
        // Width 0 hides a column whose cells are still filled, so a row can carry a value the user
        // does not see. The other branch matters when a grid is set up again: a column hidden for
        // the last list must come back.
        if (columns[c].Width == 0)
            grid->HideColumn(col);
        else
            grid->UnHideColumn(col);
    }
}

QStringList ToQStringList(const std::vector<std::string>& cells)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(cells.size()));
    // fromStdString reads UTF-8, so cells in another encoding must be converted before they get
    // here.
    for (const std::string& cell : cells)
        list << QString::fromStdString(cell);
    return list;
}

void PutListRows(TAdvStringGrid* grid, const std::vector<QStringList>& rows)
{
    grid->BeginUpdate();
    grid->SetRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        grid->SetRowTexts(1 + static_cast<int>(r), rows[r]);
    grid->EndUpdate();
    // An empty list has no row 1 to select.
    if (!rows.empty()) grid->SetCurrentCell(0, 1);
}

void ShowListCounts(const TAdvStringGrid* grid, QLabel* lblSelectRow, QLabel* lblKensu)
{
    const int rows = grid->RowCount() - 1;
    // With 12 data rows RowCount() is 13; row 5 selected shows 5 / 12. An empty list shows 0 / 0,
    // whatever row the grid reports.
    lblSelectRow->setText(rows <= 0 ? QStringLiteral("0") : QString::number(std::max(grid->Row(), 0)));
    lblKensu->setText(QString::number(std::max(rows, 0)));
}

TListFooter AddListFooter(QWidget* form, QBoxLayout* root)
{
    auto label = [form](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), form);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    TListFooter f{label("lblSelectRow", "0"), label("lblSlash", "/"), label("lblKensu", "0"),
                  new QPushButton(QStringLiteral("閉じる"), form)};
    f.btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(f.lblSelectRow);
    footer->addWidget(f.lblSlash);
    footer->addWidget(f.lblKensu);
    footer->addSpacing(24);
    footer->addWidget(f.btnClose);
    root->addLayout(footer);
    return f;
}

QComboBox* AddBoldBox(QWidget* form, QBoxLayout* row, const char* name, const char* label)
{
    auto* box = new QComboBox(form);
    box->setObjectName(QLatin1String(name));
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    box->setMinimumWidth(64);
    row->addWidget(box);
    row->addWidget(new QLabel(QString::fromUtf8(label), form));
    return box;
}

void OpenListProfile(const TAdvStringGrid* grid, int row, int kettoCol, int birthYearCol, int preference)
{
    // Row 0 is the title, so a double click there opens nothing.
    if (row <= 0 || row >= grid->RowCount()) return;
    try {
        Openers::OpenHorseProfile(grid->Cells(kettoCol, row).toStdString(), grid->Cells(birthYearCol, row).toStdString(),
                                  preference);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaIchiran.GridDblClickCell", "競走馬情報表示処理");
    }
}

bool IsNonDigitKey(const QKeyEvent* event)
{
    const QString text = event->text();
    // Only the first character counts: "a" gives true, "7" false. Arrow keys carry no text and
    // Backspace is 0x08, below 0x20, so both give false and editing keys stay usable.
    return !text.isEmpty() && text.at(0).unicode() >= 0x20 && !(text.at(0) >= u'0' && text.at(0) <= u'9');
}

void CloseListForm(QWidget* form)
{
    // Inside an MDI area the frame is closed, not the form: the frame asks the form to close and
    // stays if it refuses.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        frame->close();
    else
        form->close();
}

TListFillScope::TListFillScope(TAdvStringGrid* grid) : FWork(grid), FGrid(grid)
{
    if (frmProgress) {
        frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), false, false, false);
        // Lets the progress window paint before the fill occupies this thread. Other waiting
        // events run here too, so the caller's state must be settled before the scope is made.
        QApplication::processEvents();
    }
    FGrid->hide();
}

// Also runs when an exception leaves the block, so the grid never stays hidden.
TListFillScope::~TListFillScope()
{
    FGrid->show();
    if (frmProgress) frmProgress->close();
}

TfrmGridListBase::TfrmGridListBase(QWidget* parent, const char* name, const char* caption) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(QString::fromUtf8(caption));
    resize(1142, 642);
    Root = new QVBoxLayout(this);
}

void TfrmGridListBase::AddGridAndFooter()
{
    grdMain = new TAdvStringGrid(this);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    // Stretch 1 gives the grid the height the footer does not need.
    Root->addWidget(grdMain, 1);
    const TListFooter footer = AddListFooter(this, Root);
    lblSelectRow = footer.lblSelectRow;
    lblSlash = footer.lblSlash;
    lblKensu = footer.lblKensu;
    btnClose = footer.btnClose;
    connect(grdMain, &TAdvStringGrid::cellClicked, this, [this](int, int) { ShowCounts(); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmGridListBase::btnCloseClick);
}

bool TfrmGridListBase::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) InitFunctionKeys();
    return QWidget::event(e);
}

void TfrmGridListBase::FillGrid(const std::vector<TListColumn>& columns, const std::function<void(const TAddRow&)>& fill,
                                const char* process, const char* area)
{
    InitListGrid(grdMain, columns);
    for (int c = 0; c < grdMain->ColCount(); ++c)
        grdMain->SetCellAlignment(c, 0, Qt::AlignCenter);
    std::vector<QStringList> rows;
    {
        // The inner block ends the scope before ShowCounts, so the grid is visible again by then.
        TListFillScope scope(grdMain);
        try {
            fill([&rows](const std::vector<std::string>& row) { rows.push_back(ToQStringList(row)); });
        } catch (const std::exception& e) {
            // Rows added before the failure are kept and shown below.
            if (ErrorLog) ErrorLog->WriteException(e, process, area);
        }
        PutListRows(grdMain, rows);
    }
    ShowCounts();
}

void TfrmGridListBase::ShowCounts()
{
    ShowListCounts(grdMain, lblSelectRow, lblKensu);
}

void TfrmGridListBase::btnCloseClick()
{
    CloseListForm(this);
}
