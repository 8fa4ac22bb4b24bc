#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// The ways one window opens another by key. Each is registered at program start by
// the unit that provides the window, so that no window includes another subsystem's
// window. An opener that is not registered does nothing (and reports false); the
// button or menu item that would call it is disabled while Has* is false.
namespace Openers
{

// A race by key: race date "yyyymmdd", racecourse code (2 characters), race number
// (2 characters).
using TOpenRace = std::function<void(const std::string& date, const std::string& jyoCD, const std::string& raceNum)>;
// A list of races (their RA records, as stored) and the position of the one to show.
using TOpenRaceList = std::function<void(const std::vector<std::string>& raRecords, int position)>;
// A horse by pedigree number (10 characters), birth year (text) and the store to look
// in first (0 central, 1 local). False when the horse is in neither store.
using TOpenHorse = std::function<bool(const std::string& kettoNum, const std::string& birthYear, int preference)>;
// A person by key (jockeys and trainers: the 5-character code; owners: the 6-character
// code and the 64-byte name; breeders: the 8-character code and the 72-byte name, as
// stored) and the page to show first (0 central, 1 local).
using TOpenPerson = std::function<void(const std::string& code, int tab)>;
// The racecourse multi-choice of a search (mode 2 race search, 3 statistics search),
// owned by owner. True when the user confirmed a new choice (stored in the settings).
using TChooseRacecourses = std::function<bool(QWidget* owner, int mode)>;

enum class TPerson
{
    Kisyu,     // jockey
    Chokyosi,  // trainer
    Banusi,    // owner
    Seisansya, // breeder
};

// The entry table.
void SetDenmaOpener(TOpenRace opener);
void SetDenmaListOpener(TOpenRaceList opener);
bool HasDenmaOpener();
void OpenDenma(const std::string& date, const std::string& jyoCD, const std::string& raceNum);
void OpenDenmaList(const std::vector<std::string>& raRecords, int position);

// The results view.
void SetSeisekiOpener(TOpenRace opener);
void SetSeisekiListOpener(TOpenRaceList opener);
bool HasSeisekiOpener();
void OpenSeiseki(const std::string& date, const std::string& jyoCD, const std::string& raceNum);
void OpenSeisekiList(const std::vector<std::string>& raRecords, int position);

// The horse profile.
void SetHorseProfileOpener(TOpenHorse opener);
bool HasHorseProfileOpener();
bool OpenHorseProfile(const std::string& kettoNum, const std::string& birthYear, int preference);

// The jockey, trainer, owner and breeder profiles.
void SetPersonProfileOpener(TPerson person, TOpenPerson opener);
bool HasPersonProfileOpener(TPerson person);
void OpenPersonProfile(TPerson person, const std::string& code, int tab = 0);

// The racecourse multi-choice.
void SetRacecourseChoiceOpener(TChooseRacecourses opener);
bool HasRacecourseChoiceOpener();
bool ChooseRacecourses(QWidget* owner, int mode);

// The odds view and the bet list of a race, given its RA record (and for the bet list
// the 18 runner records of horse numbers 1 to 18, empty where there is none).
using TOpenRaceRecord = std::function<void(const std::string& raRecord)>;
using TOpenRaceRunners =
    std::function<void(const std::string& raRecord, const std::vector<std::string>& runnerRecords)>;
void SetOddsViewOpener(TOpenRaceRecord opener);
bool HasOddsViewOpener();
void OpenOddsView(const std::string& raRecord);
void SetKaimeIchiranOpener(TOpenRaceRunners opener);
bool HasKaimeIchiranOpener();
void OpenKaimeIchiran(const std::string& raRecord, const std::vector<std::string>& runnerRecords);

// Forgets every opener (tests).
void ClearOpeners();

} // namespace Openers
