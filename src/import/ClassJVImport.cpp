/*
 * Runs an import from JV-Link into the store, from the check list to the finished indexes and name
 * lists. RunImport leads it: the preparing step takes up what an earlier run left in the refuges,
 * ExecImport opens the link, waits for the download and reads record by record into FTables, and
 * the follow-up work and EndRun come after. State is shared by all steps: Stop sets it to 9, and
 * the loops look at it after pumping messages. The start time in Config moves on only when the
 * reading counted as saved after the commit, so an unsaved stretch is asked for again. The
 * functions towards the end serve the racing viewer, the realtime data and the silks pictures over
 * the same kind of link.
 */
#include "import/ClassJVImport.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassInbreed.h"
#include "store/UnitRecordTeigi.h"
#include "services/DataServiceFactory.h"
#include "services/JVLinkControl.h"
#include "store/ClassReadStructure.h"
#include "store/DataFileNames.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A long read commits the store at this interval, so a crash loses at most this much.
constexpr auto CommitInterval = std::chrono::seconds(60);

constexpr const char* InterruptedWarning = "処理を中断しました。\r\nこのままではソフトをお使いになれませんので、\r\n"
                                           "次回お使いになる前に必ずデータのインポートを行ってください。";

void Tagged(const std::string& text)
{
    if (ErrorLog) ErrorLog->WriteTagged(TJVImport::Caption, text);
}

// Characters from..from+count-1 (1-based) of a text, what there is of them.
std::string Chars(const std::string& text, std::size_t from, std::size_t count)
{
    // The test keeps substr from throwing when the text is too short: position 9 of the eight
    // characters "20240105" gives an empty string, while Chars("20240105", 5, 2) gives "01".
    // Positions start at 1; a 0 would wrap around and also give an empty string.
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}

std::string TwoDigits(int n)
{
    // The precision pads with zeros, so 5 becomes "05" and 11 stays "11". The link keys are joined
    // without separators and count on this width; a number above 99 would make the key longer.
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", n);
    return text;
}

// The three-line detail of the race-video error blocks.
std::string VideoDetail(const std::string& raceDate, const std::string& courseCode, int raceNum)
{
    const std::string date = Chars(raceDate, 1, 4) + "/" + Chars(raceDate, 5, 2) + "/" + Chars(raceDate, 7, 2);
    return "開催日 = " + date + "\r\n競馬場 = " + courseCode + "\r\nレース番号 = " + std::to_string(raceNum);
}

// Which items of the check list a data specification needs.
struct TSpecRule
{
    const char* Name;
    // Indexes into Toroku; one ticked item is enough to ask for the whole specification.
    std::initializer_list<int> Items;
    bool ThisWeek;    // asked by the this-week import
    bool Accumulated; // asked by the accumulated-difference and set-up imports
};

// The row order is the order in which MakeDataSpec joins the names. An item may stand in several
// rows: item 5 belongs to TCVN and RCVN in a this-week import, but to DIFN in the other two modes.
const TSpecRule SpecRules[] = {
    {"TOKU", {0}, true, true},
    {"RACE", {1, 2, 3, 4, 15, 16, 23, 24}, true, true},
    {"TCVN", {1, 2, 5, 7, 8, 9, 10}, true, false},
    {"RCVN", {1, 2, 5, 6, 7, 8, 9, 10}, true, false},
    {"DIFN", {1, 2, 5, 6, 7, 8, 9, 10}, false, true},
    {"BLDN", {11, 12, 20}, false, true},
    {"MING", {21, 22}, false, true},
    {"SLOP", {13}, false, true},
    {"YSCH", {14}, false, true},
    {"HOSN", {17}, false, true},
    {"HOYU", {18}, false, true},
    {"COMM", {19}, false, true},
};

// Ties a two-letter record kind to the check-list item that admits it while reading.
struct TKindItem
{
    const char* Kind;
    int Item;
};

// Several kinds may share one item, as O1 to O6 do with item 16. A kind that is not listed here
// and is not a realtime kind is refused by CheckDataKind, so a new kind needs a row before its
// records can be read.
const TKindItem KindItems[] = {
    {"TK", 0},  {"RA", 1},  {"SE", 2},  {"HR", 3},  {"H1", 4},  {"UM", 5},  {"KS", 6},  {"CH", 7},
    {"BN", 8},  {"BR", 9},  {"RC", 10}, {"HN", 11}, {"SK", 12}, {"HC", 13}, {"YS", 14}, {"H6", 15},
    {"O1", 16}, {"O2", 16}, {"O3", 16}, {"O4", 16}, {"O5", 16}, {"O6", 16}, {"HS", 17}, {"HY", 18},
    {"CS", 19}, {"BT", 20}, {"DM", 21}, {"TM", 22}, {"WF", 23}, {"JG", 24},
};

} // namespace

// The position of a caption is the item number used by Toroku, SpecRules and KindItems, so a
// caption put in the middle would shift the meaning of the numbers in both tables. For example,
// index 5 is 競走馬, which KindItems reaches from "UM".
const char* const TJVImport::TorokuCaptions[TorokuCount] = {"特別登録",
                                                            "レース",
                                                            "馬毎レース情報",
                                                            "払い戻し",
                                                            "票数",
                                                            "競走馬",
                                                            "騎手",
                                                            "調教師",
                                                            "馬主",
                                                            "生産者",
                                                            "レコード",
                                                            "血統",
                                                            "産駒",
                                                            "坂路調教",
                                                            "スケジュール",
                                                            "３連単・票数",
                                                            "オッズ",
                                                            "市場取引価格",
                                                            "馬名意味由来",
                                                            "コース解説",
                                                            "血統系統解説",
                                                            "タイム型マイニング",
                                                            "対戦型マイニング",
                                                            "WIN5データ",
                                                            "除外情報"};

// The numbers are those of ShoriKubun, on which MakeDataSpec, GetOption and ExecDownload also
// decide: 0 accumulated difference, 1 this week, 2 set-up.
const char* TJVImport::ShoriKubunText(int item)
{
    switch (item) {
    case 0:
        return "蓄積差分データ";
    case 1:
        return "今週データ";
    case 2:
        return "セットアップデータ";
    default:
        return "";
    }
}

// The link is created inside a try block, so a failure still leaves a constructed object: FLink is
// empty, State is negative, and later calls through Link() throw. The hooks handed out here
// capture this object, so it has to stay at its address for as long as they are in use.
TJVImport::TJVImport(TReadStructure* readStructure, const TLinkCreator& createLink, std::intptr_t ownerWindow)
    : FRS(readStructure), FTables(std::make_unique<TJVTables>(readStructure)), FKetto(std::make_unique<TSankuKetto>()),
      FMakeIndex(std::make_unique<TMakeIndex>(readStructure)), FInbreed(std::make_unique<TInbreed>(readStructure)),
      FToday([] { return QDate::currentDate(); })
{
    FInbreed->SetRunHooks(Hooks());
    FMakeIndex->CancelSource = TMakeIndex::TCancelSource::JVLink;
    FTables->SetSetupModeQuery([this] { return IsSetupMode(); });
    FTables->SetRunHooks(Hooks());
    InitTorokuTaisho();
    try {
        FLink = createLink ? createLink() : nullptr;
        if (!FLink) throw std::runtime_error("JV-Link を作成できません");
        FLink->JVInit(SoftwareId());
        // This compares text, not numbers, which gives the right order only while versions are
        // zero-padded to the same length, as "0200" is.
        if (FLink->Version() >= "0200") FLink->SetParentHWnd(ownerWindow);
        ShowLatestTime();
    } catch (const std::exception& e) {
        FLink.reset();
        State = -1;
        // This one failure is recognised by its message text; it gets its own State and is not
        // written to the error log, unlike the others, which keep -1.
        if (std::string(e.what()) == DataServiceFactory::FailingMessage)
            State = -999;
        else if (ErrorLog)
            ErrorLog->WriteException(e, "TfrmJVLink.FormCreate", "インポート処理");
    }
}

TJVImport::~TJVImport() = default;

IJVLink& TJVImport::Link()
{
    // Throwing instead of handing out a null pointer lets the callers treat a missing link like
    // any other link failure, in the catch blocks they already have.
    if (!FLink) throw std::runtime_error("JV-Link が起動していません");
    return *FLink;
}

std::string TJVImport::SoftwareId() const
{
    return Config ? Config->JVLinkSoftwareId : std::string();
}

void TJVImport::Log(const std::string& line) const
{
    if (FLogSink) FLogSink(line);
}

void TJVImport::Pump() const
{
    if (FYield) FYield();
}

void TJVImport::SetStatus(int panel, const std::string& text) const
{
    if (FView.Status) FView.Status(panel, text);
}

TRunHooks TJVImport::Hooks() const
{
    // The lambdas look up the yield function, the log sink and State when they are called, not
    // now. That is why the constructor can hand out hooks before the window has set its sinks.
    TRunHooks h;
    h.yield = [this] { Pump(); };
    h.cancelled = [this] { return IsCancelled(); };
    h.log = [this](const std::string& line) { Log(line); };
    return h;
}

TSortView TJVImport::SortView() const
{
    // As with Hooks, FView is read at each call, so callbacks set or removed later take effect; a
    // missing one is skipped.
    TSortView v;
    v.Status = [this](int panel, const std::string& text) { SetStatus(panel, text); };
    v.TotalCount = [this](int n) {
        if (FView.TotalCount) FView.TotalCount(std::to_string(n));
    };
    v.ReadingCount = [this](int n) {
        if (FView.ReadingCount) FView.ReadingCount(std::to_string(n));
    };
    return v;
}

// ---------------------------------------------------------------------------------------
// The window's settings

std::string TJVImport::GetVersionText() const
{
    return FLink ? LinkVersionText(FLink->Version()) : std::string();
}

void TJVImport::ShowLatestTime()
{
    // The setting is date and time in one text: "20240105123000" is split into "20240105" and
    // "123000", and MakeImportPara joins the two again for JVOpen. Without a Config both parts
    // become empty.
    const std::string s = Config ? Config->strJvFromTime : std::string();
    LatestDate = Chars(s, 1, 8);
    LatestTime = Chars(s, 9, 6);
}

void TJVImport::InitTorokuTaisho()
{
    // All items start ticked except 4 and 15, the two vote-count items in TorokuCaptions.
    Toroku.fill(true);
    Toroku[4] = false;
    Toroku[15] = false;
}

// Joins the names of the specifications that have a ticked item and belong to the current mode.
// With only item 5 ticked, a this-week import gives "TCVNRCVN" and an accumulated one "DIFN". The
// break after the first hit keeps a name from being added twice.
std::string TJVImport::MakeDataSpec() const
{
    std::string spec;
    for (const TSpecRule& rule : SpecRules) {
        if (!(ShoriKubun == 1 ? rule.ThisWeek : rule.Accumulated)) continue;
        for (int i : rule.Items)
            if (Toroku[static_cast<std::size_t>(i)]) {
                spec += rule.Name;
                break;
            }
    }
    return spec;
}

int TJVImport::GetOption() const
{
    switch (ShoriKubun) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

int TJVImport::MakeImportPara()
{
    // An empty specification ends the run here, before the window is set busy, which is why
    // RunImport can return on this code without calling EndRun.
    ImportPara.DataSpec = MakeDataSpec();
    if (ImportPara.DataSpec.empty()) {
        if (FView.Warning) FView.Warning("登録対象データが指定されていません");
        return -900;
    }
    ImportPara.FromTime = LatestDate + LatestTime;
    ImportPara.Option = GetOption();
    return 0;
}

int TJVImport::CheckDataKind(std::string_view kind) const
{
    // Realtime kinds pass whatever is ticked. For the others, -903 stands both for an unticked
    // item and for an unknown kind, and ReadData answers either by skipping the file.
    if (IsRealtimeKind(kind)) return 0;
    for (const TKindItem& k : KindItems)
        if (kind == k.Kind) return Toroku[static_cast<std::size_t>(k.Item)] ? 0 : -903;
    return -903;
}

bool TJVImport::IsFatalCode(int code)
{
    return IsFatalLinkCode(code);
}

void TJVImport::CheckMiningVersion(const std::string& dataSpec)
{
    if (dataSpec != "MING") return;
    const std::string v = GetVersionText();
    if (!v.empty() && v[0] >= '0' && v[0] <= '9' && v[0] < '4' && FView.Information)
        FView.Information("データマイニングを取得する場合は、\r\n最新バージョンのJV-Linkをインストールしてください。");
}

void TJVImport::Stop()
{
    // Only raises the flag; nothing is broken off here. The download loop and ReadData notice it
    // on their next turn, the realtime import and the list building check it before they start,
    // and EndRun shows the warning. The next RunImport sets State back to 0.
    State = 9;
    SetStatus(1, "キャンセルボタンが押されました");
    SetStatus(2, "しばらくお待ちください");
}

// ---------------------------------------------------------------------------------------
// The road

void TJVImport::ExecDownload()
{
    if (ShoriKubun == 2)
        ExecDownloadSetup();
    else if (ShoriKubun == 0 || ShoriKubun == 1)
        ExecDownloadSabun();
}

void TJVImport::PrepareSabun()
{
    // Leftover work is finished before new records arrive: the sort refuge is loaded first because
    // it names the files SortJVFiles has to sort. The messages of all refuges are gathered in
    // told, so PrepareRefuges can report them together.
    const TRunHooks hooks = Hooks();
    TSortFileName& sort = FTables->SortFileName();
    sort.Clear();
    std::vector<std::string> told = sort.LoadRefuge(&hooks);
    // Files a stopped run left unsorted, then the indexes still flagged out of date.
    sort.SortJVFiles(IsSetupMode(), hooks, SortView());
    CheckStoreBeforeImport(
        FRS, sort, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Information) FView.Information(text);
        });
    FMakeIndex->RebuildIndexes(hooks, SortView(), true);
    PrepareRefuges(told);
}

void TJVImport::PrepareSetup()
{
    // Unlike PrepareSabun, this neither sorts nor rebuilds indexes. The files named by the sort
    // refuge stay listed, and RunImport sorts them together with the newly appended ones after the
    // reading, then rebuilds the indexes.
    const TRunHooks hooks = Hooks();
    TSortFileName& sort = FTables->SortFileName();
    sort.Clear();
    std::vector<std::string> told = sort.LoadRefuge(&hooks);
    CheckStoreBeforeImport(
        FRS, sort, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Information) FView.Information(text);
        });
    PrepareRefuges(told);
}

void TJVImport::PrepareRefuges(std::vector<std::string>& told)
{
    // Both refuges are loaded and their repairs told before either is opened for this run. EndRun
    // closes them again, in one of two ways depending on its commit.
    FKetto->Clear();
    for (std::string& line : FKetto->LoadKettoRefuge())
        told.push_back(std::move(line));
    TSankuGassan& gassan = FTables->SankuGassan();
    gassan.Clear();
    for (std::string& line : gassan.LoadRefuge())
        told.push_back(std::move(line));
    TellRefugeRepairs(
        told, [this](const std::string& line) { Log(line); },
        [this](const std::string& text) {
            if (FView.Information) FView.Information(text);
        });
    FKetto->OpenKettoRefuge();
    gassan.OpenRefuge();
}

void TJVImport::ExecDownloadSabun()
{
    RunImport(false);
}

void TJVImport::ExecDownloadSetup()
{
    RunImport(true);
}

void TJVImport::RunImport(bool setup)
{
    SetStatus(1, "");
    SetStatus(2, "");
    // Clears a stop of the run before; without this the first check in CheckDownloadStatus or
    // ReadData would cancel the new run at once.
    State = 0;
    if (MakeImportPara() != 0) return;
    if (FView.ShowLog) FView.ShowLog();
    Log(setup ? "JRA-VAN Data Lab.蓄積系セットアップデータ インポート開始"
              : "JRA-VAN Data Lab.蓄積系データ インポート開始");
    const auto start = Clock::now();
    if (FView.Busy) FView.Busy(true);
    if (FView.Running) FView.Running(true);
    try {
        // Nothing of a store whose open failed is touched, not even by the sort.
        RequireOpenStore(
            FRS, [this](const std::string& line) { Log(line); },
            [this](const std::string& text) {
                if (FView.Information) FView.Information(text);
            });
        if (setup)
            PrepareSetup();
        else
            PrepareSabun();
        // The raw appends of a set-up reach their files only once the refuge lists them.
        if (FRS && setup) FRS->DataFiles.SetBeforeWrite([this] { FTables->SortFileName().NoteRefuge(); });
        if (FView.StopEnabled) FView.StopEnabled(true);
        int r = ExecImport(ImportPara.DataSpec, ImportPara.FromTime, ImportPara.Option);
        // After a failed commit nothing more is written: the next import starts over.
        const bool failed = FRS && FRS->CommitFailed();
        // Overrides whatever the reading gave, so the sort and the follow-up below are both passed
        // over.
        if (failed) r = -999;
        // The set-up appended raw records: every touched file is sorted, whatever the
        // reading gave (a stop leaves the rest in the sort refuge).
        if (setup && !failed) FTables->SortFileName().SortJVFiles(true, Hooks(), SortView());
        // Only these two codes skip the follow-up. The -900 that ExecImport gives after an
        // exception still goes through it, so that records already stored are indexed. After a
        // stop the steps are entered as well, but ImportSokuho and MakeComboFiles return at once
        // on State 9.
        if (r != -905 && r != -999) {
            if (!setup) ImportSokuho();
            FMakeIndex->RebuildIndexes(Hooks(), SortView(), true);
            WriteKetto();
            if (FRS) FTables->SankuGassan().Merge(*FRS, Hooks(), SortView());
            MakeComboFiles();
            SaveImportSettings([this](const std::string& line) { Log(line); });
            Log("");
            Log(setup ? "JRA-VAN Data Lab.蓄積系セットアップデータ インポート終了"
                      : "JRA-VAN Data Lab.蓄積系データ インポート終了");
            Log("処理時間：" + FormatElapsed(Clock::now() - start, setup));
        }
    } catch (const TStoreNotOpen&) {
        // told by the check; nothing was imported
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.btnExecDownloadClick", "インポート処理");
    }
    // Also after an exception while preparing, so the window is never left disabled.
    EndRun();
}

// Commits the store and hands CommitStore a callback that saves the refuges, so the list of
// unfinished work goes to disk together with the data it belongs to. The sort refuge takes part in
// set-up mode only, where records are appended raw. ReadData passes false for close because it
// goes on writing to the open files; ExecImport passes true once the reading is over.
int TJVImport::CommitRun(bool close)
{
    const bool setup = IsSetupMode();
    const int r = FTables->CommitStore([this, setup] {
        FKetto->SaveKettoRefugeNow();
        FTables->SankuGassan().SaveRefugeNow();
        if (setup) FTables->SortFileName().SyncRefuge();
    });
    if (close && FRS) FRS->DataFiles.CloseAll();
    // Taken after the commit, so a slow commit does not use up part of the next interval.
    FLastCommit = Clock::now();
    return r;
}

void TJVImport::EndRun()
{
    if (FView.StopEnabled) FView.StopEnabled(false);
    // The write-back's and the merge's writes are on disk before their refuges shrink;
    // work the run did not finish (a stop, or a failed download before the write-back
    // and the merge) stays in the refuges for the next import. After a failed commit
    // the refuges stay as they are on disk, so the next import redoes their work.
    bool committed = false;
    try {
        // Without a store this stays false, and the refuges are then closed by the variant that
        // leaves their contents alone.
        committed = FRS && FRS->Commit() == 0;
        if (committed) FRS->DataFiles.CloseAll();
    } catch (const std::exception& e) {
        committed = false;
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.btnExecDownloadClick", "インポート処理");
    }
    // Each close runs in its own try block: if the first throws, the second refuge is still closed
    // and the window is still reset below.
    const std::function<void()> closes[] = {
        [&] { committed ? FKetto->CloseKettoRefuge() : FKetto->CloseKettoRefugeFile(); },
        [&] { committed ? FTables->SankuGassan().CloseRefuge() : FTables->SankuGassan().CloseRefugeFile(); }};
    for (const auto& close : closes) {
        try {
            close();
        } catch (const std::exception& e) {
            if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.btnExecDownloadClick", "インポート処理");
        }
    }
    // The callback captures this object and belongs to a set-up run, so it is taken off before
    // later writes can call it.
    if (FRS) FRS->DataFiles.SetBeforeWrite({});
    if (FRS && FRS->CommitFailed()) {
        // The run's end says so: what it read is fetched again by the next import.
        FRS->DropUncommitted();
        Log("ファイルに保存されなかったデータがあります");
    }
    if (State == 9 && FView.Warning) FView.Warning(InterruptedWarning);
    SetStatus(1, "");
    SetStatus(2, "");
    if (FView.Download) FView.Download(0, 0);
    if (FView.Read) FView.Read(0, 0);
    if (FView.Running) FView.Running(false);
    if (FView.Busy) FView.Busy(false);
    if (FView.TotalCount) FView.TotalCount("");
    if (FView.ReadingCount) FView.ReadingCount("");
    // Reads the start time back from Config. This shows the stamp a successful run has just
    // stored, and it also drops a start date that PrepareSimpleSetup or PrepareFullSetup had put
    // into LatestDate.
    ShowLatestTime();
}

int TJVImport::ExecImport(const std::string& s, const std::string& t, int o)
{
    try {
        SetStatus(1, "データ種別：" + s + "を処理中");
        Log("");
        Log("データ種別：" + s);
        CheckMiningVersion(s);
        const int d = OpenDataSpec(s, t, o);
        // Nothing is read unless the download ended with 0; r is then 0 and d alone tells what
        // happened. The link is closed in both cases.
        const int r = d == 0 ? ReadData(false) : 0;
        CloseLink();
        bool saved = false;
        const TGatewayLog log = [this](const std::string& line) { Log(line); };
        int result = ReportImportOutcome(d, r, log, saved);
        // The from-time moves only once every record it covers is on disk and indexed.
        result = ReportSaved(CommitRun(true), result, log, saved);
        if (saved && Config) {
            // LastFileTimeStamp was filled by JVOpen in OpenDataSpec and becomes the start time of
            // the next import. Moving it without saved being true would leave out records that
            // never reached the disk.
            Config->strJvFromTime = LastFileTimeStamp;
            SaveImportSettings(log); // a failure is logged; the run goes on to its end
        }
        return result;
    } catch (const std::exception& e) {
        Log("ファイルに保存されなかったデータがあります");
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.ExecImport", "インポート処理");
        return -900;
    }
}

int TJVImport::OpenDataSpec(const std::string& s, const std::string& t, int o)
{
    Log("");
    Log("> ダウンロード開始");
    int r;
    try {
        Link().JVInit(SoftwareId());
        // JVOpen fills these three through references; they are reset so that values of an earlier
        // run cannot be taken for its answer.
        ReadCount = DownloadCount = 0;
        LastFileTimeStamp.clear();
        r = Link().JVOpen(s, t, o, ReadCount, DownloadCount, LastFileTimeStamp);
    } catch (const std::exception&) {
        try {
            // Tries to bring the link back to its initial state after the exception. A second
            // failure is swallowed, since -999 already reports the first.
            if (FLink) FLink->JVInit(SoftwareId());
        } catch (const std::exception&) {
        }
        return -999;
    }
    if (FView.Download) FView.Download(DownloadCount, 0);
    if (FView.Read) FView.Read(ReadCount, 0);
    Pump();
    if (r == 0) {
        if (DownloadCount > 0) {
            // CheckDownloadStatus answers 1 while files are outstanding, 0 when all have arrived
            // and a negative code on an error or a stop. The pause between two questions keeps the
            // window responding through FYield.
            while ((r = CheckDownloadStatus()) == 1)
                PauseWithMessages(FPollPauseMs, FYield);
        } else if (FView.Download) {
            FView.Download(1, 1);
        }
    }
    // Narrows the link's codes to the few the callers know: -1 becomes -902, a fatal code becomes
    // -905 and is logged with its text, and other non-zero codes become -900.
    int result = r;
    if (r == -1) {
        result = -902;
    } else if (r != 0 && IsFatalCode(r)) {
        Log("> ダウンロード・エラー：" + GetErrorText(r));
        result = -905;
    } else if (r != 0) {
        result = -900;
    }
    Log("> ダウンロード終了");
    return result;
}

int TJVImport::CheckDownloadStatus()
{
    // Messages are handled before State is tested, so a press of the stop button during the last
    // pause is seen on this turn.
    Pump();
    if (State == 9) {
        Link().JVCancel();
        Log("> ダウンロード キャンセル");
        return -901;
    }
    // JVStatus gives the number of files finished so far. With DownloadCount 3, an answer of 1
    // moves the bar to 1 of 3 and the waiting goes on, 3 ends it, and 4 is treated as the error
    // -900.
    const int v = Link().JVStatus();
    if (v < 0) return v;
    int answer = 1;
    if (v > DownloadCount) {
        answer = -900;
    } else if (v == DownloadCount) {
        if (FView.Download) FView.Download(DownloadCount, DownloadCount);
        answer = 0;
    } else if (FView.Download) {
        FView.Download(DownloadCount, v);
    }
    Pump();
    return answer;
}

int TJVImport::ReadRecord(char* buffer, int size, std::string& fileName)
{
    return ReadLinkRecord(
        buffer, size, fileName, [this](char* b, int n, std::string& f) { return Link().JVGets(b, n, f); },
        [this](const std::string& line) { Log(line); });
}

// Reads until the link reports the end and stores each accepted record. The number from ReadRecord
// steers the loop: positive is a record length, -1 the end of one file, 0 the end of all, and
// anything lower an error. The result is 0, -901 after a stop, -999 after a failed commit or an
// exception while writing, or the code of the failed step. The realtime import passes quiet, which
// leaves out the progress lines and the timed commits.
int TJVImport::ReadData(bool quiet)
{
    if (!quiet) Log("> 読込処理開始");
    const std::int64_t total = Link().TotalReadFileSize();
    if (FView.Read) FView.Read(total, 0);
    std::int64_t fileCount = 0, totalCount = 0, bytesDone = 0;
    if (FView.TotalCount) FView.TotalCount("0");
    if (FView.ReadingCount) FView.ReadingCount("0");
    std::string out1, out2, fileName;
    // Most records name the files of the record before.
    TDataFileNames names(FRS);
    const std::string noFile;
    FBuffer.assign(ReadBufferSize, '\0');
    FTables->TakeWriteFailure(); // a failure of an earlier run is not this run's
    FLastCommit = Clock::now();
    // Run before each return inside the loop, so that both output files are closed whichever way
    // the reading ends.
    auto closeOut = [this] {
        FTables->CloseOutFile();
        FTables->CloseOutFile2();
    };
    // Called at the end of a file and also when a file is skipped, so skipped bytes count towards
    // the progress too. False means that a commit has failed and the reading must end.
    auto fileDone = [&] {
        // Between two files of a long read the store is committed now and then.
        if (!quiet && Clock::now() - FLastCommit >= CommitInterval) CommitRun(false);
        // The file sizes are summed in bytes and divided by 1000 only for display, to match the
        // scale of total: 2,500,000 bytes show as 2500. Dividing each file by itself would lose
        // the remainders.
        bytesDone += Link().CurrentReadFileSize();
        if (FView.Read) FView.Read(total, bytesDone / 1000);
        return !(FRS && FRS->CommitFailed());
    };
    for (;;) {
        Pump();
        if (State == 9) {
            Log("> 読込処理 キャンセル");
            closeOut();
            return -901;
        }
        const int n = ReadRecord(FBuffer.data(), ReadBufferSize, fileName);
        if (n == -999) {
            closeOut();
            return -999;
        }
        if (n < -1) {
            closeOut();
            Log("> " + FormatLinkFileName(fileName) + " エラー" + std::to_string(n));
            return n;
        }
        if (n == -1) {
            totalCount += fileCount;
            if (FView.TotalCount) FView.TotalCount(std::to_string(totalCount));
            if (!fileDone()) {
                // A failed commit: reading on would only gather what cannot be saved.
                closeOut();
                return -999;
            }
            if (!quiet) Log("> " + fileName + " " + std::to_string(fileCount) + "件");
            // Zero also marks the next record as the first of its file, which makes the status
            // line show the new file name.
            fileCount = 0;
            continue;
        }
        if (n == 0) {
            closeOut();
            if (FView.Read) FView.Read(total, total);
            if (!quiet) Log("> 読込処理終了");
            // A file written back in vain (switching files or at this close) lost records.
            return FTables->TakeWriteFailure() ? -900 : 0;
        }
        // A view into FBuffer, not a copy; the next ReadRecord overwrites it, so nothing may hold
        // on to rec beyond this turn of the loop.
        const std::string_view rec = RecordText(FBuffer.data(), static_cast<std::size_t>(n));
        if (fileCount == 0) {
            SetStatus(2, fileName);
            if (FView.ReadingCount) FView.ReadingCount("0");
        }
        const std::string_view kind = RecHeader::RecordSpec.Of(rec);
        if (CheckDataKind(kind) == -903) {
            Log("> " + fileName + " (" + SjisToUtf8(kind) + ") スキップ");
            // Drops the rest of the file, not just this record, so one refused kind costs a single
            // read per file.
            Link().JVSkip();
            if (!fileDone()) {
                closeOut();
                return -999;
            }
            fileCount = 0;
            continue;
        }
        int w;
        try {
            const std::string& p = names.Of(rec, 0);
            // SE and HC records go to two files; the second path comes from names.Of with index 1.
            // For other kinds p2 is bound to noFile, which only gives the reference something to
            // refer to.
            const bool twice = (kind == "SE" || kind == "HC") && FRS;
            const std::string& p2 = twice ? names.Of(rec, 1) : noFile;
            if (FRS &&
                (!RecordNamesItsFiles(kind, p, twice ? &p2 : nullptr, "ClassTablesJV", fileName, fileCount + 1) ||
                 !RecordKeyIsClean(kind, rec, "ClassTablesJV", fileName, fileCount + 1))) {
                // A damaged key: the record is passed over, the import goes on.
                ++fileCount;
                continue;
            }
            // The output file is switched only when the path changes, which saves closing and
            // opening files for runs of records with the same target. An empty path leaves the
            // current file in place.
            if (!p.empty() && p != out1) {
                FTables->SwitchOutFile(rec, p);
                out1 = p;
            }
            // Only gathers the numbers while reading; WriteKetto writes them back after the index
            // rebuild, and the refuge keeps them if the run ends earlier.
            if (kind == "SK") FKetto->AddKetto(RecSK::KettoNum.Of(rec));
            if (twice) {
                if (p2 != out2) {
                    FTables->SwitchOutFile2(rec, p2);
                    out2 = p2;
                }
            }
            // Counted before ReflectText, so that a failure there is logged with the position of
            // the record itself, counted from 1.
            ++fileCount;
            if (fileCount % 1000 == 0 && FView.ReadingCount) FView.ReadingCount(std::to_string(fileCount));
            w = FTables->ReflectText(rec);
        } catch (const std::exception& e) {
            Log(std::string("> 書込処理 例外エラー ") + ExceptionClassName(e) + " " + e.what());
            w = -999;
        }
        if (w != 0) {
            Log("> " + FormatLinkFileName(fileName) + " " + std::to_string(fileCount) + "件目でエラー");
            closeOut();
            return w;
        }
    }
}

int TJVImport::CloseLink()
{
    // Busy ends here, before the closing, while Running lasts until EndRun. Exceptions become
    // -999, so callers can close without a try block of their own, even when no link was ever
    // created.
    if (FView.Busy) FView.Busy(false);
    try {
        return FLink ? FLink->JVClose() : -999;
    } catch (const std::exception&) {
        return -999;
    }
}

int TJVImport::ImportSokuho()
{
    if (State == 9) return -901;
    Log("");
    Log("速報データ取得開始");
    const QDate today = FToday();
    // Covers yesterday to the day after tomorrow with three specifications a day, twelve requests
    // in all: on 5 January the days are the 4th to the 7th. The first non-zero result ends the
    // series, and RunImport goes on with its other steps regardless.
    for (int d = -1; d <= 2; ++d) {
        const std::string day = today.addDays(d).toString("yyyyMMdd").toStdString();
        for (const char* spec : {"0B15", "0B13", "0B17"}) {
            Log("RaceDate:" + day + " DataSpec:" + spec);
            const int r = ImportJVRTData(spec, day);
            if (r != 0) return r;
        }
    }
    Log("速報データ取得終了");
    return 0;
}

void TJVImport::WriteKetto()
{
    if (FRS) FKetto->WriteKetto(*FRS, Hooks(), SortView());
}

void TJVImport::MakeComboFiles()
{
    // After a stop the list files stay as they are. The stop button is switched off while the
    // lists are built, though messages are still handled through ProcessPending, and it comes back
    // on afterwards until EndRun.
    if (!MakeFile || State == 9) return;
    if (FView.StopEnabled) FView.StopEnabled(false);
    MakeComboLists(
        *FInbreed, [this](const std::string& line) { Log(line); }, [this] { ProcessPending(); },
        "TfrmJVLink.MakeComboFiles");
    if (FView.StopEnabled) FView.StopEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Gateway services

std::string TJVImport::GetErrorText(int code)
{
    return GatewayErrorText(code, false);
}

// Tries out the link by opening RACE from a week ago and closing it at once. The counts and the
// stamp go into local variables, so a check never disturbs ReadCount, DownloadCount or
// LastFileTimeStamp.
int TJVImport::CheckJVOpen()
{
    if (FView.Busy) FView.Busy(true);
    ProcessPending();
    int r;
    try {
        Link().JVInit(SoftwareId());
        int readCount = 0, downloadCount = 0;
        std::string stamp;
        r = Link().JVOpen("RACE", WeekAgoTimeText(), 1, readCount, downloadCount, stamp);
        CloseLink();
    } catch (const std::exception&) {
        Tagged("CheckJVOpen 例外発生");
        try {
            if (FLink) FLink->JVInit(SoftwareId());
        } catch (const std::exception&) {
        }
        r = -999;
    }
    // CloseLink has already cleared Busy on the normal path; this call covers the one through the
    // exception.
    if (FView.Busy) FView.Busy(false);
    return r;
}

void TJVImport::ProcessPending() const
{
    Pump();
}

int TJVImport::ImportJVRTData(const std::string& spec, const std::string& key)
{
    // Supplies the link-specific steps and leaves their order to ImportRealtimeData. spec and key
    // are captured by reference, so the steps must not be kept beyond this call.
    TRealtimeSteps steps;
    steps.Open = [this, &spec, &key] {
        Link().JVInit(SoftwareId());
        return Link().JVRTOpen(spec, key);
    };
    steps.Reinit = [this] {
        try {
            if (FLink) FLink->JVInit(SoftwareId());
        } catch (const std::exception&) {
        }
    };
    steps.Read = [this] { return ReadData(true); };
    steps.Close = [this] { CloseLink(); };
    return ImportRealtimeData(spec, key, Caption, steps, "FormDownloadJV - ImportJVRTData");
}

int TJVImport::GetSokuhoKaisaiInfo(const std::string& raceDate)
{
    return FetchSokuhoKaisai(
        raceDate, TJVImport::Caption, [this, &raceDate] { FTables->PrepareSokuho(raceDate); },
        [this, &raceDate](const std::string& spec) { return ImportJVRTData(spec, raceDate); },
        [this, &raceDate] { return FTables->WriteSokuho(raceDate); }, "FormJVLink - 速報データ取得", -900);
}

void TJVImport::PrepareSimpleSetup()
{
    // Only sets the fields for a following ExecDownload. MakeImportPara puts LatestDate in front
    // of LatestTime to form the start time.
    ShoriKubun = 2;
    LatestDate = HalfYearAgoDateText();
}

void TJVImport::PrepareFullSetup()
{
    ShoriKubun = 2;
    LatestDate = "19860101";
}

std::string TJVImport::GetSavePath()
{
    try {
        return Link().SavePath();
    } catch (const std::exception&) {
        return {};
    }
}

int TJVImport::PlayRacingViewer(const std::string& courseCode, int raceNum, int kind, const std::string& raceDate)
{
    try {
        Tagged("レーシングビュアー再生メソッド");
        // The key is date, course, race number and film kind without separators: "20240105", "05",
        // race 11 and kind 1 give "20240105051101". A kind other than 1 ends in "02".
        const std::string key = raceDate + courseCode + TwoDigits(raceNum) + (kind == 1 ? "01" : "02");
        const int r = Link().JVMVPlay(key);
        // A race without a film is an ordinary answer and gets a plain warning; other codes open
        // the error box with the race's details. An exception is only logged and gives -999.
        if (r == -1) {
            if (FView.Warning) FView.Warning("JRAレーシングビュアーで提供されていないレースです");
        } else if (r != 0 && FView.Error) {
            const std::string date = Chars(raceDate, 1, 4) + "/" + Chars(raceDate, 5, 2) + "/" + Chars(raceDate, 7, 2);
            FView.Error("JRAレーシングビュアー連携エラー\r\n\r\n" + GetErrorText(r) + "\r\n開催日 = " + date +
                        "\r\n競馬場コード = " + courseCode + "\r\nレース番号 = " + std::to_string(raceNum));
        }
        return r;
    } catch (const std::exception& e) {
        if (ErrorLog)
            ErrorLog->WriteError(-999, "FormJVLink - レーシングビュアー再生", e.what(),
                                 VideoDetail(raceDate, courseCode, raceNum));
        return -999;
    }
}

bool TJVImport::CheckRacingViewer(const std::string& courseCode, int raceNum, const std::string& raceDate)
{
    try {
        Tagged("レーシングビュアーチェックメソッド");
        // The key is the one for playing without the film kind, for example "202401050511". Any
        // answer other than 1 counts as not available, as does an exception.
        return Link().JVMVCheck(raceDate + courseCode + TwoDigits(raceNum)) == 1;
    } catch (const std::exception& e) {
        if (ErrorLog)
            ErrorLog->WriteError(-999, "FormJVLink - レーシングビュアーチェック", e.what(),
                                 VideoDetail(raceDate, courseCode, raceNum));
        return false;
    }
}

// ---------------------------------------------------------------------------------------

int GetJVFukuBitmap(std::string_view silksText, std::string& path, const std::function<IJVLink*()>& gateway,
                    const std::function<void(const std::string&)>& errorBox)
{
    try {
        std::string trimmed;
        const std::string p = MakeFukuPath(silksText, trimmed);
        if (p.empty()) return -900;
        // Set before the file is looked for, so the caller knows the path even when the picture
        // cannot be fetched. Silks text that yields no path leaves it untouched.
        path = p;
        std::error_code ec;
        // A picture already on disk is used without asking the link, so it works even when JV-Link
        // is not installed. Passing ec keeps exists from throwing; an error there counts as a
        // missing file.
        if (fs::exists(path, ec)) return 0;
        // Tested before gateway is called, so no link is requested while JV-Link is not installed
        // or is under maintenance.
        if (!Config || !Config->JVLinkInstalled || Config->JVMaintenance) return -900;
        IJVLink* link = gateway ? gateway() : nullptr;
        if (!link) return -900;
        fs::create_directories(fs::path(path).parent_path(), ec);
        return link->JVFukuFile(trimmed, path) == 0 ? 0 : -900;
    } catch (const std::exception&) {
        if (errorBox) errorBox("中央服色データ取得エラー");
        return -999;
    }
}
