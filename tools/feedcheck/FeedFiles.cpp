/*
 * Checks feed data files and gathers counts and problems in one TFeedCheck that is passed down by
 * reference. A folder is walked in name order, subfolders included, and its files go one by one
 * through the single-file check, which can also be called directly. That check settles the file
 * name first, because the record kind in the name gives the width by which the contents are cut
 * into records.
 */
#include "FeedValidator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "FeedCheckCommon.h"
#include "services/SimulatedFeed.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxProblemsPerFile = 10;

using FeedCheck::IsDigit;
using FeedCheck::TFileCloser;

void Walk(const fs::path& folder, TFeedCheck& result)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory iteration has no set order; sorting by name makes two runs over the same folder
    // report in the same order.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
        // Tested before is_directory, which follows links: a link to a parent folder would
        // otherwise make the walk recurse without end.
        if (e.is_symlink(ec)) continue;
        if (e.is_directory(ec)) {
            Walk(e.path(), result);
            continue;
        }
        if (e.path().filename() == "VideoList.txt") continue;
        CheckFeedFile(e.path().string(), result);
    }
}

} // namespace

void CheckFeedFile(const std::string& path, TFeedCheck& result)
{
    ++result.Files;
    std::string name = fs::path(path).filename().string();
    int problems = 0;
    // Record -1 stands for the file as a whole. The count is shared by all messages of the file,
    // so past the cap further ones are dropped whatever they say.
    auto report = [&](std::int64_t record, std::string message) {
        if (problems++ < MaxProblemsPerFile) result.Problems.push_back({path, record, std::move(message)});
    };

    TFeedFileName parsed;
    if (!ParseFeedFileName(name, parsed)) {
        report(-1, "file name is not kind + DW/RT + data date + time stamp + .jvd/.nvd");
        return;
    }
    bool underRealtime = path.find("/RT/") != std::string::npos;
    if (parsed.Realtime != underRealtime)
        report(-1, parsed.Realtime ? "realtime file outside RT/" : "stored-data file inside RT/");
    std::size_t length = FeedRecordLength(parsed.Kind);
    if (length == 0) {
        report(-1, "unknown record kind " + parsed.Kind);
        return;
    }
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        report(-1, "cannot be read");
        return;
    }
    // The stream uses this buffer until it is closed on return, so it must outlive the handle;
    // static storage does that and keeps 1 MiB off the stack. One buffer per thread is enough, as
    // a call has only one file open.
    static thread_local char io[1 << 20];
    std::setvbuf(file.get(), io, _IOFBF, sizeof(io));
    std::vector<char> rec(length);
    std::int64_t index = 0;
    for (;; ++index) {
        // The kind first: a record of another kind has another width, so the rest of the
        // file cannot be cut into records any more.
        std::size_t n = std::fread(rec.data(), 1, 2, file.get());
        // Nothing left exactly at a record boundary is the normal end. A single stray byte gives n
        // == 1, skips both tests below and is reported as a short record.
        if (n == 0) break;
        if (n == 2 && (rec[0] != parsed.Kind[0] || rec[1] != parsed.Kind[1])) {
            report(index, "record of kind " + std::string(rec.data(), 2) + " in a file of kind " + parsed.Kind);
            break;
        }
        if (n == 2) n += std::fread(rec.data() + 2, 1, length - 2, file.get());
        if (n < length) {
            report(index, "short record: " + std::to_string(n) + " of " + std::to_string(length) + " bytes");
            break;
        }
        ++result.Records;
        // From here on the record was read at full width, so the next one still starts in the
        // right place: a fault skips to the next record instead of ending the file.
        if (rec[length - 2] != '\r' || rec[length - 1] != '\n') {
            report(index, "record does not end in CR LF at its length " + std::to_string(length));
            continue;
        }
        if (std::memchr(rec.data(), '\0', length)) {
            report(index, "record holds a NUL byte");
            continue;
        }
        if (std::find_if(rec.begin(), rec.end() - 2, [](char c) { return c == '\r' || c == '\n'; }) != rec.end() - 2) {
            report(index, "record holds a line break before its end");
            continue;
        }
        if (!std::all_of(rec.begin() + 3, rec.begin() + 11, IsDigit)) report(index, "creation date is not digits");
    }
    // The index also stays 0 when the very first record ended the loop, so such a file gets this
    // message as well.
    if (index == 0) report(-1, "file holds no record");
}

TFeedCheck CheckFeedFolder(const std::string& folder)
{
    TFeedCheck result;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.Problems.push_back({folder, -1, "not a folder"});
        return result;
    }
    Walk(fs::path(folder), result);
    return result;
}
