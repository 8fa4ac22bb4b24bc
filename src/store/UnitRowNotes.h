#pragma once

#include <cstdint>
#include <string_view>

// A list that passes over a record its index names but whose row cannot be read (a cut
// or damaged data file) says so in the error log, once per key and run, so a race does
// not vanish from a list without a word.
void LogUnreadableRow(std::string_view kind, std::string_view key, std::int64_t row);
