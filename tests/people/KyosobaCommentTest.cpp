/*
 * Checks how comments on horses are kept in text files, through a tree that loads and saves a
 * whole file and through functions that replace one horse's lines. Most tests write exact bytes
 * into a fixture folder, run the code and compare the bytes read back. An entry is keyed by dam
 * name, year and horse number, and number 0 stands for any horse of that dam and year. Lines
 * sharing a key are joined with CRLF in memory and split into lines again on saving.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "people/PeopleTestSupport.h"
#include "people/RbtreeKyosobaComment.h"
#include "store/StoreTestSupport.h"

namespace
{
// DamA sorts before DamB in the files' byte order, and the expected results below rely on it.
const std::string DamA = Sj("アイドルホース");
const std::string DamB = Sj("ビューティ");

// Builds one file line, by default with the tabs that saving writes: "d", "2019", "0", "t" become
// d, tab, 2019, tab, 0, tab, t, CRLF.
std::string Line(const std::string& dam, const std::string& year, const std::string& num, const std::string& text,
                 char sep = '\t')
{
    return dam + sep + year + sep + num + sep + text + "\r\n";
}

struct TSaveCase
{
    const char* Name;
    std::string File;
    std::string Saved; // the bytes written back by SaveFile
};
} // namespace

TEST(KyosobaCommentTest, LoadAndSaveKeepTheFileLayout)
{
    const std::string two = Line(DamA, "2019", "2019104567", "good start") + Line(DamA, "2019", "2019104567", "tires");
    const std::vector<TSaveCase> cases = {
        {"two lines of one key merge and save back as two", two, two},
        {"commas are read as separators and saved as tabs", Line(DamA, "2019", "0", "any foal", ','),
         Line(DamA, "2019", "0", "any foal")},
        {"a line with only a dam name is not written back", DamA + "\r\n" + Line(DamB, "2018", "2018100001", "x"),
         Line(DamB, "2018", "2018100001", "x")},
        {"lines come back in key order", Line(DamB, "2018", "2018100001", "b") + Line(DamA, "2019", "2019100002", "a2") +
                                             Line(DamA, "2019", "2019100001", "a1"),
         Line(DamA, "2019", "2019100001", "a1") + Line(DamA, "2019", "2019100002", "a2") +
             Line(DamB, "2018", "2018100001", "b")},
    };
    for (const TSaveCase& c : cases) {
        // A new folder and a new tree for each case keep entries of one case out of the next.
        // Loading and saving use the same path, so the bytes compared have replaced the input.
        TStoreFixture fx;
        const std::string path = fx.Folder / "c.txt";
        TStoreFixture::WriteFile(path, c.File);
        TRbtreeKyosobaComment tree;
        tree.LoadFile(path);
        tree.SaveFile(path);
        EXPECT_EQ(TStoreFixture::ReadFile(path), c.Saved) << c.Name;
    }
}

TEST(KyosobaCommentTest, FindsMergedEntriesAndNumberZeroForAnyHorse)
{
    TStoreFixture fx;
    const std::string path = fx.Folder / "c.txt";
    TStoreFixture::WriteFile(path, Line(DamA, "2019", "2019104567", "one") + Line(DamA, "2019", "2019104567", "two") +
                                       Line(DamB, "2018", "0", "any", ','));
    TRbtreeKyosobaComment tree;
    tree.LoadFile(path);
    // Three lines make two entries, because the first two share a key.
    ASSERT_EQ(tree.CommentCount(), 2);
    const std::int64_t a = tree.FindComment(DamA, 2019, 2019104567);
    ASSERT_GE(a, 0);
    EXPECT_EQ(tree.GetComment(a).Comment, "one\r\ntwo");
    // DamA has no number-0 line, so a number off by one finds nothing. The next check shows that
    // the year must match as well, even when the horse number does.
    EXPECT_EQ(tree.FindComment(DamA, 2019, 2019104568), -1);
    EXPECT_EQ(tree.FindComment(DamA, 2018, 2019104567), -1);
    // One stored entry answers all three numbers, and its HorseNum stays 0 instead of taking the
    // number asked for.
    for (std::int64_t n : {0LL, 2018100001LL, 2018999999LL}) {
        const std::int64_t b = tree.FindComment(DamB, 2018, n);
        ASSERT_GE(b, 0) << n;
        EXPECT_EQ(tree.GetComment(b).HorseNum, 0);
        EXPECT_EQ(tree.GetComment(b).Comment, "any");
    }
}

TEST(KyosobaCommentTest, RunningNumbersCountEntriesOfOneDamName)
{
    TStoreFixture fx;
    const std::string path = fx.Folder / "c.txt";
    TStoreFixture::WriteFile(path, Line(DamA, "2018", "2018100001", "x") + Line(DamA, "2019", "2019100001", "y") +
                                       Line(DamB, "2019", "2019100002", "z"));
    TRbtreeKyosobaComment tree;
    tree.LoadFile(path);
    std::vector<std::int32_t> running;
    for (std::int64_t i = 0; i < tree.CommentCount(); ++i)
        running.push_back(tree.GetComment(i).RunningNum);
    // Numbering starts at 1 and runs on across the years of a dam: DamA has 1 for 2018 and 2 for
    // 2019, then DamB starts again at 1.
    EXPECT_EQ(running, (std::vector<std::int32_t>{1, 2, 1}));
}

TEST(KyosobaCommentTest, CutsDamNamesAt36BytesAndDropsEmptyLines)
{
    TStoreFixture fx;
    const std::string longName(40, 'M');
    const std::string path = fx.Folder / "c.dat";
    TStoreFixture::WriteFile(fx.Folder / "c.txt", Line(longName, "2019", "2019100001", "long"));
    TRbtreeKyosobaComment tree;
    tree.LoadFile(fx.Folder / "c.txt");
    // The search name is cut like the stored one: 36 M's plus "XYZ" is 39 bytes, and its first 36
    // match what the 40-byte name was cut to.
    EXPECT_GE(tree.FindComment(longName.substr(0, 36) + "XYZ", 2019, 2019100001), 0);
    // Saving drops empty lines, so this text becomes the single line "kept", while the next entry
    // has nothing left and gets no line at all.
    tree.SetCommentText(tree.AddComment(DamB, 2017, 2017100001), "\r\n\r\nkept\r\n\r\n");
    tree.SetCommentText(tree.AddComment(DamB, 2016, 2016100001), "\r\n\r\n");
    // The extension is always ".txt".
    tree.SaveFile(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(TStoreFixture::ReadFile(fx.Folder / "c.txt"),
              Line(std::string(36, 'M'), "2019", "2019100001", "long") + Line(DamB, "2017", "2017100001", "kept"));
    // A path without an extension gets ".txt" added, whereas "c.dat" above had its extension
    // replaced.
    tree.SaveFile(fx.Folder / "noext");
    EXPECT_TRUE(std::filesystem::exists(fx.Folder / "noext.txt"));
}

TEST(KyosobaCommentTest, AFileThatCannotBeReadIsNeverSavedOver)
{
    TStoreFixture fx;
    // A folder where the file should be: it exists but cannot be read.
    const std::string path = fx.Folder / "c.txt";
    std::filesystem::create_directories(path);
    TRbtreeKyosobaComment tree;
    tree.LoadFile(path);
    EXPECT_FALSE(tree.IsComplete());
    EXPECT_EQ(tree.FindComment(DamA, 2019, 1), -1);
    // A tree whose load failed lacks the lines it could not read, so saving it would wipe them
    // out. SaveFile therefore throws, while SaveHorseComment reports the same condition through a
    // negative return code.
    EXPECT_THROW(tree.SaveFile(path), std::runtime_error);
    std::string error;
    EXPECT_EQ(SaveHorseComment(path, DamA, 2019, 2019100001, "x", error), -902);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(fx.LogContains("c.txt"));
}

TEST(KyosobaCommentTest, AHorseSaveRewritesOnlyItsOwnLines)
{
    TStoreFixture fx;
    const std::string path = GetKyosobaCommentPath("2019");
    const std::string shared = Line(DamA, "2019", "0", "dam line", ',');
    const std::string own = Line(DamA, "2019", "2019100001", "mine 1") + Line(DamA, "2019", "2019100001", "mine 2");
    // The comma inside the text must survive: on a line separated by tabs it is part of the
    // comment, not a fourth separator.
    const std::string other = Line(DamB, "2019", "2019100009", "other, with comma");
    TStoreFixture::WriteFile(path, other + own + shared);

    std::vector<TKyosobaCommentLine> lines;
    ASSERT_EQ(ReadKyosobaCommentLines(path, lines), 0);
    // A line with the horse's own number wins over the dam's number-0 line, which is used when the
    // horse has none, as the next check shows.
    EXPECT_EQ(FindHorseComment(lines, DamA, 2019, 2019100001), "mine 1\r\nmine 2");
    EXPECT_EQ(FindHorseComment(lines, DamA, 2019, 2019100002), "dam line") << "the dam's line stands for any foal";

    std::string error;
    // An empty text deletes the horse's lines. Unlike the tree's SaveFile, this path does not turn
    // the commas of an untouched line into tabs.
    ASSERT_EQ(SaveHorseComment(path, DamA, 2019, 2019100001, "", error), 0) << error;
    // The number-0 line keeps its bytes (commas); the rest follow in key order.
    EXPECT_EQ(TStoreFixture::ReadFile(path), shared.substr(0, shared.size()) + other);

    // The empty line in the middle is dropped, giving two lines under one key. They land after the
    // number-0 line and before DamB, as key order demands.
    ASSERT_EQ(SaveHorseComment(path, DamA, 2019, 2019100002, "new\r\n\r\nlines", error), 0) << error;
    EXPECT_EQ(TStoreFixture::ReadFile(path),
              shared + Line(DamA, "2019", "2019100002", "new") + Line(DamA, "2019", "2019100002", "lines") + other);
}

TEST(KyosobaCommentTest, SavingTheFirstCommentMakesTheFolder)
{
    TStoreFixture fx;
    const std::string path = GetKyosobaCommentPath("2020");
    std::string error;
    ASSERT_EQ(SaveHorseComment(path, DamA, 2020, 2020100001, "first", error), 0) << error;
    EXPECT_EQ(TStoreFixture::ReadFile(path), Line(DamA, "2020", "2020100001", "first"));
    // A year containing anything but digits yields an empty path.
    EXPECT_EQ(GetKyosobaCommentPath("20x0"), "");
    EXPECT_EQ(GetKyosobaCommentPath("2020/"), "");
    EXPECT_EQ(GetKyosobaCommentPath("../a"), "");
}
