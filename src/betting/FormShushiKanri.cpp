/*
 * Builds the betting history window in code, collects the search conditions, lets the logic object
 * search, and shows the outcome in three grids: races, the bets of one race, and totals. The
 * constructor creates the logic first, then the widgets, then fills them, since each step uses the
 * one before. A search clears the grids, checks the dates, runs, and fills the race grid, which in
 * turn fills the bet grid for the first race; a click on a race fills it again. Column widths, the
 * race list's height and the window size are read from Config on opening and written back on
 * closing.
 */
#include "betting/FormShushiKanri.h"

#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "betting/UnitTohyoLog.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitWindowWork.h"
#include "platform/AdvStringGrid.h"
#include "platform/EventPump.h"
#include "store/ClassReadStructure.h"

// Set at the end of the constructor and emptied by the destructor, so it is null while no window
// is open.
TfrmShushiKanri* frmShushiKanri = nullptr;

namespace {

const char* const Caption = "投票履歴";
// Fixed heights of the search panel: this one while the detailed conditions are hidden, the next
// while they show.
constexpr int PanelDate = 45;
constexpr int PanelDetail = 149;
constexpr int DefaultRaceHeight = 168;
// Design widths of the detail columns 2 to 12, used while no width is stored.
constexpr int DetailWidths[13] = {0, 0, 44, 56, 30, 200, 44, 64, 80, 36, 80, 80, 80};

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// As std::string::substr, without the throw past the end.
std::string_view SubText(std::string_view s, std::size_t pos, std::size_t n)
{
    return pos < s.size() ? s.substr(pos, n) : std::string_view();
}

QString Money(std::int64_t v)
{
    return QString::fromStdString(FormatThousands(v));
}

// The name starts out empty, so a code for which CourseCodeToName writes nothing shows as a blank.
QString CourseName(std::string_view code)
{
    std::string name;
    CourseCodeToName(std::string(code), name);
    return Q(name);
}

// The races of a search, a copy of the result's with the texts they point into: made
// into texts when the grid shows them.
class TRaceRows : public TGridRowSource
{
public:
    TRaceRows(std::vector<_RaceBetInfo, LargeMemory::TAllocator<_RaceBetInfo>> races,
              std::shared_ptr<const TShushiTexts> texts)
        : FRaces(std::move(races)), FTexts(std::move(texts))
    {
    }
    // The row counts from 0 into FRaces and is not checked, so the grid must stay below the count
    // given to SetRowSource. Column 0, the narrow fixed one, falls to the default and is blank.
    QString Text(int col, int row) const override
    {
        const _RaceBetInfo& r = FRaces[static_cast<std::size_t>(row)];
        switch (col) {
        case 1:
            // "20240105" becomes "2024/01/05"; a date cut short leaves its missing parts empty, so
            // "2024" gives "2024//".
            return Q(std::string(SubText(r.KaisaiDate, 0, 4)) + "/" + std::string(SubText(r.KaisaiDate, 4, 2)) + "/" +
                     std::string(SubText(r.KaisaiDate, 6, 2)));
        case 2:
            return CourseName(r.JyoCode);
        case 3:
            return QString::number(r.RaceNo);
        case 4:
            return Money(r.TohyoCount);
        case 5:
            return Money(r.Tensu);
        case 6:
            return Money(r.KonyuKingaku);
        case 7:
            return r.Tekichu ? QStringLiteral("有") : QString();
        case 8:
            return Money(r.HaraimodoshiKingaku);
        case 9:
            return Money(r.HenkanKingaku);
        case 10:
            // The balance counts refunds as money back: a stake of 1,000 with 1,200 paid out and
            // 300 refunded gives 500. The bet and total grids use the same sum.
            return Money(r.HaraimodoshiKingaku + r.HenkanKingaku - r.KonyuKingaku);
        default:
            return {};
        }
    }

private:
    std::vector<_RaceBetInfo, LargeMemory::TAllocator<_RaceBetInfo>> FRaces;
    // Shared ownership keeps the texts alive for as long as the grid holds these rows, even when
    // the logic has let go of its own result.
    std::shared_ptr<const TShushiTexts> FTexts;
};

// The one mapping from a bet grid column to its stored width, used both for reading on opening and
// for writing on closing. Gives null without Config and for columns outside 2 to 12.
std::uint16_t* DetailWidthSetting(int col)
{
    // Has to come before the table, which takes the addresses of Config's members.
    if (!Config) return nullptr;
    // The index is the grid's column number, so the order must follow the headings of grdDetail;
    // the two nulls stand for columns 0 and 1.
    std::uint16_t* widths[13] = {nullptr,
                                 nullptr,
                                 &Config->ColShushiKanriDetailTime,
                                 &Config->ColShushiKanriDetailJomei,
                                 &Config->ColShushiKanriDetailRaceNo,
                                 &Config->ColShushiKanriDetailKaime,
                                 &Config->ColShushiKanriDetailTensu,
                                 &Config->ColShushiKanriDetailTanka,
                                 &Config->ColShushiKanriDetailKonyuKingaku,
                                 &Config->ColShushiKanriDetailTekichu,
                                 &Config->ColShushiKanriDetailHaraimodoshiKingaku,
                                 &Config->ColShushiKanriDetailHenkanKingaku,
                                 &Config->ColShushiKanriDetailBetShushi};
    return col >= 2 && col <= 12 ? widths[col] : nullptr;
}

// Leaves a grid with its heading row and one blank row, the same size ClearGrids goes back to.
void Headers(TAdvStringGrid* g, const QStringList& heads)
{
    g->SetColCount(static_cast<int>(heads.size()));
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetRowTexts(0, heads);
    for (int c = 0; c < heads.size(); ++c)
        g->SetCellAlignment(c, 0, Qt::AlignCenter);
}

} // namespace

TfrmShushiKanri::TfrmShushiKanri(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmShushiKanri"));
    setWindowTitle(QString::fromUtf8(Caption));
    // Closing frees the window, so nobody may keep using a pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    FLogic = std::make_unique<TShushiKanri>(GetReadStructure());
    TRunHooks hooks;
    hooks.yield = MakeYieldHook();
    FLogic->SetRunHooks(hooks);
    // The judged days are written back while the result shows; a failure is reported
    // once it is known, here on the window's thread.
    FLogic->SetWriteBackEnded([this] {
        // The queued call runs later in this object's own thread, whichever thread reported the
        // end, and Qt drops it if the window is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again at this point because the queued call runs some time after the
                // report; WaitWriteBack is called only if the writing is still reported as ended.
                if (FLogic->WriteBackEnded()) FLogic->WaitWriteBack();
            },
            Qt::QueuedConnection);
    });
    BuildWindow();
    FormCreate();
    frmShushiKanri = this;
}

TfrmShushiKanri::~TfrmShushiKanri()
{
    // Another window may have taken over the pointer since, and then it must stay.
    if (frmShushiKanri == this) frmShushiKanri = nullptr;
}

// Every widget gets a Qt parent, directly or through a layout, which frees it. The signals are
// connected last, so setting the first choices here calls no slot; FormCreate calls the needed
// ones itself.
void TfrmShushiKanri::BuildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    pnlKensaku = new QWidget(this);
    pnlKensaku->setObjectName(QStringLiteral("pnlKensaku"));
    auto* search = new QVBoxLayout(pnlKensaku);
    search->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto edit = [this](const char* name, int length, int width) {
        auto* e = new TRightEdit(pnlKensaku);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        e->setFixedWidth(width);
        return e;
    };
    auto label = [this](const QString& text) { return new QLabel(text, pnlKensaku); };
    edtYY1 = edit("edtYY1", 4, 44);
    edtMM1 = edit("edtMM1", 2, 28);
    edtDD1 = edit("edtDD1", 2, 28);
    edtYY2 = edit("edtYY2", 4, 44);
    edtMM2 = edit("edtMM2", 2, 28);
    edtDD2 = edit("edtDD2", 2, 28);
    chkKaisaiYMDRange = new QCheckBox(QStringLiteral("範囲指定"), pnlKensaku);
    chkKaisaiYMDRange->setObjectName(QStringLiteral("chkKaisaiYMDRange"));
    lblKara = label(QStringLiteral("～"));
    row->addWidget(label(QStringLiteral("レース日付：")));
    row->addWidget(edtYY1);
    row->addWidget(label(QStringLiteral("年")));
    row->addWidget(edtMM1);
    row->addWidget(label(QStringLiteral("月")));
    row->addWidget(edtDD1);
    row->addWidget(label(QStringLiteral("日")));
    row->addWidget(chkKaisaiYMDRange);
    row->addWidget(lblKara);
    QWidget* endParts[] = {edtYY2, label(QStringLiteral("年")), edtMM2, label(QStringLiteral("月")),
                           edtDD2, label(QStringLiteral("日"))};
    for (QWidget* w : endParts) {
        // The mark by which chkKaisaiYMDRangeClick finds the parts of the end date, including the
        // labels that no member points to.
        w->setProperty("hoofEndDate", true);
        row->addWidget(w);
    }
    lblKara->setProperty("hoofEndDate", true);

    rgrKensakuHoho = new QGroupBox(pnlKensaku);
    rgrKensakuHoho->setObjectName(QStringLiteral("rgrKensakuHoho"));
    auto* hoho = new QHBoxLayout(rgrKensakuHoho);
    hoho->setContentsMargins(4, 0, 4, 0);
    rbtHohoDate = new QRadioButton(QStringLiteral("日付"), rgrKensakuHoho);
    rbtHohoDetail = new QRadioButton(QStringLiteral("詳細"), rgrKensakuHoho);
    rbtHohoDate->setChecked(true);
    hoho->addWidget(rbtHohoDate);
    hoho->addWidget(rbtHohoDetail);
    row->addWidget(rgrKensakuHoho);
    btnKensaku = new QPushButton(QStringLiteral("検索"), pnlKensaku);
    btnKensaku->setObjectName(QStringLiteral("btnKensaku"));
    row->addWidget(btnKensaku);
    row->addStretch();
    search->addLayout(row);

    grpDetail = new QGroupBox(QStringLiteral("詳細検索条件"), pnlKensaku);
    grpDetail->setObjectName(QStringLiteral("grpDetail"));
    auto* detail = new QVBoxLayout(grpDetail);
    auto* boxes = new QHBoxLayout;
    cboTohyoArea = new QComboBox(grpDetail);
    cboTohyoArea->setObjectName(QStringLiteral("cboTohyoArea"));
    cboJomei = new QComboBox(grpDetail);
    cboJomei->setObjectName(QStringLiteral("cboJomei"));
    cboJomei->setMinimumWidth(90);
    boxes->addWidget(new QLabel(QStringLiteral("投票場所："), grpDetail));
    boxes->addWidget(cboTohyoArea);
    boxes->addWidget(new QLabel(QStringLiteral("場名："), grpDetail));
    boxes->addWidget(cboJomei);
    boxes->addStretch();
    detail->addLayout(boxes);
    rgrKakeshiki = new QGroupBox(QStringLiteral("賭式"), grpDetail);
    rgrKakeshiki->setObjectName(QStringLiteral("rgrKakeshiki"));
    grpKakeshiki = new QButtonGroup(this);
    auto* kake = new QHBoxLayout(rgrKakeshiki);
    const char* const kakeshiki[] = {"すべて", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
    for (int i = 0; i < 9; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kakeshiki[i]), rgrKakeshiki);
        // The id is the position in the list and goes to the search as the bet type: 0 is "すべて", 4
        // is "馬連", 8 is "３連単". Reordering the list would change what is searched for.
        grpKakeshiki->addButton(r, i);
        kake->addWidget(r);
    }
    grpKakeshiki->button(0)->setChecked(true);
    detail->addWidget(rgrKakeshiki);
    search->addWidget(grpDetail);
    outer->addWidget(pnlKensaku);

    pnlRace = new QWidget(this);
    auto* race = new QVBoxLayout(pnlRace);
    race->setContentsMargins(0, 0, 0, 0);
    race->addWidget(new QLabel(QStringLiteral("レース毎："), pnlRace));
    grdRace = new TAdvStringGrid(pnlRace);
    grdRace->setObjectName(QStringLiteral("grdRace"));
    race->addWidget(grdRace);
    auto* detailPanel = new QWidget(this);
    auto* dl = new QVBoxLayout(detailPanel);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("詳細："), detailPanel));
    grdDetail = new TAdvStringGrid(detailPanel);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    dl->addWidget(grdDetail);
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(pnlRace);
    splitter->addWidget(detailPanel);
    // The lower panel takes the extra height when the window grows, while the race list keeps its
    // own.
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter, 1);

    outer->addWidget(new QLabel(QStringLiteral("総合計："), this));
    auto* bottom = new QHBoxLayout;
    grdGokei = new TAdvStringGrid(this);
    grdGokei->setObjectName(QStringLiteral("grdGokei"));
    grdGokei->setFixedHeight(52);
    bottom->addWidget(grdGokei, 1);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnClose, 0, Qt::AlignBottom);
    outer->addLayout(bottom);

    // The order must match the column numbers in TRaceRows::Text.
    Headers(grdRace, {"", "日付", "場名", "R", "投票数", "合計点数", "合計購入金額", "的中", "合計払戻金額",
                      "合計返還金額", "合計投票収支"});
    grdRace->SetFixedCols(1);
    grdRace->SetColWidths(0, 12);
    grdRace->SetRowSelect(true);
    // A clicked row is looked up in RaceWork by its position, so the rows must stay in the
    // result's order.
    grdRace->SetSortOnHeaderClick(false);
    for (int c : {2, 3, 7})
        grdRace->SetColAlignment(c, Qt::AlignCenter);
    for (int c : {4, 5, 6, 8, 9, 10})
        grdRace->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdRace->SetColAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);

    // The five columns without a heading hold the raw bet type, method and three legs. They serve
    // as sort keys for SortDetail, and FormCreate gives them no width.
    Headers(grdDetail, {"", "番号", "時刻", "場名", "R", "買い目", "点数", "単価", "購入金額", "的中", "払戻金額",
                        "返還金額", "投票収支", "", "", "", "", ""});
    grdDetail->SetFixedCols(1);
    grdDetail->SetColWidths(0, 12);
    // Right alignment goes to all columns first, and the lines below then override it for some;
    // the order matters.
    for (int c = 1; c <= 17; ++c)
        grdDetail->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int c : {1, 2, 3, 4, 9})
        grdDetail->SetColAlignment(c, Qt::AlignCenter);
    grdDetail->SetColAlignment(5, Qt::AlignLeft | Qt::AlignVCenter);
    // The shown text of a bet is no useful sort key, so a click on this heading is answered by
    // grdDetailClickSort instead.
    grdDetail->SetColSortFormat(5, TSortFormat::None);
    // The bet type is compared as a number, the method and the legs as text.
    for (int c = 13; c <= 17; ++c)
        grdDetail->SetColSortFormat(c, c == 13 ? TSortFormat::Numeric : TSortFormat::Alphabetic);

    // ShowRaceGrid fills the single row below in this order.
    Headers(grdGokei,
            {"レース数", "購入金額", "返還金額", "正味購入金額", "払戻金額", "収支", "レース的中率", "回収率"});
    grdGokei->SetSortOnHeaderClick(false);
    for (int c = 0; c < 8; ++c)
        grdGokei->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

    connect(btnKensaku, &QPushButton::clicked, this, &TfrmShushiKanri::btnKensakuClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmShushiKanri::btnCloseClick);
    // One button of the exclusive pair is enough: choosing either one toggles it, and the slot
    // runs once per change.
    connect(rbtHohoDate, &QRadioButton::toggled, this, &TfrmShushiKanri::rgrKensakuHohoClick);
    connect(chkKaisaiYMDRange, &QCheckBox::toggled, this, &TfrmShushiKanri::chkKaisaiYMDRangeClick);
    connect(cboTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmShushiKanri::cboTohyoAreaChange);
    connect(grdRace, &TAdvStringGrid::cellClicked, this, &TfrmShushiKanri::grdRaceClickCell);
    connect(grdDetail, &TAdvStringGrid::cellClicked, this, &TfrmShushiKanri::grdDetailClickSort);
    // The first size is the race list's height. It is taken down only when the bar moves, so
    // setSizes in FormCreate leaves FRaceHeight at -1.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { FRaceHeight = splitter->sizes().front(); });
    resize(971, 579);
}

void TfrmShushiKanri::FormCreate()
{
    FLogic->ClearCache();
    ClearGrids();
    // Column 1, the receipt number, is filled but hidden like the sort keys.
    for (int c : {1, 13, 14, 15, 16, 17})
        grdDetail->SetColWidths(c, 0);
    // A stored width of 0 counts as none, so column 5 saved at 0 opens at its design width of 200
    // again.
    for (int c = 2; c <= 12; ++c) {
        const std::uint16_t* w = DetailWidthSetting(c);
        grdDetail->SetColWidths(c, w && *w > 0 ? *w : DetailWidths[c]);
    }
    const int raceHeight =
        Config && Config->ShushiKanriRaceHeight > 0 ? Config->ShushiKanriRaceHeight : DefaultRaceHeight;
    // Qt fits the two sizes to the height there really is, so the 300 is only a starting share for
    // the bets.
    splitter->setSizes({raceHeight, 300});

    const QDate today = QDate::currentDate();
    edtYY1->setText(QString::number(today.year()));
    edtMM1->setText(QString::number(today.month()));
    edtDD1->setText(QString::number(today.day()));
    // No signal has announced the first states, so both slots are called by hand to set the
    // panel's height and hide the end date.
    rgrKensakuHohoClick();
    chkKaisaiYMDRangeClick();

    // The frame keeps the saved size no smaller than this design size.
    if (Config && Config->FormShushiKanriHeight > 0 && Config->FormShushiKanriWidth > 0)
        resize(Config->FormShushiKanriWidth, Config->FormShushiKanriHeight);

    // The re-filing comes before the sort of the same folder at the end of this method; its result
    // is not used here.
    Patch060105();
    // Adding the first item would select it and fire cboTohyoAreaChange. With the signals blocked
    // the course list is filled just once, by the call below.
    cboTohyoArea->blockSignals(true);
    cboTohyoArea->addItems({QString(), QStringLiteral("中央"), QStringLiteral("地方")});
    cboTohyoArea->blockSignals(false);
    FillJomeiBox();
    SortTohyoLog(TohyoLogFolder());
}

int TfrmShushiKanri::Patch060105()
{
    return PatchTohyoLog060105(TohyoLogFolder());
}

// Gives the MDI frame around this widget, or the widget itself when it stands alone. Being
// maximized or minimized is a state of the frame, so closeEvent has to ask there.
QWidget* TfrmShushiKanri::Frame() const
{
    auto* child = qobject_cast<QMdiSubWindow*>(parentWidget());
    return child ? static_cast<QWidget*>(child) : const_cast<TfrmShushiKanri*>(this);
}

bool TfrmShushiKanri::event(QEvent* e)
{
    // Passes a null handler for keys 1 to 11 each time the window becomes active, so bindings made
    // for another window do not stay in force here.
    if (e->type() == QEvent::WindowActivate) {
        if (TFrameServices* s = GetFrameServices())
            for (int n = 1; n <= 11; ++n)
                s->BindFunctionKey(n, nullptr);
    }
    return QWidget::event(e);
}

void TfrmShushiKanri::closeEvent(QCloseEvent* e)
{
    // FSaved lets the settings be stored once only, however many close events arrive.
    if (!FSaved && Config) {
        FSaved = true;
        QWidget* frame = Frame();
        const bool maximized = frame->isMaximized();
        // Only a normal window's size is stored; the size of a maximized or minimized one would be
        // useless for the next opening.
        if (!maximized && !frame->isMinimized()) {
            const QSize size = ChildFormSize(this);
            Config->FormShushiKanriHeight = size.height();
            Config->FormShushiKanriWidth = size.width();
        }
        Config->ChildFormMaximize = maximized;
        for (int c = 2; c <= 12; ++c)
            if (std::uint16_t* w = DetailWidthSetting(c)) *w = static_cast<std::uint16_t>(grdDetail->ColWidths(c));
        // A height below 0 means the bar was never dragged, and the stored value stays as it was.
        if (FRaceHeight >= 0) Config->ShushiKanriRaceHeight = static_cast<std::uint16_t>(FRaceHeight);
        if (ErrorLog) ErrorLog->WriteTagged(Caption, "終了");
    }
    QWidget::closeEvent(e);
}

void TfrmShushiKanri::btnCloseClick()
{
    // The frame is closed where there is one; it passes the close on to this widget, whose
    // closeEvent stores the settings.
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget()))
        child->close();
    else
        close();
}

void TfrmShushiKanri::rgrKensakuHohoClick()
{
    const bool detail = rbtHohoDetail->isChecked();
    grpDetail->setVisible(detail);
    pnlKensaku->setFixedHeight(detail ? PanelDetail : PanelDate);
}

void TfrmShushiKanri::chkKaisaiYMDRangeClick()
{
    const bool range = chkKaisaiYMDRange->isChecked();
    // The search covers all descendants of the panel, so labels and edits are shown or hidden
    // together.
    for (QWidget* w : pnlKensaku->findChildren<QWidget*>())
        if (w->property("hoofEndDate").toBool()) w->setVisible(range);
}

void TfrmShushiKanri::cboTohyoAreaChange()
{
    FillJomeiBox();
}

// Keeps JomeiCodes and the combo box in step: item i shows the name of JomeiCodes[i], and the
// search turns the chosen index back into a code. Changing the area therefore resets the choice to
// the first item.
void TfrmShushiKanri::FillJomeiBox()
{
    JomeiCodes = JomeiCodesOf(cboTohyoArea->currentText().toStdString());
    cboJomei->clear();
    for (const std::string& code : JomeiCodes)
        cboJomei->addItem(code.empty() ? QString() : CourseName(code));
    cboJomei->setCurrentIndex(0);
}

// Returns 0 when the logic accepts the dates. Otherwise it shows the logic's message, puts the
// cursor into the field at fault and returns -900, on which the search stops.
int TfrmShushiKanri::CheckKensakuDate()
{
    TKensakuDateInput in;
    in.YY1 = edtYY1->text().toStdString();
    in.MM1 = edtMM1->text().toStdString();
    in.DD1 = edtDD1->text().toStdString();
    in.Range = chkKaisaiYMDRange->isChecked();
    in.YY2 = edtYY2->text().toStdString();
    in.MM2 = edtMM2->text().toStdString();
    in.DD2 = edtDD2->text().toStdString();
    TKensakuDateError error;
    if (FLogic->CheckKensakuDate(in, error) == 0) return 0;
    ShowWarningBox(Q(error.Message), this);
    // error.Edit is an index into this list, so the order is part of the agreement with the logic:
    // 0 is the start year, 4 the end month.
    TRightEdit* edits[] = {edtYY1, edtMM1, edtDD1, edtYY2, edtMM2, edtDD2};
    edits[error.Edit]->setFocus();
    return -900;
}

void TfrmShushiKanri::ClearGrids()
{
    for (TAdvStringGrid* g : {grdRace, grdDetail, grdGokei}) {
        g->SetRowCount(2);
        g->ClearNormalCells();
    }
}

void TfrmShushiKanri::btnKensakuClick()
{
    if (ErrorLog) ErrorLog->WriteTagged(Caption, "「検索」ボタン");
    SortTohyoLog(TohyoLogFolder());
    // The old rows and the old result go before the dates are checked, so a rejected date leaves
    // empty grids, not those of the last search.
    ClearGrids();
    FLogic->ClearResult();
    // A second click while the search is running must not start another one inside it.
    btnKensaku->setEnabled(false);
    // The destructor enables the button again on every way out, the early returns included.
    struct TRestore
    {
        QPushButton* Button;
        ~TRestore() { Button->setEnabled(true); }
    } restore{btnKensaku};
    THourGlassCursor hourglass;
    if (CheckKensakuDate() != 0) return;

    TShushiFilter filter;
    filter.Detail = rbtHohoDetail->isChecked();
    filter.Area = cboTohyoArea->currentText().toStdString();
    const int jomei = cboJomei->currentIndex();
    // Item 0 sets no course, and the upper check keeps the index inside JomeiCodes.
    if (jomei > 0 && jomei < static_cast<int>(JomeiCodes.size())) filter.JomeiCode = JomeiCodes[jomei];
    // Both 0 for "すべて" and Qt's -1 for no checked button become 0.
    filter.BetType = grpKakeshiki->checkedId() > 0 ? grpKakeshiki->checkedId() : 0;

    // Declared outside the block, so that the work guard has ended before a message box or the
    // result is shown.
    int r;
    {
        // Reading judges the history and writes the judged days back: a close meanwhile
        // waits for that, and the user is told.
        TWindowWork work(this, QStringLiteral("投票履歴を読み込んでいます。終わってから閉じます。"));
        r = FLogic->Search(filter);
        // The user asked to close during the reading, so neither a message nor the result is
        // shown.
        if (work.CloseAsked()) return;
    }
    // -903 and -902 each have a message of their own; any other code but 0 leaves the grids empty
    // without one.
    if (r == -903) {
        ShowInformationBox(QStringLiteral("払戻ファイルがありません"), this);
    } else if (r == -902) {
        ShowInformationBox(QStringLiteral("該当する投票履歴データがありません"), this);
    } else if (r == 0) {
        ShowRaceGrid();
    }
}

void TfrmShushiKanri::ShowRaceGrid()
{
    const TShushiKanri& l = *FLogic;
    if (l.RaceWork.empty()) {
        grdRace->SetRowCount(2);
        grdRace->ClearNormalCells();
    } else {
        // Hands over a copy of the races, and their texts are made only when the grid asks for
        // them.
        grdRace->SetRowSource(std::make_shared<TRaceRows>(l.RaceWork, l.Texts()), static_cast<int>(l.RaceWork.size()));
    }
    // The first race's bets show at once, without a click.
    if (!l.RaceWork.empty()) {
        const _RaceBetInfo& first = l.RaceWork.front();
        ShowRaceDetail(first.KaisaiDate, first.JyoCode, first.RaceNo);
    }
    if (l.RaceCount > 0) {
        // With 10,000 staked, 1,000 refunded and 12,000 paid out, the net stake is 9,000 and the
        // balance 3,000. The return rate is made from 13,000 and the full 10,000, not from the net
        // stake. The hit rate is taken over NetRaceCount, which is not the race count in the first
        // column.
        grdGokei->SetRowTexts(1, {Money(l.RaceCount), Money(l.KonyuTotal), Money(l.HenkanTotal),
                                  Money(l.KonyuTotal - l.HenkanTotal), Money(l.HaraimodoshiTotal),
                                  Money(l.HaraimodoshiTotal + l.HenkanTotal - l.KonyuTotal),
                                  Q(FormatRate(l.TekichuRaceCount, l.NetRaceCount)),
                                  Q(FormatRate(l.HaraimodoshiTotal + l.HenkanTotal, l.KonyuTotal))});
    }
}

void TfrmShushiKanri::ShowRaceDetail(std::string_view date, std::string_view jyo, int raceNo)
{
    // The key is built by the same RaceKey as the bets' own, so the two can be compared as text.
    _DetailBetInfo probe;
    probe.KaisaiDate = date;
    probe.JyoCode = jyo;
    probe.RaceNo = raceNo;
    const std::string key = probe.RaceKey();
    std::vector<const _DetailBetInfo*> rows;
    for (const _DetailBetInfo& d : FLogic->DetailWork) {
        const std::string k = d.RaceKey();
        // Stopping here relies on DetailWork being in ascending order of RaceKey; in any other
        // order bets would be missing from the grid.
        if (k > key) break;
        // Only pointers are collected, so DetailWork must not change until the rows are filled.
        if (k == key) rows.push_back(&d);
    }
    grdDetail->BeginUpdate();
    // One row more than the bets, for the heading, and at least 2: five bets need 6 rows, none
    // still leaves a blank one.
    grdDetail->SetRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
    grdDetail->ClearNormalCells();
    int row = 1;
    for (const _DetailBetInfo* d : rows) {
        // A bet whose Hantei is not 1 gets no mark. With 1, any payout gives "○" and none gives
        // "×", whatever was refunded.
        const QString mark =
            d->Hantei != 1 ? QString() : (d->HaraimodoshiKingaku > 0 ? QStringLiteral("○") : QStringLiteral("×"));
        // The values follow the heading order, and the last five are the raw sort keys.
        grdDetail->SetRowTexts(
            row++, {QString(), Q(d->UkeNo), Q(d->TohyoTime), CourseName(d->JyoCode), QString::number(d->RaceNo),
                    Q(MakeKaimeText(d->BetType, d->Hoho, d->Multi, d->Kaime(0), d->Kaime(1), d->Kaime(2))),
                    Money(d->Tensu), Money(d->Tanka), Money(d->KonyuKingaku), mark, Money(d->HaraimodoshiKingaku),
                    Money(d->HenkanKingaku), Money(d->HaraimodoshiKingaku + d->HenkanKingaku - d->KonyuKingaku),
                    QString::number(d->BetType), Q(d->Hoho), Q(d->Kaime(0)), Q(d->Kaime(1)), Q(d->Kaime(2))});
    }
    grdDetail->EndUpdate();
    SortDetail();
}

// Runs after each filling and on a click on the "買い目" heading. The flag beside each column number
// is true for ascending.
void TfrmShushiKanri::SortDetail()
{
    // Bet type and method ascending, then the legs' numbers in ascending order (a leg
    // marking a lower number sorts higher as text).
    grdDetail->SortByColumns({{13, true}, {14, true}, {15, false}, {16, false}, {17, false}});
}

void TfrmShushiKanri::grdRaceClickCell(int col, int row)
{
    (void)col;
    // Skips the heading and the blank row of an empty grid. Grid row 1 is RaceWork[0], so with
    // three races rows 1 to 3 pass.
    if (row < 1 || row > static_cast<int>(FLogic->RaceWork.size())) return;
    const _RaceBetInfo& r = FLogic->RaceWork[row - 1];
    ShowRaceDetail(r.KaisaiDate, r.JyoCode, r.RaceNo);
}

void TfrmShushiKanri::grdDetailClickSort(int col, int row)
{
    // Only the heading of the bet column is handled here; clicks elsewhere are left to the grid.
    if (row == 0 && col == 5) SortDetail();
}
