#include "import/ClassInbreed.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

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
#include "store/ClassStoreCheck.h"
#include "store/StoreFile.h"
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

// Strings found by a view of their bytes, without making a string of the view.
struct TViewHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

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
    // Byte forms already offered, found without making a string of each name offered.
    std::unordered_set<std::string, TViewHash, std::equal_to<>> Tried;
    // Names of a written file not yet collated, in list order.
    std::vector<std::string> Uncollated;

    static QString Fold(const QString& s)
    {
        QString out = s;
        for (QChar& c : out) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A)) c = QChar(static_cast<char16_t>(u + 0x20));
        }
        return out;
    }
    void Insert(std::string bytes)
    {
        const QString folded = Fold(QString::fromStdString(SjisToUtf8(bytes)));
        TEntry e{Collator.sortKey(folded), folded, std::move(bytes)};
        Entries.insert(std::move(e));
    }
    void Collate()
    {
        for (std::string& name : Uncollated)
            Insert(std::move(name));
        Uncollated.clear();
    }
};

TNameList::TNameList() : F(std::make_unique<TImpl>()) {}

TNameList::~TNameList() = default;

void TNameList::Clear()
{
    F->Entries.clear();
    F->Tried.clear();
    F->Uncollated.clear();
}

bool TNameList::Add(std::string_view name)
{
    // Most names of a year file repeat; only a byte form not seen before is collated.
    if (F->Tried.find(name) != F->Tried.end()) return false;
    F->Tried.emplace(name);
    F->Collate();
    const std::size_t before = F->Entries.size();
    F->Insert(std::string(name));
    return F->Entries.size() != before;
}

std::size_t TNameList::Count() const
{
    return F->Entries.size() + F->Uncollated.size();
}

std::vector<std::string> TNameList::Names() const
{
    if (!F->Uncollated.empty()) return F->Uncollated; // nothing added since the load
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

void TNameList::LoadWrittenFile(const std::string& path)
{
    F->Collate();
    if (!F->Entries.empty()) {
        LoadFromFile(path);
        return;
    }
    for (std::string& line : ReadLines(path))
        if (!line.empty() && F->Tried.emplace(line).second) F->Uncollated.push_back(std::move(line));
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
// Offspring records per read of a year file (about 300 KB).
constexpr std::size_t YearBlockRecords = 64;

void AddTrimmed(TNameList& list, std::string_view field)
{
    const std::string_view name = TrimSjisView(field);
    if (!name.empty()) list.Add(name);
}

// The 36-byte name fields already offered to a list: most sires repeat through a year
// file, and a field seen before adds nothing, so it is passed over without trimming or
// hashing its text. Direct-mapped: a field whose slot another took is offered again,
// which adds nothing either.
class TSeenNameFields
{
public:
    static constexpr std::size_t Width = 36;

    TSeenNameFields() : FSlots(SlotCount * Width, '\0') {}
    // True when the field was offered before; otherwise notes it.
    bool Seen(std::string_view field)
    {
        if (field.size() != Width) return false;
        std::uint64_t w[4];
        std::uint32_t tail;
        std::memcpy(w, field.data(), sizeof w);
        std::memcpy(&tail, field.data() + sizeof w, sizeof tail);
        std::uint64_t h = w[0] ^ std::rotl(w[1], 17) ^ std::rotl(w[2], 31) ^ std::rotl(w[3], 47) ^ tail;
        h *= 0x9E3779B97F4A7C15ull;
        const std::size_t slot = static_cast<std::size_t>(h >> (64 - SlotBits));
        char* kept = FSlots.data() + slot * Width;
        if (FUsed[slot] && std::memcmp(kept, field.data(), Width) == 0) return true;
        std::memcpy(kept, field.data(), Width);
        FUsed[slot] = true;
        return false;
    }

private:
    static constexpr int SlotBits = 9;
    static constexpr std::size_t SlotCount = std::size_t{1} << SlotBits;
    std::vector<char> FSlots;
    std::bitset<SlotCount> FUsed;
};
static_assert(SireName.Width == TSeenNameFields::Width && SiresSireName.Width == TSeenNameFields::Width &&
              DamsSireName.Width == TSeenNameFields::Width);

// The names of a pass read out of order, each with the earliest place in the pass's
// order that has it; AddTo adds them to a list in that order.
class TFirstHorses
{
public:
    void Note(std::string_view field, std::size_t place)
    {
        const std::string_view name = TrimSjisView(field);
        if (name.empty()) return;
        const auto it = FFirst.find(name);
        if (it == FFirst.end())
            FFirst.emplace(std::string(name), place);
        else if (place < it->second)
            it->second = place;
    }
    void AddTo(TNameList& list) const
    {
        std::vector<std::pair<std::size_t, std::string_view>> names;
        names.reserve(FFirst.size());
        for (const auto& [name, place] : FFirst)
            names.emplace_back(place, name);
        std::sort(names.begin(), names.end());
        for (const auto& [place, name] : names)
            list.Add(name);
    }

private:
    std::unordered_map<std::string, std::size_t, TViewHash, std::equal_to<>> FFirst;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The stamp of the list builds

namespace {

// Raised whenever what a build takes from its sources changes.
constexpr const char* StampVersion = "combo lists 1";

// A file's identity and state: inode, size and the times of its last change in
// nanoseconds ("-" when missing). Writing a file changes its times, replacing it its inode.
struct TFileState
{
    std::string Text;
    std::int64_t Modified = 0;
};

TFileState StateOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {"-", 0};
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    TFileState out;
    out.Modified = ns(st.st_mtim);
    out.Text = std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' + std::to_string(out.Modified) +
               ' ' + std::to_string(ns(st.st_ctim));
    return out;
}

std::uint64_t Fnv1a(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// A list file as its content: size and hash ("-" when it cannot be read).
std::string ListState(const std::string& path)
{
    std::vector<char> bytes;
    try {
        ReadWholeFile(path, bytes);
    } catch (const std::exception&) {
        return "-";
    }
    return std::to_string(bytes.size()) + ' ' + std::to_string(Fnv1a(std::string_view(bytes.data(), bytes.size())));
}

} // namespace

// Lines "key<TAB>value", per group of lists: "<group> year", "<group> src <path>" (the
// state of a source file as the group's build read it) and "<group> list <file>" (a list
// file as the build left it); closed by a line with the hash of the lines before it.
class TInbreed::TListStamp
{
public:
    std::map<std::string, std::string> Old, New;
    bool Loaded = false;
    std::int64_t Saved = 0; // the stamp file's modification time

    // Gives the notice of a stamp that was no file and was set aside (the lists are then
    // built again), empty otherwise.
    std::string Load()
    {
        const std::string path = ListStampPath();
        std::string raw;
        const TSideFile side = ReadSideFile(path, raw);
        if (side.State != TSideFile::Read) return side.State == TSideFile::SetAside ? side.Notice : std::string();
        const std::string_view text(raw);
        const std::size_t last = text.rfind("sum\t");
        if (last == std::string_view::npos || (last > 0 && text[last - 1] != '\n') ||
            text.substr(last + 4) != std::to_string(Fnv1a(text.substr(0, last))) + "\n")
            return {};
        std::map<std::string, std::string> lines;
        for (std::size_t at = 0; at < last;) {
            const std::size_t end = text.find('\n', at);
            const std::string_view line = text.substr(at, end - at);
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) return {};
            lines.emplace(line.substr(0, tab), line.substr(tab + 1));
            at = end + 1;
        }
        if (lines["version"] != StampVersion) return {};
        Old = std::move(lines);
        Saved = StateOf(path).Modified;
        Loaded = true;
        return {};
    }
    // Fresh when the state is the stamped one and older than the stamp: a file written in
    // the same tick of the file clock as the stamp could change again without its time.
    bool Fresh(const std::string& key, const TFileState& state) const
    {
        const auto it = Old.find(key);
        return Loaded && it != Old.end() && it->second == state.Text && state.Modified < Saved;
    }
    bool Same(const std::string& key, const std::string& value) const
    {
        const auto it = Old.find(key);
        return Loaded && it != Old.end() && it->second == value;
    }
    void Save()
    {
        New["version"] = StampVersion;
        if (Loaded && New == Old) return;
        std::string text;
        for (const auto& [key, value] : New)
            text += key + '\t' + value + '\n';
        text += "sum\t" + std::to_string(Fnv1a(text)) + '\n';
        WriteFileDurably(ListStampPath(), text);
    }
};

std::string TInbreed::ListStampPath()
{
    return GetProgramFolder() + "/Temp/ComboLists.stamp";
}

void TInbreed::BeginListStamp()
{
    FStamp = std::make_unique<TListStamp>();
    if (const std::string notice = FStamp->Load(); !notice.empty()) {
        FHooks.Log("> " + notice);
        TErrorLog::ShowBox(TStoreCheck::RepairNotice({notice}));
    }
}

void TInbreed::EndListStamp(bool save)
{
    if (!FStamp) return;
    const std::unique_ptr<TListStamp> stamp = std::move(FStamp);
    if (save) stamp->Save();
}

bool TInbreed::ListsKept(const char* group, int year, std::initializer_list<const char*> fileNames) const
{
    if (!FStamp || !FStamp->Same(std::string(group) + " year", std::to_string(year))) return false;
    for (const char* f : fileNames)
        if (!FStamp->Same(std::string(group) + " list " + f, ListState(ComboBoxPath(f)))) return false;
    return true;
}

bool TInbreed::SourceFresh(const char* group, std::initializer_list<std::string> paths)
{
    if (!FStamp) return false;
    bool fresh = true;
    for (const std::string& path : paths) {
        const TFileState state = StateOf(path);
        const std::string key = std::string(group) + " src " + path;
        fresh = FStamp->Fresh(key, state) && fresh;
        FStamp->New[key] = state.Text;
    }
    return fresh;
}

void TInbreed::ForgetSource(const char* group, std::initializer_list<std::string> paths)
{
    if (!FStamp) return;
    for (const std::string& path : paths)
        FStamp->New.erase(std::string(group) + " src " + path);
}

void TInbreed::NoteLists(const char* group, int year, std::initializer_list<const char*> fileNames)
{
    if (!FStamp) return;
    FStamp->New[std::string(group) + " year"] = std::to_string(year);
    for (const char* f : fileNames)
        FStamp->New[std::string(group) + " list " + f] = ListState(ComboBoxPath(f));
}

// ---------------------------------------------------------------------------------------
// The builders

int TInbreed::CurrentYear() const
{
    return FYear > 0 ? FYear : QDate::currentDate().year();
}

TReadStructure* TInbreed::Store() const
{
    return FRS ? FRS : GetReadStructure();
}

namespace {

std::string YearPath(int year)
{
    char key[16];
    std::snprintf(key, sizeof key, "%04d", year);
    return GetSKDatPath(key);
}

} // namespace

bool TInbreed::OpenYear(int year)
{
    // Read through a handle of its own: the import's handles would note the file as
    // written and sync it at the next commit.
    FYearFile.Close();
    if (!Store()) return false;
    const std::string path = YearPath(year);
    return !path.empty() && FYearFile.Open(path, false);
}

void TInbreed::CloseYear()
{
    FYearFile.Close();
}

void TInbreed::LoadList(TNameList& list, const char* fileName, bool written)
{
    const std::string path = ComboBoxPath(fileName);
    EnsureFileExists(path);
    list.Clear();
    written ? list.LoadWrittenFile(path) : list.LoadFromFile(path);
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
    const int y = CurrentYear();
    const bool kept = ListsKept("inbreed", y, {InbreedFile});
    std::vector<int> years;
    for (int year : {y - 2, y - 3})
        if (!(SourceFresh("inbreed", {YearPath(year)}) && kept)) years.push_back(year);
    if (years.empty()) {
        NoteLists("inbreed", y, {InbreedFile});
        return 0;
    }
    TNameList list;
    LoadList(list, InbreedFile, kept);
    for (int year : years) {
        if (!OpenYear(year)) continue;
        try {
            ForEachStoreRecordIn(FYearBlock, FYearFile, StoreWidth::SK, FHooks, [&](std::string_view rec) {
                if (FindInbreeds(rec) == 0) return;
                for (int i = 1; i <= LineCount; ++i) {
                    if (InbreedLine(i).empty()) continue;
                    const std::string name = LineName(InbreedLine(i));
                    if (!name.empty()) list.Add(name);
                }
            }, YearBlockRecords);
        } catch (...) {
            CloseYear();
            throw;
        }
        CloseYear();
    }
    WriteLists({{&list, InbreedFile}});
    NoteLists("inbreed", y, {InbreedFile});
    return 0;
}

int TInbreed::MakeSireLists()
{
    const int y = CurrentYear();
    const bool kept = ListsKept("sire", y, {FatherFile, FFatherFile, MFatherFile});
    std::vector<int> years;
    for (int year = y - 1; year >= y - 10; --year)
        if (!(SourceFresh("sire", {YearPath(year)}) && kept)) years.push_back(year);
    if (years.empty()) {
        NoteLists("sire", y, {FatherFile, FFatherFile, MFatherFile});
        return 0;
    }
    LoadList(*FList1, FatherFile, kept);
    LoadList(*FList2, FFatherFile, kept);
    LoadList(*FList3, MFatherFile, kept);
    TSeenNameFields seen[3];
    for (int year : years) {
        if (!OpenYear(year)) continue;
        try {
            // A year file is read in blocks that stay in the cache, into the buffer
            // of the years before.
            ForEachStoreRecordIn(FYearBlock, FYearFile, StoreWidth::SK, FHooks, [&](std::string_view rec) {
                if (!seen[0].Seen(SireName.Of(rec))) AddTrimmed(*FList1, SireName.Of(rec));
                if (!seen[1].Seen(SiresSireName.Of(rec))) AddTrimmed(*FList2, SiresSireName.Of(rec));
                if (!seen[2].Seen(DamsSireName.Of(rec))) AddTrimmed(*FList3, DamsSireName.Of(rec));
            }, YearBlockRecords);
        } catch (...) {
            CloseYear();
            throw;
        }
        CloseYear();
    }
    WriteLists({{FList1.get(), FatherFile}, {FList2.get(), FFatherFile}, {FList3.get(), MFatherFile}});
    NoteLists("sire", y, {FatherFile, FFatherFile, MFatherFile});
    return 0;
}

bool TInbreed::PersonPass(bool local, int y)
{
    TReadStructure* rs = Store();
    if (!rs) return false;
    local ? rs->OpenNU() : rs->OpenUM();
    TIndexFile& idx = local ? rs->fsNUIdx : rs->fsUMIdx;
    TStoreFile& file = local ? rs->fsNU : rs->fsUM;
    const std::int64_t width = static_cast<std::int64_t>(local ? StoreWidth::NU : StoreWidth::UM);
    // The horses in the range as row << 32 | place, the place counting from the youngest:
    // sorted, they give the rows in file order with the order the names go in. Reserved
    // for the whole index, of which only the pages filled are ever touched.
    std::vector<std::uint64_t> horses;
    std::int64_t unread = 0;
    try {
        if (idx.IsOpen()) {
            horses.reserve(static_cast<std::size_t>(std::max<std::int64_t>(idx.Count(), 0)));
            // Youngest horses first: the index is ordered by horse number, which begins
            // with the birth year, so the pass ends at the first horse older than the range.
            bool met = false;
            std::uint64_t place = 0;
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
                // A row no file reaches is unread, as a read of it would leave it.
                if (row < 0 || row > std::numeric_limits<std::uint32_t>::max())
                    ++unread;
                else
                    horses.push_back(static_cast<std::uint64_t>(row) << 32 | place);
                ++place;
            }
        }
        // The records are read in row order, nearby rows in one read (thousands of
        // single reads otherwise), into the buffer the year files were read through.
        // The lists' first forms depend on the order the names are added in (youngest
        // horse first), so each list notes every name with the first horse, in that
        // order, that has it, and takes the names in the order of those horses: the
        // same names added in the same order, less the repeats, which add nothing.
        constexpr std::int64_t NearRows = 8, SpanRows = 512;
        std::sort(horses.begin(), horses.end());
        const auto rowOf = [&](std::size_t k) { return static_cast<std::int64_t>(horses[k] >> 32); };
        if (FYearBlock.size() < static_cast<std::size_t>(width)) FYearBlock.resize(YearBlockRecords * StoreWidth::SK);
        const std::int64_t spanRows =
            std::min<std::int64_t>(SpanRows, static_cast<std::int64_t>(FYearBlock.size()) / width);
        TFirstHorses owners, breeders, trainers;
        std::size_t readCount = 0;
        for (std::size_t i = 0; i < horses.size() && file.IsOpen();) {
            const std::int64_t first = rowOf(i);
            std::size_t j = i + 1;
            while (j < horses.size() && rowOf(j) - rowOf(j - 1) <= NearRows && rowOf(j) - first < spanRows)
                ++j;
            const std::size_t got =
                file.ReadAt(first * width, FYearBlock.data(), static_cast<std::size_t>((rowOf(j - 1) - first + 1) * width));
            for (std::size_t k = i; k < j; ++k) {
                const std::size_t at = static_cast<std::size_t>((rowOf(k) - first) * width);
                if (at + static_cast<std::size_t>(width) > got) continue;
                const std::string_view rec(FYearBlock.data() + at, static_cast<std::size_t>(width));
                const std::size_t place = static_cast<std::size_t>(horses[k] & 0xFFFFFFFFu);
                owners.Note(OwnerName.Of(rec), place);
                breeders.Note(BreederName.Of(rec), place);
                trainers.Note(TrainerShortName.Of(rec), place);
                ++readCount;
            }
            i = j;
        }
        unread += static_cast<std::int64_t>(horses.size() - readCount);
        owners.AddTo(*FList1);
        breeders.AddTo(*FList2);
        trainers.AddTo(*FList3);
    } catch (...) {
        local ? rs->CloseNU() : rs->CloseUM();
        throw;
    }
    local ? rs->CloseNU() : rs->CloseUM();
    if (unread > 0 && ErrorLog)
        ErrorLog->WriteLog(std::string("TInbreed.MakePersonLists: ") + (local ? "NU" : "UM") +
                           " の索引が指すレコードを読めませんでした: " + std::to_string(unread) + " 件");
    return idx.IsOpen() && unread == 0;
}

int TInbreed::MakePersonLists()
{
    const int y = CurrentYear();
    const bool kept = ListsKept("person", y, {BanusiFile, SeisansyaFile, ChokyosiFile});
    const bool umFresh = SourceFresh("person", {GetUMDatPath(), GetUMIdxPath()}) && kept;
    const bool nuFresh = SourceFresh("person", {GetNUDatPath(), GetNUIdxPath()}) && kept;
    if (!umFresh || !nuFresh) {
        LoadList(*FList1, BanusiFile, kept);
        LoadList(*FList2, SeisansyaFile, kept);
        LoadList(*FList3, ChokyosiFile, kept);
        // A pass that could not read everything (no index, unreadable rows) runs again
        // next time, with its log line.
        if (!umFresh && !PersonPass(false, y)) ForgetSource("person", {GetUMDatPath(), GetUMIdxPath()});
        if (!nuFresh && !PersonPass(true, y)) ForgetSource("person", {GetNUDatPath(), GetNUIdxPath()});
        WriteLists({{FList1.get(), BanusiFile}, {FList2.get(), SeisansyaFile}, {FList3.get(), ChokyosiFile}});
    }
    NoteLists("person", y, {BanusiFile, SeisansyaFile, ChokyosiFile});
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
