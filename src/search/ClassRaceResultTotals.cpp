/*
 * Groups the runners of a race result by one or more detail columns, counts places, prizes and
 * odds for each group, and turns the counts into rates and display texts. A tab number gives the
 * key and caption columns through TabKeyColInfo; MakeTotals or MakeTotalsRank then has CountRows
 * walk the rows, TGrouper pick the group and CountTotal add the row to it. Rates are worked out
 * after the whole walk, and the caption sort comes last. The numbers read from the cells are kept
 * on the rows object, so another tab over the same rows skips the parsing. The Format functions
 * turn a finished total into 16 texts whose order matches kTotalTitles.
 */
#include "search/ClassRaceResultTotals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRowMaker.h"
#include "search/ClassRaceResultRows.h"

namespace RaceResult {

namespace {

using C = std::array<int, 3>;

// clang-format off
const TRaceResultTab kTabs[RaceResultTabCount] = {
    {"レース結果", "grdRaceResultData", "", {}, 0, {}, 0, false},
    {"年別", "grdYear", "年", C{0}, 1, C{0}, 1, true},
    {"月別", "grdMonth", "月", C{1}, 1, C{1}, 1, true},
    {"競馬場別", "grdKeibajo", "競馬場", C{3}, 1, C{3}, 1, false},
    {"競走名別", "grdRaceName", "競走名", C{5}, 1, C{5}, 1, false},
    {"トラック別", "grdTrack", "トラック", C{6}, 1, C{6}, 1, false},
    {"競走種別別", "grdRaceClass", "競走種別", C{9}, 1, C{9}, 1, false},
    {"競走条件別", "grdRaceJoken", "競走条件", C{10}, 1, C{10}, 1, false},
    {"距離別", "grdDistance", "距離", C{12}, 1, C{12}, 1, false},
    {"コース別", "grdCourse", "競馬場+トラック+距離", C{3, 6, 12}, 3, C{3, 6, 12}, 3, false},
    {"馬場状態別", "grdBaba", "馬場状態", C{13}, 1, C{13}, 1, false},
    {"馬場水分別", "grdSuibun", "馬場水分", C{14}, 1, C{14}, 1, false},
    {"天候別", "grdWeather", "天候", C{15}, 1, C{15}, 1, true},
    {"出走頭数別", "grdHorceNum", "出走頭数", C{16}, 1, C{16}, 1, false},
    {"所属別", "grdTozai", "所属", C{20}, 1, C{20}, 1, true},
    {"騎手別", "grdKisyu", "騎手", C{53}, 1, C{21}, 1, false},
    {"調教師別", "grdChoKyosi", "調教師", C{54}, 1, C{22}, 1, false},
    {"馬主別", "grdBanusi", "馬主", C{23}, 1, C{23}, 1, true},
    {"生産者別", "grdSeisansya", "生産者", C{24}, 1, C{24}, 1, true},
    {"騎手+調教師別", "grdKisyuChokyosi", "騎手+調教師", C{53, 54}, 2, C{21, 22}, 2, false},
    {"馬主+調教師別", "grdBanusiChokyosi", "馬主+調教師", C{23, 54}, 2, C{23, 22}, 2, false},
    {"生年別", "grdBirthYear", "生年", C{25}, 1, C{25}, 1, true},
    {"誕生月別", "grdBirthMonth", "誕生月", C{26}, 1, C{26}, 1, true},
    {"馬齢別", "grdAge", "馬齢", C{27}, 1, C{27}, 1, true},
    {"性別別", "grdSex", "性別", C{28}, 1, C{28}, 1, true},
    {"毛色別", "grdKeiro", "毛色", C{29}, 1, C{29}, 1, true},
    {"父別", "grdFatherName", "父", C{30}, 1, C{30}, 1, true},
    {"父父別", "grdFFatherName", "父父", C{32}, 1, C{32}, 1, true},
    {"母父別", "grdMFatherName", "母父", C{33}, 1, C{33}, 1, true},
    {"父+母父別", "grdFMF", "父+母父", C{30, 33}, 2, C{30, 33}, 2, false},
    {"単勝オッズ別", "grdOdds", "単勝オッズ", C{34}, 1, C{34}, 1, true},
    {"人気別", "grdPopular", "人気", C{35}, 1, C{35}, 1, false},
    {"着順別", "grdRank", "着順", C{37}, 1, C{37}, 1, false},
    {"枠番別", "grdWakuban", "枠番", C{17}, 1, C{17}, 1, false},
    {"馬番別", "grdUmaban", "馬番", C{18}, 1, C{18}, 1, false},
    {"斤量別", "grdKinryo", "斤量", C{40}, 1, C{40}, 1, false},
    {"馬体重別", "grdHorseWeight", "馬体重", C{41}, 1, C{41}, 1, false},
    {"脚質別", "grdKyakusitu", "脚質", C{42}, 1, C{42}, 1, false},
    {"タイム別", "grdTime", "タイム", C{44}, 1, C{44}, 1, false},
    {"３ハロン別", "grd3F", "３ハロン", C{45}, 1, C{45}, 1, false},
    {"１コーナー別", "grd1Corner", "１コーナー", C{46}, 1, C{46}, 1, false},
    {"２コーナー別", "grd2Corner", "２コーナー", C{47}, 1, C{47}, 1, false},
    {"３コーナー別", "grd3Corner", "３コーナー", C{48}, 1, C{48}, 1, false},
    {"４コーナー別", "grd4Corner", "４コーナー", C{49}, 1, C{49}, 1, false},
};

// Indexed by the same column numbers that FormatTotalRow fills, so a change of order has to be
// made in both. The first and last stay empty: column 0 takes its title from the tab, and column
// 15 carries the hidden key.
const char* const kTotalTitles[TotalColCount] = {
    "", "データ件数", "1着", "2着", "3着", "4着", "5着", "着外",
    "勝率", "連対率", "複勝率", "総賞金", "総賞金平均", "単勝回収率", "複勝回収率", ""};
// clang-format on

constexpr std::string_view kFullSpace = "\xE3\x80\x80";

// Strips half-width and full-width spaces from the front until something else shows up. An empty
// text counts as blank.
bool IsBlankText(std::string_view s)
{
    while (!s.empty()) {
        if (s.front() == ' ')
            s.remove_prefix(1);
        else if (s.starts_with(kFullSpace))
            s.remove_prefix(kFullSpace.size());
        else
            return false;
    }
    return true;
}

// A value per distinct text of a column, read once: a column gives each row the id of
// its text, so the values sit in a table indexed by id.
template <class T> class TIdValues
{
public:
    template <class F> T Get(const TRaceResultRows& rows, int row, int col, F read)
    {
        // The column is bound on the first call and col is ignored afterwards, so one object can
        // serve one column only.
        if (!FColumn) FColumn = &rows.Column(col);
        const uint32_t id = FColumn->Ids[rows.Physical(row)];
        // Both vectors take the size of the text table, so ids met later normally need no further
        // growth. New entries start as not yet read.
        if (id >= FKnown.size()) {
            FKnown.resize(FColumn->Texts.size(), 0);
            FValues.resize(FColumn->Texts.size());
        }
        if (!FKnown[id]) {
            FValues[id] = read(FColumn->Texts[id]);
            FKnown[id] = 1;
        }
        return FValues[id];
    }

private:
    const TRaceResultColumn* FColumn = nullptr;
    std::vector<char> FKnown;
    std::vector<T> FValues;
};

// A value per distinct cell of a number column, read from its text once: rows made
// from records go by the bytes the cell is made from, others by their text.
template <class T> class TCellValues
{
public:
    // Looks the cell up in an open-addressing hash table and calls read only on a miss. A cell
    // without a fast key is read from its text each time and leaves the table alone.
    template <class F> T Get(const TRaceResultRows& rows, int row, int col, F read)
    {
        TRaceResultRows::TCellKey key;
        if (!rows.FastKey(rows.Physical(row), col, key)) return read(rows.Cell(row, col));
        // Keeps the table at most half full, counting the entry about to be added. The probe loop
        // below relies on this: it ends only at a match or a free slot. The first call finds no
        // slots at all and gets 256.
        if ((FCount + 1) * 2 > FSlots.size()) Grow();
        // Works as a modulo because the size is a power of two: 256, then doubled.
        const size_t mask = FSlots.size() - 1;
        size_t i = Spread(key) & mask;
        for (; FSlots[i].Used; i = (i + 1) & mask)
            if (FSlots[i].Key == key) return FSlots[i].Value;
        // The probe stopped at the free slot i, so the new entry goes exactly where a later search
        // for the same key will pass.
        FSlots[i] = {key, read(rows.Cell(row, col)), true};
        ++FCount;
        return FSlots[i].Value;
    }

private:
    // Used marks a taken slot by itself, so no key value has to be reserved to mean "free".
    struct TSlot
    {
        TRaceResultRows::TCellKey Key;
        T Value{};
        bool Used = false;
    };
    // Mixes the three key parts into one number. The shifts fold high bits into the low ones,
    // since the mask keeps only the low bits as the slot index.
    static uint64_t Spread(const TRaceResultRows::TCellKey& key)
    {
        uint64_t k = key.A ^ (key.B * 0xC4CEB9FE1A85EC53ULL) ^ (key.C * 0xFF51AFD7ED558CCDULL);
        k ^= k >> 31;
        k *= 0x9E3779B97F4A7C15ULL;
        return k ^ (k >> 29);
    }
    void Grow()
    {
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(old.empty() ? 256 : old.size() * 2, TSlot{});
        const size_t mask = FSlots.size() - 1;
        // Entries have to be placed anew because their index depends on the mask. The old keys are
        // all different, so looking for a free slot is enough and no keys are compared.
        for (const TSlot& s : old) {
            if (!s.Used) continue;
            size_t i = Spread(s.Key) & mask;
            while (FSlots[i].Used)
                i = (i + 1) & mask;
            FSlots[i] = s;
        }
    }

    std::vector<TSlot> FSlots;
    size_t FCount = 0;
};

// The numbers of a row, read from the cell texts once per distinct cell.
class TRowNumbers
{
public:
    explicit TRowNumbers(const TRaceResultRows& rows) : FRows(rows) {}

    bool Scratched(int row)
    {
        // The default of 0 falls outside 1 to 3, so a cell without a number counts as a starter.
        return FIjo.Get(FRows, row, RaceResultCol::CountedIjo, [](std::string_view t) {
            const int ijo = StrToIntDef(t, 0);
            return ijo >= 1 && ijo <= 3 ? 1 : 0;
        }) != 0;
    }
    int Rank(int row)
    {
        return FRank.Get(FRows, row, RaceResultCol::Rank, [](std::string_view t) { return StrToIntDef(t, 0); });
    }
    double WinOdds(int row) { return FWin.Get(FRows, row, RaceResultCol::Odds, ReadFloat); }
    double PlaceOdds(int row) { return FPlace.Get(FRows, row, RaceResultCol::FukuOdds, ReadFloat); }
    int64_t Prize(int row, int col)
    {
        // Each prize column has its own table. Any column other than Honsyokin lands in FAdded, so
        // only the two prize columns may be passed.
        return (col == RaceResultCol::Honsyokin ? FMain : FAdded).Get(FRows, row, col, [](std::string_view t) {
            return ParseMoneyText(t);
        });
    }

private:
    static double ReadFloat(std::string_view t)
    {
        double v = 0;
        // A cell that can't be read gives 0, which CountTotal takes as "no place odds".
        return ReadCellNumber(t, v) ? v : 0.0;
    }

    const TRaceResultRows& FRows;
    TCellValues<int> FIjo, FRank;
    TCellValues<double> FWin, FPlace;
    TCellValues<int64_t> FMain, FAdded;
};

// Groups rows by key in first-appearance order: by the cell's id when the key is one
// column (equal texts share one id), else by the joined text, looked up once per
// distinct combination of ids.
class TGrouper
{
public:
    // Keeps references to both arguments, so the rows and the column lists must outlive the
    // grouper.
    TGrouper(const TRaceResultRows& rows, const _TabKeyColInfo& info) : FRows(rows), FInfo(info) {}

    // The total of the row's group, made (with its caption) when the group is new.
    _TotalInfo& Find(int row, std::vector<_TotalInfo>& totals)
    {
        if (FInfo.KeyCols.size() == 1) {
            uint32_t id = FRows.CellId(row, FInfo.KeyCols[0]);
            // Texts made of different blanks have different ids. Sending them all to slot 0 puts
            // them into one group, which relies on id 0 not belonging to a text with content.
            const int blank =
                FBlank.Get(FRows, row, FInfo.KeyCols[0], [](std::string_view t) { return IsBlankText(t) ? 1 : 0; });
            if (blank) id = 0;
            const TRaceResultColumn& column = FRows.Column(FInfo.KeyCols[0]);
            if (id >= FById.size()) FById.resize(column.Texts.size(), -1);
            // -1 means no group yet; otherwise the slot holds the group's index in totals. Indexes
            // stay right when the vector reallocates, while a reference returned earlier does not.
            int32_t& slot = FById[id];
            if (slot >= 0) return totals[static_cast<size_t>(slot)];
            slot = static_cast<int32_t>(totals.size());
            // The key of blanks is the empty text.
            return NewTotal(row, blank ? std::string() : column.Texts[id], totals);
        }
        FIds.clear();
        // Each id adds a fixed 4 bytes, so two columns give 8 bytes and three give 12, and no
        // separator is needed to tell combinations apart.
        for (int32_t col : FInfo.KeyCols) {
            const uint32_t id = FRows.CellId(row, col);
            FIds.append(reinterpret_cast<const char*>(&id), sizeof id);
        }
        const uint64_t hash = TKeyIdMap::Hash(FIds);
        if (const uint32_t* g = FByIds.Find(FIds, hash)) return totals[*g];
        // Different id combinations can join to the same text: "A" with an empty cell and an empty
        // cell with "A" both give "A". The lookup by text brings them into one group.
        RowKey(FRows, row, FInfo.KeyCols, FKey);
        auto it = FByText.find(FKey);
        size_t group;
        if (it != FByText.end()) {
            group = it->second;
        } else {
            group = totals.size();
            FByText.emplace(FKey, group);
            NewTotal(row, FKey, totals);
        }
        // Also stored when the text was already known, so the next row with these ids skips the
        // joining.
        FByIds.Insert(FIds, hash, static_cast<uint32_t>(group));
        return totals[group];
    }

private:
    // The caption comes from the row that opened the group. Later rows with the same key don't
    // change it, even if their caption cells differ.
    _TotalInfo& NewTotal(int row, const std::string& key, std::vector<_TotalInfo>& totals)
    {
        _TotalInfo t;
        t.Key = key;
        JoinCells(FRows, row, FInfo.CaptionCols, t.Caption);
        totals.push_back(std::move(t));
        return totals.back();
    }

    const TRaceResultRows& FRows;
    const _TabKeyColInfo& FInfo;
    TIdValues<int> FBlank;
    std::vector<int32_t> FById;
    TKeyIdMap FByIds;
    std::unordered_map<std::string, size_t> FByText;
    std::string FKey, FIds;
};

// The numbers every tab counts, by row in the order of appending: read once for all
// the tabs, kept with the rows until they change.
struct TCountedRow
{
    // For a scratched row only Scratched is filled in, so it has to be tested before the other
    // fields are read.
    double WinOdds, PlaceOdds;
    int64_t Prize; // main and added
    int32_t Rank;
    bool Scratched;
};

// In pieces of room kept from store to store: a first touch of fresh memory would cost
// more than the counting.
class TCountedRows
{
public:
    explicit TCountedRows(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            FRoom.Add();
    }
    // The index is the physical row, not the position in the current order, and must be below the
    // count given to the constructor.
    TCountedRow& operator[](size_t physical) const { return *reinterpret_cast<TCountedRow*>(FRoom.At(physical)); }

private:
    TChunkArena FRoom{sizeof(TCountedRow)};
};

const TCountedRows& CountedRows(const TRaceResultRows& rows)
{
    // A reference to the pointer held by the rows, so assigning to it below is what keeps the
    // numbers for the next call. The type is erased there, and the cast at the end holds only
    // while TCountedRows is what gets stored.
    std::shared_ptr<void>& kept = rows.Derived();
    if (!kept) {
        auto counted = std::make_shared<TCountedRows>(static_cast<size_t>(rows.RowCount()));
        TRowNumbers numbers(rows);
        for (int r = 0; r < rows.RowCount(); ++r) {
            TCountedRow& c = (*counted)[rows.Physical(r)];
            c.Scratched = numbers.Scratched(r);
            if (c.Scratched) continue;
            c.Rank = numbers.Rank(r);
            c.WinOdds = numbers.WinOdds(r);
            c.PlaceOdds = numbers.PlaceOdds(r);
            c.Prize = numbers.Prize(r, RaceResultCol::Honsyokin) + numbers.Prize(r, RaceResultCol::Fukasyokin);
        }
        // Stored after the loop has finished, so an exception on the way leaves nothing
        // half-filled behind and the next call starts again.
        kept = std::move(counted);
    }
    return *static_cast<const TCountedRows*>(kept.get());
}

void CountRows(const TRaceResultRows& rows, const _TabKeyColInfo& info, std::vector<_TotalInfo>& totals)
{
    const TCountedRows& counted = CountedRows(rows);
    TGrouper groups(rows, info);
    for (int r = 0; r < rows.RowCount(); ++r) {
        const TCountedRow& c = counted[rows.Physical(r)];
        // Tested before the group is looked up, so a group made up of scratched rows alone never
        // appears and every total has a DataKensu of at least 1.
        if (c.Scratched) continue;
        // The kept prize already includes the added money, hence the 0. The reference from Find is
        // used at once, before another new group can move the totals.
        CountTotal(groups.Find(r, totals), c.Rank, c.WinOdds, c.PlaceOdds, c.Prize, 0);
    }
}

void SortTotal(std::vector<_TotalInfo>& totals)
{
    // Captions in the store's character order: their CP932 bytes compared as unsigned
    // bytes (a string_view compares so), each caption converted once. Equal captions
    // keep the order their groups first appeared in.
    std::vector<std::string> bytes;
    bytes.reserve(totals.size());
    for (const _TotalInfo& t : totals)
        bytes.push_back(Utf8ToSjis(t.Caption));
    // Sorts indexes rather than totals, so bytes[i] keeps belonging to totals[i] during the sort
    // and the totals are moved just once at the end.
    std::vector<size_t> order(totals.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::string_view(bytes[a]).compare(std::string_view(bytes[b])) < 0;
    });
    std::vector<_TotalInfo> sorted;
    sorted.reserve(totals.size());
    for (size_t i : order)
        sorted.push_back(std::move(totals[i]));
    totals = std::move(sorted);
}

std::string Percent(double value, int width)
{
    return FormatFixed1(value, width) + "%";
}

// What a stake on each of n runners paid back, as a rate: the odds are in tenths, so
// their sum is counted in whole tenths and rounds as a rate of counts does.
float ReturnRate(double oddsSum, int64_t n)
{
    return static_cast<float>(CalcRate(std::llround(oddsSum * 10), n * 10));
}

} // namespace

const TRaceResultTab& RaceResultTab(int tab)
{
    // A number out of range falls back to entry 0, whose column counts are 0, so TabKeyColInfo
    // returns empty lists for it.
    return kTabs[tab >= 0 && tab < RaceResultTabCount ? tab : 0];
}

_TabKeyColInfo TabKeyColInfo(int tab, int zensoLevel)
{
    const TRaceResultTab& t = RaceResultTab(tab);
    _TabKeyColInfo info;
    // Copies only the first KeyCount entries. The unused places of the array are 0, which is
    // itself a real column (the year), so copying all three would add it to the key.
    info.KeyCols.assign(t.KeyCols.begin(), t.KeyCols.begin() + t.KeyCount);
    info.CaptionCols.assign(t.CaptionCols.begin(), t.CaptionCols.begin() + t.CaptionCount);
    // A previous-run view groups "着順別" by the previous run's finishing text.
    if (tab == TabRank && zensoLevel > 0) info.KeyCols = info.CaptionCols = {RaceResultCol::RankZenso};
    return info;
}

const char* TotalColTitle(int col)
{
    return col >= 0 && col < TotalColCount ? kTotalTitles[col] : "";
}

// Empty cells leave no separator behind: "A", "" and "B" give "A  +  B". The old content of out is
// dropped.
void JoinCells(const TRaceResultRows& rows, int row, const std::vector<int32_t>& cols, std::string& out)
{
    out.clear();
    for (int32_t col : cols) {
        const std::string cell = rows.Cell(row, col);
        if (!out.empty() && !cell.empty()) out += "  +  ";
        out += cell;
    }
}

void RowKey(const TRaceResultRows& rows, int row, const std::vector<int32_t>& cols, std::string& out)
{
    // Asked for every row in turn: the whole columns are made once.
    for (int32_t col : cols)
        rows.Column(col);
    JoinCells(rows, row, cols, out);
    if (IsBlankText(out)) out.clear();
}

bool IsScratchedRow(const TRaceResultRows& rows, int row)
{
    // Applies the same range as TRowNumbers::Scratched, but reads the cell directly. Change both
    // together, or this answer will disagree with what the totals count.
    const int ijo = StrToIntDef(rows.Cell(row, RaceResultCol::CountedIjo), 0);
    return ijo >= 1 && ijo <= 3;
}

// Each call raises exactly one place counter, so the six always add up to DataKensu. Rank 0 and
// anything above 5 fall under Chakugai, and win odds are added for a winner only.
void CountTotal(_TotalInfo& t, int rank, double winOdds, double placeOdds, int64_t mainPrize, int64_t addedPrize)
{
    switch (rank) {
    case 1:
        ++t.Chakusu1;
        t.TanOddsSum += winOdds;
        break;
    case 2:
        ++t.Chakusu2;
        break;
    case 3:
        ++t.Chakusu3;
        break;
    case 4:
        ++t.Chakusu4;
        break;
    case 5:
        ++t.Chakusu5;
        break;
    default:
        ++t.Chakugai;
        break;
    }
    // Decided by the odds alone, whatever the rank. FukuKensu is therefore the number of rows that
    // have place odds.
    if (placeOdds > 0) {
        t.FukuOddsSum += placeOdds;
        ++t.FukuKensu;
    }
    ++t.DataKensu;
    t.Syokin += mainPrize + addedPrize;
}

std::vector<_TotalInfo> MakeTotals(const TRaceResultRows& rows, const _TabKeyColInfo& info)
{
    std::vector<_TotalInfo> totals;
    CountRows(rows, info, totals);
    for (_TotalInfo& t : totals) {
        // From the counts and the odds in tenths, so that a rate on half a tenth (47 of
        // 80: 58.75 %) rounds up as it does by hand.
        const int64_t n = t.DataKensu;
        t.Syoritsu = CalcRate(t.Chakusu1, n);
        t.Rentairitsu = CalcRate(t.Chakusu1 + t.Chakusu2, n);
        // Uses the rows with place odds, not the sum of the first three places, so a third place
        // without place odds does not raise this rate.
        t.Fukusyoritsu = CalcRate(t.FukuKensu, n);
        t.TanKaisyuritsu = ReturnRate(t.TanOddsSum, n);
        t.FukuKaisyuritsu = ReturnRate(t.FukuOddsSum, n);
    }
    // Has to come after the counting, because the grouper addresses totals by index.
    SortTotal(totals);
    return totals;
}

std::vector<_TotalInfo> MakeTotalsRank(const TRaceResultRows& rows)
{
    std::vector<_TotalInfo> totals;
    CountRows(rows, TabKeyColInfo(TabRank, 0), totals);
    // The share is taken over all rows, so with 10 rows, 2 of them scratched, a group of one shows
    // 10 % and the shares add up to 80 %. The return below is still divided by the group's own
    // count.
    const int64_t all = rows.RowCount();
    for (_TotalInfo& t : totals) {
        t.Syoritsu = CalcRate(t.DataKensu, all);
        t.TanKaisyuritsu = ReturnRate(t.TanOddsSum, t.DataKensu);
    }
    SortTotal(totals);
    return totals;
}

std::array<std::string, TotalColCount> FormatTotalRow(const _TotalInfo& t)
{
    std::array<std::string, TotalColCount> row;
    row[0] = t.Caption;
    row[1] = FormatInt("%8d", t.DataKensu) + "件";
    const int32_t counts[6] = {t.Chakusu1, t.Chakusu2, t.Chakusu3, t.Chakusu4, t.Chakusu5, t.Chakugai};
    for (int i = 0; i < 6; ++i)
        row[static_cast<size_t>(2 + i)] = FormatInt("%5d", counts[i]);
    row[8] = Percent(t.Syoritsu, 5);
    row[9] = Percent(t.Rentairitsu, 5);
    row[10] = Percent(t.Fukusyoritsu, 5);
    row[11] = FormatMoney(t.Syokin);
    // The average to the nearest yen, an exact half to the even neighbour.
    int64_t average = 0;
    if (t.DataKensu > 0) {
        const int64_t n = t.DataKensu;
        average = t.Syokin / n;
        // Compares twice the remainder with n to stay in whole numbers. A sum of 5 over 2 gives 2
        // (tie, 2 is even), while 7 over 2 gives 4 (tie, 3 is odd).
        const int64_t twice = 2 * (t.Syokin % n);
        if (twice > n || (twice == n && average % 2 != 0)) ++average;
    }
    row[12] = FormatMoney(average);
    row[13] = Percent(t.TanKaisyuritsu, 8);
    row[14] = Percent(t.FukuKaisyuritsu, 8);
    row[15] = t.Key;
    return row;
}

// Fills only the columns that MakeTotalsRank gives a meaning to; the others stay empty texts
// rather than showing zeros. The percent widths are narrower than in FormatTotalRow.
std::array<std::string, TotalColCount> FormatTotalRankRow(const _TotalInfo& t)
{
    std::array<std::string, TotalColCount> row;
    row[0] = t.Caption;
    row[1] = FormatInt("%8d", t.DataKensu) + "件";
    row[8] = Percent(t.Syoritsu, 3);
    row[13] = Percent(t.TanKaisyuritsu, 5);
    row[15] = t.Key;
    return row;
}

} // namespace RaceResult
