#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"
#include "store/UnitRecordTeigi.h"

// The sample feed of the generator imported into a store by the import tool, for tests
// that look at the program the way a user meets it.
namespace SampleStore {
namespace fs = std::filesystem;

inline std::string Tool(const char* name)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/../tools/" + name;
}

inline bool RunTool(const char* name, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromStdString(Tool(name)), args);
    return p.waitForFinished(240000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool ToolsBuilt()
{
    return fs::exists(Tool("hoofgen")) && fs::exists(Tool("hoofimport"));
}

// The generated feed of the week-ends of 2024-01-20/21 and 27/28 (the fourth Sunday of
// the month, with its race abroad and a Banei day; the horses abroad won at home the
// week-end before) imported by both services into one store, made once per test program.
// Empty when the tools are not built or a step failed.
struct TSampleStore
{
    TSampleStore() : TSampleStore("hoof-sample-feed-", {"--date", "20240129", "--days", "9"}) {}
    // The generator's feed of the given span (its arguments) in a folder of that prefix.
    TSampleStore(const std::string& prefix, const QStringList& span)
    {
        if (!fs::exists(Tool("hoofgen")) || !fs::exists(Tool("hoofimport"))) return;
        Root = (fs::temp_directory_path() / (prefix + std::to_string(QCoreApplication::applicationPid()))).string();
        fs::remove_all(Root);
        const QString feed = QString::fromStdString(Root + "/feed"), program = QString::fromStdString(Root + "/app");
        fs::create_directories(Root + "/app");
        Ready = RunTool("hoofgen", QStringList(span) << "--out" << feed) &&
                RunTool("hoofimport", {"--program-folder", program, "--feed", feed, "--service", "central"}) &&
                RunTool("hoofimport", {"--program-folder", program, "--feed", feed, "--service", "local"});
        Owned = true;
    }
    // A store another process made (and removes).
    explicit TSampleStore(std::string root) : Root(std::move(root)), Ready(fs::exists(Root + "/app/Data")) {}
    ~TSampleStore()
    {
        std::error_code ec;
        if (Owned && !Root.empty()) fs::remove_all(Root, ec);
    }
    TSampleStore(const TSampleStore&) = delete;
    TSampleStore& operator=(const TSampleStore&) = delete;
    // The feed's records of one kind whose data kubun is the given one, in the order of their
    // files' names (by date), as the directory's order differs from one disk to another.
    std::vector<std::string> FeedRecords(const char* service, const std::string& kind, char kubun) const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(Root + "/feed/" + service + "/RACE"))
            if (e.is_regular_file() && e.path().filename().string().rfind(kind, 0) == 0) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> out;
        const std::size_t width = FeedRecordLength(kind);
        for (const fs::path& file : files) {
            const std::string bytes = TStoreFixture::ReadFile(file.string());
            for (std::size_t at = 0; at + width <= bytes.size(); at += width)
                if (bytes[at + 2] == kubun) out.push_back(bytes.substr(at, width));
        }
        return out;
    }

    std::string Root;
    bool Ready = false;
    bool Owned = false;
};

// A race record's key as the windows open a race by it: date, course and race number.
inline std::string RaceKey(const std::string& ra)
{
    return std::string(RecRA::Date.Of(ra)) + std::string(RecRA::JyoCD.Of(ra)) + std::string(RecRA::RaceNum.Of(ra));
}

// Of the given race records, the one that rank() puts highest (a strict order), the one
// of the lowest key among equals: the same race whatever order the records came in.
template <class Rank> std::string BestRace(const std::vector<std::string>& races, Rank rank)
{
    const std::string* best = nullptr;
    for (const std::string& ra : races)
        if (!best || rank(ra) > rank(*best) || (!(rank(*best) > rank(ra)) && RaceKey(ra) < RaceKey(*best))) best = &ra;
    return best ? *best : std::string();
}

// The race of the largest field among the given ones.
inline std::string LargestField(const std::vector<std::string>& races)
{
    return BestRace(races, [](const std::string& ra) { return std::string(RecRA::SyussoTosu.Of(ra)); });
}

inline const TSampleStore& Sample()
{
    static const TSampleStore store;
    return store;
}

} // namespace SampleStore
