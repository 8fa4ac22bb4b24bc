/*
 * Searches horses by age range on one of three tabs and opens a horse's profile on a double click.
 * The search button gathers the tab, the ages and the affiliation into one request,
 * FillKyosobaList fills a list from it while the progress window counts and can cancel, and the
 * finished list becomes the row source of that tab's grid. Changing the tab rebuilds only the
 * affiliation box and the counts, so a grid keeps its last result. The constructor minimizes the
 * start menu and the destructor brings it back.
 */
#include "people/FormKyosobaIchiran.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitWindowWork.h"
#include "people/ClassKyosobaIchiran.h"
#include "people/ClassPersonProfile.h"
#include "people/FormListCommon.h"
#include "platform/AdvStringGrid.h"
#include "platform/EventPump.h"
#include "store/ClassReadStructure.h"

namespace
{
// The order must match KyosobaIchiranCol, because the position here is the column number that
// KyosobaCell receives. The last column has no title and width 0: it carries a value without
// showing it.
const TListColumn Columns[KyosobaIchiranCol::Count] = {
    {"馬名", 152},   {"性齢", 40},   {"状態", 40},   {"所属", 40},   {"調教師", 72},    {"全着度数", 110},
    {"収得賞金", 110}, {"本賞金", 110}, {"毛色", 40},   {"父", 152},    {"母", 152},      {"馬主", 152},
    {"生産者", 152}, {"生月日", 72}, {"血統登録No", 88}, {"", 0}};

// The rows of a search, formatted when the grid shows, sorts or reads them.
class TKyosobaRows : public TGridRowSource
{
public:
    // The list is moved in and owned here, so the rows stay readable for as long as the grid holds
    // this source.
    explicit TKyosobaRows(TKyosobaList list) : FList(std::move(list)) {}
    QString Text(int col, int row) const override
    {
        return QString::fromStdString(KyosobaCell(FList, static_cast<std::size_t>(row), col));
    }

private:
    TKyosobaList FList;
};

// The first index is the tab, 0 or 1. The first row names only 5 of its 16 entries, so the other
// 11 are null pointers, which pagMainChange has to skip.
const char* const SyozokuItems[2][16] = {
    {"", "美浦", "栗東", "地方", "外国"},
    {"", "盛岡", "水沢", "浦和", "船橋", "大井", "川崎", "金沢", "笠松", "名古屋", "園田", "高知", "佐賀", "小林", "西脇",
     "北海道"},
};
} // namespace

// The position given here is not written to the edit; it only serves as the starting point of a
// step while the edit holds no number.
TUpDown::TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), FAssociate(associate), FMin(min), FMax(max), FPosition(position)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    btnUp = new QToolButton(this);
    btnUp->setArrowType(Qt::UpArrow);
    btnDown = new QToolButton(this);
    btnDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {btnUp, btnDown}) {
        b->setFixedSize(16, 11);
        // Holding the button down repeats the click, and each repeat runs Step once more.
        b->setAutoRepeat(true);
        // Tab goes from field to field, and a click leaves the keyboard in the field.
        b->setFocusPolicy(Qt::NoFocus);
        box->addWidget(b);
    }
    connect(btnUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

// With bounds 2 and 99, an edit showing 50 goes up to 51, and one showing 1 goes down to 0 and is
// then raised to 2.
void TUpDown::Step(int delta)
{
    // The step starts from what the edit shows, brought within the bounds.
    bool ok = false;
    const int typed = FAssociate->text().toInt(&ok);
    // An empty or unreadable edit leaves FPosition as the last step set it, so the count goes on
    // from there.
    if (ok) FPosition = typed;
    FPosition = std::clamp(FPosition + delta, FMin, FMax);
    FAssociate->setText(QString::number(FPosition));
}

TfrmKyosobaIchiran::TfrmKyosobaIchiran(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKyosobaIchiran"));
    setWindowTitle(QStringLiteral("競走馬一覧"));
    resize(1011, 642);
    // Held as a function so that the date can be replaced before a search; btnSearchClick calls it
    // anew each time.
    Today = [] { return PersonText::Today(); };

    auto* root = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setFixedHeight(41);
    auto* topBox = new QHBoxLayout(top);
    topBox->setContentsMargins(4, 0, 4, 0);
    topBox->addWidget(new QLabel(QStringLiteral("検索対象年齢"), top));
    // Makes one age edit. Two characters at most keep a typed number at 99 or below, and the event
    // filter on this window drops the keys that are not digits.
    auto ageEdit = [&](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), top);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(2);
        e->setFixedWidth(32);
        e->installEventFilter(this);
        topBox->addWidget(e);
        return e;
    };
    edtAgeFrom = ageEdit("edtAgeFrom", "2");
    udnAgeFrom = new TUpDown(edtAgeFrom, 2, 99, 2, top);
    udnAgeFrom->setObjectName(QStringLiteral("udnAgeFrom"));
    topBox->addWidget(udnAgeFrom);
    topBox->addWidget(new QLabel(QStringLiteral("～"), top));
    edtAgeTo = ageEdit("edtAgeTo", "11");
    udnAgeTo = new TUpDown(edtAgeTo, 2, 99, 11, top);
    udnAgeTo->setObjectName(QStringLiteral("udnAgeTo"));
    topBox->addWidget(udnAgeTo);
    topBox->addSpacing(16);
    lblSyozoku = new QLabel(QStringLiteral("所属"), top);
    lblSyozoku->setObjectName(QStringLiteral("lblSyozoku"));
    topBox->addWidget(lblSyozoku);
    cmbSyozoku = new QComboBox(top);
    cmbSyozoku->setObjectName(QStringLiteral("cmbSyozoku"));
    // The user may type an affiliation that is not in the list; NoInsert keeps such a text from
    // being added to the items.
    cmbSyozoku->setEditable(true);
    cmbSyozoku->setInsertPolicy(QComboBox::NoInsert);
    cmbSyozoku->setMinimumWidth(96);
    topBox->addWidget(cmbSyozoku);
    topBox->addSpacing(16);
    btnSearch = new QPushButton(QStringLiteral("検索開始"), top);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    topBox->addWidget(btnSearch);
    topBox->addStretch();
    root->addWidget(top);

    pagMain = new QTabWidget(this);
    pagMain->setObjectName(QStringLiteral("pagMain"));
    // These five arrays run in parallel, and their index is the tab number that Grid, InitGrid and
    // the search use. A new order here would have to be followed there.
    const char* tabNames[] = {"tabUM", "tabNU_Chiho", "tabNU_Banei"};
    const char* gridNames[] = {"grdKihonUM", "grdKihonNU_Chiho", "grdKihonNU_Banei"};
    const char* captions[] = {"中央", "地方", "ばんえい"};
    QWidget** tabs[] = {&tabUM, &tabNU_Chiho, &tabNU_Banei};
    TAdvStringGrid** grids[] = {&grdKihonUM, &grdKihonNU_Chiho, &grdKihonNU_Banei};
    for (int t = 0; t < 3; ++t) {
        auto* page = new QWidget(pagMain);
        page->setObjectName(QLatin1String(tabNames[t]));
        auto* grid = new TAdvStringGrid(page);
        grid->setObjectName(QLatin1String(gridNames[t]));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(grid);
        pagMain->addTab(page, QString::fromUtf8(captions[t]));
        *tabs[t] = page;
        *grids[t] = grid;
        InitGrid(grid, t);
        // The grid and the tab number are captured by value, since the loop variables are gone
        // when the click comes.
        connect(grid, &TAdvStringGrid::cellClicked, this, [this, grid](int, int) { ShowCounts(grid); });
        connect(grid, &TAdvStringGrid::cellDoubleClicked, this,
                [this, grid, t](int, int row) { OpenProfile(grid, row, t); });
    }
    root->addWidget(pagMain, 1);

    const TListFooter footer = AddListFooter(this, root);
    lblSelectRow = footer.lblSelectRow;
    lblSlash = footer.lblSlash;
    lblKensu = footer.lblKensu;
    btnClose = footer.btnClose;

    connect(btnSearch, &QPushButton::clicked, this, &TfrmKyosobaIchiran::btnSearchClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmKyosobaIchiran::btnCloseClick);
    connect(pagMain, &QTabWidget::currentChanged, this, &TfrmKyosobaIchiran::pagMainChange);

    // The start menu gives way to the list for as long as the list exists.
    if (QWidget* menu = FindOpenForm(QStringLiteral("frmMainManu"))) {
        // Inside the main window's MDI area the menu sits in a frame, and it is the frame that has
        // to be minimized. A menu without such a frame is minimized itself.
        auto* frame = qobject_cast<QMdiSubWindow*>(menu->parentWidget());
        FStartMenu = frame ? static_cast<QWidget*>(frame) : menu;
        FStartMenu->showMinimized();
    }
    // The first tab is already current, so this raises no currentChanged; the direct call below is
    // what fills the affiliation box at the start.
    pagMain->setCurrentIndex(0);
    pagMainChange();
}

TfrmKyosobaIchiran::~TfrmKyosobaIchiran()
{
    // FStartMenu is a QPointer and turns null if the menu is destroyed first, in which case
    // nothing is restored.
    if (FStartMenu) FStartMenu->showNormal();
}

TAdvStringGrid* TfrmKyosobaIchiran::Grid(int tab) const
{
    // Any index other than 0 and 1 gives the third grid, so the result is never null once the
    // constructor has made the grids.
    return tab == 0 ? grdKihonUM : tab == 1 ? grdKihonNU_Chiho : grdKihonNU_Banei;
}

void TfrmKyosobaIchiran::InitGrid(TAdvStringGrid* grid, int tab)
{
    // Works on a copy, as the tabs differ: the second and third hide the status column, and the
    // third hides the affiliation too. The columns stay in place with width 0, so the column
    // numbers are the same on the three grids.
    std::vector<TListColumn> columns(std::begin(Columns), std::end(Columns));
    if (tab != 0) columns[KyosobaIchiranCol::Status].Width = 0;
    if (tab == 2) columns[KyosobaIchiranCol::Syozoku].Width = 0;
    InitListGrid(grid, columns);
    grid->setFont(QFont(QStringLiteral("ＭＳ ゴシック")));
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14})
        grid->SetCellAlignment(c, 0, Qt::AlignCenter);
    for (int c : {5, 6, 7, 14})
        grid->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

void TfrmKyosobaIchiran::pagMainChange()
{
    const int tab = pagMain->currentIndex();
    cmbSyozoku->clear();
    cmbSyozoku->setEditText(QString());
    lblSyozoku->setVisible(tab != 2);
    cmbSyozoku->setVisible(tab != 2);
    // The table has rows for the tabs 0 and 1 only; the third tab, whose box is hidden, must not
    // index it.
    if (tab == 0 || tab == 1)
        for (const char* item : SyozokuItems[tab])
            if (item) cmbSyozoku->addItem(QString::fromUtf8(item));
    // Adding an item to an empty combo box selects it, so the selection is taken back to none and
    // the text emptied.
    cmbSyozoku->setCurrentIndex(-1);
    cmbSyozoku->setEditText(QString());
    ShowCounts(Grid(tab));
}

// Runs the whole search before it returns. The steps that prepare the window are undone at the end
// in turn: the progress window closes, then this window is enabled again.
void TfrmKyosobaIchiran::btnSearchClick()
{
    const int tab = pagMain->currentIndex();
    TAdvStringGrid* grid = Grid(tab);
    TMainBusyScope busy;
    // A close meanwhile stops the search; the list goes once it has ended.
    TWindowWork work(this);
    // A disabled window takes no second click on the button and no change of tab while the search
    // runs.
    setEnabled(false);
    if (frmProgress) frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), true, true, true);
    TKyosobaSearch search;
    search.Tab = static_cast<TIchiranTab>(tab);
    search.Year = static_cast<int>(Today().year());
    // The texts go in as they stand, also when one is empty or the first age is above the second;
    // ReadAgeBounds sets the two bounds.
    ReadAgeBounds(edtAgeFrom->text().toStdString(), edtAgeTo->text().toStdString(), search.AgeFrom, search.AgeTo);
    if (tab != 2) search.Syozoku = cmbSyozoku->currentText().toStdString();
    TKyosobaProgress progress;
    progress.Start = [](std::int64_t max, std::int64_t start) {
        // The progress window may not exist, so each callback checks the pointer before using it.
        if (!frmProgress) return;
        frmProgress->SetMaxCount(max);
        frmProgress->SetCount(start);
    };
    progress.Step = [](std::int64_t position) {
        if (frmProgress) frmProgress->SetCount(position);
    };
    TKyosobaList list;
    // The old result goes at once, down to the title row, so it is not taken for the new one
    // during the search.
    grid->SetRowCount(1);
    try {
        if (TReadStructure* rs = GetReadStructure())
            FillKyosobaList(*rs, search, MakeRunHooks([&work] {
                // Two things stop the run: the cancel in the progress window and a request to
                // close this window. The lambda refers to work, which outlives the call.
                return (frmProgress && frmProgress->IsCanceled()) || work.CloseAsked();
            }),
                            progress, list);
    } catch (const std::exception& e) {
        // A failed read lists nothing rather than a part of the horses.
        list.Rows.clear();
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaIchiran.btnSearchClick", "競走馬一覧");
    }
    // The count has to be taken before the list is moved into the row source, because the move may
    // leave it empty.
    const int count = static_cast<int>(list.Rows.size());
    grid->SetRowSource(std::make_shared<TKyosobaRows>(std::move(list)), count);
    // Row 0 is the title, so row 1 is the first horse.
    if (count > 0) grid->SetCurrentCell(0, 1);
    ShowCounts(grid);
    if (frmProgress) frmProgress->close();
    setEnabled(true);
}

void TfrmKyosobaIchiran::ShowCounts(TAdvStringGrid* grid)
{
    ShowListCounts(grid, lblSelectRow, lblKensu);
}

void TfrmKyosobaIchiran::OpenProfile(TAdvStringGrid* grid, int row, int tab)
{
    // The profile gets the registration number and the birth year from the clicked row; the last
    // argument is 0 for the first tab and 1 for the other two.
    OpenListProfile(grid, row, KyosobaIchiranCol::KettoNum, KyosobaIchiranCol::BirthYear, tab == 0 ? 0 : 1);
}

bool TfrmKyosobaIchiran::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the key press here, so the edit never sees it. Other events go the usual
    // way.
    if (event->type() == QEvent::KeyPress && IsNonDigitKey(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

void TfrmKyosobaIchiran::btnCloseClick()
{
    CloseListForm(this);
}
