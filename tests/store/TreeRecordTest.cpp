/*
 * Checks the trees that hold whole records rather than index entries. Each test writes a small
 * file, loads it into the tree for its record type and compares the bytes after saving with the
 * expected order. Between them they cover key order, newest-first dates, the choice among
 * duplicates, and files that are sorted, empty, cut short or missing. SortThrough carries the
 * usual path: load, save only if the load found the file out of order, read back.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "store/RbtreeBR.h"
#include "store/RbtreeHS.h"
#include "store/RbtreeKS.h"
#include "store/RbtreeNR.h"
#include "store/RbtreeNS.h"
#include "store/RbtreeRC.h"
#include "store/RbtreeSS.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;

namespace {

std::string KS(const char* code, const char* date, const char* tag = "")
{
    return TRecordBuilder("KS").MakeDate(date).Set(11, code).Set(100, tag).Str();
}

// Loads the file into the tree, writes it back and gives the new bytes.
std::string SortThrough(TRbtreeRecord& tree, const std::string& path)
{
    tree.LoadFile(path);
    // LoadedInOrder describes the load just done, so it must be asked after LoadFile. Skipping the
    // save is what leaves a sorted file untouched.
    if (!tree.LoadedInOrder()) tree.SaveFile(path);
    return ReadFile(path);
}

} // namespace

TEST(TreeRecord, NewestWinsAndTiesKeepTheFirst)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/KS/KS.DAT";
    // Key 00002 three times with dates d1 < d2 = d3: the first d2 record stays.
    WriteFile(path, Join({KS("00002", "20200101", "a"), KS("00001", "20200101"), KS("00002", "20210101", "b"),
                          KS("00002", "20210101", "c")}));
    TRbtreeKS tree;
    EXPECT_EQ(SortThrough(tree, path), KS("00001", "20200101") + KS("00002", "20210101", "b"));
}

TEST(TreeRecord, MarketRecordsKeepTheFirstOfACode)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/HS1/HS.DAT";
    auto hs = [](const char* code, const char* rest) {
        std::string r = std::string(code) + rest;
        // Padding to 126 bytes plus the line end gives records of 128 bytes. The code stands at
        // the very start, with no record type or creation date before it.
        r.resize(126, ' ');
        return r + "\r\n";
    };
    WriteFile(path, hs("000200", "first 99999999") + hs("000100", "x") + hs("000200", "second 99999999"));
    TRbtreeHS tree;
    EXPECT_EQ(SortThrough(tree, path), hs("000100", "x") + hs("000200", "first 99999999"));
}

TEST(TreeRecord, OffspringRecordsCompareTheirOwnCreationDate)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/SK1/2015.DAT";
    auto ss = [](const char* ketto, const char* date, const char* tag) {
        // The pedigree number is written at offset 0, over the record type the builder put there.
        return TRecordBuilder("SK", 4694).Set(0, ketto).Set(13, date).Set(40, tag).Str();
    };
    // The record's own creation date stands at 13-20; bytes 3-10 belong to the key.
    WriteFile(path, ss("2015100001", "20220101", "new") + ss("2015100001", "20200101", "old") +
                        ss("2015100002", "20200101", "b") + ss("2015100002", "20230101", "c"));
    TRbtreeSS tree;
    // Both arrival orders are covered: for the first horse the newer record comes first and stays,
    // for the second it comes later and replaces the older.
    EXPECT_EQ(SortThrough(tree, path), ss("2015100001", "20220101", "new") + ss("2015100002", "20230101", "c"));
}

TEST(TreeRecord, AbilityTestsComeOutNewestFirst)
{
    TTempProgramFolder folder;
    auto nr = [](const char* date, const char* course, const char* num) {
        return TRecordBuilder("NR").Set(11, date).Set(19, course).Set(21, num).Str();
    };
    auto ns = [](const char* date, const char* umaban) {
        return TRecordBuilder("NS").Set(11, date).Set(19, "3001").Set(23, umaban).Str();
    };
    const std::string nrPath = folder / "Data/NR/NR.DAT", nsPath = folder / "Data/NS/NS.DAT";
    WriteFile(nrPath, nr("20230101", "30", "02") + nr("20240505", "30", "01") + nr("20230101", "30", "01"));
    WriteFile(nsPath, ns("20230101", "02") + ns("20240101", "05") + ns("20230101", "01"));
    TRbtreeNR nrTree;
    TRbtreeNS nsTree;
    EXPECT_EQ(SortThrough(nrTree, nrPath),
              nr("20240505", "30", "01") + nr("20230101", "30", "01") + nr("20230101", "30", "02"));
    EXPECT_EQ(SortThrough(nsTree, nsPath), ns("20240101", "05") + ns("20230101", "01") + ns("20230101", "02"));
}

TEST(TreeRecord, RecordTimesOrderByKindThenNewestRaceFirst)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/RC/RC.DAT";
    auto rc = [](char kind, const char* date, const char* course) {
        return TRecordBuilder("RC").Set(11, std::string(1, kind)).Set(12, date).Set(20, course).Str();
    };
    // A kind "0" record sorts below the all-"0" blank block and must survive too.
    WriteFile(path, rc('1', "20200101", "05") + rc('0', "20190101", "01") + rc('1', "20230101", "06") +
                        rc('1', "20230101", "01") + rc('2', "20100101", "01"));
    TRbtreeRC tree;
    // Kind ascends first, so the 2010 record of kind 2 comes last despite being the oldest. Within
    // kind 1 the dates descend, and the two races of 20230101 fall back to ascending course, 01
    // before 06.
    EXPECT_EQ(SortThrough(tree, path), rc('0', "20190101", "01") + rc('1', "20230101", "01") +
                                           rc('1', "20230101", "06") + rc('1', "20200101", "05") +
                                           rc('2', "20100101", "01"));
}

TEST(TreeRecord, SameCodeWithDifferentNamesIsTwoKeys)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/BR1/BR.DAT";
    auto br = [](const char* code, const char* name) { return TRecordBuilder("BR").Set(11, code).Set(91, name).Str(); };
    WriteFile(path, br("00000001", "Yamada") + br("00000001", "Tanaka"));
    TRbtreeBR tree;
    // The name is part of the key, so neither record replaces the other and Tanaka sorts before
    // Yamada.
    EXPECT_EQ(SortThrough(tree, path), br("00000001", "Tanaka") + br("00000001", "Yamada"));
}

TEST(TreeRecord, SortedFileIsLeftAsItIsAndEmptyFileStaysEmpty)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/KS/KS.DAT", empty = folder / "Data/NR/NR.DAT";
    const std::string sorted = KS("00001", "20200101") + KS("00002", "20200101");
    WriteFile(path, sorted);
    WriteFile(empty, "");
    auto inode = Inode(path);
    TRbtreeKS tree;
    TRbtreeNR nr;
    EXPECT_EQ(SortThrough(tree, path), sorted);
    // An unchanged inode shows that the file was not replaced by an identical copy.
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(SortThrough(nr, empty), "");
    EXPECT_TRUE(std::filesystem::exists(empty));
}

TEST(TreeRecord, PartialTailIsDroppedAndLogged)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/KS/KS.DAT";
    // The six bytes after the whole record cannot form another one; the log must give their
    // number.
    WriteFile(path, KS("00001", "20200101") + "KS1202");
    TTestHooks h;
    TRbtreeKS tree;
    tree.SetHooks(&h.hooks);
    EXPECT_EQ(SortThrough(tree, path), KS("00001", "20200101"));
    EXPECT_TRUE(h.Logged("6 バイト"));
    EXPECT_FALSE(std::filesystem::exists(path + ".sort"));
}

TEST(TreeRecord, MissingFileRaises)
{
    TTempProgramFolder folder;
    TRbtreeKS tree;
    EXPECT_THROW(tree.LoadFile(folder / "Data/KS/KS.DAT"), std::runtime_error);
}
