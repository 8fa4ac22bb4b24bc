#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "frame/FormMain.h"
#include "platform/AdvStringGrid.h"
#include "races/FormSeiseki.h"
#include "support/CellPicture.h"
#include "search/FormRaceResultSearch.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"
#include "KeyRoad.h"
#include "ScreenRuns.h"


namespace {

constexpr const char* ScreenVariable = "HOOF_TYPING_SCREEN";
constexpr const char* StoreVariable = "HOOF_TYPING_STORE";

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The text a field shows: a text field's, or an editable choice box's.
QString FieldText(const QWidget* field)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->text();
    if (auto* choice = qobject_cast<const QComboBox*>(field)) return choice->currentText();
    return {};
}

// The field that has the keyboard: the box whose own text field has it.
QWidget* FocusedField()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && qobject_cast<QComboBox*>(focus->parentWidget())) return focus->parentWidget();
    return focus;
}

// The main window over the sample store, driven by keys; every box answered and kept.
struct TypingInner : testing::Test, TKeyRoad, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by TypingOnTheScreens";
        Start(StoreVariable);
    }
    void TearDown() override { Stop(); }

    // The field that has the keyboard in the window in front, which must be the one named;
    // with what it holds.
    QWidget* ExpectKeyboardIn(const char* window, const char* field)
    {
        QWidget* front = Front();
        QWidget* focus = FocusedField();
        EXPECT_TRUE(front && front->objectName() == QLatin1String(window))
            << Described(front) << " in front, not " << window;
        EXPECT_TRUE(focus && focus->objectName() == QLatin1String(field))
            << "the keyboard in " << Described(focus) << ", not " << field;
        return focus && focus->objectName() == QLatin1String(field) ? focus : nullptr;
    }
    TfrmRaceResultSearch* StatisticsForm() const
    {
        return qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
    }
    QWidget* ResultWindow() const { return FindOpenForm(QStringLiteral("frmRaceResultData")); }

    // Another program takes the focus: no window of this one is active.
    static void LeaveProgram()
    {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
        QApplication::processEvents();
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    }
    // The window manager (Alt+Tab, the task bar) gives the program's window back the focus.
    static void ComeBackTo(QWidget* window)
    {
        ASSERT_NE(window, nullptr);
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            window->window()->windowHandle(), Qt::ActiveWindowFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
        ASSERT_TRUE(window->window()->isActiveWindow());
    }
};

} // namespace

// A window filled after it shows takes the keyboard in its grid once its rows are in, with a
// current cell marked as an arrow key marks it, which the first arrow key moves. A statistics
// result (its grid hidden while a progress dialog is over it and the window manager gives the
// main window back its activation): the program's first run as a second, and the results
// drawn from one (選択行抽出, a total's row double-clicked). A page filled as its tab is
// clicked: a total of the statistics, the entry table's and 成績's second pages. First in
// this file: the program's first run of its statistics.
TEST_F(TypingInner, AWindowFilledAfterItShowsTakesTheKeyboardInItsGrid)
{
    const QSize screen = QApplication::primaryScreen()->size();
    auto statistics = [&] {
        StartButton("btnRaceResultSearch");
        ASSERT_NE(StatisticsForm(), nullptr);
        StatisticsForm()->SetThisYearProvider([] { return 2026; });
        Type("2024");
        Press(Qt::Key_Return);
    };
    // A button of the window in front, clicked.
    auto click = [&](const char* button) {
        QWidget* front = Front();
        ASSERT_NE(front, nullptr);
        auto* b = front->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        Settle();
    };
    // The pages of the window in front.
    auto pages = [&]() -> QTabWidget* {
        if (!Front()) return nullptr;
        for (QTabWidget* tabs : Front()->findChildren<QTabWidget*>())
            if (tabs->objectName().startsWith(QLatin1String("pag"))) return tabs;
        return nullptr;
    };
    // A tab of the window in front, clicked.
    auto clickTab = [&](const char* caption) {
        QTabWidget* tabs = pages();
        ASSERT_NE(tabs, nullptr);
        int tab = 0;
        while (tab < tabs->count() && tabs->tabText(tab) != QString::fromUtf8(caption))
            ++tab;
        ASSERT_LT(tab, tabs->count()) << "no tab " << caption;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
        Settle();
    };
    auto results = [&] {
        int open = 0;
        for (QMdiSubWindow* child : Main->mdiArea->subWindowList())
            open += child->widget()->objectName() == QLatin1String("frmRaceResultData");
        return open;
    };
    struct TStep
    {
        const char* How;
        std::function<void()> Do;
        const char* Window;
    };
    const TStep steps[] = {
        {"the first 条件別集計, 2024 and Enter", statistics, "frmRaceResultData"},
        {"選択行抽出 clicked",
         [&] {
             click("btnExtractSelectRow");
             EXPECT_EQ(results(), 2);
         },
         "frmRaceResultData"},
        {"F12, the first row of 競馬場別 double-clicked",
         [&] {
             Press(Qt::Key_F12);
             clickTab("競馬場別");
             auto* total = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
             ASSERT_TRUE(total && total->RowCount() > 1) << "the keyboard in " << Described(total);
             DoubleClickRow(*total, 1);
             Settle();
             EXPECT_EQ(results(), 2);
         },
         "frmRaceResultData"},
        {"its 年別 clicked", [&] { clickTab("年別"); }, "frmRaceResultData"},
        {"the results closed by F12, a second 条件別集計",
         [&] {
             for (int i = 0; i < 3 && ResultWindow(); ++i)
                 Press(Qt::Key_F12);
             ASSERT_EQ(ResultWindow(), nullptr);
             statistics();
             EXPECT_EQ(results(), 1);
         },
         "frmRaceResultData"},
        {"出馬表's second page clicked",
         [&] {
             OpenEntryTable();
             ASSERT_NE(pages(), nullptr);
             clickTab(pages()->tabText(1).toUtf8().constData());
         },
         "frmDenma"},
        {"F9, 成績's second page clicked",
         [&] {
             Press(Qt::Key_F9);
             ASSERT_NE(pages(), nullptr);
             clickTab(pages()->tabText(1).toUtf8().constData());
         },
         "frmSeiseki"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.How);
        step.Do();
        if (HasFatalFailure()) return;
        QWidget* front = Front();
        QWidget* focus = QApplication::focusWidget();
        auto* grid = qobject_cast<QTableView*>(focus);
        const QModelIndex current = grid ? grid->currentIndex() : QModelIndex();
        // The first arrow key moves the current cell: down a row, across where one row is all.
        const bool down = grid && grid->model()->rowCount() > 1;
        // Marked as an arrow key marks it, before any key: its row selected.
        const bool marked = current.isValid() && grid->selectionModel()->isSelected(current);
        bool moved = false;
        if (current.isValid()) {
            Press(down ? Qt::Key_Down : Qt::Key_Right);
            moved = grid->currentIndex() != current;
        }
        std::printf("%d x %d, %s: %s in front, keyboard in %s, %s%s%s\n", screen.width(), screen.height(), step.How,
                    Described(front).c_str(), Described(focus).c_str(),
                    current.isValid()
                        ? ("cell " + std::to_string(current.row()) + "," + std::to_string(current.column())).c_str()
                        : "no current cell",
                    !current.isValid() ? "" : marked ? ", marked" : ", NOT MARKED",
                    !current.isValid() ? ""
                    : moved            ? (down ? ", Down moves it" : ", Right moves it")
                                       : ", the arrow DOES NOTHING");
        ASSERT_TRUE(front && front->objectName() == QLatin1String(step.Window)) << Described(front);
        // The grid of the page on view.
        QTabWidget* tabs = pages();
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(grid && tabs->currentWidget()->isAncestorOf(grid))
            << "the keyboard in " << Described(focus) << ", not in a grid of "
            << Utf8(tabs->tabText(tabs->currentIndex()));
        EXPECT_TRUE(current.isValid()) << "no current cell";
        EXPECT_TRUE(marked) << "the current cell is not marked until an arrow key";
        EXPECT_TRUE(moved) << "the first arrow key moves no cell";
    }
}

// 条件別集計 opened again restores the year of the last run into its first field, which
// takes the keyboard: a year typed at once replaces it (the field holds four characters,
// so one added would be dropped), and Enter runs that year, not the one restored.
TEST_F(TypingInner, TheStatisticsOpenedAgainTakeTheYearTypedInPlaceOfTheOneRestored)
{
    const QSize screen = QApplication::primaryScreen()->size();
    StartButton("btnRaceResultSearch");
    ASSERT_NE(StatisticsForm(), nullptr);
    StatisticsForm()->SetThisYearProvider([] { return 2026; });
    ASSERT_NE(ExpectKeyboardIn("frmRaceResultSearch", "edtYear1"), nullptr);
    Type("2024");
    Press(Qt::Key_Return);
    QWidget* result = ResultWindow();
    ASSERT_NE(result, nullptr) << "2024 found nothing";
    ASSERT_TRUE(result->windowTitle().contains(QStringLiteral("2024年"))) << Utf8(result->windowTitle());
    Press(Qt::Key_F12);
    ASSERT_EQ(ResultWindow(), nullptr);

    StartButton("btnRaceResultSearch");
    ASSERT_NE(StatisticsForm(), nullptr);
    StatisticsForm()->SetThisYearProvider([] { return 2026; });
    QWidget* year = ExpectKeyboardIn("frmRaceResultSearch", "edtYear1");
    ASSERT_NE(year, nullptr);
    const QString restored = FieldText(year);
    EXPECT_EQ(restored, QStringLiteral("2024")) << "the year of the last run comes back";
    Type("2025");
    const QString typed = FieldText(year);
    const std::size_t boxes = Boxes.size();
    Press(Qt::Key_Return);
    // The sample store holds 2024 only: 2025's statistics are a notice that nothing was found.
    result = ResultWindow();
    const std::string outcome = result ? Utf8(result->windowTitle())
                                       : Boxes.size() > boxes ? "box: " + Utf8(Boxes.back()) : "nothing";
    std::printf("%d x %d, 条件別集計 opened again: holds %s, \"2025\" typed reads %s, Enter shows %s\n",
                screen.width(), screen.height(), qPrintable(restored), qPrintable(typed), outcome.c_str());
    EXPECT_EQ(typed, QStringLiteral("2025"));
    EXPECT_EQ(result, nullptr) << "Enter shows " << outcome;
    ASSERT_GT(Boxes.size(), boxes);
    EXPECT_EQ(Boxes.back(), QStringLiteral("該当データがありません"));
}

// Every field that opens with a value takes what is typed at once in place of it: the
// first field of a window, a field reached by Tab and by Backtab, the field the keyboard
// was left in when its window comes back by the window menu or by the window above it
// closing, and a modal dialog's editable choice box. A click still puts the cursor where
// it lands.
TEST_F(TypingInner, AFieldTheKeyboardLandsInTakesWhatIsTypedInPlaceOfItsText)
{
    const QSize screen = QApplication::primaryScreen()->size();
    auto check = [&](const char* how, const char* window, const char* field, const char* typed,
                     const char* expected) {
        SCOPED_TRACE(how);
        QWidget* edit = ExpectKeyboardIn(window, field);
        if (!edit) return;
        const QString before = FieldText(edit);
        Type(typed);
        std::printf("%d x %d, %s: %s %s held \"%s\", \"%s\" typed reads \"%s\"\n", screen.width(),
                    screen.height(), how, window, field, qPrintable(before), typed, qPrintable(FieldText(edit)));
        EXPECT_FALSE(before.isEmpty()) << "the field opens with a value";
        EXPECT_EQ(FieldText(edit), QLatin1String(expected));
    };

    // 競走馬一覧: its first field ("2"), the next by Tab ("11"), back by Backtab.
    MainMenu("競走馬/馬名検索");
    check("競走馬一覧 opened", "frmKyosobaIchiran", "edtAgeFrom", "3", "3");
    // Tab and Backtab go from field to field: the up-down buttons beside them take no Tab.
    Press(Qt::Key_Tab);
    check("Tab", "frmKyosobaIchiran", "edtAgeTo", "9", "9");
    Press(Qt::Key_Backtab);
    check("Backtab", "frmKyosobaIchiran", "edtAgeFrom", "4", "4");

    // Another window over it, then the window menu brings it back; then the window above
    // closing.
    MainMenu("騎手一覧");
    ASSERT_EQ(Front()->objectName(), QStringLiteral("frmKisyuIchiran"));
    WindowMenu("frmKyosobaIchiran");
    check("競走馬一覧 by the window menu", "frmKyosobaIchiran", "edtAgeFrom", "5", "5");
    WindowMenu("frmKisyuIchiran");
    Press(Qt::Key_F12);
    check("競走馬一覧 uncovered by a close", "frmKyosobaIchiran", "edtAgeFrom", "6", "6");

    // A click puts the cursor where it lands: before the text, nothing selected.
    {
        Press(Qt::Key_Tab);
        auto* edit = qobject_cast<QLineEdit*>(Front()->findChild<QWidget*>(QStringLiteral("edtAgeFrom")));
        ASSERT_NE(edit, nullptr);
        const QPoint left(edit->contentsRect().left() + 1, edit->height() / 2);
        QTest::mouseClick(edit, Qt::LeftButton, {}, left);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        const int at = edit->cursorPosition();
        Type("1");
        std::printf("%d x %d, a click at the left of 競走馬一覧 edtAgeFrom: cursor at %d, \"1\" typed reads \"%s\"\n",
                    screen.width(), screen.height(), at, qPrintable(edit->text()));
        EXPECT_EQ(edit->text(), QStringLiteral("16"));
    }

    // データ削除: a modal dialog; the keyboard in its year (an editable choice box).
    QString held, reads;
    std::string where;
    AnswerNextModal([&](QWidget* modal) {
        QApplication::processEvents();
        QWidget* field = FocusedField();
        where = Described(modal) + ", keyboard in " + Described(field);
        held = FieldText(field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2020"));
        reads = FieldText(field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    MainMenu("中央・地方データ削除");
    std::printf("%d x %d, データ削除 (%s): held \"%s\", \"2020\" typed reads \"%s\"\n", screen.width(), screen.height(),
                where.c_str(), qPrintable(held), qPrintable(reads));
    EXPECT_EQ(where, "TfrmDataDelete frmDataDelete, keyboard in QComboBox ComboBox1");
    EXPECT_EQ(held, QStringLiteral("2016"));
    EXPECT_EQ(reads, QStringLiteral("2020"));
}

// A user who leaves the program for another one and comes back (Alt+Tab, the task bar)
// goes on typing where they were: the field keeps its cursor and its selection, in a child
// window, in a top-level search window and in a modal dialog (an editable choice box). After
// a return, the keyboard landing in a field from elsewhere in the program (Tab, Backtab, the
// window menu) selects its text.
TEST_F(TypingInner, AFieldKeepsWhatWasTypedWhenTheProgramComesBack)
{
    const QSize screen = QApplication::primaryScreen()->size();
    auto report = [&](const char* how, const QString& reads) {
        std::printf("%d x %d, %s: reads \"%s\"\n", screen.width(), screen.height(), how, qPrintable(reads));
    };
    auto awayAndBack = [&](int times = 1) {
        QWidget* window = QApplication::activeWindow();
        for (int i = 0; i < times; ++i) {
            LeaveProgram();
            ComeBackTo(window);
        }
    };

    // 競走馬一覧's first age (two characters at most): emptied, "5", away and back, "7".
    MainMenu("競走馬/馬名検索");
    auto* age = qobject_cast<QLineEdit*>(ExpectKeyboardIn("frmKyosobaIchiran", "edtAgeFrom"));
    ASSERT_NE(age, nullptr);
    Press(Qt::Key_End);
    Press(Qt::Key_Backspace);
    Type("5");
    ASSERT_EQ(age->text(), QStringLiteral("5"));
    awayAndBack();
    ASSERT_EQ(QApplication::focusWidget(), age);
    Type("7");
    report("競走馬一覧: End, Backspace, \"5\", away and back, \"7\"", age->text());
    EXPECT_EQ(age->text(), QStringLiteral("57"));

    // A part selected stays the part selected, away and back twice.
    Press(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(age->selectedText(), QStringLiteral("7"));
    awayAndBack(2);
    EXPECT_EQ(age->selectedText(), QStringLiteral("7"));
    Type("8");
    report("競走馬一覧: Shift+Left, away and back twice, \"8\"", age->text());
    EXPECT_EQ(age->text(), QStringLiteral("58"));

    // Back in the program, the keyboard landing in a field by Tab, by Backtab and by the
    // window menu selects its text again.
    Press(Qt::Key_Tab);
    auto* next = qobject_cast<QLineEdit*>(ExpectKeyboardIn("frmKyosobaIchiran", "edtAgeTo"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->selectedText(), next->text()) << "Tab after a return";
    Press(Qt::Key_Backtab);
    EXPECT_EQ(age->selectedText(), age->text()) << "Backtab after a return";
    MainMenu("騎手一覧");
    awayAndBack();
    WindowMenu("frmKyosobaIchiran");
    ASSERT_EQ(ExpectKeyboardIn("frmKyosobaIchiran", "edtAgeFrom"), age);
    EXPECT_EQ(age->selectedText(), age->text()) << "the window menu after a return";

    // 条件別集計, a window of its own: part of a race's name, away and back, the rest.
    StartButton("btnRaceResultSearch");
    ASSERT_NE(StatisticsForm(), nullptr);
    for (int i = 0; i < 30 && FocusedField() && FocusedField()->objectName() != QLatin1String("edtRaceName"); ++i)
        Press(Qt::Key_Tab);
    auto* name = qobject_cast<QLineEdit*>(ExpectKeyboardIn("frmRaceResultSearch", "edtRaceName"));
    ASSERT_NE(name, nullptr);
    Type("Arima");
    awayAndBack();
    Type(" Kinen");
    report("条件別集計 競走名: \"Arima\", away and back, \" Kinen\"", name->text());
    EXPECT_EQ(name->text(), QStringLiteral("Arima Kinen"));
    StatisticsForm()->close();
    Settle();

    // データ削除, a modal dialog: its year (an editable choice box) shortened, away and back.
    QString held, reads;
    AnswerNextModal([&](QWidget* modal) {
        QApplication::processEvents();
        QWidget* field = FocusedField();
        held = FieldText(field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        LeaveProgram();
        ComeBackTo(modal);
        if (QApplication::focusWidget()) QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
        reads = FieldText(field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    MainMenu("中央・地方データ削除");
    report(("データ削除: \"" + Utf8(held) + "\", End, Backspace, away and back, \"9\"").c_str(), reads);
    ASSERT_EQ(held.size(), 4);
    EXPECT_EQ(reads, held.left(3) + QLatin1String("9"));
}

// 成績's standard time by keys: passing through its field, or typing its time again, asks
// nothing and writes nothing; a new time is asked about on closing, Yes storing it as the
// user's and No storing nothing. On a store with the race's time and on one without it.
TEST_F(TypingInner, OnlyAStandardTimeTheUserChangedIsAskedAboutAndStored)
{
    OpenEntryTable();
    if (HasFatalFailure()) return;
    // The race's key, from 成績 opened and closed once.
    Press(Qt::Key_F9);
    auto* first = qobject_cast<TfrmSeiseki*>(Front());
    ASSERT_NE(first, nullptr) << "F9 opens no 成績";
    const std::string key = first->Data().Header.RaceKey();
    ASSERT_EQ(key.size(), 12u);
    Press(Qt::Key_F12);
    ASSERT_EQ(Front()->objectName(), QStringLiteral("frmDenma"));
    const std::string path = GetKijunTimeDatPath(key.substr(0, 4));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A race before this one keeps its downloaded time throughout.
    const std::string before = "0" + key.substr(0, 10) + "00" + "1200\r\n";
    const std::string downloaded = "0" + key + "1334\r\n";
    const std::string users = "1" + key + "1335\r\n";

    struct TCase
    {
        const char* How;
        bool Stored;       // the store holds the race's downloaded time
        const char* Typed; // typed in the field, nothing when null
        QMessageBox::StandardButton Answer;
        bool Asked;
        bool Written; // the file ends with the user's time in the race's place
    };
    const TCase cases[] = {
        {"passed, no time stored", false, nullptr, QMessageBox::Yes, false, false},
        {"a time typed, No, none stored", false, "1335", QMessageBox::No, true, false},
        {"a time typed, Yes, none stored", false, "1335", QMessageBox::Yes, true, true},
        {"passed, a time stored", true, nullptr, QMessageBox::Yes, false, false},
        {"the stored time typed again", true, "1334", QMessageBox::Yes, false, false},
        {"a new time typed, No", true, "1335", QMessageBox::No, true, false},
        {"a new time typed, Yes", true, "1335", QMessageBox::Yes, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.How);
        const std::string start = before + (c.Stored ? downloaded : "");
        {
            // Written in place: the read layer keeps the year file open.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << start;
        }
        std::vector<QString> asked;
        TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
            asked.push_back(text);
            return c.Answer;
        });
        Press(Qt::Key_F9);
        ASSERT_NE(qobject_cast<TfrmSeiseki*>(Front()), nullptr);
        for (int i = 0; i < 40 && FocusedField() && FocusedField()->objectName() != QLatin1String("edtKijunTime"); ++i)
            Press(Qt::Key_Tab);
        ASSERT_TRUE(ExpectKeyboardIn("frmSeiseki", "edtKijunTime"));
        if (c.Typed) Type(c.Typed);
        // On through the window and back over the field.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab})
            Press(key);
        Press(Qt::Key_F12);
        EXPECT_EQ(asked.size(), c.Asked ? 1u : 0u) << (asked.empty() ? "" : Utf8(asked.front()));
        if (!asked.empty()) EXPECT_EQ(asked.front(), QStringLiteral("変更された基準タイムを保存しますか？"));
        EXPECT_EQ(TStoreFixture::ReadFile(path), c.Written ? before + users : start);
        ASSERT_EQ(Front()->objectName(), QStringLiteral("frmDenma"));
    }
}

// オッズ opens with the keyboard on runner 1, never on its row of column names, and the
// keys that go up stop there.
TEST_F(TypingInner, TheOddsFirstCurrentCellIsRunnerOne)
{
    const QSize screen = QApplication::primaryScreen()->size();
    OpenEntryTable();
    Press(Qt::Key_F10);
    auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
    ASSERT_TRUE(grid && grid->objectName() == QLatin1String("grdTanpuku"))
        << "the keyboard in " << Described(QApplication::focusWidget());
    auto runner = [&] { return grid->Cells(1, grid->Row()); };
    std::printf("%d x %d, オッズ opened: current cell %d,%d, its row's 番 \"%s\"\n", screen.width(), screen.height(),
                grid->Col(), grid->Row(), qPrintable(runner()));
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("枠")) << "the first row names the columns";
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(runner(), QStringLiteral("1"));
    const std::pair<int, Qt::KeyboardModifiers> ups[] = {
        {Qt::Key_Up, Qt::NoModifier}, {Qt::Key_PageUp, Qt::NoModifier}, {Qt::Key_Home, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : ups) {
        Press(Qt::Key_Down);
        Press(key, modifiers);
        EXPECT_EQ(grid->Row(), 1) << "a key up lands on row " << grid->Row();
    }
    // Each sheet turned to by Ctrl+PageDown takes the keyboard in its first odds: right of
    // the captions of its rows and of each pair's numbers, in the matrix of horses.
    struct TSheet
    {
        const char* Grid;
        bool Pairs; // a triple per pair (first, second, odds), else a matrix captioned in column 0
    };
    const TSheet sheets[] = {{"grdUmaren", true},     {"grdWide", true},        {"grdUmatan", false},
                             {"grdSanrenpuku", false}, {"grdSanrentan", false}};
    for (const TSheet& sheet : sheets) {
        SCOPED_TRACE(sheet.Grid);
        Press(Qt::Key_PageDown, Qt::ControlModifier);
        auto* g = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
        ASSERT_TRUE(g && g->objectName() == QLatin1String(sheet.Grid))
            << "the keyboard in " << Described(QApplication::focusWidget());
        const int col = g->Col(), row = g->Row();
        std::printf("%d x %d, オッズ %s: current cell %d,%d \"%s\", its row's caption \"%s\"\n", screen.width(),
                    screen.height(), sheet.Grid, col, row, qPrintable(g->Cells(col, row)), qPrintable(g->Cells(0, row)));
        ASSERT_GE(col, 0);
        if (sheet.Pairs) {
            EXPECT_EQ(col % 3, 2) << "not the odds of a pair";
            EXPECT_TRUE(g->Cells(col, row).contains(QLatin1Char('.'))) << "no odds";
        } else {
            EXPECT_GE(col, 1) << "in the column of the rows' captions";
            EXPECT_FALSE(g->Cells(0, row).isEmpty()) << "a row no horse captions";
            EXPECT_FALSE(g->Cells(col, 0).isEmpty()) << "a column no horse captions";
        }
        EXPECT_GT(g->ColWidths(col), 0);
        EXPECT_GT(g->RowHeights(row), 0);
    }
}

// The cell the keyboard is in is drawn so that it shows whatever its column's colour (the
// coloured 着 of 成績, 枠 of オッズ, the entry table's columns): its edge differs from how
// the same cell looks when the keyboard has moved on to the next row.
TEST_F(TypingInner, TheKeyboardsCellIsMarkedWhateverItsColour)
{
    const QSize screen = QApplication::primaryScreen()->size();
    OpenEntryTable();
    struct TWindow
    {
        const char* Name;
        std::vector<int> Next; // the keys to the next window from this one
    };
    const TWindow windows[] = {
        {"出馬表", {Qt::Key_F9}}, {"成績", {Qt::Key_F12, Qt::Key_F10}}, {"オッズ", {}}};
    for (const TWindow& window : windows) {
        SCOPED_TRACE(window.Name);
        auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
        ASSERT_NE(grid, nullptr) << "the keyboard in " << Described(QApplication::focusWidget());
        ASSERT_TRUE(grid->currentIndex().isValid());
        const QModelIndex cell = grid->currentIndex();
        const QRect rect = grid->visualRect(cell);
        const QImage current = grid->viewport()->grab().toImage();
        Press(Qt::Key_Down);
        ASSERT_NE(grid->currentIndex(), cell) << "Down moves the cell";
        const QImage left = grid->viewport()->grab().toImage();
        const double changed = EdgeChanged(current, left, rect);
        const QColor own = grid->CellStyle(cell.column(), cell.row() + grid->FixedRows()).background;
        std::printf("%d x %d, %s %s: current cell %d,%d (its own colour %s): %.0f%% of its edge drawn apart\n",
                    screen.width(), screen.height(), window.Name, grid->objectName().toUtf8().constData(),
                    cell.column(), cell.row() + grid->FixedRows(),
                    own.isValid() ? own.name().toUtf8().constData() : "none", 100 * changed);
        EXPECT_GE(changed, 0.75) << "the current cell is hardly marked";
        for (const int key : window.Next)
            Press(key);
    }
}

// The checks above on a laptop's screen and a desktop's.
TEST(TypingOnTheScreens, FieldsTakeWhatIsTypedAndTheCurrentCellShowsOnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("TypingInner.*"));
}
