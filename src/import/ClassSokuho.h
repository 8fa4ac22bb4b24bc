#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The realtime files of a racing day: the realtime records (WE, AV, JC, TC, CC, WH)
// that a record writer collects are kept as CP932 text lines, CR LF, in files below
// "Sokuho/<yyyymmdd>" of the program folder: "WE<course>.dat" per course and
// "<kind><course><race>.dat" per race. The central and the local writer share the
// day folder, and each write of a day replaces everything in it.
class TSokuho
{
public:
    // Shows a warning box with OK; the window layer installs it. Without a handler the
    // text goes to the error log as a line.
    using TMessageBoxHandler = std::function<void(const std::string& text)>;

    // process: the owning writer's unit ("ClassTablesJV"), for error blocks.
    explicit TSokuho(std::string process);

    // Empties the collected lines and creates the day folder when missing.
    void PrepareSokuho(std::string_view day);
    // Adds a realtime record without its last two bytes (CR LF). 0, or -999.
    int CollectSokuho(std::string_view record);
    // Empties the day folder and writes the collected lines, sorted, into their files.
    // 0; -902 when nothing was collected (the folder is left alone); -900 for a day
    // that is not eight digits; -999 on a failure, after a warning box.
    int WriteSokuho(std::string_view day);

    const std::vector<std::string>& Lines() const { return FLines; }
    // The pause after a write (1000 ms); tests set 0.
    void SetPauseMs(int ms) { FPauseMs = ms; }

    // "Sokuho/<day>" below the program folder; empty when the day is not eight digits.
    // While a replacement of the day is cut off between its renames, the old day kept
    // beside it ("<day>.old").
    static std::string DayFolder(std::string_view day);
    // Finishes a replacement of the day folder cut off between its renames: the old day
    // goes back in place when the new one never came, else it goes.
    static void FinishSwap(const std::string& folder);
    // The file name of a line; empty when its kind is unknown or its course or race
    // number is not two digits, so a line never names a file outside its folder.
    static std::string FileNameOf(std::string_view line);
    static void SetMessageBoxHandler(TMessageBoxHandler handler);

private:
    void ShowWarning(const std::exception& e) const;

    std::string FProcess;
    std::vector<std::string> FLines;
    int FPauseMs = 1000;
};
