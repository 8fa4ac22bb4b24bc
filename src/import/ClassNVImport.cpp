/*
 * Runs the imports of the local racing service through its gateway. RunImport frames a run: it
 * checks and prepares the store, lets ExecImport download, read and commit, then does the
 * follow-up work and ends in EndRun. ReadData is the common loop for stored and real-time data,
 * while UpdateCode goes through ReadCodeChanges and TNVCodeUpdate. Results travel as negative
 * codes, such as -901 for a stop, -902 for no new data and -905 for a fatal gateway error. State 9
 * is the stop request that the download wait and ReadData poll.
 */
#include "import/ClassNVImport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassInbreed.h"
#include "services/NVLinkControl.h"
#include "store/ClassReadStructure.h"
#include "store/DataFileNames.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Caption = "地方競馬DATAからのデータ取得";
// A long read commits the store at this interval, so a crash loses at most this much.
constexpr auto CommitInterval = std::chrono::seconds(60);
constexpr const char* EarliestDate = "20050101";

std::string SoftwareId()
{
    return Config ? Config->NVLinkSoftwareId : std::string();
}

// Characters from..to (1-based) of a text, what there is of them.
std::string Chars(const std::string& text, std::size_t from, std::size_t count)
{
    // The test comes first because substr throws for a start behind the end: Chars("2024", 6, 4)
    // is empty. A from of 0 wraps to the largest value and gives an empty text too.
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}

int YearOf(const std::string& stamp)
{
    const std::string y = Chars(stamp, 1, 4);
    // A stamp without four leading digits counts as 2005, so an empty setting never reaches stoi,
    // which would throw.
    if (y.size() != 4) return 2005;
    for (char c : y)
        if (c < '0' || c > '9') return 2005;
    return std::stoi(y);
}

long long AsNumber(const std::string& text)
{
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

} // namespace

std::string NVErrorText(int code)
{
    return GatewayErrorText(code, true);
}

bool RakutenVoteKeepsLogin(int code)
{
    if (code == 0) return true;
    char text[16];
    // The size of the code is written with at least five digits, and the third one decides: -812
    // becomes "00812" and keeps the login, -202 becomes "00202" and does not.
    std::snprintf(text, sizeof(text), "%.5d", code < 0 ? -code : code);
    return text[2] == '8';
}

int GetNVFukuBitmap(std::string_view silksText, std::string& path, const std::function<INVLink*()>& gateway)
{
    try {
        std::string trimmed;
        const std::string p = MakeFukuPath(silksText, trimmed);
        if (p.empty()) return -900;
        path = p;
        std::error_code ec;
        // A picture already on disk ends the call here, before the gateway is asked for, so it is
        // found even where the service is not installed.
        if (fs::exists(path, ec)) return 0;
        if (!Config || !Config->NVLinkInstalled) return -900;
        INVLink* link = gateway ? gateway() : nullptr;
        if (!link) return -900;
        return link->NVFukuFile(trimmed, path);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(std::string("地方服色データ取得エラー ") + e.what());
        return -999;
    }
}

// ---------------------------------------------------------------------------------------

const char* const TNVImport::TorokuCaptions[TorokuCount] = {
    "レース", "馬毎レース情報", "払い戻し", "票数",         "競走馬",          "騎手", "調教師", "馬主",
    "生産者", "３連単・票数",   "オッズ",   "能力試験詳細", "馬毎能力試験情報"};

const char* TNVImport::ShoriKubunText(int item)
{
    return item == 1 ? "セットアップデータ" : item == 0 ? "蓄積差分データ" : "";
}

TNVImport::TNVImport(TReadStructure* readStructure, std::unique_ptr<INVLink> link)
    : FRS(readStructure), FLink(std::move(link)), FTables(std::make_unique<TNVTables>(readStructure)),
      FMakeIndex(std::make_unique<TMakeIndex>(readStructure)), FInbreed(std::make_unique<TInbreed>(readStructure)),
      FCode(TRunHooks{}, TNVProgressView{}),
      FToday([] { return QDate::currentDate(); })
{
    FMakeIndex->CancelSource = TMakeIndex::TCancelSource::NVLink;
    FTables->SetSetupModeQuery([this] { return IsSetupMode(); });
    FTables->SetRunHooks(Hooks());
    FCode.SetHooks(Hooks(), FView);
    FInbreed->SetRunHooks(Hooks());
    FLink->NVInit(SoftwareId());
    InitTorokuTaisho();
}

TNVImport::~TNVImport() = default;

void TNVImport::SetView(const TNVImportView& view)
{
    FView = view;
    FTables->SetRunHooks(Hooks());
    FTables->SetStatusSink(view.Status);
    FCode.SetHooks(Hooks(), view);
}

void TNVImport::Log(const std::string& line) const
{
    if (FLogSink) FLogSink(line);
}

TRunHooks TNVImport::Hooks() const
{
    // The lambdas go through this object at each call, so a log sink or yield function that is set
    // later is used without handing out the hooks again.
    TRunHooks h;
    h.yield = [this] { Pump(); };
    h.cancelled = [this] { return IsCancelled(); };
    h.log = [this](const std::string& line) { Log(line); };
    return h;
}

TSortView TNVImport::SortView() const
{
    TSortView v;
    v.Status = FView.Status;
    v.TotalCount = [this](int n) {
        if (FView.TotalCount) FView.TotalCount(std::to_string(n));
    };
    v.ReadingCount = [this](int n) {
        if (FView.ReadingCount) FView.ReadingCount(std::to_string(n));
    };
    return v;
}

void TNVImport::Pump() const
{
    if (FYield) FYield();
}

void TNVImport::Pause() const
{
    PauseWithMessages(FPollPauseMs, FYield);
}

void TNVImport::ShowLatestTime()
{
    const std::string s = Config ? Config->strNvFromTime : std::string();
    // A stamp of 2004 or earlier keeps its month and day and gets the year 2005: one starting with
    // 20040315 shows as 20050315. An empty stamp counts as 2005 in YearOf and so leaves the date
    // empty, which MakeImportPara replaces.
    LatestDate = YearOf(s) > 2004 ? Chars(s, 1, 8) : "2005" + Chars(s, 5, 4);
    LatestTime = Chars(s, 9, 6);
}

void TNVImport::ShowLatestTimeCHAN()
{
    const std::string s = Config ? Config->strNvFromTimeCHAN : std::string();
    const int c = FToday().year();
    // The year is raised to at least three years back: in 2025 a stamp starting with 20200401
    // becomes 20220401, while 20230401 stays as it is.
    LatestDateCHAN = YearOf(s) < c - 2 ? std::to_string(c - 3) + Chars(s, 5, 4) : Chars(s, 1, 8);
    LatestTimeCHAN = Chars(s, 9, 6);
}

void TNVImport::InitTorokuTaisho()
{
    // The index is the item number that TorokuCaptions, MakeDataSpec and CheckDataKind share, so a
    // new or moved item has to change in all of them. The two vote count items, 3 and 9, start
    // switched off.
    Toroku.fill(true);
    Toroku[3] = false;
    Toroku[9] = false;
}

std::string TNVImport::MakeDataSpec() const
{
    auto any = [this](std::initializer_list<int> items) {
        for (int i : items)
            if (Toroku[static_cast<std::size_t>(i)]) return true;
        return false;
    };
    // Items 0 and 1 need two specs, so choosing item 1 alone gives "RACEDIFN" and item 4 alone
    // "DIFN". With no item chosen the text stays empty, and MakeImportPara refuses the run.
    std::string spec;
    if (any({0, 1, 2, 3, 9, 10})) spec += "RACE";
    if (any({0, 1, 4, 5, 6, 7, 8})) spec += "DIFN";
    if (any({11, 12})) spec += "NOSI";
    return spec;
}

int TNVImport::GetOption() const
{
    return ShoriKubun == 0 ? 1 : ShoriKubun == 1 ? 3 : 0;
}

int TNVImport::MakeImportPara()
{
    ImportPara.DataSpec = MakeDataSpec();
    if (ImportPara.DataSpec.empty()) {
        if (FView.Warning) FView.Warning("登録対象データが指定されていません");
        return -900;
    }
    // Dates can be compared as text because they are eight digits with the year first; an empty
    // date sorts lowest and so becomes 20050101 as well.
    const std::string date = LatestDate < EarliestDate ? std::string(EarliestDate) : LatestDate;
    ImportPara.FromTime = date + LatestTime;
    ImportPara.Option = GetOption();
    return 0;
}

int TNVImport::CheckDataKind(std::string_view kind) const
{
    // Real-time kinds pass whatever items are chosen. The six odds kinds O1 to O6 hang on the one
    // item 10, and a kind in neither list gets -903, on which ReadData skips.
    if (IsRealtimeKind(kind)) return 0;
    static const struct
    {
        const char* Kind;
        int Item;
    } kinds[] = {{"RA", 0},  {"SE", 1},  {"HR", 2},  {"H1", 3},  {"NU", 4},  {"NK", 5},
                 {"NC", 6},  {"NN", 7},  {"NB", 8},  {"H6", 9},  {"O1", 10}, {"O2", 10},
                 {"O3", 10}, {"O4", 10}, {"O5", 10}, {"O6", 10}, {"NR", 11}, {"NS", 12}};
    for (const auto& k : kinds)
        if (kind == k.Kind) return Toroku[static_cast<std::size_t>(k.Item)] ? 0 : -903;
    return -903;
}

bool TNVImport::IsFatalCode(int code)
{
    return IsFatalLinkCode(code);
}

void TNVImport::Stop()
{
    // Only the flag is set here. CheckDownloadStatus and ReadData see it at their next turn and
    // close down themselves. It stays 9 until RunImport clears it, so EndRun can warn and
    // ImportSokuho and MakeComboFiles stay out.
    State = 9;
    FView.SetStatus(1, "キャンセルボタンが押されました");
    FView.SetStatus(2, "しばらくお待ちください");
}

// ---------------------------------------------------------------------------------------
// The road

void TNVImport::PrepareSabun()
{
    // Files that an earlier set-up left unsorted are listed in the refuge; they are loaded and
    // sorted first, before the check of the store and the rebuild of the indexes.
    TSortFileName& sort = FTables->SortFileName();
    sort.Clear();
    const TRunHooks hooks = Hooks();
    std::vector<std::string> told = sort.LoadRefuge(&hooks);
    sort.SortNVFiles(IsSetupMode(), Hooks(), SortView());
    CheckStoreBeforeImport(
        FRS, sort, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Warning) FView.Warning(text);
        });
    FMakeIndex->RebuildIndexes(Hooks(), SortView(), false);
    OpenRefuge(told);
}

void TNVImport::OpenRefuge(std::vector<std::string>& told)
{
    FTables->NUtoSK().OpenRefuge();
    TellRefuge(told);
}

void TNVImport::TellRefuge(std::vector<std::string> told)
{
    // Adds what the offspring refuge has to tell to the caller's lines. TakeNotices empties its
    // list, so the call after MakeSK tells only what is new.
    for (std::string& line : FTables->NUtoSK().TakeNotices())
        told.push_back(std::move(line));
    TellRefugeRepairs(
        told, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Warning) FView.Warning(text);
        });
}

void TNVImport::PrepareSetup()
{
    // Unlike PrepareSabun this neither sorts nor rebuilds the indexes: for a set-up RunImport does
    // both after the reading, when the raw appends are in their files.
    TSortFileName& sort = FTables->SortFileName();
    sort.Clear();
    const TRunHooks hooks = Hooks();
    std::vector<std::string> told = sort.LoadRefuge(&hooks);
    CheckStoreBeforeImport(
        FRS, sort, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Warning) FView.Warning(text);
        });
    OpenRefuge(told);
}

void TNVImport::ResetView()
{
    FView.SetStatus(1, "");
    FView.SetStatus(2, "");
}

void TNVImport::ExecDownloadSabun()
{
    RunImport(false);
}

void TNVImport::ExecDownloadSetup()
{
    RunImport(true);
}

void TNVImport::RunImport(bool setup)
{
    ResetView();
    State = 0;
    if (MakeImportPara() != 0) return;
    const std::string name =
        setup ? "地方競馬 蓄積系セットアップデータ インポート" : "地方競馬 蓄積系データ インポート";
    const auto start = Clock::now();
    if (FView.ShowLog) FView.ShowLog();
    Log(name + "開始");
    if (!setup) {
        Log(LatestDate + LatestTime);
        Log(LatestDateCHAN + LatestTimeCHAN);
    }
    if (FView.Busy) FView.Busy(true);
    if (FView.Running) FView.Running(true);
    try {
        // Nothing of a store whose open failed is touched, not even by the sort.
        RequireOpenStore(
            FRS, [this](const std::string& line) { Log(line); },
            [this](const std::string& text) {
                if (FView.Warning) FView.Warning(text);
            });
        if (setup) {
            PrepareSetup();
        } else {
            // A CHAN time later than the data time is pulled back to it, so that code changes are
            // asked for from where the records start: with data at 20240301 and CHAN at 20240310,
            // CHAN becomes 20240301.
            if (AsNumber(LatestDate + LatestTime) < AsNumber(LatestDateCHAN + LatestTimeCHAN)) {
                LatestDateCHAN = LatestDate;
                LatestTimeCHAN = LatestTime;
                Log("CHAN 日時を変更しました " + LatestDateCHAN + " " + LatestTimeCHAN);
            }
            PrepareSabun();
        }
        // The raw appends of a set-up reach their files only once the refuge lists them.
        if (FRS && setup) FRS->DataFiles.SetBeforeWrite([this] { FTables->SortFileName().NoteRefuge(); });
        if (FView.StopEnabled) FView.StopEnabled(true);
        int r = ExecImport(ImportPara.DataSpec, ImportPara.FromTime, ImportPara.Option);
        // After a failed commit nothing more is written: the next import starts over.
        const bool failed = FRS && FRS->CommitFailed();
        if (failed) r = -999;
        if (!failed) {
            // The sort has to come before MakeSK, which makes an offspring record of every line:
            // unreduced, a horse read three times would be made three times.
            if (!setup) FTables->NUtoSK().SortRefuge();
            FTables->NUtoSK().MakeSK();
            TellRefuge({});
        }
        // The raw appends of a set-up import are sorted whatever the reading gave.
        if (setup && !failed) FTables->SortFileName().SortNVFiles(true, Hooks(), SortView());
        // Other results go on to the follow-up work. With State at 9, ImportSokuho and
        // MakeComboFiles then return at once, while the settings are still saved.
        if (r != -905 && r != -999) {
            if (setup)
                FMakeIndex->RebuildIndexes(Hooks(), SortView(), false);
            else
                ImportSokuho();
            MakeComboFiles();
            SaveImportSettings([this](const std::string& line) { Log(line); });
            Log("");
            Log(name + "終了");
            Log("処理時間：" + FormatElapsed(Clock::now() - start, setup));
        }
    } catch (const TStoreNotOpen&) {
        // told by the check; nothing was imported
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmNVLink.btnExecDownloadClick", "インポート処理");
    }
    // Also after an exception while preparing, the window is given back to the user.
    EndRun();
}

int TNVImport::CommitRun(bool close)
{
    const bool setup = IsSetupMode();
    // The callback hands the syncing of the refuge files to the store commit; the list of raw
    // files is part of it only in a set-up. ExecImport has the data files closed afterwards, while
    // the commits between two source files leave them open. ReadData drops the result and asks
    // CommitFailed instead.
    const int r = FTables->CommitStore([this, setup] {
        FTables->NUtoSK().SyncRefuge();
        if (setup) FTables->SortFileName().SyncRefuge();
    });
    if (close && FRS) FRS->DataFiles.CloseAll();
    FLastCommit = std::chrono::steady_clock::now();
    return r;
}

void TNVImport::EndRun()
{
    try {
        if (FView.StopEnabled) FView.StopEnabled(false);
        // Commits what was written after ExecImport's own commit, such as offspring and real-time
        // records. The data files are closed here only after a success; a failed commit goes on to
        // DropUncommitted below.
        if (FRS && FRS->Commit() == 0) FRS->DataFiles.CloseAll();
        FTables->NUtoSK().CloseRefuge();
        // The hook holds this and belongs to a set-up alone; left in place it would run at the
        // writes of later imports.
        if (FRS) FRS->DataFiles.SetBeforeWrite({});
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmNVLink.btnExecDownloadClick", "インポート処理");
    }
    if (FRS && FRS->CommitFailed()) {
        // The run's end says so: what it read is fetched again by the next import.
        FRS->DropUncommitted();
        Log("ファイルに保存されなかったデータがあります");
    }
    if (State == 9 && FView.Warning)
        FView.Warning(
            "処理を中断しました。\r\nこのままではソフトをお使いになれませんので、\r\n次回お使いになる前に必ずデー"
            "タのインポートを行ってください。");
    ResetView();
    FView.SetDownload(0, 0);
    FView.SetRead(0, 0);
    if (FView.Running) FView.Running(false);
    if (FView.Busy) FView.Busy(false);
    if (FView.TotalCount) FView.TotalCount("");
    if (FView.ReadingCount) FView.ReadingCount("");
    ShowLatestTime();
}

int TNVImport::ExecImport(const std::string& s, const std::string& t, int o)
{
    try {
        FView.SetStatus(1, "データ種別：" + s + "を処理中");
        Log("");
        Log("データ種別：" + s);
        const int d = OpenDataSpec(s, t, o);
        // Nothing is read unless the open gave 0, but the link is closed either way. d and r stay
        // apart so that ReportImportOutcome gets the result of the download and that of the
        // reading separately.
        const int r = d == 0 ? ReadData(false) : 0;
        CloseLink();
        bool saved = false;
        const TGatewayLog log = [this](const std::string& line) { Log(line); };
        int result = ReportImportOutcome(d, r, log, saved);
        // The from-time moves only once every record it covers is on disk and indexed.
        result = ReportSaved(CommitRun(true), result, log, saved);
        if (saved && Config) {
            Config->strNvFromTime = LastFileTimeStamp;
            SaveImportSettings(log); // a failure is logged; the run goes on to its end
        }
        return result;
    } catch (const std::exception&) {
        Log("ファイルに保存されなかったデータがあります");
        return -900;
    }
}

int TNVImport::OpenDataSpec(const std::string& s, const std::string& t, int o)
{
    Log("");
    Log("> ダウンロード開始");
    FLink->NVInit(SoftwareId());
    int r;
    try {
        // The counts and the stamp are cleared before the call, so an open that throws leaves
        // nothing of the last one behind, above all no old stamp that could become the from-time.
        ReadCount = DownloadCount = 0;
        LastFileTimeStamp.clear();
        r = FLink->NVOpen(s, t, o, ReadCount, DownloadCount, LastFileTimeStamp);
    } catch (const std::exception&) {
        FLink->NVInit(SoftwareId());
        return -999;
    }
    FView.SetDownload(DownloadCount, 0);
    FView.SetRead(ReadCount, 0);
    Pump();
    if (r == 0) {
        // An answer of 1 means still loading. With nothing to download the wait is skipped and the
        // bar is shown full, as 1 of 1.
        if (DownloadCount > 0) {
            while ((r = CheckDownloadStatus()) == 1) {
                Pause();
            }
        } else {
            FView.SetDownload(1, 1);
        }
    }
    int result = r;
    // Gateway codes become those of this class: -1 is no new data (-902), a fatal one -905 and the
    // others -900. No error line is logged for -1, as it is an ordinary outcome.
    if (r == -1) {
        result = -902;
    } else if (r != 0 && IsFatalCode(r)) {
        Log("> ダウンロード・エラー：" + NVErrorText(r));
        result = -905;
    } else if (r != 0) {
        Log("> ダウンロード・エラーコード：" + std::to_string(r));
        result = -900;
    }
    Log("> ダウンロード終了");
    return result;
}

int TNVImport::CheckDownloadStatus()
{
    Pump();
    if (State == 9) {
        FLink->NVCancel();
        Log("> ダウンロード キャンセル");
        return -901;
    }
    // The gateway answers with the number loaded so far, or a negative error. With DownloadCount
    // 12, an answer of 5 gives 1 (wait on), 12 gives 0 (done) and 13 gives -900, since the count
    // can no longer match.
    const int v = FLink->NVStatus();
    if (v < 0) return v;
    int answer = 1;
    if (v > DownloadCount) {
        answer = -900;
    } else if (v == DownloadCount) {
        FView.SetDownload(DownloadCount, DownloadCount);
        answer = 0;
    } else {
        FView.SetDownload(DownloadCount, v);
    }
    Pump();
    return answer;
}

int TNVImport::ReadRecord(char* buffer, int size, std::string& fileName)
{
    return ReadLinkRecord(
        buffer, size, fileName, [this](char* b, int n, std::string& f) { return FLink->NVGets(b, n, f); },
        [this](const std::string& line) { Log(line); });
}

// quiet is the real-time reading: no progress lines in the log and no commits between files.
// ReadRecord gives a length above 0 for a record, 0 at the end of all data, -1 between two files
// and a lower value for an error.
int TNVImport::ReadData(bool quiet)
{
    if (!quiet) Log("> 読込処理開始");
    const std::int64_t total = FLink->TotalReadFileSize();
    FView.SetRead(total, 0);
    std::int64_t fileCount = 0, totalCount = 0, bytesDone = 0;
    if (FView.TotalCount) FView.TotalCount("0");
    if (FView.ReadingCount) FView.ReadingCount("0");
    std::string out1, out2, fileName;
    // Most records name the files of the record before.
    TDataFileNames names(FRS);
    const std::string noFile;
    FBuffer.assign(ReadBufferSize, '\0');
    FTables->TakeWriteFailure(); // a failure of an earlier run is not this run's
    FLastCommit = std::chrono::steady_clock::now();
    auto closeOut = [this] {
        FTables->CloseOutFile();
        FTables->CloseOutFile2();
    };
    for (;;) {
        Pump();
        if (State == 9) {
            Log("> 読込処理 キャンセル");
            closeOut();
            return -901;
        }
        const int n = ReadRecord(FBuffer.data(), ReadBufferSize, fileName);
        // Tested ahead of n < -1, which would catch it too and log it as an error of the file.
        if (n == -999) {
            closeOut();
            return -999;
        }
        if (n < -1) {
            closeOut();
            Log("> " + fileName + " エラー" + std::to_string(n));
            return n;
        }
        if (n == -1) {
            totalCount += fileCount;
            if (FView.TotalCount) FView.TotalCount(std::to_string(totalCount));
            bytesDone += FLink->CurrentReadFileSize();
            // The sum is kept in bytes and divided only for the bar. Three files of 1500 bytes
            // show 4; dividing each one first would show 3.
            FView.SetRead(total, bytesDone / 1000);
            if (!quiet) Log("> " + fileName + " " + std::to_string(fileCount) + "件");
            // Between two files of a long read the store is committed now and then.
            if (!quiet && std::chrono::steady_clock::now() - FLastCommit >= CommitInterval) CommitRun(false);
            if (FRS && FRS->CommitFailed()) {
                // A failed commit: reading on would only gather what cannot be saved.
                closeOut();
                return -999;
            }
            fileCount = 0;
            continue;
        }
        if (n == 0) {
            closeOut();
            FView.SetRead(total, total);
            if (!quiet) Log("> 読込処理終了");
            // A file written back in vain (switching files or at this close) lost records.
            return FTables->TakeWriteFailure() ? -900 : 0;
        }
        const std::string_view rec = RecordText(FBuffer.data(), static_cast<std::size_t>(n));
        if (fileCount == 0) {
            FView.SetStatus(2, fileName);
            if (FView.ReadingCount) FView.ReadingCount("0");
        }
        const std::string kind(RecHeader::RecordSpec.Of(rec));
        // The kind of one record decides for its file: the rest is skipped, the file's size is
        // added to the bar as if read, and the count starts over.
        if (CheckDataKind(kind) == -903) {
            Log("> " + fileName + " (" + SjisToUtf8(kind) + ") スキップ");
            FLink->NVSkip();
            bytesDone += FLink->CurrentReadFileSize();
            FView.SetRead(total, bytesDone / 1000);
            fileCount = 0;
            continue;
        }
        const std::string& p = names.Of(rec, 0);
        const std::string& p2 = kind == "SE" && FRS ? names.Of(rec, 1) : noFile;
        // Both checks get fileCount + 1, the record's place in its file counted from 1, as the
        // count itself moves only afterwards. The second file name is passed just for SE records,
        // which go to two files.
        if (FRS &&
            (!RecordNamesItsFiles(kind, p, kind == "SE" ? &p2 : nullptr, "ClassTablesNV", fileName, fileCount + 1) ||
             !RecordKeyIsClean(kind, rec, "ClassTablesNV", fileName, fileCount + 1))) {
            // A damaged key: the record is passed over, the import goes on.
            ++fileCount;
            continue;
        }
        // A target file stays open while the records name the same path, also across source files;
        // the old one is closed before the next opens. An empty path opens nothing and leaves out1
        // as it is.
        if (!p.empty() && p != out1) {
            FTables->CloseOutFile();
            FTables->OpenOutFile(rec, p);
            out1 = p;
        }
        if (kind == "SE" && FRS) {
            if (p2 != out2) {
                FTables->CloseOutFile2();
                FTables->OpenOutFile2(rec, p2);
                out2 = p2;
            }
        }
        ++fileCount;
        if (fileCount % 1000 == 0 && FView.ReadingCount) FView.ReadingCount(std::to_string(fileCount));
        int w;
        try {
            // An exception while writing becomes -999 and takes the same way out as an error code:
            // log the record's place, close both output files, return.
            w = FTables->ReflectText(rec);
        } catch (const std::exception& e) {
            Log(std::string("> 書込処理 例外エラー ") + ExceptionClassName(e) + " " + e.what());
            w = -999;
        }
        if (w != 0) {
            Log("> " + fileName + " " + std::to_string(fileCount) + "件目でエラー");
            closeOut();
            return w;
        }
    }
}

int TNVImport::CloseLink()
{
    // ExecImport and ExecCodeDownload drop this result; an exception on closing becomes -999 here,
    // so it cannot cover the outcome of the reading.
    if (FView.Busy) FView.Busy(false);
    try {
        return FLink->NVClose();
    } catch (const std::exception&) {
        return -999;
    }
}

int TNVImport::ImportSokuho()
{
    if (State == 9) return -901;
    Log("");
    Log("速報データ取得開始");
    const QDate today = FToday();
    // Five race days, from yesterday to three days ahead: for 20240301 the keys run from 20240229
    // to 20240304. The first error ends the round, and the days after it are not asked for.
    for (int d = -1; d <= 3; ++d) {
        const std::string day = today.addDays(d).toString("yyyyMMdd").toStdString();
        Log("RaceDate:" + day + " DataSpec:0B15");
        const int r = ImportNVRTData("0B15", day);
        if (r != 0) {
            Log("速報データ取得エラー:" + std::to_string(r));
            return r;
        }
    }
    Log("速報データ取得終了");
    return 0;
}

void TNVImport::MakeComboFiles()
{
    if (!MakeFile || State == 9) return;
    if (FView.StopEnabled) FView.StopEnabled(false);
    MakeComboLists(*FInbreed, [this](const std::string& line) { Log(line); }, [this] { Pump(); },
                   "TfrmNVLink.MakeComboFiles");
    if (FView.StopEnabled) FView.StopEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Code changes

void TNVImport::UpdateCode()
{
    Log("");
    Log("コードの更新を開始します");
    if (FView.Running) FView.Running(true);
    try {
        // The trees have to stand before the download: without them AddCodeChange drops each
        // record and UpdateStore would read through null pointers.
        FCode.CreateCodeTrees();
        const int r = ExecCodeDownload("CHAN", LatestDateCHAN + LatestTimeCHAN, 1);
        if (r == -902) {
            Log("新規データはありません");
        } else if (r == 0) {
            Log("");
            if (FView.StopEnabled) FView.StopEnabled(false);
            const bool ok = FCode.UpdateStore(GetProgramFolder() + "/Data");
            // The CHAN time moves only if every file was done. The stamp is cut into eight digits
            // of date and six of time: "20240315123000" gives 20240315 and 123000.
            if (ok) {
                LatestDateCHAN = Chars(LastFileTimeStamp, 1, 8);
                LatestTimeCHAN = Chars(LastFileTimeStamp, 9, 6);
                if (Config) {
                    Config->strNvFromTimeCHAN = LastFileTimeStamp;
                    Config->SaveConfig();
                }
                Log("コードが正常に更新されました");
                FView.SetStatus(1, "コード更新終了");
            } else {
                // The same changes come again with the next update; rewriting a code
                // twice does no harm.
                Log("コードの更新に失敗したファイルがあります。次回の取得で再度更新します");
                FView.SetStatus(1, "コード更新失敗");
                if (ErrorLog) ErrorLog->WriteLog("TfrmNVLink.UpdateCode: コードの更新に失敗したファイルがあります");
            }
        } else {
            Log("データダウンロード中にエラーが発生しました " + std::to_string(r));
            Log("処理を中断します:データ種別CHAN");
        }
    } catch (const std::exception& e) {
        Log(std::string("例外エラーが発生しました UpdateCode ") + ExceptionClassName(e) + " " + e.what());
    }
    FCode.FreeCodeTrees();
    FView.SetDownload(0, 0);
    FView.SetRead(0, 0);
    if (FView.Running) FView.Running(false);
}

int TNVImport::ExecCodeDownload(const std::string& s, const std::string& t, int o)
{
    FView.SetStatus(1, "データ種別：" + s + "をダウンロード中");
    Log("");
    Log("データ種別：" + s);
    int r = OpenDataSpec(s, t, o);
    if (r == 0) r = ReadCodeChanges();
    CloseLink();
    FView.SetStatus(1, "データ種別：" + s + "のダウンロード終了");
    return r;
}

int TNVImport::ReadCodeChanges()
{
    std::vector<char> buffer(CodeBufferSize);
    std::string fileName;
    for (;;) {
        const int n = FLink->NVGets(buffer.data(), CodeBufferSize, fileName);
        if (n == 0) return 0;
        // A change of file carries no record, and all CD records go into the same trees, so
        // nothing has to be closed between files.
        if (n == -1) continue;
        if (n < -1) {
            Log("NVGets Error = " + std::to_string(n));
            return n;
        }
        // The length is capped at the buffer size, so that the view cannot reach past the buffer
        // if the gateway reports a longer record.
        const std::string_view rec(buffer.data(), static_cast<std::size_t>(std::min(n, CodeBufferSize)));
        if (rec.substr(0, 2) == "CD")
            FCode.AddCodeChange(rec);
        else
            FLink->NVSkip();
    }
}

// ---------------------------------------------------------------------------------------
// Gateway services

int TNVImport::ImportNVRTData(const std::string& spec, const std::string& key)
{
    // The lambdas hold spec and key by reference, so steps is usable only within this call.
    // Reading goes through ReadData(true), the loop that also serves stored data, with progress
    // lines and interim commits off.
    TRealtimeSteps steps;
    steps.Open = [this, &spec, &key] {
        FLink->NVInit(SoftwareId());
        return FLink->NVRTOpen(spec, key);
    };
    steps.Reinit = [this] { FLink->NVInit(SoftwareId()); };
    steps.Read = [this] { return ReadData(true); };
    steps.Close = [this] { CloseLink(); };
    return ImportRealtimeData(spec, key, Caption, steps, "FormDownloadNV - ImportNVRTData");
}

int TNVImport::GetSokuhoKaisaiInfo(const std::string& raceDate)
{
    return FetchSokuhoKaisai(
        raceDate, Caption, [this, &raceDate] { FTables->PrepareSokuho(raceDate); },
        [this, &raceDate](const std::string& spec) { return ImportNVRTData(spec, raceDate); },
        [this, &raceDate] { return FTables->WriteSokuho(raceDate); }, "FormNVLink - 速報データ取得", -999);
}

std::string TNVImport::GetVersionText() const
{
    return LinkVersionText(FLink->Version());
}

std::string TNVImport::GetSavePath() const
{
    return FLink->SavePath();
}

int TNVImport::RakutenLogin()
{
    if (!Config) return -900;
    return RakutenLoginAs(Config->RakutenId, Config->RakutenPassword);
}

int TNVImport::RakutenLoginAs(const std::string& id, const std::string& password)
{
    try {
        FLink->SetParentHWnd(FOwnerWindow ? FOwnerWindow() : 0);
        int r = FLink->NVRakutenLogin(id, password);
        if (r == -202) {
            // A login left open by an earlier call: close it and try once more.
            FLink->NVRakutenLogout();
            r = FLink->NVRakutenLogin(id, password);
        }
        return r;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmNVLink.RakutenLogin", e.what(), "");
        return -999;
    }
}

int TNVImport::RakutenLogout()
{
    try {
        return FLink->NVRakutenLogout();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmNVLink.RakutenLogout", e.what(), "");
        return -999;
    }
}

int TNVImport::RakutenVote(const std::string& betLines, std::int64_t& purchase, std::int32_t& purchasableCount,
                           std::int64_t& limit, std::string& text)
{
    // The outputs are cleared first, so a vote that throws leaves no figures of an earlier one
    // with the caller.
    purchase = limit = 0;
    purchasableCount = 0;
    text.clear();
    try {
        int amount = 0, count = 0, limitAmount = 0;
        const int r = FLink->NVRakutenVote(Config ? Config->RakutenPin : std::string(), betLines, 0, amount, count,
                                           limitAmount, text);
        purchase = amount;
        purchasableCount = count;
        limit = limitAmount;
        Pump();
        if (r != 0 && ErrorLog) ErrorLog->WriteLog("楽天投票エラー エラーコード=" + std::to_string(r));
        // The balance snapshot starts a new day by itself, so every vote that bought
        // something is counted.
        if (purchase > 0 && Config && Config->AutoZandakaKanri)
            Config->UpdateNarBalance(purchase, limit, purchasableCount);
        return r;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmNVLink.RakutenVote", e.what(), "");
        return -999;
    }
}

int TNVImport::RakutenNyukin()
{
    // The results of login and logout are not handed on; the caller gets that of NVRakutenNyukin.
    // Its exception is caught right here so that the logout still follows.
    RakutenLogin();
    int r;
    try {
        r = FLink->NVRakutenNyukin();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmNVLink.RakutenNyukin", e.what(), "");
        r = -999;
    }
    RakutenLogout();
    return r;
}
