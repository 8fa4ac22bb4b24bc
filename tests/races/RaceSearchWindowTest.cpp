/*
 * Runs the race search window through its real buttons and boxes, with the surroundings replaced
 * by recorders. A click on the search button reads the stored races, reports to TFakeList through
 * the registered provider, and sends message texts to the fixture's Texts instead of the screen.
 * The tests then compare what the list was told, which messages appeared and how often the main
 * window was blocked. TWindowFixture has to exist before a window is opened, because it sets the
 * global progress form, the list provider and the window makers the search relies on.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "races/FormRaceSearch.h"
#include "races/RaceSearchTestSupport.h"

namespace {

class TStandInFrame : public TFrameServices
{
public:
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override { form->show(); }
    // Counts open blocks rather than storing a flag: a block adds 1 and a release takes 1 away. A
    // release too many would therefore show as -1 instead of passing as unblocked.
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }

    QWidget Main;
    int Blocks = 0;
};

// The race list as the search sees it: what it was told, in order.
class TFakeList : public TRaceSearchResultList
{
public:
    QWidget* Window() override { return &FWindow; }
    void SetMode(int mode) override
    {
        // A new mode starts a new run, so the races of the run before are dropped. The test
        // without hits relies on this to find the list empty.
        Mode = mode;
        Races.clear();
    }
    void AddRaceRecord(const std::string& ra) override
    {
        // Builds the twelve-character key from the record: date at 11, racecourse at 19, race
        // number at 25. The four characters from 21 are left out, so a race on 2023-05-06 at
        // course 02, number 11, becomes 202305060211.
        Races.push_back(ra.substr(11, 8) + ra.substr(19, 2) + ra.substr(25, 2));
        // Cancels from inside the run, after the race was added, so CancelAfter = 2 leaves two
        // races in the list. The comparison for equality presses the button once even if more
        // races follow, and 0 switches this off.
        if (CancelAfter > 0 && static_cast<int>(Races.size()) == CancelAfter && frmProgress)
            frmProgress->btnCancelClick();
    }
    void SortList() override { Sorted = Races.size(); }
    void SetRaceCount(std::int64_t count) override { Count = count; }
    void SetCloseEnabled(bool enabled) override
    {
        Closable = enabled;
        // Counts refusals alone, so one run that locks and unlocks the list gives 1.
        if (!enabled) ++Locks;
    }
    void SetGridVisible(bool visible) override { GridVisible = visible; }
    void ClickCurrentCell() override { ++Clicks; }
    void CloseList() override
    {
        EXPECT_TRUE(Closable) << "closed while its close was refused";
        Closed = true;
    }

    // The -1 here and in Count tells "never called" from a real value, which lets a test prove
    // that no run started.
    int Mode = -1;
    std::vector<std::string> Races;
    std::size_t Sorted = 0;
    std::int64_t Count = -1;
    bool Closable = true, GridVisible = true, Closed = false;
    int Locks = 0, Clicks = 0, CancelAfter = 0;

private:
    QWidget FWindow;
};

struct TWindowFixture
{
    // The members below are built before this body runs, so the provider can hand out List and the
    // global can point at Progress. Openers and makers are cleared first to keep registrations of
    // an earlier test out.
    TWindowFixture()
    {
        Progress = std::make_unique<TfrmProgress>();
        frmProgress = Progress.get();
        SetRaceSearchResultListProvider([this] { return &List; });
        Openers::ClearOpeners();
        ClearFormMakers();
        RegisterRaceSearchWindows();
        // The last two digits of the key are the race number: number 11 gets "18" at 883, the
        // others "12". Three of the five races thus match a search for 18, while 202305060101 and
        // 202401060101 do not.
        for (const char* key : {"202305060101", "202305060211", "202306030311", "202311260511", "202401060101"})
            Store.AddRA(RaceRecord(key).Set(883, key[11] == '1' && key[10] == '1' ? "18" : "12").Str());
        // Every search needs the payout file, even one without payouts in it.
        TStoreFixture::WriteFile(GetHRDatPath(), "");
    }
    ~TWindowFixture()
    {
        // Deleting a form deletes its popups too: look the form up again each time.
        while (QWidget* w = FindOpenForm(QStringLiteral("frmRaceSearch")))
            delete w;
        // Comes after the windows are gone and before Progress is destroyed with the members, so
        // the global never points at a deleted form. The provider is taken back for the same
        // reason, as it captures this fixture.
        frmProgress = nullptr;
        SetRaceSearchResultListProvider(nullptr);
        ClearFormMakers();
        Openers::ClearOpeners();
    }

    TfrmRaceSearch* Open() { return qobject_cast<TfrmRaceSearch*>(ShowSingleForm(QStringLiteral("frmRaceSearch"))); }

    TRaceSearchStore Store;
    TStandInFrame Frame;
    // Refers to Frame, so it must stay declared after it: members are destroyed in reverse order.
    TScopedFrameServices Services{&Frame};
    std::unique_ptr<TfrmProgress> Progress;
    TFakeList List;
    std::vector<std::string> Texts;
    TScopedMessageBoxInterceptor Boxes{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Texts.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};
};

} // namespace

TEST(RaceSearchWindow, SearchListsItsHitsAndHandsThemToTheList)
{
    TWindowFixture f;
    TfrmRaceSearch* w = f.Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.Frame.Blocks, 1) << "the main window is blocked from the creation";
    EXPECT_FALSE(w->edtYear2->isVisibleTo(w));

    // The year drops the 2024 race and the 18 below drops 202305060101, which leaves three of the
    // five. The second box of the range stays empty, and that is accepted without a message.
    w->edtYear1->setText(QStringLiteral("2023"));
    w->chkTosuRange->setChecked(true);
    EXPECT_TRUE(w->edtSyussoTosu2->isVisibleTo(w));
    w->edtSyussoTosu1->setText(QStringLiteral("18"));
    w->btnRaceBrowseShow->click();

    EXPECT_TRUE(f.Texts.empty());
    EXPECT_EQ(f.List.Mode, 2);
    EXPECT_EQ(f.List.Races, (std::vector<std::string>{"202305060211", "202306030311", "202311260511"}));
    EXPECT_EQ(f.List.Sorted, 3u);
    EXPECT_EQ(f.List.Count, 3);
    EXPECT_EQ(f.List.Locks, 1) << "the list could not be closed while the run lasted";
    EXPECT_TRUE(f.List.Closable);
    EXPECT_TRUE(f.List.GridVisible);
    EXPECT_EQ(f.List.Clicks, 1);
    EXPECT_FALSE(f.List.Closed);
    EXPECT_FALSE(w->isVisible()) << "the search hides during and after a run";
    EXPECT_EQ(f.Frame.Blocks, 0) << "the first search ends the block of the creation";
    EXPECT_FALSE(f.Progress->isVisible());
}

TEST(RaceSearchWindow, CancelKeepsTheHitsSortedAndNoHitClosesTheList)
{
    TWindowFixture f;
    TfrmRaceSearch* w = f.Open();
    w->edtRaceNum1->setText(QStringLiteral("1"));
    w->chkRaceNumRange->setChecked(true);
    EXPECT_EQ(w->lblRaceNo1->text(), QStringLiteral("Ｒ～"));
    w->edtRaceNum2->setText(QStringLiteral("12"));
    // Race numbers 1 to 12 match all five stored races, so two hits prove that the run stopped
    // early.
    f.List.CancelAfter = 2;
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.List.Races.size(), 2u);
    EXPECT_EQ(f.List.Sorted, 2u);
    EXPECT_TRUE(f.List.Closable);
    EXPECT_FALSE(f.List.Closed);
    EXPECT_TRUE(f.Texts.empty()) << "a cancelled run shows no message";

    // A date after the last stored race: nothing tested, the message, the list closed.
    f.List.CancelAfter = 0;
    w = f.Open();
    w->chkRaceNumRange->setChecked(false);
    // The last stored race is in January 2024, so a start in December 2024 lies behind every one
    // of them.
    w->edtYear1->setText(QStringLiteral("2024"));
    w->edtMonth1->setText(QStringLiteral("12"));
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"該当データがありません"});
    EXPECT_TRUE(f.List.Races.empty()) << "the list was emptied for the run";
    EXPECT_TRUE(f.List.Closed);
}

TEST(RaceSearchWindow, RefusedInputLeavesTheWindowWithTheFocusOnTheBox)
{
    TWindowFixture f;
    TfrmRaceSearch* w = f.Open();
    w->activateWindow();
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"検索条件を入力して下さい。"});
    EXPECT_EQ(f.List.Mode, -1) << "no run";
    EXPECT_TRUE(w->isVisible());

    f.Texts.clear();
    // A month without a year is refused, and the focus goes to the year box that has to be filled.
    w->edtMonth1->setText(QStringLiteral("5"));
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.Texts,
              std::vector<std::string>{"開催年月日欄は年のみまたは年月、あるいは年月日すべてを入力して下さい。"});
    ASSERT_NE(w->focusWidget(), nullptr);
    EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("edtYear1"));
}

TEST(RaceSearchWindow, MissingRaceFileEndsTheRunWithItsMessage)
{
    TWindowFixture f;
    std::remove(GetRADatPath().c_str());
    TfrmRaceSearch* w = f.Open();
    w->edtYear1->setText(QStringLiteral("2023"));
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"レース詳細ファイルがありません"});
    EXPECT_TRUE(f.List.Closed);

    // Without payouts every search stops, with or without a payout range.
    f.Store.AddRA(RaceRecord("202305060101").Str());
    std::remove(GetHRDatPath().c_str());
    // The empty text searches by the year alone, which is still set, and "300" adds a payout
    // condition. Both must stop at the missing file. Texts and Closed are reset so that each pass
    // is judged by itself.
    for (const char* tansho : {"", "300"}) {
        f.Texts.clear();
        f.List.Closed = false;
        w->edtTansho1->setText(QString::fromLatin1(tansho));
        w->btnRaceBrowseShow->click();
        EXPECT_EQ(f.Texts, std::vector<std::string>{"払戻ファイルがありません"}) << tansho;
        EXPECT_TRUE(f.List.Races.empty()) << tansho;
        EXPECT_TRUE(f.List.Closed) << tansho;
    }
}

TEST(RaceSearchWindow, ClearResetsTheBoxesAndTheRacecourseSet)
{
    TWindowFixture f;
    Config->SearchRaceJokenJoArea = Sjis("中央");
    Config->SearchRaceJokenJo05 = false;
    TfrmRaceSearch* w = f.Open();
    w->edtKaiji->setText(QStringLiteral("3"));
    w->chkKaisaiYMDRange->setChecked(true);
    w->chkTrackDetail->setChecked(true);
    // Taken while the detailed track list is loaded, to be compared with the count after clearing.
    const int detailCount = w->cmbTrack->count();
    w->cmbTenko->setCurrentIndex(2);
    w->btnClear->click();
    EXPECT_TRUE(Config->SearchRaceJokenJoArea.empty());
    EXPECT_TRUE(TFukusuJoSet::Load(2, Config).AllChecked());
    EXPECT_TRUE(w->edtKaiji->text().isEmpty());
    EXPECT_FALSE(w->chkKaisaiYMDRange->isChecked());
    EXPECT_FALSE(w->edtYear2->isVisibleTo(w));
    EXPECT_NE(w->cmbTrack->count(), detailCount) << "the simple track list is back";
    EXPECT_EQ(w->cmbTenko->currentIndex(), 0);
    // Searching again shows that no condition was left behind: a cleared window is refused just
    // like an untouched one.
    w->btnRaceBrowseShow->click();
    EXPECT_EQ(f.Texts, std::vector<std::string>{"検索条件を入力して下さい。"});
}

TEST(RaceSearchWindow, BoxesSurviveClosingAndARestart)
{
    TWindowFixture f;
    TfrmRaceSearch* w = f.Open();
    w->edtYear1->setText(QStringLiteral("2023"));
    w->chkKaisaiYMDRange->setChecked(true);
    w->edtYear2->setText(QStringLiteral("2024"));
    w->edtHondai->setText(QStringLiteral("ダービー"));
    w->chkTrackDetail->setChecked(true);
    w->cmbTrack->setCurrentIndex(3);
    w->chkSanrentanRange->setChecked(true);
    w->edtSanrentan2->setText(QStringLiteral("100000"));
    w->cmbGrade->setCurrentIndex(2);
    w->close();
    EXPECT_EQ(f.Frame.Blocks, 0) << "closing ends the block of the creation";

    TfrmRaceSearch* again = f.Open();
    EXPECT_EQ(again, w) << "closing only hid the window";
    EXPECT_EQ(f.Frame.Blocks, 0) << "showing it again blocks nothing";
    EXPECT_EQ(again->edtHondai->text(), QStringLiteral("ダービー"));
    again->close();

    f.Store.RestartSettings();
    // With the old window deleted, Open has to build a new one, so its boxes can no longer owe
    // their contents to the hidden window.
    delete w;
    TfrmRaceSearch* fresh = f.Open();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->edtYear1->text(), QStringLiteral("2023"));
    EXPECT_TRUE(fresh->chkKaisaiYMDRange->isChecked());
    EXPECT_TRUE(fresh->edtYear2->isVisibleTo(fresh));
    EXPECT_EQ(fresh->edtYear2->text(), QStringLiteral("2024"));
    EXPECT_EQ(fresh->edtHondai->text(), QStringLiteral("ダービー"));
    EXPECT_TRUE(fresh->chkTrackDetail->isChecked());
    EXPECT_EQ(fresh->cmbTrack->currentIndex(), 3);
    EXPECT_TRUE(fresh->chkSanrentanRange->isChecked());
    EXPECT_EQ(fresh->edtSanrentan2->text(), QStringLiteral("100000"));
    EXPECT_EQ(fresh->cmbGrade->currentIndex(), 2);
    EXPECT_EQ(fresh->cmbJoken->currentIndex(), -1) << "a saved -1 leaves the box without a choice";
}

TEST(RaceSearchWindow, NumericBoxesTakeDigitsOnly)
{
    TWindowFixture f;
    TfrmRaceSearch* w = f.Open();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    // sendEvent delivers at once and straight to the box, without needing the focus, and leaves
    // ownership of the event with the caller, so events on the stack are fine. A text of "7" shows
    // both that the letter was refused and that the digit got in.
    QApplication::sendEvent(w->edtKyori1, &letter);
    QApplication::sendEvent(w->edtKyori1, &digit);
    EXPECT_EQ(w->edtKyori1->text(), QStringLiteral("7"));
    EXPECT_EQ(w->edtKyori1->maxLength(), 4);
    EXPECT_EQ(w->edtSanrentan1->maxLength(), 9);
}
