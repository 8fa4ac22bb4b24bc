/*
 * Holds the table of record kinds and the functions that read fixed-width fields out of raw record
 * bytes. A caller usually cuts the record from its buffer with RecordText, finds its kind with
 * FindRecordKind, asks AcceptsDataKubun whether to store it and builds its key with
 * TRecordKind::Key. Fields are read as views through TRecordField::Of, which shortens or empties a
 * field the record does not reach, so the checks here also have to cope with short input. The
 * table is constant, and nothing else is kept between calls.
 */
#include "store/UnitRecordTeigi.h"

#include <array>
#include <cstring>

namespace {

constexpr TRecordField F(std::size_t offset, std::size_t width)
{
    return TRecordField{offset, width};
}

// Fills two members of a table row, Keys and KeyCount, which is why it is a macro and not a value.
// The fields are the ones RaceKeyOf joins, 4 + 4 + 2 + 2 = 12 bytes; bytes 21 to 24 between the
// course and the race number are left out. A count that disagrees with its list would drop fields
// from the key or add empty ones.
#define RACE_KEY {F(11, 4), F(15, 4), F(19, 2), F(25, 2)}, 4

using K = TKubunRule;

// clang-format off
constexpr std::array<TRecordKind, 44> Kinds{{
    {"TK", svJV,        21657,  "特別登録",            K::Digit1To9, false, false, RACE_KEY},
    {"RA", svJV | svNV, 1272,   "レース",              K::Indexed,   true,  false, RACE_KEY},
    {"SE", svJV | svNV, 555,    "馬毎レース情報",      K::Indexed,   true,  false,
        {F(30, 10), F(11, 4), F(15, 4), F(19, 2), F(25, 2), F(28, 2)}, 6},
    {"HR", svJV | svNV, 719,    "払い戻し",            K::Indexed,   true,  false, RACE_KEY},
    {"H1", svJV | svNV, 28955,  "票数",                K::Digit1To9, false, false, RACE_KEY},
    {"H6", svJV | svNV, 102890, "３連単・票数",        K::Digit1To9, false, false, RACE_KEY},
    {"O1", svJV | svNV, 962,    "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"O2", svJV | svNV, 2042,   "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"O3", svJV | svNV, 2654,   "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"O4", svJV | svNV, 4031,   "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"O5", svJV | svNV, 12293,  "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"O6", svJV | svNV, 83285,  "オッズ",              K::Digit1To9, false, false, RACE_KEY},
    {"UM", svJV,        1609,   "競走馬",              K::Indexed,   true,  false, {F(11, 10)}, 1},
    {"KS", svJV,        4173,   "騎手",                K::Digit1To9, false, false, {F(11, 5)}, 1},
    {"CH", svJV,        3862,   "調教師",              K::Digit1To9, false, false, {F(11, 5)}, 1},
    {"BN", svJV,        477,    "馬主",                K::Digit1To9, false, false, {F(11, 6), F(81, 64)}, 2},
    {"BR", svJV,        545,    "生産者",              K::Digit1To9, false, false, {F(11, 8), F(91, 72)}, 2},
    {"RC", svJV,        501,    "レコード",            K::Digit1To9, false, false,
        {F(12, 4), F(16, 4), F(20, 2), F(26, 2)}, 4},
    {"HN", svJV,        251,    "血統",                K::Indexed,   true,  false, {F(11, 10)}, 1},
    {"SK", svJV,        208,    "産駒",                K::Indexed,   true,  false, {F(11, 10), F(21, 4)}, 2},
    {"HC", svJV,        60,     "坂路調教",            K::Digit1To9, false, false,
        {F(11, 1), F(12, 8), F(20, 4), F(24, 10)}, 4},
    {"YS", svJV,        382,    "スケジュール",        K::Digit1To9, false, false,
        {F(11, 4), F(15, 4), F(19, 2), F(21, 2), F(23, 2)}, 5},
    {"HS", svJV,        200,    "市場取引価格",        K::Digit1To9, false, false,
        {F(45, 6), F(51, 40), F(91, 80)}, 3},
    {"HY", svJV,        123,    "馬名意味由来",        K::Digit1To9, false, false, {F(11, 10)}, 1},
    {"CS", svJV,        6829,   "コース解説",          K::Digit1To9, false, false,
        {F(11, 2), F(13, 4), F(17, 2), F(19, 8)}, 4},
    {"BT", svJV,        6889,   "血統系統解説",        K::Digit1To9, false, false, {F(11, 10)}, 1},
    {"DM", svJV,        303,    "タイム型マイニング",  K::Any,       false, false, RACE_KEY},
    {"TM", svJV,        141,    "対戦型マイニング",    K::Any,       false, false, RACE_KEY},
    {"WF", svJV,        7215,   "WIN5データ",          K::Digit1To9, false, false, {F(11, 8)}, 1},
    {"JG", svJV,        80,     "除外情報",            K::Digit1To9, false, false,
        {F(11, 4), F(15, 4), F(19, 2), F(25, 2), F(27, 10), F(73, 3)}, 6},
    {"NU", svNV,        1492,   "競走馬",              K::Indexed,   true,  false, {F(11, 10)}, 1},
    {"NK", svNV,        5529,   "騎手",                K::Digit1To9, false, false, {F(11, 5)}, 1},
    {"NC", svNV,        5098,   "調教師",              K::Digit1To9, false, false, {F(11, 5)}, 1},
    {"NN", svNV,        709,    "馬主",                K::Digit1To9, false, false, {F(11, 6), F(81, 64)}, 2},
    {"NB", svNV,        657,    "生産者",              K::Digit1To9, false, false, {F(11, 8), F(91, 72)}, 2},
    {"NR", svNV,        434,    "能力試験詳細",        K::Digit1To9, false, false, {F(11, 8), F(19, 2), F(21, 2)}, 3},
    {"NS", svNV,        315,    "馬毎能力試験情報",    K::Digit1To9, false, false,
        {F(11, 8), F(19, 2), F(21, 2), F(23, 2), F(25, 10)}, 5},
    {"WE", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2)}, 1},
    {"AV", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2), F(25, 2)}, 2},
    {"JC", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2), F(25, 2)}, 2},
    {"TC", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2), F(25, 2)}, 2},
    {"CC", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2), F(25, 2)}, 2},
    {"WH", svJV | svNV, 0,      "",                    K::Any,       false, true,  {F(19, 2), F(25, 2)}, 2},
    // SD is the program's own copy of SE filed by race date.
    {"SD", 0,           555,    "",                    K::Indexed,   true,  false,
        {F(11, 4), F(15, 4), F(19, 2), F(25, 2), F(28, 2), F(30, 10)}, 6},
}};
// clang-format on

#undef RACE_KEY

} // namespace

bool TRecordField::IsDigits(std::string_view rec) const
{
    std::string_view v = Of(rec);
    // Of returns fewer bytes when the record ends inside the field, so the size comparison catches
    // truncation; a zero-width field would otherwise pass with no digit checked.
    if (v.size() != Width || Width == 0) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

// Trims blanks, takes one optional sign, then accepts digits alone: " -12 " gives -12, while "1
// 2", "- 5" and a blank field give def. A result equal to def therefore does not tell damage from
// a real value.
long long TRecordField::AsInt(std::string_view rec, long long def) const
{
    std::string_view v = Of(rec);
    // Leading and trailing blanks are allowed around the digits, as the services pad.
    std::size_t b = 0, e = v.size();
    while (b < e && v[b] == ' ')
        ++b;
    while (e > b && v[e - 1] == ' ')
        --e;
    bool neg = false;
    if (b < e && (v[b] == '-' || v[b] == '+')) {
        neg = v[b] == '-';
        ++b;
    }
    // Covers both an all-blank field and a sign with nothing after it.
    if (b == e) return def;
    long long n = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (v[i] < '0' || v[i] > '9') return def;
        // Up to 18 digits always fit in a long long.
        n = n * 10 + (v[i] - '0');
    }
    return neg ? -n : n;
}

// The order of the table's fields decides how an index sorts. SE puts the pedigree number first
// (10 + 12 + 2 = 24 bytes), which groups one horse's runs; SD joins the same fields with the race
// first and the number last, which groups the runners of one race. A short record gives a shorter
// key.
std::string TRecordKind::Key(std::string_view rec) const
{
    std::string key;
    for (const TRecordField& f : KeyFields())
        key.append(f.Of(rec));
    return key;
}

// The span and the pointers from FindRecordKind refer to the constant table, so they stay valid
// while the program runs and are not to be freed.
std::span<const TRecordKind> RecordKinds()
{
    return {Kinds.data(), Kinds.size()};
}

const TRecordKind* FindRecordKind(std::string_view kind)
{
    if (kind.size() != 2) return nullptr;
    for (const TRecordKind& k : Kinds)
        if (kind == k.Kind) return &k;
    return nullptr;
}

std::string_view RecordText(const char* buffer, std::size_t size)
{
    // The search stops at size, so a buffer without a NUL is taken whole. The view points into the
    // buffer and must not outlive it.
    const void* nul = std::memchr(buffer, 0, size);
    return {buffer, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : size};
}

std::string_view RecordText(std::string_view buffer)
{
    return RecordText(buffer.data(), buffer.size());
}

// Year 2024, month-day 0512, course 05 and race 11 give "202405120511". Fields are copied
// unchecked, so a short record gives fewer than 12 characters.
std::string RaceKeyOf(std::string_view rec)
{
    std::string key;
    key.reserve(12);
    key.append(RecRace::Year.Of(rec));
    key.append(RecRace::MonthDay.Of(rec));
    key.append(RecRace::JyoCD.Of(rec));
    key.append(RecRace::RaceNum.Of(rec));
    return key;
}

bool IsWithdrawn(std::string_view rec)
{
    // A record shorter than three bytes has an empty kubun here and does not count as withdrawn.
    return RecHeader::DataKubun.Of(rec) == "0";
}

bool AcceptsDataKubun(const TRecordKind& kind, std::string_view rec)
{
    std::string_view k = RecHeader::DataKubun.Of(rec);
    switch (kind.Kubun) {
    case TKubunRule::Indexed:
        // Letters pass too, so an "A" record, the one IsChihouByJV recognises, is stored for these
        // kinds but refused under Digit1To9.
        return k != "0";
    case TKubunRule::Digit1To9:
        // The size test comes first because k is empty for a short record and k[0] would then be
        // out of range.
        return k.size() == 1 && k[0] >= '1' && k[0] <= '9';
    case TKubunRule::Any:
        return true;
    }
    // Reached only when Kubun holds no named value; such a record is refused.
    return false;
}

bool IsChihouByJV(std::string_view rec)
{
    return RecHeader::DataKubun.Of(rec) == "A";
}
