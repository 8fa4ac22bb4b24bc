/*
 * Shows the result of one race: header texts, four runner grids on tabs, payouts, lap and corner
 * texts, and an editable base time. A race comes in as an RA record, looked up by OpenRace or
 * taken from a list filled through SetRaceCount and SetRaceItem, and both ways end in
 * SetRaceRecord. FData holds the loaded race and the list. A tab's grid is filled when it is first
 * looked at, and TabFilled remembers that until the next race. Turning to another race or closing
 * first checks the base time and offers to save it.
 */
#include "races/FormSeiseki.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitWindowWork.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "platform/AdvStringGrid.h"
#include "platform/UrlOpener.h"
#include "races/FieldGrid.h"
#include "races/FormDenma.h"
#include "races/UnitRaceTexts.h"
#include "races/UnitUmaSign.h"
#include "store/ClassReadStructure.h"

namespace {

// The window constructed last. The window deletes itself on closing, and the QPointer then turns
// null by itself, so no code has to reset it.
QPointer<TfrmSeiseki> GSeiseki;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QLabel* Text(QWidget* parent, const char* name, const char* style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QString::fromLatin1(style));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Background of a payout line. Types outside 1 to 8 take entry 0, the grey: type 3 gives #009900,
// type 9 gives #808080.
QColor HaitoColor(int betType)
{
    static const char* const colors[9] = {"#808080", "#000066", "#CC3300", "#009900", "#990099",
                                          "#3399FF", "#FFCC33", "#0000CC", "#FF6600"};
    return QColor(colors[betType >= 1 && betType <= 8 ? betType : 0]);
}

// Turns a column's alignment letter into Qt flags: 'C' centres both ways, 'R' goes right, and any
// other letter falls back to left.
Qt::Alignment Alignment(char a)
{
    return a == 'C' ? Qt::Alignment(Qt::AlignCenter)
                    : (a == 'R' ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

const Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

TfrmSeiseki* CurrentSeiseki()
{
    return GSeiseki.data();
}

// A second call returns the same window, since the constructor records it in GSeiseki. Without
// frame services the window is made but not opened, so showing it is then up to the caller.
TfrmSeiseki* FindOrCreateSeiseki()
{
    if (GSeiseki) return GSeiseki.data();
    auto* form = new TfrmSeiseki();
    if (GetFrameServices()) OpenChildForm(form, WholeFieldPlacement());
    return form;
}

TfrmSeiseki::TfrmSeiseki(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSeiseki"));
    // Closing destroys the window with its data, so a pointer kept elsewhere is valid only until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("成績"));
    resize(992, 758);
    GSeiseki = this;
    // The controls must exist before anything below can call back into the window, as
    // RefreshUmaSign goes through the grids.
    BuildControls();
    // The gateways are made once and shared: an existing one is kept, and none is made for a link
    // that the configuration does not give as installed.
    if (Config && Config->JVLinkInstalled && !frmJVLink) CreateJVLinkGateway();
    if (Config && Config->NVLinkInstalled && !frmNVLink) TfrmNVLink::Gateway();
    // Marks given in another window show here at once.
    OnUmaSignsWritten(
        this, [this] { return FData.Header.Race ? FData.Header.Race->RaceDate : std::string(); },
        [this] { RefreshUmaSign(); });
}

TfrmSeiseki::~TfrmSeiseki() = default;

namespace {

// A read-only text box as high as the given number of its lines, and no higher: its
// scroll bar shows only for more lines than that.
void SetTextLines(QPlainTextEdit* text, int lines)
{
    // The lines as the box lays them out (leading included), in the fonts its digits,
    // marks and kanji fall back to: taller than the Latin font's own line.
    QTextLayout sample(QStringLiteral("1角: (2,3)-4=5*6"), text->font());
    // A QTextLayout hands out lines only between beginLayout and endLayout, and the leading must
    // be switched on before the height is read, or the line measures too low.
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    sample.endLayout();
    // Fractions are rounded up, so that a line of 17.3 pixels counts as 18 and several lines do
    // not add up to a cut last one.
    const int height = std::max(text->fontMetrics().lineSpacing(), static_cast<int>(std::ceil(line.height())));
    // With lines of 18, a margin of 4 and a frame of 1, two lines come to 18 * 2 + 2 * (4 + 1) + 1
    // = 47 pixels.
    const int margin = static_cast<int>(std::ceil(text->document()->documentMargin()));
    // The box counts a line as seen only with its margins above and below and one pixel
    // more to spare; with less it scrolls by the last line.
    text->setFixedHeight(height * lines + 2 * (margin + text->frameWidth()) + 1);
}

} // namespace

// Builds the window from top to bottom: header, runner tabs, payout panel, footer. The runner
// panel alone gets a stretch factor in the root layout, so it takes the height the others leave.
// Called once, from the constructor.
void TfrmSeiseki::BuildControls()
{
    // The panels abut: every pixel of height left goes to the runners.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    // As high as its three lines need: the runners below take the rest.
    pnlHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* head = new QVBoxLayout(pnlHeader);
    head->setContentsMargins(4, 2, 4, 2);
    auto* l1 = new QHBoxLayout;
    auto* l2 = new QHBoxLayout;
    auto* l3 = new QHBoxLayout;
    btnPrior = new QPushButton(QStringLiteral("↑"), pnlHeader);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnNext = new QPushButton(QStringLiteral("↓"), pnlHeader);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnPrior->setFixedWidth(28);
    btnNext->setFixedWidth(28);
    lblKaisaibi = new QLabel(pnlHeader);
    lblKaisaibi->setObjectName(QStringLiteral("lblKaisaibi"));
    txtJyoKaijiNichiji = Text(pnlHeader, "txtJyoKaijiNichiji", "background: white;");
    txtTosu = Text(pnlHeader, "txtTosu", "background: white;");
    txtHassoTime = Text(pnlHeader, "txtHassoTime", "background: yellow;");
    txtWeather = Text(pnlHeader, "txtWeather", "background: white;");
    txtRaceNo = Text(pnlHeader, "txtRaceNo", "background: blue; color: white; font-weight: bold;");
    txtRaceName = Text(pnlHeader, "txtRaceName", "background: yellow;");
    lblJokenInfo = new QLabel(pnlHeader);
    lblJokenInfo->setObjectName(QStringLiteral("lblJokenInfo"));
    txtTrackKyori = Text(pnlHeader, "txtTrackKyori", "background: aqua;");
    lblBabaJotai = new QLabel(pnlHeader);
    lblBabaJotai->setObjectName(QStringLiteral("lblBabaJotai"));
    txtBabaJotai = Text(pnlHeader, "txtBabaJotai", "background: white;");
    l1->addWidget(btnPrior);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblKaisaibi, txtJyoKaijiNichiji, txtTosu, txtHassoTime, txtWeather})
        l1->addWidget(w);
    l1->addStretch(1);
    l2->addWidget(btnNext);
    l2->addWidget(txtRaceNo);
    l2->addSpacing(6);
    l2->addWidget(txtRaceName);
    l2->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{lblJokenInfo, txtTrackKyori, lblBabaJotai, txtBabaJotai})
        l3->addWidget(w);
    l3->addStretch(1);
    head->addLayout(l1);
    head->addLayout(l2);
    head->addLayout(l3);
    root->addWidget(pnlHeader);

    pnlSeiseki = new QWidget(this);
    pnlSeiseki->setObjectName(QStringLiteral("pnlSeiseki"));
    auto* area = new QVBoxLayout(pnlSeiseki);
    area->setContentsMargins(0, 0, 0, 0);
    pagDenma = new QTabWidget(pnlSeiseki);
    pagDenma->setObjectName(QStringLiteral("pagDenma"));
    const char* const names[SeisekiTabCount] = {"grdSeiseki", "grdKetto", "grdZenso", "grdJiso"};
    const char* const captions[SeisekiTabCount] = {"成績", "血統他", "前走", "次走"};
    const char* const tabs[SeisekiTabCount] = {"tabSeiseki", "tabKetto", "tabZenso", "tabJiso"};
    // The index t ties everything together: it is the tab's position, the index into Grids and
    // TabFilled, and the TSeisekiTab value that picks the columns. The three name arrays must keep
    // that order.
    for (int t = 0; t < SeisekiTabCount; ++t) {
        auto* g = new TFieldGrid(pagDenma);
        g->setObjectName(QString::fromLatin1(names[t]));
        g->SetFixedRows(1);
        g->SetDefaultRowHeight(21);
        // Rows must stay in the order FillGrid wrote them. RefreshUmaSign finds a horse by its row
        // position, so a sorted grid would get marks on the wrong horses.
        g->SetSortOnHeaderClick(false);
        g->SetRowCount(1);
        QFont font(QStringLiteral("ＭＳ ゴシック"));
        font.setPixelSize(13);
        g->setFont(font);
        auto* tab = new QWidget(pagDenma);
        tab->setObjectName(QString::fromLatin1(tabs[t]));
        auto* lay = new QVBoxLayout(tab);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(g);
        pagDenma->addTab(tab, QString::fromUtf8(captions[t]));
        Grids[t] = g;
        // The tab index is captured by value, because the loop variable is gone by the time a cell
        // is clicked.
        connect(g, &TAdvStringGrid::cellDoubleClicked, this, [this, t](int, int row) { GridDblClickCell(t, row); });
    }
    grdSeiseki = Grids[0];
    grdKetto = Grids[1];
    grdZenso = Grids[2];
    grdJiso = Grids[3];
    // Needs every entry of Grids set, as it walks through them to lay out the columns.
    InitGrids();
    // Connected after the tabs are added: QTabWidget reports a change of the current tab when it
    // gets its first one, and that would start filling a grid with no race loaded.
    connect(pagDenma, &QTabWidget::currentChanged, this, &TfrmSeiseki::pagDenmaChange);
    area->addWidget(pagDenma, 1);
    root->addWidget(pnlSeiseki, 1);

    pnlPayInfo = new QWidget(this);
    QWidget* pay = pnlPayInfo;
    pay->setObjectName(QStringLiteral("pnlPayInfo"));
    auto* payRow = new QHBoxLayout(pay);
    payRow->setContentsMargins(6, 2, 6, 2);
    // Makes one payout list with the columns caption, combination, amount and bet type. It has no
    // frame, grid lines or scroll bars, so its fixed height must fit its rows exactly; FitPayInfo
    // sees to that.
    auto haito = [&](const char* name) {
        auto* g = new TAdvStringGrid(pay);
        g->setObjectName(QString::fromLatin1(name));
        g->SetSortOnHeaderClick(false);
        g->SetColCount(4);
        g->SetRowCount(1);
        const int widths[4] = {50, 76, 90, 0};
        for (int c = 0; c < 4; ++c)
            g->SetColWidths(c, widths[c]);
        // The bet type is kept in the row for reading but not shown.
        g->HideColumn(3);
        g->SetColAlignment(2, R);
        // As wide as its columns come out in the font in use: no amount loses its "円". Its
        // height follows its lines (FitPayInfo).
        g->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        g->setShowGrid(false);
        g->setFrameShape(QFrame::NoFrame);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The empty part of the list takes the button colour, the same one ShowHaito gives to rows
        // without a bet type.
        QPalette face = g->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        g->setPalette(face);
        return g;
    };
    auto* payLeft = new QVBoxLayout;
    payLeft->addWidget(new QLabel(QStringLiteral("払戻情報："), pay));
    auto* grids = new QHBoxLayout;
    grdHaito1 = haito("grdHaito1");
    grdHaito2 = haito("grdHaito2");
    grids->addWidget(grdHaito1);
    grids->addWidget(grdHaito2);
    payLeft->addLayout(grids);
    // The caption over its lists, however much taller the texts beside them are.
    payLeft->addStretch(1);
    payRow->addLayout(payLeft);
    auto* payRight = new QVBoxLayout;
    payRight->addWidget(new QLabel(QStringLiteral("ハロン毎ラップタイム："), pay));
    memLap = new QPlainTextEdit(pay);
    memLap->setObjectName(QStringLiteral("memLap"));
    memLap->setReadOnly(true);
    memLap->setFixedWidth(360);
    payRight->addWidget(memLap);
    payRight->addWidget(new QLabel(QStringLiteral("コーナー通過位置："), pay));
    memJun = new QPlainTextEdit(pay);
    memJun->setObjectName(QStringLiteral("memJun"));
    memJun->setReadOnly(true);
    memJun->setFixedWidth(360);
    payRight->addWidget(memJun);
    payRow->addLayout(payRight);
    auto* kijun = new QVBoxLayout;
    kijun->addWidget(new QLabel(QStringLiteral("基準タイム："), pay));
    edtKijunTime = new QLineEdit(pay);
    edtKijunTime->setObjectName(QStringLiteral("edtKijunTime"));
    // The mask fixes the two dots and accepts digits between them. Places not yet filled show as
    // "_", and text() leaves those out, which KijunDigits relies on.
    edtKijunTime->setInputMask(QStringLiteral("9.99.9;_"));
    edtKijunTime->setFixedWidth(80);
    kijun->addWidget(edtKijunTime);
    kijun->addStretch(1);
    payRow->addLayout(kijun);
    payRow->addStretch(1);
    root->addWidget(pay);

    pnlFooter = new QWidget(this);
    QWidget* footer = pnlFooter;
    footer->setObjectName(QStringLiteral("pnlFooter"));
    footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(6, 3, 6, 3);
    lblNotice = new QLabel(footer);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setStyleSheet(QStringLiteral("color: #CC0000;"));
    lblNotice->setWordWrap(true);
    // Hidden until SetRaceRecord has a notice to show for the loaded race.
    lblNotice->setVisible(false);
    foot->addWidget(lblNotice, 1);
    foot->addStretch(1);
    btnRacingViewer = new QPushButton(QStringLiteral("映像表示"), footer);
    btnRacingViewer->setObjectName(QStringLiteral("btnRacingViewer"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), footer);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    foot->addWidget(btnRacingViewer);
    foot->addWidget(btnClose);
    root->addWidget(footer);

    connect(btnPrior, &QPushButton::clicked, this, &TfrmSeiseki::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmSeiseki::btnNextClick);
    connect(btnRacingViewer, &QPushButton::clicked, this, &TfrmSeiseki::btnRacingViewerClick);
    // Goes through close() and so through closeEvent, which means the button gets the same base
    // time checks as the other ways of closing.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

// Sets captions, widths, alignments and header fonts from the column table of each tab. It runs
// again before every turn to another race, so column widths changed by hand go back to the table's
// values.
void TfrmSeiseki::InitGrids()
{
    for (int t = 0; t < SeisekiTabCount; ++t) {
        TAdvStringGrid* g = Grids[t];
        const std::vector<TSeisekiColumn>& cols = SeisekiColumns(static_cast<TSeisekiTab>(t));
        g->SetColCount(static_cast<int>(cols.size()));
        QFont header(QStringLiteral("ＭＳ Ｐゴシック"));
        header.setPixelSize(15);
        for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
            g->SetCells(c, 0, QString::fromUtf8(cols[static_cast<std::size_t>(c)].Caption));
            g->SetColWidths(c, cols[static_cast<std::size_t>(c)].Width);
            g->SetColAlignment(c, Alignment(cols[static_cast<std::size_t>(c)].Align));
            g->SetCellAlignment(c, 0, Qt::AlignCenter);
            g->SetCellFont(c, 0, header);
            // A column of width 0 is hidden but stays in the grid, so column numbers do not shift
            // and its cells can still be read. The opposite call is needed because this also runs
            // on grids already set up.
            if (cols[static_cast<std::size_t>(c)].Width == 0)
                g->HideColumn(c);
            else
                g->UnHideColumn(c);
        }
    }
}

// Blanks the mark column in all four grids, from row 1 on, so the header caption in row 0 stays.
void TfrmSeiseki::ClearUmaSign()
{
    for (TAdvStringGrid* g : Grids)
        for (int r = 1; r < g->RowCount(); ++r)
            g->SetCells(SeisekiMarkColumn, r, QString());
}

// Fills a tab the first time it is looked at for the current race. It is called by the tab
// widget's signal and directly by SetRaceRecord, and a tab already filled returns at once.
void TfrmSeiseki::pagDenmaChange(int index)
{
    // QTabWidget reports -1 when it has no current tab, so the range is checked before the index
    // reaches TabFilled.
    if (index < 0 || index >= SeisekiTabCount || TabFilled[index]) return;
    setEnabled(false);
    SetScreenCursor(TScreenCursor::crHourGlass);
    TAdvStringGrid* g = Grids[index];
    g->setVisible(false);
    try {
        // An exception from the fill is logged with the race key and goes no further, so the steps
        // below still show the grid and enable the window again.
        FillGrid(index);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "成績 - 一覧表示", e.what(), FData.Header.RaceKey());
    }
    g->setVisible(true);
    // Set after a failed fill too: the tab is not tried again until SetRaceRecord resets the flags
    // for the next race.
    TabFilled[index] = true;
    SetScreenCursor(TScreenCursor::crDefault);
    setEnabled(true);
}

// Opens the profile of the horse in the clicked row. The header row, a row out of range and a
// missing opener do nothing.
void TfrmSeiseki::GridDblClickCell(int tab, int row)
{
    TAdvStringGrid* g = Grids[tab];
    if (row < 1 || row >= g->RowCount() || !Openers::HasHorseProfileOpener()) return;
    // Column 2 holds the horse number as text. Blank or non-numeric text becomes 0 and is turned
    // away below, before the number is used as an index into UMInfo.
    const int umaban = StrToIntDef(g->Cells(2, row).trimmed().toStdString(), 0);
    if (umaban < 1 || umaban > DenmaMaxSlot) return;
    // The column with the pedigree number differs from tab to tab, so it is looked up, while the
    // birth year comes from the runner's own data.
    OpenKyosoba(g->Cells(SeisekiPedigreeColumn(static_cast<TSeisekiTab>(tab)), row).toStdString(),
                FData.UMInfo[umaban].BirthYear);
}

void TfrmSeiseki::OpenKyosoba(const std::string& kettoNum, const std::string& birthYear)
{
    setEnabled(false);
    SetScreenCursor(TScreenCursor::crHourGlass);
    // Gives back the cursor and the window on every way out of the method, an exception from the
    // opener included.
    struct TRestore
    {
        TfrmSeiseki* W;
        ~TRestore()
        {
            SetScreenCursor(TScreenCursor::crDefault);
            W->setEnabled(true);
        }
    } restore{this};
    // The last argument tells the opener the kind of racecourse: 1 for a NAR course, 0 otherwise.
    // It is taken from the loaded race, so one must be loaded.
    if (!Openers::OpenHorseProfile(kettoNum, birthYear, IsNarCourse(FData.Header.Race->CourseCode) ? 1 : 0))
        ShowErrorBox(QStringLiteral("競走馬データが見つかりません"));
}

// Shows a race by its key: date, course code and race number joined in that order without
// separators. Returns -900 when there is no data access and passes on a nonzero result of the
// lookup; in both cases the race on display stays.
int TfrmSeiseki::OpenRace(const std::string& raceDate, const std::string& courseCode, const std::string& raceNo)
{
    TReadStructure* rs = FData.Rs();
    if (!rs) return -900;
    std::string rec;
    const int r = rs->LookupRA(raceDate + courseCode + raceNo, rec);
    if (r != 0) return r;
    return SetRaceRecord(rec);
}

// First step of handing over a race list: the count, then SetRaceItem for the records, then
// ShowRace. A negative count is taken as 0, and records already held below the new count are kept.
void TfrmSeiseki::SetRaceCount(int count)
{
    FData.RaceList.resize(static_cast<std::size_t>(std::max(0, count)));
}

// An index outside the size set by SetRaceCount is ignored, and the list does not grow, so the
// count has to come first.
void TfrmSeiseki::SetRaceItem(int index, const std::string& raRecord)
{
    if (index >= 0 && index < static_cast<int>(FData.RaceList.size()))
        FData.RaceList[static_cast<std::size_t>(index)] = raRecord;
}

// Shows an entry of the list and makes it the position that btnPrior and btnNext start from. An
// index out of range changes nothing and still returns 0, so the result does not tell whether a
// race was shown.
int TfrmSeiseki::ShowRace(int index)
{
    if (index < 0 || index >= static_cast<int>(FData.RaceList.size())) return 0;
    FData.RaceIndex = index;
    return SetRaceRecord(FData.RaceList[static_cast<std::size_t>(index)]);
}

// The one place where a race gets onto the window. It loads the record into FData first, then
// refreshes the parts from it; the runner grid comes last, and the other tabs wait until they are
// looked at.
int TfrmSeiseki::SetRaceRecord(const std::string& raRecord)
{
    // Both buttons depend only on there being more than one race. At the first or last one they
    // stay enabled, and their click handlers return without a turn.
    btnPrior->setEnabled(FData.RaceList.size() > 1);
    btnNext->setEnabled(FData.RaceList.size() > 1);
    pnlHeader->setEnabled(false);
    pnlFooter->setEnabled(false);
    pnlSeiseki->setVisible(false);
    // Undoes the locking above when the method ends, also if loading or filling throws, so the
    // window cannot stay locked with its runners hidden.
    struct TShow
    {
        TfrmSeiseki* W;
        ~TShow()
        {
            W->pnlHeader->setEnabled(true);
            W->pnlFooter->setEnabled(true);
            W->pnlSeiseki->setVisible(true);
        }
    } show{this};
    // Marks every tab as out of date. Without this, pagDenmaChange below would return at once and
    // the previous race's runners would stay.
    for (bool& filled : TabFilled)
        filled = false;
    FData.LoadRace(raRecord);
    const std::string notice = FData.UnreadableNotice();
    lblNotice->setText(Q(notice));
    lblNotice->setVisible(!notice.empty());
    ShowHeader();
    memLap->setPlainText(Q(FData.LapText()));
    QString corners;
    // The line break goes before every line but the first, so the box gets no empty last line that
    // would use up part of its fixed height.
    for (const std::string& line : FData.CornerLines())
        corners += (corners.isEmpty() ? QString() : QStringLiteral("\n")) + Q(line);
    memJun->setPlainText(corners);
    ShowHaito();
    edtKijunTime->setText(Q(FData.KijunTime));
    // Reads the value back from the field instead of copying KijunTime, so that the stored value
    // has been through the mask and has the same digits-only form the later checks pass in.
    FData.KijunShown = KijunDigits();
    EnableRacingViewer();
    // Called directly because the current tab does not change with the race, so the tab widget
    // sends no signal.
    pagDenmaChange(pagDenma->currentIndex());
    return 0;
}

// Copies the header texts out of FData.Header. It reads through Header.Race, so LoadRace must have
// run.
void TfrmSeiseki::ShowHeader()
{
    const TDenmaData& h = FData.Header;
    lblKaisaibi->setText(Q(h.KaisaibiText()));
    txtJyoKaijiNichiji->setText(Q(h.JyoKaijiNichijiText()));
    txtTosu->setText(Q(h.TosuText()));
    txtHassoTime->setText(Q(h.HassoTimeText()));
    txtWeather->setText(Q(h.Race->WeatherText));
    txtRaceNo->setText(Q(h.RaceNoText()));
    const std::string name = h.RaceNameText();
    txtRaceName->setText(Q(name));
    // The name has a yellow background, so an empty name would otherwise leave a small coloured
    // box.
    txtRaceName->setVisible(!name.empty());
    lblJokenInfo->setText(Q(h.JokenInfoText()));
    txtTrackKyori->setText(Q(h.TrackKyoriText()));
    lblBabaJotai->setText(Q(h.BabaLabelText()));
    txtBabaJotai->setText(Q(h.BabaText()));
}

// Writes the two payout lists. A row with bet type 0 is a blank line: its hidden type cell stays
// empty and it is painted in the panel's colour.
void TfrmSeiseki::ShowHaito()
{
    for (auto [grid, rows] : {std::pair{grdHaito1, &FData.Haito1}, std::pair{grdHaito2, &FData.Haito2}}) {
        grid->SetRowCount(static_cast<int>(rows->size()));
        for (int r = 0; r < static_cast<int>(rows->size()); ++r) {
            const THaitoRow& row = (*rows)[static_cast<std::size_t>(r)];
            grid->SetCells(0, r, Q(row.Caption));
            grid->SetCells(1, r, Q(row.Kumiban));
            grid->SetCells(2, r, Q(row.Payout));
            grid->SetCells(3, r, row.BetType ? QString::number(row.BetType) : QString());
            for (int c = 0; c < 4; ++c) {
                // An empty row takes the grid's face.
                grid->SetCellColor(c, r,
                                   row.BetType ? HaitoColor(row.BetType) : grid->palette().color(QPalette::Button));
                // Type 6 has the light yellow #FFCC33 behind it, on which white would be hard to
                // read, so its text is grey.
                grid->SetCellFontColor(c, r, row.BetType == 6 ? QColor("#666666") : QColor(Qt::white));
            }
        }
        grid->setVisible(grid->RowCount() > 0);
    }
    FitPayInfo();
}

void TfrmSeiseki::FitPayInfo()
{
    // Each payout list as high as its lines, a line as high as its text: a race's dead heats
    // and places lengthen the lists, and a list's own size hint follows its rows only once
    // its view lays them out, a race later.
    for (TAdvStringGrid* grid : {grdHaito1, grdHaito2}) {
        // With a font 16 pixels high a line is 18, and a list of five rows becomes 90 pixels high,
        // as the lists have no frame.
        const int line = grid->fontMetrics().height() + 2;
        // The header's minimum is the smallest line height it allows, and the style's own may be
        // larger than this one, so it is set along with the default.
        grid->verticalHeader()->setMinimumSectionSize(line);
        grid->verticalHeader()->setDefaultSectionSize(line);
        grid->setFixedHeight(grid->RowCount() * line + 2 * grid->frameWidth());
    }
    // The panel as high as its taller column for this race, measured afresh (its layouts
    // and the window's would keep a height measured before the text boxes took theirs):
    // every line shows, the runners take the rest.
    QLayout* lines = pnlPayInfo->layout();
    lines->invalidate();
    lines->activate();
    pnlPayInfo->setFixedHeight(lines->sizeHint().height());
}

// Reads the stored marks of the loaded race, where entry 0 belongs to horse number 1. A failed
// read is logged and gives an empty list, which the callers treat as no marks, so the rest of the
// grid still appears.
std::vector<std::string> TfrmSeiseki::StoredUmaSigns(int count) const
{
    const TRace& race = *FData.Header.Race;
    try {
        return ReadUmaSigns(race.RaceDate, race.CourseCode, race.RaceNo, count);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "成績 - 馬印の読込", e.what(), FData.Header.RaceKey());
    }
    return {};
}

// Brings the marks up to date without refilling the grids. Row i + 1 shows horse order[i], whose
// mark is at order[i] - 1: if order[0] is 7, row 1 takes marks[6].
void TfrmSeiseki::RefreshUmaSign()
{
    const std::vector<int> order = FData.RunnerOrder();
    const std::vector<std::string> marks = StoredUmaSigns(static_cast<int>(order.size()));
    for (int tab = 0; tab < SeisekiTabCount; ++tab) {
        // A tab not filled yet needs nothing here, as FillGrid reads the marks afresh when its
        // turn comes.
        if (!TabFilled[tab]) continue;
        TAdvStringGrid* g = Grids[tab];
        for (int i = 0; i < static_cast<int>(order.size()) && i + 1 < g->RowCount(); ++i) {
            const std::size_t k = static_cast<std::size_t>(order[static_cast<std::size_t>(i)] - 1);
            const QString mark = k < marks.size() ? Q(marks[k]) : QString();
            // Cells whose mark is unchanged are not written. This method runs on every activation
            // of the window, so usually nothing needs repainting.
            if (!SameUmaSign(g->Cells(SeisekiMarkColumn, i + 1).toStdString(), mark.toStdString()))
                g->SetCells(SeisekiMarkColumn, i + 1, mark);
        }
    }
}

// Rebuilds one grid for the loaded race: a header row plus one row for each runner in RunnerOrder.
// RefreshUmaSign depends on that same order.
void TfrmSeiseki::FillGrid(int tab)
{
    TAdvStringGrid* g = Grids[tab];
    const std::vector<int> order = FData.RunnerOrder();
    g->ClearNormalCells();
    g->SetRowCount(static_cast<int>(order.size()) + 1);
    const std::vector<std::string> marks = StoredUmaSigns(static_cast<int>(order.size()));
    static const char* const back[9] = {"#FFFFFF", "#FFFFFF", "#000000", "#FF0000", "#0000FF",
                                        "#FFFF00", "#009900", "#FF9900", "#FF00FF"};
    // Rows in the order of the sort key, then the horse number.
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const int row = i + 1;
        const int n = order[static_cast<std::size_t>(i)];
        const std::vector<std::string> texts = FData.GridRow(static_cast<TSeisekiTab>(tab), n);
        for (int c = 0; c < static_cast<int>(texts.size()); ++c)
            g->SetCells(c, row, Q(texts[static_cast<std::size_t>(c)]));
        // Written after the row's texts, so the stored mark replaces whatever GridRow put in that
        // column. Without a stored mark the cell keeps GridRow's text.
        if (n - 1 < static_cast<int>(marks.size()))
            g->SetCells(SeisekiMarkColumn, row, Q(marks[static_cast<std::size_t>(n - 1)]));
        // Depends on the row's place, not on the cell's content: the first five rows are cyan with
        // black text, the rest blue with white text.
        g->SetCellColor(0, row, row <= 5 ? QColor("#00FFFF") : QColor("#0000FF"));
        g->SetCellFontColor(0, row, row <= 5 ? QColor(Qt::black) : QColor(Qt::white));
        // Column 1 picks one of nine colours. The clamp keeps the index inside the array: blank
        // text gives 0 and white, a 12 would be taken as 8.
        const int f = std::clamp(StrToIntDef(g->Cells(1, row).toStdString(), 0), 0, 8);
        g->SetCellColor(1, row, QColor(back[f]));
        // Black text goes on the white backgrounds 0 and 1 and on the yellow 5, white text on the
        // others.
        g->SetCellFontColor(1, row, f == 0 || f == 1 || f == 5 ? QColor(Qt::black) : QColor(Qt::white));
    }
}

// Asks for a repaint of the first tab's grid; Qt does it later from the event loop, and no cell is
// changed.
void TfrmSeiseki::RepaintSeisekiGrid()
{
    grdSeiseki->viewport()->update();
}

// Enables the video button if there is something to play. For a course outside JRA it depends on
// whether an address can be formed, for a JRA course on JV-Link being installed and its check
// saying yes.
void TfrmSeiseki::EnableRacingViewer()
{
    const TRace& r = *FData.Header.Race;
    try {
        if (!IsJraCourse(r.CourseCode)) {
            // Just tests whether the date and course give an address at all, so meeting, day and
            // race are filled with 1. The click builds the real address from the race's own
            // numbers.
            btnRacingViewer->setEnabled(!NarRaceMovieUrl(r.RaceDate, r.CourseCode, 1, 1, 1).empty());
            return;
        }
        if (!Config || !Config->JVLinkInstalled) {
            btnRacingViewer->setEnabled(false);
            return;
        }
        TfrmJVLink* jv = frmJVLink ? frmJVLink : CreateJVLinkGateway();
        btnRacingViewer->setEnabled(jv && jv->CheckRacingViewer(r.CourseCode, r.RaceNo, r.RaceDate));
    } catch (...) {
        // A check that throws says nothing about the video, so the button stays usable and the
        // click makes its own attempt.
        btnRacingViewer->setEnabled(true);
    }
}

// Plays the race's video: in the browser for a course outside JRA, through JV-Link for a JRA
// course. The installation is tested again here, since the button can also be enabled after a
// failed check.
void TfrmSeiseki::btnRacingViewerClick()
{
    const TRace& r = *FData.Header.Race;
    if (!IsJraCourse(r.CourseCode)) {
        const std::string url = NarRaceMovieUrl(r.RaceDate, r.CourseCode, r.MeetingNo, r.MeetingDay, r.RaceNo);
        if (!url.empty()) UrlOpener().OpenUrl(url);
        return;
    }
    if (!Config || !Config->JVLinkInstalled) {
        ShowInformationBox(QStringLiteral("JV-Linkがインストールされていません"));
        return;
    }
    btnRacingViewer->setEnabled(false);
    TfrmJVLink* jv = frmJVLink ? frmJVLink : CreateJVLinkGateway();
    if (jv) jv->PlayRacingViewer(r.CourseCode, r.RaceNo, 1, r.RaceDate);
    btnRacingViewer->setEnabled(true);
}

// The base time as bare digits, the form FData's checks and SaveKijunTime take: "1.34.5" becomes
// "1345". An untouched field gives an empty string, and a partly filled one gives fewer than four
// digits.
std::string TfrmSeiseki::KijunDigits() const
{
    return edtKijunTime->text().remove(QLatin1Char('.')).trimmed().toStdString();
}

// True means the user wants to correct the entry, and the caller must stop its turn or close.
// After "No" it returns false and the caller goes on; ConfirmSaveKijunTime then passes over an
// entry that has a fault.
bool TfrmSeiseki::KijunTimeRefused()
{
    const std::string digits = KijunDigits();
    if (!FData.KijunTimeToRefuse(digits)) return false;
    FData.KijunRefused = digits;
    // The keyboard in the field as the box opens: the box gives it back there.
    edtKijunTime->setFocus(Qt::OtherFocusReason);
    const QString text = Q(TSeisekiData::KijunTimeFault(digits)) +
                         QStringLiteral("。\r\n基準タイムは「分.秒.1/10秒」の形（分0～9、秒00～59、1/10秒0～9）で"
                                        "入力してください。\r\n入力し直しますか？");
    if (MessageDlg(text, TMsgDlgType::mtWarning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, this) !=
        QMessageBox::Yes)
        return false;
    // The text is selected as a whole, so the next key typed replaces the faulty entry.
    edtKijunTime->setFocus(Qt::OtherFocusReason);
    edtKijunTime->selectAll();
    return true;
}

// Tells in advance whether a close would bring up the warning. It makes the same test as
// KijunTimeRefused, but shows no box and changes nothing.
bool TfrmSeiseki::WouldRefuseClose() const
{
    return FData.KijunTimeToRefuse(KijunDigits());
}

// Offers to save a changed base time. Returns 0 when there is nothing to save, when the entry has
// a fault, when the user declines and after a save; -900 when saving failed, after the message.
int TfrmSeiseki::ConfirmSaveKijunTime()
{
    const std::string digits = KijunDigits();
    if (!FData.KijunTimeChanged(digits) || !TSeisekiData::KijunTimeFault(digits).empty()) return 0;
    if (!AskYesNo(QStringLiteral("変更された基準タイムを保存しますか？"))) return 0;
    if (ErrorLog) ErrorLog->WriteTagged(windowTitle().toStdString(), "Sub変更データ保存");
    if (FData.SaveKijunTime(digits) != 0) {
        ShowErrorBox(QStringLiteral("基準タイムを保存できませんでした"));
        return -900;
    }
    // An open frmDenma loads its race again after a save, so that it does not go on working with
    // the earlier base time.
    if (frmDenma) frmDenma->ReloadRace();
    return 0;
}

void TfrmSeiseki::btnPriorClick()
{
    if (FData.RaceIndex <= 0) return;
    // A close meanwhile comes once the turn is over; the race is not shown into a closing window.
    TWindowWork work(this);
    // Lets waiting events run first, so that a close already requested is known to CloseAsked
    // before the turn begins.
    QCoreApplication::processEvents();
    if (work.CloseAsked() || KijunTimeRefused()) return;
    // Must come before ShowRace, which overwrites both the field and FData with the next race;
    // after that the typed time would be lost.
    ConfirmSaveKijunTime();
    InitGrids();
    ClearUmaSign();
    ShowRace(FData.RaceIndex - 1);
}

void TfrmSeiseki::btnNextClick()
{
    // The size becomes an int before 1 is taken off, so an empty list gives -1 and not a huge
    // unsigned number. With 12 races, index 11 is the last and returns here.
    if (FData.RaceIndex >= static_cast<int>(FData.RaceList.size()) - 1) return;
    // A close meanwhile comes once the turn is over; the race is not shown into a closing window.
    TWindowWork work(this);
    QCoreApplication::processEvents();
    if (work.CloseAsked() || KijunTimeRefused()) return;
    ConfirmSaveKijunTime();
    InitGrids();
    ClearUmaSign();
    ShowRace(FData.RaceIndex + 1);
}

void TfrmSeiseki::FormActivate()
{
    InitFunctionKeys();
}

// Adds two reactions and then passes the event on to QWidget in every case, as swallowing it would
// break normal showing and activation.
bool TfrmSeiseki::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
        // Marks may have changed while another window was in front. Before the first race is
        // loaded there is nothing to refresh, and RefreshUmaSign needs a race.
        if (FData.Header.Race) RefreshUmaSign();
    }
    // The texts' boxes as high as their lines in the font in use, once it is set.
    if (e->type() == QEvent::Show && !FTextHeightsSet) {
        // Done once, at the first show. FitPayInfo has to follow the two text boxes, since the
        // panel's height is measured from theirs.
        FTextHeightsSet = true;
        SetTextLines(memLap, 2);
        SetTextLines(memJun, 4);
        FitPayInfo();
    }
    return QWidget::event(e);
}

// Runs the base time checks before letting the window go. An ignored event keeps it open with the
// field ready for correction; an accepted one ends in the window's deletion.
void TfrmSeiseki::closeEvent(QCloseEvent* e)
{
    // A window closed by its own button is closed once more by its frame: asked once.
    if (FClosing) {
        e->accept();
        return;
    }
    if (KijunTimeRefused()) {
        e->ignore();
        return;
    }
    ConfirmSaveKijunTime();
    // Set only once the checks have let the close through, so a close that was refused is checked
    // again next time.
    FClosing = true;
    QWidget::closeEvent(e);
}
