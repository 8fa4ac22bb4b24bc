#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"

class TReadStructure;

// The ability-test list: every runner of the local ability tests, heat by heat in
// the order of the heat file (newest first), filtered by year and month.

namespace NosiIchiranCol {
inline constexpr int Date = 0, Course = 1, Heat = 2, Track = 3, Distance = 4, Umaban = 5, Name = 6, SexAge = 7,
                     Weight = 8, Jockey = 9, Trainer = 10, Order = 11, Time = 12, Result = 13, Reason = 14,
                     KettoNum = 15, BirthYear = 16;
inline constexpr int Count = 17;
} // namespace NosiIchiranCol

// The years of the heat file, newest first, each once (the file runs newest first).
// Empty when the file cannot be opened.
std::vector<std::string> ReadNosiYears(TReadStructure& rs, const TRunHooks& hooks);

// Runs the list: the heats of the year ("yyyy"; empty for every year) and month (a
// number text; empty for every month), each heat's runners in the order of the
// runner file. Gives 0, or the open code of a file that failed (no rows).
int FillNosiIchiran(TReadStructure& rs, std::string_view year, std::string_view month, const TRunHooks& hooks,
                    const std::function<void(const std::vector<std::string>&)>& addRow);

// The seventeen cells of a runner (UTF-8) from its heat (NR) and runner (NS) records.
void SetNosiCells(std::vector<std::string>& row, std::string_view nr, std::string_view ns);
