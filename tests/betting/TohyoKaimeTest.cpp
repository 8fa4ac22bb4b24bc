/*
 * Checks how a buying run is cut into batches of up to 50 lines, what it records for a batch and
 * when it stops. A test picks an account, builds a list with Lines and hands it to TohyoJRA or
 * TohyoNAR. The outcome is then read from KekkaWork, the raw logs on disk, the error log and, for
 * local runs, the calls noted in NarLink. Settings and logs carry over from one run to the next
 * within a test, so several expected counts are running totals.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/ClassTohyoKaime.h"
#include "betting/UnitIpatUtility.h"
#include "betting/UnitTohyoLog.h"

namespace fs = std::filesystem;

namespace {

// n lines of 100 yen each on distinct quinellas, in a list of the run's size.
std::vector<std::string> Lines(int n, bool local)
{
    std::vector<TTohyoPoint> points;
    // The numbers wrap within 1 to 16, the range a local leg can mark: i = 14 gives 15 and 16, i =
    // 15 gives 16 and 1.
    for (int i = 0; i < n; ++i)
        points.push_back({4, {1 + i % 16, 1 + (i + 1) % 16, 0}, 100});
    std::vector<std::string> lines;
    EXPECT_EQ(MakeTohyoLineList({"0512", local ? "30" : "05", 11}, local, points, lines), 0);
    return lines;
}

// Adds up the lines of the files in the folder. With the error_code form of the iterator, a folder
// that does not exist gives 0 instead of an exception.
int RawLogLines(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::vector<std::string> lines;
        LoadTohyoFile(e.path().string(), lines);
        n += static_cast<int>(lines.size());
    }
    return n;
}

class TohyoKaimeTest : public ::testing::Test, public TBettingFixture
{
protected:
    TohyoKaimeTest()
    {
        // A fixed clock gives the runs the same time stamp, whatever the real time is.
        Sender.SetClock([] { return LocalMoment(2024, 5, 12, 10, 20, 30); });
        Sender.SetNarGateway([this] { return &NarGateway(); });
    }
    // Batches that reached the service (a result or flags recorded).
    static int Sent(const TTohyoKaime& t)
    {
        int n = 0;
        // KekkaWork has a slot for each possible batch, so its size does not tell how many were
        // sent; a slot with zeros and no flags counts as unused.
        for (const _TohyoKekkaWork& w : t.KekkaWork)
            n += (w.VoteResult != 0 || w.OutValue1 != 0 || !w.AcceptFlags.empty()) ? 1 : 0;
        return n;
    }

    TTohyoKaime Sender;
};

} // namespace

TEST_F(TohyoKaimeTest, CentralBatchesOfFiftyLines)
{
    UseIpatAccount();
    // The three runs together stake (50 + 51 + 2,700) x 100 = 280,100 yen, well within this
    // balance.
    WagexService::SetStartBalance(10000000);
    struct
    {
        int lines;
        int batches;
        int lastLines;
    } cases[] = {{50, 1, 50}, {51, 2, 1}, {2700, 54, 50}};
    // 51 lines make one batch of 50 and one of 1, while 2,700 lines fill the 54 slots exactly.
    for (const auto& c : cases) {
        Sender.TohyoJRA(Lines(c.lines, false), "20240512");
        ASSERT_EQ(Sender.KekkaWork.size(), 54u);
        EXPECT_EQ(Sent(Sender), c.batches) << c.lines;
        for (int b = 0; b < c.batches; ++b) {
            EXPECT_EQ(Sender.KekkaWork[b].VoteResult, 0) << c.lines;
            EXPECT_EQ(Sender.KekkaWork[b].OutValue2, b + 1 == c.batches ? c.lastLines : 50) << c.lines;
        }
    }
    // 3,600 and 72 characters: the library counted 50 and 1 lines above; everything
    // bought is in the raw log.
    EXPECT_EQ(RawLogLines(TohyoLog()), 50 + 51 + 2700);
    EXPECT_EQ(ErrorCount("エラー : "), 0);
    ExpectNoSecretOutside();
}

TEST_F(TohyoKaimeTest, AnEmptyFirstBatchIsSentAndItsFailureLoggedQuietly)
{
    UseIpatAccount();
    // The switch starts on, so a box raised by the sender would reach the counter, and a switch
    // left off by the run would be noticed.
    ErrorLog->SetShowMessage(true);
    int shown = 0;
    TErrorLog::SetMessageBoxHandler([&](const std::string&) { ++shown; });
    Sender.TohyoJRA(std::vector<std::string>(2700), "20240512");
    // The handler refers to the local counter, so it has to be removed before the test returns.
    TErrorLog::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(Sent(Sender), 1);
    EXPECT_EQ(Sender.KekkaWork[0].VoteResult, WagexService::CodeBadBatch);
    EXPECT_EQ(ErrorCount("エラー : " + std::to_string(WagexService::CodeBadBatch)), 1);
    EXPECT_EQ(ErrorCount("処理 : dorazeruv - IPAT投票"), 1);
    EXPECT_EQ(shown, 0) << "the sender's failures show no box";
    EXPECT_TRUE(ErrorLog->GetShowMessage()) << "the switch is as it was before the run";
    EXPECT_FALSE(fs::exists(TohyoLog()));
}

TEST_F(TohyoKaimeTest, ARefusedThirdBatchEndsTheRunAfterTwoLoggedBatches)
{
    UseIpatAccount();
    ErrorLog->SetShowMessage(false);
    // 200 lines make four batches. The third is answered -7, so two batches of 50 lines are logged
    // and the fourth is not sent.
    WagexService::SetRefusal(-7, 3);
    Sender.TohyoJRA(Lines(200, false), "20240512");
    EXPECT_EQ(Sent(Sender), 3) << "no fourth call";
    EXPECT_EQ(Sender.KekkaWork[2].VoteResult, -7);
    EXPECT_EQ(RawLogLines(TohyoLog()), 100);
    EXPECT_EQ(ErrorCount("エラー : -7"), 1);
    EXPECT_EQ(ErrorCount("処理 : dorazeruv - IPAT投票"), 1);
    EXPECT_FALSE(ErrorLog->GetShowMessage()) << "a switch that was off stays off";
}

TEST_F(TohyoKaimeTest, LocalBatchesLogInEachTimeAndKeepTheLoginByTheRule)
{
    UseRakutenAccount();
    NarGateway();
    // Switched off so that the check after the run means something: a local run ends with the
    // switch on, whereas a central run puts back the earlier state.
    ErrorLog->SetShowMessage(false);
    Sender.TohyoNAR(Lines(3000, true), "20240512");
    EXPECT_EQ(Sent(Sender), 60);
    EXPECT_EQ(NarLink->Calls.size(), 120u) << "a login and a vote per batch, no logout";
    EXPECT_EQ(NarLink->Calls[0], "login:raku0001");
    EXPECT_EQ(NarLink->Calls[1], "vote:50");
    EXPECT_TRUE(Settings.RakutenLoggedIn);
    EXPECT_EQ(Settings.RakutenLoginId, "raku0001");
    EXPECT_TRUE(Settings.RakutenLoginPin == "5502");
    EXPECT_TRUE(ErrorLog->GetShowMessage()) << "the local run switches the boxes on at its end";
    EXPECT_EQ(RawLogLines(TohyoLog()), 3000);

    // The vote rule: -10812 keeps the login, -301 logs out; a failed vote ends the run.
    struct
    {
        int answer;
        bool keeps;
    } rules[] = {{-10812, true}, {-301, false}, {-1, false}};
    // 120 lines would make three batches, so a single vote:50 among the calls shows that the run
    // ended at the first failed vote.
    for (const auto& r : rules) {
        NarLink->Calls.clear();
        NarLink->VoteAnswers = {r.answer};
        // Set again for each rule, because the answer before may have logged out.
        Settings.RakutenLoggedIn = true;
        Sender.TohyoNAR(Lines(120, true), "20240512");
        EXPECT_EQ(Settings.RakutenLoggedIn, r.keeps) << r.answer;
        EXPECT_EQ(NarLink->Calls, (r.keeps ? std::vector<std::string>{"login:raku0001", "vote:50"}
                                           : std::vector<std::string>{"login:raku0001", "vote:50", "logout"}))
            << r.answer;
        // Errors add up over the loop, so the expected count is the index of the rule plus one.
        EXPECT_EQ(ErrorCount("処理 : dorazeruv - 楽天投票"), static_cast<int>(&r - rules) + 1);
    }
}

TEST_F(TohyoKaimeTest, AChangedAccountLogsOutAndAFailedLoginEndsTheRun)
{
    UseRakutenAccount("raku0001");
    NarGateway();
    Sender.TohyoNAR(Lines(10, true), "20240512");
    ASSERT_TRUE(Settings.RakutenLoggedIn);

    UseRakutenAccount("raku0002");
    NarLink->Calls.clear();
    // The recorded login is still raku0001, so it is closed before raku0002 logs in.
    Sender.TohyoNAR(Lines(10, true), "20240512");
    EXPECT_EQ(NarLink->Calls, (std::vector<std::string>{"logout", "login:raku0002", "vote:10"}));
    EXPECT_EQ(Settings.RakutenLoginId, "raku0002");

    // A login answered -202 is retried once after a logout by the gateway.
    NarLink->Calls.clear();
    NarLink->LoginAnswers = {-202, 0};
    Sender.TohyoNAR(Lines(10, true), "20240512");
    EXPECT_EQ(NarLink->Calls, (std::vector<std::string>{"login:raku0002", "logout", "login:raku0002", "vote:10"}));

    NarLink->Calls.clear();
    NarLink->LoginAnswers = {-301};
    // Unlike -202, the answer -301 is not retried. 60 lines would need two batches, yet neither a
    // vote nor a second login follows.
    Sender.TohyoNAR(Lines(60, true), "20240512");
    EXPECT_EQ(NarLink->Calls, std::vector<std::string>{"login:raku0002"});
    EXPECT_EQ(ErrorCount("エラー : -301"), 1);
    EXPECT_EQ(ErrorCount("処理 : dorazeruv - 楽天ログイン"), 1);
    for (const std::string& pin : NarLink->Pins)
        EXPECT_TRUE(pin == "5502");
    ExpectNoSecretOutside();
}

TEST_F(TohyoKaimeTest, AnExceptionRestoresTheSwitchesAndPassesOn)
{
    UseRakutenAccount();
    ErrorLog->SetShowMessage(false);
    TTohyoKaime failing;
    // The exception comes from the callback, which runs inside TohyoNAR and not when it is set
    // here.
    failing.SetNarGateway([]() -> TNVImport* { throw std::runtime_error("gone"); });
    EXPECT_THROW(failing.TohyoNAR(Lines(1, true), "20240512"), std::runtime_error);
    EXPECT_TRUE(ErrorLog->GetShowMessage());
}
