#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultJoken.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TKensakuJoken;
class TMainInputBlock;
class TfrmRaceResultData;

// The statistics search "条件別集計": the user composes the conditions of a statistics
// run. One instance lives for the run of the program: closing only hides it.
class TfrmRaceResultSearch : public QWidget
{
    Q_OBJECT

public:
    // owner: the main window (the form stays above it).
    explicit TfrmRaceResultSearch(QWidget* owner = nullptr);
    ~TfrmRaceResultSearch() override;

    void FormCreate();
    void btnSearchClick();
    void btnClearClick();
    void btnCloseClick();
    void btnFukusuJoSentakuClick();
    void chkTrackDetailClick();
    void JyoChange();
    void ClearConditions();
    // Fills an editable name box: an empty item, then the lines of the name list.
    void LoadNameList(QComboBox* box, const char* listName);
    // 0, or -900 after the message with the focus on the failing control. Fills the
    // condition set of the run and chooses its scan (ScanKind).
    int CheckConditions();
    // One statistics run into a new result window: 0, or the code that stopped it.
    int RunStatistics();
    // The controls into the settings and back (the settings file keeps them).
    void SaveConditions();
    void RestoreConditions();

    // The state of the last run.
    _RaceResultJoken _Joken;
    int ScanKind = rskRunner;
    int HitCount = 0;
    std::vector<std::string> ConditionLines;
    // The result window of the last run while it is open.
    TfrmRaceResultData* ResultWindow() const;

    // The boxes as the conditions see them.
    TRaceResultSearchBoxes Boxes() const;
    // The condition set of the last accepted check (null before).
    const TKensakuJoken* KensakuJoken() const { return FKensakuJoken.get(); }
    // The year the checks bound the years with (tests fix it).
    void SetThisYearProvider(std::function<int()> provider) { FThisYear = std::move(provider); }

    // A control by its object name (edits, boxes and check boxes), or null.
    QWidget* Control(const QString& name) const;

    // Group "開催項目".
    QLineEdit *edtYear1, *edtMonth1, *edtDay1, *edtYear2, *edtMonth2, *edtDay2;
    QCheckBox* chkDate;
    QPushButton* btnFukusuJoSentaku;
    QLineEdit *edtRaceNum1, *edtRaceNum2;
    QLabel *lblRaceNum1, *lblRaceNum2;
    QCheckBox* chkRaceNumRange;
    QLineEdit* edtRaceName;
    QCheckBox* chkRaceName;
    // Group "条件項目".
    QComboBox *cmbGrade, *cmbWeight, *cmbRaceClass, *cmbJoken, *cmbRaceCode1, *cmbRaceCode2, *cmbRaceCode3, *cmbTrack,
        *cmbWeather, *cmbGroundCondition1, *cmbGroundCondition2;
    QCheckBox* chkTrackDetail;
    QLineEdit *edtDistance1, *edtDistance2, *edtHorseNum1, *edtHorseNum2;
    QCheckBox *chkDistance, *chkHorseNum;
    QTabWidget* pagRaceResult;
    // Page "競走馬".
    QComboBox *cmbTozai, *cmbBanusi, *cmbSeisansya, *cmbChokyosi, *cmbSex, *cmbKeiro, *cmbFatherName, *cmbFFatherName,
        *cmbMFatherName;
    QLineEdit *edtKisyu, *edtBirthYear1, *edtBirthYear2, *edtAge1, *edtAge2, *edtBirthMonth1, *edtBirthMonth2,
        *edtMotherName;
    QCheckBox *chkBirthYear, *chkAge, *chkBirthMonth;
    // Page "レース結果".
    QLineEdit *edtOdds1, *edtOdds1_2, *edtOdds2, *edtOdds2_2, *edtPopular1, *edtPopular2, *edtRank1, *edtRank2,
        *edtWakuBan1, *edtWakuBan2, *edtUmaBan1, *edtUmaBan2, *edtBatai1, *edtBatai2, *edtTime1_m, *edtTime1_s,
        *edtTime1_mm, *edtTime2_m, *edtTime2_s, *edtTime2_mm, *edt3F1_s, *edt3F1_mm, *edt3F2_s, *edt3F2_mm;
    std::array<QLineEdit*, 4> edtCorner1{}, edtCorner2{};
    QCheckBox *chkOdds, *chkPopular, *chkRank, *chkWakuBan, *chkUmaBan, *chkBatai, *chkTime, *chk3F;
    std::array<QCheckBox*, 4> chkCorner{};
    QComboBox* cmbKyakusitu;
    // Page " 配当", bet types 単勝 to ３連単.
    std::array<QLineEdit*, 8> edtHaito1{}, edtHaito2{};
    std::array<QCheckBox*, 8> chkHaito{};
    QLineEdit *edtTansyo1, *edtTansyo2, *edtFukusyo1, *edtFukusyo2, *edtWakuRen1, *edtWakuRen2, *edtUmaRen1,
        *edtUmaRen2, *edtWide1, *edtWide2, *edtUmaTan1, *edtUmaTan2, *edt3RenPuku1, *edt3RenPuku2, *edt3RenTan1,
        *edt3RenTan2;
    QCheckBox *chkTansyo, *chkFukusyo, *chkWakuRen, *chkUmaRen, *chkWide, *chkUmaTan, *chk3RenPuku, *chk3RenTan;
    // Bottom panel.
    QPushButton *btnSearch, *btnClear, *btnClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildHorsePage();
    QWidget* BuildResultPage();
    QWidget* BuildHaitoPage();
    // An edit, right-aligned and taking digits only when numeric.
    QLineEdit* NewEdit(QWidget* parent, const char* name, int x, int y, int width, int maxLength, bool numeric = true);
    // A range box and what it shows while ticked; its handler runs on every change.
    QCheckBox* RangeBox(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        std::vector<QWidget*> shown);
    void RunRangeHandlers();
    int ThisYear() const;
    void FocusControl(const std::string& name);
    // The controls with their settings, in the order they are stored.
    struct TStoredControl;
    std::vector<TStoredControl> StoredControls() const;

    std::function<int()> FThisYear;
    std::map<QCheckBox*, std::vector<QWidget*>> FRangeWidgets;
    std::unique_ptr<TKensakuJoken> FKensakuJoken;
    QPointer<TfrmRaceResultData> FResultForm; // the window frees itself when closed
    bool FRunning = false;
    // The main window's input stays blocked while the form is open.
    std::unique_ptr<TMainInputBlock> FOpenBlock;
};

// Registers the statistics search for the main window's "条件別集計".
void RegisterRaceResultSearch();
