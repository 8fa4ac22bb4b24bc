/*
 * Follows the main window from start-up to its end: what building it creates, how geometry and the
 * window menu behave, and what closing frees and saves. Building TfrmMain sets up globals such as
 * Config, ErrorLog, Download and frmProgress, and closing it, not deleting it, takes them down and
 * writes the settings. Tests therefore look at the globals before close() and at the files
 * afterwards. Some write settings before a window is built, or build several in turn, so that
 * state passes through the settings file in the temporary program folder. The download tests act
 * from timers that fire while the download is still running.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "frame/ClassDownload.h"
#include "foundation/ClassErrorLog.h"
#include "frame/FormMain.h"
#include "foundation/FormProgress.h"
#include "frame/UnitMainStartup.h"
#include "foundation/UnitGeneral.h"
#include "frame/FormMainMenu.h"
#include "platform/DesignScale.h"
#include "services/DataServiceFactory.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ClassComboMaster.h"
#include "store/ClassReadStructure.h"
#include "support/FileBytes.h"
#include "support/LocalHttpServer.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line breaks and encoded text exactly as given, and the string is written by
// its length, so zero bytes inside UTF-16 text reach the file too.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Looks for part of a line, so a caller need not know what the log puts around the text. An empty
// list gives false.
bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The folder stands first and is destroyed last, so the program folder is still there when the
// fixture, standing last and destroyed first, deletes a Config or ErrorLog that a test left
// behind. Boxes must stand before the interceptor, whose lambda fills it.
struct MainWindowTest : testing::Test
{
    TTempProgramFolder folder;
    std::vector<QString> boxes;
    TScopedMessageBoxInterceptor interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    }};

    TMainWindowFixture fixture{TDataServicePresence::Present, TDataServicePresence::Present};

    // The settings as the next start would read them.
    static std::unique_ptr<TConfig> StoredSettings() { return TMainWindowFixture::Stored(); }
};

} // namespace

TEST_F(MainWindowTest, StartUpBuildsTheFrameAndCloseFreesItInOrder)
{
    // Made on the heap because closing must not delete the window: the test still asks it for its
    // state afterwards, and then checks that deleting it resets frmMain.
    auto* window = new TfrmMain;
    EXPECT_EQ(frmMain, window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hoofline"));
    EXPECT_EQ(window->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(window->mdiArea->background().color(), QColor(51, 51, 102));
    EXPECT_EQ(window->mnuWindow->objectName(), QStringLiteral("mnuWindow"));

    ASSERT_NE(Config, nullptr);
    EXPECT_EQ(Config->InstallFolder, folder.Path());
    EXPECT_TRUE(Config->JVLinkInstalled);
    EXPECT_TRUE(Config->NVLinkInstalled);
    ASSERT_NE(ErrorLog, nullptr);
    EXPECT_FALSE(ErrorLog->GetShowMessage());
    ASSERT_NE(window->ReadStructure, nullptr);
    EXPECT_TRUE(fs::exists(GetRAIdxPath())); // index files are opened, made empty when missing
    EXPECT_NE(ComboMaster, nullptr);
    EXPECT_NE(Download, nullptr);
    EXPECT_EQ(window->BaseURL, DefaultBaseURL);
    ASSERT_NE(frmProgress, nullptr);
    EXPECT_EQ(frmProgress->parentWidget(), window);
    EXPECT_FALSE(frmProgress->isVisible());

    // The entries are relative to the program folder.
    for (const std::string& f : StartupFolders())
        EXPECT_TRUE(fs::is_directory(folder / f)) << f;
    // No captions file: an empty list and a note in the log, but no error.
    EXPECT_TRUE(window->UmaSignList.empty());
    EXPECT_TRUE(HasLine(ErrorLog->Lines(), "[InitSelectUmaSign] 馬印ファイルがありません"));
    EXPECT_FALSE(ErrorLog->SaveFlag());
    // The name is copied now, since close() deletes ErrorLog. Without an error the save flag is
    // false and the file must be gone after closing; the start-up failure test covers the opposite
    // case.
    const std::string logFile = ErrorLog->GetLogFileName();

    bool closed = false;
    QObject::connect(window, &TfrmMain::Closed, [&] { closed = true; });
    window->show();
    window->close();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(window->IsClosed());
    EXPECT_EQ(ErrorLog, nullptr);
    EXPECT_EQ(Config, nullptr);
    EXPECT_EQ(window->ReadStructure, nullptr);
    EXPECT_EQ(ComboMaster, nullptr);
    EXPECT_EQ(Download, nullptr);
    EXPECT_EQ(frmProgress, nullptr);
    EXPECT_FALSE(fs::exists(logFile));
    EXPECT_TRUE(fs::exists(folder / "hoofview.ini"));
    EXPECT_TRUE(boxes.empty());

    window->FormClose(); // a second close finds nothing left to free
    delete window;
    EXPECT_EQ(frmMain, nullptr);
}

TEST_F(MainWindowTest, CaptionsAreLoadedInFileOrder)
{
    // ◎ ○ ▲ in CP932, with an empty line kept and the final line break adding none.
    WriteBytes(GetUmaSignListPath(), "\x81\x9D\r\n\x81\x9B\r\n\r\n\x81\xA3\r\n");
    TfrmMain window;
    // The position in the list matters: dropping the empty third line would move ▲ from index 3 to
    // index 2.
    EXPECT_EQ(window.UmaSignList, (std::vector<std::string>{"◎", "○", "", "▲"}));
    EXPECT_FALSE(HasLine(ErrorLog->Lines(), "InitSelectUmaSign"));
    window.close();
}

TEST(MainStartup, TextLinesFollowTheByteOrderMark)
{
    TTempProgramFolder folder;
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The UTF-16 texts carry an explicit length because their zero bytes would otherwise end the
    // literal early. In the little-endian one CE 25 is U+25CE, ◎; the big-endian one has the same
    // character as 25 CE. A last line without a line break still counts, an empty file has no
    // lines at all, and a lone lead byte turns into the replacement character, EF BF BD in UTF-8.
    const std::vector<Case> cases = {
        {"cp932", "\x81\x9D\r\n\x83\x7D", {"◎", "マ"}},
        {"utf8 bom", "\xEF\xBB\xBF◎\n△\n", {"◎", "△"}},
        {"utf16le bom", std::string("\xFF\xFE\xCE\x25\x0A\x00\xB3\x25", 8), {"◎", "△"}},
        {"utf16be bom", std::string("\xFE\xFF\x25\xCE\x00\x0D\x00\x0A\x25\xB3", 10), {"◎", "△"}},
        {"empty", "", {}},
        {"damaged cp932", "\x81", {"\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        // The same file is used for every case; opening it for writing empties it, so nothing of
        // the case before remains.
        WriteBytes(folder / "t.txt", c.bytes);
        EXPECT_EQ(LoadTextLines(folder / "t.txt"), c.lines) << c.name;
    }
    // A missing file throws, which keeps it apart from an empty one that gives no lines.
    EXPECT_THROW(LoadTextLines(folder / "missing.txt"), std::runtime_error);
}

TEST_F(MainWindowTest, StartUpFailureIsLoggedAndTheWindowStillComes)
{
    // A captions "file" that cannot be read stops start-up after that step.
    fs::create_directories(folder / "Data/UmaSign/UmaSign.dat");
    // A folder now stands where the file should be: the path exists, yet it cannot be read as a
    // file. It had to be there before this line, because start-up runs in the constructor. The
    // error must not leave the constructor but end up in a box and in the log.
    TfrmMain window;

    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), QStringLiteral("メイン処理で予期しないエラーが発生しました。"));
    ASSERT_NE(ErrorLog, nullptr);
    EXPECT_TRUE(ErrorLog->SaveFlag());
    EXPECT_TRUE(HasLine(ErrorLog->Lines(), "処理 : TfrmMain.FormCreate"));
    const std::string logFile = ErrorLog->GetLogFileName();
    // The later steps were left out, the closing step was not.
    EXPECT_FALSE(fs::exists(folder / "Temp"));
    EXPECT_EQ(window.mdiArea->background().color(), TfrmMain::BackgroundColour());

    window.show();
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_EQ(ErrorLog, nullptr);
    // The error set the save flag, so here the log file outlives the close.
    EXPECT_TRUE(fs::exists(logFile));
}

TEST_F(MainWindowTest, CloseClosesSearchWindowsAndChildren)
{
    TfrmMain window;
    window.show();

    // The close finds such windows by their object name. These two are plain top-level widgets
    // owned by the test, so they can be asked afterwards whether they are still shown.
    QWidget raceSearch;
    raceSearch.setObjectName(QStringLiteral("frmRaceSearch"));
    raceSearch.show();
    QWidget other;
    other.setObjectName(QStringLiteral("frmSelectKaisaibi"));
    other.show();

    std::vector<QPointer<QMdiSubWindow>> children;
    for (const char* title : {"出馬表", "競走馬一覧", "チェック馬表示"}) {
        auto* form = new QWidget;
        form->setWindowTitle(QString::fromUtf8(title));
        // Converted to std::string so that the texts are compared and not the pointers. One child
        // carries an object name, the others have none, and the close must free them all alike.
        if (std::string(title) == "チェック馬表示") form->setObjectName(QStringLiteral("frmShowCheck"));
        QMdiSubWindow* child = window.mdiArea->addSubWindow(form);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
        children.emplace_back(child);
    }

    window.close();
    EXPECT_FALSE(raceSearch.isVisible());
    EXPECT_TRUE(other.isVisible()); // not one of the windows the close looks for
    // The test sends no deferred deletions itself, so the children must be gone by the time
    // close() returns.
    for (const auto& child : children)
        EXPECT_TRUE(child.isNull()) << "child still there";
}

TEST_F(MainWindowTest, CloseBeforeShowCopesAndShowAfterwardsDoesNothing)
{
    TfrmMain window;
    // The window was never shown, but closing it must still take the globals down. FormShow and
    // BringToFront then run with Config and frmProgress already null, and must neither use them
    // nor bring the window up.
    window.close();
    EXPECT_TRUE(window.IsClosed());
    EXPECT_EQ(ErrorLog, nullptr);
    EXPECT_EQ(Config, nullptr);
    EXPECT_EQ(frmProgress, nullptr);
    window.FormShow();
    window.BringToFront();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, WindowMenuListsTheChildren)
{
    TfrmMain window;
    window.show();
    std::vector<QMdiSubWindow*> children;
    for (const char* title : {"出馬表 A&B", "オッズ"}) {
        auto* form = new QWidget;
        form->setWindowTitle(QString::fromUtf8(title));
        children.push_back(window.mdiArea->addSubWindow(form));
        children.back()->show();
    }
    // Makes the last child the active one, so the last item of the menu is the one that must be
    // checked.
    window.mdiArea->setActiveSubWindow(children[1]);

    // The arrangements come first, then a separator, then the children (the start
    // menu being the first of them).
    for (int round = 0; round < 2; ++round) { // filling twice must not pile items up
        // Sends the signal that opening the menu would send, without popping it up.
        emit window.mnuWindow->aboutToShow();
        QStringList captions;
        for (QAction* item : window.mnuWindow->actions())
            if (!item->isSeparator()) captions << item->text();
        // The "&" before the number marks the item's access key. One inside a title is doubled, so
        // that Qt shows "A&B" and does not take B for another access key.
        EXPECT_EQ(captions, (QStringList{QStringLiteral("上下に並べて表示(&H)"), QStringLiteral("左右に並べて表示(&T)"),
                                         QStringLiteral("重ねて表示(&C)"), QStringLiteral("&1 スタートメニュー"),
                                         QStringLiteral("&2 出馬表 A&&B"), QStringLiteral("&3 オッズ")}));
    }
    // Fetched after the last fill, so the pointers belong to the items now in the menu. The
    // children come last, so the item before the final one stands for children[0].
    const QList<QAction*> items = window.mnuWindow->actions();
    EXPECT_TRUE(items.back()->isChecked());
    items[items.size() - 2]->trigger();
    EXPECT_EQ(window.mdiArea->activeSubWindow(), children[0]);
    window.close();
}

TEST_F(MainWindowTest, RaisedWindowLeavesTheMinimizedState)
{
    TfrmMain window;
    window.showMinimized();
    window.BringToFront();
    // Qt counts a minimized window as visible, so the check for visibility alone would not show
    // that the window was restored.
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    window.close();
}

TEST_F(MainWindowTest, BaseAddressIsFetchedAfterTheFoldersExist)
{
    bool foldersThere = false;
    // Runs while the window is being built and notes what is there at that moment; looking after
    // the constructor would not show the order of the steps.
    TfrmMain::SetBaseURLFetcher([&] {
        foldersThere = fs::is_directory(folder / "Temp") && Download != nullptr;
        return std::string("https://mirror.example.jp/");
    });
    TfrmMain window;
    // The hook is static and refers to a local variable of this test, so it must not stay set once
    // the test has ended. Clearing it right after the constructor also proves that the address was
    // fetched during start-up.
    TfrmMain::SetBaseURLFetcher(nullptr);
    EXPECT_TRUE(foldersThere);
    EXPECT_EQ(window.BaseURL, "https://mirror.example.jp/");
    window.close();
}

TEST_F(MainWindowTest, AbsentControlsAreNotedInTheSettings)
{
    // Replaces what the fixture set, and has to come before the window is built, because start-up
    // notes the presence in Config.
    DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Absent);
    DataServiceFactory::SetPresence(TFeedService::NV, TDataServicePresence::Failing);
    {
        auto config = StoredSettings();
        config->JVStartMsgDoNotDisplay = true; // no notice for the absent control
        config->SaveConfig();
    }
    TfrmMain window;
    EXPECT_FALSE(Config->JVLinkInstalled);
    // A control that fails only when it starts can still be created.
    EXPECT_TRUE(Config->NVLinkInstalled);
    window.close();
}

TEST_F(MainWindowTest, GeometryIsRestoredFromAndStoredInTheSettings)
{
    {
        // No settings file: the defaults.
        TfrmMain window;
        window.show();
        EXPECT_EQ(window.pos(), QPoint(0, 0));
        EXPECT_EQ(window.size(), QSize(662, 479));
        EXPECT_FALSE(Config->JVMaintenance);
        window.move(30, 40);
        window.resize(700, 500);
        window.close();
    }
    // Read only now, since the close writes the position and size. Each block has a window of its
    // own, which is gone before the next one loads the settings.
    auto stored = StoredSettings();
    EXPECT_EQ(stored->FormMainLeft, 30);
    EXPECT_EQ(stored->FormMainTop, 40);
    EXPECT_EQ(stored->FormMainWidth, 700);
    EXPECT_EQ(stored->FormMainHeight, 500);
    EXPECT_FALSE(stored->FormMainMaximize);
    {
        TfrmMain window;
        window.show();
        EXPECT_EQ(window.pos(), QPoint(30, 40));
        EXPECT_EQ(window.size(), QSize(700, 500));
        window.showMaximized();
        // Lets the change to the maximized state take effect before the size is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.isMaximized());
        const QSize maximized = window.size();
        window.close();
        stored = StoredSettings();
        EXPECT_TRUE(stored->FormMainMaximize);
        // The width saved with the maximized flag is that of the maximized window, not the 700 it
        // had before.
        EXPECT_EQ(stored->FormMainWidth, maximized.width());
    }
    {
        TfrmMain window;
        window.show();
        EXPECT_TRUE(window.isMaximized());
        window.close();
    }
}

// A first start (no size saved) in a font larger than the design's: the main window is
// the design size in that font, the start menu whole in its area above the function
// keys, the window within the screen; the size the user leaves is kept as saved.
TEST_F(MainWindowTest, TheFirstStartShowsTheStartMenuWholeInTheFontInUse)
{
    // Width and height have factors of their own, because a font need not grow equally in both
    // directions.
    struct TScale
    {
        double Width, Height;
    };
    // The design's font, a larger one, and the font of this machine (measured).
    for (const TScale scale : {TScale{1, 1}, TScale{1.3, 1.6}, TScale{0, 0}}) {
        SCOPED_TRACE(scale.Height);
        SetDesignScale(scale.Width, scale.Height);
        // With no settings file each round begins as a first start; otherwise the size saved in
        // the round before would be restored.
        fs::remove(folder / "hoofview.ini");
        QSize kept;
        {
            TfrmMain window;
            window.show();
            QApplication::processEvents();
            ASSERT_NE(frmMainManu, nullptr);
            const QRect room = window.screen()->availableGeometry();
            EXPECT_TRUE(room.contains(window.frameGeometry())) << "beyond the screen";
            // What title bar and borders add to the window's own size. It is taken off the
            // screen's free area to get the largest size the window itself can have.
            const QSize frame = window.frameGeometry().size() - window.size();
            // The scaled design size is required only as far as the screen has room: with 600 free
            // rows and a frame of 30, a scaled height above 570 is held to 570.
            EXPECT_GE(window.width(), std::min(Scaled(662), room.width() - frame.width()));
            EXPECT_GE(window.height(), std::min(ScaledHeight(479), room.height() - frame.height()));
            const QRect menu = frmMainManu->SubWindow()->geometry();
            EXPECT_TRUE(window.mdiArea->viewport()->rect().contains(menu))
                << "the start menu (" << menu.width() << " x " << menu.height() << ") lies beyond the area ("
                << window.mdiArea->viewport()->width() << " x " << window.mdiArea->viewport()->height() << ")";
            // Only the round with the measured font leaves a picture, next to the test program. No
            // check depends on it.
            if (scale.Width == 0) {
                const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
                QDir().mkpath(shots);
                window.grab().save(shots + QStringLiteral("/main-first-start.png"));
            }
            // Slightly larger than the size the window chose, so a restored size can be told from
            // one that was worked out anew.
            kept = window.size() + QSize(24, 16);
            window.resize(kept);
            window.close();
        }
        {
            // Kept as saved, as far as the screen holds it; saved as it was.
            TfrmMain window;
            window.show();
            const QSize room = window.screen()->availableGeometry().size().shrunkBy(WindowFrame(&window));
            // boundedTo takes the smaller value for width and height separately. The window may
            // thus open smaller than saved, but the check after closing wants the full saved size,
            // so fitting it to the screen must not overwrite the setting.
            EXPECT_EQ(window.size(), kept.boundedTo(room)) << "the saved size is not kept";
            window.close();
            EXPECT_EQ(QSize(StoredSettings()->FormMainWidth, StoredSettings()->FormMainHeight), kept);
        }
        // A saved size too small for the menu (the settings' defaults, as a save without
        // the window wrote them) grows to hold it, within the screen.
        auto stored = StoredSettings();
        // In the design's font this size is the normal one, while in a larger font the start menu
        // needs more. The checks therefore ask for at least this size and for the menu lying
        // wholly inside the area.
        stored->FormMainWidth = 662;
        stored->FormMainHeight = 479;
        stored->SaveConfig();
        TfrmMain window;
        window.show();
        QApplication::processEvents();
        const QRect menu = frmMainManu->SubWindow()->geometry();
        EXPECT_TRUE(window.mdiArea->viewport()->rect().contains(menu))
            << "the start menu (" << menu.width() << " x " << menu.height() << ") lies beyond the area ("
            << window.mdiArea->viewport()->width() << " x " << window.mdiArea->viewport()->height() << ")";
        EXPECT_GE(window.width(), 662);
        EXPECT_GE(window.height(), 479);
        window.close();
    }
    // The scale holds for the whole program, so it is set back for the tests that follow, which
    // expect sizes such as 662 x 479.
    SetDesignScale(1);
}

TEST_F(MainWindowTest, GeometryOffEveryScreenComesBack)
{
    {
        auto config = StoredSettings();
        // Every value is unusable: the position lies far outside, and a size of 10 x 0 is too
        // small to work with. The size must fall back to the default and the position must move
        // onto a screen.
        config->FormMainLeft = -50000;
        config->FormMainTop = -50000;
        config->FormMainWidth = 10;
        config->FormMainHeight = 0;
        config->SaveConfig();
    }
    TfrmMain window;
    window.show();
    EXPECT_EQ(window.size(), QSize(662, 479));
    bool visible = false;
    // Touching the free area of one screen is enough; the window need not lie wholly inside it.
    for (QScreen* screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().intersects(window.frameGeometry());
    EXPECT_TRUE(visible);
    window.close();
}

namespace {

// Lets the event loop run until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds returns at once.
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that came true during the last round of events still counts
    // after the time has run out.
    return done();
}

// A data service that answers each request after a while, with standard times for
// the first two years.
struct SlowService
{
    TLocalHttpServer server;
    SlowService()
    {
        // The delay keeps the download busy long enough for the 400 ms timers of the tests to fire
        // in the middle of it, with the first year already received.
        server.SetDelay(120);
        server.SetAnswer("hoofline124/1986.TXT", 200, "1986010501011234\r\n");
        server.SetAnswer("hoofline124/1987.TXT", 200, "1987010401012345\r\n");
    }
};

} // namespace

TEST_F(MainWindowTest, CloseDuringTheStandardTimeDownloadWaitsForItsEnd)
{
    SlowService service;
    auto* window = new TfrmMain;
    window->show();
    window->BaseURL = service.server.BaseAddress();
    bool closed = false;
    QObject::connect(window, &TfrmMain::Closed, [&] { closed = true; });
    bool blockedWhileRunning = false;
    // Started before the download, because the trigger below does not return until the download
    // has ended. The timer fires from the events the download lets through. Giving the window as
    // context drops the call if the window is gone by then.
    QTimer::singleShot(400, window, [&] {
        // The main window takes no input while the download runs; its progress does.
        blockedWhileRunning = frmProgress && frmProgress->isVisible() &&
                              frmProgress->windowModality() == Qt::WindowModal &&
                              QApplication::activeModalWidget() == frmProgress;
        // The download still uses what a close would free, so this close may only be noted.
        // CloseRequested() reports it, and the real close follows once the download has returned.
        window->close();
        EXPECT_FALSE(window->IsClosed()); // not under the running download
    });
    window->actKijunTimeDownload->trigger();
    EXPECT_TRUE(blockedWhileRunning);
    EXPECT_TRUE(window->CloseRequested());
    // The real close may come from the event loop after the trigger has returned, so the loop is
    // kept running for up to five seconds.
    ASSERT_TRUE(WaitFor([&] { return closed; }, 5000));
    EXPECT_TRUE(window->IsClosed());
    // Stopped at the request under way; what had arrived is merged, the settings saved.
    EXPECT_LT(service.server.Requests().size(), 42u);
    // The service answered "1986010501011234" for that year. The stored record starts with an
    // added 0, followed by the first twelve digits of the answer, 198601050101.
    EXPECT_EQ(ReadFileBytes(folder / "Data/KijunTime/1986.DAT").substr(0, 13), "0198601050101");
    EXPECT_TRUE(fs::exists(folder / "hoofview.ini"));
    EXPECT_TRUE(boxes.empty());
    delete window;
}

TEST_F(MainWindowTest, CancelEndsTheStandardTimeDownloadAndKeepsWhatArrived)
{
    SlowService service;
    TfrmMain window;
    window.show();
    window.BaseURL = service.server.BaseAddress();
    QTimer::singleShot(400, &window, [] {
        // In a lambda, a failed ASSERT leaves only the lambda: the click is then skipped and the
        // download runs on.
        ASSERT_TRUE(frmProgress && frmProgress->btnCancel->isVisible());
        frmProgress->btnCancel->click();
    });
    window.actKijunTimeDownload->trigger();
    EXPECT_LT(service.server.Requests().size(), 42u);
    EXPECT_TRUE(fs::exists(folder / "Data/KijunTime/1986.DAT"));
    // In contrast to a close during the download, cancelling leaves the main window open. The
    // progress window must be hidden and no longer modal, or the main window would go on refusing
    // input.
    EXPECT_FALSE(window.IsClosed());
    EXPECT_FALSE(frmProgress->isVisible());
    EXPECT_EQ(frmProgress->windowModality(), Qt::NonModal);
    EXPECT_TRUE(boxes.empty()); // the user asked for it: no box
    window.close();
}
