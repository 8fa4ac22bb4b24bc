/*
 * Edits a list of check types in memory and saves it only through the close button. Adding,
 * renaming and deleting change FTypes first; the grid is refilled from it only when no warning
 * text comes back. Grid row n therefore shows entry n - 1, and the handlers rely on this to turn
 * the cursor row into an index. A failed load disables the three edit buttons, and that state also
 * keeps closing from saving.
 */
#include "people/FormCheckTypeTouroku.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitWindowWork.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"

TfrmCheckTypeTouroku::TfrmCheckTypeTouroku(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckTypeTouroku"));
    setWindowTitle(QStringLiteral("チェックタイプ登録"));
    // Shown without exec() it still keeps the user out of the window that opened it.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QGridLayout(this);
    grdCat = new TAdvStringGrid(this);
    grdCat->setObjectName(QStringLiteral("grdCat"));
    layout->addWidget(grdCat, 0, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("チェックタイプ名"), this), 1, 0, 1, 4);
    edtCheckTypeName = new QLineEdit(this);
    edtCheckTypeName->setObjectName(QStringLiteral("edtCheckTypeName"));
    layout->addWidget(edtCheckTypeName, 2, 0, 1, 4);
    // Builds one button of the bottom row, stores it in the member passed by reference and
    // connects its click to the given handler.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption, int col,
                      void (TfrmCheckTypeTouroku::*handler)()) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default, so without this Enter in the name field
        // would press one of them.
        b->setAutoDefault(false);
        layout->addWidget(b, 3, col);
        connect(b, &QPushButton::clicked, this, handler);
    };
    button(btnAdd, "btnAdd", QStringLiteral("追加"), 0, &TfrmCheckTypeTouroku::btnAddClick);
    button(btnDelete, "btnDelete", QStringLiteral("削除"), 1, &TfrmCheckTypeTouroku::btnDeleteClick);
    button(btnChange, "btnChange", QStringLiteral("変更"), 2, &TfrmCheckTypeTouroku::btnChangeClick);
    button(btnClose, "btnClose", QStringLiteral("閉じる"), 3, &TfrmCheckTypeTouroku::btnCloseClick);
    setFixedSize(420, 360);
    // Comes last because it fills the grid and may disable buttons, which must all exist by then.
    FormCreate();
}

TfrmCheckTypeTouroku::~TfrmCheckTypeTouroku() = default;

void TfrmCheckTypeTouroku::FormCreate()
{
    // Held until closeEvent or done resets it, or until the dialog is destroyed.
    FMainBlock = std::make_unique<TMainInputBlock>();
    grdCat->SetColCount(2);
    grdCat->SetFixedRows(1);
    grdCat->SetRowCount(1);
    grdCat->SetRowSelect(true);
    // The rows must keep the order of FTypes, since CurrentType derives the index from the row
    // number alone.
    grdCat->SetSortOnHeaderClick(false);
    grdCat->SetCells(0, 0, QStringLiteral("番号"));
    grdCat->SetCells(1, 0, QStringLiteral("チェックタイプ名"));
    grdCat->SetColAlignment(0, Qt::AlignCenter);
    grdCat->SetCellAlignment(1, 0, Qt::AlignCenter);
    // The number column is filled but hidden, which is why the cursor is placed in column 1
    // throughout.
    grdCat->HideColumn(0);
    std::string error;
    if (FTypes.Load(&error) != 0) {
        // Nothing is written over a file that could not be read.
        ShowErrorBox(QString::fromStdString(error), this);
        // The disabled btnAdd is also what btnCloseClick tests to know that it must not save.
        for (QPushButton* b : {btnAdd, btnDelete, btnChange})
            b->setEnabled(false);
    }
    FillGrid();
    // Row 0 is the header, so a row count of 1 means there is no type to select.
    if (grdCat->RowCount() > 1) grdCat->SetCurrentCell(1, 1);
}

void TfrmCheckTypeTouroku::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitNameColumn();
}

void TfrmCheckTypeTouroku::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The grid has its size only once the layout has placed it.
    if (layout()) layout()->activate();
    FitNameColumn();
}

void TfrmCheckTypeTouroku::FitNameColumn()
{
    // The name column takes the grid's whole width (the grid takes design pixels; never
    // a pixel more, which would bring a scroll bar).
    const int width = grdCat->viewport()->width();
    // Converting to design pixels and back can round up. If a viewport of 400 came back as 401,
    // one design pixel is taken off so that the column still fits.
    int design = UnscaledColumn(width);
    if (ScaledColumn(design) > width) --design;
    grdCat->SetColWidths(1, design);
}

// Rebuilds all data rows from FTypes, with entry i in row i + 1 below the header: three types give
// four rows. Names are held in CP932 and converted to UTF-8 for display. The cursor is not handled
// here, so callers place it afterwards.
void TfrmCheckTypeTouroku::FillGrid()
{
    const auto& types = FTypes.Types();
    grdCat->BeginUpdate();
    grdCat->SetRowCount(1 + static_cast<int>(types.size()));
    for (size_t i = 0; i < types.size(); ++i)
        grdCat->SetRowTexts(static_cast<int>(i) + 1, {QString::number(types[i].Number),
                                                      QString::fromStdString(SjisToUtf8(types[i].Name))});
    grdCat->EndUpdate();
}

// Row 1 gives index 0, while the header or no row gives -1. The change and delete handlers pass
// the result on without testing it.
int TfrmCheckTypeTouroku::CurrentType() const
{
    const int row = grdCat->Row();
    return row >= 1 && row < grdCat->RowCount() ? row - 1 : -1;
}

void TfrmCheckTypeTouroku::FocusEdit()
{
    edtCheckTypeName->setFocus();
}

void TfrmCheckTypeTouroku::btnAddClick()
{
    // Add sets this to the index of the new entry, so the matching grid row is one higher.
    int row = -1;
    const std::string warning = FTypes.Add(edtCheckTypeName->text().toStdString(), row);
    if (!warning.empty()) {
        ShowWarningBox(QString::fromStdString(warning), this);
        // A name of blanks only is wiped, while any other refused name stays in the field to be
        // corrected.
        if (edtCheckTypeName->text().trimmed().isEmpty()) edtCheckTypeName->clear();
        FocusEdit();
        return;
    }
    TWindowWork work(this);
    FillGrid();
    grdCat->SetCurrentCell(1, row + 1);
    // Handles pending events, such as the repaint of the grid, before the name field is cleared.
    QApplication::processEvents();
    edtCheckTypeName->clear();
    FocusEdit();
}

void TfrmCheckTypeTouroku::btnChangeClick()
{
    // With no types at all the button does nothing, not even show a warning.
    if (FTypes.Types().empty()) return;
    const std::string warning = FTypes.Rename(CurrentType(), edtCheckTypeName->text().toStdString());
    if (!warning.empty()) {
        ShowWarningBox(QString::fromStdString(warning), this);
        FocusEdit();
        return;
    }
    // Read before the refill, which sets the row count anew, so that the cursor can go back to the
    // renamed row.
    const int row = grdCat->Row();
    FillGrid();
    grdCat->SetCurrentCell(1, row);
    edtCheckTypeName->clear();
    FocusEdit();
}

void TfrmCheckTypeTouroku::btnDeleteClick()
{
    const std::string warning = FTypes.Delete(CurrentType());
    if (!warning.empty()) {
        ShowWarningBox(QString::fromStdString(warning), this);
    } else {
        const int row = grdCat->Row();
        FillGrid();
        // The cursor stays on the same row, which now shows the next type, or moves up when the
        // last one went. With three types and the cursor on row 3, deleting leaves a row count of
        // 3, and min(3, 2) selects row 2.
        if (grdCat->RowCount() > 1) grdCat->SetCurrentCell(1, std::min(row, grdCat->RowCount() - 1));
    }
    FocusEdit();
}

void TfrmCheckTypeTouroku::btnCloseClick()
{
    std::string error;
    // After a failed load btnAdd is disabled, so Save is never called and the dialog just closes.
    if (btnAdd->isEnabled() && !FTypes.Save(&error)) {
        // The edits stay in the dialog; the user may try again or close without them.
        ShowErrorBox(QString::fromStdString(error), this);
        return;
    }
    close();
}

// Releases the input block as soon as the window closes, without waiting for the dialog to be
// destroyed.
void TfrmCheckTypeTouroku::closeEvent(QCloseEvent* event)
{
    FMainBlock.reset();
    QDialog::closeEvent(event);
}

// accept and reject end up here without needing a close event, so the block is released here too.
// Resetting it a second time does nothing.
void TfrmCheckTypeTouroku::done(int result)
{
    FMainBlock.reset();
    QDialog::done(result);
}

void TfrmCheckTypeTouroku::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the way the window's close button does, so that the dialog is freed.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
