/*
 * Shows one horse: a header with a comment box, and tabs for race record, pedigree, siblings,
 * relatives and training times. LoadProfile empties the window, has FProfile find the horse and
 * fills the header, the comment and the first tab; the other tabs are filled when they are opened,
 * and flags that ClearProfile resets tell which grids are done. The comment runs beside this:
 * FLoadedComment keeps the text as it was shown, and refresh, close and save compare the memo with
 * it to detect an edit. Closing stores the sizes first and can then be refused by SaveComment.
 */
#include "people/FormKyosobaInfo.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QButtonGroup>
#include <QDate>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitGeneralForms.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitUserFileNotices.h"
#include "foundation/UnitWindowWork.h"
#include "import/FormJVLink.h"
#include "import/ClassInbreed.h"
#include "import/ClassUmaLookup.h"
#include "import/FormNVLink.h"
#include "people/ClassCheckFiles.h"
#include "people/ClassKyosobaRelatives.h"
#include "people/FormCheckUmaTouroku.h"
#include "people/RbtreeKyosobaComment.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"

namespace
{
// One grid column. The pointer to a TConfig member lets SetupGrid read a width and StoreWidths
// write it back through the same table.
struct TColumn
{
    const char* Title;
    std::int32_t TConfig::*Width; // null: no key
    // Used only while there is no Config.
    int Default;
};

// The order must match SeisekiCol. The two columns without a key are hidden, yet their texts stay
// in the grid, and a double click reads them with the rest.
constexpr TColumn SeisekiColumns[] = {
    {"日付", &TConfig::FormKyosobaSeisekiColRaceDateWidth, 76},
    {"開催", &TConfig::FormKyosobaSeisekiColKaisaiWidth, 36},
    {"Ｒ", &TConfig::FormKyosobaSeisekiColRaceNumWidth, 24},
    {"レース名", &TConfig::FormKyosobaSeisekiColRaceMeiWidth, 150},
    {"競走種別", &TConfig::FormKyosobaSeisekiColShubetsuWidth, 76},
    {"競走条件", &TConfig::FormKyosobaSeisekiColJokenWidth, 64},
    {"頭", &TConfig::FormKyosobaSeisekiColTosuWidth, 20},
    {"番", &TConfig::FormKyosobaSeisekiColUmabanWidth, 20},
    {"人", &TConfig::FormKyosobaSeisekiColNinkiWidth, 20},
    {"着", &TConfig::FormKyosobaSeisekiColCyakuWidth, 20},
    {"騎手", &TConfig::FormKyosobaSeisekiColKisyuWidth, 64},
    {"調教師", &TConfig::FormKyosobaSeisekiColChokyosiWidth, 64},
    {"馬齢", &TConfig::FormKyosobaSeisekiColAgeWidth, 36},
    {"斤量", &TConfig::FormKyosobaSeisekiColKinryoWidth, 36},
    {"ﾄﾗｯｸ", &TConfig::FormKyosobaSeisekiColTrackWidth, 36},
    {"距離", &TConfig::FormKyosobaSeisekiColKyoriWidth, 36},
    {"状態", &TConfig::FormKyosobaSeisekiColJyotaiWidth, 36},
    {"タイム", &TConfig::FormKyosobaSeisekiColRaceTimeWidth, 50},
    {"着差", &TConfig::FormKyosobaSeisekiColChakusaWidth, 45},
    {"通過順", &TConfig::FormKyosobaSeisekiColTukajunWidth, 84},
    {"上3F", &TConfig::FormKyosobaSeisekiColA3FWidth, 36},
    {"馬体重", &TConfig::FormKyosobaSeisekiColTaijuWidth, 50},
    {"オッズ", &TConfig::FormKyosobaSeisekiColOddsWidth, 52},
    {"賞金", &TConfig::FormKyosobaSeisekiColSyokinWidth, 90},
    {"天候", &TConfig::FormKyosobaSeisekiColTenkoWidth, 36},
    {"1(2)着馬", &TConfig::FormKyosobaSeisekiCol12ChakubaWidth, 140},
    {"データ区分", nullptr, 0},
    {"", nullptr, 0},
};

// Eight columns, as many as the texts of a row that FProfile->FillHanro delivers.
constexpr TColumn HanroColumns[] = {
    {"日付", &TConfig::FormKyosobaInfoColDateWidth, 87},   {"時刻", &TConfig::FormKyosobaInfoColJikokuWidth, 40},
    {"場所", &TConfig::FormKyosobaInfoColBasyoWidth, 40},  {"調教タイム", &TConfig::FormKyosobaInfoColTimeWidth, 185},
    {"Lap4", &TConfig::FormKyosobaInfoColRap4Width, 40},   {"Lap3", &TConfig::FormKyosobaInfoColRap3Width, 40},
    {"Lap2", &TConfig::FormKyosobaInfoColRap2Width, 40},   {"Lap1", &TConfig::FormKyosobaInfoColRap1Width, 40},
};

// Has the titles and order of KinsinColumns, since RelativeCol numbers the columns of both grids;
// only the settings differ, so each grid remembers its own widths.
constexpr TColumn BrotherColumns[] = {
    {"馬名", &TConfig::FormKyosobaBrotherColBameiWidth, 170},
    {"性別", &TConfig::FormKyosobaBrotherColSexWidth, 70},
    {"馬齢", &TConfig::FormKyosobaBrotherColAgeWidth, 70},
    {"在厩", &TConfig::FormKyosobaBrotherColZaikyuWidth, 40},
    {"中央登録", &TConfig::FormKyosobaBrotherColJRAEntryWidth, 40},
    {"調教師", &TConfig::FormKyosobaBrotherColChokyosiWidth, 90},
    {"獲得賞金", &TConfig::FormKyosobaBrotherColSyoukinWidth, 90},
    {"毛色", &TConfig::FormKyosobaBrotherColKeiroWidth, 70},
    {"父", &TConfig::FormKyosobaBrotherColFatheWidth, 170},
    {"母", &TConfig::FormKyosobaBrotherColMotherWidth, 170},
    {"馬主", &TConfig::FormKyosobaBrotherColBanusiWidth, 170},
    {"生産者", &TConfig::FormKyosobaBrotherColBreederWidth, 170},
    {"生年月日", &TConfig::FormKyosobaBrotherColBirthDateWidth, 120},
    {"血統登録番号", nullptr, 0},
};

constexpr TColumn KinsinColumns[] = {
    {"馬名", &TConfig::FormKyosobaKinsinColBameiWidth, 170},
    {"性別", &TConfig::FormKyosobaKinsinColSexWidth, 70},
    {"馬齢", &TConfig::FormKyosobaKinsinColAgeWidth, 70},
    {"在厩", &TConfig::FormKyosobaKinsinColZaikyuWidth, 40},
    {"中央登録", &TConfig::FormKyosobaKinsinColJRAEntryWidth, 40},
    {"調教師", &TConfig::FormKyosobaKinsinColChokyosiWidth, 90},
    {"獲得賞金", &TConfig::FormKyosobaKinsinColSyoukinWidth, 90},
    {"毛色", &TConfig::FormKyosobaKinsinColKeiroWidth, 70},
    {"父", &TConfig::FormKyosobaKinsinColFatheWidth, 170},
    {"母", &TConfig::FormKyosobaKinsinColMotherWidth, 170},
    {"馬主", &TConfig::FormKyosobaKinsinColBanusiWidth, 170},
    {"生産者", &TConfig::FormKyosobaKinsinColBreederWidth, 170},
    {"生年月日", &TConfig::FormKyosobaKinsinColBirthDateWidth, 120},
    {"血統登録番号", nullptr, 0},
};

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The column count comes from the array itself, so a table that grows by an entry gives a grid
// that grows with it.
template <std::size_t N>
void SetupGrid(TAdvStringGrid* grid, const TColumn (&columns)[N])
{
    grid->SetColCount(static_cast<int>(N));
    grid->SetRowCount(1);
    grid->SetFixedRows(1);
    grid->SetDefaultRowHeight(21);
    grid->SetRowSelect(true);
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(13);
    grid->setFont(font);
    for (std::size_t c = 0; c < N; ++c) {
        const int col = static_cast<int>(c);
        grid->SetCells(col, 0, QString::fromUtf8(columns[c].Title));
        grid->SetCellAlignment(col, 0, Qt::AlignCenter);
        if (columns[c].Width) {
            // Config->*Width reads the setting that this column names.
            grid->SetColWidths(col, Config ? Config->*columns[c].Width : columns[c].Default);
        } else {
            // A column without a setting is for the code only: it gets no width and is hidden as
            // well.
            grid->SetColWidths(col, 0);
            grid->HideColumn(col);
        }
    }
}

// The reverse of SetupGrid: the present widths go back to the settings they came from. Columns
// without a key are passed over.
template <std::size_t N>
void StoreWidths(const TAdvStringGrid* grid, const TColumn (&columns)[N])
{
    if (!Config) return;
    for (std::size_t c = 0; c < N; ++c)
        if (columns[c].Width) Config->*columns[c].Width = grid->ColWidths(static_cast<int>(c));
}

// Puts rows of texts below the title row.
template <typename TRows>
void PutRows(TAdvStringGrid* grid, const TRows& rows)
{
    grid->BeginUpdate();
    // One more than the rows because of the title: 3 rows of texts make 4 grid rows, and rows[0]
    // lands in grid row 1.
    grid->SetRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QStringList cells;
        for (const std::string& c : rows[i])
            cells << Q(c);
        grid->SetRowTexts(1 + static_cast<int>(i), cells);
    }
    grid->EndUpdate();
}

// Empties a grid down to its title row.
void ClearGrid(TAdvStringGrid* grid)
{
    grid->SetRowCount(1);
}

TAdvStringGrid* MakeGrid(QWidget* parent, const char* name)
{
    auto* grid = new TAdvStringGrid(parent);
    grid->setObjectName(QLatin1String(name));
    return grid;
}

// Captions pass a null name and stay without an object name; labels that hold a value get one.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QLatin1String(name));
    return label;
}

// The comment's text box. Tab and Backtab pass through it as through any other control until
// the user has edited the comment, so that going round the window by keys types nothing into
// it; from then on Tab types a tab. Ctrl+Tab and Ctrl+Shift+Tab always leave it (the frame's
// rule for texts that take Tab).
class TCommentMemo : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Whether the user has changed the comment. The modificationChanged handler sets it,
    // LoadComment clears it, and ShowStoredComment carries it over a refill. It decides what Tab
    // does, not whether the comment is saved.
    bool Edited = false;
    // Told when the box gets or loses the keyboard.
    std::function<void()> OnFocus;

    // The least width shows this many full-width characters a line, in the font in use.
    static constexpr int LeastLineChars = 20;
    // Adds up what surrounds the text. With characters 13 pixels wide, a margin of 4, a frame of 1
    // and a scroll bar of 17, the width is 260 + 8 + 2 + 17 + 2 = 289.
    QSize minimumSizeHint() const override
    {
        const QSize hint = QPlainTextEdit::minimumSizeHint();
        const int line = fontMetrics().horizontalAdvance(QString(LeastLineChars, QChar(0x3042)));
        const int width = line + 2 * static_cast<int>(std::ceil(document()->documentMargin())) + 2 * frameWidth() +
                          verticalScrollBar()->sizeHint().width() + 2;
        // The base class's own minimum still counts if it is wider.
        return {std::max(hint.width(), width), hint.height()};
    }

protected:
    // The QPlainTextEdit version refuses to move the focus while the box is editable and keeps
    // Tab, and the key then types a tab. Calling the QAbstractScrollArea version directly skips
    // that refusal, so the focus moves on.
    bool focusNextPrevChild(bool next) override
    {
        if (next && Edited) return QPlainTextEdit::focusNextPrevChild(next);
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    // OnFocus leads to ShowCommentKeys, which shows the key hint according to hasFocus().
    void focusInEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusInEvent(e);
        if (OnFocus) OnFocus();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        if (OnFocus) OnFocus();
    }
};

// Cuts ordinary and full-width spaces at the end only; blanks at the start or inside a name stay.
// A text of blanks alone becomes empty.
QString WithoutTrailingBlanks(const std::string& utf8)
{
    QString text = Q(utf8);
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QChar(0x3000)))
        --end;
    text.truncate(end);
    return text;
}

// An empty line counts as blank, too, as the loop finds nothing against it. Tabs are blanks here,
// unlike in WithoutTrailingBlanks.
bool IsBlankLine(const QString& line)
{
    for (const QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QChar(0x3000)) return false;
    return true;
}
} // namespace

// FRelatives keeps working on *FLookup, so FLookup has to be built before it; members are built in
// the order in which the class declares them. The year given to FRelatives is read once, when the
// window is made.
TfrmKyosobaInfo::TfrmKyosobaInfo(QWidget* parent)
    : QWidget(parent), FProfile(std::make_unique<TKyosobaProfile>(GetReadStructure())),
      FInbreed(std::make_unique<TInbreed>(GetReadStructure())),
      FLookup(std::make_unique<TUmaLookup>("TfrmKyosobaInfo",
                                           [this](const std::string& text) { ShowInformationBox(Q(text), this); })),
      FRelatives(std::make_unique<TKyosobaRelatives>(*FLookup, QDate::currentDate().year()))
{
    FProfile->SetFukuBitmapFuncs(&TfrmJVLink::GetFukuBitmap, &TfrmNVLink::GetFukuBitmap);
    FormCreate();
}

// Destroying the unique_ptr members needs their complete types, which this file includes.
TfrmKyosobaInfo::~TfrmKyosobaInfo() = default;

// Builds the controls once for the life of the window and loads no horse. The handlers rely on
// each control they use existing by then, so the page change is connected at the very end.
void TfrmKyosobaInfo::FormCreate()
{
    setObjectName(QStringLiteral("frmKyosobaInfo"));
    setWindowTitle(QStringLiteral("競走馬情報"));
    // The least width of the design; the least height is the layout's, so that the
    // window lays its controls out within a small screen in a large font.
    setMinimumWidth(654);
    QFont formFont(QStringLiteral("ＭＳ Ｐゴシック"));
    setFont(formFont);
    resize(Config ? Config->FormKyosobaInfoWidth : 800, Config ? Config->FormKyosobaInfoHeight : 600);

    auto* root = new QVBoxLayout(this);

    // Header panel.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFixedHeight(145);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(1);
    lblBamei = MakeLabel(header, "lblBamei");
    QFont nameFont = lblBamei->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(19);
    lblBamei->setFont(nameFont);
    lblSex = MakeLabel(header, "lblSex");
    lblAge = MakeLabel(header, "lblAge");
    lblKeiro = MakeLabel(header, "lblKeiro");
    lblBirthDate = MakeLabel(header, "lblBirthDate");
    lblZaikyu = MakeLabel(header, "lblZaikyu", QStringLiteral("在 厩"));
    lblZaikyuJotai = MakeLabel(header, "lblZaikyuJotai");
    auto* top = new QHBoxLayout;
    // The name, sex, age, coat and birth date are separate items, not one run of text.
    top->setSpacing(12);
    for (QWidget* w : {static_cast<QWidget*>(lblBamei), static_cast<QWidget*>(lblSex), static_cast<QWidget*>(lblAge),
                       static_cast<QWidget*>(lblKeiro), static_cast<QWidget*>(lblBirthDate),
                       static_cast<QWidget*>(lblZaikyu), static_cast<QWidget*>(lblZaikyuJotai)})
        top->addWidget(w);
    top->addStretch();
    grid->addLayout(top, 0, 0, 1, 6);

    // Puts a caption and its value label side by side, in the columns c and c + 1. The pointer is
    // taken by reference because the lambda creates the label and stores it in the member.
    auto row = [&](int r, int c, const QString& caption, QLabel*& value, const char* name) {
        grid->addWidget(MakeLabel(header, nullptr, caption), r, c);
        value = MakeLabel(header, name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, r, c + 1);
    };
    row(1, 0, QStringLiteral("父"), lblFatherName, "lblFatherName");
    row(2, 0, QStringLiteral("母"), lblMotherName, "lblMotherName");
    row(3, 0, QStringLiteral("馬 主"), lblBanusi, "lblBanusi");
    row(4, 0, QStringLiteral("生 産 者"), lblSeisansya, "lblSeisansya");
    row(5, 0, QStringLiteral("生 産 地"), lblSeisanti, "lblSeisanti");
    // The picture stands between the two groups of rows, over rows 1 to 5, and is stretched to 100
    // by 100 whatever its own size.
    imgShobuFuku = MakeLabel(header, "imgShobuFuku");
    imgShobuFuku->setFixedSize(100, 100);
    imgShobuFuku->setScaledContents(true);
    grid->addWidget(imgShobuFuku, 1, 2, 5, 1);
    row(1, 3, QStringLiteral("調 教 師"), lblChokyosi, "lblChokyosi");
    row(2, 3, QStringLiteral("JRA獲得賞金"), lblJRASyokin, "lblJRASyokin");
    row(3, 3, QStringLiteral("NAR獲得賞金"), lblNARSyokin, "lblNARSyokin");
    row(4, 3, QStringLiteral("市 場"), lblSijyo, "lblSijyo");
    row(5, 3, QStringLiteral("取引価格"), lblPrice, "lblPrice");
    row(6, 3, QStringLiteral("取引馬齢"), lblBAge, "lblBAge");
    auto* memoBox = new QVBoxLayout;
    memoBox->addWidget(MakeLabel(header, nullptr, QStringLiteral("コメント")));
    auto* memo = new TCommentMemo(header);
    MemoHyoka = memo;
    MemoHyoka->setObjectName(QStringLiteral("MemoHyoka"));
    MemoHyoka->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box itself gets the Tab key; TCommentMemo then decides whether it moves the focus or
    // types a tab.
    MemoHyoka->setTabChangesFocus(false);
    // Acts on the first change only. Later changes find Edited already set, and the hint about the
    // keys needs no new text.
    connect(MemoHyoka->document(), &QTextDocument::modificationChanged, this, [this, memo](bool changed) {
        if (!changed || memo->Edited) return;
        memo->Edited = true;
        ShowCommentKeys();
    });
    memo->OnFocus = [this] { ShowCommentKeys(); };
    // A comment another profile stores is shown here at once (this window's own save comes
    // too: its memo holds the user's edit, which a refresh keeps).
    connect(&UserFileNotices(), &TUserFileNotices::FileWritten, this, [this](const QString& path) {
        // The notice comes for any user file written, so the path tells whether it is this horse's
        // comment file.
        if (path.toStdString() == FComment.Path()) RefreshComment();
    });
    MemoHyoka->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHyoka->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoBox->addWidget(MemoHyoka);
    grid->addLayout(memoBox, 0, 6, 7, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(4, 2);
    grid->setColumnStretch(6, 3);
    root->addWidget(header);

    // Tabs.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    grdSeiseki = MakeGrid(PageControl1, "grdSeiseki");
    SetupGrid(grdSeiseki, SeisekiColumns);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    // The left alignment goes to each column first and the two lists below override it; the other
    // way round it would wipe them out.
    for (int c = 0; c < SeisekiCol::CountWithHidden; ++c)
        grdSeiseki->SetColAlignment(c, left);
    for (int c : {2, 6, 7, 8, 9, 12, 15, 17, 18, 19, 20, 21, 22, 23})
        grdSeiseki->SetColAlignment(c, right);
    for (int c : {14, 16, 24})
        grdSeiseki->SetColAlignment(c, Qt::AlignCenter);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setBold(true);
    for (int c = 0; c < SeisekiCol::CountWithHidden; ++c)
        grdSeiseki->SetCellFont(c, 0, titleFont);
    connect(grdSeiseki, &TAdvStringGrid::cellDoubleClicked, this, &TfrmKyosobaInfo::grdSeisekiDblClickCell);
    PageControl1->addTab(grdSeiseki, QStringLiteral("全成績"));

    auto* godaiPage = new QWidget(PageControl1);
    auto* godaiBox = new QVBoxLayout(godaiPage);
    auto* buttons = new QHBoxLayout;
    SpeedButton1 = new QToolButton(godaiPage);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("インブリード"));
    SpeedButton1->setCheckable(true);
    SpeedButton1->setChecked(true);
    SpeedButton2 = new QToolButton(godaiPage);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("クロス"));
    SpeedButton2->setCheckable(true);
    // The exclusive group keeps one of the two buttons down, so ShowPedigree need only ask
    // SpeedButton1 to know the view.
    auto* group = new QButtonGroup(godaiPage);
    group->setExclusive(true);
    group->addButton(SpeedButton1);
    group->addButton(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addStretch();
    godaiBox->addLayout(buttons);
    grdGodai = MakeGrid(godaiPage, "grdGodai");
    grdGodai->SetColCount(5);
    // 32 rows give each ancestor of the fifth generation a row of its own. There is no title row
    // here, which is why the fixed rows are set to 0.
    grdGodai->SetRowCount(32);
    grdGodai->SetFixedRows(0);
    grdGodai->SetDefaultRowHeight(16);
    // The place of a row is its place in the pedigree, so sorting would tear the table apart.
    grdGodai->SetSortOnHeaderClick(false);
    const int godaiWidths[] = {180, 170, 160, 150, 140};
    for (int c = 0; c < 5; ++c) {
        grdGodai->SetColWidths(c, godaiWidths[c]);
        grdGodai->SetColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    QFont godaiFont(QStringLiteral("ＭＳ ゴシック"));
    godaiFont.setPointSize(9);
    grdGodai->setFont(godaiFont);
    grdGodai->SetHtmlCells(true);
    grdGodai->setSelectionMode(QAbstractItemView::NoSelection);
    // Colours are asked for while the grid paints. A change of the cross marks therefore needs
    // only a repaint, not a new fill.
    grdGodai->OnGetCellStyle = [this](int col, int row, TCellStyle& style) { grdGodaiGetCellColor(col, row, style); };
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmKyosobaInfo::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmKyosobaInfo::SpeedButton2Click);
    godaiBox->addWidget(grdGodai, 3);
    auto* crossBox = new QHBoxLayout;
    crossBox->addWidget(MakeLabel(godaiPage, nullptr, QStringLiteral("５代血統内")));
    lblListName = MakeLabel(godaiPage, "lblListName");
    crossBox->addWidget(lblListName);
    lbxCross = new QListWidget(godaiPage);
    lbxCross->setObjectName(QStringLiteral("lbxCross"));
    lbxCross->setFont(QFont(QStringLiteral("ＭＳ ゴシック")));
    // The crosses take a share of the page's height, at least three lines.
    lbxCross->setMinimumHeight(3 * lbxCross->fontMetrics().lineSpacing() + 2 * lbxCross->frameWidth());
    crossBox->addWidget(lbxCross, 1);
    godaiBox->addLayout(crossBox, 1);
    PageControl1->addTab(godaiPage, QStringLiteral("血統表"));

    grdBrother = MakeGrid(PageControl1, "grdBrother");
    SetupGrid(grdBrother, BrotherColumns);
    PageControl1->addTab(grdBrother, QStringLiteral("兄弟"));
    grdKinsin = MakeGrid(PageControl1, "grdKinsin");
    SetupGrid(grdKinsin, KinsinColumns);
    PageControl1->addTab(grdKinsin, QStringLiteral("近親"));
    for (TAdvStringGrid* g : {grdBrother, grdKinsin}) {
        // grdBrotherKinsinGetAlignment: ages and prizes right, short marks centred.
        for (int c = 0; c < RelativeCol::Count; ++c)
            g->SetColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
        for (int c : {RelativeCol::Age, RelativeCol::Syoukin})
            g->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        for (int c : {RelativeCol::Sex, RelativeCol::Zaikyu, RelativeCol::Syozoku})
            g->SetColAlignment(c, Qt::AlignCenter);
        // grdBrotherKinsinGetFormat: the age sorts as a number, "歳" ignored.
        g->SetColSortFormat(RelativeCol::Age, TSortFormat::Financial);
        // grdBrotherGetCellColor, grdKinsinGetCellColor: "在" in red bold.
        g->OnGetCellStyle = [g](int col, int row, TCellStyle& style) {
            // The test is on the whole text of a cell in whatever column; the title row is left
            // out.
            if (row < 1 || g->Cells(col, row) != QStringLiteral("在")) return;
            style.foreground = Qt::red;
            QFont bold = g->font();
            bold.setBold(true);
            style.font = std::make_shared<QFont>(bold);
        };
    }
    connect(grdBrother, &TAdvStringGrid::cellDoubleClicked, this, &TfrmKyosobaInfo::grdBrotherDblClickCell);
    connect(grdKinsin, &TAdvStringGrid::cellDoubleClicked, this, &TfrmKyosobaInfo::grdKinsinDblClickCell);
    grdHanro = MakeGrid(PageControl1, "grdHanro");
    SetupGrid(grdHanro, HanroColumns);
    grdHanro->SetRowSelect(false);
    grdHanro->setSelectionMode(QAbstractItemView::NoSelection);
    PageControl1->addTab(grdHanro, QStringLiteral("坂路調教一覧"));
    root->addWidget(PageControl1, 1);

    // Bottom panel.
    auto* bottom = new QHBoxLayout;
    btnCheckUmaTouroku = new QPushButton(QStringLiteral("チェック馬に登録"), this);
    btnCheckUmaTouroku->setObjectName(QStringLiteral("btnCheckUmaTouroku"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnCheckUmaTouroku);
    bottom->addStretch();
    // The header has no room beside the comment: its keys are told here while it has the keyboard.
    lblCommentKeys = MakeLabel(this, "lblCommentKeys");
    lblCommentKeys->hide();
    bottom->addWidget(lblCommentKeys);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &TfrmKyosobaInfo::btnCloseClick);
    connect(btnCheckUmaTouroku, &QPushButton::clicked, this, &TfrmKyosobaInfo::btnCheckUmaTourokuClick);
    // Looked up once, when the window is built: if no maker for the registration form is known by
    // then, the button stays disabled.
    btnCheckUmaTouroku->setEnabled(FindFormMaker(QStringLiteral("frmCheckUmaTouroku")) != nullptr);

    // No page is filled before LoadProfile makes the record the active page.
    PageControl1->setCurrentIndex(0);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmKyosobaInfo::PageControl1Change);
}

// Activation is handled on top of the normal treatment, so the event still goes on to QWidget.
bool TfrmKyosobaInfo::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TfrmKyosobaInfo::FormActivate()
{
    InitFunctionKeys();
    // Another window may have stored this horse's comment while this one lay behind it.
    RefreshComment();
}

// Brings the window back to the state before a horse was loaded, so that nothing of the last one
// shows if the next is not found. The comment box is not touched here.
void TfrmKyosobaInfo::ClearProfile()
{
    for (TAdvStringGrid* g : {grdSeiseki, grdBrother, grdKinsin, grdHanro})
        ClearGrid(g);
    grdGodai->ClearNormalCells();
    lbxCross->clear();
    lblListName->clear();
    FInbreed->ClearPedigree();
    // An empty record makes ShowPedigree and SpeedButton2Click fetch the pedigree of the new
    // horse.
    FGodaiRecord.clear();
    // ShowBrotherTab changes this title after its fill, so the first wording is put back.
    grdBrother->SetCells(RelativeCol::Syozoku, 0, QStringLiteral("中央登録"));
    for (QLabel* l : {lblBamei, lblFatherName, lblMotherName, lblPrice, lblAge, lblBAge, lblSijyo, lblKeiro,
                      lblBirthDate, lblSeisansya, lblBanusi, lblChokyosi, lblSex, lblJRASyokin, lblNARSyokin})
        l->clear();
    lblZaikyuJotai->setText(QStringLiteral("未"));
    imgShobuFuku->clear();
    // With the flags down, each of these tabs fills again when it is next opened.
    FSeisekiLoaded = FBrotherLoaded = FKinsinLoaded = FHanroLoaded = false;
}

// Returns false when no horse is found, and the window then stays empty. FFound is what the tab
// handlers and the comment methods check before they do anything.
bool TfrmKyosobaInfo::LoadProfile(const std::string& kettoNum, const std::string& birthYear, int preference)
{
    ClearProfile();
    // The link to the last horse's comment file is dropped before the search, so it cannot be used
    // for the new horse.
    FComment = {};
    FFound = FProfile->LoadProfile(kettoNum, birthYear, preference);
    if (!FFound) return false;
    ShowHeader();
    if (MemoHyoka->document()->firstBlock().text().isEmpty()) LoadComment(birthYear);
    // Without the blocker a return from another tab would run PageControl1Change as well as the
    // direct call below. If the first tab is already current no signal comes at all, so the direct
    // call is needed in any case.
    const QSignalBlocker blocker(PageControl1);
    PageControl1->setCurrentIndex(0);
    ShowSeisekiTab();
    return true;
}

void TfrmKyosobaInfo::ShowHeader()
{
    const TKyosobaHeader& h = FProfile->Header();
    lblBamei->setText(Q(h.Bamei));
    lblSex->setText(Q(h.Sex));
    lblAge->setText(Q(h.Age));
    lblKeiro->setText(Q(h.Keiro));
    lblBirthDate->setText(Q(h.BirthDate));
    lblZaikyu->setVisible(h.ZaikyuVisible);
    lblZaikyuJotai->setVisible(h.ZaikyuVisible);
    lblZaikyuJotai->setText(Q(h.ZaikyuJotai));
    // An empty style sheet takes the red away again when a marked horse is followed by an unmarked
    // one.
    lblZaikyuJotai->setStyleSheet(h.ZaikyuMarked ? QStringLiteral("color: red; font-weight: bold;") : QString());
    lblFatherName->setText(Q(h.FatherName));
    lblMotherName->setText(Q(h.MotherName));
    // Names stored with their padding: the blanks after them show nothing and take no room.
    lblBanusi->setText(WithoutTrailingBlanks(h.Banusi));
    lblSeisansya->setText(WithoutTrailingBlanks(h.Seisansya));
    lblSeisanti->setText(Q(h.Seisanti));
    lblChokyosi->setText(Q(h.Chokyosi));
    lblJRASyokin->setText(Q(h.JRASyokin));
    lblNARSyokin->setText(Q(h.NARSyokin));
    lblSijyo->setText(WithoutTrailingBlanks(h.Sijyo));
    lblPrice->setText(Q(h.Price));
    lblBAge->setText(Q(h.BAge));
    // Cleared first, so a horse without a picture, or with a file that cannot be read as one,
    // shows an empty place and not the last picture.
    imgShobuFuku->clear();
    if (!h.FukuPath.empty()) {
        QPixmap fuku(QString::fromStdString(h.FukuPath));
        if (!fuku.isNull()) imgShobuFuku->setPixmap(fuku);
    }
}

// A reason locks the memo and an empty string unlocks it. The reason is kept as the placeholder,
// where ShowCommentKeys picks it up again.
void TfrmKyosobaInfo::SetMemoLocked(const QString& reason)
{
    // A memo that cannot be saved takes no typing, so nothing typed is lost on closing.
    MemoHyoka->setReadOnly(!reason.isEmpty());
    MemoHyoka->setPlaceholderText(reason);
    ShowCommentKeys();
}

bool TfrmKyosobaInfo::CommentTakesTab() const
{
    // The cast holds because FormCreate puts a TCommentMemo into MemoHyoka and nothing here
    // replaces it.
    return static_cast<const TCommentMemo*>(MemoHyoka)->Edited && !MemoHyoka->isReadOnly();
}

// Brings the hint, the tooltip and the accessible description in line with the memo's state. It
// must be called after a change of the lock, of Edited or of the focus.
void TfrmKyosobaInfo::ShowCommentKeys()
{
    if (MemoHyoka->isReadOnly()) {
        // A locked memo takes no input, so the tooltip gives the reason for the lock and the key
        // hint goes.
        lblCommentKeys->hide();
        MemoHyoka->setToolTip(MemoHyoka->placeholderText());
        MemoHyoka->setAccessibleDescription(MemoHyoka->placeholderText());
        return;
    }
    const QString keys = CommentTakesTab()
                             ? QStringLiteral("Tab：タブ文字　Ctrl+Tab：次の項目へ")
                             : QStringLiteral("Tab：次の項目へ（入力後はタブ文字）　Ctrl+Tab：次の項目へ");
    lblCommentKeys->setText(keys);
    lblCommentKeys->setVisible(MemoHyoka->hasFocus());
    MemoHyoka->setToolTip(keys);
    MemoHyoka->setAccessibleDescription(keys);
}

// Opens the comment file for this horse and shows what it holds. Either failure leaves the memo
// locked with its own message.
void TfrmKyosobaInfo::LoadComment(const std::string& birthYear)
{
    // A lock left by an earlier horse is lifted before this one is tried.
    SetMemoLocked(QString());
    // Comments are filed by the whole number and the four-digit year; other keys keep none.
    const std::string& ketto = FProfile->KettoNum();
    const std::string path = GetKyosobaCommentPath(birthYear);
    // A number of 10 digits passes; one of 8 digits, or one with a letter among the ten, locks the
    // memo, as does a year that gives no path.
    if (path.empty() || ketto.size() != 10 || !HasDigitPrefix(ketto, 10)) {
        SetMemoLocked(QStringLiteral("生年または血統登録番号が不明なため、コメントは保存できません"));
        return;
    }
    if (FComment.Load(path, FProfile->DamName(), StrToIntDef(birthYear, 0), StrToInt64Def(ketto, 0)) != 0) {
        SetMemoLocked(QStringLiteral("コメントファイルを読めないため、コメントは保存できません"));
        return;
    }
    ShowStoredComment(FComment.Loaded());
    // What was loaded is no edit of the user's.
    static_cast<TCommentMemo*>(MemoHyoka)->Edited = false;
    ShowCommentKeys();
}

// Takes the comment in the file's Shift_JIS bytes and makes it both the text on screen and the
// state that later comparisons start from.
void TfrmKyosobaInfo::ShowStoredComment(const std::string& comment)
{
    auto* memo = static_cast<TCommentMemo*>(MemoHyoka);
    // Filling the box may report a modification, and the handler would then set Edited, so the
    // value is saved here and put back after the fill.
    const bool edited = memo->Edited;
    const int position = memo->textCursor().position();
    memo->setPlainText(QString::fromStdString(SjisToUtf8(comment)));
    QTextCursor cursor = memo->textCursor();
    // characterCount() includes the closing paragraph mark, so the last valid position is one
    // less. For a text of 3 characters it is 4 - 1 = 3, and an old position of 10 becomes 3.
    cursor.setPosition(std::min(position, memo->document()->characterCount() - 1));
    memo->setTextCursor(cursor);
    memo->Edited = edited;
    // FComment now treats this as the comment it loaded, which is what the test for a comment
    // stored meanwhile compares with.
    FComment.Take(comment);
    // Taken from the box and not from the file, so that later comparisons are like with like: a
    // stored blank line, which MemoToComment drops, would otherwise look like an edit.
    FLoadedComment = MemoToComment(memo->toPlainText());
}

// Brings in a comment that was stored elsewhere, and only if the memo still holds what was last
// shown.
void TfrmKyosobaInfo::RefreshComment()
{
    if (!FFound || !FComment.Filed() || MemoHyoka->isReadOnly()) return;
    // The user's own edit stays; the save asks before it replaces a comment stored meanwhile.
    if (MemoToComment(MemoHyoka->toPlainText()) != FLoadedComment) return;
    std::string stored;
    // An unchanged file is left alone, which spares the box a needless refill.
    if (!FComment.ReadStored(stored) || stored == FComment.Loaded()) return;
    ShowStoredComment(stored);
}

void TfrmKyosobaInfo::ShowProfile()
{
    // Unless the user sized it: wide enough for the whole race record (its columns, its scroll
    // bar and the window's margins), which leaves the comment room beside the header, as far
    // as the screen allows.
    constexpr int BarAndMargins = 48;
    // With the default widths the columns add up to 1397, so the window asks for 1397 + 48 = 1445
    // pixels.
    int width = BarAndMargins;
    // Hidden columns have no key and take no width.
    for (const TColumn& column : SeisekiColumns)
        if (column.Width) width += Config ? Config->*column.Width : column.Default;
    ShowChildFormAtOrigin(this, &TConfig::FormKyosobaInfoWidth, &TConfig::FormKyosobaInfoHeight, QSize(width, 842));
}

// Fills the page that has just come up. The case numbers are the order of the addTab calls in
// FormCreate.
void TfrmKyosobaInfo::PageControl1Change()
{
    TMainBusyScope busy;
    // No input may reach the window while a page fills; AddRelative counts on the current tab
    // staying the same.
    setEnabled(false);
    try {
        switch (PageControl1->currentIndex()) {
        case 0:
            ShowSeisekiTab();
            break;
        case 1:
            ShowPedigree();
            break;
        case 2:
            ShowBrotherTab();
            break;
        case 3:
            ShowKinsinTab();
            break;
        case 4:
            ShowHanroTab();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // The error ends here in the log. Letting it out would skip the line that enables the
        // window again.
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.PageControl1Change", "競走馬情報");
    } catch (...) {
        if (ErrorLog) ErrorLog->WriteUnknownException("TfrmKyosobaInfo.PageControl1Change", "競走馬情報");
    }
    setEnabled(true);
}

// Runs one of the fill methods under the flag that belongs to its grid. The flag is set only after
// a fill that returned, so a fill that threw is tried again when the tab is next opened.
void TfrmKyosobaInfo::ShowTabOnce(TAdvStringGrid* grid, bool& loaded, void (TfrmKyosobaInfo::*fill)(const std::string&))
{
    if (loaded || !FFound) return;
    // The grid is hidden while it fills and shown again however the fill ends.
    grid->hide();
    try {
        (this->*fill)(FProfile->KettoNum());
    } catch (...) {
        grid->show();
        // The caller gets the error; for a change of tab that is PageControl1Change, which logs
        // it.
        throw;
    }
    grid->show();
    loaded = true;
}

void TfrmKyosobaInfo::ShowSeisekiTab()
{
    ShowTabOnce(grdSeiseki, FSeisekiLoaded, &TfrmKyosobaInfo::FillSeiseki);
}

void TfrmKyosobaInfo::FillSeiseki(const std::string& kettoNum)
{
    ClearGrid(grdSeiseki);
    std::vector<TSeisekiRow> rows;
    std::string jyotaiTitle;
    const int r = FProfile->FillSeiseki(kettoNum, rows, jyotaiTitle);
    // This is a normal return for ShowTabOnce, so the tab counts as loaded and the message does
    // not come again on the next visit.
    if (r != 0) {
        ShowInformationBox(QStringLiteral("レース詳細ファイルがありません"), this);
        return;
    }
    PutRows(grdSeiseki, rows);
    // The title of this column changes only when the fill supplies one.
    if (!jyotaiTitle.empty()) grdSeiseki->SetCells(SeisekiCol::Jyotai, 0, Q(jyotaiTitle));
}

// Opens the race of the clicked row. Row 0 is the title and leads nowhere.
void TfrmKyosobaInfo::grdSeisekiDblClickCell(int, int row)
{
    if (row < 1 || row >= grdSeiseki->RowCount()) return;
    // The row is rebuilt from the grid's texts, hidden columns included. It is therefore the row
    // the user sees, even if the grid has been sorted since the fill.
    TSeisekiRow cells;
    for (int c = 0; c < SeisekiCol::CountWithHidden; ++c)
        cells[static_cast<std::size_t>(c)] = grdSeiseki->Cells(c, row).toStdString();
    if (IsOverseasSeisekiRow(cells)) {
        ShowWarningBox(QStringLiteral("海外レースは参照できません"), this);
        return;
    }
    std::string date, jyoCD, raceNum;
    // A row whose texts give no date, course and race number opens nothing.
    if (!SeisekiRowRace(cells, date, jyoCD, raceNum)) return;
    try {
        TMainBusyScope busy;
        Openers::OpenSeiseki(date, jyoCD, raceNum);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.grdSeisekiDblClickCell", "競走馬情報");
    }
}

// Runs again at each visit, unlike the tabs under ShowTabOnce: only the record is kept, while the
// crosses and cells are worked out anew.
void TfrmKyosobaInfo::ShowPedigree()
{
    if (!FFound) return;
    grdGodai->hide();
    lbxCross->clear();
    try {
        // The record is fetched once for a horse; ClearProfile empties it for the next.
        if (FGodaiRecord.empty()) FGodaiRecord = FProfile->SankuRecord();
        const bool inbreedView = SpeedButton1->isChecked();
        // The order counts: FindCrosses works out the full set, and the inbreeding view then drops
        // the derived ones from it before the list is written.
        FInbreed->FindCrosses(FGodaiRecord);
        FillGodai();
        if (inbreedView) FInbreed->DropDerivedCrosses();
        ListCrosses(inbreedView);
    } catch (...) {
        grdGodai->show();
        throw;
    }
    grdGodai->show();
    // The cell colours follow the cross marks and not the texts, so the visible part is painted
    // again.
    grdGodai->viewport()->update();
}

void TfrmKyosobaInfo::FillGodai()
{
    // The leading colons pick the free function that works out the texts, not this method of the
    // same name.
    const TGodaiCells cells = ::FillGodai(FGodaiRecord, FProfile->SandaiInfo());
    grdGodai->BeginUpdate();
    for (int g = 0; g < 5; ++g)
        for (int r = 0; r < 32; ++r)
            grdGodai->SetCells(g, r, Q(cells[static_cast<std::size_t>(g)][static_cast<std::size_t>(r)]));
    grdGodai->EndUpdate();
    // The blocks of an ancestor span the rows of its descendants in the next column.
    grdGodai->SplitAllCells();
    // The last column is left out, as its blocks are single rows.
    for (int g = 0; g < 4; ++g) {
        // The heights are 16, 8, 4 and 2 for the columns 0 to 3, which makes 2, 4, 8 and 16 blocks
        // of the 32 rows.
        const int height = 32 >> (g + 1);
        for (int r = 0; r < 32; r += height)
            grdGodai->MergeCells(g, r, 1, height);
    }
    for (int r = 0; r < 32; ++r)
        grdGodai->SetRowHeights(r, 16);
}

// Lists what FInbreed holds at this moment, so the caller has to find or drop the crosses first;
// the flag does not do that.
void TfrmKyosobaInfo::ListCrosses(bool inbreedView)
{
    lbxCross->clear();
    for (const std::string& line : GodaiCrossLines(*FInbreed, inbreedView))
        lbxCross->addItem(Q(line));
    lblListName->setText(inbreedView ? QStringLiteral("インブリード馬") : QStringLiteral("クロス馬"));
}

void TfrmKyosobaInfo::SpeedButton1Click()
{
    // Works on the last computed table; nothing is recomputed.
    FInbreed->DropDerivedCrosses();
    ListCrosses(true);
    grdGodai->viewport()->update();
}

// Goes back to the full set of crosses. Those that the other view dropped are gone from FInbreed,
// so they have to be found again.
void TfrmKyosobaInfo::SpeedButton2Click()
{
    if (!FFound) return;
    TMainBusyScope busy;
    setEnabled(false);
    try {
        if (FGodaiRecord.empty()) FGodaiRecord = FProfile->SankuRecord();
        FInbreed->FindCrosses(FGodaiRecord);
        ListCrosses(false);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.SpeedButton2Click", "競走馬情報");
    }
    setEnabled(true);
    grdGodai->viewport()->update();
}

// Gives a pedigree cell its background by the cross mark of its ancestor; the grid calls it while
// painting.
void TfrmKyosobaInfo::grdGodaiGetCellColor(int col, int row, TCellStyle& style) const
{
    if (col < 0 || col >= TInbreed::GenerationCount || row < 0 || row >= TInbreed::SlotCount) return;
    // A merged block covers several rows, so GodaiBlockRow first turns the grid row into the
    // number by which the mark is looked up.
    const std::string color = CrossMarkColor(FInbreed->CrossMark(col, GodaiBlockRow(col, row)));
    // An empty colour name means no mark, and the cell stays white.
    style.background = color.empty() ? QColor(Qt::white) : QColor(QString::fromLatin1(color.c_str()));
    QFont font = grdGodai->font();
    font.setPointSize(9);
    style.font = std::make_shared<QFont>(font);
}

// Does not go through ShowTabOnce, because FillRelatives catches its errors and sets the loaded
// flag itself.
void TfrmKyosobaInfo::ShowBrotherTab()
{
    if (FBrotherLoaded || !FFound) return;
    grdBrother->hide();
    FillRelatives(grdBrother, static_cast<int>(TRelativeKind::Brother));
    // Only this grid gets the other title; the tab of the more distant relatives keeps the one
    // from its column table.
    grdBrother->SetCells(RelativeCol::Syozoku, 0, QStringLiteral("所属"));
    grdBrother->show();
}

void TfrmKyosobaInfo::ShowKinsinTab()
{
    if (FKinsinLoaded || !FFound) return;
    grdKinsin->hide();
    FillRelatives(grdKinsin, static_cast<int>(TRelativeKind::Kinsin));
    grdKinsin->show();
}

// Empties the grid, lets FRelatives walk through the foals and has AddRelative append a row for
// each. The two tabs differ only in the kind and in the grid and flag that go with it.
void TfrmKyosobaInfo::FillRelatives(TAdvStringGrid* grid, int kind)
{
    ClearGrid(grid);
    FLookup->ResetReports();
    grid->BeginUpdate();
    try {
        // The lambda is called during the walk, so the rows reach the grid one by one, and those
        // already added survive an error.
        FRelatives->Collect(FProfile->SankuRecord(), FProfile->KettoNum(), static_cast<TRelativeKind>(kind),
                            [this](const std::string& foal) { AddRelative(foal); });
    } catch (const std::exception& e) {
        // The rows found before the error stay.
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.ShowRelatives", "競走馬情報");
    }
    // Stands after the try block so that it matches BeginUpdate also when the walk failed.
    grid->EndUpdate();
    (grid == grdBrother ? FBrotherLoaded : FKinsinLoaded) = true;
    // Sorts by age once the last row is in; with the title row alone there is nothing to sort.
    if (grid->RowCount() > 1) grid->SortByColumns({{RelativeCol::Age, true}});
}

void TfrmKyosobaInfo::AddRelative(const std::string& foal)
{
    // The target is the grid of the current tab, not one passed in. The tab must therefore stay
    // the same until the walk ends, and on another tab the foal is skipped.
    const int tab = PageControl1->currentIndex();
    TAdvStringGrid* grid = tab == 2 ? grdBrother : tab == 3 ? grdKinsin : nullptr;
    if (!grid) return;
    const TRelativeRow row = FRelatives->MakeRow(foal);
    QStringList cells;
    for (const std::string& c : row)
        cells << Q(c);
    // The row count before growing is the index of the new row: with only the title it is 1.
    const int at = grid->RowCount();
    grid->SetRowCount(at + 1);
    grid->SetRowTexts(at, cells);
}

// Opens the profile of the relative in the given row, by the texts in the grid, so a sorted grid
// opens the right horse.
void TfrmKyosobaInfo::OpenRelative(TAdvStringGrid* grid, int row)
{
    if (row < 1 || row >= grid->RowCount()) return;
    const std::string ketto = grid->Cells(RelativeCol::KettoNum, row).toStdString();
    // The year is the first four characters of the birth date: a date that begins with 2015 gives
    // 2015.
    const std::string year = grid->Cells(RelativeCol::BirthDate, row).left(4).toStdString();
    try {
        Openers::OpenHorseProfile(ketto, year, 0);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.grdBrotherDblClickCell", "競走馬情報");
    }
}

void TfrmKyosobaInfo::grdBrotherDblClickCell(int, int row)
{
    OpenRelative(grdBrother, row);
}

void TfrmKyosobaInfo::grdKinsinDblClickCell(int, int row)
{
    OpenRelative(grdKinsin, row);
}

void TfrmKyosobaInfo::ShowHanroTab()
{
    ShowTabOnce(grdHanro, FHanroLoaded, &TfrmKyosobaInfo::FillHanro);
}

void TfrmKyosobaInfo::FillHanro(const std::string& kettoNum)
{
    ClearGrid(grdHanro);
    std::vector<std::array<std::string, 8>> rows;
    // Without data the grid keeps only its title row. No message comes, and the tab still counts
    // as loaded.
    if (FProfile->FillHanro(kettoNum, rows) != 0) return;
    PutRows(grdHanro, rows);
}

// Leads to the registration of this horse as a checked horse, which needs at least one check type.
// Without one it leads to the form where types are entered.
void TfrmKyosobaInfo::btnCheckUmaTourokuClick()
{
    try {
        TCheckLines types;
        std::string error;
        if (ReadCheckLines(GetCheckTypeDatPath(), types, &error) != 0) {
            ShowErrorBox(QString::fromStdString(error), this);
            return;
        }
        if (types.lines.empty()) {
            ShowWarningBox(QStringLiteral("先にチェックタイプを登録してください"), this);
            const TFormMaker* maker = FindFormMaker(QStringLiteral("frmCheckTypeTouroku"));
            // A type form that is already open comes to the front instead of a second one being
            // made.
            if (QWidget* open = FindOpenForm(QStringLiteral("frmCheckTypeTouroku"))) {
                BringFormToFront(open);
                return;
            }
            if (!maker) return;
            if (QWidget* dialog = maker->Create()) {
                // This form is shown without waiting for it, and no pointer to it is kept, so it
                // has to delete itself when closed.
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
            }
            return;
        }
        QWidget* open = FindOpenForm(QStringLiteral("frmCheckUmaTouroku"));
        const TFormMaker* maker = FindFormMaker(QStringLiteral("frmCheckUmaTouroku"));
        // An open form is used before a new one is made. The QPointer turns null if the form is
        // destroyed while it runs, and the delete at the end then does nothing.
        QPointer<QWidget> form = open ? open : maker ? maker->Create() : nullptr;
        // The cast gives null for a missing form and for one of another class; both end here.
        auto* dialog = qobject_cast<TfrmCheckUmaTouroku*>(form.data());
        if (!dialog) return;
        // The horse has to be set before the dialog runs, since the call below returns only when
        // it is over.
        dialog->SetHorse(FProfile->KettoNum());
        ExecDialogOver(*dialog, this);
        delete form.data();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.btnCheckUmaTourokuClick", "競走馬情報");
    }
}

void TfrmKyosobaInfo::btnCloseClick()
{
    // In the MDI area the frame has to be closed, or it would stay behind empty. The frame passes
    // the close on to this window, so closeEvent still decides.
    if (auto* child = parentWidget(); child && child->inherits("QMdiSubWindow"))
        child->close();
    else
        close();
}

void TfrmKyosobaInfo::closeEvent(QCloseEvent* event)
{
    // Once a close has been accepted, a further close event neither stores nor asks again.
    if (!FClosing && !FormClose()) {
        event->ignore();
        return;
    }
    FClosing = true;
    event->accept();
}

// Stores the sizes and widths before the comment, so they are kept even when SaveComment refuses
// the close.
bool TfrmKyosobaInfo::FormClose()
{
    // The size of a maximized window is not stored; the last normal size stays in the settings.
    if (Config && !ChildFormMaximized(this)) {
        const QSize size = ChildFormSize(this);
        Config->FormKyosobaInfoWidth = size.width();
        Config->FormKyosobaInfoHeight = size.height();
    }
    StoreWidths(grdHanro, HanroColumns);
    StoreWidths(grdSeiseki, SeisekiColumns);
    StoreWidths(grdBrother, BrotherColumns);
    StoreWidths(grdKinsin, KinsinColumns);
    return SaveComment();
}

// Foretells whether SaveComment would stop the close, without asking or writing. Its tests follow
// those of SaveComment, and a change in one must be made in the other. A write that fails cannot
// be foretold here.
bool TfrmKyosobaInfo::WouldRefuseClose() const
{
    if (FClosing || !FFound || !FComment.Filed()) return false;
    const std::string comment = MemoToComment(MemoHyoka->toPlainText());
    if (comment == FLoadedComment || comment == FUnsavedComment) return false;
    if (!SjisUnstorable(comment).empty()) return true;
    std::string stored;
    // If A was loaded and the memo holds B, a stored C means a question and gives true. A stored A
    // is unchanged and a stored B is already what would be written, so both give false.
    return FComment.ReadStored(stored) && stored != FComment.Loaded() && stored != Utf8ToSjis(comment);
}

// Returns true when the window may close: nothing was changed, the comment was written, or the
// user gave it up. With false the window stays open and the keyboard goes to the memo.
bool TfrmKyosobaInfo::SaveComment()
{
    if (!FFound || !FComment.Filed()) return true;
    const std::string comment = MemoToComment(MemoHyoka->toPlainText());
    // Only a change of the user's is written; one the file refused was told once.
    if (comment == FLoadedComment || comment == FUnsavedComment) return true;
    // The file holds Shift_JIS, so characters it cannot express are named to the user before
    // anything is written.
    if (const std::vector<std::string> lacking = SjisUnstorable(comment); !lacking.empty()) {
        ShowWarningBox(QStringLiteral("コメントに保存できない文字が含まれています：") + Q(NameCharacters(lacking)) +
                           QStringLiteral("\r\n該当する文字を直してから閉じてください。"),
                       this);
        MemoHyoka->setFocus();
        return false;
    }
    const std::string bytes = Utf8ToSjis(comment);
    std::string error;
    // The false asks for a save that does not overwrite: a comment stored since the load comes
    // back as StoredMeanwhile.
    TKyosobaCommentSlot::TSave saved = FComment.Save(bytes, false, error);
    if (saved == TKyosobaCommentSlot::TSave::StoredMeanwhile) {
        // Neither comment is lost unasked: the other window's stays unless the user overwrites it.
        const QMessageBox::StandardButton answer =
            MessageDlg(QStringLiteral("このコメントは別のウィンドウで変更されています。上書きしますか？\r\n"
                                      "（いいえ：変更されたコメントを残して閉じます　キャンセル：閉じずに戻ります）"),
                       TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Cancel, this);
        if (answer == QMessageBox::No) return true;
        // Any answer but Yes and No counts as Cancel.
        if (answer != QMessageBox::Yes) {
            MemoHyoka->setFocus();
            return false;
        }
        // The user has agreed, so this second try overwrites; it can still fail and is checked
        // below with the first.
        saved = FComment.Save(bytes, true, error);
    }
    if (saved == TKyosobaCommentSlot::TSave::Failed) {
        // The typed comment is still here to copy or to try again; closing again lets it go.
        FUnsavedComment = comment;
        ShowErrorBox(QStringLiteral("コメントを保存できませんでした。\r\n") + Q(error) +
                         QStringLiteral("\r\nもう一度閉じると、コメントを保存せずに閉じます。"),
                     this);
        MemoHyoka->setFocus();
        return false;
    }
    // The written text becomes the new starting point, so the same text is no longer taken for an
    // edit.
    FLoadedComment = comment;
    return true;
}

// Brings the memo's text into the form that is compared and saved. The lines a, an empty one, one
// of a full-width space and b become a and b joined by a carriage return and line feed; a memo of
// blank lines alone gives an empty comment.
std::string MemoToComment(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // The file keeps no empty line, and a line of blanks and tabs only is as empty to the user.
    lines.removeIf(IsBlankLine);
    return lines.join(QStringLiteral("\r\n")).toStdString();
}
