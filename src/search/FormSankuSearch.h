#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "search/ClassSankuJoken.h"
#include "search/ClassSankuScan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TfrmSankuData;

// "馬データ検索": the offspring search's conditions. The checks, the condition record,
// the scan and the saved conditions live in ClassSankuJoken and ClassSankuScan; this
// window holds the controls and runs a search into the result window.
class TfrmSankuSearch : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSankuSearch(QWidget* owner = nullptr);
    ~TfrmSankuSearch() override;

    // The controls' state, and back (check boxes set from here run their handlers).
    TSankuControls ReadControls() const;
    void WriteControls(const TSankuControls& c);

    int CheckConditions();
    void ClearConditions();
    void SaveConditions();
    void RestoreConditions();
    void btnSearchClick();
    void btnClearClick() { ClearConditions(); }

    // Handlers of the check boxes and generation boxes.
    void chkZenSedaiClick();
    void chkJRAEntryClick();
    void chkBaneiClick();
    void chkBirthMonthClick();
    void chkHahaBareiClick();
    void chkHanroClick();
    void chkInbreedClick();
    void cmbInbreedF1Change();
    void cmbInbreedM1Change();
    void chkCommentClick();
    void chkBrNasiClick();

    const TSankuYearFiles& YearFiles() const { return FYearFiles; }
    // The horse comment lookup of the runs (the comment store of the horse profile).
    static void SetCommentLookupFactory(std::function<TSankuCommentLookup()> factory);

    QWidget* pnlJoken;
    QComboBox* cmbYear;
    QCheckBox *chkZenSedai, *chkJRAEntry, *chkNyukyu, *chkBameiCmp, *chkBirthMonth, *chkBanei, *chkInbreed,
        *chkOutbreed, *chkComment, *chkHanro, *chkKasokuFurlong, *chkHahaBarei, *chkBrNotRaceHorse, *chkBrSelf,
        *chkBrNasi;
    QLineEdit *edtHorseName, *edtMotherName, *edtBirthMonth1, *edtBirthMonth2, *edtAndComment, *edtOrComment,
        *edtSankuSyoukin, *edtPrice, *edtRap, *edtTime, *edtRenzokuTime, *edtHahaBarei1, *edtHahaBarei2,
        *edtHahaSyoukin, *edtBrAvg, *edtBrMax, *edtKinsinAvg, *edtKinsinMax;
    QComboBox *cmbFatherName, *cmbFFatherName, *cmbMFatherName, *cmbSex, *cmbKeiro, *cmbTozai, *cmbKeito,
        *cmbInbreedBamei, *cmbInbreedF1, *cmbInbreedF2, *cmbInbreedM1, *cmbInbreedM2, *cmbBanusi, *cmbSeisansya,
        *cmbChokyosi, *cmbSijyo, *cmbAge, *cmbFurlong, *cmbRenzokuFurlong, *cmbKasokuFurlong, *cmbHahaMotikomi,
        *cmbTourokuUmu;
    QLabel *lblBirthMonth1, *lblBirthMonth2, *lblHahaBarei1, *lblHahaBarei2, *lblInbreedPlusF, *lblInbreedPlusM;
    QPushButton *btnSearch, *btnClear, *btnClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void LoadLists();
    void ConstractcmbYear();
    void SelectYear(const std::string& year);
    int RunSearch(TfrmSankuData*& result);
    void SetCheck(QCheckBox* box, bool on);

    TSankuYearFiles FYearFiles;
    std::vector<QWidget*> FInbreedControls, FHanroControls, FCommentControls, FBrControls;
    std::unique_ptr<class TMainInputBlock> FBlock;
    std::unique_ptr<class TWindowWork> FResultWork; // while a run fills the result
    bool FRunning = false;
};

extern TfrmSankuSearch* frmSankuSearch;
