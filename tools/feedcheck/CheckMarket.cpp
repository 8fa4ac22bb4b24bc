#include "FeedCheckCommon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"
#include "store/UnitRecordTeigi.h"

namespace FeedCheck {

// Real favourites win about a third of central races; judged over a few hundred.
void TReferenceCheck::Favourites()
{
    // Favourites place about two races in three; the pools' take leaves a bet on them
    // short of its stake, as on every other runner.
    static const char* const services[] = {"central", "local", "Banei"};
    for (int g = 0; g < 3; ++g) {
        const TFavouriteBets& b = FFavouriteBets[g];
        if (b.Races < 300) continue;
        const auto percent = [](std::int64_t part, std::int64_t whole) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
            return std::string(text);
        };
        if (g == 0 && (b.FirstThree * 100 < b.Races * 57 || b.FirstThree * 100 > b.Races * 69))
            Report(rFavouritePlaces, {},
                   "favourites finish in the first three of " + std::to_string(b.FirstThree) + " of " +
                       std::to_string(b.Races) + " central races (" + percent(b.FirstThree, b.Races) + ")");
        // The next favourites take the places between them about as the sport's do: not
        // nearly as often as the favourite, nor left to the outsiders.
        static const int nextBands[2][2] = {{46, 58}, {37, 49}};
        for (std::size_t k = 0; k < 2 && g == 0; ++k) {
            const auto [races, placed] = b.Next[k];
            if (races >= 300 && (placed * 100 < races * nextBands[k][0] || placed * 100 > races * nextBands[k][1]))
                Report(rNextFavouritePlaces, {},
                       std::string(k == 0 ? "2nd" : "3rd") + " favourites finish in the first three of " +
                           std::to_string(placed) + " of " + std::to_string(races) + " central races (" +
                           percent(placed, races) + ")");
        }
        const struct
        {
            const char* Bet;
            std::int64_t Races, Paid;
        } bets[] = {{"複勝", b.PlaceRaces, b.PlacePaid},
                    {"ワイド (the first two favourites)", b.WideRaces, b.WidePaid}};
        for (const auto& bet : bets)
            if (bet.Races >= 300 && bet.Paid >= 100 * bet.Races)
                Report(rFavouriteReturns, {},
                       std::string(bet.Bet) + " on every favourite of " + std::to_string(bet.Races) + " " +
                           services[g] + " races returns " + percent(bet.Paid, 100 * bet.Races));
    }
    // The sport's median win pays some 550 yen and its median trifecta some 20,000 to
    // 25,000: the first three come mostly from the market's first choices. Judged over a
    // few hundred races, within the median's noise (MedianMiss).
    const struct
    {
        const std::vector<int>& Pays;
        TRule Rule;
        const char* Bet;
        int Low, High;
    } medians[] = {{FWinPays, rWinMedian, "単勝", 400, 700}, {FTrifectaPays, rTrifectaMedian, "３連単", 15000, 30000}};
    for (const auto& m : medians) {
        if (!MedianMiss(m.Pays, m.Low, m.High)) continue;
        std::vector<int> pays = m.Pays;
        std::nth_element(pays.begin(), pays.begin() + static_cast<std::ptrdiff_t>(pays.size() / 2), pays.end());
        Report(m.Rule, {},
               std::string("the median ") + m.Bet + " of " + std::to_string(pays.size()) + " central races pays " +
                   std::to_string(pays[pays.size() / 2]) + " yen");
    }
    const auto [races, wins] = FFavourites;
    if (races < 300) return;
    const double rate = 100.0 * static_cast<double>(wins) / static_cast<double>(races);
    if (rate >= 25 && rate <= 42) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rate);
    Report(rFavourites, {},
           "favourites win " + std::to_string(wins) + " of " + std::to_string(races) + " central races (" + text +
               " %)");
}

// What 100 yen on every starter of the central flat races returns, by popularity and by
// win odds, against the sport's published returns (JRA flat races, set before any
// fitting and not moved to follow the model): 単勝 76-85 % from the 1st to the 9th
// favourite, then falling gradually to 20-48 % at the 18th; 複勝 79-85 % to the 10th,
// then falling to 28-48 % at the 18th; some 70 % on every starter. A runner under 20.0 is
// nearly always among the first nine favourites, so it takes their band; one at 100.0 or
// more takes the outsiders' 26-71 %.
//
// The noise allowance is three standard errors of the bets' own spread: a figure that
// lies further outside its band is a fault. The own spread is trusted only where the
// bets are enough to show one, so a figure is judged only over 300 bets or more whose
// odds would bring 10 paying bets or more were the return at the band's nearer edge
// (the edge times the sum of 1 / odds; a place's odds taken as a third of the win odds,
// at least 1.1, which if anything counts its paying bets short). Fewer bets are not
// judged at all: a short feed's long shots say nothing either way, and the feed of ten
// years is the one to judge them by. A return drawn exactly at its band's edge would fail
// one time in 700 were its noise normal. It is skewed: a return is made of few paying bets,
// and their own spread is smallest when they pay least, so one drawn at the low edge fails
// more often, about one time in 35 at 10 paying bets, in 150 at 30, in 250 to 270 at 100, and
// near one in 400 only from about 200 (bets at one odds, simulated by this rule). One drawn a standard error inside fails hardly ever.
namespace {

struct TBand
{
    double Low, High;
};

// The sport's bands by popularity (1st to 18th), %.
constexpr TBand WinBands[TMarketTally::Popularities] = {
    {76, 85}, {76, 85}, {76, 85}, {76, 85}, {76, 85}, {76, 85}, {76, 85}, {76, 85}, {76, 85},
    {65, 75}, {58, 74}, {52, 70}, {46, 66}, {40, 62}, {34, 58}, {28, 54}, {24, 50}, {20, 48}};
constexpr TBand PlaceBands[TMarketTally::Popularities] = {
    {79, 85}, {79, 85}, {79, 85}, {79, 85}, {79, 85}, {79, 85}, {79, 85}, {79, 85}, {79, 85},
    {79, 85}, {68, 80}, {62, 76}, {56, 72}, {50, 67}, {44, 62}, {38, 57}, {33, 52}, {28, 48}};

} // namespace

bool MarketMiss(const TMarketTally::TReturn& r, double low, double high)
{
    const double rate = 100 * r.Rate(), edge = std::clamp(rate, low, high);
    if (r.Bets < 300 || edge / 100 * r.Chances < 10) return false;
    return std::abs(rate - edge) > 300 * r.Error();
}

bool DeepOutsidersMiss(std::int64_t starts, std::int64_t wins)
{
    if (starts <= 0) return false;
    const double n = static_cast<double>(starts), rate = static_cast<double>(wins) / n;
    const double edge = std::clamp(rate, 1.0 / 700, 1.0 / 250);
    if (edge * n < 10) return false;
    return std::abs(rate - edge) > 3 * std::sqrt(rate * (1 - rate) / n);
}

bool MedianMiss(std::vector<int> pays, int low, int high)
{
    if (pays.size() < 300) return false;
    std::sort(pays.begin(), pays.end());
    // Each payout lies under the sample's median with chance one half: the count under the
    // true median is binomial, its standard error half the root of the count.
    const double n = static_cast<double>(pays.size()), spread = 3 * std::sqrt(n) / 2;
    const auto at = [&](double rank) {
        return pays[static_cast<std::size_t>(std::clamp(rank, 0.0, n - 1))];
    };
    return at(std::floor(n / 2 + spread)) < low || at(std::ceil(n / 2 - spread)) > high;
}

void TReferenceCheck::MarketReturns()
{
    const TMarketTally& m = FMarket;
    const auto judge = [&](TRule rule, const std::string& what, const TMarketTally::TReturn& r, double low,
                           double high) {
        if (!MarketMiss(r, low, high)) return;
        char text[96];
        std::snprintf(text, sizeof text, " returns %.1f %% (standard error %.1f) over %lld bets, not %.0f-%.0f %%",
                      100 * r.Rate(), 100 * r.Error(), static_cast<long long>(r.Bets), low, high);
        Report(rule, {}, "central " + what + text);
    };
    for (std::size_t k = 0; k < m.ByPopularity.size(); ++k) {
        const std::string who = "favourite " + TMarketTally::PopularityName(static_cast<int>(k));
        judge(rWinReturns, "単勝 on every " + who, m.ByPopularity[k].Win, WinBands[k].Low, WinBands[k].High);
        judge(rPlaceReturns, "複勝 on every " + who, m.ByPopularity[k].Place, PlaceBands[k].Low, PlaceBands[k].High);
    }
    for (std::size_t k = 0; k < m.ByOdds.size(); ++k) {
        const int floor = TMarketTally::OddsFloor[k];
        if (floor >= 200 && floor < 1000) continue; // the 7th to the 12th favourites: no band of their own
        judge(rWinReturns, "単勝 at win odds " + TMarketTally::OddsName(static_cast<int>(k)), m.ByOdds[k].Win,
              floor >= 1000 ? 26 : 76, floor >= 1000 ? 71 : 85);
    }
    judge(rWinReturns, "単勝 on every starter", m.All.Win, 65, 75);
    // The sport's deepest outsiders win about once in 400 starts.
    if (DeepOutsidersMiss(m.DeepStarts, m.DeepWins))
        Report(rDeepOutsiders, {},
               "the central 16th to 18th favourites win " + std::to_string(m.DeepWins) + " of " +
                   std::to_string(m.DeepStarts) + " starts");
    // Shares of races judged by the binomial noise of their count.
    const auto many = [](std::int64_t count, std::int64_t races, double share) {
        const double expected = share * static_cast<double>(races);
        return static_cast<double>(count) > expected + 3 * std::sqrt(expected * (1 - share));
    };
    if (m.PlaceRaces >= 300) {
        if (many(m.PlaceFloorRaces, m.PlaceRaces, 0.05))
            Report(rPlaceFloor, {},
                   std::to_string(m.PlaceFloorRaces) + " of " + std::to_string(m.PlaceRaces) +
                       " central races pay a 複勝 of 100 yen");
        if (many(m.FloorLinesAt10, m.PlaceRaces, 0.005) || many(m.FloorLinesAt20, m.PlaceRaces, 0.001))
            Report(rPlaceFloor, {},
                   "central 複勝 pay 100 yen on " + std::to_string(m.FloorLinesAt10) + " runners at win odds of 10.0 "
                       "or more (" + std::to_string(m.FloorLinesAt20) + " at 20.0 or more) in " +
                       std::to_string(m.PlaceRaces) + " races");
    }
    if (m.Races >= 300 && many(m.TwoRunnerBooks, m.Races, 0.005))
        Report(rTwoRunnerBooks, {},
               std::to_string(m.TwoRunnerBooks) + " of " + std::to_string(m.Races) +
                   " central win books hold 90 % on their first two favourites");
}

// Favourites of races at home: counted here, judged over the feed.
void TReferenceCheck::Favourite(const TRace& race)
{
    const int course = Digits(race.Key, 8, 2);
    const bool central = course >= 1 && course <= 10;
    if (central && !race.Hr.empty() && !race.Ra.empty() && TrackCodeToSurfaceKind(Digits(race.Ra, RecRA::TrackCD)) != 3)
        FMarket.Add(race.Se, race.Hr);
    const std::string *favourite = nullptr, *second = nullptr;
    for (const std::string& se : race.Se)
        if (Ran(se) && Digits(se, RecSE::Ninki) == 1 && !favourite)
            favourite = &se;
        else if (Ran(se) && Digits(se, RecSE::Ninki) == 2 && !second)
            second = &se;
    if (central && !race.Hr.empty() && Digits(race.Hr, RecHR::Sanrentan.Pay(0)) > 0)
        FTrifectaPays.push_back(Digits(race.Hr, RecHR::Sanrentan.Pay(0)));
    if (central && !race.Hr.empty() && Digits(race.Hr, RecHR::Tansyo.Pay(0)) > 0)
        FWinPays.push_back(Digits(race.Hr, RecHR::Tansyo.Pay(0)));
    const int place = favourite ? Digits(*favourite, RecSE::KakuteiJyuni) : 0;
    if (place <= 0) return;
    if (central) {
        ++FFavourites.first;
        FFavourites.second += place == 1 ? 1 : 0;
    }
    if (race.Hr.empty()) return;
    TFavouriteBets& bets = FFavouriteBets[central ? 0 : IsBaneiCourse(race.Key.substr(8, 2)) ? 2 : 1];
    ++bets.Races;
    for (const std::string& se : race.Se) {
        const int pop = Digits(se, RecSE::Ninki), at = Digits(se, RecSE::KakuteiJyuni);
        if (!Ran(se) || pop < 2 || pop > 3) continue;
        auto& next = bets.Next[static_cast<std::size_t>(pop - 2)];
        ++next[0];
        next[1] += at >= 1 && at <= 3 ? 1 : 0;
    }
    bets.FirstThree += place <= 3 ? 1 : 0;
    const std::string number(RecSE::Umaban.Of(*favourite));
    bool sold = false;
    bets.PlacePaid += PaidOn(race.Hr, RecHR::Fukusyo, number, sold);
    bets.PlaceRaces += sold ? 1 : 0;
    if (!second) return;
    const std::string other(RecSE::Umaban.Of(*second));
    sold = false;
    bets.WidePaid += PaidOn(race.Hr, RecHR::Wide, std::min(number, other) + std::max(number, other), sold);
    bets.WideRaces += sold ? 1 : 0;
}

const TReferenceCheck::TBook* TReferenceCheck::BookOf(int type)
{
    static const TBook books[] = {
        {"O1", 1, RecOddsLine::Tansyo, 2, 4, 2, false},     {"O1", 2, RecOddsLine::Fukusyo, 2, 4, 2, true},
        {"O1", 3, RecOddsLine::Wakuren, 2, 5, 2, false},    {"O2", 4, RecOddsLine::Umaren, 4, 6, 3, false},
        {"O3", 5, RecOddsLine::Wide, 4, 5, 3, true},        {"O4", 6, RecOddsLine::Umatan, 4, 6, 3, false},
        {"O5", 7, RecOddsLine::Sanrenpuku, 6, 6, 3, false}, {"O6", 8, RecOddsLine::Sanrentan, 6, 7, 4, false},
    };
    return &books[type - 1];
}

std::string TReferenceCheck::TypeName(int type)
{
    std::string name;
    BetTypeToText(type, name);
    return name;
}

// The priced entries of one bet type of an odds record.
std::vector<TReferenceCheck::TOdds> TReferenceCheck::ReadBook(const std::string& rec, const TBook& b)
{
    std::vector<TOdds> out;
    if (rec.empty()) return out;
    for (int i = 0; i < b.Part.Count; ++i) {
        const TRecordField e = b.Part.Entry(i);
        if (e.Offset + e.Width > rec.size()) break;
        const std::string_view entry = e.Of(rec);
        TOdds o;
        o.Combo = entry.substr(0, b.ComboWidth);
        o.Odds = Digits(entry, b.ComboWidth, b.OddsWidth);
        std::size_t at = b.ComboWidth + b.OddsWidth;
        if (b.Range) {
            o.High = Digits(entry, at, b.OddsWidth);
            at += b.OddsWidth;
        }
        o.Pop = Digits(entry, at, b.PopWidth);
        if (Digits(o.Combo, 0, o.Combo.size()) <= 0 || o.Odds <= 0) continue;
        out.push_back(std::move(o));
    }
    return out;
}

// Each odds book: popularity follows the odds, the book adds up to the payout rate,
// and no exacta or trifecta is cheaper than its first horse's win odds allow. The
// combinations of a runner that did not start are refunded and take no part: the
// final odds show them as not on sale ("----" or "****"), and a book or popularity
// of the odds during the sale, before the scratching, is counted without them.
void TReferenceCheck::Books(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    const bool central = Digits(race.Key, 8, 2) >= 1 && Digits(race.Key, 8, 2) <= 10;
    std::array<bool, 100> out{};
    std::array<int, 10> inFrame{}, runningInFrame{};
    for (const std::string& se : race.Se) {
        const int number = Digits(se, RecSE::Umaban), frame = Digits(se, RecSE::Wakuban),
                  code = Digits(se, RecSE::IJyoCD);
        const bool started = !(code >= 1 && code <= 3);
        if (number >= 0 && number < 100 && !started) out[static_cast<std::size_t>(number)] = true;
        if (frame >= 1 && frame <= 9) {
            ++inFrame[static_cast<std::size_t>(frame)];
            runningInFrame[static_cast<std::size_t>(frame)] += started ? 1 : 0;
        }
    }
    // A frame is gone when its runners did not start; a same-frame pair when fewer
    // than two of them start.
    const auto gone = [&](int type, const std::string& combo) {
        if (type == 3) {
            const int a = combo[0] - '0', b = combo[1] - '0';
            if (a < 1 || a > 9 || b < 1 || b > 9) return false;
            const auto lost = [&](int f, bool pair) {
                const std::size_t i = static_cast<std::size_t>(f);
                return inFrame[i] > 0 && runningInFrame[i] < (pair ? 2 : 1);
            };
            return lost(a, a == b) || lost(b, a == b);
        }
        for (std::size_t k = 0; k + 2 <= combo.size(); k += 2) {
            const int number = Digits(combo, k, 2);
            if (number >= 0 && out[static_cast<std::size_t>(number)]) return true;
        }
        return false;
    };
    std::map<std::string, int> win;
    for (int type = 1; type <= 8; ++type) {
        const TBook& b = *BookOf(type);
        const int kind = b.Kind[1] - '0';
        std::vector<TOdds> book = ReadBook(race.Odds[kind], b);
        const TRecRef at = race.OddsAt[kind];
        const std::string name = what + TypeName(type) + " odds ";
        const std::string& rec = race.Odds[kind];
        const bool final = !rec.empty() && (rec[2] == '4' || rec[2] == '5');
        bool named = false;
        std::erase_if(book, [&](const TOdds& o) {
            if (!gone(type, o.Combo)) return false;
            if (final && !named) {
                Report(rScratchedOdds, at, name + o.Combo + " at " + Odds(o.Odds) + ": a runner of it did not start");
                named = true;
            }
            return true;
        });
        if (type == 8 && central && book.size() >= 100) {
            const auto capped =
                std::count_if(book.begin(), book.end(), [](const TOdds& o) { return o.Odds >= 9999999; });
            if (capped * 50 > static_cast<std::ptrdiff_t>(book.size()))
                Report(rTrifectaCap, at,
                       name + std::to_string(capped) + " of " + std::to_string(book.size()) +
                           " combinations at the cap 999999.9");
        }
        if (book.size() < 2) continue;
        if (type == 1)
            for (const TOdds& o : book)
                win[o.Combo] = o.Odds;
        std::vector<const TOdds*> sorted;
        for (const TOdds& o : book)
            if (o.Pop > 0) sorted.push_back(&o);
        std::sort(sorted.begin(), sorted.end(), [](const TOdds* a, const TOdds* b) { return a->Odds < b->Odds; });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i]->Odds > sorted[i - 1]->Odds && sorted[i]->Pop < sorted[i - 1]->Pop) {
                Report(rPopularity, at,
                       name + sorted[i]->Combo + " at " + Odds(sorted[i]->Odds) + " is more popular (" +
                           std::to_string(sorted[i]->Pop) + ") than " + sorted[i - 1]->Combo + " at " +
                           Odds(sorted[i - 1]->Odds) + " (" + std::to_string(sorted[i - 1]->Pop) + ")");
                break;
            }
        if (!b.Range) {
            // sum(1 / odds) = 1 / payout rate; odds cut down to tenths add a little, a
            // favourite held up at 1.0 takes some away.
            double sum = 0;
            bool atFloor = false;
            for (const TOdds& o : book) {
                sum += 10.0 / o.Odds;
                atFloor = atFloor || o.Odds <= 10;
            }
            const double low = 1 / MostPayoutRate - 0.05, high = 1 / LeastPayoutRate + 0.15;
            if ((sum < low && !atFloor) || sum > high) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", sum);
                Report(rBookSum, at,
                       name + "add up to sum(1 / odds) = " + text + " over " + std::to_string(book.size()) +
                           " combinations, the lowest " + Odds(sorted.empty() ? book[0].Odds : sorted[0]->Odds));
            }
        }
        // P(a first, then b [, c]) <= P(a wins): a third of the win odds leaves room
        // for the pools' different bettors.
        if ((type == 6 || type == 8) && !win.empty())
            for (const TOdds& o : book) {
                const auto it = win.find(o.Combo.substr(0, 2));
                if (it != win.end() && o.Odds * 3 < it->second) {
                    Report(rExoticOdds, at,
                           name + o.Combo + " at " + Odds(o.Odds) + ", its first horse " + it->first + " at win odds " +
                               Odds(it->second));
                    break;
                }
            }
    }
}

// The payouts of a race against their popularity, the final odds books and the
// runners' final win odds.
void TReferenceCheck::Payouts(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    std::map<std::string, std::pair<int, int>> seOdds; // horse number: win odds, popularity
    for (const std::string& se : race.Se)
        seOdds[se.substr(RecSE::Umaban.Offset, 2)] = {Digits(se, RecSE::Odds), Digits(se, RecSE::Ninki)};
    for (int type = 1; type <= 8; ++type) {
        const THRPayKind& kind = RecHR::PayKinds[type - 1];
        struct TPaid
        {
            std::string Combo;
            int Pay, Pop;
        };
        std::vector<TPaid> paid;
        for (int i = 0; i < kind.Count; ++i) {
            const std::string combo(kind.Kumi(i).Of(race.Hr));
            const int pay = Digits(race.Hr, kind.Pay(i)), pop = Digits(race.Hr, kind.Ninki(i));
            if (Digits(combo, 0, combo.size()) > 0 && pay > 0) paid.push_back({combo, pay, pop});
        }
        if (paid.empty()) continue;
        const std::string name = what + TypeName(type) + " ";
        // One pool: the more popular a combination, the less it pays; the p most
        // popular combinations together cannot take more than the whole pool.
        const bool single = type != 2 && type != 5;
        const auto dearer = [&]() -> std::pair<const TPaid*, const TPaid*> {
            for (const TPaid& a : paid)
                for (const TPaid& b : paid)
                    if (a.Pop > 0 && b.Pop > a.Pop && b.Pay < a.Pay) return {&a, &b};
            return {nullptr, nullptr};
        }();
        if (dearer.first)
            Report(rPayoutPopularity, race.HrAt,
                   name + dearer.second->Combo + " pays " + std::to_string(dearer.second->Pay) + " yen at popularity " +
                       std::to_string(dearer.second->Pop) + ", " + dearer.first->Combo + " " +
                       std::to_string(dearer.first->Pay) + " yen at popularity " + std::to_string(dearer.first->Pop));
        for (const TPaid& p : paid) {
            const int least = single && paid.size() == 1 && p.Pop > 0
                                  ? std::max(100, static_cast<int>(100 * p.Pop * LeastPayoutRate) - 10)
                                  : 100;
            if (p.Pay < least) {
                Report(rPayoutPopularity, race.HrAt,
                       name + p.Combo + " pays " + std::to_string(p.Pay) + " yen at popularity " +
                           std::to_string(p.Pop) + ": less than " + std::to_string(least) + " yen");
                break;
            }
        }
        // A payout follows from its final odds: odds x 100 yen for a single winner, within
        // the range for place and wide; a dead heat shares the pool.
        const TBook& b = *BookOf(type);
        const int oddsKind = b.Kind[1] - '0';
        const std::string& odds = race.Odds[oddsKind];
        const bool final = !odds.empty() && (odds[2] == '4' || odds[2] == '5');
        std::map<std::string, TOdds> book;
        if (final)
            for (TOdds& o : ReadBook(odds, b))
                book[o.Combo] = o;
        if (type == 1 && book.empty() && paid.size() == 1) {
            const auto it = seOdds.find(paid[0].Combo);
            if (it != seOdds.end() && it->second.first > 0)
                book[paid[0].Combo] = {paid[0].Combo, it->second.first, 0, it->second.second};
        }
        if (single && paid.size() > 1) continue;
        for (const TPaid& p : paid) {
            const auto it = book.find(p.Combo);
            if (it == book.end()) continue;
            const TOdds& o = it->second;
            const bool fits = b.Range ? p.Pay >= o.Odds * 10 && p.Pay <= o.High * 10 : p.Pay == o.Odds * 10;
            if (!fits || (o.Pop > 0 && p.Pop > 0 && o.Pop != p.Pop)) {
                Report(rPayoutOdds, race.HrAt,
                       name + p.Combo + " pays " + std::to_string(p.Pay) + " yen at popularity " +
                           std::to_string(p.Pop) + ", its final odds " + Odds(o.Odds) +
                           (b.Range ? "-" + Odds(o.High) : std::string()) + " at popularity " + std::to_string(o.Pop));
                break;
            }
        }
    }
}

} // namespace FeedCheck
