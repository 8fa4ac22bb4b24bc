/*
 * Shows the profile of one jockey, trainer, owner or breeder on two pages, "中央" and "地方". A
 * subclass constructor builds both pages empty with one BuildPage and passes them to AddPages.
 * LoadProfile then reads each page from the store, fills it through ShowPage and hides the tab of
 * a page that was not read. The controls sit in the structs JRA and NAR, where a pointer left null
 * marks a control that the kind or page does not have. The base keeps the window size in Config
 * from one opening to the next.
 */
#include "people/FormPersonInfo.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitSjis.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

namespace
{
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Without a name the label gets no object name, which is how the fixed captions are made.
QLabel* Label(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QLabel* BlueTitle(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #0000ff;"));
    return l;
}

// The read-only grids that read as text: no borders, button-face colours. They take the
// keyboard as a list the user reads, so keys scroll what the window cuts off.
TAdvStringGrid* LabelGrid(QWidget* parent, const QString& name, int rows, int cols, int rowHeight,
                          std::initializer_list<int> widths)
{
    // The number of rows is settled here, since the fill methods write cells but never resize.
    // Widths apply from column 0 on, and a column beyond the list keeps the default: four columns
    // with {120, 450, 90} leave column 3 as it is.
    auto* g = new TAdvStringGrid(parent);
    g->setObjectName(name);
    g->SetColCount(cols);
    g->SetRowCount(rows);
    g->SetFixedRows(0);
    g->SetDefaultRowHeight(rowHeight);
    for (int r = 0; r < rows; ++r)
        g->SetRowHeights(r, rowHeight);
    int c = 0;
    for (int w : widths)
        g->SetColWidths(c++, w);
    // There is no header row, so row 0 is data already, and the rows are to keep the order in
    // which they are filled.
    g->SetSortOnHeaderClick(false);
    g->setShowGrid(false);
    g->setFrameShape(QFrame::NoFrame);
    // Read as text: no cell is shown selected; only the keyboard's cell is framed.
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFont(QFont(QStringLiteral("ＭＳ ゴシック")));
    // Cells take the button colour so that they blend into the form. The disabled colours repeat
    // the active ones, so a disabled grid does not turn grey.
    QPalette p = g->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Button));
    g->setPalette(p);
    // Suits a caption in column 0 and figures in column 1; the owner profile sets its own
    // alignment afterwards.
    g->SetColAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    g->SetColAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return g;
}

// Writes two cells per row. Clearing comes first, so that a shorter list leaves nothing of the
// previous profile below it. The rows must fit the count given to LabelGrid.
void FillLabelGrid(TAdvStringGrid* grid, const std::vector<TLabelRow>& rows)
{
    grid->BeginUpdate();
    grid->ClearNormalCells();
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 2; ++c)
            grid->SetCells(c, static_cast<int>(r), Q(rows[r][static_cast<std::size_t>(c)]));
    grid->EndUpdate();
}

void LogFill(const std::exception& e, const char* process)
{
    // ErrorLog can be null, and then nothing is written.
    if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, process, e.what(), std::string());
}

} // namespace

// ---------------------------------------------------------------------------------------

TfrmProfileBase::TfrmProfileBase(const char* name, const char* caption, std::int32_t TConfig::*width,
                                 std::int32_t TConfig::*height, int defaultWidth, int defaultHeight, QWidget* parent)
    : QWidget(parent), FWidth(width), FHeight(height), FDesignSize(defaultWidth, defaultHeight)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(QString::fromUtf8(caption));
    // The size comes through pointers to TConfig members, so each kind of profile keeps its own.
    // Without a Config the default size applies.
    resize(Config ? Config->*width : defaultWidth, Config ? Config->*height : defaultHeight);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &TfrmProfileBase::btnCloseClick);
}

// Kept apart from the constructor because the pages are built by the subclass, whose members do
// not exist yet while the base is constructed. The order is fixed: "中央" is tab 0 and "地方" tab 1,
// the numbers both LoadProfile methods use. The pages come without a parent and belong to
// PageControl from here on.
void TfrmProfileBase::AddPages(QWidget* jra, QWidget* nar, int designPage)
{
    auto* root = new QVBoxLayout(this);
    PageControl->addTab(jra, QStringLiteral("中央"));
    PageControl->addTab(nar, QStringLiteral("地方"));
    PageControl->setCurrentIndex(designPage);
    root->addWidget(PageControl, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
}

void TfrmProfileBase::ShowProfile()
{
    TChildFormPlacement placement = KeptChildPlacement(FWidth, FHeight);
    // The default size goes along next to the kept one, so the placement knows both.
    placement.Design = FDesignSize;
    OpenChildForm(this, placement);
}

bool TfrmProfileBase::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) InitFunctionKeys();
    return QWidget::event(e);
}

void TfrmProfileBase::closeEvent(QCloseEvent* event)
{
    // A maximized window leaves the kept size alone, so the next opening returns to the last
    // normal size.
    if (Config && !ChildFormMaximized(this)) {
        const QSize size = ChildFormSize(this);
        Config->*FWidth = size.width();
        Config->*FHeight = size.height();
    }
    event->accept();
}

void TfrmProfileBase::btnCloseClick()
{
    // Closes the MDI frame together with the profile when there is one.
    if (auto* child = parentWidget(); child && child->inherits("QMdiSubWindow"))
        child->close();
    else
        close();
}

// ---------------------------------------------------------------------------------------
// Jockeys and trainers

TfrmPersonInfo::TfrmPersonInfo(const TKisyuInfoKind& kind, const char* name, const char* caption,
                               std::int32_t TConfig::*width, std::int32_t TConfig::*height, QWidget* parent)
    : TfrmProfileBase(name, caption, width, height, 900, 900, parent), FKind(kind)
{
    // The least width of the design; the least height is the layout's (see the horse
    // profile).
    setMinimumWidth(654);
    // BuildPage reads FKind, which the initializer list has set by now. "地方" is in front at first,
    // until LoadProfile picks a tab.
    BuildPage(JRA, false);
    BuildPage(NAR, true);
    AddPages(JRA.Page, NAR.Page, 1);
}

// Builds either page from the same code. Object names differ only in the prefix, as in lblJRABirth
// and lblNARBirth; apart from that, the local page has a longer racecourse grid inside a scroll
// box.
void TfrmPersonInfo::BuildPage(TKisyuInfoControls& c, bool local)
{
    const QString p = local ? QStringLiteral("NAR") : QStringLiteral("JRA");
    c.Page = new QWidget;
    auto* box = new QVBoxLayout(c.Page);
    auto* head = new QGridLayout;
    c.NameKana = Label(c.Page, QStringLiteral("lbl%1NameKana").arg(p));
    c.NameKanji = Label(c.Page, QStringLiteral("lbl%1NameKanji").arg(p));
    QFont bold = c.NameKanji->font();
    bold.setBold(true);
    c.NameKanji->setFont(bold);
    head->addWidget(c.NameKana, 0, 0, 1, 2);
    head->addWidget(c.NameKanji, 1, 0, 1, 2);
    c.Birth = Label(c.Page, QStringLiteral("lbl%1Birth").arg(p));
    c.IssueYear = Label(c.Page, QStringLiteral("lbl%1IssueYear").arg(p));
    c.Syozoku = Label(c.Page, QStringLiteral("lbl%1Syozoku").arg(p));
    c.MakeDate = Label(c.Page, QStringLiteral("lbl%1MakeDate").arg(p));
    head->addWidget(BlueTitle(c.Page, QStringLiteral("生年月日")), 2, 0);
    head->addWidget(c.Birth, 2, 1);
    head->addWidget(BlueTitle(c.Page, QStringLiteral("初免許年")), 3, 0);
    head->addWidget(c.IssueYear, 3, 1);
    head->addWidget(BlueTitle(c.Page, QStringLiteral("所属")), 2, 2);
    head->addWidget(c.Syozoku, 2, 3);
    head->addWidget(BlueTitle(c.Page, QStringLiteral("データ作成日")), 3, 2);
    head->addWidget(c.MakeDate, 3, 3);
    // Only jockeys get this label. For trainers the pointer has to stay null, as ShowPage tests it
    // before writing.
    if (FKind.Jockey) {
        c.Sikaku = Label(c.Page, QStringLiteral("lbl%1Sikaku").arg(p));
        head->addWidget(c.Sikaku, 1, 2);
    }
    head->setColumnStretch(3, 1);
    box->addLayout(head);

    auto* totals = new QGridLayout;
    const QString title = QStringLiteral("１着-２着-３着- 着外/ 合計(　勝率/連対率/複勝率)");
    totals->addWidget(Label(c.Page, QStringLiteral("lbl%1ChakuKaisuHonnenTitle").arg(p), title), 0, 1);
    totals->addWidget(Label(c.Page, QString(), QStringLiteral("平地")), 1, 0);
    totals->addWidget(Label(c.Page, QString(), QStringLiteral("障害")), 2, 0);
    c.HeichiRuikei = Label(c.Page, QStringLiteral("lbl%1ChakuKaisuHeichiRuikei").arg(p));
    c.SyogaiRuikei = Label(c.Page, QStringLiteral("lbl%1ChakuKaisuSyogaiRuikei").arg(p));
    QFont mono(QStringLiteral("ＭＳ ゴシック"));
    // If the named font is missing, the hint asks for another fixed-width one, so the figures of
    // both rows still line up.
    mono.setStyleHint(QFont::Monospace);
    for (QLabel* l : {c.HeichiRuikei, c.SyogaiRuikei}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFont(mono);
    }
    totals->addWidget(c.HeichiRuikei, 1, 1);
    totals->addWidget(c.SyogaiRuikei, 2, 1);
    box->addLayout(totals);

    auto* years = new QHBoxLayout;
    // Builds the column of one year and stores the new controls through the references, so one
    // body serves both years. The word in "which" goes into the object names, as in
    // grdJRAChakuKaisuHonnenJyo.
    auto year = [&](QLabel*& heading, TAdvStringGrid*& jyo, TAdvStringGrid*& kyori, const char* which,
                    const QString& design) {
        auto* col = new QVBoxLayout;
        heading = Label(c.Page, QStringLiteral("lbl%1ChakuKaisu%2Seiseki").arg(p, QLatin1String(which)), design);
        col->addWidget(heading);
        col->addWidget(Label(c.Page, QStringLiteral("lbl%1ChakuKaisu%2Title").arg(p, QLatin1String(which)), title));
        // The central page has 13 rows, 195 pixels at 15 each; the local page has 35 rows, 525
        // pixels, and so gets the scroll box below.
        jyo = LabelGrid(c.Page, QStringLiteral("grd%1ChakuKaisu%2Jyo").arg(p, QLatin1String(which)), local ? 35 : 13, 2,
                        15, {60, 350});
        kyori = LabelGrid(c.Page, QStringLiteral("grd%1ChakuKaisu%2Kyori").arg(p, QLatin1String(which)), 6, 2, 15,
                          {60, 350});
        if (local) {
            auto* scroll = new QScrollArea(c.Page);
            // The grid in it takes the keyboard and scrolls itself: the box is no stop of its own.
            scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setWidget(jyo);
            scroll->setWidgetResizable(true);
            col->addWidget(scroll, 1);
        } else {
            col->addWidget(jyo, 1);
        }
        // The distances take no more than their six rows (and their rounding in a larger
        // font): the rest of the height is the racecourses'.
        kyori->setMaximumHeight(6 * 15 + 3);
        col->addWidget(kyori);
        years->addLayout(col);
    };
    // Both calls use the locals title, p and local by reference, so they must stay inside this
    // method.
    year(c.HonnenSeiseki, c.HonnenJyo, c.HonnenKyori, "Honnen", QStringLiteral("本年成績"));
    year(c.ZennenSeiseki, c.ZennenJyo, c.ZennenKyori, "Zennen", QStringLiteral("前年成績"));
    box->addLayout(years, 1);
}

void TfrmPersonInfo::ShowPage(TKisyuInfoControls& c, const TKisyuInfoPage& page)
{
    c.NameKana->setText(Q(page.NameKana));
    c.NameKanji->setText(Q(page.NameKanji));
    c.Birth->setText(Q(page.Birth));
    c.IssueYear->setText(Q(page.IssueYear));
    c.Syozoku->setText(Q(page.Syozoku));
    c.MakeDate->setText(Q(page.MakeDate));
    // Null for trainers, whose pages have no such label.
    if (c.Sikaku) c.Sikaku->setText(Q(page.Sikaku));
    c.HeichiRuikei->setText(Q(page.HeichiRuikei));
    c.SyogaiRuikei->setText(Q(page.SyogaiRuikei));
    c.HonnenSeiseki->setText(Q(page.HonnenHeading));
    c.ZennenSeiseki->setText(Q(page.ZennenHeading));
    FillLabelGrid(c.HonnenJyo, page.HonnenJyo);
    FillLabelGrid(c.ZennenJyo, page.ZennenJyo);
    FillLabelGrid(c.HonnenKyori, page.HonnenKyori);
    FillLabelGrid(c.ZennenKyori, page.ZennenKyori);
}

// Reads the two pages independently, so a failure of one does not keep the other from showing.
// Only a result of 0 shows a page: without a store r stays -902, and after an exception it is
// -999. When both are read, the window title is the local page's, which comes last.
bool TfrmPersonInfo::LoadProfile(const std::string& code, int tab)
{
    TReadStructure* rs = GetReadStructure();
    const auto today = PersonText::Today();
    for (bool local : {false, true}) {
        TKisyuInfoPage page;
        int r = -902;
        if (rs) {
            try {
                r = LoadKisyuInfoPage(FKind, *rs, code, local, today, page);
            } catch (const std::exception& e) {
                LogFill(e, FKind.Jockey ? "TfrmKisyuInfo.LoadProfile" : "TfrmChokyosiInfo.LoadProfile");
                r = -999;
            }
        }
        // The tab is hidden and not removed, so 0 and 1 remain the right numbers for the next
        // load.
        PageControl->setTabVisible(local ? 1 : 0, r == 0);
        // A page that was not read keeps its earlier texts, out of sight behind the hidden tab.
        if (r != 0) continue;
        ShowPage(local ? NAR : JRA, page);
        setWindowTitle(Q(page.Caption));
    }
    // Comes after the tabs were shown or hidden, because QTabWidget moves to another tab when the
    // current one is hidden. Any other value of tab leaves the choice as it stands.
    if (tab == 0 || tab == 1) PageControl->setCurrentIndex(tab);
    return true;
}


// ---------------------------------------------------------------------------------------
// Owners and breeders

TfrmOwnerInfo::TfrmOwnerInfo(const TBanusiInfoKind& kind, const char* name, const char* caption,
                             std::int32_t TConfig::*width, std::int32_t TConfig::*height, QWidget* parent)
    : TfrmProfileBase(name, caption, width, height, 727, kind.Owner ? 405 : 398, parent), FKind(kind)
{
    // Both pages exist from the start, even for someone known on just one of them; LoadProfile
    // decides which tabs are seen.
    BuildPage(JRA, false);
    BuildPage(NAR, true);
    AddPages(JRA.Page, NAR.Page, 0);
}

// The same scheme as for jockeys and trainers, with the prefix telling the pages apart. The
// address and the 勝負服 parts depend on the kind, and their pointers have to stay null where they
// are not made.
void TfrmOwnerInfo::BuildPage(TBanusiInfoControls& c, bool local)
{
    const QString p = local ? QStringLiteral("NAR") : QStringLiteral("JRA");
    c.Page = new QWidget;
    auto* box = new QVBoxLayout(c.Page);
    auto* head = new QGridLayout;
    c.NameKana = Label(c.Page, QStringLiteral("lbl%1NameKana").arg(p));
    c.NameCo = Label(c.Page, QStringLiteral("lbl%1Name_Co").arg(p));
    QFont bold = c.NameCo->font();
    bold.setBold(true);
    c.NameCo->setFont(bold);
    c.NameEng = Label(c.Page, QStringLiteral("lbl%1NameEng").arg(p));
    c.CodeTitle = Label(c.Page, QStringLiteral("lbl%1CodeTitle").arg(p), QString::fromUtf8(FKind.CodeTitle));
    c.Code = Label(c.Page, QStringLiteral("lbl%1Code").arg(p));
    c.MakeDate = Label(c.Page, QStringLiteral("lbl%1MakeDate").arg(p));
    head->addWidget(c.NameKana, 0, 0, 1, 3);
    head->addWidget(c.NameCo, 1, 0, 1, 3);
    head->addWidget(c.NameEng, 2, 0, 1, 3);
    head->addWidget(c.CodeTitle, 3, 0);
    head->addWidget(c.Code, 3, 1);
    head->addWidget(BlueTitle(c.Page, QStringLiteral("データ作成日")), 4, 0);
    head->addWidget(c.MakeDate, 4, 1);
    // A kind whose address has the width 0 gets no address label, and ShowPage then skips it.
    if (FKind.Address.Width) {
        c.Syozai = Label(c.Page, QStringLiteral("lbl%1Syozai").arg(p));
        head->addWidget(c.Syozai, 5, 0, 1, 2);
    }
    if (FKind.Owner) {
        // The local page has two slots, numbered 1 and 2 in the object names, and the central page
        // one without a number: imgNARShobuFuku1, imgNARShobuFuku2 and imgJRAShobuFuku. Slot i
        // covers the rows 2i and 2i + 1 of the head, so slot 1 sits in rows 2 and 3.
        for (int i = 0; i < (local ? 2 : 1); ++i) {
            const QString suffix = local ? QString::number(i + 1) : QString();
            c.ShobuFukuImage[i] = Label(c.Page, QStringLiteral("img%1ShobuFuku%2").arg(p, suffix));
            c.ShobuFukuImage[i]->setFixedSize(50, 50);
            // The picture is stretched to the 50 by 50 box whatever size the bitmap has.
            c.ShobuFukuImage[i]->setScaledContents(true);
            c.ShobuFuku[i] = Label(c.Page, QStringLiteral("lbl%1ShobuFuku%2").arg(p, suffix),
                                   local ? QString() : QStringLiteral("勝負服"));
            head->addWidget(c.ShobuFukuImage[i], i * 2, 3, 2, 1);
            head->addWidget(c.ShobuFuku[i], i * 2, 4, 2, 1);
        }
    }
    head->setColumnStretch(4, 1);
    box->addLayout(head);
    // Five rows of 20 pixels on the local page, three of 30 on the central one. ShowPage fills the
    // first three columns.
    c.ChakuKaisu = LabelGrid(c.Page, QStringLiteral("grd%1ChakuKaisu").arg(p), local ? 5 : 3, 4, local ? 20 : 30,
                             {120, 450, 90});
    // LabelGrid has right-aligned column 1, but here it is the wide one and reads from the left.
    c.ChakuKaisu->SetColAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    c.ChakuKaisu->SetColAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(c.ChakuKaisu, 1);
    if (local) box->addWidget(Label(c.Page, QString(), QStringLiteral("※地方の全成績は2005年1月1日以降の成績です。")));
}

void TfrmOwnerInfo::ShowPage(TBanusiInfoControls& c, const TBanusiInfoPage& page,
                             const std::array<std::string, 2>& fuku, bool local)
{
    c.NameKana->setText(Q(page.NameKana));
    c.NameCo->setText(Q(page.NameCo));
    c.NameEng->setText(Q(page.NameEng));
    c.Code->setText(Q(page.Code));
    c.MakeDate->setText(Q(page.MakeDate));
    if (c.Syozai) c.Syozai->setText(Q(page.Syozai));
    for (int i = 0; i < 2; ++i) {
        // Breeders have no slots at all, and the central page has only the first.
        if (!c.ShobuFuku[i]) continue;
        // Emptied before anything else, so the previous owner's picture does not remain when this
        // one has none or its bitmap cannot be made.
        c.ShobuFukuImage[i]->clear();
        if (local) c.ShobuFuku[i]->clear();
        // An empty local slot ends here with text and picture both cleared. The central slot goes
        // on even with an empty text.
        if (page.FukuText[static_cast<std::size_t>(i)].empty() && local) continue;
        c.ShobuFuku[i]->setText(Q(page.FukuText[static_cast<std::size_t>(i)]));
        std::string path;
        // The bitmap is made from the data LoadBanusiInfoPage put into fuku, not from the text
        // shown. Element i belongs to slot i, as in FukuText.
        const std::string& raw = fuku[static_cast<std::size_t>(i)];
        // Each page asks its own link class. The path is used only when the result is 0; otherwise
        // the slot stays without a picture.
        const int r = local ? TfrmNVLink::GetFukuBitmap(raw, path) : TfrmJVLink::GetFukuBitmap(raw, path);
        if (r == 0) c.ShobuFukuImage[i]->setPixmap(QPixmap(Q(path)));
    }
    TAdvStringGrid* g = c.ChakuKaisu;
    g->BeginUpdate();
    // Cleared first, so that fewer rows than last time leave no old ones behind. The rows of the
    // page must fit the 5 or 3 set in BuildPage.
    g->ClearNormalCells();
    for (std::size_t r = 0; r < page.Rows.size(); ++r)
        for (std::size_t col = 0; col < 3; ++col)
            g->SetCells(static_cast<int>(col), static_cast<int>(r), Q(page.Rows[r][col]));
    g->EndUpdate();
}

bool TfrmOwnerInfo::LoadProfile(const std::string& key, int tab)
{
    TReadStructure* rs = GetReadStructure();
    // Hidden while tabs come and go and texts change, so the user sees only the finished profile.
    PageControl->hide();
    for (bool local : {false, true}) {
        TBanusiInfoPage page;
        // New for each page, so the data of the central page cannot reach the slots of the local
        // one.
        std::array<std::string, 2> fuku;
        int r = -902;
        if (rs) {
            try {
                r = LoadBanusiInfoPage(FKind, *rs, key, local, page, &fuku);
            } catch (const std::exception& e) {
                LogFill(e, FKind.Owner ? "TfrmBanusiInfo.LoadProfile" : "TfrmSeisansyaInfo.LoadProfile");
                r = -999;
            }
        }
        // Starts from -902 without a store and -999 after an exception, so in both cases the tab
        // goes away and the loop moves on to the other page.
        PageControl->setTabVisible(local ? 1 : 0, r == 0);
        if (r != 0) continue;
        ShowPage(local ? NAR : JRA, page, fuku, local);
        setWindowTitle(Q(page.Caption));
    }
    PageControl->show();
    // Chosen last, once it is settled which tabs are visible; a value other than 0 or 1 keeps the
    // current tab.
    if (tab == 0 || tab == 1) PageControl->setCurrentIndex(tab);
    return true;
}

