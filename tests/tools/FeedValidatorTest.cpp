/*
 * Tests the feed checker, the feed generator and the figures report on feeds written to disk. The
 * first tests run the checker and the built tools over small or generated feeds. The later ones
 * compose records in memory, write them as a feed and compare what the checker or the report says
 * with a known answer, mostly after one deliberate damage to a sound feed. Byte positions count
 * from 0 and are repeated in builders, picks and damages, so a field that moves in one of them
 * must move in the others.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "services/FeedTestSupport.h"
#include "foundation/UnitSjis.h"
#include "FeedCheckCommon.h"
#include "FeedFigures.h"
#include "FeedValidator.h"

namespace fs = std::filesystem;

namespace {

// The fixed date and stamp make two calls with the same kind return the same name, so a test can
// write a file and later look for that name in a tool's output.
std::string Name(const char* kind, const char* date = "20240106", const char* stamp = "20240105180000")
{
    return MakeFeedFileName(TFeedService::JV, kind, date, stamp);
}

// Checks a sound folder first and the faulty ones after it. Without the sound part, a checker that
// refuses whatever it is given would pass the fault cases.
TEST(FeedValidator, AcceptsAGoodFeedAndNamesEachFault)
{
    TFeedFixture fx;
    const std::string root = fx.JVFeed();
    WriteFeedFile(root + "/RACE", Name("RA"), {FeedRecord("RA"), FeedRecord("RA")});
    WriteFeedFile(root + "/RT/0B14/20240106",
                  MakeFeedFileName(TFeedService::JV, "WE", "20240106", "20240106090000", true), {FeedRecord("WE")});
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // check. The text file is neither a fault nor counted: three files lie below the root, Files
    // is 2, and Records is 2 + 1.
    std::ofstream(root + "/VideoList.txt") << "202401060511\r\n";
    TFeedCheck good = CheckFeedFolder(root);
    // gtest evaluates the streamed message when the expectation fails and not otherwise, so
    // Problems[0] is not read from an empty list. The other expectations here that print a first
    // problem rely on this too.
    EXPECT_TRUE(good.Ok()) << good.Problems[0].File << ": " << good.Problems[0].Message;
    EXPECT_EQ(good.Files, 2);
    EXPECT_EQ(good.Records, 3);

    // Taking out one byte leaves the record one byte short, while the NUL below overwrites a byte
    // and keeps the length. The two cases therefore reach different checks.
    std::string shortRecord = FeedRecord("SE");
    shortRecord.erase(100, 1);
    std::string withNul = FeedRecord("HR");
    withNul[50] = '\0';
    // File is the name on disk and Records its content, so a case can set the two against each
    // other. Expected is a piece of the message, not the whole of it.
    struct Case
    {
        const char* Name;
        std::string File;
        std::vector<std::string> Records;
        std::string Expected;
    };
    // A case spoils one thing and leaves the rest sound: "unknown kind" is a good RA record under
    // a name of kind ZZ, and "realtime outside RT" is a good WE file that is wrong just because it
    // lies in RACE.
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
        // Empties the folder so that a file of the case before cannot supply the first problem. On
        // the first pass the folder does not exist, which remove_all accepts without an error.
        fs::remove_all(folder);
        WriteFeedFile(folder + "/RACE", c.File, c.Records);
        TFeedCheck check = CheckFeedFolder(folder);
        // Has to be an ASSERT: it leaves the test when no problem was found, before the next
        // statement reads Problems[0].
        ASSERT_FALSE(check.Ok()) << c.Name;
        EXPECT_NE(check.Problems[0].Message.find(c.Expected), std::string::npos)
            << c.Name << ": " << check.Problems[0].Message;
    }
}

// The generator is a program of its own, built beside the tests.
std::string HoofgenPath()
{
    // The path starts at the folder of the test program and not at the working directory, so the
    // tool is found from wherever the tests are started.
    return QCoreApplication::applicationDirPath().toStdString() + "/../tools/hoofgen";
}

// Maps the path of each regular file, relative to root, to the SHA-256 of its bytes. Relative keys
// let two feeds in different folders be compared with one ==, which notices a missing file, an
// extra file and changed bytes alike.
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

// Runs the generator to its end and returns its exit code. A process that does not start, or does
// not finish within 120 seconds, gives -1, which matches neither the 0 nor the 1 that the callers
// expect.
int RunHoofgen(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromStdString(HoofgenPath()), args);
    if (!p.waitForFinished(120000)) return -1;
    return p.exitCode();
}

// feedcheck numbers records from 1, as an editor numbers the lines of a data file.
TEST(FeedValidator, FeedcheckNumbersRecordsFromOne)
{
    // Runs the built program rather than calling the checker, because the numbering in its printed
    // text and its exit code are what is under test.
    const std::string feedcheck = QCoreApplication::applicationDirPath().toStdString() + "/../tools/feedcheck";
    if (!fs::exists(feedcheck)) GTEST_SKIP() << "feedcheck is not built";
    TFeedFixture fx;
    std::string withNul = FeedRecord("HR");
    withNul[50] = '\0';
    const std::string folder = fx.FFolder / "one";
    // The sound record goes first and the spoilt one second. Counted from 0 the fault would be in
    // record 1, so the expected "record 2" tells the two ways of counting apart.
    WriteFeedFile(folder, Name("HR"), {FeedRecord("HR"), withNul});
    QProcess p;
    p.start(QString::fromStdString(feedcheck), {QString::fromStdString(folder + "/" + Name("HR"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find(Name("HR") + ": record 2: record holds a NUL byte"), std::string::npos) << out;
    // A fault in the data is reported through exit code 1 as well as in the text.
    EXPECT_EQ(p.exitCode(), 1);
}

// Runs the generator twice with the same arguments into two folders and compares the digests, then
// checks the content of the first feed. The second feed needs no check of its own, since equal
// digests mean equal files.
TEST(FeedGenerator, SameBaseDateSameBytesAndAValidFeed)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string a = folder / "a", b = folder / "b";
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(a)}), 0);
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(b)}), 0);
    auto da = Digests(a), db = Digests(b);
    // Two empty folders would also compare equal, so the feed must first be shown to hold a fair
    // number of files.
    EXPECT_GT(da.size(), 50u);
    EXPECT_TRUE(da == db) << "the same base date must give the same bytes";

    for (const char* service : {"JV", "NV"}) {
        TFeedCheck check = CheckFeedFolder(a + "/" + service);
        EXPECT_TRUE(check.Ok()) << check.Problems[0].File << ": " << check.Problems[0].Message;
        // A folder with hardly any records could pass the check for want of anything to fault, so
        // a minimum count is asked of each service.
        EXPECT_GT(check.Records, 1000);
    }
    // The stored kinds a user's first import finds, and the realtime data of the base day.
    for (const char* path : {"JV/RACE", "JV/DIFN", "JV/BLDN", "JV/SLOP", "JV/MING", "JV/RT/0B30", "JV/RT/0B14/20240106",
                             "NV/RACE", "NV/DIFN", "NV/NOSI", "NV/CHAN", "NV/RT/0B11/20240106"})
        EXPECT_TRUE(fs::is_directory(a + "/" + path)) << path;

    // Month 13 does not exist. The run has to end with exit code 1, not with the 0 of a feed made
    // for some other day.
    ASSERT_EQ(RunHoofgen({"--date", "20241301"}), 1) << "a bad date is refused";
}

// Changes the first record of a kind below a folder for which `pick` holds; false when
// no record qualifies. `undo` takes the file and its bytes before the change.
bool PatchFirst(const std::string& folder, const std::string& kind, const std::function<bool(std::string&)>& pick,
                std::pair<fs::path, std::string>* undo = nullptr)
{
    // Records of a kind have one fixed length, so the file is walked in steps of this width and
    // needs no search for line ends.
    const std::size_t width = FeedRecordLength(kind);
    std::vector<fs::path> files;
    // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
    // name begins with the kind followed by "DW".
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().rfind(kind + "DW", 0) == 0) files.push_back(e.path());
    // Directory iterators promise no order. Sorting makes "the first record" the same one on each
    // run and each machine.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The condition stops before a partial record at the end of the file, so pick gets a full
        // width of bytes and can use fixed positions.
        for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
            // pick works on a copy. What it changes in a record that it then turns down is
            // dropped, and the file is written just for an accepted record.
            std::string rec = bytes.substr(at, width);
            if (!pick(rec)) continue;
            // Must come before the replace below, which changes the same string; afterwards the
            // old bytes would be gone.
            if (undo) *undo = {f, bytes};
            // pick has to keep the length of the record. A longer or shorter one would shift the
            // records behind it off their positions.
            bytes.replace(at, width, rec);
            // The stream is a temporary, so the file is flushed and closed by the end of the
            // statement and the checker can read it at once.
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
    // Borrows the walk of PatchFirst without its write: the inner function returns false for each
    // record, so no file changes and the walk goes to the end. The found.empty() test keeps the
    // first match and ignores the later ones.
    std::string found;
    PatchFirst(folder, kind, [&](std::string& r) {
        if (found.empty() && pick(r)) found = r;
        return false;
    });
    return found;
}

// Generates one feed, shows that it is sound, and then for each case damages one record on disk,
// checks the whole feed and puts the old bytes back. The generator runs once, because a run per
// case would be slow.
TEST(FeedGenerator, RecordsAgreeWithEachOtherAndADisagreementIsNamed)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string feed = folder / "feed";
    // A Friday: the last week-end run, the next one drawn or before the draw; two week-ends
    // before it, the fourth Sunday with its race abroad and a Banei day.
    ASSERT_EQ(RunHoofgen({"--date", "20240202", "--days", "13", "--out", QString::fromStdString(feed)}), 0);
    // The rest of the test needs this to hold: a fault already present in the feed could be
    // mistaken for the effect of a damage.
    const TFeedCheck good = CheckFeedReferences(feed);
    EXPECT_TRUE(good.Ok()) << good.Problems[0].File << ": " << good.Problems[0].Message;

    // Samples taken from the generated feed rather than written as constants, so that the damages
    // below use numbers that really occur in it. This is the dam, at 250, of the first JV horse.
    const std::string flatDam =
        FirstRecord(feed + "/JV", "UM", [](const std::string&) { return true; }).substr(250, 10);
    // An 'B' in byte 2 marks the records of a race abroad; the horse number of such a runner
    // stands at 30.
    const std::string abroad =
        FirstRecord(feed + "/JV", "SE", [](const std::string& r) { return r[2] == 'B'; }).substr(30, 10);
    const std::string owner = FirstRecord(feed + "/NV", "NN", [](const std::string&) { return true; });
    ASSERT_EQ(abroad.size(), 10u) << "the sample has a race abroad";
    // Bytes 19 and 20 hold the course code in race records, and 83 is the Banei course. The next
    // function asks the same of a horse master, where a Banei number begins with 21.
    const auto banei = [](const std::string& r) { return r.compare(19, 2, "83") == 0; };
    const auto baneiHorse = [](const std::string& r) { return r.compare(11, 2, "21") == 0; };
    // State 7 together with a time other than 0000 selects a runner with a result, so the cases
    // about times do not pick a horse that has none.
    const auto finished = [](const std::string& r) { return r[2] == '7' && r.compare(338, 4, "0000") != 0; };

    // Damage both chooses and changes: PatchFirst offers it one record after another until it
    // returns true.
    struct Case
    {
        const char* Name;
        const char* Service;
        const char* Kind;
        std::function<bool(std::string&)> Damage;
        const char* Expected;
    };
    // The damages share one form, condition && (change, true). The comma operator throws away what
    // replace returns and yields true, and && keeps the change from happening when the record does
    // not fit.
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
             // A win payout takes 13 bytes (horse 2, yen 9, popularity 2), so the second one
             // starts at 102 + 13 = 115. Blanks or 00 there mean a single winner; this case needs
             // a race with two and erases the second.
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
             // サラ系２歳 is five characters of two bytes each in CP932, so 10 bytes and 50 blanks fill
             // the field of 60 exactly.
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
             // Two characters take 4 bytes and 16 blanks complete the 20 of the field. The horse
             // keeps its Banei number, so its place of stabling alone is wrong.
             return baneiHorse(r) && (r.replace(862, 20, Utf8ToSjis("姫路") + std::string(16, ' ')), true);
         },
         "a Banei horse kept at 姫路"},
        {"a local horse kept away from its trainer", "NV", "NU",
         [&](std::string& r) {
             // The pick wants a horse of trainer 32001, since the expected message names that
             // trainer and where he is. Moving the horse to 佐賀 leaves the trainer as he was.
             return !baneiHorse(r) && r.compare(849, 5, "32001") == 0 &&
                    (r.replace(862, 20, Utf8ToSjis("佐賀") + std::string(16, ' ')), true);
         },
         "its trainer 32001 at 門別"},
        {"a Banei horse out of a flat horse's dam", "NV", "NU",
         [&](std::string& r) { return baneiHorse(r) && (r.replace(250, 10, flatDam), true); }, "shares the parent"},
        // People, owners and a run abroad.
        {"a jockey licensed as a child", "JV", "KS",
         [](std::string& r) {
             // Computes the licence date at 17 from the year of birth at 33, so it fits whichever
             // jockey comes first: one born in 1990 would be licensed on 20000401, about the age
             // of ten.
             return r.replace(17, 8, std::to_string(std::stoi(r.substr(33, 4)) + 10) + "0401"), true;
         },
         "before the 16th birthday"},
        {"a trainer licensed before his birth", "NV", "NC",
         [](std::string& r) { return r.replace(17, 8, std::to_string(std::stoi(r.substr(33, 4)) - 1) + "0401"), true; },
         "before the 16th birthday"},
        {"two owners of one name", "NV", "NN",
         [&](std::string& r) {
             // Passes over the owner the name was taken from. Copying his own name onto him would
             // change nothing, and the case would find no fault.
             return r.compare(11, 6, owner, 11, 6) != 0 && (r.replace(81, 64, owner, 81, 64), true);
         },
         "also names"},
        {"a horse abroad that ran at home the day before", "JV", "SE",
         [&](std::string& r) {
             // Picks a run at home on the 27th and gives it the horse that runs abroad, which the
             // expected message dates to the 28th.
             return r.compare(11, 8, "20240127") == 0 && r[2] == '7' && (r.replace(30, 10, abroad), true);
         },
         "runs abroad on 20240128 and at home on 20240127"},
    };
    for (const Case& c : cases) {
        std::pair<fs::path, std::string> undo;
        // A sample without a fitting record fails this case and goes on, so one gap in the
        // generated feed does not hide the results of the others.
        if (!PatchFirst(feed + "/" + c.Service, c.Kind, c.Damage, &undo)) {
            ADD_FAILURE() << c.Name << ": the sample has no record to damage";
            continue;
        }
        const TFeedCheck check = CheckFeedReferences(feed);
        // The bytes go back before the assertions, because ASSERT_FALSE may leave the test, and
        // the next case has to start from the sound feed.
        std::ofstream(undo.first, std::ios::binary | std::ios::trunc) << undo.second;
        ASSERT_FALSE(check.Ok()) << c.Name;
        // Searches all the problems, because one damaged record can break several rules and the
        // expected one need not come first.
        EXPECT_TRUE(std::any_of(check.Problems.begin(), check.Problems.end(),
                                [&](const TFeedProblem& p) { return p.Message.find(c.Expected) != std::string::npos; }))
            << c.Name << ": " << check.Problems[0].Message;
    }

    // A runner whose race key holds no real date is a fault of its own, not one of its
    // jockey's and trainer's licences.
    std::pair<fs::path, std::string> undo;
    // Writing 0230 over month and day gives the key date 20240230, a day that no calendar has. The
    // year test ensures that the result is the date named in the message below.
    ASSERT_TRUE(PatchFirst(
        feed + "/JV", "SE",
        [](std::string& r) { return r.compare(11, 4, "2024") == 0 && (r.replace(15, 4, "0230"), true); }, &undo));
    const TFeedCheck check = CheckFeedReferences(feed);
    std::ofstream(undo.first, std::ios::binary | std::ios::trunc) << undo.second;
    EXPECT_FALSE(check.Ok()) << "a race key of 20240230";
    // An impossible date cannot be compared with a licence period, so no problem may speak of a
    // licence. The loop covers the whole list and not just the first entry.
    for (const TFeedProblem& p : check.Problems)
        EXPECT_EQ(p.Message.find("licence"), std::string::npos) << p.Message;
}

// Two targets are tried: a folder laid out like a feed, whose old content must go, and a folder
// with a foreign file, which must be refused and left as it was.
TEST(FeedGenerator, ReplacesAnEarlierFeedButNoOtherFolder)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TTempProgramFolder folder;
    const std::string feed = folder / "feed", home = folder / "home";
    // Gives the target the shape of an earlier feed, with a JV and an NV folder. The stale file
    // below shows afterwards whether the old content was removed or merely written over.
    fs::create_directories(feed + "/JV/RACE");
    fs::create_directories(feed + "/NV");
    std::ofstream(feed + "/JV/RACE/old.jvd") << "old";
    fs::create_directories(home);
    std::ofstream(home + "/notes.txt") << "mine";

    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(feed)}), 0);
    EXPECT_FALSE(fs::exists(feed + "/JV/RACE/old.jvd"));
    EXPECT_TRUE(fs::is_directory(feed + "/NV/RACE"));

    // The refusal has to come before anything is written: the user's file is still there, and no
    // JV folder has been started beside it.
    EXPECT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(home)}), 1);
    EXPECT_TRUE(fs::exists(home + "/notes.txt"));
    EXPECT_FALSE(fs::exists(home + "/JV"));
}

// Reads a generated feed through the control as the program would: open, read record by record,
// compare the sizes, close, then open realtime data.
TEST(FeedGenerator, ServedThroughTheSimulatedControl)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TFeedFixture fx;
    // The feed is written below the fixture's folder, and --point-controls is given that folder
    // itself, so the control created afterwards has a feed to serve.
    ASSERT_EQ(RunHoofgen({"--date", "20240106", "--days", "1", "--out", QString::fromStdString(fx.FFolder / "feed"),
                          "--point-controls", QString::fromStdString(fx.FFolder.Path())}),
              0);
    auto link = DataServiceFactory::CreateJVLink();
    ASSERT_EQ(link->JVInit("SA914207/SD583912/Hoofline/Ver.1.7.1"), 0);
    int reads = 0, downloads = 0;
    std::string last;
    ASSERT_EQ(link->JVOpen("RACE", "20000101000000", 1, reads, downloads, last), 0);
    EXPECT_GT(reads, 0);
    // Static storage keeps 110,000 bytes off the stack.
    static char buf[110000];
    std::string file;
    std::int64_t records = 0, bytes = 0;
    // The return value steers the loop: above 0 a record was read, 0 ends the data, and -1 marks
    // the end of one file, when its size can be added. Anything below -1 is an error and stops the
    // test.
    for (int n; (n = link->JVGets(buf, sizeof(buf), file)) != 0;) {
        ASSERT_GE(n, -1);
        if (n > 0)
            ++records;
        else
            bytes += link->CurrentReadFileSize();
    }
    EXPECT_GT(records, 100);
    // The total is given in thousands of bytes, so the byte sum is divided once at the end.
    // Dividing file by file would drop a remainder each time and come out too small.
    EXPECT_EQ(bytes / 1000, link->TotalReadFileSize());
    // The stored data is closed before the realtime data is opened on the same link.
    link->JVClose();
    EXPECT_EQ(link->JVRTOpen("0B30", "202401060601"), 0);
    link->JVClose();
}

// ---- a small world of a few days, every record of it sound ---------------------------------

std::string Digits(long long value, int width)
{
    // The width is a minimum: Digits(7, 3) gives "007", but Digits(1234, 3) gives "1234". A value
    // with too many digits therefore makes the field longer instead of being cut.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

// A record built field by field: positions from 0, numbers zero-padded, texts in CP932
// padded with blanks.
struct TBuilt
{
    // Starts from a whole record of the kind, so the length is right from the beginning and the
    // positions not set below keep what FeedRecord put there. Byte 2 holds the state of the data.
    std::string Rec;
    explicit TBuilt(const std::string& kind, char kubun = '1') : Rec(FeedRecord(kind)) { Rec[2] = kubun; }
    // Overwrites as many bytes as text has and so keeps the length, provided the text ends within
    // the record. Returning the object lets calls be chained.
    TBuilt& Put(std::size_t at, const std::string& text)
    {
        Rec.replace(at, text.size(), text);
        return *this;
    }
    TBuilt& Text(std::size_t at, std::size_t width, const std::string& utf8)
    {
        // Converts first and pads afterwards, because the width counts bytes of CP932 and not
        // characters: 山田牧場 takes 8 of its 64 bytes. Text that is too long is cut at the width,
        // even inside a character.
        std::string sjis = Utf8ToSjis(utf8);
        sjis.resize(width, ' ');
        return Put(at, sjis);
    }
    // The value must fit the width. Digits does not cut, so a number that is too large would run
    // over the start of the next field.
    TBuilt& Num(std::size_t at, std::size_t width, long long value)
    {
        return Put(at, Digits(value, static_cast<int>(width)));
    }
};

// The files of a feed as records in memory: relative path, records.
struct TWorld
{
    // The map keeps the files sorted by path, which makes "the first record" in Find well defined.
    // Within a file, the order of the vector is the order on disk.
    std::map<std::string, std::vector<std::string>> Files;

    void Add(const std::string& service, const std::string& folder, const std::string& kind, const std::string& date,
             const std::string& rec)
    {
        // The stamp is the same for all files, so records of one service, folder, kind and date
        // get the same name and gather in one file, in the order of the calls.
        const std::string name =
            MakeFeedFileName(service == "JV" ? TFeedService::JV : TFeedService::NV, kind, date, "20240101120000");
        Files[service + "/" + folder + "/" + name].push_back(rec);
    }
    void Write(const std::string& root) const
    {
        // Clears the folder first. Otherwise a file that exists in the world written before, and
        // not in this one, would stay and be checked along with it.
        fs::remove_all(root);
        for (const auto& [path, recs] : Files) {
            const fs::path p = fs::path(root) / path;
            WriteFeedFile(p.parent_path().string(), p.filename().string(), recs);
        }
    }
    // The first record of a kind for which pick holds, with its file and number.
    struct TFound
    {
        // Points into the vectors of Files. It holds as long as the vector of that file neither
        // grows nor loses an earlier record, so a damage that adds records must put them into
        // another file.
        std::string* Rec = nullptr;
        std::string File;
        // Counts from 0 within the file, like the Record of a problem, so the two can be compared
        // directly.
        std::int64_t Index = -1;
    };
    TFound Find(const std::string& kind, const std::function<bool(const std::string&)>& pick)
    {
        // Goes through the files in path order and the records in file order. The kind is tested
        // before pick is called, so pick can rely on the layout of that kind.
        for (auto& [path, recs] : Files)
            for (std::size_t i = 0; i < recs.size(); ++i)
                if (recs[i].compare(0, 2, kind) == 0 && pick(recs[i]))
                    return {&recs[i], fs::path(path).filename().string(), static_cast<std::int64_t>(i)};
        // Without a match Rec stays null. Several helpers below use the pointer at once, so what
        // they look for has to exist in the world.
        return {};
    }
};

// Builds the world: two central days at 中山 (the 13th and the 21st of January 2024: the
// same 108 horses with the same jockeys), 京都 on the 13th, 小倉, 大井 and a Banei race at
// 帯広 on the 15th, a race abroad on the 28th, ability tests, a hill run and the masters.
class TWorldBuilder
{
public:
    // The finished world. Tests copy it or change it after the constructor has run.
    TWorld World;

    // Puts in people, owner and breeder masters and the two sires, then the races. The masters of
    // the runners need no step of their own: they come into being when Horse is called for a
    // field.
    TWorldBuilder()
    {
        for (int j = 1; j <= 20; ++j)
            Person("KS", 1000 + j, 0, "");
        // The affiliation equals the loop counter, so trainer 01001 has 1 and trainer 01002 has 2.
        // Horse relies on this when it gives a master the trainer and his affiliation.
        for (int t = 1; t <= 2; ++t)
            Person("CH", 1000 + t, t, "");
        for (int j = 1; j <= 6; ++j)
            Person("NK", 31000 + j, 0, "大井");
        for (int j = 1; j <= 5; ++j)
            Person("NK", 31100 + j, 0, "ばんえい");
        Person("NC", 32001, 3, "大井");
        Person("NC", 32101, 3, "ばんえい");
        // The runners built in Race and Abroad carry 000001 at 98, in both services, so each
        // service gets one master under that number.
        World.Add("JV", "DIFN", "BN", "20249999", TBuilt("BN").Put(11, "000001").Text(81, 64, "山田牧場").Rec);
        World.Add("NV", "DIFN", "NN", "20249999", TBuilt("NN").Put(11, "000001").Text(81, 64, "大井商事").Rec);
        // One sire for each breed, born in 2005 and so 14 in 2019, when the horses are born. A
        // case later moves the year of birth to make a sire too young.
        Breeding("1010000001", 2005, '1');
        Breeding("1015000001", 2005, 'A');
        // 中山 on the 13th and the 21st: twelve races of nine.
        for (const char* date : {"20240113", "20240121"})
            for (int race = 1; race <= 12; ++race) {
                // With nine runners a race, horse numbers run from 2019100010 in race 1 to
                // 2019100128 in race 12 and do not overlap. Odd races use jockeys 01006 to 01014
                // and even ones 01001 to 01009. The last digit is the runner's number less one,
                // which the cases below count on: runner 4 of race 5 is 2019100053.
                std::vector<THorse> field;
                for (int k = 0; k < 9; ++k)
                    field.push_back(
                        {Horse("JV", 2019100000 + race * 10 + k, '1'), 1001 + k + (race % 2) * 5, 1001 + k % 2});
                Race("JV", date, 6, race, field, race == 11 ? 'C' : ' ');
            }
        // Builds a field of five with consecutive horse numbers, consecutive jockeys and one
        // trainer.
        const auto five = [&](const char* service, long long first, int jockey, int trainer, char breed) {
            std::vector<THorse> field;
            for (int k = 0; k < 5; ++k)
                field.push_back({Horse(service, first + k, breed), jockey + k, trainer});
            return field;
        };
        // 京都 shares the 13th with 中山, where jockeys 01001 to 01014 ride, so its field starts at
        // 01015 and nobody rides at two courses on one day. It also brings in the apprentice 01019
        // as the fifth.
        Race("JV", "20240113", 8, 1, five("JV", 2019100201, 1015, 1001, '1'));
        Race("JV", "20240115", 10, 1, five("JV", 2019100301, 1001, 1002, '1'));
        Race("NV", "20240115", 44, 1, five("NV", 2019300001, 31001, 32001, '1'));
        Race("NV", "20240115", 83, 1, five("NV", 2100190001, 31101, 32101, 'A'));
        // These two horses ran at 小倉 on the 15th, 13 days earlier, which keeps them clear of the
        // rule about runs within 7 days of one abroad.
        Abroad("20240128", {"2019100301", "2019100302"});
        // The two heats differ in horses, jockeys and times, the second being 0.7 seconds slower,
        // so no rule about heats that resemble each other applies until a case copies a field
        // over.
        AbilityTest(1, {"2019300001", "2019300002", "2019300003"}, {"佐藤", "鈴木", "高橋"}, 0);
        AbilityTest(2, {"2019300004", "2019300005", "2019300006"}, {"田中", "伊藤", "渡辺"}, 7);
        // The horse has an even number, so its master names trainer 01001 with affiliation 1. The
        // case for the hill list swaps in 2019100011, whose trainer has affiliation 2.
        World.Add("JV", "SLOP", "HC", "20240199",
                  TBuilt("HC").Put(11, "0").Put(12, "20240110").Put(20, "0600").Put(24, "2019100012").Rec);
    }

private:
    struct THorse
    {
        std::string Number;
        // Codes without their leading zeros: 1001 is written as 01001 by the five-digit field.
        int Jockey, Trainer;
    };
    // Numbers the dams across the whole world. It only grows, so no two horses built here share a
    // dam.
    int FDams = 0;
    // Numbers of the horses that already have a master, so a second run adds none.
    std::set<std::string> FHorses;

    void Person(const std::string& kind, int code, int affiliation, const std::string& region)
    {
        // Jockey and trainer masters place the short name and the affiliation at different
        // positions; this flag picks the layout for the rest of the method.
        const bool jockey = kind == "KS" || kind == "NK";
        static const char* const family[] = {"青木", "石井", "上野", "江口", "大野", "加藤", "木村", "小林",
                                             "斎藤", "清水", "杉山", "関口", "高田", "千葉", "土屋", "中島"};
        // Builds a name from the code so that no two people of a kind share one: 1001 gives 清水
        // (1001 % 16 = 9) and 31 (1001 % 97), hence 清水一郎31. A rule on shared names would otherwise
        // fault the sound world.
        const std::string name =
            std::string(family[code % 16]) + (kind[0] == 'N' ? "二郎" : "一郎") + std::to_string(code % 97);
        TBuilt p(kind);
        // Jockey 01019 is an apprentice in his third year.
        p.Num(11, 5, code).Put(17, kind == "KS" && code == 1019 ? "20220401" : "20100401");
        // Zeros at 25 stand for a licence that was not withdrawn. The births lie well over 16
        // years before the licences, in 1990 for jockeys and 1970 for trainers, as the licence
        // rule asks.
        p.Put(25, "00000000").Put(33, jockey ? "19900101" : "19700101");
        // The first 6 bytes of the UTF-8 name are two characters, the family name. With the number
        // of up to two digits it needs at most 6 of the 8 bytes in CP932, so the number that makes
        // it unique is not cut.
        p.Text(41, 34, name).Text(jockey ? 139 : 105, 8, name.substr(0, 6) + std::to_string(code % 97));
        if (jockey) p.Num(230, 1, affiliation).Text(231, 20, region);
        if (!jockey) p.Num(194, 1, affiliation).Text(195, 20, region);
        World.Add(kind[0] == 'N' ? "NV" : "JV", "DIFN", kind, "20249999", p.Rec);
    }

    void Breeding(const std::string& number, int birth, char breed)
    {
        // Breeding records go into the JV feed for horses of both services, so the parents of a
        // local horse are found there too.
        World.Add("JV", "BLDN", "HN", "20249999",
                  TBuilt("HN")
                      .Put(11, number)
                      .Num(29, 10, 0)
                      .Num(196, 4, birth)
                      .Put(201, std::string(1, breed))
                      .Num(229, 20, 0)
                      .Rec);
    }

    // A horse of its own dam, born in 2019 (a Banei horse "21...").
    std::string Horse(const std::string& service, long long number, char breed)
    {
        // Returns the ten-digit number and, on the first call for it, adds the master and a dam as
        // a side effect.
        const std::string n = Digits(number, 10);
        // insert reports whether the number is new. The horses of 中山 come by twice, on the 13th
        // and the 21st, and must keep one master and one dam.
        if (!FHorses.insert(n).second) return n;
        const bool banei = breed != '1';
        // Five fixed digits and five counted ones make a number of ten: the first dam of a flat
        // horse is 1020000001. Born in 2010, the dam is nine when her foal arrives.
        const std::string dam = (banei ? "10250" : "10200") + Digits(++FDams, 5);
        Breeding(dam, 2010, breed);
        TBuilt h(service == "JV" ? "UM" : "NU");
        // Zeros at 30 mean that the horse is not deregistered; the case about deregistration
        // writes a date there. The breed at 201 must agree with the breed that Race gives the
        // runner at 79.
        h.Put(11, n).Put(30, "00000000").Put(38, "20190401").Put(201, std::string(1, breed));
        h.Put(204, banei ? "1015000001" : "1010000001").Put(250, dam);
        // An even number gives affiliation 1 and trainer 01001, an odd one affiliation 2 and
        // trainer 01002. In the 中山 fields this is the same split as 1001 + k % 2, since race * 10
        // is even.
        if (service == "JV") h.Put(848, number % 2 ? "2" : "1").Num(849, 5, 1001 + number % 2);
        // A local horse is stabled where its trainer is, because the region text matches the one
        // given to trainers 32001 and 32101 in the constructor.
        if (service == "NV")
            h.Put(848, "3").Num(849, 5, banei ? 32101 : 32001).Text(862, 20, banei ? "ばんえい" : "大井");
        World.Add(service, "DIFN", service == "JV" ? "UM" : "NU", "20199999", h.Rec);
        return n;
    }

    static std::string Key(const char* date, int course, int race)
    {
        // Sixteen characters: race 11 at 中山 on the 13th is 2024011306010111. Put at 11 in a
        // record, this places the course at 19 and the race number at 25, where the picks look for
        // them.
        return std::string(date) + Digits(course, 2) + "0101" + Digits(race, 2);
    }

    // A run race: runner k is the (k+1)-th favourite and finishes (k+1)-th; win odds from a
    // market of weights 9, 8, ...; the final odds of the first central race go with it.
    // Central races are of the 1勝クラス on the 13th, of the 2勝クラス (the 13th's winners
    // move up) on the 21st; the graded race is a 別定. A dry day: 晴 and 良 throughout.
    void Race(const char* service, const char* date, int course, int race, const std::vector<THorse>& field,
              char grade = ' ')
    {
        // Course codes up to 10 are central and 83 is Banei; what is neither counts as local.
        const bool central = course <= 10, banei = course == 83;
        const int n = static_cast<int>(field.size());
        // Weights become probabilities when divided by their sum, 45 for nine runners and 35 for
        // five. The tenth weight would be 0 and lead to a division by zero, so a field may have
        // nine runners at most.
        std::vector<double> p(field.size());
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += p[k] = 9.0 - k;
        std::vector<int> win(field.size());
        for (int k = 0; k < n; ++k)
            win[k] = static_cast<int>(0.8 / (p[k] / sum) * 10);
        const std::string key = Key(date, course, race);
        TBuilt ra("RA", '7');
        ra.Put(11, key).Put(614, std::string(1, grade)).Put(616, banei ? "00" : central ? "14" : "13");
        ra.Put(621, grade != ' ' ? "2" : "4");
        // Goes through std::string because comparing two const char* would compare addresses and
        // not text.
        const bool later = std::string(date) == "20240121";
        const std::string cls = grade != ' ' ? "999" : later ? "010" : "005";
        // Four classes of three digits start at 622, one for each age from two years up. The
        // horses are five, so the last one, at 631, is theirs, and the career cases change just
        // that. The class at 634 repeats it.
        ra.Put(622, "000000" + (central ? cls + cls : std::string("000000"))).Put(634, central ? cls : "000");
        ra.Text(637, 60,
                banei     ? "重種系Ａ１"
                : central ? (grade != ' ' ? "オープン"
                             : later      ? "２勝クラス"
                                          : "１勝クラス")
                          : "サラ系Ｃ１");
        // The distance suits the times below: 200 m for Banei and 1200 m otherwise.
        const int distance = banei ? 200 : 1200;
        ra.Num(697, 4, distance).Num(705, 2, central ? 17 : 24);
        // Prizes are in units of 100 yen, so 78000 is 7.8 million yen, or 780 man yen, which lies
        // within the 500 to 1500 quoted for a race of the 1勝クラス.
        const long long prize = grade != ' ' ? 400000 : central ? 78000 : 5000;
        // Percentages of the first prize, falling with the place. 78000 gives 31200, 19500, 11700
        // and 7800 for places 2 to 5.
        const int share[] = {100, 40, 25, 15, 10};
        for (int k = 0; k < 5; ++k)
            ra.Num(713 + 8 * k, 8, prize * share[k] / 100);
        // Minutes since midnight, half an hour from one race to the next. Race 4 has 690, written
        // as 690 / 60 * 100 + 690 % 60 = 1130, so the times increase over the card.
        const int minutes = 10 * 60 + 30 * (race - 1);
        ra.Num(873, 4, minutes / 60 * 100 + minutes % 60).Num(881, 2, n).Num(883, 2, n);
        // Weather stands at 887, the going of turf at 888 and that of dirt at 889. Central races
        // here are on turf and local ones on dirt; the Banei race gets neither value.
        if (!banei) ra.Put(887, "1").Put(central ? 888 : 889, "1");
        World.Add(service, "RACE", "RA", date, ra.Rec);
        for (int k = 0; k < n; ++k) {
            TBuilt se("SE", '7');
            // Two runners share a frame: numbers 1 and 2 are in frame 1, and the ninth is alone in
            // frame 5.
            se.Put(11, key).Num(27, 1, 1 + k / 2).Num(28, 2, k + 1).Put(30, field[k].Number);
            se.Put(79, banei ? "A" : "1").Num(82, 2, 5).Num(85, 5, field[k].Trainer).Put(98, "000001");
            // The last Banei runner pulls the lightest sledge, a two-year-old filly's 460 kg.
            se.Put(288, banei ? (k == n - 1 ? "1CC" : "2EE") : "570");
            // The allowance code goes with the apprentice alone. The other jockeys were licensed
            // in 2010, too long ago for one.
            se.Num(296, 5, field[k].Jockey).Put(322, field[k].Jockey == 1019 ? "2" : "0");
            // Weighed 480 kg on the 13th (or first weighed), 484 kg on the 21st.
            se.Put(324, banei ? "3E8" : later ? "484+004" : "480    ");
            // The same place is written to both position fields. The 0 at 331 marks a normal
            // starter; the case of the scratched runner writes 1.
            se.Put(331, "0").Num(332, 2, k + 1).Num(334, 2, k + 1);
            // Times are in tenths of a second, 0.3 seconds apart, and are written as minute,
            // seconds and tenth: 720 becomes 1, 12 and 0, so "1120". The last runner of nine has
            // 744, "1144".
            const int time = (banei ? 1200 : 720) + 3 * k;
            se.Put(338, Digits(time / 600, 1) + Digits(time % 600 / 10, 2) + Digits(time % 10, 1));
            // Banei runners get 0 for the last 3F, since the checker faults a Banei runner that
            // has such a time.
            se.Num(359, 4, win[k]).Num(363, 2, k + 1).Num(390, 3, banei ? 0 : 350 + k);
            World.Add(service, "RACE", "SE", date, se.Rec);
        }
        TBuilt hr("HR", '2');
        // The 71 zeros from 31 on reach just up to the first win payout at 102.
        hr.Put(11, key).Num(27, 2, n).Num(29, 2, n).Put(31, std::string(71, '0'));
        // Win odds in tenths times 10 are yen for a stake of 100: 40 pays 400. The payout has to
        // follow the odds exactly, as a rule compares the two.
        hr.Put(102, "01").Num(104, 9, win[0] * 10).Num(113, 2, 1);
        World.Add(service, "RACE", "HR", date, hr.Rec);
        // Final odds are built for the first race at 中山 on the 13th and for no other. The cases on
        // odds pick their O1 or O6 record with "any" and so depend on there being one of each.
        if (std::string(date) != "20240113" || course != 6 || race != 1) return;
        // Final odds: win, and the trifectas of the same market (Harville).
        TBuilt o1("O1", '5');
        // The three sale flags stand at 39 to 41, and the one at 41 belongs to 枠連. One case sets
        // it to 0 to have 枠連 paid without being on sale.
        o1.Put(11, key).Put(27, "01131000").Num(35, 2, n).Num(37, 2, n).Put(39, "777");
        // An entry takes 8 bytes: number 2, odds 4, popularity 2. The odds are those written to
        // the SE records, because the checker compares them across records.
        for (int k = 0; k < n; ++k)
            o1.Num(43 + 8 * k, 2, k + 1).Num(45 + 8 * k, 4, win[k]).Num(49 + 8 * k, 2, k + 1);
        World.Add(service, "RACE", "O1", date, o1.Rec);
        struct TTri
        {
            // Horse numbers in finishing order, then odds in tenths and the popularity, which is
            // filled in once all the combinations are known.
            int A, B, C, Odds, Pop = 0;
        };
        std::vector<TTri> tri;
        // Nine runners give 9 * 8 * 7 = 504 ordered combinations, pushed in ascending order of
        // their numbers. That order makes 1-2-3 the first entry, which the payout further down
        // takes as tri[0].
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int c = 0; c < n; ++c)
                    if (a != b && b != c && a != c) {
                        // The chance that a wins, then that b wins among the others, then c among
                        // the rest. For 1-2-3 that is 0.2 * 0.2222 * 0.25 = 0.0111, so odds of
                        // 0.725 / 0.0111 = 65.25, stored as 652 tenths.
                        const double pa = p[a] / sum, pb = p[b] / sum, pc = p[c] / sum;
                        const double q = pa * pb / (1 - pa) * pc / (1 - pa - pb);
                        tri.push_back({a + 1, b + 1, c + 1, static_cast<int>(0.725 / q * 10)});
                    }
        // Sorts pointers and leaves tri itself in number order for the record. They are taken
        // after tri has stopped growing, since a push_back could move the elements they point to.
        std::vector<TTri*> order;
        for (TTri& t : tri)
            order.push_back(&t);
        std::stable_sort(order.begin(), order.end(), [](const TTri* x, const TTri* y) { return x->Odds < y->Odds; });
        // Equal odds share a popularity, and the next different odds take their position in the
        // list: two combinations tied at 5 are followed by a 7.
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k]->Pop = k > 0 && order[k]->Odds == order[k - 1]->Odds ? order[k - 1]->Pop : static_cast<int>(k) + 1;
        TBuilt o6("O6", '5');
        o6.Put(11, key).Put(27, "01131000").Num(35, 2, n).Num(37, 2, n).Put(39, "7");
        for (std::size_t k = 0; k < tri.size(); ++k) {
            // An entry takes 2 + 2 + 2 + 7 + 4 = 17 bytes from 40 on, so 504 of them end at 8608.
            // The cases on trifectas step through the record with the same numbers.
            const std::size_t at = 40 + 17 * k;
            o6.Num(at, 2, tri[k].A).Num(at + 2, 2, tri[k].B).Num(at + 4, 2, tri[k].C);
            o6.Num(at + 6, 7, tri[k].Odds).Num(at + 13, 4, tri[k].Pop);
        }
        World.Add(service, "RACE", "O6", date, o6.Rec);
        // The trifecta 1-2-3 paid as its odds stand.
        for (std::string& rec : World.Files[std::string(service) + "/RACE/" +
                                            MakeFeedFileName(TFeedService::JV, "HR", date, "20240101120000")])
            if (rec.compare(11, 16, key) == 0) {
                // The HR record was added above, in this same call, so the file exists and the key
                // finds its race among the others of the day.
                const TTri& first = tri[0];
                // Nineteen bytes: 010203, the yen in nine digits and the popularity in four. The
                // odds of 652 tenths pay 6520 yen, which the rule on final odds expects to the
                // yen.
                rec.replace(603, 19, Digits(10203, 6) + Digits(first.Odds * 10, 9) + Digits(first.Pop, 4));
                // 枠連 is on sale in a field of 9: the first two share frame 1.
                rec.replace(206, 13, "11" + Digits(250, 9) + "01");
            }
    }

    void Abroad(const char* date, const std::vector<std::string>& horses)
    {
        // The course part is C0 and the race number 11, again sixteen characters, so the records
        // can be read with the same positions as the races at home.
        const std::string key = std::string(date) + "C0000011";
        World.Add("JV", "RACE", "RA", date, TBuilt("RA", 'B').Put(11, key).Put(616, "14").Num(697, 4, 2000).Rec);
        // The runners get no places and no payouts. Numbers count from 1, and jockeys start at
        // 01001.
        for (std::size_t k = 0; k < horses.size(); ++k)
            World.Add("JV", "RACE", "SE", date,
                      TBuilt("SE", 'B')
                          .Put(11, key)
                          .Num(28, 2, k + 1)
                          .Put(30, horses[k])
                          .Put(79, "1")
                          .Num(82, 2, 5)
                          .Num(85, 5, 1001)
                          .Put(98, "000001")
                          .Num(296, 5, 1001 + k)
                          .Rec);
    }

    // A heat of the 大井 ability tests of the 9th of January.
    void AbilityTest(int heat, const std::vector<std::string>& horses, const std::vector<std::string>& jockeys,
                     int slower)
    {
        World.Add("NV", "NOSI", "NR", "20240199",
                  TBuilt("NR").Put(11, "20240109").Put(19, "44").Num(21, 2, heat).Num(24, 4, 1000).Rec);
        for (std::size_t k = 0; k < horses.size(); ++k) {
            // Tenths of a second, 0.5 apart. Heat 1 has 640, 645 and 650, written 1040, 1045 and
            // 1050; heat 2 is 7 slower and starts at 1047.
            const int time = 640 + slower + 5 * static_cast<int>(k);
            World.Add("NV", "NOSI", "NS", "20240199",
                      TBuilt("NS")
                          .Put(11, "20240109")
                          .Put(19, "44")
                          .Num(21, 2, heat)
                          .Num(23, 2, k + 1)
                          .Put(25, horses[k])
                          .Put(72, "1")
                          .Text(103, 8, jockeys[k])
                          .Put(131, Digits(time / 600, 1) + Digits(time % 600 / 10, 2) + Digits(time % 10, 1))
                          .Rec);
        }
    }
};

// First proves the world sound, then breaks it once per case in a copy. A case has to produce the
// message, at the right file and record, and to be counted under its rule, so a right message at
// the wrong record fails.
TEST(FeedReferences, EachRuleNamesTheRecordThatBreaksIt)
{
    TTempProgramFolder folder;
    const std::string root = folder / "world";
    const TWorldBuilder built;
    built.World.Write(root);
    const TFeedCheck good = CheckFeedReferences(root);
    // An ASSERT, because with a fault in the undamaged world the cases below would prove nothing.
    ASSERT_TRUE(good.Ok()) << good.Problems[0].File << ": " << good.Problems[0].Record << ": "
                           << good.Problems[0].Message;
    // Rules without a fault must be listed too, since the cases look a rule up by its text and
    // other tests compare its count with 0.
    ASSERT_GE(good.Rules.size(), 35u) << "every rule is listed, with 0 faults";

    // Makes a pick for one runner by date, course, race and horse number. The inner function
    // copies its arguments, as it is called long after this one has returned.
    const auto se = [](const char* date, const char* course, int race, int number) {
        return [=](const std::string& r) {
            return r.compare(11, 8, date) == 0 && r.compare(19, 2, course) == 0 && std::stoi(r.substr(25, 2)) == race &&
                   std::stoi(r.substr(28, 2)) == number;
        };
    };
    // The same without the horse number. It serves RA and HR records alike, because both carry the
    // race key at 11.
    const auto ra = [](const char* date, const char* course, int race) {
        return [=](const std::string& r) {
            return r.compare(11, 8, date) == 0 && r.compare(19, 2, course) == 0 && std::stoi(r.substr(25, 2)) == race;
        };
    };
    const auto any = [](const std::string&) { return true; };
    // Reads the horse from the case's own copy of the world. The runner has to exist, as Find's
    // pointer is used without a test.
    const auto horseOf = [&](TWorld& w, const char* date, const char* course, int race, int number) {
        return w.Find("SE", se(date, course, race, number)).Rec->substr(30, 10);
    };
    // The first record of a kind with a key at keyAt gets bytes at a place.
    const auto patch = [](TWorld& w, const char* kind, std::size_t keyAt, const std::string& key, std::size_t at,
                          const std::string& bytes) {
        // The key is compared at keyAt for its full length, and bytes overwrites as many bytes as
        // it has, so the record keeps its length. A record with that key must exist.
        w.Find(kind, [&](const std::string& r) {
             return r.compare(keyAt, key.size(), key) == 0;
         }).Rec->replace(at, bytes.size(), bytes);
    };
    // A damage is done to the world, given the record the problem must name.
    using TDamage = std::function<void(TWorld&, std::string&)>;
    // Bytes put at a place of the named record.
    const auto put = [](std::size_t at, std::string bytes) -> TDamage {
        // The bytes are copied into the function, since the damage runs after the temporary string
        // of the case table is gone.
        return [=](TWorld&, std::string& r) { r.replace(at, bytes.size(), bytes); };
    };
    // Heat 2 of the ability tests takes a field of heat 1, post by post.
    const auto copyHeat1 = [](std::size_t at, std::size_t width) -> TDamage {
        // For each runner of heat 2, finds the one of heat 1 at the same post and copies a field
        // from it: post 02 of heat 2 looks for 0102 at 21. Copying the whole heat is needed, as
        // the rules compare heats post by post.
        return [=](TWorld& w, std::string&) {
            for (auto& [path, recs] : w.Files)
                for (std::string& r : recs)
                    if (r.compare(0, 2, "NS") == 0 && r.compare(21, 2, "02") == 0)
                        r.replace(at, width, w.Find("NS", [&](const std::string& s) {
                                                  return s.compare(21, 4, "01" + r.substr(23, 2)) == 0;
                                              }).Rec->substr(at, width));
        };
    };
    // An open G1 race with a G1's first prize.
    const auto makeG1 = [](std::string& r) {
        // Grade, the four classes with the one at 634, and the prize change together. A G1 with
        // the old class or prize would break other rules as well.
        r.replace(614, 1, "A");
        r.replace(622, 15, "000000999999999");
        r.replace(713, 8, "02000000");
    };
    const auto umOf = [](const char* horse) {
        return [=](const std::string& r) { return r.compare(11, 10, horse) == 0; };
    };
    const auto ksOf = [](const char* code) {
        return [=](const std::string& r) { return r.compare(11, 5, code) == 0; };
    };
    // The RA of a race gets bytes at a place.
    const auto raPut = [&](const char* date, const char* course, int race, std::size_t at, const std::string& bytes) {
        // Returns a change to the world and not a damage, so that several can be listed in "with"
        // next to the change to the named record.
        return [=](TWorld& w) { w.Find("RA", ra(date, course, race)).Rec->replace(at, bytes.size(), bytes); };
    };
    const auto title = [](const std::string& name) {
        std::string sjis = Utf8ToSjis(name);
        sjis.resize(60, ' ');
        return sjis;
    };
    // 中山 on the 13th, turf: weather and going from one race to another.
    const auto going = [&](int from, int to, const std::string& weatherAndGoing) {
        // Writes the weather at 887 and the turf going at 888 for an unbroken run of races, both
        // ends included. A change of going is judged between neighbours, so the later races must
        // follow suit.
        return [=](TWorld& w) {
            for (int race = from; race <= to; ++race)
                raPut("20240113", "06", race, 887, weatherAndGoing)(w);
        };
    };
    // Every record of a race leaves the feed.
    const auto dropRace = [](const char* date, const char* course, int race) {
        // Matches the key in records of whatever kind, so the runners, payouts and odds of the
        // race go along with its RA and no stray record keeps the race on the card.
        return [=](TWorld& w) {
            for (auto& [path, recs] : w.Files)
                std::erase_if(recs, [&](const std::string& r) {
                    return r.compare(11, 8, date) == 0 && r.compare(19, 2, course) == 0 &&
                           r.compare(25, 2, Digits(race, 2)) == 0;
                });
        };
    };
    // Damages done to the world apart from the named record, then bytes put at it.
    const auto with = [](std::vector<std::function<void(TWorld&)>> others, std::size_t at = 0,
                         std::string bytes = "") -> TDamage {
        return [=](TWorld& w, std::string& r) {
            // The named record is written before the other changes. One of those may erase
            // records, which moves the later ones of a vector forward, and r could then refer to
            // another record. With no bytes given, the named record stays as it is.
            if (!bytes.empty()) r.replace(at, bytes.size(), bytes);
            for (const auto& other : others)
                other(w);
        };
    };
    struct Case
    {
        // Name appears in the failure messages and has no part in the check.
        const char* Name;
        const char* Rule; // a piece of the rule's text
        const char* Kind; // the record named, found by Pick before the damage
        std::function<bool(const std::string&)> Pick;
        // Gets the copy of the world and the named record in it. The fault may be made elsewhere,
        // as when a jockey's master changes and his runner is the record to be named.
        TDamage Damage;
        const char* Expected;
    };
    // Cases often sit just past a limit: "within 6 days" is the 15th and the 21st, and the run
    // abroad on the 28th has one at home exactly 7 days before. Positions follow TWorldBuilder, so
    // a change there can need one here.
    const std::vector<Case> cases{
        {"a jockey on two horses of a race", "rides one horse in a race", "SE", se("20240113", "06", 3, 2),
         [&](TWorld& w, std::string& r) {
             // Race 3 is an odd race, so runner 1 is ridden by 01006. Runner 2, the record to be
             // named, gets the same jockey.
             r.replace(296, 5, w.Find("SE", se("20240113", "06", 3, 1)).Rec->substr(296, 5));
         },
         "jockey 01006 rides 2 horses (1 and 2)"},
        {"a jockey at two courses on a day", "one course a day", "SE", se("20240113", "08", 1, 1), put(296, "01001"),
         "jockey KS 01001 rides at 中山 and 京都 on 20240113"},
        {"a horse twice on a day", "runs once a day", "SE", se("20240113", "08", 1, 1),
         [&](TWorld& w, std::string& r) { r.replace(30, 10, horseOf(w, "20240113", "06", 1, 1)); },
         "runs 2 times on 20240113: 中山 1R and 京都 1R"},
        {"a horse at two courses within 3 days", "one course within 3 days", "SE", se("20240115", "10", 1, 1),
         [&](TWorld& w, std::string& r) { r.replace(30, 10, horseOf(w, "20240113", "08", 1, 2)); },
         "runs at two courses within 3 days: 京都 1R on 20240113 2 days before 小倉 1R"},
        {"a horse again within 6 days", "rests at least a week", "SE", se("20240121", "06", 5, 4),
         [&](TWorld& w, std::string& r) {
             // Here the earlier run is changed and the later one named: the horse of the 21st is
             // put into a race of the 15th, six days before.
             w.Find("SE", se("20240115", "10", 1, 3)).Rec->replace(30, 10, r.substr(30, 10));
         },
         "runs again within 6 days: 小倉 1R on 20240115 6 days before 中山 5R"},
        {"a horse at home a week before its run abroad", "within 7 days of a run abroad", "SE",
         [](const std::string& r) { return r[2] == 'B' && r.compare(28, 2, "02") == 0; },
         [&](TWorld& w, std::string& r) { r.replace(30, 10, horseOf(w, "20240121", "06", 12, 9)); },
         "runs abroad on 20240128 and at home on 20240121"},
        {"a horse after its deregistration", "until its deregistration", "SE", se("20240121", "06", 2, 3),
         [&](TWorld& w, std::string& r) { patch(w, "UM", 11, r.substr(30, 10), 30, "20240115"); },
         "runs 中山 2R on 20240121 after its deregistration"},
        {"a jockey before his licence", "only while licensed", "SE", se("20240113", "06", 2, 1),
         [&](TWorld& w, std::string&) { patch(w, "KS", 11, "01001", 17, "20240116"); },
         "KS 01001 rides 中山 2R on 20240113 before his licence"},
        {"a trainer after his licence", "only while licensed", "SE", se("20240115", "44", 1, 1),
         [&](TWorld& w, std::string&) { patch(w, "NC", 11, "32001", 25, "20240114"); },
         "NC 32001 trains a runner 大井 1R on 20240115 after his licence was withdrawn"},
        {"a dam with two foals in a year", "one foal a year", "UM", umOf("2019100012"),
         [&](TWorld& w, std::string& r) { r.replace(250, 10, w.Find("UM", umOf("2019100011")).Rec->substr(250, 10)); },
         "has 2 foals born in 2019: 2019100011 and 2019100012"},
        {"a Banei weight written in decimal", "carried weights", "SE", se("20240115", "83", 1, 2), put(288, "540"),
         "carried weight \"540\" reads 1344 kg at a Banei course"},
        {"a Banei sledge lighter than a filly's", "carried weights", "SE", se("20240115", "83", 1, 3), put(288, "1C0"),
         "carried weight \"1C0\" reads 448 kg at a Banei course"},
        {"a flat weight out of reach", "carried weights", "SE", se("20240113", "06", 4, 5), put(288, "750"),
         "carried weight \"750\" reads 75.0 kg"},
        {"a flat body weight in hexadecimal", "body weights", "SE", se("20240113", "06", 4, 6), put(324, "1E0"),
         "body weight \"1E0\""},
        {"eleven Banei runners", "fields stay within", "RA", ra("20240115", "83", 1), put(881, "11"),
         "11 runners at 帯広, which takes 10"},
        {"a graded race of a class", "graded and listed races are open", "RA", ra("20240113", "06", 11),
         put(628, "010010"), "a Ｇ３ race of the class オープン (999)"},
        {"two graded races on a course-day", "one graded race", "RA", ra("20240113", "06", 12),
         [&](TWorld& w, std::string& r) {
             // The 100 bytes from 614 carry the grade, race type, classes, class text and distance
             // of 11R, so 12R becomes a second Ｇ３ race that is consistent in itself.
             r.replace(614, 100, w.Find("RA", ra("20240113", "06", 11)).Rec->substr(614, 100));
         },
         "2 graded races on 20240113: 中山 11R (Ｇ３) and 中山 12R (Ｇ３)"},
        {"a G1 at 小倉", "G1 races at the courses", "RA", ra("20240115", "10", 1),
         [&](TWorld&, std::string& r) { makeG1(r); }, "a G1 race at 小倉"},
        {"two G1 races on a day", "one a day", "RA", ra("20240113", "08", 1),
         [&](TWorld& w, std::string& r) {
             // Both races have to be of the 13th, at two courses: two graded races at one course
             // would fall under the rule for the course-day as well.
             makeG1(*w.Find("RA", ra("20240113", "06", 11)).Rec);
             makeG1(r);
         },
         "2 G1 races on 20240113: 中山 11R and 京都 1R"},
        {"a G1 away from its course", "each at its own of the year", "RA", ra("20240113", "08", 1),
         [&](TWorld&, std::string& r) {
             // The grade comes first and then the name at 32. The race is at 京都, while the name
             // belongs to a race run at 阪神.
             makeG1(r);
             r.replace(32, 60, title("阪神ジュベナイルフィリーズ"));
         },
         "race 2024011308010101: 阪神ジュベナイルフィリーズ at 京都, run at 阪神 that year"},
        {"a race for three-year-olds and up in January", "from June to December", "RA", ra("20240113", "06", 2),
         [](TWorld&, std::string& r) {
             // The classes change along with the race type. They now give 3-year-olds the class
             // 005 too, so the race is at fault for its month and not for a missing class.
             r.replace(616, 2, "13");
             r.replace(622, 12, "000005005005");
         },
         "a race for サラ系３歳上 in month 1"},
        {"a G3 prize in a race of the 1勝クラス", "prizes fit", "RA", ra("20240113", "06", 12), put(713, "00600000"),
         "a first prize of 6000 man yen in a １勝クラス race (500 to 1500)"},
        {"second place paid more than the winner", "fall with the place", "RA", ra("20240113", "06", 7),
         put(721, "00099000"), "place 2 pays 9900000 yen"},
        {"start times out of order", "start times increase", "RA", ra("20240113", "06", 5), put(873, "1125"),
         "中山 5R on 20240113 starts at 1125, 中山 4R at 1130"},
        {"a card without its 5R", "without a gap", "RA", ra("20240121", "06", 1), with({dropRace("20240121", "06", 5)}),
         "中山 on 20240121 runs to 12R without 5R"},
        {"payouts of a race the card does not hold", "without a gap", "RA", ra("20240115", "10", 1),
         with({[&](TWorld& w) { w.Find("HR", ra("20240115", "10", 1)).Rec->replace(25, 2, "03"); }}),
         "小倉 on 20240115 runs to 3R without 2R"},
        {"a distance the course does not hold", "distances the course holds", "RA", ra("20240113", "06", 6),
         put(697, "3000"), "中山 芝 3000 m"},
        {"an outsider paid like a favourite", "no cheaper than its popularity", "HR", ra("20240113", "06", 1),
         put(603, "0609030000005900019"), "３連単 060903 pays 590 yen at popularity 19: less than 1320 yen"},
        {"a more popular place paid more", "no cheaper than its popularity", "HR", ra("20240113", "06", 2),
         put(141, "01000000150010200000012002"), "複勝 02 pays 120 yen at popularity 2, 01 150 yen at popularity 1"},
        {"a win payout that is not its odds", "follows from the odds", "HR", ra("20240113", "06", 3),
         put(104, "000000590"), "単勝 01 pays 590 yen at popularity 1, its final odds"},
        {"a trifecta paid apart from its final odds", "follows from the odds", "HR", ra("20240113", "06", 1),
         put(609, "000009990"), "３連単 010203 pays 9990 yen"},
        {"a priced trifecta of a scratched runner", "no combination of a runner that did not start", "O6", any,
         [&](TWorld& w, std::string&) { w.Find("SE", se("20240113", "06", 1, 9)).Rec->replace(331, 1, "1"); },
         "３連単 odds 010209 at"},
        {"a win book against its popularity", "popularity follows the odds", "O1", any, put(49, "09"),
         "単勝 odds 02 at"},
        {"hundreds of trifectas at 1.1", "adds up", "O6", any,
         [](TWorld&, std::string& r) {
             // Sets 300 of the 504 combinations to 1.1. Their reciprocals alone add up to about
             // 273, far beyond what any real book could hold.
             for (std::size_t at = 40; at < 40 + 17 * 300; at += 17)
                 r.replace(at + 6, 7, "0000011");
         },
         "３連単 odds add up to sum(1 / odds) ="},
        {"a trifecta favourite led by an outsider", "fit the win odds of their first horse", "O6", any,
         [](TWorld&, std::string& r) {
             // Goes through all 504 entries to find 090807, whose place in the list is not worked
             // out here. Odds of 10.0 for the order are impossible beside 36.0 for its winner
             // alone.
             for (std::size_t at = 40; at < 40 + 17 * 504; at += 17)
                 if (r.compare(at, 6, "090807") == 0) r.replace(at + 6, 7, "0000100");
         },
         "090807 at 10.0, its first horse 09 at win odds 36.0"},
        {"every horse under another jockey", "keep their jockey", "SE", se("20240121", "06", 1, 1),
         [](TWorld& w, std::string&) {
             // Moves each jockey of 01001 to 01014 on by one, with 01014 going back to 01001. As
             // no two land on the same code, no jockey gets two horses in a race, and the rule
             // about keeping jockeys speaks for all 108 runs.
             for (auto& [path, recs] : w.Files)
                 for (std::string& r : recs)
                     if (r.compare(0, 2, "SE") == 0 && r.compare(11, 10, "2024012106") == 0)
                         r.replace(296, 5, Digits(1001 + (std::stoi(r.substr(296, 5)) - 1001 + 1) % 14, 5));
         },
         "108 of 108 repeat runs of central horses change jockey"},
        {"a jockey on two horses of a heat", "ability tests", "NS",
         [](const std::string& r) { return r.compare(21, 4, "0103") == 0; }, put(103, Utf8ToSjis("佐藤") + "    "),
         "jockey 佐藤 rides two horses"},
        {"two heats of the same times", "ability tests", "NS",
         [](const std::string& r) { return r.compare(21, 4, "0201") == 0; }, copyHeat1(131, 4),
         "ability tests 202401094401 and 202401094402 have the same times"},
        {"two heats of the same jockeys", "ability tests", "NS",
         [](const std::string& r) { return r.compare(21, 4, "0201") == 0; }, copyHeat1(103, 8),
         "have the same jockeys post by post"},
        {"a 栗東 horse on the 美浦 hill", "hill list", "HC", any, put(24, "2019100011"),
         "horse 2019100011 of a 栗東 trainer on the hill of 美浦"},
        {"two jockeys of one short name", "names and short names of their own", "KS", ksOf("01002"),
         [&](TWorld& w, std::string& r) { r.replace(139, 8, w.Find("KS", ksOf("01001")).Rec->substr(139, 8)); },
         "KS 01001 and KS 01002 share the short name"},
        // Careers: the class ladder from a horse's runs and wins.
        {"a horse that has started in a race for the unraced", "never started", "SE", se("20240121", "06", 1, 1),
         with({raPut("20240121", "06", 1, 631, "701")}),
         "horse 2019100010 runs a race for unraced horses at 中山 1R on 20240121 after 1 start, the last on 20240113"},
        {"a winner in a maiden race", "never won", "SE", se("20240121", "06", 2, 1),
         with({raPut("20240121", "06", 2, 631, "703")}),
         "horse 2019100020 runs 未勝利 at 中山 2R on 20240121 after 1 central wins"},
        {"a winner back in the class it won", "no class below", "SE", se("20240121", "06", 3, 1),
         with({raPut("20240121", "06", 3, 631, "005")}),
         "horse 2019100030 runs a 1勝クラス race at 中山 3R on 20240121, its wins give it 2勝クラス"},
        {"a colt in a fillies-only race", "fillies and mares only", "SE", se("20240113", "06", 4, 1),
         with({raPut("20240113", "06", 4, 618, "020")}, 78, "1"),
         "runner 2019100040 of race 2024011306010104: a horse of sex code 1 in a fillies-only race"},
        {"a gelding in a race for colts and fillies", "take no geldings", "SE", se("20240113", "06", 4, 1),
         with({raPut("20240113", "06", 4, 618, "040")}, 78, "3"),
         "runner 2019100040 of race 2024011306010104: a horse of sex code 3 in a race of race symbol 040"},
        {"a filly in a race for colts", "take no geldings", "SE", se("20240113", "06", 4, 1),
         with({raPut("20240113", "06", 4, 618, "010")}, 78, "2"),
         "runner 2019100040 of race 2024011306010104: a horse of sex code 2 in a race of race symbol 010"},
        {"a classic open to geldings", "take no geldings", "RA", ra("20240113", "06", 11),
         [&](TWorld&, std::string& r) {
             // The race symbol at 618 is cleared, which means that geldings may run, and the name
             // makes the race one of the classics.
             makeG1(r);
             r.replace(32, 60, title("皐月賞")).replace(618, 3, "000");
         },
         "race 2024011306010111: 皐月賞 open to geldings (race symbol 000)"},
        // Body weights from run to run.
        {"a change that is not the difference", "body-weight change", "SE", se("20240121", "06", 5, 4), put(327, "-004"),
         "horse 2019100053 weighs 484 kg at 中山 5R on 20240121, shown as -4, after 480 kg on 20240113"},
        {"a first run after a run", "body-weight change", "SE", se("20240121", "06", 6, 2), put(327, "    "),
         "horse 2019100061 weighs 484 kg at 中山 6R on 20240121, shown as its first run, after 480 kg"},
        // The going of a course-day.
        {"a going that changes twice", "going changes at most once", "RA", ra("20240113", "06", 9),
         with({going(5, 8, "32"), going(9, 12, "31")}),
         "中山 turf on 20240113: the going changes a second time: 稍重 at 中山 8R, 良 at 中山 9R"},
        {"a going that skips a step", "going changes at most once", "RA", ra("20240113", "06", 6),
         with({going(6, 12, "33")}), "the going changes by more than a step: 良 at 中山 5R, 重 at 中山 6R"},
        {"a going that turns wetter under the sun", "going changes at most once", "RA", ra("20240113", "06", 6),
         with({going(6, 12, "12")}), "the going turns wetter without rain: 良 at 中山 5R, 稍重 at 中山 6R"},
        {"a waterlogged track under the sun of the first race", "going changes at most once", "RA",
         ra("20240113", "06", 1), with({going(1, 12, "14")}), "不良 under 晴 at 中山 1R, the first race"},
        // 枠連 in the race of the final odds: a field of 9, on sale and paid.
        {"枠連 on sale in a field of 8", "枠連", "O1", any, with({raPut("20240113", "06", 1, 881, "08")}),
         "race 2024011306010101: 枠連 on sale in a field of 8"},
        {"枠連 on sale and not paid", "枠連", "HR", ra("20240113", "06", 1), put(206, std::string(13, ' ')),
         "枠連 on sale but not paid in a field of 9"},
        {"枠連 paid and not on sale", "枠連", "HR", ra("20240113", "06", 1),
         [](TWorld& w, std::string&) { w.Find("O1", [](const std::string&) { return true; }).Rec->replace(41, 1, "0"); },
         "枠連 paid but not on sale in a field of 9"},
        // Apprentice allowances.
        {"an allowance in a graded race", "no apprentice allowance", "SE", se("20240113", "06", 11, 3), put(322, "3"),
         "an allowance ▲ in a graded race (Ｇ３)"},
        {"an allowance in a special race", "no apprentice allowance", "SE", se("20240113", "06", 10, 3),
         with({raPut("20240113", "06", 10, 32, title("中山特別"))}, 322, "1"),
         "an allowance ☆ in the special race 中山特別"},
        {"an allowance in a handicap", "no apprentice allowance", "SE", se("20240113", "06", 9, 3),
         with({raPut("20240113", "06", 9, 621, "1")}, 322, "2"), "an allowance △ in a handicap race"},
        {"an allowance in a jockey's 14th year", "first five years", "SE", se("20240113", "06", 2, 1), put(322, "1"),
         "jockey KS 01001 has an allowance ☆ on 20240113, licensed on 20100401"},
        {"an allowance that grows", "first five years", "SE", se("20240121", "06", 1, 1), 
         [](TWorld&, std::string& r) { r.replace(296, 5, "01019").replace(322, 1, "3"); },
         "jockey KS 01019 has an allowance ▲ on 20240121, △ on 20240113"},
        // Race names.
        {"a graded race's name twice a year", "graded race's name", "RA", ra("20240121", "06", 11),
         with({raPut("20240113", "06", 11, 32, title("中山金杯"))}, 32, title("中山金杯")),
         "中山金杯 is run on 20240113 and on 20240121"},
        {"a graded race's name a month off its date", "graded race's name", "RA", ra("20240113", "06", 11),
         [&](TWorld& w, std::string& r) {
             // Adds a copy of the race dated 1 February 2023, with state 1, as a race drawn and
             // not run. Its date gives it a file of its own, so r stays valid while the world
             // grows.
             r.replace(32, 60, title("中山金杯"));
             std::string before = r;
             w.Add("JV", "RACE", "RA", "20230201", before.replace(2, 1, "1").replace(11, 8, "20230201"));
         },
         "中山金杯 is run on 20240113, on 20230201 in its first year"},
        {"two races of a day of one name", "share a name", "RA", ra("20240113", "06", 10),
         with({raPut("20240113", "06", 9, 32, title("中山特別"))}, 32, title("中山特別")),
         "中山特別 is the name of 中山 9R and 中山 10R on 20240113"},
        {"a race abroad out of its month", "race abroad", "RA", [](const std::string& r) { return r[2] == 'B'; },
         put(32, title("凱旋門賞")), "the race abroad 凱旋門賞 is run in month 1"},
        {"a race abroad twice a year", "race abroad", "RA", [](const std::string& r) { return r[2] == 'B'; },
         [&](TWorld& w, std::string& r) {
             // The copy keeps its state as a race abroad and differs in the date alone. It too
             // goes into a new file and leaves r in place.
             r.replace(32, 60, title("サンタアニタ杯"));
             std::string earlier = r;
             w.Add("JV", "RACE", "RA", "20240105", earlier.replace(11, 8, "20240105"));
         },
         "the race abroad サンタアニタ杯 is run on 20240105 and on 20240128"},
        // Odds, pedigrees, names and weights.
        {"trifectas at the odds cap", "odds cap", "O6", any,
         [](TWorld&, std::string& r) {
             // Entries 480 to 503, the last 24 of 504, get the largest value that seven digits
             // hold.
             for (std::size_t at = 40 + 17 * 480; at < 40 + 17 * 504; at += 17)
                 r.replace(at + 6, 7, "9999999");
         },
         "３連単 odds 24 of 504 combinations at the cap 999999.9"},
        {"a sire that covered at 2", "sires are at least 4", "UM", umOf("2019100010"),
         [](TWorld& w, std::string&) {
             // The foal was born in 2019, so its dam was covered in 2018. A sire born in 2016 was
             // 2 then.
             w.Find("HN", [](const std::string& r) { return r.compare(11, 10, "1010000001") == 0; })
                 .Rec->replace(196, 4, "2016");
         },
         "horse 2019100010: sire 1010000001 covered its dam at 2"},
        {"a name starting with ン", "horse names", "UM", umOf("2019100011"), put(46, Utf8ToSjis("ンガイ")),
         "horse 2019100011: named ンガイ"},
        {"a name starting with a small kana", "horse names", "UM", umOf("2019100012"), put(46, Utf8ToSjis("ァバウト")),
         "horse 2019100012: named ァバウト"},
        // Careers and weights the sport keeps to.
        {"a horse of the 2勝クラス in an older G1", "take open-class horses", "SE", se("20240121", "06", 10, 1),
         with({raPut("20240121", "06", 10, 614, "A")}),
         "horse 2019100100 of the 2勝クラス runs the G1 race at 中山 10R on 20240121"},
        {"a 2-year-old filly 2 kg under the colts", "2-year-old fillies carry 1 kg", "SE", se("20240113", "06", 4, 2),
         with({raPut("20240113", "06", 4, 616, "11"), raPut("20240113", "06", 4, 621, "3"),
               [&](TWorld& w) { w.Find("SE", se("20240113", "06", 4, 2)).Rec->replace(78, 1, "2").replace(288, 3, "550"); }}),
         "a 2-year-old filly carries 55.0 kg, the colts 57.0 kg"},
        {"a filly's allowance left out", "2-year-old fillies carry 1 kg", "SE", se("20240113", "06", 4, 3),
         with({raPut("20240113", "06", 4, 616, "11"), raPut("20240113", "06", 4, 621, "3"),
               [&](TWorld& w) {
                   // Runner 2 becomes a filly with a lower weight and an allowance, and runner 3,
                   // the named one, a filly still at the colts' 57.0 kg. The expected text with
                   // 57.0 twice fits runner 3.
                   w.Find("SE", se("20240113", "06", 4, 2)).Rec->replace(78, 1, "2").replace(288, 3, "540").replace(322, 1, "1");
               }},
              78, "2"),
         "a 2-year-old filly carries 57.0 kg, the colts 57.0 kg"},
        // Made after the runs, the master must hold them (made before, it need not).
        {"a master short of the feed's wins", "master holds the wins", "UM", umOf("2019100010"),
         [](TWorld&, std::string& r) {
             // The date at 3 moves behind the runs, so the master has to know them. The counts
             // from 1106 are cleared and the first set to 1, while the horse won on both the 13th
             // and the 21st.
             r.replace(3, 8, "20241231").replace(1052, 9, "000000000").replace(1106, 18, std::string(18, '0')).replace(1106, 3, "001");
         },
         "horse 2019100010: the master holds 1 wins and 0 yen, the feed's runs to its day 2 wins and 0 yen"},
        {"a 別定 race of top weights", "別定 races", "RA", ra("20240113", "06", 11),
         [](TWorld& w, std::string&) {
             // All nine runners go to 60.0 kg, because the rule looks at the median and one heavy
             // runner would not move it.
             for (auto& [path, recs] : w.Files)
                 for (std::string& r : recs)
                     if (r.compare(0, 2, "SE") == 0 && r.compare(11, 16, "2024011306010111") == 0) r.replace(288, 3, "600");
         },
         "race 2024011306010111: a 別定 race of median weight 60.0 kg"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one damage out of the next. The record found below lies in
        // this copy, not in the shared world.
        TWorld world = built.World;
        // Finds the record before the damage, because the damage may change the very bytes that
        // Pick looks at. File and index are noted here for the comparison below.
        const TWorld::TFound named = world.Find(c.Kind, c.Pick);
        ASSERT_TRUE(named.Rec) << c.Name;
        c.Damage(world, *named.Rec);
        world.Write(root);
        const TFeedCheck check = CheckFeedReferences(root);
        // Looks for the message among all problems, since some damages break more than one rule.
        const auto problem = std::find_if(check.Problems.begin(), check.Problems.end(), [&](const TFeedProblem& p) {
            return p.Message.find(c.Expected) != std::string::npos;
        });
        ASSERT_NE(problem, check.Problems.end())
            << c.Name << ": " << (check.Problems.empty() ? "no problem" : check.Problems[0].Message);
        // Compares file names without folders. The name is unambiguous here, as it holds kind and
        // date.
        EXPECT_EQ(fs::path(problem->File).filename().string(), named.File) << c.Name << ": " << problem->Message;
        EXPECT_EQ(problem->Record, named.Index) << c.Name << ": " << problem->Message;
        // Finds the rule by a piece of its text. The piece has to be specific enough, because the
        // first rule that contains it is taken.
        const auto rule = std::find_if(check.Rules.begin(), check.Rules.end(), [&](const TFeedRuleCount& r) {
            return r.Rule.find(c.Rule) != std::string::npos;
        });
        ASSERT_NE(rule, check.Rules.end()) << c.Name;
        // At least one fault is enough: a damage such as the changed going of several races may
        // count more than once.
        EXPECT_GT(rule->Faults, 0) << c.Name << ": " << problem->Message;
    }
}

// The figures report counts what the records show: in the small world every runner
// finishes where its popularity puts it, and the favourite's win pays its odds.
TEST(FeedFigures, CountWhatTheRecordsShow)
{
    TTempProgramFolder folder;
    const std::string root = folder / "world";
    TWorldBuilder().World.Write(root);
    const std::string figures = FeedFigures(root);
    // The expected lines end with a newline, which fixes the last figure. The 26 central races are
    // 24 at 中山 and one each at 京都 and 小倉, and 24 * 400 + 2 * 310 = 10,220 yen over 26 stakes gives
    // 393.1 %.
    for (const char* line :
         {"central favourites: 26 races\n", "central favourites 1st: 100.0 %\n",
          "central favourites first three: 100.0 %\n", "central favourites 6th or worse: 0.0 %\n",
          // Fields of nine pay 400 yen, the two fields of five 310 yen.
          "central 単勝 return on every favourite: 393.1 %\n", "central median 単勝 payout: 400 yen\n",
          // Only 中山's first race pays a trifecta; 複勝 and ワイド are sold nowhere.
          "central 複勝 return on every favourite: -\n", "local favourites: 1 races\n",
          // Every favourite wins: 100 yen on each of the 226 starters returns 10,220 yen.
          "central 単勝 return by popularity (%): 1 393.1, 2 0.0, 3 0.0, 4 0.0, 5 0.0, 6 0.0, 7 0.0, 8 0.0, 9 0.0, "
          "10 -, 11 -, 12 -, 13 -, 14 -, 15 -, 16 -, 17 -, 18 -; 11+ -; 10+ -\n",
          "central races with results and no payouts: 0 of 26\n",
          "central 単勝 return on every starter: 45.2 %\n", "central races with a 100-yen 複勝: - of 0\n",
          "Banei median 単勝 payout: 310 yen\n",
          // The horses of 中山 run on the 13th and the 21st.
          "central starts per horse a year (max, 99th percentile, median): 2, 2, 2\n"})
        EXPECT_NE(figures.find(line), std::string::npos) << line << "\n" << figures;
}

// The figures count the cards of each service whose race numbers have a gap, by the
// records of any kind, and name the first.
TEST(FeedFigures, CountTheCardsWithAGap)
{
    TTempProgramFolder folder;
    const std::string root = folder / "world";
    TWorldBuilder built;
    // Removes race 5 of the 21st from all files, whatever the kind, because a leftover runner or
    // payout would still count the race as present.
    for (auto& [path, recs] : built.World.Files)
        std::erase_if(recs, [](const std::string& r) {
            return r.compare(11, 10, "2024012106") == 0 && r.compare(25, 2, "05") == 0;
        });
    built.World.Write(root);
    const std::string figures = FeedFigures(root);
    // The four central course-days are 中山 on the 13th and the 21st, 京都 and 小倉. The race abroad is
    // not among them.
    for (const char* line : {"central cards with a gap (course-days): 1 of 4; 20240121 中山 (5R)\n",
                             "local cards with a gap (course-days): 0 of 1\n",
                             "Banei cards with a gap (course-days): 0 of 1\n"})
        EXPECT_NE(figures.find(line), std::string::npos) << line << "\n" << figures;
}

// Rules judged over a feed: a season's classes and the favourites' wins need a few hundred
// races before they speak.
TEST(FeedReferences, FeedLevelRulesJudgeEnoughRaces)
{
    // The functions below build feeds with the one thing a rule measures and little else. Other
    // rules may well report faults in them, so the test reads just the count of the rule in
    // question.
    TTempProgramFolder folder;
    const std::string root = folder / "feed";
    // Races at 中山, twelve a day from the 1st of February, drawn but not run: 1勝クラス
    // unless `each` makes one otherwise.
    const auto programme = [](int races, const std::function<void(int, TBuilt&)>& each) {
        TWorld w;
        for (int k = 0; k < races; ++k) {
            // Twelve races make a day, so 240 races fill the first 20 days of the month. The
            // number of races must stay within the days the month has.
            const std::string date = "202402" + Digits(1 + k / 12, 2);
            const int minutes = 10 * 60 + 30 * (k % 12);
            TBuilt ra("RA", '1');
            ra.Put(11, date + "060101" + Digits(1 + k % 12, 2)).Put(616, "14").Put(621, "4");
            ra.Put(622, "000000005005").Put(634, "005").Num(697, 4, 1200).Num(705, 2, 17);
            ra.Num(873, 4, minutes / 60 * 100 + minutes % 60);
            // Called after the defaults are in place, so it can override any of them for the race
            // it is given.
            each(k, ra);
            w.Add("JV", "RACE", "RA", date, ra.Rec);
        }
        return w;
    };
    const auto noChange = [](int, TBuilt&) {};
    // One race of class 016 and one with the race symbol of a fillies-only race are enough to
    // satisfy both halves of the rule.
    const auto thirdClassAndFillies = [](int k, TBuilt& ra) {
        if (k == 5) ra.Put(622, "000000016016").Put(634, "016");
        if (k == 7) ra.Put(618, "020");
    };
    // The favourite alone of each race, at 東京, twelve races a day from the 1st of March:
    // it wins the first `wins` races.
    const auto favourites = [](int races, int wins, const char* course = "05") {
        TWorld w;
        // Both sides are two-digit texts, so comparing them as strings gives the same order as
        // comparing the numbers.
        const bool central = std::string(course) <= "10";
        for (int k = 0; k < races; ++k) {
            const std::string date = "202403" + Digits(1 + k / 12, 2);
            TBuilt se("SE", '7');
            se.Put(11, date + course + "0101" + Digits(1 + k % 12, 2)).Num(27, 1, 1).Num(28, 2, 1);
            // Each race has a horse of its own. The trainer at 85 is not set, so all these runs
            // share one trainer, which is what the cases about a trainer's wins make use of.
            se.Num(30, 10, 2019150000 + k).Put(79, "1").Num(82, 2, 5).Put(331, "0");
            se.Num(332, 2, k < wins ? 1 : 2).Num(334, 2, k < wins ? 1 : 2).Num(359, 4, 25).Num(363, 2, 1);
            w.Add(central ? "JV" : "NV", "RACE", "SE", date, se.Rec);
        }
        return w;
    };
    // Races of a course, twelve a day from the 1st of April, each with its favourite and
    // second favourite: the favourite finishes in the first three of the first `placed`
    // races, where its 複勝 and the 1-2 ワイド pay `pay` yen; every ３連単 pays `trifecta`
    // and every 単勝 `win`. The first `unpaid` races have no payout record.
    const auto market = [](const char* course, int races, int placed, int pay, int trifecta = 22000, int win = 550,
                           int unpaid = 0) {
        TWorld w;
        const bool central = std::string(course) <= "10";
        for (int k = 0; k < races; ++k) {
            const std::string date = "202404" + Digits(1 + k / 12, 2);
            const std::string key = date + course + "0101" + Digits(1 + k % 12, 2);
            // The favourite is number 1 and the second favourite number 2, so number and
            // popularity are the same and the payouts below can name them directly.
            for (int n = 1; n <= 2; ++n) {
                TBuilt se("SE", '7');
                se.Put(11, key).Num(27, 1, n).Num(28, 2, n).Num(30, 10, 2019160000 + 2 * k + n);
                se.Put(79, "1").Num(82, 2, 5).Put(331, "0");
                // The second favourite wins throughout. The favourite comes second when it places
                // and fifth when it does not, and never wins.
                const int place = n == 2 ? 1 : k < placed ? 2 : 5;
                se.Num(332, 2, place).Num(334, 2, place).Num(359, 4, 20 * n).Num(363, 2, n);
                w.Add(central ? "JV" : "NV", "RACE", "SE", date, se.Rec);
            }
            // Leaves out the payout record after the runners have been added, which makes a race
            // with results and no payouts.
            if (k < unpaid) continue;
            TBuilt hr("HR", '2');
            hr.Put(11, key).Num(27, 2, 8).Num(29, 2, 8);
            hr.Put(102, "02" + Digits(win, 9) + "01");
            // When the favourite does not place, horse 03 is paid in its stead, so a bet on the
            // favourite returns nothing. A placing in 208 of 320 races at 160 yen returns 104.0 %,
            // at 150 yen 97.5 %.
            hr.Put(141, (k < placed ? "01" : "03") + Digits(pay, 9) + "01");
            hr.Put(293, (k < placed ? "0102" : "0203") + Digits(pay, 9) + "001");
            hr.Put(603, "020103" + Digits(trifecta, 9) + "0001");
            w.Add(central ? "JV" : "NV", "RACE", "HR", date, hr.Rec);
        }
        return w;
    };
    // Central races at 東京 with a favourite that wins, a second favourite third in the
    // first `second` races and a third favourite third in the first `third` (else both
    // finish 5th and 6th).
    const auto nextFavourites = [](int races, int second, int third) {
        TWorld w;
        for (int k = 0; k < races; ++k) {
            const std::string date = "202405" + Digits(1 + k / 12, 2);
            const std::string key = date + "050101" + Digits(1 + k % 12, 2);
            for (int n = 1; n <= 3; ++n) {
                // A favourite that places finishes where its popularity puts it, second or third.
                // One that does not gets n + 3, the 5th or 6th place.
                const int place = n == 1 ? 1 : (n == 2 ? k < second : k < third) ? n : n + 3;
                TBuilt se("SE", '7');
                se.Put(11, key).Num(27, 1, n).Num(28, 2, n).Num(30, 10, 2019175000 + 3 * k + n);
                se.Put(79, "1").Num(82, 2, 5).Put(331, "0");
                se.Num(332, 2, place).Num(334, 2, place).Num(359, 4, 20 * n).Num(363, 2, n);
                w.Add("JV", "RACE", "SE", date, se.Rec);
            }
            TBuilt hr("HR", '2');
            hr.Put(11, key).Num(27, 2, 8).Num(29, 2, 8);
            hr.Put(102, "01" + Digits(200, 9) + "01");
            w.Add("JV", "RACE", "HR", date, hr.Rec);
        }
        return w;
    };
    // Central G1 races among 240 at 中山, run with `starters`(k) starters.
    const auto g1s = [&](const std::function<int(int)>& starters) {
        return programme(240, [=](int k, TBuilt& ra) {
            // The last race of each of the 20 days becomes a G1 with results, so starters is asked
            // for 0 to 19 and one race stands for 5 %.
            if (k % 12 == 11) ra.Put(2, "7").Put(614, "A").Num(883, 2, starters(k / 12));
        });
    };
    // Central 2歳未勝利 races with results at 中山, the first `small` of fewer than 10 starters.
    const auto young = [&](int races, int small) {
        return programme(races, [=](int k, TBuilt& ra) {
            // Results are needed, since the programme makes races that are merely drawn. The first
            // races have 9 starters, just under the limit of 10, and the others 14.
            ra.Rec[2] = '7';
            ra.Put(616, "11").Put(622, "703000000000703").Num(883, 2, k < small ? 9 : 14);
        });
    };
    // A horse of 東京 starting every fortnight from the 1st of January.
    const auto starts = [](int count) {
        TWorld w;
        for (int k = 0; k < count; ++k) {
            // Two starts a month, on the 1st and the 15th. The 17th start has k = 16 and falls on
            // 20240901 in race 1 + 16 % 9 = 8, as the expected message says. Beyond 24 starts the
            // month would run past 12.
            const std::string date = "2024" + Digits(1 + k / 2, 2) + (k % 2 ? "15" : "01");
            TBuilt se("SE", '7');
            se.Put(11, date + "0501010" + std::to_string(1 + k % 9)).Num(27, 1, 1).Num(28, 2, 1);
            se.Put(30, "2019170001").Put(79, "1").Num(82, 2, 5).Put(331, "0").Num(332, 2, 3).Num(334, 2, 3);
            w.Add("JV", "RACE", "SE", date, se.Rec);
        }
        return w;
    };
    // Horses of open races at 東京 that never won there; `empty` of their masters hold
    // neither a win nor a prize.
    const auto openHorses = [](int count, int empty) {
        TWorld w;
        for (int k = 0; k < count; ++k) {
            const std::string date = "202405" + Digits(1 + k / 12, 2), horse = Digits(2019180000 + k, 10);
            const std::string key = date + "050101" + Digits(1 + k % 12, 2);
            TBuilt ra("RA", '7');
            ra.Put(11, key).Put(616, "14").Put(621, "4").Put(622, "000000999999").Put(634, "999");
            ra.Num(697, 4, 1600).Num(705, 2, 11);
            w.Add("JV", "RACE", "RA", date, ra.Rec);
            TBuilt se("SE", '7');
            se.Put(11, key).Num(27, 1, 1).Num(28, 2, 1).Put(30, horse).Put(79, "1").Num(82, 2, 5).Put(331, "0");
            // Fourth place and no prize: the feed itself shows no win and no earnings, so the
            // master is the one place where they could be.
            se.Num(332, 2, 4).Num(334, 2, 4).Num(365, 8, 0);
            w.Add("JV", "RACE", "SE", date, se.Rec);
            TBuilt um("UM");
            // The wins are zero in all the masters and the prize decides: the first ones have
            // none, the others 150000.
            um.Put(11, horse).Num(1052, 9, k < empty ? 0 : 150000).Num(1106, 18, 0);
            w.Add("JV", "DIFN", "UM", "20199999", um.Rec);
        }
        return w;
    };
    // Central flat races at 東京 with results, twelve a day from the 1st of June: in race
    // k the n-th of `runners` starters is the n-th favourite at win odds odds(k, n)
    // (tenths); finish(k) gives the numbers of its first three (0: a horse that did not
    // run) and what each one's 複勝 pays (yen). The winner's 単勝 pays its odds.
    const auto returns = [](int races, int runners, const std::function<int(int, int)>& odds,
                            const std::function<std::array<std::pair<int, int>, 3>(int)>& finish) {
        TWorld w;
        for (int k = 0; k < races; ++k) {
            const std::string date = "202406" + Digits(1 + k / 12, 2);
            const std::string key = date + "050101" + Digits(1 + k % 12, 2);
            TBuilt ra("RA", '7');
            ra.Put(11, key).Put(616, "14").Put(621, "4").Put(622, "000000005005").Put(634, "005");
            ra.Num(697, 4, 1600).Num(705, 2, 11);
            w.Add("JV", "RACE", "RA", date, ra.Rec);
            // Called once per race, so that runners and payouts are built from the same result.
            const std::array<std::pair<int, int>, 3> first = finish(k);
            for (int n = 1; n <= runners; ++n) {
                // A runner outside the first three gets n + 3. That is at least 4, so it cannot
                // clash with a paid place.
                int place = n + 3;
                for (int j = 0; j < 3; ++j)
                    place = first[static_cast<std::size_t>(j)].first == n ? j + 1 : place;
                TBuilt se("SE", '7');
                se.Put(11, key).Num(27, 1, (n + 1) / 2).Num(28, 2, n).Num(30, 10, 2019200000 + runners * k + n);
                se.Put(79, "1").Num(82, 2, 5).Put(331, "0");
                se.Num(332, 2, place).Num(334, 2, place).Num(359, 4, odds(k, n)).Num(363, 2, n);
                w.Add("JV", "RACE", "SE", date, se.Rec);
            }
            TBuilt hr("HR", '2');
            hr.Put(11, key).Num(27, 2, runners).Num(29, 2, runners);
            const int winner = first[0].first;
            // A winner among the runners pays its own odds, tenths times 10. A winner that is not
            // in the feed has no odds, so it pays 5,000 yen.
            hr.Put(102, Digits(winner, 2) + Digits(winner >= 1 && winner <= runners ? 10 * odds(k, winner) : 5000, 9) +
                            Digits(std::max(1, winner), 2));
            // Three place payouts of 13 bytes each, at 141, 154 and 167. The popularity is the
            // horse number, raised to 1 for a missing horse.
            for (std::size_t j = 0; j < 3; ++j)
                hr.Put(141 + 13 * static_cast<int>(j), Digits(first[j].first, 2) + Digits(first[j].second, 9) +
                                                           Digits(std::max(1, first[j].first), 2));
            w.Add("JV", "RACE", "HR", date, hr.Rec);
        }
        return w;
    };
    // Two favourites at 1.5 and 4.0: the favourite wins the first `wins` races and the
    // second the next `seconds`; a runner that did not start in the feed wins the rest.
    // Each of the two places in the first `placed(n)` races, paying `pay(n)` yen.
    const auto twoFavourites = [&](int races, int wins, int seconds, std::array<int, 2> placed, std::array<int, 2> pay) {
        // Odds and hits are chosen for round returns: 171 wins at 1.5 in 320 races return 80.2 %,
        // and 64 wins at 4.0 return 80.0 %.
        return returns(races, 2, [](int, int n) { return n == 1 ? 15 : 40; }, [=](int k) {
            const int winner = k < wins ? 1 : k < wins + seconds ? 2 : 3;
            std::array<std::pair<int, int>, 3> first{};
            // Gathers the paid places of a race, the winner's included even when it lies beyond
            // its placed count. With 192 places and wins in races 171 to 234, the second favourite
            // is paid in 235 races, which at 110 yen returns 80.8 %.
            std::size_t at = 0;
            if (winner == 3) first[at++] = {3, 500};
            for (int n = 1; n <= 2; ++n)
                if (k < placed[static_cast<std::size_t>(n - 1)] || winner == n)
                    first[at++] = {n, pay[static_cast<std::size_t>(n - 1)]};
            if (winner != 3) first[at++] = {3, 500};
            while (at < 3)
                first[at++] = {4 + static_cast<int>(at), 500};
            // The entry at index 0 is taken as the winner by "returns". When the second favourite
            // wins and the favourite places, the favourite was entered first, so the two change
            // places.
            if (first[0].first != winner) std::swap(first[0], first[1]);
            return first;
        });
    };
    // Three runners at 1.5, 4.0 and 12.0 finishing in that order; the third's place pays
    // 100 yen in the first `floors` races.
    const auto longShotPlaces = [&](int floors) {
        // The third runner is third in all 320 races and only its payout varies. The cases with 5
        // and 6 races lie on the two sides of the limit.
        return returns(320, 3, [](int, int n) { return n == 1 ? 15 : n == 2 ? 40 : 120; }, [=](int k) {
            return std::array<std::pair<int, int>, 3>{{{1, 110}, {2, 130}, {3, k < floors ? 100 : 300}}};
        });
    };
    // Three runners finishing in the order of their odds; in the first `books` races the
    // first two stand at 1.2 and 2.0 and the third at 50.0, holding 98.5 % of the book
    // between them, in the others at 2.0, 4.0 and 6.0 (82 %).
    const auto twoRunnerBooks = [&](int books) {
        // The shares come from the reciprocals of the odds: 1 / 1.2 + 1 / 2.0 + 1 / 50.0 is 1.353,
        // of which the first two hold 1.333. At 2.0, 4.0 and 6.0 the first two hold 0.75 of 0.917.
        return returns(
            320, 3, [=](int k, int n) { return k < books ? (n == 1 ? 12 : n == 2 ? 20 : 500) : 20 * n; },
            [](int) { return std::array<std::pair<int, int>, 3>{{{1, 110}, {2, 120}, {3, 300}}}; });
    };
    // A thousand colts of 480 kg and a thousand fillies of the weight given, in one race.
    const auto bodies = [](int filly) {
        TWorld w;
        for (int k = 0; k < 2000; ++k) {
            TBuilt se("SE", '7');
            // All the runners share one race key and one number. That is no real race, but the
            // rule on weights takes the medians over the weighings and does not look at the field.
            se.Put(11, "2024060105010101").Num(28, 2, 1).Num(30, 10, 2019190000 + k).Put(79, "1");
            se.Put(78, k % 2 ? "2" : "1").Num(324, 3, k % 2 ? filly : 480).Put(331, "0");
            w.Add("JV", "RACE", "SE", "20240601", se.Rec);
        }
        return w;
    };
    struct Case
    {
        const char* Name;
        // Held by value: the worlds are all built when the table is, and then written one after
        // the other to the same folder.
        TWorld World;
        const char* Rule;
        // The exact count, unlike the rules above that need just one fault, because these rules
        // speak once per measure. A place bet that gains counts 2, one each for 複勝 and ワイド.
        std::int64_t Faults;
        const char* Expected; // a problem's message, or empty
    };
    // Most rules come with a pair of cases close to a limit, one on either side, such as 30 and 31
    // small fields of 120 or 27 and 28 wins in 100 runs. Cases with 299 races show that a rule
    // stays silent on a small sample. Moving a limit in the checker means moving its pair.
    const std::vector<Case> cases{
        {"a season of 1勝クラス races only", programme(240, noChange), "3勝クラス and fillies-only", 2,
         "240 central flat races of 2024 hold no 3勝クラス race"},
        {"a season of every class and fillies", programme(240, thirdClassAndFillies), "3勝クラス and fillies-only", 0,
         ""},
        {"a few weeks without them", programme(150, noChange), "3勝クラス and fillies-only", 0, ""},
        {"favourites winning five races of eight", favourites(320, 200), "favourites win", 1,
         "favourites win 200 of 320 central races (62.5 %)"},
        {"favourites winning a third", favourites(320, 110), "favourites win", 0, ""},
        {"too few races to judge", favourites(299, 299), "favourites win", 0, ""},
        {"favourites placing four races in five", market("05", 320, 256, 120), "the first three of 57 to 69 %", 1,
         "favourites finish in the first three of 256 of 320 central races (80.0 %)"},
        {"favourites placing two races in three", market("05", 320, 208, 120), "the first three of 57 to 69 %", 0, ""},
        {"favourites placing seven races in ten", market("05", 320, 224, 120), "the first three of 57 to 69 %", 1,
         "favourites finish in the first three of 224 of 320 central races (70.0 %)"},
        {"favourites placing eleven races in twenty", market("05", 320, 176, 120), "the first three of 57 to 69 %", 1,
         "favourites finish in the first three of 176 of 320 central races (55.0 %)"},
        {"a place bet on central favourites that gains", market("05", 320, 208, 160), "returns less than it stakes", 2,
         "複勝 on every favourite of 320 central races returns 104.0 %"},
        {"a wide bet on local favourites that gains", market("44", 320, 208, 160), "returns less than it stakes", 2,
         "ワイド (the first two favourites) on every favourite of 320 local races returns 104.0 %"},
        {"bets on favourites that lose", market("44", 320, 208, 150), "returns less than it stakes", 0, ""},
        {"three G1 fields in twenty under 12", g1s([](int g) { return g < 3 ? 11 : 16; }), "G1 fields", 1,
         "3 of 20 central G1 races have fewer than 12 starters"},
        {"two G1 fields in twenty under 12", g1s([](int g) { return g < 2 ? 11 : 16; }), "G1 fields", 0, ""},
        {"a G1 of seven starters", g1s([](int g) { return g == 0 ? 7 : 16; }), "G1 fields", 1,
         "a G1 race of 7 starters"},
        {"a 17th central start in a year", starts(17), "at most 16 central races", 1,
         "horse 2019170001 starts a 17th central race in 2024 at 東京 8R on 20240901"},
        {"16 central starts in a year", starts(16), "at most 16 central races", 0, ""},
        {"central trifectas paying twice the sport's", market("05", 320, 208, 120, 46000), "３連単 pays", 1,
         "the median ３連単 of 320 central races pays 46000 yen"},
        {"central trifectas paying a tenth of the sport's", market("05", 320, 208, 120, 2300), "３連単 pays", 1,
         "the median ３連単 of 320 central races pays 2300 yen"},
        {"central trifectas paying like the sport's", market("05", 320, 208, 120), "３連単 pays", 0, ""},
        {"central trifectas paying half again the sport's", market("05", 320, 208, 120, 34000), "３連単 pays", 1,
         "the median ３連単 of 320 central races pays 34000 yen"},
        {"central trifectas paying two thirds of the sport's", market("05", 320, 208, 120, 14000), "３連単 pays", 1,
         "the median ３連単 of 320 central races pays 14000 yen"},
        {"2nd favourites placing three races in five", nextFavourites(320, 192, 141), "2nd and 3rd favourites", 1,
         "2nd favourites finish in the first three of 192 of 320 central races (60.0 %)"},
        {"2nd favourites placing under half", nextFavourites(320, 144, 141), "2nd and 3rd favourites", 1,
         "2nd favourites finish in the first three of 144 of 320 central races (45.0 %)"},
        {"3rd favourites placing half the time", nextFavourites(320, 170, 160), "2nd and 3rd favourites", 1,
         "3rd favourites finish in the first three of 160 of 320 central races (50.0 %)"},
        {"next favourites placing like the sport's", nextFavourites(320, 170, 141), "2nd and 3rd favourites", 0, ""},
        {"too few next favourites to judge", nextFavourites(299, 299, 299), "2nd and 3rd favourites", 0, ""},
        {"central wins paying like the sport's", market("05", 320, 208, 120), "単勝 pays", 0, ""},
        {"central wins paying too little", market("05", 320, 208, 120, 22000, 390), "単勝 pays", 1,
         "the median 単勝 of 320 central races pays 390 yen"},
        {"central wins paying too much", market("05", 320, 208, 120, 22000, 710), "単勝 pays", 1,
         "the median 単勝 of 320 central races pays 710 yen"},
        {"local wins are not judged", market("44", 320, 208, 120, 22000, 300), "単勝 pays", 0, ""},
        {"local trifectas are not judged", market("44", 320, 208, 120, 34000), "３連単 pays", 0, ""},
        {"too few trifectas to judge", market("05", 299, 199, 120, 34000), "３連単 pays", 0, ""},
        {"a quarter of a class's young fields under 10", young(120, 31), "1勝クラス fields", 1,
         "31 of 120 central 2歳未勝利 races have fewer than 10 starters"},
        {"a quarter of a class's young fields at most", young(120, 30), "1勝クラス fields", 0, ""},
        {"one young field in eight under 10", young(240, 31), "1勝クラス fields", 1,
         "31 of 240 central young horses' 新馬, 未勝利 and 1勝クラス races have fewer than 10 starters"},
        {"too few young races to judge", young(199, 49), "1勝クラス fields", 0, ""},
        // The sport's open races take horses by their earnings: none without, however few.
        {"an open horse in a hundred with an empty master", openHorses(100, 1), "a win or a prize in their masters",
         1, "horse 2019180000 runs open or graded races with no win and no prize in its master"},
        {"open horses whose masters hold prizes", openHorses(100, 0), "a win or a prize in their masters", 0, ""},
        {"the one open horse with an empty master", openHorses(1, 1), "a win or a prize in their masters", 1, ""},
        {"a trainer winning 28 of 100", favourites(100, 28), "27 % of 100", 1, "wins 28 of 100 central runs in 2024"},
        {"a trainer winning 27 of 100", favourites(100, 27), "27 % of 100", 0, ""},
        {"a trainer winning 99 of 99", favourites(99, 99), "27 % of 100", 0, ""},
        {"a local trainer winning 33 of 100", favourites(100, 33, "47"), "27 % of 100", 1,
         "wins 33 of 100 local runs in 2024"},
        {"a local trainer winning 32 of 100", favourites(100, 32, "47"), "27 % of 100", 0, ""},
        {"a Banei trainer winning 33 of 100", favourites(100, 33, "83"), "27 % of 100", 1,
         "wins 33 of 100 local runs in 2024"},
        {"a favourite at 1.5 winning every race", twoFavourites(320, 320, 0, {320, 320}, {110, 110}),
         "central 単勝 returns by popularity", 4, "central 単勝 on every favourite 1 returns 150.0 %"},
        {"favourites returning 80 %", twoFavourites(320, 171, 64, {240, 192}, {110, 110}), "central 単勝 returns by popularity",
         0, ""},
        {"too few races to judge each favourite", twoFavourites(299, 299, 0, {299, 299}, {110, 110}),
         "central 単勝 returns by popularity", 0, ""},
        {"a favourite's place paying 110 in every race", twoFavourites(320, 171, 64, {320, 0}, {110, 110}),
         "central 複勝 returns by popularity", 2, "central 複勝 on every favourite 1 returns 110.0 %"},
        {"places returning 80 %", twoFavourites(320, 171, 64, {240, 192}, {110, 110}), "central 複勝 returns by popularity", 0,
         ""},
        {"a 100-yen place in three races of four", twoFavourites(320, 171, 64, {240, 192}, {100, 110}),
         "pays 100 yen in at most 5 %", 1, "240 of 320 central races pay a 複勝 of 100 yen"},
        {"places paying more than their stakes", twoFavourites(320, 171, 64, {240, 192}, {110, 110}),
         "pays 100 yen in at most 5 %", 0, ""},
        {"a 100-yen place on a runner at 12.0 in 6 races of 320", longShotPlaces(6), "pays 100 yen in at most 5 %", 1,
         "central 複勝 pay 100 yen on 6 runners at win odds of 10.0 or more (0 at 20.0 or more) in 320 races"},
        {"a 100-yen place on a runner at 12.0 in 5 races of 320", longShotPlaces(5), "pays 100 yen in at most 5 %", 0,
         ""},
        {"two runners holding the win book in 6 races of 320", twoRunnerBooks(6), "win books hold 90 %", 1,
         "6 of 320 central win books hold 90 % on their first two favourites"},
        {"two runners holding the win book in 5 races of 320", twoRunnerBooks(5), "win books hold 90 %", 0, ""},
        // Every race with results has its payouts, however few the races, in every service.
        {"a Banei race with results and no payouts", market("83", 12, 12, 120, 22000, 550, 1), "with results has its payouts", 1,
         "1 winners and no payout record"},
        {"local races with results and no payouts", market("44", 12, 12, 120, 22000, 550, 3), "with results has its payouts", 3, ""},
        {"a central race with results and no payouts", market("05", 1, 1, 120, 22000, 550, 1), "with results has its payouts", 1,
         ""},
        {"races with results and their payouts", market("83", 12, 12, 120, 22000, 550, 0), "with results has its payouts", 0, ""},
        {"fillies as heavy as colts", bodies(476), "fillies weigh at least 8 kg", 1,
         "central fillies weigh 476 kg, colts 480 kg (medians of 1000 and 1000 weighings)"},
        {"fillies 8 kg lighter", bodies(472), "fillies weigh at least 8 kg", 0, ""},
    };
    for (const Case& c : cases) {
        c.World.Write(root);
        const TFeedCheck check = CheckFeedReferences(root);
        // The first rule whose text contains the fragment is used, so a fragment must not also fit
        // a rule listed earlier.
        const auto rule = std::find_if(check.Rules.begin(), check.Rules.end(), [&](const TFeedRuleCount& r) {
            return r.Rule.find(c.Rule) != std::string::npos;
        });
        ASSERT_NE(rule, check.Rules.end()) << c.Name;
        EXPECT_EQ(rule->Faults, c.Faults) << c.Name;
        // An empty text means that the count alone is checked, as in the cases without a fault.
        if (*c.Expected) {
            EXPECT_TRUE(std::any_of(check.Problems.begin(), check.Problems.end(), [&](const TFeedProblem& p) {
                return p.Message.find(c.Expected) != std::string::npos;
            })) << c.Name;
        }
    }
}

// The market rules' noise allowance: three standard errors of the bets' own spread,
// judged only where the bets would bring 10 paying bets at the band's nearer edge. A
// real miss fails however its bets are spread; a return inside its noise passes; a few
// long shots that all lost are not judged.
TEST(FeedReferences, MarketReturnsFailARealMissAndPassTheirNoise)
{
    using FeedCheck::DeepOutsidersMiss;
    using FeedCheck::MarketMiss;
    using FeedCheck::TMarketTally;
    // `bets` at the same odds, `hits` of them paying odds x 100 yen.
    const auto bets = [](int count, int hits, double odds) {
        TMarketTally::TReturn r;
        // The paying bets come first and the losing ones add 0 yen. The order has no bearing on a
        // rate or on a spread.
        for (int k = 0; k < count; ++k)
            r.Add(k < hits ? static_cast<int>(odds * 100) : 0, odds);
        return r;
    };
    struct Case
    {
        const char* Name;
        TMarketTally::TReturn Bets;
        // The band of accepted returns in percent. Miss says whether the return counts as outside
        // it once the noise is allowed for.
        double Low, High;
        bool Miss;
    };
    // Places of outsiders at 5.0: 40,000 bets and 2,584 paid return 32.3 % (standard
    // error 0.61), over four errors under a band from 35; 2,752 paid return 34.4 %.
    const std::vector<Case> cases = {
        {"a ten-year place of 32.3 % under a band from 35", bets(40000, 2584, 5.0), 35, 76, true},
        {"a place a standard error under its band", bets(40000, 2752, 5.0), 35, 76, false},
        {"a return inside its band", bets(20000, 1500, 5.0), 28, 48, false},
        {"a return over its band", bets(20000, 2200, 5.0), 28, 48, true},
        // The 18th favourites at 300.0: 20,000 starts bring 13 winners at a return of
        // 20 %. None or one winner is a real miss; eight is noise.
        {"the 18th favourite never winning in 20,000 starts", bets(20000, 0, 300.0), 20, 48, true},
        {"the 18th favourite winning once in 20,000 starts", bets(20000, 1, 300.0), 20, 48, true},
        {"the 18th favourite winning 8 times in 20,000 starts", bets(20000, 8, 300.0), 20, 48, false},
        {"the 18th favourite winning 13 times in 20,000 starts", bets(20000, 13, 300.0), 20, 48, false},
        // 2,000 starts would bring 1.3 winners at 20 %: too few to judge, as under 300 bets.
        {"the 18th favourite never winning in 2,000 starts", bets(2000, 0, 300.0), 20, 48, false},
        {"a favourite never placing in 299 bets", bets(299, 0, 1.5), 79, 85, false},
        {"a favourite never placing in 300 bets", bets(300, 0, 1.5), 79, 85, true},
    };
    // Rate and Error are fractions, so the message multiplies them by 100 to set them beside the
    // band.
    for (const Case& c : cases)
        EXPECT_EQ(MarketMiss(c.Bets, c.Low, c.High), c.Miss)
            << c.Name << ": " << 100 * c.Bets.Rate() << " % (error " << 100 * c.Bets.Error() << ")";

    // The 16th to 18th favourites: about once in 400 starts, judged at 1 in 250 to 700.
    const struct
    {
        // These cases are judged from starts and wins alone. With 11,431 starts, 28 wins are 1 in
        // 408 and inside the range, while 11 and 60 lie outside it and pass as noise.
        const char* Name;
        std::int64_t Starts, Wins;
        bool Miss;
    } deep[] = {
        {"1 win in 11,431 starts", 11431, 1, true},   {"none in 11,431 starts", 11431, 0, true},
        {"1 in 408", 11431, 28, false},                {"1 in 1,000, within the noise", 11431, 11, false},
        {"1 in 143", 11431, 80, true},                 {"1 in 190, within the noise", 11431, 60, false},
        {"none in 3,000 starts: too few", 3000, 0, false},
    };
    for (const auto& d : deep)
        EXPECT_EQ(DeepOutsidersMiss(d.Starts, d.Wins), d.Miss) << d.Name;

    // A median judged within its noise: `count` trifectas spread as the sport's are (a
    // tenth of them under 4,000 yen, a tenth over 250,000), their median at `median`.
    // 570 races bring a standard error of some 9 % to the median, 5,000 some 3 %.
    const auto spread = [](int count, int median) {
        std::vector<int> pays;
        for (int k = 0; k < count; ++k) {
            // Runs evenly from just above -0.5 to just below 0.5, so half of the payouts lie on
            // each side of the median. The exponential turns that into a skewed spread, from about
            // 0.11 to 9 times the median.
            const double z = (k + 0.5) / count - 0.5;
            pays.push_back(static_cast<int>(median * std::exp(4.4 * z)));
        }
        return pays;
    };
    // The upper edge is 30,000 yen. A median of 30,500 passes with 5,000 races and 34,000 does
    // not; the last case has no spread at all, so there is no noise to excuse it.
    const struct
    {
        const char* Name;
        std::vector<int> Pays;
        bool Miss;
    } medians[] = {
        {"570 races, median 30,020 yen", spread(570, 30020), false},
        {"570 races, median 40,000 yen", spread(570, 40000), true},
        {"570 races, median 11,000 yen", spread(570, 11000), true},
        {"5,000 races, median 34,000 yen", spread(5000, 34000), true},
        {"5,000 races, median 30,500 yen", spread(5000, 30500), false},
        {"37,000 races, median 27,990 yen", spread(37000, 27990), false},
        {"299 races far over: too few", spread(299, 90000), false},
        {"300 races alike, over the band", std::vector<int>(300, 34000), true},
    };
    using FeedCheck::MedianMiss;
    // The same band applies to all the cases, so they differ in the number of races, the median
    // and the spread.
    for (const auto& m : medians)
        EXPECT_EQ(MedianMiss(m.Pays, 15000, 30000), m.Miss) << m.Name;
}

} // namespace
