#include "store/UnitRowNotes.h"

#include <mutex>
#include <set>
#include <string>

#include "foundation/ClassErrorLog.h"

void LogUnreadableRow(std::string_view kind, std::string_view key, std::int64_t row)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(std::string(kind) + std::string(key)).second || !ErrorLog) return;
    ErrorLog->WriteLog(std::string(kind) + " " + std::string(key) + ": row " + std::to_string(row) +
                       " cannot be read; passed over (the next import rebuilds the index)");
}
