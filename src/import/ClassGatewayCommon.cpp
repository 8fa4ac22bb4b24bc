/*
 * Supplies the steps that data imports share, from wording a link's return codes to checking
 * records, fetching real-time data and reporting the outcome. The link is reached through
 * callbacks handed in, so one flow can serve the central and the local service. Progress goes to
 * the log callback, what the user must see to the notice callback, and details of errors to
 * ErrorLog when there is one. ReportImportOutcome comes before ReportSaved, which takes over its
 * result and its `saved` flag.
 */
#include "import/ClassGatewayCommon.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <QDateTime>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassInbreed.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "store/ClassStoreCheck.h"
#include "store/UnitRecordTeigi.h"

namespace {

// One return code with its wording. Local is filled just where the text names the link or its
// functions, such as JVInit against NVInit.
struct TCodeText
{
    int Code;
    const char* Central;
    const char* Local; // null: the central wording
};

// clang-format off
constexpr TCodeText CodeTexts[] = {
    {0, "正常", nullptr},
    {-1, "該当データなし", nullptr},
    {-2, "セットアップダイアログでキャンセルが押された", nullptr},
    {-100, "パラメタが不正あるいはレジストリへの保存に失敗", nullptr},
    {-101, "sidが設定されていない", nullptr},
    {-102, "sidが64byteを超えている", nullptr},
    {-103, "sidが不正", nullptr},
    {-111, "dataspecパラメタが不正", nullptr},
    {-112, "fromdateパラメタが不正", nullptr},
    {-113, "todateパラメタが不正", nullptr},
    {-114, "keyパラメタが不正", nullptr},
    {-115, "optionパラメタが不正", nullptr},
    {-116, "dataspecとoptionの組み合わせが不正", nullptr},
    {-201, "JVInitが行われていない", "NVInitが行われていない"},
    {-202, "前回のJVOpen/JVRTOpenに対してJVCloseが呼ばれていない",
           "前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない"},
    {-203, "JVOpenが行われていない", "NVOpenが行われていない"},
    {-211, "レジストリ内容が不正", nullptr},
    {-301, "認証エラー", nullptr},
    {-302, "サービスキーの有効期限切れ", nullptr},
    {-303, "サービスキーが設定されていない", nullptr},
    {-304, "JRAレーシングビュアー連携機能認証エラー", nullptr},
    {-401, "JV-Link内部エラー", "UmaConn内部エラー"},
    {-402, "ダウンロードしたファイルが異常（サイズ=0）", nullptr},
    {-403, "ダウンロードしたファイルが異常（データ内容）", nullptr},
    {-411, "サーバエラー（HTTPステータス404NotFound）", nullptr},
    {-412, "サーバエラー（HTTPステータス403Forbidden）", nullptr},
    {-413, "サーバエラー（HTTPステータス200,403,404以外）", nullptr},
    {-421, "サーバエラー（サーバの応答が不正）", nullptr},
    {-431, "サーバエラー（サーバアプリケーション内部エラー）", nullptr},
    {-501, "セットアップ処理においてCD-ROMが無効", nullptr},
    {-502, "ダウンロード失敗", nullptr},
    {-503, "ファイルが見つからない", nullptr},
    {-504, "サーバメンテナンス中", nullptr},
    {-999, "Hoofline 固有のエラー", nullptr},
};
// clang-format on
static_assert(std::size(CodeTexts) == 34);

} // namespace

// Searches the table from the top; a code it lacks, such as -900, gets the general wording. With
// `local` set, -201 speaks of NVInit, while -301 has no local text and keeps the central one.
const char* GatewayErrorMessage(int code, bool local)
{
    for (const TCodeText& t : CodeTexts)
        if (t.Code == code) return local && t.Local ? t.Local : t.Central;
    return "その他エラー";
}

std::string GatewayErrorText(int code, bool local)
{
    return std::to_string(code) + " （" + GatewayErrorMessage(code, local) + "）";
}

// The gaps between the ranges matter: -303 is fatal but -304 is not, and the parameter errors -111
// to -116, "no data" (-1) and the program's own -999 give false as well.
bool IsFatalLinkCode(int c)
{
    return (c >= -504 && c <= -501) || c == -431 || c == -421 || (c >= -413 && c <= -411) || (c >= -403 && c <= -401) ||
           (c >= -303 && c <= -301) || c == -211 || (c >= -203 && c <= -201) || (c >= -103 && c <= -101);
}

// An empty path means that the record's key gave no file name. The first path is required for the
// listed kinds only; the second is checked for every kind, but only when the caller passes one. So
// "SE" with an empty path is refused as "OpenOutFile", while an unlisted kind with an empty path
// and a null `path2` passes.
bool RecordNamesItsFiles(std::string_view kind, const std::string& path, const std::string* path2,
                         const std::string& writer, const std::string& feedFile, std::int64_t number)
{
    static const char* const keyed[] = {"SE", "HC", "SK", "DM", "TM", "H1", "H6",
                                        "O1", "O2", "O3", "O4", "O5", "O6"};
    bool isKeyed = false;
    for (const char* k : keyed)
        isKeyed = isKeyed || kind == k;
    const char* open = nullptr;
    if (isKeyed && path.empty())
        open = "OpenOutFile";
    else if (path2 && path2->empty())
        open = "OpenOutFile2";
    if (!open) return true;
    if (ErrorLog)
        ErrorLog->WriteError(-900, writer + " - " + open, "レコードのキーからファイル名を作れません",
                             "種別 = " + SjisToUtf8(kind) + "  ファイル = " + feedFile + "  位置 = " +
                                 std::to_string(number) + "件目");
    return false;
}

// Stops at the first control byte found in a key field and logs where it lies. A kind that
// FindRecordKind does not know passes unchecked.
bool RecordKeyIsClean(std::string_view kind, std::string_view rec, const std::string& writer,
                      const std::string& feedFile, std::int64_t number)
{
    const TRecordKind* k = FindRecordKind(kind);
    if (!k) return true;
    for (const TRecordField& f : k->KeyFields()) {
        const std::string_view bytes = f.Of(rec);
        // The cast is needed where char is signed: CP932 bytes from 0x80 up would otherwise be
        // negative and count as below 0x20.
        const auto bad = std::find_if(bytes.begin(), bytes.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 0x20 || b == 0x7F;
        });
        if (bad == bytes.end()) continue;
        // The logged key position is the field's Offset plus the index inside the field: Offset 11
        // with the third byte bad gives 13.
        if (ErrorLog)
            ErrorLog->WriteError(
                -900, writer + " - " + SjisToUtf8(kind), "レコードのキーに制御文字があります",
                "種別 = " + SjisToUtf8(kind) + "  ファイル = " + feedFile + "  位置 = " + std::to_string(number) +
                    "件目  キー位置 = " + std::to_string(f.Offset + static_cast<std::size_t>(bad - bytes.begin())));
        return false;
    }
    return true;
}

bool IsRealtimeKind(std::string_view kind)
{
    for (const char* k : {"WH", "WE", "AV", "JC", "TC", "CC"})
        if (kind == k) return true;
    return false;
}

// Drops the first character and joins the next three with dots: "0490" gives "4.9.0", "04" gives
// "4", and an empty version gives an empty text.
std::string LinkVersionText(std::string_view version)
{
    std::string text;
    for (std::size_t i = 1; i < 4 && i < version.size(); ++i) {
        if (!text.empty()) text += '.';
        text += version[i];
    }
    return text;
}

// A negative duration counts as zero. Without `days` the hours run on past 24: 90061 seconds give
// "25:01:01", and with it "01日 01:01:01".
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed, bool days)
{
    const long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char text[48];
    if (days && s >= 86400)
        std::snprintf(text, sizeof text, "%02lld日 %02lld:%02lld:%02lld", s / 86400, s % 86400 / 3600, s % 3600 / 60,
                      s % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
    return text;
}

// `trimmed` is set in every case and stays in CP932, whereas the returned path is built from the
// UTF-8 name. An empty path means that the text leaves no usable file name.
std::string MakeFukuPath(std::string_view silksText, std::string& trimmed)
{
    trimmed = TrimSjis(silksText);
    if (trimmed.empty()) return {};
    // Converted first, so that a trail byte 0x5C of a double-byte character is never
    // taken for a separator.
    std::string name = SjisToUtf8(trimmed);
    std::erase_if(name, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
    // Tested after the removal, because that can create such a name: "./." becomes "..".
    if (name.empty() || name == "." || name == "..") return {};
    return GetProgramFolder() + "/Data/Fuku/" + name + ".BMP";
}

// Pumps at least once, even for 0 ms, and waits in slices of at most 20 ms so that messages are
// handled meanwhile. With a quick pump, 50 ms are slept as about 20, 20 and 10.
void PauseWithMessages(int ms, const std::function<void()>& pump)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pump) pump();
        // Read after the pump, whose own time thus counts towards the pause; past the test below,
        // `end - now` is positive.
        const auto now = Clock::now();
        if (now >= end) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(20), end - now));
    }
}

std::string DayText(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString("yyyyMMdd").toStdString();
}

std::string WeekAgoTimeText()
{
    return QDateTime::currentDateTime().addDays(-7).toString("yyyyMMddHHmmss").toStdString();
}

// Where the target month is shorter, Qt takes its last day: 31 August gives 28 or 29 February.
std::string HalfYearAgoDateText()
{
    return QDate::currentDate().addMonths(-6).toString("yyyyMMdd").toStdString();
}

// Folds the codes of download and reading into one result. -905 and -999 are passed on, -902
// (nothing new) counts as success, and other failures become -900, with the original code kept in
// the log. `saved` turns true only when both steps gave 0.
int ReportImportOutcome(int opened, int read, const TGatewayLog& log, bool& saved)
{
    saved = false;
    if (opened == -905 || opened == -999) {
        log("処理を中止します");
        return opened;
    }
    if (opened == -902) {
        log("新規データはありません");
        return 0;
    }
    if (opened != 0) {
        log("ダウンロードできませんでした");
        log("ダウンロード・エラーコード = " + std::to_string(opened));
        return -900;
    }
    if (read != 0) {
        log("ファイルに保存されなかったデータがあります");
        log("読込処理エラーコード = " + std::to_string(read));
        return -900;
    }
    // The completion line waits for the commit (ReportSaved).
    saved = true;
    return 0;
}

// A failed commit turns a result of 0 into -900 but leaves an earlier error code standing, and it
// takes `saved` back. With nothing new to import, `saved` is false and the completion line is left
// out.
int ReportSaved(int committed, int result, const TGatewayLog& log, bool& saved)
{
    if (committed != 0) {
        log("ファイルに保存されなかったデータがあります");
        saved = false;
        return result == 0 ? -900 : result;
    }
    if (saved) log("全件ファイルに保存されました");
    return result;
}

// Returns quietly for a null store or one without an open failure. Otherwise the user is told
// before the throw, so a handler of TStoreNotOpen need not repeat the message.
void RequireOpenStore(TReadStructure* rs, const TGatewayLog& log, const TGatewayLog& notice)
{
    if (!rs || rs->OpenFailure().empty()) return;
    const std::string text = "データファイルを開けなかったため、インポートを中止しました。\r\n" + rs->OpenFailure();
    log(text);
    if (notice) notice(text);
    throw TStoreNotOpen(rs->OpenFailure());
}

// Having no Config counts as success, since there is nothing to save.
bool SaveImportSettings(const TGatewayLog& log)
{
    if (!Config || Config->SaveConfig()) return true;
    log(SettingsNotSavedLine);
    return false;
}

// The log gets each line, the notice a single text made from all of them.
void TellRefugeRepairs(const std::vector<std::string>& lines, const TGatewayLog& log, const TGatewayLog& notice)
{
    if (lines.empty()) return;
    for (const std::string& line : lines)
        log("> " + line);
    if (notice) notice(TStoreCheck::RepairNotice(lines));
}

// The open test comes first because it throws, which keeps the check from running on a store that
// failed to open. A null store skips everything.
void CheckStoreBeforeImport(TReadStructure* rs, const TSortFileName& sort, const TGatewayLog& log,
                            const TGatewayLog& notice)
{
    if (!rs) return;
    RequireOpenStore(rs, log, notice);
    rs->ResetCommitFailure();
    const auto& pending = sort.FileNames();
    // The predicate tells the check whether a path is still in the list held by `sort`.
    const TStoreCheck::TResult r = TStoreCheck::Run(
        *rs, [&](const std::string& path) { return std::find(pending.begin(), pending.end(), path) != pending.end(); });
    for (const std::string& line : r.Log)
        log("> " + line);
    if (!r.Log.empty() && notice) notice(TStoreCheck::RepairNotice(r.Log));
}

// Runs `prepare`, the three fetches in table order, then `write`. A fetch that gives 0 or -902
// lets the next one run; any other code is returned at once and nothing is written. So 0, -902, 0
// reaches `write`, while 0, -900 ends with -900 before "0B14" is requested. A standard exception
// from any callback is logged and becomes `failCode`.
int FetchSokuhoKaisai(const std::string& raceDate, const char* caption, const std::function<void()>& prepare,
                      const std::function<int(const std::string& spec)>& importRealtime,
                      const std::function<int()>& write, const char* process, int failCode)
{
    auto tagged = [caption](const std::string& text) {
        if (ErrorLog) ErrorLog->WriteTagged(caption, text);
    };
    try {
        tagged("速報開催情報取得メソッド");
        prepare();
        static const struct
        {
            const char* Spec;
            const char* Failure;
        } steps[] = {{"0B12", "速報レース情報(成績確定後）取得エラー"},
                     {"0B11", "速報馬体重取得エラー"},
                     {"0B14", "速報開催情報(一括)取得エラー"}};
        for (const auto& s : steps) {
            const int r = importRealtime(s.Spec);
            if (r != 0 && r != -902) {
                tagged(s.Failure);
                return r;
            }
        }
        return write();
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, process, e.what(), "開催日 = " + raceDate);
        return failCode;
    }
}

// Passes on what `gets` returns, a length or a code of zero or less, except that a length above
// `size` is cut to `size` and an exception becomes -999.
int ReadLinkRecord(char* buffer, int size, std::string& fileName,
                   const std::function<int(char* buffer, int size, std::string& fileName)>& gets,
                   const TGatewayLog& log)
{
    try {
        fileName.clear();
        int n = gets(buffer, size, fileName);
        // The control's length is not trusted beyond the buffer it filled.
        if (n > size) {
            log("> 読込処理 レコード長 " + std::to_string(n) + " をバッファ長 " + std::to_string(size) + " に切り詰めました");
            n = size;
        }
        // A terminator is written only where there is room. A record that fills the buffer has
        // none, so callers must go by the returned length.
        if (n > 0 && n < size) buffer[n] = '\0';
        return n;
    } catch (const std::exception& e) {
        log(std::string("> 読込処理 例外エラー ") + ExceptionClassName(e) + " " + e.what());
        return -999;
    }
}

// Opens, reads and closes one real-time request. Open's -1 (no data) counts as success without a
// read; any other non-zero code, or a failed read, gives -900. Close also follows an Open that
// returned an error.
int ImportRealtimeData(const std::string& spec, const std::string& key, const char* caption,
                       const TRealtimeSteps& steps, const char* process)
{
    auto tagged = [caption](const std::string& text) {
        if (ErrorLog) ErrorLog->WriteTagged(caption, text);
    };
    try {
        int r;
        // This inner handler covers Open alone: a throw there has the link set up anew and ends as
        // -900 after Close. Exceptions from the later steps go to the outer handler.
        try {
            tagged("速報系ダウンロード実行（" + spec + "," + key + "）");
            r = steps.Open();
        } catch (const std::exception&) {
            tagged("速報系ダウンロード 例外発生");
            steps.Reinit();
            r = -999;
        }
        int result = 0;
        if (r == 0)
            result = steps.Read() == 0 ? 0 : -900;
        else if (r != -1)
            result = -900;
        steps.Close();
        return result;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, process, e.what(), "開催日 = " + key);
        return -900;
    }
}

// Makes the three groups of lists in order and stops at the first non-zero code, which it returns.
// The stamp is ended with true only after all three succeeded, so that an incomplete set is not
// marked as finished.
int MakeComboLists(TInbreed& inbreed, const TGatewayLog& log, const std::function<void()>& pump, const char* process)
{
    struct TStep
    {
        const char* Line;
        int (TInbreed::*Make)();
    };
    static const TStep steps[] = {
        {"> インブリードテキストファイル作成中", &TInbreed::MakeInbreedList},
        {"> 父・父父・母父テキストファイル作成中", &TInbreed::MakeSireLists},
        {"> 馬主・生産者・調教師テキストファイル作成中", &TInbreed::MakePersonLists},
    };
    if (log) log("");
    try {
        // Most imports change few of the files the lists are made from.
        inbreed.BeginListStamp();
        for (const TStep& step : steps) {
            if (log) log(step.Line);
            // Pumped after the line is logged, so that a window can show it before the step
            // occupies the thread.
            if (pump) pump();
            const int r = (inbreed.*step.Make)();
            if (r != 0) {
                inbreed.EndListStamp(false);
                return r;
            }
        }
        inbreed.EndListStamp(true);
        return 0;
    } catch (const std::exception& e) {
        // An exception jumps past both calls above, so the stamp is ended here as unsuccessful.
        inbreed.EndListStamp(false);
        if (ErrorLog) ErrorLog->WriteException(e, process, "インポート処理");
        return -999;
    }
}
