/*
 * Drives the error log, the configuration and the application's last exception guard into failure
 * and looks at the message boxes that result. A recorder takes each box in place of the screen and
 * keeps its type, text and buttons in order of arrival. The override cursor is state of the whole
 * process, so the tests that change it also see that it ends as default.
 */
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "platform/GuardedApplication.h"
#include "foundation/MessageBoxes.h"
#include "support/TempProgramFolder.h"

namespace {

struct Box
{
    TMsgDlgType type;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The lambda holds this, so a recorder must not be copied or moved while in use. boxes stands
// before scope so that it is built first and outlives the interceptor that writes to it.
struct BoxRecorder
{
    std::vector<Box> boxes;
    TScopedMessageBoxInterceptor scope{[this](TMsgDlgType t, const QString& s, QMessageBox::StandardButtons b) {
        boxes.push_back({t, s, b});
        return QMessageBox::Ok;
    }};
};

} // namespace

TEST(MessageBoxes, ErrorLogBoxesAreErrorBoxesWithOkAndDefaultCursor)
{
    TTempProgramFolder folder;
    BoxRecorder recorder;
    InstallMessageBoxHandlers();
    // Set first so that the checks after WriteError prove that showing the box took the hourglass
    // away.
    SetScreenCursor(TScreenCursor::crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    {
        TErrorLog log;
        log.WriteError(-900, "TfrmMain.FormCreate", "内容", "詳細");
        EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        std::runtime_error failure("壊れたレコード");
        // WriteException still brings a box after this: the count of three below includes it.
        log.SetShowMessage(false);
        log.WriteException(failure, "TfrmMain.FormCreate", "メイン処理");
    }
    // The configuration's load and save boxes come the same way.
    {
        TConfig config;
        config.InstallFolder = folder / "not-a-folder/deeper";
        // A plain file now holds the name of the parent folder, so the install folder cannot be
        // created and saving has to fail.
        std::ofstream(folder / "not-a-folder") << "x";
        EXPECT_FALSE(config.SaveConfig());
    }
    RemoveMessageBoxHandlers();

    ASSERT_EQ(recorder.boxes.size(), 3u);
    for (const Box& box : recorder.boxes) {
        EXPECT_EQ(box.type, TMsgDlgType::mtError);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
    }
    EXPECT_TRUE(recorder.boxes[0].text.startsWith(QStringLiteral("エラー : -900\n処理 : TfrmMain.FormCreate")));
    EXPECT_EQ(recorder.boxes[1].text, QStringLiteral("メイン処理で予期しないエラーが発生しました。"));
    EXPECT_EQ(recorder.boxes[2].text, QStringLiteral("SYSTEM-ERROR\n設定ファイル書込エラー"));
}

TEST(MessageBoxes, ScreenCursorKeepsOneOverrideLevel)
{
    SetScreenCursor(TScreenCursor::crHourGlass);
    // Replaces the shape on the same level. Were it stacked on Qt's override cursors, the single
    // crDefault at the end would uncover the hourglass instead of leaving none.
    SetScreenCursor(TScreenCursor::crArrow);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    {
        THourGlassCursor busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(GetScreenCursor(), TScreenCursor::crArrow);
    SetScreenCursor(TScreenCursor::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(MessageBoxes, LastGuardShowsWhatEscapedAndGoesOn)
{
    BoxRecorder recorder;
    EXPECT_TRUE(TGuardedApplication::Guard([] { return true; }));
    EXPECT_FALSE(TGuardedApplication::Guard([]() -> bool { throw std::runtime_error("ファイルを開けません"); }));
    // An int carries no what() text, so only a box with some text is asked for.
    EXPECT_FALSE(TGuardedApplication::Guard([]() -> bool { throw 42; }));
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("ファイルを開けません"));
    EXPECT_FALSE(recorder.boxes[1].text.isEmpty());
}
