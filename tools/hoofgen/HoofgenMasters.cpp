/*
 * Writes the people, horse, breeding, training and ability-test records and the code changes, from
 * the simulated world and the career book. Records are built in the shared buffer FRec: Begin
 * starts one, puts at fixed positions fill it, and Add hands it to a service's writer, so a filled
 * FRec must be added before the next Begin. AbilityTests and HillTraining mark their horses as
 * Listed in the world, and the horse masters cover listed horses only, so those two must run
 * first. Names, dates and people are recomputed from Mix seeds, so records of one horse agree only
 * while their formulas do.
 */
#include "HoofgenMasters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

// The masters and the other records: statistics, people, horses, courses, pedigrees, training.

namespace Hoofgen {

// FMake, the day before the base date, is the making date of the masters and the start of their
// stamps. The world is taken as non-const because the training and test methods mark horses in it;
// the career book is only read.
TMasterRecords::TMasterRecords(TFeedWriter& jv, TFeedWriter& nv, TWorld& world, const TCareerBook& book,
                               const QDate& base, const QDate& start)
    : FJV(jv), FNV(nv), FWorld(world), FBook(book), FBase(base), FStart(start), FBaseYear(base.year()),
      FMake(D8(base.addDays(-1)))
{
}

// Starts the record and fills the part jockeys and trainers share; the caller adds region,
// statistics blocks and the writing. The two layouts part at position 75: the jockey's kana, short
// and roman names stand 34 places further on than the trainer's.
void TMasterRecords::PersonHead(const char* kind, const std::string& code, std::uint64_t seed, bool trainer,
                                const TWorld::TPersonKind& k, int master, int i)
{
    // The master argument picks the name table: 0 central jockeys, 1 central trainers, 2 local
    // jockeys, 3 local trainers. CodeChanges uses the same numbers for the local people.
    const Names::TPersonName& name = FWorld.Names().Person(master, i);
    FRec.Begin(kind, '1', FMake);
    FRec.Put(11, code);
    FRec.Char(16, k.Withdrawn ? '1' : '0');
    FRec.Put(17, Fmt("%04lld0401", k.IssueYear));
    FRec.Put(25, k.Withdrawn ? Fmt("%04lld0331", k.WithdrawalYear) : std::string("00000000"));
    // Jockeys take their licence at 18 to 21, trainers at 28 to 42.
    const int licensedAt = trainer ? 28 + static_cast<int>(seed / 3 % 15) : 18 + static_cast<int>(seed / 3 % 4);
    // The birth date is counted back from the licence year. Seed 100 gives a jockey 18 + 33 % 4 =
    // 19 years, month 1 + 100 % 12 = 5 and day 1 + 100 % 28 = 17, so a licence of 2010 means
    // 19910517. Days stop at 28 so that the date exists in every month.
    FRec.Put(33, Fmt("%04lld%02lld%02lld", k.IssueYear - licensedAt, 1 + static_cast<long long>(seed % 12),
                     1 + static_cast<long long>(seed % 28)));
    FRec.Put(41, name.Full, 34);
    const std::string& shortName = FWorld.Names().Short(master, i);
    if (trainer) {
        FRec.Put(75, name.Kana, 30);
        FRec.Put(105, shortName, 8);
        FRec.Put(113, name.Roman, 80);
    } else {
        FRec.Put(109, name.Kana, 30);
        FRec.Put(139, shortName, 8);
        FRec.Put(147, name.Roman, 80);
        // Riding qualification: flat and jumps, flat only, jumps only.
        FRec.Char(228, seed % 9 == 0 ? '1' : seed % 9 == 1 ? '3' : '2');
        FRec.Num(229, 1, k.Apprentice);
    }
}

// Goes through the central service (svc 0) and then the local one (svc 1), writing jockeys,
// trainers, owners and breeders, and ends with the horses. Since Horses skips what is not listed,
// whatever marks horses must have run before this call.
void TMasterRecords::Masters()
{
    // File dates ending in 9999 stand for a whole year, as here; the training and test records use
    // yyyymm99 for a month, and the code changes a full day.
    const std::string year = Fmt("%04lld9999", FBaseYear);
    const std::string stamp = FMake + "200000";
    // Jockeys and trainers of both services.
    for (int svc = 0; svc < 2; ++svc) {
        bool local = svc == 1;
        TFeedWriter& w = local ? FNV : FJV;
        for (int i = 0; i < TCareerBook::PersonCount(local ? TCareerBook::NK : TCareerBook::KS); ++i) {
            // The first number of Mix keeps the kinds of people apart: 11 and 21 for jockeys, 12
            // and 22 for trainers, 13 and 23 for owners' silks. Without it, person i of each kind
            // would share one seed.
            const std::uint64_t seed = Mix(local ? 21 : 11, i);
            const TWorld::TPersonKind k = FWorld.PersonKindOf(local, true, i, seed);
            PersonHead(local ? "NK" : "KS", JockeyCode(local, i), seed, false, k, local ? 2 : 0, i);
            FRec.Num(230, 1, local ? 3 : 1 + i % 2);
            if (local) FRec.Put(231, FWorld.Region(local, k, i), 20);
            // Banei trainers are numbered after the NCCount other local trainers, so a Banei
            // jockey is tied to a Banei trainer and not to one of the flat courses. Withdrawn
            // jockeys, and those whose index divides by four, get no trainer's name.
            const int trainer = k.Banei ? NCCount + i % BaneiTrainers : i % (local ? NCCount : CHCount);
            if (!k.Withdrawn && i % 4 != 0) FRec.Put(256, TrainerShort(local, trainer), 8);
            // Positions of the three statistics blocks. Central blocks are 1052 long and local
            // ones 1464, for trainers as well as jockeys, so only the starting points differ
            // between the two kinds of people.
            static const std::size_t ks[3] = {1015, 2067, 3119}, nk[3] = {1135, 2599, 4063};
            FBook.PutPersonBlocks(FRec, local ? TCareerBook::NK : TCareerBook::KS, i, local ? nk : ks);
            w.Add("DIFN", year, stamp, FRec);
            // FRec still holds the record just added, so the central service delivers the same
            // content under a second data kind. Nothing may refill FRec between the two calls.
            if (!local) FJV.Add("RCVN", year, stamp, FRec);
        }
        for (int i = 0; i < TCareerBook::PersonCount(local ? TCareerBook::NC : TCareerBook::CH); ++i) {
            const std::uint64_t seed = Mix(local ? 22 : 12, i);
            const TWorld::TPersonKind k = FWorld.PersonKindOf(local, false, i, seed);
            PersonHead(local ? "NC" : "CH", TrainerCode(local, i), seed, true, k, local ? 3 : 1, i);
            FRec.Num(194, 1, local ? 3 : 1 + i % 2);
            if (local) FRec.Put(195, FWorld.Region(local, k, i), 20);
            static const std::size_t ch[3] = {704, 1756, 2808}, nc[3] = {704, 2168, 3632};
            FBook.PutPersonBlocks(FRec, local ? TCareerBook::NC : TCareerBook::CH, i, local ? nc : ch);
            w.Add("DIFN", year, stamp, FRec);
            if (!local) FJV.Add("RCVN", year, stamp, FRec);
        }
        // Owners and breeders.
        for (int kind = 0; kind < 2; ++kind) {
            bool owner = kind == 0;
            const TCareerBook::TMaster master =
                owner ? (local ? TCareerBook::NN : TCareerBook::BN) : (local ? TCareerBook::NB : TCareerBook::BR);
            const char* name = owner ? (local ? "NN" : "BN") : (local ? "NB" : "BR");
            // A central block is 60 long: year 4, prize 10, a second prize 10 and counts 36. A
            // local block adds a 20-digit zero field and a second set of 36 for Banei, which makes
            // 116. The second block of a local owner thus starts at 475 + 116 = 591.
            std::size_t blocks = owner ? (local ? 475 : 355) : 423;
            std::size_t blockLength = local ? 116 : 60;
            for (int i = 0; i < TCareerBook::PersonCount(master); ++i) {
                FRec.Begin(name, '1', FMake);
                const Names::TOwnerName full = owner ? Owner(local, i) : Breeder(local, i);
                if (owner) {
                    FRec.Put(11, OwnerCode(i));
                    // The legal form goes into this first name only; the next field repeats the
                    // name without it. Breeders follow the same pattern with another legal form.
                    FRec.Put(17, (full.Company ? Names::Sjis("株式会社") : std::string()) + full.Name, 64);
                    FRec.Put(81, full.Name, 64);
                    FRec.Put(145, full.Kana, 50);
                    FRec.Put(195, full.Roman, 100);
                    FRec.Put(295, Names::Silks(Mix(local ? 23 : 13, i)), 60);
                    // Some local owners register a second colours.
                    if (local && i % 5 == 2) FRec.Put(355, Names::Silks(Mix(33, i)), 60);
                } else {
                    FRec.Put(11, BreederCode(i));
                    FRec.Put(19, (full.Company ? Names::Sjis("有限会社") : std::string()) + full.Name, 72);
                    FRec.Put(91, full.Name, 72);
                    FRec.Put(163, full.Kana, 72);
                    FRec.Put(235, full.Roman, 168);
                    FRec.Put(403, Names::Place(Mix(15, i)), 20);
                }
                // Owners and breeders carry two blocks, not the three of jockeys and trainers:
                // Block[0] under the base year, then Block[2] under year 0. Block[1] is passed
                // over.
                for (int b = 0; b < 2; ++b) {
                    const TStatBlock& s = FBook.Person(master, i).Block[b == 0 ? 0 : 2];
                    std::size_t at = blocks + blockLength * b;
                    FRec.Num(at, 4, b == 0 ? FBaseYear : 0);
                    FRec.Num(at + 4, 10, s.Prize);
                    FRec.Num(at + 14, 10, local ? s.BaneiPrize : 0);
                    if (local) {
                        FRec.Num(at + 24, 20, 0);
                        TCareerBook::PutCounts(FRec, at + 44, s.All);
                        TCareerBook::PutCounts(FRec, at + 80, s.Banei);
                    } else {
                        TCareerBook::PutCounts(FRec, at + 24, s.All);
                    }
                }
                w.Add("DIFN", year, stamp, FRec);
                if (!local) FJV.Add("RCVN", year, stamp, FRec);
            }
        }
    }
    Horses();
}

// movedKetto: the central number of a horse moved to local racing (its local record).
void TMasterRecords::HorseRecord(bool local, int birthYear, int serial, bool moved)
{
    // A horse that moved keeps its central seed and number in its local record, so name, sex, coat
    // and birth date match in both. That is why the code below tests local && !moved wherever the
    // horse's identity counts, and plain local where the layout or the service's people count.
    std::uint64_t seed = Mix(local && !moved ? 3 : 1, birthYear, serial);
    FRec.Begin(local ? "NU" : "UM", '1', moved ? Fmt("%04lld0102", FBaseYear) : FMake);
    FRec.Put(11, Ketto(local && !moved, birthYear, serial));
    const bool retired = !local && FWorld.Retired(birthYear, serial);
    FRec.Char(21, retired ? '1' : '0');
    FRec.Put(22, Fmt("%04lld0601", birthYear + 2));
    FRec.Put(30,
             retired ? D8(QDate::fromJulianDay(FWorld.DeregistrationDay(birthYear, seed))) : std::string("00000000"));
    // Foals are born from March to May: seed 100 gives month 3 + 100 % 3 = 4 and day 1 + 20 % 28 =
    // 21. SKRecord repeats this formula, so change both together or the two records of a horse
    // will disagree on its birthday.
    FRec.Put(38, Fmt("%04lld%02lld%02lld", birthYear, 3 + static_cast<long long>(seed % 3),
                     1 + static_cast<long long>(seed / 5 % 28)));
    FRec.Put(46, Names::Horse(seed), 36);
    FRec.Char(178, local || retired ? '0' : '1');
    // Banei horses are told apart by their serials, which start at BaneiSerial0. A moved horse is
    // left out of the test because its serial belongs to the central numbering.
    const bool banei = local && !moved && serial >= BaneiSerial0;
    FRec.Num(198, 2, SymbolOf(seed, banei));
    FRec.Num(200, 1, SexOf(seed));
    FRec.Char(201, BreedOf(banei));
    FRec.Num(202, 2, CoatOf(seed));
    std::string anc[14];
    FWorld.Pedigree(seed, birthYear, FWorld.HorseFoalIndex(local && !moved, serial), anc, banei);
    // Fourteen ancestors of 46 places, a 10-place number and a 36-place name. The last starts at
    // 204 + 46 * 13 = 802 and ends just before the next field at 848.
    for (int k = 0; k < 14; ++k) {
        FRec.Put(204 + 46 * k, anc[k]);
        FRec.Put(214 + 46 * k, BreedingName(anc[k]), 36);
    }
    int trainer = FWorld.TrainerOf(local && !moved, banei, seed);
    // Owner and breeder divide the seed by different numbers so that they do not change in step.
    // OverseasRace and SKRecord use the same divisors for central horses; altering one here would
    // give a horse different people in different records.
    int owner = static_cast<int>((seed / 7) % (local ? NNCount : BNCount));
    int breeder = static_cast<int>((seed / 11) % (local ? NBCount : BRCount));
    const bool movedAway = !local && FWorld.MovedToLocal(birthYear, serial);
    // A central horse that moved on is marked 3 like the local ones, although its record stays
    // with the central service. Otherwise the trainer's index decides: even gives 1, odd gives 2.
    FRec.Num(848, 1, local || movedAway ? 3 : 1 + trainer % 2);
    FRec.Put(849, TrainerCode(local, trainer));
    FRec.Put(854, TrainerShort(local, trainer), 8);
    // The region of a local horse is that of its trainer.
    if (local) FRec.Put(862, FWorld.TrainerRegion(banei, trainer), 20);
    FRec.Put(882, BreederCode(breeder));
    FRec.Put(890, BreederName(local, breeder), 72);
    FRec.Put(962, Names::Place(seed / 19), 20);
    FRec.Put(982, OwnerCode(owner));
    FRec.Put(988, OwnerName(local, owner), 64);
    THorseCareer career = FBook.Horse(local && !moved, banei, birthYear, serial);
    // The local record of a horse that moved on holds its runs, but the prizes stay
    // with its central record: a profile adds the two records' prizes.
    if (moved) career.Prize = career.Earned = 0;
    TCareerBook::PutHorse(FRec, local, career);
}

// Writes the listed horses of both services, Banei horses excepted. The statistics are one flat
// table, a whole pool per birth year: with a pool of 1000, slot 2345 would be serial 345 of the
// third birth year. Central horses also bring their pedigree record and, for some serials, a sale
// and a name-meaning record.
void TMasterRecords::Horses()
{
    for (int svc = 0; svc < 2; ++svc) {
        bool local = svc == 1;
        int pool = local ? LocalPool : CentralPool;
        const auto& stats = FWorld.Stats(local, false);
        for (std::size_t slot = 0; slot < stats.size(); ++slot) {
            if (!stats[slot].Listed) continue;
            int birthYear = FWorld.FirstBirth() + static_cast<int>(slot / pool), serial = static_cast<int>(slot % pool);
            HorseRecord(local, birthYear, serial);
            std::string file = Fmt("%04lld9999", birthYear);
            (local ? FNV : FJV).Add("DIFN", file, FMake + "200000", FRec);
            // The local record is built in the same FRec and wipes out the central one, so the
            // central record is built again afterwards. Without that the TCVN delivery below would
            // send the local record through the central service.
            if (!local && FWorld.MovedToLocal(birthYear, serial)) {
                HorseRecord(true, birthYear, serial, true);
                FNV.Add("DIFN", file, FMake + "200000", FRec);
                HorseRecord(false, birthYear, serial);
            }
            if (!local && birthYear >= FBaseYear - 7 && serial % 10 == 0) FJV.Add("TCVN", file, FMake + "200000", FRec);
            if (!local) {
                SKRecord(birthYear, serial);
                FJV.Add("BLDN", file, FMake + "210000", FRec);
                // Sale prices come again with the horse's other records, so a later
                // feed brings those of the horses it adds.
                if (serial % 5 == 0) {
                    // Filed under the year after the birth, the year of the sale that HSRecord
                    // writes. SKRecord and HSRecord only fill FRec, so their Add must follow at
                    // once.
                    HSRecord(birthYear, serial);
                    FJV.Add("HOSN", Fmt("%04lld9999", birthYear + 1), FMake + "210000", FRec);
                }
                if (serial % 3 == 0) {
                    FRec.Begin("HY", '1', FMake);
                    FRec.Put(11, Ketto(false, birthYear, serial));
                    FRec.Put(21, Names::Horse(Mix(1, birthYear, serial)), 36);
                    FRec.Put(57, Names::Sjis("冠名＋") + Names::Place(serial), 64);
                    FJV.Add("HOYU", Fmt("%04lld9999", FBaseYear), FMake + "200000", FRec);
                }
            }
        }
    }
}

// The local horse records of the Banei horses that ran.
void TMasterRecords::BaneiHorses()
{
    // Banei horses have a table of their own, indexed from 0, while their serials start at
    // BaneiSerial0; the offset is added back here, and HorseRecord recognises them by it. Runs
    // after AbilityTests, which lists the horses of the Banei heats as well.
    const auto& banei = FWorld.Stats(true, true);
    for (std::size_t slot = 0; slot < banei.size(); ++slot) {
        if (!banei[slot].Listed) continue;
        const int birthYear = FWorld.FirstBirth() + static_cast<int>(slot / BaneiPool);
        const int serial = BaneiSerial0 + static_cast<int>(slot % BaneiPool);
        HorseRecord(true, birthYear, serial);
        FNV.Add("DIFN", Fmt("%04lld9999", birthYear), FMake + "200000", FRec);
    }
}

// Derives the name from the number alone. The seed must stay equal to the one in BreedingRecords,
// where sex + 1 gives 1 for a stallion and 2 for a mare, since that seed also decides the horse's
// coat and origin.
std::string TMasterRecords::BreedingName(const std::string& b)
{
    return Names::Horse(Mix(TWorld::LayerOf(b) + 100, TWorld::IsStallion(b) ? 1 : 2, TWorld::IndexOf(b)));
}

void TMasterRecords::SKRecord(int birthYear, int serial)
{
    std::uint64_t seed = Mix(1, birthYear, serial);
    FRec.Begin("SK", '1', FMake);
    FRec.Put(11, Ketto(false, birthYear, serial));
    FRec.Put(21, Fmt("%04lld%02lld%02lld", birthYear, 3 + static_cast<long long>(seed % 3),
                     1 + static_cast<long long>(seed / 5 % 28)));
    FRec.Num(29, 1, SexOf(seed));
    FRec.Char(30, '1');
    FRec.Num(31, 2, CoatOf(seed));
    FRec.Char(33, '0');
    FRec.Num(34, 4, 0);
    FRec.Put(38, BreederCode(static_cast<int>((seed / 11) % BRCount)));
    FRec.Put(46, Names::Place(seed / 19), 20);
    std::string anc[14];
    FWorld.Pedigree(seed, birthYear, serial, anc);
    for (int k = 0; k < 14; ++k)
        FRec.Put(66 + 10 * k, anc[k]);
}

void TMasterRecords::HSRecord(int birthYear, int serial)
{
    // The central seed, as in HorseRecord, which keeps sex, coat, breeder and market tied to the
    // same horse.
    std::uint64_t seed = Mix(1, birthYear, serial);
    std::string anc[14];
    FWorld.Pedigree(seed, birthYear, serial, anc);
    std::string host;
    std::string market = Names::Market(seed, host);
    FRec.Begin("HS", '1', FMake);
    FRec.Put(11, Ketto(false, birthYear, serial));
    FRec.Put(21, anc[0]);
    FRec.Put(31, anc[1]);
    FRec.Num(41, 4, birthYear);
    FRec.Num(45, 6, 100 + static_cast<long long>(seed % 6));
    FRec.Put(51, host, 40);
    // The sale falls in the July after the birth year, at age one, and its title starts with that
    // year. Title, both dates and the age field have to move together.
    FRec.Put(91, Fmt("%04lld", birthYear + 1) + market, 80);
    FRec.Put(171, Fmt("%04lld0710", birthYear + 1));
    FRec.Put(179, Fmt("%04lld0712", birthYear + 1));
    FRec.Num(187, 1, 1);
    // Prices run in steps of 100,000 from 1,000,000 to 40,900,000: seed 100 gives (10 + 100) *
    // 100000 = 11,000,000.
    FRec.Num(188, 10, (10 + static_cast<long long>(seed % 400)) * 100000);
}

// Writes the breeding horses of all five layers whether or not a listed horse descends from them.
// Banei breeding horses share the layers but take indices from BaneiBreed0 upwards, and
// BreedingRecords tells them apart by that index.
void TMasterRecords::Pedigrees()
{
    const std::string stamp = FMake + "210000";
    const std::string file = Fmt("%04lld9999", FBaseYear);
    for (bool banei : {false, true})
        for (int layer = 0; layer < 5; ++layer)
            for (int sex = 0; sex < 2; ++sex)
                for (int i = 0; i < FWorld.PoolSize(layer, sex == 0, banei); ++i)
                    BreedingRecords(layer, sex, (banei ? BaneiBreed0 : 0) + i, file, stamp);
}

void TMasterRecords::BreedingRecords(int layer, int sex, int i, const std::string& file, const std::string& stamp)
{
    const bool banei = FWorld.IsBaneiBreeding(i);
    std::string b = Breeding(layer, sex == 0, i);
    std::uint64_t seed = Mix(layer + 100, sex + 1, i);
    FRec.Begin("HN", '1', FMake);
    FRec.Put(11, b);
    FRec.Num(21, 8, 0);
    const int birth = FWorld.BreedingBirth(layer, i);
    // Some young mares raced before going to stud: they carry that horse number.
    const std::string raced = !banei && layer == 0 && sex == 1 && i % 40 == 5 ? FWorld.RacedHorse(seed, birth) : "";
    // RacedHorse may come back empty even for a chosen mare, so the test is on the result; the
    // field then holds ten zeros.
    if (raced.empty())
        FRec.Num(29, 10, 0);
    else
        FRec.Put(29, raced);
    FRec.Char(39, '0');
    FRec.Put(40, BreedingName(b), 36);
    FRec.Num(196, 4, birth);
    FRec.Num(200, 1, sex + 1);
    FRec.Char(201, BreedOf(banei));
    FRec.Num(202, 2, CoatOf(seed));
    // The heavy horses' forebears came from France.
    bool imported = banei ? layer >= 1 || seed % 3 == 0 : layer >= 2 || seed % 7 == 0;
    // Imported are the layers from 2 up, or from 1 up for Banei, and a share of the younger ones
    // by seed. The flag, the import year (birth + 3) and the origin follow from this one value: a
    // country's name if imported, a place name if not.
    FRec.Num(204, 1, imported ? 1 : 0);
    FRec.Num(205, 4, imported ? birth + 3 : 0);
    FRec.Put(209, imported ? Names::Sjis(banei ? "仏国" : "米国") : Names::Place(seed), 20);
    std::string sire, dam;
    // Where Parents finds none, one 20-digit zero fills both parent numbers at 229 and 239.
    if (FWorld.Parents(b, sire, dam)) {
        FRec.Put(229, sire);
        FRec.Put(239, dam);
    } else {
        FRec.Num(229, 20, 0);
    }
    FJV.Add("BLDN", file, stamp, FRec);
    // Stallions of layer 0, Banei ones excepted, also get a bloodline record. It is built in FRec
    // only after the breeding record has been added.
    if (!banei && layer == 0 && sex == 0) {
        FRec.Begin("BT", '1', FMake);
        FRec.Put(11, b);
        FRec.Put(21, Fmt("%030lld", 0));
        FRec.Put(51, BreedingName(Breeding(4, true, static_cast<int>(seed % Stallions[4]))) + Names::Sjis("系"), 36);
        FRec.Put(87, Names::Sjis("父系をたどると") + BreedingName(b) + Names::Sjis("に至る系統。"), 6800);
        FJV.Add("BLDN", file, stamp, FRec);
    }
}

// Fills 60 runs for each centre on every Wednesday and Thursday of the last four weeks. Horses are
// drawn and tested: draw moves on with every attempt, k only when a horse is accepted, so a
// rejected draw leads to a new seed and the loop ends at 60 accepted runs.
void TMasterRecords::HillTraining()
{
    // Two morning runs on the hill in the week before each recent central race day: the
    // registered horses of the centre's trainers (美浦 the odd trainer codes, 栗東 the even).
    for (QDate day = FBase.addDays(-28); day <= FBase; day = day.addDays(1)) {
        if (day.dayOfWeek() != 3 && day.dayOfWeek() != 4) continue;
        for (int centre = 0; centre < 2; ++centre)
            for (int k = 0, draw = 0; k < 60; ++draw) {
                std::uint64_t seed = Mix(day.toJulianDay(), centre, draw);
                int serial = static_cast<int>(seed % CentralPool);
                int birthYear = day.year() - 3 - static_cast<int>(seed / 7 % 3);
                const std::uint64_t horse = Mix(1, birthYear, serial);
                // Accepts a horse only if its trainer belongs to this centre, its birth year is in
                // the world and it is still registered that day. The birth year must not fall
                // below FirstBirth, or the table index at the end would be negative.
                if (FWorld.TrainerOf(false, false, horse) % 2 != centre || birthYear < FWorld.FirstBirth() ||
                    FWorld.DeregistrationDay(birthYear, horse) <= day.toJulianDay())
                    continue;
                ++k;
                FRec.Begin("HC", '1', D8(day));
                FRec.Num(11, 1, centre);
                FRec.Put(12, D8(day));
                FRec.Num(20, 4, 600 + k);
                FRec.Put(24, Ketto(false, birthYear, serial));
                // Times are in tenths of a second, and the four sections add up to the whole. Seed
                // 30 gives f4 = 530 and l1 = 125: three quarters is 397, half is 265, so the
                // sections are 133, 132, 140 and 125.
                int f4 = 500 + static_cast<int>(seed % 60);
                int l1 = 115 + static_cast<int>(seed / 3 % 15);
                FRec.Num(34, 4, f4);
                FRec.Num(38, 3, f4 - (f4 * 3 / 4));
                FRec.Num(41, 4, f4 * 3 / 4);
                FRec.Num(45, 3, f4 * 3 / 4 - f4 / 2);
                FRec.Num(48, 4, f4 / 2);
                FRec.Num(52, 3, f4 / 2 - l1);
                FRec.Num(55, 3, l1);
                FJV.Add("SLOP", D8(day).substr(0, 6) + "99", D8(day) + "120000", FRec);
                THorseStats& hs = FWorld.Stats(
                    false, false)[static_cast<std::size_t>(birthYear - FWorld.FirstBirth()) * CentralPool + serial];
                // Listing the horse makes Horses write its master, so that no training record
                // names a horse the feed does not hold.
                hs.Listed = true;
            }
    }
}

// Holds tests on Tuesdays, from the feed's start but at least 28 and at most 365 days back: a feed
// of 7 days still starts 28 days before the base date, one of three years only 365. Runs before
// Masters because it lists the horses it uses.
void TMasterRecords::AbilityTests()
{
    // Weekly ability tests of young horses at two local courses.
    for (QDate day = std::min(std::max(FStart, FBase.addDays(-365)), FBase.addDays(-28)); day < FBase;
         day = day.addDays(1)) {
        if (day.dayOfWeek() != 2) continue;
        for (int course : {30, 44})
            for (int heat = 1; heat <= 3; ++heat) {
                std::uint64_t seed = Mix(day.toJulianDay(), course, heat);
                int distance = course == 30 ? 800 : 1000;
                FRec.Begin("NR", '1', D8(day));
                FRec.Put(11, D8(day));
                FRec.Num(19, 2, course);
                FRec.Num(21, 2, heat);
                FRec.Num(24, 4, distance);
                FRec.Num(32, 2, 24);
                FRec.Num(55, 1, 0);
                FRec.Num(56, 1, 1 + static_cast<int>(seed % 4));
                std::string month = D8(day).substr(0, 6) + "99";
                FNV.Add("NOSI", month, D8(day) + "180000", FRec);
                // Six young horses of the course's trainers, each with a jockey of the
                // course; the order and the times follow their ability and the day.
                const int birthYear = day.year() - 2;
                if (birthYear < FWorld.FirstBirth()) continue;
                const auto& horses = FWorld.LocalByCourse(birthYear, course);
                const auto& riders = FWorld.JockeysOf(LocalCourseIndex(course));
                // The draws below repeat until six different horses and six different riders are
                // found; with fewer than six to choose from they would never end.
                if (horses.size() < 6 || riders.size() < 6) continue;
                std::array<int, 6> serials{}, times{}, order{};
                for (int h = 0; h < 6; ++h) {
                    for (int k = 0;; ++k) {
                        // The attempt number k is part of the seed, so a horse already drawn gives
                        // way to a new draw instead of the same one again.
                        serials[h] = horses[Mix(seed, h, k) % horses.size()];
                        bool seen = false;
                        for (int e = 0; e < h; ++e)
                            seen = seen || serials[e] == serials[h];
                        if (!seen) break;
                    }
                    const double ability = FWorld.Ability(Mix(3, birthYear, serials[h]));
                    // Tenths of a second, faster with more ability: 800 m at ability 50 gives 800
                    // / 14.7 * 10 = 544, and the day adds 0 to 24.
                    times[h] = static_cast<int>(distance / (14.2 + ability / 100.0) * 10) +
                               static_cast<int>(Mix(seed, h, 9) % 25);
                }
                std::iota(order.begin(), order.end(), 0);
                // The sort is stable, so on equal times the lower post is placed first.
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
                // Each post's jockey drawn on its own, none twice in a heat, so that
                // heats of a day do not repeat each other's jockeys post by post.
                std::array<int, 6> rider{};
                for (int h = 0; h < 6; ++h)
                    for (int k = 0;; ++k) {
                        rider[h] = riders[Mix(seed, h, 100 + k) % riders.size()];
                        bool seen = false;
                        for (int e = 0; e < h; ++e)
                            seen = seen || rider[e] == rider[h];
                        if (!seen) break;
                    }
                for (int h = 1; h <= 6; ++h) {
                    const int serial = serials[h - 1];
                    std::uint64_t hseed = Mix(3, birthYear, serial);
                    const int t = times[h - 1];
                    // Searches the order for this post to turn it into a place. If order starts 2,
                    // 0, then post 3 is first and post 1 second.
                    int place = 1;
                    while (order[place - 1] != h - 1)
                        ++place;
                    // Four fast enough pass; the slowest two fail on time.
                    const bool pass = place <= 4;
                    FRec.Begin("NS", '1', D8(day));
                    FRec.Put(11, D8(day));
                    FRec.Num(19, 2, course);
                    FRec.Num(21, 2, heat);
                    FRec.Num(23, 2, h);
                    FRec.Put(25, Ketto(true, birthYear, serial));
                    FRec.Put(35, Names::Horse(hseed), 36);
                    FRec.Num(71, 1, SexOf(hseed));
                    FRec.Char(72, '1');
                    FRec.Num(75, 2, 2);
                    FRec.Put(82, TrainerShort(true, FWorld.TrainerOf(true, false, hseed)), 8);
                    FRec.Put(103, JockeyShort(true, rider[static_cast<std::size_t>(h - 1)]), 8);
                    FRec.Num(119, 3, 430 + static_cast<int>(hseed % 60));
                    FRec.Num(127, 2, place);
                    // Minutes, seconds and tenths: 556 becomes 0556, and 1034 becomes 1434, that
                    // is 1 minute 43.4 seconds.
                    FRec.Put(131, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10));
                    FRec.Char(145, pass ? '1' : '2');
                    FRec.Char(146, pass ? '0' : '1');
                    FRec.Num(167, 3, 370 + (t - times[order[0]]) / 2 + static_cast<int>(Mix(seed, h, 4) % 20));
                    FNV.Add("NOSI", month, D8(day) + "180000", FRec);
                    FWorld
                        .Stats(true,
                               false)[static_cast<std::size_t>(birthYear - FWorld.FirstBirth()) * LocalPool + serial]
                        .Listed = true;
                }
            }
        BaneiAbilityTest(day);
        FNV.CloseAll();
    }
}

// Writes one heat of five posts, each post with a fixed result from the outcomes table.
// AbilityTests calls it once on each test day, and it lists its horses in the Banei table for
// BaneiHorses.
void TMasterRecords::BaneiAbilityTest(const QDate& day)
{
    // One ばんえい heat a week: weights of a hexadecimal kind, and every result and
    // failure reason (合格, the three reasons of 不合格, 不参加).
    static const struct
    {
        char Result, Reason;
    } outcomes[] = {{'1', '0'}, {'2', '1'}, {'2', '2'}, {'2', '3'}, {'3', '0'}};
    constexpr int course = 83;
    const std::string month = D8(day).substr(0, 6) + "99";
    FRec.Begin("NR", '1', D8(day));
    FRec.Put(11, D8(day));
    FRec.Num(19, 2, course);
    FRec.Num(21, 2, 1);
    FRec.Num(24, 4, 200);
    FRec.Num(32, 2, 24);
    FRec.Num(55, 1, 0);
    FRec.Num(56, 1, 1);
    FNV.Add("NOSI", month, D8(day) + "180000", FRec);
    const int birthYear = day.year() - 2;
    const std::uint64_t seed = Mix(day.toJulianDay(), course, 1);
    // Each week takes the next five serials: day 100 of the year gives 100 / 7 = 14 and 14 * 5 =
    // 70, so posts 1 to 5 take offsets 70 to 74, wrapped round at BaneiPool.
    for (int h = 1; h <= 5; ++h) {
        // Horses of the Banei pool, numbered as Banei horses.
        // The young horses take their turns through the year.
        const int serial = BaneiSerial0 + ((day.dayOfYear() / 7) * 5 + h - 1) % BaneiPool;
        const std::uint64_t hseed = Mix(3, birthYear, serial);
        const bool ran = outcomes[h - 1].Result != '3';
        // Its own time, and the place among those that ran by it.
        auto timeOf = [&](int post) { return 1150 + static_cast<int>(Mix(seed, post, 9) % 200); };
        const int t = timeOf(h);
        // Counts the runners ahead of this one, the lower post winning a tie and the non-runner
        // left out. Times of 1200, 1180, 1180 and 1300 give places 3, 1, 2 and 4. The times are
        // recomputed from the seed, so every post sees the same ones.
        int place = 1;
        for (int e = 1; e <= 5; ++e)
            if (e != h && outcomes[e - 1].Result != '3' && (timeOf(e) < t || (timeOf(e) == t && e < h))) ++place;
        FRec.Begin("NS", '1', D8(day));
        FRec.Put(11, D8(day));
        FRec.Num(19, 2, course);
        FRec.Num(21, 2, 1);
        FRec.Num(23, 2, h);
        FRec.Put(25, Ketto(true, birthYear, serial));
        FRec.Put(35, Names::Horse(hseed), 36);
        FRec.Num(71, 1, SexOf(hseed));
        FRec.Char(72, BreedOf(true));
        FRec.Num(75, 2, 2);
        FRec.Put(82, TrainerShort(true, FWorld.TrainerOf(true, true, hseed)), 8);
        // Banei jockeys are numbered after the NKCount others. Adding the post to one draw gives
        // neighbouring posts neighbouring jockeys.
        FRec.Put(103, JockeyShort(true, NKCount + static_cast<int>((Mix(seed, 8) + h) % BaneiJockeys)), 8);
        // Weights run from 900 to 1149, which may need four decimal digits; in hexadecimal they
        // are 384 to 47D and fit the three places.
        FRec.Put(119, Fmt("%03llX", 900 + static_cast<long long>(hseed % 250)));
        FRec.Num(127, 2, ran ? place : 0);
        FRec.Put(131, ran ? Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) : std::string("0000"));
        FRec.Char(145, outcomes[h - 1].Result);
        FRec.Char(146, outcomes[h - 1].Reason);
        FNV.Add("NOSI", month, D8(day) + "180000", FRec);
        FWorld
            .Stats(true, true)[static_cast<std::size_t>(birthYear - FWorld.FirstBirth()) * BaneiPool +
                               static_cast<std::size_t>(serial - BaneiSerial0)]
            .Listed = true;
    }
}

void TMasterRecords::CodeChanges()
{
    // A jockey, a trainer and an owner of the local service under new codes.
    static const struct
    {
        const char* Kind;
        int Index;
    } changes[] = {{"KS", 3}, {"CH", 5}, {"BN", 8}};
    for (const auto& c : changes) {
        FRec.Begin("CD", '1', D8(FBase.addDays(-2)));
        FRec.Put(11, c.Kind);
        // The code fields are six wide. Jockey and trainer codes have five characters and are
        // filled up with a space; owner codes need none.
        std::string oldCode = c.Kind[0] == 'K'   ? JockeyCode(true, c.Index) + " "
                              : c.Kind[0] == 'C' ? TrainerCode(true, c.Index) + " "
                                                 : OwnerCode(c.Index);
        // The new owner code lies past the NNCount owners that horses are given, so it clashes
        // with none of them. The jockey becomes 39001 + 3 = 39004 and the trainer 39001 + 5 =
        // 39006.
        std::string newCode = c.Kind[0] == 'B' ? OwnerCode(NNCount + c.Index) : Fmt("%05lld ", 39001 + c.Index);
        FRec.Put(13, newCode, 6);
        FRec.Put(19, oldCode, 6);
        FRec.Put(25,
                 c.Kind[0] == 'B' ? OwnerName(true, c.Index)
                                  : FWorld.Names().Person(c.Kind[0] == 'K' ? 2 : 3, c.Index).Full,
                 64);
        FNV.Add("CHAN", D8(FBase.addDays(-2)), D8(FBase.addDays(-2)) + "200000", FRec);
    }
}

} // namespace Hoofgen
