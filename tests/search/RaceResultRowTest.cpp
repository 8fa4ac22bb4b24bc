/*
 * Checks how the records of one runner become the texts of a statistics row, column by column.
 * Each test starts from the complete fixture, overwrites the fields that choose a case, makes the
 * row and compares only the columns that matter. Since the other fields keep their values, an
 * empty column shows that the rule suppressed it, not that its data was absent. Place odds and the
 * local-first flag are also tested through their own functions.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "search/ClassRaceResultRow.h"
#include "search/RaceResultFixtures.h"

namespace {

// Starts from fresh texts on each call, so nothing carries over from an earlier row. Without NC
// the maker gets an empty string, not a blank record.
TRaceResultRowTexts Row(const TRunnerRecords& r, bool withNC = true)
{
    TRaceResultRowTexts out;
    MakeRaceResultRow(r.SE.Str(), withNC ? r.NC.Str() : std::string(), r.HR.Str(), r.NU.Str(), r.UM.Str(),
                      r.RA.Str(), out);
    return out;
}

std::string Blanks(size_t n)
{
    return std::string(n, ' ');
}

// Compares only the columns in the map; one left out is not checked.
void ExpectColumns(const TRaceResultRowTexts& row, const std::map<int, std::string>& expected, const char* what)
{
    for (const auto& [col, text] : expected)
        EXPECT_EQ(row.Utf8(col), text) << what << ", column " << col;
}

} // namespace

TEST(RaceResultRowTest, ACentralRowShowsEveryColumn)
{
    TRunnerRecords r("202405260511", "05", "2021104567");
    const TRaceResultRowTexts row = Row(r);
    EXPECT_FALSE(row.Banei);
    // Most texts are padded to a fixed width, so the leading blanks count. Widths of names are in
    // Shift-JIS bytes, two for each Japanese character: in column 55 the 6-digit code and 10
    // characters take 26 of 70 bytes, leaving 44 blanks. Prizes are in units of 100 yen: 00030000
    // is 3,000,000 yen, shown as 3,000千円.
    ExpectColumns(row,
                  {{0, "2024"},
                   {1, " 5"},
                   {2, "26"},
                   {3, "東京"},
                   {4, "11"},
                   {5, "日本ダービー" + Blanks(8)},
                   {6, "芝"},
                   {7, "Ｇ１"},
                   {8, "馬齢"},
                   {9, "サラ系２歳"},
                   {10, "オープン"},
                   {12, "2400"},
                   {13, "良"},
                   {14, ""},
                   {15, "晴"},
                   {16, "18"},
                   {17, "3"},
                   {18, " 5"},
                   {19, "テストホース"},
                   {20, "美浦"},
                   {21, "騎手一郎"},
                   {22, "調教太郎"},
                   {23, "馬主ホールディングス"},
                   {24, "生産牧場"},
                   {25, "2021"},
                   {26, " 3"},
                   {27, " 3"},
                   {28, "牡"},
                   {29, "栗毛"},
                   {30, "父馬"},
                   {31, "母馬"},
                   {32, "父父馬"},
                   {33, "母父馬"},
                   {34, "   5.2"},
                   {35, " 2"},
                   {36, "   1"},
                   {37, "   1"},
                   {38, "   3,000千円"},
                   {39, "      15千円"},
                   {40, "57.0"},
                   {41, "  486"},
                   {42, "逃げ"},
                   {43, "0"},
                   {44, "2.23.5"},
                   {45, "34.5"},
                   {46, " 3"},
                   {47, " 3"},
                   {48, " 2"},
                   {49, " 1"},
                   {50, "  1.5"},
                   {51, "202405260511"},
                   {52, "2021104567"},
                   {53, "05339"},
                   {54, "01234"},
                   {55, "123456馬主ホールディングス" + Blanks(70 - 6 - 20)},
                   {56, "00001234生産牧場" + Blanks(80 - 8 - 8)},
                   {57, "0"}},
                  "central");
}

TEST(RaceResultRowTest, ALocalRowTakesTheLocalHorseTrainerRegionAndConditionName)
{
    // Course 44 in the race key gives 大井 in column 3, while the same word in column 20 comes from
    // the NC record.
    TRunnerRecords r("202406124411", "03", "2021200001");
    r.SE.Set(84, "3");
    r.NC.Set(195, TRunnerRecords::Sjis("大井"));
    // Column 10 takes the fourth and fifth characters, here 三 and a wide blank, and drops the
    // blank.
    r.RA.Set(637, TRunnerRecords::Sjis("Ｃ２　三　四組"));
    r.UM.Set(TRecordField{46, 36}, TRunnerRecords::Sjis("中央の名"));
    // UM and NU get different names because the fixture gives them the same one, which could not
    // show which record was read. The field is given with its width of 36 bytes, as these 8-byte
    // names are shorter than the fixture's 12-byte one.
    r.NU.Set(TRecordField{46, 36}, TRunnerRecords::Sjis("地方の名"));
    TRaceResultRowTexts row = Row(r);
    ExpectColumns(row, {{3, "大井"}, {10, "三"}, {19, "地方の名"}, {20, "大井"}, {50, "  1.5"}}, "local");

    // "以下" in the condition name's fourth and fifth characters reads as nothing, and
    // a local trainer without a region shows no affiliation (its profile then looks in
    // the local store first).
    r.RA.Set(637, TRunnerRecords::Sjis("Ｃ２　以下"));
    row = Row(r, false);
    ExpectColumns(row, {{10, ""}, {20, ""}}, "local without region");
    EXPECT_EQ(LocalFirstFlag(row.Utf8(20)), 1);
}

TEST(RaceResultRowTest, ABaneiRowShowsMoistureAndHexadecimalWeights)
{
    TRunnerRecords r("202401078301", "02", "2019300001");
    r.RA.Set(888, "19").Set(705, "23");
    // Weights here are hexadecimal: 2BC is 700 and 3E8 is 1000, with no decimal point put into
    // column 40. Corners and the 345 behind column 45 are still in the record, yet those columns
    // must stay empty; the time in column 44 remains.
    r.SE.Set(288, "2BC").Set(79, "A").Set(324, "3E8");
    const TRaceResultRowTexts row = Row(r);
    EXPECT_TRUE(row.Banei);
    ExpectColumns(row,
                  {{13, ""}, {14, "2.5"}, {40, "700"}, {41, " 1000"}, {42, ""}, {45, ""}, {46, ""}, {49, ""},
                   {44, "2.23.5"}},
                  "banei");
}

TEST(RaceResultRowTest, AbnormalityEmptiesTheRunningColumns)
{
    struct TCase
    {
        const char* ijo;
        const char* rank;
        // Whether column 42, and columns 44 to 49, have a text.
        bool style, time;
    };
    // The fixture's finishing position 01 stays in the record, so the word in column 37 must come
    // from the code at 331 alone. Code 4 keeps the running style but loses time and corners; code
    // 0 is the control that shows them all.
    const TCase cases[] = {
        {"1", "取消", false, false},
        {"2", "発除", false, false},
        {"3", "競除", false, false},
        {"4", "中止", true, false},
        {"0", "   1", true, true},
    };
    for (const TCase& c : cases) {
        TRunnerRecords r("202405260511", "05", "2021104567");
        r.SE.Set(331, c.ijo);
        const TRaceResultRowTexts row = Row(r);
        EXPECT_EQ(row.Utf8(37), c.rank) << c.ijo;
        EXPECT_EQ(row.Utf8(43), c.ijo);
        EXPECT_EQ(row.Utf8(57), c.ijo);
        EXPECT_EQ(!row.Utf8(42).empty(), c.style) << c.ijo;
        for (int col : {44, 45, 46, 47, 48, 49})
            EXPECT_EQ(!row.Utf8(col).empty(), c.time) << c.ijo << " column " << col;
    }
}

TEST(RaceResultRowTest, BodyWeightsNotMeasuredShowKeifu)
{
    struct TCase
    {
        const char* course;
        const char* breed;
        const char* weight;
        const char* text;
    };
    // The breed code, not the course, decides how the weight is read: course 83 with a blank breed
    // reads 999 as a decimal weight here, and course 05 with breed B reads 1F4 as 500. The mark
    // for not measured is 999 at course 05 with a blank breed and FFF for the hexadecimal breeds;
    // 000 gives no text.
    const TCase cases[] = {
        {"05", " ", "999", "計不"},  {"83", "A", "FFF", "計不"}, {"83", "I", "FFF", "計不"},
        {"05", " ", "000", ""},      {"83", " ", "999", "  999"}, {"05", "B", "1F4", "  500"},
    };
    for (const TCase& c : cases) {
        TRunnerRecords r(std::string("20240526") + c.course + "11", "05", "2021104567");
        r.SE.Set(79, c.breed).Set(324, c.weight);
        EXPECT_EQ(Row(r).Utf8(41), c.text) << c.course << c.breed << c.weight;
    }
}

TEST(RaceResultRowTest, PlaceOddsComeFromTheRunnersPlacePayout)
{
    TRunnerRecords r("202405260511", "07", "2021104567");
    // Places of horses 5, 7 and 2; horse 7 paid 320 yen, rounded to one decimal.
    r.HR.Set(141, "0500000015001").Set(154, "0700000032504").Set(167, "0200000011002");
    // The entries are 13 bytes apart, and the second matches horse 07: 000000325 yen over 100 is
    // 3.25, shown as 3.3. The half goes up; rounding half to even would give 3.2.
    EXPECT_EQ(GetFukusyoOdds(r.SE.Str(), r.HR.Str()), "  3.3");
    r.SE.Set(28, "09");
    EXPECT_EQ(GetFukusyoOdds(r.SE.Str(), r.HR.Str()), "") << "no place for horse 9";
    r.SE.Set(28, "00");
    // Both numbers are now 00, so a plain comparison of the bytes would match and show 1.5.
    r.HR.Set(141, "0000000015001");
    EXPECT_EQ(GetFukusyoOdds(r.SE.Str(), r.HR.Str()), "") << "horse number 0 never matches";
    EXPECT_EQ(GetFukusyoOdds(r.SE.Str(), std::string(719, '\0')), "") << "a payout not found";
}

TEST(RaceResultRowTest, MissingRecordsGiveEmptyHorseAndRaceColumns)
{
    TRunnerRecords r("202405260511", "05", "2021104567");
    TRaceResultRowTexts row;
    // Records not found come in two forms, empty strings and zero bytes, and both must read as no
    // text. Columns 0 and 37 still have theirs, as they need only the runner record.
    MakeRaceResultRow(r.SE.Str(), std::string(5098, '\0'), {}, {}, std::string(1609, '\0'), {}, row);
    ExpectColumns(row, {{19, ""}, {5, ""}, {25, ""}, {50, ""}, {0, "2024"}, {37, "   1"}}, "missing");
}

TEST(RaceResultRowTest, TheLocalFirstFlagPrefersTheCentralStoreOnlyForCentralAndForeignHorses)
{
    for (const char* central : {"美浦", "栗東", "外国"})
        EXPECT_EQ(LocalFirstFlag(central), 0) << central;
    // The empty text counts as local, which is what a local trainer without a region gives.
    for (const char* local : {"", "大井", "船橋"})
        EXPECT_EQ(LocalFirstFlag(local), 1) << local;
}
