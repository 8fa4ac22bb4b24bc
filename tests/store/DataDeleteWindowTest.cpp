/*
 * Drives the data deletion window as a user would, with clicks and an edited year, and checks its
 * widgets, the files on disk and the saved setting. A shared fixture builds a temporary program
 * folder with two races and two odds files and points the global Config at its own configuration
 * before a form is opened. A deletion takes two steps: the confirm button searches and measures
 * the chosen groups, then the execute button deletes and rebuilds the index. With DontConfirm set,
 * the first click does both.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/MessageBoxes.h"
#include "store/ClassReadStructure.h"
#include "store/FormDataDelete.h"
#include "store/JVDataDelete.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;
namespace fs = std::filesystem;

namespace {

// Sections that have nothing to do with the window. The whole file is compared after a save, so a
// dropped or reordered section would show up.
const char* const OtherSections = "[System]\nFoo=1\n\n[Latest]\nBar=abc\n";

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Members are destroyed in reverse order: boxAnswer goes before boxes, which its callback fills,
// and folder goes last, after the objects that work on files in it.
struct DataDeleteWindow : ::testing::Test
{
    TTempProgramFolder folder;
    TConfig config;
    TReadStructure rs;
    std::vector<QString> boxes;
    TScopedMessageBoxInterceptor boxAnswer{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    }};

    // The data lies on both sides of 2010, the year the tests enter: races of 2009 and 2011, odds
    // files of 2010 and 2011. A deletion must take the first of each pair and leave the second.
    // Config is set before the index files are opened and cleared after they are closed.
    DataDeleteWindow()
    {
        Config = &config;
        rs.OpenIndexFiles();
        WriteFile(GetRADatPath(), MakeRA("200905050101") + MakeRA("201101010101"));
        WriteFile(folder / "Data/O1/2010/0101.DAT", std::string(962, 'o'));
        WriteFile(folder / "Data/O1/2011/0101.DAT", std::string(962, 'o'));
    }
    ~DataDeleteWindow() override
    {
        rs.CloseIndexFiles();
        Config = nullptr;
    }

    std::string Ini() const { return ReadFile(config.IniFileName()); }
    // Leaves exactly the given groups (1 to 6) checked.
    static void CheckOnly(TfrmDataDelete& form, std::initializer_list<int> nodes)
    {
        // Starts at 1 because group 0 is the box for all groups, which follows the other six by
        // itself.
        for (int i = 1; i <= TfrmDataDelete::GroupCount; ++i)
            form.GroupCheckBox(i)->setChecked(std::find(nodes.begin(), nodes.end(), i) != nodes.end());
    }
    static std::unique_ptr<TfrmDataDelete> Open(TReadStructure& rs)
    {
        auto form = std::make_unique<TfrmDataDelete>(nullptr, &rs);
        form->YieldHook = nullptr;
        return form;
    }
};

} // namespace

TEST_F(DataDeleteWindow, OpensWithItsGroupsYearsAndDefaults)
{
    auto form = Open(rs);
    EXPECT_EQ(form->windowTitle(), U("データ削除"));
    EXPECT_EQ(form->ComboBox1->itemText(0), "1986");
    // One item per year from 1986 up to the current one: in 2024 that is 2024 - 1985 = 39 items.
    EXPECT_EQ(form->ComboBox1->count(), QDate::currentDate().year() - 1985);
    EXPECT_EQ(form->ComboBox1->currentText(), "2016");
    EXPECT_EQ(form->GroupNode(0)->text(0), U("　　全て"));
    EXPECT_EQ(form->GroupNode(6)->text(0), U("　　　データマイニング"));
    EXPECT_TRUE(form->GroupNode(0)->isExpanded());
    // Groups 1 and 5 start off, so the box for all groups, index 0, starts off too.
    const bool defaults[] = {false, false, true, true, true, false, true};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(form->GroupCheckBox(i)->isChecked(), defaults[i]) << i;
    EXPECT_TRUE(form->btnConfirm->isEnabled());
    EXPECT_TRUE(form->btnExecute->isHidden());
    EXPECT_FALSE(form->chkDontConfirm->isChecked());
    EXPECT_EQ(form->Label2->text(), U("削除したい年・項目を選び、【削除容量確認】ボタンを押して下さい。"));
    EXPECT_TRUE(form->memLog->toPlainText().isEmpty());
}

TEST_F(DataDeleteWindow, AllBoxFollowsTheGroupBoxesAndSetsThemAtOnce)
{
    auto form = Open(rs);
    // CheckBoxN belongs to group N - 1, so CheckBox2 and CheckBox6 are groups 1 and 5, the two
    // that start off. After the first click one group is still off, and the box for all must wait
    // for the second.
    form->CheckBox2->click();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    form->CheckBox6->click();
    EXPECT_TRUE(form->CheckBox1->isChecked()); // all six on, one by one
    form->CheckBox4->click();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    form->CheckBox1->click();
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(form->GroupCheckBox(i)->isChecked()) << i;
    form->CheckBox1->click();
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(form->GroupCheckBox(i)->isChecked()) << i;
    EXPECT_FALSE(form->btnConfirm->isEnabled());
    form->CheckBox7->click();
    EXPECT_TRUE(form->btnConfirm->isEnabled());
}

TEST_F(DataDeleteWindow, CheckThenDeleteRebuildsAndSavesTheSettingOnClose)
{
    WriteFile(config.IniFileName(), OtherSections);
    {
        auto form = Open(rs);
        // Group 3 is chosen although the fixture has no data for it, to cover a group that is
        // searched and has nothing to delete.
        CheckOnly(*form, {1, 2, 3});
        form->ComboBox1->setEditText("2010");
        form->btnConfirm->click();

        const QString log = form->memLog->toPlainText();
        EXPECT_TRUE(log.startsWith(U("【削除対象データを検索します】\n【成績】\t完了\t"))) << log.toStdString();
        EXPECT_TRUE(log.contains(U("【オッズ】\t完了\t")));
        EXPECT_TRUE(log.contains(U("【検索完了しました】 ")));
        EXPECT_TRUE(form->GroupNode(1)->text(0).endsWith(U(" [削除容量：  0.00 Mb]")));
        EXPECT_TRUE(form->GroupNode(3)->text(0).endsWith(U(" [削除容量：  0.00 Mb]")));
        EXPECT_EQ(form->GroupNode(4)->text(0), U("　　　調教"));
        EXPECT_TRUE(form->Label2->text().startsWith(U("を削除します。[削除容量：0 Mb]")));
        EXPECT_TRUE(form->chkDontConfirm->isHidden());
        EXPECT_FALSE(form->btnExecute->isHidden());
        EXPECT_EQ(form->btnExecute->x(), 98);
        // The 2009 race record has 1272 bytes and the 2010 odds file 962, so the chosen year
        // itself is included and 2011 is not. The labels round these 2234 bytes to 0 Mb, so this
        // sum is what proves that the right data was found.
        EXPECT_EQ(form->TotalSize, 1272 + 962);
        EXPECT_TRUE(fs::exists(folder / "Data/O1/2010/0101.DAT")); // nothing deleted yet

        form->btnExecute->click();
        EXPECT_FALSE(fs::exists(folder / "Data/O1/2010/0101.DAT"));
        EXPECT_TRUE(fs::exists(folder / "Data/O1/2011/0101.DAT"));
        EXPECT_EQ(ReadFile(GetRADatPath()), MakeRA("201101010101"));
        // The remaining race was the second record and is now the first, so its row must be 0
        // again. An index that was not rebuilt would still point past the end of the shortened
        // file.
        EXPECT_EQ(ReadFile(GetRAIdxPath()), "201101010101" + std::string("00000000\r\n"));
        EXPECT_TRUE(form->GroupNode(2)->text(0).endsWith(U("Mb]削除しました")));
        EXPECT_FALSE(form->GroupNode(3)->text(0).contains(U("削除しました"))); // nothing to free
        EXPECT_EQ(form->Label3->text(), U("インデックスの再作成が終了しました。"));
        EXPECT_EQ(form->Label2->text(), U("削除完了：0 Mb 削除しました。"));
        const QString after = form->memLog->toPlainText();
        EXPECT_TRUE(after.contains(U("【削除完了しました】\t")));
        EXPECT_TRUE(after.contains(U("> インデックスファイル作成終了")));
        EXPECT_TRUE(after.contains(U("【インデックス再作成完了】\t")));
        EXPECT_EQ(form->btnCancel->text(), U("終了"));
        EXPECT_TRUE(form->btnCancel->isDefault());
        EXPECT_TRUE(form->btnExecute->isHidden());
        for (int i = 0; i <= 6; ++i)
            EXPECT_TRUE(form->GroupCheckBox(i)->isEnabled());
        // The deletion releases the object of each chosen group, also that of group 3, which had
        // nothing to free.
        EXPECT_EQ(form->Deleter(1), nullptr);
        EXPECT_EQ(form->Deleter(3), nullptr);
        form->btnCancel->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    EXPECT_EQ(Ini(), std::string(OtherSections) + "[DataDelete]\nDontConfirm=0\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataDeleteWindow, SettingChangedWithoutADeletionIsNotSaved)
{
    // Starts from a stored 1, so that the click below makes the box differ from the file. If
    // closing without a deletion saved the setting, the comparison at the end would fail.
    WriteFile(config.IniFileName(), std::string(OtherSections) + "\n[DataDelete]\nDontConfirm=1\n");
    const std::string before = Ini();
    {
        auto form = Open(rs);
        EXPECT_TRUE(form->chkDontConfirm->isChecked());
        EXPECT_EQ(form->btnConfirm->text(), U("削除実行"));
        form->chkDontConfirm->click();
        EXPECT_EQ(form->btnConfirm->text(), U("削除容量確認"));
        form->btnCancel->click();
        // The same button gives Accepted once a deletion has been done, and Rejected here.
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    EXPECT_EQ(Ini(), before);
    EXPECT_TRUE(fs::exists(folder / "Data/O1/2010/0101.DAT"));
}

TEST_F(DataDeleteWindow, DontConfirmChecksDeletesAndRebuildsInOneClick)
{
    WriteFile(config.IniFileName(), "[DataDelete]\nDontConfirm=1\n");
    {
        auto form = Open(rs);
        CheckOnly(*form, {1});
        form->ComboBox1->setEditText("2010");
        form->btnConfirm->click();
        // Unlike in the two-step run, the option stays visible and the execute button does not
        // appear.
        EXPECT_FALSE(form->chkDontConfirm->isHidden());
        EXPECT_TRUE(form->btnExecute->isHidden());
        EXPECT_EQ(ReadFile(GetRADatPath()), MakeRA("201101010101"));
        EXPECT_EQ(form->btnCancel->text(), U("終了"));
        EXPECT_TRUE(form->memLog->toPlainText().contains(U("【インデックス再作成完了】")));
    }
    EXPECT_EQ(Ini(), "[DataDelete]\nDontConfirm=1\n");
}

TEST_F(DataDeleteWindow, AGroupUncheckedAfterTheCheckKeepsItsDataAndObject)
{
    auto form = Open(rs);
    CheckOnly(*form, {2});
    form->ComboBox1->setEditText("2010");
    form->btnConfirm->click();
    ASSERT_NE(form->Deleter(2), nullptr);
    form->CheckBox3->click(); // オッズ off
    form->CheckBox7->click(); // something stays checked
    form->btnExecute->click();
    EXPECT_TRUE(fs::exists(folder / "Data/O1/2010/0101.DAT"));
    // The search result is kept for a group that was not deleted, and the execute button stays, so
    // the group can still be deleted after it is checked again.
    EXPECT_NE(form->Deleter(2), nullptr);
    EXPECT_FALSE(form->btnExecute->isHidden());
    // A year text that is not a number is year 0: nothing qualifies.
    form->CheckBox3->click();
    form->ComboBox1->setEditText("abc");
    form->btnConfirm->click();
    // The second check must replace the 962 bytes found by the first one.
    EXPECT_EQ(form->Deleter(2)->TotalSize, 0);
    EXPECT_TRUE(form->GroupNode(2)->text(0).endsWith(U("[削除容量：  0.00 Mb]")));
}

TEST_F(DataDeleteWindow, ClosingDuringACheckTakesEffectWhenItEnds)
{
    auto form = Open(rs);
    CheckOnly(*form, {2});
    form->ComboBox1->setEditText("2010");
    bool asked = false;
    // Rejected is 0, which is also the result of a fresh dialog. With -1 set first, the test can
    // tell whether reject has taken effect.
    form->setResult(-1);
    form->YieldHook = [&] {
        if (!asked) form->reject();
        asked = true;
        EXPECT_EQ(form->result(), -1); // still open while the check runs
    };
    form->btnConfirm->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(form->memLog->toPlainText().contains(U("【検索完了しました】")));
    EXPECT_NE(form->Deleter(2), nullptr);
}
