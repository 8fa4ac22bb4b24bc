#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "search/ClassCsvExport.h"
#include "search/ClassRaceResultCsv.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRowMaker.h"
#include "search/ClassRaceResultRows.h"
#include "search/RaceResultFixtures.h"

namespace {

using TChange = std::function<void(TRunnerRecords&)>;

struct TStep
{
    const char* what;
    const char* raceKey;
    const char* umaban;
    const char* ketto;
    TChange change;
    bool withNC = true;
};

// Runners of varied records: each step changes a field that some cell reads.
std::vector<TStep> VariedSteps()
{
    auto sjis = TRunnerRecords::Sjis;
    return {
        {"first runner", "202405260511", "05", "2021104567", {}},
        {"next runner of the race", "202405260511", "06", "2021104568", [](TRunnerRecords& r) { r.SE.Set(363, "01"); }},
        {"same race key, race record changed", "202405260511", "07", "2021104569",
         [sjis](TRunnerRecords& r) { r.RA.Set(572, sjis("別の競走")).Set(883, "12").Set(888, "30"); }},
        {"horse met before, renamed", "202405260512", "01", "2021104567",
         [sjis](TRunnerRecords& r) {
             r.UM.Set(TRecordField{46, 36}, sjis("改名ホース"));
         }},
        {"horse met before, unchanged", "202405260512", "02", "2021104567", {}},
        {"another horse with the same fields", "202405260512", "03", "2021100001", {}},
        {"odds before the rules changed", "200905260511", "05", "2006104567",
         [](TRunnerRecords& r) { r.SE.Set(359, "0000").Set(363, "03").Set(331, "0"); }},
        {"the last day of the old rules", "201001310511", "05", "2006104567",
         [](TRunnerRecords& r) { r.SE.Set(359, "0000").Set(363, "03").Set(331, "0"); }},
        {"the first day of the new rules", "201002010511", "05", "2006104567",
         [](TRunnerRecords& r) { r.SE.Set(359, "0000").Set(363, "03").Set(331, "0"); }},
        {"no vote after the change", "202405260511", "05", "2021104567",
         [](TRunnerRecords& r) { r.SE.Set(359, "0000").Set(363, "00").Set(331, "0"); }},
        {"the same popularity before the change, odds there", "200905260511", "06", "2006104568",
         [](TRunnerRecords& r) { r.SE.Set(359, "0123").Set(363, "03").Set(331, "0"); }},
        {"other odds, the same popularity", "200905260511", "07", "2006104569",
         [](TRunnerRecords& r) { r.SE.Set(359, "0456").Set(363, "03").Set(331, "0"); }},
        {"scratched", "202405260511", "08", "2021104570", [](TRunnerRecords& r) { r.SE.Set(331, "1"); }},
        {"stopped", "202405260511", "09", "2021104571", [](TRunnerRecords& r) { r.SE.Set(331, "4"); }},
        {"other corners and runners", "202405260511", "10", "2021104572",
         [](TRunnerRecords& r) { r.SE.Set(351, "01010101"); }},
        {"place payout of another horse number", "202405260511", "11", "2021104573",
         [](TRunnerRecords& r) { r.HR.Set(141, "1100000042001"); }},
        {"same fields, other place payout", "202405260511", "11", "2021104573",
         [](TRunnerRecords& r) { r.HR.Set(141, "1100000052001"); }},
        {"banei with the same weight bytes", "202401078301", "02", "2019300001",
         [](TRunnerRecords& r) {
             r.RA.Set(888, "19").Set(705, "23");
             r.SE.Set(79, "A").Set(288, "570").Set(324, "486");
         }},
        {"banei, not weighed", "202401078301", "03", "2019300002",
         [](TRunnerRecords& r) { r.SE.Set(79, "A").Set(324, "FFF"); }},
        {"local trainer with a region", "202406124411", "03", "2021200001",
         [sjis](TRunnerRecords& r) {
             r.SE.Set(84, "3");
             r.NC.Set(195, sjis("大井"));
             r.RA.Set(637, sjis("Ｃ２　三　四組"));
             r.NU.Set(TRecordField{46, 36}, sjis("地方の名"));
         }},
        {"local trainer, other region", "202406124411", "04", "2021200002",
         [sjis](TRunnerRecords& r) {
             r.SE.Set(84, "3");
             r.NC.Set(195, sjis("川崎"));
         }},
        {"local trainer, no trainer record", "202406124411", "05", "2021200003",
         [](TRunnerRecords& r) { r.SE.Set(84, "3"); }, false},
        {"other owner, jockey and prize", "202405260511", "12", "2021104574",
         [sjis](TRunnerRecords& r) {
             r.SE.Set(104, sjis("別の馬主")).Set(306, sjis("騎手二郎")).Set(365, "00012345");
         }},
    };
}

} // namespace

// The maker reuses the cells of equal inputs: every row must still read exactly as the
// row made from its own records, whatever the rows before it were.
TEST(RaceResultRowMakerTest, EveryRowReadsAsTheRowMadeFromItsOwnRecords)
{
    const std::vector<TStep> steps = VariedSteps();
    TRaceResultRows rows(RaceResultColCount);
    TRaceResultRowMaker maker(rows);
    std::vector<TRaceResultRowTexts> made;
    for (const TStep& s : steps) {
        TRunnerRecords r(s.raceKey, s.umaban, s.ketto);
        if (s.change) s.change(r);
        const std::string nc = s.withNC ? r.NC.Str() : std::string();
        TRaceResultRowTexts expected;
        MakeRaceResultRow(r.SE.Str(), nc, r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str(), expected);
        const int row = maker.Append(r.SE.Str(), nc, r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str());
        EXPECT_EQ(maker.Banei(), expected.Banei) << s.what;
        for (int col = 0; col < RaceResultColCount; ++col)
            EXPECT_EQ(rows.Cell(row, col), expected.Utf8(col)) << s.what << ", column " << col;
        made.push_back(expected);
    }
    // A record that was not found: zero bytes.
    TRunnerRecords r("202405260511", "05", "2021104567");
    TRaceResultRowTexts expected;
    const std::string none(1609, '\0');
    MakeRaceResultRow(r.SE.Str(), {}, {}, {}, none, {}, expected);
    const int row = maker.Append(r.SE.Str(), {}, {}, {}, none, {});
    for (int col = 0; col < RaceResultColCount; ++col)
        EXPECT_EQ(rows.Cell(row, col), expected.Utf8(col)) << "missing records, column " << col;
    made.push_back(expected);

    // The whole columns (sorts, totals, export) and the rows copied into another store
    // (the derived windows) read the same, in any order of the rows.
    // The CSV lines are those of the texts.
    rows.Sort({{RaceResultCol::HorseNum, false}});
    TRaceResultRows copy(RaceResultColCount);
    TRaceResultCsvCells csv(rows);
    std::vector<int> cols(RaceResultColCount);
    std::iota(cols.begin(), cols.end(), 0);
    for (int r = 0; r < rows.RowCount(); ++r) {
        const TRaceResultRowTexts& want = made[rows.Physical(r)];
        copy.CopyRow(copy.AppendRow(), rows, r);
        std::string line, wantLine;
        csv.Append(r, cols, line);
        for (int col = 0; col < RaceResultColCount; ++col) {
            EXPECT_EQ(rows.IdText(col, rows.CellId(r, col)), want.Utf8(col)) << "row " << r << ", column " << col;
            EXPECT_EQ(copy.Cell(r, col), want.Utf8(col)) << "copied row " << r << ", column " << col;
            wantLine += (col > 0 ? "," : "") + CsvQuotedCp932(want.Utf8(col));
        }
        EXPECT_EQ(line, wantLine) << "row " << r;
    }
}

TEST(RaceResultRowMakerTest, TheKeyMapFindsEveryKeyAfterGrowing)
{
    TKeyIdMap map;
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back(std::string(static_cast<size_t>(i % 40), 'k') + std::to_string(i));
    keys.push_back(std::string());
    for (size_t i = 0; i < keys.size(); ++i)
        map.Insert(keys[i], TKeyIdMap::Hash(keys[i]), static_cast<uint32_t>(i));
    EXPECT_EQ(map.Count(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t* v = map.Find(keys[i], TKeyIdMap::Hash(keys[i]));
        ASSERT_NE(v, nullptr) << keys[i];
        EXPECT_EQ(*v, i);
    }
    EXPECT_EQ(map.Find("absent", TKeyIdMap::Hash("absent")), nullptr);
}

namespace {

// The records of one runner kept as strings.
struct TRecordSet
{
    std::string Se, Nc, Hr, Nu, Um, Ra;
};

// Many varied runners: the steps above in many races, with horses met again and again.
// Rows take them so that one race's runners come together (as a scan gives them), while
// the same horse, race, people and owner turn up all over the rows.
std::vector<TRecordSet> ManyRunners(size_t rowCount, std::vector<size_t>& use)
{
    const std::vector<TStep> steps = VariedSteps();
    std::vector<TRecordSet> sets;
    for (size_t k = 0; k < 2400; ++k) {
        const TStep& s = steps[k % steps.size()];
        std::string raceKey = s.raceKey, ketto = s.ketto;
        const size_t variant = k / steps.size();
        raceKey.replace(10, 2, std::to_string(10 + variant % 3));
        raceKey.replace(6, 2, std::to_string(10 + variant / 3 % 18));
        ketto.replace(6, 4, std::to_string(1000 + variant * 37 % 90));
        TRunnerRecords r(raceKey, s.umaban, ketto);
        if (s.change) s.change(r);
        sets.push_back(
            {r.SE.Str(), s.withNC ? r.NC.Str() : std::string(), r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str()});
    }
    // Records not found (empty), all zero bytes, a runner record cut short.
    const size_t empty = sets.size();
    sets.push_back({});
    const std::string zeros(1609, '\0');
    sets.push_back({zeros, {}, {}, zeros, zeros, zeros});
    TRecordSet cut = sets[0];
    cut.Se.resize(200);
    sets.push_back(cut);

    use.clear();
    for (size_t i = 0; use.size() < rowCount; ++i) {
        if (i % 211 == 0) use.push_back(empty + i / 211 % 3);
        // Three or four runners of a race in a row.
        const size_t first = i * 7919 % (2400 / steps.size()) * steps.size();
        for (size_t j = 0; j < 3 + i % 2 && use.size() < rowCount; ++j)
            use.push_back(first + (i + j) % steps.size());
    }
    return sets;
}

} // namespace

// Rows made ready in batches first (a batch used again and again, as a scan does) are
// the rows appended one at a time: the same cells, columns, sort order and CSV lines.
TEST(RaceResultRowMakerTest, RowsMadeReadyInBatchesAreTheRowsAppendedOneAtATime)
{
    std::vector<size_t> use;
    const std::vector<TRecordSet> sets = ManyRunners(70000, use);
    TRaceResultRows single(RaceResultColCount), batched(RaceResultColCount);
    for (size_t i : use) {
        const TRecordSet& r = sets[i];
        single.AppendRecords(r.Se, r.Nc, r.Hr, r.Nu, r.Um, r.Ra);
    }
    // Batches of no row, one row, a small batch and a large one, each going on from the
    // rows before.
    const std::pair<size_t, size_t> parts[] = {{0, 0}, {0, 1}, {1, 999}, {1000, use.size() - 1000}};
    TRaceResultRowBatch batch;
    bool banei = false, others = false;
    for (const auto& [from, count] : parts) {
        batch.Clear();
        for (size_t k = from; k < from + count; ++k) {
            const TRecordSet& r = sets[use[k]];
            batch.Add(r.Se, r.Nc, r.Hr, r.Nu, r.Um, r.Ra);
        }
        ASSERT_EQ(batch.Size(), count);
        banei = banei || batch.HasBanei();
        others = others || batch.HasOthers();
        batched.AppendBatch(batch);
    }
    ASSERT_EQ(batched.RowCount(), single.RowCount());
    bool baneiRows = false, otherRows = false;
    for (int r = 0; r < single.RowCount(); ++r) {
        (single.Banei(r) ? baneiRows : otherRows) = true;
        EXPECT_EQ(batched.Banei(r), single.Banei(r)) << "row " << r;
        if (r % 97 != 0) continue;
        for (int col = 0; col < RaceResultColCount; ++col)
            ASSERT_EQ(batched.Cell(r, col), single.Cell(r, col)) << "row " << r << ", column " << col;
    }
    EXPECT_TRUE(baneiRows && otherRows) << "the fixture has rows of both kinds";
    EXPECT_EQ(banei, baneiRows);
    EXPECT_EQ(others, otherRows);
    // Whole columns number their cells in the order of the rows: the same ids, texts.
    for (int col = 0; col < RaceResultColCount; ++col) {
        EXPECT_EQ(batched.Column(col).Texts, single.Column(col).Texts) << "column " << col;
        EXPECT_TRUE(batched.Column(col).Ids == single.Column(col).Ids) << "column " << col;
    }
    const std::vector<TRowSortKey> keys = {{RaceResultCol::HorseName, true}, {RaceResultCol::Kisyu, false}};
    single.Sort(keys);
    batched.Sort(keys);
    std::vector<int> cols(RaceResultColCount);
    std::iota(cols.begin(), cols.end(), 0);
    TRaceResultCsvCells singleCsv(single), batchedCsv(batched);
    for (int r = 0; r < single.RowCount(); ++r) {
        ASSERT_EQ(batched.Physical(r), single.Physical(r)) << "row " << r;
        std::string a, b;
        singleCsv.Append(r, cols, a);
        batchedCsv.Append(r, cols, b);
        ASSERT_EQ(b, a) << "row " << r;
    }
}
