#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "races/ClassRaceIchiran.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

// A race whose index entry names a row the data file does not hold (a cut RA.DAT) is
// passed over by the day's list, and the list says so in the log.
TEST(UnreadableRace, TheDayListPassesItOverWithALogLine)
{
    TStoreFixture fx;
    const std::string kept = MakeRA("202401060511"), lost = MakeRA("202401060512");
    ASSERT_EQ(fx.Rs->SetIndexRA(kept, 0), 1);
    ASSERT_EQ(fx.Rs->SetIndexRA(lost, 1), 1);
    fx.Rs->DataFiles.Get(GetRADatPath(), StoreWidth::RA).Append(kept.data(), StoreWidth::RA);
    ASSERT_EQ(fx.Rs->Commit(), 0);
    ASSERT_EQ(fx.Rs->OpenRA(), 0);
    int seen = 0;
    EXPECT_EQ(ReadDayRaces(*fx.Rs, "20240106", [&](const std::string&) { ++seen; }), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(fx.LogContains("RA 202401060512: row 1 cannot be read"));
    fx.Rs->CloseRA();
}
