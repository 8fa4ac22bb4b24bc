/*
 * Writes small offspring, master and training files into a test store, runs TSankuScan over them
 * and checks which foals are hit and how their result columns read. Each test puts its records on
 * disk first, sets the search conditions in the shared controls and then calls the fixture's run
 * helper, which builds a new scan from whatever the controls hold at that moment. Conditions
 * therefore carry over from one run to the next within a test until they are changed back. One
 * test needs no files and calls the generation matcher directly.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/ClassInbreed.h"
#include "search/ClassSankuScan.h"
#include "store/StoreLayout.h"
#include "store/StoreTestSupport.h"
#include "support/PedigreeBuilder.h"
#include "support/RecordBuilder.h"

namespace {

// The literals here are UTF-8, but the names inside the data records are Shift-JIS, so they pass
// through this before being placed in a record or compared with one.
std::string S(const std::string& utf8)
{
    return Utf8ToSjis(utf8);
}

// An offspring record of the year with a birth date, sex and coat.
TPedigreeBuilder Foal(const std::string& ketto, const std::string& month = "04", char sex = '1',
                      const std::string& keiro = "03")
{
    TPedigreeBuilder p(ketto);
    // The birth year is taken from the first four digits of the number and the day is always 15:
    // "2022100001" with month "05" gives 20220515.
    p.At(21, ketto).At(31, ketto.substr(0, 4) + month + "15").At(39, std::string(1, sex)).At(41, keiro);
    return p;
}

// Holds the store, the search conditions and the step counter that the helpers share. A test fills
// files with Year and Masters, then edits C and calls Run as often as it needs.
class SankuScanTest : public ::testing::Test
{
protected:
    TStoreFixture Store;
    TSankuControls C;
    // Counts progress callbacks over all runs of a test. It is never reset, so a check on it
    // belongs right after the first run.
    int Steps = 0;

    SankuScanTest()
    {
        C.Year = "2022";
        // The master files exist but are empty, so until a test calls Masters no foal has a master
        // record, and conditions that depend on one find nothing.
        for (const std::string& p : {GetBTDatPath(), GetHNDatPath(), GetBRDatPath(), GetUMDatPath(), GetNUDatPath()})
            TStoreFixture::WriteFile(p, "");
    }

    // Joins the records without any separator, each one bringing its full length. A later call for
    // the same year replaces the earlier content.
    void Year(const std::string& year, const std::vector<std::string>& recs)
    {
        std::string bytes;
        for (const std::string& r : recs)
            bytes += r;
        TStoreFixture::WriteFile(GetSKDatPath(year), bytes);
    }

    // Horse masters: number -> (name, owner, prize in 100 yen, affiliation).
    struct TMaster
    {
        std::string Number, Name, Owner, Prize = "000000000", Syozoku = "1";
    };
    // Writes one master file and its index, then reloads the store so that the next Run sees them.
    // local chooses the NU files, otherwise the UM files are written.
    void Masters(bool local, std::vector<TMaster> horses)
    {
        // The index entries must be in ascending number order and each carries the row of its
        // record in the data file. Sorting first lets one loop write both files in step, with rows
        // counted from 0.
        std::sort(horses.begin(), horses.end(), [](const TMaster& a, const TMaster& b) { return a.Number < b.Number; });
        std::string dat, idx;
        std::int64_t row = 0;
        for (const TMaster& h : horses) {
            TRecordBuilder b(local ? "NU" : "UM");
            b.MakeDate("20240101").Set(11, h.Number).Set(30, "00000000").Set(46, S(h.Name)).Set(988, S(h.Owner));
            b.Set(848, h.Syozoku).Set(1052, h.Prize);
            dat += b.Str();
            idx += MakeIndexEntry(h.Number, row++);
        }
        TStoreFixture::WriteFile(local ? GetNUDatPath() : GetUMDatPath(), dat);
        TStoreFixture::WriteFile(local ? GetNUIdxPath() : GetUMIdxPath(), idx);
        Store.Reload();
    }

    // Performs one complete search with the present conditions: open, scan one year or all listed
    // years, close, and hand over the hits. result may be null when the caller does not want the
    // scan's return code.
    std::vector<_DispSanku> Run(bool allYears = false, int* result = nullptr)
    {
        TSankuScan scan(*Store.Rs, C, MakeSankuJoken(C));
        // A set year keeps the ages independent of the clock: a foal of 2022 is 2026 - 2022 = 4
        // years old in every run of the tests.
        scan.SetCurrentYear(2026);
        TSankuScanView v;
        v.StepProgress = [this] { ++Steps; };
        scan.SetView(v);
        EXPECT_EQ(scan.OpenFiles(), 0);
        const int r = allYears ? scan.SearchAllYears(ListSankuYearFiles()) : scan.SearchOneYear(C.Year);
        scan.CloseFiles();
        if (result) *result = r;
        return scan.TakeHits().Rows();
    }
    // Reduces the rows to column 30, the horse's number, keeping their order, so one comparison
    // checks both which foals were hit and in what sequence.
    static std::vector<std::string> Kettos(const std::vector<_DispSanku>& rows)
    {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.Cols[30]);
        return out;
    }
};

} // namespace

// An exact name match, with case ignored, ends the search at once. The first foal has no master
// and is passed over, the second matches, and neither "DEEP WIND" nor the 2022 file is reached
// although both would match too.
TEST_F(SankuScanTest, ExactNameHitEndsTheScanOfEveryYear)
{
    Year("2021", {Foal("2021100001").Rec, Foal("2021100002").Rec, Foal("2021100003").Rec});
    Year("2022", {Foal("2022100001").Rec});
    Masters(false,
            {{"2021100002", "Deep Wind", "O"}, {"2021100003", "DEEP WIND", "O"}, {"2022100001", "Deep Wind", "O"}});
    C.HorseName = "deep wind";
    C.ZenSedai = true;
    const auto rows = Run(true);
    EXPECT_EQ(Kettos(rows), std::vector<std::string>{"2021100002"});
    EXPECT_EQ(Steps, 2) << "the scan stops at the exact hit";
    EXPECT_EQ(rows[0].Cols[0], "Deep Wind");

    // Without the exact comparison the text only has to occur in the name, and the scan goes on
    // through both years, so all three named horses are listed.
    C.BameiCmp = false;
    C.HorseName = "wind";
    EXPECT_EQ(Kettos(Run(true)), (std::vector<std::string>{"2021100002", "2021100003", "2022100001"}));
}

// Checks the conditions that are answered from the offspring record itself, and the columns filled
// from it when no master exists.
TEST_F(SankuScanTest, RecordTestsOfTheOffspringRecord)
{
    auto sameCoat = Foal("2022100001", "04", '1', "07");
    // Entry 0 of the pedigree is the sire and entry 1 the dam, so one entry of 153 bytes is
    // skipped after the start at 96; the coat lies 130 bytes into the entry.
    sameCoat.At(96 + 153 + 130, "07"); // the dam's coat
    auto otherCoat = Foal("2022100002", "05", '2', "07");
    auto blankDam = Foal("2022100003", "05", '3');
    blankDam.Set(1, "", "");
    Year("2022", {sameCoat.Rec, otherCoat.Rec, blankDam.Rec});

    // The second foal has coat "07" as well, but its dam's coat was not set to it, so only the
    // first foal qualifies.
    C.KeiroIndex = 23; // "母と同じ"
    EXPECT_EQ(Kettos(Run()), std::vector<std::string>{"2022100001"});

    C.KeiroIndex = 0;
    C.SexIndex = 3; // gelding: no master record of any horse
    // The third foal's own record carries sex '3' and still is not hit: this condition is not met
    // by the offspring record alone.
    EXPECT_TRUE(Run().empty());

    C.SexIndex = 0;
    // The condition is typed without a leading zero and still meets the record's "05"; the April
    // foal drops out.
    C.BirthMonth1 = "5";
    const auto rows = Run();
    ASSERT_EQ(Kettos(rows), (std::vector<std::string>{"2022100002", "2022100003"}));
    EXPECT_EQ(rows[0].Cols[27], "アウトブリード");
    EXPECT_EQ(rows[1].Cols[27], "") << "an outbreed with a blank dam name";
    EXPECT_EQ(rows[0].Cols[10], "2022年05月15日");
    EXPECT_EQ(rows[0].Cols[7], "4");
    EXPECT_EQ(rows[0].Cols[25], "その他");
    EXPECT_EQ(rows[0].Cols[26], "無");
}

// Starts with one inbred and one outbred foal and narrows the conditions step by step, so each run
// differs from the one before by a single idea.
TEST_F(SankuScanTest, InbreedingConditionsSelectLinesByNameAndGeneration)
{
    // Ancestor 14 (sire side, generation 4) again at 24 (dam side, generation 4): 4×4.
    auto cross = Foal("2022100001");
    cross.Set(14, "1800000001", "Sunday Silence").Same(24, 14);
    Year("2022", {cross.Rec, Foal("2022100002").Rec});

    // With outbred foals switched off, the second foal, which has no repeated ancestor, disappears
    // from the result.
    C.Outbreed = false;
    auto rows = Run();
    ASSERT_EQ(Kettos(rows), std::vector<std::string>{"2022100001"});
    EXPECT_EQ(rows[0].Cols[27], "Sunday Silence   4×4  ");
    EXPECT_EQ(rows[0].Cols[31], "1");
    ASSERT_EQ(rows[0].Inbreeds.size(), 1u);
    EXPECT_EQ(rows[0].Inbreeds[0].substr(0, 14), "Sunday Silence");

    C.InbreedBamei = "sunday";
    EXPECT_EQ(Run().size(), 1u) << "the ancestor's name begins with the condition";
    C.InbreedBamei = "silence";
    EXPECT_TRUE(Run().empty()) << "a name that only contains it does not match";
    C.InbreedBamei = "";
    // The ancestor stands in generation 4 on both sides, so 4 and 4 match, while asking for 3 on
    // the dam's side below does not.
    C.InbreedF1Index = 4;
    C.InbreedM1Index = 4;
    EXPECT_EQ(Run().size(), 1u);
    C.InbreedM1Index = 3;
    EXPECT_TRUE(Run().empty());
    // The generation conditions 4 and 3 are still set here, yet the outbred foal is listed: they
    // restrict inbred foals only.
    C.Inbreed = false;
    C.Outbreed = true;
    EXPECT_EQ(Kettos(Run()), std::vector<std::string>{"2022100002"});
}

// The generations of a cross are shown whole, however long (in the row's text and its tab
// entries), and never as half of a double-byte character.
TEST_F(SankuScanTest, InbreedingGenerationsAreShownWhole)
{
    // A plus sign joins places on the same side and × separates the sire's side from the dam's.
    // Places 14 and 18 are generation 4 on the sire's side and 46 is generation 5 on the dam's,
    // giving "4+4×5". When all places lie on one side, the text ends with that side in brackets.
    struct
    {
        std::vector<int> Slots; // the ancestor's places; the first is its own
        const char* Generations;
    } cases[] = {
        {{30, 34, 38}, "5+5+5(父方)"}, // 11 bytes
        {{46, 50, 54}, "5+5+5(母方)"},
        {{14, 30}, "4+5(父方)"},             // exactly nine bytes
        {{14, 34, 38, 50, 54}, "4+5+5×5+5"}, // 10 bytes, no kanji at the end
        {{14, 24}, "4×4"},
        {{14, 18, 46}, "4+4×5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Generations);
        auto foal = Foal("2022100001");
        foal.Set(c.Slots[0], "1800000001", "Sunday Silence");
        for (std::size_t i = 1; i < c.Slots.size(); ++i)
            foal.Same(c.Slots[i], c.Slots[0]);
        Year("2022", {foal.Rec});
        C.Outbreed = false;
        const auto rows = Run();
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].Inbreeds.size(), 1u);
        const std::string& entry = rows[0].Inbreeds[0];
        // These three bytes are U+FFFD in UTF-8, the replacement character that a conversion
        // leaves where a double-byte character was cut in half.
        EXPECT_EQ(entry.find("\xEF\xBF\xBD"), std::string::npos) << entry;
        EXPECT_EQ(rows[0].Cols[27].find("\xEF\xBF\xBD"), std::string::npos) << rows[0].Cols[27];
        // The name takes a set width at the start of the entry. It is plain ASCII here, so the
        // offset is the same in UTF-8 and in Shift-JIS.
        const std::string generations = entry.substr(TInbreed::LineNameLength);
        EXPECT_EQ(TrimSjis(Utf8ToSjis(generations)), S(c.Generations)) << entry;
        EXPECT_NE(rows[0].Cols[27].find(" " + std::string(c.Generations) + "  "), std::string::npos)
            << rows[0].Cols[27];
    }
}

// Calls the matcher without a scan. An empty condition accepts anything, the two conditions of one
// side may be given in either order, and a condition for a side without a place fails.
TEST(SankuScanGenerations, TheGenerationTable)
{
    // Builds a line in the layout the matcher reads: 36 bytes of name, 8 bytes with the
    // percentage, then the generations from byte 44. Short generations in the table carry leading
    // blanks to keep their column.
    const auto line = [](const std::string& gens) { return Utf8ToSjis(std::string(36, 'A') + " 9.38%  " + gens); };
    struct TCase
    {
        std::string Gens, F1, F2, M1, M2;
        bool Match;
    };
    // In "3×4" the 4 belongs to the dam's side, so F1 = 4 fails although the digit occurs in the
    // text. In "3+4×4+5" the sire's side must supply 3 and 4 and the dam's side 5 and 4.
    const std::vector<TCase> cases = {
        {"  4(父方)", "4", "", "", "", true},  {"  3×4", "4", "", "", "", false},
        {"  3×4", "3", "", "4", "", true},     {"3+4(父方)", "3", "", "4", "", false},
        {"3+4(父方)", "4", "3", "", "", true}, {"3+4×4+5", "3", "4", "5", "4", true},
        {"3+4(母方)", "", "", "4", "3", true}, {"3+4(母方)", "3", "4", "", "", false},
        {"  4(母方)", "4", "", "", "", false}, {"  2×2", "", "", "", "", true},
        {"4+5(父方)", "", "", "5", "", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TSankuScan::MatchInbreedGenerations(line(c.Gens), c.F1, c.F2, c.M1, c.M2), c.Match)
            << c.Gens << " " << c.F1 << c.F2 << "/" << c.M1 << c.M2;
}

// Combines a limit per furlong with the demand that the last furlong be the faster one. The third
// foal has no training record and cannot qualify.
TEST_F(SankuScanTest, HillTrainingLapsAndAcceleration)
{
    Year("2022", {Foal("2022100001").Rec, Foal("2022100002").Rec, Foal("2022100003").Rec});
    const auto hc = [](const std::string& ketto, const std::string& date, const char* laps) {
        // T4, L4, T3, L3, T2, L2, L1 in tenths.
        std::string r = "HC1" + std::string("20240101") + "1" + date + "0600" + ketto + laps + "\r\n";
        // The fields add up to 58 bytes and the line end makes 60. The resize and the two
        // assignments hold the record at that length with CR LF in its last two bytes.
        r.resize(60, ' ');
        r[58] = '\r';
        r[59] = '\n';
        return r;
    };
    // Both horses take 25.3 seconds for the last two furlongs. The first runs them in 12.8 and
    // 12.5, the second in 12.5 and 12.8.
    TStoreFixture::WriteFile(GetHCDatPath("2022"), hc("2022100001", "20240301", "052814003881350253128125") +
                                                       hc("2022100002", "20240301", "052814003881350253125128"));
    C.Hanro = true;
    // All four laps are within 13.0, so this condition alone would keep both horses; the
    // acceleration condition then drops the second, which slows from 12.5 to 12.8.
    C.RenzokuFurlongIndex = 1; // 2 furlongs
    C.RenzokuTime = "13.0";
    C.KasokuFurlong = true;
    C.KasokuFurlongIndex = 1; // 1 furlong
    EXPECT_EQ(Kettos(Run()), std::vector<std::string>{"2022100001"});
}

// Sale columns are filled only when the sale entry carries the foal's own number, while name,
// owner and prize come from the master.
TEST_F(SankuScanTest, MarketAndMasterColumns)
{
    auto own = Foal("2022100001");
    own.At(4494 + 11, "2022100001").At(4585, TPedigreeBuilder::Pad(S("セレクトセール"), 80)).At(4681, "1");
    own.At(4682, "0000000000");
    auto other = Foal("2022100002");
    // The sale entry names a different horse, so its market and price must stay out of this foal's
    // row even though both are filled.
    other.At(4494 + 11, "2019100009").At(4585, TPedigreeBuilder::Pad(S("セレクトセール"), 80)).At(4681, "1");
    other.At(4682, "0030000000");
    auto local = Foal("2022100003");
    Year("2022", {own.Rec, other.Rec, local.Rec});
    Masters(true, {{"2022100003", "Local Star", "Owner N", "000001234", "3"}});

    auto rows = Run();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Cols[8], "セレクトセール");
    EXPECT_EQ(rows[0].Cols[5], "") << "a price of 0";
    EXPECT_EQ(rows[0].Cols[6], "1");
    EXPECT_EQ(rows[1].Cols[8], "") << "another horse's sale";
    EXPECT_EQ(rows[1].Cols[5], "");

    // The owner is compared with case ignored. The other two foals have no master, hence no owner,
    // and drop out.
    C.Banusi = "owner n";
    rows = Run();
    ASSERT_EQ(Kettos(rows), std::vector<std::string>{"2022100003"});
    EXPECT_EQ(rows[0].Cols[0], "Local Star");
    EXPECT_EQ(rows[0].Cols[17], "Owner N");
    // The master stores the prize in units of 100 yen: 1234 becomes 123,400 yen.
    EXPECT_EQ(rows[0].Cols[11], FormatMoney(123400));
}
