#include "foundation/UnitKeyboardRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "foundation/UnitKeyboardKeys.h"
#include "foundation/UnitKeyboardPlace.h"
#include "foundation/UnitKeyboardWayBack.h"
#include "foundation/UnitKeyboardWork.h"
#include "platform/AppEventFilter.h"
#include "platform/FieldSelection.h"

using namespace Keyboard;

namespace {

// The control the keyboard was put into while the window was owed it (its address, only
// compared).
const char* const KeyboardPutProperty = "hoofKeyboardPut";

void PutKeyboardInto(QWidget* form, bool settled, bool chosen = false)
{
    // A grid or field of the window that has the keyboard keeps it (the cell or field the
    // user was in), unless this rule put it there before the window was settled; a tab bar,
    // a button or the frame gives it to the window's control. A window that comes back as
    // one opened from it closed gives it to the control that opened that one.
    QWidget* focus = form->window()->focusWidget();
    if (chosen && focus && form->isAncestorOf(focus) && TakesKeyboard(focus, form)) {
        if (auto* grid = qobject_cast<QAbstractItemView*>(focus)) GiveCurrentCell(*grid);
        return;
    }
    const bool put = focus && form->property(KeyboardPutProperty).toULongLong() == reinterpret_cast<quintptr>(focus);
    if (QWidget* back = KeyboardBackInto(form)) {
        if (back != focus) back->setFocus(Qt::OtherFocusReason);
        focus = back;
    } else if (!focus || !form->isAncestorOf(focus) || !TakesKeyboard(focus, form) || !IsField(focus) || put) {
        QWidget* control = KeyboardControl(form, settled);
        if (!control) return;
        if (control != focus) control->setFocus(Qt::OtherFocusReason);
        // What the user types replaces a field's text (a default, or conditions restored).
        if (settled) SelectWholeText(control);
        focus = control;
        form->setProperty(KeyboardPutProperty, qulonglong(settled ? 0 : reinterpret_cast<quintptr>(focus)));
    }
    if (auto* grid = qobject_cast<QAbstractItemView*>(focus)) GiveCurrentCell(*grid);
}

void PutKeyboardIntoLater(QPointer<QWidget> form)
{
    WhenCommandDone(form, [form] {
        const bool chosen = form->property(KeyboardChosenProperty).toBool();
        form->setProperty(KeyboardOwedProperty, false);
        form->setProperty(KeyboardChosenProperty, QVariant());
        if (InFront(form)) PutKeyboardInto(form, true, chosen);
        form->setProperty(KeyboardPutProperty, QVariant());
    });
}

// The keyboard's rules see every event of the program here and each goes to its room: where
// the keyboard goes (UnitKeyboardPlace), the notes of work (UnitKeyboardWork), the way back
// (UnitKeyboardWayBack) and the keys' rules (UnitKeyboardKeys).
class TKeyboardReturn : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
            return KeyPressed(w, *static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
            MousePressed(w);
            break;
        case QEvent::FocusIn:
            ReachedOption(w, static_cast<QFocusEvent*>(event)->reason());
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::ShortcutFocusReason) UserMovedKeyboardIn(w);
            break;
        case QEvent::FocusOut:
            // The window's work hid or disabled it (or its window): it is owed the keyboard back.
            if (!w->isVisible() || !w->isEnabled()) NoteKeyboardAway(w);
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A click gave the keyboard to what was clicked as it was pressed.
            NoteActed(QApplication::focusWidget());
            break;
        case QEvent::Show:
            if (event->spontaneous()) break;
            if (QWidget* window = OpenedWindow(w)) Opened(window);
            PageShown(w);
            ShownOrEnabled(w);
            break;
        case QEvent::Hide:
            if (QWidget* window = OpenedWindow(w); window && !event->spontaneous()) Closed(window);
            break;
        case QEvent::WindowDeactivate:
            if (w->isWindow()) KeepInFront(w);
            break;
        case QEvent::WindowActivate:
            if (w->isWindow()) QTimer::singleShot(0, w, [w] { Activated(w); });
            // A child of the main window's area made active (the frame tells it so).
            SettleAwayOf(w);
            break;
        case QEvent::EnabledChange:
            if (!w->isEnabled()) break;
            ShownOrEnabled(w);
            KeyboardBackEnabled(w);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool KeyPressed(QWidget* w, const QKeyEvent& key)
    {
        // Seen once, where it is sent (a key no widget takes goes on to the parents, after
        // its command may have closed a window).
        QWidget* focus = QApplication::focusWidget();
        if (focus ? w != focus : !w->isWindow()) return false;
        NoteActed(focus);
        if (focus && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
            !(key.modifiers() & Qt::ControlModifier))
            UserMovedKeyboardIn(focus);
        // The user acts again: what was owed back from a close is settled.
        DropKeyboardBack();
        if (focus && (TurnPageByKey(focus, key) || TabOutOfText(focus, key))) return true;
        return ArrowOnButton(w, key);
    }

    static void MousePressed(QWidget* w)
    {
        DropKeyboardBack();
        // A click on a tab turns its page; a click on a control puts the keyboard there.
        auto* bar = qobject_cast<QTabBar*>(w);
        if (auto* tabs = bar ? qobject_cast<QTabWidget*>(bar->parentWidget()) : nullptr)
            TabPressed(tabs);
        else if (QWidget* control = ClickFocusTarget(w))
            UserMovedKeyboardIn(control);
    }
};

TKeyboardReturn* KeyboardReturn = nullptr;

} // namespace

void TakeKeyboardInto(QWidget* form)
{
    if (!form || !InFront(form)) return;
    PutKeyboardInto(form, false);
    // The command that brought the window forward may fill or rebuild it yet: a grid hidden
    // or disabled while it fills gives up the keyboard, and rows put in afterwards have no
    // current cell. Once the command has run, the keyboard is put there again.
    if (form->property(KeyboardOwedProperty).toBool()) return;
    form->setProperty(KeyboardOwedProperty, true);
    PutKeyboardIntoLater(form);
}

void KeepKeyboardWithOpeners(bool keep)
{
    KeepAppEventFilter(KeyboardReturn, keep);
    if (keep) return;
    ForgetWayBack();
    ForgetAway();
}
