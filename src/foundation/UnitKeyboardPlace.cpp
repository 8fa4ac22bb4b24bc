#include "foundation/UnitKeyboardPlace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

#include "platform/AdvStringGrid.h"

namespace Keyboard {

namespace {

// The window's first control in its tab order that takes the keyboard and passes.
template <class Pass> QWidget* FirstInTabOrder(QWidget* form, Pass pass)
{
    for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain())
        if (form->isAncestorOf(w) && TakesKeyboard(w, form) && pass(w)) return w;
    return nullptr;
}

bool HasRows(const QWidget* control)
{
    auto* view = qobject_cast<const QAbstractItemView*>(control);
    return view && view->model() && view->model()->rowCount() > 0;
}

} // namespace

bool TakesKeyboard(const QWidget* control, const QWidget* form)
{
    return control->isVisibleTo(form) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus);
}

// What the user types into or moves through: a grid or list, a text, a choice or a number.
bool IsField(const QWidget* control)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return !edit->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(control)) return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(control)) return !text->isReadOnly();
    return qobject_cast<const QAbstractItemView*>(control) || qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control);
}

// The option of an exclusive group that is checked, where another one of the group is.
QAbstractButton* CheckedOption(QWidget* control)
{
    auto* option = qobject_cast<QRadioButton*>(control);
    if (!option || option->isChecked()) return nullptr;
    if (QButtonGroup* group = option->group()) return group->exclusive() ? group->checkedButton() : nullptr;
    if (!option->autoExclusive() || !option->parentWidget()) return nullptr;
    for (auto* other : option->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other->autoExclusive() && other->isChecked()) return other;
    return nullptr;
}

// The control a window's keyboard goes to: its first grid; once the window is settled (the
// command that brought it forward has run), its first grid that has rows, else its first
// field (a search form's conditions before its empty result), else (a window of buttons
// only) its first button. Never a tab bar or the frame.
QWidget* KeyboardControl(QWidget* form, bool settled)
{
    auto isGrid = [](QWidget* w) { return qobject_cast<QAbstractItemView*>(w) != nullptr; };
    if (!settled) return FirstInTabOrder(form, isGrid);
    if (QWidget* grid = FirstInTabOrder(form, HasRows)) return grid;
    if (QWidget* field = FirstInTabOrder(form, [&](QWidget* w) { return IsField(w) && !isGrid(w); })) return field;
    if (QWidget* grid = FirstInTabOrder(form, isGrid)) return grid;
    QWidget* button = FirstInTabOrder(form, [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) && !qobject_cast<QTabBar*>(w->parentWidget());
    });
    QWidget* checked = CheckedOption(button);
    return checked && TakesKeyboard(checked, form) ? checked : button;
}

// A grid that has rows and no current cell gets its first row's first data column (a fixed
// column never takes the keyboard), so the first arrow key moves it.
void GiveCurrentCell(QAbstractItemView& view)
{
    QAbstractItemModel* model = view.model();
    if (model && view.currentIndex().isValid()) MarkKeyboardCell(view);
    if (!model || view.currentIndex().isValid() || model->rowCount() == 0) return;
    auto* table = qobject_cast<QTableView*>(&view);
    if (!table) {
        view.setCurrentIndex(model->index(0, 0));
        return;
    }
    if (auto* grid = qobject_cast<TAdvStringGrid*>(table)) {
        // Below the rows that caption a sheet, right of the fixed columns.
        if (const QModelIndex first = grid->FirstKeyboardCell(); first.isValid()) grid->setCurrentIndex(first);
        return;
    }
    int row = 0, col = 0;
    while (row < model->rowCount() && table->isRowHidden(row))
        ++row;
    while (col < model->columnCount() && (table->isColumnHidden(col) || table->columnWidth(col) == 0))
        ++col;
    if (row < model->rowCount() && col < model->columnCount()) table->setCurrentIndex(model->index(row, col));
}

// A window is in front: the active child of its area, or a top-level window shown.
bool InFront(QWidget* form)
{
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return child->isVisible() && child->mdiArea() && child->mdiArea()->activeSubWindow() == child;
    return form->isWindow() && form->isVisible();
}

// The window a control lies in: the child window of the area, or its top-level window.
QWidget* FormOf(QWidget* control)
{
    for (QWidget* w = control; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
    return nullptr;
}

bool InPopup(const QWidget* control)
{
    return control->window()->windowType() == Qt::Popup || control->window()->windowType() == Qt::ToolTip;
}

// The control of its window a click gives the keyboard to, as the platform finds it: the
// first one up from the clicked widget that takes the keyboard by a click (a child window's
// frame is none of its controls).
QWidget* ClickFocusTarget(QWidget* clicked)
{
    QWidget* form = FormOf(clicked);
    for (QWidget* w = clicked; w; w = w == form ? nullptr : w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) return w;
    return nullptr;
}

// The page control whose page a widget is.
QTabWidget* PagesOf(const QWidget* page)
{
    const QWidget* stack = page->parentWidget();
    auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
    return tabs && tabs->indexOf(const_cast<QWidget*>(page)) >= 0 ? tabs : nullptr;
}

// The control lies on a page of a page control that is not the page shown.
bool OnPageNotShown(const QWidget* control, const QWidget* form)
{
    for (const QWidget* w = control; w && w != form; w = w->parentWidget())
        if (QTabWidget* tabs = PagesOf(w); tabs && tabs->currentWidget() != w) return true;
    return false;
}

// Puts the keyboard on a control, with a current cell where it is a grid.
void GiveKeyboardTo(QWidget* control)
{
    if (QApplication::focusWidget() != control) control->setFocus(Qt::OtherFocusReason);
    if (auto* grid = qobject_cast<QAbstractItemView*>(control)) GiveCurrentCell(*grid);
}

// The control of a page the keyboard goes to: its grid, else its first control, else the
// page control's tab bar.
QWidget* PageControl(QTabWidget* tabs, QWidget* form)
{
    QWidget* page = tabs->currentWidget();
    QWidget* control = page ? KeyboardControl(page, true) : nullptr;
    if (control && TakesKeyboard(control, form)) return control;
    // A page that is a control itself (a grid, a text).
    if (page && TakesKeyboard(page, form)) return page;
    if (TakesKeyboard(tabs->tabBar(), form)) return tabs->tabBar();
    return nullptr;
}

// The next control of a window in its tab order that takes the keyboard and is no tab bar,
// round to the start; the control itself when there is none.
QWidget* NextControlButTabBar(QWidget* control, bool forward)
{
    QWidget* form = FormOf(control);
    if (!form) return control;
    auto step = [forward](QWidget* w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* w = step(control); w && w != control; w = step(w)) {
        if (w == form || !form->isAncestorOf(w) || !TakesKeyboard(w, form)) continue;
        // A tab widget hands the keyboard on to its tab bar.
        QWidget* takes = w;
        while (takes->focusProxy())
            takes = takes->focusProxy();
        if (takes == control || qobject_cast<QTabBar*>(takes) || qobject_cast<QTabBar*>(takes->parentWidget()))
            continue;
        return takes;
    }
    return control;
}

} // namespace Keyboard
