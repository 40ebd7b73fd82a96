// The grid bridge on a generated rvx2 file: 2000 x 2000 cells, two float
// items, 50 timesteps (1.6 GB), written once through Strata into a private
// temporary directory that is removed at exit. Every benchmark runs its
// baseline in the same iteration and reports the ratio as a counter; both
// sides are timed with the thread's CPU clock, so that other processes on a
// shared machine do not tilt the ratio (wall-clock figures beside them).
//
// BM_ReadExisting: CItemDef::ReadTimestep refilling an existing CGridData
//   against nc_get_vara_float of the same values into a plain array.
//   Budget: ratio at most 1.2.
// BM_WalkElements: summing every value through the element iterator
//   (next(), value()) against a plain loop over the float array; ratio
//   reported.
#include "BenchClocks.h"
#include "bridges/rvx/CRvxBridge.h"
#include "model/CItemDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CGridData.h"
#include "strata/strata.h"
#include "support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::bench;

namespace {

constexpr int kNx = 2000, kNy = 2000;
constexpr int kCells = kNx * kNy;
constexpr int kItems = 2;
constexpr int kSteps = 50;
constexpr float kUndef = -999.0f;

std::filesystem::path g_dir;
std::string g_path;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_GridBridge: %s (%s)\n", why.c_str(), rvxLastErrorText());
    std::exit(1);
}

void Check(int status, const char* what) {
    if (status != 0) Die(what);
}

// Item k at timestep t, cell i; every 1000th value is the delete value.
void ValuesAt(int k, int t, std::vector<float>& out) {
    out.resize(kCells);
    for (int i = 0; i < kCells; ++i)
        out[static_cast<std::size_t>(i)] =
            (i + t) % 1000 == 0 ? kUndef : 0.5f * static_cast<float>(k) + 0.001f * static_cast<float>((i + 37 * t) % 4096);
}

// The file, written through Strata as the grid bridge writes it.
void MakeFile() {
    rvxHeader* h = nullptr;
    Check(rvxInitSystem(), "init");
    Check(rvxHeaderCreate(1, "Benchmark basin", "Waves", 1, kItems, 1, &h), "header");
    Check(rvxSetDataType(h, 0), "data type");
    Check(rvxSetGeoInfoUTMProj(h, "UTM-32", 500000.0, 6100000.0, 0.0), "geography");
    Check(rvxSetEqCalendarAxis(h, "2026-01-01", "00:00:00", qtyUSecond, 0.0, 3600.0, 0), "time axis");
    const int counts[2] = {kNx, kNy};
    const float origins[2] = {0, 0}, spacings[2] = {25, 25};
    for (int k = 1; k <= kItems; ++k) {
        rvxItem* item = rvxItemD(h, k);
        Check(rvxSetItemInfo(item, k == 1 ? qtyISignificantWaveHeight : qtyIPeakWavePeriod, k == 1 ? "Hs" : "Tp",
                             qtyUMetre, 1),
              "item");
        Check(rvxSetDeleteValFloat(item, kUndef), "delete value");
        Check(rvxSetItemAxisEqD2(item, qtyUMetre, counts, origins, spacings), "axis");
    }
    rvxFile* file = nullptr;
    Check(rvxFileCreate(g_path.c_str(), h, &file), "create");
    std::vector<float> values;
    for (int t = 0; t < kSteps; ++t)
        for (int k = 1; k <= kItems; ++k) {
            ValuesAt(k, t, values);
            rvxFindItemDynamic(h, file, t, k); // the next timestep is not there yet
            Check(rvxWriteItemTimeStep(h, file, 3600.0 * t, values.data()), "write");
        }
    Check(rvxFileClose(h, file), "close");
    Check(rvxHeaderDestroy(h), "destroy");
}

// The manager with the file open through the grid bridge.
CSmartPtr<CTidewell> OpenFile() {
    if (!std::filesystem::exists(g_path)) MakeFile();
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxBridge* bridge = new CRvxBridge(manager.get());
    if (!bridge->Open(CString(g_path)).IsSuccess()) Die("opening: " + bridge->LastError().str());
    return manager;
}

void BM_ReadExisting(benchmark::State& state) {
    CSmartPtr<CTidewell> manager = OpenFile();
    CSmartPtr<CItemDef> item = (*manager->ItemDefs())[1];
    int nc = -1, var = -1;
    Check(nc_open(g_path.c_str(), NC_NOWRITE, &nc), "nc_open");
    Check(nc_inq_varid(nc, "Tp", &var), "nc_inq_varid");
    std::vector<float> plain(kCells);
    CSmartPtr<AData> data;
    if (!item->ReadTimestep(0, &data).IsSuccess()) Die("first read");
    const float* values = dynamic_cast<CGridData&>(*data).Data();

    CClocks tidewell, baseline;
    int t = 0, n = 0;
    for (auto _ : state) {
        t = (t + 7) % kSteps;
        const std::size_t start[3] = {static_cast<std::size_t>(t), 0, 0}, count[3] = {1, kNy, kNx};
        // Either side may find the pages in the cache first: the order alternates.
        const auto readPlain = [&] {
            CTimed timed(baseline);
            Check(nc_get_vara_float(nc, var, start, count, plain.data()), "nc_get_vara_float");
        };
        const auto readTidewell = [&] {
            CTimed timed(tidewell);
            if (!item->ReadTimestep(t, &data).IsSuccess()) Die("reading");
        };
        if (n++ % 2) {
            readPlain();
            readTidewell();
        } else {
            readTidewell();
            readPlain();
        }
        benchmark::DoNotOptimize(plain.data());
        if (dynamic_cast<CGridData&>(*data).Data() != values) Die("the data object was replaced");
        for (int i = 0; i < kCells; i += 9973)
            if (values[i] != plain[static_cast<std::size_t>(i)]) Die("the bridge and netCDF read different values");
    }
    Report(state, tidewell, baseline, "tidewell", "netcdf");
    state.counters["MB_per_read"] = kCells * 4.0 / 1e6;
    nc_close(nc);
}

void BM_WalkElements(benchmark::State& state) {
    CSmartPtr<CTidewell> manager = OpenFile();
    CSmartPtr<AData> data;
    if (!(*manager->ItemDefs())[0]->ReadTimestep(3, &data).IsSuccess()) Die("reading");
    const float* values = dynamic_cast<CGridData&>(*data).Data();
    CClocks walk, loop;
    for (auto _ : state) {
        double a = 0, b = 0;
        int defined = 0;
        {
            CTimed timed(walk);
            CSmartPtr<AElementIterator> it = data->GetElementIterator(false);
            while (it->next()) {
                const VornVariant& v = it->value();
                if (!v.IsUndef()) a += static_cast<double>(static_cast<float>(v)), ++defined;
            }
        }
        {
            CTimed timed(loop);
            for (int i = 0; i < kCells; ++i)
                if (values[i] != kUndef) b += static_cast<double>(values[i]);
        }
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        if (a != b || defined != kCells - kCells / 1000) Die("the walk and the loop disagree");
    }
    Report(state, walk, loop, "iterator", "loop");
    state.counters["ns_per_value"] = 1e9 * walk.cpu / static_cast<double>(state.iterations()) / kCells;
}

BENCHMARK(BM_ReadExisting)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_WalkElements)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const test::CScratchDir dir("tw_bench_grid_"); // removed with the file at the end
    g_dir = dir.Path();
    g_path = (g_dir / "bench.rvx2").string();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
