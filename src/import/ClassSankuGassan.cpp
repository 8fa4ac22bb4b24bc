#include "import/ClassSankuGassan.h"

#include <algorithm>
#include <array>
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

void TSankuGassan::OpenRefuge()
{
    FRefuge.Open();
}

void TSankuGassan::SaveRefuge(std::size_t pos, bool all)
{
    const std::size_t end = all ? FList.size() : std::min(pos + 1, FList.size());
    std::string bytes;
    for (std::size_t i = pos; i < end; ++i)
        bytes += FList[i];
    if (!FRefuge.IsOpen()) FRefuge.Open();
    FRefuge.Write(bytes);
}

void TSankuGassan::LoadRefuge()
{
    for (const std::string& line : FRefuge.ReadLines()) {
        if (line.size() < SankuLayout::MarketLength) {
            if (ErrorLog)
                ErrorLog->WriteLog("ClassSankuGassan - LoadRefuge: damaged line dropped: " + SjisToUtf8(line));
            continue;
        }
        Add(line);
    }
}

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
    FRefuge.Close(false);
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
    std::size_t i = 0;
    std::array<char, SankuRecordLength> stored;
    try {
        for (; i < FList.size(); ++i) {
            hooks.Yield();
            if (hooks.IsCancelled()) {
                SaveRefuge(i, true);
                break;
            }
            if ((i + 1) % 1000 == 0 && view.ReadingCount) view.ReadingCount(static_cast<int>(i + 1));
            const std::string& entry = FList[i];
            const std::string_view ketto = HSKettoNum.Of(entry);
            const std::string_view y = ketto.substr(0, 4);
            if (y != year) {
                rs.CloseSK();
                year = y;
                if (rs.OpenSK(y) != 0) {
                    year.clear(); // the next record of this year tries again
                    continue;
                }
            }
            const std::int64_t row = rs.FindSK(ketto);
            if (row < 0) {
                SaveRefuge(i, false);
                continue;
            }
            const std::int64_t at = row * static_cast<std::int64_t>(SankuRecordLength);
            // An index out of step with its year file must not send the sale into
            // another horse's record or past the end of the file.
            if (rs.fsSK.Size() < at + static_cast<std::int64_t>(SankuRecordLength) ||
                rs.fsSK.ReadAt(at, stored.data(), stored.size()) != stored.size()) {
                if (ErrorLog)
                    ErrorLog->WriteError(-900, MergeProcess, "offspring row beyond the end of its year file",
                                         SjisToUtf8(ketto) + " " + std::to_string(row));
                SaveRefuge(i, false);
                continue;
            }
            if (std::memcmp(stored.data(), ketto.data(), ketto.size()) != 0) {
                hooks.Log("> 産駒と市場の血統登録番号が異なります");
                hooks.Log("> 産駒 =" + SjisToUtf8(ketto));
                hooks.Log("> 市場 =" + SjisToUtf8(std::string_view(stored.data(), ketto.size())));
                hooks.Log("> 市場データを合算しません");
                continue;
            }
            // A sale delivered again finds its bytes in place: the year file stays untouched.
            if (std::memcmp(stored.data() + SankuLayout::MarketOffset, entry.data(), SankuLayout::MarketLength) == 0)
                continue;
            rs.WriteSK(at + static_cast<std::int64_t>(SankuLayout::MarketOffset), entry.data(),
                                 SankuLayout::MarketLength);
        }
    } catch (...) {
        FPending = false;
        SaveRefuge(i, true);
        hooks.Log("> 産駒市場合算処理終了");
        rs.CloseSK();
        throw;
    }
    FPending = false;
    hooks.Log("> 産駒市場合算処理終了");
    rs.CloseSK();
}
