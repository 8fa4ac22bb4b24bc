#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>

#include <sys/resource.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <filesystem>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QTest>

#include "foundation/ClassConfig.h"
#include "foundation/FormProgress.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitOpeners.h"
#include "platform/AdvStringGrid.h"
#include "search/FormRaceResultData.h"
#include "search/RaceResultFixtures.h"
#include "search/RaceResultGrid.h"
#include "search/UnitCsvGrid.h"
#include "store/StoreFile.h"
#include "store/StoreTestSupport.h"
#include "support/FileBytes.h"
#include "support/TempProgramFolder.h"

using namespace RaceResult;

namespace {

// Boxes answered with OK and remembered.
struct TBoxes
{
    std::vector<QString> Texts;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Texts.push_back(text);
        return QMessageBox::Ok;
    }};
};

void Add(TfrmRaceResultData& w, const TRunnerRecords& r)
{
    w.AddRaceResultData(w.RowCount(), r.SE.Str(), r.NC.Str(), r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str());
    w.SetKensu(w.RowCount() - 1);
}

// Runners from..to-1 of one race, ridden by jockeys "05339" and "01111" by turns.
void AddRunners(TfrmRaceResultData& w, int from, int to, const std::string& course = "05")
{
    for (int i = from; i < to; ++i) {
        char umaban[3];
        std::snprintf(umaban, sizeof umaban, "%02d", i + 1);
        TRunnerRecords r("20240526" + course + "11", umaban, "20211045" + std::string(umaban));
        if (i % 2) r.SE.Set(296, "01111").Set(306, TRunnerRecords::Sjis("騎手二郎"));
        Add(w, r);
    }
}

// A window filled as a run fills it: rows of jockeys "05339" and "01111" by turns.
QPointer<TfrmRaceResultData> Filled(int rows, const std::string& course = "05")
{
    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->SetSearchJoken({"2024年", "東京"});
    w->BeginFill();
    AddRunners(*w, 0, rows, course);
    w->EndFill();
    return w;
}

// Settings put in use for one test, and the ones before put back.
struct TConfigInUse
{
    explicit TConfigInUse(TConfig& settings) : Saved(Config) { Config = &settings; }
    ~TConfigInUse() { Config = Saved; }
    TConfig* Saved;
};

void DeleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(RaceResultWindowTest, ARunFillsTheWindowAndItsCaption)
{
    QPointer<TfrmRaceResultData> w = Filled(3);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("条件別集計結果【2024年, 東京】"));
    EXPECT_EQ(w->RowCount(), 4);
    EXPECT_EQ(w->lblKensu->text(), "3");
    EXPECT_EQ(w->grdRaceResultData->Cells(19, 2), QStringLiteral("テストホース"));
    EXPECT_EQ(w->grdRaceResultData->Cells(37, 0), QStringLiteral("着順"));
    EXPECT_EQ(w->grdRaceResultData->ColWidths(36), 0);
    EXPECT_EQ(w->grdRaceResultData->SelectionColor(), QColor(182, 202, 234));
    EXPECT_TRUE(w->grdRaceResultData->isVisible());

    // Without conditions the caption stays.
    QPointer<TfrmRaceResultData> empty = CreateRaceResultData(nullptr);
    empty->InitDspIchiran(0);
    empty->SetSearchJoken({});
    EXPECT_EQ(empty->windowTitle(), QStringLiteral("条件別集計結果"));
    EXPECT_EQ(empty->SearchJoken(), "");

    // A run keeps the window open while it fills it.
    empty->BeginFill();
    EXPECT_FALSE(empty->close());
    empty->EndFill();
    EXPECT_TRUE(empty->close());
    w->close();
    DeleteClosed();
    EXPECT_TRUE(w.isNull());
}

TEST(RaceResultWindowTest, TheRowsDecideWhichGoingColumnsAndTabsShow)
{
    QPointer<TfrmRaceResultData> central = Filled(2);
    EXPECT_EQ(central->grdRaceResultData->ColWidths(13), 40);
    EXPECT_EQ(central->grdRaceResultData->ColWidths(14), 0);
    EXPECT_TRUE(central->pagRaceResult->isTabVisible(TabBaba));
    EXPECT_FALSE(central->pagRaceResult->isTabVisible(TabSuibun));

    QPointer<TfrmRaceResultData> mixed = Filled(2);
    TRunnerRecords banei("202401078301", "02", "2019300001");
    banei.RA.Set(888, "19");
    Add(*mixed, banei);
    EXPECT_EQ(mixed->grdRaceResultData->ColWidths(13), 40);
    EXPECT_EQ(mixed->grdRaceResultData->ColWidths(14), 40);
    EXPECT_TRUE(mixed->pagRaceResult->isTabVisible(TabBaba));
    EXPECT_TRUE(mixed->pagRaceResult->isTabVisible(TabSuibun));
    EXPECT_EQ(mixed->grdRaceResultData->Cells(14, 3), "2.5");
    central->close();
    mixed->close();
}

TEST(RaceResultWindowTest, DoubleClicksOpenTheRaceViewsAndProfiles)
{
    std::vector<std::string> calls;
    Openers::ClearOpeners();
    Openers::SetDenmaOpener([&](auto d, auto j, auto r) { calls.push_back("denma " + d + j + r); });
    Openers::SetSeisekiOpener([&](auto d, auto j, auto r) { calls.push_back("seiseki " + d + j + r); });
    Openers::SetHorseProfileOpener([&](auto k, auto y, int p) {
        calls.push_back("horse " + k + " " + y + " " + std::to_string(p));
        return true;
    });
    for (auto person : {Openers::TPerson::Kisyu, Openers::TPerson::Chokyosi, Openers::TPerson::Banusi,
                        Openers::TPerson::Seisansya})
        Openers::SetPersonProfileOpener(person, [&calls, person](const std::string& code, int tab) {
            calls.push_back("person " + std::to_string(static_cast<int>(person)) + " " + code + " " +
                            std::to_string(tab));
        });
    QPointer<TfrmRaceResultData> w = Filled(1, "44");
    w->grdRaceResultData->Rows().SetCell(0, RaceResultCol::Tozai, "大井");

    for (int col : {18, 20, 21, 22, 24, 34, 50, 57})
        w->grdRaceResultDataDblClickCell(col, 1);
    w->grdRaceResultDataDblClickCell(3, 0); // the header opens nothing
    const std::string breeder = Utf8ToSjis("00001234生産牧場") + std::string(80 - 16, ' ');
    const std::vector<std::string> expected = {
        "denma 202405264411", "horse 2021104501 2021 1", "person 0 05339 1", "person 1 01234 1",
        "person 3 " + breeder + " 1", "seiseki 202405264411"};
    EXPECT_EQ(calls, expected);

    // A central affiliation looks in the central store first.
    calls.clear();
    w->grdRaceResultData->Rows().SetCell(0, RaceResultCol::Tozai, "栗東");
    w->grdRaceResultDataDblClickCell(30, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"horse 2021104501 2021 0"});
    Openers::ClearOpeners();
    w->close();
}

TEST(RaceResultWindowTest, TabsTotalOnceAndDrillDownAccumulatesConditions)
{
    TBoxes boxes;
    QPointer<TfrmRaceResultData> w = Filled(5);
    w->pagRaceResult->setCurrentIndex(TabKisyu);
    TAdvStringGrid* g = w->GridList(TabKisyu);
    ASSERT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("騎手一郎"));
    EXPECT_EQ(g->Cells(1, 1), QStringLiteral("       3件"));
    EXPECT_EQ(g->Cells(15, 1), "05339");
    EXPECT_TRUE(w->TotalDone[TabKisyu]);
    EXPECT_FALSE(w->btnExtractSelectRow->isVisible());

    QPointer<TfrmRaceResultData> d = w->DrillDown(TabKisyu, 1);
    ASSERT_FALSE(d.isNull());
    EXPECT_EQ(d->RowCount(), 4);
    EXPECT_EQ(d->lblKensu->text(), "3");
    EXPECT_EQ(d->windowTitle(), QStringLiteral("条件別集計結果【2024年, 東京, 騎手:05339】"));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(d->grdRaceResultData->Cells(53, r), "05339");
    EXPECT_TRUE(d->grdRaceResultData->isVisible());

    d->pagRaceResult->setCurrentIndex(34); // 馬番別
    QPointer<TfrmRaceResultData> dd = d->DrillDown(34, 2);
    ASSERT_FALSE(dd.isNull());
    EXPECT_EQ(dd->SearchJoken(), QStringLiteral("2024年, 東京, 騎手:05339, 馬番: 3"));
    EXPECT_EQ(dd->RowCount(), 2);

    // The header row opens nothing; derived windows close with their source.
    EXPECT_EQ(w->DrillDown(TabKisyu, 0), nullptr);
    EXPECT_TRUE(boxes.Texts.empty());
    delete w.data();
    DeleteClosed();
    DeleteClosed();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(dd.isNull());
}

// A total's tab chosen while a run still adds rows (the tabs stay live while the rows come
// in) counts every row of the run, not those in so far; the buttons that work on the rows
// wait for them all.
TEST(RaceResultWindowTest, ATotalChosenWhileTheRowsComeInCountsThemAll)
{
    TBoxes boxes;
    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->BeginFill();
    AddRunners(*w, 0, 2);
    // Nor does what works on the rows take only some of them.
    for (QPushButton* button : {w->btnShowZenso, w->btnExtractSelectRow, w->btnCSVExport})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString() << " works on some rows";
    w->pagRaceResult->setCurrentIndex(TabKisyu);
    AddRunners(*w, 2, 5);
    w->EndFill();
    for (QPushButton* button : {w->btnShowZenso, w->btnExtractSelectRow, w->btnCSVExport})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    TAdvStringGrid* g = w->GridList(TabKisyu);
    ASSERT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("騎手一郎"));
    EXPECT_EQ(g->Cells(1, 1), QStringLiteral("       3件"));
    EXPECT_EQ(g->Cells(1, 2), QStringLiteral("       2件"));
    EXPECT_TRUE(w->TotalDone[TabKisyu]);
    EXPECT_TRUE(boxes.Texts.empty());
    delete w.data();
    DeleteClosed();
}

// The tabs list their groups in the store's character order (CP932 bytes), as Japanese
// users expect: 阿 (0x88A2) before 中 (0x9286) before 田 (0x9363), full-width letters
// (0x82..) before kanji. In UTF-16 order 中 (U+4E2D) would come first and the letters
// (U+FF..) last. Equal captions keep the order their groups first appeared in.
TEST(RaceResultWindowTest, TabsListTheirGroupsInTheStoresCharacterOrder)
{
    struct TRow
    {
        const char* Code;
        const char* Jockey;
        const char* Race;
    };
    const TRow rows[] = {
        // Names as long as the fixture's, filled with full-width blanks.
        {"00101", "中村　　", "中山記念　　"}, {"00102", "田中　　", "阿寒湖特別　"},
        {"00103", "阿部　　", "ＣＢＣ賞　　"}, {"00104", "Ｍ．デム", "中山記念　　"},
        {"00105", "田中　　", "阿寒湖特別　"}, {"00101", "中村　　", "中山記念　　"},
    };
    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->SetSearchJoken({"2024年"});
    w->BeginFill();
    int umaban = 0;
    for (const TRow& row : rows) {
        char number[3];
        std::snprintf(number, sizeof number, "%02d", ++umaban);
        TRunnerRecords r("2024052605" + std::string(number), number, "20211045" + std::string(number));
        r.SE.Set(296, row.Code).Set(306, TRunnerRecords::Sjis(row.Jockey));
        r.RA.Set(572, TRunnerRecords::Sjis(row.Race));
        Add(*w, r);
    }
    w->EndFill();

    struct TCase
    {
        int Tab;
        std::vector<std::string> Captions;
        std::vector<std::string> Keys; // empty: not asked
    };
    const TCase cases[] = {
        {TabKisyu, {"Ｍ．デム", "阿部", "中村", "田中", "田中"}, {"00104", "00103", "00101", "00102", "00105"}},
        {4, {"ＣＢＣ賞", "阿寒湖特別", "中山記念"}, {}},
    };
    for (const TCase& c : cases) {
        w->pagRaceResult->setCurrentIndex(c.Tab);
        const TAdvStringGrid* g = w->GridList(c.Tab);
        std::vector<std::string> captions, keys;
        for (int r = 1; r < g->RowCount(); ++r) {
            captions.push_back(g->Cells(0, r).remove(QChar(0x3000)).trimmed().toStdString());
            keys.push_back(g->Cells(15, r).toStdString());
        }
        EXPECT_EQ(captions, c.Captions) << "tab " << w->pagRaceResult->tabText(c.Tab).toStdString();
        if (!c.Keys.empty()) EXPECT_EQ(keys, c.Keys) << "equal captions keep their first appearance";
    }
    w->close();
}

TEST(RaceResultWindowTest, CourseTabJoinsItsColumnsAndWidensItsCaption)
{
    QPointer<TfrmRaceResultData> w = Filled(2);
    w->pagRaceResult->setCurrentIndex(TabCourse);
    EXPECT_EQ(w->GridList(TabCourse)->Cells(0, 1), QStringLiteral("東京  +  芝  +  2400"));
    EXPECT_EQ(w->GridList(TabCourse)->ColWidths(0), 200);
    w->close();
}

// The widths come from the settings as they were when the window was made; at close only the
// widths the user changed in it go back. Those the window shows by itself (fitted to the
// texts, the course names', a previous-run rank page's, the going column's) are not stored,
// nor do unchanged widths undo what another window stored in the meantime.
TEST(RaceResultWindowTest, ClosingStoresOnlyTheWidthsTheUserChanged)
{
    TConfig settings;
    TConfigInUse inUse(settings);
    for (auto& tab : settings.RaceResultGridWidths)
        for (int32_t& width : tab)
            width = 100;
    settings.FormRaceResultMainColBabaWidth = 55;
    settings.FormRaceResultMainColRankZensoWidth = 0;

    QPointer<TfrmRaceResultData> w = Filled(2);
    EXPECT_EQ(w->grdRaceResultData->ColWidths(13), 40);
    settings.RaceResultGridWidths[TabCourse][1] = 70; // stored by another window meanwhile
    settings.RaceResultGridWidths[TabKisyu][1] = 70;
    settings.RaceResultGridWidths[TabRank][1] = 70;
    w->pagRaceResult->setCurrentIndex(TabKisyu);
    QApplication::processEvents();
    TAdvStringGrid* g = w->GridList(TabKisyu);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColWidths(1), 100) << "the widths of when the window was made";
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->geometry(), g->parentWidget()->rect()) << "the grid fills its tab";
    QWidget* next = w->pagRaceResult->tabBar();
    do
        next = next->nextInFocusChain();
    while (next != w && !(next->isVisible() && (next->focusPolicy() & Qt::TabFocus)));
    EXPECT_TRUE(next == g || g->isAncestorOf(next)) << "Tab goes from the tab bar to the grid";
    g->SetColWidths(2, 120);                      // widened by the user
    w->pagRaceResult->setCurrentIndex(TabCourse); // widens its first column itself
    w->close();

    // A previous-run view gives its rank page fixed widths and shows the previous rank.
    QPointer<TfrmRaceResultData> z = CreateRaceResultData(nullptr);
    z->InitDspIchiran(1);
    z->BeginFill();
    AddRunners(*z, 0, 2);
    z->EndFill();
    EXPECT_EQ(z->grdRaceResultData->ColWidths(36), 38);
    z->pagRaceResult->setCurrentIndex(TabRank);
    EXPECT_EQ(z->GridList(TabRank)->ColWidths(2), 48);
    z->GridList(TabRank)->SetColWidths(3, 66); // by the user
    z->close();

    struct TCase
    {
        int Tab, Col, Width;
    };
    const TCase cases[] = {
        {TabKisyu, 1, 70}, {TabKisyu, 2, 120}, {TabCourse, 0, 100}, {TabCourse, 1, 70},
        {TabRank, 1, 70},  {TabRank, 2, 100},  {TabRank, 3, 66},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(settings.RaceResultGridWidths[c.Tab][c.Col], c.Width) << "tab " << c.Tab << " column " << c.Col;
    EXPECT_EQ(settings.FormRaceResultMainColBabaWidth, 55);
    EXPECT_EQ(settings.FormRaceResultMainColRankZensoWidth, 0);
}

TEST(RaceResultWindowTest, ExportsTheActiveGridUnderItsTabName)
{
    TTempProgramFolder folder;
    QString offered;
    SetCsvFileChooser([&](QWidget*, const QString& name) {
        offered = name;
        return QString::fromStdString(folder / "out.csv");
    });
    QPointer<TfrmRaceResultData> w = Filled(2);
    w->ExportCSV();
    EXPECT_EQ(offered, QStringLiteral("レース結果データ.csv"));
    std::string bytes = ReadFileBytes(folder / "out.csv");
    const std::string header = SjisToUtf8(bytes.substr(0, bytes.find("\r\n")));
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 46) << "columns 0 to 49 without 14, 36 and 43";
    EXPECT_EQ(header.substr(0, 11), "\"年\",\"月\"");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);

    w->pagRaceResult->setCurrentIndex(TabKisyu);
    w->ExportCSV();
    EXPECT_EQ(offered, QStringLiteral("騎手別データ.csv"));
    bytes = SjisToUtf8(ReadFileBytes(folder / "out.csv"));
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              "\"騎手\",\"データ件数\",\"1着\",\"2着\",\"3着\",\"4着\",\"5着\",\"着外\",\"勝率\",\"連対率\","
              "\"複勝率\",\"総賞金\",\"総賞金平均\",\"単勝回収率\",\"複勝回収率\"");

    // Cancel writes nothing.
    SetCsvFileChooser([](QWidget*, const QString&) { return QString(); });
    std::remove((folder / "out.csv").c_str());
    w->ExportCSV();
    EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
    SetCsvFileChooser({});
    w->close();
}

// ---- export ---------------------------------------------------------------------------------

namespace {

// The program's progress dialog, as the main window makes it.
struct TProgressDialog
{
    TfrmProgress Dialog;
    TfrmProgress* Saved = frmProgress;
    TProgressDialog() { frmProgress = &Dialog; }
    ~TProgressDialog() { frmProgress = Saved; }
};

// The file a grid gives, made here from its shown texts: the visible cells of every row,
// quoted with inner quotes doubled, CP932, CR LF.
std::string ExpectedCsv(const std::function<QString(int, int)>& cell, int rows, int cols,
                        const std::function<bool(int)>& visible)
{
    std::string file;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int c = 0; c < cols; ++c) {
            if (!visible(c)) continue;
            if (c > 0) line += ',';
            line += '"' + QString(cell(c, r)).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
        }
        file += Utf8ToSjis(line.toStdString()) + "\r\n";
    }
    return file;
}

int FilesIn(const TTempProgramFolder& folder)
{
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    return files;
}

void ClickHeader(TRaceResultGrid& grid, int col)
{
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// The button writes the active tab's grid as it shows: the same bytes as its texts give.
TEST(RaceResultWindowTest, TheExportButtonWritesTheGridsShownTexts)
{
    TTempProgramFolder folder;
    TProgressDialog progress;
    const std::string path = folder / "out.csv";
    SetCsvFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(path); });
    QPointer<TfrmRaceResultData> w = Filled(40);
    w->grdRaceResultData->SetCell(5, 2, QStringLiteral("\"特別\" 競走").toStdString());
    WriteFileBytes(path, "the file before, longer than nothing");

    QTest::mouseClick(w->btnCSVExport, Qt::LeftButton);
    TRaceResultGrid& detail = *w->grdRaceResultData;
    EXPECT_EQ(ReadFileBytes(path), ExpectedCsv([&](int c, int r) { return detail.Cells(c, r); }, detail.RowCount(),
                                               detail.ColCount(), [&](int c) { return detail.ColWidths(c) > 0; }));

    w->pagRaceResult->setCurrentIndex(TabKisyu);
    QTest::mouseClick(w->btnCSVExport, Qt::LeftButton);
    TAdvStringGrid& kisyu = *w->GridList(TabKisyu);
    EXPECT_EQ(ReadFileBytes(path), ExpectedCsv([&](int c, int r) { return kisyu.Cells(c, r); }, kisyu.RowCount(),
                                               kisyu.ColCount(), [&](int c) { return kisyu.ColWidths(c) > 0; }));
    EXPECT_EQ(FilesIn(folder), 1) << "no temporary file left beside it";
    EXPECT_FALSE(progress.Dialog.isVisible());
    SetCsvFileChooser({});
    w->close();
}

// While the file is written the window paints and lets messages run, shows the progress,
// and takes no input that would change the rows it reads; the progress dialog's Cancel or
// a close of the window stops the export: no file, nothing left beside it, the old file
// as it was. A closed window closes once the export has stopped.
TEST(RaceResultWindowTest, AnExportStoppedMidWayLeavesTheOldFile)
{
    enum TStop
    {
        Cancel,
        CloseWindow
    };
    for (TStop stop : {Cancel, CloseWindow}) {
        SCOPED_TRACE(stop == Cancel ? "キャンセル" : "closing the window");
        TTempProgramFolder folder;
        TProgressDialog progress;
        const std::string path = folder / "out.csv";
        SetCsvFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(path); });
        QPointer<TfrmRaceResultData> w = Filled(400);
        WriteFileBytes(path, "the file before");
        int yields = 0;
        bool shown = false, sorted = false;
        int64_t max = 0;
        w->SetYieldHook([&] {
            if (++yields > 1) return;
            shown = progress.Dialog.isVisible() && progress.Dialog.btnCancel->isVisible();
            max = progress.Dialog.MaxCount();
            ClickHeader(*w->grdRaceResultData, 18);
            sorted = !w->grdRaceResultData->Rows().SortKeys().empty();
            if (stop == Cancel)
                QTest::mouseClick(progress.Dialog.btnCancel, Qt::LeftButton);
            else
                CloseChildForm(w);
            QApplication::processEvents();
        });
        QTest::mouseClick(w->btnCSVExport, Qt::LeftButton);
        QApplication::processEvents();
        DeleteClosed();
        EXPECT_GE(yields, 1) << "the export let no messages run";
        EXPECT_TRUE(shown) << "no progress with its Cancel";
        EXPECT_EQ(max, 401) << "the rows and the header";
        EXPECT_FALSE(sorted) << "the rows were sorted under the export";
        EXPECT_EQ(ReadFileBytes(path), "the file before");
        EXPECT_EQ(FilesIn(folder), 1) << "a temporary file stayed behind";
        EXPECT_FALSE(progress.Dialog.isVisible());
        if (stop == CloseWindow) {
            EXPECT_TRUE(w.isNull()) << "the window did not close once the export stopped";
        } else {
            ASSERT_FALSE(w.isNull());
            ClickHeader(*w->grdRaceResultData, 18);
            EXPECT_FALSE(w->grdRaceResultData->Rows().SortKeys().empty()) << "the window takes input again";
            w->close();
        }
        SetCsvFileChooser({});
    }
}

// A disk that takes no more or a sync that fails: the user is told with the reason, the
// failure is no success, and nothing is left beside the file. Until the new file is in
// place the old one stays; a folder sync fails only after it.
TEST(RaceResultWindowTest, AnExportThatCannotBeWrittenIsToldWithItsReason)
{
    struct TCase
    {
        const char* What;
        std::function<void()> Break, Mend;
        const char* Reason;
        bool OldKept;
    };
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const TCase cases[] = {
        {"a full disk",
         [&] {
             rlimit small = old;
             small.rlim_cur = 4000;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &old); }, "File too large", true},
        {"a failed sync of the file",
         [] {
             SetSyncFailureForTesting([](const std::string& name) { return name.find(".csv.") != std::string::npos; });
         },
         [] { SetSyncFailureForTesting({}); }, "Input/output error", true},
        {"a failed sync of the folder",
         [] {
             SetSyncFailureForTesting([](const std::string& name) { return name.find(".csv") == std::string::npos; });
         },
         [] { SetSyncFailureForTesting({}); }, "Input/output error", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempProgramFolder folder;
        TProgressDialog progress;
        TBoxes boxes;
        const std::string path = folder / "out.csv";
        SetCsvFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(path); });
        QPointer<TfrmRaceResultData> w = Filled(40);
        WriteFileBytes(path, "the file before");
        c.Break();
        QTest::mouseClick(w->btnCSVExport, Qt::LeftButton);
        c.Mend();
        ASSERT_EQ(boxes.Texts.size(), 1u);
        EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("CSVファイルを書き込めませんでした。")))
            << boxes.Texts[0].toStdString();
        EXPECT_TRUE(boxes.Texts[0].contains(QString::fromLatin1(c.Reason))) << boxes.Texts[0].toStdString();
        if (c.OldKept) EXPECT_EQ(ReadFileBytes(path), "the file before");
        EXPECT_EQ(FilesIn(folder), 1) << "a temporary file stayed behind";
        SetCsvFileChooser({});
        w->close();
    }
    std::signal(SIGXFSZ, oldSignal);
}

TEST(RaceResultWindowTest, SelectedRowsMakeANewWindow)
{
    QPointer<TfrmRaceResultData> w = Filled(10);
    w->grdRaceResultData->SelectRows(5, 9);
    QPointer<TfrmRaceResultData> x = w->ExtractSelectRow();
    ASSERT_FALSE(x.isNull());
    EXPECT_EQ(x->RowCount(), 6);
    EXPECT_EQ(x->lblKensu->text(), "5");
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(x->grdRaceResultData->Cells(18, r), QString::asprintf("%2d", r + 4));
    EXPECT_EQ(x->windowTitle(), w->windowTitle());
    w->close();
}

TEST(RaceResultWindowTest, HeaderSortingReordersTheRowsTheTabsAndExportSee)
{
    QPointer<TfrmRaceResultData> w = Filled(3);
    w->grdRaceResultData->SortByColumns({{18, false}});
    EXPECT_EQ(w->grdRaceResultData->Cells(18, 1), " 3");
    EXPECT_TRUE(w->grdRaceResultData->model()->headerData(18, Qt::Horizontal).toString().endsWith("▼"));
    w->grdRaceResultData->SelectRows(1, 1);
    QPointer<TfrmRaceResultData> x = w->ExtractSelectRow();
    EXPECT_EQ(x->grdRaceResultData->Cells(18, 1), " 3");
    w->close();
}

// ---- previous runs ------------------------------------------------------------------------

namespace {

void Put(TReadStructure& rs, const std::string& kind, const std::string& rec)
{
    if (kind == "RA" && rs.SetIndexRA(rec) == 1) TStoreFixture::AppendRecord(GetRADatPath(), rec);
    if (kind == "HR" && rs.SetIndexHR(rec) == 1) TStoreFixture::AppendRecord(GetHRDatPath(), rec);
    if (kind == "UM" && rs.SetIndexUM(rec) == 1) TStoreFixture::AppendRecord(GetUMDatPath(), rec);
    if (kind == "NU" && rs.SetIndexNU(rec) == 1) TStoreFixture::AppendRecord(GetNUDatPath(), rec);
    if (kind == "SE" && rs.SetIndexSE(rec) == 1) TStoreFixture::AppendRecord(GetSEDatPath(rec.substr(30, 3)), rec);
}

void PutRun(TReadStructure& rs, TRunnerRecords& r)
{
    Put(rs, "RA", r.RA.Str());
    Put(rs, "HR", r.HR.Str());
    Put(rs, "UM", r.UM.Str());
    Put(rs, "NU", r.NU.Str());
    Put(rs, "SE", r.SE.Str());
}

} // namespace

TEST(RaceResultWindowTest, ThePreviousRunViewShowsEarlierRunsWithTodaysResults)
{
    TStoreFixture fx;
    SetReadStructure(fx.Rs.get());
    TBoxes boxes;
    const std::string horse = "2021104501";
    // Earlier runs in date order: a counted run, an entry only, a scratched run, a
    // cancelled race, then the run being counted.
    TRunnerRecords counted("202403100511", "04", horse);
    counted.SE.Set(334, "05").Set(359, "0123");
    TRunnerRecords entry("202404010511", "06", horse);
    entry.SE.Kubun('1');
    TRunnerRecords scratched("202404200511", "07", horse);
    scratched.SE.Set(331, "1");
    TRunnerRecords cancelled("202405010511", "08", horse);
    cancelled.SE.Kubun('9');
    TRunnerRecords today("202405260511", "01", horse);
    for (TRunnerRecords* r : {&counted, &entry, &scratched, &cancelled, &today})
        PutRun(*fx.Rs, *r);
    fx.Restart();
    SetReadStructure(fx.Rs.get());

    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->SetSearchJoken({"東京"});
    Add(*w, today);
    TRunnerRecords other("202405260511", "02", "2021109999"); // a horse without an earlier run
    Add(*w, other);

    QPointer<TfrmRaceResultData> z = w->ShowZenso();
    ASSERT_FALSE(z.isNull());
    EXPECT_EQ(z->RowCount(), 2);
    EXPECT_EQ(z->windowTitle(), QStringLiteral("前走集計結果【東京】"));
    EXPECT_EQ(z->btnShowZenso->text(), QStringLiteral("2前走表示"));
    EXPECT_EQ(z->grdRaceResultData->Cells(51, 1), "202403100511");
    EXPECT_EQ(z->grdRaceResultData->Cells(36, 1), QStringLiteral("   5")) << "the previous run's place";
    EXPECT_EQ(z->grdRaceResultData->Cells(37, 1), QStringLiteral("   1")) << "today's result";
    EXPECT_EQ(z->grdRaceResultData->Cells(34, 1), QStringLiteral("   5.2"));
    EXPECT_EQ(z->grdRaceResultData->Cells(37, 0), QStringLiteral("今走着順"));
    EXPECT_EQ(z->grdRaceResultData->GridColor(), QColor(238, 255, 238));
    EXPECT_FALSE(z->pagRaceResult->isTabVisible(1));
    // A tab first opened after the view was made has the view's title and colour.
    z->pagRaceResult->setCurrentIndex(TabKisyu);
    EXPECT_EQ(z->GridList(TabKisyu)->Cells(0, 0), QStringLiteral("前走騎手"));
    EXPECT_EQ(z->GridList(TabKisyu)->palette().color(QPalette::Base), QColor(238, 255, 238));
    EXPECT_GT(z->grdRaceResultData->ColWidths(36), 0);

    // An abnormality 4 run counts as a previous run; the second level has its caption.
    QPointer<TfrmRaceResultData> z2 = z->ShowZenso();
    EXPECT_TRUE(z2.isNull()) << "no run before the counted one";
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("該当データがありません"));
    SetReadStructure(nullptr);
    w->close();
}

TEST(RaceResultWindowTest, ASecondLevelViewNamesItsLevel)
{
    TfrmRaceResultData w;
    w.InitDspIchiran(2);
    EXPECT_EQ(w.btnShowZenso->text(), QStringLiteral("3前走表示"));
    EXPECT_EQ(w.TitlePrefix, QStringLiteral("2前走集計結果"));
    w.InitDspIchiran(1);
    EXPECT_EQ(w.TitlePrefix, QStringLiteral("前走集計結果"));
}

// The race's code columns show every text their code books give whole: each race type,
// and the marks of a mixed or international race with its usual entry condition.
TEST(RaceResultWindowTest, TheRaceCodeColumnsShowTheirTextsWhole)
{
    // The widths of a first start's settings, as the program has them.
    TTempProgramFolder folder;
    TConfig settings;
    ASSERT_TRUE(settings.LoadConfig());
    TConfigInUse inUse(settings);
    std::vector<std::pair<int, std::string>> cells; // column, the race's code
    std::string text;
    for (int code = 1; code < 100; ++code) {
        RaceShubetsuToText(code, text);
        if (!text.empty()) cells.emplace_back(9, FormatInt("%02d", code));
    }
    for (const char* mark : {"A00", "N00", "A01", "A03", "A04", "N01", "N03", "N04", "M00", "004"})
        cells.emplace_back(11, mark);
    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->BeginFill();
    for (const auto& [col, code] : cells) {
        TRunnerRecords r("202405260511", "01", "2021104501");
        r.RA.Set(col == 9 ? 616 : 618, code);
        Add(*w, r);
    }
    w->EndFill();
    w->show();
    QTableView* grid = w->grdRaceResultData;
    QAbstractItemModel* model = grid->model();
    std::map<int, std::size_t> shown;
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int col : {9, 11}) {
            const QModelIndex index = model->index(r, col);
            if (index.data().toString().trimmed().isEmpty()) continue;
            ++shown[col];
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            const int need = grid->itemDelegateForIndex(index)->sizeHint(option, index).width();
            EXPECT_LE(need, grid->columnWidth(col))
                << "column " << col << ": " << index.data().toString().toStdString();
        }
    }
    // Every mark shown, and every race's type (the marked races' own type among them).
    const auto marks = static_cast<std::size_t>(
        std::count_if(cells.begin(), cells.end(), [](const auto& c) { return c.first == 11; }));
    EXPECT_EQ(shown[11], marks);
    EXPECT_EQ(shown[9], cells.size());
    w->close();
    DeleteClosed();
}
