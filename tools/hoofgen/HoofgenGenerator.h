#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDate>

#include "HoofgenCalendar.h"
#include "HoofgenCareers.h"
#include "HoofgenCommon.h"
#include "HoofgenFeed.h"
#include "HoofgenMasters.h"
#include "HoofgenRaceModel.h"
#include "HoofgenRaceRecords.h"
#include "HoofgenRecord.h"
#include "HoofgenWorld.h"

namespace Hoofgen {

// The generator of one feed: simulates the world from the first week to a few days
// after the base date and writes the records of both services as it goes. It runs the
// calendar's days (HoofgenDays): asks the world (HoofgenWorld) for each race's field,
// runs it through the race model (HoofgenRaceModel), tells the world the outcome and
// gives the race to the race records (HoofgenRaceRecords); at the end the masters
// (HoofgenMasters) are written from the world and the career book (HoofgenCareers).
class TGenerator
{
public:
    TGenerator(const TGenOptions& o, const std::string& root);

    // The first file of stored data stamped after the feed's time, when one was added.
    std::string LateStamp() const { return !FJV.LateStamp().empty() ? FJV.LateStamp() : FNV.LateStamp(); }
    bool Run(TGenResult& result);

private:
    // ---- the days and their meetings (HoofgenDays.cpp) ---------------------------------
    // The days' meetings run through the race model; what they hold is TCalendar's.
    void Schedules();
    void CentralDay(const QDate& d);
    void LocalDay(const QDate& d);
    void BaneiDay(const QDate& d);
    void SetUpRace(TRaceInfo& r, TRandom& rnd) const;

    // Central horses abroad: on the fourth Sunday of every month before the base date one
    // race of a foreign racecourse, delivered as the central service delivers overseas
    // races: RA and SE of data kubun "B" under a course code of letters, the runner
    // records of the Japanese horses only, no odds, payouts or prize. The runners are
    // among the best older horses; they run their last race at home in a main race eight
    // days before and travel, so they run at home neither in the week before nor in the
    // week after, and their jockeys ride nowhere at home that day. Their domestic
    // statistics stay as they are.
    // Part of the world whatever the feed's day, so that feeds of different days agree on
    // the runs at home around it; written once run.
    static bool IsOverseasDay(const QDate& d) { return TCalendar::IsOverseasDay(d); }
    void OverseasRace(const QDate& d);

    // ---- a race of the world (HoofgenRace.cpp); its run and market are the race
    // model's (HoofgenRaceModel.*) -------------------------------------------------------
    void Race(TRaceInfo& r);
    static void DayWeather(TRaceInfo& r);

    std::string FRoot;
    TFeedWriter FJV, FNV;
    QDate FBase, FStart, FEnd, FSimStart;
    QDate FCareerStart; // the careers are followed from this day
    std::unique_ptr<TWorld> FWorld;
    std::unique_ptr<TCareerBook> FBook; // what the masters show of every simulated race
    TRaceModel FModel;                  // the market of the race being written
    std::unique_ptr<TRaceRecords> FRaceRecords;
    std::unique_ptr<TMasterRecords> FMasterRecords;
    std::vector<int> FRaceCourseJockeys; // the jockeys of the race's course on the base day
    std::int64_t FRaces = 0, FRunnerCount = 0;
};

} // namespace Hoofgen
