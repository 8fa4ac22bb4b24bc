#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"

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
