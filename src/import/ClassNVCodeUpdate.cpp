/*
 * Collects code changes of owners, trainers and jockeys in three trees and carries them into the
 * stored data files. AddCodeChange fills the trees; UpdateStore then walks the folders, ChangeCode
 * patches each matching file record by record, and MergeRecord afterwards rebuilds the files of
 * four master kinds. The trees must exist before UpdateStore runs, which dereferences them without
 * a check. A failed file does not end the walk, it only turns the result to false.
 */
#include "import/ClassNVCodeUpdate.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitSjis.h"
#include "store/RbtreeCH.h"
#include "store/RbtreeKS.h"
#include "store/RbtreeNC.h"
#include "store/RbtreeNK.h"
#include "store/StoreFile.h"

namespace fs = std::filesystem;

namespace {

// Records read per chunk of a data file.
constexpr std::size_t ChunkBytes = 1 << 20;

// Formats the time since start as seconds and milliseconds, both padded with zeros to three
// digits: 83456 ms gives "083.456".
std::string Elapsed(std::chrono::steady_clock::time_point start)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof(text), "%03d.%.3d", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
    return text;
}

std::string FileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

TNVCodeUpdate::TNVCodeUpdate(const TRunHooks& hooks, const TNVProgressView& view) : FHooks(hooks), FView(view) {}

TNVCodeUpdate::~TNVCodeUpdate() = default;

// All three trees are made and freed together, which lets HasTrees look at the owners alone.
// Calling this again replaces the trees and loses the changes collected so far.
void TNVCodeUpdate::CreateCodeTrees()
{
    FOwners = std::make_unique<TRbtreeCDBN>();
    FTrainers = std::make_unique<TRbtreeCDCH>();
    FJockeys = std::make_unique<TRbtreeCDKS>();
    for (TRbtree* t : std::initializer_list<TRbtree*>{FOwners.get(), FTrainers.get(), FJockeys.get()})
        t->SetHooks(&FHooks);
}

void TNVCodeUpdate::FreeCodeTrees()
{
    FOwners.reset();
    FTrainers.reset();
    FJockeys.reset();
}

void TNVCodeUpdate::AddCodeChange(std::string_view record)
{
    if (record.size() < RecCD::Length || !HasTrees()) return;
    // The name is changed in a local copy, since the caller's view is read-only; bytes beyond
    // RecCD::Length are left out.
    char rec[RecCD::Length];
    std::copy_n(record.data(), RecCD::Length, rec);
    // A name written in double-byte characters is padded with full-width blanks, as
    // the names of the stored records are, so that the owner names compare equal.
    const std::size_t first = RecCD::Name.Offset;
    if (IsSjisLeadByteAt(std::string_view(rec, RecCD::Length), first)) {
        // Runs from the last byte pair back to the first and stops at a pair that is not two
        // blanks. With a width of 8 and a name of two double-byte characters, the pairs at 6 and 4
        // become 81 40 and the pair at 2 ends the loop. The test on first stands before the step
        // because i is unsigned and the loop must not run out of the name.
        for (std::size_t i = first + RecCD::Name.Width - 2;; i -= 2) {
            if (rec[i] != ' ' || rec[i + 1] != ' ') break;
            rec[i] = static_cast<char>(0x81);
            rec[i + 1] = static_cast<char>(0x40);
            if (i == first) break;
        }
    }
    const std::string_view kind = RecCD::CodeKind.Of(std::string_view(rec, RecCD::Length));
    if (kind == "BN")
        FOwners->Add(rec);
    else if (kind == "CH")
        FTrainers->Add(rec);
    else if (kind == "KS")
        FJockeys->Add(rec);
}

// A kind without a length here, such as ND, is walked by UpdateStore all the same; ChangeCode then
// logs it and counts the file as done.
std::size_t TNVCodeUpdate::RecordLength(std::string_view kind)
{
    if (kind == "CH") return 3862;
    if (kind == "KS") return 4173;
    if (kind == "NC") return 5098;
    if (kind == "NK") return 5529;
    if (kind == "NS") return 315;
    if (kind == "SE") return 555;
    return 0;
}

bool TNVCodeUpdate::IsCodeFileName(std::string_view kind, std::string_view name)
{
    if (name.size() < 4) return false;
    // The extension is compared in upper case, the stem is not: for kind SE, "SE.dat" and
    // "012.DAT" are taken, "se.DAT" and "12.DAT" are not.
    std::string ext(name.substr(name.size() - 4));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext != ".DAT") return false;
    const std::string_view stem = name.substr(0, name.size() - 4);
    if (stem == kind) return true;
    return stem.size() == 3 && IsDigit(stem[0]) && IsDigit(stem[1]) && IsDigit(stem[2]);
}

bool TNVCodeUpdate::UpdateStore(const std::string& dataFolder)
{
    Log("");
    if (FOwners->HasChanges()) Log("馬主コードの更新があります");
    if (FTrainers->HasChanges()) Log("調教師コード更新があります");
    if (FJockeys->HasChanges()) Log("騎手コードの更新があります");
    Log("");
    static const struct
    {
        const char* Kind;
        const char* Folder;
    } walks[] = {{"SE", "SE"}, {"SE", "SD"}, {"NS", "NS"}, {"ND", "ND"},
                 {"NC", "NC"}, {"CH", "CH"}, {"NK", "NK"}, {"KS", "KS"}};
    // The scan stands left of && so that it runs even after an earlier folder failed; the other
    // way round the first failure would skip the rest.
    bool ok = true;
    for (const auto& w : walks)
        ok = ScanCodeFolder(w.Kind, dataFolder + "/" + w.Folder) && ok;
    return ok;
}

bool TNVCodeUpdate::ScanCodeFolder(const std::string& kind, const std::string& folder)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    bool ok = true;
    for (const fs::directory_entry& e : entries) {
        std::error_code sec;
        const fs::file_status st = e.symlink_status(sec);
        // symlink_status looks at the entry itself, so a link is seen as a link and passed over,
        // which also keeps a link to a parent folder from sending the recursion in circles.
        if (sec || fs::is_symlink(st)) continue;
        if (fs::is_directory(st)) {
            ok = ScanCodeFolder(kind, e.path().string()) && ok;
            continue;
        }
        if (!fs::is_regular_file(st) || !IsCodeFileName(kind, e.path().filename().string())) continue;
        const std::string path = e.path().string();
        if (!ChangeCode(kind, path)) {
            ok = false;
            continue; // a file left as it was is not merged either
        }
        // The merge has to follow the code change, as the rewriting is what can give two records
        // the same code.
        if (kind == "CH" || kind == "KS" || kind == "NC" || kind == "NK") ok = MergeRecord(kind, path) && ok;
    }
    return ok;
}

bool TNVCodeUpdate::ChangeCode(const std::string& kind, const std::string& path)
{
    const std::size_t length = RecordLength(kind);
    if (length == 0) {
        Log("コード変更に対応していません " + kind);
        return true;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return true;
    try {
        TStoreFile file;
        if (!file.Open(path, true)) return true;
        const std::int64_t size = file.Size();
        if (size % static_cast<std::int64_t>(length) != 0) {
            // A partial trailing record (a write cut short) is no record: the whole
            // ones are updated, as every reader of the store takes them.
            Log("Wrong File Size = " + std::to_string(size) + " " + path);
            if (ErrorLog)
                ErrorLog->WriteLog("TNVCodeUpdate: " + path + " ends in a partial record of " +
                                   std::to_string(size % static_cast<std::int64_t>(length)) + " bytes; left as it is");
        }
        const auto start = std::chrono::steady_clock::now();
        Log(path + " コード更新開始");
        const std::int64_t n = size / static_cast<std::int64_t>(length);
        FView.SetRead(n, 0);
        FView.SetStatus(1, FileNameOf(path) + " 更新中");
        // A chunk holds whole records only: for SE, 1048576 / 555 gives 1889 of them. The max
        // keeps room for one record even if a length exceeded ChunkBytes.
        const std::size_t perChunk = std::max<std::size_t>(1, ChunkBytes / length);
        std::vector<char> chunk(perChunk * length);
        const bool any = FOwners->HasChanges() || FTrainers->HasChanges() || FJockeys->HasChanges();
        std::int64_t barAt = 0;
        for (std::int64_t i = 0; i < n;) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(perChunk, n - i));
            const std::int64_t offset = i * static_cast<std::int64_t>(length);
            if (file.ReadAt(offset, chunk.data(), count * length) != count * length)
                throw std::system_error(std::make_error_code(std::errc::io_error), "short read of " + path);
            // i runs along with k, so that i * length is the place in the file of the record at
            // rec, and a write goes back to where the record was read.
            for (std::size_t k = 0; k < count; ++k, ++i) {
                char* rec = chunk.data() + k * length;
                if (any) {
                    // The three trees work on the same buffer in turn, and the record is written
                    // back once when the sum shows a change; an untouched record costs no write.
                    int w = FOwners->ChangeRecord(kind, rec);
                    w += FTrainers->ChangeRecord(kind, rec);
                    w += FJockeys->ChangeRecord(kind, rec);
                    if (w > 0) file.WriteAt(i * static_cast<std::int64_t>(length), rec, length);
                }
                // Moves the bar about every twentieth of the file: with 1000 records at 50, 100
                // and so on. Below 20 records n / 20 is 0 and the bar moves at each one.
                if (i >= barAt + n / 20) {
                    barAt = i;
                    FView.SetRead(n, i);
                }
                FHooks.Yield();
            }
        }
        // The from-time of the changes moves once they are on disk.
        file.Sync();
        FView.SetStatus(1, FileNameOf(path) + " 更新終了");
        FView.SetRead(n, n);
        Log(path + " コード更新終了 " + Elapsed(start) + "秒");
        return true;
    } catch (const std::system_error& e) {
        Log("TfrmNVLink.ChangeCode Exception Error;" + path + ";" + ExceptionClassName(e) + ";" + e.what());
        return false;
    }
}

bool TNVCodeUpdate::MergeRecord(const std::string& kind, const std::string& path)
{
    std::unique_ptr<TRbtreeRecord> tree;
    if (kind == "CH")
        tree = std::make_unique<TRbtreeCH>();
    else if (kind == "KS")
        tree = std::make_unique<TRbtreeKS>();
    else if (kind == "NK")
        tree = std::make_unique<TRbtreeNK>();
    else if (kind == "NC")
        tree = std::make_unique<TRbtreeNC>();
    else
        return true;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return true;
    try {
        const auto start = std::chrono::steady_clock::now();
        Log(path + " レコード統合開始");
        tree->SetHooks(&FHooks);
        tree->LoadFile(path);
        // A file already in order with one record per code would come out the same.
        if (!tree->LoadedInOrder()) tree->SaveFile(path);
        Log(path + " レコード統合終了 " + Elapsed(start) + "秒");
        return true;
    } catch (const std::exception& e) {
        Log("TfrmNVLink.MergeRecord Exception Error;" + path + ";" + ExceptionClassName(e) + ";" + e.what());
        return false;
    }
}
