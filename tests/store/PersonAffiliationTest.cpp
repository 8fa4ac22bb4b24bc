/*
 * Checks how a person's affiliation is picked from two master records, a central and a local one,
 * depending on which master files are open. Each test writes its records to disk, opens the files
 * through the store and hands the same records to the lookup. Names in the records are Shift-JIS;
 * the affiliation comes back as UTF-8.
 */
#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

// The region's text follows straight after the affiliation digit, whose position depends on the
// kind: 230 for KS and NK, 194 for CH.
std::string Person(std::string_view kind, std::string_view code, char syozoku, std::size_t syozokuAt,
                   std::string_view region, std::string_view trainer = {})
{
    TRecordBuilder b(kind);
    b.Set(11, code).Set(syozokuAt, std::string(1, syozoku)).Set(syozokuAt + 1, Utf8ToSjis(region));
    if (!trainer.empty()) b.Set(256, Utf8ToSjis(trainer));
    return b.Str();
}

} // namespace

TEST(PersonAffiliation, PrefersTheMasterTheAffiliationRuleChooses)
{
    TStoreFixture fx;
    const std::string ks = Person("KS", "01234", '1', 230, "", "美浦師");
    const std::string nk = Person("NK", "01234", '3', 230, "大井", "大井師");
    TStoreFixture::WriteFile(GetKSDatPath(), ks);
    TStoreFixture::WriteFile(GetNKDatPath(), nk);

    struct Case
    {
        bool openKS, openNK;
        int mode;
        const char* affiliation;
        const char* trainer;
    } cases[] = {
        // Both filled and different: the local text wins.
        {true, true, 0, "大井", "大井師"},
        {true, true, 1, "大井", "大井師"},
        // Only the central master open: its pair, whatever the mode.
        {true, false, 0, "美浦", "美浦師"},
        {true, false, 1, "美浦", "美浦師"},
        // Only the local master open.
        {false, true, 0, "大井", "大井師"},
        // Neither open: nothing.
        {false, false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openKS << c.openNK << c.mode);
        if (c.openKS) fx.Rs->OpenKS();
        if (c.openNK) fx.Rs->OpenNK();
        // Outputs start as "x", so one left untouched fails even where empty text is expected. The
        // inputs are copies, compared afterwards to show that the call changes neither.
        std::string ksIn = ks, nkIn = nk, affiliation = "x", trainer = "x";
        fx.Rs->GetKisyuName(ksIn, nkIn, c.mode, affiliation, trainer);
        EXPECT_EQ(affiliation, c.affiliation);
        EXPECT_EQ(SjisToUtf8(trainer), c.trainer);
        EXPECT_EQ(ksIn, ks);
        EXPECT_EQ(nkIn, nk);
        // Closing both, whichever were opened, lets the next row's flags alone decide what is
        // open.
        fx.Rs->CloseKS();
        fx.Rs->CloseNK();
    }
}

TEST(PersonAffiliation, TrainerTwinReadsItsOwnPositions)
{
    TStoreFixture fx;
    const std::string ch = Person("CH", "00777", '2', 194, "");
    TStoreFixture::WriteFile(GetCHDatPath(), ch);
    fx.Rs->OpenCH();
    fx.Rs->OpenNC(); // no local master file: stays closed
    std::string affiliation;
    // The region text is empty here, so the answer has to come from the digit '2'.
    fx.Rs->GetChokyosiName(ch, std::string(), 0, affiliation);
    EXPECT_EQ(affiliation, "栗東");
    fx.Rs->CloseCH();
}
