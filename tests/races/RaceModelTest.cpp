/*
 * Checks how a race model fills itself from stored records: header, runners, odds and the changes
 * announced on the day, including scratched runners, figures that cannot be read and records that
 * are absent. Most tests write the records they need to a temporary store, load a race by its
 * twelve-character key and read the model's public fields or GetOdds. LoadRace runs the whole
 * path; where a test needs one loader's return code it sets the key first and calls that loader
 * itself, the header before the runners. The starter values and the odds entries are tested on
 * models without a store.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "races/ClassRace.h"
#include "support/RaceFixture.h"

using namespace RaceFixture;

namespace
{

// A race fixture with a model bound to its read layer.
struct TModelFixture : TRaceStoreFixture
{
    // The base has built Rs and the member initialiser has made Race before this body runs. On the
    // way out Race is destroyed first, so its pointer to the read layer does not dangle.
    TModelFixture() { Race->SetReadStructure(Rs.get()); }
    void Load(const std::string& key)
    {
        // The model takes course, race number and date, while the key starts with the date:
        // "202401060612" becomes "06", 12 and "20240106".
        Race->LoadRace(key.substr(8, 2), static_cast<std::uint8_t>(std::stoi(key.substr(10, 2))), key.substr(0, 8));
    }
    // Sets the key without loading, for tests that run the loaders one at a time.
    void Key(const std::string& key)
    {
        Race->SetRaceKey(key.substr(8, 2), static_cast<std::uint8_t>(std::stoi(key.substr(10, 2))), key.substr(0, 8));
    }
    std::unique_ptr<TRace> Race = std::make_unique<TRace>();
};

// Looks up one odds value and fails the test if GetOdds returns false. The outputs start at -1, so
// one that GetOdds left alone stands out; horses a bet does not use stay 0.
double Odds(const TRace& r, int bet, int a, int b = 0, int c = 0, double* low = nullptr, double* high = nullptr,
            std::uint16_t* pop = nullptr)
{
    double o = -1, l = -1, h = -1;
    std::uint16_t p = 0;
    EXPECT_TRUE(r.GetOdds(static_cast<std::uint8_t>(bet), static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                          static_cast<std::uint8_t>(c), o, l, h, p));
    if (low) *low = l;
    if (high) *high = h;
    if (pop) *pop = p;
    return o;
}

} // namespace

// With n active runners win is 100/n, place 300/n and quinella 100 divided by the number of pairs.
// Trio and trifecta have no combination for two runners, and the division gives infinity.
TEST(RaceModel, StarterValuesFollowScratchingsAndFrames)
{
    struct Case
    {
        const char* what;
        int entries;
        std::vector<int> frames;
        std::vector<int> scratched;
        int active;
        double win, place, quinella, bracket;
        bool trioInfinite;
    };
    // The bracket value goes by the registered frames: with 3 scratched of 5, win is 100/4 but the
    // bracket still counts 10 pairs from 5 frames. Frames {1, 1, 2, 3} give 3 pairs plus 1-1, so
    // 100/4. With all scratched, the other values stay 0 and do not become infinite.
    const Case cases[] = {
        {"5 registered, one scratched", 5, {1, 2, 3, 4, 5}, {3}, 4, 25, 75, 100.0 / 6, 100.0 / 10, false},
        {"all scratched: only the bracket value", 3, {1, 2, 3}, {1, 2, 3}, 0, 0, 0, 0, 100.0 / 3, false},
        {"two runners: no trio or trifecta", 2, {1, 2}, {}, 2, 50, 150, 100, 100, true},
        {"same-frame pair adds a bracket combination", 4, {1, 1, 2, 3}, {}, 4, 25, 75, 100.0 / 6, 100.0 / 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = std::make_unique<TRace>();
        r->EntryCount = static_cast<std::uint8_t>(c.entries);
        // Member is indexed by horse number from 1, the frames vector from 0.
        for (int i = 1; i <= c.entries; ++i)
            r->Member[i].FrameNo = static_cast<std::uint8_t>(c.frames[i - 1]);
        for (int s : c.scratched)
            r->Member[s].ScratchFlag = 1;
        r->CalcStarterValues();
        EXPECT_EQ(r->ActiveCount, c.active);
        EXPECT_DOUBLE_EQ(r->RefValue[1], c.win);
        EXPECT_DOUBLE_EQ(r->RefValue[2], c.place);
        EXPECT_DOUBLE_EQ(r->RefValue[4], c.quinella);
        EXPECT_DOUBLE_EQ(r->RefValue[3], c.bracket);
        EXPECT_EQ(std::isinf(r->RefValue[7]), c.trioInfinite);
        EXPECT_EQ(std::isinf(r->RefValue[8]), c.trioInfinite);
    }
    // A fifth runner in a frame and a frame above 8 stay out of the frame table.
    auto r = std::make_unique<TRace>();
    r->EntryCount = 7;
    // The leading 0 fills index 0, so that the index equals the horse number: horses 1 to 5 are in
    // frame 1, horse 6 in frame 9 and horse 7 in frame 2.
    const int frames[] = {0, 1, 1, 1, 1, 1, 9, 2};
    for (int i = 1; i <= 7; ++i)
        r->Member[i].FrameNo = static_cast<std::uint8_t>(frames[i]);
    r->CalcStarterValues();
    EXPECT_EQ(r->Waku[1].RunnerCount, 4);
    // Horse 4 takes the last place in frame 1 and horse 5 finds none.
    EXPECT_EQ(r->Waku[1].Umaban[4], 4);
    EXPECT_EQ(r->Waku[2].Umaban[1], 7);
    // Staying out of the frame table does not make a runner inactive.
    EXPECT_EQ(r->ActiveCount, 7);
}

TEST(RaceModel, SampleRacesLoadHeaderRunnersNamesAndOdds)
{
    TModelFixture fx;
    fx.BuildSample();
    fx.Load(CentralKey);
    const TRace& r = *fx.Race;
    EXPECT_EQ(r.EntryCount, CentralRunners);
    EXPECT_EQ(r.ActiveCount, CentralRunners);
    EXPECT_EQ(r.CourseName, "中山");
    EXPECT_EQ(r.Distance, 1600);
    EXPECT_EQ(r.TurfDirt, 1);
    EXPECT_EQ(r.GoingText, "良");
    EXPECT_EQ(r.WeatherText, "晴");
    EXPECT_EQ(r.StartTime, "1540");
    EXPECT_EQ(r.Prize[1], 5500);
    EXPECT_EQ(r.ClassText, "オープン");
    EXPECT_EQ(r.CourseKubun, "A");
    EXPECT_EQ(r.LapTime[1], 116);
    EXPECT_EQ(r.Member[12].HorseName, "テストホース12");
    EXPECT_EQ(r.Member[12].FrameNo, 8);
    EXPECT_EQ(r.Member[12].SireName, "父馬12");
    EXPECT_EQ(r.Member[12].DamSireName, "母父馬");
    EXPECT_EQ(r.Member[12].PedigreeText, "2021100012");
    EXPECT_DOUBLE_EQ(r.Member[1].CarriedWeight, 57.0);
    EXPECT_EQ(r.Member[1].BodyWeight, 480);
    EXPECT_EQ(r.Member[1].BodyWeightDiff, "+ 4");
    EXPECT_EQ(r.Member[1].SexAgeText, "牡3");
    EXPECT_EQ(r.Waku[8].RunnerCount, 2);
    EXPECT_TRUE(r.OddsFound[1] && r.OddsFound[8]);
    EXPECT_DOUBLE_EQ(Odds(r, 1, 3), 3.3);
    // The pair is asked for as 5-2 and finds the cell of 2-5.
    EXPECT_DOUBLE_EQ(Odds(r, 4, 5, 2), 20.5);
    // The sample odds spell the horses: 12, 11, 10 in finishing order is 121110 tenths, and the
    // trio below in ascending order, 01 05 12, is 10512 tenths, although it is asked for as 12, 1,
    // 5.
    EXPECT_DOUBLE_EQ(Odds(r, 8, 12, 11, 10), 121110 / 10.0);
    EXPECT_DOUBLE_EQ(Odds(r, 7, 12, 1, 5), 10512 / 10.0);

    // The same model is loaded again, so anything left from the central race would show in the
    // checks that follow.
    fx.Load(BaneiKey);
    EXPECT_EQ(fx.Race->EntryCount, BaneiRunners);
    EXPECT_DOUBLE_EQ(fx.Race->Moisture, 2.5);
    EXPECT_EQ(fx.Race->GoingText, "2.5");
    EXPECT_EQ(fx.Race->Member[1].BodyWeight, 1000) << "hexadecimal body weight";
    EXPECT_DOUBLE_EQ(fx.Race->Member[1].CarriedWeight, 750) << "hexadecimal carried weight in kg";
    EXPECT_EQ(fx.Race->Member[1].SireName, "") << "a horse without UM keeps empty names";
    EXPECT_EQ(fx.Race->OddsTan[1].Odds, 0) << "the previous race's odds are cleared";

    fx.Load(LocalKey);
    EXPECT_EQ(fx.Race->GoingText, "稍重");
    EXPECT_DOUBLE_EQ(Odds(*fx.Race, 1, 10), 3.0);
}

TEST(RaceModel, BaneiMoistureAndMissingRace)
{
    struct Case
    {
        const char* pair;
        double moisture;
        const char* text;
    };
    // The two characters are a hexadecimal count of tenths: "19" is 25, so 2.5, and "FF" is 255,
    // so 25.5. Zero and blanks both give 0 and a full-width space as text.
    for (const Case& c : {Case{"19", 2.5, "2.5"}, Case{"00", 0, "　"}, Case{"FF", 25.5, "25.5"}, Case{"  ", 0, "　"}}) {
        SCOPED_TRACE(c.pair);
        TModelFixture fx;
        fx.Store({RaceRA(BaneiKey, 0).Set(RecRA::Kyori, "0200").Set(RecRA::BabaPair, c.pair).Str()});
        fx.Load(BaneiKey);
        EXPECT_DOUBLE_EQ(fx.Race->Moisture, c.moisture);
        EXPECT_EQ(fx.Race->GoingText, c.text);
    }
    // A key without an RA record: logged, and no runner of the previous race survives.
    TModelFixture fx;
    // A full race is loaded first, so that there are runners for the failed load to clear.
    fx.BuildSample();
    fx.Load(CentralKey);
    fx.Load("202401060612");
    EXPECT_TRUE(fx.LogContains("レース詳細該当レコード無し:202401060612"));
    EXPECT_EQ(fx.Race->EntryCount, 0);
    EXPECT_EQ(fx.Race->Member[1].HorseName, "");
    // The missing race record is reported without a second message about missing runners.
    EXPECT_FALSE(fx.LogContains("競走馬該当レコード無し"));
}

TEST(RaceModel, RunnerSlotsFromTheRaceWalk)
{
    const std::string key = CentralKey;
    auto runner = [&](int umaban, const std::string& ketto, const std::string& name) {
        return RunnerSE(key, 0, umaban, ketto, name).Str();
    };
    struct Case
    {
        const char* what;
        int entries;
        std::vector<std::string> runners;
        int result;
        std::vector<std::pair<int, std::string>> slots; // member, horse name
        const char* logged;
    };
    // The expected slots show who ends up where. In the second case slot 1 holds A, the runner
    // numbered 1, and not Z. In the last case horse 25 does not count as loaded, so three runners
    // match the three registered and the result stays 0, while one runner too many gives -900.
    const Case cases[] = {
        {"unnumbered runners fill 1, 2, 3 in index order (the order they were filed)",
         3,
         {runner(0, "2021000003", "C"), runner(0, "2021000001", "A"), runner(0, "2021000002", "B")},
         0,
         {{1, "C"}, {2, "A"}, {3, "B"}},
         nullptr},
        {"first entry horse 00 with pedigree 0000000000",
         3,
         {runner(0, "0000000000", "Z"), runner(1, "2021000001", "A"), runner(2, "2021000002", "B")},
         0,
         {{1, "A"}, {2, "B"}},
         nullptr},
        {"one runner more than registered: all loaded",
         2,
         {runner(1, "2021000001", "A"), runner(2, "2021000002", "B"), runner(3, "2021000003", "C")},
         -900,
         {{1, "A"}, {2, "B"}, {3, "C"}},
         nullptr},
        {"horse 25 is skipped, 99 takes the next unnumbered slot",
         3,
         {runner(1, "2021000001", "A"), runner(2, "2021000002", "B"), runner(25, "2021000025", "X"),
          runner(99, "2021000099", "N")},
         0,
         {{1, "A"}, {2, "B"}, {3, "N"}},
         "馬番が範囲外です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModelFixture fx;
        std::vector<std::string> recs{RaceRA(key, c.entries).Str()};
        recs.insert(recs.end(), c.runners.begin(), c.runners.end());
        fx.Store(recs);
        fx.Key(key);
        // Must run before LoadDenmaInfo, which compares the runners it finds with the registered
        // number from the race record.
        ASSERT_EQ(fx.Race->LoadRaceInfoFromText(), 0);
        EXPECT_EQ(fx.Race->LoadDenmaInfo(), c.result);
        for (const auto& [slot, name] : c.slots)
            EXPECT_EQ(fx.Race->Member[slot].HorseName, name) << slot;
        if (c.logged) EXPECT_TRUE(fx.LogContains(c.logged));
    }
    // The race with a "00"/"0000000000" first entry loads that runner too.
    TModelFixture fx;
    fx.Store({RaceRA(key, 2).Str(), runner(0, "0000000000", "Z"), runner(0, "2021000001", "A")});
    fx.Key(key);
    fx.Race->LoadRaceInfoFromText();
    EXPECT_EQ(fx.Race->LoadDenmaInfo(), 0);
    EXPECT_EQ(fx.Race->Member[1].HorseName, "Z");
    EXPECT_EQ(fx.Race->Member[2].HorseName, "A");
}

TEST(RaceModel, OddsEntriesGoToTheirCells)
{
    TRace r;
    r.SetRaceKey("06", 11, "20240106");
    // An entry is the horses, the odds in tenths and the popularity: "01", "0023", "05" is horse 1
    // at 2.3, fifth choice.
    r.SetOddsByKumiban(1, "01002305");
    // Place has a lower and an upper value, "0012" and "0020"; the single odds are their mean,
    // (1.2 + 2.0) / 2 = 1.6.
    r.SetOddsByKumiban(2, "020012002003");
    r.SetOddsByKumiban(2, "03000000200004");
    r.SetOddsByKumiban(4, "0502000000001");
    // The same two horses are entered in both orders with different odds, to show that the exacta
    // keeps two cells.
    r.SetOddsByKumiban(6, "0502000123002");
    r.SetOddsByKumiban(6, "0205000456003");
    r.SetOddsByKumiban(7, "030507000789004");
    r.SetOddsByKumiban(1, "04----  ");
    // Wide also has a range: "00100" and "00200" are 10.0 and 20.0, with 15.0 as the mean.
    r.SetOddsByKumiban(5, "02010010000200007");

    std::uint16_t pop = 0;
    EXPECT_DOUBLE_EQ(Odds(r, 1, 1, 0, 0, nullptr, nullptr, &pop), 2.3);
    EXPECT_EQ(pop, 5);
    double low = 0, high = 0;
    EXPECT_DOUBLE_EQ(Odds(r, 2, 2, 0, 0, &low, &high), 1.6);
    EXPECT_DOUBLE_EQ(low, 1.2);
    EXPECT_DOUBLE_EQ(high, 2.0);
    // Place lower "0000": no vote; low, high and popularity keep what the caller had.
    double o = 0, l = 7, h = 8;
    std::uint16_t p = 9;
    EXPECT_TRUE(r.GetOdds(2, 3, 0, 0, o, l, h, p));
    EXPECT_DOUBLE_EQ(o, 999.9);
    EXPECT_DOUBLE_EQ(l, 0.0) << "the cell's own low odds (never set) are handed out";
    EXPECT_EQ(r.OddsFuku[3].Popularity, 0);
    EXPECT_DOUBLE_EQ(Odds(r, 4, 5, 2), 99999.9);
    EXPECT_DOUBLE_EQ(Odds(r, 4, 2, 5), 99999.9) << "quinella is one cell";
    EXPECT_DOUBLE_EQ(Odds(r, 6, 5, 2), 12.3);
    EXPECT_DOUBLE_EQ(Odds(r, 6, 2, 5), 45.6) << "exacta keeps the order";
    EXPECT_DOUBLE_EQ(Odds(r, 7, 7, 3, 5), 78.9);
    // The trio is stored under its horses in ascending order, as tenths, so asking for 7, 3, 5
    // reaches the same cell.
    EXPECT_EQ(r.OddsSanrenpuku[3][5][7].Odds, 789);
    EXPECT_DOUBLE_EQ(Odds(r, 1, 4), 0.0) << "---- leaves the cell";
    EXPECT_DOUBLE_EQ(Odds(r, 5, 2, 1, 0, &low, &high), 15.0);
    EXPECT_DOUBLE_EQ(high, 20.0);
    // Wide nobody bet on: the no-vote odds and no range (not 9999.9 to 0.0).
    r.SetOddsByKumiban(5, "03040000000000000");
    EXPECT_DOUBLE_EQ(Odds(r, 5, 3, 4, 0, &low, &high), 9999.9);
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_DOUBLE_EQ(high, 0.0);

    // Bet type 9: true and nothing touched; numbers outside the tables: false.
    o = 5;
    // An unknown bet type counts as success and leaves the caller's values alone, so o keeps its
    // 5. A false result is kept for numbers beyond the tables, such as horse 25 or frame 9.
    EXPECT_TRUE(r.GetOdds(9, 1, 2, 3, o, l, h, p));
    EXPECT_DOUBLE_EQ(o, 5);
    EXPECT_FALSE(r.GetOdds(1, 25, 0, 0, o, l, h, p));
    EXPECT_FALSE(r.GetOdds(3, 9, 1, 0, o, l, h, p));
    // Entries outside the tables are skipped; a trifecta rank above 255 is kept.
    r.SetOddsByKumiban(1, "25002305");
    r.SetOddsByKumiban(3, "9100100");
    // Split into its two fields to make it readable: horses and odds, then the four-digit
    // popularity 4896, which would not fit in one byte.
    r.SetOddsByKumiban(8, "0102030012345" "4896");
    EXPECT_EQ(r.OddsSanrentan[1][2][3].Popularity, 4896);
    // A letter among the digits throws to the caller, unlike the dashes above, which just leave
    // the cell as it was.
    EXPECT_THROW(r.SetOddsByKumiban(2, "0100120A2003"), std::invalid_argument);
}

TEST(RaceModel, OddsFilesAndTheirFailures)
{
    // O1 without the race's line: -902, and the later files are not read.
    {
        // The O1 line belongs to race 10 and the central race has none, while a proper O2 line is
        // there to show that it goes unread.
        TModelFixture fx;
        fx.Store({RaceRA(CentralKey, 2).Str(), OddsLine("O1", "202401060610"),
                  TRaceStoreFixture::CentralOdds("O2")});
        fx.Load(CentralKey);
        // Called once more by hand, because Load does not hand back the code.
        EXPECT_EQ(fx.Race->LoadOdds(), -902);
        EXPECT_FALSE(fx.Race->OddsFound[4]);
        EXPECT_EQ(fx.Race->OddsUmaren[1][2].Odds, 0);
    }
    // A non-numeric place upper odds: one error block, place not found, bracket read.
    {
        TModelFixture fx;
        std::string o1 = OddsLine("O1", CentralKey, '4');
        SetOddsEntry(o1, RecOddsLine::Tansyo, 0, "01002305");
        // The upper value reads "002A". The second place entry is sound and must still arrive,
        // with (12 + 20) / 2 = 16.
        SetOddsEntry(o1, RecOddsLine::Fukusyo, 0, "010012002A03");
        SetOddsEntry(o1, RecOddsLine::Fukusyo, 1, "020012002003");
        SetOddsEntry(o1, RecOddsLine::Wakuren, 0, "120012301");
        fx.Store({RaceRA(CentralKey, 2).Str(), o1});
        fx.Key(CentralKey);
        // The faulty place part does not fail the loader: it returns 0, and the win and bracket
        // parts are kept.
        EXPECT_EQ(fx.Race->LoadTanFukuWakuOdds(), 0);
        EXPECT_FALSE(fx.Race->OddsFound[2]);
        EXPECT_TRUE(fx.Race->OddsFound[1]);
        EXPECT_EQ(fx.Race->OddsWaku[1][2].Odds, 123);
        EXPECT_EQ(fx.Race->OddsFuku[2].Odds, 16) << "the other entries are still read";
        EXPECT_EQ(fx.Race->OddsKubun, "4");
        EXPECT_TRUE(TRace::IsFinalOdds(CentralKey));
        EXPECT_FALSE(TRace::IsFinalOdds(LocalKey));
        EXPECT_EQ(fx.LogContains("RaceClass - 単複枠オッズ読込") ? 1 : 0, 1);
        // An error in a win entry ends the loader with -900.
        SetOddsEntry(o1, RecOddsLine::Tansyo, 1, "0A002305");
        fx.Store({o1.replace(RecHeader::MakeDate.Offset, 8, "20240102")});
        EXPECT_EQ(fx.Race->LoadOdds(), -900);
        // It was true after the first load, so a failed load must also withdraw the earlier
        // finding.
        EXPECT_FALSE(fx.Race->OddsFound[1]);
    }
    // A win part not on sale is not parsed.
    {
        TModelFixture fx;
        std::string o1 = OddsLine("O1", CentralKey);
        // Changes just the first of the sale flags, the one for win, so place stays on sale. The
        // win entry itself is valid and would give 23 if it were read.
        o1[RecOdds::HatubaiFlag] = '0';
        SetOddsEntry(o1, RecOddsLine::Tansyo, 0, "01002305");
        fx.Store({RaceRA(CentralKey, 1).Str(), o1});
        fx.Load(CentralKey);
        EXPECT_FALSE(fx.Race->SaleFlag[1]);
        EXPECT_TRUE(fx.Race->SaleFlag[2]);
        EXPECT_EQ(fx.Race->OddsTan[1].Odds, 0);
    }
}

TEST(RaceModel, RealtimeChangesOfTheDay)
{
    const std::string key = CentralKey;
    // Builds a weather or going change announced at the given time. A '0' in a field means this
    // line says nothing about it, so a weather line must not touch the going.
    auto we = [&](const char* hhmm, char kind, char weather, char turf) {
        std::string l = RealtimeLine("WE", key);
        Put(l, RecRT::WEHappyoHour, std::string(hhmm, 2));
        Put(l, RecRT::WEHappyoMinute, std::string(hhmm + 2, 2));
        l[RecRT::WEHenkoID.Offset] = kind;
        l[RecRT::WETenkoCD.Offset] = weather;
        l[RecRT::WESibaBabaCD.Offset] = turf;
        l[RecRT::WEDirtBabaCD.Offset] = '0';
        return l;
    };
    auto tc = [&](const char* t) {
        std::string l = RealtimeLine("TC", key);
        Put(l, RecRT::TCHassoTime, t);
        return l;
    };
    auto av = [&](int umaban) {
        std::string l = RealtimeLine("AV", key, '1');
        Put(l, RecRT::AVUmaban, Num(umaban, 2));
        return l;
    };
    auto wh = [&](int weight) {
        std::string l = RealtimeLine("WH", key);
        // Writes 18 blocks of 45 bytes: number 2, blank name 36, weight 3, sign 1 and difference
        // 3. Horse 1 gets the given weight and the following horses one more each.
        for (int i = 0; i < 18; ++i) {
            std::string block = Num(i + 1, 2) + std::string(36, ' ') + Num(weight + i, 3) + "-" + "  2";
            l.replace(RecRT::WHBlockOffset + 45 * static_cast<std::size_t>(i), 45, block);
        }
        return l;
    };
    auto jc = [&](int umaban, const char* futan) {
        std::string l = RealtimeLine("JC", key);
        Put(l, RecRT::JCUmaban, Num(umaban, 2));
        Put(l, RecRT::JCFutan, futan);
        Put(l, RecRT::JCKisyuCode, "05339");
        Put(l, RecRT::JCKisyuName, Utf8ToSjis("代騎手名前"));
        return l;
    };
    std::string cc = RealtimeLine("CC", key);
    Put(cc, RecRT::CCKyori, "1400");
    Put(cc, RecRT::CCTrackCD, "24");

    TModelFixture fx;
    fx.BuildSample();
    // The lines are stored out of order on purpose. The model must go by their sorted order, so
    // the 15:50 start wins although 15:45 was stored after it. The weather of 15:45 stays out even
    // though the start moves to 15:50.
    fx.StoreRealtime(Day, {we("1540", '2', '2', '0'), we("1545", '2', '3', '0'), we("1300", '3', '0', '2'), tc("1550"),
                           tc("1545"), cc, av(7), wh(500), wh(400), jc(3, "560")});
    fx.Load(key);
    const TRace& r = *fx.Race;
    EXPECT_EQ(r.WeatherText, "曇") << "15:40 applies, 15:45 does not";
    EXPECT_EQ(r.GoingText, "稍重");
    EXPECT_EQ(r.StartTime, "1550");
    EXPECT_EQ(r.Distance, 1400);
    EXPECT_EQ(r.TrackCode, 24);
    EXPECT_EQ(r.TurfDirt, 1) << "the course change keeps the surface";
    EXPECT_EQ(r.Member[7].ScratchFlag, 1);
    // The runner cancelled by the AV line is no longer counted as active.
    EXPECT_EQ(r.ActiveCount, CentralRunners - 1);
    EXPECT_EQ(r.Member[1].BodyWeight, 400) << "only the first body-weight line in sort order";
    EXPECT_EQ(r.Member[1].BodyWeightDiff, "- 2");
    EXPECT_EQ(r.Member[7].BodyWeightDiff, "+ 4") << "a cancelled runner keeps its change";
    EXPECT_EQ(r.Member[3].JockeyChanged, 1);
    EXPECT_EQ(r.Member[3].JockeyCode, 5339);
    // Five characters were filed and the model keeps the first three.
    EXPECT_EQ(r.Member[3].JockeyName, "代騎手");
    // "560" is in tenths of a kilogram.
    EXPECT_DOUBLE_EQ(r.Member[3].CarriedWeight, 56.0);
    // The changes do not stop the load: the odds are still read afterwards.
    EXPECT_TRUE(r.OddsFound[1]);

    // Kubun limits: a central race of "3" takes nothing; a local race of "6" does.
    struct Case
    {
        std::string key;
        char kubun;
        bool applies;
    };
    // The same start-time line is applied or ignored depending on the kubun and on whether the
    // race is central or local. An ignored line leaves the record's own 15:40.
    for (const Case& c : {Case{CentralKey, '3', false}, Case{LocalKey, '6', true}, Case{LocalKey, '7', false}}) {
        SCOPED_TRACE(std::string(1, c.kubun) + c.key);
        TModelFixture f2;
        f2.Store({RaceRA(c.key, 1, c.kubun).Str(), RunnerSE(c.key, 1, 1, "2021000001", "A").Str()});
        std::string line = RealtimeLine("TC", c.key);
        Put(line, RecRT::TCHassoTime, "1600");
        f2.StoreRealtime(Day, {line});
        f2.Load(c.key);
        EXPECT_EQ(f2.Race->StartTime, c.applies ? "1600" : "1540");
    }

    // A carried weight that is not a number: logged, the odds are not loaded; horse 0
    // and 25 never reach the table.
    TModelFixture f3;
    f3.BuildSample();
    f3.StoreRealtime(Day, {jc(3, "5X0"), av(0), av(25)});
    f3.Load(key);
    EXPECT_TRUE(f3.LogContains("RACEクラス - 速報馬データ読込み"));
    // The error ends the load before it gets to the odds.
    EXPECT_FALSE(f3.Race->OddsFound[1]);
    EXPECT_TRUE(f3.LogContains("馬番が範囲外です"));
}

TEST(RaceModel, BaneiJockeyChangeKeepsKilograms)
{
    TModelFixture fx;
    fx.BuildSample();
    std::string l = RealtimeLine("JC", BaneiKey);
    Put(l, RecRT::JCUmaban, "02");
    // Hexadecimal whole kilograms for this kind of race: 2F8 is 512 + 240 + 8 = 760. Read as
    // tenths, as for other races, the weight would be wrong.
    Put(l, RecRT::JCFutan, "2F8");
    Put(l, RecRT::JCKisyuCode, "05339");
    fx.StoreRealtime(Day, {l});
    fx.Load(BaneiKey);
    EXPECT_DOUBLE_EQ(fx.Race->Member[2].CarriedWeight, 760);
    // The change names horse 2, so horse 1 keeps the weight of its own record.
    EXPECT_DOUBLE_EQ(fx.Race->Member[1].CarriedWeight, 750);
}
