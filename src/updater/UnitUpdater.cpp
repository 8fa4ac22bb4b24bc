#include "updater/UnitUpdater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/KeyStore.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassKijunTime.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "store/UnitFolders.h"

namespace fs = std::filesystem;

namespace Updater {

std::string DefaultInstallRecordPath()
{
    return (fs::path(TKeyStore::DefaultPath()).parent_path() / "install.ini").string();
}

std::string WithoutTrailingSeparator(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

std::string ReadInstallLocation(const std::string& recordPath)
{
    try {
        TIniFile record;
        std::string name, location;
        if (!record.LoadFromFile(recordPath) || !record.ReadValue(ProductCode, "DisplayName", name) ||
            name != ProductName || !record.ReadValue(ProductCode, "InstallLocation", location))
            return {};
        return WithoutTrailingSeparator(location);
    } catch (...) {
        return {};
    }
}

const std::vector<std::string>& DataFolders()
{
    static const std::vector<std::string> folders = {"Data/BR1", "Data/BT1", "Data/HN1",      "Data/SK1",
                                                     "Data/UM1", "Data/NU1", "Data/KijunTime"};
    return folders;
}

const std::vector<std::string>& ResetList()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> list = {"Data/HN1/HN.DAT", "Data/HN1/HN.IDX", "Data/BR1/BR.DAT", "Data/BT1/BT.DAT"};
        for (int y = 1971; y <= 2022; ++y)
            list.push_back("Data/SK1/" + std::to_string(y) + ".DAT");
        for (const char* f : {"Data/SK1/SK.IDX", "Data/SK1/SKMaxRow.IDX", "Data/NU1/NU.DAT", "Data/NU1/NU.IDX",
                              "Data/NU1/NU2.IDX", "Data/UM1/UM.DAT", "Data/UM1/UM.IDX", "Data/UM1/UM2.IDX"})
            list.emplace_back(f);
        for (int y = 1986; y <= 2023; ++y)
            list.push_back("Data/KijunTime/" + std::to_string(y) + ".DAT");
        return list;
    }();
    return files;
}

bool IsSameFolder(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    const fs::path ca = fs::canonical(a, ea);
    const fs::path cb = fs::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

namespace {

std::function<TUpdateFault(const std::string&, const std::string&)>& FaultHook()
{
    static std::function<TUpdateFault(const std::string&, const std::string&)> hook;
    return hook;
}

TUpdateFault FaultAt(const char* step, const std::string& target)
{
    return FaultHook() ? FaultHook()(step, target) : TUpdateFault::None;
}

// A kill a test stands in for: the update stops where it stands.
struct TSimulatedKill
{
};

std::string ErrnoText(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

bool ReadSource(const std::string& source, std::string& bytes, int& mode, std::string* error)
{
    try {
        std::ifstream in(source, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) throw std::runtime_error("cannot read");
    } catch (const std::exception&) {
        // A read error (a folder in place of the file) throws out of the stream buffer.
        if (error) *error = "cannot read " + source;
        return false;
    }
    struct stat st
    {
    };
    mode = ::stat(source.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    return true;
}

// A shipped file as the update takes it: a file that opens for reading, and for a store
// file whole records of its width or the blank line the update itself writes.
bool CheckShipped(const std::string& path, std::size_t width, std::int64_t& bytes, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(ErrnoText("cannot read " + path, errno));
    struct stat st
    {
    };
    const int stated = ::fstat(fd, &st) == 0 ? 0 : errno;
    char head[3] = {};
    const bool blank = stated == 0 && S_ISREG(st.st_mode) && st.st_size == 3 && ::pread(fd, head, 3, 0) == 3 &&
                       std::memcmp(head, BlankLine, 3) == 0;
    ::close(fd);
    if (stated != 0) return fail(ErrnoText("cannot read " + path, stated));
    if (!S_ISREG(st.st_mode)) return fail("cannot read " + path + ": not a file");
    bytes = st.st_size;
    if (width && bytes % static_cast<std::int64_t>(width) != 0 && !blank)
        return fail(path + " holds " + std::to_string(bytes) + " bytes, not whole records of " + std::to_string(width) +
                    " bytes");
    return true;
}

void WriteAll(int fd, const char* data, std::size_t n, std::int64_t offset, const std::string& name)
{
    while (n > 0) {
        const ssize_t written = ::pwrite(fd, data, n, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            throw std::system_error(written < 0 ? errno : EIO, std::generic_category(), "cannot write " + name);
        data += written;
        n -= static_cast<std::size_t>(written);
        offset += written;
    }
}

// Copies the source into the open temporary file: exactly the bytes it was checked to
// hold, or the copy fails.
void CopyInto(const std::string& source, std::int64_t expected, int out, const std::string& temp,
              std::vector<char>& buffer)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + source);
    buffer.resize(1 << 20);
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(in);
            throw std::system_error(e, std::generic_category(), "cannot read " + source);
        }
        if (n == 0) break;
        try {
            WriteAll(out, buffer.data(), static_cast<std::size_t>(n), copied, temp);
        } catch (...) {
            ::close(in);
            throw;
        }
        copied += n;
    }
    ::close(in);
    if (copied != expected)
        throw std::runtime_error(source + " changed while it was copied (" + std::to_string(copied) +
                                 " bytes read where " + std::to_string(expected) + " were checked)");
}

bool IsYearFileName(const std::string& name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
           name.compare(4, 4, ".DAT") == 0;
}

// "<digits>.<digits>" and nothing more: the process and counter of a temporary name.
bool IsPidAndCounter(std::string_view text)
{
    const std::size_t dot = text.find('.');
    auto digits = [](std::string_view d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string_view::npos && digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

// Temporaries of earlier updaters ("UM.DAT.tmp-update<pid>.<n>", and the temporary of
// writing one, "….tmp<pid>.<n>" after it), and of the program and library copies.
bool IsLeftoverTemporary(const std::string& name, bool installRoot)
{
    if (installRoot) {
        for (const std::string& file : {std::string(ProgramFileName), std::string(LibraryFileName)}) {
            const std::string prefix = file + ".tmp";
            if (name.compare(0, prefix.size(), prefix) == 0 &&
                IsPidAndCounter(std::string_view(name).substr(prefix.size())))
                return true;
        }
        return false;
    }
    const std::size_t at = name.find(".tmp-update");
    if (at == std::string::npos || at == 0) return false;
    std::string_view rest = std::string_view(name).substr(at + 11);
    const std::size_t inner = rest.find(".tmp");
    if (inner != std::string_view::npos) {
        if (!IsPidAndCounter(rest.substr(inner + 4))) return false;
        rest = rest.substr(0, inner);
    }
    return IsPidAndCounter(rest);
}

// The main indexes the reset list holds, whose committed entry counts it makes unknown.
constexpr const char* ResetCountKinds[] = {"UM", "NU", "HN", "SK"};

std::string CountsPath(const std::string& install)
{
    return install + "/Data/IndexCounts.lst";
}

std::string JournalPath(const std::string& install)
{
    return install + "/Data/Commit.jnl";
}

// The counts file without the lines of the kinds reset: the counts there describe the
// old files, and a count taken for committed would cut records of the new ones.
std::string WithoutResetCounts(const std::string& text)
{
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        start = end;
        const std::string_view kind = line.substr(0, line.find(' '));
        if (std::find_if(std::begin(ResetCountKinds), std::end(ResetCountKinds),
                         [&](const char* k) { return kind == k; }) == std::end(ResetCountKinds))
            kept.append(line);
    }
    return kept;
}

// A store file of the update: where its new bytes come from.
struct TPlanned
{
    std::string File;   // below the install folder
    std::string Source; // the shipped replacement; empty: the blank line
    std::int64_t Bytes = 0;
};

// The new files written beside their targets; removed again unless a journal took them
// over (or a simulated kill left them where they stand).
struct TStaging
{
    struct TFile
    {
        std::string Target, Temp;
        int Fd = -1;
    };
    std::vector<TFile> Files;
    bool Kept = false;

    TStaging() = default;
    TStaging(const TStaging&) = delete;
    TStaging& operator=(const TStaging&) = delete;
    ~TStaging()
    {
        for (TFile& f : Files) {
            if (f.Fd >= 0) ::close(f.Fd);
            if (!Kept) ::unlink(f.Temp.c_str());
        }
    }
    int Create(const std::string& target)
    {
        const std::string temp = target + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temp);
        Files.push_back({target, temp, fd});
        return fd;
    }
};

void Step(const char* step, const std::string& target)
{
    switch (FaultAt(step, target)) {
    case TUpdateFault::Kill:
        throw TSimulatedKill{};
    case TUpdateFault::Fail:
        throw std::system_error(EIO, std::generic_category(), "cannot write " + target);
    case TUpdateFault::None:
        break;
    }
}

// The store files replaced as one commit of the store's journal, so that a cut anywhere
// leaves the old files or, once the journal is rolled forward, the new ones.
TUpdateResult ReplaceStoreFiles(const std::string& install, const std::vector<TPlanned>& plan, std::string* message)
{
    TStaging staging;
    try {
        std::vector<char> buffer;
        for (const TPlanned& p : plan) {
            const std::string target = install + "/" + p.File;
            const int fd = staging.Create(target);
            if (p.Source.empty())
                WriteAll(fd, BlankLine, 3, 0, staging.Files.back().Temp);
            else
                CopyInto(p.Source, p.Bytes, fd, staging.Files.back().Temp, buffer);
            Step("write", target);
        }
        const std::string counts = CountsPath(install);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(counts, ec))) {
            std::string text;
            if (ReadWholeText(counts, text) != TReadOutcome::Read) throw std::runtime_error("cannot read " + counts);
            const std::string kept = WithoutResetCounts(text);
            if (kept != text) {
                const int fd = staging.Create(counts);
                WriteAll(fd, kept.data(), kept.size(), 0, staging.Files.back().Temp);
                Step("write", counts);
            }
        }
        // Every new file durable, with its name, before the journal names it.
        std::vector<int> fds;
        std::vector<std::string> temps;
        for (const TStaging::TFile& f : staging.Files) {
            fds.push_back(f.Fd);
            temps.push_back(f.Temp);
        }
        SyncTogether(fds, temps);
        for (TStaging::TFile& f : staging.Files) {
            const int closed = ::close(f.Fd);
            f.Fd = -1;
            if (closed != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + f.Temp);
        }
        SyncFoldersOf(temps);
    } catch (const TSimulatedKill&) {
        staging.Kept = true;
        throw;
    }
    const std::string journal = JournalPath(install);
    std::vector<TReplaceGroup::TRename> renames;
    for (const TStaging::TFile& f : staging.Files)
        renames.push_back({f.Target, f.Temp});
    try {
        TCommitJournal::Write(journal, renames, {});
    } catch (...) {
        // Not known to be durable: never in force, and the new files go with it.
        ::unlink(journal.c_str());
        throw;
    }
    // From here on the journal owns the new files: the roll-forward puts them in place.
    staging.Kept = true;
    auto unfinished = [&](const std::string& text) {
        if (message) *message = text;
        return TUpdateResult::Unfinished;
    };
    std::vector<std::string> renamed;
    for (const TStaging::TFile& f : staging.Files) {
        const TUpdateFault fault = FaultAt("rename", f.Target);
        if (fault == TUpdateFault::Kill) throw TSimulatedKill{};
        if (fault == TUpdateFault::Fail) errno = EIO;
        if (fault == TUpdateFault::Fail || ::rename(f.Temp.c_str(), f.Target.c_str()) != 0)
            return unfinished(ErrnoText("cannot replace " + f.Target, errno));
        renamed.push_back(f.Target);
    }
    try {
        SyncFoldersOf(renamed);
        TCommitJournal::Remove(journal);
    } catch (const std::exception& e) {
        return unfinished(e.what());
    }
    return TUpdateResult::Done;
}

} // namespace

std::vector<std::string> ResetFiles(const std::string& installFolder)
{
    std::vector<std::string> files = ResetList();
    // The offspring index covers every year file: years the store holds beyond the
    // list's go with them, or the reset index would leave their records unnamed.
    std::vector<std::string> extra;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(installFolder) / "Data/SK1", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string file = "Data/SK1/" + name;
        if (IsYearFileName(name) && std::find(files.begin(), files.end(), file) == files.end()) extra.push_back(file);
    }
    std::sort(extra.begin(), extra.end());
    const auto index = std::find(files.begin(), files.end(), "Data/SK1/SK.IDX");
    files.insert(index, extra.begin(), extra.end());
    return files;
}

std::size_t RecordWidth(const std::string& file)
{
    const fs::path path(file);
    const std::string folder = path.parent_path().filename().string();
    const std::string name = path.filename().string();
    if (folder == "KijunTime" && IsYearFileName(name)) return TKijunTimeStore::StoreRecordLength;
    if (folder == "SK1" && IsYearFileName(name)) return StoreWidth::SK;
    // A row counter line: the year, eight digits, CR LF.
    constexpr std::size_t CounterLine = 4 + 8 + 2;
    static const std::map<std::string, std::size_t> widths = {
        {"HN1/HN.DAT", StoreWidth::HN}, {"HN1/HN.IDX", IdxLayout::HN.Width}, {"BR1/BR.DAT", StoreWidth::BR},
        {"BT1/BT.DAT", StoreWidth::BT}, {"SK1/SK.IDX", IdxLayout::SK.Width}, {"SK1/SKMaxRow.IDX", CounterLine},
        {"NU1/NU.DAT", StoreWidth::NU}, {"NU1/NU.IDX", IdxLayout::NU.Width}, {"NU1/NU2.IDX", IdxLayout::NU2.Width},
        {"UM1/UM.DAT", StoreWidth::UM}, {"UM1/UM.IDX", IdxLayout::UM.Width}, {"UM1/UM2.IDX", IdxLayout::UM2.Width},
    };
    const auto it = widths.find(folder + "/" + name);
    return it == widths.end() ? 0 : it->second;
}

bool CopyReplacing(const std::string& source, const std::string& target, std::string* error)
{
    std::string bytes;
    int mode = -1;
    return ReadSource(source, bytes, mode, error) && WriteFileAtomically(target, bytes, error, mode);
}

void SetUpdateFaultForTesting(std::function<TUpdateFault(const std::string& step, const std::string& target)> hook)
{
    FaultHook() = std::move(hook);
}

bool FinishInterruptedUpdate(const std::string& installFolder, std::vector<std::string>& done, std::string* error)
{
    const std::string install = WithoutTrailingSeparator(installFolder);
    try {
        // A replacement that reached its journal is finished before anything else.
        for (const std::string& line : TCommitJournal::RollForward(JournalPath(install)))
            done.push_back(line);
        // What no journal names any more never came into force: it goes.
        std::vector<std::string> temps;
        for (const std::string& file : ResetFiles(install))
            temps.push_back(install + "/" + file + ".tmp");
        temps.push_back(CountsPath(install) + ".tmp");
        std::error_code ec;
        std::vector<std::string> folders = {"."};
        folders.insert(folders.end(), DataFolders().begin(), DataFolders().end());
        for (const std::string& folder : folders) {
            for (fs::directory_iterator it(fs::path(install) / folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (IsLeftoverTemporary(name, folder == ".")) temps.push_back(it->path().string());
            }
        }
        for (const std::string& temp : temps) {
            if (!fs::is_regular_file(fs::symlink_status(temp, ec))) continue;
            if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
                throw std::system_error(errno, std::generic_category(), "cannot remove " + temp);
            done.push_back("temporary file of an unfinished update removed: " + temp);
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

TUpdateResult RunUpdate(const std::string& sourceFolder, const std::string& installFolder, bool program, bool library,
                        std::string* message)
{
    const fs::path source(sourceFolder);
    const std::string installRoot = WithoutTrailingSeparator(installFolder);
    const fs::path install(installRoot);
    auto fail = [&](const std::string& text) {
        if (message) *message = text;
        return TUpdateResult::Failed;
    };
    try {
        std::error_code ec;
        std::string error;
        struct TReplaced
        {
            bool Checked;
            const char* Name;
            TUpdateResult Missing;
        };
        const TReplaced replaced[] = {{program, ProgramFileName, TUpdateResult::ProgramMissing},
                                      {library, LibraryFileName, TUpdateResult::LibraryMissing}};
        // Everything the update takes is checked before the installation is touched.
        for (const TReplaced& r : replaced) {
            if (!r.Checked) continue;
            if (!fs::is_regular_file(install / r.Name, ec)) return r.Missing;
            std::int64_t bytes = 0;
            if (!CheckShipped((source / r.Name).string(), 0, bytes, &error)) return fail(error);
        }
        std::vector<TPlanned> plan;
        for (const std::string& file : ResetFiles(installRoot)) {
            TPlanned p{file, {}, 0};
            const fs::path replacement = source / file;
            // A link leading nowhere is shipped all the same, and unreadable.
            if (fs::exists(fs::symlink_status(replacement, ec))) {
                if (!CheckShipped(replacement.string(), RecordWidth(file), p.Bytes, &error)) return fail(error);
                p.Source = replacement.string();
            }
            if (fs::is_directory(fs::symlink_status(install / file, ec)))
                return fail("cannot replace " + (install / file).string() + ": a folder stands in its place");
            plan.push_back(std::move(p));
        }
        std::vector<std::string> finished;
        if (!FinishInterruptedUpdate(installRoot, finished, &error)) return fail(error);
        for (const TReplaced& r : replaced)
            if (r.Checked && !CopyReplacing((source / r.Name).string(), (install / r.Name).string(), &error))
                return fail(error);
        for (const std::string& folder : DataFolders())
            CreateFoldersDurably((install / folder).string());
        return ReplaceStoreFiles(installRoot, plan, message);
    } catch (const TSimulatedKill&) {
        return fail("killed");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace Updater
