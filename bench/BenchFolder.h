#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/UnitGeneral.h"

// The program folder of one benchmark, the previous one back when it ends: a later
// benchmark must find the store it set up, not this one's.
class TProgramFolderScope
{
public:
    explicit TProgramFolderScope(const std::string& path) : FPrevious(GetProgramFolder()) { SetProgramFolder(path); }
    ~TProgramFolderScope() { SetProgramFolder(FPrevious); }
    TProgramFolderScope(const TProgramFolderScope&) = delete;
    TProgramFolderScope& operator=(const TProgramFolderScope&) = delete;

private:
    std::string FPrevious;
};

// Writes a file of a benchmark's store, making its folder.
inline void WriteBenchFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
