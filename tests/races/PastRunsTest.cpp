/*
 * Builds a store holding one race with one runner and a chosen list of that horse's earlier runs,
 * then checks which runs the entry table data takes and what it derives from them.
 * TPastFixture::Build writes the records and loads the race; the tests then read BachuInfo, where
 * index 0 is the newest run, or the cell texts. Layoffs, the HV value, the column limit and the
 * ability test of a horse without runs each have their own test.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTabWidget>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassDenma.h"
#include "races/FormDenma.h"
#include "support/RaceFixture.h"

using namespace RaceFixture;

namespace
{

const std::string Horse = "2019100001";

// Goes through sys_days, so month and year ends come out right: 20240106 less 7 days is 20231230.
// The date must be eight digits.
std::string DaysBefore(const std::string& date8, int n)
{
    using namespace std::chrono;
    const year_month_day d{year(std::stoi(date8.substr(0, 4))), month(static_cast<unsigned>(std::stoi(date8.substr(4, 2)))),
                           day(static_cast<unsigned>(std::stoi(date8.substr(6, 2))))};
    const year_month_day r{sys_days(d) - days{n}};
    return Num(static_cast<int>(r.year()), 4) + Num(static_cast<int>(static_cast<unsigned>(r.month())), 2) +
           Num(static_cast<int>(static_cast<unsigned>(r.day())), 2);
}

// A past race of the horse: RA with 10 starters (turf 1600) and the horse's result.
struct TRun
{
    // The tests fill these by position, so the order of the fields matters. A run given by its
    // date alone is a finished one with place 1 and popularity 1.
    std::string Date;
    char Kubun = '7';
    const char* Time = "1345";
    const char* Ninki = "01";
    const char* Order = "01";
    const char* Ijo = "0";
    const char* L3 = "345";
};

struct TPastFixture : TRaceStoreFixture
{
    TPastFixture()
    {
        Cfg.InstallFolder = Folder.Path();
        // The runs added below are second of 10 at the fourth corner, 0.2, which lies between the
        // first two limits; the tests expect 先行 for them.
        Cfg.SeisekiKyakusitu1 = 0.167;
        Cfg.SeisekiKyakusitu2 = 0.42;
        Cfg.SeisekiKyakusitu3 = 0.8;
        Config = &Cfg;
        Data.SetReadStructure(Rs.get());
    }
    // Config points into this fixture and must not outlive it.
    ~TPastFixture() { Config = nullptr; }
    void Add(const TRun& r, std::vector<std::string>& recs)
    {
        // Each run gets the same digits after its date, so the dates of a list must differ to keep
        // the keys apart.
        const std::string key = r.Date + "0511";
        recs.push_back(RaceRA(key, 10, '7').Set(RecRA::Ryakusyo6, "PAST").Str());
        recs.push_back(RunnerSE(key, 1, 1, Horse, "カコ", r.Kubun)
                           .Set(RecSE::Time, r.Time)
                           .Set(RecSE::Ninki, r.Ninki)
                           .Set(RecSE::NyusenJyuni, r.Order)
                           .Set(RecSE::KakuteiJyuni, r.Order)
                           .Set(RecSE::IJyoCD, r.Ijo)
                           .Set(RecSE::HaronTimeL3, r.L3)
                           .Set(RecSE::Jyuni4c, "02")
                           .Str());
    }
    void Build(const std::vector<TRun>& runs)
    {
        std::vector<std::string> recs{RaceRA(CentralKey, 1).Str(), RunnerSE(CentralKey, 1, 1, Horse, "カコ").Str()};
        for (const TRun& r : runs)
            Add(r, recs);
        // The records must be in the store before the lookup, and the race must be loaded before
        // its runners.
        Store(recs);
        std::string ra;
        Rs->LookupRA(CentralKey, ra);
        Data.LoadRaceFromRecord(ra);
        Data.LoadRunners();
    }
    TConfig Cfg;
    TDenmaData Data;
};

} // namespace

TEST(PastRuns, WhichRunsAreTakenAndTheirTexts)
{
    TPastFixture fx;
    fx.Build({{DaysBefore(Day, 0)},                                  // the race day: not a past run
              {DaysBefore(Day, 7), '2'},                             // an entry, not a result
              {DaysBefore(Day, 14), '7', "0000", "00", "00", "0"},   // no time: no style, no 3F
              {DaysBefore(Day, 28), 'A', "1345", "03", "05", "0", "000"},
              {DaysBefore(Day, 35), '7'}});
    const _BachuInfo* b = fx.Data.BachuInfo[1];
    EXPECT_EQ(b[0].RaceDate, DaysBefore(Day, 14));
    EXPECT_EQ(b[0].StyleChar, "");
    EXPECT_EQ(b[0].Last3FText, "");
    EXPECT_EQ(b[1].Last3FText, "----");
    EXPECT_EQ(b[1].StyleText, "先行");
    EXPECT_EQ(b[1].SurfaceLetter + b[1].DistanceText, "T16");
    EXPECT_EQ(b[1].GoingText, "良");
    EXPECT_EQ(b[1].RaceShortName, "PAST");
    EXPECT_EQ(b[2].Last3FText, "34.5");
    EXPECT_TRUE(b[3].RaceDate.empty());
    const std::vector<std::string> newest = fx.Data.Zen5Block(1, 0);
    EXPECT_EQ(newest[4], "--") << "popularity 0";
    // The gap in weeks to the run before it: 14 and 28 days back make 2.
    EXPECT_EQ(newest[8], "2");
    EXPECT_EQ(fx.Data.Zen5Block(1, 2)[8], "初") << "the oldest run";
    // Also 2, from the run 14 days back to the race; the entry 7 days back would have made it 1.
    EXPECT_EQ(fx.Data.Zen5Interval(1), "2");
    EXPECT_EQ(fx.Data.KisyuText(1, true).Text, " 騎手") << "the newest run's jockey rides again";
}

TEST(PastRuns, LayoffMarksAndTheHVValue)
{
    struct Case
    {
        const char* what;
        int days;          // of the newest run before the race
        bool kijun;        // a standard time for that race
        const char* hv;    // column 10
        const char* mark;  // column 11
        int layoffClass;
    };
    // The same time against the same standard gives 105 at 9 weeks, 102 at 10 and 100 at 26, so
    // the layoffs cost 3 and 5. Without a standard time the cell shows just that deduction.
    const Case cases[] = {
        {"9 weeks", 63, true, "105", "", 0},
        {"10 weeks", 70, true, "102", "+", 1},
        {"26 weeks", 182, true, "100", "+", 2},
        {"10 weeks without HV", 70, false, " -3", "+", 1},
        {"26 weeks without HV", 182, false, " -5", "+", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPastFixture fx;
        const std::string date = DaysBefore(Day, c.days);
        if (c.kijun) fx.StoreKijunTime(date + "0511", "1350");
        fx.Build({{date}, {DaysBefore(Day, c.days + 70)}});
        const TDenmaData::TPastRunCells cells = fx.Data.PastRunCells(1, true);
        EXPECT_EQ(cells.HV, c.hv);
        EXPECT_EQ(cells.Layoff, c.mark);
        EXPECT_EQ(cells.LayoffClass, c.layoffClass);
        ASSERT_EQ(cells.Runs.size(), 2u);
        EXPECT_EQ(cells.RunLayoff[0], 1) << "10 weeks between the two runs";
    }
    // Scratched runs (1 to 3) are skipped when a layoff is measured; an abandoned one (4) counts.
    for (const char* ijo : {"1", "4"}) {
        TPastFixture fx;
        // With the middle run skipped the gap is 98 - 14 = 84 days, 12 weeks, class 1; counted, it
        // is 28 - 14 = 14 days, class 0.
        fx.Build({{DaysBefore(Day, 14)}, {DaysBefore(Day, 28), '7', "0000", "00", "00", ijo}, {DaysBefore(Day, 98)}});
        EXPECT_EQ(fx.Data.PastRunCells(1, false).RunLayoff[0], std::string(ijo) == "1" ? 1 : 0) << ijo;
    }
}

TEST(PastRuns, NewestHundredAndOneAndTheShownColumns)
{
    TPastFixture fx;
    fx.Cfg.DenmaCellDspCount = 30;
    std::vector<TRun> runs;
    for (int i = 1; i <= 103; ++i)
        runs.push_back({DaysBefore(Day, 7 * i)});
    fx.Build(runs);
    // Index 100 holds the 101st newest of the 103 weekly runs.
    EXPECT_EQ(fx.Data.BachuInfo[1][100].RaceDate, DaysBefore(Day, 7 * 101));
    EXPECT_EQ(fx.Data.PastRunCells(1, true).Runs.size(), 30u);

    TfrmDenma form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.Data().SetReadStructure(fx.Rs.get());
    ASSERT_EQ(form.OpenRace("20240106", "06", "11"), 0);
    form.pagDenma->setCurrentIndex(1);
    // Twelve fixed columns, then two for each run: the 30th run starts at 12 + 2 * 29 = 70, where
    // its heading is checked below.
    EXPECT_EQ(form.grdHoseiTime->ColCount(), 12 + 2 * 30);
    EXPECT_EQ(form.grdHoseiTime->Cells(70, 0), QStringLiteral("30走前"));
    EXPECT_EQ(form.grdHoseiTime->Cells(12, 1), QStringLiteral("T16先  0"));
    form.pagDenma->setCurrentIndex(2);
    EXPECT_EQ(form.grdClassBetsu->Cells(12, 1), QStringLiteral("T16先 1"));
    form.pagDenma->setCurrentIndex(4);
    EXPECT_EQ(form.grdZen5SouA->Cells(16, 1), QStringLiteral("PAST"));
}

TEST(PastRuns, HVValueFromARunInThePreviousDecadeFile)
{
    TPastFixture fx;
    const std::string old = "20191228";
    // Same pair of times as in the layoff cases, 1345 run against a standard of 1350, so 105 is
    // expected again.
    fx.StoreKijunTime(old + "0511", "1350");
    fx.Build({{old}});
    EXPECT_EQ(fx.Data.BachuInfo[1][0].RaceDate, old);
    EXPECT_EQ(fx.Data.HVValue[1], "105") << "read from the 201 SD file while the race's 202 was open";
}

TEST(PastRuns, AbilityTestOfALocalHorseWithoutRuns)
{
    TPastFixture fx;
    fx.Build({});
    // NS holds the horse's own result and NR the test it ran in; date, course and test number are
    // the same in both and tie them together.
    TRecordBuilder ns("NS");
    ns.Set(RecNS::Date, "20231201").Set(RecNS::JyoCD, "44").Set(RecNS::TestNum, "01").Set(RecNS::HorseNum, Horse)
        .Set(RecNS::Jyuni, "02").Set(RecNS::HaronTimeL3, "380");
    TRecordBuilder nr("NR");
    nr.Set(RecNR::Date, "20231201").Set(RecNR::JyoCD, "44").Set(RecNR::TestNum, "01").Set(RecNR::Kyori, "0800")
        .Set(RecNR::TrackCD, "24").Set(RecNR::DirtBabaCD, "3");
    TStoreFixture::WriteFile(GetNSDatPath(), ns.Str());
    TStoreFixture::WriteFile(GetNRDatPath(), nr.Str());
    std::vector<std::string> cells;
    // Both files must be written before they are opened, and the cells are asked for between open
    // and close.
    fx.Data.OpenAbilityFiles();
    EXPECT_EQ(fx.Data.Zen5AbilityTest(1, cells), 0);
    fx.Data.CloseAbilityFiles();
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0], "12.01");
    EXPECT_EQ(cells[1], "大･D 8");
    EXPECT_EQ(cells[2], "重");
    EXPECT_EQ(cells[3], " 2");
    EXPECT_EQ(cells[5], "能力試験");
    EXPECT_EQ(cells[6], "38.0");
}
