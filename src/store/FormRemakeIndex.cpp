#include "store/FormRemakeIndex.h"

#include <exception>

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "platform/EventPump.h"
#include "foundation/MessageBoxes.h"
#include "platform/RunHooks.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassSortFileName.h"

TfrmRemakeIndex::TfrmRemakeIndex(QWidget* owner, TReadStructure* readStructure)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), YieldHook(MakeYieldHook())
{
    setObjectName("frmRemakeIndex");
    setWindowTitle(QString::fromUtf8("インデックス再作成"));
    setModal(true);

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QString::fromUtf8("ＭＳ ゴシック"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (!QFontDatabase::hasFamily(font.family())) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memLog->setFont(font);

    btnExecDownload = new QPushButton(QString::fromUtf8("開始"), this);
    btnExecDownload->setObjectName("btnExecDownload");
    btnStop = new QPushButton(QString::fromUtf8("中止"), this);
    btnStop->setObjectName("btnStop");
    btnClose = new QPushButton(QString::fromUtf8("閉じる"), this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* b : {btnExecDownload, btnStop, btnClose})
        b->setAutoDefault(false);

    staBar = new QStatusBar(this);
    staBar->setObjectName("staBar");
    staBar->setSizeGripEnabled(false);
    const int widths[3] = {110, 200, 200};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(staBar);
        FPanels[i]->setFixedWidth(widths[i]);
        staBar->addWidget(FPanels[i]);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExecDownload);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memLog);
    layout->addLayout(buttons);
    layout->addWidget(staBar);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(560, 420);
    setFixedSize(size());

    connect(btnExecDownload, &QPushButton::clicked, this, &TfrmRemakeIndex::btnExecDownloadClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmRemakeIndex::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmRemakeIndex::btnCloseClick);

    SortFileName = std::make_unique<TSortFileName>();
    MakeIndex = std::make_unique<TMakeIndex>(readStructure);
    btnStop->setEnabled(false);
}

TfrmRemakeIndex::~TfrmRemakeIndex() = default;

void TfrmRemakeIndex::Execute(QWidget* owner, TReadStructure* readStructure)
{
    TfrmRemakeIndex form(owner, readStructure);
    form.exec();
}

QString TfrmRemakeIndex::PanelText(int panel) const
{
    return FPanels[panel]->text();
}

void TfrmRemakeIndex::SetPanel(int panel, const QString& text)
{
    if (panel >= 0 && panel < 3) FPanels[panel]->setText(text);
}

void TfrmRemakeIndex::AddLog(const std::string& line)
{
    memLog->appendPlainText(QString::fromStdString(line));
}

void TfrmRemakeIndex::btnExecDownloadClick()
{
    SetPanel(1, QString());
    SetPanel(2, QString());
    State = 0;
    FRunning = true;
    btnExecDownload->setEnabled(false);
    btnClose->setEnabled(false);
    btnStop->setEnabled(true);
    TRunHooks hooks;
    hooks.yield = [this] {
        if (YieldHook) YieldHook();
    };
    hooks.cancelled = [this] { return IsCancelled(); };
    hooks.log = [this](const std::string& line) { AddLog(line); };
    TSortView view;
    view.Status = [this](int panel, const std::string& text) { SetPanel(panel, QString::fromStdString(text)); };
    {
        THourGlassCursor cursor;
        try {
            SortFileName->SortAllFiles(hooks, view);
            if (!IsCancelled()) {
                MakeIndex->UseRebuildWindow();
                MakeIndex->RebuildIndexes(hooks, view, true);
            }
        } catch (const std::exception& e) {
            if (ErrorLog) ErrorLog->WriteException(e, "TfrmJVLink.btnExecDownloadClick", "インポート処理");
        } catch (...) {
            if (ErrorLog) ErrorLog->WriteUnknownException("TfrmJVLink.btnExecDownloadClick", "インポート処理");
        }
    }
    btnStop->setEnabled(false);
    if (IsCancelled())
        ShowWarningBox(QString::fromUtf8("処理を中断しました。\r\nこのままではソフトをお使いになれませんので、\r\n"
                                         "次回お使いになる前に必ずデータのインポートを行ってください。"),
                       this);
    SetPanel(1, QString());
    SetPanel(2, QString());
    btnExecDownload->setEnabled(true);
    btnClose->setEnabled(true);
    FRunning = false;
}

void TfrmRemakeIndex::btnStopClick()
{
    State = 9;
    SetPanel(1, QString::fromUtf8("キャンセルボタンが押されました"));
    SetPanel(2, QString::fromUtf8("しばらくお待ちください"));
}

void TfrmRemakeIndex::btnCloseClick()
{
    close();
}

void TfrmRemakeIndex::reject()
{
    // Escape must not close the window under a running rebuild.
    if (!FRunning) QDialog::reject();
}

void TfrmRemakeIndex::closeEvent(QCloseEvent* event)
{
    if (FRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
