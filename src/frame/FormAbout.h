#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "バージョン情報": the picture with the version and an OK button.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    void SetVersion(const QString& text);

    QLabel* imgAbout;
    QLabel* lblVersion;
    QPushButton* btnOK;
};
