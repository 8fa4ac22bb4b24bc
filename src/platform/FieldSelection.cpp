#include "platform/FieldSelection.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include "platform/AppEventFilter.h"

namespace {

class TFieldSelection : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationStateChange && watched == qApp) {
            ApplicationStateChanged(static_cast<QApplicationStateChangeEvent*>(event)->applicationState());
            return false;
        }
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason: // the click places the cursor
        case Qt::PopupFocusReason: // a menu, a list or a completer closed over the field
        case Qt::MenuBarFocusReason:
        case Qt::NoFocusReason:
            return false;
        case Qt::ActiveWindowFocusReason:
            // The program comes back from another one: the user goes on where they left off.
            if (FComingBack) {
                FComingBack = false;
                return false;
            }
            [[fallthrough]];
        default:
            SelectWholeText(static_cast<QWidget*>(watched));
            return false;
        }
    }

private:
    // Another program had the focus since the program's last window lost it. The window
    // that brings the program back gives its focus in the same pass as the program turns
    // active, before or after it depending on the platform: only that focus counts.
    void ApplicationStateChanged(Qt::ApplicationState state)
    {
        if (state != Qt::ApplicationActive) {
            FComingBack = true;
            return;
        }
        QTimer::singleShot(0, this, [this] { FComingBack = false; });
    }

    bool FComingBack = false;
};

TFieldSelection* Selection = nullptr;

} // namespace

void SelectWholeTextOnKeyboardFocus(bool on)
{
    KeepAppEventFilter(Selection, on);
}

bool SelectWholeText(QWidget* field)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
        spin->selectAll();
        return true;
    }
    if (auto* choice = qobject_cast<QComboBox*>(field)) {
        if (!choice->lineEdit()) return false;
        choice->lineEdit()->selectAll();
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (!edit) return false;
    // A spin box's or choice box's own text field is selected as its box is.
    if (auto* box = qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
        box->selectAll();
        return true;
    }
    edit->selectAll();
    // A field with an input mask, reached by Tab, puts its cursor at its first blank as it
    // takes the focus, after this: it is selected again once it has.
    if (!edit->inputMask().isEmpty())
        QTimer::singleShot(0, edit, [edit] {
            if (edit->hasFocus()) edit->selectAll();
        });
    return true;
}
