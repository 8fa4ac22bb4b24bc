#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include "betting/UnitBanKeys.h"
#include "betting/UnitKaimeExpand.h"
#include "betting/UnitKaimeInput.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TfrmKaimeIchiran;

// A clickable shape with a label on it: the number toggles of the bet input and its
// small row buttons. The shape can be hidden while the label stays. It takes the keyboard
// as a check box does: marked while it has it, Space acts as a click; the arrows are its
// block's to handle (arrowPressed).
class TShapeLabel : public QWidget
{
    Q_OBJECT

public:
    TShapeLabel(const QString& shapeName, const QString& labelName, QWidget* parent);

    void SetBrush(const QColor& color);
    QColor Brush() const;
    void SetFontColor(const QColor& color);
    QColor FontColor() const;
    void click() { emit clicked(); }

    QFrame* Shape;
    QLabel* Label;

signals:
    void clicked();
    void arrowPressed(TBanArrow arrow);
    void keyboardEntered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// "買い目入力": composes one bet on the race of the bet list (bet type, buying method,
// multi, up to three rows of numbers) and hands it to the list, which expands it into
// points. Closes with OK only when that gave exactly one point.
class TfrmKaimeInput : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Rows = 3;
    static constexpr int Numbers = KaimeInputNumbers;

    // The list that takes the composed bets (the open bet list when none is given).
    explicit TfrmKaimeInput(TfrmKaimeIchiran* list = nullptr, QWidget* parent = nullptr);

    // The race record and its 18 runner slots (slot i = horse number i + 1; an empty
    // slot is no runner).
    void SetRace(const std::string& raRecord, const std::vector<std::string>& seRecords);

    // 1..8, from rgrKakeshiki.
    int BetType() const;
    int HoshikiIndex() const;

    void HideAbsentBan();
    void MarkTorikeshi();
    void ResetBanLabels();
    void SetKakeshiki();
    void ApplyHoshiki();
    void LayoutTanFuku();
    void PaintBan(int row, int number);
    void ToggleBan(int row, int number);
    void ShowUmaSign();
    void ShowNinki();
    int UmaSignRank(const std::string& mark) const;
    // "全", "印" and "Ｃ" of a row.
    void SelectAll(int row);
    void SelectUmaSign(int row);
    void ClearRow(int row);

    const _RaceInfo& RaceInfo() const { return FRace.RaceInfo; }
    const _WakuInfo* Waku() const { return FRace.Waku; }

    int Kumi2Enabled = 0;
    int Kumi3Enabled = 0;
    int HoshikiCode = 0;
    std::uint8_t BanSelect[Rows + 1][Numbers + 1] = {}; // [row 1..3][number 1..18]
    std::vector<std::string> UmaSignLines;

    QLabel* lblKakeshiki;
    QLabel* lblTensu;
    QGroupBox* rgrKakeshiki;
    QButtonGroup* grpKakeshiki;
    QGroupBox* rgrHoshiki;
    QButtonGroup* grpHoshiki;
    QCheckBox* chkMulti;
    QLabel* lblUmaSignTitle;
    QLabel* lblNinki;
    QLabel* lblBan;
    QLabel* lblUmaSignOf[Numbers + 1]; // "lblUmaSign<n>"
    QLabel* lblNinkiOf[Numbers + 1];   // "lblNinki<n>"
    QLabel* lblBanOf[Numbers + 1];     // "lblban<n>"
    QLabel* lblKumi[Rows + 1];
    TShapeLabel* BanToggle[Rows + 1][Numbers + 1];
    TShapeLabel* AllButton[Rows + 1];
    TShapeLabel* UmaSignButton[Rows + 1];
    TShapeLabel* ClearButton[Rows + 1];
    QPushButton* btnCancel;
    QPushButton* Button1;

public slots:
    void rgrKakeshikiClick();
    void rgrHoshikiClick();
    void btnOKClick();
    void btnCancelClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The block of toggles is one stop of the tab order.
    bool focusNextPrevChild(bool next) override;

private:
    void BuildWindow();
    // 券種, 買い方, マルチ, the block row by row, OK, キャンセル.
    void OrderTabs();
    // The block's cells: numbers 1..18, then "全", "印", "Ｃ".
    static constexpr int BlockCols = Numbers + 3;
    TShapeLabel* BlockCell(TBanCell cell) const;
    bool InBlock(const QWidget* w, TBanCell* cell = nullptr) const;
    void MoveInBlock(TBanCell from, TBanArrow arrow);
    // A horse number typed picks or unpicks it in the row the keyboard is in (row 1 from
    // outside the block), as a click on it does.
    void TypeNumber(int digit);
    void SetHoshikiItems(const std::vector<std::string>& items, int selected);
    bool IsWakuren() const { return BetType() == 3; }
    bool RowActive(int row) const;
    bool Scratched(int number) const;
    int HorseCount() const;

    QPointer<TfrmKaimeIchiran> FList;
    TKaimeRace FRace;
    // Where the keyboard comes back to in the block.
    TBanCell FBlockCell{1, 1};
    TTypedBanNumber FTyped;
    QElapsedTimer FTypedClock;
    // The toggle the digit before switched, undone when the next digit makes it longer.
    TBanCell FTypedToggled;
};
