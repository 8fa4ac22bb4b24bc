/*
 * Generates a feed with the command-line tools, imports it for both services and saves pictures of
 * the windows that show its special cases. The feed files are also read directly: their
 * fixed-width records are sorted into named cases by the bytes at given offsets, and a case
 * without records fails the test. Keys cut from chosen records then go to the openers, and the
 * newest subwindow is taken as the one opened, resized and grabbed. The openers must be registered
 * before anything is opened, and are cleared at the end.
 */
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
#include "people/FormKyosobaIchiran.h"
#include "people/FormKyosobaInfo.h"
#include "people/FormPersonIchiran.h"
#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"

namespace fs = std::filesystem;

namespace {

using SampleStore::RunTool;
using SampleStore::Tool;

// The stored-data records of one kind of a service's feed (of its set-up data: the
// this-week copies of the masters left out).
std::vector<std::string> FeedRecords(const fs::path& feed, const std::string& kind)
{
    std::vector<std::string> out;
    const std::size_t width = FeedRecordLength(kind);
    std::vector<fs::path> files;
    // A file counts when its name parses as a feed file of this kind that is not realtime. The
    // this-week copies are told by their parent folder, RCVN or TCVN.
    for (const auto& e : fs::recursive_directory_iterator(feed)) {
        TFeedFileName name;
        if (e.is_regular_file() && ParseFeedFileName(e.path().filename().string(), name) && !name.Realtime &&
            name.Kind == kind && e.path().parent_path().filename() != "RCVN" &&
            e.path().parent_path().filename() != "TCVN")
            files.push_back(e.path());
    }
    // Directory iteration has no set order; sorting the paths makes the first record of a case the
    // same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        const std::string bytes = TStoreFixture::ReadFile(f.string());
        // The file is cut at multiples of the width and a shorter rest is dropped: at width 100,
        // 250 bytes give records at 0 and 100. Each record kept is therefore full length, which
        // the fixed offsets below rely on.
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            out.push_back(bytes.substr(at, width));
    }
    return out;
}

bool Blank(std::string_view field)
{
    return field.find_first_not_of(' ') == std::string_view::npos;
}

// Spaces are not zeros, so a blank field gives false here; a test for a filled-in number has to
// ask Blank as well, as the case of two winners does.
bool Zeros(std::string_view field)
{
    return field.find_first_not_of('0') == std::string_view::npos;
}

// One case of the sample feed: how many records show it, and the first of them.
struct TCase
{
    std::string Name;
    std::vector<std::string> Records;
};

// Copies the matching records in their feed order, so the front one is the first by file path and
// place in the file.
TCase Select(const char* name, const std::vector<std::string>& records,
             const std::function<bool(const std::string&)>& shows)
{
    TCase c{name, {}};
    for (const std::string& r : records)
        if (shows(r)) c.Records.push_back(r);
    return c;
}

// Joins eight bytes of date, two of course and two of race number, skipping the four at 21 to 24.
// Date 20241212, course 05 and race 11 give 202412120511. Runner and race records are both passed
// here, so the offsets must suit both.
std::string RaceKeyOf(const std::string& rec)
{
    return rec.substr(11, 8) + rec.substr(19, 2) + rec.substr(25, 2);
}

QMdiSubWindow* Newest(TfrmMain& window)
{
    QApplication::processEvents();
    auto* area = window.findChild<QMdiArea*>();
    if (!area || area->subWindowList().isEmpty()) return nullptr;
    // Creation order puts the last window made at the back, whichever one is active.
    return area->subWindowList(QMdiArea::CreationOrder).back();
}

void Save(QMdiSubWindow* sub, const char* file)
{
    // Pending events settle a resize just made; without them the picture could show the old
    // layout.
    QApplication::processEvents();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    sub->grab().save(folder + QStringLiteral("/sample-") + QString::fromLatin1(file) + QStringLiteral(".png"));
}

} // namespace

// The feed a new user explores (eight weeks before its date, as the generator writes it
// by default), imported by both services into a program folder, holds each case the views
// distinguish a few times per racing day; the window showing each one, opened the way a
// user opens it, is saved to the screenshot folder.
TEST(SampleFeedWindows, EveryCaseOfTheSampleShowsInItsWindow)
{
    if (!fs::exists(Tool("hoofgen")) || !fs::exists(Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";
    TTempProgramFolder folder;
    const QString feed = QString::fromStdString(folder / "feed");
    // A Thursday: the week-end's central races are still before the draw.
    ASSERT_TRUE(RunTool("hoofgen", {"--date", "20241212", "--out", feed}));
    // Imported as differential data, as a user's first import of the sample is: a set-up
    // would leave out the runners of the races before the draw.
    for (const char* service : {"central", "local"})
        ASSERT_TRUE(RunTool("hoofimport", {"--program-folder", QString::fromStdString(folder.Path()), "--feed", feed,
                                           "--service", service}))
            << service;

    const fs::path jv = folder / "feed/JV", nv = folder / "feed/NV";
    std::vector<std::string> se = FeedRecords(jv, "SE"), localSe = FeedRecords(nv, "SE");
    std::vector<std::string> ra = FeedRecords(jv, "RA"), localRa = FeedRecords(nv, "RA");
    std::vector<std::string> hr = FeedRecords(jv, "HR");
    const auto ks = FeedRecords(jv, "KS"), nk = FeedRecords(nv, "NK"), nn = FeedRecords(nv, "NN");
    const auto nu = FeedRecords(nv, "NU");
    auto code = [](char c) { return [c](const std::string& r) { return r[331] == c; }; };
    // Offsets count bytes from 0 in the raw record. The names serve as keys further down, so one
    // changed here must be changed there too. Where a number may be blank, both Zeros and Blank
    // are asked: 00 or two spaces are no second winner, 05 is one. In the Banei case 591 + 80 is
    // byte 671, and the 36 bytes from there are the six counts of six digits that baneiRuns adds
    // up.
    const std::vector<TCase> cases{
        Select("scratched runners (central)", se, code('1')),
        Select("runners excluded at the start (central)", se, code('2')),
        Select("runners excluded from the race (central)", se, code('3')),
        Select("stopped runners (central)", se, code('4')),
        Select("payouts with refunds (central)", hr, [](const std::string& r) { return r[49] == '1'; }),
        Select("dead heats (central runners)", se, [](const std::string& r) { return r.compare(342, 3, "D  ") == 0; }),
        Select("races paying two winners (central)", hr,
               [](const std::string& r) { return !Zeros(r.substr(115, 2)) && !Blank(r.substr(115, 2)); }),
        Select("races before the draw (central)", ra, [](const std::string& r) { return r[2] == '1'; }),
        Select("races before the draw (local)", localRa, [](const std::string& r) { return r[2] == '1'; }),
        Select("cancelled races (central)", ra, [](const std::string& r) { return r[2] == '9'; }),
        Select("local races with condition names", localRa,
               [](const std::string& r) { return !Blank(r.substr(637, 60)); }),
        Select("runners with horse symbols (central)", se,
               [](const std::string& r) { return r.compare(76, 2, "00") != 0; }),
        Select("runners with apprentice jockeys (central)", se, [](const std::string& r) { return r[322] != '0'; }),
        Select("jockeys with withdrawn licences (central)", ks, [](const std::string& r) { return r[16] == '1'; }),
        Select("ばんえい jockeys", nk,
               [](const std::string& r) { return r.compare(231, 8, "\x82\xCE\x82\xF1\x82\xA6\x82\xA2") == 0; }),
        Select("jockeys riding flat and jumps (qualification 1)", ks,
               [](const std::string& r) { return r[228] == '1'; }),
        Select("jockeys with kana and roman names", ks,
               [](const std::string& r) { return !Blank(r.substr(109, 30)) && !Blank(r.substr(147, 80)); }),
        Select("local owners with second colours", nn, [](const std::string& r) { return !Blank(r.substr(355, 60)); }),
        Select("local owners with Banei counts", nn,
               [](const std::string& r) { return !Zeros(r.substr(591 + 80, 36)); }),
        Select("jockeys with last year's results", ks,
               [](const std::string& r) { return !Zeros(r.substr(2067 + 44, 36)); }),
        Select("Banei horses (numbers from 2100000000)", nu,
               [](const std::string& r) { return r.compare(11, 2, "21") == 0; }),
        Select("runs abroad (central)", se, [](const std::string& r) { return r[2] == 'B'; }),
    };
    std::printf("sample feed of 2024-12-12 (eight weeks):\n");
    for (const TCase& c : cases) {
        std::printf("  %-50s %6zu\n", c.Name.c_str(), c.Records.size());
        // EXPECT lets the loop go on, so one run reports each case that is missing.
        EXPECT_FALSE(c.Records.empty()) << c.Name;
    }
    // Returns a reference into cases, which lives to the end of the test. The empty string is
    // static because the reference outlives the lambda's call; it stands for a case without
    // records and for an unknown name alike.
    auto first = [&](const char* name) -> const std::string& {
        static const std::string none;
        for (const TCase& c : cases)
            if (c.Name == name) return c.Records.empty() ? none : c.Records.front();
        return none;
    };

    TMainWindowFixture fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
    TMainWindowFixture::SetNoticeFlags(true, true);
    // Answers each message box with OK, as nobody is there to press a button and a modal box would
    // hold up the run.
    TScopedMessageBoxInterceptor boxes(
        [](TMsgDlgType, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    // Drops openers left by an earlier test before the program's own are registered.
    Openers::ClearOpeners();
    RegisterProgramWindows();
    TfrmMain window;
    window.resize(1400, 960);
    window.show();

    auto race = [&](const std::string& rec, bool results, const char* file) {
        // A fatal assertion in a lambda returns from the lambda alone, so the windows after it are
        // still tried.
        ASSERT_FALSE(rec.empty()) << file;
        const std::string key = RaceKeyOf(rec);
        if (results)
            Openers::OpenSeiseki(key.substr(0, 8), key.substr(8, 2), key.substr(10, 2));
        else
            Openers::OpenDenma(key.substr(0, 8), key.substr(8, 2), key.substr(10, 2));
        QMdiSubWindow* sub = Newest(window);
        ASSERT_NE(sub, nullptr) << file;
        sub->resize(1300, 940);
        Save(sub, file);
    };
    race(first("scratched runners (central)"), true, "results-scratched");
    race(first("dead heats (central runners)"), true, "results-dead-heat");
    race(first("races before the draw (central)"), false, "entries-before-draw");
    race(first("cancelled races (central)"), false, "entries-cancelled");
    // A local race of the base day with an apprentice jockey and a horse symbol.
    std::string local;
    // The first match of any day is kept as a fallback, and later matches replace it only when
    // they are of 20241212. With matches on the 5th, the 12th and the 12th again, the last one
    // wins; with none on the 12th, the first stays.
    for (const std::string& r : localSe)
        if (r[322] != '0' && r.compare(76, 2, "00") != 0 && (local.empty() || r.compare(11, 8, "20241212") == 0))
            local = r;
    race(local, false, "entries-local");

    auto person = [&](Openers::TPerson kind, const std::string& key, int tab, const char* file) {
        Openers::OpenPersonProfile(kind, key, tab);
        QMdiSubWindow* sub = Newest(window);
        ASSERT_NE(sub, nullptr) << file;
        sub->resize(1000, 940);
        Save(sub, file);
    };
    person(Openers::TPerson::Kisyu, first("jockeys with withdrawn licences (central)").substr(11, 5), 0,
           "jockey-withdrawn");
    person(Openers::TPerson::Kisyu, first("jockeys riding flat and jumps (qualification 1)").substr(11, 5), 0,
           "jockey-profile");
    // The local owner of a second colours with the most Banei runs.
    std::string owner;
    // Adds six counts of six digits, at bytes 671, 677 and so on to 701: 000002, 000001 and four
    // of 000000 give 3. A count without digits makes stoi throw.
    auto baneiRuns = [](const std::string& r) {
        int runs = 0;
        for (std::size_t k = 0; k < 6; ++k)
            runs += std::stoi(r.substr(591 + 80 + 6 * k, 6));
        return runs;
    };
    // Strictly more runs are needed to replace the owner held, so the first of equals stays.
    for (const std::string& r : nn)
        if (!Blank(r.substr(355, 60)) && (owner.empty() || baneiRuns(r) > baneiRuns(owner))) owner = r;
    ASSERT_FALSE(owner.empty()) << "a local owner with a second colours and Banei results";
    // An owner's key is the 6 bytes at 11 followed by the 64 at 81, 70 in all, where a jockey's
    // above is just 5 bytes.
    person(Openers::TPerson::Banusi, owner.substr(11, 6) + owner.substr(81, 64), 1, "owner-local");

    auto list = [&](const char* action, int tab, const char* file) {
        auto* act = window.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(act, nullptr) << action;
        act->trigger();
        QMdiSubWindow* sub = Newest(window);
        ASSERT_NE(sub, nullptr) << file;
        // For horses the search is pressed after the page is turned, so that it runs with that
        // page in front; a list of people only has its page turned.
        if (auto* horses = qobject_cast<TfrmKyosobaIchiran*>(sub->widget())) {
            horses->pagMain->setCurrentIndex(tab);
            horses->btnSearch->click();
        } else if (auto* people = dynamic_cast<TfrmPersonIchiran*>(sub->widget())) {
            people->pagMain->setCurrentIndex(tab);
        }
        sub->resize(1300, 940);
        Save(sub, file);
    };
    list("actFormKisyuIchiran", 2, "jockey-list-banei");
    list("actFormKyosobaIchiran", 2, "horse-list-banei");

    auto horse = [&](const std::string& ketto, const char* page, const char* file) {
        ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0)) << file;
        QMdiSubWindow* sub = Newest(window);
        ASSERT_NE(sub, nullptr) << file;
        auto* profile = qobject_cast<TfrmKyosobaInfo*>(sub->widget());
        ASSERT_NE(profile, nullptr) << file;
        // The page is found by its caption, so a change in page order does no harm; with no such
        // caption the page already open is saved.
        for (int i = 0; i < profile->PageControl1->count(); ++i)
            if (profile->PageControl1->tabText(i) == QString::fromUtf8(page)) profile->PageControl1->setCurrentIndex(i);
        sub->resize(1300, 940);
        Save(sub, file);
    };
    // One record serves both pictures: the ten bytes from 30 are the horse's number, whose first
    // four characters are also passed on their own.
    horse(first("runs abroad (central)").substr(30, 10), "全成績", "horse-abroad");
    horse(first("runs abroad (central)").substr(30, 10), "兄弟", "horse-siblings");
    Openers::ClearOpeners();
}
