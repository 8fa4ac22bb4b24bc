#include "foundation/UnitKeyboardWork.h"

#include <algorithm>
#include <vector>

#include <QAbstractItemView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "foundation/UnitKeyboardPlace.h"
#include "foundation/UnitWindowWork.h"

namespace Keyboard {

namespace {

// A window whose work took the keyboard from a control (the window disabled itself, or hid
// its grid while it fills), or whose page the user turned: once the work has ended and the
// window is in front, the keyboard goes back to that control, else into the page shown.
struct TKeyboardAway
{
    QPointer<QWidget> Form;
    QPointer<QWidget> Control;
    // Set when the user turned a page of these: the keyboard goes into the page shown.
    QPointer<QTabWidget> Pages;
};
std::vector<TKeyboardAway> Away;
// The page control whose tab the user is pressing.
QPointer<QTabWidget> TurningPages;

TKeyboardAway* AwayOf(const QWidget* form)
{
    for (TKeyboardAway& away : Away)
        if (away.Form == form) return &away;
    return nullptr;
}

void DropAway(const QWidget* form)
{
    Away.erase(
        std::remove_if(Away.begin(), Away.end(), [form](const TKeyboardAway& a) { return !a.Form || a.Form == form; }),
        Away.end());
}

// A page holds a control that is hidden or off for now, not for being on a page not shown.
bool ControlToCome(QWidget* page)
{
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow() || OnPageNotShown(w, page)) continue;
        if (!w->isVisibleTo(page) && !w->isHidden()) continue; // within a part hidden for good
        if (w->isHidden() || !w->isEnabled()) return qobject_cast<QAbstractItemView*>(w) != nullptr;
    }
    return false;
}

void SettleAway(QWidget* form)
{
    TKeyboardAway* away = AwayOf(form);
    if (!away) return;
    if (!form->isVisible()) {
        DropAway(form);
        return;
    }
    // Behind another window, or a box or dialog over it: once it is in front and active. A
    // dialog closing may leave the area with no active child: the topmost one is in front.
    bool front = InFront(form);
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget()); !front && child && child->mdiArea()) {
        const QList<QMdiSubWindow*> stack = child->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        front = !child->mdiArea()->activeSubWindow() && !stack.isEmpty() && stack.last() == child;
    }
    if (!front || !form->window()->isActiveWindow()) return;
    QWidget* control = nullptr;
    if (away->Pages) {
        control = PageControl(away->Pages, form);
        // A page still being filled (its grid hidden or off meanwhile) takes it once filled.
        QWidget* page = away->Pages->currentWidget();
        if (!qobject_cast<QAbstractItemView*>(control) && page && ControlToCome(page)) return;
    } else if (away->Control && TakesKeyboard(away->Control, form)) {
        control = away->Control;
    } else if (!away->Control || OnPageNotShown(away->Control, form)) {
        // The control is gone, or its page was turned away: the page shown takes it.
        control = KeyboardControl(form, true);
    }
    // Otherwise the control is still hidden or disabled by the work: it takes the keyboard
    // back as it is shown or enabled.
    if (!control) return;
    DropAway(form);
    GiveKeyboardTo(control);
}

// Once the command has run and the window's work has ended.
void SettleAwayLater(QPointer<QWidget> form)
{
    WhenCommandDone(form, [form] { SettleAway(form); });
}

} // namespace

// Runs a call after the handler that runs now, and after the window's own work: a read of
// the store inside the handler, or the work that fills the window, lets messages run, and
// what comes then is not the end of it (the window is not done yet).
void WhenCommandDone(QPointer<QWidget> form, std::function<void()> call)
{
    QTimer::singleShot(0, form, [form, call] {
        if (!form) return;
        auto again = [form, call] { WhenCommandDone(form, call); };
        if (TWindowCloseHold::Held()) {
            TWindowCloseHold::AfterRelease(again);
            return;
        }
        if (TWindowWork::IsWorking(form)) {
            TWindowWork::AfterWork(form, again);
            return;
        }
        call();
    });
}

// The user put the keyboard on a control themselves (Tab, a click on a control, a shortcut):
// it stays there, whatever the window's work was owed.
void UserMovedKeyboardIn(QWidget* control)
{
    QWidget* form = control ? FormOf(control) : nullptr;
    if (!form) return;
    if (form->property(KeyboardOwedProperty).toBool()) form->setProperty(KeyboardChosenProperty, true);
    DropAway(form);
}

// A control that has the keyboard only while its window is owed it (its grid hidden while it
// fills, say): no control the user chose, nor one to give the keyboard back to.
bool StandIn(QWidget* control)
{
    QWidget* form = FormOf(control);
    if (!form) return false;
    if (const TKeyboardAway* away = AwayOf(form); away && away->Control && away->Control != control) return true;
    return form->property(KeyboardOwedProperty).toBool() && !form->property(KeyboardChosenProperty).toBool();
}

// A child of the main window's area that disabled itself whole while it works stays the
// active child: with the keyboard on nothing, the main window, active again after a progress
// dialog, would give it to another child and make that one active. As the main window goes
// inactive, the child's frame is made the control it gives the keyboard back to.
void KeepInFront(QWidget* window)
{
    if (window->focusWidget()) return;
    for (const TKeyboardAway& away : Away) {
        auto* child = away.Form ? qobject_cast<QMdiSubWindow*>(away.Form->parentWidget()) : nullptr;
        if (child && child->window() == window && !away.Form->isEnabled() && child->mdiArea() &&
            child->mdiArea()->activeSubWindow() == child)
            child->setFocus(Qt::OtherFocusReason);
    }
}

// A control lost the keyboard because it or its window was hidden or disabled: the first
// one of the window's work is the one to give it back to.
void NoteKeyboardAway(QWidget* control)
{
    QWidget* form = FormOf(control);
    if (!form || InPopup(control) || !form->isVisible() || AwayOf(form)) return;
    // A window still owed the keyboard gets it by that rule: where it sat meanwhile is no
    // control to give it back to.
    if (form->property(KeyboardOwedProperty).toBool() && !form->property(KeyboardChosenProperty).toBool()) return;
    Away.push_back({form, control, nullptr});
    SettleAwayLater(form);
}

void NotePageTurn(QTabWidget* tabs)
{
    QWidget* form = FormOf(tabs);
    if (!form) return;
    if (TKeyboardAway* away = AwayOf(form))
        away->Pages = tabs;
    else
        Away.push_back({form, nullptr, tabs});
    SettleAwayLater(form);
}

void TabPressed(QTabWidget* tabs)
{
    TurningPages = tabs;
    QTimer::singleShot(0, [] { TurningPages = nullptr; });
}

void PageShown(QWidget* page)
{
    if (QTabWidget* tabs = PagesOf(page); tabs && tabs == TurningPages) NotePageTurn(tabs);
}

// A control owed the keyboard back, or its window, shown or enabled again as the work ends.
void ShownOrEnabled(QWidget* w)
{
    for (const TKeyboardAway& away : Away)
        if (away.Form && (away.Form == w || away.Form->isAncestorOf(w))) SettleAwayLater(away.Form);
}

void SettleAwayOf(QWidget* form)
{
    if (AwayOf(form)) SettleAwayLater(form);
}

void SettleAwayWithin(QWidget* window)
{
    for (const TKeyboardAway& away : Away)
        if (away.Form && away.Form->window() == window) SettleAwayLater(away.Form);
}

void ForgetAway()
{
    Away.clear();
}

} // namespace Keyboard
