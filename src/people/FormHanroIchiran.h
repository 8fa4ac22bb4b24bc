#pragma once

#include <memory>

#include "people/FormListCommon.h"

class QComboBox;
class THanroCalendar;

// "坂路調教一覧": the hill-training workouts of one day at the two training centres;
// "前日" and "翌日" walk the days, the three boxes and "表示" pick one. A double click
// opens the horse profile, the central master first.
class TfrmHanroIchiran : public TfrmGridListBase
{
    Q_OBJECT

public:
    explicit TfrmHanroIchiran(QWidget* parent = nullptr);
    ~TfrmHanroIchiran() override;

    QPushButton* btnPrior;
    QPushButton* btnNext;
    QComboBox* cmbYear;
    QComboBox* cmbMonth;
    QComboBox* cmbDay;
    QPushButton* btnShow;
    QLabel* lblChokyoDate;

    const THanroCalendar& Calendar() const { return *FCalendar; }

public slots:
    void btnPriorClick();
    void btnNextClick();
    void btnShowClick();
    void cmbYearChange();
    void cmbMonthChange();
    void cmbDayChange();

private:
    void FillMonthBox();
    void FillDayBox();
    // The boxes set to the current day after a move.
    void ShowCurrentDay();
    void UpdateShowButton();
    void FillList();

    std::unique_ptr<THanroCalendar> FCalendar;
};
