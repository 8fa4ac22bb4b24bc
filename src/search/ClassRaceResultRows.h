#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/ClassRaceResultRowMaker.h"

// The row store of the statistics result: hundreds of thousands of rows of 58 columns.
// A row keeps the record bytes its cells are made from, not the cells: the runner's
// own fields in the row, its race, horse, people and owner once each in tables of
// their own. A cell is made when it is read (painted, copied, exported); a whole
// column is made once (sorting, totals, export) and kept until the rows change.

// Texts kept once, by id; id 0 is the empty text. Texts are UTF-8.
class TTextTable
{
public:
    TTextTable();
    TTextTable(const TTextTable&) = delete;
    TTextTable& operator=(const TTextTable&) = delete;

    uint32_t Intern(std::string_view utf8);
    const std::string& Text(uint32_t id) const { return FTexts[id]; }
    size_t Count() const { return FTexts.size(); }
    void Clear();
    // What the table holds on the heap, roughly.
    size_t MemoryBytes() const;

private:
    struct THash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using TIdMap = std::unordered_map<std::string_view, uint32_t, THash, std::equal_to<>>;

    // Deques never move their elements, so the map can key on views of them.
    std::deque<std::string> FTexts;
    TIdMap FIds;
};

// Room handed out in large pieces: a fill touches fresh memory a piece at a time, and
// the pieces of a store that goes are kept (up to a bound) for the next one, since a
// first touch of memory costs far more than the row written into it.
class TChunkArena
{
public:
    static constexpr size_t ChunkBytes = size_t{4} << 20;
    // Entries of `width` bytes (at most ChunkBytes), numbered from 0.
    explicit TChunkArena(size_t width);
    ~TChunkArena();
    TChunkArena(const TChunkArena&) = delete;
    TChunkArena& operator=(const TChunkArena&) = delete;

    // Room for the next entry.
    char* Add();
    // Room for the next n entries, numbered on from Count().
    void AddMany(size_t n);
    size_t Count() const { return FCount; }
    // Forgets the entries from `count` on (their room is kept).
    void Shrink(size_t count);
    // A piece holds a power of two of entries, so finding one is a shift and a mask.
    char* At(size_t index) const { return FChunks[index >> FShift] + (index & FMask) * FWidth; }
    void Clear();
    // The room the entries fill, and the room held.
    size_t MemoryBytes() const { return FCount * FWidth; }
    size_t HeldBytes() const { return FChunks.size() * ChunkBytes; }

private:
    size_t FWidth, FShift = 0, FMask = 0;
    std::vector<char*> FChunks;
    size_t FCount = 0;
};

// Entries of one width kept once each, numbered in the order kept. The slots that
// find them are split by the hash of an entry into parts of their own, so that growing
// moves one part's slots at a time.
class TEntryTable
{
public:
    static constexpr unsigned PartBits = 6, Parts = 1u << PartBits;
    explicit TEntryTable(size_t width);
    ~TEntryTable();
    TEntryTable(const TEntryTable&) = delete;
    TEntryTable& operator=(const TEntryTable&) = delete;

    // The number of the entry (bytes: exactly the width).
    uint32_t Intern(std::string_view bytes);
    // The same with the hash of the entry known (HashOf).
    uint32_t Intern(const char* entry, uint64_t hash);
    // Hashes the first HashedBytes of an entry (its key fields): they tell most entries
    // apart; equal entries are found by comparing them whole.
    static constexpr size_t HashedBytes = 32;
    uint64_t HashOf(const char* entry) const { return HashOf(entry, FWidth); }
    static uint64_t HashOf(const char* entry, size_t width);
    // Ask for what Intern will read ahead of it: the slot of the hash; once that is
    // at hand, the entry the slot names.
    void PrefetchSlot(uint64_t hash) const;
    void PrefetchEntry(uint64_t hash) const;

    const char* Entry(uint32_t id) const { return FEntries.At(id); }
    uint32_t Count() const { return static_cast<uint32_t>(FEntries.Count()); }
    void Clear();
    size_t MemoryBytes() const;

private:
    struct TSlots
    {
        explicit TSlots(size_t size) : Mask(size - 1), Slot(new uint64_t[size]()) {}
        size_t Mask;
        std::unique_ptr<uint64_t[]> Slot; // hash high bits << 32 | id + 1; 0: free
    };
    struct TPart
    {
        std::unique_ptr<TSlots> Slots;
        uint32_t Count = 0;
    };
    const TPart& PartOf(uint64_t hash) const { return FParts[(hash >> 26) & (Parts - 1)]; }
    TPart& PartOf(uint64_t hash) { return FParts[(hash >> 26) & (Parts - 1)]; }
    // The entry's id, or ~0u and the free slot where it goes.
    uint32_t Find(const TSlots& slots, uint64_t tag, const char* entry, size_t& at) const;
    void Grow(TPart& part);

    size_t FWidth;
    TChunkArena FEntries;
    std::unique_ptr<TPart[]> FParts;
    uint32_t FLast = ~0u; // the entry Intern(bytes) gave last
};

// One key of a row sort.
struct TRowSortKey
{
    int Col = 0;
    bool Ascending = true;
    bool operator==(const TRowSortKey&) const = default;
};

// Compares two UTF-8 texts in the order of their UTF-16 code units (the order the
// windows sort captions in): below -1/0/1.
int CompareUtf16Order(std::string_view a, std::string_view b);

// Reads a cell as a number the way the grids sort: blanks (full-width too) around it
// and thousands separators ignored; false for anything else.
bool ReadCellNumber(std::string_view text, double& value);

// The values of one column over the rows: an id per row (in the order of appending;
// equal texts have equal ids) and the text of each id.
struct TRaceResultColumn
{
    std::vector<uint32_t> Ids;
    std::vector<std::string> Texts;
};

// The records of one accepted runner, as AppendRecords takes them.
struct TRaceResultRecordRefs
{
    std::string_view Se, Nc, Hr, Nu, Um, Ra;
};

class TRaceResultRows;

// Rows made from their records ahead of being appended, on the thread that found them:
// each row's fields packed and its entries hashed, so that appending them (AppendBatch)
// only looks their entries up. The same rows as AppendRecords of the same records.
class TRaceResultRowBatch
{
public:
    TRaceResultRowBatch();
    ~TRaceResultRowBatch();
    TRaceResultRowBatch(const TRaceResultRowBatch&) = delete;
    TRaceResultRowBatch& operator=(const TRaceResultRowBatch&) = delete;

    // The records as AppendRecords takes them; they need only last for the call.
    void Add(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu, std::string_view um,
             std::string_view ra);
    size_t Size() const { return FMade.Count(); }
    // Forgets the rows, keeping the room they had.
    void Clear();
    // Whether a row of a Banei course, or of another (a runner not found counts there),
    // is among the rows.
    bool HasBanei() const { return FBanei; }
    bool HasOthers() const { return FOthers; }
    size_t HeldBytes() const { return FMade.HeldBytes(); }

private:
    friend class TRaceResultRows;
    struct TMade;
    const TMade& Made(size_t i) const { return *reinterpret_cast<const TMade*>(FMade.At(i)); }
    TChunkArena FMade;
    bool FBanei = false, FOthers = false;
};

// Rows of a fixed number of columns. Rows are numbered from 0 in their shown order;
// a sort changes the order, not the rows. A row is made from the records of a runner
// (58 columns, see ClassRaceResultRow.h) or appended empty; any cell can be set to a
// text of its own, which it then shows instead.
class TRaceResultRows
{
public:
    explicit TRaceResultRows(int colCount);
    ~TRaceResultRows();
    TRaceResultRows(const TRaceResultRows&) = delete;
    TRaceResultRows& operator=(const TRaceResultRows&) = delete;

    int ColCount() const { return FCols; }
    int RowCount() const { return static_cast<int>(FOrder.size()); }
    // Appends an empty row (all cells the empty text) and gives its number.
    int AppendRow();
    // Appends a row made from the records of a runner (CP932 as stored; empty or zero
    // bytes for a record not found): the runner (SE), the local trainer (NC), the
    // payout (HR), the local and central horse (NU, UM) and the race (RA). The bytes the
    // cells are made from are copied; the records may go after the call.
    int AppendRecords(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                      std::string_view um, std::string_view ra);
    // Appends the rows of a batch, in order.
    void AppendBatch(const TRaceResultRowBatch& batch);
    void Clear();

    void SetCell(int row, int col, std::string_view utf8);
    std::string Cell(int row, int col) const;
    // The row was made from the records of a race at a Banei course.
    bool Banei(int row) const;
    // Copies a row of another store (same column count) into an empty row here.
    void CopyRow(int row, const TRaceResultRows& from, int fromRow);

    // A whole column, made the first time it is asked for after a change.
    const TRaceResultColumn& Column(int col) const;
    // The id of a cell in its column (equal texts of a column, equal ids) and its text.
    uint32_t CellId(int row, int col) const { return Column(col).Ids[Physical(row)]; }
    const std::string& IdText(int col, uint32_t id) const { return Column(col).Texts[id]; }
    // For a column made from a few fields of the runner or the race, of a row made from
    // whole records with no cell of its own: those fields' bytes (equal keys, equal
    // cells), read in place. False otherwise.
    struct TCellKey
    {
        uint64_t A = 0, B = 0, C = 0;
        bool operator==(const TCellKey&) const = default;
    };
    bool FastKey(size_t physical, int col, TCellKey& key) const;
    // Forgets the columns made (they are made again when asked for), and what was kept
    // below.
    void DropColumns() const;
    // Something made from the rows by another part (the totals' numbers), kept with
    // them until they change.
    std::shared_ptr<void>& Derived() const { return FDerived; }

    // Stable sort by the keys in order: numbers by value before other texts, texts in
    // UTF-16 order. Keys outside the columns are dropped.
    void Sort(const std::vector<TRowSortKey>& keys);
    const std::vector<TRowSortKey>& SortKeys() const { return FSortKeys; }

    // The row's place in the order of appending.
    size_t Physical(int row) const { return FOrder[static_cast<size_t>(row)]; }

    size_t MemoryBytes() const;

private:
    friend class TRaceResultCsvCells;
    friend class TRaceResultRowBatch;
    // The race table entry of a row made from records.
    uint32_t RaceOf(size_t physical) const;
    struct TRecords;
    // Room of its own to put a row's records back in, for reading cells on another
    // thread (the rows must not change meanwhile).
    std::shared_ptr<TRecords> NewRecords() const;
    // Numbers the distinct cells of a column in the order met, by the table entry or the
    // bytes each is made from: equal numbers, equal texts.
    class TCellIds
    {
    public:
        // scratch: where records are put back (nullptr: the rows' own).
        TCellIds(const TRaceResultRows& rows, int col, TRecords* scratch = nullptr);
        // A row made from records, no cell of its own; made: the number is new.
        uint32_t Of(size_t physical, bool& made);

    private:
        const TRaceResultRows& FRows;
        int FCol;
        TRecords* FScratch;
        // By table entry, number + 1 (0: not met). Zeroed room taken on first use: only
        // the pages of the entries met are touched.
        struct TFree
        {
            void operator()(uint32_t* p) const { std::free(p); }
        };
        std::unique_ptr<uint32_t[], TFree> FByEntry;
        TKeyIdMap FByKey;
        // Fast keys kept in the order met, with their numbers; found by open addressing
        // over slots of the key's hash (low half) << 32 | its place + 1 (0: free).
        struct TFastKey
        {
            TCellKey Key;
            uint32_t Id;
        };
        std::vector<TFastKey> FFastKeys;
        std::vector<uint64_t> FByFastKey;
        void GrowFast();
        std::string FKey;
        uint32_t FCount = 0;
    };
    struct TSlot;
    TSlot& Slot(size_t physical) const;
    void Changed();
    void StoreRecords(TSlot& slot, std::string_view se, std::string_view nc, std::string_view horse,
                      std::string_view ra, bool place, int64_t payout);
    // The runner's own fields of a row.
    static void StoreOwn(TSlot& slot, std::string_view se, bool place, int64_t payout);
    // The table of entries of a kind (race, horse, people, owner) and the row's id in it.
    TEntryTable& Entries(unsigned kind);
    static uint32_t& EntryId(TSlot& slot, unsigned kind);
    std::string MakeCell(size_t physical, int col, TRecords* scratch = nullptr) const;
    void BuildColumn(int col, TRaceResultColumn& column) const;
    // The records of a row as views over buffers of their full widths.
    // The runner's and the race's always, the other parts (see PartsOf) as asked for.
    // Into scratch when given, else into the rows' own room.
    const TRecords& Unpack(size_t physical, unsigned parts, TRecords* scratch = nullptr) const;
    const std::string* Override(size_t physical, int col) const;
    // The table entry a column's cell is made from (~0u: none), the number of entries,
    // and otherwise the bytes the cell is made from (equal bytes, equal cells).
    uint32_t EntryOf(size_t physical, int col) const;
    uint32_t EntryCount(int col) const;
    void CellKey(size_t physical, int col, std::string& key, TRecords* scratch = nullptr) const;
    // Made from records, no cell set to a text of its own.
    bool PlainRecordRow(size_t physical) const;
    // The runner record was found and whole.
    bool WholeRecordRow(size_t physical) const;

    int FCols;
    TChunkArena FRows;
    size_t FRowCount = 0;
    TEntryTable FRaces, FHorses, FPeople, FOwners;
    std::vector<uint32_t> FOrder; // shown row -> appended row
    std::vector<TRowSortKey> FSortKeys;
    // Cells set to a text of their own: (appended row, column) -> text id.
    std::unordered_map<uint64_t, uint32_t> FOverrides;
    TTextTable FTexts;
    std::string FPack;
    mutable std::vector<std::unique_ptr<TRaceResultColumn>> FColumns;
    mutable bool FColumnsMade = false;
    mutable std::shared_ptr<void> FDerived;
    mutable std::unique_ptr<TRecords> FUnpacked;
};
