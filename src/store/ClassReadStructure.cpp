/*
 * Finds, reads and indexes fixed-width records. A lookup binary-searches an index for a key, takes
 * the row number from the entry and reads the data file at row times record width; kinds without
 * an index are sorted files searched directly. The SetIndex methods add entries in memory and hand
 * out rows, and Commit makes data, indexes, counters and entry counts durable together, data
 * first. OpenIndexFiles has to succeed before anything can be committed, and one failed commit
 * blocks the later ones. Searches share FProbe, and the SetIndex methods leave their record in
 * members that the row and runner methods read.
 */
#include "store/ClassReadStructure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"
#include "platform/IniFile.h"
#include "store/ClassCommitJournal.h"
#include "store/ClassSortFileName.h"
#include "store/UnitFolders.h"

namespace {

// Ten zeros mark a runner without a pedigree number. Several runners of one race may carry it, so
// wherever it turns up the horse number has to be compared as well.
constexpr std::string_view NoKetto = "0000000000";

// The record at its full width: cut, or padded with blanks when short.
void CopyRecord(std::string& buffer, std::string_view rec, std::size_t width)
{
    // After these two steps the buffer has exactly width characters, so a field read at a fixed
    // offset inside the width finds blanks, not the end of the string, in a short record.
    buffer.assign(rec.substr(0, width));
    buffer.resize(width, ' ');
}

// Byte 2 read as a number: any byte but "0" counts as non-zero.
bool IsKubunZero(const std::string& buffer, std::size_t at = 2)
{
    // A buffer too short to hold the byte counts as non-zero, so the record is not skipped on that
    // ground.
    return buffer.size() > at && buffer[at] == '0';
}

// Takes CP932 bytes, usually a record or a part of one, and gives UTF-8. Line ends are cut first,
// so a record passed with its CR LF does not break the log line it is put into.
std::string LogText(std::string_view cp932)
{
    while (!cp932.empty() && (cp932.back() == '\n' || cp932.back() == '\r'))
        cp932.remove_suffix(1);
    return SjisToUtf8(cp932);
}

// Joins the fields of an item into out; gives the key's length.
std::size_t ComposeKey(const char* item, std::initializer_list<TRecordField> fields, char* out)
{
    // No bound is checked here: out must hold the sum of the widths. The order of the fields in
    // the list must be the order the file is sorted by, since the joined key is compared as one
    // run of bytes.
    std::size_t n = 0;
    for (const TRecordField& f : fields) {
        std::memcpy(out + n, item + f.Offset, f.Width);
        n += f.Width;
    }
    return n;
}

// Adds a line to a sorted list unless the same line is there.
void InsertSorted(std::vector<std::string>& lines, const std::string& line)
{
    // The position serves both as the duplicate test and as the insertion point, which keeps the
    // list sorted by whole line and so by tag. NextRow relies on that order to end its search
    // early.
    auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it == lines.end() || *it != line) lines.insert(it, line);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Row counters

void TMaxRowList::Add(const std::string& line)
{
    // A line is the tag followed by its counter. Only an identical line is dropped; a line with
    // the same tag and another number is a different line here.
    InsertSorted(FLines, line);
}

// Replaces the whole list by the file's lines. Returns a notice for the user when a damaged file
// was set aside and an empty string otherwise. Throws when the file could not be read, so that
// unread counters are not mistaken for none and saved over.
std::string TMaxRowList::Load(const std::string& path)
{
    // A save killed before its rename leaves its temporary beside the file, which still
    // holds the counters; a run that hands out no new row never saves over it.
    std::error_code ec;
    // The error code is taken and ignored: usually there is no temporary to remove.
    std::filesystem::remove(path + ".tmp", ec);
    std::string text;
    const TSideFile side = ReadSideFile(path, text);
    if (side.State == TSideFile::NotRead) throw std::system_error(EIO, std::generic_category(), side.Notice);
    // Missing or set aside: no counter, so each is taken from its file's records.
    if (side.State != TSideFile::Read) EnsureFileExists(path);
    FLines.clear();
    // Forgetting which tags were checked makes NextRow compare each tag with its file's record
    // count once more after a reload.
    FChecked.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed still counts.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line of blanks counts nothing (the updater resets the file to one).
        if (line.find_first_not_of(' ') != std::string::npos) Add(line);
        start = end + 1;
    }
    // A save of the same counters finds these bytes on disk and leaves the file alone.
    FSavedPath = path;
    // The raw bytes are kept, not the parsed lines. If the file had bare line feeds, another order
    // or a blank line, the bytes NeedsSave composes differ from these and the next save rewrites
    // it.
    FSaved = std::move(text);
    return side.State == TSideFile::SetAside ? side.Notice + "; its rows are counted from their files" : std::string();
}

// Writes one counter file on its own, outside a commit's group. Saved runs only after the durable
// write: if the write throws, FSavedPath stays empty and the next call tries again.
void TMaxRowList::Save(const std::string& path) const
{
    std::string bytes;
    if (!NeedsSave(path, bytes)) return;
    WriteFileDurably(path, bytes);
    Saved(path, std::move(bytes));
}

// Composes the file's new content into bytes in either case and returns false only when the same
// bytes were last saved to the same path and still stand on disk. A true answer obliges the caller
// to write the bytes and then call Saved.
bool TMaxRowList::NeedsSave(const std::string& path, std::string& bytes) const
{
    bytes.clear();
    // A sound line is the tag plus eight digits, and CR LF adds two: hence tag width plus ten.
    bytes.reserve(FLines.size() * (FTagWidth + 10));
    for (const std::string& line : FLines) {
        bytes += line;
        bytes += "\r\n";
    }
    // The comparison in memory comes first as the cheap one. The disk is read only on a match, to
    // notice a file that was changed or removed since the last save.
    if (path == FSavedPath && bytes == FSaved) {
        std::string onDisk;
        if (ReadSideFile(path, onDisk).State == TSideFile::Read && onDisk == bytes) return false;
    }
    FSavedPath.clear(); // until the write is durable, the file's bytes are unknown
    return true;
}

// Call it once the bytes are durable under path. Commit does so after all its renames, so a commit
// that fails earlier leaves the counters marked as unsaved.
void TMaxRowList::Saved(const std::string& path, std::string bytes) const
{
    FSavedPath = path;
    FSaved = std::move(bytes);
}

// Gives the stored number, which is the next free row and not the last one used: with a
// three-character tag, "01200000005" means rows 0 to 4 are taken and gives 5. A missing tag or a
// counter that is not digits gives -1.
std::int64_t TMaxRowList::Get(std::string_view tag) const
{
    for (const std::string& line : FLines) {
        if (std::string_view(line).substr(0, FTagWidth) == tag) {
            TRecordField row{FTagWidth, 8};
            return row.IsDigits(line) ? row.AsInt(line) : -1;
        }
    }
    return -1;
}

// Returns the row for a new record and stores that row plus one. The first request for a tag since
// the load compares the counter with fileCount and raises it when it is lower. With counter 5 and
// 7 records in the file the call returns 7 and stores 8; the next returns 8 without looking at
// fileCount. A counter above the file's count is kept.
std::int64_t TMaxRowList::NextRow(std::string_view tag, std::int64_t fileCount, std::string* correction)
{
    const std::string wanted(tag);
    // The insertion succeeds just once for a tag, so the check is true on the first request only.
    const bool check = FChecked.insert(wanted).second;
    const TRecordField rowField{FTagWidth, 8};
    auto it = FLines.begin();
    for (; it != FLines.end(); ++it) {
        std::string_view lineTag = std::string_view(*it).substr(0, FTagWidth);
        if (lineTag == tag) break;
        // The lines are sorted, so a greater tag proves that the wanted one is missing; the end
        // iterator then stands for "not found".
        if (lineTag > tag) {
            it = FLines.end();
            break;
        }
    }
    std::int64_t row = 0;
    if (it != FLines.end()) {
        // The length must be exact: a line with something behind its eight digits is damaged too.
        // For such a line the old number is not used at all and the row comes from the file's
        // record count.
        const bool damaged = !rowField.IsDigits(*it) || it->size() != FTagWidth + 8;
        row = damaged ? -1 : rowField.AsInt(*it);
        if (damaged || (check && row < fileCount)) {
            std::int64_t fixed = std::max<std::int64_t>(fileCount, damaged ? 0 : row);
            if (correction)
                *correction = "row counter of " + wanted + " corrected from " +
                              (damaged ? "\"" + *it + "\"" : FormatRow(row)) + " to " + FormatRow(fixed) +
                              " (records in the file)";
            row = fixed;
        }
        // The old line has to go before the new one is added below. InsertSorted drops identical
        // lines only, so the tag would otherwise end up with two counters.
        FLines.erase(it);
    } else if (check && fileCount > 0) {
        if (correction)
            *correction =
                "row counter of " + wanted + " missing; set to " + FormatRow(fileCount) + " (records in the file)";
        // No counter but records in the file: the next row is the one behind the last record. For
        // a new, empty file the row stays 0 and no correction is noted.
        row = fileCount;
    }
    // The limit is tested on row + 1 because that is the number written into the eight-digit
    // field.
    if (row + 1 > MaxIndexRow)
        throw std::overflow_error("row of split file " + wanted + " does not fit in eight digits");
    InsertSorted(FLines, wanted + FormatRow(row + 1));
    return row;
}

// ---------------------------------------------------------------------------------------
// Life cycle

namespace {
// The ten index files, in the order they are committed.
std::array<TIndexFile*, 10> IndexFiles(TReadStructure& rs)
{
    return {&rs.fsUMIdx, &rs.fsUM2Idx, &rs.fsRAIdx, &rs.fsSEIdx, &rs.fsSDIdx,
            &rs.fsHRIdx, &rs.fsHNIdx,  &rs.fsSKIdx, &rs.fsNUIdx, &rs.fsNU2Idx};
}
} // namespace

TReadStructure::TReadStructure() = default;

TReadStructure::~TReadStructure()
{
    // Index changes reach their files only through a commit (CloseIndexFiles commits);
    // what no commit took is dropped, never written behind the data it names.
    for (TIndexFile* f : IndexFiles(*this))
        f->DiscardImage();
}

// Returns 0 or the first error. A failure also leaves its text in FOpenFailure, which later keeps
// Commit, FlushIndexFiles and NoteRebuilt from writing and makes CloseIndexFiles discard the
// images.
int TReadStructure::OpenIndexFiles()
{
    // Both are emptied first, so a later attempt can succeed after a failed one and reports only
    // its own repairs.
    FOpenFailure.clear();
    FRepairs.clear();
    // A commit cut off in its renames is finished before anything reads the store.
    try {
        std::vector<std::string> flagged;
        std::vector<std::string> lines = TCommitJournal::RollForward(TCommitJournal::DefaultPath(), &flagged);
        // What cut-off runs left that no journal names any more never came into force.
        for (std::string& line : TCommitJournal::ClearLeftovers(TCommitJournal::DefaultPath()))
            lines.push_back(std::move(line));
        for (const std::string& line : lines) {
            FRepairs.push_back(line);
            LogRepair("TReadStructure.OpenIndexFiles", line);
        }
        // A length the store could not vouch for was left: the kind is rebuilt from its data.
        for (const std::string& kind : flagged)
            SetImportFlag(kind, true);
        // Saved at once: held only in memory, the flags would be lost if the program ended before
        // the rebuild.
        if (!flagged.empty() && Config && !Config->InstallFolder.empty()) Config->SaveConfig();
    } catch (const std::exception& e) {
        // Logged without a box: the caller tells the user (OpenFailure).
        FOpenFailure = e.what();
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TReadStructure.OpenIndexFiles", e.what(), std::string());
        return -999;
    }
    // Must follow the roll-forward above, which may have just put a newer counts file in place.
    LoadCommittedEntries();
    // The list is evaluated from left to right and to its end, so one failing index does not keep
    // the others from being opened. The first non-zero result is the one reported.
    int results[] = {OpenUMIndex(),  OpenUMKyodaiIndex(), OpenRAIndex(), OpenSEIndex(), OpenSDIndex(),
                     OpenHRIndex(),  OpenHNIndex(),       OpenSKIndex(), OpenNUIndex(), OpenNUKyodaiIndex(),
                     LoadSEMaxRow(), LoadSDMaxRow(),      LoadSKMaxRow()};
    for (int r : results)
        if (r != 0) {
            FOpenFailure = "the store's index files could not all be opened (" + std::to_string(r) + ")";
            return r;
        }
    return 0;
}

void TReadStructure::LogRepair(const char* process, const std::string& line)
{
    // Code 0 marks a repair, not an error. Without an error log nothing is written; the caller has
    // put the line into FRepairs itself.
    if (ErrorLog) ErrorLog->WriteErrorQuiet(0, process, line, std::string());
}

namespace {
// The indexes the counts file counts: every main index and the dam indexes.
constexpr const char* MainKinds[] = {"UM", "UM2", "RA", "SE", "SD", "HR", "HN", "SK", "NU", "NU2"};

std::string CommittedEntriesPath()
{
    return GetProgramFolder() + "/Data/IndexCounts.lst";
}
} // namespace

// An unknown name gives a null pointer. NoteRebuilt makes use of this: it appends "2" to the kind,
// which finds an index for UM and NU and nothing for RA or SE.
TIndexFile* TReadStructure::MainIndex(std::string_view kind)
{
    if (kind == "UM") return &fsUMIdx;
    if (kind == "RA") return &fsRAIdx;
    if (kind == "SE") return &fsSEIdx;
    if (kind == "SD") return &fsSDIdx;
    if (kind == "HR") return &fsHRIdx;
    if (kind == "HN") return &fsHNIdx;
    if (kind == "SK") return &fsSKIdx;
    if (kind == "NU") return &fsNUIdx;
    if (kind == "UM2") return &fsUM2Idx;
    if (kind == "NU2") return &fsNU2Idx;
    return nullptr;
}

// Takes the counts file whole or not at all: FCommittedEntries is filled only when each line
// passes, and stays empty otherwise, so CommittedEntries then answers -1 for every kind. The raw
// text and its generation are kept even when the counts are refused.
void TReadStructure::LoadCommittedEntries()
{
    FCommittedEntries.clear();
    FCommittedText.clear();
    const std::string path = CommittedEntriesPath();
    const TSideFile side = ReadSideFile(path, FCommittedText);
    // The next commit raises the generation of whatever stands there, read or not.
    FCommittedGeneration = TCommitJournal::GenerationOf(FCommittedText);
    if (side.State == TSideFile::SetAside || side.State == TSideFile::NotRead) {
        // Taken as absent, as a file of foreign lines is; logged by the read.
        FRepairs.push_back(side.Notice + "; the counts are taken as absent");
        if (side.State == TSideFile::NotRead) LogRepair("TReadStructure.LoadCommittedEntries", FRepairs.back());
        return;
    }
    // Lines "KIND count", as CommittedEntriesText writes them. A file with anything else
    // is taken as absent: a count read wrong would cut committed records.
    std::map<std::string, std::int64_t, std::less<>> counts;
    std::string why;
    std::size_t start = 0;
    int seenGeneration = 0;
    // The first bad line ends the loop, since it already refuses the whole file.
    while (start < FCommittedText.size() && why.empty()) {
        std::size_t end = FCommittedText.find('\n', start);
        if (end == std::string::npos) end = FCommittedText.size();
        const std::string_view line(FCommittedText.data() + start, end - start);
        start = end + 1;
        // A line without a blank has no digits and fails the number test. An empty line gives an
        // empty kind, which names no index, and so refuses the file as well.
        const std::size_t blank = line.find(' ');
        const std::string_view kind = line.substr(0, blank == std::string_view::npos ? line.size() : blank);
        const std::string_view digits = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        std::int64_t count = 0;
        // The conversion stops at the first character that is no digit, so the tests below also
        // ask that it reached the end: "12x" or "12" with a carriage return is refused. The error
        // code catches a number too large for 64 bits.
        const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        // The generation line passes the same number test as a count but is not entered among the
        // counts; it may appear once at most.
        const bool generation = kind == TCommitJournal::GenerationKey;
        if (!generation && std::find(std::begin(MainKinds), std::end(MainKinds), kind) == std::end(MainKinds))
            why = "a line that names no index";
        else if (digits.empty() || digits.front() == '-' || digits.front() == '+' || ec != std::errc() ||
                 at != digits.data() + digits.size())
            why = "count \"" + std::string(digits) + "\" of " + std::string(kind) + " is not a count";
        else if (generation ? seenGeneration++ > 0 : !counts.emplace(std::string(kind), count).second)
            why = std::string(kind) + " counted twice";
    }
    if (!why.empty()) {
        const std::string line = path + " unreadable (" + why + "); taken as absent";
        FRepairs.push_back(line);
        LogRepair("TReadStructure.LoadCommittedEntries", line);
        return;
    }
    // Handed over only after the last line has passed, so no half-read set of counts is ever in
    // use.
    FCommittedEntries = std::move(counts);
}

// Composes the file's content without changing any state. With generation 4 in force the text
// starts with 5, and the member rises only when the written file is read back. An index that is
// not open gets no line, so its count is unknown afterwards, not 0.
std::string TReadStructure::CommittedEntriesText()
{
    // Each commit raises the generation: its journal names the state it leaves.
    std::string text =
        std::string(TCommitJournal::GenerationKey) + " " + std::to_string(FCommittedGeneration + 1) + "\n";
    for (const char* kind : MainKinds)
        if (TIndexFile* f = MainIndex(kind); f && f->IsOpen())
            text += std::string(kind) + " " + std::to_string(f->Count()) + "\n";
    return text;
}

// -1 means that no count is known, which is different from 0, the count of an empty index.
std::int64_t TReadStructure::CommittedEntries(std::string_view kind) const
{
    auto it = FCommittedEntries.find(kind);
    return it == FCommittedEntries.end() ? -1 : it->second;
}

// Records the entry count of a freshly rebuilt index at once, without a commit. Does nothing when
// the index is not open or the store did not open, and reports a failed write instead of throwing
// it.
void TReadStructure::NoteRebuilt(std::string_view kind)
{
    // After a failed open the counts may not have been loaded, and a file written now would lose
    // the lines of the other kinds.
    if (!FOpenFailure.empty()) return;
    TIndexFile* f = MainIndex(kind);
    if (!f || !f->IsOpen()) return;
    // Only the rebuilt kind's count changes (with its dam index's): the others keep their
    // committed ones. The generation rises, as at a commit.
    std::string text =
        std::string(TCommitJournal::GenerationKey) + " " + std::to_string(FCommittedGeneration + 1) + "\n";
    FCommittedEntries[std::string(kind)] = f->Count();
    // Only UM and NU have a dam index. For the other kinds the name is unknown and the next line
    // passes over it.
    const std::string dam = std::string(kind) + "2";
    if (TIndexFile* d = MainIndex(dam); d && d->IsOpen()) FCommittedEntries[dam] = d->Count();
    for (const char* k : MainKinds)
        if (auto it = FCommittedEntries.find(std::string_view(k)); it != FCommittedEntries.end())
            text += std::string(k) + " " + std::to_string(it->second) + "\n";
    if (text == FCommittedText) return;
    try {
        WriteFileDurably(CommittedEntriesPath(), text);
        // Text and generation move on only after the durable write. If it throws, both still
        // describe the file on disk.
        FCommittedText = std::move(text);
        ++FCommittedGeneration;
    } catch (const std::exception& e) {
        // The next check then takes the kind for damaged and rebuilds it again.
        ReportError(-999, "TReadStructure.NoteRebuilt", e.what(), std::string_view(), std::string_view());
    }
}

// Commits, then closes the data files and then the indexes. A failure in one step does not stop
// the later ones, so no file stays open because of another. The first non-zero result is returned,
// the commit's before those of the closes.
int TReadStructure::CloseIndexFiles()
{
    // What the run wrote is committed whole, or (after a failed sync) not at all: the
    // index images and counters of a failed commit are dropped, never written. After a
    // failed open nothing was loaded to write back: the files stay as they are.
    int committed = 0;
    if (!FOpenFailure.empty()) {
        for (TIndexFile* f : IndexFiles(*this))
            f->DiscardImage();
    } else if ((committed = Commit()) != 0) {
        // Has to come before the closes below, so that they find no changed image of the refused
        // commit.
        DropUncommitted();
    }
    try {
        DataFiles.CloseAll();
    } catch (const std::exception& e) {
        ReportError(-999, "TReadStructure.CloseIndexFiles", e.what(), std::string_view(), std::string_view());
    }
    int results[] = {committed,           CloseUMIndex(), CloseUMKyodaiIndex(), CloseRAIndex(),
                     CloseSEIndex(),      CloseSDIndex(), CloseHRIndex(),       CloseHNIndex(),
                     CloseSKIndex(),      CloseNUIndex(), CloseNUKyodaiIndex(), CloseKijunTime(),
                     CloseTempKijunTime()};
    for (int r : results)
        if (r != 0) return r;
    return 0;
}

// Brings memory back to what the files hold. Rereading the counters takes back the rows handed out
// since the last commit, and it also clears the checked marks, so that each tag is compared again
// with the records its file holds by now.
void TReadStructure::DropUncommitted()
{
    for (TIndexFile* f : IndexFiles(*this))
        f->DiscardImage();
    LoadSEMaxRow();
    LoadSDMaxRow();
    LoadSKMaxRow();
}

// Replaces the changed index files alone: no sync of the data files, no journal, no row counters
// and no entry counts, all of which belong to Commit.
int TReadStructure::FlushIndexFiles()
{
    if (!FOpenFailure.empty()) return -999;
    // The changed indexes are written beside their files first and made durable
    // together; a failure leaves every index as it was on disk.
    TReplaceGroup group;
    std::vector<TIndexFile*> written;
    for (TIndexFile* f : IndexFiles(*this)) {
        try {
            // A true answer means that the index had something to write and joined the group.
            // written is therefore in the same order as the group's files.
            if (f->WriteImage(group)) written.push_back(f);
        } catch (const std::exception& e) {
            ReportError(-999, "TReadStructure.FlushIndexFiles", e.what(), f->Path(), std::string_view());
            return -999;
        }
    }
    int result = 0;
    try {
        group.Commit();
    } catch (const TSyncError& e) {
        ReportError(-999, "TReadStructure.FlushIndexFiles", e.what(), e.Path, std::string_view());
        result = -999;
    }
    // The group holds nothing but the indexes of written, in that order, so the first Renamed() of
    // them are those whose files were replaced. After a failure halfway the rest are not reopened,
    // as their files are still the old ones.
    for (std::size_t i = 0; i < group.Renamed(); ++i) {
        // Copied before the reopen, so that the report names the file whatever state a failed
        // reopen leaves behind.
        const std::string path = written[i]->Path();
        try {
            written[i]->Reopen();
        } catch (const std::exception& e) {
            ReportError(-999, "TReadStructure.FlushIndexFiles", e.what(), path, std::string_view());
            result = -999;
        }
    }
    return result;
}

// The order is fixed: sync the data, prepare the replacements, write the journal, rename, remove
// the journal, then bring memory up to date. refuges runs last, when the new state is already in
// force. If it throws, the call returns -999 without setting FCommitFailed, so later commits are
// still possible.
int TReadStructure::Commit(const std::function<void()>& refuges)
{
    // After a failed sync nothing of this run is committed any more: the pages the
    // sync lost would be taken for written. After a failed open the counters and
    // counts were never loaded: a commit would write them empty.
    if (FCommitFailed || !FOpenFailure.empty()) return -999;
    // Each failure up to the reopening of the indexes passes through here and sets FCommitFailed,
    // which makes every later call return -999 at once.
    auto fail = [this](const std::string& what, std::string_view detail) {
        FCommitFailed = true;
        ReportError(-999, "TReadStructure.Commit", what, detail, std::string_view());
        return -999;
    };
    try {
        DataFiles.Sync();
    } catch (const TSyncError& e) {
        // Indexes must never name rows that are not on disk.
        return fail(e.what(), e.Path);
    } catch (const std::exception& e) {
        return fail(e.what(), std::string_view());
    }
    // Every index image and counter is written beside its file and synced, then the
    // journal naming them and the data files' committed lengths is made durable, then
    // they are renamed in place: a cut anywhere leaves the old state or, through the
    // journal's roll-forward, the new one.
    TReplaceGroup group;
    std::vector<TIndexFile*> written;
    struct TCounter
    {
        TMaxRowList* List;
        std::string Path, Bytes;
    };
    std::vector<TCounter> counters;
    std::string counts;
    bool countsWritten = false, journaled = false;
    try {
        for (TIndexFile* f : IndexFiles(*this))
            if (f->WriteImage(group)) written.push_back(f);
        struct
        {
            TMaxRowList* List;
            std::string Path;
        } lists[] = {{&SEMaxRowList, GetSEMaxRowIdxPath()},
                     {&SDMaxRowList, GetSDMaxRowIdxPath()},
                     {&SKMaxRowList, GetSKMaxRowIdxPath()}};
        for (auto& c : lists) {
            std::string bytes;
            // A true answer also makes the list forget its saved state. It stays that way until
            // Saved is called near the end, so counters of a failed commit are still seen as
            // unsaved.
            if (!c.List->NeedsSave(c.Path, bytes)) continue;
            // The replacement is written beside its target, so the folder has to exist, and has to
            // be durable, before the group prepares its files.
            CreateFoldersDurably(std::filesystem::path(c.Path).parent_path().string());
            group.AddBytes(c.Path, bytes);
            counters.push_back({c.List, c.Path, std::move(bytes)});
        }
        // The entry counts the commit leaves, in the same group: an index found with
        // another count later was changed outside a commit.
        counts = CommittedEntriesText();
        // With no changed index or counter the group is empty: then no counts file, no journal and
        // no new generation are written, and the commit has only synced the data.
        countsWritten = !group.IsEmpty();
        if (countsWritten) group.AddBytes(CommittedEntriesPath(), counts);
        if (!group.IsEmpty()) {
            // The temporaries must be on disk before the journal names them, or a roll-forward
            // could put an incomplete file in place.
            group.Prepare();
            const std::string journal = TCommitJournal::DefaultPath();
            std::vector<TCommitJournal::TLength> lengths;
            // Only the lengths an index can vouch for: the files a set-up appends to of
            // the other kinds wait for the sort, which judges their records.
            for (const auto& [path, bytes] : DataFiles.Synced())
                if (TCommitJournal::HoldsLength(journal, {path, bytes})) lengths.push_back({path, bytes});
            // Set before the write, because a write that fails midway may already have left a
            // journal that the handler below has to remove.
            journaled = true;
            TCommitJournal::Write(journal, group.Renames(), lengths);
            group.Rename(true);
            // Only now are all the names in place. Removed any earlier, the journal could not
            // finish renames that were cut off.
            TCommitJournal::Remove(journal);
        }
    } catch (const std::exception& e) {
        // Before the first rename the commit is dropped whole, journal and all; after
        // it the journal stays, and the next open finishes what it names.
        if (journaled && group.Renamed() == 0) ::unlink(TCommitJournal::DefaultPath().c_str());
        // A sync error carries the path of its file, which goes into the report; other exceptions
        // have just their text.
        const auto* sync = dynamic_cast<const TSyncError*>(&e);
        return fail(e.what(), sync ? std::string_view(sync->Path) : std::string_view());
    }
    // Reached only when all renames are done, so what the lists hold as saved is what stands on
    // disk.
    for (auto& [list, path, bytes] : counters)
        list->Saved(path, std::move(bytes));
    // Reading the file back brings the new counts, the raised generation and the text together
    // from what is now in place.
    if (countsWritten) LoadCommittedEntries();
    // A rename puts another file under the name, while a handle opened earlier still reads the
    // replaced one. Each written index is therefore opened again.
    for (TIndexFile* f : written) {
        try {
            f->Reopen();
        } catch (const std::exception& e) {
            return fail(e.what(), f->Path());
        }
    }
    if (refuges) {
        try {
            refuges();
        } catch (const std::exception& e) {
            ReportError(-999, "TReadStructure.Commit", e.what(), std::string_view(), std::string_view());
            return -999;
        }
    }
    return 0;
}

// Detail and logLine are passed as CP932 bytes, mostly cut from a record, and converted here;
// message is logged as it is. An empty logLine leaves out the second entry.
void TReadStructure::ReportError(int code, const char* process, const std::string& message, std::string_view detail,
                                 std::string_view logLine)
{
    if (!ErrorLog) return;
    ErrorLog->WriteError(code, process, message, LogText(detail));
    if (!logLine.empty()) ErrorLog->WriteLog(LogText(logLine));
}

// ---------------------------------------------------------------------------------------
// Generic verbs

int TReadStructure::OpenData(TStoreFile& f, const std::string& path, bool write)
{
    // 0 means open, now or already before. -902 stands for a file that cannot be had, including an
    // empty path, which the path builders give for an unusable key; -999 stands for an exception,
    // which is logged and not passed on.
    if (f.IsOpen()) return 0;
    if (path.empty()) return -902;
    try {
        return f.Open(path, write) ? 0 : -902;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(std::string("TReadStructure: ") + e.what());
        return -999;
    }
}

int TReadStructure::CloseData(TStoreFile& f)
{
    // No exception leaves here, so the lookups can close a file from inside their own catch
    // blocks.
    try {
        f.Close();
        return 0;
    } catch (...) {
        return -999;
    }
}

int TReadStructure::ReadData(TStoreFile& f, std::size_t width, std::int64_t row, std::string& buffer)
{
    // Sized before any test, so even after a failure the buffer has the full width and field
    // offsets stay inside it.
    buffer.resize(width);
    // A row of -1, as the Find methods give it for a missing key, comes out as -902 here without a
    // test of its own in the caller.
    if (!f.IsOpen() || row < 0) return -902;
    // With a width of 100, row 3 is bytes 300 to 399. Anything less than a full record, as at the
    // end of the file, counts as not found.
    return f.ReadAt(row * static_cast<std::int64_t>(width), buffer.data(), width) == width ? 0 : -902;
}

int TReadStructure::OpenIndex(TIndexFile& f, const std::string& path)
{
    try {
        f.Open(path);
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(std::string("TReadStructure: ") + e.what());
        return -999;
    }
}

int TReadStructure::CloseIndex(TIndexFile& f)
{
    try {
        f.Close();
        return 0;
    } catch (const std::exception& e) {
        ReportError(-999, "TReadStructure.CloseIndex", e.what(), f.Path(), std::string_view());
        return -999;
    }
}

// Compares the first compared bytes of each entry with the key. Pos is the hit when Found is set
// and otherwise the place where the key belongs, which the SetIndex methods pass straight to
// Insert. If compared is shorter than the entry's key, several entries can match and the hit may
// be any of them.
TProbeResult TReadStructure::SearchIndex(TIndexFile& f, std::size_t compared, std::string_view key)
{
    return BinarySearch(
        f.Count(), &FHooks, [&](std::int64_t n) { return f.Entry(n); },
        [&](const char* e) { return CompareBytes(e, compared, key); });
}

// Turns a key into the row of its record in the data file, or -1 when no entry matches. Row 0 is
// valid, so callers have to test for a negative result, not for zero.
std::int64_t TReadStructure::FindIndex(TIndexFile& f, const TIndexLayout& layout, std::string_view key,
                                       std::size_t compared)
{
    TProbeResult r = SearchIndex(f, compared, key);
    if (!r.Found) return -1;
    return EntryRow(f.Entry(r.Pos), layout);
}

// The reverse of FindIndex: the answer is a position in the index, not a row of the data file, and
// a key that is present gives -1. A missing key gives the place where it would stand.
std::int64_t TReadStructure::LocateIndex(TIndexFile& f, std::size_t compared, std::string_view key)
{
    TProbeResult r = SearchIndex(f, compared, key);
    return r.Found ? -1 : r.Pos;
}

int TReadStructure::SearchSorted(TStoreFile& f, std::size_t width, std::initializer_list<TRecordField> fields,
                                 std::string_view key, std::string& buffer)
{
    // The buffer is filled with NUL bytes first, so after a miss or with a closed file it still
    // has the full width and holds no older record.
    buffer.assign(width, '\0');
    if (!f.IsOpen()) return -902;
    FProbe.resize(width);
    // Must hold the joined width of the fields given; ComposeKey does not check it.
    char composed[256];
    TProbeResult r = BinarySearch(
        f.Count(width), &FHooks, [&](std::int64_t n) { return ProbeRecord(f, width, n); },
        [&](const char* item) { return CompareBytes(composed, ComposeKey(item, fields, composed), key); });
    if (!r.Found) return -902;
    // The search ends on the record it hits, so FProbe still holds that record and need not be
    // read again.
    buffer.assign(FProbe);
    return 0;
}

// The pointer leads into FProbe and is good only until the next probe. A short read gives a null
// pointer, which tells the search that there is no record to compare.
const char* TReadStructure::ProbeRecord(TStoreFile& f, std::size_t width, std::int64_t n)
{
    FProbe.resize(width);
    return f.ReadAt(n * static_cast<std::int64_t>(width), FProbe.data(), width) == width ? FProbe.data() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Data files of the indexed kinds

int TReadStructure::OpenRA()
{
    // RA has a single data file, so its open takes no key. SE, SD, SK, O1, HC and HD are split
    // over several files, and their opens need a key to name the right one.
    return OpenData(fsRA, GetRADatPath());
}
int TReadStructure::ReadRA(std::int64_t row, std::string& buffer)
{
    return ReadData(fsRA, StoreWidth::RA, row, buffer);
}
int TReadStructure::CloseRA()
{
    return CloseData(fsRA);
}
int TReadStructure::OpenHR()
{
    return OpenData(fsHR, GetHRDatPath());
}
int TReadStructure::ReadHR(std::int64_t row, std::string& buffer)
{
    return ReadData(fsHR, StoreWidth::HR, row, buffer);
}
int TReadStructure::CloseHR()
{
    return CloseData(fsHR);
}
int TReadStructure::OpenUM()
{
    return OpenData(fsUM, GetUMDatPath());
}
int TReadStructure::ReadUM(std::int64_t row, std::string& buffer)
{
    return ReadData(fsUM, StoreWidth::UM, row, buffer);
}
int TReadStructure::CloseUM()
{
    return CloseData(fsUM);
}
int TReadStructure::OpenNU()
{
    return OpenData(fsNU, GetNUDatPath());
}
int TReadStructure::ReadNU(std::int64_t row, std::string& buffer)
{
    return ReadData(fsNU, StoreWidth::NU, row, buffer);
}
int TReadStructure::CloseNU()
{
    return CloseData(fsNU);
}
int TReadStructure::OpenHN()
{
    return OpenData(fsHN, GetHNDatPath());
}
int TReadStructure::ReadHN(std::int64_t row, std::string& buffer)
{
    return ReadData(fsHN, StoreWidth::HN, row, buffer);
}
int TReadStructure::CloseHN()
{
    return CloseData(fsHN);
}

int TReadStructure::OpenSK(std::string_view key)
{
    // Tells by the read handle alone that the file is open, which holds because both handles are
    // opened and closed together.
    if (fsSK.IsOpen()) return 0;
    const std::string path = GetSKDatPath(key);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenSK", "birth year is not four digits", key, std::string_view());
        return -902;
    }
    int r = OpenData(fsSK, path, false);
    // If the write handle cannot be opened, the read handle is closed again. Otherwise the next
    // call would find fsSK open and report success without a file to write to.
    if (r == 0 && (r = OpenData(fsSKWrite, path, true)) != 0) fsSK.Close();
    // The pedigree write-back and the sale merge write through fsSKWrite and note the
    // file for the next commit's sync when they do (WriteSK).
    return r;
}

void TReadStructure::WriteSK(std::int64_t offset, const char* data, std::size_t n)
{
    // Noted at each write: a commit between two writes syncs and forgets the file.
    DataFiles.NoteWritten(fsSKWrite.Path());
    // The offset is in bytes, not in rows, and OpenSK must have opened the file before.
    fsSKWrite.WriteAt(offset, data, n);
}

// Puts the open SK file into the next commit's sync although this call writes nothing to it. With
// the file closed it does nothing.
void TReadStructure::NoteSKReliedOn()
{
    if (fsSKWrite.IsOpen()) DataFiles.NoteWritten(fsSKWrite.Path());
}

int TReadStructure::ReadSK(std::int64_t row, std::string& buffer)
{
    return ReadData(fsSK, StoreWidth::SK, row, buffer);
}

int TReadStructure::CloseSK()
{
    // Both handles are closed before the results are looked at, so a failure of the first does not
    // leave the second open.
    int a = CloseData(fsSK);
    int b = CloseData(fsSKWrite);
    return a ? a : b;
}

int TReadStructure::OpenSE(std::string_view key)
{
    // An open file is kept whatever the key says. To move on to the file of another tag the caller
    // must call CloseSE first, or it goes on reading the old one; the other split kinds work the
    // same way.
    if (fsSE.IsOpen()) return 0;
    const std::string path = GetSEDatPath(key);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenSE", "file tag is not three digits", key, std::string_view());
        return -902;
    }
    return OpenData(fsSE, path);
}

int TReadStructure::ReadSE(std::int64_t row, std::string& buffer)
{
    return ReadData(fsSE, StoreWidth::SE, row, buffer);
}
int TReadStructure::CloseSE()
{
    return CloseData(fsSE);
}

int TReadStructure::OpenSD(std::string_view key)
{
    if (fsSD.IsOpen()) return 0;
    const std::string path = GetSDDatPath(key);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenSD", "file tag is not three digits", key, std::string_view());
        return -902;
    }
    return OpenData(fsSD, path);
}

// SD files hold the same records as SE files, hence the SE width. They are split by the date of
// the race, the SE files by the pedigree number.
int TReadStructure::ReadSD(std::int64_t row, std::string& buffer)
{
    return ReadData(fsSD, StoreWidth::SE, row, buffer);
}
int TReadStructure::CloseSD()
{
    return CloseData(fsSD);
}

// Opens RA, reads one record by its race key and closes RA again, also when the caller had it open
// before the call. The buffer holds blanks when the file cannot be opened or the key is missing.
int TReadStructure::LookupRA(std::string_view key, std::string& buffer)
{
    buffer.assign(StoreWidth::RA, ' ');
    int r = OpenRA();
    if (r != 0) return r;
    // An exception from the search is turned into -999 here, so that the close below is reached on
    // every path.
    try {
        std::int64_t row = FindRA(key);
        r = row < 0 ? -902 : ReadRA(row, buffer);
    } catch (...) {
        r = -999;
    }
    CloseRA();
    return r;
}

// Collects the records of one horse in index order. An empty list gives -902. After -999 the list
// may hold the records read before the exception.
int TReadStructure::ListSE(std::string_view ketto, std::vector<std::string>& list)
{
    list.clear();
    int r = OpenSE(ketto);
    if (r != 0) return r;
    try {
        std::string key(ketto);
        // Fourteen zeros fill the key up to the 24 characters of an SE entry's race and horse
        // number, the lowest value these can have. For 2001100001 the key is
        // 200110000100000000000000, which lies before or on the horse's first entry.
        key.append("00000000000000");
        // Walk from the first entry of the horse, also when an entry equals the key.
        std::int64_t n = SearchIndex(fsSEIdx, IdxLayout::SE.KeyLength, key).Pos;
        std::string rec;
        for (const char* e; (e = fsSEIdx.Entry(n)) != nullptr; ++n) {
            // The entries begin with the pedigree number, so a horse's runs stand together and the
            // first foreign entry ends them.
            if (CompareBytes(e, 10, ketto) != 0) break;
            // A row that cannot be read ends the walk; the records collected up to there still
            // count as a result.
            if (ReadSE(EntryRow(e, IdxLayout::SE), rec) != 0) break;
            list.push_back(rec);
        }
        r = list.empty() ? -902 : 0;
    } catch (...) {
        r = -999;
    }
    CloseSE();
    return r;
}

// ---------------------------------------------------------------------------------------
// Sorted data files searched in place

int TReadStructure::OpenBT()
{
    return OpenData(fsBT, GetBTDatPath());
}
// This and the searches below need the file sorted in ascending byte order by the very fields they
// name. In a file sorted otherwise a record that is there can be missed without any error.
int TReadStructure::SearchBT(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsBT, StoreWidth::BT, {RecBT::BreedingNum}, key, buffer);
}
int TReadStructure::CloseBT()
{
    return CloseData(fsBT);
}
int TReadStructure::OpenKS()
{
    return OpenData(fsKS, GetKSDatPath());
}
int TReadStructure::SearchKS(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsKS, StoreWidth::KS, {RecKS::Code}, key, buffer);
}
int TReadStructure::CloseKS()
{
    return CloseData(fsKS);
}
int TReadStructure::OpenCH()
{
    return OpenData(fsCH, GetCHDatPath());
}
int TReadStructure::SearchCH(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsCH, StoreWidth::CH, {RecCH::Code}, key, buffer);
}
int TReadStructure::CloseCH()
{
    return CloseData(fsCH);
}
int TReadStructure::OpenNK()
{
    return OpenData(fsNK, GetNKDatPath());
}
// NK records are searched through the KS code field, so the code must stand at the same place in
// both. NC does the same with CH, NB with BR and NN with BN.
int TReadStructure::SearchNK(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsNK, StoreWidth::NK, {RecKS::Code}, key, buffer);
}
int TReadStructure::CloseNK()
{
    return CloseData(fsNK);
}
int TReadStructure::OpenNC()
{
    return OpenData(fsNC, GetNCDatPath());
}
int TReadStructure::SearchNC(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsNC, StoreWidth::NC, {RecCH::Code}, key, buffer);
}
int TReadStructure::CloseNC()
{
    return CloseData(fsNC);
}
int TReadStructure::OpenBR()
{
    return OpenData(fsBR, GetBRDatPath());
}
// The file is sorted by code and then by name, and this key needs both, joined without a
// separator. GetName searches the same file by the code alone, which works because the code comes
// first in that order.
int TReadStructure::SearchBR(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsBR, StoreWidth::BR, {RecBR::Code, RecBR::Name}, key, buffer);
}
int TReadStructure::CloseBR()
{
    return CloseData(fsBR);
}
int TReadStructure::OpenNB()
{
    return OpenData(fsNB, GetNBDatPath());
}
int TReadStructure::SearchNB(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsNB, StoreWidth::NB, {RecBR::Code, RecBR::Name}, key, buffer);
}
int TReadStructure::CloseNB()
{
    return CloseData(fsNB);
}
int TReadStructure::OpenBN()
{
    return OpenData(fsBN, GetBNDatPath());
}
int TReadStructure::SearchBN(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsBN, StoreWidth::BN, {RecBN::Code, RecBN::Name}, key, buffer);
}
int TReadStructure::CloseBN()
{
    return CloseData(fsBN);
}
int TReadStructure::OpenNN()
{
    return OpenData(fsNN, GetNNDatPath());
}
int TReadStructure::SearchNN(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsNN, StoreWidth::NN, {RecBN::Code, RecBN::Name}, key, buffer);
}
int TReadStructure::CloseNN()
{
    return CloseData(fsNN);
}
int TReadStructure::OpenNR()
{
    return OpenData(fsNR, GetNRDatPath());
}
int TReadStructure::CloseNR()
{
    return CloseData(fsNR);
}
int TReadStructure::OpenNS()
{
    return OpenData(fsNS, GetNSDatPath());
}
int TReadStructure::CloseNS()
{
    return CloseData(fsNS);
}

int TReadStructure::OpenO1(std::string_view date)
{
    if (fsO1.IsOpen()) return 0;
    const std::string path = GetO1DatPath(date);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenO1", "date is not eight digits", date, std::string_view());
        return -902;
    }
    return OpenData(fsO1, path);
}

// The key is the race's year, month and day, JyoCD and race number, joined in this order. It is
// looked up in the file of whatever date was opened.
int TReadStructure::SearchO1(std::string_view key, std::string& buffer)
{
    return SearchSorted(fsO1, StoreWidth::O1, {RecRace::Year, RecRace::MonthDay, RecRace::JyoCD, RecRace::RaceNum}, key,
                        buffer);
}

int TReadStructure::CloseO1()
{
    return CloseData(fsO1);
}

int TReadStructure::OpenHC(std::string_view year)
{
    if (fsHC.IsOpen()) return 0;
    const std::string path = GetHCDatPath(year);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenHC", "year is not four digits", year, std::string_view());
        return -902;
    }
    return OpenData(fsHC, path);
}

int TReadStructure::CloseHC()
{
    return CloseData(fsHC);
}

int TReadStructure::OpenHD(std::string_view date)
{
    if (fsHD.IsOpen()) return 0;
    const std::string path = GetHDDatPath(date);
    if (path.empty()) {
        ReportError(-902, "TReadStructure.OpenHD", "date is not eight digits", date, std::string_view());
        return -902;
    }
    return OpenData(fsHD, path);
}

int TReadStructure::CloseHD()
{
    return CloseData(fsHD);
}

// Runs one lookup with its own open and close, for any master whose three methods are passed in.
// The buffer holds blanks when the open fails and NUL bytes when the search misses.
int TReadStructure::LookupOwner(int (TReadStructure::*open)(),
                                int (TReadStructure::*search)(std::string_view, std::string&),
                                int (TReadStructure::*close)(), std::size_t width, std::string_view key,
                                std::string& buffer)
{
    buffer.assign(width, ' ');
    try {
        (this->*close)();
        // The close before it makes sure of a fresh handle, because OpenData leaves an open file
        // as it is. A handle the caller had open is gone after the call.
        int r = (this->*open)();
        if (r != 0) return r;
        r = (this->*search)(key, buffer);
        (this->*close)();
        return r;
    } catch (...) {
        (this->*close)();
        return -999;
    }
}

int TReadStructure::LookupBN(std::string_view key, std::string& buffer)
{
    return LookupOwner(&TReadStructure::OpenBN, &TReadStructure::SearchBN, &TReadStructure::CloseBN, StoreWidth::BN,
                       key, buffer);
}

int TReadStructure::LookupNN(std::string_view key, std::string& buffer)
{
    return LookupOwner(&TReadStructure::OpenNN, &TReadStructure::SearchNN, &TReadStructure::CloseNN, StoreWidth::NN,
                       key, buffer);
}

// The file must already be open. An empty string stands for a closed file, an unknown code and a
// blank name alike. If several records share the code, the name comes from the one the search
// hits.
std::string TReadStructure::GetName(TStoreFile& f, std::size_t width, const TRecordField& name, std::string_view code)
{
    std::string rec;
    if (SearchSorted(f, width, {RecBR::Code}, code, rec) != 0) return {};
    return TrimSjis(name.Of(rec));
}

std::string TReadStructure::GetBRName(std::string_view code)
{
    return GetName(fsBR, StoreWidth::BR, RecBR::Name, code);
}
std::string TReadStructure::GetNBName(std::string_view code)
{
    return GetName(fsNB, StoreWidth::NB, RecBR::Name, code);
}

// Opens and closes BR around the search, so it also closes a file the caller had open. For many
// names in a row, open the file once and call GetBRName.
std::string TReadStructure::LookupBRName(std::string_view code)
{
    if (OpenBR() != 0) return {};
    std::string name = GetBRName(code);
    CloseBR();
    return name;
}

std::string TReadStructure::LookupNBName(std::string_view code)
{
    if (OpenNB() != 0) return {};
    std::string name = GetNBName(code);
    CloseNB();
    return name;
}

// NR and NS list the newest test first: the date runs descending, the rest ascending.
int TReadStructure::SearchNR(std::string_view key, std::string& buffer)
{
    buffer.assign(StoreWidth::NR, '\0');
    if (!fsNR.IsOpen()) return -902;
    const std::size_t width = StoreWidth::NR;
    FProbe.resize(width);
    TProbeResult r = BinarySearch(
        fsNR.Count(width), &FHooks, [&](std::int64_t n) { return ProbeRecord(fsNR, width, n); },
        [&](const char* item) {
            // The sign is turned for the date alone. With key date 20240105 a record of 20240110
            // compares as greater, -c makes it come before the key, and the search goes on towards
            // the older tests.
            int c = CompareBytes(item + 11, 8, key.substr(0, 8));
            // Reached only with equal dates, so of these twelve bytes the last four decide, in
            // ascending order.
            return c != 0 ? -c : CompareBytes(item + 11, 12, key);
        });
    if (!r.Found) return -902;
    buffer.assign(FProbe);
    return 0;
}

// Gives the place of the key in the file, 0 when the file is not open and -1 when a record with
// this very key exists. FindNSBefore therefore tests for an open file itself before it calls.
std::int64_t TReadStructure::LocateNS(std::string_view key)
{
    if (!fsNS.IsOpen()) return 0;
    const std::size_t width = StoreWidth::NS;
    FProbe.resize(width);
    std::string_view date = key.substr(0, 8);
    std::string_view rest = key.size() > 8 ? key.substr(8) : std::string_view();
    TProbeResult r = BinarySearch(
        fsNS.Count(width), &FHooks, [&](std::int64_t n) { return ProbeRecord(fsNS, width, n); },
        [&](const char* item) {
            int c = CompareBytes(item + 11, 8, date);
            // The sixteen bytes behind the date run ascending, so this comparison keeps its sign.
            return c != 0 ? -c : CompareBytes(item + 19, 16, rest);
        });
    return r.Found ? -1 : r.Pos;
}

int TReadStructure::FindNSBefore(std::string_view date, std::string_view horse, std::string& record)
{
    if (!fsNS.IsOpen()) return -902;
    const std::size_t width = StoreWidth::NS;
    // The newest tests come first: the search jumps over every test of the date and
    // later (a key above all of the date's), and the horse's newest earlier test is
    // its first record from there on.
    std::string key(date.substr(0, 8));
    // A date shorter than eight characters is filled up with zeros, so that the sixteen bytes
    // added next begin at the ninth character, where LocateNS splits the key.
    key.resize(8, '0');
    key.append(16, '\xff');
    // With tests of 20240110, 20240105 and 20240103 in the file and the date 20240105, the key
    // falls behind the second record and the result is 2, the first earlier test.
    std::int64_t offset = LocateNS(key);
    if (offset < 0) return -902;
    offset *= static_cast<std::int64_t>(width);
    // From here on the file is read straight through, 2048 records at a time, because the records
    // of one horse are spread over the dates.
    const std::size_t perChunk = 2048;
    std::vector<char> chunk(width * perChunk);
    for (;;) {
        // The division drops an incomplete record at the end of the file.
        std::size_t got = fsNS.ReadAt(offset, chunk.data(), chunk.size()) / width;
        for (std::size_t i = 0; i < got; ++i) {
            FHooks.Yield();
            const char* rec = chunk.data() + i * width;
            // The date is tested once more, so the record returned is earlier than the date asked
            // for even where the file's order does not hold.
            if (CompareBytes(rec + 25, 10, horse) == 0 && CompareBytes(rec + 11, 8, date) < 0) {
                record.assign(rec, width);
                return 0;
            }
        }
        // A chunk that is not full was the last one, so the horse has no earlier test.
        if (got < perChunk) return -902;
        offset += static_cast<std::int64_t>(got * width);
    }
}

// Fills ResultList with the records of the horse named by the key's first ten characters, starting
// at the place the whole key would take. The key should thus be one that no record has, below the
// horse's first: an exact hit gives -1, as do a closed file and a failed read. A horse without
// records gives 0 and an empty list.
int TReadStructure::ListHC(std::string_view key)
{
    ResultList.clear();
    if (!fsHC.IsOpen()) return -1;
    const std::size_t width = StoreWidth::HC;
    FProbe.resize(width);
    // The search takes a null pointer as "no record" and ends as if the key were missing. The flag
    // keeps a failed read apart from a real miss.
    bool shortRead = false;
    char composed[32];
    TProbeResult r = BinarySearch(
        fsHC.Count(width), &FHooks,
        [&](std::int64_t n) -> const char* {
            if (fsHC.ReadAt(n * static_cast<std::int64_t>(width), FProbe.data(), width) == width) return FProbe.data();
            shortRead = true;
            return nullptr;
        },
        [&](const char* item) {
            return CompareBytes(
                composed, ComposeKey(item, {RecHC::KettoNum, RecHC::ChokyoDate, RecHC::ChokyoTime}, composed), key);
        });
    if (r.Found || shortRead) return -1;
    std::string_view ketto = key.substr(0, 10);
    std::string rec(width, '\0');
    // Starts at the insertion place and ends at the first record of another horse or at the end of
    // the file.
    for (std::int64_t n = r.Pos;; ++n) {
        if (fsHC.ReadAt(n * static_cast<std::int64_t>(width), rec.data(), width) != width) break;
        if (CompareBytes(rec.data() + RecHC::KettoNum.Offset, 10, ketto) != 0) break;
        ResultList.push_back(rec);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Index files

int TReadStructure::OpenRAIndex()
{
    return OpenIndex(fsRAIdx, GetRAIdxPath());
}
// The key is the twelve-character race key that RaceKeyOf builds. HR uses the same key, so one key
// finds a race in both indexes.
std::int64_t TReadStructure::FindRA(std::string_view key)
{
    return FindIndex(fsRAIdx, IdxLayout::RA, key, 12);
}
std::int64_t TReadStructure::LocateRA(std::string_view key)
{
    return LocateIndex(fsRAIdx, 12, key);
}
int TReadStructure::CloseRAIndex()
{
    return CloseIndex(fsRAIdx);
}
int TReadStructure::OpenHRIndex()
{
    return OpenIndex(fsHRIdx, GetHRIdxPath());
}
std::int64_t TReadStructure::FindHR(std::string_view key)
{
    return FindIndex(fsHRIdx, IdxLayout::HR, key, 12);
}
std::int64_t TReadStructure::LocateHR(std::string_view key)
{
    return LocateIndex(fsHRIdx, 12, key);
}
int TReadStructure::CloseHRIndex()
{
    return CloseIndex(fsHRIdx);
}
int TReadStructure::OpenUMIndex()
{
    return OpenIndex(fsUMIdx, GetUMIdxPath());
}
std::int64_t TReadStructure::FindUM(std::string_view key)
{
    return FindIndex(fsUMIdx, IdxLayout::UM, key, 10);
}
std::int64_t TReadStructure::LocateUM(std::string_view key)
{
    return LocateIndex(fsUMIdx, 10, key);
}
int TReadStructure::CloseUMIndex()
{
    return CloseIndex(fsUMIdx);
}
int TReadStructure::OpenUMKyodaiIndex()
{
    return OpenIndex(fsUM2Idx, GetUM2IdxPath());
}
// A key of twenty characters: the dam's breeding number and then the horse's own number. The foals
// of one dam therefore stand side by side in this index.
std::int64_t TReadStructure::LocateUMKyodai(std::string_view key)
{
    return LocateIndex(fsUM2Idx, 20, key);
}
int TReadStructure::CloseUMKyodaiIndex()
{
    return CloseIndex(fsUM2Idx);
}
int TReadStructure::OpenNUIndex()
{
    return OpenIndex(fsNUIdx, GetNUIdxPath());
}
std::int64_t TReadStructure::FindNU(std::string_view key)
{
    return FindIndex(fsNUIdx, IdxLayout::NU, key, 10);
}
std::int64_t TReadStructure::LocateNU(std::string_view key)
{
    return LocateIndex(fsNUIdx, 10, key);
}
int TReadStructure::CloseNUIndex()
{
    return CloseIndex(fsNUIdx);
}
int TReadStructure::OpenNUKyodaiIndex()
{
    return OpenIndex(fsNU2Idx, GetNU2IdxPath());
}
std::int64_t TReadStructure::LocateNUKyodai(std::string_view key)
{
    return LocateIndex(fsNU2Idx, 20, key);
}
int TReadStructure::CloseNUKyodaiIndex()
{
    return CloseIndex(fsNU2Idx);
}
int TReadStructure::OpenHNIndex()
{
    return OpenIndex(fsHNIdx, GetHNIdxPath());
}
std::int64_t TReadStructure::FindHN(std::string_view key)
{
    return FindIndex(fsHNIdx, IdxLayout::HN, key, 10);
}
int TReadStructure::CloseHNIndex()
{
    return CloseIndex(fsHNIdx);
}
int TReadStructure::OpenSKIndex()
{
    return OpenIndex(fsSKIdx, GetSKIdxPath());
}
// Searches by pedigree number compare the first ten characters only.
std::int64_t TReadStructure::FindSK(std::string_view ketto)
{
    // Entries here have fourteen key characters, the pedigree number and the birth year, so this
    // search matches on the leading part of the key.
    return FindIndex(fsSKIdx, IdxLayout::SK, ketto, 10);
}
int TReadStructure::CloseSKIndex()
{
    return CloseIndex(fsSKIdx);
}
int TReadStructure::OpenSEIndex()
{
    return OpenIndex(fsSEIdx, GetSEIdxPath());
}
// The 24 characters are the pedigree number (10), the race key (12) and the horse number (2). The
// entry's three-character file tag behind them is not compared.
std::int64_t TReadStructure::LocateSE(std::string_view key)
{
    return LocateIndex(fsSEIdx, 24, key);
}
int TReadStructure::CloseSEIndex()
{
    return CloseIndex(fsSEIdx);
}
int TReadStructure::OpenSDIndex()
{
    return OpenIndex(fsSDIdx, GetSDIdxPath());
}
// The same 24 characters as for SE but in another order: race key (12), horse number (2), pedigree
// number (10). The runners of one race thus stand together.
std::int64_t TReadStructure::LocateSD(std::string_view key)
{
    return LocateIndex(fsSDIdx, 24, key);
}
int TReadStructure::CloseSDIndex()
{
    return CloseIndex(fsSDIdx);
}

// Finds a run even when the horse number in the key differs from the stored one: a key ending in
// 05 still hits an entry of the same horse and race ending in 07. The key must have 24 characters;
// any other length finds nothing.
std::int64_t TReadStructure::FindSE(std::string_view key)
{
    // One run of one horse is its first 22 characters; the horse number only steers.
    TProbeResult r = BinarySearch(
        fsSEIdx.Count(), &FHooks, [&](std::int64_t n) { return fsSEIdx.Entry(n); },
        [&](const char* e) {
            if (key.size() == 24 && std::memcmp(e, key.data(), 22) == 0) return 0;
            // Equality can come up here only for a key of another length. It is turned into "go on
            // to the right", so such a key never counts as a hit.
            int c = CompareBytes(e, 24, key);
            return c == 0 ? -1 : c;
        });
    return r.Found ? EntryRow(fsSEIdx.Entry(r.Pos), IdxLayout::SE) : -1;
}

// Gives the first entry that is not below the key, also when several entries share it. The walks
// over a race need this, as an ordinary search may land in the middle of the race.
std::int64_t TReadStructure::LowerBoundIndex(TIndexFile& f, std::size_t compared, std::string_view key)
{
    return LowerBound(
        f.Count(), &FHooks, [&](std::int64_t n) { return f.Entry(n); },
        [&](const char* e) { return CompareBytes(e, compared, key.substr(0, compared)); });
}

std::int64_t TReadStructure::FirstSDEntry(std::string_view raceKey)
{
    return LowerBoundIndex(fsSDIdx, 12, raceKey.substr(0, 12));
}

// Takes the horse from RecSE and only the race from its argument, so RecSE must hold the runner's
// record before the call. Returns the row in the SD file or -1.
std::int64_t TReadStructure::FindSDRunner(std::string_view raceKey)
{
    raceKey = raceKey.substr(0, 12);
    std::string_view ketto = RecSE::KettoNum.Of(RecSE);
    std::string_view umaban = RecSE::Umaban.Of(RecSE);
    // Walks the entries of the race one by one instead of searching for the full key, since the
    // horse number inside that key may have changed since the entry was made.
    for (std::int64_t n = FirstSDEntry(raceKey);; ++n) {
        FHooks.Yield();
        const char* e = fsSDIdx.Entry(n);
        if (!e || CompareBytes(e, 12, raceKey) != 0) return -1;
        if (CompareBytes(e + IdxSD::KettoNum.Offset, 10, ketto) != 0) continue;
        // A real pedigree number is enough for a match. For ten zeros the horse number has to
        // agree too, or the entry could belong to another unnumbered runner of the race.
        if (CompareBytes(e + IdxSD::Umaban.Offset, 2, umaban) == 0 || ketto != NoKetto)
            return EntryRow(e, IdxLayout::SD);
    }
}

// ---------------------------------------------------------------------------------------
// Row counters

int TReadStructure::LoadMaxRow(TMaxRowList& list, const std::string& path)
{
    try {
        // A notice about a file set aside is not a failure: it joins the repairs for the caller to
        // show, and the result stays 0.
        if (std::string notice = list.Load(path); !notice.empty()) FRepairs.push_back(std::move(notice));
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(std::string("TReadStructure: ") + e.what());
        return -999;
    }
}

// Writes the counters at once and by themselves, outside the group that Commit replaces together
// with the indexes.
int TReadStructure::SaveMaxRow(TMaxRowList& list, const std::string& path)
{
    try {
        list.Save(path);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(std::string("TReadStructure: ") + e.what());
        return -999;
    }
    return 0;
}

int TReadStructure::LoadSEMaxRow()
{
    return LoadMaxRow(SEMaxRowList, GetSEMaxRowIdxPath());
}
int TReadStructure::SaveSEMaxRow()
{
    return SaveMaxRow(SEMaxRowList, GetSEMaxRowIdxPath());
}
int TReadStructure::LoadSDMaxRow()
{
    return LoadMaxRow(SDMaxRowList, GetSDMaxRowIdxPath());
}
int TReadStructure::SaveSDMaxRow()
{
    return SaveMaxRow(SDMaxRowList, GetSDMaxRowIdxPath());
}
int TReadStructure::LoadSKMaxRow()
{
    return LoadMaxRow(SKMaxRowList, GetSKMaxRowIdxPath());
}
int TReadStructure::SaveSKMaxRow()
{
    return SaveMaxRow(SKMaxRowList, GetSKMaxRowIdxPath());
}

// Hands out the next row of a split file. An empty dataPath means that the tag could not name a
// file, and it is refused before any counter is touched.
std::int64_t TReadStructure::NextRow(TMaxRowList& list, std::string_view tag, const std::string& dataPath)
{
    if (dataPath.empty()) throw std::invalid_argument("file tag \"" + LogText(tag) + "\" is not digits");
    std::int64_t fileCount = 0;
    // The size of the file is asked only for a tag not yet checked since the load. Size divided by
    // record width is the record count: 1000 bytes at width 100 make 10, and an incomplete record
    // at the end is not counted.
    if (!list.IsChecked(tag)) fileCount = GetFileSizeByName(dataPath) / static_cast<std::int64_t>(list.RecordWidth());
    std::string correction;
    std::int64_t row = list.NextRow(tag, fileCount, &correction);
    if (!correction.empty() && ErrorLog) ErrorLog->WriteLog("TReadStructure: " + LogText(correction));
    return row;
}

// Reads its tag from RecSE, which SetIndexSE has to fill first: the first three digits of the
// pedigree number. Each call uses up a row, so it may run only when an entry will really be added.
std::int64_t TReadStructure::NextSERow()
{
    std::string_view tag = RecSE::KettoNum.Of(RecSE).substr(0, 3);
    return NextRow(SEMaxRowList, tag, GetSEDatPath(tag));
}

// The tag is the first three digits of the race date: 20240105 gives 202, so one file takes the
// races of ten years.
std::int64_t TReadStructure::NextSDRow()
{
    std::string_view tag = RecRace::Date.Of(RecSE).substr(0, 3);
    return NextRow(SDMaxRowList, tag, GetSDDatPath(tag));
}

std::int64_t TReadStructure::NextSKRow(std::string_view year)
{
    // The SK files are split by the full birth year, so the tag has four digits here and not
    // three.
    year = year.substr(0, 4);
    return NextRow(SKMaxRowList, year, GetSKDatPath(year));
}

// ---------------------------------------------------------------------------------------
// Index maintenance

std::int64_t TReadStructure::NewSingleRow(TIndexFile& f, std::int64_t newRow, const std::string& dataPath,
                                          std::size_t width)
{
    // The importers pass the data file's record count: entries folded or lost must not
    // hand out the row of a stored record. Callers without one (they append the record
    // at the index's count themselves) keep the entry count.
    std::int64_t row = newRow < 0 ? f.Count() : newRow;
    // The row itself may reach the limit. No counter of row + 1 is stored for these kinds, unlike
    // in TMaxRowList::NextRow.
    if (row > MaxIndexRow) throw std::overflow_error("index full");
    return row;
}

int TReadStructure::SetIndexSingle(TIndexFile& f, std::string& buffer, std::string_view rec, std::size_t width,
                                   const std::string& key, const char* process, std::size_t detailLength,
                                   std::int64_t newRow, const std::string& dataPath)
{
    // The results are the same for all SetIndex methods: 1 for a new entry, 2 for a key already
    // there, 0 for a record whose kubun byte is "0", which leaves the index alone, and -900 for an
    // error that was reported.
    try {
        CopyRecord(buffer, rec, width);
        if (IsKubunZero(buffer)) return 0;
        // An empty key means that the kind is keyed by its race; the key is then built from the
        // padded copy, not from the record as it came.
        std::string k = key.empty() ? RaceKeyOf(buffer) : key;
        TProbeResult r = SearchIndex(f, k.size(), k);
        if (r.Found) return 2;
        // The position comes from the search just above and is good only as long as nothing else
        // is inserted in between.
        f.Insert(r.Pos, MakeIndexEntry(k, NewSingleRow(f, newRow, dataPath, width)));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, process, e.what(), rec.substr(0, detailLength), rec);
        return -900;
    }
}

int TReadStructure::SetIndexRA(std::string_view rec, std::int64_t newRow)
{
    return SetIndexSingle(fsRAIdx, RecRA, rec, StoreWidth::RA, std::string(), "FormMain - SetIndexRA", 30, newRow,
                          GetRADatPath());
}

int TReadStructure::SetIndexHR(std::string_view rec, std::int64_t newRow)
{
    return SetIndexSingle(fsHRIdx, RecHR, rec, StoreWidth::HR, std::string(), "FormMain - SetIndexHR", 30, newRow,
                          GetHRDatPath());
}

int TReadStructure::SetIndexHN(std::string_view rec, std::int64_t newRow)
{
    return SetIndexSingle(fsHNIdx, RecHN, rec, StoreWidth::HN, std::string(RecHN::BreedingNum.Of(rec)),
                          "FormMain - SetIndexHN", 30, newRow, GetHNDatPath());
}

// Adds a horse under its ten-character number. The record must already have been copied to full
// width and its kubun byte tested, which SetIndexUM and SetIndexNU do.
int TReadStructure::SetIndexKyosoba(TIndexFile& f, const std::string& rec, const TRecordField& keyField,
                                    const char* process, std::int64_t newRow, const std::string& dataPath,
                                    std::size_t width)
{
    const std::string key(keyField.Of(rec));
    try {
        TProbeResult r = SearchIndex(f, 10, key);
        if (r.Found) return 2;
        f.Insert(r.Pos, MakeIndexEntry(key, NewSingleRow(f, newRow, dataPath, width)));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, process, e.what(), key, key);
        return -900;
    }
}

// Adds the dam-and-horse entry to the second index. It must run after the horse's own entry
// exists, because the row is taken from there; without one it reports an error and returns -900.
// The UM layout serves NU as well.
int TReadStructure::SetIndexKyodai(TIndexFile& idx, TIndexFile& idx2, const std::string& rec,
                                   const TRecordField& keyField, const TRecordField& damField, const char* process)
{
    std::string key(damField.Of(rec));
    key.append(keyField.Of(rec));
    try {
        // The horse's row in its data file: the one of its entry in the horse index.
        std::int64_t row = FindIndex(idx, IdxLayout::UM, keyField.Of(rec), 10);
        if (row < 0) throw std::runtime_error("horse not in its index");
        TProbeResult r = SearchIndex(idx2, 20, key);
        if (r.Found) return 2;
        idx2.Insert(r.Pos, MakeIndexEntry(key, row));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, process, e.what(), key, key);
        return -900;
    }
}

int TReadStructure::SetIndexUM(std::string_view rec, std::int64_t newRow)
{
    try {
        CopyRecord(RecUM, rec, StoreWidth::UM);
        if (IsKubunZero(RecUM)) return 0;
        // SetIndexUM_Kyosoba has no parameter, so the row reaches it through the member.
        // Afterwards it goes back to -1, which means "take the index's entry count".
        FNewRow = newRow;
        int r = SetIndexUM_Kyosoba();
        FNewRow = -1;
        // Also run for a horse already known, so that a missing dam entry is added. Its own result
        // is not passed on: a failure there is reported, but the caller gets the outcome for the
        // horse.
        if (r == 1 || r == 2) SetIndexUM_Kyodai();
        return r;
    } catch (const std::exception& e) {
        ReportError(-900, "FormMain - SetIndexUM", e.what(), rec.substr(0, 27), rec);
        return -900;
    }
}

int TReadStructure::SetIndexUM_Kyosoba()
{
    return SetIndexKyosoba(fsUMIdx, RecUM, RecUM::KettoNum, "FormMain - SetIndexUM_Kyosoba", FNewRow, GetUMDatPath(),
                           StoreWidth::UM);
}

int TReadStructure::SetIndexUM_Kyodai()
{
    return SetIndexKyodai(fsUMIdx, fsUM2Idx, RecUM, RecUM::KettoNum, RecUM::DamBreedingNum,
                          "FormMain - SetIndexUM_Kyodai");
}

int TReadStructure::SetIndexNU(std::string_view rec, std::int64_t newRow)
{
    try {
        CopyRecord(RecNU, rec, StoreWidth::NU);
        if (IsKubunZero(RecNU)) return 0;
        FNewRow = newRow;
        int r = SetIndexNU_Kyosoba();
        FNewRow = -1;
        // As for UM, the dam entry comes second because it copies the row of the horse's entry.
        if (r == 1 || r == 2) SetIndexNU_Kyodai();
        return r;
    } catch (const std::exception& e) {
        ReportError(-900, "FormMain - SetIndexNU", e.what(), rec.substr(0, 27), rec);
        return -900;
    }
}

int TReadStructure::SetIndexNU_Kyosoba()
{
    return SetIndexKyosoba(fsNUIdx, RecNU, RecNU::HorseNum, "FormMain - SetIndexNU_Kyosoba", FNewRow, GetNUDatPath(),
                           StoreWidth::NU);
}

int TReadStructure::SetIndexNU_Kyodai()
{
    return SetIndexKyodai(fsNUIdx, fsNU2Idx, RecNU, RecNU::HorseNum, RecNU::DamBreedingNum,
                          "FormMain - SetIndexNU_Kyodai");
}

// Serves two record layouts that go into one index. The key is the pedigree number followed by the
// birth year, fourteen characters, and the year also names the data file.
int TReadStructure::SetIndexSKCommon(std::string& buffer, std::string_view rec, std::size_t width,
                                     const TRecordField& kubun, const TRecordField& ketto, const TRecordField& year)
{
    try {
        CopyRecord(buffer, rec, width);
        if (IsKubunZero(buffer, kubun.Offset)) return 0;
        std::string key(ketto.Of(buffer));
        key.append(year.Of(buffer));
        // Tested before the search and before a row is asked for, since the year has to name a
        // data file.
        if (!year.IsDigits(buffer)) throw std::invalid_argument("birth year is not four digits");
        TProbeResult r = SearchIndex(fsSKIdx, 14, key);
        if (r.Found) return 2;
        // Asked only after the search has missed: each call moves the counter, so a record already
        // known would leave an unused row behind.
        const std::int64_t row = NextSKRow(year.Of(buffer));
        fsSKIdx.Insert(r.Pos, MakeIndexEntry(key, row));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, "FormMain - SetIndexSK", e.what(), rec.substr(0, 30), rec);
        return -900;
    }
}

// This record has a length and field places of its own. SetIndexSK1 takes one of the store's width
// with the RecSanku places. A horse added by either is found by the other.
int TReadStructure::SetIndexSK(std::string_view rec)
{
    return SetIndexSKCommon(RecSK, rec, FindRecordKind("SK")->Length, RecHeader::DataKubun, RecSK::KettoNum,
                            RecSK::BirthYear);
}

int TReadStructure::SetIndexSK1(std::string_view rec)
{
    return SetIndexSKCommon(RecSK1, rec, StoreWidth::SK, RecSanku::DataKubun, RecSanku::KettoNum, RecSanku::BirthYear);
}

// Indexes a run under its horse. The key has 27 characters: pedigree number (10), race key (12),
// horse number (2) and file tag (3). A known run whose horse number has changed keeps its row and
// has its entry corrected.
int TReadStructure::SetIndexSE(std::string_view rec)
{
    try {
        CopyRecord(RecSE, rec, StoreWidth::SE);
        if (IsKubunZero(RecSE)) return 0;
        std::string key(RecSE::KettoNum.Of(RecSE));
        key.append(RaceKeyOf(RecSE));
        key.append(RecSE::Umaban.Of(RecSE));
        const std::string_view tag = RecSE::KettoNum.Of(RecSE).substr(0, 3);
        // Refused before the search, since a tag that names no file could get no row either.
        if (GetSEDatPath(tag).empty()) throw std::invalid_argument("pedigree number does not begin with three digits");
        key.append(tag); // 27 characters: key part and tag
        TProbeResult r = BinarySearch(
            fsSEIdx.Count(), &FHooks, [&](std::int64_t n) { return fsSEIdx.Entry(n); },
            [&](const char* e) {
                // The horse number at characters 22 and 23 is left out of the match, so a run is
                // recognised after its number was changed. Those two characters still help to
                // steer the search below.
                if (std::memcmp(e, key.data(), 22) == 0 && std::memcmp(e + 24, key.data() + 24, 3) == 0) return 0;
                int c = CompareBytes(e, 27, key);
                return c == 0 ? -1 : c;
            });
        if (r.Found) {
            const char* e = fsSEIdx.Entry(r.Pos);
            if (std::memcmp(e + 22, key.data() + 22, 2) != 0) {
                // The change is made in a copy and written back with Overwrite. Only the key part
                // is replaced, and the row behind it stays. The order of the index holds too,
                // because the 22 characters in front already set the entry apart from its
                // neighbours.
                std::string entry(e, IdxLayout::SE.Width);
                entry.replace(0, 27, key);
                fsSEIdx.Overwrite(r.Pos, entry);
            }
            return 2;
        }
        fsSEIdx.Insert(r.Pos, MakeIndexEntry(key, NextSERow()));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, "FormMain - SetIndexSE", e.what(), rec.substr(0, 30), rec);
        return -900;
    }
}

// Indexes the same run under its race, with the key race (12), horse number (2), pedigree number
// (10) and tag (3). It fills RecSE as SetIndexSE does, and NextSDRow takes the date from there.
int TReadStructure::SetIndexSD(std::string_view rec)
{
    try {
        CopyRecord(RecSE, rec, StoreWidth::SE);
        if (IsKubunZero(RecSE)) return 0;
        const std::string raceKey = RaceKeyOf(RecSE);
        const std::string_view ketto = RecSE::KettoNum.Of(RecSE);
        const std::string_view umaban = RecSE::Umaban.Of(RecSE);
        const std::string_view tag = RecRace::Date.Of(RecSE).substr(0, 3);
        if (GetSDDatPath(tag).empty()) throw std::invalid_argument("race date does not begin with three digits");
        std::string key = raceKey;
        key.append(umaban);
        key.append(ketto);
        key.append(tag);

        // Walk the race from its first entry: runners without a pedigree number share
        // one key, so an exact hit may lie in the middle of them.
        std::int64_t p = FirstSDEntry(raceKey);
        for (;; ++p) {
            FHooks.Yield();
            const char* e = fsSDIdx.Entry(p);
            if (!e || std::memcmp(e, raceKey.data(), 12) != 0) break;
            if (CompareBytes(e + IdxSD::KettoNum.Offset, 10, ketto) != 0) continue;
            // Same horse and same horse number: the run is already indexed and nothing has to
            // change.
            if (CompareBytes(e + IdxSD::Umaban.Offset, 2, umaban) == 0) return 2;
            if (ketto == NoKetto) continue; // another runner without pedigree number
            // The same horse with a new horse number: the key is replaced in place and the row
            // stays, so the entry still leads to the record already stored.
            std::string entry(e, IdxLayout::SD.Width);
            entry.replace(0, 27, key);
            fsSDIdx.Overwrite(p, entry);
            return 2;
        }
        // After the loop p is the first entry behind the race, or the end of the index. The new
        // runner goes behind the others of its race, which keeps each race in one piece for the
        // walks.
        fsSDIdx.Insert(p, MakeIndexEntry(key, NextSDRow()));
        return 1;
    } catch (const std::exception& e) {
        ReportError(-900, "FormMain - SetIndexSD", e.what(), rec.substr(0, 30), rec);
        return -900;
    }
}

// ---------------------------------------------------------------------------------------
// Other members

namespace {

// Kinds kept in one file per date. The builder makes the path from the eight-digit date.
struct TDayFile
{
    const char* kind;
    std::string (*builder)(std::string_view);
};
const TDayFile DayFiles[] = {{"DM", GetDMDatPath}, {"TM", GetTMDatPath}, {"H1", GetH1DatPath}, {"H6", GetH6DatPath},
                             {"O1", GetO1DatPath}, {"O2", GetO2DatPath}, {"O3", GetO3DatPath}, {"O4", GetO4DatPath},
                             {"O5", GetO5DatPath}, {"O6", GetO6DatPath}};

const TDayFile* FindDayFile(std::string_view kind)
{
    for (const TDayFile& d : DayFiles)
        if (kind == d.kind) return &d;
    return nullptr;
}

} // namespace

// Gives the part of the record that names its data file. SE and HC records go into two files each,
// and selector tells which; the other kinds ignore it. The result is a view into rec and must not
// outlive it. It is empty for a kind with a single file, an unknown kind or another selector.
std::string_view TReadStructure::DataFileKey(std::string_view rec, int selector)
{
    const std::string_view kind = RecHeader::RecordSpec.Of(rec);
    auto at = [&](std::size_t offset, std::size_t width) { return TRecordField{offset, width}.Of(rec); };
    // Selector 0 takes the first three digits of the pedigree number at byte 30, for the SE file;
    // selector 1 takes the first three of the race date at byte 11, for the SD file.
    if (kind == "SE") return selector == 0 ? at(30, 3) : selector == 1 ? at(11, 3) : std::string_view();
    // The year that names the HC file stands at byte 24 and is not the year of the date at byte
    // 12, which names the HD file.
    if (kind == "HC") return selector == 0 ? at(24, 4) : selector == 1 ? at(12, 8) : std::string_view();
    if (kind == "SK") return at(21, 4);
    if (FindDayFile(kind)) return at(11, 8);
    return {};
}

// An empty result means that the record has no file: its kind is unknown or the selector is
// neither 0 nor 1 for SE and HC. For a key that is not digits the builders themselves give an
// empty path.
std::string TReadStructure::GetDataFileName(std::string_view rec, int selector) const
{
    const std::string_view kind = RecHeader::RecordSpec.Of(rec);
    const std::string_view key = DataFileKey(rec, selector);
    if (kind == "SE") {
        if (selector == 0) return GetSEDatPath(key);
        return selector == 1 ? GetSDDatPath(key) : std::string();
    }
    if (kind == "HC") {
        if (selector == 0) return GetHCDatPath(key);
        return selector == 1 ? GetHDDatPath(key) : std::string();
    }
    if (kind == "SK") return GetSKDatPath(key);
    if (const TDayFile* d = FindDayFile(kind)) return d->builder(key);
    struct TSingle
    {
        const char* kind;
        std::string (*builder)();
    };
    static const TSingle singles[] = {
        {"UM", GetUMDatPath}, {"HR", GetHRDatPath}, {"KS", GetKSDatPath}, {"CH", GetCHDatPath}, {"BR", GetBRDatPath},
        {"BN", GetBNDatPath}, {"RA", GetRADatPath}, {"HN", GetHNDatPath}, {"HS", GetHSDatPath}, {"BT", GetBTDatPath},
        {"NU", GetNUDatPath}, {"NK", GetNKDatPath}, {"NC", GetNCDatPath}, {"NB", GetNBDatPath}, {"NN", GetNNDatPath},
        {"TK", GetTKDatPath}, {"WF", GetWFDatPath}, {"JG", GetJGDatPath}, {"RC", GetRCDatPath}, {"YS", GetYSDatPath},
        {"HY", GetHYDatPath}, {"CS", GetCSDatPath}, {"NR", GetNRDatPath}, {"NS", GetNSDatPath}};
    for (const TSingle& s : singles)
        if (kind == s.kind) return s.builder();
    return {};
}

// SD is not in the list although it has an index: its files hold SE records, so no record names SD
// as its kind.
bool TReadStructure::IsIndexedKind(std::string_view kind)
{
    for (const char* k : {"UM", "RA", "SE", "HR", "HN", "SK", "NU"})
        if (kind == k) return true;
    return false;
}

// The field counts in hundreds, so 1234 gives 123400. For SyozokuCD "3" the amount comes from the
// NU record with the same number, which needs NU open; a closed file or a missing horse gives 0.
std::int64_t TReadStructure::GetHonSyokin(std::string_view umRecord)
{
    if (RecUM::SyozokuCD.Of(umRecord) != "3") return RecUM::HonSyokinHeichi.AsInt(umRecord) * 100;
    if (!fsNU.IsOpen()) return 0;
    std::int64_t row = FindNU(RecUM::KettoNum.Of(umRecord));
    std::string nu;
    if (row < 0 || ReadNU(row, nu) != 0) return 0;
    return RecNU::HonSyokinHeichi.AsInt(nu) * 100;
}

// ---------------------------------------------------------------------------------------
// Affiliation of jockeys and trainers across the two masters

namespace {

// Byte places, counted from 0, at which jockey and trainer records keep the same facts, so that
// one routine can read both.
struct TPersonLayout
{
    std::size_t codeAt;
    std::size_t syozokuAt;
    std::size_t regionAt;
    std::size_t trainerAt; // 0: none
};

// The one-byte affiliation at 230 is followed by the region at 231 to 250; the trainer's name is
// at 256 to 263.
constexpr TPersonLayout KisyuLayout{11, 230, 231, 256};
constexpr TPersonLayout ChokyosiLayout{11, 194, 195, 0};

// Reads affiliation and trainer from one record. Both are emptied first, so a record that is too
// short leaves nothing of an earlier person behind.
void PersonPair(const std::string& rec, const TPersonLayout& l, std::string& affiliation, std::string& trainer)
{
    affiliation.clear();
    trainer.clear();
    // A jockey record needs at least 264 bytes (256 + 8), a trainer record 215 (195 + 20).
    if (rec.size() < l.regionAt + 20 || (l.trainerAt && rec.size() < l.trainerAt + 8)) return;
    SyozokuToText(std::string_view(rec).substr(l.syozokuAt, 1), std::string_view(rec).substr(l.regionAt, 20),
                  affiliation);
    if (l.trainerAt) trainer = TrimSjis(std::string_view(rec).substr(l.trainerAt, 8));
}

} // namespace

// Looks a person up in both masters: the record passed for `mode` is used as it is,
// the other master is searched with its code. A master that is not open or has no
// such code leaves its pair empty.
static void ChoosePersonPair(TReadStructure& rs, const std::string& central, const std::string& local, int mode,
                             const TPersonLayout& layout, TStoreFile& centralFile, TStoreFile& localFile,
                             int (TReadStructure::*searchCentral)(std::string_view, std::string&),
                             int (TReadStructure::*searchLocal)(std::string_view, std::string&),
                             std::string& affiliation, std::string* trainer)
{
    // A search overwrites the buffer it is given, so it works on copies.
    std::string c = central; // the caller's records stay as they are
    std::string n = local;
    std::string cAff, cTrainer, nAff, nTrainer;
    if (centralFile.IsOpen()) {
        // With mode 0 the central record passed in is used without a search. Otherwise the code in
        // the local record leads to it, provided that record is long enough to hold the five
        // characters.
        bool have = mode == 0;
        if (!have && n.size() >= layout.codeAt + 5)
            have = (rs.*searchCentral)(std::string_view(n).substr(layout.codeAt, 5), c) == 0;
        if (have) PersonPair(c, layout, cAff, cTrainer);
    }
    if (localFile.IsOpen()) {
        bool have = mode == 1;
        // The code is read from the caller's record and not from the copy c, which the search
        // above may have overwritten.
        if (!have && central.size() >= layout.codeAt + 5)
            have = (rs.*searchLocal)(std::string_view(central).substr(layout.codeAt, 5), n) == 0;
        if (have) PersonPair(n, layout, nAff, nTrainer);
    }
    // Affiliation and trainer are taken from the same master, so the two cannot come from
    // different records.
    bool first = PreferFirstSyozoku(cAff, nAff);
    affiliation = first ? cAff : nAff;
    if (trainer) *trainer = first ? cTrainer : nTrainer;
}

// KS and NK must be opened by the caller. A master that is closed simply adds nothing to the
// choice.
void TReadStructure::GetKisyuName(const std::string& ks, const std::string& nk, int mode, std::string& affiliation,
                                  std::string& trainer)
{
    ChoosePersonPair(*this, ks, nk, mode, KisyuLayout, fsKS, fsNK, &TReadStructure::SearchKS, &TReadStructure::SearchNK,
                     affiliation, &trainer);
}

void TReadStructure::GetChokyosiName(const std::string& ch, const std::string& nc, int mode, std::string& affiliation)
{
    // Trainers have no trainer of their own: the layout has 0 for that place, and the null pointer
    // leaves the second result out.
    ChoosePersonPair(*this, ch, nc, mode, ChokyosiLayout, fsCH, fsNC, &TReadStructure::SearchCH,
                     &TReadStructure::SearchNC, affiliation, nullptr);
}

namespace {
// Null until SetReadStructure is called, so users of GetReadStructure have to expect a null
// pointer.
TReadStructure* ProgramReadStructure = nullptr;
} // namespace

TReadStructure* GetReadStructure()
{
    return ProgramReadStructure;
}

// Only the pointer is stored. The caller keeps ownership, and an object set earlier is not
// deleted; pass null before the current one is destroyed.
void SetReadStructure(TReadStructure* readStructure)
{
    ProgramReadStructure = readStructure;
}
