#pragma once

// What the units of the record agreement check share: the record readers, what real
// racing holds, the rules and the check itself, its members defined by concern.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FeedValidator.h"
#include "services/SimulatedFeed.h"
#include "store/UnitRecordTeigi.h"

namespace FeedCheck {

struct TFileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsDigit(char c);

// Fields the record tables of the store do not name, at the positions the services
// publish (positions from 0).
namespace Field {
// Jockey and trainer masters (KS, NK, CH, NC): the head fields share their places.
inline constexpr TRecordField PersonIssued{17, 8};
inline constexpr TRecordField PersonWithdrawn{25, 8};
inline constexpr TRecordField PersonBirth{33, 8};
inline constexpr TRecordField PersonName{41, 34};
inline constexpr TRecordField JockeyShort{139, 8};
inline constexpr TRecordField TrainerShort{105, 8};
inline constexpr TRecordField JockeyRegion{231, 20};
inline constexpr TRecordField TrainerRegion{195, 20};
// Horse masters (UM, NU).
inline constexpr TRecordField HorseBreed{201, 1};
inline constexpr TRecordField HorseSire{204, 10};
inline constexpr TRecordField HorseWins{1106, 3}; // the first of the central master's places
// Breeding horses (HN).
inline constexpr TRecordField BreedingRaced{29, 10};
inline constexpr TRecordField BreedingBirthYear{196, 4};
inline constexpr TRecordField BreedingSire{229, 10};
inline constexpr TRecordField BreedingDam{239, 10};
// Offspring (SK): birth date, then the 14 ancestors from the sire.
inline constexpr TRecordField OffspringBirthYear{21, 4};
inline constexpr TRecordField OffspringSire{66, 10};
inline constexpr TRecordField OffspringDam{76, 10};
// Races (RA): the class of each age group (2, 3, 4, 5 and up).
constexpr TRecordField AgeClass(int group)
{
    return {622 + 3 * static_cast<std::size_t>(group), 3};
}
// Ability tests (NS).
inline constexpr TRecordField TestBreed{72, 1};
inline constexpr TRecordField TestJockey{103, 8};
inline constexpr TRecordField TestTime{131, 4};
} // namespace Field

struct TFeedFile
{
    std::string Path;
    TFeedFileName Name;
    bool Central = true;
};

// The stored-data files of one service's feed, realtime ones left out.
std::vector<TFeedFile> DataFiles(const std::filesystem::path& folder, bool central);

// Calls f with every whole record of a data file and its number, counted from 0.
template <class F> void ForEachRecord(const TFeedFile& file, F&& f)
{
    const std::size_t length = FeedRecordLength(file.Name.Kind);
    std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(file.Path.c_str(), "rb"));
    if (!in || length == 0) return;
    static thread_local char io[1 << 20];
    std::setvbuf(in.get(), io, _IOFBF, sizeof(io));
    std::string rec(length, ' ');
    for (std::int64_t index = 0; std::fread(rec.data(), 1, length, in.get()) == length; ++index)
        f(std::string_view(rec), index);
}

int Digits(std::string_view rec, std::size_t at, std::size_t width);

int Digits(std::string_view rec, const TRecordField& f);

// A text field of a record in UTF-8, without its padding.
std::string Text(std::string_view rec, std::size_t at, std::size_t width);

std::string Text(std::string_view rec, const TRecordField& f);

// The heavy breeds of the Banei horses ("A" to "I"; weighed in hexadecimal).
bool IsHeavyBreed(char c);

bool IsBaneiNumber(std::string_view horse);

// The ages a race type of the code book is open to, read from its text: "２歳", "３歳上",
// "２・３歳", "一般". False for a code the code book does not know.
bool RaceTypeAges(int code, int& low, int& high);

// Days since 1970 of a date "yyyymmdd"; INT_MIN when it is not a date.
int DayNumber(std::string_view date);

// "yyyymmdd" of a day number.
std::string DateText(int dayNumber);

bool IsDate(std::string_view date);

// Tenths of a second of a time field "mssf".
int Tenths(std::string_view rec, std::size_t at);

std::string CourseName(std::string_view code);

std::string Odds(int tenths);

std::string Joined(const std::vector<std::string>& items);

// The numbers a course-day's card lacks below its last race: a card runs 1R to its last
// race without a gap.
std::vector<int> CardGaps(const std::set<int>& raceNumbers);

// What a payout record pays on a combination of one bet type (0 when nothing); sold is
// set when the pool paid anything at all.
int PaidOn(std::string_view hr, const THRPayKind& kind, std::string_view combo, bool& sold);

// 100 yen on every starter of a service's flat races: what the win and place pools pay
// back by popularity (1 to 18) and by win odds, the deepest outsiders' wins, the place
// pool's 100-yen lines (by the favourite's win odds too), the win books that sit on two
// runners, the winning 馬連 beside the same pair's ワイド and the payouts at the cap. The
// rules judge it, the figures show it.
struct TMarketTally
{
    // What a kind of bet paid: bets, yen and yen squared (for its noise), and the chances
    // its bets' odds give (the sum of 1 / odds: the paying bets a return of 100 % would
    // bring).
    struct TReturn
    {
        std::int64_t Bets = 0;
        double Paid = 0, Squares = 0, Chances = 0;
        void Add(int paid, double odds);
        TReturn& operator+=(const TReturn& o);
        double Rate() const; // paid per yen staked
        // The standard error of the rate by the bets' own spread, the bets taken as
        // independent: within a race they share out one winner (or three places), which
        // only narrows the noise.
        double Error() const;
    };
    struct TPools
    {
        TReturn Win, Place;
    };
    static constexpr int Popularities = 18;
    static constexpr int OddsBands = 7;
    // The lowest win odds (tenths) of each band: under 2.0, 2.0-4.9, ..., 100.0 and over.
    static constexpr int OddsFloor[OddsBands] = {0, 20, 50, 100, 200, 500, 1000};
    // The favourite's win odds (tenths) that start each band of the 100-yen places:
    // 1.0-1.1, 1.2-1.4, 1.5 and over.
    static constexpr int FavouriteBands = 3;
    static constexpr int FavouriteFloor[FavouriteBands] = {0, 12, 15};
    // The highest payout a pool pays (yen): odds of 99,999.9.
    static constexpr int PayCap = 9999990;
    static std::string PopularityName(int k);
    static std::string OddsName(int k);
    static std::string FavouriteName(int k);
    std::array<TPools, Popularities> ByPopularity;
    std::array<TPools, OddsBands> ByOdds;
    TPools All;
    // Starts and wins of the 16th to the 18th favourites.
    std::int64_t DeepStarts = 0, DeepWins = 0;
    std::int64_t Races = 0, PlaceRaces = 0, PlaceFloorRaces = 0;
    // The place lines paying 100 yen: all, and on runners at win odds of 10.0 and 20.0 or more.
    std::int64_t FloorLines = 0, FloorLinesAt10 = 0, FloorLinesAt20 = 0;
    // Races with a place pool and those with a 100-yen place, by the favourite's win odds.
    std::array<std::int64_t, FavouriteBands> FavouriteRaces{}, FavouriteFloorRaces{};
    // Races whose first two favourites hold 90 % or more of the win book.
    std::int64_t TwoRunnerBooks = 0;
    // The winning 馬連 over the same pair's ワイド, a race each.
    std::vector<double> PairOverWide;
    // Payouts at the cap by bet type (単勝 to ３連単).
    std::array<std::int64_t, 8> CapPays{};
    void Add(const std::vector<std::string>& se, std::string_view hr);
};

// Whether a return lies outside its band (%) by more than its noise allows, where its
// bets are enough to judge it (CheckMarket.cpp says how).
bool MarketMiss(const TMarketTally::TReturn& r, double low, double high);
// Whether the 16th to 18th favourites' wins over their starts miss 1 in 250 to 1 in 700
// by more than their noise allows, where the starts are enough to judge them.
bool DeepOutsidersMiss(std::int64_t starts, std::int64_t wins);
// Whether the median of `pays` lies outside low..high by more than its noise allows: the
// payouts ranked three standard errors of the count on either side of the middle bound
// the median, and both must lie on one side of the band (300 payouts or more).
bool MedianMiss(std::vector<int> pays, int low, int high);

// ---- what real racing holds ------------------------------------------------------------

// Payout rates of the pools lie between these (the takeout of every bet type, central or
// local): a pool's odds book has sum(1 / odds) = 1 / rate.
constexpr double LeastPayoutRate = 0.70, MostPayoutRate = 0.80;

// The first prize (units of 10,000 yen) a central race of a grade, or of a class when it
// has none, pays at least and at most, over the years the feeds cover.
bool CentralPrizeRange(char grade, int condition, int& low, int& high);

bool IsGraded(char grade);

bool IsJumpGraded(char grade);

// The central class ladder: 0 for 新馬, 未出走 and 未勝利, 1 to 3 for the 1勝 to 3勝クラス
// (older codes name the earnings ceiling), 4 for open races; -1 for a code it does not know.
int ClassLevel(int code);

const char* ClassName(int level);

// The class of a central race for a runner of an age: its age group's, else the youngest's.
int RunnerClassCode(std::string_view ra, int age);

// The second race symbol: a race for fillies and mares (the local services' selected ones too).
bool FilliesOnly(std::string_view ra);

// A central flat G1 by its name: the course it is run at on a day (yyyymmdd) and whether
// it is a classic (for colts and fillies, or fillies: no geldings); 0 for a name it does
// not know.
int G1Course(const std::string& name, int date, bool& classic);

// The young horses' races of one age (two or three) of the newcomers, the maidens and the
// 1勝クラス: the age and class of an RA ("2歳未勝利"), empty for any other race.
std::string YoungRaceKind(std::string_view ra);

// 重賞: G1 to G3, ungraded stakes and the jump grades.
bool IsJushoGrade(char grade);

// A runner's result was delivered.
bool Delivered(std::string_view se);

// A horse that ran: a result was delivered and the horse left the gate.
bool Ran(std::string_view se);

std::string GoingName(int going);

// Rain or snow (weather codes 3 to 6).
bool Wet(int weather);

// The months a race abroad is run in, for the races the feeds carry.
bool AbroadMonths(const std::string& name, int& first, int& last);

// ---- the check -----------------------------------------------------------------------------

enum TRule : int
{
    rMasters,
    rPedigree,
    rBanei,
    rRegion,
    rLicenceAge,
    rOwnerNames,
    rPeopleNames,
    rStarters,
    rRefunds,
    rWinners,
    rRaceType,
    rTimes,
    rJockeyTwoHorses,
    rJockeyCourses,
    rHorseSameDay,
    rHorseTwoCourses,
    rHorseRest,
    rAbroad,
    rDeregistered,
    rLicensed,
    rDamFoals,
    rCarried,
    rBodyWeight,
    rFieldLimit,
    rGradeClass,
    rGradedDay,
    rG1,
    rAgeSeason,
    rPrize,
    rStartTimes,
    rCardGaps,
    rPopularity,
    rPayoutPopularity,
    rPayoutOdds,
    rBookSum,
    rScratchedOdds,
    rExoticOdds,
    rDistance,
    rJockeyChange,
    rAbilityTest,
    rHill,
    rDebut,
    rMaiden,
    rClass,
    rSeason,
    rFillies,
    rNoGeldings,
    rWeightChange,
    rGoing,
    rBracket,
    rApprenticeRace,
    rApprenticeJockey,
    rGradedName,
    rDayNames,
    rAbroadRace,
    rFavourites,
    rTrifectaCap,
    rSireAge,
    rHorseName,
    rBettei,
    rFavouritePlaces,
    rFavouriteReturns,
    rG1Fields,
    rYoungFields,
    rOlderG1Class,
    rStartsAYear,
    rTrifectaMedian,
    rTwoYearOldWeights,
    rMasterCareer,
    rOpenCareers,
    rTrainerRate,
    rFilliesWeight,
    rWinMedian,
    rNextFavouritePlaces,
    rWinReturns,
    rPlaceReturns,
    rPlaceFloor,
    rTwoRunnerBooks,
    rDeepOutsiders,
    rRacePayouts,
    RuleCount
};

extern const char* const RuleTexts[RuleCount];

// A record of the feed: its file (an index into the file list) and number.
struct TRecRef
{
    int File = -1;
    std::int64_t Index = -1;
};

class TReferenceCheck
{
public:
    explicit TReferenceCheck(TFeedCheck& result) : FResult(result) {}
    int AddFile(const std::string& path);
    void Masters(const std::vector<TFeedFile>& files);
    void Horses();
    void Pedigrees();
    void SireAge(TRecRef at, const std::string& sire, int foalBirth, const char* what, const std::string& foal);
    void DamFoals();
    void PeopleNames();
    void Days(const std::vector<TFeedFile>& files);
    void Report(TRule rule, TRecRef at, std::string message);
    void Finish();

private:
    struct THorse
    {
        int Birth = 0;
        char Breed = ' ';
        char Affiliation = ' ';
        int CentralDeleted = 0, LocalDeleted = 0; // day numbers; 0 while registered
        // A central master's flat prize (100 yen) and wins; -1 where it states none.
        int MasterPrize = -1, MasterWins = -1;
        int MasterMade = 0; // the day its master was made: it holds the runs up to that day
        TRecRef At;
    };
    struct TBreeding
    {
        int Birth = 0;
        std::string Parents; // sire and dam
    };
    struct TFoal
    {
        std::string Number;
        TRecRef At;
    };
    struct TPerson
    {
        TRecRef At;
        int Issued = std::numeric_limits<int>::min(), Withdrawn = 0; // day numbers; 0 while licensed
        std::string Name, Short, Region;
    };
    struct TRace
    {
        bool Central = true;
        std::string Key; // the 16 characters of the race key
        std::string Ra, Hr, Odds[7];
        TRecRef RaAt, HrAt, OddsAt[7];
        std::vector<std::string> Se;
        std::vector<TRecRef> SeAt;
    };
    // A horse followed from day to day.
    static constexpr int NoDay = std::numeric_limits<int>::min();
    struct TRun
    {
        int Day = NoDay;
        int RaceNo = 0;
        char Course[2] = {0, 0}; // none abroad
    };
    struct THorseDays
    {
        TRun Last;
        int LastHome = NoDay, LastAbroad = NoDay;
        int Jockey = 0;           // the code, negative for a local jockey
        int Starts = 0, Wins = 0; // wins of central flat races
        int Floor = 0;            // the lowest class its wins leave open to it
        int Body = 0, BodyDay = NoDay;
        std::string LastStart;        // the date of its last start
        int LastLevel = -1;           // the class of its last central flat race
        std::int64_t Prize = 0;       // central flat prizes won, 100 yen
        int MasterWins = 0;           // the wins and prizes of the runs its master was made after
        std::int64_t MasterPrize = 0;
        int Year = 0, YearStarts = 0; // central starts of its latest year
        bool Open = false;            // ran an open or graded central race
    };
    // Bets of 100 yen on every favourite of a service, and where it finished.
    struct TFavouriteBets
    {
        std::int64_t Races = 0, FirstThree = 0;
        std::int64_t PlaceRaces = 0, PlacePaid = 0, WideRaces = 0, WidePaid = 0;
        // The second and third favourites: races run, and in the first three.
        std::array<std::array<std::int64_t, 2>, 2> Next{};
    };
    struct TNamedRace
    {
        int Day;
        char Grade;
        TRecRef At;
    };
    struct TSeason
    {
        std::int64_t Races = 0;
        bool ThirdClass = false, Fillies = false;
        TRecRef First;
    };
    struct TChangeCount
    {
        std::int64_t Repeat = 0, Changed = 0;
        TRecRef Example;
    };
    struct THeat
    {
        std::string Key; // date, course, heat
        TRecRef At;
        std::vector<std::pair<int, std::string>> Times, Jockeys; // by post
        std::map<int, TRecRef> Posts;
    };

    struct TOdds
    {
        std::string Combo;
        int Odds = 0, High = 0; // tenths; High for the bet types of a range
        int Pop = 0;
    };
    struct TBook
    {
        const char* Kind;
        int Type; // bet type 1 to 8
        TOddsPart Part;
        std::size_t ComboWidth, OddsWidth, PopWidth;
        bool Range;
    };

    TFeedCheck& FResult;
    std::vector<std::string> FPaths;
    std::map<std::string, std::pair<int, std::size_t>> FKinds; // count, place of the first
    std::int64_t FCounts[RuleCount] = {};
    std::unordered_map<std::string, THorse> FHorses;
    std::map<std::string, std::string> FNames;
    std::vector<std::pair<TRecRef, std::string>> FHorseRecords, FOffspring;
    std::set<std::string> FPeople;
    std::map<std::string, TPerson> FPersons;
    std::unordered_map<std::string, TBreeding> FBreeding;
    std::unordered_map<std::string, std::vector<TFoal>> FFoals; // dam and birth year
    std::unordered_map<std::string, THorseDays> FHorseDays;
    TChangeCount FChanges[3]; // central, local, Banei
    std::map<std::string, THeat> FHeats;
    std::pair<std::int64_t, std::int64_t> FFavourites;               // central races, favourites' wins
    std::map<std::string, std::pair<char, std::string>> FAllowances; // jockey: last allowance, its date
    std::map<std::string, std::vector<TNamedRace>> FNamedRaces;      // central races by name
    std::map<std::string, TSeason> FSeasons;                         // by year
    std::map<std::string, std::string> FAbroadRaces;                 // name and year: date
    TFavouriteBets FFavouriteBets[3];                                // central, local, Banei
    std::int64_t FG1Races = 0, FG1Small = 0;                         // central flat G1s, under 12 runners
    TRecRef FG1SmallAt;
    // Central one-age races of the young horses by age and class (新馬, 未勝利, 1勝):
    // races, fields under 10 starters, the first of those.
    struct TYoungFields
    {
        std::int64_t Races = 0, Small = 0;
        TRecRef SmallAt;
    };
    std::map<std::string, TYoungFields> FYoungFields;
    std::map<std::string, std::pair<int, int>> FTrainerYears; // year, service (C, L) and trainer: runs, wins
    std::vector<int> FBodyWeights[2];                         // central colts', fillies'
    std::vector<int> FTrifectaPays;                           // central ３連単, yen
    std::vector<int> FWinPays;                                // central 単勝, yen
    TMarketTally FMarket;                                     // central flat races

    // CheckFeed.cpp: the walk over the feed day by day, the problem list
    static bool Abroad(const TRace& race);
    static std::string RaceName(std::string_view rec);
    void Day(const std::string& date, const std::vector<const TFeedFile*>& files);

    // CheckReferences.cpp: references and pedigrees
    void Foal(std::string_view dam, int birth, std::string number, TRecRef at);
    void Parent(TRecRef at, std::string_view parent, int foalBirth, const char* what, std::string_view foal);
    void Runner(const TRace& race, std::size_t i);

    // CheckPeople.cpp: people and licences
    void Licence(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec);
    void Person(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec);
    void JockeyChanges();
    void Apprentice(const TRace& race, std::size_t i, int day);
    void People(const TRace& race, std::size_t i, int day);

    // CheckHorseDays.cpp: horses' days and careers, ability tests and hill training
    void HorseDay(const std::string& horse, int day, const std::string& date,
                  const std::vector<std::pair<const TRace*, std::size_t>>& runs);
    void Career(const std::string& horse, THorseDays& h, const std::string& date,
                const std::vector<std::pair<const TRace*, std::size_t>>& runs);
    template <class W>
    void BodyWeight(const std::string& horse, THorseDays& h, std::string_view se, TRecRef at, bool weighed,
                    const W& where);
    static std::string RunName(const TRun& run);
    void AbilityTests(const TFeedFile& f);
    void FinishAbilityTests();
    void HillRuns(const TFeedFile& f);
    void Careers();

    // CheckRaces.cpp: races, courses and the programme
    void DayNames(const std::string& date, const std::map<std::string, TRace>& races);
    void Cards(const std::string& date, const std::map<std::string, TRace>& races);
    void CourseDays(const std::string& date, const std::map<std::string, std::vector<const TRace*>>& courseDays);
    void Going(const std::string& date, const std::string& course, const std::vector<const TRace*>& races);
    void Seasons();
    void GradedNames();
    void Race(const TRace& race);
    void Bracket(const TRace& race);
    void RaceType(const TRace& race);
    void RaceRules(const TRace& race);
    void CentralProgramme(const TRace& race);
    void G1Fields();
    void YoungFields();
    void TrainerRates();

    // CheckWeights.cpp: weights
    void Weights(const TRace& race, std::size_t i, bool banei);
    void TwoYearOldWeights(const TRace& race);
    void FilliesWeight();

    // CheckMarket.cpp: odds, pools and payouts
    void Favourites();
    void Favourite(const TRace& race);
    void MarketReturns();
    static const TBook* BookOf(int type);
    static std::string TypeName(int type);
    static std::vector<TOdds> ReadBook(const std::string& rec, const TBook& b);
    void Books(const TRace& race);
    void Payouts(const TRace& race);
};

} // namespace FeedCheck
