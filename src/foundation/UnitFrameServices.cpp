#include "foundation/UnitFrameServices.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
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
// Set on a window whose controls the frame has put into a scroll area.
const char* const ScrolledProperty = "hoofScrolledToFit";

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

bool ScrollWhenLargerThan(QWidget* window, QSize most)
{
    if (!window || window->property(ScrolledProperty).toBool()) return false;
    QLayout* layout = window->layout();
    if (layout) layout->activate();
    auto fits = [most](QSize size) { return size.width() <= most.width() && size.height() <= most.height(); };
    QSize least = window->minimumSize();
    if (layout && layout->sizeConstraint() != QLayout::SetNoConstraint) {
        // A laid-out window fixed at its design size can be as small as its layout goes.
        const QSize needed = layout->totalMinimumSize();
        if (!fits(least) && fits(needed)) window->setMinimumSize(least.boundedTo(most).expandedTo(needed));
        least = window->minimumSize().expandedTo(needed);
    }
    if (fits(least)) return false;
    const QSize full = window->size().expandedTo(least);
    const QSize largest = window->maximumSize();
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("hoofScrolledControls"));
    // The layout goes with the controls it places; controls placed by hand keep their
    // places on a page of the window's full size.
    if (layout)
        controls->setLayout(layout);
    else
        controls->setFixedSize(full);
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || control == controls) continue;
        const bool shown = !control->isHidden();
        control->setParent(controls);
        control->setVisible(shown);
    }
    auto* area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("hoofScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(layout != nullptr);
    area->setWidget(controls);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    window->setMinimumSize(0, 0);
    // Never larger than it was designed to grow: its controls' page and the scroll bars.
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    window->setMaximumSize(layout ? largest : full.grownBy(QMargins(0, 0, bar, bar)));
    window->resize(full.boundedTo(most));
    window->setProperty(ScrolledProperty, true);
    return true;
}

namespace {

// Where a window shows: the screen's available room (the main window's screen, when it
// is up) and the most a window may take of it beside the window manager's frame, which is
// not known before the window shows: the main window's tells how much it takes.
struct TRoom
{
    QWidget* Main = nullptr;
    QMargins Frame;
    QRect Room;
    QSize Most;
};

bool RoomOf(QWidget* window, TRoom& room)
{
    room.Main = Services ? Services->MainWidget() : nullptr;
    if (room.Main && (!room.Main->isVisible() || room.Main == window)) room.Main = nullptr;
    QScreen* screen = room.Main ? room.Main->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    if (room.Main) {
        const QRect inner = room.Main->geometry(), outer = room.Main->frameGeometry();
        room.Frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    }
    room.Room = screen->availableGeometry();
    room.Most = room.Room.size().shrunkBy(room.Frame);
    return true;
}

// Fits every top-level window to the screen as it shows (the main window keeps its own).
class TScreenFit : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool && type != Qt::Sheet) return false;
        if (Services && window == Services->MainWidget()) return false;
        FitToScreen(window);
        return false;
    }
};

TScreenFit* ScreenFit = nullptr;

} // namespace

QPoint KeptOn(QPoint at, QSize outer, const QRect& room)
{
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
    return at;
}

void FitToScreen(QWidget* window)
{
    TRoom r;
    if (!window || !RoomOf(window, r)) return;
    const QSize before = window->size();
    ScrollWhenLargerThan(window, r.Most);
    if (window->width() > r.Most.width() || window->height() > r.Most.height())
        window->resize(window->size().boundedTo(r.Most).expandedTo(window->minimumSize()));
    // Where it was placed centred, it stays centred.
    QPoint at =
        window->pos() + QPoint((before.width() - window->width()) / 2, (before.height() - window->height()) / 2);
    at = KeptOn(at, window->size().grownBy(r.Frame), r.Room);
    if (at != window->pos()) window->move(at);
}

void KeepWindowsOnScreen(bool keep)
{
    if (keep && !ScreenFit) {
        ScreenFit = new TScreenFit;
        qApp->installEventFilter(ScreenFit);
    } else if (!keep && ScreenFit) {
        qApp->removeEventFilter(ScreenFit);
        delete ScreenFit;
        ScreenFit = nullptr;
    }
}

void PlaceOverMainWindow(QWidget* window)
{
    TRoom r;
    if (!window || !RoomOf(window, r)) return;
    // The size the window's layout will give it when it shows.
    if (window->layout()) window->layout()->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    ScrollWhenLargerThan(window, r.Most);
    window->resize(window->size().boundedTo(r.Most).expandedTo(window->minimumSize()));
    const QSize outer = window->size().grownBy(r.Frame);
    const QPoint centre = r.Main ? r.Main->frameGeometry().center() : r.Room.center();
    window->move(KeptOn(QPoint(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2), outer, r.Room));
}

void ShowChildFormAtOrigin(QWidget* form, int width, int height, QSize wanted)
{
    TChildFormPlacement placement;
    placement.Saved = QSize(width, height);
    if (!wanted.isEmpty() && placement.Saved == QSize(800, 600)) {
        placement.Saved = {};
        placement.Wanted = wanted;
    }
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
