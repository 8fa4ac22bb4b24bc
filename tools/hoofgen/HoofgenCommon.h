#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QDate>

// Constants, tables and small records shared by the parts of the sample-feed generator.

namespace Hoofgen {

// Horses per birth year: as many as the races keep busy, each running every few weeks;
// enough central ones that every class of each age and sex fills its races.
constexpr int CentralPool = 3200;
constexpr int LocalPool = 2000;
// Banei horses: a pool of their own, numbered after the local pool's horses, enough for
// two cards of up to 12 races a week.
constexpr int BaneiPool = 110;
constexpr int BaneiSerial0 = 10000;
constexpr int BaneiCourse = 83;
constexpr int Stallions[5] = {120, 300, 150, 110, 130}; // breeding horses per generation
// Enough mares of each age that every foal of a year has a dam of its own (one foal a
// dam a year): the racehorses of a birth year and the breeding horses of a generation.
constexpr int Mares[5] = {10000, 1500, 600, 300, 150};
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
// Weeks simulated before the feed's first week, unwritten, for the horses' state.
constexpr int WarmUpWeeks = 104;
constexpr int KSCount = 140, CHCount = 200, BNCount = 1500, BRCount = 800;
constexpr int NKCount = 300, NCCount = 400, NNCount = 3000, NBCount = 800;
// After the active people of each master: the ばんえい jockeys and trainers (local
// masters), then people whose licence was withdrawn before the feed begins.
constexpr int BaneiJockeys = 16, BaneiTrainers = 12, Withdrawn = 6;
constexpr int LocalCourses[] = {30, 35, 36, 42, 43, 44, 45, 46, 47, 48, 50, 51, 54, 55};
constexpr int LocalCourseCount = static_cast<int>(std::size(LocalCourses));
int LocalCourseIndex(int course);

// The distances of one course and surface; count: how many.
const int* DistancesOf(int course, bool turf, int& count);
// The most runners the generator enters at a course, within CourseFieldLimit.
int FieldLimit(int course, bool banei);
// Position of a local course in the local year blocks of NK and NC.
int LocalCourseSlot(int course);

std::string D8(const QDate& d);

std::string Fmt(const char* f, long long a, long long b = 0, long long c = 0, long long d = 0);

// Counts of one person or horse: places 1 to 5 and unplaced.
struct TCounts
{
    std::array<std::int32_t, 6> C{};
    void Add(int place) { ++C[std::clamp(place, 1, 6) - 1]; }
};

struct TStatBlock
{
    // The totals first, in one cache line: owners and breeders count nothing else, and
    // the careers add a run for four people of every runner.
    alignas(64) TCounts All;
    std::int64_t Prize = 0;
    TCounts Banei; // owners and breeders: their Banei results
    std::int64_t BaneiPrize = 0;
    std::array<TCounts, 33> Course;
    std::array<TCounts, 6> Band;
};

// Current year, previous year and career of a person.
struct TPersonStats
{
    TStatBlock Block[3];
};

// A horse's state in the simulated world (its career: TCareerBook).
struct THorseStats
{
    // Narrow fields, ordered to fill 32 bytes: the field draws read the stats of many
    // horses at random, so two a cache line count for the generator's time.
    bool Listed = false;
    // Central horses: the class its wins give it (ClassUnraced, ClassMaiden, 1 to 3 for
    // the 1勝 to 3勝クラス, ClassOpen).
    std::int8_t Class = -1;
    bool LastOpen = false;     // central horses: its latest start was in an open race
    std::int32_t RunWeek = -1; // the week of its latest run (weeks from Monday)
    // Its body weight at its latest weighed run, and that run's day (-1: none seen).
    std::int32_t LastWeight = 0;
    std::int32_t LastWeighed = -1;
    std::int32_t Ready = 0, Leaves = 0; // the days it may race from and no more
    // Central horses: the day of its latest run and the prize money of its central
    // places (units of 100 yen, the richest career far below the bound), by which the open
    // and graded races take their fields.
    std::int32_t LastRun = -100000;
    std::int32_t Earned = 0;
};
static_assert(sizeof(THorseStats) == 32);

// The central class ladder: a horse climbs it by its wins and never comes down.
constexpr int ClassUnraced = -1, ClassMaiden = 0, ClassOpen = 4;
// The first day of the followed careers: the classes of the horses then are drawn from
// their age and ability.
inline QDate CareerEpoch()
{
    return QDate(2014, 1, 6);
}

struct TRunner
{
    bool Local = false;
    bool Banei = false;
    int BirthYear = 0, Serial = 0;
    std::uint64_t Seed = 0;
    // What the race model reads of the horse and its jockey: the horse's ability (40 to
    // 100), its sex (1 colt, 2 filly or mare, 3 gelding) and the jockey's skill (0 to 1).
    double Ability = 0, Skill = 0;
    int Sex = 1;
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
    bool FirstRun = false;                       // never weighed before: no change to show
};

struct TRaceInfo
{
    bool Central = true;
    bool Banei = false;
    QDate Date;
    int Course = 0, Kaiji = 1, Nichiji = 1, RaceNo = 1;
    int Races = 12; // the races of its card
    int Distance = 1600, Track = 17;
    bool Turf = true;
    std::string Condition = "005";
    char Grade = ' ';
    int Edition = 0; // of a graded or listed race
    bool Finished = false;
    bool Cancelled = false;
    int MinAge = 3, MaxAge = 99; // the ages the race is open to
    int DrawMaxAge = 7;          // the oldest horse that still races in it
    char WeightRule = '4';       // 1 handicap, 2 by wins, 3 by age, 4 fixed by age and sex
    int Class = ClassOpen;       // central: the class the race is for
    bool Fillies = false;        // central: for fillies and mares only
    bool Entire = false;         // central: for colts and fillies only, no geldings
    std::string Key;             // 16 characters of the record: year, month-day, course, kaiji, nichiji, race
    int StartTime = 1000;
    int Weather = 1, Going = 1;
    int Moisture = 0;           // a Banei course's moisture in tenths of a percent
    std::array<int, 25> Laps{}; // tenths of a second from the start, 200 m each; none at a Banei course
    std::int64_t Prize1 = 0;
};

// The weather, the going of each surface and a Banei course's moisture of one
// course-day: in the morning ([0]) and from the race Change on ([1]).
struct TCourseDay
{
    int Weather[2] = {1, 1}, Turf[2] = {1, 1}, Dirt[2] = {1, 1}, Moisture[2] = {0, 0};
    int Change = 99;
};
TCourseDay CourseDayOf(const QDate& d, int course, int races);

// Banei horses are numbered from "2100000000" upward, apart from the birth-year numbers
// of the other horses: "21", the birth year and the horse's place in its year's pool.
std::string Ketto(bool local, int birthYear, int serial);

std::string Breeding(int layer, bool stallion, int index);

} // namespace Hoofgen
