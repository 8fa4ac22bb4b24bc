#include "search/UnitCsvGrid.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFileInfo>

#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitWindowWork.h"
#include "platform/AdvStringGrid.h"
#include "search/ClassRaceResultCsv.h"
#include "search/RaceResultGrid.h"

namespace {

TCsvFileChooser& Chooser()
{
    static TCsvFileChooser chooser;
    return chooser;
}

QString AskFileName(QWidget* owner, const QString& defaultName)
{
    QFileDialog dialog(owner, QString(), defaultName, QStringLiteral("CSVファイル (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(defaultName);
    if (ExecDialogOver(dialog, owner) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

} // namespace

TCsvSource CsvSourceOf(const TAdvStringGrid& grid)
{
    // The aggregate grids are small: their texts are taken whole.
    auto cells = std::make_shared<std::vector<std::vector<std::string>>>();
    std::vector<char> visible;
    for (int col = 0; col < grid.ColCount(); ++col)
        visible.push_back(grid.ColWidths(col) > 0 && !grid.IsHiddenColumn(col));
    for (int row = 0; row < grid.RowCount(); ++row) {
        std::vector<std::string>& line = cells->emplace_back();
        for (int col = 0; col < grid.ColCount(); ++col)
            line.push_back(visible[static_cast<size_t>(col)] ? grid.Cells(col, row).toStdString() : std::string());
    }
    TCsvSource s;
    s.RowCount = grid.RowCount();
    s.ColCount = grid.ColCount();
    s.ColVisible = [visible](int col) { return visible[static_cast<size_t>(col)] != 0; };
    s.Cell = [cells](int col, int row) { return (*cells)[static_cast<size_t>(row)][static_cast<size_t>(col)]; };
    return s;
}

TCsvSource CsvSourceOf(const TRaceResultGrid& grid)
{
    std::vector<std::string> titles;
    std::vector<char> visible;
    for (int col = 0; col < grid.ColCount(); ++col) {
        titles.push_back(grid.ColTitle(col).toStdString());
        visible.push_back(grid.ColWidths(col) > 0);
    }
    TCsvSource s;
    s.RowCount = grid.RowCount();
    s.ColCount = grid.ColCount();
    s.ColVisible = [visible](int col) { return visible[static_cast<size_t>(col)] != 0; };
    // The header row by its titles; the data rows straight from the records, each
    // distinct cell converted once, read with room of their own (the window's thread
    // reads the rows meanwhile to paint them).
    s.Cell = [titles](int col, int row) { return row == 0 ? titles[static_cast<size_t>(col)] : std::string(); };
    auto cells = std::make_shared<TRaceResultCsvCells>(grid.Rows());
    s.AppendCells = [cells](int row, const std::vector<int>& cols, std::string& out) {
        if (row == 0) return false;
        cells->Append(row - 1, cols, out);
        return true;
    };
    return s;
}

void SetCsvFileChooser(TCsvFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

namespace {

// Writes the file on a thread of its own while the window's thread shows the progress
// and lets messages run. 0, CsvExportCanceled or -900 (error: the log's text, reason:
// the user's).
int RunExport(QWidget* owner, const TCsvSource& source, const std::string& path, const std::function<void()>& yield,
              std::string& error, std::string& reason)
{
    TWindowWork work(owner);
    TMainBusyScope busy;
    // The rows the export reads must not change: no sort, tab or button of the window
    // until it has ended; it still paints.
    TWindowInputFilter input(WorkWindowOf(owner));
    input.SetActive(true);
    struct TProgressShown
    {
        TProgressShown(int64_t rows)
        {
            if (!frmProgress) return;
            frmProgress->ShowProgress(QStringLiteral("しばらくお待ち下さい"), true, true, true);
            frmProgress->SetMaxCount(rows);
            frmProgress->SetCount(0);
        }
        ~TProgressShown()
        {
            if (frmProgress) frmProgress->close();
        }
    } progress(source.RowCount);
    auto stopAsked = [&] { return (frmProgress && frmProgress->IsCanceled()) || work.CloseAsked(); };

    TCsvExport file(path);
    TCsvExportControl control;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int result = -900;
    std::thread writer([&] {
        // The writer and the helpers it starts (they take its priority) give way to the
        // window's thread, so that it keeps answering on a busy machine.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
        const int r = file.Write(source, &control);
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        ended.notify_all();
    });
    // The writer is stopped and joined however this is left.
    struct TJoin
    {
        std::thread& Writer;
        TCsvExportControl& Control;
        ~TJoin()
        {
            if (!Writer.joinable()) return;
            Control.Cancel = true;
            Writer.join();
        }
    } join{writer, control};
    for (;;) {
        if (yield) yield();
        if (stopAsked()) control.Cancel = true;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) break;
        }
        if (frmProgress) frmProgress->SetCount(control.RowsWritten.load(std::memory_order_relaxed));
    }
    writer.join();
    // A stop asked while the last rows were written still keeps the old file.
    if (result == 0 && (control.Cancel || stopAsked())) result = CsvExportCanceled;
    if (result == 0) result = file.Finish();
    if (result < 0) {
        error = file.Error();
        reason = file.Reason();
    }
    return result;
}

} // namespace

bool SaveCSVWithDialog(QWidget* owner, const TCsvSource& source, const QString& defaultName,
                       const std::function<void()>& yield)
{
    const QString path = Chooser() ? Chooser()(owner, defaultName) : AskFileName(owner, defaultName);
    if (path.isEmpty()) return false;
    std::string error, reason;
    const int result = RunExport(owner, source, QFileInfo(path).absoluteFilePath().toStdString(), yield, error, reason);
    if (result == 0) return true;
    if (result == CsvExportCanceled) return false;
    if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "CSV出力", "CSVファイルの書き込み", error);
    ShowErrorBox(
        QStringLiteral("CSVファイルを書き込めませんでした。\r\n%1\r\n%2").arg(path, QString::fromStdString(reason)),
        owner);
    return false;
}
