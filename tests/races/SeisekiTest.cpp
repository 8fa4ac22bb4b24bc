/*
 * Checks how the result of a race is read and shown, in two layers. TSeisekiData turns stored
 * records into texts, grid rows, payouts and a runner order, and saves the standard time;
 * TfrmSeiseki puts them into tabs, moves through a list of races and passes horses on to other
 * windows. Each test writes records into the fixture's store, loads a race from them and compares
 * the outcome, in places down to the bytes of the standard time file. The fixture must be created
 * first, since it sets the global configuration and read structure, and message boxes are
 * intercepted wherever a window may ask something.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassSeiseki.h"
#include "races/FormDenma.h"
#include "races/FormSeiseki.h"
#include "races/UnitRaceWindows.h"
#include "store/UnitSankuRecord.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

using namespace RaceFixture;

namespace {

// Points two globals at its own members and clears them in the destructor, before those members
// go. Windows and data objects are declared after the fixture in the tests, so they are destroyed
// while the globals are still set.
struct TSeisekiFixture : TRaceStoreFixture
{
    TSeisekiFixture()
    {
        Cfg.InstallFolder = Folder.Path();
        Config = &Cfg;
        SetReadStructure(Rs.get());
    }
    ~TSeisekiFixture()
    {
        SetReadStructure(nullptr);
        Config = nullptr;
    }
    std::string RA(const std::string& key)
    {
        std::string ra;
        Rs->LookupRA(key, ra);
        return ra;
    }
    TConfig Cfg;
};

// Builds a payout record in which the position of a pair in the vector is the position of the
// entry in the record, so two win pairs make a dead heat. The texts are written as given, which
// lets a test pass blanks, and one trifecta entry of 3-1-7 paying 123450 is added every time.
std::string HR(const std::string& key, const std::vector<std::pair<std::string, std::string>>& tansyo,
               const std::vector<std::pair<std::string, std::string>>& fukusyo)
{
    TRecordBuilder b("HR");
    b.Race(key);
    for (std::size_t i = 0; i < tansyo.size(); ++i)
        b.Set(RecHR::Tansyo.Kumi(static_cast<int>(i)), tansyo[i].first)
            .Set(RecHR::Tansyo.Pay(static_cast<int>(i)), tansyo[i].second);
    for (std::size_t i = 0; i < fukusyo.size(); ++i)
        b.Set(RecHR::Fukusyo.Kumi(static_cast<int>(i)), fukusyo[i].first)
            .Set(RecHR::Fukusyo.Pay(static_cast<int>(i)), fukusyo[i].second);
    b.Set(RecHR::Sanrentan.Kumi(0), "030107").Set(RecHR::Sanrentan.Pay(0), "000123450");
    return b.Str();
}

// Writes the market part of a horse's offspring record, as the market merge does.
void PutMarket(const std::string& year, const std::string& ketto, const std::string& marketKetto,
               const std::string& nameUtf8, const std::string& price)
{
    const std::string path = GetSKDatPath(year);
    std::string bytes = TStoreFixture::ReadFile(path);
    // Steps through whole fixed-length records; the condition also ends the loop on an empty file
    // or a tail shorter than a record.
    for (std::size_t at = 0; at + SankuRecordLength <= bytes.size(); at += SankuRecordLength) {
        // The first ten characters of a record are the horse's own number. The market part carries
        // a second number, which may deliberately differ from it.
        if (bytes.compare(at, 10, ketto) != 0) continue;
        std::string rec = bytes.substr(at, SankuRecordLength);
        Put(rec, RecSanku::MarketKettoNum, marketKetto);
        Put(rec, RecSanku::MarketName, Utf8ToSjis(nameUtf8));
        Put(rec, RecSanku::SalePrice, price);
        bytes.replace(at, SankuRecordLength, rec);
    }
    TStoreFixture::WriteFile(path, bytes);
}

// A central race of three runners with their horses, sales and other runs, and a local
// race of one: the runner tabs' data.
//   1: previous run on 2023-12-09 (an entry on 2023-12-30 between), entered for 2024-01-20;
//   2: a sale of another horse in its market part, next run on 2024-02-03 (won, 2nd pick);
//   3: no horse record, no other run.
const std::string H1 = "2021100001", H2 = "2021100002", H3 = "2021100003", HL = "2021200001";
// A key is date, racecourse and race number: 202312090511 is race 11 at course 05 on 2023-12-09.
// Seen from the central race of 2024-01-06, PrevKey lies 28 days back, Next1Key 14 days ahead and
// Next2Key 28 days ahead.
const std::string PrevKey = "202312090511", EntryKey = "202312300611", Next1Key = "202401200611",
                  Next2Key = "202402030511";

void BuildNeighbours(TSeisekiFixture& fx)
{
    auto se = [](const std::string& key, int u, const std::string& ketto, char kind) {
        return RunnerSE(key, u, u, ketto, "ホース" + Num(u, 2), kind);
    };
    // One builder serves both kinds of horse record, UM and NU, with the same field positions. The
    // symbol and stable flag are set in both, so their absence for a local horse has to come from
    // the reading side.
    auto horse = [](const char* kind, const std::string& ketto) {
        return TRecordBuilder(kind)
            .Set(RecUM::KettoNum, ketto)
            .Set(RecUM::BirthDate, "20210405")
            .Set(RecUM::FatherName, Utf8ToSjis("父馬"))
            .Set(RecUM::MotherName, Utf8ToSjis("母馬"))
            .Set(RecUM::MotherFatherName, Utf8ToSjis("母父馬"))
            .Set(RecUM::BreederName, Utf8ToSjis("生産牧場"))
            .Set(RecUM::SanchiName, Utf8ToSjis("日高"))
            .Set(RecUM::KeiroCD, "03")
            .Set(RecUM::UmaKigoCD, "04")
            .Set(RecUM::ZaikyuFlag, "1");
    };
    // Kind '7' marks runs with a result, kind '2' mere entries. EntryKey and Next1Key get no race
    // record, and H3 gets no horse record, so the missing-data cases come from what is left out
    // here.
    fx.Store({RaceRA(CentralKey, 3, '7').Str(),
              se(CentralKey, 1, H1, '7').Set(RecSE::KakuteiJyuni, "01").Set(RecSE::Time, "1334").Str(),
              se(CentralKey, 2, H2, '7')
                  .Set(RecSE::KakuteiJyuni, "02")
                  .Set(RecSE::Time, "1336")
                  .Set(RecSE::TimeDiff, "+002")
                  .Set(RecSE::Jyuni4c, "01")
                  .Str(),
              se(CentralKey, 3, H3, '7').Set(RecSE::KakuteiJyuni, "03").Set(RecSE::Time, "0000").Str(),
              RaceRA(PrevKey, 10, '7').Set(RecRA::Ryakusyo6, "PREV").Str(),
              se(PrevKey, 4, H1, '7')
                  .Set(RecSE::KakuteiJyuni, "02")
                  .Set(RecSE::Ninki, "03")
                  .Set(RecSE::Jyuni4c, "02")
                  .Set(RecSE::KisyuRyakusyo, Utf8ToSjis("前騎手"))
                  .Str(),
              se(EntryKey, 5, H1, '2').Str(), se(Next1Key, 1, H1, '2').Str(),
              RaceRA(Next2Key, 10, '7').Set(RecRA::Ryakusyo6, "NEXT").Str(),
              se(Next2Key, 2, H2, '7').Set(RecSE::KakuteiJyuni, "01").Set(RecSE::Ninki, "02").Str(),
              horse("UM", H1).Str(), horse("UM", H2).Set(RecUM::ZaikyuFlag, "0").Str(), MakeSK(H1, "2021"),
              MakeSK(H2, "2021"), RaceRA(LocalKey, 1, '7').Set(RecRA::TrackCD, "24").Str(),
              se(LocalKey, 1, HL, '7').Set(RecSE::KakuteiJyuni, "01").Str()});
    // Local horses come through the local import: indexed and appended here.
    const std::string nu = horse("NU", HL).Str();
    // The record is appended to the file only when the index answers 1, so that index and file
    // stay in step.
    if (fx.Rs->SetIndexNU(nu) == 1) TStoreFixture::AppendRecord(GetNUDatPath(), nu);
    fx.Rs->FlushIndexFiles();
    // Works on offspring records already in the file, so it has to follow the Store call that
    // writes them. The first call repeats the horse's own number; the second names 2019100009, so
    // that sale must not be shown for H2.
    PutMarket("2021", H1, H1, "セレクトセール", "0012000000");
    PutMarket("2021", H2, "2019100009", "セレクトセール", "0005000000");
}

} // namespace

TEST(Seiseki, HorseSaleAndTheRunsBeforeAndAfter)
{
    TSeisekiFixture fx;
    // Upper limits of the running styles, as the place at the last corner divided by the number of
    // runners. Second of 10 in the previous run gives 0.2 and first of 3 in this race 0.33; both
    // lie between 0.167 and 0.42, hence the same style in both checks below.
    fx.Cfg.SeisekiKyakusitu1 = 0.167;
    fx.Cfg.SeisekiKyakusitu2 = 0.42;
    fx.Cfg.SeisekiKyakusitu3 = 0.8;
    BuildNeighbours(fx);
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));

    const TSeisekiData::_UMInfo& u = d.UMInfo[1];
    EXPECT_EQ(u.Breeder + "|" + u.Sire + "|" + u.Dam + "|" + u.DamSire + "|" + u.Coat + "|" + u.Birthplace,
              "生産牧場|父馬|母馬|母父馬|鹿毛|日高");
    // The stored date 20210405 is split into the year and a text for month and day, in which a
    // leading zero turns into a blank.
    EXPECT_EQ(u.BirthYear, "2021");
    EXPECT_EQ(u.BirthDate, " 4月 5日");
    EXPECT_EQ(u.HorseSymbol, "(市)");
    EXPECT_EQ(u.StableState, "在厩");
    EXPECT_EQ(d.UMInfo[2].StableState, "不在");
    EXPECT_EQ(d.UMInfo[3].Sire, "") << "a horse not in UM keeps empty texts";
    EXPECT_EQ(d.SKInfo[1].SalePrice, FormatMoney(12000000));
    EXPECT_EQ(d.SKInfo[1].Market, "セレクトセール");
    EXPECT_EQ(d.SKInfo[2].SalePrice + d.SKInfo[2].Market, "") << "the market part names another horse";

    // The previous run skips the entry; the next run not yet run has no place or pick.
    const TSeisekiData::_ZenJisoInfo& prev = d.Zenso[1];
    EXPECT_EQ(prev.RaceKey, PrevKey);
    // From 2023-12-09 to 2024-01-06 are 28 days, so 4 weeks. Had the entry of 2023-12-30 been
    // taken, the gap would be one week.
    EXPECT_EQ(prev.Weeks, "  4 ");
    EXPECT_EQ(prev.RaceName + "|" + prev.Surface + prev.Distance + "|" + prev.Position + "|" + prev.Ninki + "|" +
                  prev.Kisyu,
              "PREV|芝1600| 2| 3|前騎手");
    EXPECT_EQ(prev.Course, "東京");
    EXPECT_EQ(prev.Style, "先行");
    const TSeisekiData::_ZenJisoInfo& entered = d.Jiso[1];
    EXPECT_EQ(entered.RaceKey, Next1Key);
    EXPECT_EQ(entered.Weeks, "  2 ");
    // The run on 2024-01-20 is an entry without a result, so place and pick stay empty although
    // the race is found as the next one.
    EXPECT_EQ(entered.Position + entered.Ninki, "");
    // Without a race record the name is empty, but surface and distance keep their width: one
    // full-width blank and four narrow ones.
    EXPECT_EQ(entered.RaceName + "|" + entered.Surface + entered.Distance, "|　    ") << "no RA record";
    EXPECT_EQ(d.Jiso[2].RaceKey, Next2Key);
    EXPECT_EQ(d.Jiso[2].Position + "|" + d.Jiso[2].Ninki, " 1| 2");
    EXPECT_EQ(d.Zenso[2].RaceKey + d.Zenso[3].RaceKey + d.Jiso[3].RaceKey, "");

    // The rows of the tabs: the run columns and the hidden key, pedigree and sort key.
    const std::vector<std::string> zen = d.GridRow(TSeisekiTab::Zenso, 2);
    ASSERT_EQ(zen.size(), SeisekiColumns(TSeisekiTab::Zenso).size());
    // The winner ran 1.33.4 and this horse 1.33.6, which agrees with the stored difference of
    // +002. The winner's own row shows 0.0 rather than an empty cell.
    EXPECT_EQ(zen[9], "0.2") << "difference to the winner";
    EXPECT_EQ(zen[10], "先行");
    EXPECT_EQ(zen[21], "") << "no previous run";
    EXPECT_EQ(d.GridRow(TSeisekiTab::Zenso, 1)[9], "0.0");
    const std::vector<std::string> jiso = d.GridRow(TSeisekiTab::Jiso, 2);
    EXPECT_EQ(jiso[15], "2024.02.03");
    EXPECT_EQ(jiso[18], "芝1600");
    // Columns 23 to 25 carry race key, horse number and sort key behind the visible ones. For
    // runner 2 these are the run of 2024-02-03, H2 and 2.
    EXPECT_EQ(jiso[23], Next2Key);
    EXPECT_EQ(jiso[24], H2);
    EXPECT_EQ(jiso[25], "2");
    const std::vector<std::string> noTime = d.GridRow(TSeisekiTab::Zenso, 3);
    EXPECT_EQ(noTime[8] + noTime[9] + noTime[10], "") << "time 0000: no time, difference or style";
    const std::vector<std::string> ketto = d.GridRow(TSeisekiTab::Ketto, 1);
    ASSERT_EQ(ketto.size(), SeisekiColumns(TSeisekiTab::Ketto).size());
    EXPECT_EQ(ketto[7], "馬主");
    EXPECT_EQ(ketto[17], FormatMoney(12000000));
    EXPECT_EQ(ketto[19], H1);

    // A local race: the horse from NU, without symbol or stable state.
    d.LoadRace(fx.RA(LocalKey));
    // The same object is loaded a second time, so the central race's symbol and stable state must
    // not linger for runner 1.
    EXPECT_EQ(d.UMInfo[1].Breeder, "生産牧場");
    EXPECT_EQ(d.UMInfo[1].HorseSymbol + d.UMInfo[1].StableState, "");
}

TEST(Seiseki, PayoutsLapsAndCorners)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tansyo, fukusyo;
        std::vector<std::string> rows1; // caption|kumiban|payout
    };
    // Expected rows are written as shown: numbers and amounts lose their leading zeros, so "03"
    // with "000000250" becomes 3 and 250円. A bet type's caption stands on its first row only.
    const Case cases[] = {
        {"dead heat: two win rows, the caption once",
         {{"03", "000000250"}, {"07", "000000310"}},
         {{"03", "000000120"}},
         {"単　勝|3|250円", "|7|310円", "複　勝|3|120円"}},
        {"a blank first win entry leaves row 0 empty",
         {{"  ", "         "}},
         {{"05", "000000150"}},
         {"||", "複　勝|5|150円"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeisekiFixture fx;
        fx.Store({RaceRA(CentralKey, 8, '7').Str(), HR(CentralKey, c.tansyo, c.fukusyo)});
        TSeisekiData d;
        d.SetReadStructure(fx.Rs.get());
        d.LoadRace(fx.RA(CentralKey));
        std::vector<std::string> rows;
        for (const THaitoRow& r : d.Haito1)
            rows.push_back(r.Caption + "|" + r.Kumiban + "|" + r.Payout);
        EXPECT_EQ(rows, c.rows1);
        ASSERT_EQ(d.Haito2.size(), 2u) << "no wide payout: row 0 stays empty";
        // The trifecta that HR adds lands in row 1, because the first bet type of this grid takes
        // row 0 even without a payout. 030107 is cut into pairs and shown as 3－1－7.
        EXPECT_EQ(d.Haito2[1].Caption, "３連単");
        EXPECT_EQ(d.Haito2[1].Kumiban, "3－1－7");
        EXPECT_EQ(d.Haito2[1].Payout, "123450円");
        EXPECT_EQ(d.Haito2[1].BetType, 8);
        // Eight laps of 200 m make up the 1600 m; a stored "116" reads as 11.6 seconds.
        EXPECT_EQ(d.LapText(), "11.6-11.7-11.8-11.9-12.0-12.1-12.2-12.3");
    }
    // No HR record: one empty row in each grid; laps all "000": nothing.
    TSeisekiFixture fx;
    std::string ra = RaceRA(CentralKey, 8, '7').Str();
    // Lap fields count from 1, and every one of the 25 is overwritten to remove what RaceRA filled
    // in.
    for (int i = 1; i <= 25; ++i)
        Put(ra, RecRA::LapTime(i), "000");
    // A corner entry numbered 0 gives no line, so the one line expected below comes from the third
    // entry.
    Put(ra, RecRA::CornerNo(1), "0");
    Put(ra, RecRA::CornerNo(3), "3");
    Put(ra, RecRA::CornerJyuni(3), "1,2,(3,4)");
    fx.Store({ra});
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));
    EXPECT_EQ(d.Haito1.size(), 1u);
    // Bet type 0 marks the empty row that stands in when there are no payouts.
    EXPECT_EQ(d.Haito1[0].BetType, 0);
    EXPECT_EQ(d.LapText(), "");
    EXPECT_EQ(d.CornerLines(), std::vector<std::string>{"3角: 1,2,(3,4)"});
}

TEST(Seiseki, RunnersInResultOrder)
{
    TSeisekiFixture fx;
    const std::string key = BaneiKey;
    auto runner = [&](int u, const char* order, const char* ijo, const char* time) {
        // Horse numbers need ten characters: "20213" and the runner number padded to five, so
        // runner 3 becomes 2021300003.
        return RunnerSE(key, u, u, "20213" + Num(u, 5), "H" + Num(u, 2), '7')
            .Set(RecSE::HinsyuCD, "A")
            .Set(RecSE::Futan, "2EE")
            .Set(RecSE::KakuteiJyuni, order)
            .Set(RecSE::IJyoCD, ijo)
            .Set(RecSE::Time, time)
            .Set(RecSE::HaronTimeL3, "345")
            .Str();
    };
    // Runner 4 is left out on purpose. Runner 2 has no place and an abnormality code of 1, runner
    // 5 a place but no time, so the order and the texts can be checked apart.
    fx.Store({RaceRA(key, 5, '7').Set(RecRA::Kyori, "0200").Str(), runner(1, "02", "0", "1520"),
              runner(2, "00", "1", "0000"), runner(3, "01", "0", "1510"), runner(5, "03", "0", "0000")});
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(key));
    // The numbers are horse numbers. The missing 4 comes first, then places 1, 2 and 3 for horses
    // 3, 1 and 5, and horse 2 with its sort key of 95 ends the list.
    EXPECT_EQ(d.RunnerOrder(), (std::vector<int>{4, 3, 1, 5, 2})) << "no record first, scratched last";
    EXPECT_EQ(d.Runners[2].Chakujun, "消");
    EXPECT_EQ(d.Runners[2].SortKey, 95);
    // The record does hold 345 for this horse as well; it is suppressed because the horse was
    // scratched.
    EXPECT_EQ(d.Runners[2].Last3F, "");
    EXPECT_EQ(d.Runners[5].Time, "") << "time 0000";
    // The weight of a Banei race is hexadecimal: 2EE is 2 x 256 + 14 x 16 + 14 = 750.
    EXPECT_EQ(d.Runners[3].Futan, "750");
    EXPECT_EQ(d.Runners[3].Last3F, "34.5");
    EXPECT_EQ(d.Runners[3].Chakusa, "") << "the winner's blank margin";
}

TEST(Seiseki, StandardTimeIsSavedOnlyAsFourDigits)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    // The two neighbours enclose the central race's key, 0610 before and 0612 after 0611, so its
    // record has to be found and rewritten in the middle of the file.
    fx.StoreKijunTime("202401060610", "1200");
    fx.StoreKijunTime("202401060612", "1400");
    const std::string file = GetKijunTimeDatPath("2024");
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));
    EXPECT_EQ(d.KijunTime, "1334");
    // Returns -900 for a text that is no complete time, and 0 after saving.
    EXPECT_EQ(d.SaveKijunTime("13 4"), -900);
    EXPECT_EQ(d.SaveKijunTime(""), -900);
    EXPECT_EQ(d.SaveKijunTime("1335"), 0);
    std::string bytes = TStoreFixture::ReadFile(file);
    // A record has 19 bytes: 1 for the origin, 12 for the key, 4 for the time and 2 for the line
    // end. The central race's record is the second, so it begins at byte 19.
    ASSERT_EQ(bytes.size(), 3u * 19);
    EXPECT_EQ(bytes.substr(19, 19), "1202401060611"
                                    "1335\r\n")
        << "the downloaded value overwritten carries 1";

    // A race without a standard time: inserted before the first greater key.
    d.LoadRace(fx.RA(LocalKey));
    EXPECT_EQ(d.KijunTime, "");
    EXPECT_EQ(d.SaveKijunTime("1125"), 0);
    bytes = TStoreFixture::ReadFile(file);
    ASSERT_EQ(bytes.size(), 4u * 19) << "the file grows by one record";
    // This key is greater than the three stored ones, so the new record goes to the end, at 3 x 19
    // = 57.
    EXPECT_EQ(bytes.substr(57, 19), "1202401064405"
                                    "1125\r\n");
}

// Only a time is stored: minutes 0-9, seconds 00-59, tenths 0-9, all four digits. What is
// no time leaves the year file's bytes as they were and says what is wrong.
TEST(Seiseki, OnlyATimeIsStoredAsTheStandardTime)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    const std::string file = GetKijunTimeDatPath("2024");
    const std::string stored = TStoreFixture::ReadFile(file);
    // Finds the record with its leading 0, the mark of a downloaded value. A successful save must
    // turn exactly this record's mark into 1.
    const std::size_t at = stored.find("0" + CentralKey + "1334\r\n");
    ASSERT_NE(at, std::string::npos);
    // The digits read as minute, two for seconds and tenth: 9999 would be 99 seconds and 0600
    // would be 60, both too many, while 1596 is 1.59.6. A blank inside counts as a missing digit,
    // and 0000 is accepted as a time.
    const struct
    {
        const char* Digits;
        const char* Fault; // empty: a time
    } cases[] = {
        {"9999", "基準タイムの秒が59を超えています"}, {"0600", "基準タイムの秒が59を超えています"},
        {"0", "基準タイムの数字が足りません"},        {"13", "基準タイムの数字が足りません"},
        {"13 4", "基準タイムの数字が足りません"},     {"", "基準タイムが入力されていません"},
        {"  ", "基準タイムが入力されていません"},      {"13a4", "基準タイムに数字でない文字があります"},
        {"13345", "基準タイムの数字が多すぎます"},    {"1596", ""},
        {"2244", ""},                                 {"1345", ""},
        {"0000", ""},                                 {"9599", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Digits + "\"");
        // Every case starts from the same bytes; without this an accepted time would still be in
        // the file for the next case.
        TStoreFixture::WriteFile(file, stored);
        TSeisekiData d;
        d.SetReadStructure(fx.Rs.get());
        d.LoadRace(fx.RA(CentralKey));
        EXPECT_EQ(TSeisekiData::KijunTimeFault(c.Digits), c.Fault);
        const bool time = *c.Fault == 0;
        EXPECT_EQ(d.SaveKijunTime(c.Digits), time ? 0 : -900);
        std::string expected = stored;
        // Both texts are 19 bytes long, so the replacement moves no other record. For refused
        // digits the expected bytes stay the stored ones.
        if (time) expected.replace(at, 19, "1" + CentralKey + c.Digits + "\r\n");
        EXPECT_EQ(TStoreFixture::ReadFile(file), expected);
    }
}

TEST(SeisekiWindow, ListArrowsAndTheStandardTimeQuestion)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    std::vector<std::string> asked;
    // The interceptor captures this by reference, so changing it further down changes the reply to
    // later questions.
    QMessageBox::StandardButton answer = QMessageBox::No;
    TScopedMessageBoxInterceptor boxes([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        asked.push_back(text.toStdString());
        return answer;
    });
    TfrmSeiseki* f = new TfrmSeiseki();
    // Keeps a close from deleting the window, which the test deletes itself at its end.
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->SetRaceCount(1);
    f->SetRaceItem(0, fx.RA(CentralKey));
    f->ShowRace(0);
    // In a list of one race there is nowhere to go, so both arrows are off.
    EXPECT_FALSE(f->btnPrior->isEnabled());
    EXPECT_FALSE(f->btnNext->isEnabled());
    EXPECT_EQ(f->edtKijunTime->text(), QStringLiteral("1.33.4"));
    // Row 0 holds the headings, hence one row more than runners.
    EXPECT_EQ(f->grdSeiseki->RowCount(), CentralRunners + 1);

    f->SetRaceCount(3);
    f->SetRaceItem(1, fx.RA(LocalKey));
    f->SetRaceItem(2, fx.RA(BaneiKey));
    f->ShowRace(0);
    // On the first race the step back must leave the index at 0.
    f->btnPriorClick();
    EXPECT_EQ(f->Data().RaceIndex, 0);
    // A time changed: asked on the move; No saves nothing.
    const std::string stored = TStoreFixture::ReadFile(GetKijunTimeDatPath("2024"));
    f->edtKijunTime->setText(QStringLiteral("1.33.5"));
    // The question comes before the next race is loaded. No drops the typed time but does not stop
    // the move, as the local race with course 44 shows below.
    f->btnNextClick();
    EXPECT_EQ(asked, std::vector<std::string>{"変更された基準タイムを保存しますか？"});
    EXPECT_EQ(TStoreFixture::ReadFile(GetKijunTimeDatPath("2024")), stored);
    EXPECT_EQ(f->Data().Header.Race->CourseCode, "44");
    // The races shown meanwhile were not changed: nothing is asked.
    f->btnNextClick();
    // The step before reached index 2, the last race, so this one stays there. Two steps back then
    // return to index 0, where the next edit is made.
    f->btnNextClick();
    EXPECT_EQ(f->Data().RaceIndex, 2);
    f->btnPriorClick();
    f->btnPriorClick();
    EXPECT_EQ(asked.size(), 1u);
    // Yes writes the time typed as the user's.
    answer = QMessageBox::Yes;
    f->edtKijunTime->setText(QStringLiteral("1.33.5"));
    f->btnNextClick();
    std::string time;
    int pos = 0, file = 0;
    EXPECT_EQ(fx.Rs->FindKijunTime(CentralKey, time, pos, file), 2);
    EXPECT_EQ(time, "1335");
    const std::string bytes = TStoreFixture::ReadFile(GetKijunTimeDatPath("2024"));
    // The sample's year file begins with the central race's record, so its first byte is the mark
    // of that race.
    EXPECT_EQ(bytes.substr(0, 1), "1");
    delete f;
}

namespace {

// Kept beside the test program, for a look at the three kinds of result.
void Screenshot(QWidget* form, const char* name)
{
    // mkpath makes missing folders and accepts existing ones. The result of the save is not looked
    // at, so a picture that can't be written fails no test.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    form->grab().save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
}

} // namespace

TEST(SeisekiWindow, ThreeKindsOfResultOnScreen)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    TScopedMessageBoxInterceptor boxes(
        [](TMsgDlgType, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    TfrmSeiseki f;
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    struct Case
    {
        std::string key;
        const char* shot;
        int rows;
        const char* baba;
    };
    // One window shows the three races in turn, so texts left over from the race before would be
    // noticed. Banei must come last, because the two checks after the loop read its values.
    for (const Case& c : {Case{CentralKey, "seiseki-central", CentralRunners, "馬場:"},
                          Case{LocalKey, "seiseki-local", LocalRunners, "馬場:"},
                          Case{BaneiKey, "seiseki-banei", BaneiRunners, "水分:"}}) {
        SCOPED_TRACE(c.shot);
        ASSERT_EQ(f.SetRaceRecord(fx.RA(c.key)), 0);
        EXPECT_EQ(f.grdSeiseki->RowCount(), c.rows + 1);
        EXPECT_EQ(f.lblBabaJotai->text(), QString::fromUtf8(c.baba));
        EXPECT_TRUE(f.pnlFooter->isEnabled());
        Screenshot(&f, c.shot);
    }
    EXPECT_EQ(f.txtBabaJotai->text(), QStringLiteral("2.5"));
    EXPECT_EQ(f.grdSeiseki->Cells(6, 1), QStringLiteral("750")) << "a Banei weight read as hexadecimal";
}

TEST(SeisekiWindow, TabsFillOnceAndTheProfileGetsTheBirthYear)
{
    TSeisekiFixture fx;
    BuildNeighbours(fx);
    std::vector<std::string> boxes;
    TScopedMessageBoxInterceptor intercept([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    });
    std::vector<std::string> asked;
    // Captured by reference as the opener's answer: false makes the window report a missing
    // profile, true keeps it quiet.
    bool found = false;
    Openers::SetHorseProfileOpener([&](const std::string& ketto, const std::string& year, int preference) {
        asked.push_back(ketto + "|" + year + "|" + std::to_string(preference));
        return found;
    });
    TfrmSeiseki f;
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    // Selecting tabs later relies on this order: opening the race fills tab 0, and the others wait
    // until they are selected.
    ASSERT_EQ(f.OpenRace("20240106", "06", "11"), 0);
    EXPECT_TRUE(f.TabFilled[0]);
    EXPECT_FALSE(f.TabFilled[1]) << "only the selected tab is filled";

    f.pagDenma->setCurrentIndex(1);
    ASSERT_TRUE(f.TabFilled[1]);
    EXPECT_EQ(f.grdKetto->Cells(9, 1), QStringLiteral("父馬"));
    EXPECT_EQ(f.grdKetto->Cells(18, 1), QStringLiteral("セレクトセール"));
    // A mark in a filled cell makes a second filling visible: if the tab were filled again on
    // return, the father's name would replace it.
    f.grdKetto->SetCells(9, 1, QStringLiteral("marker"));
    f.pagDenma->setCurrentIndex(0);
    f.pagDenma->setCurrentIndex(1);
    EXPECT_EQ(f.grdKetto->Cells(9, 1), QStringLiteral("marker")) << "a filled tab is kept until the next race";

    f.pagDenma->setCurrentIndex(2);
    EXPECT_EQ(f.grdZenso->Cells(14, 0), QStringLiteral("前間"));
    EXPECT_EQ(f.grdZenso->Cells(17, 1), QStringLiteral("PREV"));
    f.pagDenma->setCurrentIndex(3);
    EXPECT_EQ(f.grdJiso->Cells(22, 0), QStringLiteral("次走騎手"));
    // Row 2 is runner 2, and the column is the same 15 that the data object's row uses for the
    // date.
    EXPECT_EQ(f.grdJiso->Cells(15, 2), QStringLiteral("2024.02.03"));
    EXPECT_TRUE(f.grdJiso->IsHiddenColumn(11));
    EXPECT_EQ(f.grdJiso->CellStyle(0, 1).background, QColor("#00FFFF"));

    // A double-click hands the horse's birth year on; a profile not found gets the box.
    emit f.grdJiso->cellDoubleClicked(4, 2);
    // The second argument of the signal is the row, so row 2 gives H2. The year comes from the
    // horse's birth date, and 0 is the preference handed on for a central race.
    EXPECT_EQ(asked, std::vector<std::string>{H2 + "|2021|0"});
    EXPECT_EQ(boxes, std::vector<std::string>{"競走馬データが見つかりません"});
    EXPECT_TRUE(f.isEnabled());
    found = true;
    emit f.grdSeiseki->cellDoubleClicked(4, 1);
    EXPECT_EQ(asked.back(), H1 + "|2021|0");
    EXPECT_EQ(boxes.size(), 1u);

    // Another race empties the flags; the selected tab fills at once.
    ASSERT_EQ(f.OpenRace("20240106", "44", "05"), 0);
    // Tab 3 is still selected when the new race arrives, so it is filled without a click, while
    // tab 1 loses its flag and waits.
    EXPECT_TRUE(f.TabFilled[3]);
    EXPECT_FALSE(f.TabFilled[1]);
    EXPECT_EQ(f.grdJiso->RowCount(), 2);
    emit f.grdJiso->cellDoubleClicked(4, 1);
    EXPECT_EQ(asked.back(), HL + "|2021|1") << "a local race asks the local store first";
    // The opener refers to locals of this test, so it is taken back before they go.
    Openers::SetHorseProfileOpener(nullptr);
}

TEST(SeisekiWindow, ASavedStandardTimeReachesAnOpenEntryTable)
{
    TSeisekiFixture fx;
    fx.Store({RaceRA(CentralKey, 1).Str(), RunnerSE(CentralKey, 1, 1, H1, "カコ").Str(), RaceRA(PrevKey, 10, '7').Str(),
              RunnerSE(PrevKey, 1, 1, H1, "カコ", '7')
                  .Set(RecSE::Time, "1345")
                  .Set(RecSE::KakuteiJyuni, "01")
                  .Set(RecSE::NyusenJyuni, "01")
                  .Set(RecSE::Ninki, "01")
                  .Str()});
    // The past race gets a standard time of 1.34.0 while its winner ran 1.34.5. The entry table's
    // time index for this horse depends on that standard.
    fx.StoreKijunTime(PrevKey, "1340");
    TScopedMessageBoxInterceptor yes(
        [](TMsgDlgType, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    TfrmDenma denma;
    denma.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(denma.OpenRace("20240106", "06", "11"), 0);
    // Selecting the tab fills the grid whose cell is remembered next; the update has to reach both
    // this grid and the data behind it.
    denma.pagDenma->setCurrentWidget(denma.grdHoseiTime);
    const QString before = denma.grdHoseiTime->Cells(12, 1);
    const std::string index = denma.Data().BachuInfo[1][0].TimeIndexText;

    TfrmSeiseki f;
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(f.OpenRace("20231209", "05", "11"), 0);
    EXPECT_EQ(f.edtKijunTime->text(), QStringLiteral("1.34.0"));
    f.edtKijunTime->setText(QStringLiteral("1.35.5"));
    // The question is answered with Yes by the interceptor. Nothing here calls the entry table
    // afterwards, so its new values must have been set off by the save itself.
    EXPECT_EQ(f.ConfirmSaveKijunTime(), 0);
    EXPECT_NE(denma.Data().BachuInfo[1][0].TimeIndexText, index);
    EXPECT_NE(denma.grdHoseiTime->Cells(12, 1), before);
}

TEST(SeisekiWindow, PayoutRowsTakeTheColourOfTheirBetType)
{
    TSeisekiFixture fx;
    TRecordBuilder hr("HR");
    hr.Race(CentralKey);
    // One combination for each bet type in order: single numbers, then pairs, then triples. The
    // third is the exception with two one-digit frame numbers.
    const char* kumi[8] = {"03", "03", "24", "0307", "0307", "0703", "030712", "120307"};
    for (int bet = 1; bet <= 8; ++bet)
        hr.Set(RecHR::PayKinds[bet - 1].Kumi(0), kumi[bet - 1]).Set(RecHR::PayKinds[bet - 1].Pay(0), "000000100");
    fx.Store({RaceRA(CentralKey, 12, '7').Str(), hr.Str()});
    TfrmSeiseki f;
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(f.OpenRace("20240106", "06", "11"), 0);
    const char* colours[8] = {"#000066", "#CC3300", "#009900", "#990099", "#3399FF", "#FFCC33", "#0000CC", "#FF6600"};
    for (int bet = 1; bet <= 8; ++bet) {
        // Types 1 to 4 fill rows 0 to 3 of the first grid, types 5 to 8 the same rows of the
        // second. Type 6, for example, is row (6 - 1) % 4 = 1 of grdHaito2.
        TAdvStringGrid* g = bet <= 4 ? f.grdHaito1 : f.grdHaito2;
        const int row = (bet - 1) % 4;
        SCOPED_TRACE(bet);
        // Column 3 holds the bet type behind the three visible texts, so a row can be matched to
        // its type here.
        EXPECT_EQ(g->Cells(3, row), QString::number(bet));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g->CellStyle(c, row).background, QColor(colours[bet - 1]));
        // Type 6 has a light yellow background, so its text is grey where the other seven use
        // white.
        EXPECT_EQ(g->CellStyle(1, row).foreground, bet == 6 ? QColor("#666666") : QColor(Qt::white));
    }
    EXPECT_EQ(f.grdHaito1->Cells(1, 2), QStringLiteral("2－4")) << "frame numbers are single digits";
    EXPECT_EQ(f.grdHaito2->Cells(2, 3), QStringLiteral("100円"));
}

TEST(SeisekiWindow, TheEntryTableOpensItsListOrOneRace)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    TScopedMessageBoxInterceptor boxes(
        [](TMsgDlgType, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    RegisterRaceWindows();
    // What the registration set, taken back however the test ends.
    struct TUnregister
    {
        ~TUnregister()
        {
            Openers::SetDenmaOpener(nullptr);
            Openers::SetDenmaListOpener(nullptr);
            Openers::SetSeisekiOpener(nullptr);
            Openers::SetSeisekiListOpener(nullptr);
            Openers::SetRacecourseChoiceOpener(nullptr);
            TRace::SetInformationHandler(nullptr);
        }
    } unregister;
    TfrmDenma denma;
    denma.setAttribute(Qt::WA_DeleteOnClose, false);
    denma.SetRaceCount(3);
    int i = 0;
    for (const std::string& key : {CentralKey, LocalKey, BaneiKey})
        denma.SetRaceItem(i++, fx.RA(key));
    // Starts in the middle of the list, so that both the whole list and the position have to be
    // passed on: three races, index 1, with a next race to go to.
    denma.ShowRace(1);
    denma.CallFormSeiseki();
    TfrmSeiseki* f = CurrentSeiseki();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Data().RaceList.size(), 3u);
    EXPECT_EQ(f->Data().RaceIndex, 1);
    EXPECT_EQ(f->Data().Header.Race->CourseCode, "44");
    EXPECT_TRUE(f->btnNext->isEnabled());

    // One past race: the same window, a list of that race alone.
    denma.OpenSeisekiRecord(fx.RA(BaneiKey));
    EXPECT_EQ(CurrentSeiseki(), f);
    EXPECT_EQ(f->Data().Header.Race->CourseCode, "83");
    EXPECT_FALSE(f->btnPrior->isEnabled());
    EXPECT_FALSE(f->btnNext->isEnabled());

    // Active, it leaves the main window's F1 to F11 blank.
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    // Puts an action on F9 beforehand, so that the null found there afterwards proves the key was
    // cleared and not merely unused.
    frame.Keys[9] = denma.actCallFormSeiseki;
    f->FormActivate();
    EXPECT_EQ(frame.Keys.size(), 11u);
    EXPECT_EQ(frame.Keys[9], nullptr);
    delete f;
    // The pointer is compared after the deletion, so the window has to withdraw itself from
    // CurrentSeiseki as it is destroyed.
    EXPECT_EQ(CurrentSeiseki(), nullptr) << "a closed window is never called";
}

TEST(Seiseki, HeaderComesFromTheRecordGiven)
{
    // A race that RA.DAT does not hold (a record handed over from a list or a search)
    // shows its own header, not the one of the race shown before.
    TSeisekiFixture fx;
    fx.BuildSample();
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));
    // Loads a stored race of 1600 m first; a header kept from it would show up in the checks of
    // the 1400 m race below.
    ASSERT_EQ(d.Header.Race->Distance, 1600);
    const std::string outside = RaceRA("202401064409", 8)
                                    .Set(RecRA::Hondai, Utf8ToSjis("外の特別"))
                                    .Set(RecRA::Kyori, "1400")
                                    .Set(RecRA::TrackCD, "24")
                                    .Str();
    d.LoadRace(outside);
    EXPECT_EQ(d.Header.Race->RaceKey(), "202401064409");
    EXPECT_EQ(d.Header.Race->Distance, 1400);
    EXPECT_EQ(QString::fromStdString(d.Header.Race->RaceName).trimmed(), QStringLiteral("外の特別"));
    // The course name follows from code 44 in the key, and track code 24 makes the race dirt,
    // although the race itself is not in the store.
    EXPECT_EQ(d.Header.Race->CourseName, "大井");
    EXPECT_EQ(d.Header.Race->TurfDirt, 2) << "dirt";
}
