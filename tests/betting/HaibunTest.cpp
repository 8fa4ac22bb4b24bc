/*
 * Checks how a total stake is split over rows so that their payouts come out nearly equal, and the
 * digit rules of the stake keypad. A split needs its calls in order: SetCount, SetOdds for the
 * rows, KintoHaibun with the total, then GetKingaku for a row's stake. The first test fixes exact
 * stakes, the second checks rules that must hold for large totals and many rows.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/ClassHaibun.h"
#include "betting/UnitKaimeIchiran.h"
#include "support/ScopedErrorLog.h"
#include "support/TempProgramFolder.h"

TEST(Haibun, EqualPayoutDistribution)
{
    // Stakes are whole hundreds: 1000 at odds 2.0 and 4.0 would split into 666.7 and 333.3 and
    // becomes 700 and 300. A total of 1050 is met by 1100, and 300 over four rows gives 100 to
    // each, 400 in all. A row with odds 0 gets nothing.
    struct
    {
        std::int64_t total;
        std::vector<double> odds;
        std::vector<std::int64_t> stakes;
    } cases[] = {
        {1000, {2.0, 4.0}, {700, 300}},
        {1000, {2.0, 50.0}, {900, 100}},
        {3000, {3.5, 3.5, 7.0}, {1200, 1200, 600}},
        {300, {2.0, 3.0, 4.0, 5.0}, {100, 100, 100, 100}},
        {1050, {2.0, 4.0}, {800, 300}},
        {1000, {2.0, 0.0, 4.0}, {700, 0, 300}},
        {9999900, {1.1, 2.5}, {6944400, 3055500}},
        // The largest total the stake input takes, at the longest odds.
        {999999900, {9999.9, 9999.9}, {500000000, 499999900}},
        {999999900, {9999.9, 1.0}, {100000, 999899900}},
    };
    for (const auto& c : cases) {
        THaibun h;
        h.SetCount(static_cast<int>(c.odds.size()));
        for (std::size_t i = 0; i < c.odds.size(); ++i)
            h.SetOdds(static_cast<int>(i), true, c.odds[i]);
        ASSERT_EQ(h.KintoHaibun(c.total), 0) << c.total;
        for (std::size_t i = 0; i < c.odds.size(); ++i)
            EXPECT_EQ(h.GetKingaku(static_cast<int>(i)), c.stakes[i]) << c.total << " row " << i;
    }
}

TEST(Haibun, EveryTotalUpToTheLargestIsPlacedWhole)
{
    // Totals from the smallest that needs the shares to the largest the input takes,
    // over few and many rows, short and the longest odds: every stake a multiple of 100,
    // at least 100, the total met exactly, and no payout short of another by more than
    // one more hundred of it would give.
    const std::vector<std::vector<double>> oddsSets = {
        {9999.9, 9999.9}, {1.0, 9999.9, 350.7}, std::vector<double>(2700, 9999.9), {1.1, 1.2, 1.3, 2.0, 9999.8}};
    for (const std::vector<double>& odds : oddsSets)
        for (std::int64_t total : {static_cast<std::int64_t>(odds.size()) * 100 + 100, std::int64_t{123456700},
                                   std::int64_t{999999800}, std::int64_t{999999900}}) {
            SCOPED_TRACE(::testing::Message() << odds.size() << " rows, total " << total);
            THaibun h;
            h.SetCount(static_cast<int>(odds.size()));
            for (std::size_t i = 0; i < odds.size(); ++i)
                h.SetOdds(static_cast<int>(i), true, odds[i]);
            ASSERT_EQ(h.KintoHaibun(total), 0);
            std::int64_t sum = 0, lowest = -1;
            for (std::size_t i = 0; i < odds.size(); ++i) {
                const std::int64_t stake = h.GetKingaku(static_cast<int>(i));
                ASSERT_GE(stake, 100);
                ASSERT_EQ(stake % 100, 0);
                sum += stake;
                // Odds are taken as whole tenths (9999.9 as 99999), so the payout is worked out in
                // integers and no binary fraction blurs the comparison below.
                const std::int64_t pay = std::llround(odds[i] * 10) * stake / 10;
                if (lowest < 0 || pay < lowest) lowest = pay;
            }
            EXPECT_EQ(sum, total);
            for (std::size_t i = 0; i < odds.size(); ++i) {
                const std::int64_t stake = h.GetKingaku(static_cast<int>(i));
                // Taking a hundred from a row must bring its payout down to the lowest one or
                // below; otherwise that hundred belonged on another row. With 700 at 2.0 and 300
                // at 4.0 the lowest payout is 1200, and 600 at 2.0 pays just that. A row at 100
                // has no hundred to give.
                if (stake > 100) EXPECT_LE(std::llround(odds[i] * 10) * (stake - 100) / 10, lowest) << "row " << i;
            }
        }
}

TEST(Haibun, NoRowWithOddsIsReported)
{
    TTempProgramFolder folder;
    TScopedErrorLog log;
    THaibun h;
    h.SetCount(2);
    // One row drops out by its odds of 0, the other by the false flag although it has odds.
    h.SetOdds(0, true, 0.0);
    h.SetOdds(1, false, 3.0);
    EXPECT_EQ(h.KintoHaibun(1000), -900);
    EXPECT_TRUE(log.Logged("配分すべき買い目がありません"));
    EXPECT_EQ(h.GetKingaku(0), 0);
    EXPECT_EQ(h.GetKingaku(1), 0);
}

TEST(KingakuDigits, TheKeypadRules)
{
    // The digits count hundreds, and the display adds two zeros: 1 and 00 make 100 units, shown as
    // 10,000円. Seven digits are the limit, so after six a 00 is refused whole while a single 9
    // still fits.
    TKingakuDigits d;
    EXPECT_FALSE(d.Add("0"));
    EXPECT_FALSE(d.Add("00"));
    EXPECT_EQ(d.Display(), "00円");
    EXPECT_TRUE(d.Add("1"));
    EXPECT_TRUE(d.Add("00"));
    EXPECT_EQ(d.Display(), "10,000円");
    EXPECT_EQ(d.Units(), 100);
    EXPECT_TRUE(d.Add("00"));
    EXPECT_TRUE(d.Add("0"));
    EXPECT_EQ(d.Text(), "100000");
    EXPECT_FALSE(d.Add("00")) << "after six digits";
    EXPECT_TRUE(d.Add("9"));
    EXPECT_FALSE(d.Add("9")) << "an eighth digit";
    EXPECT_EQ(d.Display(), "100,000,900円");
    d.Clear();
    d.Add("5");
    d.BackSpace();
    EXPECT_EQ(d.Display(), "00円");
}
