#include "foundation/UnitFrameServices.h"

#include <map>
#include <utility>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"

namespace
{
TFrameServices* Services = nullptr;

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

void ShowChildFormAtOrigin(QWidget* form, int width, int height)
{
    const bool maximized = Config && Config->ChildFormMaximize;
    form->resize(width, height);
    if (!Services) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        if (maximized)
            form->showMaximized();
        else
            form->show();
        return;
    }
    Services->ShowChildForm(form);
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (maximized)
            child->showMaximized();
        else
            child->setGeometry(0, 0, width, height);
    } else if (maximized) {
        form->showMaximized();
    }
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
            Services->ShowChildForm(form);
            return form;
        }
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        child->show();
        form->show();
        if (child->mdiArea()) child->mdiArea()->setActiveSubWindow(child);
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
    return form;
}
