/*
 * Loads a list of types and a list of horses filed under them, then builds one table row per horse
 * and one summary row per type. LoadCheckTypes has to run before LoadCheckHorses, which drops
 * horses whose type has no name, and MakeCheckUmaRows works from what both left behind.
 * MakeSumRows reads the two files again instead and needs neither call. Horses are looked up
 * through ReadMaster, which, like the offspring lookup, overwrites the shared FBuffer.
 * FilesChanged compares the files with the lines kept by the last load.
 */
#include "people/ClassShowCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "people/ClassCheckFiles.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

namespace
{

// The fields the view reads.
namespace UM
{
constexpr TRecordField BirthYear{38, 4}, Bamei{46, 36}, Zaikyu{178, 1}, Chakudosu{1106, 18};
}
namespace NU
{
constexpr TRecordField BirthYear{38, 4}, Bamei{46, 36}, Syokin{1052, 9}, Chakudosu{1079, 18};
}
namespace Sanku
{
constexpr TRecordField KettoNum{0, 10}, BirthYear{31, 4}, DamName{259, 36};
}
namespace SE
{
constexpr TRecordField Kind{2, 1}, Year{11, 4}, MonthDay{15, 4}, Jyo{19, 2}, RaceNum{25, 2}, Ijo{331, 1},
    Chakujun{334, 2};
}
namespace RA
{
constexpr TRecordField Kind{2, 1};
}

constexpr const char* NoTypeName = "（名称なし）";

// Six counts of three characters: 012003000001000004 reads as 12, 3, 0, 1, 0 and 4. Clamping the
// start keeps substr from throwing on a short field, whose missing counts become 0.
void ReadCounts(std::string_view field, TCheckResults& results)
{
    for (size_t i = 0; i < 6; ++i)
        results.Counts[i] = StrToIntDef(field.substr(std::min(field.size(), i * 3), 3), 0);
}

std::string Printf2d(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2d", value);
    return text;
}

// Pads a UTF-8 text on the left to width characters (Format("%Ns")).
std::string PadLeft(const std::string& text, size_t width)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so 0千円 is 3 characters
    // rather than 7 bytes, and width 9 adds 6 spaces.
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? text : std::string(width - chars, ' ') + text;
}

// FillRaces treats these kinds as races that have been run; it takes '1' and '2' as entries and
// ignores the rest.
bool IsRunKind(char kind)
{
    return kind == '7' || kind == 'A' || kind == 'B';
}

// The text of a race of the record: "yy/mm/dd course nnR" and the four hidden cells.
struct TRaceCells
{
    std::string Text;
    std::string Kind, Date, Jyo, RaceNum;
};

// Year 2024, day 0310 and race 5 give 24/03/10, the course and a blank-padded 5R, with a trailing
// space for the text the callers append. The hidden race number is the same padded text, not the
// record's digits. The clamped starts guard substr against short fields.
TRaceCells RaceCells(std::string_view se)
{
    TRaceCells cells;
    const std::string_view year = SE::Year.Of(se), monthDay = SE::MonthDay.Of(se);
    std::string course;
    CourseCodeToName(SE::Jyo.Of(se), course);
    const std::string raceNum = Printf2d(StrToIntDef(SE::RaceNum.Of(se), 0));
    cells.Text.append(year.substr(std::min<size_t>(2, year.size())))
        .append("/")
        .append(monthDay.substr(0, 2))
        .append("/")
        .append(monthDay.substr(std::min<size_t>(2, monthDay.size())))
        .append(" ")
        .append(course)
        .append(" ")
        .append(raceNum)
        .append("R ");
    cells.Kind = SE::Kind.Of(se);
    cells.Date = std::string(year) + std::string(monthDay);
    cells.Jyo = SE::Jyo.Of(se);
    cells.RaceNum = raceNum;
    return cells;
}

void PutLastRace(std::string_view se, TCheckUmaRow& row)
{
    TRaceCells cells = RaceCells(se);
    const int position = StrToIntDef(SE::Chakujun.Of(se), 0);
    std::string result;
    FormatChakujunLong(position, StrToIntDef(SE::Ijo.Of(se), 0), result);
    if (position != 0) result += "着";
    row[CheckUmaCol::Zensou] = cells.Text + result;
    row[CheckUmaCol::ZensouKind] = cells.Kind;
    row[CheckUmaCol::ZensouDate] = cells.Date;
    row[CheckUmaCol::ZensouJyo] = cells.Jyo;
    row[CheckUmaCol::ZensouRace] = cells.RaceNum;
}

} // namespace

void TCheckResults::Add(const TCheckResults& other)
{
    for (size_t i = 0; i < Counts.size(); ++i)
        Counts[i] += other.Counts[i];
    Prize += other.Prize;
}

std::string FormatCheckCounts(const std::array<std::int64_t, 6>& counts)
{
    char text[128];
    std::snprintf(text, sizeof text, "%2lld-%2lld-%2lld-%2lld-%2lld-%3lld", static_cast<long long>(counts[0]),
                  static_cast<long long>(counts[1]), static_cast<long long>(counts[2]),
                  static_cast<long long>(counts[3]), static_cast<long long>(counts[4]),
                  static_cast<long long>(counts[5]));
    return text;
}

// An empty name stands for no such type, which is how the callers test for one. The static string
// keeps the returned reference valid for numbers out of range.
const std::string& TShowCheckData::TypeName(int type) const
{
    static const std::string none;
    return type >= 1 && type < static_cast<int>(FNames.size()) ? FNames[static_cast<size_t>(type)] : none;
}

// Returns -2 when the file can't be read, -1 when it does not exist, 1 when no line gives a type
// and 0 otherwise. In the first two cases the names of an earlier load stay.
int TShowCheckData::LoadCheckTypes()
{
    FTypeFile = {};
    TCheckLines file;
    if (ReadCheckLines(GetCheckTypeDatPath(), file, &FError) != 0) return -2;
    // Kept even when the file does not exist, so FilesChanged can notice that it has appeared.
    FTypeFile = file;
    if (!file.exists) return -1;
    // A reload shows the names as they are now.
    std::fill(FNames.begin(), FNames.end(), std::string());
    FMaxType = 0;
    bool any = false;
    for (const std::string& line : file.lines) {
        // A short line (an empty one, say) is skipped: the types after it still count.
        if (line.size() < 5) continue;
        // A line is three characters of number, one separator and the name, so 012 in front gives
        // type 12.
        const std::string_view head = std::string_view(line).substr(0, 3);
        if (!IsIntegerText(head)) continue;
        const int number = StrToIntDef(head, 0);
        if (number < 1 || number > MaxCheckTypeNumber) continue;
        std::string& name = FNames[static_cast<size_t>(number)];
        // The first line of a number wins; later ones do not replace its name.
        if (name.empty()) name = line.substr(4);
        any = true;
        FMaxType = std::max(FMaxType, number);
    }
    return any ? 0 : 1;
}

// Same return codes as LoadCheckTypes, with 1 when no entry is left.
int TShowCheckData::LoadCheckHorses()
{
    FEntries.clear();
    FHorseFile = {};
    TCheckLines file;
    if (ReadCheckLines(GetCheckDatPath(), file, &FError) != 0) return -2;
    FHorseFile = file;
    if (!file.exists) return -1;
    for (const std::string& line : file.lines) {
        // Three characters of type, a separator and a ten-character horse number make exactly 14.
        if (line.size() != 14) continue;
        const std::string_view head = std::string_view(line).substr(0, 3);
        if (!IsIntegerText(head)) continue;
        const int number = StrToIntDef(head, 0);
        // Also rejects numbers out of range, so MakeCheckUmaRows can index by type without a
        // check.
        if (TypeName(number).empty()) continue;
        FEntries.push_back({number, line.substr(4)});
    }
    return FEntries.empty() ? 1 : 0;
}

bool TShowCheckData::FilesChanged() const
{
    auto differs = [](const std::string& path, const TCheckLines& loaded) {
        TCheckLines now;
        // A file that cannot be read counts as changed. FError is not passed, so this check leaves
        // it as the last load set it.
        return ReadCheckLines(path, now) != 0 || now.exists != loaded.exists || now.lines != loaded.lines;
    };
    return differs(GetCheckTypeDatPath(), FTypeFile) || differs(GetCheckDatPath(), FHorseFile);
}

// Tries UM first and falls through to NU when the horse is missing there or its record can't be
// read. On false the results are zeroed but the three strings keep their old values.
bool TShowCheckData::ReadMaster(TReadStructure& rs, const std::string& ketto, std::string& zaikyu,
                                std::string& birthYear, std::string& name, TCheckResults& results)
{
    results = {};
    std::int64_t row = rs.FindUM(ketto);
    if (row >= 0 && rs.ReadUM(row, FBuffer) == 0) {
        zaikyu = UM::Zaikyu.Of(FBuffer) == "1" ? "在" : " ";
        birthYear = UM::BirthYear.Of(FBuffer);
        name = SjisToUtf8(TrimSjis(UM::Bamei.Of(FBuffer)));
        ReadCounts(UM::Chakudosu.Of(FBuffer), results);
        results.Prize = rs.GetHonSyokin(FBuffer);
        return true;
    }
    row = rs.FindNU(ketto);
    if (row >= 0 && rs.ReadNU(row, FBuffer) == 0) {
        zaikyu = " ";
        birthYear = NU::BirthYear.Of(FBuffer);
        name = SjisToUtf8(TrimSjis(NU::Bamei.Of(FBuffer)));
        ReadCounts(NU::Chakudosu.Of(FBuffer), results);
        // Scaled by 100, so 12345 becomes 1234500, before it is summed with prizes from the UM
        // branch.
        results.Prize = NU::Syokin.AsInt(FBuffer) * 100;
        return true;
    }
    return false;
}

void TShowCheckData::FillRaces(TReadStructure& rs, const std::string& ketto, TCheckUmaRow& row)
{
    std::vector<std::string> list;
    if (rs.ListSE(ketto, list) != 0 || list.empty()) return;
    // The last element is taken as the latest race, so this depends on the order ListSE gives.
    const std::string& latest = list.back();
    const char kind = SE::Kind.Of(latest).empty() ? ' ' : SE::Kind.Of(latest)[0];
    if (IsRunKind(kind)) {
        PutLastRace(latest, row);
        return;
    }
    if (kind != '1' && kind != '2') return;
    bool next = kind == '2';
    if (!next) {
        // A nomination is a coming race only while the race itself is still nominations.
        char key[32];
        // Year, day, course and a two-digit race number make a 12-character key: 2024, 0310, 05
        // and race 7 give 202403100507. The precisions and the remainder cap the length of the
        // parts.
        std::snprintf(key, sizeof key, "%.4s%.4s%.2s%.2d", std::string(SE::Year.Of(latest)).c_str(),
                      std::string(SE::MonthDay.Of(latest)).c_str(), std::string(SE::Jyo.Of(latest)).c_str(),
                      StrToIntDef(SE::RaceNum.Of(latest), 0) % 100);
        const std::int64_t ra = rs.FindRA(key);
        std::string raRecord;
        next = ra >= 0 && rs.ReadRA(ra, raRecord) == 0 && RA::Kind.Of(raRecord) == "1";
    }
    if (next) {
        TRaceCells cells = RaceCells(latest);
        row[CheckUmaCol::Jisou] = cells.Text + "出走します";
        row[CheckUmaCol::JisouKind] = cells.Kind;
        row[CheckUmaCol::JisouDate] = cells.Date;
        row[CheckUmaCol::JisouJyo] = cells.Jyo;
        row[CheckUmaCol::JisouRace] = cells.RaceNum;
    }
    // The last race of a horse with an entry is the run before it.
    if (list.size() >= 2) {
        // Just the one record before the entry is looked at; if it is not a run, the last race
        // stays blank. This applies as well when the entry itself was not shown as coming.
        const std::string& before = list[list.size() - 2];
        const std::string_view beforeKind = SE::Kind.Of(before);
        if (!beforeKind.empty() && IsRunKind(beforeKind[0])) PutLastRace(before, row);
    }
}

int TShowCheckData::MakeCheckUmaRows(TReadStructure& rs, int thisYear, std::vector<TCheckUmaRow>& rows,
                                     TCheckResults& total)
{
    rows.clear();
    total = {};
    // Held open for the whole loop because FillRaces looks races up in it.
    if (rs.OpenRA() != 0) return -1;
    // The destructor closes RA on every way out, exceptions included.
    struct TCloseRA
    {
        TReadStructure& Rs;
        ~TCloseRA() { Rs.CloseRA(); }
    } closeRA{rs};

    // Groups the entries by type and keeps file order within each, so rows come out by type
    // number. A horse filed under two types gets two rows and counts twice in total.
    std::vector<std::vector<size_t>> byType(FNames.size());
    for (size_t i = 0; i < FEntries.size(); ++i)
        byType[static_cast<size_t>(FEntries[i].Type)].push_back(i);
    // A plain difference of years, so 2020 seen in 2024 is 4. An unreadable year falls back to
    // thisYear and shows age 0.
    auto age = [&](const std::string& birthYear) {
        return Printf2d(thisYear - StrToIntDef(birthYear, thisYear)) + "歳";
    };

    for (int type = 1; type <= FMaxType; ++type) {
        if (TypeName(type).empty()) continue;
        const std::string typeName = SjisToUtf8(TypeName(type));
        for (size_t index : byType[static_cast<size_t>(type)]) {
            const std::string& ketto = FEntries[index].KettoNum;
            TCheckUmaRow row;
            row[CheckUmaCol::TypeNo] = std::to_string(type);
            row[CheckUmaCol::TypeName] = typeName;
            std::string zaikyu, birthYear, name;
            TCheckResults results;
            if (ReadMaster(rs, ketto, zaikyu, birthYear, name, results)) {
                row[CheckUmaCol::KettoNum] = ketto;
                row[CheckUmaCol::Bamei] = name;
                row[CheckUmaCol::Chakudosu] = FormatCheckCounts(results.Counts);
                row[CheckUmaCol::Syokin] = FormatMoney(results.Prize);
                row[CheckUmaCol::Zaikyu] = zaikyu;
                row[CheckUmaCol::Barei] = age(birthYear);
                row[CheckUmaCol::BirthYear] = birthYear;
                total.Add(results);
                FillRaces(rs, ketto, row);
                rows.push_back(std::move(row));
                continue;
            }
            // Known only from its offspring record: named after its dam, no results.
            if (rs.fsSK.IsOpen()) rs.CloseSK();
            // The offspring store is opened by the first four characters of the horse number, so
            // it is reopened for each such horse. A horse found nowhere gets no row.
            if (rs.OpenSK(ketto.substr(0, 4)) != 0) continue;
            const std::int64_t sk = rs.FindSK(ketto);
            const bool found = sk >= 0 && rs.ReadSK(sk, FBuffer) == 0;
            // Closing before the test covers both outcomes; the record is already in FBuffer.
            rs.CloseSK();
            if (!found) continue;
            const std::string year(Sanku::BirthYear.Of(FBuffer));
            row[CheckUmaCol::KettoNum] = Sanku::KettoNum.Of(FBuffer);
            row[CheckUmaCol::Bamei] = SjisToUtf8(TrimSjis(Sanku::DamName.Of(FBuffer))) + "の" +
                                      year.substr(std::min<size_t>(2, year.size()));
            row[CheckUmaCol::Chakudosu] = FormatCheckCounts({});
            row[CheckUmaCol::Syokin] = "0千円";
            row[CheckUmaCol::Barei] = age(year);
            row[CheckUmaCol::BirthYear] = year;
            rows.push_back(std::move(row));
        }
    }
    return 0;
}

// Works from the files as they are now and, unlike the loaders, keeps types without a name.
// Returns -1 when either file is missing or unreadable, with the outputs already cleared.
int TShowCheckData::MakeSumRows(TReadStructure& rs, std::vector<TCheckSumRow>& rows, TCheckResults& total)
{
    rows.clear();
    total = {};
    FTotalInfo.clear();
    TCheckLines horses, types;
    if (ReadCheckLines(GetCheckDatPath(), horses, &FError) != 0 || !horses.exists) return -1;
    if (ReadCheckLines(GetCheckTypeDatPath(), types, &FError) != 0 || !types.exists) return -1;

    // Each type's totals, with what they are computed from.
    struct TTypeTotal
    {
        _TotalInfo Info;
        std::string NumberText; // as in the files
        TCheckResults Results;
    };
    std::vector<TTypeTotal> totals;
    for (const std::string& line : horses.lines) {
        int number = 0;
        std::string_view rest;
        // A line without a type number (an empty one, say) belongs to no type.
        if (!SplitCheckLine(line, number, rest)) continue;
        const std::string head = line.substr(0, 3);
        // Types are told apart by their three characters as text and collected by first
        // appearance.
        if (std::none_of(totals.begin(), totals.end(), [&](const TTypeTotal& t) { return t.NumberText == head; })) {
            TTypeTotal type;
            type.Info.Number = number;
            type.NumberText = head;
            totals.push_back(std::move(type));
        }
    }
    std::int64_t grandPrize = 0;
    std::string zaikyu, birthYear, name;
    for (TTypeTotal& type : totals) {
        _TotalInfo& info = type.Info;
        // The first match wins, as in LoadCheckTypes. A line of four characters gives an empty
        // name, and the placeholder steps in.
        for (const std::string& line : types.lines)
            if (line.size() >= 4 && line.compare(0, 3, type.NumberText) == 0) {
                info.Name = SjisToUtf8(line.substr(4));
                break;
            }
        if (info.Name.empty()) info.Name = NoTypeName;
        for (const std::string& line : horses.lines) {
            if (line.compare(0, 3, type.NumberText) != 0 || line.size() <= 4) continue;
            TCheckResults results;
            // Horses in neither master add nothing, so those known from an offspring record leave
            // the sums unchanged.
            if (ReadMaster(rs, line.substr(4), zaikyu, birthYear, name, results)) type.Results.Add(results);
        }
        grandPrize += type.Results.Prize;
        info.Chakudosu = FormatCheckCounts(type.Results.Counts);
        info.Syokin = FormatMoney(type.Results.Prize);
        total.Add(type.Results);
    }
    total.Prize = grandPrize;
    // A second pass, since each share needs the grand total.
    for (TTypeTotal& type : totals) {
        double rate = grandPrize == 0 ? 0.0 : static_cast<double>(type.Results.Prize) * 100.0 / grandPrize;
        // A share of 1 in 3 becomes 33.3, so the rounded rates need not add up to 100.0.
        rate = std::round(rate * 10.0) / 10.0; // halves away from zero
        type.Info.Rate = FormatFixed(rate, 1) + "%";
    }
    // The larger prize first, by amount (a text order would fail once a sum outgrows the
    // text's width); equal prizes keep their order.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const TTypeTotal& a, const TTypeTotal& b) { return a.Results.Prize > b.Results.Prize; });
    for (const TTypeTotal& type : totals) {
        const _TotalInfo& info = type.Info;
        FTotalInfo.push_back(info);
        // The widths line the columns up on the right: 100.0% fills six characters. FTotalInfo
        // keeps the unpadded texts.
        rows.push_back({std::to_string(info.Number), info.Name, info.Chakudosu, PadLeft(info.Syokin, 9),
                        PadLeft(info.Rate, 6)});
    }
    return 0;
}
