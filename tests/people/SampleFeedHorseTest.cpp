/*
 * Tests the horse profile and the horse list on a store imported from a generated sample feed
 * instead of hand-made records. REQUIRE_SAMPLE first makes sure the feed was generated and
 * imported; TOpenSample then copies the shared store into a folder of its own and opens it there.
 * The horses to look for are cut out of the raw feed records by byte position, and the rows of the
 * profile, the list and the window are checked against them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QProcess>

#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "people/ClassKyosobaIchiran.h"
#include "people/ClassKyosobaProfile.h"
#include "people/FormKyosobaInfo.h"
#include "people/PeopleTestSupport.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"
#include "services/SimulatedFeed.h"
#include "store/ClassReadStructure.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace
{
using SampleStore::Sample;
using SampleStore::Tool;

// The imported store opened as the program opens it.
struct TOpenSample
{
    // Log is built from Root's path, so Root must stay declared before it: members are constructed
    // in the order of their declaration.
    TOpenSample() : Log(Root.Path())
    {
        Log.SetShowMessage(false);
        ErrorLog = &Log;
        // The store of the shared sample, seen from a program folder of this test.
        fs::copy(Sample().Root + "/app/Data", Root / "Data", fs::copy_options::recursive);
        // The index files have to be in the folder before they are opened, and the structure is
        // made known to the program only once it is open.
        Rs.OpenIndexFiles();
        SetReadStructure(&Rs);
    }
    // Takes back the global pointers before the members they point to are destroyed. The log stays
    // in place until the files are closed.
    ~TOpenSample()
    {
        SetReadStructure(nullptr);
        Rs.CloseIndexFiles();
        ErrorLog = nullptr;
    }
    TTempProgramFolder Root;
    TErrorLog Log;
    TReadStructure Rs;
};

// This has to be a macro, because GTEST_SKIP and ASSERT_TRUE return from the function they stand
// in, which must be the test itself. Tools that were not built skip the test; a failed generation
// or import fails it.
#define REQUIRE_SAMPLE()                                                                                               \
    if (!fs::exists(Tool("hoofgen")) || !fs::exists(Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";    \
    ASSERT_TRUE(Sample().Ready) << "generating or importing the sample feed failed"

// Gives the first run abroad, or the first at home, and -1 when there is none, so check the result
// before using it as a subscript.
int RowOf(const std::vector<TSeisekiRow>& rows, bool overseas)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (IsOverseasSeisekiRow(rows[i]) == overseas) return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(SampleFeedHorse, AProfileShowsTheRunAbroadAndWarnsInsteadOfOpeningIt)
{
    REQUIRE_SAMPLE();
    const auto abroad = Sample().FeedRecords("JV", "SE", 'B');
    ASSERT_FALSE(abroad.empty()) << "the sample has a race abroad on the fourth Sunday";
    ASSERT_EQ(Sample().FeedRecords("JV", "RA", 'B').size(), 1u);
    // The horse's number is the 10 bytes from 30 on; its first four digits serve as the birth year
    // in the calls below.
    const std::string ketto = abroad[0].substr(30, 10);

    TOpenSample store;
    TKyosobaProfile profile(&store.Rs);
    ASSERT_TRUE(profile.LoadProfile(ketto, ketto.substr(0, 4), 0));
    std::vector<TSeisekiRow> rows;
    std::string title;
    profile.FillSeiseki(ketto, rows, title);
    // The run abroad is the newest; the main race the horse won at home comes after it.
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(RowOf(rows, true), 0);
    EXPECT_EQ(rows[0][SeisekiCol::Date], "2024/01/28");
    EXPECT_EQ(rows[0][SeisekiCol::Kaisai], "海外");
    EXPECT_EQ(rows[0][SeisekiCol::Odds], "") << "no betting at home on a race abroad";
    EXPECT_NE(rows[0][SeisekiCol::Time], "");
    const int home = RowOf(rows, false);
    // Being above 0 also rules out the -1 of RowOf before the index is used.
    ASSERT_GT(home, 0);
    EXPECT_NE(rows[static_cast<std::size_t>(home)][SeisekiCol::Kaisai], "海外");

    // The window: double-clicking the run abroad warns and opens nothing; a run at home
    // opens its race.
    TMdiFrame frame;
    TScopedFrameServices services(&frame);
    std::vector<std::string> boxes, races;
    // Answers in place of a real dialog, which would wait for a user, and keeps the text.
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    });
    Openers::ClearOpeners();
    RegisterPeopleWindows();
    // Set after RegisterPeopleWindows, so that this recording opener is the one in force.
    Openers::SetSeisekiOpener(
        [&](const std::string& d, const std::string& j, const std::string& r) { races.push_back(d + j + r); });
    ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0));
    ASSERT_FALSE(frame.Area.subWindowList().isEmpty());
    auto* form = qobject_cast<TfrmKyosobaInfo*>(frame.Area.subWindowList().back()->widget());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->grdSeiseki->RowCount(), static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(form->grdSeiseki->Cells(SeisekiCol::Kaisai, 1), QStringLiteral("海外"));
    // The header takes grid row 0, so rows[0] is grid row 1 and the run at home is row home + 1.
    form->grdSeisekiDblClickCell(3, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"海外レースは参照できません"}));
    EXPECT_TRUE(races.empty());
    form->grdSeisekiDblClickCell(3, home + 1);
    ASSERT_EQ(races.size(), 1u);
    // Still the one box from before: a run at home gives no warning.
    EXPECT_EQ(boxes.size(), 1u);
    // The race opener holds a reference to races, a local of this test.
    Openers::ClearOpeners();
}

TEST(SampleFeedHorse, TheBaneiTabListsTheBaneiHorsesAndTheirProfilesOpen)
{
    REQUIRE_SAMPLE();
    TOpenSample store;
    // Both searches use the same year and the ages 2 to 11, so their results differ by the tab
    // alone.
    auto search = [&](TIchiranTab tab) {
        TKyosobaSearch s;
        s.Tab = tab;
        s.Year = 2024;
        ReadAgeBounds("2", "11", s.AgeFrom, s.AgeTo);
        std::vector<TIchiranRow> rows;
        TKyosobaProgress progress;
        progress.SliceMs = 0;
        EXPECT_EQ(FillKyosobaIchiran(store.Rs, s, {}, progress, [&](const TIchiranRow& r) { rows.push_back(r); }), 0);
        return rows;
    };
    const auto banei = search(TIchiranTab::Banei);
    ASSERT_GT(banei.size(), 10u);
    // The numbers are compared as text, which matches their numeric order because they have equal
    // length. The start key itself belongs to this tab, so the local tab must stay strictly below
    // it.
    for (const TIchiranRow& row : banei)
        EXPECT_GE(row[KyosobaIchiranCol::KettoNum], std::string(BaneiStartKey));
    // The local tab stops before them.
    const auto chiho = search(TIchiranTab::Chiho);
    ASSERT_FALSE(chiho.empty());
    for (const TIchiranRow& row : chiho)
        EXPECT_LT(row[KyosobaIchiranCol::KettoNum], std::string(BaneiStartKey));

    // The profile of a listed horse that ran at Obihiro, opened as the list opens it,
    // shows its Banei runs.
    std::vector<std::string> runners;
    // Bytes 19 and 20 hold the racecourse, 83 for Obihiro.
    for (const std::string& se : Sample().FeedRecords("NV", "SE", '7'))
        if (se.compare(19, 2, "83") == 0) runners.push_back(se.substr(30, 10));
    // A listed horse need not have run there, so this takes the first one on the list that is also
    // among the runners.
    const auto ran = std::find_if(banei.begin(), banei.end(), [&](const TIchiranRow& row) {
        return std::find(runners.begin(), runners.end(), row[KyosobaIchiranCol::KettoNum]) != runners.end();
    });
    ASSERT_NE(ran, banei.end());
    const TIchiranRow& horse = *ran;
    TKyosobaProfile profile(&store.Rs);
    ASSERT_TRUE(profile.LoadProfile(horse[KyosobaIchiranCol::KettoNum], horse[KyosobaIchiranCol::BirthYear], 1));
    std::vector<TSeisekiRow> rows;
    std::string title;
    profile.FillSeiseki(horse[KyosobaIchiranCol::KettoNum], rows, title);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][SeisekiCol::Kaisai], "帯広");
    EXPECT_EQ(title, "水分");
}
