#include <filesystem>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "people/FormKyosobaInfo.h"
#include "people/KyosobaFixture.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"

namespace
{
// The program's profile opener over the fixture store, with boxes and the results
// view recorded.
struct TWindowRun
{
    TWindowRun() : Services(&Frame), Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        BoxTexts.push_back(text.toStdString());
        return QMessageBox::Ok;
    })
    {
        SetReadStructure(Store.Rs.get());
        Openers::ClearOpeners();
        RegisterPeopleWindows();
        Openers::SetSeisekiOpener([this](const std::string& d, const std::string& j, const std::string& r) {
            Races.push_back(d + j + r);
        });
    }
    ~TWindowRun()
    {
        Openers::ClearOpeners();
        SetReadStructure(nullptr);
    }
    TfrmKyosobaInfo* Open(const char* ketto, const char* year, int preference)
    {
        if (!Openers::OpenHorseProfile(ketto, year, preference)) return nullptr;
        return Frame.Area.subWindowList().isEmpty()
                   ? nullptr
                   : qobject_cast<TfrmKyosobaInfo*>(Frame.Area.subWindowList().back()->widget());
    }

    TKyosobaStore Store;
    TMdiFrame Frame;
    TScopedFrameServices Services;
    TScopedMessageBoxInterceptor Boxes;
    std::vector<std::string> BoxTexts;
    std::vector<std::string> Races;
};
} // namespace

TEST(KyosobaInfoWindowTest, OpensARecordAndSwitchesTabs)
{
    TWindowRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(run.Frame.Blocks, 0) << "the main window is given back";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("競走馬情報"));
    EXPECT_EQ(form->lblBamei->text(), QStringLiteral("ユーエムオンリー"));
    EXPECT_EQ(form->lblChokyosi->text(), QStringLiteral("(美)調教太郎"));
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(form->SeisekiLoaded());
    ASSERT_EQ(form->grdSeiseki->RowCount(), 6);
    EXPECT_EQ(form->grdSeiseki->Cells(SeisekiCol::Kaisai, 2), QStringLiteral("姫路"));
    EXPECT_TRUE(form->grdSeiseki->IsHiddenColumn(SeisekiCol::DataKubun));
    EXPECT_TRUE(form->grdSeiseki->IsHiddenColumn(SeisekiCol::JyoCD));

    // A run at 姫路 opens its race by the stored course code; an overseas run warns.
    form->grdSeisekiDblClickCell(3, 2);
    EXPECT_EQ(run.Races, (std::vector<std::string>{"202402035103"}));
    form->grdSeisekiDblClickCell(3, 5);
    EXPECT_EQ(run.Races.size(), 1u);
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"海外レースは参照できません"}));
    form->grdSeisekiDblClickCell(3, 0);
    EXPECT_EQ(run.Races.size(), 1u) << "the title row opens nothing";

    EXPECT_FALSE(form->HanroLoaded());
    form->PageControl1->setCurrentIndex(4);
    EXPECT_TRUE(form->HanroLoaded());
    EXPECT_EQ(form->grdHanro->RowCount(), 3);
    EXPECT_EQ(form->grdHanro->Cells(0, 1), QStringLiteral("2024/05/08"));
    form->PageControl1->setCurrentIndex(1);
    form->PageControl1->setCurrentIndex(0);
    EXPECT_EQ(form->grdSeiseki->RowCount(), 6) << "the record is read once";
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(run.Frame.Blocks, 0);
}

TEST(KyosobaInfoWindowTest, AHorseInNoStoreGivesNoWindow)
{
    TWindowRun run;
    EXPECT_EQ(run.Open(TKyosobaStore::Nowhere, "2016", 0), nullptr);
    EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    EXPECT_TRUE(run.BoxTexts.empty()) << "the caller tells the user";
    EXPECT_EQ(run.Frame.Blocks, 0);
}

TEST(KyosobaInfoWindowTest, TheCommentIsShownAndOnlyAChangeIsSaved)
{
    TWindowRun run;
    const std::string path = GetKyosobaCommentPath("2019");
    const std::string dam = Sj("ビューティ");
    const std::string other = Sj("ザアザー") + "\t2019\t2019100777\tkeep me\r\n";
    const std::string shared = dam + ",2019,0,any foal\r\n";
    TStoreFixture::WriteFile(path, shared + other);

    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lblBamei->text(), QStringLiteral("ビューティの19"));
    EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("any foal"));
    // Closing without a change leaves the file's bytes alone.
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(TStoreFixture::ReadFile(path), shared + other);

    form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    form->MemoHyoka->setPlainText(QStringLiteral("\n\nfast\n\nfinisher"));
    form->btnCloseClick();
    QApplication::processEvents();
    // The dam ザアザー sorts before ビューティ.
    EXPECT_EQ(TStoreFixture::ReadFile(path), other + shared + dam + "\t2019\t2019100001\tfast\r\n" + dam +
                                                 "\t2019\t2019100001\tfinisher\r\n");

    form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("fast\nfinisher"));
    form->MemoHyoka->clear();
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(TStoreFixture::ReadFile(path), other + shared) << "only the horse's own lines go";
}

TEST(KyosobaInfoWindowTest, AMemoThatCannotBeSavedTakesNoTypingAndSaysWhy)
{
    const struct
    {
        const char* What;
        const char* Ketto;
        const char* Year;
        bool UnreadableFile;
        bool Locked;
    } cases[] = {
        {"a comment file of its own", TKyosobaStore::SankuOnly, "2019", false, false},
        {"a birth year that is not four digits", TKyosobaStore::CentralOnly, "", false, true},
        {"a comment file that cannot be read", TKyosobaStore::SankuOnly, "2019", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TWindowRun run;
        if (c.UnreadableFile) std::filesystem::create_directories(GetKyosobaCommentPath(c.Year));
        TfrmKyosobaInfo* form = run.Open(c.Ketto, c.Year, 0);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MemoHyoka->isReadOnly(), c.Locked);
        EXPECT_EQ(form->MemoHyoka->placeholderText().isEmpty(), !c.Locked) << "the reason is shown";
        form->MemoHyoka->setFocus();
        QTest::keyClicks(form->MemoHyoka, QStringLiteral("memo"));
        EXPECT_EQ(form->MemoHyoka->toPlainText().isEmpty(), c.Locked);
        form->btnCloseClick();
        QApplication::processEvents();
        EXPECT_TRUE(run.BoxTexts.empty());
        EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    }
}

TEST(KyosobaInfoWindowTest, AMemoCP932CannotHoldKeepsTheWindowOpen)
{
    TWindowRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    form->MemoHyoka->setPlainText(QStringLiteral("emoji \U0001F40E"));
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(run.Frame.Area.subWindowList().size(), 1);
    EXPECT_EQ(run.BoxTexts.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(GetKyosobaCommentPath("2019")));
    form->MemoHyoka->setPlainText(QStringLiteral("ok"));
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(GetKyosobaCommentPath("2019")));
}

TEST(KyosobaInfoWindowTest, ColumnWidthsAndSizeComeBackInTheNextProfile)
{
    TWindowRun run;
    TConfig config;
    config.FormKyosobaInfoWidth = 800;
    config.FormKyosobaInfoHeight = 600;
    config.FormKyosobaSeisekiColRaceDateWidth = 76;
    config.FormKyosobaInfoColDateWidth = 87;
    TConfig* before = Config;
    Config = &config;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdSeiseki->ColWidths(0), 76);
    form->grdSeiseki->SetColWidths(0, 111);
    form->grdHanro->SetColWidths(0, 99);
    form->parentWidget()->resize(700, 550);
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(config.FormKyosobaSeisekiColRaceDateWidth, 111);
    EXPECT_EQ(config.FormKyosobaInfoColDateWidth, 99);
    EXPECT_EQ(config.FormKyosobaInfoWidth, 700);
    EXPECT_EQ(config.FormKyosobaInfoHeight, 550);
    form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdSeiseki->ColWidths(0), 111);
    EXPECT_EQ(form->parentWidget()->pos(), QPoint(0, 0));
    EXPECT_EQ(form->parentWidget()->size(), QSize(700, 550));
    Config = before;
}
