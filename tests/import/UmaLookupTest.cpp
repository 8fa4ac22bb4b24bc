/*
 * Checks the horse, breeder and foal lookups of TUmaLookup against small data files that the tests
 * write into a temporary program folder. The fixture hands the lookup a callback that appends each
 * reported text to Boxes, so a test can assert both what was found and which file problems were
 * reported. Foal searches go through one helper that collects the records passed to a callback, in
 * the order they arrive. The last test compares that list with a plain scan of the same files.
 */
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "import/ClassUmaLookup.h"
#include "store/StoreLayout.h"
#include "support/HorseMasterFiles.h"
#include "support/TempProgramFolder.h"

using namespace HorseFiles;

namespace {

class UmaLookupTest : public ::testing::Test
{
protected:
    TTempProgramFolder Folder;
    std::vector<std::string> Boxes;
    // The callback writes to Boxes through this. Members are built in declaration order and
    // destroyed in reverse, so Boxes must stay declared before Lookup.
    TUmaLookup Lookup{"TfrmKyosobaInfo", [this](const std::string& text) { Boxes.push_back(text); }};

    std::string SK1() const { return Folder.Path() + "/Data/SK1"; }

    // The foals' pedigree numbers found for the dam, in walk order.
    std::vector<std::string> Foals(const std::string& dam, const std::string& year, TDamKey key = TDamKey::Service,
                                   int currentYear = 0)
    {
        std::vector<std::string> out;
        // The key selects which of the record's two dam numbers is compared. A current year of 0
        // sets no upper limit, so foals dated in the future are found too. The first ten bytes of
        // a record are the foal's own number.
        Lookup.SearchSankuFolder(dam, year, SK1(), key, currentYear,
                                 [&](const std::string& rec) { out.push_back(rec.substr(0, 10)); });
        return out;
    }
};

} // namespace

TEST_F(UmaLookupTest, IndexSearchFindsEveryEntryAndReportsBadFilesOnce)
{
    const std::string idx = Folder.Path() + "/Data/UM1/UM.IDX";
    std::string bytes;
    // Only even numbers are written, 2018100000 to 2018100012 with rows 100 to 106, so an odd
    // number such as 2018100005 falls between two entries and must miss.
    for (int i = 0; i < 7; ++i) {
        char horse[16];
        std::snprintf(horse, sizeof horse, "201810%04d", i * 2);
        bytes += MakeIndexEntry(horse, 100 + i);
    }
    Write(idx, bytes);
    struct TCase
    {
        const char* Horse;
        std::int64_t Row;
    };
    // The hits are the first, last and middle entries. The misses lie between two entries, before
    // the first and after the last, which are the edges where a search by halves goes wrong.
    for (const TCase& c : {TCase{"2018100000", 100}, TCase{"2018100012", 106}, TCase{"2018100006", 103},
                           TCase{"2018100005", -1}, TCase{"2017100000", -1}, TCase{"2019100000", -1}})
        EXPECT_EQ(Lookup.SearchUMIndex(c.Horse, idx), c.Row) << c.Horse;
    EXPECT_TRUE(Boxes.empty());

    // A row that is not a number is not found.
    TUmaLookup fresh("X", nullptr);
    // Ten digits, eight letters where the row belongs and a line end make 20 bytes, so the size is
    // valid and only the row is bad. The separate lookup carries nothing over from the earlier
    // contents of this path.
    Write(idx, std::string("2018100000ABCDEFGH\r\n"));
    EXPECT_EQ(fresh.SearchUMIndex("2018100000", idx), -1);

    // 0 bytes: silently nothing; 21 bytes and a missing file: one box each however often asked.
    const std::string empty = Folder.Path() + "/Data/UM1/E.IDX", odd = Folder.Path() + "/Data/UM1/O.IDX",
                      missing = Folder.Path() + "/Data/UM1/M.IDX";
    Write(empty, "");
    Write(odd, std::string(21, '1'));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Lookup.SearchUMIndex("2018100000", empty), -1);
        EXPECT_EQ(Lookup.SearchUMIndex("2018100000", odd), -1);
        EXPECT_EQ(Lookup.SearchUMIndex("2018100002", missing), -1);
    }
    // The order follows the first pass of the loop, where the odd file is asked before the missing
    // one. The two later passes add nothing.
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Wrong File Size = 21 " + odd, "Not Found " + missing}));
    // A new tab reports again, once.
    Lookup.ResetReports();
    EXPECT_EQ(Lookup.SearchUMIndex("2018100000", odd), -1);
    EXPECT_EQ(Lookup.SearchUMIndex("2018100000", odd), -1);
    // Two boxes from before the reset plus one after it; the second search for the same file stays
    // silent.
    EXPECT_EQ(Boxes.size(), 3u);
}

TEST_F(UmaLookupTest, MasterChoiceAndRecordsPastTheEnd)
{
    // UM affiliation "3": the local record; still registered: central; retired: the newer.
    struct TCase
    {
        const char* Name;
        std::string Syozoku, Retired, UmCreated, NuCreated;
        int Choice;
    };
    // The dates are set against the expected choice where they must not count: the local horse
    // gets 2 although its central record is newer, and the registered one gets 1 although its
    // local record is newer. For retired horses the date decides, and a tie goes to central.
    const TCase cases[] = {
        {"local horse", "3", "0", "20240101", "20230101", 2},
        {"registered", "1", "0", "20230101", "20240101", 1},
        {"retired, local newer", "1", "1", "20230101", "20240101", 2},
        {"retired, central newer", "2", "1", "20240102", "20240101", 1},
        {"retired, same day", "2", "1", "20240101", "20240101", 1},
    };
    for (const TCase& c : cases) {
        TUmaMasters m;
        TMaster h{"2018100001", "A"};
        h.Syozoku = c.Syozoku;
        h.Retired = c.Retired;
        h.Created = c.UmCreated;
        m.UM = MasterRecord(false, h);
        // The same master is reused, so the two records describe one horse and differ in the
        // creation date and the record kind.
        h.Created = c.NuCreated;
        m.NU = MasterRecord(true, h);
        EXPECT_EQ(TUmaLookup::ChooseMaster(m), c.Choice) << c.Name;
    }
    // With neither record present the choice is 0.
    EXPECT_EQ(TUmaLookup::ChooseMaster({}), 0);

    Masters(false, {{"2018100001", "ウマ", "000012345"}});
    // A stale entry naming a row past the end of the data file: not found, no box.
    Write(GetUMIdxPath(), MakeIndexEntry("2018100001", 0) + MakeIndexEntry("2018100002", 5));
    Masters(true, {{"2018100001", "ウマ", "000000100"}});
    TUmaMasters m = Lookup.ReadMasters("2018100001");
    ASSERT_TRUE(m.HasUM() && m.HasNU());
    // The prize fields count hundreds of yen: 12345 gives 1,234,500 and 100 gives 10,000, together
    // 1,244,500.
    EXPECT_EQ(TUmaLookup::PrizeYen(m.UM) + TUmaLookup::PrizeYen(m.NU), 1244500);
    m = Lookup.ReadMasters("2018100002");
    EXPECT_FALSE(m.HasUM());
    EXPECT_FALSE(m.HasNU());
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(UmaLookupTest, BreederSearch)
{
    std::string dat;
    // The codes are written in ascending order, with a gap between 100 and 200 for the miss below.
    for (const char* code : {"00000100", "00000200", "00000300"})
        dat += TRecordBuilder("BR").Set(11, code).Set(91, std::string("NAME") + code).Str();
    Write(GetBRDatPath(), dat);
    std::string buf;
    for (const char* code : {"00000100", "00000300"}) {
        Lookup.SearchBRRecord(code, GetBRDatPath(), buf);
        EXPECT_EQ(TrimSjis(LookupField::BRName.Of(buf)), std::string("NAME") + code);
    }
    // The buffer still holds the record of 00000300 here. A miss must overwrite it with blanks of
    // full record width, or the caller would show the previous breeder.
    Lookup.SearchBRRecord("00000150", GetBRDatPath(), buf);
    EXPECT_EQ(buf, std::string(StoreWidth::BR, ' '));
    Lookup.SearchBRRecord("00000100", Folder.Path() + "/none.DAT", buf);
    EXPECT_EQ(buf, std::string(StoreWidth::BR, ' '));
    EXPECT_EQ(Boxes, std::vector<std::string>{"Not Found " + Folder.Path() + "/none.DAT"});
}

TEST_F(UmaLookupTest, YearFilesInTheDamsWindow)
{
    const std::string dam = "1020000001";
    // For a dam born in 2000 the window runs from 2002 to 2030, two to thirty years after her
    // birth. The files of 2001 and 2031 lie just outside it.
    for (int y : {2001, 2002, 2016, 2030, 2031})
        YearFile(std::to_string(y) + ".DAT", {Foal(std::to_string(y) + "100001", dam).Rec});
    // A second foal of the dam in one file: the first counts.
    YearFile("2010.DAT",
             {Foal("2010100007", "1029999999").Rec, Foal("2010100008", dam).Rec, Foal("2010100009", dam).Rec});
    YearFile("2015.DAT.bak", {Foal("2015100001", dam).Rec});
    YearFile("2012.dat", {Foal("2012100001", dam).Rec});
    YearFile("old/2011.DAT", {Foal("2011100001", dam).Rec});
    YearFile("2013.DAT", {" \r\n"}); // the updater's reset file: empty, no box
    // The link points to the folder holding 2011.DAT. If the walk followed it, that foal would be
    // listed twice.
    std::filesystem::create_directory_symlink(SK1() + "/old", SK1() + "/zlink");

    // Files directly in the folder come first, by year, and the subfolder's 2011 follows them. The
    // lower-case extension is accepted; the .bak file is not.
    EXPECT_EQ(Foals(dam, "2000"), (std::vector<std::string>{"2002100001", "2010100008", "2012100001", "2016100001",
                                                            "2030100001", "2011100001"}));
    EXPECT_TRUE(Boxes.empty());
    // The search's own window leaves this year and last year out.
    EXPECT_EQ(Foals(dam, "2000", TDamKey::Service, 2016).back(), "2011100001");
    // Five of the six foals remain: 2016 is two years back and stays in, while 2030 drops out.
    EXPECT_EQ(Foals(dam, "2000", TDamKey::Service, 2018).size(), 5u);
    // A birth year that is not a number finds nothing (a horse without an offspring record).
    EXPECT_TRUE(Foals(dam, std::string(4, '\0')).empty());
    EXPECT_TRUE(Foals(dam, "20 0").empty());

    // A year file of a wrong size: one box, nothing found in it.
    YearFile("2020.DAT", {Foal("2020100001", dam).Rec, "12345"});
    TUmaLookup other("TfrmSankuSearch", [this](const std::string& text) { Boxes.push_back(text); });
    std::vector<std::string> found;
    for (int i = 0; i < 2; ++i)
        other.SearchSankuFolder(dam, "2000", SK1(), TDamKey::Service, 0,
                                [&](const std::string& rec) { found.push_back(rec.substr(0, 10)); });
    EXPECT_EQ(Boxes, std::vector<std::string>{"Wrong File Size = 4699 " + SK1() + "/2020.DAT"});
    // Two passes over the same six foals give twelve; 2020 adds none, and its box appears only
    // once.
    EXPECT_EQ(found.size(), 12u);
}

// The maps answer as reading every record of every file would.
TEST_F(UmaLookupTest, MapsAnswerAsTheRecordByRecordScan)
{
    const std::vector<std::string> dams = {"1020000001", "1020000002", "1020000003", "1020000004"};
    std::map<std::string, std::vector<std::string>> files;
    int serial = 0;
    for (const char* path : {"2008.DAT", "2009.DAT", "a/2010.DAT", "a/b/2011.DAT", "c/2009.DAT"}) {
        std::vector<std::string> recs;
        for (int k = 0; k < 9; ++k) {
            // The last eight characters of the path begin with the year, so the first record of
            // 2008.DAT becomes 2008, 1 and 10001, that is 2008110001. The serial runs on across
            // the files and keeps the numbers unique.
            const std::string ketto =
                std::string(path).substr(std::string(path).size() - 8, 4) + "1" + std::to_string(10000 + ++serial);
            // The pedigree's dam differs from the service's dam in every third record.
            const std::string service = dams[static_cast<std::size_t>((k * 7 + serial) % 4)];
            // The index of the service dam is the same for all nine records of a file, since 7k
            // plus the serial grows by 8 per record: 1, 2, 3, 0 and 1 over the five files. Records
            // 0, 3 and 6 take pedigree dams 0, 3 and 2 instead, so the two keys give different
            // answers.
            const std::string pedigree = k % 3 == 0 ? dams[static_cast<std::size_t>(k % 4)] : service;
            recs.push_back(Foal(ketto, service, pedigree).Rec);
        }
        YearFile(path, recs);
    }
    for (const TDamKey key : {TDamKey::Service, TDamKey::Pedigree}) {
        // Zero-based byte positions of the ten-digit dam number within a record, one for each key.
        const std::size_t at = key == TDamKey::Service ? 86 : 249;
        for (const std::string& dam : dams) {
            std::vector<std::string> literal;
            // Taking the files from the lookup's own list gives the expected foals the same walk
            // order as the search.
            for (const TSankuYearFile& f : Lookup.SankuYearFiles(SK1())) {
                const std::string bytes = [&] {
                    std::ifstream in(f.Path, std::ios::binary);
                    return std::string(std::istreambuf_iterator<char>(in), {});
                }();
                // The scan stops at the first match, because a file contributes at most one foal
                // per dam.
                for (std::size_t r = 0; r + StoreWidth::SK <= bytes.size(); r += StoreWidth::SK)
                    if (bytes.compare(r + at, 10, dam) == 0) {
                        literal.push_back(bytes.substr(r, 10));
                        break;
                    }
            }
            // A birth year of 2006 opens the window at 2008, so all five files are inside it.
            EXPECT_EQ(Foals(dam, "2006", key), literal) << dam;
            // Without this, two empty lists would count as agreement.
            EXPECT_FALSE(literal.empty());
        }
    }
}
