#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"

// Our small key store in place of the user's registry branch: one ini file in the
// user's configuration folder, a section per key ("Software\HOOFLINE") and a string
// per value, readable by the user only. It never holds secrets; those go to the
// secret store.
class TKeyStore
{
public:
    // path: the file; empty keeps the values in memory only (tests, and programs that
    // must not touch the user's folder).
    explicit TKeyStore(std::string path = std::string());

    // $XDG_CONFIG_HOME/Hoofline/keys.ini, or ~/.config/Hoofline/keys.ini.
    static std::string DefaultPath();

    const std::string& Path() const { return FPath; }
    // Reads the file again (a missing file is an empty store). False with a message
    // when it exists but cannot be read; the store is then empty.
    bool Reload(std::string* error = nullptr);

    bool KeyExists(const std::string& key) const;
    // False when the key or the value is missing.
    bool ReadString(const std::string& key, const std::string& name, std::string& value) const;
    // Creates the key when missing and saves the file. Values with line breaks are
    // refused, as are names with "=" or line breaks. False with a message on failure;
    // the file then keeps its old content.
    bool WriteString(const std::string& key, const std::string& name, const std::string& value,
                     std::string* error = nullptr);
    bool WriteStrings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values,
                      std::string* error = nullptr);

private:
    // The account names and numbers are the user's alone: the folder is made 0700 and
    // the file 0600, also when they were found more open.
    bool SecureLocation(std::string* error = nullptr) const;

    std::string FPath;
    TIniFile FIni;
};
