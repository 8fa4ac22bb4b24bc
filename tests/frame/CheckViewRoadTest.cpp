#include <string>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "people/ClassShowCheck.h"
#include "people/FormCheckUmaTouroku.h"
#include "people/FormShowCheck.h"
#include "platform/AdvStringGrid.h"
#include "support/FileBytes.h"
#include "support/TypedText.h"
#include "KeyRoad.h"

namespace {

// Two types and two horses of the sample day checked; the view open from the start menu.
struct CheckViewRoad : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        Road.StartOverRaceSample();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(std::filesystem::path(GetCheckDatPath()).parent_path());
        WriteFileBytes(GetCheckTypeDatPath(), Utf8ToSjis("001,先行\r\n002,差し\r\n003,追込\r\n"));
        WriteFileBytes(GetCheckDatPath(), Horses);
        Road.StartButton("btnCheckUma");
        View = qobject_cast<TfrmShowCheck*>(Road.Front());
    }
    void TearDown() override { Road.Stop(); }

    int ListedRow(const char* ketto) const
    {
        const TAdvStringGrid& grid = *View->grdCheckUma;
        for (int r = 1; r < grid.RowCount() - 1; ++r)
            if (grid.Cells(CheckUmaCol::KettoNum, r) == QLatin1String(ketto)) return r;
        return -1;
    }
    // Tab to the button of the window in front, then Space.
    void PressButton(const char* button)
    {
        auto on = [button] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(button);
        };
        for (int i = 0; i < 60 && QApplication::focusWidget() && !on(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(on()) << "Tab reaches no " << button;
        Road.Press(Qt::Key_Space);
    }

    const std::string Horses = "001,2021100001\r\n002,2021100002\r\n";
    TKeyRoad Road;
    QPointer<TfrmShowCheck> View;
};

} // namespace

// The view shows the list as stored, by the keys alone: a horse registered from its profile
// and a type renamed in the type dialog show at once, and a file another program wrote when
// the view comes forward by the window menu; the user's current horse stays current, and the
// view writes nothing.
TEST_F(CheckViewRoad, TheViewShowsWhatAnotherWindowStored)
{
    ASSERT_TRUE(View) << "the start menu's チェック馬 opened no view";
    ASSERT_EQ(QApplication::focusWidget(), View->grdCheckUma);
    ASSERT_NE(ListedRow("2021100001"), -1);
    ASSERT_EQ(ListedRow("2021100003"), -1);
    // The user's horse: the second row, by Down.
    for (int i = 0; i < 5 && View->grdCheckUma->Row() != ListedRow("2021100002"); ++i)
        Road.Press(Qt::Key_Down);
    ASSERT_EQ(View->grdCheckUma->Row(), ListedRow("2021100002"));

    // チェック馬に登録 in the third horse's profile: 追込 chosen by the arrows, Enter.
    ASSERT_TRUE(Openers::OpenHorseProfile("2021100003", "2021", 0));
    Road.Settle();
    // Once the dialog is up and active (the window manager's part), the keys a user presses.
    QTimer keys;
    keys.setInterval(5);
    QObject::connect(&keys, &QTimer::timeout, [&keys] {
        auto* dialog = qobject_cast<TfrmCheckUmaTouroku*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (!dialog->isActiveWindow()) {
            dialog->activateWindow();
            return;
        }
        keys.stop();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), dialog->lbxCheckTypeName)
            << "the keyboard is in " << Described(QApplication::focusWidget());
        for (int i = 0; i < 5 && dialog->lbxCheckTypeName->currentRow() != 2; ++i)
            QTest::keyClick(dialog->lbxCheckTypeName, Qt::Key_Down);
        QTest::keyClick(dialog->lbxCheckTypeName, Qt::Key_Return);
        if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
    });
    keys.start();
    PressButton("btnCheckUmaTouroku");
    ASSERT_EQ(Boxes, (std::vector<QString>{QStringLiteral("カテゴリ名「追込」で登録しました")}));
    const std::string registered = Horses + "003,2021100003\r\n";
    ASSERT_EQ(ReadFileBytes(GetCheckDatPath()), registered);
    const int third = ListedRow("2021100003");
    ASSERT_NE(third, -1) << "the view behind lists the horse at once";
    EXPECT_EQ(View->grdCheckUma->Cells(CheckUmaCol::TypeName, third), QStringLiteral("追込"));
    EXPECT_EQ(View->grdCheckUma->Row(), ListedRow("2021100002")) << "the user's horse stays current";

    // 差し renamed in チェックタイプ登録 of the options menu, which 閉じる stores.
    Road.Menu(Qt::Key_O, [](QAction* item) {
        return item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("チェックタイプ登録"));
    });
    auto* types = qobject_cast<QWidget*>(FindOpenForm(QStringLiteral("frmCheckTypeTouroku")));
    ASSERT_NE(types, nullptr);
    auto* grid = types->findChild<TAdvStringGrid*>(QStringLiteral("grdCat"));
    ASSERT_EQ(QApplication::focusWidget(), grid);
    for (int i = 0; i < 5 && grid->Row() != 2; ++i)
        Road.Press(grid->Row() < 2 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(grid->Row(), 2);
    Road.Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("edtCheckTypeName"));
    TypeText(QApplication::focusWidget(), QStringLiteral("差し追込"));
    PressButton("btnChange");
    PressButton("btnClose");
    ASSERT_EQ(FindOpenForm(QStringLiteral("frmCheckTypeTouroku")), nullptr);
    const std::string renamed = Utf8ToSjis("001,先行\r\n002,差し追込\r\n003,追込\r\n");
    ASSERT_EQ(ReadFileBytes(GetCheckTypeDatPath()), renamed);
    const int second = ListedRow("2021100002");
    EXPECT_EQ(View->grdCheckUma->Cells(CheckUmaCol::TypeName, second), QStringLiteral("差し追込"));
    EXPECT_EQ(View->grdCheckUma->Row(), second);

    // Another program drops the first horse: the view shows it once it comes forward.
    const std::string dropped = "002,2021100002\r\n003,2021100003\r\n";
    WriteFileBytes(GetCheckDatPath(), dropped);
    ASSERT_NE(ListedRow("2021100001"), -1);
    Road.WindowMenu("frmShowCheck");
    ASSERT_EQ(Road.Front(), View.data());
    EXPECT_EQ(ListedRow("2021100001"), -1);
    EXPECT_EQ(View->grdCheckUma->Row(), ListedRow("2021100002"));
    EXPECT_EQ(QApplication::focusWidget(), View->grdCheckUma);
    EXPECT_EQ(ReadFileBytes(GetCheckDatPath()), dropped);
    EXPECT_EQ(ReadFileBytes(GetCheckTypeDatPath()), renamed);
    EXPECT_EQ(Boxes.size(), 1u);
}
