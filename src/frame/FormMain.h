#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "foundation/UnitFrameServices.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TConfig;
class TReadStructure;
class TKijunTimeStore;

// A push button bound to an action of the main window: it shows the action's caption
// (or its own), is enabled while the action is and its own switch is on, and a click
// executes the action. The footer's buttons change their action at run time.
class TActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TActionButton(QWidget* parent = nullptr);
    void SetAction(QAction* action, const QString& caption = QString());
    QAction* Action() const { return FAction; }
    // The button's own switch, apart from the action's.
    void SetItemEnabled(bool enabled);

private:
    void Update();

    QPointer<QAction> FAction;
    QString FCaption;
    bool FOwnCaption = false;
    bool FItemEnabled = true;
    QMetaObject::Connection FChanged;
};

// A menu item standing for an action: it shows the action's caption (or its own) and
// executes it; it can be disabled or hidden apart from the action, as the start-up
// does with the items of an absent control.
QAction* MakeActionItem(QObject* parent, const char* name, QAction* action, const QString& caption = QString());
void SetItemEnabled(QAction* item, bool enabled);

// The main window "Hoofline": the MDI parent of the program's windows. Creating it
// runs the start-up (FormCreate), its first show runs FormShow, and closing it tears
// the program-wide objects down (FormClose) and ends the program.
class TfrmMain : public QMainWindow, public TFrameServices
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Makes the configuration at the start of start-up. The program hands it the user's
    // key store and keyring; without a factory (tests) the account stores live in memory.
    using TConfigFactory = std::function<std::unique_ptr<TConfig>()>;
    static void SetConfigFactory(TConfigFactory factory);
    // Fetches the base address of the maker's data service at start-up. The program
    // hands it the download; without one (tests) the default address stays.
    using TBaseURLFetcher = std::function<std::string()>;
    static void SetBaseURLFetcher(TBaseURLFetcher fetcher);

    // The windows the actions open by Name, made by the unit that builds each window.
    // An action whose window has no maker stays disabled. A window made for an MDI
    // child is put into the main window's MDI area; any other is a top-level window.
    // Windows may offer the slots the actions call: SetMode(int) (racing-day choice)
    // and int LoadCheckData() (check-mark view).
    using TFormMaker = ::TFormMaker;
    static void SetFormMaker(const QString& name, TFormMaker maker);
    static void ClearFormMakers();

    // The one read and index layer of the store, from start-up to the close.
    TReadStructure* ReadStructure = nullptr;
    // Horse-mark captions (UTF-8), line n being the caption of mark n.
    std::vector<std::string> UmaSignList;
    // Base address of the maker's data service.
    std::string BaseURL;

    QMdiArea* mdiArea;

    // Menu.
    QMenu* mnuMain;
    QMenu* mnuOption;
    QMenu* mnuWindow;
    QMenu* mnuHelp;
    QAction* mnuFormJVLink;
    QAction* mnuFormNVLink;
    QAction* mnuJVSetUIProperties;
    QAction* mnuNVSetUIProperties;
    QAction* mnuRakutenNyukin;
    QAction* mnuRakutenAccountChange;

    // Toolbar and footer.
    QWidget* Panel1;
    TActionButton* btnClose;
    TActionButton* btnIpatNinshoCode;
    TActionButton* btnTerminate;
    QWidget* pnlFooter;
    TActionButton* btnF[12]; // btnF1 .. btnF12
    QLabel* lblF[12];

    // Actions.
    QAction* actFormSelectKaisaibiDenma;
    QAction* actFormSelectKaisaibiSeiseki;
    QAction* actFormRaceSearch;
    QAction* actFormRaceResultSearch;
    QAction* actFormSankuSearch;
    QAction* actFormKyosobaIchiran;
    QAction* actFormKisyuIchiran;
    QAction* actFormChokyosiIchiran;
    QAction* actFormSeisansyaIchiran;
    QAction* actFormBanusiIchiran;
    QAction* actFormNosiIchiran;
    QAction* actFormHanroIchiran;
    QAction* actFormShowCheck;
    QAction* actFormCheckTypeTouroku;
    QAction* actFormShushiKanri;
    QAction* actIpatNinshoCodeShow;
    QAction* actFormOptionSetting;
    QAction* actFormJVLink;
    QAction* actFormJVLinkSimpleSetup;
    QAction* actFormJVLinkFullSetup;
    QAction* actFormNVLink;
    QAction* actFormNVLinkSimpleSetup;
    QAction* actFormNVLinkFullSetup;
    QAction* actFormRemakeIndex;
    QAction* actFormDataDelete;
    QAction* actKijunTimeDownload;
    QAction* actJVSetUIProperties;
    QAction* actNVSetUIProperties;
    QAction* actJVDeleteCache;
    QAction* actNVDeleteCache;
    QAction* actRakutenNyukin;
    QAction* actRakutenAccountChange;
    QAction* actJVStartMessageShow;
    QAction* actNVStartMessageShow;
    QAction* actFormAbout;
    QAction* actFormYosoOdds;
    QAction* actSokuPatNyukin;
    QAction* actTerminate;
    QAction* actInitFunction;
    QAction* actInitButton;
    QAction* actCallOfficialWeb;
    QAction* actWebOpenInetIDNyuryoku;
    QAction* actWebOpenJV;
    QAction* actWebDownloadUmaConn;
    QAction* WindowClose1;
    QAction* WindowTileHorizontal1;
    QAction* WindowTileVertical1;
    QAction* WindowCascade1;

    void FormCreate();
    void FormShow();
    void FormClose();

    void CheckJVLinkInstalled();
    void CheckNVLinkInstalled();
    bool CheckJVLinkStart();
    void OpenIndexFiles();
    void CloseIndexFiles();
    void GetBaseURL();

    // Ends the message loop without closing anything; start-up uses it when the
    // program must not go on.
    void actTerminateExecute();
    // The user's "終了": closes the main window, then ends the message loop.
    void acTerminateExecute();
    bool TerminateRequested() const { return FTerminateRequested; }
    // True once FormClose has run.
    bool IsClosed() const { return FClosed; }
    // A long operation of the main window is under way: a close waits for its end
    // and asks it to stop.
    bool IsBusy() const;
    bool CloseRequested() const { return FCloseRequested; }

    // Binds btnF1 to btnF11 to the blank action.
    void actInitFunctionExecute();
    // Binds one footer button (1 to 12) to an action; windows with function keys call it
    // on activation.
    void BindFunctionKey(int number, QAction* action) override;
    // F9 to F11 run the action of their button when it has a handler; F12 closes the
    // active child. Windows outside the MDI area forward their keys here.
    void FormKeyDown(int key) override;
    // Whether an action does something when run: every action but actInitButton and
    // those marked with the property "hoofNoHandler".
    bool HasExecuteHandler(const QAction* action) const;

    // The single window of that Name: shows the open one, or makes it (when a maker is
    // known) and shows it. Null when there is none.
    QWidget* ShowSingleForm(const QString& name);

    // Frame services of the windows below the frame.
    QWidget* MainWidget() override { return this; }
    void ShowChildForm(QWidget* form) override;
    void PlaceChildForm(QWidget* form, const TChildFormPlacement& placement) override;
    void SetMainInputBlocked(bool blocked) override;
    std::vector<std::string> GetUmaSignList() override;

    // Brings the window to the foreground, for a second copy that was started.
    void BringToFront();

    static QColor BackgroundColour();

signals:
    // FormClose has run; the program block ends the message loop.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ActivateChildKeys(QMdiSubWindow* child);
    // Gives the window a command opened the front, the activation and the keyboard once
    // the command has ended (the main window active, its input free); see FFrontOwed.
    void SettleFront();
    void BuildWindow();
    void BuildActions();
    void BuildMenu();
    void BuildToolbarAndFooter();
    QAction* NewAction(const char* name, const QString& caption, void (TfrmMain::*handler)() = nullptr);
    void EnableFormActions();
    void RestoreGeometry();
    void StoreGeometry();
    // Puts the window at the place and size wished, as far as the screen's room holds them
    // with the window manager's frame.
    void FitToRoom(QRect wished);
    // Fits the window again once the window manager tells a frame it did not know of.
    void FrameTold();
    // The place and size to keep: the wish where the window is as fitted, else the user's.
    QRect Wish() const;
    // Fits the window again when the screen or its room changes while the program runs.
    void FollowScreen();
    void WatchScreens();
    // The size of a first start (no saved size), and whether the settings file keeps one.
    QSize DefaultSize() const;
    // The size grown to hold the start menu, within the screen.
    QSize HoldingMenu(QSize wanted) const;
    // Grows the window (within the screen) until its area holds a child frame of that size.
    void GrowToHold(QSize child);
    bool MainSizeSaved() const;
    static constexpr int kDefaultWidth = 662;
    static constexpr int kDefaultHeight = 479;
    void FillWindowMenu();
    void UpdateWindowActions();
    void CloseTopLevelForms();
    void CloseMdiChildren();
    // Asks every child but the start menu to close; false when one refused.
    bool CloseChildrenFirst();
    // Asks each child that would refuse to close (TRefusingClose), in front, before any
    // window closes: true when one stays for the user to mend what it holds.
    bool ChildRefusesClose();
    // A child whose work runs, or that closes once it has ended.
    bool ChildWorking() const;
    bool StartupCut() const { return FTerminateRequested || FClosed; }
    void ShowStartMessage(bool jv);
    void RunModalMaintenance(const char* handler, const std::function<void()>& body);
    void DeleteCache(bool jv);
    void TileChildren(bool stacked);

    // Handlers.
    void actFormSelectKaisaibiDenmaExecute();
    void actFormSelectKaisaibiSeisekiExecute();
    void actFormHanroIchiranExecute();
    void actFormShowCheckExecute();
    void actFormCheckTypeTourokuExecute();
    void actFormShushiKanriExecute();
    void actIpatNinshoCodeShowExecute();
    void actFormOptionSettingExecute();
    void actFormRemakeIndexExecute();
    void actFormDataDeleteExecute();
    void ShowSelectKaisaibi(const char* handler, int mode);
    void actKijunTimeDownloadExecute();
    void actJVDeleteCacheExecute();
    void actFormJVLinkExecute();
    void actFormJVLinkSimpleSetupExecute();
    void actFormJVLinkFullSetupExecute();
    void actJVSetUIPropertiesExecute();
    void actFormNVLinkExecute();
    void actFormNVLinkSimpleSetupExecute();
    void actFormNVLinkFullSetupExecute();
    void actNVSetUIPropertiesExecute();
    void actSokuPatNyukinExecute();
    void actRakutenNyukinExecute();
    void actRakutenAccountChangeExecute();
    void actNVDeleteCacheExecute();
    void actJVStartMessageShowExecute();
    void actNVStartMessageShowExecute();
    void actFormAboutExecute();
    void actFormYosoOddsExecute();
    void actCallOfficialWebExecute();
    void actWebOpenInetIDNyuryokuExecute();
    void actWebOpenJVExecute();
    void actWebDownloadUmaConnExecute();
    void WindowClose1Execute();

    // Counts the long operations on the stack; see IsBusy.
    class TBusy;
    bool LongOperationCancelled() const;

    QList<QAction*> FChildItems;
    int FBusy = 0;
    bool FCloseRequested = false;
    bool FShown = false;
    // The place and size saved or chosen (the wish, kept for a larger screen), what the
    // room made of them, and the window manager's frame they were fitted with.
    QRect FWished;
    QRect FFitted;
    QMargins FFittedFrame;
    bool FClosed = false;
    bool FTerminateRequested = false;
    int FInputBlocks = 0;
    // The child a command opened while another window was active or the main window's
    // input was blocked (a search's result): what runs meanwhile (the search hiding, a
    // progress dialog, the grid hidden while it fills) moves the activation and the focus
    // elsewhere, often to the start menu, so the front is given once the command is done.
    QPointer<QMdiSubWindow> FFrontOwed;
};

extern TfrmMain* frmMain;
