#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitKeyboardRules.h"
#include "support/StandInFrame.h"

namespace {

// A window of each kind the program makes, larger than the screen or not: as it shows, it
// lies within the screen's room, and its button can be brought into view there.
TEST(ScreenFitRule, EveryWindowShowsWithinTheScreenWithItsButtonInReach)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase
    {
        const char* Name;
        // Makes the window and its button; true when its controls must scroll.
        std::function<QWidget*(QPushButton*&)> Make;
        bool Scrolls;
    };
    auto laidOut = [](QSize fixed, QSize content, QPushButton*& button) {
        auto* dialog = new QDialog;
        auto* layout = new QVBoxLayout(dialog);
        auto* body = new QWidget(dialog);
        body->setMinimumSize(content);
        layout->addWidget(body, 1);
        button = new QPushButton(QStringLiteral("閉じる"), dialog);
        layout->addWidget(button, 0, Qt::AlignRight);
        dialog->resize(fixed);
        if (!fixed.isEmpty()) dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()));
        return dialog;
    };
    const QSize big = room.size() + QSize(300, 200);
    const TCase cases[] = {
        {"a small dialog", [&](QPushButton*& b) { return laidOut(QSize(300, 200), QSize(100, 100), b); }, false},
        {"a laid-out dialog fixed at a design size taller and wider than the screen",
         [&](QPushButton*& b) { return laidOut(big, QSize(200, 200), b); }, false},
        {"a laid-out dialog whose controls need more than the screen",
         [&](QPushButton*& b) { return laidOut(QSize(), big, b); }, true},
        {"a window of hand-placed controls larger than the screen",
         [&](QPushButton*& b) {
             auto* window = new QWidget;
             window->setFixedSize(big);
             b = new QPushButton(QStringLiteral("閉じる"), window);
             b->setGeometry(big.width() - 100, big.height() - 40, 90, 30);
             return window;
         },
         true},
    };
    // The main window shown: it tells how much the window manager's frame takes.
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    frame.Main.show();
    QApplication::processEvents();
    KeepWindowsOnScreen(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QPushButton* button = nullptr;
        std::unique_ptr<QWidget> window(c.Make(button));
        // Placed partly off the screen, as a saved place of a larger screen would put it.
        window->move(room.topLeft() + QPoint(room.width() / 2, room.height() / 2));
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(window->frameGeometry())) << "beyond the screen";
        auto* area = window->findChild<QScrollArea*>();
        EXPECT_EQ(area != nullptr, c.Scrolls);
        if (area) area->ensureWidgetVisible(button);
        QApplication::processEvents();
        const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(room.contains(shown)) << "the button lies beyond the screen";
        EXPECT_TRUE(window->geometry().contains(shown)) << "the button lies outside its window";
        EXPECT_TRUE(button->isVisibleTo(window.get()));
    }
    KeepWindowsOnScreen(false);
}

// A window of a grid with a row of buttons wider than the room above it, and a laid-out
// page taller than the room but narrow enough: fitted to the room, the grid window keeps
// its grid and its 閉じる in the window (only the row scrolls sideways), and the tall page
// scrolls down only, its bar given room beside it.
TEST(ScreenFitRule, AGridWindowShrinksItsGridAndATallPageScrollsOnlyDown)
{
    const QSize room(600, 400);
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* row = new QWidget(&window);
        auto* buttons = new QHBoxLayout(row);
        for (int i = 0; i < 12; ++i) {
            auto* b = new QPushButton(QStringLiteral("所属%1").arg(i), row);
            b->setFixedWidth(80);
            buttons->addWidget(b);
        }
        layout->addWidget(row);
        auto* grid = new QTableWidget(200, 30, &window);
        layout->addWidget(grid, 1);
        auto* close = new QPushButton(QStringLiteral("閉じる"), &window);
        layout->addWidget(close, 0, Qt::AlignRight);
        window.resize(1100, 700);
        EXPECT_TRUE(ScrollWhenLargerThan(&window, room));
        window.resize(room);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(grid->parentWidget(), &window) << "the grid went into a scroll area";
        EXPECT_TRUE(window.rect().contains(QRect(close->mapTo(&window, QPoint(0, 0)), close->size())));
        EXPECT_TRUE(window.rect().contains(QRect(grid->mapTo(&window, QPoint(0, 0)), grid->size())));
        // The grid scrolls itself to its last cell, which shows in the window.
        grid->setCurrentCell(199, 29);
        QApplication::processEvents();
        const QRect cell = grid->visualRect(grid->currentIndex());
        EXPECT_TRUE(grid->viewport()->rect().intersects(cell));
        EXPECT_TRUE(window.rect().contains(grid->viewport()->mapTo(&window, cell.center())));
    }
    {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* body = new QWidget(&dialog);
        body->setMinimumSize(500, 700);
        layout->addWidget(body);
        auto* close = new QPushButton(QStringLiteral("閉じる"), &dialog);
        layout->addWidget(close, 0, Qt::AlignRight);
        // At the size its layout needs: narrower than the room, taller.
        dialog.resize(dialog.minimumSizeHint());
        EXPECT_TRUE(ScrollWhenLargerThan(&dialog, room));
        dialog.show();
        QApplication::processEvents();
        auto* area = dialog.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the page scrolls sideways by its own bar";
        area->ensureWidgetVisible(close, 0, 0);
        QApplication::processEvents();
        EXPECT_TRUE(
            area->viewport()->rect().contains(QRect(close->mapTo(area->viewport(), QPoint(0, 0)), close->size())))
            << "閉じる is cut by the bar";
    }
}

// The window's controls that Tab runs through, in its tab order.
std::vector<QWidget*> TabOrder(QWidget* window)
{
    std::vector<QWidget*> order;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && w->isVisibleTo(window) && (w->focusPolicy() & Qt::TabFocus)) order.push_back(w);
    return order;
}

// A window of each kind whose controls the fit moves, four fields and two buttons larger
// than the room.
const QSize FitRoom(500, 300);
struct TFitCase
{
    const char* Name;
    bool LaidOut;
    bool ButtonsBelow; // hand-placed: the buttons in a row below the fields, else beside them
    const char* Made;  // what the fit puts the controls in
};
const TFitCase FitCases[] = {
    {"hand-placed fields above a row of buttons", false, true, "hoofButtonRow"},
    {"hand-placed fields with buttons beside them", false, false, "hoofScrollArea"},
    {"laid-out fields that need more than the room", true, false, "hoofScrollArea"},
};

// The window of a case shown and active: its fields.
std::vector<QLineEdit*> ShowFitCase(QWidget& window, const TFitCase& c)
{
    QVBoxLayout* layout = c.LaidOut ? new QVBoxLayout(&window) : nullptr;
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(&window);
        fields.push_back(field);
        if (layout) {
            field->setMinimumSize(400, 150);
            layout->addWidget(field);
        } else {
            field->setGeometry(10, 10 + 120 * i, 300, 24);
        }
    }
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QStringLiteral("ボタン%1").arg(i), &window);
        if (layout)
            layout->addWidget(button);
        else if (c.ButtonsBelow)
            button->setGeometry(10 + 100 * i, 420, 90, 28);
        else
            button->setGeometry(320, 10 + 40 * i, 90, 28);
    }
    if (!layout) window.setFixedSize(420, 460);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return fields;
}

// A window of each kind that fits its room by scrolling its controls, the keyboard in one of
// its fields: fitted, the field keeps the keyboard, Tab runs through the controls in their
// unfitted order (the first field first, the buttons last) and never stops at the area
// that scrolls them.
TEST(ScreenFitRule, FittingAWindowKeepsItsFocusAndTabOrder)
{
    for (const TFitCase& c : FitCases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        const std::vector<QLineEdit*> fields = ShowFitCase(window, c);
        fields[1]->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const std::vector<QWidget*> before = TabOrder(&window);
        ASSERT_EQ(before.front(), fields[0]);

        ASSERT_TRUE(ScrollWhenLargerThan(&window, FitRoom));
        QApplication::processEvents();
        EXPECT_NE(window.findChild<QWidget*>(QLatin1String(c.Made)), nullptr) << "fitted another way";
        EXPECT_EQ(QApplication::focusWidget(), fields[1]) << "the keyboard moved";
        EXPECT_EQ(TabOrder(&window), before) << "the tab order changed";
    }
}

// A window fitted as it comes forward, within the command that brought it (the frame fits a
// child to the area as it opens it, after the area's activation owed it the keyboard), with
// no message run before the command ends: its controls show at once, and once the command
// has run the keyboard is in its first field.
TEST(ScreenFitRule, AWindowFittedAsItComesForwardTakesTheKeyboard)
{
    for (const TFitCase& c : FitCases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        const std::vector<QLineEdit*> fields = ShowFitCase(window, c);
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);

        bool fitted = false;
        bool shown = false;
        QTimer::singleShot(0, &window, [&] {
            TakeKeyboardInto(&window);
            fitted = ScrollWhenLargerThan(&window, FitRoom);
            shown = fields[0]->isVisible();
        });
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(fitted);
        EXPECT_TRUE(shown) << "the controls hidden until messages run";
        EXPECT_EQ(QApplication::focusWidget(), fields[0]) << "the keyboard in no control of the window";
    }
}

} // namespace
