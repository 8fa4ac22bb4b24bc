#include "foundation/UnitFrameServices.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitWindowWork.h"
#include "platform/DesignScale.h"

namespace {
TFrameServices* Services = nullptr;
// Set on a window the frame has sized and placed itself.
const char* const PlacedProperty = "hoofChildPlaced";

std::map<QString, TFormMaker>& FormMakers()
{
    static std::map<QString, TFormMaker> makers;
    return makers;
}
} // namespace

TFrameServices* GetFrameServices()
{
    return Services;
}

void SetFrameServices(TFrameServices* services)
{
    Services = services;
}

TScopedFrameServices::TScopedFrameServices(TFrameServices* services) : FPrevious(Services)
{
    Services = services;
}

TScopedFrameServices::~TScopedFrameServices()
{
    Services = FPrevious;
}

TMainInputBlock::TMainInputBlock() : FServices(Services)
{
    if (FServices) FServices->SetMainInputBlocked(true);
}

TMainInputBlock::~TMainInputBlock()
{
    if (FServices) FServices->SetMainInputBlocked(false);
}

TMainBusyScope::TMainBusyScope() : FCursor(static_cast<int>(GetScreenCursor()))
{
    SetScreenCursor(TScreenCursor::crHourGlass);
}

TMainBusyScope::~TMainBusyScope()
{
    SetScreenCursor(static_cast<TScreenCursor>(FCursor));
}

void InitFunctionKeys()
{
    if (!Services) return;
    for (int n = 1; n <= 11; ++n)
        Services->BindFunctionKey(n, nullptr);
}

void OpenChildForm(QWidget* form, const TChildFormPlacement& placement)
{
    GuardWindowClose(form);
    if (Services) {
        Services->PlaceChildForm(form, placement);
        if (form->property(PlacedProperty).toBool()) return;
        // A frame that only put the window among its children: the saved size and the
        // place, as far as it goes.
        QWidget* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        if (!frame) frame = form;
        if (placement.Maximized) {
            frame->showMaximized();
            return;
        }
        if (!placement.Saved.isEmpty()) frame->resize(placement.Saved);
        if (placement.AtOrigin && frame != form) frame->move(0, 0);
        return;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (!placement.Saved.isEmpty()) form->resize(placement.Saved.expandedTo(form->size()));
    if (placement.Maximized)
        form->showMaximized();
    else
        form->show();
}

void BringFormToFront(QWidget* form)
{
    if (!form) return;
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (child->isMinimized()) child->showNormal();
        child->show();
        form->show();
        child->raise();
        if (child->mdiArea()) child->mdiArea()->setActiveSubWindow(child);
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
}

namespace {
// A window whose controls are placed by hand cannot be made smaller than its design:
// where the room is smaller, its controls scroll inside a window that fits the room.
void ScrollWhenLargerThan(QWidget* window, QSize most)
{
    const QSize least = window->minimumSize();
    if (window->layout() || (least.width() <= most.width() && least.height() <= most.height())) return;
    const QSize full = window->size().expandedTo(least);
    auto* controls = new QWidget;
    controls->setFixedSize(full);
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue;
        const bool shown = !control->isHidden();
        control->setParent(controls);
        control->setVisible(shown);
    }
    auto* area = new QScrollArea(window);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(controls);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(full);
    window->resize(full.boundedTo(most));
}
} // namespace

void PlaceOverMainWindow(QWidget* window)
{
    if (!window) return;
    QWidget* main = Services ? Services->MainWidget() : nullptr;
    if (main && !main->isVisible()) main = nullptr;
    QScreen* screen = main ? main->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The window manager's frame is not known before the window shows: the main
    // window's tells how much it takes.
    QMargins frame;
    if (main) {
        const QRect inner = main->geometry(), outer = main->frameGeometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect room = screen->availableGeometry();
    const QSize most = room.size().shrunkBy(frame);
    // The size the window's layout will give it when it shows.
    if (window->layout()) window->layout()->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    ScrollWhenLargerThan(window, most);
    window->resize(window->size().boundedTo(most).expandedTo(window->minimumSize()));
    const QSize outer = window->size().grownBy(frame);
    const QPoint centre = main ? main->frameGeometry().center() : room.center();
    QPoint at(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
    window->move(at);
}

void ShowChildFormAtOrigin(QWidget* form, int width, int height)
{
    TChildFormPlacement placement;
    placement.Saved = QSize(width, height);
    placement.AtOrigin = true;
    placement.Maximized = Config && Config->ChildFormMaximize;
    OpenChildForm(form, placement);
}

QSize ChildFormSize(const QWidget* form)
{
    if (auto* child = qobject_cast<const QMdiSubWindow*>(form->parentWidget())) return child->size();
    return form->size();
}

void SetFormMaker(const QString& name, TFormMaker maker)
{
    FormMakers()[name] = std::move(maker);
}

void ClearFormMakers()
{
    FormMakers().clear();
}

const TFormMaker* FindFormMaker(const QString& name)
{
    auto it = FormMakers().find(name);
    if (it == FormMakers().end() || !it->second.Create) return nullptr;
    return &it->second;
}

QWidget* FindOpenForm(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() != name) continue;
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
    }
    return nullptr;
}

QWidget* ShowSingleForm(const QString& name)
{
    QWidget* form = FindOpenForm(name);
    if (!form) {
        const TFormMaker* maker = FindFormMaker(name);
        if (!maker) return nullptr;
        form = maker->Create();
        if (!form) return nullptr;
        form->setObjectName(name);
        if (maker->MdiChild && Services) {
            OpenChildForm(form, maker->Placement ? maker->Placement() : TChildFormPlacement{});
            return form;
        }
        form->setAttribute(Qt::WA_DeleteOnClose);
        GuardWindowClose(form);
        // Built in design pixels, as the children are.
        ScaleDesignSizes(form, true);
        PlaceOverMainWindow(form);
    }
    BringFormToFront(form);
    return form;
}
