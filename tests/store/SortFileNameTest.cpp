/*
 * Exercises TSortFileName on files in a temporary program folder, from listing and sorting paths
 * to stopping, failing and resuming from the refuge file. The fixture points the global Config at
 * its own settings and makes files whose two records stand in the wrong order, so a finished sort
 * shows as swapped halves. Runs report through the hooks of a TTestHooks; since the log names the
 * file at work, a yield hook can stop or fail a run at a chosen path.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassSortFileName.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;
namespace fs = std::filesystem;

namespace {

struct SortFixture : ::testing::Test
{
    TTempProgramFolder folder;
    TConfig config;
    TTestHooks h;
    std::vector<std::pair<int, std::string>> status;
    TSortView view;

    SortFixture()
    {
        // The import flags a run sets land in this fixture's own config, where the tests read
        // them.
        Config = &config;
        view.Status = [this](int panel, const std::string& t) { status.emplace_back(panel, t); };
    }
    // The body runs before the members are destroyed, so Config never points at a dead config.
    ~SortFixture() override { Config = nullptr; }

    // Two records of one kind in descending key order; sorting swaps them.
    std::string Unsorted(const std::string& kind)
    {
        if (kind == "UM") return MakeUM("2019100002", "1") + MakeUM("2019100001", "1");
        if (kind == "SE")
            return MakeSE("202401060601", "02", "2019100002") + MakeSE("202401060601", "01", "2019100001");
        if (kind == "HN")
            return TRecordBuilder("HN").Set(11, "0000000002").Str() + TRecordBuilder("HN").Set(11, "0000000001").Str();
        if (kind == "HR")
            return TRecordBuilder("HR").Race("202401060602").Str() + TRecordBuilder("HR").Race("202401060601").Str();
        // Any kind not named above gets RA records too, so a mistyped kind does not fail here.
        return MakeRA("202401060602") + MakeRA("202401060601");
    }
    // Swaps the two halves, which is the sorted order only for exactly two records of equal width,
    // as Unsorted makes them: "BA" becomes "AB".
    std::string SortedOf(const std::string& bytes)
    {
        std::size_t half = bytes.size() / 2;
        return bytes.substr(half) + bytes.substr(0, half);
    }
    // The kind picks the contents and the path picks the place; the two may differ, as when SE
    // records go under Data/SD.
    std::string Put(const std::string& rel, const std::string& kind)
    {
        std::string path = folder / rel;
        WriteFile(path, Unsorted(kind));
        return path;
    }
};

} // namespace

// A run keeps its buffers from one file to the next: a file sorted after a larger one,
// and a whole-record kind after an indexed one, come out as if each were sorted alone.
TEST_F(SortFixture, OneRunSortsEveryFileAsIfAlone)
{
    std::vector<std::string> runners;
    for (int i = 0; i < 40; ++i)
        runners.push_back(MakeSE("202401060601", "01", "2019100" + std::to_string(100 + i)));
    std::string big, bigSorted;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so the index runs through all 40 runners once each, in the
        // order 0, 17, 34, 11 and so on.
        big += runners[(i * 17) % 40];
        bigSorted += runners[i];
    }
    const std::string bigPath = folder / "Data/SE/201.DAT";
    WriteFile(bigPath, big);
    const std::string smallPath = Put("Data/SE/202.DAT", "SE");
    const std::string hnPath = folder / "Data/HN1/HN.DAT";
    WriteFile(hnPath, Unsorted("HN") + "HN1"); // a partial record at the end is dropped
    const std::string raPath = Put("Data/RA/RA.DAT", "RA");

    TSortFileName s;
    for (const std::string& p : {bigPath, smallPath, hnPath, raPath})
        s.AddSortFileName(p);
    s.SortJVFiles(true, h.hooks, view);
    EXPECT_EQ(ReadFile(bigPath), bigSorted);
    EXPECT_EQ(ReadFile(smallPath), SortedOf(Unsorted("SE")));
    // The expected bytes lack the three-byte tail, so this also checks that the tail is gone.
    EXPECT_EQ(ReadFile(hnPath), SortedOf(Unsorted("HN")));
    EXPECT_EQ(ReadFile(raPath), SortedOf(Unsorted("RA")));
}

// More pieces than one gathered write takes, pairs of neighbours among them: the sorted
// copy comes out whole and in order.
TEST_F(SortFixture, AFileOfManyPiecesIsWrittenWhole)
{
    std::vector<std::string> runners;
    // The numbers run from 2019100000 to 2019102399; starting at 100000 keeps them all ten digits
    // wide, so text order equals number order.
    for (int i = 0; i < 2400; ++i)
        runners.push_back(MakeSE("202401060601", "01", "2019" + std::to_string(100000 + i)));
    std::string file, sorted;
    for (int b = 0; b < 1200; ++b) {
        // 7 and 1200 share no factor, so each pair comes up once. For b = 1 the pair is 7, giving
        // runners 14 and 15; the next pair is 14, so no two pairs that follow each other in the
        // file also do so in the sorted copy.
        const int pair = (b * 7) % 1200;
        file += runners[2 * pair] + runners[2 * pair + 1];
    }
    for (const std::string& r : runners)
        sorted += r;
    const std::string path = folder / "Data/SE/201.DAT";
    WriteFile(path, file);
    TSortFileName s;
    s.AddSortFileName(path);
    s.SortJVFiles(true, h.hooks, view);
    EXPECT_EQ(ReadFile(path), sorted);
}

// Paths are compared with case, so ra.DAT counts as a second file, and the list keeps the order of
// first adding.
TEST_F(SortFixture, ListsEachPathOnce)
{
    TSortFileName s;
    s.AddSortFileName("/a/RA.DAT");
    s.AddSortFileName("/a/RA.DAT");
    s.AddSortFileName("/a/ra.DAT");
    EXPECT_EQ(s.FileNames(), (std::vector<std::string>{"/a/RA.DAT", "/a/ra.DAT"}));
}

TEST_F(SortFixture, StopDuringTheThirdFileLeavesTheRestForTheNextRun)
{
    const std::vector<std::string> paths = {
        Put("Data/RA/RA.DAT", "RA"),  Put("Data/HR/HR.DAT", "HR"),  Put("Data/UM1/UM.DAT", "UM"),
        Put("Data/SE/201.DAT", "SE"), Put("Data/SD/202.DAT", "SE"),
    };
    std::vector<std::string> before;
    for (const auto& p : paths)
        before.push_back(ReadFile(p));
    TSortFileName s;
    for (const auto& p : paths)
        s.AddSortFileName(p);
    // Once set, cancel stays set even when later lines are logged. Calling back() needs a logged
    // line, so the run has to announce a file before its first yield.
    h.onYield = [&] { h.cancel = h.cancel || h.lines.back() == "> " + paths[2]; };
    s.SortJVFiles(true, h.hooks, view);

    // The file being worked on when the stop came is listed along with those after it.
    EXPECT_EQ(ReadFile(s.RefugePath()), paths[2] + "\r\n" + paths[3] + "\r\n" + paths[4] + "\r\n");
    EXPECT_FALSE(h.Logged("> ソート終了"));
    EXPECT_EQ(status.back(), std::make_pair(1, std::string("キャンセルボタンが押されました")));
    // Files 0 and 1 were finished and stay sorted; the third keeps its old bytes, since a stopped
    // sort must not leave it half done.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(paths[i]), i < 2 ? SortedOf(before[i]) : before[i]) << paths[i];

    // The next import, of either side, takes the rest up first.
    TSortFileName next;
    // Fresh hooks are needed because cancel is still set in h.
    TTestHooks h2;
    next.Clear();
    next.LoadRefuge(&h2.hooks);
    EXPECT_EQ(next.Count(), 3);
    // This path already came in from the refuge, so adding it again must not raise the count.
    next.AddSortFileName(paths[3]);
    EXPECT_EQ(next.Count(), 3);
    next.SortNVFiles(false, h2.hooks, view);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(ReadFile(paths[i]), SortedOf(before[i])) << paths[i];
    // A run that gets through its list removes the refuge file and empties the list, so nothing is
    // sorted again next time.
    EXPECT_FALSE(fs::exists(next.RefugePath()));
    EXPECT_TRUE(h2.Logged("> ソート終了"));
    EXPECT_EQ(next.Count(), 0);
}

TEST_F(SortFixture, StopDuringTheReadingRefugesEverythingAndSortsNothing)
{
    const std::string um = Put("Data/UM1/UM.DAT", "UM");
    const std::string before = ReadFile(um);
    TSortFileName s;
    s.AddSortFileName(um);
    // Cancelling before the run starts means that not even the first file is announced, which is
    // why the log stays empty below.
    h.cancel = true;
    s.SortJVFiles(true, h.hooks, view);
    EXPECT_EQ(ReadFile(s.RefugePath()), um + "\r\n");
    EXPECT_EQ(ReadFile(um), before);
    EXPECT_FALSE(config.UMImportFlg);
    EXPECT_TRUE(h.lines.empty());

    // An empty list leaves the refuge file alone.
    TSortFileName empty;
    // Deleting the refuge here would lose the path the stopped run had just saved.
    empty.SortJVFiles(true, TRunHooks{}, view);
    EXPECT_TRUE(fs::exists(s.RefugePath()));
}

TEST_F(SortFixture, FailureDuringASortRefugesTheRestAndRaises)
{
    const std::vector<std::string> paths = {Put("Data/RA/RA.DAT", "RA"), Put("Data/UM1/UM.DAT", "UM"),
                                            Put("Data/HN1/HN.DAT", "HN")};
    TSortFileName s;
    for (const auto& p : paths)
        s.AddSortFileName(p);
    int yieldsOnSecond = 0;
    h.onYield = [&] {
        // The first yield announces the file; the second comes after its sort.
        if (h.lines.back() == "> " + paths[1] && ++yieldsOnSecond == 2) throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(s.SortJVFiles(true, h.hooks, view), std::runtime_error);
    // The second file is listed although its sort was over: the exception came before it counted
    // as done, so the next run takes it again.
    EXPECT_EQ(ReadFile(s.RefugePath()), paths[1] + "\r\n" + paths[2] + "\r\n");
}

TEST_F(SortFixture, LeftoversOfIndexedKindsSetTheirFlagsInEitherMode)
{
    const std::string se = Put("Data/SE/201.DAT", "SE");
    const std::string um = Put("Data/UM1/UM.DAT", "UM");
    const std::string hn = Put("Data/HN1/HN.DAT", "HN");
    const std::string dm = folder / "Data/DM/2024/0106.DAT";
    WriteFile(dm, "not sorted");
    TSortFileName s;
    // The braced list needs one element type, hence the explicit std::string. The RA path is
    // listed without ever being written.
    for (const auto& p : {se, um, hn, dm, std::string(folder / "Data/RA/RA.DAT")})
        s.AddSortFileName(p);
    s.SortJVFiles(false, h.hooks, view);
    EXPECT_TRUE(config.SEImportFlg);
    EXPECT_TRUE(config.UMImportFlg);
    EXPECT_TRUE(config.HNImportFlg);
    EXPECT_FALSE(config.RAImportFlg); // listed but missing: passed over
    EXPECT_FALSE(config.SDImportFlg);
    // A DM file is announced in the log but has no sort, so its bytes stay and no failure is
    // reported.
    EXPECT_EQ(ReadFile(dm), "not sorted");
    EXPECT_TRUE(h.Logged("> " + dm));
    EXPECT_FALSE(h.Logged("ソートに失敗"));
}

TEST_F(SortFixture, RefugeLinesOutsideTheStoreAreDropped)
{
    const std::string se = folder / "Data/SE/201.DAT";
    TSortFileName s;
    // Five lines go in: two data files inside the store, one path outside it, an index file, and a
    // path that leaves the store through "..".
    WriteFile(s.RefugePath(), se + "\r\n/etc/passwd\r\n" + folder / "Data/SE/SE.IDX" + "\r\n" +
                                  folder / "Data/SE/../../x/201.DAT" + "\r\n" + folder / "Data/HD/2024/0106.DAT" +
                                  "\r\n");
    s.LoadRefuge(&h.hooks);
    // Neither path exists on disk, so a line is judged by its path and not by whether the file is
    // there.
    EXPECT_EQ(s.FileNames(), (std::vector<std::string>{se, folder / "Data/HD/2024/0106.DAT"}));
    EXPECT_EQ(h.lines.size(), 3u);
}

TEST_F(SortFixture, RefugeKeepsPathsThatCP932CannotHold)
{
    TTempProgramFolder odd;
    // The first character of the folder name has no CP932 code, so a refuge written in that code
    // page could not give the path back.
    SetProgramFolder(odd.Path() + "/Ÿ馬");
    const std::string path = GetProgramFolder() + "/Data/RA/RA.DAT";
    TSortFileName s, back;
    s.AddSortFileName(path);
    s.SaveRefuge(0);
    back.LoadRefuge(&h.hooks);
    EXPECT_EQ(back.FileNames(), std::vector<std::string>{path});
    SetProgramFolder(odd.Path());
}

TEST_F(SortFixture, FolderWalkTakesOnlySplitFileNames)
{
    const std::string a = Put("Data/SD/201.DAT", "SE"), b = Put("Data/SD/202.dat", "SE");
    // The files to be passed over hold unsorted SE records as well, so one taken by mistake would
    // come out changed.
    const std::string junk = Unsorted("SE");
    for (const char* name : {"SD.IDX", "SDMaxRow.IDX", "201.DAT.sort", "20.DAT", "x01.DAT"})
        WriteFile(folder / (std::string("Data/SD/") + name), junk);
    TSortFileName s;
    EXPECT_EQ(s.SortFolder(folder / "Data/SD", "SD", h.hooks), 0);
    EXPECT_EQ(ReadFile(a), SortedOf(junk));
    EXPECT_EQ(ReadFile(b), SortedOf(junk));
    for (const char* name : {"SD.IDX", "SDMaxRow.IDX", "20.DAT", "x01.DAT"})
        EXPECT_EQ(ReadFile(folder / (std::string("Data/SD/") + name)), junk) << name;
    // The leftover copy was never taken for data; sorting 201.DAT replaced it.
    EXPECT_FALSE(fs::exists(folder / "Data/SD/201.DAT.sort"));
}

TEST_F(SortFixture, FullResortCopesWithMissingFilesAndSetsFlags)
{
    Put("Data/SE/201.DAT", "SE");
    Put("Data/SK1/2015.DAT", "HN"); // any 4694-byte-free content is a partial tail
    TSortFileName s;
    EXPECT_EQ(s.SortAllFiles(h.hooks, view), 0);
    EXPECT_TRUE(h.Logged("> データファイルソート終了"));
    // A missing file shows up in the log in two ways, as a -1 result for RA and as an exception
    // for UM; neither stops the run nor changes its 0 result.
    EXPECT_TRUE(h.Logged("Rb.SortJVFile(" + GetRADatPath() + ") = -1 ソートに失敗"));
    EXPECT_TRUE(h.Logged("Rb.SortJVFile(" + GetUMDatPath() + ") Exception Error"));
    EXPECT_TRUE(config.SEImportFlg);
    EXPECT_TRUE(config.SKImportFlg);
    EXPECT_FALSE(config.HNImportFlg);

    // A separate set of hooks starts with an empty log, so the end line of the first run cannot be
    // found in it.
    TTestHooks stop;
    stop.cancel = true;
    EXPECT_EQ(s.SortAllFiles(stop.hooks, view), -901);
    EXPECT_FALSE(stop.Logged("> データファイルソート終了"));
}
