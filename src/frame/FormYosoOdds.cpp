/*
 * Downloads prediction data into a work folder and imports it, with a log, a line count and a
 * progress bar. btnStartClick drives the run: Download fetches the file through HttpGet, then
 * TYosoOddsImport reads the folder and reports back through the hooks set in FormCreate.
 * ProcessMessages is called in between, which is how a click on Cancel gets in during the work; it
 * only sets FCancelRequested, and the steps poll that. The work folder is emptied before and after
 * each run and removed when the window closes.
 */
#include "frame/FormYosoOdds.h"

#include <filesystem>
#include <stdexcept>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralForms.h"
#include "foundation/UnitWindowWork.h"
#include "frame/ClassDownload.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"

// Set at the end of the constructor and cleared by the destructor, which a close brings about
// because of WA_DeleteOnClose.
TfrmYosoOdds* frmYosoOdds = nullptr;

namespace {

namespace fs = std::filesystem;

const char* const Caption = "編集長の予想取得[無料]";

// Calls the method by name through Qt's meta-object system, so the window's class need not be
// known here. The method must be a slot or invokable; otherwise the call does nothing. A direct
// connection runs it before this returns.
void AskForRepaint(QWidget* w)
{
    QMetaObject::invokeMethod(w, "RepaintSeisekiGrid", Qt::DirectConnection);
}

// A static inside the function is made at first use, so the hook is ready however early it is
// asked for.
TRepaintSeisekiGridHook& RepaintHook()
{
    static TRepaintSeisekiGridHook hook = AskForRepaint;
    return hook;
}

// The open window of that Name, or null.
QWidget* FindForm(const char* name)
{
    // Asked first, so the walk over the whole program's widgets, children and hidden ones
    // included, is made only for an open form.
    if (!IsFormOpen(name)) return nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String(name)) return w;
    }
    return nullptr;
}

// Config.InstallFolder, or the program folder before the configuration exists.
std::string InstallFolder()
{
    return Config ? Config->InstallFolder : GetProgramFolder();
}

QWidget* MainWindow()
{
    return FindForm("frmMain");
}

} // namespace

// An empty hook brings back AskForRepaint, so btnStartClick can call the stored one without
// testing it.
void SetRepaintSeisekiGridHook(TRepaintSeisekiGridHook hook)
{
    RepaintHook() = hook ? std::move(hook) : TRepaintSeisekiGridHook(AskForRepaint);
}

TfrmYosoOdds::TfrmYosoOdds(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmYosoOdds");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(Caption));
    setFixedSize(474, 285);

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setGeometry(8, 8, 458, 150);

    auto* lblRead = new QLabel(QStringLiteral("読込処理"), this);
    lblRead->setGeometry(8, 168, 70, 18);
    prbReadProgress = new QProgressBar(this);
    prbReadProgress->setObjectName("prbReadProgress");
    prbReadProgress->setGeometry(84, 168, 382, 18);

    auto* lblCount = new QLabel(QStringLiteral("読込済件数"), this);
    lblCount->setGeometry(8, 196, 70, 20);
    txtPostCount = new QLineEdit(this);
    txtPostCount->setObjectName("txtPostCount");
    txtPostCount->setReadOnly(true);
    txtPostCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtPostCount->setGeometry(84, 196, 100, 20);

    btnStart = new QPushButton(QStringLiteral("インポート実行"), this);
    btnStart->setObjectName("btnStart");
    btnStart->setGeometry(150, 226, 100, 28);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(258, 226, 100, 28);
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(366, 226, 100, 28);

    stbStatusBar = new QStatusBar(this);
    stbStatusBar->setObjectName("stbStatusBar");
    stbStatusBar->setSizeGripEnabled(false);
    stbStatusBar->setGeometry(0, 263, 474, 22);
    const int widths[3] = {100, 372, 50};
    for (int i = 0; i < 3; ++i) {
        stbPanel[i] = new QLabel(stbStatusBar);
        stbPanel[i]->setFixedWidth(widths[i]);
        stbStatusBar->addWidget(stbPanel[i]);
    }

    // Placed by hand in design pixels: drawn in the scale of the font in use.
    ScaleDesignSizes(this, true);

    connect(btnStart, &QPushButton::clicked, this, &TfrmYosoOdds::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmYosoOdds::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYosoOdds::btnCloseClick);

    // Placed after scaling, since rect() must have its final size for the centring. Without an
    // open main window the primary screen's free area serves instead.
    if (QWidget* main = MainWindow())
        move(main->geometry().center() - rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
    frmYosoOdds = this;
}

TfrmYosoOdds::~TfrmYosoOdds()
{
    if (frmYosoOdds == this) frmYosoOdds = nullptr;
}

void TfrmYosoOdds::FormCreate()
{
    FCancelRequested = 0;
    FWorkFolder = InstallFolder() + "/TempYosoOdds";
    std::error_code ec;
    // With the error code this does not throw; a folder that already exists is no error either.
    fs::create_directories(FWorkFolder, ec);
    htpHTTP = std::make_unique<QNetworkAccessManager>();
    TYosoOddsImport::THooks hooks;
    hooks.Run.yield = [] { ProcessMessages(); };
    // The hooks hold this window's address, so FImport must not be used after the window is gone.
    hooks.Run.cancelled = [this] { return FCancelRequested == 1; };
    hooks.Run.log = [this](const std::string& line) { AddLog(line); };
    hooks.status = [this](const std::string& text) { SetStatus(text); };
    hooks.lineCount = [this](int count) { txtPostCount->setText(QString::number(count)); };
    hooks.progress = [this](int percent) {
        prbReadProgress->setValue(percent);
        // Paints at once, because a plain update would wait for the event loop while the import is
        // busy.
        prbReadProgress->repaint();
    };
    FImport = std::make_unique<TYosoOddsImport>(FWorkFolder, InstallFolder(), std::move(hooks));
}

void TfrmYosoOdds::AddLog(const std::string& line)
{
    memLog->appendPlainText(QString::fromStdString(line));
}

void TfrmYosoOdds::SetStatus(const std::string& text)
{
    stbPanel[0]->setText(QString::fromStdString(text));
}

void TfrmYosoOdds::btnStartClick()
{
    // The import writes into the store: a close meanwhile waits for its end, and the
    // user is told.
    TWindowWork work(this, QStringLiteral("予想データを取り込んでいます。取り込みが終わってから閉じます。"));
    FRunning = true;
    // Errors derived from std::exception are logged here, so the clean-up after the block runs for
    // them just as after a normal end.
    try {
        if (ErrorLog) ErrorLog->WriteTagged(Caption, "編集長の予想インポート処理開始");
        // A cancel from an earlier run leaves the flag at 1, which would stop this run at its
        // first check.
        FCancelRequested = 0;
        // Events are processed during the run, so an enabled button could start a second import
        // inside the first. Cancel stays enabled.
        btnStart->setEnabled(false);
        btnClose->setEnabled(false);
        SetScreenCursor(TScreenCursor::crHourGlass);
        txtPostCount->clear();
        // Files left over from an interrupted run would otherwise be imported along with the new
        // one.
        DeleteFolderFiles(FWorkFolder);
        prbReadProgress->setMaximum(100);
        prbReadProgress->setValue(0);
        // Both a cancel, -901, and a refused login, -900, end up here, and the importer is not
        // called.
        if (Download() != 0) {
            AddLog("*** 処理を中止しました ***");
            AddLog("");
        } else {
            ImportFiles();
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmYosoOdds.btnStartClick", Caption);
    }
    DeleteFolderFiles(FWorkFolder);
    SetStatus("");
    SetScreenCursor(TScreenCursor::crDefault);
    btnStart->setEnabled(true);
    btnClose->setEnabled(true);
    // Open windows need refreshing only if the run read lines. The results window is looked up
    // now, not earlier, because it may have been opened or closed meanwhile.
    if (LineCount() > 0) {
        if (IsFormOpen("frmDenma")) ProcessMessages();
        if (QWidget* seiseki = FindForm("frmSeiseki")) {
            RepaintHook()(seiseki);
            ProcessMessages();
        }
    }
    // Reset last, so events processed during the refresh still find the run marked as going on.
    FRunning = false;
}

// Stops nothing by itself. The flag is read by HttpGet once the fetch has returned and by the
// importer through its cancelled hook.
void TfrmYosoOdds::btnCancelClick()
{
    FCancelRequested = 1;
}

void TfrmYosoOdds::btnCloseClick()
{
    if (ErrorLog) ErrorLog->WriteTagged(Caption, "終了");
    close();
}

// Removes the work folder before the window goes. If that fails, the reason is shown and the
// window stays open, so the close can be tried again; some of the files may be gone by then. The
// next window makes the folder anew.
void TfrmYosoOdds::closeEvent(QCloseEvent* event)
{
    std::error_code ec;
    if (fs::exists(FWorkFolder, ec)) {
        fs::remove_all(FWorkFolder, ec);
        if (ec) {
            ShowErrorBox(QString::fromStdString(ec.message()), this);
            event->ignore();
            return;
        }
    }
    event->accept();
}

// Returns 0 to go on to the import, -901 after a cancel, and -900 after a 401 answer or an
// exception caught here.
int TfrmYosoOdds::Download()
{
    try {
        AddLog("*** 現在ダウンロード中です。暫くお待ち下さい ***");
        const int r = HttpGet("予想データ(1)", FAddress, FWorkFolder + "/o001.dat");
        if (r == -901) return -901;
        if (r == 401) {
            ShowErrorBox(QStringLiteral("*** 認証エラー ***"), this);
            return -900;
        }
        ProcessMessages();
        AddLog("*** ダウンロード終了 ***");
        AddLog("");
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "予想データ - ダウンロード", e.what(), "");
        return -900;
    }
}

// Fetches address and stores the body under path. Returns 0, 401 for a refused login, -901 for a
// cancel or -900 after an exception, which is logged here and not passed on. An empty body writes
// no file and still gives 0.
int TfrmYosoOdds::HttpGet(const std::string& caption, const std::string& address, const std::string& path)
{
    int result = 0;
    try {
        THourGlassCursor cursor;
        SetStatus("サーバアクセス中...");
        ProcessMessages();
        THttpAnswer answer = HttpFetch(*htpHTTP, address, THttpLimits{}, false);
        // Turned into an exception so that a failed transfer takes the same way as a failed save:
        // logged below, with -900 as the result.
        if (answer.Failed) throw std::runtime_error(answer.Message);
        if (answer.Status == 401) {
            result = 401;
        } else {
            if (!answer.Body.empty()) {
                SaveFileReplacing(path, answer.Body);
                AddLog("　" + caption + " ダウンロード完了");
            }
            SetStatus("");
            ProcessMessages();
            // Checked after saving, so a cancelled download can leave its file behind;
            // btnStartClick empties the folder afterwards.
            if (FCancelRequested == 1) {
                AddLog("*** ダウンロードがキャンセルされました ***");
                result = -901;
            }
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "FormTRWData - データダウンロード（TROTWISE）", e.what(), "");
        result = -900;
    }
    // Needed for a 401 and for exceptions, which skip the reset above and would leave the access
    // message standing.
    SetStatus("");
    return result;
}

// btnStartClick does not use the result; it goes by LineCount to tell whether anything was read.
int TfrmYosoOdds::ImportFiles()
{
    return FImport->ImportFiles();
}

int TfrmYosoOdds::ConvertFile(const std::string& name)
{
    return FImport->ConvertFile(name);
}
