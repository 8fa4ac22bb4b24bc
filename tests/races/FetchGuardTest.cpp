#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    EXPECT_EQ(frame.BlockCount, 2);
}
