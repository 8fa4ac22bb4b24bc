/*
 * Judges the races of a feed against the customs and rules of Japanese racing and hands
 * disagreements to Report. Race takes one race at a time and passes it on to Runner, RaceType,
 * RaceRules, Bracket and others, while DayNames, Cards and CourseDays compare the races of one
 * date. On the way Race, RaceRules and CentralProgramme add to shared tallies: FTrainerYears,
 * FG1Races, FYoungFields, FSeasons and FNamedRaces. Seasons, GradedNames, G1Fields, YoungFields
 * and TrainerRates judge those tallies, so they need to run after the last race has gone through
 * Race.
 */
#include "FeedCheckCommon.h"

#include <algorithm>
#include <array>
#include <chrono>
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

// Every named race of a day at home has a name of its own; a race abroad is run once a
// year, in its own months.
void TReferenceCheck::DayNames(const std::string& date, const std::map<std::string, TRace>& races)
{
    // Holds pointers into races, so it must not outlive the map passed in. It starts empty at each
    // call: names at home are compared within one date only.
    std::map<std::string, const TRace*> named;
    for (const auto& [key, race] : races) {
        if (race.Ra.empty()) continue;
        const std::string name = Text(race.Ra, RecRA::Hondai);
        if (name.empty()) continue;
        if (Abroad(race)) {
            // FAbroadRaces lasts across calls and is keyed by name and year, so "20240601" files
            // the name under 2024. emplace keeps the first date met, which a second running in the
            // same year is then reported against.
            const auto [it, added] = FAbroadRaces.emplace(name + date.substr(0, 4), date);
            if (!added)
                Report(rAbroadRace, race.RaAt,
                       "the race abroad " + name + " is run on " + it->second + " and on " + date);
            int first = 0, last = 0;
            const int month = Digits(date, 4, 2);
            if (AbroadMonths(name, first, last) && (month < first || month > last))
                Report(rAbroadRace, race.RaAt, "the race abroad " + name + " is run in month " + std::to_string(month));
            // Leaves before the home names are filled, so a race abroad may share its name with
            // one at home on the same day.
            continue;
        }
        const auto [it, added] = named.emplace(name, &race);
        if (!added)
            Report(rDayNames, race.RaAt,
                   name + " is the name of " + RaceName(it->second->Ra) + " and " + RaceName(race.Ra) + " on " + date);
    }
}

// A course-day's card at home runs from 1R to its last race without a gap, by the
// records of every kind that carry a race number (a race, its runners, payouts, odds).
void TReferenceCheck::Cards(const std::string& date, const std::map<std::string, TRace>& races)
{
    std::map<std::string, std::set<int>> cards;
    std::map<std::string, TRecRef> at; // a record of each card
    for (const auto& [key, race] : races) {
        // In a key such as "2024060105010811" the course is "05" at 8 and the race number 11 at
        // 14. A course that is not two digits has no card to judge here.
        if (Abroad(race) || !IsDigit(key[8]) || !IsDigit(key[9])) continue;
        cards[key.substr(8, 2)].insert(Digits(key, 14, 2));
        TRecRef& ref = at[key.substr(8, 2)];
        // A negative File marks a reference not set yet. The best record at hand is taken: the
        // race, else its first runner, else its payouts.
        if (ref.File < 0) ref = !race.Ra.empty() ? race.RaAt : !race.SeAt.empty() ? race.SeAt[0] : race.HrAt;
    }
    for (const auto& [course, numbers] : cards) {
        const std::vector<int> gaps = CardGaps(numbers);
        if (gaps.empty()) continue;
        std::vector<std::string> missing;
        for (int no : gaps)
            missing.push_back(std::to_string(no) + "R");
        // Both maps are filled in the same pass under the same course key, so at[course] finds an
        // entry here and does not create one.
        Report(rCardGaps, at[course],
               CourseName(course) + " on " + date + " runs to " + std::to_string(*numbers.rbegin()) + "R without " +
                   Joined(missing));
    }
}

// The races of each course of a day: start times in race order, graded races.
void TReferenceCheck::CourseDays(const std::string& date,
                                 const std::map<std::string, std::vector<const TRace*>>& courseDays)
{
    // Gathered over the courses of the day and judged after the loop, because a second G1 usually
    // stands at another course.
    std::vector<const TRace*> g1;
    for (const auto& [course, list] : courseDays) {
        // The list is const, so a copy is sorted. The start times, the going and the choice of the
        // last graded race below all rely on race order.
        std::vector<const TRace*> races = list;
        std::sort(races.begin(), races.end(), [](const TRace* a, const TRace* b) {
            return Digits(a->Ra, RecRA::RaceNum) < Digits(b->Ra, RecRA::RaceNum);
        });
        const TRace* before = nullptr;
        for (const TRace* r : races) {
            // A race without a start time is passed over and does not become the one before. With
            // 2R at 1010, 3R blank and 4R at 1005, 4R is compared with 2R and reported.
            if (Digits(r->Ra, RecRA::HassoTime) <= 0) continue;
            // One fault a course-day: a late start moves the races after it.
            if (before && Digits(r->Ra, RecRA::HassoTime) <= Digits(before->Ra, RecRA::HassoTime)) {
                Report(rStartTimes, r->RaAt,
                       RaceName(r->Ra) + " on " + date + " starts at " + std::string(RecRA::HassoTime.Of(r->Ra)) +
                           ", " + RaceName(before->Ra) + " at " + std::string(RecRA::HassoTime.Of(before->Ra)));
                break;
            }
            before = r;
        }
        // Going needs the races in race order, hence the call after the sort and with the sorted
        // copy.
        if (!IsBaneiCourse(course)) Going(date, course, races);
        // Course codes 1 to 10 are the central ones. Stopping here keeps local graded races out of
        // both the one-a-day rule and the G1 list.
        if (Digits(course, 0, 2) > 10) continue;
        // Central graded races: one a course-day, flat and jump apart.
        for (bool jump : {false, true}) {
            std::vector<std::string> graded;
            const TRace* last = nullptr;
            for (const TRace* r : races)
                if (jump ? IsJumpGraded(r->Ra[RecRA::GradeCD.Offset]) : IsGraded(r->Ra[RecRA::GradeCD.Offset])) {
                    std::string grade;
                    GradeToText(RecRA::GradeCD.Of(r->Ra), course, grade);
                    graded.push_back(RaceName(r->Ra) + " (" + grade + ")");
                    // The races are sorted, so this ends as the highest-numbered graded race, the
                    // one the report points to.
                    last = r;
                }
            if (graded.size() > 1)
                Report(rGradedDay, last->RaAt,
                       std::to_string(graded.size()) + " graded races on " + date + ": " + Joined(graded));
        }
        // Only grade 'A' counts. A jump G1 has the grade 'F', so it may share a day with a flat
        // G1.
        for (const TRace* r : races)
            if (r->Ra[RecRA::GradeCD.Offset] == 'A') g1.push_back(r);
    }
    if (g1.size() > 1) {
        std::vector<std::string> names;
        for (const TRace* r : g1)
            names.push_back(RaceName(r->Ra));
        Report(rG1, g1.back()->RaAt, std::to_string(g1.size()) + " G1 races on " + date + ": " + Joined(names));
    }
}

// The going of each surface of a course-day, race by race: it is announced in the
// morning and revised as rain soaks the track or it dries, a step at a time; it
// turns wetter only in rain or snow, and a track is not waterlogged (不良) under the
// sun of the first race.
void TReferenceCheck::Going(const std::string& date, const std::string& course, const std::vector<const TRace*>& races)
{
    // Turf and dirt are followed apart, each with its own state, so a change on one surface says
    // nothing about the other.
    for (const std::size_t field : {RecRA::SibaBabaCD.Offset, RecRA::DirtBabaCD.Offset}) {
        const std::string where =
            CourseName(course) + (field == RecRA::SibaBabaCD.Offset ? " turf" : " dirt") + " on " + date + ": ";
        int last = 0, lastWeather = 0, changes = 0;
        const TRace* before = nullptr;
        for (const TRace* r : races) {
            const int going = Digits(r->Ra, field, 1), weather = Digits(r->Ra, RecRA::TenkoCD);
            // A race without a going of 1 to 4 for this surface is skipped and leaves the state
            // alone. The next race that has one is compared with the last that had one, however
            // many races lie between.
            if (going < 1 || going > 4) continue;
            std::string fault;
            // Built ahead of the tests for the messages below. On the first race there is nothing
            // before it, and the text goes unused.
            const std::string change = GoingName(last) + " at " + (before ? RaceName(before->Ra) : "") + ", " +
                                       GoingName(going) + " at " + RaceName(r->Ra);
            if (!before) {
                if (going == 4 && weather == 1) fault = "不良 under 晴 at " + RaceName(r->Ra) + ", the first race";
            } else if (going != last) {
                // The card is allowed one change. With goings 1, 1, 2, 2, 3 the step to 2 is the
                // first and may pass, while the step to 3 is the second and is reported whatever
                // the weather.
                if (++changes > 1)
                    fault = "the going changes a second time: " + change;
                else if (std::abs(going - last) > 1)
                    fault = "the going changes by more than a step: " + change;
                else if (going > last && !Wet(weather) && !Wet(lastWeather))
                    fault = "the going turns wetter without rain: " + change;
            }
            if (!fault.empty()) {
                Report(rGoing, r->RaAt, where + fault);
                // One report a surface and course-day: after a wrong value the later comparisons
                // would mostly repeat the same fault.
                break;
            }
            last = going;
            // Kept with the going because rain at either of the two races explains a wetter track:
            // it may have stopped by the time the later race is run.
            lastWeather = weather;
            before = r;
        }
    }
}

// A season of central racing runs every class and races for fillies; a few hundred
// races (a few weeks) hold both.
void TReferenceCheck::Seasons()
{
    for (const auto& [year, season] : FSeasons) {
        // Too few races prove nothing: a short feed may lack a class by chance. CentralProgramme
        // counts only flat races here, so jump races do not help a year over the line.
        if (season.Races < 200) continue;
        const std::string what = std::to_string(season.Races) + " central flat races of " + year + " hold no ";
        if (!season.ThirdClass) Report(rSeason, season.First, what + "3勝クラス race");
        if (!season.Fillies) Report(rSeason, season.First, what + "fillies-only race");
    }
}

// A graded race's name belongs to one race, run once a year under one grade within ten
// days of its date in the first year the feed holds it.
void TReferenceCheck::GradedNames()
{
    for (auto& [name, list] : FNamedRaces) {
        // Names that were neither graded nor listed ('L') in any running are left alone, since
        // ordinary race names recur freely. One such running is enough to have all the others
        // judged too.
        if (std::none_of(list.begin(), list.end(),
                         [](const TNamedRace& r) { return IsJushoGrade(r.Grade) || r.Grade == 'L'; }))
            continue;
        // Sorted by day so that list[0] is the first running, the yardstick for grade and date,
        // and list[k - 1] is the running just before.
        std::sort(list.begin(), list.end(), [](const TNamedRace& a, const TNamedRace& b) { return a.Day < b.Day; });
        const TNamedRace& first = list[0];
        const std::string firstDate = DateText(first.Day);
        const auto gradeText = [](char grade) {
            std::string text;
            // A blank grade is not looked up. Course "01" makes GradeToText read the code as a
            // central one, which fits because only central races reach FNamedRaces.
            if (grade != ' ') GradeToText(std::string_view(&grade, 1), "01", text);
            return text.empty() ? std::string("ungraded") : text;
        };
        for (std::size_t k = 1; k < list.size(); ++k) {
            const TNamedRace& r = list[k];
            const std::string date = DateText(r.Day), before = DateText(list[k - 1].Day);
            const int year = Digits(date, 0, 4);
            int apart = std::numeric_limits<int>::max();
            // The neighbouring years are tried as well, for a race near New Year. First run on 5
            // January 2022 and later on 29 December 2023, it is 358 days from 5 January 2023 but
            // only 7 from 5 January 2024, so apart is 7.
            for (int y = year - 1; y <= year + 1; ++y) {
                int same = DayNumber(std::to_string(y) + firstDate.substr(4));
                // A first date of 29 February does not exist in most years, so 28 February stands
                // in for it.
                if (same == NoDay) same = DayNumber(std::to_string(y) + "0228");
                apart = std::min(apart, std::abs(r.Day - same));
            }
            // The tests form a chain, so a running gets at most one report: the same year twice
            // comes first, then a changed grade, then a date more than 10 days off.
            if (date.compare(0, 4, before, 0, 4) == 0)
                Report(rGradedName, r.At, name + " is run on " + before + " and on " + date);
            else if (r.Grade != first.Grade)
                Report(rGradedName, r.At,
                       name + " is " + gradeText(r.Grade) + " on " + date + ", " + gradeText(first.Grade) + " on " +
                           firstDate);
            else if (apart > 10)
                Report(rGradedName, r.At, name + " is run on " + date + ", on " + firstDate + " in its first year");
        }
    }
}

// One G1 in ten may have fewer than 12 starters, judged over ten or more.
void TReferenceCheck::G1Fields()
{
    // Multiplying avoids fractions. Of 20 races, 2 small ones give 20 and pass, while 3 give 30
    // and are reported.
    if (FG1Races >= 10 && FG1Small * 10 > FG1Races)
        Report(rG1Fields, FG1SmallAt,
               std::to_string(FG1Small) + " of " + std::to_string(FG1Races) +
                   " central G1 races have fewer than 12 starters, this one among them");
}

// The sport fills its young horses' newcomer, maiden and 1勝クラス races (13 to 15 runners
// on average, few under 10): judged over 200 or more of them, and over 100 or more of
// an age and class.
void TReferenceCheck::YoungFields()
{
    std::int64_t races = 0, small = 0;
    TRecRef at;
    for (const auto& [kind, f] : FYoungFields) {
        races += f.Races;
        small += f.Small;
        // Takes the first small race found among the kinds, as an example for the overall report.
        // A kind without small races has no reference to give and is passed over.
        if (at.File < 0) at = f.SmallAt;
        // More than a quarter of one kind is too many: of 100 races, 25 small ones pass and 26 are
        // reported.
        if (f.Races >= 100 && f.Small * 4 > f.Races)
            Report(rYoungFields, f.SmallAt,
                   std::to_string(f.Small) + " of " + std::to_string(f.Races) + " central " + kind +
                       " races have fewer than 10 starters, this one among them");
    }
    // Over all kinds together the limit is tighter, one in eight: of 200 races, 25 small ones pass
    // and 26 give 208 and are reported. This can fire even when no single kind does.
    if (races >= 200 && small * 8 > races)
        Report(rYoungFields, at,
               std::to_string(small) + " of " + std::to_string(races) +
                   " central young horses' 新馬, 未勝利 and 1勝クラス races have fewer than 10 starters");
}

// The best trainers win 15 to 25 % of their runs in a year, the local leaders up to
// about 30 %.
void TReferenceCheck::TrainerRates()
{
    for (const auto& [key, rate] : FTrainerYears) {
        const auto [runs, wins] = rate;
        // The key is the year, then 'C' or 'L', then the trainer's code, as Race builds it. A
        // trainer with runs at both central and local courses is therefore judged separately for
        // each.
        const bool local = key[4] == 'L';
        // Exactly the limit passes: a central trainer with 27 wins in 100 runs is not reported,
        // one with 28 is. The report names no record because the rate belongs to a whole year.
        if (runs >= 100 && wins * 100 > runs * (local ? 32 : 27))
            Report(rTrainerRate, {},
                   "trainer " + std::string(local ? "NC " : "CH ") + key.substr(5) + " wins " + std::to_string(wins) +
                       " of " + std::to_string(runs) + (local ? " local" : " central") + " runs in " +
                       key.substr(0, 4));
    }
}

// Checks one race from whatever records the feed holds of it. Race, runner and payout records may
// each be missing, so each group of checks first asks for the record it reads. Most rules of the
// sport at home are skipped for a race abroad.
void TReferenceCheck::Race(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    const bool abroad = Abroad(race);
    const std::string& ra = race.Ra;
    const std::string course = race.Key.substr(8, 2);
    const bool banei = IsBaneiCourse(course);
    const int day = DayNumber(race.Key.substr(0, 8));
    // The methods called here read fixed positions deep in the record, so an absent or short one
    // must not reach them.
    if (ra.size() > 1000) {
        RaceType(race);
        if (!abroad) RaceRules(race);
        if (!abroad && Digits(course, 0, 2) >= 1 && Digits(course, 0, 2) <= 10) TwoYearOldWeights(race);
    }
    int notStarted = 0, winners = 0;
    std::set<int> refunded;
    std::map<std::string, std::vector<std::size_t>> jockeys; // jockey: his runners
    for (std::size_t i = 0; i < race.Se.size(); ++i) {
        const std::string& se = race.Se[i];
        Runner(race, i);
        const int code = Digits(se, RecSE::IJyoCD);
        // Codes 1 to 3 mark a runner that did not start. Its number is kept to be matched with the
        // refunds in the payout record below.
        if (code >= 1 && code <= 3) {
            ++notStarted;
            refunded.insert(Digits(se, RecSE::Umaban));
        }
        winners += Digits(se, RecSE::KakuteiJyuni) == 1 ? 1 : 0;
        const std::string jockey(RecSE::KisyuCode.Of(se));
        // A blank or zero jockey code names nobody. Without this test, runners with no jockey yet
        // would look like one rider on many horses.
        if (Digits(jockey, 0, 5) > 0) jockeys[jockey].push_back(i);
        if (abroad) continue;
        if (Ran(se) && Digits(se, RecSE::KakuteiJyuni) > 0) {
            const bool central = Digits(course, 0, 2) >= 1 && Digits(course, 0, 2) <= 10;
            // Bound by reference, so the two lines below change the stored totals. A trainer's
            // first run in a year creates the entry with both counts at zero.
            auto& [runs, wins] =
                FTrainerYears[race.Key.substr(0, 4) + (central ? "C" : "L") + std::string(RecSE::ChokyosiCode.Of(se))];
            ++runs;
            wins += Digits(se, RecSE::KakuteiJyuni) == 1 ? 1 : 0;
        }
        if (!ra.empty() && FilliesOnly(ra) && se[RecSE::SexCD.Offset] != '2')
            Report(rFillies, race.SeAt[i],
                   "runner " + se.substr(30, 10) + " of race " + race.Key + ": a horse of sex code " +
                       se[RecSE::SexCD.Offset] + " in a fillies-only race");
        // The second race symbol: 1 colts, 3 colts and geldings, 4 colts and fillies.
        const char sexes = ra.empty() ? '0' : ra[RecRA::KigoCD.Offset + 1], sex = se[RecSE::SexCD.Offset];
        // Sex code 1 is a colt, 2 a filly and 3 a gelding. A gelding under symbol 4 is reported,
        // as is a filly under 1 or 3. Without a race record the symbol is taken as '0', which bars
        // nobody.
        if ((sexes == '4' && sex == '3') || (sexes == '1' && sex != '1') || (sexes == '3' && sex == '2'))
            Report(rNoGeldings, race.SeAt[i],
                   "runner " + se.substr(30, 10) + " of race " + race.Key + ": a horse of sex code " + sex +
                       " in a race of race symbol " + std::string(RecRA::KigoCD.Of(ra)));
        Weights(race, i, banei);
        // Day 0 tells the callee that the key holds no real date.
        Apprentice(race, i, IsDate(race.Key.substr(0, 8)) ? day : 0);
        // A key without a real date is its own fault, not one of the people's licences.
        People(race, i, IsDate(race.Key.substr(0, 8)) ? day : 0);
    }
    for (const auto& [jockey, runners] : jockeys)
        if (runners.size() > 1) {
            std::vector<std::string> list;
            for (std::size_t k : runners)
                list.push_back(std::to_string(std::max(0, Digits(race.Se[k], RecSE::Umaban))));
            Report(rJockeyTwoHorses, race.SeAt[runners[1]],
                   what + "jockey " + jockey + " rides " + std::to_string(runners.size()) + " horses (" + Joined(list) +
                       ")");
        }
    if (!abroad) {
        const int limit = CourseFieldLimit(Digits(course, 0, 2));
        // Takes the larger of the runner records and the number entered, so an oversized field
        // shows even when only one of the two sources has it.
        const int field = std::max(static_cast<int>(race.Se.size()), ra.empty() ? 0 : Digits(ra, RecRA::TorokuTosu));
        if (field > limit)
            Report(rFieldLimit, ra.empty() ? race.SeAt[0] : race.RaAt,
                   what + std::to_string(field) + " runners at " + CourseName(course) + ", which takes " +
                       std::to_string(limit));
    }
    // The favourite is the runner of the lowest win odds, and so on down the field.
    std::vector<std::pair<int, int>> market; // odds, popularity
    // Runners without odds or without a popularity have no place in the market and would upset the
    // order.
    for (const std::string& se : race.Se)
        if (Digits(se, RecSE::Odds) > 0 && Digits(se, RecSE::Ninki) > 0)
            market.emplace_back(Digits(se, RecSE::Odds), Digits(se, RecSE::Ninki));
    std::sort(market.begin(), market.end());
    // Neighbours are enough: equal odds are sorted by popularity, so if any pair in the field is
    // out of order, some step to higher odds shows it. Odds 35, 35, 40 with popularity 2, 3, 1
    // fail at the last step. Equal odds may be ranked either way.
    for (std::size_t i = 1; i < market.size(); ++i)
        if (market[i].first > market[i - 1].first && market[i].second < market[i - 1].second) {
            Report(rPopularity, race.SeAt[0],
                   what + "a runner of win odds " + std::to_string(market[i].first) + " is more popular than one of " +
                       std::to_string(market[i - 1].first));
            break;
        }
    // These are characters, and letters sort above digits, so 'B' would pass the test against '3'
    // and is excluded by name.
    if (!ra.empty() && ra[2] != 'B' && ra[2] >= '3' && ra[2] != '9') {
        const int entered = Digits(ra, RecRA::TorokuTosu), starters = Digits(ra, RecRA::SyussoTosu);
        if (entered != static_cast<int>(race.Se.size()))
            Report(rStarters, race.RaAt,
                   what + std::to_string(entered) + " entered, " + std::to_string(race.Se.size()) + " runner records");
        // Measured from the number entered, not from the runner records: 16 entered with one that
        // did not start leaves 15 starters.
        if (starters != entered - notStarted)
            Report(rStarters, race.RaAt,
                   what + std::to_string(starters) + " starters, " + std::to_string(notStarted) + " of " +
                       std::to_string(entered) + " did not start");
    }
    Books(race);
    Bracket(race);
    if (!abroad) Favourite(race);
    // A race at home that has its results has its payouts: the fan reads both.
    if (race.Hr.empty() && winners > 0 && !abroad)
        Report(rRacePayouts, race.Ra.empty() ? race.SeAt[0] : race.RaAt,
               what + std::to_string(winners) + " winners and no payout record");
    // The rest compares the payout record with the runners, and an empty one cannot be read at
    // these offsets.
    if (race.Hr.empty()) return;
    std::set<int> flagged;
    // One flag a horse number, with number 1 at the start of the field, hence n - 1.
    for (int n = 1; n <= 28; ++n)
        if (race.Hr[RecHR::HenkanUma.Offset + static_cast<std::size_t>(n - 1)] == '1') flagged.insert(n);
    if (flagged != refunded)
        Report(rRefunds, race.HrAt, what + "the refunded horse numbers differ from the runners that did not start");
    if ((race.Hr[RecHR::FuseirituFlag.Offset] == '1') != !refunded.empty())
        Report(rRefunds, race.HrAt, what + "the refund flag of the win bets disagrees with the runners");
    int paid = 0;
    for (int i = 0; i < RecHR::Tansyo.Count; ++i)
        paid += Digits(race.Hr, RecHR::Tansyo.Kumi(i)) > 0 ? 1 : 0;
    // In a dead heat two runners hold place 1, and two win payouts must be filled in.
    if (paid != winners)
        Report(rWinners, race.HrAt,
               what + std::to_string(winners) + " winners, " + std::to_string(paid) + " win payouts");
    Payouts(race);
}

// 枠連 is not sold in a field of 8 or fewer; where it is sold, a race that paid its
// winners pays it too, unless the pool fell through.
void TReferenceCheck::Bracket(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    const std::string &o1 = race.Odds[1], &hr = race.Hr;
    // The field size comes from the race record, else from the odds record, else from a count of
    // the runners, so the rule can be checked with only part of the feed.
    const int field = !race.Ra.empty() ? Digits(race.Ra, RecRA::TorokuTosu)
                      : !o1.empty()    ? Digits(o1, 35, 2)
                                       : static_cast<int>(race.Se.size());
    if (field <= 0) return;
    const bool flag = o1.size() > 41 && o1[41] == '7';
    const bool priced = !ReadBook(o1, *BookOf(3)).empty();
    int paid = 0, winPaid = 0;
    // Testing hr inside the loop condition keeps an absent payout record from being read, and both
    // counts then stay at 0.
    for (int i = 0; !hr.empty() && i < RecHR::Wakuren.Count; ++i)
        paid += Digits(hr, RecHR::Wakuren.Pay(i)) > 0 ? 1 : 0;
    for (int i = 0; !hr.empty() && i < RecHR::Tansyo.Count; ++i)
        winPaid += Digits(hr, RecHR::Tansyo.Pay(i)) > 0 ? 1 : 0;
    const std::string size = " in a field of " + std::to_string(field);
    // Sale and payout come from different records, so each is reported on its own, at its own
    // record. Exactly 8 runners still counts as a small field.
    if (field <= 8) {
        if (flag || priced) Report(rBracket, race.OddsAt[1], what + "枠連 " + (flag ? "on sale" : "priced") + size);
        if (paid > 0) Report(rBracket, race.HrAt, what + "枠連 paid" + size);
    } else if (!o1.empty() && winPaid > 0) {
        // winPaid above 0 already means that hr is present, so it can be indexed here.
        const bool fellThrough = hr[RecHR::FuseirituFlag.Offset + 2] == '1';
        if (flag && paid == 0 && !fellThrough) Report(rBracket, race.HrAt, what + "枠連 on sale but not paid" + size);
        if (!flag && paid > 0) Report(rBracket, race.HrAt, what + "枠連 paid but not on sale" + size);
    }
}

// The race type, the classes and the times of a race agree with its runners: the ages
// the type is open to, a Banei race of no flat breed's type and run in minutes, a flat
// race at the speed of a racehorse.
void TReferenceCheck::RaceType(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    const std::string& ra = race.Ra;
    const bool banei = IsBaneiCourse(ra.substr(19, 2)), central = Digits(ra, 19, 2) <= 10;
    const int code = Digits(ra, RecRA::SyubetuCD);
    std::string type;
    RaceShubetsuToText(code, type);
    const std::string condition = Text(ra, RecRA::JyokenName);
    // The widest range. RaceTypeAges narrows it for a flat race, and the age test below relies on
    // it.
    int low = 0, high = 99;
    if (banei) {
        if (!type.empty()) Report(rBanei, race.RaAt, what + "a Banei race of race type " + type);
        if (condition.rfind("サラ", 0) == 0 || condition.rfind("アラ", 0) == 0)
            Report(rBanei, race.RaAt, what + "a Banei race of the class " + condition);
    } else if (!RaceTypeAges(code, low, high)) {
        Report(rRaceType, race.RaAt, what + "race type " + ra.substr(616, 2) + " is not in the code book");
    } else if (!central) {
        // A local class that names an age names the race type's.
        static const char* const ages[] = {"２歳", "３歳", "４歳"};
        for (int a = 0; a < 3; ++a) {
            const std::size_t at = condition.find(ages[a]);
            // "上" straight after the age means "and up", so "３歳上" names no single age and is
            // skipped. Plain "３歳" needs a type open to 3-year-olds alone, low and high both 3.
            if (at != std::string::npos && condition.compare(at + std::strlen(ages[a]), 3, "上") != 0 &&
                (low != a + 2 || high != a + 2))
                Report(rRaceType, race.RaAt, what + "the class " + condition + " in a race for " + type);
        }
    }
    const int distance = Digits(ra, RecRA::Kyori);
    // One report of each sort is enough for a race, because a wrong type or distance would
    // otherwise repeat for each runner.
    bool agesReported = false, timeReported = false;
    for (std::size_t i = 0; i < race.Se.size(); ++i) {
        const std::string& se = race.Se[i];
        const int age = Digits(se, RecSE::Barei);
        if (!banei && (age < low || age > high) && !agesReported) {
            Report(rRaceType, race.SeAt[i], what + "a " + std::to_string(age) + "-year-old in a race for " + type);
            agesReported = true;
        }
        // The central classes by age: the class of a runner's age is given.
        if (central && ra.compare(622, 12, "000000000000") != 0 &&
            ra.compare(622 + 3 * static_cast<std::size_t>(std::clamp(age, 2, 5) - 2), 3, "000") == 0 && !agesReported) {
            Report(rRaceType, race.SeAt[i], what + "no class for the " + std::to_string(age) + "-year-old runners");
            agesReported = true;
        }
        const int time = Tenths(se, RecSE::Time.Offset);
        if (time <= 0 || distance <= 0 || timeReported) continue;
        // The time is in tenths of a second, so this is metres a second: 1600 m in 94.0 s is 16000
        // / 940, about 17, within the 12 to 19 allowed on the flat.
        const double speed = distance * 10.0 / time;
        if (banei ? time < 600 || se.compare(390, 3, "000") != 0 : speed < 12 || speed > 19) {
            Report(rTimes, race.SeAt[i],
                   what + "a runner timed " + se.substr(338, 4) + " over " + std::to_string(distance) + " m, last 3F " +
                       se.substr(390, 3));
            timeReported = true;
        }
    }
}

// What a race at home holds: a distance of its course, the grade's open class, the
// season of its ages, prizes of its grade and class.
void TReferenceCheck::RaceRules(const TRace& race)
{
    const std::string what = "race " + race.Key + ": ";
    const std::string& ra = race.Ra;
    const int course = Digits(ra, RecRA::JyoCD), distance = Digits(ra, RecRA::Kyori);
    const int track = Digits(ra, RecRA::TrackCD), surface = TrackCodeToSurfaceKind(track);
    const bool central = course >= 1 && course <= 10;
    const char grade = ra[RecRA::GradeCD.Offset];
    // Surface 3 is the jumps, held only to a range and to steps of 10 m. Turf and dirt are looked
    // up by course, and a track code of any other surface is not judged.
    if (surface == 3 ? distance < 2000 || distance > 4300 || distance % 10 != 0
                     : (surface == 1 || surface == 2) && !CourseHoldsDistance(course, surface, distance)) {
        std::string track_;
        TrackCodeToText(track, track_);
        Report(rDistance, race.RaAt,
               what + CourseName(RecRA::JyoCD.Of(ra)) + " " + track_ + " " + std::to_string(distance) +
                   " m, a distance the course does not hold");
    }
    if (central && grade != ' ' && grade != 'E') {
        // Open means 999 for the youngest class and, for each age, either 999 or 000. One age
        // limited to a class, such as "005", is enough to fail a graded race.
        bool open = ra.compare(RecRA::JyokenCDYoungest.Offset, 3, "999") == 0;
        for (int g = 0; g < 4; ++g) {
            const std::string_view c = Field::AgeClass(g).Of(ra);
            open = open && (c == "000" || c == "999");
        }
        if (!open) {
            std::string name;
            GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), name);
            Report(rGradeClass, race.RaAt,
                   what + "a " + name + " race of the class " + Text(ra, RecRA::JyokenName) + " (" +
                       std::string(RecRA::JyokenCDYoungest.Of(ra)) + ")");
        }
    }
    if (central && grade == 'A' && (course < 5 || course > 9)) {
        Report(rG1, race.RaAt, what + "a G1 race at " + CourseName(RecRA::JyoCD.Of(ra)));
    }
    if (central && grade == 'A' && surface != 3) {
        const std::string name = Text(ra, RecRA::Hondai);
        bool classic = false;
        const int home = G1Course(name, Digits(race.Key, 0, 8), classic);
        // A home of 0 means that no course is known for the name and nothing is reported. The date
        // is passed along because the course can differ by year.
        if (home > 0 && home != course)
            Report(rG1, race.RaAt,
                   what + name + " at " + CourseName(RecRA::JyoCD.Of(ra)) + ", run at " +
                       CourseName((home < 10 ? "0" : "") + std::to_string(home)) + " that year");
        const char sexes = ra[RecRA::KigoCD.Offset + 1];
        if (classic && sexes != '2' && sexes != '4')
            Report(rNoGeldings, race.RaAt,
                   what + name + " open to geldings (race symbol " + std::string(RecRA::KigoCD.Of(ra)) + ")");
    }
    // A G1 fills its field from the horses that earned their place: a small field is rare.
    if (central && grade == 'A' && ra[2] >= '3' && ra[2] <= '7') {
        const int starters = Digits(ra, RecRA::SyussoTosu);
        ++FG1Races;
        // Counted here and judged as a share in G1Fields. Fewer than 8 starters is reported at
        // once below, whatever the share.
        if (starters < 12) {
            ++FG1Small;
            if (FG1SmallAt.File < 0) FG1SmallAt = race.RaAt;
        }
        if (starters < 8)
            Report(rG1Fields, race.RaAt,
                   what + "a G1 race of " + std::to_string(starters) + " starters: " + Text(ra, RecRA::Hondai));
    }
    const std::string young = central && surface != 3 && ra[2] >= '3' && ra[2] <= '7' ? YoungRaceKind(ra) : "";
    if (!young.empty()) {
        TYoungFields& f = FYoungFields[young];
        ++f.Races;
        if (Digits(ra, RecRA::SyussoTosu) < 10) {
            ++f.Small;
            if (f.SmallAt.File < 0) f.SmallAt = race.RaAt;
        }
    }
    // Grade 'F' is the jump G1, which belongs to course 6 alone.
    if (central && grade == 'F' && course != 6)
        Report(rG1, race.RaAt, what + "a J-G1 race at " + CourseName(RecRA::JyoCD.Of(ra)));
    if (central) CentralProgramme(race);
    int low = 0, high = 0;
    const int month = Digits(ra, RecRace::Month);
    // Only the type for 3-year-olds and up is out of season from January to May. One for 4 and up
    // has a low of 4 and passes.
    if (central && RaceTypeAges(Digits(ra, RecRA::SyubetuCD), low, high) && low == 3 && high == 99 && month >= 1 &&
        month <= 5) {
        std::string type;
        RaceShubetsuToText(Digits(ra, RecRA::SyubetuCD), type);
        Report(rAgeSeason, race.RaAt, what + "a race for " + type + " in month " + std::to_string(month));
    }
    // Prizes: 1st to 5th fall with the place; a central race's first prize fits its
    // grade or, ungraded, its class.
    for (int p = 2; p <= 5; ++p) {
        const int here = Digits(ra, RecRA::Honsyokin(p)), above = Digits(ra, RecRA::Honsyokin(p - 1));
        // An unpaid place is skipped, as is a place above that cannot be read. Equal prizes pass,
        // and only a lower place paying more is reported.
        if (here > 0 && above >= 0 && here > above) {
            Report(rPrize, race.RaAt,
                   what + "place " + std::to_string(p) + " pays " + std::to_string(here) + "00 yen, place " +
                       std::to_string(p - 1) + " " + std::to_string(above) + "00 yen");
            break;
        }
    }
    const int first = Digits(ra, RecRA::Honsyokin(1));
    // low and high held ages until here. CentralPrizeRange refills them with prizes, and && makes
    // sure it has done so before they are compared. Prizes are in units of 100 yen, so dividing by
    // 100 gives man yen: 55000 becomes 550.
    if (central && first > 0 && CentralPrizeRange(grade, Digits(ra, RecRA::JyokenCDYoungest), low, high) &&
        (first / 100 < low || first / 100 > high)) {
        std::string name;
        if (grade != ' ') GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), name);
        if (name.empty()) name = Text(ra, RecRA::JyokenName);
        Report(rPrize, race.RaAt,
               what + "a first prize of " + std::to_string(first / 100) + " man yen in a " + name + " race (" +
                   std::to_string(low) + " to " + std::to_string(high) + ")");
    }
}

// What a central race adds to its season and to its name's years; a 別定 race's
// weights about their base.
void TReferenceCheck::CentralProgramme(const TRace& race)
{
    const std::string& ra = race.Ra;
    const int day = DayNumber(race.Key.substr(0, 8));
    const std::string name = Text(ra, RecRA::Hondai);
    // Entered before the jump races leave below, so their names are followed over the years too.
    // Ungraded runnings go in as well, because GradedNames compares grades between years.
    if (!name.empty() && day != NoDay) FNamedRaces[name].push_back({day, ra[RecRA::GradeCD.Offset], race.RaAt});
    if (TrackCodeToSurfaceKind(Digits(ra, RecRA::TrackCD)) == 3) return;
    TSeason& season = FSeasons[race.Key.substr(0, 4)];
    if (season.First.File < 0) season.First = race.RaAt;
    ++season.Races;
    // Looks at the four ages and then the youngest class. One race of class level 3 settles it for
    // the year, and later races cannot unset it.
    for (int g = 0; g < 5; ++g)
        season.ThirdClass = season.ThirdClass || ClassLevel(g < 4 ? Digits(ra, Field::AgeClass(g))
                                                                  : Digits(ra, RecRA::JyokenCDYoungest)) == 3;
    season.Fillies = season.Fillies || FilliesOnly(ra);
    if (ra[RecRA::JyuryoCD.Offset] != '2') return;
    std::vector<int> carried;
    for (const std::string& se : race.Se) {
        const int kg = Digits(se, RecSE::Futan), allowance = Digits(se, RecSE::MinaraiCD);
        // Adds the apprentice allowance back to get the weight set by the race. Weights are in
        // tenths of a kilogram, so 540 with an allowance of 2 counts as 560.
        if (kg > 0) carried.push_back(kg + 10 * std::max(0, allowance));
    }
    if (carried.size() < 3) return;
    std::sort(carried.begin(), carried.end());
    const int median = carried[carried.size() / 2];
    // The median keeps one very light or heavy runner from deciding. Between 51.0 and 58.5 kg
    // passes, both ends included.
    if (median < 510 || median > 585)
        Report(rBettei, race.RaAt, "race " + race.Key + ": a 別定 race of median weight " + Odds(median) + " kg");
}

} // namespace FeedCheck
