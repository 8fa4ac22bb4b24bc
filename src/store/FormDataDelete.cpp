#include "store/FormDataDelete.h"

#include <exception>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/ClassErrorLog.h"
#include "platform/EventPump.h"
#include "foundation/MessageBoxes.h"
#include "platform/RunHooks.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassSortFileName.h"
#include "store/JVDataDeleteChokyo.h"
#include "store/JVDataDeleteHyosu.h"
#include "store/JVDataDeleteMining.h"
#include "store/JVDataDeleteOdds.h"
#include "store/JVDataDeleteSeiseki.h"
#include "store/JVDataDeleteUma.h"

namespace {

// The node texts leave room, with full-width spaces, for the check box over them.
const char* const RootText = "　　全て";
const char* const GroupTexts[TfrmDataDelete::GroupCount] = {"　　　成績", "　　　オッズ", "　　　票数",
                                                            "　　　調教", "　　　馬",     "　　　データマイニング"};
const char* const GroupHeaders[TfrmDataDelete::GroupCount] = {"【成績】", "【オッズ】", "【票数】",
                                                              "【調教】", "【馬】",     "【データマイニング】"};
const bool GroupDefaults[TfrmDataDelete::GroupCount] = {false, true, true, true, false, true};
constexpr int MiningNode = 6;
constexpr int SeisekiNode = 1;
constexpr int UmaNode = 5;
// Where chkDontConfirm stands, and btnExecute once a check has run.
constexpr int ExecuteLeft = 98;

std::unique_ptr<TJVDataDelete> CreateGroup(int node)
{
    switch (node) {
    case 1:
        return std::make_unique<TJVDataDeleteSeiseki>();
    case 2:
        return std::make_unique<TJVDataDeleteOdds>();
    case 3:
        return std::make_unique<TJVDataDeleteHyosu>();
    case 4:
        return std::make_unique<TJVDataDeleteChokyo>();
    case 5:
        return std::make_unique<TJVDataDeleteUma>();
    default:
        return std::make_unique<TJVDataDeleteMining>();
    }
}

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Elapsed(const QElapsedTimer& timer)
{
    return FormatDeleteElapsed(timer.elapsed());
}

} // namespace

TfrmDataDelete::TfrmDataDelete(QWidget* owner, TReadStructure* readStructure)
    : QDialog(owner), YieldHook(MakeYieldHook()), FReadStructure(readStructure)
{
    setObjectName("frmDataDelete");
    setWindowTitle(QString::fromUtf8("データ削除"));
    setModal(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    if (QFontDatabase::hasFamily(tahoma.family())) setFont(tahoma);

    GroupBox1 = new QGroupBox(QString::fromUtf8("チェックされた中央・地方データを削除します"), this);
    GroupBox1->setObjectName("GroupBox1");
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Label1 = new QLabel(QString::fromUtf8("年12月31日以前の"), GroupBox1);
    Label1->setObjectName("Label1");

    TreeView1 = new QTreeWidget(GroupBox1);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setItemsExpandable(false);
    TreeView1->setSelectionMode(QAbstractItemView::NoSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setFocusPolicy(Qt::NoFocus);
    TreeView1->setFixedHeight(150);
    FNodes[0] = new QTreeWidgetItem(TreeView1, QStringList(QString::fromUtf8(RootText)));
    for (int i = 1; i <= GroupCount; ++i)
        FNodes[i] = new QTreeWidgetItem(FNodes[0], QStringList(QString::fromUtf8(GroupTexts[i - 1])));
    QCheckBox** boxes[GroupCount + 1] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4,
                                         &CheckBox5, &CheckBox6, &CheckBox7};
    for (int i = 0; i <= GroupCount; ++i) {
        // The box lies over its node; the node's text shows through beside it.
        QCheckBox* box = new QCheckBox(TreeView1);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->setChecked(i > 0 && GroupDefaults[i - 1]);
        TreeView1->setItemWidget(FNodes[i], 0, box);
        *boxes[i] = box;
        FBoxes[i] = box;
    }

    Label2 =
        new QLabel(QString::fromUtf8("削除したい年・項目を選び、【削除容量確認】ボタンを押して下さい。"), GroupBox1);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    Label3 = new QLabel(GroupBox1);
    Label3->setObjectName("Label3");

    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(ComboBox1);
    yearRow->addWidget(Label1);
    yearRow->addStretch();
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addLayout(yearRow);
    groupLayout->addWidget(TreeView1);
    groupLayout->addWidget(Label2);
    groupLayout->addWidget(Label3);

    // The button row is placed by hand: btnExecute takes the check box's place.
    auto* buttonRow = new QWidget(this);
    buttonRow->setFixedHeight(32);
    btnConfirm = new QPushButton(QString::fromUtf8("削除容量確認"), buttonRow);
    btnConfirm->setObjectName("btnConfirm");
    btnConfirm->setGeometry(0, 2, 90, 28);
    btnConfirm->setDefault(true);
    chkDontConfirm = new QCheckBox(QString::fromUtf8("確認せずに、削除する"), buttonRow);
    chkDontConfirm->setObjectName("chkDontConfirm");
    chkDontConfirm->setGeometry(ExecuteLeft, 2, 200, 28);
    btnExecute = new QPushButton(QString::fromUtf8("検索されたデータを削除する"), buttonRow);
    btnExecute->setObjectName("btnExecute");
    btnExecute->setGeometry(ExecuteLeft + 110, 2, 200, 28);
    btnExecute->setAutoDefault(false);
    btnExecute->hide();
    btnCancel = new QPushButton(QString::fromUtf8("キャンセル"), buttonRow);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(400, 2, 84, 28);
    btnCancel->setAutoDefault(false);

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {110, 200, 200};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(StatusBar1);
        FPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(FPanels[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(buttonRow);
    layout->addWidget(memLog, 1);
    layout->addWidget(StatusBar1);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(500, 600);
    if (QScreen* s = screen()) move(s->availableGeometry().topLeft());

    connect(CheckBox1, &QCheckBox::toggled, this, &TfrmDataDelete::CheckBox1Click);
    for (int i = 1; i <= GroupCount; ++i)
        connect(FBoxes[i], &QCheckBox::toggled, this, &TfrmDataDelete::CheckBox2Click);
    connect(chkDontConfirm, &QCheckBox::toggled, this, &TfrmDataDelete::chkDontConfirmClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmDataDelete::btnConfirmClick);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmDataDelete::btnExecuteClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDataDelete::btnCancelClick);

    // FormCreate.
    TreeView1->expandAll();
    FillYears();
    MakeIndex = std::make_unique<TMakeIndex>(readStructure);
    memLog->clear();
    Label3->clear();
    CheckBox2Click();
    chkDontConfirm->setChecked(ReadDataDeleteDontConfirm());
}

TfrmDataDelete::~TfrmDataDelete()
{
    // FormDestroy. The setting is saved only after a deletion ran here.
    if (IsFinished()) WriteDataDeleteDontConfirm(chkDontConfirm->isChecked());
}

void TfrmDataDelete::Execute(QWidget* owner, TReadStructure* readStructure)
{
    TfrmDataDelete form(owner, readStructure);
    form.exec();
}

bool TfrmDataDelete::IsFinished() const
{
    return btnCancel->text() == QString::fromUtf8("終了");
}

void TfrmDataDelete::FillYears()
{
    ComboBox1->clear();
    const int current = QDate::currentDate().year();
    for (int year = 1986; year <= current; ++year)
        ComboBox1->addItem(QString::number(year));
    ComboBox1->setEditText(QStringLiteral("2016"));
}

QString TfrmDataDelete::PanelText(int panel) const
{
    return FPanels[panel]->text();
}

void TfrmDataDelete::SetPanel(int panel, const QString& text)
{
    if (panel >= 0 && panel < 3) FPanels[panel]->setText(text);
}

void TfrmDataDelete::AddLog(const std::string& line)
{
    memLog->appendPlainText(Utf8(line));
}

void TfrmDataDelete::ReplaceLastLog(const std::string& line)
{
    QTextCursor cursor(memLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Utf8(line));
}

bool TfrmDataDelete::AnyGroupChecked() const
{
    for (int i = 1; i <= GroupCount; ++i)
        if (FBoxes[i]->isChecked()) return true;
    return false;
}

bool TfrmDataDelete::AnyDeleter() const
{
    for (int i = 1; i <= GroupCount; ++i)
        if (Deleters[i]) return true;
    return false;
}

void TfrmDataDelete::SetInputsEnabled(bool enabled)
{
    btnConfirm->setEnabled(enabled);
    btnCancel->setEnabled(enabled);
    for (QCheckBox* box : FBoxes)
        box->setEnabled(enabled);
    ComboBox1->setEnabled(enabled);
}

void TfrmDataDelete::ShowSizes()
{
    TotalSize = 0;
    for (int i = 1; i <= GroupCount; ++i) {
        QString text = QString::fromUtf8(GroupTexts[i - 1]);
        if (FBoxes[i]->isChecked() && Deleters[i]) {
            text += QString::fromUtf8(" [削除容量：") + Utf8(FormatDeleteNodeMegabytes(Deleters[i]->TotalSize)) +
                    QStringLiteral(" Mb]");
            TotalSize += Deleters[i]->TotalSize;
        }
        FNodes[i]->setText(0, text);
    }
    if (AnyDeleter())
        Label2->setText(QString::fromUtf8("を削除します。[削除容量：") + Utf8(FormatDeleteTotalMegabytes(TotalSize)) +
                        QStringLiteral(" Mb]"));
}

void TfrmDataDelete::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    for (int i = 1; i <= GroupCount; ++i) {
        QSignalBlocker blocker(FBoxes[i]);
        FBoxes[i]->setChecked(on);
    }
    btnConfirm->setEnabled(on);
    btnExecute->setEnabled(on);
    ShowSizes();
}

void TfrmDataDelete::CheckBox2Click()
{
    bool all = true;
    for (int i = 1; i <= GroupCount; ++i)
        all = all && FBoxes[i]->isChecked();
    {
        QSignalBlocker blocker(CheckBox1);
        CheckBox1->setChecked(all);
    }
    const bool any = AnyGroupChecked();
    btnConfirm->setEnabled(any);
    btnExecute->setEnabled(any);
    ShowSizes();
}

void TfrmDataDelete::chkDontConfirmClick()
{
    btnExecute->hide();
    if (chkDontConfirm->isChecked()) {
        btnConfirm->setText(QString::fromUtf8("削除実行"));
    } else {
        btnConfirm->setText(QString::fromUtf8("削除容量確認"));
        if (AnyDeleter()) btnExecute->show();
    }
    CheckBox2Click();
}

void TfrmDataDelete::ReportFailure(const char* process, const std::string& message)
{
    AddLog(message);
    if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, process, message, "");
    ShowErrorBox(Utf8(message), this);
}

void TfrmDataDelete::EndOfHandler()
{
    FRunning = false;
    if (FCloseRequested) {
        FCloseRequested = false;
        reject();
    }
}

void TfrmDataDelete::btnConfirmClick()
{
    QElapsedTimer total;
    total.start();
    const bool dontConfirm = chkDontConfirm->isChecked();
    if (!dontConfirm) {
        chkDontConfirm->hide();
        btnExecute->hide();
    }
    FRunning = true;
    SetInputsEnabled(false);
    Label2->setText(QString::fromUtf8("を削除します。[削除容量：確認中]"));
    Label3->clear();
    bool ok = false;
    const std::int64_t year = ComboBox1->currentText().trimmed().toLongLong(&ok);
    for (auto& d : Deleters)
        d.reset();
    TRunHooks hooks;
    hooks.yield = [this] {
        if (YieldHook) YieldHook();
    };
    hooks.log = [this](const std::string& line) { AddLog(line); };
    bool failed = false;
    AddLog("【削除対象データを検索します】");
    for (int i = 1; i <= GroupCount && !failed; ++i) {
        if (!FBoxes[i]->isChecked()) continue;
        QElapsedTimer timer;
        timer.start();
        AddLog(GroupHeaders[i - 1]);
        try {
            Deleters[i] = CreateGroup(i);
            Deleters[i]->SetRunHooks(hooks);
            Deleters[i]->Prepare(ok ? year : 0);
        } catch (const std::exception& e) {
            // A file that cannot be read: nothing is deleted on a half-made check.
            for (auto& d : Deleters)
                d.reset();
            ReportFailure("TfrmDataDelete.btnConfirmClick", e.what());
            failed = true;
            break;
        }
        ShowSizes();
        if (i == MiningNode)
            ReplaceLastLog(std::string(GroupHeaders[i - 1]) + "\t完了 " + Elapsed(timer) + "秒");
        else
            ReplaceLastLog(std::string(GroupHeaders[i - 1]) + "\t完了\t" + Elapsed(timer) + "秒");
        hooks.Yield();
    }
    SetInputsEnabled(true);
    if (!dontConfirm) {
        btnExecute->move(ExecuteLeft, btnExecute->y());
        btnExecute->setVisible(!failed);
    }
    if (failed) {
        ShowSizes();
        Label2->setText(QString::fromUtf8("削除したい年・項目を選び、【削除容量確認】ボタンを押して下さい。"));
        EndOfHandler();
        return;
    }
    AddLog("【検索完了しました】 " + Elapsed(total) + "秒");
    AddLog("");
    FRunning = false;
    if (dontConfirm) btnExecuteClick();
    EndOfHandler();
}

void TfrmDataDelete::btnExecuteClick()
{
    QElapsedTimer total;
    total.start();
    FRunning = true;
    Label3->clear();
    btnExecute->setEnabled(false);
    SetInputsEnabled(false);
    const std::int64_t freed = TotalSize;
    TRunHooks hooks;
    hooks.yield = [this] {
        if (YieldHook) YieldHook();
    };
    hooks.log = [this](const std::string& line) { AddLog(line); };
    AddLog("【削除を実行します】");
    for (int i = 1; i <= GroupCount; ++i) {
        if (!FBoxes[i]->isChecked() || !Deleters[i]) continue;
        if (Deleters[i]->TotalSize != 0) {
            Deleters[i]->SetRunHooks(hooks);
            try {
                Deleters[i]->Delete();
                FNodes[i]->setText(0, FNodes[i]->text(0) + QString::fromUtf8("削除しました"));
            } catch (const std::exception& e) {
                ReportFailure("TfrmDataDelete.btnExecuteClick", e.what());
            }
        }
        Deleters[i].reset();
    }
    for (auto& d : Deleters)
        if (d && d->TotalSize == 0) d.reset();
    Label2->setText(QString::fromUtf8("削除完了：") + Utf8(FormatDeleteTotalMegabytes(freed)) +
                    QString::fromUtf8(" Mb 削除しました。"));
    AddLog("【削除完了しました】\t" + Elapsed(total) + "秒");
    AddLog("");
    btnExecute->setVisible(AnyDeleter());

    const bool seiseki = FBoxes[SeisekiNode]->isChecked(), uma = FBoxes[UmaNode]->isChecked();
    if (seiseki || uma) {
        Label3->setText(QString::fromUtf8("続いてインデックスを再作成します。"));
        QElapsedTimer timer;
        timer.start();
        TSortView view;
        view.Status = [this](int panel, const std::string& text) { SetPanel(panel, Utf8(text)); };
        try {
            MakeIndex->RebuildAfterDelete(hooks, view, seiseki, uma);
        } catch (const std::exception& e) {
            ReportFailure("TfrmDataDelete.btnExecuteClick", e.what());
        }
        Label3->setText(QString::fromUtf8("インデックスの再作成が終了しました。"));
        AddLog("【インデックス再作成完了】\t" + Elapsed(timer) + "秒");
        AddLog("");
    }

    btnCancel->setText(QString::fromUtf8("終了"));
    btnCancel->setDefault(true);
    btnConfirm->setDefault(false);
    SetInputsEnabled(true);
    btnExecute->setEnabled(true);
    EndOfHandler();
}

void TfrmDataDelete::btnCancelClick()
{
    if (IsFinished())
        accept();
    else
        reject();
}

void TfrmDataDelete::reject()
{
    // A running check or deletion finishes first; the window closes after it.
    if (FRunning) {
        FCloseRequested = true;
        return;
    }
    QDialog::reject();
}

void TfrmDataDelete::closeEvent(QCloseEvent* event)
{
    if (FRunning) {
        FCloseRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
