/*
 * Reads the race of a bet list out of fixed-position records and produces the texts shown for it.
 * TKaimeRace::Set has to come first: it fills the race information and the frame table, from which
 * the caption, the race key and the point expansion then work. TKingakuDigits stands apart and
 * holds a typed stake as text, converting it to a number when asked.
 */
#include "betting/UnitKaimeIchiran.h"

#include <cstdio>

#include "betting/ClassShushiKanri.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "store/UnitRecordTeigi.h"

namespace {

int NumberOf(std::string_view text)
{
    return StrToIntDef(text, 0);
}

std::string Field(const std::string& rec, std::size_t offset, std::size_t width)
{
    // A field reaching past the end of the record comes back as spaces of the full width, so
    // callers may read its first character and substr cannot throw.
    return offset + width <= rec.size() ? rec.substr(offset, width) : std::string(width, ' ');
}

} // namespace

void TKaimeRace::Set(const std::string& raRecord, const std::vector<std::string>& runnerRecords)
{
    RaceRecord = raRecord;
    _RaceInfo& r = RaceInfo;
    // Starts from blank values so that nothing of a previously set race remains; the frame table
    // is cleared below for the same reason.
    r = _RaceInfo{};
    r.Year = Field(raRecord, 11, 4);
    r.Month = Field(raRecord, 15, 2);
    r.Day = Field(raRecord, 17, 2);
    r.CourseCode = Field(raRecord, 19, 2);
    r.MeetingNo = NumberOf(Field(raRecord, 21, 2));
    r.MeetingDay = NumberOf(Field(raRecord, 23, 2));
    r.RaceNo = NumberOf(Field(raRecord, 25, 2));
    r.EntryCount = NumberOf(Field(raRecord, 881, 2));

    for (_WakuInfo& w : Waku)
        w = _WakuInfo{};
    for (int n = 1; n <= 18; ++n) {
        // All 18 slots are visited whatever the entry count says. A missing record reads as
        // spaces, gets frame 0 and is skipped below.
        const std::string rec = static_cast<std::size_t>(n - 1) < runnerRecords.size() ? runnerRecords[n - 1] : "";
        RunnerRecords[n] = rec;
        const std::string ijo = Field(rec, 331, 1);
        // A blank or other non-digit counts as code 0, the same as a runner with nothing to
        // report.
        r.Abnormality[n] = static_cast<std::uint8_t>(ijo[0] >= '0' && ijo[0] <= '9' ? ijo[0] - '0' : 0);
        const int f = NumberOf(Field(rec, 27, 1));
        // A frame digit 9 or a fifth runner is counted but never written outside the table.
        if (f < 1 || f > 8) continue;
        _WakuInfo& w = Waku[f];
        if (w.RunnerCount < 255) ++w.RunnerCount;
        // The count was raised just before, so the first runner goes to slot 1 and the fourth to
        // slot 4.
        if (w.RunnerCount <= 4) w.Umaban[w.RunnerCount] = static_cast<std::uint8_t>(NumberOf(Field(rec, 28, 2)));
        if (r.Abnormality[n] == 0 && w.ActiveCount < 255) ++w.ActiveCount;
    }
}

std::string TKaimeRace::Caption() const
{
    std::string course;
    CourseCodeToName(RaceInfo.CourseCode, course);
    return "買い目・" + std::to_string(RaceInfo.MeetingNo) + "回" + course + std::to_string(RaceInfo.MeetingDay) +
           "日目" + std::to_string(RaceInfo.RaceNo) + "R(" + RaceInfo.Year + "年" + RaceInfo.Month + "月" +
           RaceInfo.Day + "日)";
}

std::string TKaimeRace::RaceKey() const
{
    return KaimeRaceKey(RaceRecord);
}

std::string KaimeRaceKey(const std::string& raRecord)
{
    // 27 characters are needed to reach the end of the race number (offset 25, width 2).
    if (raRecord.size() < 27) return {};
    // Skips offsets 21 to 24, the meeting number and day. Date 20200607, course 05 and race 11
    // give "202006070511".
    return raRecord.substr(11, 10) + raRecord.substr(25, 2);
}

bool TKaimeRace::IsJRACourse() const
{
    return (NumberOf(RaceInfo.CourseCode) & 0xFF) <= 10;
}

std::string KaimeDisplayText(int betType, int n1, int n2, int n3)
{
    std::string name;
    BetTypeToText(betType, name);
    char text[32];
    switch (betType) {
    case 1:
    case 2:
        std::snprintf(text, sizeof(text), "  %d", n1);
        break;
    case 3:
        std::snprintf(text, sizeof(text), "  %d-%d", n1, n2);
        break;
    case 4:
    case 5:
    case 6:
        std::snprintf(text, sizeof(text), " %.2d-%.2d", n1, n2);
        break;
    // Takes the three-number types 7 and 8, but also any type not listed above.
    default:
        std::snprintf(text, sizeof(text), " %.2d-%.2d-%.2d", n1, n2, n3);
        break;
    }
    return name + text;
}

bool TKingakuDigits::Add(std::string_view digits)
{
    // The key press is taken whole or refused: after "123456" a "00" would make eight digits, so
    // the text stays as it is.
    if (digits.empty() || FText.size() + digits.size() > 7) return false;
    if (FText.empty() && digits[0] == '0') return false;
    FText += digits;
    return true;
}

void TKingakuDigits::BackSpace()
{
    if (FText.size() >= 2)
        FText.pop_back();
    else
        FText.clear();
}

std::int64_t TKingakuDigits::Units() const
{
    return FText.empty() ? 0 : StrToInt64Def(FText, 0);
}

std::string TKingakuDigits::Display() const
{
    if (FText.empty()) return "00円";
    // Text "100" means 100 units and shows as "10,000円". Seven digits give at most 999,999,900
    // yen, far inside the 64-bit range.
    return FormatThousands(Units() * 100) + "円";
}
