#include "search/ClassRaceResultCsv.h"

#include <algorithm>

#include "search/ClassCsvExport.h"
#include "search/ClassRaceResultRow.h"

TRaceResultCsvCells::TRaceResultCsvCells(const TRaceResultRows& rows) : FRows(rows)
{
    FCols.resize(static_cast<size_t>(rows.ColCount()));
    FQuoted.resize(FCols.size());
}

TRaceResultCsvCells::~TRaceResultCsvCells() = default;

uint32_t TRaceResultCsvCells::QuotedId(size_t physical, int col)
{
    auto& cells = FCols[static_cast<size_t>(col)];
    if (!cells) cells = std::make_unique<TRaceResultRows::TCellIds>(FRows, col);
    std::vector<std::string>& quoted = FQuoted[static_cast<size_t>(col)];
    bool made = false;
    const uint32_t id = cells->Of(physical, made);
    if (made) quoted.push_back(CsvQuotedCp932(FRows.MakeCell(physical, col)));
    return id;
}

uint32_t TRaceResultCsvCells::RacePartId(size_t physical, const std::vector<int>& cols)
{
    const uint32_t race = FRows.RaceOf(physical);
    if (FRacePart.size() <= race) FRacePart.resize(FRows.FRaces.Count(), ~0u);
    uint32_t& part = FRacePart[race];
    if (part == ~0u) {
        std::string text;
        for (size_t k = FRaceRun.first; k < FRaceRun.second; ++k) {
            const int col = cols[k];
            if (col > 0) text += ',';
            text += FQuoted[static_cast<size_t>(col)][QuotedId(physical, col)];
        }
        part = static_cast<uint32_t>(FRaceParts.size());
        FRaceParts.push_back(std::move(text));
    }
    return part;
}

void TRaceResultCsvCells::FillBlock(int first, const std::vector<int>& cols)
{
    FBlockFirst = first;
    FBlockCount = std::min(BlockRows, FRows.RowCount() - first);
    FBlockCols = &cols;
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
    const auto count = static_cast<size_t>(FBlockCount);
    FBlock.resize(cols.size() * count);
    for (size_t k = 0; k < cols.size(); ++k) {
        if (k > FRaceRun.first && k < FRaceRun.second) continue;
        const int col = cols[k];
        uint32_t* ids = FBlock.data() + k * count;
        for (size_t i = 0; i < count; ++i) {
            const size_t physical = FRows.Physical(FBlockFirst + static_cast<int>(i));
            const bool plain = FRows.PlainRecordRow(physical) && col < RaceResultColCount;
            if (k == FRaceRun.first)
                ids[i] = plain && FRows.WholeRecordRow(physical) ? RacePartId(physical, cols) : ~0u;
            else
                ids[i] = plain ? QuotedId(physical, col) : ~0u;
        }
    }
}

void TRaceResultCsvCells::Append(int row, const std::vector<int>& cols, std::string& out)
{
    // A block of rows is read a column at a time, so that each column's cells stay at
    // hand, then written a row at a time.
    if (row < FBlockFirst || row >= FBlockFirst + FBlockCount || &cols != FBlockCols) FillBlock(row, cols);
    const auto count = static_cast<size_t>(FBlockCount);
    const size_t i = static_cast<size_t>(row - FBlockFirst);
    const size_t physical = FRows.Physical(row);
    for (size_t k = 0; k < cols.size();) {
        const int col = cols[k];
        const uint32_t id = FBlock[k * count + i];
        if (k == FRaceRun.first && id != ~0u) {
            out += FRaceParts[id];
            k = FRaceRun.second;
            continue;
        }
        if (col > 0) out += ',';
        if (id != ~0u)
            out += FQuoted[static_cast<size_t>(col)][id];
        else
            out += CsvQuotedCp932(FRows.MakeCell(physical, col));
        ++k;
    }
}
