#include "platform/DesignScale.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextDocument>
#include <QWidget>

namespace {
double Fixed = 0, FixedHeight = 0, FixedLine = 0;
double Measured = 0;
double MeasuredHeight = 0;
double MeasuredLine = 0;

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

// The height of a line as the font's own metrics give it, which is what a one-line
// control draws its text in (a text layout sets Japanese from a fallback font on
// taller lines than its glyphs need).
double MeasureLine()
{
    return std::max(1.0, QFontMetricsF(QApplication::font()).height() / 12.0);
}

const char* const ScaledProperty = "hoofDesignScaled";

// Controls that show one line of text: their height is that line and their frame.
bool IsLineControl(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) return !label->wordWrap();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QProgressBar*>(w);
}

bool InsideScrollArea(const QWidget* w, const QWidget* form)
{
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// A scale measured once, unless fixed.
double ScaleOf(double& measured, double (*measure)(), double fixed)
{
    if (Fixed > 0) return fixed;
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
    return ScaleOf(Measured, &Measure, Fixed);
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

int UnscaledColumnHolding(int pixels)
{
    int design = UnscaledColumn(pixels);
    while (ScaledColumn(design) < pixels)
        ++design;
    return design;
}

double DesignHeightScale()
{
    return ScaleOf(MeasuredHeight, &MeasureHeight, FixedHeight);
}

int ScaledHeight(int designPixels)
{
    return Rounded(designPixels * DesignHeightScale());
}

int UnscaledHeight(int pixels)
{
    return Rounded(pixels / DesignHeightScale());
}

double DesignLineScale()
{
    return ScaleOf(MeasuredLine, &MeasureLine, FixedLine);
}

int ScaledControlHeight(const QWidget* control, int designPixels)
{
    const int slot = ScaledHeight(designPixels);
    if (!IsLineControl(control)) return slot;
    const int line = std::max(Rounded(designPixels * DesignLineScale()), control->minimumSizeHint().height());
    return std::min(slot, line);
}

void SetDesignScale(double scale, double heightScale, double lineScale)
{
    Fixed = scale;
    FixedHeight = heightScale > 0 ? heightScale : scale;
    FixedLine = lineScale > 0 ? lineScale : scale;
    Measured = 0;
    MeasuredHeight = 0;
    MeasuredLine = 0;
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
        const bool control = w != form;
        // A one-line control of a fixed height is as high as its line needs.
        const bool fixedHeight = min.height() == max.height();
        if (max.width() < QWIDGETSIZE_MAX) w->setMaximumWidth(Scaled(max.width()));
        if (min.width() > 0) w->setMinimumWidth(Scaled(min.width()));
        if (fixedHeight && control && min.height() > 0) {
            w->setFixedHeight(ScaledControlHeight(w, min.height()));
        } else {
            if (max.height() < QWIDGETSIZE_MAX) w->setMaximumHeight(ScaledHeight(max.height()));
            if (min.height() > 0) w->setMinimumHeight(ScaledHeight(min.height()));
        }
        const QWidget* parent = w->parentWidget();
        const bool placedByHand = control && parent && !parent->layout();
        if (placedByHand) {
            // Centred in the room the design gave it, so rows of controls stay aligned.
            const QRect r = w->geometry();
            const int slot = ScaledHeight(r.height()), height = ScaledControlHeight(w, r.height());
            w->setGeometry(Scaled(r.x()), ScaledHeight(r.y()) + (slot - height) / 2, Scaled(r.width()), height);
        } else if (w == form && ownSize && w->testAttribute(Qt::WA_Resized)) {
            // Only the size: a window given a place would no longer be centred over its
            // owner when it shows.
            w->resize(Scaled(w->width()), ScaledHeight(w->height()));
        }
    }
}
