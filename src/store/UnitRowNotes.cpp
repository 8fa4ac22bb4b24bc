/*
 * Writes index and data file trouble to the error log, using one process-wide set of notes, behind
 * a mutex, to keep repeats out.
 */
#include "store/UnitRowNotes.h"

#include <mutex>
#include <set>
#include <string>

#include "foundation/ClassErrorLog.h"

namespace {

// Whether the note was not yet written in this run.
bool FirstTime(const std::string& note)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    // The set's insert reports whether the note was new, so test and marking are one step under
    // the lock.
    return told.insert(note).second;
}

} // namespace

void LogUnreadableRow(std::string_view kind, std::string_view key, std::int64_t row)
{
    // The row number is not part of the note: a second unreadable row under the same key writes
    // nothing.
    if (!FirstTime(std::string(kind) + std::string(key)) || !ErrorLog) return;
    ErrorLog->WriteLog(std::string(kind) + " " + std::string(key) + ": row " + std::to_string(row) +
                       " cannot be read; passed over (the next import rebuilds the index)");
}

void LogShortIndex(std::string_view kind, std::int64_t entries, std::int64_t records)
{
    // The counts are left out of the note, so the same kind with other numbers stays silent.
    if (!FirstTime(std::string(kind) + ".IDX") || !ErrorLog) return;
    ErrorLog->WriteLog(std::string(kind) + ".IDX: " + std::to_string(entries) + " entries for " +
                       std::to_string(records) +
                       " records; a record not found may be unindexed "
                       "(the next import rebuilds the index)");
}
