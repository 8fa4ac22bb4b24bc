/*
 * Shows one race's entry table in a child window: header lines, five runner grids on tabs, and a
 * strip of horse numbers, silks, jockeys and names. OpenRace, ShowRace and the previous and next
 * buttons all end in SetRaceRecord, which resets the grids, loads FData and then fills header,
 * strip and current tab. The other tabs are filled when first viewed; TabLoaded remembers which
 * are done, so code that loads new runners must clear those flags. In the tab grids row 0 holds
 * the captions and a row number is the runner's slot in FData. Odds and news fetches run under
 * FGuard, and a news fetch that succeeds reloads the race.
 */
#include "races/FormDenma.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "platform/UrlOpener.h"
#include "races/FieldGrid.h"
#include "races/Option.h"
#include "races/UnitRaceTexts.h"
#include "races/UnitUmaSign.h"
#include "store/ClassReadStructure.h"

// The window that FindOrCreateDenma hands out again. The constructor sets it and the destructor
// clears it, so it never outlives the window it points to.
TfrmDenma* frmDenma = nullptr;

namespace
{

// Expects UTF-8, which is what fromStdString decodes; raw Shift-JIS bytes of a record have to be
// converted first.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

const QColor WindowText = QColor(0, 0, 0);

// Frame colours: background and text by frame number.
void FrameColors(const QString& frame, QColor& background, QColor& text)
{
    // Entry 0 is the fallback, white with black text, for a frame number that is empty, not a
    // number or outside 1 to 8. So " 5 " gives yellow with black text, while "9" gives white.
    static const char* const back[9] = {"#FFFFFF", "#FFFFFF", "#000000", "#FF0000", "#0000FF",
                                        "#FFFF00", "#009900", "#FF9900", "#FF00FF"};
    bool ok = false;
    int f = frame.trimmed().toInt(&ok);
    if (!ok || f < 1 || f > 8) f = 0;
    background = QColor(back[f]);
    text = f == 0 || f == 1 || f == 5 ? QColor(Qt::black) : QColor(Qt::white);
}

// Class 0 keeps the normal text colour and 1 is blue; every other value is red.
QColor AffiliationColor(int colorClass)
{
    return colorClass == 0 ? WindowText : colorClass == 1 ? QColor("#0000ff") : QColor("#ff0000");
}

struct TColumn
{
    const char* Caption;
    int Width;
};

// Columns 0 to 9 stand at the same place in all five tab grids, so marks, odds, body weight and
// double clicks work by one column number on each tab. The last one has width 0 and is therefore
// hidden: it carries the pedigree number that a double click reads back.
const TColumn BaseColumns[10] = {{"枠", 24}, {"番", 24},   {"印", 24},     {"馬名", 132}, {"性齢", 36},
                                 {"替　騎手", 70}, {"斤量", 50}, {"単勝", 54}, {"馬体重", 68}, {"血統登録No", 0}};

// Width 0 means hidden. The column is shown explicitly otherwise, because the same grid is set up
// again for each race and may still have it hidden from before.
void SetColumn(TAdvStringGrid* g, int col, const QString& caption, int width)
{
    g->SetCells(col, 0, caption);
    g->SetColWidths(col, width);
    if (width == 0)
        g->HideColumn(col);
    else
        g->UnHideColumn(col);
}

// The shared alignment of the runner grids: caption row centred but column 5; runner
// rows 0, 1, 2, 4 centred, 3 and 5 left, 6 to 8 right.
Qt::Alignment BaseAlignment(int col, int row)
{
    if (row == 0) return col == 5 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    switch (col) {
    case 0:
    case 1:
    case 2:
    case 4: return Qt::AlignCenter;
    case 3:
    case 5: return Qt::AlignLeft | Qt::AlignVCenter;
    case 6:
    case 7:
    case 8: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Tabs share the base columns and differ from column 10 on. On tab 4 the run blocks start at
// column 11 and are 10 wide, so the remainder by 10 tells the place in a block: 16, 26 and 36 are
// race names (left), 19, 29 and 39 are intervals (right), and the rest is centred.
Qt::Alignment GridAlignment(int tab, int col, int row)
{
    switch (tab) {
    case 1:
    case 2:
        if (row == 0 || col < 10) return BaseAlignment(col, row);
        return col == 10 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
    case 3:
        if (row > 0 && col > 9) return Qt::AlignLeft | Qt::AlignVCenter;
        return BaseAlignment(col, row);
    case 4:
        if (row == 0 || col <= 4) return BaseAlignment(col, row);
        if (col % 10 == 6) return Qt::AlignLeft | Qt::AlignVCenter;
        if (col == 10 || col % 10 == 9) return Qt::AlignRight | Qt::AlignVCenter;
        return Qt::AlignCenter;
    default: return BaseAlignment(col, row);
    }
}

QLabel* StaticText(QWidget* parent, const char* name, const QString& style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(style);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// Builds the window without a race: the panels stay hidden until SetRaceRecord shows them. The
// controls have to exist before InitGrids and InitUmaSignMenu, which write into them.
TfrmDenma::TfrmDenma(QWidget* parent) : QWidget(parent), FGuard(this, "出馬表")
{
    setObjectName(QStringLiteral("frmDenma"));
    // Closing deletes the window, so a pointer to it must not be kept across a close; the
    // destructor resets frmDenma for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("出馬表"));
    resize(1029, 663);
    frmDenma = this;
    BuildControls();
    // The gateways this window calls, when their controls are present.
    if (Config && Config->JVLinkInstalled && !frmJVLink) CreateJVLinkGateway();
    if (Config && Config->NVLinkInstalled && !frmNVLink) TfrmNVLink::Gateway();
    ShowPanels(false);
    InitGrids();
    InitUmaSignMenu();
    // The options are read before the next line asks ExportSwitch whether the export button is
    // shown.
    TOption::ReadCommandLine();
    btnHVValue->setVisible(TOption::ExportSwitch);
    pagDenma->setCurrentIndex(0);
    EnableActions();
    // Marks given in another window show here at once.
    OnUmaSignsWritten(
        this, [this] { return FData.Race ? FData.Race->RaceDate : std::string(); }, [this] { RefreshUmaSign(); });
}

// Compares first, so that a window destroyed after another one has taken its place leaves the
// newer pointer alone.
TfrmDenma::~TfrmDenma()
{
    if (frmDenma == this) frmDenma = nullptr;
}

// Creates the widgets from top to bottom, then the mark menu and the actions, and connects the
// signals last. Captions and widths of the grid columns are not set here but in InitGrids, which
// runs again for each race.
void TfrmDenma::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    // The panels above the runners as high as their lines need: the runners take the rest.
    pnlHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(pnlHeader);
    bar->setContentsMargins(4, 4, 4, 4);
    auto button = [&](QWidget* parent, const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnOddsGet = button(pnlHeader, "btnOddsGet", "オッズ取得");
    btnSokuhoGet = button(pnlHeader, "btnSokuhoGet", "速報取得");
    btnFormOdds = button(pnlHeader, "btnFormOdds", "オッズ");
    btnFormKaimeIchiran = button(pnlHeader, "btnFormKaimeIchiran", "買い目");
    btnHVValue = button(pnlHeader, "btnHVValue", "HV値出力");
    txtHVValue = StaticText(pnlHeader, "txtHVValue", QStringLiteral("background: blue; color: white;"));
    txtHVValue->setVisible(false);
    btnRacingViewer = button(pnlHeader, "btnRacingViewer", "映像表示");
    for (QWidget* w : std::initializer_list<QWidget*>{btnOddsGet, btnSokuhoGet, btnFormOdds, btnFormKaimeIchiran,
                                                      btnHVValue, txtHVValue})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(btnRacingViewer);
    root->addWidget(pnlHeader);

    pnlRaceHeader = new QWidget(this);
    pnlRaceHeader->setObjectName(QStringLiteral("pnlRaceHeader"));
    pnlRaceHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* head = new QVBoxLayout(pnlRaceHeader);
    head->setContentsMargins(4, 2, 4, 2);
    head->setSpacing(2);
    auto* line1 = new QHBoxLayout;
    auto* line2 = new QHBoxLayout;
    auto* line3 = new QHBoxLayout;
    btnPrior = button(pnlRaceHeader, "btnPrior", "↑");
    btnNext = button(pnlRaceHeader, "btnNext", "↓");
    btnPrior->setFixedWidth(28);
    btnNext->setFixedWidth(28);
    lblKaisaibi = new QLabel(pnlRaceHeader);
    lblKaisaibi->setObjectName(QStringLiteral("lblKaisaibi"));
    txtJyoKaijiNichiji = StaticText(pnlRaceHeader, "txtJyoKaijiNichiji", QStringLiteral("background: white;"));
    txtJyoKaijiNichiji->setFixedWidth(110);
    txtTosu = StaticText(pnlRaceHeader, "txtTosu", QStringLiteral("background: white;"));
    txtHassoTime = StaticText(pnlRaceHeader, "txtHassoTime", QStringLiteral("background: yellow;"));
    txtWeather = StaticText(pnlRaceHeader, "txtWeather", QStringLiteral("background: white;"));
    txtRaceNo = StaticText(pnlRaceHeader, "txtRaceNo",
                           QStringLiteral("background: blue; color: white; font-weight: bold; border: 1px outset;"));
    txtRaceName = StaticText(pnlRaceHeader, "txtRaceName", QStringLiteral("background: yellow; border: 1px outset;"));
    lblJokenInfo = new QLabel(pnlRaceHeader);
    lblJokenInfo->setObjectName(QStringLiteral("lblJokenInfo"));
    txtTrackKyori = StaticText(pnlRaceHeader, "txtTrackKyori", QStringLiteral("background: aqua;"));
    txtTrackKyori->setFixedWidth(136);
    lblBabaJotai = new QLabel(pnlRaceHeader);
    lblBabaJotai->setObjectName(QStringLiteral("lblBabaJotai"));
    txtBabaJotai = StaticText(pnlRaceHeader, "txtBabaJotai", QString());
    lblHonsyokin = new QLabel(pnlRaceHeader);
    lblHonsyokin->setObjectName(QStringLiteral("lblHonsyokin"));
    line1->addWidget(btnPrior);
    line1->addWidget(lblKaisaibi);
    for (QWidget* w : std::initializer_list<QWidget*>{txtJyoKaijiNichiji, txtTosu, txtHassoTime, txtWeather})
        line1->addWidget(w);
    line1->addStretch(1);
    line2->addWidget(btnNext);
    line2->addWidget(txtRaceNo);
    line2->addSpacing(6);
    line2->addWidget(txtRaceName);
    // The prize line beside the race name: the condition's line has no room left for it
    // in a window of the main window's first width.
    line2->addSpacing(12);
    line2->addWidget(lblHonsyokin);
    line2->addStretch(1);
    line3->addWidget(lblJokenInfo);
    line3->addSpacing(6);
    line3->addWidget(txtTrackKyori);
    line3->addSpacing(6);
    line3->addWidget(lblBabaJotai);
    line3->addSpacing(3);
    line3->addWidget(txtBabaJotai);
    line3->addStretch(1);
    head->addLayout(line1);
    head->addLayout(line2);
    head->addLayout(line3);
    root->addWidget(pnlRaceHeader);

    pnlDenma = new QWidget(this);
    pnlDenma->setObjectName(QStringLiteral("pnlDenma"));
    auto* area = new QVBoxLayout(pnlDenma);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    pagDenma = new QTabWidget(pnlDenma);
    pagDenma->setObjectName(QStringLiteral("pagDenma"));
    pagDenma->setTabPosition(QTabWidget::South);
    auto grid = [&](const char* name) {
        auto* g = new TFieldGrid(pagDenma);
        g->setObjectName(QString::fromLatin1(name));
        g->SetFixedRows(1);
        // GridDblClickCell counts with the same 21 when it places the mark menu beside a row, so
        // the two numbers have to change together.
        g->SetDefaultRowHeight(21);
        // Sorting must stay off: a row number is used as the runner's slot when marks are saved,
        // cells refreshed and double clicks followed. A sorted grid would give a mark to the wrong
        // horse.
        g->SetSortOnHeaderClick(false);
        QFont font = g->font();
        font.setFamily(QStringLiteral("ＭＳ ゴシック"));
        g->setFont(font);
        return g;
    };
    grdKihon = grid("grdKihon");
    grdHoseiTime = grid("grdHoseiTime");
    grdClassBetsu = grid("grdClassBetsu");
    grdKetto = grid("grdKetto");
    grdZen5SouA = grid("grdZen5SouA");
    // The order of these five calls fixes the tab numbers that TabGrid, LoadTab, GridAlignment and
    // the export check count by: 0 is the basic tab and 4 the last five runs.
    pagDenma->addTab(grdKihon, QStringLiteral("基本"));
    pagDenma->addTab(grdHoseiTime, QStringLiteral("補正ﾀｲﾑ"));
    pagDenma->addTab(grdClassBetsu, QStringLiteral("ｸﾗｽ別着"));
    pagDenma->addTab(grdKetto, QStringLiteral("血統"));
    pagDenma->addTab(grdZen5SouA, QStringLiteral("前5走A"));
    area->addWidget(pagDenma, 1);
    grdKisyuFuku = new TAdvStringGrid(pnlDenma);
    grdKisyuFuku->setObjectName(QStringLiteral("grdKisyuFuku"));
    // Only a starting height; FitKisyuFukuHeight raises it when the rows and the scroll bar need
    // more.
    grdKisyuFuku->setFixedHeight(100);
    grdKisyuFuku->SetSortOnHeaderClick(false);
    // A strip of many runners wider than the window scrolls rather than cut them off.
    grdKisyuFuku->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdKisyuFuku->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->addWidget(grdKisyuFuku);
    root->addWidget(pnlDenma, 1);
    // Hidden while a race loads, they keep their room: the window's size shows a whole field.
    for (QWidget* panel : std::initializer_list<QWidget*>{pnlHeader, pnlRaceHeader, pnlDenma}) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
    }

    popSelectUmaSign = new QMenu(this);
    popSelectUmaSign->setObjectName(QStringLiteral("popSelectUmaSign"));
    // The actions count from 1, while the caption list that InitUmaSignMenu fills them from counts
    // from 0.
    for (int i = 1; i <= UmaSignCaptionCount; ++i) {
        QAction* a = new QAction(this);
        a->setObjectName(QStringLiteral("actUmaSignNo%1").arg(i));
        popSelectUmaSign->addAction(a);
        // Takes the mark from the action's data and not from its text, where an "&" has been
        // doubled for the menu.
        connect(a, &QAction::triggered, this, [this, a] { SetUmaSign(a->data().toString().toStdString()); });
        actUmaSignNo[i] = a;
    }

    // These three actions are put on no menu here. FormActivate binds them to function keys 9, 10
    // and 11, and enabling or disabling them decides whether the key does anything.
    actCallFormSeiseki = new QAction(QStringLiteral("ﾚｰｽ結果"), this);
    actCallFormSeiseki->setObjectName(QStringLiteral("actCallFormSeiseki"));
    actCallFormOdds = new QAction(QStringLiteral("オッズ"), this);
    actCallFormOdds->setObjectName(QStringLiteral("actCallFormOdds"));
    actCallFormKaimeIchiran = new QAction(QStringLiteral("買い目"), this);
    actCallFormKaimeIchiran->setObjectName(QStringLiteral("actCallFormKaimeIchiran"));

    connect(btnOddsGet, &QPushButton::clicked, this, &TfrmDenma::btnOddsGetClick);
    connect(btnSokuhoGet, &QPushButton::clicked, this, &TfrmDenma::btnSokuhoGetClick);
    connect(btnFormOdds, &QPushButton::clicked, this, &TfrmDenma::CallFormOdds);
    connect(btnFormKaimeIchiran, &QPushButton::clicked, this, &TfrmDenma::CallFormKaimeIchiran);
    connect(btnPrior, &QPushButton::clicked, this, &TfrmDenma::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmDenma::btnNextClick);
    connect(btnRacingViewer, &QPushButton::clicked, this, &TfrmDenma::btnRacingViewerClick);
    connect(btnHVValue, &QPushButton::clicked, this, &TfrmDenma::btnHVValueClick);
    connect(actCallFormSeiseki, &QAction::triggered, this, &TfrmDenma::CallFormSeiseki);
    connect(actCallFormOdds, &QAction::triggered, this, &TfrmDenma::CallFormOdds);
    connect(actCallFormKaimeIchiran, &QAction::triggered, this, &TfrmDenma::CallFormKaimeIchiran);
    // Connected only after the tabs were added: the first addTab already changes the current
    // index, and the handler would then fill a grid that has no columns yet.
    connect(pagDenma, &QTabWidget::currentChanged, this, &TfrmDenma::pagDenmaChange);
    for (int tab = 0; tab < 5; ++tab) {
        connect(TabGrid(tab), &TAdvStringGrid::cellDoubleClicked, this,
                [this, tab](int col, int row) { GridDblClickCell(tab, col, row); });
        // The filter sees a Delete key before the grid does, which is how eventFilter turns it
        // into clearing the mark.
        TabGrid(tab)->installEventFilter(this);
    }
}

// Gives a null pointer for a number outside 0 to 4. Callers that pass currentIndex check for it,
// since a tab widget reports -1 when no page is current.
TAdvStringGrid* TfrmDenma::TabGrid(int tab) const
{
    switch (tab) {
    case 0: return grdKihon;
    case 1: return grdHoseiTime;
    case 2: return grdClassBetsu;
    case 3: return grdKetto;
    case 4: return grdZen5SouA;
    default: return nullptr;
    }
}

// Shows or hides the three panels together. They keep their room while hidden, so the layout does
// not jump between two races.
void TfrmDenma::ShowPanels(bool show)
{
    pnlHeader->setVisible(show);
    pnlRaceHeader->setVisible(show);
    pnlDenma->setVisible(show);
}

// ---------------------------------------------------------------------------------------
// Grids

void TfrmDenma::InitBaseColumns(TAdvStringGrid* g, int cols)
{
    // Takes the grid back to its caption row and the given column count, which also drops the run
    // columns FillPastRunCells added for the former race. The count must be at least 10, as the
    // base columns are written unconditionally.
    g->ClearNormalCells();
    g->SetRowCount(1);
    g->SetColCount(cols);
    // Every column is first emptied and shown, so that nothing hidden for the former race stays
    // hidden; SetColumn then hides those of width 0.
    for (int c = 0; c < cols; ++c) {
        g->SetCells(c, 0, QString());
        g->UnHideColumn(c);
    }
    for (int c = 0; c < 10; ++c)
        SetColumn(g, c, QString::fromUtf8(BaseColumns[c].Caption), BaseColumns[c].Width);
}

// Serves both the corrected-time and the class tab. It stops at column 11, the layoff mark; the
// run columns from 12 on depend on the runners and are added while they are filled.
void TfrmDenma::InitHoseiTimeGrid(TAdvStringGrid* g)
{
    InitBaseColumns(g, 12);
    SetColumn(g, 10, QStringLiteral("HV"), 30);
    SetColumn(g, 11, QString(), 12);
}

// Puts all five grids and the strip back to bare captions and clears TabLoaded, so each tab is
// filled afresh on its next view. It has to run before a new race's runners are shown, or texts of
// the former race would remain in cells the new one leaves empty.
void TfrmDenma::InitGrids()
{
    // Ten base columns and six of its own. The horse symbol at column 11 starts with width 0;
    // FillKihonCells opens it when a runner has one.
    InitBaseColumns(grdKihon, 16);
    const TColumn kihon[6] = {{"調教師", 100}, {"馬記号", 0}, {"馬主", 235}, {"生産者", 235}, {"毛色", 36}, {"誕生", 42}};
    for (int c = 0; c < 6; ++c)
        SetColumn(grdKihon, 10 + c, QString::fromUtf8(kihon[c].Caption), kihon[c].Width);
    InitHoseiTimeGrid(grdHoseiTime);
    InitHoseiTimeGrid(grdClassBetsu);
    InitBaseColumns(grdKetto, 14);
    const char* const ketto[4] = {"父", "母", "母父", "母の母"};
    for (int c = 0; c < 4; ++c)
        SetColumn(grdKetto, 10 + c, QString::fromUtf8(ketto[c]), 235);
    // 61 columns: ten base columns, the interval at 10, and five blocks of ten from 11 to 60.
    InitBaseColumns(grdZen5SouA, 61);
    // Jockey, carried weight, odds and body weight are hidden on this tab to leave room for the
    // runs. The columns stay in place, so the shared fill methods can go on writing by the same
    // numbers.
    for (int c = 5; c <= 8; ++c)
        SetColumn(grdZen5SouA, c, QString(), 0);
    SetColumn(grdZen5SouA, 10, QStringLiteral("間"), 28);
    const TColumn block[10] = {{"月.日", 48}, {"場ｺｰｽ", 48}, {"状", 28}, {"着", 24}, {"人", 24},
                               {"", 96},      {"上3F", 40},  {"決手", 40}, {"間", 28}, {"", 0}};
    // Column 11 + 10 * i + k is text k of run i. The race name of the second last run, i = 1 and k
    // = 5, stands in column 26. Text 9 of each block has width 0 and is not seen.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 10; ++k) {
            const QString caption = k == 5 ? QStringLiteral("ﾚｰｽ名･%1走前").arg(i + 1) : QString::fromUtf8(block[k].Caption);
            SetColumn(grdZen5SouA, 11 + 10 * i + k, caption, block[k].Width);
        }
    // Aligns the caption row only; ApplyCellStyles does the runner rows once they exist.
    for (int tab = 0; tab < 5; ++tab) {
        TAdvStringGrid* g = TabGrid(tab);
        for (int c = 0; c < g->ColCount(); ++c)
            g->SetCellAlignment(c, 0, GridAlignment(tab, c, 0));
    }
    grdKisyuFuku->ClearNormalCells();
    grdKisyuFuku->SetColCount(0);
    grdKisyuFuku->SetRowCount(5);
    // From the top: frame number, horse number, silks, jockey, horse name. The frame number's row
    // has height 0, as the colour behind the horse number already tells it.
    const int heights[5] = {0, 18, 36, 18, 18};
    for (int r = 0; r < 5; ++r)
        grdKisyuFuku->SetRowHeights(r, heights[r]);
    for (bool& loaded : TabLoaded)
        loaded = false;
}

// Fills what the tabs have in common. Mark, odds and body weight (columns 2, 7 and 8) are left out
// because they change while the race is shown and have methods of their own.
void TfrmDenma::FillBasicCells(TAdvStringGrid* g)
{
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        const _SEInfo& s = FData.SEInfo[slot];
        g->SetCells(0, slot, Q(s.FrameNo));
        g->SetCells(1, slot, Q(s.HorseNo));
        g->SetCells(3, slot, Q(s.HorseName));
        g->SetCells(4, slot, Q(s.SexAgeText));
        g->SetCells(5, slot, Q(FData.KisyuText(slot, true).Text));
        g->SetCells(6, slot, Q(s.WeightText));
        g->SetCells(9, slot, Q(s.PedigreeNo));
    }
}

void TfrmDenma::FillKihonCells()
{
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        // An empty, unreadable or zero pedigree number gives 0, and the runner's horse columns are
        // then left as they are.
        const int pedigree = StrToIntDef(FData.SEInfo[slot].PedigreeNo, 0);
        if (pedigree == 0) continue;
        const _UMInfo& u = FData.UMInfo[slot];
        grdKihon->SetCells(10, slot, Q(FData.ChokyosiText(slot).Text));
        grdKihon->SetCells(11, slot, Q(u.HorseSymbol));
        grdKihon->SetCells(12, slot, Q(u.OwnerName));
        grdKihon->SetCells(13, slot, Q(u.BreederName));
        grdKihon->SetCells(14, slot, Q(u.CoatText));
        grdKihon->SetCells(15, slot, Q(u.BirthMonthDay));
        // The first runner with a symbol opens the column for the whole grid; for a race without
        // any it stays hidden. InitGrids hides it again before the next race.
        if (!u.HorseSymbol.empty() && grdKihon->IsHiddenColumn(11)) {
            grdKihon->UnHideColumn(11);
            grdKihon->SetColWidths(11, 54);
        }
    }
}

// Skips runners without a pedigree number in the same way as FillKihonCells.
void TfrmDenma::FillKettoCells()
{
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        if (StrToIntDef(FData.SEInfo[slot].PedigreeNo, 0) == 0) continue;
        const _UMInfo& u = FData.UMInfo[slot];
        grdKetto->SetCells(10, slot, Q(u.SireName));
        grdKetto->SetCells(11, slot, Q(u.DamName));
        grdKetto->SetCells(12, slot, Q(u.DamSireName));
        grdKetto->SetCells(13, slot, Q(u.DamDamName));
    }
}

namespace
{
// Class 1 is green and 2 orange-red; any other class gives white, so the narrow cell does not
// stand out.
QColor LayoffColor(int layoffClass)
{
    return layoffClass == 1 ? QColor("#00FF00") : layoffClass == 2 ? QColor("#FF4000") : QColor(Qt::white);
}
} // namespace

// Serves tab 1 with timeIndex true and tab 2 with false; only the texts from PastRunCells differ,
// the layout is the same. Each past run takes two columns, its text and a narrow cell that marks a
// layoff.
void TfrmDenma::FillPastRunCells(TAdvStringGrid* g, bool timeIndex)
{
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        if (StrToIntDef(FData.SEInfo[slot].PedigreeNo, 0) == 0) continue;
        const TDenmaData::TPastRunCells cells = FData.PastRunCells(slot, timeIndex);
        for (std::size_t k = 0; k < cells.Runs.size(); ++k) {
            // Run 0 stands in columns 12 and 13, run 3 in 18 and 19. GridDblClickCell turns the
            // column back into the run number, so both formulas belong together.
            const int c = 12 + 2 * static_cast<int>(k);
            // The grid grows by a pair when a runner has more runs than those above it. With 12
            // columns, run 0 gives c = 12 and the count becomes 14. As k rises by one, no pair is
            // skipped.
            if (c >= g->ColCount()) {
                g->SetColCount(c + 2);
                SetColumn(g, c, QStringLiteral("%1走前").arg(k + 1), 68);
                SetColumn(g, c + 1, QString(), 12);
                g->SetCellAlignment(c, 0, Qt::AlignCenter);
                g->SetCellAlignment(c + 1, 0, Qt::AlignCenter);
            }
            g->SetCells(c, slot, Q(cells.Runs[k]));
            // RunLayoff is read by the run's number, so it must hold at least as many entries as
            // Runs. Any class but 0 puts a "+" in the cell; the colour tells which class it is.
            g->SetCellColor(c + 1, slot, LayoffColor(cells.RunLayoff[k]));
            g->SetCells(c + 1, slot, cells.RunLayoff[k] ? QStringLiteral("+") : QString());
        }
        g->SetCells(10, slot, Q(cells.HV));
        g->SetCellColor(11, slot, LayoffColor(cells.LayoffClass));
        g->SetCells(11, slot, Q(cells.Layoff));
    }
}

void TfrmDenma::FillZen5SouAGrid()
{
    // Only the caption at place 2 of each block changes (columns 13, 23, 33, 43 and 53). InitGrids
    // writes the usual one again for the next race.
    if (FData.IsBanei())
        for (int i = 0; i < 5; ++i)
            grdZen5SouA->SetCells(13 + 10 * i, 0, QStringLiteral("水"));
    // Opened once for all runners rather than per runner. The guard below closes the files on
    // every way out, an exception included.
    FData.OpenAbilityFiles();
    struct TClose
    {
        TDenmaData& D;
        ~TClose() { D.CloseAbilityFiles(); }
    } close{FData};
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        for (int i = 0; i < 5; ++i) {
            // An empty race key means the runner has no such run; its ten cells are left alone.
            if (FData.BachuInfo[slot][i].RaceKey.empty()) continue;
            // Must return at least ten texts, since they are taken by position without a check of
            // the length.
            const std::vector<std::string> cells = FData.Zen5Block(slot, i);
            for (int k = 0; k < 10; ++k)
                grdZen5SouA->SetCells(11 + 10 * i + k, slot, Q(cells[static_cast<std::size_t>(k)]));
        }
        grdZen5SouA->SetCells(10, slot, Q(FData.Zen5Interval(slot)));
        std::vector<std::string> test;
        // Returns the block the test run belongs in, or a negative number for none. It is written
        // after the runs because it goes over whatever that block holds: block 2 fills columns 31
        // to 40.
        const int block = FData.Zen5AbilityTest(slot, test);
        if (block >= 0)
            for (int k = 0; k < 10; ++k)
                grdZen5SouA->SetCells(11 + 10 * block + k, slot, Q(test[static_cast<std::size_t>(k)]));
    }
}

// Alignment and colours of the runner rows: frame colours, a filly's sex in red, the
// affiliation colours of jockey and trainer, a scratched runner's name and odds.
void TfrmDenma::ApplyCellStyles(TAdvStringGrid* g, int tab)
{
    for (int slot = 1; slot <= FData.SlotCount(); ++slot) {
        // Runs over the present column count and so covers the run columns added during the fill.
        // This is why the styles come after the cells.
        for (int c = 0; c < g->ColCount(); ++c)
            g->SetCellAlignment(c, slot, GridAlignment(tab, c, slot));
        QColor back, text;
        // Reads the frame number back from the grid, so FillBasicCells must have run for this row.
        FrameColors(g->Cells(0, slot), back, text);
        g->SetCellColor(0, slot, back);
        g->SetCellFontColor(0, slot, text);
        if (FData.SEInfo[slot].SexAgeText.find("牝") != std::string::npos) {
            g->SetCellFontColor(4, slot, QColor("#ff0000"));
            g->SetCellAlignment(4, slot, Qt::AlignCenter);
        }
        g->SetCellFontColor(5, slot, AffiliationColor(FData.KisyuText(slot, true).ColorClass));
        if (g == grdKihon) g->SetCellFontColor(10, slot, AffiliationColor(FData.ChokyosiText(slot).ColorClass));
        // Both colours are set for runners that are not scratched too. A reload fills the same
        // grid without InitGrids, and a cell would otherwise keep the colour of the earlier state.
        const bool scratched = FData.IsScratched(slot);
        g->SetCellFontColor(3, slot, scratched ? QColor("#C0C0C0") : WindowText);
        g->SetCellFontColor(7, slot, scratched ? QColor("#FF0000") : WindowText);
    }
}

// Fills one tab once per race. The tab must be the current one, because ShowTanshoOdds and
// ShowBataiju write into the current tab's grid and not into the one given here.
void TfrmDenma::LoadTab(int tab)
{
    if (tab < 0 || tab > 4 || TabLoaded[tab]) return;
    TAdvStringGrid* g = TabGrid(tab);
    // The grid is hidden while it is filled, to avoid drawing cell by cell; TShow brings it back
    // even when a fill throws.
    g->setVisible(false);
    struct TShow
    {
        TAdvStringGrid* G;
        ~TShow() { G->setVisible(true); }
    } show{g};
    // One row more than there are runners, for the captions. The fill methods write to rows 1 up
    // to SlotCount and need them to exist.
    g->SetRowCount(FData.SlotCount() + 1);
    FillBasicCells(g);
    if (tab == 0) FillKihonCells();
    if (tab == 1 || tab == 2) FillPastRunCells(g, tab == 1);
    if (tab == 3) FillKettoCells();
    if (tab == 4) FillZen5SouAGrid();
    ApplyCellStyles(g, tab);
    ShowUmaSign(g);
    ShowTanshoOdds();
    ShowBataiju();
    // Set last, so that a tab whose fill was broken off by an exception counts as not loaded and
    // is filled again on the next view.
    TabLoaded[tab] = true;
}

// Handles a change of tab and is also called directly after a race is loaded, when the tab stays
// the same and no signal comes. The window takes no input during the fill. Its former state is put
// back rather than simply enabled, so a caller that had disabled it finds it still disabled.
void TfrmDenma::pagDenmaChange()
{
    const bool wasEnabled = isEnabled();
    setEnabled(false);
    THourGlassCursor cursor;
    struct TRestore
    {
        TfrmDenma* W;
        bool Enabled;
        ~TRestore() { W->setEnabled(Enabled); }
    } restore{this, wasEnabled};
    LoadTab(pagDenma->currentIndex());
}

// ---------------------------------------------------------------------------------------
// Horse marks

void TfrmDenma::InitUmaSignMenu()
{
    // Without the main window's services the list is empty, and the captions are whatever
    // MakeUmaSignCaptions makes of an empty list.
    const std::vector<std::string> list =
        GetFrameServices() ? GetFrameServices()->GetUmaSignList() : std::vector<std::string>();
    const auto captions = MakeUmaSignCaptions(list);
    for (int i = 1; i <= UmaSignCaptionCount; ++i) {
        const QString caption = Q(captions[static_cast<std::size_t>(i - 1)]);
        QAction* a = actUmaSignNo[i];
        // The data keeps the mark exactly as it will be stored; only the text set below is changed
        // for display.
        a->setData(caption);
        // "&" would make an accelerator; the mark itself keeps it.
        a->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

// Brings column 2 of one grid in line with the stored marks. It serves the first fill of a tab and
// every later refresh, so it writes only cells whose mark differs.
void TfrmDenma::ShowUmaSign(TAdvStringGrid* grid)
{
    // The refresh can be called before a race has been loaded, for instance when the empty window
    // is activated; there is nothing to look up then.
    if (!FData.Race || FData.Race->RaceDate.empty()) return;
    try {
        const std::vector<std::string> marks =
            ReadUmaSigns(FData.Race->RaceDate, FData.Race->CourseCode, FData.Race->RaceNo, FData.SlotCount());
        for (int slot = 1; slot <= FData.SlotCount() && slot < grid->RowCount(); ++slot) {
            const std::size_t k = static_cast<std::size_t>(slot - 1);
            // A runner beyond the end of the stored marks gets an empty one, which also clears a
            // mark that was removed elsewhere.
            const QString mark = k < marks.size() ? Q(marks[k]) : QString();
            if (!SameUmaSign(grid->Cells(2, slot).toStdString(), mark.toStdString())) grid->SetCells(2, slot, mark);
        }
    } catch (const std::exception& e) {
        // A failed read is logged with the race key, and the grid keeps the marks it shows.
        if (ErrorLog) ErrorLog->WriteError(-999, "出馬表 - 馬印の読込", e.what(), FData.RaceKey());
    }
}

// Tabs not loaded yet are passed over, since LoadTab reads the stored marks itself when they are
// first viewed.
void TfrmDenma::RefreshUmaSign()
{
    for (int tab = 0; tab < 5; ++tab)
        if (TabLoaded[tab]) ShowUmaSign(TabGrid(tab));
}

// Gives a mark to the runner of the current row; an empty text removes it. The menu and the Delete
// key both come here. The cell is changed in every grid first, then the mark is saved.
void TfrmDenma::SetUmaSign(const std::string& mark)
{
    TAdvStringGrid* active = TabGrid(pagDenma->currentIndex());
    const int row = active ? active->Row() : -1;
    if (row < 1 || row > FData.SlotCount()) return;
    // A tab not loaded yet has only its caption row, so the row test leaves it out.
    for (int tab = 0; tab < 5; ++tab)
        if (row < TabGrid(tab)->RowCount()) TabGrid(tab)->SetCells(2, row, Q(mark));
    // Stored slots count from 0 and grid rows from 1: the runner of row 3 is saved as slot 2.
    SaveUmaSign(row - 1, mark);
}

// The slot counts from 0 here. Frame and horse numbers of all runners go along with the one mark,
// in slot order, so runner s of FData is entry s - 1 of the list.
void TfrmDenma::SaveUmaSign(int slot, const std::string& mark)
{
    std::vector<TUmaSignSlot> runners;
    for (int s = 1; s <= FData.SlotCount(); ++s)
        runners.push_back({FData.SEInfo[s].FrameNo, FData.SEInfo[s].HorseNo, std::string()});
    std::string error;
    // The leading "::" picks the free function; without it the name would mean this member.
    if (!::SaveUmaSign(FData.Race->RaceDate, FData.Race->CourseCode, FData.Race->RaceNo, slot, mark, runners,
                       FData.SlotCount(), error)) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "出馬表 - 馬印の保存", error, FData.RaceKey());
        ShowErrorBox(QStringLiteral("馬印を保存できませんでした\r\n\r\n") + Q(error));
    }
}

// Delete pressed in one of the five grids clears the mark of its current row. Returning true keeps
// the key from the grid itself; everything else passes on.
bool TfrmDenma::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        for (int tab = 0; tab < 5; ++tab)
            if (watched == TabGrid(tab)) {
                SetUmaSign(std::string());
                return true;
            }
    }
    return QWidget::eventFilter(watched, e);
}

// Writes the win odds into the current tab only. LoadTab calls it for each tab as it is filled,
// and GetOdds after new odds have been loaded. The row test stops it at the caption row of a grid
// not filled yet.
void TfrmDenma::ShowTanshoOdds()
{
    TAdvStringGrid* g = TabGrid(pagDenma->currentIndex());
    if (!g) return;
    try {
        for (int slot = 1; slot <= FData.SlotCount() && slot < g->RowCount(); ++slot) {
            g->SetCells(7, slot, Q(FData.TanshoOddsText(slot)));
            // The colour goes with the text each time, because a runner may have been scratched
            // since the cell was last written.
            g->SetCellFontColor(7, slot, FData.IsScratched(slot) ? QColor("#FF0000") : WindowText);
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "出馬表 - 単勝オッズの表示", e.what(), "");
    }
}

// Works on the current tab like ShowTanshoOdds, but touches no colours, as none depend on the body
// weight.
void TfrmDenma::ShowBataiju()
{
    TAdvStringGrid* g = TabGrid(pagDenma->currentIndex());
    if (!g) return;
    try {
        for (int slot = 1; slot <= FData.SlotCount() && slot < g->RowCount(); ++slot)
            g->SetCells(8, slot, Q(FData.BataijuText(slot)));
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "出馬表 - 馬体重の表示", e.what(), "");
    }
}

// Three targets by place: the mark column opens the mark menu, a run cell on tabs 1 and 2 opens
// that race's result, and any other cell opens the horse's profile. Caption clicks are ignored.
void TfrmDenma::GridDblClickCell(int tab, int col, int row)
{
    if (row < 1 || row > FData.SlotCount()) return;
    TAdvStringGrid* g = TabGrid(tab);
    if (col == 2) {
        int x = 0;
        // Adds up the visible columns up to and including the mark column, so the menu opens at
        // that column's right edge.
        for (int c = 0; c <= 2; ++c)
            x += g->IsHiddenColumn(c) ? 0 : g->ColWidths(c);
        popSelectUmaSign->popup(g->viewport()->mapToGlobal(QPoint(x, row * 21)));
        return;
    }
    if ((tab == 1 || tab == 2) && col > 11) {
        // Both cells of a pair lead to the same run: columns 16 and 17 give run 2. The bound check
        // keeps the number inside BachuInfo, and such a click ends here even when there is no run
        // to open.
        const int run = (col - 12) / 2;
        if (run < BachuMaxRuns) OpenSeisekiRecord(FData.BachuInfo[row][run].RaceRecord);
        return;
    }
    // The pedigree number comes from hidden column 9, which FillBasicCells wrote; the row serves
    // as the slot for the birth year.
    OpenKyosoba(g->Cells(9, row).toStdString(), FData.UMInfo[row].BirthYear);
}

// Does nothing when no profile window has been registered with Openers. The last argument of the
// call is 1 for a race at a local course and 0 otherwise.
void TfrmDenma::OpenKyosoba(const std::string& pedigreeNo, const std::string& birthYear)
{
    if (!Openers::HasHorseProfileOpener()) return;
    const bool wasEnabled = isEnabled();
    setEnabled(false);
    THourGlassCursor cursor;
    const bool found = Openers::OpenHorseProfile(pedigreeNo, birthYear, IsNarCourse(FData.Race->CourseCode) ? 1 : 0);
    setEnabled(wasEnabled);
    if (!found) {
        // The hourglass object lives until the end of the method, so the cursor is set back by
        // hand before the box waits for the user.
        SetScreenCursor(TScreenCursor::crDefault);
        ShowErrorBox(QStringLiteral("競走馬データが見つかりません"));
    }
}

// ---------------------------------------------------------------------------------------
// Opening and showing a race

int TfrmDenma::OpenRace(const std::string& raceDate, const std::string& courseCode, const std::string& raceNo)
{
    // Opens a single race by its key. Gives -900 without a read structure, otherwise the code of
    // the lookup, with 0 for success.
    TReadStructure* rs = FData.Rs();
    if (!rs) return -900;
    std::string rec;
    // The parts are joined without separators: "20240106", "06" and "11" become "202401060611".
    // Each must come at its full width, zeros included.
    const int r = rs->LookupRA(raceDate + courseCode + raceNo, rec);
    if (r != 0) return r;
    // The list is replaced only after the lookup succeeded, so a race not found leaves the one on
    // screen as it was. With one entry, the previous and next buttons are off.
    FData.RaceList.assign(1, rec);
    FData.RaceIndex = 0;
    return SetRaceRecord(rec);
}

// First step of handing over a list: size it, fill each place with SetRaceItem, then call
// ShowRace. New places hold empty records until they are filled, and a negative count gives an
// empty list.
void TfrmDenma::SetRaceCount(int count)
{
    FData.RaceList.resize(static_cast<std::size_t>(std::max(0, count)));
}

// An index outside the size given to SetRaceCount is ignored; the list does not grow here.
void TfrmDenma::SetRaceItem(int index, const std::string& raRecord)
{
    if (index >= 0 && index < static_cast<int>(FData.RaceList.size()))
        FData.RaceList[static_cast<std::size_t>(index)] = raRecord;
}

// An index outside the list leaves the window as it is.
void TfrmDenma::ShowRace(int index)
{
    if (index < 0 || index >= static_cast<int>(FData.RaceList.size())) return;
    FData.RaceIndex = index;
    // Passes a reference into the list itself, so nothing on the way may resize or replace
    // RaceList while the record is still being read.
    SetRaceRecord(FData.RaceList[static_cast<std::size_t>(index)]);
}

// The single way a new race gets on screen. The order matters: the grids are reset first, the race
// is loaded before the header reads it, and the runners before the strip and the tab, which both
// go by SlotCount. The result is always 0, so an error code from OpenRace comes from the steps
// before.
int TfrmDenma::SetRaceRecord(const std::string& raRecord)
{
    // Depends only on the length of the list. At its first or last race the buttons stay enabled
    // and the click handlers do nothing.
    btnPrior->setEnabled(FData.RaceList.size() > 1);
    btnNext->setEnabled(FData.RaceList.size() > 1);
    InitGrids();
    ShowPanels(false);
    // Shows panels and window again at the end, also when loading throws; otherwise the window
    // would be left empty or unseen.
    struct TShow
    {
        TfrmDenma* W;
        ~TShow()
        {
            W->ShowPanels(true);
            W->show();
        }
    } show{this};
    FData.LoadRaceFromRecord(raRecord);
    ShowHeader();
    FData.LoadRunners();
    ShowKisyuFuku();
    EnableSeisekiKey();
    EnableRacingViewer();
    EnableActions();
    // Called directly because the tab itself does not change here. InitGrids has cleared
    // TabLoaded, so this fills the current tab and leaves the others for later.
    pagDenmaChange();
    return 0;
}

// Reads everything from the race already loaded in FData, so it comes after LoadRaceFromRecord on
// a first show and after RefreshRace on a reload.
void TfrmDenma::ShowHeader()
{
    setWindowTitle(Q(FData.Caption()));
    lblKaisaibi->setText(Q(FData.KaisaibiText()));
    txtJyoKaijiNichiji->setText(Q(FData.JyoKaijiNichijiText()));
    txtTosu->setText(Q(FData.TosuText()));
    txtHassoTime->setText(Q(FData.HassoTimeText()));
    txtWeather->setText(Q(FData.Race->WeatherText));
    txtRaceNo->setText(Q(FData.RaceNoText()));
    ShowRaceName();
    ShowJokenInfo();
    ShowTrackKyori();
    lblHonsyokin->setText(Q(FData.HonsyokinText()));
}

void TfrmDenma::ShowRaceName()
{
    const std::string text = FData.RaceNameText();
    txtRaceName->setText(Q(text));
    // An empty name would leave a bare yellow box with a border in the line.
    txtRaceName->setVisible(!text.empty());
}

void TfrmDenma::ShowJokenInfo()
{
    lblJokenInfo->setText(Q(FData.JokenInfoText()));
}

void TfrmDenma::ShowTrackKyori()
{
    txtTrackKyori->setText(Q(FData.TrackKyoriText()));
    lblBabaJotai->setText(Q(FData.BabaLabelText()));
    txtBabaJotai->setText(Q(FData.BabaText()));
}

// Here the runners run across instead of down: column c belongs to slot c + 1. The jockey text is
// asked for with false, while the tab grids use true.
void TfrmDenma::ShowKisyuFuku()
{
    const int n = FData.SlotCount();
    grdKisyuFuku->SetColCount(n);
    // The horse names are drawn in this smaller font, so their width is measured with it too; the
    // jockeys use the grid's own font.
    QFont small(QStringLiteral("ＭＳ Ｐゴシック"));
    small.setPointSize(8);
    // 50 pixels a runner as designed, wider where a name or jockey would be cut in the
    // fonts in use; one width for the whole strip.
    const QFontMetrics nameMetrics(small), jockeyMetrics(grdKisyuFuku->font());
    int widest = 0;
    for (int slot = 1; slot <= n; ++slot)
        widest = std::max({widest, nameMetrics.horizontalAdvance(Q(FData.SEInfo[slot].HorseName)),
                           jockeyMetrics.horizontalAdvance(Q(FData.KisyuText(slot, false).Text))});
    // The measured text is in screen pixels, while the grid takes widths in design units, hence
    // Unscaled. With no scaling, a widest text of 60 gives 68, and one of 30 gives 38 and so stays
    // at 50.
    const int width = std::max(50, Unscaled(widest + 8));
    for (int c = 0; c < n; ++c) {
        const int slot = c + 1;
        const _SEInfo& s = FData.SEInfo[slot];
        grdKisyuFuku->SetColWidths(c, width);
        grdKisyuFuku->SetCells(c, 0, Q(s.FrameNo));
        grdKisyuFuku->SetCells(c, 1, Q(s.HorseNo));
        grdKisyuFuku->SetCellAlignment(c, 1, Qt::AlignCenter);
        QColor back, text;
        FrameColors(Q(s.FrameNo), back, text);
        grdKisyuFuku->SetCellColor(c, 1, back);
        grdKisyuFuku->SetCellFontColor(c, 1, text);
        grdKisyuFuku->SetCells(c, 3, Q(FData.KisyuText(slot, false).Text));
        grdKisyuFuku->SetCells(c, 4, Q(s.HorseName));
        grdKisyuFuku->SetCellFont(c, 4, small);
        // Only the picture follows, so a runner without a silks text still gets its numbers,
        // jockey and name. Anything added for all runners belongs above this line.
        if (s.SilksText.empty()) continue;
        std::string path;
        // The picture comes from the service the race belongs to. On success the path names the
        // image to show; with any other code the silks cell is left without a picture.
        const int r = FData.IsJRA ? TfrmJVLink::GetFukuBitmap(s.SilksText, path)
                                  : TfrmNVLink::GetFukuBitmap(s.SilksText, path);
        if (r == 0) grdKisyuFuku->SetCellPicture(c, 2, Q(path));
    }
    // Once now, and again at the window's Show event, when the row heights may have changed with
    // the scaling.
    FitKisyuFukuHeight();
}

void TfrmDenma::FitKisyuFukuHeight()
{
    // As high as its rows and the scroll bar of a strip wider than the window: the horse
    // names' row never lies under the bar.
    int height = 2 * grdKisyuFuku->frameWidth() + grdKisyuFuku->horizontalScrollBar()->sizeHint().height();
    if (!grdKisyuFuku->horizontalHeader()->isHidden()) height += grdKisyuFuku->horizontalHeader()->height();
    // Sums the heights the rows really have on screen, which can differ from the design heights
    // set in InitGrids.
    for (int r = 0; r < grdKisyuFuku->model()->rowCount(); ++r)
        height += grdKisyuFuku->rowHeight(r);
    // Only ever raises the height, so repeated calls do no harm and the strip does not shrink from
    // race to race.
    if (height > grdKisyuFuku->height()) grdKisyuFuku->setFixedHeight(height);
}

// The result can be opened only when a results window is registered and FData allows it for this
// race.
void TfrmDenma::EnableSeisekiKey()
{
    actCallFormSeiseki->setEnabled(Openers::HasSeisekiOpener() && FData.SeisekiKeyEnabled());
}

// Enables what leads to other windows according to the openers registered at this moment. For the
// results action it can only switch off; switching on is left to EnableSeisekiKey, which
// SetRaceRecord therefore calls first.
void TfrmDenma::EnableActions()
{
    actCallFormOdds->setEnabled(Openers::HasOddsViewOpener());
    btnFormOdds->setEnabled(Openers::HasOddsViewOpener());
    actCallFormKaimeIchiran->setEnabled(Openers::HasKaimeIchiranOpener());
    btnFormKaimeIchiran->setEnabled(Openers::HasKaimeIchiranOpener());
    if (FData.RaceRecord.empty()) actCallFormSeiseki->setEnabled(false);
}

// Decides whether the video button can be used for this race. Central courses ask the JV-Link
// gateway, all others only need a movie address for the course.
void TfrmDenma::EnableRacingViewer()
{
    try {
        if (!IsJraCourse(FData.Race->CourseCode)) {
            // Only whether an address comes back counts, so meeting, day and race number are
            // simply 1; OpenRaceMovieNAR passes the real ones.
            btnRacingViewer->setEnabled(!NarRaceMovieUrl(FData.Race->RaceDate, FData.Race->CourseCode, 1, 1, 1).empty());
            return;
        }
        if (!Config || !Config->JVLinkInstalled) {
            btnRacingViewer->setEnabled(false);
            return;
        }
        TfrmJVLink* jv = frmJVLink ? frmJVLink : CreateJVLinkGateway();
        btnRacingViewer->setEnabled(jv && jv->CheckRacingViewer(FData.Race->CourseCode, FData.Race->RaceNo,
                                                                FData.Race->RaceDate));
    } catch (...) {
        // When the check itself fails the button stays usable, as the click makes its own checks
        // before playing.
        btnRacingViewer->setEnabled(true);
    }
}

// ---------------------------------------------------------------------------------------
// Activation and keys

void TfrmDenma::FormActivate()
{
    // Binds the keys anew at each activation, so that they act on this window's race. Without the
    // main window's services there is nothing to bind to.
    if (TFrameServices* f = GetFrameServices()) {
        f->BindFunctionKey(9, actCallFormSeiseki);
        f->BindFunctionKey(10, actCallFormOdds);
        f->BindFunctionKey(11, actCallFormKaimeIchiran);
    }
    // The openers or the state of the race may have changed while another window was in front.
    EnableSeisekiKey();
}

// Adds its own steps to some events and consumes none: the base class still receives each of them.
// Activation and focus both bind the keys, as a window inside the main one may get only the focus.
bool TfrmDenma::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::FocusIn) FormActivate();
    // Coming forward it shows the marks as stored: the odds view may have given some.
    if (e->type() == QEvent::WindowActivate) RefreshUmaSign();
    // Its rows' heights in the font in use are known once the frame has scaled the window:
    // the strip takes them before the window's size is measured.
    if (e->type() == QEvent::Show) FitKisyuFukuHeight();
    return QWidget::event(e);
}

void TfrmDenma::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    // F9 to F12 end here in every case. They are passed on only when this window stands outside
    // the main window; inside it they would otherwise be carried out twice.
    if (key >= Qt::Key_F9 && key <= Qt::Key_F12) {
        // Inside the main window's area the main window sees the function keys itself.
        TFrameServices* f = GetFrameServices();
        if (f && window() != f->MainWidget()) f->FormKeyDown(key);
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------
// Fetches

void TfrmDenma::btnOddsGetClick()
{
    // Course codes above 10 count as local: "05" goes to the central service, "42" to the local
    // one. A code that is no number gives 0 and so counts as central.
    GetOdds(StrToIntDef(FData.Race->CourseCode, 0) > 10);
}

void TfrmDenma::btnSokuhoGetClick()
{
    GetSokuho(StrToIntDef(FData.Race->CourseCode, 0) > 10);
}

// The checks before a fetch: nothing while the hourglass shows, a box without the
// service's control or while another fetch of this window runs.
bool TfrmDenma::FetchAllowed(bool local)
{
    if (TFetchGuard::IsHourGlass()) return false;
    // A missing configuration counts as not installed, and the user gets the same box.
    const bool installed = Config && (local ? Config->NVLinkInstalled : Config->JVLinkInstalled);
    if (!installed) {
        ShowWarningBox(local ? QStringLiteral("地方競馬ＤＡＴＡに登録する必要があります")
                             : QStringLiteral("JV-Linkがインストールされていません"));
        return false;
    }
    return !FGuard.RefuseWhileFetching();
}

// Fetches the current odds, loads them into the race and shows them on the current tab.
void TfrmDenma::GetOdds(bool local)
{
    if (!FetchAllowed(local)) return;
    if (ErrorLog)
        ErrorLog->WriteTagged(windowTitle().toStdString(), local ? "「オッズ取得」ボタン" : "「オッズ読」ボタン");
    // With odds kubun "4" or "5" the click ends here without a fetch and without a box; the button
    // press has already been logged.
    if (FData.Race->OddsKubun == "4" || FData.Race->OddsKubun == "5") return;
    const std::string key = FData.RaceKey();
    // The work refers to local variables of this method, so it has to be finished when Run
    // returns.
    FGuard.Run(local ? "地方オッズ取得" : "中央オッズ取得", [&] {
        std::string text;
        const int r = FetchRealtimeOdds(local, key, text);
        if (r == 0) {
            // The cells change only when the newly stored odds could be loaded; otherwise the odds
            // shown before stay.
            if (FData.Race->LoadOdds() == 0) ShowTanshoOdds();
        } else {
            ShowWarningBox((local ? QStringLiteral("地方オッズデータを取得できませんでした\r\n\r\n内容 = ")
                                  : QStringLiteral("中央オッズデータを取得できませんでした\r\n\r\n内容 = ")) +
                           Q(text));
        }
    });
}

// Fetches the news of the whole racing day, not of this race alone, and then reloads the race from
// the store.
void TfrmDenma::GetSokuho(bool local)
{
    if (!FetchAllowed(local)) return;
    if (ErrorLog) ErrorLog->WriteTagged(windowTitle().toStdString(), "「速報取得」ボタン");
    const std::string date = FData.Race->RaceDate;
    bool reload = false;
    FGuard.Run("速報データ取得", [&] {
        std::string text;
        // 0 leads to a reload, and -902 is passed over in silence; any other code brings a box
        // with the reason.
        const int r = FetchSokuhoDay(local, date, text);
        if (r == 0)
            reload = true;
        else if (r != -902)
            ShowWarningBox(QStringLiteral("速報データを取得できませんでした\r\n\r\n内容 = ") + Q(text));
    });
    // The reload shows the window's grids again, after the input is given back.
    if (reload) ReloadRace();
}

// Reads the race shown once more, keeping the grids' columns and captions since it does not call
// InitGrids. Without a race it does nothing.
void TfrmDenma::ReloadRace()
{
    if (FData.RaceRecord.empty()) return;
    FData.RefreshRace();
    ShowHeader();
    FData.LoadRunners();
    // With the flags cleared, the call at the end fills the current tab again, and the others
    // follow when they are viewed.
    for (bool& loaded : TabLoaded)
        loaded = false;
    ShowTanshoOdds();
    ShowBataiju();
    EnableSeisekiKey();
    pagDenmaChange();
}

// ---------------------------------------------------------------------------------------
// Other windows, previous and next, video

void TfrmDenma::CallFormSeiseki()
{
    // Hands over the whole list with the present position, so the results window starts at the
    // same race and knows its neighbours.
    if (!Openers::HasSeisekiOpener() || FData.RaceList.empty()) return;
    Openers::OpenSeisekiList(FData.RaceList, FData.RaceIndex);
}

void TfrmDenma::OpenSeisekiRecord(const std::string& raRecord)
{
    // A past run may have no race record; a blank one opens nothing. Otherwise the results window
    // gets a list of just this race.
    if (!Openers::HasSeisekiOpener() || TrimSjis(raRecord).empty()) return;
    Openers::OpenSeisekiList({raRecord}, 0);
}

void TfrmDenma::CallFormOdds()
{
    if (FData.RaceRecord.empty()) return;
    Openers::OpenOddsView(FData.RaceRecord);
}

void TfrmDenma::CallFormKaimeIchiran()
{
    if (FData.RaceRecord.empty()) return;
    // Copies the records of slots 1 to DenmaMaxSlot; entry 0 is left out. The list always has
    // DenmaMaxSlot entries, empty slots included, and slot s becomes entry s - 1.
    std::vector<std::string> runners(FData.RunnerRecords + 1, FData.RunnerRecords + DenmaMaxSlot + 1);
    Openers::OpenKaimeIchiran(FData.RaceRecord, runners);
}

void TfrmDenma::btnPriorClick()
{
    if (FData.RaceIndex <= 0) return;
    // A close meanwhile comes once the turn is over; the race is not shown into a closing window.
    TWindowWork work(this);
    // Waiting events run here, so a close or another click can come in between. The index is
    // therefore read only afterwards, and ShowRace checks it against the list again.
    QCoreApplication::processEvents();
    if (work.CloseAsked()) return;
    txtHVValue->setVisible(false);
    InitGrids();
    // Rebuilt with each move, so a list of marks changed in the meantime is taken up.
    InitUmaSignMenu();
    ShowRace(FData.RaceIndex - 1);
}

void TfrmDenma::btnNextClick()
{
    // The size is made an int before 1 is taken off: an empty list gives -1 and the method
    // returns, whereas the unsigned size would wrap to a huge number.
    if (FData.RaceIndex >= static_cast<int>(FData.RaceList.size()) - 1) return;
    // A close meanwhile comes once the turn is over; the race is not shown into a closing window.
    TWindowWork work(this);
    QCoreApplication::processEvents();
    if (work.CloseAsked()) return;
    txtHVValue->setVisible(false);
    InitGrids();
    InitUmaSignMenu();
    ShowRace(FData.RaceIndex + 1);
}

void TfrmDenma::btnRacingViewerClick()
{
    // The course decides, as in EnableRacingViewer: central races play through JV-Link, the others
    // open a web address.
    if (IsJraCourse(FData.Race->CourseCode))
        PlayRacingViewerJRA();
    else
        OpenRaceMovieNAR();
}

// Plays the video under FGuard, so it cannot start while a fetch of this window runs. The gateway
// is created here if it does not exist yet.
void TfrmDenma::PlayRacingViewerJRA()
{
    if (!Config || !Config->JVLinkInstalled) {
        ShowInformationBox(QStringLiteral("JV-Linkがインストールされていません"));
        return;
    }
    if (FGuard.RefuseWhileFetching()) return;
    // Off while the video call runs, so that a second click cannot start another one.
    btnRacingViewer->setEnabled(false);
    FGuard.Run(
        "映像表示",
        [&] {
            TfrmJVLink* jv = frmJVLink ? frmJVLink : CreateJVLinkGateway();
            if (jv) jv->PlayRacingViewer(FData.Race->CourseCode, FData.Race->RaceNo, 1, FData.Race->RaceDate);
        },
        false);
    btnRacingViewer->setEnabled(true);
}

void TfrmDenma::OpenRaceMovieNAR()
{
    // A race for which no address can be made does nothing, without a box.
    const std::string url = NarRaceMovieUrl(FData.Race->RaceDate, FData.Race->CourseCode, FData.Race->MeetingNo,
                                            FData.Race->MeetingDay, FData.Race->RaceNo);
    if (!url.empty()) UrlOpener().OpenUrl(url);
}

// ---------------------------------------------------------------------------------------

TfrmDenma* FindOrCreateDenma()
{
    // Reuses the open window; a new one registers itself as frmDenma in its constructor.
    if (frmDenma) return frmDenma;
    auto* form = new TfrmDenma();
    // Without the main window's services the form is returned unshown, and SetRaceRecord shows it
    // with its first race.
    if (GetFrameServices()) OpenChildForm(form, WholeFieldPlacement());
    return form;
}

// Writes the HV numbers of all runners to a file and shows them beside the button. They are read
// from the grid and not from FData, so the corrected-time tab has to be the current one and
// thereby filled.
void TfrmDenma::btnHVValueClick()
{
    if (pagDenma->currentIndex() != 1) {
        ShowInformationBox(QStringLiteral("補正タイムタブに切り替えてから、ご使用下さい"));
        return;
    }
    if (grdHoseiTime->Cells(10, 0).isEmpty()) return;
    std::vector<int> values;
    // A blank or unreadable HV counts as 0 instead of being left out, so each value keeps its
    // runner's place: row 3 is always the third value.
    for (int r = 1; r <= FData.SlotCount() && r < grdHoseiTime->RowCount(); ++r)
        values.push_back(StrToIntDef(grdHoseiTime->Cells(10, r).trimmed().toStdString(), 0));
    // A race without registered runners has nothing to export.
    const std::string text = MakeHVExportText(values);
    if (text.empty()) return;
    std::string error;
    if (!WriteHVExport(FData.Race->RaceDate, FData.Race->CourseCode, FData.Race->RaceNo, text, error)) {
        ShowErrorBox(QStringLiteral("ファイル書込みエラー\t") + Q(error));
        return;
    }
    txtHVValue->setText(QStringLiteral("HV値を出力しました ") + Q(text));
    // Stays visible until the user moves to the previous or next race.
    txtHVValue->setVisible(true);
}
