#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/ClassRaceResultRows.h"

// The cells of rows as a CSV file holds them (TCsvSource::AppendCells): each distinct
// cell of a column is made and converted once, then copied for every row it is met in.
// The lines of blocks of rows are made ahead on several threads while the caller
// writes the ones before; the rows must not change while lines are asked for.
class TRaceResultCsvCells
{
public:
    // threads: how many make lines at once (0: as many as the machine runs at once);
    // blockRows: the rows of a block one thread makes at a time.
    explicit TRaceResultCsvCells(const TRaceResultRows& rows, unsigned threads = 0, int blockRows = 1024);
    ~TRaceResultCsvCells();
    TRaceResultCsvCells(const TRaceResultCsvCells&) = delete;
    TRaceResultCsvCells& operator=(const TRaceResultCsvCells&) = delete;

    // Row in shown order; rows are best asked for in order, with one list of columns.
    void Append(int row, const std::vector<int>& cols, std::string& out);

private:
    class TMaker;
    // The lines of a block of rows, one after another.
    struct TBlock
    {
        int Index = -1; // of the run's blocks; -1: none
        bool Ready = false;
        std::exception_ptr Error;
        // Room kept from block to block, not cleared: only what the lines fill is read.
        std::unique_ptr<char[]> Text;
        size_t Room = 0;
        std::vector<uint32_t> Ends; // of each row's line in Text
    };

    void Start(int row, const std::vector<int>& cols);
    void Stop();
    void Work(TMaker& maker);
    int BlockFirst(int index) const { return FStart + index * FBlockRows; }
    int BlockCount(int index) const;
    const TBlock& Next();

    const TRaceResultRows& FRows;
    unsigned FThreadCount;
    int FBlockRows;
    std::vector<std::unique_ptr<TMaker>> FMakers; // one a thread, kept over runs
    // The run: blocks from row FStart on, with its list of columns.
    bool FRunning = false;
    int FStart = 0, FBlocks = 0, FCurrent = -1;
    std::vector<int> FCols;
    // Blocks being made or read, by index modulo their number; a block is made only
    // once the one that used its place before has been read.
    std::vector<TBlock> FSlots;
    std::mutex FMutex;
    std::condition_variable FMade, FRead;
    int FNext = 0; // the next block to make
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
