#include "people/ClassKyosobaIchiran.h"

#include <algorithm>
#include <chrono>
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
constexpr std::size_t KeyLength = IdxLayout::UM.KeyLength;

std::string Text(std::string_view cp932)
{
    return SjisToUtf8(TrimSjis(cp932));
}

// The four leading characters of a number or date as a year; 9999 when they are none.
int YearOf(std::string_view text)
{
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
    TOtherMaster(TReadStructure& rs, const TMaster& m, std::string_view startKey)
        : FRs(rs), FMaster(m), FOpen((rs.*(m.Data)).IsOpen()),
          FCursor(rs.*(m.Index), FOpen ? rs.LowerBoundIndex(rs.*(m.Index), KeyLength, startKey) : 0)
    {
    }
    // The record of the number, or empty when the horse is not in this master.
    std::string_view Find(const char* number)
    {
        if (!FOpen) return {};
        while (FEntry == nullptr || CompareBytes(FEntry, KeyLength, std::string_view(number, KeyLength)) < 0) {
            FEntry = FCursor.Next();
            if (!FEntry) {
                FOpen = false;
                return {};
            }
        }
        if (CompareBytes(FEntry, KeyLength, std::string_view(number, KeyLength)) != 0) return {};
        if ((FRs.*(FMaster.Read))(EntryRow(FEntry, IdxLayout::UM), FRecord) != 0) return {};
        return FRecord;
    }

private:
    TReadStructure& FRs;
    const TMaster& FMaster;
    bool FOpen;
    TIndexCursor FCursor;
    const char* FEntry = nullptr;
    std::string FRecord;
};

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
    if (ageTo < ageFrom) ageTo = ageFrom;
}

std::string KyosobaStartKey(int year, int ageTo)
{
    return std::to_string(year - ageTo) + "000000";
}

std::string GetHorseSyozoku(std::string_view umRecord, std::string_view nuRecord)
{
    std::string central, local;
    if (!umRecord.empty()) SyozokuToText(RecUM::SyozokuCD.Of(umRecord), RecUM::RegionName.Of(umRecord), central);
    if (!nuRecord.empty()) SyozokuToText(RecUM::SyozokuCD.Of(nuRecord), RecUM::RegionName.Of(nuRecord), local);
    return PreferFirstSyozoku(central, local) ? central : local;
}

void SetSexAgeCells(TIchiranRow& row, std::string_view birthDate, std::string_view sexCode, int year)
{
    using namespace KyosobaIchiranCol;
    std::chrono::year_month_day birth;
    row[BirthYear].assign(birthDate.substr(0, 4));
    if (!ReadDate8(birthDate, birth)) {
        row[SexAge].clear();
        row[Birthday].clear();
        return;
    }
    SexToChar(StrToIntDef(sexCode, 0), row[SexAge]);
    row[SexAge] += Format2d(year - static_cast<int>(birth.year()), "");
    row[Birthday] = Format2d(static_cast<int>(static_cast<unsigned>(birth.month())), "月") +
                    Format2d(static_cast<int>(static_cast<unsigned>(birth.day())), "日");
}

void SetStatusCell(TIchiranRow& row, std::string_view zaikyuFlag, std::string_view deletionDate)
{
    std::chrono::year_month_day deleted;
    row[KyosobaIchiranCol::Status] = ReadDate8(deletionDate, deleted) ? "抹消" : zaikyuFlag == "1" ? "在厩" : "不在";
}

void SetChakudosuCell(TIchiranRow& row, std::string_view counts)
{
    int n[6];
    for (std::size_t i = 0; i < 6; ++i)
        n[i] = StrToIntDef(counts.substr(std::min(counts.size(), i * 3), 3), 0);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%2d-%2d-%2d-%3d", n[0], n[1], n[2], n[3] + n[4] + n[5]);
    row[KyosobaIchiranCol::Chakudosu] = buf;
}

void SetPrizeCells(TIchiranRow& row, std::string_view honsyokin, std::string_view syutoku)
{
    row[KyosobaIchiranCol::Syutoku] = FormatMoney(StrToInt64Def(syutoku, 0) * 100);
    row[KyosobaIchiranCol::Honsyokin] = FormatMoney(StrToInt64Def(honsyokin, 0) * 100);
}

void SetKyosobaCells(TIchiranRow& row, std::string_view rec, const TKyosobaFields& fields, int year)
{
    using namespace KyosobaIchiranCol;
    row.resize(Count);
    row[Name] = Text(RecUM::Bamei.Of(rec));
    SetSexAgeCells(row, RecUM::BirthDate.Of(rec), RecUM::SexCD.Of(rec), year);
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

int FillKyosobaIchiran(TReadStructure& rs, const TKyosobaSearch& search, const TRunHooks& hooks,
                       const TKyosobaProgress& progress, const std::function<void(const TIchiranRow&)>& addRow)
{
    const bool banei = search.Tab == TIchiranTab::Banei;
    const TMaster& own = search.Tab == TIchiranTab::JRA ? MasterUM : MasterNU;
    const TMaster& other = search.Tab == TIchiranTab::JRA ? MasterNU : MasterUM;
    const int firstYear = search.Year - search.AgeTo;
    const int lastYear = search.Year - search.AgeFrom;

    TMastersOpen opened(rs);
    if (const int r = opened.Open(own); r != 0) return r;
    if (!banei) opened.Open(other);

    // A horse numbered exactly like the start key is listed too: the walk starts at
    // the first entry not below the key.
    const std::string startKey = banei ? BaneiStartKey : KyosobaStartKey(search.Year, search.AgeTo);
    TIndexFile& index = rs.*(own.Index);
    const std::int64_t start = rs.LowerBoundIndex(index, KeyLength, startKey);
    if (progress.Start) progress.Start(index.Count() - 1, start);
    TIndexCursor entries(index, start);
    std::unique_ptr<TOtherMaster> others;
    if (!banei) others = std::make_unique<TOtherMaster>(rs, other, startKey);

    TSlice slice(progress.SliceMs);
    std::string rec;
    TIchiranRow row(KyosobaIchiranCol::Count);
    for (;;) {
        if (slice.Due()) {
            if (progress.Step) progress.Step(entries.Position());
            hooks.Yield();
            if (hooks.IsCancelled()) return -901;
        }
        const char* entry = entries.Next();
        if (!entry) break;
        // Central and local numbers begin with the birth year; the walk ends past the
        // youngest year asked for (the ばんえい numbers lie beyond any of them).
        if (!banei && YearOf(std::string_view(entry, 4)) > lastYear) break;
        if ((rs.*(own.Read))(EntryRow(entry, IdxLayout::UM), rec) != 0) continue;
        std::string syozoku;
        if (banei) {
            const int birthYear = YearOf(RecUM::BirthYear.Of(rec));
            if (birthYear < firstYear || birthYear > lastYear) continue;
        } else {
            const std::string_view found = others->Find(entry);
            syozoku = search.Tab == TIchiranTab::JRA ? GetHorseSyozoku(rec, found) : GetHorseSyozoku(found, rec);
            if (!search.Syozoku.empty() && search.Syozoku != syozoku) continue;
        }
        SetKyosobaCells(row, rec, own.Fields, search.Year);
        if (search.Tab == TIchiranTab::JRA)
            SetStatusCell(row, RecUM::ZaikyuFlag.Of(rec), RecUM::DeleteDate.Of(rec));
        else
            row[KyosobaIchiranCol::Status].clear();
        row[KyosobaIchiranCol::Syozoku] = std::move(syozoku);
        addRow(row);
    }
    return 0;
}
