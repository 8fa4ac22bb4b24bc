#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// The picture of the splash and of the version dialog (360 by 240), drawn here.
QPixmap MakeHooflinePicture();
// The version label as both windows place it, in the picture's lower right corner.
QLabel* MakeVersionLabel(QWidget* parent);

// The splash: the picture with the version, on top, for two seconds at start-up.
class TfrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    void SetVersion(const QString& text);
    void timSplashTimer();

    QLabel* imgSplash;
    QLabel* lblVersion;
    QTimer* timSplash;
};

extern QPointer<TfrmSplash> frmSplash;
