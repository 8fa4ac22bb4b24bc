#include "frame/FormMain.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "betting/UnitIpatUtility.h"
#include "foundation/ClassConfig.h"
#include "frame/ClassDownload.h"
#include "foundation/ClassErrorLog.h"
#include "frame/ClassMainActions.h"
#include "frame/FormAbout.h"
#include "frame/FormMainMenu.h"
#include "frame/FormOptionSetting.h"
#include "foundation/FormProgress.h"
#include "frame/FormSplash.h"
#include "frame/FormStartMessage.h"
#include "frame/FormYosoOdds.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralForms.h"
#include "frame/UnitMainStartup.h"
#include "import/ClassNVImport.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "services/DataServiceFactory.h"
#include "platform/DesignScale.h"
#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "foundation/MessageBoxes.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "foundation/ClassComboMaster.h"
#include "store/ClassKijunTime.h"
#include "store/ClassReadStructure.h"
#include "store/ClassStoreCheck.h"
#include "foundation/UnitAppFilters.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitKeyboardRules.h"
#include "foundation/UnitRefusingClose.h"
#include "foundation/UnitWindowWork.h"
#include "store/FormDataDelete.h"
#include "store/FormRemakeIndex.h"

TfrmMain* frmMain = nullptr;

namespace {

const char* const MainArea = "メイン処理";
const char* const NoHandlerProperty = "hoofNoHandler";
const char* const ItemEnabledProperty = "hoofItemEnabled";

TfrmMain::TConfigFactory& ConfigFactory()
{
    static TfrmMain::TConfigFactory factory;
    return factory;
}

TfrmMain::TBaseURLFetcher& BaseURLFetcher()
{
    static TfrmMain::TBaseURLFetcher fetcher;
    return fetcher;
}

// Frees a global object, emptying the global first so nobody reaches a freed object.
template <class T> void FreeGlobal(T*& global)
{
    T* object = global;
    global = nullptr;
    delete object;
}

void ReportToLog(const std::exception_ptr& error, const std::string& process, const std::string& area)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, process, area);
    } catch (...) {
        if (ErrorLog) ErrorLog->WriteUnknownException(process, area);
    }
}

// Reports an exception of start-up or close: to the log while it exists, else (start-up
// before the log is made) in a box of its own.
void ReportException(const std::exception_ptr& error, const char* process, bool boxWithoutLog)
{
    if (ErrorLog) {
        ReportToLog(error, process, MainArea);
        return;
    }
    if (!boxWithoutLog) return;
    QString text = QString::fromUtf8(MainArea) + QStringLiteral("で予期しないエラーが発生しました。");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text += QStringLiteral("\n") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    ShowErrorBox(text);
}

// Runs an action's body inside its guard: an exception goes to the log, which shows
// the box of the area.
void Guarded(const char* handler, const char* area, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        ReportToLog(std::current_exception(), std::string("TfrmMain.") + handler, area);
    }
}

void OpenAddress(const char* address)
{
    UrlOpener().OpenUrl(address);
}

QWidget* FindForm(const QString& name)
{
    return FindOpenForm(name);
}

// The program's icon: the horseshoe of the start menu's title strip on the main
// window's colour, drawn at the sizes title bars and task bars ask for.
QIcon MakeProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(51, 51, 102));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        const double pen = std::max(2.0, size / 7.0);
        p.setPen(QPen(QColor(230, 190, 90), pen, Qt::SolidLine, Qt::RoundCap));
        const double inset = pen + size / 10.0;
        p.drawArc(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), 200 * 16, 320 * 16);
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

// --- Action buttons and menu items -------------------------------------------------

TActionButton::TActionButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (FAction && FAction->isEnabled()) FAction->trigger();
    });
    Update();
}

void TActionButton::SetAction(QAction* action, const QString& caption)
{
    if (FChanged) disconnect(FChanged);
    FAction = action;
    FOwnCaption = !caption.isNull();
    FCaption = caption;
    if (action) FChanged = connect(action, &QAction::changed, this, &TActionButton::Update);
    Update();
}

void TActionButton::SetItemEnabled(bool enabled)
{
    FItemEnabled = enabled;
    Update();
}

void TActionButton::Update()
{
    if (FOwnCaption)
        setText(FCaption);
    else
        setText(FAction ? FAction->text() : QString());
    const bool handler = FAction && !FAction->property(NoHandlerProperty).toBool();
    setEnabled(FItemEnabled && handler && FAction->isEnabled());
}

QAction* MakeActionItem(QObject* parent, const char* name, QAction* action, const QString& caption)
{
    auto* item = new QAction(caption.isNull() ? action->text() : caption, parent);
    item->setObjectName(QLatin1String(name));
    item->setProperty(ItemEnabledProperty, true);
    item->setEnabled(action->isEnabled());
    QObject::connect(item, &QAction::triggered, action, [action] {
        if (action->isEnabled()) action->trigger();
    });
    QObject::connect(action, &QAction::changed, item, [item, action, own = !caption.isNull()] {
        if (!own) item->setText(action->text());
        item->setEnabled(action->isEnabled() && item->property(ItemEnabledProperty).toBool());
    });
    item->setProperty("hoofAction", QVariant::fromValue(static_cast<QObject*>(action)));
    return item;
}

void SetItemEnabled(QAction* item, bool enabled)
{
    item->setProperty(ItemEnabledProperty, enabled);
    auto* action = qobject_cast<QAction*>(item->property("hoofAction").value<QObject*>());
    item->setEnabled(enabled && (!action || action->isEnabled()));
}

// --- The main window -----------------------------------------------------------------

void TfrmMain::SetConfigFactory(TConfigFactory factory)
{
    ConfigFactory() = std::move(factory);
}

void TfrmMain::SetBaseURLFetcher(TBaseURLFetcher fetcher)
{
    BaseURLFetcher() = std::move(fetcher);
}

void TfrmMain::SetFormMaker(const QString& name, TFormMaker maker)
{
    ::SetFormMaker(name, std::move(maker));
}

void TfrmMain::ClearFormMakers()
{
    ::ClearFormMakers();
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    // Start-up code reaches the main window through the global while it runs.
    if (!frmMain) frmMain = this;
    if (!GetFrameServices()) SetFrameServices(this);
    BuildWindow();
    InstallAppFilters(this);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The children closed as the window goes must not call back into it half destroyed.
    disconnect(mdiArea, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    if (GetFrameServices() == this || !GetFrameServices()) RemoveAppFilters();
    delete ReadStructure;
    // The progress dialog is our child; its global must not outlive it.
    if (frmProgress && frmProgress->parentWidget() == this) frmProgress = nullptr;
    if (frmMainManu && frmMainManu->SubWindow() && frmMainManu->SubWindow()->mdiArea() == mdiArea)
        frmMainManu = nullptr;
    if (frmMain == this) frmMain = nullptr;
    if (GetFrameServices() == this) SetFrameServices(nullptr);
    if (GetReadStructure() == ReadStructure) SetReadStructure(nullptr);
}

QColor TfrmMain::BackgroundColour()
{
    return QColor(51, 51, 102);
}

void TfrmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Hoofline"));
    // Every window of the program shows it: the children through their parent, the
    // dialogs and top-level windows through the application.
    setWindowIcon(MakeProgramIcon());
    QApplication::setWindowIcon(windowIcon());
    resize(1016, 745);
    // The settings keep the frame's place: the window manager must keep the frame there.
    PlaceByFrame(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A child that closes gives the front back to the one active before it, not to the
    // next one made (the start menu, made first, would come over the window it came from).
    mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(central);

    BuildActions();
    BuildMenu();
    BuildToolbarAndFooter();
    layout->addWidget(Panel1);
    layout->addWidget(mdiArea, 1);
    layout->addWidget(pnlFooter);
    EnableFormActions();
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::UpdateWindowActions);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::ActivateChildKeys);
    // A child that comes forward by the area's own doing (the one above it closed, the window
    // menu, Ctrl+Tab) takes the keyboard as one brought forward does.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* child) {
        if (child) TakeKeyboardInto(child->widget());
    });
    UpdateWindowActions();
}

QAction* TfrmMain::NewAction(const char* name, const QString& caption, void (TfrmMain::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    else
        action->setProperty(NoHandlerProperty, true);
    return action;
}

void TfrmMain::BuildActions()
{
    auto single = [this](const char* name, const QString& caption, const char* form) {
        QAction* action = NewAction(name, caption);
        action->setProperty(NoHandlerProperty, false);
        action->setProperty("hoofForm", QLatin1String(form));
        connect(action, &QAction::triggered, this, [this, name, form] {
            Guarded((std::string(name) + "Execute").c_str(), MainArea, [&] { ShowSingleForm(QLatin1String(form)); });
        });
        return action;
    };
    using T = TfrmMain;
    actFormSelectKaisaibiDenma =
        NewAction("actFormSelectKaisaibiDenma", QStringLiteral("出馬表"), &T::actFormSelectKaisaibiDenmaExecute);
    actFormSelectKaisaibiSeiseki =
        NewAction("actFormSelectKaisaibiSeiseki", QStringLiteral("成績"), &T::actFormSelectKaisaibiSeisekiExecute);
    actFormSelectKaisaibiDenma->setProperty("hoofForm", QStringLiteral("frmSelectKaisaibi"));
    actFormSelectKaisaibiSeiseki->setProperty("hoofForm", QStringLiteral("frmSelectKaisaibi"));
    actFormRaceSearch = single("actFormRaceSearch", QStringLiteral("レース検索"), "frmRaceSearch");
    actFormRaceResultSearch = single("actFormRaceResultSearch", QStringLiteral("条件別集計"), "frmRaceResultSearch");
    actFormSankuSearch = single("actFormSankuSearch", QStringLiteral("馬データ検索"), "frmSankuSearch");
    actFormKyosobaIchiran = single("actFormKyosobaIchiran", QStringLiteral("競走馬"), "frmKyosobaIchiran");
    actFormKisyuIchiran = single("actFormKisyuIchiran", QStringLiteral("騎手"), "frmKisyuIchiran");
    actFormChokyosiIchiran = single("actFormChokyosiIchiran", QStringLiteral("調教師"), "frmChokyosiIchiran");
    actFormSeisansyaIchiran = single("actFormSeisansyaIchiran", QStringLiteral("生産者"), "frmSeisansyaIchiran");
    actFormBanusiIchiran = single("actFormBanusiIchiran", QStringLiteral("馬主"), "frmBanusiIchiran");
    actFormNosiIchiran = single("actFormNosiIchiran", QStringLiteral("能力試験"), "frmNosiIchiran");
    actFormHanroIchiran = NewAction("actFormHanroIchiran", QStringLiteral("坂路調教"), &T::actFormHanroIchiranExecute);
    actFormHanroIchiran->setProperty("hoofForm", QStringLiteral("frmHanroIchiran"));
    actFormShowCheck = NewAction("actFormShowCheck", QStringLiteral("チェック馬"), &T::actFormShowCheckExecute);
    actFormShowCheck->setProperty("hoofForm", QStringLiteral("frmShowCheck"));
    actFormCheckTypeTouroku = NewAction("actFormCheckTypeTouroku", QStringLiteral("チェックタイプ登録(&C)"),
                                        &T::actFormCheckTypeTourokuExecute);
    actFormCheckTypeTouroku->setProperty("hoofForm", QStringLiteral("frmCheckTypeTouroku"));
    actFormShushiKanri = NewAction("actFormShushiKanri", QStringLiteral("投票履歴(&L)"), &T::actFormShushiKanriExecute);
    actFormShushiKanri->setProperty("hoofForm", QStringLiteral("frmShushiKanri"));
    actIpatNinshoCodeShow =
        NewAction("actIpatNinshoCodeShow", QStringLiteral("IPAT認証コード設定"), &T::actIpatNinshoCodeShowExecute);
    actIpatNinshoCodeShow->setProperty("hoofForm", QStringLiteral("frmIpatNinshoCode"));
    actFormOptionSetting =
        NewAction("actFormOptionSetting", QStringLiteral("環境設定(&E)"), &T::actFormOptionSettingExecute);
    actFormJVLink = NewAction("actFormJVLink", QStringLiteral("中央データ登録"), &T::actFormJVLinkExecute);
    actFormJVLinkSimpleSetup = NewAction("actFormJVLinkSimpleSetup", QStringLiteral("中央簡易セットアップ"),
                                         &T::actFormJVLinkSimpleSetupExecute);
    actFormJVLinkFullSetup =
        NewAction("actFormJVLinkFullSetup", QStringLiteral("中央フルセットアップ"), &T::actFormJVLinkFullSetupExecute);
    actFormNVLink = NewAction("actFormNVLink", QStringLiteral("地方データ登録"), &T::actFormNVLinkExecute);
    actFormNVLinkSimpleSetup = NewAction("actFormNVLinkSimpleSetup", QStringLiteral("地方簡易セットアップ"),
                                         &T::actFormNVLinkSimpleSetupExecute);
    actFormNVLinkFullSetup =
        NewAction("actFormNVLinkFullSetup", QStringLiteral("地方フルセットアップ"), &T::actFormNVLinkFullSetupExecute);
    actFormRemakeIndex =
        NewAction("actFormRemakeIndex", QStringLiteral("インデックス再作成"), &T::actFormRemakeIndexExecute);
    actFormDataDelete =
        NewAction("actFormDataDelete", QStringLiteral("中央・地方データ削除"), &T::actFormDataDeleteExecute);
    actKijunTimeDownload = NewAction("actKijunTimeDownload", QStringLiteral("基準タイムのダウンロード（有料）"),
                                     &T::actKijunTimeDownloadExecute);
    actJVSetUIProperties = NewAction("actJVSetUIProperties", QStringLiteral("JV-Linkサービスキーの設定(&K)"),
                                     &T::actJVSetUIPropertiesExecute);
    actNVSetUIProperties = NewAction("actNVSetUIProperties", QStringLiteral("UmaConnサービスキーの設定(&U)"),
                                     &T::actNVSetUIPropertiesExecute);
    actJVDeleteCache =
        NewAction("actJVDeleteCache", QStringLiteral("JV-Linkキャッシュ削除(&Y)"), &T::actJVDeleteCacheExecute);
    actNVDeleteCache =
        NewAction("actNVDeleteCache", QStringLiteral("UmaConnキャッシュ削除(&Z)"), &T::actNVDeleteCacheExecute);
    actRakutenNyukin = NewAction("actRakutenNyukin", QStringLiteral("楽天入金(&A)"), &T::actRakutenNyukinExecute);
    actRakutenAccountChange = NewAction("actRakutenAccountChange", QStringLiteral("楽天アカウント変更(&R)"),
                                        &T::actRakutenAccountChangeExecute);

    actJVStartMessageShow = NewAction("actJVStartMessageShow", QString(), &T::actJVStartMessageShowExecute);
    actNVStartMessageShow = NewAction("actNVStartMessageShow", QString(), &T::actNVStartMessageShowExecute);
    actFormAbout = NewAction("actFormAbout", QStringLiteral("バージョン情報(&A)"), &T::actFormAboutExecute);
    actFormYosoOdds =
        NewAction("actFormYosoOdds", QStringLiteral("編集長の予想取得［無料］(&F)"), &T::actFormYosoOddsExecute);
    actSokuPatNyukin = NewAction("actSokuPatNyukin", QStringLiteral("即PAT入金(&N)"), &T::actSokuPatNyukinExecute);
    actTerminate = NewAction("actTerminate", QStringLiteral("終了"), &T::acTerminateExecute);
    actInitFunction = NewAction("actInitFunction", QString(), &T::actInitFunctionExecute);
    actInitButton = NewAction("actInitButton", QString());
    actCallOfficialWeb = NewAction("actCallOfficialWeb", QStringLiteral("操作説明(&M)"), &T::actCallOfficialWebExecute);
    actWebOpenInetIDNyuryoku = NewAction("actWebOpenInetIDNyuryoku", QStringLiteral("INET-ID 入力画面を開く(&N)"),
                                         &T::actWebOpenInetIDNyuryokuExecute);
    actWebOpenJV = NewAction("actWebOpenJV", QStringLiteral("JRA-VAN"), &T::actWebOpenJVExecute);
    actWebDownloadUmaConn =
        NewAction("actWebDownloadUmaConn", QStringLiteral("UmaConnダウンロード"), &T::actWebDownloadUmaConnExecute);
    WindowClose1 = NewAction("WindowClose1", QStringLiteral("閉じる"), &T::WindowClose1Execute);
    WindowTileHorizontal1 = NewAction("WindowTileHorizontal1", QStringLiteral("上下に並べて表示(&H)"));
    WindowTileVertical1 = NewAction("WindowTileVertical1", QStringLiteral("左右に並べて表示(&T)"));
    WindowCascade1 = NewAction("WindowCascade1", QStringLiteral("重ねて表示(&C)"));
    for (QAction* a : {WindowTileHorizontal1, WindowTileVertical1, WindowCascade1})
        a->setProperty(NoHandlerProperty, false);
    connect(WindowTileHorizontal1, &QAction::triggered, this, [this] { TileChildren(true); });
    connect(WindowTileVertical1, &QAction::triggered, this, [this] { TileChildren(false); });
    connect(WindowCascade1, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
}

void TfrmMain::EnableFormActions()
{
    // A window that is not part of the program yet leaves its action disabled.
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString form = action->property("hoofForm").toString();
        if (!form.isEmpty()) action->setEnabled(FindFormMaker(form) != nullptr);
    }
}

void TfrmMain::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    auto item = [this](QMenu* menu, const char* name, QAction* action, const QString& caption = QString()) {
        QAction* i = MakeActionItem(menu, name, action, caption);
        menu->addAction(i);
        return i;
    };

    mnuMain = bar->addMenu(QStringLiteral("ﾒｲﾝﾒﾆｭｰ(&Z)"));
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    item(mnuMain, "mnuSelectKaisaibi", actFormSelectKaisaibiDenma);
    item(mnuMain, "N5", actFormSelectKaisaibiSeiseki);
    item(mnuMain, "N1", actFormRaceSearch);
    mnuMain->addSeparator();
    item(mnuMain, "N6", actFormKisyuIchiran, QStringLiteral("騎手一覧"));
    item(mnuMain, "N8", actFormChokyosiIchiran, QStringLiteral("調教師一覧"));
    item(mnuMain, "N9", actFormKyosobaIchiran, QStringLiteral("競走馬/馬名検索"));
    mnuMain->addSeparator();
    mnuFormJVLink = item(mnuMain, "mnuFormJVLink", actFormJVLink, QStringLiteral("中央データの登録"));
    mnuFormNVLink = item(mnuMain, "mnuFormNVLink", actFormNVLink, QStringLiteral("地方データの登録"));
    item(mnuMain, "N13", actKijunTimeDownload);
    item(mnuMain, "N15", actFormDataDelete);
    mnuMain->addSeparator();
    item(mnuMain, "mnuIpatNyukin", actWebOpenInetIDNyuryoku);
    mnuRakutenNyukin = item(mnuMain, "mnuRakutenNyukin", actRakutenNyukin);
    item(mnuMain, "mnuIpatNinsyoCode", actIpatNinshoCodeShow);
    mnuRakutenAccountChange = item(mnuMain, "mnuRakutenAccountChange", actRakutenAccountChange);
    mnuRakutenAccountChange->setVisible(false);
    item(mnuMain, "mnuShushiKanri", actFormShushiKanri);
    mnuMain->addSeparator();
    item(mnuMain, "mnuTerminate", actTerminate, QStringLiteral("Hooflineの終了(&X)"));

    mnuOption = bar->addMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));
    mnuOption->setObjectName(QStringLiteral("mnuOption"));
    item(mnuOption, "N11", actFormOptionSetting);
    item(mnuOption, "mnuCheckTypeTouroku", actFormCheckTypeTouroku);
    mnuOption->addSeparator();
    mnuJVSetUIProperties = item(mnuOption, "mnuJVSetUIProperties", actJVSetUIProperties);
    mnuNVSetUIProperties = item(mnuOption, "mnuNVSetUIProperties", actNVSetUIProperties);
    item(mnuOption, "C1", actJVDeleteCache);
    item(mnuOption, "UmaConnZ1", actNVDeleteCache);

    mnuWindow = bar->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    item(mnuWindow, "Tile1", WindowTileHorizontal1);
    item(mnuWindow, "T1", WindowTileVertical1);
    item(mnuWindow, "Cascade1", WindowCascade1);
    mnuWindow->addSeparator();
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::FillWindowMenu);

    mnuHelp = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    item(mnuHelp, "mnuCallOfficialWeb", actCallOfficialWeb);
    mnuHelp->addSeparator();
    item(mnuHelp, "mnuAbout", actFormAbout);
}

void TfrmMain::BuildToolbarAndFooter()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(4, 2, 4, 2);
    auto toolButton = [this, top](const char* name, QAction* action, const QString& caption) {
        auto* b = new TActionButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->SetAction(action, caption);
        b->setMinimumWidth(64);
        top->addWidget(b);
        return b;
    };
    btnClose = toolButton("btnClose", WindowClose1, QStringLiteral("閉じる"));
    btnIpatNinshoCode = toolButton("btnIpatNinshoCode", actIpatNinshoCodeShow, QStringLiteral("IPAT"));
    btnTerminate = toolButton("btnTerminate", actTerminate, QStringLiteral("終了"));
    top->addStretch(1);

    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    auto* footer = new QHBoxLayout(pnlFooter);
    footer->setContentsMargins(2, 2, 2, 2);
    footer->setSpacing(2);
    // An empty key is sized by Latin text, a captioned one by the taller Japanese font;
    // one height for all keeps the row level whichever keys a window captions.
    TActionButton probe;
    probe.setText(QStringLiteral("閉じる"));
    const int keyHeight = probe.sizeHint().height();
    for (int i = 0; i < 12; ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        lblF[i] = new QLabel(QStringLiteral("F%1").arg(i + 1), pnlFooter);
        lblF[i]->setObjectName(QStringLiteral("lblF%1").arg(i + 1));
        lblF[i]->setAlignment(Qt::AlignCenter);
        btnF[i] = new TActionButton(pnlFooter);
        btnF[i]->setObjectName(QStringLiteral("btnF%1").arg(i + 1));
        // The footer shrinks with the window; the keys stay readable at the default width.
        btnF[i]->setMinimumWidth(24);
        btnF[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        btnF[i]->setMinimumHeight(keyHeight);
        column->addWidget(lblF[i]);
        column->addWidget(btnF[i]);
        footer->addLayout(column, 1);
    }
    // As designed: the three result, odds and bet-list keys captioned but bound to
    // nothing until a window binds them, and F12 closing the active child.
    btnF[8]->SetAction(nullptr, QStringLiteral("ﾚｰｽ結果"));
    btnF[9]->SetAction(nullptr, QStringLiteral("オッズ"));
    btnF[10]->SetAction(nullptr, QStringLiteral("買い目"));
    btnF[11]->SetAction(WindowClose1);
}

void TfrmMain::FillWindowMenu()
{
    for (QAction* item : FChildItems) {
        mnuWindow->removeAction(item);
        item->deleteLater();
    }
    FChildItems.clear();
    int number = 0;
    for (QMdiSubWindow* child : mdiArea->subWindowList()) {
        ++number;
        QString caption = child->windowTitle();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = mnuWindow->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption) : caption);
        item->setCheckable(true);
        item->setChecked(child == mdiArea->activeSubWindow());
        connect(item, &QAction::triggered, mdiArea, [this, child] { mdiArea->setActiveSubWindow(child); });
        FChildItems.append(item);
    }
    UpdateWindowActions();
}

void TfrmMain::UpdateWindowActions()
{
    const bool any = !mdiArea->subWindowList().isEmpty();
    for (QAction* a : {WindowTileHorizontal1, WindowTileVertical1, WindowCascade1})
        a->setEnabled(any);
}

void TfrmMain::TileChildren(bool stacked)
{
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : mdiArea->subWindowList())
        if (child->isVisible() && !child->isMinimized()) children.append(child);
    if (children.isEmpty()) return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* child = children[i];
        if (child->isMaximized()) child->showNormal();
        QRect r;
        if (stacked) {
            const int h = area.height() / n;
            r = QRect(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            r = QRect(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
        child->setGeometry(r);
    }
}

// --- Start-up, first show and close --------------------------------------------------

void TfrmMain::FormCreate()
{
    try {
        FreeGlobal(Config);
        Config = ConfigFactory() ? ConfigFactory()().release() : new TConfig();
        Config->LoadConfig();

        FreeGlobal(ErrorLog);
        ErrorLog = new TErrorLog();
        ErrorLog->SetShowMessage(false);
        // Without a keyring the account secrets end with the run; say so when an
        // account is in use.
        if (const std::string notice = Config->SecretStore().Notice(); !notice.empty()) {
            ErrorLog->WriteTagged("TfrmMain.FormCreate", notice);
            if (!Config->IpatInetId.empty() || !Config->RakutenId.empty())
                ShowInformationBox(QString::fromStdString(notice), this);
        }

        CheckJVLinkInstalled();
        if (!Config->JVLinkInstalled) {
            SetItemEnabled(mnuFormJVLink, false);
            SetItemEnabled(mnuJVSetUIProperties, false);
        } else if (CheckJVLinkStart()) {
            actTerminateExecute();
        }

        if (!StartupCut()) {
            CheckNVLinkInstalled();
            if (!Config->NVLinkInstalled) {
                SetItemEnabled(mnuFormNVLink, false);
                SetItemEnabled(mnuNVSetUIProperties, false);
                SetItemEnabled(mnuRakutenNyukin, false);
            }
            if (!Config->JVLinkInstalled && !Config->JVStartMsgDoNotDisplay) actJVStartMessageShow->trigger();
        }
        // A Yes to the first notice ends the program; the second does not come then.
        if (!StartupCut() && !Config->NVLinkInstalled && !Config->NVStartMsgDoNotDisplay)
            actNVStartMessageShow->trigger();

        if (!StartupCut()) {
            frmProgress = new TfrmProgress(this);

            ReadStructure = new TReadStructure();
            SetReadStructure(ReadStructure);
            // A window handler reading the store lets messages run at its lookups: no
            // window may be freed under the handler meanwhile.
            TRunHooks hooks;
            hooks.yield = [] {
                TWindowCloseHold hold;
                YieldMessages();
            };
            ReadStructure->SetRunHooks(hooks);
            OpenIndexFiles();

            if (frmSplash) delete frmSplash.data();
            frmSplash = new TfrmSplash();
            frmSplash->SetVersion(QString::fromUtf8(VersionText));
            frmSplash->show();
            frmSplash->repaint();
            frmSplash->timSplash->start();

            FreeGlobal(Download);
            Download = new TDownload();

            UmaSignList.clear();
            InitSelectUmaSign(UmaSignList);

            MakeStartupFolders();

            ProcessMessages();
            GetBaseURL();

            FreeGlobal(ComboMaster);
            ComboMaster = new TComboMaster();
        }
    } catch (...) {
        ReportException(std::current_exception(), "TfrmMain.FormCreate", true);
    }

    mdiArea->setBackground(BackgroundColour());
    ProcessMessages();
}

void TfrmMain::CheckJVLinkInstalled()
{
    try {
        Config->JVLinkInstalled = DataServiceFactory::IsPresent(TFeedService::JV);
    } catch (...) {
        Config->JVLinkInstalled = false;
    }
}

void TfrmMain::CheckNVLinkInstalled()
{
    try {
        Config->NVLinkInstalled = DataServiceFactory::IsPresent(TFeedService::NV);
    } catch (...) {
        Config->NVLinkInstalled = false;
    }
}

bool TfrmMain::CheckJVLinkStart()
{
    // The probe gateway is freed again whatever happens; FormShow makes the one kept.
    if (ProbeJVLinkGateway(this) != -999) return false;
    ShowInformationBox(QStringLiteral("エラーを特定できません。\r\nJV-Linkの最新バージョンをインストール後に\r\n"
                                      "ソフトを起動してください。"),
                       this);
    return true;
}

void TfrmMain::GetBaseURL()
{
    BaseURL = DefaultBaseURL;
    if (BaseURLFetcher()) BaseURL = BaseURLFetcher()();
}

void TfrmMain::OpenIndexFiles()
{
    // A file that fails to open stays closed; its reads fail later in their own way. A
    // failed open has shown its error block; what the open repaired is told once.
    ReadStructure->OpenIndexFiles();
    if (!ReadStructure->OpenFailure().empty())
        ShowErrorBox(QString::fromStdString("データファイルを開けませんでした。\r\n" + ReadStructure->OpenFailure()),
                     this);
    if (!ReadStructure->Repairs().empty())
        ShowInformationBox(QString::fromStdString(TStoreCheck::RepairNotice(ReadStructure->Repairs())), this);
}

void TfrmMain::CloseIndexFiles()
{
    // Closes the standard-time files too.
    if (ReadStructure) ReadStructure->CloseIndexFiles();
}

void TfrmMain::FormShow()
{
    if (FShown || FClosed) return;
    FShown = true;
    if (!Config) return;
    if (!frmMainManu) frmMainManu = new TfrmMainManu(this);
    Config->JVMaintenance = false;
    if (Config->JVLinkInstalled) {
        Guarded("FormShow", MainArea, [] {
            TfrmJVLink* gateway = IsFormOpen("frmJVLink") && frmJVLink ? frmJVLink : CreateJVLinkGateway(nullptr);
            // Server maintenance: the silks lookup leaves JV-Link alone for this run.
            if (gateway->CheckJVOpen() == -504) Config->JVMaintenance = true;
        });
    }
    bool account = false;
    if (Config->NVLinkInstalled) {
        Guarded("FormShow", MainArea, [&account] {
            if (TfrmNVLink* gateway = TfrmNVLink::Gateway()) {
                std::string version;
                gateway->GetVersionText(version);
                account = NVMajorVersion(version) >= 3;
            }
        });
    }
    mnuRakutenAccountChange->setVisible(account);
    RestoreGeometry();
    WatchScreens();
}

QSize TfrmMain::DefaultSize() const
{
    // The design size in the font in use, and never so small that the start menu lies
    // under the function keys.
    return HoldingMenu(QSize(Scaled(kDefaultWidth), ScaledHeight(kDefaultHeight)));
}

QSize TfrmMain::HoldingMenu(QSize wanted) const
{
    // Large enough for the start menu as the area shows it.
    if (frmMainManu && frmMainManu->SubWindow() && frmMainManu->SubWindow()->mdiArea() == mdiArea) {
        const QRect menu = frmMainManu->SubWindow()->geometry();
        const QSize chrome = size() - mdiArea->viewport()->size();
        wanted = wanted.expandedTo(QSize(menu.right() + 1, menu.bottom() + 1) + chrome);
    }
    // On the screen's available room, beside the window manager's frame.
    if (QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(shown->availableGeometry().size().shrunkBy(WindowFrame(this)));
    return wanted;
}

bool TfrmMain::MainSizeSaved() const
{
    TIniFile ini;
    if (!ini.LoadFromFile(Config->IniFileName())) return false;
    return ini.ValueExists("CurrentInformation", "FormMainWidth") &&
           ini.ValueExists("CurrentInformation", "FormMainHeight");
}

void TfrmMain::RestoreGeometry()
{
    setWindowState(Qt::WindowNoState);
    QRect wanted(Config->FormMainLeft, Config->FormMainTop, Config->FormMainWidth, Config->FormMainHeight);
    // A saved size is kept as saved; the first start gets the default in the font in use.
    if (!MainSizeSaved()) wanted.setSize(DefaultSize());
    // A damaged setting or a screen that has gone must not hide the window.
    if (wanted.width() < 100 || wanted.height() < 100) wanted.setSize(DefaultSize());
    // A saved size too small for the start menu (written by a program that kept no
    // window, or chosen before the menu's font grew) grows to hold it; a larger one is
    // the user's.
    wanted.setSize(HoldingMenu(wanted.size()).expandedTo(wanted.size()));
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    if (!onScreen && QGuiApplication::primaryScreen())
        wanted.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    FWished = wanted;
    FitToRoom(wanted);
    if (Config->FormMainMaximize) setWindowState(Qt::WindowMaximized);
}

void TfrmMain::FitToRoom(QRect wished)
{
    QScreen* shown = QGuiApplication::screenAt(wished.topLeft());
    if (!shown) shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) return;
    const QRect room = shown->availableGeometry();
    const QMargins frame = WindowFrame(this);
    const QSize size = wished.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(minimumSize());
    const QPoint at = KeptOn(wished.topLeft(), size.grownBy(frame), room);
    // Noted first: the moves below tell of the frame again.
    FFitted = QRect(at, size);
    FFittedFrame = frame;
    PlaceFrame(this, at, size);
}

QRect TfrmMain::Wish() const
{
    // A place or size the room made of the wish stays the wish; what the user changed is
    // the wish now.
    const bool samePlace = !FFitted.isNull() && FramePlace(this) == FFitted.topLeft();
    const bool sameSize = !FFitted.isNull() && size() == FFitted.size();
    return QRect(samePlace ? FWished.topLeft() : FramePlace(this), sameSize ? FWished.size() : size());
}

void TfrmMain::FrameTold()
{
    if (!FShown || FClosed || FFitted.isNull() || isMaximized() || isFullScreen() || isMinimized()) return;
    if (WindowFrame(this) == FFittedFrame) return;
    // Until the user moves or sizes it, the window is still the wish fitted to the room. The
    // window manager kept the frame where it was put, or the inside where it was put.
    const QPoint inside = FFitted.topLeft() + QPoint(FFittedFrame.left(), FFittedFrame.top());
    const bool asFitted =
        (FramePlace(this) == FFitted.topLeft() || geometry().topLeft() == inside) && size() == FFitted.size();
    FitToRoom(asFitted ? FWished : QRect(FramePlace(this), size()));
    if (!asFitted) FWished = FFitted;
}

void TfrmMain::FollowScreen()
{
    if (!FShown || FClosed || FFitted.isNull() || isMaximized() || isFullScreen() || isMinimized()) return;
    // The room changed: the wish fitted into it again, as at start.
    FWished = Wish();
    FitToRoom(FWished);
}

void TfrmMain::WatchScreens()
{
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &TfrmMain::FollowScreen, Qt::UniqueConnection);
        connect(screen, &QScreen::availableGeometryChanged, this, &TfrmMain::FollowScreen, Qt::UniqueConnection);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        FollowScreen();
    });
    // The window is moved to a screen that is left; the signal comes before that.
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &TfrmMain::FollowScreen); });
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FrameTold();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FrameTold();
}

void TfrmMain::StoreGeometry()
{
    // A place or size the room made of the saved one stays saved as it was: the next start
    // may be on a larger screen. What the user changed is saved as changed.
    const bool maximized = isMaximized();
    const QRect kept = maximized ? QRect(FramePlace(this), size()) : Wish();
    Config->FormMainTop = kept.y();
    Config->FormMainLeft = kept.x();
    Config->FormMainWidth = kept.width();
    Config->FormMainHeight = kept.height();
    Config->FormMainMaximize = maximized;
}

void TfrmMain::FormClose()
{
    if (FClosed) return;
    FClosed = true;
    // A close can come while start-up still runs: every object may be missing.
    try {
        CloseTopLevelForms();
        CloseMdiChildren();
        // Let the children finish closing and free themselves.
        ProcessMessages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        CloseIndexFiles();

        if (Config) {
            StoreGeometry();
            Config->SaveConfig();
        }

        ProcessMessages();

        UmaSignList.clear();
        FreeGlobal(Download);
        TReadStructure* store = ReadStructure;
        ReadStructure = nullptr;
        SetReadStructure(nullptr);
        delete store;
        // The gateways go before the log and the settings they may still use.
        FreeJVLinkGateway();
        // Logged in to Rakuten: log out before the gateway goes.
        if (frmNVLink && Config && Config->RakutenLoggedIn) frmNVLink->RakutenLogout();
        FreeGlobal(frmNVLink);
        FreeGlobal(ErrorLog);
        FreeGlobal(Config);
        FreeGlobal(frmProgress);
        FreeGlobal(ComboMaster);
        if (frmSplash) delete frmSplash.data();
        if (TfrmMainManu* menu = frmMainManu) {
            frmMainManu = nullptr;
            menu->AllowClose();
            delete menu->SubWindow();
        }
    } catch (...) {
        // Once the log is gone there is nobody to tell.
        ReportException(std::current_exception(), "TfrmMain.FormClose", false);
    }
}

void TfrmMain::CloseTopLevelForms()
{
    static const char* const names[] = {"frmSankuSearch", "frmRaceSearch", "frmRaceResultSearch", "frmShowCheck"};
    for (const char* name : names) {
        const QString wanted = QString::fromLatin1(name);
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->objectName() == wanted) {
                found = w;
                break;
            }
        if (!found)
            for (QMdiSubWindow* child : mdiArea->subWindowList())
                if (child->objectName() == wanted || (child->widget() && child->widget()->objectName() == wanted)) {
                    found = child;
                    break;
                }
        if (found) found->close();
    }
}

bool TfrmMain::CloseChildrenFirst()
{
    // A child whose work still runs refuses and stops its work; the store it reads must
    // stay until it has gone. The start menu always refuses and goes with the close.
    CloseTopLevelForms();
    bool closed = true;
    for (QMdiSubWindow* child : mdiArea->subWindowList()) {
        if (frmMainManu && child == frmMainManu->SubWindow()) continue;
        if (!child->close()) closed = false;
    }
    return closed;
}

void TfrmMain::CloseMdiChildren()
{
    const QList<QMdiSubWindow*> children = mdiArea->subWindowList();
    for (QMdiSubWindow* child : children)
        child->close();
}

void TfrmMain::actTerminateExecute()
{
    FTerminateRequested = true;
    QCoreApplication::quit();
}

void TfrmMain::acTerminateExecute()
{
    Guarded("acTerminateExecute", MainArea, [this] {
        // A close refused (a window to mend, work to end first) is no quit: asked to quit,
        // the application would close its windows once more and each would refuse again.
        if (close()) QCoreApplication::quit();
    });
}

void TfrmMain::BringToFront()
{
    if (FClosed) return;
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

class TfrmMain::TBusy
{
public:
    explicit TBusy(TfrmMain& main) : FMain(main) { ++FMain.FBusy; }
    ~TBusy() { --FMain.FBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TfrmMain& FMain;
};

bool TfrmMain::IsBusy() const
{
    return FBusy > 0 || (frmYosoOdds && frmYosoOdds->IsRunning());
}

bool TfrmMain::LongOperationCancelled() const
{
    return FCloseRequested || KijunTimeProgressCanceled();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!FClosed) {
        // A window that holds what the user must mend first keeps the program running, every
        // window as it was; the next close starts afresh.
        const bool closing = !IsBusy() && !ChildRefusesClose() && CloseChildrenFirst();
        if (!closing) {
            event->ignore();
            // Closing frees what a running operation still uses: the close waits, asks the
            // operation to stop, and comes again once it has ended. A window that refused by
            // itself has told the user why: asking again would only tell it again.
            FCloseRequested = IsBusy() || ChildWorking();
            if (!FCloseRequested) return;
            if (frmYosoOdds && frmYosoOdds->IsRunning()) frmYosoOdds->RequestCancel();
            QTimer::singleShot(100, this, [this] {
                if (!FClosed) close();
            });
            return;
        }
    }
    FormClose();
    event->accept();
    emit Closed();
}

bool TfrmMain::ChildRefusesClose()
{
    // The window in front first: the user meets the one to mend where they are.
    QList<QMdiSubWindow*> children = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(children.begin(), children.end());
    for (QMdiSubWindow* child : children) {
        QWidget* form = child->widget();
        const auto* refusing = dynamic_cast<const TRefusingClose*>(form);
        if (!refusing || !child->isVisible() || TWindowWork::IsWorking(form) || !refusing->WouldRefuseClose())
            continue;
        // It tells the user why in front, and stays; or lets what it holds go and closes.
        ::BringFormToFront(form);
        if (!child->close()) return true;
        return ChildRefusesClose();
    }
    return false;
}

bool TfrmMain::ChildWorking() const
{
    for (QMdiSubWindow* child : mdiArea->subWindowList())
        if (child->widget() && (TWindowWork::IsWorking(child->widget()) || TWindowWork::CloseAsked(child->widget())))
            return true;
    return false;
}

// --- Function keys -----------------------------------------------------------------

void TfrmMain::actInitFunctionExecute()
{
    for (int i = 0; i < 11; ++i)
        btnF[i]->SetAction(actInitButton);
}

void TfrmMain::BindFunctionKey(int number, QAction* action)
{
    if (number >= 1 && number <= 12) btnF[number - 1]->SetAction(action);
}

bool TfrmMain::HasExecuteHandler(const QAction* action) const
{
    return action && action != actInitButton && !action->property(NoHandlerProperty).toBool();
}

void TfrmMain::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11: {
        QAction* action = btnF[key - Qt::Key_F1]->Action();
        // The handler runs directly, as a key on the footer would.
        if (HasExecuteHandler(action)) emit action->triggered(false);
        break;
    }
    case Qt::Key_F12:
        btnF[11]->click();
        break;
    default:
        break;
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager may tell of its frame only once it shows the window: no move,
    // size or activation need follow.
    if (event->type() == QEvent::Expose && watched == static_cast<QObject*>(windowHandle()) && !FClosed) FrameTold();
    // The area shrinks or grows: its children fit it again.
    if (event->type() == QEvent::Resize && mdiArea && watched == mdiArea->viewport() && !FClosed) {
        for (QMdiSubWindow* child : mdiArea->subWindowList())
            FitChildToArea(child);
    }
    // The window previews the keys of its children: F9 to F12 of any widget inside the
    // main window act here, at the widget the key was sent to, and go no further. The key
    // is taken: what it runs may show a box, and once its loop has ended the keyboard is
    // elsewhere, so the same press passed on to the parents (or to the window's own key
    // handling) would act again, on another window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_F9 && key <= Qt::Key_F12 && widget->window() == this && !FClosed) {
            FormKeyDown(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::WindowClose1Execute()
{
    // The start menu refuses, so F12 never closes it.
    if (QMdiSubWindow* child = mdiArea->activeSubWindow()) child->close();
}

// --- Windows opened by Name --------------------------------------------------------

QWidget* TfrmMain::ShowSingleForm(const QString& name)
{
    return ::ShowSingleForm(name);
}

void TfrmMain::ShowChildForm(QWidget* form)
{
    PlaceChildForm(form, {});
}

namespace {

// Closes a child's frame when the window inside it closes, hides itself or is freed
// without the frame: no empty frame stays behind in the area or the window menu.
class TChildFrameWatch : public QObject
{
public:
    TChildFrameWatch(QMdiSubWindow* child, QWidget* form) : QObject(child), FChild(child)
    {
        form->installEventFilter(this);
        connect(form, &QObject::destroyed, this, [this] { CloseLater(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A frame being hidden, minimized or shaded hides the window too; only the
        // window hiding inside a shown, open frame leaves it empty.
        if (event->type() == QEvent::Hide && FChild && FChild->widget() == watched && FChild->isVisible() &&
            !FChild->isMinimized() && !FChild->isShaded())
            CloseLater();
        return false;
    }

private:
    void CloseLater()
    {
        QTimer::singleShot(0, this, [this] {
            if (!FChild) return;
            QWidget* form = FChild->widget();
            if (!form || (FChild->isVisible() && form->isHidden() && !FChild->isMinimized() && !FChild->isShaded()))
                FChild->close();
        });
    }

    QPointer<QMdiSubWindow> FChild;
};

} // namespace

void TfrmMain::PlaceChildForm(QWidget* form, const TChildFormPlacement& placement)
{
    // Built in design pixels: drawn in the font in use, nothing of it is cut.
    ScaleDesignSizes(form);
    // The size a window gave itself is its design size, unless it is the saved one
    // (which is kept as saved).
    QSize design = placement.Design;
    if (design.isEmpty() && placement.Saved.isEmpty() && form->testAttribute(Qt::WA_Resized)) design = form->size();
    design = design.isEmpty() ? form->sizeHint().boundedTo(QSize(Scaled(640), ScaledHeight(480)))
                              : QSize(Scaled(design.width()), ScaledHeight(design.height()));
    QMdiSubWindow* child = mdiArea->addSubWindow(form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    new TChildFrameWatch(child, form);
    child->show();
    form->show();
    // Measured inside its frame, shown: a window's text boxes take their heights as they show.
    if (placement.SizedToContent) design = form->sizeHint();
    // Another child that was maximized would have this one open maximized too.
    if (!placement.Maximized && child->isMaximized()) child->showNormal();

    const QMargins frame = child->contentsMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize wanted;
    if (!placement.Wanted.isEmpty() && !placement.Maximized) {
        wanted = QSize(Scaled(placement.Wanted.width()), ScaledHeight(placement.Wanted.height())) + frameSize;
        GrowToHold(wanted);
    }
    const QSize area = mdiArea->viewport()->size();
    // A window that cannot be made as small as the area scrolls its controls in a frame
    // that fits it: every button stays within reach.
    ScrollWhenLargerThan(form, area.shrunkBy(frame));
    // Nor smaller than the window's layout can go: the frame would cut it off.
    const QSize designed =
        (design.expandedTo(form->minimumSizeHint()).expandedTo(form->minimumSize()) + frameSize).boundedTo(area);
    // A size the window was left at is the user's: as small as the frame let it be made.
    const bool left = !placement.Saved.isEmpty() && !placement.SavedIsDefault;
    const QSize least = left ? child->minimumSizeHint().expandedTo(child->minimumSize()).boundedTo(area) : designed;
    QSize size = placement.Saved.isEmpty() ? designed : placement.Saved.boundedTo(area);
    if (!wanted.isEmpty()) size = wanted.boundedTo(area);
    size = size.expandedTo(least);
    QPoint at = placement.AtOrigin ? QPoint(0, 0) : child->pos();
    at.setX(std::max(0, std::min(at.x(), area.width() - size.width())));
    at.setY(std::max(0, std::min(at.y(), area.height() - size.height())));
    child->setGeometry(QRect(at, size));
    // A saved size larger than the room stays the window's wish, saved as it was.
    if (!placement.Saved.isEmpty()) KeepChildWish(child, placement.Saved.expandedTo(size));
    if (placement.Maximized) child->showMaximized();
    form->setProperty("hoofChildPlaced", true);
    BringFormToFront(form);
    if (!isActiveWindow() || FInputBlocks > 0) FFrontOwed = child;
}

void TfrmMain::SettleFront()
{
    if (FClosed || !FFrontOwed || FInputBlocks > 0) return;
    // The command's own window went away and left no window of the program active: the
    // main window takes the activation (a window manager may give it none).
    if (!QApplication::activeWindow() && isVisible() && !isMinimized()) activateWindow();
    if (!isActiveWindow()) return;
    QMdiSubWindow* child = FFrontOwed;
    FFrontOwed = nullptr;
    QWidget* form = child->widget();
    if (!form || !child->isVisible() || child->isMinimized()) return;
    BringFormToFront(form);
}

void TfrmMain::GrowToHold(QSize child)
{
    if (isMaximized() || isFullScreen()) return;
    const QSize area = mdiArea->viewport()->size();
    if (area.width() >= child.width() && area.height() >= child.height()) return;
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) return;
    const QRect room = shown->availableGeometry();
    const QMargins frame = WindowFrame(this);
    const QSize grown =
        (size() + (child - area).expandedTo(QSize(0, 0))).boundedTo(room.size().shrunkBy(frame)).expandedTo(size());
    if (grown == size()) return;
    // Kept on the screen: moved back as far as it grew past the room.
    PlaceFrame(this, KeptOn(FramePlace(this), grown.grownBy(frame), room), grown);
    if (layout()) layout()->activate();
}

void TfrmMain::ActivateChildKeys(QMdiSubWindow* child)
{
    // The window inside a frame never gets its own activation: it is told here, so its
    // function keys follow the active child whichever of its widgets took the focus.
    if (FClosed || !child || !child->widget()) return;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(child->widget(), &activate);
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A window manager that framed the window and kept its inside where it was put tells of
    // the frame no later than when it activates it.
    if (event->type() == QEvent::ActivationChange) FrameTold();
    // Activating the main window tells every child; the active one has the last word.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && mdiArea)
        ActivateChildKeys(mdiArea->activeSubWindow());
    // Once the area has done its own activating.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FFrontOwed)
        QTimer::singleShot(0, this, [this] { SettleFront(); });
}

void TfrmMain::SetMainInputBlocked(bool blocked)
{
    FInputBlocks += blocked ? 1 : -1;
    if (FInputBlocks < 0) FInputBlocks = 0;
    // Only the main window's own controls are blocked: the child that fetches blocks
    // itself, and dialogs shown meanwhile must stay usable.
    const bool enabled = FInputBlocks == 0;
    if (menuBar()) menuBar()->setEnabled(enabled);
    if (Panel1) Panel1->setEnabled(enabled);
    if (pnlFooter) pnlFooter->setEnabled(enabled);
    if (frmMainManu) frmMainManu->setEnabled(enabled);
    if (enabled && FFrontOwed) QTimer::singleShot(0, this, [this] { SettleFront(); });
}

std::vector<std::string> TfrmMain::GetUmaSignList()
{
    return UmaSignList;
}

void TfrmMain::ShowSelectKaisaibi(const char* handler, int mode)
{
    Guarded(handler, MainArea, [this, mode] {
        // The mode is set every time, also on a window already open.
        QWidget* form = FindForm(QStringLiteral("frmSelectKaisaibi"));
        if (!form) form = ShowSingleForm(QStringLiteral("frmSelectKaisaibi"));
        if (!form) return;
        QMetaObject::invokeMethod(form, "SetMode", Q_ARG(int, mode));
        ShowSingleForm(QStringLiteral("frmSelectKaisaibi"));
    });
}

void TfrmMain::actFormSelectKaisaibiDenmaExecute()
{
    ShowSelectKaisaibi("actFormSelectKaisaibiDenmaExecute", 0);
}

void TfrmMain::actFormSelectKaisaibiSeisekiExecute()
{
    ShowSelectKaisaibi("actFormSelectKaisaibiSeisekiExecute", 1);
}

void TfrmMain::actFormHanroIchiranExecute()
{
    Guarded("actFormHanroIchiranExecute", MainArea, [this] {
        if (FindHanroFolder().empty()) {
            ShowInformationBox(QStringLiteral("坂路デイリーファイルが見つかりません。\r\n"
                                              "中央データ登録で坂路調教データをセットアップしてください。"),
                               this);
            return;
        }
        ShowSingleForm(QStringLiteral("frmHanroIchiran"));
    });
}

void TfrmMain::actFormCheckTypeTourokuExecute()
{
    // A new window at every use.
    const TFormMaker* maker = FindFormMaker(QStringLiteral("frmCheckTypeTouroku"));
    if (!maker) return;
    QWidget* form = maker->Create();
    if (!form) return;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}

void TfrmMain::actFormShowCheckExecute()
{
    Guarded("actFormShowCheckExecute", MainArea, [this] {
        if (!std::filesystem::exists(GetCheckTypeDatPath())) {
            ShowWarningBox(QStringLiteral("先にチェックタイプを登録してください"), this);
            actFormCheckTypeTourokuExecute();
            return;
        }
        QPointer<QWidget> form = FindForm(QStringLiteral("frmShowCheck"));
        const bool made = !form;
        if (made) {
            const TFormMaker* maker = FindFormMaker(QStringLiteral("frmShowCheck"));
            if (!maker) return;
            form = maker->Create();
            if (!form) return;
            form->setObjectName(QStringLiteral("frmShowCheck"));
        }
        int result = -902;
        QMetaObject::invokeMethod(form, "LoadCheckData", Q_RETURN_ARG(int, result));
        // A view with nothing to show has closed itself; a new one is put into the
        // area only once it has something to show, so no empty frame is left.
        if (result != 0 || !form) {
            // Not one frame, shown or hidden, is left of a view that shows nothing.
            if (made) delete form.data();
            return;
        }
        if (made)
            ShowChildFormAtOrigin(form, &TConfig::FormShowCheckWidth, &TConfig::FormShowCheckHeight);
        else
            BringFormToFront(form);
    });
}

void TfrmMain::actFormShushiKanriExecute()
{
    WriteStartedLog("投票履歴");
    ShowSingleForm(QStringLiteral("frmShushiKanri"));
}

void TfrmMain::actIpatNinshoCodeShowExecute()
{
    WriteStartedLog("IPAT認証コード");
    const TFormMaker* maker = FindFormMaker(QStringLiteral("frmIpatNinshoCode"));
    if (!maker) return;
    std::unique_ptr<QWidget> form(maker->Create());
    if (auto* dialog = qobject_cast<QDialog*>(form.get())) dialog->exec();
}

void TfrmMain::actFormOptionSettingExecute()
{
    WriteStartedLog("環境設定");
    TfrmOptionSetting dialog(this);
    dialog.exec();
}

void TfrmMain::actFormAboutExecute()
{
    TfrmAbout dialog(this);
    dialog.SetVersion(QString::fromUtf8(VersionText));
    dialog.exec();
}

void TfrmMain::actFormYosoOddsExecute()
{
    Guarded("actFormYosoOddsExecute", MainArea, [this] {
        if (!IsFormOpen("frmYosoOdds")) {
            frmYosoOdds = new TfrmYosoOdds();
            frmYosoOdds->setAttribute(Qt::WA_DeleteOnClose);
        }
        BringFormToFront(FindForm(QStringLiteral("frmYosoOdds")));
    });
}

// --- Start notices -------------------------------------------------------------------

void TfrmMain::ShowStartMessage(bool jv)
{
    WriteStartedLog(jv ? "起動時JRA-VANメッセージ" : "起動時地方競馬DATAメッセージ");
    int answer = 0;
    {
        TfrmStartMessage notice;
        if (jv)
            notice.SetJVMessage();
        else
            notice.SetNVMessage();
        answer = notice.exec();
    }
    if (answer == TfrmStartMessage::mrYes) acTerminateExecute();
}

void TfrmMain::actJVStartMessageShowExecute()
{
    ShowStartMessage(true);
}

void TfrmMain::actNVStartMessageShowExecute()
{
    ShowStartMessage(false);
}

// --- Modal maintenance windows and downloads -----------------------------------------

void TfrmMain::RunModalMaintenance(const char* handler, const std::function<void()>& body)
{
    TBusy busy(*this);
    if (frmMainManu) frmMainManu->setEnabled(false);
    Guarded(handler, MainArea, body);
    if (frmMainManu) frmMainManu->setEnabled(true);
}

void TfrmMain::actFormRemakeIndexExecute()
{
    RunModalMaintenance("actFormRemakeIndexExecute", [this] {
        if (QWidget* open = FindForm(QStringLiteral("frmRemakeIndex"))) {
            if (auto* dialog = qobject_cast<QDialog*>(open)) {
                dialog->exec();
                delete dialog;
            }
            return;
        }
        TfrmRemakeIndex::Execute(this, ReadStructure);
    });
}

void TfrmMain::actFormDataDeleteExecute()
{
    RunModalMaintenance("actFormDataDeleteExecute", [this] { TfrmDataDelete::Execute(this, ReadStructure); });
}

void TfrmMain::actKijunTimeDownloadExecute()
{
    if (!Download || !ReadStructure || FCloseRequested) return;
    TBusy busy(*this);
    // The progress dialog is modal to the main window while the download runs: the
    // main window takes no input, while Cancel and the boxes shown meanwhile do.
    if (frmProgress) frmProgress->setWindowModality(Qt::WindowModal);
    KijunTimeDownloadExecute(*Download, ReadStructure->KijunTimeStore(), BaseURL, MakeKijunTimeProgress(), 0,
                             [this] { return LongOperationCancelled(); });
    if (frmProgress) {
        frmProgress->hide();
        frmProgress->setWindowModality(Qt::NonModal);
    }
}

// --- Web pages -----------------------------------------------------------------------

void TfrmMain::actCallOfficialWebExecute()
{
    OpenAddress(ManualAddress);
}

void TfrmMain::actWebOpenInetIDNyuryokuExecute()
{
    OpenAddress(IpatAddress);
}

void TfrmMain::actWebOpenJVExecute()
{
    OpenAddress(JVLinkHomeAddress);
}

void TfrmMain::actWebDownloadUmaConnExecute()
{
    OpenAddress(UmaConnDownloadAddress);
}

void TfrmMain::DeleteCache(bool jv)
{
    const QString service = jv ? QStringLiteral("JV-Link") : QStringLiteral("UmaConn");
    if (MessageDlg(service + QStringLiteral("のキャッシュファイルを全て削除します。\r\nよろしいですか？"),
                   TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton,
                   this) != QMessageBox::Yes)
        return;
    try {
        if (frmProgress) frmProgress->ShowProgress(QStringLiteral("キャッシュファイル削除中"), false, false, false);
        std::string savePath;
        // The gateway stays for the run once made.
        if (jv)
            savePath = CreateJVLinkGateway(nullptr)->GetSavePath();
        else if (TfrmNVLink* gateway = TfrmNVLink::Gateway())
            gateway->GetSavePath(savePath);
        const TCacheDeletionResult result = DeleteCacheFolders(savePath);
        if (frmProgress) frmProgress->close();
        if (result == TCacheDeletionResult::Done)
            ShowInformationBox(service + QStringLiteral("キャッシュファイルの削除完了"), this);
        else if (result == TCacheDeletionResult::NoFolder)
            ShowWarningBox(service + QStringLiteral("キャッシュファイル保存場所が見つかりません"), this);
        else
            ShowWarningBox(service + QStringLiteral("キャッシュファイルの削除に失敗しました"), this);
    } catch (...) {
        if (frmProgress) frmProgress->close();
        ShowWarningBox(service + QStringLiteral("キャッシュファイルの削除に失敗しました"), this);
    }
}

void TfrmMain::actJVDeleteCacheExecute()
{
    DeleteCache(true);
}

void TfrmMain::actNVDeleteCacheExecute()
{
    DeleteCache(false);
}

// --- The central gateway -------------------------------------------------------------

namespace {

// Shows the central gateway modally, prepared by the set-up twins, and frees it
// afterwards, also when an exception leaves the window.
void ShowJVLinkModal(void (TfrmJVLink::*prepare)())
{
    struct TFree
    {
        ~TFree() { FreeJVLinkGateway(); }
    } freeAfter;
    TfrmJVLink* gateway = CreateJVLinkGateway(nullptr);
    if (prepare) (gateway->*prepare)();
    gateway->exec();
}

} // namespace

void TfrmMain::actFormJVLinkExecute()
{
    RunModalMaintenance("actFormJVLinkExecute", [] { ShowJVLinkModal(nullptr); });
}

void TfrmMain::actFormJVLinkSimpleSetupExecute()
{
    RunModalMaintenance("actFormJVLinkSimpleSetupExecute", [] { ShowJVLinkModal(&TfrmJVLink::PrepareSimpleSetup); });
}

void TfrmMain::actFormJVLinkFullSetupExecute()
{
    RunModalMaintenance("actFormJVLinkFullSetupExecute", [] { ShowJVLinkModal(&TfrmJVLink::PrepareFullSetup); });
}

void TfrmMain::actJVSetUIPropertiesExecute()
{
    Guarded("actJVSetUIPropertiesExecute", "JV-Linkサービスキーの設定", [] {
        struct TFree
        {
            ~TFree() { FreeJVLinkGateway(); }
        } freeAfter;
        TfrmJVLink* gateway = CreateJVLinkGateway(nullptr);
        if (gateway->Import().HasLink()) gateway->Import().Link().JVSetUIProperties();
    });
}

// --- The local gateway ---------------------------------------------------------------

namespace {

void ShowNVLinkModal(void (TfrmNVLink::*prepare)())
{
    struct TFree
    {
        ~TFree() { FreeGlobal(frmNVLink); }
    } freeAfter;
    TfrmNVLink* gateway = TfrmNVLink::Gateway();
    if (!gateway) return;
    if (prepare) (gateway->*prepare)();
    gateway->exec();
}

} // namespace

void TfrmMain::actFormNVLinkExecute()
{
    RunModalMaintenance("actFormNVLinkExecute", [] { ShowNVLinkModal(nullptr); });
}

void TfrmMain::actFormNVLinkSimpleSetupExecute()
{
    RunModalMaintenance("actFormNVLinkSimpleSetupExecute", [] { ShowNVLinkModal(&TfrmNVLink::PrepareSimpleSetup); });
}

void TfrmMain::actFormNVLinkFullSetupExecute()
{
    RunModalMaintenance("actFormNVLinkFullSetupExecute", [] { ShowNVLinkModal(&TfrmNVLink::PrepareFullSetup); });
}

void TfrmMain::actNVSetUIPropertiesExecute()
{
    // The control's dialog is modal by itself, as for the central twin; disabling the
    // main window would also disable every window parented to it.
    Guarded("actNVSetUIPropertiesExecute", "UmaConnサービスキーの設定", [] {
        struct TFree
        {
            ~TFree() { FreeGlobal(frmNVLink); }
        } freeAfter;
        TfrmNVLink* gateway = TfrmNVLink::Gateway();
        if (gateway && gateway->Import()) gateway->Import()->Link().NVSetUIProperties();
    });
}

void TfrmMain::actSokuPatNyukinExecute()
{
    WriteStartedLog("即PAT入金");
    ExecSokuPatNyukin();
}

void TfrmMain::actRakutenNyukinExecute()
{
    WriteStartedLog("楽天入金");
    if (TfrmNVLink* gateway = TfrmNVLink::Gateway()) gateway->RakutenNyukin();
}

void TfrmMain::actRakutenAccountChangeExecute()
{
    // "show" and "form" ask the control for its own account dialog.
    if (TfrmNVLink* gateway = TfrmNVLink::Gateway()) gateway->RakutenLoginAs("show", "form");
}
