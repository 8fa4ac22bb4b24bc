#include "platform/DesignScale.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QTextDocument>
#include <QWidget>

namespace {
double Fixed = 0;
double Measured = 0;
double MeasuredHeight = 0;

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

// The height of a line of mixed text as a text layout sets it, fallback fonts included.
double MeasureHeight()
{
    QTextDocument doc;
    doc.setDefaultFont(QApplication::font());
    doc.setDocumentMargin(0);
    doc.setPlainText(QStringLiteral("競走馬Ag12"));
    return std::max(DesignScale(), doc.size().height() / 12.0);
}

const char* const ScaledProperty = "hoofDesignScaled";

bool InsideScrollArea(const QWidget* w, const QWidget* form)
{
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// A scale measured once, unless fixed.
double ScaleOf(double& measured, double (*measure)())
{
    if (Fixed > 0) return Fixed;
    if (measured <= 0) measured = measure();
    return measured;
}

int Rounded(double pixels)
{
    return static_cast<int>(std::lround(pixels));
}
} // namespace

double DesignScale()
{
    return ScaleOf(Measured, &Measure);
}

int Scaled(int designPixels)
{
    return Rounded(designPixels * DesignScale());
}

int Unscaled(int pixels)
{
    return Rounded(pixels / DesignScale());
}

namespace {
// The item views' text and header margins beyond the design's 2 pixels a side; none
// while sizes are drawn exactly as designed.
int ExtraColumnPadding()
{
    return DesignScale() > 1 ? 4 : 0;
}
} // namespace

int ScaledColumn(int designPixels)
{
    return designPixels > 0 ? Scaled(designPixels) + ExtraColumnPadding() : designPixels;
}

int UnscaledColumn(int pixels)
{
    const int padding = ExtraColumnPadding();
    return pixels > padding ? Unscaled(pixels - padding) : std::min(pixels, 1);
}

double DesignHeightScale()
{
    return ScaleOf(MeasuredHeight, &MeasureHeight);
}

int ScaledHeight(int designPixels)
{
    return Rounded(designPixels * DesignHeightScale());
}

int UnscaledHeight(int pixels)
{
    return Rounded(pixels / DesignHeightScale());
}

void SetDesignScale(double scale)
{
    Fixed = scale;
    Measured = 0;
    MeasuredHeight = 0;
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
        if (max.height() < QWIDGETSIZE_MAX) w->setMaximumHeight(ScaledHeight(max.height()));
        if (min.width() > 0) w->setMinimumWidth(Scaled(min.width()));
        if (min.height() > 0) w->setMinimumHeight(ScaledHeight(min.height()));
        const QWidget* parent = w->parentWidget();
        const bool placedByHand = w != form && parent && !parent->layout();
        if (placedByHand || (w == form && ownSize && w->testAttribute(Qt::WA_Resized))) {
            const QRect r = w->geometry();
            w->setGeometry(Scaled(r.x()), ScaledHeight(r.y()), Scaled(r.width()), ScaledHeight(r.height()));
        }
    }
}
