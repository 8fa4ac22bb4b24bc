/*
 * Lets the user compose the conditions of a horse search, runs the scan and hands the hits to the
 * result window. The controls travel as one TSankuControls value: ReadControls collects it for
 * checking, searching and saving, and WriteControls puts one back for restoring and clearing.
 * btnSearchClick guards the run and cleans up after it, while RunSearch prepares the result
 * window, drives TSankuScan and passes its hits on. The click handlers keep dependent controls
 * enabled, shown or emptied to match their check box or first list. FBlock keeps the main window's
 * input blocked until a run ends or the form closes.
 */
#include "search/FormSankuSearch.h"

#include <exception>
#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "import/ClassInbreed.h"
#include "import/UnitRecordBlocks.h"
#include "platform/AdvStringGrid.h"
#include "platform/DefaultButton.h"
#include "platform/EventPump.h"
#include "search/FormSankuData.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

// The open search form or null. Closing deletes the form, and its destructor clears this pointer.
TfrmSankuSearch* frmSankuSearch = nullptr;

namespace {

// A static inside the function exists from its first use, so the factory can be set before any
// form is made. It stays empty until then, and RunSearch tests for that.
std::function<TSankuCommentLookup()>& CommentFactory()
{
    static std::function<TSankuCommentLookup()> factory;
    return factory;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string U(const QString& s)
{
    return s.toStdString();
}

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// A right-aligned edit that takes digits only (or digits and ".").
QLineEdit* NumberEdit(QWidget* parent, const char* name, int maxLength, bool decimal = false)
{
    auto* e = new TRightEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    // The edit owns its validator and deletes it. Both patterns accept an empty text, so a
    // condition can be removed again. The decimal one accepts any mix of digits and points, so
    // passing it does not prove that the text is a number.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(decimal ? QStringLiteral("[0-9.]*") : QStringLiteral("[0-9]*")), e));
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name, bool editable, const std::vector<std::string>& items = {})
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setMaxVisibleItems(20);
    // A name box is as wide as a horse's name of nine full-width characters, whatever
    // its list holds (an empty list would leave it a sliver).
    if (editable) {
        c->setMinimumContentsLength(18);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    for (const std::string& i : items)
        c->addItem(Q(i));
    return c;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(name);
    return c;
}

QLabel* Label(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// One row of controls.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) {
        x->setParent(w);
        l->addWidget(x);
    }
    // The stretch takes the spare width, keeping the controls packed to the left.
    l->addStretch(1);
    return w;
}

void LoadNameBox(QComboBox* box, const char* file)
{
    box->clear();
    // The empty first item lets the user choose no name. It also stays when the list has no lines.
    box->addItem(QString());
    for (const std::string& line : TInbreed::ReadNameList(file))
        box->addItem(Q(SjisToUtf8(line)));
}

// An editable box accepts a text that its list does not hold, such as a name typed earlier. A
// fixed box goes to its first item for an unknown text, as findText gives -1 and the maximum with
// 0 is 0.
void SelectText(QComboBox* box, const std::string& text)
{
    if (box->isEditable())
        box->setEditText(Q(text));
    else
        box->setCurrentIndex(std::max(0, box->findText(Q(text))));
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file. Binary mode keeps byte offsets within the lines exact.
std::string ReadFileBytesOrEmpty(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Guards against a stored index the list does not have: with three items, 2 is taken, while 5 and
// -1 both select item 0.
void SetIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

} // namespace

// The factory is kept for all later searches, and RunSearch calls it once per run to get a fresh
// lookup.
void TfrmSankuSearch::SetCommentLookupFactory(std::function<TSankuCommentLookup()> factory)
{
    CommentFactory() = std::move(factory);
}

TfrmSankuSearch::TfrmSankuSearch(QWidget* owner) : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmSankuSearch");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("馬データ検索"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    frmSankuSearch = this;
    try {
        // Blocks the main window while conditions are composed. The block is released in
        // closeEvent or at the end of a run, whichever comes first.
        FBlock = std::make_unique<TMainInputBlock>();
        BuildControls();
        LoadLists();
        // The check boxes signal only a change, and nothing has changed yet. Calling the handlers
        // by hand brings the dependent controls into their starting state before the stored
        // conditions go in.
        chkBirthMonthClick();
        chkHahaBareiClick();
        chkJRAEntryClick();
        chkHanroClick();
        cmbInbreedF1Change();
        cmbInbreedM1Change();
        chkBaneiClick();
        // Comes last because the stored names and the year need filled lists, and the ticks it
        // sets run handlers that need all the controls.
        RestoreConditions();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuSearch.FormCreate", "検索処理");
    }
}

TfrmSankuSearch::~TfrmSankuSearch()
{
    // The pointer is cleared only if it still means this form, so a form opened later is not lost.
    if (frmSankuSearch == this) frmSankuSearch = nullptr;
}

// Creates the controls row by row, collects those that are switched as a group, and connects the
// signals at the end. The object names matter: CheckConditions finds the control to focus by them.
void TfrmSankuSearch::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    pnlJoken = new QWidget(this);
    pnlJoken->setObjectName("pnlJoken");
    auto* grid = new QVBoxLayout(pnlJoken);
    grid->setSpacing(2);
    layout->addWidget(pnlJoken, 1);

    cmbYear = Combo(pnlJoken, "cmbYear", false);
    chkZenSedai = Check(pnlJoken, "chkZenSedai", "全世代一括");
    chkJRAEntry = Check(pnlJoken, "chkJRAEntry", "中央登録");
    chkNyukyu = Check(pnlJoken, "chkNyukyu", "入厩済");
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "世代："), cmbYear, Label(pnlJoken, "年生まれ"), chkZenSedai,
                                   chkJRAEntry, chkNyukyu}));

    edtHorseName = Edit(pnlJoken, "edtHorseName", 40);
    chkBameiCmp = Check(pnlJoken, "chkBameiCmp", "完全一致");
    cmbSex = Combo(pnlJoken, "cmbSex", false, SankuItems::Sex());
    cmbKeiro = Combo(pnlJoken, "cmbKeiro", false, SankuItems::Keiro());
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "馬名："), edtHorseName, chkBameiCmp, Label(pnlJoken, "性別："),
                                   cmbSex, Label(pnlJoken, "毛色："), cmbKeiro}));

    cmbFatherName = Combo(pnlJoken, "cmbFatherName", true);
    cmbFFatherName = Combo(pnlJoken, "cmbFFatherName", true);
    grid->addWidget(
        Row(pnlJoken, {Label(pnlJoken, "父名："), cmbFatherName, Label(pnlJoken, "父父名："), cmbFFatherName}));
    edtMotherName = Edit(pnlJoken, "edtMotherName", 40);
    cmbMFatherName = Combo(pnlJoken, "cmbMFatherName", true);
    grid->addWidget(
        Row(pnlJoken, {Label(pnlJoken, "母名："), edtMotherName, Label(pnlJoken, "母父名："), cmbMFatherName}));

    edtBirthMonth1 = NumberEdit(pnlJoken, "edtBirthMonth1", 2);
    edtBirthMonth2 = NumberEdit(pnlJoken, "edtBirthMonth2", 2);
    lblBirthMonth1 = Label(pnlJoken, "月");
    lblBirthMonth2 = Label(pnlJoken, "月");
    chkBirthMonth = Check(pnlJoken, "chkBirthMonth", "範囲指定");
    cmbTozai = Combo(pnlJoken, "cmbTozai", false, SankuItems::Tozai());
    chkBanei = Check(pnlJoken, "chkBanei", "ばんえい");
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "誕生月："), edtBirthMonth1, lblBirthMonth1, edtBirthMonth2,
                                   lblBirthMonth2, chkBirthMonth, Label(pnlJoken, "所属："), cmbTozai, chkBanei}));

    cmbKeito = Combo(pnlJoken, "cmbKeito", true);
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "系統："), cmbKeito}));

    chkInbreed = Check(pnlJoken, "chkInbreed", "インブリード");
    chkOutbreed = Check(pnlJoken, "chkOutbreed", "アウトブリード");
    // Both boxes start ticked. As the handlers are not connected yet, this runs none of them.
    chkInbreed->setChecked(true);
    chkOutbreed->setChecked(true);
    cmbInbreedBamei = Combo(pnlJoken, "cmbInbreedBamei", true);
    cmbInbreedF1 = Combo(pnlJoken, "cmbInbreedF1", false, SankuItems::Generation());
    cmbInbreedF2 = Combo(pnlJoken, "cmbInbreedF2", false, SankuItems::Generation());
    cmbInbreedM1 = Combo(pnlJoken, "cmbInbreedM1", false, SankuItems::Generation());
    cmbInbreedM2 = Combo(pnlJoken, "cmbInbreedM2", false, SankuItems::Generation());
    lblInbreedPlusF = Label(pnlJoken, "+");
    lblInbreedPlusM = Label(pnlJoken, "+");
    QLabel* lblFather = Label(pnlJoken, "父系");
    QLabel* lblMother = Label(pnlJoken, "母系");
    QLabel* lblBamei = Label(pnlJoken, "馬名：");
    QLabel* lblCross = Label(pnlJoken, "×");
    grid->addWidget(Row(pnlJoken, {chkInbreed, chkOutbreed, lblBamei, cmbInbreedBamei}));
    grid->addWidget(Row(pnlJoken, {lblFather, cmbInbreedF1, lblInbreedPlusF, cmbInbreedF2, lblCross, lblMother,
                                   cmbInbreedM1, lblInbreedPlusM, cmbInbreedM2}));
    // The controls that make sense only with chkInbreed ticked, labels included so that the whole
    // group greys out. chkOutbreed is a condition of its own and stays out.
    FInbreedControls = {lblFather,       lblMother,    lblBamei,     lblInbreedPlusF, lblCross,    lblInbreedPlusM,
                        cmbInbreedBamei, cmbInbreedF1, cmbInbreedF2, cmbInbreedM1,    cmbInbreedM2};

    chkComment = Check(pnlJoken, "chkComment", "コメントのある馬全て");
    edtAndComment = Edit(pnlJoken, "edtAndComment", 40);
    edtOrComment = Edit(pnlJoken, "edtOrComment", 40);
    QLabel* lblAnd = Label(pnlJoken, "すべてのキーワードを含む");
    QLabel* lblOr = Label(pnlJoken, "いずれかのキーワードを含む");
    grid->addWidget(Row(pnlJoken, {chkComment, lblAnd, edtAndComment, lblOr, edtOrComment}));
    FCommentControls = {lblAnd, lblOr, edtAndComment, edtOrComment};

    edtSankuSyoukin = NumberEdit(pnlJoken, "edtSankuSyoukin", 6);
    cmbBanusi = Combo(pnlJoken, "cmbBanusi", true);
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "獲得賞金："), edtSankuSyoukin, Label(pnlJoken, "万円以上"),
                                   Label(pnlJoken, "馬主："), cmbBanusi}));
    cmbSeisansya = Combo(pnlJoken, "cmbSeisansya", true);
    cmbChokyosi = Combo(pnlJoken, "cmbChokyosi", true);
    grid->addWidget(
        Row(pnlJoken, {Label(pnlJoken, "生産者："), cmbSeisansya, Label(pnlJoken, "調教師："), cmbChokyosi}));

    cmbSijyo = Combo(pnlJoken, "cmbSijyo", true);
    edtPrice = NumberEdit(pnlJoken, "edtPrice", 6);
    cmbAge = Combo(pnlJoken, "cmbAge", false, SankuItems::SaleAge());
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "市場名："), cmbSijyo, Label(pnlJoken, "市場価格："), edtPrice,
                                   Label(pnlJoken, "万円以上"), Label(pnlJoken, "市場売買時年齢："), cmbAge,
                                   Label(pnlJoken, "歳")}));

    chkHanro = Check(pnlJoken, "chkHanro", "坂路調教の有無");
    edtRap = NumberEdit(pnlJoken, "edtRap", 4, true);
    cmbFurlong = Combo(pnlJoken, "cmbFurlong", false, SankuItems::Furlong());
    edtTime = NumberEdit(pnlJoken, "edtTime", 4, true);
    cmbRenzokuFurlong = Combo(pnlJoken, "cmbRenzokuFurlong", false, SankuItems::RenzokuFurlong());
    edtRenzokuTime = NumberEdit(pnlJoken, "edtRenzokuTime", 4, true);
    chkKasokuFurlong = Check(pnlJoken, "chkKasokuFurlong", "上がり");
    cmbKasokuFurlong = Combo(pnlJoken, "cmbKasokuFurlong", false, SankuItems::KasokuFurlong());
    QLabel* h[] = {Label(pnlJoken, "ラップタイム："), Label(pnlJoken, "秒以下"), Label(pnlJoken, "合計タイム："),
                   Label(pnlJoken, "ハロン"),         Label(pnlJoken, "秒以下"), Label(pnlJoken, "連続タイム："),
                   Label(pnlJoken, "ハロン連続"),     Label(pnlJoken, "秒以下"), Label(pnlJoken, "ハロンが加速")};
    grid->addWidget(Row(pnlJoken, {chkHanro, h[0], edtRap, h[1]}));
    grid->addWidget(Row(pnlJoken, {h[2], cmbFurlong, h[3], edtTime, h[4], h[5], cmbRenzokuFurlong, h[6], edtRenzokuTime,
                                   h[7], chkKasokuFurlong, cmbKasokuFurlong, h[8]}));
    // chkKasokuFurlong is itself in this group: without chkHanro it cannot be ticked by the user.
    FHanroControls = {h[0],
                      h[1],
                      h[2],
                      h[3],
                      h[4],
                      h[5],
                      h[6],
                      h[7],
                      h[8],
                      edtRap,
                      cmbFurlong,
                      edtTime,
                      cmbRenzokuFurlong,
                      edtRenzokuTime,
                      chkKasokuFurlong,
                      cmbKasokuFurlong};

    edtHahaBarei1 = NumberEdit(pnlJoken, "edtHahaBarei1", 2);
    edtHahaBarei2 = NumberEdit(pnlJoken, "edtHahaBarei2", 2);
    lblHahaBarei1 = Label(pnlJoken, "歳 ～");
    lblHahaBarei2 = Label(pnlJoken, "歳");
    chkHahaBarei = Check(pnlJoken, "chkHahaBarei", "範囲指定");
    cmbHahaMotikomi = Combo(pnlJoken, "cmbHahaMotikomi", false, SankuItems::HahaMotikomi());
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "母馬齢："), edtHahaBarei1, lblHahaBarei1, edtHahaBarei2,
                                   lblHahaBarei2, chkHahaBarei, Label(pnlJoken, "母持込区分："), cmbHahaMotikomi}));
    edtHahaSyoukin = NumberEdit(pnlJoken, "edtHahaSyoukin", 6);
    cmbTourokuUmu = Combo(pnlJoken, "cmbTourokuUmu", false, SankuItems::TourokuUmu());
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "母賞金："), edtHahaSyoukin, Label(pnlJoken, "万円以上"),
                                   Label(pnlJoken, "母中央登録有無："), cmbTourokuUmu}));

    edtBrAvg = NumberEdit(pnlJoken, "edtBrAvg", 6);
    edtBrMax = NumberEdit(pnlJoken, "edtBrMax", 6);
    QLabel* b[] = {Label(pnlJoken, "兄弟賞金："), Label(pnlJoken, "万円以上(平均)"), Label(pnlJoken, "万円以上(最高)")};
    chkBrNotRaceHorse = Check(pnlJoken, "chkBrNotRaceHorse", "競走馬未登録の兄弟も含める");
    chkBrSelf = Check(pnlJoken, "chkBrSelf", "自身も賞金計算に含める");
    chkBrNasi = Check(pnlJoken, "chkBrNasi", "兄弟がいない馬のみ検索する");
    grid->addWidget(Row(pnlJoken, {b[0], edtBrAvg, b[1], edtBrMax, b[2]}));
    grid->addWidget(Row(pnlJoken, {chkBrNotRaceHorse, chkBrSelf, chkBrNasi}));
    // The amounts for siblings, which have no meaning when only horses without siblings are
    // wanted. The three check boxes and the amounts for other relatives are not part of the group.
    FBrControls = {b[0], b[1], b[2], edtBrAvg, edtBrMax};
    edtKinsinAvg = NumberEdit(pnlJoken, "edtKinsinAvg", 6);
    edtKinsinMax = NumberEdit(pnlJoken, "edtKinsinMax", 6);
    grid->addWidget(Row(pnlJoken, {Label(pnlJoken, "近親賞金："), edtKinsinAvg, Label(pnlJoken, "万円以上(平均)"),
                                   edtKinsinMax, Label(pnlJoken, "万円以上(最高)")}));

    auto* bottom = new QHBoxLayout;
    btnSearch = new QPushButton(QStringLiteral("検索"), this);
    btnSearch->setObjectName("btnSearch");
    btnSearch->setDefault(true);
    PressDefaultButtonOnEnter(this, btnSearch);
    btnClear = new QPushButton(QStringLiteral("クリア"), this);
    btnClear->setObjectName("btnClear");
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName("btnClose");
    bottom->addStretch(1);
    bottom->addWidget(btnSearch);
    bottom->addWidget(btnClear);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    // Connected only after every control exists, because a handler touches several of them. The
    // toggled signal also fires when code changes a tick, which WriteControls relies on.
    connect(btnSearch, &QPushButton::clicked, this, &TfrmSankuSearch::btnSearchClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmSankuSearch::btnClearClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(chkZenSedai, &QCheckBox::toggled, this, &TfrmSankuSearch::chkZenSedaiClick);
    connect(chkJRAEntry, &QCheckBox::toggled, this, &TfrmSankuSearch::chkJRAEntryClick);
    connect(chkBanei, &QCheckBox::toggled, this, &TfrmSankuSearch::chkBaneiClick);
    connect(chkBirthMonth, &QCheckBox::toggled, this, &TfrmSankuSearch::chkBirthMonthClick);
    connect(chkHahaBarei, &QCheckBox::toggled, this, &TfrmSankuSearch::chkHahaBareiClick);
    connect(chkHanro, &QCheckBox::toggled, this, &TfrmSankuSearch::chkHanroClick);
    connect(chkKasokuFurlong, &QCheckBox::toggled, this, &TfrmSankuSearch::chkHanroClick);
    connect(chkInbreed, &QCheckBox::toggled, this, &TfrmSankuSearch::chkInbreedClick);
    connect(cmbInbreedF1, &QComboBox::currentIndexChanged, this, &TfrmSankuSearch::cmbInbreedF1Change);
    connect(cmbInbreedM1, &QComboBox::currentIndexChanged, this, &TfrmSankuSearch::cmbInbreedM1Change);
    connect(chkComment, &QCheckBox::toggled, this, &TfrmSankuSearch::chkCommentClick);
    connect(chkBrNasi, &QCheckBox::toggled, this, &TfrmSankuSearch::chkBrNasiClick);
    resize(789, 646);
}

void TfrmSankuSearch::LoadLists()
{
    LoadNameBox(cmbFatherName, TInbreed::FatherFile);
    LoadNameBox(cmbFFatherName, TInbreed::FFatherFile);
    LoadNameBox(cmbMFatherName, TInbreed::MFatherFile);
    LoadNameBox(cmbInbreedBamei, TInbreed::InbreedFile);
    LoadNameBox(cmbBanusi, TInbreed::BanusiFile);
    LoadNameBox(cmbSeisansya, TInbreed::SeisansyaFile);
    LoadNameBox(cmbChokyosi, TInbreed::ChokyosiFile);
    ConstractcmbYear();

    cmbSijyo->clear();
    cmbSijyo->addItem(QString());
    // The sale names are cut from a file of lines by byte position, so the bytes are split before
    // they are converted from CP932.
    const std::string hs = ReadFileBytesOrEmpty(GetHSDatPath());
    for (std::size_t at = 0; at < hs.size();) {
        std::size_t end = hs.find('\n', at);
        // A last line without a line feed ends at the end of the data; the next start then lies
        // beyond it and the loop stops.
        if (end == std::string::npos) end = hs.size();
        const std::string_view line(hs.data() + at, end - at);
        // The name begins at byte 46 and takes at most 80 bytes. A line of 46 bytes or fewer has
        // none and is skipped; one of 60 bytes yields its last 14.
        if (line.size() > 46) cmbSijyo->addItem(Q(SjisToUtf8(TrimSjis(line.substr(46, 80)))));
        at = end + 1;
    }

    cmbKeito->clear();
    // If the records cannot be opened, the list stays without items, but the box is editable and
    // still takes a typed text. Closing belongs to a successful open and so stands inside the
    // branch.
    if (TReadStructure* rs = GetReadStructure(); rs && rs->OpenBT() == 0) {
        cmbKeito->addItem(QString());
        ForEachStoreRecord(rs->fsBT, StoreWidth::BT, TRunHooks{}, [&](std::string_view rec) {
            cmbKeito->addItem(Q(SjisToUtf8(TrimSjis(rec.substr(51, 36)))));
        });
        rs->CloseBT();
    }
}

void TfrmSankuSearch::ConstractcmbYear()
{
    cmbYear->clear();
    // The list of year files is kept in a member because a search over all generations later gets
    // it as a whole; the box shows just its years.
    FYearFiles = ListSankuYearFiles();
    for (const std::string& y : FYearFiles.Years)
        cmbYear->addItem(Q(y));
    // Without a year file there is nothing to search. The conditions and the search button are
    // switched off, while the form can still be closed.
    if (FYearFiles.Years.empty()) {
        ShowWarningBox(QStringLiteral("産駒ファイルがありません。"), this);
        pnlJoken->setEnabled(false);
        btnSearch->setEnabled(false);
    }
}

// Selects a year in the list, with an empty text meaning two years before the current one: in 2025
// that is 2023. A year that is not in the list falls back to the first entry, and an empty list is
// left alone.
void TfrmSankuSearch::SelectYear(const std::string& year)
{
    const std::string wanted = year.empty() ? std::to_string(QDate::currentDate().year() - 2) : year;
    for (int i = 0; i < cmbYear->count(); ++i)
        if (StrToIntDef(U(cmbYear->itemText(i)), -1) == StrToIntDef(wanted, -2)) {
            cmbYear->setCurrentIndex(i);
            return;
        }
    if (cmbYear->count() > 0) cmbYear->setCurrentIndex(0);
}

void TfrmSankuSearch::SetCheck(QCheckBox* box, bool on)
{
    box->setChecked(on);
}

// Takes a snapshot of the form. Disabled and hidden controls are read like the others, so the
// second month arrives even when no range is asked for; BirthMonthRange travels with it to tell
// the difference. Fixed lists go by index, except the year, whose list depends on the files
// present and which therefore goes by its text.
TSankuControls TfrmSankuSearch::ReadControls() const
{
    TSankuControls c;
    c.Year = U(cmbYear->currentText());
    c.ZenSedai = chkZenSedai->isChecked();
    c.JRAEntry = chkJRAEntry->isChecked();
    c.Nyukyu = chkNyukyu->isChecked();
    c.BameiCmp = chkBameiCmp->isChecked();
    c.BirthMonthRange = chkBirthMonth->isChecked();
    c.Banei = chkBanei->isChecked();
    c.Inbreed = chkInbreed->isChecked();
    c.Outbreed = chkOutbreed->isChecked();
    c.Comment = chkComment->isChecked();
    c.Hanro = chkHanro->isChecked();
    c.KasokuFurlong = chkKasokuFurlong->isChecked();
    c.HahaBareiRange = chkHahaBarei->isChecked();
    c.BrNotRaceHorse = chkBrNotRaceHorse->isChecked();
    c.BrSelf = chkBrSelf->isChecked();
    c.BrNasi = chkBrNasi->isChecked();
    c.HorseName = U(edtHorseName->text());
    c.FatherName = U(cmbFatherName->currentText());
    c.FFatherName = U(cmbFFatherName->currentText());
    c.MFatherName = U(cmbMFatherName->currentText());
    c.MotherName = U(edtMotherName->text());
    c.BirthMonth1 = U(edtBirthMonth1->text());
    c.BirthMonth2 = U(edtBirthMonth2->text());
    c.Keito = U(cmbKeito->currentText());
    c.InbreedBamei = U(cmbInbreedBamei->currentText());
    c.AndComment = U(edtAndComment->text());
    c.OrComment = U(edtOrComment->text());
    c.SankuSyoukin = U(edtSankuSyoukin->text());
    c.Banusi = U(cmbBanusi->currentText());
    c.Seisansya = U(cmbSeisansya->currentText());
    c.Chokyosi = U(cmbChokyosi->currentText());
    c.Sijyo = U(cmbSijyo->currentText());
    c.Price = U(edtPrice->text());
    c.Rap = U(edtRap->text());
    c.Time = U(edtTime->text());
    c.RenzokuTime = U(edtRenzokuTime->text());
    c.HahaBarei1 = U(edtHahaBarei1->text());
    c.HahaBarei2 = U(edtHahaBarei2->text());
    c.HahaSyoukin = U(edtHahaSyoukin->text());
    c.BrAvg = U(edtBrAvg->text());
    c.BrMax = U(edtBrMax->text());
    c.KinsinAvg = U(edtKinsinAvg->text());
    c.KinsinMax = U(edtKinsinMax->text());
    c.SexIndex = cmbSex->currentIndex();
    c.KeiroIndex = cmbKeiro->currentIndex();
    c.TozaiIndex = cmbTozai->currentIndex();
    c.InbreedF1Index = cmbInbreedF1->currentIndex();
    c.InbreedF2Index = cmbInbreedF2->currentIndex();
    c.InbreedM1Index = cmbInbreedM1->currentIndex();
    c.InbreedM2Index = cmbInbreedM2->currentIndex();
    c.AgeIndex = cmbAge->currentIndex();
    c.FurlongIndex = cmbFurlong->currentIndex();
    c.RenzokuFurlongIndex = cmbRenzokuFurlong->currentIndex();
    c.KasokuFurlongIndex = cmbKasokuFurlong->currentIndex();
    c.HahaMotikomiIndex = cmbHahaMotikomi->currentIndex();
    c.TourokuUmuIndex = cmbTourokuUmu->currentIndex();
    return c;
}

// Puts a set of conditions into the form. The year is not handled here, so both callers follow up
// with SelectYear.
void TfrmSankuSearch::WriteControls(const TSankuControls& c)
{
    // Texts first, then the item indexes, then the check boxes (each runs its handler
    // when its state changes).
    edtHorseName->setText(Q(c.HorseName));
    SelectText(cmbFatherName, c.FatherName);
    SelectText(cmbFFatherName, c.FFatherName);
    SelectText(cmbMFatherName, c.MFatherName);
    edtMotherName->setText(Q(c.MotherName));
    edtBirthMonth1->setText(Q(c.BirthMonth1));
    edtBirthMonth2->setText(Q(c.BirthMonth2));
    SelectText(cmbKeito, c.Keito);
    SelectText(cmbInbreedBamei, c.InbreedBamei);
    edtSankuSyoukin->setText(Q(c.SankuSyoukin));
    SelectText(cmbBanusi, c.Banusi);
    SelectText(cmbSeisansya, c.Seisansya);
    SelectText(cmbChokyosi, c.Chokyosi);
    SelectText(cmbSijyo, c.Sijyo);
    edtPrice->setText(Q(c.Price));
    edtRap->setText(Q(c.Rap));
    edtTime->setText(Q(c.Time));
    edtRenzokuTime->setText(Q(c.RenzokuTime));
    edtHahaBarei1->setText(Q(c.HahaBarei1));
    edtHahaBarei2->setText(Q(c.HahaBarei2));
    edtHahaSyoukin->setText(Q(c.HahaSyoukin));
    edtBrAvg->setText(Q(c.BrAvg));
    edtBrMax->setText(Q(c.BrMax));
    edtKinsinAvg->setText(Q(c.KinsinAvg));
    edtKinsinMax->setText(Q(c.KinsinMax));
    SetIndex(cmbKeiro, c.KeiroIndex);
    SetIndex(cmbSex, c.SexIndex);
    SetIndex(cmbTozai, c.TozaiIndex);
    SetCheck(chkBanei, c.Banei);
    // The first generation box goes before the second, since its handler puts the second back to 0
    // when the first has no choice. Written in this order, the second ends with the value from the
    // set. The same holds for the mother's side.
    SetIndex(cmbInbreedF1, c.InbreedF1Index);
    SetIndex(cmbInbreedF2, c.InbreedF2Index);
    SetIndex(cmbInbreedM1, c.InbreedM1Index);
    SetIndex(cmbInbreedM2, c.InbreedM2Index);
    SetIndex(cmbAge, c.AgeIndex);
    SetIndex(cmbFurlong, c.FurlongIndex);
    SetIndex(cmbRenzokuFurlong, c.RenzokuFurlongIndex);
    SetCheck(chkKasokuFurlong, c.KasokuFurlong);
    SetIndex(cmbKasokuFurlong, c.KasokuFurlongIndex);
    SetIndex(cmbHahaMotikomi, c.HahaMotikomiIndex);
    SetIndex(cmbTourokuUmu, c.TourokuUmuIndex);
    SetCheck(chkZenSedai, c.ZenSedai);
    SetCheck(chkJRAEntry, c.JRAEntry);
    SetCheck(chkBameiCmp, c.BameiCmp);
    SetCheck(chkBirthMonth, c.BirthMonthRange);
    // A change of this tick runs chkInbreedClick, which empties the name and the four generations
    // written above. On restoring, the box is still ticked from BuildControls, so a stored tick
    // changes nothing and those values survive.
    SetCheck(chkInbreed, c.Inbreed);
    SetCheck(chkOutbreed, c.Outbreed);
    SetCheck(chkNyukyu, c.Nyukyu);
    SetCheck(chkHanro, c.Hanro);
    SetCheck(chkHahaBarei, c.HahaBareiRange);
    // After the amounts on purpose: when this turns the box on, its handler empties the two
    // sibling amounts, so a set with both ends without them.
    SetCheck(chkBrNasi, c.BrNasi);
    SetCheck(chkBrSelf, c.BrSelf);
    SetCheck(chkBrNotRaceHorse, c.BrNotRaceHorse);
}

// Without a Config the defaults of TSankuControls are shown, and an empty year leads SelectYear to
// its own default.
void TfrmSankuSearch::RestoreConditions()
{
    TSankuControls c;
    if (Config) c.RestoreFrom(*Config);
    WriteControls(c);
    SelectYear(c.Year);
}

// Called on closing, so the next form starts with what this one last showed.
void TfrmSankuSearch::SaveConditions()
{
    if (Config) ReadControls().SaveTo(*Config);
}

// Starts from a default set, copies over the fields that are to survive, and writes the result
// back through WriteControls, so the handlers adjust the dependent controls as they do for a
// user's click.
void TfrmSankuSearch::ClearConditions()
{
    TSankuControls c = ReadControls();
    TSankuControls cleared;
    // What "クリア" leaves as it is.
    cleared.Comment = c.Comment;
    cleared.AndComment = c.AndComment;
    cleared.OrComment = c.OrComment;
    cleared.KasokuFurlong = c.KasokuFurlong;
    cleared.KasokuFurlongIndex = c.KasokuFurlongIndex;
    cleared.BrSelf = c.BrSelf;
    cleared.BrNotRaceHorse = c.BrNotRaceHorse;
    WriteControls(cleared);
    const std::string year = std::to_string(QDate::currentDate().year() - 2);
    // The default year goes into the settings at once and not only on closing.
    if (Config) Config->SearchSankuJokenYear = year;
    SelectYear(year);
}

void TfrmSankuSearch::chkZenSedaiClick()
{
    // A search over all generations does not use the chosen year. The choice is kept and is
    // available again once the box is unticked.
    cmbYear->setEnabled(!chkZenSedai->isChecked());
}

void TfrmSankuSearch::chkJRAEntryClick()
{
    // Only the availability changes; a tick already set in chkNyukyu stays and is still read by
    // ReadControls.
    chkNyukyu->setEnabled(chkJRAEntry->isChecked());
}

void TfrmSankuSearch::chkBaneiClick()
{
    cmbTozai->setEnabled(!chkBanei->isChecked());
}

void TfrmSankuSearch::chkBirthMonthClick()
{
    // Without a range a single month is asked for. The second field is hidden but keeps its text,
    // and the first label gains the "～" that joins the two fields.
    const bool range = chkBirthMonth->isChecked();
    edtBirthMonth2->setVisible(range);
    lblBirthMonth2->setVisible(range);
    lblBirthMonth1->setText(range ? QStringLiteral("月 ～") : QStringLiteral("月"));
}

void TfrmSankuSearch::chkHahaBareiClick()
{
    // The first label carries the joining "～", so it is hidden together with the second field.
    const bool range = chkHahaBarei->isChecked();
    edtHahaBarei2->setVisible(range);
    lblHahaBarei1->setVisible(range);
    lblHahaBarei2->setVisible(range);
}

// Serves two check boxes, but the group follows chkHanro alone.
void TfrmSankuSearch::chkHanroClick()
{
    for (QWidget* w : FHanroControls)
        w->setEnabled(chkHanro->isChecked());
}

// Runs in both directions: ticking as well as unticking starts the inbreeding conditions afresh,
// so a disabled group holds no leftover values that ReadControls would pick up.
void TfrmSankuSearch::chkInbreedClick()
{
    for (QWidget* w : FInbreedControls)
        w->setEnabled(chkInbreed->isChecked());
    cmbInbreedBamei->setCurrentIndex(0);
    cmbInbreedBamei->setEditText(QString());
    for (QComboBox* b : {cmbInbreedF1, cmbInbreedF2, cmbInbreedM1, cmbInbreedM2})
        b->setCurrentIndex(0);
    // Called directly because setting an index that is already 0 sends no signal. The loop above
    // enabled the whole group, and these calls disable the second boxes and plus signs again while
    // the first boxes have no choice.
    cmbInbreedF1Change();
    cmbInbreedM1Change();
}

// A second generation counts only beside a first one. Going back to item 0 therefore resets the
// second box as well as disabling it, as a disabled box is still read.
void TfrmSankuSearch::cmbInbreedF1Change()
{
    const bool set = cmbInbreedF1->currentIndex() > 0;
    if (!set) cmbInbreedF2->setCurrentIndex(0);
    cmbInbreedF2->setEnabled(set);
    lblInbreedPlusF->setEnabled(set);
}

void TfrmSankuSearch::cmbInbreedM1Change()
{
    const bool set = cmbInbreedM1->currentIndex() > 0;
    if (!set) cmbInbreedM2->setCurrentIndex(0);
    cmbInbreedM2->setEnabled(set);
    lblInbreedPlusM->setEnabled(set);
}

// With every commented horse wanted, the keywords play no part. Their texts are kept for when the
// tick goes, and the background role changes so that the fields look switched off.
void TfrmSankuSearch::chkCommentClick()
{
    const bool every = chkComment->isChecked();
    for (QWidget* w : FCommentControls)
        w->setEnabled(!every);
    for (QLineEdit* e : {edtAndComment, edtOrComment})
        e->setBackgroundRole(every ? QPalette::Button : QPalette::Base);
}

void TfrmSankuSearch::chkBrNasiClick()
{
    const bool only = chkBrNasi->isChecked();
    for (QWidget* w : FBrControls)
        w->setEnabled(!only);
    // ReadControls takes the text of disabled fields too, so the amounts are removed and not
    // merely greyed out. They stay empty after the tick is taken away.
    if (only) {
        edtBrAvg->clear();
        edtBrMax->clear();
    }
}

// Returns 0 when the conditions can be searched. Otherwise it shows the message, moves the focus
// to the control whose object name the check returned, and gives -900; an unknown name just leaves
// the focus where it was.
int TfrmSankuSearch::CheckConditions()
{
    const TSankuCheckResult r = CheckSankuConditions(ReadControls());
    if (r.Ok()) return 0;
    ShowWarningBox(Q(r.Message), this);
    if (QWidget* w = findChild<QWidget*>(Q(r.Focus))) w->setFocus();
    return -900;
}

void TfrmSankuSearch::btnSearchClick()
{
    // Events are handled while a scan runs, so a second click could arrive during the first;
    // FRunning turns it away.
    if (FRunning || CheckConditions() != 0) return;
    FRunning = true;
    // A close meanwhile stops the scan; the window goes once it has ended.
    TWindowWork work(this);
    btnSearch->setEnabled(false);
    btnClose->setEnabled(false);
    // Passed to RunSearch by reference, so the window is known here even if the run ends in an
    // exception. The hit count then stays 0 and the window is closed like one without hits.
    TfrmSankuData* result = nullptr;
    int hits = 0;
    {
        THourGlassCursor cursor;
        TMainInputBlock block;
        try {
            hits = RunSearch(result);
        } catch (const std::exception& e) {
            if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuSearch.btnSearchClick", "検索処理");
        }
        if (frmProgress) frmProgress->close();
    }
    // Has to go before the close below: while it is held, closing the result counts as a wish to
    // stop the scan.
    FResultWork.reset();
    if (hits == 0) {
        if (result) result->close();
        // RunSearch hid this form. After a run without hits it returns with its conditions for
        // another try; with hits it stays hidden behind the result.
        show();
    }
    // The main window is given back at the end of every run.
    FBlock.reset();
    btnSearch->setEnabled(true);
    btnClose->setEnabled(true);
    FRunning = false;
}

// Carries out one search and returns the number of hits shown. It gives 0 when there is no store,
// when the files do not open and when nothing was found, and leaves closing the result window to
// the caller.
int TfrmSankuSearch::RunSearch(TfrmSankuData*& result)
{
    TReadStructure* rs = GetReadStructure();
    if (!rs) return 0;
    // An open result window is used again, so there is one place for the hits of successive runs.
    result = qobject_cast<TfrmSankuData*>(FindOpenForm(QStringLiteral("frmSankuData")));
    if (!result) {
        result = new TfrmSankuData;
        if (GetFrameServices())
            // Where no size was chosen: as many of its many columns as the screen holds.
            ShowChildFormAtOrigin(result, &TConfig::FormSankuDataWidth, &TConfig::FormSankuDataHeight,
                                  QSize(4000, 600));
    }
    // The result is filled meanwhile: closing it stops the scan, and it goes afterwards.
    FResultWork = std::make_unique<TWindowWork>(result);
    result->setEnabled(false);
    // Comes before any new hits, as it also makes the totals tabs of a reused window compute
    // again.
    result->ClearGrids();
    result->lblSelectRow->clear();
    result->lblTosu->setText(QStringLiteral("0"));
    hide();

    // The form is hidden by now, but its controls keep their values, so the conditions can still
    // be read. Check and scan each read them through the same method.
    const TSankuControls controls = ReadControls();
    const _Joken joken = MakeSankuJoken(controls);
    result->SetRelativeColumnWidths(joken.RelativeColumnWidth);
    TSankuScan scan(*rs, controls, joken);
    if (CommentFactory()) scan.SetCommentLookup(CommentFactory()());
    // Three things stop the scan: cancelling in the progress window, closing the result, and
    // closing this form. The hook uses FResultWork without testing it, so that member must live
    // until the scan has ended; btnSearchClick resets it only after RunSearch is left.
    scan.SetRunHooks(MakeRunHooks([this] {
        return (frmProgress && frmProgress->IsCanceled()) || FResultWork->CloseAsked() || TWindowWork::CloseAsked(this);
    }));
    TSankuScanView view;
    // The scan reports through these functions and so needs no knowledge of the windows. The
    // maximum and the count are set before the progress window appears, so it does not open with
    // the figures of an earlier phase.
    view.StartProgress = [](std::int64_t max) {
        if (!frmProgress) return;
        frmProgress->SetMaxCount(max);
        frmProgress->SetCount(0);
        frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), true, true, true);
    };
    view.StepProgress = [] {
        if (frmProgress) frmProgress->StepCount(1);
    };
    // Captures the pointer by value and shows the number of hits while the scan is still running.
    view.HitCount = [result](int n) { result->lblTosu->setText(QString::number(n)); };
    view.Information = [this](const std::string& text) { ShowInformationBox(Q(text), this); };
    view.Message = [this](const std::string& text) { ShowInformationBox(Q(text), this); };
    scan.SetView(view);

    if (scan.OpenFiles() != 0) {
        // Called after a failed open too, so that files opened before the failing one are closed.
        scan.CloseFiles();
        return 0;
    }
    int r;
    try {
        r = controls.ZenSedai ? scan.SearchAllYears(FYearFiles) : scan.SearchOneYear(controls.Year);
    } catch (...) {
        scan.CloseFiles();
        throw;
    }
    scan.CloseFiles();
    TSankuHits rows = scan.TakeHits();
    // A cancel or a failed scan still shows what was found.
    if (rows.empty()) {
        // Only a scan that ran to its end may say that there is no matching data. After a cancel
        // or a failure with no hits the form returns without that message.
        if (r == 0) ShowInformationBox(QStringLiteral("該当データがありません"), this);
        return 0;
    }
    if (frmProgress) {
        frmProgress->SetMaxCount(static_cast<std::int64_t>(rows.size()));
        frmProgress->SetCount(0);
        frmProgress->ShowProgress(QStringLiteral("検索結果表示処理中"), true, false, true);
    }
    // Taken before the hits are moved into the result window, since the moved-from object can no
    // longer be asked for its size.
    const int count = static_cast<int>(rows.size());
    // The grid is hidden while it is filled and its columns are fitted, so the steps in between
    // are not drawn.
    result->grdSankuData->setVisible(false);
    result->SetSankuHits(std::move(rows));
    if (frmProgress) frmProgress->SetCount(count);
    result->grdSankuData->setVisible(true);
    // The window was disabled for the whole scan and becomes usable only on this path; on the
    // others the caller closes it.
    result->setEnabled(true);
    // A result that was open behind other windows comes forward with the new hits.
    BringFormToFront(result);
    return count;
}

// Saves the conditions first. If that fails, the error is logged and the form closes all the same,
// so a settings problem cannot leave the main window blocked.
void TfrmSankuSearch::closeEvent(QCloseEvent* event)
{
    try {
        SaveConditions();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuSearch.FormClose", "検索処理");
    }
    FBlock.reset();
    event->accept();
}
