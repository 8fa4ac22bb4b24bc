#include "import/ClassSankuKetto.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/RunHooks.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"

namespace {

constexpr std::string_view NoBreedingNum = "0000000000";
// Ancestors the service is known not to deliver; their absence does not keep a horse.
constexpr std::string_view KnownMissing[] = {"1240023396", "1240023994"};
// Horses born earlier are not retried when an ancestor is missing.
constexpr long long RetryFromYear = 1986;
constexpr const char* WriteProcess = "TSankuKetto.WriteKetto";

void CopyField(char* to, std::string_view rec, const TRecordField& f)
{
    std::string_view v = f.Of(rec);
    std::memcpy(to, v.data(), v.size());
    if (v.size() < f.Width) std::memset(to + v.size(), ' ', f.Width - v.size());
}

} // namespace

TSankuKetto::TSankuKetto() : FRefuge(GetProgramFolder() + "/Temp/KettoRefuge.dat") {}

TSankuKetto::~TSankuKetto() = default;

void TSankuKetto::Clear()
{
    FList.clear();
    FSorted = true;
    FPending = false;
}

void TSankuKetto::AddKetto(std::string_view ketto)
{
    // A set-up feed delivers its offspring records in any order: inserting each in place
    // would move the list at every record.
    FPending = true;
    if (FSorted && !FList.empty() && ketto <= FList.back()) {
        if (ketto == FList.back()) return;
        FSorted = false;
    }
    FList.emplace_back(ketto);
}

void TSankuKetto::SortList() const
{
    if (FSorted) return;
    std::sort(FList.begin(), FList.end());
    FList.erase(std::unique(FList.begin(), FList.end()), FList.end());
    FSorted = true;
}

void TSankuKetto::LoadKettoRefuge()
{
    for (const std::string& line : FRefuge.ReadLines()) {
        const std::string_view ketto = std::string_view(line).substr(0, 10);
        if (!HasDigitPrefix(ketto, 10)) {
            if (ErrorLog) ErrorLog->WriteLog("TSankuKetto.LoadKettoRefuge: damaged line dropped: " + SjisToUtf8(line));
            continue;
        }
        AddKetto(ketto);
    }
}

void TSankuKetto::OpenKettoRefuge()
{
    FRefuge.Open();
}

void TSankuKetto::SaveKettoRefuge(std::size_t pos, bool all)
{
    SortList();
    const std::size_t end = all ? FList.size() : std::min(pos + 1, FList.size());
    std::string bytes;
    for (std::size_t i = pos; i < end; ++i) {
        bytes += FList[i];
        bytes += "\r\n";
    }
    if (!FRefuge.IsOpen()) FRefuge.Open();
    FRefuge.Write(bytes);
}

void TSankuKetto::SaveKettoRefugeNow()
{
    if (!FPending || FList.empty()) return;
    SortList();
    std::string bytes;
    bytes.reserve(FList.size() * 12);
    for (const std::string& ketto : FList) {
        bytes += ketto;
        bytes += "\r\n";
    }
    FRefuge.Replace(bytes);
}

void TSankuKetto::CloseKettoRefugeFile()
{
    FRefuge.Close(false);
}

void TSankuKetto::CloseKettoRefuge()
{
    if (FPending && !FList.empty()) SaveKettoRefuge(0, true);
    FPending = false;
    FRefuge.Close(true);
}

void TSankuKetto::KeepEntry(std::size_t n)
{
    SaveKettoRefuge(n, false);
}

void TSankuKetto::WriteKetto(TReadStructure& rs, const TRunHooks& hooks, const TSortView& view)
{
    SortList();
    if (FList.empty()) {
        FPending = false;
        return;
    }
    // HN does not change during the write-back, so every ancestor is read once per run.
    FAncestors.clear();
    if (hooks.IsCancelled() || rs.OpenHN() != 0) {
        SaveKettoRefuge(0, true);
        FPending = false;
        return;
    }
    hooks.Log("");
    hooks.Log("> ５代血統書き込み中");
    if (view.Status) view.Status(1, "５代血統書き込み中");
    if (view.TotalCount) view.TotalCount(static_cast<int>(FList.size()));

    std::string year;
    std::size_t n = 0;
    try {
        for (; n < FList.size(); ++n) {
            hooks.Yield();
            if (hooks.IsCancelled()) {
                SaveKettoRefuge(n, true);
                break;
            }
            if ((n + 1) % 1000 == 0 && view.ReadingCount) view.ReadingCount(static_cast<int>(n + 1));
            const std::string& entry = FList[n];
            const std::string_view y = std::string_view(entry).substr(0, 4);
            if (y != year) {
                rs.CloseSK();
                year = y;
                if (rs.OpenSK(y) != 0) {
                    year.clear(); // the next number of this year tries again
                    continue;
                }
            }
            const std::int64_t row = rs.FindSK(entry);
            if (row < 0) {
                hooks.Log("> 産駒構造体取得失敗 " + SjisToUtf8(entry));
                KeepEntry(n);
                continue;
            }
            // The block goes only into the record of its own horse: an index out of step
            // with its year file keeps the number for a later run instead.
            if (rs.ReadSK(row, FRecord) != 0 || RecSanku::OwnKettoNum.Of(FRecord) != entry) {
                if (ErrorLog)
                    ErrorLog->WriteError(-900, WriteProcess, "offspring row missing or of another horse",
                                         SjisToUtf8(entry) + " " + std::to_string(row));
                KeepEntry(n);
                continue;
            }
            const std::int64_t blockPos = row * static_cast<std::int64_t>(SankuRecordLength) +
                                          static_cast<std::int64_t>(SankuLayout::KettoBlockOffset);
            const int m = MakeKetto(rs, hooks, RecSankuField::FatherNum.Of(FRecord),
                                    RecSankuField::MotherNum.Of(FRecord), blockPos);
            // A stopped horse is unfinished whatever its age; a missing ancestor keeps only
            // horses young enough for the service to deliver it later.
            if (m == -901 || (m != 0 && TRecordField{0, 4}.AsInt(entry) >= RetryFromYear)) KeepEntry(n);
        }
    } catch (...) {
        FPending = false;
        SaveKettoRefuge(n, true);
        rs.CloseHN();
        rs.CloseSK();
        throw;
    }
    FPending = false;
    rs.CloseHN();
    rs.CloseSK();
}

const TSankuKetto::TAncestor& TSankuKetto::FindAncestor(TReadStructure& rs, const std::string& num)
{
    auto [it, added] = FAncestors.try_emplace(num);
    TAncestor& a = it->second;
    if (!added) return a;
    const std::int64_t row = rs.FindHN(num);
    if (row < 0) {
        a.State = TAncestor::NotInIndex;
        return a;
    }
    if (rs.ReadHN(row, FHNRecord) != 0) {
        a.State = TAncestor::Unreadable;
        return a;
    }
    using namespace SankuLayout;
    CopyField(a.Slot + SlotBreedingNum.Offset, FHNRecord, RecHN::BreedingNum);
    CopyField(a.Slot + SlotName.Offset, FHNRecord, RecHNSlot::Name);
    CopyField(a.Slot + SlotNameEng.Offset, FHNRecord, RecHNSlot::NameEng);
    CopyField(a.Slot + SlotBirthYear.Offset, FHNRecord, RecHNSlot::BirthYear);
    CopyField(a.Slot + SlotKeiroCD.Offset, FHNRecord, RecHNSlot::KeiroCD);
    CopyField(a.Slot + SlotSanchiName.Offset, FHNRecord, RecHNSlot::SanchiName);
    a.Slot[LongSlotFlag] = RecHNSlot::YunyuKubun.AsInt(FHNRecord, -1) == 3 ? '1' : '0';
    CopyField(a.Father, FHNRecord, RecHNSlot::FatherNum);
    CopyField(a.Mother, FHNRecord, RecHNSlot::MotherNum);
    a.State = TAncestor::Found;
    return a;
}

void TSankuKetto::SetKettoSlot(int i, const TAncestor& a)
{
    std::memcpy(FBlock.data() + SankuLayout::SlotOffset(i), a.Slot, SankuLayout::LongSlotLength);
    FNums[2 * i + 2].assign(a.Father, sizeof a.Father);
    FNums[2 * i + 3].assign(a.Mother, sizeof a.Mother);
}

void TSankuKetto::SetKettoSlotShort(int i, const TAncestor& a)
{
    char* slot = FBlock.data() + SankuLayout::SlotOffset(i);
    std::memcpy(slot, a.Slot, SankuLayout::ShortSlotFlag); // breeding number and name
    slot[SankuLayout::ShortSlotFlag] = a.Slot[SankuLayout::LongSlotFlag];
    if (i < SankuLayout::ParentedSlotCount) {
        FNums[2 * i + 2].assign(a.Father, sizeof a.Father);
        FNums[2 * i + 3].assign(a.Mother, sizeof a.Mother);
    }
}

int TSankuKetto::MakeKetto(TReadStructure& rs, const TRunHooks& hooks, std::string_view sire, std::string_view dam,
                           std::int64_t blockPos)
{
    try {
        FBlock.fill('\0');
        for (std::string& num : FNums)
            num.clear();
        FNums[0] = sire;
        FNums[1] = dam;
        int result = 0;
        for (int i = 0; i < SankuLayout::SlotCount; ++i) {
            hooks.Yield();
            if (hooks.IsCancelled()) return -901;
            const std::string& num = FNums[i];
            if (num.empty() || num == NoBreedingNum) continue;
            const TAncestor& a = FindAncestor(rs, num);
            if (a.State == TAncestor::NotInIndex) {
                if (std::find(std::begin(KnownMissing), std::end(KnownMissing), num) == std::end(KnownMissing))
                    result = -902;
                continue;
            }
            if (a.State == TAncestor::Unreadable) continue;
            if (i < SankuLayout::LongSlotCount)
                SetKettoSlot(i, a);
            else
                SetKettoSlotShort(i, a);
        }
        rs.fsSKWrite.WriteAt(blockPos, FBlock.data(), FBlock.size());
        return result;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TSankuKetto.MakeKetto", e.what(), std::to_string(blockPos));
        return -999;
    }
}
