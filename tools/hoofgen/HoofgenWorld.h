#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QDate>

#include "HoofgenCommon.h"
#include "HoofgenPeople.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// The world of horses and people: the horses of every birth year with their state
// (class, earnings, last run and weight), their stables, owners and pedigrees, the
// people and their licences, which jockeys ride where, and the runs abroad. Asked for a
// race's field and its jockeys, told a race's outcome; the records are written by
// others from what it tells.
class TWorld
{
public:
    // The world of a feed of the given base day, first day and last simulated day; its
    // horses' careers are followed from careerStart.
    TWorld(const QDate& base, const QDate& start, const QDate& simStart, const QDate& careerStart, const QDate& end);

    int FirstBirth() const { return FFirstBirth; }
    const TPeopleNames& Names() const { return FNames; }

    // ---- horses ---------------------------------------------------------------------
    static double Ability(std::uint64_t seed) { return 40 + static_cast<double>(seed % 600) / 10.0; }
    static std::int64_t DeregistrationDay(int birthYear, std::uint64_t seed);
    // Registered from the first of June of its second year (its Julian day, reckoned
    // here: the field draws ask it of every horse they try).
    static std::int64_t RegistrationDay(int birthYear)
    {
        const std::int64_t y = birthYear + 2 + 4800;
        return 93 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    }
    static std::int64_t HorseId(const TRunner& h) { return h.BirthYear * 100000LL + h.Serial; }
    static int TrainerOf(bool local, bool banei, std::uint64_t horseSeed);
    bool Retired(int birthYear, int serial) const;
    // A central horse that went on racing locally when it left: its central record says
    // "local" and the local master holds a record of the same number.
    bool MovedToLocal(int birthYear, int serial) const { return serial % 25 == 7 && Retired(birthYear, serial); }
    // The state of a horse, and of all horses of a kind by birth year slot and serial.
    THorseStats& Listed(const TRunner& h);
    std::vector<THorseStats>& Stats(bool local, bool banei) { return banei ? FBanei : local ? FLocal : FCentral; }
    const std::vector<THorseStats>& Stats(bool local, bool banei) const
    {
        return banei ? FBanei : local ? FLocal : FCentral;
    }
    // The local horses start the simulated years afresh, their state of the careers'
    // earlier years forgotten.
    void FreshLocals();
    // The local horses of a birth year kept at a course.
    const std::vector<int>& LocalByCourse(int birthYear, int course) const
    {
        return FLocalByCourse[static_cast<std::size_t>((birthYear - FFirstBirth) * LocalCourseCount +
                                                       LocalCourseIndex(course))];
    }
    // An entered horse of the runner's birth year that did not make the field, registered
    // on the day (listed for the masters): its serial.
    int NotEntered(const TRunner& h, const QDate& d);

    // ---- a race: its field, jockeys and outcome ------------------------------------
    // A race the draws leave with fewer runners is filled from the horses that may run;
    // a central race is run with no fewer.
    static constexpr int MinimumField = 5;
    int DrawField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run);
    void AssignCentralJockeys(const QDate& d);
    // The jockeys who may ride at the race's course today; the local or Banei jockeys of
    // a course by its index (Banei last).
    void CourseJockeys(const TRaceInfo& r, std::vector<int>& out) const;
    const std::vector<int>& JockeysOf(int courseIndex) const
    {
        return FCourseJockeys[static_cast<std::size_t>(courseIndex)];
    }
    // A race's jockeys are drawn afresh: none rides yet.
    void ClearBusy() { FJockeyBusy.assign(FJockeyBusy.size(), 0); }
    static double JockeySkill(bool local, int jockey);
    void Weigh(TRunner& h, std::int64_t day);
    // A drawn field made ready to run: numbers and frames, jockeys (drawn afresh), the
    // stable and connections, and what the race model reads of each horse; its weights
    // too unless only the careers are followed.
    void Prepare(const TRaceInfo& r, std::array<TRunner, 18>& run, int n, bool careersOnly);
    void Careers(const TRaceInfo& r, std::uint64_t seed, const std::array<TRunner, 18>& run, int n,
                 const std::array<int, 18>& order);
    std::vector<TRunner> AbroadRunners(const QDate& d) const;

    // ---- people ---------------------------------------------------------------------
    // Who a jockey or trainer of a master is: active, ばんえい (local masters only) or
    // withdrawn, with the licence years that follow.
    struct TPersonKind
    {
        bool Banei = false, Withdrawn = false;
        int Apprentice = 0;
        int IssueYear = 0, WithdrawalYear = 0;
    };
    TPersonKind PersonKindOf(bool local, bool jockey, int i, std::uint64_t seed) const;
    static int HomeSlot(bool local, const TPersonKind& k, int i);
    std::string Region(bool local, const TPersonKind& k, int i) const;
    static std::string TrainerRegion(bool banei, int i);

    // ---- pedigrees ------------------------------------------------------------------
    static int LayerOf(const std::string& b) { return b[1] - '0'; }
    static bool IsStallion(const std::string& b) { return b[2] == '1'; }
    static int IndexOf(const std::string& b) { return std::atoi(b.c_str() + 3); }
    static bool IsBaneiBreeding(int index) { return index >= BaneiBreed0; }
    static int PoolSize(int layer, bool stallion, bool banei);
    int BreedingBirth(int layer, int index) const;
    bool Parents(const std::string& b, std::string& sire, std::string& dam) const;
    static long long HorseFoalIndex(bool local, int serial);
    void Pedigree(std::uint64_t horseSeed, int birthYear, long long foalIndex, std::string anc[14],
                  bool banei = false) const;
    std::string RacedHorse(std::uint64_t seed, int birthYear) const;

private:
    // A central horse is ready to race some time in the half year after its registration,
    // so that newcomers come through the season.
    static std::int64_t ReadyDay(int birthYear, std::uint64_t seed)
    {
        return RegistrationDay(birthYear) + static_cast<std::int64_t>(seed / 59 % 200);
    }
    static std::int64_t WeekOf(std::int64_t julianDay) { return julianDay / 7; } // Monday to Sunday
    static bool Due(std::uint64_t seed, std::int64_t week, bool banei);
    static bool Rested(std::uint64_t seed, const THorseStats& hs, std::int64_t week);
    bool MayRun(const TRunner& h, std::int64_t day, THorseStats& hs, bool beforeDue = false) const;
    int FirstClass(int birthYear, std::uint64_t seed) const;
    std::vector<int>& ClassList(int birthYear, int cls)
    {
        return FClassLists[static_cast<std::size_t>((birthYear - FFirstBirth) * (ClassOpen + 2) + cls + 1)];
    }
    static std::int64_t FirstEarnings(int cls, std::uint64_t seed);
    int FillField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run, int n);
    int DrawOpenField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run, int n, bool filling);
    void Entered(const TRunner& h, std::int64_t day);
    bool AbroadNear(const TRunner& h, std::int64_t day) const;
    std::size_t OwnJockey(const TRaceInfo& r, const TRunner& h) const;
    int JockeyFor(const TRaceInfo& r, const TRunner& h, const std::vector<int>& list);
    std::string Parent(int layer, bool stallion, int foalBirth, std::uint64_t seed, bool banei) const;
    std::string Dam(int layer, int foalBirth, long long k, bool banei) const;
    static long long FoalIndex(int layer, bool stallion, int index);

    QDate FBase, FStart, FSimStart;
    QDate FCareerStart; // the careers are followed from this day
    int FBaseYear = 0, FFirstBirth = 0;
    TPeopleNames FNames;
    std::vector<THorseStats> FCentral, FLocal, FBanei;
    // Which central jockeys ride at which course today (-1: none), who rides in the race
    // being drawn, the local and Banei jockeys by course, the local horses of each birth
    // year by their home course, the licence days, the runs abroad by horse and the
    // jockeys abroad by day.
    std::vector<int> FJockeyCourse;
    std::vector<char> FJockeyBusy;
    std::vector<int> FJockeyScratch;
    std::vector<std::vector<int>> FCourseJockeys;  // by local course index; Banei last
    std::vector<std::vector<int>> FJockeysBySkill; // as FCourseJockeys, best first, then the central ones
    std::vector<std::vector<int>> FLocalByCourse;  // by year slot * courses + course index
    std::vector<std::vector<int>> FClassLists;     // central serials by year slot * classes + class + 1
    std::vector<std::int32_t> FLeaves;             // as the central stats' Leaves, apart: read at every draw
    std::vector<std::pair<std::int64_t, std::int64_t>> FEntryScratch; // an open race's candidates: earnings, id
    std::vector<std::int64_t> FKSLicence, FNKLicence;
    std::map<std::int64_t, std::vector<std::int64_t>> FAbroad; // horse id: days of its runs abroad
    std::map<std::int64_t, std::vector<int>> FAbroadJockeys;   // day: central jockeys abroad
    std::map<std::int64_t, std::vector<TRunner>> FAbroadRuns;  // day: the horses abroad
};

} // namespace Hoofgen
