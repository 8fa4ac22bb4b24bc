#include "store/ClassStoreCheck.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreAgreement.h"

namespace fs = std::filesystem;

namespace {

bool IsDigits(const char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

std::int64_t Digits(const char* p, std::size_t n)
{
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

class TChecker
{
public:
    TChecker(TReadStructure& rs, const std::function<bool(const std::string&)>& pending) : FRS(rs), FPending(pending) {}

    void OneFile(const char* kind, const std::string& dat, TIndexFile& idx, std::size_t width, std::size_t rowAt)
    {
        const std::int64_t records = WholeRecords(dat, width);
        if (Skipped(kind, {dat}) || !CountAsCommitted(kind, idx) || !InKeyOrder(kind, kind, idx)) return;
        const std::int64_t entries = idx.Count();
        std::int64_t top = -1;
        for (std::int64_t n = 0; n < entries; ++n) {
            const char* e = idx.Entry(n);
            if (!e || !IsDigits(e + rowAt, 8)) {
                Flag(kind, "an entry of " + idx.Path() + " holds no row");
                return;
            }
            top = std::max(top, Digits(e + rowAt, 8));
        }
        if (entries > records || top >= records) {
            Flag(kind, idx.Path() + ": " + std::to_string(entries) + " entries but " + dat + " holds " +
                           std::to_string(records) + " records");
            return;
        }
        if (top >= entries) {
            Flag(kind, idx.Path() + " names row " + std::to_string(top) + " with only " + std::to_string(entries) +
                           " entries");
            return;
        }
        if (records > entries) {
            if (Uncounted(kind, idx, records)) return;
            Cut(dat, records, entries, width);
        }
    }

    void Split(const char* kind, const std::string& folder, std::size_t tagWidth, TMaxRowList& counters,
               TIndexFile& idx, std::size_t width, const std::function<std::string(const std::string&)>& path,
               bool countsEntries)
    {
        const std::vector<std::string> tags = SplitFileTags(folder, tagWidth);
        std::vector<std::string> paths;
        std::vector<std::int64_t> records;
        for (const std::string& tag : tags) {
            paths.push_back(path(tag));
            records.push_back(WholeRecords(paths.back(), width));
        }
        if (Skipped(kind, paths) || !CountAsCommitted(kind, idx) || !InKeyOrder(kind, kind, idx)) return;
        // An offspring year file holding records no counter line counts: its index need
        // not name each of its records, so nothing tells a year a run never committed
        // from one whose line was lost. Its records may be all the store holds of them:
        // rebuilt, never cut. (A runners' file without its line is judged by its index.)
        for (std::size_t i = 0; i < tags.size() && !countsEntries; ++i)
            if (records[i] > 0 && counters.Get(tags[i]) < 0) {
                Flag(kind, paths[i] + " holds " + std::to_string(records[i]) + " records no row counter line counts");
                return;
            }
        std::int64_t sum = 0;
        for (const std::string& line : counters.Lines()) {
            const std::string tag = line.substr(0, tagWidth);
            const std::int64_t c = counters.Get(tag);
            auto at = std::find(tags.begin(), tags.end(), tag) - tags.begin();
            const std::int64_t have = at < static_cast<std::ptrdiff_t>(tags.size()) ? records[at] : 0;
            if (c < 0 || c > have) {
                Flag(kind, "row counter " + line + " is ahead of its file (" + std::to_string(have) + " records)");
                return;
            }
            sum += c;
        }
        if (countsEntries && sum != idx.Count()) {
            Flag(kind, idx.Path() + ": " + std::to_string(idx.Count()) + " entries but the row counters count " +
                           std::to_string(sum) + " records");
            return;
        }
        if (!countsEntries) {
            // Entries need not add up to the counters: each is held against its own file's.
            std::map<std::string, std::int64_t, std::less<>> committed;
            for (const std::string& tag : tags)
                committed[tag] = std::max<std::int64_t>(0, counters.Get(tag));
            for (std::int64_t n = 0, count = idx.Count(); n < count; ++n) {
                const char* e = idx.Entry(n);
                const std::size_t tagAt = IdxLayout::SK.RowOffset - tagWidth;
                if (!e || !IsDigits(e + IdxLayout::SK.RowOffset, 8)) {
                    Flag(kind, "an entry of " + idx.Path() + " holds no row");
                    return;
                }
                const std::string_view tag(e + tagAt, tagWidth);
                auto it = committed.find(tag);
                const std::int64_t row = Digits(e + IdxLayout::SK.RowOffset, 8);
                if (it == committed.end() || row >= it->second) {
                    Flag(kind, idx.Path() + " names row " + std::to_string(row) + " of " + std::string(tag) +
                                   " beyond its counted records");
                    return;
                }
            }
        }
        std::int64_t all = 0;
        bool beyond = false;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            all += records[i];
            beyond = beyond || records[i] > std::max<std::int64_t>(0, counters.Get(tags[i]));
        }
        if (beyond && Uncounted(kind, idx, all)) return;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::int64_t c = std::max<std::int64_t>(0, counters.Get(tags[i]));
            if (records[i] > c) Cut(paths[i], records[i], c, width);
        }
    }

    // A dam index ("UM2" of the kind "UM"): counted by the last commit and in key order,
    // or its kind is rebuilt.
    void DamIndex(const char* kind, const char* name, TIndexFile& idx)
    {
        if (Skipped(kind, {}) || !InKeyOrder(kind, name, idx)) return;
        const std::int64_t committed = FRS.CommittedEntries(name);
        if (committed >= 0 && committed != idx.Count())
            Flag(kind, idx.Path() + ": " + std::to_string(idx.Count()) + " entries where the last commit left " +
                           std::to_string(committed));
    }

    TStoreCheck::TResult Result;

private:
    // An index whose entries do not rise by their keys finds nothing by them: the kind is
    // rebuilt.
    bool InKeyOrder(const char* kind, const char* name, TIndexFile& idx)
    {
        const auto shape = std::find_if(IndexShapes().begin(), IndexShapes().end(),
                                        [&](const TIndexShape& k) { return std::string_view(k.Name) == name; });
        if (shape == IndexShapes().end()) return true;
        const std::size_t keyLength = shape->Layout.KeyLength;
        const std::size_t ordered = shape->OrderedLength ? shape->OrderedLength : keyLength;
        std::string before;
        for (std::int64_t n = 0, count = idx.Count(); n < count; ++n) {
            const char* e = idx.Entry(n);
            if (!e) break;
            const std::string_view now(e, ordered);
            if (n > 0 && (before > now || (ordered == keyLength && before == now))) {
                Flag(kind, idx.Path() + " entry " + std::to_string(n + 1) + " (" +
                               PrintableText(std::string_view(e, keyLength)) + ") is out of key order");
                return false;
            }
            before.assign(now);
        }
        return true;
    }

    TReadStructure& FRS;
    const std::function<bool(const std::string&)>& FPending;

    // Every change is a repair: an error block, so it reaches the log file at once.
    void Log(const std::string& line)
    {
        Result.Log.push_back(line);
        TReadStructure::LogRepair("TStoreCheck.Run", line);
    }

    // The whole records of the file; a cut tail is cut off first.
    std::int64_t WholeRecords(const std::string& path, std::size_t width)
    {
        const std::int64_t bytes = StoreFileSize(path);
        if (bytes <= 0) return 0;
        const std::int64_t whole = bytes / static_cast<std::int64_t>(width);
        const std::int64_t keep = whole * static_cast<std::int64_t>(width);
        if (keep != bytes) {
            // The blank line an update leaves in place of a file it resets is no damage.
            std::string text;
            const bool blankLine = bytes == 3 && ReadWholeText(path, text) == TReadOutcome::Read && text == " \r\n";
            CutFile(path, keep);
            if (!blankLine)
                Log(path + ": a cut record of " + std::to_string(bytes - keep) + " bytes at its end removed");
        }
        return whole;
    }

    bool Skipped(const char* kind, const std::vector<std::string>& paths)
    {
        if (GetImportFlag(kind)) return true;
        for (const std::string& p : paths)
            if (FPending && FPending(p)) return true;
        return false;
    }

    // An index whose count is not the one its last commit or rebuild left was changed
    // behind the store's back: what lies beyond its entries cannot be judged by it.
    bool CountAsCommitted(const char* kind, TIndexFile& idx)
    {
        const std::int64_t committed = FRS.CommittedEntries(kind);
        if (committed < 0 || committed == idx.Count()) return true;
        Flag(kind, idx.Path() + ": " + std::to_string(idx.Count()) + " entries where the last commit left " +
                       std::to_string(committed));
        return false;
    }

    // Only a count from a commit proves that records beyond the index never committed:
    // without one (a store older than the counts file, the file lost or unreadable) they
    // may be all the store holds of them. The kind is rebuilt from its data instead,
    // which keeps one record per key, the newer one, so nothing committed is lost and
    // nothing appended twice is kept twice.
    bool Uncounted(const char* kind, TIndexFile& idx, std::int64_t records)
    {
        if (FRS.CommittedEntries(kind) >= 0) return false;
        Flag(kind, idx.Path() + " names " + std::to_string(idx.Count()) + " of the " + std::to_string(records) +
                       " records its data holds and no commit left its count");
        return true;
    }

    void Cut(const std::string& path, std::int64_t records, std::int64_t committed, std::size_t width)
    {
        CutFile(path, committed * static_cast<std::int64_t>(width));
        Log(path + ": " + std::to_string(records - committed) + " records of a run that never committed cut back (" +
            std::to_string(committed) + " kept)");
    }

    void Flag(const char* kind, const std::string& why)
    {
        SetImportFlag(kind, true);
        Result.Flagged.push_back(kind);
        Log(why + "; index " + kind + " flagged for rebuild");
    }
};

} // namespace

TStoreCheck::TResult TStoreCheck::Run(TReadStructure& rs,
                                      const std::function<bool(const std::string& path)>& pendingSort)
{
    rs.DataFiles.CloseAll();
    TChecker c(rs, pendingSort);
    c.OneFile("UM", GetUMDatPath(), rs.fsUMIdx, StoreWidth::UM, IdxLayout::UM.RowOffset);
    c.OneFile("RA", GetRADatPath(), rs.fsRAIdx, StoreWidth::RA, IdxLayout::RA.RowOffset);
    c.OneFile("HR", GetHRDatPath(), rs.fsHRIdx, StoreWidth::HR, IdxLayout::HR.RowOffset);
    c.OneFile("HN", GetHNDatPath(), rs.fsHNIdx, StoreWidth::HN, IdxLayout::HN.RowOffset);
    c.OneFile("NU", GetNUDatPath(), rs.fsNUIdx, StoreWidth::NU, IdxLayout::NU.RowOffset);
    auto folder = [](const std::string& path) { return fs::path(path).parent_path().string(); };
    c.Split(
        "SE", folder(GetSEIdxPath()), 3, rs.SEMaxRowList, rs.fsSEIdx, StoreWidth::SE,
        [](const std::string& t) { return GetSEDatPath(t); }, true);
    c.Split(
        "SD", folder(GetSDIdxPath()), 3, rs.SDMaxRowList, rs.fsSDIdx, StoreWidth::SE,
        [](const std::string& t) { return GetSDDatPath(t); }, true);
    // SK.IDX keeps one entry for a horse found in two year files: its entries need not
    // add up to the counters.
    c.Split(
        "SK", folder(GetSKIdxPath()), 4, rs.SKMaxRowList, rs.fsSKIdx, StoreWidth::SK,
        [](const std::string& t) { return GetSKDatPath(t); }, false);
    c.DamIndex("UM", "UM2", rs.fsUM2Idx);
    c.DamIndex("NU", "NU2", rs.fsNU2Idx);
    if (!c.Result.Flagged.empty() && Config && !Config->InstallFolder.empty()) Config->SaveConfig();
    return c.Result;
}

std::string TStoreCheck::RepairNotice(const std::vector<std::string>& repairs)
{
    constexpr std::size_t Shown = 15;
    std::string text = "データファイルを点検し、次の修復を行いました（ログに記録しました）。";
    for (std::size_t i = 0; i < repairs.size() && i < Shown; ++i)
        text += "\r\n" + repairs[i];
    if (repairs.size() > Shown) text += "\r\nほか " + std::to_string(repairs.size() - Shown) + " 件";
    return text;
}
