#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDate>

#include "HoofgenCommon.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// A G1 race: on its day of the year (the nth Saturday or Sunday of its month, from 0), at
// its course, over its distance, for its ages (0: three-year-olds and up, four and up
// until June) and sexes, with its first prize and its edition numbers.
struct TBigRace
{
    int Month, Nth, Weekday;
    const char* Name;
    int Course;
    bool Turf;
    int Distance, Age;
    bool Fillies;
    bool Entire;     // for colts and fillies only: the classics take no geldings
    int Prize;       // first prize, units of 10,000 yen
    int Edition2000; // the edition run in 2000 (counted back for younger races)
    int PerYear;     // editions a year: the 天皇賞 counts spring and autumn as one series
};

// A race abroad that central horses run, in its month.
struct TVenue
{
    const char* Code;
    const char* Title;
    int Distance;
    bool Turf;
    int Month;
};

// The racing calendar: which courses race on a day, the programme of their races, the G1
// races and the names, prizes and editions of the graded races. It depends on the day
// alone, so every feed holds the same programme for the days it shares.
class TCalendar
{
public:
    // The three central courses of a weekend day (c: 0 to 2).
    static int CentralCourse(const QDate& d, int c);
    static int CentralKaiji(const QDate& d) { return (d.month() - 1) / 2 + 1; }
    static int CentralNichiji(const QDate& d);
    // A central race of a weekend day before its programme: course c (0 to 2), race no.
    static TRaceInfo CentralRace(const QDate& d, int c, int no)
    {
        TRaceInfo r;
        r.Central = true;
        r.Date = d;
        r.Course = CentralCourse(d, c);
        r.Kaiji = CentralKaiji(d);
        r.Nichiji = CentralNichiji(d);
        r.RaceNo = no;
        return r;
    }
    // The course that holds a course's meetings and G1 races on the day: 京都's ran at 阪神
    // while it was rebuilt (November 2020 to April 2023), 阪神's at 京都 while it was
    // renovated (June 2024 to February 2025).
    static int HostOf(int course, const QDate& d);
    static const std::vector<TBigRace>& BigRaces();
    // The course of a G1 race in the year of the day.
    static int BigRaceCourse(const TBigRace& b, const QDate& d);
    // The G1 race of a day at a course, if any.
    static const TBigRace* BigRaceOf(const QDate& d, int course);
    static bool HoldsG1(int course) { return course >= 5 && course <= 9; }
    // The grade of the main race (race 11) of a central course-day: the day's G1, otherwise
    // now and then a G2, G3 or listed race, the same on the same day of every year.
    static char MainRaceGrade(const QDate& d, int course);
    // Whether the main race of a course-day is open to a horse of the age and sex.
    static bool MainRaceAdmits(const QDate& d, int course, int age, bool filly);
    // The edition of a graded or listed race in its year: the real one of a G1, counted
    // from a first year of its own for the others.
    static int Edition(const TRaceInfo& r);
    static std::string RaceTitle(const TRaceInfo& r);
    // The distance, classes, ages, sexes, weight rule, start time and prizes of a race.
    static void Programme(TRaceInfo& r, TRandom& rnd);
    // The prize of a place (1 to 5) of a race, units of 100 yen.
    static std::int64_t PlacePrize(const TRaceInfo& r, int place);
    // The first prize of an ungraded race of older horses of a class (ClassMaiden to
    // ClassOpen), units of 100 yen.
    static std::int64_t ClassPrize(int cls);

    // The races of a local or Banei course-day's card, 10 to 12 as the sport runs them,
    // the same in every feed.
    static int CardRaces(const QDate& d, int course);
    // The number of a card's main race: the central 11R, a local or Banei card's 11R or
    // its last.
    static int MainRaceNo(const TRaceInfo& r);

    // Local courses: each races in the months of its season, with fields up to its limit.
    static bool LocalSeason(int course, int month);
    static std::vector<int> LocalCoursesOn(const QDate& d);
    // The local courses whose horses race at the course too (one circuit's courses).
    static std::vector<int> LocalCircuit(int course);
    // The local courses whose horses fill a race of the course its own leave short: its
    // circuit's, and the other courses of its region.
    static std::vector<int> LocalRegion(int course);

    // Races abroad: the fourth Sunday of the months of their venues.
    static const TVenue* VenueOf(int month);
    static bool IsOverseasDay(const QDate& d);
};

} // namespace Hoofgen
