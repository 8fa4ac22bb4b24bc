#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The vote logs. Raw logs "ipat"/"nar" + "yymmddhhnnss" + ".log" in the folder
// "TohyoLog" hold the accepted lines of the bets sent; the filing moves them into one
// history file per race day and kind, "TohyoLog/yyyy/mm/" + "skjra", "sknar" or
// "skwin5" + "yyyymmdd" + ".txt". Every file is CP932 text, one comma-text line per
// record, lines ending in CR LF.

// Field numbers of a vote-log line (15 fields) and of a history line (24 fields).
namespace TohyoField {
constexpr int Tag = 0;
constexpr int VoteDate = 1;
constexpr int UketsukeNo = 2;
constexpr int VoteTime = 3;
constexpr int RaceDate = 5;
constexpr int JyoCD = 6;
constexpr int RaceNum = 7;
constexpr int BetType = 8;
constexpr int Method = 9;
constexpr int Legs = 10;
constexpr int Multi = 11;
constexpr int Units = 12;
constexpr int Account = 13;
constexpr int AccountNo = 14;
constexpr int Tensu = 15;
constexpr int KonyuKingaku = 16;
constexpr int Judged = 17;
constexpr int HitCount = 18;
constexpr int Haraimodoshi = 19;
constexpr int HenkanCount = 20;
constexpr int Henkan = 21;
constexpr int LogCount = 15;
constexpr int RirekiCount = 24;
} // namespace TohyoField

// The folder "TohyoLog" of the program folder.
std::string TohyoLogFolder();

// The raw log line of one sent line (72 characters central, 90 local), as comma text;
// empty when the line has not its length. voteDate "yyyymmdd", voteTime "hh:nn",
// account the masked account text, accountNo its number.
std::string MakeTohyoLogLineJRA(std::string_view line, const std::string& voteDate, const std::string& voteTime,
                                const std::string& raceDate, const std::string& account, int accountNo);
std::string MakeTohyoLogLineNAR(std::string_view line, const std::string& voteDate, const std::string& voteTime,
                                const std::string& raceDate, const std::string& account, int accountNo);
// The first three characters of an account ID followed by "*****".
std::string MaskTohyoAccount(std::string_view id);

// Appends lines to a raw vote log, rewriting it whole through a temporary file. False
// (and the message) when it could not be written; the old file then stays as it was.
bool AppendTohyoLines(const std::string& path, const std::vector<std::string>& lines, std::string& error);

// The history file of a kind prefix and race date in the folder; empty when the date
// is not eight digits of a real date, so outside text never names a path.
std::string TohyoRirekiPath(const std::string& folder, std::string_view prefix, std::string_view raceDate);
// The prefix of the history file of a log tag ("skjra", "sknar", "skwin5"), or empty
// for a tag the filing does not know.
std::string TohyoTagPrefix(std::string_view tag);
// A 7-character race date (one-digit month) gets its month's leading zero.
std::string FixTohyoRaceDate(std::string_view date);

// Lines of a text file without their line ends; false when it cannot be read (a
// missing file is read as empty and gives true).
bool LoadTohyoFile(const std::string& path, std::vector<std::string>& lines);
// The bytes of a regular file into a buffer kept for the next file; false when there
// is no such file, std::system_error when it cannot be read.
bool ReadTohyoDayFile(const std::string& path, std::string& bytes);
// Writes the lines with CR LF through a temporary file renamed over the file.
bool SaveTohyoFile(const std::string& path, const std::vector<std::string>& lines, std::string& error);
// The lines as a file holds them: each followed by CR LF.
std::string JoinTohyoLines(const std::vector<std::string>& lines);

// A file's path, its new bytes and the bytes it held when they were made from it (both
// held by the caller).
struct TTohyoFileBytes
{
    std::string Path;
    std::string_view Bytes;
    std::string_view Loaded;
};
// Replaces files below the log folder together, each holding its old bytes or its new
// ones whole once the folder is next opened (FinishTohyoWriteBack). Each file is read
// again first: one that still holds its loaded bytes gets its new ones; one that has
// grown by lines appended to them (the filing only appends) gets its new bytes followed
// by those lines as they stand; any other (edited, cut or gone meanwhile) is left as it
// is and its path put into changed, also when the replace then fails. A few files go
// through a temporary file each (synced, renamed, folder synced); more are first
// written, all of them, into the folder's write-back journal ("judged.journal"), made
// durable with one sync, then written over in place and made durable with one sync of
// their file system, and the journal goes. Raises std::system_error naming the file
// when a read, write or sync fails; when that happens before the journal is in force
// every file keeps its old bytes, after it the journal stays for the next opening.
void SaveTohyoFiles(const std::string& folder, const std::vector<TTohyoFileBytes>& files,
                    std::vector<std::string>& changed);
// SaveTohyoFiles on a thread of its own, so that the lines judged are shown while their
// files are written back. One runs at a time (a new one waits for the last); the
// functions here that read or write day files wait for it first (WaitTohyoWriteBacks),
// and so must its owner before it touches them. Killed or cut off at any moment, it
// leaves what SaveTohyoFiles leaves: each file old or new once the folder is next opened.
class TTohyoWriteBack
{
public:
    // bytes: keeps the files' bytes until they are written; ended: called on the
    // write-back's thread once it has ended, whatever the outcome.
    TTohyoWriteBack(std::string folder, std::vector<TTohyoFileBytes> files, std::shared_ptr<const void> bytes,
                    std::function<void()> ended = {});
    // Waits for the end.
    ~TTohyoWriteBack();
    TTohyoWriteBack(const TTohyoWriteBack&) = delete;
    TTohyoWriteBack& operator=(const TTohyoWriteBack&) = delete;

    // Waits for the end; why the files could not be saved, empty when all were.
    const std::string& Wait();
    bool Ended() const { return FEnded; }
    // Once ended without an error: the files written back.
    std::size_t Count() const { return FCount - FChanged.size(); }
    // Once ended: the files left as they were, changed since they were loaded.
    const std::vector<std::string>& Changed() const { return FChanged; }

private:
    void Run();

    std::string FFolder;
    std::vector<TTohyoFileBytes> FFiles; // until written
    std::shared_ptr<const void> FBytes;
    std::function<void()> FEndedHook;
    std::string FError;
    std::vector<std::string> FChanged;
    std::size_t FCount = 0;
    std::atomic<bool> FEnded{false};
    std::thread FThread;
};
// Waits until no write-back runs.
void WaitTohyoWriteBacks();

// Finishes a write-back the journal of the folder names, cut short by a stop of the
// program or a failed sync: every file it names is written over with its new bytes
// and made durable, then the journal goes. Nothing to do without a journal. A
// write-back still running is waited for first. Raises
// std::system_error when that fails (the journal then stays); the files must not be
// read or written before it has succeeded.
void FinishTohyoWriteBack(const std::string& folder);

// Files every raw log of the folder into the history files and deletes it; 0, or -999
// after an error (logged). Lines of unknown tags are dropped; a line whose race date
// cannot name a file goes to the folder's "unfiled.txt". A filing cut short is
// finished at the next call from its journal, so no line is filed twice.
int SortTohyoLog(const std::string& folder);
// Moves the lines of central history files of the folder "yyyy/10" of 2006 that belong
// to another day into their own files (the one-time re-filing); 0 or -999.
int PatchTohyoLog060105(const std::string& folder);

// The numbers marked in the three legs of 18 characters: each leg's numbers joined by
// ",", the legs joined by ">" for 馬単 and ３連単, by "-" otherwise, empty legs left out.
std::string FormatTohyoKaime(int betType, std::string_view method, std::string_view leg1, std::string_view leg2,
                             std::string_view leg3);
// "0" to "9" give 0 to 9; any other character its code minus 55 ("A" = 10).
int CodeCharToInt(std::string_view text);
