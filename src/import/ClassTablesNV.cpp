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

namespace fs = std::filesystem;

namespace {

using TableHelpers::ComposeKey;
using TableHelpers::IsOrdinaryKubun;
using TableHelpers::LogText;
using TableHelpers::NowSeconds;

constexpr const char* Process = "ClassTablesNV - ";
constexpr std::size_t AppendBufferBytes = 4 << 20;
constexpr std::int64_t MaxRowSaveSeconds = 2;
constexpr std::size_t MaxKeyLength = 128;

TNVTables::TMessageBoxHandler& BoxHandler()
{
    static TNVTables::TMessageBoxHandler handler;
    return handler;
}

// An offspring record of the SK1 files: the pedigree number, then "SK".
bool IsSankuRecord(std::string_view rec)
{
    return rec.size() >= SankuRecordLength && rec.substr(10, 2) == "SK";
}

} // namespace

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
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            if (c != 0) return -c;
            return CompareBytes(stored, ComposeKey(item, rest, stored), keyView);
        });
    if (!r.Found) {
        image.Insert(r.Pos, rec.data());
        return TMergeResult::Inserted;
    }
    if (!IsNotOlder(rec, std::string_view(image.At(r.Pos), width))) return TMergeResult::Kept;
    image.Overwrite(r.Pos, rec.data());
    return TMergeResult::Replaced;
}

// ---------------------------------------------------------------------------------------
// Writer tables

struct TNVIndexedWriter
{
    const char* Name;
    int (TReadStructure::*SetIndex)(std::string_view);
    std::int64_t (*Find)(TReadStructure&, std::string_view rec);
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
    std::size_t KeyCount;
    TReplaceRule Rule;
    bool NewestFirst; // Keys[0] is a date kept descending
    std::size_t Detail;

    std::span<const TRecordField> KeyFields() const { return {Keys, KeyCount}; }
};

namespace {

using namespace RowFinders;

std::int64_t FindNU(TReadStructure& rs, std::string_view rec)
{
    return rs.FindNU(RecNU::HorseNum.Of(rec));
}
std::int64_t FindSK1(TReadStructure& rs, std::string_view rec)
{
    return rs.FindSK(RecSanku::OwnKettoNum.Of(rec));
}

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

const TNVIndexedWriter IndexedWriters[] = {
    {"ReflectRAText", &TReadStructure::SetIndexRA,  FindRA,  1272,              true,  0, 2,  30},
    {"ReflectSEText", &TReadStructure::SetIndexSE,  FindSE,  555,               true,  0, 2,  30},
    {"ReflectSDText", &TReadStructure::SetIndexSD,  FindSD,  555,               true,  1, 2,  30},
    {"ReflectHRText", &TReadStructure::SetIndexHR,  FindHR,  719,               false, 0, 2,  30},
    {"ReflectNUText", &TReadStructure::SetIndexNU,  FindNU,  1492,              false, 0, 2,  Whole},
    {"ReflectSKText", &TReadStructure::SetIndexSK1, FindSK1, SankuRecordLength, false, 0, 12, 30},
};
// clang-format on
#undef RACE_KEY

enum TIndexedNo
{
    iRA,
    iSE,
    iSD,
    iHR,
    iNU,
    iSK
};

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

std::size_t StoredWidth(std::string_view kind)
{
    if (kind == "SK") return SankuRecordLength;
    const TRecordKind* k = FindRecordKind(kind);
    if (!k || k->Length == 0 || !(k->Services & svNV)) throw std::invalid_argument("record kind without a data file");
    return k->Length;
}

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

TNVTables::~TNVTables()
{
    // Raw records already taken are owed to the disk; images of open files are lost
    // (closing them is the caller's duty).
    try {
        for (TOutFile* out : {&FOut1, &FOut2})
            if (out->Stream.IsOpen()) FlushAppended(*out);
        SaveMaxRows(true);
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

void TNVTables::Step(const char* prefix, const char* text)
{
    FStep = std::string(prefix) + text;
}

void TNVTables::OpenOut(TOutFile& out, int selector, std::string_view record, const std::string& path, const char* name)
{
    const char* stream = selector ? "fs2" : "fs";
    record = RecordText(record);
    FStep.clear();
    try {
        out.Path = path;
        out.Selector = selector;
        out.Kind.assign(IsSankuRecord(record) ? std::string_view("SK") : RecHeader::RecordSpec.Of(record));
        if (path.empty()) throw std::invalid_argument("no data file");
        out.Width = StoredWidth(out.Kind);
        const fs::path folder = fs::path(path).parent_path();
        if (!fs::exists(folder)) {
            Step("", "ディレクトリ作成前");
            fs::create_directories(folder);
            Step("", "ディレクトリ作成後");
        }
        Step(stream, "初期化前");
        if (out.Stream.IsOpen()) FlushAppended(out);
        out.Stream.Close();
        out.Image.reset();
        out.Appended.clear();
        out.Open = false;
        Step(stream, "初期化後");
        if (fs::exists(path)) {
            Step("", "ファイル読込前");
            if (!out.Stream.Open(path, true)) throw std::runtime_error("cannot open " + path);
            Step("", "ファイル読込後");
        } else {
            Step("", "ファイル作成前");
            EnsureFileExists(path);
            if (!out.Stream.Open(path, true)) throw std::runtime_error("cannot create " + path);
            Step("", "ファイル作成後");
        }
        out.AppendAt = out.Stream.Count(out.Width) * static_cast<std::int64_t>(out.Width);
        if (!IsSetupMode() && !TReadStructure::IsIndexedKind(out.Kind)) {
            out.Image = std::make_unique<TRecordImage>(out.Width);
            out.Image->Load(path);
        }
        Step("", "更新ファイル追加前");
        FSortFileName.AddSortFileName(path);
        Step("", "更新ファイル追加後");
        out.Open = true;
    } catch (const std::exception& e) {
        out.Stream.Close();
        out.Image.reset();
        out.Open = false;
        const std::string text = std::string("例外発生\r\n") + Process + name + "\r\nファイル名 = " + path + "\r\n" +
                                 FStep + "\r\n" + LogText(record);
        if (BoxHandler())
            BoxHandler()(text);
        else if (ErrorLog)
            ErrorLog->WriteLog(text + " (" + e.what() + ")");
    }
}

void TNVTables::CloseOut(TOutFile& out)
{
    if (!out.Open) return;
    try {
        if (out.Image && out.Image->IsDirty()) out.Image->Save(out.Path);
        if (out.Stream.IsOpen()) FlushAppended(out);
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError(out.Selector ? "CloseOutFile2" : "CloseOutFile", e.what(), out.Path, std::string_view());
    }
    if (out.Kind == "SE") (out.Selector == 0 ? FSEMaxRowDue : FSDMaxRowDue) = true;
    if (out.Kind == "SK") FSKMaxRowDue = true;
    out.Stream.Close();
    out.Image.reset();
    out.Appended.clear();
    out.Open = false;
}

void TNVTables::FinishClose()
{
    SaveMaxRows(!FOut1.Open && !FOut2.Open);
}

void TNVTables::SaveMaxRows(bool force)
{
    if (!FRS || !(FSEMaxRowDue || FSDMaxRowDue || FSKMaxRowDue)) return;
    // SE and SD files switch at almost every runner; the read layer corrects a
    // counter that lags behind its file, so the saves may wait a little.
    const std::int64_t now = NowSeconds();
    if (!force && now - FLastMaxRowSave < MaxRowSaveSeconds) return;
    if (FSEMaxRowDue) FRS->SaveSEMaxRow();
    if (FSDMaxRowDue) FRS->SaveSDMaxRow();
    if (FSKMaxRowDue) FRS->SaveSKMaxRow();
    FSEMaxRowDue = FSDMaxRowDue = FSKMaxRowDue = false;
    FLastMaxRowSave = now;
}

void TNVTables::FlushAppended(TOutFile& out)
{
    if (out.Appended.empty()) return;
    out.Stream.WriteAt(out.AppendAt, out.Appended.data(), out.Appended.size());
    out.AppendAt += static_cast<std::int64_t>(out.Appended.size());
    out.Appended.clear();
}

// ---------------------------------------------------------------------------------------
// Records

int TNVTables::ReflectText(const char* buffer, int highIndex)
{
    if (!buffer || highIndex < 0) return 0;
    return ReflectText(std::string_view(buffer, static_cast<std::size_t>(highIndex) + 1));
}

int TNVTables::ReflectText(std::string_view buffer)
{
    try {
        const std::string_view rec = RecordText(buffer);
        const std::string_view kind = RecHeader::RecordSpec.Of(rec);
        const TRecordKind* k = FindRecordKind(kind);
        if (!k || !(k->Services & svNV)) return 0;
        const bool raw = IsSetupMode() && IsRawKind(kind);
        if (k->Length && rec.size() < k->Length) {
            ReportError((raw ? "Append" : "Reflect") + std::string(kind) + "Text",
                        "record shorter than its kind's length (" + std::to_string(rec.size()) + " of " +
                            std::to_string(k->Length) + " bytes)",
                        rec.substr(0, 30), rec);
            return 0;
        }
        if (raw && AppendRaw(kind, rec)) return 0;
        FCurrent.assign(rec);
        Dispatch(kind, FCurrent);
        return 0;
    } catch (const std::exception&) {
        return -900;
    }
}

bool TNVTables::AppendRaw(std::string_view kind, std::string_view rec)
{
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

void TNVTables::AppendTo(TOutFile& out, std::string_view rec, std::size_t width)
{
    if (!out.Open || !out.Stream.IsOpen()) throw std::runtime_error("data file not open");
    CheckBelongs(out, rec, false);
    out.Appended.append(rec.substr(0, width));
    if (out.Appended.size() >= AppendBufferBytes) FlushAppended(out);
}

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

void TNVTables::ReflectSKText(std::string_view sanku)
{
    ReflectIndexed(IndexedWriters[iSK], sanku);
}

void TNVTables::ReflectIndexed(const TNVIndexedWriter& w, std::string_view rec)
{
    try {
        const TOutFile& out = w.Selector ? FOut2 : FOut1;
        CheckBelongs(out, rec, &w == &IndexedWriters[iSK]);
        if (!out.Stream.IsOpen()) throw std::runtime_error("data file not open");
        if (rec.size() < w.Width) throw std::length_error("record shorter than its file's width");
        WriteIndexed(w, rec);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), Detail(rec, w.Detail), rec);
    }
}

void TNVTables::WriteIndexed(const TNVIndexedWriter& w, std::string_view rec)
{
    TOutFile& out = w.Selector ? FOut2 : FOut1;
    const int r = (FRS->*w.SetIndex)(rec);
    if (r != 1 && r != 2) return;
    const char kubun = rec[w.Kubun];
    if (kubun == '0') return;
    const std::int64_t width = static_cast<std::int64_t>(w.Width);
    const std::int64_t count = out.Stream.Count(w.Width);
    const std::int64_t row = w.Find(*FRS, rec);
    if (r == 1) {
        // The new entry names the row: the end of the file, unless records beyond the
        // index were left by an earlier run. Never past the end.
        if (row < 0 || row > count)
            throw std::runtime_error("index row " + std::to_string(row) + " beyond the end of the data file (" +
                                     std::to_string(count) + " records)");
        out.Stream.WriteAt(row * width, rec.data(), w.Width);
        return;
    }
    if (row < 0 || row >= count)
        throw std::runtime_error("index row " + std::to_string(row) + " is missing from the data file (" +
                                 std::to_string(count) + " records)");
    FStored.resize(w.Width);
    if (out.Stream.ReadAt(row * width, FStored.data(), w.Width) != w.Width)
        throw std::runtime_error("stored record cannot be read");
    const std::string_view newDate = rec.substr(w.Kubun + 1, 8);
    const std::string_view storedDate(FStored.data() + w.Kubun + 1, 8);
    bool replace = newDate >= storedDate;
    if (w.LocalRule && FStored[w.Kubun] == 'A' && kubun != 'A') replace = true;
    if (replace) out.Stream.WriteAt(row * width, rec.data(), w.Width);
}

void TNVTables::ReflectImage(const TNVImageWriter& w, std::string_view rec)
{
    if (!IsOrdinaryKubun(rec)) return;
    try {
        CheckBelongs(FOut1, rec, false);
        if (!FOut1.Image) throw std::runtime_error("data file not loaded");
        if (w.NewestFirst)
            MergeIntoNewestFirst(*FOut1.Image, rec, w.Keys[0], w.KeyFields().subspan(1), &FHooks);
        else
            MergeIntoImage(*FOut1.Image, rec, w.KeyFields(), w.Rule, &FHooks);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), Detail(rec, w.Detail), rec);
    }
}

void TNVTables::ReportError(const std::string& writer, const std::string& message, std::string_view detail,
                            std::string_view rec) const
{
    if (!ErrorLog) return;
    ErrorLog->WriteError(-900, Process + writer, message, LogText(detail));
    if (!rec.empty()) ErrorLog->WriteLog(LogText(rec));
}
