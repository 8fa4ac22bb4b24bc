/*
 * Checks the typed conditions of a race search, turns them into limits and codes, and tests the
 * race index against them. CheckRaceSearchBoxes must accept the boxes before SetConditions, which
 * converts text without refusing any. InitConditions opens the limits and SetConditions narrows
 * those the user filled, so they run in that order. ScanRaceIndex starts at the lower date, puts
 * each readable record to MatchRA and, when payouts are limited, to MatchHR, which keeps a cursor
 * in the payout index from race to race. The matchers share their codes: 0 fits, -900 does not,
 * -904 lies past the last date.
 */
#include "races/ClassRaceSearchJoken.h"

#include <cstdio>

#include "foundation/ClassComboMaster.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRowNotes.h"

namespace {

// Record positions (from 0) of the race record.
namespace RA {
// The last field tested is BabaDirt, one byte at 889, which gives the length of 890 below; a test
// on a later field has to raise that length too.
constexpr std::size_t DataKubun = 2, Date = 11, JyoCD = 19, Kaiji = 21, Nichiji = 23, RaceNum = 25, Hondai = 572,
                      HondaiWidth = 20, Grade = 614, Syubetu = 616, Kigo1 = 618, Kigo2 = 619, Kigo3 = 620, Jyuryo = 621,
                      JokenCD = 634, JokenName4 = 643, Kyori = 697, Track = 705, Tosu = 883, Tenko = 887,
                      BabaTurf = 888, BabaDirt = 889;
// Every field the tests read lies before this length.
constexpr std::size_t Needed = 890;
} // namespace RA

// Payout lists of the payout record: first amount position, entries, entry width.
struct THaitoList
{
    std::size_t First;
    int Entries;
    std::size_t Step;
};
// Indexed by bet type in the same order as kBetLabels and kHaitoEdits. The step spans a whole
// entry, of which the amount is the first 9 bytes read: the second list has its amounts at 143,
// 156, 169, 182 and 195.
constexpr THaitoList kHaitoLists[RaceSearchBetTypes] = {
    {104, 3, 13}, {143, 5, 13}, {208, 3, 13}, {249, 3, 16}, {297, 7, 16}, {457, 6, 16}, {555, 3, 18}, {609, 6, 19},
};
// Nine digits reach 999999999 at most, which is also the open upper limit that InitConditions
// sets.
constexpr std::size_t HaitoWidth = 9;

constexpr const char* kBetLabels[RaceSearchBetTypes] = {"単勝",   "複勝", "枠連",   "馬連",
                                                        "ワイド", "馬単", "３連複", "３連単"};
constexpr const char* kHaitoEdits[RaceSearchBetTypes][2] = {
    {"edtTansho1", "edtTansho2"},         {"edtFukusho1", "edtFukusho2"},     {"edtWakuren1", "edtWakuren2"},
    {"edtUmaren1", "edtUmaren2"},         {"edtWide1", "edtWide2"},           {"edtUmatan1", "edtUmatan2"},
    {"edtSanrenpuku1", "edtSanrenpuku2"}, {"edtSanrentan1", "edtSanrentan2"},
};

// A box holding nothing but blanks counts as empty, so it is neither refused nor taken as a
// condition.
bool Filled(std::string_view s)
{
    return !AnsiTrimView(s).empty();
}

// Trims as IntOf does, so a text accepted here is the same text that is converted later.
bool IsInt(std::string_view s)
{
    return IsIntegerText(AnsiTrimView(s));
}

// Gives 0 for a text that is no number, which cannot be told from a typed 0; the checks therefore
// ask IsInt first.
int IntOf(std::string_view s)
{
    return StrToIntDef(AnsiTrimView(s), 0);
}

// Fills up with leading zeros but never cuts: 3 at width 2 gives "03", 123 at width 2 stays "123".
// The equal widths let dates be compared as text.
std::string Pad(int value, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.*d", width, value);
    return buf;
}

// The number in a few record bytes; def when they are not one.
int Num(std::string_view rec, std::size_t pos, std::size_t width, int def = 0)
{
    // substr throws when pos lies beyond the record, so callers test the record length first.
    return StrToIntDef(rec.substr(pos, width), def);
}

// A 9-digit payout amount; -1 when the bytes are not a number.
std::int64_t Amount(std::string_view rec, std::size_t pos)
{
    // Without this test a short record would yield a cut amount or make substr throw.
    if (pos + HaitoWidth > rec.size()) return -1;
    std::string_view s = AnsiTrimView(rec.substr(pos, HaitoWidth));
    if (s.empty()) return -1;
    std::int64_t v = 0;
    for (char c : s) {
        // A sign or an inner blank also makes the field no number, so a valid result is never
        // negative and -1 stays free as the mark.
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A null focus becomes an empty name, for a message that belongs to no single box.
TRaceSearchCheck Refuse(const std::string& message, const char* focus)
{
    return TRaceSearchCheck{-900, message, focus ? focus : ""};
}

// Steps of one date: integers, the range of each part and the shape. Empty result when
// the date is accepted.
bool CheckDate(const std::string& y, const std::string& m, const std::string& d, const char* yName, const char* mName,
               const char* dName, int thisYear, TRaceSearchCheck& out)
{
    // Each part is tested for itself before the shape of the whole, so a wrong value gets its own
    // message and focus. Empty parts pass here and are judged by the shape test.
    if (Filled(y)) {
        if (!IsInt(y)) {
            out = Refuse("開催年欄には半角数値を入力して下さい。", yName);
            return false;
        }
        const int v = IntOf(y);
        if (v < 1986 || v > thisYear) {
            out = Refuse("開催年欄には西暦４桁(1986～本年)を入力して下さい。", yName);
            return false;
        }
    }
    if (Filled(m)) {
        if (!IsInt(m)) {
            out = Refuse("開催月欄には半角数値を入力して下さい。", mName);
            return false;
        }
        if (IntOf(m) < 1 || IntOf(m) > 12) {
            out = Refuse("開催月欄には1から12までの値を入力して下さい。", mName);
            return false;
        }
    }
    if (Filled(d)) {
        if (!IsInt(d)) {
            out = Refuse("開催日欄には半角数値を入力して下さい。", dName);
            return false;
        }
        // The day is held against 31 in every month. The dates serve as text limits, so "0231"
        // simply sorts after every day of February.
        if (IntOf(d) < 1 || IntOf(d) > 31) {
            out = Refuse("開催日欄には1から31までの値を入力して下さい。", dName);
            return false;
        }
    }
    const bool fy = Filled(y), fm = Filled(m), fd = Filled(d);
    // A part may be given only when the larger ones before it are: year, year and month, or all
    // three. A month or day without a year is refused, which later lets the year alone show
    // whether a date was given.
    const bool shapeOk = (!fy && !fm && !fd) || (fy && !fm && !fd) || (fy && fm && !fd) || (fy && fm && fd);
    if (!shapeOk) {
        out = Refuse("開催年月日欄は年のみまたは年月、あるいは年月日すべてを入力して下さい。", yName);
        return false;
    }
    return true;
}

// A number box with a lower bound of 1 (distance, starters): integer and at least 1.
bool CheckAtLeastOne(const std::string& text, const char* label, const char* name, TRaceSearchCheck& out)
{
    // Empty means no limit and is accepted; the same holds for the race numbers.
    if (!Filled(text)) return true;
    if (!IsInt(text)) {
        out = Refuse(std::string(label) + "欄には半角数値を入力して下さい。", name);
        return false;
    }
    if (IntOf(text) < 1) {
        out = Refuse(std::string(label) + "欄には1以上の値を入力して下さい。", name);
        return false;
    }
    return true;
}

// Reads one box; the order of two boxes is compared by CheckRaceSearchBoxes once both have passed.
bool CheckRaceNum(const std::string& text, const char* name, TRaceSearchCheck& out)
{
    if (!Filled(text)) return true;
    if (!IsInt(text)) {
        out = Refuse("レース番号欄には半角数値を入力して下さい。", name);
        return false;
    }
    if (IntOf(text) < 1 || IntOf(text) > 12) {
        out = Refuse("レース番号欄には1から12までの値を入力して下さい。", name);
        return false;
    }
    return true;
}

} // namespace

bool TRaceSearchCombo::Filled() const
{
    // The caption is tested as well as the index, so a selected blank line is no condition. The
    // leading :: reaches the free function, which this member's name would otherwise hide.
    return Index >= 0 && ::Filled(Caption);
}

const char* RaceSearchHaitoEditName(int betType, int box)
{
    // Any box other than 0 means the second one. The bet type is not checked and has to lie from 0
    // to RaceSearchBetTypes - 1.
    return kHaitoEdits[betType][box == 0 ? 0 : 1];
}

const char* RaceSearchBetLabel(int betType)
{
    return kBetLabels[betType];
}

bool CheckSearchDates(const std::string& y1, const std::string& m1, const std::string& d1, bool range,
                      const std::string& y2, const std::string& m2, const std::string& d2, const char* const names[6],
                      int thisYear, TRaceSearchCheck& out)
{
    // names holds year, month and day of the first date, then of the second, and the focus of a
    // refusal is taken by that order.
    if (!CheckDate(y1, m1, d1, names[0], names[1], names[2], thisYear, out)) return false;
    // Without a range the second date is ignored, even if its boxes still hold text that would be
    // refused.
    if (!range) return true;
    if (!CheckDate(y2, m2, d2, names[3], names[4], names[5], thisYear, out)) return false;
    // Padded to fixed widths, so that comparing the texts compares the numbers: "09" sorts before
    // "10", while "9" would not.
    const std::string py1 = Filled(y1) ? Pad(IntOf(y1), 4) : "";
    const std::string py2 = Filled(y2) ? Pad(IntOf(y2), 4) : "";
    const std::string pm1 = Filled(m1) ? Pad(IntOf(m1), 2) : "";
    const std::string pm2 = Filled(m2) ? Pad(IntOf(m2), 2) : "";
    const std::string pd1 = Filled(d1) ? Pad(IntOf(d1), 2) : "";
    const std::string pd2 = Filled(d2) ? Pad(IntOf(d2), 2) : "";
    // The dates are compared only as deep as both sides are filled. 2020/05 against 2020 compares
    // the years and passes; 2020/05 against 2020/03 compares "202005" with "202003" and is
    // refused.
    const bool years = !py1.empty() && !py2.empty();
    const bool months = years && !pm1.empty() && !pm2.empty();
    const bool days = months && !pd1.empty() && !pd2.empty();
    if ((years && py1 > py2) || (months && py1 + pm1 > py2 + pm2) || (days && py1 + pm1 + pd1 > py2 + pm2 + pd2)) {
        out = Refuse("開催日欄の左側の値が右側の値より大きくなっています。", names[0]);
        return false;
    }
    return true;
}

bool CheckSearchCounts(const std::string& first, const std::string& second, bool range, const char* label,
                       const char* firstName, const char* secondName, TRaceSearchCheck& out)
{
    if (!CheckAtLeastOne(first, label, firstName, out)) return false;
    if (!range) return true;
    if (!CheckAtLeastOne(second, label, secondName, out)) return false;
    // Equal values are allowed, and one empty side leaves the range open at that end.
    if (Filled(first) && Filled(second) && IntOf(second) < IntOf(first)) {
        out = Refuse(std::string(label) + "欄の左側の値が右側の値より大きくなっています。", secondName);
        return false;
    }
    return true;
}

TRaceSearchCheck CheckRaceSearchBoxes(const TRaceSearchBoxes& b, const TFukusuJoSet& courses, int thisYear)
{
    // Returned as it was created when no test refuses anything; the helpers fill it otherwise.
    TRaceSearchCheck out;
    if (Filled(b.Kaiji) && !IsInt(b.Kaiji)) return Refuse("開催回欄には半角数値を入力して下さい。", "edtKaiji");
    if (Filled(b.Nichiji) && !IsInt(b.Nichiji)) return Refuse("開催日目欄には半角数値を入力して下さい。", "edtNichiji");
    if (!CheckRaceNum(b.RaceNum1, "edtRaceNum1", out)) return out;
    if (b.RaceNumRange) {
        if (!CheckRaceNum(b.RaceNum2, "edtRaceNum2", out)) return out;
        if (Filled(b.RaceNum1) && Filled(b.RaceNum2) && IntOf(b.RaceNum2) < IntOf(b.RaceNum1))
            return Refuse("レース番号欄の左側の値が右側の値より大きくなっています。", "edtRaceNum2");
    }
    // The order has to follow the parameters of CheckSearchDates, or the focus would go to the
    // wrong box.
    static const char* const dateNames[6] = {"edtYear1", "edtMonth1", "edtDay1", "edtYear2", "edtMonth2", "edtDay2"};
    if (!CheckSearchDates(b.Year1, b.Month1, b.Day1, b.YMDRange, b.Year2, b.Month2, b.Day2, dateNames, thisYear, out))
        return out;
    if (!CheckSearchCounts(b.Kyori1, b.Kyori2, b.KyoriRange, "距離", "edtKyori1", "edtKyori2", out)) return out;
    if (!CheckSearchCounts(b.Tosu1, b.Tosu2, b.TosuRange, "出走頭数", "edtSyussoTosu1", "edtSyussoTosu2", out))
        return out;
    for (int t = 0; t < RaceSearchBetTypes; ++t) {
        const std::string label = kBetLabels[t];
        const std::string& first = b.Haito1[static_cast<size_t>(t)];
        const std::string& second = b.Haito2[static_cast<size_t>(t)];
        if (Filled(first) && !IsInt(first))
            return Refuse(label + "欄には半角数値を入力して下さい。", kHaitoEdits[t][0]);
        // The second payout box counts only with the range switched on, here as in SetConditions.
        if (!b.HaitoRange[static_cast<size_t>(t)]) continue;
        if (Filled(second) && !IsInt(second))
            return Refuse(label + "欄には半角数値を入力して下さい。", kHaitoEdits[t][1]);
        if (Filled(first) && Filled(second) && IntOf(second) < IntOf(first))
            return Refuse(label + "欄の左側の値が右側の値より大きくなっています。", kHaitoEdits[t][1]);
    }

    // At least one condition is required. Month and day need no test of their own, because
    // CheckDate has refused them without a year. The exact-name switch and the range switches
    // alone do not count, nor does a second box whose range is off.
    bool given = Filled(b.Kaiji) || Filled(b.Nichiji) || Filled(b.RaceNum1) || (b.RaceNumRange && Filled(b.RaceNum2)) ||
                 Filled(b.Year1) || (b.YMDRange && Filled(b.Year2)) || Filled(b.Kyori1) ||
                 (b.KyoriRange && Filled(b.Kyori2)) || Filled(b.Tosu1) || (b.TosuRange && Filled(b.Tosu2)) ||
                 !TrimSjis(b.Hondai).empty() || courses.IsCondition();
    for (const TRaceSearchCombo* c : {&b.Grade, &b.Jyuryo, &b.Syubetu, &b.Joken, &b.RaceCode1, &b.RaceCode2,
                                      &b.RaceCode3, &b.Track, &b.Baba, &b.Tenko})
        given = given || c->Filled();
    for (int t = 0; t < RaceSearchBetTypes; ++t)
        given = given || Filled(b.Haito1[static_cast<size_t>(t)]) ||
                (b.HaitoRange[static_cast<size_t>(t)] && Filled(b.Haito2[static_cast<size_t>(t)]));
    // No single box is at fault, so no focus is named.
    if (!given) return Refuse("検索条件を入力して下さい。", nullptr);
    return out;
}

// Sets limits that leave the matching open and drops every flag. SetConditions writes limits and
// codes only for what is filled, so values of an earlier search would stay in force without this
// call.
void TRaceSearchJoken::InitConditions(int thisYear)
{
    YearFrom = "1986";
    MonthFrom = "01";
    DayFrom = "01";
    YearTo = Pad(thisYear, 4);
    MonthTo = "12";
    DayTo = "31";
    Kaiji.clear();
    Nichiji.clear();
    RaceNumFrom = 0;
    RaceNumTo = 12;
    Kyosomei.clear();
    GradeCodes.clear();
    SyubetuCode.clear();
    KigoText1.clear();
    KigoText2.clear();
    KigoText3.clear();
    JyuryoCode.clear();
    JokenCode.clear();
    TrackCode.clear();
    KyoriFrom = 0;
    KyoriTo = 9999;
    TosuFrom = 0;
    TosuTo = 99;
    TenkoCode.clear();
    BabaCode.clear();
    HaitoFrom.fill(0);
    // The largest amount a 9-digit field can hold, so a search with just a lower payout limit has
    // no effective upper one.
    HaitoTo.fill(999999999);
    HaitoSet.fill(false);
    FKaiji = FNichiji = FRaceNum1 = FRaceNumRange = FHondai = FKanzenIcchi = FGrade = FSyubetu = FJyuryo = FJoken =
        FTrack = FTrackDetail = FKyori1 = FKyoriRange = FBaba = FTenko = FTosu1 = FTosuRange = FTosuAny = FHaitoAny =
            false;
    FGradeRule = grNone;
    FCourses = TFukusuJoSet::AllCourses();
    FArea = faNone;
    FAllCourses = true;
    FJokenCentral = true;
    FDateFrom = YearFrom + MonthFrom + DayFrom;
    FDateTo = YearTo + MonthTo + DayTo;
    // A negative cursor makes the next payout lookup begin at the first index entry.
    FHRCursor = -1;
}

// Compares the whole caption, so a changed wording in the grade list would fall to grNone and
// silently drop the course restriction, leaving the grade codes as the sole test.
TSearchGradeRule SearchGradeRuleOf(std::string_view c)
{
    return c == "中央重賞（グレードなし）"                        ? grCentral
           : c == "地方重賞（グレードなし）" || c == "地方全重賞" ? grLocal
           : c == "地方重賞（JRA交流レースのみ）"                 ? grLocalJra
           : c == "地方重賞（地方所属馬のみのレース）"            ? grLocalOwn
                                                                  : grNone;
}

bool PassesSearchGradeRule(TSearchGradeRule rule, std::string_view ra)
{
    if (rule == grNone) return true;
    // Kigo3 is the furthest byte read below, so this one test also covers the course code.
    if (ra.size() <= RA::Kigo3) return false;
    const std::string_view jyo = ra.substr(RA::JyoCD, 2);
    // The two defaults differ on purpose of the comparison: a course code that is no number
    // becomes 99 here and 0 below, and so is neither central nor local. "05" is central, "44" is
    // local.
    const bool central = StrToIntDef(jyo, 99) <= 10;
    const bool local = StrToIntDef(jyo, 0) > 10;
    switch (rule) {
    case grCentral:
        return central;
    case grLocal:
        return local;
    case grLocalJra:
        return local && ra[RA::Kigo3] == '1';
    case grLocalOwn:
        return local && ra[RA::Kigo3] != '1';
    case grNone:
        break;
    }
    return true;
}

// Compares texts instead of codes: the record's byte is turned into text with the help of its
// course code and must equal the chosen text. An empty chosen text sets no condition. The caller
// lends the scratch string so that it can be reused from record to record.
bool MatchesRaceKigo(std::string_view ra, const std::string& text1, const std::string& text2,
                     const std::string& text3, std::string& scratch)
{
    const struct
    {
        const std::string& Text;
        std::size_t Pos;
        void (*ToText)(char, std::string_view, std::string&);
    } kigo[3] = {{text1, RA::Kigo1, RaceKigo1ToText}, {text2, RA::Kigo2, RaceKigo2ToText},
                 {text3, RA::Kigo3, RaceKigo3ToText}};
    for (const auto& k : kigo) {
        if (k.Text.empty()) continue;
        if (ra.size() <= k.Pos) return false;
        // Emptied for each symbol, so nothing of the previous one can enter the comparison.
        scratch.clear();
        k.ToText(ra[k.Pos], ra.substr(RA::JyoCD, 2), scratch);
        if (scratch != k.Text) return false;
    }
    return true;
}

// Expects boxes that CheckRaceSearchBoxes accepted. With a null combo the conditions from the
// drop-down lists stay unset, while the typed ones and the courses still apply.
void TRaceSearchJoken::SetConditions(const TRaceSearchBoxes& b, const TComboMaster* combo, const TFukusuJoSet& courses)
{
    FCourses = courses;
    FArea = courses.Area.empty() ? faNone : FukusuJoAreaOf(courses.Area);
    FAllCourses = courses.AllChecked();
    // Handed to the lists whose entries depend on the area, where an index alone does not identify
    // a code.
    const TComboArea comboArea{courses.Area, courses.IsCourseChecked("55"), courses.IsCourseChecked("56")};

    if (Filled(b.Year1)) YearFrom = Pad(IntOf(b.Year1), 4);
    if (Filled(b.Month1)) MonthFrom = Pad(IntOf(b.Month1), 2);
    if (Filled(b.Day1)) DayFrom = Pad(IntOf(b.Day1), 2);
    if (b.YMDRange) {
        if (Filled(b.Year2)) YearTo = Pad(IntOf(b.Year2), 4);
        if (Filled(b.Month2)) MonthTo = Pad(IntOf(b.Month2), 2);
        if (Filled(b.Day2)) DayTo = Pad(IntOf(b.Day2), 2);
    } else {
        // Without a range the typed parts are copied to the upper date and the rest keeps its wide
        // value: 2023 alone gives 20230101 to 20231231, 2023/05 gives 20230501 to 20230531. With a
        // range, an empty upper year keeps the current one.
        if (Filled(b.Year1)) YearTo = YearFrom;
        if (Filled(b.Month1)) MonthTo = MonthFrom;
        if (Filled(b.Day1)) DayTo = DayFrom;
    }
    // Joined again because InitConditions built them from the open limits; MatchRA compares these
    // joined texts, not the parts.
    FDateFrom = YearFrom + MonthFrom + DayFrom;
    FDateTo = YearTo + MonthTo + DayTo;

    FKaiji = Filled(b.Kaiji);
    if (FKaiji) Kaiji = std::string(AnsiTrimView(b.Kaiji));
    // Compared as a number, so a typed "1" finds a stored "01".
    FKaijiNum = StrToIntDef(Kaiji, 0);
    FNichiji = Filled(b.Nichiji);
    if (FNichiji) Nichiji = std::string(AnsiTrimView(b.Nichiji));
    FNichijiNum = StrToIntDef(Nichiji, 0);
    FRaceNum1 = Filled(b.RaceNum1);
    FRaceNumRange = b.RaceNumRange;
    if (FRaceNum1) RaceNumFrom = IntOf(b.RaceNum1);
    if (b.RaceNumRange && Filled(b.RaceNum2)) RaceNumTo = IntOf(b.RaceNum2);

    const std::string name = TrimSjis(b.Hondai);
    FHondai = !name.empty();
    // The typed name is compared in the form the stored one is brought to.
    if (FHondai) NormalizeSjisName(name, Kyosomei);
    FKanzenIcchi = b.KanzenIcchi;

    if (combo) {
        FGrade = b.Grade.Filled();
        if (FGrade) {
            combo->GetGradeCode(b.Grade.Index, GradeCodes);
            FGradeRule = SearchGradeRuleOf(b.Grade.Caption);
        }
        FSyubetu = b.Syubetu.Filled();
        if (FSyubetu) combo->GetSyubetuCode(b.Syubetu.Index, SyubetuCode);
        // An entry that gives an empty text does no harm here, since MatchesRaceKigo skips empty
        // texts.
        if (b.RaceCode1.Index >= 0) combo->GetRaceCode1(b.RaceCode1.Index, comboArea, KigoText1);
        if (b.RaceCode2.Index >= 0) combo->GetRaceCode2(b.RaceCode2.Index, comboArea, KigoText2);
        if (b.RaceCode3.Index >= 0) combo->GetRaceCode3(b.RaceCode3.Index, comboArea, KigoText3);
        FJyuryo = b.Jyuryo.Filled();
        if (FJyuryo) combo->GetJyuryoCode(b.Jyuryo.Index, JyuryoCode);
        // A list the area has no table for ("地方") is disabled and gives no code: no condition.
        if (b.Joken.Filled() && b.Joken.Enabled) combo->GetJokenCode(b.Joken.Index, comboArea, JokenCode);
        // Taken from the code, not from the list, so that a chosen line without a code does not
        // rule out every race.
        FJoken = !JokenCode.empty();
        // Decides which record field the code is held against: three bytes at JokenCD, or four at
        // JokenName4 for the other areas.
        FJokenCentral = FArea == faNone || FArea == faJRA;
        FTrack = b.Track.Filled();
        FTrackDetail = b.TrackDetail;
        if (FTrack) {
            if (FTrackDetail)
                combo->GetTrackDetailCode(b.Track.Index, TrackCode);
            else
                combo->GetTrackCode(b.Track.Index, TrackCode);
        }
        // Used when the detail switch is off, where the code is a surface kind and not the
        // record's two-digit track code.
        FTrackNum = StrToIntDef(TrackCode, 0);
        FBaba = b.Baba.Filled();
        if (FBaba) combo->GetBabaCode(b.Baba.Index, BabaCode);
        FBabaNum = StrToIntDef(BabaCode, 0);
        FTenko = b.Tenko.Filled();
        if (FTenko) combo->GetTenkoCode(b.Tenko.Index, TenkoCode);
    }

    FKyori1 = Filled(b.Kyori1);
    FKyoriRange = b.KyoriRange;
    if (FKyori1) KyoriFrom = IntOf(b.Kyori1);
    if (b.KyoriRange && Filled(b.Kyori2)) KyoriTo = IntOf(b.Kyori2);
    FTosu1 = Filled(b.Tosu1);
    FTosuRange = b.TosuRange;
    // The second box counts here even without a range, which has no effect because MatchRA reads
    // this flag only in its range branch.
    FTosuAny = FTosu1 || Filled(b.Tosu2);
    if (FTosu1) TosuFrom = IntOf(b.Tosu1);
    if (b.TosuRange && Filled(b.Tosu2)) TosuTo = IntOf(b.Tosu2);

    // One typed payout without a range asks for exactly that amount: 1000 gives 1000 to 1000. With
    // a range, an empty first box leaves the lower limit at 0 and an empty second one the upper at
    // 999999999.
    for (size_t t = 0; t < RaceSearchBetTypes; ++t) {
        if (Filled(b.Haito1[t])) {
            HaitoFrom[t] = IntOf(b.Haito1[t]);
            HaitoSet[t] = true;
        }
        if (b.HaitoRange[t]) {
            if (Filled(b.Haito2[t])) {
                HaitoTo[t] = IntOf(b.Haito2[t]);
                HaitoSet[t] = true;
            }
        } else if (Filled(b.Haito1[t])) {
            HaitoTo[t] = HaitoFrom[t];
        }
        FHaitoAny = FHaitoAny || HaitoSet[t];
    }
}

// Every condition must hold, and the first that fails ends the test. Though const, it writes to
// FName and FKigo as reused buffers, so one object must not serve two scans at the same time.
int TRaceSearchJoken::MatchRA(std::string_view ra) const
{
    // Has to come first: the fixed positions below are read without further length tests.
    if (ra.size() < RA::Needed) return -900;
    const std::string_view date = ra.substr(RA::Date, 8);
    if (date < FDateFrom) return -900;
    // A code of its own, because the index runs in date order and the scan can stop here instead
    // of reading on to the end.
    if (date > FDateTo) return -904;
    if (ra[RA::DataKubun] == 'B' || ra[RA::DataKubun] == '9') return -900;
    const std::string_view jyo = ra.substr(RA::JyoCD, 2);
    if (FArea != faNone && !IsCourseInFukusuJoArea(FArea, jyo)) return -900;
    if (!FAllCourses && !FCourses.IsCourseChecked(jyo)) return -900;
    if (FKaiji && FKaijiNum != Num(ra, RA::Kaiji, 2)) return -900;
    if (FNichiji && FNichijiNum != Num(ra, RA::Nichiji, 2)) return -900;

    const int raceNum = Num(ra, RA::RaceNum, 2);
    // With a range both limits apply, and an empty box keeps its open value. Without one, the
    // first box means exactly this number. Distance and starters follow the same pattern.
    if (FRaceNumRange) {
        if (raceNum < RaceNumFrom || raceNum > RaceNumTo) return -900;
    } else if (FRaceNum1 && raceNum != RaceNumFrom) {
        return -900;
    }

    if (FHondai) {
        // Both names pass through the same normalization, so differences that it removes do not
        // prevent a match.
        NormalizeSjisName(ra.substr(RA::Hondai, RA::HondaiWidth), FName);
        if (FKanzenIcchi ? FName != Kyosomei : !SjisContains(FName, Kyosomei)) return -900;
    }

    if (FGrade) {
        // The chosen entry may stand for several grades; the record's single byte has to be one of
        // them.
        if (GradeCodes.find(ra[RA::Grade]) == std::string::npos) return -900;
        if (!PassesSearchGradeRule(FGradeRule, ra)) return -900;
    }

    if (FSyubetu && ra.substr(RA::Syubetu, 2) != SyubetuCode) return -900;

    if (!MatchesRaceKigo(ra, KigoText1, KigoText2, KigoText3, FKigo)) return -900;

    if (FJyuryo && ra.substr(RA::Jyuryo, 1) != JyuryoCode) return -900;
    if (FJoken) {
        if (FJokenCentral ? ra.substr(RA::JokenCD, 3) != JokenCode : ra.substr(RA::JokenName4, 4) != JokenCode)
            return -900;
    }

    const int track = Num(ra, RA::Track, 2);
    if (FTrack) {
        // In detail the two-digit code is compared as text; otherwise the record's code is first
        // reduced to its surface kind.
        if (FTrackDetail ? ra.substr(RA::Track, 2) != TrackCode : TrackCodeToSurfaceKind(track) != FTrackNum)
            return -900;
    }

    const int kyori = Num(ra, RA::Kyori, 4);
    if (FKyoriRange) {
        if (kyori < KyoriFrom || kyori > KyoriTo) return -900;
    } else if (FKyori1 && kyori != KyoriFrom) {
        return -900;
    }

    // The record holds one going for turf and one for dirt; the track code picks which of them is
    // compared.
    if (FBaba && SelectByTurfDirt(track, Num(ra, RA::BabaTurf, 1), Num(ra, RA::BabaDirt, 1)) != FBabaNum) return -900;
    if (FTenko && ra.substr(RA::Tenko, 1) != TenkoCode) return -900;

    if (FTosuRange) {
        if (FTosuAny) {
            const int tosu = Num(ra, RA::Tosu, 2);
            // A count of 0 or one that is no number fails even when the lower limit is open.
            // Without this, a search for up to 8 starters would also bring races whose count is 0.
            if (tosu == 0 || tosu < TosuFrom || Num(ra, RA::Tosu, 2, 99) > TosuTo) return -900;
        }
    } else if (FTosu1 && Num(ra, RA::Tosu, 2) != TosuFrom) {
        return -900;
    }
    return 0;
}

int TRaceSearchJoken::MatchHR(std::string_view ra, TReadStructure& rs)
{
    // Lets races pass without touching the payout file when no payout was asked for.
    if (!FHaitoAny) return 0;
    if (ra.size() < RA::Needed) return -900;
    // The key is date, course and race number, 12 bytes. Between course and race number the record
    // holds four more bytes that are not in the key, which is why the comparison below works in
    // two pieces.
    FRaceKey.assign(ra.substr(RA::Date, 8));
    FRaceKey.append(ra.substr(RA::JyoCD, 2));
    FRaceKey.append(ra.substr(RA::RaceNum, 2));
    const std::int64_t row = FindHRForward(rs);
    // A race without a payout entry cannot meet a payout condition, so it is no match rather than
    // an error.
    if (row < 0) return -900;
    if (rs.ReadHR(row, FHRBuffer) != 0) return -900;
    // An index entry that points at another race's record is no payout of this race.
    if (FHRBuffer.compare(RA::Date, 10, FRaceKey, 0, 10) != 0 ||
        FHRBuffer.compare(RA::RaceNum, 2, FRaceKey, 10, 2) != 0)
        return -900;
    return MatchHRRecord(FHRBuffer);
}

// Gives the record row for FRaceKey, or -1 when the index has no such key. After a miss the cursor
// stays at the first larger key, ready for the next race.
std::int64_t TRaceSearchJoken::FindHRForward(TReadStructure& rs)
{
    // The scan asks for races in index order, and HR.IDX has the same keys in the same
    // order: a cursor that only moves forward finds each race without a binary search,
    // and jumps by one when the next race lies far ahead.
    TIndexFile& idx = rs.fsHRIdx;
    const std::int64_t count = idx.Count();
    // An entry that cannot be read counts as not below, which ends the forward steps instead of
    // running on.
    auto below = [&](std::int64_t n) {
        const char* e = idx.Entry(n);
        return e && CompareBytes(e, 12, FRaceKey) < 0;
    };
    constexpr int Steps = 16;
    int steps = 0;
    // A race before the cursor (asked out of order) starts again from the beginning.
    if (FHRCursor < 0 || (FHRCursor > 0 && !below(FHRCursor - 1))) FHRCursor = 0;
    while (FHRCursor < count && below(FHRCursor)) {
        // From cursor 100, a race at 110 is reached by ten single steps. For one at 5000 the
        // cursor walks to 116, and the seventeenth round searches from there to the end.
        if (++steps > Steps) {
            // A lower-bound search: it ends on the first key not below the wanted one, the same
            // place the single steps would have reached.
            std::int64_t lo = FHRCursor, hi = count;
            while (lo < hi) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                if (below(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            FHRCursor = lo;
            break;
        }
        ++FHRCursor;
    }
    // The entry is null when the cursor has run past the last key.
    const char* e = idx.Entry(FHRCursor);
    if (!e || CompareBytes(e, 12, FRaceKey) != 0) return -1;
    return EntryRow(e, IdxLayout::HR);
}

// Every payout up to the first entry that is no number must lie within the limits, for each bet
// type that was set. With 200 to 500, the amounts 150 and 300 fail because of the 150.
int TRaceSearchJoken::MatchHRRecord(std::string_view hr) const
{
    for (size_t t = 0; t < RaceSearchBetTypes; ++t) {
        if (!HaitoSet[t]) continue;
        const THaitoList& list = kHaitoLists[t];
        for (int i = 0; i < list.Entries; ++i) {
            const std::int64_t amount = Amount(hr, list.First + list.Step * static_cast<std::size_t>(i));
            // Ends the list, not the test: the remaining bet types are still checked.
            if (amount < 0) break;
            if (amount < HaitoFrom[t] || amount > HaitoTo[t]) return -900;
        }
    }
    return 0;
}

// Returns 0 after a full run, also when nothing was found, and -901 when cancelled. Hits are
// handed over in index order as they are found, so those before a cancellation have already
// reached the sink.
int ScanRaceIndex(TReadStructure& rs, TRaceSearchJoken& joken, bool hrOpen, const TRunHooks& hooks,
                  const TRaceScanSink& sink)
{
    std::int64_t n = rs.LocateRA(joken.DateFrom());
    if (n < 0) return 0;
    // Progress is reported in steps; the dialog repaints only when messages run anyway.
    constexpr std::int64_t ReportEvery = 256;
    std::string ra;
    ra.reserve(StoreWidth::RA);
    for (const char* e; (e = rs.fsRAIdx.Entry(n)) != nullptr; ++n) {
        // The entry is only valid until the next index read, which messages may make.
        const std::int64_t row = EntryRow(e, IdxLayout::RA);
        // Comes before the cancel test, so that a cancellation arriving during the yield takes
        // effect before the next record is read.
        hooks.Yield();
        if (hooks.IsCancelled()) return -901;
        // n is the place in the index, not a count of races read, so the first report may come up
        // to 255 entries after the start.
        if (sink.Position && n % ReportEvery == 0) sink.Position(n);
        if (rs.ReadRA(row, ra) != 0) {
            // The entry read before the yield may be gone: it is read again.
            if (const char* again = rs.fsRAIdx.Entry(n)) LogUnreadableRow("RA", std::string_view(again, 12), row);
            continue;
        }
        const int match = joken.MatchRA(ra);
        if (match == -904) break;
        if (match != 0) continue;
        // The payout test comes last because it reads a second file, and then only for races that
        // fit otherwise. If that file is not open, a payout condition rules out every race.
        if (joken.HaitoAny() && (!hrOpen || joken.MatchHR(ra, rs) != 0)) continue;
        if (sink.Hit) sink.Hit(ra);
    }
    // Reports where the scan stopped, which the stepped reports may have missed; a cancelled scan
    // does not get here.
    if (sink.Position) sink.Position(n);
    return 0;
}
