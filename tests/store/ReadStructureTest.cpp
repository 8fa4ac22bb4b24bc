/*
 * Pins down how the store finds and reads records: the binary search, the sorted index files, the
 * data files searched in place, and the choice of a data file for a record. Records are built in
 * memory, written to the fixture's folder, indexed where their kind has an index, then looked up
 * and compared byte for byte. Opening, reading and lookup calls give 0 for success and -902 for a
 * file or record not found, while FindRA, FindUM and the Locate calls give a position or -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "store/DataFileNames.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

// The midpoint of lo and hi is rounded to the even neighbour when it falls on a half, unlike
// integer division. With 5 items and key 45, lo 0 and hi 4 probe 2 (30, too low); lo 3 and hi 4
// probe 4 (50, too high); lo 3 and hi 3 probe 3 (40, too low). That leaves lo at 4, the position
// returned.
TEST(ReadStructure, BinarySearchProbesTheEvenMidpoint)
{
    struct Case
    {
        std::int64_t count;
        int key;
        // Rows in the order they are read, so a changed rounding rule fails even if the result
        // stays right.
        std::vector<std::int64_t> probes;
        bool found;
        // The row of the match, or the row where the key would be inserted: among 10 and 20, key
        // 15 gives 1.
        std::int64_t pos;
    };
    // Items are 10, 20, 30, ...; the key is compared with them.
    const Case cases[] = {
        {0, 5, {}, false, 0},         {2, 15, {0, 1}, false, 1}, // lo 0, hi 1 probes 0
        {3, 35, {1, 2}, false, 3},                               // lo 2, hi 2 after the first probe
        {4, 5, {2, 0}, false, 0},                                // (0 + 3) / 2 = 1.5 rounds to 2
        {4, 40, {2, 3}, true, 3},                                // lo 3, hi 3
        {5, 45, {2, 4, 3}, false, 4},                            // (3 + 4) / 2 = 3.5 rounds to 4
        {6, 25, {2, 0, 1}, false, 2},                            // (0 + 1) / 2 = 0.5 rounds to 0
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> probes;
        int yields = 0;
        TRunHooks hooks;
        hooks.yield = [&] { ++yields; };
        // Static because the search still uses the pointer after the reading lambda has returned.
        // A char is enough, as the largest item is 60.
        static char item;
        TProbeResult r = BinarySearch(
            c.count, &hooks,
            [&](std::int64_t n) {
                probes.push_back(n);
                item = static_cast<char>((n + 1) * 10);
                return &item;
            },
            [&](const char* it) { return *it < c.key ? -1 : (*it > c.key ? 1 : 0); });
        EXPECT_EQ(probes, c.probes) << c.count << " " << c.key;
        // One yield belongs to each probe, so a search among no items never yields.
        EXPECT_EQ(yields, static_cast<int>(c.probes.size()));
        EXPECT_EQ(r.Found, c.found);
        EXPECT_EQ(r.Pos, c.pos);
    }
}

// FindRA wants a whole key and gives its row, or -1 when it is absent. LocateRA answers the
// opposite question: the row where an absent key would go, or -1 when the key is already there. On
// an empty index the first therefore gives -1 and the second 0.
TEST(ReadStructure, EmptyIndexAndLowerBounds)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    EXPECT_EQ(rs.FindRA("202405050511"), -1);
    EXPECT_EQ(rs.LocateRA("202405050511"), 0);
    EXPECT_EQ(rs.FindUM("2019104321"), -1);
    EXPECT_EQ(rs.LocateSD("202405050511000000000000"), 0);
    // The keys arrive out of order to show that SetIndexRA puts each one in its sorted place.
    for (const char* key : {"202405040101", "202405050601", "202405050511", "202405050101", "202405060101"})
        rs.SetIndexRA(MakeRA(key));
    // Sorted: 0504 01 01, 0505 01 01, 0505 05 11, 0505 06 01, 0506 01 01.
    EXPECT_EQ(rs.LocateRA("20240505"), 1);
    // A bare date sorts before the races of that date, so it gives the row of the first of them. A
    // date after all five entries gives 5, one past the last row.
    EXPECT_EQ(rs.LocateRA("20240506"), 4);
    EXPECT_EQ(rs.LocateRA("20240101"), 0);
    EXPECT_EQ(rs.LocateRA("20241231"), 5);
    EXPECT_EQ(rs.LocateRA("202405050511"), -1);
    EXPECT_EQ(rs.FindRA("202405050511"), 2);
    // A key one digit short or one digit too long does not match, although the digits they share
    // agree.
    EXPECT_EQ(rs.FindRA("20240505051"), -1);
    EXPECT_EQ(rs.FindRA("2024050505110"), -1);
    // A partial trailing entry is not an entry.
    rs.CloseRAIndex();
    std::string idx = TStoreFixture::ReadFile(GetRAIdxPath());
    // Eight bytes are less than an entry, so the count stays 5. Locating that same text gives 5
    // and not -1, which shows that the fragment is not compared either.
    TStoreFixture::WriteFile(GetRAIdxPath(), idx + "20240507");
    rs.OpenRAIndex();
    EXPECT_EQ(rs.fsRAIdx.Count(), 5);
    EXPECT_EQ(rs.LocateRA("20240507"), 5);
}

TEST(ReadStructure, DataFilesOfTheIndexedKinds)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    std::string buf;
    EXPECT_EQ(rs.OpenRA(), -902);
    EXPECT_EQ(rs.LookupRA("202405050511", buf), -902);
    EXPECT_EQ(buf, std::string(1272, ' '));

    const std::string ra = MakeRA("202405050511");
    // The index entry and the data record are written by separate calls, and LookupRA needs both:
    // it goes through the index to the row in the data file.
    ASSERT_EQ(rs.SetIndexRA(ra), 1);
    TStoreFixture::AppendRecord(GetRADatPath(), ra);
    EXPECT_EQ(rs.LookupRA("202405050511", buf), 0);
    EXPECT_EQ(buf, ra);
    // The buffer still held the record found before. A failed lookup overwrites it with blanks at
    // the full RA length of 1272, so stale data cannot pass for a result.
    EXPECT_EQ(rs.LookupRA("202405050512", buf), -902);
    EXPECT_EQ(buf, std::string(1272, ' '));
    EXPECT_EQ(rs.OpenRA(), 0);
    // The file holds one record, row 0, so row 1 is past its end.
    EXPECT_EQ(rs.ReadRA(1, buf), -902);
    EXPECT_EQ(rs.CloseRA(), 0);
    // Closing a file that is already closed also counts as success.
    EXPECT_EQ(rs.CloseRA(), 0);

    // A horse's runs in SE.IDX order, whatever their arrival; the SE file is closed after.
    const std::string ketto = "2019104321";
    // The June run arrives before the May run, so arrival order and index order differ: the list
    // has to give runs[1], then runs[0]. The third record is another horse's in the same data file
    // and must be left out.
    const std::vector<std::string> runs = {MakeSE("202406010511", "03", ketto), MakeSE("202405050511", "07", ketto),
                                           MakeSE("202405050512", "01", "2019104322")};
    for (const std::string& se : runs) {
        ASSERT_EQ(rs.SetIndexSE(se), 1);
        TStoreFixture::AppendRecord(GetSEDatPath(ketto), se);
    }
    // The leftover entry shows that ListSE replaces the list's content and does not add to it.
    std::vector<std::string> list{"old"};
    EXPECT_EQ(rs.ListSE(ketto, list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{runs[1], runs[0]}));
    EXPECT_FALSE(rs.fsSE.IsOpen());
    // A horse without runs gives -902, and the list from the call before is emptied.
    EXPECT_EQ(rs.ListSE("2019100000", list), -902);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(rs.ListSE("1999100000", list), -902);

    // An open SE file stays open whatever file the next call names.
    EXPECT_EQ(rs.OpenSE(ketto), 0);
    TStoreFixture::WriteFile(GetSEDatPath("199"), "");
    // The empty file made just above exists, yet the 0 stands for the file already open, as its
    // path shows. To change to another horse's file, call CloseSE first.
    EXPECT_EQ(rs.OpenSE("1999100000"), 0);
    EXPECT_EQ(rs.fsSE.Path(), GetSEDatPath(ketto));
    // ReadSE counts rows as they stand in the data file, not as the index sorts them.
    EXPECT_EQ(rs.ReadSE(2, buf), 0);
    EXPECT_EQ(buf, runs[2]);
    rs.CloseSE();

    // The local horse gives the prize money of a horse affiliated "3".
    std::string um = TRecordBuilder("UM").Set(RecUM::KettoNum, ketto).Set(RecUM::HonSyokinHeichi, "000012345").Str();
    // The field counts in hundreds: 12345 gives 1234500.
    EXPECT_EQ(rs.GetHonSyokin(um), 1234500);
    std::string nu = MakeNU(ketto, "1100000001");
    nu.replace(RecNU::HonSyokinHeichi.Offset, 9, "000000700");
    um[RecUM::SyozokuCD.Offset] = '3';
    // With affiliation '3' the record's own 12345 is ignored, and while no local horse is on file
    // the sum is 0. Once the NU record is indexed, stored and its file open, its 700 gives 70000.
    EXPECT_EQ(rs.GetHonSyokin(um), 0);
    ASSERT_EQ(rs.SetIndexNU(nu), 1);
    TStoreFixture::AppendRecord(GetNUDatPath(), nu);
    ASSERT_EQ(rs.OpenNU(), 0);
    EXPECT_EQ(rs.GetHonSyokin(um), 70000);
    rs.CloseNU();
}

// These kinds have no index, so the search relies on the order of the data file itself. Each file
// below is therefore written already sorted, in the order its own kind requires.
TEST(ReadStructure, SortedFilesAreSearchedInPlace)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    std::string ks;
    for (const char* code : {"00101", "00205", "01100"})
        ks += TRecordBuilder("KS").Set(RecKS::Code, code).Str();
    TStoreFixture::WriteFile(GetKSDatPath(), ks);
    std::string buf;
    EXPECT_EQ(rs.SearchKS("00205", buf), -902); // not open
    ASSERT_EQ(rs.OpenKS(), 0);
    EXPECT_EQ(rs.SearchKS("00205", buf), 0);
    // A KS record is 4173 bytes long, so this is the second one.
    EXPECT_EQ(buf, ks.substr(4173, 4173));
    EXPECT_EQ(rs.SearchKS("00206", buf), -902);
    // A failed search in an open file leaves NULs, where LookupRA leaves blanks.
    EXPECT_EQ(buf, std::string(4173, '\0'));
    rs.CloseKS();

    // Owners by code and name; an absent owner gives zeros, a missing file blanks.
    EXPECT_EQ(rs.LookupBN("000001" + std::string(64, ' '), buf), -902);
    EXPECT_EQ(buf, std::string(477, ' '));
    std::string bn = TRecordBuilder("BN").Set(RecBN::Code, "000001").Set(RecBN::Name, "A").Str() +
                     TRecordBuilder("BN").Set(RecBN::Code, "000001").Set(RecBN::Name, "B").Str();
    TStoreFixture::WriteFile(GetBNDatPath(), bn);
    // The key is the six-digit code followed by the name padded to 64 bytes. Both owners share the
    // code, so only the name tells B from A.
    EXPECT_EQ(rs.LookupBN("000001B" + std::string(63, ' '), buf), 0);
    EXPECT_EQ(buf, bn.substr(477));
    EXPECT_EQ(rs.LookupBN("000001C" + std::string(63, ' '), buf), -902);
    EXPECT_EQ(buf, std::string(477, '\0'));

    // Breeder names are trimmed; the code alone finds them.
    TStoreFixture::WriteFile(GetBRDatPath(),
                             TRecordBuilder("BR").Set(RecBR::Code, "00012345").Set(RecBR::Name, "  X ").Str());
    EXPECT_EQ(rs.LookupBRName("00012345"), "X");
    EXPECT_EQ(rs.LookupBRName("00012346"), "");
    // With no NB file written, the result is an empty name and not an error code.
    EXPECT_EQ(rs.LookupNBName("00012345"), "");

    // NR and NS list the newest test first.
    std::string nr;
    // Adjacent literals join into one key, here 202405104402. Dates fall from row to row, but
    // within one date the rest of the key rises, so 44 comes before 45 on 20240503. A comparison
    // that ran one way over the whole key would miss records.
    for (const char* k : {"20240510"
                          "44"
                          "02",
                          "20240503"
                          "44"
                          "01",
                          "20240503"
                          "45"
                          "01"})
        nr += TRecordBuilder("NR").Set(11, k).Str();
    TStoreFixture::WriteFile(GetNRDatPath(), nr);
    ASSERT_EQ(rs.OpenNR(), 0);
    EXPECT_EQ(rs.SearchNR("20240503"
                          "45"
                          "01",
                          buf),
              0);
    EXPECT_EQ(buf, nr.substr(2 * 434, 434));
    // Only the last two digits differ from the first record's key, 01 against 02, so the whole key
    // has to match.
    EXPECT_EQ(rs.SearchNR("20240510"
                          "44"
                          "01",
                          buf),
              -902);
    rs.CloseNR();

    std::string ns;
    for (const char* k : {"20240510"
                          "44"
                          "02"
                          "01"
                          "2021300001",
                          "20240503"
                          "44"
                          "01"
                          "03"
                          "2021300002",
                          "20240420"
                          "44"
                          "01"
                          "05"
                          "2021300001"})
        ns += TRecordBuilder("NS").Set(11, k).Str();
    TStoreFixture::WriteFile(GetNSDatPath(), ns);
    ASSERT_EQ(rs.OpenNS(), 0);
    EXPECT_EQ(rs.LocateNS("20240503"
                          "44"
                          "01"
                          "03"
                          "2021300002"),
              -1);
    // Dates fall here too: 20240505 belongs between 20240510 and 20240503, at row 1. The older
    // 20240101 goes after all three rows, at 3. As with LocateRA, a key that is present gives -1.
    EXPECT_EQ(rs.LocateNS("20240505"
                          "00"
                          "00"
                          "00"
                          "0000000000"),
              1);
    EXPECT_EQ(rs.LocateNS("20240101"
                          "00"
                          "00"
                          "00"
                          "0000000000"),
              3);
    // The test held on 20240510 itself does not count. Row 1 belongs to another horse and is
    // passed over, so the answer is row 2, dated 20240420.
    EXPECT_EQ(rs.FindNSBefore("20240510", "2021300001", buf), 0);
    EXPECT_EQ(buf, ns.substr(2 * 315, 315));
    EXPECT_EQ(rs.FindNSBefore("20240420", "2021300001", buf), -902);
    // The newest test strictly before the date, wherever the search lands.
    struct Case
    {
        const char* date;
        const char* horse;
        // The record is the row expected in the buffer; -1 means that none is found and the buffer
        // is not compared.
        int result, record;
    } cases[] = {{"20240511", "2021300001", 0, 0}, {"20240504", "2021300002", 0, 1},
                 {"20240503", "2021300002", -902, -1}, {"20991231", "2021300009", -902, -1}};
    for (const Case& c : cases) {
        // Without this, a record left by the case before could pass for this one's result.
        buf.clear();
        EXPECT_EQ(rs.FindNSBefore(c.date, c.horse, buf), c.result) << c.date << " " << c.horse;
        if (c.record >= 0) EXPECT_EQ(buf, ns.substr(static_cast<std::size_t>(c.record) * 315, 315)) << c.date;
    }
    rs.CloseNS();

    // Hill training of one horse, from the lower bound on.
    std::string hc;
    // The file is sorted by the horse number at the end of these bytes, then by date. The first
    // record begins with 2 and still comes first, because its horse number is the lowest.
    for (const char* k : {"2"
                          "20240501"
                          "0600"
                          "2021100001",
                          "1"
                          "20240401"
                          "0700"
                          "2021100002",
                          "1"
                          "20240502"
                          "0600"
                          "2021100002",
                          "1"
                          "20240101"
                          "0600"
                          "2021100003"})
        hc += TRecordBuilder("HC").Set(11, k).Str();
    TStoreFixture::WriteFile(GetHCDatPath("2021"), hc);
    ASSERT_EQ(rs.OpenHC("2021"), 0);
    // The bound is the horse number and twelve zeros in place of date and time, which sorts before
    // that horse's rows. Reading starts there and ends when the horse changes, so rows 1 and 2 are
    // listed and the row of 2021100003 is not.
    EXPECT_EQ(rs.ListHC("2021100002"
                        "000000000000"),
              0);
    EXPECT_EQ(rs.ResultList, (std::vector<std::string>{hc.substr(60, 60), hc.substr(120, 60)}));
    // A horse without rows still gives 0, with the old list emptied; ListSE gives -902 in that
    // case.
    EXPECT_EQ(rs.ListHC("2021100004"
                        "000000000000"),
              0);
    EXPECT_TRUE(rs.ResultList.empty());
    rs.CloseHC();
}

TEST(ReadStructure, DataFileOfEveryRecord)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    const std::string se = MakeSE("201505050511", "01", "2011100001");
    // The horse's year, 2021, and the training date, 20240502, differ on purpose: selector 0 names
    // the file by the first and selector 1 by the second, so a mix-up would show.
    const std::string hc = TRecordBuilder("HC")
                               .Set(11, "1"
                                        "20240502"
                                        "0600"
                                        "2021100002")
                               .Str();
    struct Case
    {
        std::string rec;
        // Chooses between the files one record can go to: an SE record has one for 0, another for
        // 1 and none for 2. SK, TM and RA give their usual file for 1 as well.
        int selector;
        // Empty when the record has no data file, as for WH and the unknown kind ZZ.
        std::string path;
    };
    const Case cases[] = {
        {se, 0, GetSEDatPath("201")},
        {se, 1, GetSDDatPath("201")},
        {se, 2, ""},
        {hc, 0, GetHCDatPath("2021")},
        {hc, 1, GetHDDatPath("20240502")},
        {MakeSK("2019104321", "2019"), 1, GetSKDatPath("2019")},
        {TRecordBuilder("O6").Race("202405050511").Str(), 0, GetO6DatPath("20240505")},
        {TRecordBuilder("TM").Race("202405050511").Str(), 1, GetTMDatPath("20240505")},
        {MakeRA("202405050511"), 1, GetRADatPath()},
        {TRecordBuilder("NB").Str(), 0, GetNBDatPath()},
        {TRecordBuilder("WH", 40).Str(), 0, ""},
        {"ZZ1", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rs.GetDataFileName(c.rec, c.selector), c.path) << c.rec.substr(0, 2) << c.selector;
    EXPECT_TRUE(TReadStructure::IsIndexedKind("SK"));
    EXPECT_FALSE(TReadStructure::IsIndexedKind("SD"));
    EXPECT_FALSE(TReadStructure::IsIndexedKind("KS"));
}

// TDataFileNames remembers names between calls but must answer exactly as GetDataFileName does, so
// the direct call is the yardstick for each record and selector. The order of the records matters,
// because a remembered name can only be wrong once something has changed since it was stored.
TEST(ReadStructure, RememberedDataFileNamesFollowEveryRecord)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    auto hc = [](const char* date, const char* ketto) {
        return TRecordBuilder("HC").Set(11, std::string("1") + date + "0600" + ketto).Str();
    };
    // Runs of one file broken by each way the next record can differ: another key in
    // the same kind, the same key bytes in another kind, another kind whose key lies
    // elsewhere, a key that names no file, a record cut short.
    const std::vector<std::string> records = {
        MakeSE("201505050511", "01", "2011100001"),
        MakeSE("201505050511", "02", "2011100002"),
        MakeSE("201505050511", "03", "2021100003"),
        MakeSE("202005050511", "03", "2021100003"),
        MakeSE("202005050511", "04", "..x0000000"),
        MakeSE("202005050511", "05", "2021100005"),
        hc("20240502", "2021100002"),
        hc("20240502", "2019100002"),
        hc("20240503", "2019100002"),
        MakeSK("2019104321", "2019"),
        MakeSK("2019104322", "2020"),
        TRecordBuilder("O1").Race("202405050511").Str(),
        TRecordBuilder("O2").Race("202405050511").Str(),
        TRecordBuilder("O2").Race("202405060511").Str(),
        TRecordBuilder("DM").Race("202405060511").Str(),
        TRecordBuilder("TM").Race("202405060511").Str(),
        MakeRA("202405050511"),
        MakeRA("202405060511"),
        TRecordBuilder("NB").Str(),
        "SE1",
        "ZZ1",
        MakeSE("201505050511", "01", "2011100001"),
    };
    TDataFileNames names(&rs);
    // The second round begins with names already remembered, and on a repeat, since the last
    // record equals the first.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& rec : records)
            for (int selector : {0, 1, 2})
                EXPECT_EQ(names.Of(rec, selector), rs.GetDataFileName(rec, selector))
                    << rec.substr(0, 40) << " selector " << selector;
    }
    // A name remembered under another program folder is not given again after a reset.
    const std::string se = records.front();
    const std::string before = names.Of(se, 0);
    const std::string folder = GetProgramFolder();
    SetProgramFolder(folder + "/other");
    names.Reset();
    EXPECT_EQ(names.Of(se, 0), rs.GetDataFileName(se, 0));
    EXPECT_NE(names.Of(se, 0), before);
    SetProgramFolder(folder);
    // Without a store to ask, the name is empty.
    TDataFileNames none;
    EXPECT_EQ(none.Of(se, 0), "");
}
