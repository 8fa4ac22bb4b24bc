#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HoofgenCalendar.h"
#include "HoofgenRaceModel.h"
#include "HoofgenWorld.h"

// The generator's world and race model together, without writing a feed: the world
// gives each race a field of the horses the race is for and jockeys who ride there, the
// race model runs it, and the world takes the outcome (the winners climb a class).
namespace {

using namespace Hoofgen;

struct TRun
{
    TRaceInfo Race;
    std::array<TRunner, 18> Field{};
    int N = 0;
    std::array<int, 18> Order{};
    std::vector<int> ClassBefore, ClassAfter; // central runners' classes around the race
    std::vector<int> CourseJockeys;
};

class HoofgenWorldRace : public ::testing::Test
{
protected:
    // A central weekend and a local day of autumn 2024, the careers followed from
    // September: every class of every age has its horses.
    static void SetUpTestSuite()
    {
        Names::Init();
        const QDate base(2024, 12, 12), careers(2024, 9, 2);
        World = new TWorld(base, base.addDays(-56), careers, careers, base.addDays(3));
        for (const QDate d : {QDate(2024, 10, 19), QDate(2024, 10, 20)}) {
            World->AssignCentralJockeys(d);
            for (int c = 0; c < 3; ++c)
                for (int no = 1; no <= 12; ++no)
                    RunRace(TCalendar::CentralRace(d, c, no));
        }
        for (int no = 1; no <= 11; ++no) {
            TRaceInfo r;
            r.Central = false;
            r.Date = QDate(2024, 10, 21);
            r.Course = 44;
            r.Kaiji = 10;
            r.RaceNo = no;
            RunRace(r);
        }
    }
    static void TearDownTestSuite()
    {
        delete World;
        World = nullptr;
        Runs.clear();
    }

    static void RunRace(TRaceInfo r)
    {
        const std::uint64_t seed = Mix(static_cast<std::uint64_t>(r.Date.toJulianDay()), r.Course, r.RaceNo);
        TRandom rnd(seed);
        r.Finished = true;
        TCalendar::Programme(r, rnd);
        TRun run;
        run.N = World->DrawField(r, rnd, std::min(14, FieldLimit(r.Course, false)), run.Field);
        // A central race its class cannot fill is not run.
        if (run.N < (r.Central ? TWorld::MinimumField : 2)) return;
        World->Prepare(r, run.Field, run.N, false);
        World->CourseJockeys(r, run.CourseJockeys);
        for (int i = 0; i < run.N; ++i)
            run.ClassBefore.push_back(World->Listed(run.Field[static_cast<std::size_t>(i)]).Class);
        TRaceModel::Finish(r, rnd, run.Field, run.N, run.Order);
        World->Careers(r, seed, run.Field, run.N, run.Order);
        for (int i = 0; i < run.N; ++i)
            run.ClassAfter.push_back(World->Listed(run.Field[i]).Class);
        run.Race = r;
        Runs.push_back(run);
    }

    static inline TWorld* World = nullptr;
    static inline std::vector<TRun> Runs;
};

} // namespace

// Each field holds distinct horses of the race's ages (and sex), at a central race of
// its class or the class below (maidens trying the 1勝クラス, the unraced the maidens'
// races, and in any class, only to make up the smallest field of a race short of
// runners), at a local race of the course's own horses or its region's, and no horse
// runs twice in a week. Every race of the days is run.
TEST_F(HoofgenWorldRace, FieldsHoldTheHorsesTheRaceIsFor)
{
    EXPECT_EQ(Runs.size(), 2u * 3 * 12 + 11);
    std::set<std::int64_t> week;
    int classRaces = 0;
    for (const TRun& run : Runs) {
        const TRaceInfo& r = run.Race;
        const std::string what = r.Date.toString("yyyyMMdd").toStdString() + " course " + std::to_string(r.Course) +
                                 " race " + std::to_string(r.RaceNo);
        const bool ordinary = r.Central && r.Class != ClassOpen;
        classRaces += ordinary ? 1 : 0;
        for (int i = 0; i < run.N; ++i) {
            const TRunner& h = run.Field[i];
            const int age = r.Date.year() - h.BirthYear;
            EXPECT_TRUE(week.insert(TWorld::HorseId(h) * 2 + (h.Local ? 1 : 0)).second)
                << what << ": horse " << TWorld::HorseId(h) << " runs twice in the week";
            EXPECT_GE(age, r.MinAge) << what;
            EXPECT_LE(age, r.DrawMaxAge) << what;
            EXPECT_EQ(h.Local, !r.Central) << what;
            if (r.Fillies) {
                EXPECT_EQ(SexOf(h.Seed), 2) << what;
            }
            if (ordinary) {
                const int cls = run.ClassBefore[static_cast<std::size_t>(i)];
                // The class below comes as the maidens of a 1勝クラス, the unraced of a
                // maiden race, or else only to make up the smallest field.
                const bool usual = r.Class == 1 || r.Class == ClassMaiden;
                EXPECT_TRUE(cls == r.Class ||
                            (cls == r.Class - 1 && r.Class != ClassUnraced && (usual || run.N <= TWorld::MinimumField)))
                    << what << ": a horse of class " << cls << " in a race of class " << r.Class << " of " << run.N
                    << " runners";
            }
            if (!r.Central) {
                const std::vector<int> region = TCalendar::LocalRegion(r.Course);
                const int home = LocalCourses[TWorld::TrainerOf(true, false, h.Seed) % LocalCourseCount];
                EXPECT_TRUE(std::find(region.begin(), region.end(), home) != region.end())
                    << what << ": a horse of course " << home;
            }
        }
    }
    EXPECT_GT(classRaces, 40);
}

// A race's jockeys ride at its course that day, each on one horse.
TEST_F(HoofgenWorldRace, JockeysRideOneHorseAtTheirCourse)
{
    for (const TRun& run : Runs) {
        std::set<int> riders;
        for (int i = 0; i < run.N; ++i) {
            const int j = run.Field[i].Jockey;
            EXPECT_TRUE(riders.insert(j).second) << "jockey " << j << " rides twice in race " << run.Race.RaceNo;
            EXPECT_TRUE(std::find(run.CourseJockeys.begin(), run.CourseJockeys.end(), j) != run.CourseJockeys.end())
                << "jockey " << j << " does not ride at course " << run.Race.Course;
        }
    }
}

// Told the outcome, the world lifts a central race's winner (two in a dead heat, none
// in a race called off) one class above the race's, and nobody else.
TEST_F(HoofgenWorldRace, WinnersAndOnlyWinnersClimbAClass)
{
    int races = 0, single = 0;
    for (const TRun& run : Runs) {
        const TRaceInfo& r = run.Race;
        if (!r.Central) continue;
        ++races;
        const int promoted = std::min(ClassOpen, std::max(r.Class, ClassMaiden) + 1);
        int raised = 0;
        for (int i = 0; i < run.N; ++i) {
            const int before = run.ClassBefore[static_cast<std::size_t>(i)];
            const int after = run.ClassAfter[static_cast<std::size_t>(i)];
            EXPECT_GE(after, before);
            if (after <= std::max(before, ClassMaiden)) continue;
            ++raised;
            EXPECT_EQ(after, promoted) << "race " << r.RaceNo << " of class " << r.Class;
            // The winner finished first, or second in a dead heat or behind a horse
            // placed back.
            EXPECT_TRUE(run.Order[0] == i || run.Order[1] == i) << "race " << r.RaceNo;
        }
        EXPECT_LE(raised, 2);
        single += raised == 1 || r.Class == ClassOpen ? 1 : 0;
    }
    ASSERT_GT(races, 50);
    EXPECT_GT(single * 10, races * 9) << single << " of " << races << " races lift one winner";
}
