/*
 * Drives the index rebuilding form through its buttons, with no user present. Data files are
 * written out of key order; the tests then read back the log, the caught message boxes, the import
 * flags and the positions in the rebuilt index. One run goes to its end; the other is stopped
 * midway and then repeated on the same form.
 */
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/MessageBoxes.h"
#include "store/ClassReadStructure.h"
#include "store/FormRemakeIndex.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;

namespace {

struct RemakeWindow : ::testing::Test
{
    // Members are destroyed in reverse order, so the folder outlives the store opened in it.
    TTempProgramFolder folder;
    TConfig config;
    TReadStructure rs;
    std::vector<QString> boxes;
    TScopedMessageBoxInterceptor boxAnswer{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    }};

    RemakeWindow()
    {
        Config = &config;
        rs.OpenIndexFiles();
        // The higher key comes first in both files. The positions expected after a run, 0 for
        // 202401060601 and 1 for 2019100002, are those of ascending key order.
        WriteFile(GetUMDatPath(), MakeUM("2019100002", "1990000001") + MakeUM("2019100001", "1990000001"));
        WriteFile(GetRADatPath(), MakeRA("202401060602") + MakeRA("202401060601"));
    }
    ~RemakeWindow() override
    {
        rs.CloseIndexFiles();
        Config = nullptr;
    }
};

} // namespace

TEST_F(RemakeWindow, RunSortsRebuildsAndEndsQuietly)
{
    TfrmRemakeIndex form(nullptr, &rs);
    form.YieldHook = nullptr;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("インデックス再作成"));
    EXPECT_FALSE(form.btnStop->isEnabled());
    form.btnExecDownload->click();
    const QString log = form.memLog->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromUtf8("> データファイルソート終了")));
    EXPECT_TRUE(log.endsWith(QString::fromUtf8("> インデックスファイル作成終了")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(config.UMImportFlg || config.RAImportFlg);
    EXPECT_EQ(rs.FindRA("202401060601"), 0);
    EXPECT_EQ(rs.FindUM("2019100002"), 1);
    EXPECT_TRUE(form.btnExecDownload->isEnabled() && form.btnClose->isEnabled());
    EXPECT_FALSE(form.btnStop->isEnabled());
    EXPECT_TRUE(form.PanelText(1).isEmpty() && form.PanelText(2).isEmpty());
}

TEST_F(RemakeWindow, StopDuringTheRebuildKeepsFlagsAndWarns)
{
    TfrmRemakeIndex form(nullptr, &rs);
    // The hook runs inside the click that starts the work, so Stop is pressed while the indexes
    // are still being built.
    form.YieldHook = [&] {
        if (form.memLog->toPlainText().contains(QString::fromUtf8("> 競走馬インデックスファイル")))
            form.btnStop->click();
    };
    form.btnExecDownload->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("処理を中断しました。")));
    EXPECT_TRUE(config.UMImportFlg);
    EXPECT_TRUE(config.RAImportFlg);
    EXPECT_EQ(form.State, 9);

    // The next run completes.
    boxes.clear();
    // The old hook would press Stop again once the log showed the horse index line.
    form.YieldHook = nullptr;
    form.btnExecDownload->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(config.UMImportFlg || config.RAImportFlg);
    EXPECT_EQ(rs.FindUM("2019100001"), 0);
}
