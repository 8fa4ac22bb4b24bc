#include "search/ClassCsvExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UnitSjis.h"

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
    const std::string& Of(int col, unsigned id)
    {
        std::vector<char>& known = FKnown[static_cast<std::size_t>(col)];
        std::vector<std::string>& texts = FTexts[static_cast<std::size_t>(col)];
        if (id >= known.size()) {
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

int ExportCSV(const TCsvSource& source, const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + path + " (" + std::strerror(errno) + ")";
        return -900;
    };
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail("cannot create a temporary file for");
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("cannot open");
    }
    // Large tables: the lines gather in one buffer, written whenever it fills.
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr std::size_t flushAt = 1 << 20;
    std::string out;
    out.reserve(flushAt + (1 << 16));
    TQuotedTexts quoted(source);
    std::vector<int> cols;
    for (int col = 0; col < source.ColCount; ++col)
        if (!source.ColVisible || source.ColVisible(col)) cols.push_back(col);
    bool ok = true;
    for (int row = 0; row < source.RowCount && ok; ++row) {
        const bool byId =
            source.CellId && source.IdText && source.CellId(cols.empty() ? 0 : cols[0], row) != TCsvSource::NoId;
        if (source.AppendCells && source.AppendCells(row, cols, out)) {
            // written by the table
        } else if (byId) {
            for (int col : cols) {
                if (col > 0) out += ',';
                out += quoted.Of(col, source.CellId(col, row));
            }
        } else {
            out += Utf8ToSjis(CsvLine(source, row));
        }
        out += "\r\n";
        if (out.size() >= flushAt) {
            ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
            out.clear();
        }
    }
    ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    ::fchmod(::fileno(f), 0644);
    if (std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot write");
    }
    return 0;
}
