#pragma once

// The store of the statistics benchmarks: the generator's feed of both services over
// HOOF_BENCH_YEARS years (ten by default; about 175,000 races and 2,000,000 runners),
// imported once per run through the tools into a program folder below the temporary
// folder, outside every timed part, and removed at exit. HOOF_BENCH_STATS_STORE names a
// folder that keeps the store between runs instead: made there when it holds none yet,
// used as it stands when it does, never removed.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassReadStructure.h"

#include "RaceStoreBench.h"

namespace StatsBench {

inline int Years()
{
    const char* years = std::getenv("HOOF_BENCH_YEARS");
    return years && std::atoi(years) > 0 ? std::atoi(years) : 10;
}

class TStatsStore
{
public:
    // The store, the program folder and the settings pointed at it; null when the tools
    // are missing or failed.
    static TStatsStore* Get()
    {
        RaceBench::KeepProgramFolderPastStores();
        static std::unique_ptr<TStatsStore> store;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto s = std::unique_ptr<TStatsStore>(new TStatsStore());
            if (s->Build()) store = std::move(s);
        }
        if (store) {
            SetProgramFolder(store->FProgram);
            Config = &store->FConfig;
            SetReadStructure(store->Rs.get());
        }
        return store.get();
    }
    ~TStatsStore()
    {
        if (Rs) Rs->CloseIndexFiles();
        Rs.reset();
        Config = nullptr;
        std::error_code ec;
        if (!FRoot.empty() && !FKept) std::filesystem::remove_all(FRoot, ec);
    }

    const std::string& Root() const { return FRoot; }

    std::unique_ptr<TReadStructure> Rs;

private:
    TStatsStore() = default;

    bool Build()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const char* kept = std::getenv("HOOF_BENCH_STATS_STORE");
        if (kept && *kept) {
            FKept = true;
            FRoot = kept;
            FProgram = FRoot + "/program";
            if (fs::exists(FProgram + "/Data/SD", ec)) return Open();
            fs::create_directories(FRoot, ec);
        } else if (!RaceBench::MakeBenchRoot("hoofline-statsbench", FRoot)) {
            return false;
        }
        const std::string tools = fs::read_symlink("/proc/self/exe", ec).parent_path().string() + "/../tools/";
        const std::string feed = FRoot + "/feed";
        FProgram = FRoot + "/program";
        const std::string gen = "'" + tools + "hoofgen' --date 20240106 --years " + std::to_string(Years()) +
                                " --out '" + feed + "' > /dev/null";
        if (std::system(gen.c_str()) != 0) return false;
        for (const char* service : {"central", "local"}) {
            const std::string import = "'" + tools + "hoofimport' --program-folder '" + FProgram + "' --feed '" + feed +
                                       "' --service " + service + " --setup > /dev/null";
            if (std::system(import.c_str()) != 0) return false;
        }
        fs::remove_all(feed, ec);
        return Open();
    }

    bool Open()
    {
        SetProgramFolder(FProgram);
        FConfig.InstallFolder = FProgram;
        Config = &FConfig;
        Rs = std::make_unique<TReadStructure>();
        Rs->OpenIndexFiles();
        return Rs->fsSDIdx.Count() > 0;
    }

    std::string FRoot, FProgram;
    TConfig FConfig;
    bool FKept = false;
};

} // namespace StatsBench
