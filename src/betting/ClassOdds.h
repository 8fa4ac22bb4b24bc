#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRace;
class TReadStructure;

// The odds view's race, grids and picks as data: the window copies the sheets into its
// grids and asks here how each cell is painted, so tests drive everything without a
// screen.

// Colours: 0xRRGGBB, or one of the desktop's colours below, or none (the grid's own).
inline constexpr std::int32_t OddsNoColor = -1;
inline constexpr std::int32_t OddsWindow = -2;
inline constexpr std::int32_t OddsWindowText = -3;
inline constexpr std::int32_t OddsHitColor = 0xFF4000;
inline constexpr std::int32_t OddsSelectedColor = 0x0000FF;

// At most 18 runners: every table, grid and loop of the view stops there.
inline constexpr int OddsMaxRunners = 18;

struct TOddsCell
{
    std::string Text; // UTF-8
    std::int32_t Color = OddsNoColor;
    std::int32_t FontColor = OddsNoColor;
};

// One grid as data: texts, stored colours, column widths and row heights. Cells are
// (column, row) from 0, the captions being ordinary cells; outside the sheet reads give
// an empty cell and writes are ignored.
class TOddsSheet
{
public:
    void Reset(int cols, int rows, int colWidth, int rowHeight = 21);
    int ColCount() const { return FCols; }
    int RowCount() const { return FRows; }
    const TOddsCell& Cell(int col, int row) const;
    const std::string& Text(int col, int row) const { return Cell(col, row).Text; }
    void SetText(int col, int row, std::string text);
    void SetColors(int col, int row, std::int32_t color, std::int32_t fontColor);
    // Empties the text and colours of a cell.
    void ClearCell(int col, int row);
    std::vector<int> ColWidths;
    std::vector<int> RowHeights;

private:
    TOddsCell* At(int col, int row);
    int FCols = 0;
    int FRows = 0;
    std::vector<TOddsCell> FCells;
};

enum TOddsGrid
{
    ogTanpuku,
    ogWakuren,
    ogUmaren,
    ogWide,
    ogUmatan,
    ogSanrenpuku,
    ogSanrentan,
    ogCount
};

// The race as the odds view keeps it from the RA record (the bet list has a _RaceInfo of
// its own).
struct _OddsRaceInfo
{
    std::string DataKubun;
    std::string Year;
    std::string Month;
    std::string Day;
    std::string CourseCode;
    std::uint8_t RaceNo = 0;
    std::string TrackCode;
    std::uint8_t EntryCount = 0; // bounded to 0..18
    std::int16_t Distance = 0;
    std::string RaceShortName; // UTF-8
};

// One flag per combination; index 0 unused.
struct _KaimeFlags
{
    bool Tansho[OddsMaxRunners + 1];
    bool Fukusho[OddsMaxRunners + 1];
    bool Wakuren[9][9];                                     // (smaller, larger frame)
    bool Umaren[OddsMaxRunners + 1][OddsMaxRunners + 1];    // (smaller, larger)
    bool Wide[OddsMaxRunners + 1][OddsMaxRunners + 1];      // (smaller, larger)
    bool Umatan[OddsMaxRunners + 1][OddsMaxRunners + 1];    // (first, second)
    bool Sanrenpuku[OddsMaxRunners + 1][OddsMaxRunners + 1][OddsMaxRunners + 1]; // ascending
    bool Sanrentan[OddsMaxRunners + 1][OddsMaxRunners + 1][OddsMaxRunners + 1];  // in order
    void Clear();
};

// One row of the selection list.
struct TKaimeListRow
{
    std::string Kaime;
    std::string Odds;
    int BetType = 0;
    int First = 0;
    int Second = 0;
    int Third = 0;
};

enum class TOddsAlign
{
    Left,
    Center,
    Right
};

// What the colour and alignment events give a cell as it is painted.
struct TOddsPaint
{
    std::int32_t Color = OddsNoColor;
    std::int32_t FontColor = OddsNoColor;
    TOddsAlign Align = TOddsAlign::Left;
    bool SmallFont = false; // the 7-point row of horse names
};

class TOddsData
{
public:
    TOddsData();
    ~TOddsData();
    TOddsData(const TOddsData&) = delete;
    TOddsData& operator=(const TOddsData&) = delete;

    void SetReadStructure(TReadStructure* rs);
    TReadStructure* Rs() const;

    // A new race: keeps the record, loads the model and the payouts, rebuilds. The caption
    // is set from the record; the picks are dropped.
    void SetRace(const std::string& raRecord);
    // Rebuilds everything from the model and the store; drops the picks.
    void RefreshAll();
    std::string Caption() const { return FCaption; }
    // Registered runners as the grids hold them (0..18).
    int N() const { return RaceInfo.EntryCount; }
    // "yyyymmdd" of the race, or empty when the record's date is no 8 digits.
    std::string RaceDate8() const;

    void InitKaimeList();
    void ClearAllSelections();
    void InitGrids();
    void InitTanpukuGrid();
    void InitWakurenGrid();
    void InitUmarenGrid();
    void InitWideGrid();
    void InitUmatanGrid();
    void InitSanrenpukuGrid();
    void InitSanrentanGrid();
    void LoadRunners();
    void SetRunnerRow(const std::string& record, int row);
    // The marks of the race's line into column 2 of the win grid; a read error is
    // logged and leaves the marks empty.
    void LoadUmaSign();

    void ShowTanshoOdds();
    void ShowFukushoOdds();
    void ShowWakurenOdds();
    void ShowUmarenOdds();
    void ShowWideOdds();
    void ShowUmatanOdds();
    void LoadSanrenpukuOdds();
    void ShowSanrenpukuOdds();
    void LoadSanrentanOdds();
    void ShowSanrentanOdds();

    // The axis lists: item texts and the chosen item (-1: none).
    std::vector<std::string> TrioItems;
    std::vector<std::string> TrifectaItems;
    int TrioIndex = -1;
    int TrifectaIndex = -1;
    void SetTrioIndex(int index);
    void SetTrifectaIndex(int index);

    void SetOddsCell(TOddsGrid grid, int first, int col, int row, int second, double odds);
    void SetWideCell(int first, int col, int row, int second, double oddsLow, double oddsHigh);
    void PaintOddsCell(TOddsGrid grid, int row, int col, bool selected, bool hit);
    // The colours of an odds text by its value (the part before "～" when it has one).
    static void ColorByOdds(const std::string& text, std::int32_t& color, std::int32_t& fontColor);
    // The colour and alignment events of a grid's cell (the stored colours given).
    TOddsPaint PaintEvent(TOddsGrid grid, int col, int row) const;
    static TOddsAlign KaimeListAlign(int col, int row);

    // A click on a cell: toggles the pick under it when it is an odds cell holding
    // text, repaints it and rebuilds the list. True when a pick changed.
    bool ClickCell(TOddsGrid grid, int col, int row);
    void RefreshKaimeList();
    std::vector<TKaimeListRow> KaimeList;

    // "全クリア" of tabs 1 to 5; the first tab clears through the four below.
    void ClearInDisplay(int tab);
    void ClearTansho();
    void ClearFukusho();
    void ClearWakuren();
    void ClearO1All();

    // Sets the mark of a runner row (1..N) in the win grid and writes the race's line
    // of the day file. False with the error text when it could not be written; false
    // without a text when the row takes no mark.
    bool SetUmaSign(int row, const std::string& mark, std::string& error);

    int LoadHits();
    void ReloadHitsIfUnsettled();
    // The flash news came: header, runners and realtime changes again, the payouts when
    // the race was unsettled, then the rebuild.
    void ReloadRace();
    // F9 shows the results: the data kubun is not "9" and above "2".
    bool SeisekiEnabled() const;
    bool IsLocal() const;
    std::string FetchKey() const;

    TOddsSheet Sheets[ogCount];
    _OddsRaceInfo RaceInfo;
    std::string RaceRecord;
    std::string RunnerRecord[OddsMaxRunners + 1];
    std::unique_ptr<TRace> Race;
    std::unique_ptr<_KaimeFlags> Selected;
    std::unique_ptr<_KaimeFlags> Hit;
    // Trio and trifecta odds by (first, second, third) as asked of the model; 0: none.
    double TrioOdds[OddsMaxRunners + 1][OddsMaxRunners + 1][OddsMaxRunners + 1];
    double TrifectaOdds[OddsMaxRunners + 1][OddsMaxRunners + 1][OddsMaxRunners + 1];

private:
    bool OnSale(int betType) const;
    int TrioAxis() const { return TrioIndex + 1; }
    int TrifectaAxis() const { return TrifectaIndex + 1; }
    void ShowPairGrid(TOddsGrid grid, int betType);
    void LoadAxisOdds(int betType);
    void ShowAxisOdds(int betType);
    std::string AxisItemText(int horse, bool trifecta) const;
    void PaintPick(TOddsGrid grid, int col, int row, bool selected, bool hit);
    bool ClickTanpuku(int col, int row);
    bool ClickWakuren(int col, int row);
    bool ClickPair(TOddsGrid grid, int col, int row);
    bool ClickUmatan(int col, int row);
    bool ClickSanrenpuku(int col, int row);
    bool ClickSanrentan(int col, int row);

    TReadStructure* FReadStructure = nullptr;
    std::string FCaption;
};

// The rows at the top of a grid's sheet that caption the rows below (column names, the
// horses' names, the first frames' or horses' captions): no place for the keyboard's cell.
int OddsLabelRows(TOddsGrid grid);
// The columns of a grid's sheet that caption the odds beside them (a matrix's horses, a
// pair's numbers): no place for the keyboard's cell either.
std::vector<int> OddsLabelColumns(TOddsGrid grid);

// Where a pair of the quinella (wide) grid stands: the triple's first column and the
// row; the caption of first horse k stands in the triple's third column, row CaptionRow.
struct TPairCell
{
    int Col = 0; // the triple's first column: 3t
    int Row = 0;
};
TPairCell UmarenPairCell(int first, int second);
TPairCell UmarenCaptionCell(int first);
TPairCell WidePairCell(int first, int second);
TPairCell WideCaptionCell(int first);
