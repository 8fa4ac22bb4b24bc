#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "HoofgenCommon.h"
#include "HoofgenRecord.h"

namespace Hoofgen {

// The race model: from a field (each runner's ability, age, sex, jockey's skill and
// weights), the race's conditions and a seed it draws the finish, the times and the
// market: one pool per bet type with its odds and payouts. It knows nothing of the
// world or the records, so it runs over simulated fields alone.
class TRaceModel
{
public:
    using TField = std::array<TRunner, 18>;
    using TOrder = std::array<int, 18>;

    // ---- weights ----
    static int CarriedWeight(const TRaceInfo& r, const TRunner& h);
    static int BodyWeight(const TRunner& h, std::int64_t day);

    // How much the strengths count for each place of the finish, the winner's first; the
    // fourth place's holds for all below. A central third place is more open than a
    // local one: in the sport's bigger fields the third favourite is third more often
    // than the favourite, and the middle and the tail of the market take a share of it
    // (the sport's outsiders are in the paid places often enough to hold their place money).
    // The win and combination bettors read the places as they run (the central place
    // bettors: CentralPlaceReading).
    static constexpr std::array<double, 4> Placing = {1.0, 0.7, 0.9, 0.43};
    static constexpr std::array<double, 4> CentralPlacing = {1.0, 0.7, 0.62, 0.43};
    static const std::array<double, 4>& PlacingOf(bool central) { return central ? CentralPlacing : Placing; }
    // How the central place bettors read the places: the third more open than it runs, so
    // that they give the middle of the market a little more of the places than it takes
    // and the second to fifth favourites return about what the sixth to tenth do. They
    // lean on the surest runners beyond the public's chance p, by 1 + PlaceLean x p: the
    // win bettors' shading of the surest is their own.
    static constexpr std::array<double, 4> CentralPlaceReading = {1.0, 0.7, 0.5, 0.43};
    static constexpr double PlaceLean = 0.6;
    // How much closer together a field's leaders are than its tail (0: as far apart),
    // in local and in central races. A central field's lower half flattens out instead
    // (CentralTailBunching below 0): the outclassed are much alike, so each rank below the
    // sixth favourite wins a little less often than the one above and the deepest
    // outsiders still win about one race in 400, as the sport's do.
    static constexpr double Bunching = 0.3, CentralBunching = 0.65, CentralTailBunching = -0.45;
    // How far apart a central field's strengths lie, and how much that differs from
    // race to race (the spread is scaled by e^(Openness x), x a normal draw cut at +-1).
    static constexpr double CentralReach = 2.35, Openness = 0.3;
    // How far the market's reading of a runner's strength is off (the scale of a logistic
    // error): a central market reads its fields more closely than a local one.
    static constexpr double MisreadingOf(bool central) { return central ? 0.12 : 0.22; }
    // The public's belief in each runner and the win pool's money. Its readings, raised
    // to Sharpness (a central market reads the long shots' chances for the little they
    // are); the surest shaded down by 1 / (1 + Shading x chance), for the surest readings
    // are the ones the market's errors flatter most (a central reading is off less, but
    // its leaders stand closer together); no favourite above MostSure and no two runners
    // above MostSureTwo between them, a few bettors always doubting. Its money backs each
    // runner by its chance, but none much below LongShot (see Backing): the long shots
    // are backed beyond their chances, the more the further down the market they stand,
    // so that their returns fall from about the tenth favourite on.
    struct TMarketRule
    {
        double Sharpness, Shading, MostSure, MostSureTwo, LongShot;
    };
    static constexpr TMarketRule CentralMarket{1.03, 0.45, 0.75, 0.86, 0.005}, LocalMarket{1.0, 0, 0.55, 1.0, 0.004};
    static constexpr const TMarketRule& MarketOf(bool central) { return central ? CentralMarket : LocalMarket; }
    // The money on a runner of chance p: p itself well above the long-shot chance, about
    // the long-shot chance well below it, a sharp bend between (the fourth powers).
    static double Backing(double p, double longShot)
    {
        const double r = longShot / std::max(p, 1e-12);
        return p * std::pow(1 + r * r * r * r, 0.25);
    }

    // How far over the stake the place and wide bettors want a near-certain ticket to pay,
    // with the others it is expected to come in with, before they stop piling on it: the
    // sport keeps a 100-yen place for runners backed to near certainty, and a long shot
    // pays 100 to place only where the favourite's money leaves nothing over. Central
    // place bettors go a little further than the wide ones, the tail holding part of the
    // place pool.
    static constexpr double SettleMargin(bool central, bool wide) { return wide && central ? 0.3 : central ? 0.27 : 0.2; }
    // The share of the place and wide pools staked on every ticket alike, whatever its
    // chance: the long-shot money, which the wide pool's hundred-odd pairs hold more of, so
    // that its favourite pairs return what the sport's do.
    static constexpr double PlaceLongShots = 0.01, WideLongShots = 0.06;
    // A central place pool's long-shot money besides: TailShare of the pool on the runners
    // below the TailFrom-th in the public's belief, each by how far below it stands (a
    // full share TailSpan ranks down) to the power TailPower, so that the returns fall
    // gradually from the tenth favourite on and the first ten return near the payback.
    static constexpr double TailShare = 0.035, TailFrom = 10.5, TailSpan = 8, TailPower = 3.5;
    // The central place bettors' noise: each ticket's money is off by up to PlaceNoise
    // either way (the other pools' bettors: BettorsNoise), less the more of the pool it
    // holds, none on a ticket holding a quarter of it. A few big bets move a little-backed
    // runner's place money far; the crowd on the surest barely moves. Where a ticket draws
    // more money it pays less, so 100 yen on it every race returns more than the pool's
    // payback less the breakage, as the sport's first ten favourites do.
    static constexpr double PlaceNoise = 0.65;
    // How far the bettors' money on a ticket is off either way in every other pool (Jitter).
    static constexpr double BettorsNoise = 0.15;

    // ---- the run ----
    // The finish order (run indices, winner first), the market's belief in each runner
    // and the runners' strengths (Score).
    static void Finish(const TRaceInfo& r, TRandom& rnd, TField& run, int n, TOrder& order);
    static int WinningTime(const TRaceInfo& r, TRandom& rnd);
    static void LapTimes(TRaceInfo& r, std::uint64_t seed, int winTime);
    // Each runner's time, last three furlongs and corner positions as drawn (before the
    // corners are ranked), behind the winner's time.
    static void Times(const TRaceInfo& r, TRandom& rnd, TField& run, int n, const TOrder& order, int winTime);
    // The drawn corner positions as places at each corner, once the incidents are known.
    static void PassingOrder(const TRaceInfo& r, TField& run, int n);
    static void Incidents(TRaceInfo& r, std::uint64_t seed, TField& run, int n, const TOrder& order);
    static bool NotStarted(const TRunner& h) { return h.Abnormal >= 1 && h.Abnormal <= 3; }
    static int Starters(const TField& run, int n);

    // ---- the market ----
    // Opens the pools of a run race: the market's chances, the refunds of the runners
    // that did not start, the win odds and popularity. A field of under MinimumField or
    // over 18 runners throws std::invalid_argument.
    static constexpr int MinimumField = 2;
    void Open(std::uint64_t seed, TField& run, int n);

    // Combinations of one bet type with their odds (tenths), in the order of the odds lines.
    struct TCombo
    {
        int A = 0, B = 0, C = 0; // horse or frame numbers
        int Odds = 0, Low = 0, High = 0;
        int Pop = 0;
        double Stake = 0;
        bool Gone = false; // a runner of it did not start: refunded, no odds
    };
    // The share of each pool paid back, by bet type.
    static constexpr double Payback[9] = {0, 0.8, 0.8, 0.775, 0.775, 0.775, 0.75, 0.75, 0.725};
    // Bet types: 1 win, 2 place, 3 bracket quinella, 4 quinella, 5 wide, 6 exacta,
    // 7 trio, 8 trifecta.
    const std::vector<TCombo>& Pool(const TField& run, int n, int type);
    // The pool with every combination's popularity (0 for one that is refunded).
    const std::vector<TCombo>& RankedPool(const TField& run, int n, int type);
    // Odds (the payout basis) and popularity of one combination among all of its bet type.
    std::pair<int, int> ComboOdds(const TField& run, int n, int type, int a, int b, int c);
    // The payout (tenths per unit) of the k-th combination of the place (2) or wide (5)
    // pool when the winning tickets hold `winning` of it, shared by `winners`.
    int SharePayout(int type, std::size_t k, double winning, int winners) const;
    // The stake on the wide pair of horses x and y (either order) and its index.
    static std::size_t WideIndex(int n, int x, int y);
    double WideStake(const TField& run, int n, int x, int y);
    double PlaceStake(const TField& run, int n, int i) { return Pool(run, n, 2)[static_cast<std::size_t>(i)].Stake; }
    // The win pool's stake on a runner, which its odds came from.
    double WinStake(const TRunner&, int i) const
    {
        return FPools.Beliefs.First[static_cast<std::size_t>(i)] * Jitter(FPools.Seed, 1, static_cast<std::size_t>(i));
    }
    int PoolStarters(int n) const;
    // What a built pool holds, before the take.
    double Total(int type) const { return FPools.Total[static_cast<std::size_t>(type)]; }
    static int PlacePaid(int starters) { return starters <= 7 ? 2 : 3; }
    static bool BracketSold(int entered) { return entered >= 9; }
    static long long PoolVotes(const TRaceInfo& r, int type);
    static int FrameOf(int number, int n);

private:
    // The chances a pool's stakes follow: each runner's to win as the public reads it
    // (Chance) and as its money backs it (First: the long shots beyond their chances, see
    // Backing), the latter raised to the powers of the second and third places, with their
    // sums.
    struct TBeliefs
    {
        std::array<double, 18> Chance{}, First{}, Second{}, Third{};
        double SecondSum = 0, ThirdSum = 0;
        // The chances of each ordered finish of the first three, by (a * 18 + b) * 18 + c.
        std::vector<double> Tri = std::vector<double>(18 * 18 * 18);
        bool TriBuilt = false;
        void Set(const TField& run, int n, const std::array<double, 4>& placing, double longShot);
    };
    static void Market(TField& run, int n, bool central);
    static double Exacta(const TBeliefs& v, int a, int b);
    double FrameProb(const TField& run, int n, int f1, int f2) const;
    // A finish of the first places under the public's belief: its chance and the tickets
    // of the place or wide pool it pays.
    struct TOutcome
    {
        double Chance;
        std::array<std::size_t, 3> Paid;
        int Count;
    };
    // How a pool shares out and how its bettors settle: its payback, the tickets paid in
    // a finish, the margin over the stake at which the bettors stop piling on a ticket,
    // and the share of the money staked on every ticket alike.
    struct TShareRule
    {
        double Payback;
        int Winners;
        double Margin, LongShots;
    };
    static void Settle(std::size_t tickets, const std::vector<TOutcome>& outcomes, const TShareRule& rule,
                       std::vector<double>& stakes);
    void PlaceStakes(int n, std::vector<double>& stakes);
    void WideStakes(int n, std::vector<double>& stakes);
    static double Jitter(std::uint64_t seed, int type, std::size_t k);
    static int PoolOdds(double payback, double total, double stake, int maxTenths);
    static int ShareOdds(double payback, double total, double winning, int winners, double stake);
    static const std::vector<double>& Trifectas(TBeliefs& v, int n);
    static double TrioOf(const std::vector<double>& tri, int a, int b, int c);
    void BuildPool(const TField& run, int n, int type);
    static bool MorePopular(const TCombo& x, std::size_t i, const TCombo& y, std::size_t j);

    // The pools of the race being written, built when first asked for.
    struct TPools
    {
        std::uint64_t Seed = 0;
        bool Central = true;
        std::array<std::vector<TCombo>, 9> Type;
        std::array<bool, 9> Built{};
        std::array<bool, 9> Ranked{};
        std::array<double, 9> Total{};
        // The public's chances of the places, which every pool but the win pool follows.
        TBeliefs Beliefs, PlaceBeliefs;
        std::array<bool, 18> Refunded{}; // by runner
    };
    TPools FPools;
};

} // namespace Hoofgen
