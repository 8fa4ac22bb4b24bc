/*
 * Converts between row numbers and the fixed-width text that follows an index key: MakeIndexEntry
 * writes through FormatRow what EntryRow later reads back.
 */
#include "store/StoreLayout.h"

#include <cstdio>

std::string FormatRow(std::int64_t row)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.8lld", static_cast<long long>(row));
    return buf;
}

std::int64_t EntryRow(const char* entry, const TIndexLayout& layout)
{
    std::int64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = entry[layout.RowOffset + i];
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string MakeIndexEntry(std::string_view key, std::int64_t row)
{
    std::string e;
    // Eight digits plus CR LF, so a 10-byte key makes a 20-byte entry.
    e.reserve(key.size() + 10);
    e.append(key);
    e.append(FormatRow(row));
    e.append("\r\n");
    return e;
}
