#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/ClassInbreed.h"
#include "import/ClassUmaLookup.h"
#include "platform/RunHooks.h"
#include "search/ClassSankuJoken.h"

class TReadStructure;

// One result row of the offspring search: the 32 column texts (UTF-8) and the row's
// own entries of the list of inbreeding lines, so the row keeps them however the
// result grid is sorted and whether or not the search window is still open.
struct _DispSanku
{
    static constexpr int ColumnCount = 32;
    std::array<std::string, ColumnCount> Cols;
    std::vector<std::string> Inbreeds;
};

// The hits of a run held compactly: a row is its 32 column texts and its inbreeding
// entries as numbers of texts kept once for the run (sires, dams, owners, trainers,
// markets and lineages repeat from row to row), against the thousands of bytes of the
// record it came from. The texts of a row's own (its name, birth date and pedigree
// number) are not looked up: they go straight into one byte arena. The lookup of the
// shared texts is dropped by Seal when the run is over.
class TSankuHits
{
public:
    static constexpr int ColumnCount = _DispSanku::ColumnCount;

    void Add(const _DispSanku& row);
    void Seal();
    std::size_t size() const { return FInbreedAt.empty() ? 0 : FInbreedAt.size() - 1; }
    bool empty() const { return size() == 0; }
    std::string_view Cell(std::size_t row, int col) const;
    std::array<std::string, ColumnCount> Cols(std::size_t row) const;
    std::vector<std::string> Inbreeds(std::size_t row) const;
    _DispSanku Row(std::size_t row) const;
    std::vector<_DispSanku> Rows() const;
    // The bytes held for all rows (cells, entries, the arena and the texts kept once).
    std::size_t HeldBytes() const;

private:
    static constexpr std::uint32_t InArena = 0x80000000u; // a cell's number: an arena offset
    std::uint32_t Intern(const std::string& text);
    std::uint32_t Place(const std::string& text);

    std::deque<std::string> FTexts; // elements never move, so the lookup may view them
    std::unordered_map<std::string_view, std::uint32_t> FIds;
    std::string FArena;                    // a row's own texts: two bytes of length, the text
    std::vector<std::uint32_t> FCells;     // ColumnCount per row
    std::vector<std::uint32_t> FInbreedAt; // a row's first entry; one more than the rows
    std::vector<std::uint32_t> FInbreedIds;
};

// The year files of the offspring store: "Data/SK1/*.DAT" (any case) in name order with
// their total size. Files without one whole record (the updater's reset files) are
// left out. Each file found gets a line in the day log.
struct TSankuYearFiles
{
    std::vector<std::string> Years; // the first four characters of each file name
    std::int64_t TotalSize = 0;
};
TSankuYearFiles ListSankuYearFiles();

// What the scan tells its window. Every member may be empty.
struct TSankuScanView
{
    std::function<void(std::int64_t max)> StartProgress; // bar maximum, count 0, shown
    std::function<void()> StepProgress;                  // one record
    std::function<void(int hits)> HitCount;              // lblTosu
    std::function<void(const std::string& text)> Information;
    // The plain boxes of the direct file lookups (English texts), once per failing file.
    std::function<void(const std::string& text)> Message;
};

// The relatives' sums of one record; amounts in yen.
struct TKyodaiSums
{
    std::int32_t Count = 0;
    std::int64_t Total = 0, Highest = 0, Average = 0;
    bool SiblingsAdded = false;
};

// A horse comment lookup: the dam's name (CP932, trimmed), the birth year and the
// pedigree number; true when the horse has a comment, which goes to comment (CP932).
using TSankuCommentLookup =
    std::function<bool(const std::string& damName, int birthYear, std::int64_t ketto, std::string& comment)>;

// The scan of the offspring search over one or every year file, with the record tests.
// The read layer's files are opened by OpenFiles and closed by CloseFiles; the hooks'
// cancel query is the progress dialog's cancel button.
class TSankuScan
{
public:
    TSankuScan(TReadStructure& rs, const TSankuControls& controls, const _Joken& joken);
    ~TSankuScan();
    TSankuScan(const TSankuScan&) = delete;
    TSankuScan& operator=(const TSankuScan&) = delete;

    void SetRunHooks(const TRunHooks& hooks)
    {
        FHooks = hooks;
        FLookup.SetRunHooks(hooks);
    }
    void SetView(const TSankuScanView& view) { FView = view; }
    void SetCommentLookup(TSankuCommentLookup lookup) { FComment = std::move(lookup); }
    // The current year (age column, year windows); 0 takes the system date's.
    void SetCurrentYear(int year) { FYear = year; }

    // Opens BT (loaded once into a map), HN, UM, NU and BR; -900 after the message of
    // the first missing one (NU is not examined).
    int OpenFiles();
    void CloseFiles();
    // 0, -900 (an exception was logged), -901 (cancelled) or -902 (no year file).
    int SearchOneYear(const std::string& year);
    int SearchAllYears(const TSankuYearFiles& files);
    // The scan of the open year file from its start.
    int ExecSankuSearch();

    // Record tests; 0 when the record passes.
    int CheckSanku(std::string_view rec);
    int CheckHanro(std::string_view rec);
    int CheckKeito(std::string_view rec);
    int CheckKyosoba(std::string_view rec);
    int CheckSeisansya(std::string_view rec);
    int CheckComment(std::string_view rec);
    int CheckHaha(std::string_view rec);
    int CheckRelatives(std::string_view rec);
    int CheckKyodai(std::string_view rec);
    int CheckKinsin(std::string_view rec);
    // The offspring of the mare of a pedigree slot (1 dam, 5 granddam, 13 great-granddam)
    // through the sibling indexes.
    void AddOffspringOf(std::string_view rec, int slot);
    // The offspring of the mare found in the year files below the folder.
    void SearchSankuFolder(std::string_view rec, std::string_view mare, std::string_view birthYear,
                           const std::string& folder);
    void AddKyodaiPrize(std::string_view horseNum);
    void AddLocalKyodaiPrize(std::string_view horseNum);
    const TKyodaiSums& Sums() const { return FSums; }
    // Looks the horse up in UM (unless Banei) and NU; 0 none, 1 central, 2 local.
    int ReadKyosoba(std::string_view horseNumber);
    int ChooseKyosoba() const;
    // The inbreeding line matched by the generation boxes (F1, F2, M1, M2: "" or "1".."5").
    static bool MatchInbreedGenerations(std::string_view line, const std::string& f1, const std::string& f2,
                                        const std::string& m1, const std::string& m2);

    const TSankuHits& Hits() const { return FHits; }
    TSankuHits TakeHits()
    {
        FHits.Seal();
        return std::move(FHits);
    }
    bool ExactHit() const { return FExactHit; }
    _DispSanku& Working() { return FRow; }
    TInbreed& Inbreed() { return FInbreed; }

private:
    int CurrentYear() const;
    int TestRecord(std::string_view rec);
    void StoreHit(std::string_view rec);
    void SetKyosobaColumns(int choice);
    bool CheckMaster(const std::string& buf, bool local);
    std::string LineageOf(std::string_view breedingNum) const;
    void Info(const std::string& text) const;
    int RunYear(const std::string& year);

    TReadStructure& FRS;
    TSankuControls FC;
    _Joken FJ;
    TRunHooks FHooks;
    TSankuScanView FView;
    TSankuCommentLookup FComment;
    int FYear = 0;
    TInbreed FInbreed;
    std::unordered_map<std::string, std::string> FLineage; // breeding number -> lineage name (CP932)
    std::string FUM, FNU;                                  // the horse's master records, blanks when absent
    bool FMasterRead = false;
    bool FExactHit = false;
    int FChoice = 0;
    _DispSanku FRow;
    TSankuHits FHits;
    std::string FInbreedText;
    std::vector<std::string> FLineEntries;
    std::string FBuffer;
    std::string FDamUM, FDamNU, FEntry, FKyodaiNU;
    TKyodaiSums FSums;
    TUmaLookup FLookup;
};
