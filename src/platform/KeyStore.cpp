/*
 * Keeps named strings in an ini file, a section per key, with a copy in memory that answers the
 * reads. Reload replaces that copy from the file. A write loads the file afresh into a second
 * TIniFile, changes and saves that one, and only then makes it the copy in memory. With an empty
 * path the disk steps are skipped.
 */
#include "platform/KeyStore.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

TKeyStore::TKeyStore(std::string path) : FPath(std::move(path))
{
    Reload();
}

std::string TKeyStore::DefaultPath()
{
    std::string base;
    // Only an absolute path counts. With XDG_CONFIG_HOME "conf" and HOME "/home/u" the result is
    // "/home/u/.config/Hoofline/keys.ini".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.config";
    } else {
        base = ".config";
    }
    return base + "/Hoofline/keys.ini";
}

bool TKeyStore::SecureLocation(std::string* error) const
{
    namespace fs = std::filesystem;
    const fs::path file(FPath);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        // The folder itself is made owner-only below; the user's folders above stay as they are.
        fs::create_directories(folder, ec);
        if (ec) {
            if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    if (::chmod(folder.c_str(), S_IRWXU) != 0) {
        if (error) *error = "cannot restrict " + folder.string();
        return false;
    }
    struct stat st
    {
    };
    // A missing file fails stat and passes. Mode 0644 & 077 gives 044, so the file is set to 0600;
    // 0600 gives 0 and is left alone.
    if (::stat(FPath.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(FPath.c_str(), S_IRUSR | S_IWUSR) != 0) {
        if (error) *error = "cannot restrict " + FPath;
        return false;
    }
    return true;
}

bool TKeyStore::Reload(std::string* error)
{
    if (FPath.empty()) return true;
    // A store left readable by others (an older program) is tightened when found.
    std::error_code ec;
    // Tested first because SecureLocation would otherwise create the folder on a mere read.
    if (std::filesystem::exists(FPath, ec)) SecureLocation();
    return FIni.LoadFromFile(FPath, error);
}

bool TKeyStore::KeyExists(const std::string& key) const
{
    return FIni.SectionExists(key);
}

bool TKeyStore::ReadString(const std::string& key, const std::string& name, std::string& value) const
{
    return FIni.ReadValue(key, name, value);
}

bool TKeyStore::WriteString(const std::string& key, const std::string& name, const std::string& value,
                            std::string* error)
{
    return WriteStrings(key, {{name, value}}, error);
}

bool TKeyStore::WriteStrings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values,
                             std::string* error)
{
    auto bad = [](const std::string& s, bool name) {
        // The length is passed because the set for names holds a NUL, which would end it after
        // three characters. "a=b" is refused as a name but accepted as a value.
        return s.find_first_of(name ? "=\r\n\0[]" : "\r\n", 0, name ? 6 : 2) != std::string::npos;
    };
    if (key.empty() || bad(key, true)) {
        if (error) *error = "invalid key name";
        return false;
    }
    for (const auto& [name, value] : values)
        if (name.empty() || bad(name, true) || bad(value, false)) {
            if (error) *error = "invalid value for " + key;
            return false;
        }
    // Other values may have changed on disk since the last read.
    TIniFile next;
    if (!FPath.empty()) {
        if (!next.LoadFromFile(FPath, error)) return false;
    } else {
        next = FIni;
    }
    for (const auto& [name, value] : values)
        next.WriteString(key, name, value);
    // SecureLocation goes first, as it makes the folder the save needs. On failure FIni is still
    // the old copy.
    if (!FPath.empty() && (!SecureLocation(error) || !next.SaveToFile(FPath, error, S_IRUSR | S_IWUSR)))
        return false;
    FIni = std::move(next);
    return true;
}
