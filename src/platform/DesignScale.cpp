#include "platform/DesignScale.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QWidget>

namespace {
double Fixed = 0;
double Measured = 0;

// Texts of the three widths the design font drew: digits and half-width kana 6 pixels
// a character, kanji and kana 12.
struct TReference
{
    const char* Text;
    double DesignWidth;
};
constexpr TReference References[] = {
    {"0123456789", 60},
    {"ｱｲｳｴｵｶｷｸｹｺ", 60},
    {"競走馬の成績一覧", 96},
};

double Measure()
{
    const QFontMetricsF metrics(QApplication::font());
    double scale = 1;
    for (const TReference& r : References)
        scale = std::max(scale, metrics.horizontalAdvance(QString::fromUtf8(r.Text)) / r.DesignWidth);
    return scale;
}

const char* const ScaledProperty = "hoofDesignScaled";

bool InsideScrollArea(const QWidget* w, const QWidget* form)
{
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}
} // namespace

double DesignScale()
{
    if (Fixed > 0) return Fixed;
    if (Measured <= 0) Measured = Measure();
    return Measured;
}

int Scaled(int designPixels)
{
    return static_cast<int>(std::lround(designPixels * DesignScale()));
}

int Unscaled(int pixels)
{
    return static_cast<int>(std::lround(pixels / DesignScale()));
}

void SetDesignScale(double scale)
{
    Fixed = scale;
    Measured = 0;
}

void ScaleDesignSizes(QWidget* form, bool ownSize)
{
    if (!form || form->property(ScaledProperty).toBool()) return;
    form->setProperty(ScaledProperty, true);
    if (DesignScale() <= 1) return;
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    for (QWidget* w : widgets) {
        // Views lay out their own parts; other windows scale themselves.
        if (w != form && (w->isWindow() || InsideScrollArea(w, form))) continue;
        const QSize min = w->minimumSize(), max = w->maximumSize();
        if (max.width() < QWIDGETSIZE_MAX) w->setMaximumWidth(Scaled(max.width()));
        if (max.height() < QWIDGETSIZE_MAX) w->setMaximumHeight(Scaled(max.height()));
        if (min.width() > 0) w->setMinimumWidth(Scaled(min.width()));
        if (min.height() > 0) w->setMinimumHeight(Scaled(min.height()));
        const QWidget* parent = w->parentWidget();
        const bool placedByHand = w != form && parent && !parent->layout();
        if (placedByHand || (w == form && ownSize && w->testAttribute(Qt::WA_Resized))) {
            const QRect r = w->geometry();
            w->setGeometry(Scaled(r.x()), Scaled(r.y()), Scaled(r.width()), Scaled(r.height()));
        }
    }
}
