#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "HoofgenCommon.h"

class TRec;

namespace Hoofgen {

// A horse's runs as its master shows them: counts by place (1st to 5th, unplaced) in
// blocks of the record's order, and its prize money in units of 100 yen. Small, as every
// horse of the world carries one.
struct THorseCareer
{
    // The blocks: all runs, the central ones, by track (芝直, 芝右, 芝左, ダ直, ダ右, ダ左,
    // 障害), by going (芝, ダ, 障害 each 良 to 不良), by distance (芝 to 1600 m, to 2200 m,
    // beyond, then ダ the same).
    enum : int
    {
        Total = 0,
        CentralRuns = 1,
        ByTrack = 2,
        ByGoing = 9,
        ByDistance = 21,
        Blocks = 27
    };
    std::array<std::array<std::uint16_t, 6>, Blocks> Counts{};
    std::int32_t Prize = 0;  // 本賞金
    std::int32_t Earned = 0; // 収得賞金
    int Runs() const;
    int Wins() const { return Counts[Total][0]; }
};

// The masters' figures of the simulated world: every finished race at home from the
// careers' first day to the day before the feed is taken counts for its horses and
// people, whether or not the feed shows it, so that the masters carry whole careers and
// the written runs lie within them.
class TCareerBook
{
public:
    // The masters of people: central jockeys, trainers, owners, breeders, then the local
    // ones.
    enum TMaster : int
    {
        KS,
        CH,
        BN,
        BR,
        NK,
        NC,
        NN,
        NB,
        Masters
    };
    static int PersonCount(TMaster m);

    // Horses of the birth years firstBirth to baseYear; the year blocks of people are the
    // base year and the one before.
    TCareerBook(int baseYear, int firstBirth);

    // A run race with its places confirmed.
    void AddRace(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n);
    // A central horse's run abroad: in its total only, without a place prize at home;
    // a win counts as a G1 win at home would, its first prize `prize` and half of it
    // as earnings for its class.
    void AddAbroad(const TRunner& h, std::int32_t prize);

    // A central horse's runs before the careers' first day, after `weeks` of racing in
    // which it climbed to the class `cls` and won `prize` (units of 100 yen).
    void AddPast(const TRunner& h, int cls, std::int32_t prize, int weeks);

    THorseCareer Horse(bool local, bool banei, int birthYear, int serial) const;
    const TPersonStats& Person(TMaster m, int i) const { return FPeople[m][static_cast<std::size_t>(i)]; }

    // The prize a place of a race earns (units of 100 yen), and what of it the horse
    // keeps as earnings for its class (収得賞金): half the first prize of a win, in a
    // graded race also of a second place.
    static std::int64_t PlacePrize(const TRaceInfo& r, int place);
    static std::int64_t Earnings(const TRaceInfo& r, int place);

    // The counts and prizes of a horse master (UM at central, NU at local positions).
    static void PutHorse(TRec& rec, bool local, const THorseCareer& c);
    // The three year blocks of a jockey or trainer master from the given positions.
    void PutPersonBlocks(TRec& rec, TMaster m, int i, const std::size_t at[3]) const;
    static void PutCounts(TRec& rec, std::size_t at, const TCounts& c);

private:
    THorseCareer& CentralOf(const TRunner& h);
    // One run as a person's blocks count it: the year block (0 this year, 1 last year,
    // -1 neither), the course slot and distance band, the place and prize.
    struct TPlace
    {
        int Year = -1, Course = 0, Band = 0, Place = 6;
        std::int64_t Prize = 0;
    };
    static void AddPerson(TPersonStats& p, const TPlace& at, bool detail, bool apart);

    // A local horse's master holds its totals only: kept small, as the local pool is the
    // largest.
    struct TLocalCareer
    {
        std::array<std::uint16_t, 6> Counts{};
        std::int32_t Prize = 0, Earned = 0;
    };
    TLocalCareer& LocalOf(const TRunner& h);

    int FBaseYear, FFirstBirth;
    std::vector<THorseCareer> FCentral;
    std::vector<TLocalCareer> FLocal, FBanei;
    std::array<std::vector<TPersonStats>, Masters> FPeople;
};

} // namespace Hoofgen
