#include <filesystem>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "frame/ClassOptionSetting.h"
#include "frame/FormOptionSetting.h"
#include "foundation/RightEdit.h"
#include "foundation/MessageBoxes.h"
#include "platform/IniFile.h"
#include "support/DecimalCommaLocale.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

// Each row holds the count and the three thresholds as typed, then the field expected to be
// blamed. The count runs from 1 to 100 and the thresholds from 0 to 1, strictly rising. When two
// are out of order the later one is blamed: 0.5, 0.5 names the second, and 0.3, 0.9, 0.8 the
// third.
TEST(OptionSetting, ValidationTable)
{
    using F = TOptionField;
    struct Case
    {
        TOptionInput input;
        F field;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"0", "0.1", "0.5", "0.8"}, F::DenmaCellDspCount, OptionCountMessage},
        {{"", "0.1", "0.5", "0.8"}, F::DenmaCellDspCount, OptionCountMessage},
        {{"1", "0.1", "0.5", "0.8"}, F::None, ""},
        {{"100", "0.1", "0.5", "0.8"}, F::None, ""},
        {{"101", "0.1", "0.5", "0.8"}, F::DenmaCellDspCount, OptionCountMessage},
        {{"5", "0", "0.5", "1"}, F::None, ""}, // both ends allowed
        {{"5", "0.5", "0.5", "0.8"}, F::Kyakusitu2, OptionOrderMessage},
        {{"5", "0.3", "0.9", "0.8"}, F::Kyakusitu3, OptionOrderMessage},
        {{"5", "1.2", "0.1", "0.05"}, F::Kyakusitu1, OptionRangeMessage}, // range before order
        {{"5", "0.1", "1.5", "0.8"}, F::Kyakusitu2, OptionRangeMessage},
        {{"5", "0.1", "0.5", "2"}, F::Kyakusitu3, OptionRangeMessage},
        // No number is no threshold: refused where it stands, never stored as 0.
        {{"5", ".", "0.5", "0.8"}, F::Kyakusitu1, OptionRangeMessage},
        {{"5", "nan", "0.5", "0.8"}, F::Kyakusitu1, OptionRangeMessage},
        {{"5", "", "0.5", "0.8"}, F::Kyakusitu1, OptionRangeMessage},
        {{"5", "0.1", "0,5", "0.8"}, F::Kyakusitu2, OptionRangeMessage},
        {{"5", "0.1", "0.5", "0.8x"}, F::Kyakusitu3, OptionRangeMessage},
        {{"5", " 0.1 ", "5e-1", "0.80"}, F::None, ""},
    };
    for (const Case& c : cases) {
        const TOptionValidation v = ValidateOptionInput(c.input);
        // The rows have no names, so a failure is identified by its four texts.
        SCOPED_TRACE(c.input.DenmaCellDspCount + " " + c.input.Kyakusitu1 + " " + c.input.Kyakusitu2 + " " +
                     c.input.Kyakusitu3);
        EXPECT_EQ(v.Ok, c.field == F::None);
        EXPECT_EQ(v.Field, c.field);
        EXPECT_EQ(v.Message, c.message);
    }
}

// The return value tells whether a text differs from what the config itself would give, so the
// input must start from OptionInputFromConfig to count as unchanged.
TEST(OptionSetting, ApplyStoresOnlyChangedTexts)
{
    TConfig config;
    config.DenmaCellDspCount = 5;
    config.SeisekiKyakusitu1 = 0.167;
    config.SeisekiKyakusitu2 = 0.42;
    config.SeisekiKyakusitu3 = 0.8;
    TOptionInput input = OptionInputFromConfig(config);
    EXPECT_EQ(input.Kyakusitu1, "0.167");
    EXPECT_FALSE(ApplyOptionInput(input, config));
    input.Kyakusitu2 = "0.420"; // a different text for the same number still counts
    EXPECT_TRUE(ApplyOptionInput(input, config));
    EXPECT_DOUBLE_EQ(config.SeisekiKyakusitu2, 0.42);
    // Applying does not refuse what is no number: "." ends up as 0. Only a prior
    // ValidateOptionInput, which rejects this text, keeps such a zero out of the config.
    input.Kyakusitu1 = ".";
    EXPECT_TRUE(ApplyOptionInput(input, config));
    EXPECT_EQ(config.SeisekiKyakusitu1, 0.0);
}

namespace {

// Member order matters: the folder exists before the constructor body loads Config and outlasts
// its deletion, and boxes outlives the interceptor whose lambda writes to it.
struct OptionSettingDialogTest : testing::Test
{
    TTempProgramFolder folder;
    std::vector<QString> boxes;
    // Answers Ok at once, so no modal box halts a test, and keeps the text for counting.
    TScopedMessageBoxInterceptor interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text);
        return QMessageBox::Ok;
    }};
    OptionSettingDialogTest()
    {
        Config = new TConfig();
        Config->LoadConfig();
    }
    ~OptionSettingDialogTest() override
    {
        delete Config;
        // The pointer is global, so it is cleared to leave no dangling address for later tests.
        Config = nullptr;
    }
};

} // namespace

TEST_F(OptionSettingDialogTest, RefusedInputKeepsTheDialogWithTheFocusInTheEdit)
{
    TfrmOptionSetting dialog;
    dialog.show();
    // QApplication::focusWidget() is null without an active window, so the focus checks below
    // depend on this.
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(dialog.edtKyakusitu1->text(), QStringLiteral("0.167"));
    struct Case
    {
        const char* count;
        const char* a;
        const char* b;
        const char* c;
        // Points into the dialog above, so the table can only be built once that exists.
        QLineEdit* focus;
    };
    const std::vector<Case> cases = {
        {"101", "0.1", "0.5", "0.8", dialog.edtDenmaCellDspCount},
        {"5", "0.5", "0.5", "0.8", dialog.edtKyakusitu2},
        {"5", "0.3", "0.9", "0.8", dialog.edtKyakusitu3},
        {"5", "1.2", "0.5", "0.8", dialog.edtKyakusitu1},
    };
    for (const Case& c : cases) {
        dialog.edtDenmaCellDspCount->setText(QString::fromUtf8(c.count));
        dialog.edtKyakusitu1->setText(QString::fromUtf8(c.a));
        dialog.edtKyakusitu2->setText(QString::fromUtf8(c.b));
        dialog.edtKyakusitu3->setText(QString::fromUtf8(c.c));
        // Emptied for each case, so the size below counts this click's boxes alone.
        boxes.clear();
        dialog.btnOK->click();
        EXPECT_EQ(boxes.size(), 1u) << c.count << " " << c.a;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.count << " " << c.a;
        EXPECT_EQ(dialog.pagOption->currentWidget(), dialog.tabKihonZenpan);
    }
    EXPECT_FALSE(fs::exists(folder / "hoofview.ini"));
}

TEST_F(OptionSettingDialogTest, OkSavesOnlyWhenAValueChanged)
{
    {
        TfrmOptionSetting dialog;
        dialog.show();
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(fs::exists(folder / "hoofview.ini"));
    }
    {
        TfrmOptionSetting dialog;
        dialog.show();
        // Keys: digits only in the count, a dot too in a threshold; never a minus.
        dialog.edtDenmaCellDspCount->clear();
        // Real key events are needed here, as setText would bypass the filtering of keys. From
        // "-1.2" the minus and the dot are dropped, leaving 12.
        QTest::keyClicks(dialog.edtDenmaCellDspCount, QStringLiteral("-1.2"));
        EXPECT_EQ(dialog.edtDenmaCellDspCount->text(), QStringLiteral("12"));
        dialog.edtKyakusitu3->clear();
        QTest::keyClicks(dialog.edtKyakusitu3, QStringLiteral("-0.9x"));
        EXPECT_EQ(dialog.edtKyakusitu3->text(), QStringLiteral("0.9"));
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.empty());
    }
    TConfig stored;
    stored.LoadConfig();
    EXPECT_EQ(stored.DenmaCellDspCount, 12);
    EXPECT_DOUBLE_EQ(stored.SeisekiKyakusitu3, 0.9);
    {
        TfrmOptionSetting dialog;
        dialog.show();
        dialog.edtDenmaCellDspCount->setText(QStringLiteral("50"));
        dialog.btnCancel->click();
    }
    // Still the 12 from the earlier OK: the cancelled 50 never reached the shared Config.
    EXPECT_EQ(Config->DenmaCellDspCount, 12);
}

TEST_F(OptionSettingDialogTest, AFailedSaveKeepsTheDialogUntilASaveSucceeds)
{
    TfrmOptionSetting dialog;
    dialog.show();
    dialog.edtDenmaCellDspCount->setText(QStringLiteral("50"));
    // Makes the sync fail for every path until the hook is reset. The checks before the reset are
    // EXPECTs, which carry on after a failure, so the hook cannot leak into later tests.
    SetAtomicWriteSyncFailureForTesting([](const std::string&) { return true; });
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible()) << "the settings are not saved";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The same text again must not pass for the unchanged case, which is accepted without writing.
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible()) << "nor by a second OK while the disk fails";
    SetAtomicWriteSyncFailureForTesting(nullptr);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TConfig stored;
    stored.LoadConfig();
    EXPECT_EQ(stored.DenmaCellDspCount, 50);
}

TEST_F(OptionSettingDialogTest, DecimalCommaLocaleShowsAndAcceptsPoints)
{
    TScopedDecimalCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    {
        TfrmOptionSetting dialog;
        dialog.show();
        // A number formatted by the locale would read "0,167" here, a form the validation refuses.
        EXPECT_EQ(dialog.edtKyakusitu1->text(), QStringLiteral("0.167"));
        dialog.btnOK->click(); // unchanged: accepted, nothing written
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(fs::exists(folder / "hoofview.ini"));
    }
    {
        TfrmOptionSetting dialog;
        dialog.show();
        dialog.edtKyakusitu3->setText(QStringLiteral("0.95"));
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Loaded while the comma locale is still in force, so reading the file is tested as well as
    // writing it. A parser that follows the locale would stop at the point and turn 0.95 into 0.
    TConfig stored;
    stored.LoadConfig();
    EXPECT_DOUBLE_EQ(stored.SeisekiKyakusitu3, 0.95);
    EXPECT_DOUBLE_EQ(stored.SeisekiKyakusitu1, Config->SeisekiKyakusitu1);
}
