#pragma once

#include "people/FormListCommon.h"

class QComboBox;

// "能力試験一覧": the runners of the local ability tests, filtered by year and month;
// a double click opens the horse profile, the local master first.
class TfrmNosiIchiran : public TfrmGridListBase
{
    Q_OBJECT

public:
    explicit TfrmNosiIchiran(QWidget* parent = nullptr);

    QComboBox* cmbYear;
    QComboBox* cmbMonth;

public slots:
    void cmbYearChange();
    void cmbMonthChange();

private:
    void FillYearBox();
    void FillMonthBox();
    void FillList();
};
