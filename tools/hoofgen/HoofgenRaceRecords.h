#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QDate>

#include "HoofgenCalendar.h"
#include "HoofgenCommon.h"
#include "HoofgenPeople.h"
#include "HoofgenRaceModel.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// The records of the races as both services deliver them: race, runners, payouts, votes,
// odds, the mining and realtime records, the schedules, and at the end the course records,
// the standard times and the video list. Given each race with its runners, their order
// and its market; it keeps of the world only what it has written and still owes.
class TRaceRecords
{
public:
    // jv, nv: the feed's two services; model: the market of the race being written; root:
    // the feed's folder.
    TRaceRecords(TFeedWriter& jv, TFeedWriter& nv, TRaceModel& model, const TPeopleNames& names, const QDate& base,
                 std::string root);

    // The feed is taken on the base day after the central races 1 to 6 and the local
    // races 1 to 5 were run; nothing of stored data is stamped later, so the next feed's
    // new files all lie after the from-time an import of this one leaves.
    static std::string Now(const QDate& base, bool central) { return D8(base) + (central ? "130000" : "170000"); }

    // Races are delivered in stages: the runners' names three days ahead (before the
    // draw), the drawn field the morning before, the results in the evening of the day
    // (the base day's so far at the feed's time).
    bool BeforeDraw(const TRaceInfo& r) const { return r.Date > FBase.addDays(1); }
    std::string RaceStamp(const TRaceInfo& r) const;

    // A central race day of the year's schedule.
    void YSRecord(const TRaceInfo& r);
    // The records of a race the feed shows, its market open: seed and winTime are the
    // race's; courseJockeys: on the base day, the jockeys who may ride at its course
    // today; notEntered: the serial of an entered horse of the first runner's birth year
    // that did not make the field (-1: none).
    void Write(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order,
               std::uint64_t seed, int winTime, const std::vector<int>& courseJockeys, int notEntered);
    // A race abroad: its race record and the records of its Japanese runners.
    void Overseas(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order,
                  const std::string& title);
    // The course records of the races written and the course descriptions.
    void CourseRecords();
    // The standard times and the video list; false when they cannot be written.
    bool Finish();

private:
    static std::string RaceTitle(const TRaceInfo& r) { return TCalendar::RaceTitle(r); }
    static std::string Clock(int minutes) { return Fmt("%02lld%02lld", minutes / 60, minutes % 60); }
    static std::string RaceKey12(const TRaceInfo& r) { return D8(r.Date) + Fmt("%02lld%02lld", r.Course, r.RaceNo); }
    std::string MakeDate(const TRaceInfo& r) const { return RaceStamp(r).substr(0, 8); }
    char EntryKubun(const TRaceInfo& r) const;
    void RaceHead(const TRaceInfo& r, const char* kind, char kubun);
    void RARecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order);
    static std::string RaceType(const TRaceInfo& r);
    static std::string LocalConditionName(const TRaceInfo& r);
    static std::string Margin(int gap);
    void SERecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order,
                  int i);
    // Central races from the ninth on are special races with names of their own.
    static bool Special(const TRaceInfo& r) { return r.Central && r.RaceNo >= 9; }
    static int Allowance(const TRaceInfo& r, const TRunner& h);
    void PutWeightChange(std::size_t at, const TRunner& h);
    using TCombo = TRaceModel::TCombo;
    void OddsRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, int kind);
    void HRRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void VoteRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const char* kind);
    void MiningRecords(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void JGRecord(const TRaceInfo& r, const TRunner& h, int serial);
    void TKRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void WFRecord(const TRaceInfo& r);
    void NoteRecord(const TRaceInfo& r, const TRunner& winner);
    void Realtime(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::vector<int>& courseJockeys);
    bool WriteKijunTimes();
    void AddKijunTime(const TRaceInfo& r, std::uint64_t seed, int winTime);
    bool WriteVideoList();

    TFeedWriter &FJV, &FNV;
    TRaceModel& FModel;
    const TPeopleNames& FNames;
    const QDate FBase;
    const std::string FRoot;
    TRec FRec;
    std::map<int, std::vector<std::string>> FKijun;            // standard times by year
    std::map<long long, std::pair<std::string, int>> FRecords; // course records: race key, time
    std::vector<std::string> FVideo;                           // the races of the video list
};

} // namespace Hoofgen
