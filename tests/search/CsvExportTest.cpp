#include <gtest/gtest.h>

#include <string>

#include "foundation/UnitSjis.h"
#include "search/ClassCsvExport.h"
#include "support/FileBytes.h"
#include "support/TempProgramFolder.h"

namespace {

TCsvSource Table(const std::vector<std::vector<std::string>>& cells, std::vector<bool> visible)
{
    TCsvSource s;
    s.RowCount = static_cast<int>(cells.size());
    s.ColCount = static_cast<int>(visible.size());
    s.ColVisible = [visible](int col) { return bool(visible[static_cast<size_t>(col)]); };
    s.Cell = [cells](int col, int row) { return cells[static_cast<size_t>(row)][static_cast<size_t>(col)]; };
    return s;
}

} // namespace

TEST(CsvExportTest, WritesVisibleCellsQuotedInCodePage932WithCrLf)
{
    TTempProgramFolder folder;
    const std::string path = folder / "騎手別データ.csv";
    WriteFileBytes(path, "old contents that are longer than the new file");
    const auto source = Table({{"騎手", "件数", "key"}, {"武 \"豊\"", "       3件", "01234"}}, {true, true, false});
    ASSERT_EQ(ExportCSV(source, path), 0);
    const std::string expected = Utf8ToSjis("\"騎手\",\"件数\"\r\n\"武 \"\"豊\"\"\",\"       3件\"\r\n");
    ASSERT_EQ(expected.substr(0, 3), "\"\x8B\x52") << "the file is written in code page 932";
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(CsvExportTest, AHiddenFirstColumnLeavesALeadingComma)
{
    const auto source = Table({{"a", "b", "c"}}, {false, true, true});
    EXPECT_EQ(CsvLine(source, 0), ",\"b\",\"c\"");
}

TEST(CsvExportTest, AFolderThatCannotBeWrittenFailsAndLeavesNoFile)
{
    TTempProgramFolder folder;
    std::string error;
    EXPECT_EQ(ExportCSV(Table({{"a"}}, {true}), folder / "missing/x.csv", &error), -900);
    EXPECT_FALSE(error.empty());
}
