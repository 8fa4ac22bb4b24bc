/*
 * Builds the start menu as a child window of the main window's MDI area and ties its buttons and
 * download menu to the main window's actions. The constructor makes the buttons and menu items
 * first, because FormCreate then switches some of them by what Config says is installed, and only
 * after scaling is the widget put into its frame. Each activation of that frame runs the main
 * window's actInitFunctionExecute. A close is refused until AllowClose has been called, and a
 * maximized or minimized state is undone at once.
 */
#include "frame/FormMainMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>

#include "foundation/ClassConfig.h"
#include "frame/FormMain.h"
#include "platform/DesignScale.h"

// The constructor does not set this pointer; the destructor resets it to null when it still points
// to the menu being destroyed.
TfrmMainManu* frmMainManu = nullptr;

namespace {

constexpr int ClientWidth = 349;
constexpr int ClientHeight = 282;
// Also sets the width of the grey margin in paintEvent: StripWidth + 4 = 37 pixels with the strip
// at x 2, which leaves 2 pixels free on either side.
constexpr int StripWidth = 33;

// The title strip: a dark band with the program's name running upwards and a small
// horseshoe above it.
QPixmap MakeTitleStrip()
{
    QPixmap picture(StripWidth, 272);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 272);
    band.setColorAt(0, QColor(51, 51, 102));
    band.setColorAt(1, QColor(20, 20, 48));
    p.fillRect(picture.rect(), band);
    p.setPen(QPen(QColor(230, 190, 90), 3));
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
    // 200 and spans 320 degrees, so it ends at 160 and leaves a gap of 40 degrees on the left.
    p.drawArc(QRectF(7, 8, 19, 19), 200 * 16, 320 * 16);
    // The origin moves first and the rotation then turns around it, so the text's baseline runs
    // upwards along x 22, starting 10 pixels above the lower edge. The horseshoe must be drawn
    // before this, in unturned coordinates.
    p.translate(22, 262);
    p.rotate(-90);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(17);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(245, 245, 250));
    p.drawText(0, 0, QStringLiteral("Hoofline"));
    return picture;
}

} // namespace

TfrmMainManu::TfrmMainManu(TfrmMain* main) : QWidget(nullptr), FMain(main)
{
    setObjectName(QStringLiteral("frmMainManu"));
    setWindowTitle(QStringLiteral("スタートメニュー"));
    setFixedSize(ClientWidth, ClientHeight);
    // A child widget fills no background of its own unless told to; with this the grey set below
    // is painted before paintEvent draws on it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);

    // Positions are design pixels within the client area and are scaled later in one go. The last
    // argument chooses the buttons that are underlined under the mouse.
    btnDenma = MakeButton("btnDenma", main->actFormSelectKaisaibiDenma, 43, 11, 95, 43, true);
    btnSeiseki = MakeButton("btnSeiseki", main->actFormSelectKaisaibiSeiseki, 43, 65, 95, 43, true);
    btnKyosoba = MakeButton("btnKyosoba", main->actFormKyosobaIchiran, 43, 118, 95, 43, true);
    btnKisyu = MakeButton("btnKisyu", main->actFormKisyuIchiran, 43, 171, 95, 43, true);
    btnChokyosi = MakeButton("btnChokyosi", main->actFormChokyosiIchiran, 43, 224, 95, 43, true);
    btnRaceSearch = MakeButton("btnRaceSearch", main->actFormRaceSearch, 147, 65, 88, 43, true);
    btnRaceResultSearch = MakeButton("btnRaceResultSearch", main->actFormRaceResultSearch, 244, 65, 88, 43, true);
    btnSeisansya = MakeButton("btnSeisansya", main->actFormSeisansyaIchiran, 183, 179, 72, 27, true);
    btnBanusi = MakeButton("btnBanusi", main->actFormBanusiIchiran, 264, 179, 72, 27, true);
    btnGetJVData = MakeButton("btnGetJVData", main->actFormJVLink, 183, 221, 67, 49, true);
    btnGetNVData = MakeButton("btnGetNVData", main->actFormNVLink, 249, 221, 67, 49, true);
    btnPopupDownload = MakeButton("btnPopupDownload", nullptr, 315, 221, 21, 49, false);
    btnNosiIchiran = MakeButton("btnNosiIchiran", main->actFormNosiIchiran, 151, 21, 80, 25, false);
    btnHanroIchiran = MakeButton("btnHanroIchiran", main->actFormHanroIchiran, 248, 21, 80, 25, false);
    btnSankuSearch = MakeButton("btnSankuSearch", main->actFormSankuSearch, 151, 129, 80, 25, false);
    btnCheckUma = MakeButton("btnCheckUma", main->actFormShowCheck, 248, 129, 80, 25, false);
    // Without an action the button would stay disabled; it opens the menu itself.
    btnPopupDownload->SetAction(nullptr, QStringLiteral("▼"));
    btnPopupDownload->setEnabled(true);
    connect(btnPopupDownload, &QPushButton::clicked, this, &TfrmMainManu::btnPopupDownloadClick);

    popDownload = new QMenu(this);
    popDownload->setObjectName(QStringLiteral("popDownload"));
    auto item = [this](const char* name, QAction* action) {
        QAction* i = MakeActionItem(popDownload, name, action);
        // No accelerators are made for these items: an "&" stays a plain character.
        i->setText(action->text());
        popDownload->addAction(i);
        return i;
    };
    mnuGetJVData = item("mnuGetJVData", main->actFormJVLink);
    mnuJVSimpleSetup = item("mnuJVSimpleSetup", main->actFormJVLinkSimpleSetup);
    mnuJVFullSetup = item("mnuJVFullSetup", main->actFormJVLinkFullSetup);
    mnuJVSetUIProperties = item("mnuJVSetUIProperties", main->actJVSetUIProperties);
    popDownload->addSeparator();
    mnuGetNVData = item("mnuGetNVData", main->actFormNVLink);
    mnuNVSimpleSetup = item("mnuNVSimpleSetup", main->actFormNVLinkSimpleSetup);
    mnuNVFullSetup = item("mnuNVFullSetup", main->actFormNVLinkFullSetup);
    mnuNVSetUIProperties = item("mnuNVSetUIProperties", main->actNVSetUIProperties);
    popDownload->addSeparator();
    mnuKijunTimeDownload = item("mnuKijunTimeDownload", main->actKijunTimeDownload);
    mnuRemakeIndex = item("mnuRemakeIndex", main->actFormRemakeIndex);

    // Needs all the buttons and menu items above, since it uses their pointers without a check.
    FormCreate();
    // Scaling comes before addSubWindow, so the frame is made around the final size.
    ScaleDesignSizes(this);

    // The area wraps the menu in a QMdiSubWindow, which becomes its parent. CustomizeWindowHint
    // drops the default title bar buttons, and only the title is asked for again.
    FSubWindow = main->mdiArea->addSubWindow(this, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FSubWindow->setObjectName(QStringLiteral("frmMainManuFrame"));
    FSubWindow->setOption(QMdiSubWindow::RubberBandResize, false);
    // The area maximizes the next active child when a maximized one closes; the start
    // menu has no maximize or restore box and keeps its size.
    connect(FSubWindow, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
        // showNormal raises this signal once more, but with neither flag set, so the handler does
        // not call itself endlessly.
        if (now & (Qt::WindowMaximized | Qt::WindowMinimized)) FSubWindow->showNormal();
    });
    FSubWindow->show();
    main->mdiArea->setActiveSubWindow(FSubWindow);
    // Called by hand because the activation signal is connected only afterwards. Connecting before
    // the window is shown could run the initialisation twice.
    FormActivate();
    connect(main->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // The area reports null when no sub-window is active any more, hence the first test.
        if (w && w == FSubWindow) FormActivate();
    });
}

TfrmMainManu::~TfrmMainManu()
{
    // A newer menu may already be registered; its pointer must survive the end of this one.
    if (frmMainManu == this) frmMainManu = nullptr;
}

// Makes a button at design coordinates, owned by the menu. A null action leaves it unbound, as for
// btnPopupDownload. The flag large changes neither size nor font; it only installs the hover
// filter.
TActionButton* TfrmMainManu::MakeButton(const char* name, QAction* action, int left, int top, int width, int height,
                                        bool large)
{
    auto* button = new TActionButton(this);
    button->setObjectName(QLatin1String(name));
    // The menu's commands are its controls: the keyboard rests on one, Tab moves between
    // them and Enter or Space presses it.
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses a push button only when it is auto-default, and outside a dialog that is off
    // unless set.
    button->setAutoDefault(true);
    button->setGeometry(left, top, width, height);
    QFont font = button->font();
    font.setPixelSize(11);
    font.setBold(true);
    button->setFont(font);
    if (action) button->SetAction(action);
    if (large) button->installEventFilter(this);
    return button;
}

// Gives the two data buttons their two-line captions, then enables or disables each together with
// its four menu items. Without a Config both links count as not installed. The last two items of
// the menu do not depend on either link and are left alone.
void TfrmMainManu::FormCreate()
{
    // The constructor has bound the same action already; binding it again is what brings in the
    // caption.
    btnGetJVData->SetAction(FMain->actFormJVLink, QStringLiteral("中央\nデータ登録"));
    btnGetNVData->SetAction(FMain->actFormNVLink, QStringLiteral("地方\nデータ登録"));
    const bool jv = Config && Config->JVLinkInstalled;
    const bool nv = Config && Config->NVLinkInstalled;
    btnGetJVData->SetItemEnabled(jv);
    for (QAction* i : {mnuGetJVData, mnuJVSimpleSetup, mnuJVFullSetup, mnuJVSetUIProperties})
        SetItemEnabled(i, jv);
    btnGetNVData->SetItemEnabled(nv);
    for (QAction* i : {mnuGetNVData, mnuNVSimpleSetup, mnuNVFullSetup, mnuNVSetUIProperties})
        SetItemEnabled(i, nv);
}

// Runs once at the end of construction and again whenever the area reports this frame as active,
// so the action must bear being repeated.
void TfrmMainManu::FormActivate()
{
    FMain->actInitFunctionExecute();
}

QPoint TfrmMainManu::PopupPosition() const
{
    // QRect::right() is the last column inside the rectangle, so 1 is added to get past the
    // button. With the design values 315 and 21 that gives x 315 + 21 - 1 + 1 = 336, at y 221.
    return mapToGlobal(QPoint(btnPopupDownload->geometry().right() + 1, btnPopupDownload->geometry().top()));
}

void TfrmMainManu::btnPopupDownloadClick()
{
    // popup returns at once and the chosen item triggers later, so nothing here waits for the
    // choice.
    popDownload->popup(PopupPosition());
}

// FCloseAllowed starts false and is set only by AllowClose; nothing sets it back, so from then on
// each close is accepted.
void TfrmMainManu::closeEvent(QCloseEvent* event)
{
    // No close box: the menu stays for the whole run.
    if (FCloseAllowed)
        event->accept();
    else
        event->ignore();
}

// Underlines a large button's text while the mouse is over it. The event is only observed and
// passes on to the button as usual.
bool TfrmMainManu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // The cast is unchecked: it holds because MakeButton installs the filter on buttons alone.
        // Another kind of object watched here must be a widget too.
        auto* button = static_cast<QWidget*>(watched);
        // Starting from the button's present font keeps its weight and any scaled size; only the
        // underline changes.
        QFont font = button->font();
        font.setUnderline(event->type() == QEvent::Enter);
        button->setFont(font);
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMainManu::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    // Drawn at the first paint and then reused. A QPixmap needs the running application, so it
    // cannot be a static at namespace scope.
    static const QPixmap strip = MakeTitleStrip();
    p.fillRect(0, 0, StripWidth + 4, height(), QColor(128, 128, 128));
    // Centred by height: at 282 pixels the strip of 272 starts at y 5.
    p.drawPixmap(2, (height() - strip.height()) / 2, strip);
    // Flat bars in the window colour behind the groups of buttons.
    const QColor bar = palette().color(QPalette::Base);
    // This bar covers x 143 to 338 and y 10 to 53, around the two buttons at y 21 to 45. The child
    // buttons are painted after their parent and so lie on top of the bars.
    p.fillRect(143, 10, 196, 44, bar);
    p.fillRect(143, 118, 196, 44, bar);
    p.fillRect(177, 172, 162, 40, bar);
}
