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

// One horse's runs of a day against each other and against its earlier runs.
void TReferenceCheck::HorseDay(const std::string& horse, int day, const std::string& date,
                               const std::vector<std::pair<const TRace*, std::size_t>>& runs)
{
    THorseDays& h = FHorseDays[horse];
    // Texts are made only for a fault: ten years hold millions of runs.
    const auto name = [&](std::size_t n) {
        return Abroad(*runs[n].first) ? std::string("abroad") : RaceName(runs[n].first->Se[runs[n].second]);
    };
    if (runs.size() > 1) {
        std::vector<std::string> names;
        for (std::size_t n = 0; n < runs.size(); ++n)
            names.push_back(name(n));
        Report(rHorseSameDay, runs[1].first->SeAt[runs[1].second],
               "horse " + horse + " runs " + std::to_string(runs.size()) + " times on " + date + ": " + Joined(names));
    }
    const auto& [race, i] = runs.front();
    const std::string& se = race->Se[i];
    const TRecRef at = race->SeAt[i];
    const bool abroad = Abroad(*race);
    const std::string_view course = RecRace::JyoCD.Of(se);
    // A horse's first run has no gap to measure.
    const int gap = h.Last.Day == NoDay ? std::numeric_limits<int>::max() : day - h.Last.Day;
    if (gap <= 6) {
        const std::string pair = ": " + RunName(h.Last) + " " + std::to_string(gap) + " days before " + name(0);
        if (gap <= 3 && course != std::string_view(h.Last.Course, 2) && !abroad && h.Last.Course[0] != 0)
            Report(rHorseTwoCourses, at, "horse " + horse + " runs at two courses within 3 days" + pair);
        else
            Report(rHorseRest, at, "horse " + horse + " runs again within 6 days" + pair);
    }
    // A horse that travels abroad does not run at home within a week of its run there.
    const bool sameDay = std::any_of(
        runs.begin(), runs.end(), [&](const auto& run) { return Abroad(*run.first) != Abroad(*runs.front().first); });
    for (const auto& [r, k] : runs) {
        const bool there = Abroad(*r);
        const int other = there ? h.LastHome : h.LastAbroad;
        if (sameDay || (other != NoDay && day - other <= 7)) {
            const std::string otherDate = sameDay ? date : DateText(other);
            Report(rAbroad, r->SeAt[k],
                   "horse " + horse + " runs abroad on " + (there ? date : otherDate) + " and at home on " +
                       (there ? otherDate : date));
            break;
        }
    }
    for (const auto& [r, k] : runs) {
        const bool there = Abroad(*r);
        (there ? h.LastAbroad : h.LastHome) = day;
        h.Last.Day = day;
        h.Last.RaceNo = Digits(r->Se[k], RecRace::RaceNum);
        h.Last.Course[0] = there ? 0 : r->Se[k][RecRace::JyoCD.Offset];
        h.Last.Course[1] = there ? 0 : r->Se[k][RecRace::JyoCD.Offset + 1];
    }
    // The jockey of the last run and of this one.
    const int code = Digits(RecSE::KisyuCode.Of(se), 0, 5);
    if (!abroad && code > 0) {
        const int jockey = race->Central ? code : -code;
        if (h.Jockey != 0) {
            TChangeCount& c = FChanges[IsBaneiCourse(course) ? 2 : race->Central ? 0 : 1];
            ++c.Repeat;
            if (h.Jockey != jockey) {
                ++c.Changed;
                if (c.Example.File < 0) c.Example = at;
            }
        }
        h.Jockey = jockey;
    }
    Career(horse, h, date, runs);
}

// A horse's career from day to day: the class ladder of its central flat races and its
// body weight from run to run. The feed's first days cannot see the runs before them.
void TReferenceCheck::Career(const std::string& horse, THorseDays& h, const std::string& date,
                             const std::vector<std::pair<const TRace*, std::size_t>>& runs)
{
    for (const auto& [race, i] : runs) {
        const std::string& se = race->Se[i];
        const TRecRef at = race->SeAt[i];
        const bool home = !Abroad(*race);
        const bool flat = home && !race->Ra.empty() && Digits(race->Key, 8, 2) >= 1 && Digits(race->Key, 8, 2) <= 10 &&
                          TrackCodeToSurfaceKind(Digits(race->Ra, RecRA::TrackCD)) != 3;
        const int code = flat ? RunnerClassCode(race->Ra, Digits(se, RecSE::Barei)) : -1;
        const int level = ClassLevel(code);
        const bool debut = code == 701 || code == 702;
        const auto where = [&] { return " at " + RaceName(se) + " on " + date; };
        if (debut && h.Starts > 0)
            Report(rDebut, at,
                   "horse " + horse + " runs a race for unraced horses" + where() + " after " +
                       std::to_string(h.Starts) + (h.Starts == 1 ? " start" : " starts") + ", the last on " +
                       h.LastStart);
        else if (code == 703 && h.Wins > 0)
            Report(rMaiden, at,
                   "horse " + horse + " runs 未勝利" + where() + " after " + std::to_string(h.Wins) + " central wins");
        else if (level >= 1 && level < h.Floor)
            Report(rClass, at,
                   "horse " + horse + " runs a " + ClassName(level) + " race" + where() + ", its wins give it " +
                       ClassName(h.Floor));
        // An older G1 takes horses its class ladder has brought to open: the class of a
        // horse is that of its last race, or the one above where it won it.
        const char grade = flat ? race->Ra[RecRA::GradeCD.Offset] : ' ';
        int low = 0, high = 0;
        if (grade == 'A' && RaceTypeAges(Digits(race->Ra, RecRA::SyubetuCD), low, high) && high == 99 &&
            (low == 3 || low == 4) && h.LastLevel >= 0 && std::max(h.LastLevel, h.Floor) < 4)
            Report(rOlderG1Class, at,
                   "horse " + horse + " of the " + ClassName(std::max(h.LastLevel, h.Floor)) + " runs the G1 race" +
                       where());
        const bool ran = Ran(se);
        // A horse excluded at the gate was weighed in the paddock.
        BodyWeight(horse, h, se, at, home && Delivered(se), where);
        if (!ran) continue;
        ++h.Starts;
        h.LastStart = date;
        const int place = Digits(se, RecSE::KakuteiJyuni);
        if (level >= 0 && place == 1) {
            ++h.Wins;
            h.Floor = std::max(h.Floor, std::min(level + 1, 4));
        }
        if (level >= 0) {
            const int prize = std::max(0, Digits(se, RecSE::Honsyokin));
            h.LastLevel = level;
            h.Prize += prize;
            h.Open = h.Open || level == 4 || IsJushoGrade(grade) || grade == 'L';
            // A master made the evening before a race day cannot hold that day's runs.
            if (place == 1 || prize > 0) {
                const auto master = FHorses.find(horse);
                if (master == FHorses.end() || DayNumber(date) <= master->second.MasterMade) {
                    h.MasterWins += place == 1 ? 1 : 0;
                    h.MasterPrize += prize;
                }
            }
        }
        const int course = Digits(se, RecSE::JyoCD);
        if (home && course >= 1 && course <= 10) {
            const int year = Digits(date, 0, 4);
            h.YearStarts = year == h.Year ? h.YearStarts + 1 : 1;
            h.Year = year;
            if (h.YearStarts == 17)
                Report(rStartsAYear, at,
                       "horse " + horse + " starts a 17th central race in " + std::to_string(year) + where());
        }
    }
}

// A central horse's master holds at least what the feed shows of its flat career; a
// horse of open races has won or earned before: the sport's open races take horses by
// their earnings, and none without.
void TReferenceCheck::Careers()
{
    // In the order of the horses' numbers, so that the problems listed are the same each time.
    std::vector<const std::pair<const std::string, THorseDays>*> horses;
    for (const auto& entry : FHorseDays)
        horses.push_back(&entry);
    std::sort(horses.begin(), horses.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : horses) {
        const auto& [horse, h] = *entry;
        const auto it = FHorses.find(horse);
        if (it == FHorses.end() || it->second.MasterWins < 0 || it->second.MasterPrize < 0) continue;
        const THorse& master = it->second;
        if (h.MasterWins > master.MasterWins || h.MasterPrize > master.MasterPrize)
            Report(rMasterCareer, master.At,
                   "horse " + horse + ": the master holds " + std::to_string(master.MasterWins) + " wins and " +
                       std::to_string(100LL * master.MasterPrize) + " yen, the feed's runs to its day " +
                       std::to_string(h.MasterWins) + " wins and " + std::to_string(100 * h.MasterPrize) + " yen");
        if (h.Open && master.MasterWins == 0 && master.MasterPrize == 0)
            Report(rOpenCareers, master.At,
                   "horse " + horse + " runs open or graded races with no win and no prize in its master");
    }
}

// The change is from the last run the horse was weighed in, an exclusion at the gate
// included; blank (a first weighing) only before any, and "999" says it is not known.
// A horse's first weighing in the feed is not judged: it may have been weighed for a
// race it was excluded from before the feed's first day.
template <class W>
void TReferenceCheck::BodyWeight(const std::string& horse, THorseDays& h, std::string_view se, TRecRef at, bool weighed,
                                 const W& where)
{
    const bool hex = IsHeavyBreed(se[RecSE::HinsyuCD.Offset]);
    const std::string_view body = RecSE::BaTaijyu.Of(se), diff = RecSE::ZogenSa.Of(se);
    const int weight = !weighed || body == (hex ? "FFF" : "999") ? 0
                       : hex                                     ? HexToIntDef(body, 0)
                                                                 : StrToIntDef(body, 0);
    if (weight <= 0) return;
    const bool first = diff == "   ";
    const int size = first ? 0 : hex ? HexToIntDef(diff, -1) : StrToIntDef(diff, -1);
    const char sign = se[RecSE::ZogenFugo.Offset];
    const int change = sign == '-' ? -size : size;
    const auto shown = [&] {
        return first ? std::string("shown as its first run")
                     : "shown as " + (sign == '+' || sign == '-' ? std::string(1, sign) : std::string()) +
                           std::to_string(size);
    };
    if (diff != "999" && size >= 0 && h.Body > 0 && (first || change != weight - h.Body))
        Report(rWeightChange, at,
               "horse " + horse + " weighs " + std::to_string(weight) + " kg" + where() + ", " + shown() + ", after " +
                   std::to_string(h.Body) + " kg on " + DateText(h.BodyDay));
    h.Body = weight;
    h.BodyDay = DayNumber(se.substr(11, 8));
}

std::string TReferenceCheck::RunName(const TRun& run)
{
    return CourseName(std::string_view(run.Course, 2)) + " " + std::to_string(run.RaceNo) + "R on " + DateText(run.Day);
}

void TReferenceCheck::AbilityTests(const TFeedFile& f)
{
    const int file = AddFile(f.Path);
    ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
        const auto it = FHorses.find(std::string(RecNS::HorseNum.Of(rec)));
        const char breed = rec[Field::TestBreed.Offset];
        if (it != FHorses.end() && it->second.Breed != breed)
            Report(rBanei, {file, index},
                   "ability test of horse " + std::string(RecNS::HorseNum.Of(rec)) + ": breed " + breed + ", " +
                       it->second.Breed + " in the masters");
        THeat& heat = FHeats[std::string(rec.substr(11, 12))];
        if (heat.At.File < 0) heat.At = {file, index};
        heat.Key = rec.substr(11, 12);
        const int post = Digits(rec, RecNS::Umaban);
        heat.Posts[post] = {file, index};
        if (Tenths(rec, Field::TestTime.Offset) > 0) heat.Times.push_back({post, std::string(Field::TestTime.Of(rec))});
        const std::string jockey(TrimSjis(Field::TestJockey.Of(rec)));
        if (!jockey.empty()) heat.Jockeys.push_back({post, jockey});
    });
}

// A jockey rides one horse in a heat; two heats of a test day do not repeat each other's
// times or jockeys post by post.
void TReferenceCheck::FinishAbilityTests()
{
    std::map<std::string, std::vector<THeat*>> days;
    for (auto& [key, heat] : FHeats) {
        std::sort(heat.Times.begin(), heat.Times.end());
        std::sort(heat.Jockeys.begin(), heat.Jockeys.end());
        std::map<std::string, int> rides;
        for (const auto& [post, jockey] : heat.Jockeys)
            if (++rides[jockey] == 2)
                Report(rAbilityTest, heat.Posts[post],
                       "ability test " + key + ": jockey " + SjisToUtf8(jockey) + " rides two horses");
        days[key.substr(0, 10)].push_back(&heat);
    }
    for (const auto& [day, heats] : days)
        for (std::size_t a = 0; a < heats.size(); ++a)
            for (std::size_t b = a + 1; b < heats.size(); ++b) {
                const THeat &x = *heats[a], &y = *heats[b];
                if (x.Times.size() >= 3 && x.Times == y.Times)
                    Report(rAbilityTest, y.At, "ability tests " + x.Key + " and " + y.Key + " have the same times");
                if (x.Jockeys.size() >= 3 && x.Jockeys == y.Jockeys)
                    Report(rAbilityTest, y.At,
                           "ability tests " + x.Key + " and " + y.Key + " have the same jockeys post by post");
            }
}

// 美浦 ("0") trains the horses of 美浦 trainers ("1"), 栗東 ("1") those of 栗東 ("2").
void TReferenceCheck::HillRuns(const TFeedFile& f)
{
    const int file = AddFile(f.Path);
    ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
        const std::string horse(RecHC::KettoNum.Of(rec));
        const auto it = FHorses.find(horse);
        if (it == FHorses.end()) {
            Report(rMasters, {file, index}, "hill-training horse " + horse + ": not in the masters");
            return;
        }
        const char centre = rec[RecHC::TresenKubun.Offset], stable = it->second.Affiliation;
        if ((stable == '1' || stable == '2') && (centre == '0' || centre == '1') && stable - '1' != centre - '0') {
            std::string here, home;
            TozaiToText(centre - '0', here);
            SyozokuCharToText(stable, home);
            Report(rHill, {file, index},
                   "horse " + horse + " of a " + home + " trainer on the hill of " + here + " on " +
                       std::string(RecHC::ChokyoDate.Of(rec)));
        }
    });
}

} // namespace FeedCheck
