/*
 * Sends built bet lines through the IPAT calls and checks the return code, the flag text, the
 * amounts and the ledger file. Each test starts from one registered account and no forced refusal.
 * Bet() writes its results into the fixture's out and flags, so expectations must be read before
 * the next call overwrites them.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "services/FeedTestSupport.h"
#include "services/WagexService.h"

namespace {

// Builds one 72-character line: an 11-character head, three 18-digit horse maps, five stake digits
// and "00". Horse 7 sets the seventh digit of its map; 0 leaves the map blank. Horses must lie in
// 1 to 18 and units in 0 to 99999.
std::wstring JraLine(int first, int second, int units, char type = '4')
{
    std::string a(18, '0'), b(18, '0'), c(18, '0');
    if (first) a[first - 1] = '1';
    if (second) b[second - 1] = '1';
    char stake[6];
    std::snprintf(stake, sizeof(stake), "%05d", units);
    std::string line = std::string("0") + "0106" + "05" + "11" + "0" + type + a + b + c + stake + "00";
    return std::wstring(line.begin(), line.end());
}

class WagexServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WagexService::SetRefusal(0);
        ASSERT_TRUE(SimulatorAccounts::AddIpat("INET0001", "12345678", "4321", "9876"));
    }
    // The forced refusal is static and outlives the fixture, so it is cleared here too.
    void TearDown() override { WagexService::SetRefusal(0); }

    int Bet(const std::wstring& batch, const char* pin = "4321")
    {
        return IPATBet(0, "INET0001", "12345678", pin, "9876", batch, 0, &out[0], &out[1], &out[2], &out[3], &flags);
    }

    TFeedFixture fx;
    std::int32_t out[4] = {-1, -1, -1, -1};
    std::wstring flags;
};

TEST_F(WagexServiceTest, AcceptsLinesOfAKnownAccountAndRecordsThem)
{
    std::wstring batch = JraLine(3, 7, 5) + JraLine(3, 3, 1) + JraLine(2, 0, 1, '1') + JraLine(19 - 1, 1, 2, '6');
    ASSERT_EQ(Bet(batch), 0);
    EXPECT_EQ(flags, L"1011") << "a quinella naming one horse twice is refused";
    // Stakes count in hundreds: 5 + 1 + 2 units from the three accepted lines make 800; the
    // refused second line adds nothing.
    EXPECT_EQ(out[0], 800);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[3], WagexService::StartBalance - 800);

    std::ifstream in(SimulatorFolder() + "/IpatLedger.csv", std::ios::binary);
    std::stringstream ledger;
    ledger << in.rdbuf();
    EXPECT_NE(ledger.str().find("INET0001,BET,500,"), std::string::npos);
    EXPECT_EQ(ledger.str().find("4321"), std::string::npos) << "no PIN in the ledger";
    EXPECT_EQ(ledger.str().find("9876"), std::string::npos) << "no P-ARS number in the ledger";
}

TEST_F(WagexServiceTest, RefusesWrongAccountsBadBatchesAndOnRequest)
{
    EXPECT_EQ(Bet(JraLine(1, 2, 1), "0000"), WagexService::CodeAuthentication);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(flags, L"0");
    EXPECT_EQ(
        IPATBet(0, nullptr, nullptr, nullptr, nullptr, JraLine(1, 2, 1), 0, &out[0], &out[1], &out[2], &out[3], &flags),
        WagexService::CodeAuthentication);
    EXPECT_EQ(Bet(L""), WagexService::CodeBadBatch) << "an empty first batch is sent and not bought";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Bet(JraLine(1, 2, 99999)), WagexService::CodeOverLimit);
    EXPECT_EQ(out[0], 0);

    WagexService::SetRefusal(-5);
    EXPECT_EQ(Bet(JraLine(1, 2, 1)), -5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(IPATDLLSokuPatNyukin(0, "INET0001", "12345678", "4321", "9876"), -5);
}

TEST_F(WagexServiceTest, DepositRaisesTheLimit)
{
    EXPECT_EQ(IPATDLLSokuPatNyukin(0, "INET0001", "12345678", "4321", "0000"), WagexService::CodeAuthentication);
    ASSERT_EQ(IPATDLLSokuPatNyukin(0, "INET0001", "12345678", "4321", "9876"), 0);
    ASSERT_EQ(Bet(JraLine(1, 2, 1)), 0);
    // Only the accepted deposit counts; the one with the wrong last number added nothing.
    EXPECT_EQ(out[3], WagexService::StartBalance + WagexService::DepositAmount - 100);
}

} // namespace
