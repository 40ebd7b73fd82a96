// The .mesh bridge on a generated mesh of 1,000,000 nodes and 2,000,000
// triangles (a 1000 x 1000 node grid wrapped both ways, so that every cell
// gives two triangles), written once to a temporary file and removed at exit.
//
// Both sides of each ratio are timed in the same iteration as CPU time of the
// thread (page faults included), so that other processes on a shared machine
// do not tilt it.
//
// BM_OpenVsBareScan times CMeshBridge::Open and, with the benchmark clock
// paused, a bare scan that reads the same file and parses the same numbers
// with std::from_chars into flat arrays; ratio_vs_scan is Open over the scan.
// Budget: at most 1.5.
//
// BM_ReadBathymetry times ReadBathymetry and, paused, the parse alone;
// beyond_parse_ms is the difference (building the data object). Resident
// memory (/proc/self/statm) before and after the first read gives the data
// object's size, reported per node and per element (it holds the node values;
// the mesh is shared). The spatial definition's own lists
// (CFEMInfo::MemoryBytes), which the data object shares, are reported beside
// them per element.
#include "bridges/mesh/CMeshBridge.h"
#include "bridges/mesh/CMeshFileParser.h"
#include "model/CFEMInfo.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Vorn;

namespace {

constexpr int kSide = 1000; // nodes per grid row and column
constexpr int kNodes = kSide * kSide;
constexpr int kTriangles = 2 * kSide * kSide;

std::string g_path;

// Writes the mesh: UTM-like coordinates with centimetres, depths in mm.
void Generate() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tw_bench_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    g_path = pattern;
    FILE* out = ::fdopen(fd, "w");
    std::fprintf(out, "%d UTM-32\n", kNodes);
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const int id = j * kSide + i + 1;
            const double x = 500000.0 + 12.5 * i + 0.01 * ((i * 7 + j * 3) % 100);
            const double y = 6100000.0 + 12.5 * j + 0.01 * ((i * 5 + j * 11) % 100);
            const double z = -(2.0 + 0.001 * ((i * 13 + j * 17) % 20000));
            std::fprintf(out, "%d %.2f %.2f %.3f %d\n", id, x, y, z, (i == 0 || j == 0) ? 1 : 0);
        }
    std::fprintf(out, "%d 3 21\n", kTriangles);
    int element = 0;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const int a = j * kSide + i + 1;
            const int b = j * kSide + (i + 1) % kSide + 1;
            const int c = ((j + 1) % kSide) * kSide + i + 1;
            const int d = ((j + 1) % kSide) * kSide + (i + 1) % kSide + 1;
            std::fprintf(out, "%d %d %d %d\n", ++element, a, b, d);
            std::fprintf(out, "%d %d %d %d\n", ++element, a, d, c);
        }
    if (std::fclose(out) != 0) {
        std::perror("writing the benchmark mesh");
        std::exit(1);
    }
}

// The bare scan: the file read whole, then every number parsed into flat
// arrays, nothing else.
struct CFlatMesh {
    std::vector<int> nodeIds, codes, elementNodes;
    std::vector<double> coordinates; // x, y, value per node
};

inline const char* SkipSpace(const char* p, const char* end) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    return p;
}

template <class T>
inline const char* Scan(const char* p, const char* end, T& value) {
    p = SkipSpace(p, end);
    return std::from_chars(p, end, value).ptr;
}

CFlatMesh BareScan(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, text.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const char* p = text.get();
    const char* end = p + got;

    CFlatMesh mesh;
    long nodes = 0;
    p = Scan(p, end, nodes);
    while (p != end && *p != '\n') ++p; // the projection
    mesh.nodeIds.resize(static_cast<std::size_t>(nodes));
    mesh.codes.resize(static_cast<std::size_t>(nodes));
    mesh.coordinates.resize(3 * static_cast<std::size_t>(nodes));
    for (long i = 0; i < nodes; ++i) {
        p = Scan(p, end, mesh.nodeIds[i]);
        p = Scan(p, end, mesh.coordinates[3 * i]);
        p = Scan(p, end, mesh.coordinates[3 * i + 1]);
        p = Scan(p, end, mesh.coordinates[3 * i + 2]);
        p = Scan(p, end, mesh.codes[i]);
    }
    long elements = 0;
    int perElement = 0, type = 0, id = 0;
    p = Scan(p, end, elements);
    p = Scan(p, end, perElement);
    p = Scan(p, end, type);
    mesh.elementNodes.resize(static_cast<std::size_t>(elements * perElement));
    for (long e = 0; e < elements; ++e) {
        p = Scan(p, end, id);
        for (int k = 0; k < perElement; ++k) p = Scan(p, end, mesh.elementNodes[e * perElement + k]);
    }
    return mesh;
}

// CPU seconds of this thread.
struct CThreadClock {
    static double now() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Resident size with freed memory given back first.
long SettledResidentBytes() {
    ::malloc_trim(0);
    return ResidentBytes();
}

void BM_OpenVsBareScan(benchmark::State& state) {
    using Clock = CThreadClock;
    double scan = 0, open = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t0 = Clock::now();
        {
            CFlatMesh flat = BareScan(g_path);
            benchmark::DoNotOptimize(flat.elementNodes.data());
            scan += Clock::now() - t0;
        }
        CSmartPtr<CTidewell> manager = new CTidewell();
        CMeshBridge* bridge = new CMeshBridge(manager.get());
        state.ResumeTiming();

        t0 = Clock::now();
        if (!bridge->Open(CString(g_path)).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        open += Clock::now() - t0;

        state.PauseTiming();
        manager = nullptr; // freeing the mesh is not part of Open
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = 1e3 * scan / n;
    state.counters["open_ms"] = 1e3 * open / n;
    state.counters["ratio_vs_scan"] = open / scan;
}
BENCHMARK(BM_OpenVsBareScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadBathymetry(benchmark::State& state) {
    using Clock = CThreadClock;
    CSmartPtr<CTidewell> manager = new CTidewell();
    CMeshBridge* bridge = new CMeshBridge(manager.get());
    if (!bridge->Open(CString(g_path)).IsSuccess()) {
        state.SkipWithError(bridge->LastError().GetString());
        return;
    }
    CSmartPtr<CFEMInfo> info = manager->DefaultSpatialDef()->FEMInfo();
    const double nodes = info->NumNodes(), elements = info->NumElements();

    double read = 0, parse = 0, dataBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t0 = Clock::now();
        {
            CMeshFileParser parser;
            CMeshContents mesh;
            parser.ParseFile(CString(g_path), mesh);
            benchmark::DoNotOptimize(mesh.nodes.x.data());
        }
        parse += Clock::now() - t0;
        CSmartPtr<AData> data;
        const long before = SettledResidentBytes();
        state.ResumeTiming();

        t0 = Clock::now();
        if (!bridge->ReadBathymetry(&data).IsSuccess()) state.SkipWithError(bridge->LastError().GetString());
        read += Clock::now() - t0;

        state.PauseTiming();
        if (dataBytes == 0) dataBytes = static_cast<double>(SettledResidentBytes() - before);
        data = nullptr;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1e3 * read / n;
    state.counters["parse_ms"] = 1e3 * parse / n;
    state.counters["beyond_parse_ms"] = 1e3 * (read - parse) / n;
    state.counters["data_bytes_per_node"] = dataBytes / nodes;
    state.counters["data_bytes_per_element"] = dataBytes / elements;
    state.counters["spatial_def_bytes_per_element"] = static_cast<double>(info->MemoryBytes()) / elements;
}
BENCHMARK(BM_ReadBathymetry)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Generate();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_path.c_str());
    return 0;
}
