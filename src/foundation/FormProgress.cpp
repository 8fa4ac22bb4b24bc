/*
 * Shows how far a long operation has come, in a small fixed-size window with a message, a bar, two
 * counters and a Cancel button. The operation calls ShowProgress, then SetMaxCount, then SetCount
 * or StepCount as it goes, and polls IsCanceled. FPosition and FMax hold the real 64-bit figures,
 * and UpdateBar maps them onto the bar after each change. While Cancel is offered, a timer
 * switches the application cursor between hourglass and arrow, depending on whether the mouse is
 * over the rectangle recorded when the window was shown.
 */
#include "foundation/FormProgress.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/EventPump.h"
#include "foundation/MessageBoxes.h"

TfrmProgress* frmProgress = nullptr;

namespace {

constexpr int ClientWidth = 284;
constexpr int ClientHeight = 135;
constexpr int MessageTopWithBar = 28;
constexpr int MessageTopAlone = 52;
constexpr int MessagePixelSize = 16;
// Below the lower message line, above the bar.
constexpr int CountTop = 72;

// Each count hugs the slash, so "12 / 345" reads as one figure.
QLabel* MakeCount(QWidget* parent, const char* name, int left, Qt::Alignment side)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(side | Qt::AlignVCenter);
    label->setGeometry(left, CountTop, 90, 16);
    return label;
}

} // namespace

// With CustomizeWindowHint only the hints named here apply, so the window has a title but asks for
// no close button.
TfrmProgress::TfrmProgress(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("処理中"));
    setFixedSize(ClientWidth, ClientHeight);

    lblMsg = new QLabel(QStringLiteral("しばらくお待ち下さい"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    QFont bold = lblMsg->font();
    bold.setBold(true);
    bold.setPixelSize(MessagePixelSize);
    lblMsg->setFont(bold);
    // Room for the descenders of a 16-pixel line.
    lblMsg->setGeometry((ClientWidth - 249) / 2, 25, 249, MessagePixelSize + 4);

    // The counters lie symmetrically about the middle, x = 142: the left one ends at 40 + 90 =
    // 130, the slash covers 134 to 150, and the right one starts at 154.
    txtReadingCount = MakeCount(this, "txtReadingCount", 40, Qt::AlignRight);
    lblSlash = new QLabel(QStringLiteral("/"), this);
    lblSlash->setObjectName(QStringLiteral("lblSlash"));
    lblSlash->setAlignment(Qt::AlignCenter);
    lblSlash->setGeometry(134, CountTop, 16, 16);
    txtTotalReadCount = MakeCount(this, "txtTotalReadCount", 154, Qt::AlignLeft);

    prbProgressBar = new QProgressBar(this);
    prbProgressBar->setObjectName(QStringLiteral("prbProgressBar"));
    prbProgressBar->setTextVisible(false);
    prbProgressBar->setGeometry((ClientWidth - 249) / 2, 88, 249, 14);
    // Needs the bar to exist already; it starts at 0 of the initial total, 100.
    UpdateBar();

    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry((ClientWidth - 75) / 2, 106, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

    timProgress = new QTimer(this);
    timProgress->setObjectName(QStringLiteral("timProgress"));
    timProgress->setInterval(500);
    connect(timProgress, &QTimer::timeout, this, &TfrmProgress::timProgressTimer);
}

void TfrmProgress::ShowProgress(const QString& message, bool showBar, bool showCancel, bool showCounters)
{
    // Clears a Cancel left over from the previous operation. The total is not reset, so
    // SetMaxCount belongs after this call.
    FCanceled = false;
    lblMsg->setText(message);
    FPosition = 0;
    UpdateBar();
    prbProgressBar->setVisible(showBar);
    btnCancel->setVisible(showCancel);
    txtReadingCount->setVisible(showCounters);
    lblSlash->setVisible(showCounters);
    txtTotalReadCount->setVisible(showCounters);
    lblMsg->move(lblMsg->x(), showBar || showCancel ? MessageTopWithBar : MessageTopAlone);
    // Placed only when it comes up from hidden, so a second call during an operation does not make
    // the window jump.
    if (!isVisible()) CentreOnMainWindow();
    show();
    if (showCancel)
        timProgress->start();
    else
        timProgress->stop();
    // Lets the window paint before the caller's work holds up the event loop. Other pending events
    // are handled here too.
    ProcessMessages();
}

void TfrmProgress::SetMaxCount(int64_t total)
{
    // A negative total counts as 0, which keeps the range valid for the clamps in SetCount and
    // StepCount. The bar is shown even if ShowProgress hid it.
    FMax = std::max<int64_t>(total, 0);
    FPosition = 0;
    UpdateBar();
    prbProgressBar->show();
    txtTotalReadCount->setText(QString::number(total));
}

void TfrmProgress::SetCount(int64_t count)
{
    // Only the bar is clamped: with a total of 100, a count of 120 fills the bar while the label
    // reads 120. StepCount differs, as its label shows the clamped position.
    FPosition = std::clamp<int64_t>(count, 0, FMax);
    UpdateBar();
    txtReadingCount->setText(QString::number(count));
    // Loops that seldom pump still see the bar move.
    prbProgressBar->repaint();
}

void TfrmProgress::StepCount(int64_t step)
{
    FPosition = std::clamp<int64_t>(FPosition + step, 0, FMax);
    UpdateBar();
    txtReadingCount->setText(QString::number(FPosition));
}

void TfrmProgress::UpdateBar()
{
    // QProgressBar counts in int and shows a busy bar for an empty range.
    if (FMax <= 0) {
        prbProgressBar->setRange(0, 1);
        prbProgressBar->setValue(0);
    } else if (FMax <= INT_MAX) {
        prbProgressBar->setRange(0, static_cast<int>(FMax));
        prbProgressBar->setValue(static_cast<int>(FPosition));
    } else {
        prbProgressBar->setRange(0, INT_MAX);
        // Scales by the fraction done, since the total does not fit in int. With a total of
        // 4294967294 and a position of 2147483647 the fraction is 0.5, giving 1073741823 of
        // INT_MAX.
        prbProgressBar->setValue(static_cast<int>(static_cast<double>(FPosition) / FMax * INT_MAX));
    }
}

bool TfrmProgress::IsOverShownRect(const QPoint& p) const
{
    // The right and bottom edges are left plus width and top plus height, both inside.
    return !FShownRect.isNull() && p.x() >= FShownRect.left() && p.x() <= FShownRect.left() + FShownRect.width() &&
           p.y() >= FShownRect.top() && p.y() <= FShownRect.top() + FShownRect.height();
}

void TfrmProgress::btnCancelClick()
{
    // Only sets a flag. The operation must let events run for the click to arrive, and must poll
    // IsCanceled to stop.
    FCanceled = true;
}

void TfrmProgress::timProgressTimer()
{
    // Without a Cancel button there is nothing to point at, so the cursor is left alone.
    if (!btnCancel->isVisibleTo(this)) return;
    try {
        SetScreenCursor(IsOverShownRect(QCursor::pos()) ? TScreenCursor::crArrow : TScreenCursor::crHourGlass);
    } catch (...) {
        SetScreenCursor(TScreenCursor::crHourGlass);
    }
}

void TfrmProgress::CentreOnMainWindow()
{
    QRect area;
    // A missing or hidden owner falls through to the primary screen. With no screen either, the
    // area stays null and the window is not moved.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr; main && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isNull()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfrmProgress::FormShow()
{
    // Taken at show time only; dragging the window later does not update it.
    FShownRect = frameGeometry();
}

void TfrmProgress::FormClose()
{
    // Reached from both hiding and closing; stopping a timer that is already stopped does nothing.
    timProgress->stop();
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmProgress::hideEvent(QHideEvent* event)
{
    FormClose();
    QWidget::hideEvent(event);
}

void TfrmProgress::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}
