#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"

// What a long operation shows in the shared progress dialog. The window layer binds
// the members to frmProgress; an empty member does nothing, so tests need no screen.
struct TKijunTimeProgress
{
    std::function<void(const std::string& message, bool showBar, bool showCancel, bool showCounters)> show;
    std::function<void(int total)> setMaxCount;
    std::function<void(int count)> setCount;
    std::function<void(int step)> stepCount;
    std::function<void()> close;

    void Show(const std::string& message, bool bar, bool cancel, bool counters) const
    {
        if (show) show(message, bar, cancel, counters);
    }
    void SetMaxCount(int total) const
    {
        if (setMaxCount) setMaxCount(total);
    }
    void SetCount(int count) const
    {
        if (setCount) setCount(count);
    }
    void StepCount(int step) const
    {
        if (stepCount) stepCount(step);
    }
    void Close() const
    {
        if (close) close();
    }
};

// One open year file: the year it was opened for and its handle.
struct _KijunTimeInfo
{
    std::string Year;
    std::FILE* Handle = nullptr;
};

// The standard times: one 19-byte record per race ("0" downloaded or "1" typed by
// the user, the 12-digit race key, the 4-digit time, CR LF) in year files under
// "Data/KijunTime", sorted by race key. The read layer holds one of these and hands
// its members out under its own name. Year files stay open until CloseKijunTime, so
// the file indexes and positions handed out stay valid meanwhile.
class TKijunTimeStore
{
public:
    static constexpr int StoreRecordLength = 19;
    static constexpr int TempRecordLength = 18;

    TKijunTimeStore();
    ~TKijunTimeStore();
    TKijunTimeStore(const TKijunTimeStore&) = delete;
    TKijunTimeStore& operator=(const TKijunTimeStore&) = delete;

    // The yield hook runs before every probe and every downloaded record.
    void SetRunHooks(TRunHooks hooks) { FHooks = std::move(hooks); }

    // 0, or -999 (index -1) when the year is not four digits or the file cannot be
    // opened; a year already open gives its index again.
    int OpenKijunTime(const std::string& year, int& fileIndex);
    int OpenTempKijunTime(const std::string& year, int& fileIndex);
    int CloseKijunTime();
    int CloseTempKijunTime();

    // 2 with the time and the record's position when the race has a standard time;
    // otherwise 1 with the position a record for it would take (0 when the year file
    // cannot be opened).
    int FindKijunTime(std::string_view raceKey, std::string& time, int& position, int& fileIndex);

    // Mode 2 overwrites the record at the position; any other mode inserts the line
    // there. The line must be one whole record. 0, or -999 (logged) for a file index,
    // line or position that does not fit.
    int WriteKijunTime(const std::string& line, int fileIndex, int position, int mode);

    // Merges every downloaded year file of "Temp/KijunTime" into the store: a time
    // typed by the user stays, a downloaded one is replaced, a new race is added. The
    // downloaded files are deleted afterwards, also when an error ends the merge
    // (the error then reaches the caller).
    void UpdateKijunTime(const TKijunTimeProgress& progress = {});

    // The time index of one runner: 100 minus the difference to the race's standard
    // time ("%3d"), or the abnormality mark, or "  0".
    void FormatTimeIndex(std::string_view raceKey, std::string_view raceTime, int surfaceKind, int ijoCode,
                         std::string& out);

    const std::vector<_KijunTimeInfo>& KijunTimeFiles() const { return FKijunTimeFiles; }
    const std::vector<_KijunTimeInfo>& TempKijunTimeFiles() const { return FTempKijunTimeFiles; }

private:
    int OpenYear(std::vector<_KijunTimeInfo>& list, bool temp, const std::string& year, int& fileIndex);
    int CloseList(std::vector<_KijunTimeInfo>& list);
    void MergeYear(const std::string& fileName, const std::string& year);

    std::vector<_KijunTimeInfo> FKijunTimeFiles;
    std::vector<_KijunTimeInfo> FTempKijunTimeFiles;
    TRunHooks FHooks;
};

// Time in tenths of a second from its m ss f digits; a text that is not a number is 0.
int KijunTimeToTenths(std::string_view time);
