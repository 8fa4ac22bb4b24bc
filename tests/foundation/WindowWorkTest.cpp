#include <QObject>
#include <QCloseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/UnitWindowWork.h"
#include "support/EventWait.h"

namespace {

// Counts the closes a window is asked for.
struct TCloseCounter : QObject
{
    int Closes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) ++Closes;
        return false;
    }
};

} // namespace

// A close asked while a store read holds closes waits, without spinning, for the loop to
// run outside the read (a box opened meanwhile runs its own loop under the hold), and
// comes then.
TEST(WindowCloseHold, AWindowAskedToCloseDuringAHoldClosesAfterItWithoutSpinning)
{
    QWidget window;
    GuardWindowClose(&window);
    TCloseCounter counter;
    window.installEventFilter(&counter);
    window.show();
    {
        TWindowCloseHold hold;
        EXPECT_FALSE(window.close());
        QTest::qWait(300);
        EXPECT_TRUE(window.isVisible()) << "the window closed during the hold";
        EXPECT_LE(counter.Closes, 20) << "the refused close was asked again without pause";
    }
    EXPECT_TRUE(RunEventsUntil([&window] { return !window.isVisible(); })) << "the window did not close after the hold";
}
