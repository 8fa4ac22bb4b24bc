#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QCoreApplication>
#include <QTest>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "races/UnitUmaSign.h"
#include "support/RaceFixture.h"
#include "support/ScopedErrorLog.h"
#include "support/StandInFrame.h"
#include "support/TempProgramFolder.h"

using namespace RaceFixture;

namespace
{

std::vector<TUmaSignSlot> Slots(int n, const std::string& markOfFirst)
{
    std::vector<TUmaSignSlot> runners;
    for (int i = 1; i <= n; ++i)
        runners.push_back({std::to_string(WakuOf(n, i)), Num(i, 2), i == 1 ? markOfFirst : std::string()});
    return runners;
}

// The day file as a case has it: those bytes, or none.
void PutDayFile(const std::string& path, const std::optional<std::string>& bytes)
{
    std::filesystem::remove(path);
    if (!bytes) return;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TStoreFixture::WriteFile(path, *bytes);
}

// The sample store in use, a frame offering the marks and every box answered.
struct TMarkedStore
{
    TMarkedStore()
    {
        Settings.InstallFolder = Fx.Folder.Path();
        Config = &Settings;
        SetReadStructure(Fx.Rs.get());
        Fx.BuildSample();
    }
    ~TMarkedStore()
    {
        SetReadStructure(nullptr);
        Config = nullptr;
    }

    TRaceStoreFixture Fx;
    TConfig Settings;
    TStandInFrame Frame;
    TScopedFrameServices Services{&Frame};
    TScopedMessageBoxInterceptor Boxes{
        [](TMsgDlgType, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; }};
};

} // namespace

TEST(UmaSign, DayFileLinesKeepOrderOneLinePerRaceAndOtherWritersLines)
{
    TTempProgramFolder folder;
    const std::string day = "20240505";
    std::string error;
    const std::string l0501 = MakeUmaSignLine("05", 1, Slots(12, "◎"), 12);
    ASSERT_EQ(l0501.size(), UmaSignLineLength);
    const std::string none = Utf8ToSjis("　");
    EXPECT_EQ(l0501.substr(0, 12), "0501101" + Utf8ToSjis("◎") + "202");
    // Slots 12 to 17 of a 12-runner race: "0", "00", "　".
    for (int k = 12; k < 18; ++k)
        EXPECT_EQ(l0501.substr(4 + 5 * static_cast<std::size_t>(k), 5), "000" + none) << k;
    // A slot at or beyond the registered runners never carries a mark.
    std::vector<TUmaSignSlot> wide = Slots(3, "◎");
    wide[2].Mark = "○";
    EXPECT_EQ(MakeUmaSignLine("05", 1, wide, 2).substr(17, 2), none);

    ASSERT_TRUE(SaveUmaSign(day, "05", 11, 0, "○", Slots(12, ""), 12, error)) << error;
    ASSERT_TRUE(SaveUmaSign(day, "05", 1, 0, "◎", Slots(12, ""), 12, error)) << error;
    ASSERT_TRUE(SaveUmaSign(day, "05", 2, 0, "▲", Slots(12, ""), 12, error)) << error;
    ASSERT_TRUE(SaveUmaSign(day, "05", 1, 0, "△", Slots(12, ""), 12, error)) << error;
    const std::string bytes = TStoreFixture::ReadFile(GetUmaSignDatPath(day));
    ASSERT_EQ(bytes.size(), 3 * (UmaSignLineLength + 2)) << "one line per race";
    EXPECT_EQ(bytes.substr(0, 4), "0501");
    EXPECT_EQ(bytes.substr(96, 4), "0502");
    EXPECT_EQ(bytes.substr(192, 4), "0511");
    EXPECT_EQ(bytes.substr(94, 2), "\r\n");
    EXPECT_EQ(bytes.substr(7, 2), Utf8ToSjis("△"));
    EXPECT_EQ(ReadUmaSigns(day, "05", 11, 2), (std::vector<std::string>{"○", "　"}));
    EXPECT_TRUE(ReadUmaSigns(day, "06", 1, 12).empty());

    // A short hand-edited line reads as padded with blanks.
    TStoreFixture::WriteFile(GetUmaSignDatPath(day), "0601101" + Utf8ToSjis("◎") + "\r\n");
    EXPECT_EQ(ReadUmaSigns(day, "06", 1, 2), (std::vector<std::string>{"◎", "  "}));
}

// A change rewrites the mark of the one slot the user changed in the race's line as the file
// holds it now: other slots (their frames and numbers too) and other races' lines stay. A race
// without a line gets one of the runners' frames and numbers. A change that changes no mark
// leaves the day file as it stands, byte for byte, or absent.
TEST(UmaSign, AChangeRewritesOnlyTheSlotTheUserChanged)
{
    TTempProgramFolder folder;
    const std::string day = "20240505";
    const std::string path = GetUmaSignDatPath(day);
    const std::string none = Utf8ToSjis("　");
    auto marked = [](std::string line, const std::vector<std::pair<int, const char*>>& marks) {
        for (const auto& [k, mark] : marks)
            line.replace(7 + 5 * static_cast<std::size_t>(k), 2, Utf8ToSjis(mark));
        return line;
    };
    // 5R's line as the window that made it wrote it: before the draw, every slot "000".
    std::string blank = "0501";
    for (int k = 0; k < 18; ++k)
        blank += "000" + none;
    // The line a new race gets: the runners' frames and numbers.
    std::string drawn = "0501";
    for (int k = 0; k < 18; ++k)
        drawn += (k < 12 ? std::to_string(WakuOf(12, k + 1)) + Num(k + 1, 2) : std::string("000")) + none;
    // Another race's line, as another program may write it: LF ends, before this race's.
    const std::string other = marked(drawn, {{0, "○"}, {11, "消"}}).replace(2, 2, "11") + "\n";
    const std::string stored = other + marked(blank, {{0, "◎"}, {4, "▲"}}) + "\n";
    struct TCase
    {
        const char* What;
        std::optional<std::string> File; // none: no file
        int Slot;
        const char* Mark;
        std::optional<std::string> Written; // none: the file as it was
    } cases[] = {
        {"a mark, no file", std::nullopt, 3, "△", marked(drawn, {{3, "△"}}) + "\r\n"},
        {"a mark, the race without a line", other, 11, "◎",
         marked(drawn, {{11, "◎"}}) + "\r\n" + other.substr(0, 94) + "\r\n"},
        {"a mark beside others", stored, 2, "○",
         marked(blank, {{0, "◎"}, {2, "○"}, {4, "▲"}}) + "\r\n" + other.substr(0, 94) + "\r\n"},
        {"a mark replaced", stored, 4, "×",
         marked(blank, {{0, "◎"}, {4, "×"}}) + "\r\n" + other.substr(0, 94) + "\r\n"},
        {"a mark taken away", stored, 0, "", marked(blank, {{4, "▲"}}) + "\r\n" + other.substr(0, 94) + "\r\n"},
        {"Delete, no file", std::nullopt, 3, "", std::nullopt},
        {"Delete, the race without a line", other, 3, "", std::nullopt},
        {"Delete on a slot without a mark", stored, 3, "", std::nullopt},
        {"the mark the slot holds", stored, 4, "▲", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        PutDayFile(path, c.File);
        std::string error;
        ASSERT_TRUE(SaveUmaSign(day, "05", 1, c.Slot, c.Mark, Slots(12, ""), 12, error)) << error;
        const std::optional<std::string>& expected = c.Written ? c.Written : c.File;
        ASSERT_EQ(std::filesystem::exists(path), expected.has_value());
        if (expected) EXPECT_EQ(TStoreFixture::ReadFile(path), *expected);
    }

    // A slot beyond the registered runners takes no mark: refused, the file as it was.
    PutDayFile(path, stored);
    std::string error;
    EXPECT_FALSE(SaveUmaSign(day, "05", 1, 12, "◎", Slots(12, ""), 12, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TStoreFixture::ReadFile(path), stored);
}

TEST(UmaSign, CaptionsAreCheckedOnceWhereTheyAreLoaded)
{
    TTempProgramFolder folder;
    TScopedErrorLog log;
    const auto c = MakeUmaSignCaptions({"★", "AB", "◎◎", "&", "☆"});
    EXPECT_EQ(c[0], "★");
    EXPECT_EQ(c[1], "○") << "refused: the built-in caption stays";
    EXPECT_EQ(c[2], "▲");
    EXPECT_EQ(c[3], "△");
    EXPECT_EQ(c[4], "☆");
    EXPECT_EQ(c[9], "");
    EXPECT_EQ(c[10], "消");
    EXPECT_EQ(log.Count("馬印は全角1文字"), 3);
    MakeUmaSignCaptions(std::vector<std::string>(12, "◎"));
    EXPECT_EQ(log.Count("馬印が多すぎます"), 1);
    // Typed on Linux, the wave dash and the not sign are CP932's own, as the day file keeps them.
    const auto typed = MakeUmaSignCaptions({"〜", "¬"});
    EXPECT_EQ(typed[0], "～");
    EXPECT_EQ(typed[1], "￢");
    EXPECT_EQ(log.Count("馬印は全角1文字"), 3);
}

TEST(UmaSignWindow, MarksGoToAllGridsAndTheDayFile)
{
    TMarkedStore store;
    store.Frame.UmaSigns = {"★"};
    {
        TfrmDenma form;
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_EQ(form.OpenRace("20240106", "06", "11"), 0);
        EXPECT_EQ(form.actUmaSignNo[1]->data().toString(), QStringLiteral("★"));
        const std::string path = GetUmaSignDatPath(Day);

        // The heading row: nothing is written.
        form.SetUmaSign("◎");
        EXPECT_FALSE(std::filesystem::exists(path));

        form.grdKihon->SetCurrentCell(3, 4);
        form.actUmaSignNo[1]->trigger();
        EXPECT_EQ(form.grdKihon->Cells(2, 4), QStringLiteral("★"));
        EXPECT_EQ(ReadUmaSigns(Day, "06", 11, 12)[3], "★");

        // A second window of the same day writes its race; both lines stay.
        std::string error;
        ASSERT_TRUE(SaveUmaSign(Day, "44", 5, 0, "◎", Slots(10, ""), 10, error));
        form.pagDenma->setCurrentIndex(3);
        EXPECT_EQ(form.grdKetto->Cells(2, 4), QStringLiteral("★")) << "a tab loaded later reads the file";
        form.grdKetto->SetCurrentCell(3, 4);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(form.grdKetto, &del);
        EXPECT_EQ(form.grdKetto->Cells(2, 4), QString());
        EXPECT_EQ(form.grdKihon->Cells(2, 4), QString()) << "cleared in every grid";
        EXPECT_EQ(ReadUmaSigns(Day, "06", 11, 12)[3], "　");
        EXPECT_EQ(ReadUmaSigns(Day, "44", 5, 10)[0], "◎") << "the other window's line stays";
    }
}

// Delete on a runner without a mark changes nothing: the day file stays byte for byte, or
// absent, however it was written.
TEST(UmaSignWindow, DeleteOnARunnerWithoutAMarkLeavesTheDayFile)
{
    TMarkedStore store;
    const std::string path = GetUmaSignDatPath(Day);
    // This race's line with the fourth runner marked, and another race's, as another program
    // may write them: LF ends, the races out of order.
    std::vector<TUmaSignSlot> marked = Slots(12, "");
    marked[3].Mark = "◎";
    const std::string written =
        MakeUmaSignLine("44", 5, Slots(10, "○"), 10) + "\n" + MakeUmaSignLine("06", 11, marked, 12) + "\n";
    struct TCase
    {
        const char* What;
        std::optional<std::string> File; // none: no file
    };
    const TCase cases[] = {{"no file", std::nullopt}, {"this race's line and another's", written}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        PutDayFile(path, c.File);
        TfrmDenma form;
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_EQ(form.OpenRace("20240106", "06", "11"), 0);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // A click on the fifth runner, unmarked, and Delete.
        TAdvStringGrid& grid = *form.grdKihon;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(5 - grid.FixedRows(), 3)).center());
        ASSERT_EQ(QApplication::focusWidget(), &grid);
        ASSERT_EQ(grid.Row(), 5);
        ASSERT_TRUE(grid.Cells(2, 5).trimmed().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_EQ(std::filesystem::exists(path), c.File.has_value());
        if (c.File) EXPECT_EQ(TStoreFixture::ReadFile(path), *c.File);
    }
}
