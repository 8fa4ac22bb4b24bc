/*
 * Drives the betting history window end to end and checks what it shows, stores and writes back.
 * The helpers build history lines and payout records as text, and the fixture puts them into day
 * files and a payout store on disk. A test then fills the date edits, clicks the search button and
 * reads the grids, the window's Logic(), the Settings or the day files. Message boxes are caught
 * and collected, so a search returns its messages instead of waiting for a user. The window must
 * be open before Search() runs, which Dates() sees to, and judged lines reach the day files only
 * after the search has returned.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/ClassTohyoKaime.h"
#include "betting/FormShushiKanri.h"
#include "betting/UnitIpatUtility.h"
#include "betting/UnitTohyoLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitGeneral.h"
#include "platform/AdvStringGrid.h"
#include "platform/RunHooks.h"
#include "store/StoreFile.h"
#include "support/EventWait.h"
#include "support/RecordBuilder.h"

namespace {

// One horse position of a combination, as 18 flags with the n-th set: Leg(5) gives
// "000010000000000000". Zero leaves every flag clear, which is how a bet with fewer horses fills
// its unused positions. n must not exceed 18.
std::string Leg(int n)
{
    std::string leg(18, '0');
    if (n > 0) leg[n - 1] = '1';
    return leg;
}

// A filed history line of one combination (method "0").
std::string Line(const std::string& date, const std::string& jyo, const std::string& race, int betType, int n1, int n2,
                 int units)
{
    char stake[8];
    // The stake is counted in units of 100 yen and padded to five digits: 3 units become "00003"
    // and appear in the grids as 300.
    std::snprintf(stake, sizeof(stake), "%.5d", units);
    return "WAGEXLOG001,20240512,0000,10:20,00," + date + "," + jyo + "," + race + "," + std::to_string(betType) +
           ",0," + Leg(n1) + Leg(n2) + Leg(0) + ",0," + stake + ",INE*****,1";
}

// A payout record: quinella entry and refund flags at their published positions.
std::string Payout(const std::string& key, const std::string& umaren = "", int pay = 0,
                   std::initializer_list<int> refundedHorses = {})
{
    // The record is fixed-width, so each replace below swaps in exactly as many characters as it
    // takes out; a different length would shift every field behind it.
    std::string rec = TRecordBuilder("HR").Race(key).Str();
    rec.replace(27, 2, "16");
    // Without a combination the quinella entry stays as the builder left it. With "0507" and 1230,
    // the key goes to offset 245 and "000001230" to offset 249.
    if (!umaren.empty()) {
        char p[16];
        std::snprintf(p, sizeof(p), "%.9d", pay);
        rec.replace(245, 4, umaren);
        rec.replace(249, 9, p);
    }
    // One flag says that quinella refunds exist, and one flag per horse says which: horse 2 sets
    // offset 59.
    if (refundedHorses.size() > 0) rec[52] = '1'; // quinella refunds
    for (int n : refundedHorses)
        rec[57 + n] = '1';
    return rec;
}

// Holds the one window of a test and the texts of the message boxes it raised. Boxes is declared
// after Shown because its callback appends to Shown: it is created later and destroyed earlier, so
// the list exists for as long as the callback can run.
class ShushiKanriWindowTest : public ::testing::Test, public TBettingFixture
{
protected:
    ShushiKanriWindowTest()
        : Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              // Answering Ok at once keeps a modal box from blocking the click that raised it.
              Shown.push_back(text.toStdString());
              return QMessageBox::Ok;
          })
    {
        // The window is created later, in Open(), so the read structure is already set when it
        // starts.
        SetReadStructure(Rs.get());
    }
    ~ShushiKanriWindowTest() override
    {
        // The window goes first, while the read structure and the message box callback are still
        // in place. Deleting a null Form is harmless, so tests may delete the window themselves if
        // they reset the pointer.
        delete Form;
        SetReadStructure(nullptr);
    }

    // Appends the record to the payout file and then indexes it, so that races can be looked up by
    // key. The assertions leave only this helper on failure, not the calling test.
    void AddHR(const std::string& rec)
    {
        AppendRecord(GetHRDatPath(), rec);
        ASSERT_EQ(Rs->SetIndexHR(rec), 1);
    }
    // An existing but empty store lets a search get past the check for a missing payout file.
    void EmptyPayoutStore() { WriteFile(GetHRDatPath(), ""); }
    void History(const std::string& prefix, const std::string& date, const std::vector<std::string>& lines)
    {
        std::string error;
        ASSERT_TRUE(SaveTohyoFile(TohyoRirekiPath(TohyoLog(), prefix, date), lines, error)) << error;
    }
    // Creates the window on the first call and returns the same one afterwards. Settings meant to
    // shape the window must therefore be set before the first call, or before the next one after
    // Form was deleted and reset.
    TfrmShushiKanri& Open()
    {
        if (!Form) {
            Form = new TfrmShushiKanri;
            // Tests read the window after close() and delete it themselves, so closing must not
            // destroy it.
            Form->setAttribute(Qt::WA_DeleteOnClose, false);
            Form->show();
        }
        return *Form;
    }
    // Fills only the start date; the end edits and the range box keep their state. Omitted parts
    // are cleared, so nothing is left over from an earlier call.
    void Dates(const char* yy, const char* mm = "", const char* dd = "")
    {
        Open().edtYY1->setText(QString::fromUtf8(yy));
        Form->edtMM1->setText(QString::fromUtf8(mm));
        Form->edtDD1->setText(QString::fromUtf8(dd));
    }
    // Returns only the messages raised by this click; an empty list means that the search ran
    // without a message. Form must exist already.
    std::vector<std::string> Search()
    {
        Shown.clear();
        Form->btnKensaku->click();
        return Shown;
    }
    QString Cell(TAdvStringGrid* g, int col, int row) { return g->Cells(col, row); }
    // The user drags the bar between the races and the details down by dy pixels.
    void DragSplitter(int dy)
    {
        // Pending layout work is done first, so that the handle is at its final place when its
        // centre is taken. Handle 1 is the one between the first and second pane; handle 0 is
        // never visible in a QSplitter.
        QApplication::processEvents();
        QSplitterHandle* handle = Form->splitter->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
    }

    TfrmShushiKanri* Form = nullptr;
    std::vector<std::string> Shown;
    TScopedMessageBoxInterceptor Boxes;
};

} // namespace

TEST_F(ShushiKanriWindowTest, DatesAreCheckedBeforeAnySearch)
{
    // With an empty store and no history, a valid date leads to the "no history" message, which
    // tells an accepted date from a refused one.
    EmptyPayoutStore();
    struct
    {
        const char *yy, *mm, *dd;
        const char* message;
        int focus; // 0 year, 1 month, 2 day
    } refused[] = {{"", "5", "", "月を指定する場合は年の指定も必要です", 0},
                   {"0", "", "", "年を正しく指定して下さい", 0},
                   {"2024", "x", "", "月を正しく指定して下さい", 1},
                   {"2024", "", "3", "日を指定する場合は月の指定も必要です", 1},
                   {"*", "*", "7", "日を指定する場合は年の指定も必要です", 0},
                   {"2024", "2", "30", "日付の値が不正です", 0}};
    for (const auto& c : refused) {
        Dates(c.yy, c.mm, c.dd);
        EXPECT_EQ(Search(), std::vector<std::string>{c.message}) << c.message;
        QWidget* edits[] = {Form->edtYY1, Form->edtMM1, Form->edtDD1};
        // QWidget::focusWidget() gives the child that last asked for focus in this window, so the
        // check does not depend on the window being active.
        EXPECT_EQ(Form->focusWidget(), edits[c.focus]) << c.message;
    }

    struct
    {
        // Empty parts and "*" both mean no limit and give the widest range, 19860101 to 20991231.
        // A year or month alone is widened to its last day: 2024 with month 2 ends on 20240229, as
        // it is a leap year.
        const char *yy, *mm, *dd, *from, *to;
    } ranges[] = {{"2024", "", "", "20240101", "20241231"},
                  {"2024", "2", "", "20240201", "20240229"},
                  {"*", "", "*", "19860101", "20991231"},
                  {"", "", "", "19860101", "20991231"}};
    for (const auto& r : ranges) {
        Dates(r.yy, r.mm, r.dd);
        EXPECT_EQ(Search(), std::vector<std::string>{"該当する投票履歴データがありません"});
        EXPECT_EQ(Form->Logic().DateFrom, r.from);
        EXPECT_EQ(Form->Logic().DateTo, r.to);
    }

    // A range takes its end from the end edits.
    Dates("2023", "12", "");
    // The start stays at 2023/12 while the end is changed. Month 0 is refused with the focus on
    // the end edit, and month 1 gives 20240131 as the last day.
    Form->chkKaisaiYMDRange->setChecked(true);
    Form->edtYY2->setText("2024");
    Form->edtMM2->setText("0");
    EXPECT_EQ(Search(), std::vector<std::string>{"月を正しく指定して下さい"});
    EXPECT_EQ(Form->focusWidget(), Form->edtMM2);
    Form->edtMM2->setText("1");
    Search();
    EXPECT_EQ(Form->Logic().DateFrom, "20231201");
    EXPECT_EQ(Form->Logic().DateTo, "20240131");
}

TEST_F(ShushiKanriWindowTest, NoPayoutStoreAndNoHistoryAreReported)
{
    Dates("2024");
    // The missing payout file is reported before the missing history, although both are absent
    // here.
    EXPECT_EQ(Search(), std::vector<std::string>{"払戻ファイルがありません"});
    EmptyPayoutStore();
    EXPECT_EQ(Search(), std::vector<std::string>{"該当する投票履歴データがありません"});
}

TEST_F(ShushiKanriWindowTest, RacesDetailsAndTotals)
{
    // Race 11: 馬連 5-7 hit and 3-4 lost. Race 12: every combination refunded.
    // Race 01 of a local course: payouts not yet stored.
    AddHR(Payout("202405120511", "0507", 1230));
    // Refunding horse 2 is enough to refund the 1-2 bet of race 12.
    AddHR(Payout("202405120512", "", 0, {2}));
    History("skjra", "20240512",
            {Line("20240512", "05", "11", 4, 3, 4, 2), Line("20240512", "05", "11", 4, 5, 7, 3),
             Line("20240512", "05", "12", 4, 1, 2, 1), Line("20240512", "05", "11", 1, 5, 0, 1)});
    History("sknar", "20240512", {Line("20240512", "30", "01", 8, 1, 2, 1)});
    Dates("2024", "5", "12");
    EXPECT_TRUE(Search().empty());

    TAdvStringGrid* race = Form->grdRace;
    // Row 0 is the header, so three races make four rows.
    ASSERT_EQ(race->RowCount(), 4);
    EXPECT_EQ(Cell(race, 1, 1), "2024/05/12");
    EXPECT_EQ(Cell(race, 3, 1), "11");
    EXPECT_EQ(Cell(race, 4, 1), "3");
    // Race 11 has stakes of 2, 3 and 1 units, which makes 600. The hit of 3 units at 1,230 pays
    // 3,690, so the balance is 3,690 - 600 = 3,090.
    EXPECT_EQ(Cell(race, 6, 1), "600");
    EXPECT_EQ(Cell(race, 7, 1), "有");
    EXPECT_EQ(Cell(race, 8, 1), "3,690");
    EXPECT_EQ(Cell(race, 10, 1), "3,090");
    EXPECT_EQ(Cell(race, 9, 2), "100");
    EXPECT_EQ(Cell(race, 3, 3), "1") << "the local race follows the central ones of its key";

    // Details of the first race, sorted by bet type, then by the numbers.
    TAdvStringGrid* d = Form->grdDetail;
    ASSERT_EQ(d->RowCount(), 4);
    EXPECT_EQ(Cell(d, 5, 1), "単勝  5");
    EXPECT_EQ(Cell(d, 5, 2), "馬連  3-4");
    EXPECT_EQ(Cell(d, 5, 3), "馬連  5-7");
    EXPECT_EQ(Cell(d, 9, 2), "×");
    EXPECT_EQ(Cell(d, 9, 3), "○");
    EXPECT_EQ(Cell(d, 10, 3), "3,690");
    EXPECT_EQ(Cell(d, 12, 2), "-200");
    // Sorts by another column first, so that the header click has an order to restore.
    d->SortByColumns({{8, false}});
    emit d->cellClicked(5, 0);
    EXPECT_EQ(Cell(d, 5, 1), "単勝  5") << "the bet column's header sorts by the hidden keys";

    // The local race is not judged: counted, but not in the money.
    emit race->cellClicked(1, 3);
    EXPECT_EQ(Cell(d, 9, 1), "");
    TAdvStringGrid* g = Form->grdGokei;
    EXPECT_EQ(Cell(g, 0, 1), "3");
    // Races 11 and 12 bought 600 + 100 = 700; the 100 yen of the unjudged local race is left out.
    // Taking off the refund of 100 leaves 600.
    EXPECT_EQ(Cell(g, 1, 1), "700");
    EXPECT_EQ(Cell(g, 2, 1), "100");
    EXPECT_EQ(Cell(g, 3, 1), "600");
    EXPECT_EQ(Cell(g, 4, 1), "3,690");
    EXPECT_EQ(Cell(g, 5, 1), "3,090");
    // Three races less the fully refunded race 12 leave two, and one of them hit: 1 / 2 = 50.0%.
    EXPECT_EQ(Cell(g, 6, 1), "50.0%") << "race 12 bought what it got back: not in the divisor";
    // The refund counts as money returned, and the divisor is the full 700: (3,690 + 100) / 700 =
    // 541.4%.
    EXPECT_EQ(Cell(g, 7, 1), "541.4%");

    // "詳細" with "地方" shows only local courses; "日付" ignores the conditions.
    Form->rbtHohoDetail->setChecked(true);
    Form->cboTohyoArea->setCurrentIndex(2);
    Search();
    EXPECT_EQ(race->RowCount(), 2);
    EXPECT_EQ(Cell(race, 2, 1), "門別");
    // The amount bought is zero here, so the rate must come out as 0.0% without a division by
    // zero.
    EXPECT_EQ(Cell(g, 7, 1), "0.0%") << "nothing judged was bought";
    Form->cboTohyoArea->setCurrentIndex(1);
    Form->cboJomei->setCurrentIndex(5);
    static_cast<QRadioButton*>(Form->grpKakeshiki->button(1))->setChecked(true);
    Search();
    EXPECT_EQ(race->RowCount(), 2);
    EXPECT_EQ(Cell(race, 4, 1), "1") << "東京, 単勝 only";
    // The area, course and bet type chosen above stay selected, yet all three races come back.
    Form->rbtHohoDate->setChecked(true);
    Search();
    EXPECT_EQ(race->RowCount(), 4);
}

TEST_F(ShushiKanriWindowTest, AShortLineIsSkippedAndDayFilesAreRewrittenOnlyWhenChanged)
{
    AddHR(Payout("202405120511", "0507", 1230));
    // The second line breaks off after three fields; it must neither add a race nor make the
    // search report an error.
    History("skjra", "20240512", {Line("20240512", "05", "11", 4, 5, 7, 1), "WAGEXLOG001,20240512,0000"});
    Dates("2024");
    EXPECT_TRUE(Search().empty());
    EXPECT_EQ(Form->grdRace->RowCount(), 2);
    // The write-back runs on after the search, so it has to be waited for before RewrittenFiles is
    // read. The first search adds the result to the line, which makes the file differ from what
    // was loaded.
    EXPECT_EQ(Form->Logic().WaitWriteBack(), 0);
    EXPECT_EQ(Form->Logic().RewrittenFiles, 1);
    const std::string path = TohyoRirekiPath(TohyoLog(), "skjra", "20240512");
    const auto stamp = std::filesystem::last_write_time(path);
    Search();
    // Judging gives the same lines again, so the file is not touched and keeps its time stamp.
    EXPECT_EQ(Form->Logic().WaitWriteBack(), 0);
    EXPECT_EQ(Form->Logic().RewrittenFiles, 0);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

// The judged days are written back after the result shows: a failure is logged once
// it is known, without another search, and the files keep their lines.
TEST_F(ShushiKanriWindowTest, AWriteBackThatFailsIsReportedWhenItEnds)
{
    AddHR(Payout("202405120511", "0507", 1230));
    const std::vector<std::string> lines = {Line("20240512", "05", "11", 4, 5, 7, 1)};
    History("skjra", "20240512", lines);
    const std::string path = TohyoRirekiPath(TohyoLog(), "skjra", "20240512");
    const std::string old = ReadBytes(path);
    Dates("2024");
    const char* const failed = "判定結果を保存できませんでした";
    // The counts are compared with this starting value, so that only errors logged from here on
    // matter.
    const int errors = ErrorCount(failed);
    {
        // Makes the sync of the day file's temporary copy fail. The block must last until the
        // error is logged: the write-back is still to finish when Search() returns, and leaving
        // earlier could let it succeed.
        TScopedSyncFailure failure([](const std::string& name) { return name.ends_with("~skjra20240512.txt.tmp"); });
        EXPECT_TRUE(Search().empty());
        EXPECT_EQ(Cell(Form->grdGokei, 4, 1), "1,230") << "the result shows the judged lines";
        // The window hears of the write-back's end through a call queued to its thread.
        EXPECT_TRUE(RunEventsUntil([&] { return ErrorCount(failed) != errors; }));
    }
    EXPECT_EQ(ErrorCount(failed), errors + 1);
    EXPECT_NE(Form->Logic().WriteBackError, "");
    EXPECT_EQ(ReadBytes(path), old);
    // Neither closing nor deleting the window may report the failure again or touch the file.
    Form->close();
    EXPECT_EQ(ErrorCount(failed), errors + 1) << "reported once";
    delete Form;
    Form = nullptr;
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(ErrorCount(failed), errors + 1);
}

// While the window loads the days of a search, a bet is sent and filed into one day
// already loaded and another program edits the other: the sent line stays byte for
// byte after the judged line, the edited day is left as edited and its write-back is
// reported; the next search judges both.
TEST_F(ShushiKanriWindowTest, DayFilesChangedWhileTheWindowLoadsLoseNoLine)
{
    UseIpatAccount();
    AddHR(Payout("202405120511", "0507", 1230));
    const std::string bought = Line("20240512", "05", "11", 4, 5, 7, 1);
    History("skjra", "20240512", {bought});
    History("skjra", "20240513", {Line("20240513", "05", "11", 4, 5, 7, 2)});
    const std::string day12 = TohyoRirekiPath(TohyoLog(), "skjra", "20240512");
    const std::string day13 = TohyoRirekiPath(TohyoLog(), "skjra", "20240513");
    const std::string edited = Line("20240513", "05", "11", 4, 5, 7, 3) + "\r\n";
    std::string sent;
    int yields = 0;
    Dates("2024");
    TRunHooks hooks;
    // Runs in the middle of the search, which makes the timing of the outside changes repeatable.
    // An assertion that fails in here ends only the hook, so the test checks its results again
    // after the search.
    hooks.yield = [&] {
        // Once per line loaded: the second comes when both days are read.
        if (++yields != 2) return;
        TTohyoKaime sender;
        std::vector<std::string> lines;
        ASSERT_EQ(MakeTohyoLineList({"0512", "05", 12}, false, {{1, {3, 0, 0}, 400}}, lines), 0);
        sender.TohyoJRA(lines, "20240512");
        // The sent line is read from its "ipat" file before SortTohyoLog() files it into the day
        // file, to have its exact bytes for the comparison.
        for (const auto& e : std::filesystem::directory_iterator(TohyoLog()))
            if (e.path().filename().string().rfind("ipat", 0) == 0) sent = ReadBytes(e.path().string());
        ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
        WriteFile(day13, edited);
    };
    Form->Logic().SetRunHooks(hooks);
    const char* const changed = "読み込んだ後に変更されています";
    const int errors = ErrorCount(changed);
    EXPECT_TRUE(Search().empty());
    // Proves that the hook reached its second call; otherwise nothing would have changed during
    // loading and the checks below would mean nothing.
    ASSERT_GE(yields, 2);
    ASSERT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1) << sent;
    EXPECT_TRUE(RunEventsUntil([&] { return ErrorCount(changed) != errors; }));
    EXPECT_EQ(ErrorCount(changed), errors + 1);
    EXPECT_NE(Form->Logic().WriteBackError.find("2024/05/skjra20240513.txt"), std::string::npos)
        << Form->Logic().WriteBackError;

    // A separate instance judges the same line, which gives the expected text without repeating
    // the format here. The payout store has to be open while JudgeLine() looks up the race.
    TShushiKanri reference(Rs.get());
    ASSERT_EQ(Rs->OpenHR(), 0);
    const std::string judged = reference.JudgeLine(bought);
    Rs->CloseHR();
    // The sent text brings its own line end, so only the judged line gets one added.
    EXPECT_EQ(ReadBytes(day12), judged + "\r\n" + sent);
    EXPECT_EQ(ReadBytes(day13), edited);

    // The hook refers to local variables of this test, while the window lives on until the fixture
    // is destroyed, so it must not stay installed.
    Form->Logic().SetRunHooks({});
    Search();
    EXPECT_EQ(Form->Logic().WaitWriteBack(), 0);
    EXPECT_EQ(Form->Logic().RewrittenFiles, 2);
    std::vector<std::string> lines;
    ASSERT_TRUE(LoadTohyoFile(day12, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], judged);
    // Judging appends fields to a line: it must start with the sent text, less its two line-end
    // characters, followed by a comma. The rfind from position 0 tests for a prefix.
    EXPECT_EQ(lines[1].rfind(sent.substr(0, sent.size() - 2) + ",", 0), 0u) << lines[1];
    ASSERT_TRUE(LoadTohyoFile(day13, lines));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(edited.substr(0, edited.size() - 2) + ",", 0), 0u) << "judged as edited";
}

TEST_F(ShushiKanriWindowTest, SizesAndWidthsSurviveARestart)
{
    // Set before Open(), because the window takes its sizes and column widths from the Settings as
    // it starts.
    Settings.ShushiKanriRaceHeight = 150;
    Settings.ColShushiKanriDetailKaime = 222;
    Open();
    EXPECT_EQ(Form->grdDetail->ColWidths(5), 222);
    EXPECT_EQ(Form->grdDetail->ColWidths(1), 0) << "the receipt number stays hidden";
    EXPECT_EQ(Form->grdDetail->ColWidths(15), 0);
    EXPECT_EQ(Form->grpDetail->isVisible(), false);
    EXPECT_EQ(Form->pnlKensaku->height(), 45);
    Form->rbtHohoDetail->setChecked(true);
    EXPECT_EQ(Form->pnlKensaku->height(), 149);
    Form->grdDetail->SetColWidths(5, 260);
    Form->resize(900, 500);
    // Moves the bar up from the stored 150, so 150 - 30 = 120 is expected after closing.
    DragSplitter(-30);
    Form->close();
    EXPECT_EQ(Settings.ColShushiKanriDetailKaime, 260);
    EXPECT_EQ(Settings.FormShushiKanriWidth, 900);
    EXPECT_EQ(Settings.FormShushiKanriHeight, 500);
    EXPECT_EQ(Settings.ShushiKanriRaceHeight, 120);
    EXPECT_FALSE(Settings.ChildFormMaximize);
    // A new window stands for a restart: only the Settings carry the sizes over.
    delete Form;
    Form = nullptr;

    Open();
    EXPECT_EQ(Form->grdDetail->ColWidths(5), 260);
    EXPECT_EQ(Form->size(), QSize(900, 500));
}

TEST_F(ShushiKanriWindowTest, ASentBetIsFiledShownUnjudgedAndJudgedAfterTheImport)
{
    UseIpatAccount();
    EmptyPayoutStore();
    TTohyoKaime sender;
    std::vector<std::string> lines;
    // The stake is given in yen here, not in units: 300 is shown as 300.
    ASSERT_EQ(MakeTohyoLineList({"0512", "05", 11}, false, {{4, {5, 7, 0}, 300}}, lines), 0);
    sender.TohyoJRA(lines, "20240512");
    ASSERT_GT(sender.KekkaWork[0].OutValue1, 0);

    Dates("2024", "5", "12");
    // The test does not call SortTohyoLog(), so the search must find the sent bet without that
    // help.
    EXPECT_TRUE(Search().empty());
    EXPECT_EQ(Cell(Form->grdDetail, 5, 1), "馬連  5-7");
    EXPECT_EQ(Cell(Form->grdDetail, 8, 1), "300");
    EXPECT_EQ(Cell(Form->grdDetail, 9, 1), "");
    // An unjudged race counts as a race, but its stake does not count as bought until a payout is
    // there.
    EXPECT_EQ(Cell(Form->grdGokei, 0, 1), "1");
    EXPECT_EQ(Cell(Form->grdGokei, 1, 1), "0");

    // Once the payout is stored, the same search judges the bet: 300 yen at 1,230 per 100 pays
    // 3,690.
    AddHR(Payout("202405120511", "0507", 1230));
    Search();
    EXPECT_EQ(Cell(Form->grdDetail, 9, 1), "○");
    EXPECT_EQ(Cell(Form->grdGokei, 1, 1), "300");
    EXPECT_EQ(Cell(Form->grdGokei, 4, 1), "3,690");
    ExpectNoSecretOutside();
}

// The race list keeps its stored height while the window is too low to show it: the
// squeezed height is the window's, not the user's.
TEST_F(ShushiKanriWindowTest, ALowWindowKeepsTheRaceListsStoredHeight)
{
    Settings.ShushiKanriRaceHeight = 150;
    Settings.FormShushiKanriWidth = 600;
    Settings.FormShushiKanriHeight = 250;
    Open();
    // The panes get their real sizes only when the layout has run. The check after it makes sure
    // that the window does squeeze the list; otherwise the test would prove nothing.
    QApplication::processEvents();
    EXPECT_LT(Form->splitter->sizes().front(), 150) << "the window is not too low";
    Form->close();
    EXPECT_EQ(Settings.ShushiKanriRaceHeight, 150);
    delete Form;
    Form = nullptr;

    // Shown in a window high enough, the user's drag is stored.
    Settings.FormShushiKanriHeight = 700;
    Open();
    EXPECT_EQ(Form->splitter->sizes().front(), 150);
    // Dragging down adds to the restored height: 150 + 25 = 175, which is stored on closing
    // because the user chose it.
    DragSplitter(25);
    EXPECT_EQ(Form->splitter->sizes().front(), 175);
    Form->close();
    EXPECT_EQ(Settings.ShushiKanriRaceHeight, 175);
}
