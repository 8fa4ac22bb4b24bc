#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QCryptographicHash>
#include <QFile>

#include "foundation/ClassConfig.h"
#include "foundation/ClassConfigKeys.h"

// What the program has stored, taken at one moment so that a later moment can be compared
// with it: the content of every file below a folder, and the settings the program holds in
// memory until it writes them at its end.

// Every regular file below a folder by its path within it, known by its content's hash.
class TFolderContent
{
public:
    // The folder as it is now; files whose size and time are those of the earlier look
    // keep that look's hash, so looking again after little changed stays cheap.
    static TFolderContent Of(const std::string& folder, const TFolderContent* earlier = nullptr)
    {
        namespace fs = std::filesystem;
        TFolderContent content;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            TFile file;
            file.Size = it->file_size(ec);
            file.Time = it->last_write_time(ec).time_since_epoch().count();
            const std::string path = fs::relative(it->path(), folder, ec).generic_string();
            if (earlier) {
                auto known = earlier->FFiles.find(path);
                if (known != earlier->FFiles.end() && known->second.Size == file.Size &&
                    known->second.Time == file.Time) {
                    content.FFiles[path] = known->second;
                    continue;
                }
            }
            QFile bytes(QString::fromStdString(it->path().string()));
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (bytes.open(QIODevice::ReadOnly)) hash.addData(&bytes);
            file.Hash = hash.result().toStdString();
            if (path.ends_with(".ini") && bytes.seek(0)) file.Text = bytes.readAll().toStdString();
            content.FFiles[path] = file;
        }
        return content;
    }

    // A file added, removed or changed in content (a file written again with the same
    // bytes is no change); of a changed settings file (".ini"), the keys whose lines
    // differ, "section/key".
    struct TChange
    {
        std::string Path;
        std::string What;
        std::vector<std::string> Keys;
    };

    // What became of the folder since this look.
    std::vector<TChange> ChangesTo(const TFolderContent& later) const
    {
        std::vector<TChange> changes;
        for (const auto& [path, file] : later.FFiles) {
            auto before = FFiles.find(path);
            if (before == FFiles.end())
                changes.push_back({path, "added", {}});
            else if (before->second.Hash != file.Hash)
                changes.push_back({path, "changed", KeysChanged(before->second.Text, file.Text)});
        }
        for (const auto& [path, file] : FFiles)
            if (!later.FFiles.count(path)) changes.push_back({path, "removed", {}});
        return changes;
    }

private:
    struct TFile
    {
        std::uintmax_t Size = 0;
        std::int64_t Time = 0;
        std::string Hash;
        std::string Text; // of a settings file
    };

    // The "section/key" of each line of a settings file by its value.
    static std::map<std::string, std::string> IniLines(const std::string& text)
    {
        std::map<std::string, std::string> lines;
        std::istringstream in(text);
        std::string line, section;
        while (std::getline(in, line)) {
            if (line.ends_with('\r')) line.pop_back();
            if (line.starts_with('[') && line.ends_with(']'))
                section = line.substr(1, line.size() - 2);
            else if (const std::size_t eq = line.find('='); eq != std::string::npos)
                lines[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
        }
        return lines;
    }
    static std::vector<std::string> KeysChanged(const std::string& before, const std::string& after)
    {
        std::vector<std::string> keys;
        const auto was = IniLines(before), now = IniLines(after);
        for (const auto& [key, value] : now)
            if (auto old = was.find(key); old == was.end() || old->second != value) keys.push_back(key);
        for (const auto& [key, value] : was)
            if (!now.count(key)) keys.push_back(key);
        return keys;
    }

    std::map<std::string, TFile> FFiles;
};

// Every key of the settings as the program holds it, by "section/key", as text.
class TSettingValues : private TConfigKeyVisitor
{
public:
    static TSettingValues Of(TConfig& config)
    {
        TSettingValues values;
        VisitConfigKeys(config, values, TConfigKeyDefaults{});
        return values;
    }

    // The keys whose value differs in the later look, by "section/key": "before -> after".
    std::map<std::string, std::string> ChangesTo(const TSettingValues& later) const
    {
        std::map<std::string, std::string> changes;
        for (const auto& [key, value] : later.FValues) {
            auto before = FValues.find(key);
            const std::string was = before == FValues.end() ? "(none)" : before->second;
            if (was != value) changes[key] = was + " -> " + value;
        }
        return changes;
    }

private:
    void Keep(std::string_view key, std::string value)
    {
        FValues[FSection + "/" + std::string(key)] = std::move(value);
    }
    void Section(std::string_view name) override { FSection = name; }
    void Bool(std::string_view key, bool& field, bool) override { Keep(key, field ? "1" : "0"); }
    void Int(std::string_view key, int32_t& field, int32_t) override { Keep(key, std::to_string(field)); }
    void Int64(std::string_view key, int64_t& field, int64_t) override { Keep(key, std::to_string(field)); }
    void UInt16(std::string_view key, uint16_t& field, uint16_t) override { Keep(key, std::to_string(field)); }
    void UInt8(std::string_view key, uint8_t& field, uint8_t) override { Keep(key, std::to_string(field)); }
    void Float(std::string_view key, double& field, double) override { Keep(key, std::to_string(field)); }
    void Date(std::string_view key, double& field, double) override { Keep(key, std::to_string(field)); }
    void Text(std::string_view key, std::string& field, const std::string&) override { Keep(key, field); }
    void SjisText(std::string_view key, std::string& field, const std::string&) override { Keep(key, field); }
    void WriteOnlyInt(std::string_view key, int32_t value) override { Keep(key, std::to_string(value)); }

    std::string FSection;
    std::map<std::string, std::string> FValues;
};
