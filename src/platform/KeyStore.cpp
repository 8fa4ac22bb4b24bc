#include "platform/KeyStore.h"

#include <cstdlib>

TKeyStore::TKeyStore(std::string path) : FPath(std::move(path))
{
    Reload();
}

std::string TKeyStore::DefaultPath()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.config";
    } else {
        base = ".config";
    }
    return base + "/Hoofline/keys.ini";
}

bool TKeyStore::Reload(std::string* error)
{
    if (FPath.empty()) return true;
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
    if (!FPath.empty() && !next.SaveToFile(FPath, error)) return false;
    FIni = std::move(next);
    return true;
}
