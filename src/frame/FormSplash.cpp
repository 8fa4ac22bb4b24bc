/*
 * Draws the program's picture in code and shows it with the version in a frameless window that
 * stays on top. The constructor prepares a single-shot timer but does not start it. When it fires,
 * the main window is enabled and the splash closes, which also deletes it, so frmSplash turns null
 * by itself.
 */
#include "frame/FormSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "frame/FormMain.h"
#include "platform/EventPump.h"

// A QPointer because the splash deletes itself on closing: users must test it each time rather
// than keep a plain pointer.
QPointer<TfrmSplash> frmSplash;

QPixmap MakeHooflinePicture()
{
    QPixmap picture(360, 240);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Evening sky over a turf course.
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(38, 44, 104));
    // The stops at 0.62 and 0.63 lie about 2 pixels apart, near y 150, which makes a sharp horizon
    // instead of a blend from sky to turf.
    sky.setColorAt(0.62, QColor(122, 136, 196));
    sky.setColorAt(0.63, QColor(46, 120, 62));
    sky.setColorAt(1, QColor(22, 78, 36));
    p.fillRect(picture.rect(), sky);
    // The running rail.
    p.setPen(QPen(QColor(245, 245, 245), 3));
    p.drawLine(0, 168, 360, 160);
    p.setPen(QPen(QColor(245, 245, 245), 2));
    // The posts follow the rail, which rises 8 pixels over 360, or 1 in 45. At x 330 the
    // whole-number division gives 7, so that post runs from y 161 to 175.
    for (int x = 10; x < 360; x += 40)
        p.drawLine(x, 168 - x / 45, x, 182 - x / 45);
    // A horseshoe.
    QPainterPath shoe;
    // Two curves, mirrored about x 290, meet at the top at y 30 and leave the shoe open at the
    // bottom between x 268 and 312.
    shoe.moveTo(268, 96);
    shoe.cubicTo(236, 96, 236, 30, 290, 30);
    shoe.cubicTo(344, 30, 344, 96, 312, 96);
    p.setPen(QPen(QColor(232, 192, 92), 11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shoe);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 70, 30));
    for (const QPointF& nail : {QPointF(254, 70), QPointF(262, 44), QPointF(318, 44), QPointF(326, 70)})
        p.drawEllipse(nail, 2.2, 2.2);
    // The name.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(44);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    // The shadow goes first, half transparent and 2 pixels to the right and down, so the white
    // name covers most of it.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRect(22, 104, 320, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Hoofline"));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(20, 102, 320, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Hoofline"));
    return picture;
}

QLabel* MakeVersionLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Ver.1.0.0"), parent);
    label->setObjectName(QStringLiteral("lblVersion"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setGeometry(160, 212, 190, 22);
    return label;
}

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Two pixels higher than the picture, which sits at y 1, so one row stays free above and below
    // it.
    setFixedSize(360, 242);
    setStyleSheet(QStringLiteral("#frmSplash { border: 1px solid black; }"));
    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setGeometry(0, 1, 360, 240);
    imgSplash->setPixmap(MakeHooflinePicture());
    lblVersion = MakeVersionLabel(this);
    lblVersion->raise();

    timSplash = new QTimer(this);
    timSplash->setObjectName(QStringLiteral("timSplash"));
    timSplash->setInterval(2000);
    timSplash->setSingleShot(true);
    connect(timSplash, &QTimer::timeout, this, &TfrmSplash::timSplashTimer);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Lets pending events run so that the new text can appear while the caller is still busy. Other
// handlers may run in that time as well, the timeout included.
void TfrmSplash::SetVersion(const QString& text)
{
    lblVersion->setText(text);
    ProcessMessages();
}

void TfrmSplash::timSplashTimer()
{
    // Enabled before the splash closes, so that the main window can take over the activation.
    if (frmMain) frmMain->setEnabled(true);
    close();
}
