#pragma once

#include <chrono>
#include <functional>

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TAdvStringGrid;

// The up-down buttons beside a numeric edit: a click steps the edit's number by one,
// kept within the bounds (typing into the edit is not bounded).
class TUpDown : public QWidget
{
public:
    TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent);
    int Position() const { return FPosition; }
    void Step(int delta);

    QToolButton* btnUp;
    QToolButton* btnDown;

private:
    QLineEdit* FAssociate;
    int FMin, FMax, FPosition;
};

// "競走馬一覧": the horses of an age range on three tabs ("中央", "地方", "ばんえい"),
// searched by the button; a double click opens the horse profile. The start menu is
// minimized while the list exists.
class TfrmKyosobaIchiran : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmKyosobaIchiran(QWidget* parent = nullptr);
    ~TfrmKyosobaIchiran() override;

    QLineEdit* edtAgeFrom;
    TUpDown* udnAgeFrom;
    QLineEdit* edtAgeTo;
    TUpDown* udnAgeTo;
    QLabel* lblSyozoku;
    QComboBox* cmbSyozoku;
    QPushButton* btnSearch;
    QTabWidget* pagMain;
    QWidget* tabUM;
    QWidget* tabNU_Chiho;
    QWidget* tabNU_Banei;
    TAdvStringGrid* grdKihonUM;
    TAdvStringGrid* grdKihonNU_Chiho;
    TAdvStringGrid* grdKihonNU_Banei;
    QLabel* lblSelectRow;
    QLabel* lblSlash;
    QLabel* lblKensu;
    QPushButton* btnClose;

    // Today's date, of which the year counts the ages (tests fix it).
    std::function<std::chrono::year_month_day()> Today;

public slots:
    void pagMainChange();
    void btnSearchClick();
    void btnCloseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAdvStringGrid* Grid(int tab) const;
    void InitGrid(TAdvStringGrid* grid, int tab);
    void ShowCounts(TAdvStringGrid* grid);
    void OpenProfile(TAdvStringGrid* grid, int row, int tab);

    QPointer<QWidget> FStartMenu; // the start menu's frame, minimized by this list
};
