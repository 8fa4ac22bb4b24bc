#include "search/ClassCsvExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UnitSjis.h"

std::string CsvLine(const TCsvSource& source, int row)
{
    std::string line;
    for (int col = 0; col < source.ColCount; ++col) {
        if (source.ColVisible && !source.ColVisible(col)) continue;
        if (col > 0) line += ',';
        line += '"';
        const std::string cell = source.Cell ? source.Cell(col, row) : std::string();
        // A quote inside a cell is doubled, so that readers get the cell back whole.
        for (char ch : cell) {
            if (ch == '"') line += '"';
            line += ch;
        }
        line += '"';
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
    // Large rows of large tables: one buffer, written as it fills.
    static thread_local char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    bool ok = true;
    for (int row = 0; row < source.RowCount && ok; ++row) {
        std::string line = Utf8ToSjis(CsvLine(source, row));
        line += "\r\n";
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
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
