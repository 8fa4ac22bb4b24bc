#include "HoofgenFeed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include <QDate>

#include "HoofgenRecord.h"

namespace fs = std::filesystem;

namespace {

constexpr int CentralPool = 2500; // horses per birth year
constexpr int LocalPool = 4000;
// Banei horses: a pool of their own, numbered after the local pool's horses.
constexpr int BaneiPool = 300;
constexpr int BaneiSerial0 = 10000;
constexpr int BaneiCourse = 83;
constexpr int Stallions[5] = {120, 300, 150, 110, 130}; // breeding horses per generation
constexpr int Mares[5] = {6000, 1500, 600, 300, 150};
// The heavy horses that breed the Banei horses: a pool of their own (numbered from
// BaneiBreed0 within each generation), so that no Banei horse shares a parent with a
// flat horse. Each generation holds at least BreedSpan horses of each sex.
constexpr int BaneiBreed0 = 5000000;
constexpr int BaneiStallions[5] = {40, 62, 84, 106, 128};
constexpr int BaneiMares[5] = {400, 124, 84, 106, 128};
// Birth years of the breeding horses: generation L spans BreedSpan(L) years up to
// BreedTop(L) years before the base year, wide enough that every foal of the generation
// below finds parents born 3 to 25 years before it.
constexpr int BreedSpan(int layer)
{
    return 40 + 22 * layer;
}
constexpr int BreedTop(int layer)
{
    return 5 + 3 * layer;
}
constexpr int KSCount = 140, CHCount = 200, BNCount = 1500, BRCount = 800;
constexpr int NKCount = 300, NCCount = 400, NNCount = 3000, NBCount = 800;
// After the active people of each master: the ばんえい jockeys and trainers (local
// masters), then people whose licence was withdrawn before the feed begins.
constexpr int BaneiJockeys = 16, BaneiTrainers = 12, Withdrawn = 6;
constexpr int LocalCourses[] = {30, 35, 36, 42, 43, 44, 45, 46, 47, 48, 50, 51, 54, 55};
// Position of a local course in the local year blocks of NK and NC.
int LocalCourseSlot(int course)
{
    switch (course) {
    case 30:
        return 0;
    case 35:
        return 5;
    case 36:
        return 6;
    case 42:
        return 12;
    case 43:
        return 13;
    case 44:
        return 14;
    case 45:
        return 15;
    case 46:
        return 16;
    case 47:
        return 17;
    case 48:
        return 18;
    case 50:
        return 20;
    case 51:
        return 21;
    case 54:
        return 24;
    case 83:
        return 3;
    default:
        return 25;
    }
}

std::string D8(const QDate& d)
{
    return d.toString("yyyyMMdd").toStdString();
}

std::string Fmt(const char* f, long long a, long long b = 0, long long c = 0, long long d = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), f, a, b, c, d);
    return buf;
}

// Counts of one person or horse: places 1 to 5 and unplaced.
struct TCounts
{
    std::array<std::int32_t, 6> C{};
    void Add(int place) { ++C[std::clamp(place, 1, 6) - 1]; }
};

struct TStatBlock
{
    TCounts All;
    std::array<TCounts, 33> Course;
    std::array<TCounts, 6> Band;
    std::int64_t Prize = 0;
    TCounts Banei; // owners and breeders: their Banei results
    std::int64_t BaneiPrize = 0;
};

// Current year, previous year and career of a person.
struct TPersonStats
{
    TStatBlock Block[3];
};

struct THorseStats
{
    TCounts All;
    std::int64_t Prize = 0;
    bool Listed = false;
    std::int64_t LastRun = 0; // Julian day of its last run at home
};

struct TRunner
{
    bool Local = false;
    bool Banei = false;
    int BirthYear = 0, Serial = 0;
    std::uint64_t Seed = 0;
    int Number = 0, Frame = 0;
    double Score = 0, Belief = 0, P = 0;
    int Order = 0;    // finishing position as drawn
    int Place = 0;    // confirmed place: shared in a dead heat, 0 when the runner did not finish
    int Abnormal = 0; // 1 scratched, 2 excluded at the start, 3 excluded from the race, 4 stopped
    bool Tie = false; // dead heat with the runner ahead
    int Time = 0;     // tenths of a second
    int Last3F = 0;   // tenths
    int Corner[4] = {};
    int WinOdds = 0, WinPop = 0;
    int Jockey = 0, Trainer = 0, Owner = 0, Breeder = 0;
    int Weight = 0, WeightDiff = 0, Carried = 0;
};

struct TRaceInfo
{
    bool Central = true;
    bool Banei = false;
    QDate Date;
    int Course = 0, Kaiji = 1, Nichiji = 1, RaceNo = 1;
    int Distance = 1600, Track = 17;
    bool Turf = true;
    std::string Condition = "005";
    char Grade = ' ';
    bool Finished = false;
    bool Cancelled = false;
    int MinAge = 3, MaxAge = 99; // the ages the race is open to
    std::string Key;             // 16 characters of the record: year, month-day, course, kaiji, nichiji, race
    int StartTime = 1000;
    int Weather = 1, Going = 1;
    std::int64_t Prize1 = 0;
};

// Banei horses are numbered from "2100000000" upward, apart from the birth-year numbers
// of the other horses: "21", the birth year and the horse's place in its year's pool.
std::string Ketto(bool local, int birthYear, int serial)
{
    if (local && serial >= BaneiSerial0) return Fmt("21%04lld%04lld", birthYear, serial - BaneiSerial0);
    return Fmt("%04lld%lld%05lld", birthYear, local ? 3 : 1, serial);
}

std::string Breeding(int layer, bool stallion, int index)
{
    return Fmt("1%lld%lld%07lld", layer, stallion ? 1 : 2, index);
}

class TGenerator
{
public:
    TGenerator(const TGenOptions& o, const std::string& root)
        : FRoot(root), FJV(root + "/JV", TFeedService::JV), FNV(root + "/NV", TFeedService::NV)
    {
        FBase = QDate::fromString(QString::fromStdString(o.Base), "yyyyMMdd");
        FStart = o.Days > 0 ? FBase.addDays(-o.Days) : o.Years > 0 ? FBase.addYears(-o.Years) : FBase.addDays(-56);
        FEnd = FBase.addDays(3);
        FBaseYear = FBase.year();
        FFirstBirth = FStart.year() - 9;
        int years = FBaseYear - FFirstBirth + 1;
        FCentral.resize(static_cast<std::size_t>(years) * CentralPool);
        FLocal.resize(static_cast<std::size_t>(years) * LocalPool);
        FBanei.resize(static_cast<std::size_t>(years) * BaneiPool);
        FKS.resize(KSCount + Withdrawn);
        FCH.resize(CHCount + Withdrawn);
        FBN.resize(BNCount);
        FBR.resize(BRCount);
        FNK.resize(NKCount + BaneiJockeys + Withdrawn);
        FNC.resize(NCCount + BaneiTrainers + Withdrawn);
        FNN.resize(NNCount);
        FNB.resize(NBCount);
        FMake = D8(FBase.addDays(-1));
        FJV.SetNow(Now(true));
        FNV.SetNow(Now(false));
    }

    // The first file of stored data stamped after the feed's time, when one was added.
    std::string LateStamp() const { return !FJV.LateStamp().empty() ? FJV.LateStamp() : FNV.LateStamp(); }

    bool Run(TGenResult& result)
    {
        Schedules();
        for (QDate d = FStart; d <= FEnd; d = d.addDays(1)) {
            if (d.dayOfWeek() >= 6) CentralDay(d);
            LocalDay(d);
            BaneiDay(d);
            if (IsOverseasDay(d)) OverseasRace(d);
            FJV.CloseAll();
            FNV.CloseAll();
        }
        AbilityTests();
        HillTraining();
        Masters();
        BaneiHorses();
        Pedigrees();
        CodeChanges();
        FJV.CloseAll();
        FNV.CloseAll();
        WriteVideoList();
        if (!WriteKijunTimes()) return false;
        result.Races = FRaces;
        result.Runners = FRunnerCount;
        result.Bytes = FJV.Bytes() + FNV.Bytes();
        return !FJV.Failed() && !FNV.Failed();
    }

private:
    // ---- days -------------------------------------------------------------------
    static int CentralCourse(const QDate& d, int c)
    {
        static const int byMonth[12][3] = {{6, 8, 7}, {5, 8, 10}, {6, 9, 7},  {6, 9, 3}, {5, 8, 3}, {5, 9, 1},
                                           {3, 7, 2}, {4, 10, 1}, {4, 10, 1}, {6, 9, 4}, {5, 8, 3}, {6, 9, 7}};
        return byMonth[d.month() - 1][c];
    }
    static int CentralNichiji(const QDate& d)
    {
        return std::min(12, ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1));
    }

    // The racing schedule is published for the whole year at its start, so every feed
    // of that year carries the same schedule, later days included.
    void Schedules()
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

    void CentralDay(const QDate& d)
    {
        for (int c = 0; c < 3; ++c) {
            TRaceInfo r;
            r.Central = true;
            r.Date = d;
            r.Course = CentralCourse(d, c);
            r.Kaiji = (d.month() - 1) / 2 + 1;
            r.Nichiji = CentralNichiji(d);
            for (int no = 1; no <= 12; ++no) {
                r.RaceNo = no;
                Race(r);
            }
        }
    }

    void LocalDay(const QDate& d)
    {
        int dayIndex = static_cast<int>(d.toJulianDay());
        int count = 3 + dayIndex % 2;
        constexpr int n = static_cast<int>(std::size(LocalCourses));
        for (int c = 0; c < count; ++c) {
            TRaceInfo r;
            r.Central = false;
            r.Date = d;
            r.Course = LocalCourses[(dayIndex * 3 + c * 5) % n];
            r.Kaiji = d.month();
            r.Nichiji = (d.day() - 1) % 6 + 1;
            for (int no = 1; no <= 11; ++no) {
                r.RaceNo = no;
                Race(r);
            }
        }
    }

    // Banei racing on Sundays at Obihiro. Besides ordinary results its races carry the
    // cases the statistics and race views must cope with: a scratched and a stopped
    // runner (race 2), a dead heat for second (race 3) and a finished race without a
    // payout record (race 6). Its horses and people's statistics stay apart from the
    // other races', so nothing else in the feed changes.
    void BaneiDay(const QDate& d)
    {
        if (d.dayOfWeek() != 7) return;
        TRaceInfo r;
        r.Central = false;
        r.Banei = true;
        r.Date = d;
        r.Course = BaneiCourse;
        r.Kaiji = d.month();
        r.Nichiji = (d.day() - 1) / 7 + 1;
        for (int no = 1; no <= 6; ++no) {
            r.RaceNo = no;
            Race(r);
        }
    }

    // What happened in a run race besides the finish: runners scratched, excluded or
    // stopped, a dead heat, or the race called off. The cases take the last finishers and
    // neighbouring places, so the places and times of the others stay as drawn. Banei
    // races have fixed cases: a scratched and a stopped runner in race 2, a dead heat for
    // second in race 3.
    void Incidents(TRaceInfo& r, std::uint64_t seed, std::array<TRunner, 18>& run, int n,
                   const std::array<int, 18>& order) const
    {
        for (int k = 0; k < n; ++k)
            run[order[k]].Place = k + 1;
        int tie = 0; // the place index that ties with the one ahead
        int abnormal[2] = {0, 0};
        if (r.Banei) {
            if (r.RaceNo == 2) abnormal[0] = 1, abnormal[1] = 4;
            if (r.RaceNo == 3) tie = 2;
        } else {
            const int incident = static_cast<int>(Mix(seed, 701) % 100);
            if (r.Central && incident == 0 && r.RaceNo != 11) {
                r.Cancelled = true;
                r.Finished = false;
                return;
            }
            abnormal[0] = incident < 10 ? 1 : incident < 14 ? 2 : incident < 16 ? 3 : incident < 19 ? 4 : 0;
            const int heat = static_cast<int>(Mix(seed, 702) % 100);
            tie = heat < 1 ? 1 : heat < 3 ? 2 : heat < 6 ? 3 : 0;
        }
        if (tie > 0) {
            TRunner& h = run[order[tie]];
            const TRunner& ahead = run[order[tie - 1]];
            h.Time = ahead.Time;
            h.Place = ahead.Place;
            h.Tie = true;
        }
        for (int j = 0; j < 2; ++j)
            if (abnormal[j] != 0) {
                TRunner& h = run[order[n - 1 - j]];
                h.Abnormal = abnormal[j];
                h.Place = 0;
            }
    }

    static bool NotStarted(const TRunner& h) { return h.Abnormal >= 1 && h.Abnormal <= 3; }
    static int Starters(const std::array<TRunner, 18>& run, int n)
    {
        int count = 0;
        for (int i = 0; i < n; ++i)
            count += NotStarted(run[i]) ? 0 : 1;
        return count;
    }

    // ---- one race ---------------------------------------------------------------
    void Race(TRaceInfo& r)
    {
        const std::uint64_t seed = Mix(static_cast<std::uint64_t>(r.Date.toJulianDay()), r.Course, r.RaceNo);
        TRandom rnd(seed);
        const std::string date = D8(r.Date);
        r.Key = date + Fmt("%02lld%02lld%02lld%02lld", r.Course, r.Kaiji, r.Nichiji, r.RaceNo);
        r.Finished = r.Date < FBase || (r.Date == FBase && r.RaceNo <= (r.Central ? 6 : 5));
        r.Cancelled = false;
        const int n = r.Central ? rnd.Range(10, 16) + (rnd.Below(3) == 0 ? 2 : 0) : rnd.Range(8, 12);
        const int year = r.Date.year();
        int minAge = 3, maxAge = r.Central ? 7 : 9;
        if (r.Central) {
            static const int turf[] = {1200, 1400, 1600, 1800, 2000, 2200, 2400, 2500, 3000};
            static const int dirt[] = {1000, 1150, 1200, 1400, 1600, 1700, 1800, 1900, 2100};
            r.Turf = rnd.Below(100) < 55;
            r.Distance = r.Turf ? turf[rnd.Below(r.RaceNo == 11 ? 9 : 6)] : dirt[rnd.Below(9)];
            r.Track = r.Turf ? (r.Course == 5 || r.Course == 7 || r.Course == 4 ? 11 : 17)
                             : (r.Course == 5 || r.Course == 7 || r.Course == 4 ? 23 : 24);
            if (r.RaceNo <= 3) {
                bool young = r.Date.month() >= 6;
                r.Condition = young && r.RaceNo == 1 ? "701" : "703";
                minAge = maxAge = young ? 2 : 3;
            } else if (r.RaceNo == 11) {
                r.Condition = "999";
                int g = rnd.Below(100);
                r.Grade = r.Date.dayOfWeek() == 7 ? (g < 5    ? 'A'
                                                     : g < 15 ? 'B'
                                                     : g < 40 ? 'C'
                                                     : g < 60 ? 'L'
                                                              : ' ')
                                                  : ' ';
            } else {
                r.Condition = r.RaceNo <= 8 ? "005" : "010";
            }
            r.StartTime = 1005 + (r.RaceNo - 1) * 30;
            r.StartTime = (r.StartTime / 100 + (r.StartTime % 100) / 60) * 100 + (r.StartTime % 100) % 60;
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
        } else if (r.Banei) {
            r.Turf = false;
            r.Distance = 200;
            r.Track = 24;
            r.Condition = "000";
            minAge = 2;
            maxAge = 8;
            int minutes = 14 * 60 + 40 + (r.RaceNo - 1) * 25;
            r.StartTime = (minutes / 60) * 100 + minutes % 60;
            r.Prize1 = r.RaceNo == 6 ? 15000 : 3000;
        } else {
            static const int dirt[] = {800, 1000, 1200, 1400, 1500, 1600, 1700, 1800, 2000};
            r.Turf = false;
            r.Distance = dirt[rnd.Below(9)];
            r.Track = 24;
            r.Condition = "000";
            if (r.RaceNo == 1 && r.Date.month() >= 6) minAge = maxAge = 2;
            int minutes = 14 * 60 + 30 + (r.RaceNo - 1) * 30;
            r.StartTime = (minutes / 60) * 100 + minutes % 60;
            r.Prize1 = r.RaceNo == 11 ? 20000 : 5000;
        }
        r.Weather = 1 + rnd.Below(3);
        r.Going = 1 + rnd.Below(4);
        // A race for one age is for that age only; the others are open to older horses.
        r.MinAge = minAge;
        r.MaxAge = minAge == maxAge ? maxAge : 99;

        // The field: distinct horses of the right ages.
        std::array<TRunner, 18> run{};
        const int pool = r.Central ? CentralPool : r.Banei ? BaneiPool : LocalPool;
        for (int i = 0; i < n; ++i) {
            TRunner& h = run[i];
            for (;;) {
                h.BirthYear = year - rnd.Range(minAge, maxAge);
                h.Serial = rnd.Below(pool) + (r.Banei ? BaneiSerial0 : 0);
                bool dup = false;
                for (int k = 0; k < i; ++k)
                    dup = dup || (run[k].BirthYear == h.BirthYear && run[k].Serial == h.Serial);
                if (!dup) break;
            }
            h.Local = !r.Central;
            h.Banei = r.Banei;
            h.Seed = Mix(h.Local ? 3 : 1, h.BirthYear, h.Serial);
            h.Number = i + 1;
            h.Frame = FrameOf(h.Number, n);
            h.Jockey = r.Banei ? NKCount + static_cast<int>(Mix(seed, i, 5) % BaneiJockeys)
                               : static_cast<int>(Mix(seed, i, 5) % (r.Central ? KSCount : NKCount));
            h.Trainer = TrainerOf(h.Local, r.Banei, h.Seed);
            h.Owner = static_cast<int>((h.Seed / 7) % (r.Central ? BNCount : NNCount));
            h.Breeder = static_cast<int>((h.Seed / 11) % (r.Central ? BRCount : NBCount));
            double ability = 40 + static_cast<double>(h.Seed % 600) / 10.0 + (year - h.BirthYear) * 1.5;
            h.Belief = ability + (rnd.Unit() - 0.5) * 12;
            h.Score = ability + (rnd.Unit() - 0.5) * 30;
            h.Weight = 440 + static_cast<int>(h.Seed / 13 % 90) + rnd.Range(-4, 4) + (r.Banei ? 560 : 0);
            h.WeightDiff = rnd.Range(-8, 8);
            h.Carried = r.Central ? 540 + rnd.Below(5) * 10 : 530 + rnd.Below(4) * 10;
        }
        // Market belief: the chance of each horse to win.
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (run[i].P = std::exp(run[i].Belief / 7.0));
        for (int i = 0; i < n; ++i)
            run[i].P /= sum;
        for (int i = 0; i < n; ++i)
            run[i].WinOdds = std::clamp(static_cast<int>(std::lround(8.0 / run[i].P)), 11, 9999);
        // Popularity by the odds of the whole field, once every runner has its odds.
        for (int i = 0; i < n; ++i) {
            run[i].WinPop = 1;
            for (int k = 0; k < n; ++k)
                if (run[k].WinOdds < run[i].WinOdds || (run[k].WinOdds == run[i].WinOdds && k < i)) ++run[i].WinPop;
        }
        // The finish: order by score, times from the distance.
        std::array<int, 18> order{};
        std::iota(order.begin(), order.begin() + n, 0);
        std::sort(order.begin(), order.begin() + n, [&](int a, int b) { return run[a].Score > run[b].Score; });
        double speed = r.Central ? (r.Turf ? 16.7 : 16.0) : 15.4;
        speed -= (r.Distance - 1600) / 8000.0 + (r.Going - 1) * 0.12;
        int winTime = static_cast<int>(std::lround(r.Distance / speed * 10));
        // Banei horses pull their sledges over the 200 m with its two slopes in two minutes
        // or so, faster on a wet course; the gaps are seconds.
        if (r.Banei) winTime = 1050 + (4 - r.Going) * 120 + rnd.Below(300);
        int t = winTime;
        int baseL3 = r.Central ? (r.Turf ? 345 : 372) : 390;
        for (int k = 0; k < n; ++k) {
            TRunner& h = run[order[k]];
            h.Order = k + 1;
            if (k > 0) t += r.Banei ? rnd.Below(k < 3 ? 40 : 90) : rnd.Below(k < 3 ? 4 : 7);
            h.Time = t;
            // Banei races have no furlong times and no corners.
            h.Last3F = r.Banei ? 0 : baseL3 + rnd.Below(12) + (h.Time - winTime) / 3;
            int style = static_cast<int>(h.Seed / 17 % 4);
            for (int c = 0; c < 4; ++c)
                h.Corner[c] = r.Banei ? 0 : style * 4 + rnd.Below(6) + (c == 3 ? k : 0);
        }
        if (r.Finished) Incidents(r, seed, run, n, order);
        if (!r.Cancelled) AddKijunTime(r, seed, winTime);
        for (int c = 0; c < 4 && !r.Banei; ++c) {
            // A runner that did not start passes no corner, a stopped one not the last two.
            auto passes = [&](const TRunner& h) { return !NotStarted(h) && !(h.Abnormal == 4 && c >= 2); };
            std::array<int, 18> byCorner{};
            std::iota(byCorner.begin(), byCorner.begin() + n, 0);
            std::stable_sort(byCorner.begin(), byCorner.begin() + n, [&](int a, int b) {
                return std::make_pair(!passes(run[a]), run[a].Corner[c]) <
                       std::make_pair(!passes(run[b]), run[b].Corner[c]);
            });
            for (int k = 0; k < n; ++k)
                run[byCorner[k]].Corner[c] = passes(run[byCorner[k]]) ? k + 1 : 0;
        }

        ++FRaces;
        FRunnerCount += n;
        TFeedWriter& w = r.Central ? FJV : FNV;
        const std::string stamp = RaceStamp(r);
        // Final odds of the last two weeks, so that feeds of a week each, taken one after
        // the other, hold the same odds as one feed of their two weeks.
        const bool recent = r.Date >= FBase.addDays(-14) && r.Date <= FBase.addDays(1);
        const bool sokuhoDay =
            r.Date >= FBase.addDays(-1) && r.Date <= FBase.addDays(r.Central ? 2 : 3) && !BeforeDraw(r);

        RARecord(r, run, n, order);
        w.Add("RACE", date, stamp, FRec);
        if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
        if (r.Date == FBase && r.Finished) w.Add("RT/0B12/" + date, date, stamp, FRec);
        for (int i = 0; i < n; ++i) {
            SERecord(r, run, n, order, i);
            w.Add("RACE", date, stamp, FRec);
            if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
            if (r.Date == FBase && r.Finished) w.Add("RT/0B12/" + date, date, stamp, FRec);
            THorseStats& listed = Listed(run[i]);
            listed.Listed = true;
            listed.LastRun = r.Date.toJulianDay();
        }
        if (r.Finished && !(r.Banei && r.RaceNo == 6)) {
            HRRecord(r, run, n);
            w.Add("RACE", date, stamp, FRec);
            if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
            if (r.Date == FBase) w.Add("RT/0B12/" + date, date, stamp, FRec);
            if (r.Date >= FBase.addDays(-2)) {
                VoteRecord(r, run, n, "H1");
                w.Add("RACE", date, stamp, FRec);
                VoteRecord(r, run, n, "H6");
                w.Add("RACE", date, stamp, FRec);
            }
            if (r.Date < FBase) Accumulate(r, run, n);
        }
        if (recent && !r.Cancelled) {
            // Final odds of recent races go with the stored data; the odds of the base day
            // and later days come realtime.
            std::string folder = r.Date < FBase ? std::string("RACE") : "RT/0B30/" + RaceKey12(r);
            for (int kind = 1; kind <= 6; ++kind) {
                OddsRecord(r, run, n, kind);
                w.Add(folder, date, stamp, FRec);
            }
        }
        if (r.Central && r.Finished && r.Date >= FBase.addDays(-30)) FVideo.push_back(RaceKey12(r));
        if (r.Central && sokuhoDay) MiningRecords(r, run, n);
        if (r.Date == FBase) Realtime(r, run, n);
        if (r.Central && r.Date > FBase && r.RaceNo == 1 + static_cast<int>(seed % 12)) {
            JGRecord(r, run[0]);
            w.Add("RACE", date, stamp, FRec);
        }
        if (r.Central && r.RaceNo == 11 && r.Date >= FBase.addDays(-7)) {
            TKRecord(r, run, n);
            QDate sat = r.Date.addDays(6 - r.Date.dayOfWeek());
            w.Add("TOKU", D8(sat), D8(r.Date.addDays(-3)) + "120000", FRec);
        }
        if (r.Central && r.RaceNo == 11 && r.Date.dayOfWeek() == 7 && r.Course == 5) {
            WFRecord(r);
            w.Add("RACE", date, stamp, FRec);
        }
        if (r.Central && r.RaceNo == 11) NoteRecord(r, run[order[0]]);
        if (r.Central && r.RaceNo == 11 && r.Finished) NoteStar(run[order[0]]);
    }

    // ---- overseas races ---------------------------------------------------------
    // Central horses abroad: on the fourth Sunday of every month before the base date one
    // race of a foreign racecourse, delivered as the central service delivers overseas
    // races: RA and SE of data kubun "B" under a course code of letters, the runner
    // records of the Japanese horses only, no odds, payouts or prize. The runners are
    // recent winners of main races that have not run at home in the week before (they
    // travel); their domestic statistics stay as they are.
    bool IsOverseasDay(const QDate& d) const
    {
        return d.dayOfWeek() == 7 && d.day() >= 22 && d.day() <= 28 && d < FBase;
    }

    static std::int64_t HorseId(const TRunner& h) { return h.BirthYear * 100000LL + h.Serial; }

    void NoteStar(const TRunner& winner)
    {
        if (FStars.size() == 48) FStars.erase(FStars.begin());
        FStars.push_back(winner);
    }

    void OverseasRace(const QDate& d)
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
        // Up to two Japanese horses of three and more years.
        std::vector<TRunner> japanese;
        for (std::size_t k = FStars.size(); k-- > 0 && japanese.size() < 2;) {
            const TRunner& s = FStars[k];
            const bool ranHome = Listed(s).LastRun > d.toJulianDay() - 7;
            const bool twice = !japanese.empty() && HorseId(japanese[0]) == HorseId(s);
            if (!ranHome && !twice && d.year() - s.BirthYear >= 3 && rnd.Below(3) != 0) japanese.push_back(s);
        }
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
            h.Jockey = static_cast<int>(Mix(seed, slot, 5) % KSCount);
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

    static int FrameOf(int number, int n)
    {
        if (n <= 8) return number;
        int base = n / 8, extra = n % 8;
        // The last frames take one horse more.
        int firstBig = 8 - extra, counted = 0;
        for (int f = 1; f <= 8; ++f) {
            counted += base + (f > firstBig ? 1 : 0);
            if (number <= counted) return f;
        }
        return 8;
    }

    // The feed is taken on the base day after the central races 1 to 6 and the local
    // races 1 to 5 were run; nothing of stored data is stamped later, so the next feed's
    // new files all lie after the from-time an import of this one leaves.
    std::string Now(bool central) const { return D8(FBase) + (central ? "130000" : "170000"); }

    // Races are delivered in stages: the runners' names three days ahead (before the
    // draw), the drawn field the morning before, the results in the evening of the day
    // (the base day's so far at the feed's time).
    bool BeforeDraw(const TRaceInfo& r) const { return r.Date > FBase.addDays(1); }
    std::string RaceStamp(const TRaceInfo& r) const
    {
        if (r.Date < FBase) return D8(r.Date) + (r.Central ? "180000" : "210000");
        if (r.Date == FBase) return Now(r.Central);
        if (!BeforeDraw(r)) return D8(r.Date.addDays(-1)) + "110000";
        return D8(r.Date.addDays(-3)) + "120000";
    }

    static std::string RaceKey12(const TRaceInfo& r) { return D8(r.Date) + Fmt("%02lld%02lld", r.Course, r.RaceNo); }

    std::string MakeDate(const TRaceInfo& r) const { return RaceStamp(r).substr(0, 8); }

    THorseStats& Listed(const TRunner& h)
    {
        if (h.Banei)
            return FBanei[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * BaneiPool +
                          static_cast<std::size_t>(h.Serial - BaneiSerial0)];
        std::size_t slot = static_cast<std::size_t>(h.BirthYear - FFirstBirth) * (h.Local ? LocalPool : CentralPool) +
                           static_cast<std::size_t>(h.Serial);
        return h.Local ? FLocal[slot] : FCentral[slot];
    }

    // ---- race records -----------------------------------------------------------
    char EntryKubun(const TRaceInfo& r) const
    {
        return r.Cancelled ? '9' : r.Finished ? '7' : BeforeDraw(r) ? '1' : '2';
    }

    void RaceHead(const TRaceInfo& r, const char* kind, char kubun)
    {
        FRec.Begin(kind, kubun, MakeDate(r));
        FRec.Put(11, r.Key);
    }

    void RARecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order)
    {
        RaceHead(r, "RA", EntryKubun(r));
        FRec.Num(27, 1, r.Date.dayOfWeek() == 7 ? 1 : r.Date.dayOfWeek() == 6 ? 2 : 0);
        std::string course = Names::CourseName(r.Course);
        if (r.RaceNo >= 9) {
            std::string title = course + Names::Sjis(r.RaceNo == 11 ? "ステークス" : "特別");
            FRec.Put(32, title, 60);
            FRec.Put(572, title, 20);
            FRec.Put(592, title, 12);
        }
        FRec.Num(611, 3, r.Grade != ' ' ? 1 + static_cast<int>(r.Date.year() % 50) : 0);
        FRec.Char(614, r.Grade);
        FRec.Put(616, RaceType(r));
        FRec.Put(618, "000");
        FRec.Char(621, r.Central ? (r.RaceNo == 11 ? '3' : '4') : '1');
        // The central service gives the class of each age the race is open to (2, 3, 4,
        // 5 and up) and of the youngest; the local services name theirs in the text.
        for (int g = 0; g < 4; ++g) {
            const int age = 2 + g;
            const bool open = age >= r.MinAge && age <= r.MaxAge;
            FRec.Put(622 + 3 * g, r.Central && open ? r.Condition : "000");
        }
        FRec.Put(634, r.Condition);
        FRec.Put(637,
                 r.Central ? Names::Sjis(r.Condition == "701"   ? "新馬"
                                         : r.Condition == "703" ? "未勝利"
                                         : r.Condition == "005" ? "１勝クラス"
                                         : r.Condition == "010" ? "２勝クラス"
                                         : r.Condition == "999" ? "オープン"
                                                                : "一般")
                           : LocalConditionName(r),
                 60);
        FRec.Num(697, 4, r.Distance);
        FRec.Num(701, 4, 0);
        FRec.Num(705, 2, r.Track);
        FRec.Num(707, 2, 0);
        FRec.Put(709, "  ");
        static const int share[5] = {100, 40, 25, 15, 10};
        for (int p = 0; p < 7; ++p)
            FRec.Num(713 + 8 * p, 8, p < 5 ? r.Prize1 * share[p] / 100 : 0);
        for (int p = 0; p < 5 + 5 + 3; ++p)
            FRec.Num(769 + 8 * p, 8, 0);
        FRec.Num(873, 4, r.StartTime);
        FRec.Num(877, 4, 0);
        FRec.Num(881, 2, n);
        int stopped = 0;
        for (int i = 0; i < n; ++i)
            stopped += run[i].Abnormal == 4 ? 1 : 0;
        FRec.Num(883, 2, r.Finished ? Starters(run, n) : 0);
        FRec.Num(885, 2, r.Finished ? Starters(run, n) - stopped : 0);
        FRec.Num(887, 1, r.Weather);
        FRec.Num(888, 1, r.Turf ? r.Going : 0);
        FRec.Num(889, 1, r.Turf ? 0 : r.Going);
        if (!r.Finished) {
            for (int i = 0; i < 25; ++i)
                FRec.Num(890 + 3 * i, 3, 0);
            return;
        }
        // Laps of 200 m (the first one shorter when the distance asks for it) adding up to
        // the winner's time; none in Banei races.
        int laps = r.Banei ? 0 : (r.Distance + 199) / 200, winTime = run[order[0]].Time, used = 0;
        for (int i = 0; i < 25; ++i) {
            int lap = 0;
            if (i < laps) {
                int length = i == 0 ? r.Distance - 200 * (laps - 1) : 200;
                lap = i == laps - 1 ? winTime - used
                                    : static_cast<int>(std::lround(winTime * length / double(r.Distance))) +
                                          ((i * 7 + r.RaceNo) % 5) - 2;
                used += lap;
            }
            FRec.Num(890 + 3 * i, 3, lap);
        }
        int corners = r.Banei ? 0 : r.Distance <= 1400 ? 2 : 4;
        for (int s = 0; s < corners; ++s) {
            int corner = 4 - corners + s;
            std::size_t at = 981 + 72 * s;
            FRec.Num(at, 1, corner + 1);
            FRec.Num(at + 1, 1, 0);
            std::string text;
            for (int pos = 1; pos <= n; ++pos)
                for (int i = 0; i < n; ++i)
                    if (run[i].Corner[corner] == pos) text += (text.empty() ? "" : ",") + std::to_string(run[i].Number);
            FRec.Put(at + 2, text, 70);
        }
    }

    // The race type code by the ages the race is open to; Banei races are of none of the
    // breeds the code book names.
    static std::string RaceType(const TRaceInfo& r)
    {
        if (r.Banei) return "00";
        if (r.MinAge == r.MaxAge) return r.MinAge == 2 ? "11" : r.MinAge == 3 ? "12" : "43";
        return r.MinAge <= 3 ? "13" : "14";
    }

    // The local services name their classes themselves: the breed, the class by the
    // horses' earnings, and the group of a class run in several races.
    static std::string LocalConditionName(const TRaceInfo& r)
    {
        static const char* const flat[] = {"Ｃ３", "Ｃ３", "Ｃ２", "Ｃ２", "Ｃ１", "Ｃ１",
                                           "Ｂ３", "Ｂ２", "Ｂ１", "Ａ２", "Ａ１"};
        static const char* const banei[] = {"Ｃ２", "Ｃ１", "Ｂ４", "Ｂ２", "Ｂ１", "Ａ１"};
        static const char* const groups[] = {"", "　一組", "　二組", "　三組"};
        const int no = std::clamp(r.RaceNo, 1, 11);
        if (r.Banei) return Names::Sjis(std::string("重種系") + banei[std::min(no, 6) - 1]);
        if (no == 1 && r.Date.month() >= 6) return Names::Sjis("サラ系２歳");
        const char* group = no <= 6 ? groups[(r.Date.day() + no + r.Course) % 4] : "";
        return Names::Sjis(std::string("サラ系") + flat[no - 1] + group);
    }

    static std::string Margin(int gap)
    {
        static const char* const codes[] = {"H  ", " 12", "1  ", "112", "2  ", "212", "3  ", "312", "4  ", "4  ",
                                            "5  ", "5  ", "6  ", "6  ", "7  ", "7  ", "8  ", "8  ", "9  ", "9  "};
        if (gap < 20) return codes[gap];
        return gap <= 25 ? "Z  " : "T  ";
    }

    void SERecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order,
                  int i)
    {
        const TRunner& h = run[i];
        RaceHead(r, "SE", EntryKubun(r));
        // Before the draw the runners have neither frame nor horse number.
        FRec.Num(27, 1, BeforeDraw(r) ? 0 : h.Frame);
        FRec.Num(28, 2, BeforeDraw(r) ? 0 : h.Number);
        FRec.Put(30, Ketto(h.Local, h.BirthYear, h.Serial));
        FRec.Put(40, Names::Horse(h.Seed), 36);
        FRec.Num(76, 2, SymbolOf(h.Seed, h.Banei));
        FRec.Num(78, 1, SexOf(h.Seed));
        // Banei horses are of a heavy breed and weighed in hexadecimal.
        FRec.Char(79, BreedOf(h.Banei));
        FRec.Num(80, 2, CoatOf(h.Seed));
        FRec.Num(82, 2, r.Date.year() - h.BirthYear);
        FRec.Num(84, 1, h.Local ? 3 : 1 + h.Trainer % 2);
        FRec.Put(85, TrainerCode(h.Local, h.Trainer));
        FRec.Put(90, Names::PersonShort(Mix(h.Local ? 22 : 12, h.Trainer)), 8);
        FRec.Put(98, OwnerCode(h.Owner));
        FRec.Put(104, OwnerName(h.Local, h.Owner), 64);
        FRec.Put(168, Names::Silks(Mix(h.Local ? 23 : 13, h.Owner)), 60);
        const int apprentice = ApprenticeOf(h.Local, h.Jockey);
        FRec.Num(288, 3, h.Carried - (h.Banei ? 0 : 10 * apprentice));
        FRec.Num(291, 3, 0);
        FRec.Num(294, 1, h.Seed % 9 == 0 ? 1 : 0);
        FRec.Put(296, JockeyCode(h.Local, h.Jockey));
        FRec.Num(301, 5, 0);
        FRec.Put(306, Names::PersonShort(Mix(h.Local ? 21 : 11, h.Jockey)), 8);
        FRec.Num(322, 1, h.Banei ? 0 : apprentice);
        FRec.Num(323, 1, 0);
        FRec.Num(331, 1, h.Abnormal);
        if (!r.Finished) {
            FRec.Num(324, 3, 0);
            FRec.Num(332, 2, 0);
            FRec.Num(334, 2, 0);
            FRec.Num(338, 4, 0);
            for (int c = 0; c < 4; ++c)
                FRec.Num(351 + 2 * c, 2, 0);
            FRec.Num(359, 4, 0);
            FRec.Num(363, 2, 0);
            FRec.Num(365, 16, 0);
            FRec.Num(390, 3, 0);
            FRec.Put(531, "9999");
            return;
        }
        if (h.Abnormal == 1) {
            // Scratched: not weighed, and its bets were refunded.
            FRec.Num(324, 3, 0);
            FRec.Put(327, "    ");
        } else {
            FRec.Put(324, h.Banei ? Fmt("%03llX", h.Weight) : Fmt("%03lld", h.Weight));
            FRec.Char(327, h.WeightDiff < 0 ? '-' : h.WeightDiff > 0 ? '+' : ' ');
            FRec.Num(328, 3, std::abs(h.WeightDiff));
        }
        FRec.Num(332, 2, h.Place);
        FRec.Num(334, 2, h.Place);
        FRec.Num(336, 2, 0);
        const bool finished = h.Abnormal == 0;
        FRec.Put(338, finished ? Fmt("%lld%02lld%lld", h.Time / 600, h.Time % 600 / 10, h.Time % 10) : "0000");
        if (finished && h.Order > 1) {
            const TRunner& ahead = run[order[h.Order - 2]];
            // Banei margins are told by the times alone.
            if (!h.Banei || h.Tie) FRec.Put(342, h.Tie ? "D  " : Margin(h.Time - ahead.Time), 3);
        }
        int corners = r.Distance <= 1400 ? 2 : 4;
        for (int c = 0; c < 4; ++c)
            FRec.Num(351 + 2 * c, 2, c >= 4 - corners ? h.Corner[c] : 0);
        FRec.Num(359, 4, h.Abnormal == 1 ? 0 : h.WinOdds);
        FRec.Num(363, 2, h.Abnormal == 1 ? 0 : h.WinPop);
        static const int share[5] = {100, 40, 25, 15, 10};
        FRec.Num(365, 8, h.Place >= 1 && h.Place <= 5 ? r.Prize1 * share[h.Place - 1] / 100 : 0);
        FRec.Num(373, 8, 0);
        FRec.Num(390, 3, finished ? h.Last3F : 0);
        const TRunner& partner = run[order[h.Order == 1 ? 1 : 0]];
        FRec.Put(393, Ketto(partner.Local, partner.BirthYear, partner.Serial));
        FRec.Put(403, Names::Horse(partner.Seed), 36);
        int diff = h.Order == 1 ? run[order[1]].Time - h.Time : h.Time - run[order[0]].Time;
        FRec.Char(531, h.Order == 1 ? '-' : '+');
        FRec.Num(532, 3, diff);
        if (!finished) FRec.Put(531, "9999");
        (void)n;
    }

    // ---- odds and payouts -------------------------------------------------------
    // Probability of an ordered finish of the first two and three horses (Harville).
    static double Exacta(const std::array<TRunner, 18>& run, int a, int b)
    {
        return run[a].P * run[b].P / std::max(1e-9, 1 - run[a].P);
    }
    static double Trifecta(const std::array<TRunner, 18>& run, int a, int b, int c)
    {
        return Exacta(run, a, b) * run[c].P / std::max(1e-9, 1 - run[a].P - run[b].P);
    }
    static double Trio(const std::array<TRunner, 18>& run, int a, int b, int c)
    {
        return Trifecta(run, a, b, c) + Trifecta(run, a, c, b) + Trifecta(run, b, a, c) + Trifecta(run, b, c, a) +
               Trifecta(run, c, a, b) + Trifecta(run, c, b, a);
    }
    static int OddsOf(double p, double payback, int maxTenths)
    {
        return std::clamp(static_cast<int>(std::lround(payback * 10 / std::max(p, 1e-9))), 11, maxTenths);
    }
    static int PlaceOdds(const TRunner& h) { return OddsOf(std::min(0.95, h.P * 2.6), 0.8, 9999); }
    static double FrameProb(const std::array<TRunner, 18>& run, int n, int f1, int f2)
    {
        double p = 0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b && run[a].Frame == f1 && run[b].Frame == f2) p += Exacta(run, a, b);
        if (f1 != f2)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (a != b && run[a].Frame == f2 && run[b].Frame == f1) p += Exacta(run, a, b);
        return p;
    }

    // Combinations of one bet type with their odds (tenths), in the order of the odds lines.
    struct TCombo
    {
        int A = 0, B = 0, C = 0; // horse or frame numbers
        int Odds = 0, Low = 0, High = 0;
        int Pop = 0;
    };

    static void Rank(std::vector<TCombo>& combos)
    {
        std::vector<int> idx(combos.size());
        std::iota(idx.begin(), idx.end(), 0);
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return combos[a].Odds < combos[b].Odds; });
        for (std::size_t k = 0; k < idx.size(); ++k)
            combos[idx[k]].Pop = static_cast<int>(k) + 1;
    }

    // Calls f for every combination of a bet type, in the order of the odds lines.
    template <class F> static void ForEachCombo(const std::array<TRunner, 18>& run, int n, int type, F&& f)
    {
        switch (type) {
        case 3: // bracket quinella
            for (int f1 = 1; f1 <= 8; ++f1)
                for (int f2 = f1; f2 <= 8; ++f2) {
                    int have1 = 0, have2 = 0;
                    for (int i = 0; i < n; ++i) {
                        have1 += run[i].Frame == f1;
                        have2 += run[i].Frame == f2;
                    }
                    if (!have1 || !have2 || (f1 == f2 && have1 < 2)) continue;
                    f(TCombo{f1, f2, 0, OddsOf(FrameProb(run, n, f1, f2), 0.775, 99999)});
                }
            break;
        case 4:
        case 5:
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b) {
                    double p = Exacta(run, a, b) + Exacta(run, b, a);
                    if (type == 4) {
                        f(TCombo{a + 1, b + 1, 0, OddsOf(p, 0.775, 999999)});
                    } else {
                        int mean = OddsOf(std::min(0.95, p * 3), 0.775, 99999);
                        f(TCombo{a + 1, b + 1, 0, mean, std::max(10, mean * 4 / 5), std::min(99999, mean * 13 / 10)});
                    }
                }
            break;
        case 6:
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (a != b) f(TCombo{a + 1, b + 1, 0, OddsOf(Exacta(run, a, b), 0.75, 999999)});
            break;
        case 7:
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    for (int c = b + 1; c < n; ++c)
                        f(TCombo{a + 1, b + 1, c + 1, OddsOf(Trio(run, a, b, c), 0.75, 999999)});
            break;
        case 8:
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    for (int c = 0; c < n; ++c)
                        if (a != b && b != c && a != c)
                            f(TCombo{a + 1, b + 1, c + 1, OddsOf(Trifecta(run, a, b, c), 0.725, 9999999)});
            break;
        }
    }

    void Combos(const std::array<TRunner, 18>& run, int n, int type, std::vector<TCombo>& out) const
    {
        out.clear();
        ForEachCombo(run, n, type, [&](const TCombo& c) { out.push_back(c); });
        Rank(out);
    }

    void OddsRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, int kind)
    {
        static const char* kinds[] = {"", "O1", "O2", "O3", "O4", "O5", "O6"};
        // Final odds once the race is run; odds during the sale before.
        RaceHead(r, kinds[kind], r.Finished ? '5' : '1');
        int hour = r.StartTime / 100, minute = r.StartTime % 100;
        FRec.Put(27, Fmt("%02lld%02lld", r.Date.month(), r.Date.day()) + Fmt("%02lld%02lld", hour, minute));
        FRec.Num(35, 2, n);
        FRec.Num(37, 2, n);
        if (kind == 1) {
            FRec.Put(39, "777");
            FRec.Char(42, n <= 7 ? '2' : '3');
            for (int i = 0; i < n; ++i) {
                const TRunner& h = run[i];
                std::size_t at = 43 + 8 * (h.Number - 1);
                FRec.Num(at, 2, h.Number);
                FRec.Num(at + 2, 4, h.WinOdds);
                FRec.Num(at + 6, 2, h.WinPop);
                int mean = PlaceOdds(h);
                at = 267 + 12 * (h.Number - 1);
                FRec.Num(at, 2, h.Number);
                FRec.Num(at + 2, 4, std::max(10, mean * 4 / 5));
                FRec.Num(at + 6, 4, std::min(9999, mean * 13 / 10));
                FRec.Num(at + 10, 2, h.WinPop);
            }
            Combos(run, n, 3, FCombos);
            for (std::size_t k = 0; k < FCombos.size() && k < 36; ++k) {
                std::size_t at = 603 + 9 * k;
                FRec.Num(at, 1, FCombos[k].A);
                FRec.Num(at + 1, 1, FCombos[k].B);
                FRec.Num(at + 2, 5, FCombos[k].Odds);
                FRec.Num(at + 7, 2, FCombos[k].Pop);
            }
            for (int t = 0; t < 3; ++t)
                FRec.Num(927 + 11 * t, 11,
                         1000000 + static_cast<long long>(Mix(r.Date.toJulianDay(), r.RaceNo, t) % 90000000));
            return;
        }
        FRec.Char(39, '7');
        static const int type[] = {0, 0, 4, 5, 6, 7, 8};
        static const std::size_t width[] = {0, 0, 13, 17, 13, 15, 17};
        Combos(run, n, type[kind], FCombos);
        std::size_t at = 40;
        for (const TCombo& c : FCombos) {
            FRec.Num(at, 2, c.A);
            FRec.Num(at + 2, 2, c.B);
            std::size_t p = at + 4;
            if (kind >= 5) {
                FRec.Num(p, 2, kind == 5 || kind == 6 ? c.C : 0);
                p += 2;
            }
            if (kind == 3) {
                FRec.Num(p, 5, c.Low);
                FRec.Num(p + 5, 5, c.High);
                FRec.Num(p + 10, 3, c.Pop);
            } else if (kind == 6) {
                FRec.Num(p, 7, c.Odds);
                FRec.Num(p + 7, 4, c.Pop);
            } else {
                FRec.Num(p, 6, c.Odds);
                FRec.Num(p + 6, 3, c.Pop);
            }
            at += width[kind];
        }
        FRec.Num(FRec.Length() - 13, 11,
                 1000000 + static_cast<long long>(Mix(r.Date.toJulianDay(), r.RaceNo, kind) % 90000000));
    }

    // Odds (the payout basis) and popularity of one combination, ranked among all
    // combinations of its bet type without sorting them.
    std::pair<int, int> ComboOdds(const std::array<TRunner, 18>& run, int n, int type, int a, int b, int c)
    {
        FOddsScratch.clear();
        int target = -1, odds = 0;
        ForEachCombo(run, n, type, [&](const TCombo& k) {
            if (k.A == a && k.B == b && k.C == c) {
                target = static_cast<int>(FOddsScratch.size());
                odds = type == 5 ? k.Low + (k.High - k.Low) / 3 : k.Odds;
            }
            FOddsScratch.push_back(k.Odds);
        });
        if (target < 0) return {0, 0};
        int pop = 1, mine = FOddsScratch[target];
        for (int i = 0; i < static_cast<int>(FOddsScratch.size()); ++i)
            if (FOddsScratch[i] < mine || (FOddsScratch[i] == mine && i < target)) ++pop;
        return {odds, pop};
    }

    // The payouts of a race as the payout record lays them out: every winning
    // combination in its own entry, so a dead heat pays the combinations of both
    // arrangements; the bets on a runner that did not start are refunded, with the
    // refund flags of the bet types, its horse number, and its frame when the frame lost
    // its last runner (or its same-frame pair).
    void HRRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
    {
        RaceHead(r, "HR", '2');
        const int starters = Starters(run, n);
        FRec.Num(27, 2, n);
        FRec.Num(29, 2, starters);
        FRec.Num(31, 9, 0);
        FRec.Num(40, 9, 0);
        FRec.Num(49, 9, 0);
        FRec.Num(58, 28, 0);
        FRec.Num(86, 8, 0);
        FRec.Num(94, 8, 0);
        for (int i = 0; i < n; ++i) {
            if (!NotStarted(run[i])) continue;
            // win, place, bracket quinella, quinella, wide, (unused), exacta, trio, trifecta
            FRec.Put(49, "111110111");
            FRec.Char(58 + static_cast<std::size_t>(run[i].Number - 1), '1');
            int inFrame = 0, running = 0;
            for (int k = 0; k < n; ++k)
                if (run[k].Frame == run[i].Frame) {
                    ++inFrame;
                    running += NotStarted(run[k]) ? 0 : 1;
                }
            const std::size_t frame = static_cast<std::size_t>(run[i].Frame - 1);
            if (running == 0) FRec.Char(86 + frame, '1');
            if (inFrame >= 2 && running < 2) FRec.Char(94 + frame, '1');
        }
        auto entry = [&](std::size_t at, std::string combo, long long tenths, int pop, int popWidth) {
            FRec.Put(at, combo);
            FRec.Num(at + combo.size(), 9, tenths * 10);
            FRec.Num(at + combo.size() + 9, popWidth, pop);
        };
        // The arrangements of the first three that the places allow: places never fall
        // along the arrangement, and the k-th runner holds a place of at most k.
        std::vector<std::array<int, 3>> trifectas;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int c = 0; c < n; ++c) {
                    const int pa = run[a].Place, pb = run[b].Place, pc = run[c].Place;
                    if (a == b || b == c || a == c || pa != 1 || pb < 1 || pb > 2 || pc < 1 || pc > 3) continue;
                    if (pb < pa || pc < pb) continue;
                    trifectas.push_back({a, b, c});
                }
        std::vector<std::pair<int, int>> exactas, quinellas, wides, frames;
        std::vector<std::array<int, 3>> trios;
        auto addPair = [](std::vector<std::pair<int, int>>& v, int x, int y) {
            if (std::find(v.begin(), v.end(), std::make_pair(x, y)) == v.end()) v.emplace_back(x, y);
        };
        for (const auto& t : trifectas) {
            const int a = run[t[0]].Number, b = run[t[1]].Number, c = run[t[2]].Number;
            addPair(exactas, a, b);
            addPair(quinellas, std::min(a, b), std::max(a, b));
            const int fa = run[t[0]].Frame, fb = run[t[1]].Frame;
            addPair(frames, std::min(fa, fb), std::max(fa, fb));
            std::array<int, 3> sorted{a, b, c};
            std::sort(sorted.begin(), sorted.end());
            if (std::find(trios.begin(), trios.end(), sorted) == trios.end()) trios.push_back(sorted);
            addPair(wides, sorted[0], sorted[1]);
            addPair(wides, sorted[0], sorted[2]);
            addPair(wides, sorted[1], sorted[2]);
        }
        std::sort(exactas.begin(), exactas.end());
        std::sort(quinellas.begin(), quinellas.end());
        std::sort(wides.begin(), wides.end());
        std::sort(frames.begin(), frames.end());
        std::sort(trios.begin(), trios.end());

        std::vector<int> byNumber(static_cast<std::size_t>(n));
        std::iota(byNumber.begin(), byNumber.end(), 0);
        int slot = 0;
        for (int i : byNumber)
            if (run[i].Place == 1 && slot < 3)
                entry(102 + 13 * slot++, Fmt("%02lld", run[i].Number), run[i].WinOdds, run[i].WinPop, 2);
        const int paid = starters <= 7 ? 2 : 3;
        slot = 0;
        for (int i : byNumber) {
            const TRunner& h = run[i];
            if (h.Place < 1 || h.Place > paid || slot >= 5) continue;
            const int mean = PlaceOdds(h);
            const int low = std::max(10, mean * 4 / 5), high = std::min(9999, mean * 13 / 10);
            entry(141 + 13 * slot++, Fmt("%02lld", h.Number), low + (high - low) / 3, h.WinPop, 2);
        }
        // The pair bets: entries from `at`, `width` bytes each, at most `most` of them.
        auto pairs = [&](std::size_t at, std::size_t width, int most, int type,
                         const std::vector<std::pair<int, int>>& list, const char* format, int popWidth) {
            for (std::size_t k = 0; k < list.size() && k < static_cast<std::size_t>(most); ++k) {
                auto [odds, pop] = ComboOdds(run, n, type, list[k].first, list[k].second, 0);
                entry(at + width * k, Fmt(format, list[k].first, list[k].second), odds, pop, popWidth);
            }
        };
        if (n >= 9) pairs(206, 13, 3, 3, frames, "%lld%lld", 2);
        pairs(245, 16, 3, 4, quinellas, "%02lld%02lld", 3);
        pairs(293, 16, 7, 5, wides, "%02lld%02lld", 3);
        pairs(453, 16, 6, 6, exactas, "%02lld%02lld", 3);
        for (std::size_t k = 0; k < trios.size() && k < 3; ++k) {
            auto [odds, pop] = ComboOdds(run, n, 7, trios[k][0], trios[k][1], trios[k][2]);
            entry(549 + 18 * k, Fmt("%02lld%02lld%02lld", trios[k][0], trios[k][1], trios[k][2]), odds, pop, 3);
        }
        for (std::size_t k = 0; k < trifectas.size() && k < 6; ++k) {
            const int a = run[trifectas[k][0]].Number, b = run[trifectas[k][1]].Number, c = run[trifectas[k][2]].Number;
            auto [odds, pop] = ComboOdds(run, n, 8, a, b, c);
            entry(603 + 19 * k, Fmt("%02lld%02lld%02lld", a, b, c), odds, pop, 4);
        }
    }

    void VoteRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const char* kind)
    {
        RaceHead(r, kind, '4');
        FRec.Num(27, 2, n);
        FRec.Num(29, 2, n);
        FRec.Put(31, "7777777");
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            long long votes = static_cast<long long>(run[i].P * 5000000);
            total += votes;
            if (kind[1] == '1') {
                std::size_t at = 38 + 15 * i;
                FRec.Num(at, 2, run[i].Number);
                FRec.Num(at + 2, 11, votes);
                FRec.Num(at + 13, 2, run[i].WinPop);
            }
        }
        FRec.Num(FRec.Length() - 13, 11, total);
    }

    // ---- other race-bound kinds -------------------------------------------------
    void MiningRecords(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
    {
        const std::string date = D8(r.Date);
        // Forecasts follow the draw, on the morning before the race.
        const std::string stamp = D8(r.Date.addDays(-1)) + "120000";
        RaceHead(r, "DM", '1');
        FRec.Put(27, "1900");
        for (int i = 0; i < n; ++i) {
            std::size_t at = 31 + 15 * i;
            FRec.Num(at, 2, run[i].Number);
            int t = static_cast<int>(r.Distance / 16.2 * 10) + (run[i].WinPop - 1) * 2;
            FRec.Put(at + 2, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) + "0");
            FRec.Num(at + 7, 4, 15);
            FRec.Num(at + 11, 4, 12);
        }
        FJV.Add("MING", date, stamp, FRec);
        FJV.Add("RT/0B13/" + date, date, stamp, FRec);
        RaceHead(r, "TM", '1');
        FRec.Put(27, "1900");
        for (int i = 0; i < n; ++i) {
            FRec.Num(31 + 6 * i, 2, run[i].Number);
            FRec.Num(33 + 6 * i, 4, static_cast<long long>(run[i].P * 1000));
        }
        FJV.Add("MING", date, stamp, FRec);
        FJV.Add("RT/0B17/" + date, date, stamp, FRec);
    }

    void JGRecord(const TRaceInfo& r, const TRunner& h)
    {
        // An entered horse that did not make the field: it has its master records too.
        const int serial = (h.Serial + 1) % CentralPool;
        FCentral[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * CentralPool + serial].Listed = true;
        RaceHead(r, "JG", '1');
        FRec.Put(27, Ketto(h.Local, h.BirthYear, serial));
        FRec.Put(37, Names::Horse(Mix(1, h.BirthYear, serial)), 36);
        FRec.Num(73, 3, 19);
        FRec.Char(76, '1');
        FRec.Char(77, '1');
    }

    void TKRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
    {
        RaceHead(r, "TK", '1');
        FRec.Put(32, Names::CourseName(r.Course) + Names::Sjis("ステークス"), 60);
        FRec.Num(697, 4, r.Distance);
        FRec.Num(705, 2, r.Track);
        FRec.Num(721, 3, n);
        for (int i = 0; i < n; ++i) {
            std::size_t at = 724 + 70 * i;
            FRec.Num(at, 3, i + 1);
            FRec.Put(at + 3, Ketto(run[i].Local, run[i].BirthYear, run[i].Serial));
            FRec.Put(at + 13, Names::Horse(run[i].Seed), 36);
        }
    }

    void WFRecord(const TRaceInfo& r)
    {
        FRec.Begin("WF", '1', MakeDate(r));
        FRec.Put(11, D8(r.Date));
        FRec.Num(19, 2, 0);
    }

    void YSRecord(const TRaceInfo& r)
    {
        FRec.Begin("YS", '1', Fmt("%04lld0101", r.Date.year()));
        FRec.Put(11, D8(r.Date) + Fmt("%02lld%02lld%02lld", r.Course, r.Kaiji, r.Nichiji));
        FRec.Num(25, 1, r.Date.dayOfWeek() == 7 ? 1 : 2);
        FJV.Add("YSCH", Fmt("%04lld9999", r.Date.year()), Fmt("%04lld0101000000", r.Date.year()), FRec);
    }

    // Course records: the fastest winning time of each course, distance and track.
    void NoteRecord(const TRaceInfo& r, const TRunner& winner)
    {
        long long key = r.Course * 1000000LL + r.Distance * 100 + r.Track;
        auto it = FRecords.find(key);
        if (it == FRecords.end() || winner.Time < it->second.second) FRecords[key] = {RaceKey12(r), winner.Time};
    }

    void Realtime(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
    {
        TFeedWriter& w = r.Central ? FJV : FNV;
        const std::string date = D8(r.Date);
        const std::string stamp = date + "090000";
        const std::string md = Fmt("%02lld%02lld", r.Date.month(), r.Date.day());
        // Body weights of every race, before the race.
        RaceHead(r, "WH", '1');
        FRec.Put(27, md + "0900");
        for (int i = 0; i < n; ++i) {
            std::size_t at = 35 + 45 * i;
            FRec.Num(at, 2, run[i].Number);
            FRec.Put(at + 2, Names::Horse(run[i].Seed), 36);
            FRec.Num(at + 38, 3, run[i].Weight);
            FRec.Char(at + 41, run[i].WeightDiff < 0 ? '-' : run[i].WeightDiff > 0 ? '+' : ' ');
            FRec.Num(at + 42, 3, std::abs(run[i].WeightDiff));
        }
        w.Add("RT/0B11/" + date, date, stamp, FRec);
        if (r.RaceNo == 1) {
            // Weather and going of the course: the morning state, then a change.
            for (int change = 1; change <= 3; change += 2) {
                FRec.Begin("WE", '1', date);
                FRec.Put(11, r.Key.substr(0, 14));
                FRec.Put(25, md + (change == 1 ? "0830" : "1230"));
                FRec.Num(33, 1, change);
                FRec.Num(34, 1, r.Weather);
                FRec.Num(35, 1, change == 1 ? 1 : 2);
                FRec.Num(36, 1, change == 1 ? 1 : 2);
                FRec.Put(37, "000");
                w.Add("RT/0B14/" + date, date, stamp, FRec);
            }
        }
        if (r.Finished) return;
        auto head = [&](const char* kind, char kubun) {
            RaceHead(r, kind, kubun);
            FRec.Put(27, md + "0930");
        };
        if (r.RaceNo == 7) {
            head("AV", '1');
            FRec.Num(35, 2, run[n - 1].Number);
            FRec.Put(37, Names::Horse(run[n - 1].Seed), 36);
            FRec.Put(73, "001");
            w.Add("RT/0B14/" + date, date, stamp, FRec);
        }
        if (r.RaceNo == 8) {
            head("JC", '1');
            const TRunner& h = run[0];
            int other = (h.Jockey + 1) % (r.Central ? KSCount : NKCount);
            FRec.Num(35, 2, h.Number);
            FRec.Put(37, Names::Horse(h.Seed), 36);
            FRec.Num(73, 3, h.Carried);
            FRec.Put(76, JockeyCode(h.Local, other));
            FRec.Put(81, Names::PersonShort(Mix(h.Local ? 21 : 11, other)), 34);
            FRec.Num(115, 1, 0);
            FRec.Num(116, 3, h.Carried);
            FRec.Put(119, JockeyCode(h.Local, h.Jockey));
            FRec.Put(124, Names::PersonShort(Mix(h.Local ? 21 : 11, h.Jockey)), 34);
            FRec.Num(158, 1, 0);
            w.Add("RT/0B14/" + date, date, stamp, FRec);
        }
        if (r.RaceNo == 9) {
            head("TC", '1');
            int later = r.StartTime + 10;
            FRec.Num(35, 4, later % 100 >= 60 ? later + 40 : later);
            FRec.Num(39, 4, r.StartTime);
            w.Add("RT/0B14/" + date, date, stamp, FRec);
        }
        if (r.RaceNo == 10 && r.Central && r.Turf) {
            head("CC", '1');
            FRec.Num(35, 4, r.Distance);
            FRec.Num(39, 2, r.Track == 17 ? 18 : 12);
            FRec.Num(41, 4, r.Distance);
            FRec.Num(45, 2, r.Track);
            FRec.Num(47, 1, 1);
            w.Add("RT/0B14/" + date, date, stamp, FRec);
        }
    }

    // ---- statistics -------------------------------------------------------------
    static int Band(const TRaceInfo& r)
    {
        int b = r.Distance <= 1600 ? 0 : r.Distance <= 2200 ? 1 : 2;
        return r.Turf ? b : b + 3;
    }

    void AddStat(TPersonStats& p, const TRaceInfo& r, int place, std::int64_t prize, bool apart = false)
    {
        int year = r.Date.year();
        for (int b = 0; b < 3; ++b) {
            if ((b == 0 && year != FBaseYear) || (b == 1 && year != FBaseYear - 1)) continue;
            TStatBlock& s = p.Block[b];
            if (apart) {
                s.Banei.Add(place);
                s.BaneiPrize += prize;
                continue;
            }
            s.All.Add(place);
            s.Course[r.Central ? r.Course - 1 : LocalCourseSlot(r.Course)].Add(place);
            s.Band[Band(r)].Add(place);
            s.Prize += prize;
        }
    }

    void Accumulate(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
    {
        static const int share[5] = {100, 40, 25, 15, 10};
        for (int i = 0; i < n; ++i) {
            const TRunner& h = run[i];
            if (NotStarted(h)) continue;
            // A stopped runner counts as unplaced.
            const int place = h.Place == 0 ? 6 : h.Place;
            std::int64_t prize = place <= 5 ? r.Prize1 * share[place - 1] / 100 : 0;
            THorseStats& hs = Listed(h);
            hs.All.Add(place);
            hs.Prize += prize;
            AddStat((r.Central ? FKS : FNK)[h.Jockey], r, place, prize);
            AddStat((r.Central ? FCH : FNC)[h.Trainer], r, place, prize);
            // Owners and breeders keep their Banei results apart from the others.
            AddStat((r.Central ? FBN : FNN)[h.Owner], r, place, prize, r.Banei);
            AddStat((r.Central ? FBR : FNB)[h.Breeder], r, place, prize, r.Banei);
        }
    }

    void PutCounts(std::size_t at, const TCounts& c)
    {
        for (int k = 0; k < 6; ++k)
            FRec.Num(at + 6 * k, 6, c.C[k]);
    }

    int BlockYear(int b) const { return b == 0 ? FBaseYear : b == 1 ? FBaseYear - 1 : 0; }

    // ---- masters ----------------------------------------------------------------
    static int SexOf(std::uint64_t seed) { return seed % 20 == 0 ? 3 : seed % 20 < 9 ? 2 : 1; }
    // Horse symbols: horses bred abroad, bought at a market, drawn by lot, moved from or
    // to local racing; most horses carry none.
    static int SymbolOf(std::uint64_t seed, bool banei)
    {
        if (banei) return 0;
        static const int symbols[] = {6, 6, 6, 4, 4, 4, 1, 5, 21, 26, 3, 2};
        const int k = static_cast<int>(seed / 23 % 100);
        return k < static_cast<int>(std::size(symbols)) ? symbols[k] : 0;
    }
    // Apprentice jockeys: a few in each service, with their weight allowance by the years
    // since their licence (3 kg in the first year, then 2, then 1).
    static int ApprenticeOf(bool local, int jockey)
    {
        (void)local;
        return jockey % 11 == 4 ? 1 + jockey / 11 % 3 : 0;
    }
    static int CoatOf(std::uint64_t seed) { return 1 + static_cast<int>(seed / 3 % 6); }
    // The breed code: thoroughbred, or the heavy breed of the Banei horses (weighed in
    // hexadecimal).
    static char BreedOf(bool banei) { return banei ? 'A' : '1'; }
    static int TrainerOf(bool local, bool banei, std::uint64_t horseSeed)
    {
        if (banei) return NCCount + static_cast<int>(horseSeed % BaneiTrainers);
        return static_cast<int>(horseSeed % (local ? NCCount : CHCount));
    }
    static std::string JockeyCode(bool local, int i)
    {
        return Fmt(local ? "%05lld" : "%05lld", (local ? 31001 : 1001) + i);
    }
    static std::string TrainerCode(bool local, int i) { return Fmt("%05lld", (local ? 32001 : 1001) + i); }
    static std::string OwnerCode(int i) { return Fmt("%06lld", 1 + i); }
    static std::string BreederCode(int i) { return Fmt("%08lld", 1 + i); }
    // Every owner and every breeder has a name of its own: the central ones and then the
    // local ones take places of a shuffled list of names (a multiplier prime to its length
    // keeps the places distinct).
    static Names::TOwnerName DistinctName(int place, int multiplier)
    {
        const int count = Names::OwnerNameCount();
        while (std::gcd(multiplier, count) != 1)
            ++multiplier;
        return Names::OwnerNameAt(static_cast<int>(static_cast<long long>(place) * multiplier % count));
    }
    static Names::TOwnerName Owner(bool local, int i) { return DistinctName(local ? BNCount + i : i, 7919); }
    static Names::TOwnerName Breeder(bool local, int i) { return DistinctName(local ? BRCount + i : i, 6007); }
    static std::string OwnerName(bool local, int i) { return Owner(local, i).Name; }
    static std::string BreederName(bool local, int i) { return Breeder(local, i).Name; }

    // Who a jockey or trainer of a master is: active, ばんえい (local masters only) or
    // withdrawn, with the licence years that follow.
    struct TPersonKind
    {
        bool Banei = false, Withdrawn = false;
        int Apprentice = 0;
        int IssueYear = 0, WithdrawalYear = 0;
    };
    TPersonKind PersonKindOf(bool local, bool jockey, int i, std::uint64_t seed) const
    {
        TPersonKind k;
        const int active = jockey ? (local ? NKCount : KSCount) : (local ? NCCount : CHCount);
        const int banei = local ? (jockey ? BaneiJockeys : BaneiTrainers) : 0;
        k.Banei = i >= active && i < active + banei;
        k.Withdrawn = i >= active + banei;
        k.Apprentice = jockey && i < active ? ApprenticeOf(local, i) : 0;
        k.IssueYear = k.Apprentice ? FBaseYear - (3 - k.Apprentice) : 1990 + static_cast<int>(seed % 25);
        if (k.Withdrawn) {
            k.WithdrawalYear = FStart.year() - 1 - (i - active - banei) % 3;
            k.IssueYear = std::min(k.IssueYear, k.WithdrawalYear - 3);
        }
        return k;
    }

    void PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer, const TPersonKind& k)
    {
        FRec.Begin(kind, '1', FMake);
        FRec.Put(11, code);
        FRec.Char(16, k.Withdrawn ? '1' : '0');
        FRec.Put(17, Fmt("%04lld0401", k.IssueYear));
        FRec.Put(25, k.Withdrawn ? Fmt("%04lld0331", k.WithdrawalYear) : std::string("00000000"));
        // Jockeys take their licence at 18 to 21, trainers at 28 to 42.
        const int licensedAt = trainer ? 28 + static_cast<int>(seed / 3 % 15) : 18 + static_cast<int>(seed / 3 % 4);
        FRec.Put(33, Fmt("%04lld%02lld%02lld", k.IssueYear - licensedAt, 1 + static_cast<long long>(seed % 12),
                         1 + static_cast<long long>(seed % 28)));
        FRec.Put(41, Names::Person(seed), 34);
        if (trainer) {
            FRec.Put(75, Names::PersonKana(seed), 30);
            FRec.Put(105, Names::PersonShort(seed), 8);
            FRec.Put(113, Names::PersonRoman(seed), 80);
        } else {
            FRec.Put(109, Names::PersonKana(seed), 30);
            FRec.Put(139, Names::PersonShort(seed), 8);
            FRec.Put(147, Names::PersonRoman(seed), 80);
            // Riding qualification: flat and jumps, flat only, jumps only.
            FRec.Char(228, seed % 9 == 0 ? '1' : seed % 9 == 1 ? '3' : '2');
            FRec.Num(229, 1, k.Apprentice);
        }
    }

    // Results from before the feed: a person's years of riding or training that the feed
    // does not cover, so that career and last year's figures are not empty in a short
    // feed. Drawn from the person's seed.
    static TStatBlock History(std::uint64_t seed, double years, int slot, int band, int perYear)
    {
        TStatBlock h;
        const long long runs = std::llround(years * (perYear / 2 + static_cast<int>(seed / 5 % perYear)));
        const double win = 0.04 + static_cast<double>(seed / 11 % 9) / 100.0;
        const long long first = std::llround(runs * win), second = std::llround(runs * win * 0.95),
                        third = std::llround(runs * win * 0.9), fourth = runs / 12, fifth = runs / 13;
        TCounts c;
        c.C = {static_cast<std::int32_t>(first),
               static_cast<std::int32_t>(second),
               static_cast<std::int32_t>(third),
               static_cast<std::int32_t>(fourth),
               static_cast<std::int32_t>(fifth),
               static_cast<std::int32_t>(std::max(0LL, runs - first - second - third - fourth - fifth))};
        h.All = c;
        h.Course[static_cast<std::size_t>(slot)] = c;
        h.Band[static_cast<std::size_t>(band)] = c;
        h.Prize = first * 60000 + second * 24000 + third * 15000;
        return h;
    }
    static void AddBlock(TStatBlock& to, const TStatBlock& from)
    {
        auto add = [](TCounts& a, const TCounts& b) {
            for (int k = 0; k < 6; ++k)
                a.C[k] += b.C[k];
        };
        add(to.All, from.All);
        for (std::size_t c = 0; c < to.Course.size(); ++c)
            add(to.Course[c], from.Course[c]);
        for (std::size_t d = 0; d < to.Band.size(); ++d)
            add(to.Band[d], from.Band[d]);
        add(to.Banei, from.Banei);
        to.Prize += from.Prize;
        to.BaneiPrize += from.BaneiPrize;
    }
    // The share of last year that lies before the feed.
    double LastYearBeforeFeed() const
    {
        const QDate from(FBaseYear - 1, 1, 1), to(FBaseYear, 1, 1);
        const QDate end = std::min(std::max(FStart, from), to);
        return static_cast<double>(from.daysTo(end)) / static_cast<double>(from.daysTo(to));
    }
    // The feed's figures of a jockey or trainer with the years before it added.
    TPersonStats WithHistory(const TPersonStats& p, const TPersonKind& k, std::uint64_t seed, int slot) const
    {
        TPersonStats out = p;
        const int perYear = 200;
        const int lastYear = FBaseYear - 1;
        const int endYear = k.Withdrawn ? k.WithdrawalYear : FStart.year();
        double before = std::max(0.0, static_cast<double>(endYear - k.IssueYear));
        if (!k.Withdrawn) before += static_cast<double>(QDate(FStart.year(), 1, 1).daysTo(FStart)) / 365.0;
        const int band = static_cast<int>(seed / 7 % 6);
        AddBlock(out.Block[2], History(seed, before, slot, band, perYear));
        if (!k.Withdrawn && k.IssueYear <= lastYear)
            AddBlock(out.Block[1], History(seed, LastYearBeforeFeed(), slot, band, perYear));
        return out;
    }

    void PersonBlocks(const TPersonStats& p, const std::size_t at[3], bool central)
    {
        for (int b = 0; b < 3; ++b) {
            const TStatBlock& s = p.Block[b];
            std::size_t base = at[b];
            FRec.Num(base, 4, BlockYear(b));
            if (central) {
                FRec.Num(base + 4, 10, s.Prize);
                FRec.Num(base + 14, 30, 0);
                PutCounts(base + 44, s.All);
                PutCounts(base + 80, TCounts{});
                for (int c = 0; c < 10; ++c) {
                    PutCounts(base + 116 + 72 * c, s.Course[c]);
                    PutCounts(base + 116 + 72 * c + 36, TCounts{});
                }
                for (int d = 0; d < 6; ++d)
                    PutCounts(base + 836 + 36 * d, s.Band[d]);
            } else {
                FRec.Num(base + 4, 10, s.Prize);
                FRec.Num(base + 14, 10, 0);
                PutCounts(base + 24, s.All);
                for (int c = 0; c < 33; ++c)
                    PutCounts(base + 60 + 36 * c, s.Course[c]);
                for (int d = 0; d < 6; ++d)
                    PutCounts(base + 1248 + 36 * d, s.Band[d]);
            }
        }
    }

    // The racecourse a person works at, as a slot of the statistics by course.
    static int HomeSlot(bool local, const TPersonKind& k, int i)
    {
        if (k.Banei) return LocalCourseSlot(BaneiCourse);
        if (local) return LocalCourseSlot(LocalCourses[i % std::size(LocalCourses)]);
        return i % 10;
    }
    std::string Region(bool local, const TPersonKind& k, int i) const
    {
        if (!local) return "";
        return TrainerRegion(k.Banei, i);
    }
    // The region of a local jockey or trainer (and of the horses a trainer keeps).
    static std::string TrainerRegion(bool banei, int i)
    {
        return banei ? Names::Sjis("ばんえい") : Names::CourseName(LocalCourses[i % std::size(LocalCourses)]);
    }

    void Masters()
    {
        const std::string year = Fmt("%04lld9999", FBaseYear);
        const std::string stamp = FMake + "200000";
        // Jockeys and trainers of both services.
        for (int svc = 0; svc < 2; ++svc) {
            bool local = svc == 1;
            TFeedWriter& w = local ? FNV : FJV;
            const auto& jockeys = local ? FNK : FKS;
            for (int i = 0; i < static_cast<int>(jockeys.size()); ++i) {
                const std::uint64_t seed = Mix(local ? 21 : 11, i);
                const TPersonKind k = PersonKindOf(local, true, i, seed);
                PersonHead(local ? "NK" : "KS", JockeyCode(local, i), seed, false, k);
                FRec.Num(230, 1, local ? 3 : 1 + i % 2);
                if (local) FRec.Put(231, Region(local, k, i), 20);
                const int trainer = k.Banei ? NCCount + i % BaneiTrainers : i % (local ? NCCount : CHCount);
                if (!k.Withdrawn && i % 4 != 0) FRec.Put(256, Names::PersonShort(Mix(local ? 22 : 12, trainer)), 8);
                static const std::size_t ks[3] = {1015, 2067, 3119}, nk[3] = {1135, 2599, 4063};
                PersonBlocks(WithHistory(jockeys[i], k, seed, HomeSlot(local, k, i)), local ? nk : ks, !local);
                w.Add("DIFN", year, stamp, FRec);
                if (!local) FJV.Add("RCVN", year, stamp, FRec);
            }
            const auto& trainers = local ? FNC : FCH;
            for (int i = 0; i < static_cast<int>(trainers.size()); ++i) {
                const std::uint64_t seed = Mix(local ? 22 : 12, i);
                const TPersonKind k = PersonKindOf(local, false, i, seed);
                PersonHead(local ? "NC" : "CH", TrainerCode(local, i), seed, true, k);
                FRec.Num(194, 1, local ? 3 : 1 + i % 2);
                if (local) FRec.Put(195, Region(local, k, i), 20);
                static const std::size_t ch[3] = {704, 1756, 2808}, nc[3] = {704, 2168, 3632};
                PersonBlocks(WithHistory(trainers[i], k, seed, HomeSlot(local, k, i)), local ? nc : ch, !local);
                w.Add("DIFN", year, stamp, FRec);
                if (!local) FJV.Add("RCVN", year, stamp, FRec);
            }
            // Owners and breeders.
            for (int kind = 0; kind < 2; ++kind) {
                bool owner = kind == 0;
                const auto& people = owner ? (local ? FNN : FBN) : (local ? FNB : FBR);
                const char* name = owner ? (local ? "NN" : "BN") : (local ? "NB" : "BR");
                std::size_t blocks = owner ? (local ? 475 : 355) : 423;
                std::size_t blockLength = local ? 116 : 60;
                for (int i = 0; i < static_cast<int>(people.size()); ++i) {
                    FRec.Begin(name, '1', FMake);
                    const Names::TOwnerName full = owner ? Owner(local, i) : Breeder(local, i);
                    const std::uint64_t nameSeed = Mix(owner ? (local ? 24 : 14) : (local ? 25 : 15), i);
                    if (owner) {
                        FRec.Put(11, OwnerCode(i));
                        FRec.Put(17, (full.Company ? Names::Sjis("株式会社") : std::string()) + full.Name, 64);
                        FRec.Put(81, full.Name, 64);
                        FRec.Put(145, full.Kana, 50);
                        FRec.Put(195, full.Roman, 100);
                        FRec.Put(295, Names::Silks(Mix(local ? 23 : 13, i)), 60);
                        // Some local owners register a second colours.
                        if (local && i % 5 == 2) FRec.Put(355, Names::Silks(Mix(33, i)), 60);
                    } else {
                        FRec.Put(11, BreederCode(i));
                        FRec.Put(19, (full.Company ? Names::Sjis("有限会社") : std::string()) + full.Name, 72);
                        FRec.Put(91, full.Name, 72);
                        FRec.Put(163, full.Kana, 72);
                        FRec.Put(235, full.Roman, 168);
                        FRec.Put(403, Names::Place(Mix(15, i)), 20);
                    }
                    for (int b = 0; b < 2; ++b) {
                        TStatBlock s = people[i].Block[b == 0 ? 0 : 2];
                        if (b == 1) AddBlock(s, History(nameSeed, 6, 0, 0, 12));
                        std::size_t at = blocks + blockLength * b;
                        FRec.Num(at, 4, b == 0 ? FBaseYear : 0);
                        FRec.Num(at + 4, 10, s.Prize);
                        FRec.Num(at + 14, 10, local ? s.BaneiPrize : 0);
                        if (local) {
                            FRec.Num(at + 24, 20, 0);
                            PutCounts(at + 44, s.All);
                            PutCounts(at + 80, s.Banei);
                        } else {
                            PutCounts(at + 24, s.All);
                        }
                    }
                    w.Add("DIFN", year, stamp, FRec);
                    if (!local) FJV.Add("RCVN", year, stamp, FRec);
                }
            }
        }
        Horses();
        CourseRecords();
    }

    // A central horse that went on racing locally: its central record says "local" and
    // the local master holds a record of the same number.
    static bool MovedToLocal(int birthYear, int serial, int baseYear)
    {
        return serial % 25 == 7 && baseYear - birthYear >= 4;
    }
    // Older central horses whose registration was deleted.
    static bool Retired(int birthYear, int serial, int baseYear)
    {
        return serial % 4 == 1 && baseYear - birthYear >= 7;
    }

    // movedKetto: the central number of a horse moved to local racing (its local record).
    void HorseRecord(bool local, int birthYear, int serial, const THorseStats& hs, bool moved = false)
    {
        std::uint64_t seed = Mix(local && !moved ? 3 : 1, birthYear, serial);
        FRec.Begin(local ? "NU" : "UM", '1', moved ? Fmt("%04lld0102", FBaseYear) : FMake);
        FRec.Put(11, Ketto(local && !moved, birthYear, serial));
        const bool retired = !local && Retired(birthYear, serial, FBaseYear);
        FRec.Char(21, retired ? '1' : '0');
        FRec.Put(22, Fmt("%04lld0601", birthYear + 2));
        FRec.Put(30, retired ? Fmt("%04lld1225", birthYear + 6) : std::string("00000000"));
        FRec.Put(38, Fmt("%04lld%02lld%02lld", birthYear, 3 + static_cast<long long>(seed % 3),
                         1 + static_cast<long long>(seed / 5 % 28)));
        FRec.Put(46, Names::Horse(seed), 36);
        FRec.Char(178, local ? '0' : (FBaseYear - birthYear <= 6 ? '1' : '0'));
        const bool banei = local && !moved && serial >= BaneiSerial0;
        FRec.Num(198, 2, SymbolOf(seed, banei));
        FRec.Num(200, 1, SexOf(seed));
        FRec.Char(201, BreedOf(banei));
        FRec.Num(202, 2, CoatOf(seed));
        std::string anc[14];
        Pedigree(seed, birthYear, anc, banei);
        for (int k = 0; k < 14; ++k) {
            FRec.Put(204 + 46 * k, anc[k]);
            FRec.Put(214 + 46 * k, BreedingName(anc[k]), 36);
        }
        int trainer = TrainerOf(local && !moved, banei, seed);
        int owner = static_cast<int>((seed / 7) % (local ? NNCount : BNCount));
        int breeder = static_cast<int>((seed / 11) % (local ? NBCount : BRCount));
        const bool movedAway = !local && MovedToLocal(birthYear, serial, FBaseYear);
        FRec.Num(848, 1, local || movedAway ? 3 : 1 + trainer % 2);
        FRec.Put(849, TrainerCode(local, trainer));
        FRec.Put(854, Names::PersonShort(Mix(local ? 22 : 12, trainer)), 8);
        // The region of a local horse is that of its trainer.
        if (local) FRec.Put(862, TrainerRegion(banei, trainer), 20);
        FRec.Put(882, BreederCode(breeder));
        FRec.Put(890, BreederName(local, breeder), 72);
        FRec.Put(962, Names::Place(seed / 19), 20);
        FRec.Put(982, OwnerCode(owner));
        FRec.Put(988, OwnerName(local, owner), 64);
        FRec.Num(1052, 9, hs.Prize);
        FRec.Num(local ? 1070 : 1088, 9, hs.Prize / 2);
        for (int k = 0; k < 6; ++k)
            FRec.Num((local ? 1079 : 1106) + 3 * k, 3, hs.All.C[k]);
    }

    void Horses()
    {
        for (int svc = 0; svc < 2; ++svc) {
            bool local = svc == 1;
            int pool = local ? LocalPool : CentralPool;
            const auto& stats = local ? FLocal : FCentral;
            for (std::size_t slot = 0; slot < stats.size(); ++slot) {
                if (!stats[slot].Listed) continue;
                int birthYear = FFirstBirth + static_cast<int>(slot / pool), serial = static_cast<int>(slot % pool);
                HorseRecord(local, birthYear, serial, stats[slot]);
                std::string file = Fmt("%04lld9999", birthYear);
                (local ? FNV : FJV).Add("DIFN", file, FMake + "200000", FRec);
                if (!local && MovedToLocal(birthYear, serial, FBaseYear)) {
                    THorseStats later = stats[slot];
                    later.Prize /= 3;
                    HorseRecord(true, birthYear, serial, later, true);
                    FNV.Add("DIFN", file, FMake + "200000", FRec);
                    HorseRecord(false, birthYear, serial, stats[slot]);
                }
                if (!local && birthYear >= FBaseYear - 7 && serial % 10 == 0)
                    FJV.Add("TCVN", file, FMake + "200000", FRec);
                if (!local) {
                    SKRecord(birthYear, serial);
                    FJV.Add("BLDN", file, FMake + "210000", FRec);
                    // Sale prices come again with the horse's other records, so a later
                    // feed brings those of the horses it adds.
                    if (serial % 5 == 0) {
                        HSRecord(birthYear, serial);
                        FJV.Add("HOSN", Fmt("%04lld9999", birthYear + 1), FMake + "210000", FRec);
                    }
                    if (serial % 3 == 0) {
                        FRec.Begin("HY", '1', FMake);
                        FRec.Put(11, Ketto(false, birthYear, serial));
                        FRec.Put(21, Names::Horse(Mix(1, birthYear, serial)), 36);
                        FRec.Put(57, Names::Sjis("冠名＋") + Names::Place(serial), 64);
                        FJV.Add("HOYU", Fmt("%04lld9999", FBaseYear), FMake + "200000", FRec);
                    }
                }
            }
        }
    }

    // The local horse records of the Banei horses that ran.
    void BaneiHorses()
    {
        for (std::size_t slot = 0; slot < FBanei.size(); ++slot) {
            if (!FBanei[slot].Listed) continue;
            const int birthYear = FFirstBirth + static_cast<int>(slot / BaneiPool);
            const int serial = BaneiSerial0 + static_cast<int>(slot % BaneiPool);
            HorseRecord(true, birthYear, serial, FBanei[slot]);
            FNV.Add("DIFN", Fmt("%04lld9999", birthYear), FMake + "200000", FRec);
        }
    }

    void CourseRecords()
    {
        for (const auto& [key, value] : FRecords) {
            FRec.Begin("RC", '1', FMake);
            FRec.Char(11, '1');
            FRec.Put(12, value.first.substr(0, 8));
            FRec.Put(20, value.first.substr(8, 2));
            FRec.Put(22, "0101");
            FRec.Put(26, value.first.substr(10, 2));
            FRec.Num(95, 4, key / 100 % 10000);
            FRec.Num(99, 2, key % 100);
            FRec.Char(101, '1');
            int t = value.second;
            FRec.Put(102, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10));
            FJV.Add("DIFN", Fmt("%04lld9999", FBaseYear), FMake + "200000", FRec);
        }
        // Course descriptions of every central course.
        for (int course = 1; course <= 10; ++course)
            for (int d : {1200, 1600, 2000, 2400}) {
                FRec.Begin("CS", '1', FMake);
                FRec.Num(11, 2, course);
                FRec.Num(13, 4, d);
                FRec.Num(17, 2, 17);
                FRec.Put(19, Fmt("%04lld0101", FBaseYear - 1));
                FRec.Put(27,
                         Names::CourseName(course) + Names::Sjis("芝") + Names::Sjis(std::to_string(d)) +
                             Names::Sjis("ｍ。スタートから最初のコーナーまでの距離が長く、紛れの少ないコースです。"),
                         6800);
                FJV.Add("COMM", Fmt("%04lld9999", FBaseYear), FMake + "200000", FRec);
            }
    }

    // ---- pedigrees --------------------------------------------------------------
    static int LayerOf(const std::string& b) { return b[1] - '0'; }
    static bool IsStallion(const std::string& b) { return b[2] == '1'; }
    static int IndexOf(const std::string& b) { return std::atoi(b.c_str() + 3); }

    static bool IsBaneiBreeding(int index) { return index >= BaneiBreed0; }
    static int PoolSize(int layer, bool stallion, bool banei)
    {
        return banei ? (stallion ? BaneiStallions[layer] : BaneiMares[layer])
                     : (stallion ? Stallions[layer] : Mares[layer]);
    }
    int BreedingBirth(int layer, int index) const
    {
        return FBaseYear - BreedTop(layer) - index % BaneiBreed0 % BreedSpan(layer);
    }
    // A parent in the given generation for a foal born in the given year: born 3 to 25
    // years before it, drawn from the seed, of the foal's pool.
    std::string Parent(int layer, bool stallion, int foalBirth, std::uint64_t seed, bool banei) const
    {
        const int span = BreedSpan(layer), top = FBaseYear - BreedTop(layer);
        const int lo = std::clamp(top - foalBirth + 3, 0, span - 1), hi = std::clamp(top - foalBirth + 25, 0, span - 1);
        const int residue = lo + static_cast<int>(seed % static_cast<std::uint64_t>(hi - lo + 1));
        const int blocks = PoolSize(layer, stallion, banei) / span;
        return Breeding(layer, stallion,
                        (banei ? BaneiBreed0 : 0) +
                            static_cast<int>(seed / 1009 % static_cast<std::uint64_t>(blocks)) * span + residue);
    }

    // Sire and dam of a breeding horse; none above the oldest generation.
    bool Parents(const std::string& b, std::string& sire, std::string& dam) const
    {
        int layer = LayerOf(b);
        if (layer >= 4) return false;
        std::uint64_t s = Mix(layer, IsStallion(b) ? 1 : 2, IndexOf(b));
        const int birth = BreedingBirth(layer, IndexOf(b));
        const bool banei = IsBaneiBreeding(IndexOf(b));
        sire = Parent(layer + 1, true, birth, s, banei);
        dam = Parent(layer + 1, false, birth, s / 7919, banei);
        return true;
    }

    // The 14 ancestors of three generations: sire, dam, their parents, then the eight above.
    void Pedigree(std::uint64_t horseSeed, int birthYear, std::string anc[14], bool banei = false) const
    {
        anc[0] = Parent(0, true, birthYear, horseSeed, banei);
        anc[1] = Parent(0, false, birthYear, horseSeed / 3, banei);
        // Every 23rd horse is bred close: its dam's sire is its sire's sire (2x2), so
        // the fourteen ancestors above that stallion recur only through it and the
        // horse has crosses on both sides, derived ones and more than a dozen.
        if (horseSeed % 23 == 0) {
            std::string ss, sd, ds, dd;
            Parents(anc[0], ss, sd);
            const int base = banei ? BaneiBreed0 : 0, mares = PoolSize(0, false, banei);
            const int mare = IndexOf(anc[1]) - base;
            for (int step = 0; step < mares; ++step) {
                const int m = base + (mare + step) % mares;
                const int age = birthYear - BreedingBirth(0, m);
                if (age < 3 || age > 25) continue;
                Parents(Breeding(0, false, m), ds, dd);
                if (ds == ss) {
                    anc[1] = Breeding(0, false, m);
                    break;
                }
            }
        }
        for (int k = 0; k < 6; ++k)
            Parents(anc[k], anc[2 + 2 * k], anc[3 + 2 * k]);
    }

    static std::string BreedingName(const std::string& b)
    {
        return Names::Horse(Mix(LayerOf(b) + 100, IsStallion(b) ? 1 : 2, IndexOf(b)));
    }

    void SKRecord(int birthYear, int serial)
    {
        std::uint64_t seed = Mix(1, birthYear, serial);
        FRec.Begin("SK", '1', FMake);
        FRec.Put(11, Ketto(false, birthYear, serial));
        FRec.Put(21, Fmt("%04lld%02lld%02lld", birthYear, 3 + static_cast<long long>(seed % 3),
                         1 + static_cast<long long>(seed / 5 % 28)));
        FRec.Num(29, 1, SexOf(seed));
        FRec.Char(30, '1');
        FRec.Num(31, 2, CoatOf(seed));
        FRec.Char(33, '0');
        FRec.Num(34, 4, 0);
        FRec.Put(38, BreederCode(static_cast<int>((seed / 11) % BRCount)));
        FRec.Put(46, Names::Place(seed / 19), 20);
        std::string anc[14];
        Pedigree(seed, birthYear, anc);
        for (int k = 0; k < 14; ++k)
            FRec.Put(66 + 10 * k, anc[k]);
    }

    void HSRecord(int birthYear, int serial)
    {
        std::uint64_t seed = Mix(1, birthYear, serial);
        std::string anc[14];
        Pedigree(seed, birthYear, anc);
        std::string host;
        std::string market = Names::Market(seed, host);
        FRec.Begin("HS", '1', FMake);
        FRec.Put(11, Ketto(false, birthYear, serial));
        FRec.Put(21, anc[0]);
        FRec.Put(31, anc[1]);
        FRec.Num(41, 4, birthYear);
        FRec.Num(45, 6, 100 + static_cast<long long>(seed % 6));
        FRec.Put(51, host, 40);
        FRec.Put(91, Fmt("%04lld", birthYear + 1) + market, 80);
        FRec.Put(171, Fmt("%04lld0710", birthYear + 1));
        FRec.Put(179, Fmt("%04lld0712", birthYear + 1));
        FRec.Num(187, 1, 1);
        FRec.Num(188, 10, (10 + static_cast<long long>(seed % 400)) * 100000);
    }

    // The number of a horse with a master record (central, or local every third time),
    // born in the given year when the pools reach back that far.
    std::string RacedHorse(std::uint64_t seed, int birthYear) const
    {
        const bool local = seed % 3 == 0;
        const auto& stats = local ? FLocal : FCentral;
        const int pool = local ? LocalPool : CentralPool;
        const int years = static_cast<int>(stats.size()) / pool;
        if (years == 0) return "";
        const int slotYear = birthYear - FFirstBirth;
        if (slotYear < 0 || slotYear >= years) return "";
        for (int step = 0; step < pool; ++step) {
            const int serial = static_cast<int>((seed / 7 + static_cast<std::uint64_t>(step)) % pool);
            if (stats[static_cast<std::size_t>(slotYear) * pool + serial].Listed)
                return Ketto(local, FFirstBirth + slotYear, serial);
        }
        return "";
    }

    void Pedigrees()
    {
        const std::string stamp = FMake + "210000";
        const std::string file = Fmt("%04lld9999", FBaseYear);
        for (bool banei : {false, true})
            for (int layer = 0; layer < 5; ++layer)
                for (int sex = 0; sex < 2; ++sex)
                    for (int i = 0; i < PoolSize(layer, sex == 0, banei); ++i)
                        BreedingRecords(layer, sex, (banei ? BaneiBreed0 : 0) + i, file, stamp);
    }

    void BreedingRecords(int layer, int sex, int i, const std::string& file, const std::string& stamp)
    {
        const bool banei = IsBaneiBreeding(i);
        std::string b = Breeding(layer, sex == 0, i);
        std::uint64_t seed = Mix(layer + 100, sex + 1, i);
        FRec.Begin("HN", '1', FMake);
        FRec.Put(11, b);
        FRec.Num(21, 8, 0);
        const int birth = BreedingBirth(layer, i);
        // Some young mares raced before going to stud: they carry that horse number.
        const std::string raced = !banei && layer == 0 && sex == 1 && i % 40 == 5 ? RacedHorse(seed, birth) : "";
        if (raced.empty())
            FRec.Num(29, 10, 0);
        else
            FRec.Put(29, raced);
        FRec.Char(39, '0');
        FRec.Put(40, BreedingName(b), 36);
        FRec.Num(196, 4, birth);
        FRec.Num(200, 1, sex + 1);
        FRec.Char(201, BreedOf(banei));
        FRec.Num(202, 2, CoatOf(seed));
        // The heavy horses' forebears came from France.
        bool imported = banei ? layer >= 1 || seed % 3 == 0 : layer >= 2 || seed % 7 == 0;
        FRec.Num(204, 1, imported ? 1 : 0);
        FRec.Num(205, 4, imported ? birth + 3 : 0);
        FRec.Put(209, imported ? Names::Sjis(banei ? "仏国" : "米国") : Names::Place(seed), 20);
        std::string sire, dam;
        if (Parents(b, sire, dam)) {
            FRec.Put(229, sire);
            FRec.Put(239, dam);
        } else {
            FRec.Num(229, 20, 0);
        }
        FJV.Add("BLDN", file, stamp, FRec);
        if (!banei && layer == 0 && sex == 0) {
            FRec.Begin("BT", '1', FMake);
            FRec.Put(11, b);
            FRec.Put(21, Fmt("%030lld", 0));
            FRec.Put(51, BreedingName(Breeding(4, true, static_cast<int>(seed % Stallions[4]))) + Names::Sjis("系"),
                     36);
            FRec.Put(87, Names::Sjis("父系をたどると") + BreedingName(b) + Names::Sjis("に至る系統。"), 6800);
            FJV.Add("BLDN", file, stamp, FRec);
        }
    }

    // ---- training, ability tests, code changes, videos --------------------------
    void HillTraining()
    {
        // Two morning runs on the hill in the week before each recent central race day.
        for (QDate day = FBase.addDays(-28); day <= FBase; day = day.addDays(1)) {
            if (day.dayOfWeek() != 3 && day.dayOfWeek() != 4) continue;
            for (int centre = 0; centre < 2; ++centre)
                for (int k = 0; k < 60; ++k) {
                    std::uint64_t seed = Mix(day.toJulianDay(), centre, k);
                    int serial = static_cast<int>(seed % CentralPool);
                    int birthYear = FBaseYear - 3 - static_cast<int>(seed / 7 % 3);
                    FRec.Begin("HC", '1', D8(day));
                    FRec.Num(11, 1, centre);
                    FRec.Put(12, D8(day));
                    FRec.Num(20, 4, 600 + k);
                    FRec.Put(24, Ketto(false, birthYear, serial));
                    int f4 = 500 + static_cast<int>(seed % 60);
                    int l1 = 115 + static_cast<int>(seed / 3 % 15);
                    FRec.Num(34, 4, f4);
                    FRec.Num(38, 3, f4 - (f4 * 3 / 4));
                    FRec.Num(41, 4, f4 * 3 / 4);
                    FRec.Num(45, 3, f4 * 3 / 4 - f4 / 2);
                    FRec.Num(48, 4, f4 / 2);
                    FRec.Num(52, 3, f4 / 2 - l1);
                    FRec.Num(55, 3, l1);
                    FJV.Add("SLOP", D8(day).substr(0, 6) + "99", D8(day) + "120000", FRec);
                    THorseStats& hs =
                        FCentral[static_cast<std::size_t>(birthYear - FFirstBirth) * CentralPool + serial];
                    hs.Listed = true;
                }
        }
    }

    void AbilityTests()
    {
        // Weekly ability tests of young horses at two local courses.
        for (QDate day = std::min(std::max(FStart, FBase.addDays(-365)), FBase.addDays(-28)); day < FBase;
             day = day.addDays(1)) {
            if (day.dayOfWeek() != 2) continue;
            for (int course : {30, 44})
                for (int heat = 1; heat <= 3; ++heat) {
                    std::uint64_t seed = Mix(day.toJulianDay(), course, heat);
                    int distance = course == 30 ? 800 : 1000;
                    FRec.Begin("NR", '1', D8(day));
                    FRec.Put(11, D8(day));
                    FRec.Num(19, 2, course);
                    FRec.Num(21, 2, heat);
                    FRec.Num(24, 4, distance);
                    FRec.Num(32, 2, 24);
                    FRec.Num(55, 1, 0);
                    FRec.Num(56, 1, 1 + static_cast<int>(seed % 4));
                    std::string month = D8(day).substr(0, 6) + "99";
                    FNV.Add("NOSI", month, D8(day) + "180000", FRec);
                    int birthYear = day.year() - 2;
                    for (int h = 1; h <= 6; ++h) {
                        int serial = static_cast<int>(Mix(seed, h) % LocalPool);
                        std::uint64_t hseed = Mix(3, birthYear, serial);
                        int t = static_cast<int>(distance / 14.8 * 10) + h * 3;
                        FRec.Begin("NS", '1', D8(day));
                        FRec.Put(11, D8(day));
                        FRec.Num(19, 2, course);
                        FRec.Num(21, 2, heat);
                        FRec.Num(23, 2, h);
                        FRec.Put(25, Ketto(true, birthYear, serial));
                        FRec.Put(35, Names::Horse(hseed), 36);
                        FRec.Num(71, 1, SexOf(hseed));
                        FRec.Char(72, '1');
                        FRec.Num(75, 2, 2);
                        FRec.Put(82, Names::PersonShort(Mix(22, hseed % NCCount)), 8);
                        FRec.Put(103, Names::PersonShort(Mix(21, h)), 8);
                        FRec.Num(119, 3, 430 + static_cast<int>(hseed % 60));
                        FRec.Num(127, 2, h);
                        FRec.Put(131, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10));
                        FRec.Char(145, h <= 4 ? '1' : '2');
                        FRec.Char(146, h <= 4 ? '0' : '1');
                        FRec.Num(167, 3, 385 + h * 4);
                        FNV.Add("NOSI", month, D8(day) + "180000", FRec);
                        FLocal[static_cast<std::size_t>(birthYear - FFirstBirth) * LocalPool + serial].Listed = true;
                    }
                }
            BaneiAbilityTest(day);
            FNV.CloseAll();
        }
    }

    void BaneiAbilityTest(const QDate& day)
    {
        // One ばんえい heat a week: weights of a hexadecimal kind, and every result and
        // failure reason (合格, the three reasons of 不合格, 不参加).
        static const struct
        {
            char Result, Reason;
        } outcomes[] = {{'1', '0'}, {'2', '1'}, {'2', '2'}, {'2', '3'}, {'3', '0'}};
        constexpr int course = 83;
        const std::string month = D8(day).substr(0, 6) + "99";
        FRec.Begin("NR", '1', D8(day));
        FRec.Put(11, D8(day));
        FRec.Num(19, 2, course);
        FRec.Num(21, 2, 1);
        FRec.Num(24, 4, 200);
        FRec.Num(32, 2, 24);
        FRec.Num(55, 1, 0);
        FRec.Num(56, 1, 1);
        FNV.Add("NOSI", month, D8(day) + "180000", FRec);
        const int birthYear = day.year() - 2;
        const std::uint64_t seed = Mix(day.toJulianDay(), course, 1);
        for (int h = 1; h <= 5; ++h) {
            // Horses of the Banei pool, numbered as Banei horses.
            const int serial = BaneiSerial0 + static_cast<int>(Mix(seed, h) % BaneiPool);
            const std::uint64_t hseed = Mix(3, birthYear, serial);
            const bool ran = outcomes[h - 1].Result != '3';
            const int t = 1200 + h * 40 + static_cast<int>(seed % 60);
            FRec.Begin("NS", '1', D8(day));
            FRec.Put(11, D8(day));
            FRec.Num(19, 2, course);
            FRec.Num(21, 2, 1);
            FRec.Num(23, 2, h);
            FRec.Put(25, Ketto(true, birthYear, serial));
            FRec.Put(35, Names::Horse(hseed), 36);
            FRec.Num(71, 1, SexOf(hseed));
            FRec.Char(72, BreedOf(true));
            FRec.Num(75, 2, 2);
            FRec.Put(82, Names::PersonShort(Mix(22, TrainerOf(true, true, hseed))), 8);
            FRec.Put(103, Names::PersonShort(Mix(21, NKCount + h)), 8);
            FRec.Put(119, Fmt("%03llX", 900 + static_cast<long long>(hseed % 250)));
            FRec.Num(127, 2, ran ? h : 0);
            FRec.Put(131, ran ? Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) : std::string("0000"));
            FRec.Char(145, outcomes[h - 1].Result);
            FRec.Char(146, outcomes[h - 1].Reason);
            FNV.Add("NOSI", month, D8(day) + "180000", FRec);
            FBanei[static_cast<std::size_t>(birthYear - FFirstBirth) * BaneiPool +
                   static_cast<std::size_t>(serial - BaneiSerial0)]
                .Listed = true;
        }
    }

    void CodeChanges()
    {
        // A jockey, a trainer and an owner of the local service under new codes.
        static const struct
        {
            const char* Kind;
            int Index;
        } changes[] = {{"KS", 3}, {"CH", 5}, {"BN", 8}};
        for (const auto& c : changes) {
            FRec.Begin("CD", '1', D8(FBase.addDays(-2)));
            FRec.Put(11, c.Kind);
            std::string oldCode = c.Kind[0] == 'K'   ? JockeyCode(true, c.Index) + " "
                                  : c.Kind[0] == 'C' ? TrainerCode(true, c.Index) + " "
                                                     : OwnerCode(c.Index);
            std::string newCode = c.Kind[0] == 'B' ? OwnerCode(NNCount + c.Index) : Fmt("%05lld ", 39001 + c.Index);
            FRec.Put(13, newCode, 6);
            FRec.Put(19, oldCode, 6);
            FRec.Put(25,
                     c.Kind[0] == 'B' ? OwnerName(true, c.Index)
                                      : Names::Person(Mix(c.Kind[0] == 'K' ? 21 : 22, c.Index)),
                     64);
            FNV.Add("CHAN", D8(FBase.addDays(-2)), D8(FBase.addDays(-2)) + "200000", FRec);
        }
    }

    void WriteVideoList()
    {
        std::ofstream out(FJVRoot() + "/VideoList.txt", std::ios::binary | std::ios::trunc);
        for (const std::string& key : FVideo)
            out << key << "\r\n";
    }

    std::string FJVRoot() const { return FRoot + "/JV"; }

    // The standard times of the sample's races, as the store keeps them: one year file
    // "KijunTime/yyyy.DAT" of 19-byte records (flag "0", race key, time m ss f, CR LF)
    // sorted by key. The maker's service delivers them by download; the sample puts them
    // beside the feed so that an installation can take them as they are.
    bool WriteKijunTimes()
    {
        const std::string folder = FRoot + "/KijunTime";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return false;
        for (auto& [year, lines] : FKijun) {
            std::sort(lines.begin(), lines.end(),
                      [](const std::string& a, const std::string& b) { return a.compare(1, 12, b, 1, 12) < 0; });
            std::ofstream out(folder + "/" + std::to_string(year) + ".DAT", std::ios::binary | std::ios::trunc);
            for (const std::string& line : lines)
                out << line;
            if (!out) return false;
        }
        return true;
    }

    // The standard time of a race: near the winner's time, drawn from the race's own
    // seed so that the other records keep their bytes.
    void AddKijunTime(const TRaceInfo& r, std::uint64_t seed, int winTime)
    {
        const int t = winTime + static_cast<int>(Mix(seed, 991) % 11) - 5;
        FKijun[r.Date.year()].push_back("0" + RaceKey12(r) + Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) +
                                        "\r\n");
    }
    std::map<int, std::vector<std::string>> FKijun;

public:
    std::string FRoot;

private:
    TFeedWriter FJV, FNV;
    TRec FRec;
    QDate FBase, FStart, FEnd;
    int FBaseYear = 0, FFirstBirth = 0;
    std::string FMake;
    std::vector<THorseStats> FCentral, FLocal, FBanei;
    std::vector<TPersonStats> FKS, FCH, FBN, FBR, FNK, FNC, FNN, FNB;
    std::map<long long, std::pair<std::string, int>> FRecords;
    std::vector<std::string> FVideo;
    std::vector<TCombo> FCombos;
    std::vector<int> FOddsScratch;
    std::int64_t FRaces = 0, FRunnerCount = 0;
    std::vector<TRunner> FStars; // the latest main-race winners, oldest first
};

} // namespace

bool GenerateFeed(const TGenOptions& options, TGenResult& result, std::string& error)
{
    QDate base = QDate::fromString(QString::fromStdString(options.Base), "yyyyMMdd");
    if (!base.isValid()) {
        error = "the base date is not a valid date yyyymmdd: " + options.Base;
        return false;
    }
    if (options.Years < 0 || options.Years > 30 || options.Days < 0 || options.Days > 3660) {
        error = "the number of years must lie between 0 and 30, of days between 0 and 3660";
        return false;
    }
    // The target is replaced whole, so it may hold nothing but an earlier feed.
    std::error_code ec;
    fs::path target(options.Out), partial = target;
    if (fs::exists(fs::symlink_status(target, ec))) {
        bool feedOnly = fs::is_directory(fs::symlink_status(target, ec));
        for (fs::directory_iterator it(target, ec), end; feedOnly && !ec && it != end; it.increment(ec))
            feedOnly =
                it->path().filename() == "JV" || it->path().filename() == "NV" || it->path().filename() == "KijunTime";
        if (!feedOnly || ec) {
            error = target.string() + " holds more than a feed (JV, NV, KijunTime); give an empty or a new folder";
            return false;
        }
    }
    Names::Init();
    // Written beside the target and renamed at the end, so that a stopped run never
    // leaves a half feed where the controls look.
    partial += ".partial";
    fs::remove_all(partial, ec);
    fs::create_directories(partial, ec);
    if (ec) {
        error = "cannot create " + partial.string() + ": " + ec.message();
        return false;
    }
    {
        auto gen = std::make_unique<TGenerator>(options, partial.string());
        if (!gen->Run(result)) {
            error = gen->LateStamp().empty() ? "writing the feed failed (disk full or no access?)"
                                             : "a file is stamped after the feed's time: " + gen->LateStamp();
            return false;
        }
    }
    fs::remove_all(target, ec);
    fs::rename(partial, target, ec);
    if (ec) {
        error = "cannot rename " + partial.string() + " to " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}
