#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

class TReadStructure;

// Columns of the race list; 11 to 14 are hidden.
namespace RaceIchiranCol {
inline constexpr int Date = 0, Jomei = 1, RaceNo = 2, Hasso = 3, RaceName = 4, Shubetsu = 5, Joken = 6, Tosu = 7,
                     Track = 8, Kyori = 9, Kachiuma = 10, Blank = 11, JyoCD = 12, Record = 13, DataKubun = 14;
inline constexpr int Count = 15;
} // namespace RaceIchiranCol

// The modes of the race list.
inline constexpr int RaceIchiranDenmaMode = 0;   // a day's races, opening entry tables
inline constexpr int RaceIchiranSeisekiMode = 1; // a day's races, opening results
inline constexpr int RaceIchiranSearchMode = 2;  // the hits of the race search

// One key of the list's sort index.
struct TRaceSortKey
{
    int Col = 0;
    bool Ascending = true;
    bool operator==(const TRaceSortKey&) const = default;
};

// The sort keys the user chose by clicking column headers, in order of priority, and
// the index the list is sorted by.
class TRaceIchiranSort
{
public:
    // A header click: with Shift the column's key flips, or the column is appended
    // ascending; without, a column that is the only key flips, any other becomes the
    // only key, ascending.
    void HeaderClick(int col, bool shift);
    void ToggleSortKey(int col);
    void SetSortKeys(int col);
    void Clear() { FSortKeys.clear(); }
    const std::vector<TRaceSortKey>& SortKeys() const { return FSortKeys; }
    // The user's keys, then the default keys whose column the user did not choose:
    // date descending, course code ascending, race number ascending.
    std::vector<TRaceSortKey> IndexKeys() const;

private:
    std::vector<TRaceSortKey> FSortKeys;
};

// The open buttons of a row, by its data kubun: the entry table for every kubun but
// "0", the results for "3" to "7" and "A".
bool DenmaButtonEnabled(std::string_view dataKubun);
bool SeisekiButtonEnabled(std::string_view dataKubun);
// What a double click on a row opens: mode 0 the entry table, mode 1 the results,
// mode 2 nothing for kubun "0", the results where the results button would be
// enabled, else the entry table.
enum class TRaceOpen
{
    None,
    Denma,
    Seiseki
};
TRaceOpen DblClickOpens(int mode, std::string_view dataKubun);

// The RA records of the listed races, kept beside the grid as bytes in one buffer (a
// list of every race of the store holds 175,000 of them); a row names its record by
// its place here.
class TRaceIchiranRecords
{
public:
    void Clear() { FBytes.clear(); }
    // Appends a record (cut or padded with blanks to the record width); gives its place.
    std::int64_t Add(std::string_view ra);
    std::int64_t Count() const;
    // Empty for a place outside the list.
    std::string_view Record(std::int64_t index) const;

private:
    std::string FBytes;
};

// The cells of a race's row (columns 0 to 14; 10 is left empty for the winner names,
// 13 holds the record's place beside the grid). Texts that repeat over the rows are
// made once and shared.
class TRaceIchiranTexts
{
public:
    QStringList RowTexts(std::string_view ra, std::int64_t recordIndex);

private:
    QString CourseText(std::string_view code);
    QString ShubetsuText(int code);
    QString TrackText(int code);

    std::map<std::string, QString, std::less<>> FCourses;
    std::map<int, QString> FShubetsu, FTracks;
    std::string FText;
};

// The condition text of a local race: bytes 7 to 36 of its condition name without the
// full-width spaces (UTF-8); a character cut by the end of that range is dropped.
std::string LocalJokenText(std::string_view jokenName);

// The races of one day ("yyyymmdd") in index order (course code, race number): one
// lower-bound search in RA.IDX, then the day's entries. Races of data kubun "B" and
// "9" are left out; an entry whose record cannot be read is skipped. RA must be open.
// Gives the number of races handed to visit; unreadable, when given, the number of
// entries skipped because their record could not be read.
int ReadDayRaces(TReadStructure& rs, std::string_view date8, const std::function<void(const std::string& ra)>& visit,
                 int* unreadable = nullptr);
// The race list's status line for races left out because their record could not be
// read (UTF-8); empty for none.
std::string UnreadableRacesNotice(int unreadable);

// The names of the race's winners, joined by "/" (UTF-8): the runners of confirmed
// position 1 in the order of the SD index (several after a dead heat), read from the
// open SD file. Empty when no runner has won (yet).
std::string ReadWinnerNames(TReadStructure& rs, std::string_view raceKey);
