#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"
#include "store/ClassKijunTime.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"

// The row counters of a split kind: one line per split file, its tag and "%.8d" of
// the next free row, kept sorted, CR LF on disk.
class TMaxRowList
{
public:
    TMaxRowList(std::size_t tagWidth, std::size_t recordWidth) : FTagWidth(tagWidth), FRecordWidth(recordWidth) {}

    // Gives the notice of a counters file set aside (not a regular file: read as none),
    // empty otherwise.
    std::string Load(const std::string& path);
    // Writes the lines durably, unless the file holds the very bytes this list last
    // saved there (a commit that handed out no row leaves the file alone).
    void Save(const std::string& path) const;
    // The two halves of Save, for counters saved together: whether the file must be
    // written, with the bytes to write; then, once they are durable there, the note of it.
    bool NeedsSave(const std::string& path, std::string& bytes) const;
    void Saved(const std::string& path, std::string bytes) const;
    const std::vector<std::string>& Lines() const { return FLines; }
    // Adds a line unless the very same line is there, keeping the order.
    void Add(const std::string& line);
    // Forgets the lines and which tags were checked against their files.
    void Clear()
    {
        FLines.clear();
        FChecked.clear();
    }

    // Hands out the next row of the split file of the tag and counts it. The first
    // use of a tag checks the counter against the file's whole records (fileCount)
    // and moves a counter that lags behind up to it; the log gets a line for that.
    std::int64_t NextRow(std::string_view tag, std::int64_t fileCount, std::string* correction);
    // The counter of a tag, -1 when it has no line.
    std::int64_t Get(std::string_view tag) const;

    std::size_t TagWidth() const { return FTagWidth; }
    std::size_t RecordWidth() const { return FRecordWidth; }
    bool IsChecked(std::string_view tag) const { return FChecked.count(std::string(tag)) != 0; }

private:
    std::size_t FTagWidth;
    std::size_t FRecordWidth;
    std::vector<std::string> FLines;
    std::set<std::string> FChecked;
    mutable std::string FSavedPath, FSaved; // the last durable save
};

// The one access object of the record store: opens, reads and searches the data and
// index files, and maintains the index files and row counters for the importers.
// Data files are opened around each use; the ten index files stay open for the
// run (OpenIndexFiles at start-up, CloseIndexFiles at shutdown). Result codes: 0,
// -902 missing file / short record / not found, -999 exception, -1 for Find (not
// found) and Locate (the key is present). Keys and records are CP932 byte strings.
class TReadStructure
{
public:
    TReadStructure();
    ~TReadStructure();
    TReadStructure(const TReadStructure&) = delete;
    TReadStructure& operator=(const TReadStructure&) = delete;

    // The yield hook every probe and walk step calls; empty in tests. The standard
    // times take the same hooks.
    void SetRunHooks(const TRunHooks& hooks)
    {
        FHooks = hooks;
        FKijunTime.SetRunHooks(hooks);
    }

    // Start-up and shutdown: the ten index files (created empty when missing) and the
    // three row counters. CloseIndexFiles writes changed index images back, closes the
    // index files, saves the row counters and closes the standard-time year files; it
    // returns the first failure code.
    int OpenIndexFiles();
    int CloseIndexFiles();
    // Why the last OpenIndexFiles failed (a commit journal not obeyed, an index that
    // cannot be opened); empty when it succeeded. After a failed open nothing of the
    // store is written, not even by CloseIndexFiles, and no import runs. It is logged
    // as an error block without a box: the caller tells the user.
    const std::string& OpenFailure() const { return FOpenFailure; }
    // What the last OpenIndexFiles repaired or set aside (a commit finished, a counts
    // file it could not read), one line each, each logged as an error block.
    const std::vector<std::string>& Repairs() const { return FRepairs; }
    // Logs a repair of the store as an error block (so the log reaches its file at
    // once) without a box of its own: the caller tells the user once for all.
    static void LogRepair(const char* process, const std::string& line);
    // Writes every changed index image back (temporary file and rename). Importers call
    // it when a run ends; the row-counter saves call it at most once a minute.
    int FlushIndexFiles();

    // The store's commit point: the data files written since the last commit are
    // synced (DataFiles, and files noted in it), then the changed index images are
    // written back, then the three row counters are saved, then refuges (the caller's
    // unfinished work) are saved; each step durable before the next. Whatever is on
    // disk after a crash is then a state in which every index entry names a record
    // with its key and no counter is ahead of its file. 0, or -999 (logged).
    int Commit(const std::function<void()>& refuges = {});
    // A commit failed (a sync, a write or a rename): every later commit of the run is
    // refused, so nothing is written over the lost pages; the next import starts anew.
    bool CommitFailed() const { return FCommitFailed; }
    void ResetCommitFailure() { FCommitFailed = false; }
    // Drops the index images and counters changed since the last commit (after a
    // failed one), back to what the files hold.
    void DropUncommitted();
    // The entry count of the kind's main index ("UM", "RA", "SE", "SD", "HR", "HN",
    // "SK", "NU") or dam index ("UM2", "NU2") as the last commit or rebuild left it
    // ("Data/IndexCounts.lst", written with the indexes, with the generation of the
    // commit, "Commit <n>"); -1 when unknown. An index whose count differs was
    // changed outside a commit (damaged), and its data file's length cannot be judged
    // by it.
    std::int64_t CommittedEntries(std::string_view kind) const;
    // A rebuild of the kind ran to its end: its count is the index's now (saved).
    void NoteRebuilt(std::string_view kind);
    // The main index of a kind (or a dam index, "UM2", "NU2"), nullptr for another text.
    TIndexFile* MainIndex(std::string_view kind);
    // The data files the importers write, kept open across records until a commit.
    TDataFileSet DataFiles;

    // --- Data files ---------------------------------------------------------------
    int OpenRA();
    int ReadRA(std::int64_t row, std::string& buffer);
    int CloseRA();
    int LookupRA(std::string_view key, std::string& buffer);
    int OpenHR();
    int ReadHR(std::int64_t row, std::string& buffer);
    int CloseHR();
    int OpenUM();
    int ReadUM(std::int64_t row, std::string& buffer);
    int CloseUM();
    int OpenNU();
    int ReadNU(std::int64_t row, std::string& buffer);
    int CloseNU();
    int OpenHN();
    int ReadHN(std::int64_t row, std::string& buffer);
    int CloseHN();
    // key: a text beginning with the birth year; opens fsSK and fsSKWrite.
    int OpenSK(std::string_view key);
    int ReadSK(std::int64_t row, std::string& buffer);
    // Writes into the open year file through fsSKWrite, noting it for the next commit's
    // sync (a year file only read is not synced).
    void WriteSK(std::int64_t offset, const char* data, std::size_t n);
    // Notes the open year file for the next commit's sync when the run relies on bytes
    // already there instead of writing them: an earlier run killed before its commit
    // may have written them without a sync, and the refuge that would redo them goes
    // once the commit is done.
    void NoteSKReliedOn();
    int CloseSK();
    // key: pedigree number (or its three-character tag).
    int OpenSE(std::string_view key);
    int ReadSE(std::int64_t row, std::string& buffer);
    int CloseSE();
    int ListSE(std::string_view ketto, std::vector<std::string>& list);
    // key: race date or year (its first three characters name the file).
    int OpenSD(std::string_view key);
    int ReadSD(std::int64_t row, std::string& buffer);
    int CloseSD();

    int OpenBT();
    int SearchBT(std::string_view key, std::string& buffer);
    int CloseBT();
    int OpenKS();
    int SearchKS(std::string_view key, std::string& buffer);
    int CloseKS();
    int OpenCH();
    int SearchCH(std::string_view key, std::string& buffer);
    int CloseCH();
    int OpenNK();
    int SearchNK(std::string_view key, std::string& buffer);
    int CloseNK();
    int OpenNC();
    int SearchNC(std::string_view key, std::string& buffer);
    int CloseNC();
    // A jockey's affiliation (UTF-8) and affiliated trainer's short name (CP932, trimmed),
    // from the central or the local master, whichever the affiliation rule prefers.
    // mode 0: ks is the caller's KS record; mode 1: nk is the caller's NK record.
    void GetKisyuName(const std::string& ks, const std::string& nk, int mode, std::string& affiliation,
                      std::string& trainer);
    // The trainers' twin over CH and NC; only the affiliation text.
    void GetChokyosiName(const std::string& ch, const std::string& nc, int mode, std::string& affiliation);
    int OpenBR();
    int SearchBR(std::string_view key, std::string& buffer);
    int CloseBR();
    std::string GetBRName(std::string_view code);
    std::string LookupBRName(std::string_view code);
    int OpenNB();
    int SearchNB(std::string_view key, std::string& buffer);
    int CloseNB();
    std::string GetNBName(std::string_view code);
    std::string LookupNBName(std::string_view code);
    int OpenBN();
    int SearchBN(std::string_view key, std::string& buffer);
    int CloseBN();
    int LookupBN(std::string_view key, std::string& buffer);
    int OpenNN();
    int SearchNN(std::string_view key, std::string& buffer);
    int CloseNN();
    int LookupNN(std::string_view key, std::string& buffer);
    int OpenNR();
    int SearchNR(std::string_view key, std::string& buffer);
    int CloseNR();
    int OpenNS();
    std::int64_t LocateNS(std::string_view key);
    int FindNSBefore(std::string_view date, std::string_view horse, std::string& record);
    int CloseNS();
    int OpenO1(std::string_view date);
    int SearchO1(std::string_view key, std::string& buffer);
    int CloseO1();
    int OpenHC(std::string_view year);
    int ListHC(std::string_view key);
    int CloseHC();
    int OpenHD(std::string_view date);
    int CloseHD();

    // --- Index files -----------------------------------------------------------------
    int OpenRAIndex();
    std::int64_t FindRA(std::string_view key);
    std::int64_t LocateRA(std::string_view key);
    int CloseRAIndex();
    int OpenHRIndex();
    std::int64_t FindHR(std::string_view key);
    std::int64_t LocateHR(std::string_view key);
    int CloseHRIndex();
    int OpenUMIndex();
    std::int64_t FindUM(std::string_view key);
    std::int64_t LocateUM(std::string_view key);
    int CloseUMIndex();
    int OpenUMKyodaiIndex();
    std::int64_t LocateUMKyodai(std::string_view key);
    int CloseUMKyodaiIndex();
    int OpenNUIndex();
    std::int64_t FindNU(std::string_view key);
    std::int64_t LocateNU(std::string_view key);
    int CloseNUIndex();
    int OpenNUKyodaiIndex();
    std::int64_t LocateNUKyodai(std::string_view key);
    int CloseNUKyodaiIndex();
    int OpenHNIndex();
    std::int64_t FindHN(std::string_view key);
    int CloseHNIndex();
    int OpenSKIndex();
    std::int64_t FindSK(std::string_view ketto);
    int CloseSKIndex();
    int OpenSEIndex();
    // key: pedigree number, race key, horse number (24); the horse number is not compared.
    std::int64_t FindSE(std::string_view key);
    std::int64_t LocateSE(std::string_view key);
    int CloseSEIndex();
    int OpenSDIndex();
    // The row of the runner last given to SetIndexSE or SetIndexSD among the race's entries.
    std::int64_t FindSDRunner(std::string_view raceKey);
    // The position of the race's first entry in SD.IDX (where a walk over its runners
    // starts), or of where it would stand: a lower bound over the first twelve bytes,
    // also when entries equal the key.
    std::int64_t FirstSDEntry(std::string_view raceKey);
    // The first position of an index whose entry's first `compared` bytes are not
    // smaller than the key (equal entries included).
    std::int64_t LowerBoundIndex(TIndexFile& f, std::size_t compared, std::string_view key);
    std::int64_t LocateSD(std::string_view key);
    int CloseSDIndex();

    int LoadSEMaxRow();
    int SaveSEMaxRow();
    int LoadSDMaxRow();
    int SaveSDMaxRow();
    int LoadSKMaxRow();
    int SaveSKMaxRow();

    // --- Index maintenance: 0 withdrawn, 1 new key, 2 known key, -900 failed ---------------
    // A new key of a one-file kind gets the row newRow, the data file's record count as
    // its writer sees it (the importers pass it); without it, the index's entry count.
    int SetIndexRA(std::string_view rec, std::int64_t newRow = -1);
    int SetIndexHR(std::string_view rec, std::int64_t newRow = -1);
    int SetIndexHN(std::string_view rec, std::int64_t newRow = -1);
    int SetIndexUM(std::string_view rec, std::int64_t newRow = -1);
    int SetIndexUM_Kyosoba();
    int SetIndexUM_Kyodai();
    int SetIndexNU(std::string_view rec, std::int64_t newRow = -1);
    int SetIndexNU_Kyosoba();
    int SetIndexNU_Kyodai();
    int SetIndexSK(std::string_view rec);
    int SetIndexSK1(std::string_view rec);
    int SetIndexSE(std::string_view rec);
    int SetIndexSD(std::string_view rec);
    // Next free row of a split file, counted; they raise when the row would not fit.
    std::int64_t NextSERow();
    std::int64_t NextSDRow();
    std::int64_t NextSKRow(std::string_view year);

    // --- Standard times: the store's year files under "Data/KijunTime" -------------------
    int OpenKijunTime(const std::string& year, int& fileIndex) { return FKijunTime.OpenKijunTime(year, fileIndex); }
    int OpenTempKijunTime(const std::string& year, int& fileIndex)
    {
        return FKijunTime.OpenTempKijunTime(year, fileIndex);
    }
    int CloseKijunTime() { return FKijunTime.CloseKijunTime(); }
    int CloseTempKijunTime() { return FKijunTime.CloseTempKijunTime(); }
    int FindKijunTime(std::string_view raceKey, std::string& time, int& position, int& fileIndex)
    {
        return FKijunTime.FindKijunTime(raceKey, time, position, fileIndex);
    }
    int WriteKijunTime(const std::string& line, int fileIndex, int position, int mode)
    {
        return FKijunTime.WriteKijunTime(line, fileIndex, position, mode);
    }
    void UpdateKijunTime(const TKijunTimeProgress& progress = {}) { FKijunTime.UpdateKijunTime(progress); }
    void FormatTimeIndex(std::string_view raceKey, std::string_view raceTime, int surfaceKind, int ijoCode,
                         std::string& out)
    {
        FKijunTime.FormatTimeIndex(raceKey, raceTime, surfaceKind, ijoCode, out);
    }
    const std::vector<_KijunTimeInfo>& KijunTimeFiles() const { return FKijunTime.KijunTimeFiles(); }
    const std::vector<_KijunTimeInfo>& TempKijunTimeFiles() const { return FKijunTime.TempKijunTimeFiles(); }
    // The store itself, for callers that take one (the standard-time download).
    TKijunTimeStore& KijunTimeStore() { return FKijunTime; }

    // --- Other members ------------------------------------------------------------------
    // The data file a record belongs to (selector 0 its own, 1 the second file of SE
    // and HC); empty when the kind has none or a key part is not digits.
    std::string GetDataFileName(std::string_view rec, int selector) const;
    // The bytes of a record that GetDataFileName reads besides the kind (empty for kinds
    // kept in one file): records of one kind equal there name one file.
    static std::string_view DataFileKey(std::string_view rec, int selector);
    static bool IsIndexedKind(std::string_view kind);
    std::int64_t GetHonSyokin(std::string_view umRecord);

    // --- Public handles -------------------------------------------------------------------
    TStoreFile fsRA, fsHR, fsUM, fsNU, fsHN, fsSK, fsSKWrite, fsSE, fsSD;
    TStoreFile fsKS, fsCH, fsBR, fsBN, fsBT, fsNK, fsNC, fsNB, fsNN, fsNR, fsNS, fsHC, fsHD, fsO1;
    TIndexFile fsRAIdx{IdxLayout::RA.Width}, fsHRIdx{IdxLayout::HR.Width}, fsUMIdx{IdxLayout::UM.Width},
        fsUM2Idx{IdxLayout::UM2.Width}, fsNUIdx{IdxLayout::NU.Width}, fsNU2Idx{IdxLayout::NU2.Width},
        fsHNIdx{IdxLayout::HN.Width}, fsSKIdx{IdxLayout::SK.Width}, fsSEIdx{IdxLayout::SE.Width},
        fsSDIdx{IdxLayout::SD.Width};

    TMaxRowList SEMaxRowList{3, StoreWidth::SE};
    TMaxRowList SDMaxRowList{3, StoreWidth::SE};
    TMaxRowList SKMaxRowList{4, StoreWidth::SK};
    std::vector<std::string> ResultList;

    // Record buffers of the index maintenance; each keeps the last record of its member.
    std::string RecUM, RecRA, RecSE, RecHR, RecHN, RecSK, RecSK1, RecNU;

private:
    bool FCommitFailed = false;
    std::string FOpenFailure;
    std::vector<std::string> FRepairs;
    std::map<std::string, std::int64_t, std::less<>> FCommittedEntries;
    std::string FCommittedText;            // the counts file as on disk
    std::int64_t FCommittedGeneration = 0; // the commit that wrote it
    void LoadCommittedEntries();
    // The counts file's text for the indexes as they stand.
    std::string CommittedEntriesText();
    int OpenData(TStoreFile& f, const std::string& path, bool write = true);
    int CloseData(TStoreFile& f);
    int ReadData(TStoreFile& f, std::size_t width, std::int64_t row, std::string& buffer);
    int OpenIndex(TIndexFile& f, const std::string& path);
    int CloseIndex(TIndexFile& f);
    std::int64_t FindIndex(TIndexFile& f, const TIndexLayout& layout, std::string_view key, std::size_t compared);
    std::int64_t LocateIndex(TIndexFile& f, std::size_t compared, std::string_view key);
    TProbeResult SearchIndex(TIndexFile& f, std::size_t compared, std::string_view key);
    int SearchSorted(TStoreFile& f, std::size_t width, std::initializer_list<TRecordField> fields, std::string_view key,
                     std::string& buffer);
    // One record of a sorted data file per probe, read into FProbe; nullptr when short.
    const char* ProbeRecord(TStoreFile& f, std::size_t width, std::int64_t n);
    std::string GetName(TStoreFile& f, std::size_t width, const TRecordField& name, std::string_view code);
    int LookupOwner(int (TReadStructure::*open)(), int (TReadStructure::*search)(std::string_view, std::string&),
                    int (TReadStructure::*close)(), std::size_t width, std::string_view key, std::string& buffer);
    int SetIndexSingle(TIndexFile& f, std::string& buffer, std::string_view rec, std::size_t width,
                       const std::string& key, const char* process, std::size_t detailLength, std::int64_t newRow,
                       const std::string& dataPath);
    int SetIndexKyosoba(TIndexFile& f, const std::string& rec, const TRecordField& keyField, const char* process,
                        std::int64_t newRow, const std::string& dataPath, std::size_t width);
    std::int64_t NewSingleRow(TIndexFile& f, std::int64_t newRow, const std::string& dataPath, std::size_t width);
    int SetIndexKyodai(TIndexFile& idx, TIndexFile& idx2, const std::string& rec, const TRecordField& keyField,
                       const TRecordField& damField, const char* process);
    int SetIndexSKCommon(std::string& buffer, std::string_view rec, std::size_t width, const TRecordField& kubun,
                         const TRecordField& ketto, const TRecordField& year);
    int SaveMaxRow(TMaxRowList& list, const std::string& path);
    int LoadMaxRow(TMaxRowList& list, const std::string& path);
    std::int64_t NextRow(TMaxRowList& list, std::string_view tag, const std::string& dataPath);
    void ReportError(int code, const char* process, const std::string& message, std::string_view detail,
                     std::string_view logLine);

    TRunHooks FHooks;
    TKijunTimeStore FKijunTime;
    std::string FProbe;        // one item read per probe of a data file search
    std::int64_t FNewRow = -1; // row of a new key for SetIndexUM_Kyosoba and its twin
};

// The program's one read layer, set by the frame at start-up and cleared at the close;
// null before and after. Windows reach the store through it.
TReadStructure* GetReadStructure();
void SetReadStructure(TReadStructure* readStructure);
