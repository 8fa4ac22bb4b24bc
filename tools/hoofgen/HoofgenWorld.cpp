#include "HoofgenWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "HoofgenCalendar.h"
#include "HoofgenCareers.h"
#include "HoofgenRaceModel.h"

// The world of horses and people: abilities, careers, who runs and rides, pedigrees.

namespace Hoofgen {

namespace {

// The central horses of one class a race draws from: the lists of the race's birth years
// and their sum, taken once a race, as most of its draws are refused. A horse of the
// class, each as likely as any other: its birth year, its class list and its place in
// it; false when the class is empty.
struct TClassDraw
{
    std::array<std::vector<int>*, 16> Lists{};
    std::array<int, 16> Years{};
    int Count = 0;
    std::size_t Total = 0;

    bool Pick(TRandom& rnd, int& birthYear, std::vector<int>*& list, std::size_t& at) const
    {
        if (Total == 0) return false;
        std::size_t pick = static_cast<std::size_t>(rnd.Next() % Total);
        for (int k = 0; k < Count; ++k) {
            std::vector<int>& l = *Lists[static_cast<std::size_t>(k)];
            if (pick < l.size()) {
                birthYear = Years[static_cast<std::size_t>(k)];
                list = &l;
                at = pick;
                return true;
            }
            pick -= l.size();
        }
        return false;
    }
};

} // namespace

TWorld::TWorld(const QDate& base, const QDate& start, const QDate& simStart, const QDate& careerStart, const QDate& end)
    : FBase(base), FStart(start), FSimStart(simStart), FCareerStart(careerStart), FBaseYear(base.year()),
      FFirstBirth(careerStart.year() - 9)
{
    {
        const int years = FBaseYear - FFirstBirth + 1;
        FCentral.resize(static_cast<std::size_t>(years) * CentralPool);
        FLocal.resize(static_cast<std::size_t>(years) * LocalPool);
        FBanei.resize(static_cast<std::size_t>(years) * BaneiPool);
    }
    // Licences: nobody rides before the first of April of the licence's year.
    for (bool local : {false, true}) {
        auto& out = local ? FNKLicence : FKSLicence;
        const int count = TCareerBook::PersonCount(local ? TCareerBook::NK : TCareerBook::KS);
        for (int i = 0; i < count; ++i)
            out.push_back(QDate(PersonKindOf(local, true, i, Mix(local ? 21 : 11, i)).IssueYear, 4, 1).toJulianDay());
    }
    // Local jockeys ride at their home course, the Banei jockeys at the Banei course.
    FCourseJockeys.assign(LocalCourseCount + 1, {});
    for (int i = 0; i < NKCount; ++i)
        FCourseJockeys[static_cast<std::size_t>(i % LocalCourseCount)].push_back(i);
    for (int i = 0; i < BaneiJockeys; ++i)
        FCourseJockeys[LocalCourseCount].push_back(NKCount + i);
    // The same jockeys by their skill, the best first, and the central ones last: the
    // trainers of the best horses ask the best of them.
    FJockeysBySkill = FCourseJockeys;
    FJockeysBySkill.emplace_back(KSCount);
    std::iota(FJockeysBySkill.back().begin(), FJockeysBySkill.back().end(), 0);
    for (std::size_t k = 0; k < FJockeysBySkill.size(); ++k) {
        const bool local = k + 1 < FJockeysBySkill.size();
        std::stable_sort(FJockeysBySkill[k].begin(), FJockeysBySkill[k].end(),
                         [local](int a, int b) { return JockeySkill(local, a) > JockeySkill(local, b); });
    }
    // Local horses race at their trainer's course.
    const int years = FBaseYear - FFirstBirth + 1;
    FLocalByCourse.assign(static_cast<std::size_t>(years * LocalCourseCount), {});
    for (int y = 0; y < years; ++y)
        for (int serial = 0; serial < LocalPool; ++serial) {
            const int trainer = TrainerOf(true, false, Mix(3, FFirstBirth + y, serial));
            FLocalByCourse[static_cast<std::size_t>(y * LocalCourseCount + trainer % LocalCourseCount)].push_back(
                serial);
        }
    // Central horses by birth year and class, their classes as of the careers' first day.
    FClassLists.assign(static_cast<std::size_t>(years * (ClassOpen + 2)), {});
    FLeaves.reserve(static_cast<std::size_t>(years) * CentralPool);
    for (int y = 0; y < years; ++y)
        for (int serial = 0; serial < CentralPool; ++serial) {
            const std::uint64_t seed = Mix(1, FFirstBirth + y, serial);
            const int cls = FirstClass(FFirstBirth + y, seed);
            THorseStats& hs = FCentral[static_cast<std::size_t>(y) * CentralPool + serial];
            hs.Class = static_cast<std::int8_t>(cls);
            hs.Ready = static_cast<std::int32_t>(ReadyDay(FFirstBirth + y, seed));
            hs.Leaves = static_cast<std::int32_t>(DeregistrationDay(FFirstBirth + y, seed));
            FLeaves.push_back(hs.Leaves);
            hs.Earned = static_cast<std::int32_t>(FirstEarnings(cls, seed));
            ClassList(FFirstBirth + y, cls).push_back(serial);
        }
    const int jockeys[2] = {TCareerBook::PersonCount(TCareerBook::KS), TCareerBook::PersonCount(TCareerBook::NK)};
    FJockeyCourse.assign(static_cast<std::size_t>(jockeys[0]), -1);
    FJockeyBusy.assign(static_cast<std::size_t>(std::max(jockeys[0], jockeys[1])), 0);
    // Runs abroad, chosen ahead so that the horses rest at home around them.
    for (QDate d = FCareerStart.addDays(-14); d <= end; d = d.addDays(1))
        if (TCalendar::IsOverseasDay(d))
            for (const TRunner& h : AbroadRunners(d)) {
                FAbroad[HorseId(h)].push_back(d.toJulianDay());
                FAbroadRuns[d.toJulianDay()].push_back(h);
                FAbroadJockeys[d.toJulianDay()].push_back(h.Jockey);
            }
}

// The day a central horse leaves central racing (retired, or moved to a local course):
// in the year of its third to ninth birthday.
std::int64_t TWorld::DeregistrationDay(int birthYear, std::uint64_t seed)
{
    static const int lastAge[10] = {3, 3, 4, 4, 5, 5, 6, 7, 8, 9};
    const QDate d(birthYear + lastAge[seed / 41 % 10], 1 + static_cast<int>(seed / 43 % 12),
                  1 + static_cast<int>(seed / 47 % 28));
    return d.toJulianDay();
}

// Local horses race every two to four weeks (Banei two or three): a local horse is due in
// the weeks of its rotation, as the local runs are simulated from the feed's first weeks
// only.
bool TWorld::Due(std::uint64_t seed, std::int64_t week, bool banei)
{
    const std::uint32_t cycle = 2 + static_cast<std::uint32_t>(seed / 31 % (banei ? 2 : 3));
    // Every cycle divides 840, so the remainders are taken of numbers below it first:
    // the same week, at a fraction of the cost of dividing 64-bit numbers.
    const std::uint32_t phase = static_cast<std::uint32_t>(seed / 37 % 840) % cycle;
    return (static_cast<std::uint32_t>(week % 840 + 840) + phase) % cycle == 0;
}

// A central horse runs again once its rotation (four to eight weeks) has passed since its
// last run; one not drawn then stays due, as its trainer enters it again the next week,
// and one that never ran is due from the day it is ready. Its state comes from the
// careers' first day, so feeds of every length agree on it.
bool TWorld::Rested(std::uint64_t seed, const THorseStats& hs, std::int64_t week)
{
    return hs.RunWeek < 0 || week - hs.RunWeek >= 4 + static_cast<std::int64_t>(seed / 31 % 5);
}

// Whether the horse may run on the day: registered, not deregistered, due this week (or
// a local horse brought before it is due) and not run yet in it, and at home two weeks
// away from a run abroad.
bool TWorld::MayRun(const TRunner& h, std::int64_t day, THorseStats& hs, bool beforeDue) const
{
    const std::int64_t week = WeekOf(day);
    // A local horse's own rotation first: it rules out most horses without reading their stats.
    if (h.Local && !beforeDue && !Due(h.Seed, week, h.Banei)) return false;
    if (hs.RunWeek == week || day - hs.LastRun < 13 || (!h.Local && !Rested(h.Seed, hs, week))) return false;
    if (h.Local ? day < RegistrationDay(h.BirthYear) : day < hs.Ready || day >= hs.Leaves) return false;
    return h.Local || !AbroadNear(h, day);
}

// Whether a central horse stays away from home racing on the day for a run abroad: from a
// week before its last run at home (eight days before) to a week after.
bool TWorld::AbroadNear(const TRunner& h, std::int64_t day) const
{
    if (FAbroad.empty()) return false;
    auto it = FAbroad.find(HorseId(h));
    if (it != FAbroad.end())
        for (std::int64_t abroad : it->second)
            if (day >= abroad - 8 - 6 && day <= abroad + 7) return true;
    return false;
}

// The class of a horse on the careers' first day: unraced when registered shortly before,
// otherwise climbed by its ability over the time it has raced.
int TWorld::FirstClass(int birthYear, std::uint64_t seed) const
{
    const std::int64_t weeks = (FCareerStart.toJulianDay() - ReadyDay(birthYear, seed)) / 7;
    if (weeks < 10) return ClassUnraced;
    const double q = (Ability(seed) - 40) / 60;
    const double climbed = q * q * 3.5 * static_cast<double>(weeks) / 52 + static_cast<double>(seed / 53 % 100) / 100;
    return std::min(ClassOpen, static_cast<int>(climbed));
}

// The prize money a horse has won by the careers' first day: about what the wins of its
// class and a few places pay (units of 100 yen).
std::int64_t TWorld::FirstEarnings(int cls, std::uint64_t seed)
{
    static const std::int64_t byClass[ClassOpen + 2] = {0, 10000, 80000, 200000, 380000, 650000};
    return byClass[cls + 1] * (70 + static_cast<std::int64_t>(seed / 61 % 80)) / 100;
}

// After a central race: its starters have raced, its winners climb to the class above the
// race's. Races still to be run count as the feed of a later day will show them (the
// same incidents), so that feeds of different days draw the same fields.
void TWorld::Careers(const TRaceInfo& r, std::uint64_t seed, const std::array<TRunner, 18>& run, int n,
                     const std::array<int, 18>& order)
{
    if (!r.Central) return;
    TRaceInfo race = r;
    std::array<TRunner, 18> result = run;
    race.Finished = true;
    TRaceModel::Incidents(race, seed, result, n, order);
    if (race.Cancelled) return;
    const int promoted = std::min(ClassOpen, std::max(r.Class, ClassMaiden) + 1);
    for (int i = 0; i < n; ++i) {
        const TRunner& h = result[i];
        if (TRaceModel::NotStarted(h)) continue;
        THorseStats& hs = Listed(h);
        hs.Earned += static_cast<std::int32_t>(TCalendar::PlacePrize(race, h.Place));
        hs.LastOpen = r.Class == ClassOpen;
        int to = std::max<int>(hs.Class, ClassMaiden);
        if (h.Place == 1) to = std::max(to, promoted);
        if (to == hs.Class) continue;
        std::vector<int>& from = ClassList(h.BirthYear, hs.Class);
        from.erase(std::find(from.begin(), from.end(), h.Serial));
        ClassList(h.BirthYear, to).push_back(h.Serial);
        hs.Class = static_cast<std::int8_t>(to);
    }
}

int TWorld::DrawField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run)
{
    const std::int64_t day = r.Date.toJulianDay();
    const int year = r.Date.year();
    int n = 0;
    // A horse going abroad runs its last race at home eight days before, in the main race
    // of the first of the day's courses (from its own) that admits it, once it has earned:
    // the open races take none without.
    if (r.Central && r.RaceNo == 11) {
        auto it = FAbroadRuns.find(day + 8);
        if (it != FAbroadRuns.end())
            for (std::size_t k = 0; k < it->second.size(); ++k) {
                TRunner h = it->second[k];
                const int age = year - h.BirthYear;
                for (int step = 0; step < 3; ++step) {
                    const int course = TCalendar::CentralCourse(r.Date, static_cast<int>(k + step) % 3);
                    if (!TCalendar::MainRaceAdmits(r.Date, course, age, SexOf(h.Seed) == 2)) continue;
                    if (course == r.Course && Listed(h).Earned > 0) {
                        h.Jockey = 0;
                        Entered(h, day);
                        run[static_cast<std::size_t>(n++)] = h;
                    }
                    break;
                }
            }
    }
    if (r.Central && r.Class == ClassOpen) {
        n = DrawOpenField(r, rnd, wanted, run, n, false);
        return n < MinimumField ? DrawOpenField(r, rnd, wanted, run, n, true) : n;
    }
    // The local horses of the course's circuit.
    const std::vector<int> circuit = r.Central || r.Banei ? std::vector<int>{} : TCalendar::LocalCircuit(r.Course);
    // A central race's class and, for the 1勝クラス, the maidens.
    std::array<TClassDraw, 2> classes;
    if (r.Central)
        for (int k = 0; k < (r.Class == 1 ? 2 : 1); ++k) {
            TClassDraw& c = classes[static_cast<std::size_t>(k)];
            for (int age = r.MinAge; age <= r.DrawMaxAge && c.Count < static_cast<int>(c.Lists.size()); ++age) {
                if (year - age < FFirstBirth) continue;
                c.Years[static_cast<std::size_t>(c.Count)] = year - age;
                c.Lists[static_cast<std::size_t>(c.Count++)] = &ClassList(year - age, r.Class - k);
                c.Total += ClassList(year - age, r.Class - k).size();
            }
        }
    // One runner for all attempts: each sets what it reads, and the rest stays as new.
    TRunner h;
    for (int attempt = 0; attempt < wanted * 60 && n < wanted; ++attempt) {
        if (r.Central) {
            // A horse of its class, all horses of the race's ages alike; now and then a
            // maiden tries the 1勝クラス.
            TClassDraw& c = classes[r.Class == 1 && rnd.Below(4) == 0 ? 1 : 0];
            std::vector<int>* list = nullptr;
            std::size_t at = 0;
            if (!c.Pick(rnd, h.BirthYear, list, at)) break;
            h.Serial = (*list)[at];
            // A horse that has left central racing leaves its class for good.
            if (day >= FLeaves[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * CentralPool +
                               static_cast<std::size_t>(h.Serial)]) {
                (*list)[at] = list->back();
                list->pop_back();
                --c.Total;
                continue;
            }
        } else if (r.Banei) {
            h.BirthYear = year - rnd.Range(r.MinAge, r.DrawMaxAge);
            if (h.BirthYear < FFirstBirth) continue;
            h.Serial = BaneiSerial0 + rnd.Below(BaneiPool);
        } else {
            h.BirthYear = year - rnd.Range(r.MinAge, r.DrawMaxAge);
            if (h.BirthYear < FFirstBirth) continue;
            const int home = circuit.size() > 1
                                 ? circuit[static_cast<std::size_t>(rnd.Below(static_cast<int>(circuit.size())))]
                                 : r.Course;
            const auto& list = LocalByCourse(h.BirthYear, home);
            if (list.empty()) continue;
            h.Serial = list[static_cast<std::size_t>(rnd.Below(static_cast<int>(list.size())))];
        }
        h.Local = !r.Central;
        h.Banei = r.Banei;
        h.Seed = Mix(h.Local ? 3 : 1, h.BirthYear, h.Serial);
        if (r.Fillies && SexOf(h.Seed) != 2) continue;
        THorseStats& hs = Listed(h);
        if (!MayRun(h, day, hs)) continue;
        // A central horse mostly runs where its own jockey rides that weekend; a field
        // the horses of the jockeys here leave short takes any horse that is due (the
        // last third of the draws), as a trainer books another jockey.
        if (r.Central && attempt < wanted * 40 && Mix(h.Seed, static_cast<std::uint64_t>(WeekOf(day)), 7) % 4 != 0 &&
            FJockeyCourse[OwnJockey(r, h)] != r.Course)
            continue;
        Entered(h, day);
        run[static_cast<std::size_t>(n++)] = h;
    }
    if (n < MinimumField && !r.Banei) n = FillField(r, rnd, wanted, run, n);
    return n;
}

// A race the draws leave short of a field is filled as its trainers fill it: every horse
// of its class and ages that may run today is asked, whoever rides here, then the
// horses of the class below, which may try a class above their own: the maidens a
// 1勝クラス and the unraced a maiden race fill up, the others only as many as make up
// the smallest field (a newcomers' race takes none but newcomers). So a central field that holds the class below, beyond the
// maidens of a 1勝クラス and the unraced of a maiden race, holds no more than that. A local race asks the
// horses of its circuit that are due, then those of its region its trainers bring
// before their rotation comes round, two weeks after their last run. Each list is read
// from a point drawn, so no horse is always first.
int TWorld::FillField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run, int n)
{
    const std::int64_t day = r.Date.toJulianDay();
    const int passes = r.Central && r.Class == ClassUnraced ? 1 : 2;
    for (int pass = 0; pass < passes && n < wanted; ++pass) {
        const bool usual = r.Class == 1 || r.Class == ClassMaiden;
        const int upTo = r.Central && pass == 1 && !usual ? std::min(wanted, MinimumField) : wanted;
        const std::vector<int> homes = r.Central   ? std::vector<int>{0}
                                       : pass == 0 ? TCalendar::LocalCircuit(r.Course)
                                                   : TCalendar::LocalRegion(r.Course);
        for (int age = r.MinAge; age <= r.DrawMaxAge && n < upTo; ++age) {
            const int birthYear = r.Date.year() - age;
            if (birthYear < FFirstBirth) continue;
            for (int home : homes) {
                const std::vector<int>& list =
                    r.Central ? ClassList(birthYear, r.Class - pass) : LocalByCourse(birthYear, home);
                const std::size_t size = list.size();
                const std::size_t from = size > 0 ? static_cast<std::size_t>(rnd.Next() % size) : 0;
                for (std::size_t k = 0; k < size && n < upTo; ++k) {
                    TRunner h;
                    h.Local = !r.Central;
                    h.BirthYear = birthYear;
                    h.Serial = list[(from + k) % size];
                    h.Seed = Mix(h.Local ? 3 : 1, birthYear, h.Serial);
                    if (r.Fillies && SexOf(h.Seed) != 2) continue;
                    THorseStats& hs = Listed(h);
                    if ((r.Central && day >= hs.Leaves) || !MayRun(h, day, hs, h.Local && pass == 1)) continue;
                    Entered(h, day);
                    run[static_cast<std::size_t>(n++)] = h;
                }
            }
        }
    }
    return n;
}

// The open races take their fields by earnings, as the sport enters them: of the horses
// of the race's ages and sex that are ready, rested and due, the richest first, each
// entering two times in three; a G1 (and a young horses' graded race) takes them whenever
// they are three weeks from their last run. The young horses' open races are for their
// winners, the older horses' for the open class and the 3勝クラス (the three-year-olds'
// 2勝クラス too), whose earnings rank them after the open horses; an older horses' G1
// takes of these only the ones that come from an open race (the three-year-olds from
// their classics). A race these leave short of a field is filled: every horse that may
// run enters, aimed at it like a G1, and the class below the usual ones too when it
// has earned.
int TWorld::DrawOpenField(const TRaceInfo& r, TRandom& rnd, int wanted, std::array<TRunner, 18>& run, int n,
                          bool filling)
{
    const std::int64_t day = r.Date.toJulianDay();
    const bool g1 = r.Grade == 'A', young = r.MinAge == r.MaxAge;
    // The young horses' graded races are their trials: they are aimed at like a G1.
    const bool aimed = g1 || (young && r.Grade != ' ') || filling;
    auto& pool = FEntryScratch;
    pool.clear();
    for (int age = r.MinAge; age <= r.DrawMaxAge; ++age) {
        const int birthYear = r.Date.year() - age;
        if (birthYear < FFirstBirth) continue;
        const int lowest = (young ? 1 : age == 3 ? 2 : 3) - (filling ? 1 : 0);
        for (int cls = lowest; cls <= ClassOpen; ++cls) {
            // Horses that have left central racing leave their class for good.
            std::vector<int>& list = ClassList(birthYear, cls);
            std::erase_if(list, [&](int serial) {
                return day >= FCentral[static_cast<std::size_t>(birthYear - FFirstBirth) * CentralPool + serial].Leaves;
            });
            for (int serial : list) {
                const THorseStats& hs =
                    FCentral[static_cast<std::size_t>(birthYear - FFirstBirth) * CentralPool + serial];
                if (day < hs.Ready || hs.RunWeek == WeekOf(day) || day - hs.LastRun < (aimed ? 20 : 13)) continue;
                TRunner h;
                h.BirthYear = birthYear;
                h.Serial = serial;
                h.Seed = Mix(1, birthYear, serial);
                if ((r.Fillies && SexOf(h.Seed) != 2) || (r.Entire && SexOf(h.Seed) == 3)) continue;
                if (g1 && !young && cls < ClassOpen && !hs.LastOpen) continue;
                if (!aimed && !Rested(h.Seed, hs, WeekOf(day))) continue;
                if (AbroadNear(h, day) || (filling && hs.Earned <= 0)) continue;
                pool.push_back({hs.Earned, HorseId(h)});
            }
        }
    }
    // The richest first. The entries reach a few places past the field's size, so the
    // pool is ordered that far, and further only when they reach beyond.
    const auto richer = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::size_t ordered = std::min(pool.size(), static_cast<std::size_t>(4 * wanted));
    std::nth_element(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(ordered), pool.end(), richer);
    std::sort(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(ordered), richer);
    for (std::size_t k = 0; k < pool.size() && n < wanted; ++k) {
        if (k == ordered) {
            std::sort(pool.begin() + static_cast<std::ptrdiff_t>(k), pool.end(), richer);
            ordered = pool.size();
        }
        const std::int64_t id = pool[k].second;
        if (!filling && rnd.Below(g1 ? 8 : 3) == 0) continue;
        TRunner h;
        h.BirthYear = static_cast<int>(id / 100000);
        h.Serial = static_cast<int>(id % 100000);
        h.Seed = Mix(1, h.BirthYear, h.Serial);
        Entered(h, day);
        run[static_cast<std::size_t>(n++)] = h;
    }
    return n;
}

// A drawn horse has run this week, on this day.
void TWorld::Entered(const TRunner& h, std::int64_t day)
{
    THorseStats& hs = Listed(h);
    hs.RunWeek = static_cast<std::int32_t>(WeekOf(day));
    hs.LastRun = static_cast<std::int32_t>(day);
}

// The central jockeys ride at one course through a meeting of two months (the course
// drawn for them), from their licence on; those riding abroad that day ride nowhere
// at home.
void TWorld::AssignCentralJockeys(const QDate& d)
{
    const std::int64_t day = d.toJulianDay();
    const auto abroad = FAbroadJockeys.find(day);
    for (int j = 0; j < static_cast<int>(FJockeyCourse.size()); ++j) {
        int course = -1;
        if (j < KSCount && day >= FKSLicence[static_cast<std::size_t>(j)])
            course = TCalendar::CentralCourse(
                d, static_cast<int>(Mix(static_cast<std::uint64_t>(d.year() * 6 + (d.month() - 1) / 2), j, 61) % 3));
        if (abroad != FAbroadJockeys.end() &&
            std::find(abroad->second.begin(), abroad->second.end(), j) != abroad->second.end())
            course = -1;
        FJockeyCourse[static_cast<std::size_t>(j)] = course;
    }
}

// The jockeys who may ride at the race's course today.
void TWorld::CourseJockeys(const TRaceInfo& r, std::vector<int>& out) const
{
    out.clear();
    const std::int64_t day = r.Date.toJulianDay();
    if (r.Central) {
        for (int j = 0; j < KSCount; ++j)
            if (FJockeyCourse[static_cast<std::size_t>(j)] == r.Course) out.push_back(j);
        return;
    }
    for (int j : FCourseJockeys[static_cast<std::size_t>(r.Banei ? LocalCourseCount : LocalCourseIndex(r.Course))])
        if (day >= FNKLicence[static_cast<std::size_t>(j)]) out.push_back(j);
}

// The jockey a horse's trainer gives it when he can: the better the horse, the more
// likely one of the best.
std::size_t TWorld::OwnJockey(const TRaceInfo& r, const TRunner& h) const
{
    const auto& ranked = FJockeysBySkill[static_cast<std::size_t>(r.Central ? LocalCourseCount + 1
                                                                  : r.Banei ? LocalCourseCount
                                                                            : LocalCourseIndex(r.Course))];
    const double u = static_cast<double>(Mix(h.Seed, 5) >> 11) / 9007199254740992.0;
    const double quality = std::clamp((Ability(h.Seed) - 40) / 60, 0.0, 1.0);
    const std::size_t rank =
        static_cast<std::size_t>(static_cast<double>(ranked.size()) * std::pow(u, 1 + 3 * quality));
    return static_cast<std::size_t>(ranked[std::min(rank, ranked.size() - 1)]);
}

// The horse's own jockey when he rides here today (one of `list`) and is free in this
// race, otherwise the jockey it has at this course (another free one when he is taken).
int TWorld::JockeyFor(const TRaceInfo& r, const TRunner& h, const std::vector<int>& list)
{
    if (list.empty()) return 0;
    const int own = static_cast<int>(OwnJockey(r, h));
    const bool here = std::find(list.begin(), list.end(), own) != list.end();
    int pick = own;
    if (!here || FJockeyBusy[static_cast<std::size_t>(own)]) {
        const std::size_t from =
            static_cast<std::size_t>(Mix(h.Seed, static_cast<std::uint64_t>(r.Course)) % list.size());
        pick = -1;
        for (std::size_t k = 0; k < list.size() && pick < 0; ++k) {
            const int j = list[(from + k) % list.size()];
            if (!FJockeyBusy[static_cast<std::size_t>(j)]) pick = j;
        }
        if (pick < 0) pick = list[from];
    }
    FJockeyBusy[static_cast<std::size_t>(pick)] = 1;
    return pick;
}

// One or two of the best central horses of four or five, registered well past the day, and
// their jockeys.
std::vector<TRunner> TWorld::AbroadRunners(const QDate& d) const
{
    const std::uint64_t jd = static_cast<std::uint64_t>(d.toJulianDay());
    const std::size_t wanted = 1 + jd % 2;
    std::vector<TRunner> out;
    for (int j = 0; j < 5000 && out.size() < wanted; ++j) {
        TRunner h;
        h.BirthYear = d.year() - 4 - static_cast<int>(Mix(jd, j, 1) % 2);
        h.Serial = static_cast<int>(Mix(jd, j, 2) % CentralPool);
        h.Seed = Mix(1, h.BirthYear, h.Serial);
        if (Ability(h.Seed) < 94 || DeregistrationDay(h.BirthYear, h.Seed) < d.toJulianDay() + 60) continue;
        if (!out.empty() && HorseId(out[0]) == HorseId(h)) continue;
        h.Jockey = static_cast<int>(Mix(jd, out.size(), 77) % KSCount);
        if (!out.empty() && out[0].Jockey == h.Jockey) h.Jockey = (h.Jockey + 1) % KSCount;
        if (d.toJulianDay() < FKSLicence[static_cast<std::size_t>(h.Jockey)]) continue;
        out.push_back(h);
    }
    return out;
}

// A horse's stable, drawn apart from what its ability is drawn from, so that no stable
// takes only the best horses. The leading stables (the first tenth) take a third of the
// good ones first. A leading central stable takes none of the weaker horses: its horses
// climb the classes and meet their equals. A local race is drawn from all the horses of
// its course, whatever their ability, so a leading local stable also takes its share of
// the weaker ones; of good horses only, it would win a third of its races.
int TWorld::TrainerOf(bool local, bool banei, std::uint64_t horseSeed)
{
    const std::uint64_t pick = Mix(horseSeed, 41);
    if (banei) return NCCount + static_cast<int>(pick % BaneiTrainers);
    const int count = local ? NCCount : CHCount, leading = count / 10;
    const bool good = Ability(horseSeed) >= 82;
    if (good && pick % 3 == 0) return static_cast<int>(pick / 3 % static_cast<std::uint64_t>(leading));
    const int any = static_cast<int>(pick / 3 % static_cast<std::uint64_t>(count));
    if (any >= leading || good || local) return any;
    return leading +
           static_cast<int>(pick / 3 / static_cast<std::uint64_t>(count) % static_cast<std::uint64_t>(count - leading));
}

TWorld::TPersonKind TWorld::PersonKindOf(bool local, bool jockey, int i, std::uint64_t seed) const
{
    TPersonKind k;
    const int active = jockey ? (local ? NKCount : KSCount) : (local ? NCCount : CHCount);
    const int banei = local ? (jockey ? BaneiJockeys : BaneiTrainers) : 0;
    k.Banei = i >= active && i < active + banei;
    k.Withdrawn = i >= active + banei;
    k.Apprentice = jockey && i < active ? ApprenticeOf(local, i) : 0;
    k.IssueYear = k.Apprentice ? FBaseYear - (3 - k.Apprentice) : 1990 + static_cast<int>(seed % 25);
    // Jockeys ride from their licence on, but a trainer keeps his horses from the
    // feed's first day: he holds his licence before it.
    if (!jockey) k.IssueYear = std::min(k.IssueYear, FStart.year() - 1);
    if (k.Withdrawn) {
        k.WithdrawalYear = FStart.year() - 1 - (i - active - banei) % 3;
        k.IssueYear = std::min(k.IssueYear, k.WithdrawalYear - 3);
    }
    return k;
}

// The racecourse a person works at, as a slot of the statistics by course.
int TWorld::HomeSlot(bool local, const TPersonKind& k, int i)
{
    if (k.Banei) return LocalCourseSlot(BaneiCourse);
    if (local) return LocalCourseSlot(LocalCourses[i % std::size(LocalCourses)]);
    return i % 10;
}

std::string TWorld::Region(bool local, const TPersonKind& k, int i) const
{
    if (!local) return "";
    return TrainerRegion(k.Banei, i);
}

// The region of a local jockey or trainer (and of the horses a trainer keeps).
std::string TWorld::TrainerRegion(bool banei, int i)
{
    return banei ? Names::Sjis("ばんえい") : Names::CourseName(LocalCourses[i % std::size(LocalCourses)]);
}

// Central horses whose registration was deleted by the feed's day.
bool TWorld::Retired(int birthYear, int serial) const
{
    return DeregistrationDay(birthYear, Mix(1, birthYear, serial)) <= FBase.toJulianDay();
}

int TWorld::PoolSize(int layer, bool stallion, bool banei)
{
    return banei ? (stallion ? BaneiStallions[layer] : BaneiMares[layer])
                 : (stallion ? Stallions[layer] : Mares[layer]);
}

int TWorld::BreedingBirth(int layer, int index) const
{
    return FBaseYear - BreedTop(layer) - index % BaneiBreed0 % BreedSpan(layer);
}

// A parent in the given generation for a foal born in the given year: born 3 (a sire 5)
// to 25 years before it, drawn from the seed, of the foal's pool.
std::string TWorld::Parent(int layer, bool stallion, int foalBirth, std::uint64_t seed, bool banei) const
{
    const int span = BreedSpan(layer), top = FBaseYear - BreedTop(layer);
    // A sire stands at stud from its fourth year, so its first foals come a year later.
    const int youngest = stallion ? 5 : 3;
    const int lo = std::clamp(top - foalBirth + youngest, 0, span - 1);
    const int hi = std::clamp(top - foalBirth + 25, 0, span - 1);
    const int residue = lo + static_cast<int>(seed % static_cast<std::uint64_t>(hi - lo + 1));
    const int blocks = PoolSize(layer, stallion, banei) / span;
    return Breeding(layer, stallion,
                    (banei ? BaneiBreed0 : 0) +
                        static_cast<int>(seed / 1009 % static_cast<std::uint64_t>(blocks)) * span + residue);
}

// The dam of the k-th foal of a birth year (of one pool or generation): a mare of the
// generation above, born 3 to 25 years before it, and no other foal's of that year,
// so that a mare has one foal a year.
std::string TWorld::Dam(int layer, int foalBirth, long long k, bool banei) const
{
    const int span = BreedSpan(layer), top = FBaseYear - BreedTop(layer);
    const int lo = std::clamp(top - foalBirth + 3, 0, span - 1), hi = std::clamp(top - foalBirth + 25, 0, span - 1);
    const int residues = hi - lo + 1;
    const long long eligible = static_cast<long long>(residues) * (PoolSize(layer, false, banei) / span);
    long long step = 7919;
    while (std::gcd(step, eligible) != 1)
        ++step;
    const long long t = (k * step + static_cast<long long>(foalBirth) * 31) % eligible;
    return Breeding(layer, false,
                    (banei ? BaneiBreed0 : 0) + static_cast<int>(t / residues) * span + lo +
                        static_cast<int>(t % residues));
}

// A breeding horse's place among the breeding horses of its generation and birth year.
long long TWorld::FoalIndex(int layer, bool stallion, int index)
{
    const int span = BreedSpan(layer), own = index % BaneiBreed0 / span;
    const bool banei = IsBaneiBreeding(index);
    return stallion ? own : (PoolSize(layer, true, banei) + span - 1) / span + own;
}

// Sire and dam of a breeding horse; none above the oldest generation.
bool TWorld::Parents(const std::string& b, std::string& sire, std::string& dam) const
{
    int layer = LayerOf(b);
    if (layer >= 4) return false;
    std::uint64_t s = Mix(layer, IsStallion(b) ? 1 : 2, IndexOf(b));
    const int birth = BreedingBirth(layer, IndexOf(b));
    const bool banei = IsBaneiBreeding(IndexOf(b));
    sire = Parent(layer + 1, true, birth, s, banei);
    dam = Dam(layer + 1, birth, FoalIndex(layer, IsStallion(b), IndexOf(b)), banei);
    return true;
}

// A racehorse's place among the foals of its birth year: the central horses, then the
// local ones; the Banei horses have mares of their own.
long long TWorld::HorseFoalIndex(bool local, int serial)
{
    if (serial >= BaneiSerial0) return serial - BaneiSerial0;
    return local ? CentralPool + serial : serial;
}

// The 14 ancestors of three generations: sire, dam, their parents, then the eight above.
void TWorld::Pedigree(std::uint64_t horseSeed, int birthYear, long long foalIndex, std::string anc[14],
                      bool banei) const
{
    anc[0] = Parent(0, true, birthYear, horseSeed, banei);
    anc[1] = Dam(0, birthYear, foalIndex, banei);
    // Every 23rd horse is bred close where a stallion allows: its sire's sire is its
    // dam's sire (2x2), so the fourteen ancestors above that stallion recur only
    // through it and the horse has crosses on both sides, derived ones and more than
    // a dozen.
    if (horseSeed % 23 == 0) {
        std::string ss, sd, ds, dd;
        Parents(anc[1], ds, dd);
        const int base = banei ? BaneiBreed0 : 0, stallions = PoolSize(0, true, banei);
        const int sire = IndexOf(anc[0]) - base;
        for (int step = 0; step < stallions; ++step) {
            const int m = base + (sire + step) % stallions;
            const int age = birthYear - BreedingBirth(0, m);
            if (age < 5 || age > 25) continue;
            Parents(Breeding(0, true, m), ss, sd);
            if (ds == ss) {
                anc[0] = Breeding(0, true, m);
                break;
            }
        }
    }
    for (int k = 0; k < 6; ++k)
        Parents(anc[k], anc[2 + 2 * k], anc[3 + 2 * k]);
}

// The number of a horse with a master record (central, or local every third time),
// born in the given year when the pools reach back that far.
std::string TWorld::RacedHorse(std::uint64_t seed, int birthYear) const
{
    const bool local = seed % 3 == 0;
    const auto& stats = local ? FLocal : FCentral;
    const int pool = local ? LocalPool : CentralPool;
    const int years = static_cast<int>(stats.size()) / pool;
    if (years == 0) return "";
    const int slotYear = birthYear - FFirstBirth;
    if (slotYear < 0 || slotYear >= years) return "";
    for (int step = 0; step < pool; ++step) {
        const int serial = static_cast<int>((seed / 7 + static_cast<std::uint64_t>(step)) % pool);
        if (stats[static_cast<std::size_t>(slotYear) * pool + serial].Listed)
            return Ketto(local, FFirstBirth + slotYear, serial);
    }
    return "";
}

THorseStats& TWorld::Listed(const TRunner& h)
{
    if (h.Banei)
        return FBanei[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * BaneiPool +
                      static_cast<std::size_t>(h.Serial - BaneiSerial0)];
    std::size_t slot = static_cast<std::size_t>(h.BirthYear - FFirstBirth) * (h.Local ? LocalPool : CentralPool) +
                       static_cast<std::size_t>(h.Serial);
    return h.Local ? FLocal[slot] : FCentral[slot];
}

// The weight and its change from the horse's last weighed run. A horse registered after
// the simulation began has never run before its first run seen; for an older horse whose
// last run lies before the simulation the change is taken from five weeks before.
void TWorld::Prepare(const TRaceInfo& r, std::array<TRunner, 18>& run, int n, bool careersOnly)
{
    ClearBusy();
    CourseJockeys(r, FJockeyScratch);
    const std::int64_t day = r.Date.toJulianDay();
    for (int i = 0; i < n; ++i) {
        TRunner& h = run[static_cast<std::size_t>(i)];
        h.Number = i + 1;
        h.Frame = TRaceModel::FrameOf(h.Number, n);
        h.Jockey = JockeyFor(r, h, FJockeyScratch);
        h.Trainer = TrainerOf(h.Local, r.Banei, h.Seed);
        h.Owner = static_cast<int>((h.Seed / 7) % (r.Central ? BNCount : NNCount));
        h.Breeder = static_cast<int>((h.Seed / 11) % (r.Central ? BRCount : NBCount));
        // What the race model reads of the horse and its jockey.
        h.Ability = Ability(h.Seed);
        h.Sex = SexOf(h.Seed);
        h.Skill = JockeySkill(h.Local, h.Jockey);
        if (careersOnly) continue;
        Weigh(h, day);
        h.Carried = TRaceModel::CarriedWeight(r, h);
    }
}

void TWorld::Weigh(TRunner& h, std::int64_t day)
{
    const THorseStats& hs = Listed(h);
    h.Weight = TRaceModel::BodyWeight(h, day);
    h.FirstRun = false;
    if (hs.LastWeighed >= 0)
        h.WeightDiff = h.Weight - hs.LastWeight;
    else if (RegistrationDay(h.BirthYear) >= FSimStart.toJulianDay())
        h.FirstRun = true, h.WeightDiff = 0;
    else
        h.WeightDiff = h.Weight - TRaceModel::BodyWeight(h, day - 35);
}

// A jockey's skill, 0 to 1: a few are much better than the rest; apprentices are still
// learning.
double TWorld::JockeySkill(bool local, int jockey)
{
    const double u =
        static_cast<double>(Mix(local ? 31 : 17, static_cast<std::uint64_t>(jockey), 53) >> 11) / 9007199254740992.0;
    return u * u * u * (ApprenticeOf(local, jockey) != 0 ? 0.4 : 1.0);
}

// The local horses start the simulated years afresh, whatever the careers' earlier years
// left them: what the feed shows of them (fields, weights) follows from those years
// alone, so that feeds of different lengths agree on the days they share.
void TWorld::FreshLocals()
{
    std::fill(FLocal.begin(), FLocal.end(), THorseStats{});
    std::fill(FBanei.begin(), FBanei.end(), THorseStats{});
}

int TWorld::NotEntered(const TRunner& h, const QDate& d)
{
    int serial = (h.Serial + 1) % CentralPool;
    while (DeregistrationDay(h.BirthYear, Mix(1, h.BirthYear, serial)) <= d.toJulianDay())
        serial = (serial + 1) % CentralPool;
    FCentral[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * CentralPool + serial].Listed = true;
    return serial;
}

} // namespace Hoofgen
