/*
 * Drives the race result search form as a user would: fills its boxes, clicks search, then checks
 * the result window, the messages, the stored settings and the main window's block count. A
 * fixture puts a small store, a stub main frame and a message box catcher behind the form.
 * Conditions travel from the boxes into the global Config when the form closes, and from there to
 * the ini file at a restart. Each test has to open the form through the fixture, so that the
 * current year is fixed.
 */
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "search/FormRaceResultData.h"
#include "search/FormRaceResultSearch.h"
#include "search/RaceResultScanFixture.h"
#include "store/StoreTestSupport.h"

namespace {

class TRunFrame : public TFrameServices
{
public:
    ~TRunFrame() override
    {
        // Windows passed to ShowChildForm are owned here; a test that deleted one itself would
        // leave a dangling pointer in Children.
        for (QWidget* w : Children)
            delete w;
    }
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override
    {
        Children.push_back(form);
        form->show();
    }
    // A counter rather than a flag, so an unpaired call shows: 1 while the form is open, 0 once
    // released, -1 after one release too many.
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }

    QWidget Main;
    std::vector<QWidget*> Children;
    int Blocks = 0;
};

struct TRunFixture
{
    TRunFixture()
    {
        ClearFormMakers();
        RegisterRaceResultSearch();
    }
    ~TRunFixture()
    {
        // The body runs before the members are destroyed, so the form goes while Config, the frame
        // services and the message catcher are still in place. The search form is not among
        // Frame.Children and must be deleted here.
        while (QWidget* w = FindOpenForm(QStringLiteral("frmRaceResultSearch")))
            delete w;
        ClearFormMakers();
    }
    TfrmRaceResultSearch* Open()
    {
        // Gives null when no form comes back or it is of another class. A form that was merely
        // closed is shown again as the same object.
        auto* form = qobject_cast<TfrmRaceResultSearch*>(ShowSingleForm(QStringLiteral("frmRaceResultSearch")));
        if (form) form->SetThisYearProvider([] { return 2024; });
        return form;
    }

    // Declaration order matters: Store installs Config before any form exists and, being destroyed
    // last, takes it back after the frame is gone.
    TStatsStore Store;
    TRunFrame Frame;
    TScopedFrameServices Services{&Frame};
    std::vector<std::string> Texts;
    // Answers Ok at once, so no modal box halts the test, and keeps the text for comparison.
    TScopedMessageBoxInterceptor Boxes{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Texts.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};
};

} // namespace

TEST(RaceResultRun, RunFillsANewResultWindowAndHidesTheForm)
{
    TRunFixture f;
    TfrmRaceResultSearch* form = f.Open();
    ASSERT_NE(form, nullptr);
    form->edtYear1->setText(QStringLiteral("2024"));
    form->chkPopular->setChecked(true);
    form->edtPopular1->setText(QStringLiteral("1"));
    form->edtPopular2->setText(QStringLiteral("3"));
    form->btnSearch->click();
    EXPECT_TRUE(f.Texts.empty());
    EXPECT_EQ(form->ScanKind, rskRace);
    // Popularity 1 to 3 in 2024 gives three runners of Nakayama 11R and two of Oi 5R. The fourth
    // favourite is out of range, and Nakayama 12R drops out because it has no payout record.
    EXPECT_EQ(form->HitCount, 5);
    TfrmRaceResultData* result = form->ResultWindow();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->windowTitle(), QStringLiteral("条件別集計結果【日付:2024年, 人気:1位～3位】"));
    EXPECT_EQ(result->lblKensu->text(), QStringLiteral("5"));
    EXPECT_TRUE(result->btnClose->isEnabled());
    EXPECT_EQ(result->RowCount(), 6) << "five rows under the header";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.Frame.Blocks, 0) << "the main window is given back";
    EXPECT_EQ(Config->SearchRaceResultJokenYY1, "2024") << "closing the form stored its conditions";

    // The action shows the same form again; a run without rows closes its window.
    ASSERT_EQ(f.Open(), form);
    EXPECT_EQ(f.Frame.Blocks, 1);
    // The store holds races of 2023 and 2024, so 2020 passes the input checks but finds nothing.
    form->edtYear1->setText(QStringLiteral("2020"));
    form->btnSearch->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"該当データがありません"});
    ASSERT_NE(form->ResultWindow(), result);
    EXPECT_TRUE(!form->ResultWindow() || !form->ResultWindow()->isVisible());
    EXPECT_TRUE(result->isVisible()) << "the earlier result stays";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.Frame.Blocks, 0);
}

TEST(RaceResultRun, RefusedRunsOpenNoWindow)
{
    TRunFixture f;
    TfrmRaceResultSearch* form = f.Open();
    // A race number alone is not accepted as a condition.
    form->edtRaceNum1->setText(QStringLiteral("11"));
    form->btnSearch->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"検索条件を入力して下さい。"});
    // focusWidget() names the form's own focus child, so the check does not depend on the window
    // being active on the desktop.
    EXPECT_EQ(form->focusWidget(), form->edtYear1);

    // Without this the next comparison would still see the first message.
    f.Texts.clear();
    form->chkPopular->setChecked(true);
    form->edtPopular1->setText(QStringLiteral("5"));
    form->edtPopular2->setText(QStringLiteral("3"));
    form->btnSearch->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"不正な人気範囲指定です"});
    EXPECT_EQ(form->focusWidget(), form->edtPopular1);
    EXPECT_EQ(form->ResultWindow(), nullptr);
    EXPECT_TRUE(f.Frame.Children.empty());
    EXPECT_TRUE(form->isVisible());
    // The one block from Open() remains, because a refused run leaves the form open.
    EXPECT_EQ(f.Frame.Blocks, 1);
}

TEST(RaceResultRun, ConditionsComeBackAfterARestart)
{
    TRunFixture f;
    // Set before Open(), as the form takes its conditions from Config. The area decides which
    // stored index cmbRaceCode2 belongs to: choosing 1 must go to the Banei key and leave the NAR
    // value 2 alone.
    Config->SearchRaceResultJokenJoArea = TStatsStore::S("ばんえい");
    Config->SearchRaceResultJokenKigoNAR2Index = 2;
    TfrmRaceResultSearch* form = f.Open();
    form->edtYear1->setText(QStringLiteral("2023"));
    form->chkDate->setChecked(true);
    form->edtYear2->setText(QStringLiteral("2024"));
    form->chkRaceNumRange->setChecked(true);
    form->edtRaceNum1->setText(QStringLiteral("3"));
    form->edtRaceName->setText(QStringLiteral("ダービー"));
    form->chkRaceName->setChecked(true);
    form->cmbGrade->setCurrentIndex(2);
    form->cmbRaceCode2->setCurrentIndex(1);
    // Ticked before the index is chosen, since the tick decides which list cmbTrack holds.
    form->chkTrackDetail->setChecked(true);
    form->cmbTrack->setCurrentIndex(5);
    form->cmbGroundCondition1->setCurrentIndex(1);
    form->cmbBanusi->setEditText(QStringLiteral("馬主"));
    form->edtTime1_s->setText(QStringLiteral("59"));
    form->chkTansyo->setChecked(true);
    form->edtTansyo1->setText(QStringLiteral("100"));
    form->edtTansyo2->setText(QStringLiteral("900"));
    form->cmbKyakusitu->setCurrentIndex(2);
    // The array counts from zero, so element 3 is the fourth corner, stored as 4Corner1.
    form->edtCorner1[3]->setText(QStringLiteral("4"));
    // Closing copies the boxes into Config; RestartSettings() then writes that to disk and loads a
    // fresh object, so the order cannot be swapped.
    form->close();
    f.Store.RestartSettings();

    // The keys as they stand, misspellings included.
    const std::string ini = TStoreFixture::ReadFile(Config->IniFileName());
    for (const char* line : {"SearchRaceResultJokentTime1_s=59", "SearchRaceResultJokentansyo1=100",
                             "SearchRaceResultJokentansyoRange=", "SearchRaceResultJokenKigoBanei2Index=1",
                             "SearchRaceResultJokenKigoNAR2Index=2", "SearchRaceResultJoken4Corner1=4"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;

    // Open() would otherwise return the same form with its boxes still filled, and the test would
    // prove nothing about loading.
    delete form;
    form = f.Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->edtYear1->text(), QStringLiteral("2023"));
    EXPECT_TRUE(form->chkDate->isChecked());
    EXPECT_TRUE(form->edtYear2->isVisibleTo(form));
    EXPECT_EQ(form->edtYear2->text(), QStringLiteral("2024"));
    EXPECT_TRUE(form->chkRaceNumRange->isChecked());
    EXPECT_EQ(form->lblRaceNum1->text(), QStringLiteral("Ｒ～"));
    EXPECT_EQ(form->edtRaceName->text(), QStringLiteral("ダービー"));
    EXPECT_TRUE(form->chkRaceName->isChecked());
    EXPECT_EQ(form->cmbGrade->currentIndex(), 2);
    EXPECT_EQ(form->cmbRaceCode2->currentIndex(), 1) << "the Banei area's own choice";
    EXPECT_TRUE(form->chkTrackDetail->isChecked());
    EXPECT_EQ(form->cmbTrack->currentIndex(), 5) << "the detailed list is filled before the index";
    EXPECT_GT(form->cmbTrack->count(), 5);
    EXPECT_EQ(form->cmbGroundCondition1->currentIndex(), 1);
    EXPECT_EQ(form->cmbBanusi->currentText(), QStringLiteral("馬主"));
    EXPECT_EQ(form->edtTime1_s->text(), QStringLiteral("59"));
    EXPECT_TRUE(form->chkTansyo->isChecked());
    EXPECT_EQ(form->edtTansyo2->text(), QStringLiteral("900"));
    EXPECT_EQ(form->cmbKyakusitu->currentIndex(), 2);
    EXPECT_EQ(form->edtCorner1[3]->text(), QStringLiteral("4"));

    // An index beyond the list leaves the box without a selection.
    form->close();
    // Set after close(), which stores the form's own index and would overwrite the 99.
    Config->SearchRaceResultJokenSexIndex = 99;
    delete form;
    form = f.Open();
    EXPECT_EQ(form->cmbSex->currentIndex(), -1);
}
