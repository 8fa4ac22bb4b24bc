/*
 * Lists the check types by name and registers one horse under the selected one. The list box is
 * filled from FTypeLines item by item, so the selected row is also the index of the raw line that
 * goes to RegisterCheckHorse. The constructor loads the types, but the horse comes separately
 * through SetHorse, which must be called before the user registers. Types can be edited in a
 * second dialog opened from here, after which the list is read again.
 */
#include "people/FormCheckUmaTouroku.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "people/ClassCheckFiles.h"
#include "people/FormCheckTypeTouroku.h"

TfrmCheckUmaTouroku::TfrmCheckUmaTouroku(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckUmaTouroku"));
    setWindowTitle(QStringLiteral("チェック馬登録"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("どのチェックタイプに登録するか選択してください"), this));
    lbxCheckTypeName = new QListWidget(this);
    lbxCheckTypeName->setObjectName(QStringLiteral("lbxCheckTypeName"));
    root->addWidget(lbxCheckTypeName);
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    btnAddCheckType = new QPushButton(QStringLiteral("チェックタイプ追加"), this);
    btnAddCheckType->setObjectName(QStringLiteral("btnAddCheckType"));
    btnAddCheckType->setAutoDefault(false);
    btnTouroku = new QPushButton(QStringLiteral("登録"), this);
    btnTouroku->setObjectName(QStringLiteral("btnTouroku"));
    // Enter registers the horse; the other two buttons give up auto-default so that they don't
    // take the key over.
    btnTouroku->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("戻る"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnAddCheckType);
    buttons->addStretch();
    buttons->addWidget(btnTouroku);
    buttons->addWidget(btnCancel);
    connect(btnAddCheckType, &QPushButton::clicked, this, &TfrmCheckUmaTouroku::btnAddCheckTypeClick);
    connect(btnTouroku, &QPushButton::clicked, this, &TfrmCheckUmaTouroku::btnTourokuClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCheckUmaTouroku::btnCancelClick);
    // The double-clicked item is not passed on, because RegisterHorse reads the current row
    // itself.
    connect(lbxCheckTypeName, &QListWidget::itemDoubleClicked, this, [this] { RegisterHorse(); });
    resize(360, 300);
    // Runs during construction, so a load error is reported before the dialog is shown.
    LoadCheckTypeList();
}

void TfrmCheckUmaTouroku::SetHorse(const std::string& kettoNum)
{
    FKettoNum = kettoNum;
}

void TfrmCheckUmaTouroku::LoadCheckTypeList()
{
    lbxCheckTypeName->clear();
    std::string error;
    if (LoadCheckTypeChoices(FTypeLines, &error) != 0) ShowErrorBox(QString::fromStdString(error), this);
    // The first 4 bytes of a line are left out of the display: a line of 10 bytes shows its last
    // 6. A line of 4 bytes or fewer still gets an empty item, because skipping it would shift the
    // later items against FTypeLines.
    for (const std::string& line : FTypeLines)
        lbxCheckTypeName->addItem(QString::fromStdString(SjisToUtf8(line.size() > 4 ? line.substr(4) : "")));
    if (lbxCheckTypeName->count() > 0) lbxCheckTypeName->setCurrentRow(0);
}

void TfrmCheckUmaTouroku::RegisterHorse()
{
    const int index = lbxCheckTypeName->currentRow();
    // A row can be current without being selected, so both are tested. The index tests come first
    // because currentItem() is null when there is no current row.
    if (index < 0 || index >= static_cast<int>(FTypeLines.size()) || !lbxCheckTypeName->currentItem()->isSelected()) {
        ShowWarningBox(QStringLiteral("チェックタイプが選択されていません"), this);
        return;
    }
    // Takes the raw line rather than the row number; the result reports whether the type has gone
    // in the meantime.
    const TCheckRegistration result = RegisterCheckHorse(FTypeLines[static_cast<size_t>(index)], FKettoNum);
    const QString message = QString::fromStdString(result.Message);
    if (result.Registered) {
        ShowInformationBox(message, this);
        // Only success closes the dialog here; after an error or a warning it stays open for
        // another try.
        accept();
    } else if (result.Failed) {
        ShowErrorBox(message, this);
    } else {
        ShowWarningBox(message, this);
        // A type removed meanwhile: the list shows the types as they are now.
        if (result.TypeGone) LoadCheckTypeList();
    }
}

void TfrmCheckUmaTouroku::btnTourokuClick()
{
    RegisterHorse();
}

void TfrmCheckUmaTouroku::btnAddCheckTypeClick()
{
    // A type dialog that is already open is used again instead of creating a second one.
    auto* open = qobject_cast<TfrmCheckTypeTouroku*>(FindOpenForm(QStringLiteral("frmCheckTypeTouroku")));
    // The pointer turns null if the dialog is destroyed while it runs, and the delete below then
    // does nothing.
    QPointer<TfrmCheckTypeTouroku> dialog = open ? open : new TfrmCheckTypeTouroku(this);
    try {
        ExecDialogOver(*dialog, this);
    } catch (const std::exception& e) {
        // The exception ends here so that the dialog is still deleted and the list reloaded.
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmCheckUmaTouroku.btnAddCheckTypeClick", "チェック馬登録");
    }
    delete dialog.data();
    // The types as the dialog left them, whatever happened there.
    LoadCheckTypeList();
}

void TfrmCheckUmaTouroku::btnCancelClick()
{
    reject();
}
