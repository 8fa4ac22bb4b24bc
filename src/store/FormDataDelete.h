#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TJVDataDelete;
class TMakeIndex;
class TReadStructure;

// "データ削除": removes everything dated up to the end of a chosen year from six
// groups of data, after showing how much each would free, and then rebuilds the
// indexes of the race results and the horses. Its own setting "DontConfirm" runs the
// check and the deletion in one go.
class TfrmDataDelete : public QDialog
{
    Q_OBJECT

public:
    static constexpr int GroupCount = 6;

    TfrmDataDelete(QWidget* owner, TReadStructure* readStructure);
    // FormDestroy: writes "DontConfirm" when a deletion ran in this window.
    ~TfrmDataDelete() override;

    // Creates the window owned by owner, shows it modally and frees it.
    static void Execute(QWidget* owner, TReadStructure* readStructure);

    // Panels count from 0.
    QString PanelText(int panel) const;
    // The group check box of a tree node (1 to 6), or CheckBox1 for 0.
    QCheckBox* GroupCheckBox(int node) const { return FBoxes[node]; }
    QTreeWidgetItem* GroupNode(int node) const { return FNodes[node]; }
    const TJVDataDelete* Deleter(int node) const { return Deleters[node].get(); }

    // Lets pending window messages run during a check or a deletion; tests replace it.
    std::function<void()> YieldHook;

    QGroupBox* GroupBox1;
    QComboBox* ComboBox1;
    QLabel* Label1;
    QTreeWidget* TreeView1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* btnConfirm;
    QCheckBox* chkDontConfirm;
    QPushButton* btnExecute;
    QPushButton* btnCancel;
    QPlainTextEdit* memLog;
    QStatusBar* StatusBar1;

    // Slot 0 (the root) stays empty; 1 to 6 hold the groups in table order.
    std::unique_ptr<TJVDataDelete> Deleters[GroupCount + 1];
    std::unique_ptr<TMakeIndex> MakeIndex;
    std::int64_t TotalSize = 0;

public slots:
    void CheckBox1Click();
    void CheckBox2Click();
    void chkDontConfirmClick();
    void btnConfirmClick();
    void btnExecuteClick();
    void btnCancelClick();
    // Closing while a check or a deletion runs takes effect when it ends.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillYears();
    void ShowSizes();
    void SetInputsEnabled(bool enabled);
    bool AnyGroupChecked() const;
    bool AnyDeleter() const;
    void AddLog(const std::string& line);
    void ReplaceLastLog(const std::string& line);
    void SetPanel(int panel, const QString& text);
    void ReportFailure(const char* process, const std::string& message);
    void EndOfHandler();
    bool IsFinished() const;

    TReadStructure* FReadStructure;
    QCheckBox* FBoxes[GroupCount + 1];
    QTreeWidgetItem* FNodes[GroupCount + 1];
    QLabel* FPanels[3];
    bool FRunning = false;
    bool FCloseRequested = false;
};
