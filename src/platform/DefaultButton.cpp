#include "platform/DefaultButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

class TDefaultButtonFilter : public QObject
{
public:
    TDefaultButtonFilter(QWidget* window, QPushButton* button) : QObject(window), FWindow(window), FButton(button) {}

protected:
    // Sees the key once it has come up to the window: every control inside that used
    // it has accepted it on its way.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FWindow || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A key held down presses once.
        if (key->isAutoRepeat()) return true;
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* target = focused && FWindow->isAncestorOf(focused) ? focused : FButton.data();
        if (target && target->isEnabled() && target->isVisibleTo(FWindow)) target->click();
        return true;
    }

private:
    QWidget* FWindow;
    QPointer<QPushButton> FButton;
};

} // namespace

void PressDefaultButtonOnEnter(QWidget* window, QPushButton* button)
{
    window->installEventFilter(new TDefaultButtonFilter(window, button));
}
