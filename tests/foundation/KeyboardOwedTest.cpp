#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitKeyboardRules.h"
#include "foundation/UnitWindowWork.h"

namespace {

// A window filled after it shows, as a result window is: its grid hidden while its work
// runs, a button after it that the keyboard falls to meanwhile.
struct KeyboardOwed : testing::Test
{
    void SetUp() override
    {
        KeepKeyboardWithOpeners(true);
        auto* box = new QVBoxLayout(&Window);
        Grid = new QTableView(&Window);
        Grid->setModel(&Rows);
        Button = new QPushButton(QStringLiteral("CSV"), &Window);
        Field = new QLineEdit(&Window);
        box->addWidget(Grid);
        box->addWidget(Button);
        box->addWidget(Field);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    void TearDown() override { KeepKeyboardWithOpeners(false); }

    // The window brought forward while its work hides its grid; Act runs meanwhile; then
    // the rows come in and the work ends.
    template <class Act> void Fill(Act act)
    {
        Rows.clear();
        auto work = std::make_unique<TWindowWork>(&Window);
        Grid->hide();
        TakeKeyboardInto(&Window);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), Button) << "the keyboard falls to the button meanwhile";
        act();
        Rows.setRowCount(3);
        Rows.setColumnCount(2);
        Grid->show();
        work.reset();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QWidget Window;
    QStandardItemModel Rows;
    QTableView* Grid = nullptr;
    QPushButton* Button = nullptr;
    QLineEdit* Field = nullptr;
};

} // namespace

// Where the keyboard sits while the window fills is no place the user chose: the grid takes
// it once the rows are in, with a current cell.
TEST_F(KeyboardOwed, TheGridTakesTheKeyboardOnceItsRowsAreIn)
{
    Fill([] {});
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    EXPECT_TRUE(Grid->currentIndex().isValid());
}

// Only the user putting the keyboard on a control meanwhile (Tab, a click on a control)
// keeps it there; a key that moves nothing or a click on no control leaves it owed.
TEST_F(KeyboardOwed, OnlyTheKeyboardPutElsewhereMeanwhileStaysThere)
{
    struct TCase
    {
        const char* How;
        std::function<void(KeyboardOwed&)> Act;
        bool Stays;
    };
    const TCase cases[] = {
        {"Shift alone", [](KeyboardOwed& t) { QTest::keyClick(t.Button, Qt::Key_Shift); }, false},
        {"a click on no control",
         [](KeyboardOwed& t) { QTest::mouseClick(&t.Window, Qt::LeftButton, {}, QPoint(1, 1)); }, false},
        {"a click on the button", [](KeyboardOwed& t) { QTest::mouseClick(t.Button, Qt::LeftButton); }, true},
        {"Tab", [](KeyboardOwed& t) { QTest::keyClick(t.Button, Qt::Key_Tab); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.How);
        QWidget* at = nullptr;
        Fill([&] {
            c.Act(*this);
            at = QApplication::focusWidget();
        });
        if (c.Stays)
            EXPECT_EQ(QApplication::focusWidget(), at);
        else
            EXPECT_EQ(QApplication::focusWidget(), Grid);
    }
}

// A dialog opened over the window meanwhile (a progress dialog, a box) and closed gives the
// keyboard back to no stand-in: the grid takes it once the rows are in.
TEST_F(KeyboardOwed, ADialogOpenedMeanwhileGivesTheKeyboardBackToTheGrid)
{
    Fill([this] {
        QDialog progress(&Window);
        progress.show();
        progress.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
        progress.hide();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        QApplication::processEvents();
    });
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    EXPECT_TRUE(Grid->currentIndex().isValid());
}

namespace {

// A window of pages whose work takes the keyboard from the control that has it: a field,
// then pages (a grid, a grid and a button, a check box only, a text only), then a button.
struct KeyboardAfterWork : testing::Test
{
    void SetUp() override
    {
        KeepKeyboardWithOpeners(true);
        auto* box = new QVBoxLayout(&Window);
        Field = new QLineEdit(&Window);
        Pages = new QTabWidget(&Window);
        Button = new QPushButton(QStringLiteral("閉じる"), &Window);
        for (QWidget* w : {static_cast<QWidget*>(Field), static_cast<QWidget*>(Pages), static_cast<QWidget*>(Button)})
            box->addWidget(w);
        for (int i = 0; i < 2; ++i) {
            auto* page = new QWidget;
            auto* l = new QVBoxLayout(page);
            Grids[i] = new QTableView(page);
            Grids[i]->setModel(&Rows[i]);
            Rows[i].setRowCount(4);
            Rows[i].setColumnCount(3);
            l->addWidget(Grids[i]);
            if (i == 1) l->addWidget(new QPushButton(QStringLiteral("抽出"), page));
            Pages->addTab(page, QStringLiteral("grid %1").arg(i));
        }
        Option = new QCheckBox(QStringLiteral("option"));
        Pages->addTab(Option, QStringLiteral("option"));
        Pages->addTab(new QLabel(QStringLiteral("text")), QStringLiteral("text"));
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        Grids[0]->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { KeepKeyboardWithOpeners(false); }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QWidget Window;
    QLineEdit* Field = nullptr;
    QTabWidget* Pages = nullptr;
    QPushButton* Button = nullptr;
    QTableView* Grids[2] = {};
    QStandardItemModel Rows[2];
    QCheckBox* Option = nullptr;
};

} // namespace

// The window's work disables it, or hides what holds the grid that has the keyboard, and lets messages
// run, as a window does while it fills: once it has ended the keyboard is back in the grid
// with a current cell, unless the user put it on another control meanwhile.
TEST_F(KeyboardAfterWork, TheKeyboardComesBackWhenTheWorkEnds)
{
    struct TCase
    {
        const char* How;
        bool Disables;     // else it hides the pages that hold the grid
        bool AsWork;       // the work known to the frame (a close meanwhile waits for it)
        bool TabMeanwhile; // the user moves the keyboard on by Tab while the grid is hidden
    };
    const TCase cases[] = {
        {"disables itself", true, false, false},
        {"disables itself as work", true, true, false},
        {"hides the grid's pages", false, false, false},
        {"hides the grid's pages as work", false, true, false},
        {"hides the grid's pages, Tab meanwhile", false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.How);
        Grids[0]->setFocus();
        Grids[0]->setCurrentIndex({});
        Settle();
        QWidget* reached = nullptr;
        {
            std::unique_ptr<TWindowWork> work(c.AsWork ? new TWindowWork(&Window) : nullptr);
            if (c.Disables)
                Window.setEnabled(false);
            else
                Pages->hide();
            Settle();
            EXPECT_NE(QApplication::focusWidget(), Grids[0]);
            if (c.TabMeanwhile) {
                Key(Qt::Key_Tab);
                reached = QApplication::focusWidget();
            }
            Window.setEnabled(true);
            Pages->show();
        }
        Settle();
        if (c.TabMeanwhile) {
            ASSERT_NE(reached, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), reached) << "the keyboard stays where the user put it";
            continue;
        }
        EXPECT_EQ(QApplication::focusWidget(), Grids[0]);
        EXPECT_TRUE(Grids[0]->currentIndex().isValid());
    }
}

// Once a page is turned, by Ctrl+PageDown or Ctrl+PageUp (round from the first to the last)
// from its grid or its tab bar, or by a click on its tab, the keyboard is on a control of
// the page shown: its grid with a current cell, else its first control, else the tab bar;
// also where the page's handler disables the window while it fills the page. An arrow on
// the tab bar turns the page and leaves the keyboard there.
TEST_F(KeyboardAfterWork, APageTurnedPutsTheKeyboardOnThePageShown)
{
    auto clickTab = [this](int tab) {
        QTest::mouseClick(Pages->tabBar(), Qt::LeftButton, {}, Pages->tabBar()->tabRect(tab).center());
        Settle();
    };
    struct TCase
    {
        const char* How;
        int From;        // the page shown before
        bool FromTabBar; // the keyboard on the tab bar, else in the page
        std::function<void()> Turn;
        int Page;          // the page shown after
        QWidget* Expected; // where the keyboard is then
    };
    QWidget* bar = Pages->tabBar();
    const TCase cases[] = {
        {"Ctrl+PageDown from the grid", 0, false, [&] { Key(Qt::Key_PageDown, Qt::ControlModifier); }, 1, Grids[1]},
        {"Ctrl+PageDown from the tab bar", 0, true, [&] { Key(Qt::Key_PageDown, Qt::ControlModifier); }, 1, Grids[1]},
        {"Ctrl+PageUp round to the last page", 0, false, [&] { Key(Qt::Key_PageUp, Qt::ControlModifier); }, 3, bar},
        {"Ctrl+PageDown to a page without a grid", 1, false, [&] { Key(Qt::Key_PageDown, Qt::ControlModifier); }, 2,
         Option},
        {"a click on the tab", 0, false, [&] { clickTab(1); }, 1, Grids[1]},
        {"a click on the tab from the tab bar", 1, true, [&] { clickTab(0); }, 0, Grids[0]},
        {"Right on the tab bar", 0, true, [&] { Key(Qt::Key_Right); }, 1, bar},
    };
    for (const bool disables : {false, true}) {
        QMetaObject::Connection handler;
        if (disables)
            handler = QObject::connect(Pages, &QTabWidget::currentChanged, &Window, [this] {
                Window.setEnabled(false);
                QApplication::processEvents();
                Window.setEnabled(true);
            });
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.How) + (disables ? ", the window disabled while it fills" : ""));
            Pages->setCurrentIndex(c.From);
            Settle();
            QWidget* start = c.FromTabBar ? bar : c.From < 2 ? static_cast<QWidget*>(Grids[c.From]) : Option;
            start->setFocus();
            Settle();
            ASSERT_EQ(QApplication::focusWidget(), start);
            c.Turn();
            EXPECT_EQ(Pages->currentIndex(), c.Page);
            EXPECT_EQ(QApplication::focusWidget(), c.Expected);
            if (auto* grid = qobject_cast<QTableView*>(c.Expected)) EXPECT_TRUE(grid->currentIndex().isValid());
        }
        QObject::disconnect(handler);
    }
}

// Tab and Backtab reach a group of options on its checked option and pass over the others;
// so does the keyboard a window gives its options.
TEST(KeyboardOptions, AGroupOfOptionsTakesTheKeyboardOnItsCheckedOption)
{
    KeepKeyboardWithOpeners(true);
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    box->addWidget(field);
    QRadioButton* options[3];
    auto* group = new QButtonGroup(&window);
    for (int i = 0; i < 3; ++i) {
        options[i] = new QRadioButton(QStringLiteral("option %1").arg(i), &window);
        group->addButton(options[i]);
        box->addWidget(options[i]);
    }
    options[1]->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    box->addWidget(ok);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    auto key = [](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    const std::pair<Qt::Key, QWidget*> road[] = {{Qt::Key_Tab, options[1]},
                                                 {Qt::Key_Tab, ok},
                                                 {Qt::Key_Backtab, options[1]},
                                                 {Qt::Key_Backtab, field},
                                                 {Qt::Key_Tab, options[1]},
                                                 {Qt::Key_Down, options[2]},
                                                 {Qt::Key_Tab, ok},
                                                 {Qt::Key_Backtab, options[2]}};
    int step = 0;
    for (const auto& [k, expected] : road) {
        SCOPED_TRACE(step++);
        key(k);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    EXPECT_TRUE(options[2]->isChecked()) << "an arrow chooses";
    KeepKeyboardWithOpeners(false);
}

// A comment that takes Tab as a character keeps doing so, and Ctrl+Tab and Ctrl+Shift+Tab
// leave it for the next and the previous control.
TEST(KeyboardText, ATextThatTakesTabIsLeftByCtrlTab)
{
    KeepKeyboardWithOpeners(true);
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(memo), static_cast<QWidget*>(ok)})
        box->addWidget(w);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\t"));
    QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\t")) << "Ctrl+Tab types nothing";
    EXPECT_FALSE(memo->tabChangesFocus());
    KeepKeyboardWithOpeners(false);
}
