/*
 * Merges market sale records into the offspring records of the same horses, held in one file per
 * year. Add and LoadRefuge fill a list; Merge walks it, opens the year file named by the first
 * four digits of the horse number and patches the sale into the record through FYear, a chunk at a
 * time. Sales whose row is not found, or that a stop or an exception leaves undone, go to the
 * refuge file, from which LoadRefuge can list them again. FPending marks a list that Merge has not
 * dealt with yet, which CloseRefuge then saves.
 */
#include "import/ClassSankuGassan.h"

#include <algorithm>
#include <cstring>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/RunHooks.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"

namespace {

constexpr const char* MergeProcess = "ClassSankuGassan - Merge";
constexpr TRecordField HSKettoNum{11, 10};

void ShowStatus(const TSortView& view, const std::string& text)
{
    if (view.Status) view.Status(1, text);
}

} // namespace

TSankuGassan::TSankuGassan() : FRefuge(GetProgramFolder() + "/Temp/SaleRefuge.dat") {}

TSankuGassan::~TSankuGassan() = default;

void TSankuGassan::Clear()
{
    FList.clear();
    FPending = false;
}

// Line ends are stripped and one CR LF put back, so entries can be joined into refuge lines as
// they are. A record longer than MarketLength is accepted, but Merge copies only its first
// MarketLength bytes.
void TSankuGassan::Add(std::string_view hs)
{
    while (!hs.empty() && (hs.back() == '\n' || hs.back() == '\r'))
        hs.remove_suffix(1);
    if (hs.size() < SankuLayout::MarketLength) {
        if (ErrorLog)
            ErrorLog->WriteError(-900, "ClassSankuGassan - Add", "market record shorter than 198 bytes",
                                 SjisToUtf8(hs));
        return;
    }
    std::string rec(hs);
    rec += "\r\n";
    FList.push_back(std::move(rec));
    FPending = true;
}

// Needs the year file open. FYearRows runs parallel to FList from first on and stops at a change
// of year or after ChunkRows entries: 300 sales of one year load at 0, 128 and 256.
void TSankuGassan::LoadYear(TReadStructure& rs, std::size_t first)
{
    FYearFirst = first;
    FYearRows.clear();
    FReliedOn = false;
    const std::string_view year = HSKettoNum.Of(FList[first]).substr(0, 4);
    const std::size_t end = std::min(FList.size(), first + TOffspringRows::ChunkRows);
    // A negative row is kept in the list, because dropping it would shift the rows of the sales
    // after it.
    for (std::size_t i = first; i < end && HSKettoNum.Of(FList[i]).substr(0, 4) == year; ++i)
        FYearRows.push_back(rs.FindSK(HSKettoNum.Of(FList[i])));
    FYear.Load(rs, FYearRows);
}

// Must run before the year file is closed and before the next LoadYear, whose Load drops unwritten
// changes. FUnwritten is cleared only after the write returned, so that the handler in Merge still
// knows the sales if it throws.
void TSankuGassan::FlushYear(TReadStructure& rs)
{
    if (FUnwritten.empty()) return;
    FYear.Flush(rs);
    FUnwritten.clear();
}

void TSankuGassan::OpenRefuge()
{
    FRefuge.Open();
}

// Writes the one entry at pos, or with all everything from pos to the end. A pos equal to the
// list's size selects no entry.
void TSankuGassan::SaveRefuge(std::size_t pos, bool all)
{
    const std::size_t end = all ? FList.size() : std::min(pos + 1, FList.size());
    std::string bytes;
    for (std::size_t i = pos; i < end; ++i)
        bytes += FList[i];
    if (!FRefuge.IsOpen()) FRefuge.Open();
    FRefuge.Write(bytes);
}

bool TSankuGassan::IsSaleLine(std::string_view line)
{
    if (line.size() != SankuLayout::MarketLength || RecHeader::RecordSpec.Of(line) != "HS") return false;
    // The number fields: the date made, the horse and the market's code always hold
    // digits; the parents, the birth year, the dates of the sale, the age and the price
    // digits or blanks.
    for (const TRecordField f : {RecHeader::MakeDate, HSKettoNum, RecHS::MarketCode})
        if (!f.IsDigits(line)) return false;
    for (const TRecordField f : {TRecordField{21, 10}, TRecordField{31, 10}, TRecordField{41, 4}, TRecordField{171, 8},
                                 TRecordField{179, 8}, TRecordField{187, 1}, TRecordField{188, 10}}) {
        // A field must be wholly digits or wholly blank: "2019" and four blanks pass, "20" with
        // two blanks fails.
        const std::string_view v = f.Of(line);
        if (!f.IsDigits(line) && v.find_first_not_of(' ') != std::string_view::npos) return false;
    }
    return IsCleanSjis(line);
}

std::vector<std::string> TSankuGassan::LoadRefuge()
{
    std::vector<std::string> notices;
    std::string notice;
    std::size_t dropped = 0;
    for (const std::string& line : FRefuge.ReadLines(&notice)) {
        if (!IsSaleLine(line)) {
            ++dropped;
            if (ErrorLog)
                ErrorLog->WriteErrorQuiet(-900, "ClassSankuGassan - LoadRefuge", "damaged line dropped",
                                          SjisToUtf8(line));
            continue;
        }
        // Add also sets FPending, so a reloaded sale is saved again by CloseRefuge if no Merge
        // follows.
        Add(line);
    }
    if (!notice.empty()) notices.push_back(notice);
    if (dropped) notices.push_back(DroppedRefugeLines(FRefuge.Path(), dropped, "market sale record"));
    return notices;
}

// Puts the whole list in place of the refuge's content. FPending stays set, since the sales still
// wait for Merge.
void TSankuGassan::SaveRefugeNow()
{
    if (!FPending || FList.empty()) return;
    std::string bytes;
    for (const std::string& rec : FList)
        bytes += rec;
    FRefuge.Replace(bytes);
}

void TSankuGassan::CloseRefugeFile()
{
    FRefuge.Discard();
}

void TSankuGassan::CloseRefuge()
{
    if (FPending && !FList.empty()) SaveRefuge(0, true);
    FPending = false;
    FRefuge.Close(true);
}

void TSankuGassan::Merge(TReadStructure& rs, const TRunHooks& hooks, const TSortView& view)
{
    if (FList.empty()) {
        FPending = false;
        return;
    }
    if (hooks.IsCancelled()) {
        SaveRefuge(0, true);
        FPending = false;
        return;
    }
    hooks.Log("");
    hooks.Log("> 産駒市場合算処理開始");
    ShowStatus(view, "産駒市場合算処理中");
    if (view.TotalCount) view.TotalCount(Count());

    std::string year;
    // Declared outside the try so that the handler knows how far the walk came.
    std::size_t i = 0;
    FUnwritten.clear();
    try {
        for (; i < FList.size(); ++i) {
            hooks.Yield();
            if (hooks.IsCancelled()) {
                // Sales already patched in memory are written first; the refuge then takes only
                // those from i on.
                FlushYear(rs);
                SaveRefuge(i, true);
                break;
            }
            if ((i + 1) % 1000 == 0 && view.ReadingCount) view.ReadingCount(static_cast<int>(i + 1));
            const std::string& entry = FList[i];
            const std::string_view ketto = HSKettoNum.Of(entry);
            const std::string_view y = ketto.substr(0, 4);
            if (y != year) {
                FlushYear(rs);
                rs.CloseSK();
                year = y;
                if (rs.OpenSK(y) != 0) {
                    year.clear(); // the next record of this year tries again
                    continue;
                }
                LoadYear(rs, i);
            } else if (i - FYearFirst >= FYearRows.size()) {
                FlushYear(rs);
                LoadYear(rs, i);
            }
            const std::int64_t row = FYearRows[i - FYearFirst];
            // The index has no row for this horse, so the sale waits in the refuge while the walk
            // goes on.
            if (row < 0) {
                SaveRefuge(i, false);
                continue;
            }
            // An index out of step with its year file must not send the sale into
            // another horse's record or past the end of the file.
            char* stored = FYear.Record(row);
            if (!stored) {
                if (ErrorLog)
                    ErrorLog->WriteError(-900, MergeProcess, "offspring row beyond the end of its year file",
                                         SjisToUtf8(ketto) + " " + std::to_string(row));
                SaveRefuge(i, false);
                continue;
            }
            if (std::memcmp(stored, ketto.data(), ketto.size()) != 0) {
                hooks.Log("> 産駒と市場の血統登録番号が異なります");
                hooks.Log("> 産駒 =" + SjisToUtf8(ketto));
                hooks.Log("> 市場 =" + SjisToUtf8(std::string_view(stored, ketto.size())));
                hooks.Log("> 市場データを合算しません");
                continue;
            }
            // A sale delivered again finds its bytes in place: the year file stays untouched.
            if (std::memcmp(stored + SankuLayout::MarketOffset, entry.data(), SankuLayout::MarketLength) == 0) {
                // Perhaps written by a killed run and never synced: the commit syncs it.
                if (!FReliedOn) rs.NoteSKReliedOn();
                // Reset by LoadYear, so the note is made at most once per loaded chunk.
                FReliedOn = true;
                continue;
            }
            // Written back with the nearby rows when the chunk is done; a later sale of
            // the same horse compares with this one, as it would with the file.
            std::memcpy(stored + SankuLayout::MarketOffset, entry.data(), SankuLayout::MarketLength);
            FYear.Change(row, SankuLayout::MarketOffset, SankuLayout::MarketLength);
            // Noted only after the patch; until FlushYear succeeds the sale exists in the buffer
            // alone.
            FUnwritten.push_back(i);
        }
        FlushYear(rs);
    } catch (...) {
        // The handler saves the unfinished sales itself, so CloseRefuge must not write the whole
        // list as well.
        FPending = false;
        // Sales not yet written back stay unfinished too.
        for (std::size_t n : FUnwritten)
            SaveRefuge(n, false);
        FUnwritten.clear();
        // Entry i is not yet in FUnwritten, so nothing is saved twice here. If the flush at i =
        // 128 throws, the patched sales below 128 are saved one by one and the rest from 128 on
        // together.
        SaveRefuge(i, true);
        FYear.Release();
        hooks.Log("> 産駒市場合算処理終了");
        rs.CloseSK();
        throw;
    }
    FYear.Release();
    // Holds after a stop too, as the rest of the list is already in the refuge. The list itself
    // stays filled until Clear.
    FPending = false;
    hooks.Log("> 産駒市場合算処理終了");
    rs.CloseSK();
}
