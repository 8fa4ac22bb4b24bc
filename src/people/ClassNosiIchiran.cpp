/*
 * Joins a heat file (NR) with a runner file (NS) to build the ability-test list. FillNosiIchiran
 * walks the heats, drops those outside the year and month, looks up where the heat's runners start
 * and reads on until the heat key changes. SetNosiCells decodes each pair of fixed-width records
 * into display text, and the caller's callback receives the row. ReadNosiYears makes a separate
 * pass over the heats alone. Both passes yield once per heat and close the files through
 * TNosiFiles.
 */
#include "people/ClassNosiIchiran.h"

#include <cstdio>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "people/UnitBlockCursor.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace
{
namespace FieldNR {
constexpr TRecordField Date{11, 8};
constexpr TRecordField Year{11, 4};
constexpr TRecordField Month{15, 2};
constexpr TRecordField HeatKey{11, 12}; // date, course, heat number
constexpr TRecordField JyoCD{19, 2};
constexpr TRecordField Heat{21, 2};
constexpr TRecordField Kyori{24, 4};
constexpr TRecordField TrackCD{32, 2};
} // namespace FieldNR

namespace FieldNS {
constexpr TRecordField Year{11, 4};
// Same offset and width as the heat file's key, so the two compare directly. Umaban and KettoNum
// follow without a gap (11 + 12 = 23, 23 + 2 = 25) and complete the search key built in
// FillNosiIchiran.
constexpr TRecordField HeatKey{11, 12};
constexpr TRecordField Umaban{23, 2};
constexpr TRecordField KettoNum{25, 10};
constexpr TRecordField Name{35, 36};
constexpr TRecordField Sex{71, 1};
constexpr TRecordField WeightKind{72, 1};
constexpr TRecordField Age{75, 2};
constexpr TRecordField Trainer{82, 8};
constexpr TRecordField Jockey{103, 8};
constexpr TRecordField Weight{119, 3};
constexpr TRecordField Order{127, 2};
constexpr TRecordField Time{131, 4};
constexpr TRecordField Result{145, 1};
constexpr TRecordField Reason{146, 1};
} // namespace FieldNS

std::string Printf(const char* format, int value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// "%Nd" of a positive value, "-" otherwise.
std::string PositiveOrDash(const char* format, int value)
{
    return value > 0 ? Printf(format, value) : "-";
}

// Closes the two files however the list ends.
struct TNosiFiles
{
    TReadStructure& Rs;
    ~TNosiFiles()
    {
        Rs.CloseNR();
        Rs.CloseNS();
    }
};
} // namespace

std::vector<std::string> ReadNosiYears(TReadStructure& rs, const TRunHooks& hooks)
{
    std::vector<std::string> years;
    if (rs.OpenNR() != 0) return years;
    TNosiFiles close{rs};
    TBlockCursor heats(rs.fsNR, StoreWidth::NR, 0);
    while (const char* rec = heats.Next()) {
        hooks.Yield();
        const std::string_view year = FieldNR::Year.Of(std::string_view(rec, StoreWidth::NR));
        // Only the last entry is compared, which is enough while a year's heats lie together:
        // 2024, 2024, 2023 gives two entries. A year returning later in the file would be listed
        // again.
        if (years.empty() || years.back() != year) years.emplace_back(year);
    }
    return years;
}

void SetNosiCells(std::vector<std::string>& row, std::string_view nr, std::string_view ns)
{
    using namespace NosiIchiranCol;
    row.resize(Count);
    row[Date] = FormatDateDotYoubi(FieldNR::Date.Of(nr));
    CourseCodeToName(FieldNR::JyoCD.Of(nr), row[Course]);
    row[Heat] = Printf("%2d", StrToIntDef(FieldNR::Heat.Of(nr), 0));
    TrackCodeToText(StrToIntDef(FieldNR::TrackCD.Of(nr), 0), row[Track]);
    row[Distance] = Printf("%4d", StrToIntDef(FieldNR::Kyori.Of(nr), 0));
    row[Umaban] = Printf("%2d", StrToIntDef(FieldNS::Umaban.Of(ns), 0));
    row[Name] = SjisToUtf8(TrimSjis(FieldNS::Name.Of(ns)));
    SexToChar(StrToIntDef(FieldNS::Sex.Of(ns), 0), row[SexAge]);
    row[SexAge] += Printf("%2d", StrToIntDef(FieldNS::Age.Of(ns), 0));
    row[Weight] = PositiveOrDash("%3d", ParseNumberByKind(FieldNS::WeightKind.Of(ns), FieldNS::Weight.Of(ns), 0));
    row[Jockey] = SjisToUtf8(FieldNS::Jockey.Of(ns));
    row[Trainer] = SjisToUtf8(FieldNS::Trainer.Of(ns));
    row[Order] = PositiveOrDash("%2d", StrToIntDef(FieldNS::Order.Of(ns), 0));
    row[Time] = FormatRaceTime(StrToIntDef(FieldNS::Time.Of(ns), 0));
    NosiResultToText(StrToIntDef(FieldNS::Result.Of(ns), 0), row[Result]);
    // A reason is shown for a failed horse only, whatever the code of the others.
    if (row[Result] == "不合格")
        NosiReasonToText(StrToIntDef(FieldNS::Reason.Of(ns), 0), row[Reason]);
    else
        row[Reason].clear();
    row[KettoNum].assign(FieldNS::KettoNum.Of(ns));
    row[BirthYear] = SubtractIntText(FieldNS::Age.Of(ns), FieldNS::Year.Of(ns));
}

int FillNosiIchiran(TReadStructure& rs, std::string_view year, std::string_view month, const TRunHooks& hooks,
                    const std::function<void(const std::vector<std::string>&)>& addRow)
{
    const int r1 = rs.OpenNR();
    const int r2 = rs.OpenNS();
    // Set up before the results are checked, so that when one file opens and the other fails, the
    // opened one is still closed.
    TNosiFiles close{rs};
    if (r1 != 0) return r1;
    if (r2 != 0) return r2;
    const int monthNumber = StrToIntDef(month, 0);
    std::vector<std::string> row(NosiIchiranCol::Count);
    TBlockCursor heats(rs.fsNR, StoreWidth::NR, 0);
    while (const char* heatRec = heats.Next()) {
        hooks.Yield();
        const std::string_view nr(heatRec, StoreWidth::NR);
        if (!year.empty() && FieldNR::Year.Of(nr) != year) continue;
        // The month is compared as a number, so "7" and "07" both match a stored "07"; the year
        // has to match as text.
        if (!month.empty() && StrToIntDef(FieldNR::Month.Of(nr), 0) != monthNumber) continue;
        const std::string_view heatKey = FieldNR::HeatKey.Of(nr);
        // The zeros fill the Umaban (2) and KettoNum (10) places, the lowest values those digits
        // can take, so reading can begin at the heat's first runner. A negative result skips the
        // heat.
        const std::int64_t first = rs.LocateNS(std::string(heatKey) + "00" + "0000000000");
        if (first < 0) continue;
        TBlockCursor runners(rs.fsNS, StoreWidth::NS, first, 32);
        while (const char* runnerRec = runners.Next()) {
            const std::string_view ns(runnerRec, StoreWidth::NS);
            if (FieldNS::HeatKey.Of(ns) != heatKey) break;
            SetNosiCells(row, nr, ns);
            // The same vector is refilled for the next runner, so a callback that wants to keep
            // the row has to copy it.
            addRow(row);
        }
    }
    return 0;
}
