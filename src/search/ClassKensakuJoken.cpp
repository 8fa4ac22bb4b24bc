/*
 * Turns the texts of a search form into a set of conditions and then tests record fields against
 * them. The setters trim or normalise the input once and store it in Joken; the testers read Joken
 * back and take certain stored values, such as an empty name, as no condition. Names on both sides
 * go through the same normalisation, so they can be compared directly. The payout test fetches the
 * race's record into the caller's buffer and then walks its lists. Name and payout tests write the
 * scratch strings FName and FKey, so two threads must not share one object.
 */
#include "search/ClassKensakuJoken.h"

#include <chrono>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"

namespace {

// The open upper end of a payout range: SetHaitoRange treats 0 to this value as no restriction.
constexpr std::int32_t HaitoMax = 99999999;

// Payout lists of the payout record (positions from 0): first entry, entry width,
// entries, combination width; the 9-digit payout follows the combination.
struct THaitoList
{
    std::size_t First;
    std::size_t Width;
    int Entries;
    std::size_t Combination;
};
// Entry i of a list starts at First + Width * i. For bet type 1 that is 102, 115 and 128, with the
// combination in the first 2 bytes, the payout in the next 9, and 2 more bytes that are not read.
// Row 0 only lets the bet type serve as the index.
constexpr THaitoList kHaitoLists[9] = {
    {0, 0, 0, 0},    {102, 13, 3, 2}, {141, 13, 5, 2}, {206, 13, 3, 2}, {245, 16, 3, 4},
    {293, 16, 7, 4}, {453, 16, 6, 4}, {549, 18, 3, 6}, {603, 19, 6, 6},
};

constexpr const char* kBetNames[9] = {"", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};

// A whole number, or def.
int NumberOr(std::string_view text, int def)
{
    // Trimming comes first, so blanks around a number do not turn it into def.
    const std::string_view t = AnsiTrimView(text);
    return IsIntegerText(t) ? StrToIntDef(t, def) : def;
}

// A from-to condition of two boxes: both boxes with range; else the first box alone
// (lowest and singleHighest stand in for a box that is not a number); else everything.
// False when the range is the wrong way round.
template <class T>
bool ReadRange(std::string_view from, std::string_view to, bool range, int lowest, int highest, int singleHighest,
               T& lo, T& hi)
{
    // For ages (limits 0 and 99, singleHighest 0), 3 and 5 with range give 3 to 5, 3 without range
    // gives 3 to 3, and an empty first box without range gives 0 to 99. lo and hi are already
    // overwritten when the result is false.
    if (range) {
        lo = static_cast<T>(NumberOr(from, lowest));
        hi = static_cast<T>(NumberOr(to, highest));
    } else if (!AnsiTrimView(from).empty()) {
        lo = static_cast<T>(NumberOr(from, lowest));
        hi = static_cast<T>(NumberOr(from, singleHighest));
    } else {
        lo = static_cast<T>(lowest);
        hi = static_cast<T>(highest);
    }
    return lo <= hi;
}

int CurrentYear()
{
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

} // namespace

TKensakuJoken::TKensakuJoken(int thisYear) : ThisYear(thisYear) {}

TKensakuJoken::TKensakuJoken() : TKensakuJoken(CurrentYear()) {}

void TKensakuJoken::Warn(const std::string& text) const
{
    // Without a callback the text is dropped, but the setter still returns -900.
    if (FWarning) FWarning(text);
}

void TKensakuJoken::ClearHaito()
{
    for (_HaitoRange& h : Joken.Haito)
        h = _HaitoRange{};
}

std::string TKensakuJoken::NormalizeName(std::string_view text)
{
    std::string out;
    NormalizeSjisName(text, out);
    return out;
}

int TKensakuJoken::SetTozai(std::string_view code)
{
    Joken.Kyosoba.Tozai = std::string(AnsiTrimView(code));
    return 0;
}
int TKensakuJoken::SetSex(std::string_view code)
{
    Joken.Kyosoba.Sex = std::string(AnsiTrimView(code));
    return 0;
}
int TKensakuJoken::SetKeiro(std::string_view code)
{
    Joken.Kyosoba.Keiro = std::string(AnsiTrimView(code));
    return 0;
}
int TKensakuJoken::SetKisyu(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Kisyu);
    return 0;
}
int TKensakuJoken::SetBanusi(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Banusi);
    return 0;
}
int TKensakuJoken::SetChokyosi(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Chokyosi);
    return 0;
}
int TKensakuJoken::SetSeisansya(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Seisansya);
    return 0;
}
int TKensakuJoken::SetFather(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Father);
    return 0;
}
int TKensakuJoken::SetMother(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.Mother);
    return 0;
}
int TKensakuJoken::SetFFather(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.FFather);
    return 0;
}
int TKensakuJoken::SetMFather(std::string_view name)
{
    NormalizeSjisName(name, Joken.Kyosoba.MFather);
    return 0;
}

int TKensakuJoken::SetBirthYear(std::string_view from, std::string_view to, bool range)
{
    _KyosobaJoken& k = Joken.Kyosoba;
    // Text that is no number gives 1900 to ThisYear, the range IsBirthYear lets through untested.
    if (!ReadRange(from, to, range, 1900, ThisYear, ThisYear, k.BirthYearFrom, k.BirthYearTo)) {
        Warn("生年欄の左側の値が右側の値より大きくなっています");
        return -900;
    }
    return 0;
}

int TKensakuJoken::SetAge(std::string_view from, std::string_view to, bool range)
{
    _KyosobaJoken& k = Joken.Kyosoba;
    if (!ReadRange(from, to, range, 0, 99, 0, k.AgeFrom, k.AgeTo)) {
        Warn("馬齢欄の左側の値が右側の値より大きくなっています");
        return -900;
    }
    return 0;
}

int TKensakuJoken::SetBirthMonth(std::string_view from, std::string_view to, bool range)
{
    _KyosobaJoken& k = Joken.Kyosoba;
    if (!ReadRange(from, to, range, 1, 12, 1, k.BirthMonthFrom, k.BirthMonthTo)) {
        Warn("誕生月欄の左側の値が右側の値より大きくなっています");
        return -900;
    }
    return 0;
}

int TKensakuJoken::SetHaitoRange(int betType, std::string_view from, std::string_view to, bool range)
{
    // Keeps the index within Haito and kBetNames; other bet types change nothing and still give 0.
    if (betType < 1 || betType > 8) return 0;
    _HaitoRange& h = Joken.Haito[static_cast<size_t>(betType)];
    if (!ReadRange(from, to, range, 0, HaitoMax, 0, h.From, h.To)) {
        Warn(std::string("配当（") + kBetNames[betType] + "）欄の左側の値が右側の値より大きくなっています");
        return -900;
    }
    // With range, 1000 and an empty box become 1000 to 99999999, which is active; two empty boxes
    // become 0 to 99999999, which PaysInRange skips.
    h.Active = (h.From != 0 || h.To != HaitoMax) ? 1 : 0;
    return 0;
}

bool TKensakuJoken::Contains(std::string_view field, const std::string& condition) const
{
    // An empty condition passes before the field is normalised. A stored one is normalised
    // already, so only the field needs it here.
    if (condition.empty()) return true;
    NormalizeSjisName(field, FName);
    return SjisContains(FName, condition);
}

bool TKensakuJoken::EqualsName(std::string_view field, const std::string& condition) const
{
    if (condition.empty()) return true;
    NormalizeSjisName(field, FName);
    return FName == condition;
}

bool TKensakuJoken::IsTozai(std::string_view field) const
{
    // The field is compared as cut, without trimming, so its width must match the stored code.
    return Joken.Kyosoba.Tozai == "0" || field == Joken.Kyosoba.Tozai;
}

bool TKensakuJoken::IsSex(std::string_view field) const
{
    return Joken.Kyosoba.Sex == "0" || field == Joken.Kyosoba.Sex;
}

bool TKensakuJoken::IsKeiro(std::string_view field) const
{
    return Joken.Kyosoba.Keiro == "00" || field == Joken.Kyosoba.Keiro;
}

bool TKensakuJoken::IsAge(std::string_view field) const
{
    const _KyosobaJoken& k = Joken.Kyosoba;
    // The full range passes before the field is read, so a runner whose age is blank is kept.
    if (k.AgeFrom == 0 && k.AgeTo == 99) return true;
    const auto age = static_cast<std::uint8_t>(StrToIntDef(field, 0));
    return k.AgeFrom <= age && age <= k.AgeTo;
}

bool TKensakuJoken::IsBirthYear(std::string_view field) const
{
    const _KyosobaJoken& k = Joken.Kyosoba;
    // The year is narrowed as SetBirthYear stored it, so that both sides compare alike.
    if (k.BirthYearFrom == 1900 && k.BirthYearTo == static_cast<std::uint16_t>(ThisYear)) return true;
    const auto year = static_cast<std::uint16_t>(StrToIntDef(field, 0));
    return k.BirthYearFrom <= year && year <= k.BirthYearTo;
}

bool TKensakuJoken::IsBirthMonth(std::string_view field) const
{
    const _KyosobaJoken& k = Joken.Kyosoba;
    if (k.BirthMonthFrom == 1 && k.BirthMonthTo == 12) return true;
    // A field that is no number counts as month 0, which fails for every range starting at 1 or
    // later.
    const auto month = static_cast<std::uint8_t>(StrToIntDef(field, 0));
    return k.BirthMonthFrom <= month && month <= k.BirthMonthTo;
}

bool TKensakuJoken::IsKisyu(std::string_view field) const
{
    return Contains(field, Joken.Kyosoba.Kisyu);
}
bool TKensakuJoken::IsChokyosi(std::string_view field) const
{
    return Contains(field, Joken.Kyosoba.Chokyosi);
}
bool TKensakuJoken::IsBanusi(std::string_view field) const
{
    return Contains(field, Joken.Kyosoba.Banusi);
}
bool TKensakuJoken::IsSeisansya(std::string_view field) const
{
    return Contains(field, Joken.Kyosoba.Seisansya);
}
bool TKensakuJoken::IsFather(std::string_view field) const
{
    return EqualsName(field, Joken.Kyosoba.Father);
}
bool TKensakuJoken::IsMother(std::string_view field) const
{
    return EqualsName(field, Joken.Kyosoba.Mother);
}
bool TKensakuJoken::IsFFather(std::string_view field) const
{
    return EqualsName(field, Joken.Kyosoba.FFather);
}
bool TKensakuJoken::IsMFather(std::string_view field) const
{
    return EqualsName(field, Joken.Kyosoba.MFather);
}

bool TKensakuJoken::IsHaito(std::string_view date, std::string_view jyoCD, std::string_view raceNum,
                            std::string& buffer)
{
    FKey.assign(date);
    FKey.append(jyoCD);
    FKey.append(raceNum);
    // The key is date, course and race number, 12 bytes in all. The record holds the first 10
    // together at 11 and the race number apart at 25, hence two compares and the minimum of 27
    // bytes. The key's length is checked before its bytes from 10 on are used.
    const bool same = buffer.size() >= 27 && buffer.compare(11, 10, FKey, 0, 10) == 0 && FKey.size() == 12 &&
                      buffer.compare(25, 2, FKey, 10, 2) == 0;
    if (!same) {
        // FStoreSet tells a null store that was set on purpose from one never set; only the latter
        // falls back to the program's own.
        TReadStructure* rs = FStoreSet ? FStore : GetReadStructure();
        if (!rs) return false;
        const std::int64_t row = rs->FindHR(FKey);
        if (row < 0) return false;
        if (rs->ReadHR(row, buffer) != 0) {
            // A record that could not be read is no payout of any race.
            buffer.clear();
            return false;
        }
    }
    return PaysInRange(buffer);
}

bool TKensakuJoken::PaysInRange(std::string_view buffer) const
{
    for (int t = 1; t <= 8; ++t) {
        const _HaitoRange& h = Joken.Haito[static_cast<size_t>(t)];
        // An inactive type neither passes nor fails the race.
        if (h.Active != 1) continue;
        const THaitoList& list = kHaitoLists[t];
        bool passed = false;
        for (int i = 0; i < list.Entries && !passed; ++i) {
            // For bet type 4 and i = 1 this is 245 + 16 = 261: the combination lies at 261 to 264
            // and the payout at 265 to 273.
            const std::size_t at = list.First + list.Width * static_cast<std::size_t>(i);
            if (at + list.Combination + 9 > buffer.size()) break;
            const std::string_view entry(buffer.data() + at, list.Combination + 9);
            // A blank or zero combination ends the list, so entries after it are not looked at.
            if (StrToIntDef(AnsiTrimView(entry.substr(0, list.Combination)), 0) == 0) break;
            const int payout = StrToIntDef(entry.substr(list.Combination, 9), 0);
            passed = h.From <= payout && payout <= h.To;
        }
        // One entry within the range is enough for a type, but every active type needs one; a type
        // without paid entries fails the race.
        if (!passed) return false;
    }
    return true;
}
