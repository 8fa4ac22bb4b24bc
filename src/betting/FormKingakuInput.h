#pragma once

#include <cstdint>

#include <QDialog>

#include "betting/UnitKaimeIchiran.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "金額入力": the keypad in which the user types a stake in units of 100 yen and
// chooses how the bet list applies it.
class TfrmKingakuInput : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmKingakuInput(QWidget* owner = nullptr);

    // Handed over on OK: the stake in units of 100 yen and the mode (0 this row only,
    // 1 equal payout, 2 the same stake on every row).
    std::int64_t Kingaku = 0;
    int HaibunMode = 0;

    const std::string& KingakuText() const { return FDigits.Text(); }

    QLabel* lblKakeshiki;
    QLineEdit* edtKingaku;
    QGroupBox* rgrHaibun;
    QButtonGroup* grpHaibun;
    QPushButton* btnNumber[10];
    QPushButton* btnNumber00;
    QPushButton* btnBS;
    QPushButton* btnClear;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    void AddDigits(const QString& digits);
    void btnBSClick();
    void btnClearClick();
    void btnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowKingaku();

    TKingakuDigits FDigits;
};
