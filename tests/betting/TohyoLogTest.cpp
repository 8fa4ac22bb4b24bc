/*
 * Follows a purchase record from the raw log to its final place. Accepted lines of a batch are
 * written to a raw log named after the service and the second; SortTohyoLog then moves them into
 * day files chosen by the tag and race date of each line, and PatchTohyoLog060105 refiles lines
 * that ended up in the wrong month. The filing prepares new contents first, then writes a journal,
 * then replaces the day files and deletes the raw logs, so an interrupted call can be finished by
 * the next one. The failure tests step through that order. The last test covers the text form of a
 * bet.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/ClassTohyoKaime.h"
#include "betting/UnitIpatUtility.h"
#include "betting/UnitTohyoLog.h"
#include "foundation/ClassConfig.h"
#include "store/StoreFile.h"

namespace fs = std::filesystem;

namespace {

// The sender writes to the fixture's log folder with an account whose number 2 becomes the last
// field of a logged line.
class TohyoLogTest : public ::testing::Test, public TBettingFixture
{
protected:
    TohyoLogTest()
    {
        // The callback reads the member at each call, so a test moves the sender's time simply by
        // changing Clock.
        Sender.SetClock([this] { return Clock; });
        UseIpatAccount(2);
    }

    // A batch of central lines as the sender leaves it, with its accept flags.
    void Batch(int b, const std::vector<std::string>& lines, const std::wstring& flags)
    {
        // The results are reset on each call, so flags from an earlier batch cannot leak into this
        // one.
        Sender.InitResult(54);
        Sender.KekkaWork[b].OutValue1 = 100;
        Sender.KekkaWork[b].AcceptFlags = flags;
        std::vector<std::string> list(2700);
        // A batch owns 50 consecutive places in the list of the run: batch 1 starts at index 50.
        for (std::size_t i = 0; i < lines.size(); ++i)
            list[b * 50 + i] = lines[i];
        Sender.WriteLogJRA(b, list, "20240512");
    }
    std::vector<std::string> Load(const std::string& rel) const
    {
        std::vector<std::string> lines;
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. A
        // caller that indexes the result should therefore assert its size first.
        EXPECT_TRUE(LoadTohyoFile(TohyoLog() + "/" + rel, lines));
        return lines;
    }
    void WriteRaw(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string error;
        ASSERT_TRUE(SaveTohyoFile(TohyoLog() + "/" + name, lines, error)) << error;
    }
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to make them
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::time_t Clock = LocalMoment(2024, 5, 12, 10, 20, 30);
    TTohyoKaime Sender;
    const std::string Umaren57 = MakeTohyoLineJRA({"0512", "05", 11}, 4, 5, 7, 0, 3);
    const std::string Tansho2 = MakeTohyoLineJRA({"0512", "05", 11}, 1, 2, 0, 0, 1);
};

// A raw line with the given tag and race date.
std::string RawLine(const std::string& tag, const std::string& raceDate)
{
    // The race date is the sixth of the fifteen fields and is independent of the purchase date in
    // the second, which stays 20240512. The legs are all zeros, since filing is decided by tag and
    // race date.
    return tag + ",20240512,0000,10:20,00," + raceDate + ",05,11,4,0," + std::string(54, '0') + ",0,00003,INE*****,2";
}

} // namespace

TEST_F(TohyoLogTest, ABatchIsLoggedWithItsFifteenFieldsAndTheMaskedAccount)
{
    Batch(0, {Umaren57, Tansho2}, L"11");
    const std::vector<std::string> lines = Load("ipat240512102030.log");
    ASSERT_EQ(lines.size(), 2u);
    const std::string legs = "000010000000000000"
                             "000000100000000000" +
                             std::string(18, '0');
    EXPECT_EQ(lines[0], "WAGEXLOG001,20240512,0000,10:20,00,20240512,05,11,4,0," + legs + ",0,00003,INE*****,2");
    EXPECT_EQ(CommaTextSplit(lines[1]).size(), 15u);
    // The first line break must lie exactly at the length of the first line, which rules out a
    // bare LF as well as stray characters before the CR.
    EXPECT_EQ(ReadBytes(TohyoLog() + "/ipat240512102030.log").find("\r\n"), lines[0].size()) << "CR LF";

    // A second batch in the same second follows in the same file; flags of "0" and
    // flags beyond the batch's real lines log nothing.
    Batch(1, {Tansho2, Umaren57}, L"0111111");
    EXPECT_EQ(Load("ipat240512102030.log").size(), 3u);
    Batch(0, {Tansho2}, L"0");
    EXPECT_EQ(Load("ipat240512102030.log").size(), 3u);
    // One second later the file would get a new name, so its absence shows that a batch without
    // accepted lines does not create an empty log.
    Clock += 1;
    Batch(0, {Tansho2}, L"000");
    EXPECT_FALSE(fs::exists(TohyoLog() + "/ipat240512102031.log"));
    ExpectNoSecretOutside();
}

TEST_F(TohyoLogTest, ALocalLineIsLoggedWithTheProgramsBetTypeAndEighteenCharacterLegs)
{
    UseRakutenAccount("raku0001", 3);
    TTohyoKaime s;
    s.SetClock([this] { return Clock; });
    // A local run has up to 60 batches, 3,000 lines at 50 each, against 54 for a central one.
    s.InitResult(60);
    s.KekkaWork[0].AcceptFlags = L"1";
    std::vector<std::string> list(3000);
    // Bet type 7 goes out as code 8 in the local line and must be turned back into 7 for the log.
    list[0] = MakeTohyoLineNAR({"0512", "30", 11}, 7, 1, 2, 16, 5);
    s.WriteLogNAR(4, 0, list, "20240512");
    const std::vector<std::string> lines = Load("nar240512102030.log");
    ASSERT_EQ(lines.size(), 1u);
    // Each leg is cut from 24 to 18 characters. Number 16 still fits: 15 zeros, the 1 and two more
    // zeros.
    const std::string legs = "1" + std::string(17, '0') + "01" + std::string(16, '0') + std::string(15, '0') + "100";
    EXPECT_EQ(lines[0], "XRAKULOG001,20240512,0000,10:20,00,20240512,30,11,7,0," + legs + ",0,00005,rak*****,3");
}

TEST_F(TohyoLogTest, TheFilingSortsEveryRawLogIntoItsHistoryFile)
{
    // The tag picks the file: WAGEXLOG001 goes to skjra, XSPA4LOG001 to sknar although it comes
    // from an ipat log, and WAGEXWIN5LOG01 to skwin5. The last line has a seven-character date.
    WriteRaw("ipat240512102030.log", {RawLine("WAGEXLOG001", "20240512"), RawLine("XSPA4LOG001", "20240512"),
                                      RawLine("WAGEXWIN5LOG01", "20240512"), RawLine("UNKNOWN", "20240512"),
                                      RawLine("WAGEXLOG001", "2006105")});
    // The upper-case name is picked up as well, and the line is filed under its race day, the
    // 13th, not under the purchase day.
    WriteRaw("NAR240512102031.log", {RawLine("XRAKULOG001", "20240513")});
    WriteRaw("nar240512102032.log", {});
    ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);

    EXPECT_EQ(Load("2024/05/skjra20240512.txt"), std::vector<std::string>{RawLine("WAGEXLOG001", "20240512")});
    EXPECT_EQ(Load("2024/05/sknar20240512.txt"), std::vector<std::string>{RawLine("XSPA4LOG001", "20240512")});
    EXPECT_EQ(Load("2024/05/skwin520240512.txt").size(), 1u);
    EXPECT_EQ(Load("2024/05/sknar20240513.txt").size(), 1u);
    // 2006105 is read as year 2006, month 1, day 05. The date is also rewritten inside the line,
    // not just in the file name.
    EXPECT_EQ(Load("2006/01/skjra20060105.txt"), std::vector<std::string>{RawLine("WAGEXLOG001", "20060105")});
    // The line tagged UNKNOWN is in none of the day files read above, and there is no unfiled.txt
    // for it either. The empty raw log is removed too.
    EXPECT_EQ(Names(TohyoLog()), (std::vector<std::string>{"2006", "2024"})) << "no raw log is left";

    // Filing again appends after what is there.
    WriteRaw("ipat240512110000.log", {RawLine("WAGEXLOG001", "20240512")});
    ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
    EXPECT_EQ(Load("2024/05/skjra20240512.txt").size(), 2u);
}

TEST_F(TohyoLogTest, ARaceDateThatCannotNameAFileIsKeptApart)
{
    // Length alone cannot sort these out: the first date has seven characters like a one-digit
    // month, the other two have eight. 20241345 consists of digits but names month 13.
    WriteRaw("ipat240512102030.log", {RawLine("WAGEXLOG001", "../../x"), RawLine("WAGEXLOG001", "20241345"),
                                      RawLine("WAGEXLOG001", "2024/5/1")});
    ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
    // Lines with unusable dates are kept in one file, so the raw log can still be deleted without
    // losing them.
    EXPECT_EQ(Load("unfiled.txt").size(), 3u);
    EXPECT_EQ(Names(TohyoLog()), std::vector<std::string>{"unfiled.txt"});
    EXPECT_FALSE(fs::exists(Folder / "x"));
}

TEST_F(TohyoLogTest, AFilingCutShortIsFinishedWithoutFilingTwice)
{
    // Two race months give two target files, which lets the test break the June one and look at
    // what happened to May.
    WriteRaw("ipat240512102030.log", {RawLine("WAGEXLOG001", "20240512"), RawLine("WAGEXLOG001", "20240601")});
    const std::string june = TohyoLog() + "/2024/06";

    // Cut short while the new contents are written (a sync fails): nothing is filed, the
    // raw log stays.
    SetSyncFailureForTesting(
        [](const std::string& name) { return name.find("~skjra20240601.txt.filing") != std::string::npos; });
    EXPECT_EQ(SortTohyoLog(TohyoLog()), -999);
    // The hook stays in force until it is replaced, so it is cleared before the next filing.
    SetSyncFailureForTesting({});
    EXPECT_EQ(ErrorCount("処理 : 投票履歴 - ログ振り分け"), 1);
    EXPECT_TRUE(fs::exists(TohyoLog() + "/ipat240512102030.log"));
    // May's file is missing although only June's content failed: no target is replaced until the
    // new contents are written for both.
    EXPECT_FALSE(fs::exists(TohyoLog() + "/2024/05/skjra20240512.txt"));
    EXPECT_FALSE(fs::exists(june + "/~skjra20240601.txt.filing"));

    // Cut short while the targets are replaced (one cannot be): May is filed, June and
    // the deletion wait in the journal, and the next call finishes them once.
    fs::create_directories(june + "/skjra20240601.txt");
    EXPECT_EQ(SortTohyoLog(TohyoLog()), -999);
    EXPECT_TRUE(fs::exists(TohyoLog() + "/ipat240512102030.log"));
    EXPECT_TRUE(fs::exists(TohyoLog() + "/filing.journal"));
    // With the obstacle gone, the next call can finish from the journal. The raw log is still
    // there at this point, so filing it afresh would put a second line into May's file.
    fs::remove(june + "/skjra20240601.txt");
    ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
    EXPECT_EQ(Load("2024/05/skjra20240512.txt").size(), 1u);
    EXPECT_EQ(Load("2024/06/skjra20240601.txt").size(), 1u);
    EXPECT_FALSE(fs::exists(TohyoLog() + "/ipat240512102030.log"));
    EXPECT_FALSE(fs::exists(TohyoLog() + "/filing.journal"));

    std::string error;
    // A journal naming a path outside the folder is not followed.
    ASSERT_TRUE(SaveTohyoFile(TohyoLog() + "/filing.journal", {"HOOFFILING1", "D\t../victim"}, error));
    ASSERT_TRUE(SaveTohyoFile(Folder / "victim", {"kept"}, error));
    // The rejected journal does not count as an error: the call returns 0 and the journal is gone
    // afterwards.
    ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
    EXPECT_TRUE(fs::exists(Folder / "victim"));
    EXPECT_FALSE(fs::exists(TohyoLog() + "/filing.journal"));
}

// A sync that fails anywhere in the filing fails it, logged; the next filing finishes
// the job, and every line of the raw log is then in the day files exactly once.
TEST_F(TohyoLogTest, AFailedSyncFailsTheFilingAndLosesNoLine)
{
    const std::string raw = "ipat240512102030.log";
    // The first and last lines are identical on purpose. Comparing sorted lists, not sets, means
    // that both copies must survive and that a third one would be noticed.
    const std::vector<std::string> rawLines = {RawLine("WAGEXLOG001", "20240512"), RawLine("XSPA4LOG001", "20240512"),
                                               RawLine("WAGEXLOG001", "20240601"), RawLine("WAGEXLOG001", "20240512")};
    // This day is not touched by the raw log; its line must come through each failure unchanged.
    const std::vector<std::string> before = {RawLine("WAGEXLOG001", "20240511")};
    const std::vector<std::string> days = {"2024/05/skjra20240511.txt", "2024/05/skjra20240512.txt",
                                           "2024/05/sknar20240512.txt", "2024/06/skjra20240601.txt"};
    auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::vector<std::string> expected = rawLines;
    expected.insert(expected.end(), before.begin(), before.end());
    expected = sorted(expected);
    // Every line of the day files (and of the raw log, when it is still there).
    auto stored = [&](bool withRaw) {
        std::vector<std::string> all;
        for (const std::string& d : days) {
            std::vector<std::string> lines;
            // This must hold for a day file that does not exist yet, which then counts as no
            // lines: after a failure ahead of the journal only the file of 11 May is there.
            EXPECT_TRUE(LoadTohyoFile(TohyoLog() + "/" + d, lines));
            all.insert(all.end(), lines.begin(), lines.end());
        }
        if (withRaw && fs::exists(TohyoLog() + "/" + raw)) all.insert(all.end(), rawLines.begin(), rawLines.end());
        return sorted(all);
    };

    // Occurrence tells apart syncs of the same path. The history folder is synced after the
    // journal's rename, after the raw log's deletion and after the journal's removal, so these are
    // its occurrences 1, 2 and 3.
    struct TCase
    {
        const char* Name;
        std::string Sync; // below the history folder ("." the folder itself)
        int Occurrence;
    } cases[] = {
        {"a day file's new content", "2024/05/~skjra20240512.txt.filing", 1},
        {"the new contents' folder", "2024/06", 1},
        {"the journal", "~filing.journal.tmp", 1},
        {"the journal's rename", ".", 1},
        {"the day files' renames", "2024/05", 2},
        {"the raw log's deletion", ".", 2},
        {"the journal's removal", ".", 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty folder, but logged errors add up, so their number is
        // taken here and compared as a difference.
        fs::remove_all(TohyoLog());
        const int errors = ErrorCount("処理 : 投票履歴 - ログ振り分け");
        WriteRaw(raw, rawLines);
        WriteRaw(days[0], before);
        const std::string at = c.Sync == "." ? TohyoLog() : TohyoLog() + "/" + c.Sync;
        int seen = 0;
        // The counter moves only when the path matches, and just the chosen occurrence fails;
        // later syncs of that path succeed.
        SetSyncFailureForTesting([&](const std::string& name) { return name == at && ++seen == c.Occurrence; });
        const int result = SortTohyoLog(TohyoLog());
        SetSyncFailureForTesting(nullptr);
        // The filing reports failure even in the last case, where only the removal of the journal
        // was left to be made durable.
        EXPECT_EQ(result, -999);
        EXPECT_EQ(ErrorCount("処理 : 投票履歴 - ログ振り分け"), errors + 1);
        // As left: a journal in force, or each line once between the raw log and the days.
        if (!fs::exists(TohyoLog() + "/filing.journal")) EXPECT_EQ(stored(true), expected);

        // This call must succeed from whatever state the failure left, whether that is an
        // untouched raw log, a journal in force or work already done.
        ASSERT_EQ(SortTohyoLog(TohyoLog()), 0);
        EXPECT_EQ(stored(false), expected);
        EXPECT_FALSE(fs::exists(TohyoLog() + "/" + raw));
        EXPECT_FALSE(fs::exists(TohyoLog() + "/filing.journal"));
        // Names starting with ~ belong to contents and journals still being written, so none may
        // remain once the filing is finished.
        for (const std::string& folder : {TohyoLog(), TohyoLog() + "/2024/05", TohyoLog() + "/2024/06"})
            for (const std::string& name : Names(folder))
                EXPECT_NE(name[0], '~') << folder << "/" << name;
    }
}

TEST_F(TohyoLogTest, TheOneTimeRefilingMovesOnlyForeignLines)
{
    std::string error;
    const std::string month = TohyoLog() + "/2006/10";
    // Its own target: a real October day file stays as it is.
    ASSERT_TRUE(SaveTohyoFile(month + "/skjra20061015.txt", {RawLine("WAGEXLOG001", "20061015")}, error));
    // A file holding lines of January days written with a one-digit month.
    ASSERT_TRUE(SaveTohyoFile(
        month + "/skjra20061005.txt",
        {RawLine("WAGEXLOG001", "2006105"), RawLine("XRAKULOG001", "2006105"), RawLine("WAGEXLOG001", "20061005")},
        error));
    ASSERT_TRUE(SaveTohyoFile(month + "/skjra20061006.txt", {}, error));
    // Only the lines dated 2006105 leave the October file. The empty file of the 6th is deleted,
    // and the file of the 15th keeps its line.
    ASSERT_EQ(PatchTohyoLog060105(TohyoLog()), 0);

    EXPECT_EQ(Load("2006/10/skjra20061015.txt").size(), 1u);
    EXPECT_EQ(Load("2006/10/skjra20061005.txt"), std::vector<std::string>{RawLine("WAGEXLOG001", "20061005")});
    // The line has its date repaired on the way, and the XRAKULOG001 line is not mixed into this
    // skjra file.
    EXPECT_EQ(Load("2006/01/skjra20060105.txt"), std::vector<std::string>{RawLine("WAGEXLOG001", "20060105")});
    EXPECT_FALSE(fs::exists(month + "/skjra20061006.txt"));

    // Once nothing central is left, the folder goes.
    fs::remove(month + "/skjra20061015.txt");
    fs::remove(month + "/skjra20061005.txt");
    ASSERT_EQ(PatchTohyoLog060105(TohyoLog()), 0);
    EXPECT_FALSE(fs::exists(month));
    // With the month's folder already gone, a further call has nothing to do and still returns 0.
    EXPECT_EQ(PatchTohyoLog060105(TohyoLog()), 0);
}

TEST(TohyoKaimeText, NumbersOfTheLegsAndCodeCharacters)
{
    // Numbers count from 1 and must lie within 1 to 18, as they are used as positions without a
    // check.
    auto leg = [](std::initializer_list<int> numbers) {
        std::string l(18, '0');
        for (int n : numbers)
            l[n - 1] = '1';
        return l;
    };
    const std::string none(18, '0');
    struct
    {
        int type;
        std::string l1, l2, l3;
        const char* text;
    } cases[] = {{4, leg({5}), leg({7}), none, "5-7"},
                 {8, leg({1}), leg({2}), leg({3}), "1>2>3"},
                 {4, leg({5}), none, leg({1, 2, 3}), "5-1,2,3"},
                 {6, leg({18}), leg({1, 10}), none, "18>1,10"},
                 {7, none, none, leg({4}), "4"},
                 {1, none, none, none, ""}};
    // Types 6 and 8 join their legs with > and type 4 with a hyphen; several numbers in one leg
    // are joined by commas. An empty leg is skipped with its separator, so 5, nothing and 1,2,3
    // give 5-1,2,3.
    for (const auto& c : cases)
        EXPECT_EQ(FormatTohyoKaime(c.type, "0", c.l1, c.l2, c.l3), c.text);

    EXPECT_EQ(CodeCharToInt("0"), 0);
    EXPECT_EQ(CodeCharToInt("9"), 9);
    // Letters continue after the digits, so one character can hold values above 9.
    EXPECT_EQ(CodeCharToInt("A"), 10);
    EXPECT_EQ(CodeCharToInt("B"), 11);
}
