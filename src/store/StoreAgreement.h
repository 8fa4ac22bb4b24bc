#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/StoreLayout.h"

// Whether an index or a row counter agrees with the data it stands beside, judged on
// bytes the caller gives (a mapped view, a buffer read from an open descriptor), so
// that what is checked is what is then put in place. The commit journal's roll-forward
// judges every temporary by it before its rename, the updater its shipment, and the
// crash test the stores it compares.

// What an update leaves in place of a file it resets; read as an empty file.
inline constexpr std::string_view UpdateBlankLine = " \r\n";

// One index of the store: how its entries lead to records and what a record's key is.
struct TIndexShape
{
    const char* Name;     // "UM", "UM2", "RA", ... as the counts file names a main index
    TIndexLayout Layout;  // entry width, key length, row offset
    std::size_t TagAt;    // where an entry names its data file's tag (split kinds)
    std::size_t TagWidth; // 0: a kind of one data file
    std::size_t RecordWidth;
    void (*KeyOf)(std::string_view record, std::string& key);
    bool Main; // counted in the counts file, and names every record of its data once
    std::string (*IndexPath)();
    std::string (*DataPath)(std::string_view tag); // tag ignored for a kind of one file
    const char* Folder;                            // the split kind's data folder below Data
    // The part of the key the entries rise by: the whole key but for the runners by race,
    // which keep a race's runners in the order they came.
    std::size_t OrderedLength;
};

// Every index of the store.
const std::vector<TIndexShape>& IndexShapes();
// The index whose file is the path (as GetXXIdxPath gives it), nullptr for another.
const TIndexShape* IndexShapeOfFile(const std::string& path);

// The data file an index's entries of a tag lead to ("" for a kind of one file), as it
// will stand beside the index: its bytes, or nothing when there is no such file.
using TDataBytes = std::function<std::optional<std::string_view>(std::string_view tag)>;

// Why the index does not agree with its data, empty when it does: every entry is an
// entry (its row in digits, CR LF), the keys rise (no key twice), and each names a row of its
// data file holding a record of its key. records >= 0: the records its data holds, which
// the index names each once (a main index or a dam index alike; the offspring index, which
// keeps one entry for a horse of two year files, at most once). counted >= 0: the entries
// the counts file says it has.
std::string IndexDisagreement(const TIndexShape& shape, std::string_view index, const TDataBytes& data,
                              std::int64_t records = -1, std::int64_t counted = -1);

// Why a row counter does not agree with its split files, empty when it does: every line
// is a tag, eight digits and CR LF, no tag twice; each counts no more records than its
// file holds (exact: just as many); a file holding records has its line. files: the
// records of every split file by tag; fileOf names a tag's file in the message.
std::string CounterDisagreement(std::string_view counter, std::size_t tagWidth,
                                const std::map<std::string, std::int64_t, std::less<>>& files, bool exact,
                                const std::function<std::string(std::string_view tag)>& fileOf);

// The text of a key or name fit for a message.
std::string PrintableText(std::string_view text);
