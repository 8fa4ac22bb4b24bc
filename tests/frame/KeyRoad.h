#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/UnitFrameServices.h"
#include "frame/FormMain.h"
#include "support/RaceFixture.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"
#include "WidgetNames.h"

// What the tests that drive the real main window by keys share.

// A first start over the sample store that the variable names, copied into the test's own
// program folder: the start notices off, the program's windows registered.
inline void StartOverSampleStore(std::unique_ptr<SampleStore::TSampleStore>& store, const TTempProgramFolder& root,
                                 const char* storeVariable)
{
    store = std::make_unique<SampleStore::TSampleStore>(qEnvironmentVariable(storeVariable).toStdString());
    ASSERT_TRUE(store->Ready);
    std::filesystem::copy(store->Root + "/app/Data", std::filesystem::path(root.Path()) / "Data",
                          std::filesystem::copy_options::recursive);
    TMainWindowFixture::SetNoticeFlags(true, true);
    RegisterProgramWindowsInFont();
}

// The window manager's part when a window of the program hides or closes: it hands the
// activation to the main window when no other window of the program took it.
inline void WindowManagerActivates(QWidget& main)
{
    QApplication::processEvents();
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) return;
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
}

// The window manager's part while a command runs: a window of the program that hides (a
// search window as its run starts, a progress dialog, a box) hands the activation on as soon
// as the program lets messages run, as a real one does: to the window it was over, else to
// the modal window up, else to the main window. The test's screen alone leaves no window
// active until the test settles.
class TWindowManagerStandIn : public QObject
{
public:
    explicit TWindowManagerStandIn(QWidget& main) : FMain(&main) { qApp->installEventFilter(this); }
    ~TWindowManagerStandIn() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)) return false;
        QPointer<QWidget> over = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        QTimer::singleShot(0, this, [this, over] { ActivateBelow(over); });
        return false;
    }

private:
    void ActivateBelow(QWidget* over)
    {
        if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return;
        auto shown = [](QWidget* w) { return w && w->isVisible() && !w->isMinimized(); };
        QWidget* next = shown(over) ? over : QApplication::activeModalWidget();
        if (!shown(next)) next = FMain;
        if (shown(next)) next->activateWindow();
    }

    QPointer<QWidget> FMain;
};

// A menu of the menu bar opened by its Alt key where the keyboard is, the item chosen by the
// arrows and Enter.
inline void ChooseMenuItem(Qt::Key alt, const std::function<bool(QAction*)>& item)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
    QTest::keyClick(focus, alt, Qt::AltModifier);
    QApplication::processEvents();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr) << "no menu opened";
    for (int i = 0; i < 40 && !(popup->activeAction() && item(popup->activeAction())); ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(popup->activeAction() && item(popup->activeAction())) << "no such item";
    QTest::keyClick(popup, Qt::Key_Return);
}

// The pop-up menu open, its item whose text starts with caption made current by Down.
// Null when no menu is open.
inline QMenu* PopupOn(const QString& caption)
{
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (int i = 0; popup && i < 20 && !(popup->activeAction() && popup->activeAction()->text().startsWith(caption));
         ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    return popup;
}

// The main window of a first start over the sample store, under a window manager's frame,
// driven by keys: each key goes where the program put the keyboard, the test sets no focus.
// A fixture's SetUp calls Start, its TearDown Stop.
struct TKeyRoad
{
    void Start(const char* storeVariable)
    {
        StartOverSampleStore(Store, Root, storeVariable);
        if (testing::Test::HasFatalFailure()) return;
        StartMain();
    }
    // The main window over the race fixture's sample day (RaceFixture: its races, runners and
    // horses), written through the real writers and copied into Root.
    void StartOverRaceSample()
    {
        {
            TRaceStoreFixture store;
            store.BuildSample();
            store.Rs->CloseIndexFiles();
            store.Rs.reset();
            std::filesystem::copy(std::filesystem::path(GetProgramFolder()) / "Data",
                                  std::filesystem::path(Root.Path()) / "Data", std::filesystem::copy_options::recursive);
        }
        SetProgramFolder(Root.Path());
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterProgramWindowsInFont();
        StartMain();
    }
    // The main window over the store in Root, the program's windows registered.
    void StartMain()
    {
        SetAssumedWindowFrame(QMargins(4, 24, 4, 4));
        Main = std::make_unique<TfrmMain>();
        WindowManager = std::make_unique<TWindowManagerStandIn>(*Main);
        Main->show();
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        QApplication::processEvents();
    }
    void Stop()
    {
        if (Main) Main->close();
        WindowManager.reset();
        Main.reset();
        SetAssumedWindowFrame(std::nullopt);
        UnregisterProgramWindows();
    }

    void Settle()
    {
        FinishCloses();
        WindowManagerActivates(*Main);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    // The window in front: the active top-level window, or the main window's active child.
    QWidget* Front() const
    {
        QWidget* active = QApplication::activeWindow();
        if (active != Main.get()) return active;
        QMdiSubWindow* child = Main->mdiArea->activeSubWindow();
        return child ? child->widget() : nullptr;
    }
    void Menu(Qt::Key alt, const std::function<bool(QAction*)>& item)
    {
        ChooseMenuItem(alt, item);
        Settle();
    }
    void MainMenu(const char* caption)
    {
        Menu(Qt::Key_Z, [caption](QAction* item) {
            return item->text().remove(QLatin1Char('&')).startsWith(QString::fromUtf8(caption));
        });
    }
    void WindowMenu(const char* window)
    {
        Menu(Qt::Key_W, [&](QAction* item) {
            for (QMdiSubWindow* child : Main->mdiArea->subWindowList())
                if (child->widget()->objectName() == QLatin1String(window) &&
                    item->text().endsWith(child->windowTitle()))
                    return true;
            return false;
        });
    }
    // Typed where the keyboard is, as the user types.
    static void Type(const char* text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
        QTest::keyClicks(focus, QString::fromLatin1(text));
        QApplication::processEvents();
    }
    // The entry table of the last racing day's second race, by keys from the main menu.
    void OpenEntryTable()
    {
        MainMenu("出馬表");
        Press(Qt::Key_End, Qt::ControlModifier);
        Press(Qt::Key_Return);
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_NE(Front(), nullptr);
        ASSERT_EQ(Front()->objectName(), QStringLiteral("frmDenma"));
    }
    // A start menu command: the start menu by the window menu where another window is in
    // front, Tab to the button, Enter.
    void StartButton(const char* button)
    {
        if (QWidget* front = Front(); !front || front->objectName() != QLatin1String("frmMainManu"))
            WindowMenu("frmMainManu");
        auto on = [button] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(button);
        };
        for (int i = 0; i < 20 && !on(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(on()) << "Tab reaches no " << button;
        Press(Qt::Key_Return);
    }

    std::unique_ptr<SampleStore::TSampleStore> Store;
    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TWindowManagerStandIn> WindowManager;
};
