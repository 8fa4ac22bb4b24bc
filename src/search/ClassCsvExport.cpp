/*
 * Writes a table as quoted CP932 lines to a temporary file and moves it over the target in a
 * second step. Write produces and syncs the temporary file, Finish renames it and syncs the
 * folder; until then the target keeps its old content. The temporary name and the written flag
 * carry the state between the two, and failure, cancel or destruction removes the temporary file.
 * ExportCSV runs both steps in one go, without progress or cancel.
 */
#include "search/ClassCsvExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/UnitSjis.h"
#include "store/StoreFile.h"

namespace {

// A cell between quotes, a quote inside doubled.
void AppendQuoted(std::string& line, std::string_view cell)
{
    line += '"';
    for (char ch : cell) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

// The CP932 bytes of each distinct text, quoted, made the first time an id is met.
// A quote never occurs inside a CP932 character, so quoting before or after the
// conversion gives the same bytes.
class TQuotedTexts
{
public:
    explicit TQuotedTexts(const TCsvSource& source)
        : FSource(source), FKnown(static_cast<std::size_t>(std::max(source.ColCount, 0))), FTexts(FKnown.size())
    {
    }
    // The returned reference holds only until the next call, which may enlarge the column's vector
    // and move its texts; Write copies it into its buffer at once.
    const std::string& Of(int col, unsigned id)
    {
        std::vector<char>& known = FKnown[static_cast<std::size_t>(col)];
        std::vector<std::string>& texts = FTexts[static_cast<std::size_t>(col)];
        if (id >= known.size()) {
            // Grows past the id asked for, so that rising ids do not resize each time: id 5000
            // gives room for 6024 entries.
            known.resize(static_cast<std::size_t>(id) + 1024, 0);
            texts.resize(known.size());
        }
        if (!known[id]) {
            texts[id] = CsvQuotedCp932(FSource.IdText(col, id));
            known[id] = 1;
        }
        return texts[id];
    }

private:
    const TCsvSource& FSource;
    // Has to stay declared before FTexts, whose size the constructor takes from it.
    std::vector<std::vector<char>> FKnown;
    std::vector<std::vector<std::string>> FTexts;
};

} // namespace

std::string CsvQuotedCp932(std::string_view utf8)
{
    std::string quoted;
    AppendQuoted(quoted, utf8);
    return Utf8ToSjis(quoted);
}

std::string CsvLine(const TCsvSource& source, int row)
{
    std::string line;
    for (int col = 0; col < source.ColCount; ++col) {
        if (source.ColVisible && !source.ColVisible(col)) continue;
        if (col > 0) line += ',';
        // A quote inside a cell is doubled, so that readers get the cell back whole.
        AppendQuoted(line, source.Cell ? source.Cell(col, row) : std::string());
    }
    return line;
}

TCsvExport::TCsvExport(std::string path) : FPath(std::move(path)) {}

TCsvExport::~TCsvExport()
{
    // Reached with a name still set when Write succeeded but Finish was not called: the export is
    // dropped and the target stays untouched.
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

// The reason comes in as finished text because the unlink here may change errno. Clearing the flag
// makes a later Finish fail too, rather than rename a file that is gone.
int TCsvExport::Fail(const std::string& what, const std::string& reason)
{
    FReason = reason;
    FError = what + ": " + FPath + " (" + reason + ")";
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
    FTemp.clear();
    FWritten = false;
    return -900;
}

int TCsvExport::Write(const TCsvSource& source, TCsvExportControl* control)
{
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
    FTemp.clear();
    FWritten = false;
    // One name beside the file, so that what a killed export left is written over and
    // goes with the next one, never piling up in the user's folder.
    const std::string tmp = FPath + ".tmp";
    // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW makes the open fail if that name
    // is a symbolic link, so the link's target is not overwritten.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail("cannot create a temporary file for", std::strerror(errno));
    // Set only once the file is open, since from here on Fail and the destructor delete whatever
    // this names.
    FTemp = tmp;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // Kept aside because close may set errno itself.
        const int e = errno;
        ::close(fd);
        return Fail("cannot open", std::strerror(e));
    }
    // Large tables: the lines gather in one buffer, written whenever it fills.
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr std::size_t flushAt = 1 << 20;
    std::string reason;
    bool canceled = false;
    auto put = [&](const std::string& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size()) return true;
        reason = std::strerror(errno);
        return false;
    };
    bool ok = true;
    try {
        std::string out;
        // The extra 64 KiB leave room for the row that crosses the 1 MiB mark, so the buffer
        // seldom has to grow.
        out.reserve(flushAt + (1 << 16));
        TQuotedTexts quoted(source);
        std::vector<int> cols;
        for (int col = 0; col < source.ColCount; ++col)
            if (!source.ColVisible || source.ColVisible(col)) cols.push_back(col);
        for (int row = 0; row < source.RowCount && ok; ++row) {
            if (control) {
                if (control->Cancel.load(std::memory_order_relaxed)) {
                    canceled = true;
                    break;
                }
                // Stored before the row is made, so it counts the rows already done; the full
                // count follows only after a successful close.
                control->RowsWritten.store(row, std::memory_order_relaxed);
            }
            // Three routes, quickest first: the table appends its own bytes, ids go through the
            // cache, or the line is built and converted cell by cell. An AppendCells that returns
            // false must have added nothing, as the next route appends to the same buffer.
            if (source.AppendCells && source.AppendCells(row, cols, out)) {
                // written by the table
            } else if (source.CellId && source.IdText &&
                       source.CellId(cols.empty() ? 0 : cols[0], row) != TCsvSource::NoId) {
                // The row was judged by its first visible column alone, so a source has to give
                // ids for the whole row or for none of it.
                for (int col : cols) {
                    if (col > 0) out += ',';
                    out += quoted.Of(col, source.CellId(col, row));
                }
            } else {
                out += Utf8ToSjis(CsvLine(source, row));
            }
            out += "\r\n";
            if (out.size() >= flushAt) {
                ok = put(out);
                out.clear();
            }
        }
        // After a cancel the rest of the buffer is dropped, as the file is deleted below anyway.
        ok = ok && (canceled || put(out));
    } catch (const std::exception& e) {
        ok = false;
        reason = e.what();
    }
    if (ok && !canceled && std::fflush(f) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && !canceled) {
        try {
            // Synced before Finish renames, so that the final name does not come to stand for
            // content still on its way to the disk.
            SyncTogether({::fileno(f)}, {FTemp});
        } catch (const std::system_error& e) {
            ok = false;
            reason = std::string("sync: ") + std::strerror(e.code().value());
        }
    }
    // Closes in each case, but its error counts only when nothing failed before, so the first
    // reason is the one reported.
    if (std::fclose(f) != 0 && ok && !canceled) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (canceled) {
        ::unlink(FTemp.c_str());
        // A cancel does not go through Fail, so it returns its own code and sets no error text.
        FTemp.clear();
        return CsvExportCanceled;
    }
    if (!ok) return Fail("cannot write", reason);
    if (control) control->RowsWritten.store(source.RowCount, std::memory_order_relaxed);
    FWritten = true;
    return 0;
}

int TCsvExport::Finish()
{
    // Refuses without a successful Write before it, and also on a second call, since the flag is
    // cleared after the rename.
    if (!FWritten) return Fail("cannot write", "nothing was written");
    if (std::rename(FTemp.c_str(), FPath.c_str()) != 0) return Fail("cannot write", std::strerror(errno));
    FTemp.clear();
    FWritten = false;
    // The new name lasts only once its folder is synced.
    try {
        // A failure here still returns -900 although the new file already stands under its final
        // name; there is no temporary file left to remove, so Fail is not used.
        SyncFoldersOf({FPath});
    } catch (const std::system_error& e) {
        FReason = std::string("sync: ") + std::strerror(e.code().value());
        FError = "cannot sync the folder of: " + FPath + " (" + FReason + ")";
        return -900;
    }
    return 0;
}

int ExportCSV(const TCsvSource& source, const std::string& path, std::string* error)
{
    TCsvExport file(path);
    int result = file.Write(source);
    if (result == 0) result = file.Finish();
    // The caller's text is touched only on failure. The local object's destructor then removes a
    // temporary file that is still there.
    if (result != 0 && error) *error = file.Error();
    return result;
}
