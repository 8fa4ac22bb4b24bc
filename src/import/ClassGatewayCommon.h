#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// What the central and the local gateway (the two import windows, the only holders of
// the data-service controls) share: the texts of the controls' codes, the fatal-code
// test of a download, the realtime kinds, the silks bitmap paths and small formatting.

// The text of a control's code: the code in decimal, " （", its message and "）".
// local: the local service's wording of the four rows that name its control.
std::string GatewayErrorText(int code, bool local = false);
// The message alone, "その他エラー" for a code outside the table.
const char* GatewayErrorMessage(int code, bool local = false);

// True for the download codes after which an import gives up (-905): -504 to -501,
// -431, -421, -413 to -411, -403 to -401, -303 to -301, -211, -203 to -201 and
// -103 to -101.
bool IsFatalLinkCode(int code);

// The realtime kinds WH, WE, AV, JC, TC and CC, which pass every kind filter.
bool IsRealtimeKind(std::string_view kind);

// Whether a record's key named the store files its kind is written to (path and, for
// kinds written twice, path2; null for the others). Day, year and course files are
// named by key fields, which a damaged record can hold as anything; GetDataFileName
// then gives an empty name. False with an error block (process writer + " - " + the
// open that would fail) naming the kind, the feed file and the record's number in it;
// the caller passes the record over and goes on.
bool RecordNamesItsFiles(std::string_view kind, const std::string& path, const std::string* path2,
                         const std::string& writer, const std::string& feedFile, std::int64_t number);

// Whether the key fields of a record hold no control byte (below 0x20, or 0x7F): a key
// is printable text, and a control byte in it would file the record where no search
// finds it. False with an error block like RecordNamesItsFiles's; the caller passes
// the record over.
bool RecordKeyIsClean(std::string_view kind, std::string_view rec, const std::string& writer,
                      const std::string& feedFile, std::int64_t number);

// Characters 2, 3 and 4 of a control's version property joined by ".".
std::string LinkVersionText(std::string_view version);

// "hh:nn:ss", or with days "dd日 hh:nn:ss" once a whole day has passed.
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed, bool days);

// The silks bitmap of a silks description (CP932): the program folder + "/Data/Fuku/"
// + the description trimmed (TrimSjis), converted from CP932 and cleaned of separators
// and control characters, + ".BMP". trimmed gets the trimmed CP932 text the control is
// asked with. Empty when nothing is left or the name would be "." or ".."; the path
// never leaves the folder.
std::string MakeFukuPath(std::string_view silksText, std::string& trimmed);

// Waits ms milliseconds in short steps, letting pending window messages run between
// them, so a window stays painted and its stop button reachable during the pause.
void PauseWithMessages(int ms, const std::function<void()>& pump);

// Days relative to today as "yyyymmdd".
std::string DayText(int daysFromToday);
// Now minus one week as "yyyymmddhhnnss".
std::string WeekAgoTimeText();
// Today minus six months as "yyyymmdd".
std::string HalfYearAgoDateText();

using TGatewayLog = std::function<void(const std::string&)>;

class TInbreed;

// The name lists of the condition boxes after an import: an empty line, then each of
// the three builders after its log line, with pending messages run before it; the first
// non-zero result ends the chain. An exception is logged under process and gives -999.
int MakeComboLists(TInbreed& inbreed, const TGatewayLog& log, const std::function<void()>& pump,
                   const char* process);

// Logs how the download (opened) and the read (read) of one data specification ended
// and returns the import's code: 0 when nothing was new or every record reached its
// file (saved is then set, the stamp may be kept), opened itself for -905 and -999,
// otherwise -900.
// The completion line "全件ファイルに保存されました" is not logged here but by ReportSaved.
int ReportImportOutcome(int opened, int read, const TGatewayLog& log, bool& saved);
// After the commit of the run (committed: its result): a failed commit is logged as
// records not saved and clears saved; a saved run logs its completion line only now.
// Gives the import's code.
int ReportSaved(int committed, int result, const TGatewayLog& log, bool& saved);
// The line an import logs when its settings (the from-times among them) could not be
// saved: the run is then reported failed, and the next import fetches again what the
// unsaved from-time covers.
inline constexpr const char* SettingsNotSavedLine = "設定ファイルを保存できませんでした";
// Saves the settings at a step of an import; false (logged, SettingsNotSavedLine) when
// the save failed. True without settings.
bool SaveImportSettings(const TGatewayLog& log);

class TReadStructure;
class TSortFileName;
// The store was not opened (its open failed at start-up): no import runs over it.
class TStoreNotOpen : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// Before an import touches anything of the store (the files a stopped run left to the
// sort included): a store whose open failed is told through log and notice, and
// TStoreNotOpen raised.
void RequireOpenStore(TReadStructure* rs, const TGatewayLog& log, const TGatewayLog& notice);
// Before an import writes: a failure of an earlier run's commit is forgotten, and the
// store is checked (TStoreCheck: cut tails, uncommitted appends cut back, kinds out of
// step flagged for the rebuild), files waiting in the sort list left to the sort. What
// the check repaired is told once through notice. A store whose open failed is told
// through notice too, and TStoreNotOpen raised: nothing of the import runs.
// Tells what the run's refuges needed (lines dropped, a refuge set aside): a line each
// in the log, one box through notice. Nothing when lines is empty.
void TellRefugeRepairs(const std::vector<std::string>& lines, const TGatewayLog& log, const TGatewayLog& notice);
void CheckStoreBeforeImport(TReadStructure* rs, const TSortFileName& sort, const TGatewayLog& log,
                            const TGatewayLog& notice);

// Fetches a race day's realtime meeting information: prepare, then the specifications
// 0B12, 0B11 and 0B14 through importRealtime (-902, nothing new, goes on), then write.
// The steps are logged under caption; an exception is logged under process and gives
// failCode.
int FetchSokuhoKaisai(const std::string& raceDate, const char* caption, const std::function<void()>& prepare,
                      const std::function<int(const std::string& spec)>& importRealtime,
                      const std::function<int()>& write, const char* process, int failCode);

// One record of the open download through gets (the control's Gets): fileName is
// cleared first and the record NUL-ended when it leaves room; a length the control
// gives beyond the buffer is cut to it (logged). An exception is logged and gives -999.
int ReadLinkRecord(char* buffer, int size, std::string& fileName,
                   const std::function<int(char* buffer, int size, std::string& fileName)>& gets,
                   const TGatewayLog& log);

// What a realtime download asks of its control.
struct TRealtimeSteps
{
    std::function<int()> Open;    // initialise the control and open the realtime data
    std::function<void()> Reinit; // set the control up again after a failed open
    std::function<int()> Read;    // the read loop, quiet
    std::function<void()> Close;
};

// A realtime download of spec for key: 0 when it was read in full or had no data (-1),
// otherwise -900. The steps are logged under caption, an exception under process.
int ImportRealtimeData(const std::string& spec, const std::string& key, const char* caption,
                       const TRealtimeSteps& steps, const char* process);
