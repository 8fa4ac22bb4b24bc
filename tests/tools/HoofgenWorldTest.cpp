#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "FeedValidator.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"

namespace fs = std::filesystem;
using SampleStore::RunTool;
using SampleStore::Tool;

// The sample feed is written from one racing world: what a fan reads in one record never
// contradicts another. Counted from the records alone, over three weeks of both services
// with a run abroad, Banei days, scratches and dead heats.
namespace {

struct TFeed
{
    fs::path Root;
    // The stored records of one kind of one service ("JV", "NV"), realtime ones left out.
    std::vector<std::string> Records(const char* service, const std::string& kind) const
    {
        std::vector<std::string> out;
        const std::size_t width = FeedRecordLength(kind);
        for (const auto& e : fs::recursive_directory_iterator(Root / service)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name.rfind(kind, 0) != 0 || e.path().string().find("/RT/") != std::string::npos)
                continue;
            const std::string bytes = TStoreFixture::ReadFile(e.path().string());
            for (std::size_t at = 0; at + width <= bytes.size(); at += width)
                out.push_back(bytes.substr(at, width));
        }
        return out;
    }
    // Those of both services.
    std::vector<std::string> Both(const std::string& kind) const
    {
        std::vector<std::string> all = Records("JV", kind), local = Records("NV", kind);
        all.insert(all.end(), local.begin(), local.end());
        return all;
    }
};

long long Day(const std::string& yyyymmdd)
{
    return QDate::fromString(QString::fromStdString(yyyymmdd), "yyyyMMdd").toJulianDay();
}
bool Banei(const std::string& r)
{
    return r.compare(19, 2, "83") == 0;
}
bool Abroad(const std::string& r)
{
    return r[2] == 'B';
}

// The faults of a feed's cards: a course-day at home whose races do not run from 1R to
// the last without a gap, or a record that numbers a race its card does not hold, of
// every kind that carries a race number: runners, payouts, odds, votes, mining,
// registrations, the realtime changes, the video list and the standard times.
std::vector<std::string> CardFaults(const fs::path& root)
{
    std::map<std::string, std::map<std::string, std::set<int>>> cards; // date and course: kind: races
    const auto note = [&](const std::string& kind, const std::string& dateCourseRace) {
        if (dateCourseRace.size() != 12 || !std::isdigit(static_cast<unsigned char>(dateCourseRace[8])) ||
            !std::isdigit(static_cast<unsigned char>(dateCourseRace[9])))
            return; // a race abroad: its course is a code of letters
        cards[dateCourseRace.substr(0, 10)][kind].insert(std::stoi(dateCourseRace.substr(10, 2)));
    };
    static const std::set<std::string> keyed{"RA", "SE", "HR", "O1", "O2", "O3", "O4", "O5", "O6", "H1",
                                             "H6", "DM", "TM", "JG", "TK", "WH", "AV", "JC", "TC", "CC"};
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        const bool video = name == "VideoList.txt", standard = e.path().parent_path().filename() == "KijunTime";
        if (!video && !standard && !keyed.count(name.substr(0, 2))) continue;
        const std::string bytes = TStoreFixture::ReadFile(e.path().string());
        if (video || standard) {
            // Lines of a 12-character key, or of "0", the key and the time.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
                note(video ? "video list" : "standard times", bytes.substr(at + (video ? 0 : 1), 12));
                at = end + 1;
            }
            continue;
        }
        const std::string kind = name.substr(0, 2);
        const std::size_t width = FeedRecordLength(kind);
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            note(kind, bytes.substr(at + 11, 10) + bytes.substr(at + 25, 2));
    }
    std::vector<std::string> faults;
    for (const auto& [card, kinds] : cards) {
        const auto ra = kinds.find("RA");
        if (ra == kinds.end()) continue; // a day after the feed's last, registered ahead
        const std::set<int>& races = ra->second;
        if (*races.begin() != 1 || *races.rbegin() != static_cast<int>(races.size()))
            faults.push_back(card + ": " + std::to_string(races.size()) + " races to " +
                             std::to_string(*races.rbegin()) + "R");
        for (const auto& [kind, numbers] : kinds)
            for (int no : numbers)
                if (!races.count(no)) faults.push_back(card + ": " + kind + " of " + std::to_string(no) + "R");
    }
    return faults;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string s;
    for (std::size_t k = 0; k < items.size() && k < 10; ++k)
        s += items[k] + "\n";
    return s;
}

// A feed generated once for a whole suite into its own folder, removed after it.
template <class Suite> class HoofgenFeedSuite : public ::testing::Test
{
protected:
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    void SetUp() override
    {
        if (!fs::exists(Tool("hoofgen"))) GTEST_SKIP() << "the generator is not built";
        ASSERT_TRUE(Made);
    }
    // One feed to a day over some days, into the folder "feed" of a root named for the suite.
    static void MakeFeed(const std::string& name, const char* date, const char* days)
    {
        Root = fs::temp_directory_path() / (name + "-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(Root);
        Made = fs::exists(Tool("hoofgen")) && RunTool("hoofgen", {"--date", date, "--days", days, "--out",
                                                                  QString::fromStdString((Root / "feed").string())});
    }
    static inline fs::path Root;
    static inline bool Made = false;
};

// Three weeks to a Thursday, generated once for the suite: the fourth Sunday of
// November brings a race abroad.
class HoofgenWorld : public HoofgenFeedSuite<HoofgenWorld>
{
protected:
    static void SetUpTestSuite()
    {
        Root = fs::temp_directory_path() / ("hoofgen-world-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(Root);
        // And a week of the same world to a week before, for the masters as they were then.
        if (fs::exists(Tool("hoofgen")))
            Made = RunTool("hoofgen", {"--date", "20241212", "--days", "21", "--out",
                                       QString::fromStdString((Root / "feed").string())}) &&
                   RunTool("hoofgen", {"--date", "20241205", "--days", "7", "--out",
                                       QString::fromStdString((Root / "early").string())});
    }
};

} // namespace

TEST_F(HoofgenWorld, EveryRecordFollowsFromTheSameHorsesPeopleAndDays)
{
    TFeed feed{Root / "feed"};

    const std::vector<std::string> se = feed.Both("SE"), ra = feed.Both("RA"), hr = feed.Both("HR"),
                                   um = feed.Records("JV", "UM");
    ASSERT_GT(se.size(), 10000u);

    // Jockeys: one horse a race, one course a day.
    std::map<std::string, std::multiset<std::string>> ridersOfRace;
    std::map<std::string, std::set<std::string>> coursesOfJockeyDay;
    // Horses: a week at least between runs at home, eight days from a run abroad.
    std::map<std::string, std::vector<std::pair<long long, bool>>> runsOfHorse;
    int baneiRunners = 0;
    for (const std::string& r : se) {
        ridersOfRace[r.substr(11, 16)].insert(r.substr(296, 5));
        coursesOfJockeyDay[r.substr(11, 8) + r.substr(296, 5)].insert(r.substr(19, 2));
        runsOfHorse[r.substr(30, 10)].push_back({Day(r.substr(11, 8)), Abroad(r)});
        if (Banei(r)) {
            // Hexadecimal kilograms: "2EE" is 750 kg.
            const int kg = std::stoi(r.substr(288, 3), nullptr, 16);
            EXPECT_TRUE(kg >= 450 && kg <= 1000) << r.substr(11, 16) << " carries " << r.substr(288, 3);
            ++baneiRunners;
        }
    }
    EXPECT_GT(baneiRunners, 100);
    int twice = 0, places = 0, close = 0, abroadRuns = 0;
    for (const auto& [race, riders] : ridersOfRace)
        for (const std::string& j : riders)
            twice += riders.count(j) > 1 ? 1 : 0;
    for (const auto& [day, courses] : coursesOfJockeyDay)
        places += courses.size() > 1 ? 1 : 0;
    for (auto& [horse, runs] : runsOfHorse) {
        std::sort(runs.begin(), runs.end());
        for (std::size_t k = 1; k < runs.size(); ++k) {
            const long long gap = runs[k].first - runs[k - 1].first;
            close += gap < ((runs[k].second || runs[k - 1].second) ? 8 : 7) ? 1 : 0;
        }
        for (const auto& run : runs)
            abroadRuns += run.second ? 1 : 0;
    }
    EXPECT_EQ(twice, 0) << "jockeys on two horses of a race";
    EXPECT_EQ(places, 0) << "jockey-days at two courses";
    EXPECT_EQ(close, 0) << "runs within a week of another";
    EXPECT_GT(abroadRuns, 0);

    // Deregistered central horses run no more.
    std::map<std::string, std::string> deregistered;
    for (const std::string& r : um)
        if (r[21] == '1') deregistered[r.substr(11, 10)] = r.substr(30, 8);
    int afterDeregistration = 0;
    for (const std::string& r : se) {
        auto it = deregistered.find(r.substr(30, 10));
        afterDeregistration += it != deregistered.end() && r.substr(11, 8) >= it->second ? 1 : 0;
    }
    EXPECT_EQ(afterDeregistration, 0);
    EXPECT_FALSE(deregistered.empty());

    // The calendar: increasing start times, graded races only as open main races, one a
    // course-day, one G1 a day at most, Banei fields of ten at most.
    std::map<std::string, std::map<std::string, std::string>> startsOfCourseDay;
    std::map<std::string, int> g1OfDay;
    int graded = 0;
    for (const std::string& r : ra) {
        if (Abroad(r)) continue;
        startsOfCourseDay[r.substr(11, 10)][r.substr(25, 2)] = r.substr(873, 4);
        const char grade = r[614];
        if (grade != ' ') {
            ++graded;
            EXPECT_EQ(r.substr(25, 2), "11") << r.substr(11, 16) << " grade " << grade;
            EXPECT_EQ(r.substr(634, 3), "999") << r.substr(11, 16) << " grade " << grade;
        }
        if (grade == 'A') {
            ++g1OfDay[r.substr(11, 8)];
            // 東京, 中山, 中京, 京都 and 阪神 hold the G1 races.
            const int course = std::stoi(r.substr(19, 2));
            EXPECT_TRUE(course >= 5 && course <= 9) << r.substr(11, 16) << ": a G1 at course " << course;
        }
        if (Banei(r)) {
            EXPECT_LE(std::stoi(r.substr(881, 2)), 10) << r.substr(11, 16);
        }
    }
    EXPECT_GT(graded, 0);
    EXPECT_FALSE(g1OfDay.empty());
    for (const auto& [day, count] : g1OfDay)
        EXPECT_EQ(count, 1) << day;
    for (const auto& [courseDay, starts] : startsOfCourseDay)
        for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
            EXPECT_LT(it->second, std::next(it)->second) << courseDay << " race " << std::next(it)->first;

    // Payouts follow from their pools: the k-th favourite of a pool that pays back p per
    // unit never pays less than about k x p (the cheaper ones would add up to more than
    // the pool).
    struct TPaid
    {
        std::size_t At, Width, Combo, Pop;
        int Count;
        double Payback;
    };
    const TPaid paid[] = {{102, 13, 2, 2, 3, 0.8},
                          {245, 16, 4, 3, 3, 0.775},
                          {453, 16, 4, 3, 6, 0.75},
                          {549, 18, 6, 3, 3, 0.75},
                          {603, 19, 6, 4, 6, 0.725}};
    int payouts = 0, tooCheap = 0;
    for (const std::string& r : hr)
        for (const TPaid& p : paid)
            for (int k = 0; k < p.Count; ++k) {
                const std::size_t at = p.At + p.Width * static_cast<std::size_t>(k);
                const std::string yen = r.substr(at + p.Combo, 9), pop = r.substr(at + p.Combo + 9, p.Pop);
                if (r.compare(at, p.Combo, std::string(p.Combo, ' ')) == 0 ||
                    yen.find_first_not_of(' ') == std::string::npos || std::stoll(yen) == 0)
                    continue;
                ++payouts;
                tooCheap += std::stoll(yen) / 100.0 < std::stoi(pop) * p.Payback * 0.9 ? 1 : 0;
            }
    EXPECT_GT(payouts, 1000);
    EXPECT_EQ(tooCheap, 0);

    // One foal a dam a year (a horse's record may come in more than one file).
    std::map<std::string, std::set<std::string>> foals;
    for (const std::string& r : um)
        foals[r.substr(250, 10) + r.substr(38, 4)].insert(r.substr(11, 10));
    for (const auto& [damYear, horses] : foals)
        EXPECT_EQ(horses.size(), 1u) << "dam and year " << damYear;
}

// A card runs from 1R to its last race without a gap, at every course of both services,
// and every record that numbers a race numbers one of its card: a race its class leaves
// short of runners is filled, never dropped.
TEST_F(HoofgenWorld, CardsRunWholeAndEveryRecordNumbersARaceOfItsCard)
{
    const std::vector<std::string> faults = CardFaults(Root / "feed");
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, among them\n" << Joined(faults);
}

// Every race at home that has its results has its payouts, in every service and at
// every place of its card (the last included); local and Banei cards run 10 to 12 races,
// as the sport's do, and not all of one length.
TEST_F(HoofgenWorld, EveryRaceWithResultsHasItsPayoutsAndCardsRunTheSportsLengths)
{
    const TFeed feed{Root / "feed"};
    std::set<std::string> paid;
    for (const std::string& hr : feed.Both("HR"))
        paid.insert(hr.substr(11, 16));
    std::map<std::string, int> unpaid; // by service
    std::set<std::string> resulted;
    for (const std::string& se : feed.Both("SE"))
        if (!Abroad(se) && std::atoi(se.substr(334, 2).c_str()) > 0) resulted.insert(se.substr(11, 16));
    for (const std::string& race : resulted) {
        const int course = std::stoi(race.substr(8, 2));
        if (!paid.count(race)) ++unpaid[course <= 10 ? "central" : course == 83 ? "Banei" : "local"];
    }
    EXPECT_TRUE(unpaid.empty()) << unpaid.size() << " services with races of results and no payouts, Banei "
                                << unpaid["Banei"] << ", local " << unpaid["local"] << ", central "
                                << unpaid["central"];
    EXPECT_GT(resulted.size(), 1000u);

    std::map<std::string, int> last; // date and course: the card's last race
    for (const std::string& ra : feed.Both("RA"))
        if (!Abroad(ra)) {
            int& no = last[ra.substr(11, 10)];
            no = std::max(no, std::stoi(ra.substr(25, 2)));
        }
    std::map<bool, std::map<int, int>> lengths; // Banei or local: cards by their length
    for (const auto& [card, races] : last) {
        const int course = std::stoi(card.substr(8, 2));
        if (course > 10) ++lengths[course == 83][races];
    }
    for (const bool banei : {false, true}) {
        const std::map<int, int>& byLength = lengths[banei];
        ASSERT_FALSE(byLength.empty()) << (banei ? "Banei" : "local");
        int cards = 0;
        for (const auto& [races, count] : byLength) {
            EXPECT_TRUE(races >= 10 && races <= 12) << (banei ? "Banei" : "local") << ": " << count << " cards of "
                                                    << races << " races";
            cards += count;
        }
        // Of three weeks' cards no length holds nine in ten.
        for (const auto& [races, count] : byLength)
            EXPECT_LT(count * 10, cards * 9) << (banei ? "Banei" : "local") << ": " << count << " of " << cards
                                             << " cards run " << races << " races";
    }
}

// One figure per fact, and bets and allowances as the rules give them: a runner's body
// weight less its change is its last run's weight; a course-day's going changes at most
// once, by one step; 枠連 is sold in fields of nine or more and paid where sold; no
// apprentice allowance in graded, listed, special or handicap races; favourites win
// about a third of central races.
TEST_F(HoofgenWorld, OneFigurePerFactAndBetsAndAllowancesByTheRules)
{
    TFeed feed{Root / "feed"};
    const std::vector<std::string> se = feed.Both("SE"), ra = feed.Both("RA"), hr = feed.Both("HR"),
                                   o1 = feed.Both("O1");
    std::map<std::string, std::string> races; // by race key
    for (const std::string& r : ra)
        if (!Abroad(r)) races[r.substr(11, 16)] = r;

    // Body weights, run by run of each horse (hexadecimal at a Banei course).
    struct TWeighed
    {
        std::string Race;
        int Weight = 0, Change = 0;
        bool First = false;
    };
    std::map<std::string, std::vector<TWeighed>> weighed;
    for (const std::string& r : se) {
        if (Abroad(r) || r[2] != '7' || r[331] == '1') continue;
        const int base = Banei(r) ? 16 : 10;
        TWeighed w{r.substr(11, 16), std::stoi(r.substr(324, 3), nullptr, base), 0, r.compare(327, 4, "    ") == 0};
        if (!w.First) w.Change = (r[327] == '-' ? -1 : 1) * std::stoi(r.substr(328, 3), nullptr, base);
        weighed[r.substr(30, 10)].push_back(w);
    }
    int pairs = 0, disagree = 0;
    for (auto& [horse, runs] : weighed) {
        std::sort(runs.begin(), runs.end(), [](const TWeighed& a, const TWeighed& b) { return a.Race < b.Race; });
        for (std::size_t k = 1; k < runs.size(); ++k, ++pairs)
            if ((runs[k].First || runs[k - 1].Weight + runs[k].Change != runs[k].Weight) && ++disagree <= 3)
                ADD_FAILURE() << "horse " << horse << " weighs " << runs[k].Weight << " kg in " << runs[k].Race
                              << ", changed by " << (runs[k].First ? "its first run" : std::to_string(runs[k].Change))
                              << ", after " << runs[k - 1].Weight << " kg in " << runs[k - 1].Race;
    }
    EXPECT_GT(pairs, 500);
    EXPECT_EQ(disagree, 0) << "of " << pairs << " runs after a run";

    // The going of each surface of a course-day, race by race (a Banei course's moisture).
    std::map<std::string, std::vector<int>> goings;
    for (const auto& [key, r] : races) {
        if (r[2] != '7') continue;
        const bool turf = std::stoi(r.substr(705, 2)) < 23;
        const int going = Banei(r) ? std::stoi(r.substr(888, 2), nullptr, 16) : r[turf ? 888 : 889] - '0';
        goings[key.substr(0, 10) + (turf ? "T" : "D")].push_back(going);
    }
    for (const auto& [courseDay, list] : goings) {
        int changes = 0;
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k] != list[k - 1]) {
                ++changes;
                if (courseDay.compare(8, 2, "83") != 0) {
                    EXPECT_EQ(std::abs(list[k] - list[k - 1]), 1) << courseDay << " race " << k + 1;
                }
            }
        EXPECT_LE(changes, 1) << courseDay;
    }

    // 枠連: on sale (and priced) in fields of nine or more, paid where sold.
    std::map<std::string, bool> sold;
    int small = 0;
    for (const std::string& r : o1) {
        const int field = std::stoi(r.substr(35, 2));
        const bool sale = r[41] == '7', priced = r.find_first_not_of(' ', 603) < 603 + 9 * 36;
        sold[r.substr(11, 16)] = sale;
        small += field <= 8 ? 1 : 0;
        EXPECT_EQ(sale, field >= 9) << r.substr(11, 16) << " in a field of " << field;
        EXPECT_EQ(priced, sale) << r.substr(11, 16) << " in a field of " << field;
    }
    EXPECT_GT(small, 0);
    for (const std::string& r : hr) {
        const std::string key = r.substr(11, 16);
        const auto race = races.find(key);
        ASSERT_NE(race, races.end()) << key;
        const bool sale = sold.count(key) ? sold[key] : std::stoi(race->second.substr(881, 2)) >= 9;
        EXPECT_EQ(r.compare(206, 2, "  ") != 0, sale) << key << ": 枠連 paid where " << (sale ? "" : "not ") << "sold";
    }

    // Apprentice allowances only in the central service's ordinary races and at local
    // courses, never in graded or listed races.
    int allowances = 0;
    for (const std::string& r : se) {
        if (r[322] < '1' || r[322] > '3') continue;
        ++allowances;
        const std::string& race = races[r.substr(11, 16)];
        const bool central = std::stoi(r.substr(19, 2)) <= 10;
        EXPECT_EQ(race[614], ' ') << r.substr(11, 16) << ": an allowance in a graded race";
        if (central) {
            EXPECT_TRUE(race.find_first_not_of(' ', 32) >= 92 && race[621] != '1')
                << r.substr(11, 16) << ": an allowance in a special or handicap race";
        }
    }
    EXPECT_GT(allowances, 0);

    // Favourites of central races win about a third of them.
    int centralRaces = 0, favourites = 0;
    for (const std::string& r : se)
        if (!Abroad(r) && r[2] == '7' && std::stoi(r.substr(19, 2)) <= 10 && r.compare(363, 2, "01") == 0) {
            ++centralRaces;
            favourites += r.compare(334, 2, "01") == 0 ? 1 : 0;
        }
    ASSERT_GT(centralRaces, 150);
    EXPECT_GT(favourites * 100, centralRaces * 25) << favourites << " of " << centralRaces;
    EXPECT_LT(favourites * 100, centralRaces * 42) << favourites << " of " << centralRaces;
}

// Five weeks of autumn racing to the last day of October of two years, generated once for
// the suite.
class HoofgenAutumn : public HoofgenFeedSuite<HoofgenAutumn>
{
protected:
    static void SetUpTestSuite()
    {
        Root = fs::temp_directory_path() / ("hoofgen-autumn-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(Root);
        Made = fs::exists(Tool("hoofgen"));
        for (const char* date : {"20231031", "20241031"})
            Made = Made && RunTool("hoofgen", {"--date", date, "--days", "35", "--out",
                                               QString::fromStdString((Root / date).string())});
    }
    static TFeed Feed(const char* date) { return TFeed{Root / date}; }
};

// Careers follow the class ladder: a horse's wins give its class, it runs no race below
// it, newcomer races take only horses that never started and maiden races only horses
// that never won; every class is run, races for fillies among them, with full fields.
TEST_F(HoofgenAutumn, CareersClimbTheClassLadderRaceByRace)
{
    const TFeed feed = Feed("20241031");

    // The class of a race by its condition code: -1 newcomers, 0 maidens, 1 to 3 the
    // 1勝 to 3勝クラス, 4 open.
    const std::map<std::string, int> level = {{"701", -1}, {"703", 0}, {"005", 1}, {"010", 2}, {"016", 3}, {"999", 4}};
    std::map<std::string, std::string> races; // key: RA
    for (const std::string& r : feed.Records("JV", "RA"))
        if (!Abroad(r)) races[r.substr(11, 16)] = r;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> careers; // horse: (race order, SE)
    std::map<std::string, std::pair<int, int>> fieldsOfClass;                        // code: races, runners
    int filliesRaces = 0, colts = 0;
    for (const std::string& se : feed.Records("JV", "SE")) {
        const auto race = races.find(se.substr(11, 16));
        if (race == races.end()) continue;
        careers[se.substr(30, 10)].push_back({se.substr(11, 8) + se.substr(25, 2), se});
        if (race->second.compare(618, 3, "020") == 0 && se[78] != '2') ++colts;
    }
    for (const auto& [key, ra] : races) {
        auto& [count, runners] = fieldsOfClass[ra.substr(634, 3)];
        ++count;
        runners += std::stoi(ra.substr(881, 2));
        filliesRaces += ra.compare(618, 3, "020") == 0 ? 1 : 0;
    }
    for (const auto& [code, lvl] : level) {
        const auto it = fieldsOfClass.find(code);
        ASSERT_NE(it, fieldsOfClass.end()) << "no race of the class " << code;
        EXPECT_GE(it->second.second, 10 * it->second.first) << "fields of the class " << code << " do not fill";
    }
    EXPECT_GT(filliesRaces, 10);
    EXPECT_EQ(colts, 0) << "colts in races for fillies";

    int runs = 0, debutAfterStart = 0, maidenAfterWin = 0, belowClass = 0;
    for (auto& [horse, list] : careers) {
        std::sort(list.begin(), list.end());
        bool started = false;
        int floor = -1; // the lowest class its wins leave open to it
        for (const auto& [when, se] : list) {
            const std::string& ra = races[se.substr(11, 16)];
            const int age = std::clamp(std::stoi(se.substr(82, 2)), 2, 5);
            const std::string code = ra.substr(622 + 3 * static_cast<std::size_t>(age - 2), 3);
            ASSERT_TRUE(level.count(code)) << horse << " runs " << se.substr(11, 16) << " of the class " << code;
            const int cls = level.at(code);
            ++runs;
            debutAfterStart += cls == -1 && started ? 1 : 0;
            maidenAfterWin += cls == 0 && floor >= 1 ? 1 : 0;
            belowClass += std::max(cls, 0) < floor ? 1 : 0;
            // A runner starts unless scratched or excluded, or its race was called off (no
            // starters).
            if ((se[331] < '1' || se[331] > '3') && ra.compare(883, 2, "00") != 0)
                started = true, floor = std::max(floor, 0);
            if (se.compare(334, 2, "01") == 0) floor = std::max(floor, std::min(4, std::max(cls, 0) + 1));
        }
    }
    EXPECT_GT(runs, 3000);
    EXPECT_EQ(debutAfterStart, 0) << "newcomer races with horses that had started";
    EXPECT_EQ(maidenAfterWin, 0) << "maiden races with winners";
    EXPECT_EQ(belowClass, 0) << "runs below the class the horse's wins give it";
}

// The young horses' autumn of two years, when their newcomers, maidens and winners are
// few and rested, runs whole cards.
TEST_F(HoofgenAutumn, CardsRunWholeThroughTheYoungHorsesAutumn)
{
    for (const char* date : {"20231031", "20241031"}) {
        const std::vector<std::string> faults = CardFaults(Root / date);
        EXPECT_TRUE(faults.empty()) << date << ": " << faults.size() << " faults, among them\n" << Joined(faults);
    }
}

// Graded races come once a year on their own days under names of their own, the same
// day of the next year under the same name; no two races of a day share a name; races
// abroad are run in their months.
TEST_F(HoofgenAutumn, GradedRacesKeepTheirNamesAndDaysYearByYear)
{
    // name: the days it is run, as month, week of the month and day of the week
    std::map<std::string, std::set<std::string>> gradedDays;
    std::map<std::string, int> gradedCount;
    int abroad = 0;
    for (const char* date : {"20231031", "20241031"}) {
        std::map<std::string, std::set<std::string>> namesOfDay;
        for (const std::string& r : Feed(date).Records("JV", "RA")) {
            const std::string name = r.substr(32, 60), day = r.substr(11, 8);
            if (Abroad(r)) {
                ++abroad;
                // 凱旋門賞 in October: the only race abroad of these weeks.
                EXPECT_EQ(day.substr(4, 2), "10") << "a race abroad in month " << day.substr(4, 2);
                continue;
            }
            if (name.find_first_not_of(' ') == std::string::npos) continue;
            EXPECT_TRUE(namesOfDay[day].insert(name).second)
                << r.substr(11, 16) << ": another race of the day is also called " << SjisToUtf8(name);
            if (r[614] == ' ') continue;
            const QDate d = QDate::fromString(QString::fromStdString(day), "yyyyMMdd");
            gradedDays[name].insert(day.substr(4, 2) + std::to_string((d.day() - 1) / 7) +
                                    std::to_string(d.dayOfWeek()));
            ++gradedCount[name];
        }
    }
    EXPECT_GT(abroad, 0);
    ASSERT_GT(gradedDays.size(), 20u);
    int everyYear = 0;
    for (const auto& [name, days] : gradedDays) {
        EXPECT_EQ(days.size(), 1u) << SjisToUtf8(name) << " is run on more than one day of the year";
        EXPECT_LE(gradedCount[name], 2) << SjisToUtf8(name) << " is run more than once a year";
        everyYear += gradedCount[name] == 2 ? 1 : 0;
    }
    // The five weeks of each year cover the same days but for the week's shift.
    EXPECT_GT(everyYear * 2, static_cast<int>(gradedDays.size()));
}

// The masters carry whole careers: every finished run at home before the feed's day
// counts for its horse, jockey and trainer whether or not the feed shows it, so what the
// feed shows lies within the masters' figures, block by block as the records split them.
namespace {

int Num(const std::string& r, std::size_t at, std::size_t width)
{
    const std::string digits = r.substr(at, width);
    if (digits.find_first_not_of("0123456789 ") != std::string::npos) {
        ADD_FAILURE() << r.substr(0, 2) << " at " << at << ": " << digits;
        return 0;
    }
    return digits.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(digits);
}

// Counts by place (1st to 5th, unplaced) of some blocks of a record.
using TBlocks = std::vector<std::array<int, 6>>;

// Horse masters: UM (27 blocks from 1106) or NU (the total at 1079), prize and earnings.
struct THorseMaster
{
    TBlocks Blocks;
    long long Prize = 0, Earned = 0;
};
THorseMaster HorseMaster(const std::string& r, bool local)
{
    THorseMaster m;
    m.Blocks.resize(local ? 1 : 27);
    for (std::size_t b = 0; b < m.Blocks.size(); ++b)
        for (std::size_t k = 0; k < 6; ++k)
            m.Blocks[b][k] = Num(r, (local ? 1079 : 1106) + 18 * b + 3 * k, 3);
    m.Prize = Num(r, 1052, 9);
    m.Earned = Num(r, local ? 1070 : 1088, 9);
    return m;
}

// A person block: all runs, then by course and by distance band.
struct TPersonBlock
{
    std::array<int, 6> All{};
    TBlocks Course, Band;
    long long Prize = 0;
};
TPersonBlock PersonBlock(const std::string& r, std::size_t at, bool local)
{
    auto counts = [&](std::size_t p) {
        std::array<int, 6> c{};
        for (std::size_t k = 0; k < 6; ++k)
            c[k] = Num(r, p + 6 * k, 6);
        return c;
    };
    TPersonBlock b;
    b.Prize = Num(r, at + 4, 10);
    b.All = counts(at + (local ? 24 : 44));
    for (std::size_t c = 0; c < (local ? 33u : 10u); ++c)
        b.Course.push_back(counts(at + (local ? 60 + 36 * c : 116 + 72 * c)));
    for (std::size_t d = 0; d < 6; ++d)
        b.Band.push_back(counts(at + (local ? 1248 : 836) + 36 * d));
    return b;
}
// The blocks of this year, last year and the career.
std::array<TPersonBlock, 3> PersonBlocks(const std::string& r, const std::string& kind)
{
    static const std::map<std::string, std::array<std::size_t, 3>> at = {
        {"KS", {1015, 2067, 3119}}, {"CH", {704, 1756, 2808}}, {"NK", {1135, 2599, 4063}}, {"NC", {704, 2168, 3632}}};
    const bool local = kind[0] == 'N';
    return {PersonBlock(r, at.at(kind)[0], local), PersonBlock(r, at.at(kind)[1], local),
            PersonBlock(r, at.at(kind)[2], local)};
}

std::array<int, 6> Sum(const TBlocks& blocks, std::size_t from, std::size_t count)
{
    std::array<int, 6> s{};
    for (std::size_t b = from; b < from + count; ++b)
        for (std::size_t k = 0; k < 6; ++k)
            s[k] += blocks[b][k];
    return s;
}

// One finished run the feed shows, as the masters count it.
struct TRun
{
    std::string Horse, Jockey, Trainer, Date;
    bool Central = true, Abroad = false, Graded = false, Open = false;
    int Place = 6, Course = 0, Band = 0, Track = 0, Going = 0, ClassWins = 0;
    long long Prize = 0;
};

// The runs before the feed's day that started: not scratched or excluded, their race
// not called off.
std::vector<TRun> FinishedRuns(const TFeed& feed, const std::string& base)
{
    std::map<std::string, std::string> races;
    for (const std::string& r : feed.Both("RA"))
        races[r.substr(11, 16)] = r;
    std::vector<TRun> runs;
    for (const std::string& se : feed.Both("SE")) {
        if ((se[2] != '7' && se[2] != 'B') || se.substr(11, 8) >= base || (se[331] >= '1' && se[331] <= '3')) continue;
        const std::string& ra = races.at(se.substr(11, 16));
        if (ra[2] == '9') continue;
        TRun run;
        run.Horse = se.substr(30, 10);
        run.Jockey = se.substr(296, 5);
        run.Trainer = se.substr(85, 5);
        run.Date = se.substr(11, 8);
        run.Abroad = Abroad(se);
        run.Course = run.Abroad ? 0 : Num(se, 19, 2); // abroad: a code of letters
        run.Central = run.Abroad || run.Course <= 10;
        run.Place = Num(se, 334, 2) == 0 ? 6 : std::min(6, Num(se, 334, 2));
        run.Prize = Num(se, 365, 8);
        const int distance = Num(ra, 697, 4);
        run.Track = Num(ra, 705, 2);
        const bool turf = run.Track < 23;
        run.Band = (distance <= 1600 ? 0 : distance <= 2200 ? 1 : 2) + (turf ? 0 : 3);
        // The going (a Banei course tells its sand's moisture there).
        if (run.Central && !run.Abroad) run.Going = turf ? Num(ra, 888, 1) : Num(ra, 889, 1);
        run.Graded = ra[614] != ' ';
        // The fewest wins that lead to a runner's class: a win in a race lifts a horse to
        // the class above the race's and maidens try the 1勝クラス now and then, so the
        // 2勝クラス takes one win and the 3勝クラス two, but for a field the fill made
        // up to its smallest with the class below (one win); open races take winners,
        // the young horses' (of one age) maidens that have earned.
        const std::string cls = ra.substr(634, 3);
        run.Open = cls == "999" || run.Graded;
        const bool young = ra.compare(616, 2, "11") == 0 || ra.compare(616, 2, "12") == 0;
        const bool madeUp = Num(ra, 881, 2) <= 5; // runners entered
        run.ClassWins = cls == "016" && !madeUp ? 2 : cls == "010" || cls == "016" || (run.Open && !young) ? 1 : 0;
        runs.push_back(run);
    }
    return runs;
}

// The central horse blocks a run counts in: total, central, track, going, distance.
std::vector<std::size_t> BlocksOf(const TRun& run)
{
    if (run.Abroad) return {0};
    const int t = run.Track;
    const std::size_t track = t == 10 ? 0 : t <= 16 ? 2 : t <= 22 ? 1 : t == 29 ? 3 : t == 24 || t == 26 ? 4 : 5;
    const std::size_t surface = t < 23 ? 0 : 1;
    return {0, 1, 2 + track, 9 + 4 * surface + static_cast<std::size_t>(run.Going - 1),
            21 + static_cast<std::size_t>(run.Band)};
}

std::map<std::string, THorseMaster> HorseMasters(const TFeed& feed)
{
    std::map<std::string, THorseMaster> out;
    for (const std::string& r : feed.Records("JV", "UM"))
        out[r.substr(11, 10)] = HorseMaster(r, false);
    // A central horse that moved on has a local record of the same number: its central
    // one holds the blocks.
    for (const std::string& r : feed.Records("NV", "NU"))
        if (out.count(r.substr(11, 10)) == 0) out[r.substr(11, 10)] = HorseMaster(r, true);
    return out;
}

std::map<std::string, std::array<TPersonBlock, 3>> PersonMasters(const TFeed& feed)
{
    std::map<std::string, std::array<TPersonBlock, 3>> out;
    for (const char* kind : {"KS", "CH"})
        for (const std::string& r : feed.Records("JV", kind))
            out[std::string(kind) + r.substr(11, 5)] = PersonBlocks(r, kind);
    for (const char* kind : {"NK", "NC"})
        for (const std::string& r : feed.Records("NV", kind))
            out[std::string(kind) + r.substr(11, 5)] = PersonBlocks(r, kind);
    return out;
}

int Runs(const std::array<int, 6>& c)
{
    return std::accumulate(c.begin(), c.end(), 0);
}

std::string Counts(const std::array<int, 6>& c)
{
    std::string s;
    for (int v : c)
        s += (s.empty() ? "" : "-") + std::to_string(v);
    return s;
}

// The horse masters of a feed taken on `base` hold every run it shows, the wins the
// classes of its runners take, and a win or a prize for every horse of an open or graded
// race.
void ExpectHorseMastersHoldTheFeed(const TFeed& feed, const std::string& base)
{
    const std::vector<TRun> runs = FinishedRuns(feed, base);
    const auto masters = HorseMasters(feed);
    ASSERT_GT(runs.size(), 10000u);

    // The feed's runs of each horse, in the master's blocks; the fewest wins its classes
    // take.
    std::map<std::string, THorseMaster> shown;
    std::map<std::string, int> classWins;
    std::set<std::string> openHorses;
    for (const TRun& run : runs) {
        THorseMaster& s = shown[run.Horse];
        const bool local = !run.Central;
        s.Blocks.resize(local ? 1 : 27);
        for (std::size_t b : local ? std::vector<std::size_t>{0} : BlocksOf(run))
            ++s.Blocks[b][static_cast<std::size_t>(run.Place - 1)];
        s.Prize += run.Prize;
        classWins[run.Horse] = std::max(classWins[run.Horse], run.ClassWins);
        if (run.Open) openHorses.insert(run.Horse);
    }
    int missing = 0, fewer = 0, lessPrize = 0, fewerWins = 0, emptyOpen = 0, withEarlierRuns = 0, central = 0;
    for (const auto& [horse, s] : shown) {
        const auto it = masters.find(horse);
        if (it == masters.end()) {
            ++missing;
            continue;
        }
        const THorseMaster& m = it->second;
        ASSERT_EQ(m.Blocks.size(), s.Blocks.size()) << horse;
        for (std::size_t b = 0; b < s.Blocks.size(); ++b)
            for (std::size_t k = 0; k < 6; ++k)
                if (m.Blocks[b][k] < s.Blocks[b][k]) {
                    ADD_FAILURE() << horse << " block " << b << ": master " << Counts(m.Blocks[b]) << ", feed "
                                  << Counts(s.Blocks[b]);
                    ++fewer;
                }
        lessPrize += m.Prize < s.Prize ? 1 : 0;
        fewerWins += m.Blocks[0][0] < classWins[horse] ? 1 : 0;
        emptyOpen += openHorses.count(horse) && m.Blocks[0][0] == 0 && m.Prize == 0 ? 1 : 0;
        // Winners keep earnings, never more than they won.
        if (m.Blocks[0][0] > 0) {
            EXPECT_GT(m.Earned, 0) << horse;
        }
        EXPECT_LE(m.Earned, m.Prize) << horse;
        if (s.Blocks.size() == 27) {
            ++central;
            withEarlierRuns += Sum(m.Blocks, 0, 1) != Sum(s.Blocks, 0, 1) ? 1 : 0;
            // Every central run falls in one block of each split.
            const std::array<int, 6> home = m.Blocks[1];
            EXPECT_EQ(Sum(m.Blocks, 2, 7), home) << horse << " by track";
            EXPECT_EQ(Sum(m.Blocks, 9, 12), home) << horse << " by going";
            EXPECT_EQ(Sum(m.Blocks, 21, 6), home) << horse << " by distance";
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_GE(m.Blocks[0][k], home[k]) << horse << ": more runs at home than in all";
        }
    }
    EXPECT_EQ(missing, 0) << "runners without a master";
    EXPECT_EQ(fewer, 0);
    EXPECT_EQ(lessPrize, 0) << "masters with less prize money than the feed's runs won";
    EXPECT_EQ(fewerWins, 0) << "horses in classes above the wins their masters hold";
    EXPECT_EQ(emptyOpen, 0) << "horses of open or graded races without a win or a prize";
    // A few weeks show a part of most careers.
    EXPECT_GT(withEarlierRuns * 10, central * 9) << withEarlierRuns << " of " << central;
}

// Four weeks to a Wednesday of 2014, generated once for the suite: the careers are followed
// from two years before, when horses of every age were racing.
class HoofgenEarly : public HoofgenFeedSuite<HoofgenEarly>
{
protected:
    static void SetUpTestSuite() { MakeFeed("hoofgen-early", "20140305", "28"); }
};

} // namespace

TEST_F(HoofgenWorld, HorseMastersHoldEveryRunTheFeedShowsAndTheClassesTheirWinsGive)
{
    ExpectHorseMastersHoldTheFeed(TFeed{Root / "feed"}, "20241212");
}

// The horses already racing when the careers begin carry the past their classes tell:
// the wins that lifted them, the prizes that rank them for the open races, and runs on
// the tracks, going and distances their masters split them by.
TEST_F(HoofgenEarly, HorsesRacingWhenTheCareersBeginCarryTheirPast)
{
    ExpectHorseMastersHoldTheFeed(TFeed{Root / "feed"}, "20140305");
}

TEST_F(HoofgenWorld, PersonMastersCountTheirYearsFromTheRacesTheyRode)
{
    const TFeed feed{Root / "feed"};
    const std::vector<TRun> runs = FinishedRuns(feed, "20241212");
    const auto masters = PersonMasters(feed);
    // The feed's runs of each person this year: all, by course slot and band.
    std::map<std::string, TPersonBlock> shown;
    for (const TRun& run : runs) {
        if (run.Abroad || run.Date.substr(0, 4) != "2024") continue;
        // The local masters' course slots are their own order: checked centrally only.
        const int slot = run.Central ? run.Course - 1 : 0;
        for (const std::string& who : {std::string(run.Central ? "KS" : "NK") + run.Jockey,
                                       std::string(run.Central ? "CH" : "NC") + run.Trainer}) {
            TPersonBlock& b = shown[who];
            b.Course.resize(run.Central ? 10 : 33);
            b.Band.resize(6);
            const std::size_t k = static_cast<std::size_t>(run.Place - 1);
            ++b.All[k];
            ++b.Course[static_cast<std::size_t>(slot)][k];
            ++b.Band[static_cast<std::size_t>(run.Band)][k];
            b.Prize += run.Prize;
        }
    }
    ASSERT_GT(shown.size(), 300u);
    const auto central = [](const std::string& who) { return who[0] != 'N'; };
    for (const auto& [who, s] : shown) {
        ASSERT_TRUE(masters.count(who)) << who;
        const TPersonBlock& year = masters.at(who)[0];
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_GE(year.All[k], s.All[k]) << who;
            for (std::size_t c = 0; c < s.Course.size() && central(who); ++c)
                EXPECT_GE(year.Course[c][k], s.Course[c][k]) << who << " course slot " << c;
            for (std::size_t d = 0; d < 6; ++d)
                EXPECT_GE(year.Band[d][k], s.Band[d][k]) << who << " band " << d;
        }
        EXPECT_GE(year.Prize, s.Prize) << who;
    }
    // Every block splits its runs by course and by band; the career holds both years.
    int ridersOfManyCourses = 0, riders = 0;
    for (const auto& [who, blocks] : masters) {
        for (const TPersonBlock& b : blocks) {
            EXPECT_EQ(Sum(b.Course, 0, b.Course.size()), b.All) << who;
            EXPECT_EQ(Sum(b.Band, 0, 6), b.All) << who;
        }
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_GE(blocks[2].All[k], blocks[0].All[k] + blocks[1].All[k]) << who;
        // Central jockeys ride a meeting at a time: a year of riding takes them to
        // several courses and every distance.
        const TPersonBlock& last = blocks[1];
        if (who.rfind("KS", 0) != 0 || Sum({last.All}, 0, 1)[0] < 20) continue;
        ++riders;
        int courses = 0, bands = 0;
        for (const auto& c : last.Course)
            courses += Sum({c}, 0, 1) != std::array<int, 6>{} ? 1 : 0;
        for (const auto& d : last.Band)
            bands += Sum({d}, 0, 1) != std::array<int, 6>{} ? 1 : 0;
        ridersOfManyCourses += courses >= 3 && bands >= 4 ? 1 : 0;
    }
    ASSERT_GT(riders, 50);
    EXPECT_GT(ridersOfManyCourses * 10, riders * 9) << ridersOfManyCourses << " of " << riders;
}

// The local careers reach back to the careers' first day as the central ones do: a local
// horse's master counts about as many runs for each year it has raced whatever its age
// (flat and Banei), and a local jockey's career holds the runs of many years.
TEST_F(HoofgenWorld, LocalMastersCarryWholeCareersOfTheirAge)
{
    const TFeed feed{Root / "feed"};
    // Master runs by age: flat horses ("yyyy3nnnnn") and Banei horses ("21yyyynnnn").
    std::array<std::map<int, std::vector<int>>, 2> runsByAge;
    for (const std::string& r : feed.Records("NV", "NU")) {
        const std::string id = r.substr(11, 10);
        const bool banei = id.rfind("21", 0) == 0;
        if (!banei && id[4] != '3') continue; // a central horse that moved on
        const int age = 2024 - std::stoi(id.substr(banei ? 2 : 0, 4));
        runsByAge[banei ? 1 : 0][age].push_back(Runs(HorseMaster(r, true).Blocks[0]));
    }
    for (std::size_t kind = 0; kind < 2; ++kind) {
        // Runs per year raced (registered in June of its second year) by age, against the
        // four-year-olds'.
        std::map<int, double> rate;
        for (auto& [age, runs] : runsByAge[kind]) {
            if (age < 4 || runs.size() < 20) continue;
            std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
            rate[age] = runs[runs.size() / 2] / (age - 1.5);
        }
        ASSERT_GE(rate.size(), 4u) << (kind ? "Banei" : "flat");
        ASSERT_TRUE(rate.count(4));
        for (const auto& [age, perYear] : rate) {
            EXPECT_GT(perYear, rate.at(4) * 0.7) << (kind ? "Banei" : "flat") << " horses aged " << age;
            EXPECT_LT(perYear, rate.at(4) * 1.4) << (kind ? "Banei" : "flat") << " horses aged " << age;
        }
    }
    // Jockeys who rode a year: the career block holds several such years.
    std::vector<double> careerYears;
    for (const std::string& r : feed.Records("NV", "NK")) {
        const auto blocks = PersonBlocks(r, "NK");
        const int lastYear = Runs(blocks[1].All);
        if (lastYear >= 20) careerYears.push_back(static_cast<double>(Runs(blocks[2].All)) / lastYear);
    }
    ASSERT_GT(careerYears.size(), 100u);
    std::sort(careerYears.begin(), careerYears.end());
    EXPECT_GT(careerYears[careerYears.size() / 2], 6.0) << "a jockey's career in years of his last";
}

// The leading trainers of both services win about as the sport's do in a year: none of
// 100 or more runs over 27 % centrally (32 % locally), and the ten of most wins
// mostly 15-25 %. A stable of only good horses against whole local fields wins a third.
TEST_F(HoofgenWorld, LeadingTrainersWinAsTheSportsDo)
{
    const TFeed feed{Root / "feed"};
    for (const char* kind : {"CH", "NC"}) {
        const bool local = kind[0] == 'N';
        // This year's and last year's rates of the trainers of 100 or more runs.
        for (std::size_t year = 0; year < 2; ++year) {
            std::vector<std::pair<int, double>> rates; // wins, rate
            for (const std::string& r : feed.Records(local ? "NV" : "JV", kind)) {
                const std::array<int, 6> all = PersonBlocks(r, kind)[year].All;
                if (Runs(all) >= 100) rates.emplace_back(all[0], static_cast<double>(all[0]) / Runs(all));
            }
            ASSERT_GE(rates.size(), 20u) << kind << " block " << year;
            std::sort(rates.begin(), rates.end(), std::greater<>());
            int inBand = 0;
            for (std::size_t k = 0; k < 10; ++k)
                inBand += rates[k].second >= 0.15 && rates[k].second <= 0.25 ? 1 : 0;
            EXPECT_GE(inBand, 6) << kind << " block " << year << ": leaders in 15-25 %";
            for (const auto& [wins, rate] : rates)
                EXPECT_LE(rate, local ? 0.32 : 0.27) << kind << " block " << year << ": " << wins << " wins";
        }
    }
}

// The masters a week apart differ by the week's runs and nothing else: a career does
// not depend on where a feed begins. Central horses and people; the local fields are
// drawn from the feed's own simulated years, so their careers are not compared.
TEST_F(HoofgenWorld, MastersAWeekLaterAddTheWeeksRunsAndNothingElse)
{
    const TFeed before{Root / "early"}, after{Root / "feed"};
    const auto early = HorseMasters(before), late = HorseMasters(after);
    std::map<std::string, THorseMaster> added; // central runs from the 5th to the 11th
    std::map<std::string, TPersonBlock> rode;  // the same by jockey and trainer
    for (const TRun& run : FinishedRuns(after, "20241212")) {
        if (!run.Central || run.Date < "20241205") continue;
        THorseMaster& s = added[run.Horse];
        s.Blocks.resize(27);
        for (std::size_t b : BlocksOf(run))
            ++s.Blocks[b][static_cast<std::size_t>(run.Place - 1)];
        s.Prize += run.Prize;
        if (run.Abroad) continue;
        for (const std::string& who : {"KS" + run.Jockey, "CH" + run.Trainer}) {
            TPersonBlock& b = rode[who];
            b.Course.resize(10);
            b.Band.resize(6);
            const std::size_t k = static_cast<std::size_t>(run.Place - 1);
            ++b.All[k];
            ++b.Course[static_cast<std::size_t>(run.Course - 1)][k];
            ++b.Band[static_cast<std::size_t>(run.Band)][k];
            b.Prize += run.Prize;
        }
    }
    ASSERT_GT(added.size(), 800u); // a weekend's central runners
    int both = 0;
    for (const auto& [horse, m] : late) {
        const auto it = early.find(horse);
        if (m.Blocks.size() != 27 || it == early.end()) continue;
        ++both;
        THorseMaster expected = it->second;
        const auto a = added.find(horse);
        if (a != added.end()) {
            for (std::size_t b = 0; b < 27; ++b)
                for (std::size_t k = 0; k < 6; ++k)
                    expected.Blocks[b][k] += a->second.Blocks[b][k];
            expected.Prize += a->second.Prize;
        }
        for (std::size_t b = 0; b < 27; ++b)
            EXPECT_EQ(Counts(m.Blocks[b]), Counts(expected.Blocks[b])) << horse << " block " << b;
        EXPECT_EQ(m.Prize, expected.Prize) << horse;
    }
    ASSERT_GT(both, 1000);

    const auto was = PersonMasters(before), is = PersonMasters(after);
    int people = 0;
    for (const auto& [who, blocks] : is) {
        if (who[0] == 'N') continue;
        ASSERT_TRUE(was.count(who)) << who;
        ++people;
        const auto& old = was.at(who);
        const auto r = rode.find(who);
        for (int y : {0, 2}) {
            TPersonBlock expected = old[static_cast<std::size_t>(y)];
            if (r != rode.end()) {
                for (std::size_t k = 0; k < 6; ++k) {
                    expected.All[k] += r->second.All[k];
                    for (std::size_t c = 0; c < 10; ++c)
                        expected.Course[c][k] += r->second.Course[c][k];
                    for (std::size_t d = 0; d < 6; ++d)
                        expected.Band[d][k] += r->second.Band[d][k];
                }
                expected.Prize += r->second.Prize;
            }
            const TPersonBlock& got = blocks[static_cast<std::size_t>(y)];
            EXPECT_EQ(Counts(got.All), Counts(expected.All)) << who << " block " << y;
            for (std::size_t c = 0; c < 10; ++c)
                EXPECT_EQ(Counts(got.Course[c]), Counts(expected.Course[c])) << who << " course " << c + 1;
            for (std::size_t d = 0; d < 6; ++d)
                EXPECT_EQ(Counts(got.Band[d]), Counts(expected.Band[d])) << who << " band " << d;
            EXPECT_EQ(got.Prize, expected.Prize) << who << " block " << y;
        }
        EXPECT_EQ(Counts(blocks[1].All), Counts(old[1].All)) << who << " last year";
    }
    EXPECT_GT(people, 300);
}

namespace {

// Ten days of spring 2018 to the Monday after 桜花賞, generated once for the suite: a year
// whose fillies once could not fill their classic.
class HoofgenSpring : public HoofgenFeedSuite<HoofgenSpring>
{
protected:
    static void SetUpTestSuite() { MakeFeed("hoofgen-spring", "20180409", "9"); }
};

} // namespace

// The three-year-olds' spring, when their maidens grow few, runs whole cards.
TEST_F(HoofgenSpring, CardsRunWholeThroughTheThreeYearOldsSpring)
{
    const std::vector<std::string> faults = CardFaults(Root / "feed");
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, among them\n" << Joined(faults);
}

// The G1 races take full fields of the horses they are for, as the sport enters them by
// earnings: 大阪杯 older horses, 桜花賞 three-year-old fillies.
TEST_F(HoofgenSpring, G1RacesFillWithTheHorsesTheyAreFor)
{
    TFeed feed{Root / "feed"};
    std::map<std::string, std::string> g1; // race key: name
    for (const std::string& r : feed.Records("JV", "RA"))
        if (!Abroad(r) && r[2] == '7' && r[614] == 'A') g1[r.substr(11, 16)] = SjisToUtf8(r.substr(32, 60));
    std::map<std::string, std::vector<std::string>> fields; // name: runners
    for (const std::string& se : feed.Records("JV", "SE"))
        if (const auto it = g1.find(se.substr(11, 16)); it != g1.end()) fields[it->second].push_back(se);
    const struct
    {
        const char* Name;
        int MinAge, MaxAge;
        bool Fillies;
    } races[] = {{"大阪杯", 4, 9, false}, {"桜花賞", 3, 3, true}};
    for (const auto& race : races) {
        const auto it =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first.rfind(race.Name, 0) == 0; });
        ASSERT_NE(it, fields.end()) << race.Name << " is not run";
        EXPECT_GE(it->second.size(), 14u) << race.Name;
        for (const std::string& se : it->second) {
            const int age = std::stoi(se.substr(82, 2));
            EXPECT_TRUE(age >= race.MinAge && age <= race.MaxAge) << race.Name << " runner aged " << age;
            if (race.Fillies) EXPECT_EQ(se[78], '2') << race.Name << " runner of sex " << se[78];
        }
    }
}

namespace {

// Ten weeks of autumn 2024 to the Monday after 朝日杯フューチュリティステークス, generated
// once for the suite: the autumn G1s of every age and sex, the courses 阪神 lent that year.
class HoofgenLateAutumn : public HoofgenFeedSuite<HoofgenLateAutumn>
{
protected:
    static void SetUpTestSuite() { MakeFeed("hoofgen-late", "20241216", "72"); }
};

} // namespace

// The sample passes every rule of its own checker over the weeks whose fields the sport
// fills by earnings and classes: the older horses' G1s of horses come from open races,
// full G1 fields, a sound number of starts, 菊花賞 without geldings, 阪神's G1s at 京都.
TEST_F(HoofgenLateAutumn, PassesEveryRuleOfTheFeedCheck)
{
    const TFeedCheck check = CheckFeedReferences((Root / "feed").string());
    std::string faults;
    for (const TFeedRuleCount& rule : check.Rules)
        if (rule.Faults > 0) faults += std::to_string(rule.Faults) + " x " + rule.Rule + "\n";
    for (std::size_t k = 0; k < std::min<std::size_t>(check.Problems.size(), 5); ++k)
        faults += check.Problems[k].Message + "\n";
    EXPECT_TRUE(check.Ok()) << faults;
    EXPECT_GE(check.Rules.size(), 35u);
}
