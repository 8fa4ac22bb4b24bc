#include "updater/UnitUpdater.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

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

bool CopyReplacing(const std::string& source, const std::string& target, std::string* error)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + source;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read " + source;
        return false;
    }
    struct stat st
    {
    };
    const int mode = ::stat(source.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    return WriteFileAtomically(target, bytes, error, mode);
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
        for (const std::string& file : ResetList()) {
            const std::string target = (install / file).string();
            if (!WriteFileAtomically(target, BlankLine, &error)) return fail(error);
            const fs::path replacement = source / file;
            // No replacement shipped: the blank line stays, as meant.
            if (fs::exists(replacement, ec) && !CopyReplacing(replacement.string(), target, &error)) return fail(error);
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return TUpdateResult::Done;
}

} // namespace Updater
