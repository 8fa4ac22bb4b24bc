/*
 * Shows the odds of one race on six tabs and lets the user pick combinations from them as bets.
 * FData holds the race, the contents of the grids and the picks; the grids are views that
 * ShowSheet fills from FData.Sheets, so a change goes into FData first and is redrawn afterwards.
 * A click or Space runs PickCell, which toggles the pick in FData and redraws the sheet and the
 * list of picks; the transfer button passes that list on to the bet list window. Fetches run under
 * FGuard and reload the race data when they succeed. One form is open at a time, reached through
 * frmOdds.
 */
#include "betting/FormOdds.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "betting/FormKaimeIchiran.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitOpeners.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "races/ClassRace.h"
#include "races/UnitUmaSign.h"

// The open form, or null. The constructor sets it, the destructor clears it, and ShowOddsView
// reuses the form it points to.
TfrmOdds* frmOdds = nullptr;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Stands in the place of the list grid while nothing is picked; RefreshKaimeList switches between
// the two.
const char* const KaimeListHelp =
    "【現在、選択された買い目はありません】\r\n\r\n\r\n各オッズ画面のオッズの部分をクリックすると買い目として選択/解除"
    "できます．\r\n\r\n選択完了後、下部の買い目転送ボタンを押すと、選択した買い目を買い目画面に取り込み、金額を設定すれば"
    "そのまま投票できます．\r\n\r\n選択した買い目は、タブを切り替えても保持されますが、オッズ投票モードを解除したり別の"
    "レースに移動するとクリアされます．\r\n\r\n画面左上のオッズボタン等を押すと、オッズ投票モードは解除されます．";

Qt::Alignment ToQt(TOddsAlign a)
{
    switch (a) {
    case TOddsAlign::Center: return Qt::AlignCenter;
    case TOddsAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Gives a control its design name.
template <typename T> T* Named(T* widget, const char* name)
{
    // Returns the widget it was given, so that creating and naming fit into one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// An axis list that widens its drop-down to its widest item.
class TAxisComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // The width is worked out at each opening, because ShowAxisLists refills the list whenever the
    // sheets are shown anew.
    void showPopup() override
    {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
        int width = widest + 6;
        // With more items than fit, the drop-down gets a scroll bar, which would otherwise cover
        // the end of the widest item.
        if (count() > maxVisibleItems()) width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        view()->setMinimumWidth(width);
        QComboBox::showPopup();
    }
};

// The text cut into lines that each fit the width, at any character (a horse's name in
// the small type of a header row is often wider than its column).
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    // A text that fits is returned untouched; one that has to be cut loses the blanks at its ends
    // first.
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString lines, line;
    for (const QChar ch : text.trimmed()) {
        // A line takes at least one character, even where the width is too small for it, so no
        // empty lines arise. With characters 10 wide and a width of 25, ABCDE becomes AB, CD and
        // E.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + ch) > width) {
            lines += line + QLatin1Char('\n');
            line.clear();
        }
        line += ch;
    }
    return lines + line;
}

// The height of the text's lines as a cell lays them out: a line of Japanese runs as tall
// as the fallback font that draws it, often taller than the font asked for.
int LinesHeight(const QString& text, const QFont& font)
{
    // QTextLayout does not break at a newline character; the Unicode line separator is what starts
    // a new line in it.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width no text reaches: the lines end at the separators alone, and their heights add up
        // to the height of the text.
        line.setLineWidth(1e6);
        height += line.height();
    }
    layout.endLayout();
    // Rounded up, so that a fraction of a pixel does not cut the last line.
    return static_cast<int>(std::ceil(height));
}

// Scrolls every scrolling sheet around the grid, the innermost first, until its current
// cell lies whole in view (as far as the sheet's view is large enough for it).
void FollowCurrentCell(TAdvStringGrid* grid)
{
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid()) return;
    static_cast<QAbstractItemView*>(grid)->scrollTo(current);
    // Climbs from the grid's parent and stops at the window itself, so nothing outside the form is
    // scrolled. Parents that are not scroll areas are passed over.
    for (QWidget* w = grid->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget()) continue;
        const QRect cell = grid->visualRect(current);
        // ensureVisible expects coordinates of the area's content widget, so the cell's centre is
        // mapped from the grid's viewport to that widget. Half the cell plus one pixel is the
        // margin around it: a cell of 60 by 20 asks for 31 and 11, which brings the whole cell
        // into view.
        const QPoint centre = grid->viewport()->mapTo(area->widget(), cell.center());
        area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
    }
}

} // namespace

// The order of the calls matters: BuildControls creates the widgets and actions that the later
// calls fill, set or enable. No race is loaded yet; ShowOddsView calls SetRace once the form is
// open.
TfrmOdds::TfrmOdds(QWidget* parent) : QWidget(parent), FGuard(this, "出馬表")
{
    setObjectName(QStringLiteral("frmOdds"));
    // Closing destroys the form, and the destructor then clears frmOdds, so the next ShowOddsView
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("オッズ"));
    resize(1192, 554);
    frmOdds = this;
    BuildControls();
    InitUmaSignMenu();
    pagOdds->setCurrentIndex(0);
    RefreshKaimeList();
    UpdateF9Button();
    // Marks given in another window show here at once.
    OnUmaSignsWritten(this, [this] { return FData.RaceDate8(); }, [this] { RefreshUmaSign(); });
}

TfrmOdds::~TfrmOdds()
{
    // The pointer is cleared only while it still names this form; a form created later keeps its
    // own entry.
    if (frmOdds == this) frmOdds = nullptr;
}

// ---------------------------------------------------------------------------------------
// Controls

TAdvStringGrid* TfrmOdds::MakeGrid(QWidget* parent, const char* name, TOddsGrid grid)
{
    // Creates one odds grid with its look, its paint callback and its input handling, and enters
    // it in FGrids. The cells stay empty until ShowSheet fills them.
    auto* g = new TAdvStringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetFixedRows(0);
    g->SetLabelRows(OddsLabelRows(grid));
    g->SetLabelColumns(OddsLabelColumns(grid));
    g->SetDefaultRowHeight(21);
    g->SetSortOnHeaderClick(false);
    g->SetShowSelection(false);
    // Narrow label columns show their digits cut, never an ellipsis in their place.
    g->setTextElideMode(Qt::ElideNone);
    QFont font = g->font();
    font.setFamily(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(13);
    g->setFont(font);
    // One small font is shared by the cells that ask for it. Setting a point size replaces the
    // pixel size copied from the grid's font; ShowNamesWhole measures with the same 7 points, so
    // the two must change together.
    auto small = std::make_shared<QFont>(font);
    small->setPointSize(7);
    // The colour and alignment events, applied on top of the stored colours.
    g->OnGetCellStyle = [this, g, grid, small](int col, int row, TCellStyle& style) {
        // Asked for each cell being styled, so the answer follows the present state of FData
        // without the grid being filled again.
        const TOddsPaint p = FData.PaintEvent(grid, col, row);
        // The two window constants are tested first and follow the grid's palette; other negative
        // values give an invalid colour, and the rest are read as 0xRRGGBB, so 0x008080 is teal.
        auto colour = [g](std::int32_t c) {
            if (c == OddsWindow) return g->palette().color(QPalette::Base);
            if (c == OddsWindowText) return g->palette().color(QPalette::Text);
            return c < 0 ? QColor() : QColor::fromRgb(static_cast<QRgb>(c));
        };
        // OddsNoColor leaves the colour that ShowSheet stored in the cell; the alignment, in
        // contrast, is set whatever was stored.
        if (p.Color != OddsNoColor) style.background = colour(p.Color);
        if (p.FontColor != OddsNoColor) style.foreground = colour(p.FontColor);
        style.alignment = ToQt(p.Align);
        if (p.SmallFont) style.font = small;
    };
    connect(g, &TAdvStringGrid::cellClicked, this, [this, grid](int col, int row) { PickCell(grid, col, row); });
    // The sheets follow the keyboard's current cell.
    connect(g->selectionModel(), &QItemSelectionModel::currentChanged, this, [g] {
        // While a mouse button is down nothing scrolls here; PickCell brings a clicked cell into
        // view afterwards.
        if (QApplication::mouseButtons() == Qt::NoButton) FollowCurrentCell(g);
    });
    // eventFilter handles Space on the odds grids and Delete on grdTanpuku.
    g->installEventFilter(this);
    // The place in FGrids is the grid's TOddsGrid value: ShowSheet finds the grid by it, and
    // eventFilter turns the position back into the value.
    FGrids[grid] = g;
    return g;
}

// Builds the form from top to bottom: the button bar, then the tabs with the list of picks at
// their right, and last the menus and actions. MakeGrid runs here for the grids ShowSheet will
// fill.
void TfrmOdds::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto button = [](QWidget* parent, const char* name, const char* caption) {
        return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
    };

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(41);
    auto* bar = new QHBoxLayout(pnlHeader);
    bar->setContentsMargins(4, 4, 4, 4);
    btnOddsGet = button(pnlHeader, "btnOddsGet", "オッズ取得");
    btnSokuhoGet = button(pnlHeader, "btnSokuhoGet", "速報取得");
    btnFormKaimeIchiran = button(pnlHeader, "btnFormKaimeIchiran", "買い目");
    bar->addWidget(btnOddsGet);
    bar->addWidget(btnSokuhoGet);
    bar->addWidget(btnFormKaimeIchiran);
    bar->addStretch(1);
    root->addWidget(pnlHeader);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    root->addLayout(body, 1);

    pnlOdds = new QWidget(this);
    pnlOdds->setObjectName(QStringLiteral("pnlOdds"));
    auto* oddsLayout = new QVBoxLayout(pnlOdds);
    oddsLayout->setContentsMargins(0, 0, 0, 0);
    pagOdds = new QTabWidget(pnlOdds);
    pagOdds->setObjectName(QStringLiteral("pagOdds"));
    oddsLayout->addWidget(pagOdds);
    // The tabs take the width that is left over; the list of picks beside them has a fixed one.
    body->addWidget(pnlOdds, 1);

    auto tab = [&](const char* name, const char* caption) {
        auto* t = new QWidget;
        t->setObjectName(QString::fromLatin1(name));
        pagOdds->addTab(t, QString::fromUtf8(caption));
        return t;
    };
    // The order of creation fixes the tab indexes, 0 for tabO1 to 5 for tabO6.
    // btnClearInDisplayClick uses them as the argument of ClearInDisplay and as the index into
    // TabGrids, so the tabs cannot be reordered on their own.
    tabO1 = tab("tabO1", "単複枠");
    tabO2 = tab("tabO2", "馬連");
    tabO3 = tab("tabO3", "ワイド");
    tabO4 = tab("tabO4", "馬単");
    tabO5 = tab("tabO5", "３連複");
    tabO6 = tab("tabO6", "３連単");

    // The grids of the first four tabs keep the sizes of their cells; where the tab is
    // smaller than they are, its sheet scrolls (never under the list beside it).
    auto sheet = [](QWidget* t, const char* name) {
        auto* l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(t);
        area->setObjectName(QString::fromLatin1(name));
        area->setFrameShape(QFrame::NoFrame);
        // The sheet grows with the area but does not shrink below what its layout needs; from that
        // point on the area scrolls.
        area->setWidgetResizable(true);
        // Created without a parent, because setWidget makes the area its owner.
        auto* s = new QWidget;
        area->setWidget(s);
        l->addWidget(area);
        return s;
    };
    // These grids are made as large as their cells, so their own scroll bars would have nothing to
    // do; the sheet around them scrolls instead.
    auto fixedGrid = [](TAdvStringGrid* g) {
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    // The first tab: the runners, and the bracket table beside them at (512, 1).
    {
        QWidget* s = sheet(tabO1, "scrO1");
        auto* l = new QHBoxLayout(s);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* left = new QVBoxLayout;
        grdTanpuku = MakeGrid(s, "grdTanpuku", ogTanpuku);
        // Inside the sheet the sizes are the font's from the start (the frame scales none).
        grdTanpuku->setFixedWidth(Scaled(512));
        fixedGrid(grdTanpuku);
        left->addWidget(grdTanpuku);
        // The stretch takes the spare height and keeps the grid at the top of its column.
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        right->setContentsMargins(0, 1, 0, 0);
        grdWakuren = MakeGrid(s, "grdWakuren", ogWakuren);
        // A starting size: like the width given to grdTanpuku, it is replaced when ShowSheet
        // measures the filled cells.
        grdWakuren->setFixedSize(Scaled(340), ScaledHeight(277));
        fixedGrid(grdWakuren);
        right->addWidget(grdWakuren);
        right->addStretch(1);
        l->addLayout(left);
        l->addLayout(right);
        l->addStretch(1);
        connect(grdTanpuku, &TAdvStringGrid::cellDoubleClicked, this, &TfrmOdds::grdTanpukuDblClickCell);
    }
    // Builds a tab that holds a single grid inside a scrolling sheet, aligned to the top left so
    // that spare room does not move it.
    auto fill = [&](QWidget* t, const char* sheetName, const char* name, TOddsGrid grid) {
        QWidget* s = sheet(t, sheetName);
        auto* l = new QHBoxLayout(s);
        l->setContentsMargins(0, 0, 0, 0);
        TAdvStringGrid* g = MakeGrid(s, name, grid);
        fixedGrid(g);
        l->addWidget(g, 0, Qt::AlignLeft | Qt::AlignTop);
        return g;
    };
    grdUmaren = fill(tabO2, "scrO2", "grdUmaren", ogUmaren);
    grdWide = fill(tabO3, "scrO3", "grdWide", ogWide);
    grdUmatan = fill(tabO4, "scrO4", "grdUmatan", ogUmatan);

    // Builds a tab with an axis list above its grid. The grid is the return value; the header, the
    // list and the client panel come back through the reference parameters.
    auto axisTab = [&](QWidget* t, const char* headerName, const char* comboName, const char* clientName,
                       const char* gridName, TOddsGrid grid, QWidget*& header, QComboBox*& combo, QWidget*& client) {
        auto* l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        header = new QWidget(t);
        header->setObjectName(QString::fromLatin1(headerName));
        header->setFixedHeight(26);
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(2, 2, 2, 0);
        combo = new TAxisComboBox(header);
        combo->setObjectName(QString::fromLatin1(comboName));
        // As wide as its longest item, never narrower than the design.
        combo->setMinimumWidth(288);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QFont f = combo->font();
        f.setFamily(QStringLiteral("ＭＳ ゴシック"));
        f.setPixelSize(15);
        combo->setFont(f);
        hl->addWidget(combo);
        hl->addStretch(1);
        client = new QWidget(t);
        client->setObjectName(QString::fromLatin1(clientName));
        auto* cl = new QVBoxLayout(client);
        cl->setContentsMargins(0, 6, 0, 0);
        // This grid is not passed to fixedGrid: it fills the tab and scrolls by itself, and
        // ShowSheet leaves its size alone.
        TAdvStringGrid* g = MakeGrid(client, gridName, grid);
        cl->addWidget(g);
        l->addWidget(header);
        l->addWidget(client, 1);
        return g;
    };
    grdSanrenpuku = axisTab(tabO5, "pnlSanrenpukuHeader", "cmbSanrenpuku", "pnlSanrenpukuClient", "grdSanrenpuku",
                            ogSanrenpuku, pnlSanrenpukuHeader, cmbSanrenpuku, pnlSanrenpukuClient);
    grdSanrentan = axisTab(tabO6, "pnlSanrentanHeader", "cmbSanrentan", "pnlSanrentanClient", "grdSanrentan",
                           ogSanrentan, pnlSanrentanHeader, cmbSanrentan, pnlSanrentanClient);
    // activated is sent for choices the user makes, not for an index set by code, so refilling the
    // lists in ShowAxisLists does not come back here.
    connect(cmbSanrenpuku, qOverload<int>(&QComboBox::activated), this, &TfrmOdds::cmbSanrenpukuChange);
    connect(cmbSanrentan, qOverload<int>(&QComboBox::activated), this, &TfrmOdds::cmbSanrentanChange);

    body->addWidget(BuildKaimeListPanel());

    // Marks menu: no automatic popup; the captions are the marks themselves.
    popSelectUmaSign = new QMenu(this);
    popSelectUmaSign->setObjectName(QStringLiteral("popSelectUmaSign"));
    // The actions count from 1, in step with their object names; place 0 of actUmaSignNo is not
    // filled here.
    for (int i = 1; i <= UmaSignCaptionCount; ++i) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("actUmaSignNo%1").arg(i));
        popSelectUmaSign->addAction(a);
        // The mark is read from the action's data when it is triggered. Its text cannot serve,
        // since InitUmaSignMenu doubles ampersands there.
        connect(a, &QAction::triggered, this, [this, a] { SetUmaSign(a->data().toString().toStdString()); });
        actUmaSignNo[i] = a;
    }

    // Opened by btnClearInDisplayClick on the first tab, where three bet types share the page and
    // the user has to say which one to clear.
    popO1Clear = new QMenu(this);
    popO1Clear->setObjectName(QStringLiteral("popO1Clear"));
    auto action = [this](const char* name, const char* caption) {
        return Named(new QAction(QString::fromUtf8(caption), this), name);
    };
    actTansyoClear = action("actTansyoClear", "単勝");
    actFukusyoClear = action("actFukusyoClear", "複勝");
    actWakurenClear = action("actWakurenClear", "枠連");
    actO1AllClear = action("actO1AllClear", "全て");
    popO1Clear->addAction(actTansyoClear);
    popO1Clear->addAction(actFukusyoClear);
    popO1Clear->addAction(actWakurenClear);
    popO1Clear->addSeparator();
    popO1Clear->addAction(actO1AllClear);
    connect(actTansyoClear, &QAction::triggered, this, &TfrmOdds::actTansyoClearExecute);
    connect(actFukusyoClear, &QAction::triggered, this, &TfrmOdds::actFukusyoClearExecute);
    connect(actWakurenClear, &QAction::triggered, this, &TfrmOdds::actWakurenClearExecute);
    connect(actO1AllClear, &QAction::triggered, this, &TfrmOdds::actO1ClearExecute);

    // These two actions have no menu; FormActivate binds them to F9 and F11.
    actCallFormSeiseki = action("actCallFormSeiseki", "ﾚｰｽ結果");
    actCallFormKaimeIchiran = action("actCallFormKaimeIchiran", "買い目");
    connect(actCallFormSeiseki, &QAction::triggered, this, &TfrmOdds::btnF9Click);
    connect(actCallFormKaimeIchiran, &QAction::triggered, this, &TfrmOdds::btnF11Click);

    connect(btnOddsGet, &QPushButton::clicked, this, &TfrmOdds::btnOddsGetClick);
    connect(btnSokuhoGet, &QPushButton::clicked, this, &TfrmOdds::btnSokuhoGetClick);
    connect(btnFormKaimeIchiran, &QPushButton::clicked, this, &TfrmOdds::btnF11Click);
}

// Builds the list of picks at the right edge: a title, then the help text and the grid, of which
// one is visible at a time, and below them the count and the buttons.
QWidget* TfrmOdds::BuildKaimeListPanel()
{
    pnlKaimeList = new QWidget(this);
    pnlKaimeList->setObjectName(QStringLiteral("pnlKaimeList"));
    pnlKaimeList->setFixedWidth(215);
    auto* l = new QVBoxLayout(pnlKaimeList);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);

    shpKaimeListTitle = new QFrame(pnlKaimeList);
    shpKaimeListTitle->setObjectName(QStringLiteral("shpKaimeListTitle"));
    shpKaimeListTitle->setStyleSheet(QStringLiteral("background: navy;"));
    auto* tl = new QVBoxLayout(shpKaimeListTitle);
    tl->setContentsMargins(4, 2, 4, 2);
    lblKaimeListTitle = new QLabel(QStringLiteral("オッズ投票モード/選択買い目リスト"), shpKaimeListTitle);
    lblKaimeListTitle->setObjectName(QStringLiteral("lblKaimeListTitle"));
    lblKaimeListTitle->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    lblKaimeListTitle->setAlignment(Qt::AlignCenter);
    tl->addWidget(lblKaimeListTitle);
    l->addWidget(shpKaimeListTitle);

    lblKaimeList = new QLabel(QString::fromUtf8(KaimeListHelp), pnlKaimeList);
    lblKaimeList->setObjectName(QStringLiteral("lblKaimeList"));
    lblKaimeList->setAlignment(Qt::AlignCenter);
    lblKaimeList->setWordWrap(true);
    l->addWidget(lblKaimeList, 1);

    grdKaimeList = new TAdvStringGrid(pnlKaimeList);
    grdKaimeList->setObjectName(QStringLiteral("grdKaimeList"));
    grdKaimeList->SetFixedRows(1);
    grdKaimeList->SetSortOnHeaderClick(false);
    grdKaimeList->SetDefaultRowHeight(18);
    QFont font = grdKaimeList->font();
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    grdKaimeList->setFont(font);
    // The last four columns have no width and carry the bet type and the three numbers of a pick.
    // btnKaimeTransferClick reads them back, so their order must match RefreshKaimeList.
    grdKaimeList->SetColCount(7);
    grdKaimeList->SetRowCount(1);
    grdKaimeList->SetRowTexts(0, {QStringLiteral("No."), QStringLiteral("買い目"), QStringLiteral("オッズ")});
    const int widths[7] = {36, 100, 54, 0, 0, 0, 0};
    for (int c = 0; c < 7; ++c) {
        grdKaimeList->SetColWidths(c, widths[c]);
        if (c < 3) {
            // Row 0 asks for the alignment of the caption, row 1 stands for the rows of picks.
            grdKaimeList->SetCellAlignment(c, 0, ToQt(TOddsData::KaimeListAlign(c, 0)));
            grdKaimeList->SetColAlignment(c, ToQt(TOddsData::KaimeListAlign(c, 1)));
        }
    }
    l->addWidget(grdKaimeList, 1);

    pnlKaimeTransfer = new QWidget(pnlKaimeList);
    pnlKaimeTransfer->setObjectName(QStringLiteral("pnlKaimeTransfer"));
    pnlKaimeTransfer->setFixedHeight(92);
    auto* grid = new QGridLayout(pnlKaimeTransfer);
    grid->setContentsMargins(2, 2, 2, 2);
    auto button = [this](const char* name, const char* caption) {
        return Named(new QPushButton(QString::fromUtf8(caption), pnlKaimeTransfer), name);
    };
    auto label = [this](const char* name, const char* caption) {
        return Named(new QLabel(QString::fromUtf8(caption), pnlKaimeTransfer), name);
    };
    btnKaimeTransfer = button("btnKaimeTransfer", "買い目転送");
    btnClearAll = button("btnClearAll", "全マーククリア");
    btnClearInDisplay = button("btnClearInDisplay", "全クリア");
    btnMarkAll = button("btnMarkAll", "全マーク");
    btnMarkAll->setVisible(false);
    lblInDisplay = label("lblInDisplay", "画面内");
    lblKaimeCountTotal = label("lblKaimeCountTotal", "総買い目数 ：");
    lblTensu = label("lblTensu", "0　点");
    grid->addWidget(lblKaimeCountTotal, 0, 0);
    grid->addWidget(lblTensu, 0, 1);
    grid->addWidget(btnKaimeTransfer, 1, 0, 1, 2);
    grid->addWidget(btnClearAll, 2, 0);
    grid->addWidget(lblInDisplay, 3, 0);
    grid->addWidget(btnClearInDisplay, 2, 1);
    grid->addWidget(btnMarkAll, 3, 1);
    l->addWidget(pnlKaimeTransfer);

    connect(btnKaimeTransfer, &QPushButton::clicked, this, &TfrmOdds::btnKaimeTransferClick);
    connect(btnClearAll, &QPushButton::clicked, this, &TfrmOdds::btnClearAllClick);
    connect(btnClearInDisplay, &QPushButton::clicked, this, &TfrmOdds::btnClearInDisplayClick);
    return pnlKaimeList;
}

// Gives the actions made in BuildControls their marks. Without frame services the captions are
// made from an empty list.
void TfrmOdds::InitUmaSignMenu()
{
    const std::vector<std::string> list =
        GetFrameServices() ? GetFrameServices()->GetUmaSignList() : std::vector<std::string>();
    const auto captions = MakeUmaSignCaptions(list);
    for (int i = 1; i <= UmaSignCaptionCount; ++i) {
        // The captions count from 0 and the actions from 1: action 1 takes captions[0].
        const QString caption = Q(captions[static_cast<std::size_t>(i - 1)]);
        QAction* a = actUmaSignNo[i];
        a->setData(caption);
        // Qt takes a single ampersand in a menu text as the mark of a shortcut letter. A&B is
        // therefore stored as A&&B and appears as A&B, while the data keeps the mark as it is.
        a->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

// ---------------------------------------------------------------------------------------
// The race and the grids

int TfrmOdds::SetRace(const std::string& raRecord)
{
    // The grids are filled hidden, and shown again however the load ends.
    pnlOdds->hide();
    struct TShow
    {
        QWidget* W;
        ~TShow() { W->show(); }
    } show{pnlOdds};
    try {
        // If this throws, the title is not changed either, and the error is logged if there is a
        // log.
        FData.SetRace(raRecord);
        setWindowTitle(Q(FData.Caption()));
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - レース表示", e.what(), "");
    }
    // Outside the try block, so it also runs after a failed load and draws whatever FData holds
    // then.
    ShowAll();
    UpdateF9Button();
    return 0;
}

// Rebuilds the sheets of the race already set and draws them again. It serves fresh odds and the
// clearing of picks; an exception is logged, and the drawing follows regardless.
void TfrmOdds::RefreshAll()
{
    pnlOdds->hide();
    struct TShow
    {
        QWidget* W;
        ~TShow() { W->show(); }
    } show{pnlOdds};
    try {
        FData.RefreshAll();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - 再表示", e.what(), "");
    }
    ShowAll();
}

void TfrmOdds::ShowAll()
{
    // Goes through all TOddsGrid values, so each of them needs a grid that MakeGrid has entered in
    // FGrids.
    for (int g = 0; g < ogCount; ++g)
        ShowSheet(static_cast<TOddsGrid>(g));
    ShowAxisLists();
    RefreshKaimeList();
}

// Copies one sheet of FData into its grid, texts and stored colours first, then the sizes. The
// sheet is not changed, so the method can be repeated at any time after BuildControls.
void TfrmOdds::ShowSheet(TOddsGrid grid)
{
    TAdvStringGrid* g = FGrids[grid];
    const TOddsSheet& s = FData.Sheets[grid];
    const QColor base = g->palette().color(QPalette::Base), text = g->palette().color(QPalette::Text);
    // The palette colours are resolved at each filling, which lets the stored colours follow a
    // changed palette the next time the sheet is shown.
    auto colour = [&](std::int32_t c) {
        if (c == OddsWindow) return base;
        if (c == OddsWindowText) return text;
        return c < 0 ? QColor() : QColor::fromRgb(static_cast<QRgb>(c));
    };
    // The cells are written between BeginUpdate and EndUpdate as one change.
    g->BeginUpdate();
    g->SetColCount(s.ColCount());
    g->SetRowCount(s.RowCount());
    // Needed because the loop below writes no empty texts: a cell that has become empty would
    // otherwise keep its old one.
    g->ClearNormalCells();
    for (int r = 0; r < s.RowCount(); ++r)
        for (int c = 0; c < s.ColCount(); ++c) {
            const TOddsCell& cell = s.Cell(c, r);
            if (!cell.Text.empty()) g->SetCells(c, r, Q(cell.Text));
            if (cell.Color != OddsNoColor) g->SetCellColor(c, r, colour(cell.Color));
            if (cell.FontColor != OddsNoColor) g->SetCellFontColor(c, r, colour(cell.FontColor));
        }
    g->EndUpdate();
    // Sized as the grid draws its design sizes in the font in use.
    int width = 2 * g->frameWidth(), height = 2 * g->frameWidth();
    for (int c = 0; c < s.ColCount(); ++c) {
        // The grid is given the design width, while the total adds the scaled one, the width it is
        // drawn with. Both totals began with the frame on two sides, so a frame of 1 counts as 2.
        g->SetColWidths(c, s.ColWidths[static_cast<std::size_t>(c)]);
        width += ScaledColumn(s.ColWidths[static_cast<std::size_t>(c)]);
    }
    for (int r = 0; r < s.RowCount(); ++r) {
        g->SetRowHeights(r, s.RowHeights[static_cast<std::size_t>(r)]);
        height += ScaledHeight(s.RowHeights[static_cast<std::size_t>(r)]);
    }
    // Must come after the column widths and row heights, which it reads, and before the grid is
    // fixed to its size, which has to include the height it adds.
    height += ShowNamesWhole(grid);
    // The grids of the first four tabs are as large as their cells (their sheets scroll).
    if (grid != ogSanrenpuku && grid != ogSanrentan) g->setFixedSize(width, height);
}

// Wraps the names in row 1 to their columns and raises that row until the tallest fits. Returns
// the height added, 0 if the grid has no such row or the names already fit.
int TfrmOdds::ShowNamesWhole(TOddsGrid grid)
{
    // The horses' names in small type in the row under the column captions.
    if (grid != ogUmatan && grid != ogSanrenpuku && grid != ogSanrentan) return 0;
    TAdvStringGrid* g = FGrids[grid];
    const TOddsSheet& s = FData.Sheets[grid];
    // Row 1 holds the names; a sheet without it has nothing to measure.
    if (s.RowCount() < 2) return 0;
    QFont small = g->font();
    small.setPointSize(7);
    const QFontMetrics metrics(small);
    // The delegate's margins beside the text.
    const int margin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
    int need = 0;
    // Starts at column 1, so column 0 plays no part in the height.
    for (int c = 1; c < s.ColCount(); ++c) {
        // The axis horse's column is hidden (no width).
        if (g->columnWidth(c) <= margin) continue;
        const QString text = WrapToWidth(Q(s.Text(c, 1)), metrics, g->columnWidth(c) - margin);
        // The line breaks go into the grid's cell alone. The sheet keeps the plain name, which is
        // wrapped afresh for the widths at the next showing.
        if (text.contains(QLatin1Char('\n'))) g->SetCells(c, 1, text);
        // The lines and the grid line.
        need = std::max(need, LinesHeight(text, small) + 1);
    }
    // The row is raised but never lowered: with 34 needed and 21 there it becomes 34 and the
    // method returns 13; with 20 needed it stays at 21 and the method returns 0.
    const int had = g->rowHeight(1);
    if (need <= had) return 0;
    g->setRowHeight(1, need);
    return need - had;
}

void TfrmOdds::ShowAxisLists()
{
    auto fill = [](QComboBox* combo, const std::vector<std::string>& items, int index) {
        // Keeps the index changes made by clearing and refilling silent. The index comes from
        // FData, so nothing has to be reported back.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const std::string& item : items)
            combo->addItem(Q(item));
        // Set after the items, because an index is valid only once its item exists; -1 leaves the
        // list without a choice.
        combo->setCurrentIndex(index);
    };
    fill(cmbSanrenpuku, FData.TrioItems, FData.TrioIndex);
    fill(cmbSanrentan, FData.TrifectaItems, FData.TrifectaIndex);
}

void TfrmOdds::cmbSanrenpukuChange(int index)
{
    // FData takes the new axis before the sheet is drawn, since ShowSheet reads only what is
    // stored there. The list of picks is not redrawn here.
    FData.SetTrioIndex(index);
    ShowSheet(ogSanrenpuku);
}

void TfrmOdds::cmbSanrentanChange(int index)
{
    // Works as cmbSanrenpukuChange does, for the grid of tabO6.
    FData.SetTrifectaIndex(index);
    ShowSheet(ogSanrentan);
}

// ---------------------------------------------------------------------------------------
// Picks and their list

void TfrmOdds::GridClickCell(TOddsGrid grid, int col, int row)
{
    try {
        const bool changed = FData.ClickCell(grid, col, row);
        // A click that changed no pick needs no redraw, but grdTanpuku is redrawn even then.
        if (!changed && grid != ogTanpuku) return;
        ShowSheet(grid);
        RefreshKaimeList();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - 買い目選択", e.what(), "");
    }
}

// The one way to pick for mouse and keyboard: cellClicked leads here, and so does Space through
// eventFilter.
void TfrmOdds::PickCell(TOddsGrid grid, int col, int row)
{
    GridClickCell(grid, col, row);
    // The sheet is filled anew on a pick: the cell stays the current one, and comes whole
    // into view once the pick is done (a scroll under a pressed button would move
    // another cell under its release).
    TAdvStringGrid* g = FGrids[grid];
    // Checked against the refilled grid, whose size comes from the sheet and may no longer include
    // the cell.
    if (row < g->RowCount() && col < g->ColCount()) g->SetCurrentCell(col, row);
    FollowCurrentCell(g);
}

// Rewrites the whole list from FData.KaimeList, including the count and the choice between grid
// and help text. Callers run it after FData has changed.
void TfrmOdds::RefreshKaimeList()
{
    const std::vector<TKaimeListRow>& rows = FData.KaimeList;
    grdKaimeList->BeginUpdate();
    // One row more than there are picks, for the captions in row 0: two picks make three rows,
    // numbered 1 and 2.
    grdKaimeList->SetRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TKaimeListRow& k = rows[i];
        // After the number, the combination and the odds come the four values of the columns
        // without width, in the order AddKaime takes them.
        grdKaimeList->SetRowTexts(static_cast<int>(i) + 1,
                                  {QString::number(i + 1), Q(k.Kaime), Q(k.Odds), QString::number(k.BetType),
                                   QString::number(k.First), QString::number(k.Second), QString::number(k.Third)});
    }
    grdKaimeList->EndUpdate();
    grdKaimeList->setVisible(!rows.empty());
    lblKaimeList->setVisible(rows.empty());
    lblTensu->setText(QString::number(rows.size()) + QStringLiteral("　点"));
}

void TfrmOdds::btnKaimeTransferClick()
{
    if (FData.KaimeList.empty()) {
        MessageDlg(QStringLiteral("買い目が指定されていません"), TMsgDlgType::mtInformation, QMessageBox::Ok);
        return;
    }
    // Null when the bet list cannot be opened or stands on another race; the transfer then ends
    // without a message.
    TfrmKaimeIchiran* list = OpenKaimeIchiran();
    if (!list) return;
    // Starts below the caption row and reads the picks back from the grid, not from FData, so the
    // grid has to be up to date. The picks stay selected after the transfer.
    for (int r = 1; r < grdKaimeList->RowCount(); ++r)
        list->AddKaime(grdKaimeList->Cells(3, r).toInt(), grdKaimeList->Cells(4, r).toInt(),
                       grdKaimeList->Cells(5, r).toInt(), grdKaimeList->Cells(6, r).toInt());
    // Called once, after the last bet has been added.
    list->UpdateRowCount();
}

// Opens the bet list on this race and returns it, or null when there is no opener, no race is set,
// or the list found afterwards is not on this race.
TfrmKaimeIchiran* TfrmOdds::OpenKaimeIchiran()
{
    if (!Openers::HasKaimeIchiranOpener() || FData.RaceRecord.empty()) return nullptr;
    // RunnerRecord counts from 1 and the vector from 0, so the record at place 5 ends up in
    // runners[4]; place 0 is left out.
    std::vector<std::string> runners(FData.RunnerRecord + 1, FData.RunnerRecord + OddsMaxRunners + 1);
    Openers::OpenKaimeIchiran(FData.RaceRecord, runners);
    // The form is looked up by its object name after the opener has run. A missing form, or one of
    // another type, gives null.
    auto* list = qobject_cast<TfrmKaimeIchiran*>(FindOpenForm(QStringLiteral("frmKaimeIchiran")));
    // A list the user kept on its own race takes none of this race's picks.
    return list && list->RaceKey() == KaimeRaceKey(FData.RaceRecord) ? list : nullptr;
}

// Covers the whole race, not just the tab in view, and so asks first; any answer but Yes leaves
// the picks alone.
void TfrmOdds::btnClearAllClick()
{
    if (MessageDlg(QStringLiteral("全ての買い目の指定をクリアしますか？"), TMsgDlgType::mtInformation,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        RefreshAll();
}

void TfrmOdds::btnClearInDisplayClick()
{
    const int tab = pagOdds->currentIndex();
    // The first tab holds win, place and bracket bets, so a menu just below the button asks which
    // to clear and its actions do the work.
    if (tab == 0) {
        popO1Clear->popup(btnClearInDisplay->mapToGlobal(QPoint(3, btnClearInDisplay->height() + 3)));
        return;
    }
    // Keeps the index within TabGrids; currentIndex is -1 when no tab is current.
    if (tab < 1 || tab > 5) return;
    FData.ClearInDisplay(tab);
    ShowSheet(TabGrids[tab]);
    ShowAxisLists();
    RefreshKaimeList();
}

void TfrmOdds::actTansyoClearExecute()
{
    // Win and place odds share one grid, so the same sheet is drawn again here as in
    // actFukusyoClearExecute.
    FData.ClearTansho();
    ShowSheet(ogTanpuku);
    RefreshKaimeList();
}

void TfrmOdds::actFukusyoClearExecute()
{
    FData.ClearFukusho();
    ShowSheet(ogTanpuku);
    RefreshKaimeList();
}

void TfrmOdds::actWakurenClearExecute()
{
    // The bracket odds have a grid of their own; grdTanpuku needs no redraw.
    FData.ClearWakuren();
    ShowSheet(ogWakuren);
    RefreshKaimeList();
}

void TfrmOdds::actO1ClearExecute()
{
    FData.ClearO1All();
    // Both grids of the first tab are drawn again, since the clearing covers the bets of either.
    ShowSheet(ogTanpuku);
    ShowSheet(ogWakuren);
    RefreshKaimeList();
}

// ---------------------------------------------------------------------------------------
// Marks and the horse profile

void TfrmOdds::SetUmaSign(const std::string& mark)
{
    // The mark goes to the current row of grdTanpuku, whether it comes from the menu or from
    // Delete. Row 0 holds the captions, and a value below 0 means there is no current row.
    const int row = grdTanpuku->Row();
    if (row < 1) return;
    std::string error;
    // A refusal without an error text passes without a message; with one, it is logged and shown
    // to the user.
    if (!FData.SetUmaSign(row, mark, error) && !error.empty()) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "オッズ - 馬印の保存", error, FData.RaceDate8());
        ShowErrorBox(QStringLiteral("馬印を保存できませんでした\r\n\r\n") + Q(error));
    }
    // The mark as the user gave it (kept on view when it could not be stored).
    if (row <= FData.N() && row < grdTanpuku->RowCount()) grdTanpuku->SetCells(2, row, Q(mark));
}

// Reads the marks again and brings column 2 of grdTanpuku in line with them. It runs when marks
// are written elsewhere and when the window is activated.
void TfrmOdds::RefreshUmaSign()
{
    FData.LoadUmaSign();
    for (int row = 1; row <= FData.N() && row < grdTanpuku->RowCount(); ++row) {
        const QString mark = Q(FData.Sheets[ogTanpuku].Text(2, row));
        // Compares with what the grid shows at the moment, and rewrites only the cells that
        // differ.
        if (!SameUmaSign(grdTanpuku->Cells(2, row).toStdString(), mark.toStdString()))
            grdTanpuku->SetCells(2, row, mark);
    }
}

void TfrmOdds::grdTanpukuDblClickCell(int col, int row)
{
    // Rows outside 1 to N hold no runner.
    if (row < 1 || row > FData.N()) return;
    if (col == 2) {
        // Adds up columns 0 to 2, so that the menu opens beside the mark column and does not hide
        // it: widths of 30, 30 and 40 give 100. The mark chosen there goes to the current row
        // through SetUmaSign.
        int x = 0;
        for (int c = 0; c <= 2; ++c)
            x += grdTanpuku->ColWidths(c);
        popSelectUmaSign->popup(grdTanpuku->mapToGlobal(QPoint(x, row * 21)));
        return;
    }
    if (col == 7 || col == 9) return;
    // Columns 10 and 11 of the row hold the two keys of the profile, the pedigree number and the
    // birth year.
    OpenKyosoba(grdTanpuku->Cells(10, row).toStdString(), grdTanpuku->Cells(11, row).toStdString());
}

void TfrmOdds::OpenKyosoba(const std::string& pedigreeNo, const std::string& birthYear)
{
    if (!Openers::HasHorseProfileOpener() || pedigreeNo.empty()) return;
    bool found = false;
    {
        // The form is disabled during the lookup so that no second double click starts another.
        // The former state is remembered, because a form that was already disabled must stay so.
        const bool wasEnabled = isEnabled();
        setEnabled(false);
        THourGlassCursor cursor;
        // The destructor restores the state on every way out of the block, including the return
        // after an exception. The block ends before the message below, so the form is enabled
        // again by then.
        struct TEnable
        {
            QWidget* W;
            bool Enabled;
            ~TEnable() { W->setEnabled(Enabled); }
        } enable{this, wasEnabled};
        try {
            found = Openers::OpenHorseProfile(pedigreeNo, birthYear, IsNarCourse(FData.RaceInfo.CourseCode) ? 1 : 0);
        } catch (const std::exception& e) {
            if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - 競走馬情報", e.what(), pedigreeNo);
            // Returns here so that a failed lookup is not also reported as a horse that was not
            // found.
            return;
        }
    }
    if (!found) ShowErrorBox(QStringLiteral("競走馬データが見つかりません"));
}

bool TfrmOdds::eventFilter(QObject* watched, QEvent* e)
{
    // The position in FGrids tells which odds grid the event belongs to; other watched objects
    // give the end.
    const auto* at = std::find(std::begin(FGrids), std::end(FGrids), watched);
    if (e->type() == QEvent::KeyPress && at != std::end(FGrids)) {
        // Space together with Shift, Ctrl or Alt is not taken as a pick; the keypad flag does not
        // matter.
        const auto* key = static_cast<QKeyEvent*>(e);
        // Space picks the combination of the keyboard's cell, as a click on it does.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const TAdvStringGrid* g = *at;
            // A key held down repeats, which would switch the pick on and off in turn; the repeats
            // are swallowed without effect.
            if (!key->isAutoRepeat() && g->currentIndex().isValid())
                PickCell(static_cast<TOddsGrid>(at - std::begin(FGrids)), g->Col(), g->Row());
            return true;
        }
    }
    if (watched == grdTanpuku && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        // An empty mark removes the one on the current row.
        SetUmaSign(std::string());
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------
// Function keys and other windows

void TfrmOdds::UpdateF9Button()
{
    // F9 needs a window that can show results, a loaded race, and a race for which FData allows
    // it. This is checked again whenever the race or its data changes and when the form is
    // activated.
    actCallFormSeiseki->setEnabled(Openers::HasSeisekiOpener() && !FData.RaceRecord.empty() &&
                                   FData.SeisekiEnabled());
    actCallFormKaimeIchiran->setEnabled(Openers::HasKaimeIchiranOpener());
}

// The function keys belong to the window in front, so this form binds its own actions each time it
// is activated. F10 has no action here.
void TfrmOdds::FormActivate()
{
    if (TFrameServices* f = GetFrameServices()) {
        f->BindFunctionKey(9, actCallFormSeiseki);
        f->BindFunctionKey(10, nullptr);
        f->BindFunctionKey(11, actCallFormKaimeIchiran);
    }
    UpdateF9Button();
}

bool TfrmOdds::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
        // Coming forward it shows the marks as stored: the entry table may have given some.
        RefreshUmaSign();
    }
    return QWidget::event(e);
}

void TfrmOdds::keyPressEvent(QKeyEvent* e)
{
    // Inside the main window's area the main window runs the function keys itself: a
    // second run would open (and ask) twice.
    if (TFrameServices* f = GetFrameServices(); f && window() == f->MainWidget()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Reached when the form stands in a window of its own or there are no frame services, where
    // nobody else runs these keys.
    switch (e->key()) {
    case Qt::Key_F9: btnF9Click(); return;
    case Qt::Key_F11: btnF11Click(); return;
    case Qt::Key_F12: btnF12Click(); return;
    default: QWidget::keyPressEvent(e);
    }
}

void TfrmOdds::btnF9Click()
{
    // keyPressEvent calls this method directly and so passes by the disabled action; the state has
    // to be checked here as well.
    if (!actCallFormSeiseki->isEnabled()) return;
    Openers::OpenSeisekiList({FData.RaceRecord}, 0);
}

void TfrmOdds::btnF11Click()
{
    // Only the opening matters here; the returned list, or null, is not used.
    OpenKaimeIchiran();
}

void TfrmOdds::btnF12Click()
{
    // Inside the main window's area the form sits in a subwindow, and it is that frame which has
    // to be closed.
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget()))
        child->close();
    else
        close();
}

// ---------------------------------------------------------------------------------------
// Fetches

void TfrmOdds::btnOddsGetClick()
{
    GetOdds(FData.IsLocal());
}

void TfrmOdds::btnSokuhoGetClick()
{
    GetSokuho(FData.IsLocal());
}

// Decides whether a fetch may start. The tests run from the cheapest to the last: a busy cursor
// refuses without a message, a missing data service is reported, and the guard refuses while
// another fetch runs.
bool TfrmOdds::FetchAllowed(bool local, bool sokuho)
{
    if (TFetchGuard::IsHourGlass()) return false;
    // Without a configuration the service counts as not installed.
    const bool installed = Config && (local ? Config->NVLinkInstalled : Config->JVLinkInstalled);
    if (!installed) {
        if (!local)
            ShowWarningBox(QStringLiteral("JV-Linkがインストールされていません"));
        else if (sokuho)
            ShowWarningBox(QStringLiteral("UmaConnがインストールされていません"));
        else
            ShowWarningBox(QStringLiteral("地方競馬ＤＡＴＡに登録する必要があります"));
        return false;
    }
    return !FGuard.RefuseWhileFetching();
}

void TfrmOdds::GetOdds(bool local)
{
    // The race is tested first, so a form without one shows no message about missing services.
    if (FData.RaceRecord.empty() || !FetchAllowed(local, false)) return;
    if (ErrorLog)
        ErrorLog->WriteTagged(windowTitle().toStdString(), local ? "「オッズ取得」ボタン" : "「オッズ読」ボタン");
    // With these two values of OddsKubun the button is still logged, but nothing is fetched.
    if (FData.Race->OddsKubun == "4" || FData.Race->OddsKubun == "5") return;
    const std::string key = FData.FetchKey();
    FGuard.Run(local ? "地方オッズ取得" : "中央オッズ取得", [&] {
        std::string text;
        const int r = FetchRealtimeOdds(local, key, text);
        // Any result but 0 is a failure; text then holds the reason, and the odds on view stay as
        // they were.
        if (r != 0) {
            ShowWarningBox((local ? QStringLiteral("地方オッズデータを取得できませんでした\r\n\r\n内容 = ")
                                  : QStringLiteral("中央オッズデータを取得できませんでした\r\n\r\n内容 = ")) +
                           Q(text));
            return;
        }
        // The fetched odds are drawn only if they could be loaded; otherwise the old sheets and
        // picks remain.
        if (FData.Race->LoadOdds() == 0) RefreshAll();
    });
}

void TfrmOdds::GetSokuho(bool local)
{
    if (FData.RaceRecord.empty() || !FetchAllowed(local, true)) return;
    if (ErrorLog) ErrorLog->WriteTagged(windowTitle().toStdString(), "「速報取得」ボタン");
    // The fetch covers the whole day of the race, so the date is its key and not the race.
    const std::string date = FData.Race->RaceDate;
    FGuard.Run("速報データ取得", [&] {
        std::string text;
        const int r = FetchSokuhoDay(local, date, text);
        if (r != 0) {
            ShowWarningBox(QStringLiteral("速報データを取得できませんでした\r\n\r\n内容 = ") + Q(text));
            return;
        }
        // More than the odds may have changed, so the race itself is read again, unlike in
        // GetOdds.
        ReloadRace();
    });
}

void TfrmOdds::ReloadRace()
{
    pnlOdds->hide();
    struct TShow
    {
        QWidget* W;
        ~TShow() { W->show(); }
    } show{pnlOdds};
    // No exception is caught here: one passes on to the caller, while the destructor of show still
    // brings the panel back.
    FData.ReloadRace();
    ShowAll();
    // The new data may have made the results available, which decides whether F9 works.
    UpdateF9Button();
}

// ---------------------------------------------------------------------------------------

TfrmOdds* ShowOddsView(const std::string& raRecord)
{
    // There is a single form: one that is open comes to the front and changes its race, and
    // otherwise a new one is opened.
    TfrmOdds* form = frmOdds;
    if (!form) {
        form = new TfrmOdds();
        OpenChildForm(form,
                      {.Design = QSize(1192, 554), .AtOrigin = true, .Maximized = Config && Config->ChildFormMaximize});
    } else {
        BringFormToFront(form);
    }
    // Comes after the opening, for the new form as for the old one, so the race is drawn in a form
    // that already has its place.
    form->SetRace(raRecord);
    // The form deletes itself when it is closed; the caller must not delete it or keep the pointer
    // beyond that.
    return form;
}
