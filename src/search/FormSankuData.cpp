/*
 * Shows the hits of an offspring search in a tabbed window: the first grid lists the hits, the
 * other 17 total them by a key. SetSankuHits gives the hits to the first grid through TSankuRows,
 * which formats a hit when its cells are asked for. A totals tab is computed by pagSankuChange
 * when first opened, from the first grid's texts, and FDone remembers it. As the window serves run
 * after run, ClearGrids comes first, then SetRelativeColumnWidths, then SetSankuHits. Sizes and
 * widths come from Config and go back to it on closing.
 */
#include "search/FormSankuData.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"
#include "search/ClassSankuTotals.h"

// The window created last, or null once that one is destroyed. The constructor sets it and the
// destructor clears it.
TfrmSankuData* frmSankuData = nullptr;

namespace {

// One visible column of the first grid. Width is a pointer to the TConfig member that stores the
// column's width, so loading and saving run through one loop instead of 29 separate lines.
struct TColumn
{
    const char* Title;
    int32_t TConfig::*Width;
    int Default;
};

// The position in this table is the grid's column number, and other code relies on it: 4 is the
// affiliation, 10 the birth date, 21 to 24 the relatives' prize money. Moving an entry means
// changing those numbers, the alignment lists in the constructor and the order of FormatSankuRow's
// texts too.
const TColumn Columns[29] = {
    {"馬名", &TConfig::FormSankuDataColNameWidth, 170},
    {"性別", &TConfig::FormSankuDataColSexWidth, 50},
    {"中央登録", &TConfig::FormSankuDataColJRAEntryWidth, 70},
    {"在厩", &TConfig::FormSankuDataColZaikyuWidth, 40},
    {"所属", &TConfig::FormSankuDataColTozaiWidth, 70},
    {"市場価格", &TConfig::FormSankuDataColPriceWidth, 105},
    {"市場取引時馬齢", &TConfig::FormSankuDataColBAgeWidth, 100},
    {"馬齢", &TConfig::FormSankuDataColAgeWidth, 70},
    {"市場名", &TConfig::FormSankuDataColSijyoWidth, 150},
    {"毛色", &TConfig::FormSankuDataColKeiroWidth, 70},
    {"生年月日", &TConfig::FormSankuDataColBirthDateWidth, 120},
    {"獲得賞金", &TConfig::FormSankuDataColSankuSyokinWidth, 170},
    {"父名", &TConfig::FormSankuDataColSyubobaWidth, 170},
    {"父父名", &TConfig::FormSankuDataColFFatherWidth, 170},
    {"母名", &TConfig::FormSankuDataColMotherWidth, 170},
    {"母父名", &TConfig::FormSankuDataColMFatheWidth, 170},
    {"生産者", &TConfig::FormSankuDataColSeisansyaWidth, 340},
    {"馬主", &TConfig::FormSankuDataColBanusiWidth, 170},
    {"調教師", &TConfig::FormSankuDataColChokyosiWidth, 70},
    {"母馬齢", &TConfig::FormSankuDataColMAgeWidth, 70},
    {"母賞金", &TConfig::FormSankuDataColMAwardWidth, 170},
    {"兄弟平均賞金", &TConfig::FormSankuDataColBrAvgWidth, 170},
    {"兄弟最高賞金", &TConfig::FormSankuDataColBrMaxWidth, 170},
    {"近親平均賞金", &TConfig::FormSankuDataColKinsinAvgWidth, 170},
    {"近親最高賞金", &TConfig::FormSankuDataColKinsinMaxWidth, 170},
    {"母持込区分", &TConfig::FormSankuDataColMMotikomiWidth, 100},
    {"母中央登録有無", &TConfig::FormSankuDataColMTourokuWidth, 100},
    {"インブリード", &TConfig::FormSankuDataColInbreedWidth, 850},
    {"系統", &TConfig::FormSankuDataColKeitoWidth, 170},
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The grid as CSV: every row with the title, only the columns that are shown, each
// field quoted, CP932 with CR LF; written beside the target and renamed over it.
bool WriteGridCSV(const TAdvStringGrid& grid, const std::string& path)
{
    std::string out;
    for (int r = 0; r < grid.RowCount(); ++r) {
        bool first = true;
        for (int c = 0; c < grid.ColCount(); ++c) {
            // Width 0 is how a column is hidden, so columns 29 to 31 and the relatives' columns
            // without a condition stay out of the file.
            if (grid.ColWidths(c) == 0) continue;
            if (!first) out += ',';
            first = false;
            out += '"' + Utf8ToSjis(grid.Cells(c, r).toStdString()) + '"';
        }
        out += "\r\n";
    }
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(out.data(), static_cast<qint64>(out.size()));
    // The result of write needs no check of its own: QSaveFile remembers a write error, and commit
    // then returns false and leaves an existing target file as it was.
    return f.commit();
}

// The hits of a run, formatted as AddSankuRow writes them when the grid asks; the grid
// asks cell by cell along a row, so the last row formatted is kept.
class TSankuRows : public TGridRowSource
{
public:
    // The source shares ownership of the hits with the form, so they stay alive for the grid even
    // after the form drops its own pointer.
    explicit TSankuRows(std::shared_ptr<const TSankuHits> hits) : FHits(std::move(hits)) {}
    // The row counts hits from 0, without the title row. Asking for the 32 cells of one hit in
    // turn formats it once; jumping between rows formats again at each change of row.
    QString Text(int col, int row) const override
    {
        if (col < 0 || col >= TSankuHits::ColumnCount) return {};
        if (row != FFormattedRow) {
            FFormatted = FormatSankuRow(FHits->Cols(static_cast<std::size_t>(row)));
            FFormattedRow = row;
        }
        return Q(FFormatted[static_cast<std::size_t>(col)]);
    }

private:
    std::shared_ptr<const TSankuHits> FHits;
    // Both members are mutable because Text is const for the grid but refreshes them. The start
    // value -1 matches no hit, so the first request formats.
    mutable int FFormattedRow = -1;
    mutable std::array<std::string, TSankuHits::ColumnCount> FFormatted;
};

// The width (design pixels) that shows the widest cell of each column whole, as the grid
// draws it. A run holds many thousand rows: each text is estimated by its characters (a
// full-width one counting two) and only the few widest of a column are drawn to measure.
std::vector<int> WidestCells(TAdvStringGrid& grid)
{
    constexpr std::size_t Measured = 3;
    const int cols = grid.ColCount();
    std::vector<std::vector<std::pair<int, int>>> widest(static_cast<std::size_t>(cols)); // (estimate, row)
    // Rows are the outer loop on purpose: TSankuRows keeps one formatted row, and going down
    // column by column would format every hit again for each column. The title row is not
    // measured.
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            const QString text = grid.Cells(c, r);
            // Characters below U+0100 and half-width katakana count one, others two: "12歳" is
            // estimated at 1 + 1 + 2 = 4.
            int estimate = 0;
            for (const QChar ch : text)
                estimate += ch.unicode() < 0x100 || (ch.unicode() >= 0xFF61 && ch.unicode() <= 0xFF9F) ? 1 : 2;
            auto& top = widest[static_cast<std::size_t>(c)];
            // The list of a column is kept in falling order of estimate with at most three
            // entries. With 9, 7, 4 in it, a new 4 is skipped, while a new 7 drops the 4 and goes
            // behind the older 7, giving 9, 7, 7. Empty texts never enter, so a column of empty
            // cells ends with a need of 0.
            if (estimate == 0 || (top.size() == Measured && estimate <= top.back().first)) continue;
            if (top.size() == Measured) top.pop_back();
            top.insert(std::upper_bound(top.begin(), top.end(), std::pair{estimate, r},
                                        [](const auto& a, const auto& b) { return a.first > b.first; }),
                       {estimate, r});
        }
    QStyleOptionViewItem option;
    option.initFrom(grid.viewport());
    std::vector<int> need(static_cast<std::size_t>(cols), 0);
    for (int c = 0; c < cols; ++c)
        for (const auto& [estimate, r] : widest[static_cast<std::size_t>(c)]) {
            // The model counts rows without the title row, hence the subtraction. The delegate's
            // size hint includes the font and margins the grid draws with, which the character
            // estimate cannot know.
            const QModelIndex index = grid.model()->index(r - grid.FixedRows(), c);
            need[static_cast<std::size_t>(c)] =
                std::max(need[static_cast<std::size_t>(c)],
                         UnscaledColumnHolding(grid.itemDelegateForIndex(index)->sizeHint(option, index).width()));
        }
    return need;
}

// A totals tab's keys are shown whole (an inbreeding list can run long): the key column
// grows to its widest cell as the grid draws it, and the grid scrolls sideways.
void WidenKeyColumn(TAdvStringGrid& grid)
{
    // Only a column that is too narrow is changed, so a key column of short texts keeps the width
    // FormCreate gave it.
    const int need = WidestCells(grid)[0];
    if (grid.ColWidths(0) < need) grid.SetColWidths(0, need);
}

// A stored width or size of 0 or less counts as not chosen yet: a stored 0 with default 170 gives
// 170, a stored 90 gives 90.
int WidthOrDefault(int stored, int def)
{
    return stored > 0 ? stored : def;
}

} // namespace

TfrmSankuData::TfrmSankuData(QWidget* owner) : QWidget(owner)
{
    setObjectName("frmSankuData");
    // Qt deletes the window after it is closed, so a pointer to it must not be used once it has
    // gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("産駒検索結果"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック")));
    frmSankuData = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pagSanku = new QTabWidget(this);
    pagSanku->setObjectName("pagSanku");
    layout->addWidget(pagSanku, 1);
    for (int t = 0; t < TabCount; ++t) {
        auto* grid = new TAdvStringGrid(pagSanku);
        grid->setObjectName(SankuTab(t).Grid);
        grid->SetFixedRows(1);
        grid->SetFixedCols(0);
        grid->SetRowCount(1);
        if (t == 0) {
            // The grid has more columns than titles: columns 29 to 31 carry data for the code,
            // such as the pedigree number in column 30, and FormCreate hides them.
            grid->SetColCount(_DispSanku::ColumnCount);
            for (int c = 0; c < 29; ++c)
                grid->SetCells(c, 0, QString::fromUtf8(Columns[c].Title));
        } else {
            grid->SetColCount(3);
            grid->SetRowSelect(true);
            grid->SetCells(0, 0, QString::fromUtf8(SankuTab(t).KeyTitle));
            grid->SetCells(1, 0, QStringLiteral("平均賞金"));
            grid->SetCells(2, 0, QStringLiteral("頭数"));
            // The keys of tabs 9 and 10 are ages, so they line up on the right like numbers.
            const bool ages = t == 9 || t == 10;
            grid->SetColAlignment(0, ages ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            grid->SetColAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            grid->SetColAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        }
        // Set per cell after the column alignments, so that the titles stay centred above left- or
        // right-aligned texts.
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCellAlignment(c, 0, Qt::AlignCenter);
        Grids[static_cast<std::size_t>(t)] = grid;
        pagSanku->addTab(grid, QString::fromUtf8(SankuTab(t).Caption));
    }
    grdSankuData = Grids[0];
    for (int c : {1, 2, 3, 26})
        grdSankuData->SetColAlignment(c, Qt::AlignCenter);
    for (int c : {5, 6, 7, 11, 19, 20, 21, 22, 23, 24})
        grdSankuData->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Called for each cell the grid draws. The test looks at the text and not at the column, so a
    // cell in any column that reads exactly "在" turns red and bold; the title row is left out.
    grdSankuData->OnGetCellStyle = [this](int col, int row, TCellStyle& style) {
        if (row > 0 && grdSankuData->Cells(col, row) == QStringLiteral("在")) {
            style.foreground = QColor(Qt::red);
            auto f = std::make_shared<QFont>(font());
            f->setBold(true);
            style.font = f;
        }
    };
    grdSankuData->installEventFilter(this);
    connect(grdSankuData, &TAdvStringGrid::cellDoubleClicked, this, &TfrmSankuData::grdSankuDataDblClickCell);
    connect(grdSankuData, &TAdvStringGrid::cellClicked, this, [this](int, int) { ShowSelectRow(); });
    // Connected after the tabs were added, because adding the first tab already changes the
    // current index.
    connect(pagSanku, &QTabWidget::currentChanged, this, &TfrmSankuData::pagSankuChange);

    auto* bottom = new QHBoxLayout;
    lblSelectRow = new QLabel(this);
    lblSelectRow->setObjectName("lblSelectRow");
    lblSelectRow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSelectRow->setMinimumWidth(60);
    lblSlash = new QLabel(QStringLiteral("/"), this);
    lblSlash->setObjectName("lblSlash");
    lblTosu = new QLabel(this);
    lblTosu->setObjectName("lblTosu");
    lblTosu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTosu->setMinimumWidth(60);
    btnCSVExport = new QPushButton(QStringLiteral("CSV出力"), this);
    btnCSVExport->setObjectName("btnCSVExport");
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName("btnClose");
    bottom->addWidget(lblSelectRow);
    bottom->addWidget(lblSlash);
    bottom->addWidget(lblTosu);
    bottom->addStretch(1);
    bottom->addWidget(btnCSVExport);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // The clicked signal carries a bool, so a lambda calls ExportCSV with its empty default path,
    // which makes it ask for the file name.
    connect(btnCSVExport, &QPushButton::clicked, this, [this] { ExportCSV(); });
    FormCreate();
}

TfrmSankuData::~TfrmSankuData()
{
    if (frmSankuData == this) frmSankuData = nullptr;
}

// Runs at the end of the constructor, as it needs the finished grids. Without a Config the
// built-in sizes apply, and an exception is logged while the window itself remains.
void TfrmSankuData::FormCreate()
{
    try {
        const TConfig* g = Config;
        resize(g ? WidthOrDefault(g->FormSankuDataWidth, 800) : 800,
               g ? WidthOrDefault(g->FormSankuDataHeight, 600) : 600);
        if (g && g->ChildFormMaximize) setWindowState(windowState() | Qt::WindowMaximized);
        for (int c = 0; c < 29; ++c)
            grdSankuData->SetColWidths(c, g ? WidthOrDefault(g->*Columns[c].Width, Columns[c].Default)
                                            : Columns[c].Default);
        // Hidden, not removed: the cells of these columns can still be read, which the horse
        // profile and the totals depend on.
        for (int c = 29; c < 32; ++c)
            grdSankuData->SetColWidths(c, 0);
        grdSankuData->SetDefaultRowHeight(22);
        grdSankuData->SetRowHeights(0, 20);
        for (int t = 1; t < TabCount; ++t) {
            Grids[static_cast<std::size_t>(t)]->SetColWidths(0, SankuTab(t).KeyWidth);
            Grids[static_cast<std::size_t>(t)]->SetColWidths(1, 100);
            Grids[static_cast<std::size_t>(t)]->SetColWidths(2, 70);
        }
        FDone.fill(false);
        pagSanku->setCurrentIndex(0);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuData.FormCreate", "検索結果処理");
    }
}

void TfrmSankuData::closeEvent(QCloseEvent* event)
{
    try {
        if (Config) {
            // The size of the frame in the main window's area, as the frame restores it.
            const bool maximized = ChildFormMaximized(this);
            Config->ChildFormMaximize = maximized;
            // The size of a maximized window is not stored, so the last normal size survives for
            // the next time it opens unmaximized.
            if (!maximized) {
                const QSize size = ChildFormSize(this);
                Config->FormSankuDataWidth = size.width();
                Config->FormSankuDataHeight = size.height();
            }
            // A column hidden for this run is skipped, otherwise its 0 would replace the width the
            // user had. The wish is stored rather than the present width, which FitColumnsToTexts
            // may have stretched for one long text.
            for (int c = 0; c < 29; ++c)
                if (grdSankuData->ColWidths(c) > 0) Config->*Columns[c].Width = FWidths.Wish(*grdSankuData, c);
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuData.FormClose", "検索結果処理");
    }
    event->accept();
}

bool TfrmSankuData::event(QEvent* event)
{
    // Activated: the footer's function keys do nothing for this window.
    if (event->type() == QEvent::WindowActivate) InitFunctionKeys();
    return QWidget::event(event);
}

// Leaves the title rows and empties everything that belongs to a run. Resetting FDone makes each
// totals tab compute itself again; without it a reopened tab would keep the previous run's totals.
// Column widths are not touched.
void TfrmSankuData::ClearGrids()
{
    for (TAdvStringGrid* g : Grids)
        g->SetRowCount(1);
    FInbreeds.clear();
    FHits.reset();
    FDone.fill(false);
    pagSanku->setCurrentIndex(0);
}

void TfrmSankuData::SetRelativeColumnWidths(const int widths[4])
{
    // Entry 0 goes to column 21 and entry 3 to column 24. This has to happen before SetSankuHits,
    // since the fitting there passes over columns of width 0 and so keeps them hidden.
    for (int i = 0; i < 4; ++i)
        grdSankuData->SetColWidths(21 + i, widths[i]);
}

void TfrmSankuData::AddSankuRow(const _DispSanku& row)
{
    const std::array<std::string, 32> cells = FormatSankuRow(row.Cols);
    QStringList texts;
    for (const std::string& c : cells)
        texts << Q(c);
    // The old row count is the number of the new row: with a title and two hits it is 3, and the
    // hit goes to row 3.
    const int r = grdSankuData->RowCount();
    grdSankuData->SetRowCount(r + 1);
    grdSankuData->SetRowTexts(r, texts);
    // Keyed by the pedigree number in column 30, so a second row with the same number replaces the
    // entries of the first.
    FInbreeds[Q(row.Cols[30])] = row.Inbreeds;
}

void TfrmSankuData::SetSankuHits(TSankuHits hits)
{
    // Sealing comes first because the hits are shared as const from here on. The list for rows
    // written one by one is emptied, as the entries now come from FHits. FDone is not reset here;
    // that is the work of ClearGrids.
    hits.Seal();
    FInbreeds.clear();
    FHits = std::make_shared<const TSankuHits>(std::move(hits));
    grdSankuData->SetRowSource(std::make_shared<TSankuRows>(FHits), static_cast<int>(FHits->size()));
    FitColumnsToTexts();
}

void TfrmSankuData::FitColumnsToTexts()
{
    // Every text of a run shows whole (an inbreeding text of many crosses runs long): a
    // column narrower than its widest cell grows to it, the grid scrolling sideways. The
    // width the user gave stays the column's wish, kept for a run of shorter texts.
    const std::vector<int> need = WidestCells(*grdSankuData);
    // With a wish of 170 and a widest cell of 230 the column shows at 230; if the next run needs
    // only 120, it is back at 170.
    for (int c = 0; c < 29; ++c)
        if (grdSankuData->ColWidths(c) != 0)
            FWidths.Show(*grdSankuData, c, std::max(FWidths.Wish(*grdSankuData, c), need[static_cast<std::size_t>(c)]));
}

void TfrmSankuData::SetSankuRows(const std::vector<_DispSanku>& rows)
{
    TSankuHits hits;
    for (const _DispSanku& row : rows)
        hits.Add(row);
    SetSankuHits(std::move(hits));
}

void TfrmSankuData::ShowSelectRow()
{
    // The title is row 0, so the first hit reads as 1, matching the total shown behind the slash.
    lblSelectRow->setText(QString::number(grdSankuData->Row()));
}

bool TfrmSankuData::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdSankuData && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // A character key opens the profile of the current row, as a double-click does.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
            grdSankuDataDblClickCell(grdSankuData->Col(), grdSankuData->Row());
            return true;
        }
    }
    // The filter sees the key before the grid does, and the current row has not moved yet. The
    // queued call reads it after the grid has handled the key.
    if (watched == grdSankuData && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        QMetaObject::invokeMethod(
            this, [this] { ShowSelectRow(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TfrmSankuData::grdSankuDataDblClickCell(int, int row)
{
    if (row <= 0 || row >= grdSankuData->RowCount()) return;
    try {
        const QString syozoku = grdSankuData->Cells(4, row).trimmed();
        // The three affiliations listed pass 0 as the preference for the profile, any other text
        // passes 1. The horse is named by the hidden pedigree number and the first four characters
        // of the birth date.
        const int preference =
            syozoku == QStringLiteral("美浦") || syozoku == QStringLiteral("栗東") || syozoku == QStringLiteral("外国")
                ? 0
                : 1;
        Openers::OpenHorseProfile(grdSankuData->Cells(30, row).toStdString(),
                                  grdSankuData->Cells(10, row).left(4).toStdString(), preference);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuData.grdSankuDataDblClick", "競走馬情報表示処理");
    }
}

// Tab 0 holds the hits themselves and -1 means no tab, so both return at once, as does a tab
// already built since the last ClearGrids.
void TfrmSankuData::pagSankuChange(int tab)
{
    if (tab < 1 || tab >= TabCount || FDone[static_cast<std::size_t>(tab)]) return;
    try {
        if (frmProgress) frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), false, false, false);
        // The rows are copied as texts in the order the grid shows them, hidden columns included,
        // because the totals work on the 32 texts of a row.
        std::vector<std::array<std::string, 32>> rows;
        for (int r = 1; r < grdSankuData->RowCount(); ++r) {
            std::array<std::string, 32> cells;
            for (int c = 0; c < 32; ++c)
                cells[static_cast<std::size_t>(c)] = grdSankuData->Cells(c, r).toStdString();
            rows.push_back(std::move(cells));
        }
        const auto totals = MakeSankuTotals(tab, rows, [&](std::size_t r) {
            // Entry 0 of rows is grid row 1. The user may have sorted the grid, so SourceRow
            // translates the shown row back to the position in FHits; a row without a source falls
            // back to FInbreeds by its pedigree number.
            const int source = grdSankuData->SourceRow(static_cast<int>(r) + 1);
            if (FHits && source >= 0) return FHits->Inbreeds(static_cast<std::size_t>(source));
            const auto it = FInbreeds.find(Q(rows[r][30]));
            return it == FInbreeds.end() ? std::vector<std::string>() : it->second;
        });
        TAdvStringGrid* grid = Grids[static_cast<std::size_t>(tab)];
        grid->setVisible(false);
        grid->SetRowCount(1 + static_cast<int>(totals.size()));
        for (std::size_t i = 0; i < totals.size(); ++i) {
            const auto cells = SankuTotalCells(totals[i]);
            grid->SetRowTexts(static_cast<int>(i) + 1, {Q(cells[0]), Q(cells[1]), Q(cells[2])});
        }
        // The shown texts decide: averages that show the same amount go by the count.
        if (!totals.empty()) grid->SortByColumns({{1, false}, {2, false}, {0, true}});
        WidenKeyColumn(*grid);
        grid->setVisible(true);
        // Set last, so that a calculation stopped by an exception is tried again when the tab is
        // next opened.
        FDone[static_cast<std::size_t>(tab)] = true;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuData.pagSankuChange", "検索結果処理");
    }
    // Outside the try block, so the progress window also goes away after a failure.
    if (frmProgress) frmProgress->close();
}

// Unlike the CSV file this includes the columns of width 0. The tab must be from 0 to TabCount -
// 1, as it is used as an index directly.
std::vector<std::vector<QString>> TfrmSankuData::GridTexts(int tab) const
{
    const TAdvStringGrid* g = Grids[static_cast<std::size_t>(tab)];
    std::vector<std::vector<QString>> out;
    for (int r = 0; r < g->RowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < g->ColCount(); ++c)
            row.push_back(g->Cells(c, r));
        out.push_back(std::move(row));
    }
    return out;
}

// Exports the tab in front. False stands for a cancelled dialog as well as for a file that could
// not be written.
bool TfrmSankuData::ExportCSV(const QString& path)
{
    const int tab = pagSanku->currentIndex();
    QString file = path;
    if (file.isEmpty()) {
        file = QFileDialog::getSaveFileName(this, QString(), QString::fromUtf8(SankuTab(tab).Caption) + "データ.csv",
                                            QStringLiteral("CSVファイル(*.csv)"));
        if (file.isEmpty()) return false;
        // Only a name from the dialog is completed: "a" becomes "a.csv", "a.CSV" stays, and a path
        // given by the caller is used as it is.
        if (!file.endsWith(".csv", Qt::CaseInsensitive)) file += ".csv";
    }
    return WriteGridCSV(*Grids[static_cast<std::size_t>(tab)], file.toStdString());
}
