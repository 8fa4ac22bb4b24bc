/*
 * Checks the progress dialog and the right-aligned edit field by running them as real widgets.
 * ShowProgress starts a run: it chooses the visible parts, resets the bar and clears an earlier
 * cancel, after which SetMaxCount, SetCount and StepCount move bar and texts together. The Cancel
 * button only sets a flag for the working code to read. While Cancel is offered, a timer picks the
 * screen cursor by mouse position; the tests call its handler directly instead of waiting.
 */
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/FormProgress.h"
#include "foundation/RightEdit.h"
#include "foundation/MessageBoxes.h"

namespace {

// Each test gets a fresh dialog. The cursor belongs to the whole process, so it is put back even
// when a test stops at a failed assertion.
struct ProgressTest : testing::Test
{
    TfrmProgress dialog;
    ~ProgressTest() override { SetScreenCursor(TScreenCursor::crDefault); }
};

} // namespace

TEST_F(ProgressTest, LayoutFollowsTheShownParts)
{
    struct Case
    {
        bool bar, cancel, counters;
        int messageTop;
    };
    // The message moves up to 28 when the bar or Cancel needs room below it; the counters alone
    // leave it at 52.
    const Case cases[] = {
        {false, false, false, 52}, {true, false, false, 28}, {false, true, false, 28},
        {true, true, true, 28},    {false, false, true, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bar " << c.bar << " cancel " << c.cancel << " counters " << c.counters);
        // The same dialog serves all cases, so parts shown by one case must be hidden again by the
        // next.
        dialog.ShowProgress(QStringLiteral("データ読込中"), c.bar, c.cancel, c.counters);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("処理中"));
        EXPECT_EQ(dialog.lblMsg->text(), QStringLiteral("データ読込中"));
        EXPECT_EQ(dialog.lblMsg->y(), c.messageTop);
        EXPECT_EQ(dialog.prbProgressBar->isVisible(), c.bar);
        EXPECT_EQ(dialog.btnCancel->isVisible(), c.cancel);
        EXPECT_EQ(dialog.txtReadingCount->isVisible(), c.counters);
        EXPECT_EQ(dialog.lblSlash->isVisible(), c.counters);
        EXPECT_EQ(dialog.txtTotalReadCount->isVisible(), c.counters);
        // The cursor timer runs exactly while Cancel is offered.
        EXPECT_EQ(dialog.timProgress->isActive(), c.cancel);
        // Nothing overlaps the message or sticks out of the dialog.
        for (QWidget* w : {static_cast<QWidget*>(dialog.txtReadingCount), static_cast<QWidget*>(dialog.prbProgressBar),
                           static_cast<QWidget*>(dialog.btnCancel)}) {
            // Hidden parts do not take part in the layout check; their geometry may overlap the
            // message.
            if (!w->isVisible()) continue;
            EXPECT_FALSE(w->geometry().intersects(dialog.lblMsg->geometry())) << w->objectName().toStdString();
            EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.timProgress->isActive());
}

TEST_F(ProgressTest, CountsStayWithinTheTotal)
{
    dialog.ShowProgress(QStringLiteral("集計中"), true, true, true);
    dialog.SetMaxCount(10);
    dialog.SetCount(0);
    EXPECT_EQ(dialog.txtTotalReadCount->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("0"));

    dialog.StepCount(4);
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("4"));
    // 4 + 100 would be 104; the position stops at the total of 10.
    dialog.StepCount(100);
    EXPECT_EQ(dialog.Position(), 10);
    EXPECT_EQ(dialog.prbProgressBar->value(), dialog.prbProgressBar->maximum());
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("10"));

    // SetCount may also go back, here from 10 to 7. With a small total the bar's value is the
    // count itself.
    dialog.SetCount(7);
    EXPECT_EQ(dialog.prbProgressBar->value(), 7);
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("7"));

    // A new run starts the bar again; the counts keep their texts until set.
    dialog.ShowProgress(QStringLiteral("次"), true, false, true);
    EXPECT_EQ(dialog.prbProgressBar->value(), 0);
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("7"));

    // Totals beyond int still move the bar in proportion.
    dialog.SetMaxCount(10'000'000'000);
    // Both numbers exceed what QProgressBar's int range can hold, so the bar must be scaled: only
    // the ratio of one half is compared, with room for rounding, while the text shows the full
    // count.
    dialog.SetCount(5'000'000'000);
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("5000000000"));
    EXPECT_NEAR(double(dialog.prbProgressBar->value()) / dialog.prbProgressBar->maximum(), 0.5, 1e-6);

    // An empty total shows an empty bar, not a busy one.
    dialog.SetMaxCount(0);
    // With a total of 0 the step is capped at once, so the count stays 0.
    dialog.StepCount(1);
    EXPECT_EQ(dialog.txtReadingCount->text(), QStringLiteral("0"));
    // Qt draws a busy indicator when minimum and maximum are both 0, so the maximum has to stay
    // above 0.
    EXPECT_GT(dialog.prbProgressBar->maximum(), 0);
    dialog.close();
}

TEST_F(ProgressTest, SetMaxCountShowsTheBarEvenWhenHidden)
{
    dialog.ShowProgress(QStringLiteral("処理中"), false, false, false);
    EXPECT_FALSE(dialog.prbProgressBar->isVisible());
    // Setting a total brings the bar back although ShowProgress was told to leave it out.
    dialog.SetMaxCount(5);
    EXPECT_TRUE(dialog.prbProgressBar->isVisible());
    dialog.close();
}

TEST_F(ProgressTest, CancelHoldsUntilTheNextShow)
{
    dialog.ShowProgress(QStringLiteral("検索中"), true, true, false);
    EXPECT_FALSE(dialog.IsCanceled());
    // click() runs the connected slots before it returns, so the flag can be read without an event
    // loop.
    dialog.btnCancel->click();
    EXPECT_TRUE(dialog.IsCanceled());
    // Cancel is only a request: the dialog stays until its user closes it.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsCanceled());

    // Showing the dialog again starts a new run, and a cancel left over from the last one must not
    // stop it.
    dialog.ShowProgress(QStringLiteral("検索中"), true, true, false);
    EXPECT_FALSE(dialog.IsCanceled());
    dialog.close();
}

TEST_F(ProgressTest, CursorIsArrowOverTheShownDialogBorderIncluded)
{
    dialog.ShowProgress(QStringLiteral("処理中"), false, true, false);
    const QRect r = dialog.ShownRect();
    ASSERT_FALSE(r.isNull());
    // One past QRect::right(), which is left + width - 1. With left 100 and width 300 this is 400,
    // a point that still counts as inside; 401 is the first outside.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    struct Case
    {
        QPoint p;
        bool inside;
    };
    const Case cases[] = {
        {r.center(), true},
        {r.topLeft(), true},
        {QPoint(right, bottom), true},
        {QPoint(r.left() - 1, r.top()), false},
        {QPoint(right + 1, r.center().y()), false},
        {QPoint(r.center().x(), bottom + 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog.IsOverShownRect(c.p), c.inside) << c.p.x() << "," << c.p.y();

    // The timer's choice of cursor.
    QCursor::setPos(r.center());
    // Not every platform lets a program move the pointer; where the move had no effect the cursor
    // checks are skipped.
    if (QCursor::pos() == r.center()) {
        dialog.timProgressTimer();
        EXPECT_EQ(GetScreenCursor(), TScreenCursor::crArrow);
        // Well outside the dialog, where the timer has to choose the hourglass.
        QCursor::setPos(QPoint(right + 50, bottom + 50));
        dialog.timProgressTimer();
        EXPECT_EQ(GetScreenCursor(), TScreenCursor::crHourGlass);
    }

    // Without Cancel the timer leaves the cursor alone.
    SetScreenCursor(TScreenCursor::crDefault);
    dialog.ShowProgress(QStringLiteral("処理中"), true, false, false);
    dialog.timProgressTimer();
    EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);
    dialog.close();
}

namespace {

// Leftmost column of the rendered edit where the text leaves its mark.
int LeftmostInk(QWidget& edit)
{
    // Draws the widget into an image, so the result shows the text as painted and not just the
    // alignment property.
    const QImage image = edit.grab().toImage();
    // Sampled near the top in the middle, where the digits are not expected to reach. The margin
    // of 3 pixels keeps the frame out here and in the scan.
    const QRgb background = image.pixel(image.width() / 2, 3);
    // Columns form the outer loop, so the first hit is the leftmost one. A pixel counts as text
    // when it is more than 60 grey levels darker than the background: on white, 255, that is below
    // 195.
    for (int x = 3; x < image.width() - 3; ++x)
        for (int y = 3; y < image.height() - 3; ++y)
            if (qGray(image.pixel(x, y)) < qGray(background) - 60) return x;
    // No text found; the comparisons with half the width then fail too.
    return -1;
}

} // namespace

TEST(RightEdit, DigitsSitAtTheRightEdge)
{
    TRightEdit edit;
    // A fixed width leaves plenty of room for five digits, so the text does not scroll.
    edit.resize(160, edit.sizeHint().height());
    edit.show();
    edit.setText(QStringLiteral("12"));
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    const int before = LeftmostInk(edit);
    EXPECT_GT(before, edit.width() / 2);

    edit.setFocus();
    // Puts the caret behind "12" without selecting, so the typed digits are appended and replace
    // nothing.
    edit.end(false);
    for (QChar c : QStringLiteral("345")) {
        // The edit inserts the event's text; the key code is kept in step with it, so '3' goes
        // with Key_0 + 3.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), QStringLiteral("12345"));
    // The text grew to the left: its right edge stayed put.
    const int after = LeftmostInk(edit);
    EXPECT_GT(after, edit.width() / 2);
    // Three more digits have to push the left edge of the text further left, yet not past the
    // middle.
    EXPECT_LT(after, before);
}
