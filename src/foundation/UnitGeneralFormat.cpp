/*
 * Turns fixed-width record text into numbers and dates, and turns numbers, dates and codes into
 * display text. Integer parsing runs through one strict reader, ReadInt64, whose result ReadInt32
 * narrows; the public functions wrap these and answer unreadable text with a default, a status or
 * an empty string. Number output passes through a few padding helpers so that columns line up. The
 * functions share no state and can be called in any order, and the parsers that fill a reference
 * leave it unchanged when they fail.
 */
#include "foundation/UnitGeneralFormat.h"

#include <algorithm>
#include <cstdarg>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <utility>

#include "foundation/UnitSjis.h"

namespace {

bool IsLeadingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the whole text as an integer of the given base: leading blanks and one sign
// allowed, nothing after the digits.
bool ReadInt64(std::string_view text, int base, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsLeadingBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    // The digits are read unsigned, so from_chars refuses a second sign, and the magnitude of the
    // lowest int64_t still fits.
    uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    // Trailing blanks fail here too: " 12" reads as 12, but "12 " is refused.
    if (ec != std::errc() || end != last) return false;
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative number may be one larger in magnitude than a positive one, which lets the lowest
    // int64_t through.
    if (magnitude > limit + (negative ? 1 : 0)) return false;
    // Negating while still unsigned avoids the signed overflow that the lowest value would cause.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ReadInt32(std::string_view text, int base, int& value)
{
    int64_t wide = 0;
    if (!ReadInt64(text, base, wide) || wide < std::numeric_limits<int>::min() ||
        wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

// The width is a minimum: 5 gives " 5", while 123 keeps its three characters.
std::string Printf2d(int value)
{
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%2d", value);
    return std::string(buf, static_cast<size_t>(n));
}

// "%<width>.0n": thousands separators, right-aligned.
std::string FormatThousands(int64_t value, size_t width)
{
    char digits[24];
    // Subtracting in unsigned arithmetic also gives the right magnitude for the lowest int64_t,
    // which has no positive counterpart.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    size_t count = static_cast<size_t>(end - digits);
    char buf[40];
    size_t n = 0;
    if (value < 0) buf[n++] = '-';
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in wherever the digits still to come form whole groups of three: 1234567
        // has 7 digits, so commas precede indexes 1 and 4, giving 1,234,567.
        if (i > 0 && (count - i) % 3 == 0) buf[n++] = ',';
        buf[n++] = digits[i];
    }
    std::string out;
    // The 6 spare bytes hold the longest unit FormatMoney appends, two kanji of three UTF-8 bytes
    // each.
    out.reserve(std::max(width, n) + 6);
    if (n < width) out.append(width - n, ' ');
    out.append(buf, n);
    return out;
}

// The special texts are compared before any parsing, so "999" gives "---" in base 16 as well.
// Other unreadable text counts as 0; sign "+" with "004" gives "+ 4".
std::string FormatZogen(std::string_view sign, std::string_view difference, int base)
{
    if (difference.empty()) return {};
    if (difference == "999") return "---";
    if (difference == "   ") return "初";
    int64_t value = 0;
    if (!ReadInt64(difference, base, value)) value = 0;
    std::string out(sign);
    out += Printf2d(static_cast<int>(value));
    return out;
}

void AppendCorner(std::string& out, std::string_view corner, bool last)
{
    if (corner == "00") {
        // Leading "00" corners vanish together with their dash, while a later one becomes two
        // blanks to hold its column. "00", "00", "03", "05" therefore gives " 3- 5", and four
        // times "00" gives an empty text.
        if (out.empty()) return;
        out += "  ";
    } else if (corner == "01") {
        out += "①";
    } else {
        out += Printf2d(StrToIntDef(corner, 0));
    }
    if (!last) out += '-';
}

std::string_view Sub(std::string_view text, size_t pos, size_t count)
{
    // substr throws when the start lies beyond the end, so short text yields an empty view here; a
    // count running past the end is merely cut.
    return pos < text.size() ? text.substr(pos, count) : std::string_view();
}

bool IsValidDate(int year, int month, int day)
{
    // The range test must come before the casts, because a negative month or day would turn into a
    // large unsigned value. What remains for ok() is the length of the month, such as 31 April.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    using namespace std::chrono;
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

std::chrono::year_month_day MakeDate(int year, unsigned month, unsigned day)
{
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

} // namespace

int StrToIntDef(std::string_view text, int def)
{
    int value = 0;
    return ReadInt32(text, 10, value) ? value : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def)
{
    int64_t value = 0;
    return ReadInt64(text, 10, value) ? value : def;
}

// Takes bare hex digits only: "1F" gives 31, but "0x1F" stops at the x and gives the default.
int HexToIntDef(std::string_view text, int def)
{
    int value = 0;
    return ReadInt32(text, 16, value) ? value : def;
}

bool IsIntegerText(std::string_view text)
{
    // The number must also fit an int, so "3000000000" is not accepted.
    int value = 0;
    return ReadInt32(text, 10, value);
}

int ParseNumberByKind(std::string_view kind, std::string_view number, int def)
{
    // This is a text comparison: a kind from "A" to "I" selects hexadecimal, so "10" reads as 16
    // with kind "A" and as 10 with kind "1".
    bool hex = kind >= std::string_view("A") && kind <= std::string_view("I");
    int value = 0;
    return ReadInt32(number, hex ? 16 : 10, value) ? value : def;
}

std::string SubtractIntText(std::string_view a, std::string_view b)
{
    // The first argument is taken away from the second: "3" and "10" give "7". Working in 64 bits
    // keeps the difference of two extreme ints from overflowing.
    return std::to_string(static_cast<int64_t>(StrToIntDef(b, 0)) - StrToIntDef(a, 0));
}

std::string AppendComma(std::string_view text)
{
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size() + 1);
    out.append(text);
    out += ',';
    return out;
}

// Reads six adjacent 6-character counts, so at least 36 characters are needed. The last three are
// added up as others, and total covers all six. Returns 0, or -999 if a field is short or not a
// number.
int ParseChakudosu(std::string_view text, TChakudosu& out)
{
    constexpr size_t kWidth = 6;
    int counts[6];
    for (size_t i = 0; i < 6; ++i) {
        std::string_view field = Sub(text, i * kWidth, kWidth);
        if (field.size() != kWidth || !ReadInt32(field, 10, counts[i])) return -999;
    }
    // The result is filled only after all six fields have been read, so a failure cannot leave it
    // half written.
    out.first = counts[0];
    out.second = counts[1];
    out.third = counts[2];
    out.others = counts[3] + counts[4] + counts[5];
    out.total = out.first + out.second + out.third + out.others;
    return 0;
}

std::string FormatFloatGeneral(double value, int precision)
{
    // to_chars ignores the locale: Qt switches the process to the user's locale, where
    // printf would write a decimal comma that nothing reads back.
    char buf[64];
    // The precision counts significant digits, not decimals: 3.14159 with 3 gives 3.14.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string FormatFixed(double value, int decimals, int width)
{
    // The largest double has 309 digits before the point, which leaves room for the usual few
    // decimals; if the buffer is still too small, the text becomes "0".
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // Clamping the width at 0 stops a negative one from becoming a huge size_t and forcing an
    // enormous insert.
    if (out.size() < static_cast<size_t>(std::max(width, 0))) out.insert(0, static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

bool ParseDecimal(std::string_view text, double& value)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    // from_chars does not accept a plus sign, so one is removed by hand and a second is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the finiteness test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The digits are minute, two for seconds, and tenth: 1345 gives "1.34.5", and 589, with no minute,
// gives "58.9". Values outside 100 to 9999 give "-".
std::string FormatRaceTime(int raceTime)
{
    if (raceTime < 100 || raceTime > 9999) return "-";
    char digits[8];
    int n = std::snprintf(digits, sizeof digits, "%d", raceTime);
    if (n == 3) return std::string{digits[0], digits[1], '.', digits[2]};
    return std::string{digits[0], '.', digits[1], digits[2], '.', digits[3]};
}

int RaceTimeToTenths(int raceTime)
{
    // The minute digit weighs 1000 in the packed number but is worth 600 tenths, so 400 comes off
    // per minute: 1345 becomes 945, or 94.5 seconds.
    return raceTime - 400 * (raceTime / 1000);
}

std::string FormatLapTime(int tenths, int width)
{
    if (tenths == 0 || (width != 4 && width != 5)) return "不明";
    return FormatFixed(tenths / 10.0, 1, width);
}

std::string FormatBataijuZogen(std::string_view sign, std::string_view difference)
{
    return FormatZogen(sign, difference, 10);
}

// Same layout as the decimal form, but "01E" reads as 30 here, where the decimal form would show
// 0.
std::string FormatBataijuZogenHex(std::string_view sign, std::string_view difference)
{
    return FormatZogen(sign, difference, 16);
}

std::string FormatCornerOrder(std::string_view c1, std::string_view c2, std::string_view c3, std::string_view c4)
{
    std::string out;
    out.reserve(16);
    AppendCorner(out, c1, false);
    AppendCorner(out, c2, false);
    AppendCorner(out, c3, false);
    AppendCorner(out, c4, true);
    return out;
}

std::string FormatNumberOrBlank(std::string_view code)
{
    // Unreadable text and zero both end up as two blanks, the same width as a one- or two-digit
    // number.
    int value = StrToIntDef(code, 0);
    return value == 0 ? std::string("  ") : Printf2d(value);
}

void FormatWinOddsNinki(std::string_view raceDate, std::string_view odds, std::string_view ninki,
                        std::string_view ijoCode, std::string& oddsText, std::string& ninkiText)
{
    // Dates in yyyymmdd order compare correctly as text; 1 February 2010 is the first recent day.
    const bool recent = raceDate > std::string_view("20100131");
    if (odds != "0000") {
        // The field holds tenths, so one decimal shows it without rounding.
        oddsText = FormatFixed(StrToIntDef(odds, 0) / 10.0, 1, 6);
    } else if (recent && ijoCode == "0") {
        oddsText = "無投票";
    } else {
        oddsText.clear();
    }
    int popularity = StrToIntDef(ninki, 0);
    // Recent races show the popularity when it is not zero, older ones whenever odds are shown.
    // The older rule reads oddsText, so the odds must be settled first.
    if (recent ? popularity != 0 : !oddsText.empty())
        ninkiText = Printf2d(popularity);
    else
        ninkiText.clear();
}

// Picks fixed positions: two leading characters, then from index 4 the year, month and day. "99"
// marks a part to omit, so "AB0020240599" gives "AB (2024年05月)"; with month "99" the day is
// dropped too.
std::string FormatLinkFileName(std::string_view fileName)
{
    std::string_view month = Sub(fileName, 8, 2);
    std::string_view day = Sub(fileName, 10, 2);
    std::string out(Sub(fileName, 0, 2));
    out += " (";
    out += Sub(fileName, 4, 4);
    out += "年";
    if (month != "99") {
        out += month;
        out += "月";
        if (day != "99") {
            out += day;
            out += "日";
        }
    }
    out += ')';
    return out;
}

// The thousand sign is replaced by three zeros before parsing, so "1,234千円" becomes 1234000.
// Leading padding is accepted; text that still is not a number gives 0.
int64_t ParseMoneyText(std::string_view text)
{
    // The text may come from a record (CP932) or from a grid cell (UTF-8).
    std::string s = AnsiReplaceAll(text, "\x90\xE7", "000");
    s = AnsiReplaceAll(s, "千", "000");
    s = AnsiReplaceAll(s, "\x89\x7E", "");
    s = AnsiReplaceAll(s, "円", "");
    s = AnsiReplaceAll(s, ",", "");
    return StrToInt64Def(s, 0);
}

std::string FormatMoney(int64_t amount)
{
    // Negative amounts also take this branch, so they are shown in full yen however large: -5000
    // gives "  -5,000円".
    if (amount < 1000) {
        std::string out = FormatThousands(amount, 8);
        out += "円";
        return out;
    }
    // Whole thousands, halves up (the amount is positive here).
    int64_t thousands = amount / 1000 + (amount % 1000 >= 500 ? 1 : 0);
    std::string out = FormatThousands(thousands, 8);
    out += "千円";
    return out;
}

int64_t CalcVirtualPayout(int64_t stake, double odds)
{
    // nearbyint rounds halves to the even neighbour under the default rounding mode.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(stake) * odds * 10.0)) / 10;
}

// Gives a as a percentage of b with one decimal, or 0 when b is not positive. Adding b before
// dividing by 2b rounds halves up: 201 of 400 is 402400 / 800 = 503 tenths, or 50.3. Rounding the
// absolute value treats negative rates symmetrically.
double CalcRate(int64_t a, int64_t b)
{
    if (b <= 0) return 0.0;
    // In whole numbers: as a binary fraction 201 / 400 lies just under 0.5025 and
    // would round down to 50.2.
    const int64_t tenths = (std::abs(a) * 2000 + b) / (2 * b);
    return static_cast<double>(a < 0 ? -tenths : tenths) / 10.0;
}

// Counts completed years. Someone born on 29 February 2000 is 22 on 28 February 2023 and 23 the
// next day.
int CalcAge(const std::chrono::year_month_day& birth, const std::chrono::year_month_day& reference)
{
    using namespace std::chrono;
    int age = static_cast<int>(reference.year()) - static_cast<int>(birth.year());
    month birthMonth = birth.month();
    day birthDay = birth.day();
    // A 29 February birthday falls on 1 March in years without that day.
    if (birthMonth == February && birthDay == day{29} && !reference.year().is_leap()) {
        birthMonth = March;
        birthDay = day{1};
    }
    if (reference.month() < birthMonth || (reference.month() == birthMonth && reference.day() < birthDay)) --age;
    return age;
}

std::chrono::year_month_day GetRaceDay(const std::chrono::local_seconds& moment)
{
    using namespace std::chrono;
    local_days date = floor<days>(moment);
    hours hour = duration_cast<hours>(moment - date);
    // From 20:00 on, the moment belongs to the next day. Adding to a day count carries over month
    // and year ends, so 31 December at 20:00 gives 1 January.
    if (hour >= hours{20}) date += days{1};
    return year_month_day{date};
}

bool MakeFromDate(int year, int month, int day, std::chrono::year_month_day& out)
{
    // Years before 1986, including 0, become the lower bound before month and day are looked at,
    // so even an impossible month succeeds here.
    if (year < 1986) {
        out = MakeDate(1986, 1, 1);
        return true;
    }
    // A zero month means the whole year, so the day is reset as well, whatever it was.
    if (month == 0) {
        month = 1;
        day = 1;
    } else if (day == 0) {
        day = 1;
    }
    if (!IsValidDate(year, month, day)) return false;
    out = MakeDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return true;
}

// Counterpart of MakeFromDate for the end of a period: missing parts are filled with the latest
// value instead of the earliest. Only year 0 is open-ended; other years are not clamped.
bool MakeToDate(int year, int month, int day, std::chrono::year_month_day& out)
{
    using namespace std::chrono;
    if (year == 0) {
        out = MakeDate(2099, 12, 31);
        return true;
    }
    if (month == 0) {
        month = 12;
        // The day is filled with the last of that month, so 2024, 2, 0 gives 29 February.
        // Out-of-range months or years skip this, keep day 0 and are refused below.
        day = 31;
    } else if (day == 0 && month >= 1 && month <= 12 && year >= 1 && year <= 9999) {
        year_month_day_last last{std::chrono::year{year},
                                 month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
        day = static_cast<int>(static_cast<unsigned>(last.day()));
    }
    if (!IsValidDate(year, month, day)) return false;
    out = MakeDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return true;
}

bool ReadDate8(std::string_view date8, std::chrono::year_month_day& out)
{
    using namespace std::chrono;
    if (date8.size() != 8) return false;
    // StrToIntDef would accept blanks and signs, reading " 5" as 5, so non-digits are refused
    // first.
    for (char c : date8)
        if (c < '0' || c > '9') return false;
    const year_month_day date{year(StrToIntDef(date8.substr(0, 4), 0)),
                              month(static_cast<unsigned>(StrToIntDef(date8.substr(4, 2), 0))),
                              day(static_cast<unsigned>(StrToIntDef(date8.substr(6, 2), 0)))};
    if (!date.ok()) return false;
    out = date;
    return true;
}

std::string JapaneseDayName(std::string_view date8)
{
    std::chrono::year_month_day date;
    if (!ReadDate8(date8, date)) return {};
    static const char* const names[7] = {"日", "月", "火", "水", "木", "金", "土"};
    // c_encoding counts from Sunday as 0, so the table has to start with Sunday.
    return names[std::chrono::weekday(std::chrono::sys_days(date)).c_encoding()];
}

namespace {
std::string FormatDateYoubi(std::string_view date8, const char* afterYear, const char* afterMonth,
                            const char* afterDay)
{
    // An empty day name doubles as the validity test; past it the text is known to hold eight
    // digits, which the substr calls rely on. With dots, "20240506" gives "2024.05.06(月)".
    const std::string name = JapaneseDayName(date8);
    if (name.empty()) return {};
    std::string out;
    out.reserve(32);
    out.append(date8.substr(0, 4)).append(afterYear);
    out.append(date8.substr(4, 2)).append(afterMonth);
    out.append(date8.substr(6, 2)).append(afterDay);
    out.append("(").append(name).append(")");
    return out;
}
} // namespace

std::string FormatDateDotYoubi(std::string_view date8)
{
    return FormatDateYoubi(date8, ".", ".", "");
}

std::string FormatDateKanjiYoubi(std::string_view date8)
{
    return FormatDateYoubi(date8, "年", "月", "日");
}

// The inputs are copies, so the outputs may be the same variables as the arguments. Equal values
// are allowed, and the result is true in all cases.
bool SortPair(unsigned char a, unsigned char b, unsigned char& low, unsigned char& high)
{
    low = a < b ? a : b;
    high = a < b ? b : a;
    return true;
}

bool SortTriple(unsigned char a, unsigned char b, unsigned char c, unsigned char& first, unsigned char& second,
                unsigned char& third)
{
    auto swapIf = [](unsigned char& x, unsigned char& y) {
        if (x > y) std::swap(x, y);
    };
    // The first two swaps carry the largest value to c, and the third orders the other two: 3, 2,
    // 1 becomes 2, 3, 1, then 2, 1, 3, then 1, 2, 3.
    swapIf(a, b);
    swapIf(b, c);
    swapIf(a, b);
    first = a;
    second = b;
    third = c;
    return true;
}

// Arguments must match the format as for printf, so a std::string has to be passed as its c_str().
std::string Sprintf(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return std::string();
    // The returned length excludes the terminator, so 255 characters is the most that fits the
    // buffer; longer text is formatted again at its exact size.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    // The first pass used up the argument list, so it must be started anew before the second.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}
