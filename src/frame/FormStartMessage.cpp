/*
 * Tells the user at start that a data link is not installed and offers to get it. The caller picks
 * the notice with SetJVMessage or SetNVMessage; the FKind they set decides the text, the action
 * behind Yes and the Config flag that takes the tick. Both buttons and Escape end in done, which
 * stores the tick before the dialog closes.
 */
#include "frame/FormStartMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "foundation/ClassConfig.h"
#include "frame/FormMain.h"

// A kind other than JVLink gets the UmaConn text. A third kind would need its own branch here, in
// btnYesClick and in FormClose.
QString StartMessageText(TfrmStartMessage::TKind kind)
{
    if (kind == TfrmStartMessage::TKind::JVLink)
        return QStringLiteral("JV-Linkがインストールされていません\n\nJV-"
                              "Linkがインストールされていないとデータの取得・登録ができませんので"
                              "、\nJRA-VANからJV-Linkをダウンロードして、インストールして下さい."
                              "\nインストールした場合はHooflineを再起動して"
                              "下さい.\n\nJRA-VANのホームページを開きますか？");
    return QStringLiteral("UmaConnがインストールされていません\n\nUmaConnがインストールされていないと地方競馬のデータ取"
                          "得・登録ができません.\nUmaConnをインストールしますか？");
}

// The label starts empty although FKind already reads JVLink, so one of the two message setters
// must run before the dialog is shown.
TfrmStartMessage::TfrmStartMessage(QWidget* parent)
    : QDialog(parent ? parent : frmMain, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmStartMessage"));
    setWindowTitle(QStringLiteral("情報"));
    setModal(true);
    setFixedSize(494, 169);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(16, 8, 470, 108);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMsg->setWordWrap(true);

    chkDoNotDisplay = new QCheckBox(QStringLiteral("次回から表示しない"), this);
    chkDoNotDisplay->setObjectName(QStringLiteral("chkDoNotDisplay"));
    chkDoNotDisplay->setGeometry(16, 132, 220, 24);

    btnYes = new QPushButton(QStringLiteral("はい"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setGeometry(300, 130, 88, 28);
    btnYes->setDefault(true);
    btnNo = new QPushButton(QStringLiteral("いいえ"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setGeometry(396, 130, 88, 28);
    connect(btnYes, &QPushButton::clicked, this, &TfrmStartMessage::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &TfrmStartMessage::btnNoClick);
}

void TfrmStartMessage::SetJVMessage()
{
    FKind = TKind::JVLink;
    lblMsg->setText(StartMessageText(FKind));
}

void TfrmStartMessage::SetNVMessage()
{
    FKind = TKind::NVLink;
    lblMsg->setText(StartMessageText(FKind));
}

void TfrmStartMessage::btnYesClick()
{
    // Triggered while the dialog is still open. Without a main window Yes only closes the notice.
    if (frmMain) (FKind == TKind::JVLink ? frmMain->actWebOpenJV : frmMain->actWebDownloadUmaConn)->trigger();
    done(mrYes);
}

void TfrmStartMessage::btnNoClick()
{
    done(mrNo);
}

// Escape comes through reject with result 0 and leaves here as mrNo, 7, so callers see just the
// two answers.
void TfrmStartMessage::done(int result)
{
    // Escape answers No; the tick is kept whichever way the notice closes.
    if (result != mrYes) result = mrNo;
    // Runs before the base class ends the dialog, so the flag is already stored when the caller
    // gets the answer.
    FormClose();
    QDialog::done(result);
}

// Writes the box's state either way, so an empty box also clears a flag set earlier. The two kinds
// have separate flags; silencing one notice leaves the other.
void TfrmStartMessage::FormClose()
{
    if (!Config) return;
    if (FKind == TKind::JVLink)
        Config->JVStartMsgDoNotDisplay = chkDoNotDisplay->isChecked();
    else
        Config->NVStartMsgDoNotDisplay = chkDoNotDisplay->isChecked();
    Config->SaveConfig();
}
