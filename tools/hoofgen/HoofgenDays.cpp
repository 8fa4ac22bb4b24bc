#include "HoofgenGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

// The generator's days: the meetings of each day run through the calendar's programme,
// and the races abroad.

namespace Hoofgen {

// The racing schedule is published for the whole year at its start, so every feed
// of that year carries the same schedule, later days included.
void TGenerator::Schedules()
{
    for (int year = FStart.year(); year <= FBase.year(); ++year) {
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
            if (d.dayOfWeek() < 6) continue;
            for (int c = 0; c < 3; ++c)
                FRaceRecords->YSRecord(TCalendar::CentralRace(d, c, 0));
        }
        FJV.CloseAll();
    }
}

void TGenerator::CentralDay(const QDate& d)
{
    FWorld->AssignCentralJockeys(d);
    for (int c = 0; c < 3; ++c) {
        for (int no = 1; no <= 12; ++no) {
            // Each race starts afresh: nothing of race 11 (grade, prize, title) passes on.
            TRaceInfo r = TCalendar::CentralRace(d, c, no);
            Race(r);
        }
    }
}

void TGenerator::LocalDay(const QDate& d)
{
    for (int course : TCalendar::LocalCoursesOn(d)) {
        const int races = TCalendar::CardRaces(d, course);
        for (int no = 1; no <= races; ++no) {
            TRaceInfo r;
            r.Central = false;
            r.Date = d;
            r.Course = course;
            r.Races = races;
            r.Kaiji = d.month();
            r.Nichiji = (d.day() - 1) % 6 + 1;
            r.RaceNo = no;
            Race(r);
        }
    }
}

// Banei racing on Saturdays and Sundays at Obihiro. Besides ordinary results its races carry the
// cases the statistics and race views must cope with: a scratched and a stopped
// runner (race 2) and a dead heat for second (race 3). Its horses and people's
// statistics stay apart from the other races', so nothing else in the feed changes.
void TGenerator::BaneiDay(const QDate& d)
{
    if (d.dayOfWeek() < 6) return;
    const int races = TCalendar::CardRaces(d, BaneiCourse);
    for (int no = 1; no <= races; ++no) {
        TRaceInfo r;
        r.Central = false;
        r.Banei = true;
        r.Date = d;
        r.Course = BaneiCourse;
        r.Races = races;
        r.Kaiji = d.month();
        r.Nichiji = ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1);
        r.RaceNo = no;
        Race(r);
    }
}

void TGenerator::SetUpRace(TRaceInfo& r, TRandom& rnd) const
{
    TCalendar::Programme(r, rnd);
    DayWeather(r);
}

void TGenerator::OverseasRace(const QDate& d)
{
    const TVenue* found = TCalendar::VenueOf(d.month());
    if (!found) return;
    const TVenue& v = *found;
    const std::uint64_t seed = Mix(static_cast<std::uint64_t>(d.toJulianDay()), 99, 11);
    TRandom rnd(seed);
    const std::vector<TRunner> japanese = FWorld->AbroadRunners(d);
    if (japanese.empty()) return;

    TRaceInfo r;
    r.Central = true;
    r.Date = d;
    r.RaceNo = 11;
    r.Distance = v.Distance;
    r.Turf = v.Turf;
    r.Track = v.Turf ? 17 : 24;
    r.Condition = "999";
    r.Grade = 'A';
    r.Finished = true;
    r.Key = D8(d) + v.Code + "0000" + "11";
    r.StartTime = 2340;
    r.Weather = 1 + rnd.Below(2);
    r.Going = 1 + rnd.Below(2);
    // The whole field, foreign horses included, for the places, times and margins.
    const int n = rnd.Range(10, 14);
    std::array<TRunner, 18> run{};
    for (int i = 0; i < n; ++i) {
        run[i].Number = i + 1;
        run[i].Score = rnd.Unit();
    }
    std::array<int, 18> order{};
    std::iota(order.begin(), order.begin() + n, 0);
    std::sort(order.begin(), order.begin() + n, [&](int a, int b) { return run[a].Score > run[b].Score; });
    const int winTime = static_cast<int>(std::lround(r.Distance / (r.Turf ? 16.6 : 16.2) * 10));
    for (int k = 0, t = winTime; k < n; ++k) {
        TRunner& h = run[order[k]];
        h.Order = h.Place = k + 1;
        if (k > 0) t += rnd.Below(k < 3 ? 4 : 7);
        h.Time = t;
        h.Last3F = (r.Turf ? 340 : 365) + rnd.Below(12) + (h.Time - winTime) / 3;
        h.Seed = Mix(seed, static_cast<std::uint64_t>(k), 7); // foreign horses: names only
    }
    // Run before the feed's first day, it counts in the careers only.
    const bool shown = d >= FStart;

    for (std::size_t j = 0; j < japanese.size(); ++j) {
        // The Japanese horse takes the place of a field member drawn for it.
        int slot = rnd.Below(n);
        while (run[slot].BirthYear != 0)
            slot = (slot + 1) % n;
        TRunner& h = run[slot];
        const TRunner& star = japanese[j];
        h.BirthYear = star.BirthYear;
        h.Serial = star.Serial;
        h.Seed = star.Seed;
        h.Local = false;
        h.Frame = TRaceModel::FrameOf(h.Number, n);
        h.Jockey = star.Jockey;
        if (shown) FWorld->Listed(h).Listed = true;
        // A win abroad counts as a G1 win at home of 20,000万円 (in hundreds of yen).
        FBook->AddAbroad(h, 2000000);
        h.Trainer = static_cast<int>(h.Seed % CHCount);
        h.Owner = static_cast<int>((h.Seed / 7) % BNCount);
        h.Breeder = static_cast<int>((h.Seed / 11) % BRCount);
        h.Carried = 570;
    }
    if (!shown) return;
    FRaceRecords->Overseas(r, run, n, order, Names::Sjis(v.Title));
    ++FRaces;
    FRunnerCount += static_cast<std::int64_t>(japanese.size());
}

} // namespace Hoofgen
