#pragma once

#include <QWidget>

#include "people/ClassShowCheck.h"

class QCloseEvent;
class QPushButton;
class QTabWidget;
class TAdvStringGrid;

// "チェック馬表示": the horses of the user's check types with their results, prize
// money, age, stable status and next and last race ("チェック馬"), and their totals by
// type ("集　計"). At most one is open; it frees itself when closed.
class TfrmShowCheck : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmShowCheck(QWidget* parent = nullptr);

    // Reads both check files and fills the current tab: 0, or -902 when there is
    // nothing to show (the user has been told and the view closes itself).
    Q_INVOKABLE int LoadCheckData();
    int LoadCheckTypes();
    int LoadCheckHorses();

    const TShowCheckData& Data() const { return FData; }
    bool CheckUmaFilled() const { return FUmaFilled; }
    bool SumFilled() const { return FSumFilled; }

    QTabWidget* pagCheckUma = nullptr;
    TAdvStringGrid* grdCheckUma = nullptr;
    TAdvStringGrid* grdSum = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void pagCheckUmaChange();
    void grdCheckUmaDblClickCell(int col, int row);
    void btnDeleteClick();
    void btnCloseClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FillCheckUmaGrid();
    void FillSumGrid();
    void CloseView();
    // Shows the stored list again when a check file changed since it was read, the
    // user's current horse kept current where it is still listed. Writes nothing.
    void ShowStoredList();
    void ShowCheckTypeDialog();

    TShowCheckData FData;
    bool FUmaFilled = false;
    bool FSumFilled = false;
    bool FPlaced = false;
    // Whether each grid was ever filled in this view (its sort is then the user's).
    bool FUmaShown = false;
    bool FSumShown = false;
    bool FClosed = false;
};
