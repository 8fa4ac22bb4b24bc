#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HoofgenCalendar.h"

// The sample feed's calendar, read without writing a feed: the days' meetings, the G1
// races, their prizes and editions, the young horses' programme and the local seasons
// and fields are the sport's.
namespace {

using Hoofgen::TCalendar;
using Hoofgen::TRaceInfo;

// Every central race of a weekend day as the programme sets it up.
std::vector<TRaceInfo> CentralRaces(const QDate& d)
{
    std::vector<TRaceInfo> out;
    for (int c = 0; c < 3; ++c)
        for (int no = 1; no <= 12; ++no) {
            TRaceInfo r;
            r.Date = d;
            r.Course = TCalendar::CentralCourse(d, c);
            r.RaceNo = no;
            TRandom rnd(Mix(static_cast<std::uint64_t>(d.toJulianDay()), r.Course, no));
            TCalendar::Programme(r, rnd);
            out.push_back(r);
        }
    return out;
}

// The G1 races that are run in a year: name: days.
std::map<std::string, std::vector<TRaceInfo>> G1Year(int year)
{
    std::map<std::string, std::vector<TRaceInfo>> out;
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        if (d.dayOfWeek() < 6) continue;
        for (const TRaceInfo& r : CentralRaces(d))
            if (r.Grade == 'A') out[TCalendar::BigRaceOf(d, r.Course)->Name].push_back(r);
    }
    return out;
}

} // namespace

// Each G1 race is run once a year, on a day its course races, one a day, at a course that
// holds G1 races; 京都's are run at 阪神 only while it was rebuilt.
TEST(HoofgenCalendar, EveryG1IsRunOnceAYearWhereItsCourseRaces)
{
    // The courses of the years 京都 lent its G1s to 阪神 while it was rebuilt (November
    // 2020 to April 2023) and 阪神 lent its to 京都 while it was renovated (June 2024 to
    // February 2025), and of the years around them.
    const std::map<std::string, std::map<int, int>> lent = {
        {"菊花賞", {{2020, 8}, {2021, 9}, {2022, 9}, {2023, 8}}},
        {"天皇賞（春）", {{2020, 8}, {2021, 9}, {2022, 9}, {2023, 8}}},
        {"秋華賞", {{2020, 8}, {2021, 9}, {2022, 9}, {2023, 8}}},
        {"エリザベス女王杯", {{2020, 9}, {2022, 9}, {2023, 8}}},
        {"宝塚記念", {{2023, 9}, {2024, 8}, {2025, 9}}},
        {"阪神ジュベナイルフィリーズ", {{2023, 9}, {2024, 8}, {2025, 9}}},
        {"朝日杯フューチュリティステークス", {{2023, 9}, {2024, 8}, {2025, 9}}},
        {"大阪杯", {{2024, 9}, {2025, 9}}},
        {"桜花賞", {{2024, 9}, {2025, 9}}},
    };
    for (int year : {2018, 2020, 2021, 2022, 2023, 2024, 2025, 2026}) {
        const auto g1 = G1Year(year);
        EXPECT_EQ(g1.size(), TCalendar::BigRaces().size()) << year;
        std::set<QDate> days;
        for (const auto& [name, runs] : g1) {
            ASSERT_EQ(runs.size(), 1u) << name << " in " << year;
            const TRaceInfo& r = runs[0];
            EXPECT_TRUE(days.insert(r.Date).second) << "two G1 races on " << r.Date.toString().toStdString();
            EXPECT_TRUE(TCalendar::HoldsG1(r.Course)) << name << " at course " << r.Course;
            EXPECT_EQ(r.RaceNo, 11);
            if (const auto it = lent.find(name); it != lent.end() && it->second.count(year))
                EXPECT_EQ(r.Course, it->second.at(year)) << name << " in " << year;
        }
    }
    // ホープフルステークス: 中山, 2000 m, for two-year-olds, in the last week of December.
    const TRaceInfo hopeful = G1Year(2026).at("ホープフルステークス")[0];
    EXPECT_EQ(hopeful.Course, 6);
    EXPECT_EQ(hopeful.Distance, 2000);
    EXPECT_EQ(hopeful.MinAge, 2);
    EXPECT_EQ(hopeful.MaxAge, 2);
    EXPECT_GE(hopeful.Date.day(), 22);
}

// G1 first prizes are the races' own, from the two-year-olds' to the richest, and the
// places' prizes fall as the rule shares them; editions count from each race's first
// running, one a year (the 天皇賞 two: spring and autumn are one series).
TEST(HoofgenCalendar, G1PrizesAndEditionsAreTheRacesOwn)
{
    const auto g1 = G1Year(2026);
    // First prizes in units of 10,000 yen and editions of 2026.
    const struct
    {
        const char* Name;
        int Prize, Edition;
    } known[] = {{"ジャパンカップ", 50000, 46}, {"有馬記念", 50000, 71},      {"阪神ジュベナイルフィリーズ", 6500, 78},
                 {"東京優駿", 30000, 93},       {"天皇賞（春）", 30000, 173}, {"天皇賞（秋）", 30000, 174}};
    for (const auto& k : known) {
        const TRaceInfo& r = g1.at(k.Name)[0];
        EXPECT_EQ(r.Prize1, k.Prize * 100LL) << k.Name;
        EXPECT_EQ(r.Edition, k.Edition) << k.Name;
    }
    std::int64_t youngest = 0, oldest = 1LL << 40;
    for (const auto& [name, runs] : g1) {
        const TRaceInfo& r = runs[0];
        for (int place = 2; place <= 5; ++place)
            EXPECT_LT(TCalendar::PlacePrize(r, place), TCalendar::PlacePrize(r, place - 1)) << name;
        if (r.MinAge == 2)
            youngest = std::max(youngest, r.Prize1);
        else
            oldest = std::min(oldest, r.Prize1);
    }
    EXPECT_LT(youngest, oldest) << "a two-year-olds' G1 pays as much as an older horses'";

    // A year on, every graded race's edition is one more (the 天皇賞 two more).
    const auto next = G1Year(2027);
    for (const auto& [name, runs] : g1)
        EXPECT_EQ(next.at(name)[0].Edition - runs[0].Edition, name.rfind("天皇賞", 0) == 0 ? 2 : 1) << name;
    for (const QDate& d : {QDate(2026, 3, 7), QDate(2026, 9, 13), QDate(2026, 11, 21)})
        for (const TRaceInfo& r : CentralRaces(d)) {
            if (r.Grade == ' ' || r.Grade == 'A') continue;
            TRaceInfo later = r;
            later.Date = d.addDays(364);
            EXPECT_GE(r.Edition, 1);
            EXPECT_EQ(TCalendar::Edition(later), r.Edition + 1) << d.toString().toStdString() << " " << r.Course;
        }
}

// Two-year-olds climb a programme of their own: newcomer, maiden, 1勝クラス, open, listed
// and graded races before their G1s, all for their age alone; three-year-olds have
// their open and graded races in spring.
TEST(HoofgenCalendar, YoungHorsesHaveRacesOfEveryLevel)
{
    std::map<int, std::set<std::string>> levels; // age: condition and grade
    for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
        if (d.dayOfWeek() < 6) continue;
        for (const TRaceInfo& r : CentralRaces(d)) {
            if (r.MinAge != r.MaxAge) continue;
            levels[r.MinAge].insert(r.Condition + r.Grade);
            if (r.MinAge == 2) EXPECT_GE(d.month(), 6) << "a two-year-olds' race before June";
        }
    }
    for (const char* level : {"701 ", "703 ", "005 ", "999 ", "999L", "999C", "999B", "999A"})
        EXPECT_TRUE(levels[2].count(level)) << "no two-year-olds' race " << level;
    for (const char* level : {"703 ", "005 ", "999 ", "999C", "999B", "999A"})
        EXPECT_TRUE(levels[3].count(level)) << "no three-year-olds' race " << level;
}

// Each local course races in the months of its season only, and in every one of them;
// its fields stay within its own limit.
TEST(HoofgenCalendar, LocalCoursesRaceInTheirSeasonsWithTheirFields)
{
    std::map<int, std::set<int>> months;
    for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(1))
        for (int course : TCalendar::LocalCoursesOn(d))
            months[course].insert(d.month());
    const struct
    {
        int Course, First, Last, Limit; // a season of first to last month
    } courses[] = {{30, 4, 11, 14}, {44, 1, 12, 16}, {45, 1, 12, 14}, {43, 1, 12, 14}, {42, 1, 12, 12},
                   {46, 3, 12, 12}, {47, 1, 12, 10}, {48, 1, 12, 12}, {51, 1, 3, 12},  {54, 1, 12, 12}};
    for (const auto& c : courses) {
        std::set<int> season;
        for (int m = c.First; m <= c.Last; ++m)
            season.insert(m);
        EXPECT_EQ(months[c.Course], season) << "course " << c.Course;
        EXPECT_EQ(Hoofgen::FieldLimit(c.Course, false), c.Limit) << "course " << c.Course;
    }
    EXPECT_EQ(Hoofgen::FieldLimit(Hoofgen::BaneiCourse, true), 10);
}
