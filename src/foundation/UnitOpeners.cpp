/*
 * Keeps one replaceable callback for each kind of window and forwards open requests to it. Setters
 * move a callable into a slot of one of two function-local statics, the Has functions test that
 * slot, and the open functions call it with their arguments unchanged, on the caller's stack. A
 * later registration replaces the earlier one, and registering an empty function makes the slot
 * count as unregistered again. Nothing here locks, so registering while another thread opens a
 * window needs outside synchronisation.
 */
#include "foundation/UnitOpeners.h"

#include <array>
#include <utility>

namespace Openers
{
namespace
{
struct TRegistry
{
    TOpenRace Denma;
    TOpenRaceList DenmaList;
    TOpenRace Seiseki;
    TOpenRaceList SeisekiList;
    TOpenHorse Horse;
    // Indexed by TPerson through PersonIndex, so the size must grow with the enumeration.
    std::array<TOpenPerson, 4> Person;
    TChooseRacecourses Racecourses;
};

TRegistry& Registry()
{
    // Built on the first call, so a setter run from another unit's static initialiser still finds
    // a constructed registry.
    static TRegistry registry;
    return registry;
}

std::size_t PersonIndex(TPerson person)
{
    // Relies on the enumerators counting from 0 without gaps: Kisyu gives 0, Seisansya 3. The
    // value is not range-checked.
    return static_cast<std::size_t>(person);
}
} // namespace

void SetDenmaOpener(TOpenRace opener)
{
    Registry().Denma = std::move(opener);
}

void SetDenmaListOpener(TOpenRaceList opener)
{
    Registry().DenmaList = std::move(opener);
}

bool HasDenmaOpener()
{
    // Tells of the single-race slot only; DenmaList is registered separately and may differ.
    return static_cast<bool>(Registry().Denma);
}

void OpenDenma(const std::string& date, const std::string& jyoCD, const std::string& raceNum)
{
    if (Registry().Denma) Registry().Denma(date, jyoCD, raceNum);
}

void OpenDenmaList(const std::vector<std::string>& raRecords, int position)
{
    if (Registry().DenmaList) Registry().DenmaList(raRecords, position);
}

void SetSeisekiOpener(TOpenRace opener)
{
    Registry().Seiseki = std::move(opener);
}

void SetSeisekiListOpener(TOpenRaceList opener)
{
    Registry().SeisekiList = std::move(opener);
}

bool HasSeisekiOpener()
{
    return static_cast<bool>(Registry().Seiseki);
}

void OpenSeiseki(const std::string& date, const std::string& jyoCD, const std::string& raceNum)
{
    if (Registry().Seiseki) Registry().Seiseki(date, jyoCD, raceNum);
}

void OpenSeisekiList(const std::vector<std::string>& raRecords, int position)
{
    if (Registry().SeisekiList) Registry().SeisekiList(raRecords, position);
}

void SetHorseProfileOpener(TOpenHorse opener)
{
    Registry().Horse = std::move(opener);
}

bool HasHorseProfileOpener()
{
    return static_cast<bool>(Registry().Horse);
}

bool OpenHorseProfile(const std::string& kettoNum, const std::string& birthYear, int preference)
{
    // False also when no opener is registered, so only HasHorseProfileOpener tells that from a
    // horse not found.
    return Registry().Horse ? Registry().Horse(kettoNum, birthYear, preference) : false;
}

void SetPersonProfileOpener(TPerson person, TOpenPerson opener)
{
    Registry().Person[PersonIndex(person)] = std::move(opener);
}

bool HasPersonProfileOpener(TPerson person)
{
    return static_cast<bool>(Registry().Person[PersonIndex(person)]);
}

void OpenPersonProfile(TPerson person, const std::string& code, int tab)
{
    // The reference spares a copy of the callable, and the slot is looked up once.
    if (const auto& opener = Registry().Person[PersonIndex(person)]) opener(code, tab);
}

void SetRacecourseChoiceOpener(TChooseRacecourses opener)
{
    Registry().Racecourses = std::move(opener);
}

bool HasRacecourseChoiceOpener()
{
    return static_cast<bool>(Registry().Racecourses);
}

bool ChooseRacecourses(QWidget* owner, int mode)
{
    return Registry().Racecourses ? Registry().Racecourses(owner, mode) : false;
}

namespace
{
struct TBettingOpeners
{
    TOpenRaceRecord Odds;
    TOpenRaceRunners KaimeIchiran;
};

TBettingOpeners& BettingOpeners()
{
    static TBettingOpeners openers;
    return openers;
}
} // namespace

void SetOddsViewOpener(TOpenRaceRecord opener)
{
    BettingOpeners().Odds = std::move(opener);
}

bool HasOddsViewOpener()
{
    return static_cast<bool>(BettingOpeners().Odds);
}

void OpenOddsView(const std::string& raRecord)
{
    if (BettingOpeners().Odds) BettingOpeners().Odds(raRecord);
}

void SetKaimeIchiranOpener(TOpenRaceRunners opener)
{
    BettingOpeners().KaimeIchiran = std::move(opener);
}

bool HasKaimeIchiranOpener()
{
    return static_cast<bool>(BettingOpeners().KaimeIchiran);
}

void OpenKaimeIchiran(const std::string& raRecord, const std::vector<std::string>& runnerRecords)
{
    if (BettingOpeners().KaimeIchiran) BettingOpeners().KaimeIchiran(raRecord, runnerRecords);
}

void ClearOpeners()
{
    // Assigning fresh structs destroys the stored callables with whatever they captured; both
    // statics need it, since neither holds the other's slots.
    Registry() = TRegistry();
    BettingOpeners() = TBettingOpeners();
}

} // namespace Openers
