#pragma once

#include <string>
#include <vector>

class TReadStructure;

// One racing day of the racing-day choice; texts are UTF-8.
struct TKaisaibiRow
{
    std::string Date;    // "yyyymmdd"
    std::string Courses; // the day's racecourse names, joined by "/"
    std::string Races;   // short names of the day's races graded "A", "B" or "C", joined by "/"
};

inline constexpr int KaisaibiMaxDays = 365;

// The racing days of the race store, newest first, read from the end of RA.IDX
// backwards with one RA record per race: within a day the courses and races come in
// descending order. Mode 0 lists every race but those of data kubun "B" and "9";
// mode 1 only confirmed results (data kubun "7"). A day is listed only when one of
// its races is; the list ends with the maxDays-th day, so the work is bounded by days,
// not by the store. An entry whose race record cannot be read is skipped. Gives 0, or
// the code of opening RA (the list then stays empty). RA is closed again.
int ReadKaisaibiList(TReadStructure& rs, int mode, std::vector<TKaisaibiRow>& rows, int maxDays = KaisaibiMaxDays);
