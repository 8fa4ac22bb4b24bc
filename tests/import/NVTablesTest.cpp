/*
 * Feeds built records through the local record writer and compares the resulting table files byte
 * for byte. The tests work on a TNVStoreFixture, whose Import writes records one at a time and
 * then closes the outputs, so files are read only after a run has ended. A second Import on the
 * same fixture meets what the first one stored, which is how the replacement and ordering rules
 * are exercised. The last test turns set-up mode on first and expects plain appending instead.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "import/NVTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

const std::string Race = "202401064201";

// Gives one fixed-width row, or an empty string when the row is negative or not wholly inside the
// file. With width 1272, row 0 needs 1272 bytes and row 1 needs 2544.
std::string Stored(TReadStructure& rs, const std::string& path, std::size_t width, std::int64_t row)
{
    std::string bytes = TStoreFixture::ReadFile(path);
    return row < 0 || static_cast<std::size_t>(row + 1) * width > bytes.size() ? std::string()
                                                                               : bytes.substr(row * width, width);
}

} // namespace

TEST(NVTables, LocalRecordsReplaceStoredCentralCopiesOfLocalRaces)
{
    const struct
    {
        char StoredKubun;
        const char* StoredDate;
        char NewKubun;
        const char* NewDate;
        bool Replaced;
    } cases[] = {
        {'A', "20240301", '5', "20240101", true},  // the local service's own record, whatever the dates
        {'A', "20240101", 'A', "20231201", false}, // "A" over "A": the dates decide
        {'A', "20240101", 'A', "20240101", true},  {'5', "20240101", 'A', "20231201", false}, // an older "A" never wins
        {'5', "20240101", 'A', "20240101", true}, // an equal or later one does
        {'5', "20240101", 'A', "20240201", true},  {'5', "20240201", '6', "20240101", false},
        {'5', "20240101", '0', "20240201", false}, // withdrawn
    };
    for (const auto& c : cases) {
        // The SE and SD files are compared whole below, so each case needs a store of its own.
        TNVStoreFixture fx;
        const std::string oldRA = MakeRA(Race, c.StoredKubun, c.StoredDate);
        const std::string oldSE = MakeSE(Race, "01", "2019300001", c.StoredKubun, c.StoredDate);
        fx.Import({oldRA, oldSE});
        const std::string newRA = MakeRA(Race, c.NewKubun, c.NewDate);
        const std::string newSE = MakeSE(Race, "01", "2019300001", c.NewKubun, c.NewDate);
        fx.Import({newRA, newSE});

        const std::string label = std::string(1, c.StoredKubun) + c.StoredDate + " <- " + c.NewKubun + c.NewDate;
        EXPECT_EQ(Stored(*fx.Rs, GetRADatPath(), 1272, fx.Rs->FindRA(Race)), c.Replaced ? newRA : oldRA) << label;
        const std::string se = fx.ReadFile(GetSEDatPath("201"));
        const std::string sd = fx.ReadFile(GetSDDatPath("202"));
        // A whole-file comparison also proves that the replacement took the old row: an appended
        // copy would double the length.
        EXPECT_EQ(se, c.Replaced ? newSE : oldSE) << label;
        EXPECT_EQ(sd, c.Replaced ? newSE : oldSE) << label;
    }
}

TEST(NVTables, AbilityTestsStayNewestDateFirst)
{
    auto nr = [](const char* date, const char* course, const char* heat, const char* made = "20240101") {
        return TRecordBuilder("NR")
            .MakeDate(made)
            .Set(RecNR::Date, date)
            .Set(RecNR::JyoCD, course)
            .Set(RecNR::TestNum, heat);
    };
    TNVStoreFixture fx;
    const std::string may = nr("20200501", "42", "01"), april = nr("20200401", "42", "01");
    fx.Import({april, may});
    EXPECT_EQ(fx.ReadFile(GetNRDatPath()), may + april);

    // Between two stored dates; inside one date ascending by course and test number.
    const std::string mid1 = nr("20200415", "43", "02"), mid2 = nr("20200415", "42", "03");
    // Same date, course and test number as the stored May record but made a day earlier, so it
    // must neither replace that record nor add a row.
    const std::string olderCopy = nr("20200501", "42", "01", "20231231");
    fx.Import({mid1, mid2, olderCopy});
    // Course is compared before test number: mid2 (42, 03) precedes mid1 (43, 02).
    EXPECT_EQ(fx.ReadFile(GetNRDatPath()), may + mid2 + mid1 + april);

    const std::string ns = TRecordBuilder("NS").Set(RecNS::Date, "20200415").Set(RecNS::Umaban, "02");
    const std::string ns2 = TRecordBuilder("NS").Set(RecNS::Date, "20200501").Set(RecNS::Umaban, "01");
    fx.Import({ns, ns2});
    EXPECT_EQ(fx.ReadFile(GetNSDatPath()), ns2 + ns);
}

TEST(NVTables, SetupAppendsRawRecordsAndKeepsNoHorseForOffspring)
{
    TNVStoreFixture fx;
    // The fixture's query reads this flag when called, so setting it after construction still
    // takes effect.
    fx.Setup = true;
    const std::string nu = MakeNU("2100100001", "1234567890");
    const std::string runner = MakeSE(Race, "03", "2019300001");
    const std::string noNumber = MakeSE(Race, "00", "2019300002");
    const std::string nk = TRecordBuilder("NK").Set(11, "00002");
    const std::string nk2 = TRecordBuilder("NK").Set(11, "00001");
    fx.Import({nu, runner, noNumber, nk, nk2});
    EXPECT_EQ(fx.ReadFile(GetNUDatPath()), nu);
    EXPECT_EQ(fx.ReadFile(GetSEDatPath("201")), runner);
    EXPECT_EQ(fx.ReadFile(GetSDDatPath("202")), runner);
    EXPECT_EQ(fx.ReadFile(GetNKDatPath()), nk + nk2) << "raw, in arrival order, for the sort afterwards";
    EXPECT_EQ(GetFileSizeByName(fx.Tables.NUtoSK().RefugePath()), 0);
    // Four files received records: NU, SE, SD and NK.
    EXPECT_EQ(fx.Tables.SortFileName().Count(), 4);
}
