// Every window a user opens, reached and gone through by keys alone: Tab and Backtab
// visit each of its controls and never leave it, Ctrl+PageDown turns its pages from
// wherever in them the keyboard is, and after a page turn the keyboard is on that page.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/AdvStringGrid.h"
#include "services/FormFeedSettings.h"
#include "services/SimulatedFeed.h"
#include "search/FormRaceResultSearch.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_KEYS_SCREEN";
constexpr const char* StoreVariable = "HOOF_KEYS_STORE";

std::string Named(const QWidget* w)
{
    if (!w) return "nothing";
    std::string name = w->objectName().toStdString();
    if (name.empty()) name = w->metaObject()->className();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        name += " \"" + b->text().simplified().remove(QLatin1Char('&')).toStdString() + "\"";
    return name;
}

// The control a widget with the keyboard belongs to: a choice box or spin box for its
// own text field.
QWidget* ControlOf(QWidget* w)
{
    if (w && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
        return w->parentWidget();
    return w;
}

// A widget that is part of another control (a box's text field, a grid's fixed columns,
// a header, a scroll bar, a tab bar's arrows).
bool PartOfAControl(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w; p != window; p = p->parentWidget()) {
        const QWidget* up = p->parentWidget();
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
            qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QTabBar*>(up) ||
            qobject_cast<const QScrollBar*>(up))
            return true;
    }
    return false;
}

// One of a group of options, of which Tab visits the one chosen and the arrows the others.
bool Option(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) return false;
    if (qobject_cast<QRadioButton*>(w)) return true;
    return button->isCheckable() && (button->autoExclusive() || (button->group() && button->group()->exclusive()));
}

// The controls of a window (or of a page, which may be a control itself) the keys must
// reach: every visible, enabled button, field, grid and tab bar of more than one tab; of a
// group of options the one chosen. A grid or tool button made to take no keyboard is read
// as text (a profile's counts) or steps the field beside it, which takes the keys.
std::vector<QWidget*> KeyControls(QWidget* within)
{
    std::vector<QWidget*> controls;
    QList<QWidget*> widgets = within->findChildren<QWidget*>();
    widgets.prepend(within);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(within) || !w->isEnabled() || PartOfAControl(w, within)) continue;
        const bool keyless = w->focusPolicy() == Qt::NoFocus;
        bool control = false;
        if (Option(w))
            control = static_cast<QAbstractButton*>(w)->isChecked();
        else if (qobject_cast<QToolButton*>(w))
            control = !keyless;
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            control = true;
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            control = !edit->isReadOnly();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            control = !plain->isReadOnly();
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            control = !rich->isReadOnly();
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            control = bar->count() > 1;
        else if (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w))
            control = !keyless;
        if (control) controls.push_back(w);
    }
    return controls;
}

bool Within(const QWidget* window, const QWidget* w)
{
    return w && (w == window || window->isAncestorOf(w));
}

// Where one key, pressed again and again, took the keyboard.
struct TWalk
{
    std::vector<QWidget*> Visited;
    std::string Fault; // where the keyboard went out of the window, or that it went nowhere
};

// Tab or Backtab as a user presses it where the keyboard is: with Ctrl in a text that takes
// Tab as a character (a comment), which Ctrl+Tab leaves.
void TabKey(QWidget* focus, Qt::Key key)
{
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    auto* rich = qobject_cast<QTextEdit*>(focus);
    const bool takesTab = plain ? !plain->tabChangesFocus() && !plain->isReadOnly()
                                : rich && !rich->tabChangesFocus() && !rich->isReadOnly();
    QTest::keyClick(focus, key, takesTab ? Qt::ControlModifier : Qt::NoModifier);
}

TWalk Walk(QWidget* window, Qt::Key key, int presses)
{
    TWalk walk;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            walk.Fault = "the keyboard on nothing";
            break;
        }
        TabKey(focus, key);
        QApplication::processEvents();
        focus = QApplication::focusWidget();
        if (!focus) {
            walk.Fault = "the keyboard on nothing";
            break;
        }
        if (!Within(window, focus)) {
            walk.Fault = "the keyboard left for " + Named(focus) + " of " + Named(focus->window());
            break;
        }
        walk.Visited.push_back(ControlOf(focus));
    }
    return walk;
}

// The controls in the order a walk first reached them, those counted only.
std::vector<QWidget*> FirstVisits(const TWalk& walk, const std::vector<QWidget*>& controls)
{
    std::vector<QWidget*> order;
    for (QWidget* w : walk.Visited)
        if (std::find(controls.begin(), controls.end(), w) != controls.end() &&
            std::find(order.begin(), order.end(), w) == order.end())
            order.push_back(w);
    return order;
}

// The same round, whatever control it starts at.
bool SameRound(std::vector<QWidget*> a, const std::vector<QWidget*>& b)
{
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    auto start = std::find(a.begin(), a.end(), b.front());
    if (start == a.end()) return false;
    std::rotate(a.begin(), start, a.end());
    return a == b;
}

std::vector<QAbstractItemView*> GridsWithRows(QWidget* page)
{
    std::vector<QAbstractItemView*> grids;
    for (QWidget* w : KeyControls(page))
        if (auto* grid = qobject_cast<QAbstractItemView*>(w); grid && grid->model() && grid->model()->rowCount() > 0)
            grids.push_back(grid);
    return grids;
}

// What one window showed of the keys.
struct TRow
{
    std::string Name;
    int Controls = 0;
    std::string Tab, Backtab;
    int Pages = 0, TurnedByKeys = 0;
    std::string Landed;
    std::vector<std::string> Faults;
};

// The main window over the sample store, driven by keys; every box answered and kept.
struct KeysInner : testing::Test, TKeyRoad, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by KeysReachEveryControlOnTheScreens";
        // Both data services installed: their import windows open.
        DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Present);
        DataServiceFactory::SetPresence(TFeedService::NV, TDataServicePresence::Present);
        Start(StoreVariable);
        InstallFeedDialogs();
    }
    void TearDown() override
    {
        Stop();
        SetFeedDialogs({});
    }

    // The window the keyboard is in, gone through by keys, its row kept.
    void Visit(const char* name, QWidget* window)
    {
        TRow row;
        row.Name = name;
        if (!window) {
            row.Faults.push_back("did not open");
            Rows.push_back(row);
            return;
        }
        QApplication::processEvents();
        const std::vector<QWidget*> controls = KeyControls(window);
        row.Controls = static_cast<int>(controls.size());
        if (!Within(window, QApplication::focusWidget()))
            row.Faults.push_back("opens with the keyboard in " + Named(QApplication::focusWidget()));
        const int presses = 3 * row.Controls + 5;
        auto round = [&](Qt::Key key, std::string& verdict) {
            const TWalk walk = Walk(window, key, presses);
            std::vector<QWidget*> order = FirstVisits(walk, controls);
            std::vector<std::string> missed;
            for (QWidget* c : controls)
                if (std::find(order.begin(), order.end(), c) == order.end()) missed.push_back(Named(c));
            verdict = missed.empty() && walk.Fault.empty()
                          ? "all"
                          : "NO: " + std::to_string(order.size()) + "/" + std::to_string(controls.size());
            const char* keyName = key == Qt::Key_Tab ? "Tab" : "Backtab";
            if (!walk.Fault.empty()) row.Faults.push_back(std::string(keyName) + ": " + walk.Fault);
            if (!missed.empty()) {
                std::string list;
                for (const std::string& m : missed)
                    list += (list.empty() ? "" : ", ") + m;
                row.Faults.push_back(std::string(keyName) + " never reaches " + list);
            }
            return order;
        };
        const std::vector<QWidget*> forward = round(Qt::Key_Tab, row.Tab);
        std::vector<QWidget*> backward = round(Qt::Key_Backtab, row.Backtab);
        std::reverse(backward.begin(), backward.end());
        if (row.Tab == "all" && row.Backtab == "all" && !SameRound(forward, backward)) {
            row.Backtab = "NO: not the reverse";
            row.Faults.push_back("Backtab does not go the way back of Tab");
        }
        for (QTabWidget* pages : window->findChildren<QTabWidget*>())
            if (pages->isVisibleTo(window)) TurnPages(window, pages, row);
        Rows.push_back(row);
    }

    // Where the keyboard is after a page turn: a grid of the page shown with a current cell,
    // else a control of that page, else its tab bar. Empty when so.
    static std::string Landing(QTabWidget* pages, std::string& where)
    {
        QWidget* page = pages->currentWidget();
        QWidget* focus = ControlOf(QApplication::focusWidget());
        where = Named(focus);
        const std::vector<QAbstractItemView*> grids = GridsWithRows(page);
        if (!grids.empty()) {
            auto* grid = qobject_cast<QAbstractItemView*>(focus);
            if (std::find(grids.begin(), grids.end(), grid) == grids.end())
                return "the keyboard in " + where + ", not in " + Named(grids.front());
            where = "grid";
            if (!grid->currentIndex().isValid()) return "no current cell in " + Named(grid);
            return {};
        }
        if (!KeyControls(page).empty()) {
            if (!Within(page, focus)) return "the keyboard in " + where + ", not on the page";
            where = "control";
            return {};
        }
        if (focus != pages->tabBar()) return "the keyboard in " + where + ", not on the tab bar";
        where = "tab bar";
        return {};
    }

    void TurnPages(QWidget* window, QTabWidget* pages, TRow& row)
    {
        const std::string tabs = "[" + Named(pages) + "] ";
        auto open = [pages](int i) { return pages->isTabEnabled(i) && pages->isTabVisible(i); };
        // The next page the user can turn to, round to the first.
        auto nextOf = [&](int from) {
            for (int i = 1; i <= pages->count(); ++i)
                if (open((from + i) % pages->count())) return (from + i) % pages->count();
            return from;
        };
        int count = 0;
        for (int i = 0; i < pages->count(); ++i)
            count += open(i);
        if (count < 2) return;
        row.Pages += count;
        const int shown = pages->currentIndex();
        std::vector<std::string> landed;
        auto turned = [&](const char* how, int from) {
            const int expected = nextOf(from);
            if (pages->currentIndex() != expected) {
                row.Faults.push_back(tabs + how + " on page " + pages->tabText(from).toStdString() +
                                     " turns to no next page");
                return false;
            }
            std::string where;
            const std::string fault = Landing(pages, where);
            if (!fault.empty())
                row.Faults.push_back(tabs + how + " to " + pages->tabText(expected).toStdString() + ": " + fault);
            landed.push_back(fault.empty() ? where : "NOT ON THE PAGE");
            return true;
        };
        // Into the pages by Tab from where the window put the keyboard.
        auto reach = [&](const std::function<bool(QWidget*)>& there, int presses) {
            for (int i = 0; i < presses && QApplication::focusWidget() && !there(QApplication::focusWidget()); ++i) {
                TabKey(QApplication::focusWidget(), Qt::Key_Tab);
                Settle();
            }
            return there(QApplication::focusWidget());
        };
        const int presses = 3 * static_cast<int>(KeyControls(window).size()) + 5;
        if (!reach([&](QWidget* w) { return Within(pages, w); }, presses)) {
            row.Faults.push_back(tabs + "Tab never takes the keyboard into the pages");
        } else {
            // From inside each page: where the last turn left the keyboard.
            for (int i = 0; i < count; ++i) {
                const int from = pages->currentIndex();
                Press(Qt::Key_PageDown, Qt::ControlModifier);
                if (turned("Ctrl+PageDown", from)) ++row.TurnedByKeys;
            }
            // From the tab bar.
            if (!reach([&](QWidget* w) { return w == pages->tabBar(); }, presses)) {
                row.Faults.push_back(tabs + "Tab never reaches the tab bar");
            } else {
                const int from = pages->currentIndex();
                Press(Qt::Key_PageDown, Qt::ControlModifier);
                turned("Ctrl+PageDown on the tab bar", from);
            }
        }
        // A click on each tab in turn.
        for (int i = 0; i < count; ++i) {
            const int from = pages->currentIndex();
            const int next = nextOf(from);
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(next).center());
            Settle();
            turned("a click", from);
        }
        // The page the window showed, clicked again: the road goes on from there.
        if (pages->currentIndex() != shown) {
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(shown).center());
            Settle();
        }
        std::sort(landed.begin(), landed.end());
        landed.erase(std::unique(landed.begin(), landed.end()), landed.end());
        for (const std::string& l : landed)
            row.Landed += (row.Landed.empty() ? "" : "/") + l;
    }

    // The modal window the next command opens, gone through from inside its own loop and
    // closed by Esc.
    void VisitNextModal(const char* name)
    {
        ModalWatch = new QTimer;
        ModalWatch->setInterval(5);
        QObject::connect(ModalWatch, &QTimer::timeout, [this, name] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            QTimer* watch = ModalWatch;
            ModalWatch = nullptr;
            watch->stop();
            watch->deleteLater();
            QApplication::processEvents();
            if (qobject_cast<QMessageBox*>(modal)) {
                Rows.push_back({name, 0, "", "", 0, 0, "", {"a box instead of the window"}});
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            Visit(name, modal);
            if (QApplication::focusWidget()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        ModalWatch->start();
    }
    void ModalOpened(const char* name)
    {
        if (!ModalWatch) return;
        delete ModalWatch;
        Rows.push_back({name, 0, "", "", 0, 0, "", {"did not open"}});
    }
    void MenuModal(Qt::Key alt, const char* caption, const char* name)
    {
        VisitNextModal(name);
        Menu(alt, [caption](QAction* item) {
            return item->text().remove(QLatin1Char('&')).startsWith(QString::fromUtf8(caption));
        });
        ModalOpened(name);
    }

    // The window in front once a command ran, which must be the one named.
    QWidget* FrontNamed(const char* form)
    {
        QWidget* front = Front();
        return front && front->objectName() == QLatin1String(form) ? front : nullptr;
    }
    void VisitFront(const char* name, const char* form) { Visit(name, FrontNamed(form)); }

    // Tab to the button named and press it with Space; a click where no key reaches it.
    void PressButton(const char* button)
    {
        QWidget* front = Front();
        ASSERT_NE(front, nullptr);
        auto* b = front->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        for (int i = 0; i < 60 && QApplication::focusWidget() != b && QApplication::focusWidget(); ++i)
            TabKey(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == b)
            Press(Qt::Key_Space);
        else {
            ADD_FAILURE() << "no key reaches " << button;
            Notes.push_back(std::string("no key reaches ") + button + ": clicked");
            QTest::mouseClick(b, Qt::LeftButton);
            Settle();
        }
    }
    // The grid's first row opened by Enter, the road to a profile: Tab to the grid, Ctrl+Home.
    void EnterOnFirstRow(const char* gridName)
    {
        QWidget* front = Front();
        ASSERT_NE(front, nullptr);
        auto* grid = front->findChild<TAdvStringGrid*>(QLatin1String(gridName));
        ASSERT_TRUE(grid && grid->RowCount() > grid->FixedRows()) << gridName << " has no rows";
        for (int i = 0; i < 60 && QApplication::focusWidget() && QApplication::focusWidget() != grid; ++i)
            Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), grid) << "Tab reaches no " << gridName;
        Press(Qt::Key_Home, Qt::ControlModifier);
        Press(Qt::Key_Return);
    }
    // Tab to a search's first year, the sample's typed there and run by Enter.
    void SearchSampleYear()
    {
        for (int i = 0; i < 60 && QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() != QLatin1String("edtYear1");
             ++i)
            Press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2024"));
        Press(Qt::Key_Return);
    }
    // F12 closes the window in front; where the keyboard is on nothing (a fault the window's
    // row tells), the window is closed by its frame, so the road goes on.
    void Close()
    {
        if (QApplication::focusWidget()) {
            Press(Qt::Key_F12);
            return;
        }
        if (QWidget* front = Front()) {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(front->parentWidget()))
                frame->close();
            else
                front->close();
        }
        Settle();
    }

    void Print() const
    {
        const QSize screen = QApplication::primaryScreen()->size();
        std::printf("\nKEYS IN EVERY WINDOW ON %d x %d\n", screen.width(), screen.height());
        std::printf("%-32s %8s  %-10s %-10s %-8s %s\n", "window", "controls", "Tab", "Backtab", "pages",
                    "after a page turn");
        for (const TRow& row : Rows) {
            const std::string pages =
                row.Pages ? std::to_string(row.TurnedByKeys) + "/" + std::to_string(row.Pages) : "-";
            std::printf("%-32s %8d  %-10s %-10s %-8s %s\n", row.Name.c_str(), row.Controls, row.Tab.c_str(),
                        row.Backtab.c_str(), pages.c_str(), row.Pages ? row.Landed.c_str() : "-");
            for (const std::string& fault : row.Faults)
                std::printf("      - %s\n", fault.c_str());
        }
        for (const std::string& note : Notes)
            std::printf("(%s)\n", note.c_str());
        std::fflush(stdout);
    }

    std::vector<TRow> Rows;
    std::vector<std::string> Notes;
    QPointer<QTimer> ModalWatch;
};

} // namespace

TEST_F(KeysInner, TabBacktabAndPageKeysReachEveryControlOfEveryWindow)
{
    WriteCheckFiles(Store->FeedRecords("JV", "SE", '7'));
    VisitFront("frmMainManu (start menu)", "frmMainManu");

    // The races: a racing day, its races, the entry table and what its function keys open,
    // a runner's profile.
    StartButton("btnDenma");
    VisitFront("frmSelectKaisaibi", "frmSelectKaisaibi");
    Press(Qt::Key_End, Qt::ControlModifier);
    Press(Qt::Key_Return);
    VisitFront("frmRaceIchiran (racing day)", "frmRaceIchiran");
    Press(Qt::Key_Return);
    VisitFront("frmDenma", "frmDenma");
    Press(Qt::Key_F9);
    VisitFront("frmSeiseki", "frmSeiseki");
    Close();
    Press(Qt::Key_F10);
    VisitFront("frmOdds", "frmOdds");
    Close();
    Press(Qt::Key_F11);
    VisitFront("frmKaimeIchiran", "frmKaimeIchiran");
    if (FrontNamed("frmKaimeIchiran")) {
        // Enter on a bet's first cell asks for the bet.
        for (int i = 0; i < 20 && QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() != QLatin1String("grdKaime");
             ++i)
            Press(Qt::Key_Tab);
        VisitNextModal("frmKaimeInput");
        if (auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget()))
            for (int i = 0; i < 10 && grid->Col() != 1; ++i)
                Press(grid->Col() < 1 ? Qt::Key_Right : Qt::Key_Left);
        Press(Qt::Key_Return);
        ModalOpened("frmKaimeInput");
    }
    Close();
    Close();
    Close();

    // The lists and their profiles.
    struct TList
    {
        const char* Button;
        const char* Form;
        const char* Grid;
        const char* Profile;
    };
    const TList lists[] = {
        {"btnKisyu", "frmKisyuIchiran", "grdKihonKS", "frmKisyuInfo"},
        {"btnChokyosi", "frmChokyosiIchiran", "grdKihonCH", "frmChokyosiInfo"},
        {"btnBanusi", "frmBanusiIchiran", "grdKihonBN", "frmBanusiInfo"},
        {"btnSeisansya", "frmSeisansyaIchiran", "grdKihonBR", "frmSeisansyaInfo"},
        {"btnNosiIchiran", "frmNosiIchiran", nullptr, nullptr},
        {"btnHanroIchiran", "frmHanroIchiran", nullptr, nullptr},
        {"btnCheckUma", "frmShowCheck", nullptr, nullptr},
    };
    for (const TList& list : lists) {
        StartButton(list.Button);
        VisitFront(list.Form, list.Form);
        if (list.Profile && FrontNamed(list.Form)) {
            EnterOnFirstRow(list.Grid);
            VisitFront(list.Profile, list.Profile);
            if (FrontNamed(list.Profile)) Close();
        }
        if (FrontNamed(list.Form)) Close();
    }

    // 競走馬一覧, searched by Enter, and a horse's profile.
    StartButton("btnKyosoba");
    VisitFront("frmKyosobaIchiran", "frmKyosobaIchiran");
    if (FrontNamed("frmKyosobaIchiran")) {
        PressButton("btnSearch");
        // A search that left the list behind another window would be a fault: the window menu brings
        // it back so the road goes on.
        if (!FrontNamed("frmKyosobaIchiran")) {
            ADD_FAILURE() << "検索開始 leaves " << Named(Front()) << " in front";
            Notes.push_back("frmKyosobaIchiran: 検索開始 leaves " + Named(Front()) + " in front, the keyboard in " +
                            Named(QApplication::focusWidget()));
            WindowMenu("frmKyosobaIchiran");
        }
        EnterOnFirstRow("grdKihonUM");
        VisitFront("frmKyosobaInfo", "frmKyosobaInfo");
        if (FrontNamed("frmKyosobaInfo")) {
            VisitNextModal("frmCheckUmaTouroku");
            PressButton("btnCheckUmaTouroku");
            ModalOpened("frmCheckUmaTouroku");
            Close();
        }
        Close();
    }

    // レース検索 and its races.
    StartButton("btnRaceSearch");
    VisitFront("frmRaceSearch", "frmRaceSearch");
    if (FrontNamed("frmRaceSearch")) {
        SearchSampleYear();
        VisitFront("frmRaceIchiran (race search)", "frmRaceIchiran");
        Close();
    }

    // 条件別集計, its result and a result drawn from it.
    StartButton("btnRaceResultSearch");
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch"))))
        search->SetThisYearProvider([] { return 2026; });
    VisitFront("frmRaceResultSearch", "frmRaceResultSearch");
    if (FrontNamed("frmRaceResultSearch")) {
        SearchSampleYear();
        VisitFront("frmRaceResultData", "frmRaceResultData");
        if (FrontNamed("frmRaceResultData")) {
            PressButton("btnExtractSelectRow");
            VisitFront("frmRaceResultData (選択行抽出)", "frmRaceResultData");
        }
    }

    // 馬データ検索 and its offspring: the years of birth in turn until one has offspring.
    StartButton("btnSankuSearch");
    VisitFront("frmSankuSearch", "frmSankuSearch");
    for (int i = 0; i < 40 && FrontNamed("frmSankuSearch"); ++i) {
        if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Press(Qt::Key_Return);
    }
    VisitFront("frmSankuData", "frmSankuData");

    // 投票履歴 of the main menu.
    MainMenu("投票履歴");
    VisitFront("frmShushiKanri", "frmShushiKanri");

    // The dialogs of the menus.
    MenuModal(Qt::Key_Z, "中央データの登録", "frmJVLink");
    MenuModal(Qt::Key_Z, "地方データの登録", "frmNVLink");
    MenuModal(Qt::Key_Z, "中央・地方データ削除", "frmDataDelete");
    MenuModal(Qt::Key_Z, "IPAT認証コード", "frmIpatNinshoCode");
    MenuModal(Qt::Key_O, "環境設定", "frmOptionSetting");
    MenuModal(Qt::Key_O, "チェックタイプ登録", "frmCheckTypeTouroku");
    MenuModal(Qt::Key_O, "JV-Linkサービスキーの設定", "frmFeedSettings (central)");
    MenuModal(Qt::Key_O, "UmaConnサービスキーの設定", "frmFeedSettings (local)");
    MenuModal(Qt::Key_H, "バージョン情報", "frmAbout");

    // The set-ups and the index of the start menu's ▼.
    const std::pair<const char*, const char*> downloads[] = {{"中央簡易セットアップ", "frmJVLink (simple set-up)"},
                                                             {"地方フルセットアップ", "frmNVLink (full set-up)"},
                                                             {"インデックス再作成", "frmRemakeIndex"}};
    for (const auto& [item, name] : downloads) {
        if (!FrontNamed("frmMainManu")) WindowMenu("frmMainManu");
        for (int i = 0; i < 30 && QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() != QLatin1String("btnPopupDownload");
             ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr) << "no menu opened";
        for (int i = 0;
             i < 20 && !(popup->activeAction() && popup->activeAction()->text().startsWith(QString::fromUtf8(item)));
             ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        VisitNextModal(name);
        QTest::keyClick(popup, Qt::Key_Return);
        Settle();
        ModalOpened(name);
    }

    Print();
    for (const TRow& row : Rows)
        EXPECT_TRUE(row.Faults.empty()) << row.Name << ": " << row.Faults.front();
}

// The road above on a laptop's screen and a desktop's.
TEST(KeysReachEveryControlOnTheScreens, OnLaptopAndDesktopScreens)
{
    if (!qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SampleStore::Sample().Ready);
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), ScreenVariable, QStringLiteral("KeysInner.*"),
                          {{QString::fromLatin1(StoreVariable), QString::fromStdString(SampleStore::Sample().Root)}});
}
