#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/ClassOffspringRows.h"
#include "store/MappedView.h"
#include "store/UnitSankuRecord.h"

struct TRunHooks;
struct TSortView;
class TReadStructure;

// The five-generation pedigree write-back of the central import: for every pedigree
// number in the list (the SK records of the run and those left over in
// "Temp/KettoRefuge.dat"), the 62 ancestors are looked up in HN and written as the
// pedigree block of the horse's offspring record. The import window owns one and calls
// it in the order of the import road.
class TSankuKetto
{
public:
    TSankuKetto();
    ~TSankuKetto();

    // The pedigree list: ascending, duplicates ignored.
    void Clear();
    void AddKetto(std::string_view ketto);
    const std::vector<std::string>& KettoList() const
    {
        SortList();
        return FList;
    }

    // Adds the numbers of the refuge file, when there is one, to the list. A line that is
    // not a pedigree number (ten digits) is dropped with an error block; gives what the
    // user is to be told (dropped lines, a refuge that was no file and was set aside).
    std::vector<std::string> LoadKettoRefuge();
    void OpenKettoRefuge();
    // Writes the number at pos, or (all) every number from pos on, to the refuge.
    void SaveKettoRefuge(std::size_t pos, bool all);
    // Closes the run's refuge without putting it in place: after a failed commit the
    // write-back is not durable, and the refuge on disk (the earlier runs' numbers and
    // this run's as of its last commit) stays for the next import to redo.
    void CloseKettoRefugeFile();
    // At a commit of the store: every number not yet written back (the refuge's and this
    // run's) durably in the refuge, so a run that dies later loses none.
    void SaveKettoRefugeNow();
    // Closes the refuge and deletes it when nothing was written. Numbers the write-back
    // never got to (the import failed before it) are written first, so none is lost.
    void CloseKettoRefuge();
    const std::string& RefugePath() const { return FRefuge.Path(); }

    // The write-back of the whole list; hooks.cancelled is the stop button, hooks.log the
    // window's log, view its status panel and counters. A file-system exception leaves
    // the unfinished numbers in the refuge and goes on to the caller.
    void WriteKetto(TReadStructure& rs, const TRunHooks& hooks, const TSortView& view);
    // Builds the block of one horse from its sire and dam and writes it at blockPos of
    // the open year file: 0; -902 when an ancestor is missing from HN (the block is
    // written without it); -901 when stopped (nothing written); -999 on an exception.
    int MakeKetto(TReadStructure& rs, const TRunHooks& hooks, std::string_view sire, std::string_view dam,
                  std::int64_t blockPos);

private:
    // One HN record as the slots need it, looked up once per run.
    struct TAncestor
    {
        enum TState : char
        {
            Found,
            NotInIndex,
            Unreadable,
            NoNumber // empty or "0000000000": no ancestor to look up
        } State = NotInIndex;
        bool Excused = false; // not in HN, but one the service is known not to deliver
        char Slot[SankuLayout::LongSlotLength];
        char Father[10];
        char Mother[10];
        // The parents' entries once a block went through this one: most ancestors
        // recur in many pedigrees, and following these spares a lookup per slot.
        TAncestor* FatherLink = nullptr;
        TAncestor* MotherLink = nullptr;
    };
    // A breeding number as a fixed key: its bytes (ten in every field that holds one,
    // at most fifteen taken) and its length.
    struct TNumKey
    {
        std::uint64_t Lo = 0, Hi = 0;
        explicit TNumKey(std::string_view num);
        bool operator==(const TNumKey&) const = default;
    };
    struct TNumKeyHash
    {
        std::size_t operator()(const TNumKey& k) const
        {
            return static_cast<std::size_t>((k.Lo ^ (k.Hi * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full >> 17);
        }
    };
    TAncestor& FindAncestor(TReadStructure& rs, std::string_view num);
    // Fills FBlock from the sire and dam: the result codes of MakeKetto.
    int BuildKetto(TReadStructure& rs, const TRunHooks& hooks, std::string_view sire, std::string_view dam,
                   std::int64_t blockPos);
    // Finds the rows of a chunk of the list's numbers from first on that are of the same
    // year and reads their records from the open year file.
    void LoadYear(TReadStructure& rs, std::size_t first);
    // Writes the blocks of the chunk back to the year file.
    void FlushYear(TReadStructure& rs);
    void SetKettoSlot(int i, const TAncestor& a);
    void SetKettoSlotShort(int i, const TAncestor& a);
    void KeepEntry(std::size_t n);
    void SortList() const;

    // Ascending and without duplicates once FSorted; numbers out of order are appended
    // and sorted in once, when the list is next used.
    mutable std::vector<std::string> FList;
    mutable bool FSorted = true;
    TRefugeFile FRefuge;
    bool FPending = false;
    // Nodes stay where they are, so the entries' links hold across inserts.
    std::unordered_map<TNumKey, TAncestor, TNumKeyHash> FAncestors;
    TAncestor FNoNumber;
    TMappedView FHN; // HN.DAT during the write-back
    std::array<char, SankuLayout::KettoBlockLength> FBlock{};
    std::string FHNRecord;

    // The chunk of a year being written back: the rows of its numbers (by list position
    // from FYearFirst) and their records.
    std::size_t FYearFirst = 0;
    std::vector<std::int64_t> FYearRows;
    TOffspringRows FYear;
    // List positions whose blocks wait in FYear to be written.
    std::vector<std::size_t> FUnwritten;
    // The open chunk's year file is noted for the commit's sync (NoteSKReliedOn).
    bool FReliedOn = false;
};
