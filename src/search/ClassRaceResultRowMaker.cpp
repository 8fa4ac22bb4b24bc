#include "search/ClassRaceResultRowMaker.h"

#include <cstring>

#include "search/ClassRaceResultRows.h"

namespace {

constexpr std::size_t RaceKeyOffset = 11, RaceKeyWidth = 16; // date, course, meeting, day, race

// The pedigree number goes with the horse columns: it changes when the horse does.
constexpr int KettoCol = RaceResultCol::KettoNum;

// Runner columns made from the race alone (the race key, the place payouts): their
// cells are kept for the race, forgotten when it changes.
bool IsRaceLevelCol(int col)
{
    return col == RaceResultCol::FukuOdds || col == RaceResultCol::RaceKey;
}

// The runner columns other than the pedigree number.
const std::vector<int>& RunnerCols()
{
    static const std::vector<int> cols = [] {
        std::vector<int> c;
        for (int col = 0; col < RaceResultColCount; ++col)
            if (!IsRaceResultRaceCol(col) && !IsRaceResultHorseCol(col) && col != KettoCol) c.push_back(col);
        return c;
    }();
    return cols;
}

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

} // namespace

// ---- key map ---------------------------------------------------------------------------------

std::uint64_t TKeyIdMap::Hash(std::string_view key)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 29;
    }
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return Mix(h ^ v);
}

const std::uint32_t* TKeyIdMap::Find(std::string_view key, std::uint64_t hash) const
{
    if (FSlots.empty()) return nullptr;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        if (!s.Used) return nullptr;
        if (s.Hash == hash && s.Length == key.size() && KeyOf(s) == key) return &s.Value;
    }
}

void TKeyIdMap::Insert(std::string_view key, std::uint64_t hash, std::uint32_t value)
{
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hash & mask;
    while (FSlots[i].Used)
        i = (i + 1) & mask;
    TSlot& s = FSlots[i];
    s.Hash = hash;
    s.Value = value;
    s.Length = static_cast<std::uint32_t>(key.size());
    s.Used = true;
    if (key.size() <= InlineBytes) {
        std::memcpy(s.Inline, key.data(), key.size());
    } else {
        s.Offset = FKeys.size();
        FKeys.append(key);
    }
    ++FCount;
}

void TKeyIdMap::Clear()
{
    for (TSlot& s : FSlots)
        s.Used = false;
    FKeys.clear();
    FCount = 0;
}

void TKeyIdMap::Grow()
{
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 16 : old.size() * 2, TSlot{});
    const std::size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old) {
        if (!s.Used) continue;
        std::size_t i = s.Hash & mask;
        while (FSlots[i].Used)
            i = (i + 1) & mask;
        FSlots[i] = s;
    }
}

// ---- row maker -------------------------------------------------------------------------------

std::uint32_t TRaceResultRowMaker::Intern(const TRaceResultCell& cell)
{
    TTextTable& t = FRows.Texts();
    return cell.Sjis ? t.InternSjis(cell.Text) : t.Intern(cell.Text);
}

int TRaceResultRowMaker::Append(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                                std::string_view um, std::string_view ra)
{
    const int row = FRows.AppendRow();
    Fill(row, se, nc, hr, nu, um, ra);
    return row;
}

std::uint32_t TRaceResultRowMaker::RunnerCell(int col, const TRaceResultRunnerInput& in, TKeyIdMap& cells)
{
    RaceResultRunnerCellKey(col, in, FKey);
    const std::uint64_t hash = TKeyIdMap::Hash(FKey);
    if (const std::uint32_t* id = cells.Find(FKey, hash)) return *id;
    TRaceResultCell& cell = FTexts.Cells[static_cast<std::size_t>(col)];
    MakeRaceResultRunnerCell(col, in, cell);
    const std::uint32_t id = Intern(cell);
    cells.Insert(FKey, hash, id);
    return id;
}

void TRaceResultRowMaker::Fill(int row, std::string_view se, std::string_view nc, std::string_view hr,
                               std::string_view nu, std::string_view um, std::string_view ra)
{
    const TRaceResultRunnerInput in = RaceResultRunnerInput(se, nc, hr, ra);

    // The race columns: kept while the race key and the race and payout records stay
    // the same.
    const std::string_view seFound = RaceResultFoundRecord(se), raFound = RaceResultFoundRecord(ra),
                           hrFound = RaceResultFoundRecord(hr);
    const std::string_view raceKey =
        seFound.size() > RaceKeyOffset ? seFound.substr(RaceKeyOffset, RaceKeyWidth) : std::string_view();
    if (!FHaveRace || raceKey != FRaceKey || raFound != FRaceRecord || hrFound != FPayoutRecord) {
        MakeRaceResultRaceCells(se, ra, FTexts);
        for (int col = 0; col < RaceResultColCount; ++col)
            if (IsRaceResultRaceCol(col))
                FRaceIds[static_cast<std::size_t>(col)] = Intern(FTexts.Cells[static_cast<std::size_t>(col)]);
        FRaceKey.assign(raceKey);
        FRaceRecord.assign(raFound);
        FPayoutRecord.assign(hrFound);
        FBanei = FTexts.Banei;
        FHaveRace = true;
        for (TKeyIdMap& cells : FRaceCells)
            cells.Clear();
    }
    for (int col = 0; col < RaceResultColCount; ++col)
        if (IsRaceResultRaceCol(col)) FRows.SetCellId(row, col, FRaceIds[static_cast<std::size_t>(col)]);

    // The horse columns and the pedigree number: by the bytes they are made from.
    const std::string_view horse = RaceResultHorseRecord(nu, um, ra);
    RaceResultHorseKey(horse, FKey);
    RaceResultRunnerCellKey(KettoCol, in, FKettoKey);
    FKey += FKettoKey;
    const std::uint64_t hash = TKeyIdMap::Hash(FKey);
    const std::uint32_t* found = FHorses.Find(FKey, hash);
    std::uint32_t horseIndex;
    if (found) {
        horseIndex = *found;
    } else {
        MakeRaceResultHorseCells(horse, FTexts);
        MakeRaceResultRunnerCell(KettoCol, in, FTexts.Cells[KettoCol]);
        TIds& ids = FHorseIds.emplace_back();
        for (int col = 0; col < RaceResultColCount; ++col)
            if (IsRaceResultHorseCol(col) || col == KettoCol)
                ids[static_cast<std::size_t>(col)] = Intern(FTexts.Cells[static_cast<std::size_t>(col)]);
        horseIndex = static_cast<std::uint32_t>(FHorseIds.size() - 1);
        FHorses.Insert(FKey, hash, horseIndex);
    }
    const TIds& horseIds = FHorseIds[horseIndex];
    for (int col = 0; col < RaceResultColCount; ++col)
        if (IsRaceResultHorseCol(col) || col == KettoCol)
            FRows.SetCellId(row, col, horseIds[static_cast<std::size_t>(col)]);

    // The runner columns, each by the field bytes it is made from.
    for (int col : RunnerCols())
        FRows.SetCellId(row, col, RunnerCell(col, in, (IsRaceLevelCol(col) ? FRaceCells : FRunnerCells)[col]));
}
