/*
 * Reads the boxes of the race result search into numeric and code conditions and, in the same
 * pass, words each condition as a line for display. Most row helpers write to the joken only what
 * was filled in and leave the rest, so SetDefaultConditions has to run before ReadConditions.
 * CheckRunnerRanges judges the resulting numbers and therefore comes after it. ChooseScanKind
 * works on the raw boxes instead and picks the scan from the groups of conditions that are filled.
 * Odds, race times and 3-furlong times are held as whole tenths, so that ranges compare as plain
 * integers.
 */
#include "search/ClassRaceResultConditions.h"

#include <cstdio>

#include "foundation/ClassComboMaster.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace {

// The course order of the condition line: central, then the local courses by region.
constexpr const char* kLineOrder[FukusuJoCount] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "30",
                                                   "34", "58", "35", "36", "40", "42", "43", "44", "45", "46", "47",
                                                   "48", "50", "51", "53", "54", "55", "56", "81", "82", "83", "84"};

// Date, race-number, distance and runner-count edits count as filled once trimmed.
bool TrimFilled(const std::string& s)
{
    return !AnsiTrimView(s).empty();
}

int TrimInt(const std::string& s, int def)
{
    // Blank text and text that is no number both give def.
    return StrToIntDef(AnsiTrimView(s), def);
}

bool Shown(const TRaceSearchCombo& box)
{
    // Goes by the caption, not by Index: the lines repeat what the box shows, while the codes are
    // fetched by Index.
    return !box.Caption.empty();
}

std::string Pad(int value, int width)
{
    char buf[16];
    // The precision fills with zeros up to width and never cuts: 5 with width 2 gives 05, and 123
    // stays 123.
    std::snprintf(buf, sizeof buf, "%.*d", width, value);
    return buf;
}

std::string Tenths(int value)
{
    char buf[24];
    // 35 becomes 3.5.
    std::snprintf(buf, sizeof buf, "%d.%d", value / 10, value % 10);
    return buf;
}

// m.ss.t of a race time held as m*1000 + s*10 + t.
std::string TimeText(int value)
{
    // 1345 becomes 1.34.5; 594 is first padded to 0594 and becomes 0.59.4.
    const std::string d = Pad(value, 4);
    return d.substr(0, 1) + "." + d.substr(1, 2) + "." + d.substr(3);
}

// ss.t of a 3-furlong time held as s*10 + t.
std::string Haron3Text(int value)
{
    // 345 becomes 34.5. The padding keeps the cut positions valid for small values: 95 becomes
    // 09.5.
    const std::string d = Pad(value, 3);
    return d.substr(0, 2) + "." + d.substr(2);
}

// The line of a row with an optional second value: "label v1unit", with the range box
// "～" after it, then the second value (a line without a first value starts "label～").
std::string RangeLine(const std::string& label, const std::string& unit, bool filled1, const std::string& v1,
                      bool filled2, const std::string& v2, bool range)
{
    // With the label 距離: and the unit m, 1600 and 2000 with range give 距離:1600m～2000m, the first
    // alone 距離:1600m～, the second alone 距離:～2000m. When neither is filled the line stays empty,
    // whatever v1 and v2 hold. Without range the second value is ignored.
    std::string line;
    if (filled1) line = label + v1 + unit;
    if (range) {
        if (!line.empty()) line += "～";
        if (filled2) {
            if (line.empty()) line = label + "～";
            line += v2 + unit;
        }
    }
    return line;
}

// A numeric row whose single value is one number (popularity, finish, frame, ...).
std::string NumberRow(const TRangeBoxes& b, const char* label, const char* unit, std::int32_t defFrom,
                      std::int32_t defTo, std::int32_t& from, std::int32_t& to)
{
    // Filled means not empty here, without trimming, unlike in CountRow.
    const bool f1 = !b.From.empty(), f2 = !b.To.empty();
    if (b.Range) {
        // Each end is replaced on its own; an empty box leaves the value the joken came with.
        if (f1) from = StrToIntDef(b.From, defFrom);
        if (f2) to = StrToIntDef(b.To, defTo);
    } else if (f1) {
        // A single 5 selects 5 to 5. Text that is no number takes a different default for each end
        // and so opens the whole range from defFrom to defTo.
        from = StrToIntDef(b.From, defFrom);
        to = StrToIntDef(b.From, defTo);
    }
    return RangeLine(label, unit, f1, std::to_string(from), f2, std::to_string(to), b.Range);
}

// Distance and runner counts: the first value, and the second only with the range box.
std::string CountRow(const TRangeBoxes& b, const char* label, const char* unit, std::int32_t& from, std::int32_t& to)
{
    const bool f1 = TrimFilled(b.From), f2 = TrimFilled(b.To);
    // from is written even when the box is empty, and is then 0. to changes only with the range
    // box and a filled second box; otherwise it keeps the value it came with.
    from = TrimInt(b.From, 0);
    if (b.Range && f2) to = TrimInt(b.To, 0);
    return RangeLine(label, unit, f1, std::to_string(from), f2, std::to_string(to), b.Range);
}

std::string TextRow(const TRangeBoxes& b, const char* label, const char* unit)
{
    // Repeats the typed text and writes no condition, so these rows need no joken.
    return RangeLine(label, unit, !b.From.empty(), b.From, !b.To.empty(), b.To, b.Range);
}

std::string OddsRow(const TRaceResultSearchBoxes& b, _RaceResultJoken& j)
{
    // Each odds value comes from two boxes, the whole part and the tenth, and is joined as whole *
    // 10 + tenth.
    const bool i1 = !b.Odds1.empty(), t1 = !b.Odds1_2.empty(), i2 = !b.Odds2.empty(), t2 = !b.Odds2_2.empty();
    if (b.OddsRange) {
        // Lower end: 3 and 5 give 35, 3 alone gives 30, and a tenth of 5 alone gives 5.
        if (i1 || t1)
            j.OddsFrom = i1 && t1 ? StrToIntDef(b.Odds1, 0) * 10 + StrToIntDef(b.Odds1_2, 0)
                         : i1     ? StrToIntDef(b.Odds1, 0) * 10
                                  : StrToIntDef(b.Odds1_2, 0);
        // Upper end: 4 alone gives 49, so that everything up to 4.9 is included. A whole part that
        // is no number counts as 999, which leaves the end wide open.
        if (i2 || t2)
            j.OddsTo = i2 && t2 ? StrToIntDef(b.Odds2, 999) * 10 + StrToIntDef(b.Odds2_2, 0)
                       : i2     ? StrToIntDef(b.Odds2, 999) * 10 + 9
                                : StrToIntDef(b.Odds2_2, 9);
    } else if (i1 && t1) {
        // Outside a range, text that is no number leaves the odds limits as they were.
        if (IsIntegerText(b.Odds1) && IsIntegerText(b.Odds1_2))
            j.OddsFrom = j.OddsTo = StrToIntDef(b.Odds1, 0) * 10 + StrToIntDef(b.Odds1_2, 0);
    } else if (i1) {
        if (IsIntegerText(b.Odds1)) {
            // 3 alone selects 30 to 39, that is 3.0 to 3.9.
            j.OddsFrom = StrToIntDef(b.Odds1, 0) * 10;
            j.OddsTo = j.OddsFrom + 9;
        }
    } else if (t1) {
        if (IsIntegerText(b.Odds1_2)) j.OddsFrom = j.OddsTo = StrToIntDef(b.Odds1_2, 0);
    }
    // The values are read from j after the code above has set them, so the line shows the limits
    // as taken over and not the typed text.
    return RangeLine("単勝オッズ:", "倍", i1 || t1, Tenths(j.OddsFrom), i2 || t2, Tenths(j.OddsTo), b.OddsRange);
}

std::string TimeRow(const TRaceResultSearchBoxes& b, _RaceResultJoken& j)
{
    const bool m1 = !b.Time1_m.empty(), s1 = !b.Time1_s.empty(), t1 = !b.Time1_mm.empty();
    const bool m2 = !b.Time2_m.empty(), s2 = !b.Time2_s.empty(), t2 = !b.Time2_mm.empty();
    // With range, the lower end takes 0 for each missing part: 1 minute 34 seconds gives 1340. As
    // the upper end the same boxes give 1349, 1 minute alone gives 1999 and 34 seconds alone give
    // 349.
    if (b.TimeRange) {
        if (m1 || s1 || t1)
            j.TimeFrom = (m1 ? StrToIntDef(b.Time1_m, 0) : 0) * 1000 + (s1 ? StrToIntDef(b.Time1_s, 0) : 0) * 10 +
                         (t1 ? StrToIntDef(b.Time1_mm, 0) : 0);
        // Parts after the first one given are open upwards, parts before it are 0.
        if (m2 || s2 || t2)
            j.TimeTo = (m2 ? StrToIntDef(b.Time2_m, 9) : 0) * 1000 +
                       (s2 ? StrToIntDef(b.Time2_s, 99) : m2 ? 99 : 0) * 10 +
                       (t2 ? StrToIntDef(b.Time2_mm, 9) : m2 || s2 ? 9 : 0);
    } else if ((m1 || s1 || t1) && (!m1 || IsIntegerText(b.Time1_m)) && (!s1 || IsIntegerText(b.Time1_s)) &&
               (!t1 || IsIntegerText(b.Time1_mm))) {
        // Reached only when every filled part is a whole number; otherwise both limits stay as
        // they were. Empty boxes count as 0 in the sum.
        const int m = StrToIntDef(b.Time1_m, 0), s = StrToIntDef(b.Time1_s, 0), t = StrToIntDef(b.Time1_mm, 0);
        const int v = m * 1000 + s * 10 + t;
        j.TimeFrom = v;
        // The boxes left empty decide how wide the selection is: 1 and 34 and 5 give exactly 1345,
        // 1 and 34 give 1340 to 1349, 1 alone gives 1000 to 1999, and 34 alone gives 340 to 349.
        if (m1 && s1 && t1)
            j.TimeTo = v;
        else if (m1 && s1)
            j.TimeTo = v + 9;
        else if (m1 && t1)
            j.TimeTo = m * 1000 + 990;
        else if (s1 && t1)
            j.TimeTo = v + 9000;
        else if (m1)
            j.TimeTo = v + 999;
        else if (s1)
            j.TimeTo = v + 9;
        else
            j.TimeTo = v;
    }
    return RangeLine("タイム:", "", m1 || s1 || t1, TimeText(j.TimeFrom), m2 || s2 || t2, TimeText(j.TimeTo),
                     b.TimeRange);
}

std::string Haron3Row(const TRaceResultSearchBoxes& b, _RaceResultJoken& j)
{
    const bool s1 = !b.F3_1_s.empty(), t1 = !b.F3_1_mm.empty(), s2 = !b.F3_2_s.empty(), t2 = !b.F3_2_mm.empty();
    if (b.F3Range) {
        // 34 and 5 give 345, 34 alone gives 340.
        if (s1 || t1)
            j.Haron3From = (s1 ? StrToIntDef(b.F3_1_s, 0) * 10 : 0) + (t1 ? StrToIntDef(b.F3_1_mm, 0) : 0);
        if (s2 || t2)
            j.Haron3To = s2 && t2 ? StrToIntDef(b.F3_2_s, 99) * 10 + StrToIntDef(b.F3_2_mm, 9)
                         : s2     ? StrToIntDef(b.F3_2_s, 99) * 10
                                  : StrToIntDef(b.F3_2_mm, 9);
    } else if (s1 && IsIntegerText(b.F3_1_s) && (!t1 || IsIntegerText(b.F3_1_mm))) {
        // Seconds alone select that whole second.
        j.Haron3From = StrToIntDef(b.F3_1_s, 0) * 10 + (t1 ? StrToIntDef(b.F3_1_mm, 0) : 0);
        // 34 alone gives 340 to 349, while 34 and 5 give 345 at both ends.
        j.Haron3To = j.Haron3From + (t1 ? 0 : 9);
    }
    return RangeLine("3ハロン:", "", s1 || t1, Haron3Text(j.Haron3From), s2 || t2, Haron3Text(j.Haron3To), b.F3Range);
}

std::string BoxLine(const char* label, const TRaceSearchCombo& box)
{
    // An empty result means no line, since AddConditionLine drops it.
    return Shown(box) ? label + box.Caption : std::string();
}

std::string NameLine(const char* label, const std::string& sjis)
{
    // The name boxes hold CP932 and the lines are UTF-8, hence the conversion.
    return sjis.empty() ? std::string() : label + SjisToUtf8(sjis);
}

std::string DateRow(const TRaceResultSearchBoxes& b, _RaceResultJoken& j)
{
    const bool y1 = TrimFilled(b.Year1), m1 = TrimFilled(b.Month1), d1 = TrimFilled(b.Day1);
    // Each part is padded to a fixed width, so month 5 is stored as 05. A part left empty keeps
    // the value the joken came with.
    if (y1) j.Year1 = Pad(TrimInt(b.Year1, 0), 4);
    if (m1) j.Month1 = Pad(TrimInt(b.Month1, 0), 2);
    if (d1) j.Day1 = Pad(TrimInt(b.Day1, 0), 2);
    const bool y2 = TrimFilled(b.Year2), m2 = TrimFilled(b.Month2), d2 = TrimFilled(b.Day2);
    // With range, each filled part of the second date replaces its own default; an empty second
    // year thus keeps the current year from SetDefaultConditions.
    if (b.DateRange) {
        if (y2) j.Year2 = Pad(TrimInt(b.Year2, 0), 4);
        if (m2) j.Month2 = Pad(TrimInt(b.Month2, 0), 2);
        if (d2) j.Day2 = Pad(TrimInt(b.Day2, 0), 2);
    } else if (y1) {
        // Without range the second date follows the first, but a month is copied only under a year
        // and a day only under a month. A year alone therefore changes Year2 and leaves Month2 and
        // Day2 as they were.
        j.Year2 = j.Year1;
        if (m1) {
            j.Month2 = j.Month1;
            if (d1) j.Day2 = j.Day1;
        }
    }
    // The flags decide which parts are worded, so defaults still held in the joken do not show up
    // as if the user had typed them.
    auto parts = [](bool y, bool m, bool d, const _RaceResultJoken& k, bool second) {
        std::string s;
        if (y) s += (second ? k.Year2 : k.Year1) + "年";
        if (m) s += (second ? k.Month2 : k.Month1) + "月";
        if (d) s += (second ? k.Day2 : k.Day1) + "日";
        return s;
    };
    return RangeLine("日付:", "", y1 || m1 || d1, parts(y1, m1, d1, j, false), y2 || m2 || d2,
                     parts(y2, m2, d2, j, true), b.DateRange);
}

bool CodeIsAny(const std::string& code)
{
    // An empty code and 0 both stand for no choice.
    return code.empty() || code == "0";
}

} // namespace

void SetDefaultConditions(_RaceResultJoken& joken, int thisYear)
{
    // Starts from a fresh record so that nothing of an earlier search remains.
    joken = _RaceResultJoken{};
    // The upper end of the dates is the current year unless DateRow replaces it.
    joken.Year2 = Pad(thisYear, 4);
}

void AddConditionLine(std::vector<std::string>& lines, const std::string& text)
{
    // Lets the row helpers return an empty text for a condition that is not set.
    if (!text.empty()) lines.push_back(text);
}

void ReadConditions(const TRaceResultSearchBoxes& b, const TComboMaster* combo, const TFukusuJoSet& courses,
                    _RaceResultJoken& j, std::vector<std::string>& lines)
{
    // The lines are rebuilt on each call, whereas j is only written over; it must hold the
    // defaults on entry.
    lines.clear();
    // The order of these calls is the order of the displayed lines, and each row also stores its
    // limits in j.
    AddConditionLine(lines, DateRow(b, j));
    AddConditionLine(lines, CountRow(b.RaceNum, "レース番号:", "R", j.RaceNoFrom, j.RaceNoTo));
    AddConditionLine(lines, CountRow(b.Distance, "距離:", "m", j.DistanceFrom, j.DistanceTo));
    AddConditionLine(lines, CountRow(b.HorseNum, "頭数:", "頭", j.TosuFrom, j.TosuTo));
    AddConditionLine(lines, OddsRow(b, j));
    AddConditionLine(lines, NumberRow(b.Popular, "人気:", "位", 1, 99, j.NinkiFrom, j.NinkiTo));
    // Finish and corner rows fall back to 0 as their lowest value, the other number rows to 1.
    AddConditionLine(lines, NumberRow(b.Rank, "着順:", "着", 0, 99, j.ChakuFrom, j.ChakuTo));
    AddConditionLine(lines, NumberRow(b.WakuBan, "枠番:", "枠", 1, 99, j.WakuFrom, j.WakuTo));
    AddConditionLine(lines, NumberRow(b.UmaBan, "馬番:", "番", 1, 99, j.UmabanFrom, j.UmabanTo));
    AddConditionLine(lines, NumberRow(b.Batai, "馬体重:", "kg", 1, 9999, j.BataiFrom, j.BataiTo));
    AddConditionLine(lines, TimeRow(b, j));
    AddConditionLine(lines, Haron3Row(b, j));
    static const char* const cornerLabels[4] = {"1コーナー:", "2コーナー:", "3コーナー:", "4コーナー:"};
    for (std::size_t c = 0; c < 4; ++c)
        AddConditionLine(lines, NumberRow(b.Corner[c], cornerLabels[c], "番手", 0, 99, j.CornerFrom[c], j.CornerTo[c]));
    AddConditionLine(lines, MakeCourseLine(courses));

    // The typed name is compared in the form the stored one is brought to.
    NormalizeSjisName(b.RaceName, j.RaceName);
    j.RaceNameExact = b.RaceNameExact ? 1 : 0;
    if (!b.RaceName.empty())
        AddConditionLine(lines, "競走名:" + SjisToUtf8(b.RaceName) + (b.RaceNameExact ? "(完全一致)" : "(部分一致)"));

    // The condition and race code lists depend on the area and on whether courses 55 and 56 are
    // checked. The same index can mean another entry under another area, so this must match the
    // state the boxes were filled for.
    const TComboArea area{courses.Area, courses.IsCourseChecked("55"), courses.IsCourseChecked("56")};
    // Without a combo master the codes keep their defaults, while the lines below are still made
    // from the captions.
    if (combo) {
        // A negative index means nothing is selected, and the code then keeps its default.
        if (b.Grade.Index >= 0) combo->GetGradeCode(b.Grade.Index, j.GradeCodes);
        if (b.Weight.Index >= 0) combo->GetJyuryoCode(b.Weight.Index, j.JyuryoCode);
        if (b.RaceClass.Index >= 0) combo->GetSyubetuCode(b.RaceClass.Index, j.SyubetuCode);
        // The list a local area has no table for is disabled and gives no code.
        if (b.Joken.Index >= 0 && b.Joken.Enabled) combo->GetJokenCode(b.Joken.Index, area, j.JokenCode);
        if (b.RaceCode1.Index >= 0) combo->GetRaceCode1(b.RaceCode1.Index, area, j.RaceCode1);
        if (b.RaceCode2.Index >= 0) combo->GetRaceCode2(b.RaceCode2.Index, area, j.RaceCode2);
        if (b.RaceCode3.Index >= 0) combo->GetRaceCode3(b.RaceCode3.Index, area, j.RaceCode3);
        if (b.Track.Index >= 0) {
            // The plain and the detailed track lists are separate tables, so the index must be
            // looked up in the one the box is showing. TrackDetailed records which kind of code
            // was stored.
            if (b.TrackDetail)
                combo->GetTrackDetailCode(b.Track.Index, j.TrackCode);
            else
                combo->GetTrackCode(b.Track.Index, j.TrackCode);
        }
        if (b.Ground1.Index >= 0) combo->GetBabaCode(b.Ground1.Index, j.BabaFrom);
        if (b.Ground2.Index >= 0) combo->GetBabaCode(b.Ground2.Index, j.BabaTo);
        if (b.Weather.Index >= 0) combo->GetTenkoCode(b.Weather.Index, j.TenkoCode);
    }
    j.TrackDetailed = b.TrackDetail ? 1 : 0;
    // The first going box alone selects that one going, as its line says.
    if (!CodeIsAny(j.BabaFrom) && CodeIsAny(j.BabaTo)) j.BabaTo = j.BabaFrom;

    AddConditionLine(lines, BoxLine("グレード:", b.Grade));
    AddConditionLine(lines, BoxLine("重量種別:", b.Weight));
    AddConditionLine(lines, BoxLine("競走種別:", b.RaceClass));
    AddConditionLine(lines, BoxLine("競走条件:", b.Joken));
    std::string kigo;
    // Up to three race codes share one line, joined by blanks in box order; boxes without a
    // caption leave no gap.
    for (const TRaceSearchCombo* box : {&b.RaceCode1, &b.RaceCode2, &b.RaceCode3})
        if (Shown(*box)) kigo += (kigo.empty() ? "" : " ") + box->Caption;
    if (!kigo.empty()) AddConditionLine(lines, "競走記号:" + kigo);
    AddConditionLine(lines, BoxLine("トラック:", b.Track));
    std::string going = BoxLine("馬場状態:", b.Ground1);
    if (Shown(b.Ground2)) going += "～" + b.Ground2.Caption;
    AddConditionLine(lines, going);
    AddConditionLine(lines, BoxLine("天候:", b.Weather));
    // The rows from here on are only put into words; none of them stores anything in j.
    AddConditionLine(lines, BoxLine("脚質:", b.Kyakusitu));
    AddConditionLine(lines, BoxLine("所属:", b.Tozai));
    AddConditionLine(lines, NameLine("馬主:", b.Banusi));
    AddConditionLine(lines, NameLine("生産者:", b.Seisansya));
    AddConditionLine(lines, NameLine("調教師:", b.Chokyosi));
    AddConditionLine(lines, NameLine("騎手:", b.Kisyu));
    AddConditionLine(lines, TextRow(b.BirthYear, "生年:", "年"));
    AddConditionLine(lines, BoxLine("性別:", b.Sex));
    AddConditionLine(lines, TextRow(b.Age, "馬齢:", "歳"));
    AddConditionLine(lines, TextRow(b.BirthMonth, "誕生月:", "月"));
    AddConditionLine(lines, BoxLine("毛色:", b.Keiro));
    AddConditionLine(lines, NameLine("父:", b.Father));
    AddConditionLine(lines, NameLine("母:", b.Mother));
    AddConditionLine(lines, NameLine("父父:", b.FFather));
    AddConditionLine(lines, NameLine("母父:", b.MFather));
    static const char* const haitoLabels[8] = {"単勝:", "複勝:", "枠連:", "馬連:",
                                               "ワイド:", "馬単:", "３連複:", "３連単:"};
    // b.Haito counts from 0, whereas the bet types of TKensakuJoken::SetHaitoRange start at 1:
    // index 0 here is bet type 1.
    for (std::size_t t = 0; t < 8; ++t)
        AddConditionLine(lines, TextRow(b.Haito[t], haitoLabels[t], "円"));
}

std::string AreaCourseNames(const TFukusuJoSet& courses)
{
    const TFukusuJoArea area = FukusuJoAreaOf(courses.Area);
    std::string names, name;
    // These two areas give no list of names.
    if (area == faOther || area == faNone) return names;
    for (const char* code : kLineOrder) {
        // A course has to be both checked and part of the area, so checks left on outside the area
        // are not named.
        if (!courses.IsCourseChecked(code) || !IsCourseInFukusuJoArea(area, code)) continue;
        CourseCodeToName(code, name);
        names += (names.empty() ? "" : ",") + name;
    }
    return names;
}

std::string ChosenCourseNames(const TFukusuJoSet& courses)
{
    std::string names, name;
    for (const char* code : kLineOrder) {
        // Without an area the check marks alone decide, and kLineOrder fixes the order of the
        // names.
        if (!courses.IsCourseChecked(code)) continue;
        CourseCodeToName(code, name);
        names += (names.empty() ? "" : ",") + name;
    }
    return names;
}

std::string MakeCourseLine(const TFukusuJoSet& courses)
{
    // No area and every course checked restricts nothing and gives no line. ChooseScanKind uses
    // the same test to tell whether courses count as a condition.
    if (courses.Area.empty() && courses.AllChecked()) return std::string();
    return "競馬場:" + (courses.Area.empty() ? ChosenCourseNames(courses) : AreaCourseNames(courses));
}

int ChooseScanKind(const TRaceResultSearchBoxes& b, const TFukusuJoSet& courses, TRaceSearchCheck& check)
{
    // Blanks alone do not count as input here.
    auto text = [](const std::string& s) { return !AnsiTrimView(s).empty(); };
    auto box = [](const TRaceSearchCombo& c) { return !AnsiTrimView(c.Caption).empty(); };
    // The second box counts even when its range box is off.
    auto range = [&](const TRangeBoxes& r) { return text(r.From) || text(r.To); };

    // Conditions answered by the runner's own result. Any one filled box is enough to set the
    // group.
    bool runner = text(b.Banusi) || text(b.Chokyosi) || box(b.Sex) || text(b.Kisyu) || range(b.Age) ||
                  text(b.Odds1) || text(b.Odds1_2) || text(b.Odds2) || text(b.Odds2_2) || range(b.Popular) ||
                  range(b.Rank) || range(b.WakuBan) || range(b.UmaBan) || range(b.Batai) || text(b.Time1_m) ||
                  text(b.Time1_s) || text(b.Time1_mm) || text(b.Time2_m) || text(b.Time2_s) || text(b.Time2_mm) ||
                  text(b.F3_1_s) || text(b.F3_1_mm) || text(b.F3_2_s) || text(b.F3_2_mm) || box(b.Kyakusitu);
    for (const TRangeBoxes& c : b.Corner)
        runner = runner || range(c);
    // Conditions on the horse itself, such as its birth, coat and parents.
    const bool horse = box(b.Tozai) || text(b.Seisansya) || range(b.BirthYear) || range(b.BirthMonth) ||
                       box(b.Keiro) || text(b.Father) || text(b.Mother) || text(b.FFather) || text(b.MFather);
    bool payout = false;
    for (const TRangeBoxes& h : b.Haito)
        payout = payout || range(h);
    const bool race = text(b.Year1) || text(b.Month1) || text(b.Day1) || text(b.Year2) || text(b.Month2) ||
                      text(b.Day2) || !courses.Area.empty() || !courses.AllChecked() || text(b.RaceName) ||
                      box(b.Grade) || box(b.Weight) || box(b.Track) || box(b.RaceClass) || range(b.Distance) ||
                      box(b.Joken) || box(b.Ground1) || box(b.Ground2) || box(b.Weather) || box(b.RaceCode1) ||
                      box(b.RaceCode2) || box(b.RaceCode3) || range(b.HorseNum);
    // Clears a message left by an earlier call, so that a result above means check holds no
    // objection.
    check = TRaceSearchCheck{};
    // The first filled group in this order decides: a date together with a jockey gives rskRace,
    // and a jockey alone gives rskRunner.
    if (race) return rskRace;
    if (payout) return rskPayout;
    if (horse) return rskHorse;
    if (runner) return rskRunner;
    // Nothing was filled in any group; the third value names the box to return to.
    check = TRaceSearchCheck{-900, "検索条件を入力して下さい。", "edtYear1"};
    return -900;
}

TRaceSearchCheck CheckRunnerRanges(const _RaceResultJoken& j)
{
    // The table order decides which message comes first when several ranges are wrong. Each row
    // carries the name of the first box of its condition, so the form can put the focus there.
    const struct
    {
        std::int32_t From, To;
        const char* Message;
        const char* Focus;
    } ranges[] = {
        {j.OddsFrom, j.OddsTo, "不正な単勝オッズ範囲指定です", "edtOdds1"},
        {j.NinkiFrom, j.NinkiTo, "不正な人気範囲指定です", "edtPopular1"},
        {j.ChakuFrom, j.ChakuTo, "不正な着順範囲指定です", "edtRank1"},
        {j.WakuFrom, j.WakuTo, "不正な枠番範囲指定です", "edtWakuBan1"},
        {j.UmabanFrom, j.UmabanTo, "不正な馬番範囲指定です", "edtUmaBan1"},
        {j.BataiFrom, j.BataiTo, "不正な馬体重範囲指定です", "edtBatai1"},
        {j.TimeFrom, j.TimeTo, "不正なタイム範囲指定です", "edtTime1_m"},
        {j.Haron3From, j.Haron3To, "不正な3ハロン範囲指定です", "edt3F1_s"},
        {j.CornerFrom[0], j.CornerTo[0], "不正な1コーナー範囲指定です", "edt1Corner1"},
        {j.CornerFrom[1], j.CornerTo[1], "不正な2コーナー範囲指定です", "edt2Corner1"},
        {j.CornerFrom[2], j.CornerTo[2], "不正な3コーナー範囲指定です", "edt3Corner1"},
        {j.CornerFrom[3], j.CornerTo[3], "不正な4コーナー範囲指定です", "edt4Corner1"},
    };
    // Equal ends pass, as a single value is stored as from = to. With range, popularity 5 to 3 is
    // refused with the message of that row.
    for (const auto& r : ranges)
        if (r.From > r.To) return TRaceSearchCheck{-900, r.Message, r.Focus};
    return TRaceSearchCheck{};
}
