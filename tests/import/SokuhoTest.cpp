/*
 * Checks how TSokuho turns collected realtime records into the files of one day folder under
 * Sokuho. Each test runs in its own store fixture, with the pause set to 0, and compares return
 * codes and file bytes. Records pass through CollectSokuho into memory and reach disk at
 * WriteSokuho; PrepareSokuho comes before collecting, since it discards what was collected
 * earlier.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import/ClassSokuho.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

// A realtime record: kind, race key (course, race number), a mark, CR LF.
std::string Realtime(std::string_view kind, std::string_view raceKey, std::string_view mark, char kubun = '1')
{
    return TRecordBuilder(kind, 60).Kubun(kubun).Race(raceKey).Set(40, mark).Str();
}

} // namespace

TEST(Sokuho, DayFilesPerCourseAndRaceWithSortedLines)
{
    TStoreFixture fx;
    TSokuho sokuho("ClassTablesJV");
    sokuho.SetPauseMs(0);
    const std::string folder = fx.Folder / "Sokuho/20240505";
    sokuho.PrepareSokuho("20240505");
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // A file of an earlier write, whichever service made it, goes first.
    TStoreFixture::WriteFile(folder + "/AV0812.dat", "old\r\n");

    const std::string we = Realtime("WE", "202405050500", "SUNNY");
    const std::string av2 = Realtime("AV", "202405050511", "HORSE 7", '2');
    const std::string av1 = Realtime("AV", "202405050511", "HORSE 3", '1');
    const std::string wh = Realtime("WH", "202405050511", "WEIGHTS");
    // av2 is collected before av1, so the AV file can only match below if the write sorts its
    // lines.
    for (const std::string& r : {av2, wh, we, av1})
        ASSERT_EQ(sokuho.CollectSokuho(r), 0);
    ASSERT_EQ(sokuho.WriteSokuho("20240505"), 0);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The names come from kind, course and race number: key 202405050511 gives AV0511, while race
    // number 00 in 202405050500 leaves just the course, WE05. AV0812.dat is gone although no
    // record replaced it.
    EXPECT_EQ(names, (std::vector<std::string>{"AV0511.dat", "WE05.dat", "WH0511.dat"}));
    EXPECT_EQ(TStoreFixture::ReadFile(folder + "/AV0511.dat"), av1 + av2);
    EXPECT_EQ(TStoreFixture::ReadFile(folder + "/WE05.dat"), we);
    EXPECT_EQ(TStoreFixture::ReadFile(folder + "/WH0511.dat"), wh);
}

TEST(Sokuho, NothingCollectedKeepsTheOldFiles)
{
    TStoreFixture fx;
    TSokuho sokuho("ClassTablesNV");
    sokuho.SetPauseMs(0);
    const std::string folder = fx.Folder / "Sokuho/20240505";
    TStoreFixture::WriteFile(folder + "/WE05.dat", "kept\r\n");
    sokuho.CollectSokuho(Realtime("WE", "202405050500", "DROPPED"));
    sokuho.PrepareSokuho("20240505"); // drops what came before
    // With no lines left the write returns -902 before clearing the folder, so the earlier
    // WE05.dat survives.
    EXPECT_EQ(sokuho.WriteSokuho("20240505"), -902);
    EXPECT_EQ(TStoreFixture::ReadFile(folder + "/WE05.dat"), "kept\r\n");
}

TEST(Sokuho, ManyLinesAndUnsafeNamesOfOneDay)
{
    TStoreFixture fx;
    TSokuho sokuho("ClassTablesJV");
    sokuho.SetPauseMs(0);
    std::string expect;
    for (int i = 0; i < 300; ++i) {
        char mark[8];
        // Zero padding makes collection order equal to text order, so expect can be built by
        // appending.
        std::snprintf(mark, sizeof mark, "%03d", i);
        const std::string rec = Realtime("JC", "202405050901", mark);
        expect += rec;
        sokuho.CollectSokuho(rec);
    }
    // Course "/." would lead out of the day folder: refused with an error block.
    std::string bad = Realtime("JC", "202405050901", "BAD");
    // Offset 19 is the course: the race key starts at 11 with eight date digits.
    bad.replace(19, 2, "/.");
    sokuho.CollectSokuho(bad);
    EXPECT_EQ(sokuho.WriteSokuho("20240505"), 0);
    const std::string folder = fx.Folder / "Sokuho/20240505";
    EXPECT_EQ(TStoreFixture::ReadFile(folder + "/JC0901.dat"), expect);
    // One file means the refused record left nothing here, while the other 300 lines were still
    // written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    EXPECT_TRUE(fx.LogContains("ClassTablesJV - WriteSokuho"));
    // A day that is not all digits is refused with -900, even at the right length of eight.
    EXPECT_EQ(sokuho.WriteSokuho("2024/505"), -900);
}
