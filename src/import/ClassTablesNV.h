#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "import/ClassNUtoSK.h"
#include "import/ClassSokuho.h"
#include "import/ClassTablesJV.h"
#include "platform/RunHooks.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "store/StoreFile.h"

struct TNVIndexedWriter;
struct TNVImageWriter;

// Searches an image kept newest date first (NR, NS) for the key of rec: the date field
// descending, then the other fields ascending. An equal key is overwritten when rec is
// not older; an unmatched record is inserted where the order asks.
TMergeResult MergeIntoNewestFirst(TRecordImage& image, std::string_view rec, const TRecordField& date,
                                  std::span<const TRecordField> rest, const TRunHooks* hooks);

// The record writer of the local service, the twin of TJVTables: RA, SE with its copy
// SD, HR, NU and the offspring records of local horses go through the read layer's
// index maintenance; NK, NC, NB, NN, H1, H6, O1 to O6, NR and NS through in-memory
// images of their files; the realtime kinds to the realtime files. In a set-up import
// records are appended raw for the sort afterwards.
//
// The local rule of RA, SE and SD: a stored record of data kubun "A" (a local race as
// the central service delivered it) gives way to the local service's own record
// whatever the dates.
//
// Calling order of the read loop as for TJVTables; only SE records open out file 2.
class TNVTables
{
public:
    using TMessageBoxHandler = std::function<void(const std::string& text)>;

    explicit TNVTables(TReadStructure* readStructure);
    ~TNVTables();
    TNVTables(const TNVTables&) = delete;
    TNVTables& operator=(const TNVTables&) = delete;

    // The local import window's IsSetupMode, asked at every open, close and record.
    void SetSetupModeQuery(std::function<bool()> query) { FIsSetupMode = std::move(query); }
    // Yield hook of the image searches; the log, cancel query and yield of TNUtoSK.
    void SetRunHooks(const TRunHooks& hooks);
    // The status panels TNUtoSK writes to.
    void SetStatusSink(std::function<void(int panel, const std::string& text)> sink);
    static void SetMessageBoxHandler(TMessageBoxHandler handler);

    // record: the record that names the file; for the SK1 year files the offspring
    // record built by TNUtoSK.
    void OpenOutFile(std::string_view record, const std::string& path);
    void OpenOutFile2(std::string_view record, const std::string& path);
    void CloseOutFile();
    void CloseOutFile2();
    // Writes one record: buffer up to its first NUL byte, at most highIndex + 1 bytes.
    // 0, or -900 when an exception escaped a writer without a handler of its own.
    int ReflectText(const char* buffer, int highIndex);
    int ReflectText(std::string_view buffer);
    // The offspring entry of TNUtoSK: a finished 4694-byte record into the open SK1
    // year file, through the index, in both kinds of import.
    void ReflectSKText(std::string_view sanku);

    void PrepareSokuho(std::string_view day) { FSokuho.PrepareSokuho(day); }
    int WriteSokuho(std::string_view day) { return FSokuho.WriteSokuho(day); }
    TSokuho& Sokuho() { return FSokuho; }
    // The store's commit (TReadStructure::Commit) after the writes gathered here; refuges:
    // the caller's unfinished work, saved last. 0, or the commit's failure code.
    int CommitStore(const std::function<void()>& refuges = {});
    TSortFileName& SortFileName() { return FSortFileName; }
    TNUtoSK& NUtoSK() { return *FNUtoSK; }
    TReadStructure* ReadStructure() const { return FRS; }
    // How far the last OpenOutFile or OpenOutFile2 got.
    const std::string& StepText() const { return FStep; }
    bool IsSetupMode() const { return FIsSetupMode && FIsSetupMode(); }
    // True when an out file could not be written back since the last call (the
    // failure is logged). The read loop then reports its run as incomplete, so the
    // from-time never moves past records that did not reach the disk.
    bool TakeWriteFailure()
    {
        const bool failed = FWriteFailed;
        FWriteFailed = false;
        return failed;
    }

private:
    struct TOutFile
    {
        std::string Path;
        std::string Kind;
        int Selector = 0;
        bool Open = false;
        std::size_t Width = 0;
        TDataFileWriter* File = nullptr; // of indexed kinds and raw appends, kept open by the set
        std::unique_ptr<TRecordImage> Image;
    };

    void OpenOut(TOutFile& out, int selector, std::string_view record, const std::string& path, const char* name);
    void CloseOut(TOutFile& out);
    void FinishClose();
    TDataFileSet& Files() { return FRS ? FRS->DataFiles : FOwnFiles; }
    void Step(const char* prefix, const char* text);

    void Dispatch(std::string_view kind, std::string_view rec);
    bool AppendRaw(std::string_view kind, std::string_view rec);
    void AppendTo(TOutFile& out, std::string_view rec, std::size_t width);
    void ReflectIndexed(const TNVIndexedWriter& w, std::string_view rec);
    void WriteIndexed(const TNVIndexedWriter& w, std::string_view rec);
    void ReflectImage(const TNVImageWriter& w, std::string_view rec);
    void CheckBelongs(const TOutFile& out, std::string_view rec, bool sanku) const;
    void ReportError(const std::string& writer, const std::string& message, std::string_view detail,
                     std::string_view rec) const;

    TReadStructure* FRS;
    std::function<bool()> FIsSetupMode;
    TRunHooks FHooks;
    TOutFile FOut1, FOut2;
    std::string FCurrent;
    std::string FStored;
    std::string FStep;
    TSokuho FSokuho{"ClassTablesNV"};
    TSortFileName FSortFileName;
    std::unique_ptr<TNUtoSK> FNUtoSK;
    TDataFileSet FOwnFiles; // without a read layer
    bool FWriteFailed = false;
};
