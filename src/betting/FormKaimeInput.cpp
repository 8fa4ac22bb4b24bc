/*
 * Lets the user compose one bet on a race and hands it to the point list. SetRace must run before
 * the dialog is of use: it loads the race, clears the picks and enters the bet type path. A change
 * of bet type or method first restores the labels, then lays out the rows, and ends by repainting
 * the toggles. The picks live in BanSelect[row][number], which mouse, row buttons and typed digits
 * all change and PaintBan turns into colours. OK copies those flags with the bet type and
 * HoshikiCode to ExpandKaime of the list.
 */
#include "betting/FormKaimeInput.h"

#include <exception>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "betting/FormKaimeIchiran.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralCodes.h"
#include "platform/DesignScale.h"
#include "races/UnitUmaSign.h"

namespace {

// Serves as text and as state: PaintBan, ToggleBan, SelectAll and TypeNumber recognise a scratched
// number by comparing a label's text with this one. A change of how it is shown must keep those
// comparisons true.
const QString Torikeshi = QStringLiteral("消");
const QString Zoro = QStringLiteral("ｿﾞﾛ");
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Black(0x00, 0x00, 0x00);
const QColor Gray(0x80, 0x80, 0x80);
const QColor SmallButtonBrush(0xE0, 0xE0, 0xE0);
const QColor MarkedBrush(0xFF, 0xC1, 0xF6);
// Rows count from 1 here and in RowTitles, so entry 0 is only a filler. Red, blue and green belong
// to rows 1, 2 and 3, for the row title and for a picked toggle alike.
const QColor RowColors[4] = {QColor(), QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x80, 0x00)};
const char* const RowTitles[4] = {"", "1着指定", "2着指定", "3着指定"};
// The position becomes the button id, and BetType() is that id plus 1: "馬連" at position 3 is bet
// type 4. Reordering the items would change the bet type sent to the list.
const char* const BetTypeItems[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
constexpr int CellWidth = 30, CellHeight = 22;

// Works on a copy of the palette, because palette() gives a read-only reference. For the Window
// role the colour shows only on a widget that fills its own background, hence the
// setAutoFillBackground calls where such widgets are made.
void SetColor(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

QColor ButtonFace()
{
    return QPalette().color(QPalette::Button);
}

QString N(int n)
{
    return QString::number(n);
}

QLabel* CellLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(CellWidth, CellHeight);
    l->setAutoFillBackground(true);
    return l;
}

// The label of a TShapeLabel, on top of its shape: it draws the mark of the keyboard,
// black dashes on white that show on every colour a toggle takes.
class TShapeLabelText : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        // The keyboard focus belongs to the TShapeLabel, not to this label, so the parent is
        // asked.
        if (!parentWidget() || !parentWidget()->hasFocus()) return;
        QPainter p(this);
        // The inset keeps the two pixel wide pen inside the label: at a width of 30 the strokes
        // are centred on x = 2 and x = 27.
        const QRect mark = rect().adjusted(2, 2, -3, -3);
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(mark);
        p.setPen(QPen(Qt::black, 2, Qt::DashLine));
        p.drawRect(mark);
    }
};

} // namespace

// --- TShapeLabel -------------------------------------------------------------------------

TShapeLabel::TShapeLabel(const QString& shapeName, const QString& labelName, QWidget* parent) : QWidget(parent)
{
    // The label is made after the frame and so lies above it. Both are children of equal size,
    // which lets MarkTorikeshi hide the shape and leave the text standing.
    Shape = new QFrame(this);
    Shape->setObjectName(shapeName);
    Shape->setFrameShape(QFrame::Box);
    Shape->setAutoFillBackground(true);
    Label = new TShapeLabelText(this);
    Label->setObjectName(labelName);
    Label->setAlignment(Qt::AlignCenter);
    QFont f = Label->font();
    f.setBold(true);
    Label->setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TShapeLabel::SetBrush(const QColor& color)
{
    SetColor(Shape, QPalette::Window, color);
}

// Reads the colour back from the palette SetBrush wrote to, so no second copy has to be kept in
// step.
QColor TShapeLabel::Brush() const
{
    return Shape->palette().color(QPalette::Window);
}

void TShapeLabel::SetFontColor(const QColor& color)
{
    SetColor(Label, QPalette::WindowText, color);
}

QColor TShapeLabel::FontColor() const
{
    return Label->palette().color(QPalette::WindowText);
}

// Turns Space and the arrows into signals and leaves the rest to QWidget, which ignores the key so
// that it travels up to the dialog. That is how a digit typed on a toggle reaches
// TfrmKaimeInput::keyPressEvent.
void TShapeLabel::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that arrows and Space carrying it count as plain keys; with
    // Shift, Ctrl or Alt the key is passed on instead.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        // A held Space would otherwise flip the toggle again with every repeat. The repeats are
        // still swallowed here and do not reach the dialog.
        if (!event->isAutoRepeat()) emit clicked();
        return;
    case Qt::Key_Left:
        emit arrowPressed(TBanArrow::Left);
        return;
    case Qt::Key_Right:
        emit arrowPressed(TBanArrow::Right);
        return;
    case Qt::Key_Up:
        emit arrowPressed(TBanArrow::Up);
        return;
    case Qt::Key_Down:
        emit arrowPressed(TBanArrow::Down);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TShapeLabel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus mark is painted by the child label, which gets no focus event of its own, so it
    // has to be told to repaint here and in focusOutEvent.
    Label->update();
    emit keyboardEntered();
}

void TShapeLabel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    Label->update();
}

// Keeps the press from travelling on to the parent. Nothing is picked yet: the click is decided on
// release.
void TShapeLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

// Counts as a click only when the left button is let go inside the widget, so dragging off it
// before release cancels the pick.
void TShapeLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TShapeLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Shape->setGeometry(rect());
    Label->setGeometry(rect());
}

// --- The dialog --------------------------------------------------------------------------

TfrmKaimeInput::TfrmKaimeInput(TfrmKaimeIchiran* list, QWidget* parent)
    : QDialog(parent ? parent
                     : (GetFrameServices() && GetFrameServices()->MainWidget() ? GetFrameServices()->MainWidget()
                                                                               : static_cast<QWidget*>(list)),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FList(list)
{
    setObjectName(QStringLiteral("frmKaimeInput"));
    setWindowTitle(QStringLiteral("買い目入力"));
    setModal(true);
    BuildWindow();
}

void TfrmKaimeInput::BuildWindow()
{
    auto* outer = new QVBoxLayout(this);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setAutoFillBackground(true);
    SetColor(header, QPalette::Window, QColor(0x00, 0x80, 0x80));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 4, 8, 4);
    lblKakeshiki = new QLabel(header);
    lblKakeshiki->setObjectName(QStringLiteral("lblKakeshiki"));
    QFont big = lblKakeshiki->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblKakeshiki->setFont(big);
    SetColor(lblKakeshiki, QPalette::WindowText, White);
    lblKakeshiki->setMinimumWidth(110);
    lblTensu = new QLabel(QStringLiteral(" 馬番を指定して下さい"), header);
    lblTensu->setObjectName(QStringLiteral("lblTensu"));
    SetColor(lblTensu, QPalette::WindowText, White);
    hl->addWidget(lblKakeshiki);
    hl->addSpacing(16);
    hl->addWidget(lblTensu, 1);
    outer->addWidget(header);

    auto* choices = new QHBoxLayout;
    rgrKakeshiki = new QGroupBox(QStringLiteral("券種"), this);
    rgrKakeshiki->setObjectName(QStringLiteral("rgrKakeshiki"));
    grpKakeshiki = new QButtonGroup(this);
    auto* kl = new QGridLayout(rgrKakeshiki);
    for (int i = 0; i < 8; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(BetTypeItems[i]), rgrKakeshiki);
        grpKakeshiki->addButton(r, i);
        kl->addWidget(r, i / 4, i % 4);
    }
    choices->addWidget(rgrKakeshiki);
    rgrHoshiki = new QGroupBox(QStringLiteral("買い方"), this);
    rgrHoshiki->setObjectName(QStringLiteral("rgrHoshiki"));
    rgrHoshiki->setMinimumWidth(380);
    grpHoshiki = new QButtonGroup(this);
    // Needs no variable: the layout installs itself on the group box, and SetHoshikiItems fetches
    // it again through layout(). It must stay a QGridLayout, since the cast there is unchecked.
    new QGridLayout(rgrHoshiki);
    choices->addWidget(rgrHoshiki, 1);
    chkMulti = new QCheckBox(QStringLiteral("マルチ"), this);
    chkMulti->setObjectName(QStringLiteral("chkMulti"));
    choices->addWidget(chkMulti);
    outer->addLayout(choices);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(3);
    auto title = [this](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(80);
        return l;
    };
    lblUmaSignTitle = title("lblUmaSignTitle", "－馬印－");
    lblNinki = title("lblNinki", "－人気－");
    lblBan = title("lblBan", "－馬番－");
    grid->addWidget(lblUmaSignTitle, 0, 0);
    grid->addWidget(lblNinki, 1, 0);
    grid->addWidget(lblBan, 2, 0);
    // Number n sits in grid column n under column 0 for the titles, so marks, popularity, numbers
    // and toggles of one horse line up.
    for (int n = 1; n <= Numbers; ++n) {
        lblUmaSignOf[n] = CellLabel(QStringLiteral("lblUmaSign") + N(n), this);
        lblNinkiOf[n] = CellLabel(QStringLiteral("lblNinki") + N(n), this);
        lblBanOf[n] = CellLabel(QStringLiteral("lblban") + N(n), this);
        lblBanOf[n]->setText(N(n));
        grid->addWidget(lblUmaSignOf[n], 0, n);
        grid->addWidget(lblNinkiOf[n], 1, n);
        grid->addWidget(lblBanOf[n], 2, n);
    }
    for (int r = 1; r <= Rows; ++r) {
        lblKumi[r] = title(("lblKumi" + std::to_string(r)).c_str(), RowTitles[r]);
        grid->addWidget(lblKumi[r], 2 + r, 0);
        for (int n = 1; n <= Numbers; ++n) {
            const QString suffix = N(r) + QStringLiteral("_") + N(n);
            auto* t =
                new TShapeLabel(QStringLiteral("shpBanSelect") + suffix, QStringLiteral("lblBanSelect") + suffix, this);
            t->setFixedSize(CellWidth, CellHeight + 4);
            t->Label->setText(N(n));
            BanToggle[r][n] = t;
            grid->addWidget(t, 2 + r, n);
            // This connection is made before the one below that resets the typed number, and Qt
            // calls slots in the order of connection: the toggle flips first, then typing starts
            // afresh.
            connect(t, &TShapeLabel::clicked, this, [this, r, n] { ToggleBan(r, n); });
        }
        auto rowButton = [this, r, grid](const char* what, const char* caption, int col) {
            const QString suffix = N(r) + QStringLiteral("_") + QLatin1String(what);
            auto* b =
                new TShapeLabel(QStringLiteral("shpBanSelect") + suffix, QStringLiteral("lblBanSelect") + suffix, this);
            b->setFixedSize(24, CellHeight + 4);
            b->Label->setText(QString::fromUtf8(caption));
            b->SetBrush(SmallButtonBrush);
            grid->addWidget(b, 2 + r, col);
            return b;
        };
        // The three row buttons take the columns after the last number, in the order BlockCell
        // expects. Moving one here without changing BlockCell would send the arrow keys to the
        // wrong cell.
        AllButton[r] = rowButton("All", "全", Numbers + 1);
        UmaSignButton[r] = rowButton("UmaSign", "印", Numbers + 2);
        ClearButton[r] = rowButton("Clear", "Ｃ", Numbers + 3);
        connect(AllButton[r], &TShapeLabel::clicked, this, [this, r] { SelectAll(r); });
        connect(UmaSignButton[r], &TShapeLabel::clicked, this, [this, r] { SelectUmaSign(r); });
        connect(ClearButton[r], &TShapeLabel::clicked, this, [this, r] { ClearRow(r); });
        // Needs all toggles and buttons of the row to exist, as BlockCell returns the pointers
        // stored above.
        for (int c = 1; c <= BlockCols; ++c) {
            TShapeLabel* cell = BlockCell({r, c});
            connect(cell, &TShapeLabel::arrowPressed, this, [this, r, c](TBanArrow arrow) {
                MoveInBlock({r, c}, arrow);
            });
            connect(cell, &TShapeLabel::keyboardEntered, this, [this, r, c] { FBlockCell = {r, c}; });
            // A pick by a click or Space ends the number being typed.
            connect(cell, &TShapeLabel::clicked, this, [this] {
                FTyped.Reset();
                FTypedToggled = {};
            });
        }
    }
    grid->setColumnMinimumWidth(Numbers + 1, 30);
    grid->setColumnStretch(Numbers + 4, 1);
    outer->addLayout(grid);
    outer->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(Button1);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(grpKakeshiki, &QButtonGroup::idClicked, this, &TfrmKaimeInput::rgrKakeshikiClick);
    connect(grpHoshiki, &QButtonGroup::idClicked, this, &TfrmKaimeInput::rgrHoshikiClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmKaimeInput::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKaimeInput::btnCancelClick);
    // TypeNumber passes the time elapsed on this clock with each digit, so it has to run before
    // the first key arrives.
    FTypedClock.start();
    OrderTabs();
    // The cells' and titles' design pixels first, then the window around them.
    ScaleDesignSizes(this);
    // The size is the larger of what the layout asks for and the scaled design size, and it is
    // fixed after scaling because the size hint depends on the scaled cells.
    setFixedSize(sizeHint().expandedTo(QSize(Scaled(829), ScaledHeight(397))));
}

// --- Setting up --------------------------------------------------------------------------

void TfrmKaimeInput::SetRace(const std::string& raRecord, const std::vector<std::string>& seRecords)
{
    // Comes first because the horse count, the scratched horses, the marks and the popularity
    // below are all read from FRace.
    FRace.Set(raRecord, seRecords);
    for (auto& row : BanSelect)
        for (auto& flag : row)
            flag = 0;
    UmaSignLines.clear();
    try {
        UmaSignLines = ReadUmaSignLines(FRace.RaceDate());
    } catch (const std::exception& e) {
        // Marks are a help: without them the bet input still works.
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmKaimeInput.SetRace", e.what(), FRace.RaceDate());
    }
    HideAbsentBan();
    MarkTorikeshi();
    // Checking a button from code does not emit idClicked, so the handler is called by hand on the
    // next line. Button 3 is "馬連".
    grpKakeshiki->button(3)->setChecked(true);
    rgrKakeshikiClick();
    HoshikiCode = 0;
}

// With no button checked the id is -1 and the result 0, which is no bet type of the list.
int TfrmKaimeInput::BetType() const
{
    return grpKakeshiki->checkedId() + 1;
}

int TfrmKaimeInput::HoshikiIndex() const
{
    return grpHoshiki->checkedId();
}

int TfrmKaimeInput::HorseCount() const
{
    return KaimeHorseCount(FRace.RaceInfo);
}

// True only for a number inside the field whose horse does not run. In a field of 16, number 17 is
// absent rather than scratched and gives false.
bool TfrmKaimeInput::Scratched(int number) const
{
    return number >= 1 && number <= HorseCount() && !KaimeHorseRuns(FRace.RaceInfo, number);
}

// Row 1 always takes part in the bet; rows 2 and 3 depend on the flags ApplyHoshiki set last. An
// inactive row keeps its picks and is only painted differently.
bool TfrmKaimeInput::RowActive(int row) const
{
    return row == 1 || (row == 2 && Kumi2Enabled == 1) || (row == 3 && Kumi3Enabled == 1);
}

// Hides the columns beyond the field, from 15 on when there are 14 horses. ResetBanLabels shows
// numbers only up to HorseCount(), so they stay hidden when bet type or method changes.
void TfrmKaimeInput::HideAbsentBan()
{
    for (int n = HorseCount() + 1; n <= Numbers; ++n) {
        lblUmaSignOf[n]->hide();
        lblNinkiOf[n]->hide();
        lblBanOf[n]->hide();
        for (int r = 1; r <= Rows; ++r)
            BanToggle[r][n]->hide();
    }
}

// Leaves only the text "消" on a scratched horse's toggles by hiding the shape. The text itself is
// what blocks a later pick in ToggleBan.
void TfrmKaimeInput::MarkTorikeshi()
{
    // 枠連's toggles are frames: a scratched horse number says nothing about them.
    if (IsWakuren()) return;
    for (int n = 1; n <= HorseCount(); ++n) {
        if (!Scratched(n)) continue;
        lblNinkiOf[n]->setText(Torikeshi);
        for (int r = 1; r <= Rows; ++r) {
            BanToggle[r][n]->Shape->hide();
            BanToggle[r][n]->Label->setText(Torikeshi);
        }
    }
}

// Undoes what an earlier bet type or method changed: hidden frame columns, replaced captions,
// hidden shapes and the gray title. Numbers are written first and the scratched marks over them;
// in the other order the numbers would wipe out "消".
void TfrmKaimeInput::ResetBanLabels()
{
    for (int n = 1; n <= HorseCount(); ++n) {
        lblBanOf[n]->setText(N(n));
        lblBanOf[n]->show();
    }
    for (int r = 1; r <= Rows; ++r) {
        lblKumi[r]->show();
        for (int n = 1; n <= HorseCount(); ++n) {
            TShapeLabel* t = BanToggle[r][n];
            t->show();
            t->Shape->show();
            t->Label->setText(N(n));
        }
    }
    MarkTorikeshi();
    for (int r = 1; r <= Rows; ++r) {
        lblKumi[r]->setText(QString::fromUtf8(RowTitles[r]));
        SetColor(lblKumi[r], QPalette::WindowText, RowColors[r]);
    }
}

// --- Bet type and method ---------------------------------------------------------------

void TfrmKaimeInput::rgrKakeshikiClick()
{
    // ApplyHoshiki has to come last: it hides columns and sets titles that ResetBanLabels has just
    // restored, and it reads the method button that SetKakeshiki selects.
    ResetBanLabels();
    SetKakeshiki();
    ApplyHoshiki();
}

// Marks and popularity depend on the bet type alone, so a change of method skips SetKakeshiki and
// only restores and lays out the rows.
void TfrmKaimeInput::rgrHoshikiClick()
{
    ResetBanLabels();
    ApplyHoshiki();
}

void TfrmKaimeInput::SetKakeshiki()
{
    const int type = BetType();
    ShowUmaSign();
    ShowNinki();
    const std::vector<std::string> items = HoshikiItems(type);
    // HoshikiCode still holds the method of the previous bet type here, because ApplyHoshiki
    // overwrites it only later. CarryHoshiki picks the button to select from it.
    SetHoshikiItems(items, CarryHoshiki(HoshikiCode, type));
    std::string name;
    BetTypeToText(type, name);
    lblKakeshiki->setText(QString::fromStdString(name));
    if (items.empty()) LayoutTanFuku();
    // The popularity row was refilled: scratched horses read "消" again.
    ResetBanLabels();
}

void TfrmKaimeInput::SetHoshikiItems(const std::vector<std::string>& items, int selected)
{
    // buttons() returns a list of its own, so removing and deleting buttons does not disturb the
    // loop. Deleting a button also takes it out of the layout.
    for (QAbstractButton* b : grpHoshiki->buttons()) {
        grpHoshiki->removeButton(b);
        delete b;
    }
    auto* layout = static_cast<QGridLayout*>(rgrHoshiki->layout());
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(QString::fromStdString(items[i]), rgrHoshiki);
        // The id is the position in items, which HoshikiIndex() returns and HoshikiLayout takes.
        // Clicks are connected on the group, so new buttons need no connection of their own.
        grpHoshiki->addButton(r, static_cast<int>(i));
        layout->addWidget(r, static_cast<int>(i) / 3, static_cast<int>(i) % 3);
        if (static_cast<int>(i) == selected) r->setChecked(true);
        // Made after the dialog may be on screen: a new child is hidden until shown.
        r->show();
    }
    rgrHoshiki->setVisible(!items.empty());
    // The new buttons would otherwise stand at the end of the focus chain, behind the OK and
    // cancel buttons.
    OrderTabs();
}

// Chains the widgets pair by pair: bet types, methods, multi, the toggle block row by row, then
// the two buttons. focusNextPrevChild relies on the block being one unbroken run between its first
// and last cell.
void TfrmKaimeInput::OrderTabs()
{
    std::vector<QWidget*> order;
    for (QAbstractButton* b : grpKakeshiki->buttons())
        order.push_back(b);
    for (QAbstractButton* b : grpHoshiki->buttons())
        order.push_back(b);
    order.push_back(chkMulti);
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= BlockCols; ++c)
            order.push_back(BlockCell({r, c}));
    order.push_back(Button1);
    order.push_back(btnCancel);
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmKaimeInput::LayoutTanFuku()
{
    rgrHoshiki->hide();
}

// Takes over the layout of the chosen method: its code, which rows count, their titles and the
// multi box. Without method buttons HoshikiIndex() is -1, and that value is passed on. The picks
// in BanSelect are left as they are.
void TfrmKaimeInput::ApplyHoshiki()
{
    const int type = BetType();
    const THoshikiLayout layout = HoshikiLayout(type, HoshikiIndex());
    HoshikiCode = layout.Code;
    Kumi2Enabled = layout.Kumi2Enabled ? 1 : 0;
    Kumi3Enabled = layout.Kumi3Enabled ? 1 : 0;
    for (int r = 1; r <= Rows; ++r) {
        const std::string& t = layout.Titles[r - 1];
        lblKumi[r]->setVisible(!t.empty());
        lblKumi[r]->setText(QString::fromStdString(t));
    }
    // Lasts until the next ResetBanLabels, which gives the title its row colour back.
    if (layout.GrayTitle2) SetColor(lblKumi[2], QPalette::WindowText, Gray);
    chkMulti->setVisible(layout.MultiVisible);
    if (type == 3) {
        // Frames 1 to 8; in the box the ninth toggle marks pairs within one frame.
        const bool box = layout.Code == hsBox;
        // The box keeps nine columns and starts hiding at 10, other methods keep eight and start
        // at 9. Columns hidden here come back through ResetBanLabels.
        for (int n = box ? 10 : 9; n <= Numbers; ++n) {
            lblBanOf[n]->hide();
            for (int r = 1; r <= Rows; ++r)
                BanToggle[r][n]->hide();
        }
        // With fewer than nine horses column 9 was already hidden by HideAbsentBan, so there is no
        // toggle to caption.
        if (box && HorseCount() >= 9) {
            lblBanOf[9]->setText(Zoro);
            for (int r = 1; r <= Rows; ++r)
                BanToggle[r][9]->Label->setText(Zoro);
        }
    }
    // Every toggle is repainted because the active rows and the captions, both read by PaintBan,
    // may have changed.
    for (int r = 1; r <= Rows; ++r)
        for (int n = 1; n <= Numbers; ++n)
            PaintBan(r, n);
}

// --- Toggles -----------------------------------------------------------------------------

void TfrmKaimeInput::PaintBan(int row, int number)
{
    TShapeLabel* t = BanToggle[row][number];
    const bool selected = BanSelect[row][number] != 0;
    QColor brush, font;
    if (RowActive(row)) {
        brush = selected ? RowColors[row] : White;
        font = selected ? White : Gray;
    } else {
        brush = selected ? Gray : ButtonFace();
        font = selected ? Black : Gray;
    }
    // Without its shape a "消" would vanish in white.
    if (t->Label->text() == Torikeshi) font = Gray;
    t->SetBrush(brush);
    t->SetFontColor(font);
}

// Ignores cells outside the block and scratched numbers, so callers need not check. Row activity
// is not tested: a number in an inactive row can be picked too.
void TfrmKaimeInput::ToggleBan(int row, int number)
{
    if (row < 1 || row > Rows || number < 1 || number > Numbers) return;
    if (BanToggle[row][number]->Label->text() == Torikeshi) return;
    BanSelect[row][number] = BanSelect[row][number] ? 0 : 1;
    PaintBan(row, number);
}

// Sets picks and never removes one, so a second press changes nothing.
void TfrmKaimeInput::SelectAll(int row)
{
    for (int n = 1; n <= Numbers; ++n) {
        // In "枠連" the number is a frame, so the scratched test on horse numbers is left out there.
        if ((!IsWakuren() && Scratched(n)) || lblUmaSignOf[n]->text() == Torikeshi) continue;
        BanSelect[row][n] = 1;
        PaintBan(row, n);
    }
}

// Goes by the mark texts on display, as ShowUmaSign filled them for the current bet type, and adds
// to the picks already made in the row.
void TfrmKaimeInput::SelectUmaSign(int row)
{
    for (int n = 1; n <= Numbers; ++n) {
        const QString mark = lblUmaSignOf[n]->text();
        if (mark.isEmpty() || mark == Torikeshi) continue;
        BanSelect[row][n] = 1;
        PaintBan(row, n);
    }
}

void TfrmKaimeInput::ClearRow(int row)
{
    for (int n = 1; n <= Numbers; ++n) {
        BanSelect[row][n] = 0;
        PaintBan(row, n);
    }
}

// --- Keys ------------------------------------------------------------------------------

TShapeLabel* TfrmKaimeInput::BlockCell(TBanCell cell) const
{
    // Rows and columns count from 1. Column 0, used as a starting point in focusNextPrevChild,
    // gives null here.
    if (cell.Row < 1 || cell.Row > Rows || cell.Col < 1 || cell.Col > BlockCols) return nullptr;
    if (cell.Col <= Numbers) return BanToggle[cell.Row][cell.Col];
    if (cell.Col == Numbers + 1) return AllButton[cell.Row];
    return cell.Col == Numbers + 2 ? UmaSignButton[cell.Row] : ClearButton[cell.Row];
}

// Searches the block for the widget. When it is not there, or is null, the result is false and the
// caller's cell stays untouched.
bool TfrmKaimeInput::InBlock(const QWidget* w, TBanCell* cell) const
{
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= BlockCols; ++c)
            if (BlockCell({r, c}) == w) {
                if (cell) *cell = {r, c};
                return true;
            }
    return false;
}

void TfrmKaimeInput::MoveInBlock(TBanCell from, TBanArrow arrow)
{
    // isVisibleTo asks whether the cell itself is hidden within the dialog, so it also answers
    // correctly while the dialog is not yet on screen.
    const TBanCell to =
        MoveInBanBlock(Rows, BlockCols, from, arrow, [this](TBanCell c) { return BlockCell(c)->isVisibleTo(this); });
    if (!(to == from)) BlockCell(to)->setFocus(Qt::OtherFocusReason);
}

// Makes Tab treat the whole block as a single stop, while the arrow keys move inside it. Without
// this, Tab would have to pass every toggle of every row.
bool TfrmKaimeInput::focusNextPrevChild(bool next)
{
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (InBlock(focusWidget())) {
        // Out of the block past its last cell (Tab) or before its first (Backtab).
        QWidget* w = next ? static_cast<QWidget*>(ClearButton[Rows]) : BanToggle[1][1];
        // Walks the focus chain to the next widget outside the block that is shown, enabled and
        // takes Tab. The chain is a ring through the dialog, so arriving at the dialog itself
        // means that none was found, and the focus stays where it is.
        do
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        while (w != this &&
               (InBlock(w) || !w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)));
        if (w != this) w->setFocus(reason);
        return true;
    }
    // Landing in the block moves FBlockCell: where the keyboard left it comes first.
    TBanCell cell = FBlockCell;
    const bool moved = QDialog::focusNextPrevChild(next);
    if (InBlock(focusWidget())) {
        // Into the block where the keyboard left it, else onto its first cell shown.
        if (!BlockCell(cell) || !BlockCell(cell)->isVisibleTo(this)) {
            // Column 0 lies before the first cell, so a move to the right looks from column 1
            // onward. If no cell is found and the column is still 0, BlockCell gives null and the
            // test below leaves the focus alone.
            cell = {1, 0};
            cell = MoveInBanBlock(Rows, BlockCols, cell, TBanArrow::Right,
                                  [this](TBanCell c) { return BlockCell(c)->isVisibleTo(this); });
        }
        if (BlockCell(cell)) BlockCell(cell)->setFocus(reason);
    }
    return moved;
}

// Receives the digits that the focused child did not use. Only the ASCII digits 0 to 9 without
// modifiers, keypad included, are taken as typing; other keys keep the usual dialog behaviour.
void TfrmKaimeInput::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
        TypeNumber(text[0].digitValue());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmKaimeInput::TypeNumber(int digit)
{
    TBanCell at;
    // Digits go to the row that has the focus, or to row 1 when the focus is outside the block.
    const int row = InBlock(focusWidget(), &at) ? at.Row : 1;
    int highest = 0;
    for (int n = 1; n <= Numbers; ++n)
        if (BanToggle[row][n]->isVisibleTo(this)) highest = n;
    // A number begun in one row must not be continued in another.
    if (FTypedToggled.Row != row) FTyped.Reset();
    const TTypedBanNumber::TTyped typed = FTyped.Type(digit, FTypedClock.elapsed(), highest);
    // When 1 and then 2 are read as 12 replacing 1, the first digit has already flipped 1, so it
    // is flipped back before 12 is flipped. The comparison with FTypedToggled keeps a number that
    // typing did not flip, such as a scratched one, from being changed.
    if (typed.Replaces != 0 && FTypedToggled == TBanCell{row, typed.Replaces}) ToggleBan(row, typed.Replaces);
    // Remembers the row even when no number comes of the digit, so that the next digit in the same
    // row does not reset the typing.
    FTypedToggled = {row, 0};
    if (typed.Number == 0) return;
    TShapeLabel* t = BanToggle[row][typed.Number];
    // The focus moves even to a scratched number, which is then not flipped. Setting the focus
    // emits no click, so the number being typed is kept.
    t->setFocus(Qt::OtherFocusReason);
    if (t->Label->text() == Torikeshi) return;
    ToggleBan(row, typed.Number);
    FTypedToggled = {row, typed.Number};
}

// --- Marks and popularity ----------------------------------------------------------------

int TfrmKaimeInput::UmaSignRank(const std::string& mark) const
{
    const std::vector<std::string> captions =
        GetFrameServices() ? GetFrameServices()->GetUmaSignList() : std::vector<std::string>();
    // The leading :: reaches the free function; without it the name would find this method.
    return ::UmaSignRank(captions, mark);
}

// Refills the mark row for the current bet type, which is one of the inputs of UmaSignTexts. A
// number without a mark gets the button colour, so no highlight from the previous bet type
// remains.
void TfrmKaimeInput::ShowUmaSign()
{
    const std::vector<std::string> captions =
        GetFrameServices() ? GetFrameServices()->GetUmaSignList() : std::vector<std::string>();
    const std::string* line = FindUmaSignLine(UmaSignLines, FRace.RaceInfo.CourseCode, FRace.RaceInfo.RaceNo);
    const TBanTexts marks = UmaSignTexts(FRace, line, captions, BetType());
    for (int n = 1; n <= Numbers; ++n) {
        const QString mark = QString::fromStdString(marks[static_cast<std::size_t>(n)]);
        lblUmaSignOf[n]->setText(mark);
        SetColor(lblUmaSignOf[n], QPalette::Window, mark.isEmpty() ? ButtonFace() : MarkedBrush);
    }
}

// Clears the row before the test, so "枠連" leaves it blank. It also overwrites "消" on scratched
// horses, which is why SetKakeshiki calls ResetBanLabels afterwards.
void TfrmKaimeInput::ShowNinki()
{
    for (int n = 1; n <= Numbers; ++n)
        lblNinkiOf[n]->clear();
    if (IsWakuren()) return;
    const TBanTexts ninki = ReadNinkiTexts(FRace);
    for (int n = 1; n <= Numbers; ++n)
        lblNinkiOf[n]->setText(QString::fromStdString(ninki[static_cast<std::size_t>(n)]));
}

// --- Hand-over ---------------------------------------------------------------------------

void TfrmKaimeInput::btnOKClick()
{
    // Falls back to the global list window when the dialog has no list of its own; with neither,
    // OK does nothing and the dialog stays open.
    TfrmKaimeIchiran* list = FList ? FList.data() : frmKaimeIchiran;
    if (!list) return;
    // The rows handed over count from 0, the toggles from 1: the pick of number 5 in row 1 goes to
    // rows[0][4].
    TBanRow rows[Rows];
    for (int r = 1; r <= Rows; ++r)
        for (int n = 1; n <= Numbers; ++n)
            rows[r - 1][static_cast<std::size_t>(n - 1)] = BanSelect[r][n];
    // A hidden check box keeps its tick, so a tick made for one method must not count after a
    // change to a method that hides the box. Of the results below only exactly 1 closes the
    // dialog; on 0 the picks remain for correction.
    const bool multi = chkMulti->isVisibleTo(this) && chkMulti->isChecked();
    // Several points are already in the list: the dialog stays for the next bet.
    if (list->ExpandKaime(BetType(), HoshikiCode, multi, rows[0], rows[1], rows[2]) == 1) accept();
}

void TfrmKaimeInput::btnCancelClick()
{
    reject();
}
