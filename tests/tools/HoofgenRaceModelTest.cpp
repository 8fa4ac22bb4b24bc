#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDate>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "HoofgenRaceModel.h"

using namespace Hoofgen;

// The race model over many simulated fields, without a feed: a fan who runs a statistic
// over the sample meets the sport's figures (favourites' places, the returns of the win,
// place and wide pools) and payouts that the pools can pay.
namespace {

enum class TKind
{
    Central,
    Local,
    Banei
};

const char* KindName(TKind k)
{
    return k == TKind::Central ? "central" : k == TKind::Local ? "local" : "Banei";
}

// What a statistic over the races reads of the favourite (popularity 1) and of all bets.
struct TFigures
{
    int Races = 0;
    int Won = 0, FirstTwo = 0, FirstThree = 0, SixthOrWorse = 0, SecondWhenBeaten = 0;
    // The favourite's races and wins by its odds: under 2.0, 2.0 to 3.9, 4.0 and over.
    std::array<std::array<int, 2>, 3> ByFavouriteOdds{};
    // The runners of popularity 1 to 5: how often each was 1st, in the first two and three.
    std::array<std::array<int, 3>, 5> ByRank{};
    double FavWin = 0, FavPlace = 0, FavWide = 0; // paid per unit on the favourite
    double AllWin = 0, AllPlace = 0, AllWide = 0; // paid per unit on every ticket
    double WinTickets = 0, PlaceTickets = 0, WideTickets = 0;
    // The central place pools' money and what they paid, over every race.
    double PlaceMoney = 0, PlaceMoneyPaid = 0;
    // Paid per unit on every runner of popularity 1 to 10 and beyond, win and place.
    std::array<std::array<double, 2>, 11> ByPopularity{};
    std::array<int, 11> AtPopularity{};
    // Races with a place paying its stake back, and such lines on runners the place pool
    // does not back to near certainty.
    int FloorRaces = 0, FloorUnbacked = 0, FloorAt10 = 0;
    // Races whose first two favourites hold 90 % of the win book.
    int TwoRunnerBooks = 0;
    // Runners at win odds of 20.0 or more in the first three, and the least each ticket
    // with such a runner paid (tenths): place, wide, trio.
    int LongShotsPlaced = 0;
    std::array<int, 3> LongShotLeast{99999, 99999, 99999};
    std::vector<long long> WinPayouts; // yen per 100
    // By each popularity 1 to 18: starts, wins and what the win and place bets paid.
    std::array<int, 18> Starts{}, Wins{};
    std::array<double, 18> WinPaid{}, PlacePaid{};
    int WinAtCap = 0;
    // The winning quinella over the same pair's wide payout, and the quinella and exacta
    // payouts of a million yen and more and at the cap.
    std::vector<double> QuinellaOverWide;
    int QuinellaMillions = 0, ExactaMillions = 0, ComboAtCap = 0;
    // 100-yen places on runners at win odds of 20.0 or more in races whose favourite
    // stood above 1.2.
    int FloorLongShotOpenRace = 0;
    // The payout of the combination that came in, by bet type (3 bracket quinella, 4
    // quinella, 6 exacta, 7 trio, 8 trifecta).
    std::array<std::vector<long long>, 9> Payouts;
    int Problems = 0;
    std::string FirstProblem;
    void Problem(const std::string& what)
    {
        if (Problems++ == 0) FirstProblem = what;
    }
    double Rate(int count) const { return static_cast<double>(count) / Races; }
    static long long Median(std::vector<long long> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

// A field of the kind: horses of every ability and of two to six years, jockeys of every
// skill.
int DrawField(TKind kind, TRandom& rnd, TRaceInfo& r, TRaceModel::TField& run)
{
    r.Central = kind == TKind::Central;
    r.Banei = kind == TKind::Banei;
    r.Date = QDate(2026, 6, 7);
    r.Course = r.Central ? 5 : r.Banei ? BaneiCourse : 44;
    int n = 0;
    if (kind == TKind::Central)
        n = std::min(18, rnd.Range(10, 16) + (rnd.Below(3) == 0 ? 2 : 0));
    else
        n = kind == TKind::Banei ? rnd.Range(7, 10) : rnd.Range(8, 12);
    for (int i = 0; i < n; ++i) {
        TRunner& h = run[static_cast<std::size_t>(i)];
        h = TRunner{};
        h.Local = !r.Central;
        h.Banei = r.Banei;
        h.Seed = rnd.Next();
        h.BirthYear = r.Date.year() - rnd.Range(2, 6);
        h.Ability = 40 + rnd.Unit() * 60;
        const double u = rnd.Unit();
        h.Skill = u * u * u;
        h.Sex = 1 + rnd.Below(2);
        h.Number = i + 1;
        h.Frame = TRaceModel::FrameOf(h.Number, n);
    }
    return n;
}

// One race run and paid as the records pay it: places and wide pairs of the first three
// (two places in fields of seven or fewer), each winning ticket its share of its pool.
void RunRace(TKind kind, std::uint64_t seed, TFigures& f)
{
    TRandom rnd(seed);
    TRaceInfo r;
    TRaceModel::TField run{};
    const int n = DrawField(kind, rnd, r, run);
    TRaceModel::TOrder order{};
    TRaceModel::Finish(r, rnd, run, n, order);
    for (int k = 0; k < n; ++k)
        run[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])].Place = k + 1;
    TRaceModel model;
    model.Open(seed, run, n);
    ++f.Races;

    int fav = 0;
    for (int i = 0; i < n; ++i)
        if (run[static_cast<std::size_t>(i)].WinPop == 1) fav = i;
    const TRunner& favourite = run[static_cast<std::size_t>(fav)];
    f.Won += favourite.Place == 1;
    f.FirstTwo += favourite.Place <= 2;
    f.FirstThree += favourite.Place <= 3;
    f.SixthOrWorse += favourite.Place >= 6;
    f.SecondWhenBeaten += favourite.Place == 2;
    auto& byOdds = f.ByFavouriteOdds[favourite.WinOdds < 20 ? 0 : favourite.WinOdds < 40 ? 1 : 2];
    ++byOdds[0];
    byOdds[1] += favourite.Place == 1;
    double book = 0, firstTwo = 0;
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[static_cast<std::size_t>(i)];
        book += 1.0 / h.WinOdds;
        firstTwo += h.WinPop <= 2 ? 1.0 / h.WinOdds : 0;
        const std::size_t pop = static_cast<std::size_t>(std::min(h.WinPop, 11) - 1);
        ++f.AtPopularity[pop];
        f.ByPopularity[pop][0] += h.Place == 1 ? h.WinOdds / 10.0 : 0;
        if (h.WinPop >= 1 && h.WinPop <= 5)
            for (int k = 0; k < 3; ++k)
                f.ByRank[static_cast<std::size_t>(h.WinPop - 1)][static_cast<std::size_t>(k)] += h.Place <= k + 1;
        const std::size_t rank = static_cast<std::size_t>(h.WinPop - 1);
        ++f.Starts[rank];
        f.Wins[rank] += h.Place == 1 ? 1 : 0;
        f.WinPaid[rank] += h.Place == 1 ? h.WinOdds / 10.0 : 0;
        f.WinAtCap += h.WinOdds >= 9999 ? 1 : 0;
        if (h.WinOdds < 10) f.Problem("win odds below 1.0");
        if (h.WinOdds < favourite.WinOdds) f.Problem("a runner shorter than the favourite");
    }
    f.TwoRunnerBooks += firstTwo >= 0.9 * book ? 1 : 0;
    const TRunner& winner = run[static_cast<std::size_t>(order[0])];
    f.AllWin += winner.WinOdds / 10.0;
    f.WinTickets += n;
    f.FavWin += favourite.Place == 1 ? favourite.WinOdds / 10.0 : 0;
    f.WinPayouts.push_back(winner.WinOdds * 10LL);

    // Place: the winning stakes are shared out; the pool pays back its share, less what
    // is cut to tenths, unless a payout has to return the stake itself.
    const int paid = TRaceModel::PlacePaid(n);
    double winning = 0;
    for (int i = 0; i < n; ++i)
        if (run[static_cast<std::size_t>(i)].Place <= paid) winning += model.PlaceStake(run, n, i);
    const std::vector<TRaceModel::TCombo>& place = model.RankedPool(run, n, 2);
    double placeOut = 0;
    bool placeFloor = false;
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[static_cast<std::size_t>(i)];
        if (h.Place > paid) continue;
        const TRaceModel::TCombo& c = place[static_cast<std::size_t>(i)];
        const int payout = model.SharePayout(2, static_cast<std::size_t>(i), winning, paid);
        if (payout < c.Low || payout > c.High) f.Problem("a place payout outside the range its odds showed");
        placeFloor = placeFloor || payout == 10;
        // Backed to near certainty: the pool holds on it at least half of what it would
        // hold on a runner certain to place (one over the places paid of the pool).
        if (payout == 10 && c.Stake * paid < 0.5 * model.Total(2)) ++f.FloorUnbacked;
        if (payout == 10 && h.WinOdds >= 100) ++f.FloorAt10;
        if (payout == 10 && h.WinOdds >= 200 && favourite.WinOdds > 12) ++f.FloorLongShotOpenRace;
        f.PlacePaid[static_cast<std::size_t>(h.WinPop - 1)] += payout / 10.0;
        placeOut += c.Stake * payout / 10.0;
        f.ByPopularity[static_cast<std::size_t>(std::min(h.WinPop, 11) - 1)][1] += payout / 10.0;
        f.AllPlace += payout / 10.0;
        if (i == fav) f.FavPlace += payout / 10.0;
    }
    f.PlaceTickets += n;
    f.FloorRaces += placeFloor ? 1 : 0;
    f.PlaceMoney += model.Total(2);
    f.PlaceMoneyPaid += placeOut;
    const double placeBack = TRaceModel::Payback[2] * model.Total(2);
    if (placeOut > placeBack * 1.0001 && !placeFloor) f.Problem("the place winners take more than the pool");
    if (placeOut < placeBack - 0.1 * winning - 1e-9) f.Problem("the place pool keeps more than its take");

    // Wide: the three pairs of the first three.
    std::vector<int> top;
    for (int k = 0; k < 3 && k < n; ++k)
        top.push_back(run[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])].Number);
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t a = 0; a < top.size(); ++a)
        for (std::size_t b = a + 1; b < top.size(); ++b)
            pairs.emplace_back(std::min(top[a], top[b]), std::max(top[a], top[b]));
    double wideWinning = 0;
    for (const auto& p : pairs)
        wideWinning += model.WideStake(run, n, p.first, p.second);
    const std::vector<TRaceModel::TCombo>& wide = model.RankedPool(run, n, 5);
    std::size_t favPair = 0;
    for (std::size_t k = 0; k < wide.size(); ++k)
        if (wide[k].Pop == 1) favPair = k;
    double wideOut = 0;
    bool wideFloor = false;
    for (const auto& p : pairs) {
        const std::size_t k = TRaceModel::WideIndex(n, p.first, p.second);
        const int payout = model.SharePayout(5, k, wideWinning, 3);
        if (payout < wide[k].Low || payout > wide[k].High) f.Problem("a wide payout outside the range its odds showed");
        wideFloor = wideFloor || payout == 10;
        wideOut += wide[k].Stake * payout / 10.0;
        f.AllWide += payout / 10.0;
        if (k == favPair) f.FavWide += payout / 10.0;
    }
    f.WideTickets += static_cast<double>(wide.size());
    for (std::size_t a = 0; a < top.size(); ++a) {
        const int i = top[a] - 1;
        if (run[static_cast<std::size_t>(i)].WinOdds < 200) continue;
        ++f.LongShotsPlaced;
        // Beside a near-certain favourite a long shot may pay its stake back to place: the
        // favourite's money leaves nothing over (LongShotsPayTheStakeBackToPlace...).
        if (run[static_cast<std::size_t>(i)].Place <= paid && favourite.WinOdds > 12)
            f.LongShotLeast[0] =
                std::min(f.LongShotLeast[0], model.SharePayout(2, static_cast<std::size_t>(i), winning, paid));
        for (const auto& p : pairs)
            if (p.first == top[a] || p.second == top[a])
                f.LongShotLeast[1] = std::min(
                    f.LongShotLeast[1], model.SharePayout(5, TRaceModel::WideIndex(n, p.first, p.second), wideWinning, 3));
        if (top.size() == 3) {
            std::array<int, 3> trio{top[0], top[1], top[2]};
            std::sort(trio.begin(), trio.end());
            f.LongShotLeast[2] = std::min(f.LongShotLeast[2], model.ComboOdds(run, n, 7, trio[0], trio[1], trio[2]).first);
        }
    }
    if (wideOut > TRaceModel::Payback[5] * model.Total(5) * 1.0001 && !wideFloor)
        f.Problem("the wide winners take more than the pool");

    if (n >= 3) {
        const auto [odds, pop] = model.ComboOdds(run, n, 8, top[0], top[1], top[2]);
        f.Payouts[8].push_back(odds * 10LL);
        if (pop < 1) f.Problem("the trifecta that came in has no popularity");
        std::array<int, 3> trio{top[0], top[1], top[2]};
        std::sort(trio.begin(), trio.end());
        const int f1 = TRaceModel::FrameOf(top[0], n), f2 = TRaceModel::FrameOf(top[1], n);
        const struct
        {
            int Type, A, B, C;
        } came[] = {{3, std::min(f1, f2), std::max(f1, f2), 0},
                    {4, std::min(top[0], top[1]), std::max(top[0], top[1]), 0},
                    {6, top[0], top[1], 0},
                    {7, trio[0], trio[1], trio[2]}};
        for (const auto& c : came) {
            if (c.Type == 3 && !TRaceModel::BracketSold(n)) continue;
            f.Payouts[static_cast<std::size_t>(c.Type)].push_back(model.ComboOdds(run, n, c.Type, c.A, c.B, c.C).first *
                                                                  10LL);
        }
        const long long quinella = f.Payouts[4].back(), exacta = f.Payouts[6].back();
        const int wide = model.SharePayout(5, TRaceModel::WideIndex(n, came[1].A, came[1].B), wideWinning, 3);
        f.QuinellaOverWide.push_back(static_cast<double>(quinella) / (wide * 10.0));
        f.QuinellaMillions += quinella >= 1000000 ? 1 : 0;
        f.ExactaMillions += exacta >= 1000000 ? 1 : 0;
        f.ComboAtCap += quinella >= 9999990 || exacta >= 9999990 ? 1 : 0;
    }
}

class HoofgenRaceModel : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
            TFigures& f = Sample[kind];
            for (int k = 0; k < RacesPerKind; ++k)
                RunRace(kind, Mix(static_cast<std::uint64_t>(kind) + 1, static_cast<std::uint64_t>(k), 80), f);
        }
    }
    static constexpr int RacesPerKind = 8000;
    static inline std::map<TKind, TFigures> Sample;
};

} // namespace

// The favourite wins about a third of the races, is in the first two about half the
// time, in the first three about two in three and sixth or worse about one in five;
// beaten, it is second no more often than the sport's favourites are.
TEST_F(HoofgenRaceModel, FavouritesFinishWhereTheSportsDo)
{
    struct TBand
    {
        TKind Kind;
        double Win[2], Two[2], Three[2], Sixth[2];
    };
    const TBand bands[] = {
        {TKind::Central, {0.29, 0.37}, {0.46, 0.56}, {0.59, 0.69}, {0.16, 0.27}},
        // Local favourites run more to form, as the sport's do.
        {TKind::Local, {0.34, 0.48}, {0.52, 0.70}, {0.64, 0.82}, {0.05, 0.18}},
        {TKind::Banei, {0.34, 0.50}, {0.52, 0.72}, {0.64, 0.85}, {0.03, 0.18}},
    };
    for (const TBand& b : bands) {
        const TFigures& f = Sample.at(b.Kind);
        SCOPED_TRACE(KindName(b.Kind));
        EXPECT_GE(f.Rate(f.Won), b.Win[0]);
        EXPECT_LE(f.Rate(f.Won), b.Win[1]);
        EXPECT_GE(f.Rate(f.FirstTwo), b.Two[0]);
        EXPECT_LE(f.Rate(f.FirstTwo), b.Two[1]);
        EXPECT_GE(f.Rate(f.FirstThree), b.Three[0]);
        EXPECT_LE(f.Rate(f.FirstThree), b.Three[1]);
        EXPECT_GE(f.Rate(f.SixthOrWorse), b.Sixth[0]);
        EXPECT_LE(f.Rate(f.SixthOrWorse), b.Sixth[1]);
        // Beaten, the favourite is second in about a quarter to a third of its races, not
        // nearly all.
        EXPECT_LT(static_cast<double>(f.SecondWhenBeaten) / (f.Races - f.Won), 0.45);
    }
}

// The next favourites place as the sport's do: the second favourite wins about one race
// in five, is in the first two some 37 % and in the first three a little over half the
// time, the third about one in seven, 27 % and 44 %; each later favourite places less
// often than the one before. So the places go mostly to the market's choices, but not
// nearly as surely to the second and third as to the favourite.
TEST_F(HoofgenRaceModel, NextFavouritesPlaceLikeTheSports)
{
    struct TBand
    {
        int Rank;
        double Win[2], Two[2], Three[2];
    };
    const TBand bands[] = {
        {2, {0.16, 0.23}, {0.33, 0.41}, {0.48, 0.55}},
        {3, {0.11, 0.16}, {0.23, 0.31}, {0.39, 0.47}},
    };
    const TFigures& f = Sample.at(TKind::Central);
    for (const TBand& b : bands) {
        SCOPED_TRACE(b.Rank);
        const auto& rank = f.ByRank[static_cast<std::size_t>(b.Rank - 1)];
        EXPECT_GE(f.Rate(rank[0]), b.Win[0]);
        EXPECT_LE(f.Rate(rank[0]), b.Win[1]);
        EXPECT_GE(f.Rate(rank[1]), b.Two[0]);
        EXPECT_LE(f.Rate(rank[1]), b.Two[1]);
        EXPECT_GE(f.Rate(rank[2]), b.Three[0]);
        EXPECT_LE(f.Rate(rank[2]), b.Three[1]);
    }
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& g = Sample.at(kind);
        SCOPED_TRACE(KindName(kind));
        for (std::size_t k = 1; k < g.ByRank.size(); ++k)
            for (std::size_t place = 0; place < 3; ++place)
                EXPECT_LT(g.ByRank[k][place], g.ByRank[k - 1][place]) << "popularity " << k + 1;
    }
}

// Every pool keeps its take: a bet on every favourite, and on every ticket, returns less
// than its stakes, the favourites about what the sport's return.
TEST_F(HoofgenRaceModel, BetsOnFavouritesAndOnEverythingReturnLessThanTheirStakes)
{
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& f = Sample.at(kind);
        SCOPED_TRACE(KindName(kind));
        const double favWin = f.FavWin / f.Races, favPlace = f.FavPlace / f.Races, favWide = f.FavWide / f.Races;
        EXPECT_GT(favWin, 0.70);
        EXPECT_LT(favWin, 0.92);
        EXPECT_GT(favPlace, 0.72);
        EXPECT_LT(favPlace, 0.92);
        EXPECT_GT(favWide, 0.65);
        EXPECT_LT(favWide, 0.95);
        // The central place and wide bets on favourites return what the sport's do, some
        // 80 to 85 %: their pools lean toward the outsiders less than the win pool.
        if (kind == TKind::Central) {
            EXPECT_GT(favPlace, 0.76);
            EXPECT_LT(favPlace, 0.87);
            EXPECT_GT(favWide, 0.76);
            EXPECT_LT(favWide, 0.87);
        }
        EXPECT_LT(f.AllWin / f.WinTickets, 0.85);
        EXPECT_LT(f.AllPlace / f.PlaceTickets, 0.85);
        EXPECT_LT(f.AllWide / f.WideTickets, 0.85);
        // The win and place pools lean toward the outsiders, whose tickets return least.
        EXPECT_GT(f.AllPlace / f.PlaceTickets, 0.5);
    }
}

// A statistic by popularity reads the sport's returns: a bet on every central runner of
// the 1st to the 9th favourites returns nearly alike, near the payback of the win and
// place pools (the sport's 76-85 % and 79-85 %), and not much less for the 7th-9th than
// for the 1st-3rd. The favourites are taken three at a time and the bounds sit outside
// the noise of the sample, whose outsiders' returns rest on a few hundred wins.
TEST_F(HoofgenRaceModel, CentralReturnsByPopularityAreNearlyFlatToTheNinthFavourite)
{
    const TFigures& f = Sample.at(TKind::Central);
    for (const std::size_t bet : {0u, 1u}) {
        SCOPED_TRACE(bet == 0 ? "win" : "place");
        std::array<double, 3> rate{};
        for (std::size_t g = 0; g < 3; ++g) {
            double paid = 0;
            int bets = 0;
            for (std::size_t k = 3 * g; k < 3 * g + 3; ++k) {
                paid += f.ByPopularity[k][bet];
                bets += f.AtPopularity[k];
            }
            rate[g] = paid / bets;
            EXPECT_GT(rate[g], 0.66) << "favourites " << 3 * g + 1 << "-" << 3 * g + 3;
            EXPECT_LT(rate[g], 0.92) << "favourites " << 3 * g + 1 << "-" << 3 * g + 3;
        }
        EXPECT_GT(rate[2], 0.8 * rate[0]);
    }
}

// The place pool of a central race returns near its payback to the 10th favourite (the
// sport's 79-85 %), for its outsiders hold their share of the money at a low return: a
// pool settled to equal returns alone leaves every runner below the payback less the
// breakage. The 2nd to the 5th and the 6th to the 10th favourites are taken together,
// their bounds outside the noise of the sample.
TEST_F(HoofgenRaceModel, CentralPlacesReturnNearThePaybackToTheTenthFavourite)
{
    const TFigures& f = Sample.at(TKind::Central);
    const auto rate = [&](std::size_t from, std::size_t to) {
        double paid = 0;
        int bets = 0;
        for (std::size_t k = from; k < to; ++k) {
            paid += f.ByPopularity[k][1];
            bets += f.AtPopularity[k];
        }
        return paid / bets;
    };
    EXPECT_GT(rate(1, 5), 0.77);
    EXPECT_GT(rate(5, 10), 0.77);
    EXPECT_LT(rate(10, 11), rate(1, 5));
    // The pool pays back its share less the 10-yen breakage, yet 100 yen on each of the
    // 2nd to the 10th favourites every race returns more, as the sport's does: the bettors'
    // money is noisy, and where a ticket draws more of it it pays less.
    const double pool = f.PlaceMoneyPaid / f.PlaceMoney;
    EXPECT_GT(rate(1, 5), pool + 0.005) << "the pool pays back " << pool;
    EXPECT_GT(rate(5, 10), pool + 0.005) << "the pool pays back " << pool;
}

// A place pays its stake back only on a runner the place pool backs to near certainty:
// in a few central races (the sport's comes mostly for favourites at win odds of 1.1 to
// 1.3), seldom on a runner the pool holds less than half the share of one certain to
// place, and hardly ever on a runner at win odds of 10.0 or more. A long shot in the
// first three makes every ticket with it pay accordingly: its place more than the
// stake, each wide pair with it at least one and a half times the stake and the trio
// twice.
TEST_F(HoofgenRaceModel, CentralPlacesPayTheStakeBackOnlyOnNearCertainRunners)
{
    const TFigures& f = Sample.at(TKind::Central);
    EXPECT_LE(f.Rate(f.FloorRaces), 0.05);
    // One in 350, the test's own bound: beside a near-certain favourite the pool may leave
    // nothing over for the others, and such races vary from seed to seed (up to 1 in 400).
    EXPECT_LE(f.FloorUnbacked, f.Races / 350);
    EXPECT_LE(f.FloorAt10, f.Races / 500);
    ASSERT_GE(f.LongShotsPlaced, 1000);
    EXPECT_GT(f.LongShotLeast[0], 10);
    EXPECT_GE(f.LongShotLeast[1], 15);
    EXPECT_GE(f.LongShotLeast[2], 20);
}

// Two runners hold nearly the whole win book (90 % of it) in no more races than the
// sport's, about 1 in 200 at most.
TEST_F(HoofgenRaceModel, BooksOnTwoRunnersAreRare)
{
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& f = Sample.at(kind);
        EXPECT_LE(f.TwoRunnerBooks, f.Races / 200) << KindName(kind);
    }
}

// What the records pay can be paid: each payout lies within the range its odds showed,
// the winners of a pool share no more than the pool after the take and no less than it
// less the tenths cut off; the favourite is the shortest price.
TEST_F(HoofgenRaceModel, PayoutsShareOutThePoolsAfterTheTake)
{
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& f = Sample.at(kind);
        EXPECT_EQ(f.Problems, 0) << KindName(kind) << ": " << f.FirstProblem;
    }
}

// The central payouts a fan sees most often, by bet type: a win about five times the
// stake, a quinella some twenty, an exacta some forty, a trio some forty to fifty and a
// trifecta some two hundred and more times; each dearer than the simpler bet on the same
// runners.
TEST_F(HoofgenRaceModel, CentralMediansPayLikeTheSport)
{
    const TFigures& f = Sample.at(TKind::Central);
    const struct
    {
        int Type;
        long long Low, High;
    } bands[] = {{4, 1500, 3000}, {6, 3000, 6000}, {7, 3500, 7000}, {8, 15000, 30000}};
    EXPECT_GE(TFigures::Median(f.WinPayouts), 420);
    EXPECT_LE(TFigures::Median(f.WinPayouts), 700);
    long long before = TFigures::Median(f.WinPayouts);
    for (const auto& b : bands) {
        const long long median = TFigures::Median(f.Payouts[static_cast<std::size_t>(b.Type)]);
        EXPECT_GE(median, b.Low) << "bet type " << b.Type;
        EXPECT_LE(median, b.High) << "bet type " << b.Type;
        EXPECT_GT(median, before) << "bet type " << b.Type;
        before = median;
    }
}

// Central races differ in how open they are, and the market sees it: a favourite at
// odds under 2.0 wins about half its races, one at 4.0 or more one in six to eight.
TEST_F(HoofgenRaceModel, CentralFavouritesWinAsOftenAsTheirOddsSay)
{
    const TFigures& f = Sample.at(TKind::Central);
    const struct
    {
        const char* Odds;
        double Win[2];
    } bands[] = {{"under 2.0", {0.45, 0.75}}, {"2.0 to 3.9", {0.25, 0.42}}, {"4.0 and over", {0.10, 0.25}}};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto [races, wins] = f.ByFavouriteOdds[k];
        SCOPED_TRACE(bands[k].Odds);
        ASSERT_GE(races, 200);
        EXPECT_GE(static_cast<double>(wins) / races, bands[k].Win[0]);
        EXPECT_LE(static_cast<double>(wins) / races, bands[k].Win[1]);
    }
}

// The weight rules of the central flat races by age and sex: fillies carry a kilogram
// under the colts at two and two kilograms from three on, whatever the rule; the
// two-year-olds carry their age's weight under the rules fixed by age. Banei fillies pull
// 20 kg less.
TEST(HoofgenRaceModelWeights, FilliesCarryLessByTheirAge)
{
    struct TCase
    {
        char Rule;
        bool Banei;
        int Age, Month, Allowance; // tenths of a kilogram, Banei whole kilograms
    };
    const TCase cases[] = {
        {'3', false, 2, 7, 10},  {'3', false, 2, 12, 10}, {'3', false, 3, 5, 20},  {'4', false, 2, 12, 10},
        {'4', false, 3, 10, 20}, {'4', false, 5, 6, 20},  {'2', false, 2, 11, 10}, {'2', false, 4, 3, 20},
        {'4', true, 2, 11, 20},  {'4', true, 5, 11, 20},
    };
    for (const TCase& c : cases) {
        TRaceInfo r;
        r.Central = !c.Banei;
        r.Banei = c.Banei;
        r.WeightRule = c.Rule;
        r.Date = QDate(2026, c.Month, 14);
        TRunner colt;
        colt.Banei = c.Banei;
        colt.BirthYear = 2026 - c.Age;
        colt.Ability = 70;
        colt.Seed = 12345;
        colt.Sex = 1;
        TRunner filly = colt;
        filly.Sex = 2;
        const int coltKg = TRaceModel::CarriedWeight(r, colt), fillyKg = TRaceModel::CarriedWeight(r, filly);
        EXPECT_EQ(coltKg - fillyKg, c.Allowance) << c.Rule << " age " << c.Age << " month " << c.Month;
        if (!c.Banei && c.Age == 2 && c.Rule != '2') EXPECT_EQ(coltKg, 550) << c.Rule << " month " << c.Month;
    }
}

// Grown horses: fillies and mares weigh some 20 to 30 kg less than colts.
TEST(HoofgenRaceModelWeights, FilliesWeighLessThanColts)
{
    std::array<std::vector<int>, 2> weights;
    TRandom rnd(80);
    const std::int64_t day = QDate(2026, 10, 4).toJulianDay();
    for (int k = 0; k < 4000; ++k) {
        TRunner h;
        h.Seed = rnd.Next();
        h.BirthYear = 2021;
        h.Sex = 1 + k % 2;
        weights[static_cast<std::size_t>(k % 2)].push_back(TRaceModel::BodyWeight(h, day));
    }
    const long long colts = TFigures::Median(std::vector<long long>(weights[0].begin(), weights[0].end()));
    const long long fillies = TFigures::Median(std::vector<long long>(weights[1].begin(), weights[1].end()));
    EXPECT_GE(colts - fillies, 20);
    EXPECT_LE(colts - fillies, 30);
    EXPECT_GE(colts, 470);
    EXPECT_LE(colts, 500);
}

// One public prices every pool: the winning quinella pays a few times the wide of the
// same pair (the sport's median some 2.5 to 3.5 times, rarely over 10, essentially never
// 30), and a quinella or an exacta pays a million yen hardly ever, the cap never. A win
// price stays under the 999.9 cap: the deepest outsiders hold some money.
TEST_F(HoofgenRaceModel, EveryPoolReadsOnePublicsBelief)
{
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& f = Sample.at(kind);
        SCOPED_TRACE(KindName(kind));
        std::vector<double> ratio(f.QuinellaOverWide);
        std::sort(ratio.begin(), ratio.end());
        const double median = ratio[ratio.size() / 2];
        EXPECT_GE(median, 2.0);
        EXPECT_LE(median, 4.0);
        const auto over = [&](double x) { return ratio.end() - std::upper_bound(ratio.begin(), ratio.end(), x); };
        EXPECT_LE(over(10), f.Races / 100);
        EXPECT_LE(over(30), f.Races / 2000);
        EXPECT_EQ(over(100), 0);
        EXPECT_LE(f.QuinellaMillions, f.Races / 4000);
        EXPECT_LE(f.ExactaMillions, f.Races / 2000);
        EXPECT_EQ(f.ComboAtCap, 0);
        EXPECT_EQ(f.WinAtCap, 0);
    }
}

// The long shots' money: central returns by popularity fall gradually from the 10th
// favourite to the 18th (the sport's 単勝 from about 70 % to 34 %, 複勝 from about 80 %
// to 38 %), not off a cliff after the 10th, and the 16th to 18th favourites win about one
// start in 400. Ranks are taken three at a time, for the deepest hold a few hundred starts
// of the sample each, and the bounds lie outside the noise of other seeds.
TEST_F(HoofgenRaceModel, CentralLongShotsReturnLessTheFurtherDownTheyStand)
{
    const TFigures& f = Sample.at(TKind::Central);
    const auto rate = [&](const std::array<double, 18>& paid, std::size_t from) {
        double sum = 0;
        int starts = 0;
        for (std::size_t k = from - 1; k < from + 2; ++k) {
            sum += paid[k];
            starts += f.Starts[k];
        }
        return sum / starts;
    };
    const struct
    {
        std::size_t From;
        double Win[2], Place[2];
    } bands[] = {{10, {0.52, 0.85}, {0.58, 0.80}}, {13, {0.30, 0.70}, {0.34, 0.66}}, {16, {0.15, 0.70}, {0.18, 0.55}}};
    for (const auto& b : bands) {
        SCOPED_TRACE(b.From);
        EXPECT_GE(rate(f.WinPaid, b.From), b.Win[0]);
        EXPECT_LE(rate(f.WinPaid, b.From), b.Win[1]);
        EXPECT_GE(rate(f.PlacePaid, b.From), b.Place[0]);
        EXPECT_LE(rate(f.PlacePaid, b.From), b.Place[1]);
    }
    // Gradually: the 11th returns on its place at least three quarters of what the 10th
    // does, with no cliff where the place pool's long-shot money starts.
    EXPECT_GT(f.PlacePaid[10] / f.Starts[10], 0.75 * f.PlacePaid[9] / f.Starts[9]);
    const int deepStarts = f.Starts[15] + f.Starts[16] + f.Starts[17], deepWins = f.Wins[15] + f.Wins[16] + f.Wins[17];
    EXPECT_GE(deepWins * 1000, deepStarts) << deepWins << " wins in " << deepStarts << " starts";
    EXPECT_LE(deepWins * 200, deepStarts) << deepWins << " wins in " << deepStarts << " starts";
}

// Local and Banei place pools share out by the central rule: a long shot pays its stake
// back only where the favourite's place money leaves nothing over, which needs a
// favourite near 1.1; above 1.2 hardly ever.
TEST_F(HoofgenRaceModel, LongShotsPayTheStakeBackToPlaceOnlyBesideNearCertainFavourites)
{
    for (TKind kind : {TKind::Central, TKind::Local, TKind::Banei}) {
        const TFigures& f = Sample.at(kind);
        EXPECT_LE(f.FloorLongShotOpenRace, f.Races / 1000) << KindName(kind);
    }
}

// Runs `body` in a child process and returns its exit code, or -1 when it has not
// finished within ten seconds (the child is then killed): a model that never returns
// fails the test instead of hanging the suite.
int RunGuarded(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) _exit(body());
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 1000 && (done = waitpid(child, &status, WNOHANG)) == 0; ++waited)
        usleep(10000);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// The model prices every field it may be asked, from two runners to eighteen, in central
// and local races, each with one runner far the best (the hardest book to keep under its
// bounds), and refuses a field it cannot price with an error.
TEST(HoofgenRaceModelFields, OpensEveryFieldSizeOrRefusesIt)
{
    for (const bool central : {true, false})
        for (int n = 2; n <= 18; ++n) {
            const int result = RunGuarded([&] {
                for (std::uint64_t seed = 1; seed <= 20; ++seed) {
                    TRaceModel::TField run{};
                    for (int i = 0; i < n; ++i) {
                        TRunner& h = run[static_cast<std::size_t>(i)];
                        h.Local = !central;
                        h.Number = i + 1;
                        h.Frame = TRaceModel::FrameOf(h.Number, n);
                        h.Belief = i == 0 ? 6.0 : -static_cast<double>(seed % 3) * i;
                    }
                    TRaceModel model;
                    model.Open(seed, run, n);
                    for (int type = 1; type <= 8; ++type)
                        if (type != 3 || TRaceModel::BracketSold(n)) model.RankedPool(run, n, type);
                    for (int i = 0; i < n; ++i)
                        if (run[static_cast<std::size_t>(i)].WinOdds < 10) return 2;
                }
                return 0;
            });
            EXPECT_EQ(result, 0) << (central ? "central " : "local ") << n << " runners (-1: never returned)";
        }
    for (const int n : {0, 1, 19}) {
        const int result = RunGuarded([&] {
            TRaceModel::TField run{};
            TRaceModel model;
            try {
                model.Open(1, run, n);
            } catch (const std::invalid_argument&) {
                return 0;
            }
            return 3;
        });
        EXPECT_EQ(result, 0) << n << " runners not refused (-1: never returned)";
    }
}
