#include "platform/TabBarArrows.h"

#include <QEvent>
#include <QTabBar>
#include <QToolButton>

#include "platform/AppEventFilter.h"

namespace {

class TTabBarArrows : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A tab bar makes its arrows as it is made and polishes before it first shows.
        if (event->type() != QEvent::Polish) return false;
        auto* bar = qobject_cast<QTabBar*>(watched);
        if (!bar) return false;
        for (QToolButton* arrow : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            arrow->setFocusPolicy(Qt::NoFocus);
        return false;
    }
};

TTabBarArrows* Arrows = nullptr;

} // namespace

void KeepTabBarArrowsOutOfTabOrder(bool on)
{
    KeepAppEventFilter(Arrows, on);
}
