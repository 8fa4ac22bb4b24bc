/*
 * Checks the functions that translate racing data codes to display text and back by running tables
 * of inputs against fixed expected results. Many of those functions write into a string owned by
 * the caller, so Written gives them one that already holds a marker, which separates "set to
 * empty" from "left alone". ExpectTexts runs lists of named lambdas through Written, while the
 * tests with several columns loop over local arrays of structs. Functions that return a value are
 * compared directly. The running-style test is the one that changes shared state, the global
 * Config, and it puts the old pointer back at the end.
 */
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"

namespace {

using TWriter = std::function<void(std::string&)>;

// Runs a code book on an output that already holds `seed`, so that "untouched"
// answers show as the seed.
std::string Written(const TWriter& codeBook, const std::string& seed = "<seed>")
{
    // The seed is copied into a fresh string on each call, so no case sees the output of another.
    // A function that appended instead of assigning would show up too, as the seed followed by its
    // text.
    std::string out = seed;
    codeBook(out);
    return out;
}

// Holds one call with the text it must produce. The lambda is stored and run later by ExpectTexts,
// so whatever it captures by reference must still exist then.
struct TTextCase
{
    const char* Name;
    // Any arguments besides the output string are fixed inside the lambda, which lets functions
    // with different signatures share one list.
    TWriter CodeBook;
    std::string Expected;
};

void ExpectTexts(const std::vector<TTextCase>& cases)
{
    // EXPECT_EQ records a failure and carries on, so one wrong entry does not hide the ones after
    // it. The name is what identifies the entry in the message.
    for (const TTextCase& c : cases)
        EXPECT_EQ(Written(c.CodeBook), c.Expected) << c.Name;
}

} // namespace

// Pins the cut-over between two neighbouring days: 20190531 still gives the old names and 20190601
// gives the new ones. The classes 701, 702, 703 and 999 read the same on both sides, and class 7
// has a name only before the change.
TEST(Codes, RaceClassChangesNamesAfter20190531)
{
    struct
    {
        // The date is an integer in year, month, day order, so comparing numbers compares days.
        int Date;
        int Class;
        // Old names are the class times one hundred, padded with blanks to four places: 5 gives "
        // 500", 10 gives "1000" and 0 gives "   0". From the change on, a class without a name
        // gives four blanks, not an empty string.
        std::string Expected;
    } cases[] = {
        {20190531, 5, " 500万下"},   {20190601, 5, "1勝クラス"}, {20190531, 10, "1000万下"},
        {20190601, 10, "2勝クラス"}, {20190531, 16, "1600万下"}, {20190601, 16, "3勝クラス"},
        {20190531, 7, " 700万下"},   {20190601, 7, "    "},      {20190531, 701, "新馬"},
        {20190601, 701, "新馬"},     {20190531, 702, "未出走"},  {20190601, 702, "未出走"},
        {20190531, 703, "未勝利"},   {20190601, 703, "未勝利"},  {20190531, 999, "オープン"},
        {20190601, 999, "オープン"}, {20190601, 0, "    "},      {19990101, 0, "   0万下"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { RaceClassToText(c.Date, c.Class, o); }), c.Expected)
            << c.Date << " class " << c.Class;
    }

    // The record and date forms meet the same table.
    EXPECT_EQ(Written([](std::string& o) { RaceClassTextFromChars("20190531", "005", o); }), " 500万下");
    // The class arrives here as three digits with leading zeros, so "005" has to reach the same
    // row as the integer 5 in the table above.
    EXPECT_EQ(Written([](std::string& o) { RaceClassTextFromChars("20190601", "005", o); }), "1勝クラス");
    EXPECT_EQ(Written([](std::string& o) { RaceClassTextFromChars("20240101", "703", o); }), "未勝利");
    using namespace std::chrono;
    // These two calendar dates are adjacent, so a conversion to the integer form that was off by a
    // single day would swap one of the names.
    EXPECT_EQ(Written([](std::string& o) { RaceClassTextFromDate(2019y / May / 31d, 16, o); }), "1600万下");
    EXPECT_EQ(Written([](std::string& o) { RaceClassTextFromDate(2019y / June / 1d, 16, o); }), "3勝クラス");
}

// Covers the full name, the one-character name and the way back from name to code. The two forward
// functions differ on missing codes: "00", "" and two blanks give an empty name but still give the
// character "外".
TEST(Codes, RacecourseNamesCharactersAndCodes)
{
    struct
    {
        // A leading blank is accepted, so " 5" reads as course 5, but a trailing one is not, and
        // "5 " falls to the same answer as unknown codes such as "XX" and "11".
        std::string Code;
        std::string Name;
        std::string Char;
    } cases[] = {
        {"01", "札幌", "札"},   {"07", "中京", "名"}, {"10", "小倉", "小"}, {"30", "門別", "門"}, {"33", "帯広", "帯"},
        {"48", "名古屋", "古"}, {"51", "姫路", "姫"}, {"53", "福山", "福"}, {"58", "札幌", "札"}, {"80", "春木", "春"},
        {"82", "岩見沢", "岩"}, {"84", "旭川", "旭"}, {"00", "", "外"},     {"", "", "外"},       {"  ", "", "外"},
        {"99", "海外", "外"},   {"XX", "海外", "外"}, {"11", "海外", "外"}, {"5 ", "海外", "外"}, {" 5", "東京", "東"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { CourseCodeToName(c.Code, o); }), c.Name) << "'" << c.Code << "'";
        EXPECT_EQ(Written([&](std::string& o) { CourseCodeToChar(c.Code, o); }), c.Char) << "'" << c.Code << "'";
    }

    // Every name maps back to its code, except the courses that share a name with
    // another (the later code wins) and the two the book leaves out.
    const std::map<std::string, std::string> mappedElsewhere = {{"33", "83"}, {"51", "00"}, {"58", "01"}, {"84", "34"}};
    // Walks the numbers 1 to 99. The buffer has room for two digits and the terminator, so the
    // upper bound must stay below 100.
    for (int n = 1; n < 100; ++n) {
        char code[3];
        std::snprintf(code, sizeof code, "%.2d", n);
        std::string name;
        CourseCodeToName(code, name);
        // Numbers without a course of their own share this name, which maps back to "00", so a
        // round trip cannot hold for them.
        if (name == "海外") continue;
        // Codes missing from the map must come back unchanged. For those in it, 33 gives "帯広" and
        // comes back as 83, 58 gives "札幌" and comes back as 01, and 51 comes back as "00".
        const auto other = mappedElsewhere.find(code);
        EXPECT_EQ(CourseNameToCode(name), other == mappedElsewhere.end() ? code : other->second) << name;
    }
    EXPECT_EQ(CourseNameToCode("帯広"), "83");
    EXPECT_EQ(CourseNameToCode("姫路"), "00");
    // A name that identifies no single course gives "00", as the empty name does, so a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(CourseNameToCode(""), "00");
    EXPECT_EQ(CourseNameToCode("海外"), "00");
}

// Checks the three course predicates together with two code mappings, so that one row shows how a
// course is treated throughout.
TEST(Codes, CoursePredicatesAndMaps)
{
    struct
    {
        std::string Code;
        // The flags are not exclusive: 81, 83 and 84 are both Nar and Banei. "00" and "XX" are
        // none of the three, while 99 counts as Nar although the name table calls it "海外".
        bool Jra, Nar, Banei;
        // In the first column 42, 44 and 45 become 92, 94 and 95, and the other rows come back as
        // given, even "XX". An empty second column means the function clears the output, since the
        // seed would show otherwise.
        std::string SouthKanto, Movie;
    } cases[] = {
        {"01", true, false, false, "01", ""},     {"10", true, false, false, "10", ""},
        {"00", false, false, false, "00", ""},    {"11", false, true, false, "11", ""},
        {"30", false, true, false, "30", "3601"}, {"42", false, true, false, "92", "1813"},
        {"44", false, true, false, "94", "2015"}, {"45", false, true, false, "95", "2135"},
        {"46", false, true, false, "46", "2219"}, {"80", false, true, false, "80", ""},
        {"81", false, true, true, "81", ""},      {"83", false, true, true, "83", "0304"},
        {"84", false, true, true, "84", ""},      {"85", false, true, false, "85", ""},
        {"99", false, true, false, "99", ""},     {"XX", false, false, false, "XX", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsJraCourse(c.Code), c.Jra) << c.Code;
        EXPECT_EQ(IsNarCourse(c.Code), c.Nar) << c.Code;
        EXPECT_EQ(IsBaneiCourse(c.Code), c.Banei) << c.Code;
        EXPECT_EQ(MapSouthKantoCourseCode(c.Code), c.SouthKanto) << c.Code;
        EXPECT_EQ(Written([&](std::string& o) { NarCourseToMovieCode(c.Code, o); }), c.Movie) << c.Code;
    }
}

// Runs five views of one track code side by side, so that a change to one of them cannot drift
// away from the rest unnoticed.
TEST(Codes, TrackTable)
{
    struct
    {
        int Code;
        std::string Text;
        // Kind separates jump tracks (3) and code 90 (4) from turf (1) and dirt (2), while
        // TurfDirt folds jump tracks into 1, even code 52, whose text runs from turf to dirt.
        // Codes 27 and 28 have a surface text and letter, yet both numbers are 0. The rows -1 and
        // 1000 probe values far outside the table.
        int Kind, TurfDirt;
        std::string Surface, Letter;
    } cases[] = {
        {10, "芝直", 1, 1, "芝", "T"},
        {11, "芝", 1, 1, "芝", "T"},
        {17, "芝", 1, 1, "芝", "T"},
        {12, "芝外", 1, 1, "芝", "T"},
        {19, "芝内→外", 1, 1, "芝", "T"},
        {14, "芝外→内", 1, 1, "芝", "T"},
        {21, "芝内2周", 1, 1, "芝", "T"},
        {22, "芝外2周", 1, 1, "芝", "T"},
        {23, "ダ", 2, 2, "ダ", "D"},
        {24, "ダ", 2, 2, "ダ", "D"},
        {25, "ダ内", 2, 2, "ダ", "D"},
        {26, "ダ外", 2, 2, "ダ", "D"},
        {27, "サ", 0, 0, "サ", "A"},
        {28, "サ", 0, 0, "サ", "A"},
        {29, "ダ直", 2, 2, "ダ", "D"},
        {51, "障　芝・襷", 3, 1, "障", "S"},
        {52, "障　芝→ダ", 3, 1, "障", "S"},
        {58, "障　芝・内２周", 3, 1, "障", "S"},
        {59, "障　芝・外２周", 3, 1, "障", "S"},
        {90, "", 4, 0, "", ""},
        {91, "旧芝", 1, 1, "芝", "T"},
        {92, "旧ダ", 2, 2, "ダ", "D"},
        {0, "", 0, 0, "", ""},
        {30, "", 0, 0, "", ""},
        {50, "", 0, 0, "", ""},
        {99, "", 0, 0, "", ""},
        {-1, "", 0, 0, "", ""},
        {1000, "", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { TrackCodeToText(c.Code, o); }), c.Text) << c.Code;
        EXPECT_EQ(TrackCodeToSurfaceKind(c.Code), c.Kind) << c.Code;
        EXPECT_EQ(TrackCodeToTurfDirt(c.Code), c.TurfDirt) << c.Code;
        EXPECT_EQ(Written([&](std::string& o) { TrackCodeToSurfaceText(c.Code, o); }), c.Surface) << c.Code;
        EXPECT_EQ(Written([&](std::string& o) { TrackCodeToSurfaceLetter(c.Code, o); }), c.Letter) << c.Code;
        // The 7 and 9 need only differ from each other and from 0, the answer when a track is
        // neither. Code 23 has TurfDirt 2 and so picks 9, while code 27 has 0 and picks nothing.
        const int expectedSelect = c.TurfDirt == 1 ? 7 : c.TurfDirt == 2 ? 9 : 0;
        EXPECT_EQ(SelectByTurfDirt(c.Code, 7, 9), expectedSelect) << c.Code;
    }
}

// Compares the full adjustment with the narrower one that takes no date. For course 30 the two
// agree, turning track 26 into 24; for course 07 only the dated one changes anything.
TEST(Codes, TrackAdjustments)
{
    struct
    {
        std::string Course;
        int Track;
        // For course 07 the last day that changes is pinned: track 11 becomes 91 on 20120302 and
        // stays 11 on 20120303. Codes 91 and 92 are the rows with the "旧" texts in the track
        // table.
        std::string Date;
        int Adjusted, Mombetsu;
    } cases[] = {
        {"30", 26, "20200101", 24, 24}, {"30", 25, "20200101", 25, 25}, {"07", 11, "20120302", 91, 11},
        {"07", 23, "20100101", 92, 23}, {"07", 11, "20120303", 11, 11}, {"07", 24, "20100101", 24, 24},
        {"05", 11, "20100101", 11, 11}, {"05", 26, "20100101", 26, 26},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdjustTrackCode(c.Course, c.Track, c.Date), c.Adjusted) << c.Course << " " << c.Track;
        EXPECT_EQ(AdjustTrackCodeMombetsu(c.Course, c.Track), c.Mombetsu) << c.Course << " " << c.Track;
    }
}

// The fallback of every table: empty, a full-width space, "不明", "？？", "－" or the
// output left as passed in.
TEST(Codes, NumberedTablesAndTheirFallbacks)
{
    ExpectTexts({
        {"shubetsu 1", [](std::string& o) { RaceShubetsuToText(1, o); }, "混合２歳"},
        {"shubetsu 13", [](std::string& o) { RaceShubetsuToText(13, o); }, "サラ系３歳上"},
        {"shubetsu 59", [](std::string& o) { RaceShubetsuToText(59, o); }, "アラ系一般"},
        {"shubetsu 10", [](std::string& o) { RaceShubetsuToText(10, o); }, ""},
        {"tenko 4", [](std::string& o) { TenkoToText(4, o); }, "小雨"},
        {"tenko 0", [](std::string& o) { TenkoToText(0, o); }, "　"},
        {"tenko 7", [](std::string& o) { TenkoToText(7, o); }, "　"},
        {"baba 2", [](std::string& o) { BabaToText(2, o); }, "稍重"},
        {"baba 5", [](std::string& o) { BabaToText(5, o); }, "　"},
        {"juryo 3", [](std::string& o) { JuryoShubetsuToText("3", o); }, "馬齢"},
        {"juryo blank", [](std::string& o) { JuryoShubetsuToText(" ", o); }, ""},
        {"sex char 3", [](std::string& o) { SexToChar(3, o); }, "セ"},
        {"sex char 0", [](std::string& o) { SexToChar(0, o); }, "　"},
        {"sex age", [](std::string& o) { SexAgeToText(2, 4, o); }, "牝4"},
        {"sex age 0", [](std::string& o) { SexAgeToText(1, 0, o); }, "牡"},
        {"sex age unknown", [](std::string& o) { SexAgeToText(9, 12, o); }, "　12"},
        {"sex 0", [](std::string& o) { SexToText(0, o); }, "未設定・未整備"},
        {"sex 3", [](std::string& o) { SexToText(3, o); }, "セン"},
        {"sex 4", [](std::string& o) { SexToText(4, o); }, "<seed>"},
        {"tozai 0", [](std::string& o) { TozaiToText(0, o); }, "美浦"},
        {"tozai 1", [](std::string& o) { TozaiToText(1, o); }, "栗東"},
        {"tozai 2", [](std::string& o) { TozaiToText(2, o); }, "？？"},
        {"tozai blank text", [](std::string& o) { TozaiToTextOrBlank("", o); }, "美浦"},
        {"tozai text 1", [](std::string& o) { TozaiToTextOrBlank("1", o); }, "栗東"},
        {"tozai text X", [](std::string& o) { TozaiToTextOrBlank("X", o); }, "美浦"},
        {"tozai text 2", [](std::string& o) { TozaiToTextOrBlank("2", o); }, ""},
        {"motikomi 2", [](std::string& o) { MotikomiKubunToText(2, o); }, "輸入内国産扱い"},
        {"motikomi 9", [](std::string& o) { MotikomiKubunToText(9, o); }, "その他"},
        {"motikomi 4", [](std::string& o) { MotikomiKubunToText(4, o); }, "<seed>"},
        {"nosi result 3", [](std::string& o) { NosiResultToText(3, o); }, "不参加"},
        {"nosi result 0", [](std::string& o) { NosiResultToText(0, o); }, ""},
        {"nosi reason 3", [](std::string& o) { NosiReasonToText(3, o); }, "タイムオーバー"},
        {"nosi reason 0", [](std::string& o) { NosiReasonToText(0, o); }, "不明"},
        {"sumi 1", [](std::string& o) { FlagToSumiText('1', o); }, "済"},
        {"sumi 0", [](std::string& o) { FlagToSumiText('0', o); }, ""},
        {"minarai 1", [](std::string& o) { MinaraiToMark("1", o); }, "☆"},
        {"minarai 3", [](std::string& o) { MinaraiToMark("3", o); }, "▲"},
        {"minarai 0", [](std::string& o) { MinaraiToMark("0", o); }, ""},
        {"uma kigo 1", [](std::string& o) { UmaKigoToText(1, o); }, "(抽)"},
        {"uma kigo 12", [](std::string& o) { UmaKigoToText(12, o); }, "(父)(市)(地)"},
        {"uma kigo 41", [](std::string& o) { UmaKigoToText(41, o); }, "(父)(外)[地]"},
        {"uma kigo 13", [](std::string& o) { UmaKigoToText(13, o); }, ""},
        {"uma kigo 0", [](std::string& o) { UmaKigoToText(0, o); }, ""},
        {"kyakusitu char 1", [](std::string& o) { KyakusituToChar(1, o); }, "逃"},
        {"kyakusitu char 4", [](std::string& o) { KyakusituToChar(4, o); }, "追"},
        {"kyakusitu char 0", [](std::string& o) { KyakusituToChar(0, o); }, "－"},
        {"kyakusitu text 2", [](std::string& o) { KyakusituToText(2, o); }, "先行"},
        {"kyakusitu text 5", [](std::string& o) { KyakusituToText(5, o); }, "不明"},
        {"bet type 5", [](std::string& o) { BetTypeToText(5, o); }, "ワイド"},
        {"bet type 8", [](std::string& o) { BetTypeToText(8, o); }, "３連単"},
        {"bet type 9", [](std::string& o) { BetTypeToText(9, o); }, "<seed>"},
        {"bet type 0", [](std::string& o) { BetTypeToText(0, o); }, "<seed>"},
    });
}

// Covers the short and long forms of a finishing position, where an Ijo value from 1 to 5 replaces
// the number with a word.
TEST(Codes, FinishingPosition)
{
    struct
    {
        // With Ijo 0 or 6 the position itself is printed, padded to two places in the short form
        // and four in the long one; position 0 then gives an empty text. Ijo 2 and 3 share the
        // short "除" and can be told apart only in the long form.
        int Position, Ijo;
        std::string Short, Long;
    } cases[] = {
        {3, 0, " 3", "   3"}, {12, 0, "12", "  12"}, {0, 0, "", ""},       {5, 1, "消", "取消"}, {0, 2, "除", "発除"},
        {0, 3, "除", "競除"}, {9, 4, "止", "中止"},  {1, 5, "失", "失格"}, {7, 6, " 7", "   7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { FormatChakujun(c.Position, c.Ijo, o); }), c.Short);
        EXPECT_EQ(Written([&](std::string& o) { FormatChakujunLong(c.Position, c.Ijo, o); }), c.Long);
    }
}

TEST(Codes, Affiliation)
{
    // The name goes in as Shift-JIS with a full-width blank in front and ASCII blanks behind. The
    // expected "大井" therefore checks the trimming of both kinds of blank as well as the conversion
    // to UTF-8.
    const std::string oi = Utf8ToSjis("　大井  ");
    // Code 3 yields the given name if anything is left after trimming and "地方" if not. The
    // single-character form takes no name, so its 3 is plainly "地方", and it answers an unknown
    // code with an empty text where the string form says "不明".
    ExpectTexts({
        {"1", [](std::string& o) { SyozokuToText("1", "", o); }, "美浦"},
        {"2", [](std::string& o) { SyozokuToText("2", "", o); }, "栗東"},
        {"3 named", [&](std::string& o) { SyozokuToText("3", oi, o); }, "大井"},
        {"3 blank", [](std::string& o) { SyozokuToText("3", std::string(20, ' '), o); }, "地方"},
        {"3 full-width blanks", [](std::string& o) { SyozokuToText("3", Utf8ToSjis("　　"), o); }, "地方"},
        {"4", [](std::string& o) { SyozokuToText("4", "", o); }, "外国"},
        {"0", [](std::string& o) { SyozokuToText("0", "", o); }, "不明"},
        {"X", [](std::string& o) { SyozokuToText("X", "", o); }, "不明"},
        {"char 3", [](std::string& o) { SyozokuCharToText('3', o); }, "地方"},
        {"char 4", [](std::string& o) { SyozokuCharToText('4', o); }, "外国"},
        {"char 5", [](std::string& o) { SyozokuCharToText('5', o); }, ""},
    });

    EXPECT_EQ(IsForeignSyozoku("外国"), 1);
    for (const char* other : {"美浦", "栗東", "地方", "大井", "", "不明"})
        EXPECT_EQ(IsForeignSyozoku(other), 0) << other;

    // The first text is kept when both are equal or when the second is empty or "不明". Otherwise
    // the second wins, even over a known first one: "美浦" gives way to "大井".
    struct
    {
        std::string First, Second;
        bool KeepFirst;
    } prefer[] = {
        {"美浦", "美浦", true},  {"", "栗東", false},    {"栗東", "", true},      {"", "", true},
        {"不明", "大井", false}, {"美浦", "不明", true}, {"美浦", "大井", false}, {"地方", "大井", false},
    };
    for (const auto& c : prefer)
        EXPECT_EQ(PreferFirstSyozoku(c.First, c.Second), c.KeepFirst) << c.First << " / " << c.Second;
}

// Checks the full text, the short text and the way back from the full text to the code on the same
// rows.
TEST(Codes, CoatColourBothWays)
{
    struct
    {
        int Code;
        // The codes from 30 to 39 have a full name but no short one, so their short text must come
        // out empty rather than untouched.
        std::string Full, Short;
    } cases[] = {
        {1, "栗毛", "栗毛"},   {2, "栃栗毛", "栃栗"},  {3, "鹿毛", "鹿毛"},  {4, "黒鹿毛", "黒鹿"},
        {5, "青鹿毛", "青鹿"}, {6, "青毛", "青毛"},    {7, "芦毛", "芦毛"},  {8, "栗粕毛", "栗粕"},
        {9, "鹿粕毛", "鹿粕"}, {10, "青粕毛", "青粕"}, {11, "白毛", "白毛"}, {30, "栗駁毛", ""},
        {31, "鹿駁毛", ""},    {32, "青駁毛", ""},     {33, "駁栗毛", ""},   {34, "駁鹿毛", ""},
        {35, "駁青毛", ""},    {36, "月毛", ""},       {37, "川原毛", ""},   {38, "佐目毛", ""},
        {39, "薄墨毛", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { KeiroToText(c.Code, o); }), c.Full) << c.Code;
        EXPECT_EQ(Written([&](std::string& o) { KeiroToShortText(c.Code, o); }), c.Short) << c.Code;
        EXPECT_EQ(KeiroTextToCode(c.Full), c.Code) << c.Full;
    }
    // The two functions part ways on unlisted codes. KeiroToText clears the output for 0 but
    // leaves it alone for 12, while the short form clears it for 12.
    EXPECT_EQ(Written([](std::string& o) { KeiroToText(0, o); }), "");
    EXPECT_EQ(Written([](std::string& o) { KeiroToText(12, o); }), "<seed>");
    EXPECT_EQ(Written([](std::string& o) { KeiroToShortText(12, o); }), "");
    EXPECT_EQ(KeiroTextToCode(""), 0);
    // An unknown name gives 0, the same as an empty one, so 0 cannot tell a caller whether a text
    // was present.
    EXPECT_EQ(KeiroTextToCode("虎毛"), 0);
}

// A valid date takes precedence over the status code; the code decides only when the date cannot
// be read as a real day.
TEST(Codes, RegistrationStatus)
{
    struct
    {
        // The leap day 20200229 exists and gives "[抹消]", but 20190229 does not, so code 1 decides.
        // Zeros, blanks, month 13 and a bare year count as no date in the same way. Without a
        // date, code 0 clears the output and 7 leaves it untouched.
        std::string Code, Date, Expected;
    } cases[] = {
        {"1", "20200229", "[抹消]"}, {"0", "19991231", "[抹消]"}, {"1", "20190229", "[平･障]"},
        {"2", "00000000", "[平地]"}, {"3", "        ", "[障害]"}, {"0", "00000000", ""},
        {"2", "20201301", "[平地]"}, {"2", "2020", "[平地]"},     {"7", "00000000", "<seed>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](std::string& o) { TourokuStatusToText(c.Code, c.Date, o); }), c.Expected)
            << c.Code << " " << c.Date;
}

// Margins are looked up by a key of exactly three characters, in which blanks and letter case
// count.
TEST(Codes, MarginTable)
{
    struct
    {
        // The position of a digit matters: " 12" is one half, "112" is one and a half and "1  " is
        // one. Keys that have been trimmed or padded, such as "1" or "1   ", find nothing, so
        // callers must pass the field at its full width.
        std::string Code, Text;
    } cases[] = {
        {" 12", "1/2"}, {" 34", "3/4"},   {"1  ", "1"},    {"112", "1 1/2"}, {"114", "1 1/4"}, {"134", "1 3/4"},
        {"2  ", "2"},   {"212", "2 1/2"}, {"3  ", "3"},    {"312", "3 1/2"}, {"4  ", "4"},     {"5  ", "5"},
        {"6  ", "6"},   {"7  ", "7"},     {"8  ", "8"},    {"9  ", "9"},     {"A  ", "ｱﾀﾏ"},   {"D  ", "同着"},
        {"H  ", "ﾊﾅ"},  {"K  ", "ｸﾋﾞ"},   {"T  ", "大差"}, {"Z  ", "10"},    {"   ", ""},      {"z  ", ""},
        {"1", ""},      {"12", ""},       {"", ""},        {"1   ", ""},     {"ZZZ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](std::string& o) { ChakusaToText(c.Code, o); }), c.Text) << "'" << c.Code << "'";
}

// For some grade letters the text depends on the course as well, so a letter alone is not enough
// to name a grade.
TEST(Codes, GradeByCourse)
{
    struct
    {
        // Q reads "Ｈ２" at 34, "ＳＩＩ" at 43, "ＳＰＩＩ" at 48 and nothing at 05, and D changes between
        // 05 and 44. Blanks around the letter are ignored, but a lower-case letter or two letters
        // find nothing.
        std::string Grade, Course, Text, Short;
    } cases[] = {
        {"A", "05", "Ｇ１", "Ｇ１"},
        {" A ", "05", "Ｇ１", "Ｇ１"},
        {"C", "44", "Ｇ３", "Ｇ３"},
        {"D", "05", "中央重賞", ""},
        {"D", "10", "中央重賞", ""},
        {"D", "44", "地方重賞", ""},
        {"E", "05", "特別", ""},
        {"G", "05", "Ｊ・Ｇ２", ""},
        {"L", "05", "Ｌ（リステッド）", "Ｌ"},
        {"P", "81", "ＢＧ１", ""},
        {"R", "84", "ＢＧ３", ""},
        {"Q", "34", "Ｈ２", ""},
        {"R", "58", "Ｈ３", ""},
        {"P", "42", "ＳＩ", ""},
        {"Q", "43", "ＳＩＩ", ""},
        {"R", "45", "ＳＩＩＩ", ""},
        {"Q", "48", "ＳＰＩＩ", ""},
        {"P", "55", "ＫＪ１", ""},
        {"R", "56", "ＫＪ３", ""},
        {"P", "46", "", ""},
        {"Q", "05", "", ""},
        {"S", "44", "地方重賞", ""},
        {"T", "44", "地方準重賞", ""},
        {"X", "05", "", ""},
        {"a", "05", "", ""},
        {"", "05", "", ""},
        {"AB", "05", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { GradeToText(c.Grade, c.Course, o); }), c.Text)
            << "'" << c.Grade << "' " << c.Course;
        // The short form takes no course, and the letters whose text varies by course, such as D
        // and P, come out empty here.
        EXPECT_EQ(Written([&](std::string& o) { GradeToShortText(c.Grade, o); }), c.Short) << "'" << c.Grade << "'";
    }
}

// Each of the three characters of a symbol code is looked up in a table for its own position, and
// the texts found are joined in order. The course selects which set of three tables is used.
TEST(Codes, RaceSymbolsByCourse)
{
    struct
    {
        // At course 83 "A1A" becomes "決勝", "牡" and "南北海道産駒選抜" in one string. A blank position adds
        // nothing, but the code must still be three characters long, so "A1" and "A1  " give an
        // empty text. An unknown or empty course falls back to the same tables as course 05.
        std::string Code, Course, Text;
    } cases[] = {
        {"A1 ", "05", "(混合)(牡)"},
        {"a  ", "44", "奨励馬・抽選馬"},
        {"A1", "05", ""},
        {"A1  ", "05", ""},
        {"", "05", ""},
        {"M  ", "05", "(九州産馬)"},
        {"M  ", "55", "九州産馬"},
        {"a  ", "05", ""},
        {"N34", "10", "(国際)(牡・ｾﾝ)(特指)"},
        {"  A", "44", "地方全国交流"},
        {"  Y", "47", "南関東・北陸・東海・近畿・交流"},
        {" A ", "44", "(選抜牝馬)"},
        {"A1A", "83", "決勝牡南北海道産駒選抜"},
        {"G4T", "81", "選抜混合牡・牝釧路産駒選抜"},
        {"A1 ", "80", "(牡)"},
        {"A1 ", "XX", "(混合)(牡)"},
        {"A1 ", "", "(混合)(牡)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](std::string& o) { RaceKigoToText(c.Code, c.Course, o); }), c.Text)
            << "'" << c.Code << "' " << c.Course;

    // The position routines one by one, and the nine tables they choose from.
    ExpectTexts({
        {"pos1 jra", [](std::string& o) { RaceKigo1ToText('F', "06", o); }, "(市)(抽)"},
        {"pos2 nar", [](std::string& o) { RaceKigo2ToText('B', "45", o); }, "(選定牝馬)"},
        {"pos3 banei", [](std::string& o) { RaceKigo3ToText('K', "82", o); }, "ファン投票選抜"},
        {"pos3 blank", [](std::string& o) { RaceKigo3ToText(' ', "05", o); }, ""},
        {"jra1", [](std::string& o) { JraKigo1ToText("L", o); }, "(市)(抽)(関東配付馬)"},
        {"jra2", [](std::string& o) { JraKigo2ToText("3", o); }, "(牡・ｾﾝ)"},
        {"jra3", [](std::string& o) { JraKigo3ToText("2", o); }, "若手騎手"},
        {"nar1", [](std::string& o) { NarKigo1ToText("p", o); }, "地元デビュー馬"},
        {"nar2", [](std::string& o) { NarKigo2ToText("4", o); }, "(牡・牝)"},
        {"nar3", [](std::string& o) { NarKigo3ToText("z", o); }, "九州交流"},
        {"banei1", [](std::string& o) { BaneiKigo1ToText("G", o); }, "選抜混合"},
        {"banei2", [](std::string& o) { BaneiKigo2ToText("3", o); }, "牡・ｾﾝ"},
        {"banei3", [](std::string& o) { BaneiKigo3ToText("T", o); }, "釧路産駒選抜"},
        {"empty code", [](std::string& o) { JraKigo1ToText("", o); }, ""},
        {"two characters", [](std::string& o) { NarKigo3ToText("AB", o); }, ""},
        {"small letter in jra", [](std::string& o) { JraKigo1ToText("a", o); }, ""},
        {"high byte", [](std::string& o) { NarKigo1ToText("\x82", o); }, ""},
    });
}

// The style comes from a corner position divided by the number of runners, measured against three
// rising thresholds.
TEST(Codes, RunningStyleAtAndBesideEachThreshold)
{
    struct
    {
        // A share equal to a threshold belongs to the lower style: 21 of 50 is exactly 0.42 and
        // gives 2, while 43 of 100 gives 3. In the first row the shares at the corners are 3/10
        // and 5/10; the expected 2 shows that the earlier corner is used, as 0.5 would give 3.
        int Runners, C1, C2, C3, C4, Expected;
    } cases[] = {
        {10, 0, 0, 3, 5, 2},     // the first corner with a position counts
        {10, 0, 0, 0, 0, 0},     // no position
        {0, 1, 1, 1, 1, 0},      // no runners
        {10, 0, 0, 0, 10, 4},    // only the last corner
        {1000, 166, 0, 0, 0, 1}, // below 0.167
        {1000, 167, 0, 0, 0, 1}, // at 0.167
        {1000, 168, 0, 0, 0, 2}, // above 0.167
        {100, 41, 0, 0, 0, 2},   // below 0.42
        {50, 21, 0, 0, 0, 2},    // at 0.42
        {100, 43, 0, 0, 0, 3},   // above 0.42
        {100, 79, 0, 0, 0, 3},   // below 0.8
        {10, 8, 0, 0, 0, 3},     // at 0.8
        {100, 81, 0, 0, 0, 4},   // above 0.8
        {18, 1, 2, 3, 4, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetKyakusitu(c.Runners, c.C1, c.C2, c.C3, c.C4, 0.167, 0.42, 0.8), c.Expected)
            << c.Runners << ": " << c.C1 << " " << c.C2 << " " << c.C3 << " " << c.C4;
    }

    // The settings' thresholds, and their defaults while there are no settings.
    TConfig* saved = Config;
    // The overload without thresholds reads them through this global pointer, so a null here
    // forces the defaults. The three calls below check that 0.167 and 0.42 still fall on the lower
    // side of their limits.
    Config = nullptr;
    EXPECT_EQ(GetKyakusitu(1000, 167, 0, 0, 0), 1);
    EXPECT_EQ(GetKyakusitu(50, 21, 0, 0, 0), 2);
    EXPECT_EQ(GetKyakusitu(10, 9, 0, 0, 0), 4);
    {
        // These limits are lower than the defaults so that the source of the values shows: 3 of 10
        // is style 3 here, but would be style 2 under the defaults.
        TConfig config;
        config.SeisekiKyakusitu1 = 0.1;
        config.SeisekiKyakusitu2 = 0.2;
        config.SeisekiKyakusitu3 = 0.5;
        Config = &config;
        EXPECT_EQ(GetKyakusitu(10, 1, 0, 0, 0), 1);
        EXPECT_EQ(GetKyakusitu(10, 2, 0, 0, 0), 2);
        EXPECT_EQ(GetKyakusitu(10, 3, 0, 0, 0), 3);
        EXPECT_EQ(GetKyakusitu(10, 6, 0, 0, 0), 4);
    }
    // The local settings object ended with its block, so the pointer has to be put back before
    // anything else reads the settings.
    Config = saved;
}

// Counts the possible bets by brute force and compares them with CountCombinations, so the check
// does not rest on the same formulas. With 0 runners the loops do nothing and each count is 0.
TEST(Codes, CombinationCountOfEveryBetTypeUpTo18Runners)
{
    // Bracket quinella: eight frames, so pairs within a frame appear from 9 runners on.
    const int wakuren[19] = {0, 0, 1, 3, 6, 10, 15, 21, 28, 29, 30, 31, 32, 33, 34, 35, 36, 36, 36};
    for (int n = 0; n <= 18; ++n) {
        int pairs = 0, ordered = 0, triples = 0, orderedTriples = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
                if (a == b) continue;
                ++ordered;
                // The comparison adds 1 only for the ascending order of a pair, so each unordered
                // pair counts once. Four runners give 12 ordered pairs and 6 unordered ones.
                pairs += a < b;
                for (int c = 1; c <= n; ++c) {
                    if (c == a || c == b) continue;
                    ++orderedTriples;
                    // Of the six orders of three runners only the ascending one is added, so four
                    // runners give 24 ordered triples and 4 unordered ones.
                    triples += a < b && b < c;
                }
            }
        EXPECT_EQ(CountCombinations(1, n), n) << n;
        EXPECT_EQ(CountCombinations(2, n), n) << n;
        // Up to 8 runners each frame holds one at most, giving 28 pairs at 8. The ninth runner
        // makes the first frame with two, hence 29; by 16 all eight frames hold two, 28 + 8 = 36,
        // and further runners add no new pair.
        EXPECT_EQ(CountCombinations(3, n), wakuren[n]) << n;
        EXPECT_EQ(CountCombinations(4, n), pairs) << n;
        EXPECT_EQ(CountCombinations(5, n), pairs) << n;
        EXPECT_EQ(CountCombinations(6, n), ordered) << n;
        EXPECT_EQ(CountCombinations(7, n), triples) << n;
        EXPECT_EQ(CountCombinations(8, n), orderedTriples) << n;
        // Numbers outside the eight bet types, here 0 and 9, must give 0 whatever the number of
        // runners.
        EXPECT_EQ(CountCombinations(0, n), 0) << n;
        EXPECT_EQ(CountCombinations(9, n), 0) << n;
    }
    // A value worked out by hand guards against a mistake in the loops themselves: 18 * 17 * 16 /
    // 6 = 816.
    EXPECT_EQ(CountCombinations(7, 18), 816);
}

TEST(Codes, LocalBetCodes)
{
    struct
    {
        // The two bet type columns are inverse only for the program's types 1 to 8: 4 goes to
        // local 5, and local 5 comes back as 4. Local 4 gives 9, whereas 9 goes to local 9, which
        // comes back as 8. Input that is not a single digit leaves the output untouched.
        std::string In, BetTypeToNar, NarToBetType, NarToMethod;
    } cases[] = {
        {"0", "<seed>", "<seed>", "0"},
        {"1", "1", "1", "3"},
        {"2", "2", "2", "4"},
        {"3", "3", "3", "2"},
        {"4", "5", "9", "2"},
        {"5", "7", "4", "5"},
        {"6", "6", "6", "6"},
        {"7", "8", "5", "7"},
        {"8", "9", "7", "8"},
        {"9", "9", "8", "1"},
        {"", "<seed>", "<seed>", "<seed>"},
        {"12", "<seed>", "<seed>", "<seed>"},
        {"A", "<seed>", "<seed>", "<seed>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](std::string& o) { BetTypeToNarCode(c.In, o); }), c.BetTypeToNar) << c.In;
        EXPECT_EQ(Written([&](std::string& o) { NarCodeToBetType(c.In, o); }), c.NarToBetType) << c.In;
        EXPECT_EQ(Written([&](std::string& o) { NarCodeToBetMethod(c.In, o); }), c.NarToMethod) << c.In;
    }
    // The program's eight bet types survive the round trip through the local codes.
    for (char t = '1'; t <= '8'; ++t) {
        // Both strings start empty, so a type with no local code would leave them empty and fail
        // the comparison. Type 7, for example, travels as local 8.
        std::string nar, back;
        BetTypeToNarCode(std::string(1, t), nar);
        NarCodeToBetType(nar, back);
        EXPECT_EQ(back, std::string(1, t));
    }
}

TEST(Codes, LocalSelectionLegs)
{
    const std::string leg1(18, '1'), leg2(18, '2'), leg3(18, '3');
    // The field is three legs of 24 characters, each with 18 that count and 6 of filler, so the
    // legs start at 0, 24 and 48. The filler letters differ, which shows in a failure message
    // which gap was copied by mistake.
    const std::string selection = leg1 + "xxxxxx" + leg2 + "yyyyyy" + leg3 + "zzzzzz";
    // The offsets rest on this length, so the test stops here if the sample is not 3 * 24 = 72
    // characters long.
    ASSERT_EQ(selection.size(), 72u);
    struct
    {
        // Methods 3 and 5 swap the second and third legs, and 0, 2, 6 and 8 keep the order of the
        // field. Method 9 and text that is no single digit clear the output rather than leave it
        // untouched.
        std::string Method, Expected;
    } cases[] = {
        {"0", leg1 + leg2 + leg3},
        {"2", leg1 + leg2 + leg3},
        {"3", leg1 + leg3 + leg2},
        {"5", leg1 + leg3 + leg2},
        {"6", leg1 + leg2 + leg3},
        {"8", leg1 + leg2 + leg3},
        {"9", ""},
        {"X", ""},
        {"", ""},
        {"-1", ""},
    };
    // After the loop a field cut to 30 characters is tried: it holds the first leg, its filler and
    // six characters of the second leg, so the result is 18 + 6 characters long with no padding.
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](std::string& o) { NarSelectionToMasks(c.Method, selection, o); }), c.Expected)
            << c.Method;
    // A short field gives what it holds.
    EXPECT_EQ(Written([&](std::string& o) { NarSelectionToMasks("0", selection.substr(0, 30), o); }),
              leg1 + selection.substr(24, 6));
}
