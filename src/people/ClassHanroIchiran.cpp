/*
 * Finds the days that have slope workout files, lets a caller move among them, and turns one day's
 * records into table rows. ScanHanroFolders supplies sorted years and days, and THanroCalendar
 * keeps a position in them as two indexes. DayKey joins that position to the eight digits that
 * FillHanroIchiran uses to open the day file. For each workout it looks up the horse's master
 * record, and SetHanroCells formats both into one row.
 */
#include "people/ClassHanroIchiran.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "people/UnitBlockCursor.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace
{
namespace FieldHD {
// Offset and width of each field. They lie end to end, 12 + 8 giving the 20 of Hour, so a changed
// width shifts every field behind it.
constexpr TRecordField Tresen{11, 1};
constexpr TRecordField Date{12, 8};
constexpr TRecordField Hour{20, 2};
constexpr TRecordField Minute{22, 2};
constexpr TRecordField KettoNum{24, 10};
constexpr TRecordField Time4{34, 4};
constexpr TRecordField Lap4{38, 3};
constexpr TRecordField Time3{41, 4};
constexpr TRecordField Lap3{45, 3};
constexpr TRecordField Time2{48, 4};
constexpr TRecordField Lap2{52, 3};
constexpr TRecordField Lap1{55, 3};
} // namespace FieldHD

// Miho's four-furlong times are kept from this day on.
constexpr std::string_view MihoFourFurlongsFrom = "20041130";

// Pads with a blank, not a zero: "04" becomes " 4". Text that is no number becomes " 0".
std::string Format2d(std::string_view digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", StrToIntDef(digits, 0));
    return buf;
}

std::string Lap(const TRecordField& field, std::string_view rec, int width)
{
    return FormatLapTime(StrToIntDef(field.Of(rec), 0), width);
}

// The first character of a UTF-8 text.
std::string FirstCharacter(const std::string& text)
{
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells the length: 0xE6 starts a three-byte character. A stray continuation
    // byte counts as one byte, and substr stops at the end of a text cut short.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(0, length);
}

// Accepts four digits and ".DAT" in either case, as in "0412.dat"; whether the digits form a real
// date is not checked.
bool IsDayFileName(const std::string& name)
{
    if (name.size() != 8) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    std::string ext = name.substr(4);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext == ".DAT";
}

// The names of a folder's entries of one type (links excluded), sorted.
std::vector<std::string> EntryNames(const fs::path& folder, fs::file_type type)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or cannot be opened gives no names; an error during the walk ends
    // it with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->symlink_status(sec).type() == type) names.push_back(it->path().filename().string());
    }
    // A directory has no promised order. With fixed-width digits the text order is the order of
    // time, on which the calendar's steps rely.
    std::sort(names.begin(), names.end());
    return names;
}

// Closes both files on every way out of the scope, early returns and exceptions included; the
// reader must outlive it.
struct THanroFiles
{
    TReadStructure& Rs;
    ~THanroFiles()
    {
        Rs.CloseHD();
        Rs.CloseUM();
    }
};
} // namespace

std::vector<_YearInfo> ScanHanroFolders()
{
    // The HD folder is two levels above a day file's path.
    const fs::path hd = fs::path(GetHDDatPath("00000000")).parent_path().parent_path();
    std::vector<_YearInfo> years;
    for (const std::string& year : EntryNames(hd, fs::file_type::directory)) {
        // Shorter names still pass; their day keys then miss eight characters, and MonthText and
        // DayText stay blank.
        if (year.size() > 4) continue;
        _YearInfo info{year, {}};
        for (const std::string& name : EntryNames(hd / year, fs::file_type::regular))
            if (IsDayFileName(name)) info.Days.push_back(name.substr(0, 4));
        // The walk from day to day needs a day in every year.
        if (!info.Days.empty()) years.push_back(std::move(info));
    }
    return years;
}

// Starts on the newest day, the last day of the last year. The years must come sorted and each
// with at least one day, as ScanHanroFolders delivers them, or the index would be -1.
THanroCalendar::THanroCalendar(std::vector<_YearInfo> years) : FYears(std::move(years))
{
    if (FYears.empty()) return;
    FYear = static_cast<int>(FYears.size()) - 1;
    FDay = static_cast<int>(FYears.back().Days.size()) - 1;
}

std::string THanroCalendar::DayKey() const
{
    if (Empty()) return {};
    const _YearInfo& y = FYears[static_cast<std::size_t>(FYear)];
    return y.Year + y.Days[static_cast<std::size_t>(FDay)];
}

std::string THanroCalendar::MonthText() const
{
    const std::string key = DayKey();
    return key.size() == 8 ? Format2d(key.substr(4, 2)) : std::string();
}

std::string THanroCalendar::DayText() const
{
    const std::string key = DayKey();
    return key.size() == 8 ? Format2d(key.substr(6, 2)) : std::string();
}

// From a year's first day it goes to the last day of the year before; on the very first day it
// returns false and stays put.
bool THanroCalendar::Prior()
{
    if (Empty()) return false;
    if (FDay > 0) {
        --FDay;
    } else if (FYear > 0) {
        --FYear;
        FDay = static_cast<int>(FYears[static_cast<std::size_t>(FYear)].Days.size()) - 1;
    } else {
        return false;
    }
    return true;
}

bool THanroCalendar::Next()
{
    if (Empty()) return false;
    // The mirror of Prior: past a year's last day it goes on to the first day of the next year.
    if (FDay + 1 < static_cast<int>(FYears[static_cast<std::size_t>(FYear)].Days.size())) {
        ++FDay;
    } else if (FYear + 1 < static_cast<int>(FYears.size())) {
        ++FYear;
        FDay = 0;
    } else {
        return false;
    }
    return true;
}

// The pointer leads into FYears itself; Choose relies on this to work out the year's index.
const _YearInfo* THanroCalendar::FindYear(std::string_view year) const
{
    for (const _YearInfo& y : FYears)
        if (y.Year == year) return &y;
    return nullptr;
}

bool THanroCalendar::Choose(std::string_view year, std::string_view month, std::string_view day, bool& changed)
{
    changed = false;
    const _YearInfo* y = FindYear(year);
    if (!y) return false;
    char mmdd[16];
    // Month "4" and day "12" become "0412", the form in which days are kept. The remainder by 100
    // holds each part to two digits.
    std::snprintf(mmdd, sizeof mmdd, "%.2d%.2d", StrToIntDef(month, 0) % 100, StrToIntDef(day, 0) % 100);
    const auto found = std::find(y->Days.begin(), y->Days.end(), mmdd);
    if (found == y->Days.end()) return false;
    const int yearIndex = static_cast<int>(y - FYears.data());
    const int dayIndex = static_cast<int>(found - y->Days.begin());
    // Compared before the indexes are overwritten. A date that is not found has returned earlier,
    // with the position unchanged.
    changed = yearIndex != FYear || dayIndex != FDay;
    FYear = yearIndex;
    FDay = dayIndex;
    return true;
}

std::vector<std::string> THanroCalendar::YearItems() const
{
    std::vector<std::string> items;
    for (auto it = FYears.rbegin(); it != FYears.rend(); ++it)
        items.push_back(it->Year);
    return items;
}

std::vector<std::string> THanroCalendar::MonthItems(std::string_view year) const
{
    // A blank item leads the list, and an unknown year gives nothing but that. Days 0412, 0419 and
    // 0503 give "", " 4" and " 5".
    std::vector<std::string> items{std::string()};
    if (const _YearInfo* y = FindYear(year))
        for (const std::string& d : y->Days) {
            std::string month = Format2d(d.substr(0, 2));
            if (std::find(items.begin(), items.end(), month) == items.end()) items.push_back(std::move(month));
        }
    return items;
}

std::vector<std::string> THanroCalendar::DayItems(std::string_view year, std::string_view month) const
{
    std::vector<std::string> items{std::string()};
    if (const _YearInfo* y = FindYear(year))
        for (const std::string& d : y->Days) {
            // Compares the padded text, so month must come in the form MonthItems gives, " 4" and
            // not "04".
            if (Format2d(d.substr(0, 2)) != month) continue;
            std::string day = Format2d(d.substr(2, 2));
            if (std::find(items.begin(), items.end(), day) == items.end()) items.push_back(std::move(day));
        }
    return items;
}

void SetHanroCells(std::vector<std::string>& row, std::string_view hd, std::string_view um)
{
    using namespace HanroIchiranCol;
    // The row may still hold the previous workout, as resize keeps old cells; each cell must
    // therefore be set or cleared on both paths below.
    row.resize(Count);
    const std::string_view date = FieldHD::Date.Of(hd);
    const std::string_view ketto = FieldHD::KettoNum.Of(hd);
    TozaiToTextOrBlank(FieldHD::Tresen.Of(hd), row[Tresen]);
    row[Date] = FormatDateDotYoubi(date);
    row[Time].assign(FieldHD::Hour.Of(hd)).append(":").append(FieldHD::Minute.Of(hd));
    // Miho timed the fourth furlong only from the cut-off day on.
    const bool fourFurlongs = FieldHD::Tresen.Of(hd) != "0" || date >= MihoFourFurlongsFrom;
    // Six blanks stand for a five-character time and its dash, so the times behind stay aligned.
    row[Times] = fourFurlongs ? Lap(FieldHD::Time4, hd, 5) + "-" : std::string(6, ' ');
    // Over the last furlong time and lap are the same, so Lap1 closes the chain.
    row[Times] += Lap(FieldHD::Time3, hd, 4) + "-" + Lap(FieldHD::Time2, hd, 4) + "-" + Lap(FieldHD::Lap1, hd, 4);
    row[Lap4] = Lap(FieldHD::Lap4, hd, 4);
    row[Lap3] = Lap(FieldHD::Lap3, hd, 4);
    row[Lap2] = Lap(FieldHD::Lap2, hd, 4);
    row[Lap1] = Lap(FieldHD::Lap1, hd, 4);
    row[KettoNum].assign(ketto);
    // Without a master record the birth year comes from the first four digits of the pedigree
    // number, "2001104321" giving "2001".
    if (um.empty()) {
        for (int c : {Name, SexAge, Chokyosi})
            row[static_cast<std::size_t>(c)].clear();
        row[Syutoku] = "未登録";
        row[BirthYear].assign(ketto.substr(0, 4));
        return;
    }
    row[Name] = SjisToUtf8(TrimSjis(RecUM::Bamei.Of(um)));
    SexToChar(StrToIntDef(RecUM::SexCD.Of(um), 0), row[SexAge]);
    std::chrono::year_month_day birth, training;
    // The age is that on the training day, not today's. It is appended to the sex, so it must
    // follow SexToChar, and is left out when either date cannot be read.
    if (ReadDate8(RecUM::BirthDate.Of(um), birth) && ReadDate8(date, training))
        row[SexAge] += std::to_string(CalcAge(birth, training));
    // The stored amount counts hundreds: 12345 is shown as 1234500.
    row[Syutoku] = FormatMoney(StrToInt64Def(RecUM::SyutokuSyokin.Of(um), 0) * 100);
    std::string syozoku;
    SyozokuToText(RecUM::SyozokuCD.Of(um), RecUM::RegionName.Of(um), syozoku);
    row[Chokyosi] = "(" + FirstCharacter(syozoku) + ")" + SjisToUtf8(RecUM::ChokyosiRyakusyo.Of(um));
    row[BirthYear].assign(RecUM::BirthDate.Of(um).substr(0, 4));
}

std::string HanroTitle(std::string_view dayKey)
{
    return FormatDateKanjiYoubi(dayKey) + "の坂路調教一覧";
}

int FillHanroIchiran(TReadStructure& rs, std::string_view dayKey, const TRunHooks& hooks,
                     const std::function<void(const std::vector<std::string>&)>& addRow)
{
    const int r1 = rs.OpenHD(dayKey);
    const int r2 = rs.OpenUM();
    // Set up before the results are checked, so that a file which did open is closed when the
    // other failed. If both fail, the day file's code is returned.
    THanroFiles close{rs};
    if (r1 != 0) return r1;
    if (r2 != 0) return r2;
    // One row serves all records; addRow must copy what it wants to keep beyond the call.
    std::vector<std::string> row(HanroIchiranCol::Count);
    std::string um;
    TBlockCursor workouts(rs.fsHD, StoreWidth::HC, 0);
    while (const char* rec = workouts.Next()) {
        hooks.Yield();
        const std::string_view hd(rec, StoreWidth::HC);
        const std::int64_t found = rs.FindUM(FieldHD::KettoNum.Of(hd));
        // The master record is read only for a row that was found. A failed read is treated like
        // an unknown horse, so um, which may hold an earlier horse, is not used then.
        const bool known = found >= 0 && rs.ReadUM(found, um) == 0;
        SetHanroCells(row, hd, known ? std::string_view(um) : std::string_view());
        addRow(row);
    }
    return 0;
}
