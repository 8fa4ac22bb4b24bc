/*
 * Drives the racing-day choice and the race list it opens, from the plain sort and button rules up
 * to mouse clicks on the real windows. The window tests put race records in a temporary store or
 * add them to the list directly, then compare grid cells, titles, buttons and row order with what
 * those records must give. What a list hands to the entry-table and result views is caught by
 * recording openers, until a test registers the real windows. Configuration, read structure,
 * openers and the current list are global state, so the fixture sets them up before a test and
 * takes them down after it.
 */
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassRaceIchiran.h"
#include "races/ClassSelectKaisaibi.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormSeiseki.h"
#include "races/FormSelectKaisaibi.h"
#include "races/UnitRaceWindows.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

using namespace RaceFixture;

namespace
{

// The key is date, two-digit course and two-digit race run together, 12 characters:
// Key("20240106", 5, 1) gives "202401060501". Tests compare and look up records by this text, so
// the widths must stay fixed.
std::string Key(const std::string& date, int course, int race)
{
    return date + Num(course, 2) + Num(race, 2);
}

// A race of 12 runners with a kubun, a grade and a short name (UTF-8).
std::string Race(const std::string& key, char kubun, const std::string& grade = " ", const std::string& name = "")
{
    TRecordBuilder b = RaceRA(key, 12, kubun);
    b.Set(RecRA::GradeCD, grade);
    // An empty name leaves the field as the builder filled it. Records hold Shift-JIS while the
    // literals here are UTF-8, hence the conversion.
    if (!name.empty()) b.Set(RecRA::Ryakusyo10, Utf8ToSjis(name));
    return b.Str();
}

// Qt destroys a window closed with deleteLater when its DeferredDelete event is delivered, which a
// test without a running event loop does not reach by itself. Sending those events by hand, for
// all receivers, lets a QPointer turn null before the next check.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The opened views, as the openers are asked for them.
struct TOpened
{
    std::string Kind; // "denma" or "seiseki"
    // The whole list that was handed over, not just the chosen race.
    std::vector<std::string> Records;
    // Zero-based index into Records, so grid row 1 arrives as 0.
    int Position;
};

// A store of races, the settings in the program folder, a stand-in main window, and
// openers that record what the list hands over.
class RaceListTest : public testing::Test, public TRaceStoreFixture
{
protected:
    RaceListTest()
    {
        // The folder must be set before LoadConfig, which then works on the fixture's own folder,
        // and Config is pointed at the result before a window can be made.
        Cfg.InstallFolder = Folder.Path();
        Cfg.LoadConfig();
        Config = &Cfg;
        SetReadStructure(Rs.get());
        // The openers for a single race do nothing here; the two list openers below do the
        // recording. Those capture this, so they must not stay registered once the fixture is
        // gone.
        Openers::SetDenmaOpener([](auto, auto, auto) {});
        Openers::SetSeisekiOpener([](auto, auto, auto) {});
        Openers::SetDenmaListOpener([this](const std::vector<std::string>& r, int p) {
            Opened.push_back({"denma", r, p});
        });
        Openers::SetSeisekiListOpener([this](const std::vector<std::string>& r, int p) {
            Opened.push_back({"seiseki", r, p});
        });
    }
    ~RaceListTest() override
    {
        // The list goes first, while Config and the read structure are still set, and pending
        // deletions are carried out before those are cleared. Without an open list this deletes a
        // null pointer, which does nothing.
        delete CurrentRaceIchiran();
        FlushDeletes();
        // A braced list in a range-for needs elements of one type, and the single-race setters
        // differ in signature from the list setters, so two loops are needed.
        for (auto setter : {Openers::SetDenmaOpener, Openers::SetSeisekiOpener})
            setter(nullptr);
        for (auto setter : {Openers::SetDenmaListOpener, Openers::SetSeisekiListOpener})
            setter(nullptr);
        SetRaceSearchResultListProvider(nullptr);
        ClearFormMakers();
        SetReadStructure(nullptr);
        Config = nullptr;
    }

    // The race list of a day in a mode, as the racing-day choice makes it.
    TfrmRaceIchiran& DayList(int mode, const std::string& date)
    {
        // An open list is reused and refilled, so a second call within a test returns the same
        // window and earlier references stay valid. The mode is set before the fill because it
        // decides whether winners are shown.
        TfrmRaceIchiran* list = FindOrCreateRaceIchiran();
        list->SetMode(mode);
        // "20240106" is passed as "2024", "01" and "06".
        list->FillDayRaces(date.substr(0, 4), date.substr(4, 2), date.substr(6, 2));
        return *list;
    }
    // The grid takes the column first, and row 0 is the header.
    static QString Cell(TfrmRaceIchiran& list, int col, int row) { return list.grdList->Cells(col, row); }
    // The rows as "course code, race number, date" in list order.
    static std::vector<std::string> RowKeys(TfrmRaceIchiran& list)
    {
        std::vector<std::string> keys;
        // Starts at 1 to pass over the header, which RowCount includes: an empty list has a count
        // of 1 and gives no keys. The date cell also carries the weekday, so "2024/01/06(土）" is
        // cut to its first 10 characters.
        for (int r = 1; r < list.grdList->RowCount(); ++r)
            keys.push_back(Cell(list, RaceIchiranCol::JyoCD, r).toStdString() + " " +
                           Cell(list, RaceIchiranCol::RaceNo, r).toStdString() + " " +
                           Cell(list, RaceIchiranCol::Date, r).left(10).toStdString());
        return keys;
    }
    static void ClickHeader(TAdvStringGrid& grid, int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView* header = grid.horizontalHeader();
        // Aims at the middle of the section, away from its edges, where a press would start a
        // column resize instead of a click.
        const QPoint pos(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Qt reports in the second button argument what is still held after the event, so a
            // release carries NoButton there. The modifiers go into both events, so Shift counts
            // as held for the whole click.
            QMouseEvent e(type, QPointF(pos), QPointF(header->viewport()->mapToGlobal(pos)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
            QApplication::sendEvent(header->viewport(), &e);
        }
    }
    static QPoint CellCentre(TAdvStringGrid& grid, int row)
    {
        // The header is not part of the model, so grid row 1 is model row 0. The rectangle is in
        // viewport coordinates, which is why the clicks go to the viewport and not to the grid.
        return grid.visualRect(grid.model()->index(row - 1, 0)).center();
    }
    static void ClickRow(TAdvStringGrid& grid, int row)
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, row));
    }
    // Press, release, double click, release: as a user's double click arrives.
    static void DoubleClickRow(TAdvStringGrid& grid, int row)
    {
        const QPoint at = CellCentre(grid, row);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
    }

    // Config points at this object for the whole test, so a window reads and changes these
    // settings.
    TConfig Cfg;
    TStandInFrame Stand;
    // Holds the address of Stand and must be declared after it: members are built in this order
    // and destroyed in reverse.
    TScopedFrameServices Frame{&Stand};
    // Texts of the message boxes in the order they came up. Declared before the interceptor, whose
    // lambda appends to it.
    std::vector<QString> Boxes;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Boxes.push_back(text);
        return QMessageBox::Ok;
    }};
    // Filled by the list openers in call order; tests clear it when they start a new round.
    std::vector<TOpened> Opened;
};

} // namespace

// --- Logic ---------------------------------------------------------------------------------

TEST(RaceIchiranLogic, SortKeysFollowTheClicksAndEndWithTheDefaults)
{
    using namespace RaceIchiranCol;
    // One sort object goes through all the steps, so the keys expected in a row depend on the rows
    // before it. The bool in a key is true for ascending.
    TRaceIchiranSort sort;
    struct
    {
        int col;
        bool shift;
        std::vector<TRaceSortKey> keys;
    } steps[] = {
        {Jomei, false, {{Jomei, true}}},
        {RaceNo, true, {{Jomei, true}, {RaceNo, true}}},
        {RaceNo, true, {{Jomei, true}, {RaceNo, false}}}, // Shift on a key flips it
        {Jomei, false, {{Jomei, true}}},                  // a plain click makes it the only key
        {Jomei, false, {{Jomei, false}}},                 // and flips it when it is
        {Date, true, {{Jomei, false}, {Date, true}}},
        {Tosu, false, {{Tosu, true}}},
    };
    // The column is printed on failure, since the table rows have no names.
    for (const auto& s : steps) {
        sort.HeaderClick(s.col, s.shift);
        EXPECT_EQ(sort.SortKeys(), s.keys) << s.col;
    }
    // The defaults follow, each only when the user did not choose its column.
    EXPECT_EQ(sort.IndexKeys(), (std::vector<TRaceSortKey>{{Tosu, true}, {Date, false}, {JyoCD, true}, {RaceNo, true}}));
    // A plain click drops Tosu, and Shift adds Date ascending behind RaceNo. Both columns are now
    // the user's, so their default entries fall away, including the descending Date, and JyoCD
    // alone is left to append.
    sort.HeaderClick(RaceNo, false);
    sort.HeaderClick(Date, true);
    EXPECT_EQ(sort.IndexKeys(), (std::vector<TRaceSortKey>{{RaceNo, true}, {Date, true}, {JyoCD, true}}));
}

// Modes 0 and 1 open their own view whatever the kubun, even for "0", where both buttons are off.
// Mode 2 goes by the kubun and agrees with the buttons: results where that button is on, else the
// entry table, else nothing.
TEST(RaceIchiranLogic, ButtonsAndDoubleClicksFollowTheDataKubun)
{
    struct
    {
        const char* kubun;
        bool denma, seiseki;
        TRaceOpen mode0, mode1, mode2;
    } cases[] = {
        {"0", false, false, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::None},
        {"1", true, false, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Denma},
        {"2", true, false, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Denma},
        {"3", true, true, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Seiseki},
        {"5", true, true, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Seiseki},
        {"7", true, true, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Seiseki},
        {"A", true, true, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Seiseki},
        {"9", true, false, TRaceOpen::Denma, TRaceOpen::Seiseki, TRaceOpen::Denma},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DenmaButtonEnabled(c.kubun), c.denma) << c.kubun;
        EXPECT_EQ(SeisekiButtonEnabled(c.kubun), c.seiseki) << c.kubun;
        EXPECT_EQ(DblClickOpens(0, c.kubun), c.mode0) << c.kubun;
        EXPECT_EQ(DblClickOpens(1, c.kubun), c.mode1) << c.kubun;
        EXPECT_EQ(DblClickOpens(2, c.kubun), c.mode2) << c.kubun;
    }
}

// The bytes in the name count from 1, so the text shown comes from offsets 6 to 35, 30 bytes. In
// the second case 6 + 29 bytes fill up to byte 35, and the two-byte character would start at byte
// 36 and be split, so it is dropped whole. In the third, 6 + 4 + 26 = 36 puts the last word just
// behind the limit, and the blanks before it are trimmed.
TEST(RaceIchiranLogic, LocalConditionTakesBytesSevenToThirtySixWithoutFullWidthSpaces)
{
    const std::string cls = Utf8ToSjis("Ｃ１２"); // 6 bytes of class text
    struct
    {
        std::string name;
        const char* shown;
    } cases[] = {
        {cls + Utf8ToSjis("三　歳　以　上　選　抜"), "三歳以上選抜"},
        {cls + std::string(29, 'a') + Utf8ToSjis("馬"), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, // cut at byte 36
        {cls + Utf8ToSjis("一般") + std::string(26, ' ') + Utf8ToSjis("後ろ"), "一般"},   // past byte 36
        {cls, ""},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        // Padded with blanks to a fixed 60 bytes, so the function gets a full field even for the
        // shortest case.
        name.resize(60, ' ');
        EXPECT_EQ(LocalJokenText(name), c.shown);
    }
}

// --- The racing-day choice ---------------------------------------------------------------------

TEST_F(RaceListTest, RacingDaysListCoursesAndGradedRacesNewestFirst)
{
    // Each record tests one rule: grade "D" gives no title, the kubun '9' race adds neither its
    // title nor a day in mode 1, and the 'B' race on the 3rd is listed in neither mode. Within a
    // day the higher course code comes first, so 阪神 (09) stands before 東京 (05), and the titles
    // follow the same order.
    Store({
        Race(Key("20240106", 5, 1), '7', "A", "Ａ杯"),
        Race(Key("20240106", 5, 2), '2', "D", "Ｄ杯"),
        Race(Key("20240106", 9, 1), '2', "B", "Ｂ賞"),
        Race(Key("20240106", 9, 2), '9', "C", "中止"),
        Race(Key("20240105", 5, 1), '2', "D", "Ｄ一"),
        Race(Key("20240105", 5, 2), '2', " "),
        Race(Key("20240104", 6, 1), '7', "C", "Ｃ賞"),
        Race(Key("20240103", 6, 1), 'B', "A", "海外"),
    });
    auto* choice = new TfrmSelectKaisaibi(&Stand.Main);
    QPointer<TfrmSelectKaisaibi> guard(choice);
    TAdvStringGrid& g = *choice->grdKaisaibi;
    // Columns 3 to 5 hold the date in pieces; joined they must give the eight digits again.
    auto rows = [&] {
        std::vector<QStringList> out;
        for (int r = 1; r < g.RowCount(); ++r)
            out.push_back({g.Cells(0, r), g.Cells(1, r), g.Cells(2, r), g.Cells(3, r) + g.Cells(4, r) + g.Cells(5, r)});
        return out;
    };

    choice->SetMode(0);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("出馬表 開催日選択"));
    EXPECT_EQ(rows(), (std::vector<QStringList>{
                          {"2024年01月06日(土)", "阪神/東京", "Ｂ賞/Ａ杯", "20240106"},
                          {"2024年01月05日(金)", "東京", "", "20240105"}, // graded "D" only
                          {"2024年01月04日(木)", "中山", "Ｃ賞", "20240104"},
                      }));
    // Changing the mode refills the same window. The 5th disappears because it has just '2' races,
    // and 阪神 drops out of the 6th because its races are '2' and '9'.
    choice->SetMode(1);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("成績 開催日選択"));
    EXPECT_EQ(rows(), (std::vector<QStringList>{
                          {"2024年01月06日(土)", "東京", "Ａ杯", "20240106"},
                          {"2024年01月04日(木)", "中山", "Ｃ賞", "20240104"},
                      }));
    // The main window owns the choice, and the QPointer reads as null if it is already gone, so it
    // cannot be deleted twice.
    delete guard;
}

// Two days more than the limit are stored, so the two oldest must fall off the end. With a limit
// of 10 that would be days 0 to 11, of which 11 down to 2 are kept.
TEST_F(RaceListTest, RacingDaysEndWithTheLimitAndSkipUnreadableRaces)
{
    std::vector<std::string> recs;
    const QDate first(2023, 1, 1);
    for (int d = 0; d < KaisaibiMaxDays + 2; ++d)
        recs.push_back(Race(first.addDays(d).toString("yyyyMMdd").toStdString() + "0501", '2'));
    Store(recs);
    std::vector<TKaisaibiRow> rows;
    EXPECT_EQ(ReadKaisaibiList(*Rs, 0, rows), 0);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(KaisaibiMaxDays));
    EXPECT_EQ(rows.front().Date, first.addDays(KaisaibiMaxDays + 1).toString("yyyyMMdd").toStdString());
    EXPECT_EQ(rows.back().Date, first.addDays(2).toString("yyyyMMdd").toStdString());

    // An index entry whose record is past the end of RA.DAT: skipped, and never listed
    // with the record read before it.
    std::string entry = "202501010501" + Num(99999, 8) + "\r\n";
    // Added behind the last entry, the end from which the newest days are read, so the unreadable
    // record is met before a good one.
    Rs->fsRAIdx.Insert(Rs->fsRAIdx.Count(), entry);
    // The last argument replaces the default limit. Two rows still come back, so the skipped entry
    // does not count towards it, and the rows of the previous call are replaced.
    EXPECT_EQ(ReadKaisaibiList(*Rs, 0, rows, 2), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Date, first.addDays(KaisaibiMaxDays + 1).toString("yyyyMMdd").toStdString());
}

TEST_F(RaceListTest, EmptyStoreGivesNoDayAndNothingToOpen)
{
    auto* choice = new TfrmSelectKaisaibi(&Stand.Main);
    QPointer<TfrmSelectKaisaibi> guard(choice);
    choice->SetMode(0);
    // Just the header row. Opening from here must return without creating a list window.
    EXPECT_EQ(choice->grdKaisaibi->RowCount(), 1);
    choice->OpenRaceList();
    EXPECT_EQ(CurrentRaceIchiran(), nullptr);
    delete guard;
}

TEST_F(RaceListTest, ChoosingADayOpensItsListClosesTheChoiceAndFreesTheMainWindow)
{
    Store({Race(Key("20240106", 5, 1), '2'), Race(Key("20240105", 6, 1), '2'), Race(Key("20240105", 6, 2), '2')});
    RegisterRaceWindows();
    // A probe for modality: it counts clicks that reach the main window.
    auto* button = new QPushButton(QStringLiteral("押す"), &Stand.Main);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    Stand.Main.resize(300, 200);
    Stand.Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Stand.Main));
    // The click goes to the native window, so it passes through Qt's window event handling, where
    // input to a window behind a modal one is blocked. Sent straight to the button widget it would
    // get round that block.
    auto clickMain = [&] {
        QTest::mouseClick(Stand.Main.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        QApplication::processEvents();
    };

    QPointer<QWidget> choice = ShowSingleForm(QStringLiteral("frmSelectKaisaibi"));
    ASSERT_NE(choice, nullptr);
    // Called by name because the form maker hands back a plain QWidget.
    QMetaObject::invokeMethod(choice, "SetMode", Q_ARG(int, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(choice));
    EXPECT_EQ(QApplication::activeModalWidget(), choice.data());
    clickMain();
    EXPECT_EQ(pressed, 0) << "the main window took input while the choice was open";

    auto* kaisaibi = qobject_cast<TfrmSelectKaisaibi*>(choice.data());
    ASSERT_NE(kaisaibi, nullptr);
    TAdvStringGrid& g = *kaisaibi->grdKaisaibi;
    ASSERT_EQ(g.RowCount(), 3);
    // Days are listed newest first, so row 2 is the 5th, the day with two races.
    DoubleClickRow(g, 2);
    // The choice closes itself on the double click, but its object goes with the deferred
    // deletion; without the flush the pointer would still be set.
    FlushDeletes();
    EXPECT_TRUE(choice.isNull());
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ListMode(), 0);
    EXPECT_EQ(RowKeys(*list), (std::vector<std::string>{"06 1 2024/01/05", "06 2 2024/01/05"}));

    // A modal window left behind would keep the main window blocked, so the same click that was
    // swallowed before must now count.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    clickMain();
    EXPECT_EQ(pressed, 1);
}

// --- The race list -----------------------------------------------------------------------------

TEST_F(RaceListTest, DayListHoldsTheDaysRacesInIndexOrderWithWinners)
{
    // Filed backwards, course 9 before 5 and race 12 down to 1, so that the order of the rows has
    // to come from the index and not from the file.
    std::vector<std::string> recs;
    for (int course : {9, 5})
        for (int race = 12; race >= 1; --race)
            recs.push_back(Race(Key("20240106", course, race), race == 7 && course == 9 ? '9' : '7'));
    // Races of the days on either side must stay out of the list.
    recs.push_back(Race(Key("20240105", 5, 1), '7'));
    recs.push_back(Race(Key("20240107", 5, 1), '7'));
    // Race 05 1: the first runner in index order ran second; horses 2 and 3 dead-heated
    // for the win. The winner's own record names the horse it beat.
    const std::string won = Key("20240106", 5, 1);
    recs.push_back(RunnerSE(won, 1, 1, "2021100001", "二着馬").Set(RecSE::KakuteiJyuni, "02")
                       .Set(RecSE::ChakuUmaBamei(1), Utf8ToSjis("勝ち馬甲")).Str());
    recs.push_back(RunnerSE(won, 2, 2, "2021100002", "勝ち馬甲").Set(RecSE::KakuteiJyuni, "01")
                       .Set(RecSE::ChakuUmaBamei(1), Utf8ToSjis("二着馬")).Str());
    recs.push_back(RunnerSE(won, 3, 3, "2021100003", "勝ち馬乙").Set(RecSE::KakuteiJyuni, "01").Str());
    Store(recs);

    TfrmRaceIchiran& list = DayList(1, "20240106");
    EXPECT_EQ(list.windowTitle(), QStringLiteral("成績 レース選択"));
    // 24 races were filed for the day and the '9' race is left out, which gives 23; the grid
    // counts 24 with its header.
    EXPECT_EQ(list.edtRaceCount->text(), "23");
    ASSERT_EQ(list.grdList->RowCount(), 24);
    const std::vector<std::string> keys = RowKeys(list);
    EXPECT_EQ(keys.front(), "05 1 2024/01/06");
    EXPECT_EQ(keys[11], "05 12 2024/01/06");
    EXPECT_EQ(keys[12], "09 1 2024/01/06");
    EXPECT_EQ(keys.back(), "09 12 2024/01/06");
    EXPECT_FALSE(list.grdList->IsHiddenColumn(RaceIchiranCol::Kachiuma));
    EXPECT_EQ(Cell(list, RaceIchiranCol::Kachiuma, 0), QStringLiteral("勝ち馬"));
    EXPECT_EQ(Cell(list, RaceIchiranCol::Kachiuma, 1), QStringLiteral("勝ち馬甲/勝ち馬乙"));
    // Race 05 2 has no runner records, which leaves the cell empty.
    EXPECT_EQ(Cell(list, RaceIchiranCol::Kachiuma, 2), QString());

    // The expected texts come from the same conversion functions the codes go through, so the test
    // pins down which code ends up in which column and not the wording.
    std::string track, shubetsu, joken;
    TrackCodeToText(11, track);
    RaceShubetsuToText(13, shubetsu);
    RaceClassTextFromChars("20240106", "999", joken);
    QStringList first;
    for (int c = 0; c < RaceIchiranCol::Count; ++c)
        first << Cell(list, c, 1);
    // Compares the whole row at once, so a shifted column shows up. The Record cell is taken from
    // the row itself and is therefore left open; the record is checked separately below.
    EXPECT_EQ(first, (QStringList{"2024/01/06(土）", "東京", "1", "15：40", "テスト記念",
                                  QString::fromStdString(shubetsu), QString::fromStdString(joken), "12",
                                  QString::fromStdString(track), "1600", "勝ち馬甲/勝ち馬乙", "", "05",
                                  first[RaceIchiranCol::Record], "7"}));
    // The row's record stays beside the grid, as stored.
    std::string stored;
    ASSERT_EQ(Rs->LookupRA(won, stored), 0);
    EXPECT_EQ(list.ListRecords().front(), stored);

    // Mode 0 shows no winners.
    DayList(0, "20240106");
    // DayList reused the window, so this also shows that going from mode 1 to mode 0 hides the
    // column and empties the winners again.
    EXPECT_TRUE(list.grdList->IsHiddenColumn(RaceIchiranCol::Kachiuma));
    EXPECT_EQ(Cell(list, RaceIchiranCol::Kachiuma, 1), QString());
}

TEST_F(RaceListTest, LocalRaceShowsItsConditionNameWithoutFullWidthSpaces)
{
    const std::string key = Key("20240106", 44, 5);
    TRecordBuilder b = RaceRA(key, 12, '2');
    // The first six bytes are the class text, which LocalJokenText passes over; the full-width
    // spaces in the rest are removed.
    b.Set(RecRA::JyokenName, Utf8ToSjis("Ｃ１２") + Utf8ToSjis("三　歳　以　上"));
    Store({b.Str()});
    TfrmRaceIchiran& list = DayList(0, "20240106");
    ASSERT_EQ(list.grdList->RowCount(), 2);
    EXPECT_EQ(Cell(list, RaceIchiranCol::Joken, 1), QStringLiteral("三歳以上"));
    EXPECT_EQ(Cell(list, RaceIchiranCol::Jomei, 1), QStringLiteral("大井"));
}

TEST_F(RaceListTest, ButtonsFollowTheRowAndDoubleClicksFollowTheMode)
{
    Store({Race(Key("20240106", 5, 1), '2'), Race(Key("20240106", 5, 2), '7')});
    TfrmRaceIchiran& list = DayList(1, "20240106");
    list.show();
    ClickRow(*list.grdList, 1);
    EXPECT_TRUE(list.btnFormDenma->isEnabled());
    EXPECT_FALSE(list.btnFormSeiseki->isEnabled());
    DoubleClickRow(*list.grdList, 1); // results are opened all the same in mode 1
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Kind, "seiseki");
    EXPECT_EQ(Opened[0].Position, 0);
    ClickRow(*list.grdList, 2);
    EXPECT_TRUE(list.btnFormSeiseki->isEnabled());

    // Search hits: results for "5", the entry table for "1", nothing for "0".
    Opened.clear();
    // Switching to mode 2 empties the day's rows, so the records added next take rows 1 to 3.
    list.SetMode(2);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("レース検索結果"));
    // The race number is worked out from the kubun to keep the keys apart: '5' gives race 6, '1'
    // race 2 and '0' race 1. They stay in this order because nothing sorts the list here.
    for (char kubun : {'5', '1', '0'})
        list.AddRaceRecord(Race(Key("20240106", 6, kubun - '0' + 1), kubun));
    list.SetRaceCount(3);
    // Puts the selection on the first hit and updates the buttons without a mouse click.
    list.ClickCurrentCell();
    EXPECT_EQ(list.grdList->Row(), 1);
    EXPECT_TRUE(list.btnFormSeiseki->isEnabled());
    // Three double clicks but two openings: the third row, kubun '0', opens nothing.
    for (int row = 1; row <= 3; ++row)
        DoubleClickRow(*list.grdList, row);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[0].Kind, "seiseki");
    EXPECT_EQ(Opened[1].Kind, "denma");
    EXPECT_EQ(Opened[1].Position, 1);
    ClickRow(*list.grdList, 3);
    EXPECT_FALSE(list.btnFormDenma->isEnabled());
    EXPECT_FALSE(list.btnFormSeiseki->isEnabled());
}

// The five races share dates, courses and race numbers in part, so that each key in turn has to
// break a tie. Nothing is stored; the records go straight into the list.
TEST_F(RaceListTest, HeaderClicksSortByTheUsersKeysThenTheDefaults)
{
    TfrmRaceIchiran* list = FindOrCreateRaceIchiran();
    list->SetMode(2);
    for (const std::string& key : {Key("20240106", 5, 2), Key("20240107", 5, 2), Key("20240106", 9, 1),
                                   Key("20240106", 5, 1), Key("20240107", 6, 11)})
        list->AddRaceRecord(Race(key, '5'));
    // Added records keep the order they were added in until this call sorts them.
    list->SortList();
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    TAdvStringGrid& g = *list->grdList;
    auto header = [&](int col) { return g.model()->headerData(col, Qt::Horizontal).toString(); };
    // Without keys of the user's: date descending, course code, race number.
    EXPECT_EQ(RowKeys(*list), (std::vector<std::string>{"05 2 2024/01/07", "06 11 2024/01/07", "05 1 2024/01/06",
                                                        "05 2 2024/01/06", "09 1 2024/01/06"}));
    EXPECT_EQ(header(RaceIchiranCol::Date), QStringLiteral("開催日"));

    ClickHeader(g, RaceIchiranCol::Jomei);
    ClickHeader(g, RaceIchiranCol::RaceNo, Qt::ShiftModifier);
    // Course name (中山 < 東京 < 阪神), race number, date descending, course code.
    EXPECT_EQ(RowKeys(*list), (std::vector<std::string>{"06 11 2024/01/07", "05 1 2024/01/06", "05 2 2024/01/07",
                                                        "05 2 2024/01/06", "09 1 2024/01/06"}));
    // The arrow gives the direction and the digit the rank among the user's keys. Default keys
    // take part in the sort but get no mark, as the date header shows.
    EXPECT_EQ(header(RaceIchiranCol::Jomei), QStringLiteral("場名 ▲1"));
    EXPECT_EQ(header(RaceIchiranCol::RaceNo), QStringLiteral("Ｒ ▲2"));
    EXPECT_EQ(header(RaceIchiranCol::Date), QStringLiteral("開催日"));

    // Jomei is one of two keys here, so a plain click drops RaceNo and leaves Jomei ascending. The
    // next click finds it as the sole key and flips it.
    ClickHeader(g, RaceIchiranCol::Jomei);
    EXPECT_EQ(list->Sort().SortKeys(), (std::vector<TRaceSortKey>{{RaceIchiranCol::Jomei, true}}));
    EXPECT_EQ(RowKeys(*list), (std::vector<std::string>{"06 11 2024/01/07", "05 2 2024/01/07", "05 1 2024/01/06",
                                                        "05 2 2024/01/06", "09 1 2024/01/06"}));
    EXPECT_EQ(header(RaceIchiranCol::Jomei), QStringLiteral("場名 ▲1"));
    EXPECT_EQ(header(RaceIchiranCol::RaceNo), QStringLiteral("Ｒ"));
    ClickHeader(g, RaceIchiranCol::Jomei);
    EXPECT_EQ(header(RaceIchiranCol::Jomei), QStringLiteral("場名 ▼1"));
    // Descending by name puts 阪神 first and 中山 last.
    EXPECT_EQ(RowKeys(*list).front(), "09 1 2024/01/06");
    EXPECT_EQ(RowKeys(*list).back(), "06 11 2024/01/07");

    // A sorted list hands over its records in the rows' order.
    ClickRow(g, 2);
    list->OpenSeiseki();
    ASSERT_EQ(Opened.size(), 1u);
    ASSERT_EQ(Opened[0].Records.size(), 5u);
    EXPECT_EQ(Opened[0].Position, 1);
    // The first and last records handed over match the first and last rows, so the position 1 for
    // grid row 2 points at the race the user clicked.
    EXPECT_EQ(std::string(RecRA::JyoCD.Of(Opened[0].Records[0])), "09");
    EXPECT_EQ(std::string(RecRA::RaceNum.Of(Opened[0].Records[4])), "11");
}

TEST_F(RaceListTest, OpeningHandsTheWholeListAndItsPosition)
{
    std::vector<std::string> recs;
    for (int race = 1; race <= 5; ++race)
        recs.push_back(Race(Key("20240106", 6, race), '2'));
    Store(recs);
    TfrmRaceIchiran& list = DayList(0, "20240106");
    list.show();

    // No row selected: a warning, nothing opened.
    list.grdList->clearSelection();
    // Qt keeps the current cell apart from the selection, so clearing the selection alone would
    // leave a row to open.
    list.grdList->setCurrentIndex(QModelIndex());
    list.OpenDenma();
    EXPECT_EQ(Boxes, (std::vector<QString>{QStringLiteral("レースが選択されていません")}));
    EXPECT_TRUE(Opened.empty());

    ClickRow(*list.grdList, 3);
    QTest::mouseClick(list.btnFormDenma, Qt::LeftButton);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].Kind, "denma");
    EXPECT_EQ(Opened[0].Position, 2);
    ASSERT_EQ(Opened[0].Records.size(), 5u);
    // Compared with the stored records one by one: the list must pass them on unchanged and in
    // race order.
    for (int i = 0; i < 5; ++i) {
        std::string stored;
        ASSERT_EQ(Rs->LookupRA(Key("20240106", 6, i + 1), stored), 0);
        EXPECT_EQ(Opened[0].Records[static_cast<std::size_t>(i)], stored) << i;
    }
    EXPECT_TRUE(list.btnFormDenma->isEnabled());
}

TEST_F(RaceListTest, ViewsStepThroughTheListWithTheArrows)
{
    std::vector<std::string> recs;
    for (int race = 1; race <= 3; ++race)
        recs.push_back(Race(Key("20240106", 6, race), '7'));
    Store(recs);
    // Puts the real views behind the openers in place of the recorders, so opening from the list
    // now creates windows.
    RegisterRaceWindows();
    TfrmRaceIchiran& list = DayList(1, "20240106");
    list.show();
    ClickRow(*list.grdList, 2);

    list.OpenDenma();
    ASSERT_NE(frmDenma, nullptr);
    QPointer<TfrmDenma> denma(frmDenma);
    EXPECT_EQ(denma->Data().RaceList.size(), 3u);
    EXPECT_EQ(denma->Data().RaceKey(), Key("20240106", 6, 2));
    // Starting at race 2, one step forward reaches race 3 and two steps back reach race 1, so both
    // ends of the list are visited.
    QTest::mouseClick(denma->btnNext, Qt::LeftButton);
    EXPECT_EQ(denma->Data().RaceKey(), Key("20240106", 6, 3));
    QTest::mouseClick(denma->btnPrior, Qt::LeftButton);
    QTest::mouseClick(denma->btnPrior, Qt::LeftButton);
    EXPECT_EQ(denma->Data().RaceKey(), Key("20240106", 6, 1));

    // Opens at index 1 again: stepping through the entry table did not move the row selected in
    // the list.
    list.OpenSeiseki();
    QPointer<TfrmSeiseki> seiseki(CurrentSeiseki());
    ASSERT_NE(seiseki, nullptr);
    EXPECT_EQ(seiseki->Data().RaceIndex, 1);
    QTest::mouseClick(seiseki->btnNext, Qt::LeftButton);
    EXPECT_EQ(seiseki->Data().RaceIndex, 2);
    QTest::mouseClick(seiseki->btnPrior, Qt::LeftButton);
    QTest::mouseClick(seiseki->btnPrior, Qt::LeftButton);
    EXPECT_EQ(seiseki->Data().RaceIndex, 0);
    // The fixture deletes just the list, so the views are removed here while the read structure is
    // still set.
    delete denma;
    delete seiseki;
}

TEST_F(RaceListTest, ClosingStoresTheSizeAndTheWidthsOfTheMode)
{
    Store({Race(Key("20240106", 6, 1), '7')});
    // Mode 0 has to come first: the winners' width must still be 180 after it, and a results list
    // closed before would have stored 222.
    for (int mode : {0, 1}) {
        TfrmRaceIchiran& list = DayList(mode, "20240106");
        QPointer<TfrmRaceIchiran> guard(&list);
        // Size and date width differ by mode, so the second pass cannot succeed on values left
        // over from the first.
        list.resize(640 + mode, 480);
        list.grdList->SetColWidths(RaceIchiranCol::Date, 111 + mode);
        list.grdList->SetColWidths(RaceIchiranCol::Kyori, 55);
        list.grdList->SetColWidths(RaceIchiranCol::Kachiuma, 222);
        list.btnClose->click();
        FlushDeletes();
        EXPECT_TRUE(guard.isNull());

        // Loaded afresh from the folder, which proves that closing wrote the settings out and did
        // not just change them in memory.
        TConfig stored;
        stored.InstallFolder = Folder.Path();
        stored.LoadConfig();
        EXPECT_EQ(stored.FormRaceIchiranColDateWidth, 111 + mode);
        EXPECT_EQ(stored.FormRaceIchiranColKyoriWidth, 55);
        // The winners' column only from a results list.
        EXPECT_EQ(stored.FormRaceIchiranColKachiumaWidth, mode == 1 ? 222 : 180) << mode;
        EXPECT_EQ(stored.FormRaceIchiranWidth, 640 + mode);
        EXPECT_EQ(stored.FormRaceIchiranHeight, 480);
    }
}
