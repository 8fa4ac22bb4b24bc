/*
 * Pins down the fixed-width text of a bet line: 72 characters for the central service, 90 for the
 * local one. Single lines and their leg fields are checked first, then the list builder, which
 * turns yen into units of 100, drops stakes below one unit and pads the list with empty strings to
 * the size of a run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/UnitIpatUtility.h"

namespace {

// Position n, counted from 1, gets the 1, and n = 0 leaves only zeros. n must not exceed width, as
// the index is not checked.
std::string Leg(int n, int width)
{
    std::string leg(width, '0');
    if (n > 0) leg[n - 1] = '1';
    return leg;
}

const TTohyoRace Race{"0607", "05", 11};

} // namespace

TEST(TohyoLine, QuinellaOfTheSampleRaceHasItsExactBytes)
{
    // The line is a head of 11 characters, three legs of 18 and seven characters of stake: 1,500
    // yen are 15 units, written as 00015 followed by 00.
    EXPECT_EQ(MakeTohyoLineJRA(Race, 4, 3, 5, 0, StakeToUnits(1500)),
              "006070511040010000000000000000000100000000000000000000000000000000001500");
}

TEST(TohyoLine, EveryBetTypeOfBothServices)
{
    // Local bet-type codes: 1 1, 2 2, 3 3, 4 5, 5 7, 6 6, 7 8, 8 9.
    struct
    {
        int type, n1, n2, n3;
        char narCode;
    } cases[] = {{1, 7, 0, 0, '1'}, {2, 12, 0, 0, '2'}, {3, 2, 8, 0, '3'}, {4, 1, 16, 0, '5'},
                 {5, 4, 9, 0, '7'}, {6, 9, 4, 0, '6'},  {7, 1, 2, 3, '8'}, {8, 16, 15, 14, '9'}};
    // Besides the leg width, the order in the head differs: the central line has 0 and then the
    // bet type at positions 9 and 10, the local line has its code and then 0.
    for (const auto& c : cases) {
        const std::string jra = MakeTohyoLineJRA(Race, c.type, c.n1, c.n2, c.n3, 12);
        ASSERT_EQ(jra.size(), 72u) << c.type;
        EXPECT_EQ(jra.substr(0, 10), "0060705110") << c.type;
        EXPECT_EQ(jra[10], '0' + c.type);
        EXPECT_EQ(jra.substr(11, 54), Leg(c.n1, 18) + Leg(c.n2, 18) + Leg(c.n3, 18)) << c.type;
        EXPECT_EQ(jra.substr(65), "0001200");

        const std::string nar = MakeTohyoLineNAR(Race, c.type, c.n1, c.n2, c.n3, 12);
        ASSERT_EQ(nar.size(), 90u) << c.type;
        EXPECT_EQ(nar.substr(0, 9), "006070511");
        EXPECT_EQ(nar[9], c.narCode) << c.type;
        EXPECT_EQ(nar[10], '0');
        EXPECT_EQ(nar.substr(11, 72), Leg(c.n1, 24) + Leg(c.n2, 24) + Leg(c.n3, 24)) << c.type;
        EXPECT_EQ(nar.substr(83), "0001200");
    }
}

TEST(TohyoLine, LegsMarkOnlyTheirRange)
{
    EXPECT_EQ(MakeUmabanFlagJRA(18), std::string(17, '0') + "1");
    EXPECT_EQ(MakeUmabanFlagJRA(1), "1" + std::string(17, '0'));
    EXPECT_EQ(MakeUmabanFlagNAR(16), std::string(15, '0') + "1" + std::string(8, '0'));
    for (int n : {0, 19, 255})
        EXPECT_EQ(MakeUmabanFlagJRA(static_cast<std::uint8_t>(n)), std::string(18, '0')) << n;
    // A local leg is 24 characters wide but marks only 1 to 16, so 17 to 24 give zeros although
    // they would fit.
    for (int n : {0, 17, 18, 24})
        EXPECT_EQ(MakeUmabanFlagNAR(static_cast<std::uint8_t>(n)), std::string(24, '0')) << n;
}

TEST(TohyoLine, TheListTakesWholeUnitsAndRefusesAnOverflowingStake)
{
    std::vector<std::string> lines;
    std::vector<TTohyoPoint> points = {
        {4, {3, 5, 0}, 150}, {4, {3, 6, 0}, 99}, {1, {2, 0, 0}, 0}, {1, {9, 0, 0}, 9999900}};
    // 9,999,900 yen are 99,999 units, the largest stake that five digits hold.
    ASSERT_EQ(MakeTohyoLineList(Race, false, points, lines), 0);
    ASSERT_EQ(lines.size(), 2700u);
    EXPECT_EQ(lines[0].substr(65, 5), "00001") << "150 yen sends one unit";
    EXPECT_EQ(lines[1].substr(65, 5), "99999") << "99 yen and 0 yen send no line";
    EXPECT_TRUE(lines[2].empty());

    ASSERT_EQ(MakeTohyoLineList(Race, true, points, lines), 0);
    EXPECT_EQ(lines.size(), 3000u);

    // 10,000,000 yen does not fit five digits: nothing of the run is built.
    points.push_back({1, {1, 0, 0}, 10000000});
    // The refused call also replaces the 3,000 entries left by the call before, so no earlier line
    // stays in the list.
    EXPECT_EQ(MakeTohyoLineList(Race, false, points, lines), -900);
    EXPECT_EQ(lines.size(), 2700u);
    EXPECT_TRUE(lines[0].empty());

    // A race part that does not fit its width names no line.
    EXPECT_EQ(MakeTohyoLineJRA({"607", "05", 11}, 4, 3, 5, 0, 1), "");
    EXPECT_EQ(MakeTohyoLineJRA({"0607", "5", 11}, 4, 3, 5, 0, 1), "");
    EXPECT_EQ(MakeTohyoLineJRA(Race, 9, 3, 5, 0, 1), "");
}
