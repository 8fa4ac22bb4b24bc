/*
 * Lets the user edit five rows of IPAT codes and pick the row to use. The constructor builds the
 * controls, looks them up by object name into arrays indexed from 1, and fills them from Config.
 * OK checks every row that has codes, stores all five, and only then copies the chosen row into
 * Config as the account in use. A failed check or a refused store leaves the dialog open with the
 * text as typed.
 */
#include "betting/FormIpatNinshoCode.h"

#include <map>
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitTypedDigits.h"
#include "foundation/UnitWindowWork.h"
#include "platform/SecretStore.h"

// Set only while Execute is showing its dialog, null otherwise.
TfrmIpatNinshoCode* frmIpatNinshoCode = nullptr;

namespace {

std::string Utf8(const QLineEdit* e)
{
    return e->text().toStdString();
}

} // namespace

// Without an owner the main window becomes the parent, if the frame services are there.
// BuildWindow has to run before FormCreate, which searches for the controls by name.
TfrmIpatNinshoCode::TfrmIpatNinshoCode(QWidget* owner)
    : QDialog(owner ? owner : (GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr),
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmIpatNinshoCode"));
    setWindowTitle(QStringLiteral("IPAT認証コード"));
    BuildWindow();
    FormCreate();
}

void TfrmIpatNinshoCode::BuildWindow()
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    // Set only when the font is installed; otherwise the dialog keeps its default font.
    if (QFontDatabase::hasFamily(f.family())) setFont(f);

    auto* outer = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("使用するPAT認証コードを選択／入力して下さい"), this);
    outer->addWidget(note);

    auto* grid = new QGridLayout;
    const QString heads[] = {QStringLiteral("使用"),     QStringLiteral("識別名（任意）"),
                             QStringLiteral("INET-ID"),  QStringLiteral("加入者番号"),
                             QStringLiteral("暗証番号"), QStringLiteral("P-ARS番号")};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(heads[c], this), 0, c, c == 0 ? Qt::AlignCenter : Qt::AlignLeft);

    auto* group = new QButtonGroup(this);
    // The row number is added to the name, giving edtName1 to edtName5, which FormCreate searches
    // for. A maxLength of 0 leaves Qt's own limit in place.
    auto edit = [this](const QString& name, int n, int maxLength, bool masked) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name + QString::number(n));
        if (maxLength > 0) e->setMaxLength(maxLength);
        if (masked) e->setEchoMode(QLineEdit::Password);
        return e;
    };
    for (int n = 1; n <= RowCount; ++n) {
        auto* r = new QRadioButton(this);
        r->setObjectName(QStringLiteral("radUse") + QString::number(n));
        // The group lets one row at most be checked, and the button's id is its row number.
        group->addButton(r, n);
        grid->addWidget(r, n, 0, Qt::AlignCenter);
        // The order follows the headings: entry c lands in column c + 1, as column 0 holds the
        // radio button.
        QLineEdit* row[] = {
            edit(QStringLiteral("edtName"), n, 0, false), edit(QStringLiteral("edtInetID"), n, 8, false),
            edit(QStringLiteral("edtKanyushaNo"), n, 8, false), edit(QStringLiteral("edtAnshoNo"), n, 4, true),
            edit(QStringLiteral("edtParsNo"), n, 4, true)};
        for (int c = 0; c < 5; ++c)
            grid->addWidget(row[c], n, c + 1);
    }
    grid->setColumnStretch(1, 2);
    outer->addLayout(grid);
    outer->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    outer->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmIpatNinshoCode::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmIpatNinshoCode::btnCancelClick);
    resize(474, 283);
}

void TfrmIpatNinshoCode::FormCreate()
{
    // The names must match those given in BuildWindow, as a control that is not found leaves a
    // null pointer that LoadCodes would use. Index 0 of each array stays null.
    for (int n = 1; n <= RowCount; ++n) {
        const QString d = QString::number(n);
        radUse[n] = findChild<QRadioButton*>(QStringLiteral("radUse") + d);
        edtName[n] = findChild<QLineEdit*>(QStringLiteral("edtName") + d);
        edtInetID[n] = findChild<QLineEdit*>(QStringLiteral("edtInetID") + d);
        edtKanyushaNo[n] = findChild<QLineEdit*>(QStringLiteral("edtKanyushaNo") + d);
        edtAnshoNo[n] = findChild<QLineEdit*>(QStringLiteral("edtAnshoNo") + d);
        edtParsNo[n] = findChild<QLineEdit*>(QStringLiteral("edtParsNo") + d);
    }
    LoadCodes();
}

void TfrmIpatNinshoCode::LoadCodes()
{
    if (!Config) return;
    try {
        for (int n = 1; n <= RowCount; ++n) {
            const std::vector<std::string> items = Config->ReadAccountItems("IPATCODE" + std::to_string(n));
            // A row needs six items, the use mark and five texts; with fewer it stays blank and
            // the next row is read.
            if (items.size() < 6) continue;
            radUse[n]->setChecked(items[0] == "1");
            QLineEdit* edits[] = {edtName[n], edtInetID[n], edtKanyushaNo[n], edtAnshoNo[n], edtParsNo[n]};
            // Item 0 is the mark, so edit k takes item k + 1. SaveCodes writes the items in this
            // same order, and the two must be changed together.
            for (int k = 0; k < 5; ++k)
                edits[k]->setText(QString::fromStdString(items[k + 1]));
        }
    } catch (const std::exception&) {
        // The rows filled so far stay; the user sees what could be read.
    }
}

bool TfrmIpatNinshoCode::SaveCodes(std::string& reason)
{
    if (!Config) return false;
    try {
        std::map<int, std::vector<std::string>> rows;
        for (int n = 1; n <= RowCount; ++n)
            rows[n] = {radUse[n]->isChecked() ? "1" : "0", Utf8(edtName[n]),    Utf8(edtInetID[n]),
                       Utf8(edtKanyushaNo[n]),              Utf8(edtAnshoNo[n]), Utf8(edtParsNo[n])};
        return Config->WriteIpatCodes(rows, &reason);
    } catch (const std::exception&) {
        // The reason may still be empty here, in which case btnOKClick shows its general message
        // alone.
        return false;
    }
}

// The checks go from the cheapest to the final: length and digits of each filled row, then the
// checked row, then the question when none is chosen. Config is touched only after all of them
// have passed.
void TfrmIpatNinshoCode::btnOKClick()
{
    try {
        struct TCheck
        {
            // Points at one of the dialog's edit arrays, so Edits[n] is the field of row n.
            QLineEdit* const* Edits;
            int Length;
            const char* Message;
            // Digits only: full-width digits are taken as ASCII ones, anything else is refused.
            const char* NotDigits;
        };
        const TCheck checks[] = {
            {edtInetID, 8, "INET-IDは8文字でなければなりません", nullptr},
            {edtKanyushaNo, 8, "加入者番号は8文字でなければなりません", "加入者番号は数字でなければなりません"},
            {edtAnshoNo, 4, "暗証番号は4文字でなければなりません", "暗証番号は数字でなければなりません"},
            {edtParsNo, 4, "P-ARS番号は4文字でなければなりません", "P-ARS番号は数字でなければなりません"}};
        auto refuse = [this](QLineEdit* edit, const char* message) {
            ShowErrorBox(QString::fromUtf8(message), this);
            edit->setFocus();
        };
        int chosen = 0;
        for (int n = 1; n <= RowCount; ++n) {
            bool any = false;
            for (const TCheck& c : checks)
                any = any || !c.Edits[n]->text().isEmpty();
            // A row without codes is skipped even if it has a name; one code is enough to make all
            // four required.
            if (!any) continue;
            for (const TCheck& c : checks) {
                QLineEdit* edit = c.Edits[n];
                // The length is that of the text as typed, before digits are converted; eight
                // full-width digits count as 8 and pass.
                if (edit->text().length() != c.Length) return refuse(edit, c.Message);
                if (!c.NotDigits) continue;
                std::string digits;
                if (!TypedDigits(Utf8(edit), digits)) return refuse(edit, c.NotDigits);
                // The ASCII form goes back into the field because SaveCodes and the copy into
                // Config read the fields again: １２３４ is stored as 1234.
                if (QString::fromStdString(digits) != edit->text()) edit->setText(QString::fromStdString(digits));
            }
            // Reached only when all four codes of the row have passed.
            if (radUse[n]->isChecked()) chosen = n;
        }
        // Catches a checked row that is wholly blank. The first loop skipped it, and a partly
        // filled row has been refused there already.
        for (int n = 1; n <= RowCount; ++n) {
            if (!radUse[n]->isChecked()) continue;
            for (const TCheck& c : checks) {
                if (!c.Edits[n]->text().isEmpty()) continue;
                ShowErrorBox(QStringLiteral("選択された口座の項目に不備があります"), this);
                return;
            }
        }
        // Answering no returns to the dialog with nothing stored.
        if (chosen == 0 && !AskYesNo(QStringLiteral("使用する口座が選択されていませんが終了しますか？"), this)) return;
        if (!Config) return;

        // Stored first, all or nothing: when a store refuses, the dialog keeps what was
        // typed and the account in use stays as it was.
        std::string reason;
        if (!SaveCodes(reason)) {
            QString text = QStringLiteral("IPAT認証コードを保存できませんでした");
            if (!reason.empty()) text += QLatin1Char('\n') + QString::fromStdString(reason);
            ShowErrorBox(text, this);
            return;
        }
        // The edits hold Unicode text, while Config keeps the codes in use as Shift-JIS.
        if (chosen > 0) {
            Config->IpatInetId = Utf8ToSjis(Utf8(edtInetID[chosen]));
            Config->IpatSubscriberNo = Utf8ToSjis(Utf8(edtKanyushaNo[chosen]));
            Config->IpatPin = Utf8ToSjis(Utf8(edtAnshoNo[chosen]));
            Config->IpatParsNo = Utf8ToSjis(Utf8(edtParsNo[chosen]));
        } else {
            Config->IpatInetId.clear();
            Config->IpatSubscriberNo.clear();
            Config->IpatPin.clear();
            Config->IpatParsNo.clear();
        }
        // 1 to 5 name the row in use, 0 stands for none.
        Config->IpatAccountNo = static_cast<uint8_t>(chosen);
        Config->LoadIpatCode();
        // Without a keyring the secrets just stored end with the run: the user is told so
        // as they are given, whatever was in use at start-up.
        bool secrets = false;
        // Looks at all rows, not just the chosen one, since all five have been stored.
        for (int n = 1; n <= RowCount; ++n)
            secrets = secrets || !edtAnshoNo[n]->text().isEmpty() || !edtParsNo[n]->text().isEmpty();
        if (const std::string notice = Config->SecretStore().Notice(); secrets && !notice.empty())
            ShowInformationBox(QString::fromStdString(notice), this);
        accept();
    } catch (const std::exception&) {
        // The dialog stays open; nothing has been taken into use.
    }
}

void TfrmIpatNinshoCode::btnCancelClick()
{
    reject();
}

bool TfrmIpatNinshoCode::Execute(QWidget* owner)
{
    TfrmIpatNinshoCode dialog(owner);
    // The pointer refers to a local object, so it is cleared before the dialog goes out of scope.
    frmIpatNinshoCode = &dialog;
    const int result = ExecDialogOver(dialog, owner);
    frmIpatNinshoCode = nullptr;
    return result == QDialog::Accepted;
}
