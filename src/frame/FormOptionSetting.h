#pragma once

#include <QDialog>

#include "frame/ClassOptionSetting.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TRightEdit;

// "環境設定": the number of past runs the entry table shows and the three thresholds
// of the running style. OK stores what changed and saves the settings only then.
class TfrmOptionSetting : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmOptionSetting(QWidget* parent = nullptr);

    QTreeWidget* trvCategoly;
    QStackedWidget* pagOption;
    QWidget* tabKihonZenpan;
    QGroupBox* grpKakoSeiseki;
    TRightEdit* edtDenmaCellDspCount;
    QGroupBox* grpKyakusitu;
    QLineEdit* edtKyakusitu1;
    QLineEdit* edtKyakusitu2;
    QLineEdit* edtKyakusitu3;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    bool ValidateInput();
    bool ApplyInput();
    void btnOKClick();
    TOptionInput Input() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void trvCategolyChange(QTreeWidgetItem* node);
    void trvCategolyCollapsed(QTreeWidgetItem* node);
};
