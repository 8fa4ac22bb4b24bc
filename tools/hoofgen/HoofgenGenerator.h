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
#include "HoofgenRaceModel.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// The generator of one feed: simulates the world from the first week to a few days
// after the base date and writes the records of both services as it goes. Its members
// are defined by concern in HoofgenWorld, HoofgenCalendar, HoofgenRace,
// HoofgenRaceRecords and HoofgenMasters; a race runs through the race model
// (HoofgenRaceModel).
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
    // Colts and fillies are born alike; one horse in twenty is gelded.
    static int SexOf(std::uint64_t seed) { return seed % 40 < 2 ? 3 : seed % 40 < 21 ? 2 : 1; }
    static int SymbolOf(std::uint64_t seed, bool banei);
    static int ApprenticeOf(bool local, int jockey);
    static int CoatOf(std::uint64_t seed) { return 1 + static_cast<int>(seed / 3 % 6); }

    // The breed code: thoroughbred, or the heavy breed of the Banei horses (weighed in
    // hexadecimal).
    static char BreedOf(bool banei) { return banei ? 'A' : '1'; }
    static int TrainerOf(bool local, bool banei, std::uint64_t horseSeed);
    static std::string JockeyCode(bool local, int i) { return Fmt("%05lld", (local ? 31001 : 1001) + i); }
    static std::string TrainerCode(bool local, int i) { return Fmt("%05lld", (local ? 32001 : 1001) + i); }
    const std::string& JockeyShort(bool local, int i) const;
    const std::string& TrainerShort(bool local, int i) const;
    static std::string OwnerCode(int i) { return Fmt("%06lld", 1 + i); }
    static std::string BreederCode(int i) { return Fmt("%08lld", 1 + i); }
    static Names::TOwnerName DistinctName(int place, int multiplier);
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
    static std::string RaceTitle(const TRaceInfo& r) { return TCalendar::RaceTitle(r); }
    static std::string Clock(int minutes) { return Fmt("%02lld%02lld", minutes / 60, minutes % 60); }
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
    using TCombo = TRaceModel::TCombo;

    // The weather, the going of each surface and a Banei course's moisture of one
    // course-day: in the morning ([0]) and from the race Change on ([1]).
    struct TCourseDay
    {
        int Weather[2] = {1, 1}, Turf[2] = {1, 1}, Dirt[2] = {1, 1}, Moisture[2] = {0, 0};
        int Change = 99;
    };
    static TCourseDay CourseDayOf(const QDate& d, int course, int races);
    static void DayWeather(TRaceInfo& r);

    // ---- the records of a race (HoofgenRaceRecords.cpp) -------------------------------
    // The feed is taken on the base day after the central races 1 to 6 and the local
    // races 1 to 5 were run; nothing of stored data is stamped later, so the next feed's
    // new files all lie after the from-time an import of this one leaves.
    std::string Now(bool central) const { return D8(FBase) + (central ? "130000" : "170000"); }

    // Races are delivered in stages: the runners' names three days ahead (before the
    // draw), the drawn field the morning before, the results in the evening of the day
    // (the base day's so far at the feed's time).
    bool BeforeDraw(const TRaceInfo& r) const { return r.Date > FBase.addDays(1); }
    std::string RaceStamp(const TRaceInfo& r) const;
    static std::string RaceKey12(const TRaceInfo& r) { return D8(r.Date) + Fmt("%02lld%02lld", r.Course, r.RaceNo); }
    std::string MakeDate(const TRaceInfo& r) const { return RaceStamp(r).substr(0, 8); }
    THorseStats& Listed(const TRunner& h);
    char EntryKubun(const TRaceInfo& r) const;
    void RaceHead(const TRaceInfo& r, const char* kind, char kubun);
    void RARecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order);
    static std::string RaceType(const TRaceInfo& r);
    static std::string LocalConditionName(const TRaceInfo& r);
    static std::string Margin(int gap);
    void SERecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const std::array<int, 18>& order,
                  int i);
    // Central races from the ninth on are special races with names of their own.
    static bool Special(const TRaceInfo& r) { return r.Central && r.RaceNo >= 9; }
    static int Allowance(const TRaceInfo& r, const TRunner& h);
    void PutWeightChange(std::size_t at, const TRunner& h);
    void OddsRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, int kind);
    void HRRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void VoteRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const char* kind);
    void MiningRecords(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void JGRecord(const TRaceInfo& r, const TRunner& h);
    void TKRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    void WFRecord(const TRaceInfo& r);
    void YSRecord(const TRaceInfo& r);
    void NoteRecord(const TRaceInfo& r, const TRunner& winner);
    void Realtime(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    bool WriteKijunTimes();
    void AddKijunTime(const TRaceInfo& r, std::uint64_t seed, int winTime);

    // ---- the masters and the other records (HoofgenMasters.cpp) -----------------------
    void PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer, const TPersonKind& k,
                    int master, int i);
    void Masters();
    void HorseRecord(bool local, int birthYear, int serial, bool moved = false);
    void Horses();
    void BaneiHorses();
    void CourseRecords();
    static std::string BreedingName(const std::string& b);
    void SKRecord(int birthYear, int serial);
    void HSRecord(int birthYear, int serial);
    void Pedigrees();
    void BreedingRecords(int layer, int sex, int i, const std::string& file, const std::string& stamp);
    void HillTraining();
    void AbilityTests();
    void BaneiAbilityTest(const QDate& day);
    void CodeChanges();
    void WriteVideoList();
    std::string FJVRoot() const { return FRoot + "/JV"; }

private:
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
    std::unique_ptr<TCareerBook> FBook; // what the masters show of every simulated race
    std::map<long long, std::pair<std::string, int>> FRecords;
    std::vector<std::string> FVideo;
    TRaceModel FModel; // the market of the race being written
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
    std::array<std::vector<Names::TPersonName>, 4> FPeople;    // KS, CH, NK, NC
    std::array<std::vector<std::string>, 4> FShort;
    std::int64_t FRaces = 0, FRunnerCount = 0;
};

} // namespace Hoofgen
