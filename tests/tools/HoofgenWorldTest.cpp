#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"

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

} // namespace

TEST(HoofgenWorld, EveryRecordFollowsFromTheSameHorsesPeopleAndDays)
{
    if (!fs::exists(Tool("hoofgen"))) GTEST_SKIP() << "the generator is not built";
    TTempProgramFolder folder;
    TFeed feed{folder / "feed"};
    // Three weeks to a Thursday: the fourth Sunday of November brings a race abroad.
    ASSERT_TRUE(RunTool("hoofgen", {"--date", "20241212", "--days", "21", "--out", QString::fromStdString(feed.Root)}));

    auto both = [&](const std::string& kind) {
        std::vector<std::string> all = feed.Records("JV", kind), local = feed.Records("NV", kind);
        all.insert(all.end(), local.begin(), local.end());
        return all;
    };
    const std::vector<std::string> se = both("SE"), ra = both("RA"), hr = both("HR"), um = feed.Records("JV", "UM");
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
