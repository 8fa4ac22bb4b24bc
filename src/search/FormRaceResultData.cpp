/*
 * Shows race result rows in a detail grid on the first tab and totals of those rows, grouped by a
 * key, on the others. A run prepares the window with InitDspIchiran, brackets the adding of rows
 * with BeginFill and EndFill, and the totals are computed from the detail rows when their tab is
 * first chosen. From a filled window, further windows are derived: the horses' previous runs, the
 * selected rows, or the rows behind one line of a total. These long loops let messages through, so
 * they check after each pause whether a window was closed or the work cancelled. Column widths
 * come from Config at creation and go back to it on closing.
 */
#include "search/FormRaceResultData.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassConfigKeys.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"
#include "search/RaceResultGrid.h"
#include "search/UnitCsvGrid.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"
#include "search/ClassRaceResultZenso.h"

using namespace RaceResult;

namespace {

constexpr const char* kArea = "条件別集計結果処理";
const QColor kZensoColor(238, 255, 238);
const QString kWait = QStringLiteral("しばらくお待ち下さい");
const QString kNoData = QStringLiteral("該当データがありません");

enum TAlign
{
    aC,
    aR,
    aL
};

// One column of the detail grid. Width points to a member of TConfig, so the same table serves to
// read the stored width at creation and to write it back in FormClose.
struct TDetailCol
{
    const char* Title;
    TAlign Align;
    int32_t TConfig::*Width; // null: hidden key column
    int Default;
};

// clang-format off
const TDetailCol kDetailCols[RaceResultColCount] = {
    {"年", aC, &TConfig::FormRaceResultMainColYearWidth, 40},
    {"月", aC, &TConfig::FormRaceResultMainColMonthWidth, 22},
    {"日", aC, &TConfig::FormRaceResultMainColDayWidth, 22},
    {"場名", aL, &TConfig::FormRaceResultMainColCourceNameWidth, 42},
    {"Ｒ", aR, &TConfig::FormRaceResultMainColRaceNum, 22},
    {"競走名", aL, &TConfig::FormRaceResultMainColRaceNameWidth, 210},
    {"トラック", aL, &TConfig::FormRaceResultMainColTrackWidth, 48},
    {"グレード", aL, &TConfig::FormRaceResultMainColGradeWidth, 51},
    {"重量種別", aL, &TConfig::FormRaceResultMainColRaceWeightWidth, 62},
    {"競走種別", aL, &TConfig::FormRaceResultMainColRaceClassWidth, 78},
    {"競走条件", aL, &TConfig::FormRaceResultMainColRaceJokenWidth, 62},
    {"競走記号", aL, &TConfig::FormRaceResultMainColRaceCodeWidth, 78},
    {"距離", aR, &TConfig::FormRaceResultMainColDistanceWidth, 38},
    {"馬場状態", aC, &TConfig::FormRaceResultMainColBabaWidth, 40},
    {"水分", aC, &TConfig::FormRaceResultMainColSuibunWidth, 40},
    {"天候", aL, &TConfig::FormRaceResultMainColWeatherWidth, 36},
    {"頭数", aR, &TConfig::FormRaceResultMainColHorseNumWidth, 22},
    {"枠番", aR, &TConfig::FormRaceResultMainColWakubanWidth, 36},
    {"馬番", aR, &TConfig::FormRaceResultMainColUmabanWidth, 36},
    {"馬名", aL, &TConfig::FormRaceResultMainColHorseNameWidth, 152},
    {"所属", aL, &TConfig::FormRaceResultMainColTozaiWidth, 42},
    {"騎手", aL, &TConfig::FormRaceResultMainColKisyuWidth, 74},
    {"調教師", aL, &TConfig::FormRaceResultMainColChokyosiWidth, 74},
    {"馬主", aL, &TConfig::FormRaceResultMainColBanusiWidth, 270},
    {"生産者", aL, &TConfig::FormRaceResultMainColSeisansyaWidth, 270},
    {"生年", aC, &TConfig::FormRaceResultMainColBirthYearWidth, 42},
    {"誕生月", aC, &TConfig::FormRaceResultMainColBirthMonthWidth, 49},
    {"馬齢", aR, &TConfig::FormRaceResultMainColAgeWidth, 36},
    {"性別", aL, &TConfig::FormRaceResultMainColSexWidth, 42},
    {"毛色", aL, &TConfig::FormRaceResultMainColKeiroWidth, 58},
    {"父", aL, &TConfig::FormRaceResultMainColFatherNameWidth, 152},
    {"母", aL, &TConfig::FormRaceResultMainColMotherNameWidth, 152},
    {"父父", aL, &TConfig::FormRaceResultMainColFFatherNameWidth, 152},
    {"母父", aL, &TConfig::FormRaceResultMainColMFatherNameWidth, 152},
    {"単勝ｵｯｽﾞ", aR, &TConfig::FormRaceResultMainColOddsWidth, 60},
    {"人気", aR, &TConfig::FormRaceResultMainColPopularWidth, 36},
    {"着順", aR, &TConfig::FormRaceResultMainColRankZensoWidth, 38},
    {"着順", aR, &TConfig::FormRaceResultMainColRankWidth, 38},
    {"本賞金", aR, &TConfig::FormRaceResultMainColHonsyokinWidth, 110},
    {"付加賞金", aR, &TConfig::FormRaceResultMainColFukasyokinWidth, 110},
    {"斤量", aR, &TConfig::FormRaceResultMainColHorseKinryoWidth, 48},
    {"馬体重", aR, &TConfig::FormRaceResultMainColHorseWeightWidth, 48},
    {"脚質", aC, &TConfig::FormRaceResultMainColKyakusituWidth, 42},
    {"異常区分", aL, &TConfig::FormRaceResultMainColIjoWidth, 49},
    {"タイム", aR, &TConfig::FormRaceResultMainColTimeWidth, 58},
    {"上がり3F", aR, &TConfig::FormRaceResultMainCol3FWidth, 56},
    {"1ｺｰﾅｰ", aR, &TConfig::FormRaceResultMainCol1CournerWidth, 48},
    {"2ｺｰﾅｰ", aR, &TConfig::FormRaceResultMainCol2CournerWidth, 48},
    {"3ｺｰﾅｰ", aR, &TConfig::FormRaceResultMainCol3CournerWidth, 48},
    {"4ｺｰﾅｰ", aR, &TConfig::FormRaceResultMainCol4CournerWidth, 48},
    {"", aL, nullptr, 0}, {"", aL, nullptr, 0}, {"", aL, nullptr, 0}, {"", aL, nullptr, 0},
    {"", aL, nullptr, 0}, {"", aL, nullptr, 0}, {"", aL, nullptr, 0}, {"", aL, nullptr, 0},
};
// clang-format on

// Tabs hidden in previous-run views.
bool HiddenInZenso(int tab)
{
    // The range is tested first so that RaceResultTab is asked only for a total's tab; the detail
    // tab is never hidden.
    return tab >= 1 && tab < RaceResultTabCount && RaceResultTab(tab).HiddenInZenso;
}

Qt::Alignment AlignOf(TAlign a)
{
    switch (a) {
    case aC:
        return Qt::AlignHCenter;
    case aR:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// The stored width, or the table's default while there is no Config. Key columns have no Width and
// get 0, which keeps them hidden.
int ConfigWidth(int col)
{
    const TDetailCol& c = kDetailCols[col];
    if (!c.Width) return 0;
    return Config ? Config->*c.Width : c.Default;
}

// The length is passed along because a string_view need not end in a null byte.
QString Q(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Runs the body of an event handler and logs what it throws under the handler's name, since an
// exception must not travel out into Qt's event loop. Without an ErrorLog the exception is dropped
// silently.
template <class F>
void Guarded(const char* handler, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, std::string("TfrmRaceResultData.") + handler, kArea);
    } catch (...) {
        if (ErrorLog) ErrorLog->WriteUnknownException(std::string("TfrmRaceResultData.") + handler, kArea);
    }
}

// The widest text of each shown column of a totals grid's rows, and the columns widened
// to hold it whole: a name is never cut short with "…". A column the user made wider
// stays so; one hidden (width 0) stays hidden. The widened widths are shown, not wished.
class TColumnFit
{
public:
    // FWidest gets one entry per column here, so the grid must have its final column count before
    // this object is made.
    explicit TColumnFit(TAdvStringGrid& g) : FGrid(g), FMetrics(g.font()), FWidest(static_cast<size_t>(g.ColCount()), 0)
    {
        // What a cell adds around its text: the view's item margins and its grid line.
        const int margin = g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1;
        // With a style margin of 2, margin is 3 and the padding 8 pixels: 3 on either side of the
        // text and 2 more.
        FPadding = 2 * margin + 2;
    }
    void Row(const QStringList& texts)
    {
        // Texts beyond the last column are ignored and empty ones are not measured. Only rows
        // passed in here count; ComputeTab does not pass the title row.
        for (int col = 0; col < texts.size() && col < FGrid.ColCount(); ++col)
            if (!texts[col].isEmpty()) Take(col, FMetrics.horizontalAdvance(texts[col]));
    }
    void Widen(TColumnWishes& wishes)
    {
        for (int col = 0; col < FGrid.ColCount(); ++col) {
            if (FGrid.IsHiddenColumn(col) || FGrid.columnWidth(col) <= 0) continue;
            // Measured in screen pixels with the grid's font, hence the conversion before the
            // width is handed to Show. A column that already holds its widest text is left alone.
            const int need = FWidest[static_cast<size_t>(col)] + FPadding;
            if (FGrid.columnWidth(col) < need) wishes.Show(FGrid, col, UnscaledColumnHolding(need));
        }
    }

private:
    void Take(int col, int width)
    {
        int& widest = FWidest[static_cast<size_t>(col)];
        widest = std::max(widest, width);
    }

    TAdvStringGrid& FGrid;
    QFontMetrics FMetrics;
    std::vector<int> FWidest;
    int FPadding = 0;
};

// The shared progress dialog, when the program has one.
struct TProgress
{
    // With bar false only the waiting message appears, without a counter, for work whose length is
    // not known in steps.
    TProgress(int64_t max, bool bar)
    {
        if (!frmProgress) return;
        frmProgress->ShowProgress(kWait, bar, bar, bar);
        if (bar) {
            frmProgress->SetMaxCount(max);
            frmProgress->SetCount(0);
        }
    }
    // Closing in the destructor takes the dialog down on early returns and exceptions too.
    // frmProgress is looked at anew each time, as it may be null.
    ~TProgress()
    {
        if (frmProgress) frmProgress->close();
    }
    void Step()
    {
        if (frmProgress) frmProgress->StepCount(1);
    }
    bool Canceled() const { return frmProgress && frmProgress->IsCanceled(); }
};

} // namespace

// ---- creation and closing ---------------------------------------------------------------

TfrmRaceResultData::TfrmRaceResultData(QWidget* parent) : QWidget(parent), FYield(YieldMessages)
{
    setObjectName(QStringLiteral("frmRaceResultData"));
    Guarded("FormCreate", [this] { FormCreate(); });
}

TfrmRaceResultData::~TfrmRaceResultData() = default;

// Builds the widgets in code. The detail grid is made first as tab 0; the pages of the other tabs
// stay empty until GridList makes their grid, so opening the window does not pay for grids nobody
// looks at.
void TfrmRaceResultData::FormCreate()
{
    setWindowTitle(QStringLiteral("条件別集計結果"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The condition panel stays hidden: its memo only carries the condition text.
    memSearchJoken = new QPlainTextEdit(this);
    memSearchJoken->setObjectName(QStringLiteral("memSearchJoken"));
    memSearchJoken->setReadOnly(true);
    memSearchJoken->setLineWrapMode(QPlainTextEdit::NoWrap);
    memSearchJoken->hide();

    auto* header = new QHBoxLayout();
    btnShowZenso = new QPushButton(QStringLiteral("前走表示"), this);
    btnShowZenso->setObjectName(QStringLiteral("btnShowZenso"));
    btnExtractSelectRow = new QPushButton(QStringLiteral("選択行抽出"), this);
    btnExtractSelectRow->setObjectName(QStringLiteral("btnExtractSelectRow"));
    header->addWidget(btnShowZenso);
    header->addWidget(btnExtractSelectRow);
    header->addStretch(1);
    layout->addLayout(header);

    pagRaceResult = new QTabWidget(this);
    pagRaceResult->setObjectName(QStringLiteral("pagRaceResult"));
    pagRaceResult->setUsesScrollButtons(true);
    layout->addWidget(pagRaceResult, 1);

    SetupDetailGrid();
    pagRaceResult->addTab(grdRaceResultData, QStringLiteral("レース結果"));
    // One flat table for all tabs: the width of column col on tab t is at t *
    // RaceResultGridColumns + col. It keeps the widths as they were at creation, which FormClose
    // compares with to find what changed.
    FGridWidths.resize(static_cast<size_t>(RaceResultTabCount) * TConfig::RaceResultGridColumns);
    FPageWishes.assign(RaceResultTabCount, TColumnWishes(TotalColCount));
    for (int tab = 1; tab < RaceResultTabCount; ++tab) {
        for (int col = 0; col < TConfig::RaceResultGridColumns; ++col)
            FGridWidths[static_cast<size_t>(tab * TConfig::RaceResultGridColumns + col)] =
                Config ? Config->RaceResultGridWidths[tab][col] : RaceResultGridDefault(tab, col);
        auto* page = new QWidget(pagRaceResult);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // The page's index here equals its index in the tab widget, because the detail grid took
        // index 0 and the pages are added in order.
        FPages[static_cast<size_t>(tab)] = page;
        pagRaceResult->addTab(page, Q(RaceResultTab(tab).Caption));
    }

    auto* footer = new QHBoxLayout();
    lblSelectRow = new QLabel(QStringLiteral("0"), this);
    lblSelectRow->setObjectName(QStringLiteral("lblSelectRow"));
    auto* slash = new QLabel(QStringLiteral("/"), this);
    lblKensu = new QLabel(QStringLiteral("0"), this);
    lblKensu->setObjectName(QStringLiteral("lblKensu"));
    btnCSVExport = new QPushButton(QStringLiteral("CSV出力"), this);
    btnCSVExport->setObjectName(QStringLiteral("btnCSVExport"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    footer->addWidget(lblSelectRow);
    footer->addWidget(slash);
    footer->addWidget(lblKensu);
    footer->addStretch(1);
    footer->addWidget(btnCSVExport);
    footer->addWidget(btnClose);
    layout->addLayout(footer);

    // Connected after the tabs are added: QTabWidget already emits currentChanged when it gets its
    // first tab, and pagRaceResultChange would then run on a half-built window.
    connect(pagRaceResult, &QTabWidget::currentChanged, this, &TfrmRaceResultData::pagRaceResultChange);
    connect(btnShowZenso, &QPushButton::clicked, this, &TfrmRaceResultData::btnShowZensoClick);
    connect(btnExtractSelectRow, &QPushButton::clicked, this, &TfrmRaceResultData::btnExtractSelectRowClick);
    connect(btnCSVExport, &QPushButton::clicked, this, &TfrmRaceResultData::btnCSVExportClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmRaceResultData::btnCloseClick);
    connect(grdRaceResultData, &TRaceResultGrid::cellClicked, this, &TfrmRaceResultData::grdRaceResultDataClickCell);
    connect(grdRaceResultData, &TRaceResultGrid::cellDoubleClicked, this,
            &TfrmRaceResultData::grdRaceResultDataDblClickCell);

    resize(Config ? Config->FormRaceResultDataWidth : 800, Config ? Config->FormRaceResultDataHeight : 600);
    if (Config && Config->ChildFormMaximize) setWindowState(windowState() | Qt::WindowMaximized);
    pagRaceResult->setCurrentIndex(0);
}

namespace {

QFont DetailGridFont()
{
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(15);
    return font;
}

QFont TotalGridFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    return font;
}

} // namespace

// Makes the detail grid and records in FDetailWidths the configured widths, including those of
// columns that are hidden right after. FormClose compares with these and not with the 0 shown.
void TfrmRaceResultData::SetupDetailGrid()
{
    grdRaceResultData = new TRaceResultGrid(RaceResultColCount, this);
    grdRaceResultData->setObjectName(QStringLiteral("grdRaceResultData"));
    grdRaceResultData->setFont(DetailGridFont());
    FDetailWidths.resize(RaceResultColCount);
    for (int col = 0; col < RaceResultColCount; ++col) {
        grdRaceResultData->SetColTitle(col, Q(kDetailCols[col].Title));
        grdRaceResultData->SetColAlignment(col, AlignOf(kDetailCols[col].Align));
        FDetailWidths[static_cast<size_t>(col)] = ConfigWidth(col);
        grdRaceResultData->SetColWidths(col, ConfigWidth(col));
    }
    // Columns 13 and 14, going and moisture, appear through ShowGoingOf with the first row of
    // their kind; 36, the previous run's finish, appears through InitDspIchiran in previous-run
    // views.
    for (int col : {13, 14, 43, 36})
        grdRaceResultData->SetColWidths(col, 0);
    // From 50 on the columns hold keys and codes that OpenFromDetail and the totals read, not
    // texts for the user.
    for (int col = 50; col < RaceResultColCount; ++col)
        grdRaceResultData->SetColWidths(col, 0);
}

// Makes a total's grid on first use and returns null for the detail tab or a number out of range.
// Code that should touch only grids already made, such as FormClose and InitDspIchiran, reads
// FGrids directly.
TAdvStringGrid* TfrmRaceResultData::GridList(int tab)
{
    if (tab < 1 || tab >= RaceResultTabCount) return nullptr;
    if (!FGrids[static_cast<size_t>(tab)]) SetupTotalGrid(tab);
    return FGrids[static_cast<size_t>(tab)];
}

// Lays out the empty grid of one total: a fixed title row, the key's text in column 0, and figures
// right-aligned in the rest. FPages and FGridWidths must already be filled.
void TfrmRaceResultData::SetupTotalGrid(int tab)
{
    QWidget* page = FPages[static_cast<size_t>(tab)];
    auto* g = new TAdvStringGrid(page);
    g->setObjectName(Q(RaceResultTab(tab).GridName));
    g->setFont(TotalGridFont());
    g->SetColCount(TotalColCount);
    g->SetRowCount(1);
    g->SetFixedRows(1);
    g->SetDefaultRowHeight(21);
    g->SetRowSelect(true);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->SetCells(0, 0, Q(RaceResultTab(tab).Title));
    for (int col = 1; col < TotalColCount; ++col) {
        g->SetCells(col, 0, Q(TotalColTitle(col)));
        g->SetColAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    g->SetColAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    g->SetColAlignment(15, Qt::AlignLeft | Qt::AlignVCenter);
    for (int col = 0; col < TConfig::RaceResultGridColumns; ++col)
        g->SetColWidths(col, FGridWidths[static_cast<size_t>(tab * TConfig::RaceResultGridColumns + col)]);
    // Column 15 carries the group's key. It is never shown, but DrillDown reads it to find the
    // rows behind a line.
    g->SetColWidths(15, 0);
    g->HideColumn(15);
    connect(g, &TAdvStringGrid::cellDoubleClicked, this, [this, tab](int, int row) {
        Guarded("grdDblClickCell", [&] { DrillDown(tab, row); });
    });
    // Stored before ApplyZensoLook is called, since that looks the grid up in FGrids and returns
    // when it finds none.
    FGrids[static_cast<size_t>(tab)] = g;
    ApplyZensoLook(tab);
    page->layout()->addWidget(g);
    // A widget made late joins the end of the focus chain; Tab goes from the tab bar to it.
    QWidget::setTabOrder(pagRaceResult->tabBar(), g);
    g->show();
}

// Gives a total's grid the previous-run colour and title. InitDspIchiran calls it for grids
// already made and SetupTotalGrid for those made later, so the order of the two does not matter;
// in a window without a prefix it changes nothing.
void TfrmRaceResultData::ApplyZensoLook(int tab)
{
    TAdvStringGrid* g = FGrids[static_cast<size_t>(tab)];
    if (!g || FZensoPrefix.isEmpty()) return;
    QPalette p = g->palette();
    p.setColor(QPalette::Base, kZensoColor);
    g->setPalette(p);
    g->SetCells(0, 0, FZensoPrefix + Q(RaceResultTab(tab).Title));
}

void TfrmRaceResultData::closeEvent(QCloseEvent* event)
{
    // A run that fills the window or reads its rows holds it (TWindowWork) until it ends.
    if (!FClosed) {
        // Set before FormClose runs, so the settings are stored once even if further close events
        // follow.
        FClosed = true;
        Guarded("FormClose", [this] { FormClose(); });
    }
    event->accept();
}

void TfrmRaceResultData::FormClose()
{
    if (!Config) return;
    Config->ChildFormMaximize = ChildFormMaximized(this);
    // The size is stored only for a window that is not maximized; otherwise the maximized size
    // would replace the one to return to.
    if (!Config->ChildFormMaximize) {
        const QSize size = ChildFormSize(this);
        Config->FormRaceResultDataWidth = size.width();
        Config->FormRaceResultDataHeight = size.height();
    }
    // Only what the user changed here: a width another window stored meanwhile stays, and
    // a column hidden by the window itself keeps the width the user gave it.
    for (int col = 0; col < RaceResultColCount; ++col) {
        const int w = FDetailWishes.Wish(*grdRaceResultData, col);
        // Width is tested first because a key column has no member to write to. A wish of 0 or one
        // equal to the width at creation is not stored.
        if (kDetailCols[col].Width && w > 0 && w != FDetailWidths[static_cast<size_t>(col)])
            Config->*kDetailCols[col].Width = w;
    }
    for (int tab = 1; tab < RaceResultTabCount; ++tab)
        if (const TAdvStringGrid* g = FGrids[static_cast<size_t>(tab)])
            for (int col = 0; col < TConfig::RaceResultGridColumns; ++col) {
                const int w = FPageWishes[static_cast<size_t>(tab)].Wish(*g, col);
                if (w > 0 && w != FGridWidths[static_cast<size_t>(tab * TConfig::RaceResultGridColumns + col)])
                    Config->RaceResultGridWidths[tab][col] = w;
            }
}

void TfrmRaceResultData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Never negative: a window 800 wide gives 719, one 50 wide gives 0.
    if (memSearchJoken) memSearchJoken->setFixedWidth(std::max(0, width() - 81));
}

bool TfrmRaceResultData::event(QEvent* event)
{
    // Activation is handled on the way through; the event still goes on to QWidget for its own
    // treatment.
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(event);
}

void TfrmRaceResultData::FormActivate()
{
    // The footer's function keys are blank while this window is active.
    if (TFrameServices* s = GetFrameServices())
        for (int key = 1; key <= 11; ++key)
            s->BindFunctionKey(key, nullptr);
}

void TfrmRaceResultData::btnCloseClick()
{
    CloseChildForm(this);
}

// ---- what a run calls ---------------------------------------------------------------------

void TfrmRaceResultData::InitDspIchiran(int level)
{
    grdRaceResultData->ClearRows();
    for (TAdvStringGrid* g : FGrids)
        if (g) g->SetRowCount(1);
    TotalDone.fill(false);
    ZensoLevel = level;
    if (level > 0) {
        // The button names the step it would take next, so a window at level 1 offers "2前走表示"
        // while its own prefix is "前走".
        btnShowZenso->setText(QString::number(level + 1) + QStringLiteral("前走表示"));
        const QString prefix = level == 1 ? QStringLiteral("前走") : QString::number(level) + QStringLiteral("前走");
        TitlePrefix = prefix + QStringLiteral("集計結果");
        grdRaceResultData->SetGridColor(kZensoColor);
        // Must be set before the loop, as ApplyZensoLook does nothing while the prefix is empty.
        FZensoPrefix = prefix;
        for (int tab = 1; tab < RaceResultTabCount; ++tab) {
            ApplyZensoLook(tab);
            if (HiddenInZenso(tab)) pagRaceResult->setTabVisible(tab, false);
        }
        // In a previous-run view these columns keep the values of the run the view started from,
        // which ShowZenso copies in after each row; the titles say so.
        grdRaceResultData->SetColTitle(37, QStringLiteral("今走着順"));
        grdRaceResultData->SetColTitle(38, QStringLiteral("今走本賞金"));
        grdRaceResultData->SetColTitle(39, QStringLiteral("今走付加賞金"));
        grdRaceResultData->SetColTitle(34, QStringLiteral("今走単勝ｵｯｽﾞ"));
        grdRaceResultData->SetColTitle(50, QStringLiteral("今走複勝ｵｯｽﾞ"));
        // Column 36 was hidden at creation; it comes back with its configured width, or 38 if that
        // is 0.
        const int w = ConfigWidth(36);
        FDetailWishes.Show(*grdRaceResultData, 36, w > 0 ? w : 38);
    }
    // Both tabs start hidden at every level, and ShowGoingOf brings back the one that rows arrive
    // for.
    pagRaceResult->setTabVisible(TabBaba, false);
    pagRaceResult->setTabVisible(TabSuibun, false);
    pagRaceResult->setCurrentIndex(0);
}

void TfrmRaceResultData::SetSearchJoken(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& t : texts) {
        if (!joined.empty()) joined += ", ";
        joined += t;
    }
    // Without a condition the caption and TitlePrefix stay as InitDspIchiran left them.
    if (joined.empty()) return;
    memSearchJoken->setPlainText(Q(joined));
    TitlePrefix = QStringLiteral("条件別集計結果");
    setWindowTitle(TitlePrefix + QStringLiteral("【") + Q(joined) + QStringLiteral("】"));
}

QString TfrmRaceResultData::SearchJoken() const
{
    const QString text = memSearchJoken->toPlainText();
    // Only the first line of the memo counts, so captions and conditions built from it stay on one
    // line.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// Adds one row from the raw records. row has to equal RowCount(), which counts the title row, so
// the first data row is 1; with any other value an empty row is appended and the records are
// ignored.
void TfrmRaceResultData::AddRaceResultData(int row, std::string_view se, std::string_view nc, std::string_view hr,
                                           std::string_view nu, std::string_view um, std::string_view ra)
{
    if (row != grdRaceResultData->RowCount()) {
        grdRaceResultData->AppendRow();
        return;
    }
    // Made with the first row and kept for the following ones; it writes straight into the grid's
    // rows, which is why the grid is told by RowsAppended afterwards.
    if (!FRowMaker) FRowMaker = std::make_unique<TRaceResultRowMaker>(grdRaceResultData->Rows());
    FRowMaker->Append(se, nc, hr, nu, um, ra);
    grdRaceResultData->RowsAppended();
    ShowGoingOf(FRowMaker->Banei());
}

void TfrmRaceResultData::AddRaceResultBatch(const TRaceResultRowBatch& batch)
{
    if (batch.Size() == 0) return;
    grdRaceResultData->Rows().AppendBatch(batch);
    grdRaceResultData->RowsAppended();
    // A batch may hold both kinds of race, so both tests are made and both columns can appear.
    if (batch.HasOthers()) ShowGoingOf(false);
    if (batch.HasBanei()) ShowGoingOf(true);
}

void TfrmRaceResultData::ShowGoingOf(bool banei)
{
    // The going or the moisture column, and its tab, appear with the first row of its kind.
    const int col = banei ? RaceResultCol::Suibun : RaceResultCol::Baba;
    const int tab = banei ? TabSuibun : TabBaba;
    // Runs for every added row, so it acts only while the column is still at 0; a width the user
    // has set meanwhile is not reset to 40.
    if (grdRaceResultData->ColWidths(col) == 0) FDetailWishes.Show(*grdRaceResultData, col, 40);
    if (!pagRaceResult->isTabVisible(tab)) pagRaceResult->setTabVisible(tab, true);
}

int TfrmRaceResultData::RowCount() const
{
    return grdRaceResultData->RowCount();
}

void TfrmRaceResultData::SetKensu(int count)
{
    lblKensu->setText(QString::number(count));
}

// Starts a fill, which EndFill must finish. While FFill is set, pagRaceResultChange makes no
// totals, and the grid is hidden with its updates off so that incoming rows are not painted one by
// one.
void TfrmRaceResultData::BeginFill()
{
    FFill = std::make_unique<TWindowWork>(this);
    btnClose->setEnabled(false);
    // What works on the rows would work on those in so far.
    for (QPushButton* button : {btnShowZenso, btnExtractSelectRow, btnCSVExport})
        button->setEnabled(false);
    grdRaceResultData->setUpdatesEnabled(false);
    grdRaceResultData->hide();
}

void TfrmRaceResultData::EndFill()
{
    btnClose->setEnabled(true);
    for (QPushButton* button : {btnShowZenso, btnExtractSelectRow, btnCSVExport})
        button->setEnabled(true);
    // Flushed while updates are still off, so the grid is shown once with all its rows.
    grdRaceResultData->FlushRows();
    grdRaceResultData->setUpdatesEnabled(true);
    grdRaceResultData->show();
    // Has to be released before the call below, because pagRaceResultChange returns at once while
    // FFill is set.
    FFill.reset();
    // A total's tab chosen while the rows came in.
    if (pagRaceResult->currentIndex() >= 1) pagRaceResultChange(pagRaceResult->currentIndex());
}

// Lets waiting messages run in the middle of a loop. The user can close windows during this call,
// so callers must test their QPointer and CloseAsked afterwards before they touch a window again.
void TfrmRaceResultData::Yield()
{
    if (FYield) FYield();
}

// ---- detail grid ------------------------------------------------------------------------------

void TfrmRaceResultData::grdRaceResultDataClickCell(int col, int row)
{
    lblSelectRow->setText(QString::number(grdRaceResultData->Row()));
}

void TfrmRaceResultData::grdRaceResultDataDblClickCell(int col, int row)
{
    Guarded("grdRaceResultDataDblClick", [&] { OpenFromDetail(col, row); });
}

void TfrmRaceResultData::OpenFromDetail(int col, int row)
{
    // Row 0 is the title row, so row r of the grid is row r - 1 of the data. Columns from 50 on
    // are hidden and open nothing.
    if (row < 1 || row >= grdRaceResultData->RowCount() || col < 0 || col >= 50) return;
    const TRaceResultRows& rows = grdRaceResultData->Rows();
    auto cell = [&](int c) { return rows.Cell(row - 1, c); };
    const std::string key = cell(RaceResultCol::RaceKey);
    // The race key holds the date in characters 0 to 7, the course in 8 and 9, and the race number
    // in 10 and 11. The size tests matter because substr throws when it starts beyond the end of a
    // shorter key.
    const std::string date = key.substr(0, 8), jyo = key.size() >= 10 ? key.substr(8, 2) : std::string();
    const std::string race = key.size() >= 12 ? key.substr(10, 2) : std::string();
    const int localFirst = LocalFirstFlag(cell(RaceResultCol::Tozai));
    // The clicked column decides what opens: the race columns open its entries, the horse and
    // pedigree columns the horse, 21 to 24 a person, and the rest, 34 to 49, the race's results.
    if (col <= 18) {
        Openers::OpenDenma(date, jyo, race);
    } else if (col == 19 || col == 20 || (col >= 25 && col <= 33)) {
        Openers::OpenHorseProfile(cell(RaceResultCol::KettoNum), cell(RaceResultCol::BirthYear), localFirst);
    } else if (col == 21) {
        Openers::OpenPersonProfile(Openers::TPerson::Kisyu, cell(RaceResultCol::KisyuCode), localFirst);
    } else if (col == 22) {
        Openers::OpenPersonProfile(Openers::TPerson::Chokyosi, cell(RaceResultCol::ChokyosiCode), localFirst);
    } else if (col == 23) {
        // Owner and breeder are looked up by a key converted to Shift-JIS, unlike the codes of
        // jockey and trainer, which are passed as they are.
        Openers::OpenPersonProfile(Openers::TPerson::Banusi, Utf8ToSjis(cell(RaceResultCol::BanusiKey)), localFirst);
    } else if (col == 24) {
        Openers::OpenPersonProfile(Openers::TPerson::Seisansya, Utf8ToSjis(cell(RaceResultCol::SeisansyaKey)), localFirst);
    } else {
        Openers::OpenSeiseki(date, jyo, race);
    }
}

// ---- derived windows ---------------------------------------------------------------------------

TfrmRaceResultData* TfrmRaceResultData::NewDerived(int level)
{
    TfrmRaceResultData* w = CreateRaceResultData(this);
    w->InitDspIchiran(level);
    w->SetKensu(0);
    w->BeginFill();
    return w;
}

// Uses TitlePrefix as it stands, so a caller that wants another prefix must set it before this
// call.
void TfrmRaceResultData::SetCaptionFrom(const QString& condition)
{
    memSearchJoken->setPlainText(condition);
    setWindowTitle(TitlePrefix + QStringLiteral("【") + condition + QStringLiteral("】"));
}

void TfrmRaceResultData::btnShowZensoClick()
{
    Guarded("btnShowZensoClick", [this] { ShowZenso(); });
}

// Opens a window with the previous run of each row's horse, one level further back than this one.
// Returns null when that window went away during the work or when nothing was found.
TfrmRaceResultData* TfrmRaceResultData::ShowZenso()
{
    THourGlassCursor hourglass;
    TMainInputBlock block;
    TWindowWork work(this);
    // A QPointer, because Yield can let the new window be closed and deleted; it then turns null
    // instead of dangling.
    QPointer<TfrmRaceResultData> w = NewDerived(ZensoLevel + 1);
    const int count = grdRaceResultData->RowCount() - 1;
    int added = 0;
    {
        TProgress progress(count, true);
        TReadStructure* rs = GetReadStructure();
        std::unique_ptr<TZensoFinder> finder;
        if (rs) {
            finder = std::make_unique<TZensoFinder>(*rs);
            // A missing file is only reported. The loop still runs, and rows for which
            // FindPrevious yields nothing are skipped.
            switch (finder->OpenZensoFiles()) {
            case 1:
                ShowInformationBox(QStringLiteral("レース詳細ファイルがありません"), this);
                break;
            case 2:
                ShowInformationBox(QStringLiteral("払戻ファイルがありません"), this);
                break;
            case 3:
                ShowInformationBox(QStringLiteral("競走馬ファイルがありません"), this);
                break;
            default:
                break;
            }
        }
        w->SetCaptionFrom(SearchJoken());
        const TRaceResultRows& rows = grdRaceResultData->Rows();
        TZensoRecords rec;
        bool canceled = false;
        for (int r = 0; r < count && w; ++r) {
            progress.Step();
            Yield();
            // w is tested before w->CloseAsked() is called on it. Cancelling ends the loop but
            // keeps the rows found so far.
            if (progress.Canceled() || !w || work.CloseAsked() || w->CloseAsked()) {
                canceled = true;
                break;
            }
            if (!finder || !finder->FindPrevious(rows.Cell(r, RaceResultCol::KettoNum),
                                                 rows.Cell(r, RaceResultCol::RaceKey), rec))
                continue;
            // Taken fresh each time, since AddRaceResultData accepts records only for the next
            // free row. Skipped horses therefore leave no gaps.
            const int row = w->RowCount();
            w->AddRaceResultData(row, rec.SE, rec.NC, rec.HR, rec.NU, rec.UM, rec.RA);
            // The results stay those of this window's run.
            TRaceResultRows& to = w->grdRaceResultData->Rows();
            // Overwrites what the row maker wrote from the older records; to counts from 0 without
            // the title row, hence row - 1.
            for (int col : {37, 38, 39, 34, 50, 57})
                to.SetCell(row - 1, col, rows.Cell(r, col));
            w->SetKensu(row);
            ++added;
        }
        if (!w) return nullptr;
        w->EndFill();
        // After a cancel an empty window stays open without a message, because "no data" would not
        // be known to be true.
        if (added == 0 && !canceled) {
            ShowInformationBox(kNoData, this);
            CloseChildForm(w);
            return nullptr;
        }
    }
    return w;
}

void TfrmRaceResultData::btnExtractSelectRowClick()
{
    Guarded("btnExtractSelectRowClick", [this] { ExtractSelectRow(); });
}

// Copies the selected rows into a new window of the same level. The rows are copied as they are
// and no files are read.
TfrmRaceResultData* TfrmRaceResultData::ExtractSelectRow()
{
    int top = 0, bottom = 0;
    // top and bottom are grid rows, both included: 3 to 5 means three rows, which are data rows 2
    // to 4.
    if (!grdRaceResultData->SelectionRange(top, bottom)) return nullptr;
    THourGlassCursor hourglass;
    TMainInputBlock block;
    TWindowWork work(this);
    QPointer<TfrmRaceResultData> w = NewDerived(ZensoLevel);
    // Carried over before SetCaptionFrom builds the title from it.
    w->TitlePrefix = TitlePrefix;
    {
        TProgress progress(bottom - top + 1, true);
        w->SetCaptionFrom(SearchJoken());
        const TRaceResultRows& rows = grdRaceResultData->Rows();
        int copied = 0;
        for (int r = top; r <= bottom && w; ++r) {
            progress.Step();
            Yield();
            if (progress.Canceled() || !w || work.CloseAsked() || w->CloseAsked()) break;
            // AppendRow gives the grid's row number, one more than the index that CopyRow needs.
            const int row = w->grdRaceResultData->AppendRow();
            w->grdRaceResultData->Rows().CopyRow(row - 1, rows, r - 1);
            w->SetKensu(++copied);
        }
        if (!w) return nullptr;
        w->EndFill();
    }
    return w;
}

// Opens the detail rows behind one line of a total. The key comes from hidden column 15, while the
// new caption adds the grid's title and that key to this window's condition.
TfrmRaceResultData* TfrmRaceResultData::DrillDown(int tab, int row)
{
    if (tab < 1 || tab >= RaceResultTabCount) return nullptr;
    TAdvStringGrid* g = GridList(tab);
    if (row < 1 || row >= g->RowCount()) return nullptr;
    const QString title = g->Cells(0, 0);
    const QString key = g->Cells(15, row);
    const QString condition = SearchJoken() + QStringLiteral(", ") + title + QStringLiteral(":") + key;
    return ExtractTotalRows(key.toStdString(), condition.toStdString());
}

TfrmRaceResultData* TfrmRaceResultData::ExtractTotalRows(const std::string& key, const std::string& condition)
{
    // The tab is the one currently shown, not a parameter; key has to come from that tab's total,
    // or no row will match.
    const int tab = pagRaceResult->currentIndex();
    // Copied by value, so the key columns stay the same through the loop even if another tab is
    // chosen during a Yield.
    const _TabKeyColInfo info = tab >= 1 && !TabKeyCols[static_cast<size_t>(tab)].KeyCols.empty()
                                    ? TabKeyCols[static_cast<size_t>(tab)]
                                    : TabKeyColInfo(tab, ZensoLevel);
    THourGlassCursor hourglass;
    TMainInputBlock block;
    TWindowWork work(this);
    QPointer<TfrmRaceResultData> w = NewDerived(ZensoLevel);
    const int count = grdRaceResultData->RowCount() - 1;
    int copied = 0;
    {
        TProgress progress(count, true);
        w->TitlePrefix = TitlePrefix;
        w->SetCaptionFrom(Q(condition));
        // The new window takes over the widths shown here, including columns hidden or widened in
        // this one.
        for (int col = 0; col < RaceResultColCount; ++col)
            w->FDetailWishes.Show(*w->grdRaceResultData, col, grdRaceResultData->ColWidths(col));
        const TRaceResultRows& rows = grdRaceResultData->Rows();
        std::string rowKey;
        for (int r = 0; r < count && w; ++r) {
            progress.Step();
            Yield();
            if (progress.Canceled() || !w || work.CloseAsked() || w->CloseAsked()) break;
            // Builds the row's key from the same columns as the total did, so the comparison finds
            // the rows that were counted in the line. rowKey is declared outside the loop to reuse
            // its buffer.
            RowKey(rows, r, info.KeyCols, rowKey);
            if (rowKey != key) continue;
            const int row = w->grdRaceResultData->AppendRow();
            w->grdRaceResultData->Rows().CopyRow(row - 1, rows, r);
            w->SetKensu(++copied);
        }
        if (!w) return nullptr;
        w->EndFill();
        // The message appears only when the loop ran to its end; a cancelled or closing run says
        // nothing about whether rows exist.
        if (copied == 0 && !progress.Canceled() && !work.CloseAsked() && !w->CloseAsked()) {
            ShowInformationBox(kNoData, this);
            CloseChildForm(w);
            return nullptr;
        }
    }
    return w;
}

// ---- tabs ----------------------------------------------------------------------------------------

void TfrmRaceResultData::pagRaceResultChange(int tab)
{
    // Extracting works on the selection of the detail grid, so the button is shown only on that
    // tab.
    btnExtractSelectRow->setVisible(tab == 0);
    if (tab < 1 || tab >= RaceResultTabCount) return;
    // While the run still adds rows a total would count only those in so far: the tab's
    // total is made once they are all in (EndFill).
    if (FFill) return;
    try {
        // Set before the total is made, because MakeTotal groups by these columns and
        // ExtractTotalRows later reads them again.
        TabKeyCols[static_cast<size_t>(tab)] = TabKeyColInfo(tab, ZensoLevel);
        TAdvStringGrid* g = GridList(tab);
        TColumnWishes& wishes = FPageWishes[static_cast<size_t>(tab)];
        // At level 0 the finish tab has its own computation with fewer columns; in previous-run
        // views it is an ordinary total, and the columns that MakeTotalRank would hide are given
        // widths.
        if (tab == TabRank && ZensoLevel == 0) {
            MakeTotalRank();
        } else {
            if (tab == TabRank) {
                for (int col = 2; col <= 7; ++col)
                    wishes.Show(*g, col, 48);
                wishes.Show(*g, 9, 60);
                wishes.Show(*g, 10, 60);
                wishes.Show(*g, 11, 95);
                wishes.Show(*g, 14, 80);
            }
            // The course names are long: their column starts wider.
            if (tab == TabCourse && !TotalDone[TabCourse]) wishes.Show(*g, 0, 200);
            MakeTotal(tab, g);
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmRaceResultData.pagRaceResultChange", kArea);
    }
    if (frmProgress) frmProgress->close();
}

// Hands ComputeTab the grouping to run and the formatter for its rows. The groups go into
// TotalList, which all tabs share and which holds just the latest computation.
void TfrmRaceResultData::MakeTotal(int tab, TAdvStringGrid* g)
{
    ComputeTab(tab, g, [this, tab] {
        TotalList = MakeTotals(grdRaceResultData->Rows(), TabKeyCols[static_cast<size_t>(tab)]);
        return &FormatTotalRow;
    });
}

// Total by finish for a window of level 0. Columns that do not apply are hidden and column 8 is
// retitled inside the callback, so this happens only when the total is really computed.
void TfrmRaceResultData::MakeTotalRank()
{
    TAdvStringGrid* g = GridList(TabRank);
    ComputeTab(TabRank, g, [this, g] {
        TabKeyCols[TabRank] = TabKeyColInfo(TabRank, 0);
        TotalList = MakeTotalsRank(grdRaceResultData->Rows());
        for (int col : {2, 3, 4, 5, 6, 7, 9, 10, 11, 14})
            FPageWishes[TabRank].Show(*g, col, 0);
        g->SetCells(8, 0, QStringLiteral("出現率"));
        return &FormatTotalRankRow;
    });
}

// Fills a total's grid once. compute puts the groups into TotalList and returns the function that
// turns a group into cell texts, which leaves filling, measuring and progress the same for every
// tab.
void TfrmRaceResultData::ComputeTab(int tab, TAdvStringGrid* g, const std::function<TTotalFormatter()>& compute)
{
    if (TotalDone[static_cast<size_t>(tab)]) return;
    // The grid stays hidden while it is filled, and is shown again however this ends.
    g->hide();
    struct TShowAgain
    {
        TAdvStringGrid* g;
        ~TShowAgain() { g->show(); }
    } showAgain{g};
    TProgress progress(0, false);
    // Gives the progress dialog a chance to paint before compute keeps the thread busy.
    ProcessMessages();
    const TTotalFormatter format = compute();
    g->BeginUpdate();
    // One more than the groups, for the title row: 20 groups make 21 rows, and group i goes to row
    // i + 1.
    g->SetRowCount(1 + static_cast<int>(TotalList.size()));
    TColumnFit fit(*g);
    for (size_t i = 0; i < TotalList.size(); ++i) {
        QStringList row;
        for (const std::string& t : format(TotalList[i]))
            row << Q(t);
        fit.Row(row);
        g->SetRowTexts(static_cast<int>(i) + 1, row);
    }
    // Done after all rows are measured and before EndUpdate, so texts and widths appear together.
    fit.Widen(FPageWishes[static_cast<size_t>(tab)]);
    g->EndUpdate();
    // Set last: if something above throws, the tab is not marked as done and the next visit
    // computes it again.
    TotalDone[static_cast<size_t>(tab)] = true;
}

// The detail grid also stands in when no tab is current (-1). For a total's tab the grid is made
// if need be, so this does not return null.
QWidget* TfrmRaceResultData::GetActiveGrid()
{
    const int tab = pagRaceResult->currentIndex();
    if (tab <= 0 || tab >= RaceResultTabCount) return grdRaceResultData;
    return GridList(tab);
}

QString TfrmRaceResultData::DefaultCsvName() const
{
    // Named after the tab's caption, as in "レース結果データ.csv"; an index of -1 falls back to the first
    // tab.
    return pagRaceResult->tabText(std::max(0, pagRaceResult->currentIndex())) + QStringLiteral("データ.csv");
}

void TfrmRaceResultData::btnCSVExportClick()
{
    Guarded("btnCSVExportClick", [this] { ExportCSV(); });
}

void TfrmRaceResultData::ExportCSV()
{
    QWidget* grid = GetActiveGrid();
    // The cast holds because GetActiveGrid returns either the detail grid or a TAdvStringGrid from
    // GridList.
    const TCsvSource source =
        grid == grdRaceResultData ? CsvSourceOf(*grdRaceResultData) : CsvSourceOf(*static_cast<TAdvStringGrid*>(grid));
    SaveCSVWithDialog(this, source, DefaultCsvName(), [this] { Yield(); });
}

// ---- free functions ------------------------------------------------------------------------------

TfrmRaceResultData* CreateRaceResultData(QWidget* owner)
{
    auto* w = new TfrmRaceResultData();
    // w is the context object, so the connection ends with it and the lambda is not called for a
    // window that is already gone.
    if (owner) QObject::connect(owner, &QObject::destroyed, w, [w] { CloseChildForm(w); });
    // Where no size was chosen: a total's columns side by side.
    ShowChildFormAtOrigin(w, &TConfig::FormRaceResultDataWidth, &TConfig::FormRaceResultDataHeight, QSize(1060, 600));
    return w;
}

// Closes the MDI frame around the form if there is one, since closing just the inner widget would
// leave the frame behind; the frame passes the close on to the form. Null is accepted, so a
// QPointer that was cleared may be passed.
void CloseChildForm(QWidget* form)
{
    if (!form) return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        frame->close();
    else
        form->close();
}
