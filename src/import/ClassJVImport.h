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

#include "import/ClassSankuKetto.h"
#include "import/ClassTablesJV.h"
#include "platform/RunHooks.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassSortFileName.h"

class IJVLink;
class TInbreed;
class TReadStructure;

// The arguments of one central run: data specification, from-time "yyyymmddhhnnss",
// option of the open.
struct _ImportParaJV
{
    std::string DataSpec;
    std::string FromTime;
    int Option = 0;
};

// What the central import shows in its window. Every member may be empty (tests).
struct TJVImportView
{
    std::function<void(int panel, const std::string& text)> Status;   // staBar, panels from 0
    std::function<void(std::int64_t max, std::int64_t pos)> Download; // barDL
    std::function<void(std::int64_t max, std::int64_t pos)> Read;     // barRead
    std::function<void(const std::string& text)> TotalCount;          // txtTotalReadCount
    std::function<void(const std::string& text)> ReadingCount;        // txtReadingCount
    // true: a run starts (start, close, settings page and close command disabled).
    std::function<void(bool running)> Running;
    std::function<void(bool enabled)> StopEnabled; // btnStop
    std::function<void()> ShowLog;                 // tabLog to the front
    std::function<void(bool busy)> Busy;           // hourglass cursor
    // Boxes with an OK button.
    std::function<void(const std::string& text)> Warning;
    std::function<void(const std::string& text)> Information;
    std::function<void(const std::string& text)> Error;
};

// The central import and the gateway services of the central data-service control:
// the logic behind the window "JRA-VAN Data Labからのデータ取得" (TfrmJVLink), which holds
// the controls and forwards to it. Texts handed out are UTF-8; record bytes stay CP932.
class TJVImport
{
public:
    static constexpr int TorokuCount = 25;
    static constexpr int ReadBufferSize = 110000;
    static constexpr const char* Caption = "JRA-VAN Data Labからのデータ取得";

    using TLinkCreator = std::function<std::unique_ptr<IJVLink>()>;

    // The creation of the window: the record writer, the pedigree list and the index
    // maker, then the control (created by createLink, initialised with the software ID
    // of Config). A control that cannot be created leaves State at -1, or at -999 when
    // it raised "エラーを特定できません"; the services then answer as failed calls.
    // ownerWindow: the window handle the control gets as its parent (version "0200" on).
    TJVImport(TReadStructure* readStructure, const TLinkCreator& createLink, std::intptr_t ownerWindow = 0);
    ~TJVImport();
    TJVImport(const TJVImport&) = delete;
    TJVImport& operator=(const TJVImport&) = delete;

    // The window's hooks: the time-throttled pump, its log (memLog) and the views.
    void SetYield(std::function<void()> yield) { FYield = std::move(yield); }
    void SetLogSink(std::function<void(const std::string&)> log) { FLogSink = std::move(log); }
    void SetView(const TJVImportView& view) { FView = view; }
    // Pause between two download polls (500 ms); tests shorten it.
    void SetPollPauseMs(int ms) { FPollPauseMs = ms; }
    // Today's date, for the realtime sweep; tests fix it.
    void SetToday(std::function<QDate()> today) { FToday = std::move(today); }

    bool HasLink() const { return FLink != nullptr; }
    IJVLink& Link();
    TJVTables& Tables() { return *FTables; }
    TMakeIndex& MakeIndex() { return *FMakeIndex; }
    TInbreed& Inbreed() { return *FInbreed; }
    TSankuKetto& Ketto() { return *FKetto; }

    // --- Window state -----------------------------------------------------------------
    // 0 idle or running, 9 stop requested, -1 creation failed, -999 the control did not start.
    int State = 0;
    int ShoriKubun = 0; // rgrShoriKubun: 0 accumulated difference, 1 this week, 2 set-up
    std::array<bool, TorokuCount> Toroku{};
    bool MakeFile = true; // chkMakeFile
    // The from-time edits: "yyyymmdd" and "hhnnss".
    std::string LatestDate, LatestTime;
    _ImportParaJV ImportPara;
    int ReadCount = 0, DownloadCount = 0;
    std::string LastFileTimeStamp;

    static const char* const TorokuCaptions[TorokuCount];
    static const char* ShoriKubunText(int item);

    std::string GetVersionText() const;
    void ShowLatestTime();
    void InitTorokuTaisho();
    std::string MakeDataSpec() const;
    int GetOption() const;
    // 0, or -900 after the warning when nothing is selected.
    int MakeImportPara();
    int CheckDataKind(std::string_view kind) const;
    static bool IsFatalCode(int code);
    void CheckMiningVersion(const std::string& dataSpec);
    // The stop button.
    void Stop();

    // --- The road -----------------------------------------------------------------------
    // The start button: the accumulated-difference and this-week import, or the set-up.
    void ExecDownload();
    void ExecDownloadSabun();
    void ExecDownloadSetup();
    void PrepareSabun();
    void PrepareSetup();
    int ExecImport(const std::string& dataSpec, const std::string& fromTime, int option);
    int OpenDataSpec(const std::string& dataSpec, const std::string& fromTime, int option);
    int CheckDownloadStatus();
    int ReadRecord(char* buffer, int size, std::string& fileName);
    int ReadData(bool quiet);
    int CloseLink();
    int ImportSokuho();
    void WriteKetto();
    void MakeComboFiles();

    // --- Gateway services ----------------------------------------------------------------
    static std::string GetErrorText(int code);
    bool IsCancelled() const { return State == 9; }
    bool IsSetupMode() const { return ShoriKubun == 2; }
    int GetState() const { return State; }
    // The start-up probe: the open's code; -504 means server maintenance.
    int CheckJVOpen();
    int ImportJVRTData(const std::string& dataSpec, const std::string& key);
    int GetSokuhoKaisaiInfo(const std::string& raceDate);
    // The set-up item and the from-date of the two set-up pages.
    void PrepareSimpleSetup();
    void PrepareFullSetup();
    std::string GetSavePath();
    // courseCode: two digits; raceDate "yyyymmdd"; kind 1 gives "01", else "02".
    int PlayRacingViewer(const std::string& courseCode, int raceNum, int kind, const std::string& raceDate);
    bool CheckRacingViewer(const std::string& courseCode, int raceNum, const std::string& raceDate);

    // The window's log: memLog lines (UTF-8).
    void Log(const std::string& line) const;
    TRunHooks Hooks() const;
    TSortView SortView() const;

private:
    void Pump() const;
    void ProcessPending() const;
    void SetStatus(int panel, const std::string& text) const;
    // Loads the pedigree and sale refuges; told: what the sort refuge needed, told
    // together with what these need.
    void PrepareRefuges(std::vector<std::string>& told);
    void RunImport(bool setup);
    void EndRun();
    // The store's commit with this run's unfinished work in the refuges; close: the
    // read is over and the data files are let go (a sort may replace them next).
    int CommitRun(bool close);
    std::string SoftwareId() const;

    TReadStructure* FRS;
    std::unique_ptr<TJVTables> FTables;
    std::unique_ptr<TSankuKetto> FKetto; // the pedigree list and its write-back
    std::unique_ptr<TMakeIndex> FMakeIndex;
    std::unique_ptr<TInbreed> FInbreed; // the name lists after an import
    std::unique_ptr<IJVLink> FLink;
    TJVImportView FView;
    std::function<void()> FYield;
    std::function<void(const std::string&)> FLogSink;
    std::function<QDate()> FToday;
    int FPollPauseMs = 500;
    std::vector<char> FBuffer;
    std::chrono::steady_clock::time_point FLastCommit{};
};

// The silks bitmap of a silks description (CP932): 0 with the path when the bitmap is
// there; else, when JV-Link is present and the start-up probe found no maintenance,
// the control (reached through gateway(), which creates the gateway when needed) is
// asked to write it: 0 when it did, -900 otherwise. -900 for an empty or unusable text
// (path left empty) or an absent control; -999 after errorBox on an exception.
int GetJVFukuBitmap(std::string_view silksText, std::string& path, const std::function<IJVLink*()>& gateway,
                    const std::function<void(const std::string&)>& errorBox = {});
