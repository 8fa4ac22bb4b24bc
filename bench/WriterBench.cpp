// A year of central records written through the record writer into an empty store,
// beside the floor: the same records appended raw to their data files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "import/ClassTablesJV.h"
#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"

namespace fs = std::filesystem;

namespace {

// One year of the central service: 288 racing days of 12 races, 14 runners a race.
constexpr int Days = 288;
// With 288 days this gives 3,456 races and 48,384 runners.
constexpr int RacesPerDay = 12;
constexpr int RunnersPerRace = 14;
constexpr int Horses = 12000;
constexpr int Jockeys = 160;
constexpr int TrainingsPerDay = 200;

class TRecordMaker
{
public:
    // Starts a blank record of the kind's full length with kind, kubun and date in front and CR LF
    // in the last two bytes. The kind has to be one that FindRecordKind knows, because the length
    // is taken from its result.
    explicit TRecordMaker(std::string_view kind, char kubun = '1', std::string_view date = "20240101")
    {
        const TRecordKind* k = FindRecordKind(kind);
        FRec.assign(k->Length, ' ');
        Put(0, kind);
        FRec[2] = kubun;
        Put(3, date);
        FRec[k->Length - 2] = '\r';
        FRec[k->Length - 1] = '\n';
    }
    TRecordMaker& Put(std::size_t pos, std::string_view v)
    {
        // As many bytes are replaced as are put in, so the record keeps its length while the field
        // ends inside it.
        FRec.replace(pos, v.size(), v);
        return *this;
    }
    TRecordMaker& Race(const std::string& date, int course, int race)
    {
        char b[8];
        // Date at 11, course at 19 and race at 25; the two fields between course and race are the
        // same "01" in every record.
        Put(11, date);
        std::snprintf(b, sizeof b, "%02d", course);
        Put(19, b).Put(21, "01").Put(23, "01");
        std::snprintf(b, sizeof b, "%02d", race);
        return Put(25, b);
    }
    const std::string& Str() const { return FRec; }

private:
    std::string FRec;
};

std::string Digits(long long v, int width)
{
    char b[24];
    // The width is a minimum: shorter numbers get leading zeros, longer ones are not cut.
    std::snprintf(b, sizeof b, "%0*lld", width, v);
    return b;
}

std::string Horse(int h)
{
    // The year runs through 2017 to 2021 with h: horse 7 gives "2019100007".
    return Digits(2017 + h % 5, 4) + "10" + Digits(h, 4);
}

std::string Day(int d)
{
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every fifth calendar day is left out, which stretches 288 racing days to 24 December. For d
    // = 100 the day index is 125; taking off January to April leaves 4, so the result is
    // "20240505". The month table covers d up to 292.
    int day = d + d / 4; // spread over the year
    int month = 0;
    while (day >= monthDays[month])
        day -= monthDays[month++];
    return "2024" + Digits(month + 1, 2) + Digits(day + 1, 2);
}

// The records in the order of the service's files: one kind after the other.
const std::vector<std::string>& YearRecords()
{
    // Built once and shared by both benchmarks, so they write the same 128,512 records: 160 KS,
    // 12,000 UM, 3,456 each of RA, HR and O1, 48,384 SE and 57,600 HC.
    static const std::vector<std::string> recs = [] {
        std::vector<std::string> v;
        for (int j = 0; j < Jockeys; ++j)
            v.push_back(TRecordMaker("KS").Put(11, Digits(j * 3, 5)).Str());
        for (int h = 0; h < Horses; ++h)
            v.push_back(TRecordMaker("UM").Put(11, Horse(h)).Put(250, Digits(1100000000 + h % 3000, 10)).Str());
        const char* kinds[] = {"RA", "SE", "HR", "O1"};
        for (const char* kind : kinds) {
            for (int d = 0; d < Days; ++d) {
                const std::string day = Day(d);
                for (int r = 0; r < RacesPerDay; ++r) {
                    // The first six races of a day go to one course and the other six to the next,
                    // with the odd race numbers 1 to 11. For d = 9 and r = 7 this is course 1,
                    // race 3.
                    const int course = 1 + (d + r / 6) % 10;
                    const int raceNo = 1 + r % 6 * 2;
                    if (std::string_view(kind) != "SE") {
                        v.push_back(TRecordMaker(kind, '1', day).Race(day, course, raceNo).Str());
                        continue;
                    }
                    for (int u = 0; u < RunnersPerRace; ++u) {
                        // 7919 shares no factor with 12,000, so the 14 runners of one race are
                        // different horses.
                        const int h = (d * 131 + r * 17 + u * 7919) % Horses;
                        v.push_back(TRecordMaker("SE", '1', day)
                                        .Race(day, course, raceNo)
                                        .Put(28, Digits(u + 1, 2))
                                        .Put(30, Horse(h))
                                        .Str());
                    }
                }
            }
        }
        for (int d = 0; d < Days; ++d) {
            for (int t = 0; t < TrainingsPerDay; ++t) {
                // 211 shares no factor with 12,000 either, so the 200 trainings of one day belong
                // to different horses.
                const int h = (d * 53 + t * 211) % Horses;
                v.push_back(TRecordMaker("HC", '1', Day(d))
                                .Put(11, t % 2 ? "1" : "0")
                                .Put(12, Day(d))
                                .Put(20, Digits(600 + t * 3 % 600, 4))
                                .Put(24, Horse(h))
                                .Str());
            }
        }
        return v;
    }();
    return recs;
}

// A fresh program folder for one run; the earlier one is restored afterwards.
class TRunFolder
{
public:
    // The earlier folder is remembered in the initializer, before the body points the program at
    // the new one.
    TRunFolder() : FPrevious(GetProgramFolder())
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-writer-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        FPath = templ;
        SetProgramFolder(FPath);
    }
    ~TRunFolder()
    {
        // The setting goes back first, so the program folder never names a folder that is being
        // deleted.
        SetProgramFolder(FPrevious);
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }

private:
    std::string FPrevious;
    std::string FPath;
};

void BM_WriterYear(benchmark::State& state)
{
    const std::vector<std::string>& recs = YearRecords();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs an empty store; making the folder and opening the indexes in it are
        // kept off the clock.
        auto folder = std::make_unique<TRunFolder>();
        auto rs = std::make_unique<TReadStructure>();
        rs->OpenIndexFiles();
        state.ResumeTiming();
        {
            TJVTables tables(rs.get());
            std::string path1, path2;
            for (const std::string& rec : recs) {
                const std::string p = rs->GetDataFileName(rec, 0);
                // Records come grouped by kind and day, so the output file is changed only when
                // the name does, not once per record. An empty name leaves the current file open.
                if (!p.empty() && p != path1) {
                    tables.CloseOutFile();
                    tables.OpenOutFile(rec, p);
                    path1 = p;
                }
                const std::string_view kind = std::string_view(rec).substr(0, 2);
                // Runners and trainings are written to a second file as well, tracked by its own
                // path because it can change at other records than the first.
                if (kind == "SE" || kind == "HC") {
                    const std::string p2 = rs->GetDataFileName(rec, 1);
                    if (p2 != path2) {
                        tables.CloseOutFile2();
                        tables.OpenOutFile2(rec, p2);
                        path2 = p2;
                    }
                }
                // A failed record marks the whole run as an error, so no time is reported for an
                // incomplete store.
                if (tables.ReflectText(rec) != 0) state.SkipWithError("writer failed");
            }
            tables.CloseOutFile();
            tables.CloseOutFile2();
        }
        // Closing the indexes belongs to the timed work, as closing the data files above does.
        rs->CloseIndexFiles();
        state.PauseTiming();
        // The read structure goes before the folder, so that it is not left working on a deleted
        // store.
        rs.reset();
        folder.reset();
        state.ResumeTiming();
    }
    // The per-iteration count is scaled by the iterations and divided by the time, so the counter
    // reads as records per second.
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(recs.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriterYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: every record appended to its data file (and SD and HD copies), buffered.
void BM_RawAppendYear(benchmark::State& state)
{
    const std::vector<std::string>& recs = YearRecords();
    // Used only to turn records into file names; no index is opened in this benchmark.
    TReadStructure names;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TRunFolder>();
        state.ResumeTiming();
        std::map<std::string, std::FILE*> files;
        for (const std::string& rec : recs) {
            for (int selector : {0, 1}) {
                const std::string p = names.GetDataFileName(rec, selector);
                if (p.empty()) continue;
                // The map inserts a null pointer for a new path, and through the reference the
                // opened file is stored in that entry at once.
                std::FILE*& f = files[p];
                if (!f) {
                    fs::create_directories(fs::path(p).parent_path());
                    f = std::fopen(p.c_str(), "ab");
                    // A 1 MiB buffer; setvbuf has to come before the first write to the stream.
                    std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
                }
                std::fwrite(rec.data(), 1, rec.size(), f);
            }
        }
        // fclose writes out what is still buffered, so this stays inside the timed part.
        for (const auto& [path, f] : files)
            std::fclose(f);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(recs.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawAppendYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
