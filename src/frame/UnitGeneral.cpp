/*
 * Finds the folder under which the program keeps its files: one set through SetProgramFolder wins,
 * otherwise the executable's own folder, looked up once and kept.
 */
#include "frame/UnitGeneral.h"

#include <filesystem>
#include <system_error>

namespace {

std::string& ProgramFolderOverride()
{
    static std::string folder;
    return folder;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

} // namespace

std::string GetProgramFolder()
{
    const std::string& overridden = ProgramFolderOverride();
    if (!overridden.empty())
        return overridden;
    static const std::string folder = ExecutableFolder();
    return folder;
}

void SetProgramFolder(const std::string& folder)
{
    std::string f = folder;
    // The size test leaves the root "/" standing, while "/a//" becomes "/a".
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    ProgramFolderOverride() = f;
}
