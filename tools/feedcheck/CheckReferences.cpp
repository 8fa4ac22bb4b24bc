/*
 * Checks that horses, people and pedigrees of the master records agree with one another and with
 * the runners of the races. Masters reads the files once and fills the shared maps, among them
 * FHorses, FPeople, FBreeding and FFoals, so it has to run first. Horses, Pedigrees and DamFoals
 * then compare the masters among themselves, and Runner looks up each runner's horse, jockey,
 * trainer and owner in the same maps. Foal gathers births by dam, while Parent and SireAge judge
 * one descent at a time.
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

void TReferenceCheck::Masters(const std::vector<TFeedFile>& files)
{
    static const std::set<std::string> masters{"UM", "NU", "KS", "NK", "CH", "NC", "BN", "NN", "BR", "NB", "HN", "SK"};
    for (const TFeedFile& f : files) {
        const std::string& k = f.Name.Kind;
        if (!masters.count(k)) continue;
        // Only files of a master kind are registered, and their number goes into each reference
        // made below.
        const int file = AddFile(f.Path);
        ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
            const TRecRef at{file, index};
            if (k == "UM" || k == "NU") {
                const std::string number(RecUM::KettoNum.Of(rec));
                // A horse found in both UM and NU shares one entry. Birth and breed come from
                // whichever record is read last, while the two deletion dates are kept apart.
                THorse& h = FHorses[number];
                h.Birth = Digits(rec, RecUM::BirthYear);
                h.Breed = rec[Field::HorseBreed.Offset];
                (k == "UM" ? h.CentralDeleted : h.LocalDeleted) =
                    IsDate(RecUM::DeleteDate.Of(rec)) ? DayNumber(RecUM::DeleteDate.Of(rec)) : 0;
                if (k == "UM") {
                    h.Affiliation = rec[RecUM::SyozokuCD.Offset];
                    h.MasterPrize = Digits(rec, RecUM::HonSyokinHeichi);
                    h.MasterWins = Digits(rec, Field::HorseWins);
                    // Undated, it is taken to hold every run.
                    h.MasterMade = IsDate(RecHeader::MakeDate.Of(rec)) ? DayNumber(RecHeader::MakeDate.Of(rec))
                                                                       : std::numeric_limits<int>::max();
                    h.At = at;
                }
                // Keeps only the head of the record, which has to cover the positions that Horses
                // and Pedigrees read later.
                FHorseRecords.push_back({at, std::string(rec.substr(0, 900))});
                Foal(RecUM::DamBreedingNum.Of(rec), h.Birth, number, at);
            } else if (k == "KS" || k == "NK" || k == "CH" || k == "NC") {
                const std::string code(rec.substr(11, 5));
                // The kind is part of the key, so the same number in KS and NK stays two people.
                // Runner builds its keys the same way.
                FPeople.insert(k + code);
                Licence(at, k, code, rec);
                Person(at, k, code, rec);
            } else if (k == "BN" || k == "NN" || k == "BR" || k == "NB") {
                const bool owner = k == "BN" || k == "NN";
                const std::string code(rec.substr(11, owner ? 6 : 8));
                if (owner) FPeople.insert(k + code);
                // The owner and breeder lists show names: one name for one code.
                const std::string name = Text(rec, owner ? 81 : 91, owner ? 64 : 72);
                // emplace keeps the first code seen for a name within a kind. The same code coming
                // again is fine, and only a different one is reported.
                const auto [it, added] = FNames.emplace(k + name, code);
                if (!added && it->second != code)
                    Report(rOwnerNames, at,
                           std::string(owner ? "owner" : "breeder") + " name " + name + " of " + k + " " + code +
                               " also names " + it->second);
            } else if (k == "HN") {
                const std::string number(RecHN::BreedingNum.Of(rec));
                const int birth = Digits(rec, Field::BreedingBirthYear);
                // The 20 bytes are two numbers of 10, the sire first and then the dam, which
                // Pedigrees cuts apart again.
                FBreeding[number] = {birth, std::string(rec.substr(Field::BreedingSire.Offset, 20))};
                // A mare that raced is the same foal as her horse record.
                const std::string_view raced = Field::BreedingRaced.Of(rec);
                const bool racedNumber = raced != "0000000000" && Digits(raced, 0, 10) >= 0;
                // Filing her under her racing number lets DamFoals see both records as one foal.
                // Under the breeding number she would count as a second foal of the same year.
                Foal(Field::BreedingDam.Of(rec), birth, racedNumber ? std::string(raced) : number, at);
            } else if (k == "SK") {
                // The 14 ancestors that Pedigrees reads begin at 66 with 10 bytes each and end at
                // 206, within the 210 kept.
                FOffspring.push_back({at, std::string(rec.substr(0, 210))});
                Foal(Field::OffspringDam.Of(rec), Digits(rec, Field::OffspringBirthYear),
                     std::string(RecSK::KettoNum.Of(rec)), at);
            }
        });
    }
}

// Horses of the masters: a Banei horse (numbered "21...") is of a heavy breed, kept by
// a Banei trainer at a Banei course and bred from heavy horses that no flat horse
// descends from; a local horse's region is its trainer's.
void TReferenceCheck::Horses()
{
    static const std::set<std::string> baneiRegions{"ばんえい", "帯広", "北見", "岩見沢"};
    // Filled over all horses before they are compared, since a shared parent may show up on either
    // side first. emplace keeps the first foal as the example.
    std::map<std::string, std::string> baneiParents, flatParents; // parent, first foal
    for (const auto& [at, rec] : FHorseRecords) {
        const std::string number = rec.substr(11, 10);
        const bool banei = IsBaneiNumber(number);
        const std::string what = "horse " + number + ": ";
        static const char* const badStarts[] = {"ン", "ー", "ァ", "ィ", "ゥ", "ェ", "ォ",
                                                "ッ", "ャ", "ュ", "ョ", "ヮ", "ヵ", "ヶ"};
        const std::string name = Text(rec, RecUM::Bamei);
        // rfind from position 0 matches only at the start of the name. Japanese words do not begin
        // with these kana.
        for (const char* bad : badStarts)
            if (name.rfind(bad, 0) == 0) Report(rHorseName, at, what + "named " + name);
        const char breed = rec[Field::HorseBreed.Offset];
        // Works both ways: a Banei number with a flat breed and a flat number with a heavy breed
        // are both reported.
        if (IsHeavyBreed(breed) != banei)
            Report(rBanei, at, what + (banei ? "a Banei number with breed " : "a flat horse of breed ") + breed);
        for (int k = 0; k < 2; ++k)
            (banei ? baneiParents : flatParents)
                .emplace(rec.substr(Field::HorseSire.Offset + 46 * static_cast<std::size_t>(k), 10), number);
        // Only NU records go on to the region checks.
        if (rec.compare(0, 2, "NU") != 0) continue;
        const std::string region = Text(rec, RecUM::RegionName), trainer(RecUM::ChokyosiCode.Of(rec));
        if (banei != (baneiRegions.count(region) > 0))
            Report(rBanei, at, what + (banei ? "a Banei horse kept at " : "a flat horse kept at ") + region);
        const auto it = FPersons.find("NC" + trainer);
        if (it != FPersons.end() && it->second.Region != region)
            Report(rRegion, at, what + "kept at " + region + ", its trainer " + trainer + " at " + it->second.Region);
    }
    for (const auto& [parent, foal] : baneiParents) {
        const auto it = flatParents.find(parent);
        if (it != flatParents.end())
            Report(rBanei, {},
                   "Banei horse " + foal + " shares the parent " + parent + " with the flat horse " + it->second);
    }
}

void TReferenceCheck::Pedigrees()
{
    for (const auto& [at, rec] : FHorseRecords) {
        // Sire and dam stand 46 bytes apart, at 204 and 250. Both must be known breeding horses of
        // a fitting age, and the sire is also held to the covering age below.
        for (int k = 0; k < 2; ++k)
            Parent(at, std::string_view(rec).substr(204 + 46 * k, 10), Digits(rec, RecUM::BirthYear), "horse",
                   std::string_view(rec).substr(11, 10));
        SireAge(at, rec.substr(204, 10), Digits(rec, RecUM::BirthYear), "horse", rec.substr(11, 10));
    }
    for (const auto& [at, rec] : FOffspring)
        for (int k = 0; k < 14; ++k)
            if (!FBreeding.count(rec.substr(66 + 10 * k, 10)))
                Report(rPedigree, at,
                       "offspring " + rec.substr(11, 10) + ": ancestor " + rec.substr(66 + 10 * k, 10) +
                           " is not in the breeding horses");
    for (const auto& [number, horse] : FBreeding)
        for (int k = 0; k < 2; ++k) {
            const std::string parent = horse.Parents.substr(10 * k, 10);
            // Ten zeros mean that no parent is recorded for a breeding horse. The empty reference
            // is passed because FBreeding keeps no record position.
            if (parent != "0000000000") Parent({}, parent, horse.Birth, "breeding horse", number);
            if (k == 0 && parent != "0000000000") SireAge({}, parent, horse.Birth, "breeding horse", number);
        }
}

// A stallion covers from the spring he is 4: his first foals are born the year after.
void TReferenceCheck::SireAge(TRecRef at, const std::string& sire, int foalBirth, const char* what,
                              const std::string& foal)
{
    const auto it = FBreeding.find(sire);
    // A sire missing from the breeding horses is reported by Parent, so it is passed over here, as
    // are unknown births.
    if (it == FBreeding.end() || it->second.Birth <= 0 || foalBirth <= 0) return;
    // Counts the covering in the year before the birth. For a foal of 2020, a sire born in 2015
    // was 4 and passes, and one born in 2016 was 3 and is reported.
    const int age = foalBirth - 1 - it->second.Birth;
    if (age < 4)
        Report(rSireAge, at,
               std::string(what) + " " + foal + ": sire " + sire + " covered its dam at " + std::to_string(age));
}

// A dam has at most one foal a year: the foals of the horse masters, the offspring and
// the breeding horses counted once each.
void TReferenceCheck::DamFoals()
{
    for (auto& [key, foals] : FFoals) {
        // std::unique drops only neighbours, so equal numbers must first be sorted together. The
        // same foal often comes from its horse record and its offspring record.
        std::sort(foals.begin(), foals.end(), [](const TFoal& a, const TFoal& b) { return a.Number < b.Number; });
        foals.erase(std::unique(foals.begin(), foals.end(),
                                [](const TFoal& a, const TFoal& b) { return a.Number == b.Number; }),
                    foals.end());
        if (foals.size() < 2) continue;
        std::vector<std::string> numbers;
        for (const TFoal& f : foals)
            numbers.push_back(f.Number);
        // The key is the dam's 10 digits followed by the year, as Foal joins them, so it can be
        // split at 10.
        Report(rDamFoals, foals[1].At,
               "dam " + key.substr(0, 10) + " has " + std::to_string(foals.size()) + " foals born in " +
                   key.substr(10) + ": " + Joined(numbers));
    }
}

void TReferenceCheck::Foal(std::string_view dam, int birth, std::string number, TRecRef at)
{
    // Without a birth year or a dam number, unrelated foals would gather under one key and look
    // like siblings.
    if (birth <= 0 || Digits(dam, 0, 10) <= 0) return;
    FFoals[std::string(dam) + std::to_string(birth)].push_back({std::move(number), at});
}

void TReferenceCheck::Parent(TRecRef at, std::string_view parent, int foalBirth, const char* what,
                             std::string_view foal)
{
    auto it = FBreeding.find(std::string(parent));
    if (it == FBreeding.end()) {
        Report(rPedigree, at,
               std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) +
                   " is not in the breeding horses");
        // it points past the end here, so its birth must not be read below.
        return;
    }
    const int age = foalBirth - it->second.Birth;
    // Covers sires and dams alike. For a horse born in 2020 a parent born from 1995 to 2017
    // passes, and one born in 2018 gives 2 and is reported.
    if (age < 3 || age > 25)
        Report(rPedigree, at,
               std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) + " is born " +
                   std::to_string(age) + " years before it");
}

void TReferenceCheck::Runner(const TRace& race, std::size_t i)
{
    const std::string& se = race.Se[i];
    const TRecRef at = race.SeAt[i];
    const std::string horse(RecSE::KettoNum.Of(se));
    // A lambda, so the text is built only when something is reported, not for each of the many
    // runners that agree with the masters.
    const auto what = [&] { return "runner " + horse + " of race " + se.substr(11, 16) + ": "; };
    const char breed = se[RecSE::HinsyuCD.Offset];
    const auto master = FHorses.find(horse);
    if (master == FHorses.end())
        Report(rMasters, at, what() + "horse not in the masters");
    else if (master->second.Breed != breed)
        Report(rBanei, at, what() + "breed " + breed + ", " + master->second.Breed + " in the masters");
    const bool baneiCourse = IsBaneiCourse(RecSE::JyoCD.Of(se));
    // Numbers of equal length compare as text just as they do as numbers, so anything below
    // "21..." is caught without converting.
    if (baneiCourse && horse < "2100000000") Report(rBanei, at, what() + "a Banei horse without a Banei number");
    // Tested on the runner's own breed, apart from the comparison with the masters, so it also
    // works for a horse they do not hold.
    if (baneiCourse != IsHeavyBreed(breed))
        Report(rBanei, at, what() + "breed " + breed + (baneiCourse ? " in a Banei race" : " in a flat race"));
    const bool central = race.Central;
    // The kind of master to search depends on whether the race is central or local. Position and
    // width are those of the jockey, trainer and owner codes in the runner record, and the owner's
    // is 6 wide as in Masters.
    const struct
    {
        const char* Kind;
        std::size_t At, Width;
    } people[] = {{central ? "KS" : "NK", 296, 5}, {central ? "CH" : "NC", 85, 5}, {central ? "BN" : "NN", 98, 6}};
    for (const auto& p : people)
        if (!FPeople.count(p.Kind + se.substr(p.At, p.Width)))
            Report(rMasters, at, what() + p.Kind + " " + se.substr(p.At, p.Width) + " not in the masters");
}

} // namespace FeedCheck
