#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RunHooks.h"

class TNVTables;

// Offspring records of local horses. During an ordinary local import every NU record
// of a horse numbered "21…" is kept in the refuge file "Temp/NURefuge.dat" (one NU
// record with its CR LF a line); after the reading the refuge is reduced to one record
// per horse and each becomes a whole offspring record of the SK1 year file of its
// birth year, written through the local record writer. A stopped run leaves the
// refuge for the next import.
class TNUtoSK
{
public:
    explicit TNUtoSK(TNVTables* tables);
    ~TNUtoSK();
    TNUtoSK(const TNUtoSK&) = delete;
    TNUtoSK& operator=(const TNUtoSK&) = delete;

    // Log lines and stop request of the local import window.
    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }
    void SetStatusSink(std::function<void(int panel, const std::string& text)> sink) { FStatus = std::move(sink); }

    const std::string& RefugePath() const { return FRefugePath; }
    bool IsOpen() const { return FFile != nullptr; }

    // Keeps an NU record (with its CR LF) of a horse numbered "21…"; others are ignored.
    void Add(std::string_view nu);
    // Creates the folder when missing; opens the refuge for appending. What stands in
    // its place that is not a regular file is set aside (told by TakeNotices).
    void OpenRefuge();
    // Reduces the refuge to one record per horse, the newest, in horse order.
    void SortRefuge();
    // Makes and writes an offspring record for every refuge record, then deletes the
    // refuge; a stop keeps the refuge as it is. A line that is no NU record of an own
    // horse (its kind, number, whole CP932 text without control characters) is dropped
    // with an error block and told by TakeNotices.
    void MakeSK();
    // Whether a refuge line (without its line end) is an NU record MakeSK may use.
    static bool IsRefugeLine(std::string_view line);
    // What the user is to be told of the refuge since the last call.
    std::vector<std::string> TakeNotices() { return std::exchange(FNotices, {}); }
    void CloseRefugeFile();
    // Makes the records kept so far durable (a commit of the store).
    void SyncRefuge();
    // Closes the refuge and deletes it when empty.
    void CloseRefuge();

    // The 4694-byte offspring record of an NU record (at least 1490 bytes).
    static void MakeSankuFromNU(std::string_view nu, std::string& out);

private:
    void Status(const std::string& text) const
    {
        if (FStatus) FStatus(1, text);
    }

    TNVTables* FTables;
    TRunHooks FHooks;
    std::function<void(int, const std::string&)> FStatus;
    std::string FRefugePath;
    std::FILE* FFile = nullptr;
    bool FNameUnsynced = false; // the refuge was created and its folder not yet synced
    std::string FSanku;         // the offspring record being built
    std::vector<std::string> FNotices;
};
