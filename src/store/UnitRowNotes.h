#pragma once

#include <cstdint>
#include <string_view>

// A list that passes over a record its index names but whose row cannot be read (a cut
// or damaged data file) says so in the error log, once per key and run, so a race does
// not vanish from a list without a word.
void LogUnreadableRow(std::string_view kind, std::string_view key, std::int64_t row);
// A lookup that finds nothing in an index with fewer entries than its data file has
// records says so in the error log, once per kind and run: the record may be there.
void LogShortIndex(std::string_view kind, std::int64_t entries, std::int64_t records);
