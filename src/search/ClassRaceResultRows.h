#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The light row store of the statistics result: hundreds of thousands of rows of
// dozens of texts, most of which repeat (course names, going, jockeys). Every text is
// kept once in a table of its own and the cells hold 32-bit ids into it.

// Texts kept once, by id; id 0 is the empty text. Texts are UTF-8.
class TTextTable
{
public:
    TTextTable();
    TTextTable(const TTextTable&) = delete;
    TTextTable& operator=(const TTextTable&) = delete;

    uint32_t Intern(std::string_view utf8);
    // A record field as it stands (CP932): converted once per distinct value.
    uint32_t InternSjis(std::string_view cp932);
    const std::string& Text(uint32_t id) const { return FTexts[id]; }
    size_t Count() const { return FTexts.size(); }
    // What the table holds on the heap, roughly.
    size_t MemoryBytes() const;

private:
    struct THash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using TIdMap = std::unordered_map<std::string_view, uint32_t, THash, std::equal_to<>>;

    // Deques never move their elements, so the maps can key on views of them.
    std::deque<std::string> FTexts;
    std::deque<std::string> FSjisKeys;
    TIdMap FIds;
    TIdMap FSjisIds;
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

// Rows of a fixed number of columns. Rows are numbered from 0 in their shown order;
// a sort changes the order, not the rows.
class TRaceResultRows
{
public:
    explicit TRaceResultRows(int colCount);
    TRaceResultRows(const TRaceResultRows&) = delete;
    TRaceResultRows& operator=(const TRaceResultRows&) = delete;

    int ColCount() const { return FCols; }
    int RowCount() const { return static_cast<int>(FOrder.size()); }
    // Appends an empty row (all cells the empty text) and gives its number.
    int AppendRow();
    void Clear();

    void SetCell(int row, int col, std::string_view utf8) { SetCellId(row, col, FTexts.Intern(utf8)); }
    void SetCellId(int row, int col, uint32_t id) { FCells[Base(row) + static_cast<size_t>(col)] = id; }
    uint32_t CellId(int row, int col) const { return FCells[Base(row) + static_cast<size_t>(col)]; }
    const std::string& Cell(int row, int col) const { return FTexts.Text(CellId(row, col)); }
    // Copies every cell of a row of another store (same column count) into a row here.
    void CopyRow(int row, const TRaceResultRows& from, int fromRow);

    TTextTable& Texts() { return FTexts; }
    const TTextTable& Texts() const { return FTexts; }

    // Stable sort by the keys in order: numbers by value before other texts, texts in
    // UTF-16 order. Keys outside the columns are dropped.
    void Sort(const std::vector<TRowSortKey>& keys);
    const std::vector<TRowSortKey>& SortKeys() const { return FSortKeys; }

    size_t MemoryBytes() const;

private:
    size_t Base(int row) const { return static_cast<size_t>(FOrder[static_cast<size_t>(row)]) * static_cast<size_t>(FCols); }

    int FCols;
    std::vector<uint32_t> FCells; // row-major, in the order of appending
    std::vector<uint32_t> FOrder; // shown row -> appended row
    std::vector<TRowSortKey> FSortKeys;
    TTextTable FTexts;
};
