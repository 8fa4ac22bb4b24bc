/*
 * Tests the two feed checks, one for the shape of files and records and one for agreement between
 * records, and the hoofgen program that writes sample feeds. Good feeds must pass, and then one
 * fault at a time is planted and the message has to name it. The generator runs as a separate
 * process, so its tests are skipped when it has not been built. The last test reads a generated
 * feed through the simulated control.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "services/FeedTestSupport.h"
#include "foundation/UnitSjis.h"
#include "services/FeedValidator.h"

namespace fs = std::filesystem;

namespace {

// The defaults give a stored file name for 6 January 2024; a case names only the kind it needs.
std::string Name(const char* kind, const char* date = "20240106", const char* stamp = "20240105180000")
{
    return MakeFeedFileName(TFeedService::JV, kind, date, stamp);
}

TEST(FeedFileName, ShapeAsTheImportFormatterReadsIt)
{
    TFeedFileName f;
    ASSERT_TRUE(ParseFeedFileName("RADW2024010620240105180000.jvd", f));
    EXPECT_EQ(f.Kind, "RA");
    EXPECT_EQ(f.DataDate, "20240106");
    EXPECT_EQ(f.TimeStamp, "20240105180000");
    EXPECT_TRUE(ParseFeedFileName("UMDW2024999920240105180000.nvd", f)) << "a whole year";
    EXPECT_TRUE(ParseFeedFileName("HCDW2024019920240105180000.jvd", f)) << "a whole month";
    // Each name breaks one part: month 13, month 99 with a real day, the extension, the DW mark, a
    // digit missing from the stamp, and month 13 in the stamp.
    for (const char* bad :
         {"RADW2024139920240105180000.jvd", "RADW2024990120240105180000.jvd", "RADW2024010620240105180000.txt",
          "RAXX2024010620240105180000.jvd", "RADW202401062024010518000.jvd", "RADW2024010620241305180000.jvd"})
        EXPECT_FALSE(ParseFeedFileName(bad, f)) << bad;
}

TEST(FeedValidator, AcceptsAGoodFeedAndNamesEachFault)
{
    TFeedFixture fx;
    const std::string root = fx.JVFeed();
    WriteFeedFile(root + "/RACE", Name("RA"), {FeedRecord("RA"), FeedRecord("RA")});
    WriteFeedFile(root + "/RT/0B14/20240106",
                  MakeFeedFileName(TFeedService::JV, "WE", "20240106", "20240106090000", true), {FeedRecord("WE")});
    std::ofstream(root + "/VideoList.txt") << "202401060511\r\n";
    TFeedCheck good = CheckFeedFolder(root);
    // The message is built only when the check fails, so Problems[0] is read only when there is a
    // problem to show.
    EXPECT_TRUE(good.Ok()) << good.Problems[0].File << ": " << good.Problems[0].Message;
    // The RACE file and the realtime file make 2, with two records and one making 3. The video
    // list is accepted but not counted as a feed file.
    EXPECT_EQ(good.Files, 2);
    EXPECT_EQ(good.Records, 3);

    std::string shortRecord = FeedRecord("SE");
    // Taking out one byte leaves the CR LF in place but a byte early, so the record is one short
    // of its kind's length.
    shortRecord.erase(100, 1);
    std::string withNul = FeedRecord("HR");
    // The length stays right here, so only the NUL itself can be reported.
    withNul[50] = '\0';
    struct Case
    {
        const char* Name;
        std::string File;
        std::vector<std::string> Records;
        std::string Expected;
    };
    // Each case writes a single file into RACE and gives a part of the message expected. The
    // realtime case has a sound name and record and is wrong only by its place.
    const std::vector<Case> cases{
        {"mixed kinds", Name("RA"), {FeedRecord("RA"), FeedRecord("SE")}, "record of kind SE in a file of kind RA"},
        {"short record", Name("SE"), {FeedRecord("SE"), shortRecord}, "short record"},
        {"NUL byte", Name("HR"), {withNul}, "NUL"},
        {"foreign name", "race.dat", {FeedRecord("RA")}, "file name"},
        {"unknown kind", Name("ZZ"), {FeedRecord("RA")}, "unknown record kind"},
        {"empty file", Name("UM"), {}, "no record"},
        {"realtime outside RT",
         MakeFeedFileName(TFeedService::JV, "WE", "20240106", "20240106090000", true),
         {FeedRecord("WE")},
         "outside RT"},
    };
    for (const Case& c : cases) {
        const std::string folder = fx.FFolder / "bad";
        // Removes the file of the case before, since the check looks at the whole folder and would
        // report the old fault first.
        fs::remove_all(folder);
        WriteFeedFile(folder + "/RACE", c.File, c.Records);
        TFeedCheck check = CheckFeedFolder(folder);
        // Has to end the test when nothing was found, because the next line reads the first
        // problem.
        ASSERT_FALSE(check.Ok()) << c.Name;
        EXPECT_NE(check.Problems[0].Message.find(c.Expected), std::string::npos)
            << c.Name << ": " << check.Problems[0].Message;
    }
}

// The generator is a program of its own, built beside the tests.
std::string HoofgenPath()
{
    return QCoreApplication::applicationDirPath().toStdString() + "/../tools/hoofgen";
}

// Maps each file's path, relative to the root, to the SHA-256 of its bytes. Relative paths let two
// feeds in different folders be compared with one ==, which then covers missing and extra files
// too.
std::map<std::string, QByteArray> Digests(const std::string& root)
{
    std::map<std::string, QByteArray> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        QFile f(QString::fromStdString(e.path().string()));
        f.open(QIODevice::ReadOnly);
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        out[fs::relative(e.path(), root).string()] = h.result();
    }
    return out;
}

int RunHoofgen(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromStdString(HoofgenPath()), args);
    // A program that does not start or needs more than two minutes gives -1, which differs from
    // the 0 and 1 that the tests expect from hoofgen.
    if (!p.waitForFinished(120000)) return -1;
    return p.exitCode();
}

TEST(FeedGenerator, SameBaseDateSameBytesAndAValidFeed)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string a = folder / "a", b = folder / "b";
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(a)}), 0);
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(b)}), 0);
    auto da = Digests(a), db = Digests(b);
    EXPECT_GT(da.size(), 50u);
    // Compared as a bool, so that a failure prints this sentence and not two long lists of
    // digests.
    EXPECT_TRUE(da == db) << "the same base date must give the same bytes";

    for (const char* service : {"JV", "NV"}) {
        TFeedCheck check = CheckFeedFolder(a + "/" + service);
        EXPECT_TRUE(check.Ok()) << check.Problems[0].File << ": " << check.Problems[0].Message;
        EXPECT_GT(check.Records, 1000);
    }
    // The stored kinds a user's first import finds, and the realtime data of the base day.
    for (const char* path : {"JV/RACE", "JV/DIFN", "JV/BLDN", "JV/SLOP", "JV/MING", "JV/RT/0B30", "JV/RT/0B14/20240106",
                             "NV/RACE", "NV/DIFN", "NV/NOSI", "NV/CHAN", "NV/RT/0B11/20240106"})
        EXPECT_TRUE(fs::is_directory(a + "/" + path)) << path;

    // Month 13 does not exist; the program has to end with code 1, which RunHoofgen tells apart
    // from a run that failed to start.
    ASSERT_EQ(RunHoofgen({"--date", "20241301"}), 1) << "a bad date is refused";
}

// Changes the first record of a kind below a folder for which `pick` holds; false when
// no record qualifies. `undo` takes the file and its bytes before the change.
bool PatchFirst(const std::string& folder, const std::string& kind, const std::function<bool(std::string&)>& pick,
                std::pair<fs::path, std::string>* undo = nullptr)
{
    const std::size_t width = FeedRecordLength(kind);
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().rfind(kind + "DW", 0) == 0) files.push_back(e.path());
    // The directory iterator gives files in no fixed order. Sorting makes the first matching
    // record the same one in every run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
            // The callback works on a copy, so changes it makes before returning false are dropped
            // and the file stays as it was.
            std::string rec = bytes.substr(at, width);
            if (!pick(rec)) continue;
            if (undo) *undo = {f, bytes};
            // The callback must keep the record's length. Records have no separator beyond their
            // fixed width, so a longer or shorter one would shift all that follow.
            bytes.replace(at, width, rec);
            // The stream is a temporary that closes at the end of this statement, so the change is
            // on disk before the function returns.
            std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
            return true;
        }
    }
    return false;
}

// The first record of a kind below a folder for which `pick` holds, or empty.
std::string FirstRecord(const std::string& folder, const std::string& kind,
                        const std::function<bool(const std::string&)>& pick)
{
    std::string found;
    PatchFirst(folder, kind, [&](std::string& r) {
        if (found.empty() && pick(r)) found = r;
        // Answering false for each record makes PatchFirst walk on without writing, so this search
        // leaves the feed unchanged. The walk does not stop at the match, hence the test for an
        // empty result above.
        return false;
    });
    return found;
}

// Generates one feed, checks that it agrees with itself, then damages a single record per case and
// expects the check to name that disagreement. The good result at the start is what ties each
// later problem to its damage.
TEST(FeedGenerator, RecordsAgreeWithEachOtherAndADisagreementIsNamed)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string feed = folder / "feed";
    // A Friday: the last week-end run, the next one drawn or before the draw; two week-ends
    // before it, the fourth Sunday with its race abroad and a Banei day.
    ASSERT_EQ(RunHoofgen({"--date", "20240202", "--days", "13", "--out", QString::fromStdString(feed)}), 0);
    const TFeedCheck good = CheckFeedReferences(feed);
    EXPECT_TRUE(good.Ok()) << good.Problems[0].File << ": " << good.Problems[0].Message;

    // Taken from the feed before any damage: a parent's number, a horse that ran abroad and an
    // owner. Later cases copy them into other records to make a conflict out of values that are
    // valid in themselves.
    const std::string flatDam =
        FirstRecord(feed + "/JV", "UM", [](const std::string&) { return true; }).substr(250, 10);
    const std::string abroad =
        FirstRecord(feed + "/JV", "SE", [](const std::string& r) { return r[2] == 'B'; }).substr(30, 10);
    const std::string owner = FirstRecord(feed + "/NV", "NN", [](const std::string&) { return true; });
    ASSERT_EQ(abroad.size(), 10u) << "the sample has a race abroad";
    // These conditions read fixed byte offsets: course 83 at 19 in a race or runner record, a
    // horse number starting with 21 at 11, and a time other than 0000 at 338.
    const auto banei = [](const std::string& r) { return r.compare(19, 2, "83") == 0; };
    const auto baneiHorse = [](const std::string& r) { return r.compare(11, 2, "21") == 0; };
    const auto finished = [](const std::string& r) { return r[2] == '7' && r.compare(338, 4, "0000") != 0; };

    struct Case
    {
        const char* Name;
        const char* Service;
        const char* Kind;
        // Changes the record and returns true, or returns false to pass it over. The lambdas use
        // the comma operator for this: in "test && (replace, true)" the edit runs only when the
        // test holds.
        std::function<bool(std::string&)> Damage;
        const char* Expected;
    };
    // Each edit writes as many bytes as it replaces, so the record keeps its width and the fault
    // found is the planted one, not a broken length.
    const std::vector<Case> cases{
        {"a runner's horse missing", "JV", "SE", [](std::string& r) { return r.replace(30, 10, "2019199999"), true; },
         "horse not in the masters"},
        {"a runner's jockey missing", "NV", "SE", [](std::string& r) { return r.replace(296, 5, "39999"), true; },
         "NK 39999 not in the masters"},
        {"a Banei runner numbered as a flat horse", "NV", "SE",
         [&](std::string& r) { return banei(r) && (r.replace(30, 10, "2019300001"), true); }, "without a Banei number"},
        {"a refund without its runner", "JV", "HR",
         [](std::string& r) { return r[49] == '1' && (r.replace(58, 28, std::string(28, '0')), true); },
         "refunded horse numbers differ"},
        {"an excluded horse missing", "JV", "JG", [](std::string& r) { return r.replace(27, 10, "2019199999"), true; },
         "not in the masters"},
        {"a starter too many", "JV", "RA",
         [](std::string& r) { return r[2] == '7' && (r.replace(883, 2, "19"), true); }, "starters"},
        {"a favourite less popular than an outsider", "NV", "SE",
         [](std::string& r) { return r.compare(363, 2, "01") == 0 && (r.replace(363, 2, "18"), true); },
         "more popular"},
        {"a dead heat paid once", "JV", "HR",
         [](std::string& r) {
             // Looks for a race with a second winner, where the field at 115 is neither blank nor
             // 00, and blanks that 13-byte payout entry. One payout is then left for two winners.
             return r.compare(115, 2, "  ") != 0 && r.compare(115, 2, "00") != 0 &&
                    (r.replace(115, 13, std::string(13, ' ')), true);
         },
         "winners"},
        {"a horse born before its parents", "JV", "UM", [](std::string& r) { return r.replace(38, 4, "1990"), true; },
         "years before it"},
        // Race types and classes of the ages that run.
        {"older horses in a race for two-year-olds", "NV", "RA",
         [&](std::string& r) { return !banei(r) && r.compare(616, 2, "13") == 0 && (r.replace(616, 2, "11"), true); },
         "-year-old in a race for サラ系２歳"},
        {"a local class for two-year-olds in a race for older horses", "NV", "RA",
         [&](std::string& r) {
             // The class name is five full-width characters, 10 bytes in Shift-JIS, so 50 spaces
             // fill the field of 60.
             return !banei(r) && (r.replace(637, 60, Utf8ToSjis("サラ系２歳") + std::string(50, ' ')), true);
         },
         "the class サラ系２歳 in a race for サラ系３歳上"},
        {"a race for three-year-olds without their class", "JV", "RA",
         [](std::string& r) { return r.compare(616, 2, "12") == 0 && (r.replace(622, 12, "000000703000"), true); },
         "no class for the 3-year-old runners"},
        {"a flat runner faster than a racehorse", "JV", "SE",
         [&](std::string& r) { return finished(r) && (r.replace(338, 4, "0300"), true); }, "a runner timed 0300"},
        // Banei races and horses.
        {"a Banei race of a flat race type", "NV", "RA",
         [&](std::string& r) { return banei(r) && (r.replace(616, 2, "13"), true); },
         "a Banei race of race type サラ系３歳上"},
        {"a Banei race run at a gallop", "NV", "SE",
         [&](std::string& r) { return banei(r) && finished(r) && (r.replace(338, 4, "0142"), true); },
         "a runner timed 0142 over 200 m"},
        {"a Banei runner with a last-3F time", "NV", "SE",
         [&](std::string& r) { return banei(r) && finished(r) && (r.replace(390, 3, "395"), true); }, "last 3F 395"},
        {"a Banei horse of the flat breed in its master", "NV", "NU",
         [&](std::string& r) { return baneiHorse(r) && (r[201] = '1', true); }, "a Banei number with breed 1"},
        {"a runner's breed differs from its master's", "NV", "SE",
         [&](std::string& r) { return banei(r) && (r[79] = 'B', true); }, "breed B, A in the masters"},
        {"an ability test's breed differs from the master's", "NV", "NS",
         [&](std::string& r) { return r.compare(25, 2, "21") == 0 && (r[72] = '1', true); },
         "breed 1, A in the masters"},
        {"a Banei horse kept at a flat course", "NV", "NU",
         [&](std::string& r) {
             // Two characters take 4 bytes in Shift-JIS, and 16 spaces fill the 20-byte field.
             return baneiHorse(r) && (r.replace(862, 20, Utf8ToSjis("姫路") + std::string(16, ' ')), true);
         },
         "a Banei horse kept at 姫路"},
        {"a local horse kept away from its trainer", "NV", "NU",
         [&](std::string& r) {
             // Tied to one trainer, because the expected message names both him and his course.
             return !baneiHorse(r) && r.compare(849, 5, "32001") == 0 &&
                    (r.replace(862, 20, Utf8ToSjis("佐賀") + std::string(16, ' ')), true);
         },
         "its trainer 32001 at 門別"},
        {"a Banei horse out of a flat horse's dam", "NV", "NU",
         [&](std::string& r) { return baneiHorse(r) && (r.replace(250, 10, flatDam), true); }, "shares the parent"},
        // People, owners and a run abroad.
        {"a jockey licensed as a child", "JV", "KS",
         [](std::string& r) {
             // Sets the licence date from the birth year in the same record: someone born in 1980
             // would get 19900401, long before turning 16.
             return r.replace(17, 8, std::to_string(std::stoi(r.substr(33, 4)) + 10) + "0401"), true;
         },
         "before the 16th birthday"},
        {"a trainer licensed before his birth", "NV", "NC",
         [](std::string& r) { return r.replace(17, 8, std::to_string(std::stoi(r.substr(33, 4)) - 1) + "0401"), true; },
         "before the 16th birthday"},
        {"two owners of one name", "NV", "NN",
         [&](std::string& r) {
             // Passes over the owner whose name is copied; giving him his own name would change
             // nothing and leave no fault to find.
             return r.compare(11, 6, owner, 11, 6) != 0 && (r.replace(81, 64, owner, 81, 64), true);
         },
         "also names"},
        {"a horse abroad that ran at home the day before", "JV", "SE",
         [&](std::string& r) {
             // Puts the horse that ran abroad on 28 January into a home race of the 27th. Only
             // runners of that day with a finished race qualify.
             return r.compare(11, 8, "20240127") == 0 && r[2] == '7' && (r.replace(30, 10, abroad), true);
         },
         "runs abroad on 20240128 and at home on 20240127"},
    };
    for (const Case& c : cases) {
        std::pair<fs::path, std::string> undo;
        if (!PatchFirst(feed + "/" + c.Service, c.Kind, c.Damage, &undo)) {
            // Goes on with the next case, so a sample that lacks one kind of record does not hide
            // the results of the others.
            ADD_FAILURE() << c.Name << ": the sample has no record to damage";
            continue;
        }
        const TFeedCheck check = CheckFeedReferences(feed);
        // Puts the old bytes back before any assertion, as a failed ASSERT leaves the test at
        // once. Each case thus starts from the undamaged feed.
        std::ofstream(undo.first, std::ios::binary | std::ios::trunc) << undo.second;
        ASSERT_FALSE(check.Ok()) << c.Name;
        // One damaged record can upset several rules, so the expected text may stand in any of the
        // problems and not just the first.
        EXPECT_TRUE(std::any_of(check.Problems.begin(), check.Problems.end(),
                                [&](const TFeedProblem& p) { return p.Message.find(c.Expected) != std::string::npos; }))
            << c.Name << ": " << check.Problems[0].Message;
    }
}

// Running into an earlier feed must clear its old files. A folder holding something else must be
// refused with code 1, keep its file and gain no feed.
TEST(FeedGenerator, ReplacesAnEarlierFeedButNoOtherFolder)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string feed = folder / "feed", home = folder / "home";
    fs::create_directories(feed + "/JV/RACE");
    fs::create_directories(feed + "/NV");
    // A file of this name is not part of a new feed, so its absence afterwards shows that the old
    // folder was replaced and not written over.
    std::ofstream(feed + "/JV/RACE/old.jvd") << "old";
    fs::create_directories(home);
    std::ofstream(home + "/notes.txt") << "mine";

    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(feed)}), 0);
    EXPECT_FALSE(fs::exists(feed + "/JV/RACE/old.jvd"));
    EXPECT_TRUE(fs::is_directory(feed + "/NV/RACE"));

    EXPECT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(home)}), 1);
    EXPECT_TRUE(fs::exists(home + "/notes.txt"));
    EXPECT_FALSE(fs::exists(home + "/JV"));
}

TEST(FeedGenerator, ServedThroughTheSimulatedControl)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TFeedFixture fx;
    // Writes the feed into the fixture's program folder and points the simulated controls there,
    // so it must run before the link is created.
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(fx.FFolder / "feed"),
                          "--point-controls", QString::fromStdString(fx.FFolder.Path())}),
              0);
    auto link = DataServiceFactory::CreateJVLink();
    ASSERT_EQ(link->JVInit("SA914207/SD583912/Hoofline/Ver.1.7.1"), 0);
    int reads = 0, downloads = 0;
    std::string last;
    // A from-time in the year 2000 lies before all stamps of this feed, so the open covers every
    // RACE file.
    ASSERT_EQ(link->JVOpen("RACE", "20000101000000", 1, reads, downloads, last), 0);
    EXPECT_GT(reads, 0);
    // Static storage keeps these 110000 bytes off the stack.
    static char buf[110000];
    std::string file;
    std::int64_t records = 0, bytes = 0;
    for (int n; (n = link->JVGets(buf, sizeof(buf), file)) != 0;) {
        ASSERT_GE(n, -1);
        if (n > 0)
            ++records;
        else
            bytes += link->CurrentReadFileSize();
    }
    EXPECT_GT(records, 100);
    EXPECT_EQ(bytes / 1000, link->TotalReadFileSize());
    link->JVClose();
    // The realtime open needs the close before it. The key is a race of the base day, for which
    // the generator has written odds.
    EXPECT_EQ(link->JVRTOpen("0B30", "202401060601"), 0);
    link->JVClose();
}

} // namespace
