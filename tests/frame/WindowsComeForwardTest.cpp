#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/UnitFrameServices.h"
#include "frame/FormMain.h"
#include "platform/AdvStringGrid.h"
#include "search/FormRaceResultSearch.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_FORWARD_SCREEN";
constexpr const char* StoreVariable = "HOOF_FORWARD_STORE";

// The main window of a first start over the sample store, under a window manager's frame,
// driven by keys (and a double-click where that is the road): each key goes where the
// program put the keyboard.
struct ForwardInner : testing::Test, TKeyRoad
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by WindowsComeForwardOnTheScreens";
        Start(StoreVariable);
    }
    void TearDown() override { Stop(); }

    void DoubleClick()
    {
        auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
        ASSERT_NE(grid, nullptr) << "the keyboard in no grid";
        DoubleClickRow(*grid, std::max(grid->Row(), grid->FixedRows()));
        Settle();
    }
    // Tabs to a text field and types there in place of what it holds (Ctrl+A).
    void TypeInto(int tabs, const char* field, const char* text)
    {
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(edit && edit->objectName() == QLatin1String(field)) << "typed into " << Described(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QLatin1String(text));
        ASSERT_EQ(edit->text(), QLatin1String(text));
    }
    // The window in front and the control that has the keyboard, as the user meets them;
    // a grid's current cell moves with the first arrow key.
    void ExpectInFront(const char* window, const char* control, const char* how)
    {
        const QSize screen = QApplication::primaryScreen()->size();
        QWidget* front = Front();
        QWidget* focus = QApplication::focusWidget();
        std::printf("%d x %d, %s: %s in front, keyboard in %s\n", screen.width(), screen.height(), how,
                    front ? front->objectName().toUtf8().constData() : "nothing", Described(focus).c_str());
        ASSERT_NE(front, nullptr) << "no window in front";
        EXPECT_EQ(front->objectName().toStdString(), window);
        EXPECT_TRUE(focus && front->isAncestorOf(focus)) << "the keyboard in " << Described(focus);
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "", control);
        auto* grid = qobject_cast<QTableView*>(focus);
        if (!grid || grid->objectName() != QLatin1String(control)) return;
        const QModelIndex current = grid->currentIndex();
        ASSERT_TRUE(current.isValid()) << "no current cell";
        if (grid->model()->rowCount() < 2) return;
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_NE(grid->currentIndex(), current) << "Down moves no cell";
    }

    TBoxRecorder Boxes;
};

// How the window of a step opens: anew, or open behind others already, and then showing
// another race (its title changes).
enum class TOpens
{
    New,
    Again,
    AgainWithARace,
};

// One step of the user's road: what the user does, the window that must come forward and
// the control that must then have the keyboard.
struct TStep
{
    const char* How;
    std::function<void()> Do;
    const char* Window;
    const char* Control;
    TOpens Opens = TOpens::New;
};

// What a window shows: its title and the texts of its grid (another race has other runners).
QString Shown(const char* window, const char* grid)
{
    QWidget* form = FindOpenForm(QLatin1String(window));
    if (!form) return {};
    QString shown = form->windowTitle();
    if (auto* view = form->findChild<QTableView*>(QLatin1String(grid)))
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int col = 0; col < view->model()->columnCount(); ++col)
                shown += QLatin1Char('|') + view->model()->index(row, col).data().toString();
    return shown;
}

} // namespace

// Every opener that finds its window open behind another brings it to the front with the
// keyboard in its grid, as a new window comes: the entry table by Enter in its race list, 成績
// by a double-click there, the odds by F10, the race list from 開催日選択 and from レース検索,
// the offspring from 馬データ検索. The arrow keys then move the grid's cell.
TEST_F(ForwardInner, AWindowOpenedAgainComesForwardWithTheKeyboard)
{
    const TStep steps[] = {
        {"出馬表 on the start menu", [&] { StartButton("btnDenma"); }, "frmSelectKaisaibi", "grdKaisaibi"},
        {"Ctrl+End and Enter in 開催日選択",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
             Press(Qt::Key_Return);
         },
         "frmRaceIchiran", "grdList"},
        {"Enter in the race list", [&] { Press(Qt::Key_Return); }, "frmDenma", "grdKihon"},
        {"the window menu's race list", [&] { WindowMenu("frmRaceIchiran"); }, "frmRaceIchiran", "grdList",
         TOpens::Again},
        {"Down and Enter in the race list, the entry table behind it",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
             Press(Qt::Key_Return);
         },
         "frmDenma", "grdKihon", TOpens::AgainWithARace},
        {"F10 in the entry table", [&] { Press(Qt::Key_F10); }, "frmOdds", "grdTanpuku"},
        {"the window menu's race list", [&] { WindowMenu("frmRaceIchiran"); }, "frmRaceIchiran", "grdList",
         TOpens::Again},
        {"Down and Enter in the race list, the entry table and the odds behind it",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
             Press(Qt::Key_Return);
         },
         "frmDenma", "grdKihon", TOpens::AgainWithARace},
        {"F10 in the entry table, the odds behind it", [&] { Press(Qt::Key_F10); }, "frmOdds", "grdTanpuku",
         TOpens::Again},
        {"成績 on the start menu, Enter in 開催日選択, the race list behind the odds",
         [&] {
             StartButton("btnSeiseki");
             Press(Qt::Key_Return);
         },
         "frmRaceIchiran", "grdList", TOpens::Again},
        {"a double-click in the race list", [&] { DoubleClick(); }, "frmSeiseki", "grdSeiseki"},
        {"the window menu's race list", [&] { WindowMenu("frmRaceIchiran"); }, "frmRaceIchiran", "grdList",
         TOpens::Again},
        {"Down and a double-click in the race list, 成績 behind it",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
             DoubleClick();
         },
         "frmSeiseki", "grdSeiseki", TOpens::AgainWithARace},
        {"レース検索 from the main menu, the race list behind 成績", [&] { MainMenu("レース検索"); }, "frmRaceSearch",
         "edtKaiji"},
        {"2024 and Enter in レース検索",
         [&] {
             TypeInto(4, "edtYear1", "2024");
             Press(Qt::Key_Return);
         },
         "frmRaceIchiran", "grdList", TOpens::Again},
        {"馬データ検索 on the start menu", [&] { StartButton("btnSankuSearch"); }, "frmSankuSearch", "cmbYear"},
        // The years of birth in turn until one has offspring.
        {"Enter in 馬データ検索",
         [&] {
             for (int i = 0; i < 40 && !FindOpenForm(QStringLiteral("frmSankuData")); ++i) {
                 if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                 Press(Qt::Key_Return);
             }
         },
         "frmSankuData", "grdSankuData"},
        {"馬データ検索 on the start menu again", [&] { StartButton("btnSankuSearch"); }, "frmSankuSearch", "cmbYear"},
        {"Enter in 馬データ検索, the offspring behind the start menu", [&] { Press(Qt::Key_Return); }, "frmSankuData",
         "grdSankuData", TOpens::Again},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.How);
        const QString before = Shown(step.Window, step.Control);
        if (step.Opens != TOpens::New) {
            ASSERT_FALSE(before.isEmpty()) << step.Window << " is not open";
            ASSERT_TRUE(Front() && Front()->objectName() != QLatin1String(step.Window)) << "already in front";
        }
        step.Do();
        if (HasFatalFailure()) return;
        ExpectInFront(step.Window, step.Control, step.How);
        if (HasFatalFailure()) return;
        // Where the window stayed behind, the road goes on as the user goes on: the window
        // menu brings it.
        if (Front()->objectName() != QLatin1String(step.Window) && FindOpenForm(QLatin1String(step.Window)))
            WindowMenu(step.Window);
        if (step.Opens == TOpens::AgainWithARace) {
            EXPECT_NE(Shown(step.Window, step.Control), before) << "the window shows the race it showed";
        }
    }
}

namespace {

// Runs what the user does in a window that comes modally (a box, a dialog, a menu), once it
// is up, from inside its own loop.
void WhenUp(std::function<QWidget*()> up, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, up, act] {
        QWidget* window = up();
        if (!window || !window->isActiveWindow()) return;
        timer->stop();
        timer->deleteLater();
        QApplication::processEvents();
        act(window);
    });
    timer->start();
}

} // namespace

// After a box, a dialog or a window closes, the keyboard goes back to the control that
// opened it: the notice of a race search that found nothing to the start menu's command the
// search came from (the search is gone), インデックス再作成 (which opens with the
// keyboard on 開始, not in its log) to the start menu's command it came from, a list and a
// profile to the command and the row they came from. A profile's arrow keys never carry the
// keyboard onto its tab bar.
TEST_F(ForwardInner, TheKeyboardGoesBackWhereItCameFrom)
{
    // No box is answered for the user here: each shows and is closed by its keys.
    TScopedMessageBoxInterceptor realBoxes(nullptr);

    // A race search that finds nothing: its notice closed by Enter, the search gone.
    StartButton("btnRaceSearch");
    ExpectInFront("frmRaceSearch", "edtKaiji", "レース検索 on the start menu");
    TypeInto(4, "edtYear1", "2001");
    QString notice;
    WhenUp([] { return QApplication::activeModalWidget(); },
           [&](QWidget* box) {
               if (auto* message = qobject_cast<QMessageBox*>(box)) notice = message->text();
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
           });
    Press(Qt::Key_Return);
    EXPECT_EQ(notice.toStdString(), "該当データがありません");
    ExpectInFront("frmMainManu", "btnRaceSearch", "the notice closed");

    // The start menu's ▼, インデックス再作成 in its menu, Esc in the dialog.
    auto on = [](const char* name) {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(name);
    };
    for (int i = 0; i < 20 && !on("btnPopupDownload"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(on("btnPopupDownload"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QMenu* popup = PopupOn(QStringLiteral("インデックス再作成"));
    ASSERT_NE(popup, nullptr) << "no menu opened";
    ASSERT_TRUE(popup->activeAction());
    std::string opened, keyboard;
    WhenUp([] { return QApplication::activeModalWidget(); },
           [&](QWidget* dialog) {
               opened = dialog->objectName().toStdString();
               keyboard = Described(QApplication::focusWidget());
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
           });
    QTest::keyClick(popup, Qt::Key_Return);
    Settle();
    EXPECT_EQ(opened, "frmRemakeIndex");
    EXPECT_EQ(keyboard, "QPushButton btnExecDownload") << "インデックス再作成 opens with the keyboard elsewhere";
    ExpectInFront("frmMainManu", "btnPopupDownload", "インデックス再作成 closed by Esc");

    // A list from the start menu, a profile from the list, both closed by F12.
    StartButton("btnKisyu");
    ExpectInFront("frmKisyuIchiran", "grdKihonKS", "騎手一覧 on the start menu");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const QModelIndex row = qobject_cast<QTableView*>(QApplication::focusWidget())->currentIndex();
    DoubleClick();
    ExpectInFront("frmKisyuInfo", "grdJRAChakuKaisuHonnenJyo", "a double-click in 騎手一覧");
    QWidget* close = Front()->findChild<QWidget*>(QStringLiteral("btnClose"));
    for (int i = 0; i < 10 && QApplication::focusWidget() != close; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), close) << "Tab reaches no 閉じる";
    for (const int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(qobject_cast<QTabBar*>(QApplication::focusWidget()))
            << "an arrow on 閉じる carries the keyboard onto the tab bar";
    }
    Press(Qt::Key_F12);
    ExpectInFront("frmKisyuIchiran", "grdKihonKS", "F12 closing the jockey");
    auto* list = qobject_cast<QTableView*>(QApplication::focusWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex().row(), row.row() + 1) << "the row the profile came from, moved once by Down";
    Press(Qt::Key_F12);
    ExpectInFront("frmMainManu", "btnKisyu", "F12 closing 騎手一覧");

    // A result opened from a search that is gone: back to the command that opened the search.
    StartButton("btnRaceResultSearch");
    ExpectInFront("frmRaceResultSearch", "edtYear1", "条件別集計 on the start menu");
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch"))))
        search->SetThisYearProvider([] { return 2024; });
    TypeInto(0, "edtYear1", "2024");
    Press(Qt::Key_Return);
    ExpectInFront("frmRaceResultData", "grdRaceResultData", "2024 and Enter in 条件別集計");
    Press(Qt::Key_F12);
    if (QWidget* search = FindOpenForm(QStringLiteral("frmRaceResultSearch"))) search->close();
    Settle();
    ExpectInFront("frmMainManu", "btnRaceResultSearch", "F12 closing the statistics and its search");
}

namespace {

// The whole text of the field that has the keyboard, which must be the one named and hold
// it all selected, so that what is typed replaces it.
QString SelectedWhole(const char* field)
{
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_TRUE(edit && edit->objectName() == QLatin1String(field)) << "the keyboard in " << Described(edit);
    if (!edit) return {};
    EXPECT_FALSE(edit->text().isEmpty());
    EXPECT_EQ(edit->selectedText(), edit->text()) << "typing adds to " << edit->text().toStdString();
    return edit->text();
}

} // namespace

// A field the keyboard goes back to as a box refusing a condition closes takes what is
// typed in place of its text: the field the box was about, whether the keyboard was in it
// as the box came or in another field.
TEST_F(ForwardInner, AFieldTheKeyboardGoesBackToTakesWhatIsTyped)
{
    TScopedMessageBoxInterceptor realBoxes(nullptr);
    const QSize screen = QApplication::primaryScreen()->size();
    // Enter where the keyboard is; the box that refuses closed by Enter, the window manager
    // then activating the window the box was over.
    QString notice;
    auto refused = [&] {
        notice.clear();
        WhenUp([] { return QApplication::activeModalWidget(); },
               [&](QWidget* box) {
                   if (auto* message = qobject_cast<QMessageBox*>(box)) notice = message->text();
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
               });
        QWidget* search = QApplication::focusWidget()->window();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        FinishCloses();
        if (!QApplication::activeWindow()) {
            search->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(search));
        }
        QApplication::processEvents();
    };
    auto type = [&](const char* how, const char* field, const char* text) {
        const QString held = SelectedWhole(field);
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(text));
        const QString reads = qobject_cast<QLineEdit*>(QApplication::focusWidget())->text();
        std::printf("%d x %d, %s: %s held \"%s\", \"%s\" typed reads \"%s\"\n", screen.width(), screen.height(), how,
                    field, qPrintable(held), text, qPrintable(reads));
        EXPECT_EQ(reads, QLatin1String(text)) << how;
    };

    // レース検索: a year out of range and a month typed after it, Enter in the month: the
    // box is about the year, which takes the keyboard; then Enter there, the box about the
    // month.
    StartButton("btnRaceSearch");
    ExpectInFront("frmRaceSearch", "edtKaiji", "レース検索 on the start menu");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1800"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("13"));
    refused();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("開催年欄"))) << notice.toStdString();
    ExpectInFront("frmRaceSearch", "edtYear1", "the box about the year closed");
    type("the box about the year closed", "edtYear1", "2024");
    refused();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("開催月欄"))) << notice.toStdString();
    ExpectInFront("frmRaceSearch", "edtMonth1", "the box about the month closed");
    type("the box about the month closed", "edtMonth1", "1");
}

// The roads above on a laptop's screen and a desktop's.
TEST(WindowsComeForwardOnTheScreens, OnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("ForwardInner.*"));
}
