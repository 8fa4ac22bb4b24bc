/*
 * Builds the list of racing days by walking the RA index from its last entry to its first and
 * reading each race record. Rows grow only at the end: a new date opens a row, and later races of
 * that date add to it. That relies on index order keeping a day's entries, and within them a
 * course's entries, next to each other.
 */
#include "races/ClassSelectKaisaibi.h"

#include <cstdint>
#include <string_view>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitRowNotes.h"

namespace
{

void Append(std::string& list, const std::string& item)
{
    if (!list.empty()) list += '/';
    list += item;
}

// The RA file stays open only for the scan, whatever ends it; a file that another
// reader had open stays open for it.
struct TRAOpen
{
    TReadStructure& Rs;
    bool WasOpen;
    ~TRAOpen()
    {
        if (!WasOpen) Rs.CloseRA();
    }
};

} // namespace

int ReadKaisaibiList(TReadStructure& rs, int mode, std::vector<TKaisaibiRow>& rows, int maxDays)
{
    rows.clear();
    // Noted before OpenRA, since afterwards the file is open either way and the guard could not
    // tell whose it is.
    const bool wasOpen = rs.fsRA.IsOpen();
    const int opened = rs.OpenRA();
    if (opened != 0) return opened;
    TRAOpen guard{rs, wasOpen};

    std::string ra, lastDate, lastCourse, text;
    for (std::int64_t n = rs.fsRAIdx.Count() - 1; n >= 0; --n) {
        const char* e = rs.fsRAIdx.Entry(n);
        if (!e) break; // an entry that cannot be read whole ends the scan
        const std::string_view entry(e, IdxLayout::RA.Width);
        if (!IdxRA::Row.IsDigits(entry)) continue;
        if (rs.ReadRA(IdxRA::Row.AsInt(entry), ra) != 0) {
            LogUnreadableRow("RA", entry.substr(0, 12), IdxRA::Row.AsInt(entry));
            continue;
        }

        const char kubun = RecRA::DataKubun.Of(ra).empty() ? ' ' : RecRA::DataKubun.Of(ra)[0];
        if (kubun == 'B' || kubun == '9') continue;
        if (mode == 1 && kubun != '7') continue;

        const std::string_view date = RecRA::Date.Of(ra);
        if (date != lastDate) {
            // Tested before the new day is added: with maxDays 2, the first race of a third date
            // ends the scan.
            if (static_cast<int>(rows.size()) >= maxDays) break;
            rows.push_back({std::string(date), {}, {}});
            lastDate = date;
            // Without this, a course that closes one day and opens the next would be missing from
            // the second.
            lastCourse.clear();
        }
        TKaisaibiRow& row = rows.back();
        const std::string_view course = RecRA::JyoCD.Of(ra);
        if (course != lastCourse) {
            CourseCodeToName(course, text);
            Append(row.Courses, text);
            lastCourse = course;
        }
        const std::string_view grade = RecRA::GradeCD.Of(ra);
        if (grade == "A" || grade == "B" || grade == "C")
            Append(row.Races, SjisToUtf8(TrimSjis(RecRA::Ryakusyo10.Of(ra))));
    }
    return 0;
}
