#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "races/ClassRaceSearchJoken.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TMainInputBlock;

// What the race search needs of the race list while it fills it with its hits.
class TRaceSearchResultList
{
public:
    virtual ~TRaceSearchResultList() = default;
    // The list's window (its lifetime is the list's).
    virtual QWidget* Window() = 0;
    // Empties the list and switches it to a mode (2: search hits).
    virtual void SetMode(int mode) = 0;
    virtual void AddRaceRecord(const std::string& ra) = 0;
    virtual void SortList() = 0;
    // The hit counter box.
    virtual void SetRaceCount(std::int64_t count) = 0;
    // The close button and every other way of closing the list.
    virtual void SetCloseEnabled(bool enabled) = 0;
    virtual void SetGridVisible(bool visible) = 0;
    // Updates the list's buttons for its current row.
    virtual void ClickCurrentCell() = 0;
    virtual void CloseList() = 0;
};

// Finds the open race list or makes it; null when there is none to be had. The race
// list registers it.
using TRaceSearchResultListProvider = std::function<TRaceSearchResultList*()>;
void SetRaceSearchResultListProvider(TRaceSearchResultListProvider provider);
bool HasRaceSearchResultListProvider();

// The race search "レース検索": conditions over meeting, date, name, race conditions,
// track, going, starters, racecourses and payouts; the hits go to the race list. One
// instance lives for the run: closing it hides it.
class TfrmRaceSearch : public QWidget
{
    Q_OBJECT

public:
    // owner: the main window (the search stays above it).
    explicit TfrmRaceSearch(QWidget* owner = nullptr);
    ~TfrmRaceSearch() override;

    void FormCreate();
    void btnRaceBrowseShowClick();
    void btnClearClick();
    void btnCloseClick();
    void btnFukusuJoSentakuClick();
    void chkRaceNumRangeClick();
    void chkKaisaiYMDRangeClick();
    void chkKyoriRangeClick();
    void chkTosuRangeClick();
    void chkTrackDetailClick();
    void chkHaitoRangeClick(int betType);

    // 0 in every case: one search run.
    int ExecuteSearch();
    // 0 when the input may be searched, -900 after the message (the focus on the box).
    int CheckConditions();
    void LoadConditions();
    void SaveConditions();
    void ClearConditions();
    void RefillAreaLists();

    // The boxes as the conditions see them.
    TRaceSearchBoxes Boxes() const;
    const TRaceSearchJoken& Joken() const { return FJoken; }
    // The year the date checks and the default range end with (tests fix it).
    void SetThisYearProvider(std::function<int()> provider) { FThisYear = std::move(provider); }

    // Group "開催項目".
    QPushButton* btnFukusuJoSentaku;
    QLineEdit *edtKaiji, *edtNichiji, *edtRaceNum1, *edtRaceNum2;
    QLabel *lblRaceNo1, *lblRaceNo2;
    QCheckBox* chkRaceNumRange;
    QLineEdit *edtYear1, *edtMonth1, *edtDay1, *edtYear2, *edtMonth2, *edtDay2;
    QCheckBox* chkKaisaiYMDRange;
    QLineEdit* edtHondai;
    QCheckBox* chkKyosomeiKanzenIcchi;
    // Group "条件項目".
    QComboBox *cmbGrade, *cmbJyuryo, *cmbSyubetu, *cmbJoken, *cmbRaceCode1, *cmbRaceCode2, *cmbRaceCode3, *cmbTrack,
        *cmbBaba, *cmbTenko;
    QCheckBox* chkTrackDetail;
    QLineEdit *edtKyori1, *edtKyori2;
    QCheckBox* chkKyoriRange;
    QLineEdit *edtSyussoTosu1, *edtSyussoTosu2;
    QCheckBox* chkTosuRange;
    // Group "配当項目", bet types 単勝 to ３連単.
    std::array<QLineEdit*, RaceSearchBetTypes> edtHaito1{}, edtHaito2{};
    std::array<QCheckBox*, RaceSearchBetTypes> chkHaitoRange{};
    QLineEdit *edtTansho1, *edtTansho2, *edtFukusho1, *edtFukusho2, *edtWakuren1, *edtWakuren2, *edtUmaren1,
        *edtUmaren2, *edtWide1, *edtWide2, *edtUmatan1, *edtUmatan2, *edtSanrenpuku1, *edtSanrenpuku2, *edtSanrentan1,
        *edtSanrentan2;
    QCheckBox *chkTanshoRange, *chkFukushoRange, *chkWakurenRange, *chkUmarenRange, *chkWideRange, *chkUmatanRange,
        *chkSanrenpukuRange, *chkSanrentanRange;
    // Bottom panel.
    QPushButton *btnRaceBrowseShow, *btnClear, *btnClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void FormClose();
    int ThisYear() const;
    bool IsBaneiArea() const;
    void FinishRun(TRaceSearchResultList* list, std::int64_t hits);

    TRaceSearchJoken FJoken;
    std::function<int()> FThisYear;
    // Second boxes of the ranges with their labels, shown while the range box is ticked.
    std::vector<QWidget*> FDateRangeWidgets, FKyoriRangeWidgets, FTosuRangeWidgets;
    std::array<std::vector<QWidget*>, RaceSearchBetTypes> FHaitoRangeWidgets;
    // The main window's input stays blocked from the creation to the first close or search.
    std::unique_ptr<TMainInputBlock> FCreationBlock;
    bool FRunning = false;
};

// Helpers the search windows share.
// A key press a numeric box drops: a typed character other than a digit. Control keys
// (backspace, paste and the like) pass; pasted text is caught by the number checks.
bool IsRefusedNumberKey(const QEvent* event);
// The state of a condition box.
TRaceSearchCombo SearchComboState(const QComboBox* box);
// The detailed or the simple track list, first item selected.
void FillTrackList(QComboBox& box, bool detail);
// The race conditions and race symbols of a search's area (mode 2 or 3); the condition
// list is disabled for "地方", which has none of its own.
void FillAreaLists(QComboBox& joken, QComboBox& code1, QComboBox& code2, QComboBox& code3, int mode);

// Registers the race search for the main window's "レース検索" and the racecourse
// multi-choice opener.
void RegisterRaceSearchWindows();
