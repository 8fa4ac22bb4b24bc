#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/FormKaimeIchiran.h"
#include "betting/FormOdds.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormRaceSearch.h"
#include "races/FormSelectKaisaibi.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuSearch.h"
#include "store/UnitRecordTeigi.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"
#include "ScreenRuns.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ScreenVariable = "HOOF_KEYBOARD_SCREEN";
constexpr const char* StoreVariable = "HOOF_KEYBOARD_STORE";

// The part of a widget the user sees: its rectangle cut by every widget around it and by
// the screen, in screen coordinates.
QRect VisibleRect(const QWidget* w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    return r & w->screen()->geometry();
}

// The current cell of a grid in screen coordinates.
QRect CurrentCellRect(const TAdvStringGrid& grid)
{
    const QRect cell = grid.visualRect(grid.currentIndex());
    return QRect(grid.viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

// A cell lies in the part seen; a cell of a row or column of no height or width (a hidden
// field) where the part seen begins or ends.
bool InView(const QRect& seen, const QRect& cell)
{
    if (cell.width() > 0 && cell.height() > 0) return seen.contains(cell);
    return seen.adjusted(0, 0, 1, 1).contains(cell.topLeft());
}

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The sample store in a program folder of its own, a first start, the program's windows.
struct KeyboardInner : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by KeyboardOnTheScreens";
        StartOverSampleStore(Store, Root, StoreVariable);
    }
    void TearDown() override { UnregisterProgramWindows(); }

    static void ShowMain(TfrmMain& main, bool maximised)
    {
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        // The screen without a window manager keeps no maximised state: the window takes
        // the room a maximised one has.
        if (maximised) main.setGeometry(main.screen()->availableGeometry());
        QApplication::processEvents();
    }
    // A central race of 18 runners that was run.
    std::string BigRace() const
    {
        for (const std::string& ra : Store->FeedRecords("JV", "RA", '7'))
            if (ra.substr(881, 2) == "18" && ra.substr(19, 2) <= "10") return ra;
        return {};
    }
    static void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    // The focus put in a field as the user puts it there: its window active first.
    static void FocusOn(QWidget* field)
    {
        field->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), field->focusProxy() ? field->focusProxy() : field);
    }
    static void ClickCell(TAdvStringGrid& grid, int col, int row)
    {
        const QPoint at = grid.visualRect(grid.model()->index(row, col)).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    std::unique_ptr<SampleStore::TSampleStore> Store;
    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
};

} // namespace

// The odds view of an 18-runner race in the first start's main window and in the
// maximised one: on every tab, after each key that moves the current cell far, and after
// a click on a cell partly in view, the current cell lies in the view's visible part,
// clear of the picks panel.
TEST_F(KeyboardInner, TheOddsSheetFollowsTheCurrentCell)
{
    const std::string ra = BigRace();
    ASSERT_FALSE(ra.empty()) << "no race of 18 runners";
    const QSize screen = QApplication::primaryScreen()->size();
    for (const bool maximised : {false, true}) {
        TfrmMain main;
        ShowMain(main, maximised);
        const std::string state = maximised ? "maximised" : "first start";
        SCOPED_TRACE(state);
        Openers::OpenOddsView(ra);
        QPointer<TfrmOdds> odds = frmOdds;
        ASSERT_NE(odds, nullptr);
        QApplication::processEvents();
        auto* tabs = odds->pagOdds->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        std::printf("%d x %d, %s: main window %s, odds view %s\n", screen.width(), screen.height(), state.c_str(),
                    Text(main.frameGeometry()).c_str(), Text(VisibleRect(odds)).c_str());
        const TOddsGrid grids[6] = {ogTanpuku, ogUmaren, ogWide, ogUmatan, ogSanrenpuku, ogSanrentan};
        struct TKey
        {
            int Key;
            Qt::KeyboardModifiers Modifiers;
            const char* Name;
        };
        const TKey keys[] = {{Qt::Key_End, Qt::NoModifier, "End"},
                             {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
                             {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
                             {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
                             {Qt::Key_Home, Qt::NoModifier, "Home"},
                             {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
                             {Qt::Key_Right, Qt::NoModifier, "Right"},
                             {Qt::Key_Down, Qt::NoModifier, "Down"}};
        for (int tab = 0; tab < 6; ++tab) {
            SCOPED_TRACE(tabs->tabText(tab).toStdString());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            QApplication::processEvents();
            TAdvStringGrid* grid = odds->Grid(grids[tab]);
            ClickCell(*grid, 0, 0);
            ASSERT_EQ(QApplication::focusWidget(), grid) << "a click gives the grid the focus";
            auto check = [&](const std::string& what) {
                const QRect cell = CurrentCellRect(*grid);
                const QRect seen = VisibleRect(grid->viewport());
                const QRect picks = QRect(odds->pnlKaimeList->mapToGlobal(QPoint(0, 0)), odds->pnlKaimeList->size()) &
                                    VisibleRect(odds->pnlKaimeList);
                const bool inView = grid->currentIndex().isValid() && InView(seen, cell) && !picks.intersects(cell);
                std::printf("%d x %d, %s, %s, %s: cell (%d,%d) at %s, seen %s: %s\n", screen.width(), screen.height(),
                            state.c_str(), tabs->tabText(tab).toUtf8().constData(), what.c_str(), grid->Col(),
                            grid->Row(), Text(cell).c_str(), Text(seen).c_str(), inView ? "in view" : "OUT OF VIEW");
                EXPECT_TRUE(grid->currentIndex().isValid()) << what << ": no current cell";
                EXPECT_TRUE(InView(seen, cell)) << what << ": cell (" << grid->Col() << "," << grid->Row() << ") at "
                                                << Text(cell) << ", seen " << Text(seen);
                EXPECT_FALSE(picks.intersects(cell)) << what << ": under the picks panel";
            };
            for (const TKey& k : keys) {
                PressKey(k.Key, k.Modifiers);
                check(k.Name);
            }
            // A click into a cell only partly in view brings it whole into view; on 馬単 a
            // click on odds still picks them.
            PressKey(Qt::Key_Home, Qt::ControlModifier);
            const QRect seen = VisibleRect(grid->viewport());
            for (int r = 0; r < grid->RowCount(); ++r) {
                bool clicked = false;
                for (int c = 0; c < grid->ColCount() && !clicked; ++c) {
                    QRect cell = grid->visualRect(grid->model()->index(r, c));
                    if (cell.width() < 4 || cell.height() < 4) continue;
                    cell.moveTopLeft(grid->viewport()->mapToGlobal(cell.topLeft()));
                    const QRect part = cell & seen;
                    if (part.isEmpty() || part == cell || part.width() < 3 || part.height() < 3) continue;
                    const bool isOdds = r >= 4 && c >= 1 && c != r - 3 && !grid->Cells(c, r).isEmpty();
                    if (grids[tab] == ogUmatan && !isOdds) continue;
                    const int picks = odds->grdKaimeList->RowCount();
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->viewport()->mapFromGlobal(part.center()));
                    QApplication::processEvents();
                    clicked = true;
                    check("click at the edge");
                    if (grids[tab] == ogUmatan) {
                        EXPECT_EQ(odds->grdKaimeList->RowCount(), picks + 1) << "no pick";
                    }
                }
                if (clicked) break;
            }
        }
        odds->close();
        QApplication::processEvents();
        main.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The horses' names in the small type of the header row of 馬単, ３連複 and ３連単 show
// whole: each line of a name fits its column, its lines fit the row.
TEST_F(KeyboardInner, TheOddsHeaderNamesAreWhole)
{
    const std::string ra = BigRace();
    ASSERT_FALSE(ra.empty()) << "no race of 18 runners";
    const QSize screen = QApplication::primaryScreen()->size();
    TfrmMain main;
    ShowMain(main, false);
    Openers::OpenOddsView(ra);
    QPointer<TfrmOdds> odds = frmOdds;
    ASSERT_NE(odds, nullptr);
    for (const TOddsGrid which : {ogUmatan, ogSanrenpuku, ogSanrentan}) {
        TAdvStringGrid* grid = odds->Grid(which);
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_GT(grid->ColCount(), 1);
        QFont small = grid->font();
        small.setPointSize(7);
        const QFontMetrics metrics(small);
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        int widest = 0;
        for (int c = 1; c < grid->ColCount(); ++c) {
            if (grid->columnWidth(c) == 0) continue; // the axis horse's
            const QString name = QString::fromStdString(odds->Data().Sheets[which].Text(c, 1)).trimmed();
            ASSERT_FALSE(name.isEmpty()) << "column " << c;
            const QStringList lines = grid->Cells(c, 1).split(QLatin1Char('\n'));
            EXPECT_EQ(lines.join(QString()).trimmed(), name) << "column " << c;
            for (const QString& line : lines) {
                widest = std::max(widest, metrics.horizontalAdvance(line));
                EXPECT_LE(metrics.horizontalAdvance(line), grid->columnWidth(c) - margin)
                    << "column " << c << " cut at the side: " << line.toStdString();
            }
            // The lines as the cell lays them out (a fallback font's lines run taller),
            // above the grid line.
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            const QModelIndex index = grid->model()->index(1, c);
            const int height = grid->itemDelegateForIndex(index)->sizeHint(option, index).height();
            EXPECT_LE(height + 1, grid->rowHeight(1)) << "column " << c << " cut at the bottom: " << name.toStdString();
        }
        std::printf("%d x %d, %s names: widest line %d px in columns of %d px, row of %d px\n", screen.width(),
                    screen.height(), grid->objectName().toUtf8().constData(), widest,
                    grid->columnWidth(grid->ColCount() - 1) - margin, grid->rowHeight(1));
    }
    odds->close();
    main.close();
}

namespace {

// Answers the modal windows that come while it lives: the first of the given name with
// the given answer, any other by closing it.
struct TModalAnswers
{
    TModalAnswers(const char* name, std::function<void(QDialog*)> answer) : Name(name), Answer(std::move(answer))
    {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) return;
            if (!Answered && modal->objectName() == QLatin1String(Name)) {
                Answered = true;
                QApplication::processEvents();
                Answer(modal);
                // A dialog that stayed open is closed, so the test goes on.
                if (modal->isVisible()) {
                    StayedOpen = true;
                    modal->reject();
                }
            } else {
                modal->reject();
            }
        });
        Timer.start();
    }
    const char* Name;
    std::function<void(QDialog*)> Answer;
    QTimer Timer;
    bool Answered = false;
    bool StayedOpen = false;
};

} // namespace

// Enter presses the default button of each window whose design names one, once, from
// where the user's focus lies: the grid or list, a text field, a drop-down list.
TEST_F(KeyboardInner, EnterPressesTheDefaultButton)
{
    const QSize screen = QApplication::primaryScreen()->size();
    auto report = [&](const char* window, const char* focus, int presses, const std::string& result) {
        std::printf("%d x %d, Enter in %s (focus in %s): default button pressed %d times, %s\n", screen.width(),
                    screen.height(), window, focus, presses, result.c_str());
        EXPECT_EQ(presses, 1) << window << ", focus in " << focus;
    };
    TfrmMain main;
    ShowMain(main, false);

    // 開催日選択 and the race list it opens, from their grids.
    main.actFormSelectKaisaibiDenma->trigger();
    QApplication::processEvents();
    QPointer<TfrmSelectKaisaibi> days =
        qobject_cast<TfrmSelectKaisaibi*>(FindOpenForm(QStringLiteral("frmSelectKaisaibi")));
    ASSERT_NE(days, nullptr);
    ASSERT_GT(days->grdKaisaibi->RowCount(), 1);
    {
        QSignalSpy pressed(days->btnRaceIchiran, &QPushButton::clicked);
        ClickCell(*days->grdKaisaibi, 0, 0);
        PressKey(Qt::Key_Return);
        auto* races = qobject_cast<TfrmRaceIchiran*>(FindOpenForm(QStringLiteral("frmRaceIchiran")));
        report("開催日選択", "grid", static_cast<int>(pressed.count()), races ? "race list opened" : "no race list");
        ASSERT_NE(races, nullptr);
        EXPECT_TRUE(!days || !days->isVisible()) << "the choice closes";
    }
    // A window manager gives the main window back its activation once the choice closes.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* races = qobject_cast<TfrmRaceIchiran*>(FindOpenForm(QStringLiteral("frmRaceIchiran")));
    ASSERT_NE(races, nullptr);
    ASSERT_GT(races->grdList->RowCount(), 1);
    {
        QSignalSpy pressed(races->btnFormDenma, &QPushButton::clicked);
        ClickCell(*races->grdList, 1, 0);
        PressKey(Qt::Key_Down);
        const int row = races->grdList->Row();
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        QPointer<TfrmDenma> denma = frmDenma;
        report("レース一覧", "grid", static_cast<int>(pressed.count()),
               denma ? "entry table of row " + std::to_string(row) + " opened" : "no entry table");
        EXPECT_NE(denma, nullptr);
        if (denma) {
            int tables = 0;
            for (QMdiSubWindow* w : main.mdiArea->subWindowList())
                tables += qobject_cast<TfrmDenma*>(w->widget()) ? 1 : 0;
            EXPECT_EQ(tables, 1) << "one entry table";
            denma->close();
            // The list comes forward again before the user moves on.
            FinishCloses();
        }
    }
    // A button the user moved the focus to takes Enter itself: 閉じる closes.
    {
        QSignalSpy pressed(races->btnFormDenma, &QPushButton::clicked);
        FocusOn(races->btnClose);
        PressKey(Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool closed = FindOpenForm(QStringLiteral("frmRaceIchiran")) == nullptr;
        std::printf("%d x %d, Enter in レース一覧 (focus on 閉じる): default button pressed %d times, %s\n",
                    screen.width(), screen.height(), static_cast<int>(pressed.count()),
                    closed ? "list closed" : "list still open");
        EXPECT_EQ(pressed.count(), 0);
        EXPECT_TRUE(closed);
    }

    // レース検索, from a text field and from a drop-down list (a search that finds races
    // hides the window; the menu shows it again).
    for (const bool combo : {false, true}) {
        main.actFormRaceSearch->trigger();
        QApplication::processEvents();
        auto* search = qobject_cast<TfrmRaceSearch*>(FindOpenForm(QStringLiteral("frmRaceSearch")));
        ASSERT_NE(search, nullptr);
        search->edtYear1->setText(QStringLiteral("2024"));
        QWidget* field = combo ? static_cast<QWidget*>(search->findChild<QComboBox*>()) : search->edtYear1;
        ASSERT_NE(field, nullptr);
        QSignalSpy pressed(search->btnRaceBrowseShow, &QPushButton::clicked);
        FocusOn(field);
        PressKey(Qt::Key_Return);
        auto* found = qobject_cast<TfrmRaceIchiran*>(FindOpenForm(QStringLiteral("frmRaceIchiran")));
        report("レース検索", combo ? "drop-down list" : "text field", static_cast<int>(pressed.count()),
               found ? "race list of " + std::to_string(found->grdList->RowCount() - 1) + " races" : "no race list");
        if (found) {
            found->close();
            QApplication::processEvents();
        }
        search->close();
        QApplication::processEvents();
    }

    // 馬データ検索, from a text field and a drop-down list.
    for (const bool combo : {false, true}) {
        main.actFormSankuSearch->trigger();
        QApplication::processEvents();
        auto* sanku = qobject_cast<TfrmSankuSearch*>(FindOpenForm(QStringLiteral("frmSankuSearch")));
        ASSERT_NE(sanku, nullptr);
        QWidget* field = combo ? static_cast<QWidget*>(sanku->cmbYear) : sanku->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QSignalSpy pressed(sanku->btnSearch, &QPushButton::clicked);
        const std::size_t boxes = Boxes.size();
        FocusOn(field);
        PressKey(Qt::Key_Return);
        QWidget* result = FindOpenForm(QStringLiteral("frmSankuData"));
        report("馬データ検索", combo ? "drop-down list" : "text field", static_cast<int>(pressed.count()),
               result ? "result window opened"
                      : (Boxes.size() > boxes ? "box: " + Boxes.back().toStdString() : "nothing shown"));
        if (result) result->close();
        sanku->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // 金額入力 over the bet list of a pick transferred from the odds view: Enter on the
    // stake cell opens it, digits and Enter hand the stake over.
    const std::string ra = BigRace();
    ASSERT_FALSE(ra.empty());
    Openers::OpenOddsView(ra);
    QPointer<TfrmOdds> odds = frmOdds;
    ASSERT_NE(odds, nullptr);
    odds->GridClickCell(ogTanpuku, 7, 1);
    odds->btnKaimeTransfer->click();
    QApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* bets = qobject_cast<TfrmKaimeIchiran*>(FindOpenForm(QStringLiteral("frmKaimeIchiran")));
    ASSERT_NE(bets, nullptr);
    ASSERT_GE(bets->PointCount(), 1);
    {
        int presses = 0;
        TModalAnswers answers("frmKingakuInput", [&](QDialog* dialog) {
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
            QObject::connect(ok, &QPushButton::clicked, [&] { ++presses; });
            PressKey(Qt::Key_1);
            PressKey(Qt::Key_5);
            PressKey(Qt::Key_Return);
        });
        bets->activateWindow();
        bets->grdKaime->setFocus();
        bets->grdKaime->SetCurrentCell(TfrmKaimeIchiran::ColKingaku, 1);
        PressKey(Qt::Key_Return);
        const QString stake = bets->grdKaime->Cells(TfrmKaimeIchiran::ColKingaku, 1);
        report("金額入力", "stake field", presses, "stake " + stake.toStdString());
        EXPECT_TRUE(answers.Answered);
        EXPECT_FALSE(answers.StayedOpen);
        EXPECT_EQ(stake, QStringLiteral("1500"));
    }
    bets->close();
    odds->close();
    QApplication::processEvents();

    // The check registration over a horse's profile, from its list.
    WriteCheckFiles(Store->FeedRecords("JV", "SE", '7'));
    const std::string ketto(RecSE::KettoNum.Of(Store->FeedRecords("JV", "SE", '7')[5]));
    ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0));
    QApplication::processEvents();
    QWidget* profile = FindOpenForm(QStringLiteral("frmKyosobaInfo"));
    ASSERT_NE(profile, nullptr);
    {
        int presses = 0;
        int result = -1;
        TModalAnswers answers("frmCheckUmaTouroku", [&](QDialog* dialog) {
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnTouroku"));
            QObject::connect(ok, &QPushButton::clicked, [&] { ++presses; });
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbxCheckTypeName"));
            list->setFocus();
            list->setCurrentRow(1);
            PressKey(Qt::Key_Return);
            result = dialog->result();
        });
        profile->findChild<QPushButton*>(QStringLiteral("btnCheckUmaTouroku"))->click();
        QApplication::processEvents();
        report("チェック馬登録", "list", presses, result == QDialog::Accepted ? "registered, closed" : "still open");
        EXPECT_EQ(result, QDialog::Accepted);
    }
    profile->close();
    QApplication::processEvents();

    // 環境設定, from its first text field.
    {
        int presses = 0;
        int result = -1;
        TModalAnswers answers("frmOptionSetting", [&](QDialog* dialog) {
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
            QObject::connect(ok, &QPushButton::clicked, [&] { ++presses; });
            dialog->findChild<QLineEdit*>(QStringLiteral("edtDenmaCellDspCount"))->setFocus();
            PressKey(Qt::Key_Return);
            result = dialog->result();
        });
        main.actFormOptionSetting->trigger();
        QApplication::processEvents();
        report("環境設定", "text field", presses, result == QDialog::Accepted ? "saved, closed" : "still open");
    }
    main.close();
}

// Each command that opens a working window, done as a user does it (the start menu's
// buttons, a search's button clicked in its own window): the window it opened (found by
// looking at the area, not named) is the active child, above the start menu, the main
// window active, the keyboard in its grid; the arrows move its current row and F12
// closes it.
TEST_F(KeyboardInner, AWindowACommandOpensComesToTheFrontWithTheKeyboard)
{
    const QSize screen = QApplication::primaryScreen()->size();
    TfrmMain main;
    ShowMain(main, false);
    QMdiSubWindow* menu = main.mdiArea->subWindowList().value(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->widget()->objectName(), QStringLiteral("frmMainManu"));

    // What a command opened: the child frames that were not there before.
    auto opened = [&](const QList<QMdiSubWindow*>& before) {
        QList<QMdiSubWindow*> now;
        for (QMdiSubWindow* w : main.mdiArea->subWindowList())
            if (!before.contains(w) && w->isVisible()) now.append(w);
        return now;
    };
    auto check = [&](const char* command, const QList<QMdiSubWindow*>& before) {
        SCOPED_TRACE(command);
        WindowManagerActivates(main);
        const QList<QMdiSubWindow*> fresh = opened(before);
        ASSERT_EQ(fresh.size(), 1) << "one window opened";
        QMdiSubWindow* frame = fresh.front();
        const QList<QMdiSubWindow*> stack = main.mdiArea->subWindowList(QMdiArea::StackingOrder);
        QWidget* focus = QApplication::focusWidget();
        auto* grid = focus ? qobject_cast<QAbstractItemView*>(focus) : nullptr;
        const bool inGrid = grid && frame->isAncestorOf(grid);
        std::printf("%d x %d, %s: %s opened; active window %s, active child %s, %s the start menu, keyboard in %s\n",
                    screen.width(), screen.height(), command, frame->widget()->objectName().toUtf8().constData(),
                    QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toUtf8().constData()
                                                 : "none",
                    main.mdiArea->activeSubWindow()
                        ? main.mdiArea->activeSubWindow()->widget()->objectName().toUtf8().constData()
                        : "none",
                    stack.indexOf(frame) > stack.indexOf(menu) ? "above" : "BELOW",
                    focus ? focus->objectName().toUtf8().constData() : "nothing");
        EXPECT_EQ(QApplication::activeWindow(), &main);
        EXPECT_EQ(main.mdiArea->activeSubWindow(), frame);
        EXPECT_EQ(stack.last(), frame) << "in front of every other child";
        EXPECT_TRUE(inGrid) << "the keyboard in "
                            << (focus ? focus->metaObject()->className() + std::string(" ") +
                                            focus->objectName().toStdString()
                                      : std::string("nothing"));
        if (inGrid && grid->model()->rowCount() > 2) {
            const int row = grid->currentIndex().row();
            PressKey(Qt::Key_Down);
            EXPECT_EQ(grid->currentIndex().row(), std::max(row, 0) + (row < 0 ? 0 : 1)) << "Down moves the row";
        }
        QPointer<QMdiSubWindow> gone = frame;
        if (QApplication::focusWidget()) PressKey(Qt::Key_F12);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(!gone || !gone->isVisible()) << "F12 closes it";
        if (gone) gone->close();
        QApplication::processEvents();
    };

    // The start menu's lists, opened by their buttons.
    for (const char* button : {"btnKisyu", "btnChokyosi", "btnBanusi", "btnSeisansya"}) {
        const QList<QMdiSubWindow*> before = main.mdiArea->subWindowList();
        auto* b = menu->widget()->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        check(button, before);
    }

    // レース検索 → 検索.
    {
        const QList<QMdiSubWindow*> before = main.mdiArea->subWindowList();
        main.actFormRaceSearch->trigger();
        QApplication::processEvents();
        auto* search = qobject_cast<TfrmRaceSearch*>(FindOpenForm(QStringLiteral("frmRaceSearch")));
        ASSERT_NE(search, nullptr);
        FocusOn(search->edtYear1);
        search->edtYear1->setText(QStringLiteral("2024"));
        QTest::mouseClick(search->btnRaceBrowseShow, Qt::LeftButton);
        check("レース検索 → 検索", before);
        search->close();
        QApplication::processEvents();
    }
    // 条件別集計 → 集計.
    {
        const QList<QMdiSubWindow*> before = main.mdiArea->subWindowList();
        main.actFormRaceResultSearch->trigger();
        QApplication::processEvents();
        auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
        ASSERT_NE(search, nullptr);
        search->SetThisYearProvider([] { return 2024; });
        FocusOn(search->edtYear1);
        search->edtYear1->setText(QStringLiteral("2024"));
        QTest::mouseClick(search->btnSearch, Qt::LeftButton);
        check("条件別集計 → 集計", before);
    }
    // 馬データ検索 → 検索: the first year of birth with offspring.
    {
        const QList<QMdiSubWindow*> before = main.mdiArea->subWindowList();
        main.actFormSankuSearch->trigger();
        QApplication::processEvents();
        QPointer<TfrmSankuSearch> search =
            qobject_cast<TfrmSankuSearch*>(FindOpenForm(QStringLiteral("frmSankuSearch")));
        ASSERT_NE(search, nullptr);
        for (int i = 0; i < search->cmbYear->count() && opened(before).isEmpty(); ++i) {
            FocusOn(search->cmbYear);
            search->cmbYear->setCurrentIndex(i);
            QTest::mouseClick(search->btnSearch, Qt::LeftButton);
            QApplication::processEvents();
        }
        check("馬データ検索 → 検索", before);
        if (search) search->close();
        QApplication::processEvents();
    }
    main.close();
}

// Every list of the start menu, in the first start's main window and the maximised one,
// the keyboard where the opening put it: after End (the grid scrolled right), Home and
// Ctrl+Home each keep a current row drawn as current, its cell clear of the fixed columns
// and in view, and the row's first column that scrolls (the names) in view; End and
// Ctrl+End keep theirs in view too.
TEST_F(KeyboardInner, HomeAndEndKeepTheCurrentRowAndItsNamesInEveryList)
{
    WriteCheckFiles(Store->FeedRecords("JV", "SE", '7'));
    const QSize screen = QApplication::primaryScreen()->size();
    const char* const buttons[] = {"btnKisyu",   "btnChokyosi",    "btnBanusi",       "btnSeisansya",
                                   "btnKyosoba", "btnNosiIchiran", "btnHanroIchiran", "btnCheckUma"};
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "first start");
        TfrmMain main;
        ShowMain(main, maximised);
        QMdiSubWindow* menu = main.mdiArea->subWindowList().value(0);
        ASSERT_NE(menu, nullptr);
        for (const char* button : buttons) {
            SCOPED_TRACE(button);
            const QList<QMdiSubWindow*> before = main.mdiArea->subWindowList();
            QTest::mouseClick(menu->widget()->findChild<QAbstractButton*>(QLatin1String(button)), Qt::LeftButton);
            QApplication::processEvents();
            QMdiSubWindow* frame = nullptr;
            for (QMdiSubWindow* w : main.mdiArea->subWindowList())
                if (!before.contains(w)) frame = w;
            ASSERT_NE(frame, nullptr) << "no window opened";
            // The horse list shows horses once searched.
            if (auto* search = frame->widget()->findChild<QAbstractButton*>(QStringLiteral("btnSearch"))) {
                QTest::mouseClick(search, Qt::LeftButton);
                QApplication::processEvents();
            }
            WindowManagerActivates(main);
            auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
            if (!grid || grid->model()->rowCount() < 2) {
                // The search filled another page's grid: the user clicks into it.
                for (TAdvStringGrid* g : frame->widget()->findChildren<TAdvStringGrid*>())
                    if (g->isVisible() && g->model()->rowCount() >= 2 && !grid) grid = g;
                ASSERT_NE(grid, nullptr);
                grid->setFocus(Qt::MouseFocusReason);
            }
            std::printf("%d x %d, %s: %s, keyboard in %s, %d rows\n", screen.width(), screen.height(), button,
                        frame->widget()->objectName().toUtf8().constData(), grid->objectName().toUtf8().constData(),
                        grid->model()->rowCount());
            if (grid->model()->rowCount() < 2) continue;
            int scrolling = grid->FixedCols();
            while (scrolling < grid->ColCount() &&
                   (grid->isColumnHidden(scrolling) || grid->columnWidth(scrolling) == 0))
                ++scrolling;
            ASSERT_LT(scrolling, grid->ColCount());
            int fixedWidth = 0;
            for (int c = 0; c < grid->FixedCols(); ++c)
                if (!grid->isColumnHidden(c)) fixedWidth += grid->columnWidth(c);
            struct TKey
            {
                int Key;
                Qt::KeyboardModifiers Modifiers;
                const char* Name;
            };
            for (const TKey& k : {TKey{Qt::Key_End, Qt::NoModifier, "End"}, TKey{Qt::Key_Home, Qt::NoModifier, "Home"},
                                  TKey{Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
                                  TKey{Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"}}) {
                PressKey(k.Key, k.Modifiers);
                const QModelIndex current = grid->currentIndex();
                ASSERT_TRUE(current.isValid()) << k.Name;
                QRect cell = grid->visualRect(current);
                const QRect view = grid->viewport()->rect();
                const QRect names = grid->visualRect(grid->model()->index(current.row(), scrolling));
                const bool drawn = grid->selectionModel()->isRowSelected(current.row(), {}) ||
                                   grid->selectionModel()->isSelected(current);
                std::printf("%d x %d, %s, %s in %s: row %d col %d at x %d (fixed part %d, view %d wide), names "
                            "column at x %d, %s\n",
                            screen.width(), screen.height(), maximised ? "maximised" : "first start", k.Name,
                            frame->widget()->objectName().toUtf8().constData(), current.row(), current.column(),
                            cell.x(), fixedWidth, view.width(), names.x(), drawn ? "row highlighted" : "NO ROW");
                EXPECT_GE(current.column(), grid->FixedCols()) << k.Name << ": the current cell in a fixed column";
                EXPECT_TRUE(drawn) << k.Name << ": no row drawn as current";
                cell.setWidth(std::min(cell.width(), view.width() - fixedWidth));
                // Less the grid line under and right of it, which the next cell draws over.
                if (grid->showGrid()) cell.adjust(0, 0, -1, -1);
                // The last row's height at End is the saved-size checks' (ScreenFitTest); here the
                // column the cell lies in.
                if (k.Key == Qt::Key_End) cell.setHeight(std::min(cell.height(), view.bottom() - cell.top() + 1));
                EXPECT_TRUE(view.contains(cell) && cell.left() >= fixedWidth)
                    << k.Name << ": the current cell at " << Text(cell) << ", view " << Text(view) << ", fixed part "
                    << fixedWidth;
                if (k.Key == Qt::Key_Home)
                    EXPECT_TRUE(names.left() >= fixedWidth && names.left() < view.width())
                        << k.Name << ": the names at x " << names.left();
            }
            frame->close();
            QApplication::processEvents();
        }
        main.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every window the program opens by name, and every window those open in turn when Enter
// presses their default button, is looked at for a default button; where one that is no
// dialog has one, Enter pressed in its first field (a text field, a drop-down list or a
// grid, as the user leaves the focus) presses it once.
TEST_F(KeyboardInner, EnterPressesTheDefaultButtonOfEveryWindowThatHasOne)
{
    WriteCheckFiles(Store->FeedRecords("JV", "SE", '7'));
    const QSize screen = QApplication::primaryScreen()->size();
    TfrmMain main;
    ShowMain(main, false);
    // Boxes and modal dialogs a press brings are answered by closing them.
    TModalAnswers answers("", [](QDialog*) {});
    QSet<QWidget*> seen{&main};
    auto windows = [&] {
        QList<QWidget*> all;
        for (QMdiSubWindow* w : main.mdiArea->subWindowList())
            if (w->widget() && w->isVisible() && w->widget()->objectName() != QLatin1String("frmMainManu"))
                all.append(w->widget());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &main && !qobject_cast<QMenu*>(w) && !w->objectName().isEmpty()) all.append(w);
        return all;
    };
    QList<QPointer<QWidget>> queue;
    auto look = [&] {
        for (QWidget* w : windows())
            if (!seen.contains(w)) {
                seen.insert(w);
                queue.append(w);
            }
    };
    int withDefault = 0;
    const std::vector<QString> names = FormMakerNames();
    ASSERT_FALSE(names.empty());
    for (const QString& name : names) {
        ShowSingleForm(name);
        QApplication::processEvents();
        look();
        while (!queue.isEmpty()) {
            QPointer<QWidget> window = queue.takeFirst();
            if (!window || !window->isVisible()) continue;
            const std::string title = window->objectName().toStdString();
            QPushButton* button = nullptr;
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->isDefault() && b->isVisibleTo(window) && !button) button = b;
            if (!button) {
                std::printf("%d x %d, %s: no default button\n", screen.width(), screen.height(), title.c_str());
                continue;
            }
            // A dialog presses its default button itself (Qt's own); the windows that are
            // no dialog are the program's to make do so.
            if (qobject_cast<QDialog*>(window.data())) {
                std::printf("%d x %d, %s: a dialog, default button %s\n", screen.width(), screen.height(),
                            title.c_str(), button->text().toUtf8().constData());
                continue;
            }
            ++withDefault;
            QWidget* field = nullptr;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const bool usable = w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (usable &&
                    ((edit && !edit->isReadOnly()) || qobject_cast<QComboBox*>(w) ||
                     qobject_cast<QAbstractItemView*>(w)) &&
                    !field)
                    field = w;
            }
            const std::string caption = button->text().toStdString();
            int presses = 0;
            const QMetaObject::Connection counted =
                QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
            if (field) {
                FocusOn(field);
            } else {
                window->window()->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
            }
            std::printf("%d x %d, Enter in %s (focus in %s): ", screen.width(), screen.height(), title.c_str(),
                        field ? field->metaObject()->className() : "the window");
            PressKey(Qt::Key_Return);
            QApplication::processEvents();
            std::printf("%s pressed %d times\n", caption.c_str(), presses);
            EXPECT_EQ(presses, 1) << title << ": " << caption;
            QObject::disconnect(counted);
            // A window the press opened is looked at in turn.
            WindowManagerActivates(main);
            look();
        }
        // Every window goes before the next name.
        for (QWidget* w : windows())
            if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                frame->close();
            else
                w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        seen = {&main};
    }
    EXPECT_GT(withDefault, 0);
    main.close();
}

namespace {

// What a window manager draws around a window: a title bar and thin borders.
const QMargins TitleFrame(4, 24, 4, 4);

// A window manager's frame assumed for one test.
struct TAssumedFrame
{
    explicit TAssumedFrame(QMargins frame) { SetAssumedWindowFrame(frame); }
    ~TAssumedFrame() { SetAssumedWindowFrame(std::nullopt); }
};

// The window in front: the active top-level window, or the active child of the main
// window's area when the main window is the active one.
QWidget* FrontWindow(TfrmMain& main)
{
    QWidget* active = QApplication::activeWindow();
    if (active != &main) return active;
    QMdiSubWindow* child = main.mdiArea->activeSubWindow();
    return child ? child->widget() : nullptr;
}

// Where the keyboard goes as a window comes forward.
enum class TCell
{
    First, // a grid filled anew: its first row, first data column
    Kept,  // a window coming back: the cell current when it was left
    Own,   // a window that chooses its current cell itself (the bet list: a pick)
    None,  // a form's field, or the button of a window of text only: no cell
};

// One step of the user's road: what the user does (keys, a function key, Enter, a
// double-click, a menu chosen by keys, a start menu button), the window that comes forward
// and the control that must have the keyboard then.
struct TKeyStep
{
    const char* How;
    std::function<void()> Do;
    const char* Window;
    const char* Control;
    TCell Cell;
};

// The first cell the keyboard can take in a grid: the first row shown (below the rows that
// label a sheet), the first column that scrolls and shows.
QModelIndex FirstDataCell(const QTableView& view)
{
    const QAbstractItemModel* model = view.model();
    if (auto* grid = qobject_cast<const TAdvStringGrid*>(&view)) return grid->FirstKeyboardCell();
    int row = 0, col = 0;
    while (row < model->rowCount() && view.isRowHidden(row))
        ++row;
    while (col < model->columnCount() && (view.isColumnHidden(col) || view.columnWidth(col) == 0))
        ++col;
    return model->index(row, col);
}

} // namespace

// The window the user brings forward, by a key, a function key, Enter, a double-click, a
// menu chosen by keys or a start menu button, or by closing the window above it, takes the
// keyboard in its main control under a window manager's frame: its grid, with a current
// cell (the first row's first data column where nothing was current, else the cell that
// was), that the first arrow key moves; or the first field of a form, which takes what is
// typed at once. No click and no focus set by the test: each key goes where the program
// put the keyboard.
TEST_F(KeyboardInner, TheWindowBroughtForwardTakesTheKeyboard)
{
    WriteCheckFiles(Store->FeedRecords("JV", "SE", '7'));
    const TAssumedFrame frame(TitleFrame);
    const QSize screen = QApplication::primaryScreen()->size();
    TfrmMain main;
    ShowMain(main, false);
    auto settle = [&] {
        FinishCloses();
        WindowManagerActivates(main);
    };
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        PressKey(key, modifiers);
        settle();
    };
    auto moveAndEnter = [&](int key, Qt::KeyboardModifiers modifiers) {
        PressKey(key, modifiers);
        press(Qt::Key_Return);
    };
    // A menu of the menu bar opened by its Alt key, the item chosen by the arrows and Enter
    // (or by its number in the window menu).
    auto menu = [&](Qt::Key alt, std::function<bool(QAction*)> item) {
        ChooseMenuItem(alt, item);
        settle();
    };
    auto mainMenu = [&](const char* caption) {
        menu(Qt::Key_Z, [caption](QAction* item) {
            return item->text().remove(QLatin1Char('&')).startsWith(QString::fromUtf8(caption));
        });
    };
    auto windowMenu = [&](const char* window) {
        menu(Qt::Key_W, [&](QAction* item) {
            for (QMdiSubWindow* child : main.mdiArea->subWindowList())
                if (child->widget()->objectName() == QLatin1String(window) &&
                    item->text().endsWith(child->windowTitle()))
                    return true;
            return false;
        });
    };
    // F12 closing a search's result, and the search window closed.
    auto closeWithSearch = [&](const char* search) {
        press(Qt::Key_F12);
        if (QWidget* form = FindOpenForm(QLatin1String(search))) form->close();
        settle();
    };
    // A start menu command as the user reaches it by keys: the start menu brought forward
    // by the window menu where another window is in front, Tab to the button, Enter.
    auto startButton = [&](const char* button) {
        if (QWidget* front = FrontWindow(main); !front || front->objectName() != QLatin1String("frmMainManu"))
            windowMenu("frmMainManu");
        for (int i = 0; i < 20 && !(QApplication::focusWidget() &&
                                    QApplication::focusWidget()->objectName() == QLatin1String(button));
             ++i)
            PressKey(Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(button))
            << "Tab reaches no " << button << ": the keyboard in " << Described(QApplication::focusWidget());
        press(Qt::Key_Return);
    };
    // A double-click on the row the keyboard is on.
    auto doubleClick = [&] {
        auto* g = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
        ASSERT_NE(g, nullptr) << "the keyboard in no grid";
        DoubleClickRow(*g, std::max(g->Row(), g->FixedRows()));
        settle();
    };
    // Tab (as often as given) to the field, the text typed there and in it.
    auto typeInto = [&](int tabs, const char* field, const char* text) {
        for (int i = 0; i < tabs; ++i)
            PressKey(Qt::Key_Tab);
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(edit && edit->objectName() == QLatin1String(field))
            << "typed into " << Described(QApplication::focusWidget());
        QTest::keyClicks(edit, QLatin1String(text));
        EXPECT_EQ(edit->text(), QLatin1String(text));
    };
    auto statisticsForm = [] {
        return qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
    };

    const TKeyStep steps[] = {
        // 出馬表: the racing days, a race, and every function key of the entry table and the odds.
        {"出馬表 from the main menu", [&] { mainMenu("出馬表"); }, "frmSelectKaisaibi", "grdKaisaibi", TCell::First},
        // The last racing day, which was run: its races have results and odds.
        {"Ctrl+End and Enter in 開催日選択", [&] { moveAndEnter(Qt::Key_End, Qt::ControlModifier); }, "frmRaceIchiran",
         "grdList", TCell::First},
        {"Down and Enter in the race list", [&] { moveAndEnter(Qt::Key_Down, {}); }, "frmDenma", "grdKihon",
         TCell::First},
        {"F9 in the entry table", [&] { press(Qt::Key_F9); }, "frmSeiseki", "grdSeiseki", TCell::First},
        {"F12 closing 成績", [&] { press(Qt::Key_F12); }, "frmDenma", "grdKihon", TCell::Kept},
        {"F10 in the entry table", [&] { press(Qt::Key_F10); }, "frmOdds", "grdTanpuku", TCell::First},
        {"F9 in the odds", [&] { press(Qt::Key_F9); }, "frmSeiseki", "grdSeiseki", TCell::First},
        {"F12 closing 成績", [&] { press(Qt::Key_F12); }, "frmOdds", "grdTanpuku", TCell::Kept},
        {"F11 in the odds", [&] { press(Qt::Key_F11); }, "frmKaimeIchiran", "grdKaime", TCell::Own},
        {"F12 closing 買い目", [&] { press(Qt::Key_F12); }, "frmOdds", "grdTanpuku", TCell::Kept},
        {"F12 closing the odds", [&] { press(Qt::Key_F12); }, "frmDenma", "grdKihon", TCell::Kept},
        {"F11 in the entry table", [&] { press(Qt::Key_F11); }, "frmKaimeIchiran", "grdKaime", TCell::Own},
        {"F12 closing 買い目", [&] { press(Qt::Key_F12); }, "frmDenma", "grdKihon", TCell::Kept},
        {"a double-click on a runner", [&] { doubleClick(); }, "frmKyosobaInfo", "grdSeiseki", TCell::First},
        {"F12 closing the horse", [&] { press(Qt::Key_F12); }, "frmDenma", "grdKihon", TCell::Kept},
        {"the window menu's race list", [&] { windowMenu("frmRaceIchiran"); }, "frmRaceIchiran", "grdList",
         TCell::Kept},
        {"the window menu's entry table", [&] { windowMenu("frmDenma"); }, "frmDenma", "grdKihon", TCell::Kept},
        {"F12 closing the entry table", [&] { press(Qt::Key_F12); }, "frmRaceIchiran", "grdList", TCell::Kept},
        // 成績: the racing days, a double-click and Enter in the race list.
        {"F12 closing the race list, 成績 from the main menu",
         [&] {
             press(Qt::Key_F12);
             mainMenu("成績");
         },
         "frmSelectKaisaibi", "grdKaisaibi", TCell::First},
        {"Enter in 開催日選択", [&] { press(Qt::Key_Return); }, "frmRaceIchiran", "grdList", TCell::First},
        {"a double-click in the race list", [&] { doubleClick(); }, "frmSeiseki", "grdSeiseki", TCell::First},
        {"F12 closing 成績", [&] { press(Qt::Key_F12); }, "frmRaceIchiran", "grdList", TCell::Kept},
        {"Down and Enter in the race list", [&] { moveAndEnter(Qt::Key_Down, {}); }, "frmDenma", "grdKihon",
         TCell::First},
        {"F12 closing the entry table", [&] { press(Qt::Key_F12); }, "frmRaceIchiran", "grdList", TCell::Kept},
        // The searches: the first field, and what Enter opens.
        {"F12 closing the race list, 条件別集計 from the start menu",
         [&] {
             press(Qt::Key_F12);
             startButton("btnRaceResultSearch");
             if (TfrmRaceResultSearch* search = statisticsForm()) search->SetThisYearProvider([] { return 2024; });
         },
         "frmRaceResultSearch", "edtYear1", TCell::None},
        {"2024 and Enter in 条件別集計",
         [&] {
             typeInto(0, "edtYear1", "2024");
             press(Qt::Key_Return);
         },
         "frmRaceResultData", "grdRaceResultData", TCell::First},
        // The keyboard back on the command that opened the search the statistics came from.
        {"F12 closing the statistics", [&] { press(Qt::Key_F12); }, "frmMainManu", "btnRaceResultSearch",
         TCell::None},
        {"Tab and Enter on 成績", [&] { startButton("btnSeiseki"); }, "frmSelectKaisaibi", "grdKaisaibi",
         TCell::First},
        // A window of its own, closed as its close box closes it: the keyboard back on the
        // command that opened it.
        {"開催日選択 closed",
         [&] {
             if (QWidget* form = FindOpenForm(QStringLiteral("frmSelectKaisaibi"))) form->close();
             settle();
         },
         "frmMainManu", "btnSeiseki", TCell::None},
        {"レース検索 from the main menu", [&] { mainMenu("レース検索"); }, "frmRaceSearch", "edtKaiji", TCell::None},
        {"2024 and Enter in レース検索",
         [&] {
             typeInto(4, "edtYear1", "2024");
             press(Qt::Key_Return);
         },
         "frmRaceIchiran", "grdList", TCell::First},
        {"馬データ検索 from the start menu",
         [&] {
             closeWithSearch("frmRaceSearch");
             startButton("btnSankuSearch");
         },
         "frmSankuSearch", "cmbYear", TCell::None},
        // The years of birth in turn until one has offspring (the others say they have none).
        {"Enter in 馬データ検索",
         [&] {
             const std::size_t boxes = Boxes.size();
             for (int i = 0; i < 40 && !FindOpenForm(QStringLiteral("frmSankuData")); ++i) {
                 if (i > 0) PressKey(Qt::Key_Down);
                 press(Qt::Key_Return);
             }
             Boxes.resize(boxes);
         },
         "frmSankuData", "grdSankuData", TCell::First},
        // The lists of people and their profiles.
        {"F12 closing the offspring, 騎手一覧 from the main menu",
         [&] {
             closeWithSearch("frmSankuSearch");
             mainMenu("騎手一覧");
         },
         "frmKisyuIchiran", "grdKihonKS", TCell::First},
        {"a double-click in 騎手一覧", [&] { doubleClick(); }, "frmKisyuInfo", "grdJRAChakuKaisuHonnenJyo",
         TCell::First},
        {"F12 closing the jockey", [&] { press(Qt::Key_F12); }, "frmKisyuIchiran", "grdKihonKS", TCell::Kept},
        {"調教師一覧 from the main menu", [&] { mainMenu("調教師一覧"); }, "frmChokyosiIchiran", "grdKihonCH",
         TCell::First},
        {"a double-click in 調教師一覧", [&] { doubleClick(); }, "frmChokyosiInfo", "grdJRAChakuKaisuHonnenJyo",
         TCell::First},
        {"馬主一覧 from the start menu", [&] { startButton("btnBanusi"); }, "frmBanusiIchiran",
         "grdKihonBN", TCell::First},
        {"a double-click in 馬主一覧", [&] { doubleClick(); }, "frmBanusiInfo", "grdJRAChakuKaisu", TCell::First},
        {"生産者一覧 from the start menu", [&] { startButton("btnSeisansya"); }, "frmSeisansyaIchiran",
         "grdKihonBR", TCell::First},
        {"a double-click in 生産者一覧", [&] { doubleClick(); }, "frmSeisansyaInfo", "grdJRAChakuKaisu", TCell::First},
        {"チェック馬 from the start menu", [&] { startButton("btnCheckUma"); }, "frmShowCheck", "grdCheckUma",
         TCell::First},
        {"投票履歴 from the main menu", [&] { mainMenu("投票履歴"); }, "frmShushiKanri", "grdRace", TCell::First},
        // A search whose result is empty until it runs: its first condition.
        {"競走馬/馬名検索 from the main menu", [&] { mainMenu("競走馬/馬名検索"); }, "frmKyosobaIchiran", "edtAgeFrom",
         TCell::None},
        {"the window menu's 騎手一覧", [&] { windowMenu("frmKisyuIchiran"); }, "frmKisyuIchiran", "grdKihonKS",
         TCell::Kept},
    };

    for (const TKeyStep& step : steps) {
        SCOPED_TRACE(step.How);
        // The cell of a window coming back as it was left, behind the others.
        QModelIndex left;
        if (step.Cell == TCell::Kept) {
            QWidget* form = FindOpenForm(QLatin1String(step.Window));
            auto* grid = form ? form->findChild<QAbstractItemView*>(QLatin1String(step.Control)) : nullptr;
            ASSERT_NE(grid, nullptr) << step.Window << " is not open";
            left = grid->currentIndex();
        }
        const std::size_t boxes = Boxes.size();
        step.Do();
        if (HasFatalFailure()) return;
        EXPECT_EQ(Boxes.size(), boxes) << "a box: " << Boxes.back().toStdString();
        QWidget* front = FrontWindow(main);
        QWidget* focus = QApplication::focusWidget();
        auto* grid = qobject_cast<QTableView*>(focus);
        const QModelIndex current = grid ? grid->currentIndex() : QModelIndex();
        std::string cell = grid ? "no current cell" : "";
        if (current.isValid()) cell = "cell " + std::to_string(current.row()) + "," + std::to_string(current.column());
        // The first arrow key moves the current cell: down a row, across where one row is all.
        std::string moved;
        if (grid && current.isValid()) {
            const bool down = grid->model()->rowCount() > 1;
            PressKey(down ? Qt::Key_Down : Qt::Key_Right);
            moved = grid->currentIndex() != current ? (down ? ", Down moves it" : ", Right moves it")
                                                    : (down ? ", Down DOES NOTHING" : ", Right DOES NOTHING");
            EXPECT_NE(grid->currentIndex(), current) << "the first arrow key moves no cell";
        }
        std::printf("%d x %d, %s: %s in front, keyboard in %s%s%s\n", screen.width(), screen.height(), step.How,
                    front ? front->objectName().toUtf8().constData() : "nothing", Described(focus).c_str(),
                    cell.empty() ? "" : (" (" + cell + ")").c_str(), moved.c_str());
        ASSERT_NE(front, nullptr) << "no window in front";
        ASSERT_EQ(front->objectName().toStdString(), step.Window);
        if (!step.Control) continue;
        EXPECT_TRUE(focus && front->isAncestorOf(focus)) << "the keyboard in " << Described(focus);
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "", step.Control);
        auto* control = front->findChild<QWidget*>(QLatin1String(step.Control));
        ASSERT_NE(control, nullptr);
        if (focus != control) {
            // Where the keyboard was not put, the road goes on as the user goes on: a click
            // into the grid or field.
            if (auto* view = qobject_cast<QTableView*>(control); view && view->model()->rowCount() > 0) {
                const QModelIndex at = view->currentIndex().isValid() ? view->currentIndex() : FirstDataCell(*view);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
            } else if (!qobject_cast<QAbstractButton*>(control)) {
                QTest::mouseClick(control, Qt::LeftButton);
            }
            settle();
            continue;
        }
        if (step.Cell == TCell::None) continue;
        ASSERT_NE(grid, nullptr) << "no grid has the keyboard";
        EXPECT_TRUE(current.isValid()) << "no current cell";
        if (auto* adv = qobject_cast<TAdvStringGrid*>(grid))
            EXPECT_GE(current.column(), adv->FixedCols()) << "the current cell in a fixed column";
        if (step.Cell == TCell::First) EXPECT_EQ(current, FirstDataCell(*grid)) << cell;
        if (step.Cell == TCell::Kept)
            EXPECT_TRUE(left.isValid() && current == left)
                << cell << ", left at " << left.row() << "," << left.column();
    }
    main.close();
}

// The checks above on a laptop's screen and a desktop's.
TEST(KeyboardOnTheScreens, CurrentCellAndEnterOnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("KeyboardInner.*"));
}
