#include "import/ClassSokuho.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "store/StoreFile.h"
#include "store/UnitFolders.h"
#include "store/UnitRecordTeigi.h"

namespace fs = std::filesystem;

namespace {

TSokuho::TMessageBoxHandler& BoxHandler()
{
    static TSokuho::TMessageBoxHandler handler;
    return handler;
}

unsigned char FoldCase(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The string list's sort: ascending, letters compared without regard to case.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return FoldCase(static_cast<unsigned char>(x)) < FoldCase(static_cast<unsigned char>(y));
    });
}

bool IsRealtimeKind(std::string_view kind)
{
    const TRecordKind* k = FindRecordKind(kind);
    return k && k->Realtime;
}

} // namespace

TSokuho::TSokuho(std::string process) : FProcess(std::move(process)) {}

void TSokuho::SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

namespace {
std::string DayPath(std::string_view day)
{
    if (day.size() != 8 || !HasDigitPrefix(day, 8)) return {};
    return GetProgramFolder() + "/Sokuho/" + std::string(day);
}
} // namespace

std::string TSokuho::DayFolder(std::string_view day)
{
    std::string folder = DayPath(day);
    // A swap cut off between its two renames left the old day beside its place.
    std::error_code ec;
    if (!folder.empty() && !fs::exists(folder, ec) && fs::exists(folder + ".old", ec)) return folder + ".old";
    return folder;
}

void TSokuho::FinishSwap(const std::string& folder)
{
    std::error_code ec;
    const std::string old = folder + ".old";
    if (!fs::exists(old, ec)) return;
    if (fs::exists(folder, ec)) {
        fs::remove_all(old);
    } else {
        fs::rename(old, folder);
        SyncFolderOf(folder);
    }
}

std::string TSokuho::FileNameOf(std::string_view line)
{
    const std::string_view kind = RecHeader::RecordSpec.Of(line);
    if (!IsRealtimeKind(kind) || !RecRace::JyoCD.IsDigits(line)) return {};
    std::string name(kind);
    name.append(RecRace::JyoCD.Of(line));
    if (kind != "WE") {
        if (!RecRace::RaceNum.IsDigits(line)) return {};
        name.append(RecRace::RaceNum.Of(line));
    }
    return name + ".dat";
}

void TSokuho::PrepareSokuho(std::string_view day)
{
    FLines.clear();
    const std::string folder = DayPath(day);
    if (folder.empty()) return;
    std::error_code ec;
    try {
        FinishSwap(folder);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(FProcess + " - PrepareSokuho: " + e.what());
    }
    fs::create_directories(folder, ec);
    if (ec && ErrorLog) ErrorLog->WriteLog(FProcess + " - PrepareSokuho: " + ec.message() + " " + folder);
}

int TSokuho::CollectSokuho(std::string_view record)
{
    try {
        record.remove_suffix(std::min<std::size_t>(2, record.size()));
        FLines.emplace_back(record);
        return 0;
    } catch (const std::exception& e) {
        ShowWarning(e);
        return -999;
    }
}

int TSokuho::WriteSokuho(std::string_view day)
{
    if (FLines.empty()) return -902;
    const std::string folder = DayPath(day);
    if (folder.empty()) {
        if (ErrorLog)
            ErrorLog->WriteError(-900, FProcess + " - WriteSokuho", "racing day is not eight digits", SjisToUtf8(day));
        return -900;
    }
    try {
        // The day's files are written into a new folder that then takes the old one's
        // place in one step: a crash leaves the old day or the new one, never half.
        const std::string fresh = folder + ".new";
        FinishSwap(folder);
        fs::remove_all(fresh);
        CreateFoldersDurably(fresh);
        std::vector<std::string> lines = FLines;
        std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);

        // Every file is new after the emptying; gathering its lines first writes each
        // file once, with the lines in the sorted order.
        std::map<std::string, std::string> files;
        for (const std::string& line : lines) {
            const std::string name = FileNameOf(line);
            if (name.empty()) {
                if (ErrorLog) {
                    ErrorLog->WriteError(-900, FProcess + " - WriteSokuho",
                                         "realtime record without a valid course or race number",
                                         SjisToUtf8(line.substr(0, 27)));
                    ErrorLog->WriteLog(SjisToUtf8(line));
                }
                continue;
            }
            std::string& text = files[name];
            text += line;
            text += "\r\n";
        }
        for (const auto& [name, text] : files) {
            const std::string path = fresh + "/" + name;
            TStoreFile out;
            EnsureFileExists(path);
            if (!out.Open(path, true))
                throw std::system_error(std::make_error_code(std::errc::io_error), "cannot write " + path);
            out.WriteAt(0, text.data(), text.size());
            out.Sync();
        }
        SyncFolderOf(fresh + "/.");
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
            fs::remove_all(fresh); // now the old day
        } else if (errno == ENOENT) {
            fs::rename(fresh, folder);
        } else {
            // No exchange on this file system: the old day stays beside its place until
            // the new one is in it (a cut in between is finished by the next write, and
            // readers meanwhile read the old day).
            const std::string old = folder + ".old";
            fs::remove_all(old);
            fs::rename(folder, old);
            SyncFolderOf(folder);
            fs::rename(fresh, folder);
            SyncFolderOf(folder);
            fs::remove_all(old);
        }
        SyncFolderOf(folder);
    } catch (const std::exception& e) {
        ShowWarning(e);
        return -999;
    }
    if (FPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FPauseMs));
    return 0;
}

void TSokuho::ShowWarning(const std::exception& e) const
{
    const std::string text = "例外エラー\r\n\r\n内容 = " + ExceptionClassName(e) + "\t" + e.what();
    if (BoxHandler())
        BoxHandler()(text);
    else if (ErrorLog)
        ErrorLog->WriteLog(FProcess + ": " + text);
}
