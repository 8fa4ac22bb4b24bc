// The relatives of a horse on a ten-year offspring store (6,000 foals a year out of
// 1,500 mares, every central horse in UM): the profile's near-relatives tab of one
// horse and a one-year offspring search that counts unraced siblings, against reading
// the dam numbers of the touched year files once (the floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QDate>

#include "BenchFolder.h"
#include "foundation/UnitGeneral.h"
#include "import/ClassUmaLookup.h"
#include "import/UnitRecordBlocks.h"
#include "people/ClassKyosobaRelatives.h"
#include "search/ClassSankuScan.h"
#include "store/ClassReadStructure.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "store/UnitSankuRecord.h"

namespace fs = std::filesystem;

namespace {

constexpr int Years = 10;
constexpr int FoalsPerYear = 6000;
constexpr int MareCount = 1500;

std::string MareNumber(int generation, int index)
{
    char num[16];
    std::snprintf(num, sizeof num, "1%d2%07d", generation, index);
    return num;
}

struct TRelativesStore
{
    std::string Path;
    int Y = QDate::currentDate().year();
    TReadStructure Rs;
    std::string Horse; // an offspring record of two years ago

    TRelativesStore()
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-relatives-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
        SetProgramFolder(Path);
        std::mt19937 rnd(7);
        std::string um, umIdx;
        std::int64_t row = 0;
        for (int y = Y - Years; y < Y; ++y) {
            std::string bytes;
            for (int h = 0; h < FoalsPerYear; ++h) {
                char ketto[16];
                std::snprintf(ketto, sizeof ketto, "%04d1%05d", y, h);
                std::string sk(100, ' ');
                sk.replace(0, 2, "SK");
                sk.replace(11, 10, ketto);
                sk.replace(21, 8, std::to_string(y) + "0415");
                std::string rec = MakeSankuRecord(sk);
                const int mare = static_cast<int>(rnd() % MareCount);
                const std::string dam = MareNumber(1, mare);
                rec.replace(86, 10, dam);
                // Dam (slot 1), granddam (slot 5), great-granddam (slot 13) with their birth years.
                const int mareSlots[3] = {1, 5, 13};
                for (int i = 0; i < 3; ++i) {
                    const std::size_t at = SankuLayout::KettoBlockOffset + SankuLayout::SlotOffset(mareSlots[i]);
                    rec.replace(at, 10, i == 0 ? dam : MareNumber(1, (mare * 7 + i * 131) % MareCount));
                    rec.replace(at + 126, 4, std::to_string(Y - Years - 6 - i * 2));
                }
                if (y == Y - 2 && Horse.empty()) Horse = rec;
                bytes += rec;
                if (h % 2 == 0) {
                    std::string m(StoreWidth::UM, ' ');
                    m.replace(0, 2, "UM");
                    m.replace(11, 10, ketto);
                    m.replace(21, 1, "0");
                    m.replace(848, 1, "1");
                    m.replace(1052, 9, "000012345");
                    m.replace(StoreWidth::UM - 2, 2, "\r\n");
                    um += m;
                    umIdx += MakeIndexEntry(ketto, row++);
                }
            }
            WriteBenchFile(GetSKDatPath(std::to_string(y)), bytes);
        }
        WriteBenchFile(GetUMDatPath(), um);
        WriteBenchFile(GetUMIdxPath(), umIdx);
        for (const std::string& empty : {GetBTDatPath(), GetHNDatPath(), GetBRDatPath(), GetNUDatPath(), GetNUIdxPath(),
                                         GetUM2IdxPath(), GetNU2IdxPath()})
            WriteBenchFile(empty, "");
        Rs.OpenIndexFiles();
    }
    ~TRelativesStore()
    {
        Rs.CloseIndexFiles();
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

TRelativesStore& Store()
{
    static TRelativesStore store;
    return store;
}

void BM_RelativesTabOneHorse(benchmark::State& state)
{
    TRelativesStore& s = Store();
    for (auto _ : state) {
        // A new window: its maps are built from nothing.
        TUmaLookup lookup("TfrmKyosobaInfo", nullptr);
        TKyosobaRelatives relatives(lookup, s.Y);
        std::vector<TRelativeRow> rows;
        relatives.Collect(s.Horse, s.Horse.substr(0, 10), TRelativeKind::Kinsin, rows);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_RelativesTabOneHorse)->Unit(benchmark::kMillisecond);

// Every year file lies in the mares' windows: the dam numbers of all of them, read once.
void BM_RelativesFloor(benchmark::State& state)
{
    TRelativesStore& s = Store();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int y = s.Y - Years; y < s.Y; ++y) {
            TStoreFile f;
            f.Open(GetSKDatPath(std::to_string(y)), false);
            ForEachStoreRecord(f, StoreWidth::SK, TRunHooks{}, [&](std::string_view rec) { sum += rec[86 + 9]; });
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RelativesFloor)->Unit(benchmark::kMillisecond);

// One year with "競走馬未登録の兄弟も含める" and a siblings' condition: every candidate
// asks the year files for its dam's first foals. The plain search of the same year,
// without the relatives' test, shows what the test adds.
void SankuSearch(benchmark::State& state, bool relatives)
{
    TRelativesStore& s = Store();
    for (auto _ : state) {
        TSankuControls c;
        c.Year = std::to_string(s.Y - 3);
        c.BrNotRaceHorse = relatives;
        c.BrMax = relatives ? "0" : "";
        TSankuScan scan(s.Rs, c, MakeSankuJoken(c));
        scan.SetCurrentYear(s.Y);
        const int opened = scan.OpenFiles();
        const int r = scan.SearchOneYear(c.Year);
        scan.CloseFiles();
        state.counters["open"] = opened;
        state.counters["result"] = r;
        state.counters["hits"] = static_cast<double>(scan.Hits().size());
    }
}

void BM_SankuSearchUnracedSiblings(benchmark::State& state)
{
    SankuSearch(state, true);
}
BENCHMARK(BM_SankuSearchUnracedSiblings)->Unit(benchmark::kMillisecond);

void BM_SankuSearchPlain(benchmark::State& state)
{
    SankuSearch(state, false);
}
BENCHMARK(BM_SankuSearchPlain)->Unit(benchmark::kMillisecond);

} // namespace
