#include "foundation/UnitKeyboardKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "foundation/UnitKeyboardPlace.h"
#include "foundation/UnitKeyboardWork.h"

namespace Keyboard {

// Ctrl+PageDown and Ctrl+PageUp turn the pages of the page control the keyboard is in, round
// from the last to the first; tabs that are off or hidden are passed over.
bool TurnPageByKey(QWidget* focus, const QKeyEvent& key)
{
    if (key.modifiers() != Qt::ControlModifier || (key.key() != Qt::Key_PageDown && key.key() != Qt::Key_PageUp))
        return false;
    QTabWidget* tabs = nullptr;
    for (QWidget* w = focus; w && !tabs; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* t = qobject_cast<QTabWidget*>(w); t && t->count() > 1) tabs = t;
    if (!tabs) return false;
    const int step = key.key() == Qt::Key_PageDown ? 1 : -1;
    const int count = tabs->count();
    for (int i = 1; i < count; ++i) {
        const int tab = ((tabs->currentIndex() + step * i) % count + count) % count;
        if (!tabs->isTabEnabled(tab) || !tabs->isTabVisible(tab)) continue;
        tabs->setCurrentIndex(tab);
        NotePageTurn(tabs);
        break;
    }
    return true;
}

// A text that takes Tab as a character (a comment) is left by Ctrl+Tab and Ctrl+Shift+Tab, as
// such fields are on the desktop.
bool TabOutOfText(QWidget* focus, const QKeyEvent& key)
{
    if (!(key.modifiers() & Qt::ControlModifier) || (key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab))
        return false;
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    auto* rich = qobject_cast<QTextEdit*>(focus);
    const bool takesTab = plain ? !plain->tabChangesFocus() && !plain->isReadOnly()
                                : rich && !rich->tabChangesFocus() && !rich->isReadOnly();
    if (!takesTab) return false;
    auto passTab = [plain, rich](bool on) { plain ? plain->setTabChangesFocus(on) : rich->setTabChangesFocus(on); };
    const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
    passTab(true);
    QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    passTab(false);
    return true;
}

// An arrow on a button that moves the keyboard on through the tab order (no button group,
// not in a grid) never moves it onto a tab bar: it goes to the next control past it.
bool ArrowOnButton(QWidget* w, const QKeyEvent& key)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || key.modifiers() != Qt::NoModifier || button->autoExclusive() || button->group()) return false;
    if (qobject_cast<QTabBar*>(button->parentWidget())) return false;
    if (QWidget* parent = button->parentWidget(); parent && qobject_cast<QAbstractItemView*>(parent->parentWidget()))
        return false;
    bool forward;
    switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        forward = true;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        forward = false;
        break;
    default:
        return false;
    }
    QWidget* next = NextControlButTabBar(button, forward);
    if (next != button) {
        UserMovedKeyboardIn(next);
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

// A group of options takes the keyboard on its checked option (Tab and Backtab pass over
// the group's others as it is, and an arrow key chooses among them).
void ReachedOption(QWidget* w, Qt::FocusReason reason)
{
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ActiveWindowFocusReason)
        return;
    QAbstractButton* checked = CheckedOption(w);
    if (!checked || !TakesKeyboard(checked, checked->window())) return;
    QPointer<QWidget> option = w;
    QPointer<QAbstractButton> to = checked;
    QTimer::singleShot(0, w, [option, to, reason] {
        if (option && to && option->hasFocus()) to->setFocus(reason);
    });
}

} // namespace Keyboard
