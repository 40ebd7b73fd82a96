// Temporal statistics on the benchmark file of bench_RvxuBridge (1,000,000
// triangles, 100 timesteps, element item "Water level" with every 1000th
// value undefined), made by that program when TW_BENCH_RVXU names no
// existing file. Each iteration runs a plain baseline in the same process:
// every timestep read with nc_get_vara_float and the defined values summed
// and counted per value, then divided (the work of ncra's mean). Ratios are
// of process CPU time (every thread) and of wall time.
//
// BM_Statistic/<which>/<mode>: CStatistic over "Water level"; which is 1
//   minimum, 2 maximum, 4 mean, 8 standard deviation, 15 all four in one
//   pass; mode 0 combines on one thread, 1 on two threads, 2 reads the next
//   timestep while one thread combines the last; a third argument, the
//   timesteps combined in one pass. Counter peak_values: the peak resident
//   memory beyond the open file during the run (results included) in
//   timesteps' worth of values (a float data object's 5 bytes per value).
// BM_Read: reading every timestep into one data object, as the statistics
//   do, against the same netCDF reads alone.
//
// bench/bench_stats.sh sets the command against cdo and ncra.
#include "BenchClocks.h"
#include "BenchRvxuFile.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "model/CItemDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"
#include "statistics/CStatistic.h"
#include "support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::bench;

namespace {

std::string g_path;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_Statistic: %s\n", why.c_str());
    std::exit(1);
}

double ProcessCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Process CPU and wall seconds of a scope.
class CProcessTimed {
public:
    explicit CProcessTimed(CClocks& into) : m_into(into), m_cpu(ProcessCpu()), m_wall(CClocks::Wall()) {}
    ~CProcessTimed() {
        m_into.cpu += ProcessCpu() - m_cpu;
        m_into.wall += CClocks::Wall() - m_wall;
    }
    CProcessTimed(const CProcessTimed&) = delete;
    CProcessTimed& operator=(const CProcessTimed&) = delete;

private:
    CClocks& m_into;
    double m_cpu, m_wall;
};

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes.
double StatusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    double kb = 0;
    const std::size_t length = std::strlen(field);
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') kb = std::atof(line + length + 1);
    if (status) std::fclose(status);
    return kb * 1024.0;
}

// Starts the peak resident size afresh from the current one.
void ResetPeak() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The netCDF baseline: the mean of the defined values of every value.
void PlainMean(int steps, std::size_t n, std::vector<float>& mean) {
    int nc = 0, var = 0;
    float fill = 0;
    if (nc_open(g_path.c_str(), NC_NOWRITE, &nc) != NC_NOERR || nc_inq_varid(nc, "Water_level", &var) != NC_NOERR ||
        nc_get_att_float(nc, var, "_FillValue", &fill) != NC_NOERR)
        Die(g_path + ": no variable 'Water_level'");
    std::vector<float> values(n);
    std::vector<double> sum(n, 0.0);
    std::vector<int> count(n, 0);
    for (int t = 0; t < steps; ++t) {
        const std::size_t start[2] = {static_cast<std::size_t>(t), 0}, edge[2] = {1, n};
        if (nc_get_vara_float(nc, var, start, edge, values.data()) != NC_NOERR) Die("nc_get_vara_float failed");
        for (std::size_t i = 0; i < n; ++i) {
            const bool defined = values[i] != fill;
            sum[i] += defined ? values[i] : 0.0;
            count[i] += defined;
        }
    }
    mean.resize(n);
    for (std::size_t i = 0; i < n; ++i) mean[i] = count[i] ? static_cast<float>(sum[i] / count[i]) : fill;
    nc_close(nc);
}

struct COpenFile {
    COpenFile() : manager(new CTidewell()), bridge(new CRvxuBridge(manager.get())) {
        if (!bridge->Open(CString(g_path)).IsSuccess()) Die(bridge->LastError().GetString());
        item = (*manager->ItemDefs())[0];
        steps = item->TemporalDef()->count;
    }
    CSmartPtr<CTidewell> manager;
    CRvxuBridge* bridge;
    CSmartPtr<CItemDef> item;
    int steps = 0;
};

void BM_Statistic(benchmark::State& state) {
    COpenFile f;
    const unsigned which = static_cast<unsigned>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    CClocks ours, plain;
    std::vector<float> mean;
    double peakValues = 0;
    for (auto _ : state) {
        CStatistic statistic(f.item);
        statistic.Parallelism(mode == 1 ? 2 : 1, mode == 2, static_cast<int>(state.range(2)));
        ::malloc_trim(0);
        ResetPeak();
        const double before = StatusBytes("VmRSS");
        CStatistic::CResults results;
        {
            CProcessTimed timed(ours);
            results = statistic.Calculate(which);
        }
        if (!results.min && !results.max && !results.mean && !results.stdVar)
            state.SkipWithError(statistic.LastError().GetString());
        const double valueBytes = 5.0; // a float and its state
        peakValues = (StatusBytes("VmHWM") - before) / (valueBytes * 1e6);
        results = {};
        CProcessTimed timed(plain);
        PlainMean(f.steps, 1000000, mean);
        benchmark::DoNotOptimize(mean.data());
    }
    Report(state, ours, plain, "tidewell", "plain_mean");
    state.counters["peak_values"] = peakValues;
}

void BM_Read(benchmark::State& state) {
    COpenFile f;
    CClocks ours, plain;
    std::vector<float> values(1000000);
    for (auto _ : state) {
        {
            CProcessTimed timed(ours);
            CSmartPtr<AData> data;
            for (int t = 0; t < f.steps; ++t)
                if (!f.item->ReadTimestep(t, &data).IsSuccess()) state.SkipWithError("read failed");
        }
        CProcessTimed timed(plain);
        int nc = 0, var = 0;
        nc_open(g_path.c_str(), NC_NOWRITE, &nc);
        nc_inq_varid(nc, "Water_level", &var);
        for (int t = 0; t < f.steps; ++t) {
            const std::size_t start[2] = {static_cast<std::size_t>(t), 0}, edge[2] = {1, values.size()};
            nc_get_vara_float(nc, var, start, edge, values.data());
        }
        nc_close(nc);
    }
    Report(state, ours, plain, "tidewell", "netcdf");
}

void Modes(benchmark::internal::Benchmark* b) {
    for (int which : {1, 4, 8, 15})
        for (int mode : {0, 1, 2})
            for (int group : {1, 2, 4, 8, 16}) b->Args({which, mode, group});
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Statistic)->Apply(Modes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const test::CScratchDir dir("tw_bench_statistic_"); // removed with a file made here
    g_path = BenchRvxuFile(dir.Path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
