#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassSankuKetto.h"
#include "import/ImportTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

std::string Pad(std::string s, std::size_t width)
{
    s.resize(width, ' ');
    return s;
}

std::string Two(int i)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02d", i);
    return b;
}

// A complete five-generation tree: the breeding numbers of the 62 slots and the HN
// record of each ancestor, whose parents are the slots 2i + 2 and 2i + 3.
struct TTree
{
    std::vector<std::string> Nums;
    int Missing = -1; // a slot without HN record

    TTree()
    {
        for (int i = 0; i < 62; ++i)
            Nums.push_back("12000000" + Two(i));
    }
    std::string Name(int i) const { return i == 0 ? Utf8ToSjis("テスト父") : "NAME" + Two(i); }
    std::string HN(int i) const
    {
        TRecordBuilder b("HN");
        b.Set(RecHN::BreedingNum, Nums[i])
            .Set(40, Name(i))
            .Set(116, "ENGLISH NAME " + Two(i))
            .Set(196, "19" + Two(i))
            .Set(202, Two(i % 9))
            .Set(204, std::to_string(i % 4))
            .Set(209, "PLACE " + Two(i));
        b.Set(229, i < 30 ? Nums[2 * i + 2] : "0000000000").Set(239, i < 30 ? Nums[2 * i + 3] : "0000000000");
        return b.Str();
    }
    bool Present(int i) const
    {
        if (i == Missing) return false;
        return i < 2 || Present((i - 2) / 2);
    }
    // The block as the offspring record must hold it, from fixed offsets.
    std::string Block() const
    {
        std::string block(4398, '\0');
        for (int i = 0; i < 62; ++i) {
            if (!Present(i)) continue;
            const char flag = i % 4 == 3 ? '1' : '0';
            if (i < 14) {
                const std::string slot = Nums[i] + Pad(Name(i), 36) + Pad("ENGLISH NAME " + Two(i), 80) + "19" +
                                         Two(i) + Two(i % 9) + Pad("PLACE " + Two(i), 20) + flag;
                block.replace(153 * i, 153, slot);
            } else {
                block.replace(2142 + 47 * (i - 14), 47, Nums[i] + Pad(Name(i), 36) + flag);
            }
        }
        return block;
    }
    void WriteHN(TImportFixture& fx) const
    {
        for (int i = 0; i < 62; ++i)
            if (i != Missing) {
                ASSERT_EQ(fx.Write(HN(i)), 0);
            }
    }
};

std::string Offspring(std::string_view ketto, const TTree& tree)
{
    return TRecordBuilder("SK")
        .Set(RecSK::KettoNum, ketto)
        .Set(RecSK::BirthYear, ketto.substr(0, 4))
        .Set(66, tree.Nums[0])
        .Set(76, tree.Nums[1])
        .Str();
}

std::string StoredBlock(std::string_view year, int row = 0)
{
    return TStoreFixture::ReadFile(GetSKDatPath(year)).substr(row * 4694 + 96, 4398);
}

struct TRun
{
    std::vector<std::string> Log;
    std::vector<int> Counts;
    int Calls = 0;
    int StopAfter = -1; // cancel queries answered false before the stop
    TRunHooks Hooks{{},
                    [this] { return StopAfter >= 0 && Calls++ >= StopAfter; },
                    [this](const std::string& l) { Log.push_back(l); }};
    TSortView View{{}, {}, [this](int n) { Counts.push_back(n); }};
};

// Writes back the numbers (in the order given) in one run; gives what the run left in
// the refuge ("" when it left none) and removes it, so the next run starts afresh.
std::string WriteBack(TImportFixture& fx, const std::vector<std::string>& list)
{
    TSankuKetto ketto;
    for (const std::string& h : list)
        ketto.AddKetto(h);
    ketto.OpenKettoRefuge();
    TRun run;
    ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
    ketto.CloseKettoRefuge();
    const std::string refuge =
        std::filesystem::exists(ketto.RefugePath()) ? TStoreFixture::ReadFile(ketto.RefugePath()) : "";
    std::filesystem::remove(ketto.RefugePath());
    return refuge;
}

} // namespace

TEST(SankuKetto, BlockOfAllSixtyTwoAncestorsIsByteExact)
{
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    ASSERT_EQ(fx.Write(Offspring("2019100001", tree)), 0);
    fx.Finish();

    TSankuKetto ketto;
    ketto.AddKetto("2019100001");
    ketto.OpenKettoRefuge();
    TRun run;
    ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
    ketto.CloseKettoRefuge();
    EXPECT_EQ(StoredBlock("2019"), tree.Block());
    EXPECT_FALSE(std::filesystem::exists(ketto.RefugePath()));
    const std::string rec = TStoreFixture::ReadFile(GetSKDatPath("2019"));
    EXPECT_EQ(rec.substr(0, 96), MakeSanku("2019100001", "2019").substr(0, 76) + tree.Nums[0] + tree.Nums[1]);
    EXPECT_EQ(rec.substr(4494), std::string(198, ' ') + "\r\n");
}

TEST(SankuKetto, MissingAncestorKeepsOnlyHorsesTheServiceMayStillComplete)
{
    struct Case
    {
        const char* what;
        const char* horse;
        const char* missingNum;
        bool kept;
    };
    const Case cases[] = {
        {"born 2019", "2019100001", "1200000005", true},
        {"born 1984", "1984100001", "1200000005", false},
        {"known to be missing", "2019100001", "1240023396", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportFixture fx;
        TTree tree;
        tree.Nums[5] = c.missingNum;
        tree.Missing = 5;
        tree.WriteHN(fx);
        ASSERT_EQ(fx.Write(Offspring(c.horse, tree)), 0);
        fx.Finish();

        TSankuKetto ketto;
        ketto.AddKetto(c.horse);
        ketto.OpenKettoRefuge();
        TRun run;
        ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
        ketto.CloseKettoRefuge();
        // Written either way, without the missing dam's dam and her ancestors.
        EXPECT_EQ(StoredBlock(std::string(c.horse, 4)), tree.Block());
        EXPECT_EQ(TStoreFixture::ReadFile(ketto.RefugePath()), c.kept ? std::string(c.horse) + "\r\n" : "");
    }
}

TEST(SankuKetto, StopIsResumedByTheNextRun)
{
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    for (const char* h : {"2019100001", "2019100002", "2019100003"})
        ASSERT_EQ(fx.Write(Offspring(h, tree)), 0);
    fx.Finish();
    const std::string blank(4398, ' ');
    {
        TSankuKetto ketto;
        for (const char* h : {"2019100003", "2019100001", "2019100002", "2019100001"})
            ketto.AddKetto(h);
        EXPECT_EQ(ketto.KettoList().size(), 3u);
        ketto.OpenKettoRefuge();
        TRun run;
        run.StopAfter = 1 + 1 + 62 + 1 + 10; // inside the second horse
        ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
        ketto.CloseKettoRefuge();
        EXPECT_EQ(TStoreFixture::ReadFile(ketto.RefugePath()), "2019100002\r\n2019100003\r\n");
        EXPECT_EQ(StoredBlock("2019", 0), tree.Block());
        EXPECT_EQ(StoredBlock("2019", 1), blank);
        EXPECT_EQ(StoredBlock("2019", 2), blank);
    }
    TSankuKetto next;
    next.LoadKettoRefuge();
    next.OpenKettoRefuge();
    TRun run;
    next.WriteKetto(*fx.Rs, run.Hooks, run.View);
    next.CloseKettoRefuge();
    EXPECT_EQ(StoredBlock("2019", 1), tree.Block());
    EXPECT_EQ(StoredBlock("2019", 2), tree.Block());
    EXPECT_FALSE(std::filesystem::exists(next.RefugePath()));
}

TEST(SankuKetto, UnfinishedNumbersSurviveAFailedImport)
{
    TImportFixture fx;
    TSankuKetto ketto;
    ketto.AddKetto("2019100002");
    ketto.OpenKettoRefuge();
    ketto.AddKetto("2019100001");
    // The import ended before the write-back (a fatal download error).
    ketto.CloseKettoRefuge();
    EXPECT_EQ(TStoreFixture::ReadFile(ketto.RefugePath()), "2019100001\r\n2019100002\r\n");
}

TEST(SankuKetto, NumbersWithoutRecordAreKeptAndCounted)
{
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    ASSERT_EQ(fx.Write(Offspring("2019100001", tree)), 0);
    fx.Finish();
    TSankuKetto ketto;
    std::string expect;
    for (int i = 0; i < 2500; ++i) {
        const std::string num = std::to_string(2019200000 + i);
        ketto.AddKetto(num);
        expect += num + "\r\n";
    }
    ketto.OpenKettoRefuge();
    TRun run;
    ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
    ketto.CloseKettoRefuge();
    EXPECT_EQ(run.Counts, (std::vector<int>{1000, 2000}));
    EXPECT_EQ(TStoreFixture::ReadFile(ketto.RefugePath()), expect);
    EXPECT_NE(std::find(run.Log.begin(), run.Log.end(), "> 産駒構造体取得失敗 2019200000"), run.Log.end());
}

TEST(SankuKetto, BlockGoesOnlyIntoTheRecordOfItsHorse)
{
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    ASSERT_EQ(fx.Write(Offspring("2019100001", tree)), 0);
    fx.Finish();
    // The index still points at row 0, which now holds another horse.
    std::string stored = TStoreFixture::ReadFile(GetSKDatPath("2019"));
    stored.replace(0, 10, "2019999999");
    TStoreFixture::WriteFile(GetSKDatPath("2019"), stored);

    TSankuKetto ketto;
    ketto.AddKetto("2019100001");
    ketto.OpenKettoRefuge();
    TRun run;
    ketto.WriteKetto(*fx.Rs, run.Hooks, run.View);
    ketto.CloseKettoRefuge();
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")), stored);
    EXPECT_EQ(TStoreFixture::ReadFile(ketto.RefugePath()), "2019100001\r\n");
    EXPECT_TRUE(fx.LogContains("TSankuKetto.WriteKetto"));
}

// The write-back reads the rows of a year in spans of nearby rows and writes each span
// back at once: horses stored out of order, with others between them, get their own
// block and nothing else of the files changes.
TEST(SankuKetto, BlocksOfManyHorsesGoIntoTheirRowsAndNothingElseChanges)
{
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    std::vector<std::string> listed;
    std::map<std::string, std::vector<int>> listedRows;
    for (const char* year : {"2018", "2019"}) {
        // Rows 0-4 listed ascending, 5-16 not listed, 17-21 listed descending.
        std::vector<std::string> order;
        for (int i = 0; i < 5; ++i)
            order.push_back(std::string(year) + "1000" + Two(i));
        for (int i = 0; i < 12; ++i)
            order.push_back(std::string(year) + "2000" + Two(i));
        for (int i = 9; i >= 5; --i)
            order.push_back(std::string(year) + "1000" + Two(i));
        for (std::size_t row = 0; row < order.size(); ++row) {
            ASSERT_EQ(fx.Write(Offspring(order[row], tree)), 0);
            if (order[row][4] == '1') {
                listed.push_back(order[row]);
                listedRows[year].push_back(static_cast<int>(row));
            }
        }
    }
    fx.Finish();
    std::map<std::string, std::string> expect;
    for (const auto& [year, rows] : listedRows) {
        expect[year] = TStoreFixture::ReadFile(GetSKDatPath(year));
        for (int row : rows)
            expect[year].replace(row * 4694 + 96, 4398, tree.Block());
    }

    EXPECT_EQ(WriteBack(fx, std::vector<std::string>(listed.rbegin(), listed.rend())), "");
    for (const auto& [year, bytes] : expect)
        EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath(year)), bytes) << year;
}

// A horse whose stored block is already the one its ancestors give is not written
// again (a week delivered again leaves the year files alone); a block left unfinished,
// as by a run killed after the record was written, still gets its write-back.
TEST(SankuKetto, OnlyBlocksThatDifferFromTheStoredOnesAreWritten)
{
    namespace fs = std::filesystem;
    TImportFixture fx;
    TTree tree;
    tree.WriteHN(fx);
    for (const char* h : {"2018100001", "2019100001"})
        ASSERT_EQ(fx.Write(Offspring(h, tree)), 0);
    fx.Finish();
    const auto writeBack = [&fx] { EXPECT_EQ(WriteBack(fx, {"2018100001", "2019100001"}), ""); };
    writeBack();
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* y : {"2018", "2019"})
        fs::last_write_time(GetSKDatPath(y), past);
    const std::string stored2018 = TStoreFixture::ReadFile(GetSKDatPath("2018"));

    writeBack();
    for (const char* y : {"2018", "2019"})
        EXPECT_EQ(fs::last_write_time(GetSKDatPath(y)), past) << y;

    std::string unfinished = TStoreFixture::ReadFile(GetSKDatPath("2019"));
    unfinished.replace(96, 4398, std::string(4398, ' '));
    TStoreFixture::WriteFile(GetSKDatPath("2019"), unfinished);
    writeBack();
    EXPECT_EQ(StoredBlock("2019"), tree.Block());
    EXPECT_EQ(fs::last_write_time(GetSKDatPath("2018")), past);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2018")), stored2018);
}

// Ancestors are looked up once per run and reached again from the horses they are
// parents of: horses that share ancestors in other slots, a missing ancestor met again
// through another horse and a horse without dam must get the blocks, and leave the
// refuge lines, of runs made one horse at a time.
TEST(SankuKetto, HorsesSharingAncestorsGetTheBlocksOfSeparateRuns)
{
    TImportFixture fx;
    TTree tree;
    tree.Missing = 13; // the dam's dam of slot 1's dam
    tree.WriteHN(fx);
    const std::vector<std::array<std::string, 3>> horses = {
        {"1984100001", tree.Nums[5], tree.Nums[2]}, // too old to be kept for the missing one
        {"2019100001", tree.Nums[0], tree.Nums[1]},
        {"2019100002", tree.Nums[2], tree.Nums[5]},
        {"2019100003", tree.Nums[6], tree.Nums[0]},
        {"2019100004", tree.Nums[12], "0000000000"},
        {"2019100005", tree.Nums[1], tree.Nums[13]},
    };
    for (const auto& [horse, sire, dam] : horses)
        ASSERT_EQ(fx.Write(TRecordBuilder("SK")
                               .Set(RecSK::KettoNum, horse)
                               .Set(RecSK::BirthYear, horse.substr(0, 4))
                               .Set(66, sire)
                               .Set(76, dam)
                               .Str()),
                  0);
    fx.Finish();
    const std::vector<std::string> blank = {TStoreFixture::ReadFile(GetSKDatPath("1984")),
                                            TStoreFixture::ReadFile(GetSKDatPath("2019"))};

    std::string aloneRefuge;
    for (const auto& h : horses)
        aloneRefuge += WriteBack(fx, {h[0]});
    const std::vector<std::string> alone = {TStoreFixture::ReadFile(GetSKDatPath("1984")),
                                            TStoreFixture::ReadFile(GetSKDatPath("2019"))};
    EXPECT_EQ(aloneRefuge, "2019100001\r\n2019100002\r\n2019100005\r\n");
    EXPECT_EQ(alone[1].substr(96, 4398), tree.Block());

    TStoreFixture::WriteFile(GetSKDatPath("1984"), blank[0]);
    TStoreFixture::WriteFile(GetSKDatPath("2019"), blank[1]);
    std::vector<std::string> all;
    for (auto it = horses.rbegin(); it != horses.rend(); ++it)
        all.push_back((*it)[0]);
    EXPECT_EQ(WriteBack(fx, all), aloneRefuge);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("1984")), alone[0]);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath("2019")), alone[1]);
}

// A year with hundreds of listed horses is written back a part at a time: horses of two
// different pedigrees stored in scrambled rows (near each other and far apart, with
// unlisted horses between), a listed number without record among them and a year after
// them must give every listed row its own block and leave every other byte alone.
TEST(SankuKetto, AYearOfManyHorsesWrittenBackInPartsGivesEachRowItsBlock)
{
    TImportFixture fx;
    TTree trees[2];
    for (std::string& num : trees[1].Nums)
        num[1] = '3';
    trees[0].WriteHN(fx);
    trees[1].WriteHN(fx);
    constexpr int Horses = 400;
    std::vector<std::string> listed;
    std::map<std::string, std::vector<std::pair<int, int>>> listedRows; // year: (row, tree)
    int rows2019 = 0;
    const auto write = [&](const std::string& year, int i, int& row) {
        const bool isListed = i % 4 != 3;
        const std::string num = year + (isListed ? "1" : "2") + std::to_string(100000 + i).substr(1);
        ASSERT_EQ(fx.Write(Offspring(num, trees[i % 2])), 0);
        if (isListed) {
            listed.push_back(num);
            listedRows[year].emplace_back(row, i % 2);
        }
        ++row;
    };
    for (int k = 0; k < Horses; ++k)
        write("2019", k * 151 % Horses, rows2019);
    int rows2020 = 0;
    for (int i = 0; i < 6; ++i)
        write("2020", i, rows2020);
    fx.Finish();
    std::map<std::string, std::string> expect;
    for (const auto& [year, rows] : listedRows) {
        expect[year] = TStoreFixture::ReadFile(GetSKDatPath(year));
        for (const auto& [row, tree] : rows)
            expect[year].replace(static_cast<std::size_t>(row) * 4694 + 96, 4398, trees[tree].Block());
    }

    listed.push_back("2019100203"); // horse 203 is stored as an unlisted one only
    EXPECT_EQ(WriteBack(fx, listed), "2019100203\r\n");
    for (const auto& [year, bytes] : expect)
        EXPECT_EQ(TStoreFixture::ReadFile(GetSKDatPath(year)), bytes) << year;
}
