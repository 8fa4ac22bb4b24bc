#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "frame/ClassYosoOdds.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

// Where the editor's predicted odds lie on the maker's web server.
inline constexpr const char* YosoOddsAddress = "http://www.hoofline.jp/ozz/ozz1.DAT";

// The results view's repaint, called after a run that read lines while a window named
// "frmSeiseki" is open. The default asks that window for its RepaintSeisekiGrid slot
// and does nothing while no window offers one; an empty hook puts the default back.
using TRepaintSeisekiGridHook = std::function<void(QWidget* frmSeiseki)>;
void SetRepaintSeisekiGridHook(TRepaintSeisekiGridHook hook);

// "編集長の予想取得[無料]": fetches the editor's predicted odds and files them as
// predictions files under "Data/YosoSign". A top-level window, freed when closed.
class TfrmYosoOdds : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmYosoOdds(QWidget* parent = nullptr);
    ~TfrmYosoOdds() override;

    int Download();
    int HttpGet(const std::string& caption, const std::string& address, const std::string& path);
    int ImportFiles();
    int ConvertFile(const std::string& name);

    const std::string& WorkFolder() const { return FWorkFolder; }
    int LineCount() const { return FImport->LineCount(); }
    // The address fetched by Download; the server's fixed address by default.
    void SetDownloadAddress(const std::string& address) { FAddress = address; }

    QPlainTextEdit* memLog = nullptr;
    QProgressBar* prbReadProgress = nullptr;
    QLineEdit* txtPostCount = nullptr;
    QStatusBar* stbStatusBar = nullptr;
    QLabel* stbPanel[3] = {nullptr, nullptr, nullptr};
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void btnStartClick();
    void btnCancelClick();
    // A run is under way (its handler is on the stack).
    bool IsRunning() const { return FRunning; }
    // As the Cancel button: the run stops at its next check.
    void RequestCancel() { FCancelRequested = 1; }
    void btnCloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void AddLog(const std::string& line);
    void SetStatus(const std::string& text);

    std::string FWorkFolder;
    std::string FAddress = YosoOddsAddress;
    unsigned char FCancelRequested = 0;
    bool FRunning = false; // a run is on the stack: closing now would free the window under it
    std::unique_ptr<TYosoOddsImport> FImport;
    std::unique_ptr<QNetworkAccessManager> htpHTTP;
};

extern TfrmYosoOdds* frmYosoOdds;
