/*
 * Searches a horse master for an age range and turns the hits into list rows. FillKyosobaList
 * works in three passes: it walks the index and notes row numbers, reads the other master's
 * leading bytes for the affiliation, then reads the horses' own records. Both reads are sorted by
 * row, while position i stays the same horse in the shared vectors, so the kept records can be
 * packed in index order at the end. KyosobaCell later makes display text from the kept bytes, and
 * FillKyosobaIchiran combines the two for callers that want whole rows.
 */
#include "people/ClassKyosobaIchiran.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "people/UnitBlockCursor.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace
{
// Both masters' indexes are compared and decoded with the UM layout, so the NU index must share
// its key length and entry form.
constexpr std::size_t KeyLength = IdxLayout::UM.KeyLength;

std::string Text(std::string_view cp932)
{
    return SjisToUtf8(TrimSjis(cp932));
}

// The four leading characters of a number or date as a year; 9999 when they are none.
int YearOf(std::string_view text)
{
    // The fallback lies above any realistic last year, so an index entry without a readable year
    // ends the walk and a ばんえい record without one is dropped.
    return StrToIntDef(text.substr(0, 4), 9999);
}

std::string Format2d(int value, const char* suffix)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d%s", value, suffix);
    return buf;
}

// One horse master as the walk uses it.
struct TMaster
{
    // Pointers to members let one walk serve either master; they are bound to a TReadStructure at
    // the call, as in (rs.*(m.Open))().
    int (TReadStructure::*Open)();
    int (TReadStructure::*Close)();
    int (TReadStructure::*Read)(std::int64_t, std::string&);
    TStoreFile TReadStructure::*Data;
    TIndexFile TReadStructure::*Index;
    TKyosobaFields Fields;
};
constexpr TMaster MasterUM{&TReadStructure::OpenUM, &TReadStructure::CloseUM, &TReadStructure::ReadUM,
                           &TReadStructure::fsUM,   &TReadStructure::fsUMIdx, KyosobaFieldsUM};
constexpr TMaster MasterNU{&TReadStructure::OpenNU, &TReadStructure::CloseNU, &TReadStructure::ReadNU,
                           &TReadStructure::fsNU,   &TReadStructure::fsNUIdx, KyosobaFieldsNU};

// Closes the masters a walk opened, however it ends.
class TMastersOpen
{
public:
    explicit TMastersOpen(TReadStructure& rs) : FRs(rs) {}
    ~TMastersOpen()
    {
        for (const TMaster* m : FOpened)
            if (m) (FRs.*(m->Close))();
    }
    int Open(const TMaster& m)
    {
        // Noted before the open is tried, so the destructor also calls Close for a master whose
        // Open failed. FOpened has two places, so one object takes at most two calls.
        FOpened[FCount++] = &m;
        return (FRs.*(m.Open))();
    }

private:
    TReadStructure& FRs;
    const TMaster* FOpened[2] = {nullptr, nullptr};
    int FCount = 0;
};

// The other master's record of each horse of the walk. The walk goes up the numbers,
// so its lookups go up the other index too: one pass, no search per horse.
class TOtherMaster
{
public:
    // When the master is not open its index is not searched and Find gives -1. FOpen is declared
    // before FCursor, so it is already set when the cursor's start is worked out.
    TOtherMaster(TReadStructure& rs, const TMaster& m, std::string_view startKey)
        : FOpen((rs.*(m.Data)).IsOpen()),
          FCursor(rs.*(m.Index), FOpen ? rs.LowerBoundIndex(rs.*(m.Index), KeyLength, startKey) : 0)
    {
    }
    // The row of the number's record, or -1 when the horse is not in this master.
    std::int64_t Find(const char* number)
    {
        if (!FOpen) return -1;
        // The cursor does not go back, so numbers must be asked for in ascending order. With
        // entries 5, 8 and 9, a Find for 7 stops at 8 and gives -1; a following Find for 8 still
        // matches, because FEntry is kept.
        while (FEntry == nullptr || CompareBytes(FEntry, KeyLength, std::string_view(number, KeyLength)) < 0) {
            FEntry = FCursor.Next();
            if (!FEntry) {
                FOpen = false;
                return -1;
            }
        }
        if (CompareBytes(FEntry, KeyLength, std::string_view(number, KeyLength)) != 0) return -1;
        return EntryRow(FEntry, IdxLayout::UM);
    }

private:
    bool FOpen;
    TIndexCursor FCursor;
    const char* FEntry = nullptr;
};

// Hands the records of rows asked for in increasing order, reading each run of rows
// that lie close together in one call rather than one call per record.
class TRowReader
{
public:
    TRowReader(const TStoreFile& file, std::size_t width) : FFile(file), FWidth(width) {}
    // rows[i]'s record, or nullptr when the file does not hold it whole; rows must not
    // decrease from one call to the next, and i walks them in order.
    const char* At(const std::vector<std::int64_t>& rows, std::size_t i)
    {
        const std::int64_t row = rows[i];
        if (row < FFirst || row >= FFirst + FHeld) {
            // For rows 10, 12, 13 and 20 the block ends at 13, since 20 lies more than MaxGap
            // beyond it. Count is then 4, and row 11 is read but not used.
            std::size_t last = i;
            // A gap of a few records is read through: cheaper than another call.
            while (last + 1 < rows.size() && rows[last + 1] - row < PerBlock && rows[last + 1] - rows[last] <= MaxGap)
                ++last;
            const std::size_t count = static_cast<std::size_t>(rows[last] - row) + 1;
            FBlock.resize(count * FWidth);
            FFirst = row;
            // The division drops a record cut off by the end of the file: two and a half records
            // read leave FHeld at 2.
            FHeld = static_cast<std::int64_t>(
                FFile.ReadAt(row * static_cast<std::int64_t>(FWidth), FBlock.data(), FBlock.size()) / FWidth);
            if (row >= FFirst + FHeld) return nullptr;
        }
        // Points into FBlock, which a later call may refill, so callers must copy the bytes they
        // keep.
        return FBlock.data() + static_cast<std::size_t>(row - FFirst) * FWidth;
    }

private:
    static constexpr std::int64_t PerBlock = 256, MaxGap = 4;
    const TStoreFile& FFile;
    std::size_t FWidth;
    std::vector<char> FBlock;
    std::int64_t FFirst = 0, FHeld = 0;
};

// The order in which to read the rows of a walk: by row, so the file is read forward.
std::vector<std::uint32_t> ReadingOrder(const std::vector<std::int64_t>& rows)
{
    // For rows 30, 10, 20 the result is 1, 2, 0: order[k] is the walk position of the k-th row to
    // read.
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&rows](std::uint32_t a, std::uint32_t b) { return rows[a] < rows[b]; });
    return order;
}

// The array's size, not field.Width, decides how many bytes are copied, so the two must agree. No
// terminator is added.
template <std::size_t N> void CopyField(char (&to)[N], std::string_view rec, TRecordField field)
{
    static_assert(N > 0);
    std::memcpy(to, rec.data() + field.Offset, N);
}

void PutName(TKyosobaList& list, TKyosobaRecord& r, int k, std::string_view field)
{
    // Names are joined without separators, so offset and length are the sole way back to one: with
    // 10 bytes held, an 8-byte name gets NameAt 10 and NameLength 8. The length is stored in one
    // byte, which limits a name to 255 bytes.
    const std::string_view name = TrimSjisView(field);
    r.NameAt[k] = static_cast<std::uint32_t>(list.Names.size());
    r.NameLength[k] = static_cast<std::uint8_t>(name.size());
    list.Names.append(name);
}

std::string_view NameOf(const TKyosobaList& list, const TKyosobaRecord& r, int k)
{
    return std::string_view(list.Names).substr(r.NameAt[k], r.NameLength[k]);
}

// The affiliation texts of a list: few and repeated, kept once each.
class TSyozokuTexts
{
public:
    explicit TSyozokuTexts(std::vector<std::string>& texts) : FTexts(texts)
    {
        // Id 0 has to be the empty text, because ばんえい horses are given that id without a lookup.
        if (FTexts.empty()) FTexts.emplace_back();
    }
    // The id of the text the two masters' codes and regions give (either record empty).
    std::uint8_t Of(std::string_view um, std::string_view nu)
    {
        TKey key{};
        Put(key.data(), um);
        Put(key.data() + 21, nu);
        for (const auto& [k, id] : FSeen)
            if (k == key) return id;
        const std::string text = GetHorseSyozoku(um, nu);
        std::size_t id = 0;
        // Different keys can lead to the same text, so the texts are searched before one is added.
        while (id < FTexts.size() && FTexts[id] != text)
            ++id;
        if (id == FTexts.size()) FTexts.push_back(text);
        const auto small = static_cast<std::uint8_t>(std::min<std::size_t>(id, 255));
        FSeen.emplace_back(key, small);
        return small;
    }

private:
    using TKey = std::array<char, 44>;
    static void Put(char* to, std::string_view rec)
    {
        // A flag byte tells an absent record from one of blanks.
        to[0] = rec.empty() ? 0 : 1;
        if (rec.empty()) return;
        to[1] = RecUM::SyozokuCD.Of(rec)[0];
        std::memcpy(to + 2, rec.data() + RecUM::RegionName.Offset, RecUM::RegionName.Width);
    }
    std::vector<std::string>& FTexts;
    std::vector<std::pair<TKey, std::uint8_t>> FSeen;
};

// Spaces out the progress reports of the walk. FLast starts at the time of construction, so with
// 30 ms, calls after 10, 35 and 50 ms give false, true and false, and the next report is due from
// 65 ms on. A length of 0 or less makes every call due.
class TSlice
{
public:
    explicit TSlice(int ms) : FLength(ms), FLast(std::chrono::steady_clock::now()) {}
    bool Due()
    {
        if (FLength.count() <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - FLast < FLength) return false;
        FLast = now;
        return true;
    }

private:
    std::chrono::milliseconds FLength;
    std::chrono::steady_clock::time_point FLast;
};

} // namespace

void ReadAgeBounds(std::string_view from, std::string_view to, int& ageFrom, int& ageTo)
{
    ageFrom = StrToIntDef(from, 2);
    ageTo = StrToIntDef(to, 2);
    // A lower age of 4 with an empty upper edit, which reads 2, becomes 4 to 4.
    if (ageTo < ageFrom) ageTo = ageFrom;
}

std::string KyosobaStartKey(int year, int ageTo)
{
    // Year 2024 with an upper age of 11 gives "2013000000". The year must have four digits for the
    // key to line up with the ten-character horse numbers.
    return std::to_string(year - ageTo) + "000000";
}

std::string GetHorseSyozoku(std::string_view umRecord, std::string_view nuRecord)
{
    // A master without a record leaves its text empty. Just the affiliation code and region name
    // are read, which lets FillKyosobaList pass the leading bytes of a record instead of all of
    // it.
    std::string central, local;
    if (!umRecord.empty()) SyozokuToText(RecUM::SyozokuCD.Of(umRecord), RecUM::RegionName.Of(umRecord), central);
    if (!nuRecord.empty()) SyozokuToText(RecUM::SyozokuCD.Of(nuRecord), RecUM::RegionName.Of(nuRecord), local);
    return PreferFirstSyozoku(central, local) ? central : local;
}

void SetSexAgeCells(TIchiranRow& row, std::string_view birthDate, std::string_view sexCode, int year)
{
    using namespace KyosobaIchiranCol;
    std::chrono::year_month_day birth;
    // Set before the date is checked, so the stored year characters show even when the date is
    // invalid.
    row[BirthYear].assign(birthDate.substr(0, 4));
    if (!ReadDate8(birthDate, birth)) {
        row[SexAge].clear();
        row[Birthday].clear();
        return;
    }
    SexToChar(StrToIntDef(sexCode, 0), row[SexAge]);
    // The age is a difference of calendar years, whatever the birthday: a horse born in May 2020
    // shows " 4" throughout 2024.
    row[SexAge] += Format2d(year - static_cast<int>(birth.year()), "");
    row[Birthday] = Format2d(static_cast<int>(static_cast<unsigned>(birth.month())), "月") +
                    Format2d(static_cast<int>(static_cast<unsigned>(birth.day())), "日");
}

void SetStatusCell(TIchiranRow& row, std::string_view zaikyuFlag, std::string_view deletionDate)
{
    std::chrono::year_month_day deleted;
    // The deletion date is tested first and so wins over an in-stable flag of "1".
    row[KyosobaIchiranCol::Status] = ReadDate8(deletionDate, deleted) ? "抹消" : zaikyuFlag == "1" ? "在厩" : "不在";
}

void SetChakudosuCell(TIchiranRow& row, std::string_view counts)
{
    // A text that ends early gives 0 for the missing counts; std::min keeps the start within the
    // text, as substr throws beyond its end.
    int n[6];
    for (std::size_t i = 0; i < 6; ++i)
        n[i] = StrToIntDef(counts.substr(std::min(counts.size(), i * 3), 3), 0);
    char buf[48];
    // "001002000003004005" becomes " 1- 2- 0- 12", the last number being 3 + 4 + 5.
    std::snprintf(buf, sizeof buf, "%2d-%2d-%2d-%3d", n[0], n[1], n[2], n[3] + n[4] + n[5]);
    row[KyosobaIchiranCol::Chakudosu] = buf;
}

void SetPrizeCells(TIchiranRow& row, std::string_view honsyokin, std::string_view syutoku)
{
    // Both parameters have the same type and stand in the reverse of the column order, so swapped
    // arguments would compile and exchange the two columns.
    row[KyosobaIchiranCol::Syutoku] = FormatMoney(StrToInt64Def(syutoku, 0) * 100);
    row[KyosobaIchiranCol::Honsyokin] = FormatMoney(StrToInt64Def(honsyokin, 0) * 100);
}

void SetKyosobaCells(TIchiranRow& row, std::string_view rec, const TKyosobaFields& fields, int year)
{
    using namespace KyosobaIchiranCol;
    // Status and Syozoku are not written below, so a reused row keeps its former texts there.
    row.resize(Count);
    row[Name] = Text(RecUM::Bamei.Of(rec));
    SetSexAgeCells(row, RecUM::BirthDate.Of(rec), RecUM::SexCD.Of(rec), year);
    // Not trimmed, unlike the other names; KyosobaCell converts the trainer the same way, and the
    // two must stay alike.
    row[Trainer] = SjisToUtf8(RecUM::ChokyosiRyakusyo.Of(rec));
    SetChakudosuCell(row, TRecordField{fields.Chakudosu, 18}.Of(rec));
    SetPrizeCells(row, RecUM::HonSyokinHeichi.Of(rec), TRecordField{fields.Syutoku, 9}.Of(rec));
    KeiroToShortText(StrToIntDef(RecUM::KeiroCD.Of(rec), 0), row[Keiro]);
    row[Father] = Text(RecUM::FatherName.Of(rec));
    row[Mother] = Text(RecUM::MotherName.Of(rec));
    row[Banusi] = Text(RecUM::BanusiName.Of(rec));
    row[Breeder] = Text(RecUM::BreederName.Of(rec));
    row[KettoNum].assign(RecUM::KettoNum.Of(rec));
}

int FillKyosobaList(TReadStructure& rs, const TKyosobaSearch& search, const TRunHooks& hooks,
                    const TKyosobaProgress& progress, TKyosobaList& list)
{
    list = TKyosobaList();
    list.Tab = search.Tab;
    list.Year = search.Year;
    const bool banei = search.Tab == TIchiranTab::Banei;
    const bool central = search.Tab == TIchiranTab::JRA;
    // The local master serves both 地方 and ばんえい, which differ in the start key and in where the age
    // is tested.
    const TMaster& own = central ? MasterUM : MasterNU;
    const TMaster& other = central ? MasterNU : MasterUM;
    const std::size_t ownWidth = central ? StoreWidth::UM : StoreWidth::NU;
    const std::size_t otherWidth = central ? StoreWidth::NU : StoreWidth::UM;
    // The highest age gives the earliest year: in 2024, ages 2 to 11 mean births from 2013 to
    // 2022.
    const int firstYear = search.Year - search.AgeTo;
    const int lastYear = search.Year - search.AgeFrom;

    TMastersOpen opened(rs);
    if (const int r = opened.Open(own); r != 0) return r;
    // The result is left aside because the other master is optional: if it is not open, Find gives
    // -1 and the affiliation comes from the horse's own record alone.
    if (!banei) opened.Open(other);

    // The walk: the rows of the horses in the range, in the order of the index, with
    // the row of each in the other master. A horse numbered exactly like the start key
    // is listed too: the walk starts at the first entry not below the key.
    const std::string startKey = banei ? BaneiStartKey : KyosobaStartKey(search.Year, search.AgeTo);
    TIndexFile& index = rs.*(own.Index);
    const std::int64_t start = rs.LowerBoundIndex(index, KeyLength, startKey);
    if (progress.Start) progress.Start(index.Count() - 1, start);
    TIndexCursor entries(index, start);
    std::unique_ptr<TOtherMaster> others;
    // Starting at the same key keeps the two cursors level, so Find need not pass over the older
    // horses.
    if (!banei) others = std::make_unique<TOtherMaster>(rs, other, startKey);
    std::vector<std::int64_t> ownRows, otherRows;
    TSlice slice(progress.SliceMs);
    int result = 0;
    for (;;) {
        if (slice.Due()) {
            if (progress.Step) progress.Step(entries.Position());
            hooks.Yield();
            if (hooks.IsCancelled()) {
                // Leaves the loop instead of returning, so the passes below still read the horses
                // noted so far.
                result = -901;
                break;
            }
        }
        const char* entry = entries.Next();
        if (!entry) break;
        // Central and local numbers begin with the birth year; the walk ends past the
        // youngest year asked for (the ばんえい numbers lie beyond any of them).
        if (!banei && YearOf(std::string_view(entry, 4)) > lastYear) break;
        // The two vectors grow together, with -1 for no other record, so that one index means one
        // horse in both.
        ownRows.push_back(EntryRow(entry, IdxLayout::UM));
        otherRows.push_back(others ? others->Find(entry) : -1);
    }

    // The other master's affiliation bytes of each horse, read forward through its file.
    constexpr std::size_t AffiliationLength = RecUM::RegionName.Offset + RecUM::RegionName.Width;
    // Each horse has a fixed slot: horse 3 starts at 3 * AffiliationLength. The otherFound flag
    // tells a filled slot from one still at its initial zeros.
    std::vector<char> otherBytes(otherRows.size() * AffiliationLength);
    std::vector<char> otherFound(otherRows.size(), 0);
    if (others) {
        TRowReader reader(rs.*(other.Data), otherWidth);
        std::vector<std::int64_t> rows;
        std::vector<std::uint32_t> at;
        for (std::size_t i = 0; i < otherRows.size(); ++i)
            if (otherRows[i] >= 0) at.push_back(static_cast<std::uint32_t>(i));
        // TRowReader needs rows that do not decrease, and the order of the index need not be that
        // of the file. Sorting the positions keeps at[k] as the way back to the horse.
        std::sort(at.begin(), at.end(), [&](std::uint32_t a, std::uint32_t b) { return otherRows[a] < otherRows[b]; });
        for (std::uint32_t i : at)
            rows.push_back(otherRows[i]);
        if ((rs.*(other.Data)).IsOpen())
            for (std::size_t k = 0; k < at.size(); ++k)
                if (const char* rec = reader.At(rows, k)) {
                    std::memcpy(otherBytes.data() + at[k] * AffiliationLength, rec, AffiliationLength);
                    otherFound[at[k]] = 1;
                }
    }

    // The horses' own records, read forward through the file; the cells' bytes kept.
    std::vector<TKyosobaRecord> records(ownRows.size());
    std::vector<char> keep(ownRows.size(), 0);
    TSyozokuTexts syozoku(list.Syozoku);
    {
        TRowReader reader(rs.*(own.Data), ownWidth);
        const std::vector<std::uint32_t> order = ReadingOrder(ownRows);
        // rows[k] is the k-th row in file order and order[k] its horse, so records are read
        // forward but stored at their walk positions.
        std::vector<std::int64_t> rows(order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            rows[k] = ownRows[order[k]];
        list.Names.reserve(ownRows.size() * 64);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const char* data = reader.At(rows, k);
            if (!data) continue;
            const std::string_view rec(data, ownWidth);
            const std::uint32_t i = order[k];
            TKyosobaRecord& r = records[i];
            if (banei) {
                // The ばんえい walk has no closing year and runs to the end of the index, so the age
                // range is applied here, record by record.
                const int birthYear = YearOf(RecUM::BirthYear.Of(rec));
                if (birthYear < firstYear || birthYear > lastYear) continue;
                r.Syozoku = 0;
            } else {
                const std::string_view found =
                    otherFound[i] ? std::string_view(otherBytes.data() + i * AffiliationLength, AffiliationLength)
                                  : std::string_view();
                // The central record goes first on either tab, because the arguments are told
                // apart by position.
                r.Syozoku = central ? syozoku.Of(rec.substr(0, AffiliationLength), found)
                                    : syozoku.Of(found, rec.substr(0, AffiliationLength));
                // The filter needs an exact match of the text. It runs before PutName, so a horse
                // turned away leaves no bytes in list.Names.
                if (!search.Syozoku.empty() && search.Syozoku != list.Syozoku[r.Syozoku]) continue;
            }
            CopyField(r.KettoNum, rec, RecUM::KettoNum);
            CopyField(r.BirthDate, rec, RecUM::BirthDate);
            r.Sex = rec[RecUM::SexCD.Offset];
            r.Zaikyu = rec[RecUM::ZaikyuFlag.Offset];
            CopyField(r.DeleteDate, rec, RecUM::DeleteDate);
            CopyField(r.Keiro, rec, RecUM::KeiroCD);
            CopyField(r.Trainer, rec, RecUM::ChokyosiRyakusyo);
            CopyField(r.Chakudosu, rec, TRecordField{own.Fields.Chakudosu, 18});
            CopyField(r.Syutoku, rec, TRecordField{own.Fields.Syutoku, 9});
            CopyField(r.Honsyokin, rec, RecUM::HonSyokinHeichi);
            // KyosobaCell works out the name numbers 0 to 4 from the column numbers, so this order
            // must follow the columns.
            PutName(list, r, 0, RecUM::Bamei.Of(rec));
            PutName(list, r, 1, RecUM::FatherName.Of(rec));
            PutName(list, r, 2, RecUM::MotherName.Of(rec));
            PutName(list, r, 3, RecUM::BanusiName.Of(rec));
            PutName(list, r, 4, RecUM::BreederName.Of(rec));
            keep[i] = 1;
        }
    }
    // Packs in place: n never passes i, so no record is overwritten before it has been looked at.
    // With keep flags 1, 0, 1, records 0 and 2 end up at 0 and 1.
    std::size_t n = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (keep[i]) records[n++] = records[i];
    records.resize(n);
    list.Rows = std::move(records);
    return result;
}

std::string KyosobaCell(const TKyosobaList& list, std::size_t row, int col)
{
    using namespace KyosobaIchiranCol;
    // The row is not range-checked, so it must be below list.Rows.size().
    const TKyosobaRecord& r = list.Rows[row];
    auto bytes = [](const auto& field) { return std::string_view(field, sizeof field); };
    // Reused by each call on a thread to avoid building a row per cell. The helpers may fill
    // neighbouring columns too, and the one asked for is returned as a copy.
    thread_local TIchiranRow cells(Count);
    switch (col) {
    case Name:
        return SjisToUtf8(NameOf(list, r, 0));
    case SexAge:
    case Birthday:
    case BirthYear:
        SetSexAgeCells(cells, bytes(r.BirthDate), std::string_view(&r.Sex, 1), list.Year);
        return cells[static_cast<std::size_t>(col)];
    case Status:
        if (list.Tab != TIchiranTab::JRA) return {};
        SetStatusCell(cells, std::string_view(&r.Zaikyu, 1), bytes(r.DeleteDate));
        return cells[Status];
    case Syozoku:
        return list.Syozoku[r.Syozoku];
    case Trainer:
        return SjisToUtf8(bytes(r.Trainer));
    case Chakudosu:
        SetChakudosuCell(cells, bytes(r.Chakudosu));
        return cells[Chakudosu];
    case Syutoku:
    case Honsyokin:
        SetPrizeCells(cells, bytes(r.Honsyokin), bytes(r.Syutoku));
        return cells[static_cast<std::size_t>(col)];
    case Keiro: {
        std::string text;
        KeiroToShortText(StrToIntDef(bytes(r.Keiro), 0), text);
        return text;
    }
    case Father:
    case Mother:
    case Banusi:
    case Breeder:
        // Father to Breeder are consecutive columns, and name 0 is the horse itself: Banusi gives
        // 11 - 9 + 1 = 3.
        return SjisToUtf8(NameOf(list, r, col - Father + 1));
    case KettoNum:
        return std::string(bytes(r.KettoNum));
    default:
        return {};
    }
}

int FillKyosobaIchiran(TReadStructure& rs, const TKyosobaSearch& search, const TRunHooks& hooks,
                       const TKyosobaProgress& progress, const std::function<void(const TIchiranRow&)>& addRow)
{
    TKyosobaList list;
    const int result = FillKyosobaList(rs, search, hooks, progress, list);
    // One row object is refilled for every horse, so addRow must copy what it wants to keep.
    TIchiranRow row(KyosobaIchiranCol::Count);
    // Rows are handed out after the whole search has ended, also when it was cancelled; a failed
    // open leaves the list empty, and addRow is not called.
    for (std::size_t i = 0; i < list.Rows.size(); ++i) {
        for (int c = 0; c < KyosobaIchiranCol::Count; ++c)
            row[static_cast<std::size_t>(c)] = KyosobaCell(list, i, c);
        addRow(row);
    }
    return result;
}
