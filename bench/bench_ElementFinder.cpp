// Element search and interpolation on a mesh of 1,000,000 triangles: 1000 x
// 500 squares of 1, each split in two, with every inner node moved by up to
// 0.2 (a fixed draw), so that no tree line meets the element borders
// everywhere.
//
// BM_BuildFinder: building CFEMElementFinder, against a plain scan of the
//   same element rectangles into an array (ratio_vs_scan); the tree's bytes
//   per element.
// BM_RandomQueries: 1,000,000 points drawn uniformly in the bounding box;
//   queries per second. bench/finder_vs_matplotlib.py runs matplotlib's
//   TrapezoidMapTriFinder on the same mesh and points (written where
//   TW_BENCH_DUMP names a directory) and prints the ratio.
// BM_PathQueries: 1,000,000 points along a line, 0.001 apart, where the
//   remembered element answers most searches; queries per second.
// BM_InterpolateTimestep: one element-carried timestep interpolated at the
//   1,000,000 random points; points per second.
// BM_InterpolateUndef: 10,000 undefined among the 1,000,000 element values
//   filled by inverse distance, on one thread and on one per core, in the
//   same run: the CPU time of the busiest thread (what the wall time is on
//   an idle machine; gain_cpu) and the wall time (gain_wall).
#include "BenchClocks.h"

#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElementFinder.h"
#include "spatial/CFEMInterpolator.h"
#include "spatial/CValueColumn.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace Vorn;
using Vorn::bench::CClocks;
using Vorn::bench::CTimed;

namespace {

constexpr int kNx = 1000, kNy = 500;
constexpr int kQueries = 1000000;

struct Fixture {
    CSmartPtr<CSpatialDef> def;
    CSmartPtr<CFEMData> data;
    std::vector<std::array<double, 2>> random;
    std::vector<std::array<double, 2>> path;
};

CSmartPtr<CSpatialDef> MakeMesh() {
    const int n = kNx + 1;
    std::mt19937 draw(42);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::vector<CNodeDescription> nodes;
    nodes.reserve(static_cast<std::size_t>(n) * (kNy + 1));
    for (int j = 0; j <= kNy; ++j)
        for (int i = 0; i <= kNx; ++i) {
            const bool inner = i > 0 && i < kNx && j > 0 && j < kNy;
            const double dx = jitter(draw), dy = jitter(draw);
            nodes.push_back({j * n + i + 1, 0, i + (inner ? dx : 0), j + (inner ? dy : 0), 0.0});
        }
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    elementNodes.reserve(2u * kNx * kNy, 6u * kNx * kNy);
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (const auto& tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                CElementDescription e;
                e.code = 21;
                e.id = static_cast<int>(elements.size()) + 1;
                const CNodeDescription& p0 = nodes[static_cast<std::size_t>(tri[0])];
                e.centre = e.minCorner = e.maxCorner = CCoordinate(p0.x, p0.y);
                CCoordinate sum;
                for (int k : tri) {
                    const CNodeDescription& p = nodes[static_cast<std::size_t>(k)];
                    sum = CCoordinate(sum.x + p.x / 3, sum.y + p.y / 3);
                    e.minCorner = CCoordinate(std::min(e.minCorner.x, p.x), std::min(e.minCorner.y, p.y));
                    e.maxCorner = CCoordinate(std::max(e.maxCorner.x, p.x), std::max(e.maxCorner.y, p.y));
                }
                e.centre = sum;
                elements.push_back(e);
                elementNodes.push_back(tri);
            }
        }
    CIndexLists nodeElements = elementNodes.Transposed(n * (kNy + 1));
    CSmartPtr<CFEMInfo> info = new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes),
                                            std::move(nodeElements), 0);
    CString projection("NON-UTM");
    return CSpatialDef::CreateFEMDef(projection, 1000, info, nullptr);
}

// The mesh and the random points as raw files for the matplotlib script.
void Dump(const Fixture& f, const std::string& dir) {
    const CFEMInfo& mesh = *f.def->FEMInfo();
    std::FILE* nodes = std::fopen((dir + "/nodes.f64").c_str(), "wb");
    std::FILE* triangles = std::fopen((dir + "/triangles.i32").c_str(), "wb");
    std::FILE* points = std::fopen((dir + "/points.f64").c_str(), "wb");
    if (nodes && triangles && points) {
        for (int n = 0; n < mesh.NumNodes(); ++n) {
            const double xy[2] = {mesh.NodeXs()[static_cast<std::size_t>(n)], mesh.NodeYs()[static_cast<std::size_t>(n)]};
            std::fwrite(xy, sizeof xy, 1, nodes);
        }
        for (std::size_t e = 0; e < mesh.ElementNodes().size(); ++e)
            std::fwrite(mesh.ElementNodes()[e].data(), sizeof(int), 3, triangles);
        std::fwrite(f.random.data(), sizeof(f.random[0]), f.random.size(), points);
    }
    for (std::FILE* file : {nodes, triangles, points})
        if (file) std::fclose(file);
}

Fixture& TheFixture() {
    static Fixture f = [] {
        Fixture x;
        x.def = MakeMesh();
        const CFEMInfo& mesh = *x.def->FEMInfo();
        x.data = new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), x.def);
        for (int e = 0; e < mesh.NumElements(); ++e) {
            const CCoordinate& c = mesh.Elements()[static_cast<std::size_t>(e)].centre;
            x.data->Column(false).SetNumber(static_cast<std::size_t>(e), CValueColumn::kDouble, 2 * c.x - c.y);
        }
        std::mt19937 draw(7);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < kQueries; ++i) x.random.push_back({u(draw) * kNx, u(draw) * kNy});
        for (int i = 0; i < kQueries; ++i) x.path.push_back({0.5 + i * 0.001 * 0.894, 0.5 + i * 0.001 * 0.447});
        if (const char* dir = std::getenv("TW_BENCH_DUMP")) Dump(x, dir);
        return x;
    }();
    return f;
}

void BM_BuildFinder(benchmark::State& state) {
    Fixture& f = TheFixture();
    CClocks build, scan;
    std::size_t bytes = 0;
    for (auto _ : state) {
        {
            CTimed timed(build);
            CFEMElementFinder finder(*f.data);
            bytes = finder.MemoryBytes();
            benchmark::DoNotOptimize(&finder);
        }
        CTimed timed(scan);
        std::vector<CRectangle> rectangles;
        rectangles.reserve(static_cast<std::size_t>(f.data->NumElements()));
        for (int e = 0; e < f.data->NumElements(); ++e) rectangles.push_back(f.data->ElementRectangle(e));
        benchmark::DoNotOptimize(rectangles.data());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["build_s"] = build.cpu / runs;
    state.counters["ratio_vs_scan"] = build.cpu / scan.cpu;
    state.counters["tree_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["tree_bytes_per_element"] = static_cast<double>(bytes) / f.data->NumElements();
}
BENCHMARK(BM_BuildFinder)->Unit(benchmark::kSecond)->Iterations(2);

// Queries per second of the points through FindIndex.
void Queries(benchmark::State& state, const std::vector<std::array<double, 2>>& points) {
    Fixture& f = TheFixture();
    CFEMElementFinder finder(*f.data);
    CClocks clock;
    long found = 0;
    for (auto _ : state) {
        CTimed timed(clock);
        for (const auto& p : points) found += finder.FindIndex(p[0], p[1], 0.0) >= 0;
    }
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(points.size());
    state.counters["queries_per_s"] = total / clock.cpu;
    state.counters["found_fraction"] = static_cast<double>(found) / total;
}

void BM_RandomQueries(benchmark::State& state) { Queries(state, TheFixture().random); }
BENCHMARK(BM_RandomQueries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathQueries(benchmark::State& state) { Queries(state, TheFixture().path); }
BENCHMARK(BM_PathQueries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InterpolateTimestep(benchmark::State& state) {
    Fixture& f = TheFixture();
    CFEMInterpolator interpolator(*f.data);
    CClocks clock;
    double sum = 0;
    for (auto _ : state) {
        CTimed timed(clock);
        for (const auto& p : f.random) sum += interpolator.Interpolate(p[0], p[1], 0.0, nullptr);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["points_per_s"] = static_cast<double>(state.iterations()) * kQueries / clock.cpu;
}
BENCHMARK(BM_InterpolateTimestep)->Unit(benchmark::kMillisecond)->Iterations(2);

// The CPU seconds used so far by each of `threads` OpenMP threads (the same
// threads serve every parallel region of the same size).
std::vector<double> ThreadCpu(int threads) {
    std::vector<double> seconds(static_cast<std::size_t>(threads));
#pragma omp parallel num_threads(threads)
    seconds[static_cast<std::size_t>(omp_get_thread_num())] = CClocks::Cpu();
    return seconds;
}

void BM_InterpolateUndef(benchmark::State& state) {
    Fixture& f = TheFixture();
    const int elements = f.data->NumElements();
    // Every 100th element undefined.
    auto punch = [&](CFEMData& data) {
        for (int e = 0; e < elements; e += elements / 10000) {
            VornVariant v(-1e30);
            v.SetUndef();
            data.SetElementValue(e, v);
        }
    };
    const int cores = omp_get_max_threads();
    // Per thread count: wall seconds, and the CPU seconds of the busiest
    // thread, which is what the wall time is on an idle machine.
    std::vector<double> wall(static_cast<std::size_t>(cores) + 1), busiest(static_cast<std::size_t>(cores) + 1);
    for (auto _ : state) {
        for (int threads : {1, cores}) {
            state.PauseTiming();
            CSmartPtr<CFEMData> copy = static_cast<CFEMData*>(f.data->Clone(true));
            punch(*copy);
            CFEMInterpolator interpolator(*copy);
            omp_set_num_threads(threads);
            const std::vector<double> before = ThreadCpu(threads);
            state.ResumeTiming();
            const double start = CClocks::Wall();
            benchmark::DoNotOptimize(interpolator.InterpolateUndef());
            wall[static_cast<std::size_t>(threads)] += CClocks::Wall() - start;
            const std::vector<double> after = ThreadCpu(threads);
            double most = 0;
            for (std::size_t t = 0; t < after.size(); ++t) most = std::max(most, after[t] - before[t]);
            busiest[static_cast<std::size_t>(threads)] += most;
        }
        omp_set_num_threads(cores);
    }
    const double runs = static_cast<double>(state.iterations());
    const std::size_t all = static_cast<std::size_t>(cores);
    state.counters["cores"] = cores;
    state.counters["one_thread_cpu_s"] = busiest[1] / runs;
    state.counters["all_threads_busiest_cpu_s"] = busiest[all] / runs;
    state.counters["gain_cpu"] = busiest[1] / busiest[all];
    state.counters["one_thread_wall_s"] = wall[1] / runs;
    state.counters["all_threads_wall_s"] = wall[all] / runs;
    state.counters["gain_wall"] = wall[1] / wall[all];
}
BENCHMARK(BM_InterpolateUndef)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
