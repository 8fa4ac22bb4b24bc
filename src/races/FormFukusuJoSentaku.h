#pragma once

#include <array>

#include <QDialog>

#include "races/ClassFukusuJo.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

// The modal racecourse multi-choice "競馬場　複数選択": an area and a tick per course,
// kept in the settings per search (mode 2 race search, 3 statistics search). OK writes
// the set; cancel writes nothing.
class TfrmFukusuJoSentaku : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFukusuJoSentaku(QWidget* owner = nullptr);

    // Prepares the dialog for the set of a mode (2 or 3).
    void LoadSelection(int mode);

    void FormCreate();
    void cmbAreaChange();
    void btnOKClick();
    void btnAllCheckClick();
    void btnAllClearClick();

    int FindAreaIndex(const QString& area) const;
    void SetAllChecks(bool checked);
    void ArrangeArea();
    // 0, or -900 after the warning that no course of the area is ticked.
    int CheckSelection();
    void SaveSelection();

    // The set the boxes show (area item text and every tick).
    TFukusuJoSet Selection() const;

    QComboBox* cmbArea;
    QGroupBox* grbJRA;
    QGroupBox* grbNAR;
    std::array<QGroupBox*, FukusuJoGroupCount> grbRegion{}; // grbRegion[fgJRA] stays null
    QGroupBox *grbHokkaido, *grbIwate, *grbUtsunomiya, *grbNankan, *grbKanazawa, *grbTokai, *grbHyogo, *grbFukuyama,
        *grbKochi, *grbKyusyu, *grbBanei;
    std::array<QCheckBox*, FukusuJoCount> chkFukusuJo{}; // in the order of FukusuJoCourses()
    QWidget* pnlBottom;
    QPushButton* btnAllCheck;
    QPushButton* btnAllClear;
    QPushButton* btnCancel;
    QPushButton* btnOK;

private:
    void FillAreas();
    void SetDialogHeight(int height);
    // The top of the index-th region's group inside the local group.
    int RegionTop(int index) const;

    int FMode = 0;
    int FRegionWidth = 356;
    int FGroupWidth = 368;
    int FDialogWidth = 460;
    int FJraHeight = 65;
    int FRegionHeight = 40;
    int FNarHeight = 449;
};

// Registers the dialog as the opener of the racecourse multi-choice.
void RegisterFukusuJoSentaku();
