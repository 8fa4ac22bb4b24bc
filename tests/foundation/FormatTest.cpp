/*
 * Pins down how race data turns into display text and back: times, odds, weights, money, dates and
 * plain numbers. Most tests walk a table of inputs and expected results and stream the input into
 * the failure message, so a failing row can be told apart. Ymd and Text build and print the dates
 * for the date tests. Two tests hold a decimal comma locale for their whole scope, because the
 * results must not change with the locale.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "foundation/UnitGeneralFormat.h"
#include "support/DecimalCommaLocale.h"

namespace {

using namespace std::chrono;

year_month_day Ymd(int y, unsigned m, unsigned d)
{
    // Nothing is checked here: year_month_day can hold an impossible date such as 30 February, so
    // callers must pass real ones.
    return year_month_day{year{y}, month{m}, day{d}};
}

// Dates compared as text, so a failure shows them.
std::string Text(const year_month_day& date)
{
    char buf[16];
    // The casts are needed because the chrono types can't go through printf's variable arguments.
    // A date such as "2024-02-29" takes 10 characters and a terminator of the 16.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

TEST(FormatFields, RaceAndLapTimes)
{
    struct Case
    {
        int raceTime;
        const char* text;
        int tenths;
    };
    // The digits of a race time are minutes, seconds and tenths run together: 1234 is 1 minute
    // 23.4 seconds, so (60 + 23) * 10 + 4 = 834 tenths. The limits on the text don't apply to the
    // conversion: 10000 shows "-" but still gives 6000.
    const Case cases[] = {
        {1234, "1.23.4", 834}, {598, "59.8", 598}, {0, "-", 0}, {99, "-", 99}, {10000, "-", 6000}, {-598, "-", -598},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRaceTime(c.raceTime), c.text) << c.raceTime;
        EXPECT_EQ(RaceTimeToTenths(c.raceTime), c.tenths) << c.raceTime;
    }
    // The second argument is the text width: 4 gives "12.5" and 5 puts a blank before it. A width
    // of 6 or a time of 0 gives the text for unknown.
    EXPECT_EQ(FormatLapTime(125, 4), "12.5");
    EXPECT_EQ(FormatLapTime(125, 5), " 12.5");
    EXPECT_EQ(FormatLapTime(0, 4), "不明");
    EXPECT_EQ(FormatLapTime(125, 6), "不明");
}

TEST(FormatFields, NumbersIgnoreADecimalCommaLocale)
{
    TScopedDecimalCommaLocale comma;
    // Without such a locale on the machine the checks would pass without proving anything, so the
    // test is skipped instead.
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(FormatLapTime(125, 4), "12.5");
    EXPECT_EQ(FormatLapTime(125, 5), " 12.5");
    std::string odds, ninki;
    FormatWinOddsNinki("20240101", "0125", "03", "1", odds, ninki);
    EXPECT_EQ(odds, "  12.5");
    EXPECT_EQ(FormatFloatGeneral(1.0 / 6.0, 3), "0.167");
    EXPECT_EQ(FormatFixed(2.25, 1, 5), "  2.2"); // halves to even, like printf
    // Blanks around the number, a leading plus and an exponent are accepted. "0,5" must fail even
    // while the locale uses a comma, and so must the special values and hex that strtod would
    // take.
    struct
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{" 0.5 ", true, 0.5}, {"+1.25", true, 1.25}, {"-3", true, -3}, {"1e2", true, 100},
                 {"0,5", false, 0},    {".", false, 0},       {"inf", false, 0}, {"nan", false, 0},
                 {"0x10", false, 0},   {"++1", false, 0},     {"", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
        // The value is compared only after a success, so the test says nothing about v when
        // parsing fails.
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(FormatFields, BodyWeightCornersAndCodes)
{
    struct Case
    {
        const char* sign;
        const char* diff;
        const char* dec;
        const char* hex;
    };
    // The same digits are read in base 10 and base 16: "012" is 12 or 1 * 16 + 2 = 18, and "00A"
    // is 0 or 10. Text that is no number in the base counts as 0, as "0x1" does in both. 999 shows
    // dashes, a blank difference shows "初", and an empty one stays empty.
    const Case cases[] = {
        {"+", "004", "+ 4", "+ 4"}, {"-", "012", "-12", "-18"}, {"+", "999", "---", "---"}, {" ", "   ", "初", "初"},
        {"+", "", "", ""},          {"+", "0x1", "+ 0", "+ 0"}, {"+", "00A", "+ 0", "+10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBataijuZogen(c.sign, c.diff), c.dec) << c.diff;
        EXPECT_EQ(FormatBataijuZogenHex(c.sign, c.diff), c.hex) << c.diff;
    }

    // Corners of "00" before the first real one are dropped, while later ones keep their place as
    // two blanks. Position 1 becomes the circled digit, which takes the place of both characters.
    EXPECT_EQ(FormatCornerOrder("00", "00", "03", "01"), " 3-①");
    EXPECT_EQ(FormatCornerOrder("05", "00", "00", "00"), " 5-  -  -  ");
    EXPECT_EQ(FormatCornerOrder("12", "01", "10", "02"), "12-①-10- 2");
    EXPECT_EQ(FormatCornerOrder("00", "00", "00", "00"), "");

    // The result is two characters wide in all these cases, so a zero or blank input gives two
    // blanks and not an empty string.
    EXPECT_EQ(FormatNumberOrBlank("07"), " 7");
    EXPECT_EQ(FormatNumberOrBlank("00"), "  ");
    EXPECT_EQ(FormatNumberOrBlank("  "), "  ");
    EXPECT_EQ(FormatNumberOrBlank("18"), "18");
}

TEST(FormatFields, WinOddsAndPopularity)
{
    struct Case
    {
        const char* date;
        const char* odds;
        const char* ninki;
        const char* ijo;
        const char* oddsText;
        const char* ninkiText;
    };
    // Odds are in tenths, so "0125" is 12.5. Odds of "0000" also blank the popularity, even when
    // it is "05". They read "無投票" only in the 2023 row whose ijo is "0"; the 2010 and 2000 rows
    // leave them blank. A popularity of "00" is likewise blank in 2023 but " 0" in 2000, so the
    // date matters to both fields.
    const Case cases[] = {
        {"20230105", "0125", "03", "0", "  12.5", " 3"}, {"20230105", "0000", "00", "0", "無投票", ""},
        {"20230105", "0000", "00", "1", "", ""},         {"20230105", "9999", "00", "0", " 999.9", ""},
        {"20100131", "0000", "00", "0", "", ""},         {"20000105", "0034", "00", "0", "   3.4", " 0"},
        {"20000105", "0000", "05", "0", "", ""},
    };
    for (const Case& c : cases) {
        // Both strings start as "x" so that a call that forgets to clear one fails where an empty
        // text is expected.
        std::string oddsText = "x", ninkiText = "x";
        FormatWinOddsNinki(c.date, c.odds, c.ninki, c.ijo, oddsText, ninkiText);
        EXPECT_EQ(oddsText, c.oddsText) << c.date << c.odds;
        EXPECT_EQ(ninkiText, c.ninkiText) << c.date << c.odds;
    }
}

TEST(FormatFields, LinkFileName)
{
    // The first two characters give the kind, the next two are passed over, and the date starts at
    // the fifth. A part of 99 is left out: day 99 leaves year and month, month 99 leaves the year
    // alone.
    EXPECT_EQ(FormatLinkFileName("RAVM20230105120000.jvd"), "RA (2023年01月05日)");
    EXPECT_EQ(FormatLinkFileName("SEVM20230199120000.jvd"), "SE (2023年01月)");
    EXPECT_EQ(FormatLinkFileName("UMVM20239999120000.jvd"), "UM (2023年)");
    // A short name is shown as far as it goes instead of reading past its end.
    EXPECT_EQ(FormatLinkFileName("RA"), "RA (年月日)");
}

TEST(ParseNumbers, WithDefaults)
{
    // Leading blanks are skipped, but a blank between digits makes the text invalid, and blanks
    // alone give the default.
    EXPECT_EQ(StrToIntDef(" 42", -1), 42);
    EXPECT_EQ(StrToIntDef("-7", 0), -7);
    EXPECT_EQ(StrToIntDef("4 2", -1), -1);
    EXPECT_EQ(StrToIntDef("   ", 9), 9);
    // One more than the largest int must give the default and not wrap to a negative number; the
    // 64-bit version takes the same text.
    EXPECT_EQ(StrToIntDef("2147483648", 1), 1);
    EXPECT_EQ(StrToInt64Def("2147483648", 1), 2147483648LL);
    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 1), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 1), 1);
    EXPECT_TRUE(IsIntegerText("-2147483648"));
    EXPECT_FALSE(IsIntegerText("2147483648"));
    EXPECT_FALSE(IsIntegerText(""));
    EXPECT_FALSE(IsIntegerText("1.0"));

    // Kinds from "A" to "I" in text order read the number as hex, so "1F" is 31. "I1" sorts after
    // "I" and is read as decimal. The empty kind sorts before "A", so "1F" is not taken as hex and
    // the default comes back.
    EXPECT_EQ(ParseNumberByKind("A", "1F", 0), 31);
    EXPECT_EQ(ParseNumberByKind("I", "10", 0), 16);
    EXPECT_EQ(ParseNumberByKind("AZ", "10", 0), 16); // text order: "AZ" lies between
    EXPECT_EQ(ParseNumberByKind("J", "10", 0), 10);
    EXPECT_EQ(ParseNumberByKind("I1", "10", 0), 10);
    EXPECT_EQ(ParseNumberByKind("", "1F", -5), -5);

    // The first number is taken from the second: 10 - 3 = 7. Text that is no number counts as 0.
    EXPECT_EQ(SubtractIntText("3", "10"), "7");
    EXPECT_EQ(SubtractIntText("  ", "5"), "5");
    EXPECT_EQ(SubtractIntText("x", "-2147483648"), "-2147483648");
    EXPECT_EQ(AppendComma("ab"), "ab,");
    EXPECT_EQ(AppendComma(""), "");
}

TEST(ParseNumbers, Chakudosu)
{
    TChakudosu counts;
    // The text is six fields of six digits, here 1 to 6. The last three are added up as others, 4
    // + 5 + 6 = 15, and all six make the total of 21.
    ASSERT_EQ(ParseChakudosu("000001000002000003000004000005000006", counts), 0);
    EXPECT_EQ(counts.first, 1);
    EXPECT_EQ(counts.second, 2);
    EXPECT_EQ(counts.third, 3);
    EXPECT_EQ(counts.others, 15);
    EXPECT_EQ(counts.total, 21);

    // Damaged or short text leaves the counts as they were.
    for (const char* bad : {"00000100000200000300000400000500000x", "000001", ""}) {
        // The first bad text is wrong only in its very last character, so every field has to be
        // checked before any count is stored. The 77 would show an early write.
        TChakudosu untouched;
        untouched.first = 77;
        EXPECT_EQ(ParseChakudosu(bad, untouched), -999) << bad;
        EXPECT_EQ(untouched.first, 77);
    }
}

TEST(FormatFields, SprintfTakesEachArgumentAtItsOwnWidth)
{
    // 4294967301 is 2^32 + 5, so an argument cut to 32 bits would print as 5.
    EXPECT_EQ(Sprintf("%4d-%5lld/", 12, 4294967301LL), "  12-4294967301/");
    EXPECT_EQ(Sprintf("%6d回", 3), "     3回");
    const std::string wide = Sprintf("%300d", 7);
    ASSERT_EQ(wide.size(), 300u) << "longer than the first buffer";
    EXPECT_EQ(wide.back(), '7');
}

TEST(Money, ParseAndFormat)
{
    struct Parse
    {
        std::string text;
        int64_t yen;
    };
    // "千" multiplies by 1000, commas are ignored, and "円" may be missing. Text without digits
    // gives 0, and the last row needs more than 32 bits.
    const Parse parses[] = {
        {"2千円", 2000},
        {"\x32\x90\xE7\x89\x7E", 2000}, // the same in CP932
        {"1,234,567円", 1234567},
        {"12,345千円", 12345000},
        {"円", 0},
        {"abc", 0},
        {"", 0},
        {"99999999999", 99999999999LL},
    };
    for (const Parse& p : parses)
        EXPECT_EQ(ParseMoneyText(p.text), p.yen) << p.text;

    struct Format
    {
        int64_t yen;
        const char* text;
    };
    // From 1000 yen up the amount is shown in thousands, halves rounded up: 1499 gives 1 and 1500
    // gives 2. Negative amounts stay in yen, as -5000 shows. The number is padded to 8 places and
    // grows beyond that when it is longer.
    const Format formats[] = {
        {999, "     999円"},
        {0, "       0円"},
        {1000, "       1千円"},
        {1499, "       1千円"},
        {1500, "       2千円"},
        {-5000, "  -5,000円"},
        {-999, "    -999円"},
        {1234567000, "1,234,567千円"},
        {12345678000LL, "12,345,678千円"},
    };
    for (const Format& f : formats)
        EXPECT_EQ(FormatMoney(f.yen), f.text) << f.yen;
}

TEST(Money, PayoutAndRate)
{
    EXPECT_EQ(CalcVirtualPayout(100, 2.3), 230);
    EXPECT_EQ(CalcVirtualPayout(1, 1.25), 1); // 12.5 goes to 12, then 1
    EXPECT_EQ(CalcVirtualPayout(3, 1.05), 3); // 31.5 goes to 32, then 3
    EXPECT_EQ(CalcVirtualPayout(1000, 999.9), 999900);
    // The payout passes the 32-bit range, so the whole calculation has to be done in a wider type.
    EXPECT_EQ(CalcVirtualPayout(100000000, 9999.9), 999990000000LL);

    EXPECT_DOUBLE_EQ(CalcRate(1, 3), 33.3);
    EXPECT_DOUBLE_EQ(CalcRate(2, 3), 66.7);
    EXPECT_DOUBLE_EQ(CalcRate(1, 8), 12.5);
    // A total of zero or less gives a rate of 0 instead of a division.
    EXPECT_DOUBLE_EQ(CalcRate(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(CalcRate(5, -1), 0.0);
    EXPECT_DOUBLE_EQ(CalcRate(3, 3), 100.0);
    // A ratio on half a tenth of a percent rounds up, though its binary fraction lies
    // just under the half.
    for (const auto& [a, b, rate] : {std::tuple{201, 400, 50.3}, {203, 400, 50.8}, {53, 400, 13.3}, {21, 80, 26.3}})
        EXPECT_DOUBLE_EQ(CalcRate(a, b), rate) << a << " of " << b;
    // Negative halves mirror the positive ones: -50.25 goes away from zero to -50.3.
    EXPECT_DOUBLE_EQ(CalcRate(-201, 400), -50.3);
}

TEST(Dates, AgeAndRaceDay)
{
    struct Case
    {
        year_month_day birth, reference;
        int age;
    };
    // A year counts only once the birthday's month and day are reached. Someone born on 29
    // February turns a year older on 1 March in a common year, and on the day itself in a leap
    // year.
    const Case cases[] = {
        {Ymd(2020, 2, 29), Ymd(2021, 2, 28), 0}, {Ymd(2020, 2, 29), Ymd(2021, 3, 1), 1},
        {Ymd(2020, 2, 29), Ymd(2024, 2, 28), 3}, {Ymd(2020, 2, 29), Ymd(2024, 2, 29), 4},
        {Ymd(2019, 4, 10), Ymd(2023, 4, 10), 4}, {Ymd(2019, 4, 10), Ymd(2023, 4, 9), 3},
        {Ymd(2019, 4, 10), Ymd(2019, 4, 10), 0}, {Ymd(2019, 12, 31), Ymd(2020, 1, 1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcAge(c.birth, c.reference), c.age) << Text(c.birth) << " " << Text(c.reference);

    // The race day changes at 20:00, not at midnight. The last day of December is used so that the
    // step to the next day also has to carry into the month and the year.
    local_days day = local_days{Ymd(2023, 12, 31)};
    EXPECT_EQ(Text(GetRaceDay(day + hours{19} + minutes{59} + seconds{59})), "2023-12-31");
    EXPECT_EQ(Text(GetRaceDay(day + hours{20})), "2024-01-01");
    EXPECT_EQ(Text(GetRaceDay(day)), "2023-12-31");
}

// The day names are Japanese under any locale (here German, when it can be had).
TEST(Dates, JapaneseDayNames)
{
    // Unlike the number test, this one isn't skipped when the locale is missing, since the names
    // must hold under the default locale too.
    TScopedDecimalCommaLocale german;
    struct Case
    {
        const char* date;
        const char* dot;
        const char* kanji;
    };
    // A day that doesn't exist, such as 29 February 2023, gives an empty text, as do a letter
    // among the digits, a short text and all zeros.
    const Case cases[] = {
        {"20240106", "2024.01.06(土)", "2024年01月06日(土)"}, {"20240107", "2024.01.07(日)", "2024年01月07日(日)"},
        {"20240229", "2024.02.29(木)", "2024年02月29日(木)"}, {"20041130", "2004.11.30(火)", "2004年11月30日(火)"},
        {"20230229", "", ""}, {"2024013x", "", ""}, {"202401", "", ""}, {"00000000", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateDotYoubi(c.date), c.dot) << c.date;
        EXPECT_EQ(FormatDateKanjiYoubi(c.date), c.kanji) << c.date;
    }
    // 1 January 2024 was a Monday, so the dates 01 to 07 run through the names in this order.
    const char* week[] = {"月", "火", "水", "木", "金", "土", "日"};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(JapaneseDayName("2024010" + std::to_string(d + 1)), week[d]);
}

TEST(Dates, SearchRange)
{
    struct Case
    {
        bool from;
        int y, m, d;
        bool ok;
        year_month_day out;
    };
    // This date lies outside the range the functions produce here, 1986 to 2099, so it shows that
    // a refused input leaves the output alone.
    const year_month_day unset = Ymd(1900, 1, 1);
    // A zero part opens the range, and the parts after it are ignored: year 0 gives the earliest
    // or latest date even with month 13 and day 40. For an end date, day 0 means the last day of
    // the month, 28 or 29 in February. Other impossible parts are refused, but a start before 1986
    // is raised to it.
    const Case cases[] = {
        {true, 0, 5, 5, true, Ymd(1986, 1, 1)},
        {true, 1985, 12, 31, true, Ymd(1986, 1, 1)},
        {true, 2023, 0, 15, true, Ymd(2023, 1, 1)},
        {true, 2023, 4, 0, true, Ymd(2023, 4, 1)},
        {true, 2023, 2, 29, false, unset},
        {true, 2023, 13, 0, false, unset},
        {false, 0, 13, 40, true, Ymd(2099, 12, 31)},
        {false, 2023, 0, 5, true, Ymd(2023, 12, 31)},
        {false, 2023, 2, 0, true, Ymd(2023, 2, 28)},
        {false, 2024, 2, 0, true, Ymd(2024, 2, 29)},
        {false, 2023, 13, 0, false, unset},
        {false, 2023, 4, 31, false, unset},
        {false, 2023, 4, 30, true, Ymd(2023, 4, 30)},
    };
    for (const Case& c : cases) {
        year_month_day out = unset;
        bool ok = c.from ? MakeFromDate(c.y, c.m, c.d, out) : MakeToDate(c.y, c.m, c.d, out);
        EXPECT_EQ(ok, c.ok) << c.from << " " << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(Text(out), Text(c.out)) << c.from << " " << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(Sorting, PairAndTriple)
{
    unsigned char lo = 0, hi = 0;
    EXPECT_TRUE(SortPair(7, 3, lo, hi));
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 7);
    // All six orders of three different values, and one row with a duplicate.
    const unsigned char triples[][3] = {{1, 2, 3}, {3, 2, 1}, {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {5, 5, 1}};
    for (const auto& t : triples) {
        unsigned char a = 0, b = 0, c = 0;
        EXPECT_TRUE(SortTriple(t[0], t[1], t[2], a, b, c));
        EXPECT_LE(a, b);
        EXPECT_LE(b, c);
        // Order alone would accept a value lost to a copy of another: 1, 2, 2 is sorted but adds
        // up to 5 and not 6.
        EXPECT_EQ(a + b + c, t[0] + t[1] + t[2]);
    }
}

} // namespace
