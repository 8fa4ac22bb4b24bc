#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The offspring result window's texts and aggregate tabs, without a screen. Texts are
// UTF-8 as the grid shows them.

// The 32 cell texts of a result row as AddSankuRow writes them: the money columns
// right-aligned in 10, the ages in 3 (with "歳" appended to columns 6 and 7 when not
// blank), widths counted as the CP932 bytes of the text.
std::array<std::string, 32> FormatSankuRow(const std::array<std::string, 32>& cols);
// The text right-aligned in width CP932 bytes (a full-width character counts 2).
std::string PadLeftSjis(const std::string& utf8, std::size_t width);

// One group of an aggregate tab.
struct _TotalInfo
{
    std::string Key;
    std::int64_t Sum = 0; // yen; the average once shown
    std::int32_t Count = 0;
};

// The 17 aggregate tabs: caption, key title and key column width.
struct TSankuTabInfo
{
    const char* Caption;
    const char* Grid;
    const char* KeyTitle;
    int KeyWidth;
};
const TSankuTabInfo& SankuTab(int tab); // tab 0 to 17

// The groups of tab 1 to 17 over the rows (cells of tab 0 in grid order). inbreeds
// gives a row's own entries of the list of inbreeding lines (tab 16). The groups come
// with their average (truncated) in Sum, highest average first (ties in order of first
// appearance); empty keys are "-". The window sorts the rows again by their shown texts.
std::vector<_TotalInfo> MakeSankuTotals(int tab, const std::vector<std::array<std::string, 32>>& rows,
                                        const std::function<std::vector<std::string>(std::size_t row)>& inbreeds);
// The three cells of a group row: key, FormatMoney of the average, count + "頭" in 6.
std::array<std::string, 3> SankuTotalCells(const _TotalInfo& total);
