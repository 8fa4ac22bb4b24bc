#pragma once

// The store of the race-view benchmarks: the generator's central feed of some years,
// imported once per run through the real set-up import into a program folder below
// the temporary folder, outside every timed part. Removed at the end of the run.

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDate>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "import/ClassJVImport.h"
#include "platform/EventPump.h"
#include "services/JVLinkControl.h"
#include "services/SimulatedFeed.h"
#include "store/ClassReadStructure.h"

namespace RaceBench
{

namespace fs = std::filesystem;

// A folder below the temporary folder for a benchmark's store. A large store must not be
// left behind by an interrupted run: the folders are removed on SIGINT, SIGTERM, SIGHUP.
inline bool MakeBenchRoot(const char* prefix, std::string& root)
{
    std::string templ = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(templ.data())) return false;
    root = templ;
    static std::vector<std::string*> roots;
    roots.push_back(&root);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, [](int s) {
            std::error_code ec;
            for (std::string* r : roots)
                fs::remove_all(*r, ec);
            std::signal(s, SIG_DFL);
            std::raise(s);
        });
    return true;
}

// The stores are closed at exit, and their close writes below the program folder: its
// setting must be made before a store is kept, so that it is destroyed after it (a store
// closed through a destroyed setting wrote into folders named by stray bytes).
inline void KeepProgramFolderPastStores()
{
    (void)GetProgramFolder();
}

class TRaceStore
{
public:
    // The store of that many years; null when the generator is missing or failed.
    static TRaceStore* Get(int years)
    {
        KeepProgramFolderPastStores();
        static std::map<int, std::unique_ptr<TRaceStore>> stores;
        auto [it, added] = stores.try_emplace(years);
        if (added) {
            auto s = std::unique_ptr<TRaceStore>(new TRaceStore());
            if (s->Build(years)) it->second = std::move(s);
        }
        if (it->second) it->second->Enter();
        return it->second.get();
    }
    ~TRaceStore()
    {
        if (Rs) Rs->CloseIndexFiles();
        Rs.reset();
        Config = nullptr;
        std::error_code ec;
        if (!FRoot.empty()) fs::remove_all(FRoot, ec);
    }

    // Points the program folder, the settings and the read layer at this store.
    void Enter()
    {
        SetProgramFolder(FProgram);
        Config = &FConfig;
        SetReadStructure(Rs.get());
    }

    std::unique_ptr<TReadStructure> Rs;

private:
    TRaceStore() = default;

    bool Build(int years)
    {
        if (!MakeBenchRoot("hoofline-racebench", FRoot)) return false;
        std::error_code ec;
        const std::string exe = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
        const std::string tool = exe + "/../tools/hoofgen";
        const std::string feed = FRoot + "/feed";
        const std::string cmd =
            "'" + tool + "' --date 20240106 --years " + std::to_string(years) + " --out '" + feed + "' > /dev/null";
        if (!fs::exists(tool) || std::system(cmd.c_str()) != 0) return false;
        fs::remove_all(feed + "/NV", ec);

        FProgram = FRoot + "/program";
        fs::create_directories(FProgram + "/Data/KijunTime", ec);
        for (const auto& e : fs::directory_iterator(feed + "/KijunTime", ec))
            fs::copy_file(e.path(), FProgram + "/Data/KijunTime/" + e.path().filename().string(), ec);
        SetProgramFolder(FProgram);
        SetSimulatorFolder("");
        FConfig.InstallFolder = FProgram;
        FConfig.JVLinkSoftwareId = "SA914207/SD583912/Hoofline/Ver.1.7.1";
        FConfig.JVLinkInstalled = true;
        Config = &FConfig;
        TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
        s.FeedFolder = feed + "/JV";
        s.DownloadPolls = 0;
        s.Save(TFeedService::JV);
        Rs = std::make_unique<TReadStructure>();
        Rs->OpenIndexFiles();
        {
            TJVImport import(Rs.get(), [] { return std::make_unique<TSimulatedJVLink>(); });
            import.SetYield(MakeYieldHook());
            import.SetPollPauseMs(0);
            import.SetToday([] { return QDate(2024, 1, 6); });
            import.Tables().Sokuho().SetPauseMs(0);
            import.ShoriKubun = 2;
            import.LatestDate = "19860101";
            import.LatestTime = "000000";
            import.ExecDownload();
        }
        Rs->FlushIndexFiles();
        fs::remove_all(feed, ec); // the store is what the benchmarks read
        return Rs->fsRAIdx.Count() > 0;
    }

    std::string FRoot, FProgram;
    TConfig FConfig;
};

// The years of the store: ten; HOOF_BENCH_YEARS gives another number for a quick look.
inline void YearsArgs(benchmark::internal::Benchmark* b)
{
    const char* years = std::getenv("HOOF_BENCH_YEARS");
    b->ArgName("years")->Arg(years ? std::atoi(years) : 10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// The first `width` bytes of count entries spread evenly over an index.
inline std::vector<std::string> SpreadEntries(TIndexFile& index, int count, std::size_t width)
{
    std::vector<std::string> keys;
    const std::int64_t n = index.Count();
    for (int i = 0; i < count && n > 0; ++i) {
        const char* e = index.Entry(n * i / count);
        if (e) keys.emplace_back(e, width);
    }
    return keys;
}

// The store of the benchmark, or a skipped benchmark.
#define HOOF_STORE_OR_SKIP(state)                                                                                      \
    RaceBench::TRaceStore* store = RaceBench::TRaceStore::Get(static_cast<int>(state.range(0)));                     \
    if (!store) {                                                                                                      \
        state.SkipWithError("hoofgen is not built or the import failed");                                             \
        return;                                                                                                        \
    }

} // namespace RaceBench
