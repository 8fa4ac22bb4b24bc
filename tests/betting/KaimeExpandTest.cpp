/*
 * Checks how the marks of a bet form are turned into single bets. A case gives ExpandKaimePoints a
 * race, a bet type, a method code, the multi flag and up to three rows of marks, and the points
 * that come back are compared as display texts, order included. MakeRace and Row build the input
 * and Texts renders the result. After that, each point is checked for having just as many numbers
 * as its bet type needs.
 */
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/BetListFixture.h"
#include "betting/UnitKaimeExpand.h"
#include "betting/UnitKaimeIchiran.h"

using namespace RaceFixture;

namespace {

// A race of n registered runners in the usual frames, with abnormality codes and
// frames changed where a case says.
TKaimeRace MakeRace(int n, std::map<int, int> abnormal = {}, std::map<int, int> frames = {})
{
    // The race record gets n as it is, while SampleRunners stops at 18: MakeRace(25) is a race
    // that claims 25 runners and has 18, which tests the bound on the count.
    TKaimeRace race;
    race.Set(RaceRA(CentralKey, n).Str(), SampleRunners(n, std::move(abnormal), std::move(frames)));
    return race;
}

// Marks number x at index x - 1, so the numbers must start from 1. The order they are given in is
// lost: Row({7, 2, 15}) is the same row as Row({2, 7, 15}), and the points must come out sorted
// all the same.
TBanRow Row(std::initializer_list<int> numbers)
{
    TBanRow row{};
    for (int x : numbers)
        row[static_cast<std::size_t>(x - 1)] = 1;
    return row;
}

// Keeps the order of the points, so comparing the texts also checks the sorting. A number the bet
// type does not have is passed on as 0.
std::vector<std::string> Texts(const std::vector<TTohyoPoint>& points)
{
    std::vector<std::string> texts;
    for (const TTohyoPoint& p : points)
        texts.push_back(KaimeDisplayText(p.BetType, p.Num[0], p.Num[1], p.Num[2]));
    return texts;
}

struct TExpandCase
{
    const char* what;
    TKaimeRace race;
    int betType;
    // Across the table 0 is the box, 1 the limited wheel, 2 the total wheel and 7 the formation; 3
    // to 6 depend on the bet type. A code the type does not have yields no points: 3 for a
    // quinella, 5 for a trio, 6 for a trifecta. Win and place ignore the code.
    int code;
    // Adds the other orders of the same numbers: the exacta wheel of 5 over 1 and 9 gives 05-01
    // and 05-09, and with multi 01-05 and 09-05 as well.
    bool multi;
    // The axis is usually in r1 and its partners in r2, but the exacta's code 5 has the first
    // places in r1 and the axis in r2. A total wheel takes its partners from the race instead of
    // from marks. For brackets the marks are frames, and 9 asks for pairs within one frame.
    TBanRow r1, r2, r3;
    std::vector<std::string> expected; // display texts in order
    // At -1 the texts are compared. From 0 up only the number and order of the points are checked,
    // and expected is not looked at.
    int count = -1;                    // instead of the texts, for large results
};

} // namespace

// Formations pair the rows and drop what cannot stand: a quinella of 1, 2 with 1, 2, 3 loses 1-1
// and 2-2, counts 2-1 as 1-2 again, and leaves 01-02, 01-03 and 02-03. Where order matters, as in
// the exacta, 02-01 is a bet of its own.
TEST(KaimeExpand, EveryBetTypeAndBuyingMethod)
{
    const TKaimeRace twelve = MakeRace(12);
    const TKaimeRace eighteen = MakeRace(18);
    // Frame 3 holds horses 3 and 4, frame 5 horse 5; frame 4 is empty.
    const TKaimeRace doubled = MakeRace(8, {}, {{4, 3}});
    // The same with horse 4 scratched: frame 3 has one runner left.
    const TKaimeRace doubledScratched = MakeRace(8, {{4, 1}}, {{4, 3}});
    // Horse 2 cancelled (1), horse 3 excluded (2), horse 5 scratched (3), horse 4 code 4.
    const TKaimeRace abnormal = MakeRace(6, {{2, 1}, {3, 2}, {4, 4}, {5, 3}});
    const TBanRow none{};

    // clang-format off
    const std::vector<TExpandCase> cases = {
        // 単勝, 複勝
        {"win of 2 and 7; 15 is above the runners", twelve, 1, 0, false, Row({7, 2, 15}), none, none,
         {"単勝  2", "単勝  7"}},
        {"place ignores the method and keeps a scratched horse", abnormal, 2, 5, false, Row({3}), none, none,
         {"複勝  3"}},
        {"win without a mark", twelve, 1, 0, false, none, none, none, {}},
        {"no registered runner forms no point", MakeRace(0), 1, 0, false, Row({1}), none, none, {}},
        {"a count above 18 is bounded to the 18 numbers", MakeRace(25), 1, 0, false, Row({18}), none, none,
         {"単勝  18"}},
        // 枠連
        {"bracket box with same-frame pairs", doubled, 3, 0, false, Row({3, 5, 9}), none, none,
         {"枠連  3-3", "枠連  3-5"}},
        {"bracket box without the same-frame mark", doubled, 3, 0, false, Row({3, 5}), none, none, {"枠連  3-5"}},
        {"bracket box: a frame needs two runners for its pair", doubledScratched, 3, 0, false, Row({3, 5, 9}), none,
         none, {"枠連  3-5"}},
        {"bracket box drops an empty frame", doubled, 3, 0, false, Row({3, 4, 5}), none, none, {"枠連  3-5"}},
        {"bracket limited wheel may pair a frame with itself", doubled, 3, 1, false, Row({3}), Row({3, 4, 6}), none,
         {"枠連  3-3", "枠連  3-6"}},
        {"bracket total wheel of frame 4 includes 4-4", twelve, 3, 2, false, Row({4}), none, none,
         {"枠連  1-4", "枠連  2-4", "枠連  3-4", "枠連  4-4", "枠連  4-5", "枠連  4-6", "枠連  4-7", "枠連  4-8"}},
        {"bracket total wheel skips a frame without runners", doubled, 3, 2, false, Row({5}), none, none,
         {"枠連  1-5", "枠連  2-5", "枠連  3-5", "枠連  5-5", "枠連  5-6", "枠連  5-7", "枠連  5-8"}},
        {"bracket has no formation", twelve, 3, 7, false, Row({1, 2}), Row({3}), none, {}},
        // 馬連, ワイド
        {"quinella box 1, 2, 3", twelve, 4, 0, false, Row({1, 2, 3}), none, none,
         {"馬連 01-02", "馬連 01-03", "馬連 02-03"}},
        {"wide limited wheel drops the axis as partner", twelve, 5, 1, false, Row({5}), Row({1, 5, 9}), none,
         {"ワイド 01-05", "ワイド 05-09"}},
        {"quinella total wheel leaves out codes 1 to 3 and keeps 4", abnormal, 4, 2, false, Row({1}), none, none,
         {"馬連 01-04", "馬連 01-06"}},
        {"quinella box keeps a marked scratched horse", abnormal, 4, 0, false, Row({1, 2}), none, none,
         {"馬連 01-02"}},
        {"quinella formation drops the repeated pair", twelve, 4, 7, false, Row({1, 2}), Row({1, 2, 3}), none,
         {"馬連 01-02", "馬連 01-03", "馬連 02-03"}},
        {"quinella has no code 3", twelve, 4, 3, false, Row({1, 2}), Row({3}), none, {}},
        {"one runner is too few for a pair", MakeRace(1), 4, 0, false, Row({1, 2}), none, none, {}},
        // 馬単
        {"exacta box in key order", twelve, 6, 0, false, Row({1, 2, 3}), none, none,
         {"馬単 01-02", "馬単 01-03", "馬単 02-01", "馬単 02-03", "馬単 03-01", "馬単 03-02"}},
        {"exacta limited wheel with multi", twelve, 6, 1, true, Row({5}), Row({1, 9}), none,
         {"馬単 01-05", "馬単 05-01", "馬単 05-09", "馬単 09-05"}},
        {"exacta limited wheel", twelve, 6, 1, false, Row({5}), Row({1, 9}), none, {"馬単 05-01", "馬単 05-09"}},
        {"exacta total wheel with multi leaves out the scratched", abnormal, 6, 2, true, Row({1}), none, none,
         {"馬単 01-04", "馬単 01-06", "馬単 04-01", "馬単 06-01"}},
        {"exacta second-place limited wheel", twelve, 6, 5, false, Row({1, 9}), Row({5}), none,
         {"馬単 01-05", "馬単 09-05"}},
        {"exacta second-place total wheel puts the axis second", abnormal, 6, 6, false, Row({1}), none, none,
         {"馬単 04-01", "馬単 06-01"}},
        {"exacta second-place total wheel with multi", abnormal, 6, 6, true, Row({1}), none, none,
         {"馬単 01-04", "馬単 01-06", "馬単 04-01", "馬単 06-01"}},
        {"exacta formation", twelve, 6, 7, false, Row({1, 2}), Row({1, 3}), none,
         {"馬単 01-03", "馬単 02-01", "馬単 02-03"}},
        {"exacta has no code 3", twelve, 6, 3, false, Row({1}), Row({2}), none, {}},
        // ３連複
        {"trio box of four", twelve, 7, 0, false, Row({1, 2, 3, 4}), none, none,
         {"３連複 01-02-03", "３連複 01-02-04", "３連複 01-03-04", "３連複 02-03-04"}},
        {"trio one-axis limited wheel", twelve, 7, 1, false, Row({3}), Row({1, 2, 3, 5}), none,
         {"３連複 01-02-03", "３連複 01-03-05", "３連複 02-03-05"}},
        {"trio one-axis total wheel", abnormal, 7, 2, false, Row({1}), none, none, {"３連複 01-04-06"}},
        {"trio two-axis limited wheel", twelve, 7, 3, false, Row({1, 2}), Row({2, 3, 4}), none,
         {"３連複 01-02-03", "３連複 01-02-04"}},
        {"trio two-axis total wheel", abnormal, 7, 4, false, Row({1, 6}), none, none, {"３連複 01-04-06"}},
        {"trio formation sorts and drops repeats", twelve, 7, 7, false, Row({1, 2}), Row({2, 3}), Row({3, 4}),
         {"３連複 01-02-03", "３連複 01-02-04", "３連複 01-03-04", "３連複 02-03-04"}},
        {"trio has no code 5", twelve, 7, 5, false, Row({1, 2, 3}), none, none, {}},
        {"two runners are too few for a triple", MakeRace(2), 7, 0, false, Row({1, 2, 3}), none, none, {}},
        // ３連単
        {"trifecta box", twelve, 8, 0, false, Row({1, 2, 3}), none, none,
         {"３連単 01-02-03", "３連単 01-03-02", "３連単 02-01-03", "３連単 02-03-01", "３連単 03-01-02",
          "３連単 03-02-01"}},
        {"trifecta axis 3 over 1 and 2", twelve, 8, 1, false, Row({3}), Row({1, 2}), none,
         {"３連単 03-01-02", "３連単 03-02-01"}},
        {"trifecta axis 3 over 1 and 2 with multi", twelve, 8, 1, true, Row({3}), Row({1, 2}), none,
         {"３連単 01-02-03", "３連単 01-03-02", "３連単 02-01-03", "３連単 02-03-01", "３連単 03-01-02",
          "３連単 03-02-01"}},
        {"trifecta one-axis total wheel", abnormal, 8, 2, false, Row({4}), none, none,
         {"３連単 04-01-06", "３連単 04-06-01"}},
        {"trifecta first and second limited wheel", twelve, 8, 3, false, Row({1}), Row({2}), Row({3, 4}),
         {"３連単 01-02-03", "３連単 01-02-04"}},
        {"trifecta first and second limited wheel with multi", twelve, 8, 3, true, Row({1}), Row({2}), Row({3, 4}),
         {}, 12},
        {"trifecta code 4 reads as trifecta", abnormal, 8, 4, false, Row({1}), Row({4}), none,
         {"３連単 01-04-06"}},
        {"trifecta code 4 with multi", abnormal, 8, 4, true, Row({1}), Row({4}), none,
         {"３連単 01-04-06", "３連単 01-06-04", "３連単 04-01-06", "３連単 04-06-01", "３連単 06-01-04",
          "３連単 06-04-01"}},
        {"trifecta formation", twelve, 8, 7, false, Row({1, 2}), Row({1, 2}), Row({3}),
         {"３連単 01-02-03", "３連単 02-01-03"}},
        {"trifecta has no code 6", twelve, 8, 6, false, Row({1, 2, 3}), none, none, {}},
        {"an 18-horse trifecta box", eighteen, 8, 0, false,
         Row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}), none, none, {}, 4896},
        // Others
        {"a bet type outside 1 to 8", twelve, 9, 0, false, Row({1, 2, 3}), Row({1, 2, 3}), Row({1, 2, 3}), {}},
    };
    // clang-format on
    for (const TExpandCase& c : cases) {
        const std::vector<TTohyoPoint> points = ExpandKaimePoints(c.race, c.betType, c.code, c.multi, c.r1, c.r2, c.r3);
        if (c.count >= 0) {
            // The full trifecta box of 18 has 18 * 17 * 16 = 4896 points. The two-axis wheel with
            // multi has the sets 1, 2, 3 and 1, 2, 4 in six orders each, so 12.
            EXPECT_EQ(static_cast<int>(points.size()), c.count) << c.what;
            for (std::size_t i = 1; i < points.size(); ++i) {
                // Two decimal digits for each number, enough for 18: 01-02-03 becomes 10203.
                // Strictly rising keys prove the order and rule out a repeated point at once.
                const auto key = [](const TTohyoPoint& p) { return p.Num[0] * 10000 + p.Num[1] * 100 + p.Num[2]; };
                ASSERT_LT(key(points[i - 1]), key(points[i])) << c.what << ": in key order, each once";
            }
        } else {
            EXPECT_EQ(Texts(points), c.expected) << c.what;
        }
        for (const TTohyoPoint& p : points) {
            EXPECT_EQ(p.BetType, c.betType) << c.what;
            // Compares two truths, so it fails both when a win or place point carries a second
            // number and when another type lacks one.
            EXPECT_EQ(p.Num[1] == 0, c.betType <= 2) << c.what << ": a second number only where the type has one";
            // Types 7 and 8 are the ones with three numbers. Cases that expect no points, such as
            // bet type 9, do not reach these checks.
            EXPECT_EQ(p.Num[2] == 0, c.betType <= 6) << c.what << ": a third number only for trios and trifectas";
        }
    }
}
