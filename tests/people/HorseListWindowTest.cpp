/*
 * Drives three horse list windows through their own widgets inside an MDI frame and checks counts,
 * labels and cells against the fixture store. Each test builds a TListRun, gets a form from Show,
 * clicks buttons or emits grid signals, and ends with Close, which destroys the form. The read
 * structure and the openers are shared by the whole program, so TListRun installs them on
 * construction and withdraws them on destruction; two runs must not overlap. Profile openings land
 * in Opened, in the order they happen.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "people/ClassHanroIchiran.h"
#include "people/FormHanroIchiran.h"
#include "people/FormKyosobaIchiran.h"
#include "people/FormNosiIchiran.h"
#include "people/HorseListFixture.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"

namespace
{
using TOpened = std::tuple<std::string, std::string, int>;

// The three lists opened the way the main window's actions open them, over the
// fixture store; the horse profiles they open are recorded.
struct TListRun
{
    // The openers are cleared first and the recording opener is set last, so it also replaces one
    // that RegisterPeopleWindows may have installed. Set the other way round, the tests could open
    // real profile windows and Opened would stay empty.
    TListRun()
        : Services(&Frame), Boxes([](TMsgDlgType, const QString&, QMessageBox::StandardButtons) {
              // Answering at once with OK keeps a modal box from halting a test that has nobody to
              // click it.
              return QMessageBox::Ok;
          })
    {
        SetReadStructure(Store.Rs.get());
        Openers::ClearOpeners();
        RegisterPeopleWindows();
        Openers::SetHorseProfileOpener([this](const std::string& ketto, const std::string& year, int preference) {
            Opened.emplace_back(ketto, year, preference);
            return true;
        });
    }
    // This body runs before the members are destroyed, so the lambda holding `this` and the
    // pointer to the store's read structure are withdrawn while Opened and Store still exist.
    ~TListRun()
    {
        Openers::ClearOpeners();
        SetReadStructure(nullptr);
    }
    // Gives null when the opened form is of another class than TForm, so callers assert on the
    // result before using it.
    template <typename TForm>
    TForm* Show(const char* name)
    {
        return qobject_cast<TForm*>(ShowSingleForm(QLatin1String(name)));
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand. The text must match whole, padding included: " 1", not "1". A failed assertion leaves
    // this helper but not the calling test.
    static void Choose(QComboBox* box, const char* text)
    {
        const int index = box->findText(QString::fromUtf8(text));
        ASSERT_GE(index, 0) << text;
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // No event loop runs here, so a form that deletes itself later would linger. Sending the
    // deferred deletes at once makes it gone before the next check; the form pointer is dangling
    // afterwards.
    static void Close(QPushButton* btnClose)
    {
        btnClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declaration order matters: Services takes the address of Frame, and destruction runs
    // backwards, so Store outlives the frame and the windows in it.
    THorseListStore Store;
    TMdiFrame Frame;
    TScopedFrameServices Services;
    TScopedMessageBoxInterceptor Boxes;
    std::vector<TOpened> Opened;
};

// Column comes before row, and row 0 is the header. RowCount includes that header, so five hits
// give a RowCount of 6 while lblKensu shows 5.
QString Cell(const TAdvStringGrid* g, int col, int row)
{
    return g->Cells(col, row);
}
} // namespace

TEST(HorseListWindowTest, KyosobaIchiranSearchesTabsAndOpensProfiles)
{
    TListRun run;
    // A bare widget plays the menu by its object name alone. Opening the list minimizes its frame,
    // and closing the list at the end of the test restores it.
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("frmMainManu"));
    QMdiSubWindow* menuFrame = run.Frame.Area.addSubWindow(menu);
    menuFrame->show();

    auto* form = run.Show<TfrmKyosobaIchiran>("frmKyosobaIchiran");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(menuFrame->isMinimized());
    // A fixed day keeps the age limits from drifting with the clock. In 2024 a horse born in 2013
    // is 11, just inside the default upper limit.
    form->Today = [] { return std::chrono::year_month_day{std::chrono::year(2024), std::chrono::month(6), std::chrono::day(1)}; };
    EXPECT_EQ(form->cmbSyozoku->count(), 5);
    EXPECT_EQ(form->edtAgeFrom->text(), QStringLiteral("2"));
    EXPECT_EQ(form->edtAgeTo->text(), QStringLiteral("11"));

    form->btnSearch->click();
    EXPECT_EQ(form->grdKihonUM->RowCount(), 6);
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("5"));
    {
        // Kept beside the test program, for a look at the rows the grid formats.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        form->resize(1011, 642);
        form->grab().save(folder + QStringLiteral("/KyosobaIchiran.png"));
    }
    EXPECT_EQ(Cell(form->grdKihonUM, 14, 1), QStringLiteral("2013000000"));
    EXPECT_EQ(Cell(form->grdKihonUM, 2, 1), QStringLiteral("抹消"));
    form->cmbSyozoku->setEditText(QStringLiteral("美浦"));
    // The new affiliation takes effect with this click: the rows drop from five to one, plus the
    // header.
    form->btnSearch->click();
    EXPECT_EQ(form->grdKihonUM->RowCount(), 2);

    // Another tab: its own affiliation items; the first tab keeps its rows.
    form->pagMain->setCurrentIndex(1);
    EXPECT_EQ(form->cmbSyozoku->count(), 16);
    EXPECT_EQ(form->cmbSyozoku->currentText(), QString());
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("0"));
    EXPECT_TRUE(form->grdKihonUM->IsHiddenColumn(15));
    EXPECT_TRUE(form->grdKihonNU_Chiho->IsHiddenColumn(2));
    form->btnSearch->click();
    EXPECT_EQ(form->grdKihonNU_Chiho->RowCount(), 3);
    EXPECT_EQ(Cell(form->grdKihonNU_Chiho, 3, 2), QStringLiteral("大井"));
    // One count label serves all tabs, so coming back must take it from this tab's grid again: 2
    // rows less the header is 1.
    form->pagMain->setCurrentIndex(0);
    EXPECT_EQ(form->grdKihonUM->RowCount(), 2);
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("1"));

    form->pagMain->setCurrentIndex(2);
    // isVisibleTo asks about visibility relative to the form, so the answer does not depend on
    // whether the surrounding frame is on screen.
    EXPECT_FALSE(form->cmbSyozoku->isVisibleTo(form));
    EXPECT_FALSE(form->lblSyozoku->isVisibleTo(form));
    EXPECT_TRUE(form->grdKihonNU_Banei->IsHiddenColumn(3));
    form->btnSearch->click();
    EXPECT_EQ(form->grdKihonNU_Banei->RowCount(), 2);

    // The local tabs open the profile local first; the header opens nothing.
    emit form->grdKihonNU_Chiho->cellDoubleClicked(0, 0);
    // The arguments are column, then row, so this is the first data row. The last value recorded
    // in Opened is 1 from this grid and 0 from grdKihonUM.
    emit form->grdKihonNU_Chiho->cellDoubleClicked(0, 1);
    emit form->grdKihonUM->cellDoubleClicked(5, 1);
    EXPECT_EQ(run.Opened, (std::vector<TOpened>{{"2016100003", "2016", 1}, {"2013000000", "2013", 0}}));

    // Digits only; the steppers keep within 2 and 99.
    form->edtAgeFrom->clear();
    // Key events pass through the box's input filter, which setText bypasses; that is also how the
    // next step can plant an out-of-range 0.
    QTest::keyClicks(form->edtAgeFrom, "x7-");
    EXPECT_EQ(form->edtAgeFrom->text(), QStringLiteral("7"));
    form->edtAgeFrom->setText(QStringLiteral("0"));
    // One step up from 0 would give 1, yet the result is 2: the value is brought into range, not
    // merely stopped at its ends.
    form->udnAgeFrom->btnUp->click();
    EXPECT_EQ(form->edtAgeFrom->text(), QStringLiteral("2"));
    form->udnAgeFrom->btnDown->click();
    EXPECT_EQ(form->edtAgeFrom->text(), QStringLiteral("2"));
    form->edtAgeTo->setText(QStringLiteral("99"));
    form->udnAgeTo->btnUp->click();
    EXPECT_EQ(form->edtAgeTo->text(), QStringLiteral("99"));

    // Ages 5 to 3 are searched as 5 to 5.
    form->pagMain->setCurrentIndex(1);
    form->edtAgeFrom->setText(QStringLiteral("5"));
    form->edtAgeTo->setText(QStringLiteral("3"));
    form->btnSearch->click();
    EXPECT_EQ(form->grdKihonNU_Chiho->RowCount(), 2);
    // Age 5 on the fixed day means born in 2024 - 5 = 2019, which this horse number begins with.
    EXPECT_EQ(Cell(form->grdKihonNU_Chiho, 14, 1), QStringLiteral("2019100006"));

    TListRun::Close(form->btnClose);
    EXPECT_FALSE(menuFrame->isMinimized());
}

TEST(HorseListWindowTest, NosiIchiranFiltersByYearAndMonth)
{
    TListRun run;
    auto* form = run.Show<TfrmNosiIchiran>("frmNosiIchiran");
    ASSERT_NE(form, nullptr);
    // This list is filled on opening, with no search click. The month box has 13 items: an empty
    // one for no filter and twelve months padded to two characters.
    EXPECT_EQ(form->cmbYear->count(), 3);
    EXPECT_EQ(form->cmbYear->itemText(1), QStringLiteral("2024"));
    EXPECT_EQ(form->cmbMonth->count(), 13);
    EXPECT_EQ(form->cmbMonth->itemText(1), QStringLiteral(" 1"));
    EXPECT_EQ(form->grdMain->RowCount(), 7);
    EXPECT_EQ(form->grdMain->ColCount(), 17);
    EXPECT_TRUE(form->grdMain->IsHiddenColumn(16));
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("6"));
    EXPECT_EQ(form->lblSelectRow->text(), QStringLiteral("1"));
    EXPECT_EQ(Cell(form->grdMain, 0, 1), QStringLiteral("2024.01.10(水)"));

    // Both filters apply together. December matches one row of another year, so adding 2024 leaves
    // none; dropping the month leaves the five rows of 2024, and 5 + 1 are the six shown at first.
    TListRun::Choose(form->cmbMonth, "12");
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("1"));
    TListRun::Choose(form->cmbYear, "2024");
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("0"));
    EXPECT_EQ(form->lblSelectRow->text(), QStringLiteral("0"));
    TListRun::Choose(form->cmbMonth, "");
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("5"));

    emit form->grdMain->cellDoubleClicked(3, 0);
    emit form->grdMain->cellDoubleClicked(3, 4);
    EXPECT_EQ(run.Opened, (std::vector<TOpened>{{"2022100014", "2022", 1}}));
    TListRun::Close(form->btnClose);
    EXPECT_EQ(FindOpenForm(QStringLiteral("frmNosiIchiran")), nullptr);
}

TEST(HorseListWindowTest, HanroIchiranWalksDaysAndBoxes)
{
    TListRun run;
    auto* form = run.Show<TfrmHanroIchiran>("frmHanroIchiran");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cmbYear->count(), 2);
    EXPECT_EQ(form->cmbYear->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(form->cmbMonth->currentText(), QStringLiteral(" 1"));
    EXPECT_EQ(form->cmbDay->currentText(), QStringLiteral(" 6"));
    // The form opens on the newest stored day. The prior button then walks stored days, not
    // calendar days: 6 January, 5 January, then 29 December across the year boundary, where a
    // further click changes nothing.
    EXPECT_TRUE(form->btnShow->isEnabled());
    EXPECT_EQ(form->lblChokyoDate->text(), QStringLiteral("2024年01月06日(土)の坂路調教一覧"));
    ASSERT_EQ(form->grdMain->RowCount(), 2);
    EXPECT_EQ(Cell(form->grdMain, 4, 1), QStringLiteral("牝3"));

    form->btnNext->click(); // the newest day: nothing to do
    EXPECT_EQ(form->Calendar().DayKey(), "20240106");
    form->btnPrior->click();
    EXPECT_EQ(form->cmbDay->currentText(), QStringLiteral(" 5"));
    EXPECT_EQ(form->lblKensu->text(), QStringLiteral("2"));
    emit form->grdMain->cellDoubleClicked(0, 2);
    EXPECT_EQ(run.Opened, (std::vector<TOpened>{{"2099999999", "2099", 0}}));
    form->btnPrior->click();
    EXPECT_EQ(form->cmbYear->currentText(), QStringLiteral("2023"));
    EXPECT_EQ(form->cmbMonth->currentText(), QStringLiteral("12"));
    EXPECT_EQ(form->cmbDay->currentText(), QStringLiteral("29"));
    form->btnPrior->click();
    EXPECT_EQ(form->Calendar().DayKey(), "20231229");

    // Another year empties the day box and disables it and "表示" until a day is chosen.
    TListRun::Choose(form->cmbYear, "2024");
    EXPECT_EQ(form->cmbDay->count(), 1);
    EXPECT_FALSE(form->cmbDay->isEnabled());
    EXPECT_FALSE(form->btnShow->isEnabled());
    TListRun::Choose(form->cmbMonth, " 1");
    EXPECT_TRUE(form->cmbDay->isEnabled());
    EXPECT_FALSE(form->btnShow->isEnabled());
    TListRun::Choose(form->cmbDay, " 6");
    EXPECT_TRUE(form->btnShow->isEnabled());
    // Choosing a day changes the boxes but not the list, so the heading still names the old day
    // until "表示" is clicked.
    EXPECT_EQ(form->lblChokyoDate->text(), QStringLiteral("2023年12月29日(金)の坂路調教一覧"));
    form->btnShow->click();
    EXPECT_EQ(form->lblChokyoDate->text(), QStringLiteral("2024年01月06日(土)の坂路調教一覧"));
    TListRun::Close(form->btnClose);
}
