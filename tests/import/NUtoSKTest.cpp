/*
 * Checks how NU records of local horses become SK offspring records, first by the bare conversion
 * and then through an import. The import hands qualifying NU records to a refuge file, which is
 * sorted down to the newest version of each horse and then turned into the SK file. The producer's
 * calls run in a fixed order: OpenRefuge before the import, MakeSK after it and CloseRefuge last.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/NVTestSupport.h"
#include "store/UnitSankuRecord.h"
#include "support/RecordBuilder.h"

namespace {

// An NU record whose fields differ from each other, so a byte taken from the wrong
// place shows.
std::string LocalHorse(const std::string& horse, char kubun, const std::string& made)
{
    TRecordBuilder b("NU");
    b.Kubun(kubun).MakeDate(made).Set(RecNU::HorseNum, horse).Set(38, "20210415");
    b.Set(200, "2").Set(201, "1").Set(202, "03");
    // Fourteen ancestors of 46 bytes follow each other from 204, each a ten-digit number and then
    // a name at 214. The last begins at 204 + 46 * 13 = 802. The names end in A to N, so a swapped
    // ancestor is noticed.
    for (int i = 0; i < 14; ++i)
        b.Set(204 + 46 * i, "1" + std::to_string(100000000 + i)).Set(214 + 46 * i, Utf8ToSjis("祖先") + char('A' + i));
    b.Set(882, "00123456").Set(962, Utf8ToSjis("浦河町"));
    return b.Str();
}

// The offspring record written out field by field, independently of the builder.
std::string ExpectedSanku(const std::string& nu, char kubun)
{
    // Everything starts as '0', which is what numeric fields without a source keep; text fields
    // without a source are blanked one by one below.
    std::string r(4694, '0');
    r.replace(4494, 198, std::string(198, ' '));
    r.replace(4692, 2, "\r\n");
    r.replace(0, 10, nu.substr(11, 10));
    r.replace(10, 2, "SK");
    r[12] = kubun;
    r.replace(13, 8, nu.substr(3, 8));
    r.replace(21, 10, nu.substr(11, 10));
    r.replace(31, 8, nu.substr(38, 8));
    r[39] = nu[200];
    r[40] = nu[201];
    r.replace(41, 2, nu.substr(202, 2));
    r.replace(48, 8, nu.substr(882, 8));
    r.replace(56, 20, nu.substr(962, 20));
    r.replace(76, 10, nu.substr(204, 10));
    r.replace(86, 10, nu.substr(250, 10));
    for (int i = 0; i < 14; ++i) {
        // The fourteen known ancestors take 153 bytes each, so the last ends at 96 + 153 * 14 =
        // 2238, where the shorter slots begin.
        const std::size_t slot = 96 + 153 * i;
        r.replace(slot, 46, nu.substr(204 + 46 * i, 46));
        r.replace(slot + 46, 80, std::string(80, ' '));
        r.replace(slot + 132, 20, std::string(20, ' '));
    }
    // The NU record has no data for the other 48 ancestors: their numbers stay zeros and their
    // 36-byte names are blank. At 47 bytes each they end at 2238 + 47 * 48 = 4494, where the blank
    // tail starts.
    for (int i = 14; i < 62; ++i)
        r.replace(96 + 2142 + 47 * (i - 14) + 10, 36, std::string(36, ' '));
    return r;
}

} // namespace

TEST(NUtoSK, OffspringRecordOfALocalHorseIsByteExact)
{
    const struct
    {
        char NUKubun;
        char SKKubun;
    } cases[] = {{'4', '2'}, {'1', '1'}, {'2', '2'}, {'0', '0'}};
    for (const auto& c : cases) {
        const std::string nu = LocalHorse("2100100001", c.NUKubun, "20240105");
        std::string sanku;
        TNUtoSK::MakeSankuFromNU(nu, sanku);
        EXPECT_EQ(sanku, ExpectedSanku(nu, c.SKKubun)) << c.NUKubun;
    }
    std::string out;
    EXPECT_THROW(TNUtoSK::MakeSankuFromNU("NU1", out), std::length_error);
}

TEST(NUtoSK, TwoVersionsOfAHorseGiveOneRecordFromTheNewer)
{
    TNVStoreFixture fx;
    const std::string newer = LocalHorse("2100100001", '4', "20240105");
    const std::string older = LocalHorse("2100100001", '1', "20231201");
    const std::string central = LocalHorse("2012345678", '1', "20240105");
    TNUtoSK& producer = fx.Tables.NUtoSK();
    producer.OpenRefuge();
    fx.Import({newer, central, older});
    EXPECT_EQ(fx.ReadFile(producer.RefugePath()), newer + older) << "only horses numbered 21…";

    producer.SortRefuge();
    EXPECT_EQ(fx.ReadFile(producer.RefugePath()), newer);
    producer.MakeSK();
    producer.CloseRefuge();

    EXPECT_FALSE(std::filesystem::exists(producer.RefugePath()));
    const std::string file = fx.ReadFile(GetSKDatPath("2021"));
    EXPECT_EQ(file, ExpectedSanku(newer, '2'));
    ASSERT_EQ(fx.Rs->OpenSK("2021"), 0);
    EXPECT_EQ(fx.Rs->FindSK("2100100001"), 0);
    EXPECT_LT(fx.Rs->FindSK("2012345678"), 0);
    fx.Rs->CloseSK();

    // A later import of the older version leaves the record as it is.
    producer.OpenRefuge();
    fx.Import({older});
    producer.MakeSK();
    // The stored record was made on 20240105 and the incoming one on 20231201, so the stored one
    // wins.
    EXPECT_EQ(fx.ReadFile(GetSKDatPath("2021")), ExpectedSanku(newer, '2'));
}

TEST(NUtoSK, StopKeepsTheRefugeAndSetupHandsNothingOver)
{
    TNVStoreFixture fx;
    TNUtoSK& producer = fx.Tables.NUtoSK();
    producer.OpenRefuge();
    fx.Setup = true;
    fx.Import({LocalHorse("2100100001", '1', "20240105")});
    EXPECT_EQ(fx.ReadFile(producer.RefugePath()), "");

    fx.Setup = false;
    const std::string horse = LocalHorse("2100100002", '1', "20240105");
    fx.Import({horse});
    // The stop is set before MakeSK, which then writes no SK file, and CloseRefuge must leave the
    // waiting records on disk.
    fx.Cancelled = true;
    producer.MakeSK();
    producer.CloseRefuge();
    EXPECT_EQ(fx.ReadFile(producer.RefugePath()), horse) << "left for the next import";
    EXPECT_EQ(fx.ReadFile(GetSKDatPath("2021")), "");

    fx.Cancelled = false;
    // Nothing is imported this time: reopening has to keep the refuge's content, or the horse
    // would be lost.
    producer.OpenRefuge();
    producer.MakeSK();
    EXPECT_EQ(fx.ReadFile(GetSKDatPath("2021")), ExpectedSanku(horse, '1'));
}
