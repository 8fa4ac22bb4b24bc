/*
 * Builds the condition form for a statistics run, checks what was entered, scans for matching
 * runners and fills a result window. The widgets are read into one plain set of texts and flags,
 * which the checks, the condition reader and the scan all take. A search goes from btnSearchClick
 * through CheckConditions to RunStatistics, which hides the form while batches of rows flow into
 * the result window. Conditions go to Config when the form closes and come back when it is made.
 * Two input blocks hold the main window, one while the form is open and one during a run.
 */
#include "search/FormRaceResultSearch.h"

#include <exception>
#include <fstream>
#include <optional>
#include <span>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "races/ClassFukusuJo.h"
#include "platform/DefaultButton.h"
#include "platform/EventPump.h"
#include "races/FormRaceSearch.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultScan.h"
#include "search/FormRaceResultData.h"
#include "store/ClassReadStructure.h"

namespace {

// UTF-8 captions by bet type. The index 0 to 7 is shared with kHaitoChecks, the edtHaito and
// chkHaito arrays, the Haito boxes and the Config tables in StoredControls, so a changed order has
// to be changed in each of them.
const char* const kBetLabels[8] = {"単勝：",   "複勝：", "枠連：",   "馬連：",
                                   "ワイド：", "馬単：", "３連複：", "３連単："};
// Object names of the range boxes on the payout page, in the order of kBetLabels.
const char* const kHaitoChecks[8] = {"chkTansyo", "chkFukusyo", "chkWakuRen",  "chkUmaRen",
                                     "chkWide",   "chkUmaTan",  "chk3RenPuku", "chk3RenTan"};

// Goes by way of UTF-8, since Utf8ToSjis takes that. Names meant for the search and texts stored
// in Config pass through here; SjisToUtf8 is the way back.
std::string ToSjis(const QString& text)
{
    return Utf8ToSjis(text.toStdString());
}

// Takes the second text even while the range box is off and its edit is hidden; the flag goes
// along so that the reader can tell the two cases apart.
TRangeBoxes Range(const QLineEdit* from, const QLineEdit* to, const QCheckBox* range)
{
    return TRangeBoxes{from->text().toStdString(), to->text().toStdString(), range->isChecked()};
}

// The 3 pixels bring the caption level with the 22-pixel edits and boxes, so callers give the same
// y for a whole row. The label is sized to its first text; one whose text changes later needs a
// width of its own.
QLabel* Label(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y + 3);
    l->adjustSize();
    return l;
}

// The object name is what Control() searches for, so it has to be unique within the form.
QComboBox* Combo(QWidget* parent, const char* name, int x, int y, int width, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, width, 22);
    c->setEditable(editable);
    return c;
}

} // namespace

// The controls must exist before FormCreate, which fills their lists and puts the stored
// conditions into them. Qt::Window keeps the form a window of its own although it has an owner.
TfrmRaceResultSearch::TfrmRaceResultSearch(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmRaceResultSearch"));
    setWindowTitle(QStringLiteral("条件別集計"));
    setFixedSize(794, 596);
    BuildControls();
    FormCreate();
}

TfrmRaceResultSearch::~TfrmRaceResultSearch() = default;

// Searches all levels below the form, so controls in group boxes and on tab pages are found too.
// Gives null when no control has the name.
QWidget* TfrmRaceResultSearch::Control(const QString& name) const
{
    return findChild<QWidget*>(name);
}

// A maxLength of 0 sets no limit of its own and leaves Qt's default. Numeric edits are right-edit
// controls with this form as event filter, which is how eventFilter comes to see their key
// presses; name edits get neither.
QLineEdit* TfrmRaceResultSearch::NewEdit(QWidget* parent, const char* name, int x, int y, int width, int maxLength,
                                         bool numeric)
{
    QLineEdit* e = numeric ? new TRightEdit(parent) : new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, width, 22);
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (numeric) e->installEventFilter(this);
    return e;
}

// Makes a box that shows or hides the second half of a range. The widgets handed over must include
// the labels around the second edit, or a lone "～" or unit would stay in view when the range is
// off.
QCheckBox* TfrmRaceResultSearch::RangeBox(QWidget* parent, const char* name, const QString& caption, int x, int y,
                                          std::vector<QWidget*> shown)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->move(x, y + 2);
    c->adjustSize();
    // The map serves both the toggle handler below and RunRangeHandlers, which needs the same
    // lists without a signal.
    FRangeWidgets[c] = std::move(shown);
    // Hiding never empties an edit: the text stays, saved and counted as it is.
    connect(c, &QCheckBox::toggled, this, [this, c](bool on) {
        for (QWidget* w : FRangeWidgets[c])
            w->setVisible(on);
    });
    // Nothing is hidden yet at this point, although the box starts unchecked. RunRangeHandlers
    // does that at the end of FormCreate.
    return c;
}

// Makes the widgets and connects them but leaves lists and values to FormCreate. Qt moves the Tab
// key through widgets in the order they were made, so moving a line here also changes the keyboard
// order.
void TfrmRaceResultSearch::BuildControls()
{
    // Passes its arguments on unchanged, so each call still names the parent. The page builders
    // have an edit of their own with the page already bound.
    auto edit = [this](auto... args) { return NewEdit(args...); };
    const QString range = QStringLiteral("範囲指定");

    auto* grbKaisai = new QGroupBox(QStringLiteral("開催項目"), this);
    grbKaisai->setGeometry(8, 4, 778, 108);
    Label(grbKaisai, QStringLiteral("日付："), 12, 20);
    edtYear1 = edit(grbKaisai, "edtYear1", 60, 20, 44, 4);
    Label(grbKaisai, QStringLiteral("年"), 106, 20);
    edtMonth1 = edit(grbKaisai, "edtMonth1", 124, 20, 28, 2);
    Label(grbKaisai, QStringLiteral("月"), 154, 20);
    edtDay1 = edit(grbKaisai, "edtDay1", 172, 20, 28, 2);
    Label(grbKaisai, QStringLiteral("日"), 202, 20);
    QLabel* dateTilde = Label(grbKaisai, QStringLiteral("～"), 222, 20);
    edtYear2 = edit(grbKaisai, "edtYear2", 242, 20, 44, 4);
    QLabel* y2 = Label(grbKaisai, QStringLiteral("年"), 288, 20);
    edtMonth2 = edit(grbKaisai, "edtMonth2", 306, 20, 28, 2);
    QLabel* m2 = Label(grbKaisai, QStringLiteral("月"), 336, 20);
    edtDay2 = edit(grbKaisai, "edtDay2", 354, 20, 28, 2);
    QLabel* d2 = Label(grbKaisai, QStringLiteral("日"), 384, 20);
    chkDate = RangeBox(grbKaisai, "chkDate", range, 410, 20, {dateTilde, edtYear2, y2, edtMonth2, m2, edtDay2, d2});
    Label(grbKaisai, QStringLiteral("場名："), 12, 48);
    btnFukusuJoSentaku = new QPushButton(QStringLiteral("複数選択"), grbKaisai);
    btnFukusuJoSentaku->setObjectName(QStringLiteral("btnFukusuJoSentaku"));
    btnFukusuJoSentaku->setGeometry(60, 47, 80, 24);
    Label(grbKaisai, QStringLiteral("第"), 160, 48);
    edtRaceNum1 = edit(grbKaisai, "edtRaceNum1", 178, 48, 28, 2);
    lblRaceNum1 = Label(grbKaisai, QStringLiteral("Ｒ"), 210, 48);
    lblRaceNum1->setObjectName(QStringLiteral("lblRaceNum1"));
    // The text changes between "Ｒ" and "Ｒ～", and adjustSize has fitted the label to the shorter
    // one. From x 210 a width of 36 ends at 246, just before the second edit at 248.
    lblRaceNum1->setFixedWidth(36);
    edtRaceNum2 = edit(grbKaisai, "edtRaceNum2", 248, 48, 28, 2);
    lblRaceNum2 = Label(grbKaisai, QStringLiteral("Ｒ"), 280, 48);
    lblRaceNum2->setObjectName(QStringLiteral("lblRaceNum2"));
    chkRaceNumRange = RangeBox(grbKaisai, "chkRaceNumRange", range, 304, 48, {edtRaceNum2, lblRaceNum2});
    // A second handler on the same signal: RangeBox has already connected the one that shows and
    // hides the second edit. RunRangeHandlers sets the same two texts when no signal comes.
    connect(chkRaceNumRange, &QCheckBox::toggled, this,
            [this](bool on) { lblRaceNum1->setText(on ? QStringLiteral("Ｒ～") : QStringLiteral("Ｒ")); });
    Label(grbKaisai, QStringLiteral("競走名："), 12, 76);
    // Race names are free text: no length limit is set and the digit filter is not installed.
    edtRaceName = edit(grbKaisai, "edtRaceName", 72, 76, 300, 0, false);
    chkRaceName = new QCheckBox(QStringLiteral("完全一致"), grbKaisai);
    chkRaceName->setObjectName(QStringLiteral("chkRaceName"));
    chkRaceName->move(384, 78);

    auto* grbJoken = new QGroupBox(QStringLiteral("条件項目"), this);
    grbJoken->setGeometry(8, 116, 778, 136);
    Label(grbJoken, QStringLiteral("グレード："), 12, 20);
    cmbGrade = Combo(grbJoken, "cmbGrade", 84, 20, 288);
    Label(grbJoken, QStringLiteral("重量種別："), 392, 20);
    cmbWeight = Combo(grbJoken, "cmbWeight", 464, 20, 96);
    Label(grbJoken, QStringLiteral("競走種別："), 12, 48);
    cmbRaceClass = Combo(grbJoken, "cmbRaceClass", 84, 48, 108);
    Label(grbJoken, QStringLiteral("競走条件："), 210, 48);
    cmbJoken = Combo(grbJoken, "cmbJoken", 282, 48, 162);
    Label(grbJoken, QStringLiteral("競走記号："), 460, 48);
    cmbRaceCode1 = Combo(grbJoken, "cmbRaceCode1", 532, 48, 78);
    cmbRaceCode2 = Combo(grbJoken, "cmbRaceCode2", 612, 48, 78);
    cmbRaceCode3 = Combo(grbJoken, "cmbRaceCode3", 692, 48, 78);
    Label(grbJoken, QStringLiteral("トラック："), 12, 76);
    cmbTrack = Combo(grbJoken, "cmbTrack", 84, 76, 225);
    chkTrackDetail = new QCheckBox(QStringLiteral("詳細指定"), grbJoken);
    chkTrackDetail->setObjectName(QStringLiteral("chkTrackDetail"));
    chkTrackDetail->move(314, 78);
    Label(grbJoken, QStringLiteral("距離："), 410, 76);
    edtDistance1 = edit(grbJoken, "edtDistance1", 450, 76, 44, 4);
    Label(grbJoken, QStringLiteral("m"), 496, 76);
    QLabel* distTilde = Label(grbJoken, QStringLiteral("～"), 510, 76);
    edtDistance2 = edit(grbJoken, "edtDistance2", 528, 76, 44, 4);
    QLabel* distUnit = Label(grbJoken, QStringLiteral("m"), 574, 76);
    chkDistance = RangeBox(grbJoken, "chkDistance", range, 592, 76, {distTilde, edtDistance2, distUnit});
    Label(grbJoken, QStringLiteral("天候："), 12, 104);
    cmbWeather = Combo(grbJoken, "cmbWeather", 60, 104, 60);
    Label(grbJoken, QStringLiteral("馬場状態："), 134, 104);
    // The going has no range box. Both boxes stay in view and both are handed to the search.
    cmbGroundCondition1 = Combo(grbJoken, "cmbGroundCondition1", 206, 104, 60);
    Label(grbJoken, QStringLiteral("～"), 270, 104);
    cmbGroundCondition2 = Combo(grbJoken, "cmbGroundCondition2", 288, 104, 60);
    Label(grbJoken, QStringLiteral("出走頭数："), 410, 104);
    edtHorseNum1 = edit(grbJoken, "edtHorseNum1", 482, 104, 28, 2);
    Label(grbJoken, QStringLiteral("頭"), 512, 104);
    QLabel* numTilde = Label(grbJoken, QStringLiteral("～"), 530, 104);
    edtHorseNum2 = edit(grbJoken, "edtHorseNum2", 548, 104, 28, 2);
    QLabel* numUnit = Label(grbJoken, QStringLiteral("頭"), 578, 104);
    chkHorseNum = RangeBox(grbJoken, "chkHorseNum", range, 600, 104, {numTilde, edtHorseNum2, numUnit});

    pagRaceResult = new QTabWidget(this);
    pagRaceResult->setObjectName(QStringLiteral("pagRaceResult"));
    pagRaceResult->setGeometry(8, 258, 778, 290);
    // The pages are made without a parent, and addTab takes them over. FocusControl looks for a
    // control's page among these tabs, so a new page with checked inputs has to be added here as
    // well.
    pagRaceResult->addTab(BuildHorsePage(), QStringLiteral("競走馬"));
    pagRaceResult->addTab(BuildResultPage(), QStringLiteral("レース結果"));
    pagRaceResult->addTab(BuildHaitoPage(), QStringLiteral(" 配当"));

    btnSearch = new QPushButton(QStringLiteral("集計"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setGeometry(522, 558, 84, 30);
    btnSearch->setDefault(true);
    // Qt presses a default button on Enter by itself only inside a QDialog. This form is a plain
    // QWidget, so the helper is set up besides setDefault.
    PressDefaultButtonOnEnter(this, btnSearch);
    btnClear = new QPushButton(QStringLiteral("クリア"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setGeometry(612, 558, 84, 30);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(702, 558, 84, 30);

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnFukusuJoSentaku, &QPushButton::clicked, this, [this] { btnFukusuJoSentakuClick(); });
    // Connected before FormCreate runs, so a restored detail setting that differs from the box's
    // first state already refills the track list through this handler.
    connect(chkTrackDetail, &QCheckBox::toggled, this, [this] { chkTrackDetailClick(); });
}

// Gives a page without a parent; the caller must put it into the tab widget, which then owns it.
// The widgets go into members, so Boxes and StoredControls reach them without asking for the page.
QWidget* TfrmRaceResultSearch::BuildHorsePage()
{
    auto* page = new QWidget;
    auto edit = [this, page](auto... args) { return NewEdit(page, args...); };
    const QString range = QStringLiteral("範囲指定");
    Label(page, QStringLiteral("所属："), 12, 12);
    cmbTozai = Combo(page, "cmbTozai", 72, 12, 100);
    Label(page, QStringLiteral("馬主："), 12, 40);
    // An editable box takes names that are not in its list. It is therefore read and stored as
    // text, while the pick-only boxes are stored by index.
    cmbBanusi = Combo(page, "cmbBanusi", 72, 40, 280, true);
    Label(page, QStringLiteral("生産者："), 12, 68);
    cmbSeisansya = Combo(page, "cmbSeisansya", 72, 68, 280, true);
    Label(page, QStringLiteral("調教師："), 12, 96);
    cmbChokyosi = Combo(page, "cmbChokyosi", 72, 96, 280, true);
    Label(page, QStringLiteral("騎手："), 12, 124);
    edtKisyu = edit("edtKisyu", 72, 124, 160, 10, false);
    Label(page, QStringLiteral("生年："), 12, 152);
    edtBirthYear1 = edit("edtBirthYear1", 72, 152, 44, 4);
    Label(page, QStringLiteral("年"), 118, 152);
    QLabel* byTilde = Label(page, QStringLiteral("～"), 136, 152);
    edtBirthYear2 = edit("edtBirthYear2", 154, 152, 44, 4);
    QLabel* byUnit = Label(page, QStringLiteral("年"), 200, 152);
    chkBirthYear = RangeBox(page, "chkBirthYear", range, 222, 152, {byTilde, edtBirthYear2, byUnit});
    Label(page, QStringLiteral("性別："), 12, 180);
    cmbSex = Combo(page, "cmbSex", 72, 180, 80);
    Label(page, QStringLiteral("馬齢："), 12, 208);
    edtAge1 = edit("edtAge1", 72, 208, 28, 2);
    Label(page, QStringLiteral("歳"), 102, 208);
    QLabel* ageTilde = Label(page, QStringLiteral("～"), 120, 208);
    edtAge2 = edit("edtAge2", 138, 208, 28, 2);
    QLabel* ageUnit = Label(page, QStringLiteral("歳"), 168, 208);
    chkAge = RangeBox(page, "chkAge", range, 222, 208, {ageTilde, edtAge2, ageUnit});

    Label(page, QStringLiteral("誕生月："), 390, 12);
    edtBirthMonth1 = edit("edtBirthMonth1", 450, 12, 28, 2);
    Label(page, QStringLiteral("月"), 480, 12);
    QLabel* bmTilde = Label(page, QStringLiteral("～"), 498, 12);
    edtBirthMonth2 = edit("edtBirthMonth2", 516, 12, 28, 2);
    QLabel* bmUnit = Label(page, QStringLiteral("月"), 546, 12);
    chkBirthMonth = RangeBox(page, "chkBirthMonth", range, 570, 12, {bmTilde, edtBirthMonth2, bmUnit});
    Label(page, QStringLiteral("毛色："), 390, 40);
    cmbKeiro = Combo(page, "cmbKeiro", 450, 40, 100);
    Label(page, QStringLiteral("父："), 390, 68);
    cmbFatherName = Combo(page, "cmbFatherName", 450, 68, 300, true);
    Label(page, QStringLiteral("母："), 390, 96);
    edtMotherName = edit("edtMotherName", 450, 96, 300, 40, false);
    Label(page, QStringLiteral("父父："), 390, 124);
    cmbFFatherName = Combo(page, "cmbFFatherName", 450, 124, 300, true);
    Label(page, QStringLiteral("母父："), 390, 152);
    cmbMFatherName = Combo(page, "cmbMFatherName", 450, 152, 300, true);
    return page;
}

// Like BuildHorsePage, gives a page without a parent. The regular rows share one layout function;
// odds, time and 3-furlong rows are written out because their values are split over several edits.
QWidget* TfrmRaceResultSearch::BuildResultPage()
{
    auto* page = new QWidget;
    auto edit = [this, page](auto... args) { return NewEdit(page, args...); };
    Label(page, QStringLiteral("範囲指定"), 330, 0);
    // One row: label, first edit, unit, "～", second edit, unit, range box.
    auto row = [&](int y, const QString& caption, const char* first, const char* second, const char* check, int width,
                   int maxLength, const QString& unit, QLineEdit*& e1, QLineEdit*& e2, QCheckBox*& c) {
        // Positions follow from the edit width. With width 28 the unit stands at 130, "～" at 178,
        // the second edit at 196 and its unit at 226; with width 44 they stand at 146, 194, 212
        // and 258. Both end well before the range box at 340.
        Label(page, caption, 12, y);
        // e1, e2 and c are references to the form's members, so the call itself sets them. The
        // members must not be used before their row has been made.
        e1 = edit(first, 100, y, width, maxLength);
        Label(page, unit, 102 + width, y);
        QLabel* tilde = Label(page, QStringLiteral("～"), 150 + width, y);
        e2 = edit(second, 168 + width, y, width, maxLength);
        QLabel* unit2 = Label(page, unit, 170 + 2 * width, y);
        // The box has no caption of its own; the heading at the top of the column stands for it.
        c = RangeBox(page, check, QString(), 340, y, {tilde, e2, unit2});
    };
    Label(page, QStringLiteral("単勝オッズ："), 12, 18);
    // Odds are typed in two edits, up to three digits before the point and one after it: 12.5 is
    // "12" and "5". They stay apart in Boxes and in Config too.
    edtOdds1 = edit("edtOdds1", 100, 18, 36, 3);
    Label(page, QStringLiteral("．"), 138, 18);
    edtOdds1_2 = edit("edtOdds1_2", 152, 18, 20, 1);
    Label(page, QStringLiteral("倍"), 174, 18);
    QLabel* oTilde = Label(page, QStringLiteral("～"), 192, 18);
    edtOdds2 = edit("edtOdds2", 210, 18, 36, 3);
    QLabel* oDot = Label(page, QStringLiteral("．"), 248, 18);
    edtOdds2_2 = edit("edtOdds2_2", 262, 18, 20, 1);
    QLabel* oUnit = Label(page, QStringLiteral("倍"), 284, 18);
    chkOdds = RangeBox(page, "chkOdds", QString(), 340, 18, {oTilde, edtOdds2, oDot, edtOdds2_2, oUnit});
    row(44, QStringLiteral("人気："), "edtPopular1", "edtPopular2", "chkPopular", 28, 2, QStringLiteral("位"),
        edtPopular1, edtPopular2, chkPopular);
    row(70, QStringLiteral("着順："), "edtRank1", "edtRank2", "chkRank", 28, 2, QStringLiteral("着"), edtRank1,
        edtRank2, chkRank);
    row(96, QStringLiteral("枠番："), "edtWakuBan1", "edtWakuBan2", "chkWakuBan", 28, 2, QStringLiteral("枠"),
        edtWakuBan1, edtWakuBan2, chkWakuBan);
    row(122, QStringLiteral("馬番："), "edtUmaBan1", "edtUmaBan2", "chkUmaBan", 28, 2, QStringLiteral("番"), edtUmaBan1,
        edtUmaBan2, chkUmaBan);
    row(148, QStringLiteral("馬体重："), "edtBatai1", "edtBatai2", "chkBatai", 44, 4, QStringLiteral("kg"), edtBatai1,
        edtBatai2, chkBatai);
    Label(page, QStringLiteral("タイム："), 12, 174);
    // A time is split into minutes, seconds and tenths, with lengths 1, 2 and 1: 1:34.5 is typed
    // as "1", "34" and "5".
    edtTime1_m = edit("edtTime1_m", 100, 174, 20, 1);
    Label(page, QStringLiteral("分"), 122, 174);
    edtTime1_s = edit("edtTime1_s", 140, 174, 28, 2);
    Label(page, QStringLiteral("．"), 170, 174);
    edtTime1_mm = edit("edtTime1_mm", 184, 174, 20, 1);
    Label(page, QStringLiteral("秒"), 206, 174);
    QLabel* tTilde = Label(page, QStringLiteral("～"), 222, 174);
    edtTime2_m = edit("edtTime2_m", 240, 174, 20, 1);
    QLabel* tMin = Label(page, QStringLiteral("分"), 262, 174);
    edtTime2_s = edit("edtTime2_s", 280, 174, 28, 2);
    edtTime2_mm = edit("edtTime2_mm", 318, 174, 20, 1);
    QLabel* tSec = Label(page, QStringLiteral("秒"), 340, 174);
    chkTime = RangeBox(page, "chkTime", QString(), 360, 174, {tTilde, edtTime2_m, tMin, edtTime2_s, edtTime2_mm, tSec});
    Label(page, QStringLiteral("3ハロン："), 12, 200);
    edt3F1_s = edit("edt3F1_s", 100, 200, 28, 2);
    Label(page, QStringLiteral("．"), 130, 200);
    edt3F1_mm = edit("edt3F1_mm", 144, 200, 20, 1);
    Label(page, QStringLiteral("秒"), 166, 200);
    QLabel* fTilde = Label(page, QStringLiteral("～"), 184, 200);
    edt3F2_s = edit("edt3F2_s", 202, 200, 28, 2);
    edt3F2_mm = edit("edt3F2_mm", 240, 200, 20, 1);
    QLabel* fSec = Label(page, QStringLiteral("秒"), 262, 200);
    chk3F = RangeBox(page, "chk3F", QString(), 340, 200, {fTilde, edt3F2_s, edt3F2_mm, fSec});

    Label(page, QStringLiteral("範囲指定"), 720, 0);
    static const char* const corner1[4] = {"edt1Corner1", "edt2Corner1", "edt3Corner1", "edt4Corner1"};
    static const char* const corner2[4] = {"edt1Corner2", "edt2Corner2", "edt3Corner2", "edt4Corner2"};
    static const char* const cornerCheck[4] = {"chk1Corner", "chk2Corner", "chk3Corner", "chk4Corner"};
    // The four rows stand at y 18, 44, 70 and 96, which leaves the next step, 122, for the running
    // style below. Index 0 is the first corner here, in Boxes and in the Config tables.
    for (int i = 0; i < 4; ++i) {
        const int y = 18 + 26 * i;
        const size_t k = static_cast<size_t>(i);
        Label(page, QStringLiteral("%1コーナー：").arg(i + 1), 420, y);
        edtCorner1[k] = edit(corner1[i], 510, y, 28, 2);
        Label(page, QStringLiteral("番手"), 540, y);
        QLabel* tilde = Label(page, QStringLiteral("～"), 576, y);
        edtCorner2[k] = edit(corner2[i], 594, y, 28, 2);
        QLabel* unit = Label(page, QStringLiteral("番手"), 624, y);
        chkCorner[k] = RangeBox(page, cornerCheck[i], QString(), 730, y, {tilde, edtCorner2[k], unit});
    }
    Label(page, QStringLiteral("脚質："), 420, 122);
    cmbKyakusitu = Combo(page, "cmbKyakusitu", 510, 122, 100);
    return page;
}

// One row for each of the eight bet types, 28 pixels apart from y 18 to y 214. The arrays are
// filled first and the separately named members are then set from them.
QWidget* TfrmRaceResultSearch::BuildHaitoPage()
{
    auto* page = new QWidget;
    Label(page, QStringLiteral("範囲指定"), 330, 0);
    for (int t = 0; t < 8; ++t) {
        const size_t i = static_cast<size_t>(t);
        const int y = 18 + 28 * t;
        Label(page, QString::fromUtf8(kBetLabels[t]), 12, y);
        // Box 0 is the lower and box 1 the upper end of the range. The name comes from
        // RaceResultHaitoEditName rather than a table here. Nine digits allow up to 999999999,
        // which still fits a 32-bit integer.
        auto make = [&](int box, int x) { return NewEdit(page, RaceResultHaitoEditName(t, box), x, y, 90, 9); };
        edtHaito1[i] = make(0, 80);
        Label(page, QStringLiteral("円"), 172, y);
        QLabel* tilde = Label(page, QStringLiteral("～"), 192, y);
        edtHaito2[i] = make(1, 210);
        QLabel* unit = Label(page, QStringLiteral("円"), 302, y);
        chkHaito[i] = RangeBox(page, kHaitoChecks[t], QString(), 340, y, {tilde, edtHaito2[i], unit});
    }
    // These members point to the same widgets as the arrays and own nothing. The indexes follow
    // kBetLabels, so index 3 has to stay the one labelled 馬連.
    edtTansyo1 = edtHaito1[0], edtTansyo2 = edtHaito2[0], chkTansyo = chkHaito[0];
    edtFukusyo1 = edtHaito1[1], edtFukusyo2 = edtHaito2[1], chkFukusyo = chkHaito[1];
    edtWakuRen1 = edtHaito1[2], edtWakuRen2 = edtHaito2[2], chkWakuRen = chkHaito[2];
    edtUmaRen1 = edtHaito1[3], edtUmaRen2 = edtHaito2[3], chkUmaRen = chkHaito[3];
    edtWide1 = edtHaito1[4], edtWide2 = edtHaito2[4], chkWide = chkHaito[4];
    edtUmaTan1 = edtHaito1[5], edtUmaTan2 = edtHaito2[5], chkUmaTan = chkHaito[5];
    edt3RenPuku1 = edtHaito1[6], edt3RenPuku2 = edtHaito2[6], chk3RenPuku = chkHaito[6];
    edt3RenTan1 = edtHaito1[7], edt3RenTan2 = edtHaito2[7], chk3RenTan = chkHaito[7];
    return page;
}

// The order matters. Lists are filled before the stored conditions are applied, because an index
// that is not in its box's list is turned into -1. The range handlers come last, when the check
// boxes have their final state.
void TfrmRaceResultSearch::FormCreate()
{
    // Without the combo master the form still opens and these lists are simply not filled here.
    // The race condition and symbol lists are missing from this block because they depend on the
    // course choice; JyoChange fills them.
    if (ComboMaster) {
        ComboMaster->FillGrade(*cmbGrade);
        ComboMaster->FillJyuryo(*cmbWeight);
        ComboMaster->FillSyubetu(*cmbRaceClass);
        ComboMaster->FillTrack(*cmbTrack);
        ComboMaster->FillBaba(*cmbGroundCondition1);
        ComboMaster->FillBaba(*cmbGroundCondition2);
        ComboMaster->FillTenko(*cmbWeather);
        ComboMaster->FillTozai(*cmbTozai);
        ComboMaster->FillSex(*cmbSex);
        ComboMaster->FillKeiro(*cmbKeiro);
        ComboMaster->FillKyakusitu(*cmbKyakusitu);
    }
    LoadNameList(cmbFatherName, "Father");
    LoadNameList(cmbFFatherName, "FFather");
    LoadNameList(cmbMFatherName, "MFather");
    LoadNameList(cmbBanusi, "Banusi");
    LoadNameList(cmbSeisansya, "Seisansya");
    LoadNameList(cmbChokyosi, "Chokyosi");
    RestoreConditions();
    RunRangeHandlers();
    pagRaceResult->setCurrentIndex(0);
}

// Brings the widgets in line with their boxes without a signal. Qt sends toggled only on a change,
// so a box that was off and is restored as off runs no handler, and its second edits would stay
// visible.
void TfrmRaceResultSearch::RunRangeHandlers()
{
    for (auto& [box, widgets] : FRangeWidgets)
        for (QWidget* w : widgets)
            w->setVisible(box->isChecked());
    lblRaceNum1->setText(chkRaceNumRange->isChecked() ? QStringLiteral("Ｒ～") : QStringLiteral("Ｒ"));
}

// FThisYear, when set, takes the place of the clock. The condition object, the box checks and the
// default conditions all ask here, so one run works with one notion of the year.
int TfrmRaceResultSearch::ThisYear() const
{
    return FThisYear ? FThisYear() : QDate::currentDate().year();
}

// Reads a CP932 text file with one name to a line. If the file cannot be opened the loop ends at
// once and the box holds just its blank entry, which still allows typing.
void TfrmRaceResultSearch::LoadNameList(QComboBox* box, const char* listName)
{
    // The blank entry stands for no condition and must stay first: ClearConditions goes back to
    // index 0 and its text.
    box->addItem(QString());
    const std::string root = Config ? Config->InstallFolder : GetProgramFolder();
    std::ifstream in(root + "/Data/ComboBox/" + listName + ".txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so a CRLF line arrives with its '\r', which would
        // otherwise become part of the name. Splitting before decoding is sound, since the second
        // byte of a CP932 character is never a line feed or carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        box->addItem(QString::fromStdString(SjisToUtf8(line)));
    }
}

// Sees the events of the edits NewEdit made as numeric. Returning true swallows the key; other
// events go on to the base class.
bool TfrmRaceResultSearch::eventFilter(QObject* watched, QEvent* event)
{
    // PermitIntOnly: a typed character other than a digit is dropped; control keys
    // (backspace, paste) pass, and the number checks catch pasted text.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Arrow keys carry no text, and backspace (0x08) or Ctrl+V (0x16) lie below 0x20, so they
        // pass. '5' passes; 'a', '-' and the full-width '５' are dropped.
        if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && !(text.at(0) >= u'0' && text.at(0) <= u'9')) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmRaceResultSearch::showEvent(QShowEvent* event)
{
    // One instance lives for the run, whoever showed it: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Made once per opening. A further show event before the close finds the block in place and
    // leaves it. Hiding does not release it; closeEvent or the end of btnSearchClick does.
    if (!FOpenBlock) FOpenBlock = std::make_unique<TMainInputBlock>();
    // Asked at every show instead of once in the constructor, so an opener registered after the
    // form was made is noticed.
    btnFukusuJoSentaku->setEnabled(Openers::HasRacecourseChoiceOpener());
    QWidget::showEvent(event);
}

// The one place where the form's conditions are stored, whether the user closes it or a run with
// rows does. A plain hide() does not come here.
void TfrmRaceResultSearch::closeEvent(QCloseEvent* event)
{
    try {
        SaveConditions();
    } catch (const std::exception& e) {
        // A failure to store is logged and goes no further: the form must still close and give the
        // main window back, and an exception must not pass through Qt's event handling.
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmRaceResultSearch.FormClose", "条件別集計");
    }
    FOpenBlock.reset();
    event->accept();
}

void TfrmRaceResultSearch::btnCloseClick()
{
    // Goes through closeEvent, so this button stores the conditions just as the frame's close
    // button does.
    close();
}

// Exchanges the track list for the detailed or the short one. A track index has a meaning only
// within one of them, so RestoreConditions calls this before it sets the stored track.
void TfrmRaceResultSearch::chkTrackDetailClick()
{
    FillTrackList(*cmbTrack, chkTrackDetail->isChecked());
}

// Refills the race condition and the three symbol lists for the chosen courses. The number 3 is
// the one under which this form's course choice is loaded, saved and edited throughout; it must be
// the same in all those calls.
void TfrmRaceResultSearch::JyoChange()
{
    FillAreaLists(*cmbJoken, *cmbRaceCode1, *cmbRaceCode2, *cmbRaceCode3, 3);
}

void TfrmRaceResultSearch::btnFukusuJoSentakuClick()
{
    Openers::ChooseRacecourses(this, 3);
    // Comes after the choice, since the lists are filled for the courses chosen.
    JyoChange();
}

// Puts the form back to no conditions in a fixed order: courses, edits, the lists that follow the
// courses, selections, check boxes. The selections come after JyoChange so that the refilled lists
// are set to their first entry too.
void TfrmRaceResultSearch::ClearConditions()
{
    // The course choice is written at once, before any run or close.
    TFukusuJoSet::AllCourses().Save(3, Config);
    // An editable box has a line edit of its own as a child, which this search finds as well. It
    // is left to the loop over the boxes.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget())) e->clear();
    JyoChange();
    for (QComboBox* c : findChildren<QComboBox*>()) {
        c->setCurrentIndex(0);
        // Typed text does not change the index. If a box stands at index 0 with "ABC" typed in,
        // setCurrentIndex(0) changes nothing and the text would stay, so it is replaced by the
        // text of the first entry.
        if (c->isEditable()) c->setEditText(c->itemText(0));
    }
    // Unchecking runs the toggle handlers of the boxes that were on: second edits are hidden, and
    // the track list is refilled if the detail box was set.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(false);
}

void TfrmRaceResultSearch::btnClearClick()
{
    ClearConditions();
}

// Copies the whole form into plain values, so that the checks and the scan need no widgets. Texts
// are taken as they stand, hidden second edits included, and nothing is checked here.
TRaceResultSearchBoxes TfrmRaceResultSearch::Boxes() const
{
    TRaceResultSearchBoxes b;
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    b.Year1 = text(edtYear1);
    b.Month1 = text(edtMonth1);
    b.Day1 = text(edtDay1);
    b.Year2 = text(edtYear2);
    b.Month2 = text(edtMonth2);
    b.Day2 = text(edtDay2);
    b.DateRange = chkDate->isChecked();
    b.RaceNum = Range(edtRaceNum1, edtRaceNum2, chkRaceNumRange);
    // Names are turned into CP932 here, while the number edits above and below are passed on as
    // typed.
    b.RaceName = ToSjis(edtRaceName->text());
    b.RaceNameExact = chkRaceName->isChecked();
    b.Grade = SearchComboState(cmbGrade);
    b.Weight = SearchComboState(cmbWeight);
    b.RaceClass = SearchComboState(cmbRaceClass);
    b.Joken = SearchComboState(cmbJoken);
    b.RaceCode1 = SearchComboState(cmbRaceCode1);
    b.RaceCode2 = SearchComboState(cmbRaceCode2);
    b.RaceCode3 = SearchComboState(cmbRaceCode3);
    b.Track = SearchComboState(cmbTrack);
    b.Weather = SearchComboState(cmbWeather);
    b.Ground1 = SearchComboState(cmbGroundCondition1);
    b.Ground2 = SearchComboState(cmbGroundCondition2);
    b.TrackDetail = chkTrackDetail->isChecked();
    b.Distance = Range(edtDistance1, edtDistance2, chkDistance);
    b.HorseNum = Range(edtHorseNum1, edtHorseNum2, chkHorseNum);
    b.Tozai = SearchComboState(cmbTozai);
    b.Sex = SearchComboState(cmbSex);
    b.Keiro = SearchComboState(cmbKeiro);
    // The editable boxes are read by their text, not with SearchComboState, because what was typed
    // need not be in the list.
    b.Banusi = ToSjis(cmbBanusi->currentText());
    b.Seisansya = ToSjis(cmbSeisansya->currentText());
    b.Chokyosi = ToSjis(cmbChokyosi->currentText());
    b.Kisyu = ToSjis(edtKisyu->text());
    b.Father = ToSjis(cmbFatherName->currentText());
    b.Mother = ToSjis(edtMotherName->text());
    b.FFather = ToSjis(cmbFFatherName->currentText());
    b.MFather = ToSjis(cmbMFatherName->currentText());
    b.BirthYear = Range(edtBirthYear1, edtBirthYear2, chkBirthYear);
    b.Age = Range(edtAge1, edtAge2, chkAge);
    b.BirthMonth = Range(edtBirthMonth1, edtBirthMonth2, chkBirthMonth);
    b.Odds1 = text(edtOdds1);
    b.Odds1_2 = text(edtOdds1_2);
    b.Odds2 = text(edtOdds2);
    b.Odds2_2 = text(edtOdds2_2);
    b.OddsRange = chkOdds->isChecked();
    b.Popular = Range(edtPopular1, edtPopular2, chkPopular);
    b.Rank = Range(edtRank1, edtRank2, chkRank);
    b.WakuBan = Range(edtWakuBan1, edtWakuBan2, chkWakuBan);
    b.UmaBan = Range(edtUmaBan1, edtUmaBan2, chkUmaBan);
    b.Batai = Range(edtBatai1, edtBatai2, chkBatai);
    b.Time1_m = text(edtTime1_m);
    b.Time1_s = text(edtTime1_s);
    b.Time1_mm = text(edtTime1_mm);
    b.Time2_m = text(edtTime2_m);
    b.Time2_s = text(edtTime2_s);
    b.Time2_mm = text(edtTime2_mm);
    b.TimeRange = chkTime->isChecked();
    b.F3_1_s = text(edt3F1_s);
    b.F3_1_mm = text(edt3F1_mm);
    b.F3_2_s = text(edt3F2_s);
    b.F3_2_mm = text(edt3F2_mm);
    b.F3Range = chk3F->isChecked();
    for (size_t i = 0; i < 4; ++i)
        b.Corner[i] = Range(edtCorner1[i], edtCorner2[i], chkCorner[i]);
    b.Kyakusitu = SearchComboState(cmbKyakusitu);
    for (size_t t = 0; t < 8; ++t)
        b.Haito[t] = Range(edtHaito1[t], edtHaito2[t], chkHaito[t]);
    return b;
}

// Checks the boxes and, when they pass, leaves the condition object in FKensakuJoken and returns
// 0. Otherwise the user is told, the faulty control gets the focus and -900 comes back, with
// FKensakuJoken as it was before.
int TfrmRaceResultSearch::CheckConditions()
{
    // Built apart from the member and moved into it at the very end, so a refused entry does not
    // replace the conditions of an earlier run.
    auto joken = std::make_unique<TKensakuJoken>(ThisYear());
    joken->SetWarning([this](const std::string& text) {
        MessageDlg(QString::fromStdString(text), TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::NoButton, this);
    });
    joken->ClearHaito();
    const TRaceResultSearchBoxes boxes = Boxes();
    TRaceSearchCheck check = CheckRaceResultBoxes(boxes, ThisYear(), ComboMaster, *joken);
    if (check.Code == 0) {
        // Asked only when the boxes have passed. A negative kind leaves ScanKind as it was, and
        // the code in check is tested again below after check has been handed on here.
        const int kind = ChooseScanKind(boxes, TFukusuJoSet::Load(3, Config), check);
        if (kind >= 0) ScanKind = kind;
    }
    if (check.Code != 0) {
        // A refusal may come without a text. No box is shown then, but the focus still moves and
        // the run still ends.
        if (!check.Message.empty())
            MessageDlg(QString::fromStdString(check.Message), TMsgDlgType::mtWarning, QMessageBox::Ok,
                       QMessageBox::NoButton, this);
        FocusControl(check.Focus);
        return -900;
    }
    FKensakuJoken = std::move(joken);
    return 0;
}

// Takes the control name a check reports. Nothing happens when no control has that name, so the
// names in the checks and those given in the Build methods have to agree.
void TfrmRaceResultSearch::FocusControl(const std::string& name)
{
    if (QWidget* box = Control(QString::fromStdString(name))) {
        // A control on another page is brought forward before it takes the focus.
        for (int i = 0; i < pagRaceResult->count(); ++i)
            if (pagRaceResult->widget(i)->isAncestorOf(box)) pagRaceResult->setCurrentIndex(i);
        box->setFocus();
    }
}

// Null before the first run and again once the result window has been deleted, so callers must
// test it.
TfrmRaceResultData* TfrmRaceResultSearch::ResultWindow() const
{
    return FResultForm.data();
}

void TfrmRaceResultSearch::btnSearchClick()
{
    // A run lets messages through, so another click can arrive while one is still going; it is
    // dropped here.
    if (FRunning) return;
    FRunning = true;
    {
        THourGlassCursor cursor;
        // Separate from FOpenBlock, which closeEvent gives up when the form closes at the end of
        // RunStatistics. This one keeps the main window blocked until the run has returned.
        TMainInputBlock block;
        try {
            RunStatistics();
        } catch (const std::exception& e) {
            // Caught here so that FRunning is set back below; left at true it would turn away
            // every later search.
            if (ErrorLog) ErrorLog->WriteException(e, "TfrmRaceResultSearch.btnSearchClick", "集計処理");
        }
    }
    FRunning = false;
    // A run without rows leaves the form hidden: the main window is given back.
    if (!isVisible()) FOpenBlock.reset();
}

// Carries out one run from the entered conditions to the finished window. Returns -900 for refused
// conditions, -902 without a read structure, -999 after an exception in the scan, and otherwise
// what the scan gave. Up to the making of the result window a return leaves the form open with its
// entries.
int TfrmRaceResultSearch::RunStatistics()
{
    int r = CheckConditions();
    if (r != 0) return r;
    // _Joken is a member and still holds the last run's conditions. The defaults go in first and
    // ReadConditions then works on top of them, with the condition lines emptied for the same
    // reason.
    SetDefaultConditions(_Joken, ThisYear());
    ConditionLines.clear();
    HitCount = 0;
    // Courses and boxes are taken once here, so the condition texts and the scan work from the
    // same values.
    const TFukusuJoSet courses = TFukusuJoSet::Load(3, Config);
    const TRaceResultSearchBoxes boxes = Boxes();
    ReadConditions(boxes, ComboMaster, courses, _Joken, ConditionLines);
    // These ranges can be tested only after ReadConditions has filled _Joken. The test comes
    // before the result window is made, so a refusal has nothing to undo.
    const TRaceSearchCheck ranges = CheckRunnerRanges(_Joken);
    if (ranges.Code != 0) {
        MessageDlg(QString::fromStdString(ranges.Message), TMsgDlgType::mtWarning, QMessageBox::Ok,
                   QMessageBox::NoButton, this);
        FocusControl(ranges.Focus);
        return -900;
    }
    TReadStructure* rs = GetReadStructure();
    if (!rs) return -902;

    TfrmRaceResultData* result = CreateRaceResultData(nullptr);
    // Kept besides the local pointer, because the callbacks below ask this member whether the
    // window is still there.
    FResultForm = result;
    // Hidden, not closed: closeEvent would store the conditions and release the main window while
    // the scan is still to come.
    hide();
    result->InitDspIchiran(0);
    // From here to EndFill the window cannot be closed. A close asked for meanwhile is noted, and
    // the stop test below reads that note.
    result->BeginFill();
    result->SetKensu(0);
    // Information boxes belong to the main window, since this form is hidden during the scan.
    // Without frame services the owner is null.
    QWidget* owner = GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr;

    // A close of this window or of the result meanwhile stops the scan; each goes once it has ended.
    std::optional<TWindowWork> work;
    work.emplace(this);
    TRaceResultScan scan(*rs, *FKensakuJoken, _Joken, boxes, courses);
    // Three things stop a run: cancel in the progress window, a close of this form and a close of
    // the result window. The test looks into work, so the scan must not ask it once work has been
    // reset.
    scan.SetRunHooks(MakeRunHooks([this, &work] {
        return (frmProgress && frmProgress->IsCanceled()) || work->CloseAsked() ||
               (FResultForm && FResultForm->CloseAsked());
    }));
    // The scan reports through these callbacks and knows no windows. Each one tests its window at
    // the moment of the call, so a run also works without a progress window.
    TRaceResultScanView view;
    view.StartProgress = [](std::int64_t max) {
        if (!frmProgress) return;
        frmProgress->SetMaxCount(max);
        frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), true, true, true);
    };
    view.SetCount = [](std::int64_t count) {
        if (frmProgress) frmProgress->SetCount(count);
    };
    view.StepCount = [](std::int64_t step) {
        if (frmProgress) frmProgress->StepCount(step);
    };
    view.HitCount = [this](int hits) {
        if (FResultForm) FResultForm->SetKensu(hits);
    };
    view.Information = [owner](const std::string& text) { ShowInformationBox(QString::fromStdString(text), owner); };
    scan.SetView(view);
    // Hands rows found by the scan to the result window in the order the batches arrive; the
    // window appends them in the order within the batch.
    scan.SetBatchSink([this](const TRaceResultRowBatch& rows) {
        if (FResultForm) FResultForm->AddRaceResultBatch(rows);
    });

    // Whatever stops the run, the rows found so far stay and the run's end is carried out.
    try {
        r = scan.OpenStatisticsFiles();
        // The condition line is written only when the files could be opened. If they could not,
        // there are no rows and the empty window is closed below.
        if (r == 0) {
            result->SetSearchJoken(ConditionLines);
            r = scan.Run(ScanKind);
        }
    } catch (const std::exception& e) {
        // The exception stops here because the steps below have to run in any case. Without them
        // the progress window and the files would stay open and the result window would stay
        // hidden and unable to close.
        r = -999;
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmRaceResultSearch.RunStatistics", "集計処理");
    }
    if (frmProgress) frmProgress->close();
    scan.CloseStatisticsFiles();
    HitCount = scan.HitCount();
    if (FResultForm) {
        FResultForm->SetKensu(HitCount);
        // Must come before CloseChildForm, as a window being filled cannot close. A run cancelled
        // after 5 rows keeps its window with those 5; a run with none loses it.
        FResultForm->EndFill();
        if (HitCount == 0) CloseChildForm(FResultForm);
    }
    // Ends the run's hold on this form, so that the close() below is an ordinary close and not one
    // noted for later.
    work.reset();
    // The form is already hidden, but close() still sends a close event, which stores the
    // conditions and releases FOpenBlock. Without rows this is left out, and btnSearchClick
    // releases the block.
    if (HitCount > 0) close();
    return r;
}

// ---- stored conditions ----------------------------------------------------------------------

struct TfrmRaceResultSearch::TStoredControl
{
    // Exactly one of the three member pointers below is set and tells the kind of control. Saving
    // and restoring cast the control by that kind without a test, so a wrong pairing in
    // StoredControls would read a widget as another class.
    QWidget* Control;
    std::string TConfig::*Text = nullptr;     // an edit, or the text of an editable box
    bool TConfig::*Checked = nullptr;         // a check box
    std::int32_t TConfig::*Index = nullptr;   // a pick-only box
};

namespace {

// Config holds CP932 text, so the literal is converted before the bytes are compared. Without
// Config the answer is no.
bool IsBaneiArea()
{
    return Config && Config->SearchRaceResultJokenJoArea == Utf8ToSjis("ばんえい");
}

} // namespace

// Pairs each stored control with its field in Config, for saving and restoring alike. The list is
// made anew on each call, because the fields of the race symbols depend on the area chosen at that
// moment. The course choice is not in it; TFukusuJoSet stores that.
std::vector<TfrmRaceResultSearch::TStoredControl> TfrmRaceResultSearch::StoredControls() const
{
    using C = TConfig;
    // The three makers set one member pointer and leave the others null, which keeps the rule of
    // TStoredControl.
    auto text = [](QWidget* w, std::string C::*key) { return TStoredControl{w, key, nullptr, nullptr}; };
    auto check = [](QWidget* w, bool C::*key) { return TStoredControl{w, nullptr, key, nullptr}; };
    auto index = [](QWidget* w, std::int32_t C::*key) { return TStoredControl{w, nullptr, nullptr, key}; };
    // The race symbols keep one set of choices for the Banei area and one for the others.
    const bool banei = IsBaneiArea();
    // The order counts. RestoreConditions applies what follows chkTrackDetail by itself, while the
    // entries up to it are restored by name. A new entry placed before chkTrackDetail must be
    // named there as well, or it would be saved but not restored.
    std::vector<TStoredControl> list = {
        text(edtYear1, &C::SearchRaceResultJokenYY1),
        text(edtMonth1, &C::SearchRaceResultJokenMM1),
        text(edtDay1, &C::SearchRaceResultJokenDD1),
        text(edtYear2, &C::SearchRaceResultJokenYY2),
        text(edtMonth2, &C::SearchRaceResultJokenMM2),
        text(edtDay2, &C::SearchRaceResultJokenDD2),
        check(chkDate, &C::SearchRaceResultJokenYMDRange),
        text(edtRaceNum1, &C::SearchRaceResultJokenRaceNo1),
        text(edtRaceNum2, &C::SearchRaceResultJokenRaceNo2),
        check(chkRaceNumRange, &C::SearchRaceResultJokenRaceNoRange),
        text(edtRaceName, &C::SearchRaceResultJokenKyosomei),
        check(chkRaceName, &C::SearchRaceResultJokenKyosomeiKanzenIcchi),
        index(cmbGrade, &C::SearchRaceResultJokenGradeIndex),
        index(cmbWeight, &C::SearchRaceResultJokenJyuryoIndex),
        index(cmbRaceClass, &C::SearchRaceResultJokenSyubetuIndex),
        index(cmbJoken, &C::SearchRaceResultJokenJokenIndex),
        index(cmbRaceCode1, banei ? &C::SearchRaceResultJokenKigoBanei1Index : &C::SearchRaceResultJokenKigoNAR1Index),
        index(cmbRaceCode2, banei ? &C::SearchRaceResultJokenKigoBanei2Index : &C::SearchRaceResultJokenKigoNAR2Index),
        index(cmbRaceCode3, banei ? &C::SearchRaceResultJokenKigoBanei3Index : &C::SearchRaceResultJokenKigoNAR3Index),
        index(cmbTrack, &C::SearchRaceResultJokenTrackIndex),
        check(chkTrackDetail, &C::SearchRaceResultJokenTrackDetail),
        text(edtDistance1, &C::SearchRaceResultJokenKyori1),
        text(edtDistance2, &C::SearchRaceResultJokenKyori2),
        check(chkDistance, &C::SearchRaceResultJokenKyoriRange),
        index(cmbGroundCondition1, &C::SearchRaceResultJokenBabaJotaiIndex1),
        index(cmbGroundCondition2, &C::SearchRaceResultJokenBabaJotaiIndex2),
        index(cmbWeather, &C::SearchRaceResultJokenWeatherIndex),
        text(edtHorseNum1, &C::SearchRaceResultJokenTosu1),
        text(edtHorseNum2, &C::SearchRaceResultJokenTosu2),
        check(chkHorseNum, &C::SearchRaceResultJokenTosuRange),
        index(cmbTozai, &C::SearchRaceResultJokenTozaiIndex),
        text(cmbBanusi, &C::SearchRaceResultJokenBanusi),
        text(cmbSeisansya, &C::SearchRaceResultJokenSeisansya),
        text(cmbChokyosi, &C::SearchRaceResultJokenChokyosi),
        text(edtKisyu, &C::SearchRaceResultJokenKisyu),
        text(edtBirthYear1, &C::SearchRaceResultJokenBirthYear1),
        text(edtBirthYear2, &C::SearchRaceResultJokenBirthYear2),
        check(chkBirthYear, &C::SearchRaceResultJokenBirthYearRange),
        index(cmbSex, &C::SearchRaceResultJokenSexIndex),
        text(edtAge1, &C::SearchRaceResultJokenAge1),
        text(edtAge2, &C::SearchRaceResultJokenAge2),
        check(chkAge, &C::SearchRaceResultJokenAgeRange),
        text(edtBirthMonth1, &C::SearchRaceResultJokenBirthMonth1),
        text(edtBirthMonth2, &C::SearchRaceResultJokenBirthMonth2),
        check(chkBirthMonth, &C::SearchRaceResultJokenBirthMonthRange),
        index(cmbKeiro, &C::SearchRaceResultJokenKeiroIndex),
        text(cmbFatherName, &C::SearchRaceResultJokenFatherName),
        text(edtMotherName, &C::SearchRaceResultJokenMotherName),
        text(cmbFFatherName, &C::SearchRaceResultJokenFFatherName),
        text(cmbMFatherName, &C::SearchRaceResultJokenMFatherName),
        text(edtOdds1, &C::SearchRaceResultJokenOdds1),
        text(edtOdds1_2, &C::SearchRaceResultJokenOdds1_2),
        text(edtOdds2, &C::SearchRaceResultJokenOdds2),
        text(edtOdds2_2, &C::SearchRaceResultJokenOdds2_2),
        check(chkOdds, &C::SearchRaceResultJokenOddsRange),
        text(edtPopular1, &C::SearchRaceResultJokenPopular1),
        text(edtPopular2, &C::SearchRaceResultJokenPopular2),
        check(chkPopular, &C::SearchRaceResultJokenPopularRange),
        text(edtRank1, &C::SearchRaceResultJokenRank1),
        text(edtRank2, &C::SearchRaceResultJokenRank2),
        check(chkRank, &C::SearchRaceResultJokenRankRange),
        text(edtWakuBan1, &C::SearchRaceResultJokenWakuBan1),
        text(edtWakuBan2, &C::SearchRaceResultJokenWakuBan2),
        check(chkWakuBan, &C::SearchRaceResultJokenWakuBanRange),
        text(edtUmaBan1, &C::SearchRaceResultJokenUmaBan1),
        text(edtUmaBan2, &C::SearchRaceResultJokenUmaBan2),
        check(chkUmaBan, &C::SearchRaceResultJokenUmaBanRange),
        text(edtBatai1, &C::SearchRaceResultJokenBatai1),
        text(edtBatai2, &C::SearchRaceResultJokenBatai2),
        check(chkBatai, &C::SearchRaceResultJokenBataiRange),
        index(cmbKyakusitu, &C::SearchRaceResultJokenKyakusituIndex),
        text(edtTime1_m, &C::SearchRaceResultJokenTime1_m),
        text(edtTime1_s, &C::SearchRaceResultJokentTime1_s),
        text(edtTime1_mm, &C::SearchRaceResultJokenTime1_mm),
        text(edtTime2_m, &C::SearchRaceResultJokenTime2_m),
        text(edtTime2_s, &C::SearchRaceResultJokentTime2_s),
        text(edtTime2_mm, &C::SearchRaceResultJokenTime2_mm),
        check(chkTime, &C::SearchRaceResultJokenTimeRange),
        text(edt3F1_s, &C::SearchRaceResultJoken3F1_s),
        text(edt3F1_mm, &C::SearchRaceResultJoken3F1_mm),
        text(edt3F2_s, &C::SearchRaceResultJoken3F2_s),
        text(edt3F2_mm, &C::SearchRaceResultJoken3F2_mm),
        check(chk3F, &C::SearchRaceResultJoken3FRange),
    };
    // Pointers to members of Config, one for each corner, so the loop below can pair them with the
    // edit arrays by index.
    static std::string C::*const corner1[4] = {&C::SearchRaceResultJoken1Corner1, &C::SearchRaceResultJoken2Corner1,
                                               &C::SearchRaceResultJoken3Corner1, &C::SearchRaceResultJoken4Corner1};
    static std::string C::*const corner2[4] = {&C::SearchRaceResultJoken1Corner2, &C::SearchRaceResultJoken2Corner2,
                                               &C::SearchRaceResultJoken3Corner2, &C::SearchRaceResultJoken4Corner2};
    static bool C::*const cornerRange[4] = {&C::SearchRaceResultJoken1CornerRange, &C::SearchRaceResultJoken2CornerRange,
                                            &C::SearchRaceResultJoken3CornerRange, &C::SearchRaceResultJoken4CornerRange};
    // Adds 12 entries. Standing behind chkTrackDetail, they are restored without being named.
    for (std::size_t c = 0; c < 4; ++c) {
        list.push_back(text(edtCorner1[c], corner1[c]));
        list.push_back(text(edtCorner2[c], corner2[c]));
        list.push_back(check(chkCorner[c], cornerRange[c]));
    }
    // In the order of kBetLabels, as are the two tables below. Two entries exchanged here would
    // store one bet type's payout under another.
    static std::string C::*const haito1[8] = {
        &C::SearchRaceResultJokentansyo1, &C::SearchRaceResultJokenFukusyo1, &C::SearchRaceResultJokenWakuren1,
        &C::SearchRaceResultJokenUmaren1, &C::SearchRaceResultJokenWide1,    &C::SearchRaceResultJokenUmatan1,
        &C::SearchRaceResultJoken3RenPuku1, &C::SearchRaceResultJoken3RenTan1};
    static std::string C::*const haito2[8] = {
        &C::SearchRaceResultJokentansyo2, &C::SearchRaceResultJokenFukusyo2, &C::SearchRaceResultJokenWakuren2,
        &C::SearchRaceResultJokenUmaren2, &C::SearchRaceResultJokenWide2,    &C::SearchRaceResultJokenUmatan2,
        &C::SearchRaceResultJoken3RenPuku2, &C::SearchRaceResultJoken3RenTan2};
    static bool C::*const haitoRange[8] = {
        &C::SearchRaceResultJokentansyoRange, &C::SearchRaceResultJokenFukusyoRange,
        &C::SearchRaceResultJokenWakurenRange, &C::SearchRaceResultJokenUmarenRange,
        &C::SearchRaceResultJokenWideRange,    &C::SearchRaceResultJokenUmatanRange,
        &C::SearchRaceResultJoken3RenPukuRange, &C::SearchRaceResultJoken3RenTanRange};
    // Adds 24 entries, three for each bet type.
    for (std::size_t t = 0; t < 8; ++t) {
        list.push_back(text(edtHaito1[t], haito1[t]));
        list.push_back(text(edtHaito2[t], haito2[t]));
        list.push_back(check(chkHaito[t], haitoRange[t]));
    }
    return list;
}

// Copies the controls into the Config object, and does nothing without one. Texts are stored
// unchecked, so a half-finished entry comes back just as it was left.
void TfrmRaceResultSearch::SaveConditions()
{
    if (!Config) return;
    for (const TStoredControl& s : StoredControls()) {
        if (s.Text) {
            // A text entry is either an edit or an editable box, and the cast tells which. For a
            // box the text shown is stored, typed or picked.
            const auto* box = qobject_cast<QComboBox*>(s.Control);
            const QString value = box ? box->currentText() : static_cast<QLineEdit*>(s.Control)->text();
            Config->*s.Text = ToSjis(value);
        } else if (s.Checked) {
            Config->*s.Checked = static_cast<QCheckBox*>(s.Control)->isChecked();
        } else {
            Config->*s.Index = static_cast<QComboBox*>(s.Control)->currentIndex();
        }
    }
}

// Puts the stored conditions back in an order that respects which list depends on what: first the
// controls that depend on nothing, then those that need the course lists, then the track, then the
// rest of the list. Without Config only the lists for the courses are filled.
void TfrmRaceResultSearch::RestoreConditions()
{
    if (!Config) {
        JyoChange();
        return;
    }
    auto apply = [](const TStoredControl& s) {
        if (s.Text) {
            const QString value = QString::fromStdString(SjisToUtf8(Config->*s.Text));
            // Sets the text alone and leaves the index, so a stored name that is no longer in the
            // list is still shown.
            if (auto* box = qobject_cast<QComboBox*>(s.Control))
                box->setEditText(value);
            else
                static_cast<QLineEdit*>(s.Control)->setText(value);
        } else if (s.Checked) {
            // A change of a range box runs its handler.
            static_cast<QCheckBox*>(s.Control)->setChecked(Config->*s.Checked);
        } else {
            auto* box = static_cast<QComboBox*>(s.Control);
            const std::int32_t i = Config->*s.Index;
            // A list may be shorter than when the index was stored. With 5 entries, 4 is taken as
            // it is, while 5 or a negative number selects nothing.
            box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
        }
    };
    const std::vector<TStoredControl> list = StoredControls();
    // Applies the entry of one control. A control missing from the list is passed over without
    // notice.
    auto restore = [&](QWidget* w) {
        for (const TStoredControl& s : list)
            if (s.Control == w) apply(s);
    };
    for (QWidget* w : std::initializer_list<QWidget*>{edtYear1, edtMonth1, edtDay1, edtYear2, edtMonth2, edtDay2,
                                                      chkDate, edtRaceNum1, edtRaceNum2, chkRaceNumRange})
        restore(w);
    // The race conditions and symbols follow the course choice's area.
    JyoChange();
    // The symbol and condition indexes can be applied now that JyoChange has filled their lists;
    // earlier they would have fallen out of range and become -1. The detail box goes last, just
    // before the track list that depends on it.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbRaceCode1, cmbRaceCode2, cmbRaceCode3, edtRaceName,
                                                      chkRaceName, cmbGrade, cmbWeight, cmbRaceClass, cmbJoken,
                                                      chkTrackDetail})
        restore(w);
    // Called directly because setChecked sends no signal when the stored state equals the present
    // one. The track index that follows then counts in the list it was taken from.
    chkTrackDetailClick();
    restore(cmbTrack);
    // Turns true at chkTrackDetail, so the entries before it, which were restored above in their
    // own order, are not applied a second time.
    bool rest = false;
    for (const TStoredControl& s : list) {
        if (s.Control == chkTrackDetail) {
            rest = true;
            continue;
        }
        if (rest) apply(s);
    }
}

// Registers the maker under the form's object name. The form is not made here but when the maker
// is called.
void RegisterRaceResultSearch()
{
    SetFormMaker(QStringLiteral("frmRaceResultSearch"), TFormMaker{[] {
                     // Looked up when the form is made, so registering does not need the main
                     // window to exist yet. Without frame services the form has no owner.
                     TFrameServices* services = GetFrameServices();
                     return static_cast<QWidget*>(
                         new TfrmRaceResultSearch(services ? services->MainWidget() : nullptr));
                 }});
}
