#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "races/ClassRace.h"

// What the bet list keeps of its race, read from the RA record as it stands.
struct _RaceInfo
{
    std::string Year;       // 4 characters
    std::string Month;      // 2
    std::string Day;        // 2
    std::string CourseCode; // 2
    int MeetingNo = 0;
    int MeetingDay = 0;
    int RaceNo = 0;
    int EntryCount = 0;
    std::uint8_t Abnormality[19] = {}; // by horse number 1..18
};

// The race part of the bet list: race information, the frame table and the caption,
// built from the RA record and the 18 runner records (slot n - 1 = horse number n;
// an empty or short slot counts as no runner).
struct TKaimeRace
{
    std::string RaceRecord;
    std::string RunnerRecords[19];
    _RaceInfo RaceInfo;
    _WakuInfo Waku[9];

    void Set(const std::string& raRecord, const std::vector<std::string>& runnerRecords);
    // "買い目・3回東京2日目11R(2020年06月07日)".
    std::string Caption() const;
    // "yyyymmdd" as the record holds it.
    std::string RaceDate() const { return RaceInfo.Year + RaceInfo.Month + RaceInfo.Day; }
    bool IsJRACourse() const;
    // The race a point belongs to: date, course code and race number as the RA record
    // holds them ("yyyymmddjjrr"); empty before a race is set.
    std::string RaceKey() const;
};

// The race key of an RA record (see TKaimeRace::RaceKey).
std::string KaimeRaceKey(const std::string& raRecord);

// The text of a point in the list ("単勝  5", "枠連  3-5", "馬連 03-05", "３連単 01-12-07").
std::string KaimeDisplayText(int betType, int n1, int n2, int n3);

// The stake typed in the stake input, in units of 100 yen: at most 7 digits, never a
// leading "0".
class TKingakuDigits
{
public:
    // "0" to "9" or "00"; false (nothing changes) when it does not fit or would lead.
    bool Add(std::string_view digits);
    void BackSpace();
    void Clear() { FText.clear(); }
    const std::string& Text() const { return FText; }
    std::int64_t Units() const;
    // "00円" when empty, else the yen with "," every three digits, e.g. "10,000円".
    std::string Display() const;

private:
    std::string FText;
};
