#include <memory>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/UnitFrameServices.h"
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
        box->addWidget(Grid);
        box->addWidget(Button);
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

// A key the user pressed in the window meanwhile leaves the keyboard where it is.
TEST_F(KeyboardOwed, AKeyTheUserPressedMeanwhileKeepsTheKeyboardWhereItIs)
{
    Fill([this] { QTest::keyClick(Button, Qt::Key_Shift); });
    EXPECT_EQ(QApplication::focusWidget(), Button);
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
