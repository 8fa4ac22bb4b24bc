#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include "foundation/ClassConfig.h"
#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"
#include "support/SampleStore.h"

namespace fs = std::filesystem;

namespace {

using SampleStore::RunTool;
using SampleStore::Tool;

struct TWork
{
    TWork()
    {
        Root = fs::temp_directory_path() / ("hoof-consecutive-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(Root);
        fs::create_directories(Root);
    }
    ~TWork()
    {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    QString operator/(const char* rel) const { return QString::fromStdString((Root / rel).string()); }
    fs::path Root;
};

// A run started earlier ended well.
bool Ended(QProcess& run)
{
    return run.waitForFinished(240000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

bool Import(const QString& program, const QString& feed, const char* service, bool setup)
{
    QStringList args{"--program-folder", program, "--feed", feed, "--service", service};
    if (setup) args << "--setup";
    return RunTool("hoofimport", args);
}

// Every record of one kind stored below a store folder, sorted: the store as a multiset
// of records, whatever rows they took.
std::vector<std::string> StoredRecords(const fs::path& folder, std::size_t width)
{
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
        if (!e.is_regular_file() || ext != ".DAT") continue;
        const std::string bytes = TStoreFixture::ReadFile(e.path().string());
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            out.push_back(bytes.substr(at, width));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The newest stamp of the stored-data files of a service's feed.
std::string NewestStamp(const fs::path& feed)
{
    std::string newest;
    for (const auto& e : fs::recursive_directory_iterator(feed)) {
        TFeedFileName name;
        if (e.is_regular_file() && ParseFeedFileName(e.path().filename().string(), name) && !name.Realtime)
            newest = std::max(newest, name.TimeStamp);
    }
    return newest;
}

std::string SavedFromTime(const fs::path& program, bool central)
{
    TConfig config;
    config.InstallFolder = program.string();
    config.LoadConfig();
    return central ? config.strJvFromTime : config.strNvFromTime;
}

} // namespace

// A set-up of the feed of one Thursday, then a differential import of the feed of the
// next Thursday, leave the race records, payouts and odds that a set-up of one feed of
// both weeks leaves. The first feed holds the week-end's central races and the local
// races of its last two days before the draw, the base day's races half run, and the
// drawn races of the next day; the second feed brings all of them to their results.
TEST(ConsecutiveFeeds, AWeekAfterASetUpLeavesNoRaceRecordUnread)
{
    if (!fs::exists(Tool("hoofgen")) || !fs::exists(Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";
    TWork w;
    // The feeds are made side by side, and the store of both weeks is set up while the
    // stepwise imports run: the runs share nothing but the feeds they read.
    {
        std::vector<std::unique_ptr<QProcess>> gens;
        for (const QStringList& args : {QStringList{"--date", "20240111", "--days", "7", "--out", w / "first"},
                                        QStringList{"--date", "20240118", "--days", "7", "--out", w / "second"},
                                        QStringList{"--date", "20240118", "--days", "14", "--out", w / "both"}}) {
            gens.push_back(std::make_unique<QProcess>());
            gens.back()->start(QString::fromStdString(Tool("hoofgen")), args);
        }
        for (const auto& gen : gens)
            ASSERT_TRUE(Ended(*gen)) << gen->arguments().join(' ').toStdString();
    }
    QProcess wholeCentral;
    wholeCentral.start(QString::fromStdString(Tool("hoofimport")),
                       {"--program-folder", w / "whole", "--feed", w / "both", "--service", "central", "--setup"});

    for (const char* service : {"central", "local"})
        ASSERT_TRUE(Import(w / "stepwise", w / "first", service, true)) << service;
    // The from-time an import leaves is the newest stamp it read.
    const std::string centralFrom = SavedFromTime(w.Root / "stepwise", true);
    const std::string localFrom = SavedFromTime(w.Root / "stepwise", false);
    EXPECT_EQ(centralFrom, NewestStamp(w.Root / "first/JV"));
    EXPECT_EQ(localFrom, NewestStamp(w.Root / "first/NV"));
    for (const char* service : {"central", "local"})
        ASSERT_TRUE(Import(w / "stepwise", w / "second", service, false)) << service;
    EXPECT_GT(SavedFromTime(w.Root / "stepwise", true), centralFrom);
    EXPECT_GT(SavedFromTime(w.Root / "stepwise", false), localFrom);

    ASSERT_TRUE(Ended(wholeCentral));
    ASSERT_TRUE(Import(w / "whole", w / "both", "local", true));

    // A set-up never stores runners without a horse number; the differential import keeps
    // those of the races still before the draw, and only of those: the draw replaced
    // every other one.
    const auto races = StoredRecords(w.Root / "stepwise/Data/RA", FeedRecordLength("RA"));
    auto beforeDraw = [&](const std::string& runner) {
        return std::any_of(races.begin(), races.end(), [&](const std::string& ra) {
            return ra[2] == '1' && ra.compare(11, 16, runner, 11, 16) == 0;
        });
    };
    for (const char* kind : {"RA", "SE", "SD", "HR", "O1", "O2", "O3", "O4", "O5", "O6"}) {
        const std::size_t width = FeedRecordLength(kind[0] == 'S' ? "SE" : kind);
        auto stepwise = StoredRecords(w.Root / "stepwise/Data" / kind, width);
        const auto whole = StoredRecords(w.Root / "whole/Data" / kind, width);
        if (kind[0] == 'S') {
            const auto unnumbered = std::partition(stepwise.begin(), stepwise.end(),
                                                   [](const std::string& se) { return se.compare(28, 2, "00") != 0; });
            EXPECT_NE(unnumbered, stepwise.end()) << "the second feed ends with races before the draw";
            EXPECT_TRUE(std::all_of(unnumbered, stepwise.end(), beforeDraw)) << kind;
            stepwise.erase(unnumbered, stepwise.end());
            std::sort(stepwise.begin(), stepwise.end());
        }
        EXPECT_FALSE(whole.empty()) << kind;
        EXPECT_EQ(stepwise.size(), whole.size()) << kind;
        EXPECT_TRUE(stepwise == whole) << kind << ": the stores differ in their records";
    }
}
