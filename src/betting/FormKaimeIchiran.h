#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "betting/ClassTohyoKaime.h"
#include "betting/UnitIpatUtility.h"
#include "betting/UnitKaimeExpand.h"
#include "betting/UnitKaimeIchiran.h"

class QLabel;
class QPushButton;
class TAdvStringGrid;
class TFetchGuard;
class TRace;

// "買い目": the points of one race, one combination a row, with stakes, odds and
// virtual payouts, sent to IPAT or Rakuten. A child window of the main window.
class TfrmKaimeIchiran : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ColKaime = 1, ColOdds = 2, ColKingaku = 3, ColHaraimodoshi = 4, ColBetType = 5;
    // Hidden: the race each point was chosen for (TKaimeRace::RaceKey).
    static constexpr int ColRace = 9;

    explicit TfrmKaimeIchiran(QWidget* parent = nullptr);
    ~TfrmKaimeIchiran() override;

    // Gives the list its race. With points of another race in the list it first asks
    // whether to delete them: false (list, race and caption unchanged) when the user
    // keeps them.
    bool SetRace(const std::string& raRecord, const std::vector<std::string>& runnerRecords);
    std::string RaceKey() const { return FRaceData.RaceKey(); }
    void AddKaime(int betType, int n1, int n2, int n3);
    // Inserts points above the row (the blank row included), in one block.
    void InsertKaime(int row, const std::vector<TTohyoPoint>& points);
    void UpdateRowCount();
    // A composed bet of the bet input as points above the current row, in one block;
    // the number of points (0 after the message when there is none).
    int ExpandKaime(int betType, int hoshikiCode, bool multi, const TBanRow& row1, const TBanRow& row2,
                    const TBanRow& row3);
    void RenumberRows();
    void RefreshOdds();
    void InitGrid();
    void ApplyKingaku();
    void ApplyKintoHaibun(std::int64_t total);
    int OpenKaimeInput();
    int OpenKingakuInput();
    void GetOddsJRA();
    void GetOddsNAR();
    void btnTohyoClickJRA();
    void btnTohyoClickNAR();

    // Point rows: 1 to PointCount().
    int PointCount() const;
    TRace& Race() { return *FRace; }
    TKaimeRace& RaceData() { return FRaceData; }
    TTohyoKaime& TohyoKaime() { return FTohyoKaime; }
    QString PanelText(int panel) const;

    std::int64_t Kingaku = 0; // units of 100 yen, from the stake input
    int HaibunMode = 0;
    int KaimeInputResult = 0;
    int KingakuInputResult = 0;

    QWidget* pnlHeader;
    QPushButton* btnClearAll;
    QPushButton* btnOddsGet;
    QPushButton* btnTohyo;
    TAdvStringGrid* grdKaime;
    QWidget* pnlResult;
    QLabel* staBar[3];

public slots:
    void btnClearAllClick();
    void btnOddsGetClick();
    void btnTohyoClick();
    void grdKaimeDblClickCell(int col, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    void GetOdds(bool local);
    // The line list of a run, after its checks (row limit, stake width); false with
    // the warning shown.
    bool MakeLines(bool local, std::vector<std::string>& lines);
    std::string TohyoRaceDate() const;
    // "3行目　馬連 03-19": a point named for a message.
    QString PointName(int row) const;
    std::int64_t CellNumber(int col, int row) const;
    double OddsOf(int row) const;
    void ShowPurchase();
    void SelectCell(int col, int row);
    void CloseWindow();

    std::unique_ptr<TRace> FRace;
    std::unique_ptr<TFetchGuard> FGuard;
    TKaimeRace FRaceData;
    TTohyoKaime FTohyoKaime;
};

extern TfrmKaimeIchiran* frmKaimeIchiran;
