/*
 * Checks the index files that lead from a record's key to its row in a data file. Most tests feed
 * records to TReadStructure through its SetIndex methods, then compare search results, entry bytes
 * and row counters, often after a flush or restart has brought the changes to disk. SetIndex
 * answers 1 for a new key, 2 for a known one, 0 for a withdrawn record and -900 for a refused key.
 * The last two tests work on TIndexFile alone and repeat each change on a plain vector, which
 * tells what the index must hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

// Two races of the same day and place that differ in the last digit, so their entries are
// neighbours and Race1 sorts first.
const std::string Race1 = "202405050511";
const std::string Race2 = "202405050512";

} // namespace

TEST(IndexMaintenance, EveryEntryAndCounterHasItsBytes)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexRA(MakeRA(Race1)), 1);
    EXPECT_EQ(rs.SetIndexHR(TRecordBuilder("HR").Race(Race1).Str()), 1);
    EXPECT_EQ(rs.SetIndexHN(TRecordBuilder("HN").Set(RecHN::BreedingNum, "1234567890").Str()), 1);
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2019104321", "1100012345")), 1);
    EXPECT_EQ(rs.SetIndexNU(MakeNU("2019300001", "1100054321")), 1);
    EXPECT_EQ(rs.SetIndexSK(MakeSK("2019104321", "2019")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "07", "2019104321")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "07", "2019104321")), 1);
    // The entries must reach the files before their bytes can be compared.
    fx.Restart();

    struct Case
    {
        std::string path;
        std::string bytes;
    };
    // Each entry ends in an eight-digit row and a line break. SE and SD entries also carry three
    // digits that name the data file: "201" from the pedigree number 2019104321 for SE, "202" from
    // the race year 2024 for SD. A counter line holds the same digits, or the four-digit year for
    // SK, and the next free row, which is 1 after one record.
    const Case cases[] = {
        {GetRAIdxPath(), "202405050511"
                         "00000000"
                         "\r\n"},
        {GetHRIdxPath(), "202405050511"
                         "00000000"
                         "\r\n"},
        {GetHNIdxPath(), "1234567890"
                         "00000000"
                         "\r\n"},
        {GetUMIdxPath(), "2019104321"
                         "00000000"
                         "\r\n"},
        {GetUM2IdxPath(), "1100012345"
                          "2019104321"
                          "00000000"
                          "\r\n"},
        {GetNUIdxPath(), "2019300001"
                         "00000000"
                         "\r\n"},
        {GetNU2IdxPath(), "1100054321"
                          "2019300001"
                          "00000000"
                          "\r\n"},
        {GetSKIdxPath(), "2019104321"
                         "2019"
                         "00000000"
                         "\r\n"},
        {GetSEIdxPath(), "2019104321"
                         "20240505"
                         "05"
                         "11"
                         "07"
                         "201"
                         "00000000"
                         "\r\n"},
        {GetSDIdxPath(), "20240505"
                         "05"
                         "11"
                         "07"
                         "2019104321"
                         "202"
                         "00000000"
                         "\r\n"},
        {GetSEMaxRowIdxPath(), "201"
                               "00000001"
                               "\r\n"},
        {GetSDMaxRowIdxPath(), "202"
                               "00000001"
                               "\r\n"},
        {GetSKMaxRowIdxPath(), "2019"
                               "00000001"
                               "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TStoreFixture::ReadFile(c.path), c.bytes) << c.path;
    // 10 + 8 + 2 + 2 + 2 + 3 + 8 + 2 = 37 bytes. The SD entry has the same fields in another
    // order.
    EXPECT_EQ(TStoreFixture::ReadFile(GetSEIdxPath()).size(), 37u);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSDIdxPath()).size(), 37u);
}

TEST(IndexMaintenance, KnownAndWithdrawnKeys)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexRA(MakeRA(Race2)), 1);
    EXPECT_EQ(rs.SetIndexRA(MakeRA(Race1)), 1);
    // Another data kubun and date do not make a new race: the key alone decides, and the count
    // stays at 2.
    EXPECT_EQ(rs.SetIndexRA(MakeRA(Race1, '2', "20240601")), 2);
    EXPECT_EQ(rs.fsRAIdx.Count(), 2);
    // The second race got row 1 but stands first.
    EXPECT_EQ(rs.FindRA(Race1), 1);
    EXPECT_EQ(rs.FindRA(Race2), 0);
    // Flushed here so that the file already holds both races. The second flush below then shows
    // whether the withdrawn records changed anything.
    rs.FlushIndexFiles();
    const std::string before = TStoreFixture::ReadFile(GetRAIdxPath());
    // Data kubun '0' marks a withdrawn record. It neither removes the known race nor adds the
    // unknown one.
    EXPECT_EQ(rs.SetIndexRA(MakeRA(Race1, '0')), 0);
    EXPECT_EQ(rs.SetIndexRA(MakeRA("202406010101", '0')), 0);
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2019104321", "1100012345", '0')), 0);
    rs.FlushIndexFiles();
    EXPECT_EQ(TStoreFixture::ReadFile(GetRAIdxPath()), before);
    EXPECT_EQ(rs.fsUMIdx.Count(), 0);
    // Letters pass the data kubun test, "A" included.
    EXPECT_EQ(rs.SetIndexRA(MakeRA("202406010101", 'A')), 1);
}

TEST(IndexMaintenance, KnownHorseWithNewDamGetsSiblingEntry)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2018100001", "1100000001")), 1);
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2019104321", "1100012345")), 1);
    // The horse keeps its single UM entry with row 1, while UM2, whose key is dam plus horse, gets
    // an additional entry for the new dam. The old dam's entry stays, so two horses end up with
    // three UM2 entries. Giving the same dam again adds nothing.
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2019104321", "1100099999")), 2);
    EXPECT_EQ(rs.SetIndexUM(MakeUM("2019104321", "1100099999")), 2);
    EXPECT_EQ(rs.fsUMIdx.Count(), 2);
    ASSERT_EQ(rs.fsUM2Idx.Count(), 3);
    std::string e;
    rs.fsUM2Idx.ReadEntry(1, e);
    EXPECT_EQ(e, "1100012345"
                 "2019104321"
                 "00000001"
                 "\r\n");
    rs.fsUM2Idx.ReadEntry(2, e);
    EXPECT_EQ(e, "1100099999"
                 "2019104321"
                 "00000001"
                 "\r\n");
    // Locate answers -1 when an entry has exactly this key. With the dam's number alone nothing
    // matches exactly, and it answers the position where that dam's entries begin.
    EXPECT_EQ(rs.LocateUMKyodai("1100099999"
                                "2019104321"),
              -1);
    EXPECT_EQ(rs.LocateUMKyodai("1100099999"), 2);

    // The local twin.
    EXPECT_EQ(rs.SetIndexNU(MakeNU("2019300001", "1100000001")), 1);
    EXPECT_EQ(rs.SetIndexNU(MakeNU("2019300001", "1100000002")), 2);
    EXPECT_EQ(rs.fsNU2Idx.Count(), 2);
    EXPECT_EQ(rs.FindNU("2019300001"), 0);
}

TEST(IndexMaintenance, RunnerDeliveredAgainWithHorseNumber)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "00", "2019104321")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race2, "03", "2019104321")), 1);
    // The horse number was still "00" at the first delivery. The entry is found by pedigree number
    // and race and rewritten in place, so row 0 is kept and no second entry for the same runner
    // appears.
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "05", "2019104321")), 2);
    std::string e;
    rs.fsSEIdx.ReadEntry(0, e);
    EXPECT_EQ(e, "2019104321"
                 "20240505"
                 "05"
                 "11"
                 "05"
                 "201"
                 "00000000"
                 "\r\n");
    EXPECT_EQ(rs.FindSE("2019104321" + Race1 + "05"), 0);
    // The horse number in the search key does not have to match: "00" still finds the entry that
    // now says "05", and "01" finds the one that says "03". It has to be present, though, since
    // the key without it finds nothing.
    EXPECT_EQ(rs.FindSE("2019104321" + Race1 + "00"), 0);
    EXPECT_EQ(rs.FindSE("2019104321" + Race2 + "01"), 1);
    EXPECT_EQ(rs.FindSE("2019104321" + Race1), -1);

    // SD: the same pedigree number with a new horse number rewrites in place.
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "00", "2019104321")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "05", "2019104321")), 2);
    EXPECT_EQ(rs.fsSDIdx.Count(), 1);
    rs.fsSDIdx.ReadEntry(0, e);
    EXPECT_EQ(e, Race1 + "05"
                         "2019104321"
                         "202"
                         "00000000"
                         "\r\n");
    EXPECT_EQ(rs.FindSDRunner(Race1), 0);
}

TEST(IndexMaintenance, RunnersWithoutPedigreeStandInArrivalOrder)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race2, "01", "2019100001")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "09", "2019100002")), 1);
    // A pedigree number of zeros says nothing about the horse, so such runners are told apart by
    // horse number: "04" and "02" become two entries, and the second "02" is recognised as known.
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "04", "0000000000")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "02", "0000000000")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "01", "2019100003")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "02", "0000000000")), 2);
    std::vector<std::string> keys;
    std::string e;
    // The first 24 characters are race, horse number and pedigree number; the three file digits
    // after them are skipped, and the eight from 27 on are the row. ReadEntry ends the loop by
    // failing past the last entry.
    for (std::int64_t n = 0; rs.fsSDIdx.ReadEntry(n, e); ++n)
        keys.push_back(e.substr(0, 24) + e.substr(27, 8));
    // Races are sorted, so Race2 stands last although it came first and has row 0. Within a race
    // the order is that of arrival, 09, 04, 02, 01, so a binary search by horse number inside a
    // race would go wrong.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        Race1 + "09"
                                "2019100002"
                                "00000001",
                        Race1 + "04"
                                "0000000000"
                                "00000002",
                        Race1 + "02"
                                "0000000000"
                                "00000003",
                        Race1 + "01"
                                "2019100003"
                                "00000004",
                        Race2 + "01"
                                "2019100001"
                                "00000000",
                    }));
    // FindSDRunner finds the runner last given, by horse number when it has no pedigree.
    rs.SetIndexSD(MakeSE(Race1, "02", "0000000000"));
    EXPECT_EQ(rs.FindSDRunner(Race1), 3);
    // An SE record also sets the runner that FindSDRunner looks for. Number "04" has row 2 in the
    // SD index; "07", given next, was not entered there, so the search fails.
    rs.SetIndexSE(MakeSE(Race1, "04", "0000000000"));
    EXPECT_EQ(rs.FindSDRunner(Race1), 2);
    rs.SetIndexSE(MakeSE(Race1, "07", "0000000000"));
    EXPECT_EQ(rs.FindSDRunner(Race1), -1);
}

TEST(IndexMaintenance, RaceWhoseFirstEntryEqualsTheSearchKey)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexSD(MakeSE("202405050501", "01", "2019100009")), 1);
    // Horse number "00" and a pedigree number of zeros give the lowest key the race can have, the
    // same as the key used to look for the start of the race. Locate then reports an exact hit
    // with -1 instead of a position, and the insertion must cope with that.
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "00", "0000000000")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "03", "2019100001")), 1);
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race2, "01", "2019100002")), 1);
    // The runner "00" without pedigree number is found, not added again.
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "00", "0000000000")), 2);
    EXPECT_EQ(rs.FindSDRunner(Race1), 1);
    EXPECT_EQ(rs.LocateSD(Race1 + "000000000000"), -1);
    // A new runner goes after the race's last entry, not before the end of the file.
    EXPECT_EQ(rs.SetIndexSD(MakeSE(Race1, "05", "2019100005")), 1);
    std::string e;
    // The order is now race 0501, then "00", "03" and "05" of Race1, then Race2. The new runner
    // stands at position 3 but has row 4, being the fifth record.
    rs.fsSDIdx.ReadEntry(3, e);
    EXPECT_EQ(e.substr(0, 24), Race1 + "05"
                                       "2019100005");
    EXPECT_EQ(rs.FindSDRunner(Race1), 4);
}

TEST(IndexMaintenance, SplitRowsComeFromTheCounters)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    // SE goes by the pedigree number, SD by the race year, each with its own counter.
    EXPECT_EQ(rs.SetIndexSE(MakeSE("201505050511", "01", "2011100001")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE("201505050511", "02", "2011100002")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE("201505050511", "03", "2009100002")), 1);
    // The pedigree numbers choose the counters, not the race year 2015: two horses of 2011 count
    // in "201" and the one of 2009 in "200". Each line is the three digits followed by the next
    // free row.
    EXPECT_EQ(rs.SEMaxRowList.Lines(), (std::vector<std::string>{"20000000001", "20100000002"}));
    EXPECT_EQ(rs.FindSE("2011100002"
                        "201505050511"
                        "02"),
              1);
    EXPECT_EQ(rs.FindSE("2009100002"
                        "201505050511"
                        "03"),
              0);
    EXPECT_EQ(rs.SetIndexSK1(MakeSanku("2019104321", "2019")), 1);
    EXPECT_EQ(rs.SetIndexSK1(MakeSanku("2019104321", "2019")), 2);
    EXPECT_EQ(rs.SetIndexSK1(MakeSanku("2019104322", "2019")), 1);
    // The repeated record returned 2 and took no row, so two different horses leave the counter at
    // 2.
    EXPECT_EQ(rs.SKMaxRowList.Lines(), std::vector<std::string>{"201900000002"});
    EXPECT_EQ(rs.FindSK("2019104322"), 1);
    EXPECT_EQ(rs.GetDataFileName(MakeSE("201505050511", "01", "2011100001"), 1), GetSDDatPath("201"));
}

TEST(IndexMaintenance, CounterBehindItsFileIsCorrected)
{
    TStoreFixture fx;
    // The same record serves for all five appends, since the correction depends on how many
    // records a file holds.
    const std::string se = MakeSE(Race1, "01", "2019100001");
    // Three records in SE/201.DAT and a counter that says one; SE/199.DAT without a
    // line holds two; SE/202.DAT is a reset file with a partial record only.
    for (int i = 0; i < 3; ++i)
        TStoreFixture::AppendRecord(GetSEDatPath("201"), se);
    for (int i = 0; i < 2; ++i)
        TStoreFixture::AppendRecord(GetSEDatPath("199"), se);
    TStoreFixture::WriteFile(GetSEDatPath("202"), " \r\n");
    // The line for 201 is too low, 199 has none, 202 says zero, and the number of 203 cannot be
    // read.
    TStoreFixture::WriteFile(GetSEMaxRowIdxPath(), "20100000001\r\n20200000000\r\n203xxxxxxxx\r\n");
    // Has to come after the files are written, so that the structure starts from them. The
    // reference below is taken only then.
    fx.Reload();
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "01", "2019100001")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "02", "2019100002")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "03", "1999100002")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "04", "2029100002")), 1);
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "05", "2039100002")), 1);
    // Three records are already in 201, so the new ones get rows 3 and 4. Trusting the counter
    // would have given row 1, which belongs to an existing record. File 199 holds two and
    // continues at 2. The partial record in 202 does not count, and 203 has no file, so both start
    // at 0.
    EXPECT_EQ(rs.FindSE("2019100001" + Race1 + "01"), 3);
    EXPECT_EQ(rs.FindSE("2019100002" + Race1 + "02"), 4);
    EXPECT_EQ(rs.FindSE("1999100002" + Race1 + "03"), 2);
    EXPECT_EQ(rs.FindSE("2029100002" + Race1 + "04"), 0);
    EXPECT_EQ(rs.FindSE("2039100002" + Race1 + "05"), 0);
    EXPECT_EQ(rs.SEMaxRowList.Lines(),
              (std::vector<std::string>{"19900000003", "20100000005", "20200000001", "20300000001"}));
    EXPECT_TRUE(fx.LogContains("row counter of 201 corrected"));
    EXPECT_TRUE(fx.LogContains("row counter of 199 missing"));
}

TEST(IndexMaintenance, KeysThatWouldBecomeBadPathsAreRefused)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    // The leading characters of these keys become part of a file name: "../" here, "2/." for the
    // race year below. "20x9" holds no path characters but is refused too, because it is not a
    // number.
    EXPECT_EQ(rs.SetIndexSE(MakeSE(Race1, "01", "../1000000")), -900);
    EXPECT_EQ(rs.SetIndexSD(MakeSE("2/.405050511", "01", "2019100001")), -900);
    EXPECT_EQ(rs.SetIndexSK(MakeSK("2019104321", "20x9")), -900);
    EXPECT_EQ(rs.fsSEIdx.Count(), 0);
    EXPECT_EQ(rs.fsSDIdx.Count(), 0);
    EXPECT_EQ(rs.fsSKIdx.Count(), 0);
    // A refused key must not leave a counter line behind either, or a later flush would write it.
    EXPECT_TRUE(rs.SEMaxRowList.Lines().empty());
    EXPECT_TRUE(fx.LogContains("FormMain - SetIndexSE"));
    EXPECT_TRUE(fx.LogContains("FormMain - SetIndexSD"));
    EXPECT_TRUE(fx.LogContains("FormMain - SetIndexSK"));
    EXPECT_EQ(rs.OpenSE("../x"), -902);
    // Digits alone are not enough: the year also has to have the right length.
    EXPECT_EQ(rs.OpenHC("20190"), -902);
    EXPECT_EQ(rs.GetDataFileName(MakeSE(Race1, "01", "..x0000000"), 0), "");
}

TEST(IndexMaintenance, RestartAnswersEverySearchTheSame)
{
    TStoreFixture fx;
    std::mt19937 gen(7);
    std::set<std::string> keys;
    std::vector<std::string> arrival;
    // Enough keys to split the image's blocks several times.
    while (keys.size() < 12000) {
        char key[13];
        // Four, four, two and two digits make the 12 characters of a race key, and the array has
        // one more for the terminating zero. The seed is fixed, so a failure can be repeated.
        std::snprintf(key, sizeof key, "%04d%04d%02d%02d", 2000 + int(gen() % 25), 101 + int(gen() % 1200),
                      1 + int(gen() % 30), 1 + int(gen() % 12));
        const bool isNew = keys.insert(key).second;
        if (isNew) arrival.push_back(key);
        // The generator may repeat a key. A repeated one must be answered with 2 and take no row,
        // otherwise the arrival numbers compared below would shift.
        ASSERT_EQ(fx.Rs->SetIndexRA(MakeRA(key)), isNew ? 1 : 2);
    }
    std::vector<std::string> probes(arrival.begin(), arrival.begin() + 200);
    for (int i = 0; i < 200; ++i)
        probes.push_back(std::to_string(2000 + i % 26) + "0101" + "0" + std::to_string(i % 10) + "99");
    // A date without place and race number tests a search key shorter than the stored keys.
    probes.push_back("20100505");

    auto answers = [&](TReadStructure& rs) {
        std::vector<std::int64_t> out;
        for (const std::string& p : probes) {
            out.push_back(rs.FindRA(p));
            out.push_back(rs.LocateRA(p));
        }
        return out;
    };
    std::vector<std::int64_t> before = answers(*fx.Rs);
    fx.Restart();
    // The first answers come from the structure that took the changes, the second from what was
    // read back from disk.
    EXPECT_EQ(answers(*fx.Rs), before);

    // The file is sorted, every row is its arrival number, and Locate is the lower bound.
    std::string idx = TStoreFixture::ReadFile(GetRAIdxPath());
    // 12 characters of key, 8 of row and 2 of line break are 22 bytes.
    ASSERT_EQ(idx.size(), keys.size() * 22);
    std::vector<std::string> sorted(keys.begin(), keys.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(idx.substr(i * 22, 12), sorted[i]);
        std::size_t row = std::stoul(idx.substr(i * 22 + 12, 8));
        ASSERT_EQ(arrival[row], sorted[i]);
    }
    for (const std::string& p : probes) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), p);
        bool hit = it != sorted.end() && *it == p;
        // An exact hit is answered with -1, a miss with the position of the first larger key.
        EXPECT_EQ(fx.Rs->LocateRA(p), hit ? -1 : it - sorted.begin()) << p;
    }
}

// Searches read a mapping of the index file: it must show what every rewrite wrote,
// and an empty file must read as no entries.
TEST(IndexMaintenance, TheMappedIndexFollowsEveryRewrite)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.fsRAIdx.Count(), 0);
    EXPECT_EQ(rs.fsRAIdx.Entry(0), nullptr);
    EXPECT_LT(rs.FindRA(Race1), 0);
    for (const std::string& race : {Race1, Race2}) {
        ASSERT_EQ(rs.SetIndexRA(MakeRA(race)), 1);
        ASSERT_EQ(rs.FlushIndexFiles(), 0);
        // The flush comes first, so that the file holds the entry before the image is dropped. The
        // second round then repeats this with a file that has already been read, and an outdated
        // mapping would lack Race2.
        rs.fsRAIdx.DiscardImage(); // reads go to the file again
        ASSERT_FALSE(rs.fsRAIdx.HasImage());
    }
    EXPECT_EQ(rs.fsRAIdx.Count(), 2);
    EXPECT_EQ(rs.FindRA(Race1), 0);
    EXPECT_EQ(rs.FindRA(Race2), 1);
    EXPECT_EQ(rs.fsRAIdx.Entry(2), nullptr);
}

// The image of a changed index reads the file's mapping until a block is changed; the
// entries seen meanwhile and the bytes written back must be those of changing a plain
// list entry by entry, across blocks, splits and rewrites of unchanged blocks.
TEST(IndexMaintenance, AnImageOverTheMappingWritesTheBytesOfEntryByEntryChanges)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/X/X.IDX";
    // One tag character, five digits and a line break are exactly the 8 bytes given to TIndexFile.
    // The tag shows in a failure message which step wrote the entry.
    auto entry = [](int key, char tag) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%05d\r\n", tag, key);
        return std::string(text, 8);
    };
    std::vector<std::string> model;
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        model.push_back(entry(i * 2, 'k'));
        bytes += model.back();
    }
    TStoreFixture::WriteFile(path, bytes);
    TIndexFile idx(8);
    idx.Open(path);
    // The count is asserted first, so the loop asks for entries that should exist. A failed ASSERT
    // leaves this lambda but not the test.
    auto same = [&](const char* when) {
        ASSERT_EQ(idx.Count(), static_cast<std::int64_t>(model.size())) << when;
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(std::string(idx.Entry(static_cast<std::int64_t>(i)), 8), model[i]) << when << " entry " << i;
        EXPECT_EQ(idx.Entry(static_cast<std::int64_t>(model.size())), nullptr) << when;
    };
    // Index and model get the same change at the same position. Positions are not derived from the
    // keys, so the entries need not be sorted.
    auto insert = [&](std::size_t pos, const std::string& e) {
        idx.Insert(static_cast<std::int64_t>(pos), e);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), e);
    };
    auto overwrite = [&](std::size_t pos, const std::string& e) {
        idx.Overwrite(static_cast<std::int64_t>(pos), e);
        model[pos] = e;
    };
    auto written = [&] {
        std::string all;
        for (const std::string& e : model)
            all += e;
        return all;
    };

    insert(0, entry(0, 'a'));          // the first block
    insert(model.size(), entry(1, 'z')); // the end
    overwrite(4500, entry(9000, 'o'));  // a block nothing is inserted into
    // The insertions run from position 1500 to 3999, each right behind the one before.
    for (int i = 0; i < 2500; ++i)     // enough into one block to split it twice
        insert(1500 + static_cast<std::size_t>(i), entry(i, 'n'));
    same("before the flush");
    EXPECT_EQ(TStoreFixture::ReadFile(path), bytes) << "nothing reaches the file before the flush";
    idx.Flush();
    EXPECT_EQ(TStoreFixture::ReadFile(path), written());
    same("after the flush");

    // Changes after a rewrite read and copy the new file.
    insert(3, entry(3, 'b'));
    overwrite(model.size() - 1, entry(2, 'z'));
    same("after the second change");
    idx.Close();
    EXPECT_EQ(TStoreFixture::ReadFile(path), written()) << "the close writes the image back";
}

// Changes scattered over the whole index keep most blocks in the mapping with a few
// entries beside them, while changes packed into a few blocks copy those out: either
// way every entry read and every byte written must be those of a plain list.
TEST(IndexMaintenance, ScatteredAndPackedChangesReadAndWriteLikeAPlainList)
{
    // One mix of file size and changes; together they cover blocks that are hardly touched, blocks
    // that are heavily changed and a file without entries.
    struct TCase
    {
        const char* Name;
        int FileEntries;
        int Changes;
        int Spread;      // the changes fall among the first Spread entries
        bool Overwrites; // besides insertions
    };
    const TCase cases[] = {
        {"scattered", 20000, 600, 20000, true},
        {"packed", 5000, 1500, 2500, true},
        {"packed insertions only", 5000, 1500, 2500, false},
        {"before a long unchanged run", 40000, 300, 3000, true},
        {"into an empty file", 0, 700, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempProgramFolder folder;
        const std::string path = folder / "Data/X/X.IDX";
        auto entry = [](int key, char tag) {
            char text[16];
            // The remainder keeps the number at five digits, and so the entry at 8 bytes.
            std::snprintf(text, sizeof text, "%c%05d\r\n", tag, key % 100000);
            return std::string(text, 8);
        };
        std::vector<std::string> model;
        std::string bytes;
        for (int i = 0; i < c.FileEntries; ++i) {
            model.push_back(entry(i, 'k'));
            bytes += model.back();
        }
        TStoreFixture::WriteFile(path, bytes);
        TIndexFile idx(8);
        idx.Open(path);
        std::mt19937 random(7);
        auto change = [&](int round) {
            for (int i = 0; i < c.Changes; ++i) {
                // The limit is taken anew for each change because the list grows. The position may
                // equal the limit, so an insertion can also go behind the last entry. With an
                // empty list it is 0, and the remainder by limit + 1 = 1 is still defined.
                const std::size_t limit = std::min<std::size_t>(model.size(), static_cast<std::size_t>(c.Spread));
                const std::size_t pos = random() % (limit + 1);
                // A position behind the last entry can be inserted at but not overwritten, so it
                // falls through to the insertion.
                if (c.Overwrites && random() % 4 == 0 && pos < model.size()) {
                    model[pos] = entry(i, static_cast<char>('o' + round));
                    idx.Overwrite(static_cast<std::int64_t>(pos), model[pos]);
                } else {
                    // Often right beside the last insertion, which may itself be new.
                    const std::string e = entry(i, static_cast<char>('a' + round));
                    model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), e);
                    idx.Insert(static_cast<std::int64_t>(pos), e);
                    if (c.Overwrites && random() % 2 == 0) {
                        // After an insertion at the end there is no next entry, and the one just
                        // inserted is overwritten instead.
                        const std::size_t next = std::min(pos + 1, model.size() - 1);
                        model[next] = entry(i, static_cast<char>('x' + round));
                        idx.Overwrite(static_cast<std::int64_t>(next), model[next]);
                    }
                }
            }
        };
        auto same = [&](const char* when) {
            ASSERT_EQ(idx.Count(), static_cast<std::int64_t>(model.size())) << when;
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(std::string(idx.Entry(static_cast<std::int64_t>(i)), 8), model[i]) << when << " entry " << i;
        };
        auto written = [&] {
            std::string all;
            for (const std::string& e : model)
                all += e;
            return all;
        };
        // The second round starts from the file written by the first, so it also checks that a
        // flush leaves the index ready for further changes.
        for (int round = 0; round < 2; ++round) {
            change(round);
            same("before the flush");
            idx.Flush();
            EXPECT_EQ(TStoreFixture::ReadFile(path), written()) << "round " << round;
            same("after the flush");
        }
    }
}
