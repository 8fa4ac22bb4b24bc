#include <gtest/gtest.h>

#include <filesystem>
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

TEST(CsvExportTest, CellsReadByIdGiveTheSameBytesAsCellsReadAsTexts)
{
    // Texts kept once by id, as the result grid keeps them; row 0 is read as text. The
    // rows are many so that the buffer is written in several pieces.
    const std::vector<std::string> texts = {"", "東京", "武 \"豊\"", "  1.5", "①", "key"};
    std::vector<std::vector<std::string>> cells = {{"col 0", "col 1", "col 2", "col 3"}};
    std::vector<std::vector<unsigned>> ids(1);
    for (unsigned r = 0; r < 60000; ++r) {
        std::vector<unsigned> row = {r % 6, (r + 1) % 6, (r * 7) % 6, 5};
        ids.push_back(row);
        cells.push_back({texts[row[0]], texts[row[1]], texts[row[2]], texts[row[3]]});
    }
    const std::vector<bool> visible = {false, true, true, true};
    TCsvSource byText = Table(cells, visible);
    TCsvSource byId = byText;
    byId.CellId = [&ids](int col, int row) {
        return row == 0 ? TCsvSource::NoId : ids[static_cast<size_t>(row)][static_cast<size_t>(col)];
    };
    byId.IdText = [&texts](int, unsigned id) -> const std::string& { return texts[id]; };
    TTempProgramFolder folder;
    ASSERT_EQ(ExportCSV(byText, folder / "text.csv"), 0);
    ASSERT_EQ(ExportCSV(byId, folder / "id.csv"), 0);
    const std::string expected = ReadFileBytes(folder / "text.csv");
    EXPECT_GT(expected.size(), 1u << 20) << "written in more than one piece";
    EXPECT_EQ(ReadFileBytes(folder / "id.csv"), expected);
}

// A stop asked of the writer ends it with no file: the old one stays as it was and no
// temporary file is left; the file is in place only after Finish. What an export killed
// mid-way left beside the file goes with the next export.
TEST(CsvExportTest, AStoppedWriteLeavesTheOldFileAndNothingBesideIt)
{
    TTempProgramFolder folder;
    const std::string path = folder / "x.csv";
    const auto source = Table({{"a", "b"}, {"1", "2"}, {"3", "4"}}, {true, true});
    auto files = [&] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path()))
            ++n;
        return n;
    };
    WriteFileBytes(path, "before");
    WriteFileBytes(path + ".tmp", "half a file of a killed export");
    {
        TCsvExport file(path);
        TCsvExportControl control;
        control.Cancel = true;
        EXPECT_EQ(file.Write(source, &control), CsvExportCanceled);
        EXPECT_EQ(ReadFileBytes(path), "before");
        EXPECT_EQ(files(), 1);
    }
    {
        // Written but dropped unfinished: the temporary file goes with it.
        TCsvExport file(path);
        TCsvExportControl control;
        ASSERT_EQ(file.Write(source, &control), 0);
        EXPECT_EQ(control.RowsWritten, 3);
        EXPECT_EQ(ReadFileBytes(path), "before");
        EXPECT_EQ(files(), 2);
    }
    EXPECT_EQ(files(), 1);
    TCsvExport file(path);
    ASSERT_EQ(file.Write(source), 0);
    ASSERT_EQ(file.Finish(), 0);
    EXPECT_EQ(ReadFileBytes(path), "\"a\",\"b\"\r\n\"1\",\"2\"\r\n\"3\",\"4\"\r\n");
    EXPECT_EQ(files(), 1);
}
