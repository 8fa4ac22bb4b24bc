/*
 * Writes records one at a time into the store, choosing the way by the record's kind: rows of
 * indexed data files, sorted images held in memory, plain appends during a set-up import, or the
 * collector of realtime records. Two out files are the shared state. The caller opens the file a
 * record belongs to before handing the record to ReflectText, because a record whose own path
 * differs from the open one is refused. Closing saves a changed image, and the gathered file
 * writes are flushed once both out files are closed. CommitStore then lets the read layer commit.
 * Writer errors are mostly logged rather than thrown.
 */
#include "import/ClassTablesNV.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/UnitRowFinders.h"
#include "store/UnitSankuRecord.h"
#include "import/UnitTableHelpers.h"
#include "store/ClassReadStructure.h"
#include "store/UnitFolders.h"

namespace fs = std::filesystem;

namespace {

using TableHelpers::ComposeKey;
using TableHelpers::IsOrdinaryKubun;
using TableHelpers::LogText;

constexpr const char* Process = "ClassTablesNV - ";
// Must hold the joined key fields of a merge into a newest-first image; the longest in the table
// below is NS with 2 + 2 + 2 = 6 bytes after its date.
constexpr std::size_t MaxKeyLength = 128;

// One handler shared by all TNVTables objects. Being local to a function, it is built on first use
// and so can be set at any time during start-up.
TNVTables::TMessageBoxHandler& BoxHandler()
{
    static TNVTables::TMessageBoxHandler handler;
    return handler;
}

// An offspring record of the SK1 files: the pedigree number, then "SK".
bool IsSankuRecord(std::string_view rec)
{
    // The length test has to come first: substr(10, 2) throws on a view shorter than 10 bytes.
    return rec.size() >= SankuRecordLength && rec.substr(10, 2) == "SK";
}

} // namespace

// Merges rec into an image sorted by date descending and then by the rest fields ascending. With
// stored dates 20240301 and 20240201, an incoming 20240215 sorts after the first and before the
// second and is inserted between them. The image must already be in this order, or the binary
// search misses an equal key and a duplicate goes in.
TMergeResult MergeIntoNewestFirst(TRecordImage& image, std::string_view rec, const TRecordField& date,
                                  std::span<const TRecordField> rest, const TRunHooks* hooks)
{
    const std::size_t width = image.Width();
    if (rec.size() < width) throw std::length_error("record shorter than its file's width");
    char key[MaxKeyLength], stored[MaxKeyLength];
    const std::size_t keyLength = ComposeKey(rec.data(), rest, key);
    const std::string_view keyView(key, keyLength);
    const TProbeResult r = BinarySearch(
        image.Count(), hooks, [&](std::int64_t n) { return image.At(n); },
        [&](const char* item) {
            // A later stored date stands before the record.
            int c = std::memcmp(item + date.Offset, rec.data() + date.Offset, date.Width);
            // memcmp promises only a sign, so the result is brought to -1, 0 or 1 before it is
            // negated; negating the smallest int would overflow.
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            if (c != 0) return -c;
            return CompareBytes(stored, ComposeKey(item, rest, stored), keyView);
        });
    if (!r.Found) {
        image.Insert(r.Pos, rec.data());
        return TMergeResult::Inserted;
    }
    // The date in the key is not the creation date compared here. An equal creation date still
    // overwrites, so sending the same record again is harmless.
    if (!IsNotOlder(rec, std::string_view(image.At(r.Pos), width))) return TMergeResult::Kept;
    image.Overwrite(r.Pos, rec.data());
    return TMergeResult::Replaced;
}

// ---------------------------------------------------------------------------------------
// Writer tables

struct TNVIndexedWriter
{
    const char* Name;
    RowFinders::TSetIndex SetIndex;
    // Gives the data file row the index holds for the record's key. WriteIndexed checks its range
    // before using it.
    std::int64_t (*Find)(TReadStructure&, std::string_view rec);
    RowFinders::TSameKey SameKey;
    const char* Flag; // the import flag of the kind's index
    std::size_t Width;
    bool LocalRule;     // a stored "A" record gives way whatever the dates
    int Selector;       // out file 1 or 2
    std::size_t Kubun;  // offset of the data kubun (2, or 12 in SK1); the date follows it
    std::size_t Detail; // bytes of the record in an error block
};

struct TNVImageWriter
{
    const char* Kind;
    const char* Name;
    std::size_t Width;
    TRecordField Keys[4];
    // Entries of Keys from this count on are zero-filled and must stay out of comparisons, which
    // is why readers go through KeyFields.
    std::size_t KeyCount;
    TReplaceRule Rule;
    bool NewestFirst; // Keys[0] is a date kept descending
    std::size_t Detail;

    std::span<const TRecordField> KeyFields() const { return {Keys, KeyCount}; }
};

namespace {

using namespace RowFinders;

// Adapter for the Find column: the read layer looks up by the key field, while the table needs one
// signature that takes the whole record.
std::int64_t FindNU(TReadStructure& rs, std::string_view rec)
{
    return rs.FindNU(RecNU::HorseNum.Of(rec));
}
std::int64_t FindSK1(TReadStructure& rs, std::string_view rec)
{
    return rs.FindSK(RecSanku::OwnKettoNum.Of(rec));
}

// Fills two members at once, Keys and KeyCount. The four fields join to 4 + 4 + 2 + 2 = 12 bytes;
// bytes 21-24 lie between them and take no part in the key.
#define RACE_KEY {{11, 4}, {15, 4}, {19, 2}, {25, 2}}, 4
using R = TReplaceRule;
constexpr std::size_t Whole = 0; // the whole record in an error block

// clang-format off
const TNVImageWriter ImageWriters[] = {
    {"NK", "ReflectNKText", 5529,   {{11, 5}}, 1,                       R::NotOlder, false, Whole},
    {"NC", "ReflectNCText", 5098,   {{11, 5}}, 1,                       R::NotOlder, false, Whole},
    {"NB", "ReflectNBText", 657,    {{11, 8}, {91, 72}}, 2,             R::NotOlder, false, Whole},
    {"NN", "ReflectNNText", 709,    {{11, 6}, {81, 64}}, 2,             R::NotOlder, false, Whole},
    {"H1", "ReflectH1Text", 28955,  RACE_KEY,                           R::NotOlder, false, 27},
    {"H6", "ReflectH6Text", 102890, RACE_KEY,                           R::NotOlder, false, 27},
    {"O1", "ReflectO1Text", 962,    RACE_KEY,                           R::Odds,     false, Whole},
    {"O2", "ReflectO2Text", 2042,   RACE_KEY,                           R::Odds,     false, Whole},
    {"O3", "ReflectO3Text", 2654,   RACE_KEY,                           R::Odds,     false, Whole},
    {"O4", "ReflectO4Text", 4031,   RACE_KEY,                           R::Odds,     false, Whole},
    {"O5", "ReflectO5Text", 12293,  RACE_KEY,                           R::Odds,     false, 27},
    {"O6", "ReflectO6Text", 83285,  RACE_KEY,                           R::Odds,     false, 27},
    {"NR", "ReflectNRText", 434,    {{11, 8}, {19, 2}, {21, 2}}, 3,     R::NotOlder, true,  Whole},
    {"NS", "ReflectNSText", 315,    {{11, 8}, {19, 2}, {21, 2}, {23, 2}}, 4, R::NotOlder, true, Whole},
};

// SE and SD share the width of 555 because the same SE record is written to both out files under
// two different indexes. In the SK row the kubun is at 12, so its date is taken from bytes 13-20.
const TNVIndexedWriter IndexedWriters[] = {
    {"ReflectRAText", SetIndexRA,  FindRA,  SameRace,       "RA", 1272,              true,  0, 2,  30},
    {"ReflectSEText", SetIndexSE,  FindSE,  SameRun,        "SE", 555,               true,  0, 2,  30},
    {"ReflectSDText", SetIndexSD,  FindSD,  SameRunner,     "SD", 555,               true,  1, 2,  30},
    {"ReflectHRText", SetIndexHR,  FindHR,  SameRace,       "HR", 719,               false, 0, 2,  30},
    {"ReflectNUText", SetIndexNU,  FindNU,  SameLocalHorse, "NU", 1492,              false, 0, 2,  Whole},
    {"ReflectSKText", SetIndexSK1, FindSK1, SameOffspring,  "SK", SankuRecordLength, false, 0, 12, 30},
};
// clang-format on
#undef RACE_KEY

// Positions in IndexedWriters: a row added or moved there needs the same change here, or records
// go through the wrong index.
enum TIndexedNo
{
    iRA,
    iSE,
    iSD,
    iHR,
    iNU,
    iSK
};

// Null means the kind has no image; Dispatch then goes on to the realtime test.
const TNVImageWriter* FindImageWriter(std::string_view kind)
{
    for (const TNVImageWriter& w : ImageWriters)
        if (kind == w.Kind) return &w;
    return nullptr;
}

// Kinds appended raw in a set-up import, each with its record width.
constexpr const char* RawKinds[] = {"RA", "HR", "NK", "NC", "NB", "NN", "NU", "H1", "H6",
                                    "O1", "O2", "O3", "O4", "O5", "O6", "NR", "NS", "SE"};

bool IsRawKind(std::string_view kind)
{
    for (const char* k : RawKinds)
        if (kind == k) return true;
    return false;
}

// OpenOut calls this before it touches the disk, so a kind without a data file throws before any
// folder or file is made.
std::size_t StoredWidth(std::string_view kind)
{
    if (kind == "SK") return SankuRecordLength;
    const TRecordKind* k = FindRecordKind(kind);
    if (!k || k->Length == 0 || !(k->Services & svNV)) throw std::invalid_argument("record kind without a data file");
    return k->Length;
}

// A record shorter than n is returned whole, since substr clips the length.
std::string_view Detail(std::string_view rec, std::size_t n)
{
    return n == Whole ? rec : rec.substr(0, n);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life cycle and out files

TNVTables::TNVTables(TReadStructure* readStructure) : FRS(readStructure), FNUtoSK(std::make_unique<TNUtoSK>(this))
{
    FOut2.Selector = 1;
}

// An exception leaving a destructor would end the program, so a failed flush is dropped here. A
// caller who must learn of it closes the out files first, where FinishClose sets FWriteFailed.
TNVTables::~TNVTables()
{
    // Raw records already taken are owed to the disk; images of open files are lost
    // (closing them is the caller's duty).
    try {
        FOwnFiles.Flush(); // the read layer's files are its own to write (it may be gone already)
    } catch (...) {
    }
}

void TNVTables::SetRunHooks(const TRunHooks& hooks)
{
    FHooks = hooks;
    FNUtoSK->SetRunHooks(hooks);
}

void TNVTables::SetStatusSink(std::function<void(int, const std::string&)> sink)
{
    FNUtoSK->SetStatusSink(std::move(sink));
}

void TNVTables::SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

void TNVTables::OpenOutFile(std::string_view record, const std::string& path)
{
    OpenOut(FOut1, 0, record, path, "OpenOutFile");
}

void TNVTables::OpenOutFile2(std::string_view record, const std::string& path)
{
    OpenOut(FOut2, 1, record, path, "OpenOutFile2");
}

void TNVTables::CloseOutFile()
{
    CloseOut(FOut1);
    FinishClose();
}

void TNVTables::CloseOutFile2()
{
    CloseOut(FOut2);
    FinishClose();
}

// Keeps the last step reached, which OpenOut puts into its error text to show where the open
// stopped.
void TNVTables::Step(const char* prefix, const char* text)
{
    FStep = std::string(prefix) + text;
}

// Prepares one out file, as an image or as a file writer. An image still held from an earlier open
// is dropped without saving, so CloseOut has to come first. Failures derived from std::exception
// are reported, not thrown, and leave the out file closed; CheckBelongs then refuses the records
// that follow.
void TNVTables::OpenOut(TOutFile& out, int selector, std::string_view record, const std::string& path, const char* name)
{
    const char* stream = selector ? "fs2" : "fs";
    record = RecordText(record);
    FStep.clear();
    try {
        out.Path = path;
        out.Selector = selector;
        // An offspring record starts with its pedigree number, so its kind cannot be read from the
        // front as for the others.
        out.Kind.assign(IsSankuRecord(record) ? std::string_view("SK") : RecHeader::RecordSpec.Of(record));
        if (path.empty()) throw std::invalid_argument("no data file");
        out.Width = StoredWidth(out.Kind);
        const fs::path folder = fs::path(path).parent_path();
        if (!fs::exists(folder)) {
            Step("", "ディレクトリ作成前");
            CreateFoldersDurably(folder.string());
            Step("", "ディレクトリ作成後");
        }
        Step(stream, "初期化前");
        out.File = nullptr;
        out.Image.reset();
        out.Open = false;
        Step(stream, "初期化後");
        // Remembered now because the file exists in either case after the open, and the closing
        // step text must still tell reading from creating.
        const bool exists = fs::exists(path);
        Step("", exists ? "ファイル読込前" : "ファイル作成前");
        // ReflectText asks for the mode again at each record. It must not change while a file is
        // open: AppendTo needs File, and ReflectImage needs Image.
        if (!IsSetupMode() && !TReadStructure::IsIndexedKind(out.Kind)) {
            EnsureFileExists(path);
            out.Image = std::make_unique<TRecordImage>(out.Width);
            out.Image->Load(path);
        } else {
            // Kept open across switches by the set, written at its flushes.
            out.File = &Files().Get(path, out.Width);
        }
        Step("", exists ? "ファイル読込後" : "ファイル作成後");
        Step("", "更新ファイル追加前");
        FSortFileName.AddSortFileName(path);
        Step("", "更新ファイル追加後");
        out.Open = true;
    } catch (const std::exception& e) {
        out.File = nullptr;
        out.Image.reset();
        out.Open = false;
        const std::string text = std::string("例外発生\r\n") + Process + name + "\r\nファイル名 = " + path + "\r\n" +
                                 FStep + "\r\n" + LogText(record);
        // The exception's own message goes only to the log; the box shows the step and the record.
        if (BoxHandler())
            BoxHandler()(text);
        else if (ErrorLog)
            ErrorLog->WriteLog(text + " (" + e.what() + ")");
    }
}

// An unchanged image is dropped without a write. A changed one is dropped even when its save
// fails, so FWriteFailed is then the sign that records did not reach the disk. Writes gathered in
// File are not handled here but by the flush in FinishClose.
void TNVTables::CloseOut(TOutFile& out)
{
    if (!out.Open) return;
    try {
        if (out.Image && out.Image->IsDirty()) out.Image->Save(out.Path);
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError(out.Selector ? "CloseOutFile2" : "CloseOutFile", e.what(), out.Path, std::string_view());
    }
    out.File = nullptr;
    out.Image.reset();
    out.Open = false;
}

// Without a read layer this ends before the commit: 0 is returned and refuges is not called. When
// the commit fails, its code is returned and the data files stay open.
int TNVTables::CommitStore(const std::function<void()>& refuges)
{
    // As in TJVTables::CommitStore: the data files head for the disk meanwhile.
    Files().StartWriteback();
    FinishClose();
    if (!FRS) return 0;
    const int r = FRS->Commit(refuges);
    // With no out file open the files are let go: a sort may replace them next.
    if (r == 0 && !FOut1.Open && !FOut2.Open) Files().CloseAll();
    return r;
}

// Does nothing while either out file is open, so closing the first of two leaves its gathered
// writes waiting until the second is closed.
void TNVTables::FinishClose()
{
    // Row counters are saved by the read layer's commit only, after the data files.
    if (FOut1.Open || FOut2.Open) return;
    try {
        Files().Flush();
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError("CloseOutFile", e.what(), std::string_view(), std::string_view());
    }
}

// ---------------------------------------------------------------------------------------
// Records

int TNVTables::ReflectText(const char* buffer, int highIndex)
{
    if (!buffer || highIndex < 0) return 0;
    // highIndex is the last valid index, not a length: 1271 stands for 1272 bytes.
    return ReflectText(std::string_view(buffer, static_cast<std::size_t>(highIndex) + 1));
}

// 0 does not mean that the record was stored: kinds not handled here, records too short and errors
// logged by a writer return it too. -900 is left for exceptions no writer caught, such as those of
// AppendTo.
int TNVTables::ReflectText(std::string_view buffer)
{
    try {
        const std::string_view rec = RecordText(buffer);
        const std::string_view kind = RecHeader::RecordSpec.Of(rec);
        const TRecordKind* k = FindRecordKind(kind);
        if (!k || !(k->Services & svNV)) return 0;
        const bool raw = IsSetupMode() && IsRawKind(kind);
        // The writers read fixed offsets and copy a fixed width, so a short record has to stop
        // here. A longer one passes and only its first bytes are stored. A Length of 0 means no
        // check.
        if (k->Length && rec.size() < k->Length) {
            ReportError((raw ? "Append" : "Reflect") + std::string(kind) + "Text",
                        "record shorter than its kind's length (" + std::to_string(rec.size()) + " of " +
                            std::to_string(k->Length) + " bytes)",
                        rec.substr(0, 30), rec);
            return 0;
        }
        if (raw && AppendRaw(kind, rec)) return 0;
        // Dispatch works on a view of this member, so FCurrent must not be assigned again before
        // it returns; a run hook therefore must not call ReflectText.
        FCurrent.assign(rec);
        Dispatch(kind, FCurrent);
        return 0;
    } catch (const std::exception&) {
        return -900;
    }
}

// True means the record is dealt with, including one dropped on purpose, so that ReflectText does
// not pass it on to Dispatch.
bool TNVTables::AppendRaw(std::string_view kind, std::string_view rec)
{
    // Not null here: ReflectText has already found this kind.
    const std::size_t width = FindRecordKind(kind)->Length;
    if (kind == "SE") {
        // A runner without a horse number is no runner of the race yet.
        if (RecSE::Umaban.Of(rec) == "00") return true;
        AppendTo(FOut1, rec, width);
        AppendTo(FOut2, rec, width);
        return true;
    }
    AppendTo(FOut1, rec, width);
    return true;
}

// Appends without looking for the key, so several records of one key all end up in the file.
void TNVTables::AppendTo(TOutFile& out, std::string_view rec, std::size_t width)
{
    if (!out.Open || !out.File) throw std::runtime_error("data file not open");
    CheckBelongs(out, rec, false);
    out.File->Append(rec.data(), width);
}

// Derives the path from the record again and compares it as text, so the path given to OpenOut
// must be spelled exactly as the read layer builds it. Without a read layer the path is empty and
// matches no open file, except for offspring records, whose path comes from the birth year.
void TNVTables::CheckBelongs(const TOutFile& out, std::string_view rec, bool sanku) const
{
    if (!out.Open) throw std::runtime_error("data file not open");
    // A record that names no file of its own (a key part that is not digits) must not
    // land in the file another record opened.
    const std::string path =
        sanku ? GetSKDatPath(RecSanku::BirthYear.Of(rec)) : (FRS ? FRS->GetDataFileName(rec, out.Selector) : "");
    if (path != out.Path) throw std::runtime_error("record does not belong to the open file " + out.Path);
}

void TNVTables::Dispatch(std::string_view kind, std::string_view rec)
{
    if (kind == "RA") return ReflectIndexed(IndexedWriters[iRA], rec);
    // Both out files must be open for SE. ReflectIndexed catches its own errors, so a failure in
    // the first does not keep the second from being written.
    if (kind == "SE") {
        ReflectIndexed(IndexedWriters[iSE], rec);
        return ReflectIndexed(IndexedWriters[iSD], rec);
    }
    if (kind == "HR") return ReflectIndexed(IndexedWriters[iHR], rec);
    if (kind == "NU") {
        ReflectIndexed(IndexedWriters[iNU], rec);
        if (!IsSetupMode()) FNUtoSK->Add(rec);
        return;
    }
    if (const TNVImageWriter* w = FindImageWriter(kind)) return ReflectImage(*w, rec);
    const TRecordKind* k = FindRecordKind(kind);
    if (k && k->Realtime) FSokuho.CollectSokuho(rec);
}

// Writes through out file 1, which must then hold the offspring file of the record's birth year
// and not the NU file.
void TNVTables::ReflectSKText(std::string_view sanku)
{
    ReflectIndexed(IndexedWriters[iSK], sanku);
}

void TNVTables::ReflectIndexed(const TNVIndexedWriter& w, std::string_view rec)
{
    try {
        const TOutFile& out = w.Selector ? FOut2 : FOut1;
        // The SK writer is recognised by its address, so w must refer to the table entry itself,
        // not to a copy.
        CheckBelongs(out, rec, &w == &IndexedWriters[iSK]);
        if (!out.File) throw std::runtime_error("data file not open");
        if (rec.size() < w.Width) throw std::length_error("record shorter than its file's width");
        WriteIndexed(w, rec);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), Detail(rec, w.Detail), rec);
    }
}

// Updates the index first and then the row it names. A result of 1 means a new entry, 2 an
// existing one; anything else writes nothing.
void TNVTables::WriteIndexed(const TNVIndexedWriter& w, std::string_view rec)
{
    TOutFile& out = w.Selector ? FOut2 : FOut1;
    TDataFileWriter& file = *out.File;
    // Taken before SetIndex, which needs it as the row for a new entry.
    const std::int64_t count = file.Count();
    const int r = w.SetIndex(*FRS, rec, count);
    if (r != 1 && r != 2) return;
    const char kubun = rec[w.Kubun];
    // Stands after SetIndex, so the index sees such a record although the data file is left alone.
    if (kubun == '0') return;
    const std::int64_t width = static_cast<std::int64_t>(w.Width);
    const std::int64_t row = w.Find(*FRS, rec);
    if (r == 1) {
        // The new entry names the row: the end of the file, unless records beyond the
        // index were left by an earlier run. Never past the end.
        if (row < 0 || row > count)
            TableHelpers::RaiseOutOfStep(w.Flag,
                                         "index row " + std::to_string(row) + " beyond the end of the data file (" +
                                             std::to_string(count) + " records)",
                                         FWriteFailed);
        file.WriteAt(row * width, rec.data(), w.Width);
        return;
    }
    // Stricter than for a new entry: the record must already be there to be compared, so row ==
    // count is an error too.
    if (row < 0 || row >= count)
        TableHelpers::RaiseOutOfStep(w.Flag,
                                     "index row " + std::to_string(row) + " is missing from the data file (" +
                                         std::to_string(count) + " records)",
                                     FWriteFailed);
    FStored.resize(w.Width);
    if (!file.ReadAt(row * width, FStored.data(), w.Width))
        TableHelpers::RaiseOutOfStep(w.Flag, "stored record cannot be read", FWriteFailed);
    // Keeps an index that is out of step with the file from overwriting another key's record.
    if (!w.SameKey(FStored, rec))
        TableHelpers::RaiseOutOfStep(w.Flag, "row " + std::to_string(row) + " holds the record of another key",
                                     FWriteFailed);
    // The eight bytes after the kubun, 3-10 or 13-20 in SK1. Comparing them as text gives date
    // order because the width is fixed; an equal date replaces.
    const std::string_view newDate = rec.substr(w.Kubun + 1, 8);
    const std::string_view storedDate(FStored.data() + w.Kubun + 1, 8);
    bool replace = newDate >= storedDate;
    // A stored "A" record dated 20240310 gives way to a non-"A" record dated 20240309. The other
    // way round only the dates decide.
    if (w.LocalRule && FStored[w.Kubun] == 'A' && kubun != 'A') replace = true;
    if (replace) file.WriteAt(row * width, rec.data(), w.Width);
}

void TNVTables::ReflectImage(const TNVImageWriter& w, std::string_view rec)
{
    // Other records are dropped without a log entry, before the open file is even checked.
    if (!IsOrdinaryKubun(rec)) return;
    try {
        CheckBelongs(FOut1, rec, false);
        if (!FOut1.Image) throw std::runtime_error("data file not loaded");
        // The date goes in separately because it sorts descending. Rule is not consulted on this
        // path; the merge itself applies the not-older test.
        if (w.NewestFirst)
            MergeIntoNewestFirst(*FOut1.Image, rec, w.Keys[0], w.KeyFields().subspan(1), &FHooks);
        else
            MergeIntoImage(*FOut1.Image, rec, w.KeyFields(), w.Rule, &FHooks);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), Detail(rec, w.Detail), rec);
    }
}

// Callers pass an empty rec for errors about a file. Otherwise the full record follows on a log
// line of its own, as detail may be cut to its first bytes.
void TNVTables::ReportError(const std::string& writer, const std::string& message, std::string_view detail,
                            std::string_view rec) const
{
    if (!ErrorLog) return;
    ErrorLog->WriteError(-900, Process + writer, message, LogText(detail));
    if (!rec.empty()) ErrorLog->WriteLog(LogText(rec));
}
