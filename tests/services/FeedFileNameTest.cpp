/*
 * Checks how ParseFeedFileName splits a name into kind, data date and time stamp.
 */
#include <gtest/gtest.h>

#include "services/SimulatedFeed.h"

namespace {

TEST(FeedFileName, ShapeAsTheImportFormatterReadsIt)
{
    TFeedFileName f;
    ASSERT_TRUE(ParseFeedFileName("RADW2024010620240105180000.jvd", f));
    EXPECT_EQ(f.Kind, "RA");
    EXPECT_EQ(f.DataDate, "20240106");
    EXPECT_EQ(f.TimeStamp, "20240105180000");
    EXPECT_TRUE(ParseFeedFileName("UMDW2024999920240105180000.nvd", f)) << "a whole year";
    EXPECT_TRUE(ParseFeedFileName("HCDW2024019920240105180000.jvd", f)) << "a whole month";
    // Refused here are month 13, month 99 with a real day, a foreign extension, XX for DW, a stamp
    // one digit short and a stamp in month 13.
    for (const char* bad :
         {"RADW2024139920240105180000.jvd", "RADW2024990120240105180000.jvd", "RADW2024010620240105180000.txt",
          "RAXX2024010620240105180000.jvd", "RADW202401062024010518000.jvd", "RADW2024010620241305180000.jvd"})
        EXPECT_FALSE(ParseFeedFileName(bad, f)) << bad;
}

} // namespace
