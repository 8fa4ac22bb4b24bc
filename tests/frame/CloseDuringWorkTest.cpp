#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
#include "people/FormKyosobaIchiran.h"
#include "people/FormPersonIchiran.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormRaceSearch.h"
#include "races/FormSeiseki.h"
#include "search/FormRaceResultData.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuData.h"
#include "search/FormSankuSearch.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace fs = std::filesystem;
using SampleStore::Sample;

namespace {

// A window closed while its own work lets window messages run, on the sample store in
// a program folder of its own and a real main window.
struct CloseDuringWorkTest : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
        ASSERT_TRUE(Sample().Ready) << "generating or importing the sample feed failed";
        fs::copy(Sample().Root + "/app/Data", fs::path(Root.Path()) / "Data", fs::copy_options::recursive);
        TMainWindowFixture::SetNoticeFlags(true, true);
        OpenMain();
    }
    // The main window, opened the way the program starts (again after a case closed it).
    void OpenMain()
    {
        Openers::ClearOpeners();
        RegisterProgramWindows();
        Main = std::make_unique<TfrmMain>();
        Main->resize(1400, 1000);
        Main->show();
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    }
    void TearDown() override
    {
        if (Main) {
            Main->close();
            WaitFor([this] { return !Main->isVisible(); });
            Main.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Openers::ClearOpeners();
    }

    // Lets the closes that wait for the work come (the main window asks again after a while).
    static void WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && !done(); ++i) {
            QTest::qWait(20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static QMdiSubWindow* FrameOf(const QWidget* form)
    {
        return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
    }
    // Closes a window as the user does: a child by its frame's close, else the window.
    static void CloseAsUser(QWidget* form)
    {
        if (!form) return;
        if (QMdiSubWindow* frame = FrameOf(form))
            frame->close();
        else
            form->close();
    }
    // The child windows of the main window's area other than the start menu.
    int OpenChildren() const
    {
        int n = 0;
        for (QMdiSubWindow* frame : Main->mdiArea->subWindowList())
            if (frame->widget() && frame->widget()->objectName() != QStringLiteral("frmMainManu")) ++n;
        return n;
    }

    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
    std::unique_ptr<TfrmMain> Main;
};

enum class TClosed
{
    Result, // the window the work fills
    Search, // the window that runs the work (hidden meanwhile)
    Main,   // the main window
};

const char* NameOf(TClosed closed)
{
    switch (closed) {
    case TClosed::Result:
        return "result window";
    case TClosed::Search:
        return "search window";
    case TClosed::Main:
        return "main window";
    }
    return "";
}

} // namespace

// The three searches fill a result window while they scan the store and let messages
// run: closing the result window, the search window or the main window meanwhile stops
// the scan (or waits for it) instead of freeing what it writes into or reads.
TEST_F(CloseDuringWorkTest, ASearchClosedDuringItsScanEndsWithoutTheWindow)
{
    struct TSearch
    {
        const char* Name;
        QAction* TfrmMain::*Action;
        const char* SearchName;
        const char* ResultName;
        std::function<void(QWidget*)> Start;
    };
    const TSearch searches[] = {
        {"レース検索", &TfrmMain::actFormRaceSearch, "frmRaceSearch", "frmRaceIchiran",
         [](QWidget* w) {
             auto* search = qobject_cast<TfrmRaceSearch*>(w);
             search->edtYear1->setText(QStringLiteral("2024"));
             QTest::mouseClick(search->btnRaceBrowseShow, Qt::LeftButton);
         }},
        {"産駒検索", &TfrmMain::actFormSankuSearch, "frmSankuSearch", "frmSankuData",
         [](QWidget* w) { QTest::mouseClick(qobject_cast<TfrmSankuSearch*>(w)->btnSearch, Qt::LeftButton); }},
        {"条件別集計", &TfrmMain::actFormRaceResultSearch, "frmRaceResultSearch", "frmRaceResultData",
         [](QWidget* w) {
             auto* search = qobject_cast<TfrmRaceResultSearch*>(w);
             search->SetThisYearProvider([] { return 2024; });
             search->edtYear1->setText(QStringLiteral("2024"));
             QTest::mouseClick(search->btnSearch, Qt::LeftButton);
         }},
    };
    for (TClosed closed : {TClosed::Result, TClosed::Search, TClosed::Main}) {
        for (const TSearch& s : searches) {
            SCOPED_TRACE(std::string(s.Name) + ", closing the " + NameOf(closed));
            if (!Main) OpenMain();
            (Main.get()->*s.Action)->trigger();
            QApplication::processEvents();
            QPointer<QWidget> search = FindOpenForm(QString::fromLatin1(s.SearchName));
            ASSERT_NE(search, nullptr);
            QPointer<QWidget> result;
            const bool during = CloseDuring([&] { s.Start(search); },
                                            [&] {
                                                result = FindOpenForm(QString::fromLatin1(s.ResultName));
                                                if (closed == TClosed::Result) CloseAsUser(result);
                                                if (closed == TClosed::Search) CloseAsUser(search);
                                                if (closed == TClosed::Main) Main->close();
                                            });
            EXPECT_TRUE(during) << "the search let no messages run";
            if (closed == TClosed::Result) EXPECT_NE(result, nullptr) << "no result window to close while it filled";
            Settle();
            if (closed == TClosed::Main) {
                WaitFor([this] { return !Main->isVisible(); });
                EXPECT_FALSE(Main->isVisible()) << "the main window did not close once the search ended";
                Main.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                continue;
            }
            QWidget* gone = closed == TClosed::Result ? result.data() : search.data();
            EXPECT_TRUE(gone == nullptr || !gone->isVisible()) << "the closed window stayed open";
            // A search hides itself while it runs: that it is hidden does not show the close.
            if (closed == TClosed::Search)
                for (QMdiSubWindow* frame : Main->mdiArea->subWindowList())
                    EXPECT_FALSE(frame->widget() == gone && frame->isVisible()) << "the search's frame stayed open";
            if (closed == TClosed::Result) EXPECT_EQ(OpenChildren(), 0) << "a result window stayed";
            Boxes.clear();
            if (search) search->close();
            for (QMdiSubWindow* frame : Main->mdiArea->subWindowList())
                if (frame->widget() && frame->widget()->objectName() != QStringLiteral("frmMainManu")) frame->close();
            Settle();
        }
    }
}

// The lists fill their grids while the progress shows: closing the list or the main
// window meanwhile lets the fill end first.
TEST_F(CloseDuringWorkTest, AListClosedDuringItsFillClosesAfterIt)
{
    struct TList
    {
        const char* Name;
        QAction* TfrmMain::*Action;
        const char* FormName;
        std::function<void(QWidget*)> Start;
    };
    const TList lists[] = {
        {"競走馬一覧の検索", &TfrmMain::actFormKyosobaIchiran, "frmKyosobaIchiran",
         [](QWidget* w) { QTest::mouseClick(qobject_cast<TfrmKyosobaIchiran*>(w)->btnSearch, Qt::LeftButton); }},
        {"騎手一覧のタブ", &TfrmMain::actFormKisyuIchiran, "frmKisyuIchiran",
         [](QWidget* w) {
             QTabWidget* tabs = qobject_cast<TfrmIchiranBase*>(w)->pagMain;
             tabs->setCurrentIndex(tabs->currentIndex() == 1 ? 2 : 1);
         }},
    };
    for (bool closeMain : {false, true}) {
        for (const TList& l : lists) {
            SCOPED_TRACE(std::string(l.Name) + (closeMain ? ", closing the main window" : ", closing the list"));
            if (!Main) OpenMain();
            (Main.get()->*l.Action)->trigger();
            QApplication::processEvents();
            QPointer<QWidget> list = FindOpenForm(QString::fromLatin1(l.FormName));
            ASSERT_NE(list, nullptr);
            const bool during = CloseDuring([&] { l.Start(list); },
                                            [&] {
                                                if (closeMain)
                                                    Main->close();
                                                else
                                                    CloseAsUser(list);
                                            });
            EXPECT_TRUE(during) << "the fill let no messages run";
            Settle();
            if (closeMain) {
                WaitFor([this] { return !Main->isVisible(); });
                EXPECT_FALSE(Main->isVisible()) << "the main window did not close once the fill ended";
                Main.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                continue;
            }
            EXPECT_TRUE(list.isNull()) << "the list did not close once its fill ended";
        }
    }
}

// The entry table and the results view let messages run before they show the next
// race: closed then, they go before the race is shown into them.
TEST_F(CloseDuringWorkTest, ARaceViewClosedWhileItTurnsToTheNextRaceGoes)
{
    const std::vector<std::string> races = Sample().FeedRecords("JV", "RA", '7');
    ASSERT_GE(races.size(), 2u);
    struct TView
    {
        const char* Name;
        std::function<void()> Open;
        const char* FormName;
        std::function<QPushButton*(QWidget*)> Next;
    };
    const std::vector<std::string> two(races.begin(), races.begin() + 2);
    const TView views[] = {
        {"出馬表", [&] { Openers::OpenDenmaList(two, 0); }, "frmDenma",
         [](QWidget* w) { return qobject_cast<TfrmDenma*>(w)->btnNext; }},
        {"成績", [&] { Openers::OpenSeisekiList(two, 0); }, "frmSeiseki",
         [](QWidget* w) { return qobject_cast<TfrmSeiseki*>(w)->btnNext; }},
    };
    for (const TView& v : views) {
        SCOPED_TRACE(v.Name);
        v.Open();
        QApplication::processEvents();
        QPointer<QWidget> view = FindOpenForm(QString::fromLatin1(v.FormName));
        ASSERT_NE(view, nullptr);
        QPushButton* next = v.Next(view);
        ASSERT_TRUE(next->isEnabled());
        const bool during = CloseDuring([&] { QTest::mouseClick(next, Qt::LeftButton); }, [&] { CloseAsUser(view); });
        EXPECT_TRUE(during) << "turning the race let no messages run";
        Settle();
        EXPECT_TRUE(view.isNull()) << "the view did not close";
    }
}

// A search window closed while its racecourse choice is open: the choice closes first
// (as with Esc), then the window.
TEST_F(CloseDuringWorkTest, ASearchClosedOverItsDialogClosesTheDialogFirst)
{
    struct TSearch
    {
        const char* Name;
        QAction* TfrmMain::*Action;
        const char* SearchName;
        std::function<QPushButton*(QWidget*)> Button;
    };
    const TSearch searches[] = {
        {"レース検索", &TfrmMain::actFormRaceSearch, "frmRaceSearch",
         [](QWidget* w) { return qobject_cast<TfrmRaceSearch*>(w)->btnFukusuJoSentaku; }},
        {"条件別集計", &TfrmMain::actFormRaceResultSearch, "frmRaceResultSearch",
         [](QWidget* w) { return qobject_cast<TfrmRaceResultSearch*>(w)->btnFukusuJoSentaku; }},
    };
    for (const TSearch& s : searches) {
        SCOPED_TRACE(s.Name);
        (Main.get()->*s.Action)->trigger();
        QApplication::processEvents();
        QPointer<QWidget> search = FindOpenForm(QString::fromLatin1(s.SearchName));
        ASSERT_NE(search, nullptr);
        QPointer<QWidget> dialog;
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == search) return;
            poll.stop();
            dialog = modal;
            shown = true;
            search->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        poll.start();
        QTest::mouseClick(s.Button(search), Qt::LeftButton);
        poll.stop();
        Settle();
        EXPECT_TRUE(shown) << "no dialog was shown";
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "the dialog stayed open";
        EXPECT_TRUE(search.isNull() || !search->isVisible()) << "the window stayed open";
    }
}

// A window that only reads the store (no loop of its own) still lets window messages
// run at the store's lookups: the entry table or the results view closed while it reads
// its race, by its frame or with the main window, closes once the reading has returned.
TEST_F(CloseDuringWorkTest, AWindowClosedWhileItReadsTheStoreClosesAfterIt)
{
    const std::vector<std::string> races = Sample().FeedRecords("JV", "RA", '7');
    ASSERT_GE(races.size(), 1u);
    struct TCase
    {
        const char* Name;
        std::function<void()> Open;
        const char* FormName;
        TClosed Closed;
    };
    const std::vector<std::string> one{races.front()};
    const TCase cases[] = {
        {"出馬表", [&] { Openers::OpenDenmaList(one, 0); }, "frmDenma", TClosed::Search},
        {"成績", [&] { Openers::OpenSeisekiList(one, 0); }, "frmSeiseki", TClosed::Search},
        {"出馬表", [&] { Openers::OpenDenmaList(one, 0); }, "frmDenma", TClosed::Main},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << ", closing the " << NameOf(c.Closed));
        if (!Main) OpenMain();
        // The store lets messages run at most this often.
        QTest::qWait(60);
        QPointer<QWidget> view;
        const bool during = CloseDuring(c.Open, [&] {
            view = FindOpenForm(QString::fromLatin1(c.FormName));
            if (c.Closed == TClosed::Main)
                Main->close();
            else
                CloseAsUser(view);
        });
        EXPECT_TRUE(during) << "reading the race let no messages run";
        EXPECT_NE(view, nullptr) << "the window was not open while it read";
        if (c.Closed == TClosed::Main) {
            WaitFor([this] { return !Main->isVisible(); });
            EXPECT_FALSE(Main->isVisible()) << "the main window did not close";
            Main.reset();
        }
        WaitFor([&] { return view.isNull(); });
        EXPECT_TRUE(view.isNull()) << "the window did not close";
    }
}
