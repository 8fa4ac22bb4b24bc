#include "betting/UnitTohyoLog.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "platform/IniFile.h"
#include "store/StoreFile.h"
#include "store/UnitFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* JournalName = "filing.journal";
constexpr const char* JournalHead = "HOOFFILING1";
constexpr const char* UnfiledName = "unfiled.txt";

// Temporary files never begin as the files the folder walks look for do.
std::string TempPath(const std::string& path, const char* suffix)
{
    const fs::path p(path);
    return (p.parent_path() / ("~" + p.filename().string() + suffix)).string();
}

bool IsDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return AsciiLower(text.substr(0, prefix.size())) == prefix;
}

bool IsValidDate(std::string_view date)
{
    if (date.size() != 8 || !IsDigits(date)) return false;
    const int y = StrToIntDef(date.substr(0, 4), 0);
    const int m = StrToIntDef(date.substr(4, 2), 0);
    const int d = StrToIntDef(date.substr(6, 2), 0);
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string Join(const std::vector<std::string>& lines)
{
    return JoinTohyoLines(lines);
}

} // namespace

std::string JoinTohyoLines(const std::vector<std::string>& lines)
{
    std::string out;
    std::size_t size = 0;
    for (const std::string& l : lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

namespace {

void SplitLines(const std::string& bytes, std::vector<std::string>& lines)
{
    std::size_t p = 0;
    while (p < bytes.size()) {
        std::size_t e = bytes.find('\n', p);
        if (e == std::string::npos) e = bytes.size();
        std::size_t len = e - p;
        if (len > 0 && bytes[p + len - 1] == '\r') --len;
        if (len > 0) lines.emplace_back(bytes, p, len);
        p = e + 1;
    }
}

std::string SysError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes the bytes and flushes them to the disk, without renaming.
void WriteSynced(const std::string& path, const std::string& bytes)
{
    // Created new: nothing is written through what a cut-off run left at the name.
    const int fd = CreateTemporary(path);
    if (fd < 0) throw std::runtime_error(SysError("cannot create", path));
    try {
        WritePiecesAt(fd, {bytes}, 0, path);
        // Synced through the handle written with, so that its write errors show.
        SyncTogether({fd}, {path});
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw std::runtime_error(SysError("cannot write", path));
}

std::string ReadWhole(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return s.str();
}

// A path below the log folder as the journal names it: plain ASCII names, no way out.
bool IsSafeRelative(std::string_view rel)
{
    if (rel.empty() || rel.front() == '/' || rel.size() > 64) return false;
    std::size_t p = 0;
    int depth = 0;
    while (p <= rel.size()) {
        std::size_t e = rel.find('/', p);
        if (e == std::string_view::npos) e = rel.size();
        std::string_view part = rel.substr(p, e - p);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                            c == '_' || c == '-';
            if (!ok) return false;
        }
        if (++depth > 3) return false;
        p = e + 1;
    }
    return true;
}

// One step of the filing made safe against being cut short: every target's new
// content is written beside it first, then a journal names the targets and the files
// to delete, and only then are the targets replaced and the sources deleted. A journal
// left behind is finished by the next call, so no line is written twice or lost.
class TFilingBatch
{
public:
    explicit TFilingBatch(std::string folder) : FFolder(std::move(folder)) {}

    // rel: below the log folder.
    void Append(const std::string& rel, const std::string& line)
    {
        auto it = FTargets.find(rel);
        if (it == FTargets.end()) {
            std::vector<std::string> lines;
            SplitLines(ReadWhole(Abs(rel)), lines);
            it = FTargets.emplace(rel, std::move(lines)).first;
        }
        it->second.push_back(line);
    }
    void Replace(const std::string& rel, std::vector<std::string> lines) { FTargets[rel] = std::move(lines); }
    void Delete(const std::string& rel) { FDeletes.push_back(rel); }
    bool Empty() const { return FTargets.empty() && FDeletes.empty(); }

    // A failed write or sync raises. Before the journal is renamed into place nothing
    // is in force (the new contents are removed); after it the journal is whole and
    // names only new contents already synced, so it stays for the next Finish.
    void Commit()
    {
        std::vector<std::string> written;
        TReplaceGroup group;
        try {
            std::string journal = std::string(JournalHead) + "\r\n";
            for (const auto& [rel, lines] : FTargets) {
                const std::string abs = Abs(rel);
                CreateFoldersDurably(fs::path(abs).parent_path().string());
                written.push_back(TempPath(abs, ".filing"));
                WriteSynced(written.back(), Join(lines));
                journal += "T\t" + rel + "\r\n";
            }
            for (const std::string& rel : FDeletes)
                journal += "D\t" + rel + "\r\n";
            // The new contents' names are durable before the journal that needs them.
            SyncFoldersOf(written);
            const std::string path = Abs(JournalName);
            group.AddBytes(path, journal, TempPath(path, ".tmp"));
            group.Commit();
        } catch (...) {
            if (group.Renamed() > 0) throw;
            std::error_code ec;
            for (const std::string& t : written)
                fs::remove(t, ec);
            throw;
        }
        Finish(FFolder);
    }

    // Carries out the journal of the folder, when there is one. A failed sync raises
    // and leaves the journal, so the next call carries it out again (each step may be
    // repeated).
    static void Finish(const std::string& folder)
    {
        const std::string journal = folder + "/" + JournalName;
        std::error_code ec;
        // A folder, FIFO or link in the journal's place names nothing a filing wrote:
        // it is set aside (logged) and the filing goes on as without a journal.
        std::string text;
        const TSideFile side = ReadSideFile(journal, text);
        if (side.State == TSideFile::NotRead) throw std::runtime_error(side.Notice);
        if (side.State != TSideFile::Read) return;
        std::vector<std::string> lines;
        SplitLines(text, lines);
        if (lines.empty() || lines[0] != JournalHead) {
            // Not one of ours, or cut short before it was whole: nothing was replaced.
            fs::remove(journal);
            SyncFolderOf(journal);
            return;
        }
        std::vector<std::string> renamed, deleted;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.size() < 3 || l[1] != '\t' || !IsSafeRelative(std::string_view(l).substr(2))) continue;
            const std::string abs = folder + "/" + l.substr(2);
            if (l[0] == 'T') {
                const std::string temp = TempPath(abs, ".filing");
                if (fs::exists(fs::symlink_status(temp, ec))) {
                    fs::rename(temp, abs);
                    renamed.push_back(abs);
                }
            } else if (l[0] == 'D') {
                deleted.push_back(abs);
            }
        }
        // The filed lines are durable before their source goes.
        SyncFoldersOf(renamed);
        for (const std::string& abs : deleted)
            fs::remove(abs);
        SyncFoldersOf(deleted);
        fs::remove(journal);
        SyncFolderOf(journal);
    }

private:
    std::string Abs(const std::string& rel) const { return FFolder + "/" + rel; }

    std::string FFolder;
    std::map<std::string, std::vector<std::string>> FTargets;
    std::vector<std::string> FDeletes;
};

// The place of a history file below the log folder; empty when the date cannot name one.
std::string RirekiRel(std::string_view prefix, std::string_view raceDate)
{
    if (!IsValidDate(raceDate)) return {};
    return std::string(raceDate.substr(0, 4)) + "/" + std::string(raceDate.substr(4, 2)) + "/" + std::string(prefix) +
           std::string(raceDate) + ".txt";
}

// Regular files of the folder (never links) whose names begin with the prefix in any
// letter case, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view prefix, bool exactCase)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        const std::string name = e.path().filename().string();
        if (exactCase ? StartsWith(name, prefix) : StartsWithNoCase(name, prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Splits a log line and gives its target below the log folder, the line rebuilt when
// its race date was mended. False when the line is to be dropped (unknown tag).
bool TargetOf(const std::string& line, std::string_view onlyTag, std::string& rel, std::string& out)
{
    std::vector<std::string> items = CommaTextSplit(line);
    if (items.empty()) return false;
    std::string prefix;
    if (onlyTag.empty()) {
        prefix = TohyoTagPrefix(items[TohyoField::Tag]);
    } else if (StartsWith(items[TohyoField::Tag], onlyTag)) {
        prefix = "skjra";
    }
    if (prefix.empty()) return false;
    out = line;
    if (items.size() > TohyoField::RaceDate && items[TohyoField::RaceDate].size() == 7) {
        items[TohyoField::RaceDate] = FixTohyoRaceDate(items[TohyoField::RaceDate]);
        out = CommaTextJoin(items);
    }
    rel = items.size() > TohyoField::RaceDate ? RirekiRel(prefix, items[TohyoField::RaceDate]) : std::string();
    if (rel.empty()) rel = UnfiledName;
    return true;
}

void LogFilingError(int code, const char* process, const std::string& message)
{
    if (ErrorLog) ErrorLog->WriteErrorQuiet(code, process, message, "");
}

} // namespace

std::string TohyoLogFolder()
{
    return GetProgramFolder() + "/TohyoLog";
}

std::string MaskTohyoAccount(std::string_view id)
{
    return std::string(id.substr(0, 3)) + "*****";
}

namespace {

// The fifteen fields of a raw log line; the parts taken from the sent line vary by service.
std::string LogLine(const char* tag, std::string_view line, const std::string& voteDate, const std::string& voteTime,
                    const std::string& raceDate, std::string betType, std::string method, std::string legs,
                    std::size_t multiAt, std::size_t unitsAt, const std::string& account, int accountNo)
{
    return CommaTextJoin({tag, voteDate, "0000", voteTime, "00", raceDate, std::string(line.substr(5, 2)),
                          std::string(line.substr(7, 2)), std::move(betType), std::move(method), std::move(legs),
                          std::string(line.substr(multiAt, 1)), std::string(line.substr(unitsAt, 5)), account,
                          std::to_string(accountNo)});
}

} // namespace

std::string MakeTohyoLogLineJRA(std::string_view line, const std::string& voteDate, const std::string& voteTime,
                                const std::string& raceDate, const std::string& account, int accountNo)
{
    if (line.size() != 72) return {};
    return LogLine("WAGEXLOG001", line, voteDate, voteTime, raceDate, std::string(line.substr(10, 1)),
                   std::string(line.substr(9, 1)), std::string(line.substr(11, 54)), 71, 65, account, accountNo);
}

std::string MakeTohyoLogLineNAR(std::string_view line, const std::string& voteDate, const std::string& voteTime,
                                const std::string& raceDate, const std::string& account, int accountNo)
{
    if (line.size() != 90) return {};
    std::string betType, method, legs;
    NarCodeToBetType(line.substr(9, 1), betType);
    NarCodeToBetMethod(line.substr(10, 1), method);
    NarSelectionToMasks(method, line.substr(11, 72), legs);
    return LogLine("XRAKULOG001", line, voteDate, voteTime, raceDate, betType, method, legs, 89, 83, account,
                   accountNo);
}

bool AppendTohyoLines(const std::string& path, const std::vector<std::string>& lines, std::string& error)
{
    try {
        std::vector<std::string> all;
        SplitLines(ReadWhole(path), all);
        all.insert(all.end(), lines.begin(), lines.end());
        return SaveTohyoFile(path, all, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string TohyoRirekiPath(const std::string& folder, std::string_view prefix, std::string_view raceDate)
{
    const std::string rel = RirekiRel(prefix, raceDate);
    return rel.empty() ? std::string() : folder + "/" + rel;
}

std::string TohyoTagPrefix(std::string_view tag)
{
    const std::string_view head = tag.substr(0, 8);
    if (head == "WAGEXLOG") return "skjra";
    if (head == "XSPA4LOG" || head == "XODDPLOG" || head == "XRAKULOG") return "sknar";
    if (tag.substr(0, 12) == "WAGEXWIN5LOG") return "skwin5";
    return {};
}

std::string FixTohyoRaceDate(std::string_view date)
{
    if (date.size() != 7) return std::string(date);
    return std::string(date.substr(0, 4)) + "0" + std::string(date.substr(4));
}

bool LoadTohyoFile(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    try {
        SplitLines(ReadWhole(path), lines);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadTohyoDayFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    }
    struct TClose
    {
        int Fd;
        ~TClose() { ::close(Fd); }
    } close{fd};
    struct stat st = {};
    if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    if (!S_ISREG(st.st_mode)) return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 4096); // grown since
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot read " + path);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

bool SaveTohyoFile(const std::string& path, const std::vector<std::string>& lines, std::string& error)
{
    try {
        fs::create_directories(fs::path(path).parent_path());
        TReplaceGroup group;
        group.AddBytes(path, Join(lines), TempPath(path, ".tmp"));
        group.Commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

namespace {

constexpr const char* WriteBackName = "judged.journal";
constexpr const char* WriteBackHead = "HOOFJUDGED1";

// Writes the files over in place and makes them durable with one sync of their file
// system (a file on another one is synced on its own).
void WriteOver(const std::vector<TTohyoFileBytes>& files, const std::string& folder)
{
    TFileSystemSync fileSystem(folder);
    std::vector<std::string> names;
    for (const TTohyoFileBytes& f : files) {
        const int fd = ::open(f.Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + f.Path);
        bool own = false;
        try {
            WritePiecesAt(fd, {f.Bytes}, 0, f.Path);
            if (::ftruncate(fd, static_cast<off_t>(f.Bytes.size())) != 0)
                throw std::system_error(errno, std::generic_category(), "cannot write " + f.Path);
            own = !fileSystem.Covers(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + f.Path);
        if (own)
            SyncFile(f.Path);
        else
            names.push_back(f.Path);
    }
    fileSystem.Sync(names);
}

// The files a journal names, with their new bytes; false when it is not one whole
// journal of ours.
bool ReadWriteBack(const std::string& folder, const std::string& text, std::vector<TTohyoFileBytes>& files)
{
    const std::string head = std::string(WriteBackHead) + "\r\n";
    if (text.compare(0, head.size(), head) != 0) return false;
    std::size_t p = head.size();
    while (p < text.size()) {
        if (text.compare(p, 3, "E\r\n") == 0) return p + 3 == text.size();
        const std::size_t end = text.find("\r\n", p);
        if (text.compare(p, 2, "F\t") != 0 || end == std::string::npos) return false;
        const std::string line = text.substr(p + 2, end - p - 2);
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || !IsSafeRelative(std::string_view(line).substr(0, tab)) ||
            !IsDigits(std::string_view(line).substr(tab + 1)) || line.size() - tab - 1 > 12)
            return false;
        const std::size_t size = static_cast<std::size_t>(std::stoll(line.substr(tab + 1)));
        p = end + 2;
        if (text.size() - p < size + 2 || text.compare(p + size, 2, "\r\n") != 0) return false;
        files.push_back({folder + "/" + line.substr(0, tab), std::string_view(text).substr(p, size), {}});
        p += size + 2;
    }
    return false;
}

void RemoveWriteBack(const std::string& journal)
{
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "cannot remove " + journal);
    SyncFolderOf(journal);
}

} // namespace

namespace {

// SaveTohyoFiles of the files to write, as they now stand.
void ReplaceTohyoFiles(const std::string& folder, const std::vector<TTohyoFileBytes>& files)
{
    // A few files are cheaper synced one by one than with everything else the file
    // system holds unwritten.
    constexpr std::size_t SyncEachUpTo = 8;
    if (files.empty()) return;
    if (files.size() <= SyncEachUpTo) {
        TReplaceGroup group;
        for (const TTohyoFileBytes& f : files)
            group.AddBytes(f.Path, f.Bytes, TempPath(f.Path, ".tmp"));
        group.Commit();
        return;
    }
    const std::string journal = folder + "/" + WriteBackName;
    // Written from pieces: the files' bytes are not copied again.
    const std::string head = std::string(WriteBackHead) + "\r\n";
    std::vector<std::string> lines;
    lines.reserve(files.size());
    std::vector<std::string_view> pieces{head};
    pieces.reserve(files.size() * 3 + 2);
    for (const TTohyoFileBytes& f : files) {
        const std::string rel =
            f.Path.compare(0, folder.size() + 1, folder + "/") == 0 ? f.Path.substr(folder.size() + 1) : std::string();
        if (!IsSafeRelative(rel)) throw std::invalid_argument("not below the history folder: " + f.Path);
        lines.push_back("F\t" + rel + "\t" + std::to_string(f.Bytes.size()) + "\r\n");
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        pieces.push_back(lines[i]);
        pieces.push_back(files[i].Bytes);
        pieces.push_back("\r\n");
    }
    pieces.push_back("E\r\n");
    TReplaceGroup group;
    try {
        group.Add(journal, journal + ".tmp",
                  [&](int fd, const std::string& tmp) { WritePiecesAt(fd, pieces, 0, tmp); });
        group.Commit();
    } catch (...) {
        // A journal renamed into place is whole and in force: it stays for
        // FinishTohyoWriteBack, which everything that next touches a day file runs first.
        if (group.Renamed() > 0) throw;
        // Not in force: no file was touched.
        ::unlink(journal.c_str());
        ::unlink((journal + ".tmp").c_str());
        throw;
    }
    WriteOver(files, folder);
    RemoveWriteBack(journal);
}

} // namespace

void SaveTohyoFiles(const std::string& folder, const std::vector<TTohyoFileBytes>& files,
                    std::vector<std::string>& changed)
{
    // Read again where nothing of ours appends before the replace: the filing waits for
    // a running write-back (WaitTohyoWriteBacks).
    std::vector<TTohyoFileBytes> writes;
    writes.reserve(files.size());
    std::deque<std::string> grown; // new bytes followed by the lines appended since
    std::string now;               // one buffer for every file
    for (const TTohyoFileBytes& f : files) {
        if (!ReadTohyoDayFile(f.Path, now) || !std::string_view(now).starts_with(f.Loaded)) {
            changed.push_back(f.Path);
            continue;
        }
        if (now.size() == f.Loaded.size()) {
            writes.push_back(f);
            continue;
        }
        std::string_view added = std::string_view(now).substr(f.Loaded.size());
        // A last line loaded without its line end was ended by the filing; the new
        // bytes end it already.
        if (!f.Loaded.empty() && f.Loaded.back() != '\n')
            added.remove_prefix(std::min(added.find_first_not_of("\r\n"), added.size()));
        std::string& bytes = grown.emplace_back();
        bytes.reserve(f.Bytes.size() + added.size());
        bytes.append(f.Bytes).append(added);
        writes.push_back({f.Path, bytes, f.Loaded});
    }
    ReplaceTohyoFiles(folder, writes);
}

namespace {

// Whether a write-back runs, for those who must wait for it.
struct TWriteBackRunning
{
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Busy = false;
};

TWriteBackRunning& WriteBackRunning()
{
    static TWriteBackRunning running;
    return running;
}

} // namespace

TTohyoWriteBack::TTohyoWriteBack(std::string folder, std::vector<TTohyoFileBytes> files,
                                 std::shared_ptr<const void> bytes, std::function<void()> ended)
    : FFolder(std::move(folder)), FFiles(std::move(files)), FBytes(std::move(bytes)), FEndedHook(std::move(ended)),
      FCount(FFiles.size())
{
    TWriteBackRunning& running = WriteBackRunning();
    {
        std::unique_lock lock(running.Mutex);
        running.Changed.wait(lock, [&] { return !running.Busy; });
        running.Busy = true;
    }
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Run(); // no thread to be had: written back before the result shows
    }
}

TTohyoWriteBack::~TTohyoWriteBack()
{
    Wait();
}

const std::string& TTohyoWriteBack::Wait()
{
    if (FThread.joinable()) FThread.join();
    return FError;
}

void TTohyoWriteBack::Run()
{
    try {
        SaveTohyoFiles(FFolder, FFiles, FChanged);
    } catch (const std::exception& e) {
        FError = *e.what() ? e.what() : "cannot write back";
    } catch (...) {
        FError = "cannot write back";
    }
    std::vector<TTohyoFileBytes>().swap(FFiles);
    FBytes.reset();
    FEnded = true;
    TWriteBackRunning& running = WriteBackRunning();
    {
        std::lock_guard lock(running.Mutex);
        running.Busy = false;
    }
    running.Changed.notify_all();
    if (FEndedHook) FEndedHook();
}

void WaitTohyoWriteBacks()
{
    TWriteBackRunning& running = WriteBackRunning();
    std::unique_lock lock(running.Mutex);
    running.Changed.wait(lock, [&] { return !running.Busy; });
}

void FinishTohyoWriteBack(const std::string& folder)
{
    WaitTohyoWriteBacks();
    const std::string journal = folder + "/" + WriteBackName;
    // A journal whose own write was cut off never came into force.
    if (::unlink((journal + ".tmp").c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "cannot remove " + journal + ".tmp");
    std::string text;
    // Something in the journal's place that is not a file is set aside (logged), unread.
    const TSideFile side = ReadSideFile(journal, text);
    if (side.State == TSideFile::NotRead) throw std::system_error(EIO, std::generic_category(), side.Notice);
    if (side.State != TSideFile::Read) return;
    std::vector<TTohyoFileBytes> files;
    if (!ReadWriteBack(folder, text, files)) {
        // Written whole before it came into force, so this is damage, not a cut.
        if (ErrorLog) ErrorLog->WriteLog("投票履歴 読めない書き戻しジャーナルを削除しました: " + journal);
        RemoveWriteBack(journal);
        return;
    }
    WriteOver(files, folder);
    RemoveWriteBack(journal);
    if (ErrorLog)
        ErrorLog->WriteLog("投票履歴 中断された書き戻し " + std::to_string(files.size()) + " ファイルを完了しました");
}

int SortTohyoLog(const std::string& folder)
{
    try {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return 0;
        // The filing appends to day files: a write-back cut short is finished first.
        FinishTohyoWriteBack(folder);
        TFilingBatch::Finish(folder);
        std::vector<std::string> names = ListFiles(folder, "ipat", false);
        std::vector<std::string> nar = ListFiles(folder, "nar", false);
        names.insert(names.end(), nar.begin(), nar.end());
        for (const std::string& name : names) {
            std::vector<std::string> lines;
            SplitLines(ReadWhole(folder + "/" + name), lines);
            TFilingBatch batch(folder);
            int dropped = 0;
            for (const std::string& line : lines) {
                std::string rel, out;
                if (!TargetOf(line, {}, rel, out)) {
                    ++dropped;
                    continue;
                }
                batch.Append(rel, out);
            }
            if (dropped > 0 && ErrorLog)
                ErrorLog->WriteLog("投票ログ " + name + " の不明な行 " + std::to_string(dropped) + " 件を除外しました");
            batch.Delete(name);
            batch.Commit();
        }
        return 0;
    } catch (const std::exception& e) {
        LogFilingError(-999, "投票履歴 - ログ振り分け", e.what());
        return -999;
    }
}

int PatchTohyoLog060105(const std::string& folder)
{
    try {
        const std::string month = folder + "/2006/10";
        std::error_code ec;
        if (!fs::is_directory(month, ec)) return 0;
        FinishTohyoWriteBack(folder);
        for (const std::string& name : ListFiles(month, "skjra", true)) {
            if (name.size() != 17) continue;
            const std::string self = "2006/10/" + name;
            std::vector<std::string> lines;
            SplitLines(ReadWhole(month + "/" + name), lines);
            TFilingBatch batch(folder);
            std::vector<std::string> kept;
            bool changed = lines.empty();
            for (const std::string& line : lines) {
                std::string rel, out;
                if (!TargetOf(line, "WAGEXLOG", rel, out)) {
                    changed = true;
                    continue;
                }
                // A file that is its own target keeps its lines in place.
                if (rel == self && out == line) {
                    kept.push_back(line);
                    continue;
                }
                changed = true;
                if (rel == self)
                    kept.push_back(out);
                else
                    batch.Append(rel, out);
            }
            if (!changed) continue;
            if (kept.empty())
                batch.Delete(self);
            else
                batch.Replace(self, kept);
            batch.Commit();
        }
        if (ListFiles(month, "skjra", true).empty()) fs::remove(month, ec);
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "投票履歴 - ログパッチ", e.what(), "");
        return -999;
    }
}

std::string FormatTohyoKaime(int betType, std::string_view method, std::string_view leg1, std::string_view leg2,
                             std::string_view leg3)
{
    (void)method;
    auto numbers = [](std::string_view leg) {
        std::string out;
        for (std::size_t i = 0; i < leg.size() && i < 18; ++i) {
            if (leg[i] != '1') continue;
            if (!out.empty()) out += ',';
            out += std::to_string(i + 1);
        }
        return out;
    };
    const char* sep = betType == 6 || betType == 8 ? ">" : "-";
    std::string text;
    for (std::string_view leg : {leg1, leg2, leg3}) {
        const std::string n = numbers(leg);
        if (n.empty()) continue;
        if (!text.empty()) text += sep;
        text += n;
    }
    return text;
}

int CodeCharToInt(std::string_view text)
{
    if (IsIntegerText(text)) return StrToIntDef(text, 0);
    if (text.empty()) return 0;
    return static_cast<unsigned char>(text[0]) - 55;
}
