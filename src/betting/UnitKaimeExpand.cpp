/*
 * Expands a composed bet into single points. ExpandKaimePoints picks the routine by bet type; that
 * routine turns the marked rows into ascending lists of horses or frames, loops over them as the
 * buying method demands and drops the combinations into a TKeyList, which sorts them and removes
 * duplicates. Nothing is kept between calls. The points leave with stake 0, so the caller has to
 * set a stake before bet lines can come from them.
 */
#include "betting/UnitKaimeExpand.h"

#include <algorithm>
#include <set>

#include "foundation/UnitGeneralFormat.h"

namespace {

constexpr int FrameCount = 8;
// One past the last frame, so the mark shares row 1 with the frames; OpenFrames stops at
// FrameCount and does not take it for a frame.
constexpr int ZoroMark = 9;

bool Marked(const TBanRow& row, int x)
{
    // x counts from 1 while the array counts from 0. A number outside the row is simply unmarked.
    return x >= 1 && x <= static_cast<int>(row.size()) && row[static_cast<std::size_t>(x - 1)] != 0;
}

// The points of one call, kept sorted and each once. The numbers are packed so that
// the order is that of the point's text (fixed-width numbers after one bet-type name).
class TKeyList
{
public:
    explicit TKeyList(int betType) : FBetType(betType) {}

    void Add(int a, int b, int c = 0)
    {
        // One byte per number, which is ample for 1 to 18. The pair 3-5 becomes 0x030500, so
        // comparing keys compares the first number, then the second, then the third.
        FKeys.insert(static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b) << 8 |
                     static_cast<std::uint32_t>(c));
    }
    // For bets where order does not count: 5-3 and 3-5 end up as the same key and give one point.
    void AddPair(int a, int b)
    {
        unsigned char low = 0, high = 0;
        SortPair(static_cast<unsigned char>(a), static_cast<unsigned char>(b), low, high);
        Add(low, high);
    }
    void AddTriple(int a, int b, int c)
    {
        unsigned char x = 0, y = 0, z = 0;
        SortTriple(static_cast<unsigned char>(a), static_cast<unsigned char>(b), static_cast<unsigned char>(c), x, y,
                   z);
        Add(x, y, z);
    }
    // (a, b, c) and, with every order, the five others.
    void AddOrders(int a, int b, int c, bool everyOrder)
    {
        Add(a, b, c);
        if (!everyOrder) return;
        Add(a, c, b);
        Add(b, a, c);
        Add(b, c, a);
        Add(c, a, b);
        Add(c, b, a);
    }

    std::vector<TTohyoPoint> Points() const
    {
        // The set is walked in ascending order, so no further sort is needed.
        std::vector<TTohyoPoint> points;
        points.reserve(FKeys.size());
        for (std::uint32_t k : FKeys) {
            TTohyoPoint p;
            p.BetType = FBetType;
            p.Num[0] = static_cast<int>(k >> 16 & 0xFF);
            p.Num[1] = static_cast<int>(k >> 8 & 0xFF);
            p.Num[2] = static_cast<int>(k & 0xFF);
            points.push_back(p);
        }
        return points;
    }

private:
    int FBetType;
    std::set<std::uint32_t> FKeys;
};

// The horse numbers of a row (1 to n), or every running horse.
std::vector<int> Horses(const TKaimeRace& race, const TBanRow& row)
{
    // Looks at the marks and the entry count, not at whether the horse runs: a marked horse that
    // was withdrawn stays in the list, unlike in RunningHorses.
    std::vector<int> list;
    for (int h = 1; h <= KaimeHorseCount(race.RaceInfo); ++h)
        if (Marked(row, h)) list.push_back(h);
    return list;
}

std::vector<int> RunningHorses(const TKaimeRace& race)
{
    std::vector<int> list;
    for (int h = 1; h <= KaimeHorseCount(race.RaceInfo); ++h)
        if (KaimeHorseRuns(race.RaceInfo, h)) list.push_back(h);
    return list;
}

bool FrameOpen(const TKaimeRace& race, int f)
{
    // A frame whose runners have all dropped out cannot be bet on. The range test comes first
    // because it guards the index into Waku.
    return f >= 1 && f <= FrameCount && race.Waku[f].ActiveCount > 0;
}

std::vector<int> OpenFrames(const TKaimeRace& race, const TBanRow* row)
{
    // A null row stands for no restriction and gives every open frame.
    std::vector<int> list;
    for (int f = 1; f <= FrameCount; ++f)
        if ((!row || Marked(*row, f)) && FrameOpen(race, f)) list.push_back(f);
    return list;
}

} // namespace

int KaimeHorseCount(const _RaceInfo& race)
{
    // Keeps a damaged entry count inside the rows and the abnormality table: 25 becomes 18 and a
    // negative count 0.
    return std::clamp(race.EntryCount, 0, 18);
}

bool KaimeHorseRuns(const _RaceInfo& race, int horse)
{
    // A number outside 1 to 18 gets code 0 and so counts as running; callers here stay within
    // KaimeHorseCount.
    const int code = horse >= 1 && horse <= 18 ? race.Abnormality[horse] : 0;
    return code < 1 || code > 3;
}

std::vector<TTohyoPoint> ExpandTanFuku(const TKaimeRace& race, int betType, const TBanRow& row1)
{
    TKeyList keys(betType);
    for (int h : Horses(race, row1))
        keys.Add(h, 0);
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandWakuren(const TKaimeRace& race, int code, const TBanRow& row1, const TBanRow& row2)
{
    TKeyList keys(3);
    const std::vector<int> r1 = OpenFrames(race, &row1);
    switch (code) {
    case hsBox:
        // The list is ascending, so with j > i the smaller frame comes first and plain Add is
        // enough.
        for (std::size_t i = 0; i < r1.size(); ++i)
            for (std::size_t j = i + 1; j < r1.size(); ++j)
                keys.Add(r1[i], r1[j]);
        // Same-frame pairs need the extra mark and at least two active runners in the frame.
        // Frames 2 and 5 plus the mark give 2-5, and also 2-2 if frame 2 has two.
        if (Marked(row1, ZoroMark))
            for (int f : r1)
                if (race.Waku[f].ActiveCount >= 2) keys.Add(f, f);
        break;
    case hsNagashi1:
    case hsSoNagashi1: {
        // The partner may be the axis frame itself: that is the same-frame pair.
        const std::vector<int> partners = OpenFrames(race, code == hsNagashi1 ? &row2 : nullptr);
        for (int f : r1)
            for (int g : partners)
                keys.AddPair(f, g);
        break;
    }
    default:
        // A buying method this bet type does not know leaves the list empty; the other routines do
        // the same.
        break;
    }
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandUmaren(const TKaimeRace& race, int betType, int code, const TBanRow& row1,
                                      const TBanRow& row2)
{
    TKeyList keys(betType);
    const std::vector<int> r1 = Horses(race, row1);
    switch (code) {
    case hsBox:
        for (std::size_t i = 0; i < r1.size(); ++i)
            for (std::size_t j = i + 1; j < r1.size(); ++j)
                keys.Add(r1[i], r1[j]);
        break;
    case hsNagashi1:
    case hsSoNagashi1:
    case hsFormation: {
        // The two sides may overlap. Rows {1,2} and {1,2,3} reach 1-2 twice, but the key set
        // leaves three points: 1-2, 1-3 and 2-3.
        const std::vector<int> partners = code == hsSoNagashi1 ? RunningHorses(race) : Horses(race, row2);
        for (int h : r1)
            for (int k : partners)
                if (k != h) keys.AddPair(h, k);
        break;
    }
    default:
        break;
    }
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandUmatan(const TKaimeRace& race, int code, bool multi, const TBanRow& row1,
                                      const TBanRow& row2)
{
    TKeyList keys(6);
    const std::vector<int> r1 = Horses(race, row1);
    switch (code) {
    case hsBox:
        // Order counts here, so both directions are added: three horses give six points.
        for (int h : r1)
            for (int k : r1)
                if (k != h) keys.Add(h, k);
        break;
    case hsNagashi1:
    case hsSoNagashi1:
    case hsNagashi2nd:
    case hsFormation: {
        // The rows stand for first and second place. This holds for hsNagashi2nd too, where the
        // horse placed second comes from row 2, while hsSoNagashi2nd below takes it from row 1.
        const std::vector<int> partners = code == hsSoNagashi1 ? RunningHorses(race) : Horses(race, row2);
        for (int h : r1)
            for (int k : partners) {
                if (k == h) continue;
                keys.Add(h, k);
                // Adds the reverse order. If both rows name the same horses the reverse is already
                // there, and the key set absorbs it.
                if (multi) keys.Add(k, h);
            }
        break;
    }
    case hsSoNagashi2nd:
        // The marked horse second.
        for (int h : r1)
            for (int k : RunningHorses(race)) {
                if (k == h) continue;
                keys.Add(k, h);
                if (multi) keys.Add(h, k);
            }
        break;
    default:
        break;
    }
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandSanrenpuku(const TKaimeRace& race, int code, const TBanRow& row1, const TBanRow& row2,
                                          const TBanRow& row3)
{
    TKeyList keys(7);
    const std::vector<int> r1 = Horses(race, row1);
    switch (code) {
    case hsBox:
        // Ascending indexes give each set of three once and already in order: four horses give
        // four points.
        for (std::size_t i = 0; i < r1.size(); ++i)
            for (std::size_t j = i + 1; j < r1.size(); ++j)
                for (std::size_t l = j + 1; l < r1.size(); ++l)
                    keys.Add(r1[i], r1[j], r1[l]);
        break;
    case hsNagashi1:
    case hsSoNagashi1: {
        const std::vector<int> partners = code == hsSoNagashi1 ? RunningHorses(race) : Horses(race, row2);
        // Pairs the axis with two different partners. Axis 3 with partners 1, 5 and 7 gives 1-3-5,
        // 1-3-7 and 3-5-7. Several marks in row 1 are each taken as an axis in turn.
        for (int h : r1)
            for (std::size_t i = 0; i < partners.size(); ++i)
                for (std::size_t j = i + 1; j < partners.size(); ++j)
                    if (partners[i] != h && partners[j] != h) keys.AddTriple(h, partners[i], partners[j]);
        break;
    }
    case hsNagashi2:
    case hsSoNagashi2: {
        const std::vector<int> partners = code == hsSoNagashi2 ? RunningHorses(race) : Horses(race, row2);
        // Both axes come from row 1, and row 2 or the field supplies the third horse. One mark in
        // row 1 gives no point; three marks make three axis pairs.
        for (std::size_t i = 0; i < r1.size(); ++i)
            for (std::size_t j = i + 1; j < r1.size(); ++j)
                for (int m : partners)
                    if (m != r1[i] && m != r1[j]) keys.AddTriple(r1[i], r1[j], m);
        break;
    }
    case hsFormation:
        // A combination reached through different rows counts once: rows {1,2}, {1,2} and {3} give
        // just 1-2-3.
        for (int h : r1)
            for (int k : Horses(race, row2))
                for (int m : Horses(race, row3))
                    if (h != k && k != m && h != m) keys.AddTriple(h, k, m);
        break;
    default:
        break;
    }
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandSanrentan(const TKaimeRace& race, int code, bool multi, const TBanRow& row1,
                                         const TBanRow& row2, const TBanRow& row3)
{
    TKeyList keys(8);
    const std::vector<int> r1 = Horses(race, row1);
    switch (code) {
    case hsBox:
        // All ordered triples of different horses: three horses give 6 points, four give 24.
        for (int h : r1)
            for (int k : r1)
                for (int m : r1)
                    if (h != k && k != m && h != m) keys.Add(h, k, m);
        break;
    case hsNagashi1:
    case hsSoNagashi1: {
        // k and m run over both orders, so with multi the axis takes every place.
        const std::vector<int> partners = code == hsSoNagashi1 ? RunningHorses(race) : Horses(race, row2);
        for (int h : r1)
            for (int k : partners)
                for (int m : partners) {
                    if (h == k || k == m || h == m) continue;
                    keys.Add(h, k, m);
                    // Axis 1 with partners 2 and 3 gives 1-2-3 and 1-3-2; these two lines add
                    // 2-1-3, 2-3-1, 3-1-2 and 3-2-1. Adding all orders here would only repeat the
                    // same keys.
                    if (multi) {
                        keys.Add(k, h, m);
                        keys.Add(k, m, h);
                    }
                }
        break;
    }
    case hsNagashi2:
    case hsSoNagashi2:
    case hsFormation: {
        // Rows 1 to 3 stand for first, second and third place. With hsSoNagashi2 only the third
        // place is opened to the running horses, and row 3 is ignored.
        const std::vector<int> thirds = code == hsSoNagashi2 ? RunningHorses(race) : Horses(race, row3);
        for (int h : r1)
            for (int k : Horses(race, row2))
                for (int m : thirds)
                    if (h != k && k != m && h != m) keys.AddOrders(h, k, m, multi);
        break;
    }
    default:
        break;
    }
    return keys.Points();
}

std::vector<TTohyoPoint> ExpandKaimePoints(const TKaimeRace& race, int betType, int code, bool multi,
                                           const TBanRow& row1, const TBanRow& row2, const TBanRow& row3)
{
    // multi is passed on for types 6 and 8 alone, the ones where finishing order counts. Types 1
    // and 2 ignore the buying method as well.
    switch (betType) {
    case 1:
    case 2:
        return ExpandTanFuku(race, betType, row1);
    case 3:
        return ExpandWakuren(race, code, row1, row2);
    case 4:
    case 5:
        return ExpandUmaren(race, betType, code, row1, row2);
    case 6:
        return ExpandUmatan(race, code, multi, row1, row2);
    case 7:
        return ExpandSanrenpuku(race, code, row1, row2, row3);
    case 8:
        return ExpandSanrentan(race, code, multi, row1, row2, row3);
    default:
        return {};
    }
}
