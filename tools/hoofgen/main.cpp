// Writes the sample feed of the simulated data-service controls.
//   hoofgen [--date yyyymmdd] [--years N | --days N] [--out folder] [--point-controls programFolder]
//           [--point-only]
// The feed goes to <folder>/JV and <folder>/NV (default folder: "feed"). The same date
// and size give the same bytes. --point-controls makes the simulated controls of an
// installation serve that feed; with --point-only nothing is written but that setting.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QDate>

#include "HoofgenFeed.h"
#include "foundation/UnitGeneral.h"
#include "services/SimulatedFeed.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: hoofgen [--date yyyymmdd] [--years N | --days N] [--out folder] [--point-controls "
                         "folder [--point-only]]\n");
    return 2;
}

bool PointControls(const std::string& programFolder, const std::string& feed)
{
    SetProgramFolder(programFolder);
    for (TFeedService service : {TFeedService::JV, TFeedService::NV}) {
        TSimulatorSettings s = TSimulatorSettings::Load(service);
        s.FeedFolder = feed + (service == TFeedService::JV ? "/JV" : "/NV");
        if (!s.Save(service)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TGenOptions options;
    options.Out = "feed";
    options.Base = QDate::currentDate().toString("yyyyMMdd").toStdString();
    std::string pointAt;
    bool pointOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--point-only") {
            pointOnly = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        std::string v = argv[++i];
        if (a == "--date")
            options.Base = v;
        else if (a == "--years")
            options.Years = std::atoi(v.c_str());
        else if (a == "--days")
            options.Days = std::atoi(v.c_str());
        else if (a == "--out")
            options.Out = v;
        else if (a == "--point-controls")
            pointAt = v;
        else
            return Usage();
    }
    options.Out = std::filesystem::absolute(options.Out).string();
    if (pointOnly) {
        if (pointAt.empty()) return Usage();
        if (PointControls(std::filesystem::absolute(pointAt).string(), options.Out)) return 0;
        std::fprintf(stderr, "hoofgen: cannot write the simulator's settings below %s\n", pointAt.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    TGenResult result;
    std::string error;
    if (!GenerateFeed(options, result, error)) {
        std::fprintf(stderr, "hoofgen: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hoofgen: %lld races, %lld runners, %.1f MB in %.1f s -> %s\n", static_cast<long long>(result.Races),
                static_cast<long long>(result.Runners), result.Bytes / 1e6, seconds, options.Out.c_str());
    if (!pointAt.empty() && !PointControls(std::filesystem::absolute(pointAt).string(), options.Out)) {
        std::fprintf(stderr, "hoofgen: cannot write the simulator's settings below %s\n", pointAt.c_str());
        return 1;
    }
    return 0;
}
