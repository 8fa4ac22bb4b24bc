// The comment box of a horse's profile on the screens users have: it takes the header's free
// width, and every other control of the header stays in view.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

#include "foundation/UnitGeneralForms.h"
#include "foundation/UnitOpeners.h"
#include "people/FormKyosobaInfo.h"
#include "store/UnitRecordTeigi.h"
#include "frame/KeyRoad.h"
#include "frame/ScreenRuns.h"

namespace {
const char* const ScreenVariable = "HOOF_MEMO_SCREEN";
const char* const StoreVariable = "HOOF_MEMO_STORE";

struct KyosobaMemoInner : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by KyosobaMemoOnTheScreens";
        Road.Start(StoreVariable);
    }
    void TearDown() override { Road.Stop(); }

    TKeyRoad Road;
};
} // namespace

TEST_F(KyosobaMemoInner, TheCommentTakesTheHeadersFreeWidth)
{
    // A runner of the sample, its profile opened as a runner's is.
    const std::vector<std::string> runners = Road.Store->FeedRecords("JV", "SE", '7');
    ASSERT_FALSE(runners.empty());
    const std::string ketto(RecSE::KettoNum.Of(runners[0]));
    ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0));
    Road.Settle();
    auto* form = qobject_cast<TfrmKyosobaInfo*>(FindOpenForm(QStringLiteral("frmKyosobaInfo")));
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();

    const QPlainTextEdit* memo = form->MemoHyoka;
    const int fullWidth = memo->fontMetrics().horizontalAdvance(QString(1, QChar(0x3042))); // あ
    const int margins = 2 * static_cast<int>(memo->document()->documentMargin());
    const int perLine = (memo->viewport()->width() - margins) / fullWidth;
    const bool laptop = qEnvironmentVariable(ScreenVariable) == QStringLiteral("1366x768");
    std::printf("comment box %d px wide, %d full-width characters a line\n", memo->width(), perLine);
    EXPECT_GE(perLine, laptop ? 20 : 30) << "the comment box is " << memo->viewport()->width() << " px wide";

    // Every other control of the header lies within it, its text whole.
    const QWidget* header = form->findChild<QWidget*>(QStringLiteral("pnlHeader"));
    ASSERT_NE(header, nullptr);
    for (const QWidget* w : header->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || w->parentWidget() != header) continue;
        SCOPED_TRACE(Described(w));
        EXPECT_TRUE(header->rect().contains(w->geometry())) << "out of the header";
        if (auto* label = qobject_cast<const QLabel*>(w); label && !label->hasScaledContents())
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << "its text is cut";
    }
}

// The check above on a laptop's screen and a desktop's.
TEST(KyosobaMemoOnTheScreens, TheCommentIsWideOnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("KyosobaMemoInner.*"));
}
