#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The start notice "情報": JV-Link or UmaConn is not installed; Yes opens the page
// where it can be had. The check box "次回から表示しない" is stored whatever the answer.
class TfrmStartMessage : public QDialog
{
    Q_OBJECT

public:
    enum class TKind
    {
        JVLink,
        NVLink
    };

    explicit TfrmStartMessage(QWidget* parent = nullptr);

    void SetJVMessage();
    void SetNVMessage();
    TKind Kind() const { return FKind; }

    QLabel* lblMsg;
    QCheckBox* chkDoNotDisplay;
    QPushButton* btnYes;
    QPushButton* btnNo;

    void btnYesClick();
    void btnNoClick();

    // The answer Yes.
    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;

    void done(int result) override;

private:
    void FormClose();

    TKind FKind = TKind::JVLink;
};

// The notices' texts.
QString StartMessageText(TfrmStartMessage::TKind kind);
