/*
 * Builds a fixed-size dialog with a picture, the version text over it and an OK button that closes
 * it.
 */
#include "frame/FormAbout.h"

#include <QLabel>
#include <QPushButton>

#include "frame/FormMain.h"
#include "frame/FormSplash.h"

// Without a parent the dialog belongs to the main window. CustomizeWindowHint limits the title bar
// to the hints named here.
TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent ? parent : frmMain,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(360, 277);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(palette);

    imgAbout = new QLabel(this);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    imgAbout->setGeometry(0, 0, 360, 240);
    imgAbout->setPixmap(MakeHooflinePicture());
    lblVersion = MakeVersionLabel(this);
    lblVersion->setGeometry(160, 211, 190, 22);
    // The label lies inside the picture's 240 pixels, so it has to be above it in the stacking
    // order.
    lblVersion->raise();

    btnOK = new QPushButton(QStringLiteral("O   K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(140, 246, 80, 26);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

// The caller sets the text after construction and before showing the dialog.
void TfrmAbout::SetVersion(const QString& text)
{
    lblVersion->setText(text);
}
