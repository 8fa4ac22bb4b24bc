/*
 * A keypad dialog for entering a stake. FDigits holds what was entered and the read-only edit
 * merely mirrors it: key presses caught by eventFilter and clicks on the keypad go through
 * AddDigits, btnBSClick or btnClearClick, which change FDigits, repaint through ShowKingaku and
 * put the focus back on the edit. Kingaku and HaibunMode are written in btnOKClick, so after a
 * cancel they keep their earlier values.
 */
#include "betting/FormKingakuInput.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/UnitFrameServices.h"
#include "platform/DesignScale.h"

// Without an owner the main window becomes the parent, and without frame services the dialog has
// none.
TfrmKingakuInput::TfrmKingakuInput(QWidget* owner)
    : QDialog(owner ? owner : (GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmKingakuInput"));
    setWindowTitle(QStringLiteral("金額入力"));
    auto* outer = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setAutoFillBackground(true);
    // A window larger than its controls gives the room to the choices, not the title.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette p = header->palette();
    p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
    header->setPalette(p);
    auto* hl = new QHBoxLayout(header);
    lblKakeshiki = new QLabel(QStringLiteral("金額入力/自動配分"), header);
    lblKakeshiki->setObjectName(QStringLiteral("lblKakeshiki"));
    QPalette lp = lblKakeshiki->palette();
    lp.setColor(QPalette::WindowText, palette().color(QPalette::Window));
    lblKakeshiki->setPalette(lp);
    edtKingaku = new QLineEdit(header);
    edtKingaku->setObjectName(QStringLiteral("edtKingaku"));
    edtKingaku->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = edtKingaku->font();
    bold.setBold(true);
    edtKingaku->setFont(bold);
    // Read-only keeps the edit from changing its own text; the event filter installed below turns
    // key presses into changes of FDigits.
    edtKingaku->setReadOnly(true);
    edtKingaku->installEventFilter(this);
    hl->addWidget(lblKakeshiki);
    hl->addWidget(edtKingaku, 1);
    outer->addWidget(header);

    auto* body = new QHBoxLayout;
    rgrHaibun = new QGroupBox(QStringLiteral("資金の自動配分"), this);
    rgrHaibun->setObjectName(QStringLiteral("rgrHaibun"));
    grpHaibun = new QButtonGroup(this);
    auto* rl = new QVBoxLayout(rgrHaibun);
    const char* const modes[] = {"この買い目のみ入力", "同払戻し額配分", "同一金額"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(modes[i]), rgrHaibun);
        // The button ids 0 to 2 are the values btnOKClick stores in HaibunMode, so the order of
        // the captions must match the modes.
        grpHaibun->addButton(r, i);
        rl->addWidget(r);
    }
    grpHaibun->button(0)->setChecked(true);
    body->addWidget(rgrHaibun);

    auto* pad = new QGridLayout;
    auto button = [this](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // The keypad buttons take no focus, so the keyboard stays with the edit; with autoDefault
        // off, Enter stays with OK.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    for (int d = 0; d <= 9; ++d) {
        btnNumber[d] = button(QString::number(d), QStringLiteral("btnNumber") + QString::number(d));
        connect(btnNumber[d], &QPushButton::clicked, this, [this, d] { AddDigits(QString::number(d)); });
    }
    // Lays the digits out as on a calculator: 7 gives row 2 - 6 / 3 = 0 and column 6 % 3 = 0, the
    // top left; 1 gives row 2, column 0.
    for (int d = 1; d <= 9; ++d)
        pad->addWidget(btnNumber[d], 2 - (d - 1) / 3, (d - 1) % 3);
    btnNumber00 = button(QStringLiteral("00"), QStringLiteral("btnNumber00"));
    connect(btnNumber00, &QPushButton::clicked, this, [this] { AddDigits(QStringLiteral("00")); });
    btnBS = button(QStringLiteral("BS"), QStringLiteral("btnBS"));
    btnClear = button(QStringLiteral("ｸﾘｱ"), QStringLiteral("btnClear"));
    QFont cf = btnClear->font();
    cf.setBold(true);
    btnClear->setFont(cf);
    pad->addWidget(btnNumber[0], 3, 0);
    pad->addWidget(btnNumber00, 3, 1);
    pad->addWidget(btnBS, 3, 2);
    pad->addWidget(btnClear, 0, 3);
    body->addLayout(pad);
    outer->addLayout(body);
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(btnBS, &QPushButton::clicked, this, &TfrmKingakuInput::btnBSClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmKingakuInput::btnClearClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmKingakuInput::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(406, 277);
    ScaleDesignSizes(this, true);
    // Over the main window, whichever window asks for the stake.
    PlaceOverMainWindow(this);
    ShowKingaku();
}

void TfrmKingakuInput::ShowKingaku()
{
    edtKingaku->setText(QString::fromStdString(FDigits.Display()));
}

void TfrmKingakuInput::AddDigits(const QString& digits)
{
    // Refused digits leave the display and the focus as they are.
    if (!FDigits.Add(digits.toStdString())) return;
    ShowKingaku();
    edtKingaku->setFocus();
}

void TfrmKingakuInput::btnBSClick()
{
    FDigits.BackSpace();
    ShowKingaku();
    edtKingaku->setFocus();
}

void TfrmKingakuInput::btnClearClick()
{
    FDigits.Clear();
    ShowKingaku();
    edtKingaku->setFocus();
}

void TfrmKingakuInput::btnOKClick()
{
    Kingaku = FDigits.Units();
    // checkedId is -1 when no choice is checked; that counts as mode 0, this row only.
    HaibunMode = grpHaibun->checkedId() < 0 ? 0 : grpHaibun->checkedId();
    accept();
}

void TfrmKingakuInput::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The edit must have the focus for typed digits to reach eventFilter.
    edtKingaku->setFocus();
}

bool TfrmKingakuInput::eventFilter(QObject* watched, QEvent* event)
{
    // The edit's text changes only through the display: typed digits go to the keypad,
    // Backspace and Delete to "BS", every other character is dropped.
    if (watched == edtKingaku && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            btnBSClick();
            return true;
        }
        // Enter, Escape and Tab go on to the edit and from there to the dialog, for OK, cancel and
        // the move to the next control.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
            key->key() == Qt::Key_Tab)
            return false;
        if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
            // A typed 0 is swallowed while nothing has been entered; the keypad's 0 button calls
            // AddDigits directly and leaves that decision to FDigits.Add.
            if (text[0] != QLatin1Char('0') || !FDigits.Text().empty()) AddDigits(text);
            return true;
        }
        // Keys that carry text, and Left and Right, are swallowed; keys without text, such as Home
        // or a lone Shift, pass through to the edit.
        return !text.isEmpty() || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ? true : false;
    }
    return QDialog::eventFilter(watched, event);
}
