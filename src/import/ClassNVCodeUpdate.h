#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "import/RbtreeCDBN.h"
#include "import/RbtreeCDCH.h"
#include "import/RbtreeCDKS.h"
#include "platform/RunHooks.h"

// What the local import shows besides its log lines: the status panels and the two
// bars of its window. Any member may be empty.
struct TNVProgressView
{
    std::function<void(int panel, const std::string& text)> Status;
    std::function<void(std::int64_t maximum, std::int64_t position)> DownloadBar; // barDL
    std::function<void(std::int64_t maximum, std::int64_t position)> ReadBar;     // barRead
    std::function<void(const std::string& text)> TotalCount;                      // txtTotalReadCount
    std::function<void(const std::string& text)> ReadingCount;                    // txtReadingCount

    void SetStatus(int panel, const std::string& text) const
    {
        if (Status) Status(panel, text);
    }
    void SetDownload(std::int64_t maximum, std::int64_t position) const
    {
        if (DownloadBar) DownloadBar(maximum, position);
    }
    void SetRead(std::int64_t maximum, std::int64_t position) const
    {
        if (ReadBar) ReadBar(maximum, position);
    }
};

// The code changes of the local service applied to the store: the CD records are
// collected in three trees (owners, trainers, jockeys), then every data file that
// holds such codes is rewritten in place, and the master files whose records may now
// share a code are merged and sorted again.
class TNVCodeUpdate
{
public:
    TNVCodeUpdate(const TRunHooks& hooks, const TNVProgressView& view);
    ~TNVCodeUpdate();
    TNVCodeUpdate(const TNVCodeUpdate&) = delete;
    TNVCodeUpdate& operator=(const TNVCodeUpdate&) = delete;

    void SetHooks(const TRunHooks& hooks, const TNVProgressView& view)
    {
        FHooks = hooks;
        FView = view;
    }

    void CreateCodeTrees();
    void FreeCodeTrees();
    bool HasTrees() const { return FOwners != nullptr; }
    TRbtreeCDBN& Owners() { return *FOwners; }
    TRbtreeCDCH& Trainers() { return *FTrainers; }
    TRbtreeCDKS& Jockeys() { return *FJockeys; }

    // Normalises the name of a CD record (at least 91 bytes) and adds it to the tree
    // of its kind; a record of another kind is dropped.
    void AddCodeChange(std::string_view record);

    // The walk of the store after the download: the lines that say which codes
    // changed, then every folder in its order below dataFolder ("…/Data"). True when
    // every file was done; a failed file keeps the caller from advancing its time.
    bool UpdateStore(const std::string& dataFolder);
    // Walks a folder tree (no links followed) and treats every file of the kind.
    bool ScanCodeFolder(const std::string& kind, const std::string& folder);
    // Rewrites the codes of one data file. False when the file could not be done.
    bool ChangeCode(const std::string& kind, const std::string& path);
    // Loads one master file into its record tree and writes it back sorted, one
    // record per code. False on failure.
    bool MergeRecord(const std::string& kind, const std::string& path);

    // The record length of a kind the update rewrites; 0 for any other kind.
    static std::size_t RecordLength(std::string_view kind);
    // Whether the walk takes the file: "<kind>.DAT" or three digits and ".DAT".
    static bool IsCodeFileName(std::string_view kind, std::string_view name);

private:
    void Log(const std::string& line) const { FHooks.Log(line); }

    TRunHooks FHooks;
    TNVProgressView FView;
    std::unique_ptr<TRbtreeCDBN> FOwners;
    std::unique_ptr<TRbtreeCDCH> FTrainers;
    std::unique_ptr<TRbtreeCDKS> FJockeys;
};
