#include "import/ClassInbreed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QLocale>
#include <QString>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/UnitRecordBlocks.h"
#include "store/ClassReadStructure.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreLayout.h"
#include "store/UnitSankuRecord.h"

// ---------------------------------------------------------------------------------------
// TNameList

namespace {

// The lines of a text file without their CR LF or LF; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

} // namespace

struct TNameList::TImpl
{
    struct TEntry
    {
        QCollatorSortKey Key;
        QString Folded;
        std::string Bytes;
    };
    struct TLess
    {
        bool operator()(const TEntry& a, const TEntry& b) const
        {
            const int c = a.Key.compare(b.Key);
            if (c != 0) return c < 0;
            return a.Folded < b.Folded;
        }
    };

    QCollator Collator{QLocale(QLocale::Japanese, QLocale::Japan)};
    std::set<TEntry, TLess> Entries;
    std::unordered_set<std::string> Tried; // byte forms already offered

    static QString Fold(const QString& s)
    {
        QString out = s;
        for (QChar& c : out) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A)) c = QChar(static_cast<char16_t>(u + 0x20));
        }
        return out;
    }
};

TNameList::TNameList() : F(std::make_unique<TImpl>()) {}

TNameList::~TNameList() = default;

void TNameList::Clear()
{
    F->Entries.clear();
    F->Tried.clear();
}

bool TNameList::Add(std::string_view name)
{
    // Most names of a year file repeat; only a byte form not seen before is collated.
    if (!F->Tried.emplace(name).second) return false;
    const QString folded = TImpl::Fold(QString::fromStdString(SjisToUtf8(name)));
    TImpl::TEntry e{F->Collator.sortKey(folded), folded, std::string(name)};
    return F->Entries.insert(std::move(e)).second;
}

std::size_t TNameList::Count() const
{
    return F->Entries.size();
}

std::vector<std::string> TNameList::Names() const
{
    std::vector<std::string> out;
    out.reserve(F->Entries.size());
    for (const auto& e : F->Entries)
        out.push_back(e.Bytes);
    return out;
}

void TNameList::LoadFromFile(const std::string& path)
{
    for (const std::string& line : ReadLines(path))
        if (!line.empty()) Add(line);
}

// ---------------------------------------------------------------------------------------
// The calculator

namespace {

constexpr std::size_t SourceLength = SankuLayout::KettoBlockOffset + SankuLayout::KettoBlockLength - 10;
constexpr const char* ZeroNumber = "0000000000";

// Generation and table slot of the record's k-th ancestor (breadth-first order).
void SlotOfAncestor(int k, int& generation, int& slot)
{
    int g = 0, first = 0;
    while (k >= first + (2 << g)) {
        first += 2 << g;
        ++g;
    }
    generation = g;
    slot = (k - first) * (16 >> g);
}

// The text of a field up to its first zero byte.
std::string_view UpToZero(const char* p, std::size_t n)
{
    const void* z = std::memchr(p, 0, n);
    return {p, z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : n};
}

const std::string& Sjis(const char* utf8)
{
    // Converted once; the texts below are fixed.
    static std::vector<std::pair<const char*, std::string>> cache;
    for (const auto& [k, v] : cache)
        if (k == utf8) return v;
    cache.emplace_back(utf8, Utf8ToSjis(utf8));
    return cache.back().second;
}

const char* const CrossMarkText = "×";
const char* const SireSideText = "(父方)";
const char* const DamSideText = "(母方)";

bool IsPlainNumber(std::string_view s)
{
    const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7F; };
    return !s.empty() && plain(static_cast<unsigned char>(s.front())) && plain(static_cast<unsigned char>(s.back()));
}

} // namespace

TInbreed::TInbreed(TReadStructure* readStructure)
    : FRS(readStructure), FList1(std::make_unique<TNameList>()), FList2(std::make_unique<TNameList>()),
      FList3(std::make_unique<TNameList>())
{
    ClearPedigree();
}

TInbreed::~TInbreed() = default;

void TInbreed::ClearPedigree()
{
    for (auto& gen : FTable)
        for (auto& b : gen) {
            b.BreedingNum.clear();
            b.Name.clear();
            b.CrossMark = 0;
            b.ChildMark = 0;
        }
    for (int i = 1; i <= LineCount; ++i) {
        FLines[static_cast<std::size_t>(i)].CrossLine.clear();
        FLines[static_cast<std::size_t>(i)].InbreedLine.clear();
    }
}

void TInbreed::LoadPedigree(std::string_view source)
{
    if (source.size() < SourceLength) throw std::invalid_argument("TInbreed.LoadPedigree: short pedigree block");
    const char* block = source.data() + (SankuLayout::KettoBlockOffset - 10);
    for (int k = 0; k < SankuLayout::SlotCount; ++k) {
        int g, s;
        SlotOfAncestor(k, g, s);
        const char* p = block + SankuLayout::SlotOffset(k);
        _BloodInfo& b = FTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)];
        b.BreedingNum.assign(UpToZero(p + SankuLayout::SlotBreedingNum.Offset, SankuLayout::SlotBreedingNum.Width));
        b.Name.assign(UpToZero(p + SankuLayout::SlotName.Offset, SankuLayout::SlotName.Width));
    }
}

void TInbreed::SetChildMark(std::array<std::array<_BloodInfo, SlotCount>, GenerationCount>& table, int g, int j)
{
    _BloodInfo& b = table[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)];
    if (g < 1) {
        b.ChildMark = 0;
        return;
    }
    const int e = 32 >> g;
    const int child = j % e == 0 ? j : j - e / 2;
    b.ChildMark = table[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(child)].CrossMark;
}

void TInbreed::FindNextCross(int& counter)
{
    std::string search;
    std::string sireSide, damSide;
    bool found = false, firstMarked = false;
    long double share = 0;
    int firstG = -1, firstS = -1;
    // Past the table's last line a cross is not recorded: its start is taken, nothing marked.
    const bool room = counter >= 1 && counter <= LineCount;
    const auto addSide = [&](int g, int s) {
        std::string& side = s < 16 ? sireSide : damSide;
        if (!side.empty()) side += '+';
        side += static_cast<char>('1' + g);
    };
    for (int g = 0; g < GenerationCount; ++g) {
        const int step = 16 >> g;
        for (int s = 0; s < SlotCount; s += step) {
            _BloodInfo& b = FTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)];
            if (search.empty()) {
                if (b.BreedingNum.empty() || b.BreedingNum == ZeroNumber) continue;
                search = TrimSjis(b.BreedingNum);
                b.BreedingNum.clear();
                firstG = g;
                firstS = s;
                if (!search.empty() && !room) return;
                continue;
            }
            if (b.BreedingNum != search || b.CrossMark != 0) continue;
            found = true;
            b.CrossMark = counter;
            if (!firstMarked) {
                _BloodInfo& first = FTable[static_cast<std::size_t>(firstG)][static_cast<std::size_t>(firstS)];
                first.CrossMark = counter;
                SetChildMark(FTable, firstG, firstS);
                addSide(firstG, firstS);
                share = 50.0L / static_cast<long double>(1 << firstG);
                firstMarked = true;
            }
            SetChildMark(FTable, g, s);
            addSide(g, s);
            share += 50.0L / static_cast<long double>(1 << g);
        }
    }
    if (!found) return;
    counter += 1;
    const _BloodInfo& first = FTable[static_cast<std::size_t>(firstG)][static_cast<std::size_t>(firstS)];
    char shareField[16];
    std::snprintf(shareField, sizeof shareField, "%6.6s", FormatShare(share).c_str());
    std::string line = first.Name;
    line += shareField;
    line += "  ";
    char sideField[64];
    if (!sireSide.empty() && !damSide.empty()) {
        std::snprintf(sideField, sizeof sideField, "%3s", sireSide.c_str());
        line += sideField;
        line += Sjis(CrossMarkText);
        line += damSide;
    } else if (!sireSide.empty()) {
        std::snprintf(sideField, sizeof sideField, "%3s", sireSide.c_str());
        line += sideField;
        line += Sjis(SireSideText);
    } else {
        std::snprintf(sideField, sizeof sideField, "%3s", damSide.c_str());
        line += sideField;
        line += Sjis(DamSideText);
    }
    FLines[static_cast<std::size_t>(counter - 1)].CrossLine = std::move(line);
}

void TInbreed::DropDerivedCrosses()
{
    for (int i = GenerationCount - 1; i >= 1; --i)
        for (int j = SlotCount - 1; j >= 0; --j) {
            const int a = FTable[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].CrossMark;
            if (a <= 0 || a > LineCount) continue;
            const int b = FTable[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].ChildMark;
            bool kept = false;
            for (int g = i; g >= 1; --g)
                for (int s = SlotCount - 1; s >= 0; --s) {
                    const _BloodInfo& o = FTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)];
                    if (o.CrossMark != a) continue;
                    if (o.ChildMark != b || b == 0) {
                        FLines[static_cast<std::size_t>(a)].InbreedLine = FLines[static_cast<std::size_t>(a)].CrossLine;
                        kept = true;
                    }
                }
            if (kept) continue;
            for (int g = GenerationCount - 1; g >= 1; --g)
                for (auto& o : FTable[static_cast<std::size_t>(g)])
                    if (o.CrossMark == a) o.CrossMark = -1;
        }
}

bool TInbreed::HasRepeatedNumber() const
{
    std::array<std::string_view, SankuLayout::SlotCount> nums;
    std::size_t n = 0;
    for (int g = 0; g < GenerationCount; ++g)
        for (int s = 0; s < SlotCount; s += 16 >> g) {
            const std::string& b = FTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)].BreedingNum;
            if (b.empty() || b == ZeroNumber) continue;
            // A number with blanks or other bytes at its ends may match once trimmed:
            // leave such pedigrees to the full walk.
            if (!IsPlainNumber(b)) {
                if (TrimSjis(b).empty()) continue; // blank: taken, never matched
                return true;
            }
            nums[n++] = b;
        }
    std::sort(nums.begin(), nums.begin() + static_cast<std::ptrdiff_t>(n));
    return std::adjacent_find(nums.begin(), nums.begin() + static_cast<std::ptrdiff_t>(n)) !=
           nums.begin() + static_cast<std::ptrdiff_t>(n);
}

void TInbreed::TakeSlotsWithoutCrosses()
{
    // What the 61 searches leave when none finds a second occurrence: each takes the
    // next slot that can start a search (a blank one is taken on the way).
    int calls = 0;
    for (int g = 0; g < GenerationCount && calls < SearchCount; ++g)
        for (int s = 0; s < SlotCount && calls < SearchCount; s += 16 >> g) {
            std::string& b = FTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)].BreedingNum;
            if (b.empty() || b == ZeroNumber) continue;
            const bool blank = !IsPlainNumber(b) && TrimSjis(b).empty();
            b.clear();
            if (!blank) ++calls;
        }
}

int TInbreed::FindCrosses(std::string_view sankuRecord)
{
    ClearPedigree();
    LoadPedigree(sankuRecord.substr(std::min<std::size_t>(10, sankuRecord.size())));
    if (!HasRepeatedNumber()) {
        TakeSlotsWithoutCrosses();
        return 0;
    }
    int counter = 1;
    for (int k = 0; k < SearchCount; ++k)
        FindNextCross(counter);
    return std::min(counter - 1, LineCount);
}

int TInbreed::FindInbreeds(std::string_view sankuRecord)
{
    const int n = FindCrosses(sankuRecord);
    if (n > 0) DropDerivedCrosses();
    return n;
}

std::vector<std::string> TInbreed::InbreedLines() const
{
    std::vector<std::string> out;
    for (int i = 1; i <= LineCount; ++i)
        if (!InbreedLine(i).empty()) out.push_back(InbreedLine(i));
    return out;
}

std::string TInbreed::FormatShare(long double share)
{
    // Every share is a multiple of 3.125, so the ties are exact and go to the even one.
    const long double scaled = std::nearbyintl(share * 100.0L);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g%%", static_cast<double>(scaled) * 0.01);
    return buf;
}

std::string TInbreed::LineName(std::string_view line)
{
    return TrimSjis(line.substr(0, std::min(line.size(), LineNameLength)));
}

std::string_view TInbreed::LineGenerations(std::string_view line)
{
    return line.size() > LineGenerationOffset ? line.substr(LineGenerationOffset) : std::string_view();
}

// ---------------------------------------------------------------------------------------
// The name lists

namespace {

// UM and NU fields of the person lists (the same places in both records).
constexpr TRecordField TrainerShortName{854, 8};
constexpr TRecordField BreederName{890, 72};
constexpr TRecordField OwnerName{988, 64};
// Names in the offspring record.
constexpr TRecordField SireName{106, 36};
constexpr TRecordField SiresSireName{412, 36};
constexpr TRecordField DamsSireName{718, 36};

void AddTrimmed(TNameList& list, std::string_view field)
{
    const std::string name = TrimSjis(field);
    if (!name.empty()) list.Add(name);
}

} // namespace

int TInbreed::CurrentYear() const
{
    return FYear > 0 ? FYear : QDate::currentDate().year();
}

TReadStructure* TInbreed::Store() const
{
    return FRS ? FRS : GetReadStructure();
}

bool TInbreed::OpenYear(int year)
{
    TReadStructure* rs = Store();
    if (!rs) return false;
    char key[16];
    std::snprintf(key, sizeof key, "%04d", year);
    // Another year file left open would be read in its place.
    if (rs->fsSK.IsOpen() && rs->fsSK.Path() != GetSKDatPath(key)) rs->CloseSK();
    return rs->OpenSK(key) == 0;
}

void TInbreed::LoadList(TNameList& list, const char* fileName)
{
    const std::string path = ComboBoxPath(fileName);
    EnsureFileExists(path);
    list.Clear();
    list.LoadFromFile(path);
}

void TInbreed::WriteLists(std::initializer_list<std::pair<const TNameList*, const char*>> lists)
{
    // Every file is written beside its target first, so a failure leaves all of them
    // as they were; then each takes its target's place. A list whose file already holds
    // its bytes is left alone: most imports add no name, and each rewrite costs two syncs.
    std::vector<std::unique_ptr<TReplacingWriter>> writers;
    std::string bytes;
    std::vector<char> stored;
    for (const auto& [list, fileName] : lists) {
        const std::string path = ComboBoxPath(fileName);
        bytes.clear();
        for (const std::string& name : list->Names()) {
            bytes += name;
            bytes += "\r\n";
        }
        if (StoreFileSize(path) == static_cast<std::int64_t>(bytes.size())) {
            try {
                ReadWholeFile(path, stored);
                if (std::string_view(stored.data(), stored.size()) == bytes) continue;
            } catch (const std::exception&) {
                // Unreadable: write it again below.
            }
        }
        auto w = std::make_unique<TReplacingWriter>(path, path + ".tmp");
        w->Write(bytes.data(), bytes.size());
        writers.push_back(std::move(w));
    }
    for (auto& w : writers)
        w->Commit();
}

int TInbreed::MakeInbreedList()
{
    TNameList list;
    LoadList(list, InbreedFile);
    TReadStructure* rs = Store();
    const int y = CurrentYear();
    for (int year : {y - 2, y - 3}) {
        if (!OpenYear(year)) continue;
        try {
            ForEachStoreRecord(rs->fsSK, StoreWidth::SK, FHooks, [&](std::string_view rec) {
                if (FindInbreeds(rec) == 0) return;
                for (int i = 1; i <= LineCount; ++i) {
                    if (InbreedLine(i).empty()) continue;
                    const std::string name = LineName(InbreedLine(i));
                    if (!name.empty()) list.Add(name);
                }
            });
        } catch (...) {
            rs->CloseSK();
            throw;
        }
        rs->CloseSK();
    }
    WriteLists({{&list, InbreedFile}});
    return 0;
}

int TInbreed::MakeSireLists()
{
    LoadList(*FList1, FatherFile);
    LoadList(*FList2, FFatherFile);
    LoadList(*FList3, MFatherFile);
    TReadStructure* rs = Store();
    const int y = CurrentYear();
    for (int year = y - 1; year >= y - 10; --year) {
        if (!OpenYear(year)) continue;
        try {
            ForEachStoreRecord(rs->fsSK, StoreWidth::SK, FHooks, [&](std::string_view rec) {
                AddTrimmed(*FList1, SireName.Of(rec));
                AddTrimmed(*FList2, SiresSireName.Of(rec));
                AddTrimmed(*FList3, DamsSireName.Of(rec));
            });
        } catch (...) {
            rs->CloseSK();
            throw;
        }
        rs->CloseSK();
    }
    WriteLists({{FList1.get(), FatherFile}, {FList2.get(), FFatherFile}, {FList3.get(), MFatherFile}});
    return 0;
}

void TInbreed::PersonPass(bool local)
{
    TReadStructure* rs = Store();
    if (!rs) return;
    local ? rs->OpenNU() : rs->OpenUM();
    TIndexFile& idx = local ? rs->fsNUIdx : rs->fsUMIdx;
    const int y = CurrentYear();
    bool met = false;
    std::int64_t unread = 0;
    try {
        if (idx.IsOpen()) {
            // Youngest horses first: the index is ordered by horse number, which begins
            // with the birth year, so the pass ends at the first horse older than the range.
            for (std::int64_t n = idx.Count() - 1; n >= 0; --n) {
                FHooks.Yield();
                const char* entry = idx.Entry(n);
                if (!entry) break;
                const std::string_view e(entry, idx.Width());
                const int birth = static_cast<int>(TRecordField{0, 4}.IsDigits(e) ? TRecordField{0, 4}.AsInt(e) : 0);
                if (birth < y - 6 || birth > y - 2) {
                    if (met) break;
                    continue;
                }
                met = true;
                const std::int64_t row = EntryRow(entry, IdxLayout::UM);
                if ((local ? rs->ReadNU(row, FRecord) : rs->ReadUM(row, FRecord)) != 0) {
                    ++unread;
                    continue;
                }
                AddTrimmed(*FList1, OwnerName.Of(FRecord));
                AddTrimmed(*FList2, BreederName.Of(FRecord));
                AddTrimmed(*FList3, TrainerShortName.Of(FRecord));
            }
        }
    } catch (...) {
        local ? rs->CloseNU() : rs->CloseUM();
        throw;
    }
    local ? rs->CloseNU() : rs->CloseUM();
    if (unread > 0 && ErrorLog)
        ErrorLog->WriteLog(std::string("TInbreed.MakePersonLists: ") + (local ? "NU" : "UM") +
                           " の索引が指すレコードを読めませんでした: " + std::to_string(unread) + " 件");
}

int TInbreed::MakePersonLists()
{
    LoadList(*FList1, BanusiFile);
    LoadList(*FList2, SeisansyaFile);
    LoadList(*FList3, ChokyosiFile);
    PersonPass(false);
    PersonPass(true);
    WriteLists({{FList1.get(), BanusiFile}, {FList2.get(), SeisansyaFile}, {FList3.get(), ChokyosiFile}});
    return 0;
}

std::string TInbreed::ComboBoxPath(std::string_view fileName)
{
    if (fileName.empty() || fileName.find_first_of("/\\") != std::string_view::npos || fileName == "." ||
        fileName == "..")
        return {};
    std::string path = GetProgramFolder() + "/Data/ComboBox/";
    path += fileName;
    return path;
}

std::vector<std::string> TInbreed::ReadNameList(std::string_view fileName)
{
    return ReadLines(ComboBoxPath(fileName));
}
