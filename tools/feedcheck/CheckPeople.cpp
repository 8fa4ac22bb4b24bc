/*
 * Checks jockeys, trainers and their rides against the master records and sends what breaks a rule
 * to Report. Person keeps a master record in FPersons under its two-letter kind followed by its
 * code, and Apprentice and People look a runner's people up by that same key. The masters
 * therefore have to be read before the runners: a licence check on a person not found is skipped
 * without a report. PeopleNames and JockeyChanges judge what has been collected, so they belong
 * after the feed is read. Apprentice also carries a jockey's last allowance from ride to ride in
 * FAllowances, which needs the races in date order.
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

// Jockeys and trainers of one master have names of their own, and the active ones
// short names of their own within their region (the race views show the short names).
void TReferenceCheck::PeopleNames()
{
    // Grouped by kind, region and name, so a jockey and a trainer, or people of two regions, may
    // share a name.
    std::map<std::string, std::vector<std::pair<std::string, TRecRef>>> full, shortNames;
    for (const auto& [key, p] : FPersons) {
        full[key.substr(0, 2) + p.Region + "/" + p.Name].push_back({key, p.At});
        // A withdrawn person's short name is free for another to use; his full name still counts
        // above.
        if (!p.Withdrawn && !p.Short.empty())
            shortNames[key.substr(0, 2) + p.Region + "/" + p.Short].push_back({key, p.At});
    }
    for (const auto* group : {&full, &shortNames})
        for (const auto& [name, people] : *group) {
            // A group of three gives two reports, at the second and the third record, each listing
            // all three codes.
            if (people.size() < 2) continue;
            const bool isShort = group == &shortNames;
            std::vector<std::string> codes;
            for (const auto& [key, at] : people)
                codes.push_back(key.substr(0, 2) + " " + key.substr(2));
            const TPerson& first = FPersons[people[0].first];
            for (std::size_t i = 1; i < people.size(); ++i)
                Report(rPeopleNames, people[i].second,
                       Joined(codes) +
                           (isShort ? " share the short name " + first.Short : " share the name " + first.Name));
        }
}

// A licence is issued from the 16th birthday on.
void TReferenceCheck::Licence(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec)
{
    // Dates compare as yyyymmdd numbers, so adding 160000 moves the year on by 16: born 20050310,
    // a licence of 20210310 passes and one of 20210309 is reported.
    const int issued = Digits(rec, Field::PersonIssued), born = Digits(rec, Field::PersonBirth);
    if (issued <= 0 || born <= 0) return;
    if (issued < born + 160000)
        Report(rLicenceAge, at,
               kind + " " + code + ": licence of " + std::string(Field::PersonIssued.Of(rec)) +
                   " before the 16th birthday (born " + std::string(Field::PersonBirth.Of(rec)) + ")");
}

// A later record of the same kind and code overwrites the earlier one. Withdrawn stays 0 without a
// valid date, which the other checks read as still licensed.
void TReferenceCheck::Person(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec)
{
    const bool jockey = kind == "KS" || kind == "NK", local = kind == "NK" || kind == "NC";
    TPerson& p = FPersons[kind + code];
    p.At = at;
    p.Issued = DayNumber(Field::PersonIssued.Of(rec));
    p.Withdrawn = IsDate(Field::PersonWithdrawn.Of(rec)) ? DayNumber(Field::PersonWithdrawn.Of(rec)) : 0;
    p.Name = Text(rec, Field::PersonName);
    p.Short = Text(rec, jockey ? Field::JockeyShort : Field::TrainerShort);
    if (local) p.Region = Text(rec, jockey ? Field::JockeyRegion : Field::TrainerRegion);
}

void TReferenceCheck::JockeyChanges()
{
    static const char* const groups[] = {"central", "local", "Banei"};
    for (int g = 0; g < 3; ++g) {
        const TChangeCount& c = FChanges[g];
        // In whole numbers: 80 changes in 100 repeat runs pass, 81 are reported; under 100 nothing
        // is judged.
        if (c.Repeat >= 100 && c.Changed * 5 > c.Repeat * 4)
            Report(rJockeyChange, c.Example,
                   std::to_string(c.Changed) + " of " + std::to_string(c.Repeat) + " repeat runs of " + groups[g] +
                       " horses change jockey (at most 4 in 5 do), this runner among them");
    }
}

// An apprentice's allowance: none in graded races, nor in a central special race (one
// of a name or a grade) or handicap; a jockey has one in his first five years only,
// and it shrinks as he wins.
void TReferenceCheck::Apprentice(const TRace& race, std::size_t i, int day)
{
    const std::string& se = race.Se[i];
    const char code = se[RecSE::MinaraiCD.Offset];
    // A ride without an allowance leaves here, so it does not touch the last one remembered in
    // FAllowances.
    if (code < '1' || code > '3') return;
    const std::string& ra = race.Ra;
    const bool central = Digits(race.Key, 8, 2) >= 1 && Digits(race.Key, 8, 2) <= 10;
    std::string mark;
    MinaraiToMark(std::string(1, code), mark);
    const std::string what = "runner " + se.substr(30, 10) + " of race " + race.Key + ": an allowance " + mark;
    // The chain gives one report at most: a graded race counts on every course, a special race or
    // handicap only on a central one.
    if (!ra.empty()) {
        const char grade = ra[RecRA::GradeCD.Offset];
        std::string gradeText;
        if (grade != ' ') GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), gradeText);
        if (IsJushoGrade(grade))
            Report(rApprenticeRace, race.SeAt[i], what + " in a graded race (" + gradeText + ")");
        else if (central && (grade != ' ' || !TrimSjis(RecRA::Hondai.Of(ra)).empty()))
            Report(rApprenticeRace, race.SeAt[i], what + " in the special race " + Text(ra, RecRA::Hondai));
        else if (central && ra[RecRA::JyuryoCD.Offset] == '1')
            Report(rApprenticeRace, race.SeAt[i], what + " in a handicap race");
    }
    const std::string jockey = (race.Central ? "KS" : "NK") + std::string(RecSE::KisyuCode.Of(se));
    const auto person = FPersons.find(jockey);
    const std::string who = "jockey " + jockey.substr(0, 2) + " " + jockey.substr(2);
    // Five years with one leap day are 1826 days: the 1826th day after the licence still passes,
    // the 1827th does not.
    if (day != 0 && person != FPersons.end() && day - person->second.Issued > 5 * 365 + 1)
        Report(rApprenticeJockey, race.SeAt[i],
               who + " has an allowance " + mark + " on " + race.Key.substr(0, 8) + ", licensed on " +
                   DateText(person->second.Issued));
    auto& [last, lastDate] = FAllowances[jockey];
    // A higher code is the larger allowance: '3' then '2' passes, '2' then '3' is reported. A last
    // of 0 means no earlier allowance to compare with.
    if (last != 0 && code > last) {
        std::string before;
        MinaraiToMark(std::string(1, last), before);
        Report(rApprenticeJockey, race.SeAt[i],
               who + " has an allowance " + mark + " on " + race.Key.substr(0, 8) + ", " + before + " on " + lastDate);
    }
    // Stored even after a rise, so the same rise is not reported again on his next ride.
    last = code;
    lastDate = race.Key.substr(0, 8);
}

// The horse and the people of a runner: in the masters, registered and licensed on
// the day.
void TReferenceCheck::People(const TRace& race, std::size_t i, int day)
{
    const std::string& se = race.Se[i];
    const std::string horse(RecSE::KettoNum.Of(se));
    const std::string date = race.Key.substr(0, 8);
    const auto master = FHorses.find(horse);
    if (master != FHorses.end()) {
        // Central and local racing each have their own deregistration day; 0 means none, and a run
        // on the day itself passes.
        const int deleted = race.Central ? master->second.CentralDeleted : master->second.LocalDeleted;
        if (deleted != 0 && day > deleted)
            Report(rDeregistered, race.SeAt[i],
                   "horse " + horse + " runs " + RaceName(se) + " on " + date + " after its deregistration");
    }
    const struct
    {
        const char* Kind;
        const char* Does;
        TRecordField Code;
    } people[] = {{race.Central ? "KS" : "NK", "rides", RecSE::KisyuCode},
                  {race.Central ? "CH" : "NC", "trains a runner", RecSE::ChokyosiCode}};
    for (const auto& p : people) {
        const auto it = FPersons.find(p.Kind + std::string(p.Code.Of(se)));
        if (it == FPersons.end() || day == 0) continue;
        const TPerson& person = it->second;
        // Called only when there is something to report, so the text is not built for every
        // runner.
        const auto who = [&] {
            return std::string(p.Kind) + " " + std::string(p.Code.Of(se)) + " " + p.Does + " " + RaceName(se) + " on " +
                   date;
        };
        // Both end days count as licensed: a ride on the day of issue or of withdrawal passes.
        if (day < person.Issued)
            Report(rLicensed, race.SeAt[i], who() + " before his licence");
        else if (person.Withdrawn != 0 && day > person.Withdrawn)
            Report(rLicensed, race.SeAt[i], who() + " after his licence was withdrawn");
    }
}

} // namespace FeedCheck
