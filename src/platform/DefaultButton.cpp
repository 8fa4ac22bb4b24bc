/*
 * Lets Enter press buttons by means of two event filters. The one on a window gets the keys its
 * controls left unused and clicks the focused or default push button; the one on the application
 * sees a key before the focused control does and clicks that control if it is a button.
 * WindowTakesEnter answers from the property set along with the window's filter, or from a
 * dialog's visible default button.
 */
#include "platform/DefaultButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "platform/AppEventFilter.h"

namespace {

// Set on a window whose default button Enter presses.
const char* const DefaultButtonProperty = "hoofDefaultButton";

// The keypad's Enter carries KeypadModifier, so that one is masked out; Shift, Ctrl or Alt with
// Enter does not count.
bool IsEnter(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class TDefaultButtonFilter : public QObject
{
public:
    // As a child of the window the filter is deleted with it, so FWindow needs no guard.
    TDefaultButtonFilter(QWidget* window, QPushButton* button) : QObject(window), FWindow(window), FButton(button) {}

protected:
    // Sees the key once it has come up to the window: every control inside that used
    // it has accepted it on its way.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FWindow || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsEnter(*key)) return false;
        // A key held down presses once.
        if (key->isAutoRepeat()) return true;
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* target = focused && FWindow->isAncestorOf(focused) ? focused : FButton.data();
        if (target && target->isEnabled() && target->isVisibleTo(FWindow)) target->click();
        return true;
    }

private:
    QWidget* FWindow;
    // The button may be deleted before the window; the pointer is then null and nothing is
    // clicked.
    QPointer<QPushButton> FButton;
};

class TFocusedButtonFilter : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter sees the key again for each parent it travels up to; only its
        // delivery to the focused widget counts.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // A check box or option keeps Enter for the window's default button.
        if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsEnter(*key)) return false;
        // Repeats of a held key are swallowed without a click.
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible()) button->click();
        return true;
    }
};

TFocusedButtonFilter* FocusedButtonFilter = nullptr;

} // namespace

void PressFocusedButtonOnEnter(bool on)
{
    KeepAppEventFilter(FocusedButtonFilter, on);
}

void PressDefaultButtonOnEnter(QWidget* window, QPushButton* button)
{
    window->installEventFilter(new TDefaultButtonFilter(window, button));
    window->setProperty(DefaultButtonProperty, true);
}

bool WindowTakesEnter(const QWidget* widget)
{
    // Stops at the window itself, so a dialog's owner is not asked.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property(DefaultButtonProperty).toBool()) return true;
        if (qobject_cast<const QDialog*>(w))
            for (const QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isDefault() && b->isVisible()) return true;
    }
    return false;
}
