/*
 * Scans the yearly offspring files and collects the horses that meet the search conditions in
 * compactly stored rows. OpenFiles comes first and loads the lineage names; then one year or all
 * years are run. Each record goes through TestRecord, whose checks fill the shared FRow as they go
 * and stop at the first refusal; StoreHit completes a passed row and packs it into TSankuHits. The
 * checks share buffers and flags for the current record, so their order matters. Among the status
 * codes, -900 is a refusal or failure, -901 a cancel and -902 a missing year file.
 */
#include "search/ClassSankuScan.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <QDate>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/UnitRecordBlocks.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace {

// Breeding numbers of the sire line of an offspring record: sire, sire's sire, its
// sire, then generations 4 and 5.
constexpr TRecordField SireLine[] = {RecSanku::SlotBreedingNum(0), RecSanku::SlotBreedingNum(2),
                                     RecSanku::SlotBreedingNum(6), TRecordField{2238, 10},
                                     TRecordField{2238 + 16 * 47, 10}};

namespace Hc {
// Totals have four digits and laps three, in tenths of a second. There is no total for one
// furlong, because it equals L1.
constexpr TRecordField T4{34, 4};
constexpr TRecordField L4{38, 3};
constexpr TRecordField T3{41, 4};
constexpr TRecordField L3{45, 3};
constexpr TRecordField T2{48, 4};
constexpr TRecordField L2{52, 3};
constexpr TRecordField L1{55, 3};
} // namespace Hc

// The breeding-horse record.
namespace Hn {
// The number that leads from the mare's breeding record to her own record in the racehorse files;
// CheckHaha needs it for that step.
constexpr TRecordField HorseNum{29, 10};
constexpr TRecordField BirthYear{196, 4};
constexpr TRecordField Motikomi{204, 1};
} // namespace Hn

std::string SankuFolder()
{
    return GetProgramFolder() + "/Data/SK1";
}

bool BlankText(const std::string& utf8)
{
    return utf8.find_first_not_of(" \t") == std::string::npos;
}

// The length must fit exactly, so a blank or shortened field does not pass as a number.
bool IsDigitText(std::string_view s, std::size_t n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr TRecordField BTBreedingNum{11, 10};
constexpr TRecordField BTName{51, 36};

std::string Utf8(std::string_view cp932)
{
    return SjisToUtf8(cp932);
}

std::string Trimmed(std::string_view field)
{
    return TrimSjis(field);
}

// True when the CP932 text contains the other at a character boundary.
bool SjisContains(const std::string& text, const std::string& part)
{
    if (part.empty()) return true;
    for (std::size_t i = 0; i + part.size() <= text.size();) {
        if (text.compare(i, part.size(), part) == 0) return true;
        // Steps by whole characters. The second byte of a CP932 character can equal an ASCII
        // character or a lead byte (ソ is 83 5C and ends like a backslash), so a plain find could
        // match half a character.
        i += IsSjisLeadByteAt(text, i) ? 2 : 1;
    }
    return false;
}

// Only the field is normalised here; the condition must already be in that form, as MakeSankuJoken
// leaves it.
bool Normalized(std::string_view field, const std::string& condition)
{
    return SjisContains(NormalizeSankuName(Trimmed(field)), condition);
}

// ReadKyosoba fills a buffer with blanks when there is no record, so a blank first character means
// not found.
bool IsBlankRecord(const std::string& buf)
{
    return buf.empty() || buf[0] == ' ';
}

// The amount is in units of 100 yen, so it is multiplied by 100 before display. A missing record
// gives 0 and can be added without a test.
std::int64_t PrizeOf(const std::string& buf)
{
    return IsBlankRecord(buf) ? 0 : StrToInt64Def(RecUM::HonSyokinHeichi.Of(buf), 0);
}

int IntField(const TRecordField& f, std::string_view rec)
{
    return StrToIntDef(f.Of(rec), 0);
}

// Reads tenths of a second: 125 gives 12.5. A missing time reads 0 and would pass every "at most"
// test, so it becomes 9999.9 instead.
double Lap(const TRecordField& f, std::string_view rec)
{
    const double v = StrToIntDef(f.Of(rec), 0) / 10.0;
    return v == 0 ? 9999.9 : v;
}

} // namespace

// Takes the year from the first four characters of each .DAT name. TotalSize adds up only the
// files that are listed, so 0 tells SearchAllYears that there is nothing to scan.
TSankuYearFiles ListSankuYearFiles()
{
    TSankuYearFiles out;
    const std::string folder = GetProgramFolder() + "/Data/SK1";
    std::vector<std::string> names;
    ListFileNames(folder, names);
    for (const std::string& name : names) {
        if (name.size() < 4) continue;
        std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        if (ext != ".DAT") continue;
        if (ErrorLog) ErrorLog->WriteLog("TfrmSankuSearch.ConstractcmbYear rec.Name = " + name);
        const std::int64_t size = GetFileSizeByName(folder + "/" + name);
        // A file without one whole record holds no horse (the updater leaves such files).
        if (size < static_cast<std::int64_t>(StoreWidth::SK)) continue;
        out.Years.push_back(name.substr(0, 4));
        out.TotalSize += size;
    }
    return out;
}

// Stores each distinct text once and returns its index in FTexts. The keys of the map are views of
// the stored texts, not of the argument, so FTexts must keep its strings in place as it grows.
std::uint32_t TSankuHits::Intern(const std::string& text)
{
    const auto it = FIds.find(text);
    if (it != FIds.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(FTexts.size());
    FTexts.push_back(text);
    FIds.emplace(FTexts.back(), id);
    return id;
}

// Appends the text to the arena behind two length bytes, the low one first: a text of 300 bytes
// begins with 2C 01. The result is its offset with the InArena bit set, which is how Cell tells it
// from an index given by Intern. Equal texts are not looked for here.
std::uint32_t TSankuHits::Place(const std::string& text)
{
    // A text too long for its length bytes, or an arena past its offsets, is kept once.
    if (text.size() > 0xFFFF || FArena.size() + text.size() + 2 >= InArena) return Intern(text);
    const auto at = static_cast<std::uint32_t>(FArena.size());
    FArena += static_cast<char>(text.size() & 0xFF);
    FArena += static_cast<char>(text.size() >> 8);
    FArena += text;
    return at | InArena;
}

// The view points into the arena or into FTexts, so a later Add can leave it dangling. Row and
// column must be in range.
std::string_view TSankuHits::Cell(std::size_t row, int col) const
{
    const std::uint32_t id = FCells[row * ColumnCount + static_cast<std::size_t>(col)];
    if (!(id & InArena)) return FTexts[id];
    const std::size_t at = id & ~InArena;
    // The bytes go through unsigned char, because a length byte of 0x80 or more would otherwise be
    // sign-extended and spoil the length.
    const std::size_t n = static_cast<unsigned char>(FArena[at]) |
                          static_cast<std::size_t>(static_cast<unsigned char>(FArena[at + 1])) << 8;
    return std::string_view(FArena).substr(at + 2, n);
}

// Appends exactly ColumnCount ids, which lets Cell find a cell at row * ColumnCount + col.
void TSankuHits::Add(const _DispSanku& row)
{
    // The columns whose texts are a row's own: its name, birth date and pedigree number.
    static constexpr bool Own[ColumnCount] = {
        true,  false, false, false, false, false, false, false, false, false, true,  false, false, false, false, false,
        false, false, false, false, false, false, false, false, false, false, false, false, false, false, true,  false};
    // FInbreedAt has one entry more than there are rows: row r owns the ids from FInbreedAt[r] up
    // to, but not including, FInbreedAt[r + 1]. Rows with 2, 0 and 3 crosses give 0, 2, 2, 5.
    if (FInbreedAt.empty()) FInbreedAt.push_back(0);
    for (int c = 0; c < ColumnCount; ++c) {
        const std::string& cell = row.Cols[static_cast<std::size_t>(c)];
        FCells.push_back(Own[c] ? Place(cell) : Intern(cell));
    }
    for (const std::string& entry : row.Inbreeds)
        FInbreedIds.push_back(Intern(entry));
    FInbreedAt.push_back(static_cast<std::uint32_t>(FInbreedIds.size()));
}

// Meant for the time after the last Add. Swapping with an empty map gives its memory back, which
// clear() need not do. Reading rows does not use the map; a row added later would still read
// correctly, but known texts would be stored a second time.
void TSankuHits::Seal()
{
    std::unordered_map<std::string_view, std::uint32_t>().swap(FIds);
    FArena.shrink_to_fit();
    FCells.shrink_to_fit();
    FInbreedAt.shrink_to_fit();
    FInbreedIds.shrink_to_fit();
}

std::array<std::string, TSankuHits::ColumnCount> TSankuHits::Cols(std::size_t row) const
{
    std::array<std::string, ColumnCount> out;
    for (int c = 0; c < ColumnCount; ++c)
        out[static_cast<std::size_t>(c)] = std::string(Cell(row, c));
    return out;
}

std::vector<std::string> TSankuHits::Inbreeds(std::size_t row) const
{
    std::vector<std::string> out;
    for (std::uint32_t i = FInbreedAt[row]; i < FInbreedAt[row + 1]; ++i)
        out.push_back(FTexts[FInbreedIds[i]]);
    return out;
}

_DispSanku TSankuHits::Row(std::size_t row) const
{
    _DispSanku out;
    out.Cols = Cols(row);
    out.Inbreeds = Inbreeds(row);
    return out;
}

// Copies all rows out in full, repeated texts included, so the result can take far more memory
// than the packed form.
std::vector<_DispSanku> TSankuHits::Rows() const
{
    std::vector<_DispSanku> out;
    out.reserve(size());
    for (std::size_t r = 0; r < size(); ++r)
        out.push_back(Row(r));
    return out;
}

// Works from capacities, because reserved memory counts too. A text of up to 15 characters is
// taken to fit inside its std::string; a longer one adds its capacity and the closing zero. FIds
// is left out, so before Seal the figure is too low.
std::size_t TSankuHits::HeldBytes() const
{
    std::size_t n = FArena.capacity() +
                    (FCells.capacity() + FInbreedAt.capacity() + FInbreedIds.capacity()) * sizeof(std::uint32_t);
    for (const std::string& text : FTexts)
        n += sizeof(std::string) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
    return n;
}

TSankuScan::TSankuScan(TReadStructure& rs, const TSankuControls& controls, const _Joken& joken)
    : FRS(rs), FC(controls), FJ(joken), FInbreed(&rs), FLookup("TfrmSankuSearch", [this](const std::string& text) {
          // Looked up at each call, so the callback may be set after construction.
          if (FView.Message) FView.Message(text);
      })
{
}

TSankuScan::~TSankuScan() = default;

// An FYear above 0 takes the place of today's year, which makes the computed ages independent of
// the clock.
int TSankuScan::CurrentYear() const
{
    return FYear > 0 ? FYear : QDate::currentDate().year();
}

void TSankuScan::Info(const std::string& text) const
{
    if (FView.Information) FView.Information(text);
}

// The files in the table are required: the first that fails is reported and ends the call, and
// those opened before it are left for CloseFiles. NU is optional, so its result is not looked at.
int TSankuScan::OpenFiles()
{
    struct TFile
    {
        int (TReadStructure::*Open)();
        const char* Message;
    };
    const TFile files[] = {{&TReadStructure::OpenBT, "系統ファイルがありません"},
                           {&TReadStructure::OpenHN, "繁殖ファイルがありません"},
                           {&TReadStructure::OpenUM, "競走馬ファイルがありません"},
                           {&TReadStructure::OpenBR, "生産者ファイルがありません"}};
    for (const TFile& f : files)
        if ((FRS.*f.Open)() != 0) {
            Info(f.Message);
            return -900;
        }
    FRS.OpenNU();
    // The lineage of a sire line is asked up to five times a record: one pass over BT.
    FLineage.clear();
    ForEachStoreRecord(FRS.fsBT, StoreWidth::BT, FHooks, [this](std::string_view rec) {
        std::string name = Trimmed(BTName.Of(rec));
        // emplace keeps the first name when a breeding number occurs twice. Records without a name
        // stay out, so a miss in LineageOf tells CheckKeito to try the next ancestor.
        if (!name.empty()) FLineage.emplace(std::string(BTBreedingNum.Of(rec)), std::move(name));
    });
    return 0;
}

void TSankuScan::CloseFiles()
{
    FRS.CloseBT();
    FRS.CloseHN();
    FRS.CloseUM();
    FRS.CloseNU();
    FRS.CloseBR();
}

// Closes an offspring file still open for another year before opening the wanted one. The workout
// file may be missing: only CheckHanro needs it, and that refuses the record when the file is not
// open.
int TSankuScan::RunYear(const std::string& year)
{
    if (FRS.fsSK.IsOpen() && FRS.fsSK.Path() != GetSKDatPath(year)) FRS.CloseSK();
    if (FRS.OpenSK(year) != 0) return -902;
    FRS.OpenHC(year);
    int r;
    try {
        r = ExecSankuSearch();
    } catch (...) {
        // ExecSankuSearch handles std::exception itself; anything else arrives here, and both
        // files are closed before it is passed on.
        FRS.CloseHC();
        FRS.CloseSK();
        throw;
    }
    FRS.CloseHC();
    FRS.CloseSK();
    return r;
}

// Opens the file ahead of RunYear because the progress bar needs the record count, which is the
// file size divided by the record width.
int TSankuScan::SearchOneYear(const std::string& year)
{
    if (FRS.fsSK.IsOpen() && FRS.fsSK.Path() != GetSKDatPath(year)) FRS.CloseSK();
    if (FRS.OpenSK(year) != 0) {
        Info("産駒ファイルがありません");
        return -902;
    }
    if (FView.StartProgress) FView.StartProgress(FRS.fsSK.Size() / static_cast<std::int64_t>(StoreWidth::SK));
    return RunYear(year);
}

int TSankuScan::SearchAllYears(const TSankuYearFiles& files)
{
    if (files.TotalSize == 0) {
        Info("産駒ファイルがありません");
        return -902;
    }
    // An estimate of the record count, as the progress bar always had it.
    if (FView.StartProgress) FView.StartProgress(files.TotalSize / 4560);
    int r = 0;
    for (const std::string& year : files.Years) {
        const int y = RunYear(year);
        // A year without its file is skipped and leaves r as the last scanned year set it. Other
        // codes than 0, a cancel or an error, end the loop and are returned.
        if (y == -902) continue;
        r = y;
        if (r != 0 || FExactHit) break;
    }
    return r;
}

// In the callback, true goes on to the next record and false ends the walk. Rows stored before a
// cancel or an error stay in FHits.
int TSankuScan::ExecSankuSearch()
{
    int result = 0;
    try {
        ForEachStoreRecord(FRS.fsSK, StoreWidth::SK, FHooks, [&](std::string_view rec) {
            if (FHooks.IsCancelled()) {
                result = -901;
                return false;
            }
            if (FView.StepProgress) FView.StepProgress();
            if (TestRecord(rec) != 0) return true;
            StoreHit(rec);
            // With exact name comparison, a stored horse of the wanted name ends the walk, and the
            // rest of the file is not read.
            return !(FC.BameiCmp && FExactHit);
        });
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmSankuSearch.ExecSankuSearch", "検索処理");
        return -900;
    }
    return result;
}

// Starts a fresh row and runs the checks in a fixed order. CheckKyosoba must come before
// CheckSeisansya and CheckHaha, which look at FMasterRead to see whether the master was read.
// Without resetting that flag, a horse would be judged by the master of the one before it.
int TSankuScan::TestRecord(std::string_view rec)
{
    FRow = _DispSanku();
    // Defaults for import class and registration. CheckHaha replaces them with what it finds about
    // the dam and compares its conditions with whatever then stands here.
    FRow.Cols[25] = "その他";
    FRow.Cols[26] = "無";
    FMasterRead = false;
    FChoice = 0;
    if (CheckSanku(rec) != 0) return -900;
    if (CheckHanro(rec) != 0) return -900;
    if (CheckKeito(rec) != 0) return -900;
    if (FJ.NeedMaster && CheckKyosoba(rec) != 0) return -900;
    if (FJ.HasSeisansya && CheckSeisansya(rec) != 0) return -900;
    if (FJ.WantComment && CheckComment(rec) != 0) return -900;
    if (CheckHaha(rec) != 0) return -900;
    if (CheckRelatives(rec) != 0) return -900;
    return 0;
}

// ReadKyosoba reads the masters now if no condition needed them earlier, and otherwise returns the
// choice already made. The master columns are set last because they replace the placeholder name
// from CheckHaha.
void TSankuScan::StoreHit(std::string_view rec)
{
    FRow.Inbreeds.clear();
    for (const std::string& entry : FLineEntries)
        FRow.Inbreeds.push_back(Utf8(entry));
    FRow.Cols[31] = std::to_string(FRow.Inbreeds.size());
    FRow.Cols[30] = std::string(RecSanku::OwnKettoNum.Of(rec));
    std::string sex;
    SexToText(IntField(RecSanku::SexCD, rec), sex);
    FRow.Cols[1] = sex;
    SetKyosobaColumns(ReadKyosoba(RecSanku::KettoNum.Of(rec)));
    FHits.Add(FRow);
    if (FView.HitCount) FView.HitCount(static_cast<int>(FHits.size()));
}

// Both masters are read through the same RecUM fields. With choice 0 the texts taken from the
// offspring record stay as they are.
void TSankuScan::SetKyosobaColumns(int choice)
{
    if (choice == 1 || choice == 2) {
        const std::string& m = choice == 1 ? FUM : FNU;
        auto& c = FRow.Cols;
        c[0] = Utf8(Trimmed(RecUM::Bamei.Of(m)));
        const std::string_view aff = RecUM::SyozokuCD.Of(m);
        c[2] = aff == "1" || aff == "2" ? "済" : "";
        std::string syozoku;
        SyozokuToText(aff, RecUM::RegionName.Of(m), syozoku);
        c[4] = syozoku;
        // Only in a search for sex 3 does the master's sex replace the one StoreHit has just set
        // from the offspring record.
        if (FJ.Sex == 3) {
            std::string sex;
            SexToText(IntField(RecUM::SexCD, m), sex);
            c[1] = sex;
        }
        c[17] = Utf8(Trimmed(RecUM::BanusiName.Of(m)));
        c[16] = Utf8(Trimmed(RecUM::BreederName.Of(m)));
        c[3] = RecUM::ZaikyuFlag.Of(m) == "1" ? "在" : "";
        c[18] = Utf8(RecUM::ChokyosiRyakusyo.Of(m));
    }
    // Adds both masters, whichever was chosen; a missing one is blank and adds 0. The factor 100
    // turns the unit into yen, so both buffers must have been filled by ReadKyosoba.
    FRow.Cols[11] = FormatMoney((PrizeOf(FUM) + PrizeOf(FNU)) * 100);
}

// Tests what the offspring record can answer by itself, then fills the columns that come from it.
// No column is written before the inbreeding result is known, so most refused records cost no text
// conversion.
int TSankuScan::CheckSanku(std::string_view rec)
{
    const int birthYear = IntField(RecSanku::BirthYear, rec);
    // A year text that is no number becomes -1 while an unreadable birth year reads 0, so the two
    // do not match.
    if (!FC.ZenSedai && birthYear != StrToIntDef(FC.Year, -1)) return -900;
    const int sex = IntField(RecSanku::SexCD, rec);
    // Index 3 only rules out code 2 here. Whether the horse has sex code 3 is tested in
    // CheckMaster, which is why MakeSankuJoken sets NeedMaster for it.
    if (FC.SexIndex == 3 && sex == 2) return -900;
    if ((FC.SexIndex == 1 || FC.SexIndex == 2) && sex != FC.SexIndex) return -900;
    const int month = IntField(RecSanku::BirthMonth, rec);
    if (month < FJ.MonthFrom || month > FJ.MonthTo) return -900;
    const std::string keiro = SankuItems::At(SankuItems::Keiro(), FC.KeiroIndex);
    if (!keiro.empty()) {
        // Slot 0 is the sire and slot 1 the dam. Their colour codes are compared as text, while an
        // ordinary colour is first turned into its code.
        if (keiro == "父と同じ") {
            if (RecSanku::KeiroCD.Of(rec) != RecSanku::SlotKeiroCD(0).Of(rec)) return -900;
        } else if (keiro == "母と同じ") {
            if (RecSanku::KeiroCD.Of(rec) != RecSanku::SlotKeiroCD(1).Of(rec)) return -900;
        } else if (IntField(RecSanku::KeiroCD, rec) != KeiroTextToCode(keiro)) {
            return -900;
        }
    }
    if (!FJ.Sijyo.empty() && !Normalized(RecSanku::MarketName.Of(rec), FJ.Sijyo)) return -900;
    // The condition is in units of 10,000 yen: 500 asks for a price of at least 5,000,000.
    if (!FC.Price.empty() && StrToInt64Def(RecSanku::SalePrice.Of(rec), 0) < StrToInt64Def(FC.Price, 0) * 10000)
        return -900;
    const std::string age = SankuItems::At(SankuItems::SaleAge(), FC.AgeIndex);
    if (!age.empty() && RecSanku::SaleAge.Of(rec) != age) return -900;
    if (!FJ.Father.empty() && !Normalized(RecSanku::FatherName.Of(rec), FJ.Father)) return -900;
    if (!FJ.Mother.empty() && !Normalized(RecSanku::MotherName.Of(rec), FJ.Mother)) return -900;
    if (!FJ.FFather.empty() && !Normalized(RecSanku::SlotName(2).Of(rec), FJ.FFather)) return -900;
    if (!FJ.MFather.empty() && !Normalized(RecSanku::SlotName(4).Of(rec), FJ.MFather)) return -900;

    // Inbreeding: every kept cross of the horse (a dropped cross between two kept ones
    // does not end the list).
    FInbreed.FindInbreeds(rec);
    const std::string f1 = SankuItems::At(SankuItems::Generation(), FC.InbreedF1Index);
    const std::string f2 = SankuItems::At(SankuItems::Generation(), FC.InbreedF2Index);
    const std::string m1 = SankuItems::At(SankuItems::Generation(), FC.InbreedM1Index);
    const std::string m2 = SankuItems::At(SankuItems::Generation(), FC.InbreedM2Index);
    FInbreedText.clear();
    FLineEntries.clear();
    bool matched = false;
    for (int i = 1; i <= TInbreed::LineCount; ++i) {
        const std::string& line = FInbreed.InbreedLine(i);
        if (line.empty()) continue;
        // A single cross refuses the horse when inbred ones are not wanted.
        if (!FC.Inbreed) return -900;
        const std::string_view lv(line);
        // The generations whole, however often the ancestor occurs: cut to a width they would
        // read "5+5+5(父" and group different crosses under one text.
        const std::string part(TInbreed::LineGenerations(lv));
        if (!FInbreedText.empty()) FInbreedText += "/";
        FInbreedText += TInbreed::LineName(line) + " " + part + "  ";
        // All crosses go into the entries, even those that miss the name or generation conditions,
        // because one matching cross is enough for the horse and the row shows them all.
        FLineEntries.push_back(std::string(lv.substr(0, TInbreed::LineNameLength)) + part);
        if (!FJ.InbreedBamei.empty()) {
            const std::string name = NormalizeSankuName(lv.substr(0, TInbreed::LineNameLength));
            // Compared from the start of the name, so the condition also accepts longer names that
            // begin with it.
            if (name.compare(0, FJ.InbreedBamei.size(), FJ.InbreedBamei) != 0) continue;
        }
        if (MatchInbreedGenerations(line, f1, f2, m1, m2)) matched = true;
    }
    if (!FLineEntries.empty()) {
        if (!matched) return -900;
        FRow.Cols[27] = Utf8(FInbreedText);
    } else {
        if (!FC.Outbreed) return -900;
        FRow.Cols[27] = Trimmed(RecSanku::MotherName.Of(rec)).empty() ? "" : "アウトブリード";
    }

    auto& c = FRow.Cols;
    // Counts calendar years: a foal of 2020 is 4 throughout 2024.
    c[7] = std::to_string(CurrentYear() - birthYear);
    std::string sexText;
    SexToText(sex, sexText);
    c[1] = sexText;
    c[10] = std::string(RecSanku::BirthYear.Of(rec)) + "年" + std::string(RecSanku::BirthMonth.Of(rec)) + "月" +
            std::string(RecSanku::BirthDay.Of(rec)) + "日";
    std::string keiroText;
    KeiroToText(IntField(RecSanku::KeiroCD, rec), keiroText);
    c[9] = keiroText;
    // The sale columns are filled only when the sale entry carries the horse's own number.
    if (RecSanku::MarketKettoNum.Of(rec) == RecSanku::OwnKettoNum.Of(rec)) {
        c[8] = Utf8(Trimmed(RecSanku::MarketName.Of(rec)));
        const std::int64_t price = StrToInt64Def(RecSanku::SalePrice.Of(rec), 0);
        c[5] = price == 0 ? "" : FormatMoney(price);
        c[6] = std::string(RecSanku::SaleAge.Of(rec));
    }
    c[30] = std::string(RecSanku::OwnKettoNum.Of(rec));
    c[12] = Utf8(Trimmed(RecSanku::FatherName.Of(rec)));
    c[14] = Utf8(Trimmed(RecSanku::MotherName.Of(rec)));
    // Slot 2 is the sire's sire, and slot 4 below is the dam's sire.
    c[13] = Utf8(Trimmed(RecSanku::SlotName(2).Of(rec)));
    c[15] = Utf8(Trimmed(RecSanku::SlotName(4).Of(rec)));
    return 0;
}

// Compares one inbreeding line with the chosen generations, f1 and f2 on the sire's side, m1 and
// m2 on the dam's. Positions count from 1, and one past the end gives an empty view where substr
// would throw. With neither f1 nor m1 given each line passes, so f2 or m2 alone has no effect.
bool TSankuScan::MatchInbreedGenerations(std::string_view line, const std::string& f1, const std::string& f2,
                                         const std::string& m1, const std::string& m2)
{
    const auto at = [&](std::size_t pos1) -> std::string_view {
        return pos1 - 1 < line.size() ? line.substr(pos1 - 1, 1) : std::string_view();
    };
    const auto span = [&](std::size_t pos1, std::size_t n) -> std::string_view {
        return pos1 - 1 < line.size() ? line.substr(pos1 - 1, n) : std::string_view();
    };
    const std::string_view c45 = at(45), c47 = at(47), s45 = span(45, 3), c50 = at(50), c52 = at(52), s50 = span(50, 3),
                           t = span(49, 2);
    // Converted once and kept. The line is CP932, where each of these characters takes two bytes,
    // the length cut out for t.
    static const std::string Father = Utf8ToSjis("父"), Mother = Utf8ToSjis("母");
    // The order of the two generations does not matter: 3 and 4 match both 3+4 and 4+3.
    const auto pair = [](std::string_view s, const std::string& a, const std::string& b) {
        return s == a + "+" + b || s == b + "+" + a;
    };
    const auto one = [](const std::string& v, std::string_view x, std::string_view y) { return v == x || v == y; };
    const bool F1 = !f1.empty(), F2 = !f2.empty(), M1 = !m1.empty(), M2 = !m2.empty();
    if (!F1 && !M1) return true;
    if (F1 && !F2 && M1 && !M2) return one(f1, c45, c47) && one(m1, c50, c52);
    if (F1 && F2 && M1 && M2) return pair(s45, f1, f2) && pair(s50, m1, m2);
    if (F1 && F2 && M1 && !M2) return pair(s45, f1, f2) && one(m1, c50, c52);
    if (F1 && !F2 && M1 && M2) return one(f1, c45, c47) && pair(s50, m1, m2);
    // Sire's side only: f1 = 3 and f2 = 4 accept a line with 4+3 at positions 45 to 47 and 父 at
    // 49.
    if (F1 && F2 && !M1) return pair(s45, f1, f2) && t == Father;
    if (F1 && !F2 && !M1) return one(f1, c45, c47) && t != Mother;
    // For a cross on the dam's side alone the pair is looked for at 45 as well, and 母 at 49 tells
    // the side.
    if (!F1 && M1 && M2) return pair(s45, m1, m2) && t == Mother;
    if (!F1 && M1 && !M2) return one(m1, c50, c52) && t != Father;
    return false;
}

int TSankuScan::CheckHanro(std::string_view rec)
{
    if (!FJ.Hanro) return 0;
    if (!FRS.fsHC.IsOpen()) return -900;
    const std::string key = std::string(RecSanku::OwnKettoNum.Of(rec)) + "000000000000";
    if (FRS.ListHC(key) != 0) return 0;
    if (FRS.ResultList.empty()) return -900;
    const int n = StrToIntDef(SankuItems::At(SankuItems::Furlong(), FC.FurlongIndex), 0);
    const int m = StrToIntDef(SankuItems::At(SankuItems::RenzokuFurlong(), FC.RenzokuFurlongIndex), 0);
    const int k = StrToIntDef(SankuItems::At(SankuItems::KasokuFurlong(), FC.KasokuFurlongIndex), 0);
    // One workout that meets all given time conditions is enough, so the direction of the walk
    // does not change the result.
    for (auto it = FRS.ResultList.rbegin(); it != FRS.ResultList.rend(); ++it) {
        const std::string& h = *it;
        // Element 0 is a filler, so that the index equals the furlong number in both arrays.
        const double L[5] = {0, Lap(Hc::L1, h), Lap(Hc::L2, h), Lap(Hc::L3, h), Lap(Hc::L4, h)};
        const double T[5] = {0, L[1], Lap(Hc::T2, h), Lap(Hc::T3, h), Lap(Hc::T4, h)};
        if (FJ.Rap != 0 && !(L[1] <= FJ.Rap || L[2] <= FJ.Rap || L[3] <= FJ.Rap || L[4] <= FJ.Rap)) continue;
        if (FJ.Time != 0 && !(n >= 1 && n <= 4 && T[n] <= FJ.Time)) continue;
        if (FJ.RenzokuTime != 0) {
            bool ok = false;
            const double w = FJ.RenzokuTime;
            // Tries each run of m laps side by side, and every lap in the run must keep within the
            // limit. With m = 3 these are laps 1 to 3, then 2 to 4.
            if (m >= 2 && m <= 4)
                for (int j = 1; j + m - 1 <= 4 && !ok; ++j) {
                    ok = true;
                    for (int q = j; q < j + m; ++q)
                        ok = ok && L[q] <= w;
                }
            if (!ok) continue;
        }
        if (FJ.Kasoku && k >= 1) {
            bool ok = true;
            // Each lap must be shorter than the one numbered above it: k = 2 asks for L[1] < L[2]
            // and L[2] < L[3]. As k is at most 3, L[j + 1] stays inside the array.
            for (int j = k; j >= 1; --j)
                ok = ok && L[j] < L[j + 1];
            if (!ok) continue;
        }
        return 0;
    }
    return -900;
}

std::string TSankuScan::LineageOf(std::string_view breedingNum) const
{
    const auto it = FLineage.find(std::string(breedingNum));
    return it == FLineage.end() ? std::string() : it->second;
}

// Goes up the sire line and takes the first ancestor that has a lineage name. If none has one, the
// name stays empty, which fails a given condition and otherwise leaves the column empty.
int TSankuScan::CheckKeito(std::string_view rec)
{
    std::string name;
    for (const TRecordField& f : SireLine) {
        name = LineageOf(f.Of(rec));
        if (!name.empty()) break;
    }
    const std::string normalized = NormalizeSankuName(name);
    if (!FJ.Keito.empty() && !SjisContains(normalized, FJ.Keito)) return -900;
    FRow.Cols[28] = Utf8(normalized);
    return 0;
}

// Reads the masters once per record and then answers from FChoice until TestRecord clears
// FMasterRead. The buffers start as blanks of full record width, so the fields of a missing record
// read as blanks. With Banei the UM file is not read, so the choice can only be NU or none.
int TSankuScan::ReadKyosoba(std::string_view horseNumber)
{
    if (FMasterRead) return FChoice;
    FUM.assign(StoreWidth::UM, ' ');
    FNU.assign(StoreWidth::NU, ' ');
    if (!FC.Banei) {
        const std::int64_t row = FRS.FindUM(horseNumber);
        // Blanked again after a failed read, so that no partial record is taken for a horse.
        if (row >= 0 && FRS.ReadUM(row, FUM) != 0) FUM.assign(StoreWidth::UM, ' ');
    }
    const std::int64_t row = FRS.FindNU(horseNumber);
    if (row >= 0 && FRS.ReadNU(row, FNU) != 0) FNU.assign(StoreWidth::NU, ' ');
    FMasterRead = true;
    FChoice = ChooseKyosoba();
    return FChoice;
}

// Returns 0 for no master, 1 for UM and 2 for NU. Affiliation 3 in UM prefers the NU record if
// there is one. Otherwise a UM record that is not deleted wins, and a deleted one wins only if its
// deletion is later than the making of the NU record. The dates are compared as text, where blanks
// sort below digits, so a UM record without an NU partner still wins.
int TSankuScan::ChooseKyosoba() const
{
    const bool central = !IsBlankRecord(FUM), local = !IsBlankRecord(FNU);
    if (!central && !local) return 0;
    if (RecUM::SyozokuCD.Of(FUM) == "3") return local ? 2 : 1;
    const std::string_view deleted = RecUM::DeleteDate.Of(FUM);
    if (deleted == "00000000") return 1;
    return deleted > RecHeader::MakeDate.Of(FNU) ? 1 : 2;
}

bool TSankuScan::CheckMaster(const std::string& m, bool local)
{
    const std::string_view aff = RecUM::SyozokuCD.Of(m);
    if (FJ.JRAEntry && aff != "1" && aff != "2") return false;
    if (!FJ.HorseName.empty()) {
        const std::string name = NormalizeSankuName(Trimmed(RecUM::Bamei.Of(m)));
        if (FC.BameiCmp) {
            if (name != FJ.HorseName) return false;
            FExactHit = true;
        } else if (!SjisContains(name, FJ.HorseName)) {
            return false;
        }
    }
    // The affiliation is compared as a digit character: Tozai 2 wants '2'. The test for empty
    // keeps aff[0] valid.
    if (FJ.Tozai >= 1 && FJ.Tozai <= 4 && (aff.empty() || aff[0] != static_cast<char>('0' + FJ.Tozai))) return false;
    if (local && FJ.Banei && RecUM::KettoNum.Of(m).substr(0, 2) != "21") return false;
    if (FJ.Sex == 3 && RecUM::SexCD.Of(m) != "3") return false;
    if (!FJ.Banusi.empty() && !Normalized(RecUM::BanusiName.Of(m), FJ.Banusi)) return false;
    if (FJ.Nyukyu && RecUM::ZaikyuFlag.Of(m) != "1") return false;
    if (!FJ.Chokyosi.empty() && !Normalized(RecUM::ChokyosiRyakusyo.Of(m), FJ.Chokyosi)) return false;
    return true;
}

int TSankuScan::CheckKyosoba(std::string_view rec)
{
    FHooks.Yield();
    const int choice = ReadKyosoba(RecSanku::KettoNum.Of(rec));
    if (choice == 0) return -900;
    if (!CheckMaster(choice == 1 ? FUM : FNU, choice == 2)) return -900;
    // The condition is in 10,000 yen and the masters hold units of 100 yen: 500 becomes 50000.
    // Both masters count together, not just the chosen one.
    if (FJ.Prize != 0 && PrizeOf(FUM) + PrizeOf(FNU) < static_cast<std::int64_t>(FJ.Prize) * 100) return -900;
    return 0;
}

// If the master was read, CheckKyosoba has passed and FChoice is 1 or 2, so the name comes from
// that record. Otherwise the breeder file gives it by code, and an unknown code refuses the horse.
int TSankuScan::CheckSeisansya(std::string_view rec)
{
    std::string name;
    if (FMasterRead) {
        name = Trimmed(RecUM::BreederName.Of(FChoice == 2 ? FNU : FUM));
    } else {
        name = FRS.GetBRName(RecSanku::BreederCode.Of(rec));
        if (name.empty()) return -900;
    }
    if (!SjisContains(NormalizeSankuName(name), FJ.Seisansya)) return -900;
    // StoreHit replaces this with the master's breeder name when the horse has a master.
    FRow.Cols[16] = Utf8(Trimmed(name));
    return 0;
}

// A horse is refused when no FComment callback is set or when it reports no comment. The comment
// box asks only that a comment exists; without it all And words must occur and, if Or words were
// given, at least one of those.
int TSankuScan::CheckComment(std::string_view rec)
{
    std::string comment;
    if (!FComment || !FComment(Trimmed(RecSanku::MotherName.Of(rec)), IntField(RecSanku::BirthYear, rec),
                               StrToInt64Def(RecSanku::OwnKettoNum.Of(rec), 0), comment))
        return -900;
    if (FC.Comment) return 0;
    for (const std::string& k : FJ.AndKeywords)
        if (comment.find(k) == std::string::npos) return -900;
    if (FJ.HasOrKeywords) {
        const bool any = std::any_of(FJ.OrKeywords.begin(), FJ.OrKeywords.end(),
                                     [&](const std::string& k) { return comment.find(k) != std::string::npos; });
        if (!any) return -900;
    }
    return 0;
}

int TSankuScan::CheckHaha(std::string_view rec)
{
    // 1. The dam in the breeding-horse file: her age at the foal's birth and import class.
    int age = 0;
    std::string damHorseNum;
    const std::int64_t hnRow = FRS.FindHN(RecSanku::MotherNum.Of(rec));
    if (hnRow >= 0 && FRS.ReadHN(hnRow, FBuffer) == 0) {
        const int y = IntField(RecSanku::BirthYear, rec), b = IntField(Hn::BirthYear, FBuffer);
        if (y != 0 && b != 0) {
            // A foal of 2015 from a mare of 2005 gives 10. If either year is missing the age stays
            // 0, and because the smallest age accepted as a condition is 1, it matches no tested
            // age.
            age = y - b;
            FRow.Cols[19] = std::to_string(age) + "歳";
        }
        MotikomiKubunToText(IntField(Hn::Motikomi, FBuffer), FRow.Cols[25]);
        damHorseNum = std::string(Hn::HorseNum.Of(FBuffer));
    }
    // 2. Her age: a range with "範囲指定", else the first edit's value when it is given.
    if (FJ.HasHahaAge) {
        if (FC.HahaBareiRange) {
            if (age < FJ.HahaAgeFrom || age > FJ.HahaAgeTo) return -900;
        } else if (!BlankText(FC.HahaBarei1) && age != FJ.HahaAgeFrom) {
            return -900;
        }
    }
    // 3. Import class.
    const std::string motikomi = SankuItems::At(SankuItems::HahaMotikomi(), FC.HahaMotikomiIndex);
    if (!motikomi.empty() && motikomi != FRow.Cols[25]) return -900;
    // 4. Her own race record: central registration and prize money (64-bit yen).
    int affiliation = 0;
    std::int64_t prize = 0;
    FDamUM.clear();
    FDamNU.clear();
    if (!TrimSjis(damHorseNum).empty()) {
        const std::int64_t um = FRS.FindUM(damHorseNum);
        if (um >= 0 && FRS.ReadUM(um, FDamUM) == 0) {
            affiliation = IntField(RecUM::SyozokuCD, FDamUM);
            prize = TUmaLookup::PrizeYen(FDamUM);
        }
        const std::int64_t nu = FRS.FindNU(damHorseNum);
        if (nu >= 0 && FRS.ReadNU(nu, FDamNU) == 0) {
            // Affiliation 1 or 2 from UM stands, while 0 or 3 gives way to the NU record. The
            // prize money is added in either case.
            if (affiliation == 0 || affiliation == 3) affiliation = IntField(RecUM::SyozokuCD, FDamNU);
            prize += TUmaLookup::PrizeYen(FDamNU);
        }
    }
    // 5, 6. Registration.
    if (affiliation == 1 || affiliation == 2) FRow.Cols[26] = "有";
    const std::string touroku = SankuItems::At(SankuItems::TourokuUmu(), FC.TourokuUmuIndex);
    if (!touroku.empty() && touroku != FRow.Cols[26]) return -900;
    // 7, 8. Prize money.
    if (FJ.HahaPrize != 0 && prize < static_cast<std::int64_t>(FJ.HahaPrize) * 10000) return -900;
    FRow.Cols[20] = FormatMoney(prize);
    // 9. A placeholder name, replaced by the horse's own when it has a master record.
    if (!FMasterRead) {
        const std::string dam = Trimmed(RecSanku::MotherName.Of(rec));
        // The dam's name, の and the last two digits of the birth year: a foal of 2015 ends in 15.
        FRow.Cols[0] =
            dam.empty() ? "データ無し" : Utf8(dam) + "の" + std::string(RecSanku::BirthYear.Of(rec).substr(2, 2));
    }
    return 0;
}

// The sums start anew for each record and are shared by both tests. CheckKyodai must run first,
// because CheckKinsin adds to its totals and skips the dam when SiblingsAdded is set.
int TSankuScan::CheckRelatives(std::string_view rec)
{
    FSums = TKyodaiSums();
    if (CheckKyodai(rec) != 0) return -900;
    return CheckKinsin(rec);
}

namespace {

std::int64_t AverageRoundedUp(const TKyodaiSums& s)
{
    // Adding Count - 1 makes the integer division round up: 10 over 3 gives (10 + 2) / 3 = 4.
    // Without relatives the result is 0, not a division by zero.
    return s.Count > 0 ? (s.Total + s.Count - 1) / s.Count : 0;
}

// A relatives' amount condition in 10,000 yen (0: none) against the amount in yen.
bool Below(std::int64_t yen, std::int32_t condition)
{
    // Widened before the multiplication, because in 32 bits a condition above 214748 would
    // overflow.
    return condition != 0 && yen < static_cast<std::int64_t>(condition) * 10000;
}

} // namespace

// Blank inputs save the whole search. A typed 0 does not: it refuses no horse, but the sums are
// made and the columns filled. BrNotRaceHorse takes the siblings from the yearly offspring files,
// otherwise they come from the sibling indexes of the masters.
int TSankuScan::CheckKyodai(std::string_view rec)
{
    if (BlankText(FC.BrAvg) && BlankText(FC.BrMax) && !FC.BrNasi) return 0;
    if (FC.BrNotRaceHorse)
        SearchSankuFolder(rec, RecSanku::SlotBreedingNum(1).Of(rec), RecSanku::SlotBirthYear(1).Of(rec), SankuFolder());
    else
        AddOffspringOf(rec, 1);
    FSums.SiblingsAdded = true;
    if (FSums.Count > 0) {
        FSums.Average = AverageRoundedUp(FSums);
        // BrNasi asks for horses without siblings, so one counted sibling is enough to refuse.
        if (FC.BrNasi) return -900;
    }
    if (Below(FSums.Average, FJ.BrAvg) || Below(FSums.Highest, FJ.BrMax)) return -900;
    FRow.Cols[21] = FormatMoney(FSums.Average);
    FRow.Cols[22] = FormatMoney(FSums.Highest);
    return 0;
}

// Average and highest amount cover the offspring of all three mares together, so one rich relative
// in any branch can meet the maximum condition.
int TSankuScan::CheckKinsin(std::string_view rec)
{
    if (BlankText(FC.KinsinAvg) && BlankText(FC.KinsinMax)) return 0;
    // The dam's offspring (unless the siblings' test added them), then the granddam's
    // and the great-granddam's: the sums take them all.
    for (int slot : {1, 5, 13}) {
        // The dam of slot p is in slot 2p + 3: the dam in 1 leads to the granddam in 5 and the
        // great-granddam in 13.
        if (slot == 1 && FSums.SiblingsAdded) continue;
        if (FC.BrNotRaceHorse)
            SearchSankuFolder(rec, RecSanku::SlotBreedingNum(slot).Of(rec), RecSanku::SlotBirthYear(slot).Of(rec),
                              SankuFolder());
        else
            AddOffspringOf(rec, slot);
    }
    if (FSums.Count > 0) FSums.Average = AverageRoundedUp(FSums);
    if (Below(FSums.Average, FJ.KinsinAvg) || Below(FSums.Highest, FJ.KinsinMax)) return -900;
    FRow.Cols[23] = FormatMoney(FSums.Average);
    FRow.Cols[24] = FormatMoney(FSums.Highest);
    return 0;
}

// Walks the sibling indexes for the foals of the mare in this slot. An entry begins with the
// mare's number (10 characters) followed by the foal's (10), so the mare's number with ten zeros
// stands before her first foal, and the walk ends where the mare changes. A slot without a
// four-digit birth year adds nothing.
void TSankuScan::AddOffspringOf(std::string_view rec, int slot)
{
    const std::string_view mare = RecSanku::SlotBreedingNum(slot).Of(rec);
    if (!IsDigitText(RecSanku::SlotBirthYear(slot).Of(rec), 4)) return;
    const std::string key = std::string(mare) + "0000000000";
    const std::string_view self = RecSanku::OwnKettoNum.Of(rec);
    struct TWalk
    {
        TIndexFile& Index;
        std::int64_t (TReadStructure::*Locate)(std::string_view);
        void (TSankuScan::*Add)(std::string_view);
    };
    // UM comes first and NU second. AddLocalKyodaiPrize drops horses that are also in UM, so a
    // horse in both files is counted once.
    const TWalk walks[] = {{FRS.fsUM2Idx, &TReadStructure::LocateUMKyodai, &TSankuScan::AddKyodaiPrize},
                           {FRS.fsNU2Idx, &TReadStructure::LocateNUKyodai, &TSankuScan::AddLocalKyodaiPrize}};
    for (const TWalk& w : walks) {
        if (!w.Index.IsOpen()) continue;
        std::int64_t pos = (FRS.*w.Locate)(key);
        if (pos < 0) continue;
        // The position moves on inside the condition, so the continue below still reaches the next
        // entry.
        while (w.Index.ReadEntry(pos++, FEntry) && FEntry.compare(0, 10, mare) == 0) {
            FHooks.Yield();
            const std::string horse = FEntry.substr(10, 10);
            if (!FC.BrSelf && horse == self) continue;
            (this->*w.Add)(horse);
        }
    }
}

void TSankuScan::SearchSankuFolder(std::string_view rec, std::string_view mare, std::string_view birthYear,
                                   const std::string& folder)
{
    const std::string self(RecSanku::OwnKettoNum.Of(rec));
    FLookup.SearchSankuFolder(mare, birthYear, folder, TDamKey::Pedigree, CurrentYear(), [&](const std::string& foal) {
        const std::string ketto(RecSanku::OwnKettoNum.Of(foal));
        // The first foal of the mare in the file is the horse itself: nothing from this file.
        if (!FC.BrSelf && ketto == self) return;
        AddKyodaiPrize(ketto);
    });
}

// A foal without a master adds 0 but still raises Count and so lowers the average. The first
// letter of each record is tested before its prize is read, so a blank or foreign record adds
// nothing.
void TSankuScan::AddKyodaiPrize(std::string_view horseNum)
{
    const TUmaMasters m = FLookup.ReadMasters(horseNum);
    std::int64_t prize = 0;
    if (m.HasUM() && m.UM[0] == 'U') prize += TUmaLookup::PrizeYen(m.UM);
    if (m.HasNU() && m.NU[0] == 'N') prize += TUmaLookup::PrizeYen(m.NU);
    FSums.Total += prize;
    FSums.Highest = std::max(FSums.Highest, prize);
    ++FSums.Count;
}

void TSankuScan::AddLocalKyodaiPrize(std::string_view horseNum)
{
    // A horse in both masters was counted through the central sibling index.
    if (FLookup.SearchUMIndex(horseNum, GetUMIdxPath()) >= 0) return;
    std::int64_t prize = 0;
    // SearchUMIndex serves both index files; the path decides which one it searches.
    const std::int64_t row = FLookup.SearchUMIndex(horseNum, GetNUIdxPath());
    if (row >= 0 && FLookup.ReadRecord(GetNUDatPath(), row, StoreWidth::NU, FKyodaiNU) && FKyodaiNU[0] == 'N')
        prize = TUmaLookup::PrizeYen(FKyodaiNU);
    FSums.Total += prize;
    FSums.Highest = std::max(FSums.Highest, prize);
    ++FSums.Count;
}
