// Every window a user opens, reached and gone through by keys alone: on each of its pages
// Tab and Backtab visit each of its controls and never leave it, Ctrl+PageDown turns its
// pages from wherever in them the keyboard is, and after a page turn the keyboard is on that
// page. Going through a window and closing it by its own key asks nothing and stores nothing.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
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

#include "betting/FormKaimeInput.h"
#include "foundation/ClassConfigKeys.h"
#include "platform/AdvStringGrid.h"
#include "services/FormFeedSettings.h"
#include "services/SimulatedFeed.h"
#include "search/FormRaceResultSearch.h"
#include "support/StoredState.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_KEYS_SCREEN";
constexpr const char* StoreVariable = "HOOF_KEYS_STORE";

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The block of drawn toggles a toggle belongs to, known by its first toggle shown: Tab
// reaches the block as one stop, the arrows move within it.
QWidget* ToggleBlockOf(QWidget* toggle)
{
    for (TShapeLabel* t : toggle->parentWidget()->findChildren<TShapeLabel*>(Qt::FindDirectChildrenOnly))
        if (t->isVisibleTo(toggle->window())) return t;
    return toggle;
}

// The control a widget with the keyboard belongs to: a choice box or spin box for its
// own text field, the block of toggles for a toggle.
QWidget* ControlOf(QWidget* w)
{
    if (w && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
        return w->parentWidget();
    if (qobject_cast<TShapeLabel*>(w)) return ToggleBlockOf(w);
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

// The controls laid over a list's rows (a check box over each node of a tree), when every
// row has one that takes the keyboard: the list is read and reached through them, and is no
// control of its own.
std::vector<QWidget*> RowControls(const QAbstractItemView* view)
{
    std::vector<QWidget*> controls;
    const QAbstractItemModel* model = view->model();
    if (!model) return controls;
    std::function<bool(const QModelIndex&)> everyRow = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex row = model->index(r, 0, parent);
            QWidget* control = view->indexWidget(row);
            if (!control || control->focusPolicy() == Qt::NoFocus) return false;
            controls.push_back(control);
            if (!everyRow(row)) return false;
        }
        return true;
    };
    if (!everyRow(QModelIndex())) controls.clear();
    return controls;
}

// The controls of a window (or of a page, which may be a control itself) the keys must
// reach: every visible, enabled button, field, grid, list and tab bar of more than one tab;
// of a group of options the one chosen; of a block of drawn toggles the block; of a list
// with a control over each row those controls. A tool
// button made to take no keyboard steps the field beside it, which takes the keys; a grid
// always takes them, as the user reads it.
std::vector<QWidget*> KeyControls(QWidget* within)
{
    std::vector<QWidget*> controls;
    QList<QWidget*> widgets = within->findChildren<QWidget*>();
    widgets.prepend(within);
    std::vector<QWidget*> overRows;
    for (QWidget* w : widgets)
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            const std::vector<QWidget*> rows = RowControls(view);
            overRows.insert(overRows.end(), rows.begin(), rows.end());
        }
    for (QWidget* w : widgets) {
        const bool overRow = std::find(overRows.begin(), overRows.end(), w) != overRows.end();
        if (!w->isVisibleTo(within) || !w->isEnabled() || (!overRow && PartOfAControl(w, within))) continue;
        bool control = false;
        if (qobject_cast<TShapeLabel*>(w))
            control = w == ToggleBlockOf(w);
        else if (Option(w))
            control = static_cast<QAbstractButton*>(w)->isChecked();
        else if (qobject_cast<QToolButton*>(w))
            control = w->focusPolicy() != Qt::NoFocus;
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
        else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w))
            control = RowControls(view).empty();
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

// Tab or Backtab pressed as a user presses it, again and again, until the keyboard has come
// back to the control it started on the given number of times, or the presses run out.
TWalk Walk(QWidget* window, Qt::Key key, int rounds, int presses)
{
    TWalk walk;
    QWidget* start = ControlOf(QApplication::focusWidget());
    for (int i = 0, back = 0; i < presses && back < rounds; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            walk.Fault = "the keyboard on nothing";
            break;
        }
        QTest::keyClick(focus, key);
        QApplication::processEvents();
        focus = QApplication::focusWidget();
        if (!focus) {
            walk.Fault = "the keyboard on nothing";
            break;
        }
        if (!Within(window, focus)) {
            walk.Fault = "the keyboard left for " + Described(focus) + " of " + Described(focus->window());
            break;
        }
        walk.Visited.push_back(ControlOf(focus));
        back += walk.Visited.back() == start;
    }
    return walk;
}

// Where the arrows take the keyboard in a block of toggles it is in: along each row to both
// ends, then down to the next, from the top left. Faults when a toggle shown is never
// reached or an arrow leaves the block.
std::vector<std::string> ArrowsThroughToggles(QWidget* block)
{
    std::vector<QWidget*> reached{QApplication::focusWidget()};
    std::string left;
    auto press = [&](Qt::Key key) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at, key);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (ControlOf(now) != block) {
            left = Described(now);
            return false;
        }
        reached.push_back(now);
        return now != at;
    };
    auto toEnd = [&](Qt::Key key) {
        for (int i = 0; i < 50 && left.empty() && press(key); ++i)
            ;
    };
    toEnd(Qt::Key_Up);
    toEnd(Qt::Key_Left);
    for (int row = 0; row < 20 && left.empty(); ++row) {
        toEnd(Qt::Key_Right);
        toEnd(Qt::Key_Left);
        if (left.empty() && !press(Qt::Key_Down)) break;
    }
    std::vector<std::string> faults;
    if (!left.empty()) faults.push_back("an arrow takes the keyboard out of the toggles to " + left);
    std::vector<std::string> missed;
    for (TShapeLabel* t : block->parentWidget()->findChildren<TShapeLabel*>(Qt::FindDirectChildrenOnly))
        if (t->isVisibleTo(block->window()) && std::find(reached.begin(), reached.end(), t) == reached.end())
            missed.push_back(t->Shape->objectName().toStdString());
    if (!missed.empty()) faults.push_back("the arrows never reach the toggles " + Joined(missed));
    return faults;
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
    std::vector<std::string> Findings; // told, not failed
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

    // What is stored and asked at the start of a stretch of the road that must store and ask
    // nothing.
    struct TStretch
    {
        TFolderContent Files;
        TSettingValues Settings;
        std::size_t Boxes = 0;
    };
    TStretch Begin()
    {
        Files = TFolderContent::Of(Root.Path(), &Files);
        return {Files, TSettingValues::Of(*Config), Boxes.size()};
    }
    // The faults of the stretch begun, told as what did them. How a window looked as it closed
    // (its place and size, its grids' order), stored then, is told apart: a finding, not a fault
    // of the keys. A column's width is the user's alone: one the window fitted or a page turn
    // set is no width to store.
    void Judge(const TStretch& from, const std::string& what, TRow& row)
    {
        auto looks = [](const std::string& key) {
            const std::string name = key.substr(key.find('/') + 1);
            return IsWindowGeometryKey(name) || name.find("SortInfo") != std::string::npos;
        };
        Files = TFolderContent::Of(Root.Path(), &Files);
        std::vector<std::string> files, sizeFiles;
        for (const TFolderContent::TChange& change : from.Files.ChangesTo(Files)) {
            const std::string text =
                change.What + " " + change.Path + (change.Keys.empty() ? "" : " (" + Joined(change.Keys) + ")");
            const bool sizes = !change.Keys.empty() && std::all_of(change.Keys.begin(), change.Keys.end(), looks);
            (sizes ? sizeFiles : files).push_back(text);
        }
        std::vector<std::string> settings, sizeSettings;
        for (const auto& [key, change] : from.Settings.ChangesTo(TSettingValues::Of(*Config)))
            (looks(key) ? sizeSettings : settings).push_back(key + " " + change);
        if (!files.empty()) row.Faults.push_back(what + " changes the program folder: " + Joined(files));
        if (!settings.empty()) row.Faults.push_back(what + " changes the settings: " + Joined(settings));
        for (std::size_t i = from.Boxes; i < Boxes.size(); ++i)
            row.Faults.push_back(what + " asks 「" + Boxes[i].simplified().toStdString() + "」");
        if (!sizeFiles.empty()) row.Findings.push_back(what + " writes how the window looked: " + Joined(sizeFiles));
        if (!sizeSettings.empty())
            row.Findings.push_back(
                what + " stores how the window looked, which the keys did not change: " + Joined(sizeSettings));
    }

    // Tab twice round the window as it shows now and Backtab once round, its row told what
    // they missed (on the page shown of the pages given, if any); a block of toggles is then
    // gone through by the arrows.
    void GoRound(QWidget* window, TRow& row, QTabWidget* pages = nullptr)
    {
        const std::string page = pages ? pages->tabText(pages->currentIndex()).toStdString() : "";
        const std::vector<QWidget*> controls = KeyControls(window);
        const int presses = 3 * static_cast<int>(controls.size()) + 5;
        auto round = [&](Qt::Key key, int rounds, std::string& verdict) {
            const TWalk walk = Walk(window, key, rounds, rounds * presses);
            std::vector<QWidget*> order = FirstVisits(walk, controls);
            std::vector<std::string> missed;
            for (QWidget* c : controls)
                if (std::find(order.begin(), order.end(), c) == order.end()) {
                    auto* toggle = qobject_cast<TShapeLabel*>(c);
                    missed.push_back(Described(c) + (toggle ? " " + toggle->Shape->objectName().toStdString() : ""));
                }
            const std::string on = page.empty() ? "" : " (" + page + ")";
            verdict = missed.empty() && walk.Fault.empty()
                          ? "all"
                          : "NO: " + std::to_string(order.size()) + "/" + std::to_string(controls.size()) + on;
            const std::string keyName = std::string(key == Qt::Key_Tab ? "Tab" : "Backtab") +
                                        (pages ? " ([" + Described(pages) + "] page " + page + ")" : "");
            if (!walk.Fault.empty()) row.Faults.push_back(keyName + ": " + walk.Fault);
            if (!missed.empty()) row.Faults.push_back(keyName + " never reaches " + Joined(missed));
            return order;
        };
        std::string tab, backtab;
        const std::vector<QWidget*> forward = round(Qt::Key_Tab, 2, tab);
        std::vector<QWidget*> backward = round(Qt::Key_Backtab, 1, backtab);
        std::reverse(backward.begin(), backward.end());
        if (tab == "all" && backtab == "all" && !SameRound(forward, backward)) {
            backtab = "NO: not the reverse";
            row.Faults.push_back("Backtab does not go the way back of Tab" + (pages ? " on page " + page : ""));
        }
        // The row's verdict is its first page's, or the first page that fails.
        if (row.Tab.empty() || (row.Tab == "all" && tab != "all")) row.Tab = tab;
        if (row.Backtab.empty() || (row.Backtab == "all" && backtab != "all")) row.Backtab = backtab;
        for (QWidget* c : controls)
            if (qobject_cast<TShapeLabel*>(c)) {
                for (int i = 0; i < presses && ControlOf(QApplication::focusWidget()) != c; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                if (ControlOf(QApplication::focusWidget()) == c)
                    for (const std::string& fault : ArrowsThroughToggles(c))
                        row.Faults.push_back(fault);
            }
    }

    // The window the keyboard is in, gone through by keys on every page, its row kept. A
    // window met again (in another of its modes, with other pages) adds to its row.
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
        const TStretch stretch = Begin();
        row.Controls = static_cast<int>(KeyControls(window).size());
        if (!Within(window, QApplication::focusWidget()))
            row.Faults.push_back("opens with the keyboard in " + Described(QApplication::focusWidget()));
        GoRound(window, row);
        for (QTabWidget* pages : window->findChildren<QTabWidget*>())
            if (pages->isVisibleTo(window)) TurnPages(window, pages, row);
        Judge(stretch, "going through", row);
        auto met = std::find_if(Rows.begin(), Rows.end(), [&](const TRow& r) { return r.Name == row.Name; });
        RowOf.emplace_back(window, met - Rows.begin());
        if (met == Rows.end()) {
            Rows.push_back(row);
            return;
        }
        met->Controls = std::max(met->Controls, row.Controls);
        if (met->Tab == "all") met->Tab = row.Tab;
        if (met->Backtab == "all") met->Backtab = row.Backtab;
        met->Pages += row.Pages;
        met->TurnedByKeys += row.TurnedByKeys;
        for (const QString& landed : QString::fromStdString(row.Landed).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (!QString::fromStdString(met->Landed).split(QLatin1Char('/')).contains(landed))
                met->Landed += (met->Landed.empty() ? "" : "/") + landed.toStdString();
        met->Faults.insert(met->Faults.end(), row.Faults.begin(), row.Faults.end());
        met->Findings.insert(met->Findings.end(), row.Findings.begin(), row.Findings.end());
    }

    // Where the keyboard is after a page turn: a grid of the page shown with a current cell,
    // else a control of that page, else its tab bar. Empty when so.
    static std::string Landing(QTabWidget* pages, std::string& where)
    {
        QWidget* page = pages->currentWidget();
        QWidget* focus = ControlOf(QApplication::focusWidget());
        where = Described(focus);
        const std::vector<QAbstractItemView*> grids = GridsWithRows(page);
        if (!grids.empty()) {
            auto* grid = qobject_cast<QAbstractItemView*>(focus);
            if (std::find(grids.begin(), grids.end(), grid) == grids.end())
                return "the keyboard in " + where + ", not in " + Described(grids.front());
            where = "grid";
            if (!grid->currentIndex().isValid()) return "no current cell in " + Described(grid);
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
        const std::string tabs = "[" + Described(pages) + "] ";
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
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                Settle();
            }
            return there(QApplication::focusWidget());
        };
        const int presses = 3 * static_cast<int>(KeyControls(window).size()) + 5;
        // Each page the window did not open on, gone round once it is turned to.
        std::vector<int> walked{shown};
        auto goRound = [&] {
            const int page = pages->currentIndex();
            if (std::find(walked.begin(), walked.end(), page) != walked.end()) return;
            walked.push_back(page);
            GoRound(window, row, pages);
        };
        if (!reach([&](QWidget* w) { return Within(pages, w); }, presses)) {
            row.Faults.push_back(tabs + "Tab never takes the keyboard into the pages");
        } else {
            // From inside each page: where the last turn left the keyboard, or where the page's
            // rounds brought it back to.
            for (int i = 0; i < count; ++i) {
                const int from = pages->currentIndex();
                Press(Qt::Key_PageDown, Qt::ControlModifier);
                if (turned("Ctrl+PageDown", from)) ++row.TurnedByKeys;
                goRound();
                reach([&](QWidget* w) { return Within(pages, w); }, presses);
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
            goRound();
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
                Rows.push_back({name, 0, "", "", 0, 0, "", {"a box instead of the window"}, {}});
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            Visit(name, modal);
            Closing.emplace(Begin(), RowOf.back().second);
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
        if (Closing) {
            Judge(Closing->first, "closing by Esc", Rows[Closing->second]);
            Closing.reset();
        }
        if (!ModalWatch) return;
        delete ModalWatch;
        Rows.push_back({name, 0, "", "", 0, 0, "", {"did not open"}, {}});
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
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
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
    // row tells), the window is closed by its frame, so the road goes on. The close of a window
    // gone through asks and stores nothing.
    void Close()
    {
        QWidget* front = Front();
        std::optional<std::size_t> row;
        for (auto& [window, at] : RowOf)
            if (window && window == front) row = at;
        const TStretch stretch = Begin();
        if (QApplication::focusWidget()) {
            Press(Qt::Key_F12);
        } else if (front) {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(front->parentWidget()))
                frame->close();
            else
                front->close();
            Settle();
        }
        if (row) Judge(stretch, "closing by F12", Rows[*row]);
    }

    // A search window gone through, which hid as its run began: closed where it is still
    // open, brought in front by the window menu.
    void CloseSearch(const char* form)
    {
        QWidget* search = FindOpenForm(QString::fromLatin1(form));
        if (!search || !search->isVisible()) return;
        if (!FrontNamed(form)) WindowMenu(form);
        if (FrontNamed(form)) Close();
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
            for (const std::string& finding : row.Findings)
                std::printf("      (%s)\n", finding.c_str());
        }
        for (const std::string& note : Notes)
            std::printf("(%s)\n", note.c_str());
        std::fflush(stdout);
    }

    std::vector<TRow> Rows;
    std::vector<std::string> Notes;
    QPointer<QTimer> ModalWatch;
    // The windows gone through, by their rows, to tell what their close did.
    std::vector<std::pair<QPointer<QWidget>, std::size_t>> RowOf;
    // A modal window gone through and being closed, by its row.
    std::optional<std::pair<TStretch, std::size_t>> Closing;
    // The program folder as last looked at.
    TFolderContent Files;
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
    VisitFront("frmRaceIchiran", "frmRaceIchiran");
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
            ADD_FAILURE() << "検索開始 leaves " << Described(Front()) << " in front";
            Notes.push_back("frmKyosobaIchiran: 検索開始 leaves " + Described(Front()) + " in front, the keyboard in " +
                            Described(QApplication::focusWidget()));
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

    // レース検索, its races (the list gone through above) closed.
    StartButton("btnRaceSearch");
    VisitFront("frmRaceSearch", "frmRaceSearch");
    if (FrontNamed("frmRaceSearch")) {
        // Its racecourses, chosen in a dialog of their own.
        VisitNextModal("frmFukusuJoSentaku");
        PressButton("btnFukusuJoSentaku");
        ModalOpened("frmFukusuJoSentaku");
        SearchSampleYear();
        if (FrontNamed("frmRaceIchiran")) Close();
        CloseSearch("frmRaceSearch");
    }

    // 条件別集計, its result and a result drawn from it.
    StartButton("btnRaceResultSearch");
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch"))))
        search->SetThisYearProvider([] { return 2026; });
    VisitFront("frmRaceResultSearch", "frmRaceResultSearch");
    if (FrontNamed("frmRaceResultSearch")) {
        SearchSampleYear();
        VisitFront("frmRaceResultData", "frmRaceResultData");
        if (FrontNamed("frmRaceResultData")) Close();
        CloseSearch("frmRaceResultSearch");
    }

    // 馬データ検索 and its offspring: the years of birth in turn until one has offspring.
    StartButton("btnSankuSearch");
    VisitFront("frmSankuSearch", "frmSankuSearch");
    for (int i = 0; i < 40 && FrontNamed("frmSankuSearch"); ++i) {
        if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Press(Qt::Key_Return);
    }
    VisitFront("frmSankuData", "frmSankuData");
    if (FrontNamed("frmSankuData")) Close();
    CloseSearch("frmSankuSearch");

    // 投票履歴 of the main menu.
    MainMenu("投票履歴");
    VisitFront("frmShushiKanri", "frmShushiKanri");
    if (FrontNamed("frmShushiKanri")) Close();

    // The dialogs of the menus.
    MenuModal(Qt::Key_Z, "中央データの登録", "frmJVLink");
    MenuModal(Qt::Key_Z, "地方データの登録", "frmNVLink");
    MenuModal(Qt::Key_Z, "中央・地方データ削除", "frmDataDelete");
    MenuModal(Qt::Key_Z, "IPAT認証コード", "frmIpatNinshoCode");
    MenuModal(Qt::Key_O, "環境設定", "frmOptionSetting");
    MenuModal(Qt::Key_O, "チェックタイプ登録", "frmCheckTypeTouroku");
    MenuModal(Qt::Key_O, "JV-Linkサービスキーの設定", "frmFeedSettings");
    MenuModal(Qt::Key_H, "バージョン情報", "frmAbout");

    // The set-ups and the index of the start menu's ▼: the import windows again, each set-up
    // showing a page of its own.
    const std::pair<const char*, const char*> downloads[] = {{"中央簡易セットアップ", "frmJVLink"},
                                                             {"中央フルセットアップ", "frmJVLink"},
                                                             {"地方簡易セットアップ", "frmNVLink"},
                                                             {"地方フルセットアップ", "frmNVLink"},
                                                             {"インデックス再作成", "frmRemakeIndex"}};
    for (const auto& [item, name] : downloads) {
        if (!FrontNamed("frmMainManu")) WindowMenu("frmMainManu");
        for (int i = 0; i < 30 && QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() != QLatin1String("btnPopupDownload");
             ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QMenu* popup = PopupOn(QString::fromUtf8(item));
        ASSERT_NE(popup, nullptr) << "no menu opened";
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
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("KeysInner.*"));
}
