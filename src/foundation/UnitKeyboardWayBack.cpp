#include "foundation/UnitKeyboardWayBack.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitKeyboardPlace.h"
#include "foundation/UnitKeyboardWork.h"

namespace Keyboard {

namespace {

// Set on a top-level window from its showing until it first activates.
const char* const FirstActivationProperty = "hoofFirstActivation";

// Each open window's way back: the control it was opened from, then the one that control's
// window was opened from, and so on (taken as it opens: a window on the way may be gone by
// the time it closes). The control that had the keyboard at the user's last key or click (a
// command that disables its own window takes the keyboard from it before its window opens).
// And, once a window closed, its way back, for a control on it that is still there.
using TWayBack = std::vector<QPointer<QWidget>>;
std::map<const QObject*, TWayBack> OpenedFrom;
QPointer<QWidget> LastActed;
TWayBack KeyboardBack;

// The control the keyboard goes back to: the first of them still in a window on view. Null
// while there is none, or the one there cannot take the keyboard yet (its window not in
// front, or disabled while the command that closed the window runs), or another field of
// its window has the keyboard (one the window put it into, a field a box was about).
QWidget* KeyboardBackControl()
{
    for (const QPointer<QWidget>& control : KeyboardBack) {
        if (!control) continue;
        QWidget* form = FormOf(control);
        if (!form || !form->isVisible() || !control->isVisibleTo(form)) continue;
        if (!control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus) || !InFront(form)) return nullptr;
        QWidget* focus = control->window()->focusWidget();
        if (focus && focus != control && form->isAncestorOf(focus) && TakesKeyboard(focus, form) && IsField(focus))
            return nullptr;
        return control;
    }
    return nullptr;
}

void GiveKeyboardBack()
{
    QWidget* control = KeyboardBackControl();
    if (!control || !control->window()->isActiveWindow()) return;
    if (QApplication::focusWidget() != control) control->setFocus(Qt::OtherFocusReason);
    if (auto* grid = qobject_cast<QAbstractItemView*>(control)) GiveCurrentCell(*grid);
}

bool Leads(const TWayBack& way)
{
    return std::any_of(way.begin(), way.end(), [](const QPointer<QWidget>& c) { return !c.isNull(); });
}

// The first control of a way back that is still there lies in a window on view.
bool OnView(const TWayBack& way)
{
    for (const QPointer<QWidget>& c : way)
        if (c) return c->window()->isVisible();
    return false;
}

} // namespace

// A window the user opens and closes: a top-level window, dialog or box (no menu, tip or
// splash), or a child window of the main window's area (its frame is what hides).
QWidget* OpenedWindow(QWidget* w)
{
    if (auto* child = qobject_cast<QMdiSubWindow*>(w)) return child->widget();
    if (!w->isWindow() || (GetFrameServices() && w == GetFrameServices()->MainWidget())) return nullptr;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool ? w : nullptr;
}

void Opened(QWidget* window)
{
    // A window shown again (a search that hid itself while it ran) keeps its way back
    // while the control it was opened from is still on view; one shown over and over (the
    // progress dialog) takes the way back of this showing.
    auto kept = OpenedFrom.find(window);
    if (kept != OpenedFrom.end() && OnView(kept->second)) return;
    // A child window's frame (it holds the keyboard while nothing inside does) is no control.
    auto fits = [window](QWidget* control) {
        return control && !InPopup(control) && !qobject_cast<QMdiSubWindow*>(control) && control != window &&
               !window->isAncestorOf(control) && control->window()->isVisible() && !StandIn(control);
    };
    QWidget* from = QApplication::focusWidget();
    if (!fits(from)) from = LastActed;
    if (!fits(from)) return;
    if (kept == OpenedFrom.end()) QObject::connect(window, &QObject::destroyed, [window] { OpenedFrom.erase(window); });
    TWayBack way{from};
    if (auto further = OpenedFrom.find(FormOf(from)); further != OpenedFrom.end())
        way.insert(way.end(), further->second.begin(), further->second.end());
    if (way.size() > 16) way.resize(16);
    OpenedFrom[window] = way;
    // A top-level window takes the keyboard where it gives it itself as it first
    // activates: a read-only text (a log, a notice) is no place for it, as for the rule.
    if (window->isWindow()) window->setProperty(FirstActivationProperty, true);
}

void Closed(QWidget* window)
{
    // A window with no way back (one the program opened by itself) leaves the keyboard's
    // way as it was.
    if (auto way = OpenedFrom.find(window); way != OpenedFrom.end() && Leads(way->second)) KeyboardBack = way->second;
}

void Activated(QWidget* window)
{
    if (!window->isActiveWindow()) return;
    GiveKeyboardBack();
    SettleAwayWithin(window);
    if (!window->property(FirstActivationProperty).toBool()) return;
    window->setProperty(FirstActivationProperty, QVariant());
    QWidget* focus = window->focusWidget();
    const bool readOnlyText =
        focus && (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) && !IsField(focus);
    if (!readOnlyText) return;
    if (QWidget* control = KeyboardControl(window, true); control && control != focus)
        control->setFocus(Qt::OtherFocusReason);
}

QWidget* KeyboardBackInto(QWidget* form)
{
    QWidget* control = KeyboardBackControl();
    return control && form->isAncestorOf(control) ? control : nullptr;
}

void NoteActed(QWidget* focus)
{
    if (focus && !InPopup(focus)) LastActed = focus;
}

void DropKeyboardBack()
{
    KeyboardBack.clear();
}

void KeyboardBackEnabled(QWidget* control)
{
    if (!KeyboardBack.empty() && std::find(KeyboardBack.begin(), KeyboardBack.end(), control) != KeyboardBack.end())
        QTimer::singleShot(0, control, [] { GiveKeyboardBack(); });
}

void ForgetWayBack()
{
    KeyboardBack.clear();
    OpenedFrom.clear();
    LastActed = nullptr;
}

} // namespace Keyboard
