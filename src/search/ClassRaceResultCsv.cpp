#include "search/ClassRaceResultCsv.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "search/ClassCsvExport.h"
#include "search/ClassRaceResultRow.h"

// One thread's part of the work: the cells it has met, kept over the blocks it makes.
class TRaceResultCsvCells::TMaker
{
public:
    explicit TMaker(const TRaceResultRows& rows)
        : FRows(rows), FScratch(rows.NewRecords()), FCells(static_cast<size_t>(rows.ColCount())), FQuoted(FCells.size())
    {
    }
    void Make(int first, int count, const std::vector<int>& cols, TBlock& block);

private:
    static constexpr uint32_t NoId = ~0u;
    // Texts kept one after another, by number.
    struct TTexts
    {
        std::string Bytes;
        std::vector<std::pair<uint32_t, uint32_t>> Spans; // offset, length
        std::string_view operator[](uint32_t id) const
        {
            const auto [offset, length] = Spans[id];
            return {Bytes.data() + offset, length};
        }
        void Add(std::string_view text)
        {
            Spans.emplace_back(static_cast<uint32_t>(Bytes.size()), static_cast<uint32_t>(text.size()));
            Bytes.append(text);
        }
        void Clear()
        {
            Bytes.clear();
            Spans.clear();
        }
    };
    // The block's lines, written into room kept from block to block.
    class TOut
    {
    public:
        explicit TOut(TBlock& block) : FBlock(block) {}
        void Put(std::string_view bytes)
        {
            if (FUsed + bytes.size() > FBlock.Room) Grow(bytes.size());
            std::memcpy(FBlock.Text.get() + FUsed, bytes.data(), bytes.size());
            FUsed += bytes.size();
        }
        size_t Used() const { return FUsed; }

    private:
        void Grow(size_t more)
        {
            const size_t room = std::max(FBlock.Room * 2, FUsed + more + (size_t{1} << 16));
            std::unique_ptr<char[]> text(new char[room]);
            if (FUsed > 0) std::memcpy(text.get(), FBlock.Text.get(), FUsed);
            FBlock.Text = std::move(text);
            FBlock.Room = room;
        }
        TBlock& FBlock;
        size_t FUsed = 0;
    };

    // The cell as the file holds it, with the comma before a column above 0.
    std::string Quoted(size_t physical, int col) const;
    uint32_t CellId(size_t physical, int col);
    uint32_t RacePartId(size_t physical, const std::vector<int>& cols);
    void UseColumns(const std::vector<int>& cols);

    const TRaceResultRows& FRows;
    std::shared_ptr<TRaceResultRows::TRecords> FScratch;
    std::vector<std::unique_ptr<TRaceResultRows::TCellIds>> FCells;
    std::vector<TTexts> FQuoted; // by column and cell number
    // The part of the line of the race's columns (cols[first, second)), by race; made
    // for one list of columns and kept for one block (a race's rows mostly come
    // together, and keeping them all would take more room than the rest).
    std::vector<int> FPartCols;
    std::pair<size_t, size_t> FRaceRun;
    std::vector<uint32_t> FRacePart; // by race entry: number + 1, 0 not made
    std::vector<uint32_t> FRacesMade;
    TTexts FRaceParts;
    // The block's rows and their cells' numbers, by column in the list, then row.
    std::vector<size_t> FPhysical;
    std::vector<size_t> FHorseCols;
    std::vector<uint32_t> FIds;
};

std::string TRaceResultCsvCells::TMaker::Quoted(size_t physical, int col) const
{
    std::string text = col > 0 ? "," : "";
    text += CsvQuotedCp932(FRows.MakeCell(physical, col, FScratch.get()));
    return text;
}

uint32_t TRaceResultCsvCells::TMaker::CellId(size_t physical, int col)
{
    auto& cells = FCells[static_cast<size_t>(col)];
    if (!cells) cells = std::make_unique<TRaceResultRows::TCellIds>(FRows, col, FScratch.get());
    bool made = false;
    const uint32_t id = cells->Of(physical, made);
    if (made) FQuoted[static_cast<size_t>(col)].Add(Quoted(physical, col));
    return id;
}

uint32_t TRaceResultCsvCells::TMaker::RacePartId(size_t physical, const std::vector<int>& cols)
{
    uint32_t& part = FRacePart[FRows.RaceOf(physical)];
    if (part == 0) {
        std::string text;
        for (size_t k = FRaceRun.first; k < FRaceRun.second; ++k) {
            const int col = cols[k];
            text += FQuoted[static_cast<size_t>(col)][CellId(physical, col)];
        }
        FRaceParts.Add(text);
        part = static_cast<uint32_t>(FRaceParts.Spans.size());
        FRacesMade.push_back(FRows.RaceOf(physical));
    }
    return part - 1;
}

void TRaceResultCsvCells::TMaker::UseColumns(const std::vector<int>& cols)
{
    if (cols == FPartCols && !FRacePart.empty()) return;
    FPartCols = cols;
    // The race's columns (the first run of them) of a row of whole records depend on
    // the race alone: their part of the line is made once per race.
    FRaceRun = {cols.size(), cols.size()};
    for (size_t k = 0; k < cols.size(); ++k)
        if (IsRaceResultRaceCol(cols[k])) {
            size_t end = k;
            while (end < cols.size() && IsRaceResultRaceCol(cols[end]))
                ++end;
            FRaceRun = {k, end};
            break;
        }
    FRacePart.assign(FRows.FRaces.Count(), 0);
    FRacesMade.clear();
    FRaceParts.Clear();
}

void TRaceResultCsvCells::TMaker::Make(int first, int count, const std::vector<int>& cols, TBlock& block)
{
    UseColumns(cols);
    for (uint32_t race : FRacesMade)
        FRacePart[race] = 0;
    FRacesMade.clear();
    FRaceParts.Clear();
    const auto n = static_cast<size_t>(count);
    FPhysical.resize(n);
    for (size_t i = 0; i < n; ++i)
        FPhysical[i] = FRows.Physical(first + static_cast<int>(i));
    // A column at a time, so that each column's cells stay at hand; but the horse's
    // columns a row at a time, so that a horse's record is put back once for them all.
    FIds.resize(cols.size() * n);
    FHorseCols.clear();
    for (size_t k = 0; k < cols.size(); ++k) {
        if (k > FRaceRun.first && k < FRaceRun.second) continue;
        const int col = cols[k];
        if (IsRaceResultHorseCol(col)) {
            FHorseCols.push_back(k);
            continue;
        }
        uint32_t* ids = FIds.data() + k * n;
        for (size_t i = 0; i < n; ++i) {
            const size_t physical = FPhysical[i];
            const bool plain = FRows.PlainRecordRow(physical) && col < RaceResultColCount;
            if (k == FRaceRun.first)
                ids[i] = plain && FRows.WholeRecordRow(physical) ? RacePartId(physical, cols) : NoId;
            else
                ids[i] = plain ? CellId(physical, col) : NoId;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t physical = FPhysical[i];
        const bool plain = FRows.PlainRecordRow(physical);
        for (size_t k : FHorseCols)
            FIds[k * n + i] = plain ? CellId(physical, cols[k]) : NoId;
    }
    // Then the lines, a row at a time.
    TOut out(block);
    block.Ends.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t physical = FPhysical[i];
        for (size_t k = 0; k < cols.size();) {
            const int col = cols[k];
            const uint32_t id = FIds[k * n + i];
            if (k == FRaceRun.first) {
                if (id != NoId) {
                    out.Put(FRaceParts[id]);
                } else {
                    // A row of a cut or missing runner record: its race cells one by one.
                    for (size_t r = k; r < FRaceRun.second; ++r)
                        out.Put(Quoted(physical, cols[r]));
                }
                k = FRaceRun.second;
                continue;
            }
            out.Put(id != NoId ? FQuoted[static_cast<size_t>(col)][id] : std::string_view(Quoted(physical, col)));
            ++k;
        }
        block.Ends[i] = static_cast<uint32_t>(out.Used());
    }
}

// ---- the blocks of a run ---------------------------------------------------------------------

TRaceResultCsvCells::TRaceResultCsvCells(const TRaceResultRows& rows, unsigned threads, int blockRows)
    : FRows(rows), FBlockRows(std::max(blockRows, 1))
{
    // Beyond a few threads the write is what the export waits for.
    constexpr unsigned MostThreads = 8;
    FThreadCount = threads ? threads : std::max(1u, std::min(std::thread::hardware_concurrency(), MostThreads));
}

TRaceResultCsvCells::~TRaceResultCsvCells()
{
    Stop();
}

int TRaceResultCsvCells::BlockCount(int index) const
{
    return std::min(FBlockRows, FRows.RowCount() - BlockFirst(index));
}

void TRaceResultCsvCells::Stop()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FRead.notify_all();
    for (std::thread& t : FThreads)
        t.join();
    FThreads.clear();
    FRunning = false;
}

void TRaceResultCsvCells::Start(int row, const std::vector<int>& cols)
{
    Stop();
    FStart = row;
    FCols = cols;
    FBlocks = (std::max(FRows.RowCount() - row, 0) + FBlockRows - 1) / FBlockRows;
    FCurrent = -1;
    FNext = 0;
    FStopping = false;
    // Each thread may make one block and have another waiting to be read.
    FSlots.clear();
    FSlots.resize(FThreadCount == 1 ? 1 : 2 * static_cast<size_t>(FThreadCount));
    const auto threads = static_cast<size_t>(std::min<int>(static_cast<int>(FThreadCount), std::max(FBlocks, 1)));
    while (FMakers.size() < threads)
        FMakers.push_back(std::make_unique<TMaker>(FRows));
    if (FThreadCount > 1)
        for (size_t t = 0; t < threads; ++t)
            FThreads.emplace_back([this, maker = FMakers[t].get()] { Work(*maker); });
    FRunning = true;
}

void TRaceResultCsvCells::Work(TMaker& maker)
{
    const auto slots = static_cast<int>(FSlots.size());
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FRead.wait(lock, [&] { return FStopping || FNext >= FBlocks || FNext < std::max(FCurrent, 0) + slots; });
        if (FStopping || FNext >= FBlocks) return;
        const int index = FNext++;
        TBlock& block = FSlots[static_cast<size_t>(index % slots)];
        block.Index = index;
        block.Ready = false;
        lock.unlock();
        std::exception_ptr error;
        try {
            maker.Make(BlockFirst(index), BlockCount(index), FCols, block);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        block.Error = error;
        block.Ready = true;
        FMade.notify_all();
    }
}

const TRaceResultCsvCells::TBlock& TRaceResultCsvCells::Next()
{
    const int index = FCurrent + 1;
    TBlock& block = FSlots[static_cast<size_t>(index) % FSlots.size()];
    if (FThreads.empty()) {
        FCurrent = index;
        FMakers.front()->Make(BlockFirst(index), BlockCount(index), FCols, block);
        block.Index = index;
        return block;
    }
    std::unique_lock<std::mutex> lock(FMutex);
    // The blocks before this one have been read: their places may be made again.
    FCurrent = index;
    FRead.notify_all();
    FMade.wait(lock, [&] { return block.Index == index && block.Ready; });
    if (block.Error) std::rethrow_exception(block.Error);
    return block;
}

void TRaceResultCsvCells::Append(int row, const std::vector<int>& cols, std::string& out)
{
    if (!FRunning || row < BlockFirst(std::max(FCurrent, 0)) || cols != FCols) Start(row, cols);
    int index = (row - FStart) / FBlockRows;
    // Rows are made ahead in order; a row asked for out of order starts again there.
    if (index > FCurrent + 1) {
        Start(row, cols);
        index = 0;
    }
    if (index == FCurrent + 1) Next();
    const TBlock& block = FSlots[static_cast<size_t>(FCurrent) % FSlots.size()];
    const auto i = static_cast<size_t>(row - BlockFirst(FCurrent));
    const size_t begin = i > 0 ? block.Ends[i - 1] : 0;
    out.append(block.Text.get() + begin, block.Ends[i] - begin);
}
