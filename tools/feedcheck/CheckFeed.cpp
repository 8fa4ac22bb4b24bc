/*
 * Cross-checks the records of a generated feed against each other and collects the contradictions
 * as problems plus a count per rule. CheckFeedReferences loads the master records of both services
 * first, then hands the files to Days, which groups race files by date and has Day assemble the
 * records of each race before the checks run. State such as the horses' last runs builds up from
 * day to day, so dates have to come in ascending order. Findings go through Report, which counts
 * them all but lists only a few of a kind, and Finish must come last because it turns those counts
 * into result lines.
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

namespace fs = std::filesystem;

namespace FeedCheck {

// The position in this table is the rule number: Finish pairs RuleTexts[r] with FCounts[r], so a
// text inserted or moved here needs the same change among the TRule values. Some texts run over
// two string literals that the compiler joins; a comma dropped between two entries would join them
// the same way and shift every text after it.
const char* const RuleTexts[RuleCount] = {
    "runners, excluded and hill-training horses and the people of runners are in the masters",
    "parents are breeding horses born 3 to 25 years before their foals",
    "Banei horses are numbered, bred, kept and raced as Banei horses",
    "local horses are kept where their trainers are",
    "jockeys and trainers are licensed from their 16th birthday on",
    "one name per owner and breeder code",
    "jockeys and trainers of one master have names and short names of their own",
    "a race's entered runners and starters agree with its runner records",
    "refunds agree with the runners that did not start",
    "every winner is paid, twice in a dead heat",
    "races are of the race type and classes of the ages that run",
    "times fit the distance",
    "a jockey rides one horse in a race",
    "a jockey rides at one course a day",
    "a horse runs once a day",
    "a horse runs at one course within 3 days",
    "a horse rests at least a week between starts",
    "no run at home within 7 days of a run abroad",
    "a horse runs only until its deregistration",
    "jockeys ride and trainers train only while licensed",
    "a dam has at most one foal a year",
    "carried weights are plausible as their field's encoding reads them",
    "body weights are plausible as their field's encoding reads them",
    "fields stay within the course's limit (Banei 10)",
    "graded and listed races are open races",
    "one graded race (and one jump graded race) per course-day",
    "G1 races at the courses that hold them, each at its own of the year, one a day",
    "central races for 3-year-olds and up run from June to December",
    "a race's prizes fit its grade and class and fall with the place",
    "start times increase with the race number on a course-day",
    "a course-day's card runs from 1R to its last race without a gap",
    "popularity follows the odds",
    "a payout is no cheaper than its popularity allows, and more popular pays no more",
    "a payout follows from the odds of its combination",
    "an odds book adds up: sum(1 / odds) fits the payout rate",
    "final odds price no combination of a runner that did not start",
    "exacta and trifecta odds fit the win odds of their first horse",
    "distances the course holds",
    "horses keep their jockey from one run to the next at least one time in five",
    "ability tests: one horse per jockey in a heat, heats of their own times and jockeys",
    "a training centre's hill list holds the horses of its own trainers",
    "新馬 and 未出走 races are for horses that never started",
    "未勝利 races are for horses that never won a central flat race",
    "a horse runs in no class below the one its wins give it",
    "a season of central races holds 3勝クラス and fillies-only races",
    "fillies-only races hold fillies and mares only",
    "the classics and other races for colts and fillies take no geldings",
    "a runner's body-weight change is its weight less its last run's",
    "a course-day's going changes at most once, one step, and turns wetter only in rain",
    "枠連 is sold and paid in fields of 9 or more, and paid where sold",
    "no apprentice allowance in graded races, nor in central special or handicap races",
    "an apprentice allowance belongs to a jockey's first five years and never grows",
    "a graded race's name is its own: once a year, one grade, about the same date",
    "no two races of a day share a name",
    "a race abroad is run once a year, in its own months",
    "favourites win about a third of central races (25 to 42 %)",
    "few trifectas of a central race stand at the odds cap",
    "sires are at least 4 at covering",
    "horse names start with neither ン, ー nor a small kana",
    "別定 races carry weights about their base (median 51.0 to 58.5 kg)",
    "favourites finish in the first three of 57 to 69 % of central races",
    "a place or wide bet on every favourite returns less than it stakes",
    "G1 fields hold 12 runners or more (one in ten may hold fewer, none under 8)",
    "young horses' 新馬, 未勝利 and 1勝クラス fields: under 10 starters in at most 1 in 8 (1 in 4 of an age and class)",
    "3歳以上 and 4歳以上 G1 races take open-class horses",
    "a horse starts at most 16 central races a year",
    "the median central ３連単 pays 15,000 to 30,000 yen",
    "2-year-old fillies carry 1 kg under colts in races of weight by age",
    "a horse's master holds the wins and prizes of its central runs",
    "horses of open and graded races hold a win or a prize in their masters",
    "no trainer wins more than 27 % of 100 or more central runs a year, 32 % of local ones",
    "central fillies weigh at least 8 kg under colts (medians)",
    "the median central 単勝 pays 400 to 700 yen",
    "2nd and 3rd favourites finish in the first three of 46 to 58 % and 37 to 49 % of central races",
    "central 単勝 returns by popularity 76-85 % to the 9th favourite, then falling to 20-48 % at the 18th (under "
    "odds of 20.0 76-85 %, at 100.0 or more 26-71 %), 65-75 % on every starter, within the noise of its bets",
    "central 複勝 returns by popularity 79-85 % to the 10th favourite, then falling to 28-48 % at the 18th, within "
    "the noise of its bets",
    "a central 複勝 pays 100 yen in at most 5 % of races, on a runner at 10.0 or more in at most 1 in 200, at 20.0 or "
    "more in at most 1 in 1,000",
    "at most 1 in 200 central win books hold 90 % on their first two favourites",
    "the central 16th to 18th favourites win 1 in 250 to 1 in 700 of their starts, within the noise of their starts",
    "a race at home with results has its payouts",
};

// Record references carry the index returned here instead of a path, and Report turns it back into
// the path. Entries must therefore stay where they are once added.
int TReferenceCheck::AddFile(const std::string& path)
{
    FPaths.push_back(path);
    return static_cast<int>(FPaths.size()) - 1;
}

// The race-bound records of both services, a day at a time in date order.
void TReferenceCheck::Days(const std::vector<TFeedFile>& files)
{
    // Holds pointers into the caller's vector, which must not change or go away while Days runs.
    // The date texts start with the year, so the map's text order is also the order in time.
    std::map<std::string, std::vector<const TFeedFile*>> byDate;
    static const std::set<std::string> raceKinds{"RA", "SE", "HR", "O1", "O2", "O3", "O4", "O5", "O6"};
    for (const TFeedFile& f : files) {
        // A race file whose name carries no valid date is left out of the day checks.
        if (raceKinds.count(f.Name.Kind) && IsDate(f.Name.DataDate)) byDate[f.Name.DataDate].push_back(&f);
        // The kinds handled directly in this loop are looked up in FHorses, so the masters must be
        // loaded before Days is called, or each of these horses would look unknown.
        if (f.Name.Kind == "JG") {
            const int file = AddFile(f.Path);
            ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
                if (!FHorses.count(std::string(RecJG::KettoNum.Of(rec))))
                    Report(rMasters, {file, index},
                           "excluded horse " + std::string(RecJG::KettoNum.Of(rec)) + ": not in the masters");
            });
        }
        if (f.Name.Kind == "NS") AbilityTests(f);
        if (f.Name.Kind == "HC") HillRuns(f);
    }
    // HorseDay measures the gap to a horse's previous run, so a day handled out of order would
    // give wrong or negative gaps. Files of both services for one date go to Day together.
    for (const auto& [date, dayFiles] : byDate)
        Day(date, dayFiles);
    // From here on the checks judge what the loops above have gathered. A heat's records may be
    // spread over several files, and Careers compares totals over the whole feed with the masters,
    // so neither can run earlier.
    FinishAbilityTests();
    JockeyChanges();
    Seasons();
    GradedNames();
    Favourites();
    MarketReturns();
    Careers();
    G1Fields();
    YoungFields();
    TrainerRates();
    FilliesWeight();
}

// At most ten problems of one kind are listed (the kind: the rule and the message
// without its numbers, codes and names), and how many more there are.
void TReferenceCheck::Report(TRule rule, TRecRef at, std::string message)
{
    // Counted before the limit of ten applies, so the rule totals include problems that are not
    // listed.
    ++FCounts[rule];
    // Lower-case letters are kept and each run of other characters becomes one '#': under rule 16,
    // "horse 2019104567 runs again" gives "16:horse#runs#again", the same for any horse number.
    // The rule prefix keeps rules apart and also means kind.back() never meets an empty string.
    // Lower-case words that differ, such as "abroad" in place of a race name, make a separate
    // kind.
    std::string kind = std::to_string(rule) + ":";
    for (char c : message)
        if (c >= 'a' && c <= 'z')
            kind += c;
        else if (kind.back() != '#')
            kind += '#';
    // A new kind starts with both values at zero. The second is an index into Problems, not a
    // pointer, because the vector may move its storage as it grows.
    auto& [count, first] = FKinds[kind];
    if (count == 0) first = FResult.Problems.size();
    // The count goes on past ten while the listing stops: after 13 problems of a kind, ten are
    // listed and Finish reports "3 more". A negative file index gives an empty path.
    if (count++ < 10)
        FResult.Problems.push_back(
            {at.File >= 0 ? FPaths[static_cast<std::size_t>(at.File)] : "", at.Index, std::move(message)});
}

// Adds how many problems of each kind were not listed, and the count of every rule.
void TReferenceCheck::Finish()
{
    // The kinds come in text order, so rule "10:" precedes rule "2:". The stored index still
    // points at the first example because Problems is only ever appended to.
    for (const auto& [kind, seen] : FKinds)
        if (seen.first > 10)
            FResult.Problems.push_back({"", -1,
                                        std::to_string(seen.first - 10) +
                                            " more problems like this one: " + FResult.Problems[seen.second].Message});
    // Rules without a problem are added too, with a count of zero.
    for (int r = 0; r < RuleCount; ++r)
        FResult.Rules.push_back({RuleTexts[r], FCounts[r]});
}

// A race abroad: data kubun "B", a course code of letters.
bool TReferenceCheck::Abroad(const TRace& race)
{
    // Falls back on the first runner record when the race record is absent, as both hold the race
    // key at the same place: bytes 19 and 20 are the course code. With neither record the race
    // counts as one at home.
    const std::string& rec = race.Ra.empty() && !race.Se.empty() ? race.Se[0] : race.Ra;
    return !rec.empty() && (rec[2] == 'B' || !IsDigit(rec[19]) || !IsDigit(rec[20]));
}

// Works on race and runner records alike, since the key fields sit at the same offsets. A negative
// result from Digits is shown as race 0.
std::string TReferenceCheck::RaceName(std::string_view rec)
{
    return CourseName(RecRace::JyoCD.Of(rec)) + " " + std::to_string(std::max(0, Digits(rec, RecRace::RaceNum))) + "R";
}

// Works in two passes: the records are first gathered by race, whatever order the files come in,
// and the checks start only when the day is complete.
void TReferenceCheck::Day(const std::string& date, const std::vector<const TFeedFile*>& files)
{
    std::map<std::string, TRace> races;
    for (const TFeedFile* f : files) {
        const int file = AddFile(f->Path);
        const std::string& kind = f->Name.Kind;
        ForEachRecord(*f, [&](std::string_view rec, std::int64_t index) {
            // The 16 characters from offset 11 are the race key: eight of date, two of course
            // code, then the rest down to the race number. The first record of any kind creates
            // the entry and later ones fill it.
            TRace& race = races[std::string(rec.substr(11, 16))];
            race.Central = f->Central;
            const TRecRef at{file, index};
            if (kind == "RA") {
                race.Ra = rec;
                race.RaAt = at;
            } else if (kind == "HR") {
                race.Hr = rec;
                race.HrAt = at;
            } else if (kind == "SE") {
                // A later record of the same runner replaces the earlier one.
                std::size_t i = 0;
                // Runners are matched by horse number, not by post. Se and SeAt run in parallel,
                // so both are appended or replaced at the same index.
                while (i < race.Se.size() && race.Se[i].compare(RecSE::KettoNum.Offset, RecSE::KettoNum.Width, rec,
                                                                RecSE::KettoNum.Offset, RecSE::KettoNum.Width) != 0)
                    ++i;
                if (i == race.Se.size()) {
                    race.Se.emplace_back(rec);
                    race.SeAt.push_back(at);
                } else {
                    race.Se[i] = rec;
                    race.SeAt[i] = at;
                }
            } else {
                // Only "O1" to "O6" get this far, because Days filters the kinds, so the digit
                // gives an index from 1 to 6.
                const int o = kind[1] - '0';
                race.Odds[o] = rec;
                race.OddsAt[o] = at;
            }
        });
    }
    const int day = DayNumber(date);
    std::map<std::string, std::map<std::string, TRecRef>> jockeyCourses; // jockey, course, a record
    std::map<std::string, std::vector<const TRace*>> courseDays;         // course: its races
    // Each run is a race and an index into its Se. The pointers stay valid because no race or
    // runner is added after the loop above.
    std::map<std::string, std::vector<std::pair<const TRace*, std::size_t>>> horseRuns;
    for (auto& [key, race] : races) {
        race.Key = key;
        // A key seen only in payouts or odds gets no race check here, but it stays in the map that
        // DayNames and Cards receive.
        if (race.Ra.empty() && race.Se.empty()) continue;
        Race(race);
        const bool abroad = Abroad(race);
        if (!abroad && !race.Ra.empty()) courseDays[key.substr(8, 2)].push_back(&race);
        for (std::size_t i = 0; i < race.Se.size(); ++i) {
            const std::string& se = race.Se[i];
            // Runs abroad are included, unlike in the jockey and course lists, because HorseDay
            // compares them with runs at home.
            horseRuns[se.substr(RecSE::KettoNum.Offset, RecSE::KettoNum.Width)].push_back({&race, i});
            const std::string jockey(RecSE::KisyuCode.Of(se));
            // A code of zero or without digits names no jockey to follow. The service prefix keeps
            // equal codes of the two services apart, and emplace keeps the first record found at
            // each course.
            if (!abroad && Digits(jockey, 0, 5) > 0)
                jockeyCourses[(race.Central ? "KS " : "NK ") + jockey].emplace(key.substr(8, 2), race.SeAt[i]);
        }
    }
    for (const auto& [jockey, courses] : jockeyCourses) {
        if (courses.size() < 2) continue;
        std::vector<std::string> names;
        for (const auto& [course, at] : courses)
            names.push_back(CourseName(course));
        // Points at the record of the second course in code order: for courses 05 and 08, the ride
        // at 08.
        Report(rJockeyCourses, std::next(courses.begin())->second,
               "jockey " + jockey + " rides at " + Joined(names) + " on " + date);
    }
    CourseDays(date, courseDays);
    DayNames(date, races);
    Cards(date, races);
    // Called once per horse with all its runs of the day, since HorseDay moves the horse's last
    // run forward and would take a second call for a new day with a gap of 0.
    for (auto& [horse, runs] : horseRuns)
        HorseDay(horse, day, date, runs);
}

} // namespace FeedCheck

using namespace FeedCheck;

TFeedCheck CheckFeedReferences(const std::string& root)
{
    TFeedCheck result;
    const std::vector<TFeedFile> jv = DataFiles(fs::path(root) / "JV", true),
                                 nv = DataFiles(fs::path(root) / "NV", false);
    // One service alone is enough to go on. With neither, the result holds this single problem and
    // no rule lines.
    if (jv.empty() && nv.empty()) {
        result.Problems.push_back({root, -1, "holds no feed of the generator (JV, NV)"});
        return result;
    }
    TReferenceCheck check(result);
    // The masters of both services are read before any check, so that a horse or person found in
    // either is known to all that follows.
    check.Masters(jv);
    check.Masters(nv);
    check.Horses();
    check.Pedigrees();
    check.DamFoals();
    check.PeopleNames();
    // Days takes one list so that a date's files of both services meet in the same day. It keeps
    // pointers into this vector while it runs.
    std::vector<TFeedFile> all = jv;
    all.insert(all.end(), nv.begin(), nv.end());
    check.Days(all);
    // Has to follow the last check, because problems reported later would be missing from the
    // totals, and a second call would add the rule lines again.
    check.Finish();
    result.Files = static_cast<std::int64_t>(jv.size() + nv.size());
    return result;
}
