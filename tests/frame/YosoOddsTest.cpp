/*
 * Checks how predicted odds get from fixed-width lines to one file per day that lists horse
 * numbers by rising odds. The tests work outward from the sort, through one line's conversion and
 * the output path, to the import of a whole folder and then the window whose start button
 * downloads and converts in one run. OddsLine builds the input lines. YosoOddsTest supplies a
 * temporary program folder and an error log, and YosoOddsWindowTest adds a local server and a
 * form. A window run is over when click() returns, so its files and logs are read straight after.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "frame/ClassYosoOdds.h"
#include "frame/FormYosoOdds.h"
#include "platform/AdvStringGrid.h"
#include "races/FormSeiseki.h"
#include "foundation/MessageBoxes.h"
#include "support/FileBytes.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedErrorLog.h"
#include "support/TempProgramFolder.h"

namespace {

namespace fs = std::filesystem;

// One predicted-odds line in the O1 layout: the race key's parts and the entries
// (horse number, odds; each two and four characters wide).
std::string OddsLine(const std::string& date8, const std::string& course, const std::string& race,
                     const std::vector<std::pair<std::string, std::string>>& entries, size_t width = 960)
{
    std::string line(width, ' ');
    // Each replace swaps a fixed number of characters for the given text, so a text of another
    // width would shift everything after it: the date must have eight characters, the course, race
    // and horse two each, the odds four.
    line.replace(0, 2, "O1");
    line.replace(11, 8, date8);
    line.replace(19, 2, course);
    line.replace(25, 2, race);
    // Entry k starts at 43 + 8 * k. The eighteenth (k = 17) fills 179 to 186, well inside the
    // default width.
    for (size_t k = 0; k < entries.size(); ++k) {
        line.replace(43 + 8 * k, 2, entries[k].first);
        line.replace(45 + 8 * k, 4, entries[k].second);
        line.replace(49 + 8 * k, 2, "01");
    }
    return line;
}

// Makes the missing folders above the file first, so a test can put input into a work folder that
// does not exist yet.
void WriteAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

class YosoOddsTest : public ::testing::Test
{
protected:
    bool Logged(const std::string& text) const { return log.Logged(text); }

    TTempProgramFolder folder;
    TScopedErrorLog log;
};

} // namespace

// Clear sets how many entries may be added, Add takes a key with three values, and after Sort the
// values are read by rank. Sort(0) puts low keys first and Sort(1) high ones; equal keys keep the
// order they were added in both ways.
TEST(TSort, SortsStablyBothWays)
{
    TSort sort;
    sort.Clear(6);
    // Ranked, these are 7 (entry 3), 45 (entries 1, 2 and 5, as added), 123 (entry 0) and 300
    // (entry 4), hence the expected order.
    const double keys[] = {123, 45, 45, 7, 300, 45};
    for (int i = 0; i < 6; ++i)
        sort.Add(keys[i], i, 0, 0);
    EXPECT_EQ(sort.Sort(0), 0);
    std::vector<int> order;
    for (int i = 0; i < sort.Count(); ++i)
        order.push_back(sort.GetValue(i, 0));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 5, 0, 4}));

    sort.Clear(4);
    sort.Add(1, 0, 10, 20);
    sort.Add(5, 1, 11, 21);
    sort.Add(5, 2, 12, 22);
    EXPECT_EQ(sort.Sort(1), 0);
    EXPECT_EQ(sort.GetValue(0, 0), 1);
    EXPECT_EQ(sort.GetValue(1, 0), 2);
    EXPECT_EQ(sort.GetValue(2, 0), 0);
    // The other values move with their key: entry 0 ranks last in descending order and still
    // carries its third value, 20.
    EXPECT_EQ(sort.GetValue(2, 2), 20);

    sort.Clear(1);
    sort.Add(9, 1, 0, 0);
    EXPECT_EQ(sort.Sort(0), 0);
    // After Clear(1) a second Add throws instead of making room, so Clear has to be given the
    // largest number of entries to come.
    EXPECT_THROW(sort.Add(8, 2, 0, 0), std::out_of_range);
}

// The result is the race key, made of date, course and race, then the horse numbers by rising odds
// without leading zeros. Horses 03, 12 and 07 at 0123, 0045 and 0045 give 12,7,3. A blank horse
// ends the list, while zero or non-numeric odds drop just their own entry.
TEST(YosoOdds, ConvertLine)
{
    const std::string key = "202405250511";
    // In the short-line case 53 characters remain: the first entry (43 to 50) is whole, but the
    // second keeps its horse at 51 and 52 and loses its odds, so horse 6 drops out.
    struct TCase
    {
        const char* name;
        std::string line;
        std::string out;
    } cases[] = {
        {"equal odds keep the file's order",
         OddsLine("20240525", "05", "11", {{"03", "0123"}, {"12", "0045"}, {"07", "0045"}}), key + ",12,7,3"},
        {"first horse blank", OddsLine("20240525", "05", "11", {{"  ", "0012"}, {"02", "0010"}}), key},
        {"entries after a blank horse are ignored",
         OddsLine("20240525", "05", "11", {{"05", "0200"}, {"  ", "0000"}, {"01", "0001"}}), key + ",5"},
        {"all odds zero", OddsLine("20240525", "05", "11", {{"01", "0000"}, {"02", "0000"}}), key},
        {"odds not a number skip the entry only",
         OddsLine("20240525", "05", "11", {{"01", "abcd"}, {"02", "0150"}, {"03", "0099"}}), key + ",3,2"},
        {"eighteen entries",
         OddsLine("20240525", "05", "11",
                  {{"01", "0018"},
                   {"02", "0017"},
                   {"03", "0016"},
                   {"04", "0015"},
                   {"05", "0014"},
                   {"06", "0013"},
                   {"07", "0012"},
                   {"08", "0011"},
                   {"09", "0010"},
                   {"10", "0009"},
                   {"11", "0008"},
                   {"12", "0007"},
                   {"13", "0006"},
                   {"14", "0005"},
                   {"15", "0004"},
                   {"16", "0003"},
                   {"17", "0002"},
                   {"18", "0001"}}),
         key + ",18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1"},
        {"a short line reads blank past its end",
         OddsLine("20240525", "05", "11", {{"04", "0300"}, {"06", "0100"}}).substr(0, 53), key + ",4"},
        {"a line shorter than its key", "O1", "            "},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ConvertYosoOddsLine(c.line), c.out) << c.name;

    // A horse number that is there but cannot be read throws, unlike unreadable odds, which cost
    // one entry.
    EXPECT_THROW(ConvertYosoOddsLine(OddsLine("20240525", "05", "11", {{"0x", "0100"}})), std::invalid_argument);
}

// The path takes its folder from the year and its file name from the whole date. When the date is
// refused the result is false and the caller's path keeps its old value.
TEST(YosoOdds, OutputPathNeedsAValidDate)
{
    std::string path = "unchanged";
    EXPECT_TRUE(YosoOddsOutputPath(OddsLine("20240229", "05", "11", {}), "/inst", path));
    EXPECT_EQ(path, "/inst/Data/YosoSign/2024/20240229.DAT");
    // 2023 has no 29 February, and the others hold a thirteenth month, a letter, path characters
    // or blanks. The date becomes part of a file path, so text like the fourth must not reach it.
    for (const std::string& date : {"20230229", "20241301", "2024052x", "../../..", "        "}) {
        path = "unchanged";
        EXPECT_FALSE(YosoOddsOutputPath(OddsLine(date, "05", "11", {}), "/inst", path)) << date;
        EXPECT_EQ(path, "unchanged");
    }
    EXPECT_FALSE(YosoOddsOutputPath("O1 short", "/inst", path));
}

TEST_F(YosoOddsTest, ImportWritesOneFilePerInputFile)
{
    const std::string work = folder / "TempYosoOdds";
    std::vector<std::string> lines;
    std::vector<int> progress;
    int lastCount = 0;
    // The hooks hold these locals by reference, so setting cancel later in the test reaches the
    // importer built before.
    bool cancel = false;
    TYosoOddsImport::THooks hooks;
    hooks.Run.log = [&](const std::string& l) { lines.push_back(l); };
    hooks.Run.cancelled = [&] { return cancel; };
    hooks.progress = [&](int p) { progress.push_back(p); };
    hooks.lineCount = [&](int n) { lastCount = n; };
    TYosoOddsImport import(work, folder.Path(), hooks);

    // Having nothing to import is not an error: the result is 0 and the log says so.
    EXPECT_EQ(import.ImportFiles(), 0);
    EXPECT_EQ(lines.back(), "新しいデータはありません");

    // Both lines are of one day and share an output file. In the first, horse 1 at 0020 comes
    // before horse 2 at 0030, hence 1,2.
    WriteAll(work + "/o001.dat", OddsLine("20240525", "05", "01", {{"02", "0030"}, {"01", "0020"}}) + "\r\n" +
                                     OddsLine("20240525", "05", "02", {{"05", "0100"}}) + "\r\n");
    WriteAll(work + "/o002.DAT", OddsLine("20240526", "08", "11", {{"09", "0050"}}) + "\n");
    // The extension decides what is imported, in upper or lower case. This file is passed over, so
    // progress has two steps, 50 and 100.
    WriteAll(work + "/notes.txt", "ignored");
    EXPECT_EQ(import.ImportFiles(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "Data/YosoSign/2024/20240525.DAT"), "202405250501,1,2\r\n202405250502,5\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "Data/YosoSign/2024/20240526.DAT"), "202405260811,9\r\n");
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_EQ(import.LineCount(), 3);
    EXPECT_EQ(lastCount, 3);
    EXPECT_EQ(lines[lines.size() - 2], "  印データ更新： 3件");
    EXPECT_EQ(lines.back(), "*** 変換保存処理 終了 ***");

    // A second run replaces a predictions file with its own lines only.
    fs::remove(work + "/o002.DAT");
    WriteAll(work + "/o001.dat", OddsLine("20240525", "05", "03", {{"04", "0040"}}) + "\r\n");
    EXPECT_EQ(import.ImportFiles(), 0);
    EXPECT_EQ(ReadFileBytes(folder / "Data/YosoSign/2024/20240525.DAT"), "202405250503,4\r\n");
    // The count starts again with each run; the three lines of the first are not carried over.
    EXPECT_EQ(import.LineCount(), 1);

    cancel = true;
    // A cancelled run returns -901, which callers can tell from the -900 of a failed one.
    EXPECT_EQ(import.ImportFiles(), -901);
    EXPECT_EQ(lines.back(), "*** キャンセルされました ***");
}

TEST_F(YosoOddsTest, BadFileStopsTheRunWithItsNameLogged)
{
    const std::string work = folder / "TempYosoOdds";
    std::vector<std::string> lines;
    TYosoOddsImport::THooks hooks;
    hooks.Run.log = [&](const std::string& l) { lines.push_back(l); };
    TYosoOddsImport import(work, folder.Path(), hooks);

    // The last line names no valid day, so nothing may be written for this file.
    WriteAll(work + "/a.DAT", OddsLine("20240525", "05", "01", {{"01", "0010"}}) + "\r\n" +
                                  OddsLine("2024xx25", "05", "02", {{"01", "0010"}}) + "\r\n");
    WriteAll(work + "/b.DAT", OddsLine("20240601", "05", "01", {{"01", "0010"}}) + "\r\n");
    EXPECT_EQ(import.ImportFiles(), -900);
    EXPECT_EQ(lines.back(), "*** 変換保存処理エラー ***");
    EXPECT_TRUE(Logged("処理 : FormTRWData - TRW予想オッズデータ登録"));
    EXPECT_TRUE(Logged("詳細 : ファイル名 = a.DAT"));
    // With no output folder at all, neither the valid first line of a.DAT was written before the
    // bad one was met, nor was b.DAT converted after it.
    EXPECT_FALSE(fs::exists(folder / "Data/YosoSign"));

    // A file without lines names no day and writes nothing.
    fs::remove(work + "/a.DAT");
    fs::remove(work + "/b.DAT");
    WriteAll(work + "/empty.DAT", "");
    EXPECT_EQ(import.ConvertFile("empty.DAT"), 0);
    EXPECT_FALSE(fs::exists(folder / "Data/YosoSign"));
}

namespace {

// The form lives on the heap and TearDown closes it, so a test that closes it for good has to put
// a new one in its place.
class YosoOddsWindowTest : public YosoOddsTest
{
protected:
    void SetUp() override
    {
        form = new TfrmYosoOdds();
        form->SetDownloadAddress(server.Address("ozz/ozz1.DAT"));
    }
    void TearDown() override
    {
        // A test's hook captures locals that are gone by now, so it is dropped before the form
        // closes.
        SetRepaintSeisekiGridHook(nullptr);
        form->close();
    }
    QStringList LogLines() const { return form->memLog->toPlainText().split('\n'); }

    TLocalHttpServer server;
    TfrmYosoOdds* form = nullptr;
};

} // namespace

TEST_F(YosoOddsWindowTest, RunFetchesConvertsAndLeavesAnEmptyWorkFolder)
{
    server.SetAnswer(
        "ozz/ozz1.DAT", 200,
        QByteArray::fromStdString(OddsLine("20240525", "05", "11", {{"03", "0123"}, {"12", "0045"}}) + "\r\n"));
    // A plain widget with this object name is enough for the hook to be called with it.
    QWidget seiseki;
    seiseki.setObjectName("frmSeiseki");
    int repaints = 0;
    SetRepaintSeisekiGridHook([&](QWidget* w) { repaints += w == &seiseki ? 1 : 0; });

    form->btnStart->click();

    EXPECT_EQ(ReadFileBytes(folder / "Data/YosoSign/2024/20240525.DAT"), "202405250511,12,3\r\n");
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("　予想データ(1) ダウンロード完了")));
    EXPECT_TRUE(log.contains(QStringLiteral("*** ダウンロード終了 ***")));
    EXPECT_TRUE(log.contains(QStringLiteral("*** 変換保存処理 終了 ***")));
    EXPECT_EQ(form->prbReadProgress->value(), 100);
    EXPECT_EQ(form->txtPostCount->text(), "1");
    EXPECT_TRUE(form->btnStart->isEnabled());
    EXPECT_TRUE(form->btnClose->isEnabled());
    // The folder itself must survive the run: is_empty throws for a path that does not exist.
    EXPECT_TRUE(fs::is_empty(form->WorkFolder()));
    EXPECT_EQ(repaints, 1);
}

TEST_F(YosoOddsWindowTest, ARunRepaintsAnOpenResultsView)
{
    server.SetAnswer("ozz/ozz1.DAT", 200,
                     QByteArray::fromStdString(OddsLine("20240525", "05", "11", {{"03", "0123"}}) + "\r\n"));
    SetRepaintSeisekiGridHook(nullptr); // the default: the window's own repaint
    TfrmSeiseki seiseki;
    seiseki.setAttribute(Qt::WA_DeleteOnClose, false);
    seiseki.show();
    // Lets the first paints of the shown window pass before counting starts, so that those counted
    // come from the run.
    QCoreApplication::processEvents();
    // Counts the paints of the result grid's cells.
    struct TPaints : QObject
    {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Returning false passes the event on, so the grid still paints as usual.
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } paints;
    seiseki.grdSeiseki->viewport()->installEventFilter(&paints);

    form->btnStart->click();
    EXPECT_EQ(form->txtPostCount->text(), "1");
    EXPECT_GE(paints.Count, 1);
    seiseki.grdSeiseki->viewport()->removeEventFilter(&paints);
}

TEST_F(YosoOddsWindowTest, MissingFileAndRefusalEndTheRunAsTheServerSays)
{
    form->btnStart->click();
    QStringList log = LogLines();
    const int end = log.indexOf(QStringLiteral("*** ダウンロード終了 ***"));
    ASSERT_GE(end, 0);
    // One other log line stands between the two. The check on end above matters, since a missing
    // line would give -1 and a misleading position here.
    EXPECT_EQ(log.indexOf(QStringLiteral("新しいデータはありません")), end + 2);

    form->memLog->clear();
    server.SetAnswer("ozz/ozz1.DAT", 401, "denied");
    std::vector<QString> boxes;
    // Answers the box in code, as a modal one would otherwise hold up the click.
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    });
    form->btnStart->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("*** 認証エラー ***"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("*** 処理を中止しました ***")));
    EXPECT_FALSE(fs::exists(folder / "Data/YosoSign"));
}

// A 500 goes to the error log and the run carries on to an import that finds nothing, whereas the
// 401 above stops it with a box.
TEST_F(YosoOddsWindowTest, FailedRequestIsLoggedAndTheRunGoesOn)
{
    server.SetAnswer("ozz/ozz1.DAT", 500, "oops");
    form->btnStart->click();
    EXPECT_TRUE(Logged("処理 : FormTRWData - データダウンロード（TROTWISE）"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("新しいデータはありません")));
}

TEST_F(YosoOddsWindowTest, CloseRemovesTheWorkFolder)
{
    // Read before closing, because the form may not be used afterwards.
    const std::string work = form->WorkFolder();
    ASSERT_TRUE(fs::is_directory(work));
    form->close();
    EXPECT_FALSE(fs::exists(work));
    form = new TfrmYosoOdds(); // for TearDown
}

TEST_F(YosoOddsWindowTest, CloseDuringARunWaitsForTheRunToEnd)
{
    server.SetAnswer("ozz/ozz1.DAT", 200,
                     QByteArray::fromStdString(OddsLine("20240525", "05", "11", {{"03", "0123"}}) + "\r\n"));
    // Turns null if the form is destroyed, which the raw pointer would not show.
    QPointer<TfrmYosoOdds> window(form);
    const std::string work = form->WorkFolder();
    // The close box stays usable while the run lets window messages through.
    QTimer::singleShot(0, form, [this] { form->close(); });

    form->btnStart->click();
    // Carries out any deletion still pending, so a form that had accepted the close would be gone
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(ReadFileBytes(folder / "Data/YosoSign/2024/20240525.DAT"), "202405250511,3\r\n");
    EXPECT_TRUE(LogLines().contains(QStringLiteral("*** 変換保存処理 終了 ***")));
    // The close leaves the window and its work folder in place; TearDown closes the form later.
    EXPECT_TRUE(fs::is_directory(work));
}
