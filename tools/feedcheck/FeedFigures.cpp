#include "FeedFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FeedCheckCommon.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "store/UnitRecordTeigi.h"

namespace fs = std::filesystem;
using namespace FeedCheck;

namespace {

const char* const ServiceNames[3] = {"central", "local", "Banei"};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Percent(std::int64_t part, std::int64_t whole)
{
    return whole > 0 ? Format("%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole)) : "-";
}

template <class T> T Median(std::vector<T> values)
{
    if (values.empty()) return T{};
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

template <class T> T Quantile(std::vector<T> values, double q)
{
    if (values.empty()) return T{};
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// The runners of one race of a day: the latest record of each.
struct TDayRace
{
    std::string Ra, Hr;
    std::vector<std::string> Se;
};

// How the favourites of one service placed and paid.
struct TFavourites
{
    std::int64_t Races = 0, First = 0, FirstTwo = 0, FirstThree = 0, SixthOrWorse = 0;
    std::int64_t WinRaces = 0, WinPaid = 0, PlaceRaces = 0, PlacePaid = 0, WideRaces = 0, WidePaid = 0;
    // The second to fifth favourites: races, 1st, first two, first three.
    std::array<std::array<std::int64_t, 4>, 4> Next{};
    // Every payout of each bet type, in the order of RecHR::PayKinds.
    std::array<std::vector<int>, 8> Payouts;
};

struct TG1
{
    std::string Year, Name, Course;
    int Field = 0, FirstPrize = 0; // starters; 10,000 yen
    bool Fillies = false;
};

class TFigures
{
public:
    void Masters(const std::vector<TFeedFile>& files)
    {
        for (const TFeedFile& f : files) {
            const std::string& k = f.Name.Kind;
            if (k == "UM" || k == "NU")
                ForEachRecord(f, [&](std::string_view rec, std::int64_t) {
                    THorse& h = FHorses[std::string(RecUM::KettoNum.Of(rec))];
                    h.Prize = std::max(0, Digits(rec, RecUM::HonSyokinHeichi));
                    h.Wins = std::max(0, Digits(rec, k == "UM" ? 1106 : 1079, 3));
                    // Local horses (flat "yyyy3nnnnn", Banei "21yyyynnnn"): their career runs.
                    const std::string_view id = RecUM::KettoNum.Of(rec);
                    const bool banei = id.substr(0, 2) == "21";
                    if (k != "NU" || id.size() != 10 || (!banei && id[4] != '3')) return;
                    int runs = 0;
                    for (std::size_t c = 0; c < 6; ++c)
                        runs += std::max(0, Digits(rec, 1079 + 3 * c, 3));
                    FLocalRuns[banei ? 1 : 0][Digits(rec, banei ? 13 : 11, 4)].push_back(runs);
                });
            else if (k == "KS")
                ForEachRecord(f, [&](std::string_view rec, std::int64_t) {
                    FJockeyRecords[std::string(RecKS::Code.Of(rec))] = std::string(rec);
                });
        }
    }

    void Days(const std::vector<TFeedFile>& files)
    {
        std::map<std::string, std::vector<const TFeedFile*>> byDate;
        for (const TFeedFile& f : files)
            if ((f.Name.Kind == "RA" || f.Name.Kind == "SE" || f.Name.Kind == "HR") && IsDate(f.Name.DataDate))
                byDate[f.Name.DataDate].push_back(&f);
        for (const auto& [date, dayFiles] : byDate)
            Day(date, dayFiles);
    }

    std::string Report() const;

private:
    struct THorse
    {
        int Prize = -1, Wins = 0; // the master's, -1 without one
    };
    // A central horse followed through the feed's days.
    struct TCareer
    {
        int LastLevel = -1; // class of its last central flat race
        int Wins = 0;
        bool DebutSeen = false;
    };
    struct TCourse
    {
        std::set<int> Months;
        int MaxField = 0;
    };

    void Day(const std::string& date, const std::vector<const TFeedFile*>& files)
    {
        std::map<std::string, TDayRace> races;
        for (const TFeedFile* f : files)
            ForEachRecord(*f, [&](std::string_view rec, std::int64_t) {
                TDayRace& race = races[std::string(rec.substr(11, 16))];
                if (f->Name.Kind == "RA")
                    race.Ra = rec;
                else if (f->Name.Kind == "HR")
                    race.Hr = rec;
                else {
                    for (std::string& se : race.Se)
                        if (RecSE::KettoNum.Of(se) == RecSE::KettoNum.Of(rec)) {
                            se = rec;
                            return;
                        }
                    race.Se.emplace_back(rec);
                }
            });
        std::vector<std::pair<std::string, TCareer>> after;
        for (const auto& [key, race] : races)
            Race(date, key, race, after);
        Cards(date, races);
        for (auto& [horse, career] : after)
            FCareers[horse] = career;
    }

    void Race(const std::string& date, const std::string& key, const TDayRace& race,
              std::vector<std::pair<std::string, TCareer>>& after)
    {
        if (race.Ra.empty() || race.Se.empty() || race.Ra[2] == 'B' || !IsDigit(key[8]) || !IsDigit(key[9])) return;
        const std::string course = key.substr(8, 2);
        const int code = Digits(course, 0, 2);
        const bool central = code >= 1 && code <= 10;
        const int g = central ? 0 : IsBaneiCourse(course) ? 2 : 1;
        const std::string year = date.substr(0, 4);
        const std::string& ra = race.Ra;
        const bool flat = TrackCodeToSurfaceKind(Digits(ra, RecRA::TrackCD)) != 3;
        int starters = 0;
        const std::string* favourite = nullptr;
        const std::string* second = nullptr;
        bool result = false;
        for (const std::string& se : race.Se) {
            if (!Ran(se)) continue;
            ++starters;
            result = result || Digits(se, RecSE::KakuteiJyuni) > 0;
            if (Digits(se, RecSE::Ninki) == 1 && !favourite) favourite = &se;
            if (Digits(se, RecSE::Ninki) == 2 && !second) second = &se;
        }
        if (!result) return;
        ++FResultRaces[g];
        FNoPayouts[g] += race.Hr.empty() ? 1 : 0;
        TCourse& c = FCourses[course];
        c.Months.insert(Digits(date, 4, 2));
        c.MaxField = std::max(c.MaxField, starters);
        FFields[g].push_back(starters);
        if (favourite && flat) Favourite(g, race, *favourite, second);
        if (flat)
            for (const std::string& se : race.Se) {
                const int pop = Digits(se, RecSE::Ninki);
                if (!Ran(se) || pop < 2 || pop > 5) continue;
                const int place = Digits(se, RecSE::KakuteiJyuni);
                std::array<std::int64_t, 4>& next = FFavourites[g].Next[static_cast<std::size_t>(pop - 2)];
                ++next[0];
                for (int k = 1; k <= 3; ++k)
                    next[static_cast<std::size_t>(k)] += place >= 1 && place <= k;
            }
        if (flat && !race.Hr.empty()) FMarket[g].Add(race.Se, race.Hr);
        if (!race.Hr.empty())
            for (std::size_t t = 0; t < std::size(RecHR::PayKinds); ++t)
                for (int i = 0; i < RecHR::PayKinds[t].Count; ++i) {
                    const int pay = Digits(race.Hr, RecHR::PayKinds[t].Pay(i));
                    if (pay > 0) FFavourites[g].Payouts[t].push_back(pay);
                }
        const char grade = ra[RecRA::GradeCD.Offset];
        int low = 0, high = 0;
        RaceTypeAges(Digits(ra, RecRA::SyubetuCD), low, high);
        const std::string name = Text(ra, RecRA::Hondai);
        if (central && grade == 'A' && flat) {
            FG1.push_back(
                {year, name, CourseName(course), starters, Digits(ra, RecRA::Honsyokin(1)) / 100, FilliesOnly(ra)});
        }
        if (const std::string young = central && flat ? YoungRaceKind(ra) : ""; !young.empty()) {
            TFieldShare& share = FYoungFields[young];
            ++share.Races;
            share.Under10 += starters < 10;
            share.Runners += starters;
        }
        if (central && name == "ジャパンカップ") FEditions[year] = Digits(ra, RecRA::Nkai);
        if (central && name == "ホープフルステークス") ++FHopeful;
        const bool twoYearOld = low == 2 && high == 2;
        const bool handicapFree = ra[RecRA::JyuryoCD.Offset] == '3' || ra[RecRA::JyuryoCD.Offset] == '4';
        for (const std::string& se : race.Se) {
            if (!Ran(se)) continue;
            const std::string horse(RecSE::KettoNum.Of(se));
            const int place = Digits(se, RecSE::KakuteiJyuni);
            const char sex = se[RecSE::SexCD.Offset];
            FTrainers[g][year + std::string(RecSE::ChokyosiCode.Of(se))].Add(place == 1);
            ++FStarts[g][year + horse];
            const bool hex = IsHeavyBreed(se[RecSE::HinsyuCD.Offset]);
            const std::string_view body = RecSE::BaTaijyu.Of(se);
            const int weight = hex ? HexToIntDef(body, 0) : StrToIntDef(body, 0);
            if (weight > 0 && (sex == '1' || sex == '2' || sex == '3')) FBody[g][sex - '1'].push_back(weight);
            if (!central) continue;
            FOldest = std::max(FOldest, Digits(se, RecSE::Barei));
            // The days come in date order: the wins of the feed's last year remain.
            if (year != FLastYear) {
                FLastYear = year;
                FJockeyWins.clear();
            }
            FJockeyWins[std::string(RecSE::KisyuCode.Of(se))] += place == 1 ? 1 : 0;
            if (!flat) continue;
            const int classCode = RunnerClassCode(ra, Digits(se, RecSE::Barei));
            const int level = ClassLevel(classCode);
            const auto known = FCareers.find(horse);
            TCareer career = known != FCareers.end() ? known->second : TCareer{};
            if (grade == 'A' && high == 99 && (low == 3 || low == 4)) {
                ++FOlderG1Runs;
                if (known == FCareers.end() || career.LastLevel < 0)
                    ++FOlderG1Unknown;
                else if (career.LastLevel < 4)
                    ++FOlderG1Below[career.LastLevel];
            }
            if (grade == 'A' && twoYearOld) {
                if (career.DebutSeen)
                    ++FTwoYearOldG1Wins[std::min(career.Wins, 3)];
                else
                    ++FTwoYearOldG1Unknown;
            }
            if (level == 4 || IsJushoGrade(grade) || grade == 'L') FOpenRunners.insert(horse);
            if (twoYearOld && handicapFree && !FilliesOnly(ra) && (sex == '1' || sex == '2') &&
                (se[RecSE::MinaraiCD.Offset] == '0' || se[RecSE::MinaraiCD.Offset] == ' '))
                FTwoYearOldCarried[sex - '1'].push_back(Digits(se, RecSE::Futan));
            if (known == FCareers.end()) career.DebutSeen = classCode == 701 || classCode == 702;
            if (level >= 0) career.LastLevel = level;
            if (place == 1 && level >= 0) ++career.Wins;
            after.emplace_back(horse, career);
        }
    }

    // The cards of a day's courses at home, by any record of their races: the ones
    // with a number missing below their last race.
    void Cards(const std::string& date, const std::map<std::string, TDayRace>& races)
    {
        std::map<std::string, std::set<int>> cards;
        for (const auto& [key, race] : races)
            if (IsDigit(key[8]) && IsDigit(key[9]) && (race.Ra.empty() || race.Ra[2] != 'B'))
                cards[key.substr(8, 2)].insert(Digits(key, 14, 2));
        for (const auto& [course, numbers] : cards) {
            const int code = Digits(course, 0, 2);
            const int g = code >= 1 && code <= 10 ? 0 : IsBaneiCourse(course) ? 2 : 1;
            ++FCards[g];
            const std::vector<int> gaps = CardGaps(numbers);
            if (gaps.empty()) continue;
            if (FGapCards[g]++ >= 3) continue;
            std::string missing;
            for (int no : gaps)
                missing += (missing.empty() ? "" : " ") + std::to_string(no) + "R";
            FGapExamples[g] +=
                (FGapExamples[g].empty() ? "" : ", ") + date + " " + CourseName(course) + " (" + missing + ")";
        }
    }

    void Favourite(int g, const TDayRace& race, const std::string& favourite, const std::string* second)
    {
        TFavourites& f = FFavourites[g];
        const int place = Digits(favourite, RecSE::KakuteiJyuni);
        ++f.Races;
        f.First += place == 1;
        f.FirstTwo += place >= 1 && place <= 2;
        f.FirstThree += place >= 1 && place <= 3;
        f.SixthOrWorse += place <= 0 || place >= 6;
        if (race.Hr.empty()) return;
        const std::string number(RecSE::Umaban.Of(favourite));
        // 100 yen on the favourite in every race whose pool was sold.
        const auto paid = [&](const THRPayKind& kind, const std::string& combo, std::int64_t& races,
                              std::int64_t& total) {
            bool sold = false;
            total += PaidOn(race.Hr, kind, combo, sold);
            races += sold;
        };
        paid(RecHR::Tansyo, number, f.WinRaces, f.WinPaid);
        paid(RecHR::Fukusyo, number, f.PlaceRaces, f.PlacePaid);
        if (second) {
            const std::string other(RecSE::Umaban.Of(*second));
            paid(RecHR::Wide, std::min(number, other) + std::max(number, other), f.WideRaces, f.WidePaid);
        }
    }

    struct TRate
    {
        int Runs = 0, Wins = 0;
        void Add(bool win)
        {
            ++Runs;
            Wins += win;
        }
    };

    // The fields of a kind of race: how many, how many under 10 starters, all starters.
    struct TFieldShare
    {
        std::int64_t Races = 0, Under10 = 0, Runners = 0;
    };

    std::unordered_map<std::string, THorse> FHorses;
    std::map<std::string, std::string> FJockeyRecords;
    std::unordered_map<std::string, TCareer> FCareers;
    TFavourites FFavourites[3];
    TMarketTally FMarket[3];
    std::int64_t FResultRaces[3] = {}, FNoPayouts[3] = {}; // races with results, those without payouts
    std::vector<int> FFields[3];
    std::unordered_map<std::string, TRate> FTrainers[3]; // year and trainer
    std::unordered_map<std::string, int> FStarts[3];     // year and horse
    std::vector<int> FBody[3][3];                        // by service and sex
    std::vector<TG1> FG1;
    std::map<std::string, TFieldShare> FYoungFields; // age and class of the one-age races
    std::map<std::string, int> FEditions;            // ジャパンカップ by year
    int FHopeful = 0;
    int FOldest = 0;
    std::int64_t FOlderG1Runs = 0, FOlderG1Unknown = 0, FOlderG1Below[4] = {};
    std::int64_t FTwoYearOldG1Wins[4] = {}, FTwoYearOldG1Unknown = 0;
    std::set<std::string> FOpenRunners;
    std::vector<int> FTwoYearOldCarried[2]; // colts, fillies
    std::map<std::string, TCourse> FCourses;
    std::int64_t FCards[3] = {}, FGapCards[3] = {}; // course-days at home, those with a gap
    std::string FGapExamples[3];
    std::string FLastYear;
    std::map<std::string, int> FJockeyWins;        // the last year's
    std::map<int, std::vector<int>> FLocalRuns[2]; // master runs by birth year: flat, Banei
};

// What 100 yen on every starter returns, by popularity and by win odds, and the place
// pool's 100-yen lines.
template <class TLine> void Market(const std::string& s, const TMarketTally& m, const TLine& line)
{
    const auto returns = [](const auto& groups, const auto& name, auto pool) {
        std::string text;
        for (std::size_t k = 0; k < groups.size(); ++k) {
            const TMarketTally::TReturn& r = groups[k].*pool;
            text += (k ? ", " : "") + name(static_cast<int>(k)) + " " +
                    (r.Bets > 0 ? Format("%.1f", 100 * r.Rate()) : std::string("-"));
        }
        return text;
    };
    for (const auto& [bet, pool] : {std::pair{"単勝", &TMarketTally::TPools::Win}, {"複勝", &TMarketTally::TPools::Place}}) {
        TMarketTally::TReturn tenth, beyond;
        for (std::size_t k = 9; k < m.ByPopularity.size(); ++k)
            (k == 9 ? tenth : beyond) += m.ByPopularity[k].*pool;
        tenth += beyond;
        const auto rate = [](const TMarketTally::TReturn& r) {
            return r.Bets > 0 ? Format("%.1f", 100 * r.Rate()) : std::string("-");
        };
        line(s + bet + " return by popularity (%)", returns(m.ByPopularity, TMarketTally::PopularityName, pool) +
                                                         "; 11+ " + rate(beyond) + "; 10+ " + rate(tenth));
        line(s + bet + " return by win odds (%)", returns(m.ByOdds, TMarketTally::OddsName, pool));
        line(s + bet + " return on every starter", Percent(std::llround((m.All.*pool).Paid), 100 * (m.All.*pool).Bets));
    }
    line(s + "races with a 100-yen 複勝", Percent(m.PlaceFloorRaces, m.PlaceRaces) + " of " +
                                                std::to_string(m.PlaceRaces));
    line(s + "100-yen 複勝 lines (all, at win odds 10.0+, 20.0+)",
         std::to_string(m.FloorLines) + ", " + std::to_string(m.FloorLinesAt10) + ", " +
             std::to_string(m.FloorLinesAt20));
    line(s + "100-yen 複勝 races by the favourite's win odds",
         [&] {
             std::string text;
             for (int k = 0; k < TMarketTally::FavouriteBands; ++k) {
                 const std::size_t i = static_cast<std::size_t>(k);
                 text += (k ? ", " : "") + TMarketTally::FavouriteName(k) + " " +
                         Percent(m.FavouriteFloorRaces[i], m.FavouriteRaces[i]) + " of " +
                         std::to_string(m.FavouriteRaces[i]);
             }
             return text;
         }());
    line(s + "16th-18th favourites' wins", std::to_string(m.DeepWins) + " of " + std::to_string(m.DeepStarts) +
                                               " starts" +
                                               (m.DeepWins > 0 ? " (1 in " + std::to_string(m.DeepStarts / m.DeepWins) + ")"
                                                               : std::string()));
    line(s + "winning 馬連 over the same pair's ワイド (median, 99th percentile, max)",
         m.PairOverWide.empty() ? std::string("-")
                                : Format("%.2f", Median(m.PairOverWide)) + ", " +
                                      Format("%.1f", Quantile(m.PairOverWide, 0.99)) + ", " +
                                      Format("%.1f", *std::max_element(m.PairOverWide.begin(), m.PairOverWide.end())) +
                                      " over " + std::to_string(m.PairOverWide.size()) + " races");
    {
        static const char* const bets[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
        std::string text;
        for (std::size_t t = 0; t < 8; ++t)
            text += (t ? ", " : "") + std::string(bets[t]) + " " + std::to_string(m.CapPays[t]);
        line(s + "payouts at the cap of 9,999,990 yen", text);
    }
    line(s + "races with 90 % of the win book on the first two favourites",
         Percent(m.TwoRunnerBooks, m.Races) + " (" + std::to_string(m.TwoRunnerBooks) + " of " +
             std::to_string(m.Races) + ")");
}

std::string TFigures::Report() const
{
    std::string out;
    const auto line = [&](const std::string& name, const std::string& value) { out += name + ": " + value + "\n"; };
    for (int g = 0; g < 3; ++g) {
        const TFavourites& f = FFavourites[g];
        const std::string s = std::string(ServiceNames[g]) + " ";
        line(s + "favourites", std::to_string(f.Races) + " races");
        line(s + "favourites 1st", Percent(f.First, f.Races));
        line(s + "favourites first two", Percent(f.FirstTwo, f.Races));
        line(s + "favourites first three", Percent(f.FirstThree, f.Races));
        line(s + "favourites 6th or worse", Percent(f.SixthOrWorse, f.Races));
        static const char* const ranks[4] = {"2nd", "3rd", "4th", "5th"};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& next = f.Next[k];
            line(s + ranks[k] + " favourites (1st, first two, first three)",
                 Percent(next[1], next[0]) + ", " + Percent(next[2], next[0]) + ", " + Percent(next[3], next[0]));
        }
        line(s + "単勝 return on every favourite", Percent(f.WinPaid, 100 * f.WinRaces));
        line(s + "複勝 return on every favourite", Percent(f.PlacePaid, 100 * f.PlaceRaces));
        line(s + "ワイド return on every 1st-2nd favourite pair", Percent(f.WidePaid, 100 * f.WideRaces));
        line(s + "races with results and no payouts",
             std::to_string(FNoPayouts[g]) + " of " + std::to_string(FResultRaces[g]));
        Market(s, FMarket[g], line);
        static const char* const bets[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
        for (std::size_t t = 0; t < 8; ++t)
            line(s + "median " + bets[t] + " payout", std::to_string(Median(f.Payouts[t])) + " yen");
        line(s + "median field", std::to_string(Median(FFields[g])));
        std::vector<int> starts;
        for (const auto& [key, n] : FStarts[g])
            starts.push_back(n);
        line(s + "starts per horse a year (max, 99th percentile, median)",
             std::to_string(starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end())) + ", " +
                 std::to_string(Quantile(starts, 0.99)) + ", " + std::to_string(Median(starts)));
        double best = 0;
        std::string bestText = "-";
        for (const auto& [key, rate] : FTrainers[g])
            if (rate.Runs >= 100 && rate.Wins > best * rate.Runs) {
                best = static_cast<double>(rate.Wins) / rate.Runs;
                bestText =
                    Percent(rate.Wins, rate.Runs) + " of " + std::to_string(rate.Runs) + " runs in " + key.substr(0, 4);
            }
        line(s + "best trainer win rate over 100+ runs a year", bestText);
        // The leaders as a fan reads them: each year's ten trainers of most wins (of 100+
        // runs), their win rates' median and how many fall in the sport's 15-25 %.
        std::map<std::string, std::vector<TRate>> years;
        for (const auto& [key, rate] : FTrainers[g])
            if (rate.Runs >= 100) years[key.substr(0, 4)].push_back(rate);
        std::vector<double> leaders;
        for (auto& [year, rates] : years) {
            std::sort(rates.begin(), rates.end(), [](const TRate& a, const TRate& b) { return a.Wins > b.Wins; });
            for (std::size_t k = 0; k < std::min<std::size_t>(10, rates.size()); ++k)
                leaders.push_back(100.0 * rates[k].Wins / rates[k].Runs);
        }
        const auto inBand = std::count_if(leaders.begin(), leaders.end(), [](double r) { return r >= 15 && r <= 25; });
        line(s + "leading trainers' win rates (ten a year by wins; median, in 15-25 %)",
             leaders.empty() ? "-"
                             : Format("%.1f %%", Median(leaders)) + ", " + std::to_string(inBand) + " of " +
                                   std::to_string(leaders.size()));
        static const char* const sexes[3] = {"colts", "fillies", "geldings"};
        std::string body;
        for (int x = 0; x < 3; ++x)
            body += std::string(x ? ", " : "") + sexes[x] + " " + std::to_string(Median(FBody[g][x]));
        line(s + "median body weight (kg)", body);
    }
    // The young horses' newcomer, maiden and 1勝クラス fields.
    std::string young;
    for (const auto& [label, share] : FYoungFields)
        young += (young.empty() ? "" : ", ") + label + " " + Percent(share.Under10, share.Races) + " of " +
                 std::to_string(share.Races) + " (mean " +
                 Format("%.1f", static_cast<double>(share.Runners) / static_cast<double>(share.Races)) + ")";
    line("central young fields under 10 starters", young.empty() ? "-" : young);
    // The central G1 races.
    std::vector<int> fields;
    int under12 = 0, filliesUnder12 = 0;
    std::map<std::string, std::map<std::string, std::string>> byName; // name: year: what
    std::map<std::string, int> prizes;                                // name: the last first prize
    for (const TG1& r : FG1) {
        fields.push_back(r.Field);
        under12 += r.Field < 12;
        filliesUnder12 += r.Field < 12 && r.Fillies;
        byName[r.Name][r.Year] = r.Course + " " + std::to_string(r.Field);
        prizes[r.Name] = r.FirstPrize;
    }
    line("G1 races", std::to_string(FG1.size()));
    line("G1 field (min, median)", fields.empty() ? "-"
                                                  : std::to_string(*std::min_element(fields.begin(), fields.end())) +
                                                        ", " + std::to_string(Median(fields)));
    line("G1 races under 12 runners (fillies' races among them)",
         std::to_string(under12) + " (" + std::to_string(filliesUnder12) + ")");
    for (const char* name : {"桜花賞", "秋華賞", "阪神ジュベナイルフィリーズ", "朝日杯フューチュリティステークス",
                             "菊花賞", "天皇賞（春）", "宝塚記念", "ジャパンカップ", "有馬記念"}) {
        std::string years;
        const auto it = byName.find(name);
        if (it != byName.end())
            for (const auto& [year, what] : it->second)
                years += (years.empty() ? "" : ", ") + year + " " + what;
        line(std::string(name) + " by year (course runners)", years.empty() ? "not run" : years);
    }
    std::string prizeText;
    for (const auto& [name, prize] : prizes)
        prizeText += (prizeText.empty() ? "" : ", ") + name + " " + std::to_string(prize);
    line("G1 first prizes (10,000 yen)", prizeText.empty() ? "-" : prizeText);
    std::string editions;
    for (const auto& [year, edition] : FEditions)
        editions += (editions.empty() ? "" : ", ") + year + " 第" + std::to_string(edition) + "回";
    line("ジャパンカップ editions", editions.empty() ? "-" : editions);
    line("ホープフルステークス runs", std::to_string(FHopeful));
    line("runs in 3歳以上/4歳以上 G1s",
         std::to_string(FOlderG1Runs) + " (class before it: 未勝利 " + std::to_string(FOlderG1Below[0]) + ", 1勝 " +
             std::to_string(FOlderG1Below[1]) + ", 2勝 " + std::to_string(FOlderG1Below[2]) + ", 3勝 " +
             std::to_string(FOlderG1Below[3]) + ", unseen " + std::to_string(FOlderG1Unknown) + ")");
    line("2-year-old G1 runners by wins before the race (0, 1, 2, 3+, debut unseen)",
         std::to_string(FTwoYearOldG1Wins[0]) + ", " + std::to_string(FTwoYearOldG1Wins[1]) + ", " +
             std::to_string(FTwoYearOldG1Wins[2]) + ", " + std::to_string(FTwoYearOldG1Wins[3]) + ", " +
             std::to_string(FTwoYearOldG1Unknown));
    int empty = 0;
    for (const std::string& horse : FOpenRunners) {
        const auto it = FHorses.find(horse);
        if (it != FHorses.end() && it->second.Prize == 0 && it->second.Wins == 0) ++empty;
    }
    line("open or graded runners with a master prize of 0 and no win",
         std::to_string(empty) + " of " + std::to_string(FOpenRunners.size()));
    line("oldest central runner", std::to_string(FOldest));
    line("2-year-olds' carried weight in 馬齢/定量 races (median colts, fillies)",
         Odds(Median(FTwoYearOldCarried[0])) + ", " + Odds(Median(FTwoYearOldCarried[1])));
    // The local courses' calendars and fields.
    for (const auto& [course, c] : FCourses) {
        const int code = Digits(course, 0, 2);
        if (code >= 1 && code <= 10) continue;
        std::string months;
        for (int m : c.Months)
            months += (months.empty() ? "" : " ") + std::to_string(m);
        line("local course " + CourseName(course), "months " + months + "; max field " + std::to_string(c.MaxField));
    }
    // The cards with a race number missing (the sport has none).
    for (int g = 0; g < 3; ++g)
        line(std::string(ServiceNames[g]) + " cards with a gap (course-days)",
             std::to_string(FGapCards[g]) + " of " + std::to_string(FCards[g]) +
                 (FGapExamples[g].empty() ? "" : "; " + FGapExamples[g]));
    // A local horse's career as its master counts it: the median runs by age.
    for (int banei = 0; banei < 2 && !FLastYear.empty(); ++banei) {
        std::string ages;
        for (const auto& [birth, list] : FLocalRuns[banei]) {
            std::vector<int> runs = list;
            std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
            ages = std::to_string(std::stoi(FLastYear) - birth) + " " + std::to_string(runs[runs.size() / 2]) +
                   (ages.empty() ? "" : ", ") + ages;
        }
        line(std::string(banei ? "Banei" : "local flat") + " master runs by age (median)", ages);
    }
    // The leading central jockey of the feed's last year and his previous year in the master.
    std::string leader;
    int most = -1;
    for (const auto& [code, wins] : FJockeyWins)
        if (wins > most) {
            most = wins;
            leader = code;
        }
    const auto master = FJockeyRecords.find(leader);
    if (master != FJockeyRecords.end()) {
        const std::string_view rec = master->second;
        constexpr std::size_t lastYear = 2067;
        const auto rides = [&](std::size_t at) {
            int n = 0;
            for (int k = 0; k < 6; ++k)
                n += std::max(0, Digits(rec, at + 6 * static_cast<std::size_t>(k), 6));
            return n;
        };
        std::string courses, bands;
        for (int c = 0; c < 10; ++c)
            if (const int n = rides(lastYear + 116 + 72 * static_cast<std::size_t>(c)); n > 0) {
                char code[3];
                std::snprintf(code, sizeof code, "%02d", c + 1);
                courses += (courses.empty() ? "" : ", ") + CourseName(code) + " " + std::to_string(n);
            }
        static const char* const bandNames[6] = {"芝～1600", "芝～2200", "芝2201～",
                                                 "ダ～1600", "ダ～2200", "ダ2201～"};
        for (int d = 0; d < 6; ++d)
            if (const int n = rides(lastYear + 836 + 36 * static_cast<std::size_t>(d)); n > 0)
                bands += (bands.empty() ? "" : ", ") + std::string(bandNames[d]) + " " + std::to_string(n);
        line("leading jockey " + leader + " (" + std::to_string(most) + " wins in " + FLastYear + ") the year before",
             std::to_string(rides(lastYear + 44)) + " rides; " + courses + "; " + bands);
    }
    return out;
}

} // namespace

std::string FeedFigures(const std::string& root)
{
    TFigures figures;
    const std::vector<TFeedFile> jv = DataFiles(fs::path(root) / "JV", true),
                                 nv = DataFiles(fs::path(root) / "NV", false);
    figures.Masters(jv);
    figures.Masters(nv);
    std::vector<TFeedFile> all = jv;
    all.insert(all.end(), nv.begin(), nv.end());
    figures.Days(all);
    return figures.Report();
}
