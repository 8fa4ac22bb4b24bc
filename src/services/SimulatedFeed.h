#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The machinery behind the simulated data-service controls: the feed folder they serve
// records from, the simulator's own settings file, fault injection, the accounts the
// simulated betting services accept, and the shared open/read state machine.
//
// A feed folder holds one folder per data specification ("RACE", "DIFN", ...) with the
// stored data, "RT/<spec>/<key>/" with realtime data, and "VideoList.txt" (race keys of
// the central race videos). Every data file holds records of one kind and is named
//   kind (2) + "DW" or "RT" (2) + data date "yyyymmdd" (month or day "99" when the
//   file spans a year or a month) + publication time "yyyymmddhhnnss" + ".jvd"/".nvd"

enum class TFeedService
{
    JV, // central races
    NV, // local races
};

// Exact length (with CR LF) of a record kind that a feed may carry: the stored kinds,
// the realtime kinds and the code changes "CD" of the local service; 0 for others.
std::size_t FeedRecordLength(std::string_view kind);

struct TFeedFileName
{
    std::string Kind;      // "RA"
    std::string DataDate;  // "yyyymmdd", "yyyymm99" or "yyyy9999"
    std::string TimeStamp; // "yyyymmddhhnnss"
    bool Realtime = false;
};

std::string MakeFeedFileName(TFeedService service, std::string_view kind, std::string_view dataDate,
                             std::string_view timeStamp, bool realtime = false);
// True when the name has the shape above (digits, month 01-12 or 99, day 01-31 or 99).
bool ParseFeedFileName(std::string_view name, TFeedFileName& out);

// Folder of the simulator's own files (settings, save folders, ledgers). Defaults to
// "Simulator" below the program folder; tests may point it elsewhere.
std::string SimulatorFolder();
void SetSimulatorFolder(const std::string& folder);
std::string SimulatorSettingsPath();

// How a control shows itself to the presence test of the program.
enum class TDataServicePresence
{
    Present,
    Absent,  // creation fails: the control is not installed
    Failing, // installed, but the control raises "エラーを特定できません" when it starts
};

// Settings of one simulated control, kept in the simulator's settings file (section
// "JVLink" or "NVLink"). No secret is stored here; accounts are kept as salted hashes.
struct TSimulatorSettings
{
    std::string FeedFolder;
    std::string SavePath;
    std::string Version;   // four digits, property 16
    int DownloadPolls = 3; // status polls a download takes
    bool SlowDownload = false;
    TDataServicePresence Presence = TDataServicePresence::Present;
    std::string Faults; // "Open=-504;Gets=-403@10;RTOpen=raise"

    static TSimulatorSettings Load(TFeedService service);
    bool Save(TFeedService service) const;
    int EffectiveDownloadPolls() const { return SlowDownload ? 40 : DownloadPolls; }
};

// Accounts that a simulated betting service accepts (section "RakutenAccounts" or
// "IpatAccounts"). Only the public part (the ID) is kept in clear; the secrets are
// kept as a salted PBKDF2 hash.
namespace SimulatorAccounts {
bool AddRakuten(const std::string& id, const std::string& password, const std::string& pin);
bool CheckRakutenPassword(const std::string& id, const std::string& password);
bool CheckRakutenPin(const std::string& id, const std::string& pin);
bool AddIpat(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
             const std::string& parsNo);
bool CheckIpat(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
               const std::string& parsNo);
bool Remove(const std::string& section, const std::string& id);
std::vector<std::string> Ids(const std::string& section); // "RakutenAccounts", "IpatAccounts"
} // namespace SimulatorAccounts

// A ledger line of the simulated betting services: "yyyy-mm-dd hh:nn:ss,<id>,<what>,<yen>,<text>".
void AppendLedger(const std::string& fileName, const std::string& id, const std::string& what, std::int64_t yen,
                  const std::string& text);
// Balance of an account: start + deposits - purchases recorded in the ledger.
std::int64_t LedgerBalance(const std::string& fileName, const std::string& id, std::int64_t start);

// Fault injection: an operation named here answers the code instead of working, from its
// (after+1)-th call on, or raises an exception.
struct TFeedFault
{
    int Code = 0;
    int After = 0;
    bool Raise = false;
};

class TFeedFaults
{
public:
    void Set(const std::string& op, int code, int after = 0) { FItems[op] = TFeedFault{code, after, false}; }
    void SetRaise(const std::string& op, int after = 0) { FItems[op] = TFeedFault{0, after, true}; }
    void Clear(const std::string& op) { FItems.erase(op); }
    void ClearAll() { FItems.clear(); }
    // Parses "Op=code[@after];Op=raise"; unknown text is ignored.
    void Parse(const std::string& text);
    // Counts the call; true with the code when a fault fires. Raises for a raise fault.
    bool Fire(const std::string& op, int& code);

private:
    std::map<std::string, TFeedFault> FItems;
    std::map<std::string, int> FCalls;
};

// The outcome of one call of a simulated betting service, as the service's own window
// tells it to the user.
struct TBetReceipt
{
    std::string Service;      // "IPAT" or "楽天競馬"
    std::intptr_t Parent = 0; // the window handle the call was given
    int Code = 0;             // the call's result
    std::string Meaning;      // the code in words; empty when the call was accepted
    int Lines = 0;            // bet lines the call was given
    std::int64_t Amount = 0;  // their stakes in yen
    int Bought = 0;           // lines bought
    std::int64_t BoughtAmount = 0;
    std::int64_t Balance = -1; // purchase limit left in yen; -1 when the service gave none
    bool Login = false;        // a login refused before any vote
};

// The dialogs a control shows; the window layer installs them (FormFeedSettings).
struct TFeedDialogs
{
    // Shows the settings dialog of the control; true on OK.
    std::function<bool(TFeedService)> settings;
    // Asks for a betting-service account; true with the ID and password on OK.
    std::function<bool(std::string& id, std::string& password)> login;
    // Shows the outcome of a betting call; the window stays open for the user.
    std::function<void(const TBetReceipt&)> betResult;
};
void SetFeedDialogs(TFeedDialogs dialogs);
const TFeedDialogs& FeedDialogs();
// Hands a receipt to the installed window; without one nothing is shown.
void ShowBetReceipt(const TBetReceipt& receipt);

// Lines and stakes (yen) of a batch text of central (72) or local (90) lines, read
// from each line's stake field whatever the service makes of the line.
void CountBetLines(std::string_view batch, bool local, int& lines, std::int64_t& yen);

// Checks one bet line of the simulated betting services: central lines of 72 characters
// (legs of 18) or local lines of 90 (legs of 24, bet-type codes of the local service).
// Gives the stake in units of 100 yen, or 0 when the line is refused.
std::int64_t CheckBetLine(std::string_view line, bool local);

// Writes a silks bitmap (24-bit BMP) for a silks description; colours follow the text.
bool WriteSilksBitmap(std::string_view silksText, const std::string& path);

// The open, download, read, skip and close of one control, serving a feed folder.
class TSimulatedLink
{
public:
    explicit TSimulatedLink(TFeedService service);
    ~TSimulatedLink();
    TSimulatedLink(const TSimulatedLink&) = delete;
    TSimulatedLink& operator=(const TSimulatedLink&) = delete;

    int Init(const std::string& sid);
    int Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
             std::string& lastFileTimeStamp);
    int Status();
    void Cancel();
    int Gets(char* buffer, int size, std::string& fileName);
    void Skip();
    int Close();
    int RTOpen(const std::string& dataSpec, const std::string& key);
    int FukuFile(const std::string& silksText, const std::string& path);
    int MVCheck(const std::string& key);
    int MVPlay(const std::string& key);
    int SetUIProperties();

    std::int64_t TotalReadSize() const { return FTotalBytes / 1000; }
    std::int64_t CurrentReadSize() const { return FCurrentBytes; }
    std::string SavePath() const;
    std::string Version() const { return FSettings.Version; }
    void SetParentHWnd(std::intptr_t hwnd) { FParent = hwnd; }
    std::intptr_t ParentHWnd() const { return FParent; }

    bool IsInitialised() const { return FInitialised; }
    bool IsOpen() const { return FOpen; }
    const std::string& LastPlayed() const { return FLastPlayed; }

    TFeedFaults& Faults() { return FFaults; }
    TSimulatorSettings& Settings() { return FSettings; }
    // Checks the fault list for an operation; used by the Rakuten calls of NV-Link too.
    bool Fault(const char* op, int& code) { return FFaults.Fire(op, code); }

private:
    struct TFile
    {
        std::string Path;
        std::string Name;
        std::string Rel; // relative to the feed folder, the key of the download cache
        std::int64_t Size = 0;
        std::size_t RecordLength = 0;
    };

    bool ValidSpecs(const std::string& dataSpec, int option, std::vector<std::string>& specs, int& code) const;
    void CollectFiles(const std::string& folder, const std::string& rel, const std::string& fromTime);
    bool FeedBeingWritten() const;
    void LoadCache();
    void MarkDownloaded();
    void ResetOpen();

    TFeedService FService;
    TSimulatorSettings FSettings;
    TFeedFaults FFaults;
    bool FInitialised = false;
    bool FOpen = false;
    bool FCancelled = false;
    std::intptr_t FParent = 0;

    std::vector<TFile> FFiles;
    std::set<std::string> FCache;
    std::vector<std::size_t> FToDownload;
    int FPolls = 0;
    int FDownloaded = 0;
    std::size_t FIndex = 0;
    std::FILE* FCurrent = nullptr;
    std::vector<char> FIoBuffer;
    std::int64_t FTotalBytes = 0;
    std::int64_t FCurrentBytes = 0;
    std::string FLastPlayed;
};
