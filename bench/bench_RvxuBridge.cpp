// The rvxu bridge on a generated two-dimensional file: 1,000,000 triangles on
// a regular grid of 1001 x 501 nodes (501,501 nodes) with two element items
// and 100 timesteps, written once through Tidewell into a private temporary
// directory that is removed at exit. Every benchmark runs its plain netCDF
// baseline in the same iteration and reports the ratio as a counter.
//
// Both sides are timed with the thread's CPU clock (user and system time,
// page faults included), so that other processes on a shared machine do not
// tilt the ratio; wall-clock figures are reported beside them, since waiting
// for the disk (the sync of a save) is not CPU time.
//
// BM_ReadExisting: CItemDef::ReadTimestep refilling a data object that
//   already exists (the normal loop over timesteps) against nc_get_vara_float
//   of the same values. Budget: ratio at most 1.5.
// BM_ReadNew: the same read into a new data object. Budget: ratio at most 3.
// BM_Open: CRvxuBridge::Open (header, mesh from the nine static items,
//   definitions) against nc_open, finding the nine static variables by their
//   attributes and reading them. Budget: ratio at most 2.
// BM_WriteAndSave: Create, the mesh, 100 timesteps of both items and Save
//   against a 64-bit offset file (the format Tidewell writes) of the same
//   dimensions and variables written with
//   nc_put_vara_* (no fill, as a plain writer would) and closed.
//   Budget: ratio at most 2.
// BM_Operators: d * 2 + e over two timestep objects through the variant and
//   AData operators against the same loops over float arrays into new arrays;
//   bench/bench_operators.py compares its median (operators_median_ms) with
//   numpy's (budget: 2x numpy).
// BM_WalkElements: every value read through the element iterator against a
//   plain loop over a float array (budget: ratio at most 3); derived_node_ns
//   is the time to derive one node value from its elements.
// BM_Memory: resident bytes per value of ten timestep objects beyond the
//   shared mesh (budget: 12), and the shared mesh's bytes per element.
//
// With TW_BENCH_RVXU=PATH the file is PATH and is kept, so that a profiler can
// run the read benchmarks alone on a file written by an earlier run.
#include "BenchClocks.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CFEMData.h"
#include "support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::bench;

namespace {

constexpr int kNx = 1001, kNy = 501; // nodes per row, rows
constexpr int kNodes = kNx * kNy;
constexpr int kElements = 2 * (kNx - 1) * (kNy - 1);
constexpr int kItems = 2;
constexpr int kSteps = 100;
constexpr float kUndef = -999.0f;

std::filesystem::path g_dir;
std::string g_path; // written by BM_WriteAndSave, or when the first read needs it

// UTM-like coordinates with a little irregularity; two triangles per cell.
CSmartPtr<CFEMInfo> MakeMesh() {
    std::vector<CNodeDescription> nodes(kNodes);
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i) {
            CNodeDescription& n = nodes[static_cast<std::size_t>(j * kNx + i)];
            n.id = j * kNx + i + 1;
            n.code = (i == 0 || j == 0 || i == kNx - 1 || j == kNy - 1) ? 1 : 0;
            n.x = 500000.0 + 12.5 * i + 0.01 * ((i * 7 + j * 3) % 100);
            n.y = 6100000.0 + 12.5 * j + 0.01 * ((i * 5 + j * 11) % 100);
            n.z = -(2.0 + 0.001 * ((i * 13 + j * 17) % 20000));
        }
    std::vector<CElementDescription> elements;
    elements.reserve(kElements);
    CIndexLists elementNodes;
    elementNodes.reserve(kElements, 3 * static_cast<std::size_t>(kElements));
    const auto add = [&](int a, int b, int c) {
        const int list[3] = {a, b, c};
        CElementDescription d;
        d.id = static_cast<int>(elements.size()) + 1;
        d.code = 21;
        const CNodeDescription &p = nodes[a], &q = nodes[b], &r = nodes[c];
        d.minCorner = CCoordinate(std::min({p.x, q.x, r.x}), std::min({p.y, q.y, r.y}), std::min({p.z, q.z, r.z}));
        d.maxCorner = CCoordinate(std::max({p.x, q.x, r.x}), std::max({p.y, q.y, r.y}), std::max({p.z, q.z, r.z}));
        d.centre = CCoordinate((p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, (p.z + q.z + r.z) / 3);
        elements.push_back(d);
        elementNodes.push_back(list);
    };
    for (int j = 0; j + 1 < kNy; ++j)
        for (int i = 0; i + 1 < kNx; ++i) {
            const int a = j * kNx + i, b = a + 1, c = a + kNx, d = c + 1;
            add(a, b, d);
            add(a, d, c);
        }
    CIndexLists nodeElements = elementNodes.Transposed(kNodes);
    return new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes), std::move(nodeElements), 0);
}

// The values of item `item` at timestep t; every 1000th value undefined.
void ValuesAt(int item, int t, std::vector<float>& out) {
    out.resize(kElements);
    for (int i = 0; i < kElements; ++i)
        out[static_cast<std::size_t>(i)] =
            (i + t) % 1000 == 0 ? kUndef : 0.5f * static_cast<float>(item) + 0.001f * static_cast<float>((i + 37 * t) % 4096);
}

void Fill(CFEMData& data, const std::vector<float>& values) { data.SetElementValues(values, kUndef); }

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_RvxuBridge: %s\n", why.c_str());
    std::exit(1);
}

void Nc(int status, const char* what) {
    if (status != NC_NOERR) Die(std::string(what) + ": " + nc_strerror(status));
}

// Writes the file through Tidewell: Create, the mesh, every timestep, Save.
// Only the library calls are timed; filling the data objects is not.
// `clocks` takes the whole, `parts` the creation with the mesh, the timesteps
// and the save.
void WriteThroughTidewell(const std::string& path, CSmartPtr<CFEMInfo> mesh, CClocks& clocks, CClocks* parts) {
    CClocks local[3];
    if (!parts) parts = local;
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(manager.get()); // owned by the manager
    manager->FileDef()->Title("Benchmark estuary");
    CString projection = "UTM-32";
    manager->DefaultSpatialDef(CSpatialDef::CreateFEMDef(projection, qtyUMetre, mesh, manager.get()));
    manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 1, 1, 0, 0, 0), CQzDateTimeSpan(1.0 / 24),
                                                               qtyUSecond, 0);
    CSmartPtr<CItemDefinitions> defs = manager->ItemDefs();
    defs->Reset();
    const long types[kItems] = {qtyIWaterLevel, qtyICurrentSpeed};
    for (int k = 0; k < kItems; ++k) {
        CSmartPtr<CItemDef> item = new CItemDef(manager.get());
        item->Name(k == 0 ? "Water level" : "Speed");
        item->QTYType(types[k]);
        item->QTYUnit(qtyUMetre);
        item->UndefValue(VornVariant(kUndef));
        defs->Add(item);
    }
    bridge->SetOption("DataType", 2001);
    CSmartPtr<AData> data[kItems];
    {
        CTimed timed(clocks), part(parts[0]);
        if (!bridge->Create().IsSuccess()) Die(bridge->LastError().str());
        CSmartPtr<AData> bathymetry;
        if (!bridge->ReadBathymetry(&bathymetry).IsSuccess() || !bridge->WriteBathymetry(bathymetry).IsSuccess())
            Die("writing the mesh: " + bridge->LastError().str());
        for (int k = 0; k < kItems; ++k) data[k] = bridge->AllocateItemData(k + 1);
    }
    std::vector<float> values;
    for (int t = 0; t < kSteps; ++t)
        for (int k = 0; k < kItems; ++k) {
            ValuesAt(k + 1, t, values);
            Fill(dynamic_cast<CFEMData&>(*data[k]), values);
            CTimed timed(clocks), part(parts[1]);
            bridge->WriteTimestepValue(t, 3600.0 * t);
            if (!(*defs)[k]->WriteTimestep(t, data[k]).IsSuccess()) Die("writing: " + bridge->LastError().str());
        }
    CTimed timed(clocks), part(parts[2]);
    if (!bridge->Save(CString(path)).IsSuccess()) Die("saving: " + bridge->LastError().str());
    if (!bridge->Close().IsSuccess()) Die("closing: " + bridge->LastError().str());
}

// The same dimensions and variables written with plain netCDF calls.
void WriteThroughNetCDF(const std::string& path, const CFEMInfo& mesh, CClocks& clocks) {
    // The static arrays, prepared untimed as the data objects are.
    std::vector<int> nodeId(kNodes), nodeCode(kNodes), elementId(kElements), elementCode(kElements),
        perElement(kElements, 3), elementNodes(3 * static_cast<std::size_t>(kElements)), faceNodes;
    std::vector<double> x(kNodes), y(kNodes), z(kNodes);
    for (int n = 0; n < kNodes; ++n) {
        const CNodeDescription d = mesh.Node(n);
        nodeId[n] = d.id;
        nodeCode[n] = d.code;
        x[n] = d.x, y[n] = d.y, z[n] = d.z;
    }
    for (int e = 0; e < kElements; ++e) {
        elementId[e] = e + 1;
        elementCode[e] = mesh.Elements()[static_cast<std::size_t>(e)].code;
        std::span<const int> list = mesh.ElementNodes()[static_cast<std::size_t>(e)];
        for (int k = 0; k < 3; ++k) elementNodes[3 * static_cast<std::size_t>(e) + k] = list[k] + 1;
    }
    faceNodes = elementNodes;
    for (int& n : faceNodes) --n;

    std::vector<float> values;
    int nc = -1, time = -1, nodes = -1, faces = -1, corners = -1, three = -1, tvar = -1, rawTime = -1;
    int items[kItems], statics[9], meshVar = -1, conn = -1;
    {
        CTimed timed(clocks);
        Nc(nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &nc), "nc_create");
        Nc(nc_set_fill(nc, NC_NOFILL, nullptr), "nc_set_fill");
        Nc(nc_def_dim(nc, "time", NC_UNLIMITED, &time), "def_dim");
        Nc(nc_def_dim(nc, "nodes", kNodes, &nodes), "def_dim");
        Nc(nc_def_dim(nc, "faces", kElements, &faces), "def_dim");
        Nc(nc_def_dim(nc, "corners", 3 * static_cast<std::size_t>(kElements), &corners), "def_dim");
        Nc(nc_def_dim(nc, "max_face_nodes", 3, &three), "def_dim");
        Nc(nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &tvar), "def_var");
        Nc(nc_def_var(nc, "tw_time", NC_DOUBLE, 1, &time, &rawTime), "def_var");
        for (int k = 0; k < kItems; ++k) {
            const int dims[2] = {time, faces};
            const std::string name = "item_" + std::to_string(k + 1);
            Nc(nc_def_var(nc, name.c_str(), NC_FLOAT, 2, dims, &items[k]), "def_var");
            Nc(nc_put_att_float(nc, items[k], "_FillValue", NC_FLOAT, 1, &kUndef), "put_att");
        }
        const nc_type types[9] = {NC_INT, NC_DOUBLE, NC_DOUBLE, NC_DOUBLE, NC_INT, NC_INT, NC_INT, NC_INT, NC_INT};
        const int dims[9] = {nodes, nodes, nodes, nodes, nodes, faces, faces, faces, corners};
        for (int s = 0; s < 9; ++s) {
            const std::string name = "static_" + std::to_string(s + 1);
            Nc(nc_def_var(nc, name.c_str(), types[s], 1, &dims[s], &statics[s]), "def_var");
        }
        Nc(nc_def_var(nc, "mesh2d", NC_INT, 0, nullptr, &meshVar), "def_var");
        const int connDims[2] = {faces, three};
        Nc(nc_def_var(nc, "mesh2d_face_nodes", NC_INT, 2, connDims, &conn), "def_var");
        Nc(nc_enddef(nc), "enddef");
        const void* data[9] = {nodeId.data(), x.data(), y.data(), z.data(), nodeCode.data(),
                               elementId.data(), elementCode.data(), perElement.data(), elementNodes.data()};
        for (int s = 0; s < 9; ++s) Nc(nc_put_var(nc, statics[s], data[s]), "put_var");
        Nc(nc_put_var_int(nc, conn, faceNodes.data()), "put_var");
    }
    for (int t = 0; t < kSteps; ++t)
        for (int k = 0; k < kItems; ++k) {
            ValuesAt(k + 1, t, values);
            CTimed timed(clocks);
            const std::size_t start[2] = {static_cast<std::size_t>(t), 0}, count[2] = {1, kElements};
            Nc(nc_put_vara_float(nc, items[k], start, count, values.data()), "put_vara");
            const double seconds = 3600.0 * t;
            Nc(nc_put_var1_double(nc, tvar, start, &seconds), "put_var1");
            Nc(nc_put_var1_double(nc, rawTime, start, &seconds), "put_var1");
        }
    CTimed timed(clocks);
    Nc(nc_close(nc), "nc_close");
}

// The variable marked with attribute `mark` (tw_item or tw_static) = number.
int FindVariable(int nc, const char* mark, int number) {
    int nvars = 0;
    Nc(nc_inq_nvars(nc, &nvars), "inq_nvars");
    for (int v = 0; v < nvars; ++v) {
        int n = 0;
        if (nc_get_att_int(nc, v, mark, &n) == NC_NOERR && n == number) return v;
    }
    Die(std::string("no variable with ") + mark + " " + std::to_string(number));
}

// The file the read benchmarks use, written untimed when they run alone.
void EnsureFile() {
    if (std::filesystem::exists(g_path)) return;
    CClocks ignored;
    WriteThroughTidewell(g_path, MakeMesh(), ignored, nullptr);
}

void BM_WriteAndSave(benchmark::State& state) {
    CSmartPtr<CFEMInfo> mesh = MakeMesh();
    const std::string plainPath = (g_dir / "plain.nc").string();
    CClocks tidewell, plain, parts[3];
    for (auto _ : state) {
        // Both sides write a file that does not exist yet, with the other
        // side's file gone: replacing one would add the eviction of its pages
        // to the timed part, and a file of the other side in the page cache
        // the reclaim of memory for it.
        std::filesystem::remove(g_path);
        WriteThroughNetCDF(plainPath, *mesh, plain);
        std::filesystem::remove(plainPath);
        WriteThroughTidewell(g_path, mesh, tidewell, parts);
    }
    Report(state, tidewell, plain, "tidewell");
    const double n = static_cast<double>(state.iterations());
    state.counters["create_ms"] = 1e3 * parts[0].cpu / n;
    state.counters["timesteps_ms"] = 1e3 * parts[1].cpu / n;
    state.counters["save_ms"] = 1e3 * parts[2].cpu / n;
    state.counters["save_wall_ms"] = 1e3 * parts[2].wall / n;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(g_path)) / 1e6;
}

// One timestep per iteration, walking through the file; both sides read the
// same item and timestep.
void ReadBenchmark(benchmark::State& state, bool existing) {
    EnsureFile();
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(manager.get());
    if (!bridge->Open(CString(g_path)).IsSuccess()) {
        state.SkipWithError(bridge->LastError().GetString());
        return;
    }
    CSmartPtr<CItemDef> item = (*manager->ItemDefs())[0];
    int nc = -1;
    Nc(nc_open(g_path.c_str(), NC_NOWRITE, &nc), "nc_open");
    const int var = FindVariable(nc, "tw_item", 1);
    std::vector<float> plainValues(kElements);

    CSmartPtr<AData> data;
    if (existing && !item->ReadTimestep(0, &data).IsSuccess()) state.SkipWithError("first read failed");
    CClocks tidewell, plain;
    int t = 0, checked = 0;
    for (auto _ : state) {
        t = (t + 7) % kSteps;
        {
            CTimed timed(plain);
            const std::size_t start[2] = {static_cast<std::size_t>(t), 0}, count[2] = {1, kElements};
            Nc(nc_get_vara_float(nc, var, start, count, plainValues.data()), "get_vara");
        }
        benchmark::DoNotOptimize(plainValues.data());
        if (!existing) {
            state.PauseTiming();
            data = nullptr; // freeing the previous object is not part of the read
            state.ResumeTiming();
        }
        {
            CTimed timed(tidewell);
            if (!item->ReadTimestep(t, &data).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        }
        // Both sides read the same values (a few spot checks, untimed).
        if (checked++ < 3) {
            state.PauseTiming();
            const CFEMData& fem = dynamic_cast<CFEMData&>(*data);
            for (int i = 0; i < kElements; i += 9973) {
                const VornVariant v = fem.ElementValue(i);
                const float expected = plainValues[static_cast<std::size_t>(i)];
                if ((expected == kUndef) != v.IsUndef() || (!v.IsUndef() && static_cast<float>(v) != expected))
                    Die("the bridge and netCDF read different values");
            }
            state.ResumeTiming();
        }
    }
    Report(state, tidewell, plain, "tidewell");
    nc_close(nc);
}

void BM_ReadExisting(benchmark::State& state) { ReadBenchmark(state, true); }
void BM_ReadNew(benchmark::State& state) { ReadBenchmark(state, false); }

void BM_Open(benchmark::State& state) {
    EnsureFile();
    CClocks tidewell, plain;
    for (auto _ : state) {
        {
            CTimed timed(plain);
            int nc = -1;
            Nc(nc_open(g_path.c_str(), NC_NOWRITE, &nc), "nc_open");
            std::vector<std::vector<unsigned char>> arrays(9);
            for (int s = 0; s < 9; ++s) {
                const int var = FindVariable(nc, "tw_static", s + 1);
                int dim = -1;
                nc_type type = NC_NAT;
                std::size_t n = 0, width = 0;
                Nc(nc_inq_vardimid(nc, var, &dim), "inq_vardimid");
                Nc(nc_inq_dimlen(nc, dim, &n), "inq_dimlen");
                Nc(nc_inq_vartype(nc, var, &type), "inq_vartype");
                Nc(nc_inq_type(nc, type, nullptr, &width), "inq_type");
                arrays[s].resize(n * width);
                Nc(nc_get_var(nc, var, arrays[s].data()), "get_var");
            }
            Nc(nc_close(nc), "nc_close");
            benchmark::DoNotOptimize(arrays.data());
            state.PauseTiming(); // freeing is not part of the read
        }
        state.ResumeTiming();
        CSmartPtr<CTidewell> manager = new CTidewell();
        CRvxuBridge* bridge = new CRvxuBridge(manager.get());
        {
            CTimed timed(tidewell);
            if (!bridge->Open(CString(g_path)).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        }
        state.PauseTiming();
        if (manager->DefaultSpatialDef()->FEMInfo()->NumElements() != kElements) Die("the opened mesh is wrong");
        manager = nullptr;
        state.ResumeTiming();
    }
    Report(state, tidewell, plain, "open");
}


// Resident set size of the process, in bytes.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// An open manager on the benchmark file with timesteps t of item 1 and 2.
struct COpened {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(manager.get());
    bool Open() { return bridge->Open(CString(g_path)).IsSuccess(); }
    CSmartPtr<AData> Read(int item, int t) {
        CSmartPtr<AData> data;
        if (!(*manager->ItemDefs())[item - 1]->ReadTimestep(t, &data).IsSuccess()) Die("reading a timestep");
        return data;
    }
};

// d * 2 + e through the variant operators on data objects, as the equation
// language evaluates it (each delegates to the AData operator; the temporary
// d * 2 is changed in place by + e), against the same arithmetic over two
// float arrays into new arrays; bench/bench_operators.py compares with numpy
// itself, whose `a * 2 + b` reuses its temporary too.
void BM_Operators(benchmark::State& state) {
    EnsureFile();
    COpened f;
    if (!f.Open()) {
        state.SkipWithError(f.bridge->LastError().GetString());
        return;
    }
    CSmartPtr<AData> d = f.Read(1, 3), e = f.Read(2, 3);
    std::vector<float> a(kElements), b(kElements);
    dynamic_cast<CFEMData&>(*d).GetElementValues(a, kUndef);
    dynamic_cast<CFEMData&>(*e).GetElementValues(b, kUndef);
    const VornVariant left(d.get()), two(2), right(e.get());
    CClocks tidewell, plain;
    std::vector<double> times; // of each d * 2 + e
    for (auto _ : state) {
        {
            CTimed timed(plain);
            std::unique_ptr<float[]> t1 = std::make_unique_for_overwrite<float[]>(kElements);
            for (int i = 0; i < kElements; ++i) t1[i] = a[i] * 2.0f;
            std::unique_ptr<float[]> t2 = std::make_unique_for_overwrite<float[]>(kElements);
            for (int i = 0; i < kElements; ++i) t2[i] = t1[i] + b[i];
            benchmark::DoNotOptimize(t2.get());
        }
        VornVariant r;
        const double before = tidewell.cpu;
        {
            CTimed timed(tidewell);
            r = left * two + right; // the temporary d * 2 takes e in place
        }
        times.push_back(tidewell.cpu - before);
        if (r.Type() != VornVariant::TypeData || static_cast<AData*>(r) == d.get()) Die("d * 2 + e gave no new object");
        state.PauseTiming();
        r.SetEmpty();
        state.ResumeTiming();
    }
    Report(state, tidewell, plain, "operators");
    // The median, the figure bench/bench_operators.py takes of numpy too.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    if (!times.empty()) state.counters["operators_median_ms"] = 1e3 * times[times.size() / 2];
}

// Reading every value through the element iterator against a plain loop over
// a float array of the same values; the nanoseconds of deriving every node
// value from the elements beside.
void BM_WalkElements(benchmark::State& state) {
    EnsureFile();
    COpened f;
    if (!f.Open()) {
        state.SkipWithError(f.bridge->LastError().GetString());
        return;
    }
    CSmartPtr<AData> d = f.Read(1, 5);
    CFEMData& fem = dynamic_cast<CFEMData&>(*d);
    std::vector<float> a(kElements);
    fem.GetElementValues(a, kUndef);
    CClocks walk, plain, derive;
    double sumWalk = 0, sumPlain = 0;
    for (auto _ : state) {
        {
            CTimed timed(plain);
            double sum = 0;
            for (int i = 0; i < kElements; ++i) sum += a[static_cast<std::size_t>(i)];
            sumPlain += sum;
        }
        {
            CTimed timed(walk);
            CSmartPtr<AElementIterator> it = fem.GetElementIterator(false);
            double sum = 0;
            while (it->next()) sum += static_cast<double>(it->value());
            sumWalk += sum;
        }
        fem.Column(true).Clear();
        {
            CTimed timed(derive);
            fem.DeriveAll(true);
        }
    }
    benchmark::DoNotOptimize(sumWalk + sumPlain);
    Report(state, walk, plain, "walk");
    state.counters["derived_node_ns"] = 1e9 * derive.cpu / static_cast<double>(state.iterations()) / kNodes;
}

// Resident bytes per value of timestep data objects beyond the shared mesh,
// and the shared mesh's bytes per element.
void BM_Memory(benchmark::State& state) {
    EnsureFile();
    COpened f;
    if (!f.Open()) {
        state.SkipWithError(f.bridge->LastError().GetString());
        return;
    }
    constexpr int kObjects = 10;
    for (auto _ : state) {
        std::vector<CSmartPtr<AData>> kept;
        ::malloc_trim(0);
        const double before = ResidentBytes();
        for (int t = 0; t < kObjects; ++t) kept.push_back(f.Read(1, t));
        const double after = ResidentBytes();
        state.counters["bytes_per_value"] = (after - before) / (static_cast<double>(kObjects) * kElements);
        // A walk over every value and a derived node column on one of them.
        CFEMData& fem = dynamic_cast<CFEMData&>(*kept[0]);
        fem.DeriveAll(true);
        state.counters["bytes_per_value_with_derived_nodes"] =
            static_cast<double>(fem.MemoryBytes()) / static_cast<double>(kElements);
    }
    const CFEMInfo& mesh = *f.manager->DefaultSpatialDef()->FEMInfo();
    state.counters["mesh_bytes_per_element"] =
        static_cast<double>(mesh.MemoryBytes()) / static_cast<double>(mesh.NumElements());
}

BENCHMARK(BM_WriteAndSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadExisting)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ReadNew)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Operators)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WalkElements)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const test::CScratchDir dir("tw_bench_rvxu_"); // removed with the file at the end
    g_dir = dir.Path();
    const char* kept = std::getenv("TW_BENCH_RVXU");
    g_path = kept && *kept ? std::string(kept) : (g_dir / "bench.rvxu").string();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
