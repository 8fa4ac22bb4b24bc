/*
 * Runs the prefetch forms against a scripted JV-Link and checks the calls they make, their exit
 * codes and the outcome kept for each data specification. Hooks replace the making of the control,
 * the clock and the waits, so a test chooses the day and no time is spent waiting. The links made
 * in one test share the fixture's call list and scripts, which lets the order of calls be checked
 * across several link objects.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDateTime>

#include <gtest/gtest.h>

#include "prefetch/UnitPrefetch.h"
#include "services/JVLinkControl.h"
#include "support/TempProgramFolder.h"

namespace {

using namespace Prefetch;

// What the scripted control answers for one data specification.
struct TScript
{
    // The defaults mean an open that succeeds with nothing to download. Tests fill these fields by
    // position, so their order matters.
    int OpenResult = 0;
    int DownloadCount = 0;
    std::vector<int> Statuses; // answers of the status calls, in order
    bool OpenThrows = false;
    bool StatusThrows = false;
};

// A JV-Link that plays scripts and writes down every call.
class TScriptedJVLink : public TSimulatedJVLink
{
public:
    // Only references are kept, so the list and the scripts must outlive the link.
    TScriptedJVLink(std::vector<std::string>& calls, std::map<std::string, TScript>& scripts)
        : FCalls(calls), FScripts(scripts)
    {
    }
    int JVInit(const std::string& sid) override
    {
        FCalls.push_back("JVInit " + sid);
        return 0;
    }
    int JVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
               std::string& lastFileTimeStamp) override
    {
        // The stamp is an output; a caller that passes in old text gets an extra word here, and
        // the comparison with the expected call fails.
        FCalls.push_back("JVOpen " + dataSpec + " " + fromTime + " " + std::to_string(option) +
                         (lastFileTimeStamp.empty() ? "" : " stamp-not-emptied"));
        // JVStatus is not told the specification, so it answers for the one opened last.
        FSpec = dataSpec;
        // A specification without a script gets a default one here.
        const TScript& s = FScripts[dataSpec];
        if (s.OpenThrows) throw std::runtime_error("JVOpen failed");
        readCount = 5;
        downloadCount = s.DownloadCount;
        lastFileTimeStamp = "20240106000000";
        FStatus = 0;
        return s.OpenResult;
    }
    int JVStatus() override
    {
        FCalls.push_back("JVStatus");
        const TScript& s = FScripts[FSpec];
        if (s.StatusThrows) throw std::runtime_error("status failed");
        // When the scripted answers run out, the download counts as complete, so polling ends: a
        // count of 3 with the single answer 1 gives 1, then 3.
        return FStatus < s.Statuses.size() ? s.Statuses[FStatus++] : s.DownloadCount;
    }
    int JVClose() override
    {
        FCalls.push_back("JVClose");
        return 0;
    }

private:
    std::vector<std::string>& FCalls;
    std::map<std::string, TScript>& FScripts;
    std::string FSpec;
    size_t FStatus = 0;
};

struct PrefetchTest : testing::Test
{
    TTempProgramFolder folder;
    std::vector<std::string> calls;
    std::map<std::string, TScript> scripts;
    int created = 0;
    bool present = true;
    std::vector<int> waits;
    QDateTime now = QDateTime(QDate(2024, 1, 6), QTime(0, 0, 5)); // a Saturday, just after midnight

    TPrefetchHooks Hooks()
    {
        TPrefetchHooks h;
        h.CreateLink = [this]() -> std::unique_ptr<IJVLink> {
            // Thrown before anything is counted or logged, so an absent control leaves no trace in
            // the calls.
            if (!present) throw std::runtime_error("クラス文字列が無効です");
            ++created;
            return std::make_unique<TScriptedJVLink>(calls, scripts);
        };
        // The time is read at each call, so a test may change it after the hooks are made.
        h.Now = [this] { return now; };
        h.Wait = [this](int ms) { waits.push_back(ms); };
        return h;
    }
    std::vector<std::string> Opens() const
    {
        std::vector<std::string> opens;
        for (const std::string& c : calls)
            if (c.rfind("JVOpen", 0) == 0) opens.push_back(c);
        return opens;
    }
};

} // namespace

TEST_F(PrefetchTest, OnlySaturdayPrefetchesAndTheExitCodeTellsWhetherJVLinkIsThere)
{
    // 1 January 2024 is a Monday, so the seven days cover each weekday once.
    for (int day = 1; day <= 7; ++day) {
        calls.clear();
        now = QDateTime(QDate(2024, 1, day), QTime(12, 0)); // 2024-01-06 is a Saturday
        TfrmMain frmMain(Hooks());
        EXPECT_EQ(frmMain.FormCreate(), ExitDone) << day;
        EXPECT_EQ(Opens().size(), day == 6 ? 5u : 0u) << day;
    }
    present = false;
    calls.clear();
    // A Saturday again, so that the empty call list is due to the missing control and not to the
    // day.
    now = QDateTime(QDate(2024, 1, 6), QTime(12, 0));
    TfrmMain absent(Hooks());
    EXPECT_EQ(absent.FormCreate(), ExitNoJVLink);
    EXPECT_TRUE(calls.empty()); // no prefetch without the control
}

TEST_F(PrefetchTest, FiveSpecificationsInOrderFromExactlySevenDaysBack)
{
    TfrmMain frmMain(Hooks());
    EXPECT_EQ(frmMain.FormCreate(), ExitDone);
    // The form's control and the second presence test, besides the main form's.
    EXPECT_EQ(created, 3);
    const std::string sid = "JVInit SA914207/SD583912/Hoofline/Ver.0.9.0";
    // One JVInit comes before the first specification's own, so the list holds 1 + 5 x 3 = 16
    // calls.
    std::vector<std::string> expected = {sid};
    for (const char* spec : {"TOKU", "BLOD", "MING", "SLOP", "YSCH"}) {
        expected.push_back(sid);
        // The start is 2024-01-06 00:00:05 less seven days, with the time of day kept to the
        // second.
        expected.push_back(std::string("JVOpen ") + spec + " 20231230000005 1");
        expected.push_back("JVClose"); // a download count of 0: closed at once
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(PrefetchTest, StatusIsPolledUntilTheDownloadIsCompleteOrFails)
{
    scripts["TOKU"] = {0, 3, {1, 2, 3}};
    scripts["BLOD"] = {-1, 0, {}};        // no data
    scripts["MING"] = {0, 2, {1, 3}};     // past the count
    scripts["SLOP"] = {0, 4, {2, -502}};  // a fatal code
    scripts["YSCH"] = {-201, 0, {}};      // a fatal open
    TfrmInitJVLink form(Hooks());
    form.FormCreate();
    // In order: TOKU reaches its count of 3; BLOD's open gives -1; MING jumps from 1 to 3 with a
    // count of 2; SLOP's status gives -502; YSCH's open gives -201. The last two share one
    // outcome.
    EXPECT_EQ(form.Outcomes, (std::vector<int>{0, -902, -900, -905, -905}));
    int statuses = 0;
    for (const std::string& c : calls)
        statuses += c == "JVStatus";
    // TOKU, MING and SLOP are polled; BLOD and YSCH end at the open.
    EXPECT_EQ(statuses, 3 + 2 + 2);
    // Every poll lets messages run; a running download waits 500 ms before the next.
    int pauses = 0;
    for (int ms : waits)
        pauses += ms == PollIntervalMs;
    // Only answers below the count lead to a pause: 1 and 2 for TOKU, 1 for MING, 2 for SLOP.
    EXPECT_EQ(pauses, 2 + 1 + 1);
    EXPECT_EQ(form.LastFileTimeStamp, "20240106000000");
}

TEST_F(PrefetchTest, ExceptionsEndOneSpecificationOrTheWholePrefetchQuietly)
{
    scripts["BLOD"].OpenThrows = true;
    {
        TfrmMain frmMain(Hooks());
        EXPECT_EQ(frmMain.FormCreate(), ExitDone);
    }
    // JVOpen raising: JVInit again, the close as after every specification, then the next.
    const std::string sid = "JVInit SA914207/SD583912/Hoofline/Ver.0.9.0";
    auto at = std::find(calls.begin(), calls.end(), "JVOpen BLOD 20231230000005 1");
    ASSERT_NE(at, calls.end());
    // Makes sure that the three calls read below exist.
    ASSERT_LE(at + 4, calls.end());
    EXPECT_EQ(*(at + 1), sid);
    EXPECT_EQ(*(at + 2), "JVClose");
    EXPECT_EQ(*(at + 3), sid);
    // The open that raised is logged before it throws, so it counts among the five.
    EXPECT_EQ(Opens().size(), 5u);

    // Any other exception ends the prefetch; the exit code stays 33.
    calls.clear();
    // A count of 2 makes the form poll, and the last flag makes that poll throw.
    scripts["BLOD"] = {0, 2, {}, false, true};
    TfrmMain frmMain(Hooks());
    EXPECT_EQ(frmMain.FormCreate(), ExitDone);
    EXPECT_EQ(Opens().size(), 2u);
    // TOKU ran to its end and BLOD was opened, but no JVClose follows the failed status call.
    EXPECT_EQ(calls.back(), "JVStatus");
}
