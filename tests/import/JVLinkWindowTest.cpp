/*
 * Drives the JV-Link import window as a user would, by setting its edits and clicking its buttons,
 * and then checks the log, the message boxes, the widgets and the store files. A wrapper puts the
 * window over a fixture's store and a simulated control and answers each box with OK while keeping
 * its text, so a test can count and read them. The window borrows the fixture's store, so the
 * fixture is built first and outlives it. Tests that alter store files do so before the fixture's
 * reload and create the window after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/FormJVLink.h"
#include "import/JVLinkTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// ahead of the fixture. Used inside a helper it would leave only the helper and the test would run
// on.
#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

// The window over the fixture's store and simulated control, its boxes answered.
class TJVLinkWindow
{
public:
    explicit TJVLinkWindow(TJVLinkFixture& fx)
        : FBoxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              Boxes.push_back(text.toStdString());
              return QMessageBox::Ok;
          }),
          Form(nullptr, fx.Rs.get(), [] { return std::make_unique<TSimulatedJVLink>(); })
    {
        Form.Import().SetPollPauseMs(0);
        Form.Import().Tables().Sokuho().SetPauseMs(0);
        // A fixed today keeps everything the run derives from the current date the same on any day
        // the test is run. The pauses above are zero so that it does not wait in real time.
        Form.Import().SetToday([] { return QDate(2024, 1, 6); });
    }

    std::string Log() const { return Form.memLog->toPlainText().toStdString(); }
    bool Ticked(int i) const { return Form.lstTorokuTaisho->item(i)->checkState() == Qt::Checked; }
    bool TabShown(QWidget* page) const { return Form.pagJVImport->isTabVisible(Form.pagJVImport->indexOf(page)); }

    // Members are initialised in the order they are declared, and that order matters: Boxes must
    // exist before the interceptor can append to it, and the interceptor must be in place before
    // Form is built. Destruction runs the other way, so boxes are still caught while the window
    // goes away.
    std::vector<std::string> Boxes;

private:
    TScopedMessageBoxInterceptor FBoxes;

public:
    TfrmJVLink Form;
};

TEST(JVLinkWindowTest, TheDialogRunsAnImportFromStartToEnd)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    TJVLinkWindow w(fx);
    TfrmJVLink& f = w.Form;
    EXPECT_EQ(f.windowTitle().toStdString(), "JRA-VAN Data Labからのデータ取得");
    EXPECT_FALSE(f.isVisible()) << "creating the gateway never shows it";
    EXPECT_EQ(f.GetState(), 0);
    EXPECT_EQ(f.PanelText(0).toStdString(), "JV-Link : " + f.GetVersionText());
    EXPECT_EQ(f.txtShoriKubun->text().toStdString(), "蓄積差分データ");
    EXPECT_EQ(f.lstTorokuTaisho->count(), 25);
    // All rows start ticked except 4 and 15.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(w.Ticked(i), i != 4 && i != 15) << i;
    EXPECT_TRUE(w.TabShown(f.tabSettei));
    EXPECT_FALSE(w.TabShown(f.tabSimpleSetup));
    EXPECT_FALSE(w.TabShown(f.tabFullSetup));
    EXPECT_FALSE(f.btnStop->isEnabled());

    // A from-time this early makes the whole sample feed count as new.
    f.edtLatestDate->setText("19860101");
    f.edtLatestTime->setText("000000");
    f.pagJVImport->setCurrentWidget(f.tabSettei);
    // click() calls the handler directly and returns when the import has ended, so the results can
    // be read on the next lines without waiting.
    f.btnExecDownload->click();

    const std::string log = w.Log();
    EXPECT_NE(log.find("JRA-VAN Data Lab.蓄積系データ インポート開始"), std::string::npos);
    EXPECT_NE(log.find("全件ファイルに保存されました"), std::string::npos);
    EXPECT_NE(log.find("速報データ取得終了"), std::string::npos);
    EXPECT_NE(log.find("処理時間："), std::string::npos);
    EXPECT_EQ(f.pagJVImport->currentWidget(), f.tabLog);
    EXPECT_TRUE(w.Boxes.empty());
    EXPECT_TRUE(f.btnExecDownload->isEnabled());
    EXPECT_TRUE(f.btnClose->isEnabled());
    EXPECT_TRUE(f.tabSettei->isEnabled());
    EXPECT_FALSE(f.btnStop->isEnabled());
    EXPECT_EQ(f.barRead->value(), 0);
    // Qt draws a bar whose minimum and maximum are both 0 as a busy indicator, so a range left at
    // 0 to 0 would fail this check.
    for (QProgressBar* bar : {f.barDL, f.barRead}) // ended, not spinning as if busy
        EXPECT_LT(bar->minimum(), bar->maximum()) << bar->objectName().toStdString();
    EXPECT_EQ(f.txtTotalReadCount->text(), "");
    EXPECT_EQ(f.PanelText(1), "");
    // The setting holds bare digits while the edits may show separators. Shown as 2024/01/05 and
    // 18:00:00, the two would join to 20240105180000 once stripped, which has to equal the stored
    // from-time.
    const QString shown = f.edtLatestDate->text() + f.edtLatestTime->text();
    EXPECT_EQ(QString(shown).remove('/').remove(':').toStdString(), fx.Cfg.strJvFromTime);
}

TEST(JVLinkWindowTest, TheStopButtonEndsTheRunWithTheWarning)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    TJVLinkWindow w(fx);
    TfrmJVLink& f = w.Form;
    f.edtLatestDate->setText("19860101");
    f.edtLatestTime->setText("000000");
    // Pressed at the first moment the run lets window messages through.
    QTimer::singleShot(0, f.btnStop, [&f] { f.btnStop->click(); });
    f.btnExecDownloadClick();
    const std::string log = w.Log();
    // Which of the two messages appears depends on the phase the run is in when the click gets
    // through, so either is accepted.
    EXPECT_TRUE(log.find("> ダウンロード キャンセル") != std::string::npos ||
                log.find("> 読込処理 キャンセル") != std::string::npos)
        << log;
    EXPECT_EQ(log.find("速報データ取得開始"), std::string::npos);
    ASSERT_EQ(w.Boxes.size(), 1u);
    EXPECT_EQ(w.Boxes[0].rfind("処理を中断しました。", 0), 0u);
    // A stopped run stores no from-time. Moving it would make the next import start behind records
    // this one never read.
    EXPECT_EQ(fx.Cfg.strJvFromTime, "");
    EXPECT_TRUE(f.btnExecDownload->isEnabled());
}

TEST(JVLinkWindowTest, ButtonsOfTheSettingsPage)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    TJVLinkWindow w(fx);
    TfrmJVLink& f = w.Form;
    f.btnCheckAll->click();
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(w.Ticked(i));
    f.btnClearAll->click();
    for (int i = 0; i < 25; ++i)
        EXPECT_FALSE(w.Ticked(i));
    // With nothing ticked the run ends at the warning, before a single line is logged.
    f.btnExecDownload->click();
    EXPECT_EQ(w.Boxes, std::vector<std::string>{"登録対象データが指定されていません"});
    EXPECT_TRUE(f.memLog->toPlainText().isEmpty());

    f.findChild<QRadioButton*>("rgrShoriKubun1")->click();
    EXPECT_EQ(f.txtShoriKubun->text().toStdString(), "今週データ");
    EXPECT_FALSE(f.IsSetupMode());

    f.PrepareFullSetup();
    EXPECT_TRUE(f.IsSetupMode());
    EXPECT_EQ(f.txtShoriKubun->text().toStdString(), "セットアップデータ");
    EXPECT_FALSE(w.TabShown(f.tabSettei));
    EXPECT_TRUE(w.TabShown(f.tabFullSetup));
    EXPECT_EQ(f.pagJVImport->currentWidget(), f.tabFullSetup);
    EXPECT_EQ(f.edtLatestDate->text().remove('/').toStdString(), "19860101");

    // Closing does not destroy the window, which is a member of the wrapper, so its widgets can
    // still be read afterwards.
    f.close();
    EXPECT_EQ(f.txtShoriKubun->text().toStdString(), "蓄積差分データ") << "closing selects the first item again";
}

TEST(JVLinkWindowTest, GatewayLifetimeAndSilksWithoutAGateway)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // The gateway is a global pointer; one left over from elsewhere would make the creation
    // checked below meaningless.
    ASSERT_EQ(frmJVLink, nullptr);
    std::string path;
    // No bitmap exists for these silks yet, so this call creates the hidden gateway, has the
    // control draw the file and returns its path. The second call further down finds that file and
    // leaves the pointer null.
    EXPECT_EQ(TfrmJVLink::GetFukuBitmap(Utf8ToSjis("黄，黒縦縞"), path), 0);
    ASSERT_NE(frmJVLink, nullptr) << "the control had to be asked";
    EXPECT_FALSE(frmJVLink->isVisible());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(CreateJVLinkGateway(), frmJVLink) << "one gateway";
    FreeJVLinkGateway();
    EXPECT_EQ(frmJVLink, nullptr);
    EXPECT_EQ(TfrmJVLink::GetFukuBitmap(Utf8ToSjis("黄，黒縦縞"), path), 0);
    EXPECT_EQ(frmJVLink, nullptr) << "an existing bitmap needs no gateway";

    EXPECT_EQ(ProbeJVLinkGateway(), 0);
    DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Failing);
    EXPECT_EQ(ProbeJVLinkGateway(), -999);
    EXPECT_EQ(frmJVLink, nullptr);
}

// The check before an import repairs a store whose counts file is gone and whose race
// index was cut: the kind is rebuilt, not cut, and the window says so in one box.
TEST(JVLinkWindowTest, TheRepairsOfTheCheckAreToldInOneBox)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    fx.RunSabun();
    fx.Restart();
    fx.MakeImport();
    const std::vector<std::string> races = TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA);
    ASSERT_GT(races.size(), 4u);
    fs::remove(fx.Folder / "Data/IndexCounts.lst");
    const std::string idx = TStoreFixture::ReadFile(GetRAIdxPath());
    // Integer division counts the entries, halves the count and multiplies back to bytes, so the
    // cut falls on an entry boundary: 11 entries leave 5 whole ones. The index then looks well
    // formed but lacks about half of the races.
    TStoreFixture::WriteFile(GetRAIdxPath(), idx.substr(0, idx.size() / IdxLayout::RA.Width / 2 * IdxLayout::RA.Width));
    fx.Reload();
    fx.MakeImport();
    TJVLinkWindow w(fx);
    w.Form.edtLatestDate->setText("19860101");
    w.Form.edtLatestTime->setText("000000");
    w.Form.btnExecDownload->click();
    ASSERT_EQ(w.Boxes.size(), 1u);
    EXPECT_NE(w.Boxes[0].find("修復"), std::string::npos);
    EXPECT_NE(w.Boxes[0].find("index RA flagged for rebuild"), std::string::npos) << w.Boxes[0];
    EXPECT_NE(w.Log().find("全件ファイルに保存されました"), std::string::npos);
    EXPECT_EQ(TStoreFixture::SortedRecords(GetRADatPath(), StoreWidth::RA), races) << "no race lost, none doubled";
    // As many entries as races again shows that the index was built anew from the data file; an
    // index merely cut to fit would hold fewer.
    EXPECT_EQ(fx.Rs->fsRAIdx.Count(), static_cast<std::int64_t>(races.size()));
}

// Over a store whose open failed the window runs nothing and says why, naming the
// journal; nothing of the store is written, not even by the sort of a file a stopped run
// left waiting (a race file out of order), and the sort list stays for a later run.
TEST(JVLinkWindowTest, AStoreWhoseOpenFailedIsNotImportedInto)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    fx.RunSabun();
    fx.Restart();
    std::string races = TStoreFixture::ReadFile(GetRADatPath());
    ASSERT_GE(races.size(), 2 * StoreWidth::RA);
    // Exchanging the first two records puts the file out of order, so a sort would visibly change
    // its bytes. That is why at least two records are required above.
    std::swap_ranges(races.begin(), races.begin() + StoreWidth::RA, races.begin() + StoreWidth::RA);
    TStoreFixture::WriteFile(GetRADatPath(), races);
    const std::string sortList = fx.Folder / "Temp/SortRefuge.dat";
    fs::create_directories(fs::path(sortList).parent_path());
    TStoreFixture::WriteFile(sortList, GetRADatPath() + "\r\n");
    const std::string journal = fx.Folder / "Data/Commit.jnl";
    // The journal entry names a path outside the store folder. Reloading with it in place leaves
    // OpenFailure set, which is asserted before the window is tried.
    TStoreFixture::WriteFile(journal, "L\t/etc/passwd\t0\nE\n");
    fx.Reload();
    fx.MakeImport();
    ASSERT_FALSE(fx.Rs->OpenFailure().empty());
    // Taken after the reload, so a difference found later can come only from the window's run or
    // from closing the index files.
    const auto before = fx.StoreBytes();
    const std::string fromTime = fx.Cfg.strJvFromTime;
    {
        TJVLinkWindow w(fx);
        w.Form.edtLatestDate->setText("19860101");
        w.Form.edtLatestTime->setText("000000");
        w.Form.btnExecDownload->click();
        ASSERT_EQ(w.Boxes.size(), 1u);
        EXPECT_NE(w.Boxes[0].find(journal), std::string::npos) << w.Boxes[0];
        EXPECT_EQ(w.Log().find("全件ファイルに保存されました"), std::string::npos);
        EXPECT_TRUE(w.Form.btnExecDownload->isEnabled());
    }
    // The window is gone and the index files are closed before the bytes are compared, so a write
    // made as late as the close would show too.
    fx.Rs->CloseIndexFiles();
    EXPECT_EQ(fx.StoreBytes(), before);
    EXPECT_EQ(TStoreFixture::ReadFile(sortList), GetRADatPath() + "\r\n");
    EXPECT_EQ(fx.Cfg.strJvFromTime, fromTime);
}

} // namespace
