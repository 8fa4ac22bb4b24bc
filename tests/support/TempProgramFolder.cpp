/*
 * Makes a uniquely named folder under the system's temporary directory and points the program
 * folder at it; the destructor clears that setting first, then deletes the tree, ignoring errors.
 */
#include "support/TempProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/UnitGeneral.h"

TTempProgramFolder::TTempProgramFolder()
{
    std::string templ = (std::filesystem::temp_directory_path() / "hoofline-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = templ;
    SetProgramFolder(FPath);
}

TTempProgramFolder::~TTempProgramFolder()
{
    SetProgramFolder(std::string());
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}
