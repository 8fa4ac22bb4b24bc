/*
 * Runs a TKijunTimeStore on real year files in a temporary program folder and compares return
 * codes, log lines and exact file bytes. A lookup hands back a file index, a record position and a
 * mode, and a write takes these three back to place its record. An update merges the files under
 * Temp into the year files under Data, where a leading '1' marks a time that a download must not
 * replace. The last tests turn times into tenths and into a printed index.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/ClassKijunTime.h"
#include "store/StoreTestSupport.h"
#include "support/FileBytes.h"
#include "support/ScopedErrorLog.h"
#include "support/TempProgramFolder.h"

namespace {

namespace fs = std::filesystem;

void WriteAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

// A stored record is 19 bytes: flag, 12-character key, 4-character time and CR LF. Input and
// expected bytes both come from this helper.
std::string Line(char flag, const std::string& key, const std::string& time)
{
    return std::string(1, flag) + key + time + "\r\n";
}

// A temporary record has no flag and is 18 bytes long; the merge gives it the flag '0'.
std::string TempLine(const std::string& key, const std::string& time)
{
    return key + time + "\r\n";
}

// GoogleTest builds a new fixture for each test, so no files or log lines carry over. The store is
// a local of the test body and is destroyed before the folder, which matters because it keeps year
// files open.
class KijunTimeTest : public ::testing::Test
{
protected:
    std::string StorePath(const std::string& year) const { return folder / ("Data/KijunTime/" + year + ".DAT"); }
    std::string TempPath(const std::string& year) const { return folder / ("Temp/KijunTime/" + year + ".DAT"); }

    TTempProgramFolder folder;
    TScopedErrorLog log;
};

} // namespace

TEST_F(KijunTimeTest, FindGivesHitOrInsertionPosition)
{
    WriteAll(StorePath("2024"),
             Line('0', "202401060601", "1345") + Line('1', "202401060603", "1500") + Line('0', "202401060605", "2001"));
    TKijunTimeStore store;
    int probes = 0;
    TRunHooks hooks;
    hooks.yield = [&] { ++probes; };
    store.SetRunHooks(hooks);
    struct TCase
    {
        const char* key;
        int result;
        const char* time;
        // On a hit, position is the record's row; on a miss, the row where the key belongs. Key
        // 202401060602 sorts between rows 0 and 1 and gives 1, while 202401060699 gives 3, one
        // past the last row.
        int position;
    } cases[] = {
        {"202401060601", 2, "1345", 0}, {"202401060603", 2, "1500", 1}, {"202401060605", 2, "2001", 2},
        {"202401060600", 1, "", 0},     {"202401060602", 1, "", 1},     {"202401060604", 1, "", 2},
        {"202401060699", 1, "", 3},
    };
    for (const TCase& c : cases) {
        // Starting values that no case expects show that a miss writes all outputs too and empties
        // the time.
        std::string time = "stale";
        int position = -5;
        int index = -5;
        EXPECT_EQ(store.FindKijunTime(c.key, time, position, index), c.result) << c.key;
        EXPECT_EQ(time, c.time) << c.key;
        EXPECT_EQ(position, c.position) << c.key;
        EXPECT_EQ(index, 0) << c.key;
    }
    EXPECT_GT(probes, 0);
    EXPECT_EQ(store.KijunTimeFiles().size(), 1u);
}

TEST_F(KijunTimeTest, YearWithoutFileIsCreatedEmptyAndBadYearsAreRefused)
{
    TKijunTimeStore store;
    std::string time;
    int position = -1;
    int index = -1;
    EXPECT_EQ(store.FindKijunTime("199901010101", time, position, index), 1);
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(fs::exists(StorePath("1999")));
    EXPECT_EQ(fs::file_size(StorePath("1999")), 0u);

    // A key from a damaged record never names a file outside the folder.
    for (const char* key : {"../.01010101", "19a901010101", "19"}) {
        // The first four characters name the year: "../." and "19a9" are not all digits, and "19"
        // is too short. The result is still 1, so only index -1 tells a refused year from a
        // missing key.
        EXPECT_EQ(store.FindKijunTime(key, time, position, index), 1) << key;
        EXPECT_EQ(index, -1) << key;
        EXPECT_EQ(position, 0) << key;
    }
    EXPECT_EQ(store.KijunTimeFiles().size(), 1u);
}

TEST_F(KijunTimeTest, WriteInsertsOrOverwritesAtThePositionFound)
{
    WriteAll(StorePath("2024"), Line('0', "202401060601", "1345") + Line('0', "202401060605", "2001"));
    TKijunTimeStore store;
    // Each call looks the key up anew, since an insertion shifts the rows behind it and makes
    // earlier positions stale.
    auto typeIn = [&](const std::string& key, const std::string& value) {
        std::string time;
        int position = 0;
        int index = -1;
        int mode = store.FindKijunTime(key, time, position, index);
        return store.WriteKijunTime(Line('1', key, value), index, position, mode);
    };
    // Starting from 601 and 605, key 603 goes in at position 1, 600 at 0 and 609 at 4; then 605 is
    // found at 3 and overwritten.
    EXPECT_EQ(typeIn("202401060603", "1500"), 0); // middle
    EXPECT_EQ(typeIn("202401060600", "1100"), 0); // front
    EXPECT_EQ(typeIn("202401060609", "1900"), 0); // end
    EXPECT_EQ(typeIn("202401060605", "2002"), 0); // known race
    // The overwrite replaces the whole record, so the flag of 605 changes from '0' to '1' along
    // with its time.
    EXPECT_EQ(ReadFileBytes(StorePath("2024")), Line('1', "202401060600", "1100") + Line('0', "202401060601", "1345") +
                                                    Line('1', "202401060603", "1500") +
                                                    Line('1', "202401060605", "2002") +
                                                    Line('1', "202401060609", "1900"));
}

TEST_F(KijunTimeTest, WriteRefusesWhatDoesNotFitTheFile)
{
    const std::string bytes = Line('0', "202401060601", "1345");
    WriteAll(StorePath("2024"), bytes);
    TKijunTimeStore store;
    int index = -1;
    ASSERT_EQ(store.OpenKijunTime("2024", index), 0);
    const std::string good = Line('1', "202401060602", "1400");
    struct TCase
    {
        // One file with one record is open, so only index 0 and insert positions 0 and 1 fit. The
        // last case has fitting numbers, but its line stops after the key.
        std::string line;
        int index;
        int position;
    } cases[] = {
        {good, -1, 0}, {good, 1, 0}, {good, 99, 0}, {good, 0, 2}, {good, 0, -1}, {"1202401060602", 0, 1},
    };
    for (const TCase& c : cases) {
        const size_t before = log->Lines().size();
        EXPECT_EQ(store.WriteKijunTime(c.line, c.index, c.position, 1), -999);
        EXPECT_GT(log->Lines().size(), before);
    }
    EXPECT_EQ(ReadFileBytes(StorePath("2024")), bytes);
}

TEST_F(KijunTimeTest, UpdateKeepsUserTimesReplacesDownloadedOnesAndEmptiesTemp)
{
    // Race 601 has the flag '1' and keeps 1111, 602 has '0' and goes from 1222 to 1350, and 610
    // has no download and stays.
    WriteAll(StorePath("2024"),
             Line('1', "202401060601", "1111") + Line('0', "202401060602", "1222") + Line('0', "202401060610", "1999"));
    // Out of order, one race twice (the later one counts), one damaged record.
    WriteAll(TempPath("2024"), TempLine("202401060605", "1500") + TempLine("202401060601", "1345") +
                                   TempLine("202401060602", "1350") + TempLine("20240106x603", "1400") +
                                   TempLine("202401060605", "1501") + TempLine("202401060600", "1000") + "2024");
    WriteAll(TempPath("2023"), TempLine("202312280901", "2100"));
    WriteAll(folder / "Temp/KijunTime/readme.txt", "not a year file");

    TKijunTimeStore store;
    std::vector<std::string> calls;
    TKijunTimeProgress progress;
    progress.setMaxCount = [&](int n) { calls.push_back("max " + std::to_string(n)); };
    progress.stepCount = [&](int n) { calls.push_back("step " + std::to_string(n)); };
    progress.show = [&](const std::string& m, bool, bool cancel, bool) {
        calls.push_back("show " + m + (cancel ? " cancel" : ""));
    };
    progress.close = [&] { calls.push_back("close"); };
    store.UpdateKijunTime(progress);

    // The new keys 600 and 605 are sorted in although they arrived out of order. The record with
    // the x and the cut-off tail "2024" leave nothing behind.
    EXPECT_EQ(ReadFileBytes(StorePath("2024")), Line('0', "202401060600", "1000") + Line('1', "202401060601", "1111") +
                                                    Line('0', "202401060602", "1350") +
                                                    Line('0', "202401060605", "1501") +
                                                    Line('0', "202401060610", "1999"));
    EXPECT_EQ(ReadFileBytes(StorePath("2023")), Line('0', "202312280901", "2100"));
    // The folder is emptied completely, so the readme goes as well as the year files.
    EXPECT_TRUE(fs::is_empty(folder / "Temp/KijunTime"));
    EXPECT_TRUE(store.TempKijunTimeFiles().empty());
    EXPECT_EQ(calls.front(), "max 3");
    EXPECT_EQ(calls.back(), "close");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show 基準タイム更新中"), calls.end());
    EXPECT_TRUE(log.Logged("基準タイムの不正なレコード"));

    // The open handle follows the rewritten file.
    std::string time;
    int position = 0;
    int index = -1;
    EXPECT_EQ(store.FindKijunTime("202401060605", time, position, index), 2);
    EXPECT_EQ(time, "1501");
    EXPECT_EQ(position, 3);

    // A second download of the same race replaces the downloaded time again.
    WriteAll(TempPath("2024"), TempLine("202401060605", "1502") + TempLine("202401060601", "1300"));
    store.UpdateKijunTime();
    EXPECT_EQ(store.FindKijunTime("202401060605", time, position, index), 2);
    EXPECT_EQ(time, "1502");
    EXPECT_EQ(store.FindKijunTime("202401060601", time, position, index), 2);
    EXPECT_EQ(time, "1111");
}

// A rewrite whose sync fails is no rewrite: the failure is raised, the year file keeps
// its bytes and its open handle, and nothing is left beside it.
TEST_F(KijunTimeTest, AMergeWhoseSyncFailsLeavesTheYearFileAsItWas)
{
    const std::string stored = Line('1', "202401060601", "1111") + Line('0', "202401060602", "1222");
    WriteAll(StorePath("2024"), stored);
    WriteAll(TempPath("2024"), TempLine("202401060602", "1350"));
    TKijunTimeStore store;
    {
        // Only the sync of the temporary file beside the year file fails. The block ends the
        // failure before the lookup below.
        TScopedSyncFailure failure([&](const std::string& name) { return name == StorePath("2024") + ".tmp"; });
        EXPECT_THROW(store.UpdateKijunTime(), std::exception);
    }
    EXPECT_EQ(ReadFileBytes(StorePath("2024")), stored);
    EXPECT_FALSE(fs::exists(StorePath("2024") + ".tmp"));
    std::string time;
    int position = 0;
    int index = -1;
    EXPECT_EQ(store.FindKijunTime("202401060602", time, position, index), 2);
    EXPECT_EQ(time, "1222");
}

TEST_F(KijunTimeTest, FormatTimeIndex)
{
    // Key 01 has standard time 1345 (945 tenths); key 02 has none.
    WriteAll(StorePath("2024"), Line('0', "202401060601", "1345"));
    TKijunTimeStore store;
    struct TCase
    {
        const char* key;
        const char* raceTime;
        int surface;
        int ijo;
        // The index is 100 minus the difference from the standard time, padded on the left to
        // three characters. Surface 1 counts tenths: 1357 is 957, 12 slower than 945, so 88.
        // Surface 4 counts whole seconds, with halves rounded away from zero. Where no index can
        // be worked out, ijo 1, 2 and 4 give a mark, while 0 and 9 give a padded 0.
        const char* text;
    } cases[] = {
        {"202401060601", "1357", 1, 0, " 88"}, // turf: counted in tenths
        {"202401060601", "1345", 2, 0, "100"},
        {"202401060601", "1370", 4, 0, " 97"},  // +25 tenths: 2.5 s rounds away to 3
        {"202401060601", "1320", 4, 0, "103"},  // -25 tenths
        {"202401060601", "1369", 4, 0, " 98"},  // +24 tenths
        {"202401060601", "1335", 4, 0, "101"},  // -10 tenths: exactly one second
        {"202401060601", "0345", 1, 0, "700"},  // 345 tenths: 600 faster
        {"202401060601", "0045", 1, 0, "1000"}, // wider than three characters
        {"202401060601", "3345", 1, 0, "-1100"},
        {"202401060601", "0000", 1, 4, "止"}, // no race time: the abnormality mark
        {"202401060601", "    ", 1, 1, "消"},
        {"202401060601", "", 1, 0, "  0"},
        {"202401060601", "13x7", 1, 0, "  0"},
        {"202401060602", "1357", 1, 0, "  0"}, // no standard time
        {"202401060602", "1357", 1, 2, "除"},
        {"202401060602", "1357", 1, 9, "  0"},
    };
    for (const TCase& c : cases) {
        std::string out = "stale";
        store.FormatTimeIndex(c.key, c.raceTime, c.surface, c.ijo, out);
        EXPECT_EQ(out, c.text) << c.key << " " << c.raceTime << " " << c.surface;
    }
}

// The first digit is minutes and the other three are tenths of a second: 1345 is 600 + 345 = 945.
// Text without digits gives 0.
TEST(KijunTimeToTenths, MinutesCountSixHundredTenths)
{
    EXPECT_EQ(KijunTimeToTenths("1345"), 945);
    EXPECT_EQ(KijunTimeToTenths("1234"), 834);
    EXPECT_EQ(KijunTimeToTenths("0595"), 595);
    EXPECT_EQ(KijunTimeToTenths("abcd"), 0);
}
