/*
 * Shows jockeys, trainers, breeders and owners as ranked lists on three tabs, reading a tab from
 * the store when it is first shown. A tab change runs pagMainChange and LoadTab, which takes the
 * rows from the subclass, ranks them, hands them to the grid as a row source and, where the tab
 * filters, hides those that fail. A filter click refilters the current tab at once and clears the
 * filled flags, so the tabs are read again when next shown. Subclass constructors set up their
 * columns first and then start the first load themselves.
 */
#include "people/FormPersonIchiran.h"

#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitWindowWork.h"
#include "people/ClassPersonProfile.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

namespace
{
// A column heading in UTF-8 and its width in pixels; width 0 hides the column, which still keeps
// its number.
struct TTitle
{
    const char* Title;
    int Width;
};

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Sets up an empty grid with a fixed header row and a fixed first column. The titled columns come
// first, then hiddenExtra hidden ones without a title: 20 titles and 1 extra give 21 columns, of
// which number 20 is hidden. Column numbers therefore match the cells of a row as read.
void InitGrid(TAdvStringGrid* g, const std::vector<TTitle>& titles, int hiddenExtra)
{
    g->SetColCount(static_cast<int>(titles.size()) + hiddenExtra);
    g->SetRowCount(1);
    g->SetFixedRows(1);
    g->SetFixedCols(1);
    g->SetDefaultRowHeight(21);
    g->SetRowSelect(true);
    g->setFont(QFont(QStringLiteral("ＭＳ ゴシック")));
    for (std::size_t c = 0; c < titles.size(); ++c) {
        g->SetCells(static_cast<int>(c), 0, QString::fromUtf8(titles[c].Title));
        g->SetColWidths(static_cast<int>(c), titles[c].Width);
        if (titles[c].Width == 0) g->HideColumn(static_cast<int>(c));
    }
    for (int c = static_cast<int>(titles.size()); c < g->ColCount(); ++c)
        g->HideColumn(c);
    g->SetColAlignment(0, Qt::AlignCenter);
    g->SetCellAlignment(0, 0, Qt::AlignCenter);
}

// The rows of a tab as read, converted when the grid shows, sorts or reads them.
class TIchiranRows : public TGridRowSource
{
public:
    // Takes over the rows by value, so a caller that moves them in copies nothing. Cells up to
    // column lastShown are UTF-8 text, and those after it are raw key bytes.
    TIchiranRows(std::vector<TIchiranRow> rows, int lastShown) : FRows(std::move(rows)), FLastShown(lastShown) {}
    // Rows count from 0 without the header and must stay below the count given to SetRowSource, as
    // they are not checked here. A column that a shorter row lacks reads as empty text.
    QString Text(int col, int row) const override
    {
        const TIchiranRow& cells = FRows[static_cast<std::size_t>(row)];
        if (col < 0 || static_cast<std::size_t>(col) >= cells.size()) return {};
        const std::string& cell = cells[static_cast<std::size_t>(col)];
        // Hidden key cells hold the stored bytes one to one.
        return col > FLastShown ? QString::fromLatin1(cell.data(), static_cast<qsizetype>(cell.size())) : Q(cell);
    }

private:
    std::vector<TIchiranRow> FRows;
    int FLastShown;
};

// A list shows from its first column: the current cell, set while the grid was hidden
// (its view then narrow), would have scrolled the names under the fixed column.
void ShowFirstColumn(TAdvStringGrid* g)
{
    g->horizontalScrollBar()->setValue(0);
}

void PutRows(TAdvStringGrid* g, std::vector<TIchiranRow> rows, int lastShown)
{
    // Taken before the move below, after which rows no longer holds the list.
    const int count = static_cast<int>(rows.size());
    g->SetRowSource(std::make_shared<TIchiranRows>(std::move(rows), lastShown), count);
}
} // namespace

// ---------------------------------------------------------------------------------------

TfrmIchiranBase::TfrmIchiranBase(const TPersonIchiranNames& names, QWidget* parent) : QWidget(parent), FNames(names)
{
    // FNames is a reference, so the names passed in must outlive the form.
    setObjectName(QLatin1String(names.FormName));
    setWindowTitle(QString::fromUtf8(names.Caption));
    resize(1011, 608);
    auto* root = new QVBoxLayout(this);
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("pnlTop"));
    // Stays hidden unless a subclass puts filters in it and shows it.
    TopPanel->hide();
    root->addWidget(TopPanel);
    pagMain = new QTabWidget(this);
    pagMain->setObjectName(QStringLiteral("pagMain"));
    const char* captions[] = {"中央", "地方", "ばんえい"};
    // The number t stands for the same tab everywhere: in Grids, the names, the captions, FFilled
    // and, by a cast, TIchiranTab. Their orders must agree.
    for (int t = 0; t < 3; ++t) {
        auto* grid = new TAdvStringGrid(pagMain);
        grid->setObjectName(QLatin1String(names.Grids[static_cast<std::size_t>(t)]));
        Grids[static_cast<std::size_t>(t)] = grid;
        auto* page = new QWidget(pagMain);
        page->setObjectName(QLatin1String(names.Tabs[static_cast<std::size_t>(t)]));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(grid);
        pagMain->addTab(page, QString::fromUtf8(captions[t]));
        connect(grid, &TAdvStringGrid::cellClicked, this, [this, t](int, int) { ShowCounts(t); });
        connect(grid, &TAdvStringGrid::cellDoubleClicked, this,
                [this, t](int, int row) { OpenProfile(t, row); });
    }
    root->addWidget(pagMain, 1);
    auto* footer = new QHBoxLayout;
    lblSelectRow = new QLabel(QStringLiteral("0"), this);
    lblSelectRow->setObjectName(QStringLiteral("lblSelectRow"));
    lblSlash = new QLabel(QStringLiteral("/"), this);
    lblSlash->setObjectName(QStringLiteral("lblSlash"));
    lblKensu = new QLabel(QStringLiteral("0"), this);
    lblKensu->setObjectName(QStringLiteral("lblKensu"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    footer->addWidget(lblSelectRow);
    footer->addWidget(lblSlash);
    footer->addWidget(lblKensu);
    footer->addStretch();
    footer->addWidget(btnClose);
    root->addLayout(footer);
    connect(btnClose, &QPushButton::clicked, this, &TfrmIchiranBase::btnCloseClick);
    // Connected only after the tabs are in. Adding the first tab to a QTabWidget already sends
    // currentChanged, and pagMainChange would then reach the pure virtual FillRows while the base
    // is still being constructed.
    connect(pagMain, &QTabWidget::currentChanged, this, &TfrmIchiranBase::pagMainChange);
}

bool TfrmIchiranBase::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) InitFunctionKeys();
    const bool result = QWidget::event(e);
    // A tab filled before the window showed scrolls to its current cell as it shows, in
    // a view not yet as wide as the window: it opens at its first column all the same.
    if (e->type() == QEvent::Show)
        for (TAdvStringGrid* grid : Grids)
            ShowFirstColumn(grid);
    return result;
}

void TfrmIchiranBase::btnCloseClick()
{
    // In an MDI area the frame around the form is closed, so that the two go together; on its own
    // the form closes itself.
    if (auto* child = parentWidget(); child && child->inherits("QMdiSubWindow"))
        child->close();
    else
        close();
}

// Paired with EndBusyWork. A second call before the end keeps the window work already held and
// just shows the message again.
void TfrmIchiranBase::BeginBusyWork()
{
    // A close meanwhile waits for the work.
    if (!FBusyWork) FBusyWork = std::make_unique<TWindowWork>(this);
    if (frmProgress) {
        frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), false, false, false);
        // Lets the dialog paint before the long read holds up the event loop. Other waiting events
        // can run here too, which is why the callers hold a TMainBusyScope around the work.
        QApplication::processEvents();
    }
}

// Also runs when nothing was begun, as on a switch to a tab already filled, and then finds an
// empty FBusyWork. The work is released last, since a close that waited for it can go ahead from
// then on.
void TfrmIchiranBase::EndBusyWork()
{
    if (frmProgress) frmProgress->close();
    FBusyWork.reset();
}

void TfrmIchiranBase::pagMainChange()
{
    const int tab = pagMain->currentIndex();
    TMainBusyScope busy;
    // Tab 2 has no affiliations to filter by. Only the jockey and trainer lists own this box, so
    // in the others the search finds nothing.
    if (auto* group = TopPanel->findChild<QGroupBox*>(QStringLiteral("grpSyozoku"))) group->setVisible(tab != 2);
    try {
        // An index of -1 loads nothing. The handler below can index Grids with tab, because only
        // LoadTab throws here and it runs just for 0 to 2.
        if (tab >= 0 && tab < 3) LoadTab(tab);
    } catch (const std::exception& e) {
        // The tab stays unfilled and is read again when shown next.
        Grids[static_cast<std::size_t>(tab)]->show();
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, FNames.FormName + std::string(".pagMainChange"), e.what(), "");
    }
    // Reached after a failure as well, so that a BeginBusyWork made in LoadTab gets its end.
    EndBusyWork();
}

// Fills a tab once; later calls only refresh the footer. The caller has to hold the busy scope and
// call EndBusyWork, since this method begins the work but does not end it.
void TfrmIchiranBase::LoadTab(int tab)
{
    TAdvStringGrid* grid = Grids[static_cast<std::size_t>(tab)];
    if (!FFilled[static_cast<std::size_t>(tab)]) {
        BeginBusyWork();
        grid->hide();
        std::vector<TIchiranRow> rows;
        FillRows(static_cast<TIchiranTab>(tab), rows);
        // Ranks the whole tab before any row is hidden, so a rank does not depend on the filter;
        // ApplyFilter reads the rank cells afterwards.
        RankRows(rows, RankKeys());
        // Rows hidden by an earlier filter are brought back first, so that the hiding does not
        // carry over to the new rows.
        grid->UnHideAllRows();
        // Gives the last column that holds text. An owner list has 21 columns and one key column:
        // 21 - 1 - 1 = 19, so column 20 is read as raw bytes. With no key columns it is the last
        // column of the grid.
        PutRows(grid, std::move(rows), grid->ColCount() - 1 - KeyColumns);
        if (FiltersTab(tab)) ApplyFilter(tab);
        // The first row is current, as the footer counts it, whether or not a filter ran.
        if (grid->RowCount() > 1 && grid->Row() < 1) grid->SetCurrentCell(1, 1);
        grid->show();
        ShowFirstColumn(grid);
        // Set only when all steps went through, which is what makes a failed tab load again.
        FFilled[static_cast<std::size_t>(tab)] = true;
    }
    ShowCounts(tab);
}

// Tells LoadTab whether to run ApplyFilter after the rows are in; TfrmOwnerIchiran turns it off
// for all its tabs.
bool TfrmIchiranBase::FiltersTab(int tab) const
{
    return tab != 2;
}

void TfrmIchiranBase::ApplyFilter(int)
{
}

// Row 0 is the header, so a row count of 1 means no data and the footer starts with "0". The max
// keeps a negative current row out of the label.
void TfrmIchiranBase::ShowCounts(int tab)
{
    TAdvStringGrid* grid = Grids[static_cast<std::size_t>(tab)];
    const bool empty = grid->RowCount() <= 1;
    lblSelectRow->setText(empty ? QStringLiteral("0") : QString::number(std::max(grid->Row(), 0)));
    lblKensu->setText(QString::number(grid->VisibleRowCount()));
}

void TfrmIchiranBase::OpenProfile(int tab, int row)
{
    // A double click on the header row opens nothing.
    if (row <= 0) return;
    // The form takes no input while the profile opens, so a further double click cannot start a
    // second one. It is enabled again below even after an exception.
    setEnabled(false);
    try {
        THourGlassCursor cursor;
        // Tab 0 passes 0; "地方" and "ばんえい" both pass 1.
        Openers::OpenPersonProfile(FNames.Person, ProfileKey(tab, row), tab == 0 ? 0 : 1);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, FNames.FormName + std::string(".OpenProfile"), e.what(), "");
    }
    setEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Jockeys and trainers

TfrmPersonIchiran::TfrmPersonIchiran(const TKisyuIchiranKind& kind, const TPersonIchiranNames& names, QWidget* parent)
    : TfrmIchiranBase(names, parent), FKind(kind)
{
    // FKind is a reference, so the kind passed in must outlive the form.
    TopPanel->show();
    TopPanel->setFixedHeight(99);
    auto* top = new QHBoxLayout(TopPanel);
    auto* gentei = new QGridLayout;
    auto* caption = new QLabel(QStringLiteral("限定"), TopPanel);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    gentei->addWidget(caption, 0, 0, 1, 2);
    FGentei = new QButtonGroup(this);
    FGentei->setExclusive(true);
    // These three arrays run in parallel, and button i gets the id i. ApplyFilter casts the
    // checked id to TGentei, so the order has to follow that enum.
    QToolButton** buttons[] = {&btnGenteiGenekiPlus, &btnGenteiGeneki, &btnGenteiMassyo, &btnGenteiAll};
    const char* names4[] = {"btnGenteiGenekiPlus", "btnGenteiGeneki", "btnGenteiMassyo", "btnGenteiAll"};
    const char* captions4[] = {"現役+", "現役", "抹消", "全て"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(TopPanel);
        b->setObjectName(QLatin1String(names4[i]));
        b->setText(QString::fromUtf8(captions4[i]));
        b->setCheckable(true);
        FGentei->addButton(b, i);
        gentei->addWidget(b, 1 + i / 2, i % 2);
        *buttons[i] = b;
    }
    // Checking a button in code does not send idClicked, so no filter runs before there are rows.
    btnGenteiGenekiPlus->setChecked(true);
    connect(FGentei, &QButtonGroup::idClicked, this, &TfrmPersonIchiran::btnGenteiClick);
    top->addLayout(gentei);

    grpSyozoku = new QGroupBox(TopPanel);
    grpSyozoku->setObjectName(QStringLiteral("grpSyozoku"));
    auto* syozoku = new QGridLayout(grpSyozoku);
    auto* title = new QLabel(QStringLiteral("所属"), grpSyozoku);
    title->setFont(bold);
    syozoku->addWidget(title, 0, 0);
    // The "::" is needed because the member SyozokuButtons hides the function of that name.
    const auto& table = ::SyozokuButtons();
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto* b = new QToolButton(grpSyozoku);
        b->setObjectName(QLatin1String(table[i].Name));
        b->setText(QString::fromUtf8(table[i].Caption));
        b->setCheckable(true);
        b->setFixedSize(44, 29);
        // The first row runs "中央" to "川崎"; the second "金沢" to "中津" under "北海道".
        const int n = static_cast<int>(i);
        // Entries 0 to 14 take columns 1 to 15 of the first row; entry 15 starts the second row in
        // column 6, below entry 5.
        if (n < 15)
            syozoku->addWidget(b, 0, 1 + n);
        else
            syozoku->addWidget(b, 1, 1 + 5 + (n - 15));
        connect(b, &QToolButton::clicked, this, [this, n] { btnSyozokuClick(n); });
        // A button's place here equals its place in the table. The click handler, ExclusiveButtons
        // and the flags for FailsSyozoku all count on that.
        SyozokuButtons.push_back(b);
    }
    top->addWidget(grpSyozoku, 1);

    const std::vector<TTitle> titles = {
        {"No", 40},      {"名前", 72},    {"ﾅﾏｴ", 100},    {"所属", 40},     {"年齢", 72},     {"生年月日", 120},
        {"キャリア", 72}, {"1着", 40},     {"2着", 40},     {"3着", 40},      {"着外", 40},     {"合計", 40},
        {"本年順", 54},  {"勝率", 54},    {"連対率", 54},  {"複勝率", 54},   {"通算勝", 54},   {"通勝率", 54},
        {"通連率", 54},  {"通複率", 54},  {"通算Ｒ数", 70}, {"コード", 54}};
    for (int t = 0; t < 3; ++t) {
        TAdvStringGrid* g = Grids[static_cast<std::size_t>(t)];
        std::vector<TTitle> own = titles;
        // Column 3 is "所属"; it is hidden on the "ばんえい" tab but keeps its number, so the columns
        // after it do not shift.
        if (t == 2) own[3].Width = 0;
        InitGrid(g, own, 0);
        // Headings are centred from column 6, "キャリア", on, while cells are right-aligned from
        // column 7, "1着", on.
        for (int c = 6; c < KisyuIchiranCol::Count; ++c)
            g->SetCellAlignment(c, 0, Qt::AlignCenter);
        for (int c = 7; c < KisyuIchiranCol::Count; ++c)
            g->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Tab 0 is already current, so this sends no signal and the first load needs the direct call
    // below.
    pagMain->setCurrentIndex(0);
    pagMainChange();
}

int TfrmPersonIchiran::FillRows(TIchiranTab tab, std::vector<TIchiranRow>& rows)
{
    TReadStructure* rs = GetReadStructure();
    // Without a store the rows stay empty.
    if (!rs) return -902;
    return FillKisyuIchiran(FKind, *rs, tab, PersonText::Today(), rows);
}

// Shows all rows again, then numbers the ones that pass and hides the rest. A row must pass the 限定
// choice first; affiliations count only if at least one button is down. If row 2 of 4 fails, rows
// 1, 3 and 4 get the numbers 1, 2 and 3, and the footer shows 3.
void TfrmPersonIchiran::ApplyFilter(int tab)
{
    TAdvStringGrid* g = Grids[static_cast<std::size_t>(tab)];
    g->hide();
    g->UnHideAllRows();
    lblKensu->setText(QStringLiteral("0"));
    // checkedId is -1 when no button is checked, which the max turns into the first choice.
    const TGentei gentei = static_cast<TGentei>(std::max(0, FGentei->checkedId()));
    std::vector<bool> down;
    bool anyDown = false;
    for (QToolButton* b : SyozokuButtons) {
        down.push_back(b->isChecked());
        anyDown = anyDown || b->isChecked();
    }
    int k = 0;
    std::vector<int> hide;
    // Only the total and the rank are copied into this scratch row. A further column that
    // FailsGentei comes to read must be copied in the loop too.
    TIchiranRow row(KisyuIchiranCol::Count);
    g->BeginUpdate();
    for (int r = 1; r < g->RowCount(); ++r) {
        using namespace KisyuIchiranCol;
        row[Total] = g->Cells(Total, r).toStdString();
        row[Rank] = g->Cells(Rank, r).toStdString();
        if (FailsGentei(row, gentei)) {
            hide.push_back(r);
        } else if (!anyDown || !FailsSyozoku(g->Cells(Syozoku, r).toStdString(), down)) {
            g->SetCells(No, r, QString::number(++k));
        } else {
            hide.push_back(r);
        }
    }
    g->EndUpdate();
    // Hidden only after the loop, which so reads and numbers the rows while none is hidden.
    for (int r : hide)
        g->HideRow(r);
    lblKensu->setText(QString::number(k));
    if (g->RowCount() > 1) g->SetCurrentCell(1, 1);
    g->show();
    ShowFirstColumn(g);
}

void TfrmPersonIchiran::btnGenteiClick(int button)
{
    // FLastGentei starts at -1, so the first click filters even on the button already checked;
    // later a repeated click does nothing.
    if (button == FLastGentei) return;
    SetFilled(false);
    FLastGentei = button;
    TMainBusyScope busy;
    BeginBusyWork();
    try {
        ApplyFilter(pagMain->currentIndex());
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TfrmKisyuIchiran.btnGenteiClick", e.what(), "");
    }
    EndBusyWork();
}

void TfrmPersonIchiran::btnSyozokuClick(int button)
{
    // A press releases the buttons that exclude this one; a release leaves the others as they are.
    if (SyozokuButtons[static_cast<std::size_t>(button)]->isChecked()) {
        // A release by another button runs no handler.
        for (int other : ExclusiveButtons(button)) {
            const QSignalBlocker blocker(SyozokuButtons[static_cast<std::size_t>(other)]);
            SyozokuButtons[static_cast<std::size_t>(other)]->setChecked(false);
        }
    }
    SetFilled(false);
    TMainBusyScope busy;
    BeginBusyWork();
    try {
        const int tab = pagMain->currentIndex();
        if (tab == 0 || tab == 1) ApplyFilter(tab);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TfrmKisyuIchiran.btnSyozokuClick", e.what(), "");
    }
    EndBusyWork();
}

std::string TfrmPersonIchiran::ProfileKey(int tab, int row) const
{
    return Grids[static_cast<std::size_t>(tab)]->Cells(KisyuIchiranCol::Code, row).toStdString();
}

// ---------------------------------------------------------------------------------------
// Breeders and owners

TfrmOwnerIchiran::TfrmOwnerIchiran(const TBanusiIchiranKind& kind, const TPersonIchiranNames& names, QWidget* parent)
    : TfrmIchiranBase(names, parent), FKind(kind)
{
    // Must equal the number of extra columns given to InitGrid below and be set before the first
    // load, where LoadTab uses it to find the key column.
    KeyColumns = 1;
    std::vector<TTitle> titles = {{"No", 48}, {"名前", 270}, {"ﾅﾏｴ", 0}};
    // Only breeders have this column, and it moves all later ones by one. That is why the column
    // numbers below come from BanusiIchiranCols and not from constants.
    if (!kind.Owner) titles.push_back({"所在地", 56});
    for (const char* t : {"1着", "2着", "3着", "4着", "5着", "着外", "合計"})
        titles.push_back({t, 40});
    for (const char* t : {"本年順", "勝率", "連対率", "複勝率", "通算勝", "通勝率", "通連率", "通複率"})
        titles.push_back({t, 54});
    titles.push_back({"通算Ｒ数", 70});
    titles.push_back({"コード", 54});
    const TBanusiIchiranCols cols = BanusiIchiranCols(kind);
    for (TAdvStringGrid* g : Grids) {
        // One hidden column more: the profile key.
        InitGrid(g, titles, 1);
        for (int c = cols.First; c < cols.Count; ++c)
            g->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // Column 0 is left out and keeps the centred heading InitGrid gave it.
        for (int c = 1; c < cols.Count; ++c)
            g->SetCellAlignment(c, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    pagMain->setCurrentIndex(0);
    pagMainChange();
}

int TfrmOwnerIchiran::FillRows(TIchiranTab tab, std::vector<TIchiranRow>& rows)
{
    TReadStructure* rs = GetReadStructure();
    if (!rs) return -902;
    return FillBanusiIchiran(FKind, *rs, tab, PersonText::Today(), rows);
}

std::string TfrmOwnerIchiran::ProfileKey(int tab, int row) const
{
    const TAdvStringGrid* g = Grids[static_cast<std::size_t>(tab)];
    // The key cell was decoded as Latin-1, so toLatin1 gives back the stored bytes one to one.
    // Plain toStdString would write UTF-8 and turn a byte 0x82 into the two bytes C2 82, which no
    // longer match the key.
    return g->Cells(g->ColCount() - 1, row).toLatin1().toStdString();
}
