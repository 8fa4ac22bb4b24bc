/*
 * Turns one race into the sheets of an odds view, with colours, captions, the user's picks and the
 * combinations that paid. SetRace takes the fields from the race record, loads the race and its
 * payouts, and then RefreshAll lays out the sheets and fills in runners, marks and odds. The
 * Selected and Hit flag tables are shared by the drawing, click and clearing methods: a click
 * flips a flag in Selected, repaints the cell and rebuilds the list of picks from the flags. Order
 * matters: flags come before painting, a sheet is laid out before it is filled, and a cell's text
 * is set before its colour.
 */
#include "betting/ClassOdds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "races/ClassRace.h"
#include "races/UnitRaceWalk.h"
#include "races/UnitUmaSign.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

namespace {

constexpr int MaxN = OddsMaxRunners;
// Colours are written 0xRRGGBB: Yellow is full red and green without blue.
constexpr std::int32_t Silver = 0xC0C0C0;
constexpr std::int32_t Lime = 0x00FF00;
constexpr std::int32_t Aqua = 0x00FFFF;
constexpr std::int32_t Yellow = 0xFFFF00;

std::string Fmt(const char* format, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Numbers are padded to two digits: 3 and 12 give "03-12".
std::string Pair2(int a, int b)
{
    return Fmt("%.2d", a) + "-" + Fmt("%.2d", b);
}

// "１".."９" in full width, "10".."18" as they are.
std::string NumberLabel(int k)
{
    return k < 10 ? ToFullWidth(std::to_string(k)) : std::to_string(k);
}

std::string Field(const std::string& rec, std::size_t offset, std::size_t width)
{
    // substr throws when the offset lies past the end, so a short record gives an empty field
    // instead. A field that the record's end cuts through comes back shortened.
    return offset < rec.size() ? rec.substr(offset, width) : std::string();
}

bool IsDigits(const std::string& s, std::size_t width)
{
    // The exact width matters as well as the digits: a date with a missing part fails here even
    // when the rest is numeric.
    return s.size() == width && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CP932 text cut or padded with half-width blanks to a width in bytes, never cutting
// a double-byte character in two.
std::string FitSjis(const std::string& utf8, std::size_t width)
{
    // SjisLeft limits the bytes and resize pads to exactly the width, so list columns line up: a
    // full-width character takes two bytes and two half-width places.
    std::string out(SjisLeft(Utf8ToSjis(utf8), width));
    out.resize(width, ' ');
    return SjisToUtf8(out);
}

struct TWakuPlace
{
    // The pair's label stands one column left of its odds. Frame 5 has its caption in column 7,
    // row 8, and its pair 5-6 in row 6 + 4 = 10, below frame 4, whose last pair 4-8 ends in row 8
    // - 2 = 6.
    int CaptionCol, CaptionRow, OddsCol, RowOffset;
};
// First frame a: where its caption stands, its odds column and the row of (a, b) = b + offset.
constexpr TWakuPlace WakuPlaces[9] = {{0, 0, 0, 0}, {1, 1, 1, 1},  {3, 1, 3, 0},  {5, 1, 5, -1}, {7, 1, 7, -2},
                                      {7, 8, 7, 4}, {5, 9, 5, 4}, {3, 10, 3, 4}, {1, 11, 1, 4}};

bool InRange(int n, int last)
{
    return n >= 1 && n <= last;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sheets

void TOddsSheet::Reset(int cols, int rows, int colWidth, int rowHeight)
{
    // Negative sizes become empty sheets. Every cell goes back to its default, so texts, colours
    // and changed widths from an earlier race are gone and have to be set again.
    FCols = std::max(0, cols);
    FRows = std::max(0, rows);
    FCells.assign(static_cast<std::size_t>(FCols) * static_cast<std::size_t>(FRows), TOddsCell());
    ColWidths.assign(static_cast<std::size_t>(FCols), colWidth);
    RowHeights.assign(static_cast<std::size_t>(FRows), rowHeight);
}

TOddsCell* TOddsSheet::At(int col, int row)
{
    // Cells are stored row by row. Outside the sheet the result is null, and the setters below
    // then do nothing, so callers may write past a small field without checking.
    if (col < 0 || col >= FCols || row < 0 || row >= FRows) return nullptr;
    return &FCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) + static_cast<std::size_t>(col)];
}

const TOddsCell& TOddsSheet::Cell(int col, int row) const
{
    // Reads outside the sheet get this shared blank cell, so the returned reference is valid for
    // any column and row.
    static const TOddsCell empty;
    if (col < 0 || col >= FCols || row < 0 || row >= FRows) return empty;
    return FCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) + static_cast<std::size_t>(col)];
}

void TOddsSheet::SetText(int col, int row, std::string text)
{
    if (TOddsCell* c = At(col, row)) c->Text = std::move(text);
}

void TOddsSheet::SetColors(int col, int row, std::int32_t color, std::int32_t fontColor)
{
    if (TOddsCell* c = At(col, row)) {
        c->Color = color;
        c->FontColor = fontColor;
    }
}

void TOddsSheet::ClearCell(int col, int row)
{
    if (TOddsCell* c = At(col, row)) *c = TOddsCell();
}

void _KaimeFlags::Clear()
{
    // Zero bytes mean false in every table; this works only while the struct holds plain flags and
    // nothing that owns memory.
    std::memset(this, 0, sizeof *this);
}

int OddsLabelRows(TOddsGrid grid)
{
    switch (grid) {
    case ogWakuren:
        return 2; // a strip, then the first four frames' captions
    case ogUmatan:
    case ogSanrenpuku:
        return 4; // numbers, names, and the two rows of the axis
    case ogSanrentan:
        return 3;
    default:
        return 1; // the column names; the first horses' captions
    }
}

std::vector<int> OddsLabelColumns(TOddsGrid grid)
{
    std::vector<int> cols;
    switch (grid) {
    case ogWakuren:
        return {0, 2, 4, 6}; // each pair's "a-b" left of its odds
    case ogUmaren:
    case ogWide:
        // Each triple: the first horse (of no width), the second, then the odds.
        for (int t = 0; t < (grid == ogUmaren ? 10 : 9); ++t)
            cols.insert(cols.end(), {3 * t, 3 * t + 1});
        return cols;
    case ogUmatan:
    case ogSanrenpuku:
    case ogSanrentan:
        return {0}; // the horses of the rows
    default:
        return cols; // a runner's row: every column is the runner's
    }
}

TPairCell UmarenPairCell(int first, int second)
{
    // First horses f and 21 - f share one triple of columns: the pairs of f end in row 18 - f, and
    // the lower block's caption follows in row 20 - f. Pair (3, 7) stands at column 6, row 4; pair
    // (12, 15) at column 24, row 14, below those of horse 9.
    if (first <= 10) return {3 * (first - 1), second - first};
    return {3 * (20 - first), second - 1};
}

TPairCell UmarenCaptionCell(int first)
{
    // The caption takes the row just above the horse's first pair: horse 12 has it in row 11 and
    // pair (12, 13) in row 12.
    if (first <= 10) return {3 * (first - 1), 0};
    return {3 * (20 - first), first - 1};
}

TPairCell WidePairCell(int first, int second)
{
    // Here f and 19 - f share a triple, so nine are enough, but the lower blocks reach row 19.
    // Pair (12, 15) stands at column 18, row 16, under the pairs of horse 7.
    if (first <= 9) return {3 * (first - 1), second - first};
    return {3 * (18 - first), second + 1};
}

TPairCell WideCaptionCell(int first)
{
    if (first <= 9) return {3 * (first - 1), 0};
    return {3 * (18 - first), first + 1};
}

// ---------------------------------------------------------------------------------------
// The race

TOddsData::TOddsData()
    : Race(std::make_unique<TRace>()), Selected(std::make_unique<_KaimeFlags>()), Hit(std::make_unique<_KaimeFlags>())
{
    // The flags are read whenever a cell is painted, so both tables start with nothing picked and
    // nothing paid.
    Selected->Clear();
    Hit->Clear();
    // An entry of 0 means no odds, and ShowAxisOdds leaves such a cell blank.
    std::memset(TrioOdds, 0, sizeof TrioOdds);
    std::memset(TrifectaOdds, 0, sizeof TrifectaOdds);
}

// Defined in this file, where the owned types are complete, because unique_ptr needs the full type
// to delete its object.
TOddsData::~TOddsData() = default;

void TOddsData::SetReadStructure(TReadStructure* rs)
{
    // The race gets the same read structure, so odds and runner records come from one store.
    FReadStructure = rs;
    Race->SetReadStructure(rs);
}

TReadStructure* TOddsData::Rs() const
{
    // Without a structure of its own the view uses the global one; the result can still be null,
    // and LoadRunners and LoadHits check for that.
    return FReadStructure ? FReadStructure : GetReadStructure();
}

std::string TOddsData::RaceDate8() const
{
    const std::string date = RaceInfo.Year + RaceInfo.Month + RaceInfo.Day;
    // An incomplete or non-numeric date becomes an empty string, which the loading methods take as
    // "no race" and return early.
    return IsDigits(date, 8) ? date : std::string();
}

bool TOddsData::IsLocal() const
{
    // Course codes above 10 count as local; a code that is no number reads as 0 and so does not.
    return StrToIntDef(Race->CourseCode, 0) > 10;
}

std::string TOddsData::FetchKey() const
{
    return Race->RaceKey();
}

bool TOddsData::OnSale(int betType) const
{
    // The types are numbered as in the GetOdds calls: 1 win, 2 place, 3 frame pair, 4 pair, 5
    // wide, 6 ordered pair, 7 trio, 8 trifecta.
    return Race->SaleFlag[betType];
}

void TOddsData::SetRace(const std::string& raRecord)
{
    // The record is kept because LoadHits cuts its key out of it again, also on later reloads.
    RaceRecord = raRecord;
    const std::string& ra = RaceRecord;
    RaceInfo = _OddsRaceInfo();
    RaceInfo.DataKubun = Field(ra, 2, 1);
    RaceInfo.Year = Field(ra, 11, 4);
    RaceInfo.Month = Field(ra, 15, 2);
    RaceInfo.Day = Field(ra, 17, 2);
    RaceInfo.CourseCode = Field(ra, 19, 2);
    // Bounded to two digits, so that it fits the byte it is stored in and the two-digit race
    // number in the store's key.
    RaceInfo.RaceNo = static_cast<std::uint8_t>(std::clamp(StrToIntDef(Field(ra, 25, 2), 0), 0, 99));
    RaceInfo.TrackCode = Field(ra, 705, 2);
    // The grids hold 18 runners: a larger count is bounded rather than written past them.
    RaceInfo.EntryCount = static_cast<std::uint8_t>(std::clamp(StrToIntDef(Field(ra, 881, 2), 0), 0, MaxN));
    RaceInfo.Distance = static_cast<std::int16_t>(StrToIntDef(Field(ra, 697, 4), 0));
    RaceInfo.RaceShortName = SjisToUtf8(TrimSjis(Field(ra, 592, 12)));

    // The race and the payouts are loaded before RefreshAll, because drawing asks the race for
    // odds and the Hit flags for the paid combinations.
    Race->LoadRace(RaceInfo.CourseCode, RaceInfo.RaceNo, RaceDate8());
    LoadHits();

    std::string course;
    CourseCodeToName(RaceInfo.CourseCode, course);
    // "1545" is shown as "15：45"; the size checks below keep a shorter or empty start time from
    // running past its end.
    const std::string start = Field(ra, 873, 4);
    FCaption = "オッズ・" + course + std::to_string(RaceInfo.RaceNo) + "R " + RaceInfo.RaceShortName + "[発走 " +
               start.substr(0, std::min<std::size_t>(2, start.size())) + "：" + (start.size() > 2 ? start.substr(2) : "") +
               "]";
    RefreshAll();
}

void TOddsData::RefreshAll()
{
    // Picks go first, so nothing old is painted as selected. The grids come next, because laying
    // them out wipes every text that the later steps fill in. The Hit flags are left alone: a
    // caller that wants new payouts loads them beforehand.
    InitKaimeList();
    InitGrids();
    LoadRunners();
    LoadUmaSign();
    ShowTanshoOdds();
    ShowFukushoOdds();
    ShowWakurenOdds();
    ShowUmarenOdds();
    ShowWideOdds();
    ShowUmatanOdds();
    LoadSanrenpukuOdds();
    LoadSanrentanOdds();
}

void TOddsData::InitKaimeList()
{
    KaimeList.clear();
    ClearAllSelections();
}

void TOddsData::ClearAllSelections()
{
    // Only the flags change; cells already painted as picked keep their colour until they are
    // drawn again.
    Selected->Clear();
}

// ---------------------------------------------------------------------------------------
// Grid set-ups

void TOddsData::InitGrids()
{
    InitTanpukuGrid();
    InitWakurenGrid();
    InitUmarenGrid();
    InitWideGrid();
    InitUmatanGrid();
    InitSanrenpukuGrid();
    InitSanrentanGrid();
}

void TOddsData::InitTanpukuGrid()
{
    TOddsSheet& s = Sheets[ogTanpuku];
    s.Reset(12, N() + 1, 24);
    // The last two columns have no width and no caption: SetRunnerRow stores the runner's KettoNum
    // and a value derived from its age there, out of sight.
    static const int widths[12] = {24, 24, 24, 132, 36, 62, 24, 44, 24, 92, 0, 0};
    static const char* const captions[10] = {"枠", "番", "印", "馬名", "性齢", "騎手", "人", "単勝", "複", "複勝"};
    for (int c = 0; c < 12; ++c)
        s.ColWidths[static_cast<std::size_t>(c)] = widths[c];
    for (int c = 0; c < 10; ++c)
        s.SetText(c, 0, captions[c]);
}

void TOddsData::InitWakurenGrid()
{
    TOddsSheet& s = Sheets[ogWakuren];
    s.Reset(8, 13, 56);
    // Even columns hold the narrow "a-b" labels, odd ones the odds and the frame captions.
    for (int c = 0; c < 8; c += 2)
        s.ColWidths[static_cast<std::size_t>(c)] = 28;
    // Every pair is labelled whatever the field: only the odds depend on the race.
    for (int a = 1; a <= 8; ++a) {
        const TWakuPlace& p = WakuPlaces[a];
        s.SetText(p.CaptionCol, p.CaptionRow, ToFullWidth(std::to_string(a)) + "枠");
        // Starts at b = a, since two horses of the same frame make a valid pair.
        for (int b = a; b <= 8; ++b)
            s.SetText(p.OddsCol - 1, b + p.RowOffset, std::to_string(a) + "-" + std::to_string(b));
    }
}

void TOddsData::InitUmarenGrid()
{
    TOddsSheet& s = Sheets[ogUmaren];
    s.Reset(30, 18, 56);
    for (int t = 0; t < 10; ++t) {
        // The first column of each triple is hidden but not unused: ClickPair reads the first
        // horse's number from it.
        s.ColWidths[static_cast<std::size_t>(3 * t)] = 0;
        s.ColWidths[static_cast<std::size_t>(3 * t + 1)] = 20;
    }
    for (int k = 1; k < N(); ++k) {
        const TPairCell caption = UmarenCaptionCell(k);
        s.SetText(caption.Col + 2, caption.Row, NumberLabel(k) + "番");
        for (int j = k + 1; j <= N(); ++j) {
            const TPairCell cell = UmarenPairCell(k, j);
            // Both numbers are stored with the cell, so a click can be turned back into a pair
            // without reversing the layout formula.
            s.SetText(cell.Col, cell.Row, std::to_string(k));
            s.SetText(cell.Col + 1, cell.Row, Fmt("%2d", j));
        }
    }
}

void TOddsData::InitWideGrid()
{
    TOddsSheet& s = Sheets[ogWide];
    s.Reset(27, 20, 90);
    for (int t = 0; t < 9; ++t) {
        s.ColWidths[static_cast<std::size_t>(3 * t)] = 0;
        s.ColWidths[static_cast<std::size_t>(3 * t + 1)] = 20;
    }
    for (int k = 1; k < N(); ++k) {
        const TPairCell caption = WideCaptionCell(k);
        s.SetText(caption.Col + 2, caption.Row, NumberLabel(k) + "番");
        for (int j = k + 1; j <= N(); ++j) {
            const TPairCell cell = WidePairCell(k, j);
            s.SetText(cell.Col, cell.Row, std::to_string(k));
            s.SetText(cell.Col + 1, cell.Row, Fmt("%2d", j));
        }
    }
}

void TOddsData::InitUmatanGrid()
{
    TOddsSheet& s = Sheets[ogUmatan];
    s.Reset(N() + 1, N() + 4, 56);
    s.ColWidths[0] = 20;
    const char* const heads[4] = {"番", "馬", "単", "総"};
    for (int r = 0; r < 4; ++r)
        s.SetText(0, r, heads[r]);
    for (int i = 1; i <= N(); ++i) {
        s.SetText(0, i + 3, NumberLabel(i));
        s.SetText(i, 0, NumberLabel(i) + "↓");
    }
    // Both axis rows start with no height; odds begin in row 4, which is why runner j stands in
    // row j + 3 throughout this grid.
    s.RowHeights[2] = s.RowHeights[3] = 0;
}

void TOddsData::InitSanrenpukuGrid()
{
    TOddsSheet& s = Sheets[ogSanrenpuku];
    s.Reset(N() + 1, N() + 4, 56);
    s.ColWidths[0] = 20;
    const char* const heads[4] = {"番", "馬", "単", "流"};
    for (int r = 0; r < 4; ++r)
        s.SetText(0, r, heads[r]);
    for (int i = 1; i <= N(); ++i) {
        s.SetText(0, i + 3, NumberLabel(i));
        s.SetText(i, 0, NumberLabel(i) + "番");
    }
    s.RowHeights[2] = s.RowHeights[3] = 0;
}

void TOddsData::InitSanrentanGrid()
{
    TOddsSheet& s = Sheets[ogSanrentan];
    s.Reset(N() + 1, N() + 3, 56);
    s.ColWidths[0] = 20;
    const char* const heads[3] = {"番", "馬", "単"};
    for (int r = 0; r < 3; ++r)
        s.SetText(0, r, heads[r]);
    for (int i = 1; i <= N(); ++i) {
        s.SetText(0, i + 2, NumberLabel(i));
        s.SetText(i, 0, "↓" + NumberLabel(i) + "番");
    }
    // This grid has one label row fewer than the other two, so runner i stands in row i + 2 and
    // not i + 3.
    s.RowHeights[2] = 0;
}

// ---------------------------------------------------------------------------------------
// Runners and marks

void TOddsData::LoadRunners()
{
    // Cleared before the first return below, so a race that cannot be read leaves no runners of
    // the previous one.
    for (std::string& r : RunnerRecord)
        r.clear();
    TReadStructure* rs = Rs();
    if (!rs || RaceDate8().empty()) return;
    if (rs->OpenSD(RaceInfo.Year) != 0) return;
    // Exceptions are caught and logged here so that CloseSD after the block is reached once the
    // file is open.
    try {
        // Date, course and two-digit race number: twelve characters, the key under which the
        // race's runners are walked.
        const std::string key = RaceDate8() + RaceInfo.CourseCode + Fmt("%.2d", RaceInfo.RaceNo);
        // The last row filled. Runners without a usable number take the row after it: numbers 1,
        // 2, 0, 0 fill rows 1, 2, 3 and 4, and a field not drawn yet is listed in the order it is
        // stored.
        int previous = 0;
        std::string se;
        WalkRaceSD(*rs, key, [&](const char*, std::int64_t row) {
            if (rs->ReadSD(row, se) != 0) return false;
            const int umaban = StrToIntDef(RecSE::Umaban.Of(se), 0);
            // Numbers past the grids count as not drawn, like 0.
            const int slot = umaban == 0 || umaban > MaxN ? previous + 1 : umaban;
            // A runner past the last slot is skipped, but the walk goes on, since a later record
            // may carry a number that fits.
            if (slot > MaxN) return true;
            previous = slot;
            SetRunnerRow(se, slot);
            // Kept even when the slot lies past N(), where SetRunnerRow has no row to fill.
            RunnerRecord[slot] = se;
            return true;
        });
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - 出走馬読込", e.what(), RaceDate8());
    }
    rs->CloseSD();
}

void TOddsData::SetRunnerRow(const std::string& record, int row)
{
    TOddsSheet& s = Sheets[ogTanpuku];
    if (row < 1 || row >= s.RowCount()) return;
    // Frame 0 means the draw is not made; the two narrow cells then read "未確" together in place of
    // frame and number.
    if (RecSE::Wakuban.Of(record) == "0") {
        s.SetText(0, row, "未");
        s.SetText(1, row, "確");
    } else {
        // Going through an integer drops the leading zero: "07" is shown as "7".
        s.SetText(0, row, std::to_string(StrToIntDef(RecSE::Wakuban.Of(record), 0)));
        s.SetText(1, row, std::to_string(StrToIntDef(RecSE::Umaban.Of(record), 0)));
    }
    s.SetText(3, row, SjisToUtf8(TrimSjis(RecSE::Bamei.Of(record))));
    std::string sexAge;
    SexAgeToText(StrToIntDef(RecSE::SexCD.Of(record), 0), StrToIntDef(RecSE::Barei.Of(record), 0), sexAge);
    s.SetText(4, row, sexAge);
    s.SetText(5, row, SjisToUtf8(TrimSjis(RecSE::KisyuRyakusyo.Of(record))));
    s.SetText(10, row, std::string(RecSE::KettoNum.Of(record)));
    s.SetText(11, row, SubtractIntText(RecSE::Barei.Of(record), Field(record, 11, 4)));
}

void TOddsData::LoadUmaSign()
{
    const std::string date = RaceDate8();
    if (date.empty()) return;
    try {
        const std::vector<std::string> marks = ReadUmaSigns(date, RaceInfo.CourseCode, RaceInfo.RaceNo, N());
        // Marks count from 0 and rows from 1. A row without a mark gets an empty text, so an old
        // mark does not stay behind.
        for (int row = 1; row <= N() && row < Sheets[ogTanpuku].RowCount(); ++row) {
            const std::size_t k = static_cast<std::size_t>(row - 1);
            Sheets[ogTanpuku].SetText(2, row, k < marks.size() ? marks[k] : std::string());
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "オッズ - 馬印の読込", e.what(), date);
    }
}

bool TOddsData::SetUmaSign(int row, const std::string& mark, std::string& error)
{
    error.clear();
    if (row < 1 || row > N() || RaceDate8().empty()) return false;
    TOddsSheet& s = Sheets[ogTanpuku];
    s.SetText(2, row, mark);
    // The save gets a slot for each of the MaxN rows, also past the field, with frame and number
    // as the sheet shows them; the mark itself goes in separately with its zero-based row.
    std::vector<TUmaSignSlot> slots;
    for (int r = 1; r <= MaxN; ++r)
        slots.push_back({s.Text(0, r), s.Text(1, r), std::string()});
    return SaveUmaSign(RaceDate8(), RaceInfo.CourseCode, RaceInfo.RaceNo, row - 1, mark, slots, N(), error);
}

std::string TOddsData::AxisItemText(int horse, bool trifecta) const
{
    const _MemberInfo& m = Race->Member[horse];
    // The names are fitted to 18 and 8 bytes so that the entries of the list line up; the
    // popularity is added only when it is known, that is, not 0.
    std::string text = ToFullWidth(std::to_string(m.FrameNo)) + "枠" + NumberLabel(horse) + "番　　　" +
                       FitSjis(m.HorseName, 18) + "　　　" + FitSjis(m.JockeyName, 8);
    if (trifecta) text += "　";
    if (m.WinPopularity != 0) text += "　" + Fmt("%2d", m.WinPopularity) + "番人気";
    return text;
}

// ---------------------------------------------------------------------------------------
// Odds

void TOddsData::ShowTanshoOdds()
{
    // A type not on sale leaves the blank cells of the grid set-up untouched.
    if (!OnSale(1)) return;
    TOddsSheet& s = Sheets[ogTanpuku];
    for (int p = 1; p <= N(); ++p) {
        double odds = 0, low = 0, high = 0;
        std::uint16_t pop = 0;
        Race->GetOdds(1, static_cast<std::uint8_t>(p), 0, 0, odds, low, high, pop);
        // Odds of 0 mean none: popularity and odds are cleared together, with their colours, so a
        // refresh removes what was shown before.
        if (odds == 0) {
            s.ClearCell(6, p);
            s.ClearCell(7, p);
            continue;
        }
        // The three most popular runners are coloured, each with its own shade; the others keep
        // the cell's colour.
        if (pop >= 1 && pop <= 3) s.SetColors(6, p, pop == 1 ? Yellow : pop == 2 ? 0x40FFFF : Lime, OddsNoColor);
        s.SetText(6, p, Fmt("%2d", pop));
        s.SetText(7, p, FormatFixed(odds, 1, 5));
        // Comes after SetText, because without a pick or payout the colour is worked out from the
        // text in the cell.
        PaintOddsCell(ogTanpuku, p, 7, Selected->Tansho[p], Hit->Tansho[p]);
    }
}

void TOddsData::ShowFukushoOdds()
{
    if (!OnSale(2)) return;
    TOddsSheet& s = Sheets[ogTanpuku];
    for (int p = 1; p <= N(); ++p) {
        double odds = 0, low = 0, high = 0;
        std::uint16_t pop = 0;
        Race->GetOdds(2, static_cast<std::uint8_t>(p), 0, 0, odds, low, high, pop);
        // Place odds are a range, so the lower bound decides whether there are any.
        if (low == 0) {
            s.ClearCell(8, p);
            s.ClearCell(9, p);
            continue;
        }
        if (pop >= 1 && pop <= 3) s.SetColors(8, p, pop == 1 ? Yellow : pop == 2 ? 0x40FFFF : Lime, OddsNoColor);
        s.SetText(8, p, Fmt("%2d", pop));
        s.SetText(9, p, FormatFixed(low, 1, 5) + "～" + FormatFixed(high, 1, 5));
        PaintOddsCell(ogTanpuku, p, 9, Selected->Fukusho[p], Hit->Fukusho[p]);
    }
}

void TOddsData::ShowWakurenOdds()
{
    if (!OnSale(3)) return;
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b) {
            double odds = 0, low = 0, high = 0;
            std::uint16_t pop = 0;
            Race->GetOdds(3, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), 0, odds, low, high, pop);
            const TWakuPlace& p = WakuPlaces[a];
            // Runs over all eight frames whatever the field; a pair without odds comes back as 0
            // and its cell is cleared.
            SetOddsCell(ogWakuren, a, p.OddsCol, b + p.RowOffset, b, odds);
        }
}

void TOddsData::ShowUmarenOdds()
{
    if (OnSale(4)) ShowPairGrid(ogUmaren, 4);
}

void TOddsData::ShowWideOdds()
{
    if (OnSale(5)) ShowPairGrid(ogWide, 5);
}

void TOddsData::ShowPairGrid(TOddsGrid grid, int betType)
{
    // Each unordered pair is visited once with the smaller number first, the form the cell
    // formulas expect. Adding 2 to the column reaches the odds in the pair's triple.
    for (int k = 1; k < N(); ++k)
        for (int j = k + 1; j <= N(); ++j) {
            double odds = 0, low = 0, high = 0;
            std::uint16_t pop = 0;
            Race->GetOdds(static_cast<std::uint8_t>(betType), static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(j),
                          0, odds, low, high, pop);
            if (grid == ogUmaren) {
                const TPairCell cell = UmarenPairCell(k, j);
                SetOddsCell(grid, k, cell.Col + 2, cell.Row, j, odds);
            } else {
                const TPairCell cell = WidePairCell(k, j);
                SetWideCell(k, cell.Col + 2, cell.Row, j, low, high);
            }
        }
}

void TOddsData::ShowUmatanOdds()
{
    if (!OnSale(6)) return;
    for (int i = 1; i <= N(); ++i) {
        Sheets[ogUmatan].SetText(i, 1, Race->Member[i].HorseName);
        for (int j = 1; j <= N(); ++j) {
            if (i == j) continue;
            double odds = 0, low = 0, high = 0;
            std::uint16_t pop = 0;
            Race->GetOdds(6, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), 0, odds, low, high, pop);
            // The first horse picks the column and the second the row below the four label rows: 5
            // then 2 stands in column 5, row 5, and the reverse 2 then 5 in column 2, row 8.
            SetOddsCell(ogUmatan, i, i, j + 3, j, odds);
        }
    }
}

void TOddsData::LoadSanrenpukuOdds()
{
    LoadAxisOdds(7);
}

void TOddsData::LoadSanrentanOdds()
{
    LoadAxisOdds(8);
}

void TOddsData::ShowSanrenpukuOdds()
{
    ShowAxisOdds(7);
}

void TOddsData::ShowSanrentanOdds()
{
    ShowAxisOdds(8);
}

void TOddsData::SetTrioIndex(int index)
{
    // An index outside the list becomes -1, no axis. The grid is redrawn from the table already
    // loaded, without asking the race again.
    TrioIndex = index >= 0 && index < static_cast<int>(TrioItems.size()) ? index : -1;
    ShowSanrenpukuOdds();
}

void TOddsData::SetTrifectaIndex(int index)
{
    TrifectaIndex = index >= 0 && index < static_cast<int>(TrifectaItems.size()) ? index : -1;
    ShowSanrentanOdds();
}

// Trio (7) and trifecta (8): the odds into the view's own table, so that another axis
// redraws from it, then the axis list and the grid.
void TOddsData::LoadAxisOdds(int betType)
{
    const bool trio = betType == 7;
    auto& table = trio ? TrioOdds : TrifectaOdds;
    std::vector<std::string>& items = trio ? TrioItems : TrifectaItems;
    int& index = trio ? TrioIndex : TrifectaIndex;
    // table is a reference to the whole array, so sizeof covers every entry; with a pointer it
    // would clear only a few bytes.
    std::memset(table, 0, sizeof table);
    if (!OnSale(betType)) {
        // Off sale, the list and the axis are emptied too, so no axis of an earlier race can be
        // picked.
        items.clear();
        index = -1;
        return;
    }
    // Every order of three numbers is asked for, so a redraw can read table[p][q][r] directly for
    // any axis, for a trio too. With 18 runners that is 5,832 look-ups.
    for (int a = 1; a <= N(); ++a)
        for (int b = 1; b <= N(); ++b)
            for (int c = 1; c <= N(); ++c) {
                double odds = 0, low = 0, high = 0;
                std::uint16_t pop = 0;
                Race->GetOdds(static_cast<std::uint8_t>(betType), static_cast<std::uint8_t>(a),
                              static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c), odds, low, high, pop);
                table[a][b][c] = odds;
            }
    // The chosen axis is carried over from the previous load. Index 15 becomes 0 when the new race
    // has 12 runners, and index 3 stays.
    const int remembered = index >= 0 ? index : 0;
    items.clear();
    for (int i = 1; i <= N(); ++i) {
        items.push_back(AxisItemText(i, !trio));
        // The names in row 1 are written only here, not in the grid set-up, so after a set-up this
        // load has to run, not just the redraw.
        Sheets[trio ? ogSanrenpuku : ogSanrentan].SetText(i, 1, Race->Member[i].HorseName);
    }
    // An axis past the new race's runners falls back to the first runner.
    index = N() == 0 ? -1 : remembered < N() ? remembered : 0;
    ShowAxisOdds(betType);
}

// The grid of the axis p: column p and its row hidden, cell (q, r + offset) holding the
// odds of p, q, r; a trio shows each combination twice, mirrored, with the same colours.
void TOddsData::ShowAxisOdds(int betType)
{
    const bool trio = betType == 7;
    const TOddsGrid grid = trio ? ogSanrenpuku : ogSanrentan;
    TOddsSheet& s = Sheets[grid];
    const auto& table = trio ? TrioOdds : TrifectaOdds;
    const int p = trio ? TrioAxis() : TrifectaAxis();
    // Number of label rows less one: runner r stands in row r + 3 of the trio grid and r + 2 of
    // the trifecta grid.
    const int offset = trio ? 3 : 2;
    // Brings back the column and row that an earlier axis had hidden, before the new one hides its
    // own.
    for (int i = 1; i <= N(); ++i) {
        s.ColWidths[static_cast<std::size_t>(i)] = 56;
        s.RowHeights[static_cast<std::size_t>(i + offset)] = 21;
    }
    if (!InRange(p, N())) return;
    s.ColWidths[static_cast<std::size_t>(p)] = 0;
    s.RowHeights[static_cast<std::size_t>(p + offset)] = 0;
    for (int i = 1; i <= N(); ++i) {
        // The axis's own column and row show nothing of an earlier axis.
        s.ClearCell(p, i + offset);
        s.ClearCell(i, p + offset);
    }
    for (int q = 1; q <= N(); ++q)
        for (int r = 1; r <= N(); ++r) {
            if (q == p || r == p || r == q) continue;
            const double v = table[p][q][r];
            // Clearing matters on a change of axis: the cell may still show the odds and colour of
            // the previous one.
            if (v == 0) {
                s.ClearCell(q, r + offset);
                continue;
            }
            s.SetText(q, r + offset, FormatFixed(v, 1, 6));
            if (trio) {
                unsigned char a, b, c;
                // Trio flags are stored only under ascending numbers, so both mirrored cells find
                // the same flag: axis 5 with 9 and 2 reads [2][5][9] either way.
                SortTriple(static_cast<unsigned char>(p), static_cast<unsigned char>(q), static_cast<unsigned char>(r),
                           a, b, c);
                PaintOddsCell(grid, r + offset, q, Selected->Sanrenpuku[a][b][c], Hit->Sanrenpuku[a][b][c]);
            } else {
                // For a trifecta the order counts, so the flags are read as axis, column, row
                // without sorting.
                PaintOddsCell(grid, r + offset, q, Selected->Sanrentan[p][q][r], Hit->Sanrentan[p][q][r]);
            }
        }
}

void TOddsData::SetOddsCell(TOddsGrid grid, int first, int col, int row, int second, double odds)
{
    TOddsSheet& s = Sheets[grid];
    if (odds == 0) {
        s.ClearCell(col, row);
        return;
    }
    s.SetText(col, row, FormatFixed(odds, 1, 6));
    // Unordered pairs keep their flags under the smaller number first; the ordered pair grid below
    // uses first and second as they come. The range checks keep the indices inside the flag
    // tables.
    const int lo = std::min(first, second), hi = std::max(first, second);
    bool selected = false, hit = false;
    if (grid == ogWakuren && InRange(lo, 8) && InRange(hi, 8)) {
        selected = Selected->Wakuren[lo][hi];
        hit = Hit->Wakuren[lo][hi];
    } else if (grid == ogUmaren && InRange(lo, MaxN) && InRange(hi, MaxN)) {
        selected = Selected->Umaren[lo][hi];
        hit = Hit->Umaren[lo][hi];
    } else if (grid == ogUmatan && InRange(first, MaxN) && InRange(second, MaxN)) {
        selected = Selected->Umatan[first][second];
        hit = Hit->Umatan[first][second];
    }
    PaintOddsCell(grid, row, col, selected, hit);
}

void TOddsData::SetWideCell(int first, int col, int row, int second, double oddsLow, double oddsHigh)
{
    TOddsSheet& s = Sheets[ogWide];
    if (oddsLow == 0) {
        s.ClearCell(col, row);
        return;
    }
    s.SetText(col, row, FormatFixed(oddsLow, 1, 5) + "～" + FormatFixed(oddsHigh, 1, 5));
    const int lo = std::min(first, second), hi = std::max(first, second);
    // The text is already set here; only the colouring is skipped when a number has no place in
    // the flag tables.
    if (!InRange(lo, MaxN) || !InRange(hi, MaxN)) return;
    PaintOddsCell(ogWide, row, col, Selected->Wide[lo][hi], Hit->Wide[lo][hi]);
}

void TOddsData::PaintOddsCell(TOddsGrid grid, int row, int col, bool selected, bool hit)
{
    TOddsSheet& s = Sheets[grid];
    if (hit) {
        // In the single, ordered pair and three-horse grids a payout wins over a pick: the cell
        // gets the hit colour and the selection is not shown.
        if (grid != ogWakuren && grid != ogUmaren && grid != ogWide) {
            s.SetColors(col, row, OddsHitColor, OddsWindowText);
            return;
        }
        // These grids mark a paid pair on its label and keep the odds cell for the pick.
        s.SetColors(col - 1, row, OddsHitColor, OddsWindowText);
    }
    // Reached for paid pairs too, so the label can show the payout while the odds cell shows the
    // pick.
    if (selected) {
        s.SetColors(col, row, OddsSelectedColor, OddsWindow);
        return;
    }
    std::int32_t color, fontColor;
    // Neither picked nor paid: the colour follows from the odds as displayed, so unpicking a cell
    // restores its former look.
    ColorByOdds(s.Text(col, row), color, fontColor);
    s.SetColors(col, row, color, fontColor);
}

void TOddsData::ColorByOdds(const std::string& text, std::int32_t& color, std::int32_t& fontColor)
{
    // A range is judged by its lower bound: "9.8～12.3" counts as 9.8. Text that is no number
    // becomes 0 and gets the plain colours.
    const std::size_t tilde = text.find("～");
    double v = 0;
    if (!ParseDecimal(tilde == std::string::npos ? text : text.substr(0, tilde), v)) v = 0;
    color = OddsWindow;
    fontColor = OddsWindowText;
    // Below 10 and below 20 the background changes, from 20 to below 50 and from 100 to below 1000
    // the font. Odds from 50 to below 100 and from 1000 up stay plain: 55.0 looks like an empty
    // cell, 120.0 gets a blue font.
    if (v > 0 && v < 10) {
        color = 0xFFFF80;
    } else if (v >= 10 && v < 20) {
        color = 0x40FFFF;
    } else if (v >= 20 && v < 50) {
        fontColor = 0xFF4000;
    } else if (v >= 100 && v < 1000) {
        fontColor = 0x0000FF;
    }
}

// ---------------------------------------------------------------------------------------
// Painting events

TOddsPaint TOddsData::PaintEvent(TOddsGrid grid, int col, int row) const
{
    const TOddsSheet& s = Sheets[grid];
    const TOddsCell& cell = s.Cell(col, row);
    TOddsPaint p;
    // Starts from the stored colours and overrides some for display only; the sheet is not
    // changed, so PaintOddsCell's marks survive.
    p.Color = cell.Color;
    p.FontColor = cell.FontColor;
    switch (grid) {
    case ogTanpuku:
        if (row == 0) {
            p.Color = Silver;
            p.Align = TOddsAlign::Center;
            break;
        }
        if (col == 0) {
            static const std::int32_t frames[9][2] = {{0xFFFFFF, 0x000000}, {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF},
                                                      {0xFF0000, 0xFFFFFF}, {0x0000FF, 0xFFFFFF}, {0xFFFF00, 0x000000},
                                                      {0x009900, 0xFFFFFF}, {0xFF9900, 0xFFFFFF}, {0xFF00FF, 0xFFFFFF}};
            // Only a one-byte text can be a frame number. The sign for a draw not made is longer
            // in UTF-8 and falls to entry 0, black on white.
            const int frame = cell.Text.size() == 1 ? StrToIntDef(cell.Text, 0) : 0;
            const int f = frame >= 1 && frame <= 8 ? frame : 0;
            p.Color = frames[f][0];
            p.FontColor = frames[f][1];
        } else if (col == 3) {
            // Scratch flags 1 to 3 grey out the horse's name; the bound keeps the row inside the
            // member table.
            const int flag = row <= MaxN ? Race->Member[row].ScratchFlag : 0;
            p.FontColor = flag >= 1 && flag <= 3 ? Silver : OddsWindowText;
        }
        if (col <= 2 || col == 4)
            p.Align = TOddsAlign::Center;
        else if (col >= 6 && col <= 9)
            p.Align = TOddsAlign::Right;
        break;
    case ogWakuren:
        p.Align = TOddsAlign::Center;
        if (row == 0) {
            p.Color = Silver;
        } else if (cell.Color != OddsHitColor && !cell.Text.empty()) {
            // A paid pair's label is left out by the test above, since the silver would cover its
            // hit colour.
            if (col % 2 == 0)
                p.Color = Silver;
            else if (cell.Text.find("枠") != std::string::npos)
                p.Color = Lime;
        }
        break;
    case ogUmaren:
    case ogWide:
        p.Align = TOddsAlign::Center;
        // As in the frame grid, the hit colour on a label must not be painted over with silver.
        if (!cell.Text.empty() && cell.Color != OddsHitColor) {
            if (col % 3 == 1)
                p.Color = Silver;
            else if (col % 3 == 2 && cell.Text.find("番") != std::string::npos)
                p.Color = Lime;
        }
        break;
    case ogUmatan:
    case ogSanrenpuku:
    case ogSanrentan:
        // Later tests override earlier ones, so the first cell of rows 2 and 3 takes its row's
        // colour and not the column's.
        if (row == 0 || col == 0) p.Color = Aqua;
        if (row == 1 && col != 0) p.SmallFont = true;
        if (row == 2) p.Color = Lime;
        if (row == 3 && grid != ogSanrentan) p.Color = Yellow;
        p.Align = row == 0 || col == 0 ? TOddsAlign::Center : row == 1 ? TOddsAlign::Left : TOddsAlign::Right;
        break;
    default:
        break;
    }
    return p;
}

TOddsAlign TOddsData::KaimeListAlign(int col, int row)
{
    if (col == 0) return TOddsAlign::Right;
    if (col == 2) return row == 0 ? TOddsAlign::Center : TOddsAlign::Right;
    return TOddsAlign::Left;
}

// ---------------------------------------------------------------------------------------
// Picks

void TOddsData::PaintPick(TOddsGrid grid, int col, int row, bool selected, bool hit)
{
    // The two methods take column and row in opposite order, so the arguments are swapped here on
    // purpose.
    PaintOddsCell(grid, row, col, selected, hit);
    RefreshKaimeList();
}

bool TOddsData::ClickCell(TOddsGrid grid, int col, int row)
{
    switch (grid) {
    case ogTanpuku:
        return ClickTanpuku(col, row);
    case ogWakuren:
        return ClickWakuren(col, row);
    case ogUmaren:
    case ogWide:
        return ClickPair(grid, col, row);
    case ogUmatan:
        return ClickUmatan(col, row);
    case ogSanrenpuku:
        return ClickSanrenpuku(col, row);
    case ogSanrentan:
        return ClickSanrentan(col, row);
    default:
        return false;
    }
}

bool TOddsData::ClickTanpuku(int col, int row)
{
    const TOddsSheet& s = Sheets[ogTanpuku];
    // An empty cell has no odds and cannot be picked.
    if (!InRange(row, N()) || s.Text(col, row).empty()) return false;
    bool changed = false;
    if (col == 7) {
        bool& f = Selected->Tansho[row];
        f = !f;
        PaintOddsCell(ogTanpuku, row, 7, f, Hit->Tansho[row]);
        changed = true;
    } else if (col == 9) {
        bool& f = Selected->Fukusho[row];
        f = !f;
        PaintOddsCell(ogTanpuku, row, 9, f, Hit->Fukusho[row]);
        changed = true;
    }
    // The list is rebuilt for other columns of a filled row too; the return value says whether a
    // pick changed.
    RefreshKaimeList();
    return changed;
}

bool TOddsData::ClickWakuren(int col, int row)
{
    const TOddsSheet& s = Sheets[ogWakuren];
    if (row < 2 || (col != 1 && col != 3 && col != 5 && col != 7) || s.Text(col, row).empty()) return false;
    const std::string& label = s.Text(col - 1, row);
    // Frame captions further down stand in an odds column, but the cell to their left is empty, so
    // this test turns them away.
    if (label.size() < 3) return false;
    // The label has the form "3-5": one digit at each end, since frames stop at 8.
    const int a = label[0] - '0', b = label[2] - '0';
    if (!InRange(a, 8) || !InRange(b, 8)) return false;
    bool& f = Selected->Wakuren[std::min(a, b)][std::max(a, b)];
    f = !f;
    PaintPick(ogWakuren, col, row, f, Hit->Wakuren[std::min(a, b)][std::max(a, b)]);
    return true;
}

bool TOddsData::ClickPair(TOddsGrid grid, int col, int row)
{
    const TOddsSheet& s = Sheets[grid];
    // The odds are the third column of each triple. A caption stands there too, but with no number
    // beside it, and is refused.
    if (row < 1 || col % 3 != 2 || s.Text(col, row).empty() || s.Text(col - 1, row).empty()) return false;
    const int first = StrToIntDef(s.Text(col - 2, row), 0);
    // The second number was written with a leading blank below 10, which has to be trimmed before
    // it is read.
    const int second = StrToIntDef(TrimSjis(s.Text(col - 1, row)), 0);
    const int lo = std::min(first, second), hi = std::max(first, second);
    if (!InRange(lo, N()) || !InRange(hi, N()) || lo == hi) return false;
    bool& f = grid == ogUmaren ? Selected->Umaren[lo][hi] : Selected->Wide[lo][hi];
    f = !f;
    PaintPick(grid, col, row, f, grid == ogUmaren ? Hit->Umaren[lo][hi] : Hit->Wide[lo][hi]);
    return true;
}

bool TOddsData::ClickUmatan(int col, int row)
{
    // Undoes the three-row shift used in drawing, so clicks on the label rows give 0 or less and
    // are refused.
    const int second = row - 3;
    if (!InRange(col, N()) || !InRange(second, N()) || Sheets[ogUmatan].Text(col, row).empty()) return false;
    bool& f = Selected->Umatan[col][second];
    f = !f;
    PaintPick(ogUmatan, col, row, f, Hit->Umatan[col][second]);
    return true;
}

bool TOddsData::ClickSanrenpuku(int col, int row)
{
    TOddsSheet& s = Sheets[ogSanrenpuku];
    const int p = TrioAxis(), r = row - 3;
    if (!InRange(p, N()) || !InRange(col, N()) || !InRange(r, N()) || s.Text(col, row).empty()) return false;
    unsigned char a, b, c;
    // Sorted, because both cells of a combination must flip the one flag stored under ascending
    // numbers.
    SortTriple(static_cast<unsigned char>(p), static_cast<unsigned char>(col), static_cast<unsigned char>(r), a, b, c);
    bool& f = Selected->Sanrenpuku[a][b][c];
    f = !f;
    PaintOddsCell(ogSanrenpuku, row, col, f, Hit->Sanrenpuku[a][b][c]);
    // The same combination stands a second time, mirrored.
    const TOddsCell& painted = s.Cell(col, row);
    // Column and runner change places: with axis 1, a click at column 4, row 9 means runner 6, and
    // its twin is column 6, row 7. Copying the colours keeps both alike without flipping the flag
    // twice.
    s.SetColors(r, col + 3, painted.Color, painted.FontColor);
    RefreshKaimeList();
    return true;
}

bool TOddsData::ClickSanrentan(int col, int row)
{
    // The offset is 2 here. The flag is the exact order of axis, column and row, so there is no
    // mirrored cell to repaint.
    const int p = TrifectaAxis(), third = row - 2;
    if (!InRange(p, N()) || !InRange(col, N()) || !InRange(third, N()) || Sheets[ogSanrentan].Text(col, row).empty())
        return false;
    bool& f = Selected->Sanrentan[p][col][third];
    f = !f;
    PaintPick(ogSanrentan, col, row, f, Hit->Sanrentan[p][col][third]);
    return true;
}

void TOddsData::RefreshKaimeList()
{
    // The list is rebuilt from the flags each time, not edited, so it cannot drift from the cells;
    // its order is by bet type and then by numbers, not by clicks.
    KaimeList.clear();
    const int n = N();
    auto add = [&](int betType, int a, int b, int c) {
        TKaimeListRow row;
        row.BetType = betType;
        row.First = a;
        row.Second = b;
        row.Third = c;
        std::string name;
        BetTypeToText(betType, name);
        double odds = 0, low = 0, high = 0;
        std::uint16_t pop = 0;
        // Odds are asked for again on each rebuild, so the list shows what the race holds now.
        Race->GetOdds(static_cast<std::uint8_t>(betType), static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                      static_cast<std::uint8_t>(c), odds, low, high, pop);
        switch (betType) {
        case 1:
        case 2:
            row.Kaime = name + "  " + std::to_string(a);
            // Place bets, and wide bets below, are listed with the lower end of their range.
            row.Odds = FormatFixed(betType == 1 ? odds : low, 1, 5);
            break;
        case 3:
            row.Kaime = name + "  " + std::to_string(a) + "-" + std::to_string(b);
            row.Odds = FormatFixed(odds, 1, 6);
            break;
        case 4:
        case 5:
        case 6:
            row.Kaime = name + "  " + Pair2(a, b);
            row.Odds = FormatFixed(betType == 5 ? low : odds, 1, betType == 5 ? 5 : 6);
            break;
        default:
            row.Kaime = name + " " + Pair2(a, b) + "-" + Fmt("%.2d", c);
            row.Odds = FormatFixed(odds, 1, 6);
            break;
        }
        KaimeList.push_back(std::move(row));
    };
    // A type not on sale is left out of the list, though its flags stay set.
    const _KaimeFlags& f = *Selected;
    if (OnSale(1))
        for (int p = 1; p <= n; ++p)
            if (f.Tansho[p]) add(1, p, 0, 0);
    if (OnSale(2))
        for (int p = 1; p <= n; ++p)
            if (f.Fukusho[p]) add(2, p, 0, 0);
    if (OnSale(3))
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b)
                if (f.Wakuren[a][b]) add(3, a, b, 0);
    // Only a < b is searched, because the click methods store these pairs with the smaller number
    // first.
    for (int betType : {4, 5})
        if (OnSale(betType))
            for (int a = 1; a < n; ++a)
                for (int b = a + 1; b <= n; ++b)
                    if (betType == 4 ? f.Umaren[a][b] : f.Wide[a][b]) add(betType, a, b, 0);
    if (OnSale(6))
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                if (f.Umatan[a][b]) add(6, a, b, 0);
    // Walking ascending triples matches how the trio flags are stored, so each combination is
    // listed once.
    if (OnSale(7))
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                for (int c = b + 1; c <= n; ++c)
                    if (f.Sanrenpuku[a][b][c]) add(7, a, b, c);
    if (OnSale(8))
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    if (f.Sanrentan[a][b][c]) add(8, a, b, c);
}

// ---------------------------------------------------------------------------------------
// Clearing

void TOddsData::ClearInDisplay(int tab)
{
    switch (tab) {
    case 1:
        // The flags go before the redraw, otherwise ShowUmarenOdds would paint the picks again.
        std::memset(Selected->Umaren, 0, sizeof Selected->Umaren);
        InitUmarenGrid();
        ShowUmarenOdds();
        break;
    case 2:
        std::memset(Selected->Wide, 0, sizeof Selected->Wide);
        InitWideGrid();
        ShowWideOdds();
        break;
    case 3:
        std::memset(Selected->Umatan, 0, sizeof Selected->Umatan);
        InitUmatanGrid();
        ShowUmatanOdds();
        break;
    case 4: {
        const int p = TrioAxis();
        // Only combinations that contain the current axis are cleared; trio picks made under other
        // axes stay. The loops also pass triples with a repeated number, which clears entries that
        // no click can set.
        if (InRange(p, MaxN))
            for (int i = 1; i <= MaxN; ++i)
                for (int j = 1; j <= MaxN; ++j) {
                    unsigned char a, b, c;
                    SortTriple(static_cast<unsigned char>(p), static_cast<unsigned char>(i),
                               static_cast<unsigned char>(j), a, b, c);
                    Selected->Sanrenpuku[a][b][c] = false;
                }
        InitSanrenpukuGrid();
        // The odds are loaded and not just redrawn, because the set-up above wiped the horse names
        // that the load writes.
        LoadSanrenpukuOdds();
        break;
    }
    case 5: {
        const int p = TrifectaAxis();
        // One plane of the table holds every trifecta with this horse first, so picks with another
        // horse first are kept.
        if (InRange(p, MaxN)) std::memset(Selected->Sanrentan[p], 0, sizeof Selected->Sanrentan[p]);
        InitSanrentanGrid();
        LoadSanrentanOdds();
        break;
    }
    default:
        // Another tab clears nothing, so the list needs no rebuild either.
        return;
    }
    RefreshKaimeList();
}

void TOddsData::ClearTansho()
{
    std::memset(Selected->Tansho, 0, sizeof Selected->Tansho);
    // Only the two win columns are cleared: this sheet also holds the runners, the marks and the
    // place odds, which a new set-up would wipe.
    for (int r = 1; r < Sheets[ogTanpuku].RowCount(); ++r) {
        Sheets[ogTanpuku].ClearCell(6, r);
        Sheets[ogTanpuku].ClearCell(7, r);
    }
    ShowTanshoOdds();
    RefreshKaimeList();
}

void TOddsData::ClearFukusho()
{
    std::memset(Selected->Fukusho, 0, sizeof Selected->Fukusho);
    // The same for the place columns; the win odds beside them keep their picks.
    for (int r = 1; r < Sheets[ogTanpuku].RowCount(); ++r) {
        Sheets[ogTanpuku].ClearCell(8, r);
        Sheets[ogTanpuku].ClearCell(9, r);
    }
    ShowFukushoOdds();
    RefreshKaimeList();
}

void TOddsData::ClearWakuren()
{
    std::memset(Selected->Wakuren, 0, sizeof Selected->Wakuren);
    // This grid has a sheet of its own and fixed labels, so it can simply be laid out again.
    InitWakurenGrid();
    ShowWakurenOdds();
    RefreshKaimeList();
}

void TOddsData::ClearO1All()
{
    ClearTansho();
    ClearFukusho();
    ClearWakuren();
}

// ---------------------------------------------------------------------------------------
// Payouts and reloads

int TOddsData::LoadHits()
{
    // Cleared before anything can fail, so with any return code the flags never show the payouts
    // of an earlier race.
    Hit->Clear();
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    int r = rs->OpenHR();
    // A code from the store is passed on as it is; -900 stands for no read structure and -902 for
    // no usable key or no payout record.
    if (r != 0) return r;
    // The destructor closes the payout file on every way out from here on, including the early
    // returns.
    struct TCloseHR
    {
        TReadStructure* Rs;
        ~TCloseHR() { Rs->CloseHR(); }
    } close{rs};
    // Date, course and race number; the four characters between course and race are skipped. Any
    // missing part makes the key shorter than 12, and the search is not tried.
    const std::string key = Field(RaceRecord, 11, 8) + Field(RaceRecord, 19, 2) + Field(RaceRecord, 25, 2);
    if (key.size() != 12) return -902;
    const std::int64_t row = rs->FindHR(key);
    if (row < 0) return -902;
    std::string hr;
    r = rs->ReadHR(row, hr);
    if (r != 0) return r;
    // Splits one payout entry into its horse or frame numbers. With three numbers of width 2,
    // "030712" becomes 3, 7 and 12; frames have width 1, so "36" becomes 3 and 6 and each is held
    // to 8.
    auto numbers = [&](const THRPayKind& kind, int i, int count, int width, int* out) {
        const std::string_view kumi = kind.Kumi(i).Of(hr);
        if (kumi.size() < static_cast<std::size_t>(count * width)) return false;
        for (int k = 0; k < count; ++k) {
            out[k] = StrToIntDef(kumi.substr(static_cast<std::size_t>(k * width), static_cast<std::size_t>(width)), 0);
            // A blank or 0 entry is no payout; numbers past the tables are none either.
            if (!InRange(out[k], width == 1 ? 8 : MaxN)) return false;
        }
        return true;
    };
    _KaimeFlags& h = *Hit;
    int n[3];
    // Each kind has several entries because more than one combination can pay; the unused ones are
    // refused by the helper and leave no flag.
    for (int i = 0; i < RecHR::Tansyo.Count; ++i)
        if (numbers(RecHR::Tansyo, i, 1, 2, n)) h.Tansho[n[0]] = true;
    for (int i = 0; i < RecHR::Fukusyo.Count; ++i)
        if (numbers(RecHR::Fukusyo, i, 1, 2, n)) h.Fukusho[n[0]] = true;
    for (int i = 0; i < RecHR::Wakuren.Count; ++i)
        if (numbers(RecHR::Wakuren, i, 2, 1, n)) h.Wakuren[std::min(n[0], n[1])][std::max(n[0], n[1])] = true;
    for (int i = 0; i < RecHR::Umaren.Count; ++i)
        if (numbers(RecHR::Umaren, i, 2, 2, n)) h.Umaren[std::min(n[0], n[1])][std::max(n[0], n[1])] = true;
    for (int i = 0; i < RecHR::Wide.Count; ++i)
        if (numbers(RecHR::Wide, i, 2, 2, n)) h.Wide[std::min(n[0], n[1])][std::max(n[0], n[1])] = true;
    // The order of the numbers is the result here, so they are not sorted as in the pair kinds
    // above.
    for (int i = 0; i < RecHR::Umatan.Count; ++i)
        if (numbers(RecHR::Umatan, i, 2, 2, n)) h.Umatan[n[0]][n[1]] = true;
    for (int i = 0; i < RecHR::Sanrenpuku.Count; ++i)
        if (numbers(RecHR::Sanrenpuku, i, 3, 2, n)) {
            unsigned char a, b, c;
            // Sorted the way the clicks and the drawing look the flag up.
            SortTriple(static_cast<unsigned char>(n[0]), static_cast<unsigned char>(n[1]),
                       static_cast<unsigned char>(n[2]), a, b, c);
            h.Sanrenpuku[a][b][c] = true;
        }
    for (int i = 0; i < RecHR::Sanrentan.Count; ++i)
        if (numbers(RecHR::Sanrentan, i, 3, 2, n)) h.Sanrentan[n[0]][n[1]][n[2]] = true;
    return 0;
}

void TOddsData::ReloadHitsIfUnsettled()
{
    const bool local = StrToIntDef(RaceInfo.CourseCode, 0) > 10;
    // The codes are compared as text, and the limit depends on the service: "3" for central races,
    // "7" for local ones. From the limit on, the payouts already loaded are kept; an empty code
    // sorts below both, so it reloads.
    if (RaceInfo.DataKubun < (local ? "7" : "3")) LoadHits();
}

void TOddsData::ReloadRace()
{
    Race->RefreshRace();
    // Payouts come before RefreshAll, which paints from the Hit flags. The refresh also drops the
    // user's picks.
    ReloadHitsIfUnsettled();
    RefreshAll();
}

bool TOddsData::SeisekiEnabled() const
{
    // Text comparison: "3" to "8" enable it, while "9", "0" to "2" and an empty code do not.
    return Race->DataKubun != "9" && Race->DataKubun > "2";
}
