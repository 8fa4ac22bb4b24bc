#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Formatting and parsing of record fields for display. Number fields are ASCII digits
// (the same bytes in CP932 and UTF-8); the display texts given back are UTF-8. Numbers
// inside texts are read with a default, so blank or damaged fields never raise.

// Reading numbers

// Takes ASCII digits (leading blanks and a sign allowed); gives the 32-bit value, or def.
int StrToIntDef(std::string_view text, int def);
// Takes ASCII digits (leading blanks and a sign allowed); gives the 64-bit value, or def.
int64_t StrToInt64Def(std::string_view text, int64_t def);
// Takes ASCII hexadecimal digits (leading blanks and a sign allowed); gives the value, or def.
int HexToIntDef(std::string_view text, int def);
// Takes ASCII text; true when all of it converts to a 32-bit decimal integer.
bool IsIntegerText(std::string_view text);
// Takes a kind text and a number text; reads the number as hexadecimal when the kind
// lies between "A" and "I" inclusive (as text), else as decimal; def when it fails.
int ParseNumberByKind(std::string_view kind, std::string_view number, int def);
// Takes two decimal texts (blank reads 0); gives the decimal text of b minus a.
std::string SubtractIntText(std::string_view a, std::string_view b);
// Takes CP932 text; gives it followed by ",", or empty for an empty text.
std::string AppendComma(std::string_view text);

// printf into a string; the compiler checks the arguments against a literal format.
[[gnu::format(printf, 1, 2)]] std::string Sprintf(const char* format, ...);

// Placings of a record of results: firsts, seconds, thirds, later places, all.
struct TChakudosu
{
    int first = 0;
    int second = 0;
    int third = 0;
    int others = 0;
    int total = 0;
};
// Takes the 36 digits of six counts; gives 0, or -999 (out untouched) for damaged text.
int ParseChakudosu(std::string_view text, TChakudosu& out);

// Numbers with a fraction, written and read the same whatever the user's locale (the
// point is always "."): the settings file, the settings dialog and every display text.

// Takes a value; gives the general form with up to `precision` significant digits and
// no trailing zeros (0.167, 0.5, 1).
std::string FormatFloatGeneral(double value, int precision = 15);
// Takes a value; gives it with `decimals` decimals, right-aligned to `width` ("%5.1f").
std::string FormatFixed(double value, int decimals, int width = 0);
// Takes ASCII text (surrounding blanks and a sign allowed); true when all of it is a
// finite decimal number, which goes to value.
bool ParseDecimal(std::string_view text, double& value);

// Text from record fields

// Takes a race time written m ss f; gives "ss.f" or "m.ss.f", "-" for other lengths.
std::string FormatRaceTime(int raceTime);
// Takes a race time written m ss f; gives it in tenths of a second.
int RaceTimeToTenths(int raceTime);
// Takes tenths of a second and a width of 4 or 5; gives "%4.1f"/"%5.1f" seconds, or "不明".
std::string FormatLapTime(int tenths, int width);
// Takes the sign and the 3-character body-weight difference; gives "---", "初" or the
// sign and "%2d" of the difference.
std::string FormatBataijuZogen(std::string_view sign, std::string_view difference);
// As FormatBataijuZogen, the difference being hexadecimal.
std::string FormatBataijuZogenHex(std::string_view sign, std::string_view difference);
// Takes the four 2-digit corner positions; gives them joined by "-", a first place as "①".
std::string FormatCornerOrder(std::string_view c1, std::string_view c2, std::string_view c3, std::string_view c4);
// Takes a two-digit code; gives "%2d" of it, or two blanks for 0.
std::string FormatNumberOrBlank(std::string_view code);
// Takes the race date "yyyymmdd", the 4-digit win odds in tenths, the 2-digit
// popularity and the abnormality code of a runner; sets the odds and popularity texts.
void FormatWinOddsNinki(std::string_view raceDate, std::string_view odds, std::string_view ninki,
                        std::string_view ijoCode, std::string& oddsText, std::string& ninkiText);
// Takes a file name of a data-service control; gives its kind and its year, month, day.
std::string FormatLinkFileName(std::string_view fileName);

// Money

// Takes a money text (CP932 or UTF-8, with "千", "円" and ","); gives yen, 0 when unreadable.
int64_t ParseMoneyText(std::string_view text);
// Takes yen; gives "%8.0n円" below 1000, else "%8.0n千円" of whole thousands.
std::string FormatMoney(int64_t amount);
// Takes a stake and odds; gives round-half-even(stake * odds * 10) / 10, remainder dropped.
int64_t CalcVirtualPayout(int64_t stake, double odds);
// Takes two counts; gives a / b as a percentage with one decimal, 0 when b <= 0.
double CalcRate(int64_t a, int64_t b);

// Dates

// Takes a birth date and a reference date; gives the whole years between them.
int CalcAge(const std::chrono::year_month_day& birth, const std::chrono::year_month_day& reference);
// Takes a local date and time; gives its date, or the next date from 20:00 on.
std::chrono::year_month_day GetRaceDay(const std::chrono::local_seconds& moment);
// Takes year, month and day (0 = not given); sets the first date of a search range.
bool MakeFromDate(int year, int month, int day, std::chrono::year_month_day& out);
// Takes year, month and day (0 = not given); sets the last date of a search range.
bool MakeToDate(int year, int month, int day, std::chrono::year_month_day& out);
// Takes "yyyymmdd" (ASCII digits); true when it is a valid date, which goes to out.
bool ReadDate8(std::string_view date8, std::chrono::year_month_day& out);
// Takes "yyyymmdd"; gives the Japanese short day name ("日" to "土") whatever the
// user's locale, or empty when the text is no valid date.
std::string JapaneseDayName(std::string_view date8);
// Takes "yyyymmdd"; gives "yyyy.mm.dd(aaa)", or empty when the text is no valid date.
std::string FormatDateDotYoubi(std::string_view date8);
// Takes "yyyymmdd"; gives "yyyy年mm月dd日(aaa)", or empty when the text is no valid date.
std::string FormatDateKanjiYoubi(std::string_view date8);

// Takes two bytes; gives the smaller and the larger. Always true.
bool SortPair(unsigned char a, unsigned char b, unsigned char& low, unsigned char& high);
// Takes three bytes; gives them in ascending order. Always true.
bool SortTriple(unsigned char a, unsigned char b, unsigned char c, unsigned char& first, unsigned char& second,
                unsigned char& third);
