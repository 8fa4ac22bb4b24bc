#include "foundation/UnitFrameServices.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitKeyboardRules.h"
#include "foundation/UnitWindowWork.h"
#include "platform/AppEventFilter.h"
#include "platform/DesignScale.h"

namespace {
TFrameServices* Services = nullptr;
// Set on a window the frame has sized and placed itself.
const char* const PlacedProperty = "hoofChildPlaced";
// Set on a window whose controls the frame has put into a scroll area.
const char* const ScrolledProperty = "hoofScrolledToFit";
std::optional<QMargins> AssumedFrame;
// A child frame made smaller than the size it was given, to fit its room: that size (the
// wish, kept for a larger room) and the size it was fitted to.
const char* const WishedProperty = "hoofWishedSize";
const char* const FittedProperty = "hoofFittedSize";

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
    TakeKeyboardInto(form);
}
namespace {

// A part made in a window that may be shown already shows at once, as the controls moved into
// it were: put into a layout only, it would show once messages run, and the keyboard's rule
// run before would find no control on view and leave the window without the keyboard.
void ShowWithWindow(QWidget* part)
{
    if (part->parentWidget() && part->parentWidget()->isVisible()) part->show();
}

bool HoldsGrid(const QWidget* widget)
{
    return qobject_cast<const QAbstractItemView*>(widget) || widget->findChild<QAbstractItemView*>();
}

bool HoldsGrid(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if ((item->widget() && HoldsGrid(item->widget())) || (item->layout() && HoldsGrid(item->layout()))) return true;
    }
    return false;
}

// A window whose content is a grid fits by shrinking its grid, which scrolls itself: a row
// beside the grid that is wider than the room (a bar of buttons, say) scrolls sideways on
// its own, the grid and the window's buttons staying in view. True when a row was changed.
bool ScrollWideRowsBesideGrids(QWidget* window, QSize most)
{
    auto* box = qobject_cast<QBoxLayout*>(window->layout());
    if (!box || (box->direction() != QBoxLayout::TopToBottom && box->direction() != QBoxLayout::BottomToTop) ||
        !HoldsGrid(box))
        return false;
    const QMargins margins = box->contentsMargins();
    const int room = most.width() - margins.left() - margins.right();
    bool changed = false;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        if (item->isEmpty() || item->minimumSize().width() <= room) continue;
        QWidget* row = item->widget();
        if (row ? HoldsGrid(row) : !item->layout() || HoldsGrid(item->layout())) continue;
        if (!row) {
            // A row of controls laid out straight in the window gets a widget of its own.
            QLayout* controls = item->layout();
            box->takeAt(i);
            controls->setParent(nullptr);
            row = new QWidget(window);
            row->setLayout(controls);
            controls->setContentsMargins(0, 0, 0, 0);
            box->insertWidget(i, row);
            item = box->itemAt(i);
        }
        const int height = item->sizeHint().height();
        const int stretch = box->stretch(i);
        const Qt::Alignment alignment = item->alignment();
        auto* strip = new QScrollArea(window);
        strip->setObjectName(QStringLiteral("hoofScrolledRow"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setFocusPolicy(Qt::NoFocus);
        strip->setWidgetResizable(true);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        delete box->replaceWidget(row, strip);
        box->setStretch(i, stretch);
        box->setAlignment(strip, alignment);
        row->setMinimumHeight(height);
        strip->setWidget(row);
        // Room for the row and the bar it scrolls by, shown or not: the rows below stay put.
        strip->setFixedHeight(height + strip->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, strip));
        row->show();
        ShowWithWindow(strip);
        changed = true;
    }
    if (changed) box->activate();
    return changed;
}

} // namespace

namespace {

// A page the window's controls move onto. It belongs to the window from the start: controls
// moved within one window keep their places in its tab order, so Tab runs through them as
// it did and the window's first field stays first.
QWidget* NewControlsPage(QWidget* window)
{
    auto* controls = new QWidget(window);
    controls->setObjectName(QStringLiteral("hoofScrolledControls"));
    return controls;
}

// Moves controls onto a page of their own, keeping each shown or hidden as it was.
void MoveOnto(QWidget* page, const QList<QWidget*>& controls)
{
    for (QWidget* control : controls) {
        const bool shown = !control->isHidden();
        control->setParent(page);
        control->setVisible(shown);
    }
}

// The scroll area a window's controls scroll in.
QScrollArea* NewControlsArea(QWidget* window, QWidget* controls, bool resizable)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("hoofScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, never to the area that scrolls them.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(resizable);
    area->setWidget(controls);
    return area;
}

// A hand-placed window too tall for the room whose buttons lie in a row below all its
// other controls (a form's 集計, クリア, 閉じる): the controls above scroll and the row
// stays under them, so the buttons are in view without scrolling. False when the window
// has no such row or the row alone would not fit.
bool KeepButtonRowInView(QWidget* window, QSize full, QSize most)
{
    if (full.width() > most.width()) return false;
    QList<QWidget*> row, others;
    int rowTop = full.height();
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue;
        if (qobject_cast<QPushButton*>(control)) {
            row.append(control);
            rowTop = std::min(rowTop, control->y());
        } else {
            others.append(control);
        }
    }
    int above = 0;
    for (QWidget* control : others)
        above = std::max(above, control->geometry().bottom() + 1);
    for (QWidget* button : row)
        if (button->geometry().bottom() + 1 <= above) return false;
    if (row.isEmpty() || rowTop < above) return false;
    const int stripTop = above;
    const int stripHeight = full.height() - stripTop;
    if (stripHeight <= 0 || stripHeight * 3 > most.height()) return false;

    QWidget* controls = NewControlsPage(window);
    controls->setFixedSize(full.width(), stripTop);
    MoveOnto(controls, others);
    QScrollArea* area = NewControlsArea(window, controls, false);
    auto* strip = new QWidget(window);
    strip->setObjectName(QStringLiteral("hoofButtonRow"));
    strip->setFixedHeight(stripHeight);
    for (QWidget* button : row) {
        const bool shown = !button->isHidden();
        const QPoint at = button->pos();
        button->setParent(strip);
        button->move(at.x(), at.y() - stripTop);
        button->setVisible(shown);
    }
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(area, 1);
    outer->addWidget(strip);
    ShowWithWindow(area);
    ShowWithWindow(strip);
    window->setMinimumSize(0, 0);
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    window->setMaximumSize(full.grownBy(QMargins(0, 0, bar, 0)));
    window->resize(QSize(full.width() + bar, full.height()).boundedTo(most));
    window->setProperty(ScrolledProperty, true);
    return true;
}

} // namespace

bool ScrollWhenLargerThan(QWidget* window, QSize most)
{
    if (!window || window->property(ScrolledProperty).toBool()) return false;
    // A control moved to another parent gives up the keyboard: the one that had it gets it
    // back, so fitting a window to its room never moves its focus.
    struct TKeptFocus
    {
        QPointer<QWidget> Focus;
        ~TKeptFocus()
        {
            if (Focus && Focus->window()->focusWidget() != Focus) Focus->setFocus(Qt::OtherFocusReason);
        }
    } kept;
    if (QWidget* focus = window->window()->focusWidget(); focus && window->isAncestorOf(focus)) kept.Focus = focus;
    QLayout* layout = window->layout();
    if (layout) layout->activate();
    auto fits = [most](QSize size) { return size.width() <= most.width() && size.height() <= most.height(); };
    if (layout && !fits(layout->totalMinimumSize()) && ScrollWideRowsBesideGrids(window, most) &&
        fits(layout->totalMinimumSize().expandedTo(window->minimumSize().boundedTo(most)))) {
        window->setMinimumSize(window->minimumSize().boundedTo(most));
        return true;
    }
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
    if (!layout && KeepButtonRowInView(window, full, most)) return true;
    QWidget* controls = NewControlsPage(window);
    // The layout goes with the controls it places; controls placed by hand keep their
    // places on a page of the window's full size.
    if (layout)
        controls->setLayout(layout);
    else
        controls->setFixedSize(full);
    QList<QWidget*> placed;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow() && control != controls) placed.append(control);
    MoveOnto(controls, placed);
    QScrollArea* area = NewControlsArea(window, controls, layout != nullptr);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    ShowWithWindow(area);
    window->setMinimumSize(0, 0);
    // Never larger than it was designed to grow: its controls' page and the scroll bars.
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    window->setMaximumSize(layout ? largest : full.grownBy(QMargins(0, 0, bar, bar)));
    // Room for the bar the other way too: a page cut in height is narrowed by its bar, so
    // without it the page would scroll sideways and that bar would cover its bottom.
    QSize size = full;
    if (full.height() > most.height()) size.rwidth() += bar;
    if (full.width() > most.width()) size.rheight() += bar;
    window->resize(size.boundedTo(most));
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
    if (room.Main) room.Frame = WindowFrame(room.Main);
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

QMargins WindowFrame(const QWidget* window)
{
    if (!window) return {};
    window = window->window();
    if (AssumedFrame) return *AssumedFrame;
    // The platform's word as it stands: the widget learns of a frame told late only with
    // its next move or resize.
    if (const QWindow* handle = window->windowHandle(); handle && handle->handle()) return handle->frameMargins();
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void SetAssumedWindowFrame(std::optional<QMargins> frame)
{
    AssumedFrame = frame;
}

QPoint FramePlace(const QWidget* window)
{
    if (!window) return {};
    const QMargins frame = WindowFrame(window);
    return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void PlaceFrame(QWidget* window, QPoint place, QSize size)
{
    if (!window) return;
    const QMargins frame = WindowFrame(window);
    const QRect inner(place + QPoint(frame.left(), frame.top()), size);
    if (inner != window->geometry()) window->setGeometry(inner);
    // No frame told yet: the window manager is asked to put the frame's corner there.
    if (frame.isNull() && window->windowHandle()) window->windowHandle()->setFramePosition(place);
}

void PlaceByFrame(QWidget* window)
{
    // A move before the platform window exists is one of the frame (Qt asks the window
    // manager to keep the frame's corner); a later placing by the inside asks for the
    // inside's, which PlaceFrame undoes while no frame is told.
    if (window && !window->testAttribute(Qt::WA_WState_Created)) window->move(window->pos());
}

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
    KeepAppEventFilter(ScreenFit, keep);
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

TChildFormPlacement KeptChildPlacement(std::int32_t TConfig::*width, std::int32_t TConfig::*height)
{
    TChildFormPlacement placement{.AtOrigin = true};
    if (!Config) return placement;
    placement.Saved = QSize(Config->*width, Config->*height);
    placement.SavedIsDefault = !Config->HoldsWindowSize(Config->*width, Config->*height);
    placement.Maximized = Config->ChildFormMaximize;
    return placement;
}

void ShowChildFormAtOrigin(QWidget* form, std::int32_t TConfig::*width, std::int32_t TConfig::*height, QSize wanted)
{
    TChildFormPlacement placement = KeptChildPlacement(width, height);
    if (!wanted.isEmpty() && (placement.Saved.isEmpty() || placement.Saved == QSize(800, 600))) {
        placement.Saved = {};
        placement.Wanted = wanted;
    }
    OpenChildForm(form, placement);
}

QSize ChildFormSize(const QWidget* form)
{
    if (auto* child = qobject_cast<const QMdiSubWindow*>(form->parentWidget())) {
        // A size fitted to a smaller room is not the user's choice: the wish stays saved.
        const QSize wished = child->property(WishedProperty).toSize();
        if (wished.isValid() && child->size() == child->property(FittedProperty).toSize()) return wished;
        return child->size();
    }
    return form->size();
}

bool ChildFormMaximized(const QWidget* form)
{
    const auto* child = qobject_cast<const QMdiSubWindow*>(form->parentWidget());
    return child ? child->isMaximized() : form->isMaximized();
}

void KeepChildWish(QWidget* child, QSize wished)
{
    if (!child) return;
    const bool kept = wished.isValid() && wished != child->size();
    child->setProperty(WishedProperty, kept ? wished : QSize());
    child->setProperty(FittedProperty, kept ? child->size() : QSize());
}

void FitChildToArea(QMdiSubWindow* child)
{
    if (!child || !child->mdiArea() || child->isMaximized() || child->isMinimized() || child->isShaded()) return;
    const QSize area = child->mdiArea()->viewport()->size();
    if (area.isEmpty()) return;
    QSize wished = child->property(WishedProperty).toSize();
    // Resized by the user since it was fitted: that size is the wish now.
    if (!wished.isValid() || child->size() != child->property(FittedProperty).toSize()) wished = child->size();
    if (QWidget* form = child->widget()) ScrollWhenLargerThan(form, area.shrunkBy(child->contentsMargins()));
    const QSize size = wished.boundedTo(area).expandedTo(child->minimumSize());
    const QPoint at = KeptOn(child->pos(), size, QRect(QPoint(0, 0), area));
    if (size != child->size() || at != child->pos()) child->setGeometry(QRect(at, size));
    KeepChildWish(child, wished);
}

void SetFormMaker(const QString& name, TFormMaker maker)
{
    FormMakers()[name] = std::move(maker);
}

std::vector<QString> FormMakerNames()
{
    std::vector<QString> names;
    for (const auto& [name, maker] : FormMakers())
        names.push_back(name);
    return names;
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
