/*
 * Builds the settings dialog of either simulated service and the Rakuten login prompt, and
 * registers both, with the bet result window, as the dialogs the simulated controls call. The
 * constructor loads the stored settings into the edits, and OK writes them back through
 * SaveSettings. Accounts take another path: the add and remove buttons change the account store at
 * once, so Cancel does not undo them. FService decides which fields exist, which account section
 * is listed and how a new account is checked.
 */
#include "services/FormFeedSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitTypedDigits.h"
#include "services/FormBetResult.h"

namespace {

QLineEdit* FolderRow(QWidget* parent, QFormLayout* form, const QString& label, const QString& value)
{
    auto* row = new QWidget(parent);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(value, row);
    // Room for a typical path, so the folder is readable without scrolling the edit.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto* browse = new QPushButton("参照...", row);
    lay->addWidget(edit, 1);
    lay->addWidget(browse);
    // The dialog is the context object of the connection, so the handler goes when the dialog does
    // and cannot run with a dangling edit.
    QObject::connect(browse, &QPushButton::clicked, parent, [parent, edit] {
        QString dir = QFileDialog::getExistingDirectory(parent, "フォルダの選択", edit->text());
        // A cancelled folder dialog returns an empty string, and the folder already entered then
        // stays.
        if (!dir.isEmpty()) edit->setText(dir);
    });
    form->addRow(label, row);
    return edit;
}

QLineEdit* SecretEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// The settings are loaded before the body runs because the edits are filled from them.
// SaveSettings later changes three fields of this same object, so anything else in it keeps its
// loaded value.
TfrmFeedSettings::TfrmFeedSettings(TFeedService service, QWidget* parent)
    : QDialog(parent), FService(service), FSettings(TSimulatorSettings::Load(service))
{
    const bool jv = service == TFeedService::JV;
    setObjectName("frmFeedSettings");
    setWindowTitle(jv ? "JV-Link 設定" : "UmaConn 設定");
    auto* layout = new QVBoxLayout(this);

    auto* feedBox = new QGroupBox("データ", this);
    auto* form = new QFormLayout(feedBox);
    edtFeedFolder = FolderRow(this, form, "提供データのフォルダ", QString::fromStdString(FSettings.FeedFolder));
    edtSavePath = FolderRow(this, form, "保存フォルダ", QString::fromStdString(FSettings.SavePath));
    chkSlowDownload = new QCheckBox("ダウンロードをゆっくり進める", feedBox);
    chkSlowDownload->setChecked(FSettings.SlowDownload);
    form->addRow(chkSlowDownload);
    layout->addWidget(feedBox);

    auto* accBox = new QGroupBox(jv ? "IPAT 口座" : "楽天 口座", this);
    auto* accLayout = new QVBoxLayout(accBox);
    lstAccounts = new QListWidget(accBox);
    accLayout->addWidget(lstAccounts);
    auto* accForm = new QFormLayout;
    edtAccountId = new QLineEdit(accBox);
    accForm->addRow(jv ? "INET-ID" : "楽天ID", edtAccountId);
    // Only the IPAT form has a subscriber number. For Rakuten the pointer stays null, so code that
    // uses this edit must test for the service or for null first.
    if (jv) {
        edtSubscriberNo = new QLineEdit(accBox);
        accForm->addRow("加入者番号", edtSubscriberNo);
    }
    edtPassword = SecretEdit(accBox);
    accForm->addRow(jv ? "暗証番号" : "パスワード", edtPassword);
    edtPin = SecretEdit(accBox);
    accForm->addRow(jv ? "P-ARS番号" : "暗証番号", edtPin);
    accLayout->addLayout(accForm);
    auto* accButtons = new QHBoxLayout;
    auto* btnAdd = new QPushButton("追加", accBox);
    auto* btnRemove = new QPushButton("削除", accBox);
    accButtons->addStretch(1);
    accButtons->addWidget(btnAdd);
    accButtons->addWidget(btnRemove);
    accLayout->addLayout(accButtons);
    layout->addWidget(accBox);
    // AddAccount fills in refusal only when a number field holds something other than digits. When
    // the account store itself refuses, the text is empty and the general message is shown.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        QString refusal;
        if (!AddAccount(&refusal))
            QMessageBox::warning(this, windowTitle(), refusal.isEmpty() ? QStringLiteral("口座を登録できませんでした") : refusal);
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveSelectedAccount(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetStandardButtonTexts(*buttons);
    layout->addWidget(buttons);
    // The dialog closes only after a successful save, so a refused folder or a failed write leaves
    // the entries on screen to be corrected. It also means that an accepted result implies stored
    // settings.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (SaveSettings()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    LoadAccounts();
}

QString TfrmFeedSettings::AccountSection() const
{
    return FService == TFeedService::JV ? "IpatAccounts" : "RakutenAccounts";
}

// Reads the IDs back from the store instead of editing the list in place, so the list shows what
// was really kept after an addition or removal.
void TfrmFeedSettings::LoadAccounts()
{
    lstAccounts->clear();
    for (const std::string& id : SimulatorAccounts::Ids(AccountSection().toStdString()))
        lstAccounts->addItem(QString::fromStdString(id));
}

bool TfrmFeedSettings::SaveSettings()
{
    FSettings.FeedFolder = edtFeedFolder->text().trimmed().toStdString();
    FSettings.SavePath = edtSavePath->text().trimmed().toStdString();
    FSettings.SlowDownload = chkSlowDownload->isChecked();
    // Both folders must be given and must differ, as trimmed text. The check comes before Save, so
    // a refused pair is never written, though FSettings already holds it in memory until the next
    // attempt.
    if (FSettings.FeedFolder.empty() || FSettings.SavePath.empty() || FSettings.FeedFolder == FSettings.SavePath) {
        QMessageBox::warning(this, windowTitle(), "提供データのフォルダと保存フォルダを別々に指定してください");
        return false;
    }
    if (!FSettings.Save(FService)) {
        QMessageBox::warning(this, windowTitle(), "設定を保存できませんでした");
        return false;
    }
    return true;
}

bool TfrmFeedSettings::AddAccount(QString* refusal)
{
    // The ID is trimmed, but the secrets are taken exactly as typed, since a space may belong to a
    // password.
    std::string id = edtAccountId->text().trimmed().toStdString();
    std::string secret = edtPassword->text().toStdString(), pin = edtPin->text().toStdString();
    std::string subscriberNo;
    if (FService == TFeedService::JV) {
        // The IPAT numbers are digits, as the program's account dialog takes them.
        const std::pair<std::string*, const char*> digitsOnly[] = {
            {&subscriberNo, "加入者番号は数字でなければなりません"},
            {&secret, "暗証番号は数字でなければなりません"},
            {&pin, "P-ARS番号は数字でなければなりません"}};
        // Filled in after the table is built, which works because the table holds pointers to the
        // strings and not copies.
        subscriberNo = edtSubscriberNo->text().trimmed().toStdString();
        for (const auto& [field, message] : digitsOnly) {
            // TypedDigits gets the same string as input and output, so full-width １２３４ goes on to
            // the store as 1234, while 12a4 is refused with the message of its field. An empty
            // field is passed over here and left to AddIpat. The first bad field in table order is
            // the one reported.
            if (field->empty() || TypedDigits(*field, *field)) continue;
            if (refusal) *refusal = QString::fromUtf8(message);
            // Only the secrets are wiped on a refusal; the ID and subscriber number stay, so the
            // user need not type them again.
            edtPassword->clear();
            edtPin->clear();
            return false;
        }
    }
    bool ok = FService == TFeedService::JV ? SimulatorAccounts::AddIpat(id, subscriberNo, secret, pin)
                                           : SimulatorAccounts::AddRakuten(id, secret, pin);
    // Cleared before the result is looked at, so the secrets do not stay in the edits whether or
    // not the account was stored.
    edtPassword->clear();
    edtPin->clear();
    if (ok) {
        edtAccountId->clear();
        if (edtSubscriberNo) edtSubscriberNo->clear();
        LoadAccounts();
    }
    return ok;
}

bool TfrmFeedSettings::RemoveSelectedAccount()
{
    QListWidgetItem* item = lstAccounts->currentItem();
    if (!item) return false;
    bool ok = SimulatorAccounts::Remove(AccountSection().toStdString(), item->text().toStdString());
    // Reloaded even when the removal failed, so that the list still matches the store.
    LoadAccounts();
    return ok;
}

// The arguments are written only after OK, so on cancel the caller's strings are unchanged. Empty
// entries are passed on as they are, and judging them is left to the caller's password check.
bool AskRakutenAccount(std::string& id, std::string& password)
{
    QDialog dlg;
    dlg.setWindowTitle("楽天 ログイン");
    auto* form = new QFormLayout(&dlg);
    auto* edtId = new QLineEdit(&dlg);
    auto* edtPassword = SecretEdit(&dlg);
    form->addRow("楽天ID", edtId);
    form->addRow("パスワード", edtPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    SetStandardButtonTexts(*buttons);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted) return false;
    id = edtId->text().trimmed().toStdString();
    password = edtPassword->text().toStdString();
    return true;
}

void InstallFeedDialogs()
{
    TFeedDialogs dialogs;
    // A new dialog is made for each call, so it starts from the settings and accounts stored at
    // that moment.
    dialogs.settings = [](TFeedService service) {
        TfrmFeedSettings dlg(service);
        return dlg.exec() == QDialog::Accepted;
    };
    dialogs.login = AskRakutenAccount;
    // The returned window pointer can be dropped, because the window deletes itself when closed.
    dialogs.betResult = [](const TBetReceipt& receipt) { TfrmBetResult::Show(receipt); };
    SetFeedDialogs(std::move(dialogs));
}
