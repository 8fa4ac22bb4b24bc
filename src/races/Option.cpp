/*
 * Keeps one process-wide switch, set by scanning the arguments, and makes and stores a short text
 * naming the rows with the highest values. MakeHVExportText ranks and formats without touching the
 * disk; WriteHVExport puts the text it is given into a file named after the race. Each reading of
 * the arguments starts from a reset, so only the latest one counts.
 */
#include "races/Option.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include <QCoreApplication>
#include <QStringList>

#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"

bool TOption::ExportSwitch = false;

void TOption::ReadCommandLine()
{
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments())
        args.push_back(a.toStdString());
    ReadArguments(args);
}

void TOption::ReadArguments(const std::vector<std::string>& arguments)
{
    Reset();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (AsciiLower(arguments[i]) == "--hv") ExportSwitch = true;
}

std::string MakeHVExportText(const std::vector<int>& values)
{
    if (values.empty()) return {};
    std::vector<std::size_t> rows(values.size());
    std::iota(rows.begin(), rows.end(), 0);
    // Highest first; equal values keep the lower row first.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    // For the values 3, 9, 9, 1, 5 the ranked rows are 1, 2, 4, 0, 3, so the text is "02,03,05,01"
    // and the row of the lowest value is left out.
    std::string text;
    for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2d", static_cast<int>(rows[i] + 1));
        text += (i ? "," : "") + std::string(buf);
    }
    return text + "\r\n";
}

bool WriteHVExport(const std::string& date8, const std::string& courseCode, int raceNo, const std::string& text,
                   std::string& error)
{
    auto digits = [](const std::string& s, std::size_t n) {
        return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Checked before the folder is made, so a bad key leaves nothing on disk. Fixed widths keep
    // the names of different races apart: course "05" and race 3 end the name in "0503.txt".
    if (!digits(date8, 8) || !digits(courseCode, 2) || raceNo < 0 || raceNo > 99) {
        error = "the race key is not digits";
        return false;
    }
    char race[8];
    std::snprintf(race, sizeof race, "%.2d", raceNo);
    const std::string folder = GetProgramFolder() + "/HV";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return WriteFileAtomically(folder + "/" + date8 + courseCode + race + ".txt", text, &error);
}
