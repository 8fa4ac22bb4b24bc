#include "updater/UnitUpdater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "platform/KeyStore.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassKijunTime.h"
#include "store/MappedView.h"
#include "store/StoreAgreement.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "store/StoreLock.h"
#include "store/UnitRecordTeigi.h"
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

// A shipped file opened once, never through a link: what is copied are the bytes of
// this one file, whatever its name leads to meanwhile. The staged copies are mapped for
// the shipment's check, so a large data file costs no memory of its own.
struct TShippedFile
{
    std::string Path;
    int Fd = -1;
    struct stat Opened
    {
    };
    bool Blank = false; // the blank line the update itself writes
    TMappedView View;

    TShippedFile() = default;
    TShippedFile(const TShippedFile&) = delete;
    TShippedFile& operator=(const TShippedFile&) = delete;
    ~TShippedFile()
    {
        View.Unmap();
        if (Fd >= 0) ::close(Fd);
    }
    std::int64_t Size() const { return Opened.st_size; }
    std::string_view Bytes() const
    {
        return View.IsMapped() ? std::string_view(View.Data(), View.Size()) : std::string_view();
    }
};

// Opens a shipped file as the update takes it: a plain file, opened without following a
// link or waiting on a FIFO, and for a store file whole records of its width or the
// blank line.
std::shared_ptr<TShippedFile> OpenShipped(const std::string& path, std::size_t width, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return nullptr;
    };
    auto file = std::make_shared<TShippedFile>();
    file->Path = path;
    file->Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file->Fd < 0)
        return fail(errno == ELOOP ? "cannot read " + path + ": a link" : ErrnoText("cannot read " + path, errno));
    if (::fstat(file->Fd, &file->Opened) != 0) return fail(ErrnoText("cannot read " + path, errno));
    if (!S_ISREG(file->Opened.st_mode)) return fail("cannot read " + path + ": not a file");
    ::fcntl(file->Fd, F_SETFL, ::fcntl(file->Fd, F_GETFL) & ~O_NONBLOCK);
    char head[3] = {};
    file->Blank = file->Size() == 3 && ::pread(file->Fd, head, 3, 0) == 3 && std::memcmp(head, BlankLine, 3) == 0;
    if (width && file->Size() % static_cast<std::int64_t>(width) != 0 && !file->Blank)
        return fail(path + " holds " + std::to_string(file->Size()) + " bytes, not whole records of " +
                    std::to_string(width) + " bytes");
    return file;
}

// Copies the shipped file into the open temporary from what was opened, a piece at a
// time: exactly the bytes it held when opened, or the copy fails.
void CopyInto(const TShippedFile& source, int out, const std::string& temp)
{
    std::vector<char> buffer(std::size_t(1) << 20);
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::pread(source.Fd, buffer.data(), buffer.size(), copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + source.Path);
        if (n == 0) break;
        WritePiecesAt(out, {std::string_view(buffer.data(), static_cast<std::size_t>(n))}, copied, temp);
        copied += n;
    }
    if (copied != source.Size())
        throw std::runtime_error(source.Path + " changed while it was copied (" + std::to_string(copied) +
                                 " bytes read where " + std::to_string(source.Size()) + " were checked)");
}

// The staged copy, written through out, mapped for reading: the bytes the check judges
// are those that will be put in place.
std::shared_ptr<TShippedFile> MapStaged(int out, const std::string& temp)
{
    std::string error;
    auto staged = OpenShipped(temp, 0, &error);
    struct stat written
    {
    };
    if (!staged || ::fstat(out, &written) != 0 || written.st_ino != staged->Opened.st_ino ||
        written.st_dev != staged->Opened.st_dev)
        throw std::runtime_error(error.empty() ? temp + " changed while it was written" : error);
    if (staged->Size() > 0 && !staged->View.Map(staged->Fd))
        throw std::system_error(errno, std::generic_category(), "cannot read " + temp);
    ::close(staged->Fd);
    staged->Fd = -1;
    return staged;
}

bool IsYearFileName(const std::string& name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
           name.compare(4, 4, ".DAT") == 0;
}

// The indexes the reset list holds, whose committed entry counts it makes unknown.
constexpr const char* ResetCountKinds[] = {"UM", "UM2", "NU", "NU2", "HN", "SK"};

std::string CountsPath(const std::string& install)
{
    return install + "/Data/IndexCounts.lst";
}

std::string JournalPath(const std::string& install)
{
    return install + "/Data/Commit.jnl";
}

// The counts file without the lines of the kinds reset: the counts there describe the
// old files, and a count taken for committed would cut records of the new ones. The
// update is a commit of the store: the generation rises.
std::string WithoutResetCounts(const std::string& text)
{
    std::string kept = std::string(TCommitJournal::GenerationKey) + " " +
                       std::to_string(TCommitJournal::GenerationOf(text) + 1) + "\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        start = end;
        const std::string_view kind = line.substr(0, line.find(' '));
        if (kind != TCommitJournal::GenerationKey &&
            std::find_if(std::begin(ResetCountKinds), std::end(ResetCountKinds),
                         [&](const char* k) { return kind == k; }) == std::end(ResetCountKinds))
            kept.append(line);
    }
    return kept;
}

// A store file of the update: where its new bytes come from.
struct TPlanned
{
    std::string File; // below the install folder
    // The shipped replacement, opened; null: the blank line.
    std::shared_ptr<TShippedFile> Source;
    std::int64_t Bytes = 0;
    // Its copy beside the target, once written.
    std::shared_ptr<TShippedFile> Staged;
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
        // A new file of our own, made as every rewrite of the store makes its temporary:
        // whatever stands at the name is never written through.
        const std::string temp = target + ".tmp";
        const int fd = CreateTemporary(temp);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temp);
        Files.push_back({target, temp, fd});
        return fd;
    }
};

// The bytes a store file of the plan will hold: those of its replacement as opened, or
// nothing for the blank line (read by the store as an empty file).
bool PlannedBytes(const std::vector<TPlanned>& plan, const std::string& file, std::string_view& bytes, std::string*)
{
    bytes = {};
    const auto it = std::find_if(plan.begin(), plan.end(), [&](const TPlanned& p) { return p.File == file; });
    if (it == plan.end() || !it->Staged || it->Staged->Blank) return true;
    bytes = it->Staged->Bytes();
    return true;
}

// Every index and counter shipped agrees with its data as the update leaves them, by the
// store's own check (each entry names a row of its data holding a record of its key, in
// key order, a main index naming every record once; each counter its year file's
// records), judged on the copies beside their targets; else the update stops before
// anything is put in place, and the copies go. An index not shipped is reset, and its
// kind loses its count: the store's check rebuilds it.
bool CheckShippedIndexes(const std::vector<TPlanned>& plan, std::string* error)
{
    const fs::path program(GetProgramFolder());
    auto fileOf = [&](const std::string& path) { return fs::path(path).lexically_relative(program).generic_string(); };
    auto planned = [&](const std::string& file) {
        return std::any_of(plan.begin(), plan.end(), [&](const TPlanned& p) { return p.File == file; });
    };
    bool failed = false;
    auto bytesOf = [&](const std::string& file) -> std::optional<std::string_view> {
        if (!planned(file)) return std::nullopt;
        std::string_view bytes;
        if (!PlannedBytes(plan, file, bytes, error)) failed = true;
        return bytes;
    };
    auto disagrees = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (const TIndexShape& k : IndexShapes()) {
        const std::string index = fileOf(k.IndexPath());
        if (!planned(index)) continue;
        const std::optional<std::string_view> idx = bytesOf(index);
        if (failed) return false;
        if (idx->empty()) continue; // reset: rebuilt from the data
        std::int64_t records = 0;
        for (const TPlanned& p : plan)
            if (k.Folder ? p.File.rfind("Data/" + std::string(k.Folder) + "/", 0) == 0 &&
                               IsYearFileName(fs::path(p.File).filename().string())
                         : p.File == fileOf(k.DataPath({})))
                records += p.Bytes / static_cast<std::int64_t>(k.RecordWidth);
        const TDataBytes data = [&](std::string_view tag) { return bytesOf(fileOf(k.DataPath(tag))); };
        const std::string why = IndexDisagreement(k, *idx, data, records);
        if (failed) return false;
        if (!why.empty()) return disagrees("the shipment's index does not agree with its data: " + why);
    }
    const std::string counterFile = fileOf(GetSKMaxRowIdxPath());
    if (!planned(counterFile)) return true;
    const std::optional<std::string_view> text = bytesOf(counterFile);
    if (failed) return false;
    if (text->empty()) return true; // reset: the store's check counts the files anew
    std::map<std::string, std::int64_t, std::less<>> files;
    for (const TPlanned& p : plan) {
        const std::string name = fs::path(p.File).filename().string();
        // Nothing shipped or the blank line: no whole record.
        if (p.File.rfind("Data/SK1/", 0) == 0 && IsYearFileName(name))
            files[name.substr(0, 4)] = p.Bytes / static_cast<std::int64_t>(StoreWidth::SK);
    }
    const std::string why = CounterDisagreement(
        *text, 4, files, true, [&](std::string_view year) -> std::string { return fileOf(GetSKDatPath(year)); });
    return why.empty() ||
           disagrees("the shipment's row counters do not agree with its data: " + counterFile + " " + why);
}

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

// The store files' new bytes written beside their targets: each shipped file copied
// from what was opened, each one not shipped the blank line.
void StageStoreFiles(const std::string& install, std::vector<TPlanned>& plan, TStaging& staging)
{
    for (TPlanned& p : plan) {
        const std::string target = install + "/" + p.File;
        const int fd = staging.Create(target);
        const std::string& temp = staging.Files.back().Temp;
        if (p.Source) {
            CopyInto(*p.Source, fd, temp);
            p.Staged = MapStaged(fd, temp);
            p.Source.reset();
        } else {
            WritePiecesAt(fd, {BlankLine}, 0, temp);
        }
        Step("write", target);
    }
}

// The staged store files put in place as one commit of the store's journal, so that a
// cut anywhere leaves the old files or, once the journal is rolled forward, the new ones.
TUpdateResult CommitStoreFiles(const std::string& install, TStaging& staging, std::string* message)
{
    // The counts file is the store's own side file, read as the store reads it: something
    // else in its place is set aside and the update goes on without it.
    const std::string counts = CountsPath(install);
    std::string text;
    const TSideFile side = ReadSideFile(counts, text);
    if (side.State == TSideFile::NotRead) throw std::runtime_error(side.Notice);
    if (side.State == TSideFile::SetAside && message) *message = side.Notice;
    if (side.State != TSideFile::Read) text.clear();
    // Renamed last, as in every commit of the store: it names the state the update leaves.
    {
        const int fd = staging.Create(counts);
        WritePiecesAt(fd, {WithoutResetCounts(text)}, 0, staging.Files.back().Temp);
        Step("write", counts);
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
    const std::string journal = JournalPath(install);
    std::vector<TReplaceGroup::TRename> renames;
    for (const TStaging::TFile& f : staging.Files)
        renames.push_back({f.Target, f.Temp});
    try {
        TCommitJournal::Write(journal, renames, {}, TCommitJournal::TWriter::Update);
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
    // The renames are the store's: its roll-forward judges the files again and puts in
    // place only those it judged, and a step that fails leaves the journal for the next
    // start or store open.
    struct TRenameFaults
    {
        TRenameFaults()
        {
            if (!FaultHook()) return;
            TCommitJournal::SetBeforeRenameForTesting([](const std::string& file) {
                const TUpdateFault fault = FaultAt("rename", file);
                if (fault == TUpdateFault::Kill) throw TSimulatedKill{};
                if (fault == TUpdateFault::Fail)
                    throw std::system_error(EIO, std::generic_category(), "cannot replace " + file);
            });
        }
        ~TRenameFaults()
        {
            if (FaultHook()) TCommitJournal::SetBeforeRenameForTesting({});
        }
    } faults;
    try {
        TCommitJournal::RollForward(journal);
    } catch (const TJournalRejected& e) {
        // Something changed the files after they were checked: nothing was put in place.
        throw std::runtime_error(e.what());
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

namespace {

// The program or library copied over its target as every rewrite is made: a temporary
// beside it with the shipped file's access rights (the executable bit), synced, renamed
// over the target, the folder synced.
bool CopyShipped(const TShippedFile& source, const std::string& target, std::string* error)
{
    try {
        TReplaceGroup group;
        group.Add(target, target + ".tmp", [&](int fd, const std::string& temp) {
            if (::fchmod(fd, source.Opened.st_mode & 0777) != 0)
                throw std::system_error(errno, std::generic_category(), "cannot write " + temp);
            CopyInto(source, fd, temp);
        });
        group.Commit();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace

bool CopyReplacing(const std::string& source, const std::string& target, std::string* error)
{
    const auto shipped = OpenShipped(source, 0, error);
    return shipped && CopyShipped(*shipped, target, error);
}

std::string StoreFoldersRefusal(const std::string& installFolder)
{
    const std::string install = WithoutTrailingSeparator(installFolder);
    // Judged as the store's roll-forward opens them: below the store's folder (which may
    // lie on another disk) nothing may lead elsewhere.
    std::vector<std::string> folders, files;
    for (const std::string& folder : DataFolders())
        folders.push_back(folder.substr(5)); // below "Data/"
    for (const std::string& file : ResetFiles(install))
        files.push_back(file.substr(5));
    files.emplace_back("IndexCounts.lst");
    const std::string why = TCommitJournal::PlacesRefusal(JournalPath(install), folders, files);
    if (why.empty()) return {};
    return "the store's files cannot be replaced safely: " + why +
           " (the update writes only into the installation's own folders and files)";
}

void SetUpdateFaultForTesting(std::function<TUpdateFault(const std::string& step, const std::string& target)> hook)
{
    FaultHook() = std::move(hook);
}

namespace {

// The installation's store lock, taken for as long as the update works there. Empty when
// it was taken; else why not.
std::string LockStore(TStoreLock& lock, const std::string& install, bool& inUse)
{
    const TLockFile::TResult taken = lock.TryAcquire();
    inUse = taken == TLockFile::TResult::HeldByOther;
    if (taken == TLockFile::TResult::Acquired) return {};
    if (inUse) return TStoreLock::LockPathFor(install) + " is held: the main program or an import has the store";
    return "cannot lock the store: " + lock.Problem();
}

bool FinishLocked(const std::string& install, std::vector<std::string>& done, std::string* error)
{
    try {
        // Nothing is done in a folder a link leads to, the roll-forward's own included.
        if (const std::string why = StoreFoldersRefusal(install); !why.empty()) throw std::runtime_error(why);
        // A replacement that reached its journal is finished before anything else.
        for (const std::string& line : TCommitJournal::RollForward(JournalPath(install)))
            done.push_back(line);
        // What no journal names any more never came into force: it goes the store's way
        // (anything but a plain file set aside, never removed). The temporaries of the
        // program copies are the updater's own, beside the store's.
        for (const std::string& line : TCommitJournal::ClearLeftovers(JournalPath(install)))
            done.push_back(line);
        for (const char* file : {ProgramFileName, LibraryFileName})
            if (const std::string line = ClearLeftoverTemporary(install + "/" + file + ".tmp"); !line.empty())
                done.push_back(line);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace

bool FinishInterruptedUpdate(const std::string& installFolder, std::vector<std::string>& done, std::string* error)
{
    const std::string install = WithoutTrailingSeparator(installFolder);
    TStoreLock lock(install);
    bool inUse = false;
    if (const std::string why = LockStore(lock, install, inUse); !why.empty()) {
        if (error) *error = why;
        return false;
    }
    return FinishLocked(install, done, error);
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
        // Nobody opens the store while the update works on it, nor starts writing it.
        TStoreLock lock(installRoot);
        bool inUse = false;
        if (const std::string why = LockStore(lock, installRoot, inUse); !why.empty()) {
            if (message) *message = why;
            return inUse ? TUpdateResult::InUse : TUpdateResult::Failed;
        }
        if (const std::string why = StoreFoldersRefusal(installRoot); !why.empty()) return fail(why);
        struct TReplaced
        {
            bool Checked;
            const char* Name;
            TUpdateResult Missing;
            std::shared_ptr<TShippedFile> Shipped;
        };
        TReplaced replaced[] = {{program, ProgramFileName, TUpdateResult::ProgramMissing, nullptr},
                                {library, LibraryFileName, TUpdateResult::LibraryMissing, nullptr}};
        // Everything the update takes is opened and looked at before the installation is
        // touched, and copied from what was opened.
        for (TReplaced& r : replaced) {
            if (!r.Checked) continue;
            if (!fs::is_regular_file(install / r.Name, ec)) return r.Missing;
            r.Shipped = OpenShipped((source / r.Name).string(), 0, &error);
            if (!r.Shipped) return fail(error);
        }
        std::vector<TPlanned> plan;
        for (const std::string& file : ResetFiles(installRoot)) {
            TPlanned p{file, nullptr, 0, nullptr};
            const fs::path replacement = source / file;
            // A link is shipped all the same, and refused.
            if (fs::exists(fs::symlink_status(replacement, ec))) {
                p.Source = OpenShipped(replacement.string(), RecordWidth(file), &error);
                if (!p.Source) return fail(error);
                p.Bytes = p.Source->Size();
            }
            if (fs::is_directory(fs::symlink_status(install / file, ec)))
                return fail("cannot replace " + (install / file).string() + ": a folder stands in its place");
            plan.push_back(std::move(p));
        }
        std::vector<std::string> finished;
        if (!FinishLocked(installRoot, finished, &error)) return fail(error);
        for (const std::string& folder : DataFolders())
            CreateFoldersDurably((install / folder).string());
        // The indexes and counters are checked on the copies made beside their targets,
        // so what is checked is what is put in place; a shipment that fails leaves
        // nothing behind (the copies go with the staging).
        TStaging staging;
        try {
            StageStoreFiles(installRoot, plan, staging);
            if (!CheckShippedIndexes(plan, &error)) return fail(error);
            for (TPlanned& p : plan)
                p.Staged.reset(); // checked: the mappings go
            for (const TReplaced& r : replaced)
                if (r.Checked && !CopyShipped(*r.Shipped, (install / r.Name).string(), &error)) return fail(error);
            return CommitStoreFiles(installRoot, staging, message);
        } catch (const TSimulatedKill&) {
            staging.Kept = true;
            throw;
        }
    } catch (const TSimulatedKill&) {
        return fail("killed");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace Updater
