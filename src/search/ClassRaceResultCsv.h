#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/ClassRaceResultRows.h"

// The cells of rows as a CSV file holds them (TCsvSource::AppendCells): each distinct
// cell of a column is made and converted once, then copied for every row it is met in.
class TRaceResultCsvCells
{
public:
    explicit TRaceResultCsvCells(const TRaceResultRows& rows);
    ~TRaceResultCsvCells();
    TRaceResultCsvCells(const TRaceResultCsvCells&) = delete;
    TRaceResultCsvCells& operator=(const TRaceResultCsvCells&) = delete;

    // Row in shown order; rows are best asked for in order, with one list of columns.
    void Append(int row, const std::vector<int>& cols, std::string& out);

private:
    static constexpr int BlockRows = 32768;
    uint32_t QuotedId(size_t physical, int col);
    uint32_t RacePartId(size_t physical, const std::vector<int>& cols);
    void FillBlock(int first, const std::vector<int>& cols);

    const TRaceResultRows& FRows;
    std::vector<std::unique_ptr<TRaceResultRows::TCellIds>> FCols;
    std::vector<std::vector<std::string>> FQuoted; // by column and cell number
    // The part of the line of the race's columns (cols[first, second)), by race.
    std::pair<size_t, size_t> FRaceRun;
    std::vector<uint32_t> FRacePart;
    std::vector<std::string> FRaceParts;
    // The cells of a block of rows: by column in the list, then row.
    int FBlockFirst = 0, FBlockCount = 0;
    const std::vector<int>* FBlockCols = nullptr;
    std::vector<uint32_t> FBlock;
};
