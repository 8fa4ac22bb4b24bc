/*
 * Gives the sort tests byte-exact file access and run hooks that record the log and can ask for a
 * stop.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/RunHooks.h"

namespace sorttest {

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell
// missing from empty.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string Join(std::initializer_list<std::string> records)
{
    std::string s;
    for (const auto& r : records)
        s += r;
    return s;
}

// The file's inode: a rewritten file (temporary file renamed over it) gets a new one.
inline unsigned long long Inode(const std::string& path)
{
    struct stat st
    {
    };
    // Zero means stat failed, for instance because the file is missing.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Hooks whose log lines a test reads and whose stop it presses.
struct TTestHooks
{
    std::vector<std::string> lines;
    bool cancel = false;
    std::function<void()> onYield;
    TRunHooks hooks;

    // The hooks capture this, so a copied TTestHooks would still log into and take its stop from
    // the original; keep it in place while its hooks are in use.
    TTestHooks()
    {
        hooks.log = [this](const std::string& l) { lines.push_back(l); };
        hooks.cancelled = [this] { return cancel; };
        hooks.yield = [this] {
            if (onYield) onYield();
        };
    }
    bool Logged(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace sorttest
