/*
 * Runs the offspring scan over small data files and checks the columns and conditions that depend
 * on a horse's dam, siblings and near relatives. A test writes year files, horse masters, breeding
 * records and sibling indexes, sets conditions in the shared controls C, and calls Run for the
 * rows or Passes for a yes or no. Files and conditions stay in force until they are overwritten,
 * so later steps in a test build on earlier ones. Prizes in the masters are digit strings in units
 * of 100 yen, while the prize conditions are typed in units of 10,000 yen.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "search/ClassSankuScan.h"
#include "store/StoreLayout.h"
#include "store/StoreTestSupport.h"
#include "support/HorseMasterFiles.h"

using namespace HorseFiles;

namespace {

// The horse searched for, its dam (racing number DamRacer), granddam and great-granddam.
constexpr const char* Horse = "2022100001";
constexpr const char* Dam = "1020000001";
constexpr const char* DamRacer = "2018100099";
constexpr const char* Granddam = "1010000001";
constexpr const char* GreatGranddam = "1000000001";

// Holds the file store, the search conditions and the message texts that the scan reports.
// GoogleTest builds a new fixture for each test, so conditions set in one don't reach another.
class SankuRelativesTest : public ::testing::Test
{
protected:
    TStoreFixture Store;
    TSankuControls C;
    std::vector<std::string> Boxes;

    // Starts from empty files, so that a test has to write only those it is about. The flag of
    // Masters picks the central masters with false and the local ones with true.
    SankuRelativesTest()
    {
        C.Year = "2022";
        for (const std::string& p : {GetBTDatPath(), GetBRDatPath()})
            TStoreFixture::WriteFile(p, "");
        Masters(false, {});
        Masters(true, {});
        Breeding({});
    }

    // The horse's offspring record, its mares born in 2018, 2000 and 1990.
    static std::string HorseRecord(const std::string& ketto = Horse)
    {
        TPedigreeBuilder p = Foal(ketto, Dam);
        // A mare's birth year stands 126 past the start of her entry: entries at 249 (96 + 153),
        // 861 and 2085 for the dam, granddam and great-granddam. The dam's number is already set
        // by Foal.
        p.At(96 + 153 + 126, "2018").At(861, Granddam).At(861 + 126, "2000").At(2085, GreatGranddam);
        p.At(2085 + 126, "1990");
        return p.Rec;
    }

    // HN: (breeding number, racing number, birth year, import class).
    struct THn
    {
        std::string Number, Racer, BirthYear, Motikomi = "0";
    };
    // Replaces the breeding file and its index together, since an index entry names the row of its
    // record: the first mare gets row 0. An empty list leaves both files empty.
    void Breeding(const std::vector<THn>& mares)
    {
        std::string dat, idx;
        std::int64_t row = 0;
        for (const THn& m : mares) {
            dat += TRecordBuilder("HN")
                       .Set(11, m.Number)
                       .Set(29, m.Racer)
                       .Set(196, m.BirthYear)
                       .Set(204, m.Motikomi)
                       .Str();
            idx += MakeIndexEntry(m.Number, row++);
        }
        TStoreFixture::WriteFile(GetHNDatPath(), dat);
        TStoreFixture::WriteFile(GetHNIdxPath(), idx);
    }

    // Does one complete search with the files and conditions as they are now. Reload comes first
    // because the tests rewrite files between runs.
    std::vector<_DispSanku> Run()
    {
        Store.Reload();
        TSankuScan scan(*Store.Rs, C, MakeSankuJoken(C));
        // A fixed year keeps results that depend on age the same whatever the clock says.
        scan.SetCurrentYear(2026);
        TSankuScanView v;
        v.Message = [this](const std::string& text) { Boxes.push_back(text); };
        scan.SetView(v);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can't be used in a
        // function that returns a value.
        EXPECT_EQ(scan.OpenFiles(), 0);
        scan.SearchOneYear(C.Year);
        scan.CloseFiles();
        return scan.TakeHits().Rows();
    }
    // True for exactly one row; a second hit would count as a failure just as none does.
    bool Passes() { return Run().size() == 1; }
};

} // namespace

TEST_F(SankuRelativesTest, DamsAgeImportClassAndPlaceholderName)
{
    YearFile("2022.DAT", {HorseRecord()});
    // The empty racing number leaves the dam without a link to a master, hence "無" in column 26.
    // Her age is taken at the foal's birth: 2022 - 2018 = 4.
    Breeding({{Dam, "", "2018", "1"}});
    std::vector<_DispSanku> rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[19], "4歳");
    std::string motikomi;
    MotikomiKubunToText(1, motikomi);
    EXPECT_EQ(rows[0].Cols[25], motikomi);
    EXPECT_EQ(rows[0].Cols[26], "無");
    EXPECT_EQ(rows[0].Cols[0], "ANC01の22") << "no master: the dam's name and the year";

    struct TCase
    {
        const char *From, *To;
        bool Range, Pass;
    };
    // The dam is 4. With the range on, a blank end is open: 3 to blank passes, blank to 3 fails.
    // With it off, the second age sets no limit, so blank and 3 passes.
    const TCase cases[] = {{"4", "", false, true}, {"5", "", false, false}, {"3", "", true, true},
                           {"", "3", false, true}, {"", "3", true, false},  {"5", "9", true, false},
                           {"1", "4", true, true}};
    for (const TCase& c : cases) {
        // All three fields are set for each case, as C keeps its values from one run to the next.
        C.HahaBarei1 = c.From;
        C.HahaBarei2 = c.To;
        C.HahaBareiRange = c.Range;
        EXPECT_EQ(Passes(), c.Pass) << c.From << "-" << c.To << (c.Range ? " range" : "");
    }
    C.HahaBarei1 = C.HahaBarei2 = "";
    C.HahaMotikomiIndex = 4; // "輸入": the dam is another class
    EXPECT_FALSE(Passes());
    C.HahaMotikomiIndex = 0;

    // A dam missing from the breeding file: age 0, "その他", no age passes.
    Breeding({});
    rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[19], "");
    EXPECT_EQ(rows[0].Cols[25], "その他");
    C.HahaBarei1 = "1";
    C.HahaBarei2 = "99";
    C.HahaBareiRange = true;
    EXPECT_FALSE(Passes());
}

TEST_F(SankuRelativesTest, DamsRegistrationAndPrize)
{
    YearFile("2022.DAT", {HorseRecord()});
    // The racing number in the breeding record leads from the dam to her two masters.
    Breeding({{Dam, DamRacer, "2018"}});
    // Central affiliation, local affiliation -> column 26; the prize adds both masters.
    struct TCase
    {
        const char *Central, *Local, *Shown;
    };
    // Only central "3" together with local "4" shows "無"; a different code on either side is
    // enough for "有".
    for (const TCase& c :
         {TCase{"3", "4", "無"}, TCase{"3", "2", "有"}, TCase{"1", "4", "有"}, TCase{"0", "1", "有"}}) {
        TMaster um{DamRacer, "ハハ", "000000100"}, nu{DamRacer, "ハハ", "000000050"};
        um.Syozoku = c.Central;
        nu.Syozoku = c.Local;
        Masters(false, {um});
        Masters(true, {nu});
        const auto rows = Run();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Cols[26], c.Shown) << c.Central << c.Local;
        // 100 + 50 units of 100 yen make 15,000 yen.
        EXPECT_EQ(rows[0].Cols[20], FormatMoney(15000));
        C.TourokuUmuIndex = 1; // "有"
        EXPECT_EQ(Passes(), std::string(c.Shown) == "有");
        // Cleared so that the next Run is not filtered by registration.
        C.TourokuUmuIndex = 0;
    }
    C.HahaSyoukin = "1"; // 10,000 yen: 15,000 passes
    EXPECT_TRUE(Passes());
    // 20,000 yen, more than the dam's 15,000.
    C.HahaSyoukin = "2";
    EXPECT_FALSE(Passes());
}

TEST_F(SankuRelativesTest, SiblingsThroughTheIndexes)
{
    YearFile("2022.DAT", {HorseRecord()});
    Masters(false, {{Horse, "ジブン", "000000005"},
                    {"2019100001", "アニ", "000000001"},
                    {"2020100001", "アネ", "000000002"},
                    {"2021100001", "オトウト", "000000002"}});
    Masters(true, {{"2023300001", "チホウ", "000000003"}});
    // The horse itself is listed under its dam but left out of the figures, or its 500 yen would
    // be the highest. The last entry belongs to another dam and must not count.
    SiblingIndex(false, {SiblingEntry(Dam, Horse), SiblingEntry(Dam, "2019100001"), SiblingEntry(Dam, "2020100001"),
                         SiblingEntry(Dam, "2021100001"), SiblingEntry("1020000002", "2019100002")});
    SiblingIndex(true, {});
    C.BrMax = "0"; // a condition that every horse meets: the columns are filled
    auto rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(167)) << "100, 200, 200 yen: rounded up";
    EXPECT_EQ(rows[0].Cols[22], FormatMoney(200));
    EXPECT_EQ(rows[0].Cols[23], "") << "no near-relatives condition";

    C.BrSelf = true;
    rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    // With the horse's own 500 yen: (500 + 100 + 200 + 200) / 4 = 250.
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(250));
    EXPECT_EQ(rows[0].Cols[22], FormatMoney(500));
    C.BrSelf = false;

    // A local sibling also in UM.IDX comes through the central index only.
    SiblingIndex(true, {SiblingEntry(Dam, "2019100001"), SiblingEntry(Dam, "2023300001")});
    // 2019100001 is now in both indexes. Counted twice it would bring the average down to 900 / 5
    // = 180 instead of 800 / 4 = 200.
    rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(200)) << "100, 200, 200, 300";
    EXPECT_EQ(rows[0].Cols[22], FormatMoney(300));

    C.BrAvg = "1";
    EXPECT_FALSE(Passes()) << "an average of 200 yen is below 10,000";
    // Both prize conditions are emptied so that the next result depends on the no-siblings box
    // alone.
    C.BrAvg = C.BrMax = "";
    C.BrNasi = true;
    EXPECT_FALSE(Passes()) << "the horse has siblings";
    SiblingIndex(false, {SiblingEntry(Dam, Horse)});
    SiblingIndex(true, {});
    EXPECT_TRUE(Passes()) << "only itself";
    C.BrNasi = false;
    C.BrAvg = "1";
    EXPECT_FALSE(Passes()) << "no siblings: average 0";
    EXPECT_TRUE(Boxes.empty());
}

// Here the siblings come from the year files instead of the indexes. One foal counts for each
// year, the first of the dam's in that year's file, and last year's and this year's foals are left
// out.
TEST_F(SankuRelativesTest, SiblingsFromTheYearFilesInTheirWindow)
{
    C.BrNotRaceHorse = true;
    C.BrMax = "0";
    C.SexIndex = 1; // keeps the second foal of 2022 out of the hits
    // The dam's first foal of each year; 2025 is last year, 2026 this year.
    YearFile("2020.DAT", {Foal("2020100001", "1099999999", Dam).Rec, Foal("2020100002", "1099999999", Dam).Rec});
    YearFile("2022.DAT", {HorseRecord(), Foal("2022100002", Dam).At(39, "2").Rec});
    // The file lies in a subfolder, and its foal still counts.
    YearFile("sub/2024.DAT", {Foal("2024100001", "1099999999", Dam).Rec});
    YearFile("2025.DAT", {Foal("2025100001", Dam).Rec});
    YearFile("2026.DAT", {Foal("2026100001", Dam).Rec});
    // The foals of 2025 and 2026 have 900 yen each, so the highest prize would show it if either
    // were let in.
    Masters(false, {{Horse, "ジブン", "000000005"},
                    {"2024100001", "ヨンサイ", "000000002"},
                    {"2025100001", "イッサイ", "000000009"},
                    {"2026100001", "トウサイ", "000000009"}});
    auto rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    // 2020 (never raced: 0 yen) and 2024 (200 yen); the horse is the first of 2022.
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(100));
    EXPECT_EQ(rows[0].Cols[22], FormatMoney(200));
    C.BrSelf = true;
    rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    // (0 + 200 + 500) / 3 = 233.3, rounded up.
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(234));
    EXPECT_EQ(rows[0].Cols[22], FormatMoney(500));
}

// Near relatives are the offspring of the dam and of the mares behind her; here the aunt is found
// through the granddam's number in the horse's record. The sibling and near-relative columns are
// each filled only when a condition of their own group is set.
TEST_F(SankuRelativesTest, NearRelativesTakeTheDamsOffspringOnce)
{
    YearFile("2022.DAT", {HorseRecord()});
    Masters(false, {{"2019100001", "アニ", "000000001"},
                    {"2020100001", "アネ", "000000002"},
                    {"2012100001", "オバ", "000000009"}});
    SiblingIndex(false, {SiblingEntry(Dam, "2019100001"), SiblingEntry(Dam, "2020100001"),
                         SiblingEntry(Granddam, "2012100001")});
    SiblingIndex(true, {});
    C.KinsinMax = "0";
    auto rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[21], "") << "no siblings' condition";
    EXPECT_EQ(rows[0].Cols[23], FormatMoney(400)) << "100, 200 and the aunt's 900";
    EXPECT_EQ(rows[0].Cols[24], FormatMoney(900));
    C.BrMax = "0";
    rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Cols[21], FormatMoney(150));
    // (100 + 200 + 900) / 3 = 400; taking the dam's two offspring twice would give 1500 / 5 = 300.
    EXPECT_EQ(rows[0].Cols[23], FormatMoney(400)) << "the dam's offspring are not counted twice";
    // Asks for an average of 10,000 yen, far above 400.
    C.KinsinAvg = "1";
    EXPECT_FALSE(Passes());
}
