/*
 * Judges the bet lines of the day files against the payout records and adds them up per race.
 * Search expects DateFrom and DateTo, which CheckKensakuDate sets; it lists the day files, judges
 * their lines, hands the changed files to a background write-back, and then fills DetailWork from
 * the sorted lines and RaceWork from DetailWork. Lines, keys and row fields are mostly views into
 * the blocks of a TShushiTexts, so those blocks must outlive whatever shows the rows. With many
 * files, helper threads load parts of the list, each through a TShushiKanri of its own, and the
 * sorted parts are merged. One race cache and one combination matrix per instance are reused from
 * line to line, so an instance judges one line at a time.
 */
#include "betting/ClassShushiKanri.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "betting/UnitTohyoLog.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralFormat.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace {

// The parts of the payout record the judgement reads, counted from 0.
namespace HR {
constexpr std::size_t TorokuTosu = 27;   // registered runners, 2
constexpr std::size_t HenkanFlag = 49;   // refund flags of the bet types, 1 each
constexpr std::size_t HenkanUma = 58;    // refund flag of horse n at HenkanUma + n - 1
constexpr std::size_t HenkanWaku = 86;   // refund flag of bracket b at HenkanWaku + b - 1
constexpr std::size_t HenkanDoWaku = 94; // refund flag of the pair b-b at HenkanDoWaku + b - 1
constexpr std::size_t Length = 719;

// Payout entries of a bet type: first byte, entries, entry width, width of one
// number, numbers per entry.
struct TPayList
{
    std::size_t Offset;
    int Count;
    std::size_t Width;
    std::size_t NumWidth;
    int Numbers;
};
// Index 0 is a filler so that the bet type indexes the table directly. In an entry the numbers
// come first and nine payout digits follow: bet type 8 has its first entry at 603, three numbers
// of 2 bytes, and so its payout at 609. The entry width of 19 then steps to the next entry at 622.
constexpr TPayList PayLists[9] = {{0, 0, 0, 0, 0},    {102, 3, 13, 2, 1}, {141, 5, 13, 2, 1},
                                  {206, 3, 13, 1, 2}, {245, 3, 16, 2, 2}, {293, 7, 16, 2, 2},
                                  {453, 6, 16, 2, 2}, {549, 3, 18, 2, 3}, {603, 6, 19, 2, 3}};
// Bet type 1 to 8: offset of its refund flag from HenkanFlag (the sixth flag is not one).
constexpr std::size_t FlagOf[9] = {0, 0, 1, 2, 3, 4, 6, 7, 8};
} // namespace HR

// Stricter than a number parser: signs and blanks fail, and so does an empty text, which lets
// callers treat a blank field as not given.
bool AllDigits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A number that the line must hold; anything else stops the judgement of the line.
std::int64_t Number(std::string_view s, const char* what)
{
    // One leading minus is accepted. The limit of 18 digits keeps the value inside 64 bits, so the
    // conversion below cannot overflow.
    const std::string_view digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    if (!AllDigits(digits) || digits.size() > 18) throw std::invalid_argument(std::string(what) + " is not a number");
    return StrToInt64Def(s, 0);
}

std::string_view SubView(std::string_view s, std::size_t pos, std::size_t n)
{
    // substr throws when the position lies past the end; the test turns a text that is too short
    // into an empty view, and a length reaching past the end is simply cut.
    return pos < s.size() ? s.substr(pos, n) : std::string_view();
}

// The numbers marked in a leg, at most 18, kept without allocating.
struct TNumbers
{
    // Entries from Count on are not initialised; loops go through begin() and end(), which stop
    // there.
    int N[18];
    std::size_t Count = 0;
    const int* begin() const { return N; }
    const int* end() const { return N + Count; }
    std::size_t size() const { return Count; }
    int operator[](std::size_t i) const { return N[i]; }
};

// Position i of a leg stands for number i + 1, so "101" gives 1 and 3. The result is ascending,
// and the box expansions rely on that to mark sorted combinations without sorting. Numbers above
// highest are dropped.
TNumbers Marked(std::string_view leg, int highest)
{
    TNumbers numbers;
    for (std::size_t i = 0; i < leg.size() && i < 18; ++i)
        if (leg[i] == '1' && static_cast<int>(i) + 1 <= highest) numbers.N[numbers.Count++] = static_cast<int>(i) + 1;
    return numbers;
}

// The first number of the set that is none of the others; 0 when there is none.
int FirstOther(const TNumbers& set, int x, int y = 0)
{
    // Numbers start at 1, so the default y of 0 excludes nothing. From {3, 5} with x = 3 the
    // answer is 5.
    for (int n : set)
        if (n != x && n != y) return n;
    return 0;
}

void LogError(const char* process, const std::string& message)
{
    // The log may not exist; the message is then dropped.
    if (ErrorLog) ErrorLog->WriteError(-999, process, message, "");
}

const char* const BetTypeNames[9] = {"", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};

} // namespace

// Views handed out by Keep end here, which is why the result and a running write-back each hold
// the texts through a shared pointer.
TShushiTexts::~TShushiTexts()
{
    for (const TBlock& block : FBlocks)
        LargeMemory::Free(block.Bytes, block.Size);
}

// Copies the bytes behind the last text of the last block and returns a view of the copy. Blocks
// are neither moved nor resized, so a returned view stays valid as long as the block has an owner,
// also after Adopt.
std::string_view TShushiTexts::Keep(std::string_view bytes)
{
    // Blocks of a few MB: fresh memory is touched only as far as it is filled.
    constexpr std::size_t BlockSize = 2 * LargeMemory::HugePage;
    if (bytes.empty()) return {};
    // A text must lie in one piece: when the rest of the last block is too small, that rest stays
    // unused and a new block begins.
    if (FBlocks.empty() || FBlocks.back().Size - FUsed < bytes.size()) {
        // A text larger than a normal block gets a block of exactly its size.
        const std::size_t size = std::max(BlockSize, bytes.size());
        // Room in the list is made before the memory is taken; otherwise a failing push_back would
        // lose a block that nobody frees.
        FBlocks.reserve(FBlocks.size() + 1);
        FBlocks.push_back({static_cast<char*>(LargeMemory::Allocate(size)), size});
        FUsed = 0;
    }
    char* at = FBlocks.back().Bytes + FUsed;
    std::memcpy(at, bytes.data(), bytes.size());
    FUsed += bytes.size();
    return {at, bytes.size()};
}

// Takes over the other's blocks without copying, so views into them stay valid while the ownership
// changes.
void TShushiTexts::Adopt(TShushiTexts& other)
{
    // Without this return an empty other would set FUsed to its own fill level while the last
    // block is still this object's, and the next Keep would overwrite texts already handed out.
    if (other.FBlocks.empty()) return;
    FBlocks.insert(FBlocks.end(), other.FBlocks.begin(), other.FBlocks.end());
    // The other's last block is now the last one here, so its fill level counts from now on; the
    // rest of the former last block is no longer filled.
    FUsed = other.FUsed;
    // The other must forget the blocks, or both destructors would free them.
    other.FBlocks.clear();
    other.FUsed = 0;
}

std::string_view _DetailBetInfo::Kaime(int i) const
{
    return i >= 0 && i < 3 ? SubView(Legs, static_cast<std::size_t>(i) * 18, 18) : std::string_view();
}

// Date, course and the race number in at least two digits, so race 3 ends the key with "03".
// SumRaces builds the same key in place; the two must stay alike.
std::string _DetailBetInfo::RaceKey() const
{
    char num[16];
    const int n = std::snprintf(num, sizeof(num), "%.2d", RaceNo);
    std::string key;
    key.reserve(KaisaiDate.size() + JyoCode.size() + static_cast<std::size_t>(n));
    key.append(KaisaiDate).append(JyoCode).append(num, static_cast<std::size_t>(n));
    return key;
}

// Sorts as if the three key fields and Rest were one string, without building it. Both branches
// must give the same order for the same texts, since sort and merge mix entries whose keys are
// views with entries whose key was joined into Rest.
bool TShushiKanri::TKeyedLine::operator<(const TKeyedLine& other) const
{
    if (KeyLen[0] == other.KeyLen[0] && KeyLen[1] == other.KeyLen[1] && KeyLen[2] == other.KeyLen[2]) {
        // Keys of the same shape: field by field, then the rest.
        const char* a = Key;
        const char* b = other.Key;
        for (std::uint8_t n : KeyLen) {
            if (n == 0) continue;
            // memcmp compares bytes as unsigned, and so does the string_view comparison of Rest,
            // so the order does not depend on the sign of char.
            if (const int c = std::memcmp(a, b, n); c != 0) return c < 0;
            // The key fields are still in their line, one comma apart, hence one byte more than
            // the length.
            a += n + 1;
            b += n + 1;
        }
        return Rest < other.Rest;
    }
    // The keyed texts compared as the strings they stand for.
    auto pieces = [](const TKeyedLine& k, std::string_view(&p)[4]) {
        const char* at = k.Key;
        for (int i = 0; i < 3; ++i) {
            p[i] = k.KeyLen[i] ? std::string_view(at, k.KeyLen[i]) : std::string_view();
            // An entry whose key was joined into Rest has no key pointer to advance.
            if (at) at += k.KeyLen[i] + 1;
        }
        p[3] = k.Rest;
    };
    std::string_view a[4], b[4];
    pieces(*this, a);
    pieces(other, b);
    std::size_t ia = 0, ib = 0;
    // Compares the common length of the two current pieces and cuts it off both, so different
    // divisions of one text are equal: "ab" + "c" against "a" + "bc" compares "a", then "b", then
    // "c".
    for (;;) {
        while (ia < 4 && a[ia].empty())
            ++ia;
        while (ib < 4 && b[ib].empty())
            ++ib;
        // When one side has run out, it is the smaller only if the other still has bytes. Both at
        // the end means equal, which must give false for a valid sort order.
        if (ia == 4 || ib == 4) return ia == 4 && ib != 4;
        const std::size_t n = std::min(a[ia].size(), b[ib].size());
        if (const int c = std::memcmp(a[ia].data(), b[ib].data(), n); c != 0) return c < 0;
        a[ia].remove_prefix(n);
        b[ib].remove_prefix(n);
    }
}

// Enters a line in FKeyed under the key made of the three fields between the fifth and the eighth
// comma. The line must already lie in kept text, because the entry holds views into it. False
// means the line has too few fields to have a race number.
bool TShushiKanri::AddKeyed(std::string_view line)
{
    TKeyedLine k;
    k.Line = line;
    // Plain fields (no quotes) are cut directly; anything else goes through the codec.
    std::size_t commas[8];
    std::size_t n = 0;
    for (std::size_t i = 0; i < line.size() && n < 8; ++i) {
        if (line[i] == '"' || static_cast<unsigned char>(line[i]) <= ' ') {
            // A quote can hide a comma and blanks have a meaning to the codec, so the commas
            // counted so far cannot be trusted as field borders; 99 fails the test for 8 below.
            n = 99;
            break;
        }
        if (line[i] == ',') commas[n++] = i;
    }
    // The eighth comma is needed as the end of the third key field; a line with fewer goes through
    // the codec.
    if (n == 8) {
        const std::size_t l5 = commas[5] - commas[4] - 1, l6 = commas[6] - commas[5] - 1,
                          l7 = commas[7] - commas[6] - 1;
        // The lengths are stored in one byte each.
        if (l5 <= 255 && l6 <= 255 && l7 <= 255) {
            k.Key = line.data() + commas[4] + 1;
            k.KeyLen[0] = static_cast<std::uint8_t>(l5);
            k.KeyLen[1] = static_cast<std::uint8_t>(l6);
            k.KeyLen[2] = static_cast<std::uint8_t>(l7);
            // Rest begins at the first comma, so key plus Rest spells the line with its first
            // field replaced by the key, just what the codec branch below builds.
            k.Rest = line.substr(commas[0]);
        } else {
            std::string keyed;
            keyed.append(line.substr(commas[4] + 1, l5))
                .append(line.substr(commas[5] + 1, l6))
                .append(line.substr(commas[6] + 1, l7))
                .append(line.substr(commas[0]));
            // The joined text is a local, so it has to be copied into the kept texts before the
            // entry may point to it.
            k.Rest = FTexts->Keep(keyed);
        }
        FKeyed.push_back(k);
        return true;
    }
    std::vector<std::string> f = CommaTextSplit(line);
    // Checked before the fields are indexed. The caller logs the refused line and leaves it out of
    // the result, while the text to be written back still has it.
    if (f.size() <= static_cast<std::size_t>(TohyoField::RaceNum)) return false;
    f[TohyoField::Tag] = f[TohyoField::RaceDate] + f[TohyoField::JyoCD] + f[TohyoField::RaceNum];
    k.Rest = FTexts->Keep(CommaTextJoin(f));
    FKeyed.push_back(k);
    return true;
}

// Plain fields are views into the split line and live as long as that line. Fields from the codec
// belong to FFields and are overwritten by the next Split, so they are copied.
std::string_view TShushiKanri::KeepField(std::string_view field)
{
    return FFields.Plain() ? field : FTexts->Keep(field);
}

TShushiKanri::TShushiKanri(TReadStructure* readStructure) : FRS(readStructure)
{
    ClearCache();
}

TShushiKanri::~TShushiKanri()
{
    // Waits for a running write-back, so its outcome is still logged before the object goes.
    WaitWriteBack();
}

// Forgets the last race and the payout records read. The start values are consistent in
// themselves: "0", "" and "0" do not make a 12-character key, so the stored answer of -1 is what a
// lookup would give.
void TShushiKanri::ClearCache()
{
    FCacheDate = "0";
    FCacheJyoCode.clear();
    FCacheRaceNo = "0";
    FCacheHRRow = -1;
    // A count of 0 makes the block match no row, while its buffer stays allocated for the next
    // read.
    for (THRBlock& block : FHRBlocks)
        block.Count = 0;
}

// --- Judgement ---------------------------------------------------------------------------

void TShushiKanri::Mark(int a, int b, int c)
{
    // The matrix has 19 entries per dimension, 0 standing for a place that the bet type does not
    // use. Anything outside is ignored.
    if (a < 0 || a > 18 || b < 0 || b > 18 || c < 0 || c > 18) return;
    std::uint8_t& entry = KaimeMatrix[a][b][c];
    // A combination reached twice is listed once, so CountKaime counts distinct combinations.
    if (entry) return;
    entry = 1;
    // The position in the flat matrix, noted so that the next expansion can clear it: 1, 2, 3
    // gives (1 * 19 + 2) * 19 + 3 = 402. The highest, 6858, fits 16 bits.
    FMarked.push_back(static_cast<std::uint16_t>((a * 19 + b) * 19 + c));
}

int TShushiKanri::CountKaime() const
{
    int n = 0;
    // Positions from 361 on have a first number of at least 1; those below have 0 there and are no
    // combination.
    for (std::uint16_t entry : FMarked)
        n += entry >= 19 * 19 ? 1 : 0;
    return n;
}

// Marks the combinations a line buys, chosen by bet type, method and multi flag. Pairs and triples
// without an order are meant to have one entry, ordered ones an entry per finishing order, because
// JudgeLine looks the payout numbers up by position. Legs whose counts do not suit the method mark
// nothing.
void TShushiKanri::ExpandKaime(int betType, std::string_view method, int multi, std::string_view leg1,
                               std::string_view leg2, std::string_view leg3)
{
    // Only the entries the last expansion marked are set: clearing them clears the
    // matrix (a line marks a few of its 6,859 entries).
    for (std::uint16_t entry : FMarked)
        (&KaimeMatrix[0][0][0])[entry] = 0;
    FMarked.clear();
    // Bet type 3 is over brackets, which end at 8.
    const int highest = betType == 3 ? 8 : 18;
    const TNumbers L1 = Marked(leg1, highest), L2 = Marked(leg2, highest), L3 = Marked(leg3, highest);
    const std::size_t k1 = L1.size(), k2 = L2.size(), k3 = L3.size();
    const int m = CodeCharToInt(method);
    const bool mu = multi == 1;
    // Smaller number first, so 5-3 and 3-5 share the entry (3, 5).
    auto pair = [this](int a, int b) { Mark(std::min(a, b), std::max(a, b), 0); };
    auto triple = [this](int a, int b, int c) {
        int t[3] = {a, b, c};
        std::sort(t, t + 3);
        Mark(t[0], t[1], t[2]);
    };
    auto six = [this](int a, int b, int c) {
        Mark(a, b, c);
        Mark(a, c, b);
        Mark(b, a, c);
        Mark(b, c, a);
        Mark(c, a, b);
        Mark(c, b, a);
    };
    // Every a of L1, b of L2 other than a, c of L3 other than both.
    auto eachAbc = [&](auto&& f) {
        for (int a : L1)
            for (int b : L2)
                if (b != a)
                    for (int c : L3)
                        if (c != a && c != b) f(a, b, c);
    };
    // a, b and c: the first of L1, of L2 other than a, of L3 other than both.
    auto firstAbc = [&](auto&& f) {
        // L1 must not be empty; the callers test the counts first. FirstOther gives 0 when a leg
        // has no further number, and then nothing is marked.
        const int a = L1[0], b = FirstOther(L2, a), c = b ? FirstOther(L3, a, b) : 0;
        if (b && c) f(a, b, c);
    };
    // The first of L1, the first of L2 other than it, each c of L3 other than both.
    auto eachAbC = [&](auto&& f) {
        // Again the caller guarantees that L1 has a number; without a second number nothing is
        // marked.
        const int a = L1[0], b = FirstOther(L2, a);
        if (b)
            for (int c : L3)
                if (c != a && c != b) f(a, b, c);
    };
    // Every a < b < c of L1.
    auto eachTriple1 = [&](auto&& f) {
        for (std::size_t i = 0; i < k1; ++i)
            for (std::size_t j = i + 1; j < k1; ++j)
                for (std::size_t k = j + 1; k < k1; ++k)
                    f(L1[i], L1[j], L1[k]);
    };
    // Every pair b < c of L3 other than a.
    auto eachPair3 = [&](int a, auto&& f) {
        for (std::size_t i = 0; i < k3; ++i)
            for (std::size_t j = i + 1; j < k3; ++j)
                if (L3[i] != a && L3[j] != a) f(L3[i], L3[j]);
    };

    switch (betType) {
    case 1:
    case 2:
        if (k1 == 1) Mark(L1[0], 0, 0);
        break;
    case 3:
        if (m == 0 && k1 == 1 && k2 == 1) {
            Mark(L1[0], L2[0], 0);
        } else if (m == 1 && k1 > 0 && k2 > 0) {
            for (int a : L1) {
                for (int b : L2)
                    Mark(a, b, 0);
                for (int b : L3)
                    Mark(a, b, 0);
            }
        } else if (m == 2 && k1 >= 2) {
            for (std::size_t i = 0; i < k1; ++i)
                for (std::size_t j = i + 1; j < k1; ++j)
                    Mark(L1[i], L1[j], 0);
        } else if (m == 3 && k1 > 0 && k3 > 0) {
            // b may equal the axis here, unlike in the horse bets below: a pair of the same
            // bracket is a combination of its own, with a refund flag of its own.
            for (int b : L3)
                pair(L1[0], b);
        }
        break;
    case 4:
    case 5:
    case 6: {
        const bool ordered = betType == 6;
        // Without an order the pair gets one sorted entry. With an order, both adds the reverse: 3
        // and 5 then mark (3, 5) and (5, 3).
        auto put = [&](int a, int b, bool both) {
            if (!ordered) {
                pair(a, b);
                return;
            }
            Mark(a, b, 0);
            if (both) Mark(b, a, 0);
        };
        if (m == 0 && k1 == 1 && k2 == 1) {
            if (int b = FirstOther(L2, L1[0])) put(L1[0], b, mu);
        } else if (m == 1 && k1 > 0 && k2 > 0) {
            // Overlapping legs fold together where the order does not matter: {1, 2} by {1, 2}
            // marks 1-2 once, but two entries for bet type 6.
            for (int a : L1)
                for (int b : L2)
                    if (b != a) put(a, b, mu);
        } else if (m == 2 && k1 >= 2) {
            // Three numbers make 3 pairs, or 6 entries when the order counts, whatever the multi
            // flag says.
            for (std::size_t i = 0; i < k1; ++i)
                for (std::size_t j = i + 1; j < k1; ++j)
                    put(L1[i], L1[j], true);
        } else if (m == 3 && k1 == 1 && k3 > 0) {
            for (int b : L3)
                if (b != L1[0]) put(L1[0], b, mu);
        } else if (ordered && m == 4 && k1 == 1 && k3 > 0) {
            // The axis takes the second place here, so the partner goes first.
            for (int b : L3)
                if (b != L1[0]) put(b, L1[0], mu);
        } else if (ordered && m == 9 && k1 == 1 && k3 > 0) {
            // Both orders are part of this method, so the multi flag is not asked.
            for (int b : L3)
                if (b != L1[0]) put(L1[0], b, true);
        }
        break;
    }
    case 7:
        if (m == 0 && k1 == 1 && k2 == 1 && k3 == 1) {
            firstAbc(triple);
        } else if (m == 1 && k1 > 0 && k2 > 0 && k3 > 0) {
            // Sorting makes permutations meet: three legs that each hold 1, 2 and 3 run through
            // six orders and mark one entry.
            eachAbc(triple);
        } else if (m == 2 && k1 >= 3) {
            // L1 is ascending, so the triples come out sorted. Five numbers give 10.
            eachTriple1([this](int a, int b, int c) { Mark(a, b, c); });
        } else if (m == 3 && k1 == 1 && k3 >= 2) {
            // The axis with each pair of L3 that leaves it out: four partners give 6 triples.
            eachPair3(L1[0], [&](int b, int c) { triple(L1[0], b, c); });
        } else if (m == 6 && k1 == 1 && k2 == 1 && k3 > 0) {
            eachAbC([&](int a, int b, int c) { triple(a, b, c); });
        }
        break;
    case 8: {
        // The multi flag turns one finishing order into all six.
        auto put = [&](int a, int b, int c) {
            if (mu)
                six(a, b, c);
            else
                Mark(a, b, c);
        };
        if (m == 0 && k1 == 1 && k2 == 1 && k3 == 1) {
            firstAbc(put);
        } else if (m == 1 && k1 > 0 && k2 > 0 && k3 > 0) {
            eachAbc(put);
        } else if (m == 2 && k1 >= 3) {
            // A box covers the six orders of each triple, so four numbers give 4 * 6 = 24 entries.
            eachTriple1(six);
        } else if ((m == 3 || m == 4 || m == 5 || m == 9) && k1 == 1 && k3 >= 2) {
            const int a = L1[0];
            // The methods 3, 4 and 5 fix the axis in first, second or third place, and the pair
            // fills the other two in both orders. Four partners make 6 pairs and 12 entries, or 36
            // with method 9 or the multi flag.
            eachPair3(a, [&](int b, int c) {
                if (m == 9 || mu) {
                    six(a, b, c);
                } else if (m == 3) {
                    Mark(a, b, c);
                    Mark(a, c, b);
                } else if (m == 4) {
                    Mark(b, a, c);
                    Mark(c, a, b);
                } else {
                    Mark(b, c, a);
                    Mark(c, b, a);
                }
            });
        } else if ((m == 6 || m == 7 || m == 8 || m == 10) && k1 == 1 && k2 == 1 && k3 > 0) {
            // Two fixed numbers and one from L3: method 6 puts them in places 1 and 2, method 7 in
            // 1 and 3, method 8 in 2 and 3. Method 10 or the multi flag takes the six orders.
            eachAbC([&](int a, int b, int c) {
                if (m == 10 || mu)
                    six(a, b, c);
                else if (m == 6)
                    Mark(a, b, c);
                else if (m == 7)
                    Mark(a, c, b);
                else
                    Mark(c, a, b);
            });
        }
        break;
    }
    default:
        break;
    }
}

// Returns a view into one of the cached blocks. It holds until that block is read anew or the
// cache object goes, so use it before asking for further records. Throws when the record cannot be
// read whole.
std::string_view TShushiKanri::PayoutRecord(std::int64_t row)
{
    for (const THRBlock& block : FHRBlocks)
        if (row >= block.First && row < block.First + block.Count)
            return std::string_view(block.Bytes)
                .substr(static_cast<std::size_t>(row - block.First) * HR::Length, HR::Length);
    // The lines of a day file follow their races, whose records lie close together in
    // each service's part of the file: a run of records is read at once.
    constexpr std::size_t BlockRecords = 90;
    THRBlock& block = FHRBlocks[FNextHRBlock];
    // The blocks are replaced in turn, whatever their last use.
    FNextHRBlock = (FNextHRBlock + 1) % std::size(FHRBlocks);
    // Emptied before the read: if the read fails, the block must not claim its former rows over
    // bytes that have changed.
    block.Count = 0;
    block.Bytes.resize(BlockRecords * HR::Length);
    if (!FRS->fsHR.IsOpen() || row < 0) throw std::runtime_error("payout record unreadable");
    const std::size_t n =
        FRS->fsHR.ReadAt(row * static_cast<std::int64_t>(HR::Length), block.Bytes.data(), block.Bytes.size());
    // Near the end of the file fewer bytes arrive. Less than one record is an error; otherwise
    // whole records count, so 2000 bytes hold 2 records and the last 562 bytes are ignored.
    if (n < HR::Length) throw std::runtime_error("payout record unreadable");
    block.First = row;
    block.Count = static_cast<std::int64_t>(n / HR::Length);
    return std::string_view(block.Bytes).substr(0, HR::Length);
}

// Cuts the line into fields without copying when it has no quotes, blanks or control characters.
// The views then point into the line, which must outlive them; otherwise they point into FItems.
// Either way they end with the next Split.
void TShushiKanri::TLineFields::Split(std::string_view line)
{
    FViews.clear();
    FPlain = true;
    for (char c : line) {
        if (c == '"' || static_cast<unsigned char>(c) <= ' ') {
            FPlain = false;
            break;
        }
    }
    if (!FPlain) {
        FItems = CommaTextSplit(line);
        FViews.assign(FItems.begin(), FItems.end());
        return;
    }
    // Every comma ends a field, so a trailing comma gives an empty last field and an empty line
    // gives one empty field.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            FViews.push_back(line.substr(start));
            return;
        }
        FViews.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

void TShushiKanri::TLineFields::PadTo(std::size_t n)
{
    // The literal has static storage, so the added views do not depend on the line. Longer lines
    // are left as they are.
    while (FViews.size() < n)
        FViews.emplace_back("0");
}

void TShushiKanri::TLineFields::SetNumber(std::size_t i, std::int64_t value)
{
    // Each field has its own buffer: numbers set in several fields do not overwrite each other,
    // and the original line stays untouched. The field must exist, hence PadTo first.
    char* text = FNumbers[i];
    const std::to_chars_result r = std::to_chars(text, text + sizeof(FNumbers[i]), value);
    FViews[i] = std::string_view(text, static_cast<std::size_t>(r.ptr - text));
}

// Puts the fields together again, through the codec if they came from it. The result tells whether
// the text differs from the line, and this is what decides if a day file is written back.
bool TShushiKanri::TLineFields::Join(std::string_view line, std::string& out) const
{
    if (!FPlain) {
        out = CommaTextJoin(std::vector<std::string>(FViews.begin(), FViews.end()));
        return out != line;
    }
    out.clear();
    for (std::size_t i = 0; i < FViews.size(); ++i) {
        if (i > 0) out += ',';
        out += FViews[i];
    }
    return out != line;
}

// Finds the row of a race's payout record, or -1. The last race is remembered because the lines of
// one race tend to follow each other.
std::int64_t TShushiKanri::FindPayoutRow(std::string_view date, std::string_view jyo, std::string_view race)
{
    if (date == FCacheDate && jyo == FCacheJyoCode && race == FCacheRaceNo) return FCacheHRRow;
    const std::string key = std::string(date) + std::string(jyo) + std::string(race);
    std::int64_t row = -1;
    // The index key has 12 characters; a race of another length is not searched for and counts as
    // not found.
    if (FRS && key.size() == 12 && !FHelper) {
        row = FRS->FindHR(key);
    } else if (FRS && key.size() == 12) {
        // The same search without the hooks (they belong to the window's thread).
        TIndexFile& index = FRS->fsHRIdx;
        const TProbeResult r = BinarySearch(
            index.Count(), nullptr, [&](std::int64_t n) { return index.Entry(n); },
            [&](const char* e) { return CompareBytes(e, 12, key); });
        if (r.Found) row = EntryRow(index.Entry(r.Pos), IdxLayout::HR);
    }
    // A race that was not found is remembered too, so further lines of it cost no search. A new
    // search has to call ClearCache before a record imported since can be seen.
    FCacheDate = date;
    FCacheJyoCode = jyo;
    FCacheRaceNo = race;
    FCacheHRRow = row < 0 ? -1 : row;
    return FCacheHRRow;
}

std::string TShushiKanri::JudgeLine(const std::string& line)
{
    std::string judged;
    return JudgeLine(line, judged) ? judged : line;
}

// Returns true when judged holds a text other than the line; on false the caller keeps the line as
// it was. Combinations and amount are filled in even without a payout record, the results only
// with one.
bool TShushiKanri::JudgeLine(std::string_view line, std::string& judged)
{
    using namespace TohyoField;
    try {
        TLineFields& f = FFields;
        f.Split(line);
        if (f.Size() <= static_cast<std::size_t>(Legs)) throw std::invalid_argument("too few fields");
        if (f[Legs].empty()) return false;
        // True when the line had all its fields before padding. Such a line needs no rewriting if
        // it was judged already; a shorter one is still written out with the added fields.
        const bool padded = f.Size() >= static_cast<std::size_t>(RirekiCount);
        f.PadTo(RirekiCount);
        if (f[Judged] == "1") return !padded && f.Join(line, judged);

        const int betType = static_cast<int>(Number(f[BetType], "bet type"));
        const std::int64_t units = Number(f[Units], "stake");
        const int multi = static_cast<int>(Number(f[Multi], "multi flag"));
        const std::string_view legs = f[Legs];
        const std::string_view leg1 = SubView(legs, 0, 18), leg2 = SubView(legs, 18, 18), leg3 = SubView(legs, 36, 18);
        ExpandKaime(betType, f[Method], multi, leg1, leg2, leg3);
        // "0" is also what PadTo puts in, so it means not counted yet. A stake of 3 units on 6
        // combinations gives 3 * 6 * 100 = 1800.
        if (f[Tensu] == "0") {
            const std::int64_t combinations = f[Method] == "0" ? 1 : CountKaime();
            f.SetNumber(Tensu, combinations);
            f.SetNumber(KonyuKingaku, units * combinations * 100);
        }

        const std::int64_t row = FindPayoutRow(f[RaceDate], f[JyoCD], f[RaceNum]);
        // No payout record yet: the judged flag stays as it is, so a later search tries the line
        // again. A count or an amount filled in above is still saved.
        if (row < 0) return f.Join(line, judged);
        const std::string_view rec = PayoutRecord(row);

        std::int64_t hits = 0, payout = 0, refunds = 0, refund = 0;
        if (betType >= 1 && betType <= 8) {
            const HR::TPayList& list = HR::PayLists[betType];
            for (int e = 0; e < list.Count; ++e) {
                const std::size_t at = list.Offset + e * list.Width;
                int n[3] = {0, 0, 0};
                bool blank = false;
                for (int k = 0; k < list.Numbers; ++k) {
                    const std::string_view t = std::string_view(rec).substr(at + k * list.NumWidth, list.NumWidth);
                    // Anything but digits reads as 0, the same as an entry that is not filled in.
                    n[k] = AllDigits(t) ? StrToIntDef(t, 0) : 0;
                    blank = blank || n[k] == 0;
                }
                // The first entry without numbers ends the list.
                if (blank) break;
                // The limit is tested before the numbers index the matrix. Places the bet type
                // does not use stay 0, as Mark stores them.
                if (n[0] > 18 || n[1] > 18 || n[2] > 18 || !KaimeMatrix[n[0]][n[1]][n[2]]) continue;
                ++hits;
                const std::string_view pay = std::string_view(rec).substr(at + list.Numbers * list.NumWidth, 9);
                // The record's payout is for one unit of the stake: 1250 with 3 units adds 3750.
                // An entry that is no number adds 0, but counts as a hit.
                payout += StrToInt64Def(pay, 0) * units;
            }

            if (rec[HR::HenkanFlag + HR::FlagOf[betType]] == '1') {
                // A count that is not digits leaves the horses' own refund flags to decide,
                // over every number the legs can hold; the race is logged once.
                const std::string_view count = SubView(rec, HR::TorokuTosu, 2);
                int R = 18;
                if (AllDigits(count)) {
                    R = std::min(18, StrToIntDef(count, 0));
                } else if (const std::string key =
                               std::string(f[RaceDate]) + std::string(f[JyoCD]) + std::string(f[RaceNum]);
                           key != FRunnersReported) {
                    FRunnersReported = key;
                    Log("投票履歴 払戻データ " + key +
                        " の登録頭数が数字でないため、馬番ごとの返還フラグで判定しました");
                }
                auto horse = [&](int n) { return rec[HR::HenkanUma + n - 1] == '1'; };
                // A refunded combination gives its whole stake back, one unit being 100.
                auto add = [&] {
                    ++refunds;
                    refund += units * 100;
                };
                switch (betType) {
                case 1:
                case 2:
                    // Taken from the leg and not from the matrix, so a leg with several marks
                    // still has each of them checked.
                    for (int n = 1; n <= R; ++n)
                        if (horse(n) && n <= static_cast<int>(leg1.size()) && leg1[n - 1] == '1') add();
                    break;
                case 3:
                    // Brackets run to 8 whatever the number of runners. A same-bracket pair has
                    // its own flag; otherwise one refunded bracket is enough.
                    for (int a = 1; a <= 8; ++a)
                        for (int b = a; b <= 8; ++b) {
                            if (!KaimeMatrix[a][b][0]) continue;
                            const bool r =
                                a == b ? rec[HR::HenkanDoWaku + a - 1] == '1'
                                       : rec[HR::HenkanWaku + a - 1] == '1' || rec[HR::HenkanWaku + b - 1] == '1';
                            if (r) add();
                        }
                    break;
                case 4:
                case 5:
                case 6:
                    // Bet type 6 has an entry for each order, so b starts at 1; the others are
                    // stored with the smaller number first. One refunded horse refunds the pair,
                    // once per marked entry.
                    for (int a = 1; a <= R; ++a)
                        for (int b = betType == 6 ? 1 : a + 1; b <= R; ++b)
                            if (KaimeMatrix[a][b][0] && (horse(a) || horse(b))) add();
                    break;
                case 7:
                case 8:
                    // As for pairs: one refunded horse of the three is enough, and bet type 8
                    // looks at each finishing order by itself.
                    for (int a = 1; a <= R; ++a)
                        for (int b = betType == 8 ? 1 : a + 1; b <= R; ++b)
                            for (int c = betType == 8 ? 1 : b + 1; c <= R; ++c)
                                if (KaimeMatrix[a][b][c] && (horse(a) || horse(b) || horse(c))) add();
                    break;
                default:
                    break;
                }
            }
        }
        // The line counts as judged only after the payout record was read and gone through. An
        // exception before this point leaves it unjudged for the next search.
        f.SetNumber(Judged, 1);
        f.SetNumber(HitCount, hits);
        f.SetNumber(Haraimodoshi, payout);
        f.SetNumber(HenkanCount, refunds);
        f.SetNumber(Henkan, refund);
        return f.Join(line, judged);
    } catch (const std::exception& e) {
        // One bad line must not stop its file: it is logged and kept unchanged.
        LogFailure("投票履歴 - 的中判定", e.what());
        return false;
    }
}

// --- Search -------------------------------------------------------------------------------

int TShushiKanri::CheckKensakuDate(const TKensakuDateInput& in, TKensakuDateError& error)
{
    // Empty and "*" are not given (0); anything else must be a number other than 0.
    auto read = [](const std::string& text, int& value) {
        std::string t = text;
        // For a text of blanks alone, find_first_not_of gives npos and everything is erased; the
        // next line then finds npos, which plus 1 is 0, and that is harmless on the empty text.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        value = 0;
        if (t.empty() || t == "*") return true;
        if (!IsIntegerText(t)) return false;
        value = StrToIntDef(t, 0);
        return value != 0;
    };
    // Reports the edit at fault, 0 to 5 with the second date from 3 on, together with the message.
    auto fail = [&](const char* message, int edit) {
        error.Message = message;
        error.Edit = edit;
        return -900;
    };
    // One date of three edits, starting at edit index base.
    auto check = [&](const std::string& yy, const std::string& mm, const std::string& dd, int base, int& y, int& m,
                     int& d) -> int {
        if (!read(yy, y)) return fail("年を正しく指定して下さい", base);
        if (!read(mm, m)) return fail("月を正しく指定して下さい", base + 1);
        // 0 means not given, so a month without a year is refused and the year's edit is named.
        // The tests run from the left, and the first fault is the one reported.
        if (m != 0 && y == 0) return fail("月を指定する場合は年の指定も必要です", base);
        if (!read(dd, d)) return fail("日を正しく指定して下さい", base + 2);
        if (d != 0 && y == 0) return fail("日を指定する場合は年の指定も必要です", base);
        if (d != 0 && m == 0) return fail("日を指定する場合は月の指定も必要です", base + 1);
        return 0;
    };
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    if (check(in.YY1, in.MM1, in.DD1, 0, y1, m1, d1) != 0) return -900;
    std::chrono::year_month_day from{}, to{};
    if (in.Range) {
        if (check(in.YY2, in.MM2, in.DD2, 3, y2, m2, d2) != 0) return -900;
        if (!MakeFromDate(y1, m1, d1, from)) return fail("日付の値が不正です", 0);
        if (!MakeToDate(y2, m2, d2, to)) return fail("日付の値が不正です", 3);
    } else {
        // Without a range both ends come from the same three edits, so a fault is reported at the
        // first.
        if (!MakeFromDate(y1, m1, d1, from) || !MakeToDate(y1, m1, d1, to)) return fail("日付の値が不正です", 0);
    }
    auto text = [](const std::chrono::year_month_day& d) {
        char s[16];
        // Fixed widths make the order of the texts the order of the dates. ListMonth compares them
        // as strings and Search cuts year and month out by position.
        std::snprintf(s, sizeof(s), "%.4d%.2u%.2u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                      static_cast<unsigned>(d.day()));
        return std::string(s);
    };
    // Set only when everything was accepted; after a failure the earlier range still stands.
    DateFrom = text(from);
    DateTo = text(to);
    return 0;
}

void TShushiKanri::ClearResult()
{
    // The last search's files are written before they are read again.
    WaitWriteBack();
    // These hold views into FTexts, so they are emptied before the texts are exchanged below.
    FKeyed.clear();
    DetailWork.clear();
    RaceWork.clear();
    RaceCount = NetRaceCount = TekichuRaceCount = 0;
    KonyuTotal = HaraimodoshiTotal = HenkanTotal = 0;
    // Reset after the wait at the top, which may itself have set both for the search before.
    RewrittenFiles = 0;
    WriteBackError.clear();
    FPending.clear();
    FLoaded.reset();
    // Rows still shown keep the texts of their search.
    FTexts = std::make_shared<TShushiTexts>();
    // A race whose payout record came with a later import is judged at this search.
    ClearCache();
}

void TShushiKanri::Log(const std::string& text)
{
    // Helpers collect their lines, and LoadDayFiles writes them to the log once the threads have
    // ended. A null process marks a plain line as opposed to an error.
    if (FHelper)
        FLogLines.push_back({nullptr, text});
    else if (ErrorLog)
        ErrorLog->WriteLog(text);
}

void TShushiKanri::LogFailure(const char* process, const std::string& text)
{
    if (FHelper)
        FLogLines.push_back({process, text});
    else
        LogError(process, text);
}

// Appends the month's day files within the date range in date order. The names are collected
// first, so a folder that fails while being read adds none of its files.
void TShushiKanri::ListMonth(int year, int month, int kind, std::vector<TDayFile>& days)
{
    try {
        char rel[16];
        std::snprintf(rel, sizeof(rel), "/%.4d/%.2d", year, month);
        const std::string folder = TohyoLogFolder() + rel;
        std::error_code ec;
        // A month without a folder has no bets and is no error.
        if (!fs::is_directory(folder, ec)) return;
        const std::string prefix = kind == 0 ? "skjra" : "sknar";
        char ym[8];
        std::snprintf(ym, sizeof(ym), "%.4d%.2d", year, month);
        std::vector<std::string> dates;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            if (!e.is_regular_file() || e.is_symlink()) continue;
            // Only the exact name of a day file of this month; the date found names
            // the file again through the path builder.
            const std::string name = e.path().filename().string();
            // Five letters, eight digits and ".txt" make 17 characters.
            if (name.size() != 17 || name.compare(0, 5, prefix) != 0 || name.compare(13, 4, ".txt") != 0) continue;
            const std::string date = name.substr(5, 8);
            // The date must belong to the folder's month, so a file lying in the wrong folder is
            // passed over.
            if (!AllDigits(date) || date.compare(0, 6, ym) != 0) continue;
            if (date >= DateFrom && date <= DateTo) dates.push_back(date);
        }
        // A directory lists its entries in no particular order.
        std::sort(dates.begin(), dates.end());
        for (std::string& date : dates)
            days.push_back({std::move(date), kind});
    } catch (const std::exception& e) {
        LogError("投票履歴 - 月データ読込", e.what());
    }
}

void TShushiKanri::LoadMonth(int year, int month, int kind)
{
    std::vector<TDayFile> days;
    ListMonth(year, month, kind, days);
    for (const TDayFile& d : days)
        LoadDayFile(d.Date, d.Kind);
}

void TShushiKanri::LoadDayFiles(const std::vector<TDayFile>& days)
{
    // Helpers need the payout index in memory (read side by side) and enough files to
    // be worth their start.
    constexpr std::size_t MinFilesEach = 64;
    // hardware_concurrency may answer 0 when it does not know.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // 200 files give 200 / 64 + 1 = 4 parts if there are as many cores; below 64 files there is
    // one part and no helper starts. Eight is the most.
    const std::size_t parts = std::min({cores, std::size_t{8}, days.size() / MinFilesEach + 1});
    if (parts <= 1 || !FRS || !FRS->fsHRIdx.EntriesInMemory()) {
        for (const TDayFile& d : days)
            LoadDayFile(d.Date, d.Kind);
        return;
    }
    if (!FTexts) FTexts = std::make_shared<TShushiTexts>();
    // Part 0 here (the window's messages still run), parts 1 on by helpers, each with
    // its own judgement state; their results follow part 0's in order.
    struct TPart
    {
        // A loader of its own gives each part its own matrix, race cache, line buffers and text
        // blocks, so none of these needs a lock.
        std::unique_ptr<TShushiKanri> Loader;
        std::size_t From = 0, To = 0;
        std::thread Thread;
    };
    // Sized once: the threads keep references to their elements, so the vector must not grow
    // afterwards.
    std::vector<TPart> helpers(parts - 1);
    // Each part's lines sorted where they were loaded; merged below.
    auto load = [&days](TShushiKanri& loader, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            loader.LoadDayFile(days[i].Date, days[i].Kind);
        std::sort(loader.FKeyed.begin(), loader.FKeyed.end());
    };
    // The helpers use this call's data: they end before it does, whatever is thrown
    // (also while they are being started).
    struct TJoin
    {
        // Declared after the helpers and the load function and therefore destroyed before them, so
        // the threads have ended while both still exist.
        std::vector<TPart>& Parts;
        ~TJoin()
        {
            for (TPart& part : Parts)
                if (part.Thread.joinable()) part.Thread.join();
        }
    } join{helpers};
    for (std::size_t p = 1; p < parts; ++p) {
        TPart& part = helpers[p - 1];
        part.Loader = std::make_unique<TShushiKanri>(FRS);
        part.Loader->FHelper = true;
        part.Loader->DateFrom = DateFrom;
        part.Loader->DateTo = DateTo;
        part.Loader->FTexts = std::make_shared<TShushiTexts>();
        // The ranges join without gap or overlap: 130 files in 3 parts split at 43 and 86.
        part.From = days.size() * p / parts;
        part.To = days.size() * (p + 1) / parts;
        try {
            part.Thread = std::thread([&load, &part] {
                // An exception leaving a thread's function would end the program, so it becomes a
                // log line here.
                try {
                    load(*part.Loader, part.From, part.To);
                } catch (...) {
                    part.Loader->FLogLines.push_back({"投票履歴 - 投票履歴データ読込", "cannot load"});
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: loaded here below, in its turn.
        }
    }
    // The helpers read the payout file through the store's shared handles: no messages run
    // meanwhile, since another window's message could close or reopen them.
    FHelpersRunning = true;
    try {
        load(*this, 0, days.size() / parts);
    } catch (...) {
        // The flag must not stay set after an exception, or later loads would no longer yield to
        // the window.
        FHelpersRunning = false;
        throw;
    }
    FHelpersRunning = false;
    for (TPart& part : helpers) {
        // A part whose thread could not be started is loaded here. Its loader still counts as a
        // helper, so it does not yield and its log lines wait for the loop below.
        if (part.Thread.joinable())
            part.Thread.join();
        else
            load(*part.Loader, part.From, part.To);
    }
    std::size_t lines = FKeyed.size();
    struct TRun
    {
        const TKeyedLine* At;
        const TKeyedLine* End;
    };
    // The runs point into the sorted lists themselves, so neither FKeyed nor a helper's list may
    // change before the merge is done.
    std::vector<TRun> runs{{FKeyed.data(), FKeyed.data() + FKeyed.size()}};
    for (TPart& part : helpers) {
        TShushiKanri& l = *part.Loader;
        for (const TLogLine& line : l.FLogLines)
            if (line.Process)
                LogError(line.Process, line.Text);
            else if (ErrorLog)
                ErrorLog->WriteLog(line.Text);
        lines += l.FKeyed.size();
        runs.push_back({l.FKeyed.data(), l.FKeyed.data() + l.FKeyed.size()});
        for (TTohyoFileBytes& f : l.FPending)
            FPending.push_back(std::move(f));
        // The helper's lines point into its blocks, so the blocks have to come over before the
        // helper goes.
        FTexts->Adopt(*l.FTexts);
        if (l.FLoaded) {
            if (!FLoaded) FLoaded = std::make_shared<TShushiTexts>();
            FLoaded->Adopt(*l.FLoaded);
        }
    }
    decltype(FKeyed) merged;
    merged.reserve(lines);
    // Takes the smallest head of the sorted runs each time. With at most eight runs a plain scan
    // does; equal lines come from the earlier part first.
    for (;;) {
        TRun* least = nullptr;
        for (TRun& run : runs)
            if (run.At != run.End && (!least || *run.At < *least->At)) least = &run;
        if (!least) break;
        merged.push_back(*least->At++);
    }
    FKeyed.swap(merged);
}

// Reads one day file, judges its lines and enters them in FKeyed. A file that cannot be read adds
// nothing, and an error is logged without stopping the other files.
void TShushiKanri::LoadDayFile(const std::string& date, int kind)
{
    try {
        const std::string path = TohyoRirekiPath(TohyoLogFolder(), kind == 0 ? "skjra" : "sknar", date);
        if (path.empty() || !ReadTohyoDayFile(path, FFile)) return;
        // The file as it is written back: every line, judged where that changed it.
        FRewritten.clear();
        FLineEnds.clear();
        bool changed = false;
        std::size_t start = 0;
        while (start < FFile.size()) {
            std::size_t end = FFile.find('\n', start);
            // The last line may lack its line end.
            if (end == std::string::npos) end = FFile.size();
            std::string_view line(FFile.data() + start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Blank lines are left out of the text to be written back, but do not by themselves
            // cause the file to be written.
            if (line.empty()) continue;
            if (JudgeLine(line, FJudged)) {
                // FJudged is overwritten by the next line, so the text is appended to FRewritten
                // before that.
                line = FJudged;
                changed = true;
            }
            FRewritten.append(line);
            // Only positions are noted: FRewritten may move while it grows, so views are cut later
            // from the kept copy.
            FLineEnds.push_back(FRewritten.size());
            FRewritten.append("\r\n");
            if (!FHelper && !FHelpersRunning) FHooks.Yield();
        }
        if (!FTexts) FTexts = std::make_shared<TShushiTexts>();
        const std::string_view kept = FTexts->Keep(FRewritten);
        std::size_t begin = 0;
        for (std::size_t end : FLineEnds) {
            if (!AddKeyed(kept.substr(begin, end - begin))) Log("投票履歴 " + date + " の不完全な行を除外しました");
            // Steps over the CR and LF appended above: a first line ending at 40 puts the next at
            // 42.
            begin = end + 2;
        }
        if (changed) {
            // What the file held, to tell at the write-back whether it changed since.
            if (!FLoaded) FLoaded = std::make_shared<TShushiTexts>();
            FPending.push_back({path, kept, FLoaded->Keep(FFile)});
        }
    } catch (const std::exception& e) {
        LogFailure("投票履歴 - 投票履歴データ読込", e.what());
    }
}

// Hands the files that judging changed to a background writer and returns at once; WaitWriteBack
// collects the outcome.
void TShushiKanri::WriteBack()
{
    if (FPending.empty()) return;
    // One write-back at a time: an earlier one is finished and its outcome taken before FWriteBack
    // is replaced.
    WaitWriteBack();
    std::vector<TTohyoFileBytes> files = std::move(FPending);
    FPending.clear();
    // The judged bytes are the result's too; the loaded ones go with the write-back.
    using TKept = std::pair<std::shared_ptr<const TShushiTexts>, std::shared_ptr<const TShushiTexts>>;
    // The shared pointers go along because the files' bytes are views; the next search may
    // exchange FTexts while the writer still reads the old ones.
    auto kept = std::make_shared<TKept>(FTexts, std::move(FLoaded));
    FLoaded.reset();
    FWriteBack =
        std::make_unique<TTohyoWriteBack>(TohyoLogFolder(), std::move(files), std::move(kept), FWriteBackEnded);
}

// False also when no write-back was started or its outcome was already collected.
bool TShushiKanri::WriteBackEnded() const
{
    return FWriteBack && FWriteBack->Ended();
}

// Waits for the writer and returns 0 or -999. Called again without a new write-back, it repeats
// the last outcome from WriteBackError.
int TShushiKanri::WaitWriteBack()
{
    if (!FWriteBack) return WriteBackError.empty() ? 0 : -999;
    // The texts referred to below belong to this object, so it is held until the end of the
    // function, while FWriteBack is already empty.
    const std::unique_ptr<TTohyoWriteBack> done = std::move(FWriteBack);
    const std::string& error = done->Wait();
    // A file changed by someone else since it was loaded keeps what it holds; its lines
    // are judged again at the next search.
    const std::vector<std::string>& changed = done->Changed();
    for (const std::string& path : changed)
        if (ErrorLog)
            ErrorLog->WriteLog("投票履歴 " + path +
                               " は読み込んだ後に変更されているため判定結果を書き戻しませんでした");
    if (error.empty()) {
        RewrittenFiles += static_cast<int>(done->Count());
        if (changed.empty()) return 0;
        // The message names the first file and the number of the others, so three changed files
        // give one name and a 2.
        WriteBackError = changed.front() + " は読み込んだ後に変更されています";
        if (changed.size() > 1) WriteBackError += "（ほか " + std::to_string(changed.size() - 1) + " ファイル）";
        WriteBackError += "。変更はそのまま残し、次の検索で判定します";
    } else {
        WriteBackError = error;
    }
    LogError("投票履歴 - 投票履歴データ読込", "判定結果を保存できませんでした: " + WriteBackError);
    return -999;
}

int TShushiKanri::LoadDetailWork(const TShushiFilter& filter)
{
    using namespace TohyoField;
    try {
        // After a merge the lines are already sorted; loaded without helpers they are not.
        // SumRaces needs the lines of a race side by side.
        if (!std::is_sorted(FKeyed.begin(), FKeyed.end())) std::sort(FKeyed.begin(), FKeyed.end());
        DetailWork.clear();
        DetailWork.reserve(FKeyed.size());
        // An empty code means any course. A code that is no number becomes -1, and an unreadable
        // course in a line becomes -2, so the two do not match each other.
        const int jomei = filter.JomeiCode.empty() ? 0 : StrToIntDef(filter.JomeiCode, -1);
        int skipped = 0;
        TLineFields& f = FFields;
        for (const TKeyedLine& line : FKeyed) {
            // Fields 1 on of the keyed line are the line's own.
            f.Split(line.Line);
            if (f.Size() <= static_cast<std::size_t>(Legs) || f[Legs].empty()) continue;
            if (filter.Detail) {
                // Compared as text, which works because the course codes have two digits: up to
                // "10" is one area, above it the other.
                if (filter.Area == "中央" && f[JyoCD] > "10") continue;
                if (filter.Area == "地方" && !(f[JyoCD] > "10")) continue;
                if (jomei != 0 && StrToIntDef(f[JyoCD], -2) != jomei) continue;
                if (filter.BetType > 0 && StrToIntDef(f[BetType], -1) != filter.BetType) continue;
            }
            // A line the judgement could not pad (damaged) would hide the whole result.
            _DetailBetInfo d;
            try {
                if (f.Size() < static_cast<std::size_t>(RirekiCount)) throw std::invalid_argument("short line");
                d.RaceNo = static_cast<int>(Number(f[RaceNum], "race"));
                d.BetType = static_cast<int>(Number(f[BetType], "bet type"));
                d.Multi = static_cast<int>(Number(f[Multi], "multi"));
                d.Tanka = Number(f[Units], "stake") * 100;
                d.Hantei = static_cast<int>(Number(f[Judged], "judged"));
                d.Tensu = Number(f[Tensu], "combinations");
                d.KonyuKingaku = Number(f[KonyuKingaku], "amount");
                d.HaraimodoshiKingaku = Number(f[Haraimodoshi], "payout");
                d.HenkanKingaku = Number(f[Henkan], "refund");
            } catch (const std::exception&) {
                ++skipped;
                continue;
            }
            d.KaisaiDate = KeepField(f[RaceDate]);
            d.JyoCode = KeepField(f[JyoCD]);
            d.UkeNo = KeepField(f[UketsukeNo]);
            d.TohyoTime = KeepField(f[VoteTime]);
            d.Hoho = KeepField(f[Method]);
            // Three legs of 18 marks each, from which Kaime cuts the single leg.
            d.Legs = KeepField(SubView(f[Legs], 0, 54));
            DetailWork.push_back(std::move(d));
        }
        if (skipped > 0 && ErrorLog)
            ErrorLog->WriteLog("投票履歴 読めない行 " + std::to_string(skipped) + " 件を除外しました");
        return DetailWork.empty() ? -902 : 0;
    } catch (const std::exception& e) {
        LogError("投票履歴 - ワーク取り込み", e.what());
        return -999;
    }
}

// Groups neighbouring rows with the same race key, so DetailWork must be in key order. The totals
// are added to what they hold, and Search sets them to zero beforehand through ClearResult.
void TShushiKanri::SumRaces()
{
    try {
        RaceWork.clear();
        RaceWork.reserve(DetailWork.size());
        // The race key of _DetailBetInfo::RaceKey, made without allocating.
        std::string key, k;
        for (const _DetailBetInfo& d : DetailWork) {
            char num[16];
            const int n = std::snprintf(num, sizeof(num), "%.2d", d.RaceNo);
            k.assign(d.KaisaiDate).append(d.JyoCode).append(num, static_cast<std::size_t>(n));
            if (RaceWork.empty() || k != key) {
                key = k;
                _RaceBetInfo r;
                r.KaisaiDate = d.KaisaiDate;
                r.JyoCode = d.JyoCode;
                r.RaceNo = d.RaceNo;
                RaceWork.push_back(std::move(r));
            }
            _RaceBetInfo& r = RaceWork.back();
            ++r.TohyoCount;
            r.Tensu += d.Tensu;
            r.KonyuKingaku += d.KonyuKingaku;
            r.HenkanKingaku += d.HenkanKingaku;
            r.HaraimodoshiKingaku += d.HaraimodoshiKingaku;
            if (d.HaraimodoshiKingaku > 0) r.Tekichu = true;
            // One judged line is enough for the race to enter the money totals.
            if (d.Hantei == 1) r.Hantei = true;
        }
        for (const _RaceBetInfo& r : RaceWork) {
            ++RaceCount;
            // A race whose whole purchase was refunded is left out of this count.
            if (r.KonyuKingaku != r.HenkanKingaku) ++NetRaceCount;
            if (r.Tekichu) ++TekichuRaceCount;
            // Races without a judged line count above but add no money, so open bets do not lower
            // the rate of return.
            if (!r.Hantei) continue;
            KonyuTotal += r.KonyuKingaku;
            HenkanTotal += r.HenkanKingaku;
            HaraimodoshiTotal += r.HaraimodoshiKingaku;
        }
    } catch (const std::exception& e) {
        LogError("投票履歴 - 集計", e.what());
    }
}

// Returns 0 with the result filled, -902 when nothing was found, -903 when the payout file cannot
// be opened, and -999 on an error. A failed write-back is not reported here, as it may still be
// running.
int TShushiKanri::Search(const TShushiFilter& filter)
{
    ClearResult();
    if (!FRS || FRS->OpenHR() != 0) return -903;
    struct TCloseHR
    {
        // Closes the payout files on each way out. The helpers have ended by then, since
        // LoadDayFiles joins them.
        TReadStructure* Rs;
        ~TCloseHR() { Rs->CloseHR(); }
    } closeHR{FRS};

    try {
        // A write-back cut short leaves day files to finish before they are read.
        std::error_code ec;
        if (fs::is_directory(TohyoLogFolder(), ec)) FinishTohyoWriteBack(TohyoLogFolder());
    } catch (const std::exception& e) {
        LogError("投票履歴 - 投票履歴データ読込", e.what());
        return -999;
    }
    const int y1 = StrToIntDef(DateFrom.substr(0, 4), 1986), m1 = StrToIntDef(DateFrom.substr(4, 2), 1);
    const int y2 = StrToIntDef(DateTo.substr(0, 4), 2099), m2 = StrToIntDef(DateTo.substr(4, 2), 12);
    std::vector<TDayFile> days;
    for (int y = y1; y <= y2; ++y)
        for (int m = 1; m <= 12; ++m) {
            // Year and month are compared as one number, so the months before the start and after
            // the end are skipped in the first and last year only.
            if (y * 100 + m < y1 * 100 + m1 || y * 100 + m > y2 * 100 + m2) continue;
            ListMonth(y, m, 0, days);
            ListMonth(y, m, 1, days);
        }
    LoadDayFiles(days);
    // The result does not wait for the files to be written back. Lines that could not
    // be saved are shown as judged all the same; they are judged again at the next search.
    WriteBack();
    if (FKeyed.empty()) return -902;
    const int r = LoadDetailWork(filter);
    // Only the error returns here; with no matching line SumRaces finds nothing either, and the
    // last line answers -902.
    if (r == -999) return r;
    SumRaces();
    return RaceWork.empty() ? -902 : 0;
}

// --- Texts ---------------------------------------------------------------------------------

std::string HohoToText(int betType, std::string_view method)
{
    // The tables are indexed by the method's value. A null entry is a value the bet type does not
    // have and gives an empty text.
    static const char* const Tanfuku[] = {"", "", "", ""};
    static const char* const Ren[] = {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し"};
    static const char* const Umatan[] = {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "1着流し", "2着流し"};
    static const char* const Sanpuku[] = {"",      "ﾌｫｰﾒｰｼｮﾝ",  "BOX",   "軸1頭流し", nullptr,
                                          nullptr, "軸2頭流し", nullptr, nullptr,     "軸1頭流しマルチ"};
    static const char* const Santan[] = {
        "",          "ﾌｫｰﾒｰｼｮﾝ",  "BOX",       "1着流し",         "2着流し",        "3着流し",
        "1-2着流し", "1-3着流し", "2-3着流し", "軸1頭流しマルチ", "軸2頭流しマルチ"};
    if (method.size() != 1) return {};
    const int m = CodeCharToInt(method);
    auto pick = [m](const char* const* table, int size) -> std::string {
        // The null test matters as much as the bounds: a std::string must not be built from a null
        // pointer.
        return m >= 0 && m < size && table[m] ? table[m] : "";
    };
    switch (betType) {
    case 1:
    case 2:
        return pick(Tanfuku, 4);
    case 3:
    case 4:
    case 5:
        return pick(Ren, 4);
    case 6:
        return pick(Umatan, 5);
    case 7:
        return pick(Sanpuku, 10);
    case 8:
        return pick(Santan, 11);
    default:
        return {};
    }
}

// Name, method and numbers joined by blanks. The blanks stay when a part is empty, so a bet
// without a method text has two between name and numbers.
std::string MakeKaimeText(int betType, std::string_view method, int multi, std::string_view leg1, std::string_view leg2,
                          std::string_view leg3)
{
    std::string text = betType >= 1 && betType <= 8 ? BetTypeNames[betType] : "";
    text += " " + HohoToText(betType, method) + " " + FormatTohyoKaime(betType, method, leg1, leg2, leg3);
    if (multi == 1) text += " マルチ";
    return text;
}

std::vector<std::string> JomeiCodesOf(const std::string& area)
{
    static const char* const Central[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
    static const char* const Local[] = {"30", "35", "36", "42", "43", "44", "45", "46",
                                        "47", "48", "50", "51", "54", "55", "83"};
    // The first item is empty, which LoadDetailWork takes as no restriction by course. An area
    // that is neither of the two gets both lists, 1 + 10 + 15 items.
    std::vector<std::string> codes{""};
    if (area != "地方") codes.insert(codes.end(), std::begin(Central), std::end(Central));
    if (area != "中央") codes.insert(codes.end(), std::begin(Local), std::end(Local));
    return codes;
}

std::string FormatThousands(std::int64_t value)
{
    const bool negative = value < 0;
    // The minus is cut from the text because the lowest 64-bit value cannot be negated.
    std::string digits = std::to_string(value);
    if (negative) digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three: 1234567 gets one
        // before the 2 and one before the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string FormatRate(std::int64_t a, std::int64_t b)
{
    // Also keeps a division by zero out.
    if (a == 0 || b == 0) return "0.0%";
    // Tenths of a percent, written without the locale's decimal point.
    const long long tenths = std::llround(static_cast<double>(a) / static_cast<double>(b) * 1000.0);
    const long long whole = tenths / 10, tenth = tenths % 10;
    // The sign is written by itself because the whole part may be 0: -5 tenths must read -0.5%.
    return (tenths < 0 ? "-" : "") + std::to_string(whole < 0 ? -whole : whole) + "." +
           std::to_string(tenth < 0 ? -tenth : tenth) + "%";
}
