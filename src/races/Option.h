#pragma once

#include <string>
#include <vector>

// The program's command-line switches: "--hv" (any letter case, anywhere among the
// arguments) shows the entry table's hidden export button.
class TOption
{
public:
    TOption() = delete;

    static void Reset() { ExportSwitch = false; }
    // Reads the running program's arguments (QCoreApplication::arguments).
    static void ReadCommandLine();
    // The same over given arguments; the first (the program) is not examined.
    static void ReadArguments(const std::vector<std::string>& arguments);

    static bool ExportSwitch;
};

// The export of the four highest HV values: the rows (1-based) of the values, highest
// first, equal values in row order; at most four, "%.2d" joined by "," and CR LF.
// Empty when there is no row.
std::string MakeHVExportText(const std::vector<int>& values);
// Writes the text to "HV/" + date + course + "%.2d" race + ".txt" below the program
// folder (temporary file and rename). False with the error text; the course must be two
// ASCII digits and the date eight.
bool WriteHVExport(const std::string& date8, const std::string& courseCode, int raceNo, const std::string& text,
                   std::string& error);
