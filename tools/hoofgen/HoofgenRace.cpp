#include "HoofgenGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

// A race of the world: its field, its run through the race model and its records, the
// runners' weights and the course-day's weather.

namespace Hoofgen {

void TGenerator::Race(TRaceInfo& r)
{
    const std::uint64_t seed = Mix(static_cast<std::uint64_t>(r.Date.toJulianDay()), r.Course, r.RaceNo);
    TRandom rnd(seed);
    const std::string date = D8(r.Date);
    r.Key = date + Fmt("%02lld%02lld%02lld%02lld", r.Course, r.Kaiji, r.Nichiji, r.RaceNo);
    r.Finished = r.Date < FBase || (r.Date == FBase && r.RaceNo <= (r.Central ? 6 : 5));
    r.Cancelled = false;
    // A local race of the years before the simulated ones counts for the careers alone:
    // its places and prizes (its local horses start the simulated years afresh).
    const bool careersOnly = !r.Central && r.Date < FSimStart;
    SetUpRace(r, rnd);
    const int limit = FieldLimit(r.Course, r.Banei);
    // Graded races draw full fields. One draw a statement: the order of the operands
    // of + is the compiler's, and the feed must not depend on it.
    int field = 0;
    if (!r.Central)
        field = r.Banei ? rnd.Range(7, 10) : rnd.Range(std::max(6, limit - 5), limit);
    else if (r.Grade != ' ' && r.Grade != 'L')
        field = rnd.Range(14, 18);
    else {
        field = rnd.Range(10, 16);
        field += rnd.Below(3) == 0 ? 2 : 0;
    }
    const int wanted = std::min(limit, field);

    // The field: horses of the right ages that are due to run this week and free.
    std::array<TRunner, 18> run{};
    const int n = FWorld->DrawField(r, rnd, wanted, run);
    // A race the world cannot fill even so is not run: its card would show the gap,
    // which the feed's check rules out.
    if (n < (r.Central ? TWorld::MinimumField : 2)) return;
    FWorld->Prepare(r, run, n, careersOnly);
    std::array<int, 18> order{};
    TRaceModel::Finish(r, rnd, run, n, order);
    FWorld->Careers(r, seed, run, n, order);
    // The times of a race nobody sees are not drawn: nothing later reads them.
    const int winTime = r.Date < FStart ? 0 : TRaceModel::WinningTime(r, rnd);
    if (r.Date >= FStart) {
        TRaceModel::LapTimes(r, seed, winTime);
        TRaceModel::Times(r, rnd, run, n, order, winTime);
    }
    if (r.Finished) TRaceModel::Incidents(r, seed, run, n, order);
    // The masters carry every race run before the feed's day, shown or not.
    if (r.Finished && !r.Cancelled && r.Date < FBase) FBook->AddRace(r, run, n);
    if (careersOnly) return;
    // What the horses carry to their next run, whether or not the feed shows this one.
    if (r.Finished)
        for (int i = 0; i < n; ++i)
            if (run[i].Abnormal != 1) {
                THorseStats& hs = FWorld->Listed(run[i]);
                hs.LastWeight = run[i].Weight;
                hs.LastWeighed = static_cast<std::int32_t>(r.Date.toJulianDay());
            }
    if (r.Date < FStart) return; // simulated for the horses' state only
    FModel.Open(seed, run, n);
    TRaceModel::PassingOrder(r, run, n);

    ++FRaces;
    FRunnerCount += n;
    // An entered horse that did not make the field, registered on the race's day: it
    // has its master records too.
    const int notEntered = r.Central && r.Date > FBase && r.RaceNo == 1 + static_cast<int>(seed % 12)
                               ? FWorld->NotEntered(run[0], r.Date)
                               : -1;
    FRaceCourseJockeys.clear();
    if (r.Date == FBase) FWorld->CourseJockeys(r, FRaceCourseJockeys);
    FRaceRecords->Write(r, run, n, order, seed, winTime, FRaceCourseJockeys, notEntered);
    for (int i = 0; i < n; ++i)
        FWorld->Listed(run[i]).Listed = true;
}

// ---- the weather and going of a course-day ------------------------------------------
// A morning state and at most one change at one race: one step of going on each surface,
// heavier in rain, lighter as a wet course dries under a dry sky, or a shower that sets
// in. The morning going follows the sky and the days before, so most days are good;
// dirt holds the water longer than turf.
TCourseDay CourseDayOf(const QDate& d, int course, int races)
{
    TCourseDay day;
    TRandom rnd(Mix(static_cast<std::uint64_t>(d.toJulianDay()), static_cast<std::uint64_t>(course), 71));
    const int month = d.month();
    const int rainy = month == 6 || month == 7 || month == 9 ? 28 : 16; // days of rain in a hundred
    const int sky = rnd.Below(100);
    int weather = 1;
    if (sky < rainy)
        weather = rnd.Below(100) < 55 ? 4 : 3;
    else if (sky < rainy + 30)
        weather = 2;
    const int wet = weather == 1 ? 0 : weather == 2 ? 1 : 2;
    // Per hundred days of each sky, cumulative: 良, 稍重, 重; the rest 不良.
    static const int turf[3][3] = {{93, 99, 100}, {82, 96, 100}, {25, 65, 88}};
    static const int dirt[3][3] = {{80, 96, 100}, {62, 88, 97}, {12, 45, 75}};
    const int soak = rnd.Below(100); // one draw: both surfaces had the same rain
    const auto going = [soak](const int(&table)[3]) {
        int g = 1;
        while (g <= 3 && soak >= table[g - 1])
            ++g;
        return g;
    };
    day.Weather[0] = day.Weather[1] = weather;
    day.Turf[0] = going(turf[wet]);
    day.Dirt[0] = going(dirt[wet]);
    const int event = rnd.Below(100);
    const int at = 2 + rnd.Below(std::max(1, races - 1));
    int step = 0;
    if (wet == 2) {
        step = event < 45 ? 1 : 0;
    } else if (day.Dirt[0] > 1 || day.Turf[0] > 1) {
        step = event < 35 ? -1 : 0;
    } else if (event < 7) {
        step = 1;
        day.Weather[1] = 4;
    }
    day.Turf[1] = std::clamp(day.Turf[0] + step, 1, 4);
    day.Dirt[1] = std::clamp(day.Dirt[0] + step, 1, 4);
    day.Change = step != 0 ? at : 99;
    // A Banei course reads its going as the moisture of its sand, in tenths of a percent.
    day.Moisture[0] = 10 + 18 * (day.Dirt[0] - 1) + rnd.Below(15);
    day.Moisture[1] = std::max(5, day.Moisture[0] + 16 * step);
    return day;
}

// The race's weather and going: the course-day's, as it stands at the race.
void TGenerator::DayWeather(TRaceInfo& r)
{
    const TCourseDay day = CourseDayOf(r.Date, r.Course, r.Races);
    const int k = r.RaceNo >= day.Change ? 1 : 0;
    r.Weather = day.Weather[k];
    r.Going = r.Turf ? day.Turf[k] : day.Dirt[k];
    r.Moisture = r.Banei ? day.Moisture[k] : 0;
}
} // namespace Hoofgen
