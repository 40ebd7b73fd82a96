// The UGRID bridge on a generated netCDF-4 file as other models write it:
// 1,000,000 triangles on a regular grid of 1001 x 501 nodes (501,501 nodes),
// node coordinates in UTM metres with an EPSG grid mapping, a face-node
// connectivity with a fill value, and a float face variable with a fill value
// over 10 timesteps of an unlimited time dimension. The file is written with
// plain netCDF into a private temporary directory that is removed at exit.
// Every benchmark runs its plain netCDF baseline in the same iteration and
// reports the ratio (thread CPU time; wall time beside it).
//
// BM_ReadExisting: CItemDef::ReadTimestep refilling a data object that
//   already exists against nc_get_vara_float of the same values.
//   Budget: ratio at most 1.5.
// BM_Open: CUgridBridge::Open (topology, mesh, CRS, time axis, items)
//   against nc_open, reading the node coordinates and the connectivity, and
//   nc_close. Budget: ratio at most 2.
//
// With TW_BENCH_UGRID=PATH the file is PATH and is kept.
#include "BenchClocks.h"
#include "bridges/ugrid/CUgridBridge.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTidewell.h"
#include "spatial/CFEMData.h"
#include "support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::bench;

namespace {

// Nodes form a grid of 1001 columns by 501 rows, so kNodes is 501,501, and each of the 1000 x 500
// cells splits into two triangles, so kFaces is 1,000,000.
constexpr int kColumns = 1001, kRows = 501;
constexpr std::size_t kNodes = std::size_t(kColumns) * kRows;
constexpr std::size_t kFaces = std::size_t(kColumns - 1) * (kRows - 1) * 2;
constexpr int kSteps = 10;
// Serves as the face variable's fill value when writing and as the undefined marker in the read
// spot checks.
constexpr float kFill = -999.0f;

// Set only when no kept path is given; as a static, it lives until exit and takes the scratch
// directory with it.
std::unique_ptr<test::CScratchDir> g_dir;
// An empty path means the file is not ready yet; EnsureFile sets it on the first call.
std::string g_path;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_UgridBridge: %s\n", what.c_str());
    std::exit(1);
}

// Any netCDF failure ends the process with the step name and netCDF's message, so no later call
// runs on a bad id.
void Nc(int status, const char* what) {
    if (status != NC_NOERR) Die(std::string(what) + ": " + nc_strerror(status));
}

// Writes exactly value.size() characters, with no terminating null.
void Text(int nc, int var, const char* name, const std::string& value) {
    Nc(nc_put_att_text(nc, var, name, value.size(), value.c_str()), name);
}

// Everything is declared in define mode (dimensions, variables, attributes) before nc_enddef;
// every data write comes after it.
void WriteFile() {
    int nc = -1, node = -1, face = -1, corner = -1, time = -1;
    Nc(nc_create(g_path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), "nc_create");
    Nc(nc_def_dim(nc, "time", NC_UNLIMITED, &time), "def_dim");
    Nc(nc_def_dim(nc, "mesh2d_nNodes", kNodes, &node), "def_dim");
    Nc(nc_def_dim(nc, "mesh2d_nFaces", kFaces, &face), "def_dim");
    Nc(nc_def_dim(nc, "mesh2d_nMax_face_nodes", 3, &corner), "def_dim");
    int mesh = -1, x = -1, y = -1, conn = -1, t = -1, crs = -1, s1 = -1;
    Nc(nc_def_var(nc, "mesh2d", NC_INT, 0, nullptr, &mesh), "def_var");
    Text(nc, mesh, "cf_role", "mesh_topology");
    const int two = 2;
    Nc(nc_put_att_int(nc, mesh, "topology_dimension", NC_INT, 1, &two), "topology_dimension");
    Text(nc, mesh, "node_coordinates", "mesh2d_node_x mesh2d_node_y");
    Text(nc, mesh, "face_node_connectivity", "mesh2d_face_nodes");
    Text(nc, mesh, "face_dimension", "mesh2d_nFaces");
    Nc(nc_def_var(nc, "mesh2d_node_x", NC_DOUBLE, 1, &node, &x), "def_var");
    Text(nc, x, "standard_name", "projection_x_coordinate");
    Text(nc, x, "units", "m");
    Nc(nc_def_var(nc, "mesh2d_node_y", NC_DOUBLE, 1, &node, &y), "def_var");
    Text(nc, y, "standard_name", "projection_y_coordinate");
    Text(nc, y, "units", "m");
    const int faceDims[2] = {face, corner};
    Nc(nc_def_var(nc, "mesh2d_face_nodes", NC_INT, 2, faceDims, &conn), "def_var");
    // Zero-based connectivity with fill mode on (no_fill 0), so unwritten corners would read as
    // -999.
    const int connFill = -999, start = 0;
    Nc(nc_def_var_fill(nc, conn, 0, &connFill), "def_var_fill");
    Nc(nc_put_att_int(nc, conn, "start_index", NC_INT, 1, &start), "start_index");
    Nc(nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &t), "def_var");
    Text(nc, t, "standard_name", "time");
    Text(nc, t, "units", "seconds since 2026-03-14 00:00:00");
    Nc(nc_def_var(nc, "projected_coordinate_system", NC_INT, 0, nullptr, &crs), "def_var");
    // The value variable reaches this through its grid_mapping attribute.
    Text(nc, crs, "epsg_code", "EPSG:32632");
    // Time comes first, so each timestep is one contiguous row, read or written with start {t, 0}
    // and count {1, kFaces}.
    const int valueDims[2] = {time, face};
    Nc(nc_def_var(nc, "mesh2d_s1", NC_FLOAT, 2, valueDims, &s1), "def_var");
    Nc(nc_def_var_fill(nc, s1, 0, &kFill), "def_var_fill");
    Text(nc, s1, "mesh", "mesh2d");
    Text(nc, s1, "location", "face");
    Text(nc, s1, "standard_name", "sea_surface_height");
    Text(nc, s1, "long_name", "water level");
    Text(nc, s1, "units", "m");
    Text(nc, s1, "grid_mapping", "projected_coordinate_system");
    Nc(nc_enddef(nc), "enddef");

    std::vector<double> xs(kNodes), ys(kNodes);
    for (std::size_t n = 0; n < kNodes; ++n) {
        // Node n sits in column n % 1001 and row n / 1001 at 10 m spacing; for example, n = 1002
        // gives x 500010 and y 6000010.
        xs[n] = 500000.0 + 10.0 * static_cast<double>(n % kColumns);
        ys[n] = 6000000.0 + 10.0 * static_cast<double>(n / kColumns);
    }
    Nc(nc_put_var_double(nc, x, xs.data()), "put x");
    Nc(nc_put_var_double(nc, y, ys.data()), "put y");
    std::vector<int> corners;
    corners.reserve(kFaces * 3);
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c) {
            // a and b are the cell's lower corners and d and e its upper ones; cell (0, 0) gives a
            // 0, b 1, d 1001, e 1002, and triangles (0, 1, 1002) and (0, 1002, 1001), so cell (r,
            // c) owns faces 2 * (r * 1000 + c) and the one after it.
            const int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
            corners.insert(corners.end(), {a, b, e, a, e, d});
        }
    Nc(nc_put_var_int(nc, conn, corners.data()), "put connectivity");
    std::vector<float> values(kFaces);
    for (int step = 0; step < kSteps; ++step) {
        // A face is undefined when (f + step) % 97 is 0, so the gaps move by one face per step;
        // otherwise the value is 0.001 * (f % 1000) + step, for example 2.005 for face 5 at step
        // 2.
        for (std::size_t f = 0; f < kFaces; ++f)
            values[f] = (f + static_cast<std::size_t>(step)) % 97 == 0 ? kFill
                                                                      : 0.001f * static_cast<float>(f % 1000) + step;
        const std::size_t at[2] = {static_cast<std::size_t>(step), 0}, count[2] = {1, kFaces};
        Nc(nc_put_vara_float(nc, s1, at, count, values.data()), "put values");
        // Each write of one time value at index step grows the unlimited dimension; steps are 600
        // s apart.
        const double seconds = 600.0 * step;
        const std::size_t when = static_cast<std::size_t>(step), one = 1;
        Nc(nc_put_vara_double(nc, t, &when, &one, &seconds), "put time");
    }
    Nc(nc_close(nc), "nc_close");
}

// Each benchmark calls this, and only the first call does any work.
void EnsureFile() {
    if (!g_path.empty()) return;
    // A kept path that exists is used as it is; one that does not exist is written there and left
    // in place afterwards.
    if (const char* kept = std::getenv("TW_BENCH_UGRID"); kept && *kept) {
        g_path = kept;
        if (std::filesystem::exists(g_path)) return;
    } else {
        g_dir = std::make_unique<test::CScratchDir>("tw_bench_ugrid_");
        g_path = (*g_dir / "map.nc").string();
    }
    WriteFile();
}

int VariableId(int nc, const char* name) {
    int id = -1;
    Nc(nc_inq_varid(nc, name, &id), name);
    return id;
}

// Timestep 0 is read before the loop so that every timed read refills a data object that already
// exists.
void BM_ReadExisting(benchmark::State& state) {
    EnsureFile();
    CSmartPtr<CTidewell> manager = new CTidewell();
    CUgridBridge* bridge = new CUgridBridge(manager.get());
    if (!bridge->Open(CString(g_path)).IsSuccess()) {
        state.SkipWithError(bridge->LastError().GetString());
        return;
    }
    CSmartPtr<CItemDef> item = (*manager->ItemDefs())[0];
    int nc = -1;
    Nc(nc_open(g_path.c_str(), NC_NOWRITE, &nc), "nc_open");
    const int var = VariableId(nc, "mesh2d_s1");
    std::vector<float> plainValues(kFaces);
    CSmartPtr<AData> data;
    if (!item->ReadTimestep(0, &data).IsSuccess()) state.SkipWithError("first read failed");
    CClocks tidewell, plain;
    int t = 0, checked = 0;
    for (auto _ : state) {
        // Stepping by 3 modulo 10 visits all ten timesteps before any repeats (3, 6, 9, 2, 5, 8,
        // 1, 4, 7, 0), so 30 iterations read each step three times.
        t = (t + 3) % kSteps;
        {
            // The plain read runs first, so plainValues holds the same timestep the bridge reads
            // next, which the spot check needs.
            CTimed timed(plain);
            const std::size_t start[2] = {static_cast<std::size_t>(t), 0}, count[2] = {1, kFaces};
            Nc(nc_get_vara_float(nc, var, start, count, plainValues.data()), "get_vara");
        }
        benchmark::DoNotOptimize(plainValues.data());
        {
            CTimed timed(tidewell);
            if (!item->ReadTimestep(t, &data).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        }
        // Both CTimed scopes are closed, so neither the ratio nor the benchmark clock includes the
        // check.
        if (checked++ < 3) { // both sides read the same values (spot checks, untimed)
            state.PauseTiming();
            // A dynamic_cast to a reference throws std::bad_cast if the data object is not a
            // CFEMData.
            const CFEMData& fem = dynamic_cast<CFEMData&>(*data);
            // About every 9973rd face is checked, which is 101 faces (0 to 997,300); undefinedness
            // must match the fill value, and defined values must match exactly.
            for (std::size_t i = 0; i < kFaces; i += 9973) {
                const VornVariant v = fem.ElementValue(static_cast<int>(i));
                const float expected = plainValues[i];
                if ((expected == kFill) != v.IsUndef() || (!v.IsUndef() && static_cast<float>(v) != expected))
                    Die("the bridge and netCDF read different values");
            }
            state.ResumeTiming();
        }
    }
    Report(state, tidewell, plain, "tidewell");
    // The plain handle stays open through every iteration, so only reads are timed.
    nc_close(nc);
}

void BM_Open(benchmark::State& state) {
    EnsureFile();
    CClocks tidewell, plain;
    for (auto _ : state) {
        {
            // Allocated and freed outside the timed part; first touched in it.
            std::unique_ptr<double[]> x(new double[kNodes]), y(new double[kNodes]);
            std::unique_ptr<int[]> corners(new int[kFaces * 3]);
            {
                CTimed timed(plain);
                int nc = -1;
                Nc(nc_open(g_path.c_str(), NC_NOWRITE, &nc), "nc_open");
                Nc(nc_get_var_double(nc, VariableId(nc, "mesh2d_node_x"), x.get()), "get x");
                Nc(nc_get_var_double(nc, VariableId(nc, "mesh2d_node_y"), y.get()), "get y");
                Nc(nc_get_var_int(nc, VariableId(nc, "mesh2d_face_nodes"), corners.get()), "get connectivity");
                Nc(nc_close(nc), "nc_close");
            }
            benchmark::DoNotOptimize(corners.get());
        }
        // A fresh manager each iteration makes every Open start from an empty model; it is built
        // outside the timed scope.
        CSmartPtr<CTidewell> manager = new CTidewell();
        CUgridBridge* bridge = new CUgridBridge(manager.get());
        {
            CTimed timed(tidewell);
            if (!bridge->Open(CString(g_path)).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        }
        // The mesh check and the release of the opened model fall in the paused part, so teardown
        // is not timed.
        state.PauseTiming();
        // The face count must be 1,000,000; a kept file with a different mesh ends the run here.
        if (manager->DefaultSpatialDef()->FEMInfo()->NumElements() != static_cast<int>(kFaces))
            Die("the opened mesh is wrong");
        manager = nullptr;
        state.ResumeTiming();
    }
    Report(state, tidewell, plain, "tidewell");
}

} // namespace

// Fixed iteration counts: 30 reads cover each of the ten timesteps three times, and there are five
// full opens.
BENCHMARK(BM_ReadExisting)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
// The library's main runs no setup, which is why each benchmark calls EnsureFile itself.
BENCHMARK_MAIN();
