#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "import/ClassSankuKetto.h"
#include "import/ImportTestSupport.h"

namespace {

// The refuge the pedigree list leaves when the import ends before the write-back.
std::string RefugeOf(const std::vector<std::string>& arrivals)
{
    TSankuKetto ketto;
    ketto.OpenKettoRefuge();
    for (const std::string& num : arrivals)
        ketto.AddKetto(num);
    ketto.CloseKettoRefuge();
    return TStoreFixture::ReadFile(ketto.RefugePath());
}

} // namespace

// A set-up feed delivers offspring records in any order and a horse more than once: the
// list, and the refuge written from it, are those of the numbers arriving in order.
TEST(PerfSankuKetto, OffspringInAnyOrderGiveTheRefugeOfAscendingOnes)
{
    TImportFixture fx;
    std::vector<std::string> ascending;
    for (int i = 0; i < 20000; ++i)
        ascending.push_back(std::to_string(2010100000 + 7 * i));
    std::string expect;
    for (const std::string& num : ascending)
        expect += num + "\r\n";

    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> shuffled = ascending;
    shuffled.insert(shuffled.end(), ascending.begin(), ascending.begin() + 500); // repeats
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    // In order at first, then an earlier number and a repeat of the last one.
    std::vector<std::string> lateOne(ascending.begin() + 1, ascending.end());
    lateOne.push_back(ascending.back());
    lateOne.push_back(ascending.front());

    struct Case
    {
        const char* name;
        const std::vector<std::string>& arrivals;
    };
    for (const Case& c : {Case{"ascending", ascending}, Case{"descending", descending},
                          Case{"shuffled with repeats", shuffled}, Case{"one late", lateOne}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefugeOf(c.arrivals), expect);
        TSankuKetto ketto;
        for (const std::string& num : c.arrivals)
            ketto.AddKetto(num);
        EXPECT_EQ(ketto.KettoList(), ascending);
        // Numbers added after the list was read are sorted in as well.
        ketto.AddKetto("2000000000");
        ketto.AddKetto(ascending[3]);
        EXPECT_EQ(ketto.KettoList().size(), ascending.size() + 1);
        EXPECT_EQ(ketto.KettoList().front(), "2000000000");
    }
}
