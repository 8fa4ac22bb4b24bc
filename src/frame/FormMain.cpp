#include "frame/FormMain.h"

#include <exception>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "frame/ClassErrorLog.h"
#include "frame/FormProgress.h"
#include "frame/UnitMainStartup.h"
#include "platform/EventPump.h"
#include "platform/MessageBoxes.h"

TfrmMain* frmMain = nullptr;

namespace {

const char* const MainArea = "メイン処理";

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

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    // Start-up code reaches the main window through the global while it runs.
    if (!frmMain) frmMain = this;
    BuildWindow();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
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
        delete ErrorLog;
        ErrorLog = new TErrorLog();
        ErrorLog->SetShowMessage(false);

        if (!StartupCut()) {
            frmProgress = new TfrmProgress(this);

            UmaSignList.clear();
            InitSelectUmaSign(UmaSignList);

            MakeStartupFolders();

            ProcessMessages();
        }
    } catch (...) {
        ReportException(std::current_exception(), "TfrmMain.FormCreate", true);
    }

    mdiArea->setBackground(BackgroundColour());
    ProcessMessages();
}

void TfrmMain::FormShow()
{
    if (FShown || FClosed) return;
    FShown = true;
}

void TfrmMain::FormClose()
{
    if (FClosed) return;
    FClosed = true;
    try {
        CloseTopLevelForms();
        CloseMdiChildren();
        // Let the children finish closing and free themselves.
        ProcessMessages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ProcessMessages();

        UmaSignList.clear();
        TErrorLog* log = ErrorLog;
        ErrorLog = nullptr;
        delete log;
        TfrmProgress* progress = frmProgress;
        frmProgress = nullptr;
        delete progress;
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
