/*
 * Checks the index trees that sort and thin out record files. Most tests build records with chosen
 * key, kubun and date fields, let a tree sort the file in place, and compare the bytes that come
 * back. A tag outside the key shows which of several duplicates was kept. Others compare bulk
 * filling with single merges, force the sort under a tiny memory budget, leave out a date range,
 * or feed missing, empty and damaged input. Each test works in its own temporary program folder.
 */
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/RbtreeBynaryIndexBN.h"
#include "store/RbtreeBynaryIndexHC.h"
#include "store/RbtreeBynaryIndexH1.h"
#include "store/RbtreeBynaryIndexHD.h"
#include "store/RbtreeBynaryIndexKS.h"
#include "store/RbtreeBynaryIndexRA.h"
#include "store/RbtreeBynaryIndexSD.h"
#include "store/RbtreeBynaryIndexSE.h"
#include "store/RbtreeBynaryIndexUM.h"
#include "store/RbtreeFileIO.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;
namespace fs = std::filesystem;

namespace {

std::string RA(const char* key, char kubun, const char* date, const char* tag = "")
{
    // The tag at offset 100 takes no part in the key; it only makes records with equal keys
    // distinguishable in the sorted file.
    return TRecordBuilder("RA").Kubun(kubun).MakeDate(date).Race(key).Set(100, tag).Str();
}

std::string SE(const char* race, const char* umaban, const char* ketto, char kubun = '1', const char* date = "20240101",
               const char* tag = "")
{
    return TRecordBuilder("SE")
        .Kubun(kubun)
        .MakeDate(date)
        .Race(race)
        .Set(28, umaban)
        .Set(30, ketto)
        .Set(100, tag)
        .Str();
}

std::string HC(char centre, const char* day, const char* time, const char* ketto)
{
    return TRecordBuilder("HC").Set(11, std::string(1, centre)).Set(12, day).Set(20, time).Set(24, ketto).Str();
}

// Writes the bytes, sorts the file in place and returns its new content. The expected return code
// is 0 unless the caller says otherwise, and the working copy with the suffix .sort must be gone
// in either case.
template <class Tree> std::string Sorted(const std::string& path, const std::string& bytes, int expect = 0)
{
    WriteFile(path, bytes);
    Tree tree;
    EXPECT_EQ(tree.SortJVFile(path), expect);
    EXPECT_FALSE(fs::exists(path + ".sort"));
    return ReadFile(path);
}

// A tree that lists the record positions of its entries in key order.
template <class Tree> struct TListed : Tree
{
    std::vector<std::int64_t> Positions;
    void VisitNode(TNode* node) override
    {
        // The cast relies on each node's block starting with a TIndexEntry, as the blocks built in
        // ExpectSameAsMergeStep do.
        Positions.push_back(reinterpret_cast<const TIndexEntry*>(node->Data)->Position);
    }
    std::vector<std::int64_t> List()
    {
        Positions.clear();
        // The base class depends on the template parameter, so VisitAll is found only through
        // this.
        this->VisitAll();
        return Positions;
    }
};

// Filled at once (sorted on keys worked out per entry) and filled entry by entry (the
// merge step's comparisons), a tree holds the same entries in the same order.
template <class Tree> void ExpectSameAsMergeStep(unsigned seed)
{
    std::mt19937 rng(seed);
    Tree probe;
    // The entry size comes from the tree under test, so the same code lays out blocks for each
    // tree type. The probe only measures and parses; nothing is merged into it.
    const std::size_t bs = probe.BlockSize();
    // Headers drawn from a few keys that differ from one another in a few bytes (so
    // later fields decide too), with odd bytes where digits belong (a CP932 lead byte
    // among them); each record varies only the data kubun and the creation date, so
    // keys repeat.
    const char alphabet[] = "0129 A\x82";
    std::string base(160, '0');
    for (std::size_t i = 11; i < base.size(); ++i)
        base[i] = alphabet[rng() % 7];
    // All 16 keys start from one base and have about one byte in twelve redrawn. They therefore
    // share long prefixes, and comparisons often have to reach the later fields.
    std::vector<std::string> keys(16, base);
    for (std::string& k : keys)
        for (std::size_t i = 11; i < k.size(); ++i)
            if (rng() % 12 == 0) k[i] = alphabet[rng() % 7];
    std::vector<char> blocks(400 * bs, '\0');
    for (std::size_t i = 0; i < 400; ++i) {
        std::string h = keys[rng() % keys.size()];
        // One record in three or so gets kubun A, so the rule that A gives way is exercised along
        // with the dates, which use only the digits 0, 1, 2 and 9.
        h[2] = "1A7"[rng() % 3];
        for (std::size_t d = 3; d < 11; ++d)
            h[d] = alphabet[rng() % 4];
        auto* e = reinterpret_cast<TIndexEntry*>(blocks.data() + i * bs);
        // The position doubles as the record's identity: equal position lists mean that both trees
        // kept the same duplicate, not merely the same key.
        e->Position = static_cast<std::int64_t>(i);
        probe.ParseKey(h.data(), e);
    }
    TListed<Tree> atOnce, oneByOne;
    atOnce.MergeAll(std::vector<char>(blocks));
    for (std::size_t i = 0; i < 400; ++i)
        oneByOne.Merge(blocks.data() + i * bs);
    EXPECT_EQ(atOnce.List(), oneByOne.List()) << probe.ClassName();
    // 400 entries drawn from 16 keys must shrink; without this check the comparison could pass
    // with no duplicate ever merged.
    EXPECT_LT(atOnce.Count(), 400u) << probe.ClassName();
}

} // namespace

TEST(TreeIndex, FilledAtOnceOrEntryByEntryTheTreesAgree)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        ExpectSameAsMergeStep<TRbtreeBynaryIndexH1>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexRA>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexSE>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexSD>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexUM>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexKS>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexHC>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexHD>(seed);
        ExpectSameAsMergeStep<TRbtreeBynaryIndexBN>(seed);
    }
}

TEST(TreeIndex, KubunARecordGivesWayWhateverTheDates)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/RA/RA.DAT";
    const char* k1 = "202401060601";
    const char* k2 = "202401060602";
    const char* k3 = "202401060603";
    EXPECT_EQ(
        Sorted<TRbtreeBynaryIndexRA>(
            path, Join({
                      RA(k1, 'A', "20240301", "a-new"), RA(k1, '1', "20240101", "local-old"), // replaces the A record
                      RA(k1, 'A', "20240501", "a-newer"),                                     // never replaces a non-A
                      RA(k2, 'A', "20240101", "a1"), RA(k2, 'A', "20240201", "a2"),           // later date wins among A
                      RA(k3, '2', "20240101", "first"), RA(k3, '7', "20240101", "tie"), // equal dates keep the first
                  })),
        Join({RA(k1, '1', "20240101", "local-old"), RA(k2, 'A', "20240201", "a2"), RA(k3, '2', "20240101", "first")}));
}

TEST(TreeIndex, RunnersOrderByHorseInSEAndByRaceInSD)
{
    TTempProgramFolder folder;
    const std::string a = SE("202401060601", "03", "2019100001");
    const std::string b = SE("202312240601", "05", "2019100001");
    const std::string c = SE("202401060601", "01", "2018100002");
    // No pedigree number: keyed by horse number, so the two stay apart.
    const std::string d = SE("202401060601", "07", "0000000000");
    const std::string e = SE("202401060601", "02", "0000000000");
    // The records without a pedigree number come first, by horse number 02 then 07. Next is horse
    // 2018100002, then 2019100001 with its 2023 race before its 2024 race.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexSE>(folder / "Data/SE/201.DAT", a + b + c + d + e), e + d + c + b + a);
    // The 2023 race comes first. Within the 2024 race the pedigree number outranks the horse
    // number, so c with horse number 01 still follows d with 07.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexSD>(folder / "Data/SD/202.DAT", a + b + c + d + e), b + e + d + c + a);
}

TEST(TreeIndex, RunnerDuplicatesFollowTheKubunRuleThenTheDate)
{
    TTempProgramFolder folder;
    const char* race = "202401060601";
    const std::string keep = SE(race, "03", "2019100001", '2', "20240101", "keep");
    // The A record gives way to the older record of kubun 2. The third has another horse number
    // but the same race and pedigree number, so it is a duplicate too, and its earlier date loses.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexSE>(folder / "Data/SE/201.DAT",
                                           SE(race, "03", "2019100001", 'A', "20240301", "a") + keep +
                                               SE(race, "04", "2019100001", '1', "20231231", "older")),
              keep);
}

TEST(TreeIndex, TrainingRunsSortByHorseInHCAndByCentreInHD)
{
    TTempProgramFolder folder;
    const std::string a = HC('1', "20240105", "0600", "2020100002");
    const std::string b = HC('0', "20240106", "0700", "2020100001");
    const std::string c = HC('1', "20240105", "0500", "2020100001");
    // Horse 2020100001 comes first, its run of the 5th before that of the 6th, and then horse
    // 2020100002.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexHC>(folder / "Data/HC/2020.DAT", a + b + c), c + b + a);
    // Centre 0 leads although its run is the latest; within centre 1 the 0500 run precedes the
    // 0600 one.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexHD>(folder / "Data/HD/2024/0105.DAT", a + b + c), b + c + a);
}

TEST(TreeIndex, OwnersWithoutCodeAreToldApartByName)
{
    TTempProgramFolder folder;
    auto bn = [](const char* code, const char* name) { return TRecordBuilder("BN").Set(11, code).Set(81, name).Str(); };
    // Code 0: two names, two keys. Same nonzero code: one key, the first stays.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexBN>(folder / "Data/BN/BN.DAT", bn("000000", "Sato") + bn("000005", "Ito") +
                                                                          bn("000000", "Abe") + bn("000005", "Kato")),
              bn("000000", "Abe") + bn("000000", "Sato") + bn("000005", "Ito"));
}

TEST(TreeIndex, MissingAndEmptyFiles)
{
    TTempProgramFolder folder;
    TTestHooks h;
    {
        // A missing race file leaves the tree empty; the copy fails and says so.
        TRbtreeBynaryIndexRA tree;
        tree.SetHooks(&h.hooks);
        EXPECT_EQ(tree.SortJVFile(folder / "Data/RA/RA.DAT"), -1);
        EXPECT_TRUE(h.Logged("TRbtreeBynaryIndexRA.SaveSortedJVFile("));
        EXPECT_FALSE(fs::exists(folder / "Data/RA/RA.DAT"));
    }
    {
        TRbtreeBynaryIndexUM tree;
        // Unlike the race tree above, this one raises when its file is missing instead of
        // returning -1.
        EXPECT_THROW(tree.SortJVFile(folder / "Data/UM1/UM.DAT"), std::runtime_error);
    }
    // An empty file has nothing to sort: it stays, and no copy is left beside it.
    EXPECT_EQ(Sorted<TRbtreeBynaryIndexUM>(folder / "Data/UM1/UM.DAT", "", -1), "");
    EXPECT_TRUE(fs::exists(folder / "Data/UM1/UM.DAT"));
}

TEST(TreeIndex, AFolderInPlaceOfAFileIsAReadErrorNotAHugeBuffer)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/UM1/UM.DAT";
    fs::create_directories(path);
    std::vector<char> bytes;
    TSortBuffer buffer;
    try {
        ReadWholeFile(path, bytes);
        ADD_FAILURE() << "a folder was read";
    } catch (const std::runtime_error& e) {
        // The message must name the path, so that a user can tell which file could not be read.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(buffer.ReadFile(path), std::runtime_error);
    EXPECT_EQ(buffer.Capacity(), 0u) << "no room asked for";
}

TEST(TreeIndex, SortedFileIsNotRewrittenAndPartialTailIsDropped)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/UM1/UM.DAT";
    const std::string sorted = MakeUM("2019100001", "1") + MakeUM("2019100002", "1");
    WriteFile(path, sorted);
    auto inode = Inode(path);
    TRbtreeBynaryIndexUM tree;
    EXPECT_EQ(tree.SortJVFile(path), 0);
    // The bytes would be equal after a rewrite too; the unchanged inode shows that no new file was
    // put in its place.
    EXPECT_EQ(Inode(path), inode);

    // The three extra bytes are too short for a record. The whole records are already in order, so
    // the tail alone must cause the rewrite.
    WriteFile(path, sorted + "UM1");
    TTestHooks h;
    TRbtreeBynaryIndexUM again;
    again.SetHooks(&h.hooks);
    EXPECT_EQ(again.SortJVFile(path), 0);
    EXPECT_EQ(ReadFile(path), sorted);
    EXPECT_TRUE(h.Logged("3 バイト"));
}

TEST(TreeIndex, FilesAboveTheMemoryBudgetSortToTheSameBytes)
{
    TTempProgramFolder folder;
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        char ketto[11];
        // 101 is prime, so i * 37 runs through all 101 remainders, and 300 records give each horse
        // two or three entries. Their dates differ: i = 0, 101 and 202 get 0101, 0102 and 0103, so
        // the last wins, while i = 4, 105 and 206 get 0105, 0101 and 0102, so the first wins.
        std::snprintf(ketto, sizeof ketto, "20191%05d", (i * 37) % 101);
        char date[9];
        std::snprintf(date, sizeof date, "2024%04d", 101 + i % 5);
        bytes += SE("202401060601", "01", ketto, '1', date, std::to_string(i).c_str());
    }
    const std::string inMemory = Sorted<TRbtreeBynaryIndexSE>(folder / "Data/SE/201.DAT", bytes);
    const auto budget = SortMemoryBudget();
    // 1000 bytes hold not even two records of 555 bytes, while the file has 300. The budget is
    // shared by the whole process, so the old value is put back before the results are compared.
    SetSortMemoryBudget(1000);
    const std::string streamed = Sorted<TRbtreeBynaryIndexSE>(folder / "Data/SE/202.DAT", bytes);
    SetSortMemoryBudget(budget);
    EXPECT_EQ(streamed, inMemory);
    EXPECT_EQ(inMemory.size(), 101u * 555);
}

TEST(TreeIndex, CompactLeavesOutARangeOrDeletesTheFile)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/RA/RA.DAT";
    const std::string r2010 = RA("201012260601", '1', "20101227");
    const std::string r2011 = RA("201101050601", '1', "20110106");
    const std::string r2012 = RA("201201050601", '1', "20120106");
    WriteFile(path, r2012 + r2010 + r2011);
    {
        TRbtreeBynaryIndexRA tree;
        // Only the 2010 record falls in the range, which leaves two entries. The index must be
        // built before CompactJVFile, which writes back just the indexed records, in key order.
        tree.BuildIndexExcept(path, 19010101, 20101231);
        EXPECT_EQ(tree.Count(), 2u);
        EXPECT_EQ(tree.CompactJVFile(path), 0);
        EXPECT_EQ(ReadFile(path), r2011 + r2012);
    }
    TRbtreeBynaryIndexRA all;
    // The range now covers both remaining records, so the index is empty and compacting removes
    // the file instead of leaving an empty one.
    all.BuildIndexExcept(path, 19010101, 20121231);
    EXPECT_EQ(all.Count(), 0u);
    EXPECT_EQ(all.CompactJVFile(path), 0);
    EXPECT_FALSE(fs::exists(path));
}
