/*
 * Shows races as grid rows, one per RA record, and opens the entry table or the results view on
 * the current race together with the whole list. Records gather as bytes in FRecords and become
 * rows in FlushRows, so the methods that sort the rows or hand them out flush first. Each row
 * carries its data kind and the index of its record in its cells, which is how a sorted row still
 * finds its bytes. SetMode comes before the filling, because it empties the list and the mode
 * decides whether winner names are read. One list at most is handed out, through GRaceIchiran.
 */
#include "races/FormRaceIchiran.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "platform/AdvStringGrid.h"
#include "platform/DefaultButton.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

namespace {

// The list that is handed out. The constructor sets it and an accepted close clears it; as a
// QPointer it also turns null when the form is destroyed in some other way.
QPointer<TfrmRaceIchiran> GRaceIchiran;

// Rows reach the grid in blocks of this many, so that a list of every race of the
// store is not told about each row alone.
constexpr std::int64_t BlockRows = 4096;

// The settings of the widths of columns 0 to 10, in column order, with their defaults.
struct TColWidthKey
{
    // A pointer to member, so that one table serves both the reading in ConfiguredWidth and the
    // writing in SaveConfig.
    std::int32_t TConfig::*Field;
    int Default;
};
// The position in this table is the column number, so an entry must move together with its column.
const TColWidthKey ColWidthKeys[] = {
    {&TConfig::FormRaceIchiranColDateWidth, 130},     {&TConfig::FormRaceIchiranColJomeiWidth, 48},
    {&TConfig::FormRaceIchiranColRaceNoWidth, 22},    {&TConfig::FormRaceIchiranColHassoWidth, 54},
    {&TConfig::FormRaceIchiranColRaceNameWidth, 210}, {&TConfig::FormRaceIchiranColShubetsuWidth, 78},
    {&TConfig::FormRaceIchiranColJokenWidth, 80},     {&TConfig::FormRaceIchiranColTosuWidth, 36},
    {&TConfig::FormRaceIchiranColTrackWidth, 90},     {&TConfig::FormRaceIchiranColKyoriWidth, 48},
    {&TConfig::FormRaceIchiranColKachiumaWidth, 180},
};

// Col must lie in 0 to 10; it is not checked. Without settings the default counts: column 4 is
// then 210 wide.
int ConfiguredWidth(int col)
{
    const TColWidthKey& key = ColWidthKeys[col];
    return Config ? Config->*key.Field : key.Default;
}

} // namespace

TfrmRaceIchiran::TfrmRaceIchiran(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRaceIchiran"));
    setWindowTitle(QStringLiteral("レース一覧"));
    // Registered here and not by the caller, so a list made in any way is the one
    // CurrentRaceIchiran returns.
    GRaceIchiran = this;
    BuildControls();
}

TfrmRaceIchiran::~TfrmRaceIchiran() = default;

// Runs once, from the constructor. The other methods use the widget pointers without a null check
// and rely on it.
void TfrmRaceIchiran::BuildControls()
{
    using namespace RaceIchiranCol;
    lblRaceCount = new QLabel(QStringLiteral("レース数："), this);
    lblRaceCount->setObjectName(QStringLiteral("lblRaceCount"));
    edtRaceCount = new TRightEdit(this);
    edtRaceCount->setObjectName(QStringLiteral("edtRaceCount"));
    edtRaceCount->setReadOnly(true);
    edtRaceCount->setFixedWidth(70);
    btnFormDenma = new QPushButton(QStringLiteral("　　出馬表"), this);
    btnFormDenma->setObjectName(QStringLiteral("btnFormDenma"));
    btnFormDenma->setDefault(true);
    // In Qt a default button answers Enter only inside a QDialog. This form is a plain QWidget, so
    // Enter is wired to the button separately.
    PressDefaultButtonOnEnter(this, btnFormDenma);
    btnFormSeiseki = new QPushButton(QStringLiteral("　競走成績"), this);
    btnFormSeiseki->setObjectName(QStringLiteral("btnFormSeiseki"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Both stay disabled until grdListClickCell finds a race row whose data kind allows them.
    btnFormDenma->setEnabled(false);
    btnFormSeiseki->setEnabled(false);
    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setStyleSheet(QStringLiteral("color: #CC0000;"));
    lblNotice->setVisible(false);

    grdList = new TAdvStringGrid(this);
    grdList->setObjectName(QStringLiteral("grdList"));
    grdList->SetColCount(Count);
    grdList->SetFixedRows(1);
    // Row 0 is the heading and always stays. An empty list therefore has a row count of 1, and
    // RowCount() - 1 is the number of records shown, a rule FlushRows and AddRaceRecord build on.
    grdList->SetRowCount(1);
    grdList->SetRowSelect(true);
    grdList->SetRowTexts(0, {QStringLiteral("開催日"), QStringLiteral("場名"), QStringLiteral("Ｒ"),
                             QStringLiteral("発走"), QStringLiteral("レース名"), QStringLiteral("種別"),
                             QStringLiteral("条件"), QStringLiteral("頭数"), QStringLiteral("トラック"),
                             QStringLiteral("距離"), QStringLiteral("備考")});
    for (int c = 0; c <= Kachiuma; ++c)
        grdList->SetColWidths(c, ConfiguredWidth(c));
    // These columns hold values for the code, not for the user, so they get no width and are
    // hidden.
    for (int c = Blank; c < Count; ++c) {
        grdList->SetColWidths(c, 0);
        grdList->HideColumn(c);
    }
    grdList->HideColumn(Kachiuma); // shown in mode 1 only
    for (int c : {RaceNo, Tosu, Kyori})
        grdList->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdList->SetColAlignment(Hasso, Qt::AlignCenter);
    // Compared as numbers, race 10 comes after race 9; compared as text it would come before it.
    for (int c : {RaceNo, Tosu, Kyori, JyoCD})
        grdList->SetColSortFormat(c, TSortFormat::Numeric);
    for (int c : {Date, Jomei, Hasso, RaceName, Shubetsu, Joken, Track, Kachiuma})
        grdList->SetColSortFormat(c, TSortFormat::Alphabetic);
    // The list builds its own sort index: Shift adds a key, and every key the user chose
    // shows its number.
    grdList->SetSortOnHeaderClick(false);
    // SortByColumns is told in SortList how many of the keys get a number.
    grdList->SetSortIndexShown(true);

    auto* top = new QHBoxLayout;
    top->addWidget(lblRaceCount);
    top->addWidget(edtRaceCount);
    top->addWidget(lblNotice);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnFormDenma);
    bottom->addWidget(btnFormSeiseki);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(grdList, 1);
    root->addLayout(bottom);

    connect(btnFormDenma, &QPushButton::clicked, this, &TfrmRaceIchiran::OpenDenma);
    connect(btnFormSeiseki, &QPushButton::clicked, this, &TfrmRaceIchiran::OpenSeiseki);
    connect(btnClose, &QPushButton::clicked, this, &TfrmRaceIchiran::btnCloseClick);
    // The column is dropped, since a click anywhere in a row means its race.
    connect(grdList, &TAdvStringGrid::cellClicked, this, [this](int, int row) { grdListClickCell(row); });
    connect(grdList, &TAdvStringGrid::cellDoubleClicked, this, [this](int, int row) { grdListDblClickCell(row); });
    connect(grdList, &TAdvStringGrid::headerClicked, this, &TfrmRaceIchiran::grdListCanSort);
    // The buttons follow the current row also when it moves by keyboard.
    connect(grdList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { grdListClickCell(grdList->Row()); });
}

// --- Filling -----------------------------------------------------------------------------

void TfrmRaceIchiran::SetMode(int mode)
{
    using namespace RaceIchiranCol;
    // The rows and the records must be emptied together. FlushRows takes the row count as the
    // number of records already shown, so with 50 old rows left the first 50 new records would
    // never get a row.
    grdList->SetRowCount(1);
    FRecords.Clear();
    edtRaceCount->clear();
    ShowNotice(0);
    btnFormDenma->setEnabled(false);
    btnFormSeiseki->setEnabled(false);
    // Set before any record arrives, because SetWinnerNames looks at it for each row.
    FListMode = mode;
    switch (mode) {
    case RaceIchiranDenmaMode:
        setWindowTitle(QStringLiteral("出馬表 レース選択"));
        grdList->HideColumn(Kachiuma);
        break;
    case RaceIchiranSeisekiMode:
        setWindowTitle(QStringLiteral("成績 レース選択"));
        grdList->SetCells(Kachiuma, 0, QStringLiteral("勝ち馬"));
        // The width comes from the settings again each time the column is brought back.
        grdList->SetColWidths(Kachiuma, ConfiguredWidth(Kachiuma));
        grdList->UnHideColumn(Kachiuma);
        break;
    case RaceIchiranSearchMode:
        setWindowTitle(QStringLiteral("レース検索結果"));
        grdList->HideColumn(Kachiuma);
        break;
    // Any other mode value empties the list and is remembered, but leaves the title and the
    // columns as they were.
    default:
        break;
    }
    // Inside the main window's area the visible title bar belongs to the MDI frame, so the frame
    // gets the same title.
    if (QWidget* frame = parentWidget(); frame && qobject_cast<QMdiSubWindow*>(frame))
        frame->setWindowTitle(windowTitle());
}

// Replaces the list by the races of one day. Title, columns and mode stay as SetMode left them;
// the store files are opened for the time of the fill only, unless they were open before.
void TfrmRaceIchiran::FillDayRaces(const std::string& year, const std::string& month, const std::string& day)
{
    grdList->SetRowCount(1);
    FRecords.Clear();
    edtRaceCount->clear();
    ShowNotice(0);
    TReadStructure* rs = GetReadStructure();
    if (!rs) return;
    // Remembered before opening, so that at the end only the files opened here are closed and
    // another user of the store keeps theirs.
    const bool raWasOpen = rs->fsRA.IsOpen(), sdWasOpen = rs->fsSD.IsOpen();
    // The store files close and the buttons follow the current row however the fill ends.
    struct TDone
    {
        TfrmRaceIchiran* List;
        TReadStructure* Rs;
        bool CloseRA, CloseSD;
        // Runs after SortList has returned, or earlier if something throws. The current row is
        // therefore settled on the sorted list, and the files are closed by then.
        ~TDone()
        {
            if (CloseRA) Rs->CloseRA();
            if (CloseSD) Rs->CloseSD();
            List->ClickCurrentCell();
        }
    };
    // TDone does not exist yet at this point, so the failed open has to settle the current row
    // itself. There is nothing to close.
    if (rs->OpenRA() != 0) {
        ClickCurrentCell();
        return;
    }
    // The winner names read the SD file of the year's decade; without it they stay empty.
    const bool sdOpen = rs->OpenSD(year) == 0;
    // SD is closed only if this call opened it: not after a failed open, and not when it was open
    // already.
    TDone done{this, rs, !raWasOpen, sdOpen && !sdWasOpen};
    int unreadable = 0;
    // The key is the three texts joined, such as "2024" + "05" + "06" = "20240506". The callback
    // adds to FRecords directly instead of through AddRaceRecord, so the day's rows are all made
    // by the one FlushRows below.
    const int count = ReadDayRaces(
        *rs, year + month + day, [this](const std::string& ra) { FRecords.Add(ra); }, &unreadable);
    ShowNotice(unreadable);
    // Must happen while SD is still open: SetRow reads the winner names, and they would stay empty
    // once TDone has closed the file.
    FlushRows();
    edtRaceCount->setText(QString::number(count));
    SortList();
}

// An empty notice text hides the label, so a new fill also clears the notice of the one before.
void TfrmRaceIchiran::ShowNotice(int unreadable)
{
    const std::string notice = UnreadableRacesNotice(unreadable);
    lblNotice->setText(QString::fromStdString(notice));
    lblNotice->setVisible(!notice.empty());
}

// Keeps the record and makes rows only when a full block is waiting. With 4096 rows shown, records
// 4097 to 8191 just wait and the 8192nd brings them all in. A last, smaller block is left for
// SortList or SetGridVisible to flush.
void TfrmRaceIchiran::AddRaceRecord(const std::string& ra)
{
    FRecords.Add(ra);
    if (FRecords.Count() - (grdList->RowCount() - 1) >= BlockRows) FlushRows();
}

// Appends rows for the records that have none yet; record i starts out in row i + 1. With 10 rows
// shown and 13 records, the row count becomes 14 and records 10 to 12 fill rows 11 to 13. New rows
// stand at the end until the next sort. With nothing waiting it returns at once, so callers may
// call it freely.
void TfrmRaceIchiran::FlushRows()
{
    const std::int64_t shown = grdList->RowCount() - 1;
    const std::int64_t total = FRecords.Count();
    if (total <= shown) return;
    grdList->BeginUpdate();
    grdList->SetRowCount(static_cast<int>(total) + 1);
    for (std::int64_t i = shown; i < total; ++i)
        SetRow(static_cast<int>(i) + 1, i);
    grdList->EndUpdate();
}

// RowTexts gets the record index as well, which ListRecords later reads back from the row. The
// winner names follow as a separate step, since they come from another store file.
void TfrmRaceIchiran::SetRow(int row, std::int64_t recordIndex)
{
    const std::string_view ra = FRecords.Record(recordIndex);
    grdList->SetRowTexts(row, FTexts.RowTexts(ra, recordIndex));
    // The race key is date, course code and race number joined without separators, in that order.
    std::string key(RecRA::Date.Of(ra));
    key.append(RecRA::JyoCD.Of(ra)).append(RecRA::RaceNum.Of(ra));
    SetWinnerNames(key, row);
}

// The cell is emptied first, so each early return leaves it blank and not with an older name. The
// SD file is never opened here: names appear only while a caller keeps it open.
void TfrmRaceIchiran::SetWinnerNames(const std::string& raceKey, int row)
{
    grdList->SetCells(RaceIchiranCol::Kachiuma, row, QString());
    if (FListMode == RaceIchiranDenmaMode) return;
    TReadStructure* rs = GetReadStructure();
    if (!rs || !rs->fsSD.IsOpen()) return;
    grdList->SetCells(RaceIchiranCol::Kachiuma, row, QString::fromStdString(ReadWinnerNames(*rs, raceKey)));
}

// Shows the caller's number as it is. It is not compared with FRecords, so the search can raise it
// before it adds the record.
void TfrmRaceIchiran::SetRaceCount(std::int64_t count)
{
    edtRaceCount->setText(QString::number(count));
}

// The button covers only one way to close. The flag makes closeEvent refuse the others too, such
// as the frame's close box.
void TfrmRaceIchiran::SetCloseEnabled(bool enabled)
{
    FCloseEnabled = enabled;
    btnClose->setEnabled(enabled);
}

// Flushes before showing, so that the records of an unfinished block are in the grid when it
// appears.
void TfrmRaceIchiran::SetGridVisible(bool visible)
{
    if (visible) FlushRows();
    grdList->setVisible(visible);
}

// Settles the current row after a fill and sets the buttons for it. On an empty list there is no
// race row and the buttons stay as they are.
void TfrmRaceIchiran::ClickCurrentCell()
{
    FlushRows();
    // A filled list starts on its first race.
    if (grdList->Row() < 1 && grdList->RowCount() > 1) grdList->SetCurrentCell(0, 1);
    grdListClickCell(grdList->Row());
}

void TfrmRaceIchiran::ShowList()
{
    BringFormToFront(this);
}

// --- Sorting -----------------------------------------------------------------------------

void TfrmRaceIchiran::grdListCanSort(int col, Qt::KeyboardModifiers modifiers)
{
    FlushRows();
    // A header click on an empty list returns before HeaderClick and so leaves the chosen sort
    // keys untouched.
    if (grdList->RowCount() < 2) return;
    FSort.HeaderClick(col, modifiers & Qt::ShiftModifier);
    SortList();
}

// Sorts by the full key list, the user's keys followed by the default ones. The second argument of
// SortByColumns counts the user's keys only, so the default keys behind them show no number in the
// header.
void TfrmRaceIchiran::SortList()
{
    FlushRows();
    if (grdList->RowCount() < 2) return;
    std::vector<TSortKey> keys;
    for (const TRaceSortKey& k : FSort.IndexKeys())
        keys.push_back({k.Col, k.Ascending});
    grdList->SortByColumns(keys, static_cast<int>(FSort.SortKeys().size()));
}

// --- Buttons and opening -------------------------------------------------------------------

void TfrmRaceIchiran::grdListClickCell(int row)
{
    // Row 0 is the heading, and a negative row means no current one. In both cases the buttons
    // keep their state.
    if (row < 1 || row >= grdList->RowCount()) return;
    const std::string kubun = grdList->Cells(RaceIchiranCol::DataKubun, row).toStdString();
    // Two conditions must hold: the data kind of the race allows the view, and an opener for that
    // view has been registered.
    btnFormDenma->setEnabled(DenmaButtonEnabled(kubun) && Openers::HasDenmaOpener());
    btnFormSeiseki->setEnabled(SeisekiButtonEnabled(kubun) && Openers::HasSeisekiOpener());
}

// DblClickOpens picks the view from the mode and the data kind, and may pick none. OpenRace works
// on the grid's current row, which the double click has made the clicked one.
void TfrmRaceIchiran::grdListDblClickCell(int row)
{
    if (row < 1 || row >= grdList->RowCount()) return;
    OpenRace(DblClickOpens(FListMode, grdList->Cells(RaceIchiranCol::DataKubun, row).toStdString()));
}

void TfrmRaceIchiran::OpenDenma()
{
    OpenRace(TRaceOpen::Denma);
}

void TfrmRaceIchiran::OpenSeiseki()
{
    OpenRace(TRaceOpen::Seiseki);
}

// Gives the records in the order of the rows, not in the order they were added. If sorting put
// record 7 into row 1, FRecords.Record(7) comes first in the result.
std::vector<std::string> TfrmRaceIchiran::ListRecords()
{
    FlushRows();
    std::vector<std::string> records;
    records.reserve(static_cast<std::size_t>(grdList->RowCount() - 1));
    for (int r = 1; r < grdList->RowCount(); ++r)
        records.emplace_back(FRecords.Record(grdList->Cells(RaceIchiranCol::Record, r).toLongLong()));
    return records;
}

// Opens the view with the whole list and the position of the current race. Position and records
// fit together because both follow the rows: row 5 is position 4.
void TfrmRaceIchiran::OpenRace(TRaceOpen kind)
{
    if (kind == TRaceOpen::None) return;
    QPushButton* button = kind == TRaceOpen::Denma ? btnFormDenma : btnFormSeiseki;
    // Events run below may destroy this form, and its buttons with it. The pointer tells
    // afterwards whether the members may still be touched.
    QPointer<TfrmRaceIchiran> self(this);
    {
        THourGlassCursor cursor;
        // Disabled before events are processed, so a second click cannot open the view twice.
        button->setEnabled(false);
        const int row = grdList->Row();
        if (row < 1) {
            MessageDlg(QStringLiteral("レースが選択されていません"), TMsgDlgType::mtWarning, QMessageBox::Ok);
        } else {
            // The view gets the list as it is filled, sized by its rows.
            const std::vector<std::string> records = ListRecords();
            if (kind == TRaceOpen::Denma)
                Openers::OpenDenmaList(records, row - 1);
            else
                Openers::OpenSeisekiList(records, row - 1);
            // The buttons stay disabled until the new window has been shown.
            QCoreApplication::processEvents();
        }
    }
    if (!self) return;
    // Enabled first, then corrected: grdListClickCell sets both buttons by the current row.
    // Without a race row it returns early and this button stays enabled.
    button->setEnabled(true);
    grdListClickCell(grdList->Row());
}

void TfrmRaceIchiran::btnCloseClick()
{
    CloseList();
}

// Inside the main window's area the frame has to be closed, since closing just the form would
// leave the frame behind. Qt's frame asks the form in turn, so closeEvent decides either way.
void TfrmRaceIchiran::CloseList()
{
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget()))
        child->close();
    else
        close();
}

// --- Window events ---------------------------------------------------------------------------

bool TfrmRaceIchiran::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) InitFunctionKeys();
    return QWidget::event(e);
}

void TfrmRaceIchiran::keyPressEvent(QKeyEvent* e)
{
    // Inside the main window's area the main window sees the function keys itself.
    TFrameServices* f = GetFrameServices();
    // Forwarded only when the list is a window of its own; inside the main window the same key
    // would otherwise be handled twice.
    if (f && window() != f->MainWidget()) f->FormKeyDown(e->key());
    QWidget::keyPressEvent(e);
}

void TfrmRaceIchiran::closeEvent(QCloseEvent* e)
{
    // While the race search fills the list, the list stays.
    if (!FCloseEnabled) {
        e->ignore();
        return;
    }
    // Reached only when the close is accepted, while the grid and the frame still exist to be
    // measured.
    SaveConfig();
    // A closed list is never handed out again, even before it is freed.
    if (GRaceIchiran == this) GRaceIchiran = nullptr;
    QWidget::closeEvent(e);
}

void TfrmRaceIchiran::SaveConfig()
{
    // FSaved lets the settings be written once per form, even if a second close event comes.
    if (FSaved || !Config) return;
    FSaved = true;
    const QSize size = ChildFormSize(this);
    auto* child = qobject_cast<QMdiSubWindow*>(parentWidget());
    const bool maximized = child ? child->isMaximized() : isMaximized();
    // A maximized size is not stored, so the last normal size survives for the next time.
    if (!maximized) {
        Config->FormRaceIchiranWidth = size.width();
        Config->FormRaceIchiranHeight = size.height();
    }
    Config->ChildFormMaximize = maximized;
    // The winner column is hidden outside the results mode, so its width is stored in that mode
    // only: columns 0 to 10 there, 0 to 9 otherwise.
    const int last = FListMode == RaceIchiranSeisekiMode ? RaceIchiranCol::Kachiuma : RaceIchiranCol::Kyori;
    for (int c = 0; c <= last; ++c)
        Config->*ColWidthKeys[c].Field = grdList->ColWidths(c);
    Config->SaveConfig();
}

// --- The one list ------------------------------------------------------------------------------

TfrmRaceIchiran* CurrentRaceIchiran()
{
    // Null from the moment a close is accepted, even while the closed form still exists.
    return GRaceIchiran.data();
}

TfrmRaceIchiran* FindOrCreateRaceIchiran()
{
    if (GRaceIchiran) return GRaceIchiran.data();
    // The constructor sets GRaceIchiran itself. Whether the form got an MDI frame can be asked
    // only after it has been shown, so the delete attribute is decided last.
    auto* form = new TfrmRaceIchiran();
    // Where no size was chosen: its columns side by side.
    ShowChildFormAtOrigin(form, &TConfig::FormRaceIchiranWidth, &TConfig::FormRaceIchiranHeight, QSize(1040, 600));
    // Outside the main window's area the list frees itself when closed, as a child does.
    if (!qobject_cast<QMdiSubWindow*>(form->parentWidget())) form->setAttribute(Qt::WA_DeleteOnClose);
    return form;
}
