/*
 * Switches the process to a German locale and back. The constructor saves the current locale,
 * tries the installed one, and otherwise compiles its own and tries again. Success is judged by
 * how 1.5 prints, not by return codes.
 */
#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const char* const LocaleName = "de_DE.UTF-8";

bool CommaIsTheDecimalPoint()
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    return std::string(buf) == "1,5";
}

// Compiles the locale into a folder of our own and points the C library at it.
bool CompileLocale()
{
    const std::string folder = std::filesystem::temp_directory_path().string() + "/hoof-locales-" +
                               std::to_string(::getuid());
    const std::string target = folder + "/" + LocaleName;
    std::error_code ec;
    if (!std::filesystem::exists(target + "/LC_NUMERIC", ec)) {
        std::filesystem::create_directories(folder, ec);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // A nonzero exit is accepted if the numeric data exists, since localedef can report
        // warnings that way.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target + "/LC_NUMERIC", ec)) return false;
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    return true;
}

} // namespace

TScopedDecimalCommaLocale::TScopedDecimalCommaLocale()
{
    // Copied at once, because a later setlocale call may overwrite the returned string.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) FPrevious = current;
    if (!std::setlocale(LC_ALL, LocaleName) && CompileLocale()) std::setlocale(LC_ALL, LocaleName);
    FActive = CommaIsTheDecimalPoint();
}

TScopedDecimalCommaLocale::~TScopedDecimalCommaLocale()
{
    std::setlocale(LC_ALL, FPrevious.empty() ? "C" : FPrevious.c_str());
}
