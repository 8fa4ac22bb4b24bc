/*
 * Tests the race result search conditions, first through the bare check and then through the real
 * form. The table test fills a plain record of box texts and hands it to CheckRaceResultBoxes,
 * which answers with a code, a message and the control to focus. The other tests open the form by
 * its registered name, change its controls or the shared Config, trigger one action and read back
 * the condition set, Config or the widgets. They share a fixture that counts input blocks, answers
 * message boxes and pins the year, so results do not depend on the clock or on a user.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "races/RaceSearchTestSupport.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultJoken.h"
#include "search/FormRaceResultSearch.h"

namespace {

// The upper bound of the year boxes in these tests: "2024" passes as this year and "2025" is
// refused, whatever the clock says.
constexpr int ThisYear = 2024;

// Takes the main window's place so the form can open without one. Showing a form really shows it,
// since the tests need live widgets; key bindings are ignored.
class TStandInFrame : public TFrameServices
{
public:
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override { form->show(); }
    // Kept as a balance, not a flag: 1 while one form blocks the main window, 0 once it has let
    // go, and any other value shows an unpaired call.
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }

    QWidget Main;
    int Blocks = 0;
};

// Gives a test the registered form with its surroundings. The box handler captures this, so the
// fixture must stay where it was built.
struct TFormFixture
{
    TFormFixture()
    {
        ClearFormMakers();
        RegisterRaceResultSearch();
    }
    // This body runs before the members are destroyed, so the forms go while the frame, the store
    // and the box handler still exist.
    ~TFormFixture()
    {
        // Deleting a form deletes its popups too: look the form up again each time.
        while (QWidget* w = FindOpenForm(QStringLiteral("frmRaceResultSearch")))
            delete w;
        ClearFormMakers();
    }
    // Shows the form by name and pins its year. Reopening runs through here too, and a failed cast
    // gives null, which the caller has to test for.
    TfrmRaceResultSearch* Open()
    {
        auto* form = qobject_cast<TfrmRaceResultSearch*>(ShowSingleForm(QStringLiteral("frmRaceResultSearch")));
        if (form) form->SetThisYearProvider([] { return ThisYear; });
        return form;
    }

    TRaceSearchStore Store;
    // Must stand before Services, which is given its address: members are built in this order and
    // destroyed in reverse. Texts stands before Boxes for the same reason, as the handler appends
    // to it.
    TStandInFrame Frame;
    TScopedFrameServices Services{&Frame};
    std::vector<std::string> Texts;
    TScopedMessageBoxInterceptor Boxes{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Texts.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};
};

} // namespace

// Runs the check on one changed box set per case, with no form involved. Message tells the
// outcomes apart: null means accepted, a text means the check refused it, and "" means a setter
// refused it and gave the warning itself.
TEST(RaceResultSearch, ChecksInOrderWithTheirMessageAndFocus)
{
    using TEdit = std::function<void(TRaceResultSearchBoxes&)>;
    struct
    {
        const char* Name;
        TEdit Edit;
        const char* Message; // null: accepted; "" refused by a setter's own warning
        const char* Focus;
    } cases[] = {
        {"nothing given", [](auto&) {}, nullptr, ""},
        {"1985", [](auto& b) { b.Year1 = "1985"; }, "開催年欄には西暦４桁(1986～本年)を入力して下さい。", "edtYear1"},
        {"next year", [](auto& b) { b.Year1 = "2025"; }, "開催年欄には西暦４桁(1986～本年)を入力して下さい。",
         "edtYear1"},
        {"1986", [](auto& b) { b.Year1 = "1986"; }, nullptr, ""},
        {"this year", [](auto& b) { b.Year1 = "2024"; }, nullptr, ""},
        {"year and day without month", [](auto& b) { b.Year1 = "2020", b.Day1 = "3"; },
         "開催年月日欄は年のみまたは年月、あるいは年月日すべてを入力して下さい。", "edtYear1"},
        {"2020-05 to 2020-04 with the date box",
         [](auto& b) {
             // May to April of 2020 is reversed only when the second date counts, so the range
             // flag is part of the case. The next case leaves the flag alone, and its unusable
             // second date passes.
             b.Year1 = "2020", b.Month1 = "5", b.Year2 = "2020", b.Month2 = "4";
             b.DateRange = true;
         },
         "開催日欄の左側の値が右側の値より大きくなっています。", "edtYear1"},
        {"the second date unseen without the box", [](auto& b) { b.Year1 = "2020", b.Year2 = "x", b.Day2 = "99"; },
         nullptr, ""},
        {"distance not a number", [](auto& b) { b.Distance.From = "1a"; }, "距離欄には半角数値を入力して下さい。",
         "edtDistance1"},
        {"distance range reversed",
         [](auto& b) {
             // A reversed distance sends the focus to the second edit, unlike the reversed dates
             // above, which focus the first.
             b.Distance = {"2000", "1200", true};
         },
         "距離欄の左側の値が右側の値より大きくなっています。", "edtDistance2"},
        {"runner count 0", [](auto& b) { b.HorseNum.From = "0"; }, "出走頭数欄には1以上の値を入力して下さい。",
         "edtHorseNum1"},
        {"second runner count under the box",
         [](auto& b) {
             // The empty first value is accepted as not given, so the refusal comes from the
             // second edit and the focus must go there.
             b.HorseNum = {"", "x", true};
         },
         "出走頭数欄には半角数値を入力して下さい。", "edtHorseNum2"},
        {"birth month 3 to 2",
         [](auto& b) {
             b.BirthMonth = {"3", "2", true};
         },
         "", "edtBirthMonth1"},
        {"3連単 5000 to 100",
         [](auto& b) {
             // Index 7 of Haito belongs to the edt3RenTan edits, so this case also ties the array
             // position to the control name.
             b.Haito[7] = {"5000", "100", true};
         },
         "", "edt3RenTan1"},
    };
    for (const auto& c : cases) {
        // Boxes, condition set and warnings are made anew for every case, so no value or warning
        // carries over to the next.
        TRaceResultSearchBoxes boxes;
        c.Edit(boxes);
        TKensakuJoken joken(ThisYear);
        std::vector<std::string> warnings;
        joken.SetWarning([&](const std::string& text) { warnings.push_back(text); });
        const TRaceSearchCheck check = CheckRaceResultBoxes(boxes, ThisYear, nullptr, joken);
        if (!c.Message) {
            EXPECT_EQ(check.Code, 0) << c.Name << ": " << check.Message;
            continue;
        }
        // Both kinds of refusal share this code; only the message and the warnings differ.
        EXPECT_EQ(check.Code, -900) << c.Name;
        EXPECT_EQ(check.Message, c.Message) << c.Name;
        EXPECT_EQ(check.Focus, c.Focus) << c.Name;
        // A refusal is told once: by the check's message with no warning, or by one setter warning
        // with an empty message. For birth months 3 to 2 that means "" and one warning.
        EXPECT_EQ(warnings.size(), *c.Message ? 0u : 1u) << c.Name;
    }
}

// Follows one form through an accepted check, a refused one and the hiding of a second edit.
TEST(RaceResultSearch, SearchFillsTheConditionSetOrFocusesTheFailingControl)
{
    TFormFixture f;
    TfrmRaceResultSearch* form = f.Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(f.Frame.Blocks, 1) << "the main window takes no input while the form is open";
    EXPECT_EQ(form->pagRaceResult->currentIndex(), 0);

    // Half-width kana goes in and the condition set must hold the full-width name in the store's
    // encoding.
    form->edtKisyu->setText(QStringLiteral("ﾀｹ"));
    form->cmbSex->setCurrentIndex(1);
    form->chkFukusyo->setChecked(true);
    // The first edit stays empty, so the range must come out as 0 to 500 and be active.
    form->edtFukusyo2->setText(QStringLiteral("500"));
    form->CheckConditions();
    EXPECT_TRUE(f.Texts.empty());
    ASSERT_NE(form->KensakuJoken(), nullptr);
    const _KensakuJokenRec& j = form->KensakuJoken()->Joken;
    EXPECT_EQ(j.Kyosoba.Kisyu, Sjis("タケ"));
    EXPECT_NE(j.Kyosoba.Sex, "0");
    EXPECT_EQ(j.Haito[2].From, 0);
    EXPECT_EQ(j.Haito[2].To, 500);
    EXPECT_EQ(j.Haito[2].Active, 1);
    // No birth year was entered; the upper end defaults to the pinned year, which shows that the
    // provider reached the condition set.
    EXPECT_EQ(j.Kyosoba.BirthYearTo, ThisYear);

    // Leaves the page holding the birth month edits, so that coming back to page 0 can be seen as
    // the check's work.
    form->pagRaceResult->setCurrentIndex(2);
    form->chkBirthMonth->setChecked(true);
    form->edtBirthMonth1->setText(QStringLiteral("3"));
    form->edtBirthMonth2->setText(QStringLiteral("2"));
    form->CheckConditions();
    // Comparing the whole list also proves that the setter's warning is not followed by a second,
    // empty box.
    EXPECT_EQ(f.Texts, std::vector<std::string>{"誕生月欄の左側の値が右側の値より大きくなっています"});
    EXPECT_EQ(form->pagRaceResult->currentIndex(), 0) << "the failing control's page comes forward";
    ASSERT_NE(form->focusWidget(), nullptr);
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("edtBirthMonth1"));

    // Hiding a second edit never empties it.
    form->chkBirthMonth->setChecked(false);
    // isVisibleTo asks whether the edit itself is hidden within the form, whatever the state of
    // the form's own window.
    EXPECT_FALSE(form->edtBirthMonth2->isVisibleTo(form));
    EXPECT_EQ(form->edtBirthMonth2->text(), QStringLiteral("2"));
}

// Sets one control of several kinds to a value other than its cleared one, clicks Clear and checks
// both the widgets and Config.
TEST(RaceResultSearch, ClearResetsEverythingAndWritesTheCourseChoiceAtOnce)
{
    TFormFixture f;
    Config->SearchRaceResultJokenJoArea = Sjis("中央");
    Config->SearchRaceResultJokenJo44 = false;
    TfrmRaceResultSearch* form = f.Open();
    form->edtYear1->setText(QStringLiteral("2020"));
    form->chkDate->setChecked(true);
    form->edt3RenTan2->setText(QStringLiteral("100"));
    form->cmbGrade->setCurrentIndex(3);
    form->cmbFatherName->setEditText(QStringLiteral("ディープ"));
    form->chkTrackDetail->setChecked(true);
    form->btnClear->click();
    // Read while the form is still open, so the choice must have been written by the click and not
    // by closing.
    EXPECT_TRUE(Config->SearchRaceResultJokenJoArea.empty());
    // Jo44 was set to false above, so a full set here means that Clear switched it back on.
    EXPECT_TRUE(TFukusuJoSet::Load(3, Config).AllChecked());
    EXPECT_TRUE(form->edtYear1->text().isEmpty());
    EXPECT_TRUE(form->edt3RenTan2->text().isEmpty());
    EXPECT_FALSE(form->chkDate->isChecked());
    EXPECT_FALSE(form->edtYear2->isVisibleTo(form));
    EXPECT_EQ(form->cmbGrade->currentIndex(), 0);
    EXPECT_TRUE(form->cmbFatherName->currentText().isEmpty());
    EXPECT_FALSE(form->chkTrackDetail->isChecked());
}

// Changes the course choice in Config and calls JyoChange, which must adjust the condition list to
// the new area.
TEST(RaceResultSearch, AreaListsFollowTheCourseChoice)
{
    TFormFixture f;
    TfrmRaceResultSearch* form = f.Open();
    EXPECT_TRUE(form->cmbJoken->isEnabled());
    const int centralCount = form->cmbJoken->count();

    Config->SearchRaceResultJokenJoArea = Sjis("地方");
    form->JyoChange();
    EXPECT_FALSE(form->cmbJoken->isEnabled());
    EXPECT_EQ(form->cmbJoken->count(), centralCount) << "no list of its own: the box keeps its items";

    Config->SearchRaceResultJokenJoArea = Sjis("九州");
    Config->SearchRaceResultJokenJo55 = true;
    form->JyoChange();
    EXPECT_TRUE(form->cmbJoken->isEnabled());
    QComboBox expected;
    f.Store.Combo.FillJoken(expected, 3);
    // With fewer than two items the text comparison at index 1 would match two empty strings and
    // prove nothing.
    ASSERT_GT(expected.count(), 1);
    EXPECT_EQ(form->cmbJoken->count(), expected.count());
    EXPECT_EQ(form->cmbJoken->itemText(1), expected.itemText(1));
}

TEST(RaceResultSearch, NameListsAndTheSameInstanceOnReopening)
{
    TFormFixture f;
    const std::filesystem::path folder = f.Store.Folder / "Data/ComboBox";
    std::filesystem::create_directories(folder);
    // Written before the form opens, in CP932 and binary mode so that the CR LF stays as given.
    // The temporary stream closes at the end of the statement, which puts the bytes in the file in
    // time.
    std::ofstream(folder / "Father.txt", std::ios::binary) << Sjis("ロードカナロア") << "\r\n"
                                                           << Sjis("キズナ") << "\r\n";
    TfrmRaceResultSearch* form = f.Open();
    // The two names and the leading empty item make 3; the names keep the file's order.
    ASSERT_EQ(form->cmbFatherName->count(), 3);
    EXPECT_TRUE(form->cmbFatherName->itemText(0).isEmpty());
    EXPECT_EQ(form->cmbFatherName->itemText(1), QStringLiteral("ロードカナロア"));
    EXPECT_EQ(form->cmbFatherName->itemText(2), QStringLiteral("キズナ"));
    EXPECT_EQ(form->cmbBanusi->count(), 1) << "a missing list leaves the empty item";

    form->edtMotherName->setText(QStringLiteral("母"));
    form->chkAge->setChecked(true);
    form->close();
    EXPECT_EQ(f.Frame.Blocks, 0);
    TfrmRaceResultSearch* again = f.Open();
    // Closing hides the form and keeps the object, so typed texts and ticked boxes survive until
    // the next opening.
    EXPECT_EQ(again, form);
    EXPECT_EQ(f.Frame.Blocks, 1);
    EXPECT_EQ(again->edtMotherName->text(), QStringLiteral("母"));
    EXPECT_TRUE(again->edtAge2->isVisibleTo(again));
}
