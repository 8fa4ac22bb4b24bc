#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>

#include "import/ClassNVCodeUpdate.h"
#include "import/ClassTablesNV.h"
#include "platform/RunHooks.h"
#include "store/ClassMakeIndex.h"

class INVLink;
class TInbreed;
class TReadStructure;

// The arguments of one run: data specification, from-time "yyyymmddhhnnss", option.
struct _ImportPara
{
    std::string DataSpec;
    std::string FromTime;
    int Option = 0;
};

// What the local import shows in its window besides the progress view: the state of
// its buttons, the boxes it raises and the page it brings to the front.
struct TNVImportView : TNVProgressView
{
    // true: a run starts (start, close and settings disabled); false: it ended.
    std::function<void(bool running)> Running;
    std::function<void(bool enabled)> StopEnabled; // btnStop
    std::function<void(const std::string& text)> Warning;
    std::function<void()> ShowLog;       // tabLog to the front
    std::function<void(bool busy)> Busy; // hourglass cursor
};

// The local import and the gateway services of the local data-service control: the
// logic behind the window "地方競馬DATAからのデータ取得" (TfrmNVLink), which only holds
// the controls and forwards. Texts handed out are UTF-8; record bytes stay CP932.
class TNVImport
{
public:
    static constexpr int TorokuCount = 13;
    static constexpr int ReadBufferSize = 110000;
    static constexpr int CodeBufferSize = 1000000;

    // Creates the record writer and the index maker and initialises the control.
    TNVImport(TReadStructure* readStructure, std::unique_ptr<INVLink> link);
    ~TNVImport();
    TNVImport(const TNVImport&) = delete;
    TNVImport& operator=(const TNVImport&) = delete;

    // The window's hooks: the throttled pump, its log (memLog) and the views.
    void SetYield(std::function<void()> yield) { FYield = std::move(yield); }
    void SetLogSink(std::function<void(const std::string&)> log) { FLogSink = std::move(log); }
    void SetView(const TNVImportView& view);
    // The owner window handed to the control before a Rakuten login.
    void SetOwnerWindow(std::function<std::intptr_t()> owner) { FOwnerWindow = std::move(owner); }
    // Pause between two download polls (500 ms); tests shorten it.
    void SetPollPauseMs(int ms) { FPollPauseMs = ms; }
    // Today's date, for the realtime sweep; tests fix it.
    void SetToday(std::function<QDate()> today) { FToday = std::move(today); }

    INVLink& Link() { return *FLink; }
    TNVTables& Tables() { return *FTables; }
    TMakeIndex& MakeIndex() { return *FMakeIndex; }
    TInbreed& Inbreed() { return *FInbreed; }

    // --- Window state -----------------------------------------------------------------
    int State = 0;      // 0 idle or running, 9 stop requested
    int ShoriKubun = 0; // 0 accumulated difference, 1 set-up
    std::array<bool, TorokuCount> Toroku{};
    bool MakeFile = true; // chkMakeFile
    // The four time edits: "yyyymmdd" and "hhnnss".
    std::string LatestDate, LatestTime, LatestDateCHAN, LatestTimeCHAN;
    _ImportPara ImportPara;
    int ReadCount = 0, DownloadCount = 0;
    std::string LastFileTimeStamp;

    static const char* const TorokuCaptions[TorokuCount];
    static const char* ShoriKubunText(int item);

    // Edits from the settings, clamped (a data time before 2005, a code-update time
    // older than three years).
    void ShowLatestTime();
    void ShowLatestTimeCHAN();
    void InitTorokuTaisho();
    std::string MakeDataSpec() const;
    int GetOption() const;
    // 0, or -900 after the warning when nothing is selected.
    int MakeImportPara();
    int CheckDataKind(std::string_view kind) const;
    static bool IsFatalCode(int code);
    bool IsCancelled() const { return State == 9; }
    bool IsSetupMode() const { return ShoriKubun == 1; }
    void Stop();

    // --- The road -----------------------------------------------------------------------
    // btnExecDownloadClickSabun and btnExecDownloadClickSetup; the start button runs the
    // code update after the former whatever happened in it.
    void ExecDownloadSabun();
    void ExecDownloadSetup();
    void PrepareSabun();
    // Opens the offspring refuge and tells, with told (what the sort refuge needed),
    // what it needed.
    void OpenRefuge(std::vector<std::string>& told);
    void TellRefuge(std::vector<std::string> told);
    void PrepareSetup();
    int ExecImport(const std::string& dataSpec, const std::string& fromTime, int option);
    int OpenDataSpec(const std::string& dataSpec, const std::string& fromTime, int option);
    int CheckDownloadStatus();
    int ReadRecord(char* buffer, int size, std::string& fileName);
    int ReadData(bool quiet);
    int CloseLink();
    int ImportSokuho();
    void MakeComboFiles();

    // --- Code changes ("CHAN") ---------------------------------------------------------
    void UpdateCode();
    int ExecCodeDownload(const std::string& dataSpec, const std::string& fromTime, int option);
    int ReadCodeChanges();
    TNVCodeUpdate& CodeUpdate() { return FCode; }

    // --- Gateway services ----------------------------------------------------------------
    int ImportNVRTData(const std::string& dataSpec, const std::string& key);
    int GetSokuhoKaisaiInfo(const std::string& raceDate);
    std::string GetVersionText() const;
    std::string GetSavePath() const;
    int RakutenLogin();
    int RakutenLoginAs(const std::string& id, const std::string& password);
    int RakutenLogout();
    int RakutenVote(const std::string& betLines, std::int64_t& purchase, std::int32_t& purchasableCount,
                    std::int64_t& limit, std::string& text);
    int RakutenNyukin();

    // The window's log: memLog lines (UTF-8).
    void Log(const std::string& line) const;

private:
    TRunHooks Hooks() const;
    TSortView SortView() const;
    void Pump() const;
    void Pause() const;
    void RunImport(bool setup);
    void EndRun();
    // The store's commit with the kept local horses made durable; close: the read is
    // over and the data files are let go (a sort may replace them next).
    int CommitRun(bool close);
    void ResetView();

    TReadStructure* FRS;
    std::unique_ptr<INVLink> FLink;
    std::unique_ptr<TNVTables> FTables;
    std::unique_ptr<TMakeIndex> FMakeIndex;
    std::unique_ptr<TInbreed> FInbreed; // the name lists after an import
    TNVCodeUpdate FCode;
    TNVImportView FView;
    std::function<void()> FYield;
    std::function<void(const std::string&)> FLogSink;
    std::function<std::intptr_t()> FOwnerWindow;
    std::function<QDate()> FToday;
    int FPollPauseMs = 500;
    std::vector<char> FBuffer;
    std::chrono::steady_clock::time_point FLastCommit{};
};

// The text of a control's code: the code, " （", its message, "）" (the local table).
std::string NVErrorText(int code);

// A Rakuten vote result after which the login stays open: 0, or a code whose "%.5d"
// absolute value has "8" as its third character.
bool RakutenVoteKeepsLogin(int code);

// The silks bitmap of a silks text: program folder + "/Data/Fuku/" + the trimmed
// text + ".BMP". 0 when it exists; else, when the control is present, asks the
// control (created by gateway() when needed) and gives its code; -900 for an empty or
// unsafe text or an absent control; -999 on an exception. path is left empty for an
// empty text.
int GetNVFukuBitmap(std::string_view silksText, std::string& path, const std::function<INVLink*()>& gateway);
