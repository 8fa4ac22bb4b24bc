#include "frame/FormMain.h"

#include <exception>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <QScreen>

#include "frame/ClassConfig.h"
#include "frame/ClassDownload.h"
#include "frame/ClassErrorLog.h"
#include "frame/FormProgress.h"
#include "frame/UnitMainStartup.h"
#include "platform/DataServiceFactory.h"
#include "platform/EventPump.h"
#include "platform/MessageBoxes.h"
#include "platform/SecretStore.h"
#include "search/ClassComboMaster.h"
#include "store/ClassReadStructure.h"

TfrmMain* frmMain = nullptr;

namespace {

const char* const MainArea = "メイン処理";

TfrmMain::TConfigFactory& ConfigFactory()
{
    static TfrmMain::TConfigFactory factory;
    return factory;
}

TfrmMain::TBaseURLFetcher& BaseURLFetcher()
{
    static TfrmMain::TBaseURLFetcher fetcher;
    return fetcher;
}

// Frees a global object, emptying the global first so nobody reaches a freed object.
template <class T> void FreeGlobal(T*& global)
{
    T* object = global;
    global = nullptr;
    delete object;
}

// Reports an exception of start-up or close: to the log while it exists, else (start-up
// before the log is made) in a box of its own.
void ReportException(const std::exception_ptr& error, const char* process, bool boxWithoutLog)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (ErrorLog)
            ErrorLog->WriteException(e, process, MainArea);
        else if (boxWithoutLog)
            ShowErrorBox(QString::fromUtf8(MainArea) + QStringLiteral("で予期しないエラーが発生しました。\n") +
                         QString::fromUtf8(e.what()));
    } catch (...) {
        if (ErrorLog)
            ErrorLog->WriteUnknownException(process, MainArea);
        else if (boxWithoutLog)
            ShowErrorBox(QString::fromUtf8(MainArea) + QStringLiteral("で予期しないエラーが発生しました。"));
    }
}

} // namespace

void TfrmMain::SetConfigFactory(TConfigFactory factory)
{
    ConfigFactory() = std::move(factory);
}

void TfrmMain::SetBaseURLFetcher(TBaseURLFetcher fetcher)
{
    BaseURLFetcher() = std::move(fetcher);
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    // Start-up code reaches the main window through the global while it runs.
    if (!frmMain) frmMain = this;
    BuildWindow();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    delete ReadStructure;
    // The progress dialog is our child; its global must not outlive it.
    if (frmProgress && frmProgress->parentWidget() == this) frmProgress = nullptr;
    if (frmMain == this) frmMain = nullptr;
}

QColor TfrmMain::BackgroundColour()
{
    return QColor(51, 51, 102);
}

void TfrmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Hoofline"));
    resize(1016, 745);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    mnuWindow = menuBar()->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::FillWindowMenu);
}

void TfrmMain::FillWindowMenu()
{
    for (QAction* item : FChildItems) {
        mnuWindow->removeAction(item);
        item->deleteLater();
    }
    FChildItems.clear();
    const QList<QMdiSubWindow*> children = mdiArea->subWindowList();
    if (children.isEmpty()) return;
    if (!mnuWindow->actions().isEmpty()) FChildItems.append(mnuWindow->addSeparator());
    int number = 0;
    for (QMdiSubWindow* child : children) {
        ++number;
        QString caption = child->windowTitle();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = mnuWindow->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption) : caption);
        item->setCheckable(true);
        item->setChecked(child == mdiArea->activeSubWindow());
        connect(item, &QAction::triggered, mdiArea, [this, child] { mdiArea->setActiveSubWindow(child); });
        FChildItems.append(item);
    }
}

void TfrmMain::FormCreate()
{
    try {
        FreeGlobal(Config);
        Config = ConfigFactory() ? ConfigFactory()().release() : new TConfig();
        Config->LoadConfig();

        FreeGlobal(ErrorLog);
        ErrorLog = new TErrorLog();
        ErrorLog->SetShowMessage(false);
        // Without a keyring the account secrets end with the run; say so when an
        // account is in use.
        if (const std::string notice = Config->SecretStore().Notice(); !notice.empty()) {
            ErrorLog->WriteTagged("TfrmMain.FormCreate", notice);
            if (!Config->IpatInetId.empty() || !Config->RakutenId.empty())
                ShowInformationBox(QString::fromStdString(notice), this);
        }

        CheckJVLinkInstalled();
        CheckNVLinkInstalled();

        if (!StartupCut()) {
            frmProgress = new TfrmProgress(this);

            ReadStructure = new TReadStructure();
            ReadStructure->SetRunHooks(MakeRunHooks());
            OpenIndexFiles();

            FreeGlobal(Download);
            Download = new TDownload();

            UmaSignList.clear();
            InitSelectUmaSign(UmaSignList);

            MakeStartupFolders();

            ProcessMessages();
            GetBaseURL();

            FreeGlobal(ComboMaster);
            ComboMaster = new TComboMaster();
        }
    } catch (...) {
        ReportException(std::current_exception(), "TfrmMain.FormCreate", true);
    }

    mdiArea->setBackground(BackgroundColour());
    ProcessMessages();
}

void TfrmMain::CheckJVLinkInstalled()
{
    try {
        Config->JVLinkInstalled = DataServiceFactory::IsPresent(TFeedService::JV);
    } catch (...) {
        Config->JVLinkInstalled = false;
    }
}

void TfrmMain::CheckNVLinkInstalled()
{
    try {
        Config->NVLinkInstalled = DataServiceFactory::IsPresent(TFeedService::NV);
    } catch (...) {
        Config->NVLinkInstalled = false;
    }
}

void TfrmMain::GetBaseURL()
{
    BaseURL = DefaultBaseURL;
    if (BaseURLFetcher()) BaseURL = BaseURLFetcher()();
}

void TfrmMain::OpenIndexFiles()
{
    // A file that fails to open stays closed; its reads fail later in their own way.
    ReadStructure->OpenIndexFiles();
}

void TfrmMain::CloseIndexFiles()
{
    ReadStructure->CloseIndexFiles();
}

void TfrmMain::FormShow()
{
    if (FShown || FClosed) return;
    FShown = true;
    if (!Config) return;
    Config->JVMaintenance = false;
    RestoreGeometry();
}

void TfrmMain::RestoreGeometry()
{
    setWindowState(Qt::WindowNoState);
    QRect wanted(Config->FormMainLeft, Config->FormMainTop, Config->FormMainWidth, Config->FormMainHeight);
    // A damaged setting or a screen that has gone must not hide the window.
    if (wanted.width() < 100 || wanted.height() < 100) wanted.setSize(QSize(662, 479));
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    if (!onScreen && QGuiApplication::primaryScreen())
        wanted.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    move(wanted.topLeft());
    resize(wanted.size());
    if (Config->FormMainMaximize) setWindowState(Qt::WindowMaximized);
}

void TfrmMain::StoreGeometry()
{
    Config->FormMainTop = pos().y();
    Config->FormMainLeft = pos().x();
    Config->FormMainWidth = width();
    Config->FormMainHeight = height();
    Config->FormMainMaximize = isMaximized();
}

void TfrmMain::FormClose()
{
    if (FClosed) return;
    FClosed = true;
    // A close can come while start-up still runs: every object may be missing.
    try {
        CloseTopLevelForms();
        CloseMdiChildren();
        // Let the children finish closing and free themselves.
        ProcessMessages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (ReadStructure) CloseIndexFiles();

        if (Config) {
            StoreGeometry();
            Config->SaveConfig();
        }

        ProcessMessages();

        UmaSignList.clear();
        FreeGlobal(Download);
        TReadStructure* store = ReadStructure;
        ReadStructure = nullptr;
        delete store;
        FreeGlobal(ErrorLog);
        FreeGlobal(Config);
        FreeGlobal(frmProgress);
        FreeGlobal(ComboMaster);
    } catch (...) {
        // Once the log is gone there is nobody to tell.
        ReportException(std::current_exception(), "TfrmMain.FormClose", false);
    }
}

void TfrmMain::CloseTopLevelForms()
{
    static const char* const names[] = {"frmSankuSearch", "frmRaceSearch", "frmRaceResultSearch", "frmShowCheck"};
    for (const char* name : names) {
        const QString wanted = QString::fromLatin1(name);
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->objectName() == wanted) {
                found = w;
                break;
            }
        if (!found)
            for (QMdiSubWindow* child : mdiArea->subWindowList())
                if (child->objectName() == wanted || (child->widget() && child->widget()->objectName() == wanted)) {
                    found = child;
                    break;
                }
        if (found) found->close();
    }
}

void TfrmMain::CloseMdiChildren()
{
    const QList<QMdiSubWindow*> children = mdiArea->subWindowList();
    for (QMdiSubWindow* child : children)
        child->close();
}

void TfrmMain::actTerminateExecute()
{
    FTerminateRequested = true;
    QCoreApplication::quit();
}

void TfrmMain::BringToFront()
{
    if (FClosed) return;
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    emit Closed();
}
