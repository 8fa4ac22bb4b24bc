#include "HoofgenRaceModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

// The race model: carried and body weights, the finish, times, incidents, the pools and
// their odds.

namespace Hoofgen {

// The weight a runner carries by the race's weight rule: tenths of a kilogram, at a
// Banei course whole kilograms (the sledge and its load).
int TRaceModel::CarriedWeight(const TRaceInfo& r, const TRunner& h)
{
    const int age = r.Date.year() - h.BirthYear;
    const bool female = h.Sex == 2;
    const double ability = h.Ability;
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
    } else if (r.WeightRule == '2') {
        // A base by age and sex, and a kilogram more for what the best have won (an open
        // race's field is of winners, so most carry the base).
        kg = (age >= 4 ? 57 : 55) + (ability >= 95 ? 1 : 0);
    } else {
        // Fixed by age and sex; the two-year-olds carry their age's weight, the
        // three-year-olds less than their elders until the autumn.
        kg = age >= 4 ? 58 : age == 2 ? 55 : r.Date.month() >= 9 ? 56 : 55;
    }
    // Fillies and mares carry less: a kilogram at two, two from three on.
    if (female) kg -= age == 2 ? 1 : 2;
    return kg * 10;
}

// What happened in a run race besides the finish: runners scratched, excluded or
// stopped, a dead heat, or the race called off. The cases take the last finishers and
// neighbouring places, so the places and times of the others stay as drawn. Banei
// races have fixed cases: a scratched and a stopped runner in race 2, a dead heat for
// second in race 3.
void TRaceModel::Incidents(TRaceInfo& r, std::uint64_t seed, TField& run, int n, const TOrder& order)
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
    // A field too small for the drawn dead heat has none.
    if (tie > 0 && tie < n) {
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

int TRaceModel::Starters(const TField& run, int n)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += NotStarted(run[i]) ? 0 : 1;
    return count;
}

// ---- body weights ----------------------------------------------------------------
// A horse's weight on a day: its grown weight (fillies and mares some 25 kg under colts
// and geldings), less what it has still to fill out until its fifth year, a slow swing
// with its training and a few kilograms from day to day. Drawn from the horse and the
// day alone, so that every run shows the weight the next run's change starts from.
int TRaceModel::BodyWeight(const TRunner& h, std::int64_t day)
{
    const double grown = 440 + static_cast<double>(h.Seed / 13 % 90) + (h.Sex == 2 ? -17 : 8) + (h.Banei ? 560 : 0);
    const std::int64_t age = day - QDate(h.BirthYear, 4, 1).toJulianDay();
    const double filling = static_cast<double>(std::max<std::int64_t>(0, 1650 - age)) / 365.0 * 9;
    const double phase = static_cast<double>(h.Seed / 29 % 360) * 3.14159265358979 / 180;
    const double swing = (h.Banei ? 12 : 6) * std::sin(phase + static_cast<double>(day) * 2 * 3.14159265358979 / 190);
    const int daily = static_cast<int>(Mix(h.Seed, static_cast<std::uint64_t>(day), 83) % 7) - 3;
    return static_cast<int>(std::lround(grown - filling + swing)) + daily;
}

// ---- the finish and the market -----------------------------------------------------
// The runners' true chances come from their ability, age and jockey, measured against
// the field. The finish is drawn place by place: the winner with its share of the
// strengths' exponentials, each later place likewise among the runners left but with
// the strengths counted as PlacingOf(central)[k]: the second place is open (a beaten
// favourite is not nearly always second); a local third follows the strengths again,
// for the outclassed seldom reach it, while a central third is the most open place of all,
// the middle and the tail of a big field taking their share; below it the order is loose. The market
// sees every strength with an error of its own: the belief the pools are built from,
// which prices the places by the same rule.
void TRaceModel::Finish(const TRaceInfo& r, TRandom& rnd, TField& run, int n, TOrder& order)
{
    std::array<double, 18> rating{};
    double mean = 0;
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[i];
        // The ability's rank among all horses as a logistic rating: most horses are much
        // alike, a few far better or worse.
        const double u = std::clamp((h.Ability - 40) / 60, 0.001, 0.999);
        const int age = r.Date.year() - h.BirthYear;
        rating[i] = 5.5 * std::log(u / (1 - u)) + 0.9 * std::min(age, 5) + 6 * h.Skill;
        mean += rating[i] / n;
    }
    double spread = 0;
    for (int i = 0; i < n; ++i)
        spread += (rating[i] - mean) * (rating[i] - mean) / n;
    // Local fields are more of a kind within their classes and run more to form. A
    // central race draws how open it is: some hold a clear few, others are anyone's.
    // The market sees it, so the open races pay well and the clear ones little.
    double reach = 1.7, bunching = Bunching;
    if (r.Central) {
        const double u = std::max(1e-12, rnd.Unit()), v = rnd.Unit();
        const double normal = std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.14159265358979 * v);
        reach = CentralReach * std::exp(Openness * std::clamp(normal, -1.0, 1.0));
        bunching = CentralBunching;
    }
    const double scale = reach / std::max(3.0, std::sqrt(spread));
    for (int i = 0; i < n; ++i) {
        TRunner& h = run[i];
        // The leaders of a field are closer together than its tail: a few runners are
        // outclassed, while the first four or five favourites each have a real chance,
        // so they take the places between them as the sport's do.
        const double z = scale * (rating[i] - mean) / reach;
        const double b = r.Central && z < 0 ? CentralTailBunching : bunching;
        h.Score = reach * (1 - std::exp(-b * z)) / b;
        const double error = std::clamp(rnd.Unit(), 1e-12, 1 - 1e-12);
        h.Belief = h.Score + MisreadingOf(r.Central) * std::log(error / (1 - error));
    }
    std::iota(order.begin(), order.begin() + n, 0);
    for (int k = 0; k + 1 < n; ++k) {
        const double power = PlacingOf(r.Central)[static_cast<std::size_t>(std::min(k, 3))];
        double top = run[order[k]].Score;
        for (int j = k + 1; j < n; ++j)
            top = std::max(top, run[order[j]].Score);
        std::array<double, 18> weight{};
        double sum = 0;
        for (int j = k; j < n; ++j)
            sum += (weight[j] = std::exp(power * (run[order[j]].Score - top)));
        double pick = rnd.Unit() * sum;
        int at = n - 1;
        for (int j = k; j < n; ++j)
            if ((pick -= weight[j]) < 0) {
                at = j;
                break;
            }
        std::swap(order[k], order[at]);
    }
}

// The public's chance of each horse to win (P), by the market rule of the race.
void TRaceModel::Market(TField& run, int n, bool central)
{
    const TMarketRule& rule = MarketOf(central);
    double top = run[0].Belief;
    for (int i = 1; i < n; ++i)
        top = std::max(top, run[i].Belief);
    // Each round flattens the belief; a field of two can never keep its two runners
    // under MostSureTwo, so that bound holds from three runners up. The rounds are
    // bounded: long before the last the belief is even, which every bound allows.
    double sharpness = rule.Sharpness;
    for (int round = 0; round < 200; ++round, sharpness *= 0.8) {
        double sum = 0, most = 0, second = 0;
        for (int i = 0; i < n; ++i) {
            const double p = std::exp(sharpness * (run[i].Belief - top));
            sum += p;
            run[i].P = p;
        }
        double shaded = 0;
        for (int i = 0; i < n; ++i) {
            run[i].P /= sum * (1 + rule.Shading * run[i].P / sum);
            shaded += run[i].P;
        }
        double backed = 0;
        for (int i = 0; i < n; ++i)
            backed += Backing(run[i].P /= shaded, rule.LongShot);
        for (int i = 0; i < n; ++i) {
            const double stake = Backing(run[i].P, rule.LongShot) / backed;
            second = std::max(second, std::min(most, stake));
            most = std::max(most, stake);
        }
        if (most <= rule.MostSure && (n < 3 || most + second <= rule.MostSureTwo)) break;
    }
}

// ---- times ---------------------------------------------------------------------------
// The winner's time: speed falls with the distance; a wet turf is slow, a wet dirt
// track fast; the better classes run faster. Banei horses pull their sledges over the
// 200 m with its two slopes in two minutes or so, faster on a wetter course.
int TRaceModel::WinningTime(const TRaceInfo& r, TRandom& rnd)
{
    if (r.Banei) return 1000 + std::max(0, 90 - r.Moisture) * 3 + rnd.Below(300);
    const double stretch = std::log(r.Distance / 1600.0);
    double speed = r.Turf ? 17.0 - 1.35 * stretch : 16.25 - 1.6 * stretch;
    if (!r.Central) speed -= 0.45;
    static const double turfGoing[5] = {0, 1.0, 0.995, 0.985, 0.97};
    static const double dirtGoing[5] = {0, 1.0, 1.005, 1.01, 1.012};
    speed *= r.Turf ? turfGoing[r.Going] : dirtGoing[r.Going];
    const double cls = r.Grade == 'A'         ? 1.01
                       : r.Grade != ' '       ? 1.006
                       : r.Condition == "701" ? 0.988
                       : r.Condition == "703" ? 0.994
                       : r.Condition == "999" ? 1.004
                       : r.Condition == "010" ? 1.002
                                              : 1.0;
    speed *= cls * (0.995 + rnd.Below(11) / 1000.0);
    return static_cast<int>(std::lround(r.Distance / speed * 10));
}

// The laps of the winner's time: a standing start, the fastest lap as the field
// settles, an easier middle the longer the race, and a finish that quickens in a race
// run slowly early and fades in a sprint. The pace of each race is its own.
void TRaceModel::LapTimes(TRaceInfo& r, std::uint64_t seed, int winTime)
{
    r.Laps.fill(0);
    if (r.Banei) return;
    const int laps = (r.Distance + 199) / 200;
    const double pace = static_cast<double>(Mix(seed, 703) % 31) / 1000 - 0.015; // below 0: a fast start
    const double slack = std::clamp((r.Distance - 1400) / 1000.0 * 0.03, 0.0, 0.04) - pace;
    std::array<double, 25> share{};
    double sum = 0;
    for (int i = 0; i < laps; ++i) {
        const double length = i == 0 ? r.Distance - 200 * (laps - 1) : 200;
        const int fromEnd = laps - 1 - i;
        double w = 1 + slack;
        if (i == 0)
            w = 1.07;
        else if (i == 1)
            w = 0.93 + pace;
        else if (fromEnd <= 2 && r.Distance <= 1400)
            w = 1.0 + 0.025 * (2 - fromEnd);
        else if (fromEnd <= 2)
            w = fromEnd == 0 ? 1.0 : 0.975 - slack / 2;
        share[static_cast<std::size_t>(i)] = w * length;
        sum += w * length;
    }
    int used = 0;
    for (int i = 0; i < laps; ++i) {
        const int lap = i == laps - 1
                            ? winTime - used
                            : static_cast<int>(std::lround(winTime * share[static_cast<std::size_t>(i)] / sum));
        r.Laps[static_cast<std::size_t>(i)] = lap;
        used += lap;
    }
}

int TRaceModel::FrameOf(int number, int n)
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

// Behind the winner each runner finishes a little later than the one ahead; the last
// three furlongs and the corners follow the finish and the horse's running style.
void TRaceModel::Times(const TRaceInfo& r, TRandom& rnd, TField& run, int n, const TOrder& order, int winTime)
{
    // The winner finishes about as fast as the last three laps of the race.
    const int laps = r.Banei ? 0 : (r.Distance + 199) / 200;
    const int baseL3 = laps < 3 ? 0 : r.Laps[laps - 1] + r.Laps[laps - 2] + r.Laps[laps - 3] - 6;
    int t = winTime;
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
}

// The drawn corner positions as places at each corner, once the incidents are known.
void TRaceModel::PassingOrder(const TRaceInfo& r, TField& run, int n)
{
    for (int c = 0; c < 4 && !r.Banei; ++c) {
        // A runner that did not start passes no corner, a stopped one not the last two.
        auto passes = [&](const TRunner& h) { return !NotStarted(h) && !(h.Abnormal == 4 && c >= 2); };
        TOrder byCorner{};
        std::iota(byCorner.begin(), byCorner.begin() + n, 0);
        std::stable_sort(byCorner.begin(), byCorner.begin() + n, [&](int a, int b) {
            return std::make_pair(!passes(run[a]), run[a].Corner[c]) <
                   std::make_pair(!passes(run[b]), run[b].Corner[c]);
        });
        for (int k = 0; k < n; ++k)
            run[byCorner[k]].Corner[c] = passes(run[byCorner[k]]) ? k + 1 : 0;
    }
}

// ---- the pools -----------------------------------------------------------------------
void TRaceModel::Open(std::uint64_t seed, TField& run, int n)
{
    if (n < MinimumField || n > static_cast<int>(run.size()))
        throw std::invalid_argument("the race model prices fields of 2 to 18 runners, not " + std::to_string(n));
    // The runners of a local race are local horses.
    const bool central = !run[0].Local;
    Market(run, n, central);
    // The final odds: the bets on a runner that did not start are refunded, so the
    // pools hold the stakes on the starters only.
    FPools.Seed = seed;
    FPools.Built.fill(false);
    FPools.Ranked.fill(false);
    FPools.Refunded.fill(false);
    for (int i = 0; i < n; ++i)
        FPools.Refunded[static_cast<std::size_t>(i)] = NotStarted(run[i]);
    FPools.Central = central;
    // One public reads the race as it runs: every pool from the same chances, the win and
    // the combination pools with their long-shot money, the place pool settling on the
    // chances themselves (its long-shot money is its own, see PlaceStakes).
    FPools.Beliefs.Set(run, n, PlacingOf(central), MarketOf(central).LongShot);
    if (central) {
        TField leaning = run;
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += leaning[i].P = run[i].P * (1 + PlaceLean * run[i].P);
        for (int i = 0; i < n; ++i)
            leaning[i].P /= sum;
        FPools.PlaceBeliefs.Set(leaning, n, CentralPlaceReading, 0);
    } else {
        FPools.PlaceBeliefs.Set(run, n, Placing, 0);
    }
    double total = 0;
    for (int i = 0; i < n; ++i)
        if (!NotStarted(run[i])) total += WinStake(run[i], i);
    // A runner that did not start has no odds and no popularity; popularity goes by
    // the odds of the starters, equal odds by the stakes.
    for (int i = 0; i < n; ++i)
        run[i].WinOdds = NotStarted(run[i]) ? 0 : PoolOdds(Payback[1], total, WinStake(run[i], i), 9999);
    for (int i = 0; i < n; ++i) {
        run[i].WinPop = 0;
        if (NotStarted(run[i])) continue;
        run[i].WinPop = 1;
        for (int k = 0; k < n; ++k)
            if (k != i && !NotStarted(run[k]) &&
                std::make_tuple(run[k].WinOdds, -WinStake(run[k], k), k) <
                    std::make_tuple(run[i].WinOdds, -WinStake(run[i], i), i))
                ++run[i].WinPop;
    }
}

// One pool per bet type, each priced from the public's belief by its own rule: the
// stakes on each combination follow the public's chance of it (the finishes of the first
// two and three by the finish's own rule: the winner by its chance, the later places
// with the chances counted less) with a little noise of the bettors. The win pool and the
// pools of combinations pay the pool after the take divided by the winning stakes, cut to
// tenths; the place and wide pools share out among their winners (see Settle). So
// popularity follows the odds, every payout is its odds, and each book adds up to one
// over the payback.
void TRaceModel::TBeliefs::Set(const TField& run, int n, const std::array<double, 4>& placing, double longShot)
{
    TriBuilt = false;
    SecondSum = ThirdSum = 0;
    double backed = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        backed += Backing(run[i].P, longShot);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        Chance[i] = run[i].P;
        First[i] = Backing(run[i].P, longShot) / backed;
        SecondSum += Second[i] = std::pow(First[i], placing[1]);
        ThirdSum += Third[i] = std::pow(First[i], placing[2]);
    }
}

double TRaceModel::Exacta(const TBeliefs& v, int a, int b)
{
    const std::size_t x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
    return v.First[x] * v.Second[y] / std::max(1e-12, v.SecondSum - v.Second[x]);
}

double TRaceModel::FrameProb(const TField& run, int n, int f1, int f2) const
{
    double p = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (a != b && ((run[a].Frame == f1 && run[b].Frame == f2) || (run[a].Frame == f2 && run[b].Frame == f1)))
                p += Exacta(FPools.Beliefs, a, b);
    return p;
}

// The bettors' noise on the stakes of one combination: 1 -+ BettorsNoise, from the race.
double TRaceModel::Jitter(std::uint64_t seed, int type, std::size_t k)
{
    std::uint64_t z = seed ^ (static_cast<std::uint64_t>(type) * 0x9E3779B97F4A7C15ull) ^
                      (static_cast<std::uint64_t>(k + 1) * 0xBF58476D1CE4E5B9ull);
    z = (z ^ (z >> 31)) * 0x94D049BB133111EBull;
    z ^= z >> 29;
    return (1 - BettorsNoise) + 2 * BettorsNoise * static_cast<double>(z >> 11) / 9007199254740992.0;
}

// Odds in tenths: what the pool pays back per unit staked on it, cut to tenths, at
// least the stake itself.
int TRaceModel::PoolOdds(double payback, double total, double stake, int maxTenths)
{
    const double odds = payback * total / std::max(stake, 1e-12);
    return static_cast<int>(std::clamp(std::floor(odds * 10 + 1e-9), 10.0, static_cast<double>(maxTenths)));
}

// The place and wide pools pay each winning ticket its share of the pool after the
// take and the winning stakes: odds = 1 + (payback x pool - winning stakes) /
// (winners x stake). The range shown before the race runs from the dearest other
// winners to the cheapest.
int TRaceModel::ShareOdds(double payback, double total, double winning, int winners, double stake)
{
    const double odds = 1 + (payback * total - winning) / (winners * std::max(stake, 1e-12));
    return static_cast<int>(std::clamp(std::floor(odds * 10 + 1e-9), 10.0, 99999.0));
}

int TRaceModel::PoolStarters(int n) const
{
    int starters = 0;
    for (int i = 0; i < n; ++i)
        starters += FPools.Refunded[static_cast<std::size_t>(i)] ? 0 : 1;
    return starters;
}

const std::vector<double>& TRaceModel::Trifectas(TBeliefs& v, int n)
{
    if (!v.TriBuilt) {
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                if (a == b) continue;
                const double ab = Exacta(v, a, b);
                const double rest = std::max(1e-12, v.ThirdSum - v.Third[static_cast<std::size_t>(a)] -
                                                        v.Third[static_cast<std::size_t>(b)]);
                for (int c = 0; c < n; ++c)
                    v.Tri[static_cast<std::size_t>((a * 18 + b) * 18 + c)] =
                        c == a || c == b ? 0 : ab * v.Third[static_cast<std::size_t>(c)] / rest;
            }
        v.TriBuilt = true;
    }
    return v.Tri;
}

double TRaceModel::TrioOf(const std::vector<double>& tri, int a, int b, int c)
{
    auto at = [&](int x, int y, int z) { return tri[static_cast<std::size_t>((x * 18 + y) * 18 + z)]; };
    return at(a, b, c) + at(a, c, b) + at(b, a, c) + at(b, c, a) + at(c, a, b) + at(c, b, a);
}

// The place and wide pools share out among several winners: each winning ticket gets its
// stake back and an equal share (one over the winners) of the pool's profit (the pool
// after the take less the winning stakes) divided by its stakes, cut to tenths and never
// under the stake itself. So a ticket's payout depends on what the others that come in
// with it hold. The bettors stake where every ticket is expected to return alike by the
// public's belief: a few rounds move each ticket's stakes by its expected return over the
// pool's (s <- s R / R-bar), R counted over every finish of the first three by that rule.
// A ticket the public backs to near certainty returns more than the others even at the
// least payout, and the money piles on it; the bettors stop where its payout, with the
// others it is expected to come in with, would fall to Margin over the stake, so a
// 100-yen place is a near-certain runner's, and the profit left when it comes in pays the
// others with it. The rest of the money goes on every ticket alike (LongShots), so the
// tail returns least. Each outcome holds the chance of a finish and the tickets it pays.
void TRaceModel::Settle(std::size_t tickets, const std::vector<TOutcome>& outcomes, const TShareRule& rule,
                        std::vector<double>& stakes)
{
    constexpr int Rounds = 8;
    std::vector<double> chance(tickets), back(tickets), held(tickets);
    for (const TOutcome& o : outcomes)
        for (int j = 0; j < o.Count; ++j)
            chance[o.Paid[static_cast<std::size_t>(j)]] += o.Chance;
    std::vector<double> settled(chance);
    double chances = 0;
    for (double c : chance)
        chances += c;
    for (int round = 0; round < Rounds; ++round) {
        double total = 0;
        for (double& v : settled)
            total += v = std::max(v, 1e-12);
        std::fill(back.begin(), back.end(), 0.0);
        std::fill(held.begin(), held.end(), 0.0);
        for (const TOutcome& o : outcomes) {
            double winning = 0;
            for (int j = 0; j < o.Count; ++j)
                winning += settled[o.Paid[static_cast<std::size_t>(j)]];
            for (int j = 0; j < o.Count; ++j) {
                const std::size_t k = o.Paid[static_cast<std::size_t>(j)];
                back[k] += o.Chance * ShareOdds(rule.Payback, total, winning, rule.Winners, settled[k]) / 10.0;
                held[k] += o.Chance * (winning - settled[k]);
            }
        }
        double paid = 0;
        for (std::size_t k = 0; k < tickets; ++k)
            paid += settled[k] * back[k];
        const double mean = paid / total;
        for (std::size_t k = 0; k < tickets; ++k) {
            // The most k may hold: its payout, with the others expected beside it, 1 + margin.
            const double s = settled[k];
            const double most = (rule.Payback * (total - s) - held[k] / std::max(chance[k], 1e-15)) /
                                (1 + rule.Winners * rule.Margin - rule.Payback);
            settled[k] = std::min(s * std::clamp(back[k] / mean, 0.5, 2.0), std::max(most, 0.5 * s));
        }
    }
    double total = 0;
    for (double v : settled)
        total += v;
    stakes.resize(tickets);
    for (std::size_t k = 0; k < tickets; ++k)
        stakes[k] = chances * ((1 - rule.LongShots) * settled[k] / std::max(total, 1e-15) +
                               rule.LongShots / static_cast<double>(tickets));
}

// The place pool's stakes by runner, settled over the finishes of the first `paid`
// places.
void TRaceModel::PlaceStakes(int n, std::vector<double>& stakes)
{
    const int paid = PlacePaid(PoolStarters(n));
    std::vector<TOutcome> outcomes;
    if (paid == 2) {
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                outcomes.push_back({Exacta(FPools.PlaceBeliefs, a, b) + Exacta(FPools.PlaceBeliefs, b, a),
                                    {static_cast<std::size_t>(a), static_cast<std::size_t>(b), 0},
                                    2});
    } else {
        const std::vector<double>& tri = Trifectas(FPools.PlaceBeliefs, n);
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c)
                    outcomes.push_back({TrioOf(tri, a, b, c),
                                        {static_cast<std::size_t>(a), static_cast<std::size_t>(b),
                                         static_cast<std::size_t>(c)},
                                        3});
    }
    Settle(static_cast<std::size_t>(n), outcomes,
           {Payback[2], paid, SettleMargin(FPools.Central, false), FPools.Central ? 0 : PlaceLongShots}, stakes);
    if (!FPools.Central) return;
    // A central place pool's long-shot money: TailShare of it on the runners below the
    // tenth in the public's belief, each the more the further down it stands, so that
    // their returns fall gradually from the tenth favourite on, as the sport's do, and
    // the first ten return near the payback.
    std::vector<std::size_t> byChance(stakes.size());
    std::iota(byChance.begin(), byChance.end(), 0);
    std::sort(byChance.begin(), byChance.end(),
              [&](std::size_t a, std::size_t b) { return FPools.Beliefs.Chance[a] > FPools.Beliefs.Chance[b]; });
    const double total = std::accumulate(stakes.begin(), stakes.end(), 0.0);
    double weights = 0;
    std::vector<double> weight(stakes.size());
    for (std::size_t k = 0; k < byChance.size(); ++k) {
        const double below = std::clamp((static_cast<double>(k + 1) - TailFrom) / TailSpan, 0.0, 1.0);
        weights += weight[byChance[k]] = std::pow(below, TailPower);
    }
    if (weights <= 0) return;
    for (std::size_t i = 0; i < stakes.size(); ++i)
        stakes[i] = (1 - TailShare) * stakes[i] + TailShare * total * weight[i] / weights;
}

// The wide pool's stakes by pair, in the order of WideIndex, settled over the finishes of
// the first three, each paying its three pairs.
void TRaceModel::WideStakes(int n, std::vector<double>& stakes)
{
    const std::vector<double>& tri = Trifectas(FPools.Beliefs, n);
    std::vector<TOutcome> outcomes;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c)
                outcomes.push_back({TrioOf(tri, a, b, c),
                                    {WideIndex(n, a + 1, b + 1), WideIndex(n, a + 1, c + 1), WideIndex(n, b + 1, c + 1)},
                                    3});
    Settle(static_cast<std::size_t>(n * (n - 1) / 2), outcomes,
           {Payback[5], 3, SettleMargin(FPools.Central, true), WideLongShots}, stakes);
}

void TRaceModel::BuildPool(const TField& run, int n, int type)
{
    std::vector<TCombo>& out = FPools.Type[static_cast<std::size_t>(type)];
    out.clear();
    // Some trifecta bettors take every arrangement of their runners, so that even the
    // least likely ones hold a little money and few stand at the odds' cap.
    const double boxed = type == 8 ? 0.01 / std::max(1, n * (n - 1) * (n - 2)) : 0;
    // `spread` scales the bettors' noise, BettorsNoise either way at 1 (see PlaceNoise).
    auto add = [&](int a, int b, int c, double p, double spread = 1) {
        TCombo k;
        k.A = a;
        k.B = b;
        k.C = c;
        k.Stake = p * (1 + (Jitter(FPools.Seed, type, out.size()) - 1) * spread) + boxed;
        out.push_back(k);
    };
    switch (type) {
    case 2: { // place
        std::vector<double> stakes;
        PlaceStakes(n, stakes);
        const double total = std::max(1e-15, std::accumulate(stakes.begin(), stakes.end(), 0.0));
        for (int a = 0; a < n; ++a) {
            const double stake = stakes[static_cast<std::size_t>(a)];
            add(a + 1, 0, 0, stake,
                FPools.Central ? PlaceNoise / BettorsNoise * std::max(0.0, 1 - 4 * stake / total) : 1.0);
        }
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
                add(a + 1, b + 1, 0, Exacta(FPools.Beliefs, a, b) + Exacta(FPools.Beliefs, b, a));
        break;
    case 5: { // wide: both in the first three
        std::vector<double> stakes;
        WideStakes(n, stakes);
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                add(a + 1, b + 1, 0, stakes[WideIndex(n, a + 1, b + 1)]);
        break;
    }
    case 6:
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b) add(a + 1, b + 1, 0, Exacta(FPools.Beliefs, a, b));
        break;
    case 7: {
        const std::vector<double>& tri = Trifectas(FPools.Beliefs, n);
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c)
                    add(a + 1, b + 1, c + 1, TrioOf(tri, a, b, c));
        break;
    }
    case 8: {
        const std::vector<double>& tri = Trifectas(FPools.Beliefs, n);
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
    static const int most[9] = {0, 9999, 9999, 99999, 999999, 99999, 999999, 999999, 9999999};
    const double back = Payback[type];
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

// Pairs run (0,1), (0,2), ..., (1,2), ...: the pairs before row a, then b's place.
std::size_t TRaceModel::WideIndex(int n, int x, int y)
{
    const int a = std::min(x, y) - 1, b = std::max(x, y) - 1;
    return static_cast<std::size_t>(a * (2 * n - a - 1) / 2 + (b - a - 1));
}

double TRaceModel::WideStake(const TField& run, int n, int x, int y)
{
    const std::vector<TCombo>& wide = Pool(run, n, 5);
    const std::size_t at = WideIndex(n, x, y);
    return at < wide.size() ? wide[at].Stake : 0;
}

int TRaceModel::SharePayout(int type, std::size_t k, double winning, int winners) const
{
    const TCombo& c = FPools.Type[static_cast<std::size_t>(type)][k];
    return std::clamp(ShareOdds(Payback[type], FPools.Total[static_cast<std::size_t>(type)], winning, winners, c.Stake),
                      c.Low, c.High);
}

const std::vector<TRaceModel::TCombo>& TRaceModel::Pool(const TField& run, int n, int type)
{
    if (!FPools.Built[static_cast<std::size_t>(type)]) BuildPool(run, n, type);
    return FPools.Type[static_cast<std::size_t>(type)];
}

// The order of popularity: by the odds, equal odds by the stakes, as the pool ranks.
bool TRaceModel::MorePopular(const TCombo& x, std::size_t i, const TCombo& y, std::size_t j)
{
    return std::make_tuple(x.Odds, x.High, -x.Stake, i) < std::make_tuple(y.Odds, y.High, -y.Stake, j);
}

// The pool with every combination's popularity: the rank of its odds among the
// combinations still in the pool (0 for one that is refunded).
const std::vector<TRaceModel::TCombo>& TRaceModel::RankedPool(const TField& run, int n, int type)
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

// The total sold of a pool, in hundreds of yen: more for main races and central ones.
long long TRaceModel::PoolVotes(const TRaceInfo& r, int type)
{
    static const int share[9] = {0, 8, 10, 3, 12, 8, 8, 15, 30};
    const long long base = r.Central ? (r.RaceNo == 11 ? 4000000 : 800000) : r.Banei ? 60000 : 150000;
    const long long jitter = static_cast<long long>(Mix(r.Date.toJulianDay(), r.RaceNo, type) % 40);
    return base * share[type] / 10 * (80 + jitter) / 100;
}

// Odds (the payout basis) and popularity of one combination among all of its bet type.
std::pair<int, int> TRaceModel::ComboOdds(const TField& run, int n, int type, int a, int b, int c)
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

} // namespace Hoofgen
