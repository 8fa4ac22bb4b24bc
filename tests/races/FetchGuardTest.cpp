#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/MessageBoxes.h"
#include "races/UnitFetchGuard.h"
#include "support/ScopedErrorLog.h"
#include "support/StandInFrame.h"
#include "support/TempProgramFolder.h"

TEST(FetchGuard, BlocksBothWindowsAndRestoresEverythingHoweverTheCallEnds)
{
    TTempProgramFolder folder;
    TScopedErrorLog log;
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    std::vector<QString> boxes;
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    });
    QWidget window;
    TFetchGuard guard(&window, "出馬表");

    // Both passes use one guard, so the throwing pass also shows that a finished call leaves it
    // ready for another.
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise);
        bool ran = false;
        const bool ok = guard.Run("中央オッズ取得", [&] {
            ran = true;
            EXPECT_TRUE(guard.IsFetching());
            EXPECT_TRUE(guard.IsInputBlocked());
            EXPECT_TRUE(TFetchGuard::IsHourGlass());
            EXPECT_EQ(frame.Blocks, 1);
            // A second call meanwhile is refused with a box that stays usable.
            EXPECT_TRUE(guard.RefuseWhileFetching());
            // Run catches this and returns false; the exception accounts for the one log line
            // counted below.
            if (raise) throw std::runtime_error("boom");
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(ok, !raise);
        EXPECT_FALSE(guard.IsFetching());
        EXPECT_FALSE(guard.IsInputBlocked());
        EXPECT_FALSE(TFetchGuard::IsHourGlass());
        EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);
        EXPECT_EQ(frame.Blocks, 0);
        EXPECT_TRUE(window.isEnabled());
    }
    EXPECT_EQ(boxes, std::vector<QString>(2, QStringLiteral("他のデータを取得中です")));
    EXPECT_EQ(log.Count("出馬表 - 中央オッズ取得"), 1);
    EXPECT_FALSE(guard.RefuseWhileFetching());

    // The video call sets only the flag.
    guard.Run("映像", [&] { EXPECT_FALSE(guard.IsInputBlocked()); EXPECT_TRUE(guard.IsFetching()); }, false);
    // Still 2, one block from each pass above: the false argument kept the third call from
    // blocking.
    EXPECT_EQ(frame.BlockCount, 2);
}

// The window closed while its call runs and lets messages run: it stays until the call
// has ended and the guard has put everything back, then it goes.
TEST(FetchGuard, AWindowClosedDuringItsCallGoesAfterIt)
{
    TTempProgramFolder folder;
    TScopedErrorLog log;
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    QPointer<QWidget> window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    auto* guard = new TFetchGuard(window, "出馬表");
    // The guard dies with its window, so freeing the window inside the call would free the guard
    // while Run is still using it.
    QObject::connect(window, &QObject::destroyed, [guard] { delete guard; });
    bool closedDuring = false;
    guard->Run("中央オッズ取得", [&] {
        window->close();
        closedDuring = window && window->isVisible();
        QApplication::processEvents();
        // processEvents alone does not deliver these deferred deletes, so they are sent by hand to
        // bring out a deletion that comes too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(window.isNull()) << "freed under its call";
        EXPECT_TRUE(guard->IsFetching());
    });
    EXPECT_TRUE(closedDuring) << "the close was not held";
    // Several turns of the event loop, for the held close and then for the deferred delete that
    // follows it.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(window.isNull()) << "the window did not close once the call ended";
    EXPECT_EQ(frame.Blocks, 0);
}
