// The central accumulated-difference import of a two-year sample feed through the
// whole road (simulated JV-Link, record writer, realtime sweep, index rebuild,
// pedigree write-back, market merge), beside the floor: the same records appended raw,
// one buffered file per kind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "frame/ClassConfig.h"
#include "frame/UnitGeneral.h"
#include "import/ClassJVImport.h"
#include "platform/EventPump.h"
#include "platform/JVLinkControl.h"
#include "platform/SimulatedFeed.h"
#include "store/ClassReadStructure.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* FeedDate = "20240106";
constexpr const char* FeedYears = "2";
// The data specifications of an accumulated-difference import with the default ticks.
constexpr const char* SpecFolders[] = {"TOKU", "RACE", "DIFN", "BLDN", "MING", "SLOP", "YSCH", "HOSN", "HOYU", "COMM"};

std::string ExeFolder()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The generator's feed, made once and kept in the temporary folder for later runs (the
// same arguments give the same bytes).
const std::string& FeedFolder()
{
    static const std::string feed = [] {
        const fs::path root =
            fs::temp_directory_path() / (std::string("hoofline-importbench-") + FeedDate + "-" + FeedYears);
        if (fs::exists(root / "JV" / "RACE")) return (root / "JV").string();
        const std::string tool = ExeFolder() + "/../tools/hoofgen";
        const std::string cmd = "'" + tool + "' --date " + FeedDate + " --years " + FeedYears + " --out '" +
                                root.string() + "' > /dev/null";
        if (!fs::exists(tool) || std::system(cmd.c_str()) != 0) return std::string();
        return (root / "JV").string();
    }();
    return feed;
}

// A fresh program folder with its settings, for one run.
class TRunFolder
{
public:
    TRunFolder() : FPrevious(GetProgramFolder())
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-import-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        FPath = templ;
        SetProgramFolder(FPath);
        SetSimulatorFolder("");
        FConfig.InstallFolder = FPath;
        FConfig.JVLinkSoftwareId = "SA914207/SD583912/Hoofline/Ver.1.7.1";
        FConfig.JVLinkInstalled = true;
        Config = &FConfig;
    }
    ~TRunFolder()
    {
        Config = nullptr;
        SetProgramFolder(FPrevious);
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPrevious;
    std::string FPath;
    TConfig FConfig;
};

struct TFeedTotals
{
    std::int64_t Records = 0;
    std::int64_t Bytes = 0;
};

// The files the import reads and writes: every data file of the specifications whose
// kind passes the default ticks (the votes H1 and H6 are skipped).
std::vector<fs::path> StoredFeedFiles(TFeedTotals& totals)
{
    std::vector<fs::path> files;
    for (const char* spec : SpecFolders) {
        const fs::path folder = fs::path(FeedFolder()) / spec;
        if (!fs::exists(folder)) continue;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string kind = e.path().filename().string().substr(0, 2);
            if (kind == "H1" || kind == "H6" || FeedRecordLength(kind) == 0) continue;
            files.push_back(e.path());
            totals.Bytes += static_cast<std::int64_t>(e.file_size());
            totals.Records += static_cast<std::int64_t>(e.file_size() / FeedRecordLength(kind));
        }
    }
    return files;
}

void SetRates(benchmark::State& state, const TFeedTotals& t)
{
    state.counters["records"] = benchmark::Counter(static_cast<double>(t.Records), benchmark::Counter::kIsRate);
    state.counters["MB"] = benchmark::Counter(static_cast<double>(t.Bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_ImportSabunTwoYears(benchmark::State& state)
{
    if (FeedFolder().empty()) {
        state.SkipWithError("hoofgen is not built or failed");
        return;
    }
    TFeedTotals totals;
    StoredFeedFiles(totals);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
        s.FeedFolder = FeedFolder();
        s.DownloadPolls = 0;
        s.Save(TFeedService::JV);
        auto rs = std::make_unique<TReadStructure>();
        rs->OpenIndexFiles();
        bool complete = false;
        state.ResumeTiming();
        {
            TJVImport import(rs.get(), [] { return std::make_unique<TSimulatedJVLink>(); });
            import.SetYield(MakeYieldHook());
            import.SetPollPauseMs(0);
            import.SetToday([] { return QDate(2024, 1, 6);
        });
        import.Tables().Sokuho().SetPauseMs(0);
            import.SetLogSink([&](const std::string& line) {
                if (line == "全件ファイルに保存されました") complete = true;
    });
    import.ShoriKubun = 0;
    import.LatestDate = "19860101";
    import.LatestTime = "000000";
    import.ExecDownload();
}
rs->CloseIndexFiles();
state.PauseTiming();
if (!complete) state.SkipWithError("the import did not complete");
rs.reset();
folder.reset();
state.ResumeTiming();
} // namespace
SetRates(state, totals);
}
BENCHMARK(BM_ImportSabunTwoYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: the same records read from the feed and appended raw, one buffered data
// file per kind.
void BM_ImportRawFloorTwoYears(benchmark::State& state)
{
    if (FeedFolder().empty()) {
        state.SkipWithError("hoofgen is not built or failed");
        return;
    }
    TFeedTotals totals;
    const std::vector<fs::path> files = StoredFeedFiles(totals);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        fs::create_directories(folder->Path() + "/Data");
        state.ResumeTiming();
        std::map<std::string, std::FILE*> outs;
        for (const fs::path& p : files) {
            const std::string kind = p.filename().string().substr(0, 2);
            std::FILE*& out = outs[kind];
            if (!out) {
                out = std::fopen((folder->Path() + "/Data/" + kind + ".DAT").c_str(), "ab");
                std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
            }
            std::FILE* in = std::fopen(p.c_str(), "rb");
            std::size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                std::fwrite(buffer.data(), 1, n, out);
            std::fclose(in);
        }
        for (auto& [kind, out] : outs)
            std::fclose(out);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    SetRates(state, totals);
}
BENCHMARK(BM_ImportRawFloorTwoYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
