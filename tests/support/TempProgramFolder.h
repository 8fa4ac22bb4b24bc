#pragma once

#include <string>

// A fresh temporary program folder for one test; the program folder points at it
// while the object lives, and it is removed afterwards.
class TTempProgramFolder
{
public:
    TTempProgramFolder();
    ~TTempProgramFolder();
    TTempProgramFolder(const TTempProgramFolder&) = delete;
    TTempProgramFolder& operator=(const TTempProgramFolder&) = delete;

    const std::string& Path() const { return FPath; }
    // Path below the folder, joined with "/".
    std::string operator/(const std::string& rel) const { return FPath + "/" + rel; }

private:
    std::string FPath;
};
