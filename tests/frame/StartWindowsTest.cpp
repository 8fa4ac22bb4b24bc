/*
 * Builds the main window under different combinations of present and absent data services and
 * checks what start-up does with the user's answers. A notice appears while the TfrmMain
 * constructor runs, so a test first sets up its TMainWindowFixture, then arms the answers, then
 * creates the window. The notice texts and the opened addresses are recorded in the test object
 * and compared afterwards with the stored flags and the window's state. The later tests cover the
 * start menu, the splash screen and the version dialog.
 */
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "frame/ClassMainActions.h"
#include "frame/FormAbout.h"
#include "frame/FormMainMenu.h"
#include "frame/FormSplash.h"
#include "frame/FormStartMessage.h"
#include "platform/UrlOpener.h"
#include "foundation/ClassComboMaster.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace {

// The data service fixture is left to the test bodies, because its arguments differ from test to
// test.
struct StartWindowsTest : testing::Test
{
    TTempProgramFolder folder;
    TRecordingUrlOpener opener;
    // Declared after opener, which it refers to, so it is destroyed before opener is.
    TScopedUrlOpener scopedOpener{opener};
    // Texts in the order shown; they add up over several main windows until a test clears them.
    std::vector<QString> notices;

    // Answers every start notice: ticks the box when asked, then Yes or No.
    void AnswerNotices(bool tick, bool yes, int count)
    {
        // Ends the chain: a count of 2 arms one answer, whose handler arms a second with count 1,
        // whose handler calls with 0 and arms nothing.
        if (count == 0) return;
        // The arguments are captured by value because the handler runs after this call has
        // returned. The next answer is armed before the click, since the click lets start-up go on
        // to the next notice.
        AnswerNextModal([this, tick, yes, count](QWidget* w) {
            auto* notice = qobject_cast<TfrmStartMessage*>(w);
            ASSERT_NE(notice, nullptr);
            notices.push_back(notice->lblMsg->text());
            notice->chkDoNotDisplay->setChecked(tick);
            AnswerNotices(tick, yes, count - 1);
            (yes ? notice->btnYes : notice->btnNo)->click();
        });
    }
};

} // namespace

TEST_F(StartWindowsTest, NoticeTickedAndNoSavesTheFlagAndStartUpGoesOn)
{
    // The first argument stands for the JVLink service, the second for NVLink.
    TMainWindowFixture fixture(TDataServicePresence::Absent, TDataServicePresence::Present);
    AnswerNotices(true, false, 1);
    TfrmMain window;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], StartMessageText(TfrmStartMessage::TKind::JVLink));
    EXPECT_FALSE(window.IsClosed());
    EXPECT_NE(ComboMaster, nullptr); // the rest of start-up ran
    EXPECT_TRUE(opener.Opened.empty());
    EXPECT_TRUE(TMainWindowFixture::Stored()->JVStartMsgDoNotDisplay);
    EXPECT_FALSE(TMainWindowFixture::Stored()->NVStartMsgDoNotDisplay);
    bool logged = false;
    for (const std::string& line : ErrorLog->Lines())
        logged = logged || line.find("[メインフォーム] 「起動時JRA-VANメッセージ」起動") != std::string::npos;
    EXPECT_TRUE(logged);
    window.close();

    // The next start shows no notice.
    TfrmMain again;
    // Still 1 because the list was not cleared: the second window added nothing.
    EXPECT_EQ(notices.size(), 1u);
    again.close();
}

TEST_F(StartWindowsTest, YesOpensTheInstallerAddressAndEndsTheProgram)
{
    TMainWindowFixture fixture(TDataServicePresence::Present, TDataServicePresence::Absent);
    AnswerNotices(false, true, 1);
    TfrmMain window;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], StartMessageText(TfrmStartMessage::TKind::NVLink));
    EXPECT_EQ(opener.Opened, (std::vector<std::string>{UmaConnDownloadAddress}));
    // Closed already when the constructor returns, so this test needs no close call.
    EXPECT_TRUE(window.IsClosed());
    EXPECT_EQ(Config, nullptr);
    EXPECT_EQ(ComboMaster, nullptr); // start-up was cut short
    EXPECT_FALSE(TMainWindowFixture::Stored()->NVStartMsgDoNotDisplay);
}

TEST_F(StartWindowsTest, BothAbsentShowTheCentralNoticeFirstAndYesEndsAtOnce)
{
    {
        // The inner scope destroys this window and its fixture before the second pair is built.
        TMainWindowFixture fixture(TDataServicePresence::Absent, TDataServicePresence::Absent);
        AnswerNotices(false, false, 2);
        TfrmMain window;
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0], StartMessageText(TfrmStartMessage::TKind::JVLink));
        EXPECT_EQ(notices[1], StartMessageText(TfrmStartMessage::TKind::NVLink));
        window.close();
    }
    notices.clear();
    TMainWindowFixture fixture(TDataServicePresence::Absent, TDataServicePresence::Absent);
    AnswerNotices(false, true, 1);
    TfrmMain window;
    EXPECT_EQ(notices.size(), 1u); // the second notice does not come
    // The opener was not cleared between the halves, so a single address also proves that the two
    // No answers opened nothing.
    EXPECT_EQ(opener.Opened, (std::vector<std::string>{JVLinkHomeAddress}));
    EXPECT_TRUE(window.IsClosed());
}

TEST_F(StartWindowsTest, StartMenuUnderlinesUnderTheMouseAndRefusesToClose)
{
    TMainWindowFixture fixture(TDataServicePresence::Present, TDataServicePresence::Present);
    TfrmMain window;
    window.show();
    ASSERT_NE(frmMainManu, nullptr);
    EXPECT_EQ(frmMainManu->windowTitle(), QStringLiteral("スタートメニュー"));
    EXPECT_EQ(frmMainManu->size(), QSize(349, 282));
    TActionButton* denma = frmMainManu->btnDenma;
    EXPECT_EQ(denma->text(), QStringLiteral("出馬表"));
    EXPECT_TRUE(denma->font().bold());
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the font can be checked on the next line without a real
    // mouse.
    QApplication::sendEvent(denma, &enter);
    EXPECT_TRUE(denma->font().underline());
    EXPECT_TRUE(denma->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(denma, &leave);
    EXPECT_FALSE(denma->font().underline());
    EXPECT_TRUE(denma->font().bold());

    // The button's top right corner on the screen: a button 100 wide at (50, 20) gives (150, 20).
    const QPoint corner = frmMainManu->btnPopupDownload->mapToGlobal(QPoint(frmMainManu->btnPopupDownload->width(), 0));
    EXPECT_EQ(frmMainManu->PopupPosition(), corner);

    // The close action leaves the start menu open; closing the main window is what removes it.
    window.WindowClose1->trigger();
    EXPECT_NE(frmMainManu, nullptr);
    EXPECT_FALSE(frmMainManu->SubWindow()->isHidden());
    window.close();
    EXPECT_EQ(frmMainManu, nullptr);
}

TEST_F(StartWindowsTest, SplashAndVersionShowTheVersion)
{
    TMainWindowFixture fixture(TDataServicePresence::Present, TDataServicePresence::Present);
    TfrmMain window;
    ASSERT_FALSE(frmSplash.isNull());
    EXPECT_EQ(frmSplash->lblVersion->text(), QStringLiteral("Ver.1.7.1"));
    EXPECT_TRUE(frmSplash->isVisible());
    EXPECT_TRUE(frmSplash->timSplash->isActive());
    EXPECT_EQ(frmSplash->timSplash->interval(), 2000);
    // Called directly to avoid waiting out the 2000 ms interval.
    frmSplash->timSplashTimer();
    // A deferred deletion waits for an event loop, so it is delivered by hand before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frmSplash.isNull());

    TfrmAbout about;
    about.SetVersion(QString::fromUtf8(VersionText));
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Ver.1.7.1"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("バージョン情報"));
    // Shown with show, not exec, so the test keeps control and can click OK itself.
    about.show();
    about.btnOK->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    window.close();
}
