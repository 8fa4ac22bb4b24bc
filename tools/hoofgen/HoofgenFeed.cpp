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
#include <tuple>
#include <vector>

#include <QDate>

#include "HoofgenRecord.h"

namespace fs = std::filesystem;

namespace {

// Horses per birth year: as many as the races keep busy, each running every few weeks.
constexpr int CentralPool = 2500;
constexpr int LocalPool = 2000;
// Banei horses: a pool of their own, numbered after the local pool's horses.
constexpr int BaneiPool = 60;
constexpr int BaneiSerial0 = 10000;
constexpr int BaneiCourse = 83;
constexpr int Stallions[5] = {120, 300, 150, 110, 130}; // breeding horses per generation
// Enough mares of each age that every foal of a year has a dam of its own (one foal a
// dam a year): the racehorses of a birth year and the breeding horses of a generation.
constexpr int Mares[5] = {8600, 1500, 600, 300, 150};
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
constexpr int LocalCourseCount = static_cast<int>(std::size(LocalCourses));
int LocalCourseIndex(int course)
{
    for (int k = 0; k < LocalCourseCount; ++k)
        if (LocalCourses[k] == course) return k;
    return 0;
}

// The distances the races of each course are drawn from, turf and dirt (none: 0): the
// usual ones of those the course holds (CourseHoldsDistance).
struct TCourseDistances
{
    int Course;
    int Turf[10], Dirt[9];
};
constexpr TCourseDistances CourseDistances[] = {
    {1, {1200, 1500, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {2, {1200, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {3, {1200, 1800, 2000, 2600}, {1150, 1700, 2400}},
    {4, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400}, {1200, 1800, 2500}},
    {5, {1400, 1600, 1800, 2000, 2300, 2400, 2500, 3400}, {1300, 1400, 1600, 2100}},
    {6, {1200, 1600, 1800, 2000, 2200, 2500, 3600}, {1200, 1800, 2400, 2500}},
    {7, {1200, 1400, 1600, 2000, 2200, 3000}, {1200, 1400, 1800, 1900}},
    {8, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000, 3200}, {1200, 1400, 1800, 1900}},
    {9, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 3000, 3200}, {1200, 1400, 1800, 2000}},
    {10, {1200, 1700, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {30, {}, {1000, 1100, 1200, 1500, 1600, 1700, 1800, 2000}},
    {35, {}, {1000, 1200, 1400, 1600, 1800, 2000}},
    {36, {}, {850, 1300, 1400, 1600, 1800, 2000}},
    {42, {}, {800, 1300, 1400, 1500, 1900, 2000}},
    {43, {}, {1000, 1200, 1500, 1600, 1700, 1800, 2200}},
    {44, {}, {1000, 1200, 1400, 1500, 1600, 1650, 1800, 2000, 2600}},
    {45, {}, {900, 1400, 1500, 1600, 2000, 2100}},
    {46, {}, {900, 1300, 1400, 1500, 1700, 2000, 2100}},
    {47, {}, {800, 1400, 1600, 1800, 1900, 2500}},
    {48, {}, {920, 1500, 1700, 2000, 2100}},
    {50, {}, {820, 1230, 1400, 1700, 1870, 2400}},
    {51, {}, {800, 1400, 1500, 1800, 2000}},
    {54, {}, {800, 1300, 1400, 1600, 1900, 2400}},
    {55, {}, {900, 1300, 1400, 1750, 1800, 1860, 2000, 2500}},
};
// The distances of one course and surface; count: how many.
const int* DistancesOf(int course, bool turf, int& count)
{
    for (const TCourseDistances& c : CourseDistances)
        if (c.Course == course) {
            const int* list = turf ? c.Turf : c.Dirt;
            const int size = turf ? 10 : 9;
            count = 0;
            while (count < size && list[count] != 0)
                ++count;
            return list;
        }
    count = 0;
    return nullptr;
}
// The most runners the generator enters at a course, within CourseFieldLimit.
int FieldLimit(int course, bool banei)
{
    if (banei) return 10;
    if (course == 1 || course == 2 || course == 3 || course == 10) return 16;
    return course <= 10 ? 18 : 12;
}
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
    std::int64_t RunWeek = -1; // the week of its latest run (weeks from Monday)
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
    int Weight = 0, WeightDiff = 0, Carried = 0; // Carried: tenths of a kg (Banei: kg)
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
    int DrawMaxAge = 7;          // the oldest horse that still races in it
    char WeightRule = '4';       // 1 handicap, 2 by wins, 3 by age, 4 fixed by age and sex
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
        // The world is simulated from the Monday of the first week: a horse runs at most
        // once in a week, so the runners of a day follow from that week alone and feeds
        // of different lengths agree on the days they share.
        FSimStart = FStart.addDays(1 - FStart.dayOfWeek());
        FBaseYear = FBase.year();
        FFirstBirth = FSimStart.year() - 9;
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
        World();
    }

    // The first file of stored data stamped after the feed's time, when one was added.
    std::string LateStamp() const { return !FJV.LateStamp().empty() ? FJV.LateStamp() : FNV.LateStamp(); }

    bool Run(TGenResult& result)
    {
        Schedules();
        for (QDate d = FSimStart; d <= FEnd; d = d.addDays(1)) {
            if (d.dayOfWeek() >= 6) CentralDay(d);
            LocalDay(d);
            BaneiDay(d);
            if (IsOverseasDay(d) && d >= FStart && d < FBase) OverseasRace(d);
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
    // ---- the world --------------------------------------------------------------
    void World()
    {
        // People: each of a master takes its own place of the name table; the short name
        // is the family name, with the given name's first character where two of the
        // master share the family.
        const int sizes[4] = {static_cast<int>(FKS.size()), static_cast<int>(FCH.size()), static_cast<int>(FNK.size()),
                              static_cast<int>(FNC.size())};
        for (int m = 0; m < 4; ++m) {
            const int count = Names::PersonNameCount();
            int step = 37 + 2 * m;
            while (std::gcd(step, count) != 1)
                ++step;
            std::map<std::string, int> families;
            for (int i = 0; i < sizes[m]; ++i) {
                FPeople[m].push_back(
                    Names::PersonAt(static_cast<int>((static_cast<long long>(i) * step + 101 * m) % count)));
                ++families[FPeople[m].back().Family];
            }
            for (const Names::TPersonName& p : FPeople[m])
                FShort[m].push_back(families[p.Family] > 1 ? p.Family + p.GivenHead : p.Family);
        }
        // Licences: nobody rides before the first of April of the licence's year.
        for (bool local : {false, true}) {
            auto& out = local ? FNKLicence : FKSLicence;
            const int count = static_cast<int>((local ? FNK : FKS).size());
            for (int i = 0; i < count; ++i)
                out.push_back(
                    QDate(PersonKindOf(local, true, i, Mix(local ? 21 : 11, i)).IssueYear, 4, 1).toJulianDay());
        }
        // Local jockeys ride at their home course, the Banei jockeys at the Banei course.
        FCourseJockeys.assign(LocalCourseCount + 1, {});
        for (int i = 0; i < NKCount; ++i)
            FCourseJockeys[static_cast<std::size_t>(i % LocalCourseCount)].push_back(i);
        for (int i = 0; i < BaneiJockeys; ++i)
            FCourseJockeys[LocalCourseCount].push_back(NKCount + i);
        // Local horses race at their trainer's course.
        const int years = FBaseYear - FFirstBirth + 1;
        FLocalByCourse.assign(static_cast<std::size_t>(years * LocalCourseCount), {});
        for (int y = 0; y < years; ++y)
            for (int serial = 0; serial < LocalPool; ++serial) {
                const int trainer = TrainerOf(true, false, Mix(3, FFirstBirth + y, serial));
                FLocalByCourse[static_cast<std::size_t>(y * LocalCourseCount + trainer % LocalCourseCount)].push_back(
                    serial);
            }
        FJockeyCourse.assign(FKS.size(), -1);
        FJockeyBusy.assign(std::max(FKS.size(), FNK.size()), 0);
        // Runs abroad, chosen ahead so that the horses rest at home around them.
        for (QDate d = FSimStart.addDays(-14); d <= FEnd; d = d.addDays(1))
            if (IsOverseasDay(d))
                for (const TRunner& h : AbroadRunners(d)) {
                    FAbroad[HorseId(h)].push_back(d.toJulianDay());
                    FAbroadRuns[d.toJulianDay()].push_back(h);
                    FAbroadJockeys[d.toJulianDay()].push_back(h.Jockey);
                }
    }

    static double Ability(std::uint64_t seed) { return 40 + static_cast<double>(seed % 600) / 10.0; }

    // The day a central horse leaves central racing (retired, or moved to a local course):
    // in the year of its third to ninth birthday.
    static std::int64_t DeregistrationDay(int birthYear, std::uint64_t seed)
    {
        static const int lastAge[10] = {3, 3, 4, 4, 5, 5, 6, 7, 8, 9};
        const QDate d(birthYear + lastAge[seed / 41 % 10], 1 + static_cast<int>(seed / 43 % 12),
                      1 + static_cast<int>(seed / 47 % 28));
        return d.toJulianDay();
    }
    // Registered from the first of June of its second year.
    static std::int64_t RegistrationDay(int birthYear) { return QDate(birthYear + 2, 6, 1).toJulianDay(); }
    static std::int64_t WeekOf(std::int64_t julianDay) { return julianDay / 7; } // Monday to Sunday

    // Horses race every two to six weeks: a horse is due in the weeks of its rotation.
    static bool Due(std::uint64_t seed, std::int64_t week, bool local, bool banei)
    {
        const int cycle = banei   ? 2 + static_cast<int>(seed / 31 % 2)
                          : local ? 2 + static_cast<int>(seed / 31 % 3)
                                  : 2 + static_cast<int>(seed / 31 % 5);
        return (week + static_cast<std::int64_t>(seed / 37 % cycle)) % cycle == 0;
    }

    // Whether the horse may run on the day: registered, not deregistered, due this week and
    // not run yet in it, and at home two weeks away from a run abroad.
    bool MayRun(const TRunner& h, std::int64_t day, THorseStats& hs) const
    {
        const std::int64_t week = WeekOf(day);
        if (hs.RunWeek == week || !Due(h.Seed, week, h.Local, h.Banei)) return false;
        if (day < RegistrationDay(h.BirthYear)) return false;
        if (!h.Local && day >= DeregistrationDay(h.BirthYear, h.Seed)) return false;
        if (!h.Local && !FAbroad.empty()) {
            // From a week before its last run at home (eight days before) to a week after.
            auto it = FAbroad.find(HorseId(h));
            if (it != FAbroad.end())
                for (std::int64_t abroad : it->second)
                    if (day >= abroad - 8 - 6 && day <= abroad + 7) return false;
        }
        return true;
    }

    int DrawField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run)
    {
        const std::int64_t day = r.Date.toJulianDay();
        const int year = r.Date.year();
        const int courseIndex = LocalCourseIndex(r.Course);
        int n = 0;
        // A horse going abroad runs its last race at home in the main race eight days before.
        if (r.Central && r.RaceNo == 11) {
            auto it = FAbroadRuns.find(day + 8);
            if (it != FAbroadRuns.end())
                for (std::size_t k = 0; k < it->second.size(); ++k)
                    if (CentralCourse(r.Date, static_cast<int>(k)) == r.Course) {
                        TRunner h = it->second[k];
                        h.Jockey = 0;
                        Listed(h).RunWeek = WeekOf(day);
                        run[static_cast<std::size_t>(n++)] = h;
                    }
        }
        for (int attempt = 0; attempt < wanted * 60 && n < wanted; ++attempt) {
            TRunner h;
            h.BirthYear = year - rnd.Range(r.MinAge, r.DrawMaxAge);
            if (h.BirthYear < FFirstBirth) continue;
            if (r.Central) {
                h.Serial = rnd.Below(CentralPool);
            } else if (r.Banei) {
                h.Serial = BaneiSerial0 + rnd.Below(BaneiPool);
            } else {
                const auto& list = FLocalByCourse[static_cast<std::size_t>(
                    (h.BirthYear - FFirstBirth) * LocalCourseCount + courseIndex)];
                if (list.empty()) continue;
                h.Serial = list[static_cast<std::size_t>(rnd.Below(static_cast<int>(list.size())))];
            }
            h.Local = !r.Central;
            h.Banei = r.Banei;
            h.Seed = Mix(h.Local ? 3 : 1, h.BirthYear, h.Serial);
            THorseStats& hs = Listed(h);
            if (!MayRun(h, day, hs)) continue;
            // A central horse mostly runs where its own jockey rides that weekend.
            if (r.Central && FJockeyCourse[OwnJockey(r, h)] != r.Course &&
                Mix(h.Seed, static_cast<std::uint64_t>(WeekOf(day)), 7) % 4 != 0)
                continue;
            hs.RunWeek = WeekOf(day);
            run[static_cast<std::size_t>(n++)] = h;
        }
        return n;
    }

    // The central jockeys ride at one course through a meeting of two months (the course
    // drawn for them), from their licence on; those riding abroad that day ride nowhere
    // at home.
    void AssignCentralJockeys(const QDate& d)
    {
        const std::int64_t day = d.toJulianDay();
        const auto abroad = FAbroadJockeys.find(day);
        for (int j = 0; j < static_cast<int>(FJockeyCourse.size()); ++j) {
            int course = -1;
            if (j < KSCount && day >= FKSLicence[static_cast<std::size_t>(j)])
                course = CentralCourse(
                    d,
                    static_cast<int>(Mix(static_cast<std::uint64_t>(d.year() * 6 + (d.month() - 1) / 2), j, 61) % 3));
            if (abroad != FAbroadJockeys.end() &&
                std::find(abroad->second.begin(), abroad->second.end(), j) != abroad->second.end())
                course = -1;
            FJockeyCourse[static_cast<std::size_t>(j)] = course;
        }
    }

    // The jockeys who may ride at the race's course today.
    void CourseJockeys(const TRaceInfo& r, std::vector<int>& out) const
    {
        out.clear();
        const std::int64_t day = r.Date.toJulianDay();
        if (r.Central) {
            for (int j = 0; j < KSCount; ++j)
                if (FJockeyCourse[static_cast<std::size_t>(j)] == r.Course) out.push_back(j);
            return;
        }
        for (int j : FCourseJockeys[static_cast<std::size_t>(r.Banei ? LocalCourseCount : LocalCourseIndex(r.Course))])
            if (day >= FNKLicence[static_cast<std::size_t>(j)]) out.push_back(j);
    }

    // The jockey a horse's trainer gives it when he can.
    std::size_t OwnJockey(const TRaceInfo& r, const TRunner& h) const
    {
        if (r.Central) return static_cast<std::size_t>(Mix(h.Seed, 5) % KSCount);
        const auto& home =
            FCourseJockeys[static_cast<std::size_t>(r.Banei ? LocalCourseCount : LocalCourseIndex(r.Course))];
        return static_cast<std::size_t>(home[static_cast<std::size_t>(Mix(h.Seed, 5) % home.size())]);
    }

    // The horse's own jockey when he rides here today and is free in this race, otherwise
    // the jockey it has at this course (another free one when he is taken).
    int JockeyFor(const TRaceInfo& r, const TRunner& h)
    {
        CourseJockeys(r, FJockeyScratch);
        const auto& list = FJockeyScratch;
        if (list.empty()) return 0;
        const int own = static_cast<int>(OwnJockey(r, h));
        const bool here = std::find(list.begin(), list.end(), own) != list.end();
        int pick = own;
        if (!here || FJockeyBusy[static_cast<std::size_t>(own)]) {
            const std::size_t from =
                static_cast<std::size_t>(Mix(h.Seed, static_cast<std::uint64_t>(r.Course)) % list.size());
            pick = -1;
            for (std::size_t k = 0; k < list.size() && pick < 0; ++k) {
                const int j = list[(from + k) % list.size()];
                if (!FJockeyBusy[static_cast<std::size_t>(j)]) pick = j;
            }
            if (pick < 0) pick = list[from];
        }
        FJockeyBusy[static_cast<std::size_t>(pick)] = 1;
        return pick;
    }

    // The weight a runner carries by the race's weight rule: tenths of a kilogram, at a
    // Banei course whole kilograms (the sledge and its load).
    static int CarriedWeight(const TRaceInfo& r, const TRunner& h)
    {
        const int age = r.Date.year() - h.BirthYear;
        const bool female = SexOf(h.Seed) == 2;
        const double ability = Ability(h.Seed);
        if (r.Banei) {
            if (age == 2) return 480 + 10 * static_cast<int>(h.Seed / 53 % 8) - (female ? 20 : 0);
            return 560 + 30 * (r.RaceNo - 1) + 10 * static_cast<int>(ability / 20) - (female ? 20 : 0);
        }
        if (!r.Central || r.WeightRule == '1') {
            // Handicaps by ability, half kilograms.
            const int lo = r.Central ? 480 : 520, steps = r.Central ? 20 : 10;
            return lo + 5 * std::clamp(static_cast<int>((ability - 40) / 60 * steps), 0, steps);
        }
        int kg = 0;
        if (r.WeightRule == '3') {
            kg = age == 2 ? 55 : 57;
        } else {
            // Fixed by age and sex; the three-year-olds carry less until the autumn.
            kg = age >= 4 ? 58 : r.Date.month() >= 9 ? 56 : 55;
        }
        if (female) kg -= 2;
        if (r.WeightRule == '2') kg += static_cast<int>(ability / 25); // by its wins
        return kg * 10;
    }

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

    void LocalDay(const QDate& d)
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
    void BaneiDay(const QDate& d)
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

    // ---- the calendar of a race ---------------------------------------------------
    // G1 races are run on Sundays of their seasons (late winter, spring, early summer,
    // autumn), one a day, at the courses that hold them.
    static bool G1Sunday(const QDate& d)
    {
        if (d.dayOfWeek() != 7) return false;
        const int m = d.month(), day = d.day();
        return (m == 2 && day >= 18) || (m == 3 && day >= 22) || m == 4 || m == 5 || (m == 6 && day <= 7) || m == 10 ||
               m == 11 || m == 12;
    }
    static bool HoldsG1(int course) { return course >= 5 && course <= 9; }
    // The grade of the main race (race 11) of a central course-day: the day's one G1 at a
    // course that holds G1 races, otherwise now and then a G2, G3 or listed race.
    static char MainRaceGrade(const QDate& d, int course)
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
    static std::string Clock(int minutes) { return Fmt("%02lld%02lld", minutes / 60, minutes % 60); }

    // Distance, classes, ages, weight rule, start time and prize of a race.
    void SetUpRace(TRaceInfo& r, TRandom& rnd) const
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
        r.Weather = 1 + rnd.Below(3);
        r.Going = 1 + rnd.Below(4);
        // A race for one age is for that age only; the others are open to older horses.
        r.MinAge = minAge;
        r.MaxAge = minAge == maxAge ? maxAge : 99;
        r.DrawMaxAge = maxAge;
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
        SetUpRace(r, rnd);
        const int limit = FieldLimit(r.Course, r.Banei);
        // Graded races draw full fields. One draw a statement: the order of the operands
        // of + is the compiler's, and the feed must not depend on it.
        int field = 0;
        if (!r.Central)
            field = r.Banei ? rnd.Range(7, 10) : rnd.Range(8, 12);
        else if (r.Grade != ' ' && r.Grade != 'L')
            field = rnd.Range(14, 18);
        else {
            field = rnd.Range(10, 16);
            field += rnd.Below(3) == 0 ? 2 : 0;
        }
        const int wanted = std::min(limit, field);
        const int year = r.Date.year();

        // The field: horses of the right ages that are due to run this week and free.
        std::array<TRunner, 18> run{};
        const int n = DrawField(r, rnd, wanted, run);
        if (n < 2) return;
        FJockeyBusy.assign(FJockeyBusy.size(), 0);
        for (int i = 0; i < n; ++i) {
            TRunner& h = run[i];
            h.Number = i + 1;
            h.Frame = FrameOf(h.Number, n);
            h.Jockey = JockeyFor(r, h);
            h.Trainer = TrainerOf(h.Local, r.Banei, h.Seed);
            h.Owner = static_cast<int>((h.Seed / 7) % (r.Central ? BNCount : NNCount));
            h.Breeder = static_cast<int>((h.Seed / 11) % (r.Central ? BRCount : NBCount));
            const double ability = Ability(h.Seed) + (year - h.BirthYear) * 1.5;
            h.Belief = ability + (rnd.Unit() - 0.5) * 12;
            h.Score = ability + (rnd.Unit() - 0.5) * 30;
            h.Weight = 440 + static_cast<int>(h.Seed / 13 % 90) + rnd.Range(-4, 4) + (r.Banei ? 560 : 0);
            h.WeightDiff = rnd.Range(-8, 8);
            h.Carried = CarriedWeight(r, h);
        }
        if (r.Date < FStart) return; // simulated for the week's state only
        // Market belief: the chance of each horse to win, never so sure of one horse that
        // the favourite would pay back less than its stake, and some money on every horse.
        // The win pool follows it.
        for (double spread = 7.0;; spread *= 1.25) {
            double sum = 0, most = 0;
            for (int i = 0; i < n; ++i)
                sum += (run[i].P = std::exp(run[i].Belief / spread));
            for (int i = 0; i < n; ++i)
                most = std::max(most, run[i].P = 0.92 * run[i].P / sum + 0.08 / n);
            if (most <= 0.55) break;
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
        // The final odds: the bets on a runner that did not start are refunded, so the
        // pools hold the stakes on the starters only.
        FPools.Reset(seed);
        for (int i = 0; i < n; ++i)
            FPools.Refunded[static_cast<std::size_t>(i)] = NotStarted(run[i]);
        {
            const auto stake = [&](int i) { return run[i].P * Jitter(seed, 1, static_cast<std::size_t>(i)); };
            double total = 0;
            for (int i = 0; i < n; ++i)
                if (!NotStarted(run[i])) total += stake(i);
            // A runner that did not start has no odds and no popularity; popularity goes by
            // the odds of the starters, equal odds by the stakes.
            for (int i = 0; i < n; ++i)
                run[i].WinOdds = NotStarted(run[i]) ? 0 : PoolOdds(0.8, total, stake(i), 9999);
            for (int i = 0; i < n; ++i) {
                run[i].WinPop = 0;
                if (NotStarted(run[i])) continue;
                run[i].WinPop = 1;
                for (int k = 0; k < n; ++k)
                    if (k != i && !NotStarted(run[k]) &&
                        std::make_tuple(run[k].WinOdds, -stake(k), k) < std::make_tuple(run[i].WinOdds, -stake(i), i))
                        ++run[i].WinPop;
            }
        }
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
            Listed(run[i]).Listed = true;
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
    }

    // ---- overseas races ---------------------------------------------------------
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
    static bool IsOverseasDay(const QDate& d) { return d.dayOfWeek() == 7 && d.day() >= 22 && d.day() <= 28; }

    static std::int64_t HorseId(const TRunner& h) { return h.BirthYear * 100000LL + h.Serial; }

    // One or two good central horses of four or five, registered well past the day, and
    // their jockeys.
    std::vector<TRunner> AbroadRunners(const QDate& d) const
    {
        const std::uint64_t jd = static_cast<std::uint64_t>(d.toJulianDay());
        const std::size_t wanted = 1 + jd % 2;
        std::vector<TRunner> out;
        for (int j = 0; j < 5000 && out.size() < wanted; ++j) {
            TRunner h;
            h.BirthYear = d.year() - 4 - static_cast<int>(Mix(jd, j, 1) % 2);
            h.Serial = static_cast<int>(Mix(jd, j, 2) % CentralPool);
            h.Seed = Mix(1, h.BirthYear, h.Serial);
            if (Ability(h.Seed) < 88 || DeregistrationDay(h.BirthYear, h.Seed) < d.toJulianDay() + 60) continue;
            if (!out.empty() && HorseId(out[0]) == HorseId(h)) continue;
            h.Jockey = static_cast<int>(Mix(jd, out.size(), 77) % KSCount);
            if (!out.empty() && out[0].Jockey == h.Jockey) h.Jockey = (h.Jockey + 1) % KSCount;
            if (d.toJulianDay() < FKSLicence[static_cast<std::size_t>(h.Jockey)]) continue;
            out.push_back(h);
        }
        return out;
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
        FRec.Char(621, r.WeightRule);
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
        FRec.Put(90, TrainerShort(h.Local, h.Trainer), 8);
        FRec.Put(98, OwnerCode(h.Owner));
        FRec.Put(104, OwnerName(h.Local, h.Owner), 64);
        FRec.Put(168, Names::Silks(Mix(h.Local ? 23 : 13, h.Owner)), 60);
        const int apprentice = ApprenticeOf(h.Local, h.Jockey);
        // A Banei course reads the carried weight as hexadecimal kilograms.
        if (h.Banei)
            FRec.Put(288, Fmt("%03llX", h.Carried));
        else
            FRec.Num(288, 3, h.Carried - 10 * apprentice);
        FRec.Num(291, 3, 0);
        FRec.Num(294, 1, h.Seed % 9 == 0 ? 1 : 0);
        FRec.Put(296, JockeyCode(h.Local, h.Jockey));
        FRec.Num(301, 5, 0);
        FRec.Put(306, JockeyShort(h.Local, h.Jockey), 8);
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
            FRec.Put(328, Fmt(h.Banei ? "%03llX" : "%03lld", std::abs(h.WeightDiff)));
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
    // One pool per bet type: the stakes on each combination follow the market's chance of
    // it (the finishes of the first two and three by Harville) with a little noise of the
    // bettors, and each combination's odds are the pool after the take divided by its
    // stakes, cut to tenths. So popularity follows the odds, every payout is its odds,
    // and each book adds up to one over the payback.
    static double Exacta(const std::array<TRunner, 18>& run, int a, int b)
    {
        return run[a].P * run[b].P / std::max(1e-9, 1 - run[a].P);
    }
    static double FrameProb(const std::array<TRunner, 18>& run, int n, int f1, int f2)
    {
        double p = 0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b &&
                    ((run[a].Frame == f1 && run[b].Frame == f2) || (run[a].Frame == f2 && run[b].Frame == f1)))
                    p += Exacta(run, a, b);
        return p;
    }
    // The bettors' noise on the stakes of one combination: 0.85 to 1.15, from the race.
    static double Jitter(std::uint64_t seed, int type, std::size_t k)
    {
        std::uint64_t z = seed ^ (static_cast<std::uint64_t>(type) * 0x9E3779B97F4A7C15ull) ^
                          (static_cast<std::uint64_t>(k + 1) * 0xBF58476D1CE4E5B9ull);
        z = (z ^ (z >> 31)) * 0x94D049BB133111EBull;
        z ^= z >> 29;
        return 0.85 + 0.3 * static_cast<double>(z >> 11) / 9007199254740992.0;
    }
    // Odds in tenths: what the pool pays back per unit staked on it, cut to tenths, at
    // least the stake itself.
    static int PoolOdds(double payback, double total, double stake, int maxTenths)
    {
        const double odds = payback * total / std::max(stake, 1e-12);
        return static_cast<int>(std::clamp(std::floor(odds * 10 + 1e-9), 10.0, static_cast<double>(maxTenths)));
    }

    // Combinations of one bet type with their odds (tenths), in the order of the odds lines.
    struct TCombo
    {
        int A = 0, B = 0, C = 0; // horse or frame numbers
        int Odds = 0, Low = 0, High = 0;
        int Pop = 0;
        double Stake = 0;
        bool Gone = false; // a runner of it did not start: refunded, no odds
    };

    // The pools of the race being written, built when first asked for.
    struct TPools
    {
        std::uint64_t Seed = 0;
        std::array<std::vector<TCombo>, 9> Type;
        std::array<bool, 9> Built{};
        std::array<bool, 9> Ranked{};
        std::array<double, 9> Total{};
        // The chances of each ordered finish of the first three, by (a * 18 + b) * 18 + c.
        std::vector<double> Tri = std::vector<double>(18 * 18 * 18);
        std::array<bool, 18> Refunded{}; // by runner
        bool TriBuilt = false;
        void Reset(std::uint64_t seed)
        {
            Seed = seed;
            Built.fill(false);
            Ranked.fill(false);
            TriBuilt = false;
            Refunded.fill(false);
        }
    };

    // The runners' chances of finishing in the first `places`.
    static void TopChances(const std::array<TRunner, 18>& run, int n, int places, std::array<double, 18>& out)
    {
        out.fill(0);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                if (a == b) continue;
                const double ab = Exacta(run, a, b);
                if (places == 2) {
                    out[a] += ab;
                    out[b] += ab;
                    continue;
                }
                const double rest = std::max(1e-9, 1 - run[a].P - run[b].P);
                for (int c = 0; c < n; ++c) {
                    if (c == a || c == b) continue;
                    const double abc = ab * run[c].P / rest;
                    out[a] += abc;
                    out[b] += abc;
                    out[c] += abc;
                }
            }
    }

    // The place and wide pools pay each winning ticket its share of the pool after the
    // take and the winning stakes: odds = 1 + (payback x pool - winning stakes) /
    // (winners x stake). The range shown before the race runs from the dearest other
    // winners to the cheapest.
    static int ShareOdds(double payback, double total, double winning, int winners, double stake)
    {
        const double odds = 1 + (payback * total - winning) / (winners * std::max(stake, 1e-12));
        return static_cast<int>(std::clamp(std::floor(odds * 10 + 1e-9), 10.0, 99999.0));
    }

    static int PlacePaid(int starters) { return starters <= 7 ? 2 : 3; }
    int PoolStarters(int n) const
    {
        int starters = 0;
        for (int i = 0; i < n; ++i)
            starters += FPools.Refunded[static_cast<std::size_t>(i)] ? 0 : 1;
        return starters;
    }

    const std::vector<double>& Trifectas(const std::array<TRunner, 18>& run, int n)
    {
        if (!FPools.TriBuilt) {
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    if (a == b) continue;
                    const double ab = Exacta(run, a, b), rest = std::max(1e-9, 1 - run[a].P - run[b].P);
                    for (int c = 0; c < n; ++c)
                        FPools.Tri[static_cast<std::size_t>((a * 18 + b) * 18 + c)] =
                            c == a || c == b ? 0 : ab * run[c].P / rest;
                }
            FPools.TriBuilt = true;
        }
        return FPools.Tri;
    }
    static double TrioOf(const std::vector<double>& tri, int a, int b, int c)
    {
        auto at = [&](int x, int y, int z) { return tri[static_cast<std::size_t>((x * 18 + y) * 18 + z)]; };
        return at(a, b, c) + at(a, c, b) + at(b, a, c) + at(b, c, a) + at(c, a, b) + at(c, b, a);
    }

    void BuildPool(const std::array<TRunner, 18>& run, int n, int type)
    {
        std::vector<TCombo>& out = FPools.Type[static_cast<std::size_t>(type)];
        out.clear();
        auto add = [&](int a, int b, int c, double p) {
            TCombo k;
            k.A = a;
            k.B = b;
            k.C = c;
            k.Stake = p * Jitter(FPools.Seed, type, out.size());
            out.push_back(k);
        };
        switch (type) {
        case 2: { // place
            std::array<double, 18> top{};
            TopChances(run, n, PlacePaid(PoolStarters(n)), top);
            for (int a = 0; a < n; ++a)
                add(a + 1, 0, 0, top[static_cast<std::size_t>(a)]);
            break;
        }
        case 3: // bracket quinella
            for (int f1 = 1; f1 <= 8; ++f1)
                for (int f2 = f1; f2 <= 8; ++f2) {
                    int have1 = 0, have2 = 0;
                    for (int i = 0; i < n; ++i) {
                        have1 += run[i].Frame == f1;
                        have2 += run[i].Frame == f2;
                    }
                    if (!have1 || !have2 || (f1 == f2 && have1 < 2)) continue;
                    add(f1, f2, 0, FrameProb(run, n, f1, f2));
                }
            break;
        case 4:
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    add(a + 1, b + 1, 0, Exacta(run, a, b) + Exacta(run, b, a));
            break;
        case 5: { // wide: both in the first three
            const std::vector<double>& tri = Trifectas(run, n);
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b) {
                    double p = 0;
                    for (int c = 0; c < n; ++c)
                        if (c != a && c != b) p += TrioOf(tri, a, b, c);
                    add(a + 1, b + 1, 0, p);
                }
            break;
        }
        case 6:
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (a != b) add(a + 1, b + 1, 0, Exacta(run, a, b));
            break;
        case 7: {
            const std::vector<double>& tri = Trifectas(run, n);
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    for (int c = b + 1; c < n; ++c)
                        add(a + 1, b + 1, c + 1, TrioOf(tri, a, b, c));
            break;
        }
        case 8: {
            const std::vector<double>& tri = Trifectas(run, n);
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    for (int c = 0; c < n; ++c)
                        if (a != b && c != a && c != b)
                            add(a + 1, b + 1, c + 1, tri[static_cast<std::size_t>((a * 18 + b) * 18 + c)]);
            break;
        }
        }
        // The stakes on combinations of a runner that did not start are refunded.
        auto refunded = [&](int horse) { return horse >= 1 && FPools.Refunded[static_cast<std::size_t>(horse - 1)]; };
        auto frameGone = [&](int frame, bool pair) {
            int running = 0;
            for (int i = 0; i < n; ++i)
                running += run[i].Frame == frame && !FPools.Refunded[static_cast<std::size_t>(i)] ? 1 : 0;
            return running < (pair ? 2 : 1);
        };
        double total = 0;
        std::vector<double> live; // the stakes that stay in the pool, ascending
        for (TCombo& k : out) {
            k.Gone = type == 3 ? frameGone(k.A, k.A == k.B) || frameGone(k.B, k.A == k.B)
                               : refunded(k.A) || refunded(k.B) || refunded(k.C);
            if (k.Gone) continue;
            total += k.Stake;
            live.push_back(k.Stake);
        }
        std::sort(live.begin(), live.end());
        FPools.Total[static_cast<std::size_t>(type)] = total;
        static const double payback[9] = {0, 0.8, 0.8, 0.775, 0.775, 0.775, 0.75, 0.75, 0.725};
        static const int most[9] = {0, 9999, 9999, 99999, 999999, 99999, 999999, 999999, 9999999};
        const double back = payback[type];
        if (type == 2 || type == 5) {
            // The other winners' stakes bound the share: the dearest others give the lower
            // odds, the cheapest the upper. Taken from the whole pool, so both bounds fall
            // as the stake rises, and the payout, which lies between them, with them.
            const int winners = type == 2 ? PlacePaid(PoolStarters(n)) : 3;
            const std::size_t m =
                std::min<std::size_t>(static_cast<std::size_t>(winners - 1), live.empty() ? 0 : live.size() - 1);
            for (TCombo& c : out) {
                if (c.Gone) continue;
                // The sums of the m largest and smallest live stakes other than this one.
                double lowOthers = 0, highOthers = 0;
                bool skippedLow = false, skippedHigh = false;
                for (std::size_t j = 0, taken = 0; j < live.size() && taken < m; ++j) {
                    const double v = live[live.size() - 1 - j];
                    if (!skippedLow && v == c.Stake) {
                        skippedLow = true;
                        continue;
                    }
                    lowOthers += v;
                    ++taken;
                }
                for (std::size_t j = 0, taken = 0; j < live.size() && taken < m; ++j) {
                    const double v = live[j];
                    if (!skippedHigh && v == c.Stake) {
                        skippedHigh = true;
                        continue;
                    }
                    highOthers += v;
                    ++taken;
                }
                c.Low = std::min(ShareOdds(back, total, c.Stake + lowOthers, winners, c.Stake), most[type]);
                c.High = std::min(ShareOdds(back, total, c.Stake + highOthers, winners, c.Stake), most[type]);
                c.Odds = c.Low;
            }
        } else {
            for (TCombo& c : out)
                if (!c.Gone) c.Odds = PoolOdds(back, total, c.Stake, most[type]);
        }
        FPools.Built[static_cast<std::size_t>(type)] = true;
    }
    // The stake on the wide pair of horses x and y (either order) of a built wide pool.
    static double WideStake(const std::vector<TCombo>& wide, int n, int x, int y)
    {
        const int a = std::min(x, y) - 1, b = std::max(x, y) - 1;
        // Pairs run (0,1), (0,2), ..., (1,2), ...: the pairs before row a, then b's place.
        const std::size_t at = static_cast<std::size_t>(a * (2 * n - a - 1) / 2 + (b - a - 1));
        return at < wide.size() ? wide[at].Stake : 0;
    }

    const std::vector<TCombo>& Pool(const std::array<TRunner, 18>& run, int n, int type)
    {
        if (!FPools.Built[static_cast<std::size_t>(type)]) BuildPool(run, n, type);
        return FPools.Type[static_cast<std::size_t>(type)];
    }
    // The order of popularity: by the odds, equal odds by the stakes, as the pool ranks.
    static bool MorePopular(const TCombo& x, std::size_t i, const TCombo& y, std::size_t j)
    {
        return std::make_tuple(x.Odds, x.High, -x.Stake, i) < std::make_tuple(y.Odds, y.High, -y.Stake, j);
    }
    // The pool with every combination's popularity: the rank of its odds among the
    // combinations still in the pool (0 for one that is refunded).
    const std::vector<TCombo>& RankedPool(const std::array<TRunner, 18>& run, int n, int type)
    {
        Pool(run, n, type);
        std::vector<TCombo>& combos = FPools.Type[static_cast<std::size_t>(type)];
        if (!FPools.Ranked[static_cast<std::size_t>(type)]) {
            std::vector<std::size_t> idx;
            for (std::size_t k = 0; k < combos.size(); ++k) {
                combos[k].Pop = 0;
                if (!combos[k].Gone) idx.push_back(k);
            }
            std::sort(idx.begin(), idx.end(),
                      [&](std::size_t a, std::size_t b) { return MorePopular(combos[a], a, combos[b], b); });
            for (std::size_t k = 0; k < idx.size(); ++k)
                combos[idx[k]].Pop = static_cast<int>(k) + 1;
            FPools.Ranked[static_cast<std::size_t>(type)] = true;
        }
        return combos;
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
        // A combination of a runner that did not start is not on sale: its odds and
        // popularity read "----" when the runner was scratched before the sale, "****"
        // when it was excluded at the start, after the sale. Its stakes are refunded.
        const auto gone = [&](const TCombo& c, int type) {
            char mark = '-';
            for (int i = 0; i < n; ++i) {
                const bool in = type == 3 ? run[i].Frame == c.A || run[i].Frame == c.B
                                          : run[i].Number == c.A || run[i].Number == c.B || run[i].Number == c.C;
                if (in && run[i].Abnormal >= 2 && run[i].Abnormal <= 3) mark = '*';
            }
            return mark;
        };
        const auto value = [&](std::size_t pos, std::size_t width, long long v, bool off, char mark) {
            if (off)
                FRec.Put(pos, std::string(width, mark));
            else
                FRec.Num(pos, width, v);
        };
        if (kind == 1) {
            FRec.Put(39, "777");
            FRec.Char(42, PlacePaid(PoolStarters(n)) == 2 ? '2' : '3');
            const std::vector<TCombo>& place = RankedPool(run, n, 2);
            for (int i = 0; i < n; ++i) {
                const TRunner& h = run[i];
                std::size_t at = 43 + 8 * (h.Number - 1);
                const TCombo& p = place[static_cast<std::size_t>(i)];
                const char mark = gone(p, 2);
                FRec.Num(at, 2, h.Number);
                value(at + 2, 4, h.WinOdds, p.Gone, mark);
                value(at + 6, 2, h.WinPop, p.Gone, mark);
                at = 267 + 12 * (h.Number - 1);
                FRec.Num(at, 2, h.Number);
                value(at + 2, 4, std::min(9999, p.Low), p.Gone, mark);
                value(at + 6, 4, std::min(9999, p.High), p.Gone, mark);
                value(at + 10, 2, p.Pop, p.Gone, mark);
            }
            const std::vector<TCombo>& frames = RankedPool(run, n, 3);
            for (std::size_t k = 0; k < frames.size() && k < 36; ++k) {
                const TCombo& c = frames[k];
                const char mark = gone(c, 3);
                std::size_t at = 603 + 9 * k;
                FRec.Num(at, 1, c.A);
                FRec.Num(at + 1, 1, c.B);
                value(at + 2, 5, c.Odds, c.Gone, mark);
                value(at + 7, 2, c.Pop, c.Gone, mark);
            }
            // Votes (the pools' totals) in hundreds of yen.
            for (int t = 0; t < 3; ++t)
                FRec.Num(927 + 11 * t, 11, PoolVotes(r, t == 0 ? 1 : t == 1 ? 2 : 3));
            return;
        }
        FRec.Char(39, '7');
        static const int type[] = {0, 0, 4, 5, 6, 7, 8};
        static const std::size_t width[] = {0, 0, 13, 17, 13, 15, 17};
        std::size_t at = 40;
        for (const TCombo& c : RankedPool(run, n, type[kind])) {
            FRec.Num(at, 2, c.A);
            FRec.Num(at + 2, 2, c.B);
            std::size_t p = at + 4;
            if (kind >= 5) {
                FRec.Num(p, 2, kind == 5 || kind == 6 ? c.C : 0);
                p += 2;
            }
            const char mark = gone(c, type[kind]);
            if (kind == 3) {
                value(p, 5, c.Low, c.Gone, mark);
                value(p + 5, 5, c.High, c.Gone, mark);
                value(p + 10, 3, c.Pop, c.Gone, mark);
            } else if (kind == 6) {
                value(p, 7, c.Odds, c.Gone, mark);
                value(p + 7, 4, c.Pop, c.Gone, mark);
            } else {
                value(p, 6, c.Odds, c.Gone, mark);
                value(p + 6, 3, c.Pop, c.Gone, mark);
            }
            at += width[kind];
        }
        FRec.Num(FRec.Length() - 13, 11, PoolVotes(r, type[kind]));
    }

    // The total sold of a pool, in hundreds of yen: more for main races and central ones.
    static long long PoolVotes(const TRaceInfo& r, int type)
    {
        static const int share[9] = {0, 8, 10, 3, 12, 8, 8, 15, 30};
        const long long base = r.Central ? (r.RaceNo == 11 ? 4000000 : 800000) : r.Banei ? 60000 : 150000;
        const long long jitter = static_cast<long long>(Mix(r.Date.toJulianDay(), r.RaceNo, type) % 40);
        return base * share[type] / 10 * (80 + jitter) / 100;
    }

    // Odds (the payout basis) and popularity of one combination among all of its bet type.
    std::pair<int, int> ComboOdds(const std::array<TRunner, 18>& run, int n, int type, int a, int b, int c)
    {
        const std::vector<TCombo>& combos = Pool(run, n, type);
        std::size_t target = combos.size();
        for (std::size_t k = 0; k < combos.size() && target == combos.size(); ++k)
            if (combos[k].A == a && combos[k].B == b && combos[k].C == c) target = k;
        if (target == combos.size()) return {0, 0};
        const TCombo& mine = combos[target];
        if (mine.Gone) return {0, 0};
        int pop = 1;
        for (std::size_t k = 0; k < combos.size(); ++k)
            if (!combos[k].Gone && MorePopular(combos[k], k, mine, target)) ++pop;
        return {mine.Odds, pop};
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
        const int paid = PlacePaid(starters);
        // The place and wide pools share out among their winning tickets: the payout of
        // each lies within the range its odds showed.
        double placeWinning = 0, wideWinning = 0;
        {
            const std::vector<TCombo>& place = Pool(run, n, 2);
            for (int i = 0; i < n; ++i)
                if (run[i].Place >= 1 && run[i].Place <= paid) placeWinning += place[static_cast<std::size_t>(i)].Stake;
            const std::vector<TCombo>& wide = Pool(run, n, 5);
            for (const auto& w : wides)
                wideWinning += WideStake(wide, n, w.first, w.second);
        }
        auto share = [&](int type, std::size_t k, double winning, int winners) {
            const TCombo& c = FPools.Type[static_cast<std::size_t>(type)][k];
            return std::clamp(ShareOdds(type == 2 ? 0.8 : 0.775, FPools.Total[static_cast<std::size_t>(type)], winning,
                                        winners, c.Stake),
                              c.Low, c.High);
        };
        slot = 0;
        for (int i : byNumber) {
            const TRunner& h = run[i];
            if (h.Place < 1 || h.Place > paid || slot >= 5) continue;
            const auto [odds, pop] = ComboOdds(run, n, 2, h.Number, 0, 0);
            (void)odds;
            entry(141 + 13 * slot++, Fmt("%02lld", h.Number), share(2, static_cast<std::size_t>(i), placeWinning, paid),
                  pop, 2);
        }
        // The pair bets: entries from `at`, `width` bytes each, at most `most` of them.
        auto pairs = [&](std::size_t at, std::size_t width, int most, int type,
                         const std::vector<std::pair<int, int>>& list, const char* format, int popWidth) {
            for (std::size_t k = 0; k < list.size() && k < static_cast<std::size_t>(most); ++k) {
                auto [odds, pop] = ComboOdds(run, n, type, list[k].first, list[k].second, 0);
                if (type == 5) {
                    const int a = list[k].first - 1, b = list[k].second - 1;
                    odds = share(5, static_cast<std::size_t>(a * (2 * n - a - 1) / 2 + (b - a - 1)), wideWinning, 3);
                }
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
            // The win pool's stakes, which its odds came from.
            long long votes =
                static_cast<long long>(run[i].P * Jitter(FPools.Seed, 1, static_cast<std::size_t>(i)) * 5000000);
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
            int t = static_cast<int>(r.Distance / 16.2 * 10) + std::max(0, run[i].WinPop - 1) * 2;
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
        // An entered horse that did not make the field, registered on the race's day: it
        // has its master records too.
        int serial = (h.Serial + 1) % CentralPool;
        while (DeregistrationDay(h.BirthYear, Mix(1, h.BirthYear, serial)) <= r.Date.toJulianDay())
            serial = (serial + 1) % CentralPool;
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
            // Hexadecimal at a Banei course, as in the runner record.
            const char* format = r.Banei ? "%03llX" : "%03lld";
            FRec.Put(at + 38, Fmt(format, run[i].Weight));
            FRec.Char(at + 41, run[i].WeightDiff < 0 ? '-' : run[i].WeightDiff > 0 ? '+' : ' ');
            FRec.Put(at + 42, Fmt(format, std::abs(run[i].WeightDiff)));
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
            // The new jockey rides at this course today and in no other runner of the race.
            const TRunner& h = run[0];
            CourseJockeys(r, FJockeyScratch);
            int other = -1;
            for (int j : FJockeyScratch) {
                bool rides = false;
                for (int i = 0; i < n; ++i)
                    rides = rides || run[i].Jockey == j;
                if (!rides) {
                    other = j;
                    break;
                }
            }
            if (other < 0) return;
            FRec.Num(35, 2, h.Number);
            FRec.Put(37, Names::Horse(h.Seed), 36);
            FRec.Num(73, 3, h.Carried);
            FRec.Put(76, JockeyCode(h.Local, other));
            FRec.Put(81, JockeyShort(h.Local, other), 34);
            FRec.Num(115, 1, 0);
            FRec.Num(116, 3, h.Carried);
            FRec.Put(119, JockeyCode(h.Local, h.Jockey));
            FRec.Put(124, JockeyShort(h.Local, h.Jockey), 34);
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
    static std::string JockeyCode(bool local, int i) { return Fmt("%05lld", (local ? 31001 : 1001) + i); }
    static std::string TrainerCode(bool local, int i) { return Fmt("%05lld", (local ? 32001 : 1001) + i); }
    const std::string& JockeyShort(bool local, int i) const
    {
        return FShort[local ? 2 : 0][static_cast<std::size_t>(i)];
    }
    const std::string& TrainerShort(bool local, int i) const
    {
        return FShort[local ? 3 : 1][static_cast<std::size_t>(i)];
    }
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
        // Jockeys ride from their licence on, but a trainer keeps his horses from the
        // feed's first day: he holds his licence before it.
        if (!jockey) k.IssueYear = std::min(k.IssueYear, FStart.year() - 1);
        if (k.Withdrawn) {
            k.WithdrawalYear = FStart.year() - 1 - (i - active - banei) % 3;
            k.IssueYear = std::min(k.IssueYear, k.WithdrawalYear - 3);
        }
        return k;
    }

    void PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer, const TPersonKind& k,
                    int master, int i)
    {
        const Names::TPersonName& name = FPeople[static_cast<std::size_t>(master)][static_cast<std::size_t>(i)];
        FRec.Begin(kind, '1', FMake);
        FRec.Put(11, code);
        FRec.Char(16, k.Withdrawn ? '1' : '0');
        FRec.Put(17, Fmt("%04lld0401", k.IssueYear));
        FRec.Put(25, k.Withdrawn ? Fmt("%04lld0331", k.WithdrawalYear) : std::string("00000000"));
        // Jockeys take their licence at 18 to 21, trainers at 28 to 42.
        const int licensedAt = trainer ? 28 + static_cast<int>(seed / 3 % 15) : 18 + static_cast<int>(seed / 3 % 4);
        FRec.Put(33, Fmt("%04lld%02lld%02lld", k.IssueYear - licensedAt, 1 + static_cast<long long>(seed % 12),
                         1 + static_cast<long long>(seed % 28)));
        FRec.Put(41, name.Full, 34);
        const std::string& shortName = FShort[static_cast<std::size_t>(master)][static_cast<std::size_t>(i)];
        if (trainer) {
            FRec.Put(75, name.Kana, 30);
            FRec.Put(105, shortName, 8);
            FRec.Put(113, name.Roman, 80);
        } else {
            FRec.Put(109, name.Kana, 30);
            FRec.Put(139, shortName, 8);
            FRec.Put(147, name.Roman, 80);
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
                PersonHead(local ? "NK" : "KS", JockeyCode(local, i), seed, false, k, local ? 2 : 0, i);
                FRec.Num(230, 1, local ? 3 : 1 + i % 2);
                if (local) FRec.Put(231, Region(local, k, i), 20);
                const int trainer = k.Banei ? NCCount + i % BaneiTrainers : i % (local ? NCCount : CHCount);
                if (!k.Withdrawn && i % 4 != 0) FRec.Put(256, TrainerShort(local, trainer), 8);
                static const std::size_t ks[3] = {1015, 2067, 3119}, nk[3] = {1135, 2599, 4063};
                PersonBlocks(WithHistory(jockeys[i], k, seed, HomeSlot(local, k, i)), local ? nk : ks, !local);
                w.Add("DIFN", year, stamp, FRec);
                if (!local) FJV.Add("RCVN", year, stamp, FRec);
            }
            const auto& trainers = local ? FNC : FCH;
            for (int i = 0; i < static_cast<int>(trainers.size()); ++i) {
                const std::uint64_t seed = Mix(local ? 22 : 12, i);
                const TPersonKind k = PersonKindOf(local, false, i, seed);
                PersonHead(local ? "NC" : "CH", TrainerCode(local, i), seed, true, k, local ? 3 : 1, i);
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

    // Central horses whose registration was deleted by the feed's day.
    bool Retired(int birthYear, int serial) const
    {
        return DeregistrationDay(birthYear, Mix(1, birthYear, serial)) <= FBase.toJulianDay();
    }
    // A central horse that went on racing locally when it left: its central record says
    // "local" and the local master holds a record of the same number.
    bool MovedToLocal(int birthYear, int serial) const { return serial % 25 == 7 && Retired(birthYear, serial); }

    // movedKetto: the central number of a horse moved to local racing (its local record).
    void HorseRecord(bool local, int birthYear, int serial, const THorseStats& hs, bool moved = false)
    {
        std::uint64_t seed = Mix(local && !moved ? 3 : 1, birthYear, serial);
        FRec.Begin(local ? "NU" : "UM", '1', moved ? Fmt("%04lld0102", FBaseYear) : FMake);
        FRec.Put(11, Ketto(local && !moved, birthYear, serial));
        const bool retired = !local && Retired(birthYear, serial);
        FRec.Char(21, retired ? '1' : '0');
        FRec.Put(22, Fmt("%04lld0601", birthYear + 2));
        FRec.Put(30, retired ? D8(QDate::fromJulianDay(DeregistrationDay(birthYear, seed))) : std::string("00000000"));
        FRec.Put(38, Fmt("%04lld%02lld%02lld", birthYear, 3 + static_cast<long long>(seed % 3),
                         1 + static_cast<long long>(seed / 5 % 28)));
        FRec.Put(46, Names::Horse(seed), 36);
        FRec.Char(178, local || retired ? '0' : '1');
        const bool banei = local && !moved && serial >= BaneiSerial0;
        FRec.Num(198, 2, SymbolOf(seed, banei));
        FRec.Num(200, 1, SexOf(seed));
        FRec.Char(201, BreedOf(banei));
        FRec.Num(202, 2, CoatOf(seed));
        std::string anc[14];
        Pedigree(seed, birthYear, HorseFoalIndex(local && !moved, serial), anc, banei);
        for (int k = 0; k < 14; ++k) {
            FRec.Put(204 + 46 * k, anc[k]);
            FRec.Put(214 + 46 * k, BreedingName(anc[k]), 36);
        }
        int trainer = TrainerOf(local && !moved, banei, seed);
        int owner = static_cast<int>((seed / 7) % (local ? NNCount : BNCount));
        int breeder = static_cast<int>((seed / 11) % (local ? NBCount : BRCount));
        const bool movedAway = !local && MovedToLocal(birthYear, serial);
        FRec.Num(848, 1, local || movedAway ? 3 : 1 + trainer % 2);
        FRec.Put(849, TrainerCode(local, trainer));
        FRec.Put(854, TrainerShort(local, trainer), 8);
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
                if (!local && MovedToLocal(birthYear, serial)) {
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
        // Course descriptions of every central course: four of the turf courses it holds.
        for (int course = 1; course <= 10; ++course) {
            int count = 0;
            const int* list = DistancesOf(course, true, count);
            for (int k = 0; k < std::min(count, 4); ++k) {
                const int d = list[k];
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

    // The dam of the k-th foal of a birth year (of one pool or generation): a mare of the
    // generation above, born 3 to 25 years before it, and no other foal's of that year,
    // so that a mare has one foal a year.
    std::string Dam(int layer, int foalBirth, long long k, bool banei) const
    {
        const int span = BreedSpan(layer), top = FBaseYear - BreedTop(layer);
        const int lo = std::clamp(top - foalBirth + 3, 0, span - 1), hi = std::clamp(top - foalBirth + 25, 0, span - 1);
        const int residues = hi - lo + 1;
        const long long eligible = static_cast<long long>(residues) * (PoolSize(layer, false, banei) / span);
        long long step = 7919;
        while (std::gcd(step, eligible) != 1)
            ++step;
        const long long t = (k * step + static_cast<long long>(foalBirth) * 31) % eligible;
        return Breeding(layer, false,
                        (banei ? BaneiBreed0 : 0) + static_cast<int>(t / residues) * span + lo +
                            static_cast<int>(t % residues));
    }
    // A breeding horse's place among the breeding horses of its generation and birth year.
    static long long FoalIndex(int layer, bool stallion, int index)
    {
        const int span = BreedSpan(layer), own = index % BaneiBreed0 / span;
        const bool banei = IsBaneiBreeding(index);
        return stallion ? own : (PoolSize(layer, true, banei) + span - 1) / span + own;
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
        dam = Dam(layer + 1, birth, FoalIndex(layer, IsStallion(b), IndexOf(b)), banei);
        return true;
    }

    // A racehorse's place among the foals of its birth year: the central horses, then the
    // local ones; the Banei horses have mares of their own.
    static long long HorseFoalIndex(bool local, int serial)
    {
        if (serial >= BaneiSerial0) return serial - BaneiSerial0;
        return local ? CentralPool + serial : serial;
    }

    // The 14 ancestors of three generations: sire, dam, their parents, then the eight above.
    void Pedigree(std::uint64_t horseSeed, int birthYear, long long foalIndex, std::string anc[14],
                  bool banei = false) const
    {
        anc[0] = Parent(0, true, birthYear, horseSeed, banei);
        anc[1] = Dam(0, birthYear, foalIndex, banei);
        // Every 23rd horse is bred close where a stallion allows: its sire's sire is its
        // dam's sire (2x2), so the fourteen ancestors above that stallion recur only
        // through it and the horse has crosses on both sides, derived ones and more than
        // a dozen.
        if (horseSeed % 23 == 0) {
            std::string ss, sd, ds, dd;
            Parents(anc[1], ds, dd);
            const int base = banei ? BaneiBreed0 : 0, stallions = PoolSize(0, true, banei);
            const int sire = IndexOf(anc[0]) - base;
            for (int step = 0; step < stallions; ++step) {
                const int m = base + (sire + step) % stallions;
                const int age = birthYear - BreedingBirth(0, m);
                if (age < 3 || age > 25) continue;
                Parents(Breeding(0, true, m), ss, sd);
                if (ds == ss) {
                    anc[0] = Breeding(0, true, m);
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
        Pedigree(seed, birthYear, serial, anc);
        for (int k = 0; k < 14; ++k)
            FRec.Put(66 + 10 * k, anc[k]);
    }

    void HSRecord(int birthYear, int serial)
    {
        std::uint64_t seed = Mix(1, birthYear, serial);
        std::string anc[14];
        Pedigree(seed, birthYear, serial, anc);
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
        // Two morning runs on the hill in the week before each recent central race day: the
        // registered horses of the centre's trainers (美浦 the odd trainer codes, 栗東 the even).
        for (QDate day = FBase.addDays(-28); day <= FBase; day = day.addDays(1)) {
            if (day.dayOfWeek() != 3 && day.dayOfWeek() != 4) continue;
            for (int centre = 0; centre < 2; ++centre)
                for (int k = 0, draw = 0; k < 60; ++draw) {
                    std::uint64_t seed = Mix(day.toJulianDay(), centre, draw);
                    int serial = static_cast<int>(seed % CentralPool);
                    int birthYear = day.year() - 3 - static_cast<int>(seed / 7 % 3);
                    const std::uint64_t horse = Mix(1, birthYear, serial);
                    if (TrainerOf(false, false, horse) % 2 != centre || birthYear < FFirstBirth ||
                        DeregistrationDay(birthYear, horse) <= day.toJulianDay())
                        continue;
                    ++k;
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
                    // Six young horses of the course's trainers, each with a jockey of the
                    // course; the order and the times follow their ability and the day.
                    const int birthYear = day.year() - 2;
                    if (birthYear < FFirstBirth) continue;
                    const auto& horses = FLocalByCourse[static_cast<std::size_t>(
                        (birthYear - FFirstBirth) * LocalCourseCount + LocalCourseIndex(course))];
                    const auto& riders = FCourseJockeys[static_cast<std::size_t>(LocalCourseIndex(course))];
                    if (horses.size() < 6 || riders.size() < 6) continue;
                    std::array<int, 6> serials{}, times{}, order{};
                    for (int h = 0; h < 6; ++h) {
                        for (int k = 0;; ++k) {
                            serials[h] = horses[Mix(seed, h, k) % horses.size()];
                            bool seen = false;
                            for (int e = 0; e < h; ++e)
                                seen = seen || serials[e] == serials[h];
                            if (!seen) break;
                        }
                        const double ability = Ability(Mix(3, birthYear, serials[h]));
                        times[h] = static_cast<int>(distance / (14.2 + ability / 100.0) * 10) +
                                   static_cast<int>(Mix(seed, h, 9) % 25);
                    }
                    std::iota(order.begin(), order.end(), 0);
                    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
                    // Each post's jockey drawn on its own, none twice in a heat, so that
                    // heats of a day do not repeat each other's jockeys post by post.
                    std::array<int, 6> rider{};
                    for (int h = 0; h < 6; ++h)
                        for (int k = 0;; ++k) {
                            rider[h] = riders[Mix(seed, h, 100 + k) % riders.size()];
                            bool seen = false;
                            for (int e = 0; e < h; ++e)
                                seen = seen || rider[e] == rider[h];
                            if (!seen) break;
                        }
                    for (int h = 1; h <= 6; ++h) {
                        const int serial = serials[h - 1];
                        std::uint64_t hseed = Mix(3, birthYear, serial);
                        const int t = times[h - 1];
                        int place = 1;
                        while (order[place - 1] != h - 1)
                            ++place;
                        // Four fast enough pass; the slowest two fail on time.
                        const bool pass = place <= 4;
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
                        FRec.Put(82, TrainerShort(true, TrainerOf(true, false, hseed)), 8);
                        FRec.Put(103, JockeyShort(true, rider[static_cast<std::size_t>(h - 1)]), 8);
                        FRec.Num(119, 3, 430 + static_cast<int>(hseed % 60));
                        FRec.Num(127, 2, place);
                        FRec.Put(131, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10));
                        FRec.Char(145, pass ? '1' : '2');
                        FRec.Char(146, pass ? '0' : '1');
                        FRec.Num(167, 3, 370 + (t - times[order[0]]) / 2 + static_cast<int>(Mix(seed, h, 4) % 20));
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
            // The young horses take their turns through the year.
            const int serial = BaneiSerial0 + ((day.dayOfYear() / 7) * 5 + h - 1) % BaneiPool;
            const std::uint64_t hseed = Mix(3, birthYear, serial);
            const bool ran = outcomes[h - 1].Result != '3';
            // Its own time, and the place among those that ran by it.
            auto timeOf = [&](int post) { return 1150 + static_cast<int>(Mix(seed, post, 9) % 200); };
            const int t = timeOf(h);
            int place = 1;
            for (int e = 1; e <= 5; ++e)
                if (e != h && outcomes[e - 1].Result != '3' && (timeOf(e) < t || (timeOf(e) == t && e < h))) ++place;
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
            FRec.Put(82, TrainerShort(true, TrainerOf(true, true, hseed)), 8);
            FRec.Put(103, JockeyShort(true, NKCount + static_cast<int>((Mix(seed, 8) + h) % BaneiJockeys)), 8);
            FRec.Put(119, Fmt("%03llX", 900 + static_cast<long long>(hseed % 250)));
            FRec.Num(127, 2, ran ? place : 0);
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
                                      : FPeople[c.Kind[0] == 'K' ? 2 : 3][static_cast<std::size_t>(c.Index)].Full,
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
    QDate FBase, FStart, FEnd, FSimStart;
    int FBaseYear = 0, FFirstBirth = 0;
    std::string FMake;
    std::vector<THorseStats> FCentral, FLocal, FBanei;
    std::vector<TPersonStats> FKS, FCH, FBN, FBR, FNK, FNC, FNN, FNB;
    std::map<long long, std::pair<std::string, int>> FRecords;
    std::vector<std::string> FVideo;
    TPools FPools;
    // The world's state: which central jockeys ride at which course today (-1: none),
    // who rides in the race being drawn, the local and Banei jockeys by course, the
    // local horses of each birth year by their home course, the licence days, the runs
    // abroad by horse and the jockeys abroad by day, the people's names.
    std::vector<int> FJockeyCourse;
    std::vector<char> FJockeyBusy;
    std::vector<int> FJockeyScratch;
    std::vector<std::vector<int>> FCourseJockeys; // by local course index; Banei last
    std::vector<std::vector<int>> FLocalByCourse; // by year slot * courses + course index
    std::vector<std::int64_t> FKSLicence, FNKLicence;
    std::map<std::int64_t, std::vector<std::int64_t>> FAbroad; // horse id: days of its runs abroad
    std::map<std::int64_t, std::vector<int>> FAbroadJockeys;   // day: central jockeys abroad
    std::map<std::int64_t, std::vector<TRunner>> FAbroadRuns;  // day: the horses abroad
    std::array<std::vector<Names::TPersonName>, 4> FPeople;    // KS, CH, NK, NC
    std::array<std::vector<std::string>, 4> FShort;
    std::int64_t FRaces = 0, FRunnerCount = 0;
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
