#include "search/ClassRaceResultRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "foundation/UnitSjis.h"

// ---- text table -----------------------------------------------------------------------

TTextTable::TTextTable()
{
    FTexts.emplace_back();
    FIds.emplace(std::string_view(FTexts.back()), 0u);
}

uint32_t TTextTable::Intern(std::string_view utf8)
{
    auto it = FIds.find(utf8);
    if (it != FIds.end()) return it->second;
    const auto id = static_cast<uint32_t>(FTexts.size());
    FTexts.emplace_back(utf8);
    FIds.emplace(std::string_view(FTexts.back()), id);
    return id;
}

uint32_t TTextTable::InternSjis(std::string_view cp932)
{
    auto it = FSjisIds.find(cp932);
    if (it != FSjisIds.end()) return it->second;
    const uint32_t id = Intern(SjisToUtf8(cp932));
    FSjisKeys.emplace_back(cp932);
    FSjisIds.emplace(std::string_view(FSjisKeys.back()), id);
    return id;
}

size_t TTextTable::MemoryBytes() const
{
    // Each map node holds a view, an id and a hash link; buckets are one pointer each.
    constexpr size_t node = sizeof(std::string_view) + sizeof(uint32_t) + 2 * sizeof(void*);
    size_t bytes = (FIds.size() + FSjisIds.size()) * node;
    bytes += (FIds.bucket_count() + FSjisIds.bucket_count()) * sizeof(void*);
    for (const std::deque<std::string>* d : {&FTexts, &FSjisKeys})
        for (const std::string& s : *d)
            bytes += sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
    return bytes;
}

// ---- comparing and reading cells --------------------------------------------------------

namespace {

// The UTF-16 code unit that a code point starting at p begins with.
unsigned FirstUtf16Unit(std::string_view s, size_t p)
{
    const auto b0 = static_cast<unsigned char>(s[p]);
    auto next = [&](size_t i) -> unsigned {
        return p + i < s.size() ? static_cast<unsigned char>(s[p + i]) & 0x3Fu : 0u;
    };
    unsigned cp;
    if (b0 < 0x80)
        cp = b0;
    else if (b0 < 0xE0)
        cp = ((b0 & 0x1Fu) << 6) | next(1);
    else if (b0 < 0xF0)
        cp = ((b0 & 0x0Fu) << 12) | (next(1) << 6) | next(2);
    else
        cp = ((b0 & 0x07u) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
    return cp >= 0x10000 ? 0xD800u + ((cp - 0x10000) >> 10) : cp;
}

} // namespace

int CompareUtf16Order(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // UTF-8 byte order is code point order; it differs from UTF-16 order only between
    // a supplementary character and one from U+E000 up, so compare the code points.
    size_t start = i;
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    const unsigned ua = FirstUtf16Unit(a, start), ub = FirstUtf16Unit(b, start);
    if (ua != ub) return ua < ub ? -1 : 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

bool ReadCellNumber(std::string_view text, double& value)
{
    static constexpr std::string_view kFullSpace = "\xE3\x80\x80";
    auto trim = [&] {
        for (bool again = true; again;) {
            again = false;
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1), again = true;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1), again = true;
            if (text.starts_with(kFullSpace)) text.remove_prefix(kFullSpace.size()), again = true;
            if (text.ends_with(kFullSpace)) text.remove_suffix(kFullSpace.size()), again = true;
        }
    };
    trim();
    if (text.empty()) return false;
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != ',') plain += c;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && std::isfinite(value);
}

// ---- rows ----------------------------------------------------------------------------------

TRaceResultRows::TRaceResultRows(int colCount) : FCols(std::max(colCount, 1))
{
}

int TRaceResultRows::AppendRow()
{
    const auto appended = static_cast<uint32_t>(FCells.size() / static_cast<size_t>(FCols));
    FCells.resize(FCells.size() + static_cast<size_t>(FCols), 0u);
    FOrder.push_back(appended);
    return RowCount() - 1;
}

void TRaceResultRows::Clear()
{
    FCells.clear();
    FOrder.clear();
    FSortKeys.clear();
}

void TRaceResultRows::CopyRow(int row, const TRaceResultRows& from, int fromRow)
{
    const int n = std::min(FCols, from.FCols);
    for (int c = 0; c < n; ++c)
        SetCellId(row, c, &from.FTexts == &FTexts ? from.CellId(fromRow, c) : FTexts.Intern(from.Cell(fromRow, c)));
}

void TRaceResultRows::Sort(const std::vector<TRowSortKey>& keys)
{
    FSortKeys.clear();
    for (const TRowSortKey& k : keys)
        if (k.Col >= 0 && k.Col < FCols) FSortKeys.push_back(k);

    // Each distinct text of a key column is ranked once; rows then compare by rank.
    std::vector<std::vector<uint32_t>> ranks;
    for (const TRowSortKey& k : FSortKeys) {
        std::vector<uint32_t> ids;
        std::vector<char> seen(FTexts.Count(), 0);
        for (uint32_t r : FOrder) {
            const uint32_t id = FCells[static_cast<size_t>(r) * static_cast<size_t>(FCols) + static_cast<size_t>(k.Col)];
            if (!seen[id]) seen[id] = 1, ids.push_back(id);
        }
        std::vector<double> numbers(ids.size());
        std::vector<char> isNumber(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            isNumber[i] = ReadCellNumber(FTexts.Text(ids[i]), numbers[i]);
        std::vector<size_t> byValue(ids.size());
        std::iota(byValue.begin(), byValue.end(), size_t{0});
        std::sort(byValue.begin(), byValue.end(), [&](size_t a, size_t b) {
            if (isNumber[a] != isNumber[b]) return isNumber[a] != 0;
            if (isNumber[a] && numbers[a] != numbers[b]) return numbers[a] < numbers[b];
            return CompareUtf16Order(FTexts.Text(ids[a]), FTexts.Text(ids[b])) < 0;
        });
        std::vector<uint32_t> rank(FTexts.Count(), 0);
        uint32_t current = 0;
        for (size_t i = 0; i < byValue.size(); ++i) {
            // Equal numbers written differently ("1.0", "1") rank alike.
            if (i > 0) {
                const size_t a = byValue[i - 1], b = byValue[i];
                const bool same = isNumber[a] && isNumber[b] && numbers[a] == numbers[b];
                if (!same) ++current;
            }
            rank[ids[byValue[i]]] = current;
        }
        ranks.push_back(std::move(rank));
    }

    std::stable_sort(FOrder.begin(), FOrder.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < FSortKeys.size(); ++k) {
            const size_t col = static_cast<size_t>(FSortKeys[k].Col);
            const uint32_t ra = ranks[k][FCells[static_cast<size_t>(a) * static_cast<size_t>(FCols) + col]];
            const uint32_t rb = ranks[k][FCells[static_cast<size_t>(b) * static_cast<size_t>(FCols) + col]];
            if (ra != rb) return FSortKeys[k].Ascending ? ra < rb : ra > rb;
        }
        return false;
    });
}

size_t TRaceResultRows::MemoryBytes() const
{
    return FCells.capacity() * sizeof(uint32_t) + FOrder.capacity() * sizeof(uint32_t) + FTexts.MemoryBytes();
}
