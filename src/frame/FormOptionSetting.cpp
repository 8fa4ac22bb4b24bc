/*
 * Lets the user edit the number of past runs and the three running style limits as text in four
 * fields filled from Config. The constructor builds the controls and connects them, then
 * FormCreate loads the values and selects the tree's page node. While typing, eventFilter holds
 * back unwanted keys one by one; the whole input is judged only on OK. Then btnOKClick goes
 * through ValidateInput, ApplyInput and SaveConfig in that order, so Config stays untouched until
 * the check has passed.
 */
#include "frame/FormOptionSetting.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "foundation/ClassConfig.h"
#include "frame/FormMain.h"
#include "foundation/RightEdit.h"
#include "foundation/MessageBoxes.h"

namespace {

// Serves both as the node's text and as the key by which trvCategolyChange finds the page, so the
// two cannot drift apart.
const char* const KihonZenpan = "基本環境・全般";

// With width 0 the label takes the size of its text. A positive width is fixed first, so that
// adjustSize settles only the height.
QLabel* AddLabel(QWidget* parent, const QString& text, int left, int top, int width = 0)
{
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    if (width > 0) label->setFixedWidth(width);
    label->adjustSize();
    return label;
}

} // namespace

// Without a parent the dialog belongs to frmMain; if that is null too, it stands alone.
TfrmOptionSetting::TfrmOptionSetting(QWidget* parent)
    : QDialog(parent ? parent : frmMain, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmOptionSetting"));
    setWindowTitle(QStringLiteral("環境設定"));
    setFixedSize(794, 505);

    trvCategoly = new QTreeWidget(this);
    trvCategoly->setObjectName(QStringLiteral("trvCategoly"));
    trvCategoly->setGeometry(8, 8, 200, 446);
    trvCategoly->setHeaderHidden(true);
    trvCategoly->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* root = new QTreeWidgetItem(trvCategoly, {QStringLiteral("◆基本環境")});
    // The item attaches itself to root through its constructor, and the tree frees both.
    new QTreeWidgetItem(root, {QString::fromUtf8(KihonZenpan)});
    trvCategoly->expandAll();

    pagOption = new QStackedWidget(this);
    pagOption->setObjectName(QStringLiteral("pagOption"));
    pagOption->setGeometry(216, 8, 570, 446);
    // Made without a parent: addWidget below hands it to the stack, which then owns it.
    tabKihonZenpan = new QWidget;
    tabKihonZenpan->setObjectName(QStringLiteral("tabKihonZenpan"));
    pagOption->addWidget(tabKihonZenpan);

    grpKakoSeiseki = new QGroupBox(QStringLiteral("過去成績欄 （補正ﾀｲﾑ・ｸﾗｽ別着タブ）"), tabKihonZenpan);
    grpKakoSeiseki->setObjectName(QStringLiteral("grpKakoSeiseki"));
    grpKakoSeiseki->setGeometry(8, 8, 554, 70);
    AddLabel(grpKakoSeiseki, QStringLiteral("表示数："), 16, 34);
    AddLabel(grpKakoSeiseki, QStringLiteral("過去"), 96, 34);
    edtDenmaCellDspCount = new TRightEdit(grpKakoSeiseki);
    edtDenmaCellDspCount->setObjectName(QStringLiteral("edtDenmaCellDspCount"));
    // Three characters, so with digits alone the count can reach 999 at the most.
    edtDenmaCellDspCount->setMaxLength(3);
    edtDenmaCellDspCount->setGeometry(136, 30, 56, 24);
    AddLabel(grpKakoSeiseki, QStringLiteral("走"), 198, 34);

    grpKyakusitu = new QGroupBox(QStringLiteral("脚質"), tabKihonZenpan);
    grpKyakusitu->setObjectName(QStringLiteral("grpKyakusitu"));
    grpKyakusitu->setGeometry(8, 90, 554, 250);
    AddLabel(grpKyakusitu, QStringLiteral("各脚質の判定は、以下の通りとする。"), 16, 28);
    AddLabel(grpKyakusitu, QStringLiteral("X = コーナー通過順位 ÷ 出走頭数"), 32, 52);
    AddLabel(grpKyakusitu, QStringLiteral("逃げ： X <= ①"), 32, 76);
    AddLabel(grpKyakusitu, QStringLiteral("先行： ① < X <= ②"), 32, 98);
    AddLabel(grpKyakusitu, QStringLiteral("差し： ② < X <= ③"), 32, 120);
    AddLabel(grpKyakusitu, QStringLiteral("追込： ③ < X"), 32, 142);
    // Pointers to the members let one loop make all three fields. For i = 1 the mark stands at x
    // 152, the field at x 176 is named edtKyakusitu2, and its address goes into that member.
    QLineEdit** edits[] = {&edtKyakusitu1, &edtKyakusitu2, &edtKyakusitu3};
    const char* marks[] = {"①", "②", "③"};
    for (int i = 0; i < 3; ++i) {
        AddLabel(grpKyakusitu, QString::fromUtf8(marks[i]), 32 + i * 120, 180);
        auto* edit = new QLineEdit(grpKyakusitu);
        edit->setObjectName(QStringLiteral("edtKyakusitu%1").arg(i + 1));
        edit->setMaxLength(5);
        edit->setGeometry(56 + i * 120, 176, 72, 24);
        edit->installEventFilter(this);
        *edits[i] = edit;
    }
    edtDenmaCellDspCount->installEventFilter(this);
    AddLabel(grpKyakusitu, QStringLiteral("※設定する値は必ず、① < ② < ③ であること。"), 16, 216);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(600, 466, 88, 30);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(698, 466, 88, 30);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOptionSetting::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal also carries the previous node; the lambda takes only the new one.
    connect(trvCategoly, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { trvCategolyChange(node); });
    connect(trvCategoly, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* node) { trvCategolyCollapsed(node); });

    // Comes last: it writes into the fields, and the selection it makes must find
    // currentItemChanged already connected.
    FormCreate();
}

// Shows the stored settings as text. Without a Config the fields stay empty, but the page is still
// selected.
void TfrmOptionSetting::FormCreate()
{
    if (Config) {
        const TOptionInput input = OptionInputFromConfig(*Config);
        edtDenmaCellDspCount->setText(QString::fromStdString(input.DenmaCellDspCount));
        edtKyakusitu1->setText(QString::fromStdString(input.Kyakusitu1));
        edtKyakusitu2->setText(QString::fromStdString(input.Kyakusitu2));
        edtKyakusitu3->setText(QString::fromStdString(input.Kyakusitu3));
    }
    // Relies on the constructor having put one child under the first root; without a root this
    // would go through a null pointer.
    QTreeWidgetItem* first = trvCategoly->topLevelItem(0)->child(0);
    trvCategoly->setCurrentItem(first);
}

// Null arrives when the tree has no current node. A node with another text, such as the root,
// leaves the present page showing.
void TfrmOptionSetting::trvCategolyChange(QTreeWidgetItem* node)
{
    if (node && node->text(0) == QString::fromUtf8(KihonZenpan)) pagOption->setCurrentWidget(tabKihonZenpan);
}

// Expanding raises itemExpanded, not itemCollapsed, so undoing the collapse does not call this
// handler again.
void TfrmOptionSetting::trvCategolyCollapsed(QTreeWidgetItem* node)
{
    // The tree cannot be folded away.
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->setExpanded(true);
}

bool TfrmOptionSetting::eventFilter(QObject* watched, QEvent* event)
{
    // Digits and backspace only ("." too in the thresholds); other printable keys are
    // swallowed. Moving keys and pasting pass.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, and control characters below the space, such as
        // backspace, Tab and Enter, skip the test and reach the field.
        if (!text.isEmpty() && text.at(0) >= QLatin1Char(' ')) {
            const QChar c = text.at(0);
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // The count is a whole number, so "." is refused there. With "1.5" typed, the count
            // field receives "15" and a threshold field "1.5".
            const bool dot = c == QLatin1Char('.') && watched != edtDenmaCellDspCount;
            if (!digit && !dot) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Hands over the raw text for both checking and storing. The order must match the members of
// TOptionInput: all four are strings, so a swap would compile unnoticed.
TOptionInput TfrmOptionSetting::Input() const
{
    return {edtDenmaCellDspCount->text().toStdString(), edtKyakusitu1->text().toStdString(),
            edtKyakusitu2->text().toStdString(), edtKyakusitu3->text().toStdString()};
}

// On bad input brings up the page, puts the focus on the field at fault, shows the message and
// returns false. The count field is the fallback when the result names none of the three
// thresholds.
bool TfrmOptionSetting::ValidateInput()
{
    const TOptionValidation result = ValidateOptionInput(Input());
    if (result.Ok) return true;
    pagOption->setCurrentWidget(tabKihonZenpan);
    QLineEdit* edit = edtDenmaCellDspCount;
    if (result.Field == TOptionField::Kyakusitu1) edit = edtKyakusitu1;
    if (result.Field == TOptionField::Kyakusitu2) edit = edtKyakusitu2;
    if (result.Field == TOptionField::Kyakusitu3) edit = edtKyakusitu3;
    // Set before the message box opens, so the keyboard returns to this field when the box closes.
    edit->setFocus(Qt::OtherFocusReason);
    MessageDlg(QString::fromStdString(result.Message), TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok, this);
    return false;
}

// False means either that there is no Config or that ApplyOptionInput returned false, so it is not
// a sign of failure to the caller.
bool TfrmOptionSetting::ApplyInput()
{
    return Config && ApplyOptionInput(Input(), *Config);
}

void TfrmOptionSetting::btnOKClick()
{
    if (!ValidateInput()) return;
    // A failed save keeps the dialog (SaveConfig showed why): OK tries again, Cancel
    // leaves the settings in use for this run only.
    const bool changed = ApplyInput();
    // Suppose the count goes from 5 to 8 and saving fails: Config already holds 8, so a second OK
    // finds no change, and only SaveFailed makes it save again. Either half of the condition
    // implies a Config, which is why the last call needs no check. With nothing to save the dialog
    // just closes.
    if ((changed || (Config && Config->SaveFailed())) && !Config->SaveConfig()) return;
    accept();
}
