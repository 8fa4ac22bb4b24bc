#include "updater/UnitUpdater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/KeyStore.h"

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
    static const std::vector<std::string> folders = {"Data/BR1", "Data/BT1", "Data/HN1", "Data/SK1",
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

// The new bytes of a target written and synced beside it, not yet in its place.
struct TStaged
{
    std::string Temp, Target;
};

bool Stage(const std::string& target, std::string_view bytes, int mode, std::vector<TStaged>& staged,
           std::string* error)
{
    static unsigned counter = 0;
    const std::string temp = target + ".tmp-update" + std::to_string(::getpid()) + "." + std::to_string(++counter);
    // Written under its temporary name; the rename comes when the whole kind is staged.
    if (!WriteFileAtomically(temp, bytes, error, mode)) return false;
    staged.push_back({temp, target});
    return true;
}

void Discard(const std::vector<TStaged>& staged)
{
    for (const TStaged& s : staged)
        ::unlink(s.Temp.c_str());
}

bool Commit(const std::vector<TStaged>& staged, std::string* error)
{
    for (const TStaged& s : staged) {
        if (::rename(s.Temp.c_str(), s.Target.c_str()) != 0) {
            if (error) *error = "cannot replace " + s.Target + ": " + std::strerror(errno);
            return false;
        }
    }
    std::vector<std::string> folders;
    for (const TStaged& s : staged) {
        const std::string dir = fs::path(s.Target).parent_path().string();
        if (std::find(folders.begin(), folders.end(), dir) != folders.end()) continue;
        folders.push_back(dir);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            if (error) *error = "cannot sync " + dir;
            return false;
        }
    }
    return true;
}

bool IsYearFileName(const std::string& name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
           name.compare(4, 4, ".DAT") == 0;
}

} // namespace

std::vector<std::vector<std::string>> ResetKinds(const std::string& installFolder)
{
    const std::vector<std::string>& list = ResetList();
    auto kindOf = [](const std::string& file) {
        const std::string folder = fs::path(file).parent_path().string();
        // Each standard-time year stands alone; the files of a folder are one kind.
        return folder == "Data/KijunTime" ? file : folder;
    };
    std::vector<std::vector<std::string>> kinds;
    std::vector<std::string> keys;
    for (const std::string& file : list) {
        const std::string key = kindOf(file);
        if (keys.empty() || keys.back() != key) {
            keys.push_back(key);
            kinds.emplace_back();
        }
        kinds.back().push_back(file);
    }
    // The offspring index covers every year file: years the store holds beyond the
    // list's go with them, or the reset index would leave their records unnamed.
    std::vector<std::string> extra;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(installFolder) / "Data/SK1", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string file = "Data/SK1/" + name;
        if (IsYearFileName(name) && std::find(list.begin(), list.end(), file) == list.end()) extra.push_back(file);
    }
    std::sort(extra.begin(), extra.end());
    for (std::vector<std::string>& kind : kinds) {
        if (kind.empty() || kindOf(kind.front()) != "Data/SK1") continue;
        const auto years = std::find_if(kind.begin(), kind.end(),
                                        [](const std::string& f) { return !IsYearFileName(fs::path(f).filename()); });
        kind.insert(years, extra.begin(), extra.end());
    }
    return kinds;
}

bool CopyReplacing(const std::string& source, const std::string& target, std::string* error)
{
    std::string bytes;
    int mode = -1;
    return ReadSource(source, bytes, mode, error) && WriteFileAtomically(target, bytes, error, mode);
}

TUpdateResult RunUpdate(const std::string& sourceFolder, const std::string& installFolder, bool program,
                        bool library, std::string* message)
{
    const fs::path source(sourceFolder);
    const fs::path install(installFolder);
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
        for (const TReplaced& r : {TReplaced{program, ProgramFileName, TUpdateResult::ProgramMissing},
                                   TReplaced{library, LibraryFileName, TUpdateResult::LibraryMissing}}) {
            if (!r.Checked) continue;
            if (!fs::is_regular_file(install / r.Name, ec)) return r.Missing;
            if (!CopyReplacing((source / r.Name).string(), (install / r.Name).string(), &error)) return fail(error);
        }
        for (const std::string& folder : DataFolders()) {
            fs::create_directories(install / folder, ec);
            if (ec) return fail("cannot create " + (install / folder).string() + ": " + ec.message());
        }
        // A kind's data and index files change together: every new file of the kind is
        // staged first, so a copy that fails leaves the kind as it was.
        for (const std::vector<std::string>& kind : ResetKinds(installFolder)) {
            std::vector<TStaged> staged;
            for (const std::string& file : kind) {
                const fs::path replacement = source / file;
                std::string bytes = BlankLine;
                int mode = -1;
                // No replacement shipped: the blank line, as meant.
                const bool ok =
                    (!fs::exists(replacement, ec) || ReadSource(replacement.string(), bytes, mode, &error)) &&
                    Stage((install / file).string(), bytes, mode, staged, &error);
                if (!ok) {
                    Discard(staged);
                    return fail(error);
                }
            }
            if (!Commit(staged, &error)) {
                Discard(staged);
                return fail(error);
            }
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return TUpdateResult::Done;
}

} // namespace Updater
