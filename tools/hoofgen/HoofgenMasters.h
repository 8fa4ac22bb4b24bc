#pragma once

#include <cstdint>
#include <string>

#include <QDate>

#include "HoofgenCareers.h"
#include "HoofgenCommon.h"
#include "HoofgenRecord.h"
#include "HoofgenWorld.h"

namespace Hoofgen {

// The masters and the other records of the world: jockeys, trainers, owners, breeders
// and horses with their careers (from the career book), pedigrees and breeding horses,
// hill training, ability tests and code changes. Written from the world as the races
// left it; the horses of the training and test records are listed in it for the masters.
class TMasterRecords
{
public:
    // jv, nv: the feed's two services; base, start: the feed's day and first day.
    TMasterRecords(TFeedWriter& jv, TFeedWriter& nv, TWorld& world, const TCareerBook& book, const QDate& base,
                   const QDate& start);

    void HillTraining();
    void AbilityTests();
    // The people's and the listed horses' masters.
    void Masters();
    void BaneiHorses();
    void Pedigrees();
    void CodeChanges();

private:
    void PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer,
                    const TWorld::TPersonKind& k, int master, int i);
    void HorseRecord(bool local, int birthYear, int serial, bool moved = false);
    void Horses();
    static std::string BreedingName(const std::string& b);
    void SKRecord(int birthYear, int serial);
    void HSRecord(int birthYear, int serial);
    void BreedingRecords(int layer, int sex, int i, const std::string& file, const std::string& stamp);
    void BaneiAbilityTest(const QDate& day);
    const std::string& JockeyShort(bool local, int i) const { return FWorld.Names().JockeyShort(local, i); }
    const std::string& TrainerShort(bool local, int i) const { return FWorld.Names().TrainerShort(local, i); }

    TFeedWriter &FJV, &FNV;
    TWorld& FWorld;
    const TCareerBook& FBook;
    const QDate FBase, FStart;
    const int FBaseYear;
    const std::string FMake; // the masters' creation date: the day before the feed's
    TRec FRec;
};

} // namespace Hoofgen
