/*
 * Turns the fixed-width fields of feed records into numbers, dates and text, and tallies what
 * 100-yen bets return. The numeric readers build on Digits, which answers -1 for a field that is
 * short or not all digits; DayNumber and Tenths turn that into their own failure values, so
 * callers test a result instead of catching an exception. TMarketTally::Add takes one race at a
 * time, the runners' records with their payout record, asks PaidOn what each bet paid and adds it
 * to running sums. Rate and Error work from those sums, so no single bet is kept.
 */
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

namespace fs = std::filesystem;

namespace FeedCheck {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::vector<TFeedFile> DataFiles(const fs::path& folder, bool central)
{
    std::vector<TFeedFile> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    // The error_code forms keep a folder that cannot be read from throwing: the walk ends at the
    // failed step and the files found so far are still returned.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        TFeedFile f;
        if (!it->is_regular_file(ec) || !ParseFeedFileName(it->path().filename().string(), f.Name) || f.Name.Realtime)
            continue;
        f.Path = it->path().string();
        f.Central = central;
        files.push_back(std::move(f));
    }
    // By name within a folder: a later time stamp comes later, and its records replace.
    std::sort(files.begin(), files.end(), [](const TFeedFile& a, const TFeedFile& b) { return a.Path < b.Path; });
    return files;
}

// A blank inside the field fails it as a whole: "054" gives 54, "05 " gives -1. Keep the width to
// nine digits, as ten can overflow an int.
int Digits(std::string_view rec, std::size_t at, std::size_t width)
{
    if (at + width > rec.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (!IsDigit(rec[i])) return -1;
        v = v * 10 + (rec[i] - '0');
    }
    return v;
}

int Digits(std::string_view rec, const TRecordField& f)
{
    return Digits(rec, f.Offset, f.Width);
}

// A record that ends inside the field gives the part it has, but substr throws when the field
// starts beyond the record's end.
std::string Text(std::string_view rec, std::size_t at, std::size_t width)
{
    return SjisToUtf8(TrimSjis(rec.substr(at, width)));
}

std::string Text(std::string_view rec, const TRecordField& f)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

bool IsHeavyBreed(char c)
{
    return c >= 'A' && c <= 'I';
}

bool IsBaneiNumber(std::string_view horse)
{
    return horse.substr(0, 2) == "21";
}

// Leaves low and high untouched when it returns false. "２・３歳" gives 2 to 3, "３歳上" 3 to 99, and a
// text without a digit 0 to 99.
bool RaceTypeAges(int code, int& low, int& high)
{
    std::string text;
    RaceShubetsuToText(code, text);
    if (text.empty()) return false;
    low = 0;
    high = 99;
    if (text.find("一般") != std::string::npos) return true;
    static const std::string digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    auto digitAt = [&](std::size_t at) {
        for (int d = 0; d < 10; ++d)
            if (text.compare(at, digits[d].size(), digits[d]) == 0) return d;
        return -1;
    };
    // Steps byte by byte, yet digitAt matches only a whole full-width digit, so it cannot stop in
    // the middle of a character.
    std::size_t at = 0;
    while (at < text.size() && digitAt(at) < 0)
        ++at;
    if (at >= text.size()) return true;
    low = high = digitAt(at);
    const std::string rest = text.substr(at + digits[0].size());
    if (rest.rfind("・", 0) == 0) high = digitAt(at + digits[0].size() + std::string("・").size());
    if (rest.rfind("歳上", 0) == 0) high = 99;
    return true;
}

int DayNumber(std::string_view date)
{
    using namespace std::chrono;
    const int y = Digits(date, 0, 4), m = Digits(date, 4, 2), d = Digits(date, 6, 2);
    if (y <= 0 || m <= 0 || d <= 0) return std::numeric_limits<int>::min();
    const year_month_day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
    // Refuses days the calendar lacks, such as 20230230, which pass the digit tests above.
    if (!day.ok()) return std::numeric_limits<int>::min();
    return static_cast<int>(sys_days{day}.time_since_epoch().count());
}

std::string DateText(int dayNumber)
{
    using namespace std::chrono;
    const year_month_day d{sys_days{days{dayNumber}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

bool IsDate(std::string_view date)
{
    return DayNumber(date) != std::numeric_limits<int>::min();
}

// "1345" is 1 minute 34.5 seconds: 600 + 340 + 5 = 945. One unreadable part makes the whole time
// -1.
int Tenths(std::string_view rec, std::size_t at)
{
    const int m = Digits(rec, at, 1), s = Digits(rec, at + 1, 2), f = Digits(rec, at + 3, 1);
    return m < 0 || s < 0 || f < 0 ? -1 : m * 600 + s * 10 + f;
}

std::string CourseName(std::string_view code)
{
    std::string name;
    CourseCodeToName(code, name);
    return name;
}

// Races 1, 2 and 5 give 3 and 4. Races missing after the highest number cannot be seen here, and
// an empty set has no gaps.
std::vector<int> CardGaps(const std::set<int>& raceNumbers)
{
    std::vector<int> gaps;
    const int last = raceNumbers.empty() ? 0 : *raceNumbers.rbegin();
    for (int no = 1; no < last; ++no)
        if (!raceNumbers.count(no)) gaps.push_back(no);
    return gaps;
}

// Expects zero or more: the remainder of a negative number would bring its own minus sign after
// the point.
std::string Odds(int tenths)
{
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Sums every line of the combination. sold is only ever set, never cleared, so the caller must
// start it at false.
int PaidOn(std::string_view hr, const THRPayKind& kind, std::string_view combo, bool& sold)
{
    int paid = 0;
    for (int i = 0; i < kind.Count; ++i) {
        const int pay = Digits(hr, kind.Pay(i));
        if (pay <= 0) continue;
        sold = true;
        if (kind.Kumi(i).Of(hr) == combo) paid += pay;
    }
    return paid;
}

// odds are decimal odds, not tenths, and must be above zero. Losing bets are added too, with paid
// 0.
void TMarketTally::TReturn::Add(int paid, double odds)
{
    ++Bets;
    Paid += paid;
    Squares += static_cast<double>(paid) * paid;
    Chances += 1 / odds;
}

TMarketTally::TReturn& TMarketTally::TReturn::operator+=(const TReturn& o)
{
    Bets += o.Bets;
    Paid += o.Paid;
    Squares += o.Squares;
    Chances += o.Chances;
    return *this;
}

double TMarketTally::TReturn::Rate() const
{
    return Bets > 0 ? Paid / (100.0 * static_cast<double>(Bets)) : 0;
}

// The sample variance comes from the sums alone, and the last division turns yen per bet into a
// rate. Bets paying 0 and 400 have mean 200 and variance 80000, so the error is sqrt(80000 / 2) /
// 100 = 2.
double TMarketTally::TReturn::Error() const
{
    if (Bets < 2) return 1;
    const double n = static_cast<double>(Bets), mean = Paid / n;
    // Rounding can leave the difference slightly below zero, which sqrt would turn into NaN.
    return std::sqrt(std::max(0.0, (Squares - n * mean * mean) / (n - 1)) / n) / 100;
}

std::string TMarketTally::PopularityName(int k)
{
    return std::to_string(k + 1);
}

std::string TMarketTally::OddsName(int k)
{
    if (k == 0) return "under " + Odds(OddsFloor[1]);
    if (k + 1 == OddsBands) return Odds(OddsFloor[k]) + "+";
    return Odds(OddsFloor[k]) + "-" + Odds(OddsFloor[k + 1] - 1);
}

std::string TMarketTally::FavouriteName(int k)
{
    if (k + 1 == FavouriteBands) return Odds(FavouriteFloor[k]) + "+";
    // The first floor is 0, but the label starts at 1.0, the lowest odds there are.
    return Odds(std::max(10, FavouriteFloor[k])) + "-" + Odds(FavouriteFloor[k + 1] - 1);
}

void TMarketTally::Add(const std::vector<std::string>& se, std::string_view hr)
{
    // Counted before the return below, so payouts at the cap count even in a race whose win pool
    // paid nothing. CapPays and PayKinds must keep the same order.
    for (std::size_t t = 0; t < CapPays.size(); ++t)
        for (int i = 0; i < RecHR::PayKinds[t].Count; ++i)
            CapPays[t] += Digits(hr, RecHR::PayKinds[t].Pay(i)) >= PayCap ? 1 : 0;
    bool paid = false;
    // Called for the sold flag alone; the sum is dropped.
    PaidOn(hr, RecHR::Tansyo, "", paid);
    if (!paid) return;
    ++Races;
    bool placeSold = false, floor = false;
    PaidOn(hr, RecHR::Fukusyo, "", placeSold);
    PlaceRaces += placeSold ? 1 : 0;
    double book = 0, firstTwo = 0;
    int favouriteOdds = 0;
    for (const std::string& s : se) {
        const int odds = Digits(s, RecSE::Odds), pop = Digits(s, RecSE::Ninki);
        if (!Ran(s) || odds <= 0 || pop <= 0) continue;
        // odds are in tenths, so book is a tenth of the true sum; that cancels out because only
        // its ratio to firstTwo is used.
        book += 1.0 / odds;
        firstTwo += pop <= 2 ? 1.0 / odds : 0;
        // With joint favourites the first one in the list gives the odds.
        favouriteOdds = pop == 1 && favouriteOdds == 0 ? odds : favouriteOdds;
        const std::string number(RecSE::Umaban.Of(s));
        bool sold = false;
        const int win = PaidOn(hr, RecHR::Tansyo, number, sold);
        const int place = placeSold ? PaidOn(hr, RecHR::Fukusyo, number, sold) : 0;
        if (pop >= 16) {
            ++DeepStarts;
            DeepWins += win > 0 ? 1 : 0;
        }
        // Walks down from the top band to the first floor not above the odds: 35 passes 1000 to 50
        // and stops at 20, band 1.
        int band = OddsBands - 1;
        while (band > 0 && odds < OddsFloor[band])
            --band;
        // A place pays about a third of the win odds, a favourite's a little over its stake.
        for (TPools* p : {&ByPopularity[static_cast<std::size_t>(std::min(pop, Popularities) - 1)],
                          &ByOdds[static_cast<std::size_t>(band)], &All}) {
            p->Win.Add(win, odds / 10.0);
            // Dividing tenths by 30 gives a third of the decimal odds: 45 becomes 1.5, while 20
            // would be 0.67 and is raised to 1.1.
            if (placeSold) p->Place.Add(place, std::max(1.1, odds / 30.0));
        }
        // Ends the work for runners without a 100-yen place, so anything counted for every runner
        // belongs above this line.
        if (place != 100) continue;
        floor = true;
        ++FloorLines;
        FloorLinesAt10 += odds >= 100 ? 1 : 0;
        FloorLinesAt20 += odds >= 200 ? 1 : 0;
    }
    PlaceFloorRaces += floor ? 1 : 0;
    if (placeSold && favouriteOdds > 0) {
        int band = FavouriteBands - 1;
        while (band > 0 && favouriteOdds < FavouriteFloor[band])
            --band;
        ++FavouriteRaces[static_cast<std::size_t>(band)];
        FavouriteFloorRaces[static_cast<std::size_t>(band)] += floor ? 1 : 0;
    }
    // Without the test on book, a race with no usable odds would count, as 0 >= 0 holds.
    TwoRunnerBooks += book > 0 && firstTwo >= 0.9 * book ? 1 : 0;
    // The winning 馬連 beside the wide of the same pair.
    const std::string pair(RecHR::Umaren.Kumi(0).Of(hr));
    // Only the first line is compared, so a dead heat still adds at most one ratio for the race.
    const int pairPay = Digits(hr, RecHR::Umaren.Pay(0));
    bool wideSold = false;
    const int widePay = pairPay > 0 ? PaidOn(hr, RecHR::Wide, pair, wideSold) : 0;
    if (widePay > 0) PairOverWide.push_back(static_cast<double>(pairPay) / widePay);
}

// Three items give "a, b and c", two "a and b", one stands alone, and none gives an empty text.
std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

} // namespace FeedCheck
