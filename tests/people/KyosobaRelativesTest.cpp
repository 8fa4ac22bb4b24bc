/*
 * Checks how a horse's relatives are collected and how its five-generation pedigree becomes grid
 * cells and a list of crosses. The relatives tests write small year, breeder and master files into
 * a temporary program folder, then let Collect scan the foals of one or more mares and merge each
 * foal with its master records. The files must exist before Collect runs, and messages meant for
 * the user are caught in a list. The pedigree tests need no files: they build a record in memory
 * and pass it straight to the functions.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/ClassInbreed.h"
#include "import/ClassUmaLookup.h"
#include "people/ClassKyosobaRelatives.h"
#include "support/HorseMasterFiles.h"
#include "support/TempProgramFolder.h"

using namespace HorseFiles;

namespace {

// The mare that the profile horse shares with the foals of the sibling tests.
constexpr const char* Dam = "1020000001";

// The order of the members matters: the folder comes first so that paths lead into it, Boxes
// exists before the lookup whose callback fills it, and Relatives is built last from the lookup.
// The fixed year 2026 makes the ages predictable.
class KyosobaRelativesTest : public ::testing::Test
{
protected:
    TTempProgramFolder Folder;
    std::vector<std::string> Boxes;
    TUmaLookup Lookup{"TfrmKyosobaInfo", [this](const std::string& text) { Boxes.push_back(text); }};
    TKyosobaRelatives Relatives{Lookup, 2026};

    // The profile horse (2012), its dam born 2008.
    static std::string HorseRecord() { return Foal("2012100001", Dam).At(375, "2008").Rec; }
    std::vector<TRelativeRow> Rows(TRelativeKind kind = TRelativeKind::Brother)
    {
        std::vector<TRelativeRow> rows;
        Relatives.Collect(HorseRecord(), "2012100001", kind, rows);
        return rows;
    }
};

} // namespace

TEST_F(KyosobaRelativesTest, FoalsOfTheDamFromEitherMasterOrTheirOffspringRecord)
{
    // The code at 48 is the breeder's and matches the one at 11 of the BR record below; the text
    // at 259 is the dam's name. This foal is in neither master, so both are needed to fill its
    // row.
    YearFile("2010.DAT", {Foal("2010100001", Dam).At(48, "00000777").At(259, Utf8ToSjis("ハハウマ")).Rec});
    YearFile("2012.DAT", {HorseRecord()});
    YearFile("2014.DAT", {Foal("2014100001", Dam).Rec});
    YearFile("2016.DAT", {Foal("2016100001", Dam).Rec});
    Write(GetBRDatPath(), TRecordBuilder("BR").Set(11, "00000777").Set(91, Utf8ToSjis("北の牧場")).Str());
    TMaster central{"2014100001", "チュウオウ", "000000300"};
    central.Syozoku = "3";
    central.Zaikyu = "1";
    central.BirthDate = "20140415";
    TMaster local{"2014100001", "チホウ", "000000200"};
    local.Region = "大井";
    local.Trainer = "地方師";
    TMaster registered{"2016100001", "ゲンエキ", "000001000"};
    registered.Zaikyu = "1";
    registered.BirthDate = "20160301";
    registered.Trainer = "調教師";
    Masters(false, {central, registered});
    Masters(true, {local});

    const auto rows = Rows();
    // Four foals are written and three are returned, oldest first; the youngest-first order is
    // seen only in the window's grid.
    ASSERT_EQ(rows.size(), 3u) << "the profile horse is left out";
    // Neither master: the dam's name and year, the breeder from BR.
    EXPECT_EQ(rows[0][RelativeCol::Bamei], "ハハウマの2010");
    // 2026 - 2010 = 16.
    EXPECT_EQ(rows[0][RelativeCol::Age], "16歳");
    EXPECT_EQ(rows[0][RelativeCol::Breeder], "北の牧場");
    EXPECT_EQ(rows[0][RelativeCol::BirthDate], "20100415");
    EXPECT_EQ(rows[0][RelativeCol::KettoNum], "2010100001");
    EXPECT_EQ(rows[0][RelativeCol::Syoukin], "");
    // Both masters, central affiliation "3": the local record, the prizes summed.
    EXPECT_EQ(rows[1][RelativeCol::Bamei], "チホウ");
    EXPECT_EQ(rows[1][RelativeCol::Syozoku], "大井");
    EXPECT_EQ(rows[1][RelativeCol::Zaikyu], "") << "no stable mark from a local record";
    EXPECT_EQ(rows[1][RelativeCol::Chokyosi], "地方師");
    // The masters count prizes in hundreds of yen: (300 + 200) * 100 = 50000.
    EXPECT_EQ(rows[1][RelativeCol::Syoukin], FormatMoney(50000));
    // Central only: stabled, affiliated.
    EXPECT_EQ(rows[2][RelativeCol::Bamei], "ゲンエキ");
    EXPECT_EQ(rows[2][RelativeCol::Zaikyu], "在");
    EXPECT_EQ(rows[2][RelativeCol::Syozoku], "美浦");
    EXPECT_EQ(rows[2][RelativeCol::Age], "10歳");
    EXPECT_EQ(rows[2][RelativeCol::BirthDate], "20160301");
    EXPECT_EQ(rows[2][RelativeCol::Syoukin], FormatMoney(100000));
    // With the index and the breeder file both in place, nothing is reported.
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(KyosobaRelativesTest, NearRelativesScanThreeMaresAndAMissingIndexIsReportedOnce)
{
    const std::string granddam = "1010000001", greatGranddam = "1000000001";
    std::string horse = HorseRecord();
    YearFile("2012.DAT", {horse});
    YearFile("2004.DAT", {Foal("2004100001", granddam).Rec});
    YearFile("1996.DAT", {Foal("1996100001", greatGranddam).Rec});
    YearFile("2014.DAT", {Foal("2014100001", Dam).Rec});
    Masters(true, {});
    // No UM.IDX and no BR.DAT: one box each for the whole list, every foal still listed.
    std::vector<TRelativeRow> rows;
    // Extends the horse's record along the female line. Ancestors lie in blocks of 153 bytes from
    // offset 96, so blocks 5 and 13 start at 96 + 5 * 153 = 861 and 96 + 13 * 153 = 2085; the
    // birth year is 126 bytes into a block, hence 987 and 2211.
    const std::string record = [&] {
        TPedigreeBuilder p(horse.substr(0, 10));
        p.Rec = horse;
        p.At(861, granddam).At(987, "2000").At(2085, greatGranddam).At(2211, "1990");
        return p.Rec;
    }();
    Relatives.Collect(record, "2012100001", TRelativeKind::Kinsin, rows);
    // One foal for each of the three mares; the order of the rows follows the mares, dam,
    // granddam, great-granddam, and not the birth years.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][RelativeCol::KettoNum], "2014100001") << "the dam's foals first";
    EXPECT_EQ(rows[1][RelativeCol::KettoNum], "2004100001");
    EXPECT_EQ(rows[2][RelativeCol::KettoNum], "1996100001");
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Not Found " + GetUMIdxPath(), "Not Found " + GetBRDatPath()}));
}

// Ancestors are numbered generation by generation from 0, the sire. A cell's number is the first
// one of its column plus the row divided by the block height: column 1, row 24 is 2 + 24 / 8 = 5,
// and column 3, row 30 is 14 + 30 / 2 = 29.
TEST(KyosobaGodaiTest, CellsOfTheFiveGenerations)
{
    TPedigreeBuilder p("2012100001");
    p.Set(29, "1900000029", ""); // the last fourth-generation ancestor, without a name
    p.At(228, Utf8ToSjis("浦河町"));
    // Holds the first three generations, 2 + 4 + 8 = 14 ancestors; the last two columns are read
    // from the record instead.
    std::array<TSandaiInfo, 14> sandai;
    for (int k = 0; k < 14; ++k)
        sandai[static_cast<std::size_t>(k)] = {Utf8ToSjis("祖先" + std::to_string(k)), "2000年", "鹿毛"};
    // An empty name here must appear as "(不明)" in the cell of ancestor 5.
    sandai[5].Name.clear();
    std::string rec = p.Rec;
    // FillGodai also changes the record it is given, so a copy is passed and examined further
    // down.
    const TGodaiCells cells = FillGodai(rec, sandai);
    EXPECT_EQ(cells[0][0], "<body><br><br><br><br><br><br><br><font size=12><b>祖先0</b></font><br><br><br>2000年 "
                           "鹿毛 浦河町</body>");
    EXPECT_EQ(cells[1][24], "<body><br><br><br><font size=11><b>(不明)</b></font><br><br><br>2000年</body>");
    EXPECT_EQ(cells[2][28], "<body><br><font size=10><b>祖先13</b></font><br><br>2000年</body>");
    EXPECT_EQ(cells[0][1], "") << "inside a merged block";
    EXPECT_EQ(cells[3][2], "ANC15");
    EXPECT_EQ(cells[3][30], "(不明)");
    EXPECT_EQ(cells[4][31], "ANC61");
    // The empty name is written into the record, padded with NUL bytes.
    const std::size_t at = 2238 + 47 * 15 + 10;
    // Ancestors from 14 on take 47 bytes each, starting at 2238. Number 29 is the 15th after the
    // first, and its name follows a ten-digit number, which gives the offset above.
    EXPECT_EQ(rec.substr(at, 36), [] {
        std::string s = Utf8ToSjis("(不明)");
        s.resize(36, '\0');
        return s;
    }());

    struct TCase
    {
        int Col, Row, Block;
    };
    // A row maps to the top row of its merged block. The blocks are 16, 8, 4, 2 and 1 rows high
    // from left to right, so row 13 of column 1 belongs to the block starting at 8.
    for (const TCase& c :
         {TCase{0, 15, 0}, TCase{0, 16, 16}, TCase{1, 13, 8}, TCase{2, 7, 4}, TCase{3, 5, 4}, TCase{4, 5, 5}})
        EXPECT_EQ(GodaiBlockRow(c.Col, c.Row), c.Block) << c.Col << "," << c.Row;
    EXPECT_EQ(CrossMarkColor(1), "#CCFFCC");
    EXPECT_EQ(CrossMarkColor(12), "#9999FF");
    // Marks run from 1 to 12; anything outside gives an empty colour instead of an index past the
    // table.
    for (int mark : {0, -1, 13})
        EXPECT_EQ(CrossMarkColor(mark), "");
}

TEST(KyosobaGodaiTest, AtMostTwelveCrossesAreListed)
{
    // Thirteen fifth-generation ancestors on the sire's side recur on the dam's side.
    TPedigreeBuilder p("2012100001");
    // Numbers 30 to 45 are the sire's side of the fifth generation and 46 to 61 the dam's, so this
    // pairs 30 with 46 up to 42 with 58.
    for (int k = 0; k < 13; ++k)
        p.Same(46 + k, 30 + k);
    TInbreed inbreed;
    const std::vector<std::string> lines = FindGodaiCrosses(inbreed, p.Rec, false);
    EXPECT_EQ(lines.size(), 12u);
    // The search itself found the thirteenth cross; only the returned list stops at twelve.
    EXPECT_FALSE(inbreed.CrossLine(13).empty());
    EXPECT_EQ(GodaiCrossLines(inbreed, false), lines);

    // An offspring record that was not found: NUL bytes, no crosses.
    const std::string none(StoreWidth::SK, '\0');
    EXPECT_TRUE(FindGodaiCrosses(inbreed, none, true).empty());
    EXPECT_TRUE(FindGodaiCrosses(inbreed, none, false).empty());
}
