/*
 * Rebuilds the index files of the record store from its data files, so that the read layer can
 * find a record's row by key. A static table describes a kind by its paths, key fields and
 * read-layer members, and one of two loops works it off: MakeOneFile for a single data file,
 * MakeSplit for a folder of numbered ones. Both read in chunks, append key and row to a buffer,
 * sort it, save it and reopen the index. The import flag is cleared last, so an unfinished rebuild
 * leaves it as it was.
 */
#include "store/ClassMakeIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/UnitGeneral.h"
#include "platform/RunHooks.h"
#include "store/ClassReadStructure.h"
#include "store/RbtreeEntryIndex.h"
#include "store/RbtreeFileIO.h"
#include "store/ClassSortFileName.h"
#include "store/RbtreeSDIndex.h"
#include "store/RbtreeSEIndex.h"
#include "store/RbtreeSKIndex.h"
#include "store/RbtreeUM2Index.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ChunkBytes = 4 << 20;

// Appends the fields of a record, then the row as eight digits and CR LF.
void AppendEntry(TSortBuffer& out, const char* rec, std::initializer_list<TRecordField> fields, std::string_view tag,
                 std::int64_t row)
{
    // At least eight digits, as "%.8lld" gives them (a formatted print per entry would
    // cost more than the rest of the entry).
    char digits[24];
    // Filled from the back: row 123 becomes 00000123 and CR LF, ten bytes in all, which is the 10
    // added to key lengths further down. A 64-bit row has at most 19 digits, so 24 bytes are
    // enough.
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\n';
    *--p = '\r';
    auto v = static_cast<unsigned long long>(row);
    // Zeros pad up to eight digits, and the test of v carries on for a longer row, so 123456789
    // takes nine digits and makes a wider entry.
    for (int i = 0; i < 8 || v != 0; ++i) {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    std::size_t width = tag.size() + static_cast<std::size_t>(end - p);
    for (const TRecordField& f : fields)
        width += f.Width;
    // The width is summed beforehand so that one Append covers the whole entry. The fields are
    // copied in the order given, which makes that order the sort key.
    char* at = out.Append(width);
    for (const TRecordField& f : fields) {
        std::memcpy(at, rec + f.Offset, f.Width);
        at += f.Width;
    }
    // memcpy wants real pointers even for no bytes; an empty tag may have none.
    if (!tag.empty()) std::memcpy(at, tag.data(), tag.size());
    std::memcpy(at + tag.size(), p, static_cast<std::size_t>(end - p));
}

// The buffers of one rebuild: on large pages and never cleared, since first touches of
// fresh memory cost more than the rebuild's own work.
struct TRebuildBuffers
{
    TSortBuffer Chunk;   // records read at once
    TSortBuffer Entries; // the index rows, laid end to end
    TSortBuffer Sibling; // the rows of UM2 and NU2
    TSortBuffer Work;    // their order
    TSortBuffer Output;  // the index file's write buffer
};

// Writes the entries in key order over the index file and reopens it in the read layer.
void WriteIndex(const std::string& path, const TRbtree& tree, TSortBuffer& entries, TRebuildBuffers& buffers,
                int (TReadStructure::*reopen)(), TReadStructure& rs)
{
    // SortBlocks puts the order into buffers.Work and SaveBlocks reads it back from there, so
    // nothing may use Work between the two calls.
    const std::size_t count = tree.SortBlocks(entries.Data(), entries.Size(), buffers.Work);
    tree.SaveBlocks(path, TRbtree::Items(buffers.Work), count, &buffers.Output);
    if ((rs.*reopen)() != 0) throw std::runtime_error("cannot reopen " + path);
}

void Show(const TSortView& view, int panel, const std::string& text)
{
    if (view.Status) view.Status(panel, text);
}

bool IsSplitName(const std::string& name, std::size_t digits)
{
    // For three digits the length must be 3 + 4 = 7, so 201.DAT passes and 201.DAT.sort fails
    // before a character is looked at.
    if (name.size() != digits + 4) return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    std::string ext = name.substr(digits);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext == ".DAT";
}

} // namespace

// What MakeOneFile needs to know about a kind held in one data file. The member pointers are
// applied to the TReadStructure given to the constructor, so the table carries no state of its own
// and can be static.
struct TMakeIndex::TOneFileKind
{
    const char* Flag;
    const char* Heading;
    std::size_t Length;
    std::string (*DataPath)();
    int (TReadStructure::*Open)();
    int (TReadStructure::*Close)();
    TStoreFile TReadStructure::*Data;
    TIndexFile TReadStructure::*Index;
    std::string (*IndexPath)();
    int (TReadStructure::*Reopen)();
    // An initializer_list does not own its elements. The tables are static and built in place,
    // which keeps the elements for the program's life; a table copied from a short-lived one would
    // point to nothing.
    std::initializer_list<TRecordField> Fields;
    // Must be the summed width of Fields, since the entries are sorted as blocks of KeyLength + 10
    // bytes.
    std::size_t KeyLength;
    // The sibling of UM and NU (dam, then horse), or none.
    TIndexFile TReadStructure::*Index2;
    std::string (*Index2Path)();
    int (TReadStructure::*Reopen2)();
    const char* Sorting2;
};

// The counterpart for MakeSplit. It has no key length: the tree from NewTree supplies the block
// size, which has to equal the fields, the tag of TagWidth characters and the ten bytes of row and
// CR LF.
struct TMakeIndex::TSplitKind
{
    const char* Flag;
    const char* Heading;
    const char* Sorting;
    std::size_t Length;
    std::size_t TagWidth;
    std::string (*DataPath)(std::string_view);
    int (TReadStructure::*Open)(std::string_view);
    int (TReadStructure::*Close)();
    TStoreFile TReadStructure::*Data;
    TIndexFile TReadStructure::*Index;
    std::string (*IndexPath)();
    int (TReadStructure::*Reopen)();
    TMaxRowList TReadStructure::*Rows;
    int (TReadStructure::*SaveRows)();
    std::initializer_list<TRecordField> Fields;
    TRbtree* (*NewTree)();
};

TMakeIndex::TMakeIndex(TReadStructure* readStructure) : FRS(readStructure) {}

bool TMakeIndex::IsCancelled(const TRunHooks& hooks) const
{
    // With CancelSource at None the hook is not asked, so such a run cannot be cancelled through
    // it.
    return CancelSource != TCancelSource::None && hooks.IsCancelled();
}

int TMakeIndex::RunKind(int (TMakeIndex::*make)(const TRunHooks&, const TSortView&), const TRunHooks& hooks,
                        const TSortView& view)
{
    return (this->*make)(hooks, view);
}

// Runs the kinds whose import flag is set and joins their codes with |, so the result is 0 only if
// each of them returned 0. A nonzero result tells that something failed, not which code it was.
int TMakeIndex::RebuildIndexes(const TRunHooks& hooks, const TSortView& view, bool central)
{
    if (CancelSource != TCancelSource::RebuildWindow)
        CancelSource = central ? TCancelSource::JVLink : TCancelSource::NVLink;
    if (IsCancelled(hooks)) return 0;
    Show(view, 2, "しばらくお待ちください");
    hooks.Log("");
    hooks.Log("> インデックスファイル作成開始");
    // A missing data file is an error here: MakeOneFile returns the code of the failed open
    // instead of writing an empty index.
    FMissingIsEmpty = false;
    int result = 0;
    const std::pair<const char*, int (TMakeIndex::*)(const TRunHooks&, const TSortView&)> kinds[] = {
        {"UM", &TMakeIndex::MakeUMIndex}, {"RA", &TMakeIndex::MakeRAIndex}, {"SE", &TMakeIndex::MakeSEIndex},
        {"SD", &TMakeIndex::MakeSDIndex}, {"HR", &TMakeIndex::MakeHRIndex}, {"HN", &TMakeIndex::MakeHNIndex},
        {"SK", &TMakeIndex::MakeSKIndex}, {"NU", &TMakeIndex::MakeNUIndex},
    };
    for (const auto& [flag, make] : kinds)
        if (GetImportFlag(flag)) result |= RunKind(make, hooks, view);
    hooks.Log("> インデックスファイル作成終了");
    return result;
}

// Goes by its two arguments instead of the import flags: seiseki selects RA, SE, SD and HR, uma
// selects UM, NU and SK.
int TMakeIndex::RebuildAfterDelete(const TRunHooks& hooks, const TSortView& view, bool seiseki, bool uma)
{
    if (!seiseki && !uma) return 0;
    Show(view, 2, "しばらくお待ちください");
    hooks.Log("");
    hooks.Log("> インデックスファイル作成開始");
    // A kind may have no data file left, and its index must then become empty rather than keep
    // entries for rows that are gone. The setting is put back on return and on an exception, so it
    // does not outlast this call.
    FMissingIsEmpty = true;
    int result = 0;
    try {
        // The single | evaluates every operand, where || would stop at the first nonzero code and
        // leave the other indexes as they were.
        if (seiseki)
            result |= MakeRAIndex(hooks, view) | MakeSEIndex(hooks, view) | MakeSDIndex(hooks, view) |
                      MakeHRIndex(hooks, view);
        if (uma) result |= MakeUMIndex(hooks, view) | MakeNUIndex(hooks, view) | MakeSKIndex(hooks, view);
    } catch (...) {
        FMissingIsEmpty = false;
        throw;
    }
    FMissingIsEmpty = false;
    for (int panel = 0; panel < 3; ++panel)
        Show(view, panel, "");
    hooks.Log("> インデックスファイル作成終了");
    return result;
}

void TMakeIndex::SortIndexFile(const std::string& path, TRbtree& tree)
{
    tree.LoadFile(path);
    tree.SaveFile(path);
}

// Rebuilds the index of one data file and, where the table names a sibling, that index from the
// same pass. The old indexes are closed while the new ones are written and are opened again
// afterwards, also on the way out of an exception.
int TMakeIndex::MakeOneFile(const TOneFileKind& k, const TRunHooks& hooks, const TSortView& view)
{
    TReadStructure& rs = *FRS;
    int r = (rs.*k.Open)();
    // Three things must hold before absence counts as an empty store: the code -902, the setting
    // made by RebuildAfterDelete, and a file that is really not there. A file that exists but
    // fails to open still returns its code.
    const bool missing = r == -902 && FMissingIsEmpty && !StoreFileExists(k.DataPath());
    if (r != 0 && !missing) return r;
    hooks.Log(k.Heading);
    TRebuildBuffers buffers;
    TSortBuffer& main = buffers.Entries;
    TSortBuffer& sibling = buffers.Sibling;
    bool cancelled = false;
    try {
        (rs.*k.Index).Close();
        if (k.Index2) (rs.*k.Index2).Close();
        TStoreFile& data = rs.*k.Data;
        const std::int64_t records = missing ? 0 : data.Count(k.Length);
        // Room for the whole index at once: 1000 records with a 10-byte key need 20,000 bytes. Of
        // the sibling's 30, ten are the row and CR LF, which leaves 20 for dam and horse.
        main.Reserve(static_cast<std::size_t>(records) * (k.KeyLength + 10));
        if (k.Index2) sibling.Reserve(static_cast<std::size_t>(records) * 30);
        // At least one, because for a record longer than the chunk the division would give 0 and
        // the loop would not advance.
        const std::size_t perChunk = std::max<std::size_t>(1, ChunkBytes / k.Length);
        buffers.Chunk.Reserve(perChunk * k.Length);
        const char* chunk = buffers.Chunk.Data();
        for (std::int64_t row = 0; row < records && !cancelled;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(perChunk, records - row));
            const std::size_t got =
                data.ReadAt(row * static_cast<std::int64_t>(k.Length), buffers.Chunk.Data(), want * k.Length) /
                k.Length;
            for (std::size_t i = 0; i < got; ++i, ++row) {
                hooks.Yield();
                if (IsCancelled(hooks)) {
                    cancelled = true;
                    break;
                }
                const char* rec = chunk + i * k.Length;
                AppendEntry(main, rec, k.Fields, {}, row);
                if (k.Index2) AppendEntry(sibling, rec, {RecUM::DamBreedingNum, RecUM::KettoNum}, {}, row);
            }
            if (got < want) break; // the file shrank meanwhile
        }
        // Closed before the sort, because the branch below may hand the data file to ExecSort.
        if (!missing) (rs.*k.Close)();
        // Sorted even when the data file is: a failed sort must not leave an index
        // that binary searches cannot use. A sorted file gives the same bytes.
        TRbtreeEntryIndex mainTree("TRbtreeEntryIndex", k.KeyLength + 10, k.KeyLength);
        // The count is of entries left with one per key. From 1000 records with three keys held
        // twice it is 997, and the difference leads into the branch below.
        const std::size_t count = mainTree.SortBlocks(main.Data(), main.Size(), buffers.Work);
        if (!cancelled && static_cast<std::int64_t>(count) < records) {
            // Keys held twice (a sort that never ran): one entry per key would leave
            // records unreachable. The file is sorted (the newest record of a key
            // stays) and indexed again; a file that cannot be sorted keeps its flag and
            // waits in the sort refuge.
            (rs.*k.Reopen)();
            // The old indexes go back into service first, so the read layer has them even if the
            // retry returns early at its own open.
            if (k.Index2) (rs.*k.Reopen2)();
            hooks.Log("> " + k.DataPath() + " に同じキーのレコードがあります");
            TSortFileName sorter;
            // FResorting limits this to one retry. The nested call finds it set, does not sort
            // again and takes the path below if keys are still held twice.
            if (!FResorting && sorter.ExecSort(k.DataPath(), hooks)) {
                FResorting = true;
                const int again = MakeOneFile(k, hooks, view);
                FResorting = false;
                return again;
            }
            for (const std::string& notice : sorter.LoadRefuge(&hooks))
                hooks.Log("> " + notice);
            sorter.AddSortFileName(k.DataPath());
            sorter.SaveRefuge(0);
            (rs.*k.Index).Close();
            // Both were reopened ahead of the retry and have to be closed again before they are
            // written below.
            if (k.Index2) (rs.*k.Index2).Close();
            cancelled = true; // the flag stays
        }
        // The main index must be saved before the sibling is built, as WriteIndex reuses
        // buffers.Work and buffers.Output.
        mainTree.SaveBlocks(k.IndexPath(), TRbtree::Items(buffers.Work), count, &buffers.Output);
        if ((rs.*k.Reopen)() != 0) throw std::runtime_error("cannot reopen " + k.IndexPath());
        if (k.Index2) {
            Show(view, 1, k.Sorting2);
            TRbtreeUM2Index siblingTree;
            WriteIndex(k.Index2Path(), siblingTree, sibling, buffers, k.Reopen2, rs);
        }
    } catch (...) {
        if (!missing) (rs.*k.Close)();
        // IsOpen keeps an index that was already reopened from being opened twice. The code of the
        // reopen is not looked at, since the first error is the one passed on.
        if (!(rs.*k.Index).IsOpen()) (rs.*k.Reopen)();
        if (k.Index2 && !(rs.*k.Index2).IsOpen()) (rs.*k.Reopen2)();
        throw;
    }
    // A cancelled run gets here with the rows gathered so far saved as the index, and one with
    // unresolved double keys with one entry per key. Both return 0 and are told from a full
    // rebuild by the flag, which is left as it was.
    if (cancelled) return 0;
    rs.NoteRebuilt(k.Flag);
    SetImportFlag(k.Flag, false);
    return 0;
}

// Gathers the files of a folder into one index and notes the row count of each in the read layer's
// list. The files pass one at a time through the same read-layer member, so the one before is
// closed first.
int TMakeIndex::MakeSplit(const TSplitKind& k, const TRunHooks& hooks, const TSortView& view)
{
    TReadStructure& rs = *FRS;
    hooks.Log(k.Heading);
    // Only the parent folder of this path is used, so the tag merely needs the right width.
    const std::string folder = fs::path(k.DataPath(std::string(k.TagWidth, '0'))).parent_path().string();
    std::vector<std::string> names;
    ListFileNames(folder, names);
    std::sort(names.begin(), names.end());
    TMaxRowList& rows = rs.*k.Rows;
    rows.Clear();
    TRebuildBuffers buffers;
    TSortBuffer& entries = buffers.Entries;
    bool cancelled = false;
    int result = 0;
    std::unique_ptr<TRbtree> tree(k.NewTree());
    const std::size_t width = tree->BlockSize();
    try {
        (rs.*k.Index).Close();
        const std::size_t perChunk = std::max<std::size_t>(1, ChunkBytes / k.Length);
        buffers.Chunk.Reserve(perChunk * k.Length);
        char* chunk = buffers.Chunk.Data();
        // Room for every file's rows at once rather than growing file by file.
        std::size_t rowsInFolder = 0;
        // The max keeps a negative size from turning into a huge unsigned number in the cast.
        for (const std::string& name : names)
            if (IsSplitName(name, k.TagWidth))
                rowsInFolder += static_cast<std::size_t>(std::max<std::int64_t>(0, StoreFileSize(folder + "/" + name))) /
                                k.Length;
        entries.Reserve(rowsInFolder * width);
        for (const std::string& name : names) {
            // Only the split files themselves; the index, the row counter and leftovers
            // such as "201.DAT.sort" stay out.
            if (!IsSplitName(name, k.TagWidth)) continue;
            const std::string tag = name.substr(0, k.TagWidth);
            (rs.*k.Close)();
            // A failed open ends the loop but not the method: the entries gathered so far are
            // still written, the index is reopened, and the code is returned afterwards.
            if ((result = (rs.*k.Open)(tag)) != 0) break;
            TStoreFile& data = rs.*k.Data;
            const std::int64_t records = data.Count(k.Length);
            std::int64_t row = 0;
            while (row < records && !cancelled) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(perChunk, records - row));
                const std::size_t got =
                    data.ReadAt(row * static_cast<std::int64_t>(k.Length), chunk, want * k.Length) / k.Length;
                for (std::size_t i = 0; i < got; ++i, ++row) {
                    hooks.Yield();
                    if (IsCancelled(hooks)) {
                        cancelled = true;
                        break;
                    }
                    // The tag goes between key and row, so an entry names both the file and the
                    // place in it. Row 5 of 201.DAT ends in 20100000005.
                    AppendEntry(entries, chunk + i * k.Length, k.Fields, tag, row);
                }
                if (got < want) break;
            }
            (rs.*k.Close)();
            if (cancelled) break;
            char line[32];
            // Tag and number of rows, such as 20100001234 for 1234 rows in 201.DAT. The loop has
            // counted row itself, so the figure matches the entries even if the file shrank.
            std::snprintf(line, sizeof line, "%s%.8lld", tag.c_str(), static_cast<long long>(row));
            rows.Add(line);
        }
        Show(view, 1, k.Sorting);
        WriteIndex(k.IndexPath(), *tree, entries, buffers, k.Reopen, rs);
    } catch (...) {
        (rs.*k.Close)();
        if (!(rs.*k.Index).IsOpen()) (rs.*k.Reopen)();
        throw;
    }
    // After a cancel or a failed open the index is in place but partial, the row counters are not
    // saved and the flag is left as it was.
    if (cancelled || result != 0) return result;
    (rs.*k.SaveRows)();
    rs.NoteRebuilt(k.Flag);
    SetImportFlag(k.Flag, false);
    return 0;
}

int TMakeIndex::MakeUMIndex(const TRunHooks& hooks, const TSortView& view)
{
    // KettoNum alone fills the 10 key bytes. The fields of the sibling are set in MakeOneFile, not
    // in this table.
    static const TOneFileKind kind{"UM",
                                   "> 競走馬インデックスファイル",
                                   StoreWidth::UM,
                                   GetUMDatPath,
                                   &TReadStructure::OpenUM,
                                   &TReadStructure::CloseUM,
                                   &TReadStructure::fsUM,
                                   &TReadStructure::fsUMIdx,
                                   GetUMIdxPath,
                                   &TReadStructure::OpenUMIndex,
                                   {RecUM::KettoNum},
                                   10,
                                   &TReadStructure::fsUM2Idx,
                                   GetUM2IdxPath,
                                   &TReadStructure::OpenUMKyodaiIndex,
                                   "UM2ソート中"};
    return MakeOneFile(kind, hooks, view);
}

int TMakeIndex::MakeNUIndex(const TRunHooks& hooks, const TSortView& view)
{
    // Same shape as the UM table, but the main key is read with RecNU::HorseNum.
    static const TOneFileKind kind{"NU",
                                   "> 競走馬地方インデックスファイル",
                                   StoreWidth::NU,
                                   GetNUDatPath,
                                   &TReadStructure::OpenNU,
                                   &TReadStructure::CloseNU,
                                   &TReadStructure::fsNU,
                                   &TReadStructure::fsNUIdx,
                                   GetNUIdxPath,
                                   &TReadStructure::OpenNUIndex,
                                   {RecNU::HorseNum},
                                   10,
                                   &TReadStructure::fsNU2Idx,
                                   GetNU2IdxPath,
                                   &TReadStructure::OpenNUKyodaiIndex,
                                   "NU2ソート中"};
    return MakeOneFile(kind, hooks, view);
}

int TMakeIndex::MakeRAIndex(const TRunHooks& hooks, const TSortView& view)
{
    // Date, JyoCD and RaceNum together fill the 12 key bytes. The four nulls switch the sibling
    // off: MakeOneFile tests Index2 before it uses the other three.
    static const TOneFileKind kind{"RA",
                                   "> レース詳細インデックスファイル",
                                   StoreWidth::RA,
                                   GetRADatPath,
                                   &TReadStructure::OpenRA,
                                   &TReadStructure::CloseRA,
                                   &TReadStructure::fsRA,
                                   &TReadStructure::fsRAIdx,
                                   GetRAIdxPath,
                                   &TReadStructure::OpenRAIndex,
                                   {RecRace::Date, RecRace::JyoCD, RecRace::RaceNum},
                                   12,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return MakeOneFile(kind, hooks, view);
}

int TMakeIndex::MakeHRIndex(const TRunHooks& hooks, const TSortView& view)
{
    static const TOneFileKind kind{"HR",
                                   "> 払戻インデックスファイル",
                                   StoreWidth::HR,
                                   GetHRDatPath,
                                   &TReadStructure::OpenHR,
                                   &TReadStructure::CloseHR,
                                   &TReadStructure::fsHR,
                                   &TReadStructure::fsHRIdx,
                                   GetHRIdxPath,
                                   &TReadStructure::OpenHRIndex,
                                   {RecRace::Date, RecRace::JyoCD, RecRace::RaceNum},
                                   12,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return MakeOneFile(kind, hooks, view);
}

int TMakeIndex::MakeHNIndex(const TRunHooks& hooks, const TSortView& view)
{
    static const TOneFileKind kind{"HN",
                                   "> 繁殖馬インデックスファイル",
                                   StoreWidth::HN,
                                   GetHNDatPath,
                                   &TReadStructure::OpenHN,
                                   &TReadStructure::CloseHN,
                                   &TReadStructure::fsHN,
                                   &TReadStructure::fsHNIdx,
                                   GetHNIdxPath,
                                   &TReadStructure::OpenHNIndex,
                                   {RecHN::BreedingNum},
                                   10,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return MakeOneFile(kind, hooks, view);
}

int TMakeIndex::MakeSEIndex(const TRunHooks& hooks, const TSortView& view)
{
    // KettoNum leads the key, so the rows of one horse lie together in date order even when they
    // come from several files.
    static const TSplitKind kind{"SE",
                                 "> 馬毎レース情報インデックスファイル",
                                 "SEソート中",
                                 StoreWidth::SE,
                                 3,
                                 GetSEDatPath,
                                 &TReadStructure::OpenSE,
                                 &TReadStructure::CloseSE,
                                 &TReadStructure::fsSE,
                                 &TReadStructure::fsSEIdx,
                                 GetSEIdxPath,
                                 &TReadStructure::OpenSEIndex,
                                 &TReadStructure::SEMaxRowList,
                                 &TReadStructure::SaveSEMaxRow,
                                 {RecSE::KettoNum, RecRace::Date, RecRace::JyoCD, RecRace::RaceNum, RecSE::Umaban},
                                 [] { return static_cast<TRbtree*>(new TRbtreeSEIndex); }};
    return MakeSplit(kind, hooks, view);
}

int TMakeIndex::MakeSDIndex(const TRunHooks& hooks, const TSortView& view)
{
    // The same fields and record length as SE in another order: the race comes first, then Umaban,
    // so the runners of one race lie together.
    static const TSplitKind kind{"SD",
                                 "> 馬毎レース情報デイリーインデックスファイル",
                                 "SDソート中",
                                 StoreWidth::SE,
                                 3,
                                 GetSDDatPath,
                                 &TReadStructure::OpenSD,
                                 &TReadStructure::CloseSD,
                                 &TReadStructure::fsSD,
                                 &TReadStructure::fsSDIdx,
                                 GetSDIdxPath,
                                 &TReadStructure::OpenSDIndex,
                                 &TReadStructure::SDMaxRowList,
                                 &TReadStructure::SaveSDMaxRow,
                                 {RecRace::Date, RecRace::JyoCD, RecRace::RaceNum, RecSE::Umaban, RecSE::KettoNum},
                                 [] { return static_cast<TRbtree*>(new TRbtreeSDIndex); }};
    return MakeSplit(kind, hooks, view);
}

int TMakeIndex::MakeSKIndex(const TRunHooks& hooks, const TSortView& view)
{
    // The tag is four digits wide here and three for SE and SD; the name check and the tag cut
    // from the file name both follow TagWidth.
    static const TSplitKind kind{"SK",
                                 "> 産駒インデックスファイル",
                                 "SKソート中",
                                 StoreWidth::SK,
                                 4,
                                 GetSKDatPath,
                                 &TReadStructure::OpenSK,
                                 &TReadStructure::CloseSK,
                                 &TReadStructure::fsSK,
                                 &TReadStructure::fsSKIdx,
                                 GetSKIdxPath,
                                 &TReadStructure::OpenSKIndex,
                                 &TReadStructure::SKMaxRowList,
                                 &TReadStructure::SaveSKMaxRow,
                                 {RecSanku::OwnKettoNum},
                                 [] { return static_cast<TRbtree*>(new TRbtreeSKIndex); }};
    return MakeSplit(kind, hooks, view);
}
