#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/ClassShushiKanri.h"
#include "betting/UnitTohyoLog.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "support/RecordBuilder.h"

namespace {

std::string Leg(std::initializer_list<int> numbers)
{
    std::string leg(18, '0');
    for (int n : numbers)
        leg[n - 1] = '1';
    return leg;
}

// A history line as the filing leaves it (15 fields).
std::string Line(int betType, const std::string& method, const std::string& legs, int units,
                 const std::string& multi = "0", const std::string& race = "11", const std::string& jyo = "05",
                 const std::string& date = "20240512")
{
    char stake[8];
    std::snprintf(stake, sizeof(stake), "%.5d", units);
    return "WAGEXLOG001,20240512,0000,10:20,00," + date + "," + jyo + "," + race + "," + std::to_string(betType) + "," +
           method + "," + legs + "," + multi + "," + stake + ",INE*****,1";
}

std::string Field(const std::string& line, int n)
{
    std::vector<std::string> f = CommaTextSplit(line);
    return n < static_cast<int>(f.size()) ? f[n] : "<none>";
}

// A payout record, positions as the data service publishes them (from 1).
class THr
{
public:
    explicit THr(const std::string& key = "202405120511", const char* runners = "16")
        : FRec(TRecordBuilder("HR").Race(key).Str())
    {
        Put(28, runners);
    }
    // Entry e (from 1) of a bet type: the numbers as the record writes them and the payout.
    THr& Pay(int betType, int entry, const std::string& numbers, int payout)
    {
        struct
        {
            int pos, width;
        } lists[9] = {{0, 0}, {103, 13}, {142, 13}, {207, 13}, {246, 16}, {294, 16}, {454, 16}, {550, 18}, {604, 19}};
        char pay[16];
        std::snprintf(pay, sizeof(pay), "%.9d", payout);
        const int at = lists[betType].pos + (entry - 1) * lists[betType].width;
        Put(at, numbers);
        Put(at + static_cast<int>(numbers.size()), pay);
        return *this;
    }
    THr& Refund(int betType)
    {
        const int pos[9] = {0, 50, 51, 52, 53, 54, 56, 57, 58};
        return Put(pos[betType], "1");
    }
    THr& RefundHorse(int n) { return Put(58 + n, "1"); }
    THr& RefundWaku(int b) { return Put(86 + b, "1"); }
    THr& RefundDoWaku(int b) { return Put(94 + b, "1"); }
    const std::string& Str() const { return FRec; }

private:
    THr& Put(int pos, const std::string& text)
    {
        FRec.replace(pos - 1, text.size(), text);
        return *this;
    }
    std::string FRec;
};

class ShushiKanriTest : public ::testing::Test, public TBettingFixture
{
protected:
    void AddHR(const THr& hr)
    {
        AppendRecord(GetHRDatPath(), hr.Str());
        ASSERT_EQ(Rs->SetIndexHR(hr.Str()), 1);
    }
    std::string Judge(const std::string& line)
    {
        Rs->OpenHR();
        std::string judged = Logic.JudgeLine(line);
        Rs->CloseHR();
        return judged;
    }

    TShushiKanri Logic{Rs.get()};
};

} // namespace

TEST_F(ShushiKanriTest, AQuinellaHitIsJudgedOnce)
{
    AddHR(THr().Pay(4, 1, "0507", 1230));
    const std::string judged = Judge(Line(4, "0", Leg({5}) + Leg({7}) + Leg({}), 3));
    EXPECT_EQ(CommaTextSplit(judged).size(), 24u);
    EXPECT_EQ(Field(judged, 15), "1");
    EXPECT_EQ(Field(judged, 16), "300");
    EXPECT_EQ(Field(judged, 17), "1");
    EXPECT_EQ(Field(judged, 18), "1");
    EXPECT_EQ(Field(judged, 19), "3690");
    EXPECT_EQ(Field(judged, 20), "0");
    EXPECT_EQ(Judge(judged), judged) << "a judged line stays as it is";
}

TEST_F(ShushiKanriTest, ARaceWithoutPayoutsIsCountedButNotJudged)
{
    const std::string judged = Judge(Line(8, "2", Leg({1, 2, 3, 4}) + Leg({}) + Leg({}), 2));
    EXPECT_EQ(Field(judged, 15), "24") << "a trifecta box of four";
    EXPECT_EQ(Field(judged, 16), "4800");
    EXPECT_EQ(Field(judged, 17), "0");

    // The payouts arrive with a later import: the cache of the last search is cleared.
    AddHR(THr().Pay(8, 1, "040102", 50000));
    EXPECT_EQ(Field(Judge(judged), 17), "0") << "the cache still remembers the race as missing";
    Logic.ClearResult();
    const std::string later = Judge(judged);
    EXPECT_EQ(Field(later, 17), "1");
    EXPECT_EQ(Field(later, 19), "100000");
}

TEST_F(ShushiKanriTest, EveryBetTypeHitRefundedAndDeadHeated)
{
    const std::string none = Leg({});
    struct Case
    {
        const char* what;
        std::string race;
        THr hr;
        std::string line;
        const char* hits;
        const char* payout;
        const char* refunds;
        const char* refund;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::function<void(THr&)> setup, int type, const std::string& method,
                   const std::string& legs, const char* hits, const char* payout, const char* refunds,
                   const char* refund) {
        const std::string race = std::to_string(10 + cases.size());
        THr hr("2024051205" + race);
        setup(hr);
        cases.push_back({what, race, hr, Line(type, method, legs, 2, "0", race), hits, payout, refunds, refund});
    };
    // Hits, two entries of one type where a dead heat pays both.
    add(
        "単勝 dead heat", [](THr& h) { h.Pay(1, 1, "03", 250).Pay(1, 2, "05", 310); }, 1, "0", Leg({5}) + none + none,
        "1", "620", "0", "0");
    add(
        "複勝", [](THr& h) { h.Pay(2, 1, "03", 110).Pay(2, 2, "05", 150).Pay(2, 3, "07", 200); }, 2, "0",
        Leg({7}) + none + none, "1", "400", "0", "0");
    add(
        "枠連 same frame", [](THr& h) { h.Pay(3, 1, "44", 900); }, 3, "0", Leg({4}) + Leg({4}) + none, "1", "1800", "0",
        "0");
    add(
        "馬連 box", [](THr& h) { h.Pay(4, 1, "0206", 700); }, 4, "2", Leg({2, 6, 9}) + none + none, "1", "1400", "0",
        "0");
    add(
        "ワイド box, three places",
        [](THr& h) { h.Pay(5, 1, "0102", 150).Pay(5, 2, "0103", 200).Pay(5, 3, "0203", 300); }, 5, "2",
        Leg({1, 2, 3}) + none + none, "3", "1300", "0", "0");
    add(
        "馬単 dead heat", [](THr& h) { h.Pay(6, 1, "0308", 1000).Pay(6, 2, "0803", 900); }, 6, "0",
        Leg({8}) + Leg({3}) + none, "1", "1800", "0", "0");
    add(
        "３連複", [](THr& h) { h.Pay(7, 1, "010509", 4000); }, 7, "0", Leg({9}) + Leg({1}) + Leg({5}), "1", "8000", "0",
        "0");
    add(
        "３連単 stops at a blank entry", [](THr& h) { h.Pay(8, 1, "010509", 9000).Pay(8, 3, "050109", 8000); }, 8, "2",
        Leg({1, 5, 9}) + none + none, "1", "18000", "0", "0");
    // Refunds.
    add(
        "単勝 refunded", [](THr& h) { h.Pay(1, 1, "05", 200).Refund(1).RefundHorse(3); }, 1, "0",
        Leg({3}) + none + none, "0", "0", "1", "200");
    add(
        "複勝 refunded", [](THr& h) { h.Pay(2, 1, "05", 200).Refund(2).RefundHorse(4); }, 2, "0",
        Leg({4}) + none + none, "0", "0", "1", "200");
    add(
        "枠連 frames", [](THr& h) { h.Pay(3, 1, "12", 200).Refund(3).RefundWaku(2).RefundDoWaku(3); }, 3, "2",
        Leg({2, 3, 4}) + none + none, "0", "0", "2", "400");
    add(
        "馬連 refunded", [](THr& h) { h.Pay(4, 1, "0102", 200).Refund(4).RefundHorse(7); }, 4, "2",
        Leg({1, 2, 7}) + none + none, "1", "400", "2", "400");
    add(
        "ワイド refunded", [](THr& h) { h.Refund(5).RefundHorse(2); }, 5, "1", Leg({2}) + Leg({3, 4}) + none, "0", "0",
        "2", "400");
    add(
        "馬単 refunded", [](THr& h) { h.Refund(6).RefundHorse(3); }, 6, "2", Leg({3, 4}) + none + none, "0", "0", "2",
        "400");
    add(
        "３連複 refunded", [](THr& h) { h.Refund(7).RefundHorse(16); }, 7, "2", Leg({1, 2, 15, 16}) + none + none, "0",
        "0", "3", "600");
    add(
        "３連単 refunded", [](THr& h) { h.Refund(8).RefundHorse(1); }, 8, "1", Leg({1}) + Leg({2}) + Leg({3, 4}), "0",
        "0", "2", "400");
    add(
        "馬単 refund flag off", [](THr& h) { h.RefundHorse(3); }, 6, "2", Leg({3, 4}) + none + none, "0", "0", "0",
        "0");

    for (const Case& c : cases)
        AddHR(c.hr);
    for (const Case& c : cases) {
        const std::string judged = Judge(c.line);
        EXPECT_EQ(Field(judged, 17), "1") << c.what;
        EXPECT_EQ(Field(judged, 18), c.hits) << c.what;
        EXPECT_EQ(Field(judged, 19), c.payout) << c.what;
        EXPECT_EQ(Field(judged, 20), c.refunds) << c.what;
        EXPECT_EQ(Field(judged, 21), c.refund) << c.what;
    }
}

TEST_F(ShushiKanriTest, RefundsVisitOnlyTheRaceRunners)
{
    // Three runners: no pair of a quinella reaches horse 4.
    AddHR(THr("202405120511", "03").Refund(4).RefundHorse(4));
    EXPECT_EQ(Field(Judge(Line(4, "2", Leg({1, 4}) + Leg({}) + Leg({}), 1)), 20), "0");
}

TEST_F(ShushiKanriTest, ARunnerCountThatIsNotDigitsLeavesTheHorseFlagsToDecide)
{
    // Refunds on horse 4 in a record whose runner count is damaged.
    AddHR(THr("202405120511", " x").Refund(4).RefundHorse(4).Pay(4, 1, "0102", 500));
    const std::string refunded = Judge(Line(4, "2", Leg({1, 4}) + Leg({}) + Leg({}), 2));
    const std::string hit = Judge(Line(4, "0", Leg({1}) + Leg({2}) + Leg({}), 1));
    EXPECT_EQ(Field(refunded, 17), "1");
    EXPECT_EQ(Field(refunded, 20), "1");
    EXPECT_EQ(Field(refunded, 21), "200");
    EXPECT_EQ(Field(hit, 17), "1");
    EXPECT_EQ(Field(hit, 19), "500");
    EXPECT_EQ(Field(hit, 20), "0");
    EXPECT_EQ(Judge(refunded), refunded) << "a later search leaves the judged line alone";
    EXPECT_EQ(ErrorCount("処理 : 投票履歴 - 的中判定"), 0);
    EXPECT_EQ(ErrorCount("202405120511 の登録頭数が数字でない"), 1) << "one log line for the race";
}

TEST_F(ShushiKanriTest, DamagedLinesAreLeftAsTheyAre)
{
    const std::string shortLine = "WAGEXLOG001,20240512,0000,10:20";
    EXPECT_EQ(Judge(shortLine), shortLine);
    std::string bad = Line(4, "0", Leg({5}) + Leg({7}) + Leg({}), 1);
    bad.replace(bad.find(",00001,"), 7, ",0000x,");
    EXPECT_EQ(Judge(bad), bad);
    EXPECT_EQ(ErrorCount("処理 : 投票履歴 - 的中判定"), 2);
    const std::string noLegs = "WAGEXLOG001,20240512,0000,10:20,00,20240512,05,11,4,0,,0,00001,INE*****,1";
    EXPECT_EQ(Judge(noLegs), noLegs);
}

// The result lists the lines in the order of their text with field 0 replaced by the
// race key (date, course and race as written): races whose fields differ in length and
// lines that need quoting included.
TEST_F(ShushiKanriTest, LinesAreListedInTheOrderOfTheirKeyedText)
{
    AddHR(THr("202405120511").Pay(4, 1, "0507", 1230));
    const std::string legs = Leg({5}) + Leg({7}) + Leg({});
    auto line = [&](const char* uke, const char* time, const char* race, const char* jyo = "05",
                    const char* date = "20240512") {
        return "WAGEXLOG001,20240512," + std::string(uke) + "," + time + ",00," + date + "," + jyo + "," + race +
               ",4,0," + legs + ",0,00001,INE*****,1";
    };
    const std::vector<std::string> central = {
        line("0001", "10:20", "11"),
        line("0002", "09:15", "11"),
        line("0003", "10:20", "2"), // sorts after race 10 and 11: '2' > '1'
        line("0004", "10:20", "10"),
        line("0005", "10:20", "1"), // before race 10: ',' < '0'
        line("0006", "10:20", "11", "5"),
        "WAGEXLOG001,20240512,\"0007\",10:20,00,20240512,05,11,4,0," + legs + ",0,00001,\"IN E*****\",1",
        "WAGEXLOG001,20240512,0008,10:20,00,20240512,\"05\",12,4,0," + legs + ",0,00001,INE*****,1",
        line("0009", "08:00", "11", "05", "20240511"),
    };
    const std::vector<std::string> local = {line("0010", "10:20", "01", "30"), line("0011", "10:20", "1", "30")};
    std::string error;
    ASSERT_TRUE(SaveTohyoFile(TohyoRirekiPath(TohyoLog(), "skjra", "20240512"), central, error)) << error;
    ASSERT_TRUE(SaveTohyoFile(TohyoRirekiPath(TohyoLog(), "sknar", "20240512"), local, error)) << error;
    ASSERT_EQ(Logic.Search(TShushiFilter{}), 0);
    ASSERT_EQ(Logic.WaitWriteBack(), 0);

    // The judged lines as written back, keyed and sorted as texts.
    std::vector<std::pair<std::string, std::string>> keyed; // keyed text, receipt number
    for (const char* prefix : {"skjra", "sknar"}) {
        std::vector<std::string> lines;
        ASSERT_TRUE(LoadTohyoFile(TohyoRirekiPath(TohyoLog(), prefix, "20240512"), lines));
        for (const std::string& l : lines) {
            std::vector<std::string> f = CommaTextSplit(l);
            ASSERT_EQ(f.size(), 24u) << l;
            f[0] = f[5] + f[6] + f[7];
            keyed.emplace_back(CommaTextJoin(f), f[2]);
        }
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> expected, listed;
    for (const auto& k : keyed)
        expected.push_back(k.second);
    for (const _DetailBetInfo& d : Logic.DetailWork)
        listed.emplace_back(d.UkeNo);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 11u);
    // The races follow the lines: the 11th's first.
    ASSERT_FALSE(Logic.RaceWork.empty());
    EXPECT_EQ(Logic.RaceWork.front().KaisaiDate, "20240511");
}

// A history of many day files is loaded on several threads where the machine has them:
// the lines, races, totals and log come out as loading the files one after the other
// gives them, and the files are written back judged.
TEST_F(ShushiKanriTest, ManyDayFilesLoadAsOneAfterTheOther)
{
    const std::string legs = Leg({5}) + Leg({7}) + Leg({});
    std::vector<std::string> dates;
    for (int m = 1; m <= 9; ++m)
        for (int d = 1; d <= 28; ++d) {
            char date[16];
            std::snprintf(date, sizeof(date), "2024%.2d%.2d", m, d);
            dates.push_back(date);
        }
    std::string error;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const std::string& date = dates[i];
        if (i % 3 != 2) AddHR(THr(date + "0511").Pay(4, 1, "0507", 100 + static_cast<int>(i)));
        std::vector<std::string> central = {Line(4, "0", legs, 1 + static_cast<int>(i % 5), "0", "11", "05", date),
                                            Line(1, "0", Leg({3}) + Leg({}) + Leg({}), 2, "0", "12", "05", date)};
        if (i % 40 == 7) central.push_back("WAGEXLOG001," + date + ",0000"); // too short: left out, logged
        if (i % 50 == 9) {
            std::string bad = Line(4, "0", legs, 1, "0", "11", "05", date);
            bad.replace(bad.find(",00001,"), 7, ",0000x,"); // cannot be judged: logged
            central.push_back(bad);
        }
        ASSERT_TRUE(SaveTohyoFile(TohyoRirekiPath(TohyoLog(), "skjra", date), central, error)) << error;
        if (i % 2 == 0)
            ASSERT_TRUE(SaveTohyoFile(TohyoRirekiPath(TohyoLog(), "sknar", date),
                                      {Line(4, "0", legs, 3, "0", "02", "30", date)}, error))
                << error;
    }
    // What the window showed and logged, the texts from the first mention of the history.
    struct TResult
    {
        std::vector<std::string> Lines, Races, Log;
        std::int64_t Totals[6] = {};
        bool operator==(const TResult&) const = default;
    };
    auto result = [&](const TShushiKanri& l, std::size_t logFrom) {
        TResult r;
        for (const _DetailBetInfo& d : l.DetailWork)
            r.Lines.push_back(d.RaceKey() + "|" + std::string(d.UkeNo) + "|" + std::string(d.Legs) + "|" +
                              std::to_string(d.Tensu) + "|" + std::to_string(d.KonyuKingaku) + "|" +
                              std::to_string(d.HaraimodoshiKingaku) + "|" + std::to_string(d.Hantei));
        for (const _RaceBetInfo& race : l.RaceWork)
            r.Races.push_back(std::string(race.KaisaiDate) + std::string(race.JyoCode) + std::to_string(race.RaceNo) +
                              "|" + std::to_string(race.TohyoCount) + "|" + std::to_string(race.HaraimodoshiKingaku));
        for (std::size_t i = logFrom; i < ErrorLog->Lines().size(); ++i) {
            const std::string& line = ErrorLog->Lines()[i];
            r.Log.push_back(line.substr(std::min(line.size(), line.find("投票履歴"))));
        }
        const std::int64_t totals[6] = {l.RaceCount,  l.NetRaceCount,      l.TekichuRaceCount,
                                        l.KonyuTotal, l.HaraimodoshiTotal, l.HenkanTotal};
        std::copy(std::begin(totals), std::end(totals), r.Totals);
        return r;
    };

    // One file after the other, nothing written back.
    TShushiKanri reference(Rs.get());
    std::size_t logFrom = ErrorLog->Lines().size();
    reference.ClearResult();
    ASSERT_EQ(Rs->OpenHR(), 0);
    for (int m = 1; m <= 9; ++m) {
        reference.LoadMonth(2024, m, 0);
        reference.LoadMonth(2024, m, 1);
    }
    ASSERT_EQ(reference.LoadDetailWork(TShushiFilter{}), 0);
    reference.SumRaces();
    Rs->CloseHR();
    const TResult expected = result(reference, logFrom);
    EXPECT_EQ(expected.Lines.size(), 252u * 2 + 126 + 6 - 6) << "the damaged lines are left out of the result";
    auto count = [](const std::vector<std::string>& log, const char* text) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_EQ(count(expected.Log, "の不完全な行を除外しました"), 7);
    EXPECT_EQ(count(expected.Log, "投票履歴 - 的中判定"), 7 + 5) << "the short lines and the damaged ones";

    logFrom = ErrorLog->Lines().size();
    ASSERT_EQ(Logic.Search(TShushiFilter{}), 0);
    EXPECT_EQ(result(Logic, logFrom), expected);
    ASSERT_EQ(Logic.WaitWriteBack(), 0);
    EXPECT_EQ(Logic.RewrittenFiles, 252 + 126);

    // Written back judged: the next search has nothing to judge and shows the same.
    TShushiKanri next(Rs.get());
    ASSERT_EQ(next.Search(TShushiFilter{}), 0);
    EXPECT_EQ(next.WaitWriteBack(), 0);
    EXPECT_EQ(next.RewrittenFiles, 0);
    EXPECT_EQ(result(next, ErrorLog->Lines().size()).Lines, expected.Lines);
}

namespace {

using TLines = std::multiset<std::string>;

// Central day files from 2024-05-01 on, two races a day: the 11th has its payouts
// stored (a quinella 5-7 hit), the 12th not yet. Gives each file's lines as written.
class TWriteBackTest : public ShushiKanriTest
{
protected:
    std::map<std::string, TLines> WriteDays(int days)
    {
        std::map<std::string, TLines> written;
        for (int d = 1; d <= days; ++d) {
            const std::string date = Date(d);
            if (FPaid.insert(date).second) AddHR(THr(date + "0511").Pay(4, 1, "0507", 1230));
            const std::vector<std::string> lines = {
                Line(4, "0", Leg({5}) + Leg({7}) + Leg({}), d, "0", "11", "05", date),
                Line(1, "0", Leg({3}) + Leg({}) + Leg({}), 2, "0", "12", "05", date),
                Line(4, "0", Leg({5}) + Leg({7}) + Leg({}), d, "0", "11", "05", date)}; // bought twice
            std::string error;
            EXPECT_TRUE(SaveTohyoFile(Path(date), lines, error)) << error;
            written[date] = TLines(lines.begin(), lines.end());
        }
        return written;
    }
    std::string Path(const std::string& date) const { return TohyoRirekiPath(TohyoLog(), "skjra", date); }
    TLines Lines(const std::string& date) const
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(LoadTohyoFile(Path(date), lines));
        return TLines(lines.begin(), lines.end());
    }
    // Files of the month folder that are not day files (temporary files left behind).
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(TohyoLog() + "/2024/05"))
            if (e.path().filename().string().rfind("skjra", 0) != 0) names.push_back(e.path().filename().string());
        return names;
    }
    // What a search shows.
    struct TShown
    {
        std::int64_t Races, Bought, Paid, Lines;
        bool operator==(const TShown&) const = default;
    };
    TShown Shown(const TShushiKanri& l) const
    {
        return {l.RaceCount, l.KonyuTotal, l.HaraimodoshiTotal, static_cast<std::int64_t>(l.DetailWork.size())};
    }
    static std::string Date(int day)
    {
        char date[16];
        std::snprintf(date, sizeof(date), "202405%.2d", day);
        return date;
    }
    // The uninterrupted search of 2 and of 12 days: each day file's judged lines and
    // bytes (Judged, JudgedBytes) and what the 12 days show (Reference).
    void Uninterrupted()
    {
        for (int days : {2, 12}) {
            std::filesystem::remove_all(TohyoLog());
            WriteDays(days);
            TShushiKanri l(Rs.get());
            ASSERT_EQ(l.Search(TShushiFilter{}), 0);
            ASSERT_EQ(l.WaitWriteBack(), 0);
            ASSERT_EQ(l.RewrittenFiles, days);
            for (int d = 1; d <= days; ++d) {
                Judged[Date(d)] = Lines(Date(d));
                JudgedBytes[Date(d)] = ReadBytes(Path(Date(d)));
            }
            if (days == 12) Reference = Shown(l);
        }
    }
    // After a kill and the next opening: every file old or new, then the next search
    // judges the rest and shows what the uninterrupted one showed. The files new before it.
    int CheckAfterKill(const std::map<std::string, TLines>& old)
    {
        FinishTohyoWriteBack(TohyoLog());
        int news = 0;
        for (const auto& [date, lines] : old) {
            const TLines now = Lines(date);
            EXPECT_TRUE(now == lines || now == Judged[date]) << date << ": " << now.size() << " lines";
            news += now == Judged[date] ? 1 : 0;
        }
        TShushiKanri next(Rs.get());
        EXPECT_EQ(next.Search(TShushiFilter{}), 0);
        EXPECT_EQ(next.WaitWriteBack(), 0);
        EXPECT_EQ(next.RewrittenFiles, static_cast<int>(old.size()) - news);
        if (old.size() == 12) {
            EXPECT_EQ(Shown(next), Reference);
        }
        for (const auto& [date, lines] : old)
            EXPECT_EQ(Lines(date), Judged[date]) << date;
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_FALSE(std::filesystem::exists(TohyoLog() + "/judged.journal"));
        return news;
    }

    std::map<std::string, TLines> Judged;
    std::map<std::string, std::string> JudgedBytes;
    TShown Reference{};

private:
    std::set<std::string> FPaid; // days whose payouts are stored
};

} // namespace

// A sync that fails while the judged day files are written back: the search still
// shows the judged lines, says the write-back failed (nothing counted as saved), and
// every file keeps its old lines, or holds its new ones whole when the failure came
// after the renames; the next search writes back what is left.
TEST_F(TWriteBackTest, AFailedSyncFailsTheWriteBackAndLosesNothing)
{
    struct TCase
    {
        const char* Name;
        int Days;             // 2: each file synced; 12: through the journal, the file system synced once
        const char* Sync;     // below the history folder ("." the folder itself)
        int Occurrence;       // the how-many-th sync of that name fails
        bool Written;         // the files were written before the failure
        bool InForce = false; // the journal is left in force: the next opening finishes it
    } cases[] = {
        {"a day file, synced on its own", 2, "2024/05/~skjra20240502.txt.tmp", 1, false},
        {"the month folder after the renames", 2, "2024/05", 1, true},
        {"the journal", 12, "judged.journal.tmp", 1, false},
        {"the journal's folder", 12, ".", 1, false, true},
        {"a day file written over", 12, "2024/05/skjra20240505.txt", 1, true, true},
        {"the file system's sync", 12, ".", 2, true, true},
        {"the journal's removal", 12, ".", 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(TohyoLog());
        const std::map<std::string, TLines> old = WriteDays(c.Days);
        const std::string failing = c.Sync == std::string(".") ? TohyoLog() : TohyoLog() + "/" + c.Sync;
        const int errors = ErrorCount("判定結果を保存できませんでした");
        TShushiKanri first(Rs.get());
        {
            int seen = 0;
            TScopedSyncFailure failure(
                [&](const std::string& name) { return name == failing && ++seen == c.Occurrence; });
            EXPECT_EQ(first.Search(TShushiFilter{}), 0);
            EXPECT_EQ(first.WaitWriteBack(), -999);
        }
        EXPECT_NE(first.WriteBackError.find("cannot"), std::string::npos) << first.WriteBackError;
        EXPECT_EQ(ErrorCount("判定結果を保存できませんでした"), errors + 1);
        EXPECT_EQ(first.RewrittenFiles, 0) << "nothing is counted as saved";
        // Race 11 of day d: two quinella lines of d units, each paying 1,230 yen a unit.
        const std::int64_t units = c.Days * (c.Days + 1) / 2;
        EXPECT_EQ(Shown(first), (TShown{2 * c.Days, 200 * units, 2460 * units, 3 * c.Days}));
        for (const auto& [date, lines] : old) {
            const TLines now = Lines(date);
            if (c.Written) {
                EXPECT_EQ(now.size(), 3u) << date;
                EXPECT_NE(now, lines) << date << " written";
            } else {
                EXPECT_EQ(now, lines) << date << " keeps its lines";
            }
        }
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_EQ(std::filesystem::exists(TohyoLog() + "/judged.journal"), c.InForce);

        TShushiKanri next(Rs.get());
        EXPECT_EQ(next.Search(TShushiFilter{}), 0);
        EXPECT_EQ(next.WaitWriteBack(), 0);
        EXPECT_TRUE(next.WriteBackError.empty());
        EXPECT_EQ(next.RewrittenFiles, c.Written || c.InForce ? 0 : c.Days);
        EXPECT_EQ(Shown(next), Shown(first));
        for (const auto& [date, lines] : old) {
            const TLines now = Lines(date);
            EXPECT_EQ(now.size(), 3u);
            EXPECT_NE(now, lines) << date << " judged at last";
        }
    }
}

// A write-back killed at any step: once the folder is opened again (the write-back
// finished from its journal), each day file holds its old lines or its new ones
// (compared as multisets: none lost, none doubled); the next search completes the job
// and shows what an uninterrupted search shows.
TEST_F(TWriteBackTest, AWriteBackKilledAtAnyStepLeavesEachDayFileOldOrNew)
{
    Uninterrupted();
    // The search in a child process that dies at the named sync (or when killed).
    auto run = [&](const std::string& at, int occurrence) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            SetSyncFailureForTesting([&](const std::string& name) {
                if (name == at && ++seen == occurrence) ::_exit(0); // the process ends here
                return false;
            });
            TShushiKanri l(Rs.get());
            l.Search(TShushiFilter{});
            l.WaitWriteBack();
            ::_exit(3);
        }
        return child;
    };

    struct TCase
    {
        const char* Name;
        int Days;
        std::string Sync; // below the history folder ("." the folder itself)
        int Occurrence;
        int Written; // day files then written over by the test, the last one cut, as a
                     // kill while writing them leaves them
        int News;    // files new afterwards
    } cases[] = {
        {"each file: before its sync", 2, "2024/05/~skjra20240502.txt.tmp", 1, 0, 0},
        {"each file: after the renames", 2, "2024/05", 1, 0, 2},
        {"journal: before its sync", 12, "judged.journal.tmp", 1, 0, 0},
        {"journal: in force, nothing written", 12, ".", 1, 0, 12},
        {"journal: in force, four written, the fifth cut", 12, ".", 1, 5, 12},
        {"journal: every file written", 12, "2024/05/skjra20240501.txt", 1, 0, 12},
        {"journal: every file synced", 12, ".", 3, 0, 12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(TohyoLog());
        const std::map<std::string, TLines> old = WriteDays(c.Days);
        int status = 0;
        ::waitpid(run(c.Sync == "." ? TohyoLog() : TohyoLog() + "/" + c.Sync, c.Occurrence), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        for (int d = 1; d <= c.Written; ++d) {
            const std::string& bytes = JudgedBytes[Date(d)];
            WriteFile(Path(Date(d)), d < c.Written ? bytes : bytes.substr(0, bytes.size() / 2));
        }
        EXPECT_EQ(CheckAfterKill(old), c.News);
    }

    // Kills at moments spread over an uninterrupted write-back.
    std::filesystem::remove_all(TohyoLog());
    WriteDays(12);
    const auto start = std::chrono::steady_clock::now();
    {
        TShushiKanri l(Rs.get());
        l.Search(TShushiFilter{});
    }
    const auto took = std::chrono::steady_clock::now() - start;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        std::filesystem::remove_all(TohyoLog());
        const std::map<std::string, TLines> old = WriteDays(12);
        const pid_t child = run("", 0);
        std::this_thread::sleep_for(took * i / 8);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        CheckAfterKill(old);
    }
}

// The result shows before its day files are written back: a kill then, with the
// write-back held at any of its syncs, leaves each file old or new once the folder is
// next opened, and the result shown was the whole one.
TEST_F(TWriteBackTest, AKillAfterTheResultShowsLeavesEachDayFileOldOrNew)
{
    Uninterrupted();
    struct TCase
    {
        const char* Name;
        int Days;
        std::string Sync; // where the write-back is held ("." the history folder)
        int Occurrence;
        int News; // files new afterwards
    } cases[] = {
        {"each file: before its sync", 2, "2024/05/~skjra20240502.txt.tmp", 1, 0},
        {"each file: after the renames", 2, "2024/05", 1, 2},
        {"journal: before its sync", 12, "judged.journal.tmp", 1, 0},
        {"journal: in force, files written", 12, ".", 2, 12},
        {"journal: being removed", 12, ".", 3, 12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(TohyoLog());
        const std::map<std::string, TLines> old = WriteDays(c.Days);
        const std::string at = c.Sync == "." ? TohyoLog() : TohyoLog() + "/" + c.Sync;
        int shown[2], held[2];
        ASSERT_EQ(::pipe(shown), 0);
        ASSERT_EQ(::pipe(held), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            SetSyncFailureForTesting([&](const std::string& name) {
                if (name == at && ++seen == c.Occurrence) {
                    (void)!::write(held[1], "h", 1);
                    for (;;)
                        ::pause(); // held here until killed
                }
                return false;
            });
            TShushiKanri l(Rs.get());
            const TShown s = l.Search(TShushiFilter{}) == 0 ? Shown(l) : TShown{};
            (void)!::write(shown[1], &s, sizeof(s));
            for (;;)
                ::pause();
        }
        TShown s{};
        char h = 0;
        EXPECT_EQ(::read(shown[0], &s, sizeof(s)), static_cast<ssize_t>(sizeof(s)));
        EXPECT_EQ(::read(held[0], &h, 1), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (int fd : {shown[0], shown[1], held[0], held[1]})
            ::close(fd);
        if (c.Days == 12) {
            EXPECT_EQ(s, Reference);
        }
        EXPECT_EQ(CheckAfterKill(old), c.News);
    }
}

// Lines filed into the day files while their write-back is still running are not
// written over by it: the filing waits for the write-back to end.
TEST_F(TWriteBackTest, AFilingWhileTheWriteBackRunsLosesNoLine)
{
    const std::map<std::string, TLines> old = WriteDays(12);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    const std::string journal = TohyoLog() + "/judged.journal.tmp";
    SetSyncFailureForTesting([&](const std::string& name) {
        if (name != journal) return false;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return false;
    });
    TShushiKanri l(Rs.get());
    ASSERT_EQ(l.Search(TShushiFilter{}), 0);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // Before the journal is in force: every day file still holds its old lines.
    const std::vector<std::string> raw = {Line(1, "0", Leg({4}) + Leg({}) + Leg({}), 7, "0", "12", "05", Date(3)),
                                          Line(1, "0", Leg({9}) + Leg({}) + Leg({}), 8, "0", "12", "05", Date(12))};
    std::string error;
    ASSERT_TRUE(SaveTohyoFile(TohyoLog() + "/ipat240520120000.log", raw, error)) << error;
    std::future<int> filing = std::async(std::launch::async, [&] { return SortTohyoLog(TohyoLog()); });
    EXPECT_EQ(filing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the filing went ahead of the write-back";
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(filing.get(), 0);
    EXPECT_EQ(l.WaitWriteBack(), 0);
    SetSyncFailureForTesting(nullptr);

    // Each day file: its judged lines and the line filed into it, each once.
    for (const auto& [date, lines] : old) {
        const TLines now = Lines(date);
        EXPECT_EQ(now.size(), lines.size() + (date == Date(3) || date == Date(12) ? 1 : 0)) << date;
        for (const std::string& line : raw)
            if (Field(line, 5) == date) EXPECT_EQ(now.count(line), 1u) << date;
    }
    TShushiKanri next(Rs.get());
    EXPECT_EQ(next.Search(TShushiFilter{}), 0);
    EXPECT_EQ(Shown(next).Lines, 3 * 12 + 2);
    EXPECT_EQ(next.WaitWriteBack(), 0);
    EXPECT_EQ(next.RewrittenFiles, 2) << "the two files with a filed line, judged now";
}

// A day file changed between the search's load and its write-back: lines filed into it
// meanwhile (appended, as the filing appends) follow its judged lines byte for byte and
// are judged at the next search; a file another program edited, cut or removed is left
// as it is and reported, never written over; every other file is written back judged.
TEST_F(TWriteBackTest, ADayFileChangedAfterTheLoadKeepsEveryLine)
{
    Uninterrupted();
    enum TChange
    {
        Filed,
        FiledAfterNoLineEnd,
        Edited,
        Cut,
        Removed
    };
    struct TCase
    {
        const char* Name;
        int Days; // 2: each file synced; 12: through the journal
        std::vector<std::pair<int, TChange>> Changes;
    } cases[] = {
        {"a line filed, each file synced", 2, {{2, Filed}}},
        {"a line filed, through the journal", 12, {{3, Filed}, {12, Filed}}},
        {"a line filed after a last line without its line end", 2, {{1, FiledAfterNoLineEnd}}},
        {"edited by another program, each file synced", 2, {{1, Edited}}},
        {"edited, cut, removed and filed, through the journal", 12, {{2, Edited}, {5, Cut}, {7, Removed}, {9, Filed}}},
        {"every file cut: nothing left to write", 2, {{1, Cut}, {2, Cut}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(TohyoLog());
        WriteDays(c.Days);
        for (const auto& [d, change] : c.Changes)
            if (change == FiledAfterNoLineEnd) {
                const std::string bytes = ReadBytes(Path(Date(d)));
                WriteFile(Path(Date(d)), bytes.substr(0, bytes.size() - 2));
            }
        TShushiKanri l(Rs.get());
        l.ClearResult();
        ASSERT_EQ(Rs->OpenHR(), 0);
        l.LoadMonth(2024, 5, 0);
        Rs->CloseHR();

        // Meanwhile: a bet sent for the day and filed, or the file changed otherwise.
        std::map<std::string, std::string> expected;
        std::vector<std::string> raw;
        int left = 0;
        for (int d = 1; d <= c.Days; ++d)
            expected[Date(d)] = JudgedBytes[Date(d)];
        for (const auto& [d, change] : c.Changes) {
            const std::string date = Date(d);
            const std::string now = ReadBytes(Path(date));
            switch (change) {
            case Filed:
            case FiledAfterNoLineEnd:
                raw.push_back(Line(1, "0", Leg({d % 18 + 1}) + Leg({}) + Leg({}), 9, "0", "12", "05", date));
                expected[date] += raw.back() + "\r\n";
                break;
            case Edited:
                expected[date] =
                    now.substr(0, now.find(',')) + ",20240513" + now.substr(now.find(',', 1 + now.find(',')));
                WriteFile(Path(date), expected[date]);
                ++left;
                break;
            case Cut:
                expected[date] = now.substr(0, now.find("\r\n") + 2);
                WriteFile(Path(date), expected[date]);
                ++left;
                break;
            case Removed:
                std::filesystem::remove(Path(date));
                expected.erase(date);
                ++left;
                break;
            }
        }
        std::string error;
        if (!raw.empty()) {
            ASSERT_TRUE(SaveTohyoFile(TohyoLog() + "/ipat240520120000.log", raw, error)) << error;
            ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
        }

        const int logged = ErrorCount("は読み込んだ後に変更されているため"),
                  failed = ErrorCount("判定結果を保存できませんでした");
        const std::size_t logFrom = ErrorLog->Lines().size();
        l.WriteBack();
        EXPECT_EQ(l.WaitWriteBack(), left > 0 ? -999 : 0);
        EXPECT_EQ(l.RewrittenFiles, c.Days - left);
        EXPECT_EQ(ErrorCount("は読み込んだ後に変更されているため"), logged + left) << "each file left is logged";
        EXPECT_EQ(ErrorCount("判定結果を保存できませんでした"), failed + (left > 0 ? 1 : 0)) << "reported once";
        for (const auto& [d, change] : c.Changes) {
            if (change == Filed || change == FiledAfterNoLineEnd) continue;
            const std::string rel = "2024/05/skjra" + Date(d) + ".txt";
            EXPECT_TRUE(std::any_of(ErrorLog->Lines().begin() + static_cast<std::ptrdiff_t>(logFrom),
                                    ErrorLog->Lines().end(),
                                    [&](const std::string& line) { return line.find(rel) != std::string::npos; }))
                << "the file left is named: " << rel;
        }
        for (int d = 1; d <= c.Days; ++d) {
            const auto it = expected.find(Date(d));
            if (it == expected.end()) {
                EXPECT_FALSE(std::filesystem::exists(Path(Date(d)))) << Date(d) << " stays removed";
            } else {
                EXPECT_EQ(ReadBytes(Path(Date(d))), it->second) << Date(d);
            }
        }
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_FALSE(std::filesystem::exists(TohyoLog() + "/judged.journal"));

        // The next search judges what was left or filed; nothing else is written again.
        TShushiKanri next(Rs.get());
        EXPECT_EQ(next.Search(TShushiFilter{}), 0);
        EXPECT_EQ(next.WaitWriteBack(), 0);
        for (const std::string& line : raw) {
            const TLines now = Lines(Field(line, 5));
            EXPECT_EQ(std::count_if(now.begin(), now.end(),
                                    [&](const std::string& l) { return l.rfind(line + ",", 0) == 0; }),
                      1)
                << "the filed line is there once, judged";
        }
    }
}

TEST(ShushiKanriExpand, EveryBetTypeAndMethodOfTheTable)
{
    TShushiKanri k(nullptr);
    const std::string n = Leg({});
    struct
    {
        int type;
        const char* method;
        int multi;
        std::string l1, l2, l3;
        int count;
        int a, b, c; // one combination that must be marked
    } cases[] = {
        {1, "0", 0, Leg({4}), n, n, 1, 4, 0, 0},
        {2, "0", 0, Leg({4, 5}), n, n, 0, 0, 0, 0},
        {3, "0", 0, Leg({5}), Leg({3}), n, 1, 5, 3, 0},
        {3, "1", 0, Leg({1, 2}), Leg({3}), Leg({8, 9}), 4, 2, 8, 0},
        {3, "2", 0, Leg({1, 2, 3}), n, n, 3, 2, 3, 0},
        {3, "3", 0, Leg({4}), n, Leg({2, 4}), 2, 4, 4, 0},
        {4, "0", 0, Leg({7}), Leg({2}), n, 1, 2, 7, 0},
        {4, "0", 0, Leg({7}), Leg({7}), n, 0, 0, 0, 0},
        {4, "1", 0, Leg({1, 2}), Leg({1, 2, 3}), n, 3, 1, 3, 0},
        {5, "2", 0, Leg({1, 2, 3, 4}), n, n, 6, 3, 4, 0},
        {5, "3", 0, Leg({9}), n, Leg({1, 9, 12}), 2, 9, 12, 0},
        {6, "0", 1, Leg({5}), Leg({9}), n, 2, 9, 5, 0},
        {6, "1", 0, Leg({5}), Leg({1, 5, 9}), n, 2, 5, 9, 0},
        {6, "2", 0, Leg({1, 2, 3}), n, n, 6, 3, 1, 0},
        {6, "3", 0, Leg({5}), n, Leg({1, 9}), 2, 5, 1, 0},
        {6, "4", 0, Leg({5}), n, Leg({1, 9}), 2, 9, 5, 0},
        {6, "4", 1, Leg({5}), n, Leg({1, 9}), 4, 5, 9, 0},
        {6, "9", 0, Leg({5}), n, Leg({1, 9}), 4, 1, 5, 0},
        {7, "0", 0, Leg({9}), Leg({1}), Leg({5}), 1, 1, 5, 9},
        {7, "1", 0, Leg({1}), Leg({1, 2}), Leg({2, 3}), 1, 1, 2, 3},
        {7, "2", 0, Leg({1, 2, 3, 4}), n, n, 4, 2, 3, 4},
        {7, "3", 0, Leg({1}), n, Leg({1, 2, 3, 4}), 3, 1, 3, 4},
        {7, "6", 0, Leg({1}), Leg({2}), Leg({3, 4, 2}), 2, 1, 2, 4},
        {8, "0", 0, Leg({1}), Leg({2}), Leg({3}), 1, 1, 2, 3},
        {8, "0", 1, Leg({1}), Leg({2}), Leg({3}), 6, 3, 2, 1},
        {8, "1", 0, Leg({1, 2}), Leg({1, 2}), Leg({3}), 2, 2, 1, 3},
        {8, "2", 0, Leg({1, 2, 3, 4}), n, n, 24, 4, 3, 1},
        {8, "3", 0, Leg({1}), n, Leg({2, 3, 4}), 6, 1, 4, 2},
        {8, "4", 0, Leg({1}), n, Leg({2, 3}), 2, 3, 1, 2},
        {8, "5", 0, Leg({1}), n, Leg({2, 3}), 2, 2, 3, 1},
        {8, "5", 1, Leg({1}), n, Leg({2, 3}), 6, 1, 2, 3},
        {8, "6", 0, Leg({1}), Leg({2}), Leg({3, 4}), 2, 1, 2, 4},
        {8, "7", 0, Leg({1}), Leg({2}), Leg({3, 4}), 2, 1, 4, 2},
        {8, "8", 0, Leg({1}), Leg({2}), Leg({3, 4}), 2, 4, 1, 2},
        {8, "9", 0, Leg({1}), n, Leg({2, 3}), 6, 3, 2, 1},
        {8, "9", 1, Leg({1}), n, Leg({2, 3}), 6, 2, 1, 3},
        {8, "A", 0, Leg({1}), Leg({2}), Leg({3, 4}), 12, 4, 2, 1},
        {8, "A", 1, Leg({1}), Leg({2}), Leg({3}), 6, 2, 3, 1},
        {8, "B", 0, Leg({1}), Leg({2}), Leg({3}), 0, 0, 0, 0},
        {9, "0", 0, Leg({1}), n, n, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        k.ExpandKaime(c.type, c.method, c.multi, c.l1, c.l2, c.l3);
        EXPECT_EQ(k.CountKaime(), c.count) << c.type << " " << c.method << " multi " << c.multi;
        if (c.count > 0) EXPECT_EQ(k.KaimeMatrix[c.a][c.b][c.c], 1) << c.type << " " << c.method;
    }
}

TEST(ShushiKanriTexts, LabelsNumbersAndRates)
{
    const std::string n(18, '0');
    EXPECT_EQ(MakeKaimeText(4, "0", 0, Leg({5}), Leg({7}), n), "馬連  5-7");
    EXPECT_EQ(MakeKaimeText(8, "A", 1, Leg({1}), Leg({2}), Leg({3, 4})), "３連単 軸2頭流しマルチ 1>2>3,4 マルチ");
    EXPECT_EQ(HohoToText(7, "9"), "軸1頭流しマルチ");
    EXPECT_EQ(HohoToText(7, "4"), "");
    EXPECT_EQ(HohoToText(6, "4"), "2着流し");
    EXPECT_EQ(HohoToText(1, "2"), "");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatThousands(-1000), "-1,000");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatRate(0, 0), "0.0%");
    EXPECT_EQ(FormatRate(1, 3), "33.3%");
    EXPECT_EQ(FormatRate(5, 0), "0.0%");
    EXPECT_EQ(JomeiCodesOf("").size(), 26u);
    EXPECT_EQ(JomeiCodesOf("中央").back(), "10");
    EXPECT_EQ(JomeiCodesOf("地方")[1], "30");
}
