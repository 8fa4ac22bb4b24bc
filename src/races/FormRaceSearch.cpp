/*
 * Collects race search conditions in a window, checks them, scans the race index and passes the
 * hits to a result list that it knows only through an interface and a registered provider. The
 * boxes are filled from the settings at creation and go back there on closing. The racecourse set
 * is different: it lives in the settings under mode 2, is written by the multi-choice dialog or by
 * clearing, and is read from there whenever it is needed. A search runs from
 * btnRaceBrowseShowClick through ExecuteSearch, which pumps events while it works, so either
 * window may be closed in the middle of it.
 */
#include "races/FormRaceSearch.h"

#include <exception>
#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "platform/DefaultButton.h"
#include "platform/EventPump.h"
#include "races/FormFukusuJoSentaku.h"
#include "store/ClassReadStructure.h"

namespace {

// Empty until one is registered. Until then showEvent keeps the search button disabled and
// ExecuteSearch has no list to fill.
TRaceSearchResultListProvider ListProvider;

// The text conditions are stored in the settings as Shift-JIS and Qt takes UTF-8; this and ToSjis
// are the two directions.
QString FromSjis(const std::string& text)
{
    return QString::fromStdString(SjisToUtf8(text));
}

std::string ToSjis(const QString& text)
{
    return Utf8ToSjis(text.toStdString());
}

// The handler given must be the one connected to the box's toggled signal, otherwise a changed and
// an unchanged state would have different effects.
void SetChecked(QCheckBox* box, bool checked, const std::function<void()>& handler)
{
    // A new state runs the handler through the signal; the same state runs it here, so
    // the dependent boxes always follow.
    if (box->isChecked() == checked)
        handler();
    else
        box->setChecked(checked);
}

// The settings keys of the payout boxes, bet types 単勝 to ３連単.
struct THaitoKeys
{
    // Pointers to members: the lower and the upper amount as texts, and whether the range box is
    // ticked.
    std::string TConfig::*First;
    std::string TConfig::*Second;
    bool TConfig::*Range;
};
// The index is the bet type, 0 to 7, and must keep the order of edtHaito1, edtHaito2 and
// chkHaitoRange, which are walked with the same index in loading and saving.
constexpr THaitoKeys kHaitoKeys[RaceSearchBetTypes] = {
    {&TConfig::SearchRaceJokenTansho1, &TConfig::SearchRaceJokenTansho2, &TConfig::SearchRaceJokenTanshoRange},
    {&TConfig::SearchRaceJokenFukusho1, &TConfig::SearchRaceJokenFukusho2, &TConfig::SearchRaceJokenFukushoRange},
    {&TConfig::SearchRaceJokenWakuren1, &TConfig::SearchRaceJokenWakuren2, &TConfig::SearchRaceJokenWakurenRange},
    {&TConfig::SearchRaceJokenUmaren1, &TConfig::SearchRaceJokenUmaren2, &TConfig::SearchRaceJokenUmarenRange},
    {&TConfig::SearchRaceJokenWide1, &TConfig::SearchRaceJokenWide2, &TConfig::SearchRaceJokenWideRange},
    {&TConfig::SearchRaceJokenUmatan1, &TConfig::SearchRaceJokenUmatan2, &TConfig::SearchRaceJokenUmatanRange},
    {&TConfig::SearchRaceJokenSanrenpuku1, &TConfig::SearchRaceJokenSanrenpuku2,
     &TConfig::SearchRaceJokenSanrenpukuRange},
    {&TConfig::SearchRaceJokenSanrentan1, &TConfig::SearchRaceJokenSanrentan2, &TConfig::SearchRaceJokenSanrentanRange},
};

} // namespace

// True for a typed character that a number box must not take. Only the first character counts: "a"
// and a space are refused, "5" passes, and so does backspace, whose code 8 lies below 0x20. Keys
// without text, such as the arrows, pass as well. A full-width digit is refused, since only "0" to
// "9" are accepted.
bool IsRefusedNumberKey(const QEvent* event)
{
    // The type is tested before the cast below, because only a key event may be read as QKeyEvent.
    if (event->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<const QKeyEvent*>(event)->text();
    return !text.isEmpty() && text.at(0).unicode() >= 0x20 && !(text.at(0) >= u'0' && text.at(0) <= u'9');
}

// Copies the state of a box so that the checks can work without widgets. With no choice the index
// is -1 and the caption is empty.
TRaceSearchCombo SearchComboState(const QComboBox* box)
{
    TRaceSearchCombo c;
    c.Index = box->currentIndex();
    c.Caption = box->currentText().toStdString();
    c.Enabled = box->isEnabled();
    return c;
}

// The two lists differ, so a track index has a meaning only together with the detail setting it
// was chosen under.
void FillTrackList(QComboBox& box, bool detail)
{
    if (!ComboMaster) return;
    if (detail)
        ComboMaster->FillTrackDetail(box);
    else
        ComboMaster->FillTrack(box);
}

// Fills the lists that depend on the racecourse area. The area is read from the settings of the
// given mode, not from a widget, so a new set must be saved before this is called.
void FillAreaLists(QComboBox& joken, QComboBox& code1, QComboBox& code2, QComboBox& code3, int mode)
{
    // Comes before the ComboMaster test, so the box is enabled or disabled by the area even when
    // no list can be filled.
    joken.setEnabled(FukusuJoAreaOf(TFukusuJoSet::Load(mode, Config).Area) != faNAR);
    if (!ComboMaster) return;
    ComboMaster->FillJoken(joken, mode);
    ComboMaster->FillRaceCode1(code1, mode);
    ComboMaster->FillRaceCode2(code2, mode);
    ComboMaster->FillRaceCode3(code3, mode);
}

// An empty function takes the provider away again, and HasRaceSearchResultListProvider then
// returns false.
void SetRaceSearchResultListProvider(TRaceSearchResultListProvider provider)
{
    ListProvider = std::move(provider);
}

bool HasRaceSearchResultListProvider()
{
    return static_cast<bool>(ListProvider);
}

TfrmRaceSearch::TfrmRaceSearch(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmRaceSearch"));
    setWindowTitle(QStringLiteral("レース検索"));
    // Fixed, because BuildControls places the widgets at absolute coordinates and no layout would
    // follow a resize.
    setFixedSize(759, 494);
    BuildControls();
    // Needs the finished widgets, hence after BuildControls.
    FormCreate();
}

TfrmRaceSearch::~TfrmRaceSearch() = default;

// Builds the three condition groups and the buttons, and sorts the widgets that belong only to the
// end of a range into lists, so that a range box can show or hide them together. The small helpers
// return the new widget and keep names, heights and offsets alike.
void TfrmRaceSearch::BuildControls()
{
    auto label = [](QWidget* parent, const QString& text, int x, int y) {
        auto* l = new QLabel(text, parent);
        l->move(x, y + 3);
        l->adjustSize();
        return l;
    };
    // Makes a number box: limited in length and watched by eventFilter, which drops characters
    // other than digits.
    auto edit = [this](QWidget* parent, const char* name, int x, int y, int width, int maxLength) {
        auto* e = new TRightEdit(parent);
        // The name is more than a label: CheckConditions looks up the box to focus by it, so it
        // must agree with the names the check returns.
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x, y, width, 22);
        e->setMaxLength(maxLength);
        e->installEventFilter(this);
        return static_cast<QLineEdit*>(e);
    };
    auto check = [](QWidget* parent, const char* name, const QString& text, int x, int y) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(QLatin1String(name));
        c->move(x, y + 2);
        c->adjustSize();
        return c;
    };
    auto combo = [](QWidget* parent, const char* name, int x, int y, int width, int visible) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(x, y, width, 22);
        c->setMaxVisibleItems(visible);
        return c;
    };

    auto* grbKaisai = new QGroupBox(QStringLiteral("開催項目"), this);
    grbKaisai->setGeometry(8, 4, 743, 108);
    label(grbKaisai, QStringLiteral("場名："), 12, 20);
    btnFukusuJoSentaku = new QPushButton(QStringLiteral("複数選択"), grbKaisai);
    btnFukusuJoSentaku->setObjectName(QStringLiteral("btnFukusuJoSentaku"));
    btnFukusuJoSentaku->setGeometry(60, 19, 80, 24);
    label(grbKaisai, QStringLiteral("第"), 156, 20);
    edtKaiji = edit(grbKaisai, "edtKaiji", 172, 20, 28, 2);
    label(grbKaisai, QStringLiteral("回"), 204, 20);
    edtNichiji = edit(grbKaisai, "edtNichiji", 226, 20, 28, 2);
    label(grbKaisai, QStringLiteral("日目"), 258, 20);
    edtRaceNum1 = edit(grbKaisai, "edtRaceNum1", 300, 20, 28, 2);
    lblRaceNo1 = label(grbKaisai, QStringLiteral("Ｒ"), 332, 20);
    lblRaceNo1->setObjectName(QStringLiteral("lblRaceNo1"));
    // chkRaceNumRangeClick switches this text between one and two characters. The label was sized
    // for the short one, so it gets a width that holds both.
    lblRaceNo1->setFixedWidth(36);
    edtRaceNum2 = edit(grbKaisai, "edtRaceNum2", 370, 20, 28, 2);
    lblRaceNo2 = label(grbKaisai, QStringLiteral("Ｒ"), 402, 20);
    lblRaceNo2->setObjectName(QStringLiteral("lblRaceNo2"));
    chkRaceNumRange = check(grbKaisai, "chkRaceNumRange", QStringLiteral("範囲指定"), 430, 20);

    label(grbKaisai, QStringLiteral("日付："), 12, 48);
    edtYear1 = edit(grbKaisai, "edtYear1", 60, 48, 44, 4);
    label(grbKaisai, QStringLiteral("年"), 106, 48);
    edtMonth1 = edit(grbKaisai, "edtMonth1", 124, 48, 28, 2);
    label(grbKaisai, QStringLiteral("月"), 154, 48);
    edtDay1 = edit(grbKaisai, "edtDay1", 172, 48, 28, 2);
    label(grbKaisai, QStringLiteral("日"), 202, 48);
    // Everything after the first date goes into this list, including the tilde and the unit
    // labels; a widget left out would stay visible when the range is off.
    FDateRangeWidgets.push_back(label(grbKaisai, QStringLiteral("～"), 222, 48));
    edtYear2 = edit(grbKaisai, "edtYear2", 242, 48, 44, 4);
    FDateRangeWidgets.push_back(edtYear2);
    FDateRangeWidgets.push_back(label(grbKaisai, QStringLiteral("年"), 288, 48));
    edtMonth2 = edit(grbKaisai, "edtMonth2", 306, 48, 28, 2);
    FDateRangeWidgets.push_back(edtMonth2);
    FDateRangeWidgets.push_back(label(grbKaisai, QStringLiteral("月"), 336, 48));
    edtDay2 = edit(grbKaisai, "edtDay2", 354, 48, 28, 2);
    FDateRangeWidgets.push_back(edtDay2);
    FDateRangeWidgets.push_back(label(grbKaisai, QStringLiteral("日"), 384, 48));
    chkKaisaiYMDRange = check(grbKaisai, "chkKaisaiYMDRange", QStringLiteral("範囲指定"), 430, 48);

    label(grbKaisai, QStringLiteral("競走名："), 12, 76);
    // A plain line edit without the filter, since a race name is free text.
    edtHondai = new QLineEdit(grbKaisai);
    edtHondai->setObjectName(QStringLiteral("edtHondai"));
    edtHondai->setGeometry(72, 76, 300, 22);
    chkKyosomeiKanzenIcchi = check(grbKaisai, "chkKyosomeiKanzenIcchi", QStringLiteral("完全一致"), 384, 76);

    auto* grbJoken = new QGroupBox(QStringLiteral("条件項目"), this);
    grbJoken->setGeometry(8, 116, 743, 164);
    label(grbJoken, QStringLiteral("グレード："), 12, 20);
    cmbGrade = combo(grbJoken, "cmbGrade", 84, 20, 288, 9);
    label(grbJoken, QStringLiteral("重量種別："), 392, 20);
    cmbJyuryo = combo(grbJoken, "cmbJyuryo", 464, 20, 96, 5);
    label(grbJoken, QStringLiteral("競走種別："), 12, 48);
    cmbSyubetu = combo(grbJoken, "cmbSyubetu", 84, 48, 108, 11);
    label(grbJoken, QStringLiteral("競走条件："), 210, 48);
    cmbJoken = combo(grbJoken, "cmbJoken", 282, 48, 162, 10);
    label(grbJoken, QStringLiteral("競走記号："), 12, 76);
    cmbRaceCode1 = combo(grbJoken, "cmbRaceCode1", 84, 76, 150, 10);
    cmbRaceCode2 = combo(grbJoken, "cmbRaceCode2", 238, 76, 150, 10);
    cmbRaceCode3 = combo(grbJoken, "cmbRaceCode3", 392, 76, 150, 10);
    label(grbJoken, QStringLiteral("トラック："), 12, 104);
    cmbTrack = combo(grbJoken, "cmbTrack", 84, 104, 225, 32);
    chkTrackDetail = check(grbJoken, "chkTrackDetail", QStringLiteral("詳細"), 314, 104);
    label(grbJoken, QStringLiteral("距離："), 380, 104);
    edtKyori1 = edit(grbJoken, "edtKyori1", 420, 104, 44, 4);
    label(grbJoken, QStringLiteral("ｍ"), 466, 104);
    FKyoriRangeWidgets.push_back(label(grbJoken, QStringLiteral("～"), 484, 104));
    edtKyori2 = edit(grbJoken, "edtKyori2", 502, 104, 44, 4);
    FKyoriRangeWidgets.push_back(edtKyori2);
    FKyoriRangeWidgets.push_back(label(grbJoken, QStringLiteral("ｍ"), 548, 104));
    chkKyoriRange = check(grbJoken, "chkKyoriRange", QStringLiteral("範囲指定"), 572, 104);
    label(grbJoken, QStringLiteral("馬場状態："), 12, 132);
    cmbBaba = combo(grbJoken, "cmbBaba", 84, 132, 54, 5);
    label(grbJoken, QStringLiteral("天候："), 152, 132);
    cmbTenko = combo(grbJoken, "cmbTenko", 192, 132, 54, 7);
    label(grbJoken, QStringLiteral("出走頭数："), 270, 132);
    edtSyussoTosu1 = edit(grbJoken, "edtSyussoTosu1", 342, 132, 28, 2);
    label(grbJoken, QStringLiteral("頭"), 372, 132);
    FTosuRangeWidgets.push_back(label(grbJoken, QStringLiteral("～"), 390, 132));
    edtSyussoTosu2 = edit(grbJoken, "edtSyussoTosu2", 408, 132, 28, 2);
    FTosuRangeWidgets.push_back(edtSyussoTosu2);
    FTosuRangeWidgets.push_back(label(grbJoken, QStringLiteral("頭"), 438, 132));
    chkTosuRange = check(grbJoken, "chkTosuRange", QStringLiteral("範囲指定"), 462, 132);

    auto* grbHaito = new QGroupBox(QStringLiteral("配当項目"), this);
    grbHaito->setGeometry(8, 284, 743, 160);
    // In bet type order, like kHaitoKeys.
    static const char* const rangeNames[RaceSearchBetTypes] = {
        "chkTanshoRange", "chkFukushoRange", "chkWakurenRange",    "chkUmarenRange",
        "chkWideRange",   "chkUmatanRange",  "chkSanrenpukuRange", "chkSanrentanRange"};
    for (int column = 0; column < 2; ++column)
        label(grbHaito, QStringLiteral("範囲指定"), 12 + column * 370 + 284, 14);
    for (int t = 0; t < RaceSearchBetTypes; ++t) {
        // Two columns of four rows, filled downwards. Bet type 5 gets x = 12 + 370 = 382 and y =
        // 36 + 28 = 64.
        const int x = 12 + (t / 4) * 370, y = 36 + (t % 4) * 28;
        const size_t i = static_cast<size_t>(t);
        label(grbHaito, QString::fromUtf8(RaceSearchBetLabel(t)) + QStringLiteral("："), x, y);
        edtHaito1[i] = edit(grbHaito, RaceSearchHaitoEditName(t, 0), x + 62, y, 84, 9);
        label(grbHaito, QStringLiteral("円"), x + 148, y);
        FHaitoRangeWidgets[i].push_back(label(grbHaito, QStringLiteral("～"), x + 166, y));
        edtHaito2[i] = edit(grbHaito, RaceSearchHaitoEditName(t, 1), x + 184, y, 84, 9);
        FHaitoRangeWidgets[i].push_back(edtHaito2[i]);
        FHaitoRangeWidgets[i].push_back(label(grbHaito, QStringLiteral("円"), x + 270, y));
        chkHaitoRange[i] = check(grbHaito, rangeNames[t], QString(), x + 300, y);
    }
    // Named pointers to the same widgets as the array entries. They create and own nothing, so
    // both ways of access see one state.
    edtTansho1 = edtHaito1[0], edtTansho2 = edtHaito2[0], chkTanshoRange = chkHaitoRange[0];
    edtFukusho1 = edtHaito1[1], edtFukusho2 = edtHaito2[1], chkFukushoRange = chkHaitoRange[1];
    edtWakuren1 = edtHaito1[2], edtWakuren2 = edtHaito2[2], chkWakurenRange = chkHaitoRange[2];
    edtUmaren1 = edtHaito1[3], edtUmaren2 = edtHaito2[3], chkUmarenRange = chkHaitoRange[3];
    edtWide1 = edtHaito1[4], edtWide2 = edtHaito2[4], chkWideRange = chkHaitoRange[4];
    edtUmatan1 = edtHaito1[5], edtUmatan2 = edtHaito2[5], chkUmatanRange = chkHaitoRange[5];
    edtSanrenpuku1 = edtHaito1[6], edtSanrenpuku2 = edtHaito2[6], chkSanrenpukuRange = chkHaitoRange[6];
    edtSanrentan1 = edtHaito1[7], edtSanrentan2 = edtHaito2[7], chkSanrentanRange = chkHaitoRange[7];

    btnRaceBrowseShow = new QPushButton(QStringLiteral("検索"), this);
    btnRaceBrowseShow->setObjectName(QStringLiteral("btnRaceBrowseShow"));
    btnRaceBrowseShow->setGeometry(487, 456, 84, 28);
    btnRaceBrowseShow->setDefault(true);
    PressDefaultButtonOnEnter(this, btnRaceBrowseShow);
    btnClear = new QPushButton(QStringLiteral("クリア"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setGeometry(577, 456, 84, 28);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(667, 456, 84, 28);

    connect(btnRaceBrowseShow, &QPushButton::clicked, this, [this] { btnRaceBrowseShowClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnFukusuJoSentaku, &QPushButton::clicked, this, [this] { btnFukusuJoSentakuClick(); });
    // The range boxes use toggled and not clicked, because toggled is also emitted when code
    // changes the tick, as loading and clearing do.
    connect(chkRaceNumRange, &QCheckBox::toggled, this, [this] { chkRaceNumRangeClick(); });
    connect(chkKaisaiYMDRange, &QCheckBox::toggled, this, [this] { chkKaisaiYMDRangeClick(); });
    connect(chkKyoriRange, &QCheckBox::toggled, this, [this] { chkKyoriRangeClick(); });
    connect(chkTosuRange, &QCheckBox::toggled, this, [this] { chkTosuRangeClick(); });
    connect(chkTrackDetail, &QCheckBox::toggled, this, [this] { chkTrackDetailClick(); });
    // The bet type is captured by value, since the handlers run long after the loop variable is
    // gone.
    for (int t = 0; t < RaceSearchBetTypes; ++t)
        connect(chkHaitoRange[static_cast<size_t>(t)], &QCheckBox::toggled, this, [this, t] { chkHaitoRangeClick(t); });
}

// Brings the fresh widgets into their starting state: first the lists, then the range boxes, then
// the stored conditions. LoadConditions has to be last, because a stored index can select an entry
// only in a list that is already filled.
void TfrmRaceSearch::FormCreate()
{
    // Held beyond this method; the end of the first search or the closing of the window releases
    // it, whichever comes first.
    FCreationBlock = std::make_unique<TMainInputBlock>();
    // These five lists do not depend on the area and are filled once. The condition, symbol and
    // track lists are filled through LoadConditions.
    if (ComboMaster) {
        ComboMaster->FillGrade(*cmbGrade);
        ComboMaster->FillJyuryo(*cmbJyuryo);
        ComboMaster->FillSyubetu(*cmbSyubetu);
        ComboMaster->FillBaba(*cmbBaba);
        ComboMaster->FillTenko(*cmbTenko);
    }
    // The handlers put the second boxes in their starting state (hidden).
    chkRaceNumRangeClick();
    chkKaisaiYMDRangeClick();
    chkKyoriRangeClick();
    chkTosuRangeClick();
    for (int t = 0; t < RaceSearchBetTypes; ++t)
        chkHaitoRangeClick(t);
    LoadConditions();
}

// FThisYear, when set, replaces the clock, so the year the checks and the search work with can be
// fixed from outside.
int TfrmRaceSearch::ThisYear() const
{
    return FThisYear ? FThisYear() : QDate::currentDate().year();
}

// Follows the area stored in the settings, not a widget. It chooses which of the two sets of
// symbol indexes is loaded and saved; without settings it is false.
bool TfrmRaceSearch::IsBaneiArea() const
{
    return Config && SjisToUtf8(Config->SearchRaceJokenJoArea) == "ばんえい";
}

// Sees the keys of each number box before the box does; returning true keeps the character out.
// The test is the same as in IsRefusedNumberKey, so a change to one belongs in the other too.
bool TfrmRaceSearch::eventFilter(QObject* watched, QEvent* event)
{
    // PermitIntOnly: a typed character other than a digit is dropped. Control keys
    // (backspace, paste and the like) pass; pasted text is caught by the checks.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && !(text.at(0) >= u'0' && text.at(0) <= u'9')) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmRaceSearch::showEvent(QShowEvent* event)
{
    // One instance lives for the run, whoever showed it: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Asked at each showing and not at creation, because the provider and the opener may be
    // registered after the window was made.
    btnRaceBrowseShow->setEnabled(HasRaceSearchResultListProvider());
    btnFukusuJoSentaku->setEnabled(Openers::HasRacecourseChoiceOpener());
    QWidget::showEvent(event);
}

// Accepts the close even while a search runs; the scan notices it through the hooks made in
// ExecuteSearch.
void TfrmRaceSearch::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Puts the boxes into the fields of Config. The input block is released here for the case that no
// search was run; a second reset does nothing.
void TfrmRaceSearch::FormClose()
{
    SaveConditions();
    FCreationBlock.reset();
}

void TfrmRaceSearch::btnCloseClick()
{
    close();
}

// The end of the range appears only when the box is ticked, and the first label gains a tilde to
// lead over to it. A hidden box keeps its text, so ticking again brings the old number back.
void TfrmRaceSearch::chkRaceNumRangeClick()
{
    const bool on = chkRaceNumRange->isChecked();
    edtRaceNum2->setVisible(on);
    lblRaceNo2->setVisible(on);
    lblRaceNo1->setText(on ? QStringLiteral("Ｒ～") : QStringLiteral("Ｒ"));
}

void TfrmRaceSearch::chkKaisaiYMDRangeClick()
{
    for (QWidget* w : FDateRangeWidgets)
        w->setVisible(chkKaisaiYMDRange->isChecked());
}

void TfrmRaceSearch::chkKyoriRangeClick()
{
    for (QWidget* w : FKyoriRangeWidgets)
        w->setVisible(chkKyoriRange->isChecked());
}

void TfrmRaceSearch::chkTosuRangeClick()
{
    for (QWidget* w : FTosuRangeWidgets)
        w->setVisible(chkTosuRange->isChecked());
}

// BetType must be 0 to 7; it indexes the arrays without a check.
void TfrmRaceSearch::chkHaitoRangeClick(int betType)
{
    const size_t t = static_cast<size_t>(betType);
    for (QWidget* w : FHaitoRangeWidgets[t])
        w->setVisible(chkHaitoRange[t]->isChecked());
}

// Refilling replaces the entries, so an index meant to last must be set after this has run.
void TfrmRaceSearch::chkTrackDetailClick()
{
    FillTrackList(*cmbTrack, chkTrackDetail->isChecked());
}

// Mode 2 is the race search's own racecourse set.
void TfrmRaceSearch::RefillAreaLists()
{
    FillAreaLists(*cmbJoken, *cmbRaceCode1, *cmbRaceCode2, *cmbRaceCode3, 2);
}

void TfrmRaceSearch::btnFukusuJoSentakuClick()
{
    // The same mode as in RefillAreaLists: the dialog must write the set that the lists are then
    // filled from.
    Openers::ChooseRacecourses(this, 2);
    // The dialog wrote the set into the settings (or nothing on cancel): follow them.
    RefillAreaLists();
}

// Puts the stored conditions into the boxes. The order matters in two places: the area lists must
// be refilled before their indexes are set, and the track detail box must be settled before the
// track index, since each of these steps exchanges the entries the index points into.
void TfrmRaceSearch::LoadConditions()
{
    // Without settings there is nothing to restore, but the area and track lists still have to be
    // filled.
    if (!Config) {
        RefillAreaLists();
        chkTrackDetailClick();
        return;
    }
    const TConfig& c = *Config;
    edtKaiji->setText(FromSjis(c.SearchRaceJokenKaiji));
    edtNichiji->setText(FromSjis(c.SearchRaceJokenNichiji));
    edtRaceNum1->setText(FromSjis(c.SearchRaceJokenRaceNo1));
    edtRaceNum2->setText(FromSjis(c.SearchRaceJokenRaceNo2));
    SetChecked(chkRaceNumRange, c.SearchRaceJokenRaceNoRange, [this] { chkRaceNumRangeClick(); });
    RefillAreaLists();
    edtYear1->setText(FromSjis(c.SearchRaceJokenYY1));
    edtMonth1->setText(FromSjis(c.SearchRaceJokenMM1));
    edtDay1->setText(FromSjis(c.SearchRaceJokenDD1));
    edtYear2->setText(FromSjis(c.SearchRaceJokenYY2));
    edtMonth2->setText(FromSjis(c.SearchRaceJokenMM2));
    edtDay2->setText(FromSjis(c.SearchRaceJokenDD2));
    SetChecked(chkKaisaiYMDRange, c.SearchRaceJokenYMDRange, [this] { chkKaisaiYMDRangeClick(); });
    edtHondai->setText(FromSjis(c.SearchRaceJokenKyosomei));
    chkKyosomeiKanzenIcchi->setChecked(c.SearchRaceJokenKyosomeiKanzenIcchi);
    // An index the list does not have leaves the box without a choice: no condition.
    cmbGrade->setCurrentIndex(c.SearchRaceJokenGradeIndex);
    cmbJyuryo->setCurrentIndex(c.SearchRaceJokenJyuryoIndex);
    cmbSyubetu->setCurrentIndex(c.SearchRaceJokenSyubetuIndex);
    cmbJoken->setCurrentIndex(c.SearchRaceJokenJokenIndex);
    // The symbol boxes have different entries for this area, so their indexes are stored twice and
    // the set that fits the current area is taken.
    const bool banei = IsBaneiArea();
    cmbRaceCode1->setCurrentIndex(banei ? c.SearchRaceJokenKigoBanei1Index : c.SearchRaceJokenKigoNAR1Index);
    cmbRaceCode2->setCurrentIndex(banei ? c.SearchRaceJokenKigoBanei2Index : c.SearchRaceJokenKigoNAR2Index);
    cmbRaceCode3->setCurrentIndex(banei ? c.SearchRaceJokenKigoBanei3Index : c.SearchRaceJokenKigoNAR3Index);
    // Goes through SetChecked even if the tick does not change, because the handler is what fills
    // the track list at all.
    SetChecked(chkTrackDetail, c.SearchRaceJokenTrackDetail, [this] { chkTrackDetailClick(); });
    cmbTrack->setCurrentIndex(c.SearchRaceJokenTrackIndex);
    edtKyori1->setText(FromSjis(c.SearchRaceJokenKyori1));
    edtKyori2->setText(FromSjis(c.SearchRaceJokenKyori2));
    SetChecked(chkKyoriRange, c.SearchRaceJokenKyoriRange, [this] { chkKyoriRangeClick(); });
    cmbBaba->setCurrentIndex(c.SearchRaceJokenBabaJotaiIndex1);
    cmbTenko->setCurrentIndex(c.SearchRaceJokenWeatherIndex);
    edtSyussoTosu1->setText(FromSjis(c.SearchRaceJokenTosu1));
    edtSyussoTosu2->setText(FromSjis(c.SearchRaceJokenTosu2));
    SetChecked(chkTosuRange, c.SearchRaceJokenTosuRange, [this] { chkTosuRangeClick(); });
    // The table gives the settings fields of each bet type, so the eight rows need no code of
    // their own.
    for (int t = 0; t < RaceSearchBetTypes; ++t) {
        const size_t i = static_cast<size_t>(t);
        edtHaito1[i]->setText(FromSjis(c.*kHaitoKeys[t].First));
        edtHaito2[i]->setText(FromSjis(c.*kHaitoKeys[t].Second));
        SetChecked(chkHaitoRange[i], c.*kHaitoKeys[t].Range, [this, t] { chkHaitoRangeClick(t); });
    }
}

// The counterpart of LoadConditions; a condition added to one must be added to the other. The
// racecourse set is missing here on purpose of order: it is saved at the moment it is chosen or
// cleared.
void TfrmRaceSearch::SaveConditions()
{
    if (!Config) return;
    TConfig& c = *Config;
    c.SearchRaceJokenKaiji = ToSjis(edtKaiji->text());
    c.SearchRaceJokenNichiji = ToSjis(edtNichiji->text());
    c.SearchRaceJokenRaceNo1 = ToSjis(edtRaceNum1->text());
    c.SearchRaceJokenRaceNo2 = ToSjis(edtRaceNum2->text());
    c.SearchRaceJokenRaceNoRange = chkRaceNumRange->isChecked();
    c.SearchRaceJokenYY1 = ToSjis(edtYear1->text());
    c.SearchRaceJokenMM1 = ToSjis(edtMonth1->text());
    c.SearchRaceJokenDD1 = ToSjis(edtDay1->text());
    c.SearchRaceJokenYY2 = ToSjis(edtYear2->text());
    c.SearchRaceJokenMM2 = ToSjis(edtMonth2->text());
    c.SearchRaceJokenDD2 = ToSjis(edtDay2->text());
    c.SearchRaceJokenYMDRange = chkKaisaiYMDRange->isChecked();
    c.SearchRaceJokenKyosomei = ToSjis(edtHondai->text());
    c.SearchRaceJokenKyosomeiKanzenIcchi = chkKyosomeiKanzenIcchi->isChecked();
    // A box without a choice stores -1, which brings back "no choice" when loaded.
    c.SearchRaceJokenGradeIndex = cmbGrade->currentIndex();
    c.SearchRaceJokenJyuryoIndex = cmbJyuryo->currentIndex();
    c.SearchRaceJokenSyubetuIndex = cmbSyubetu->currentIndex();
    c.SearchRaceJokenJokenIndex = cmbJoken->currentIndex();
    // Only the set of the current area is written. The other one keeps the choice made when its
    // area was last in use.
    if (IsBaneiArea()) {
        c.SearchRaceJokenKigoBanei1Index = cmbRaceCode1->currentIndex();
        c.SearchRaceJokenKigoBanei2Index = cmbRaceCode2->currentIndex();
        c.SearchRaceJokenKigoBanei3Index = cmbRaceCode3->currentIndex();
    } else {
        c.SearchRaceJokenKigoNAR1Index = cmbRaceCode1->currentIndex();
        c.SearchRaceJokenKigoNAR2Index = cmbRaceCode2->currentIndex();
        c.SearchRaceJokenKigoNAR3Index = cmbRaceCode3->currentIndex();
    }
    c.SearchRaceJokenTrackDetail = chkTrackDetail->isChecked();
    c.SearchRaceJokenTrackIndex = cmbTrack->currentIndex();
    c.SearchRaceJokenKyori1 = ToSjis(edtKyori1->text());
    c.SearchRaceJokenKyori2 = ToSjis(edtKyori2->text());
    c.SearchRaceJokenKyoriRange = chkKyoriRange->isChecked();
    c.SearchRaceJokenBabaJotaiIndex1 = cmbBaba->currentIndex();
    c.SearchRaceJokenWeatherIndex = cmbTenko->currentIndex();
    c.SearchRaceJokenTosu1 = ToSjis(edtSyussoTosu1->text());
    c.SearchRaceJokenTosu2 = ToSjis(edtSyussoTosu2->text());
    c.SearchRaceJokenTosuRange = chkTosuRange->isChecked();
    for (int t = 0; t < RaceSearchBetTypes; ++t) {
        const size_t i = static_cast<size_t>(t);
        c.*kHaitoKeys[t].First = ToSjis(edtHaito1[i]->text());
        c.*kHaitoKeys[t].Second = ToSjis(edtHaito2[i]->text());
        c.*kHaitoKeys[t].Range = chkHaitoRange[i]->isChecked();
    }
}

// Resets the settings' racecourse set and every box. The set is written first because
// RefillAreaLists reads the area from the settings; with the old set there, the lists would be
// those of the old area.
void TfrmRaceSearch::ClearConditions()
{
    TFukusuJoSet::AllCourses().Save(2, Config);
    // Finds the boxes through the widget tree, so new ones are included without being named here.
    // The number boxes are found as well, being line edits by inheritance.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    RefillAreaLists();
    // The first entry, not -1, and only after the refill, which exchanges entries.
    for (QComboBox* c : findChildren<QComboBox*>())
        c->setCurrentIndex(0);
    // A tick that goes away emits toggled, which hides the end of that range.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(false);
}

void TfrmRaceSearch::btnClearClick()
{
    ClearConditions();
}

// Takes a snapshot of all boxes for the check and for the search conditions. Texts are passed on
// unconverted to numbers, and the end of a range is included even when hidden; the range flag
// beside it tells whether it is in use.
TRaceSearchBoxes TfrmRaceSearch::Boxes() const
{
    TRaceSearchBoxes b;
    b.Kaiji = edtKaiji->text().toStdString();
    b.Nichiji = edtNichiji->text().toStdString();
    b.RaceNum1 = edtRaceNum1->text().toStdString();
    b.RaceNum2 = edtRaceNum2->text().toStdString();
    b.RaceNumRange = chkRaceNumRange->isChecked();
    b.Year1 = edtYear1->text().toStdString();
    b.Month1 = edtMonth1->text().toStdString();
    b.Day1 = edtDay1->text().toStdString();
    b.Year2 = edtYear2->text().toStdString();
    b.Month2 = edtMonth2->text().toStdString();
    b.Day2 = edtDay2->text().toStdString();
    b.YMDRange = chkKaisaiYMDRange->isChecked();
    // The race name is the one text passed on as Shift-JIS; the others are UTF-8.
    b.Hondai = ToSjis(edtHondai->text());
    b.KanzenIcchi = chkKyosomeiKanzenIcchi->isChecked();
    b.Grade = SearchComboState(cmbGrade);
    b.Jyuryo = SearchComboState(cmbJyuryo);
    b.Syubetu = SearchComboState(cmbSyubetu);
    b.Joken = SearchComboState(cmbJoken);
    b.RaceCode1 = SearchComboState(cmbRaceCode1);
    b.RaceCode2 = SearchComboState(cmbRaceCode2);
    b.RaceCode3 = SearchComboState(cmbRaceCode3);
    b.Track = SearchComboState(cmbTrack);
    b.Baba = SearchComboState(cmbBaba);
    b.Tenko = SearchComboState(cmbTenko);
    b.TrackDetail = chkTrackDetail->isChecked();
    b.Kyori1 = edtKyori1->text().toStdString();
    b.Kyori2 = edtKyori2->text().toStdString();
    b.KyoriRange = chkKyoriRange->isChecked();
    b.Tosu1 = edtSyussoTosu1->text().toStdString();
    b.Tosu2 = edtSyussoTosu2->text().toStdString();
    b.TosuRange = chkTosuRange->isChecked();
    for (size_t t = 0; t < RaceSearchBetTypes; ++t) {
        b.Haito1[t] = edtHaito1[t]->text().toStdString();
        b.Haito2[t] = edtHaito2[t]->text().toStdString();
        b.HaitoRange[t] = chkHaitoRange[t]->isChecked();
    }
    return b;
}

// Returns 0 when the conditions can be used, otherwise -900 after showing the message. The
// racecourse set comes from the settings, as it has no box in this window.
int TfrmRaceSearch::CheckConditions()
{
    const TRaceSearchCheck check = CheckRaceSearchBoxes(Boxes(), TFukusuJoSet::Load(2, Config), ThisYear());
    if (check.Code == 0) return 0;
    MessageDlg(QString::fromStdString(check.Message), TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::NoButton,
               this);
    // Focus holds an object name. If it is empty or no such widget exists, the focus stays where
    // it is.
    if (!check.Focus.empty())
        if (auto* box = findChild<QWidget*>(QString::fromStdString(check.Focus))) box->setFocus();
    return -900;
}

// Runs one search with the busy cursor and the input block around it. Exceptions end here and go
// to the error log, since they must not travel into Qt's event loop.
void TfrmRaceSearch::btnRaceBrowseShowClick()
{
    // The search processes events, so the button's handler could be entered again while it runs;
    // the flag turns that second call away.
    if (FRunning) return;
    FRunning = true;
    {
        // A close meanwhile stops the scan; the window goes once it has ended.
        TWindowWork work(this);
        THourGlassCursor cursor;
        TMainInputBlock block;
        try {
            ExecuteSearch();
            // Events that piled up during the search are handled here, while the cursor and the
            // input block are still in place.
            ProcessMessages();
        } catch (const std::exception& e) {
            if (ErrorLog) ErrorLog->WriteError(-999, "レース検索 - 「レース一覧」呼出", e.what(), "");
        } catch (...) {
            if (ErrorLog) ErrorLog->WriteError(-999, "レース検索 - 「レース一覧」呼出", "unknown exception", "");
        }
    }
    // The block held since the creation ends with the first search.
    FCreationBlock.reset();
    // Cleared last, after the objects of the inner block are gone, so a new search cannot overlap
    // the end of this one.
    FRunning = false;
}

// Checks the conditions, gets a list, scans into it, and then shows it or closes it again. It
// returns 0 on every path: refused input and missing files are told to the user, and an exception
// is thrown on after the cleanup.
int TfrmRaceSearch::ExecuteSearch()
{
    if (CheckConditions() != 0) return 0;
    // Starts from fresh conditions each time, so nothing remains of an earlier search.
    FJoken.InitConditions(ThisYear());
    FJoken.SetConditions(Boxes(), ComboMaster, TFukusuJoSet::Load(2, Config));

    // Asked for only after the check, so refused input does not bring up a list.
    TRaceSearchResultList* list = ListProvider ? ListProvider() : nullptr;
    if (!list) return 0;
    // The list itself is a plain pointer and cannot tell when its window is gone. This pointer
    // can, so it is tested before each later use of the list that follows event processing.
    QPointer<QWidget> listWindow = list->Window();
    // The list is filled meanwhile: closing it stops the scan, and it goes afterwards.
    std::optional<TWindowWork> listWork;
    // An optional, so that the work on the list can be ended at a chosen point below and not just
    // at the end of the method.
    listWork.emplace(listWindow);

    // Hiding sends no close event, so the conditions are not saved here and the boxes keep their
    // contents.
    hide();
    // The list is locked against closing first, then emptied by the mode change, and its grid
    // stays hidden while hits arrive.
    list->SetCloseEnabled(false);
    list->SetMode(2);
    list->SetRaceCount(0);
    list->SetGridVisible(false);

    std::int64_t hits = 0;
    // An exception is parked here so that the progress window, the store files and the list are
    // put in order before it goes on.
    std::exception_ptr failure;
    TReadStructure* rs = GetReadStructure();
    bool raOpen = false, hrOpen = false;
    try {
        // A store that is not there and a file that will not open both count as a missing file.
        raOpen = rs && rs->OpenRA() == 0;
        if (!raOpen) {
            MessageDlg(QStringLiteral("レース詳細ファイルがありません"), TMsgDlgType::mtInformation, QMessageBox::Ok);
        } else {
            hrOpen = rs->OpenHR() == 0;
            if (!hrOpen) {
                MessageDlg(QStringLiteral("払戻ファイルがありません"), TMsgDlgType::mtInformation, QMessageBox::Ok);
            } else {
                if (frmProgress) {
                    // The progress is measured against the number of index entries, not the number
                    // of hits.
                    frmProgress->SetMaxCount(rs->fsRAIdx.Count());
                    frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), true, true, true);
                }
                // The scan stops for any of three reasons: cancel in the progress window, a close
                // asked of the list, or a close asked of this window. listWork is captured by
                // reference, which holds because the scan ends before it is reset.
                TRunHooks hooks = MakeRunHooks([this, &listWork] {
                    return (frmProgress && frmProgress->IsCanceled()) || listWork->CloseAsked() ||
                           TWindowWork::CloseAsked(this);
                });
                TRaceScanSink sink;
                sink.Position = [](std::int64_t position) {
                    if (frmProgress) frmProgress->SetCount(position);
                };
                // Once the list window is gone, hits are neither counted nor passed on. The number
                // is raised before the record is added, so the list shows the count of the record
                // it is receiving.
                sink.Hit = [&](const std::string& ra) {
                    if (!listWindow) return;
                    ++hits;
                    list->SetRaceCount(hits);
                    list->AddRaceRecord(ra);
                };
                const int result = ScanRaceIndex(*rs, FJoken, hrOpen, hooks, sink);
                // This result skips the message about no matching data, because the scan did not
                // report a plain empty outcome. Hits found until then are kept and shown below.
                if (result == -901) {
                    if (listWindow) list->SetCloseEnabled(true);
                } else if (hits == 0) {
                    MessageDlg(QStringLiteral("該当データがありません"), TMsgDlgType::mtWarning, QMessageBox::Ok);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // From here on the steps run after success, missing files and exceptions alike, each one
    // testing what it depends on.
    if (frmProgress)
        frmProgress->ShowProgress(QStringLiteral("ソート中です、しばらくお待ち下さい"), false, false, false);
    // Sorting also turns the records still waiting into rows, and it happens while the grid is
    // hidden.
    if (listWindow) list->SortList();
    if (frmProgress) frmProgress->close();
    // Only files whose opening succeeded are closed; the flags are still false for a step that was
    // never reached.
    if (rs) {
        if (raOpen) rs->CloseRA();
        if (hrOpen) rs->CloseHR();
    }
    // Ends the work on the list before it is shown or closed. A close that was asked for meanwhile
    // may now take the window away, which is why listWindow is tested again afterwards.
    listWork.reset();
    if (listWindow) {
        // Unlocked, then shown, then settled on its first race: ClickCurrentCell also sets the
        // buttons, which the mode change had disabled.
        if (hits > 0) {
            list->SetCloseEnabled(true);
            list->SetGridVisible(true);
            list->ClickCurrentCell();
            // A list that was open behind other windows comes forward with its hits.
            BringFormToFront(listWindow);
        } else {
            // The lock has to go first, as a locked list refuses to close. A list without hits is
            // not left open.
            list->SetCloseEnabled(true);
            list->CloseList();
        }
    }
    // Last of all, so that the caller logs the failure when the list and the store are already in
    // order.
    if (failure) std::rethrow_exception(failure);
    return 0;
}

// Makes the racecourse dialog and the search window known to the frame. The window is not created
// here but by the maker when it is asked for, with the main window as owner if there is one by
// then.
void RegisterRaceSearchWindows()
{
    RegisterFukusuJoSentaku();
    SetFormMaker(QStringLiteral("frmRaceSearch"), TFormMaker{[] {
                     TFrameServices* services = GetFrameServices();
                     return static_cast<QWidget*>(new TfrmRaceSearch(services ? services->MainWidget() : nullptr));
                 }});
}
