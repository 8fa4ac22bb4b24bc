#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDate>

#include "HoofgenCalendar.h"
#include "HoofgenCareers.h"
#include "HoofgenCommon.h"
#include "HoofgenFeed.h"
#include "HoofgenPeople.h"
#include "HoofgenRaceModel.h"
#include "HoofgenRaceRecords.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// The generator of one feed: simulates the world from the first week to a few days
// after the base date and writes the records of both services as it goes. Its members
// are defined by concern in HoofgenWorld, HoofgenDays, HoofgenRace and HoofgenMasters;
// a race runs through the race model (HoofgenRaceModel), its records are written by
// the race records (HoofgenRaceRecords).
class TGenerator
{
public:
    TGenerator(const TGenOptions& o, const std::string& root);

    // The first file of stored data stamped after the feed's time, when one was added.
    std::string LateStamp() const { return !FJV.LateStamp().empty() ? FJV.LateStamp() : FNV.LateStamp(); }
    bool Run(TGenResult& result);

private:
    // ---- the world of horses and people (HoofgenWorld.cpp) ----------------------------
    void World();
    static double Ability(std::uint64_t seed) { return 40 + static_cast<double>(seed % 600) / 10.0; }
    static std::int64_t DeregistrationDay(int birthYear, std::uint64_t seed);

    // Registered from the first of June of its second year (its Julian day, reckoned
    // here: the field draws ask it of every horse they try).
    static std::int64_t RegistrationDay(int birthYear)
    {
        const std::int64_t y = birthYear + 2 + 4800;
        return 93 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    }
    // A central horse is ready to race some time in the half year after its registration,
    // so that newcomers come through the season.
    static std::int64_t ReadyDay(int birthYear, std::uint64_t seed)
    {
        return RegistrationDay(birthYear) + static_cast<std::int64_t>(seed / 59 % 200);
    }
    static std::int64_t WeekOf(std::int64_t julianDay) { return julianDay / 7; } // Monday to Sunday
    static bool Due(std::uint64_t seed, std::int64_t week, bool local, bool banei);
    bool MayRun(const TRunner& h, std::int64_t day, THorseStats& hs) const;
    int FirstClass(int birthYear, std::uint64_t seed) const;
    void Careers(const TRaceInfo& r, std::uint64_t seed, const std::array<TRunner, 18>& run, int n,
                 const std::array<int, 18>& order);
    std::vector<int>& ClassList(int birthYear, int cls)
    {
        return FClassLists[static_cast<std::size_t>((birthYear - FFirstBirth) * (ClassOpen + 2) + cls + 1)];
    }
    static std::int64_t FirstEarnings(int cls, std::uint64_t seed);
    int DrawField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run);
    int DrawOpenField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run, int n);
    void Entered(const TRunner& h, std::int64_t day);
    bool AbroadNear(const TRunner& h, std::int64_t day) const;
    void AssignCentralJockeys(const QDate& d);
    void CourseJockeys(const TRaceInfo& r, std::vector<int>& out) const;
    std::size_t OwnJockey(const TRaceInfo& r, const TRunner& h) const;
    int JockeyFor(const TRaceInfo& r, const TRunner& h);
    static std::int64_t HorseId(const TRunner& h) { return h.BirthYear * 100000LL + h.Serial; }
    std::vector<TRunner> AbroadRunners(const QDate& d) const;
    static int TrainerOf(bool local, bool banei, std::uint64_t horseSeed);
    const std::string& JockeyShort(bool local, int i) const { return FNames.JockeyShort(local, i); }
    const std::string& TrainerShort(bool local, int i) const { return FNames.TrainerShort(local, i); }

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
    bool Retired(int birthYear, int serial) const;

    // A central horse that went on racing locally when it left: its central record says
    // "local" and the local master holds a record of the same number.
    bool MovedToLocal(int birthYear, int serial) const { return serial % 25 == 7 && Retired(birthYear, serial); }
    static int LayerOf(const std::string& b) { return b[1] - '0'; }
    static bool IsStallion(const std::string& b) { return b[2] == '1'; }
    static int IndexOf(const std::string& b) { return std::atoi(b.c_str() + 3); }
    static bool IsBaneiBreeding(int index) { return index >= BaneiBreed0; }
    static int PoolSize(int layer, bool stallion, bool banei);
    int BreedingBirth(int layer, int index) const;
    std::string Parent(int layer, bool stallion, int foalBirth, std::uint64_t seed, bool banei) const;
    std::string Dam(int layer, int foalBirth, long long k, bool banei) const;
    static long long FoalIndex(int layer, bool stallion, int index);
    bool Parents(const std::string& b, std::string& sire, std::string& dam) const;
    static long long HorseFoalIndex(bool local, int serial);
    void Pedigree(std::uint64_t horseSeed, int birthYear, long long foalIndex, std::string anc[14],
                  bool banei = false) const;
    std::string RacedHorse(std::uint64_t seed, int birthYear) const;

    // ---- the calendar and programmes (HoofgenCalendar.cpp) ----------------------------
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
    void Weigh(TRunner& h, std::int64_t day);
    static double JockeySkill(bool local, int jockey);
    static void DayWeather(TRaceInfo& r);

    // What the horses and people of the world carry from race to race.
    THorseStats& Listed(const TRunner& h);

    // ---- the masters and the other records (HoofgenMasters.cpp) -----------------------
    void PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer, const TPersonKind& k,
                    int master, int i);
    void Masters();
    void HorseRecord(bool local, int birthYear, int serial, bool moved = false);
    void Horses();
    void BaneiHorses();
    static std::string BreedingName(const std::string& b);
    void SKRecord(int birthYear, int serial);
    void HSRecord(int birthYear, int serial);
    void Pedigrees();
    void BreedingRecords(int layer, int sex, int i, const std::string& file, const std::string& stamp);
    void HillTraining();
    void AbilityTests();
    void BaneiAbilityTest(const QDate& day);
    void CodeChanges();

    std::string FRoot;
    TFeedWriter FJV, FNV;
    TRec FRec;
    QDate FBase, FStart, FEnd, FSimStart;
    int FBaseYear = 0, FFirstBirth = 0;
    std::string FMake;
    std::vector<THorseStats> FCentral, FLocal, FBanei;
    std::unique_ptr<TCareerBook> FBook; // what the masters show of every simulated race
    TRaceModel FModel;                  // the market of the race being written
    TPeopleNames FNames;
    std::unique_ptr<TRaceRecords> FRaceRecords;
    // The world's state: which central jockeys ride at which course today (-1: none),
    // who rides in the race being drawn, the local and Banei jockeys by course, the
    // local horses of each birth year by their home course, the licence days, the runs
    // abroad by horse and the jockeys abroad by day, the people's names.
    std::vector<int> FJockeyCourse;
    std::vector<char> FJockeyBusy;
    std::vector<int> FJockeyScratch;
    std::vector<std::vector<int>> FCourseJockeys;  // by local course index; Banei last
    std::vector<std::vector<int>> FJockeysBySkill; // as FCourseJockeys, best first, then the central ones
    std::vector<std::vector<int>> FLocalByCourse;  // by year slot * courses + course index
    std::vector<std::vector<int>> FClassLists;     // central serials by year slot * classes + class + 1
    std::vector<std::int32_t> FLeaves;             // as the central stats' Leaves, apart: read at every draw
    std::vector<std::pair<std::int64_t, std::int64_t>> FEntryScratch; // an open race's candidates: earnings, id
    QDate FCareerStart;                                               // the careers are followed from this day
    std::vector<std::int64_t> FKSLicence, FNKLicence;
    std::map<std::int64_t, std::vector<std::int64_t>> FAbroad; // horse id: days of its runs abroad
    std::map<std::int64_t, std::vector<int>> FAbroadJockeys;   // day: central jockeys abroad
    std::map<std::int64_t, std::vector<TRunner>> FAbroadRuns;  // day: the horses abroad
    std::int64_t FRaces = 0, FRunnerCount = 0;
};

} // namespace Hoofgen
