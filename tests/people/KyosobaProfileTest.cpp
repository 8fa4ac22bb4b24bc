/*
 * Checks the profile object of one horse against a fixture store: which records supply the header,
 * and how race runs and hill training become rows of text. A store is built and sometimes patched,
 * a profile is set up over it, LoadProfile picks the records by number, birth year and preference,
 * and the results are compared as UTF-8 text. FillSeiseki and FillHanro take the horse number
 * themselves, so some tests call them without loading a profile first. Failure shows as false from
 * LoadProfile and as a nonzero result from the two fill methods.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/UnitGeneralFormat.h"
#include "people/ClassKyosobaProfile.h"
#include "people/KyosobaFixture.h"

namespace
{
// A profile over the fixture store whose silks requests are recorded.
struct TProfileRun
{
    // Both callbacks capture this, so a run has to stay where it was built; a copied or moved one
    // would still record into the old object.
    explicit TProfileRun(TKyosobaStore& fx) : Profile(fx.Rs.get())
    {
        // A fixed year keeps the ages stable: a horse born in 2019 is 2024 - 2019 = 5, shown as
        // "5歳".
        Profile.SetCurrentYear(2024);
        Profile.SetFukuBitmapFuncs(
            [this](std::string_view silks, std::string& path) {
                // The prefix tells which of the two callbacks was asked. The silks arrive as
                // padded Shift-JIS and are trimmed and converted, so that they compare with the
                // literals of the tests.
                Asked.push_back("JV " + SjisToUtf8(TrimSjis(silks)));
                path = "/fuku/jv.bmp";
                return 0;
            },
            [this](std::string_view silks, std::string& path) {
                Asked.push_back("NV " + SjisToUtf8(TrimSjis(silks)));
                // Fails without touching the path; the test that prefers the local master then
                // expects an empty FukuPath.
                return -1;
            });
    }
    TKyosobaProfile Profile;
    std::vector<std::string> Asked;
};
} // namespace

// With no master record, the name is made of the dam's name and the two-digit birth year, "ビューティ"
// and 2019 giving "ビューティの19". Both preferences must give the same header except for the breeder.
TEST(KyosobaProfileTest, AnOffspringRecordAloneMakesTheHeader)
{
    TKyosobaStore fx;
    for (int preference : {0, 1}) {
        TProfileRun run(fx);
        ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::SankuOnly, "2019", preference));
        const TKyosobaHeader& h = run.Profile.Header();
        EXPECT_EQ(h.Bamei, "ビューティの19");
        EXPECT_EQ(h.FatherName, "サイアー");
        EXPECT_EQ(h.MotherName, "ビューティ");
        EXPECT_EQ(run.Profile.SandaiInfo()[0].Year, "2005年");
        EXPECT_EQ(h.Sex, "牝");
        EXPECT_EQ(h.Age, "5歳");
        EXPECT_EQ(h.Keiro, "鹿毛");
        EXPECT_EQ(h.BirthDate, "2019年04月05日生まれ");
        EXPECT_EQ(h.Seisanti, "浦河町");
        EXPECT_EQ(h.Seisansya, preference == 0 ? "北の牧場" : "南の牧場");
        EXPECT_EQ(h.JRASyokin, "");
        EXPECT_EQ(h.NARSyokin, "");
        EXPECT_EQ(h.Price, "") << "the sale part belongs to another horse";
        EXPECT_EQ(h.BAge, "1歳");
        EXPECT_EQ(run.Profile.DamName(), Sj("ビューティ"));
    }
}

TEST(KyosobaProfileTest, TheOwnSaleShowsItsPrice)
{
    TKyosobaStore fx;
    // Writes the horse's own number into the sale part of its offspring record. The price is shown
    // only when that number matches the profile horse; in the test above it does not, and Price
    // stays empty.
    fx.PatchSanku(TKyosobaStore::SankuOnly, 4505, TKyosobaStore::SankuOnly);
    TProfileRun run(fx);
    ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::SankuOnly, "2019", 0));
    EXPECT_EQ(run.Profile.Header().Price, FormatMoney(5000000));
}

TEST(KyosobaProfileTest, TheMastersAreReadInTheOrderOfThePreference)
{
    TKyosobaStore fx;
    {
        TProfileRun run(fx);
        ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::CentralOnly, "2018", 0));
        const TKyosobaHeader& h = run.Profile.Header();
        EXPECT_EQ(h.Bamei, "ユーエムオンリー");
        EXPECT_EQ(h.Sex, "") << "no offspring record";
        EXPECT_EQ(h.FatherName, "マスターサイアー");
        EXPECT_EQ(h.ZaikyuJotai, "在");
        EXPECT_TRUE(h.ZaikyuMarked);
        EXPECT_EQ(h.Chokyosi, "(美)調教太郎");
        // 30,000,000 hundreds of yen: beyond a 32-bit count of yen.
        EXPECT_EQ(h.JRASyokin, FormatMoney(3000000000LL));
        // Looks for the digits themselves, since the comparison above runs both sides through
        // FormatMoney and would not notice an error made there.
        EXPECT_NE(h.JRASyokin.find("3,000,000"), std::string::npos);
        EXPECT_EQ(h.NARSyokin, "");
        EXPECT_EQ(h.FukuPath, "/fuku/jv.bmp");
        // Comparing the whole list also proves that the silks were asked for once only, and not
        // from the NV callback.
        EXPECT_EQ(run.Asked, (std::vector<std::string>{"JV 青，白星"}));
    }
    {
        TProfileRun run(fx);
        ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::BothMasters, "2017", 0));
        const TKyosobaHeader& h = run.Profile.Header();
        EXPECT_EQ(h.Bamei, "チュウオウ");
        EXPECT_TRUE(h.ZaikyuVisible);
        // Both prize totals are filled whichever master is preferred; the preference decides the
        // name, the trainer and the stable mark. The same two sums are expected again under
        // preference 1.
        EXPECT_EQ(h.JRASyokin, FormatMoney(10000));
        EXPECT_EQ(h.NARSyokin, FormatMoney(20000));
        EXPECT_EQ(h.Chokyosi, "()") << "the central trainer is unknown";
        EXPECT_EQ(h.Seisansya.rfind("ＵＭ牧場", 0), 0u) << "the stored name as it stands";
    }
    {
        TProfileRun run(fx);
        ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::BothMasters, "2017", 1));
        const TKyosobaHeader& h = run.Profile.Header();
        EXPECT_EQ(h.Bamei, "チホウ");
        EXPECT_FALSE(h.ZaikyuVisible);
        EXPECT_EQ(h.NARSyokin, FormatMoney(20000));
        EXPECT_EQ(h.JRASyokin, FormatMoney(10000));
        EXPECT_EQ(h.Chokyosi, "(浦)地方次郎");
        EXPECT_EQ(h.FukuPath, "");
    }
    // A horse found in no record makes LoadProfile return false under either preference, and a
    // malformed year such as "20x6" gives the same result instead of an exception.
    TProfileRun run(fx);
    EXPECT_FALSE(run.Profile.LoadProfile(TKyosobaStore::Nowhere, "2016", 0));
    EXPECT_FALSE(run.Profile.LoadProfile(TKyosobaStore::Nowhere, "20x6", 1)) << "a year that is no number";
}

TEST(KyosobaProfileTest, AnOffspringRecordOfAnotherHorseDoesNotCount)
{
    TKyosobaStore fx;
    // Puts another horse's record into the 2017 year file, so the lookup below has something to
    // read there and must reject it by its number rather than fail on a missing file.
    ASSERT_EQ(fx.Write(MakeSK("2017100099", "2017")), 0);
    fx.FinishAll();
    // The index is keyed by the number alone: asked with a wrong year, it points into
    // another horse's year file.
    TProfileRun run(fx);
    EXPECT_FALSE(run.Profile.LoadProfile(TKyosobaStore::SankuOnly, "2017", 0));
    // The same profile object loads correctly after a failed attempt, so a failure leaves nothing
    // behind that blocks the next call.
    EXPECT_TRUE(run.Profile.LoadProfile(TKyosobaStore::SankuOnly, "2019", 0));
}

TEST(KyosobaProfileTest, TheRaceRecordListsRunsWithAResultNewestFirst)
{
    TKyosobaStore fx;
    TProfileRun run(fx);
    ASSERT_TRUE(run.Profile.LoadProfile(TKyosobaStore::CentralOnly, "2018", 0));
    std::vector<TSeisekiRow> rows;
    std::string title;
    ASSERT_EQ(run.Profile.FillSeiseki(TKyosobaStore::CentralOnly, rows, title), 0);
    using namespace SeisekiCol;
    // The dates are compared as one list first, with ASSERT, because the checks below index
    // rows[0] to rows[4] and would read past the end of a shorter list.
    std::vector<std::string> dates;
    for (const TSeisekiRow& r : rows)
        dates.push_back(r[Date]);
    // The entry (kubun 1) and the cancelled race (kubun 9) are left out.
    ASSERT_EQ(dates, (std::vector<std::string>{"2024/03/01", "2024/02/03", "2024/01/06", "2023/12/01", "2023/10/01"}));

    // In this row the going column holds a figure instead of a word, the weight carried has no
    // decimal (compare "57.0" below), and the corner order and last-furlongs columns stay empty.
    const TSeisekiRow& banei = rows[0];
    EXPECT_EQ(banei[Kaisai], "帯広");
    EXPECT_EQ(banei[Kinryo], "700");
    EXPECT_EQ(banei[Jyotai], "2.5");
    EXPECT_EQ(banei[Bataiju], "1000");
    EXPECT_EQ(banei[Tukajun], "");
    EXPECT_EQ(banei[A3F], "");

    const TSeisekiRow& himeji = rows[1];
    EXPECT_EQ(himeji[Kaisai], "姫路");
    EXPECT_EQ(himeji[JyoCD], "51");
    EXPECT_EQ(himeji[Bataiju], "") << "weight 000";
    EXPECT_EQ(himeji[Joken], "Ｃ１") << "two characters from the fourth, full-width spaces removed";
    EXPECT_EQ(himeji[Odds], "") << "not a final result";
    // SeisekiRowRace turns a row back into the key of its race: date 20240203, course 51 and race
    // number 03 join to "202402035103".
    std::string date, jyo, num;
    ASSERT_TRUE(SeisekiRowRace(himeji, date, jyo, num));
    EXPECT_EQ(date + jyo + num, "202402035103");

    const TSeisekiRow& win = rows[2];
    EXPECT_EQ(win[RaceNum], "11");
    EXPECT_EQ(win[RaceName], "テスト特別");
    EXPECT_EQ(win[Tosu], "16");
    EXPECT_EQ(win[Umaban], "5");
    // Numbers are padded on the left with spaces to a fixed width, as in " 1", " 5歳" and "  12.3",
    // so the leading blanks belong to the expected text.
    EXPECT_EQ(win[Chakujun], " 1");
    EXPECT_EQ(win[Kisyu], "騎手花子");
    EXPECT_EQ(win[Age], " 5歳");
    EXPECT_EQ(win[Kinryo], "57.0");
    EXPECT_EQ(win[Track], "芝");
    EXPECT_EQ(win[Kyori], "2000");
    EXPECT_EQ(win[Jyotai], "良") << "turf going for track 17";
    EXPECT_EQ(win[Time], "2.00.1");
    // The winner's margin is negative.
    EXPECT_EQ(win[Chakusa], "-0.2");
    EXPECT_EQ(win[Tukajun], FormatCornerOrder("01", "02", "03", "04"));
    EXPECT_EQ(win[A3F], "34.5");
    EXPECT_EQ(win[Bataiju], "480");
    EXPECT_EQ(win[Odds], "  12.3");
    EXPECT_EQ(win[Ninki], " 2");
    EXPECT_EQ(win[Syokin], FormatMoney(1234500));
    EXPECT_EQ(win[Tenko], "晴");
    EXPECT_EQ(win[Partner], "ライバル");
    EXPECT_EQ(win[DataKubun], "7");

    // A run without a finish shows a mark in place of the position, and its time, corners, odds,
    // popularity and prize are blank rather than zero.
    const TSeisekiRow& scratched = rows[3];
    EXPECT_EQ(scratched[Chakujun], "消");
    EXPECT_EQ(scratched[Time], "");
    EXPECT_EQ(scratched[A3F], "");
    EXPECT_EQ(scratched[Tukajun], "");
    EXPECT_EQ(scratched[Chakusa], "-0.2") << "kubun 5 keeps its margin";
    EXPECT_EQ(scratched[Odds], "");
    EXPECT_EQ(scratched[Ninki], "");
    EXPECT_EQ(scratched[Syokin], "");
    EXPECT_EQ(scratched[Jyotai], "重") << "dirt going for track 24";

    // An overseas run is listed like the others but yields no race key, so a caller has to check
    // the result of SeisekiRowRace before using the three strings.
    EXPECT_TRUE(IsOverseasSeisekiRow(rows[4]));
    EXPECT_FALSE(SeisekiRowRace(rows[4], date, jyo, num));
    EXPECT_EQ(title, "状態") << "the oldest run whose race was found names the column";
}

TEST(KyosobaProfileTest, WithoutRacesOrRunsTheRecordIsEmpty)
{
    TKyosobaStore fx;
    TProfileRun run(fx);
    std::vector<TSeisekiRow> rows;
    std::string title;
    // A horse without runs is a success with no rows. Only the missing race file, removed below,
    // makes the call return nonzero.
    EXPECT_EQ(run.Profile.FillSeiseki(TKyosobaStore::BothMasters, rows, title), 0);
    EXPECT_TRUE(rows.empty());
    std::filesystem::remove(GetRADatPath());
    EXPECT_NE(run.Profile.FillSeiseki(TKyosobaStore::CentralOnly, rows, title), 0);
    EXPECT_TRUE(rows.empty());
}

TEST(KyosobaProfileTest, HillTrainingNewestFirst)
{
    TKyosobaStore fx;
    TProfileRun run(fx);
    std::vector<std::array<std::string, 8>> rows;
    ASSERT_EQ(run.Profile.FillHanro(TKyosobaStore::CentralOnly, rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "2024/05/08");
    EXPECT_EQ(rows[1][0], "2024/05/01");
    EXPECT_EQ(rows[0][1], "07:00");
    EXPECT_EQ(rows[0][2], "栗東");
    EXPECT_EQ(rows[0][3], "52.3－38.6－25.6－12.5");
    // The three lap columns are not differences of the totals in column 3: 38.6 - 25.6 would be
    // 13.0, while column 5 must show 12.8.
    EXPECT_EQ(rows[0][4], "13.7");
    EXPECT_EQ(rows[0][5], "12.8");
    EXPECT_EQ(rows[0][6], "13.1");
    EXPECT_EQ(rows[0][7], "12.5");
    // The list still holds the two rows of the first call here, so finding it empty afterwards
    // shows that a failed fill clears it.
    EXPECT_NE(run.Profile.FillHanro(TKyosobaStore::BothMasters, rows), 0) << "no file of 2017";
    EXPECT_TRUE(rows.empty());
}
