#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "betting/ClassShushiKanri.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class TAdvStringGrid;
class TRightEdit;

// "投票履歴": the history of stakes and returns by race date. A child window of the
// main window, freed when closed; the logic is TShushiKanri's.
class TfrmShushiKanri : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmShushiKanri(QWidget* parent = nullptr);
    ~TfrmShushiKanri() override;

    // The one-time re-filing of old central history files; 0 or -999.
    int Patch060105();
    int CheckKensakuDate();
    void FillJomeiBox();
    void ShowRaceGrid();
    void ShowRaceDetail(std::string_view date, std::string_view jyo, int raceNo);
    void SortDetail();

    TShushiKanri& Logic() { return *FLogic; }

    QWidget* pnlKensaku;
    TRightEdit* edtYY1;
    TRightEdit* edtMM1;
    TRightEdit* edtDD1;
    QCheckBox* chkKaisaiYMDRange;
    QLabel* lblKara;
    TRightEdit* edtYY2;
    TRightEdit* edtMM2;
    TRightEdit* edtDD2;
    QGroupBox* rgrKensakuHoho;
    QRadioButton* rbtHohoDate;
    QRadioButton* rbtHohoDetail;
    QPushButton* btnKensaku;
    QGroupBox* grpDetail;
    QComboBox* cboTohyoArea;
    QComboBox* cboJomei;
    QGroupBox* rgrKakeshiki;
    QButtonGroup* grpKakeshiki;
    QWidget* pnlRace;
    TAdvStringGrid* grdRace;
    QSplitter* splitter;
    TAdvStringGrid* grdDetail;
    TAdvStringGrid* grdGokei;
    QPushButton* btnClose;

public slots:
    void btnKensakuClick();
    void btnCloseClick();
    void rgrKensakuHohoClick();
    void chkKaisaiYMDRangeClick();
    void cboTohyoAreaChange();
    void grdRaceClickCell(int col, int row);
    void grdDetailClickSort(int col, int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildWindow();
    void FormCreate();
    void ClearGrids();
    QWidget* Frame() const;

    std::unique_ptr<TShushiKanri> FLogic;
    std::vector<std::string> JomeiCodes;
    bool FSaved = false;
    // The race list's height the user dragged the bar to (-1: not dragged): the height
    // a low window squeezes it to is not stored.
    int FRaceHeight = -1;
};

extern TfrmShushiKanri* frmShushiKanri;
