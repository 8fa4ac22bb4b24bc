/*
 * Shows the registered check horses on one page and their totals per check type on another, and
 * lets the user delete a horse or open its profile and races. Data flows from the check files
 * through FData into row lists, which the fill methods put into the grids. LoadCheckData reads
 * types, then horses, then fills the visible page; the other page waits until its tab is chosen.
 * FUmaFilled and FSumFilled tell whether a page still matches the loaded data, so code that
 * reloads must clear both first. Closing stores the window size and the sort orders in Config.
 */
#include "people/FormShowCheck.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitUserFileNotices.h"
#include "foundation/UnitWindowWork.h"
#include "people/ClassCheckFiles.h"
#include "people/FormCheckTypeTouroku.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

namespace
{

const QString SumLabel = QStringLiteral("　　合　　計");

// A Width of 0 hides the column, and an empty Alignment leaves the grid's default in place.
struct TColumn
{
    const char* Title;
    int Width;
    Qt::Alignment Alignment;
};

// The order must agree with the CheckUmaCol indexes and with the cells of a TCheckUmaRow. The
// hidden columns hold the keys that selection, deletion and double click read back.
const TColumn CheckUmaColumns[] = {
    {"チェックタイプNo.", 0, {}},
    {"血統登録番号", 0, {}},
    {"チェックタイプ名", 150, {}},
    {"馬名", 190, {}},
    {"着順", 160, Qt::AlignHCenter},
    {"賞金", 120, Qt::AlignRight},
    {"在厩", 40, Qt::AlignHCenter},
    {"馬齢", 40, Qt::AlignRight},
    {"次走", 200, {}},
    {"前走", 200, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
    {"", 0, {}},
};

// The code addresses these columns by plain number (1 label, 2 counts, 3 prize), so moving one
// means changing FormCreate and FillSumGrid too.
const TColumn SumColumns[] = {
    {"チェックタイプNo.", 0, {}},
    {"チェックタイプ名", 150, {}},
    {"着順計", 160, Qt::AlignHCenter},
    {"賞金計", 120, Qt::AlignRight},
    {"レート", 80, Qt::AlignRight},
};

// N comes from the column table itself, so the grid's column count follows the table. The two rows
// set here are the empty state: header in row 0, footer in row 1.
template <size_t N>
void InitGrid(TAdvStringGrid* grid, const TColumn (&columns)[N])
{
    grid->SetColCount(static_cast<int>(N));
    grid->SetFixedRows(1);
    grid->SetFixedFooters(1);
    grid->SetRowCount(2);
    grid->SetRowSelect(true);
    grid->SetSortIndexShown(true);
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPointSize(11);
    grid->setFont(font);
    QPalette palette = grid->palette();
    // Both groups are set so that the selected row keeps its colours when another window becomes
    // active.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(182, 202, 234));
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    grid->setPalette(palette);
    for (int c = 0; c < static_cast<int>(N); ++c) {
        grid->SetCells(c, 0, QString::fromUtf8(columns[c].Title));
        grid->SetColWidths(c, columns[c].Width);
        if (columns[c].Width == 0) grid->HideColumn(c);
        if (columns[c].Alignment) grid->SetColAlignment(c, columns[c].Alignment | Qt::AlignVCenter);
        grid->SetCellAlignment(c, 0, Qt::AlignCenter);
    }
}

// Empties the grid to its header and a footer row.
void ResetGrid(TAdvStringGrid* grid)
{
    grid->SetRowCount(2);
    grid->ClearNormalCells();
}

// Data row r lands in grid row r + 1, between header and footer. Three rows give a RowCount of 5:
// data in 1 to 3, footer in 4. The footer moves with the row count, so callers write its texts
// after this call.
template <typename TRow>
void PutRows(TAdvStringGrid* grid, const std::vector<TRow>& rows)
{
    grid->BeginUpdate();
    grid->SetRowCount(2 + static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (const std::string& cell : rows[r])
            cells << QString::fromStdString(cell);
        grid->SetRowTexts(1 + static_cast<int>(r), cells);
    }
    grid->EndUpdate();
}

// The saved sort of a grid: the entries up to the first without a column.
template <size_t N>
std::vector<TSortKey> SavedSort(const TSortInfo (&infos)[N])
{
    std::vector<TSortKey> keys;
    for (const TSortInfo& info : infos) {
        // Column 0 is hidden in both grids, which leaves 0 free as the end mark: {5, false}, {3,
        // true}, {0, true} yields two keys.
        if (info.ColIndex == 0) break;
        keys.push_back({static_cast<int>(info.ColIndex), info.DirectBool});
    }
    return keys;
}

template <size_t N>
void StoreSort(const TAdvStringGrid* grid, TSortInfo (&infos)[N])
{
    // Clearing all slots first leaves 0 behind the last stored key, which is where SavedSort
    // stops. Keys beyond the N slots are dropped.
    for (TSortInfo& info : infos)
        info = {0, true};
    const std::vector<TSortKey>& keys = grid->SortIndexes();
    for (size_t i = 0; i < std::min(N, keys.size()); ++i)
        infos[i] = {static_cast<uint8_t>(std::clamp(keys[i].col, 0, 255)), keys[i].ascending};
}

// Gives the race number at least two digits: "7" becomes "07" and "11" stays. Text that is no
// number counts as 0 and gives "00".
std::string RaceNumber2(const QString& text)
{
    char number[16];
    std::snprintf(number, sizeof number, "%.2d", StrToIntDef(text.toStdString(), 0));
    return number;
}

} // namespace

TfrmShowCheck::TfrmShowCheck(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmShowCheck"));
    setWindowTitle(QStringLiteral("チェック馬表示"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    pagCheckUma = new QTabWidget(this);
    pagCheckUma->setObjectName(QStringLiteral("pagCheckUma"));
    grdCheckUma = new TAdvStringGrid;
    grdCheckUma->setObjectName(QStringLiteral("grdCheckUma"));
    grdSum = new TAdvStringGrid;
    grdSum->setObjectName(QStringLiteral("grdSum"));
    pagCheckUma->addTab(grdCheckUma, QStringLiteral("チェック馬"));
    pagCheckUma->addTab(grdSum, QStringLiteral("集　計"));
    root->addWidget(pagCheckUma);
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    btnDelete = new QPushButton(QStringLiteral("削除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmShowCheck::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmShowCheck::btnCloseClick);
    connect(grdCheckUma, &TAdvStringGrid::cellDoubleClicked, this, &TfrmShowCheck::grdCheckUmaDblClickCell);
    FormCreate();
    // Connected after the tabs are added and FormCreate has run, because both can change the
    // current tab, and a fill must not start on grids that are not set up.
    connect(pagCheckUma, &QTabWidget::currentChanged, this, &TfrmShowCheck::pagCheckUmaChange);
    // A horse registered or a type renamed in another window shows here once that
    // window's handler is over (this view's own deletion has reloaded it by then).
    connect(
        &UserFileNotices(), &TUserFileNotices::FileWritten, this,
        [this](const QString& path) {
            const std::string p = path.toStdString();
            if (p == GetCheckDatPath() || p == GetCheckTypeDatPath()) ShowStoredList();
        },
        Qt::QueuedConnection);
}

void TfrmShowCheck::FormCreate()
{
    resize(Config ? Config->FormShowCheckWidth : 800, Config ? Config->FormShowCheckHeight : 600);
    InitGrid(grdCheckUma, CheckUmaColumns);
    InitGrid(grdSum, SumColumns);
    grdCheckUma->SetColSortFormat(CheckUmaCol::Jisou, TSortFormat::Alphabetic);
    grdCheckUma->SetColSortFormat(CheckUmaCol::Zensou, TSortFormat::Alphabetic);
    // Prize texts ("5,000千円", "0千円") sort by their amount.
    grdCheckUma->SetColSortFormat(CheckUmaCol::Syokin, TSortFormat::Financial);
    grdSum->SetColSortFormat(3, TSortFormat::Financial);
    // The style goes by the cell's text, whatever its column; only the header row is left out.
    grdCheckUma->OnGetCellStyle = [this](int col, int row, TCellStyle& style) {
        if (row < 1 || grdCheckUma->Cells(col, row) != QStringLiteral("在")) return;
        style.foreground = Qt::red;
        auto bold = std::make_shared<QFont>(grdCheckUma->font());
        bold->setBold(true);
        style.font = bold;
    };
    pagCheckUma->setCurrentIndex(0);
}

void TfrmShowCheck::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FPlaced) return;
    // The frame placed the view: from now on closing stores its size.
    FPlaced = true;
}

// Activation is the second way to a refresh, beside the FileWritten notice. ShowStoredList returns
// at once when the files have not changed, so switching windows costs no reload.
bool TfrmShowCheck::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        InitFunctionKeys();
        ShowStoredList();
    }
    return QWidget::event(e);
}

// Reloads both files and selects the same horse again, wherever the new order puts it. The horse
// is remembered by type number and registration number together, the same pair that deletion uses,
// since its row may change.
void TfrmShowCheck::ShowStoredList()
{
    // A view not filled yet, closing, or at work reads the files as its work goes on.
    if (FClosed || !FUmaShown || !isEnabled() || TWindowWork::IsWorking(this) || !FData.FilesChanged()) return;
    const int row = grdCheckUma->Row();
    const int col = grdCheckUma->Col();
    // Header and footer do not count as a selection: with a RowCount of 5, only rows 1 to 3 are
    // horses.
    const bool listed = row >= 1 && row < grdCheckUma->RowCount() - 1;
    const QString type = listed ? grdCheckUma->Cells(CheckUmaCol::TypeNo, row) : QString();
    const QString ketto = listed ? grdCheckUma->Cells(CheckUmaCol::KettoNum, row) : QString();
    const bool keyboard = grdCheckUma->hasFocus() || grdSum->hasFocus();
    // The files feed both pages, so both become stale; the reload fills the visible one and the
    // other follows at its next tab change.
    FUmaFilled = FSumFilled = false;
    // A non-zero result means the view is already closing, so there is no selection or focus to
    // restore.
    if (LoadCheckData() != 0) return;
    for (int r = 1; listed && r < grdCheckUma->RowCount() - 1; ++r)
        if (grdCheckUma->Cells(CheckUmaCol::TypeNo, r) == type &&
            grdCheckUma->Cells(CheckUmaCol::KettoNum, r) == ketto) {
            grdCheckUma->SetCurrentCell(col, r);
            break;
        }
    // The refill hid the grid: the keyboard goes back where the user had it.
    if (keyboard) (pagCheckUma->currentIndex() == 0 ? grdCheckUma : grdSum)->setFocus();
}

void TfrmShowCheck::ShowCheckTypeDialog()
{
    if (QWidget* open = FindOpenForm(QStringLiteral("frmCheckTypeTouroku"))) {
        BringFormToFront(open);
        return;
    }
    // The parent is the main window and not this view: LoadCheckData closes the view right after
    // this call, and a child dialog would go with it.
    auto* dialog = new TfrmCheckTypeTouroku(GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Tells the user about a failure itself and returns -902, so LoadCheckData only has to close the
// view. Without usable types the type dialog is opened as well, so that the user can register one.
int TfrmShowCheck::LoadCheckTypes()
{
    switch (FData.LoadCheckTypes()) {
    case 0:
        return 0;
    case -1:
        ShowWarningBox(QStringLiteral("先にチェックタイプを登録してください"), this);
        ShowCheckTypeDialog();
        return -902;
    case 1:
        // No type and no horse: the horses' load tells the user there is nothing.
        if (!std::filesystem::exists(GetCheckDatPath())) return 0;
        ShowWarningBox(QStringLiteral("有効なチェックタイプがありません\r\nチェックタイプを登録してください"), this);
        ShowCheckTypeDialog();
        return -902;
    default:
        ShowErrorBox(QString::fromStdString(FData.LastError()), this);
        return -902;
    }
}

int TfrmShowCheck::LoadCheckHorses()
{
    switch (FData.LoadCheckHorses()) {
    case 0:
        return 0;
    case -1:
        ShowInformationBox(QStringLiteral("登録されているチェック馬はありません"), this);
        return -902;
    case 1:
        // The file is kept: its lines may belong to types restored later.
        ShowWarningBox(QStringLiteral("有効なチェックデータがありません\r\nチェック馬を登録してください"), this);
        return -902;
    default:
        ShowErrorBox(QString::fromStdString(FData.LastError()), this);
        return -902;
    }
}

// Horses are read only once the types have loaded. On failure the view closes, and callers must
// stop at a non-zero result. When reloading, clear FUmaFilled and FSumFilled beforehand, or the
// fill methods return early and the old rows stay.
int TfrmShowCheck::LoadCheckData()
{
    int r = LoadCheckTypes();
    if (r == 0) r = LoadCheckHorses();
    if (r != 0) {
        CloseView();
        return r;
    }
    // The tab itself has not changed, so no signal comes and the handler is called directly.
    pagCheckUmaChange();
    return 0;
}

// Fills the visible page if it is stale. Both fill methods rely on the files opened here and
// closed again at the end.
void TfrmShowCheck::pagCheckUmaChange()
{
    TReadStructure* rs = GetReadStructure();
    if (!rs) return;
    TMainBusyScope busy;
    // ShowStoredList tests isEnabled, so a notice handled while a message box is open during the
    // fill starts no second reload.
    setEnabled(false);
    rs->OpenUM();
    rs->OpenNU();
    // A standard exception ends here in the log, so the view is still enabled again and both files
    // are closed below.
    try {
        if (pagCheckUma->currentIndex() == 0) {
            btnDelete->show();
            FillCheckUmaGrid();
        } else {
            btnDelete->hide();
            FillSumGrid();
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmShowCheck.pagCheckUmaChange", "チェック馬表示");
    }
    setEnabled(true);
    rs->CloseUM();
    rs->CloseNU();
}

// Rebuilds the horse list unless it is current. The sort is the user's present one, else the saved
// one, else the default. FUmaFilled is set last, so a failed fill is tried again at the next tab
// change.
void TfrmShowCheck::FillCheckUmaGrid()
{
    if (FUmaFilled) return;
    TReadStructure* rs = GetReadStructure();
    // A refill after a deletion keeps the order the user chose.
    const std::vector<TSortKey> userSort = grdCheckUma->SortIndexes();
    ResetGrid(grdCheckUma);
    grdCheckUma->hide();
    std::vector<TCheckUmaRow> rows;
    TCheckResults total;
    try {
        if (FData.MakeCheckUmaRows(*rs, QDate::currentDate().year(), rows, total) != 0) {
            ShowInformationBox(QStringLiteral("レース詳細ファイルがありません"), this);
            grdCheckUma->show();
            return;
        }
        PutRows(grdCheckUma, rows);
        std::vector<TSortKey> keys = userSort;
        if (keys.empty() && Config) keys = SavedSort(Config->CatSortInfo);
        // Highest prize first, then best counts, then horse name ascending; the flag is true for
        // ascending.
        if (keys.empty())
            keys = {{CheckUmaCol::Syokin, false}, {CheckUmaCol::Chakudosu, false}, {CheckUmaCol::Bamei, true}};
        grdCheckUma->SortByColumns(keys);
        FUmaFilled = true;
        // Unlike FUmaFilled, this is not cleared by a reload: it records that the grid was filled
        // once, which ShowStoredList and FormClose ask.
        FUmaShown = true;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmShowCheck.FillCheckUmaGrid", "チェック馬表示");
        ShowErrorBox(QStringLiteral("例外発生"), this);
    }
    const int footer = grdCheckUma->RowCount() - 1;
    // With no horse rows the footer is row 1 and stays without totals. With three horses it is row
    // 4.
    if (footer > 1) {
        grdCheckUma->SetCells(CheckUmaCol::TypeName, footer, SumLabel);
        grdCheckUma->SetCells(CheckUmaCol::Chakudosu, footer, QString::fromStdString(FormatCheckCounts(total.Counts)));
        grdCheckUma->SetCells(CheckUmaCol::Syokin, footer, QString::fromStdString(FormatMoney(total.Prize)));
    }
    grdCheckUma->show();
}

void TfrmShowCheck::FillSumGrid()
{
    if (FSumFilled) return;
    const std::vector<TSortKey> userSort = grdSum->SortIndexes();
    ResetGrid(grdSum);
    // Row 1 is the footer only while the grid is empty; PutRows makes it the first data row, and
    // writeFooter then labels the new last row.
    grdSum->SetCells(1, 1, SumLabel);
    std::vector<TCheckSumRow> rows;
    TCheckResults total;
    auto writeFooter = [&] {
        const int footer = grdSum->RowCount() - 1;
        grdSum->SetCells(1, footer, SumLabel);
        if (footer <= 1) return;
        grdSum->SetCells(2, footer, QString::fromStdString(FormatCheckCounts(total.Counts)));
        grdSum->SetCells(3, footer, QString::fromStdString(FormatMoney(total.Prize)));
    };
    try {
        if (FData.MakeSumRows(*GetReadStructure(), rows, total) != 0) return;
        PutRows(grdSum, rows);
        std::vector<TSortKey> keys = userSort;
        if (keys.empty() && Config) keys = SavedSort(Config->SumSortInfo);
        if (!keys.empty()) grdSum->SortByColumns(keys);
        FSumFilled = true;
        FSumShown = true;
    } catch (...) {
        // The footer is finished even when the fill fails, then the exception goes on to
        // pagCheckUmaChange, which logs it.
        writeFooter();
        throw;
    }
    writeFooter();
}

// Opens the horse's profile or one of its races, depending on the column. Header, footer and empty
// cells do nothing, so a horse without a next race opens no window there.
void TfrmShowCheck::grdCheckUmaDblClickCell(int col, int row)
{
    try {
        if (row < 1 || row >= grdCheckUma->RowCount() - 1 || grdCheckUma->Cells(col, row).isEmpty()) return;
        auto cell = [&](int c) { return grdCheckUma->Cells(c, row).toStdString(); };
        // "B" in the kind column marks an overseas race: the user is warned, and true tells the
        // caller to stop before opening.
        auto overseas = [&](int kindCol) {
            if (cell(kindCol) != "B") return false;
            ShowWarningBox(QStringLiteral("海外レースは参照できません"), this);
            return true;
        };
        switch (col) {
        case CheckUmaCol::Bamei:
            Openers::OpenHorseProfile(cell(CheckUmaCol::KettoNum), cell(CheckUmaCol::BirthYear), 0);
            break;
        case CheckUmaCol::Jisou:
            if (overseas(CheckUmaCol::JisouKind)) return;
            Openers::OpenDenma(cell(CheckUmaCol::JisouDate), cell(CheckUmaCol::JisouJyo),
                               RaceNumber2(grdCheckUma->Cells(CheckUmaCol::JisouRace, row)));
            break;
        case CheckUmaCol::Zensou:
            if (overseas(CheckUmaCol::ZensouKind)) return;
            Openers::OpenSeiseki(cell(CheckUmaCol::ZensouDate), cell(CheckUmaCol::ZensouJyo),
                                 RaceNumber2(grdCheckUma->Cells(CheckUmaCol::ZensouRace, row)));
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmShowCheck.grdCheckUmaDblClickCell", "前走・次走参照");
    }
}

// Removes the line from the file first and rebuilds the list from it afterwards. If the removal
// fails, the grid is left as it was.
void TfrmShowCheck::btnDeleteClick()
{
    try {
        const int row = grdCheckUma->Row();
        if (row < 1 || row >= grdCheckUma->RowCount() - 1) {
            ShowWarningBox(QStringLiteral("削除対象行が選択されていません"), this);
            return;
        }
        // Only this horse's line goes: horses the list does not show stay registered.
        const int type = StrToIntDef(grdCheckUma->Cells(CheckUmaCol::TypeNo, row).toStdString(), 0);
        const std::string ketto = grdCheckUma->Cells(CheckUmaCol::KettoNum, row).toStdString();
        std::string error;
        if (!RemoveCheckHorse(type, ketto, &error)) {
            if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TfrmShowCheck.btnDeleteClick", "削除処理", error);
            ShowErrorBox(QString::fromStdString(error), this);
            return;
        }
        FUmaFilled = FSumFilled = false;
        // The selection stays at the same row, or moves to the last horse. Deleting row 3 of three
        // leaves a RowCount of 4, so min(3, 2) selects row 2.
        if (LoadCheckData() == 0 && grdCheckUma->RowCount() > 2)
            grdCheckUma->SetCurrentCell(CheckUmaCol::Bamei, std::min(row, grdCheckUma->RowCount() - 2));
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmShowCheck.btnDeleteClick", "削除処理");
    }
}

void TfrmShowCheck::btnCloseClick()
{
    CloseView();
}

void TfrmShowCheck::CloseView()
{
    // Inside an MDI frame the frame has to be closed; it closes this widget in turn, so closeEvent
    // runs either way.
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget()))
        child->close();
    else
        close();
}

void TfrmShowCheck::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Stores size and sort orders once; FClosed makes a second close do nothing and keeps
// ShowStoredList from reloading a view that is going away.
void TfrmShowCheck::FormClose()
{
    if (FClosed || !Config) return;
    FClosed = true;
    // A view that closed itself before it was shown keeps the stored size.
    if (!FPlaced) {
    } else if (ChildFormMaximized(this)) {
        // Only the flag is stored here, so the last normal size is kept and not replaced by the
        // maximized one.
        Config->ChildFormMaximize = true;
    } else {
        const QSize size = ChildFormSize(this);
        Config->FormShowCheckWidth = size.width();
        Config->FormShowCheckHeight = size.height();
        Config->ChildFormMaximize = false;
    }
    // Only a grid that was filled has a sort to store: the other keeps the saved one.
    if (FUmaShown) StoreSort(grdCheckUma, Config->CatSortInfo);
    if (FSumShown) StoreSort(grdSum, Config->SumSortInfo);
}
