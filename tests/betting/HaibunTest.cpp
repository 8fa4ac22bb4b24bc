#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/ClassHaibun.h"
#include "betting/UnitKaimeIchiran.h"
#include "support/ScopedErrorLog.h"
#include "support/TempProgramFolder.h"

TEST(Haibun, EqualPayoutDistribution)
{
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

TEST(Haibun, NoRowWithOddsIsReported)
{
    TTempProgramFolder folder;
    TScopedErrorLog log;
    THaibun h;
    h.SetCount(2);
    h.SetOdds(0, true, 0.0);
    h.SetOdds(1, false, 3.0);
    EXPECT_EQ(h.KintoHaibun(1000), -900);
    EXPECT_TRUE(log.Logged("配分すべき買い目がありません"));
    EXPECT_EQ(h.GetKingaku(0), 0);
    EXPECT_EQ(h.GetKingaku(1), 0);
}

TEST(KingakuDigits, TheKeypadRules)
{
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
