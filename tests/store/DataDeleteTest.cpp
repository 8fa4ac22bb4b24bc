/*
 * Checks the deletion of stored data up to a chosen year, in a temporary program folder. Prepare
 * lists the files of a group and adds up the bytes that will go, and Delete then removes whole
 * files or compacts those that hold records on both sides of the boundary. Compacting moves rows,
 * so the tests that look records up afterwards first rebuild the indexes with TMakeIndex. The
 * fixture shares one read layer and one global Config among these steps.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassReadStructure.h"
#include "store/JVDataDeleteChokyo.h"
#include "store/JVDataDeleteHyosu.h"
#include "store/JVDataDeleteMining.h"
#include "store/JVDataDeleteOdds.h"
#include "store/JVDataDeleteSeiseki.h"
#include "store/JVDataDeleteUma.h"
#include "store/RbtreeFileIO.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;
namespace fs = std::filesystem;

namespace {

std::string MakeHR(std::string_view raceKey)
{
    return TRecordBuilder("HR").Race(raceKey);
}

// A training run: centre, date, time, pedigree number.
std::string MakeHC(std::string_view date, std::string_view time, std::string_view ketto)
{
    // The fields adjoin: eight date digits from 12 end where the time starts at 20, and its four
    // digits end where the pedigree number starts at 24.
    return TRecordBuilder("HC").Set(11, "0").Set(12, date).Set(20, time).Set(24, ketto);
}

// Overwrites as many characters as the date has, so the record keeps its width and later offsets
// stay valid. The offset must lie inside the record.
std::string Dated(std::string rec, std::size_t at, std::string_view date)
{
    rec.replace(at, date.size(), date);
    return rec;
}

// Gives "kind:path below Data/" in the order of Files, so comparing with a list checks the order
// of the search as well as its content.
std::vector<std::string> Names(const TJVDataDelete& group)
{
    std::vector<std::string> names;
    const std::string root = GetProgramFolder() + "/Data/";
    for (const auto& f : group.Files)
        names.push_back(f.Kind + ":" + f.Path.substr(root.size()));
    return names;
}

// The folder is declared first and therefore destroyed last, after the read layer that has files
// open in it. Config is a global pointer to a member of this fixture, so the destructor must clear
// it once the indexes are closed.
struct DataDelete : ::testing::Test
{
    TTempProgramFolder folder;
    TConfig config;
    TReadStructure rs;
    TTestHooks h;

    DataDelete()
    {
        Config = &config;
        rs.OpenIndexFiles();
    }
    ~DataDelete() override
    {
        rs.CloseIndexFiles();
        Config = nullptr;
    }
    std::string Data(const std::string& rel) const { return folder / ("Data/" + rel); }
};

} // namespace

// The range starts at 19010101 even when it is empty. Years up to 1900 give an empty range, and a
// year of more than four digits is capped: 123456 ends at 99991231.
TEST(DataDeleteRange, YearTextsGiveTheRangeUpToItsLastDay)
{
    struct Case
    {
        std::int64_t year;
        bool empty;
        std::uint32_t to;
    } cases[] = {{2010, false, 20101231}, {1901, false, 19011231},  {1900, true, 0}, {0, true, 0},
                 {-5, true, 0},           {123456, false, 99991231}};
    for (const Case& c : cases) {
        TDeleteRange r = DeleteRangeOfYear(c.year);
        EXPECT_EQ(r.From, 19010101u) << c.year;
        EXPECT_EQ(r.IsEmpty(), c.empty) << c.year;
        if (!c.empty) {
            EXPECT_EQ(r.To, c.to) << c.year;
        }
    }
}

// The size of a node is padded to six characters, keeps two decimals and groups thousands; the
// total drops trailing zeros. Elapsed milliseconds become seconds with three leading digits, never
// minutes: 61234 gives 061.234.
TEST(DataDeleteText, SizesAndTimesAreFormatted)
{
    const std::int64_t mb = 1024 * 1024;
    EXPECT_EQ(FormatDeleteNodeMegabytes(0), "  0.00");
    EXPECT_EQ(FormatDeleteNodeMegabytes(mb * 3 / 2), "  1.50");
    EXPECT_EQ(FormatDeleteNodeMegabytes(mb * 12345 + mb / 4), "12,345.25");
    EXPECT_EQ(FormatDeleteTotalMegabytes(0), "0");
    EXPECT_EQ(FormatDeleteTotalMegabytes(mb * 2), "2");
    EXPECT_EQ(FormatDeleteTotalMegabytes(mb * 3 / 2), "1.5");
    EXPECT_EQ(FormatDeleteTotalMegabytes(mb * 2 - 1), "1.99"); // cut, not rounded
    // The division is integral: 10485 * 7 = 73395 bytes is just under 0.07 MB and would be cut to
    // 0.06. The extra 100 bytes lift it over.
    EXPECT_EQ(FormatDeleteTotalMegabytes(mb / 100 * 7 + 100), "0.07");
    EXPECT_EQ(FormatDeleteElapsed(0), "000.000");
    EXPECT_EQ(FormatDeleteElapsed(61234), "061.234");
}

// Three search patterns are covered: one file named after its kind (RA), files with a three-digit
// name (SE), and day files in year folders (O1). The decoys differ from a match in one respect
// each, such as a two- or five-digit name or a further suffix.
TEST_F(DataDelete, FindFilesTakesTheKindFileOrNumberedFilesOfYearsUpToTheYear)
{
    WriteFile(Data("RA/RA.DAT"), MakeRA("201001010101"));
    WriteFile(Data("RA/201.DAT"), "x");
    for (const char* rel : {"SE/200.DAT", "SE/201.dat", "SE/SE.IDX", "SE/SEMaxRow.IDX", "SE/20.DAT", "SE/20155.DAT",
                            "SE/abc.DAT", "SE/201.DAT.sort"})
        WriteFile(Data(rel), "x");
    for (const char* rel : {"O1/2009/0105.DAT", "O1/2010/1228.DAT", "O1/2011/0105.DAT", "O1/misc/0101.DAT",
                            "O1/2015.DAT", "O1/2010/x.txt"})
        WriteFile(Data(rel), "x");
    // A link, to a folder or a file, is never entered or listed.
    WriteFile(folder / "elsewhere/0101.DAT", "keep");
    fs::create_symlink(folder / "elsewhere", Data("O1/2008"));
    fs::create_symlink(folder / "elsewhere/0101.DAT", Data("O1/2010/0102.DAT"));

    TJVDataDeleteOdds g;
    g.Prepare(2010);
    // Prepare has already listed the odds files. FindFiles appends, so the list is emptied to
    // leave just the results of the three calls below.
    g.Files.clear();
    g.FindFiles(g.DataRoot + "RA/", "RA", 2010);
    g.FindFiles(g.DataRoot + "SE/", "SE", 2010);
    g.FindFiles(g.DataRoot + "O1/", "O1", 2010);
    // O1/2015.DAT is expected although 2015 is past the limit: it lies directly in the kind's
    // folder, and the year is compared with folder names. The extension matches in either case, as
    // 201.dat shows.
    EXPECT_EQ(Names(g), (std::vector<std::string>{"RA:RA/RA.DAT", "SE:SE/200.DAT", "SE:SE/201.dat",
                                                  "O1:O1/2009/0105.DAT", "O1:O1/2010/1228.DAT", "O1:O1/2015.DAT"}));
    EXPECT_EQ(g.Files[0].Size, 1272);

    // A name that is not a year counts as 65535.
    g.Files.clear();
    // The limit 70000 is above 65535, so the folder misc now qualifies along with 2009, 2010 and
    // 2011. Their four day files and O1/2015.DAT make five.
    g.FindFiles(g.DataRoot + "O1/", "O1", 70000);
    EXPECT_EQ(g.Files.size(), 5u);
}

// Odds files go whole, judged by their year folder and not by their content, which is why filler
// bytes are enough here.
TEST_F(DataDelete, OddsDeletesTheDayFilesOfTheYearsUpToTheYearOnly)
{
    WriteFile(Data("O1/2009/0105.DAT"), std::string(962, 'a'));
    WriteFile(Data("O1/2010/1228.DAT"), std::string(962 * 2, 'b'));
    WriteFile(Data("O6/2010/0101.DAT"), std::string(100, 'c'));
    WriteFile(Data("OA/2010/0101.DAT"), std::string(10, 'd'));
    WriteFile(Data("O1/2011/0105.DAT"), std::string(962, 'e'));
    WriteFile(Data("O3/2011/0105.DAT"), std::string(962, 'f'));

    TJVDataDeleteOdds g;
    g.SetRunHooks(h.hooks);
    g.Prepare(2010);
    // 962 + 1924 bytes of O1, 100 of O6 and 10 of OA; the two files of 2011 are not counted.
    EXPECT_EQ(g.TotalSize, 962 * 3 + 110);
    g.Delete();
    for (const char* gone : {"O1/2009/0105.DAT", "O1/2010/1228.DAT", "O6/2010/0101.DAT", "OA/2010/0101.DAT"})
        EXPECT_FALSE(fs::exists(Data(gone))) << gone;
    for (const char* kept : {"O1/2011/0105.DAT", "O3/2011/0105.DAT"})
        EXPECT_TRUE(fs::exists(Data(kept))) << kept;
    // Only files are deleted: a year folder stays even when its last file has gone.
    for (const char* yearFolder : {"O1/2009", "O1/2010", "O6/2010"})
        EXPECT_TRUE(fs::is_directory(Data(yearFolder))) << yearFolder;
    EXPECT_TRUE(h.lines.empty());
}

// Each group must list its own kinds and leave the others alone. Three files of five bytes make
// the 15; the file of 2011 is past the limit.
TEST_F(DataDelete, WholeFileGroupsSearchTheirKinds)
{
    for (const char* rel : {"H1/2010/0101.DAT", "H6/2009/0101.DAT", "HA/2010/0101.DAT", "H1/2011/0101.DAT",
                            "DM/2010/0101.DAT", "TM/2010/0101.DAT", "DM/2012/0101.DAT"})
        WriteFile(Data(rel), "12345");
    TJVDataDeleteHyosu hyosu;
    hyosu.Prepare(2010);
    EXPECT_EQ(Names(hyosu),
              (std::vector<std::string>{"H1:H1/2010/0101.DAT", "H6:H6/2009/0101.DAT", "HA:HA/2010/0101.DAT"}));
    EXPECT_EQ(hyosu.TotalSize, 15);
    TJVDataDeleteMining mining;
    mining.Prepare(2010);
    EXPECT_EQ(Names(mining), (std::vector<std::string>{"DM:DM/2010/0101.DAT", "TM:TM/2010/0101.DAT"}));
    mining.Delete();
    EXPECT_FALSE(fs::exists(Data("DM/2010/0101.DAT")));
    EXPECT_TRUE(fs::exists(Data("DM/2012/0101.DAT")));
}

// Follows races, payouts and runners from Prepare through Delete and the index rebuild to lookups
// by key. The dates sit on both sides of the boundary, 31 December 2010 and 1 January 2011, and
// the files mix removed and kept records so that surviving rows have to move.
TEST_F(DataDelete, SeisekiRemovesEverythingUpTo2010AndTheRebuiltIndexesFindTheRest)
{
    // Races of 2009 and 2010 go; 1 January 2011 and later stay. Files in arrival order.
    const std::vector<std::string> gone = {"200912310601", "201012310601", "201006050502"};
    const std::vector<std::string> kept = {"201101010601", "201205050502", "201101010602"};
    const std::vector<std::string> order = {kept[1], gone[0], kept[0], gone[1], kept[2], gone[2]};
    std::string ra, hr;
    for (const auto& k : order) {
        ra += MakeRA(k);
        hr += MakeHR(k);
    }
    WriteFile(GetRADatPath(), ra);
    WriteFile(GetHRDatPath(), hr);
    // Runs: horse 2008100001 (SE 200) and 2009100002 (SE 200), horse 2012100003 (SE 201).
    struct Run
    {
        std::string race, umaban, ketto;
    } runs[] = {{kept[1], "02", "2009100002"}, {gone[0], "01", "2008100001"}, {kept[0], "01", "2008100001"},
                {gone[1], "03", "2008100001"}, {gone[2], "04", "2009100002"}, {kept[2], "05", "2012100003"}};
    std::string se200, se201, sd200, sd201;
    for (const Run& r : runs) {
        std::string se = MakeSE(r.race, r.umaban, r.ketto);
        (r.ketto.substr(0, 3) == "200" ? se200 : se201) += se;
        (r.race.substr(0, 3) == "200" ? sd200 : sd201) += se;
    }
    WriteFile(GetSEDatPath("200"), se200);
    WriteFile(GetSEDatPath("201"), se201);
    WriteFile(GetSDDatPath("200"), sd200);
    WriteFile(GetSDDatPath("201"), sd201);

    TJVDataDeleteSeiseki g;
    g.SetRunHooks(h.hooks);
    g.Prepare(2010);
    // SE 201 is listed too, though its single run is of 2011 and nothing in it will be removed.
    EXPECT_EQ(g.Files.size(), 6u);
    // Three races with their payouts and three runs (SE and SD each).
    EXPECT_EQ(g.TotalSize, 3 * 1272 + 3 * 719 + 3 * 555 * 2);
    // The inode is taken before the deletion because equal content could not tell an untouched
    // file from one rewritten with the same bytes.
    const auto se201Inode = Inode(GetSEDatPath("201"));
    g.Delete();

    TMakeIndex mi(&rs);
    // Until this rebuild the indexes still describe the rows before compaction. The flags true,
    // false cover the race side; the horse test passes false, true.
    EXPECT_EQ(mi.RebuildAfterDelete(h.hooks, TSortView{}, true, false), 0);

    EXPECT_FALSE(fs::exists(GetSDDatPath("200")));     // held only removed races
    EXPECT_EQ(Inode(GetSEDatPath("201")), se201Inode); // lost nothing: not rewritten
    // The survivors come out in key order, not in arrival order, which had the race of 2012 first.
    EXPECT_EQ(ReadFile(GetRADatPath()), MakeRA(kept[0]) + MakeRA(kept[2]) + MakeRA(kept[1]));
    ASSERT_EQ(rs.OpenRA(), 0);
    ASSERT_EQ(rs.OpenHR(), 0);
    std::string buf;
    for (const auto& k : kept) {
        std::int64_t row = rs.FindRA(k);
        ASSERT_GE(row, 0) << k;
        ASSERT_EQ(rs.ReadRA(row, buf), 0);
        EXPECT_EQ(buf.substr(11, 8) + buf.substr(19, 2) + buf.substr(25, 2), k);
        row = rs.FindHR(k);
        ASSERT_GE(row, 0) << k;
        ASSERT_EQ(rs.ReadHR(row, buf), 0);
        EXPECT_EQ(buf.substr(11, 8), k.substr(0, 8));
    }
    for (const auto& k : gone) {
        EXPECT_EQ(rs.FindRA(k), -1) << k;
        EXPECT_EQ(rs.FindHR(k), -1) << k;
    }
    rs.CloseRA();
    rs.CloseHR();
    for (const Run& r : runs) {
        // Compared as text: "201012310601" sorts before "20110101", while "201101010601" begins
        // with it and is longer, so it sorts after and stays.
        const bool stays = r.race >= "20110101";
        std::int64_t row = rs.FindSE(r.ketto + r.race + r.umaban);
        EXPECT_EQ(row >= 0, stays) << r.ketto << r.race;
        if (row < 0) continue;
        ASSERT_EQ(rs.OpenSE(r.ketto), 0);
        ASSERT_EQ(rs.ReadSE(row, buf), 0);
        rs.CloseSE();
        EXPECT_EQ(buf.substr(30, 10), r.ketto);
        EXPECT_EQ(buf.substr(11, 8), r.race.substr(0, 8));
    }
    std::vector<std::string> list;
    EXPECT_EQ(rs.ListSE("2008100001", list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].substr(11, 8), "20110101");
    // The runners of a kept race are still found race by race.
    EXPECT_EQ(rs.LocateSD(kept[0] + "000000000000"), 0);
    // A counter line is a three-digit file prefix followed by an eight-digit row count: 201 has
    // three rows left, and 200 has no line since its file is gone.
    EXPECT_EQ(rs.SDMaxRowList.Lines(), (std::vector<std::string>{"20100000003"}));
}

// HC files are named after the horse's number, not the date of the run, so 2008.DAT can hold runs
// on both sides of the boundary and must be weighed record by record. HD files lie in year folders
// and go whole.
TEST_F(DataDelete, ChokyoCompactsHCAndDeletesOldDayFilesWithoutTouchingWholeFiles)
{
    // HC 2008: runs of two horses across the boundary; HC 2012: only recent runs.
    const std::string a1 = MakeHC("20101231", "0600", "2008100001"), a2 = MakeHC("20110101", "0600", "2008100001"),
                      b1 = MakeHC("20100101", "0700", "2008100002"), b2 = MakeHC("20110202", "0700", "2008100002");
    WriteFile(Data("HC/2008.DAT"), a1 + a2 + b1 + b2);
    const std::string c1 = MakeHC("20150101", "0600", "2012100001");
    WriteFile(Data("HC/2012.DAT"), c1);
    WriteFile(Data("HD/2010/1231.DAT"), a1);
    WriteFile(Data("HD/2011/0101.DAT"), a2);
    const auto untouched = Inode(Data("HC/2012.DAT"));

    TJVDataDeleteChokyo g;
    g.SetRunHooks(h.hooks);
    g.Prepare(2010);
    // Two of the four runs in HC/2008.DAT and the one run in HD/2010, at 60 bytes each.
    EXPECT_EQ(g.TotalSize, 2 * 60 + 60);
    ASSERT_NE(g.GetTree(0), nullptr);
    // The tree holds the rows to keep, counted from 0: a2 and b2 stand at 1 and 3.
    EXPECT_EQ(g.GetTree(0)->Rows, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(g.GetTree(2), nullptr); // the HD file goes whole
    g.Delete();
    EXPECT_EQ(ReadFile(Data("HC/2008.DAT")), a2 + b2);
    EXPECT_EQ(ReadFile(Data("HC/2012.DAT")), c1);
    EXPECT_EQ(Inode(Data("HC/2012.DAT")), untouched);
    EXPECT_FALSE(fs::exists(Data("HD/2010/1231.DAT")));
    EXPECT_TRUE(fs::exists(Data("HD/2011/0101.DAT")));
    EXPECT_FALSE(fs::exists(Data("HC/2008.DAT.sort")));
}

// Two rules act on the SK file: records created up to the end of 2010 go, and of several records
// for one horse just one stays. The winners are written before the losers, so a rule of "the last
// one wins" would fail here.
TEST_F(DataDelete, UmaKeepsTheNewestOffspringRecordAndRebuildsTheHorseIndexes)
{
    // One horse twice in the 2008 file: created 2011 and (newer) 2012; another created 2009.
    const std::string older = Dated(MakeSanku("2008100001", "2008"), 13, "20110301");
    const std::string newer = Dated(MakeSanku("2008100001", "2008"), 13, "20120301");
    const std::string old = Dated(MakeSanku("2008100002", "2008"), 13, "20090101");
    // The same creation date: the later sale start decides.
    const std::string saleA = Dated(Dated(MakeSanku("2008100003", "2008"), 13, "20110101"), 4665, "20110505");
    const std::string saleB = Dated(Dated(MakeSanku("2008100003", "2008"), 13, "20110101"), 4665, "20110606");
    WriteFile(GetSKDatPath("2008"), newer + old + older + saleB + saleA);
    const std::string umKept = MakeUM("2008100001", "1990000001", '1', "20110101");
    WriteFile(GetUMDatPath(), MakeUM("2005100009", "1990000001", '1', "20101231") + umKept);
    WriteFile(GetNUDatPath(), MakeNU("2005200009", "1990000002", '1', "20100101"));

    TJVDataDeleteUma g;
    g.SetRunHooks(h.hooks);
    g.Prepare(2010);
    EXPECT_EQ(Names(g), (std::vector<std::string>{"SK:SK1/2008.DAT", "UM:UM1/UM.DAT", "NU:NU1/NU.DAT"}));
    // From SK go the record of 2009, the older duplicate and the one with the earlier sale; UM and
    // NU lose one record each.
    EXPECT_EQ(g.TotalSize, 3 * 4694 + 1609 + 1492);
    g.Delete();
    EXPECT_EQ(ReadFile(GetSKDatPath("2008")), newer + saleB);
    EXPECT_EQ(ReadFile(GetUMDatPath()), umKept);
    // Its only record was of 2010, so the file is removed instead of being left empty.
    EXPECT_FALSE(fs::exists(GetNUDatPath()));

    TMakeIndex mi(&rs);
    EXPECT_EQ(mi.RebuildAfterDelete(h.hooks, TSortView{}, false, true), 0);
    // The surviving horse was at row 1 before the deletion; row 0 shows that the index was rebuilt
    // from the compacted file.
    EXPECT_EQ(rs.FindUM("2008100001"), 0);
    EXPECT_EQ(rs.FindUM("2005100009"), -1);
    EXPECT_EQ(rs.FindSK("2008100003"), 1);
    EXPECT_EQ(rs.FindSK("2008100002"), -1);
    EXPECT_EQ(ReadFile(GetNUIdxPath()), "");
}

// The rows to keep are chosen in Prepare. If the file grows before Delete, that choice knows
// nothing of the added race, and compacting by it would lose the record. The file therefore stays
// as it is and the failure is logged with its path.
TEST_F(DataDelete, AFileChangedAfterTheCheckIsLeftWholeAndReported)
{
    const std::string oldRace = MakeRA("200901010101"), newRace = MakeRA("201201010101");
    WriteFile(GetRADatPath(), oldRace + newRace);
    TJVDataDeleteSeiseki g;
    g.SetRunHooks(h.hooks);
    g.Prepare(2010);
    EXPECT_EQ(g.TotalSize, 1272);
    const std::string changed = oldRace + newRace + MakeRA("201301010101");
    WriteFile(GetRADatPath(), changed);
    g.Delete();
    EXPECT_EQ(ReadFile(GetRADatPath()), changed);
    EXPECT_TRUE(h.Logged("削除失敗\t" + GetRADatPath()));
}

TEST_F(DataDelete, LargeUnsortedFilesCompactThroughSingleRecordReads)
{
    // Above the memory budget and out of key order: records are fetched one by one.
    const auto budget = SortMemoryBudget();
    // Five records of 1272 bytes make 6360, well over this budget of 2000 bytes.
    SetSortMemoryBudget(2000);
    std::string ra;
    for (const char* k : {"201203030101", "200901010101", "201101010101", "201001010101", "201102020101"})
        ra += MakeRA(k);
    WriteFile(GetRADatPath(), ra);
    TJVDataDeleteSeiseki g;
    g.Prepare(2010);
    ASSERT_NE(g.GetTree(0), nullptr);
    // In key order the kept rows are 2, 4 and 0, so the file cannot be copied in one forward pass.
    EXPECT_FALSE(g.GetTree(0)->Ascending);
    g.Delete();
    SetSortMemoryBudget(budget);
    EXPECT_EQ(ReadFile(GetRADatPath()), MakeRA("201101010101") + MakeRA("201102020101") + MakeRA("201203030101"));
}

// The first lookup returns 1, for no time stored yet, but already yields the index and position
// that the write needs. After the write the same lookup returns 2 and fills in the time.
TEST_F(DataDelete, ReadLayerHoldsTheStandardTimesAndClosesThemWithTheIndexes)
{
    std::string time;
    int position = -1, index = -1;
    EXPECT_EQ(rs.FindKijunTime("201101010601", time, position, index), 1);
    ASSERT_EQ(index, 0);
    // The record is a leading 1, the twelve-character race key, four digits of time and a line
    // end, 19 bytes in all.
    EXPECT_EQ(rs.WriteKijunTime("1201101010601" + std::string("1345\r\n"), index, position, 1), 0);
    EXPECT_EQ(rs.FindKijunTime("201101010601", time, position, index), 2);
    EXPECT_EQ(time, "1345");
    std::string text;
    rs.FormatTimeIndex("201101010601", "1357", 1, 0, text);
    // 1357 is 12 above the stored 1345, and the expected text is 12 below 100, padded to three
    // characters.
    EXPECT_EQ(text, " 88");
    // Comparing addresses shows that both accessors hand out the same list and not a copy.
    EXPECT_EQ(&rs.KijunTimeStore().KijunTimeFiles(), &rs.KijunTimeFiles());
    ASSERT_EQ(rs.KijunTimeFiles().size(), 1u);

    EXPECT_EQ(rs.CloseIndexFiles(), 0);
    EXPECT_TRUE(rs.KijunTimeFiles().empty());
    EXPECT_TRUE(rs.TempKijunTimeFiles().empty());
    EXPECT_EQ(ReadFile(GetKijunTimeDatPath("2011")), "1201101010601" + std::string("1345\r\n"));
    // The fixture's destructor closes the indexes again, so they are reopened to leave the state
    // it expects.
    rs.OpenIndexFiles();
}
