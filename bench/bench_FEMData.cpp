// Reading node values of mesh data, derived from the elements, against the
// same walk over stored node values.
//
// BM_DerivedNodeValues builds a 500 x 500 square mesh split into 500,000
// triangles, with values on the elements, and reads every node value through
// the node iterator; each read derives the node's value from its elements.
// Every iteration first empties the node values (clock paused), then times the
// derived walk and the baseline walk over a node-carried object on the same
// mesh, whose values are stored. Counters: ns per node for both walks and
// ratio_vs_stored. It also reports the memory of the value columns per node
// and per element (with every value of both kinds present; the shared mesh
// geometry is not counted) and the sizes of the node and element views.
#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMNode.h"
#include "spatial/CValueColumn.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

using namespace Vorn;

namespace {

constexpr int kSquares = 500;

struct Fixture {
    CSmartPtr<CSpatialDef> def;
    CSmartPtr<CFEMData> onElements;
    CSmartPtr<CFEMData> onNodes;
    double bytesPerNode = 0;
    double bytesPerElement = 0;
};

CSmartPtr<CSpatialDef> MakeMesh() {
    const int n = kSquares + 1;
    std::vector<CNodeDescription> nodes;
    nodes.reserve(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) nodes.push_back({j * n + i + 1, 0, double(i), double(j), -0.01 * (i + j)});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    elementNodes.reserve(2u * kSquares * kSquares, 6u * kSquares * kSquares);
    for (int j = 0; j < kSquares; ++j)
        for (int i = 0; i < kSquares; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (const auto& tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                CElementDescription e;
                e.code = 21;
                e.id = static_cast<int>(elements.size()) + 1;
                CCoordinate sum;
                for (int k : tri) {
                    const CNodeDescription& p = nodes[static_cast<std::size_t>(k)];
                    sum = CCoordinate(sum.x + p.x / 3, sum.y + p.y / 3, sum.z + p.z / 3);
                }
                e.centre = sum;
                elements.push_back(e);
                elementNodes.push_back(tri);
            }
        }
    CIndexLists nodeElements = elementNodes.Transposed(n * n);
    CSmartPtr<CFEMInfo> info = new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes),
                                            std::move(nodeElements), 0);
    CString projection("NON-UTM");
    return CSpatialDef::CreateFEMDef(projection, 1000, info, nullptr);
}

CSmartPtr<CFEMData> MakeData(const CSmartPtr<CSpatialDef>& def, EDataCarrier carrier, double* bytesPerNode,
                             double* bytesPerElement) {
    const CFEMInfo& info = *def->FEMInfo();
    CSmartPtr<CFEMData> data = new CFEMData(carrier, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), def);
    if (carrier == Nodes) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(info.NumNodes()); ++i) {
            const CNodeDescription d = info.Node(static_cast<int>(i));
            data->Column(true).SetNumber(i, CValueColumn::kDouble, d.x + 2 * d.y);
        }
    } else {
        for (std::size_t i = 0; i < info.Elements().size(); ++i) {
            const CElementDescription& d = info.Elements()[i];
            data->Column(false).SetNumber(i, CValueColumn::kDouble, d.centre.x + 2 * d.centre.y);
        }
    }
    // The values of both kinds (the node column derived in full).
    data->DeriveAll(true);
    data->DeriveAll(false);
    if (bytesPerNode) *bytesPerNode = double(data->Column(true).MemoryBytes()) / double(data->NumNodes());
    if (bytesPerElement) *bytesPerElement = double(data->Column(false).MemoryBytes()) / double(data->NumElements());
    return data;
}

Fixture& GetFixture() {
    static Fixture f = [] {
        Fixture x;
        x.def = MakeMesh();
        x.onElements = MakeData(x.def, Elements, &x.bytesPerNode, &x.bytesPerElement);
        x.onNodes = MakeData(x.def, Nodes, nullptr, nullptr);
        return x;
    }();
    return f;
}

double SumNodeValues(CFEMData& data) {
    double sum = 0.0;
    CSmartPtr<ANodeIterator> it = data.GetNodeIterator(false);
    while (it->next()) sum += static_cast<double>(it->value());
    return sum;
}

void BM_DerivedNodeValues(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& f = GetFixture();
    const double nodes = f.onElements->NumNodes();
    std::chrono::duration<double> derived{0}, stored{0};
    for (auto _ : state) {
        state.PauseTiming();
        f.onElements->Column(true).Clear();
        const auto t0 = Clock::now();
        double s = SumNodeValues(*f.onNodes);
        benchmark::DoNotOptimize(s);
        stored += Clock::now() - t0;
        state.ResumeTiming();

        const auto t1 = Clock::now();
        double d = SumNodeValues(*f.onElements);
        benchmark::DoNotOptimize(d);
        derived += Clock::now() - t1;
    }
    const double runs = double(state.iterations());
    state.counters["derived_ns_per_node"] = derived.count() * 1e9 / (runs * nodes);
    state.counters["stored_ns_per_node"] = stored.count() * 1e9 / (runs * nodes);
    state.counters["ratio_vs_stored"] = derived.count() / stored.count();
    state.counters["bytes_per_node"] = f.bytesPerNode;
    state.counters["bytes_per_element"] = f.bytesPerElement;
    state.counters["sizeof_CFEMNode"] = sizeof(CFEMNode);
    state.counters["sizeof_CFEMElement"] = sizeof(CFEMElement);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes));
}
BENCHMARK(BM_DerivedNodeValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
