/*
 * Presents the local data import as a modal dialog and, while hidden, lends the same import object
 * to other code. Construction builds the widgets, then wires a TNVImport to them through
 * callbacks, so progress, log lines and button states flow from the logic to the window. Before a
 * run ControlsToImport copies edits, choice and ticks into the logic; afterwards ImportToControls
 * copies them back. The global frmNVLink holds the instance Gateway hands out, and ExecuteImport
 * destroys and replaces it, so callers must fetch it afresh. FRunning blocks a second start and
 * closing during a run.
 */
#include "import/FormNVLink.h"

#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralForms.h"
#include "store/ClassReadStructure.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassNVImport.h"
#include "services/DataServiceFactory.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"
#include "foundation/MessageBoxes.h"
#include "services/NVLinkControl.h"

// Null until Gateway or ExecuteImport has built a window with a working import; the destructor
// clears it again, so it does not dangle after a delete.
TfrmNVLink* frmNVLink = nullptr;

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The digits of a masked edit ("2024/01/06" gives "20240106").
std::string Digits(const QLineEdit* edit)
{
    std::string out;
    // The mask character 9 also accepts digits outside ASCII, such as full-width ones. Those are
    // dropped here along with the separators, which keeps the narrowing to char lossless.
    for (QChar c : edit->text())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += static_cast<char>(c.unicode());
    return out;
}

// The edit's mask puts the separators back: "20240106" is shown as "2024/01/06".
void SetDigits(QLineEdit* edit, const std::string& digits)
{
    edit->setText(Q(digits));
}

// In the masks used here, 9 stands for one digit and the part after the semicolon sets the
// underscore as the mark for an unfilled place.
QLineEdit* MaskedEdit(QWidget* parent, const char* name, const char* mask, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setInputMask(mask);
    e->setFixedWidth(width);
    return e;
}

} // namespace

// BuildWindow has to come first, because FormCreate fills the widgets and hands out callbacks that
// refer to them.
TfrmNVLink::TfrmNVLink(QWidget* owner, TReadStructure* readStructure, std::unique_ptr<INVLink> link)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmNVLink");
    setWindowTitle(U("地方競馬DATAからのデータ取得"));
    setModal(true);
    BuildWindow();
    FormCreate(readStructure, std::move(link));
}

TfrmNVLink::~TfrmNVLink()
{
    // The import is released while the child widgets still exist, since its callbacks write to
    // them; Qt deletes the children later, in the base class destructor.
    try {
        FImport.reset();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmNVLink.FormDestroy", "インポート処理");
    }
    // Another instance may already be registered, so the global is cleared only when it points to
    // this one.
    if (frmNVLink == this) frmNVLink = nullptr;
}

void TfrmNVLink::BuildWindow()
{
    auto* caption = new QLabel(U("処理区分："), this);
    txtShoriKubun = new QLabel(this);
    txtShoriKubun->setObjectName("txtShoriKubun");

    pagNVImport = new QTabWidget(this);
    pagNVImport->setObjectName("pagNVImport");

    // The pages are made without a parent; addTab further down gives them to the tab widget, which
    // then owns them.
    tabLog = new QWidget;
    tabLog->setObjectName("tabLog");
    memLog = new QPlainTextEdit(tabLog);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(U("ＭＳ ゴシック"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Without the named font on the system, the platform's own fixed-pitch font is used, so that
    // columns in the log still line up.
    if (!QFontDatabase::hasFamily(font.family())) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memLog->setFont(font);
    barDL = new QProgressBar(tabLog);
    barDL->setObjectName("barDL");
    barRead = new QProgressBar(tabLog);
    barRead->setObjectName("barRead");
    for (QProgressBar* bar : {barDL, barRead})
        SetProgressBar(bar, 0, 0);
    txtTotalReadCount = new QLabel(tabLog);
    txtTotalReadCount->setObjectName("txtTotalReadCount");
    txtReadingCount = new QLabel(tabLog);
    txtReadingCount->setObjectName("txtReadingCount");
    // Framed boxes of a fixed least width, so the counts have a visible home even at 0.
    for (QLabel* l : {txtTotalReadCount, txtReadingCount}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        l->setFrameShape(QFrame::StyledPanel);
    }
    // The bars take the width their captions leave; the counts sit at the right.
    auto* barGrid = new QGridLayout;
    barGrid->addWidget(new QLabel(U("ダウンロード"), tabLog), 0, 0);
    barGrid->addWidget(barDL, 0, 1);
    barGrid->addWidget(new QLabel(U("読込処理"), tabLog), 1, 0);
    barGrid->addWidget(barRead, 1, 1);
    auto* counts = new QHBoxLayout;
    counts->addStretch();
    counts->addWidget(new QLabel(U("読込済件数"), tabLog));
    counts->addWidget(txtTotalReadCount);
    counts->addWidget(new QLabel(U("処理中件数"), tabLog));
    counts->addWidget(txtReadingCount);
    auto* logLayout = new QVBoxLayout(tabLog);
    logLayout->addWidget(memLog, 1);
    logLayout->addLayout(barGrid);
    logLayout->addLayout(counts);

    tabSettei = new QWidget;
    tabSettei->setObjectName("tabSettei");
    lblLatestDateTime = new QLabel(U("前回最終データの日時："), tabSettei);
    lblLatestDateTime->setObjectName("lblLatestDateTime");
    edtLatestDate = MaskedEdit(tabSettei, "edtLatestDate", "9999/99/99;_", 90);
    edtLatestTime = MaskedEdit(tabSettei, "edtLatestTime", "99:99:99;_", 70);
    LblLatestDateTimeCHAN = new QLabel(U("前回コード更新の日時："), tabSettei);
    LblLatestDateTimeCHAN->setObjectName("LblLatestDateTimeCHAN");
    edtLatestDateCHAN = MaskedEdit(tabSettei, "edtLatestDateCHAN", "9999/99/99;_", 90);
    edtLatestTimeCHAN = MaskedEdit(tabSettei, "edtLatestTimeCHAN", "99:99:99;_", 70);
    chkMakeFile = new QCheckBox(U("コンボボックス表示用のテキストファイルを再作成する"), tabSettei);
    chkMakeFile->setObjectName("chkMakeFile");
    chkMakeFile->setChecked(true);
    rgrShoriKubun = new QGroupBox(U("登録データタイプ"), tabSettei);
    rgrShoriKubun->setObjectName("rgrShoriKubun");
    rbtSabun = new QRadioButton(U("蓄積差分データ"), rgrShoriKubun);
    rbtSetup = new QRadioButton(U("セットアップデータ"), rgrShoriKubun);
    // Both radio buttons share the group box as parent, and that makes them exclude each other
    // without a QButtonGroup.
    auto* kubunLayout = new QHBoxLayout(rgrShoriKubun);
    kubunLayout->addWidget(rbtSabun);
    kubunLayout->addWidget(rbtSetup);
    auto* torokuGroup = new QGroupBox(U("登録対象データの指定"), tabSettei);
    lstTorokuTaisho = new QListWidget(torokuGroup);
    lstTorokuTaisho->setObjectName("lstTorokuTaisho");
    btnCheckAll = new QPushButton(U("全指定"), torokuGroup);
    btnCheckAll->setObjectName("btnCheckAll");
    btnClearAll = new QPushButton(U("全解除"), torokuGroup);
    btnClearAll->setObjectName("btnClearAll");
    auto* torokuLayout = new QGridLayout(torokuGroup);
    torokuLayout->addWidget(lstTorokuTaisho, 0, 0, 3, 1);
    torokuLayout->addWidget(btnCheckAll, 0, 1);
    torokuLayout->addWidget(btnClearAll, 1, 1);
    auto* setteiLayout = new QGridLayout(tabSettei);
    setteiLayout->addWidget(lblLatestDateTime, 0, 0);
    setteiLayout->addWidget(edtLatestDate, 0, 1);
    setteiLayout->addWidget(edtLatestTime, 0, 2);
    setteiLayout->addWidget(LblLatestDateTimeCHAN, 1, 0);
    setteiLayout->addWidget(edtLatestDateCHAN, 1, 1);
    setteiLayout->addWidget(edtLatestTimeCHAN, 1, 2);
    setteiLayout->addWidget(chkMakeFile, 2, 0, 1, 4);
    setteiLayout->addWidget(rgrShoriKubun, 3, 0, 1, 4);
    setteiLayout->addWidget(torokuGroup, 4, 0, 1, 4);
    // The fourth column holds no widget of its own. Giving it the spare width keeps the date and
    // time edits next to their captions.
    setteiLayout->setColumnStretch(3, 1);
    // Spare height goes to the list, not to the two radio buttons.
    setteiLayout->setRowStretch(4, 1);

    tabSimpleSetup = new QWidget;
    tabSimpleSetup->setObjectName("tabSimpleSetup");
    lblSimpleSetupOutline = new QLabel(tabSimpleSetup);
    lblSimpleSetupOutline->setWordWrap(true);
    (new QVBoxLayout(tabSimpleSetup))->addWidget(lblSimpleSetupOutline);
    tabFullSetup = new QWidget;
    tabFullSetup->setObjectName("tabFullSetup");
    lblFullSetupOutline = new QLabel(tabFullSetup);
    lblFullSetupOutline->setWordWrap(true);
    (new QVBoxLayout(tabFullSetup))->addWidget(lblFullSetupOutline);

    pagNVImport->addTab(tabLog, U("登録経過"));
    pagNVImport->addTab(tabSettei, U("登録詳細設定"));
    pagNVImport->addTab(tabSimpleSetup, U("簡易セットアップ"));
    pagNVImport->addTab(tabFullSetup, U("フルセットアップ"));

    btnExecDownload = new QPushButton(U("開始"), this);
    btnExecDownload->setObjectName("btnExecDownload");
    btnStop = new QPushButton(U("中止"), this);
    btnStop->setObjectName("btnStop");
    btnClose = new QPushButton(U("閉じる"), this);
    btnClose->setObjectName("btnClose");
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in one of the
    // edits could start an import or close the window.
    for (QPushButton* b : {btnExecDownload, btnStop, btnClose, btnCheckAll, btnClearAll})
        b->setAutoDefault(false);

    staBar = new QStatusBar(this);
    staBar->setObjectName("staBar");
    staBar->setSizeGripEnabled(false);
    const int widths[3] = {110, 250, 290};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(staBar);
        FPanels[i]->setFixedWidth(widths[i]);
        staBar->addWidget(FPanels[i]);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(txtShoriKubun);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExecDownload);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pagNVImport);
    layout->addLayout(buttons);
    layout->addWidget(staBar);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(Scaled(679), ScaledHeight(581));
    // Grown where the fonts in use need more than the designed size, so nothing is cut.
    setFixedSize(size().expandedTo(minimumSizeHint()));

    connect(btnExecDownload, &QPushButton::clicked, this, &TfrmNVLink::btnExecDownloadClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmNVLink::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmNVLink::btnCloseClick);
    connect(btnCheckAll, &QPushButton::clicked, this, &TfrmNVLink::btnCheckAllClick);
    connect(btnClearAll, &QPushButton::clicked, this, &TfrmNVLink::btnClearAllClick);
    // A change of choice toggles both buttons, so the slot runs twice. That does no harm, as it
    // just derives the caption again from the current state.
    connect(rbtSabun, &QRadioButton::toggled, this, &TfrmNVLink::rgrShoriKubunClick);
    connect(rbtSetup, &QRadioButton::toggled, this, &TfrmNVLink::rgrShoriKubunClick);
}

// Creates the import and connects it to the window. Exceptions are logged and not passed on, so
// the constructor still yields an object; callers test Import() to learn whether it can be used.
void TfrmNVLink::FormCreate(TReadStructure* readStructure, std::unique_ptr<INVLink> link)
{
    try {
        if (!link) link = DataServiceFactory::CreateNVLink();
        // Ownership of the control moves into the import here. If this or the line before throws,
        // FImport stays null, which Gateway and ExecuteImport take as failure.
        FImport = std::make_unique<TNVImport>(readStructure, std::move(link));
        TNVImport& im = *FImport;
        im.SetYield(MakeYieldHook());
        im.SetLogSink([this](const std::string& line) { memLog->appendPlainText(Q(line)); });
        // Worked out at call time, not now. The parent's top-level window is preferred, because
        // this dialog is often hidden; winId() creates a native handle when there is none yet.
        im.SetOwnerWindow([this] {
            QWidget* w = parentWidget() ? parentWidget()->window() : window();
            return static_cast<std::intptr_t>(w->winId());
        });
        // These callbacks capture this window without owning it. They may not outlive it, which
        // holds as long as the import belongs to FImport alone.
        TNVImportView view;
        view.Status = [this](int panel, const std::string& text) { SetPanel(panel, Q(text)); };
        view.DownloadBar = [this](std::int64_t m, std::int64_t p) { SetProgressBar(barDL, m, p); };
        view.ReadBar = [this](std::int64_t m, std::int64_t p) { SetProgressBar(barRead, m, p); };
        view.TotalCount = [this](const std::string& t) { txtTotalReadCount->setText(Q(t)); };
        view.ReadingCount = [this](const std::string& t) { txtReadingCount->setText(Q(t)); };
        view.Running = [this](bool running) { SetRunning(running); };
        view.StopEnabled = [this](bool enabled) { btnStop->setEnabled(enabled); };
        view.Warning = [this](const std::string& text) { ShowWarningBox(Q(text), this); };
        view.ShowLog = [this] { pagNVImport->setCurrentWidget(tabLog); };
        view.Busy = [](bool busy) { SetScreenCursor(busy ? TScreenCursor::crHourGlass : TScreenCursor::crDefault); };
        im.SetView(view);
        // A control older than "0203" is used all the same; nothing of the window
        // depends on its version.
        im.ShowLatestTime();
        im.ShowLatestTimeCHAN();
        // Cleared after the two date reads, so that anything they logged does not greet the user.
        memLog->clear();
        SetPanel(0, U("UmaConn : ") + Q(im.GetVersionText()));
        SetPanel(1, QString());
        SetPanel(2, QString());
        // State and choice are set before ImportToControls, which turns ShoriKubun 0 into the
        // checked accumulated-difference button.
        im.State = 0;
        im.ShoriKubun = 0;
        ImportToControls();
        pagNVImport->setCurrentWidget(tabLog);
        // Stop starts disabled; from here on the StopEnabled callback decides.
        btnStop->setEnabled(false);
        // The two setup pages stay hidden until PrepareSimpleSetup or PrepareFullSetup shows one
        // of them.
        pagNVImport->setTabVisible(pagNVImport->indexOf(tabSimpleSetup), false);
        pagNVImport->setTabVisible(pagNVImport->indexOf(tabFullSetup), false);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmNVLink.FormCreate", "インポート処理");
        btnExecDownload->setEnabled(false);
    }
}

// Blocks in exec() until the user closes the window. The instance is destroyed afterwards, so a
// pointer obtained from Gateway() before this call is invalid once it returns.
void TfrmNVLink::ExecuteImport(QWidget* owner, TReadStructure* readStructure)
{
    TfrmNVLink* form = Gateway();
    if (!form) return;
    // The window may have been built long before it is shown, so the date and time are read again
    // first.
    form->ShowLatestTime();
    form->exec();
    // Deleting first lets the old import give up its control before the new one is created. The
    // destructor also resets frmNVLink.
    delete form;
    frmNVLink = new TfrmNVLink(owner, readStructure);
    // A window without an import is not kept. The null pointer makes the next Gateway() call try
    // again.
    if (!frmNVLink->Import()) {
        delete frmNVLink;
        frmNVLink = nullptr;
    }
}

// Returns the registered window or builds one. A new one is registered only after its import
// proved to exist, so a failed attempt is repeated on the next call.
TfrmNVLink* TfrmNVLink::Gateway()
{
    if (frmNVLink) return frmNVLink;
    QWidget* owner = GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr;
    auto* form = new TfrmNVLink(owner, GetReadStructure());
    if (!form->Import()) {
        delete form;
        return nullptr;
    }
    frmNVLink = form;
    return form;
}

// Reads the label's tooltip, not its displayed text. An index outside 0 to 2 gives an empty
// string.
QString TfrmNVLink::PanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? FPanels[panel]->toolTip() : QString();
}

// Panel numbers also arrive from the import through the Status callback; those outside 0 to 2 are
// ignored.
void TfrmNVLink::SetPanel(int panel, const QString& text)
{
    if (panel >= 0 && panel < 3) SetPanelText(FPanels[panel], text);
}

// Has the import refresh its values, then overwrites both edits with them, so a date typed but not
// yet copied by ControlsToImport is lost.
void TfrmNVLink::ShowLatestTime()
{
    if (!FImport) return;
    FImport->ShowLatestTime();
    SetDigits(edtLatestDate, FImport->LatestDate);
    SetDigits(edtLatestTime, FImport->LatestTime);
}

void TfrmNVLink::ShowShoriKubun()
{
    txtShoriKubun->setText(U(TNVImport::ShoriKubunText(rbtSetup->isChecked() ? 1 : 0)));
}

// Lets the import reset its selection, then shows it. ImportToControls rewrites the other controls
// as well, not just the ticks.
void TfrmNVLink::InitTorokuTaisho()
{
    if (!FImport) return;
    FImport->InitTorokuTaisho();
    ImportToControls();
}

// Callers must have checked FImport. An empty date edit gives an empty string, and a partly filled
// one gives fewer digits: "2024/1" followed by blanks becomes "20241". Lengths are not checked
// here.
void TfrmNVLink::ControlsToImport()
{
    TNVImport& im = *FImport;
    im.LatestDate = Digits(edtLatestDate);
    im.LatestTime = Digits(edtLatestTime);
    im.LatestDateCHAN = Digits(edtLatestDateCHAN);
    im.LatestTimeCHAN = Digits(edtLatestTimeCHAN);
    im.ShoriKubun = rbtSetup->isChecked() ? 1 : 0;
    im.MakeFile = chkMakeFile->isChecked();
    // Bounded by the list as well, so an unfilled list leaves the import's selection untouched.
    for (int i = 0; i < TNVImport::TorokuCount && i < lstTorokuTaisho->count(); ++i)
        im.Toroku[static_cast<std::size_t>(i)] = lstTorokuTaisho->item(i)->checkState() == Qt::Checked;
}

// Reverse of ControlsToImport, also used to fill the window at creation. FImport must not be null.
void TfrmNVLink::ImportToControls()
{
    const TNVImport& im = *FImport;
    SetDigits(edtLatestDate, im.LatestDate);
    SetDigits(edtLatestTime, im.LatestTime);
    SetDigits(edtLatestDateCHAN, im.LatestDateCHAN);
    SetDigits(edtLatestTimeCHAN, im.LatestTimeCHAN);
    (im.ShoriKubun == 1 ? rbtSetup : rbtSabun)->setChecked(true);
    chkMakeFile->setChecked(im.MakeFile);
    // The rows are created on the first call only; later calls just set their ticks, so no row
    // appears twice.
    if (lstTorokuTaisho->count() == 0)
        for (const char* c : TNVImport::TorokuCaptions) {
            auto* item = new QListWidgetItem(U(c), lstTorokuTaisho);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    // Row i belongs to Toroku[i]. item(i) is used unchecked, so TorokuCaptions has to supply at
    // least TorokuCount entries.
    for (int i = 0; i < TNVImport::TorokuCount; ++i)
        lstTorokuTaisho->item(i)->setCheckState(im.Toroku[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    // Called explicitly because setChecked sends no signal when the button was already checked.
    ShowShoriKubun();
}

// Reached through the import's Running callback. The flag guards the start handler, reject() and
// closeEvent(); the Stop button is not touched here, as it has its own callback.
void TfrmNVLink::SetRunning(bool running)
{
    FRunning = running;
    btnExecDownload->setEnabled(!running);
    btnClose->setEnabled(!running);
    tabSettei->setEnabled(!running);
}

// ---------------------------------------------------------------------------------------
// Handlers

void TfrmNVLink::btnExecDownloadClick()
{
    // The run is called directly from this handler, which returns when the run is over. The flag
    // turns away a second start in the meantime.
    if (!FImport || FRunning) return;
    ControlsToImport();
    try {
        if (FImport->ShoriKubun == 0) {
            // This call leaves the edits up to date, which matters because the copy below reads
            // them back into the import before UpdateCode uses it.
            btnExecDownloadClickSabun();
            // The code update follows every accumulated-difference import.
            ControlsToImport();
            FImport->UpdateCode();
        } else {
            btnExecDownloadClickSetup();
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmNVLink.btnExecDownloadClick", "インポート処理");
    }
    // Placed after the catch, so the window shows the import's state following a failed run too.
    ImportToControls();
    ShowLatestTime();
}

void TfrmNVLink::btnExecDownloadClickSabun()
{
    if (!FImport) return;
    FImport->ExecDownloadSabun();
    // Without these two lines the next ControlsToImport would put the old code-update date and
    // time back over the values the run left in the import.
    SetDigits(edtLatestDateCHAN, FImport->LatestDateCHAN);
    SetDigits(edtLatestTimeCHAN, FImport->LatestTimeCHAN);
    ShowLatestTime();
}

void TfrmNVLink::btnExecDownloadClickSetup()
{
    if (!FImport) return;
    FImport->ExecDownloadSetup();
    ShowLatestTime();
}

// Passes the request on and changes nothing in the window; button states follow through the
// callbacks.
void TfrmNVLink::btnStopClick()
{
    if (FImport) FImport->Stop();
}

void TfrmNVLink::btnCloseClick()
{
    close();
}

void TfrmNVLink::rgrShoriKubunClick()
{
    ShowShoriKubun();
}

// Changes the ticks alone. The import learns of them at the next ControlsToImport.
void TfrmNVLink::btnCheckAllClick()
{
    for (int i = 0; i < lstTorokuTaisho->count(); ++i)
        lstTorokuTaisho->item(i)->setCheckState(Qt::Checked);
}

void TfrmNVLink::btnClearAllClick()
{
    for (int i = 0; i < lstTorokuTaisho->count(); ++i)
        lstTorokuTaisho->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmNVLink::reject()
{
    // Escape must not close the window under a running import.
    if (!FRunning) QDialog::reject();
}

void TfrmNVLink::closeEvent(QCloseEvent* event)
{
    // Covers the title bar and close(), as reject() covers Escape.
    if (FRunning) {
        event->ignore();
        return;
    }
    if (FImport) {
        // Import and button are reset together, so the next opening of this window does not start
        // with a setup selected.
        FImport->ShoriKubun = 0;
        rbtSabun->setChecked(true);
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Gateway services

void TfrmNVLink::GetErrorText(int code, std::string& text)
{
    text = NVErrorText(code);
}

// Without an import nothing can have been cancelled, so the answer is false.
bool TfrmNVLink::IsCancelled() const
{
    return FImport && FImport->IsCancelled();
}

bool TfrmNVLink::IsSetupMode() const
{
    return rbtSetup->isChecked();
}

int TfrmNVLink::ImportNVRTData(const std::string& dataSpec, const std::string& key)
{
    // The value without an import is -900 here, while the other integer services that forward to
    // FImport give -999.
    if (!FImport) return -900;
    // The controls of the hidden window are the source of the settings, so they are copied before
    // the request.
    ControlsToImport();
    return FImport->ImportNVRTData(dataSpec, key);
}

int TfrmNVLink::GetSokuhoKaisaiInfo(const std::string& raceDate)
{
    if (!FImport) return -999;
    ControlsToImport();
    return FImport->GetSokuhoKaisaiInfo(raceDate);
}

// Hides the settings page but keeps using its controls: the choice and start date set below reach
// the import through ControlsToImport.
void TfrmNVLink::PrepareSimpleSetup()
{
    tabSettei->setEnabled(true);
    pagNVImport->setTabVisible(pagNVImport->indexOf(tabSettei), false);
    pagNVImport->setTabVisible(pagNVImport->indexOf(tabSimpleSetup), true);
    pagNVImport->setCurrentWidget(tabSimpleSetup);
    for (QWidget* w : {static_cast<QWidget*>(LblLatestDateTimeCHAN), static_cast<QWidget*>(edtLatestDateCHAN),
                       static_cast<QWidget*>(edtLatestTimeCHAN)})
        w->setVisible(false);
    lblSimpleSetupOutline->setText(
        U("簡易セットアップとは、直近の半年分程度のデータのみを登録する作業です。フルセットアップは、とても時間がかかる"
          "作業ですので、とりあえず早く使いたい場合や、Hooflineの機能を一通り試してみたい場合に、最初のデータ登録として"
          "ご利用ください。\n\n簡易セットアップの後は、直近の出馬表・オッズ・投票・騎手・調教師・血統の機能をお使いいた"
          "だけ"
          "ます。半年より前の成績や戦歴は登録されないため、検索の結果は限られます。\n\n登録中は常駐型のウイルスチェック"
          "ソフトを止めると、時間を短くできることがあります。"));
    rbtSetup->setChecked(true);
    // Set in the edit only; a later ShowLatestTime, as in ExecuteImport, would replace it. The
    // time edit keeps its content.
    SetDigits(edtLatestDate, HalfYearAgoDateText());
}

void TfrmNVLink::PrepareFullSetup()
{
    pagNVImport->setTabVisible(pagNVImport->indexOf(tabSettei), false);
    pagNVImport->setTabVisible(pagNVImport->indexOf(tabFullSetup), true);
    pagNVImport->setCurrentWidget(tabFullSetup);
    for (QWidget* w : {static_cast<QWidget*>(LblLatestDateTimeCHAN), static_cast<QWidget*>(edtLatestDateCHAN),
                       static_cast<QWidget*>(edtLatestTimeCHAN)})
        w->setVisible(false);
    // QLabel detects the markup and renders rich text, so line breaks need tags here, whereas the
    // plain text of the simple setup uses newlines.
    lblFullSetupOutline->setText(U(
        "<b>"
        "セットアップとは、地方競馬DATAから過去のデータを自動的に一括して取得し、Hoofline内に登録する作業のことです。"
        "</"
        "b><br><br>データの量が膨大なため、登録には長い時間がかかります。詳しくはヘルプとサポートページをご覧ください。"
        "<br><br>登録中はセキュリティソフトを止めると、20～50パーセントほど時間を短くできることがあります。"));
    rbtSetup->setChecked(true);
    // Shown by the mask as 2005/01/01 and read back by Digits as "20050101".
    SetDigits(edtLatestDate, "20050101");
}

int TfrmNVLink::GetFukuBitmap(std::string_view silksText, std::string& path)
{
    try {
        // The control is requested through a callback, so no gateway is built unless
        // GetNVFukuBitmap asks for it. The returned pointer belongs to the gateway's import and
        // must not be kept.
        return GetNVFukuBitmap(silksText, path, []() -> INVLink* {
            TfrmNVLink* g = Gateway();
            return g && g->Import() ? &g->Import()->Link() : nullptr;
        });
    } catch (const std::exception&) {
        ShowErrorBox(U("地方服色データ取得エラー"));
        return -999;
    }
}

void TfrmNVLink::GetSavePath(std::string& path) const
{
    path = FImport ? FImport->GetSavePath() : std::string();
}

void TfrmNVLink::GetVersionText(std::string& text) const
{
    text = FImport ? FImport->GetVersionText() : std::string();
}

// Without an import the text is empty; the first test then gives false and keeps v[0] from being
// looked at.
bool TfrmNVLink::ShowsRakutenAccount() const
{
    std::string v;
    GetVersionText(v);
    return !v.empty() && v[0] > '2';
}

int TfrmNVLink::RakutenLogin()
{
    return FImport ? FImport->RakutenLogin() : -999;
}

int TfrmNVLink::RakutenLoginAs(const std::string& id, const std::string& password)
{
    return FImport ? FImport->RakutenLoginAs(id, password) : -999;
}

int TfrmNVLink::RakutenLogout()
{
    return FImport ? FImport->RakutenLogout() : -999;
}

int TfrmNVLink::RakutenVote(const std::string& betLines, std::int64_t& purchase, std::int32_t& purchasableCount,
                            std::int64_t& limit, std::string& text)
{
    // The outputs are cleared as well, so a caller that shows them without testing the result does
    // not show old amounts.
    if (!FImport) {
        purchase = limit = 0;
        purchasableCount = 0;
        text.clear();
        return -999;
    }
    return FImport->RakutenVote(betLines, purchase, purchasableCount, limit, text);
}

int TfrmNVLink::RakutenNyukin()
{
    return FImport ? FImport->RakutenNyukin() : -999;
}
