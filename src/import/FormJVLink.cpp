/*
 * Runs the modal import window and keeps the shared gateway object through which JV-Link is
 * reached. The window is built in code and holds little logic: settings go from the controls into
 * TJVImport when a run starts, and progress, log lines and messages come back through callbacks
 * installed by the constructor and ConnectImport. ShoriKubun lives both in FImport and in the
 * radio buttons, and the handlers here copy it between the two. FRunning, set through those
 * callbacks, blocks starting, editing settings and closing during an import. The free functions at
 * the end create, probe, show and free the gateway held in frmJVLink.
 */
#include "import/FormJVLink.h"

#include <exception>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralForms.h"
#include "import/ClassSokuho.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"
#include "services/DataServiceFactory.h"
#include "services/JVLinkControl.h"
#include "store/ClassReadStructure.h"

// Set by CreateJVLinkGateway alone and cleared by the destructor, so a window constructed
// directly, such as the probe, does not become the gateway.
TfrmJVLink* frmJVLink = nullptr;

namespace {

// The logic layer's strings are UTF-8, which is what fromStdString expects; CP932 bytes passed
// here would come out garbled.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Takes the mask separators out of an edit's text, so 12:34:56 becomes 123456. Places left blank
// are not padded: a half-filled edit gives a shorter string and an untouched one gives an empty
// string.
QString Digits(const QString& text)
{
    QString d;
    for (QChar c : text)
        if (c.isDigit()) d += c;
    return d;
}


// The setup texts are long and are set after the window's size is fixed, so they must wrap to the
// page width; without wrapping a long line would be cut off.
QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

// Null until the frame services are registered; the constructor then makes a dialog without a
// parent, and OwnerHandle returns 0.
QWidget* MainWidget()
{
    return GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr;
}

// winId() makes Qt create a native handle for the main window if it has none yet, so this call is
// not a mere read.
std::intptr_t OwnerHandle()
{
    QWidget* main = MainWidget();
    return main ? static_cast<std::intptr_t>(main->winId()) : 0;
}

} // namespace

// The order matters: BuildWindow creates the controls, then FImport is created, then the callbacks
// that write to those controls are connected, and only then is the first state shown. The window
// flags give a title bar without a close button, leaving btnClose and Escape as the ways out.
TfrmJVLink::TfrmJVLink(QWidget* owner, TReadStructure* readStructure, const TJVImport::TLinkCreator& createLink)
    : QDialog(owner ? owner : MainWidget(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmJVLink");
    setWindowTitle(QString::fromUtf8(TJVImport::Caption));
    setModal(true);
    BuildWindow();

    // A caller may pass its own read layer and link creator; the shared read layer and the
    // factory's control are only the defaults.
    if (!readStructure) readStructure = GetReadStructure();
    const TJVImport::TLinkCreator creator = createLink ? createLink : [] { return DataServiceFactory::CreateJVLink(); };
    // The control takes the main window as its owner only from version "0200" on; the
    // handle is asked lazily so that a hidden window is not made native for nothing.
    FImport = std::make_unique<TJVImport>(readStructure, creator, OwnerHandle());
    FImport->SetYield(MakeYieldHook());
    FImport->SetLogSink([this](const std::string& line) { AddLog(line); });
    ConnectImport();
    // These two handlers are set on the classes, not on FImport, and so outlive this window. They
    // therefore capture nothing and show their boxes without a parent; capturing this would leave
    // a dangling pointer once the window is freed.
    TJVTables::SetMessageBoxHandler([](const std::string& text) { ShowWarningBox(Q(text)); });
    TSokuho::SetMessageBoxHandler([](const std::string& text) { ShowWarningBox(Q(text)); });

    ShowLatestTime();
    // Empties the log after the import object is set up, so lines the log sink received up to here
    // are not shown.
    memLog->clear();
    SetPanel(0, "JV-Link : " + Q(FImport->GetVersionText()));
    SetPanel(1, QString());
    SetPanel(2, QString());
    // ShoriKubun must be set before ShowShoriKubun, which checks the matching radio button. From
    // then on the exclusive group has a checked button, so checkedId() does not return -1.
    FImport->ShoriKubun = 0;
    ShowShoriKubun();
    pagJVImport->setCurrentWidget(tabLog);
    InitTorokuTaisho();
    // SetRunning leaves this button alone; it is switched by the StopEnabled callback, so it has
    // to start disabled here.
    btnStop->setEnabled(false);
    // Hides only the tab headers; the pages stay in the tab widget, so indexOf still finds them
    // when PrepareSimpleSetup or PrepareFullSetup shows one.
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabSimpleSetup), false);
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabFullSetup), false);
}

TfrmJVLink::~TfrmJVLink()
{
    // FImport holds callbacks that capture this and write to the controls. It is released here,
    // while the child widgets still exist; they are deleted later, by the QWidget base destructor.
    try {
        FImport.reset();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.FormDestroy", "インポート処理");
    }
    // The comparison keeps a temporary window, such as the one in ProbeJVLinkGateway, from
    // clearing the pointer to the real gateway. It also clears the pointer when a parent widget
    // deletes the gateway, so FreeJVLinkGateway does not delete it twice.
    if (frmJVLink == this) frmJVLink = nullptr;
}

// The pages are built before the connect calls at the end, because btnCheckAll, btnClearAll and
// FShoriKubunButtons are created in BuildSetteiPage and would be uninitialised pointers until
// then.
void TfrmJVLink::BuildWindow()
{
    auto* kubunRow = new QHBoxLayout;
    kubunRow->addWidget(new QLabel(QString::fromUtf8("処理区分："), this));
    txtShoriKubun = new QLabel(this);
    txtShoriKubun->setObjectName("txtShoriKubun");
    kubunRow->addWidget(txtShoriKubun);
    kubunRow->addStretch();

    pagJVImport = new QTabWidget(this);
    pagJVImport->setObjectName("pagJVImport");
    BuildLogPage();
    BuildSetteiPage();
    BuildSetupPages();

    btnExecDownload = new QPushButton(QString::fromUtf8("開始"), this);
    btnExecDownload->setObjectName("btnExecDownload");
    btnStop = new QPushButton(QString::fromUtf8("中止"), this);
    btnStop->setObjectName("btnStop");
    btnClose = new QPushButton(QString::fromUtf8("閉じる"), this);
    btnClose->setObjectName("btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnExecDownload, btnStop, btnClose}) {
        // Push buttons in a QDialog are auto-default, so Enter pressed in another control could
        // click one. Turning this off keeps Enter in a date edit from starting an import or
        // closing the window.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    staBar = new QStatusBar(this);
    staBar->setObjectName("staBar");
    staBar->setSizeGripEnabled(false);
    const int widths[3] = {110, 250, 290};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(staBar);
        FPanels[i]->setFixedWidth(widths[i]);
        staBar->addWidget(FPanels[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kubunRow);
    layout->addWidget(pagJVImport, 1);
    layout->addLayout(buttons);
    layout->addWidget(staBar);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(Scaled(679), ScaledHeight(581));
    // Grown where the fonts in use need more than the designed size, so nothing is cut.
    setFixedSize(size().expandedTo(minimumSizeHint()));

    connect(btnExecDownload, &QPushButton::clicked, this, &TfrmJVLink::btnExecDownloadClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmJVLink::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmJVLink::btnCloseClick);
    connect(btnCheckAll, &QPushButton::clicked, this, &TfrmJVLink::btnCheckAllClick);
    connect(btnClearAll, &QPushButton::clicked, this, &TfrmJVLink::btnClearAllClick);
    // idClicked is emitted for user clicks only, not for setChecked, so ShowShoriKubun can check a
    // button without calling this handler again.
    connect(FShoriKubunButtons, &QButtonGroup::idClicked, this, [this](int) { rgrShoriKubunClick(); });
}

void TfrmJVLink::BuildLogPage()
{
    // Created without a parent because addTab at the end gives the page to the tab widget, which
    // then owns it. The other pages are built the same way.
    tabLog = new QWidget;
    tabLog->setObjectName("tabLog");
    memLog = new QPlainTextEdit(tabLog);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    for (QLabel* l : {txtTotalReadCount, txtReadingCount}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        l->setFrameShape(QFrame::StyledPanel);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("ダウンロード"), tabLog), 0, 0);
    grid->addWidget(barDL, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("読込処理"), tabLog), 1, 0);
    grid->addWidget(barRead, 1, 1);
    auto* counts = new QHBoxLayout;
    counts->addStretch();
    counts->addWidget(new QLabel(QString::fromUtf8("読込済件数"), tabLog));
    counts->addWidget(txtTotalReadCount);
    counts->addWidget(new QLabel(QString::fromUtf8("処理中件数"), tabLog));
    counts->addWidget(txtReadingCount);

    auto* layout = new QVBoxLayout(tabLog);
    layout->addWidget(memLog, 1);
    layout->addLayout(grid);
    layout->addLayout(counts);
    pagJVImport->addTab(tabLog, QString::fromUtf8("登録経過"));
}

void TfrmJVLink::BuildSetteiPage()
{
    tabSettei = new QWidget;
    tabSettei->setObjectName("tabSettei");
    edtLatestDate = new QLineEdit(tabSettei);
    edtLatestDate->setObjectName("edtLatestDate");
    // The mask supplies the slashes and accepts only digits between them; the part after the
    // semicolon is the character drawn for an empty place. TakeSettings removes the slashes again.
    edtLatestDate->setInputMask("9999/99/99;_");
    edtLatestTime = new QLineEdit(tabSettei);
    edtLatestTime->setObjectName("edtLatestTime");
    edtLatestTime->setInputMask("99:99:99;_");
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QString::fromUtf8("前回最終データの日時："), tabSettei));
    timeRow->addWidget(edtLatestDate);
    timeRow->addWidget(edtLatestTime);
    timeRow->addStretch();

    chkMakeFile = new QCheckBox(QString::fromUtf8("コンボボックス表示用のテキストファイルを再作成する"), tabSettei);
    chkMakeFile->setObjectName("chkMakeFile");
    chkMakeFile->setChecked(true);

    rgrShoriKubun = new QGroupBox(QString::fromUtf8("登録データタイプ"), tabSettei);
    rgrShoriKubun->setObjectName("rgrShoriKubun");
    FShoriKubunButtons = new QButtonGroup(this);
    auto* kubunLayout = new QGridLayout(rgrShoriKubun);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(TJVImport::ShoriKubunText(i)), rgrShoriKubun);
        b->setObjectName(QString("rgrShoriKubun%1").arg(i));
        // The button id is the ShoriKubun value itself, 0 to 2, so checkedId() and button()
        // convert between the two without a table.
        FShoriKubunButtons->addButton(b, i);
        kubunLayout->addWidget(b, 0, i);
    }

    auto* target = new QGroupBox(QString::fromUtf8("登録対象データの指定"), tabSettei);
    lstTorokuTaisho = new QListWidget(target);
    lstTorokuTaisho->setObjectName("lstTorokuTaisho");
    // Row i of the list stands for FImport->Toroku[i]. InitTorokuTaisho and TakeSettings rely on
    // this, so the rows must not be sorted or filtered.
    for (const char* caption : TJVImport::TorokuCaptions) {
        auto* item = new QListWidgetItem(QString::fromUtf8(caption), lstTorokuTaisho);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Needed even for an empty box: Qt draws no check box for an item that has no check state,
        // whatever its flags say.
        item->setCheckState(Qt::Unchecked);
    }
    btnCheckAll = new QPushButton(QString::fromUtf8("全指定"), target);
    btnCheckAll->setObjectName("btnCheckAll");
    btnClearAll = new QPushButton(QString::fromUtf8("全解除"), target);
    btnClearAll->setObjectName("btnClearAll");
    auto* targetButtons = new QVBoxLayout;
    targetButtons->addWidget(btnCheckAll);
    targetButtons->addWidget(btnClearAll);
    targetButtons->addStretch();
    auto* targetLayout = new QHBoxLayout(target);
    targetLayout->addWidget(lstTorokuTaisho, 1);
    targetLayout->addLayout(targetButtons);

    auto* layout = new QVBoxLayout(tabSettei);
    layout->addLayout(timeRow);
    layout->addWidget(chkMakeFile);
    layout->addWidget(rgrShoriKubun);
    layout->addWidget(target, 1);
    pagJVImport->addTab(tabSettei, QString::fromUtf8("登録詳細設定"));
}

// Builds both setup pages without their texts, which PrepareSimpleSetup and PrepareFullSetup fill
// in when a setup is asked for.
void TfrmJVLink::BuildSetupPages()
{
    tabSimpleSetup = new QWidget;
    tabSimpleSetup->setObjectName("tabSimpleSetup");
    lblSimpleSetupOutlineTop = WrappedLabel(QString(), tabSimpleSetup);
    lblSimpleSetupOutlineTop->setObjectName("lblSimpleSetupOutlineTop");
    grdSimpleSetupOutline = new TAdvStringGrid(tabSimpleSetup);
    grdSimpleSetupOutline->setObjectName("grdSimpleSetupOutline");
    grdSimpleSetupOutline->SetColCount(2);
    grdSimpleSetupOutline->SetRowCount(5);
    // No header row: row 0 is an ordinary cell row that carries the heading, and rows 1 to 4 carry
    // the items.
    grdSimpleSetupOutline->SetFixedRows(0);
    grdSimpleSetupOutline->SetSortOnHeaderClick(false);
    grdSimpleSetupOutline->SetHtmlCells(true);
    // The second column takes what the box has left, so the two stand side by side.
    grdSimpleSetupOutline->horizontalHeader()->setStretchLastSection(true);
    grdSimpleSetupOutline->setShowGrid(false);
    // Read as text: no cell is shown selected; the keyboard scrolls what the box cuts off.
    grdSimpleSetupOutline->setSelectionMode(QAbstractItemView::NoSelection);
    lblSimpleSetupOutlineBottom = WrappedLabel(QString(), tabSimpleSetup);
    lblSimpleSetupOutlineBottom->setObjectName("lblSimpleSetupOutlineBottom");
    auto* simple = new QVBoxLayout(tabSimpleSetup);
    simple->addWidget(lblSimpleSetupOutlineTop);
    simple->addWidget(grdSimpleSetupOutline, 1);
    simple->addWidget(lblSimpleSetupOutlineBottom);
    pagJVImport->addTab(tabSimpleSetup, QString::fromUtf8("簡易セットアップ"));

    tabFullSetup = new QWidget;
    tabFullSetup->setObjectName("tabFullSetup");
    lblFullSetupOutlineTop = WrappedLabel(QString(), tabFullSetup);
    lblFullSetupOutlineTop->setObjectName("lblFullSetupOutlineTop");
    QFont bold = lblFullSetupOutlineTop->font();
    bold.setBold(true);
    lblFullSetupOutlineTop->setFont(bold);
    lblFullSetupOutlineBottom = WrappedLabel(QString(), tabFullSetup);
    lblFullSetupOutlineBottom->setObjectName("lblFullSetupOutlineBottom");
    auto* full = new QVBoxLayout(tabFullSetup);
    full->addWidget(lblFullSetupOutlineTop);
    full->addWidget(lblFullSetupOutlineBottom, 1);
    pagJVImport->addTab(tabFullSetup, QString::fromUtf8("フルセットアップ"));
}

// Gives TJVImport its whole view as callbacks, so the logic needs no knowledge of the widgets. All
// but Busy capture this; that is sound only because the window owns FImport and releases it before
// the controls go. Running and StopEnabled are separate, so the logic can disable btnStop while
// the rest of the window is still locked.
void TfrmJVLink::ConnectImport()
{
    TJVImportView v;
    v.Status = [this](int panel, const std::string& text) { SetPanel(panel, Q(text)); };
    v.Download = [this](std::int64_t max, std::int64_t pos) { SetProgressBar(barDL, max, pos); };
    v.Read = [this](std::int64_t max, std::int64_t pos) { SetProgressBar(barRead, max, pos); };
    v.TotalCount = [this](const std::string& text) { txtTotalReadCount->setText(Q(text)); };
    v.ReadingCount = [this](const std::string& text) { txtReadingCount->setText(Q(text)); };
    v.Running = [this](bool running) { SetRunning(running); };
    v.StopEnabled = [this](bool enabled) { btnStop->setEnabled(enabled); };
    v.ShowLog = [this] { pagJVImport->setCurrentWidget(tabLog); };
    v.Busy = [](bool busy) { SetScreenCursor(busy ? TScreenCursor::crHourGlass : TScreenCursor::crDefault); };
    v.Warning = [this](const std::string& text) { ShowWarningBox(Q(text), this); };
    v.Information = [this](const std::string& text) { ShowInformationBox(Q(text), this); };
    v.Error = [this](const std::string& text) { ShowErrorBox(Q(text), this); };
    FImport->SetView(v);
}

// Reads the tool tip rather than the label's text, so it depends on SetPanelText storing the
// panel's text there. A number outside 0 to 2 gives an empty string.
QString TfrmJVLink::PanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? FPanels[panel]->toolTip() : QString();
}

void TfrmJVLink::SetPanel(int panel, const QString& text)
{
    if (panel >= 0 && panel < 3) SetPanelText(FPanels[panel], text);
}

void TfrmJVLink::AddLog(const std::string& line)
{
    memLog->appendPlainText(Q(line));
}

// FImport refreshes its values first and the edits are then overwritten with them, so whatever the
// user typed there is lost.
void TfrmJVLink::ShowLatestTime()
{
    FImport->ShowLatestTime();
    edtLatestDate->setText(Q(FImport->LatestDate));
    edtLatestTime->setText(Q(FImport->LatestTime));
}

void TfrmJVLink::ShowShoriKubun()
{
    // button() returns null for a value without a radio button; the old button then stays checked
    // while the label still changes.
    if (QAbstractButton* b = FShoriKubunButtons->button(FImport->ShoriKubun)) b->setChecked(true);
    txtShoriKubun->setText(QString::fromUtf8(TJVImport::ShoriKubunText(FImport->ShoriKubun)));
}

// FImport decides the default ticks; the list only mirrors them, replacing what the user had
// ticked.
void TfrmJVLink::InitTorokuTaisho()
{
    FImport->InitTorokuTaisho();
    for (int i = 0; i < lstTorokuTaisho->count(); ++i)
        lstTorokuTaisho->item(i)->setCheckState(FImport->Toroku[static_cast<std::size_t>(i)] ? Qt::Checked
                                                                                             : Qt::Unchecked);
}

// The controls have the last word: this overwrites the values in FImport, so a change made there
// directly must also be shown in its control or it is lost at the start of a run. It must come
// before ExecDownload, as ticks, dates and the file option are not passed on when they are edited.
void TfrmJVLink::TakeSettings()
{
    for (int i = 0; i < lstTorokuTaisho->count() && i < TJVImport::TorokuCount; ++i)
        FImport->Toroku[static_cast<std::size_t>(i)] = lstTorokuTaisho->item(i)->checkState() == Qt::Checked;
    FImport->MakeFile = chkMakeFile->isChecked();
    FImport->LatestDate = Digits(edtLatestDate->text()).toStdString();
    FImport->LatestTime = Digits(edtLatestTime->text()).toStdString();
    FImport->ShoriKubun = FShoriKubunButtons->checkedId();
}

bool TfrmJVLink::IsSetupMode() const
{
    return FImport->IsSetupMode();
}

// Called from the Running callback, and from btnExecDownloadClick after an exception. The settings
// page is locked as well, so its controls cannot drift from the values the run was started with.
void TfrmJVLink::SetRunning(bool running)
{
    FRunning = running;
    btnExecDownload->setEnabled(!running);
    btnClose->setEnabled(!running);
    pagJVImport->setTabEnabled(pagJVImport->indexOf(tabSettei), !running);
    tabSettei->setEnabled(!running);
}

void TfrmJVLink::btnExecDownloadClick()
{
    // Keeps a second run from starting if a click arrives while ExecDownload is still working
    // further up the call stack.
    if (FRunning) return;
    try {
        TakeSettings();
        FImport->ExecDownload();
    } catch (const std::exception& e) {
        // An exception must not leave a Qt slot. The run may have ended before reporting
        // Running(false), so the window is unlocked here; otherwise it could no longer be closed.
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.btnExecDownloadClick", "インポート処理");
        SetRunning(false);
    }
    // Reached after success and failure alike, so the edits show the time FImport now holds
    // instead of the text typed before the run.
    ShowLatestTime();
}

void TfrmJVLink::btnStopClick()
{
    // Only passes the request on. The window stays locked until the import reports through the
    // Running callback that it has ended.
    FImport->Stop();
}

void TfrmJVLink::btnCloseClick()
{
    // Goes through closeEvent, so the check for a running import and the reset of ShoriKubun apply
    // here too.
    close();
}

// Passes the choice on at once, unlike the ticks and dates, so FImport and the label above the
// tabs follow the click before a run starts.
void TfrmJVLink::rgrShoriKubunClick()
{
    FImport->ShoriKubun = FShoriKubunButtons->checkedId();
    ShowShoriKubun();
}

// Changes the list only; FImport->Toroku receives the ticks in TakeSettings.
void TfrmJVLink::btnCheckAllClick()
{
    for (int i = 0; i < lstTorokuTaisho->count(); ++i)
        lstTorokuTaisho->item(i)->setCheckState(Qt::Checked);
}

void TfrmJVLink::btnClearAllClick()
{
    for (int i = 0; i < lstTorokuTaisho->count(); ++i)
        lstTorokuTaisho->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmJVLink::reject()
{
    // Escape must not close the window under a running import.
    if (!FRunning) QDialog::reject();
}

void TfrmJVLink::closeEvent(QCloseEvent* event)
{
    if (FRunning) {
        event->ignore();
        return;
    }
    // Goes back to the constructor's starting value, so a type chosen for this showing does not
    // stay in a gateway that lives on.
    FImport->ShoriKubun = 0;
    ShowShoriKubun();
    // For a visible dialog the base class calls reject(), which hides it and ends the exec() in
    // ExecuteJVLinkImport.
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Gateway services

int TfrmJVLink::ImportJVRTData(const std::string& dataSpec, const std::string& key)
{
    return FImport->ImportJVRTData(dataSpec, key);
}

int TfrmJVLink::GetSokuhoKaisaiInfo(const std::string& raceDate)
{
    return FImport->GetSokuhoKaisaiInfo(raceDate);
}

int TfrmJVLink::PlayRacingViewer(const std::string& courseCode, int raceNum, int kind, const std::string& raceDate)
{
    return FImport->PlayRacingViewer(courseCode, raceNum, kind, raceDate);
}

bool TfrmJVLink::CheckRacingViewer(const std::string& courseCode, int raceNum, const std::string& raceDate)
{
    return FImport->CheckRacingViewer(courseCode, raceNum, raceDate);
}

// Replaces the settings tab with the explanation page, then lets FImport choose its setup values.
// The settings page is hidden but not out of use: TakeSettings still reads its controls at the
// start. No method shows that tab again, so the change lasts as long as the window object.
void TfrmJVLink::PrepareSimpleSetup()
{
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabSettei), false);
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabSimpleSetup), true);
    pagJVImport->setCurrentWidget(tabSimpleSetup);
    // Design pixels, drawn in the scale of the font in use; the second column (250) takes
    // the rest of the box.
    grdSimpleSetupOutline->SetColWidths(0, 400);
    grdSimpleSetupOutline->SetRowHeights(0, 25);
    for (int r = 1; r <= 4; ++r)
        grdSimpleSetupOutline->SetRowHeights(r, 18);
    lblSimpleSetupOutlineTop->setText(
        QString::fromUtf8("簡易セットアップとは、直近の半年分程度のデータのみを登録する作業です。フルセットアップは、と"
                          "ても時間がかかる作業"
                          "ですので、とりあえず早く使いたい場合や、Hooflineの機能を一通り試してみたい場合に、最初のデー"
                          "タ登録としてご利用くだ"
                          "さい。環境にもよりますが、Pentium1GHz程度のマシンで30分～3時間ほどかかります。\r\n\r\n"));
    // Seven of the ten cells are listed; column 1 stays empty in rows 0, 3 and 4. Rows must stay
    // below the 5 and columns below the 2 set in BuildSetupPages.
    static const struct
    {
        int Col, Row;
        const char* Html;
    } cells[] = {
        {0, 0, "<font size=10><b>　～　簡易セットアップを行うと以下のデータが登録されます　～</b></font>"},
        {0, 1, "<font color=\"#008000\">　　◆全競走馬データ(過去の戦歴は登録した成績の半年分のみ)</font>"},
        {1, 1, "<font color=\"#008000\">　　◆過去半年分の成績・票数データ</font>"},
        {0, 2, "<font color=\"#008000\">　　◆全騎手・調教師・馬主・生産者データ</font>"},
        {1, 2, "<font color=\"#008000\">　　◆全血統データ</font>"},
        {0, 3, "<font color=\"#008000\">　　◆過去半年分の出馬表データ(出走馬の戦歴は過去半年以内のみ)</font>"},
        {0, 4, "<font color=\"#008000\">　　◆その他直近の特別登録データ、スケジュールデータ</font>"},
    };
    for (const auto& c : cells)
        grdSimpleSetupOutline->SetCells(c.Col, c.Row,
                                        QStringLiteral("<body>%1</body>").arg(QString::fromUtf8(c.Html)));
    lblSimpleSetupOutlineBottom->setText(QString::fromUtf8(
        "簡易セットアップの後は、直近の出馬表・予想・オッズ・投票、騎手・調教師・血統の情報をお使いいただけます。\r\n\r"
        "\n"
        "半年より前の成績や過去の戦歴は登録されませんので、検索や集計はその範囲に限られます。\r\n\r\n"
        "登録の間、常駐しているウイルスチェックソフトを停止すると、時間を短縮できる場合があります。"));
    FImport->PrepareSimpleSetup();
    // ShoriKubun and the date chosen by FImport are copied into the controls because TakeSettings
    // reads them back from there; without this the run would start with the earlier type and date.
    ShowShoriKubun();
    edtLatestDate->setText(Q(FImport->LatestDate));
}

// Works like PrepareSimpleSetup with its own page and FImport's full-setup values, and needs the
// same copying into the controls at the end.
void TfrmJVLink::PrepareFullSetup()
{
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabSettei), false);
    pagJVImport->setTabVisible(pagJVImport->indexOf(tabFullSetup), true);
    pagJVImport->setCurrentWidget(tabFullSetup);
    lblFullSetupOutlineTop->setText(QString::fromUtf8(
        "セットアップとは、JRA-VAN Data Lab.から過去のデータを自動的に一括して取得し、Hoofline内に登録す"
        "る作業のことです。"));
    lblFullSetupOutlineBottom->setText(QString::fromUtf8(
        "登録するデータの量は膨大で、登録にはとても長い時間がかかります。\r\n\r\n"
        "詳しい手順はヘルプとサポートページをご覧ください。\r\n\r\n"
        "登録の間、セキュリティソフトを停止すると、20～50パーセントほど時間を節約できる場合があります。"));
    FImport->PrepareFullSetup();
    ShowShoriKubun();
    edtLatestDate->setText(Q(FImport->LatestDate));
}

int TfrmJVLink::GetFukuBitmap(std::string_view silksText, std::string& path)
{
    // The first lambda runs only if GetJVFukuBitmap asks for the control. A gateway created that
    // way stays in frmJVLink for later callers until FreeJVLinkGateway. HasLink() is checked
    // before Link() is used, and null tells the caller that there is no control.
    return GetJVFukuBitmap(
        silksText, path,
        []() -> IJVLink* {
            TfrmJVLink* gateway = frmJVLink ? frmJVLink : CreateJVLinkGateway(nullptr);
            return gateway && gateway->Import().HasLink() ? &gateway->Import().Link() : nullptr;
        },
        [](const std::string& text) { ShowErrorBox(Q(text)); });
}

// ---------------------------------------------------------------------------------------
// Lifetime

TfrmJVLink* CreateJVLinkGateway(QWidget* owner)
{
    // The owner counts only when the gateway is created; an existing one keeps its parent and its
    // state.
    if (!frmJVLink) frmJVLink = new TfrmJVLink(owner);
    return frmJVLink;
}

// May be called when no gateway exists, since deleting null does nothing. Pointers to the gateway
// kept elsewhere are invalid afterwards.
void FreeJVLinkGateway()
{
    delete frmJVLink;
    frmJVLink = nullptr;
}

int ProbeJVLinkGateway(QWidget* owner)
{
    // A local object, separate from frmJVLink, so an existing gateway is left as it is. The state
    // is read before the destructor releases the control.
    TfrmJVLink probe(owner);
    return probe.GetState();
}

void ExecuteJVLinkImport(QWidget* owner)
{
    TfrmJVLink* gateway = CreateJVLinkGateway(owner);
    // Blocks until the window closes. A gateway that already existed is the one shown, including
    // any setup prepared on it, and it is freed below too; later users have to call
    // CreateJVLinkGateway again.
    gateway->exec();
    FreeJVLinkGateway();
}
