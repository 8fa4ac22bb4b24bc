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

TSankuKetto::TSankuKetto() : FRefuge(GetProgramFolder() + "/Temp/KettoRefuge.dat")
{
    FNoNumber.State = TAncestor::NoNumber;
}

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

std::vector<std::string> TSankuKetto::LoadKettoRefuge()
{
    std::vector<std::string> notices;
    std::string notice;
    std::size_t dropped = 0;
    for (const std::string& line : FRefuge.ReadLines(&notice)) {
        // The refuge holds pedigree numbers and nothing else, as the import writes them.
        if (line.size() != 10 || !HasDigitPrefix(line, 10)) {
            ++dropped;
            if (ErrorLog)
                ErrorLog->WriteErrorQuiet(-900, "TSankuKetto.LoadKettoRefuge", "damaged line dropped",
                                          SjisToUtf8(line));
            continue;
        }
        AddKetto(line);
    }
    if (!notice.empty()) notices.push_back(notice);
    if (dropped) notices.push_back(DroppedRefugeLines(FRefuge.Path(), dropped, "pedigree number"));
    return notices;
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
    FRefuge.Discard();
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
    // Tens of thousands of ancestors: one mapping instead of a read each.
    FHN.Map(rs.fsHN.Handle());
    hooks.Log("");
    hooks.Log("> ５代血統書き込み中");
    if (view.Status) view.Status(1, "５代血統書き込み中");
    if (view.TotalCount) view.TotalCount(static_cast<int>(FList.size()));

    std::string year;
    std::size_t n = 0;
    FUnwritten.clear();
    try {
        for (; n < FList.size(); ++n) {
            hooks.Yield();
            if (hooks.IsCancelled()) {
                FlushYear(rs);
                SaveKettoRefuge(n, true);
                break;
            }
            if ((n + 1) % 1000 == 0 && view.ReadingCount) view.ReadingCount(static_cast<int>(n + 1));
            const std::string& entry = FList[n];
            const std::string_view y = std::string_view(entry).substr(0, 4);
            if (y != year) {
                FlushYear(rs);
                rs.CloseSK();
                year = y;
                if (rs.OpenSK(y) != 0) {
                    year.clear(); // the next number of this year tries again
                    continue;
                }
                LoadYear(rs, n);
            } else if (n - FYearFirst >= FYearRows.size()) {
                FlushYear(rs);
                LoadYear(rs, n);
            }
            const std::int64_t row = FYearRows[n - FYearFirst];
            if (row < 0) {
                hooks.Log("> 産駒構造体取得失敗 " + SjisToUtf8(entry));
                KeepEntry(n);
                continue;
            }
            // The block goes only into the record of its own horse: an index out of step
            // with its year file keeps the number for a later run instead.
            char* record = FYear.Record(row);
            if (!record || RecSanku::OwnKettoNum.Of(std::string_view(record, SankuRecordLength)) != entry) {
                if (ErrorLog)
                    ErrorLog->WriteError(-900, WriteProcess, "offspring row missing or of another horse",
                                         SjisToUtf8(entry) + " " + std::to_string(row));
                KeepEntry(n);
                continue;
            }
            const std::string_view recordView(record, SankuRecordLength);
            const std::int64_t blockPos = row * static_cast<std::int64_t>(SankuRecordLength) +
                                          static_cast<std::int64_t>(SankuLayout::KettoBlockOffset);
            const int m =
                BuildKetto(rs, hooks, RecSanku::FatherNum.Of(recordView), RecSanku::MotherNum.Of(recordView), blockPos);
            // A block equal to the stored one is not written: a week delivered again
            // leaves its year files untouched.
            if (m != -901 && m != -999 &&
                std::memcmp(record + SankuLayout::KettoBlockOffset, FBlock.data(), FBlock.size()) != 0) {
                // Written back with the nearby rows when the chunk is done.
                std::memcpy(record + SankuLayout::KettoBlockOffset, FBlock.data(), FBlock.size());
                FYear.Change(row, SankuLayout::KettoBlockOffset, FBlock.size());
                FUnwritten.push_back(n);
            } else if (m != -901 && m != -999 && !FReliedOn) {
                // In place already, perhaps written by a killed run and never synced.
                rs.NoteSKReliedOn();
                FReliedOn = true;
            }
            // A stopped horse is unfinished whatever its age; a missing ancestor keeps only
            // horses young enough for the service to deliver it later.
            if (m == -901 || (m != 0 && TRecordField{0, 4}.AsInt(entry) >= RetryFromYear)) KeepEntry(n);
        }
        FlushYear(rs);
    } catch (...) {
        FPending = false;
        // Blocks not yet written back stay unfinished too.
        SaveKettoRefuge(FUnwritten.empty() ? n : std::min(n, FUnwritten.front()), true);
        FUnwritten.clear();
        FHN.Unmap();
        rs.CloseHN();
        rs.CloseSK();
        throw;
    }
    FPending = false;
    FYear.Release();
    FHN.Unmap();
    rs.CloseHN();
    rs.CloseSK();
}

void TSankuKetto::LoadYear(TReadStructure& rs, std::size_t first)
{
    FYearFirst = first;
    FYearRows.clear();
    FReliedOn = false;
    const std::string_view year = std::string_view(FList[first]).substr(0, 4);
    const std::size_t end = std::min(FList.size(), first + TOffspringRows::ChunkRows);
    for (std::size_t i = first; i < end && std::string_view(FList[i]).substr(0, 4) == year; ++i)
        FYearRows.push_back(rs.FindSK(FList[i]));
    FYear.Load(rs, FYearRows);
}

void TSankuKetto::FlushYear(TReadStructure& rs)
{
    if (FUnwritten.empty()) return;
    try {
        FYear.Flush(rs);
    } catch (const std::exception& e) {
        // Every block not written stays for a later run, as a failed write of one would.
        for (std::size_t n : FUnwritten) {
            const std::int64_t row = FYearRows[n - FYearFirst];
            if (ErrorLog)
                ErrorLog->WriteError(-999, "TSankuKetto.MakeKetto", e.what(),
                                     std::to_string(row * static_cast<std::int64_t>(SankuRecordLength) +
                                                    static_cast<std::int64_t>(SankuLayout::KettoBlockOffset)));
            if (TRecordField{0, 4}.AsInt(FList[n]) >= RetryFromYear) KeepEntry(n);
        }
    }
    FUnwritten.clear();
}

TSankuKetto::TNumKey::TNumKey(std::string_view num)
{
    char bytes[16] = {};
    const std::size_t n = std::min<std::size_t>(num.size(), 15);
    std::memcpy(bytes, num.data(), n);
    bytes[15] = static_cast<char>(num.size());
    std::memcpy(&Lo, bytes, 8);
    std::memcpy(&Hi, bytes + 8, 8);
}

TSankuKetto::TAncestor& TSankuKetto::FindAncestor(TReadStructure& rs, std::string_view num)
{
    if (num.empty() || num == NoBreedingNum) return FNoNumber;
    auto [it, added] = FAncestors.try_emplace(TNumKey(num));
    TAncestor& a = it->second;
    if (!added) return a;
    const std::int64_t row = rs.FindHN(num);
    if (row < 0) {
        a.State = TAncestor::NotInIndex;
        a.Excused = std::find(std::begin(KnownMissing), std::end(KnownMissing), num) != std::end(KnownMissing);
        return a;
    }
    // From the mapped file when there is one, as a read would give it.
    constexpr std::size_t W = StoreWidth::HN;
    std::string_view rec;
    if (FHN.IsMapped()) {
        if (static_cast<std::uint64_t>(row) * W + W <= FHN.Size()) rec = std::string_view(FHN.Data() + row * W, W);
    } else if (rs.ReadHN(row, FHNRecord) == 0) {
        rec = FHNRecord;
    }
    if (rec.empty()) {
        a.State = TAncestor::Unreadable;
        return a;
    }
    using namespace SankuLayout;
    CopyField(a.Slot + SlotBreedingNum.Offset, rec, RecHN::BreedingNum);
    CopyField(a.Slot + SlotName.Offset, rec, RecHNSlot::Name);
    CopyField(a.Slot + SlotNameEng.Offset, rec, RecHNSlot::NameEng);
    CopyField(a.Slot + SlotBirthYear.Offset, rec, RecHNSlot::BirthYear);
    CopyField(a.Slot + SlotKeiroCD.Offset, rec, RecHNSlot::KeiroCD);
    CopyField(a.Slot + SlotSanchiName.Offset, rec, RecHNSlot::SanchiName);
    a.Slot[LongSlotFlag] = RecHNSlot::YunyuKubun.AsInt(rec, -1) == 3 ? '1' : '0';
    CopyField(a.Father, rec, RecHNSlot::FatherNum);
    CopyField(a.Mother, rec, RecHNSlot::MotherNum);
    a.State = TAncestor::Found;
    return a;
}

void TSankuKetto::SetKettoSlot(int i, const TAncestor& a)
{
    std::memcpy(FBlock.data() + SankuLayout::SlotOffset(i), a.Slot, SankuLayout::LongSlotLength);
}

void TSankuKetto::SetKettoSlotShort(int i, const TAncestor& a)
{
    char* slot = FBlock.data() + SankuLayout::SlotOffset(i);
    std::memcpy(slot, a.Slot, SankuLayout::ShortSlotFlag); // breeding number and name
    slot[SankuLayout::ShortSlotFlag] = a.Slot[SankuLayout::LongSlotFlag];
}

int TSankuKetto::MakeKetto(TReadStructure& rs, const TRunHooks& hooks, std::string_view sire, std::string_view dam,
                           std::int64_t blockPos)
{
    const int result = BuildKetto(rs, hooks, sire, dam, blockPos);
    if (result == -901 || result == -999) return result;
    try {
        rs.WriteSK(blockPos, FBlock.data(), FBlock.size());
        return result;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TSankuKetto.MakeKetto", e.what(), std::to_string(blockPos));
        return -999;
    }
}

int TSankuKetto::BuildKetto(TReadStructure& rs, const TRunHooks& hooks, std::string_view sire, std::string_view dam,
                            std::int64_t blockPos)
{
    try {
        FBlock.fill('\0');
        // Slot i's parents are slots 2i+2 and 2i+3, their numbers those of slot i's
        // record; a slot left empty gives its parents none.
        std::array<TAncestor*, SankuLayout::ParentedSlotCount> parents{};
        int result = 0;
        for (int i = 0; i < SankuLayout::SlotCount; ++i) {
            hooks.Yield();
            if (hooks.IsCancelled()) return -901;
            TAncestor* a;
            if (i < 2) {
                a = &FindAncestor(rs, i == 0 ? sire : dam);
            } else {
                TAncestor* child = parents[static_cast<std::size_t>((i - 2) / 2)];
                if (!child) continue;
                const bool father = i % 2 == 0;
                TAncestor*& link = father ? child->FatherLink : child->MotherLink;
                if (!link)
                    link = &FindAncestor(
                        rs, std::string_view(father ? child->Father : child->Mother, sizeof child->Father));
                a = link;
            }
            if (a->State == TAncestor::NoNumber || a->State == TAncestor::Unreadable) continue;
            if (a->State == TAncestor::NotInIndex) {
                if (!a->Excused) result = -902;
                continue;
            }
            if (i < SankuLayout::LongSlotCount)
                SetKettoSlot(i, *a);
            else
                SetKettoSlotShort(i, *a);
            if (i < SankuLayout::ParentedSlotCount) parents[static_cast<std::size_t>(i)] = a;
        }
        return result;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "TSankuKetto.MakeKetto", e.what(), std::to_string(blockPos));
        return -999;
    }
}
