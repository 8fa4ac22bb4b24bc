/*
 * Checks how sales (HS records) are merged into the year files of offspring records (SK). A merger
 * collects sales through Add or the table writer, Merge copies the first 198 bytes of each into
 * the market part of its horse's row, and sales that could not be placed yet go to a refuge file
 * that a later merger can load. The tests compare whole files or that market part, and look at the
 * refuge only after CloseRefuge. Rows are 4694 bytes long with the market part at offset 4494, so
 * row 1 has its part at 4694 + 4494 = 9188.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "import/ClassSankuGassan.h"
#include "import/ImportTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

// The horse number sits at offset 11. The ten-digit price fills bytes 188 to 197, the end of the
// 198 bytes that are merged, so two sales differing only in price still give different market
// parts.
std::string Sale(std::string_view ketto, std::string_view price, std::string_view market = "000123")
{
    return TRecordBuilder("HS")
        .Set(11, ketto)
        .Set(RecHS::MarketCode, market)
        .Set(RecHS::MarketName, "SALE")
        .Set(188, price)
        .Str();
}

// Collects the log lines of one merge and lets a test cancel it through Stop. The hooks capture
// this object's address, so a copied TRun would still report to the original.
struct TRun
{
    std::vector<std::string> Log;
    bool Stop = false;
    TRunHooks Hooks{{}, [this] { return Stop; }, [this](const std::string& l) { Log.push_back(l); }};
    TSortView View;
    bool Logged(const std::string& line) const { return std::find(Log.begin(), Log.end(), line) != Log.end(); }
};

} // namespace

TEST(SankuGassan, SalesGoIntoTheMarketPartOfTheirHorse)
{
    TImportFixture fx;
    ASSERT_EQ(fx.WriteAll({MakeSK("2019100001", "2019"), MakeSK("2019100002", "2019")}), 0);
    fx.Finish();
    const std::string before = TStoreFixture::ReadFile(GetSKDatPath("2019"));

    // Sales arrive through the writer; the last sale of a horse stays.
    TSankuGassan& merger = fx.Tables.SankuGassan();
    // This is the merger owned by the fixture's tables, so the HS records written below reach it
    // without a call to Add.
    merger.OpenRefuge();
    const std::string first = Sale("2019100002", "0000100000");
    const std::string last = Sale("2019100002", "0000250000");
    const std::string unknown = Sale("2020100009", "0000300000");
    ASSERT_EQ(fx.WriteAll({first, unknown, last}), 0);
    fx.Finish();
    TRun run;
    merger.Merge(*fx.Rs, run.Hooks, run.View);
    merger.CloseRefuge();

    // Starting from the bytes before the merge makes the check cover the rest of the file too:
    // only row 1's market part may change.
    std::string expect = before;
    expect.replace(4694 + 4494, 198, last.substr(0, 198));
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")), expect);
    // No year file 2020: the sale is passed over and not kept.
    EXPECT_FALSE(std::filesystem::exists(merger.RefugePath()));
    EXPECT_TRUE(run.Logged("> 産駒市場合算処理終了"));
}

TEST(SankuGassan, SaleOfAHorseWithoutRecordWaitsForALaterImport)
{
    TImportFixture fx;
    ASSERT_EQ(fx.Write(MakeSK("2019100001", "2019")), 0);
    fx.Finish();
    const std::string waiting = Sale("2019100005", "0000500000");
    {
        TSankuGassan merger;
        merger.OpenRefuge();
        merger.Add(waiting);
        TRun run;
        merger.Merge(*fx.Rs, run.Hooks, run.View);
        merger.CloseRefuge();
        // Here the year file 2019 exists but has no row for the horse, so the sale is kept, unlike
        // a sale whose year has no file at all.
        EXPECT_EQ(TStoreFixture::ReadFile(merger.RefugePath()), waiting);
    }
    ASSERT_EQ(fx.Write(MakeSK("2019100005", "2019")), 0);
    fx.Finish();
    // A new merger knows the sale only through the refuge. It is loaded before OpenRefuge is
    // called, as in the failed import below.
    TSankuGassan merger;
    merger.LoadRefuge();
    ASSERT_EQ(merger.Count(), 1);
    merger.OpenRefuge();
    TRun run;
    merger.Merge(*fx.Rs, run.Hooks, run.View);
    merger.CloseRefuge();
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")).substr(4694 + 4494, 198), waiting.substr(0, 198));
    EXPECT_FALSE(std::filesystem::exists(merger.RefugePath()));
}

TEST(SankuGassan, StopAndFailedImportKeepEverySale)
{
    TImportFixture fx;
    ASSERT_EQ(fx.Write(MakeSK("2019100001", "2019")), 0);
    fx.Finish();
    const std::string a = Sale("2019100001", "0000100000");
    const std::string b = Sale("2019100001", "0000200000");
    {
        TSankuGassan merger;
        merger.OpenRefuge();
        merger.Add(a);
        merger.Add(b);
        TRun run;
        run.Stop = true;
        merger.Merge(*fx.Rs, run.Hooks, run.View);
        merger.CloseRefuge();
        // Both sales of the same horse are kept, in order. Order matters because the last sale
        // wins when they are merged later.
        EXPECT_EQ(TStoreFixture::ReadFile(merger.RefugePath()), a + b);
    }
    {
        // The import failed before the merge: what was loaded is written back.
        TSankuGassan merger;
        merger.LoadRefuge();
        merger.OpenRefuge();
        merger.CloseRefuge();
        EXPECT_EQ(TStoreFixture::ReadFile(merger.RefugePath()), a + b);
    }
    // Neither run reached the row, so its market part is still the blanks it was stored with.
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")).substr(4494, 198), std::string(198, ' '));
}

TEST(SankuGassan, RecordOfAnotherHorseAtTheRowIsLeftAlone)
{
    TImportFixture fx;
    ASSERT_EQ(fx.Write(MakeSK("2019100001", "2019")), 0);
    fx.Finish();
    std::string stored = TStoreFixture::ReadFile(GetSKDatPath("2019"));
    // Only the file is changed; the index still leads from 2019100001 to this row. The merge
    // therefore has to compare the number in the row itself before writing.
    stored.replace(0, 10, "2019777777");
    TStoreFixture::WriteFile(GetSKDatPath("2019"), stored);

    TSankuGassan merger;
    merger.OpenRefuge();
    merger.Add(Sale("2019100001", "0000100000"));
    TRun run;
    merger.Merge(*fx.Rs, run.Hooks, run.View);
    merger.CloseRefuge();
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")), stored);
    EXPECT_TRUE(run.Logged("> 産駒と市場の血統登録番号が異なります"));
    EXPECT_TRUE(run.Logged("> 産駒 =2019100001"));
    EXPECT_TRUE(run.Logged("> 市場 =2019777777"));
    EXPECT_TRUE(run.Logged("> 市場データを合算しません"));
}

// A sale delivered again is already in its record: the year file is not written, so
// its time stays that of the last change; a changed sale is written as before.
TEST(SankuGassan, ASaleDeliveredAgainLeavesTheYearFileAlone)
{
    namespace fs = std::filesystem;
    TImportFixture fx;
    ASSERT_EQ(fx.WriteAll({MakeSK("2019100001", "2019")}), 0);
    fx.Finish();
    TSankuGassan& merger = fx.Tables.SankuGassan();
    // One merger serves all three runs, hence the Clear at the start. A failing ASSERT_EQ in here
    // leaves only the lambda, and the test goes on.
    const auto merge = [&](const std::string& sale) {
        merger.Clear();
        merger.OpenRefuge();
        ASSERT_EQ(fx.Write(sale), 0);
        fx.Finish();
        TRun run;
        merger.Merge(*fx.Rs, run.Hooks, run.View);
        merger.CloseRefuge();
    };
    const std::string sale = Sale("2019100001", "0000100000");
    merge(sale);
    // A time a day back makes any write visible, since a write would set the current time.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(GetSKDatPath("2019"), past);

    merge(sale);
    EXPECT_EQ(fs::last_write_time(GetSKDatPath("2019")), past);

    const std::string dearer = Sale("2019100001", "0000200000");
    merge(dearer);
    EXPECT_NE(fs::last_write_time(GetSKDatPath("2019")), past);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")).substr(4494, 198), dearer.substr(0, 198));
}

// The merge reads and writes its horses' records a part of the list at a time: many
// sales of one year in scrambled rows, a horse sold again later in the list, a horse
// without record and a year left and taken up again must give the file and the refuge
// of sales merged one by one in list order, whether the merge runs to its end or is
// stopped in its second part.
TEST(SankuGassan, SalesMergedInPartsGiveTheFileAndRefugeOfSalesMergedOneByOne)
{
    TImportFixture fx;
    constexpr int Horses = 300;
    std::map<std::string, int> rowOf;
    // Pads the index to six digits by dropping the leading 1: for 2019 and 7, 1000007 becomes
    // 000007 and the result is 2019000007.
    const auto num = [](std::string_view year, int i) {
        return std::string(year) + std::to_string(1000000 + i).substr(1);
    };
    std::vector<std::string> records;
    for (int k = 0; k < Horses; ++k) {
        // 137 and 300 share no factor, so each horse gets exactly one row, in scrambled order: row
        // 1 holds horse 137 and row 3 holds horse 111.
        const std::string h = num("2019", k * 137 % Horses);
        records.push_back(MakeSK(h, "2019"));
        rowOf[h] = k;
    }
    for (int i = 0; i < 5; ++i) {
        records.push_back(MakeSK(num("2020", i), "2020"));
        rowOf[num("2020", i)] = i;
    }
    for (const std::string& rec : records)
        ASSERT_EQ(fx.Write(rec), 0);
    fx.Finish();
    const std::string stored2019 = TStoreFixture::ReadFile(GetSKDatPath("2019"));
    const std::string stored2020 = TStoreFixture::ReadFile(GetSKDatPath("2020"));

    std::vector<std::string> sales;
    // The step 7 shares no factor with 300 either, so these 200 sales belong to 200 different
    // horses.
    for (int i = 0; i < 200; ++i)
        sales.push_back(Sale(num("2019", i * 7 % Horses), "00001" + std::to_string(10000 + i)));
    // Horse 1050 % 300 = 150, first sold at list index 150. This sale has index 200, so the full
    // run must end with its price while the run stopped at 170 keeps the earlier one.
    sales.push_back(Sale(num("2019", 7 * 150 % Horses), "0000999999")); // sold again
    sales.push_back(Sale("2019999999", "0000100000"));                  // no record
    for (int i = 0; i < 5; ++i)
        sales.push_back(Sale(num("2020", i), "0000200000"));
    // Indexes 207 to 236 of the list: back to 2019 after the 2020 sales, with horses not sold
    // before.
    for (int i = 200; i < 230; ++i)
        sales.push_back(Sale(num("2019", i * 7 % Horses), "00001" + std::to_string(10000 + i)));

    // -1 means no stop. Both runs start from the same stored files, which are restored first.
    for (const int stopAt : {-1, 170}) {
        TStoreFixture::WriteFile(GetSKDatPath("2019"), stored2019);
        TStoreFixture::WriteFile(GetSKDatPath("2020"), stored2020);
        std::map<std::string, std::string> expect = {{"2019", stored2019}, {"2020", stored2020}};
        std::string refuge;
        for (int i = 0; i < static_cast<int>(sales.size()); ++i) {
            const std::string h = sales[static_cast<std::size_t>(i)].substr(11, 10);
            // The row is looked up with count because operator[] would insert the unknown horse as
            // row 0. When stopped at 170, sales 0 to 169 go into the files and the other 67 into
            // the refuge.
            if ((stopAt >= 0 && i >= stopAt) || !rowOf.count(h))
                refuge += sales[static_cast<std::size_t>(i)];
            else
                expect[h.substr(0, 4)].replace(static_cast<std::size_t>(rowOf[h]) * 4694 + 4494, 198,
                                               sales[static_cast<std::size_t>(i)].substr(0, 198));
        }

        TSankuGassan merger;
        merger.OpenRefuge();
        for (const std::string& sale : sales)
            merger.Add(sale);
        int queries = 0;
        TRun run;
        // The old value of the counter is compared, so with 170 the first 171 queries answer false
        // and the next one stops the merge. That is one query more than the 170 sales expected to
        // be merged.
        run.Hooks.cancelled = [&] { return stopAt >= 0 && queries++ > stopAt; };
        merger.Merge(*fx.Rs, run.Hooks, run.View);
        merger.CloseRefuge();
        for (const auto& [year, bytes] : expect)
            EXPECT_TRUE(TStoreFixture::ReadFile(GetSKDatPath(year)) == bytes) << year << " stop " << stopAt;
        EXPECT_TRUE(TStoreFixture::ReadFile(merger.RefugePath()) == refuge) << "stop " << stopAt;
        // The full run leaves the sale without record here, so the file is removed before the next
        // round.
        std::filesystem::remove(merger.RefugePath());
    }
}
