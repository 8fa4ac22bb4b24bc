/*
 * Drives the simulated JV and NV data controls through their public calls and pins the codes,
 * counts and files they answer with. Each fixture builds its own program folder, so a test sees
 * just the feed files or accounts written by its set-up and its own steps. A JV session goes
 * through init, open, status polls, reads and close in that order, and several tests leave that
 * order or inject a fault to see the refusal. The NV tests log in, vote and then compare flags,
 * amounts, balance and ledger. The last test collects the receipts that the betting calls of both
 * services hand to the dialogs.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/FeedTestSupport.h"
#include "services/JVLinkControl.h"
#include "services/NVLinkControl.h"
#include "services/WagexService.h"

namespace {

const std::string Sid = "SA914207/SD583912/Hoofline/Ver.1.7.1";

// Gives every JV test the same three-file feed, a read buffer and a polling helper. The link
// itself is made in each test, because faults and settings have to be in place at different
// moments.
class JVLinkContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RACE gets two files with two and three records, DIFN one file with a single record. The
        // counts expected below follow from this: an open of RACE reports 2 files, an open of
        // RACEDIFN 3.
        WriteFeedFile(fx.JVFeed() + "/RACE", MakeFeedFileName(TFeedService::JV, "RA", "20240106", "20240105180000"),
                      {FeedRecord("RA", "A1"), FeedRecord("RA", "A2")});
        WriteFeedFile(fx.JVFeed() + "/RACE", MakeFeedFileName(TFeedService::JV, "SE", "20240106", "20240105180000"),
                      {FeedRecord("SE", "B1"), FeedRecord("SE", "B2"), FeedRecord("SE", "B3")});
        // This stamp, 20240105200000, is the newest of the three, so an open over both specs must
        // hand it back as the last time. The date 20249999 covers a whole year.
        WriteFeedFile(fx.JVFeed() + "/DIFN", MakeFeedFileName(TFeedService::JV, "KS", "20249999", "20240105200000"),
                      {FeedRecord("KS", "C1")});
    }

    // Polls the download as the import window does, counting the polls.
    int WaitDownload(IJVLink& link, int downloads, int& polls)
    {
        polls = 0;
        for (;;) {
            int v = link.JVStatus();
            ++polls;
            // Stops on an error code, on the full count, or at poll 101. The cap hands back a
            // count below downloads, so a download that stands still fails the caller's comparison
            // instead of hanging the test.
            if (v < 0 || v >= downloads || polls > 100) return v;
        }
    }

    TFeedFixture fx;
    // Must hold the longest record a test reads plus the NUL that follows it; its size is passed
    // with each read.
    char buf[110000];
    std::string file;
};

TEST_F(JVLinkContract, ImportReadLoopWithSkipEndMarkersAndFullBar)
{
    TSimulatedJVLink link;
    ASSERT_EQ(link.JVInit(Sid), 0);
    int reads = 0, downloads = 0;
    std::string last;
    // A data spec is a row of four-letter names, so RACEDIFN asks for RACE and DIFN in one open.
    ASSERT_EQ(link.JVOpen("RACEDIFN", "20240101000000", 1, reads, downloads, last), 0);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(downloads, 3);
    EXPECT_EQ(last, "20240105200000");
    int polls = 0;
    EXPECT_EQ(WaitDownload(link, downloads, polls), 3);
    EXPECT_LE(polls, 3);

    // The import loop: -1 after each file, a skip passes over the rest of a file, 0 at the end.
    std::vector<std::string> seen;
    std::int64_t bytes = 0;
    bool skipped = false;
    for (;;) {
        int n = link.JVGets(buf, sizeof(buf), file);
        // Any code below -1 is a read error. Ending the test here matters, because the loop leaves
        // only on 0 and the code below takes a positive n as a record length.
        ASSERT_GE(n, -1);
        if (n == 0) break;
        if (n == -1) {
            seen.push_back("end " + file.substr(0, 2));
            // The size belongs to the file that has just ended, so it is taken at the end marker,
            // before the next read moves on.
            bytes += link.CurrentReadFileSize();
            continue;
        }
        EXPECT_EQ(static_cast<std::size_t>(n), FeedRecordLength(std::string(buf, 2)));
        EXPECT_EQ(std::strlen(buf), static_cast<std::size_t>(n)) << "a NUL follows the record";
        // FeedRecord puts the tag at offset 11, after two bytes of kind and nine of kubun and
        // date, so a record reads back as "RAA1".
        seen.push_back(std::string(buf, 2) + std::string(buf + 11, 2));
        if (!skipped && std::string(buf, 2) == "SE") {
            skipped = true;
            link.JVSkip();
            // A skipped file gives no end marker, so its size has to be added here; without it the
            // sum would fall short of the total by the whole SE file.
            bytes += link.CurrentReadFileSize();
        }
    }
    // After SEB1 the skip drops B2, B3 and the SE end marker, and the next read is already the KS
    // record.
    std::vector<std::string> expected{"RAA1", "RAA2", "end RA", "SEB1", "KSC1", "end KS"};
    EXPECT_EQ(seen, expected);
    // The current file size is in bytes and the total in thousands, so the sum is divided once at
    // the end; dividing per file would lose a remainder each time.
    EXPECT_EQ(bytes / 1000, link.TotalReadFileSize()) << "the reading bar ends full";
    EXPECT_EQ(link.JVGets(buf, sizeof(buf), file), 0) << "the end stays the end";
    EXPECT_EQ(link.JVClose(), 0);

    // Everything is in the cache now: a second open has nothing to download.
    ASSERT_EQ(link.JVInit(Sid), 0);
    ASSERT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), 0);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(downloads, 0);
    link.JVClose();
}

// Checks that each bad argument has a code of its own, then that calls out of order are refused: a
// second open before a close, and reads or polls after one.
TEST_F(JVLinkContract, OpenRefusesWhatTheServiceRefuses)
{
    struct Case
    {
        const char* Name;
        std::string Sid, Spec, From;
        int Option;
        int Code;
    };
    // Each row spoils one argument of an otherwise good open. In the last row the from-time
    // 20240106000000 lies after the newest stamp, 20240105200000, so the arguments are valid but
    // no file is left to read.
    const std::vector<Case> cases{
        {"no software id", "", "RACE", "20240101000000", 1, -201},
        {"software id too long", std::string(65, 'S'), "RACE", "20240101000000", 1, -201},
        {"unknown data spec", Sid, "RACX", "20240101000000", 1, -111},
        {"spec not a multiple of four", Sid, "RAC", "20240101000000", 1, -111},
        {"bad option", Sid, "RACE", "20240101000000", 3, -115},
        {"spec not for this week", Sid, "DIFN", "20240101000000", 2, -116},
        {"bad from-time", Sid, "RACE", "2024010100", 1, -112},
        {"nothing newer", Sid, "RACEDIFN", "20240106000000", 1, -1},
    };
    for (const Case& c : cases) {
        TSimulatedJVLink link;
        // The result is not checked, since the first two rows pass an id that the init refuses;
        // the open must then answer -201.
        link.JVInit(c.Sid);
        // The start value -5 shows that a refused open really writes 0 to the read count and does
        // not just leave it alone.
        int reads = -5, downloads = -5;
        std::string last;
        EXPECT_EQ(link.JVOpen(c.Spec, c.From, c.Option, reads, downloads, last), c.Code) << c.Name;
        EXPECT_EQ(reads, 0) << c.Name;
        link.JVClose();
    }
    TSimulatedJVLink link;
    EXPECT_EQ(link.JVInit(""), -101);
    EXPECT_EQ(link.JVInit(std::string(65, 'S')), -102);
    EXPECT_EQ(link.JVInit("bad\tid"), -103);
    ASSERT_EQ(link.JVInit(Sid), 0);
    int reads = 0, downloads = 0;
    std::string last;
    ASSERT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), 0);
    EXPECT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), -202) << "open without close";
    // The stored and the realtime open share one session, so a realtime open is refused too while
    // the RACE open has not been closed.
    EXPECT_EQ(link.JVRTOpen("0B30", "202401060511"), -202);
    link.JVClose();
    EXPECT_EQ(link.JVStatus(), -203);
    EXPECT_EQ(link.JVGets(buf, sizeof(buf), file), -203);
}

TEST_F(JVLinkContract, StopDuringTheDownload)
{
    TSimulatedJVLink link;
    // A thousand polls keep the download far from done during the five polls below, so the cancel
    // surely falls in the middle of it.
    link.Link().Settings().DownloadPolls = 1000;
    ASSERT_EQ(link.JVInit(Sid), 0);
    int reads = 0, downloads = 0;
    std::string last;
    ASSERT_EQ(link.JVOpen("RACEDIFN", "20240101000000", 1, reads, downloads, last), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(link.JVStatus(), downloads) << "a slow download is still running";
    link.JVCancel();
    // After the cancel the status is still a plain count, not an error, but it stays below the
    // number of files asked for.
    int after = link.JVStatus();
    EXPECT_GE(after, 0);
    EXPECT_LT(after, downloads);
    EXPECT_EQ(link.JVGets(buf, sizeof(buf), file), -203) << "nothing to read after a cancel";
    EXPECT_EQ(link.JVClose(), 0);

    // The cancelled download is fetched again by the next open.
    link.Link().Settings().DownloadPolls = 2;
    ASSERT_EQ(link.JVInit(Sid), 0);
    ASSERT_EQ(link.JVOpen("RACEDIFN", "20240101000000", 1, reads, downloads, last), 0);
    // All three files count as missing again, so the cancelled attempt left none of them in the
    // cache.
    EXPECT_EQ(downloads, 3);
    int polls = 0;
    EXPECT_EQ(WaitDownload(link, downloads, polls), downloads);
    // DownloadPolls is the number of status calls until the count is full, so with 2 the helper
    // polls exactly twice.
    EXPECT_EQ(polls, 2);
}

TEST_F(JVLinkContract, RealtimeOpens)
{
    const std::string key = "202401060511";
    // Realtime data lies under RT, then the spec, then the key. Each odds kind gets a file with
    // one record, so the kinds read back in turn spell the order in which the files are served.
    for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
        WriteFeedFile(fx.JVFeed() + "/RT/0B30/" + key,
                      MakeFeedFileName(TFeedService::JV, kind, "20240106", "20240106120000", true), {FeedRecord(kind)});
    TSimulatedJVLink link;
    ASSERT_EQ(link.JVInit(Sid), 0);
    EXPECT_EQ(link.JVRTOpen("0B30", "202401060512"), -1) << "no data for that race";
    link.JVClose();
    // The two opens refused with -114 and -111 are not closed, and the next open still gets its
    // own answer and not -202: a refused argument does not leave a session open.
    EXPECT_EQ(link.JVRTOpen("0B30", "20240106"), -114) << "odds need a race key";
    EXPECT_EQ(link.JVRTOpen("0B99", "20240106"), -111);
    EXPECT_EQ(link.JVRTOpen("0B14", "20240106"), -1) << "no flash news of the day";
    link.JVClose();

    ASSERT_EQ(link.JVRTOpen("0B30", key), 0);
    std::string kinds;
    int n;
    while ((n = link.JVGets(buf, sizeof(buf), file)) != 0) {
        ASSERT_GE(n, -1);
        // End markers arrive as -1 between the six files and are passed over; only a positive
        // length means that the buffer holds a record.
        if (n > 0) kinds += std::string(buf, 2);
    }
    EXPECT_EQ(kinds, "O1O2O3O4O5O6");
    link.JVClose();
}

// A first start serves the sample feed while it is still being written beside its folder
// ("feed.partial"): until it is renamed into place the service answers as under
// maintenance (-504), never "no data" (-1) or a part of the feed; a feed folder that is
// simply missing still has no data.
TEST_F(JVLinkContract, AFeedStillBeingWrittenIsNotThereToAnswer)
{
    namespace fs = std::filesystem;
    // The partial folder stands beside the folder that holds the JV feed, not inside it, so its
    // name is built from the parent path.
    const fs::path feed = fs::path(fx.JVFeed()).parent_path(), partial = feed.string() + ".partial";
    struct Case
    {
        const char* Name;
        bool Partial, Whole;
        int Open, Realtime;
    };
    // The set-up writes no realtime data, so even a complete feed answers the realtime open with
    // -1. A partial folder alone gives -504 for both opens, and it changes nothing once the whole
    // feed is there as well.
    const std::vector<Case> cases{
        {"being written", true, false, -504, -504},
        {"renamed into place", false, true, 0, -1},
        {"written again beside the old one", true, true, 0, -1},
        {"no feed at all", false, false, -1, -1},
    };
    // Each case rebuilds its folders from this copy, because the loop deletes the feed that the
    // set-up wrote.
    const fs::path kept = feed.string() + ".kept";
    fs::copy(feed, kept, fs::copy_options::recursive);
    for (const Case& c : cases) {
        // Both folders go first, so that no case sees what an earlier one left behind.
        fs::remove_all(feed);
        fs::remove_all(partial);
        if (c.Whole) fs::copy(kept, feed, fs::copy_options::recursive);
        if (c.Partial) fs::copy(kept, partial, fs::copy_options::recursive);
        TSimulatedJVLink link;
        ASSERT_EQ(link.JVInit(Sid), 0);
        int reads = -5, downloads = -5;
        std::string last;
        EXPECT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), c.Open) << c.Name;
        EXPECT_EQ(reads, c.Open == 0 ? 2 : 0) << c.Name;
        link.JVClose();
        EXPECT_EQ(link.JVRTOpen("0B30", "202401060511"), c.Realtime) << c.Name;
        link.JVClose();
    }
}

// An injected code replaces the answer of the call it is set for, whatever the state: the status
// gives the code although the open before it failed, where a closed link would otherwise answer
// -203.
TEST_F(JVLinkContract, InjectedFaultsAnswerEveryCodeOfTheTable)
{
    const int codes[] = {-1,   -2,   -100, -101, -102, -103, -111, -112, -113, -114, -115,
                         -116, -201, -202, -203, -211, -301, -302, -303, -304, -401, -402,
                         -403, -411, -412, -413, -421, -431, -501, -502, -503, -504};
    for (int code : codes) {
        TSimulatedJVLink link;
        link.Link().Faults().Set("Open", code);
        link.Link().Faults().Set("Status", code);
        link.Link().Faults().Set("RTOpen", code);
        link.JVInit(Sid);
        int reads = 0, downloads = 0;
        std::string last;
        EXPECT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), code);
        EXPECT_EQ(link.JVStatus(), code);
        EXPECT_EQ(link.JVRTOpen("0B30", "202401060511"), code);
    }
    // A read error in the middle of a file, and an exception for the gateway's guard.
    TSimulatedJVLink link;
    // The part "@1" lets one read pass before the fault, so the first read returns a record and
    // the second -403. The word "raise" makes the call throw instead of returning a code.
    link.Link().Faults().Parse("Gets=-403@1;MVCheck=raise");
    link.JVInit(Sid);
    int reads = 0, downloads = 0;
    std::string last;
    ASSERT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), 0);
    EXPECT_GT(link.JVGets(buf, sizeof(buf), file), 0);
    EXPECT_EQ(link.JVGets(buf, sizeof(buf), file), -403);
    EXPECT_THROW(link.JVMVCheck("202401060511"), std::exception);
}

TEST_F(JVLinkContract, SettingsFileFaultsApplyAtCreation)
{
    TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
    s.Faults = "Open=-504";
    // The file has to be saved before the link is made, since the link takes its faults from the
    // settings at creation.
    ASSERT_TRUE(s.Save(TFeedService::JV));
    TSimulatedJVLink link;
    link.JVInit(Sid);
    int reads = 0, downloads = 0;
    std::string last;
    EXPECT_EQ(link.JVOpen("RACE", "20240101000000", 1, reads, downloads, last), -504);
}

TEST_F(JVLinkContract, ACopiedProgramFolderKeepsItsOwnSaveFolderAndTheFileIsPrivate)
{
    TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
    const std::string original = fx.FFolder.Path();
    ASSERT_EQ(s.SavePath, original + "/Simulator/JVLink");
    s.Version = "0452";
    ASSERT_TRUE(s.Save(TFeedService::JV));
    // The account is added before the file mode is read, so the check covers the file as it stands
    // with account data in it.
    ASSERT_TRUE(SimulatorAccounts::AddIpat("INET0001", "12345678", "4321", "9876"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(SimulatorSettingsPath().c_str(), &st), 0);
    // The mask keeps the nine permission bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "salted hashes of the PIN and P-ARS";

    // The whole program folder copied elsewhere: the copy's simulator downloads into
    // its own folder; a folder outside the program folder stays where it is.
    TTempProgramFolder copy;
    std::filesystem::copy(original, copy.Path(), std::filesystem::copy_options::recursive);
    TSimulatorSettings c = TSimulatorSettings::Load(TFeedService::JV);
    // The changed version proves that the copied file was read and not replaced by defaults.
    EXPECT_EQ(c.Version, "0452");
    EXPECT_EQ(c.SavePath, copy.Path() + "/Simulator/JVLink");
    EXPECT_EQ(c.FeedFolder, copy.Path() + "/feed/JV");
    // Seen from the copy, the original folder is an outside path, so it must come back unchanged
    // and not be moved under the copy.
    c.SavePath = original + "/elsewhere";
    ASSERT_TRUE(c.Save(TFeedService::JV));
    EXPECT_EQ(TSimulatorSettings::Load(TFeedService::JV).SavePath, original + "/elsewhere");
}

// An absent control is reported as missing and cannot be created. A failing one is reported as
// present, and only its creation throws, so callers have to handle both the check and the
// exception.
TEST_F(JVLinkContract, FactoryPresence)
{
    using namespace DataServiceFactory;
    EXPECT_TRUE(IsPresent(TFeedService::JV));
    EXPECT_NE(CreateJVLink(), nullptr);

    SetPresence(TFeedService::JV, TDataServicePresence::Absent);
    EXPECT_FALSE(IsPresent(TFeedService::JV));
    EXPECT_THROW(CreateJVLink(), EDataServiceError);
    EXPECT_TRUE(IsPresent(TFeedService::NV)) << "the other control is not touched";

    SetPresence(TFeedService::NV, TDataServicePresence::Failing);
    EXPECT_TRUE(IsPresent(TFeedService::NV)) << "a failing control can still be created as an object";
    try {
        CreateNVLink();
        FAIL() << "no exception";
    } catch (const EDataServiceError& e) {
        EXPECT_STREQ(e.what(), "エラーを特定できません");
    }

    // Presence kept in the settings file, as a user would simulate it.
    Reset();
    TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
    s.Presence = TDataServicePresence::Absent;
    ASSERT_TRUE(s.Save(TFeedService::JV));
    EXPECT_FALSE(IsPresent(TFeedService::JV));
}

TEST_F(JVLinkContract, SilksAndRaceVideo)
{
    // The list names one race by its twelve-digit key. The check below finds that key and answers
    // 0 for the race after it.
    std::ofstream(fx.JVFeed() + "/VideoList.txt", std::ios::binary) << "202401060511\r\n";
    TSimulatedJVLink link;
    ASSERT_EQ(link.JVInit(Sid), 0);
    const std::string path = fx.FFolder / "Data/Fuku/silks.BMP";
    EXPECT_EQ(link.JVFukuFile("   ", path), -100);
    ASSERT_EQ(link.JVFukuFile("\x90\xc2\x81\x41\x94\x92", path), 0); // "青，白"
    std::ifstream bmp(path, std::ios::binary);
    char head[2] = {};
    bmp.read(head, 2);
    EXPECT_EQ(std::string(head, 2), "BM");

    EXPECT_EQ(link.JVMVCheck("202401060511"), 1);
    EXPECT_EQ(link.JVMVCheck("202401060512"), 0);
    // Playing takes the race key with two more digits; the first twelve decide whether the race is
    // listed. A key that is too short is refused with -114 before any lookup counts.
    EXPECT_EQ(link.JVMVPlay("20240106051101"), 0);
    EXPECT_EQ(link.Link().LastPlayed(), "20240106051101");
    EXPECT_EQ(link.JVMVPlay("20240106051201"), -1);
    EXPECT_EQ(link.JVMVPlay("2024"), -114);
}

// ---- the local control and its betting service ------------------------------------

std::string NarLine(int horse, int units, char type = '1')
{
    // Each leg is a row of 24 flags, one per horse number, so horse 3 gives "001" and 21 zeros.
    // Only the first leg is filled. A number outside 1 to 24 marks no horse.
    std::string leg(24, '0'), zero(24, '0');
    if (horse >= 1 && horse <= 24) leg[horse - 1] = '1';
    // Five digits and the closing NUL. The stake counts units of 100 yen, so 2 units become
    // "00002" and cost 200; 99999 is the largest that fits.
    char stake[6];
    std::snprintf(stake, sizeof(stake), "%05d", units);
    return std::string("0") + "0106" + "44" + "11" + type + "0" + leg + zero + zero + stake + "00";
}

// Starts each test with one account and an initialised link, but not logged in, so that a test can
// check the calls before a login too.
class NVLinkRakuten : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimulatorAccounts::AddRakuten("user01", "secret-pass", "7391"));
        ASSERT_EQ(link.NVInit("SA540218/SD839450/Hoofline/Ver.1.7.1"), 0);
    }
    // Returns the raw bytes of the ledger, or an empty string when there is no such file.
    std::string Ledger() const
    {
        std::ifstream in(SimulatorFolder() + "/RakutenLedger.csv", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Stands before the link, so the program folder and the reset factory are ready when the link
    // is built and are still there when it is destroyed.
    TFeedFixture fx;
    TSimulatedNVLink link;
};

TEST_F(NVLinkRakuten, LoginTwiceAnswersMinus202AndTheRetryLogsIn)
{
    // A wrong password and an unknown user get the same code, so the answer does not tell which of
    // the two was wrong.
    EXPECT_EQ(link.NVRakutenLogin("user01", "wrong"), -301);
    EXPECT_EQ(link.NVRakutenLogin("nobody", "secret-pass"), -301);
    ASSERT_EQ(link.NVRakutenLogin("user01", "secret-pass"), 0);
    // The gateway's rule: -202 is answered by a logout and one more login.
    int r = link.NVRakutenLogin("user01", "secret-pass");
    ASSERT_EQ(r, -202);
    EXPECT_EQ(link.NVRakutenLogout(), 0);
    EXPECT_EQ(link.NVRakutenLogin("user01", "secret-pass"), 0);
    EXPECT_TRUE(link.IsLoggedIn());
}

TEST_F(NVLinkRakuten, VoteAnswersFlagsAmountsAndKeepsALedgerWithoutSecrets)
{
    int amount = -1, count = -1, limit = -1;
    std::string flags;
    EXPECT_EQ(link.NVRakutenVote("7391", NarLine(3, 2), 0, amount, count, limit, flags), -301) << "not logged in";
    ASSERT_EQ(link.NVRakutenLogin("user01", "secret-pass"), 0);
    EXPECT_EQ(link.NVRakutenVote("0000", NarLine(3, 2), 0, amount, count, limit, flags), -301) << "wrong PIN";

    // Three lines in one call: only the first can be bought, which shows that a bad line is
    // refused on its own and does not sink the batch.
    std::string batch = NarLine(3, 2) + NarLine(17, 1) + NarLine(5, 1, '4');
    ASSERT_EQ(link.NVRakutenVote("7391", batch, 0, amount, count, limit, flags), 0);
    EXPECT_EQ(flags, "100") << "horse 17 and the unknown local bet type 4 are refused";
    // Only the accepted line counts: 2 units at 100 yen. The balance falls by the same 200 and the
    // daily line count by one, so refused lines use up neither.
    EXPECT_EQ(amount, 200);
    EXPECT_EQ(limit, TSimulatedNVLink::StartBalance - 200);
    EXPECT_EQ(count, TSimulatedNVLink::MaxLinesPerDay - 1);

    // A vote error with "8" in the middle of its digits keeps the login.
    EXPECT_EQ(link.NVRakutenVote("7391", NarLine(3, 99999), 0, amount, count, limit, flags), -10801);
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(flags, "0");
    EXPECT_EQ(link.NVRakutenVote("7391", "", 0, amount, count, limit, flags), -10802);
    EXPECT_TRUE(link.IsLoggedIn());

    ASSERT_EQ(link.NVRakutenNyukin(), 0);
    ASSERT_EQ(link.NVRakutenVote("7391", NarLine(4, 1), 0, amount, count, limit, flags), 0);
    // The two good votes cost 200 and 100, hence 300 off the start balance, and the deposit made
    // between them is added.
    EXPECT_EQ(limit, TSimulatedNVLink::StartBalance - 300 + TSimulatedNVLink::DepositAmount);

    std::string ledger = Ledger();
    EXPECT_NE(ledger.find(NarLine(3, 2)), std::string::npos);
    EXPECT_NE(ledger.find("DEPOSIT"), std::string::npos);
    std::ifstream ini(SimulatorSettingsPath(), std::ios::binary);
    std::stringstream settings;
    settings << ini.rdbuf();
    for (const std::string& secret : {"secret-pass", "7391"}) {
        EXPECT_EQ(ledger.find(secret), std::string::npos) << secret;
        EXPECT_EQ(settings.str().find(secret), std::string::npos) << secret;
    }
}

TEST_F(NVLinkRakuten, AccountDialogLoginAndInjectedFaults)
{
    EXPECT_EQ(link.NVRakutenLogin("show", "form"), -2) << "no dialog installed";
    // The id "show" with the password "form" asks for the account dialog, and the login goes on
    // with what this callback fills in; returning true accepts the entry.
    SetFeedDialogs({nullptr, [](std::string& id, std::string& pw) {
                        id = "user01";
                        pw = "secret-pass";
                        return true;
                    }});
    EXPECT_EQ(link.NVRakutenLogin("show", "form"), 0);
    EXPECT_EQ(link.LoginId(), "user01");
    SetFeedDialogs({});

    link.Link().Faults().Set("Login", -504);
    // Without the logout the link would still be logged in, and a second login has an answer of
    // its own, -202.
    link.NVRakutenLogout();
    EXPECT_EQ(link.NVRakutenLogin("user01", "secret-pass"), -504);
}

} // namespace

// Every betting call of both services tells its outcome in the service's own window.
TEST_F(NVLinkRakuten, EveryCallOfBothServicesHandsTheUserAReceipt)
{
    // Gathers the receipts in call order. The dialog callback holds a reference to this vector, so
    // it has to be taken out again before the test ends.
    std::vector<TBetReceipt> shown;
    TFeedDialogs dialogs;
    dialogs.betResult = [&](const TBetReceipt& r) { shown.push_back(r); };
    SetFeedDialogs(dialogs);
    ASSERT_TRUE(SimulatorAccounts::AddIpat("INET0001", "12345678", "4321", "9876"));
    // A stake of 15 units, so one line costs 1500 yen and the doubled batch 3000.
    std::string jra =
        std::string("0") + "0106" + "05" + "11" + "0" + "1" + "001" + std::string(51, '0') + "00015" + "00";
    const std::wstring central(jra.begin(), jra.end());
    std::int32_t out[4];
    std::wstring accept;
    // The NV link hands this window on to its receipts, while IPATBet gets its parent, 42, as an
    // argument of each call.
    link.SetParentHWnd(77);
    int amount = 0, count = 0, limit = 0;
    std::string flags;

    IPATBet(42, "INET0001", "12345678", "4321", "9876", central + central, 0, &out[0], &out[1], &out[2], &out[3],
            &accept);
    IPATBet(42, "INET0001", "12345678", "0000", "9876", central, 0, &out[0], &out[1], &out[2], &out[3], &accept);
    link.NVRakutenLogin("user01", "wrong");
    // A login that succeeds gives no receipt either, so the six calls leave four.
    link.NVRakutenLogin("user01", "secret-pass");
    link.NVRakutenVote("7391", NarLine(3, 2) + NarLine(17, 1), 0, amount, count, limit, flags);
    link.NVRakutenLogin("user01", "secret-pass"); // -202: the caller's to close, no window
    SetFeedDialogs({});

    struct
    {
        const char* service;
        std::intptr_t parent;
        int code, lines;
        std::int64_t amount;
        int bought;
        std::int64_t boughtAmount, balance;
        bool login;
        const char* meaning;
    } expected[] = {
        {"IPAT", 42, 0, 2, 3000, 2, 3000, WagexService::StartBalance - 3000, false, ""},
        {"IPAT", 42, -301, 1, 1500, 0, 0, -1, false,
         "INET-ID・加入者番号・暗証番号・P-ARS番号のいずれかが正しくありません"},
        {"楽天競馬", 77, -301, 0, 0, 0, 0, -1, true, "楽天ID・パスワード・暗証番号のいずれかが正しくありません"},
        {"楽天競馬", 77, 0, 2, 300, 1, 200, TSimulatedNVLink::StartBalance - 200, false, ""},
    };
    // Must end the test on a difference, because the loop uses the same index for both lists.
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TBetReceipt& r = shown[i];
        const auto& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Service, e.service);
        EXPECT_EQ(r.Parent, e.parent);
        EXPECT_EQ(r.Code, e.code);
        EXPECT_EQ(r.Lines, e.lines);
        EXPECT_EQ(r.Amount, e.amount);
        EXPECT_EQ(r.Bought, e.bought);
        EXPECT_EQ(r.BoughtAmount, e.boughtAmount);
        EXPECT_EQ(r.Balance, e.balance);
        EXPECT_EQ(r.Login, e.login);
        EXPECT_EQ(r.Meaning, e.meaning);
    }
}
