/*
 * Converts each .DAT file of a work folder into a file of horse numbers ordered by predicted odds.
 * ImportFiles collects and sorts the names and hands them one by one to ConvertFile, which
 * converts line by line and writes the result in one go. The date in the last line read decides
 * the output path. The line counter runs on across the files of a run, and the first failure or
 * cancel ends the run, leaving the files already written in place.
 */
#include "frame/ClassYosoOdds.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <strings.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralFormat.h"
#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int EntryCount = 18;
// Entry k starts at byte 43 + 8 * k, counted from 0: the second at 51, the eighteenth at 179. Of
// its 8 bytes the first 2 are the horse number and the next 4 the odds; the other 2 are not read.
constexpr size_t FirstEntry = 43;
constexpr size_t EntryWidth = 8;

// Bytes past the end of a short line read as blanks.
std::string Field(std::string_view line, size_t pos, size_t len)
{
    std::string out(len, ' ');
    // The position is tested first because substr throws when it lies beyond the end of the view.
    if (pos < line.size()) line.substr(pos, len).copy(out.data(), len);
    return out;
}

bool IsBlank(std::string_view s)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for blanks.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Joins 4 + 4 + 2 + 2 bytes into the 12-character key, leaving out bytes 23 and 24. The first 8
// characters are the date, which the error text of ConvertFile cuts out again.
std::string RaceKey(std::string_view line)
{
    return Field(line, 11, 4) + Field(line, 15, 4) + Field(line, 19, 2) + Field(line, 25, 2);
}

void LogError(int code, const std::string& process, const std::string& content, const std::string& detail)
{
    if (ErrorLog) ErrorLog->WriteError(code, process, content, detail);
}

} // namespace

void TSort::Clear(int capacity)
{
    FRecords.assign(static_cast<size_t>(std::max(capacity, 0)), TRecord{});
    FCount = 0;
}

void TSort::Add(double key, int value0, int value1, int value2)
{
    if (FCount >= static_cast<int>(FRecords.size())) throw std::out_of_range("TSort.Add: list full");
    TRecord& r = FRecords[static_cast<size_t>(FCount)];
    r.Key = key;
    r.Value[0] = value0;
    r.Value[1] = value1;
    r.Value[2] = value2;
    ++FCount;
}

int TSort::Sort(unsigned char descending)
{
    try {
        // Drops the unused zero records, which would otherwise be sorted in among the real ones.
        // The list is then full at its present count, so Add throws until Clear gives it room
        // again.
        FRecords.resize(static_cast<size_t>(FCount));
        const int n = FCount;
        for (int i = 1; i < n; ++i) {
            // Each pass runs from the end and carries the smallest remaining key (the largest when
            // descending) to place i - 1. Keys 35, 12, 20 become 12, 35, 20 after the first pass
            // and 12, 20, 35 after the second.
            for (int j = n - 1; j >= i; --j) {
                const double a = FRecords[j - 1].Key;
                const double b = FRecords[j].Key;
                if (descending == 1 ? b > a : b < a) std::swap(FRecords[j - 1], FRecords[j]);
            }
        }
        return 0;
    } catch (...) {
        return -900;
    }
}

// The record is range checked by at(), but valueIndex is not: it must be 0 to 2.
int TSort::GetValue(int record, int valueIndex) const
{
    return FRecords.at(static_cast<size_t>(record)).Value[valueIndex];
}

// With entries 01/0035, 02/0012 and 03/0000 the key is followed by ",2,1": horse 3 has no odds and
// is left out. A line without any odds gives the key alone.
std::string ConvertYosoOddsLine(std::string_view line)
{
    TSort sort;
    sort.Clear(EntryCount);
    for (int k = 0; k < EntryCount; ++k) {
        const size_t at = FirstEntry + EntryWidth * static_cast<size_t>(k);
        const std::string umaban = Field(line, at, 2);
        if (IsBlank(umaban)) break;
        const int odds = StrToIntDef(Field(line, at + 2, 4), 0);
        // Tested before the horse number is checked, so a malformed number without odds is skipped
        // and does not fail the line.
        if (odds == 0) continue;
        if (!IsIntegerText(umaban)) throw std::invalid_argument("'" + umaban + "' is not a valid integer value");
        const int number = StrToIntDef(umaban, 0);
        sort.Add(odds, number, 0, 0);
    }
    sort.Sort(0);
    std::string out = RaceKey(line);
    for (int i = 0; i < sort.Count(); ++i)
        out += "," + std::to_string(sort.GetValue(i, 0));
    return out;
}

bool YosoOddsOutputPath(std::string_view lastLine, const std::string& installFolder, std::string& path)
{
    const std::string date = Field(lastLine, 11, 8);
    // Must come before the stoi calls, which throw on text that does not start with a number. A
    // line too short for the date reads as blanks and is refused here.
    if (!std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(date.substr(0, 4))),
                                          std::chrono::month(static_cast<unsigned>(std::stoi(date.substr(4, 2)))),
                                          std::chrono::day(static_cast<unsigned>(std::stoi(date.substr(6, 2))))};
    // Eight digits can still name no day: 20230229 is refused here. path is set only on success.
    if (!ymd.ok()) return false;
    path = installFolder + "/Data/YosoSign/" + date.substr(0, 4) + "/" + date + ".DAT";
    return true;
}

TYosoOddsImport::TYosoOddsImport(std::string workFolder, std::string installFolder, THooks hooks)
    : FWorkFolder(std::move(workFolder)), FInstallFolder(std::move(installFolder)), FHooks(std::move(hooks))
{
}

int TYosoOddsImport::ImportFiles()
{
    try {
        FFileList.clear();
        std::error_code ec;
        for (fs::directory_iterator it(FWorkFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The type check has its own error code, so a failure on one entry does not end the
            // walk through the folder.
            std::error_code sec;
            if (it->is_regular_file(sec) && name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".DAT") == 0)
                FFileList.push_back(name);
        }
        // Directory order is unspecified; sorting makes the order of conversion repeatable.
        std::sort(FFileList.begin(), FFileList.end());
        if (FFileList.empty()) {
            Log("新しいデータはありません");
            return 0;
        }
        Log("*** 印ファイルへの保存開始 ***");
        Status("処理中...");
        FHooks.Run.Yield();
        int done = 0;
        // Reset here and not in ConvertFile, so the count covers the whole run.
        FLineCount = 0;
        for (const std::string& name : FFileList) {
            const int r = ConvertFile(name);
            if (r == -901) {
                Log("*** キャンセルされました ***");
                return -901;
            }
            if (r != 0) {
                Log("*** 変換保存処理エラー ***");
                return -900;
            }
            ++done;
            // Whole percent, rounded down: 1 of 3 files gives 33, and the last file gives 100.
            if (FHooks.progress) FHooks.progress(done * 100 / static_cast<int>(FFileList.size()));
        }
        if (FLineCount > 0) Log("  印データ更新： " + std::to_string(FLineCount) + "件");
        Log("*** 変換保存処理 終了 ***");
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, "印データ変換保存処理", e.what(), "");
        return -900;
    }
}

int TYosoOddsImport::ConvertFile(const std::string& name)
{
    try {
        FOutputLines.clear();
        std::ifstream in(FWorkFolder + "/" + name, std::ios::binary);
        if (!in) throw std::runtime_error("ファイルを開けません");
        FHooks.Run.Yield();
        // The cancel request is looked at once per file, before its first line; a file already
        // being read is finished.
        if (FHooks.Run.IsCancelled()) return -901;
        std::string line;
        std::string lastLine;
        bool any = false;
        while (std::getline(in, line)) {
            // The stream is binary and getline splits at the line feed only, so the carriage
            // return of a CRLF line is still there.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++FLineCount;
            if (FHooks.lineCount) FHooks.lineCount(FLineCount);
            FOutputLines.push_back(ConvertYosoOddsLine(line));
            lastLine = line;
            any = true;
        }
        in.close();
        // A file without a line names no day, so there is nothing to write.
        if (!any) return 0;
        std::string path;
        if (!YosoOddsOutputPath(lastLine, FInstallFolder, path))
            throw std::runtime_error("開催日が不正です: " + RaceKey(lastLine).substr(0, 8));
        // Nothing is written until every line has converted, so a bad horse number anywhere in the
        // file leaves the output untouched.
        std::string bytes;
        for (const std::string& out : FOutputLines)
            bytes += out + "\r\n";
        std::string error;
        if (!WriteFileAtomically(path, bytes, &error)) throw std::runtime_error(error);
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, "FormTRWData - TRW予想オッズデータ登録", e.what(), "ファイル名 = " + name);
        return -999;
    }
}
