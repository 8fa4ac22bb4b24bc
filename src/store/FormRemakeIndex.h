#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TMakeIndex;
class TReadStructure;
class TSortFileName;

// "インデックス再作成": re-sorts every data file of the indexed kinds and rebuilds
// their index files, with a log, a status bar and a stop button.
class TfrmRemakeIndex : public QDialog
{
    Q_OBJECT

public:
    TfrmRemakeIndex(QWidget* owner, TReadStructure* readStructure);
    ~TfrmRemakeIndex() override;

    // Creates the window owned by owner, shows it modally and frees it.
    static void Execute(QWidget* owner, TReadStructure* readStructure);

    bool IsCancelled() const { return State == 9; }
    // Panels count from 0.
    QString PanelText(int panel) const;

    // 9 means stop requested.
    int State = 0;
    // Lets pending window messages run during a run; tests replace it.
    std::function<void()> YieldHook;

    QPlainTextEdit* memLog;
    QPushButton* btnExecDownload;
    QPushButton* btnStop;
    QPushButton* btnClose;
    QStatusBar* staBar;

public slots:
    void btnExecDownloadClick();
    void btnStopClick();
    void btnCloseClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetPanel(int panel, const QString& text);
    void AddLog(const std::string& line);

    std::unique_ptr<TSortFileName> SortFileName;
    std::unique_ptr<TMakeIndex> MakeIndex;
    QLabel* FPanels[3];
    bool FRunning = false;
};
