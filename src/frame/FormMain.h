#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

class QMdiArea;
class QMenu;
class TConfig;
class TReadStructure;

// The main window "Hoofline": the MDI parent of the program's windows. Creating it
// runs the start-up (FormCreate), its first show runs FormShow, and closing it tears
// the program-wide objects down (FormClose) and ends the program.
class TfrmMain : public QMainWindow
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

    // The one read and index layer of the store, from start-up to the close.
    TReadStructure* ReadStructure = nullptr;
    // Horse-mark captions (UTF-8), line n being the caption of mark n.
    std::vector<std::string> UmaSignList;
    // Base address of the maker's data service.
    std::string BaseURL;

    QMdiArea* mdiArea;
    QMenu* mnuWindow;

    void FormCreate();
    void FormShow();
    void FormClose();

    void CheckJVLinkInstalled();
    void CheckNVLinkInstalled();
    void OpenIndexFiles();
    void CloseIndexFiles();
    void GetBaseURL();

    // Ends the message loop without closing anything; start-up uses it when the
    // program must not go on.
    void actTerminateExecute();
    bool TerminateRequested() const { return FTerminateRequested; }
    // True once FormClose has run.
    bool IsClosed() const { return FClosed; }

    // Brings the window to the foreground, for a second copy that was started.
    void BringToFront();

    static QColor BackgroundColour();

signals:
    // FormClose has run; the program block ends the message loop.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void RestoreGeometry();
    void StoreGeometry();
    void FillWindowMenu();
    void CloseTopLevelForms();
    void CloseMdiChildren();
    bool StartupCut() const { return FTerminateRequested || FClosed; }

    QList<QAction*> FChildItems;
    bool FShown = false;
    bool FClosed = false;
    bool FTerminateRequested = false;
};

extern TfrmMain* frmMain;
