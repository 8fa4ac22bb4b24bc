#include "HoofgenGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

// The calendar and programmes: the meetings of each day and the races they hold.

namespace Hoofgen {

int TGenerator::CentralCourse(const QDate& d, int c)
{
    static const int byMonth[12][3] = {{6, 8, 7}, {5, 8, 10}, {6, 9, 7},  {6, 9, 3}, {5, 8, 3}, {5, 9, 1},
                                       {3, 7, 2}, {4, 10, 1}, {4, 10, 1}, {6, 9, 4}, {5, 8, 3}, {6, 9, 7}};
    return byMonth[d.month() - 1][c];
}

int TGenerator::CentralNichiji(const QDate& d)
{
    return std::min(12, ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1));
}

// The racing schedule is published for the whole year at its start, so every feed
// of that year carries the same schedule, later days included.
void TGenerator::Schedules()
{
    for (int year = FStart.year(); year <= FBase.year(); ++year) {
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
            if (d.dayOfWeek() < 6) continue;
            for (int c = 0; c < 3; ++c) {
                TRaceInfo r;
                r.Date = d;
                r.Course = CentralCourse(d, c);
                r.Kaiji = (d.month() - 1) / 2 + 1;
                r.Nichiji = CentralNichiji(d);
                YSRecord(r);
            }
        }
        FJV.CloseAll();
    }
}

void TGenerator::CentralDay(const QDate& d)
{
    AssignCentralJockeys(d);
    for (int c = 0; c < 3; ++c) {
        for (int no = 1; no <= 12; ++no) {
            // Each race starts afresh: nothing of race 11 (grade, prize, title) passes on.
            TRaceInfo r;
            r.Central = true;
            r.Date = d;
            r.Course = CentralCourse(d, c);
            r.Kaiji = (d.month() - 1) / 2 + 1;
            r.Nichiji = CentralNichiji(d);
            r.RaceNo = no;
            Race(r);
        }
    }
}

void TGenerator::LocalDay(const QDate& d)
{
    int dayIndex = static_cast<int>(d.toJulianDay());
    int count = 3 + dayIndex % 2;
    for (int c = 0; c < count; ++c) {
        for (int no = 1; no <= 11; ++no) {
            TRaceInfo r;
            r.Central = false;
            r.Date = d;
            r.Course = LocalCourses[(dayIndex * 3 + c * 5) % LocalCourseCount];
            r.Kaiji = d.month();
            r.Nichiji = (d.day() - 1) % 6 + 1;
            r.RaceNo = no;
            Race(r);
        }
    }
}

// Banei racing on Saturdays and Sundays at Obihiro. Besides ordinary results its races carry the
// cases the statistics and race views must cope with: a scratched and a stopped
// runner (race 2), a dead heat for second (race 3) and a finished race without a
// payout record (race 6). Its horses and people's statistics stay apart from the
// other races', so nothing else in the feed changes.
void TGenerator::BaneiDay(const QDate& d)
{
    if (d.dayOfWeek() < 6) return;
    for (int no = 1; no <= 6; ++no) {
        TRaceInfo r;
        r.Central = false;
        r.Banei = true;
        r.Date = d;
        r.Course = BaneiCourse;
        r.Kaiji = d.month();
        r.Nichiji = ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1);
        r.RaceNo = no;
        Race(r);
    }
}

// G1 races are run on Sundays of their seasons (late winter, spring, early summer,
// autumn), one a day, at the courses that hold them.
bool TGenerator::G1Sunday(const QDate& d)
{
    if (d.dayOfWeek() != 7) return false;
    const int m = d.month(), day = d.day();
    return (m == 2 && day >= 18) || (m == 3 && day >= 22) || m == 4 || m == 5 || (m == 6 && day <= 7) || m == 10 ||
           m == 11 || m == 12;
}

// The grade of the main race (race 11) of a central course-day: the day's one G1 at a
// course that holds G1 races, otherwise now and then a G2, G3 or listed race.
char TGenerator::MainRaceGrade(const QDate& d, int course)
{
    const std::uint64_t jd = static_cast<std::uint64_t>(d.toJulianDay());
    if (G1Sunday(d)) {
        const int first = static_cast<int>(Mix(jd, 3) % 3);
        for (int k = 0; k < 3; ++k) {
            const int c = CentralCourse(d, (first + k) % 3);
            if (HoldsG1(c)) {
                if (c == course) return 'A';
                break;
            }
        }
    }
    const int u = static_cast<int>(Mix(jd, static_cast<std::uint64_t>(course), 11) % 100);
    if (d.dayOfWeek() == 7) return u < 10 ? 'B' : u < 30 ? 'C' : u < 50 ? 'L' : ' ';
    return u < 6 ? 'B' : u < 22 ? 'C' : u < 40 ? 'L' : ' ';
}

// Distance, classes, ages, weight rule, start time and prize of a race.
void TGenerator::SetUpRace(TRaceInfo& r, TRandom& rnd) const
{
    int minAge = 3, maxAge = r.Central ? 7 : 9;
    int minutes = 0;
    if (r.Central) {
        const bool spring = r.Date.month() <= 5, summer = r.Date.month() >= 6 && r.Date.month() <= 8;
        if (r.RaceNo == 11) r.Grade = MainRaceGrade(r.Date, r.Course);
        // G1 races are long turf races, the February one on dirt.
        r.Turf = r.Grade == 'A' ? r.Date.month() != 2 : rnd.Below(100) < 55;
        int count = 0;
        const int* list = DistancesOf(r.Course, r.Turf, count);
        if (r.Grade == 'A') {
            int from = 0;
            while (from + 1 < count && list[from] < 1600)
                ++from;
            r.Distance = list[from + rnd.Below(count - from)];
        } else {
            // The longest distances are for the main races, the maidens' end at 2000 m.
            int usual = r.RaceNo == 11 || count <= 3 ? count : count - 1;
            if (r.RaceNo <= 3)
                while (usual > 1 && list[usual - 1] > 2000)
                    --usual;
            r.Distance = list[rnd.Below(usual)];
        }
        const bool left = r.Course == 4 || r.Course == 5 || r.Course == 7;
        r.Track = r.Turf ? (left ? 11 : 17) : (left ? 23 : 24);
        if (r.RaceNo <= 3) {
            // Maiden races of one age: three-year-olds until the summer, then the
            // two-year-olds' (their newcomer races from June).
            const bool young = (summer && r.RaceNo == 1) || r.Date.month() >= 9;
            r.Condition = r.RaceNo == 1 && (young || r.Date.month() <= 3) ? "701" : "703";
            minAge = maxAge = young ? 2 : 3;
            r.WeightRule = '3';
        } else if (r.RaceNo == 11) {
            r.Condition = "999";
            r.WeightRule = r.Grade == 'A' ? '4' : Mix(r.Date.toJulianDay(), r.Course, 13) % 3 == 0 ? '1' : '2';
        } else {
            r.Condition = r.RaceNo <= 8 ? "005" : "010";
            r.WeightRule = '4';
            // In spring the three-year-olds race among themselves.
            if (spring && (r.RaceNo == 5 || r.RaceNo == 9)) {
                minAge = maxAge = 3;
                r.WeightRule = '3';
            }
        }
        // Until June the races of older horses are for four-year-olds and up.
        if (minAge != maxAge && spring) minAge = 4;
        minutes = 10 * 60 + 5 + (r.RaceNo - 1) * 30;
        static const std::int64_t prize[] = {70000, 55000, 77000, 100000, 180000};
        r.Prize1 = r.Condition == "701"   ? prize[0]
                   : r.Condition == "703" ? prize[1]
                   : r.Condition == "005" ? prize[2]
                   : r.Condition == "010" ? prize[3]
                                          : prize[4];
        if (r.Grade == 'A')
            r.Prize1 = 2000000;
        else if (r.Grade == 'B')
            r.Prize1 = 600000;
        else if (r.Grade == 'C')
            r.Prize1 = 400000;
        else if (r.Grade == 'L')
            r.Prize1 = 250000;
    } else if (r.Banei) {
        r.Turf = false;
        r.Distance = 200;
        r.Track = 24;
        r.Condition = "000";
        r.WeightRule = '1';
        minAge = 2;
        maxAge = 8;
        minutes = 14 * 60 + 40 + (r.RaceNo - 1) * 25;
        r.Prize1 = r.RaceNo == 6 ? 15000 : 3000;
    } else {
        int count = 0;
        const int* list = DistancesOf(r.Course, false, count);
        r.Turf = false;
        r.Distance = list[rnd.Below(count)];
        r.Track = 24;
        r.Condition = "000";
        r.WeightRule = '1';
        if (r.RaceNo == 1 && r.Date.month() >= 6) minAge = maxAge = 2;
        minutes = 14 * 60 + 30 + (r.RaceNo - 1) * 30;
        r.Prize1 = r.RaceNo == 11 ? 20000 : 5000;
    }
    r.StartTime = std::stoi(Clock(minutes));
    DayWeather(r);
    // A race for one age is for that age only; the others are open to older horses.
    r.MinAge = minAge;
    r.MaxAge = minAge == maxAge ? maxAge : 99;
    r.DrawMaxAge = maxAge;
}

void TGenerator::OverseasRace(const QDate& d)
{
    struct TVenue
    {
        const char* Code;
        const char* Title;
        int Distance;
        bool Turf;
    };
    static const TVenue venues[] = {{"C0", "香港カップ", 2000, true},
                                    {"C2", "ドバイシーマクラシック", 2410, true},
                                    {"A8", "凱旋門賞", 2400, true},
                                    {"A4", "ブリーダーズカップクラシック", 2000, false}};
    const TVenue& v = venues[d.month() % 4];
    const std::uint64_t seed = Mix(static_cast<std::uint64_t>(d.toJulianDay()), 99, 11);
    TRandom rnd(seed);
    const std::vector<TRunner> japanese = AbroadRunners(d);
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
    const std::string date = D8(d), stamp = RaceStamp(r);
    const std::string title = Names::Sjis(v.Title);

    // The race record of a race at home, then what a race abroad lacks: laps, prize
    // money in yen and the edition of a Japanese graded race.
    RARecord(r, run, n, order);
    FRec.Char(2, 'B');
    FRec.Put(32, title, 60);
    FRec.Put(572, title, 20);
    FRec.Put(592, title, 12);
    FRec.Num(611, 3, 0);
    for (int p = 0; p < 7 + 5 + 5 + 3; ++p)
        FRec.Num(713 + 8 * p, 8, 0);
    for (int i = 0; i < 25; ++i)
        FRec.Num(890 + 3 * i, 3, 0);
    FJV.Add("RACE", date, stamp, FRec);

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
        h.Frame = FrameOf(h.Number, n);
        h.Jockey = star.Jockey;
        Listed(h).Listed = true;
        h.Trainer = static_cast<int>(h.Seed % CHCount);
        h.Owner = static_cast<int>((h.Seed / 7) % BNCount);
        h.Breeder = static_cast<int>((h.Seed / 11) % BRCount);
        h.Carried = 570;
    }
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[i];
        if (h.BirthYear == 0) continue;
        SERecord(r, run, n, order, i);
        FRec.Char(2, 'B');
        // Not weighed, no betting at home, no prize in yen; corners not delivered.
        FRec.Num(324, 3, 0);
        FRec.Put(327, "    ");
        for (int c = 0; c < 4; ++c)
            FRec.Num(351 + 2 * c, 2, 0);
        FRec.Num(359, 4, 0);
        FRec.Num(363, 2, 0);
        FRec.Num(365, 16, 0);
        // A foreign partner has a name but no Japanese number.
        if (run[order[h.Order == 1 ? 1 : 0]].BirthYear == 0) FRec.Num(393, 10, 0);
        FJV.Add("RACE", date, stamp, FRec);
    }
    ++FRaces;
    FRunnerCount += static_cast<std::int64_t>(japanese.size());
}

} // namespace Hoofgen
