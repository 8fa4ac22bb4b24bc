/*
 * Drives a real main window through its actions and function keys and checks which windows open,
 * which message boxes appear and which files change. Tests that need other windows register a
 * maker for a small widget first, build TfrmMain, trigger an action and look the result up by
 * object name among the application's widgets. The fixture gives a test its own program folder,
 * reports both data services as present, and answers boxes with Yes while keeping their text. A
 * test that builds a main window closes it before the fixture deletes the globals. The include on
 * the last line brings in the meta-object code for the Q_OBJECT classes defined here.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "frame/ClassMainActions.h"
#include "frame/FormMainMenu.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralForms.h"
#include "import/FormNVLink.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because ofstream does not make them and would fail silently.
// An existing file is cut down to the single byte.
void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "x";
}

// Stands in for the racing-day choice, which offers SetMode.
class TStandInKaisaibi : public QWidget
{
    Q_OBJECT

public:
    // Starts at a value that is neither of the two modes the test expects, 0 and 1, so a call that
    // was not made shows up.
    int Mode = -1;
    int Calls = 0;
public slots:
    // As a slot it can be called by name through Qt's meta-object system, which code holding no
    // more than a QWidget pointer needs, since this class is local to the test file.
    void SetMode(int mode)
    {
        Mode = mode;
        ++Calls;
    }
};

// Stands in for the check-mark view, which answers LoadCheckData.
class TStandInShowCheck : public QWidget
{
    Q_OBJECT

public:
    // Static, so a test can set the answer before the maker has created the window. The value
    // outlives the test, and the one test that changes it sets it back to 0.
    static inline int Answer = 0;
public slots:
    int LoadCheckData() { return Answer; }
};

// Members are built in the order they stand and destroyed in reverse. The interceptor therefore
// goes first, then the fixture deletes the globals that are left, and the program folder goes
// last, after everything that may use its files. Boxes must stand before the interceptor, whose
// lambda writes to it.
struct MainActionsTest : testing::Test
{
    TTempProgramFolder folder;
    TMainWindowFixture fixture{TDataServicePresence::Present, TDataServicePresence::Present};
    std::vector<QString> boxes;
    TScopedMessageBoxInterceptor interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Yes;
    }};
};

// Searches hidden and nested widgets too, not just visible windows, and returns null when there is
// no match. With several matches the one returned is arbitrary, so pair it with Count where a
// single window is expected.
QWidget* FindByName(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// Counts widgets that exist, shown or not; a window that was closed but not yet deleted still
// counts.
int Count(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name) ++n;
    return n;
}

} // namespace

TEST_F(MainActionsTest, FunctionKeysRunTheBoundHandlerAndF12ClosesTheActiveChild)
{
    TfrmMain window;
    window.show();
    // The start menu is active: the footer's first eleven keys are blank.
    ASSERT_NE(frmMainManu, nullptr);
    // Keys are numbered from 1 and the buttons from 0: F9 belongs to btnF[8], and
    // BindFunctionKey(10, ...) below changes btnF[9].
    EXPECT_EQ(window.btnF[8]->Action(), window.actInitButton);
    EXPECT_FALSE(window.btnF[8]->isEnabled());

    // The handlers add 1, 10 and 100, so the sum tells which of them ran. The final 11 is 1 from
    // F10 plus 10 from F11, whose action is disabled, and nothing from the one worth 100.
    int runs = 0;
    QAction withHandler(QStringLiteral("オッズ"));
    QObject::connect(&withHandler, &QAction::triggered, [&] { ++runs; });
    QAction disabledWithHandler(QStringLiteral("買い目"));
    disabledWithHandler.setEnabled(false);
    QObject::connect(&disabledWithHandler, &QAction::triggered, [&] { runs += 10; });
    QAction withoutHandler(QStringLiteral("ﾚｰｽ結果"));
    // Marks the action as one without a handler. F9 must then leave the count at 0 even though the
    // action is bound to the key and its signal is connected.
    withoutHandler.setProperty("hoofNoHandler", true);
    QObject::connect(&withoutHandler, &QAction::triggered, [&] { runs += 100; });

    QTest::keyClick(window.mdiArea, Qt::Key_F9); // blank: nothing
    EXPECT_EQ(runs, 0);
    window.BindFunctionKey(9, &withoutHandler);
    window.BindFunctionKey(10, &withHandler);
    window.BindFunctionKey(11, &disabledWithHandler);
    EXPECT_EQ(window.btnF[9]->text(), QStringLiteral("オッズ"));
    QTest::keyClick(window.mdiArea, Qt::Key_F9);
    EXPECT_EQ(runs, 0);
    QTest::keyClick(window.mdiArea, Qt::Key_F10);
    EXPECT_EQ(runs, 1);
    // The key calls the handler directly, as the footer key would.
    QTest::keyClick(window.mdiArea, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(runs, 11);

    // F12 with the start menu active leaves it open.
    window.mdiArea->setActiveSubWindow(frmMainManu->SubWindow());
    QTest::keyClick(window.mdiArea, Qt::Key_F12);
    // Deferred deletions normally wait for the event loop, which the test does not return to.
    // Sending them here makes a start menu closed by mistake disappear before the check that
    // follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(frmMainManu, nullptr);
    EXPECT_TRUE(frmMainManu->isVisible());

    auto* form = new QWidget;
    form->setWindowTitle(QStringLiteral("競走馬一覧"));
    // A QPointer turns null when its object is destroyed, so the check below proves that F12 freed
    // the child and did not merely hide it.
    QPointer<QMdiSubWindow> child = window.mdiArea->addSubWindow(form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
    window.mdiArea->setActiveSubWindow(child);
    // The key goes to the form inside the child this time, not to the MDI area, so it has to work
    // from where the user's focus would be.
    QTest::keyClick(form, Qt::Key_F12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(child.isNull());
    window.close();
}

TEST_F(MainActionsTest, ItemsFollowWhichControlsArePresent)
{
    struct Case
    {
        TDataServicePresence jv, nv;
    };
    for (const Case& c : {Case{TDataServicePresence::Absent, TDataServicePresence::Present},
                          Case{TDataServicePresence::Present, TDataServicePresence::Absent}}) {
        // Keeps the settings of the two cases apart. It must exist before SetNoticeFlags, which
        // saves into the settings that the window reads when it is built.
        TTempProgramFolder caseFolder;
        DataServiceFactory::SetPresence(TFeedService::JV, c.jv);
        DataServiceFactory::SetPresence(TFeedService::NV, c.nv);
        TMainWindowFixture::SetNoticeFlags(true, true);
        TfrmMain window;
        window.show();
        const bool jv = c.jv == TDataServicePresence::Present;
        // Each case has exactly one control present, so one flag is the reverse of the other. A
        // case with both or neither would need its own flag.
        const bool nv = !jv;
        SCOPED_TRACE(jv ? "JV-Link present" : "NV-Link present");
        EXPECT_EQ(window.mnuFormJVLink->isEnabled(), jv);
        EXPECT_EQ(window.mnuJVSetUIProperties->isEnabled(), jv);
        EXPECT_TRUE(window.actFormJVLink->isEnabled()); // only the items change
        ASSERT_NE(frmMainManu, nullptr);
        EXPECT_EQ(frmMainManu->btnGetJVData->isEnabled(), jv);
        for (QAction* i : {frmMainManu->mnuGetJVData, frmMainManu->mnuJVSimpleSetup, frmMainManu->mnuJVFullSetup,
                           frmMainManu->mnuJVSetUIProperties})
            EXPECT_EQ(i->isEnabled(), jv) << i->objectName().toStdString();
        EXPECT_EQ(window.mnuFormNVLink->property("hoofItemEnabled").toBool(), nv);
        EXPECT_EQ(window.mnuRakutenNyukin->property("hoofItemEnabled").toBool(), nv);
        EXPECT_EQ(window.mnuNVSetUIProperties->property("hoofItemEnabled").toBool(), nv);
        EXPECT_TRUE(frmMainManu->mnuKijunTimeDownload->isEnabled());
        EXPECT_TRUE(frmMainManu->mnuRemakeIndex->isEnabled());
        EXPECT_EQ(frmMainManu->btnGetJVData->text(), QStringLiteral("中央\nデータ登録"));
        // The account item needs NV-Link 3 or later.
        std::string version;
        // Without the NV-Link window the text stays empty, for which NVMajorVersion gives 0, so
        // the item is expected to be hidden. "2.1.0" would hide it as well, "3.0" would show it if
        // NV-Link is present.
        if (frmNVLink) frmNVLink->GetVersionText(version);
        EXPECT_EQ(window.mnuRakutenAccountChange->isVisible(), nv && NVMajorVersion(version) >= 3);
        window.close();
    }
}

TEST_F(MainActionsTest, SingleWindowsAreFoundByNameAndShownAgain)
{
    TfrmMain::SetFormMaker(QStringLiteral("frmSelectKaisaibi"), {[] { return new TStandInKaisaibi; }, false});
    TfrmMain window;
    window.show();
    EXPECT_TRUE(window.actFormSelectKaisaibiDenma->isEnabled());
    EXPECT_FALSE(window.actFormRaceSearch->isEnabled()); // no window for it yet

    window.actFormSelectKaisaibiDenma->trigger();
    window.actFormSelectKaisaibiDenma->trigger();
    ASSERT_EQ(Count(QStringLiteral("frmSelectKaisaibi")), 1);
    auto* day = qobject_cast<TStandInKaisaibi*>(FindByName(QStringLiteral("frmSelectKaisaibi")));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->Mode, 0);
    // "成績" switches the same window to results.
    day->hide();
    // The window was hidden just before, so being visible afterwards proves that the action shows
    // the existing window again and does not only change its mode.
    window.actFormSelectKaisaibiSeiseki->trigger();
    EXPECT_EQ(Count(QStringLiteral("frmSelectKaisaibi")), 1);
    EXPECT_EQ(day->Mode, 1);
    EXPECT_TRUE(day->isVisible());

    // The predicted-odds window follows the same rule.
    window.actFormYosoOdds->trigger();
    window.actFormYosoOdds->trigger();
    EXPECT_EQ(Count(QStringLiteral("frmYosoOdds")), 1);
    EXPECT_TRUE(IsFormOpen("frmYosoOdds"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmYosoOdds")) w->close();
    // The test removes the widget itself, so none of this name is left for a later search over all
    // widgets.
    delete day;
    window.close();
}

TEST_F(MainActionsTest, CacheDeletionEmptiesOnlyDataAndCacheBelowTheSaveFolder)
{
    const std::string save = folder / "JVLink";
    Touch(save + "/data/a.jvd");
    Touch(save + "/data/sub/b.jvd");
    Touch(save + "/cache/Downloaded.lst");
    Touch(save + "/settings.ini");
    // A "data" that is a link must not reach the folder it points to.
    const std::string other = folder / "Other";
    Touch(other + "/precious.txt");
    // Also creates the NVLink folder, which must exist before the link can be placed in it.
    Touch(folder / "NVLink/keep.txt");
    fs::create_directory_symlink(other, folder / "NVLink/data");
    // Sub-folders are removed, not sent to the user's trash.
    SetMoveToTrashFunc([](const std::string&) { return false; });

    struct Case
    {
        std::string savePath;
        TCacheDeletionResult result;
    };
    // The save folder lies directly in the program folder, so "/../.." behind it leads to the
    // folder above the program folder: a path that starts out acceptable but must be judged by
    // where it ends. The NVLink case returns Done although its "data" is a link, and the checks
    // below show that the link's target kept its file.
    const std::vector<Case> cases = {
        {"", TCacheDeletionResult::NoFolder},
        {"relative/JVLink", TCacheDeletionResult::Refused},
        {"/", TCacheDeletionResult::Refused},
        {folder.Path(), TCacheDeletionResult::Refused},                                  // the program folder
        {fs::path(folder.Path()).parent_path().string(), TCacheDeletionResult::Refused}, // above it
        {save + "/../..", TCacheDeletionResult::Refused},
        {folder / "NVLink", TCacheDeletionResult::Done},
        {save, TCacheDeletionResult::Done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteCacheFolders(c.savePath), c.result) << c.savePath;

    // The two folders themselves must survive; only their contents go, including the sub-folder
    // with its file.
    EXPECT_TRUE(fs::is_directory(save + "/data"));
    EXPECT_TRUE(fs::is_empty(save + "/data"));
    EXPECT_TRUE(fs::is_directory(save + "/cache"));
    EXPECT_TRUE(fs::is_empty(save + "/cache"));
    EXPECT_TRUE(fs::exists(save + "/settings.ini"));
    EXPECT_TRUE(fs::exists(other + "/precious.txt"));
    EXPECT_TRUE(fs::exists(folder / "NVLink/keep.txt"));
    // The hook is global and would otherwise stay in force for the tests that follow.
    SetMoveToTrashFunc(nullptr);
}

TEST_F(MainActionsTest, HillTrainingNeedsAYearFolderWithDayFiles)
{
    EXPECT_EQ(FindHanroFolder(), ""); // no HD folder
    fs::create_directories(folder / "Data/HD/2023");
    fs::create_directories(folder / "Data/HD/2024");
    Touch(folder / "Data/HD/2024/notes.txt");
    Touch(folder / "Data/HD/20250/0101.DAT"); // not a year folder
    EXPECT_EQ(FindHanroFolder(), "");

    TfrmMain::SetFormMaker(QStringLiteral("frmHanroIchiran"), {[] { return new QWidget; }, true});
    TfrmMain window;
    window.show();
    window.actFormHanroIchiran->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("坂路デイリーファイルが見つかりません。\r\n"
                                       "中央データ登録で坂路調教データをセットアップしてください。"));
    EXPECT_FALSE(IsFormOpen("frmHanroIchiran"));

    // Now 2024 holds a day file and is found; until here it had only notes.txt, and 2023 was
    // empty. The same window is used on, so the search has to take place at each trigger and not
    // once at start-up.
    Touch(folder / "Data/HD/2024/0315.dat");
    EXPECT_EQ(fs::path(FindHanroFolder()), fs::path(folder / "Data/HD/2024"));
    window.actFormHanroIchiran->trigger();
    EXPECT_TRUE(IsFormOpen("frmHanroIchiran"));
    EXPECT_EQ(boxes.size(), 1u);
    window.close();
}

TEST_F(MainActionsTest, CheckHorsesNeedTheCheckTypesFirst)
{
    int typeWindows = 0;
    TfrmMain::SetFormMaker(QStringLiteral("frmCheckTypeTouroku"), {[&] {
                                                                       ++typeWindows;
                                                                       return new QWidget;
                                                                   },
                                                                   false});
    // The makers differ in their second value: this window, with true, is looked for among the MDI
    // children, the one above, with false, among the top-level windows.
    TfrmMain::SetFormMaker(QStringLiteral("frmShowCheck"), {[] { return new TStandInShowCheck; }, true});
    TfrmMain window;
    window.show();

    window.actFormShowCheck->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("先にチェックタイプを登録してください"));
    EXPECT_EQ(typeWindows, 1);
    window.actFormCheckTypeTouroku->trigger(); // a new one at every use
    EXPECT_EQ(typeWindows, 2);

    // The file only has to exist for the next step; its content is no valid list of types.
    Touch(GetCheckTypeDatPath());
    TStandInShowCheck::Answer = -902; // nothing to show: not shown
    window.actFormShowCheck->trigger();
    // Passes both when no child was made and when one exists but stays hidden. The count of 1
    // further down then makes sure that the refused attempt left no second window behind.
    bool shown = false;
    for (QMdiSubWindow* child : window.mdiArea->subWindowList())
        shown = shown || (child->widget()->objectName() == QStringLiteral("frmShowCheck") && child->isVisible());
    EXPECT_FALSE(shown);
    TStandInShowCheck::Answer = 0;
    window.actFormShowCheck->trigger();
    EXPECT_EQ(Count(QStringLiteral("frmShowCheck")), 1);
    ASSERT_NE(window.mdiArea->activeSubWindow(), nullptr);
    EXPECT_EQ(window.mdiArea->activeSubWindow()->widget()->objectName(), QStringLiteral("frmShowCheck"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmCheckTypeTouroku")) w->close();
    window.close();
}

TEST_F(MainActionsTest, ArrangementsAndTaggedLogLines)
{
    TfrmMain window;
    window.resize(800, 600);
    window.show();
    auto* form = new QWidget;
    // A small minimum keeps the form from resisting the sizes that tiling gives it.
    form->setMinimumSize(10, 10);
    QMdiSubWindow* child = window.mdiArea->addSubWindow(form);
    child->show();
    window.WindowTileVertical1->trigger();
    const int viewportWidth = window.mdiArea->viewport()->width();
    // QRect's right() is the last column inside the rectangle: in a viewport 640 wide, a child
    // touching the edge ends at 639.
    EXPECT_EQ(child->geometry().right(), viewportWidth - 1);
    window.WindowTileHorizontal1->trigger();
    EXPECT_EQ(child->geometry().width(), viewportWidth);
    window.WindowCascade1->trigger();
    EXPECT_TRUE(window.WindowCascade1->isEnabled());

    // The answer is set up before the trigger because the dialog runs its own loop and the trigger
    // returns only after it has closed.
    AnswerNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    window.actFormOptionSetting->trigger();
    AnswerNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    window.actFormAbout->trigger();
    bool logged = false;
    // Read before the main window closes, since closing frees ErrorLog.
    for (const std::string& line : ErrorLog->Lines())
        logged = logged || line.find("[メインフォーム] 「環境設定」起動") != std::string::npos;
    EXPECT_TRUE(logged);
    window.close();
}

TEST(MainActions, NVMajorVersionIsTheFirstDigit)
{
    // Just the leading character counts: "10" gives 1, and text that is empty or starts with a
    // letter gives 0.
    const std::vector<std::pair<std::string, int>> cases = {{"2.1.0", 2}, {"3.0", 3}, {"10", 1}, {"v3", 0}, {"", 0}};
    for (const auto& [text, major] : cases)
        EXPECT_EQ(NVMajorVersion(text), major) << text;
}

#include "MainActionsTest.moc"
