#include "foundation/UnitFrameServices.h"

#include <map>
#include <utility>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitWindowWork.h"
#include "platform/DesignScale.h"

namespace
{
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
    }
    BringFormToFront(form);
    return form;
}
